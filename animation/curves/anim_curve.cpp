/*
 * Gives the scene a curve object that owns one engine KFCurve and hands key edits, queries and
 * evaluation on to it. The key calls first test the engine pointer and answer a neutral value when
 * it is null, so they also work on an object whose Construct step has not run. Most index checks
 * are left to the engine. Extrapolation is held twice: the object's own fields are the master
 * copy, and they reach the engine only when GetKFCurve or Store pushes them. The classes have to
 * be bound before a curve can be created by class id.
 */
#include "animation/curves/anim_curve.h"

#include "animation/curves/kfcurve_store.h"
#include "animation/evaluation/anim_curve_key.h"
#include "animation/evaluation/anim_curve_node.h"
#include "object/data_type.h"
#include "scene/class_registry.h"
#include "scene/document.h"
#include "scene/manager.h"

namespace orvan {

// The ids stay default-constructed until FbxAnimCurveBindClasses fills them in. The creation
// functions below pass them to the manager, so they depend on that binding having run.
FbxClassId FbxAnimCurveBase::ClassId;
FbxClassId FbxAnimCurve::ClassId;
FbxClassId FbxAnimCurveKFCurve::ClassId;

// ---- FbxAnimCurveBase

FbxAnimCurveBase::FbxAnimCurveBase(FbxManager* manager, const char* name)
    : FbxObject(manager, name),
      mPreExtrapolation(kKFCurveExtrapolationConstant),
      mPreExtrapolationCount(0),
      mPostExtrapolation(kKFCurveExtrapolationConstant),
      mPostExtrapolationCount(0) {}

FbxObject& FbxAnimCurveBase::Copy(const FbxObject& other) {
    FbxObject::Copy(other);
    // The settings are taken over only from a different object of the same class. A subclass that
    // replaces Copy has to reach this method itself, as FbxAnimCurveKFCurve does through CopyFrom.
    if (IsDistinctSameClass(&other)) {
        const auto& source = static_cast<const FbxAnimCurveBase&>(other);
        mPreExtrapolation = source.mPreExtrapolation;
        mPreExtrapolationCount = source.mPreExtrapolationCount;
        mPostExtrapolation = source.mPostExtrapolation;
        mPostExtrapolationCount = source.mPostExtrapolationCount;
    }
    return *this;
}

void FbxAnimCurveBase::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    // Set after the base step, so a newly constructed curve ends with constant extrapolation and
    // zero repetitions even when `from` is another curve.
    mPreExtrapolation = kKFCurveExtrapolationConstant;
    mPreExtrapolationCount = 0;
    mPostExtrapolation = kKFCurveExtrapolationConstant;
    mPostExtrapolationCount = 0;
}

// ---- FbxAnimCurve creation

FbxAnimCurve* FbxAnimCurve::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    FbxObject* object = container->GetManager()->CreateObjectOfClass(ClassId, name);
    if (!object) return nullptr;
    container->GetRootProperty().ConnectSrcObject(object, 0);
    return static_cast<FbxAnimCurve*>(object);
}

FbxAnimCurve* FbxAnimCurve::CreateInManager(FbxManager* manager, const char* name) {
    if (!manager) return nullptr;
    return static_cast<FbxAnimCurve*>(manager->CreateObjectOfClass(ClassId, name));
}

FbxAnimCurve* FbxAnimCurve::CreateInManager(FbxDocument* document, const char* name) {
    return document ? CreateInManager(document->GetManager(), name) : nullptr;
}

// ---- FbxAnimCurveKFCurve life

FbxAnimCurveKFCurve::FbxAnimCurveKFCurve(FbxManager* manager, const char* name)
    : FbxAnimCurve(manager, name), mKFCurve(nullptr) {}

FbxObject* FbxAnimCurveKFCurve::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxAnimCurveKFCurve>(manager, name, from);
}

FbxAnimCurveKFCurve* FbxAnimCurveKFCurve::AllocateAndConstruct(FbxManager* manager, const char* name) {
    return manager ? FbxConstructNew<FbxAnimCurveKFCurve>(manager, name) : nullptr;
}

FbxAnimCurveKFCurve* FbxAnimCurveKFCurve::Create(FbxManager* manager, const char* name) {
    if (!manager) return nullptr;
    return static_cast<FbxAnimCurveKFCurve*>(manager->CreateObjectOfClass(ClassId, name));
}

FbxAnimCurveKFCurve* FbxAnimCurveKFCurve::CreateFrom(FbxObject* object, const char* name) {
    if (!object || !object->GetManager()) return nullptr;
    return static_cast<FbxAnimCurveKFCurve*>(
        object->GetManager()->CreateObjectOfClass(ClassId, name, nullptr, object));
}

void FbxAnimCurveKFCurve::Construct(const FbxObject* from) {
    FbxAnimCurveBase::Construct(from);
    // An engine curve that is already there is kept, so a repeated Construct neither leaks nor
    // replaces it. If none can be made, the pointer stays null and the key methods answer their
    // neutral values.
    if (!mKFCurve) mKFCurve = KFCurveCreate();
}

void FbxAnimCurveKFCurve::Destruct(bool recursive) {
    // The pointer is cleared before the base step takes the object apart, so a call that still
    // arrives during that step finds no engine curve instead of freed memory.
    KFCurveDestroy(mKFCurve);
    mKFCurve = nullptr;
    FbxAnimCurve::Destruct(recursive);
}

void FbxAnimCurveKFCurve::SetKFCurve(KFCurve* curve) {
    // Handing back the curve already held has to stop here, since the code below would free it and
    // then keep the dangling pointer. A null `curve` is accepted and leaves the object without an
    // engine curve.
    if (curve == mKFCurve) return;
    // The engine mirror of a curve node this curve drives borrows the old
    // engine curve: it is let go before that curve is freed, and rebuilt on
    // its next use with the new one.
    const int destinations = mRootProperty.GetDstPropertyCount();
    for (int i = 0; i < destinations; ++i) {
        const FbxProperty channel = mRootProperty.GetDstProperty(i);
        if (auto* node = dynamic_cast<FbxAnimCurveNode*>(channel.GetFbxObject())) node->ReleaseKFCurveNode();
    }
    KFCurveDestroy(mKFCurve);
    mKFCurve = curve;
}

FbxObject& FbxAnimCurveKFCurve::Copy(const FbxObject& other) {
    // CopyFrom needs a mutable source because it calls the source's GetKFCurve, which writes the
    // extrapolation settings into the source's engine curve and so can send change notices from
    // there. For an object of another class, or this object itself, nothing is copied.
    if (IsDistinctSameClass(&other))
        CopyFrom(const_cast<FbxAnimCurve&>(static_cast<const FbxAnimCurve&>(other)), true);
    return *this;
}

void FbxAnimCurveKFCurve::PushExtrapolation() {
    // Each of the four setters sends its own change notice and empties the engine's evaluation
    // cache, even when the value is the same. Extrapolation set directly on the engine curve is
    // overwritten here, so lasting changes belong in the object's fields.
    if (!mKFCurve) return;
    mKFCurve->SetPreExtrapolation(mPreExtrapolation);
    mKFCurve->SetPreExtrapolationCount(mPreExtrapolationCount);
    mKFCurve->SetPostExtrapolation(mPostExtrapolation);
    mKFCurve->SetPostExtrapolationCount(mPostExtrapolationCount);
}

KFCurve* FbxAnimCurveKFCurve::GetKFCurve() {
    // A caller that evaluates the returned curve thus works with the current settings. The pointer
    // stays good only until SetKFCurve or Destruct frees the curve.
    PushExtrapolation();
    return mKFCurve;
}

// ---- keys

void FbxAnimCurveKFCurve::KeyClear() {
    if (mKFCurve) mKFCurve->KeyClear();
}

int FbxAnimCurveKFCurve::KeyGetCount() const { return mKFCurve ? mKFCurve->KeyGetCount() : 0; }

int FbxAnimCurveKFCurve::KeyAdd(FbxTime time, const FbxAnimCurveKey& key, int* last) {
    // The engine test comes first, so without an engine curve the answer is 0 even for a handle
    // with no implementation, which otherwise gives -1.
    if (!mKFCurve) return 0;
    if (!key.GetImplementation()) return -1;
    return mKFCurve->KeyAdd(time, key.GetImplementation()->GetKey(), last);
}

bool FbxAnimCurveKFCurve::KeySet(int index, const FbxAnimCurveKey& key) {
    if (!mKFCurve || !key.GetImplementation()) return false;
    return mKFCurve->KeySet(index, key.GetImplementation()->GetKey());
}

int FbxAnimCurveKFCurve::KeyAdd(FbxTime time, const FbxAnimKeyImplementation& key, int* last) {
    return mKFCurve ? mKFCurve->KeyAdd(time, key.GetKey(), last) : 0;
}

bool FbxAnimCurveKFCurve::KeySet(int index, const FbxAnimKeyImplementation& key) {
    return mKFCurve ? mKFCurve->KeySet(index, key.GetKey()) : false;
}

bool FbxAnimCurveKFCurve::KeyRemove(int start, int end) { return mKFCurve ? mKFCurve->KeyRemove(start, end) : false; }

bool FbxAnimCurveKFCurve::KeyRemove(int index) { return mKFCurve ? mKFCurve->KeyRemove(index) : false; }

FbxTime FbxAnimCurveKFCurve::KeyGetTime(int index) const {
    // Two different answers mark a missing key time: the no-time value when there is no engine
    // curve, and 0 from the engine when the index is out of range.
    return mKFCurve ? mKFCurve->KeyGetTime(index) : kKFCurveNoTime;
}

void FbxAnimCurveKFCurve::KeySetTime(int index, FbxTime time) {
    if (mKFCurve) mKFCurve->KeySetTime(index, time);
}

float FbxAnimCurveKFCurve::Evaluate(FbxTime time, int* last) { return mKFCurve ? mKFCurve->Evaluate(time, last) : 0.0f; }

float FbxAnimCurveKFCurve::EvaluateIndex(double index) { return mKFCurve ? mKFCurve->EvaluateIndex(index) : 0.0f; }

bool FbxAnimCurveKFCurve::GetTimeInterval(FbxTimeSpan& span) {
    // With fewer than two keys `span` is left untouched. The interval is read from the first and
    // last key by index, so it is right only while the keys are in time order, which KeySetTime
    // does not restore.
    if (!mKFCurve || mKFCurve->KeyGetCount() < 2) return false;
    span.Set(mKFCurve->KeyGetTime(0), mKFCurve->KeyGetTime(mKFCurve->KeyGetCount() - 1));
    return true;
}

bool FbxAnimCurveKFCurve::Store(KFCurveFieldWriter& file, bool legacy) {
    if (!mKFCurve) return false;
    // KFCurveFbxStore is handed only the engine curve, so settings changed on the object since the
    // last push would be missing from the output without this step.
    PushExtrapolation();
    return KFCurveFbxStore(*mKFCurve, file, false, false, legacy ? kKFCurveKeyVersion4007 : kKFCurveKeyVersion4008);
}

void FbxAnimCurveKFCurve::ResizeKeyBuffer(int keyCount) {
    if (mKFCurve) mKFCurve->ResizeKeyBuffer(keyCount);
}

void FbxAnimCurveKFCurve::KeyModifyBegin() {
    if (mKFCurve) mKFCurve->KeyModifyBegin();
}

void FbxAnimCurveKFCurve::KeyModifyEnd() {
    if (mKFCurve) mKFCurve->KeyModifyEnd();
}

int FbxAnimCurveKFCurve::KeyAdd(FbxTime time, int* last) {
    if (!mKFCurve) return 0;
    FbxAnimKeyImplementation key(time);
    return KeyAdd(time, key, last);
}

void FbxAnimCurveKFCurve::KeySet(int index, FbxTime time, float value, uint32_t interpolation,
                                 uint32_t tangentMode, float data0, float data1, uint32_t weightedMode,
                                 float rightWeight, float nextLeftWeight, float rightVelocity,
                                 float nextLeftVelocity) {
    // The range test is needed here although the engine's time and value setters ignore bad
    // indices: KeyAttributeSet accepts an index past the end and grows the curve. With 3 keys,
    // index 5 would otherwise add keys 3 to 5.
    if (!mKFCurve || index < 0 || index >= mKFCurve->KeyGetCount()) return;
    mKFCurve->KeySetTime(index, time);
    mKFCurve->KeySetValue(index, value);
    KFCurveKeyAttr attr{};
    // Starting from the key's present flags lets the bits that Set does not write carry over.
    // KeyAttributeSet copies only the shape out of the local record, so it may live on the stack.
    attr.mFlags = mKFCurve->KeyGetFlags(index);
    attr.Set(interpolation, tangentMode, data0, data1, weightedMode, rightWeight, nextLeftWeight, rightVelocity,
             nextLeftVelocity);
    mKFCurve->KeyAttributeSet(index, &attr);
}

int FbxAnimCurveKFCurve::KeyInsert(FbxTime time, int* last) { return mKFCurve ? mKFCurve->KeyInsert(time, last) : 0; }

double FbxAnimCurveKFCurve::KeyFind(FbxTime time, int* last) { return mKFCurve ? mKFCurve->KeyFind(time, last) : -1.0; }

bool FbxAnimCurveKFCurve::KeyScaleValue(float factor) {
    if (!mKFCurve) return false;
    mKFCurve->KeyScaleValue(false, factor);
    return true;
}

bool FbxAnimCurveKFCurve::KeyScaleValueAndTangent(float factor) {
    if (!mKFCurve) return false;
    mKFCurve->KeyScaleValueAndTangent(false, factor);
    return true;
}

void FbxAnimCurveKFCurve::KeySetTCB(int index, FbxTime time, float value, float tension, float continuity,
                                    float bias) {
    if (!mKFCurve || index < 0 || index >= mKFCurve->KeyGetCount()) return;
    mKFCurve->KeySetTime(index, time);
    mKFCurve->KeySetValue(index, value);
    KFCurveKeyShape shape{};
    // The flags are written afresh instead of merged with the old ones, so the new shape carries
    // none of the key's former selection, tag or weight bits. Tension, continuity and bias take
    // data words 0, 1 and 2.
    shape.mFlags = kKFCurveTangentTcb | kKFCurveInterpolationCubic;
    shape.SetDataFloat(0, tension);
    shape.SetDataFloat(1, continuity);
    shape.SetDataFloat(2, bias);
    shape.mData[3] = 0;
    mKFCurve->KeyAttributeSet(index, &shape);
}

uint32_t FbxAnimCurveKFCurve::KeyGetInterpolation(int index) const {
    return mKFCurve ? mKFCurve->KeyGetInterpolation(index) : kKFCurveInterpolationCubic;
}

void FbxAnimCurveKFCurve::KeySetInterpolation(int index, uint32_t interpolation) {
    if (mKFCurve) mKFCurve->KeySetInterpolation(index, interpolation);
}

uint32_t FbxAnimCurveKFCurve::KeyGetConstantMode(int index) const {
    return mKFCurve ? (mKFCurve->KeyGetFlags(index) & kKFCurveConstantNext) : 0u;
}

uint32_t FbxAnimCurveKFCurve::KeyGetTangentMode(int index, bool includeModifiers) const {
    return mKFCurve ? mKFCurve->KeyGetTangentMode(index, includeModifiers) : kKFCurveTangentAuto;
}

void FbxAnimCurveKFCurve::KeySetConstantMode(int index, uint32_t mode) {
    if (mKFCurve) mKFCurve->KeySetConstantMode(index, mode);
}

void FbxAnimCurveKFCurve::KeySetTangentMode(int index, uint32_t mode) {
    if (mKFCurve) mKFCurve->KeySetTangentMode(index, mode, false);
}

FbxAnimCurveKey FbxAnimCurveKFCurve::KeyGet(int index) const {
    FbxAnimCurveKey handle;
    if (!mKFCurve) return handle;
    handle.SetTime(mKFCurve->KeyGetTime(index));
    // A handle without an implementation carries only the time. Otherwise it takes a copy of the
    // key record, so edits to the handle reach the curve only through KeySet.
    if (handle.GetImplementation()) {
        FbxAnimKeyImplementation copy(mKFCurve->KeyGet(index));
        handle.GetImplementation()->Assign(copy);
    }
    return handle;
}

float FbxAnimCurveKFCurve::KeyGetValue(int index) const { return mKFCurve ? mKFCurve->KeyGetValue(index) : 0.0f; }

void FbxAnimCurveKFCurve::KeySetValue(int index, float value) {
    if (mKFCurve) mKFCurve->KeySetValue(index, value);
}

void FbxAnimCurveKFCurve::KeyIncValue(int index, float delta) {
    if (mKFCurve) mKFCurve->KeyIncValue(index, delta);
}

void FbxAnimCurveKFCurve::KeyMultValue(int index, float factor) {
    if (mKFCurve) mKFCurve->KeyMultValue(index, factor);
}

void FbxAnimCurveKFCurve::KeyMultDerivative(int index, float factor) {
    if (mKFCurve) mKFCurve->KeyMultDerivative(index, factor);
}

void FbxAnimCurveKFCurve::KeySetBreak(int index, bool on) {
    if (mKFCurve) mKFCurve->KeySetBreak(index, on);
}

bool FbxAnimCurveKFCurve::KeyGetBreak(int index) const {
    return mKFCurve && (mKFCurve->KeyGetFlags(index) & kKFCurveTangentBreak) != 0;
}

float FbxAnimCurveKFCurve::KeyGetLeftDerivative(int index) const {
    return mKFCurve ? mKFCurve->KeyGetLeftDerivative(index) : 0.0f;
}

void FbxAnimCurveKFCurve::KeySetLeftDerivative(int index, float value) {
    if (mKFCurve) mKFCurve->KeySetLeftDerivative(index, value);
}

float FbxAnimCurveKFCurve::KeyGetLeftAuto(int index, bool applyClamp) const {
    return mKFCurve ? mKFCurve->KeyGetLeftAutoBias(index, applyClamp) : 0.0f;
}

KFCurveTangentInfo FbxAnimCurveKFCurve::KeyGetLeftTangentInfo(int index) const {
    return mKFCurve ? mKFCurve->KeyGetLeftTangentInfo(index) : KFCurveTangentInfo();
}

void FbxAnimCurveKFCurve::KeySetLeftTangentInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative) {
    if (mKFCurve) mKFCurve->KeySetLeftTangentInfo(index, info, forceDerivative);
}

float FbxAnimCurveKFCurve::KeyGetRightDerivative(int index) const {
    return mKFCurve ? mKFCurve->KeyGetRightDerivative(index) : 0.0f;
}

void FbxAnimCurveKFCurve::KeySetRightDerivative(int index, float value) {
    if (mKFCurve) mKFCurve->KeySetRightDerivative(index, value);
}

float FbxAnimCurveKFCurve::KeyGetRightAuto(int index, bool applyClamp) const {
    return mKFCurve ? mKFCurve->KeyGetRightAutoBias(index, applyClamp) : 0.0f;
}

KFCurveTangentInfo FbxAnimCurveKFCurve::KeyGetRightTangentInfo(int index) const {
    return mKFCurve ? mKFCurve->KeyGetRightTangentInfo(index) : KFCurveTangentInfo();
}

void FbxAnimCurveKFCurve::KeySetRightTangentInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative) {
    if (mKFCurve) mKFCurve->KeySetRightTangentInfo(index, info, forceDerivative);
}

bool FbxAnimCurveKFCurve::KeyIsLeftWeighted(int index) const { return mKFCurve && mKFCurve->KeyIsLeftWeighted(index); }

bool FbxAnimCurveKFCurve::KeyIsRightWeighted(int index) const {
    return mKFCurve && mKFCurve->KeyIsRightWeighted(index);
}

float FbxAnimCurveKFCurve::KeyGetLeftWeight(int index) const {
    // 0 stands for no engine curve; a key that merely has no weight of its own gets
    // kKFCurveDefaultWeight from the engine.
    return mKFCurve ? mKFCurve->KeyGetLeftWeight(index) : 0.0f;
}

float FbxAnimCurveKFCurve::KeyGetRightWeight(int index) const {
    return mKFCurve ? mKFCurve->KeyGetRightWeight(index) : 0.0f;
}

void FbxAnimCurveKFCurve::KeySetLeftWeight(int index, float weight, bool adjustTangent) {
    if (mKFCurve) mKFCurve->KeySetLeftWeight(index, weight, adjustTangent);
}

void FbxAnimCurveKFCurve::KeySetRightWeight(int index, float weight, bool adjustTangent) {
    if (mKFCurve) mKFCurve->KeySetRightWeight(index, weight, adjustTangent);
}

float FbxAnimCurveKFCurve::KeyGetLeftVelocity(int index) const {
    return mKFCurve ? mKFCurve->KeyGetLeftVelocity(index) : 0.0f;
}

float FbxAnimCurveKFCurve::KeyGetRightVelocity(int index) const {
    return mKFCurve ? mKFCurve->KeyGetRightVelocity(index) : 0.0f;
}

float FbxAnimCurveKFCurve::EvaluateLeftDerivative(FbxTime time, int* last) {
    return mKFCurve ? mKFCurve->EvaluateLeftDerivative(time, last) : 0.0f;
}

float FbxAnimCurveKFCurve::EvaluateRightDerivative(FbxTime time, int* last) {
    if (!mKFCurve) return 0.0f;
    const int count = mKFCurve->KeyGetCount();
    if (count < 2 || time < mKFCurve->KeyGetTime(0) || time > mKFCurve->KeyGetTime(count - 1)) return 0.0f;
    const double found = mKFCurve->KeyFind(time, last);
    const int index = static_cast<int>(found);
    // KeyFind answers a fractional key position: 2.0 with key 2 at exactly `time` gives key 2's
    // right derivative, while 2.5 lies between keys 2 and 3. The time is compared as well because
    // a position very close to a key could round to a whole number.
    if (static_cast<double>(index) == found && mKFCurve->KeyGetTime(index) == time)
        return mKFCurve->KeyGetRightDerivative(index);
    return mKFCurve->EvaluateLeftDerivative(time, last);
}

void FbxAnimCurveKFCurve::CopyFrom(FbxAnimCurve& other, bool withKeys) {
    // The base part is copied even when this object has no engine curve. GetKFCurve then pushes
    // the source's extrapolation before the engine copy, and comparing the pointers keeps a curve
    // from being copied onto itself.
    FbxAnimCurveBase::Copy(other);
    if (!mKFCurve) return;
    KFCurve* source = other.GetKFCurve();
    if (source && source != mKFCurve) mKFCurve->CopyFrom(source, withKeys);
}

float FbxAnimCurveKFCurve::GetValue(int index) const {
    if (!mKFCurve) return 0.0f;
    const FbxProperty driven = mRootProperty.GetDstProperty(index);
    if (driven.IsValid()) {
        float value = 0.0f;
        driven.Get(&value, kFbxTypeFloat);
        return value;
    }
    return mKFCurve->GetValue();
}

void FbxAnimCurveKFCurve::SetValue(float value, int index) {
    if (!mKFCurve) return;
    // The value goes to one place only: the property driven at `index` if there is one, else the
    // engine curve's default value. GetValue picks its source the same way.
    FbxProperty driven = mRootProperty.GetDstProperty(index);
    if (driven.IsValid())
        driven.Set(&value, kFbxTypeFloat, true);
    else
        mKFCurve->SetValue(value);
}

// ---- registration

void FbxAnimCurveBindClasses() {
    // The first two bindings pass no allocator, since the objects made here are
    // FbxAnimCurveKFCurve ones and come from its Allocate.
    FbxBindKitClass(kFbxClassAnimCurveBase, &FbxAnimCurveBase::ClassId, nullptr);
    FbxBindKitClass(kFbxClassAnimCurve, &FbxAnimCurve::ClassId, nullptr);
    FbxBindKitClass(kFbxClassAnimCurveKFCurve, &FbxAnimCurveKFCurve::ClassId, &FbxAnimCurveKFCurve::Allocate);
    FbxAnimKeyInstallDefaultHooks();
}

}  // namespace orvan
