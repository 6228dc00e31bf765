#pragma once

#include <cstdint>

#include "core/vector.h"
#include "nodes/node_pivot.h"

namespace orvan {

/// The two pivot sets of a node: the one its properties describe and the
/// one a hierarchy is converted to.
enum FbxPivotSet : int32_t { eFbxSourcePivot = 0, eFbxDestinationPivot = 1 };

/// Whether a set's values take part in pivot conversion.
enum FbxPivotState : int32_t { eFbxPivotActive = 0, eFbxPivotReference = 1 };

/// A node's two pivot sets. While a set's default flag is up and it has no
/// record, it reads from a shared default record and a store of a default
/// value changes nothing.
class FbxNodePivots {
public:
    FbxNodePivots();
    ~FbxNodePivots();
    FbxNodePivots(const FbxNodePivots&) = delete;
    FbxNodePivots& operator=(const FbxNodePivots&) = delete;

    /// The set's record (created when the default flag is down), or the
    /// shared default record; its state field is the set's state. Null only
    /// when a record cannot be allocated.
    FbxNodePivot* Get(int set);
    /// For reading: never null, the shared default record when the set has
    /// no record (or one cannot be made).
    const FbxNodePivot& Read(int set) const;
    /// Every set back to default flag and state 1; existing records are emptied.
    void Reset();
    /// The vector store rule: a default value while the flag is up changes
    /// nothing; otherwise the flag drops and the value is stored.
    void StoreVector(int set, int which, const FbxVector4& value);

    bool GetDefaultFlag(int set) const { return mDefault[set] != 0; }
    void ClearDefaultFlag(int set) { mDefault[set] = 0; }
    bool HasRecord(int set) const { return mRecords[set] != nullptr; }
    int GetState(int set) const { return mStates[set]; }
    void SetState(int set, int state);
    /// Makes this an exact copy of `other` (records, states, default flags),
    /// so that a change to the sets can be undone; false, this left empty,
    /// when memory runs out.
    [[nodiscard]] bool CopyFrom(const FbxNodePivots& other);
    /// Exchanges the whole content with `other`; allocates nothing.
    void Swap(FbxNodePivots& other);

private:
    FbxNodePivot* mRecords[2];
    int32_t mStates[2];
    uint8_t mDefault[2];
};

}  // namespace orvan
