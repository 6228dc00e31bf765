#pragma once

#include <cstdint>

#include "animation/curves/kfcurve.h"
#include "animation/curves/kfcurve_field_writer.h"
#include "core/fbx_time.h"
#include "object/object.h"

namespace orvan {

class FbxAnimKeyImplementation;
class FbxDocument;
class FbxManager;
class FbxTimeHolderWithOwner;
// The key handle belongs to the evaluation layer, which includes this folder;
// its callers include animation/evaluation/anim_curve_key.h.
using FbxAnimCurveKey = FbxTimeHolderWithOwner;

/// The extrapolation settings that every animation curve carries: the mode
/// (a KFCurveExtrapolation value) and repetition count before the first key
/// and after the last. Constant with no repetition on both sides at first.
class FbxAnimCurveBase : public FbxObject {
public:
    static FbxClassId ClassId;
    FbxClassId GetClassId() const override { return ClassId; }

    FbxAnimCurveBase(FbxManager* manager, const char* name);

    /// Copies the settings too when `other` is another curve of exactly this class.
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;

    int GetPreExtrapolation() const { return mPreExtrapolation; }
    void SetPreExtrapolation(int mode) { mPreExtrapolation = mode; }
    int GetPreExtrapolationCount() const { return mPreExtrapolationCount; }
    void SetPreExtrapolationCount(int count) { mPreExtrapolationCount = count; }
    int GetPostExtrapolation() const { return mPostExtrapolation; }
    void SetPostExtrapolation(int mode) { mPostExtrapolation = mode; }
    int GetPostExtrapolationCount() const { return mPostExtrapolationCount; }
    void SetPostExtrapolationCount(int count) { mPostExtrapolationCount = count; }

protected:
    int32_t mPreExtrapolation;
    int32_t mPreExtrapolationCount;
    int32_t mPostExtrapolation;
    int32_t mPostExtrapolationCount;
};

/// The scene object that animates one channel of a property: the keys,
/// evaluation and storage of one engine curve. Asking the manager for this
/// class yields an FbxAnimCurveKFCurve. Without an engine curve every
/// operation does nothing and answers its neutral value; index checks are
/// the engine's.
class FbxAnimCurve : public FbxAnimCurveBase {
public:
    static FbxClassId ClassId;
    FbxClassId GetClassId() const override { return ClassId; }

    /// A new curve in the container's manager, connected as a source of the
    /// container's root property; null without a container or manager.
    static FbxAnimCurve* Create(FbxObject* container, const char* name);
    /// A new curve that is connected to nothing; null without a manager.
    static FbxAnimCurve* CreateInManager(FbxManager* manager, const char* name);
    static FbxAnimCurve* CreateInManager(FbxDocument* document, const char* name);

    FbxAnimCurve(FbxManager* manager, const char* name) : FbxAnimCurveBase(manager, name) {}

    virtual void KeyClear() = 0;
    virtual int KeyGetCount() const = 0;
    /// Adds the handle's key at `time`; -1 when the handle has no implementation.
    virtual int KeyAdd(FbxTime time, const FbxAnimCurveKey& key, int* last = nullptr) = 0;
    /// False when the handle has no implementation.
    virtual bool KeySet(int index, const FbxAnimCurveKey& key) = 0;
    virtual bool KeyRemove(int start, int end) = 0;
    virtual bool KeyRemove(int index) = 0;
    /// The no-time value (0x7FFFFFFFFFFFFFFF) without an engine curve.
    virtual FbxTime KeyGetTime(int index) const = 0;
    /// Writes the time without reordering the keys.
    virtual void KeySetTime(int index, FbxTime time) = 0;
    virtual float Evaluate(FbxTime time, int* last = nullptr) = 0;
    virtual float EvaluateIndex(double index) = 0;
    /// The first and last key times; false with fewer than two keys.
    virtual bool GetTimeInterval(FbxTimeSpan& span) = 0;
    /// Stores the curve with key version 4008 (4007 with `legacy`); the
    /// object's extrapolation settings are pushed into the engine first.
    virtual bool Store(KFCurveFieldWriter& file, bool legacy = false) = 0;
    virtual void ResizeKeyBuffer(int keyCount) = 0;
    virtual void KeyModifyBegin() = 0;
    virtual void KeyModifyEnd() = 0;
    /// Adds a Cubic Auto key of value 0 with weights 1/3 at `time`.
    virtual int KeyAdd(FbxTime time, int* last = nullptr) = 0;
    /// Sets time, value and the whole shape of key `index`.
    virtual void KeySet(int index, FbxTime time, float value,
                        uint32_t interpolation = kKFCurveInterpolationCubic,
                        uint32_t tangentMode = kKFCurveTangentAuto, float data0 = 0.0f, float data1 = 0.0f,
                        uint32_t weightedMode = kKFCurveWeightedNone, float rightWeight = kKFCurveDefaultWeight,
                        float nextLeftWeight = kKFCurveDefaultWeight, float rightVelocity = 0.0f,
                        float nextLeftVelocity = 0.0f) = 0;
    virtual int KeyInsert(FbxTime time, int* last = nullptr) = 0;
    /// -1 without an engine curve.
    virtual double KeyFind(FbxTime time, int* last = nullptr) = 0;
    /// Multiplies the default value and every key value.
    virtual bool KeyScaleValue(float factor) = 0;
    virtual bool KeyScaleValueAndTangent(float factor) = 0;
    virtual void KeySetTCB(int index, FbxTime time, float value, float tension = 0.0f, float continuity = 0.0f,
                           float bias = 0.0f) = 0;
    /// Cubic (8) without an engine curve.
    virtual uint32_t KeyGetInterpolation(int index) const = 0;
    virtual void KeySetInterpolation(int index, uint32_t interpolation) = 0;
    virtual uint32_t KeyGetConstantMode(int index) const = 0;
    /// Auto (0x100) without an engine curve.
    virtual uint32_t KeyGetTangentMode(int index, bool includeModifiers = false) const = 0;
    virtual void KeySetConstantMode(int index, uint32_t mode) = 0;
    /// An Auto mode given to a Cubic key also gets GenericTimeIndependent.
    virtual void KeySetTangentMode(int index, uint32_t mode) = 0;
    /// A handle holding a copy of key `index`; time 0 without an engine curve.
    virtual FbxAnimCurveKey KeyGet(int index) const = 0;
    virtual float KeyGetValue(int index) const = 0;
    virtual void KeySetValue(int index, float value) = 0;
    virtual void KeyIncValue(int index, float delta) = 0;
    virtual void KeyMultValue(int index, float factor) = 0;
    virtual void KeyMultDerivative(int index, float factor) = 0;
    virtual void KeySetBreak(int index, bool on) = 0;
    virtual bool KeyGetBreak(int index) const = 0;
    virtual float KeyGetLeftDerivative(int index) const = 0;
    virtual void KeySetLeftDerivative(int index, float value) = 0;
    virtual float KeyGetLeftAuto(int index, bool applyClamp = false) const = 0;
    virtual KFCurveTangentInfo KeyGetLeftTangentInfo(int index) const = 0;
    virtual void KeySetLeftTangentInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative = false) = 0;
    virtual float KeyGetRightDerivative(int index) const = 0;
    virtual void KeySetRightDerivative(int index, float value) = 0;
    virtual float KeyGetRightAuto(int index, bool applyClamp = false) const = 0;
    virtual KFCurveTangentInfo KeyGetRightTangentInfo(int index) const = 0;
    virtual void KeySetRightTangentInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative = false) = 0;
    virtual bool KeyIsLeftWeighted(int index) const = 0;
    virtual bool KeyIsRightWeighted(int index) const = 0;
    virtual float KeyGetLeftWeight(int index) const = 0;
    virtual float KeyGetRightWeight(int index) const = 0;
    virtual void KeySetLeftWeight(int index, float weight, bool adjustTangent = false) = 0;
    virtual void KeySetRightWeight(int index, float weight, bool adjustTangent = false) = 0;
    virtual float KeyGetLeftVelocity(int index) const = 0;
    virtual float KeyGetRightVelocity(int index) const = 0;
    virtual float EvaluateLeftDerivative(FbxTime time, int* last = nullptr) = 0;
    /// 0 with fewer than two keys and outside the keys; on a key, that key's
    /// right derivative; between keys, the left derivative there.
    virtual float EvaluateRightDerivative(FbxTime time, int* last = nullptr) = 0;
    /// The base settings, then the other's engine curve (keys when asked).
    virtual void CopyFrom(FbxAnimCurve& other, bool withKeys = true) = 0;
    /// The float value of the index-th property this curve drives; the
    /// engine curve's default value when it drives none.
    virtual float GetValue(int index = 0) const = 0;
    virtual void SetValue(float value, int index = 0) = 0;
    /// The engine curve, with the object's extrapolation settings pushed into
    /// it; null without one. The object keeps ownership.
    virtual KFCurve* GetKFCurve() = 0;
};

/// The one implementation of FbxAnimCurve: owns exactly one engine curve
/// from construction to destruction.
class FbxAnimCurveKFCurve : public FbxAnimCurve {
public:
    /// Holds FbxAnimCurve's class id once the classes are registered.
    static FbxClassId ClassId;
    FbxClassId GetClassId() const override { return ClassId; }

    /// The registered allocator: the object with its engine curve, flag 1 set.
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Allocates the object and runs only its constructors: no Construct
    /// step, so no properties, no engine curve and flag 1 clear. The caller
    /// runs Construct next, or frees it with FbxObject::DestroyObject (never
    /// Destroy, which undoes a Construct that did not happen). Null without a
    /// manager or when no memory can be had.
    static FbxAnimCurveKFCurve* AllocateAndConstruct(FbxManager* manager, const char* name);
    static FbxAnimCurveKFCurve* Create(FbxManager* manager, const char* name);
    /// In `object`'s manager, constructed from `object`; null when the object
    /// is null or has no manager.
    static FbxAnimCurveKFCurve* CreateFrom(FbxObject* object, const char* name);

    FbxAnimCurveKFCurve(FbxManager* manager, const char* name);

    /// Takes ownership of `curve`; a different old curve is destroyed.
    void SetKFCurve(KFCurve* curve);

    FbxObject& Copy(const FbxObject& other) override;
    /// The base step, then a new engine curve.
    void Construct(const FbxObject* from) override;
    /// Frees the engine curve before the object goes.
    void Destruct(bool recursive) override;

    void KeyClear() override;
    int KeyGetCount() const override;
    int KeyAdd(FbxTime time, const FbxAnimCurveKey& key, int* last = nullptr) override;
    bool KeySet(int index, const FbxAnimCurveKey& key) override;
    bool KeyRemove(int start, int end) override;
    bool KeyRemove(int index) override;
    FbxTime KeyGetTime(int index) const override;
    void KeySetTime(int index, FbxTime time) override;
    float Evaluate(FbxTime time, int* last = nullptr) override;
    float EvaluateIndex(double index) override;
    bool GetTimeInterval(FbxTimeSpan& span) override;
    bool Store(KFCurveFieldWriter& file, bool legacy = false) override;
    void ResizeKeyBuffer(int keyCount) override;
    void KeyModifyBegin() override;
    void KeyModifyEnd() override;
    int KeyAdd(FbxTime time, int* last = nullptr) override;
    void KeySet(int index, FbxTime time, float value, uint32_t interpolation = kKFCurveInterpolationCubic,
                uint32_t tangentMode = kKFCurveTangentAuto, float data0 = 0.0f, float data1 = 0.0f,
                uint32_t weightedMode = kKFCurveWeightedNone, float rightWeight = kKFCurveDefaultWeight,
                float nextLeftWeight = kKFCurveDefaultWeight, float rightVelocity = 0.0f,
                float nextLeftVelocity = 0.0f) override;
    int KeyInsert(FbxTime time, int* last = nullptr) override;
    double KeyFind(FbxTime time, int* last = nullptr) override;
    bool KeyScaleValue(float factor) override;
    bool KeyScaleValueAndTangent(float factor) override;
    void KeySetTCB(int index, FbxTime time, float value, float tension = 0.0f, float continuity = 0.0f,
                   float bias = 0.0f) override;
    uint32_t KeyGetInterpolation(int index) const override;
    void KeySetInterpolation(int index, uint32_t interpolation) override;
    uint32_t KeyGetConstantMode(int index) const override;
    uint32_t KeyGetTangentMode(int index, bool includeModifiers = false) const override;
    void KeySetConstantMode(int index, uint32_t mode) override;
    void KeySetTangentMode(int index, uint32_t mode) override;
    FbxAnimCurveKey KeyGet(int index) const override;
    float KeyGetValue(int index) const override;
    void KeySetValue(int index, float value) override;
    void KeyIncValue(int index, float delta) override;
    void KeyMultValue(int index, float factor) override;
    void KeyMultDerivative(int index, float factor) override;
    void KeySetBreak(int index, bool on) override;
    bool KeyGetBreak(int index) const override;
    float KeyGetLeftDerivative(int index) const override;
    void KeySetLeftDerivative(int index, float value) override;
    float KeyGetLeftAuto(int index, bool applyClamp = false) const override;
    KFCurveTangentInfo KeyGetLeftTangentInfo(int index) const override;
    void KeySetLeftTangentInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative = false) override;
    float KeyGetRightDerivative(int index) const override;
    void KeySetRightDerivative(int index, float value) override;
    float KeyGetRightAuto(int index, bool applyClamp = false) const override;
    KFCurveTangentInfo KeyGetRightTangentInfo(int index) const override;
    void KeySetRightTangentInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative = false) override;
    bool KeyIsLeftWeighted(int index) const override;
    bool KeyIsRightWeighted(int index) const override;
    float KeyGetLeftWeight(int index) const override;
    float KeyGetRightWeight(int index) const override;
    void KeySetLeftWeight(int index, float weight, bool adjustTangent = false) override;
    void KeySetRightWeight(int index, float weight, bool adjustTangent = false) override;
    float KeyGetLeftVelocity(int index) const override;
    float KeyGetRightVelocity(int index) const override;
    float EvaluateLeftDerivative(FbxTime time, int* last = nullptr) override;
    float EvaluateRightDerivative(FbxTime time, int* last = nullptr) override;
    void CopyFrom(FbxAnimCurve& other, bool withKeys = true) override;
    float GetValue(int index = 0) const override;
    void SetValue(float value, int index = 0) override;
    KFCurve* GetKFCurve() override;

    /// Adds the implementation's key record at `time`.
    virtual int KeyAdd(FbxTime time, const FbxAnimKeyImplementation& key, int* last = nullptr);
    /// Rewrites key `index` from the implementation's key record.
    virtual bool KeySet(int index, const FbxAnimKeyImplementation& key);

private:
    /// Copies the object's extrapolation settings into the engine curve.
    void PushExtrapolation();

    KFCurve* mKFCurve;
};

/// Binds the animation curve classes in the class registry and installs the
/// key implementation hooks; called from the registry's subsystem binder.
void FbxAnimCurveBindClasses();

}  // namespace orvan
