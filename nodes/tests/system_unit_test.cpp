/*
 * Checks unit names, comparison and conversion factors on plain FbxSystemUnit values, then
 * converts small scenes and reads back what changed. The scene fixture hangs a chain of two nodes
 * below the root, because a conversion rescales the upper node while the lower one normally
 * inherits that scale. Curves made through AnimateChannel share one layer per test and hold the
 * same two keys, so expected results can be worked out by hand. The factor is the old scale over
 * the new one, as in 1 / 100 = 0.01 from centimetres to metres.
 */
#include "nodes/system_unit.h"

#include <gtest/gtest.h>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/affine_matrix.h"
#include "nodes/camera.h"
#include "nodes/global_settings.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/anim_scene.h"

namespace orvan {
namespace {

TEST(FbxSystemUnitTest, PredefinedTableNamesAndLabels) {
    const struct {
        double scale;
        const char* shortName;
        const char* longName;
        const char* plural;
    } kRows[] = {
        {0.1, "mm", "millimeter", "Millimeters"},
        {1.0, "cm", "centimeter", "Centimeters"},
        {10.0, "dm", "decimeter", "Decimeters"},
        {100.0, "m", "meter", "Meters"},
        {100000.0, "km", "kilometer", "Kilometers"},
        {2.54, "in", "inch", "Inches"},
        {30.48, "ft", "foot", "Feet"},
        {91.44, "yd", "yard", "Yards"},
        {160934.4, "mi", "mile", "Miles"},
    };
    // Rows are matched to PredefinedUnits by position, so kRows must keep the table's order. Later
    // tests use the same positions as bare numbers: 2 is the decimetre, 3 the metre, 5 the inch.
    int index = 0;
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.shortName);
        const FbxSystemUnit& unit = FbxSystemUnit::PredefinedUnits[index++];
        EXPECT_EQ(unit.GetScaleFactor(), row.scale);
        EXPECT_EQ(unit.GetMultiplier(), 1.0);
        EXPECT_STREQ(unit.GetUnitName(true), row.shortName);
        EXPECT_STREQ(unit.GetUnitName(false), row.longName);
        EXPECT_STREQ(unit.GetUnitLabelPlural(), row.plural);
    }
}

TEST(FbxSystemUnitTest, NamesMatchWithinTolerance) {
    // 100.0000005 is 5e-7 away from the metre and still gets its name, while 100.00001 is 1e-5
    // away and does not.
    EXPECT_STREQ(FbxSystemUnit(100.0000005, 1.0).GetUnitName(true), "m");
    EXPECT_STREQ(FbxSystemUnit(100.0000005, 1.0).GetUnitLabelPlural(), "Meters");
    EXPECT_STREQ(FbxSystemUnit(100.00001, 1.0).GetUnitName(true), "custom unit");
    // The scale alone is the metre's, but a multiplier other than 1 takes the predefined name
    // away.
    EXPECT_STREQ(FbxSystemUnit(100.0, 2.0).GetUnitName(false), "custom unit");
    EXPECT_STREQ(FbxSystemUnit(100.0, 2.0).GetUnitLabelPlural(), "Custom unit");
    // Scale and multiplier are each compared with a tolerance. Here both differ by 9e-7 and pass;
    // in the next check a multiplier off by 2e-6 is enough to fail.
    EXPECT_TRUE(FbxSystemUnit(2.54, 1.0).IsEqual(FbxSystemUnit(2.5400009, 1.0000009)));
    EXPECT_FALSE(FbxSystemUnit(2.54, 1.0).IsEqual(FbxSystemUnit(2.54, 1.000002)));
    EXPECT_TRUE(FbxSystemUnit().IsEqual(FbxSystemUnit(1.0, 1.0)));
}

TEST(FbxSystemUnitTest, ConversionFactorGuardsOnlyTheDividend) {
    const FbxSystemUnit cm(1.0);
    EXPECT_EQ(FbxSystemUnit(100.0).GetConversionFactorTo(cm), 100.0);
    EXPECT_EQ(FbxSystemUnit(2.54).GetConversionFactorTo(cm), 2.54);
    EXPECT_EQ(cm.GetConversionFactorTo(FbxSystemUnit(2.54)), 1.0 / 2.54);
    // A dividend too close to zero is replaced by the double epsilon carrying its sign, and an
    // exact zero takes the negative one. Divided by 1.0, that epsilon comes out unchanged.
    EXPECT_EQ(FbxSystemUnit(0.0).GetConversionFactorTo(cm), -2.220446049250313e-16);
    EXPECT_EQ(FbxSystemUnit(1e-20).GetConversionFactorTo(cm), 2.220446049250313e-16);
    EXPECT_EQ(FbxSystemUnit(-1e-20).GetConversionFactorTo(cm), -2.220446049250313e-16);
    EXPECT_EQ(cm.GetConversionFactorFrom(FbxSystemUnit(100.0)), 100.0);
    EXPECT_EQ(cm.GetConversionFactorFrom(FbxSystemUnit(0.0)), -2.220446049250313e-16);
    // The static form takes the divisor first and the dividend second, the reverse of how
    // GetConversionFactorTo reads. The guard follows the dividend, so in the next check it acts on
    // the second argument.
    EXPECT_EQ(FbxSystemUnit::ConversionFactor(2.54, 1.0), 1.0 / 2.54);
    EXPECT_EQ(FbxSystemUnit::ConversionFactor(1.0, 1e-20), 2.220446049250313e-16);
}

TEST(FbxSystemUnitTest, ConversionFactorTable) {
    const struct {
        int from, to;
        // The expected factor is the scale of `from` over that of `to`: foot to inch is 30.48 /
        // 2.54 = 12, and mile to foot is 160934.4 / 30.48 = 5280. Such quotients may round in the
        // last bits, hence the comparison with EXPECT_DOUBLE_EQ.
        double factor;
    } kCases[] = {{3, 1, 100.0}, {5, 1, 2.54}, {1, 5, 1.0 / 2.54}, {0, 3, 0.001},
                  {6, 5, 12.0},  {4, 3, 1000.0}, {8, 6, 5280.0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        const FbxSystemUnit& from = FbxSystemUnit::PredefinedUnits[c.from];
        const FbxSystemUnit& to = FbxSystemUnit::PredefinedUnits[c.to];
        EXPECT_DOUBLE_EQ(from.GetConversionFactorTo(to), c.factor);
        EXPECT_DOUBLE_EQ(to.GetConversionFactorFrom(from), c.factor);
    }
}

// ---- Conversion of a scene

class FbxSystemUnitSceneTest : public testing::SceneTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function alone; without this wrapper
        // the lines below would go on to use a scene that may not exist.
        ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
        ASSERT_NE(mScene->GetGlobalSettings(), nullptr);
        mTop = AddNode(mScene->GetRootNode(), "top");
        mChild = AddNode(mTop, "child");
    }

    FbxNode* AddNode(FbxNode* parent, const char* name) {
        FbxNode* node = FbxNode::Create(mScene, name);
        // EXPECT rather than ASSERT, since fatal assertions can be used only in functions
        // returning void.
        EXPECT_TRUE(parent->AddChild(node));
        return node;
    }
    /// A curve on `channel` of the property's curve node in a new stack's
    /// base layer, with keys of values 10 and 20.
    FbxAnimCurve* AnimateChannel(FbxProperty& property, int channel) {
        // The stack and layer are made on first use and shared by later curves of the test. Each
        // test gets a fresh fixture, so mLayer starts null again.
        if (!mLayer) {
            FbxAnimStack* stack = FbxAnimStack::Create(mScene, "stack");
            mLayer = FbxAnimLayer::Create(mScene, "base");
            EXPECT_TRUE(stack->AddMember(mLayer));
        }
        // A second channel of the same property has to join the curve node already there, or the
        // property would end up with two.
        FbxAnimCurveNode* curveNode = ExistingCurveNode(property);
        if (!curveNode) curveNode = mLayer->CreateCurveNode(property);
        EXPECT_NE(curveNode, nullptr);
        FbxAnimCurve* curve = FbxAnimCurve::Create(mScene, "");
        curve->KeyModifyBegin();
        for (int i = 0; i < 2; ++i) {
            const int index = curve->KeyAdd(FbxTime(i * 1000));
            // Key 0 gets the value 10 and key 1 gets 20, both with slopes of 4, so a test can see
            // values and tangents being scaled.
            curve->KeySet(index, FbxTime(i * 1000), 10.0f * (i + 1), kKFCurveInterpolationCubic, kKFCurveTangentUser,
                          4.0f, 4.0f);
        }
        curve->KeyModifyEnd();
        EXPECT_TRUE(curveNode->ConnectToChannel(curve, channel));
        return curve;
    }
    FbxAnimCurveNode* ExistingCurveNode(FbxProperty& property) {
        for (int i = 0; i < property.GetSrcObjectCount(); ++i)
            if (property.GetSrcObject(i)->GetClassId().Is(FbxAnimCurveNode::ClassId))
                return static_cast<FbxAnimCurveNode*>(property.GetSrcObject(i));
        return nullptr;
    }

    FbxNode* mTop = nullptr;
    FbxNode* mChild = nullptr;
    FbxAnimLayer* mLayer = nullptr;
};

void ExpectTriple(const FbxDouble3& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v[0], x);
    EXPECT_DOUBLE_EQ(v[1], y);
    EXPECT_DOUBLE_EQ(v[2], z);
}

TEST_F(FbxSystemUnitSceneTest, CentimetresToMetres) {
    mTop->LclTranslation.Set(FbxDouble3{{100.0, 0.0, 0.0}});
    mChild->LclTranslation.Set(FbxDouble3{{5.0, 6.0, 7.0}});
    FbxCamera* camera = FbxCamera::Create(mScene, "camera");
    mChild->SetNodeAttribute(camera);
    camera->NearPlane.Set(10.0);
    camera->FarPlane.Set(4000.0);
    mTop->GetTransformCache().GetTranslationLimits().SetMax(FbxVector4(200.0, 300.0, 400.0, 0.0));
    FbxAnimCurve* topCurve = AnimateChannel(mTop->LclTranslation, 0);
    FbxAnimCurve* childCurve = AnimateChannel(mChild->LclTranslation, 0);
    // Confirms the slope before the conversion, so that the 0.04 expected later can only come from
    // scaling 4 by 0.01.
    ASSERT_FLOAT_EQ(topCurve->KeyGetRightDerivative(0), 4.0f);

    FbxSystemUnit::PredefinedUnits[3].ConvertScene(mScene);
    ExpectTriple(mTop->LclTranslation.Get(), 1.0, 0.0, 0.0);
    ExpectTriple(mTop->LclScaling.Get(), 0.01, 0.01, 0.01);
    // The child keeps its numbers because the 0.01 now in its parent's scaling already shrinks it;
    // converting both would apply the factor twice.
    ExpectTriple(mChild->LclTranslation.Get(), 5.0, 6.0, 7.0);
    ExpectTriple(mChild->LclScaling.Get(), 1.0, 1.0, 1.0);
    // Clip planes are distances of the camera itself, so they are converted even though the node
    // carrying it is left alone: 10 * 0.01 = 0.1.
    EXPECT_DOUBLE_EQ(camera->NearPlane.Get(), 0.1);
    EXPECT_DOUBLE_EQ(camera->FarPlane.Get(), 40.0);
    FbxVector4 maximum;
    mTop->GetTransformCache().GetTranslationLimits().GetMax(&maximum);
    EXPECT_DOUBLE_EQ(maximum[2], 4.0);
    // Key 1 goes from 20 to 0.2 along with the top node's translation, while the child's curve
    // stays at 20 like the child's own translation.
    EXPECT_FLOAT_EQ(topCurve->KeyGetValue(1), 0.2f);
    EXPECT_FLOAT_EQ(topCurve->KeyGetRightDerivative(0), 0.04f);
    EXPECT_FLOAT_EQ(childCurve->KeyGetValue(1), 20.0f);
    EXPECT_EQ(mScene->GetGlobalSettings()->UnitScaleFactor.Get(), 100.0);
    EXPECT_EQ(mScene->GetGlobalSettings()->OriginalUnitScaleFactor.Get(), 1.0);
}

TEST_F(FbxSystemUnitSceneTest, TheSameUnitOnlyRecordsTheUnits) {
    mTop->LclTranslation.Set(FbxDouble3{{100.0, 0.0, 0.0}});
    // A value that fits neither unit, so the test can tell that the conversion overwrites it with
    // the scene's previous scale of 1.
    mScene->GetGlobalSettings()->OriginalUnitScaleFactor.Set(7.0);
    // 1e-7 away from the current unit counts as the same unit, so nothing is rescaled, yet the
    // exact new scale is still recorded.
    FbxSystemUnit(1.0000001).ConvertScene(mScene);
    ExpectTriple(mTop->LclTranslation.Get(), 100.0, 0.0, 0.0);
    ExpectTriple(mTop->LclScaling.Get(), 1.0, 1.0, 1.0);
    EXPECT_EQ(mScene->GetGlobalSettings()->OriginalUnitScaleFactor.Get(), 1.0);
    EXPECT_EQ(mScene->GetGlobalSettings()->UnitScaleFactor.Get(), 1.0000001);
}

TEST_F(FbxSystemUnitSceneTest, ATargetWithoutPositiveScaleIsRefused) {
    mTop->LclTranslation.Set(FbxDouble3{{100.0, 0.0, 0.0}});
    for (double scale : {0.0, -1.0}) {
        SCOPED_TRACE(scale);
        FbxSystemUnit(scale).ConvertScene(mScene);
        FbxSystemUnit(scale).ConvertSubtree(mScene->GetRootNode(), FbxSystemUnit());
        ExpectTriple(mTop->LclTranslation.Get(), 100.0, 0.0, 0.0);
        ExpectTriple(mTop->LclScaling.Get(), 1.0, 1.0, 1.0);
        EXPECT_EQ(mScene->GetGlobalSettings()->UnitScaleFactor.Get(), 1.0);
    }
    // There is nothing to compare here: a null scene or root passes when the calls simply return.
    FbxSystemUnit(100.0).ConvertScene(nullptr);
    FbxSystemUnit(100.0).ConvertSubtree(nullptr, FbxSystemUnit());
}

TEST_F(FbxSystemUnitSceneTest, PivotsKeepTheScaledLocalTransform) {
    mTop->LclTranslation.Set(FbxDouble3{{10.0, -20.0, 30.0}});
    mTop->LclRotation.Set(FbxDouble3{{10.0, 20.0, 30.0}});
    mTop->LclScaling.Set(FbxDouble3{{2.0, 3.0, 4.0}});
    mTop->SetRotationActive(true);
    mTop->SetPreRotation(eFbxSourcePivot, FbxVector4(5.0, 0.0, 15.0, 0.0));
    mTop->SetRotationPivot(eFbxSourcePivot, FbxVector4(1.0, 2.0, 3.0, 0.0));
    mTop->SetRotationOffset(eFbxSourcePivot, FbxVector4(4.0, 5.0, 6.0, 0.0));
    mTop->SetScalingPivot(eFbxSourcePivot, FbxVector4(7.0, 8.0, 9.0, 0.0));
    const FbxAffineMatrix before = mTop->EvaluateLocalTransform(FbxTimeInfinite, eFbxSourcePivot, false, true);
    ASSERT_FALSE(before.IsIdentity());
    const double f = 1.0 / 2.54;
    FbxSystemUnit::PredefinedUnits[5].ConvertScene(mScene);
    const FbxAffineMatrix after = mTop->EvaluateLocalTransform(FbxTimeInfinite, eFbxSourcePivot, false, true);
    // Scaling is applied outside the old transform, so the offsets caused by pivots and rotation
    // must shrink by 1 / 2.54 together with the translation and the axes.
    const FbxAffineMatrix expected =
        FbxAffineMatrix(FbxVector4(), FbxVector4(), FbxVector4(f, f, f, 0.0)).Multiply(before);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(after.Get(row, column), expected.Get(row, column), 1e-9) << row << ", " << column;
}

TEST_F(FbxSystemUnitSceneTest, LightIntensityFollowsTheDecayType) {
    const struct {
        // Key 1 starts at 20 and is multiplied by 0.1 once per step of the decay type: type 0
        // leaves 20, and type 2 gives 20 * 0.1 * 0.1 = 0.2.
        int decay;
        float value;
    } kCases[] = {{0, 20.0f}, {1, 2.0f}, {2, 0.2f}, {3, 0.02f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.decay);
        FbxNode* node = AddNode(mChild, "lamp");
        FbxLight* light = FbxLight::Create(mScene, "light");
        node->SetNodeAttribute(light);
        light->DecayType.Set(c.decay);
        light->Intensity.Set(100.0);
        FbxAnimCurve* curve = AnimateChannel(light->Intensity, 0);
        // The previous round left the scene in decimetres; without this reset the next conversion
        // would find the same unit and scale nothing.
        mScene->GetGlobalSettings()->SetSystemUnit(FbxSystemUnit(1.0));
        FbxSystemUnit::PredefinedUnits[2].ConvertScene(mScene);  // f = 0.1
        EXPECT_FLOAT_EQ(curve->KeyGetValue(1), c.value);
        // The curve's keys are converted, but the static value of the property is not.
        EXPECT_EQ(light->Intensity.Get(), 100.0);
        node->Destroy(true);
    }
}

TEST_F(FbxSystemUnitSceneTest, MultiplierAndRrsScaling) {
    FbxNode* rrs = AddNode(mChild, "rrs");
    rrs->SetInheritType(2);
    FbxSystemUnit(100.0, 2.0).ConvertScene(mScene);
    // The factor 1 / 100 is multiplied by the target's multiplier 2, giving 0.02.
    ExpectTriple(mTop->LclScaling.Get(), 0.02, 0.02, 0.02);
    ExpectTriple(mChild->LclScaling.Get(), 1.0, 1.0, 1.0);
    // With inherit type 2 this node gets the factor in its own scaling despite its depth, unlike
    // the child above it.
    ExpectTriple(rrs->LclScaling.Get(), 0.02, 0.02, 0.02);
    EXPECT_EQ(mScene->GetGlobalSettings()->GetSystemUnit().GetMultiplier(), 1.0);
}

}  // namespace
}  // namespace orvan
