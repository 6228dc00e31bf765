#pragma once

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/fbx_map.h"
#include "core/fbx_time.h"
#include "core/vector.h"
#include "object/property.h"
#include "object/property_handle.h"
#include "object/value_types.h"

namespace orvan {

class FbxAnimCurveNode;
class FbxAnimLayer;
class FbxNode;
class FbxNodeTransformCache;
class FbxObject;
class FbxPropertyValue;

/// The cached evaluation of one node at the state's time. Entries come from
/// FbxMalloc and are owned by the node cache of an FbxAnimEvalState.
struct FbxAnimEvalNodeEntry {
    /// Zero vectors, identity matrices, not evaluated; the transform cache is
    /// borrowed from `node` (null for a null node).
    explicit FbxAnimEvalNodeEntry(FbxNode* node);

    /// A new entry for `node`; null when memory runs out.
    [[nodiscard]] static FbxAnimEvalNodeEntry* Create(FbxNode* node);
    /// Destroys and frees an entry made by Create; nothing for null.
    static void Delete(FbxAnimEvalNodeEntry* entry);

    bool mEvaluated;
    FbxVector4 mLT;
    /// Euler angles in degrees.
    FbxVector4 mLR;
    FbxVector4 mLS;
    FbxAffineMatrix mLX;
    FbxAffineMatrix mGX;
    FbxNodeTransformCache* mTransformCache;
};

/// The cached value of one property at the state's time: a value holder of
/// the property's type code, or none for an invalid property (or when memory
/// ran out). Owns its holder.
class FbxAnimEvalPropertyEntry {
public:
    /// Not evaluated, no value holder.
    FbxAnimEvalPropertyEntry();
    /// Frees the holder at once, whatever its reference count.
    virtual ~FbxAnimEvalPropertyEntry();
    FbxAnimEvalPropertyEntry(const FbxAnimEvalPropertyEntry&) = delete;
    FbxAnimEvalPropertyEntry& operator=(const FbxAnimEvalPropertyEntry&) = delete;

    /// A new entry with a holder of the property's type (none for an
    /// invalid property); null when memory runs out.
    [[nodiscard]] static FbxAnimEvalPropertyEntry* Create(const FbxProperty& property);
    /// Destroys and frees an entry made by Create; nothing for null.
    static void Delete(FbxAnimEvalPropertyEntry* entry);

    /// The value converted into `out` of type `type`; false without a
    /// holder or when the conversion is refused.
    bool Get(void* out, FbxTypeCode type) const;
    template <typename T>
    T Get() const {
        T value{};
        Get(&value, FbxTypeOf<T>());
        return value;
    }
    /// The holder's type code, 0 without a holder.
    FbxTypeCode GetType() const;
    FbxPropertyValue* GetValue() const { return mValue; }

    bool mEvaluated;
    FbxPropertyValue* mValue;
};

/// The layer-to-curve-node map of one property in the curve-node cache.
using FbxAnimEvalLayerCurveNodes = FbxMap<FbxAnimLayer*, FbxAnimCurveNode*>;

/// The first source object of `property`, in source order, that is an
/// FbxAnimCurveNode (or derived) and a member of `layer`; null when there is
/// none or either argument is missing.
FbxAnimCurveNode* FbxAnimEvalFindCurveNode(const FbxProperty& property, FbxAnimLayer* layer);

/// The evaluation cache of an evaluator: every answer is for one time, the
/// current one. Moving to another time only clears flags; Flush frees the
/// entries. Used from one thread at a time.
class FbxAnimEvalState {
public:
    /// The undefined time (the largest FbxTime) and empty caches.
    FbxAnimEvalState();
    /// Flushes.
    virtual ~FbxAnimEvalState();
    FbxAnimEvalState(const FbxAnimEvalState&) = delete;
    FbxAnimEvalState& operator=(const FbxAnimEvalState&) = delete;

    const FbxTime& GetTime() const { return mTime; }
    /// Stores the time and clears the evaluated flag of every entry; the
    /// curve-node cache is kept.
    void Reset(const FbxTime& time);
    /// The same as Reset; the name the evaluator's queries use.
    void SetTime(const FbxTime& time) { Reset(time); }
    /// Back to the undefined time, with every entry and inner map freed.
    void Flush();

    /// The node's entry, created on first use; null for a null node or when
    /// memory runs out.
    FbxAnimEvalNodeEntry* GetNodeEntry(FbxNode* node);
    /// The property's entry, created on first use; null when memory runs out.
    /// An entry whose value type no longer matches the property (its handle
    /// now names another property) is made again.
    FbxAnimEvalPropertyEntry* GetPropertyEntry(const FbxProperty& property);
    /// The curve node that animates the property in the layer, from the
    /// cache or found and then recorded; a miss is not recorded.
    FbxAnimCurveNode* GetCurveNode(const FbxProperty& property, FbxAnimLayer* layer);

    /// The node's entry when it has one; never creates it.
    FbxAnimEvalNodeEntry* FindNodeEntry(FbxNode* node) const;
    /// Clears the node entry's evaluated flag when there is one.
    void InvalidateNode(FbxNode* node);
    /// Clears the evaluated flag of the entry of every property of `object`.
    void InvalidatePropertiesOf(const FbxObject& object);
    /// Clears the property entry's flag, then drops the property's inner
    /// curve-node map; true when the curve-node cache held the property.
    bool InvalidateProperty(const FbxProperty& property);

    /// Entry counts of the three caches, for callers that check reuse.
    int GetNodeEntryCount() const { return mNodeCache.GetSize(); }
    int GetPropertyEntryCount() const { return mPropertyCache.GetSize(); }
    int GetCurveNodeCacheCount() const { return mCurveNodeCache.GetSize(); }

private:
    /// Node entries by node in an open-addressed table: an evaluation asks
    /// for a node's entry and its parent's several times, and a search tree
    /// of a large scene's nodes costs a cache miss at nearly every level.
    class NodeTable {
    public:
        NodeTable() = default;
        NodeTable(const NodeTable&) = delete;
        NodeTable& operator=(const NodeTable&) = delete;
        ~NodeTable() { Clear(); }
        FbxAnimEvalNodeEntry* Find(const FbxNode* node) const;
        /// False, with the table as it was, when memory runs out.
        bool Insert(FbxNode* node, FbxAnimEvalNodeEntry* entry);
        int GetSize() const { return mCount; }
        /// Frees the slots, not the entries.
        void Clear();
        template <typename F>
        void ForEachEntry(F&& visit) const {
            for (size_t i = 0; mSlots && i <= mMask; ++i)
                if (mSlots[i].node) visit(mSlots[i].entry);
        }

    private:
        struct Slot {
            const FbxNode* node;
            FbxAnimEvalNodeEntry* entry;
        };
        size_t SlotOf(const FbxNode* node) const;
        Slot* mSlots = nullptr;
        size_t mMask = 0;  // the slot count less one; the count is a power of two
        int mCount = 0;
    };

    FbxTime mTime;
    NodeTable mNodeCache;
    FbxMap<FbxPropertyHandle, FbxAnimEvalPropertyEntry*> mPropertyCache;
    FbxMap<FbxPropertyHandle, FbxAnimEvalLayerCurveNodes*> mCurveNodeCache;
};

}  // namespace orvan
