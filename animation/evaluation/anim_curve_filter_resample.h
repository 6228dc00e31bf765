#pragma once

#include "animation/evaluation/anim_curve_filter.h"

namespace orvan {

/// Replaces the keys of a curve inside the span by keys every period, with
/// the curve's own values; the keys outside the span stay.
class FbxAnimCurveFilterResample : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterResample();

    const char* GetName() const override { return "FCurve Resample"; }
    /// False with "Bad period" for a period of 0 or less (or one so small
    /// that the keys would not fit an int), with "Bad interval" for an empty
    /// span or a curve without keys and no span; the curve is then unchanged.
    [[nodiscard]] bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    void Reset() override;

    bool GetAlignOnPeriod() const { return mAlignOnPeriod; }
    void SetAlignOnPeriod(bool on) { mAlignOnPeriod = on; }
    FbxTime GetPeriod() const { return mPeriod; }
    void SetPeriod(FbxTime period) { mPeriod = period; }
    bool GetKeepKeyAttributes() const { return mKeepKeyAttributes; }
    void SetKeepKeyAttributes(bool on) { mKeepKeyAttributes = on; }

private:
    bool mAlignOnPeriod;
    FbxTime mPeriod;
    bool mKeepKeyAttributes;
};

}  // namespace orvan
