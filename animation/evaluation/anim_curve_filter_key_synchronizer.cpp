#include "animation/evaluation/anim_curve_filter_key_synchronizer.h"

#include <cmath>

#include "animation/curves/anim_curve.h"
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
    // Every copy is made before any curve changes, so a curve that cannot be
    // copied leaves the whole group as it was.
    FbxArray<FbxAnimCurve*> copies;
    int largest = 0;
    for (int i = 0; i < count; ++i) {
        FbxAnimCurve* copy = CreateWorkingCopy(curves[i], curves[i], "", true);
        if (!copy || copies.Add(copy) < 0) {
            if (copy) copy->Destroy();
            DestroyWorkingCopies(copies);
            if (status) status->SetCodeDefaultText(FbxStatus::InvalidParameter);
            return false;
        }
        if (curves[i]->KeyGetCount() > largest) largest = curves[i]->KeyGetCount();
    }
    FbxArray<int> hints;
    for (int i = 0; i < count; ++i) {
        hints.Add(-1);
        curves[i]->ResizeKeyBuffer(largest);
        curves[i]->KeyModifyBegin();
    }
    const bool unboundedStart = mStart <= kKFCurveUnboundedStart;
    FbxTime t = unboundedStart ? kKFCurveUnboundedStart : FbxTime(mStart.Get() - 1);
    bool atLowest = unboundedStart;
    while (t < mStop) {
        bool found = false;
        FbxTime next;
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
        for (int i = 0; i < count; ++i) {
            const int index = curves[i]->KeyInsert(t);
            curves[i]->KeySetValue(index, copies[i]->Evaluate(t, &hints[i]));
        }
    }
    for (int i = 0; i < count; ++i) curves[i]->KeyModifyEnd();
    DestroyWorkingCopies(copies);
    return true;
}

}  // namespace orvan
