#pragma once

#include <cstdint>

#include "animation/curves/kfcurve_key.h"
#include "core/fbx_time.h"

namespace orvan {

class FbxAnimKeyImplementation;
class FbxTimeHolderWithOwner;

/// The abstract key interface: what a key handle's implementation answers.
/// Flag and column meanings are those of the curve engine's key records.
class FbxCurveKeyInterface {
public:
    virtual ~FbxCurveKeyInterface() = default;

    virtual void Assign(const FbxAnimKeyImplementation& other) = 0;
    virtual void Set(FbxTime time, float value) = 0;
    virtual void SetTcb(FbxTime time, float value, float tension, float continuity, float bias) = 0;
    virtual float GetValue() const = 0;
    virtual void SetValue(float value) = 0;
    virtual uint32_t GetInterpolation() const = 0;
    virtual void SetInterpolation(uint32_t interpolation) = 0;
    virtual uint32_t GetTangentMode(bool withModifiers = false) const = 0;
    virtual void SetTangentMode(uint32_t mode) = 0;
    virtual uint32_t GetWeightedMode() const = 0;
    virtual void SetWeightedMode(uint32_t mode, uint32_t mask = kKFCurveWeightedAll) = 0;
    virtual void SetWeightKeepingTangent(int column, float weight) = 0;
    virtual uint32_t GetVelocityMode() const = 0;
    virtual void SetVelocityMode(uint32_t mode, uint32_t mask = kKFCurveVelocityAll) = 0;
    virtual uint32_t GetConstantNext() const = 0;
    virtual void SetConstantNext(uint32_t mode) = 0;
    virtual float GetDataValue(int column) const = 0;
    virtual void SetDataValue(int column, float value) = 0;
    virtual void SetTags(uint32_t tags) = 0;
    virtual uint32_t GetTags() const = 0;
    virtual void SetBreak(bool on) = 0;
    /// 0x801 when the Break bit is set, else 0.
    virtual uint32_t GetBreak() const = 0;

protected:
    FbxCurveKeyInterface() = default;
    FbxCurveKeyInterface(const FbxCurveKeyInterface&) = default;
    FbxCurveKeyInterface& operator=(const FbxCurveKeyInterface&) = default;
};

/// The key implementation: one public engine key record (time, value,
/// flags, data words) and the edits of it. Made and freed only through the
/// process-wide hooks below.
class FbxAnimKeyImplementation : public FbxCurveKeyInterface {
public:
    /// A Cubic Auto key with value 0 at `time`, weights 1/3, no velocity.
    explicit FbxAnimKeyImplementation(FbxTime time = FbxTime(0));
    FbxAnimKeyImplementation(const FbxAnimKeyImplementation& other) : FbxCurveKeyInterface(), mKey(other.mKey) {}
    explicit FbxAnimKeyImplementation(const KFCurveKey& key) : mKey(key) {}
    FbxAnimKeyImplementation& operator=(const FbxAnimKeyImplementation& other) {
        Assign(other);
        return *this;
    }

    void Assign(const FbxAnimKeyImplementation& other) override;
    /// A Cubic Auto key with slopes 0, no weighted side, weights 1/3.
    void Set(FbxTime time, float value) override;
    void SetTcb(FbxTime time, float value, float tension, float continuity, float bias) override;
    float GetValue() const override { return mKey.mValue; }
    void SetValue(float value) override { mKey.mValue = value; }
    uint32_t GetInterpolation() const override { return mKey.mFlags & kKFCurveInterpolationMask; }
    /// A key that becomes Cubic starts with weights 1/3 and no velocity.
    void SetInterpolation(uint32_t interpolation) override;
    uint32_t GetTangentMode(bool withModifiers = false) const override;
    void SetTangentMode(uint32_t mode) override;
    uint32_t GetWeightedMode() const override { return mKey.mFlags & kKFCurveWeightedAll; }
    /// Replaces the weighted bits of `mask` (limited to the weighted bits).
    void SetWeightedMode(uint32_t mode, uint32_t mask = kKFCurveWeightedAll) override;
    void SetWeightKeepingTangent(int column, float weight) override;
    uint32_t GetVelocityMode() const override { return mKey.mFlags & kKFCurveVelocityAll; }
    void SetVelocityMode(uint32_t mode, uint32_t mask = kKFCurveVelocityAll) override;
    uint32_t GetConstantNext() const override { return mKey.mFlags & kKFCurveConstantNext; }
    void SetConstantNext(uint32_t mode) override;
    /// A Tcb key answers its float words (column 2 is the bias); other keys
    /// answer the two slopes as floats and the weights and velocities
    /// unpacked (/ 9999). 0 for a column outside 0-5.
    float GetDataValue(int column) const override;
    /// The inverse of GetDataValue; weights are clamped to [0.00010001, 0.99].
    void SetDataValue(int column, float value) override;
    void SetTags(uint32_t tags) override;
    uint32_t GetTags() const override { return mKey.mFlags & kKFCurveKeyTagsMask; }
    void SetBreak(bool on) override;
    uint32_t GetBreak() const override { return (mKey.mFlags & kKFCurveTangentBreak) ? 0x801u : 0u; }

    virtual FbxTime GetTime() const { return mKey.mTime; }
    virtual void SetTime(FbxTime time) { mKey.mTime = time; }

    const KFCurveKey& GetKey() const { return mKey; }
    KFCurveKey& GetKey() { return mKey; }

private:
    KFCurveKey mKey;
};

/// Makes a key implementation for a new handle (`owner` is not read); null
/// when no memory can be had.
using FbxAnimKeyCreateHook = FbxAnimKeyImplementation* (*)(FbxTimeHolderWithOwner* owner);
/// Makes a copy of an implementation; null when no memory can be had.
using FbxAnimKeyCloneHook = FbxAnimKeyImplementation* (*)(const FbxAnimKeyImplementation* source);
/// Frees an implementation; null is ignored.
using FbxAnimKeyDestroyHook = void (*)(FbxAnimKeyImplementation* implementation);

void FbxAnimKeySetCreateHook(FbxAnimKeyCreateHook hook);
void FbxAnimKeySetCloneHook(FbxAnimKeyCloneHook hook);
void FbxAnimKeySetDestroyHook(FbxAnimKeyDestroyHook hook);
FbxAnimKeyCreateHook FbxAnimKeyGetCreateHook();
FbxAnimKeyCloneHook FbxAnimKeyGetCloneHook();
FbxAnimKeyDestroyHook FbxAnimKeyGetDestroyHook();

/// The kit's own hooks (the allocation handlers with the implementation's
/// constructors); the class registration installs them in the order create,
/// clone, destroy. Until then handles carry no implementation.
FbxAnimKeyImplementation* FbxAnimKeyCreateDefault(FbxTimeHolderWithOwner* owner);
FbxAnimKeyImplementation* FbxAnimKeyCloneDefault(const FbxAnimKeyImplementation* source);
void FbxAnimKeyDestroyDefault(FbxAnimKeyImplementation* implementation);
void FbxAnimKeyInstallDefaultHooks();

/// The base key handle: a time of its own, 0 after construction.
class FbxTimeHolder {
public:
    FbxTimeHolder() = default;
    virtual ~FbxTimeHolder() = default;
    virtual void GetTime(FbxTime& time) const { time = mTime; }
    virtual void SetTime(FbxTime time) { mTime = time; }

protected:
    FbxTimeHolder(const FbxTimeHolder&) = default;
    FbxTimeHolder& operator=(const FbxTimeHolder&) = default;

    FbxTime mTime;
};

/// The key handle that curves take and give: its own time and an owned key
/// implementation (null when the hooks are missing or memory ran out; a
/// curve then refuses the handle). Its time operations never touch the
/// implementation's time.
class FbxTimeHolderWithOwner : public FbxTimeHolder {
public:
    FbxTimeHolderWithOwner();
    /// A Cubic Auto key of `value` at `time`.
    FbxTimeHolderWithOwner(FbxTime time, float value);
    FbxTimeHolderWithOwner(const FbxTimeHolderWithOwner& other);
    /// Gives up the present implementation and clones the other's.
    FbxTimeHolderWithOwner& operator=(const FbxTimeHolderWithOwner& other);
    ~FbxTimeHolderWithOwner() override;

    FbxAnimKeyImplementation* GetImplementation() const { return mImplementation; }

private:
    FbxAnimKeyImplementation* mImplementation;
};

/// The key handle of animation curves under its everyday name.
using FbxAnimCurveKey = FbxTimeHolderWithOwner;

}  // namespace orvan
