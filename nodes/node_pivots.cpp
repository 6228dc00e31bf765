// Pivot sets, limits and the mirroring of both into the node's properties.
#include <algorithm>
#include <utility>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "geometry/geometry.h"
#include "nodes/node.h"
#include "scene/scene.h"

namespace orvan {

namespace {

// GetVector returns these by reference for a vector that was not stored, so they must live as long
// as the program. Their fourth component is 1.0 while ToVector produces 0.0; the default tests
// below compare three components only, so the difference does not affect them.
const FbxVector4 kZeroVector(0.0, 0.0, 0.0, 1.0);
const FbxVector4 kOneVector(1.0, 1.0, 1.0, 1.0);

/// The record that stands in for every set without one. Process-wide and
/// unguarded: a scene is used by one thread at a time.
FbxNodePivot gDefaultPivot = {{}, 0, false, 0, 1};

// The default is (1, 1, 1) for eGeometricScaling and (0, 0, 0) for the other vectors, so (1, 1, 1)
// is a default there but a real value for eRotationPivot. The comparison is exact: 1e-12 is not
// zero, and a NaN component makes the value non-default.
bool IsDefaultValue(int which, const FbxVector4& value) {
    const double d = which == FbxNodePivot::eGeometricScaling ? 1.0 : 0.0;
    return value[0] == d && value[1] == d && value[2] == d;
}

FbxVector4 ToVector(const FbxDouble3& value) {
    return FbxVector4(value[0], value[1], value[2], 0.0);
}

FbxDouble3 ToDouble3(const FbxVector4& value) {
    FbxDouble3 result;
    result.Set(value[0], value[1], value[2]);
    return result;
}

// Exact comparison of the first three components. A NaN equals nothing, so such a triple is
// reported as different even from itself.
bool SameTriple(const FbxDouble3& a, const FbxVector4& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

// ---- FbxLimits

void FbxLimits::GetMinActive(bool* x, bool* y, bool* z) const {
    // Each pointer may be null on its own, for a caller that wants only some of the axes.
    if (x) *x = GetMinXActive();
    if (y) *y = GetMinYActive();
    if (z) *z = GetMinZActive();
}

void FbxLimits::SetMinActive(bool x, bool y, bool z) {
    SetMinXActive(x);
    SetMinYActive(y);
    SetMinZActive(z);
}

void FbxLimits::GetMaxActive(bool* x, bool* y, bool* z) const {
    if (x) *x = GetMaxXActive();
    if (y) *y = GetMaxYActive();
    if (z) *z = GetMaxZActive();
}

void FbxLimits::SetMaxActive(bool x, bool y, bool z) {
    SetMaxXActive(x);
    SetMaxYActive(y);
    SetMaxZActive(z);
}

void FbxLimits::GetMin(FbxVector4* out) const {
    if (!out) return;
    // Three components are written; the fourth keeps whatever the caller had in it.
    for (int i = 0; i < 3; ++i) (*out)[i] = mMin[i];
}

void FbxLimits::GetMax(FbxVector4* out) const {
    if (!out) return;
    for (int i = 0; i < 3; ++i) (*out)[i] = mMax[i];
}

// Stores the bound without switching it on: Apply uses an axis only when its flag is set, which is
// the job of SetMinActive and SetMaxActive.
void FbxLimits::SetMin(const FbxVector4& value) {
    for (int i = 0; i < 3; ++i) mMin[i] = value[i];
}

void FbxLimits::SetMax(const FbxVector4& value) {
    for (int i = 0; i < 3; ++i) mMax[i] = value[i];
}

// Bounds go to zero for whatever channel this object serves, scaling included, whereas
// ResetLimitsRecursive sets the scaling bounds to one.
void FbxLimits::Clear() {
    mFlags = 0;
    for (int i = 0; i < 3; ++i) mMin[i] = mMax[i] = 0.0;
}

void FbxLimits::Assign(const FbxLimits& other) {
    if (&other == this) return;
    mFlags = other.mFlags;
    for (int i = 0; i < 3; ++i) {
        mMin[i] = other.mMin[i];
        mMax[i] = other.mMax[i];
    }
}

// Copies the value, then clamps each axis whose own bit is set. The result goes to `out`, which is
// also returned, and a null `out` comes straight back. The fourth component is not written.
FbxVector4* FbxLimits::Apply(FbxVector4* out, const FbxVector4& value) const {
    if (!out) return out;
    for (int i = 0; i < 3; ++i) (*out)[i] = value[i];
    if (!IsAnyBoundActive()) return out;
    for (int i = 0; i < 3; ++i) {
        // The minimum is applied before the maximum, so the maximum wins when the two cross: with
        // min 5, max 2 and value 3, the first step gives 5 and the second 2. The bound is the
        // first argument, so a NaN value is replaced by the bound, as every comparison with it is
        // false.
        if (mFlags & (kMinX << i)) (*out)[i] = std::max(mMin[i], (*out)[i]);
        if (mFlags & (kMaxX << i)) (*out)[i] = std::min(mMax[i], (*out)[i]);
    }
    return out;
}

// ---- FbxNodePivot and FbxNodePivots

void FbxNodePivot::Reset() {
    // Destroys the vectors the record owns, so the pointers must be valid or null on entry. Get
    // calls this on a record whose pointers are all null and so relies on FbxDestroyAndFree
    // accepting null. References handed out by GetVector to stored vectors end here.
    for (FbxVector4*& vector : mVectors) {
        FbxDestroyAndFree(vector);
        vector = nullptr;
    }
    mRotationOrder = 0;
    mRotationSpaceForLimitOnly = false;
    mQuaternionInterpolation = 0;
    mPivotState = eFbxPivotReference;
}

// A null pointer means the vector was not stored and reads as its default. A reference to a stored
// vector follows later stores, which overwrite it in place. `which` is not range-checked.
const FbxVector4& FbxNodePivot::GetVector(int which) const {
    if (mVectors[which]) return *mVectors[which];
    return which == eGeometricScaling ? kOneVector : kZeroVector;
}

// Both sets start without a record, in state eFbxPivotReference and with the default flag up, so a
// node with no pivots allocates nothing.
FbxNodePivots::FbxNodePivots() : mRecords{nullptr, nullptr}, mStates{1, 1}, mDefault{1, 1} {}

FbxNodePivots::~FbxNodePivots() {
    for (FbxNodePivot*& record : mRecords) {
        if (!record) continue;
        // Reset has to come first: the record is raw memory from FbxMalloc, and FbxFree alone
        // would leave the vectors it points to behind.
        record->Reset();
        FbxFree(record);
        record = nullptr;
    }
}

// An owned record comes first, even when the default flag is up, as it can be after Reset. Without
// one, a raised flag yields the shared record and a lowered flag allocates. Code that means to
// write must therefore lower the flag before calling, or it would write into the record other
// nodes read from.
FbxNodePivot* FbxNodePivots::Get(int set) {
    FbxNodePivot* record = mRecords[set];
    if (!record && mDefault[set]) record = &gDefaultPivot;
    if (!record) {
        record = static_cast<FbxNodePivot*>(FbxMalloc(sizeof(FbxNodePivot)));
        if (!record) return nullptr;
        // The fresh memory holds no usable pointers, and Reset would try to destroy whatever they
        // contained, so they are cleared first.
        for (FbxVector4*& vector : record->mVectors) vector = nullptr;
        record->Reset();
        mRecords[set] = record;
    }
    // mStates is the authority and the record's field a copy refreshed here. On the shared record
    // it holds the state of whichever set was fetched last, so it means something only until the
    // next Get.
    record->mPivotState = mStates[set];
    return record;
}

// Unlike Get, this neither allocates nor refreshes mPivotState; GetState gives a set's state.
const FbxNodePivot& FbxNodePivots::Read(int set) const {
    return mRecords[set] ? *mRecords[set] : gDefaultPivot;
}

void FbxNodePivots::Reset() {
    // The shared record belongs to all nodes, so this also clears what other nodes' sets without a
    // record read.
    gDefaultPivot.Reset();
    for (int set = 0; set < 2; ++set) {
        mDefault[set] = 1;
        mStates[set] = eFbxPivotReference;
        // The record is emptied but kept, which leaves the flag up beside an owned record. Get
        // then returns that record and not the shared one.
        if (mRecords[set]) mRecords[set]->Reset();
    }
}

void FbxNodePivots::StoreVector(int set, int which, const FbxVector4& value) {
    // With the flag up, storing (0, 0, 0) as eRotationPivot ends here. Storing (0, 5, 0) lowers
    // the flag and creates the record and the vector, and a later (0, 0, 0) is written over it,
    // because the flag stays down until the sets are reset or replaced.
    if (mDefault[set] && IsDefaultValue(which, value)) return;
    // This must precede Get, which would otherwise return the shared record.
    mDefault[set] = 0;
    FbxNodePivot* record = Get(set);
    // When allocation fails the value is dropped but the flag stays down, so reads give the
    // defaults and the next store tries to allocate again.
    if (!record || record == &gDefaultPivot) return;
    if (!record->mVectors[which]) {
        record->mVectors[which] = FbxConstructNew<FbxVector4>(value);
        return;
    }
    *record->mVectors[which] = value;
}

// Changes the state without creating a record or lowering the default flag; an existing record has
// its copy updated at once.
void FbxNodePivots::SetState(int set, int state) {
    mStates[set] = state;
    if (mRecords[set]) mRecords[set]->mPivotState = state;
}

bool FbxNodePivots::CopyFrom(const FbxNodePivots& other) {
    if (&other == this) return true;
    // `previous` starts empty, so after the swap this object is empty too, and the old records are
    // released when `previous` goes out of scope, on success and on failure alike.
    FbxNodePivots previous;
    Swap(previous);  // what this held goes with `previous`
    bool whole = true;
    for (int set = 0; set < 2 && whole; ++set) {
        mStates[set] = other.mStates[set];
        mDefault[set] = other.mDefault[set];
        const FbxNodePivot* from = other.mRecords[set];
        if (!from) continue;
        auto* record = static_cast<FbxNodePivot*>(FbxMalloc(sizeof(FbxNodePivot)));
        whole = record != nullptr;
        if (!whole) break;
        *record = *from;
        // The struct copy also brought over the source's vector pointers. They must be cleared
        // before anything can fail, or the clean-up of a partial copy would destroy vectors that
        // `other` still owns.
        for (FbxVector4*& vector : record->mVectors) vector = nullptr;
        // Installed before its vectors are filled, so that a record left half copied is already
        // owned here and gets released on the failure path.
        mRecords[set] = record;
        for (int which = 0; which < FbxNodePivot::eVectorCount && whole; ++which) {
            if (!from->mVectors[which]) continue;
            record->mVectors[which] = FbxConstructNew<FbxVector4>(*from->mVectors[which]);
            whole = record->mVectors[which] != nullptr;
        }
    }
    if (whole) return true;
    // Swapping with an empty object leaves this one empty and hands the incomplete records to
    // `partial`, whose destructor frees them.
    FbxNodePivots partial;
    Swap(partial);
    return false;
}

// Only the pointers, states and flags change hands. Records stay where they are in memory, so a
// pointer from Get to an owned record remains valid but now belongs to the other object.
void FbxNodePivots::Swap(FbxNodePivots& other) {
    for (int set = 0; set < 2; ++set) {
        std::swap(mRecords[set], other.mRecords[set]);
        std::swap(mStates[set], other.mStates[set]);
        std::swap(mDefault[set], other.mDefault[set]);
    }
}

// ---- Node pivot operations

void FbxNode::StorePivotVector(int set, int which, const FbxVector4& value) {
    mPivots.StoreVector(set, which, value);
}

// Writes the set and, for the source set, the matching field of the transform cache through
// `cacheSetter`. The cache is written and the evaluation invalidated even when StoreVector skipped
// a default value, so the cache does not depend on whether a record exists. The node's properties
// are not touched.
void FbxNode::StoreTransformVector(int set, int which, const FbxVector4& value,
                                   void (FbxNodeTransformCache::*cacheSetter)(const FbxVector4&)) {
    StorePivotVector(set, which, value);
    if (set != eFbxSourcePivot) return;
    // The source set is the one the node is evaluated with.
    (mTransformCache.*cacheSetter)(value);
    InvalidateEvaluation();
}

void FbxNode::SetRotationOffset(int set, const FbxVector4& value) {
    StoreTransformVector(set, FbxNodePivot::eRotationOffset, value, &FbxNodeTransformCache::SetRotationOffset);
}

void FbxNode::SetRotationPivot(int set, const FbxVector4& value) {
    StoreTransformVector(set, FbxNodePivot::eRotationPivot, value, &FbxNodeTransformCache::SetRotationPivot);
}

void FbxNode::SetPreRotation(int set, const FbxVector4& value) {
    StoreTransformVector(set, FbxNodePivot::ePreRotation, value, &FbxNodeTransformCache::SetPreRotation);
}

void FbxNode::SetPostRotation(int set, const FbxVector4& value) {
    StoreTransformVector(set, FbxNodePivot::ePostRotation, value, &FbxNodeTransformCache::SetPostRotation);
}

void FbxNode::SetScalingOffset(int set, const FbxVector4& value) {
    StoreTransformVector(set, FbxNodePivot::eScalingOffset, value, &FbxNodeTransformCache::SetScalingOffset);
}

void FbxNode::SetScalingPivot(int set, const FbxVector4& value) {
    StoreTransformVector(set, FbxNodePivot::eScalingPivot, value, &FbxNodeTransformCache::SetScalingPivot);
}

// The three geometric setters write to the set alone: no transform cache field is set and the
// evaluation is not invalidated.
void FbxNode::SetGeometricTranslation(int set, const FbxVector4& value) {
    StorePivotVector(set, FbxNodePivot::eGeometricTranslation, value);
}

void FbxNode::SetGeometricRotation(int set, const FbxVector4& value) {
    StorePivotVector(set, FbxNodePivot::eGeometricRotation, value);
}

void FbxNode::SetGeometricScaling(int set, const FbxVector4& value) {
    StorePivotVector(set, FbxNodePivot::eGeometricScaling, value);
}

// The reference returned by this and the next five getters points into the set's record or at a
// shared constant. Copy the value if it has to outlast a reset or replacement of the sets.
const FbxVector4& FbxNode::GetRotationOffset(int set) const {
    return mPivots.Read(set).GetVector(FbxNodePivot::eRotationOffset);
}
const FbxVector4& FbxNode::GetRotationPivot(int set) const {
    return mPivots.Read(set).GetVector(FbxNodePivot::eRotationPivot);
}
const FbxVector4& FbxNode::GetPreRotation(int set) const {
    return mPivots.Read(set).GetVector(FbxNodePivot::ePreRotation);
}
const FbxVector4& FbxNode::GetPostRotation(int set) const {
    return mPivots.Read(set).GetVector(FbxNodePivot::ePostRotation);
}
const FbxVector4& FbxNode::GetScalingOffset(int set) const {
    return mPivots.Read(set).GetVector(FbxNodePivot::eScalingOffset);
}
const FbxVector4& FbxNode::GetScalingPivot(int set) const {
    return mPivots.Read(set).GetVector(FbxNodePivot::eScalingPivot);
}

// A null `out` is returned as it is, without a read.
FbxVector4* FbxNode::GetGeometricTranslation(FbxVector4* out, int set) const {
    if (out) *out = mPivots.Read(set).GetVector(FbxNodePivot::eGeometricTranslation);
    return out;
}

FbxVector4* FbxNode::GetGeometricRotation(FbxVector4* out, int set) const {
    if (out) *out = mPivots.Read(set).GetVector(FbxNodePivot::eGeometricRotation);
    return out;
}

FbxVector4* FbxNode::GetGeometricScaling(FbxVector4* out, int set) const {
    if (out) *out = mPivots.Read(set).GetVector(FbxNodePivot::eGeometricScaling);
    return out;
}

void FbxNode::SetRotationOrder(int set, int order) {
    // The same rule as StoreVector: order 0 on a set whose flag is up needs no record. The cache
    // below is updated in either case.
    if (!mPivots.GetDefaultFlag(set) || order != 0) {
        mPivots.ClearDefaultFlag(set);
        if (FbxNodePivot* record = mPivots.Get(set)) record->mRotationOrder = order;
    }
    if (set == eFbxSourcePivot) {
        mTransformCache.SetRotationOrder(order);
        InvalidateEvaluation();
    }
}

void FbxNode::GetRotationOrder(int set, int* out) const {
    if (out) *out = mPivots.Read(set).mRotationOrder;
}

void FbxNode::SetUseRotationSpaceForLimitOnly(int set, bool value) {
    // The flag drops even when `value` is false, so unlike the rotation order this gives the set
    // its own record, and default values stored afterwards are written instead of skipped.
    mPivots.ClearDefaultFlag(set);
    if (FbxNodePivot* record = mPivots.Get(set)) record->mRotationSpaceForLimitOnly = value;
    if (set == eFbxSourcePivot) {
        mTransformCache.SetRotationSpaceForLimitOnly(value);
        InvalidateEvaluation();
    }
}

bool FbxNode::GetUseRotationSpaceForLimitOnly(int set) const {
    return mPivots.Read(set).mRotationSpaceForLimitOnly;
}

void FbxNode::SetQuaternionInterpolation(int set, int mode) {
    // For the source set the property is written here as well, before and regardless of the
    // decision about the record. The other pivot setters leave their properties alone.
    if (set == eFbxSourcePivot) QuaternionInterpolate.Set(mode);
    if (!mPivots.GetDefaultFlag(set) || mode != 0) {
        mPivots.ClearDefaultFlag(set);
        if (FbxNodePivot* record = mPivots.Get(set)) record->mQuaternionInterpolation = mode;
    }
}

int FbxNode::GetQuaternionInterpolation(int set) const {
    return mPivots.Read(set).mQuaternionInterpolation;
}

void FbxNode::SetPivotState(int set, int state) {
    // A request for eFbxPivotReference is ignored, so this call can make a set active but does not
    // turn it back.
    if (state == eFbxPivotReference) return;
    mPivots.SetState(set, state);
}

void FbxNode::GetPivotState(int set, int* out) const {
    if (out) *out = mPivots.GetState(set);
}

void FbxNode::SetPivotStateRecursive(FbxNode* node, int set, int state) {
    (void)FbxVisitSubtree(node, [set, state](FbxNode* visited) {
        visited->SetPivotState(set, state);
        return true;
    });
}

// Copies the nine vectors of one set, but not the rotation order, the limit-only flag, the
// interpolation mode or the state. If `other` has no record its defaults are copied, overwriting
// values held here. With `toCache`, the first six go through the public setters, which reach the
// transform cache only for the source set; otherwise they are merely stored.
void FbxNode::CopyPivotSet(const FbxNode& other, int set, bool toCache) {
    const FbxNodePivot& source = other.mPivots.Read(set);
    // Both loops walk ranges of the enumeration, so its order matters: the six transform vectors
    // must lie between eRotationOffset and eScalingPivot, the geometric ones between
    // eGeometricTranslation and eGeometricScaling. A value added inside the first range would fall
    // into the `default` case and be stored as the scaling pivot.
    for (int which = FbxNodePivot::eRotationOffset; which <= FbxNodePivot::eScalingPivot; ++which) {
        const FbxVector4& value = source.GetVector(which);
        if (toCache) {
            switch (which) {
                case FbxNodePivot::eRotationOffset:
                    SetRotationOffset(set, value);
                    break;
                case FbxNodePivot::eRotationPivot:
                    SetRotationPivot(set, value);
                    break;
                case FbxNodePivot::ePreRotation:
                    SetPreRotation(set, value);
                    break;
                case FbxNodePivot::ePostRotation:
                    SetPostRotation(set, value);
                    break;
                case FbxNodePivot::eScalingOffset:
                    SetScalingOffset(set, value);
                    break;
                default:
                    SetScalingPivot(set, value);
                    break;
            }
        } else {
            StorePivotVector(set, which, value);
        }
    }
    for (int which = FbxNodePivot::eGeometricTranslation; which <= FbxNodePivot::eGeometricScaling; ++which)
        StorePivotVector(set, which, source.GetVector(which));
}

// ---- Properties and pivot sets

namespace {

// The translation, rotation and scaling limits of a node's transform cache,
// each beside the properties that describe it.
struct LimitChannel {
    // These are references and pointers to the node's live limits and properties: writing through
    // a channel changes the node, and a channel must not outlive it.
    FbxLimits& mLimits;
    FbxPropertyT<bool>& mActive;
    // Held in X, Y, Z order, so that index i also selects the bit shifted by i in the limit flags.
    FbxPropertyT<bool>* mMin[3];
    FbxPropertyT<FbxDouble3>& mMinValue;
    FbxPropertyT<bool>* mMax[3];
    FbxPropertyT<FbxDouble3>& mMaxValue;
};

struct LimitChannels {
    // The initialisers follow the field order of LimitChannel. The minimum and maximum fields have
    // the same types, so exchanging them would compile and silently swap the bounds.
    explicit LimitChannels(FbxNode& n)
        : mChannels{{n.GetTransformCache().GetTranslationLimits(),
                     n.TranslationActive,
                     {&n.TranslationMinX, &n.TranslationMinY, &n.TranslationMinZ},
                     n.TranslationMin,
                     {&n.TranslationMaxX, &n.TranslationMaxY, &n.TranslationMaxZ},
                     n.TranslationMax},
                    {n.GetTransformCache().GetRotationLimits(),
                     n.RotationActive,
                     {&n.RotationMinX, &n.RotationMinY, &n.RotationMinZ},
                     n.RotationMin,
                     {&n.RotationMaxX, &n.RotationMaxY, &n.RotationMaxZ},
                     n.RotationMax},
                    {n.GetTransformCache().GetScalingLimits(),
                     n.ScalingActive,
                     {&n.ScalingMinX, &n.ScalingMinY, &n.ScalingMinZ},
                     n.ScalingMin,
                     {&n.ScalingMaxX, &n.ScalingMaxY, &n.ScalingMaxZ},
                     n.ScalingMax}} {}
    LimitChannel mChannels[3];
};

}  // namespace


void FbxNode::UpdatePropertiesFromPivotSet() { UpdatePropertiesFromPivotSet(false); }

// Carries the source set and the cache's limits into the properties, the reverse of
// UpdatePivotsAndLimitsFromProperties. The destination set is not read.
void FbxNode::UpdatePropertiesFromPivotSet(bool keepLocalValues) {
    const FbxNodePivot* fetched = mPivots.Get(eFbxSourcePivot);
    // Get returns null only when a needed record cannot be allocated; Read then supplies the
    // shared default record.
    const FbxNodePivot& record = fetched ? *fetched : mPivots.Read(eFbxSourcePivot);
    SetConverted(RotationOffset, ToDouble3(record.GetVector(FbxNodePivot::eRotationOffset)), keepLocalValues);
    SetConverted(RotationPivot, ToDouble3(record.GetVector(FbxNodePivot::eRotationPivot)), keepLocalValues);
    SetConverted(PreRotation, ToDouble3(record.GetVector(FbxNodePivot::ePreRotation)), keepLocalValues);
    SetConverted(PostRotation, ToDouble3(record.GetVector(FbxNodePivot::ePostRotation)), keepLocalValues);
    SetConverted(ScalingOffset, ToDouble3(record.GetVector(FbxNodePivot::eScalingOffset)), keepLocalValues);
    SetConverted(ScalingPivot, ToDouble3(record.GetVector(FbxNodePivot::eScalingPivot)), keepLocalValues);
    SetConverted(GeometricTranslation, ToDouble3(record.GetVector(FbxNodePivot::eGeometricTranslation)), keepLocalValues);
    SetConverted(GeometricRotation, ToDouble3(record.GetVector(FbxNodePivot::eGeometricRotation)), keepLocalValues);
    SetConverted(GeometricScaling, ToDouble3(record.GetVector(FbxNodePivot::eGeometricScaling)), keepLocalValues);
    SetConverted(RotationOrder, record.mRotationOrder, keepLocalValues);
    SetConverted(RotationSpaceForLimitOnly, record.mRotationSpaceForLimitOnly, keepLocalValues);
    SetConverted(QuaternionInterpolate, record.mQuaternionInterpolation, keepLocalValues);

    LimitChannels channels(*this);
    for (LimitChannel& c : channels.mChannels) {
        // Bit 0x01 is the channel's active flag, 0x02, 0x04 and 0x08 are the X, Y and Z minimums,
        // and 0x10, 0x20 and 0x40 the maximums. Flags of 0x13, for example, mean active with a
        // minimum and a maximum on X.
        const uint8_t flags = c.mLimits.GetFlags();
        SetConverted(c.mActive, (flags & 0x01) != 0, keepLocalValues);
        for (int i = 0; i < 3; ++i) SetConverted(*c.mMin[i], (flags & (0x02 << i)) != 0, keepLocalValues);
        FbxVector4 value;
        c.mLimits.GetMin(&value);
        SetConverted(c.mMinValue, ToDouble3(value), keepLocalValues);
        for (int i = 0; i < 3; ++i) SetConverted(*c.mMax[i], (flags & (0x10 << i)) != 0, keepLocalValues);
        c.mLimits.GetMax(&value);
        SetConverted(c.mMaxValue, ToDouble3(value), keepLocalValues);
    }
}

// Carries the properties into the source set, the transform cache and the limits, then passes the
// interpolation mode to the rotation curve nodes. Pivots and limits are tested separately, so a
// change in one does not rewrite the other.
void FbxNode::UpdatePivotsAndLimitsFromProperties() {
    const FbxVector4 zero(0.0, 0.0, 0.0, 0.0);
    const FbxVector4 one(1.0, 1.0, 1.0, 0.0);
    // When all of these hold their defaults the pivot block is skipped and the sets stay as they
    // are.
    const bool pivotsAtDefault =
        SameTriple(RotationOffset.Get(), zero) && SameTriple(RotationPivot.Get(), zero) &&
        SameTriple(ScalingOffset.Get(), zero) && SameTriple(ScalingPivot.Get(), zero) &&
        SameTriple(PreRotation.Get(), zero) && SameTriple(PostRotation.Get(), zero) &&
        SameTriple(GeometricTranslation.Get(), zero) && SameTriple(GeometricRotation.Get(), zero) &&
        SameTriple(GeometricScaling.Get(), one) && RotationOrder.Get() == 0 &&
        QuaternionInterpolate.Get() == 0;
    if (!pivotsAtDefault) {
        if (FbxNodePivot* record = mPivots.Get(eFbxSourcePivot)) record->mPivotState = eFbxPivotActive;
        SetRotationOrder(eFbxSourcePivot, RotationOrder.Get());
        SetRotationOffset(eFbxSourcePivot, ToVector(RotationOffset.Get()));
        SetRotationPivot(eFbxSourcePivot, ToVector(RotationPivot.Get()));
        SetPreRotation(eFbxSourcePivot, ToVector(PreRotation.Get()));
        SetPostRotation(eFbxSourcePivot, ToVector(PostRotation.Get()));
        SetScalingOffset(eFbxSourcePivot, ToVector(ScalingOffset.Get()));
        SetScalingPivot(eFbxSourcePivot, ToVector(ScalingPivot.Get()));
        SetGeometricTranslation(eFbxSourcePivot, ToVector(GeometricTranslation.Get()));
        SetGeometricRotation(eFbxSourcePivot, ToVector(GeometricRotation.Get()));
        SetGeometricScaling(eFbxSourcePivot, ToVector(GeometricScaling.Get()));
        // This lowers the default flag whatever the value, so the source set owns a record from
        // here on unless allocation fails.
        SetUseRotationSpaceForLimitOnly(eFbxSourcePivot, RotationSpaceForLimitOnly.Get());
        SetQuaternionInterpolation(eFbxSourcePivot, QuaternionInterpolate.Get());
        // With a record present Get returns that record, so the result cannot be null. Emptying it
        // leaves the set's default flag as it was.
        if (mPivots.HasRecord(eFbxDestinationPivot)) {
            mPivots.Get(eFbxDestinationPivot)->Reset();
        } else {
            gDefaultPivot.Reset();
        }
    }

    LimitChannels channels(*this);
    // The limits are compared before being written so that a call which changes nothing does not
    // throw away evaluated results.
    bool limitsMatch = true;
    for (const LimitChannel& c : channels.mChannels) {
        // Rebuilds the flag byte from the properties in the layout GetFlags uses: active with a
        // minimum on Y and a maximum on Z gives 0x01 | 0x04 | 0x40 = 0x45.
        uint8_t wanted = c.mActive.Get() ? 0x01 : 0;
        for (int i = 0; i < 3; ++i) {
            if (c.mMin[i]->Get()) wanted |= static_cast<uint8_t>(0x02 << i);
            if (c.mMax[i]->Get()) wanted |= static_cast<uint8_t>(0x10 << i);
        }
        FbxVector4 minimum, maximum;
        c.mLimits.GetMin(&minimum);
        c.mLimits.GetMax(&maximum);
        if (wanted != c.mLimits.GetFlags() || !SameTriple(c.mMinValue.Get(), minimum) ||
            !SameTriple(c.mMaxValue.Get(), maximum))
            limitsMatch = false;
    }
    // A single difference rewrites all three channels. A NaN bound never compares equal, so it
    // causes a rewrite on every call.
    if (!limitsMatch) {
        for (LimitChannel& c : channels.mChannels) {
            c.mLimits.SetActive(c.mActive.Get());
            c.mLimits.SetMinActive(c.mMin[0]->Get(), c.mMin[1]->Get(), c.mMin[2]->Get());
            c.mLimits.SetMaxActive(c.mMax[0]->Get(), c.mMax[1]->Get(), c.mMax[2]->Get());
            c.mLimits.SetMin(ToVector(c.mMinValue.Get()));
            c.mLimits.SetMax(ToVector(c.mMaxValue.Get()));
        }
        // The limits clamp the evaluated transform: what was cached without them goes.
        InvalidateEvaluation();
    }
    const int quaternionMode = QuaternionInterpolate.Get();
    // Mode 0 skips the scene lookup, which leaves the curve nodes with the mode they already have.
    // A node without a scene has no stacks to visit.
    FbxScene* scene = quaternionMode != 0 ? GetScene() : nullptr;
    if (scene) {
        // The rotation curve node of every stack interpolates as the node
        // says; none is made where the rotation is not animated.
        for (int i = 0; i < scene->GetAnimStackCount(); ++i) {
            FbxAnimStack* stack = scene->GetAnimStack(i);
            if (!stack) continue;
            if (FbxAnimCurveNode* curveNode = LclRotation.GetCurveNodeInStack(stack, false))
                curveNode->SetQuaternionInterpolation(static_cast<unsigned short>(quaternionMode));
        }
    }
}

// Resets the limit properties of each node, then lets UpdatePivotsAndLimitsFromProperties bring
// the cache's limits into line.
void FbxNode::ResetLimitsRecursive(FbxNode* node) {
    // Each node before its children, without a stack frame per level.
    (void)FbxVisitSubtree(node, [](FbxNode* current) {
        FbxDouble3 zero;
        zero.Set(0.0, 0.0, 0.0);
        FbxDouble3 one;
        one.Set(1.0, 1.0, 1.0);
        current->TranslationActive.Set(false);
        current->TranslationMaxX.Set(false);
        current->TranslationMaxY.Set(false);
        current->TranslationMaxZ.Set(false);
        current->TranslationMinX.Set(false);
        current->TranslationMinY.Set(false);
        current->TranslationMinZ.Set(false);
        current->TranslationMax.Set(zero);
        current->TranslationMin.Set(zero);
        current->RotationActive.Set(false);
        current->RotationMaxX.Set(false);
        current->RotationMaxY.Set(false);
        current->RotationMaxZ.Set(false);
        current->RotationMinX.Set(false);
        current->RotationMinY.Set(false);
        current->RotationMinZ.Set(false);
        current->RotationMax.Set(zero);
        current->RotationMin.Set(zero);
        current->ScalingActive.Set(false);
        current->ScalingMaxX.Set(false);
        current->ScalingMaxY.Set(false);
        current->ScalingMaxZ.Set(false);
        current->ScalingMinX.Set(false);
        current->ScalingMinY.Set(false);
        current->ScalingMinZ.Set(false);
        // Scaling rests at one, not zero. Limits emptied by FbxLimits::Clear hold zero here, so
        // the comparison in the next call sees a difference and rewrites them.
        current->ScalingMax.Set(one);
        current->ScalingMin.Set(one);
        // Setting the properties does not by itself write the limits; this call does. It also
        // carries any non-default pivot properties into the source set.
        current->UpdatePivotsAndLimitsFromProperties();
        return true;
    });
}

// Returns one set of each node to default values. The default flag is not raised again, and the
// pivot properties keep their values until UpdatePropertiesFromPivotSet mirrors the set.
void FbxNode::ResetPivotSetRecursive(int set) {
    // Each node before its children, without a stack frame per level.
    (void)FbxVisitSubtree(this, [set](FbxNode* node) {
        const FbxVector4 zero(0.0, 0.0, 0.0, 0.0);
        const FbxVector4 one(1.0, 1.0, 1.0, 0.0);
        // A set whose flag is still up already reads order 0, and Get would return the shared
        // record for it if it owns none.
        if (!node->mPivots.GetDefaultFlag(set)) {
            if (FbxNodePivot* record = node->mPivots.Get(set)) record->mRotationOrder = 0;
        }
        // Written directly to the cache; the invalidation this needs comes from SetRotationPivot
        // just below, which performs it for the source set.
        if (set == eFbxSourcePivot) node->mTransformCache.SetRotationOrder(0);
        node->SetRotationPivot(set, zero);
        node->SetScalingPivot(set, zero);
        node->SetRotationOffset(set, zero);
        node->SetScalingOffset(set, zero);
        node->SetGeometricTranslation(set, zero);
        node->SetGeometricRotation(set, zero);
        node->SetGeometricScaling(set, one);
        // The source set keeps the mode its property asks for, while the destination set goes to
        // 0. The store below follows the rule of SetQuaternionInterpolation, without writing the
        // property.
        const int mode = set == eFbxSourcePivot ? node->QuaternionInterpolate.Get() : 0;
        if (!node->mPivots.GetDefaultFlag(set) || mode != 0) {
            node->mPivots.ClearDefaultFlag(set);
            if (FbxNodePivot* record = node->mPivots.Get(set)) record->mQuaternionInterpolation = mode;
        }
        // Where rotation space applies to limits only, the pre- and post-rotation are kept; the
        // flag itself is not reset.
        if (!node->GetUseRotationSpaceForLimitOnly(set)) {
            node->SetPreRotation(set, zero);
            node->SetPostRotation(set, zero);
        }
        // The geometry's own pivot is replaced whichever set is being reset.
        if (FbxGeometry* geometry = node->GetGeometry()) geometry->SetPivot(FbxAffineMatrix());
        return true;
    });
}

// Loads the cache from either set, so passing the destination set makes the node evaluate with
// those values although its properties still describe the source set. A later setter call on the
// source set overwrites just its own field, so switching back takes another call with
// eFbxSourcePivot. Geometric vectors and the interpolation mode are not passed on.
void FbxNode::UpdateTransformCacheFromPivotSet(int set) {
    const FbxNodePivot* fetched = mPivots.Get(set);
    const FbxNodePivot& record = fetched ? *fetched : mPivots.Read(set);
    mTransformCache.SetRotationOrder(record.mRotationOrder);
    mTransformCache.SetRotationSpaceForLimitOnly(record.mRotationSpaceForLimitOnly);
    mTransformCache.SetRotationOffset(record.GetVector(FbxNodePivot::eRotationOffset));
    mTransformCache.SetRotationPivot(record.GetVector(FbxNodePivot::eRotationPivot));
    mTransformCache.SetPreRotation(record.GetVector(FbxNodePivot::ePreRotation));
    mTransformCache.SetPostRotation(record.GetVector(FbxNodePivot::ePostRotation));
    mTransformCache.SetScalingOffset(record.GetVector(FbxNodePivot::eScalingOffset));
    mTransformCache.SetScalingPivot(record.GetVector(FbxNodePivot::eScalingPivot));
    InvalidateEvaluation();
}

}  // namespace orvan
