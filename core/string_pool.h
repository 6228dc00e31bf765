#pragma once

#include <cstdint>

#include "core/fbx_map.h"
#include "core/fbx_string.h"

namespace orvan {

/// The process-wide pool of interned texts: one copy of every distinct text,
/// never removed while the pool lives. The first manager creates it and the
/// last one destroys it; it is not locked.
class FbxStringPool {
public:
    using Map = FbxMap<FbxString, int32_t>;

    /// Creates and publishes an empty pool; null, with nothing done, when a
    /// pool already exists or memory runs out.
    [[nodiscard]] static FbxStringPool* Create();
    /// Destroys the published pool and every pooled text; every symbol taken
    /// from it is dead afterwards.
    static void Destroy();
    /// The published pool, or null.
    static FbxStringPool* Get();

    /// Number of distinct texts pooled.
    int GetSize() const { return mMap.GetSize(); }

private:
    friend class FbxStringSymbol;
    FbxStringPool() = default;
    // The pool node of `text`, added when absent; null when memory runs out.
    const Map::RecordType* Intern(const char* text);
    template <typename T, typename... Args>
    friend T* FbxConstructNew(Args&&... args);

    Map mMap;
};

/// A handle to an interned text: two symbols name the same text exactly when
/// they hold the same pointer. Null while no pool exists. Copying copies the
/// pointer; there is no reference count.
class FbxStringSymbol {
public:
    FbxStringSymbol() : mNode(nullptr) {}
    /// Interns `text` (null counts as the empty text); null without a pool.
    explicit FbxStringSymbol(const char* text);
    /// As the text constructor, except that a null text gives a null symbol.
    static FbxStringSymbol ConstructFromTextOrNull(const char* text);

    void Clear() { mNode = nullptr; }
    /// The pooled text, or null.
    const char* Get() const { return mNode ? mNode->GetKey().Buffer() : nullptr; }
    bool IsNull() const { return mNode == nullptr; }
    bool Equals(const FbxStringSymbol& other) const { return mNode == other.mNode; }
    bool Differs(const FbxStringSymbol& other) const { return mNode != other.mNode; }
    bool operator==(const FbxStringSymbol& other) const { return mNode == other.mNode; }
    bool operator!=(const FbxStringSymbol& other) const { return mNode != other.mNode; }

private:
    const FbxStringPool::Map::RecordType* mNode;
};

/// A small id for a pair of texts, from a table that lives for the whole
/// process; ids are given from 1 in the order pairs are first seen.
class FbxSymbol {
public:
    FbxSymbol() : mId(0) {}
    /// Looks the pair up, adding it with the next id when absent. Null texts
    /// count as empty; the id is 0 when memory runs out.
    FbxSymbol(const char* first, const char* second);

    int32_t GetId() const { return mId; }
    bool operator==(const FbxSymbol& other) const { return mId == other.mId; }
    bool operator!=(const FbxSymbol& other) const { return mId != other.mId; }

private:
    int32_t mId;
};

}  // namespace orvan
