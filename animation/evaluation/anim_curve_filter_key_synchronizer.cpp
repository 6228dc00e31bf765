/*
 * Brings a group of curves onto a common set of key times. ApplyToCurves steps through the union
 * of all key times in the span and, at each one, inserts a key in every working copy with the
 * value the original curve has there. Only after all copies are complete and room is reserved in
 * every original are the results copied back, so a failure leaves the originals as they were.
 * NeedsApplyToCurves is the matching test and changes no curve.
 */
#include "animation/evaluation/anim_curve_filter_key_synchronizer.h"

#include <cmath>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve_algorithms.h"
#include "io/status.h"

namespace orvan {

bool FbxAnimCurveFilterKeySynchronizer::NeedsApplyToCurve(FbxAnimCurve*, FbxStatus*) { return false; }

bool FbxAnimCurveFilterKeySynchronizer::ApplyToCurve(FbxAnimCurve*, FbxStatus*) { return true; }

bool FbxAnimCurveFilterKeySynchronizer::NeedsApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    if (!curves || count < 2) return false;
    for (int i = 0; i < count; ++i)
        if (!curves[i]) return false;
    if (status) status->Clear();
    const int keys = curves[0]->KeyGetCount();
    for (int i = 1; i < count; ++i) {
        if (curves[i]->KeyGetCount() != keys) {
            if (status) status->SetCode(FbxStatus::UnknownError, "Key count is different in the Curves to be filtered");
            return true;
        }
    }
    // The counts are equal by now, so index j exists in every curve and comparing with the first
    // curve is enough.
    for (int j = 0; j < keys; ++j) {
        const FbxTime time = curves[0]->KeyGetTime(j);
        for (int i = 1; i < count; ++i) {
            if (curves[i]->KeyGetTime(j) != time) {
                if (status) status->SetCode(FbxStatus::UnknownError, "Keys are not synchronized");
                return true;
            }
        }
    }
    return false;
}

bool FbxAnimCurveFilterKeySynchronizer::ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    if (status) status->Clear();
    if (!curves || count < 2) {
        if (status) status->SetCode(FbxStatus::UnknownError, "No key were changed by filter");
        return false;
    }
    // The keys go into working copies while the curves keep their values to
    // be read; the curves take the result only once every copy is complete.
    FbxArray<FbxAnimCurve*> copies;
    auto fail = [&](int code) {
        DestroyWorkingCopies(copies);
        if (status) status->SetCodeDefaultText(code);
        return false;
    };
    int largest = 0;
    for (int i = 0; i < count; ++i) {
        FbxAnimCurve* copy = CreateWorkingCopy(curves[i], curves[i], "", true);
        if (!copy || copies.Add(copy) < 0) {
            // This copy never reached the list, so the cleanup in `fail` would miss it.
            if (copy) copy->Destroy();
            return fail(FbxStatus::InvalidParameter);
        }
        if (curves[i]->KeyGetCount() > largest) largest = curves[i]->KeyGetCount();
    }
    for (int i = 0; i < count; ++i) {
        // The largest single count is only a starting size. Curves with keys at {0, 10} and {5,
        // 15} need four keys each, which is why each insertion is still checked.
        if (!copies[i]->GetKFCurve()->ResizeKeyBuffer(largest)) return fail(FbxStatus::InsufficientMemory);
        copies[i]->KeyModifyBegin();
    }
    // The search looks for keys strictly after t, so t begins one tick before the span to include
    // a key exactly at its start. An unbounded start is not lowered; atLowest takes each curve's
    // first key instead.
    const bool unboundedStart = mStart <= kKFCurveUnboundedStart;
    FbxTime t = unboundedStart ? kKFCurveUnboundedStart : FbxTime(mStart.Get() - 1);
    bool atLowest = unboundedStart;
    bool ok = true;
    while (ok && t < mStop) {
        bool found = false;
        FbxTime next;
        // Finds the earliest key time after t over all curves. With keys at {0, 10} and {5, 10}
        // the passes give 0, 5 and 10, and then none is found. Since t grows with every pass, the
        // loop ends.
        for (int i = 0; i < count; ++i) {
            FbxAnimCurve* curve = curves[i];
            const int keys = curve->KeyGetCount();
            if (keys == 0) continue;
            int index = 0;
            if (!atLowest) {
                const double position = std::ceil(curve->KeyFind(t));
                index = position < 0.0 ? 0 : static_cast<int>(position);
                if (index > keys - 1) index = keys - 1;
                // A key exactly at t is not after it.
                if (curve->KeyGetTime(index) <= t && index < keys - 1) ++index;
            }
            const FbxTime time = curve->KeyGetTime(index);
            if ((atLowest || time > t) && (!found || time < next)) {
                next = time;
                found = true;
            }
        }
        if (!found || next > mStop) break;
        t = next;
        atLowest = false;
        for (int i = 0; i < count && ok; ++i) {
            const int index = copies[i]->KeyInsert(t);
            // Checking the time as well as the index makes sure that the value goes to the key
            // meant for t.
            ok = index >= 0 && copies[i]->KeyGetTime(index) == t;
            if (ok) copies[i]->KeySetValue(index, curves[i]->Evaluate(t));
        }
    }
    for (int i = 0; i < count; ++i) copies[i]->KeyModifyEnd();
    // Reserving can fail and copying into reserved room is not checked, so every reservation comes
    // before the first curve is overwritten.
    for (int i = 0; i < count && ok; ++i) ok = KFCurveReserveFor(curves[i]->GetKFCurve(), copies[i]->GetKFCurve());
    if (!ok) return fail(FbxStatus::InsufficientMemory);
    for (int i = 0; i < count; ++i) {
        curves[i]->KeyModifyBegin();
        KFCurveCopyReserved(curves[i]->GetKFCurve(), copies[i]->GetKFCurve());
        curves[i]->KeyModifyEnd();
    }
    DestroyWorkingCopies(copies);
    return true;
}

}  // namespace orvan
