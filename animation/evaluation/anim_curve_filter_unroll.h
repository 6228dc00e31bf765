#pragma once

#include "animation/evaluation/anim_curve_filter.h"

namespace orvan {

/// Makes the three Euler curves of a rotation continuous: each key's angles
/// become the equivalent triple closest to the previous key's. Works only on
/// groups of exactly three curves.
class FbxAnimCurveFilterUnroll : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterUnroll();

    const char* GetName() const override { return "Unroll Filter"; }
    bool NeedsApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    bool NeedsApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
    /// Also records the node's layer type; false with the reason for a node
    /// without keys, one that is no Euler rotation or lacks three curves.
    bool NeedsApplyToCurveNode(FbxAnimCurveNode* node, FbxStatus* status = nullptr) override;
    bool NeedsApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status = nullptr) override;
    bool NeedsApplyToStack(FbxAnimStack* stack, FbxStatus* status = nullptr) override;
    [[nodiscard]] bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    /// The unroll of three curves; the given curves change only once the
    /// whole range has been worked out on copies. False, every curve
    /// unchanged, with the reason in the status.
    bool ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
    /// The node's tests, its rotation order taken, then the unroll of its
    /// three first curves (whose own failures are not reported here).
    bool ApplyToCurveNode(FbxAnimCurveNode* node, FbxStatus* status = nullptr) override;
    bool ApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status = nullptr) override;
    bool ApplyToStack(FbxAnimStack* stack, FbxStatus* status = nullptr) override;
    void Reset() override;

    double GetQualityTolerance() const { return mQualityTolerance; }
    void SetQualityTolerance(double tolerance) { mQualityTolerance = tolerance; }
    bool GetTestQuality() const { return mTestQuality; }
    void SetTestQuality(bool on) { mTestQuality = on; }
    bool GetResetFlippedTangents() const { return mResetFlippedTangents; }
    void SetResetFlippedTangents(bool on) { mResetFlippedTangents = on; }
    void SetRotationOrder(int order) { mRotationOrder = order; }

private:
    /// The node's tests shared by NeedsApplyToCurveNode and ApplyToCurveNode;
    /// fills the first curve of each channel that has one.
    bool CheckNode(FbxAnimCurveNode* node, FbxStatus* status, bool takeOrder, FbxArray<FbxAnimCurve*>& curves);
    /// The rotation between two triples in degrees, squared, over their Euler
    /// distance squared (100 when the triples coincide).
    static double Quality(const FbxVector4& previous, const FbxVector4& next);

    double mQualityTolerance;
    bool mTestQuality;
    bool mResetFlippedTangents;
    int mRotationOrder;
    int mNodeLayerType;
};

}  // namespace orvan
