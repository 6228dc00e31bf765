#pragma once

#include "animation/evaluation/anim_curve_filter.h"
#include "core/affine_matrix.h"
#include "nodes/node.h"

namespace orvan {

/// Thirteen matrices of a node's local transform arrangement (slot 11 the
/// rotation pivot, 12 the scaling pivot, 8 the scaling offset, 3 and 4 the
/// pre- and post-rotation, 9 and 10 their stand-ins ...), each with a flag
/// saying it is the identity and so left out of every product.
class FbxPivotMatrixSet {
public:
    static constexpr int kSlotCount = 13;

    FbxPivotMatrixSet();

    /// Stores the matrix and whether it is the identity (within 1e-6); a
    /// slot outside 0-12 is ignored.
    void SetMatrix(int slot, const FbxAffineMatrix& matrix);
    /// The slot's matrix as products use it: the identity while its flag is set.
    FbxAffineMatrix GetMatrix(int slot) const;
    bool IsIdentity(int slot) const { return slot < 0 || slot >= kSlotCount || mIdentity[slot]; }
    bool IsAllIdentity() const { return mAllIdentity; }
    /// Every slot is treated as the identity again until set.
    void ResetToIdentity();
    /// No slot differs by more than 1e-6.
    bool Equals(const FbxPivotMatrixSet& other) const;

private:
    FbxAffineMatrix mMatrices[kSlotCount];
    bool mIdentity[kSlotCount];
    bool mAllIdentity;
};

/// Re-expresses a node's nine transform curves from the source pivot set to
/// the destination set: at every period it builds the local matrix from the
/// curves with the source set, decomposes it with the destination set and
/// writes the results as new keys; then it can unroll and resample the
/// rotation and reduce constant keys.
class FbxAnimCurveFilterMatrixConverter : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterMatrixConverter();

    const char* GetName() const override { return "FCurve Matrix Converter"; }
    bool NeedsApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    bool NeedsApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status = nullptr) override;
    bool NeedsApplyToStack(FbxAnimStack* stack, FbxStatus* status = nullptr) override;
    [[nodiscard]] bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    /// The nine curves translation X, Y, Z, rotation X, Y, Z, scaling X, Y,
    /// Z; false with "9 curves required" for another count.
    bool ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr) override;
    bool ApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status = nullptr) override;
    bool ApplyToStack(FbxAnimStack* stack, FbxStatus* status = nullptr) override;
    void Reset() override;

    /// True when none of the three nodes (translation, rotation, scaling) is null.
    virtual bool NeedsApplyToCurveNodes(FbxAnimCurveNode** nodes, FbxStatus* status = nullptr);
    /// Converts the three curve nodes' curves (a channel without curve gets
    /// one), writes the converted defaults into their channels, then runs
    /// the rotation and reduction steps. With equal sets and orders and no
    /// forced conversion: "No key were changed by filter" and false, the
    /// later steps still run. Channels whose curve ends without keys lose it.
    virtual bool ApplyToCurveNodes(FbxAnimCurveNode** nodes, FbxStatus* status = nullptr);
    /// Converts nine curves (order of ApplyToCurves) and the default vectors
    /// in place. False, every curve unchanged, for null curves, a curve in no
    /// scene, or a period of 0 or less ("Bad period") when a curve has keys.
    bool Convert(FbxAnimCurve** curves, FbxVector4& translation, FbxVector4& rotation, FbxVector4& scaling,
                 FbxStatus* status = nullptr);

    /// Convert with the status cleared first and the three default vectors
    /// (translation, rotation, scaling) in one record.
    bool Convert(FbxAnimCurve** curves, FbxVector4* defaults, FbxStatus* status = nullptr);

    void SetSourceMatrix(int slot, const FbxAffineMatrix& matrix) { mSource.SetMatrix(slot, matrix); }
    void SetDestinationMatrix(int slot, const FbxAffineMatrix& matrix) { mDestination.SetMatrix(slot, matrix); }
    void GetSourceMatrix(int slot, FbxAffineMatrix& matrix) const { matrix = mSource.GetMatrix(slot); }
    void GetDestinationMatrix(int slot, FbxAffineMatrix& matrix) const { matrix = mDestination.GetMatrix(slot); }
    FbxTime GetPeriod() const { return mPeriod; }
    void SetPeriod(FbxTime period) { mPeriod = period; }
    bool GetAlignOnPeriod() const { return mAlignOnPeriod; }
    void SetAlignOnPeriod(bool on) { mAlignOnPeriod = on; }
    bool GetResampleRotation() const { return mResampleRotation; }
    void SetResampleRotation(bool on) { mResampleRotation = on; }
    bool GetReduceKeys() const { return mReduceKeys; }
    void SetReduceKeys(bool on) { mReduceKeys = on; }
    int GetSourceRotationOrder() const { return mSourceOrder; }
    void SetSourceRotationOrder(int order) { mSourceOrder = order; }
    int GetDestinationRotationOrder() const { return mDestinationOrder; }
    void SetDestinationRotationOrder(int order) { mDestinationOrder = order; }
    bool GetSampleAtStop() const { return mSampleAtStop; }
    void SetSampleAtStop(bool on) { mSampleAtStop = on; }
    /// Set again by a conversion whose source set uses slot 8, 11 or 12.
    bool GetTranslationRewritten() const { return mTranslationRewritten; }
    void SetTranslationRewritten(bool on) { mTranslationRewritten = on; }
    bool GetForceConversion() const { return mForceConversion; }
    void SetForceConversion(bool on) { mForceConversion = on; }
    /// Given curves left without keys are disconnected but not destroyed, so
    /// that a caller taking the conversion back can connect them again.
    void SetKeepGivenCurves(bool on) { mKeepGivenCurves = on; }
    const FbxLimits& GetTranslationLimits() const { return mTranslationLimits; }
    void SetTranslationLimits(const FbxLimits& limits) { mTranslationLimits.Assign(limits); }
    const FbxLimits& GetRotationLimits() const { return mRotationLimits; }
    void SetRotationLimits(const FbxLimits& limits) { mRotationLimits.Assign(limits); }
    const FbxLimits& GetScalingLimits() const { return mScalingLimits; }
    void SetScalingLimits(const FbxLimits& limits) { mScalingLimits.Assign(limits); }
    FbxAnimCurveNode* GetQuaternionRotationNode() const { return mQuaternionRotationNode; }
    void SetQuaternionRotationNode(FbxAnimCurveNode* node) { mQuaternionRotationNode = node; }

private:
    /// The local matrix of one sample with the source set.
    FbxAffineMatrix Compose(const FbxVector4& translation, const FbxVector4& rotation, const FbxVector4& scaling);
    /// Translation, rotation (destination order) and scaling of `matrix`
    /// with the destination set.
    void Decompose(const FbxAffineMatrix& matrix, FbxVector4& translation, FbxVector4& rotation,
                   FbxVector4& scaling) const;
    /// One sample of the default values or of the curves: clamped, composed, decomposed.
    void ConvertValues(FbxVector4& translation, FbxVector4& rotation, FbxVector4& scaling);

    FbxPivotMatrixSet mSource;
    FbxPivotMatrixSet mDestination;
    FbxTime mPeriod;
    bool mAlignOnPeriod;
    bool mResampleRotation;
    bool mReduceKeys;
    int mSourceOrder;
    int mDestinationOrder;
    bool mSampleAtStop;
    bool mTranslationRewritten;
    bool mForceConversion;
    bool mKeepGivenCurves = false;
    FbxLimits mTranslationLimits;
    FbxLimits mRotationLimits;
    FbxLimits mScalingLimits;
    FbxAnimCurveNode* mQuaternionRotationNode;
};

}  // namespace orvan
