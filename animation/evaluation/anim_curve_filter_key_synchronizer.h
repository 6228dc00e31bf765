#pragma once

#include "animation/evaluation/anim_curve_filter.h"

namespace orvan {

/// Gives every curve of a group a key at every time (inside the span) at
/// which any curve of the group has one, keeping each curve's shape.
class FbxAnimCurveFilterKeySynchronizer : public FbxAnimCurveFilter {
public:
    const char* GetName() const override { return "FCurve Key Synchronizer"; }
    /// One curve is always in step with itself.
    bool NeedsApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    /// False for fewer than two curves (status untouched) or when the keys
    /// already match; true, with the reason in the status, otherwise.
    bool NeedsApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
    [[nodiscard]] bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    /// False with "No key were changed by filter" for fewer than two curves;
    /// false, every curve unchanged, for a null curve or one whose working
    /// copy cannot be made (a curve in no scene).
    bool ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
};

}  // namespace orvan
