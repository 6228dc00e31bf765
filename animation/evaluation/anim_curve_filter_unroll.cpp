/*
 * Removes jumps of whole turns from three Euler rotation curves by giving each key the equivalent
 * angle triple nearest a preceding one. The node entry point checks the node, takes its layer type
 * and rotation order, then hands its three curves to the curve entry point. There the keys are
 * worked out on temporary copies brought to common key times, the outcome goes into clones of the
 * engine curves, and the given curves are overwritten once all three clones are ready. Layer type
 * and rotation order stay in the filter between calls, so a direct call on curves uses whatever
 * was last set.
 */
#include "animation/evaluation/anim_curve_filter_unroll.h"

#include <cmath>
#include <cstdio>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve_algorithms.h"
#include "animation/curves/kfcurve_engine.h"
#include "animation/curves/kfcurve_node.h"
#include "animation/evaluation/anim_curve_filter_key_synchronizer.h"
#include "animation/evaluation/anim_curve_node.h"
#include "core/affine_matrix.h"
#include "io/status.h"
#include "nodes/rotation_order.h"

namespace orvan {

namespace {

constexpr const char* kNotThree = "Number of animation curves is not 3";

void Report(FbxStatus* status, const char* message) {
    if (status) status->SetCode(FbxStatus::UnknownError, "%s", message);
}

}  // namespace

FbxAnimCurveFilterUnroll::FbxAnimCurveFilterUnroll() { Reset(); }

// Also run by the constructor, as the members have no initialisers of their own. With the layer
// type at none, a direct ApplyToCurves takes the plain Replace path until a node check records a
// rotation layer.
void FbxAnimCurveFilterUnroll::Reset() {
    FbxAnimCurveFilter::Reset();
    mQualityTolerance = KFCurveGetUnrollQualityTolerance();
    mTestQuality = KFCurveGetUnrollTestQuality();
    mResetFlippedTangents = false;
    mRotationOrder = eEulerXYZ;
    mNodeLayerType = kKFCurveNodeLayerNone;
}

// Unrolling needs the three angles of a rotation together, so the entry points for a single curve,
// an object or a stack refuse and leave the status as it was.
bool FbxAnimCurveFilterUnroll::NeedsApplyToCurve(FbxAnimCurve*, FbxStatus*) { return false; }
bool FbxAnimCurveFilterUnroll::NeedsApplyToObject(FbxObject*, FbxAnimStack*, FbxStatus*) { return false; }
bool FbxAnimCurveFilterUnroll::NeedsApplyToStack(FbxAnimStack*, FbxStatus*) { return false; }
bool FbxAnimCurveFilterUnroll::ApplyToCurve(FbxAnimCurve*, FbxStatus*) { return false; }
bool FbxAnimCurveFilterUnroll::ApplyToObject(FbxObject*, FbxAnimStack*, FbxStatus*) { return false; }
bool FbxAnimCurveFilterUnroll::ApplyToStack(FbxAnimStack*, FbxStatus*) { return false; }

// Looks at the count alone; ApplyToCurves can still refuse the same group for a null curve or for
// having no keys.
bool FbxAnimCurveFilterUnroll::NeedsApplyToCurves(FbxAnimCurve**, int count, FbxStatus* status) {
    if (status) status->Clear();
    if (count == 3) return true;
    if (status) status->SetCodeDefaultText(FbxStatus::UnknownError);
    return false;
}

bool FbxAnimCurveFilterUnroll::CheckNode(FbxAnimCurveNode* node, FbxStatus* status, bool takeOrder,
                                         FbxArray<FbxAnimCurve*>& curves) {
    if (status) status->Clear();
    if (!node || !node->IsAnimated(false)) {
        Report(status, "At least one of the 3 channels should have one or more animation keys");
        return false;
    }
    // The engine node is borrowed just long enough to read two settings. ReleaseKFCurveNode frees
    // it, so the pointer must not be used after that call.
    KFCurveNode* engine = node->GetKFCurveNode();
    if (!engine) return false;
    mNodeLayerType = engine->GetLayerType();
    // A mere query leaves the rotation order alone, so one set by the caller survives
    // NeedsApplyToCurveNode; the layer type is recorded either way.
    if (takeOrder) mRotationOrder = engine->GetRotationOrder();
    node->ReleaseKFCurveNode();
    if (mNodeLayerType != kKFCurveNodeLayerRotation) {
        Report(status, "Not an Euler rotation node");
        return false;
    }
    curves.Clear();
    const int channels = static_cast<int>(node->GetChannelsCount());
    // Channels without a curve are skipped rather than refused: curves on X and Z alone give a
    // count of 2 and fail the test below.
    for (int i = 0; i < channels; ++i)
        if (FbxAnimCurve* curve = node->GetCurve(i, 0)) curves.Add(curve);
    if (curves.GetCount() != 3) {
        Report(status, kNotThree);
        return false;
    }
    return true;
}

bool FbxAnimCurveFilterUnroll::NeedsApplyToCurveNode(FbxAnimCurveNode* node, FbxStatus* status) {
    FbxArray<FbxAnimCurve*> curves;
    return CheckNode(node, status, false, curves);
}

bool FbxAnimCurveFilterUnroll::ApplyToCurveNode(FbxAnimCurveNode* node, FbxStatus* status) {
    FbxArray<FbxAnimCurve*> curves;
    if (!CheckNode(node, status, true, curves)) return false;
    return ApplyToCurves(curves.GetArray(), 3, nullptr);
}

// Scores how much real rotation lies behind a change of angles. Turning X from 0 to 10 gives 100 /
// 100 = 1, while X from 0 to 360 is no rotation at all over a distance of 129600 and gives about
// 0.
double FbxAnimCurveFilterUnroll::Quality(const FbxVector4& previous, const FbxVector4& next) {
    double distance = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double d = previous.mData[a] - next.mData[a];
        distance += d * d;
    }
    // The negated comparison also catches a NaN distance, which would otherwise reach the
    // division.
    if (!(distance > 2.220446049250313e-16)) return 100.0;
    FbxAffineMatrix from, to;
    from.SetR(previous);
    to.SetR(next);
    const FbxQuaternion q = from.Inverse().Multiply(to).GetQ();
    double w = q.mData[3];
    // Rounding can push w slightly past 1 in size, where acos would return NaN.
    if (w > 1.0) w = 1.0;
    if (w < -1.0) w = -1.0;
    // w is the cosine of half the angle: 0.5 gives 60 degrees, doubled to 120.
    const double degrees = 2.0 * std::acos(w) * 57.29577951308232;
    return degrees * degrees / distance;
}

bool FbxAnimCurveFilterUnroll::ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    if (status) status->Clear();
    if (count != 3 || !curves) {
        Report(status, kNotThree);
        return false;
    }
    if (!curves[0] || !curves[1] || !curves[2]) {
        Report(status, "Not enough animation curves found");
        return false;
    }
    bool anyKeys = false;
    // Both ends start reversed, so that the first key met replaces them. A curve without keys
    // takes no part, and one keyed curve out of three is enough.
    FbxTime first = kKFCurveUnboundedStop, last = kKFCurveUnboundedStart;
    for (int i = 0; i < 3; ++i) {
        const int keys = curves[i]->KeyGetCount();
        if (keys <= 0) continue;
        anyKeys = true;
        if (curves[i]->KeyGetTime(0) < first) first = curves[i]->KeyGetTime(0);
        if (curves[i]->KeyGetTime(keys - 1) > last) last = curves[i]->KeyGetTime(keys - 1);
    }
    if (!anyKeys) {
        Report(status, "No keys");
        return false;
    }
    // The filter's range is clipped to the keys: keys from 0 to 100 with a range of 20 to 200 give
    // 20 to 100.
    const FbxTime workStart = mStart > first ? mStart : first;
    const FbxTime workStop = mStop < last ? mStop : last;

    FbxArray<FbxAnimCurve*> copies;
    for (int i = 0; i < 3; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "tmp%d", i);
        FbxAnimCurve* copy = CreateWorkingCopy(curves[0], curves[i], name, true);
        // A copy that could not be stored in the list is not reached by DestroyWorkingCopies and
        // has to be destroyed by itself.
        if (!copy || copies.Add(copy) < 0) {
            if (copy) copy->Destroy();
            DestroyWorkingCopies(copies);
            if (status) status->SetCodeDefaultText(FbxStatus::InvalidParameter);
            return false;
        }
    }
    // The loop below uses one key index for all three curves, so the copies need keys at the same
    // times. Keys added here stay on the copies if a later step fails.
    FbxAnimCurveFilterKeySynchronizer synchronizer;
    synchronizer.SetStartTime(mStart);
    synchronizer.SetStopTime(mStop);
    if (synchronizer.NeedsApplyToCurves(copies.GetArray(), 3) && !synchronizer.ApplyToCurves(copies.GetArray(), 3)) {
        DestroyWorkingCopies(copies);
        if (status) status->SetCodeDefaultText(FbxStatus::InsufficientMemory);
        return false;
    }

    const int j = static_cast<int>(copies[0]->KeyFind(workStart));
    const int w = static_cast<int>(copies[0]->KeyFind(workStop));
    if (j == -1) {
        Report(status, "No key to be filtered");
        DestroyWorkingCopies(copies);
        return false;
    }
    FbxVector4 previous(0.0, 0.0, 0.0, 0.0);
    // From the second key on, the start key is compared with itself and acts as the anchor. If the
    // span begins at key 0 the reference is the zero triple instead, which brings an X of 370 down
    // to 10.
    if (j != 0)
        previous = FbxVector4(copies[0]->KeyGetValue(j), copies[1]->KeyGetValue(j), copies[2]->KeyGetValue(j), 0.0);
    const FbxRotationOrder order(mRotationOrder);
    for (int k = j; k <= w; ++k) {
        const FbxVector4 current(copies[0]->KeyGetValue(k), copies[1]->KeyGetValue(k), copies[2]->KeyGetValue(k), 0.0);
        FbxVector4 out;
        // With the other angles at 0, an X of -170 after 170 becomes 190: a step of 20 degrees
        // instead of 340.
        const bool flipped = order.ClosestEquivalentEuler(&out, current, previous);
        for (int a = 0; a < 3; ++a) copies[a]->KeySetValue(k, static_cast<float>(out.mData[a]));
        if (mResetFlippedTangents && flipped) {
            for (int a = 0; a < 3; ++a) {
                FbxAnimCurve* copy = copies[a];
                if (!(copy->KeyGetInterpolation(k) & kKFCurveInterpolationCubic)) continue;
                const uint32_t mode = copy->KeyGetTangentMode(k);
                // Slopes set by hand were meant for the angles before the flip, so user tangents
                // alone are turned into clamped automatic ones, with slopes and weights back at
                // their defaults.
                if (mode != kKFCurveTangentUser && mode != kKFCurveTangentUserBreak) continue;
                copy->KeySetTangentMode(k, kKFCurveTangentAuto | kKFCurveGenericClampProgressive);
                copy->KeySetLeftDerivative(k, 0.0f);
                copy->KeySetRightDerivative(k, 0.0f);
                copy->KeySetLeftWeight(k, kKFCurveDefaultWeight, true);
                copy->KeySetRightWeight(k, kKFCurveDefaultWeight, true);
            }
        }
        // With the quality test on, a key scoring below the tolerance keeps its new value but does
        // not become the reference; the next key is compared with the earlier one.
        if (!mTestQuality || !(Quality(previous, out) < mQualityTolerance)) previous = out;
    }

    bool ok = true;
    // When start and stop fall on the same key, nothing is written back and the call succeeds.
    if (w != j) {
        // The replacements are made on clones, so that the given curves
        // change all together or not at all.
        KFCurve* given[3];
        KFCurve* worked[3];
        KFCurve* result[3] = {nullptr, nullptr, nullptr};
        for (int a = 0; a < 3; ++a) {
            given[a] = curves[a]->GetKFCurve();
            worked[a] = copies[a]->GetKFCurve();
            result[a] = given[a] && worked[a] ? given[a]->Clone() : nullptr;
            ok = ok && result[a];
        }
        if (ok && mNodeLayerType != kKFCurveNodeLayerRotation) {
            for (int a = 0; a < 3 && ok; ++a) ok = result[a]->Replace(worked[a], mStart, mStop);
        } else if (ok) {
            // Keys outside the span keep their orientation: the inserted keys
            // and the later ones are shifted by whole turns (and mirrored on Y
            // for the alternate solution) to meet them.
            FbxVector4 givenStart, givenStop, copyStart, copyStop;
            // The furthest start position among the given curves; above 0 it means that at least
            // one of them has a key before the span, whose orientation the span must meet.
            double lastIndex = -1.0;
            for (int a = 0; a < 3; ++a) {
                givenStart.mData[a] = given[a]->Evaluate(mStart);
                givenStop.mData[a] = given[a]->Evaluate(mStop);
                copyStart.mData[a] = worked[a]->Evaluate(mStart);
                copyStop.mData[a] = worked[a]->Evaluate(mStop);
                const double index = given[a]->KeyFind(mStart);
                if (index > lastIndex) lastIndex = index;
            }
            FbxVector4 offsetStart(0.0, 0.0, 0.0, 0.0), offsetStop(0.0, 0.0, 0.0, 0.0);
            bool flipStart = false;
            if (lastIndex > 0.0) {
                flipStart = EulerTurnOffset(order, offsetStart, copyStart, givenStart);
                // The end of the span moves with its start, so it is carried along before the stop
                // offset is measured. With a Y offset of 180, a Y of 30 becomes 150 if mirrored
                // and 210 if not.
                copyStop.mData[0] += offsetStart.mData[0];
                copyStop.mData[1] = flipStart ? offsetStart.mData[1] - copyStop.mData[1]
                                              : offsetStart.mData[1] + copyStop.mData[1];
                copyStop.mData[2] += offsetStart.mData[2];
            }
            const bool flipStop = EulerTurnOffset(order, offsetStop, givenStop, copyStop);
            for (int a = 0; a < 3 && ok; ++a)
                ok = result[a]->ReplaceWithOffset(worked[a], mStart, mStop, static_cast<float>(offsetStart.mData[a]),
                                                  a == 1 && flipStart, static_cast<float>(offsetStop.mData[a]),
                                                  a == 1 && flipStop);
        }
        // The step that can fail is done for all three curves before the first is overwritten; the
        // copying after it reports no failure.
        for (int a = 0; a < 3 && ok; ++a) ok = KFCurveReserveFor(given[a], result[a]);
        if (ok)
            for (int a = 0; a < 3; ++a) KFCurveCopyReserved(given[a], result[a]);
        // The clones are freed on success and failure alike, while the given and worked engine
        // curves still belong to their animation curves.
        for (KFCurve* curve : result) KFCurveDestroy(curve);
    }
    DestroyWorkingCopies(copies);
    if (!ok && status) status->SetCodeDefaultText(FbxStatus::InsufficientMemory);
    return ok;
}

}  // namespace orvan
