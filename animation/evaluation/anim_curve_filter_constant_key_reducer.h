#pragma once

#include "animation/evaluation/anim_curve_filter.h"

namespace orvan {

class FbxIOSettings;

/// Removes keys that carry nothing because the curve stays flat around them:
/// a key goes when every key within two positions of it (inside the range)
/// lies within the tolerance of the run's reference value and, where cubic,
/// has flat automatic tangents. A curve node picks its tolerance by the kind
/// of transform channel it animates.
class FbxAnimCurveFilterConstantKeyReducer : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterConstantKeyReducer();

    const char* GetName() const override { return "Constant Key Reducer"; }
    /// False with "No key to be filtered" for a null curve or one without
    /// keys; true otherwise, even when nothing was removed.
    [[nodiscard]] bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    /// False, status untouched, for a node without keys, in quaternion mode,
    /// or whose keys are all Constant; else the base's answer.
    bool ApplyToCurveNode(FbxAnimCurveNode* node, FbxStatus* status = nullptr) override;
    void Reset() override;
    /// Takes the four precisions from the export options, or from the import
    /// options (which also keep one key); an option the tree lacks gives its
    /// default. Null settings change nothing.
    void ReadIOSettings(bool forExport, const FbxIOSettings* settings);

    double GetPrecision() const { return mPrecision; }
    void SetPrecision(double value) { mPrecision = value; }
    double GetTolerance() const { return mTolerance; }
    void SetTolerance(double value) { mTolerance = value; }
    double GetTranslationPrecision() const { return mTranslationPrecision; }
    void SetTranslationPrecision(double value) { mTranslationPrecision = value; }
    double GetRotationPrecision() const { return mRotationPrecision; }
    void SetRotationPrecision(double value) { mRotationPrecision = value; }
    double GetScalingPrecision() const { return mScalingPrecision; }
    void SetScalingPrecision(double value) { mScalingPrecision = value; }
    double GetDefaultPrecision() const { return mDefaultPrecision; }
    void SetDefaultPrecision(double value) { mDefaultPrecision = value; }
    bool GetKeepFirstAndLastKeys() const { return mKeepFirstAndLastKeys; }
    void SetKeepFirstAndLastKeys(bool on) { mKeepFirstAndLastKeys = on; }
    bool GetKeepOneKey() const { return mKeepOneKey; }
    void SetKeepOneKey(bool on) { mKeepOneKey = on; }
    void SetAutoKeysOnly(bool on) { mAutoKeysOnly = on; }

private:
    /// Whether every key within two of `index` (inside first .. last) fits
    /// [low, high] and, where cubic, is flat and automatic.
    bool WindowPasses(FbxAnimCurve& curve, int index, int first, int last, double low, double high) const;

    double mPrecision;
    double mTolerance;
    double mTranslationPrecision;
    double mRotationPrecision;
    double mScalingPrecision;
    double mDefaultPrecision;
    bool mKeepFirstAndLastKeys;
    bool mKeepOneKey;
    bool mAutoKeysOnly;
};

}  // namespace orvan
