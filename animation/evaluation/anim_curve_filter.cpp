/*
 * Turns each target a filter can be given (a curve node, an object in a stack, a whole stack) into
 * one array of curves and runs a batch operation on it. The entry points for the three targets
 * differ only in how they collect, and each passes a member pointer to a virtual method, so an
 * ApplyToCurves overridden in a derived class is the one that runs. The batch methods here then go
 * curve by curve. The remaining helpers serve derived filters: working copies, key indices for the
 * span mStart to mStop, and the offsets that keep Euler angles continuous.
 */
#include "animation/evaluation/anim_curve_filter.h"

#include <cmath>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "io/status.h"
#include "nodes/rotation_order.h"
#include "scene/scene.h"

namespace orvan {

FbxAnimCurveFilter::FbxAnimCurveFilter() : mStart(kKFCurveUnboundedStart), mStop(kKFCurveUnboundedStop) {}

FbxAnimCurveFilter::~FbxAnimCurveFilter() = default;

void FbxAnimCurveFilter::Reset() {
    mStart = kKFCurveUnboundedStart;
    mStop = kKFCurveUnboundedStop;
}

bool FbxAnimCurveFilter::NeedsApplyToCurve(FbxAnimCurve*, FbxStatus*) { return true; }

bool FbxAnimCurveFilter::NeedsApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    if (curves)
        for (int i = 0; i < count; ++i) NeedsApplyToCurve(curves[i], status);
    return true;
}

bool FbxAnimCurveFilter::CollectCurves(FbxAnimCurveNode* node, FbxArray<FbxAnimCurve*>& curves) {
    // A curve lookup that ran out of memory answers "none": any failed
    // allocation meanwhile makes the collection short.
    const uint64_t failures = FbxAllocationFailureCount();
    curves.Clear();
    const int channels = static_cast<int>(node->GetChannelsCount());
    for (int i = 0; i < channels; ++i) {
        const int n = node->GetCurveCount(i);
        for (int j = 0; j < n; ++j) {
            FbxAnimCurve* curve = node->GetCurve(i, j);
            // The break leaves only this channel's loop. The answer is decided below by the
            // failure counter, which also covers lookups that came back empty for lack of memory.
            if (curve && curves.Add(curve) < 0) break;
        }
    }
    if (FbxAllocationFailureCount() == failures) return true;
    curves.Clear();
    return false;
}

namespace {

// A collection that ran out of memory: the operation is not run on part of
// the curves.
bool CollectionFailed(FbxStatus* status) {
    if (status) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    return false;
}

}  // namespace

bool FbxAnimCurveFilter::OnCurvesOfNode(FbxAnimCurveNode* node, FbxStatus* status, CurvesOperation operation) {
    if (!node) return false;
    // Out of memory the test for keys answers "none" too.
    const uint64_t failures = FbxAllocationFailureCount();
    if (!node->IsAnimated(false))
        return FbxAllocationFailureCount() == failures ? false : CollectionFailed(status);
    FbxArray<FbxAnimCurve*> curves;
    if (!CollectCurves(node, curves)) return CollectionFailed(status);
    return (this->*operation)(curves.GetArray(), curves.GetCount(), status);
}

bool FbxAnimCurveFilter::OnCurvesOfObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status,
                                          CurvesOperation operation) {
    if (!object || !stack) return false;
    FbxArray<FbxAnimCurve*> curves;
    if (!FbxCollectAnimCurvesOfObject(object, stack, curves)) return CollectionFailed(status);
    return (this->*operation)(curves.GetArray(), curves.GetCount(), status);
}

bool FbxAnimCurveFilter::OnCurvesOfStack(FbxAnimStack* stack, FbxStatus* status, CurvesOperation operation) {
    if (!stack) return false;
    FbxArray<FbxAnimCurve*> curves;
    if (!FbxCollectAnimCurvesOfStack(stack, curves)) return CollectionFailed(status);
    return (this->*operation)(curves.GetArray(), curves.GetCount(), status);
}

bool FbxAnimCurveFilter::NeedsApplyToCurveNode(FbxAnimCurveNode* node, FbxStatus* status) {
    return OnCurvesOfNode(node, status, &FbxAnimCurveFilter::NeedsApplyToCurves);
}

bool FbxAnimCurveFilter::NeedsApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status) {
    return OnCurvesOfObject(object, stack, status, &FbxAnimCurveFilter::NeedsApplyToCurves);
}

bool FbxAnimCurveFilter::NeedsApplyToStack(FbxAnimStack* stack, FbxStatus* status) {
    return OnCurvesOfStack(stack, status, &FbxAnimCurveFilter::NeedsApplyToCurves);
}

// All curves share one status. A filter that clears it on entry, as the constant key reducer does,
// leaves only the last curve's outcome there.
bool FbxAnimCurveFilter::ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    if (curves)
        for (int i = 0; i < count; ++i) (void)ApplyToCurve(curves[i], status);
    return true;
}

bool FbxAnimCurveFilter::ApplyToCurveNode(FbxAnimCurveNode* node, FbxStatus* status) {
    return OnCurvesOfNode(node, status, &FbxAnimCurveFilter::ApplyToCurves);
}

bool FbxAnimCurveFilter::ApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status) {
    return OnCurvesOfObject(object, stack, status, &FbxAnimCurveFilter::ApplyToCurves);
}

bool FbxAnimCurveFilter::ApplyToStack(FbxAnimStack* stack, FbxStatus* status) {
    return OnCurvesOfStack(stack, status, &FbxAnimCurveFilter::ApplyToCurves);
}

// `scene` only decides where the copy lives, while `from` supplies its content. A copy that turns
// out short is destroyed here, so the caller gets either a complete curve or null.
FbxAnimCurve* FbxAnimCurveFilter::CreateWorkingCopy(FbxAnimCurve* scene, FbxAnimCurve* from, const char* name,
                                                   bool withKeys) {
    if (!scene || !from || !scene->GetScene()) return nullptr;
    FbxAnimCurve* copy = FbxAnimCurve::Create(scene->GetScene(), name);
    if (!copy) return nullptr;
    copy->CopyFrom(*from, withKeys);
    // The copy answers nothing of its own success: a short copy ran out of memory.
    if (!copy->GetKFCurve() || (withKeys && copy->KeyGetCount() != from->KeyGetCount())) {
        copy->Destroy();
        return nullptr;
    }
    return copy;
}

void FbxAnimCurveFilter::DestroyWorkingCopies(FbxArray<FbxAnimCurve*>& copies) {
    for (int i = 0; i < copies.GetCount(); ++i)
        if (copies[i]) copies[i]->Destroy();
    copies.Clear();
}

// The start is first raised to the time of the first key, so KeyFind is not asked about a time
// before the curve. floor then picks the earlier neighbour: a position between keys 2 and 3 gives
// 2.
int FbxAnimCurveFilter::GetStartKey(FbxAnimCurve* curve) const {
    if (!curve || curve->KeyGetCount() <= 0) return -1;
    const FbxTime first = curve->KeyGetTime(0);
    const double index = std::floor(curve->KeyFind(mStart > first ? mStart : first));
    return index < 0.0 ? 0 : static_cast<int>(index);
}

// The mirror of GetStartKey: the stop is lowered to the last key's time and ceil picks the later
// neighbour, so a position between keys 2 and 3 gives 3.
int FbxAnimCurveFilter::GetStopKey(FbxAnimCurve* curve) const {
    if (!curve || curve->KeyGetCount() <= 0) return -1;
    const int last = curve->KeyGetCount() - 1;
    const FbxTime lastTime = curve->KeyGetTime(last);
    const double index = std::ceil(curve->KeyFind(mStop < lastTime ? mStop : lastTime));
    return index > last ? last : static_cast<int>(index);
}

// Works per axis in turns of 360 degrees and rounds to the nearest whole turn. With previous 350
// and current 10, turns is 340 / 360 = 0.94, which rounds to 1, so the offset is 360 and the angle
// continues at 370.
bool FbxAnimCurveFilter::EulerTurnOffset(const FbxRotationOrder& order, FbxVector4& offset,
                                         const FbxVector4& current, const FbxVector4& previous) {
    FbxVector4 closest;
    const bool flipped = order.ClosestEquivalentEuler(&closest, current, previous);
    FbxVector4 base = current;
    // The same orientation written the other way: the outer angles move by 180 and the middle one
    // is mirrored.
    if (flipped) base = FbxVector4(current.mData[0] + 180.0, 180.0 - current.mData[1], current.mData[2] + 180.0, 0.0);
    for (int axis = 0; axis < 3; ++axis) {
        const double turns = (previous.mData[axis] - base.mData[axis]) / 360.0;
        double whole = std::trunc(turns);
        const double fraction = turns - whole;
        // Exactly half a turn is left where it is.
        if (fraction > 0.5000000000000002) whole += 1.0;
        else if (fraction < -0.5000000000000002) whole -= 1.0;
        // When flipped, the 180 is part of the offset. It is meant for the outer angles as they
        // are but for the negated middle angle, so the caller needs the returned flag to apply it.
        offset.mData[axis] = whole * 360.0 + (flipped ? 180.0 : 0.0);
    }
    return flipped;
}

// Null entries are squeezed out, so positions in `out` need not match those in `curves`: {A, null,
// B} gives two entries. With a null array outCount keeps its old value, so set it beforehand.
void FbxAnimCurveFilter::GetKFCurvesFromAnimCurve(FbxAnimCurve** curves, int count, KFCurve** out, int& outCount) {
    if (!curves || !out) return;
    outCount = 0;
    for (int i = 0; i < count; ++i)
        if (curves[i]) out[outCount++] = curves[i]->GetKFCurve();
}

}  // namespace orvan
