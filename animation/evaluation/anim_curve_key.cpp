/*
 * Implements an animation key as one engine key record edited through flag masks, and the handles
 * that own such records. Handles make and copy their implementation through process-wide hooks, so
 * the hooks must be installed before the first handle is built; one built earlier has a time but
 * no implementation. Flag setters replace just the bits of their own mask, while packed weights
 * and velocities are edited on a shape taken from the key and then written back.
 */
#include "animation/evaluation/anim_curve_key.h"

#include <cstring>

#include "core/alloc.h"

namespace orvan {

namespace {

FbxAnimKeyCreateHook gCreateHook = nullptr;
FbxAnimKeyCloneHook gCloneHook = nullptr;
FbxAnimKeyDestroyHook gDestroyHook = nullptr;

constexpr uint32_t kWeightVelocityBits = kKFCurveWeightedAll | kKFCurveVelocityAll;

// An implementation outlives a hook that was taken away: it is then freed
// the kit's own way rather than leaked.
void DestroyImplementation(FbxAnimKeyImplementation* implementation) {
    // Null is dropped here, so an installed hook is not called for handles that carry no
    // implementation.
    if (!implementation) return;
    if (gDestroyHook)
        gDestroyHook(implementation);
    else
        FbxDestroyAndFree(implementation);
}

// Compares the whole mode field, leaving out the modifier bits, because Tcb keys use their data
// words differently from other keys.
bool IsTcb(const KFCurveKey& key) { return (key.mFlags & kKFCurveTangentModeMask) == kKFCurveTangentTcb; }

}  // namespace

// Called from a constructor, Set runs this class's own version even when a derived object is being
// built.
FbxAnimKeyImplementation::FbxAnimKeyImplementation(FbxTime time) : mKey() { Set(time, 0.0f); }

void FbxAnimKeyImplementation::Assign(const FbxAnimKeyImplementation& other) {
    if (&other == this) return;
    // The time passes through the virtual accessors, so a derived class that overrides them takes
    // part; value, flags and the four data words are copied directly.
    SetTime(other.GetTime());
    mKey.mValue = other.mKey.mValue;
    mKey.mFlags = other.mKey.mFlags;
    for (int i = 0; i < 4; ++i) mKey.mData[i] = other.mKey.mData[i];
}

void FbxAnimKeyImplementation::Set(FbxTime time, float value) {
    mKey.Set(time, value, kKFCurveInterpolationCubic, kKFCurveTangentAuto, 0.0f, 0.0f, kKFCurveWeightedNone,
             kKFCurveDefaultWeight, kKFCurveDefaultWeight, 0.0f, 0.0f);
}

void FbxAnimKeyImplementation::SetTcb(FbxTime time, float value, float tension, float continuity, float bias) {
    mKey.SetTcb(time, value, tension, continuity, bias);
}

void FbxAnimKeyImplementation::SetInterpolation(uint32_t interpolation) {
    // The reset applies just to a change from another interpolation to Cubic. Setting Cubic on a
    // key that is Cubic already keeps its weights and velocities.
    if (!(mKey.mFlags & kKFCurveInterpolationCubic) && (interpolation & kKFCurveInterpolationCubic)) {
        KFCurveKeyShape shape = mKey.GetShape();
        shape.mFlags &= ~kWeightVelocityBits;
        // Weights are stored in units of 1/9999, so 3333 stands for 1/3. The two 16-bit numbers
        // together fill the third data word, and the fourth holds the velocities.
        const int16_t weights[2] = {3333, 3333};
        std::memcpy(&shape.mData[2], weights, sizeof weights);
        shape.mData[3] = 0;
        mKey.SetShapeFrom(shape);
    }
    // Done after the shape is written back, since the shape carries flags taken before the change.
    mKey.mFlags = (mKey.mFlags & ~kKFCurveInterpolationMask) | (interpolation & kKFCurveInterpolationMask);
}

uint32_t FbxAnimKeyImplementation::GetTangentMode(bool withModifiers) const {
    return mKey.mFlags & (withModifiers ? kKFCurveTangentWithModifiersMask : kKFCurveTangentModeMask);
}

void FbxAnimKeyImplementation::SetTangentMode(uint32_t mode) {
    mKey.mFlags = (mKey.mFlags & ~kKFCurveTangentWithModifiersMask) | (mode & kKFCurveTangentWithModifiersMask);
}

void FbxAnimKeyImplementation::SetWeightedMode(uint32_t mode, uint32_t mask) {
    // Bits outside the weighted group are cut from the mask, so a careless mask cannot alter
    // interpolation or tangent flags. A mask for one side leaves the other side's bit as it was.
    mask &= kKFCurveWeightedAll;
    mKey.mFlags = (mKey.mFlags & ~mask) | (mode & mask);
}

void FbxAnimKeyImplementation::SetWeightKeepingTangent(int column, float weight) {
    KFCurveKeyShape shape = mKey.GetShape();
    shape.SetWeightKeepingTangent(column, weight);
    mKey.SetShapeFrom(shape);
}

void FbxAnimKeyImplementation::SetVelocityMode(uint32_t mode, uint32_t mask) {
    mask &= kKFCurveVelocityAll;
    mKey.mFlags = (mKey.mFlags & ~mask) | (mode & mask);
}

void FbxAnimKeyImplementation::SetConstantNext(uint32_t mode) {
    mKey.mFlags = (mKey.mFlags & ~kKFCurveConstantNext) | (mode & kKFCurveConstantNext);
}

float FbxAnimKeyImplementation::GetDataValue(int column) const {
    const KFCurveKeyShape shape = mKey.GetShape();
    // The first four columns of a Tcb key are whole floats rather than packed pairs. SetDataValue
    // makes the same distinction, and the two must stay in step for a value to read back as
    // written.
    if (IsTcb(mKey) && column >= 0 && column < 4) return shape.GetDataFloat(column);
    return shape.GetDataValue(column);
}

void FbxAnimKeyImplementation::SetDataValue(int column, float value) {
    KFCurveKeyShape shape = mKey.GetShape();
    if (IsTcb(mKey) && column >= 0 && column < 4)
        shape.SetDataFloat(column, value);
    else
        shape.SetDataValue(column, value);
    mKey.SetShapeFrom(shape);
}

void FbxAnimKeyImplementation::SetTags(uint32_t tags) {
    mKey.mFlags = (mKey.mFlags & ~kKFCurveKeyTagsMask) | (tags & kKFCurveKeyTagsMask);
}

void FbxAnimKeyImplementation::SetBreak(bool on) {
    mKey.mFlags = on ? (mKey.mFlags | kKFCurveTangentBreak) : (mKey.mFlags & ~kKFCurveTangentBreak);
}

// ---- hooks

void FbxAnimKeySetCreateHook(FbxAnimKeyCreateHook hook) { gCreateHook = hook; }
void FbxAnimKeySetCloneHook(FbxAnimKeyCloneHook hook) { gCloneHook = hook; }
void FbxAnimKeySetDestroyHook(FbxAnimKeyDestroyHook hook) { gDestroyHook = hook; }
FbxAnimKeyCreateHook FbxAnimKeyGetCreateHook() { return gCreateHook; }
FbxAnimKeyCloneHook FbxAnimKeyGetCloneHook() { return gCloneHook; }
FbxAnimKeyDestroyHook FbxAnimKeyGetDestroyHook() { return gDestroyHook; }

FbxAnimKeyImplementation* FbxAnimKeyCreateDefault(FbxTimeHolderWithOwner*) {
    return FbxConstructNew<FbxAnimKeyImplementation>();
}

FbxAnimKeyImplementation* FbxAnimKeyCloneDefault(const FbxAnimKeyImplementation* source) {
    if (!source) return nullptr;
    // Builds from the engine record, time included, so the copy of a derived implementation is a
    // plain FbxAnimKeyImplementation.
    return FbxConstructNew<FbxAnimKeyImplementation>(source->GetKey());
}

void FbxAnimKeyDestroyDefault(FbxAnimKeyImplementation* implementation) { FbxDestroyAndFree(implementation); }

void FbxAnimKeyInstallDefaultHooks() {
    FbxAnimKeySetCreateHook(&FbxAnimKeyCreateDefault);
    FbxAnimKeySetCloneHook(&FbxAnimKeyCloneDefault);
    FbxAnimKeySetDestroyHook(&FbxAnimKeyDestroyDefault);
}

// ---- handles

FbxTimeHolderWithOwner::FbxTimeHolderWithOwner()
    : FbxTimeHolder(), mImplementation(gCreateHook ? gCreateHook(this) : nullptr) {}

FbxTimeHolderWithOwner::FbxTimeHolderWithOwner(FbxTime time, float value) : FbxTimeHolderWithOwner() {
    mTime = time;
    // The time is kept twice, in the handle and in the implementation. Without an implementation
    // the value is dropped and the handle's time remains.
    if (mImplementation) mImplementation->Set(time, value);
}

FbxTimeHolderWithOwner::FbxTimeHolderWithOwner(const FbxTimeHolderWithOwner& other)
    : FbxTimeHolder(), mImplementation(nullptr) {
    other.GetTime(mTime);
    // Without a clone hook the new handle gets the time but no implementation.
    if (other.mImplementation && gCloneHook) mImplementation = gCloneHook(other.mImplementation);
}

FbxTimeHolderWithOwner& FbxTimeHolderWithOwner::operator=(const FbxTimeHolderWithOwner& other) {
    if (&other == this) return *this;
    // The old implementation is given up even if cloning yields null; the handle then has the
    // other's time and no implementation.
    FbxAnimKeyImplementation* copy = other.mImplementation && gCloneHook ? gCloneHook(other.mImplementation) : nullptr;
    DestroyImplementation(mImplementation);
    mImplementation = copy;
    other.GetTime(mTime);
    return *this;
}

FbxTimeHolderWithOwner::~FbxTimeHolderWithOwner() { DestroyImplementation(mImplementation); }

}  // namespace orvan
