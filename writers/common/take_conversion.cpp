// Curve resampling and comparison, and the splitting of one animation stack
// into a stack per take: complete operations of the legacy conversion that
// no writer of this kit calls (channel_conversion.h declares them).
#include <climits>
#include <cmath>
#include <cstdint>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve.h"
#include "animation/evaluation/anim_curve_key.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "object/object.h"
#include "scene/document.h"
#include "writers/common/channel_conversion.h"

namespace orvan {

namespace {

// A stop at this value counts as open: FbxResampleCurveInPlace puts the time of the last key in
// its place.
constexpr int64_t kPlusInfinity = INT64_MAX;
// One above the smallest int64_t, so that the two ends mirror each other. The start is tested with
// <=, so INT64_MIN itself counts as open too.
constexpr int64_t kMinusInfinity = INT64_MIN + 1;
// Passed as both tangent weights of every key the two resamplers set, along with
// kKFCurveWeightedNone.
constexpr float kOneThird = 1.0f / 3.0f;

/// The number of resampled keys from `start` to `stop` every `period`, the
/// stop key included when asked; 0 for an empty span, a period that is not
/// positive, or more keys than a curve can index.
int ResampleCount(FbxTime start, FbxTime stop, FbxTime period, bool includeStop, bool& extraStop) {
    extraStop = false;
    if (!(start < stop) || period.Get() <= 0) return 0;
    // The span is computed unsigned: start and stop may lie a whole 64-bit
    // range apart.
    const uint64_t span = static_cast<uint64_t>(stop.Get()) - static_cast<uint64_t>(start.Get());
    // With start 0, stop 10 and period 4 there are 2 whole steps, giving keys at 0, 4 and 8. The
    // remainder of 2 then adds a fourth key at 10 when the stop is asked for. A stop at 8 falls on
    // the grid and gets its key either way.
    const uint64_t steps = span / static_cast<uint64_t>(period.Get());
    extraStop = includeStop && span % static_cast<uint64_t>(period.Get()) != 0;
    // Counted in 64 bits, so a huge span cannot wrap to a small int. Only period 1 over the whole
    // range wraps, to 0, which already stands for too many keys.
    const uint64_t count = steps + 1 + (extraStop ? 1 : 0);
    return count > static_cast<uint64_t>(INT_MAX) ? 0 : static_cast<int>(count);
}

// Multiplied out from the start instead of summed up. Callers keep i below the key count, so no
// step lies beyond the stop.
FbxTime StepTime(FbxTime start, FbxTime period, int i) { return FbxTime(start.Get() + period.Get() * i); }

// The tolerance is absolute. Doubles of size 2 and above lie further apart than this, so there
// only identical values pass. A NaN equals nothing, not even itself.
bool NearlyEqual(double a, double b) { return std::fabs(a - b) <= 0x1p-52; }

bool IsCubic(uint32_t interpolation) { return (interpolation & kKFCurveInterpolationMask) == kKFCurveInterpolationCubic; }

}  // namespace

// Replaces the keys of `destination` with values evaluated from `source`, all with the one
// interpolation and tangent mode given. The two must be different curves, because the destination
// is cleared before the source is read.
bool FbxResampleCurve(FbxAnimCurve& source, FbxAnimCurve& destination, FbxTime start, FbxTime stop, FbxTime period,
                      uint32_t interpolation, uint32_t tangentMode, bool includeStop) {
    bool extraStop = false;
    const int count = ResampleCount(start, stop, period, includeStop, extraStop);
    // A count of 0 has two meanings. An empty span or a period that is not positive is no work and
    // succeeds; a valid span with too many keys fails. The destination is untouched in both cases.
    if (count == 0) return start < stop && period.Get() > 0 ? false : true;
    destination.KeyClear();
    destination.ResizeKeyBuffer(count);
    destination.KeyModifyBegin();
    bool whole = true;
    // Carried from one evaluation to the next as a search hint, which suits times that only
    // ascend.
    int last = 0;
    for (int i = 0; i < count && whole; ++i) {
        // Only the last key can lie off the grid, and only when ResampleCount added one for the
        // stop.
        const FbxTime time = extraStop && i == count - 1 ? stop : StepTime(start, period, i);
        const float value = source.Evaluate(time, &last);
        const int index = destination.KeyAdd(time);
        whole = index >= 0;
        if (whole)
            destination.KeySet(index, time, value, interpolation, tangentMode, 0.0f, 0.0f, kKFCurveWeightedNone,
                               kOneThird, kOneThird, 0.0f, 0.0f);
    }
    // Reached after a failed KeyAdd too, so the begin call is matched. The keys added up to then
    // stay in the destination.
    destination.KeyModifyEnd();
    return whole;
}

// Samples values like FbxResampleCurve, but each new key takes its interpolation and tangent mode
// from the source key at or before its time.
bool FbxResampleCurveKeepTangents(FbxAnimCurve& source, FbxAnimCurve& destination, FbxTime start, FbxTime stop,
                                  FbxTime period, bool includeStop) {
    bool extraStop = false;
    const int count = ResampleCount(start, stop, period, includeStop, extraStop);
    if (count == 0) return start < stop && period.Get() > 0 ? false : true;
    destination.KeyClear();
    destination.ResizeKeyBuffer(count);
    destination.KeyModifyBegin();
    const int sourceKeys = source.KeyGetCount();
    bool whole = true;
    int last = 0;
    for (int i = 0; i < count && whole; ++i) {
        const FbxTime time = extraStop && i == count - 1 ? stop : StepTime(start, period, i);
        // The result is a fractional key position: 2.4 lies between keys 2 and 3, and the cast
        // below picks key 2.
        const double at = source.KeyFind(time, &last);
        const float value = source.Evaluate(time, &last);
        uint32_t interpolation = kKFCurveInterpolationCubic;
        uint32_t tangentMode = kKFCurveTangentAuto;
        float right = 0.0f;
        float left = 0.0f;
        bool slopes = false;
        // Times outside the source's keys keep the cubic, auto-tangent defaults. A source without
        // keys makes the upper bound -1, so nothing passes.
        if (at >= 0.0 && at <= sourceKeys - 1) {
            const int key = static_cast<int>(at);
            interpolation = source.KeyGetInterpolation(key);
            tangentMode = source.KeyGetTangentMode(key);
            if (IsCubic(interpolation)) {
                // The TCB parameters are not carried over, so such a key falls back to auto
                // tangents.
                if (tangentMode == kKFCurveTangentTcb) tangentMode = kKFCurveTangentAuto;
                if (tangentMode == kKFCurveTangentUser || tangentMode == kKFCurveTangentUserBreak) {
                    // Slopes are evaluated at the new key's own time, since that may lie inside a
                    // segment where the source key's slopes do not hold.
                    right = source.EvaluateRightDerivative(time);
                    left = source.EvaluateLeftDerivative(time);
                    slopes = true;
                }
                // Merged in only after the equality tests above, which compare the mode as a whole
                // and would miss with extra bits set.
                tangentMode |= source.KeyGetTangentMode(key, true) & 0x6000u;
            }
        }
        const int index = destination.KeyAdd(time);
        whole = index >= 0;
        if (!whole) break;
        destination.KeySet(index, time, value, interpolation, tangentMode, right, left, kKFCurveWeightedNone,
                           kOneThird, kOneThird, 0.0f, 0.0f);
        if (slopes) {
            destination.KeySetRightDerivative(index, right);
            destination.KeySetLeftDerivative(index, left);
        }
    }
    destination.KeyModifyEnd();
    return whole;
}

// Rekeys the curve from its own values, one key every period. Only values are set on the new keys;
// the former keys' interpolation and tangents are not carried over.
bool FbxResampleCurveInPlace(FbxAnimCurve& curve, FbxTime period, FbxTime start, FbxTime stop, bool alignToPeriod) {
    if (!(start < stop) || period.Get() <= 0) return true;
    const int keys = curve.KeyGetCount();
    // An open start becomes the first key's time, or 0 without keys. An open stop without keys
    // becomes the start, which ends the call below with the curve unchanged.
    int64_t from = start.Get() <= kMinusInfinity ? (keys > 0 ? curve.KeyGetTime(0).Get() : 0) : start.Get();
    const int64_t to = stop.Get() >= kPlusInfinity ? (keys > 0 ? curve.KeyGetTime(keys - 1).Get() : from) : stop.Get();
    // Moves the start up to the next multiple of the period: with period 10, 23 becomes 30. A
    // start whose multiple below is 0 or negative stays, so 7 remains 7.
    if (alignToPeriod && from % period.Get() != 0) {
        const int64_t below = from / period.Get() * period.Get();
        if (below > 0) from = below + period.Get();
    }
    // Tested again because open ends and alignment may have moved the start up to the stop or past
    // it.
    if (!(from < to)) return true;
    // The former values are read from a copy while the curve is rekeyed; no
    // copy, no change.
    FbxAnimCurve* clone = FbxAnimCurve::CreateInManager(curve.GetManager(), "");
    if (!clone) return false;
    clone->CopyFrom(curve, true);
    curve.KeyClear();
    curve.KeyModifyBegin();
    bool whole = true;
    int last = 0;
    // The stop gets a key only when a step lands on it: from 0 to 25 with period 10 gives 0, 10
    // and 20.
    for (int64_t t = from; t <= to && whole; ) {
        const FbxTime time(t);
        const int index = curve.KeyAdd(time);
        whole = index >= 0;
        if (whole) curve.KeySetValue(index, clone->Evaluate(time, &last));
        if (t > to - period.Get()) break;  // the next step would pass the stop (or overflow)
        t += period.Get();
    }
    curve.KeyModifyEnd();
    clone->Destroy();
    return whole;
}

// Compares the curves' own value, then key by key the time, value, interpolation and, for cubic
// keys, tangents. A missing curve equals nothing, not even another missing one.
bool FbxCurvesAreEqual(FbxAnimCurve* a, FbxAnimCurve* b) {
    if (!a || !b) return false;
    const KFCurve* engineA = a->GetKFCurve();
    const KFCurve* engineB = b->GetKFCurve();
    if (!engineA || !engineB) return false;
    if (!NearlyEqual(engineA->GetValue(), engineB->GetValue())) return false;
    const int keys = a->KeyGetCount();
    if (keys != b->KeyGetCount()) return false;
    for (int i = 0; i < keys; ++i) {
        if (!NearlyEqual(a->KeyGetTime(i).GetSecondDouble(), b->KeyGetTime(i).GetSecondDouble()) ||
            !NearlyEqual(a->KeyGetValue(i), b->KeyGetValue(i)))
            return false;
        const uint32_t interpolation = a->KeyGetInterpolation(i);
        if (interpolation != b->KeyGetInterpolation(i)) return false;
        // Tangent settings are compared for cubic keys only, so other keys may differ in them and
        // still be equal.
        if (!IsCubic(interpolation)) continue;
        const uint32_t tangent = a->KeyGetTangentMode(i);
        if (tangent != b->KeyGetTangentMode(i)) return false;
        // How many leading data values of the key matter for its tangent mode; modes not named
        // here, such as auto, compare none.
        int parameters = 0;
        if (tangent == kKFCurveTangentTcb) parameters = 2;
        if (tangent == kKFCurveTangentUser || tangent == kKFCurveTangentUserBreak) parameters = 1;
        for (int p = 0; p < parameters; ++p)
            if (!NearlyEqual(engineA->KeyGetDataFloat(i, p), engineB->KeyGetDataFloat(i, p))) return false;
    }
    return true;
}

namespace {

/// Copies into a new curve on `channel` of `to` every key of `from` between
/// start and stop; false when the curve cannot be made.
bool CopyKeysInTake(FbxAnimCurve& from, FbxAnimCurveNode& to, int channel, const FbxTakeRecord& take) {
    FbxAnimCurve* curve = to.CreateCurve(to.GetName(), channel);
    if (!curve) return false;
    bool whole = true;
    curve->KeyModifyBegin();
    for (int k = 0; k < from.KeyGetCount() && whole; ++k) {
        const FbxTime time = from.KeyGetTime(k);
        // Both ends belong to the take: 10 to 20 keeps keys at 10 and 20. No key is made at a
        // boundary that falls between two keys.
        if (time < take.mStart || take.mStop < time) continue;
        whole = curve->KeyAdd(time, from.KeyGet(k)) >= 0;
    }
    curve->KeyModifyEnd();
    return whole;
}

}  // namespace

// Each take gets a stack with a copy of every source layer, its curve nodes and the keys inside
// the take. A failure returns at once, and the stacks made so far stay in the document and in
// `stacks`.
int FbxCreateStacksFromTakes(FbxDocument* document, const FbxArray<FbxTakeRecord>& takes, FbxAnimStack* source,
                             FbxArray<FbxAnimStack*>& stacks) {
    if (!document || takes.GetCount() == 0 || !source) return eFbxStacksNothingToDo;
    int result = eFbxStacksCreated;
    for (int t = 0; t < takes.GetCount(); ++t) {
        const FbxTakeRecord& take = takes[t];
        FbxAnimStack* stack = FbxAnimStack::Create(document, take.mName.Buffer());
        if (!stack) return eFbxStacksCreateFailed;
        // A stack the caller's list cannot hold is destroyed, as the caller would not learn of it.
        if (stacks.Add(stack) < 0) {
            stack->Destroy();
            return eFbxStacksCreateFailed;
        }
        stack->Description.Set(FbxString());
        stack->LocalStart.Set(take.mStart);
        stack->ReferenceStart.Set(take.mStart);
        stack->LocalStop.Set(take.mStop);
        stack->ReferenceStop.Set(take.mStop);
        for (int l = 0; l < source->GetLayerCount(); ++l) {
            FbxAnimLayer* from = source->GetLayer(l);
            if (!from) continue;
            FbxAnimLayer* layer = FbxAnimLayer::Create(document, from->GetName());
            if (!layer) return eFbxStacksCreateFailed;
            layer->Copy(*from);
            // A layer that did not join the stack would be left loose in the document, so it is
            // destroyed here.
            if (!stack->AddMember(layer)) {
                layer->Destroy();
                return eFbxStacksCreateFailed;
            }
            for (int n = 0; n < from->GetCurveNodeCount(); ++n) {
                FbxAnimCurveNode* node = from->GetCurveNode(n);
                if (!node) continue;
                if (node->IsComposite()) {
                    // Remembered to the end while the other nodes are still copied, so this result
                    // means a finished run with gaps.
                    result = eFbxStacksCompositeSkipped;
                    continue;
                }
                const FbxProperty& root = node->GetRootProperty();
                // One curve node may drive several properties, and each of them gets its own copy
                // on the new layer.
                for (int p = 0; p < root.GetDstPropertyCount(); ++p) {
                    FbxProperty animated = root.GetDstProperty(p);
                    // The node's own layer connection is no animated property.
                    if (!animated.IsValid() || !animated.GetParent().IsValid()) continue;
                    FbxAnimCurveNode* copy = animated.GetCurveNode(layer, true);
                    if (!copy) return eFbxStacksCreateFailed;
                    copy->Copy(*node);
                    // Without animation the values copied from the node are enough, and no curves
                    // are made.
                    if (!node->IsAnimated()) continue;
                    const int channels = static_cast<int>(node->GetChannelsCount());
                    for (int c = 0; c < channels; ++c)
                        for (int k = 0; k < node->GetCurveCount(c); ++k)
                            if (FbxAnimCurve* curve = node->GetCurve(c, k))
                                if (!CopyKeysInTake(*curve, *copy, c, take)) return eFbxStacksCreateFailed;
                }
            }
        }
    }
    return result;
}

// Spaces and tabs become underscores and other characters stay: "Walk Fast" gives "Walk_Fast.tak".
// A null name gives ".tak".
FbxString FbxTakeFileName(const char* takeName) {
    FbxString text = FbxString(takeName ? takeName : "") + ".tak";
    for (int i = 0; i < text.GetLen(); ++i)
        if (text[i] == ' ' || text[i] == '\t') text[i] = '_';
    return text;
}

FbxProperty FbxSetTimeProperty(FbxProperty property, FbxTime time) {
    (void)property.Set(&time, kFbxTypeTime, true);  // a property of another type converts or refuses
    return property;
}

// Looks only at curves connected to the object's root property, not at those that drive its other
// properties.
FbxAnimCurve* FbxGetSrcAnimCurve(FbxObject* object, int index) {
    if (!object || index < 0) return nullptr;
    return FbxCast<FbxAnimCurve>(object->GetRootProperty().GetSrcObjectOfClass(FbxAnimCurve::ClassId, index));
}

}  // namespace orvan
