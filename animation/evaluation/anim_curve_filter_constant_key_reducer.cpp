/*
 * Thins out keys on flat stretches of a curve. ApplyToCurve walks the span from its last key to
 * its first, gathers neighbouring keys that WindowPasses accepts into a run and removes each run
 * in one step. It compares against mTolerance, which ApplyToCurveNode replaces for the length of
 * one call with the precision that fits the node's name. ReadIOSettings fills those per-kind
 * precisions, so it affects filtering by node and not a direct call on a curve.
 */
#include "animation/evaluation/anim_curve_filter_constant_key_reducer.h"

#include <cstring>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve_node.h"
#include "animation/evaluation/anim_curve_node.h"
#include "io/io_settings.h"
#include "io/status.h"

namespace orvan {

namespace {

// The defaults are single-precision constants widened to double.
constexpr double kDefaultTolerance = static_cast<double>(0.009f);
constexpr double kDefaultTranslation = static_cast<double>(9e-05f);
constexpr double kDefaultScaling = static_cast<double>(0.004f);

/// True when the tree has at least one key and every key is Constant.
bool AllKeysConstant(const KFCurveNode* node, int& keys) {
    // Counts into `keys` across the whole tree, but stops at the first key that is not Constant,
    // so the count is complete only when the answer is true.
    if (const KFCurve* curve = node->GetCurve()) {
        for (int i = 0; i < curve->KeyGetCount(); ++i) {
            if (curve->KeyGetInterpolation(i) != kKFCurveInterpolationConstant) return false;
            ++keys;
        }
    }
    for (int i = 0; i < node->GetCount(); ++i)
        if (!AllKeysConstant(node->Get(i), keys)) return false;
    return true;
}

bool NameIs(const char* name, const char* shortName, const char* longName) {
    if (!name) return false;
    return std::strcmp(name, shortName) == 0 || std::strcmp(name, longName) == 0;
}

}  // namespace

// The fields have no initial values of their own, so a new one must be set in Reset as well.
FbxAnimCurveFilterConstantKeyReducer::FbxAnimCurveFilterConstantKeyReducer() { Reset(); }

void FbxAnimCurveFilterConstantKeyReducer::Reset() {
    FbxAnimCurveFilter::Reset();
    mPrecision = kDefaultTolerance;
    mTolerance = kDefaultTolerance;
    mTranslationPrecision = kDefaultTranslation;
    mRotationPrecision = kDefaultTolerance;
    mScalingPrecision = kDefaultScaling;
    mDefaultPrecision = kDefaultTolerance;
    mKeepFirstAndLastKeys = false;
    mKeepOneKey = false;
    mAutoKeysOnly = true;
}

// Neighbours outside first .. last are skipped rather than failed, so a key at the edge of the
// span is judged on fewer keys.
bool FbxAnimCurveFilterConstantKeyReducer::WindowPasses(FbxAnimCurve& curve, int index, int first, int last,
                                                        double low, double high) const {
    for (int k = index + 2; k >= index - 2; --k) {
        if (k > last || k < first) continue;
        if (curve.KeyGetInterpolation(k) & kKFCurveInterpolationCubic) {
            if (mAutoKeysOnly && !(curve.KeyGetTangentMode(k) & kKFCurveTangentAuto)) return false;
            // Comparing for equality and negating makes a slope that is not a number fail too.
            if (!(curve.KeyGetLeftAuto(k) == 0.0f) || !(curve.KeyGetRightAuto(k) == 0.0f)) return false;
        }
        const double value = curve.KeyGetValue(k);
        // Written so that a value that is not a number fails.
        if (!(value >= low && value <= high)) return false;
    }
    return true;
}

// Take flat keys with values 0 0 0 0 0 5. Key 5 fails because of its neighbour 4, and keys 4 and 3
// fail because the 5 is within two positions. Keys 2, 1 and 0 form one run and go, which leaves 0
// 0 5.
bool FbxAnimCurveFilterConstantKeyReducer::ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status) {
    if (status) status->Clear();
    if (!curve || curve->KeyGetCount() <= 0) {
        if (status) status->SetCode(FbxStatus::UnknownError, "No key to be filtered");
        return false;
    }
    const int first = GetStartKey(curve);
    int last = GetStopKey(curve);
    int i = last;
    int low = first;
    // The two end keys are no longer candidates, but WindowPasses still gets the full first ..
    // last and so compares against their values.
    if (mKeepFirstAndLastKeys) {
        low = first + 1;
        i = last - 1;
        if (i < 0) return true;
    }
    while (i >= low) {
        // The reference stays that of the run's first accepted key, so a slow drift cannot carry
        // the band along with it.
        const double reference = curve->KeyGetValue(i);
        const double bandLow = reference - mTolerance;
        const double bandHigh = reference + mTolerance;
        int run = 0;
        int runStart = i;
        while (true) {
            if (!WindowPasses(*curve, i, first, last, bandLow, bandHigh)) {
                --i;
                break;
            }
            ++run;
            runStart = i;
            --i;
            if (i < low) break;
        }
        if (run > 0) {
            // The run is compared with the whole curve's key count, so mKeepOneKey matters only
            // when every key would go. Keys outside the span are enough to take the plain removal.
            if (run != curve->KeyGetCount()) curve->KeyRemove(runStart, runStart + run - 1);
            else if (mKeepOneKey) curve->KeyRemove(first + 1, last);
            else curve->KeyClear();
            // Removal shifts the later keys down. `i` already lies below the run and stays valid,
            // but the upper end of the range has to follow.
            last -= run;
        }
    }
    return true;
}

bool FbxAnimCurveFilterConstantKeyReducer::ApplyToCurveNode(FbxAnimCurveNode* node, FbxStatus* status) {
    if (!node || !node->IsAnimated(false) || node->GetQuaternionInterpolation() != 0) return false;
    KFCurveNode* engine = node->GetKFCurveNode();
    if (!engine) return false;
    int keys = 0;
    // The walk also answers true for a tree without any key, hence the separate test of the count.
    if (AllKeysConstant(engine, keys) && keys > 0) {
        node->ReleaseKFCurveNode();
        return false;
    }
    const char* own = engine->GetName();
    const char* parent = engine->GetParent() ? engine->GetParent()->GetName() : "";
    double chosen = mDefaultPrecision;
    // The parent's name counts as much as the node's own, and rotation is tested first: a node
    // named "T" under a parent named "R" gets the rotation precision.
    if (NameIs(own, "R", "Lcl Rotation") || NameIs(parent, "R", "Lcl Rotation")) chosen = mRotationPrecision;
    else if (NameIs(own, "S", "Lcl Scaling") || NameIs(parent, "S", "Lcl Scaling")) chosen = mScalingPrecision;
    else if (NameIs(own, "T", "Lcl Translation") || NameIs(parent, "T", "Lcl Translation"))
        chosen = mTranslationPrecision;
    const double savedPrecision = mPrecision;
    const double savedTolerance = mTolerance;
    mPrecision = chosen;
    mTolerance = chosen;
    node->ReleaseKFCurveNode();
    // The call is qualified to reach the base version; an unqualified one would enter this
    // override again. The base ends in ApplyToCurve, which reads the tolerance set above.
    const bool result = FbxAnimCurveFilter::ApplyToCurveNode(node, status);
    mPrecision = savedPrecision;
    mTolerance = savedTolerance;
    return result;
}

void FbxAnimCurveFilterConstantKeyReducer::ReadIOSettings(bool forExport, const FbxIOSettings* settings) {
    if (!settings) return;
#define ORVAN_CST_KEY_RED_OPTION(side, leaf) side "|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|" leaf
    const struct {
        const char* exportPath;
        const char* importPath;
        double FbxAnimCurveFilterConstantKeyReducer::*field;
        double fallback;
    } kOptions[] = {
        {ORVAN_CST_KEY_RED_OPTION("Export", "CurveFilterCstKeyRedOPrec"),
         ORVAN_CST_KEY_RED_OPTION("Import", "CurveFilterCstKeyRedOPrec"),
         &FbxAnimCurveFilterConstantKeyReducer::mDefaultPrecision, 0.009},
        {ORVAN_CST_KEY_RED_OPTION("Export", "CurveFilterCstKeyRedTPrec"),
         ORVAN_CST_KEY_RED_OPTION("Import", "CurveFilterCstKeyRedTPrec"),
         &FbxAnimCurveFilterConstantKeyReducer::mTranslationPrecision, 9e-05},
        {ORVAN_CST_KEY_RED_OPTION("Export", "CurveFilterCstKeyRedRPrec"),
         ORVAN_CST_KEY_RED_OPTION("Import", "CurveFilterCstKeyRedRPrec"),
         &FbxAnimCurveFilterConstantKeyReducer::mRotationPrecision, 0.009},
        {ORVAN_CST_KEY_RED_OPTION("Export", "CurveFilterCstKeyRedSPrec"),
         ORVAN_CST_KEY_RED_OPTION("Import", "CurveFilterCstKeyRedSPrec"),
         &FbxAnimCurveFilterConstantKeyReducer::mScalingPrecision, 0.004},
    };
#undef ORVAN_CST_KEY_RED_OPTION
    // These fallbacks are double literals, while Reset uses widened floats. A missing option
    // therefore gives 0.009 and not the 0.0089999996 that Reset stores.
    for (const auto& option : kOptions)
        this->*option.field = settings->GetDoubleProp(forExport ? option.exportPath : option.importPath,
                                                      option.fallback);
    if (!forExport) mKeepOneKey = true;
}

}  // namespace orvan
