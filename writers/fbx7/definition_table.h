#pragma once

#include <cstring>

#include "core/fbx_array.h"
#include "core/fbx_map.h"
#include "core/fbx_string.h"
#include "object/class_id.h"

namespace orvan {

class FbxObject;

/// One FBX type name of a write: how many objects of it follow, the class of
/// the first one counted, and whether the type is written generically and
/// with property templates.
struct FbxWriter7Definition {
    /// The class of the first object counted; it decides both flags.
    FbxClassId mClassId;
    /// Every class counted under this name, in order of first appearance:
    /// each gets a template of its own, since a reader fills an object's
    /// missing properties from the template of the object's own class.
    FbxArray<FbxClassId> mClasses;
    FbxString mTypeName;
    /// Whether the first object's runtime class differed from its own class.
    bool mClassFlag = false;
    int mCount = 1;
    /// No dedicated writer: header and "Properties70" only.
    bool mGeneric = true;
    /// Its objects leave out every property still at their class's default.
    bool mTemplate = true;

    bool HasClass(const FbxClassId& classId) const { return mClasses.Find(classId) >= 0; }
};

/// The objects of one write counted by FBX type name, in order of first
/// appearance, with a by-name index. Owns its entries.
class FbxWriter7DefinitionTable {
public:
    FbxWriter7DefinitionTable() = default;
    ~FbxWriter7DefinitionTable() { Clear(); }
    FbxWriter7DefinitionTable(const FbxWriter7DefinitionTable&) = delete;
    FbxWriter7DefinitionTable& operator=(const FbxWriter7DefinitionTable&) = delete;

    /// Counts one object of `classId` under `typeName`: a known name gets
    /// count + 1 (and the class, when it is new to the name), a new one an
    /// entry with count 1 and both flags set. False for a null or empty name,
    /// and when memory runs out (nothing is counted then).
    [[nodiscard]] bool Add(const char* typeName, const FbxClassId& classId, bool classFlag);
    /// Add under the file type name of the object's runtime class (its
    /// nearest ancestor's when the class has none).
    [[nodiscard]] bool AddObject(const FbxObject* object);
    /// The entry of `typeName`; null when there is none.
    FbxWriter7Definition* Find(const char* typeName) const;
    /// Sets the generic and template flags of every entry from its class.
    void Classify();
    void Clear();

    int GetCount() const { return mEntries.GetCount(); }
    FbxWriter7Definition* GetEntry(int index) const {
        return index >= 0 && index < mEntries.GetCount() ? mEntries[index] : nullptr;
    }
    /// Objects counted over all entries.
    int GetTotal() const { return mTotal; }

private:
    struct NameCompare {
        int operator()(const char* a, const char* b) const { return std::strcmp(a, b); }
    };

    FbxArray<FbxWriter7Definition*> mEntries;
    /// Keys are the entries' own type-name buffers, which live as long as the
    /// entries do.
    FbxMap<const char*, FbxWriter7Definition*, NameCompare> mIndex;
    int mTotal = 0;
};

/// The FBX type name objects of `object`'s runtime class are written under.
const char* FbxWriter7TypeName(const FbxObject* object);

/// Whether `classId` has a property template to write: a class-level root
/// whose first descendant is savable.
bool FbxWriter7HasPropertyTemplate(const FbxClassId& classId);

}  // namespace orvan
