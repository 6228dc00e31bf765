/*
 * Tests how an axis system is built from a preset number or from up, front and handedness values,
 * and how it converts points and whole scenes into itself. The first fixture keeps one global
 * settings object that doubles as a probe: a system is written to it and six plain integers are
 * read back. The scene fixture hangs a child below a top node, so that a change to one can be told
 * from a change to the other. In a conversion the object called is the target, while the source is
 * an argument or comes from the scene's global settings.
 */
#include "nodes/axis_system.h"

#include <climits>

#include <gtest/gtest.h>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/affine_matrix.h"
#include "nodes/camera.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {
namespace {

// Axes count from 0 for X to 2 for Z. The coord axis is the one that up and front leave over,
// signed so that coord x up = front in a right-handed system: {1, 1, 2, 1, 0, 1} is X x Y = Z.
struct Six {
    int upAxis, upSign, frontAxis, frontSign, coordAxis, coordSign;
};

// The six values of an axis system, read back through the properties that
// global settings write them to.
Six Values(FbxGlobalSettings& settings, const FbxAxisSystem& axisSystem) {
    // This overwrites the settings the fixture shares, so later reads in the same test see the
    // last system passed here.
    settings.SetAxisSystem(axisSystem);
    return Six{settings.UpAxis.Get(),    settings.UpAxisSign.Get(), settings.FrontAxis.Get(),
               settings.FrontAxisSign.Get(), settings.CoordAxis.Get(), settings.CoordAxisSign.Get()};
}

void ExpectSix(const Six& actual, const Six& expected) {
    EXPECT_EQ(actual.upAxis, expected.upAxis);
    EXPECT_EQ(actual.upSign, expected.upSign);
    EXPECT_EQ(actual.frontAxis, expected.frontAxis);
    EXPECT_EQ(actual.frontSign, expected.frontSign);
    EXPECT_EQ(actual.coordAxis, expected.coordAxis);
    EXPECT_EQ(actual.coordSign, expected.coordSign);
}

class FbxAxisSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        mSettings = FbxGlobalSettings::Create(mManager, "settings");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use mSettings
        // without checking it.
        ASSERT_NE(mSettings, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
    FbxGlobalSettings* mSettings = nullptr;
};

// With up and front fixed, the sign of the coord axis decides the handedness: rows 1 and 5 differ
// in nothing else and answer 0 and 1.
TEST_F(FbxAxisSystemTest, PresetsAndTheirHandedness) {
    const struct {
        Six values;
        int coordSystem;
    } kPresets[] = {
        {{2, 1, 1, -1, 0, 1}, 0}, {{1, 1, 2, 1, 0, 1}, 0}, {{2, 1, 1, -1, 0, 1}, 0}, {{1, 1, 2, 1, 0, 1}, 0},
        {{1, 1, 2, 1, 0, 1}, 0},  {{1, 1, 2, 1, 0, -1}, 1}, {{1, 1, 2, 1, 0, -1}, 1}, {{1, 1, 2, 1, 0, 1}, 0},
    };
    for (int preset = 0; preset < 8; ++preset) {
        SCOPED_TRACE(preset);
        // The eighth row covers a number that is no preset: 42 must give the default system, whose
        // values equal row 1. It has no entry in PresetAxisSystems, hence the bound of 7 below.
        const FbxAxisSystem axisSystem(preset == 7 ? 42 : preset);
        ExpectSix(Values(*mSettings, axisSystem), kPresets[preset].values);
        EXPECT_EQ(axisSystem.GetCoordSystem(), kPresets[preset].coordSystem);
        if (preset < 7) {
            EXPECT_TRUE(axisSystem == FbxAxisSystem::PresetAxisSystems[preset]);
        }
    }
    // Equality looks at axes and signs, not at the number a system was built from, so presets with
    // the same values are equal.
    EXPECT_TRUE(FbxAxisSystem(1).IsEqual(FbxAxisSystem(3)));
    EXPECT_TRUE(FbxAxisSystem(1).IsEqual(FbxAxisSystem()));
    EXPECT_TRUE(FbxAxisSystem(0).IsEqual(FbxAxisSystem(2)));
    EXPECT_TRUE(FbxAxisSystem(5).IsNotEqual(FbxAxisSystem(1)));
    EXPECT_TRUE(FbxAxisSystem(-1) == FbxAxisSystem());
}

// The front value picks among the axes that up leaves free: magnitude 1 is the first, 2 the
// second. For (2, 1, 0) up is Y, front is X and Z remains. Since Z x Y = -X, a right-handed system
// needs the Z sign to be -1.
TEST_F(FbxAxisSystemTest, FromVectors) {
    const struct {
        int up, front, coord;
        Six values;
    } kCases[] = {
        {2, 1, 0, {1, 1, 0, 1, 2, -1}},  {3, -2, 0, {2, 1, 1, -1, 0, 1}}, {3, -1, 0, {2, 1, 0, -1, 1, -1}},
        {2, 2, 0, {1, 1, 2, 1, 0, 1}},   {2, 2, 1, {1, 1, 2, 1, 0, -1}},  {-1, 1, 0, {0, -1, 1, 1, 2, -1}},
        // Magnitudes that name no axis give the default system.
        {0, 1, 0, {1, 1, 2, 1, 0, 1}},   {4, 1, 1, {1, 1, 2, 1, 0, 1}},   {2, 3, 1, {1, 1, 2, 1, 0, 1}},
        {2, 0, 1, {1, 1, 2, 1, 0, 1}},   {-4, -3, 1, {1, 1, 2, 1, 0, 1}},
        {INT_MIN, 1, 0, {1, 1, 2, 1, 0, 1}}, {2, INT_MIN, 0, {1, 1, 2, 1, 0, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.up << ", " << c.front << ", " << c.coord);
        const FbxAxisSystem axisSystem(c.up, c.front, c.coord);
        ExpectSix(Values(*mSettings, axisSystem), c.values);
        // The bounds are compared directly because INT_MIN has no absolute value in an int. Cases
        // outside them skip the handedness check: (4, 1, 1) asks for 1 but gets the default
        // system, which is 0.
        const bool meaningful = c.up != 0 && c.up > -4 && c.up < 4 && c.front != 0 && c.front > -3 && c.front < 3;
        if (meaningful) {
            EXPECT_EQ(axisSystem.GetCoordSystem(), c.coord);
        }
    }
    EXPECT_TRUE(FbxAxisSystem(3, -2, 0) == FbxAxisSystem(0));
}

TEST_F(FbxAxisSystemTest, UpAndFrontVectors) {
    const struct {
        int preset;
        int up, upSign, front, frontSign;
    } kCases[] = {{0, 3, 1, 2, -1}, {1, 2, 1, 2, 1}, {5, 2, 1, 2, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.preset);
        // The getters return a magnitude and pass the sign out by reference. Preset 0 has Z up,
        // which leaves X and Y; its front is -Y, the second of them, so the answer is 2 with sign
        // -1.
        int sign = 0;
        EXPECT_EQ(FbxAxisSystem(c.preset).GetUpVector(sign), c.up);
        EXPECT_EQ(sign, c.upSign);
        EXPECT_EQ(FbxAxisSystem(c.preset).GetFrontVector(sign), c.front);
        EXPECT_EQ(sign, c.frontSign);
    }
    // X up: Y is the first axis left, so the front parity is even.
    int sign = 0;
    const FbxAxisSystem xUp(-1, 1, 0);
    EXPECT_EQ(xUp.GetUpVector(sign), 1);
    EXPECT_EQ(sign, -1);
    EXPECT_EQ(xUp.GetFrontVector(sign), 1);
    EXPECT_EQ(sign, 1);
    // Every meaningful vector triple comes back through the getters.
    for (int up : {-3, -2, -1, 1, 2, 3})
        for (int front : {-2, -1, 1, 2})
            for (int coord : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << up << ", " << front << ", " << coord);
                const FbxAxisSystem axisSystem(up, front, coord);
                int upSign = 0, frontSign = 0;
                // Magnitude times sign must rebuild the constructor argument, for example 2 * -1 =
                // -2, for 6 * 4 * 2 = 48 combinations.
                EXPECT_EQ(axisSystem.GetUpVector(upSign) * upSign, up);
                EXPECT_EQ(axisSystem.GetFrontVector(frontSign) * frontSign, front);
                EXPECT_EQ(axisSystem.GetCoordSystem(), coord);
            }
}

// Copies the matrix into an affine one to use its MultT. With that call a translation would show
// in the result, so a stray one cannot hide.
FbxVector4 Transform(const FbxMatrix& matrix, double x, double y, double z) {
    FbxAffineMatrix affine;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) affine[row][column] = matrix.Get(row, column);
    return affine.MultT(FbxVector4(x, y, z, 1.0));
}

// Take (1, 2, 3) from preset 1 to preset 0. The up part 2 moves from Y to Z, the front part 3
// moves from Z to -Y, and X stays the coord axis, which gives (1, -3, 2).
TEST_F(FbxAxisSystemTest, ConversionMatricesBetweenPresets) {
    const struct {
        int from, to;
        double out[3];
    } kCases[] = {
        {1, 0, {1.0, -3.0, 2.0}},  // Y up into Z up
        {0, 1, {1.0, 3.0, -2.0}},  // Z up into Y up
        {1, 1, {1.0, 2.0, 3.0}},
        {1, 5, {-1.0, 2.0, 3.0}},  // right- into left-handed: X flips
        {5, 0, {-1.0, -3.0, 2.0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        FbxMatrix matrix;
        FbxAxisSystem(c.to).ComputeConversionMatrix(FbxAxisSystem(c.from), matrix);
        const FbxVector4 out = Transform(matrix, 1.0, 2.0, 3.0);
        // Exact comparison works because a change between signed axes needs no factors other than
        // 0, 1 and -1.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.out[i]) << i;
        EXPECT_EQ(matrix.Get(3, 3), 1.0);
        // Row 3 holds the translation, so zeros here mean that the origin stays where it is.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(matrix.Get(3, i), 0.0);
    }
}

TEST_F(FbxAxisSystemTest, MalformedAxisValuesConvertNothing) {
    // Axis values come from files unchecked; they must never index the basis.
    mSettings->UpAxis.Set(7);
    const FbxAxisSystem malformed = mSettings->GetAxisSystem();
    mSettings->UpAxis.Set(2);  // Z up, Z front: two roles on one axis
    const FbxAxisSystem sameAxes = mSettings->GetAxisSystem();
    for (const FbxAxisSystem* bad : {&malformed, &sameAxes}) {
        // The matrix starts with other contents, so the first call passes only if it really writes
        // the result instead of returning early. A malformed system is tried as source and then as
        // target.
        FbxMatrix matrix(FbxVector4(5.0, 5.0, 5.0, 0.0), FbxVector4(), FbxVector4(1.0, 1.0, 1.0, 0.0));
        FbxAxisSystem(0).ComputeConversionMatrix(*bad, matrix);
        EXPECT_TRUE(matrix.Equals(FbxMatrix()));
        bad->ComputeConversionMatrix(FbxAxisSystem(0), matrix);
        EXPECT_TRUE(matrix.Equals(FbxMatrix()));
    }
    int sign = 0;
    // An up axis of 7 answers 2, as Y up does, rather than 7 + 1.
    EXPECT_EQ(malformed.GetUpVector(sign), 2);

    // Extreme values answer a handedness without overflowing the axis difference.
    mSettings->UpAxis.Set(INT_MAX);
    mSettings->FrontAxis.Set(-1);
    EXPECT_EQ(mSettings->GetAxisSystem().GetCoordSystem(), 0);
    mSettings->UpAxis.Set(INT_MIN);
    mSettings->FrontAxis.Set(1);
    EXPECT_EQ(mSettings->GetAxisSystem().GetCoordSystem(), 1);
}

// ---- Conversion of a scene

class FbxAxisSystemSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        mScene = FbxScene::Create(mManager, "scene");
        ASSERT_NE(mScene, nullptr);
        mTop = FbxNode::Create(mScene, "top");
        mChild = FbxNode::Create(mScene, "child");
        ASSERT_TRUE(mScene->GetRootNode()->AddChild(mTop));
        // The child sits below top, not below the root, because a conversion rewrites the nodes
        // directly under the root and lets their descendants follow.
        ASSERT_TRUE(mTop->AddChild(mChild));
    }
    void TearDown() override { mManager->Destroy(); }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
    FbxNode* mTop = nullptr;
    FbxNode* mChild = nullptr;
};

void ExpectAxisTriple(const FbxDouble3& v, double x, double y, double z) {
    EXPECT_NEAR(v[0], x, 1e-12);
    EXPECT_NEAR(v[1], y, 1e-12);
    EXPECT_NEAR(v[2], z, 1e-12);
}

// Builds two keys of equal value with user tangents of slope 3. The slope is independent of the
// values, so a test can see whether a negated curve has its derivatives negated too.
FbxAnimCurve* KeyedCurve(FbxScene* scene, float value) {
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "");
    curve->KeyModifyBegin();
    for (int i = 0; i < 2; ++i) {
        const int index = curve->KeyAdd(FbxTime(i * 1000));
        curve->KeySet(index, FbxTime(i * 1000), value, kKFCurveInterpolationCubic, kKFCurveTangentUser, 3.0f, 3.0f);
    }
    curve->KeyModifyEnd();
    return curve;
}

TEST_F(FbxAxisSystemSceneTest, YUpToZUp) {
    mTop->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    mChild->LclTranslation.Set(FbxDouble3{{4.0, 5.0, 6.0}});
    FbxCamera* camera = FbxCamera::Create(mScene, "camera");
    mChild->SetNodeAttribute(camera);
    camera->Position.Set(FbxDouble3{{0.0, 0.0, 10.0}});
    camera->UpVector.Set(FbxDouble3{{0.0, 1.0, 0.0}});
    // This is a reference into the node's own limits, so the reads after the conversion see the
    // converted bounds without fetching them again.
    FbxLimits& limits = mTop->GetTransformCache().GetTranslationLimits();
    limits.SetMin(FbxVector4(-1.0, 0.0, 3.0, 0.0));
    limits.SetMax(FbxVector4(2.0, 5.0, 4.0, 0.0));
    limits.SetMinActive(true, true, false);
    limits.SetMaxActive(false, true, true);

    FbxAnimStack* stack = FbxAnimStack::Create(mScene, "stack");
    FbxAnimLayer* layer = FbxAnimLayer::Create(mScene, "base");
    ASSERT_TRUE(stack->AddMember(layer));
    FbxAnimCurveNode* curveNode = layer->CreateCurveNode(mTop->LclTranslation);
    ASSERT_NE(curveNode, nullptr);
    FbxAnimCurve* onY = KeyedCurve(mScene, 7.0f);
    FbxAnimCurve* onZ = KeyedCurve(mScene, 9.0f);
    ASSERT_TRUE(curveNode->ConnectToChannel(onY, 1));
    ASSERT_TRUE(curveNode->ConnectToChannel(onZ, 2));

    // Confirms the starting slope; without it the check for -3 below would not prove a change of
    // sign.
    ASSERT_FLOAT_EQ(onZ->KeyGetRightDerivative(0), 3.0f);

    FbxAxisSystem(0).ConvertScene(mScene);
    ExpectAxisTriple(mTop->LclTranslation.Get(), 1.0, -3.0, 2.0);
    // The child keeps its local values: the turn reaches it through its parent, and converting it
    // as well would apply the turn twice.
    ExpectAxisTriple(mChild->LclTranslation.Get(), 4.0, 5.0, 6.0);
    // The turn is stored as a pre-rotation of 90 degrees about X, which carries Y onto Z. A
    // pre-rotation counts only while rotation is active, so the conversion has to switch that on
    // for top.
    const FbxVector4& pre = mTop->GetPreRotation(eFbxSourcePivot);
    EXPECT_NEAR(pre[0], 90.0, 1e-9);
    EXPECT_NEAR(pre[1], 0.0, 1e-9);
    EXPECT_NEAR(pre[2], 0.0, 1e-9);
    EXPECT_TRUE(mTop->GetRotationActive());
    EXPECT_FALSE(mChild->GetRotationActive());
    // The camera's own vectors are converted although its node is not: (0, 0, 10) becomes (0, -10,
    // 0).
    ExpectAxisTriple(camera->Position.Get(), 0.0, -10.0, 0.0);
    ExpectAxisTriple(camera->UpVector.Get(), 0.0, 0.0, 1.0);

    // Curves change channel along with their axis. The old Y curve drives Z unchanged, while the
    // old Z curve drives Y and is negated in values and slopes. Channel 0 had no curve and gains
    // none.
    EXPECT_EQ(curveNode->GetCurve(2, 0), onY);
    EXPECT_EQ(curveNode->GetCurve(1, 0), onZ);
    EXPECT_EQ(curveNode->GetCurve(0, 0), nullptr);
    EXPECT_FLOAT_EQ(onY->KeyGetValue(0), 7.0f);
    EXPECT_FLOAT_EQ(onZ->KeyGetValue(0), -9.0f);
    EXPECT_FLOAT_EQ(onZ->KeyGetRightDerivative(0), -3.0f);

    FbxVector4 minimum, maximum;
    limits.GetMin(&minimum);
    limits.GetMax(&maximum);
    // New Y is minus old Z, so the range 3 to 4 becomes -4 to -3: negating swaps minimum and
    // maximum. New Z takes the old Y range 0 to 5.
    const double kMin[3] = {-1.0, -4.0, 0.0}, kMax[3] = {2.0, -3.0, 5.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(minimum[i], kMin[i]) << i;
        EXPECT_EQ(maximum[i], kMax[i]) << i;
    }
    bool minActive[3], maxActive[3];
    limits.GetMinActive(&minActive[0], &minActive[1], &minActive[2]);
    limits.GetMaxActive(&maxActive[0], &maxActive[1], &maxActive[2]);
    // Y takes the negated Z bounds (flags exchanged), Z takes the Y bounds.
    EXPECT_TRUE(minActive[0]);
    // The old Z maximum was active and its minimum was not, so after the swap Y has an active
    // minimum and an inactive maximum.
    EXPECT_TRUE(minActive[1]);
    EXPECT_TRUE(minActive[2]);
    EXPECT_FALSE(maxActive[0]);
    EXPECT_FALSE(maxActive[1]);
    EXPECT_TRUE(maxActive[2]);

    EXPECT_TRUE(mScene->GetGlobalSettings()->GetAxisSystem() == FbxAxisSystem(0));
    // OriginalUpAxis reads -1 after the conversion, not the 1 of the Y up source.
    EXPECT_EQ(mScene->GetGlobalSettings()->OriginalUpAxis.Get(), -1);
}

TEST_F(FbxAxisSystemSceneTest, LocalTransformOfATopNodeIsRotated) {
    mTop->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    mTop->LclRotation.Set(FbxDouble3{{10.0, 20.0, 30.0}});
    mTop->SetRotationActive(true);
    mTop->SetPreRotation(eFbxSourcePivot, FbxVector4(0.0, 45.0, 0.0, 0.0));
    mTop->SetPostRotation(eFbxSourcePivot, FbxVector4(5.0, 0.0, 0.0, 0.0));
    mTop->SetRotationPivot(eFbxSourcePivot, FbxVector4(1.0, 1.0, 2.0, 0.0));
    mTop->SetRotationOffset(eFbxSourcePivot, FbxVector4(0.5, 0.0, -1.0, 0.0));
    // The last argument forces a fresh evaluation, so the second call cannot return a result
    // cached before the conversion.
    const FbxAffineMatrix before = mTop->EvaluateLocalTransform(FbxTimeInfinite, eFbxSourcePivot, false, true);
    FbxAxisSystem(0).ConvertScene(mScene);
    const FbxAffineMatrix after = mTop->EvaluateLocalTransform(FbxTimeInfinite, eFbxSourcePivot, false, true);
    FbxMatrix m;
    FbxAxisSystem(0).ComputeConversionMatrix(FbxAxisSystem(1), m);
    FbxAffineMatrix rotation;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) rotation[row][column] = m.Get(row, column);
    // The expected matrix applies the axis change on the parent side of the whole local transform.
    // Pivot, offset and both extra rotations are non-zero so that a term the conversion missed
    // would show.
    const FbxAffineMatrix expected = rotation.Multiply(before);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(after.Get(row, column), expected.Get(row, column), 1e-9) << row << ", " << column;
    const FbxVector4& post = mTop->GetPostRotation(eFbxSourcePivot);
    EXPECT_EQ(post[0], 5.0);
}

// Stored pre- and post-rotations have no effect while rotation is inactive. Switching it on would
// bring them to life, so they are dropped first: X ends at 90, not 30 + 90 = 120, and the
// post-rotation is cleared.
TEST_F(FbxAxisSystemSceneTest, RotationInactiveNodesStartFromZero) {
    mTop->SetPreRotation(eFbxSourcePivot, FbxVector4(30.0, 0.0, 0.0, 0.0));
    mTop->SetPostRotation(eFbxSourcePivot, FbxVector4(0.0, 30.0, 0.0, 0.0));
    ASSERT_FALSE(mTop->GetRotationActive());
    FbxAxisSystem(0).ConvertScene(mScene);
    EXPECT_TRUE(mTop->GetRotationActive());
    EXPECT_NEAR(mTop->GetPreRotation(eFbxSourcePivot)[0], 90.0, 1e-9);
    EXPECT_EQ(mTop->GetPostRotation(eFbxSourcePivot)[1], 0.0);
}

TEST_F(FbxAxisSystemSceneTest, SameOrMalformedSystemsChangeNothing) {
    mTop->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    FbxGlobalSettings* settings = mScene->GetGlobalSettings();
    // A new scene already has the axes of preset 1, so nothing is done and rotation is not even
    // activated.
    FbxAxisSystem(1).ConvertScene(mScene);
    ExpectAxisTriple(mTop->LclTranslation.Get(), 1.0, 2.0, 3.0);
    EXPECT_FALSE(mTop->GetRotationActive());

    // No axis has number 9. Both entry points must leave the node alone, and the bad value stays
    // in the settings.
    settings->UpAxis.Set(9);
    FbxAxisSystem(0).ConvertScene(mScene);
    ExpectAxisTriple(mTop->LclTranslation.Get(), 1.0, 2.0, 3.0);
    EXPECT_EQ(settings->UpAxis.Get(), 9);
    FbxAxisSystem(0).ConvertSubtree(mScene->GetRootNode(), settings->GetAxisSystem());
    ExpectAxisTriple(mTop->LclTranslation.Get(), 1.0, 2.0, 3.0);
    FbxAxisSystem(0).ConvertScene(nullptr);
    FbxAxisSystem(0).ConvertSubtree(nullptr, FbxAxisSystem(1));

    // A subtree conversion leaves the global settings alone.
    settings->UpAxis.Set(1);
    FbxAxisSystem(0).ConvertSubtree(mScene->GetRootNode(), FbxAxisSystem(1));
    ExpectAxisTriple(mTop->LclTranslation.Get(), 1.0, -3.0, 2.0);
    EXPECT_TRUE(settings->GetAxisSystem() == FbxAxisSystem(1));
}

}  // namespace
}  // namespace orvan
