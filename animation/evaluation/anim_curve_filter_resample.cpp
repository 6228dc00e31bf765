/*
 * Resamples one curve at a fixed period by working on two scratch curves and merging the result
 * back. Period, curve and span are checked in that order, and a failed check returns before
 * anything is allocated. The given curve is written only by the final insert, so a failed sampling
 * step leaves its keys alone.
 */
#include "animation/evaluation/anim_curve_filter_resample.h"

#include <climits>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve_algorithms.h"
#include "io/status.h"

namespace orvan {

FbxAnimCurveFilterResample::FbxAnimCurveFilterResample() { Reset(); }

void FbxAnimCurveFilterResample::Reset() {
    FbxAnimCurveFilter::Reset();
    mAlignOnPeriod = false;
    mPeriod.SetTime(0, 0, 0, 1, 0, 0);
    mKeepKeyAttributes = false;
}

bool FbxAnimCurveFilterResample::ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status) {
    if (status) status->Clear();
    if (mPeriod.Get() <= 0) {
        if (status) status->SetCode(FbxStatus::UnknownError, "Bad period");
        return false;
    }
    KFCurve* engine = curve ? curve->GetKFCurve() : nullptr;
    if (!engine) {
        if (status) status->SetCodeDefaultText(FbxStatus::InvalidParameter);
        return false;
    }
    const int keys = engine->KeyGetCount();
    FbxTime start = mStart;
    FbxTime stop = mStop;
    // An open end falls back to the first or last key; without keys it stays open and is refused
    // below.
    if (start <= kKFCurveUnboundedStart) start = keys > 0 ? engine->KeyGetTime(0) : kKFCurveUnboundedStart;
    if (stop >= kKFCurveUnboundedStop) stop = keys > 0 ? engine->KeyGetTime(keys - 1) : kKFCurveUnboundedStop;
    if (start <= kKFCurveUnboundedStart || stop >= kKFCurveUnboundedStop) {
        if (status) status->SetCode(FbxStatus::UnknownError, "Bad interval");
        return false;
    }
    const int64_t period = mPeriod.Get();
    if (mAlignOnPeriod && start.Get() % period != 0) {
        // Rounds up to the next multiple: with period 10, start 25 gives m = 20 and becomes 30. A
        // start below one period gives m of 0 or less and stays.
        const int64_t m = (start.Get() / period) * period;
        if (m > 0 && m <= INT64_MAX - period) start = FbxTime(m + period);
    }
    // Also refuses a single-key curve with both ends open, and an aligned start that has passed
    // the stop.
    if (start >= stop) {
        if (status) status->SetCode(FbxStatus::UnknownError, "Bad interval");
        return false;
    }
    // More keys than an int counts: the period is too small for the span.
    const uint64_t steps = (static_cast<uint64_t>(stop.Get()) - static_cast<uint64_t>(start.Get())) /
                           static_cast<uint64_t>(period);
    if (steps > static_cast<uint64_t>(INT_MAX) - 2) {
        if (status) status->SetCode(FbxStatus::UnknownError, "Bad period");
        return false;
    }

    KFCurve* withKeys = KFCurveCreate();
    KFCurve* sampled = KFCurveCreate();
    bool ok = withKeys && sampled && withKeys->CopyFrom(engine, true) && sampled->CopyFrom(engine, false);
    if (ok) {
        ok = mKeepKeyAttributes ? KFCurveResampleKeepTangents(withKeys, sampled, start, stop, mPeriod, true)
                                : KFCurveResample(withKeys, sampled, start, stop, mPeriod,
                                                  kKFCurveInterpolationCubic, kKFCurveTangentAuto, true);
    }
    if (ok) ok = KFCurveInsertCurve(engine, sampled, engine);
    // Reached on success and failure alike, so an early return added after the creation would leak
    // both curves.
    KFCurveDestroy(withKeys);
    KFCurveDestroy(sampled);
    if (!ok && status) status->SetCodeDefaultText(FbxStatus::InsufficientMemory);
    return ok;
}

}  // namespace orvan
