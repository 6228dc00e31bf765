/*
 * Checks how the classic evaluator blends animation layers and builds node transforms, using
 * expected values worked out by hand. Constant curves on a base layer and a second layer isolate
 * the blend arithmetic, first for single properties and then for a node's scaling and rotation.
 * Later tests add limits, look-at targets and a parent and child with pivots, compared with
 * matrices built outside the evaluator. The fixture makes the stack current once both layers
 * exist, and the table tests rebuild the whole scene for each case.
 */
#include "animation/evaluation/anim_eval_classic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/anim_scene.h"
#include "testing/hand_transform.h"

namespace orvan {
namespace {

const FbxTime kClassicOneSecond(FbxTime::kTicksPerSecond);

FbxDouble3 Double3Of(double x, double y, double z) {
    FbxDouble3 v;
    v.Set(x, y, z);
    return v;
}

FbxVector4 V(double x, double y, double z) { return FbxVector4(x, y, z, 0.0); }

double kPi() { return std::acos(-1.0); }

/// Gives channel i of the property's curve node in the layer a constant
/// curve of values[i]; channels past the list keep their values.
bool AnimateConstant(FbxAnimLayer* layer, FbxProperty& property, const std::vector<double>& values) {
    // Each curve gets a single key at 0 seconds and so holds its value at the one second mark
    // where the tests sample. A failure stops the loop with the earlier channels already animated.
    for (size_t c = 0; c < values.size(); ++c) {
        if (!testing::AnimateChannel(layer, property, static_cast<int>(c), {{0.0, values[c]}})) return false;
    }
    return true;
}

class AnimEvalClassicTest : public testing::AnimSceneTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        // The layer from the base fixture comes first in the stack and the one created below comes
        // second. The expected values depend on that order, because a layer blends onto the result
        // of those before it.
        mBase = mLayer;
        mEvaluator = mScene->GetAnimEvaluator();
        ASSERT_NE(mEvaluator, nullptr);
        mNode = FbxNode::Create(mScene, "node");
        ASSERT_NE(mNode, nullptr);
        ASSERT_TRUE(mScene->GetRootNode()->AddChild(mNode));
        mSecond = FbxAnimLayer::Create(mStack, "second");
        ASSERT_NE(mSecond, nullptr);
        mScene->SetCurrentAnimStack(mStack);
    }

    FbxAnimEvaluator* mEvaluator = nullptr;
    FbxNode* mNode = nullptr;
    FbxAnimLayer* mBase = nullptr;  // the stack's first layer
    FbxAnimLayer* mSecond = nullptr;
};

TEST_F(AnimEvalClassicTest, PropertyBlendingOverLayers) {
    // Marks an unused layer in both the mode and the value columns, so no case can use -1 as a
    // real base value.
    constexpr int kNone = -1;
    // With 10 below and 20 at a quarter weight, additive gives 10 + 5 = 15, override keeps only 20
    // * 0.25 = 5, and passthrough mixes 10 * 0.75 + 20 * 0.25 = 12.5. A mode outside the known
    // ones adds nothing and leaves 10.
    const struct {
        const char* name;
        double baseValue;  // kNone: the base layer does not animate the property
        double baseWeight;
        bool baseMuted;
        int secondMode;  // kNone: the second layer does not animate it
        double secondValue;
        double secondWeight;
        bool bypass;
        double expected;
    } kCases[] = {
        {"one additive layer at full weight", 10, 100, false, kNone, 0, 0, false, 10},
        {"one additive layer at half weight", 10, 50, false, kNone, 0, 0, false, 5},
        {"muted layer gives the static value", 10, 100, true, kNone, 0, 0, false, 1},
        {"override 25% of 20", 10, 100, false, 1, 20, 25, false, 5},
        {"override-passthrough 25% of 20 over 10", 10, 100, false, 2, 20, 25, false, 12.5},
        {"additive 25% of 20 over 10", 10, 100, false, 0, 20, 25, false, 15},
        {"bypass makes additive an override", 10, 100, false, 0, 20, 25, true, 5},
        {"unknown mode leaves the result", 10, 100, false, 7, 20, 25, false, 10},
        {"second layer alone starts from zero", kNone, 100, false, 0, 20, 50, false, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every case needs a scene without curves or layer settings from the one before. TearDown
        // must come first because SetUp overwrites the pointers, and the framework's own final
        // TearDown pairs with the last SetUp made here.
        TearDown();
        SetUp();
        // The static value is 1 so that it can be told from zero. The muted case must return it,
        // while a second layer alone must give 0 + 20 * 0.5 = 10 and not 11.
        mNode->LclTranslation.Set(Double3Of(1, 1, 1));
        if (c.baseValue != kNone) {
            ASSERT_TRUE(AnimateConstant(mBase, mNode->LclTranslation, {c.baseValue}));
        }
        mBase->Weight.Set(c.baseWeight);
        mBase->Mute.Set(c.baseMuted);
        if (c.secondMode != kNone) {
            ASSERT_TRUE(AnimateConstant(mSecond, mNode->LclTranslation, {c.secondValue}));
            mSecond->BlendMode.Set(c.secondMode);
            mSecond->Weight.Set(c.secondWeight);
            // The bypass is set per property type, so the vector type used by the translation has
            // to be named. It turns the additive case from 15 into 5.
            mSecond->SetBlendModeBypass(static_cast<int>(kFbxTypeVector), c.bypass);
        }
        FbxProperty& translation = mNode->LclTranslation;
        EXPECT_DOUBLE_EQ(mEvaluator->GetPropertyValue(translation, kClassicOneSecond).Get<FbxDouble3>()[0],
                         c.expected);
    }
}

TEST_F(AnimEvalClassicTest, WeightCurveDrivesTheLayerWeight) {
    ASSERT_TRUE(AnimateConstant(mBase, mNode->LclTranslation, {10}));
    mBase->Weight.Set(100.0);
    // The curve on the weight wins over the static 100 set above, so the result is 10 * 0.30 = 3.
    ASSERT_TRUE(AnimateConstant(mBase, mBase->Weight, {30}));
    EXPECT_DOUBLE_EQ(
        mEvaluator->GetPropertyValue(mNode->LclTranslation, kClassicOneSecond).Get<FbxDouble3>()[0], 3.0);
}

TEST_F(AnimEvalClassicTest, NodeBlendingOfScalingAndRotation) {
    // Accumulation 0 multiplies scalings and composes rotations as a whole, while 1 adds channel
    // by channel. Multiplying uses the weight as an exponent on the magnitude: 4 * 9^0.5 = 12 for
    // additive, and 4^0.5 * 9^0.5 = 6 for passthrough. The sign is lost, so -2 and 3 give 6. For
    // rotations by layer the weight scales the angle: override takes half of 60, and passthrough
    // stops halfway between 90 and 30.
    const struct {
        const char* name;
        bool scaling;  // else rotation
        std::vector<double> base, second;
        int mode, accumulation;
        double weight;
        FbxVector4 expected;
    } kCases[] = {
        {"multiply loses the sign", true, {-2, -2, -2}, {3, 3, 3}, 0, 0, 100, V(6, 6, 6)},
        {"multiply at half weight", true, {4, 4, 4}, {9, 9, 9}, 0, 0, 50, V(12, 12, 12)},
        {"multiply override-passthrough", true, {4, 4, 4}, {9, 9, 9}, 2, 0, 50, V(6, 6, 6)},
        {"additive scaling", true, {-2, -2, -2}, {3, 3, 3}, 0, 1, 100, V(1, 1, 1)},
        {"rotation by channel", false, {0, 0, 90}, {0, 0, 90}, 0, 1, 100, V(0, 0, 180)},
        {"rotation by layer", false, {0, 0, 90}, {0, 0, 90}, 0, 0, 100, V(0, 0, 180)},
        {"rotation by layer, override at half weight", false, {0, 0, 90}, {0, 0, 60}, 1, 0, 50, V(0, 0, 30)},
        {"rotation by layer, passthrough halfway", false, {0, 0, 90}, {0, 0, 30}, 2, 0, 50, V(0, 0, 60)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        FbxProperty& property = c.scaling ? static_cast<FbxProperty&>(mNode->LclScaling) : mNode->LclRotation;
        ASSERT_TRUE(AnimateConstant(mBase, property, c.base));
        ASSERT_TRUE(AnimateConstant(mSecond, property, c.second));
        mBase->Weight.Set(10.0);  // the base layer is taken unweighted
        mSecond->BlendMode.Set(c.mode);
        mSecond->Weight.Set(c.weight);
        mSecond->ScaleAccumulationMode.Set(c.accumulation);
        mSecond->RotationAccumulationMode.Set(c.accumulation);
        const FbxVector4 result = c.scaling ? mNode->EvaluateLocalScaling(kClassicOneSecond)
                                            : mNode->EvaluateLocalRotation(kClassicOneSecond);
        // Scalings and rotations added by channel are plain numbers, so 90 + 90 has to read as 180
        // in that very channel. Composed rotations may come back as different angles for the same
        // orientation.
        if (c.scaling || c.accumulation == 1) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(result[i], c.expected[i], 1e-9) << i;
        } else {
            // Compared as rotations: the Euler extraction may choose other angles.
            FbxAffineMatrix actual, expected;
            actual.SetROrdered(result, eEulerXYZ);
            expected.SetROrdered(c.expected, eEulerXYZ);
            // CompareWithTolerance returns 0 when the two matrices agree within the tolerance.
            EXPECT_EQ(actual.CompareWithTolerance(expected, 1e-9), 0);
        }
    }
}

// Each vector covers one case: translation is animated on the base layer, rotation only on the
// second layer, and scaling nowhere.
TEST_F(AnimEvalClassicTest, BaseLayerIsUnweightedAndOnlyAnimatedVectorsStartFromZero) {
    mNode->LclTranslation.Set(Double3Of(1, 1, 1));
    mNode->LclRotation.Set(Double3Of(5, 5, 5));
    mNode->LclScaling.Set(Double3Of(2, 2, 2));
    ASSERT_TRUE(AnimateConstant(mBase, mNode->LclTranslation, {4, 4, 4}));
    mBase->Weight.Set(50.0);
    ASSERT_TRUE(AnimateConstant(mSecond, mNode->LclRotation, {0, 0, 20}));
    mSecond->Weight.Set(50.0);
    mSecond->RotationAccumulationMode.Set(1);
    const FbxVector4 t = mNode->EvaluateLocalTranslation(kClassicOneSecond);
    const FbxVector4 r = mNode->EvaluateLocalRotation(kClassicOneSecond);
    const FbxVector4 s = mNode->EvaluateLocalScaling(kClassicOneSecond);
    // The base weight of 50 is ignored for node transforms, so X stays 4 instead of becoming 2.
    EXPECT_DOUBLE_EQ(t[0], 4.0);
    // An animated rotation starts from zero and not from the static 5, so X is 0 and Z is 0 + 20 *
    // 0.5 = 10.
    EXPECT_DOUBLE_EQ(r[0], 0.0);
    EXPECT_DOUBLE_EQ(r[2], 10.0);
    EXPECT_DOUBLE_EQ(s[1], 2.0);  // not animated: the static value
    // The no-time value evaluates static values only.
    EXPECT_DOUBLE_EQ(mNode->EvaluateLocalTranslation(FbxTimeInfinite)[0], 1.0);
}

TEST_F(AnimEvalClassicTest, LimitsClampTheEvaluatedValues) {
    ASSERT_TRUE(AnimateConstant(mBase, mNode->LclTranslation, {50, -50, 0}));
    mNode->TranslationActive.Set(true);
    mNode->TranslationMaxX.Set(true);
    mNode->TranslationMinY.Set(true);
    mNode->TranslationMax.Set(Double3Of(10, 0, 0));
    mNode->TranslationMin.Set(Double3Of(0, -5, 0));
    // The limits were set as properties, so this call has to follow those settings and come before
    // the evaluation that relies on them.
    mNode->UpdatePivotsAndLimitsFromProperties();
    const FbxVector4 t = mNode->EvaluateLocalTranslation(kClassicOneSecond);
    // Only the maximum of X and the minimum of Y are switched on, so 50 is cut to 10 and -50 is
    // raised to -5. The zeros given for the other axes must not clamp anything.
    EXPECT_DOUBLE_EQ(t[0], 10.0);
    EXPECT_DOUBLE_EQ(t[1], -5.0);
}

TEST_F(AnimEvalClassicTest, LookAtWithoutUpTargetUsesTheYAxis) {
    FbxNode* target = FbxNode::Create(mScene, "target");
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(mScene->GetRootNode()->AddChild(target));
    target->LclTranslation.Set(Double3Of(0, 0, 10));
    mNode->SetLookAtTarget(target);
    const FbxAffineMatrix aimed = mNode->EvaluateGlobalTransform(kClassicOneSecond, eFbxSourcePivot, true);
    // The node sits at the origin and the target on +Z, so the first row, the X axis, points along
    // (0, 0, 1). Y stays up, and the third row is their cross product, (-1, 0, 0).
    const double rows[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(aimed.Get(r, c), rows[r][c], 1e-12) << r << "," << c;
    // Asked without the target at the same time, the node must be back at identity, so the aimed
    // matrix may not leak into this result.
    EXPECT_TRUE(
        mNode->EvaluateGlobalTransform(kClassicOneSecond, eFbxSourcePivot, false, true).IsIdentity(1e-12));
}

// ---- Hand-built transforms (testing/hand_transform.h).

struct Pivots {
    // Filled by position in the tests, so reordering the fields would silently swap pivots and
    // offsets. The first four are positions, the last two Euler angles in degrees.
    FbxVector4 rotationOffset, rotationPivot, scalingOffset, scalingPivot, pre, post;
};

FbxAffineMatrix HandLocal(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s, const Pivots& p) {
    return testing::HandLocal({t, r, s, p.rotationOffset, p.rotationPivot, p.scalingOffset, p.scalingPivot, p.pre,
                               p.post, eEulerXYZ});
}

// Writes the same numbers to the node that HandLocal uses for the expected matrix. A field added
// to Pivots has to be passed on in both places, or the two sides describe different transforms.
void SetPivots(FbxNode* node, const Pivots& p) {
    node->SetRotationOffset(eFbxSourcePivot, p.rotationOffset);
    node->SetRotationPivot(eFbxSourcePivot, p.rotationPivot);
    node->SetScalingOffset(eFbxSourcePivot, p.scalingOffset);
    node->SetScalingPivot(eFbxSourcePivot, p.scalingPivot);
    node->SetPreRotation(eFbxSourcePivot, p.pre);
    node->SetPostRotation(eFbxSourcePivot, p.post);
    node->SetRotationActive(true);
}

TEST_F(AnimEvalClassicTest, AnimatedParentAndChildWithPivotsMatchTheHandProduct) {
    const Pivots parentPivots = {V(0.5, 0, 0), V(1, 2, 0), V(0, 0, 0.25), V(0, -1, 1), V(0, 0, 20), V(10, 0, 0)};
    const Pivots childPivots = {V(0, 1, 0), V(0.5, 0, -1), V(0.2, 0, 0), V(1, 1, 0), V(-15, 5, 0), V(0, 30, 0)};
    FbxNode* parent = mNode;
    FbxNode* child = FbxNode::Create(mScene, "child");
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(parent->AddChild(child));
    SetPivots(parent, parentPivots);
    SetPivots(child, childPivots);
    // With this inherit type the child takes over the parent's matrix whole, including its uneven
    // scaling, which is why the expected global below is the plain product of parent and child.
    child->SetInheritType(eFbxInheritRSrs);
    parent->LclTranslation.Set(Double3Of(1, 2, 3));
    parent->LclScaling.Set(Double3Of(2, 0.5, 1.5));
    child->LclTranslation.Set(Double3Of(4, -1, 2));
    child->LclScaling.Set(Double3Of(1.2, 0.8, 2));
    // The parent turns about Z from 0 to 60 degrees and the child about Y
    // from 90 to 30 over two seconds; the other angles are static.
    parent->LclRotation.Set(Double3Of(30, 0, 0));
    child->LclRotation.Set(Double3Of(0, 0, -10));
    ASSERT_NE(testing::AnimateChannel(mBase, parent->LclRotation, 2, {{0.0, 0.0}, {2.0, 60.0}}), nullptr);
    ASSERT_NE(testing::AnimateChannel(mBase, child->LclRotation, 1, {{0.0, 90.0}, {2.0, 30.0}}), nullptr);

    // Out of order, so that the cached parent must follow every time move;
    // past the last key the curves hold their last values.
    for (double seconds : {1.5, 0.0, 0.5, 2.0, 3.0, 0.5}) {
        SCOPED_TRACE(seconds);
        // Progress through the two seconds, held at 1 past the last key. At 1.5 seconds u is 0.75,
        // so the parent stands at 45 degrees about Z and the child at 90 - 45 = 45 about Y. At 3
        // seconds they stay at 60 and 30.
        const double u = std::min(seconds, 2.0) / 2.0;
        const FbxAffineMatrix parentLocal =
            HandLocal(V(1, 2, 3), V(30, 0, 60 * u), V(2, 0.5, 1.5), parentPivots);
        const FbxAffineMatrix childLocal =
            HandLocal(V(4, -1, 2), V(0, 90 - 60 * u, -10), V(1.2, 0.8, 2), childPivots);
        FbxTime time;
        time.SetSecondDouble(seconds);
        // The child is asked before the parent, so evaluating the child must itself bring the
        // parent to the new time. Asking in the other order would hide a stale parent.
        const FbxAffineMatrix childGlobal = child->EvaluateGlobalTransform(time);
        const FbxAffineMatrix parentGlobal = parent->EvaluateGlobalTransform(time);
        const FbxAffineMatrix expected = parentLocal.Multiply(childLocal);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(parentGlobal.Get(r, c), parentLocal.Get(r, c), 1e-9) << r << "," << c;
                EXPECT_NEAR(childGlobal.Get(r, c), expected.Get(r, c), 1e-9) << r << "," << c;
                EXPECT_NEAR(child->EvaluateLocalTransform(time).Get(r, c), childLocal.Get(r, c), 1e-9);
            }
    }
}

TEST_F(AnimEvalClassicTest, BlendHelpers) {
    double r[3] = {10, 10, 10};
    const double v[3] = {20, 20, 20};
    // Mode 2 is the passthrough blend on raw arrays: 10 * 0.75 + 20 * 0.25 = 12.5, the same figure
    // as in the layer table above.
    FbxAnimEvalClassic::BlendValues(r, v, 3, 0.25, 2);
    EXPECT_DOUBLE_EQ(r[0], 12.5);

    FbxQuaternion identity;
    // The identity has a zero angle and so no axis to recover. Scaling that angle must leave it
    // exactly as it was, hence the tolerance of 0.
    FbxAnimEvalClassic::ScaleQuaternionAngle(identity, 0.5);
    EXPECT_EQ(identity.CompareWithTolerance(FbxQuaternion(), 0.0), 0);
    // A w a rounding step above 1 is treated as 1 instead of giving NaN.
    FbxQuaternion overOne(0, 0, 0, 1.0 + 1e-15);
    FbxAnimEvalClassic::ScaleQuaternionAngle(overOne, 0.5);
    EXPECT_FALSE(std::isnan(overOne[3]));

    // A quaternion holds half the turn, so this is 90 degrees about Z. Halfway from the identity
    // is 45 degrees, which gives the sine and cosine of pi / 8 below.
    const FbxQuaternion half(0, 0, std::sin(kPi() / 4), std::cos(kPi() / 4));
    const FbxQuaternion s = FbxAnimEvalClassic::Slerp(FbxQuaternion(), half, 0.5);
    EXPECT_NEAR(s[2], std::sin(kPi() / 8), 1e-12);
    EXPECT_NEAR(s[3], std::cos(kPi() / 8), 1e-12);
    // Opposite quaternions from the identity give the second one.
    const FbxQuaternion opposite(0, 0, 0, -1);
    // The dot product of these two is -1, so the angle between them is pi and its sine, the
    // divisor in the usual slerp weights, vanishes. This case needs its own branch, which returns
    // the second quaternion whatever the fraction, here 0.3.
    EXPECT_EQ(FbxAnimEvalClassic::Slerp(FbxQuaternion(), opposite, 0.3).CompareWithTolerance(opposite, 0.0), 0);
}

}  // namespace
}  // namespace orvan
