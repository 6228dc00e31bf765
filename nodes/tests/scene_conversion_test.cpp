// Conversions writers run before saving: pivots baked out, the older
// transform model, and unit and axis conversions, directly and under one
// "Fbx_Root" node.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "core/affine_matrix.h"
#include "core/matrix.h"
#include "geometry/cluster.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "geometry/skin.h"
#include "nodes/axis_system.h"
#include "nodes/camera.h"
#include "nodes/fbx_root_conversion.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "nodes/node_transform_helper.h"
#include "nodes/skeleton.h"
#include "nodes/system_unit.h"
#include "testing/anim_scene.h"

namespace orvan {
namespace {

using testing::AnimateChannel;

// Compares all 16 entries with the non-fatal EXPECT_NEAR, so one bad matrix reports every cell
// that is off instead of stopping at the first. The translation sits in row 3, so a failure there
// means the position moved, not the orientation or scale.
void ExpectMatrixNear(const FbxAffineMatrix& actual, const FbxAffineMatrix& expected, double tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.Get(r, c), expected.Get(r, c), tolerance) << "row " << r << " column " << c;
}

// Looks at x, y and z only. The fourth component is ignored on purpose: points in these tests
// carry 1 there and translations or angles carry 0, and both kinds are passed in.
void ExpectVectorNear(const FbxVector4& actual, double x, double y, double z, double tolerance = 1e-9) {
    EXPECT_NEAR(actual[0], x, tolerance);
    EXPECT_NEAR(actual[1], y, tolerance);
    EXPECT_NEAR(actual[2], z, tolerance);
}

FbxTime At(double seconds) {
    FbxTime t;
    t.SetSecondDouble(seconds);
    return t;
}

// Adds node and mesh builders and before-and-after measurement to the animated scene of the base
// fixture. A typical test builds a hierarchy, records World() or PlacedPoints(), runs a conversion
// from the root node and measures again.
class SceneConversionTest : public testing::AnimSceneTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp() only returns from that function. The wrapper
        // makes this one return too, so the next line does not use a scene or stack that was not
        // created.
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        mScene->SetCurrentAnimStack(mStack);
    }
    // Uses EXPECT rather than ASSERT because ASSERT macros need a function returning void. A
    // failed creation or parenting is recorded, but the test still goes on with the returned
    // pointer.
    FbxNode* AddNode(FbxNode* parent, const char* name) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_TRUE(node && parent->AddChild(node));
        return node;
    }
    // The mesh becomes the node's attribute, and the control points keep the order of the list, so
    // a point's index in PlacedPoints() is its position in the list given here. The mesh is
    // returned so that a test can attach it to a second node or add a skin to it.
    FbxMesh* AddMesh(FbxNode* node, std::initializer_list<FbxVector4> points) {
        FbxMesh* mesh = FbxMesh::Create(mScene, "mesh");
        EXPECT_TRUE(mesh && mesh->InitControlPoints(static_cast<int>(points.size())));
        int i = 0;
        for (const FbxVector4& p : points) mesh->SetControlPointAt(p, i++);
        node->SetNodeAttribute(mesh);
        return mesh;
    }
    // The fixture's tests measure through this one call, so the matrices before and after a
    // conversion are evaluated with the same flags and differ only by what the conversion did.
    FbxAffineMatrix World(FbxNode* node, FbxTime time, int set) {
        return node->EvaluateGlobalTransform(time, set, false, true);
    }
    // Where the node's mesh points are in the scene, geometric transform and
    // mesh pivot included.
    std::vector<FbxVector4> PlacedPoints(FbxNode* node, FbxTime time, int set) {
        FbxVector4 t, r, s;
        node->GetGeometricTranslation(&t, set);
        node->GetGeometricRotation(&r, set);
        node->GetGeometricScaling(&s, set);
        // The geometric transform is applied to a point first and the node's world matrix second.
        // It belongs to this node's geometry alone, which is why World() does not show it and a
        // conversion that loses it is noticed only through the points.
        const FbxAffineMatrix g = World(node, time, set).Multiply(FbxAffineMatrix(t, r, s));
        FbxMesh* mesh = node->GetMesh();
        std::vector<FbxVector4> out;
        // A node without a mesh gives an empty list, so callers can pass plain group nodes such as
        // "top" and compare sizes of zero.
        for (int i = 0; mesh && i < mesh->GetControlPointsCount(); ++i) out.push_back(g.MultT(mesh->GetControlPoints()[i]));
        return out;
    }
    FbxDouble3 Triple(double x, double y, double z) { return FbxDouble3{{x, y, z}}; }
};

// An animated hierarchy with every kind of pivot keeps its motion when the
// pivots are baked out and the animation is moved into the neutral set.
TEST_F(SceneConversionTest, PivotConversionKeepsEveryWorldMatrix) {
    FbxNode* top = AddNode(mScene->GetRootNode(), "top");
    FbxNode* child = AddNode(top, "child");
    FbxNode* twin = AddNode(top, "twin");
    for (FbxNode* node : {top, child, twin}) node->SetRotationActive(true);
    // The top node combines rotation and scaling pivots, both offsets, pre- and post-rotation and
    // a scale that differs between axes. Its children inherit the result, so a mistake in the
    // order of these parts shows in their matrices as well.
    top->SetRotationPivot(eFbxSourcePivot, FbxVector4(1, 2, 0, 0));
    top->SetRotationOffset(eFbxSourcePivot, FbxVector4(0.5, 0, 0, 0));
    top->SetScalingPivot(eFbxSourcePivot, FbxVector4(0, 1, 0, 0));
    top->SetScalingOffset(eFbxSourcePivot, FbxVector4(0.2, 0, 0, 0));
    top->SetPreRotation(eFbxSourcePivot, FbxVector4(10, 20, 0, 0));
    top->SetPostRotation(eFbxSourcePivot, FbxVector4(0, 0, 15, 0));
    top->LclScaling.Set(Triple(1.5, 1, 1));
    child->LclTranslation.Set(Triple(0, 3, 0));
    child->SetPreRotation(eFbxSourcePivot, FbxVector4(0, 30, 0, 0));
    child->SetRotationPivot(eFbxSourcePivot, FbxVector4(0, 0, 1, 0));
    child->SetGeometricTranslation(eFbxSourcePivot, FbxVector4(1, 0, 0, 0));
    child->SetGeometricRotation(eFbxSourcePivot, FbxVector4(0, 0, 90, 0));
    twin->LclTranslation.Set(Triple(-2, 0, 0));
    // The twin gets the same geometric translation and rotation as the child. With one mesh
    // between them, a single change to that mesh can suit both nodes only if their geometric
    // transforms agree.
    twin->SetGeometricTranslation(eFbxSourcePivot, FbxVector4(1, 0, 0, 0));
    twin->SetGeometricRotation(eFbxSourcePivot, FbxVector4(0, 0, 90, 0));
    FbxMesh* shared = AddMesh(child, {{1, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 3, 1}});
    twin->SetNodeAttribute(shared);  // one mesh, two nodes: its pivot moves once
    // The rotation has keys at exactly the three sampled times, while the two channels below have
    // none at 0.5 s. The middle sample therefore also checks values between keys.
    ASSERT_NE(AnimateChannel(mLayer, top->LclRotation, 2, {{0, 0}, {0.5, 40}, {1, 90}}), nullptr);
    ASSERT_NE(AnimateChannel(mLayer, top->LclTranslation, 0, {{0, 0}, {1, 4}}), nullptr);
    ASSERT_NE(AnimateChannel(mLayer, child->LclRotation, 1, {{0, 0}, {1, 45}}), nullptr);

    const double kTimes[] = {0.0, 0.5, 1.0};
    // Filled with time as the outer loop and node as the inner one, giving nine entries. The twin
    // at 0.5 s is entry 1 * 3 + 2 = 5. The checking loop counts k up in the same order, so both
    // loops must change together.
    std::vector<FbxAffineMatrix> before;
    std::vector<std::vector<FbxVector4>> pointsBefore;
    // The twin shares the child's mesh: the mesh's pivot moves once, and both
    // still see their points where they were.
    for (double t : kTimes)
        for (FbxNode* node : {top, child, twin}) {
            before.push_back(World(node, At(t), eFbxSourcePivot));
            pointsBefore.push_back(PlacedPoints(node, At(t), eFbxSourcePivot));
        }

    // Called on the root so that the whole hierarchy is converted. The first argument is the frame
    // rate, and the third asks for pivots to be kept by moving them into the animation, as the
    // "keep" runs of the next test do.
    mScene->GetRootNode()->ResetPivotSetAndConvertAnimation(30.0, false, true, false);

    int k = 0;
    for (double t : kTimes)
        for (FbxNode* node : {top, child, twin}) {
            SCOPED_TRACE(::testing::Message() << node->GetName() << " at " << t << " s");
            // Both pivot sets are held to the matrices read from the source set before the call,
            // so after the conversion it must not matter which set a reader evaluates. The
            // tolerance is 1e-4 here, looser than the 1e-9 used where nothing is converted.
            for (int set : {eFbxSourcePivot, eFbxDestinationPivot}) {
                SCOPED_TRACE(set);
                ExpectMatrixNear(World(node, At(t), set), before[k], 1e-4);
                const std::vector<FbxVector4> points = PlacedPoints(node, At(t), set);
                // Fatal on purpose: the loop below indexes the recorded points with the new list's
                // indices and would read past their end if the sizes differed.
                ASSERT_EQ(points.size(), pointsBefore[k].size());
                for (size_t i = 0; i < points.size(); ++i)
                    ExpectVectorNear(points[i], pointsBefore[k][i][0], pointsBefore[k][i][1], pointsBefore[k][i][2],
                                     1e-4);
            }
            ++k;
        }
    // Both sets end neutral.
    for (FbxNode* node : {top, child})
        for (int set : {eFbxSourcePivot, eFbxDestinationPivot}) {
            // The twin is left out of this check because it was given only a geometric transform,
            // and none of the values read here.
            ExpectVectorNear(node->GetRotationPivot(set), 0, 0, 0);
            ExpectVectorNear(node->GetRotationOffset(set), 0, 0, 0);
            ExpectVectorNear(node->GetPreRotation(set), 0, 0, 0);
        }
}

// One kind of pivot at a time. Kept pivots go into the animation and leave
// the node's matrix as it was; baked ones change the node's own matrix but
// not where its geometry and children are.
TEST_F(SceneConversionTest, EachPivotKindKeepsGeometryAndChildrenInPlace) {
    // The index is also the case number of the switch below, so the names and the cases must stay
    // in the same order or a failure is reported under the wrong pivot.
    const char* const kFeatures[] = {"rotation pivot", "rotation offset", "scaling pivot", "scaling offset",
                                     "pre-rotation",   "post-rotation",   "geometric translation"};
    for (int feature = 0; feature < 7; ++feature)
        for (bool keep : {true, false}) {
            SCOPED_TRACE(::testing::Message() << kFeatures[feature] << (keep ? ", kept" : ", baked"));
            // Seven features, kept and baked, make 14 rounds, and each builds its own node, child
            // and mesh so that no pivot from an earlier round is mixed in.
            FbxNode* n = AddNode(mScene->GetRootNode(), "n");
            FbxNode* child = AddNode(n, "child");
            child->LclTranslation.Set(Triple(0, 1, 0));
            AddMesh(n, {{1, 0, 0, 1}, {0, 2, 0, 1}});
            n->SetRotationActive(true);
            const FbxVector4 v(1, 2, 0.5, 0);
            switch (feature) {
                case 0: n->SetRotationPivot(eFbxSourcePivot, v); break;
                case 1: n->SetRotationOffset(eFbxSourcePivot, v); break;
                case 2: n->SetScalingPivot(eFbxSourcePivot, v); break;
                case 3: n->SetScalingOffset(eFbxSourcePivot, v); break;
                case 4: n->SetPreRotation(eFbxSourcePivot, FbxVector4(10, 20, 0, 0)); break;
                case 5: n->SetPostRotation(eFbxSourcePivot, FbxVector4(0, 0, 15, 0)); break;
                case 6: n->SetGeometricTranslation(eFbxSourcePivot, v); break;
            }
            // A scaling pivot has no effect at scale 1, so the scale must differ from it. With the
            // pivot at (1, 2, 0.5), scaling by (1.5, 1, 2) about it shifts the origin by (1 - 1.5,
            // 2 - 2, 0.5 - 1) = (-0.5, 0, -0.5), which a conversion has to preserve.
            n->LclScaling.Set(Triple(1.5, 1, 2));
            n->LclTranslation.Set(Triple(3, 0, 0));
            ASSERT_NE(AnimateChannel(mLayer, n->LclRotation, 2, {{0, 10}, {1, 90}}), nullptr);
            const FbxAffineMatrix before = World(n, At(0.5), eFbxSourcePivot);
            const FbxAffineMatrix childBefore = World(child, At(0.5), eFbxSourcePivot);
            const std::vector<FbxVector4> points = PlacedPoints(n, At(0.5), eFbxSourcePivot);
            mScene->GetRootNode()->ResetPivotSetAndConvertAnimation(30.0, false, keep, false);
            // The node's own matrix is compared only for kept pivots, since baking may move its
            // frame. The geometric translation, feature 6, is excluded even when kept. The child
            // and the placed points must hold still in all rounds.
            if (keep && feature != 6) ExpectMatrixNear(World(n, At(0.5), eFbxSourcePivot), before, 1e-4);
            ExpectMatrixNear(World(child, At(0.5), eFbxSourcePivot), childBefore, 1e-4);
            const std::vector<FbxVector4> after = PlacedPoints(n, At(0.5), eFbxSourcePivot);
            for (size_t i = 0; i < points.size(); ++i)
                ExpectVectorNear(after[i], points[i][0], points[i][1], points[i][2], 1e-4);
            // The next round converts from the root down again and would take this node in as well
            // if it were still in the scene.
            n->Destroy(true);
        }
}

// Baking a rotation pivot w moves the skin data by T(w): the link matrix of
// clusters linked to the node, and the skinned node's cluster transforms and
// bind-pose item.
TEST_F(SceneConversionTest, BakedPivotsMoveSkinData) {
    FbxNode* node = AddNode(mScene->GetRootNode(), "node");
    node->SetRotationPivot(eFbxSourcePivot, FbxVector4(0, 3, 0, 0));
    FbxMesh* mesh = AddMesh(node, {{0, 0, 0, 1}});
    FbxSkin* skin = FbxSkin::Create(mScene, "skin");
    FbxCluster* cluster = FbxCluster::Create(mScene, "cluster");
    ASSERT_TRUE(skin && cluster && mesh->AddDeformer(skin) >= 0 && skin->AddCluster(cluster));
    // The node is both the skinned node and the bone its cluster links to, so a single bake has to
    // update both matrices of the cluster.
    cluster->SetLink(node);
    FbxPose* bind = FbxPose::Create(mScene, "bind");
    ASSERT_NE(bind, nullptr);
    bind->SetIsBindPose(true);
    // The bind pose starts as the identity, so whatever translation is read back after the bake
    // was added by it.
    ASSERT_GE(bind->Add(node, FbxMatrix(), false), 0);
    mScene->GetRootNode()->BakePivotsRecursive(FbxVector4());
    FbxAffineMatrix x;
    // The node's frame now sits at the former pivot, so the matrices recorded for it, without
    // translation before, all gain (0, 3, 0). In the pose matrix, that y value is row 3, column 1.
    ExpectVectorNear(cluster->GetTransformLinkMatrix(x).GetT(), 0, 3, 0);
    ExpectVectorNear(cluster->GetTransformMatrix(x).GetT(), 0, 3, 0);
    EXPECT_NEAR(bind->GetMatrix(0).Get(3, 1), 3.0, 1e-12);
    // The pivot's value moves to the rotation offset and the pivot itself becomes zero. The node
    // still turns about the same place, but that place is now its own origin.
    ExpectVectorNear(node->GetRotationOffset(eFbxSourcePivot), 0, 3, 0);
    ExpectVectorNear(node->GetRotationPivot(eFbxSourcePivot), 0, 0, 0);
}

TEST_F(SceneConversionTest, RotationOffsetMovesIntoTheTranslation) {
    FbxNode* node = AddNode(mScene->GetRootNode(), "node");
    node->SetRotationOffset(eFbxSourcePivot, FbxVector4(10, 0, 0, 0));
    node->LclTranslation.Set(Triple(1, 2, 3));
    mScene->GetRootNode()->ResetPivotSetAndConvertAnimation(30.0, false, true, false);
    // The node has no curves, so its static translation must take up the offset: x becomes 1 + 10
    // = 11, while y and z stay. Clearing the offset in both sets keeps it from being added a
    // second time.
    ExpectVectorNear(FbxVector4(node->LclTranslation.Get()), 11, 2, 3);
    for (int set : {eFbxSourcePivot, eFbxDestinationPivot}) ExpectVectorNear(node->GetRotationOffset(set), 0, 0, 0);
}

// A plain hierarchy needs no conversion: nothing of its motion changes and
// its active flags stay as they were.
TEST_F(SceneConversionTest, NothingToConvertAndRefusedArguments) {
    FbxNode* node = AddNode(mScene->GetRootNode(), "node");
    node->LclTranslation.Set(Triple(1, 2, 3));
    node->LclRotation.Set(Triple(0, 45, 0));
    node->SetRotationActive(true);
    ASSERT_NE(AnimateChannel(mLayer, node->LclTranslation, 0, {{0, 1}, {1, 5}}), nullptr);
    const FbxAffineMatrix before = World(node, At(0.5), eFbxSourcePivot);
    // Counts the objects connected to the scene's root property, after the node's own animation
    // was made. The last line of the test compares with it, so neither the conversion without work
    // nor the refused calls may leave an extra object behind.
    const int curveNodes = mScene->GetRootProperty().GetSrcObjectCount();
    mScene->GetRootNode()->ResetPivotSetAndConvertAnimation(30.0, false, false, false);
    ExpectMatrixNear(World(node, At(0.5), eFbxSourcePivot), before, 1e-9);
    EXPECT_TRUE(node->RotationActive.Get());

    // Frame rates that are no positive number, and directions other than 0
    // and 1, convert nothing.
    node->SetRotationOffset(eFbxSourcePivot, FbxVector4(10, 0, 0, 0));
    // The rotation offset set above gives the calls something to convert, so finding it still at
    // 10 shows that the rate was refused. NaN and infinity are tried because a plain test for zero
    // or less lets both through.
    const double kRates[] = {0.0, -30.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (double rate : kRates) {
        SCOPED_TRACE(rate);
        mScene->GetRootNode()->ResetPivotSetAndConvertAnimation(rate, false, true, false);
        mScene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, 1, rate, false);
        ExpectVectorNear(node->GetRotationOffset(eFbxSourcePivot), 10, 0, 0);
    }
    // The rate is valid here, so only the direction can be the reason for the refusal.
    for (int direction : {-1, 2}) {
        mScene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, direction, 30.0, false);
        ExpectVectorNear(FbxVector4(node->LclTranslation.Get()), 1, 2, 3);
    }
    EXPECT_EQ(mScene->GetRootProperty().GetSrcObjectCount(), curveNodes);
}

TEST_F(SceneConversionTest, QuaternionModeReachesTheRotationCurveNodes) {
    FbxNode* node = AddNode(mScene->GetRootNode(), "node");
    // The mode is set on the node only, never on the curve node. The 1 read back at the end
    // therefore has to come from the node's setting.
    node->SetQuaternionInterpolation(eFbxSourcePivot, 1);
    ASSERT_NE(AnimateChannel(mLayer, node->LclRotation, 0, {{0, 0}, {1, 90}}), nullptr);
    mScene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, 1, 30.0, false);
    FbxAnimCurveNode* rotation = node->LclRotation.GetCurveNodeInStack(mStack, false);
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->GetQuaternionInterpolation(), 1);
}

// Without animation stacks the static values are converted through curve
// nodes that live only during the call.
TEST(PivotConversionWithoutStacks, TemporaryCurveNodesNeverOutliveTheCall) {
    // Builds its own manager and scene instead of using the fixture, which makes an animation
    // stack current and would hide the case under test.
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxScene* scene = FbxScene::Create(manager, "scene");
    FbxNode* node = FbxNode::Create(scene, "node");
    ASSERT_TRUE(scene && node && scene->GetRootNode()->AddChild(node));
    node->SetRotationActive(true);
    node->SetRotationPivot(eFbxSourcePivot, FbxVector4(0, 1, 0, 0));
    // Turning 90 degrees about z around the pivot (0, 1, 0) takes the origin to (1, 1, 0). A
    // conversion that dropped the pivot would leave the node at the origin, so the matrix
    // comparison below can tell the difference.
    node->LclRotation.Set(FbxDouble3{{0, 0, 90}});
    const FbxAffineMatrix before = node->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, true);
    const int objects = scene->GetRootProperty().GetSrcObjectCount();
    scene->GetRootNode()->ResetPivotSetAndConvertAnimation(30.0, false, true, false);
    // The count is back where it was, so the curve nodes made for the conversion are no longer
    // connected to the scene when the call returns.
    EXPECT_EQ(scene->GetRootProperty().GetSrcObjectCount(), objects);
    ExpectMatrixNear(node->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, true), before, 1e-4);
    manager->Destroy();
}

TEST_F(SceneConversionTest, UnitConversionScalesClustersAndPoses) {
    FbxNode* top = AddNode(mScene->GetRootNode(), "top");
    FbxNode* bone = AddNode(top, "bone");
    FbxMesh* mesh = AddMesh(top, {{0, 0, 0, 1}});
    FbxSkin* skin = FbxSkin::Create(mScene, "skin");
    FbxCluster* cluster = FbxCluster::Create(mScene, "cluster");
    ASSERT_TRUE(skin && cluster && mesh->AddDeformer(skin) >= 0 && skin->AddCluster(cluster));
    cluster->SetLink(bone);
    // With 100 as the target unit the conversion factor is 0.01, so this translation of 100
    // becomes 1 and the unit scale becomes 0.01. Both numbers are easy to tell from an unconverted
    // matrix.
    const FbxAffineMatrix m(FbxVector4(100, 0, 0, 0), FbxVector4(0, 0, 0, 0), FbxVector4(1, 1, 1, 0));
    cluster->SetTransformMatrix(m);
    cluster->SetTransformLinkMatrix(m);
    FbxPose* pose = FbxPose::Create(mScene, "pose");
    ASSERT_NE(pose, nullptr);
    ASSERT_GE(pose->Add(bone, FbxMatrix(m), true), 0);  // local, not top level: kept
    ASSERT_GE(pose->Add(top, FbxMatrix(m), true), 0);   // local of a top-level node: scaled
    ASSERT_GE(pose->Add(mScene->GetRootNode(), FbxMatrix(m), false), 0);

    FbxSystemUnit(100.0).ConvertScene(mScene);
    FbxAffineMatrix x;
    ExpectVectorNear(cluster->GetTransformMatrix(x).GetT(), 1, 0, 0);
    ExpectVectorNear(cluster->GetTransformLinkMatrix(x).GetS(), 0.01, 0.01, 0.01);
    // The bone's item is relative to its parent, whose matrix already carries the new scale.
    // Scaling it as well would apply the factor twice, so it stays at 100 and stays local.
    EXPECT_NEAR(pose->GetMatrix(pose->Find(bone)).Get(3, 0), 100.0, 1e-12);
    EXPECT_TRUE(pose->IsLocalMatrix(pose->Find(bone)));
    for (FbxNode* node : {top, mScene->GetRootNode()}) {
        const int i = pose->Find(node);
        EXPECT_NEAR(pose->GetMatrix(i).Get(3, 0), 1.0, 1e-12);
        EXPECT_NEAR(pose->GetMatrix(i).Get(0, 0), 0.01, 1e-12);
        // The top node's item went in as local and comes out as global, with the factor applied.
        // The root's item was global from the start.
        EXPECT_FALSE(pose->IsLocalMatrix(i));
    }
}

TEST_F(SceneConversionTest, AxisConversionTurnsClustersAndGlobalPoseItems) {
    mScene->GetGlobalSettings()->SetAxisSystem(FbxAxisSystem::PresetAxisSystems[1]);  // Y up
    FbxNode* top = AddNode(mScene->GetRootNode(), "top");
    FbxNode* bone = AddNode(top, "bone");
    FbxMesh* mesh = AddMesh(top, {{0, 0, 0, 1}});
    FbxSkin* skin = FbxSkin::Create(mScene, "skin");
    FbxCluster* cluster = FbxCluster::Create(mScene, "cluster");
    ASSERT_TRUE(skin && cluster && mesh->AddDeformer(skin) >= 0 && skin->AddCluster(cluster));
    cluster->SetLink(bone);
    const FbxAffineMatrix m(FbxVector4(0, 2, 0, 0), FbxVector4(0, 0, 0, 0), FbxVector4(1, 1, 1, 0));
    // Only the associate model matrix is given a translation, so the check below covers this
    // matrix alone and not the other two of the cluster.
    cluster->SetTransformAssociateModelMatrix(m);
    FbxPose* pose = FbxPose::Create(mScene, "pose");
    ASSERT_NE(pose, nullptr);
    ASSERT_GE(pose->Add(top, FbxMatrix(m), true), 0);
    ASSERT_GE(pose->Add(bone, FbxMatrix(m), false), 0);

    FbxAxisSystem::PresetAxisSystems[0].ConvertScene(mScene);  // Z up: (x, y, z) -> (x, -z, y)
    FbxAffineMatrix x;
    // The point (0, 2, 0) has y = 2 and z = 0, so (x, -z, y) gives (0, 0, 2).
    ExpectVectorNear(cluster->GetTransformAssociateModelMatrix(x).GetT(), 0, 0, 2);
    ExpectVectorNear(FbxAffineFromMatrix(pose->GetMatrix(pose->Find(bone))).GetT(), 0, 0, 2);
    // A local item is left alone here even for a top-level node, unlike in the unit conversion,
    // where the same kind of item is scaled and made global.
    ExpectVectorNear(FbxAffineFromMatrix(pose->GetMatrix(pose->Find(top))).GetT(), 0, 2, 0);
    EXPECT_TRUE(pose->IsLocalMatrix(pose->Find(top)));
}

// Y up centimetres into Z up metres under one removable node.
TEST_F(SceneConversionTest, ConversionThroughFbxRoot) {
    FbxGlobalSettings* settings = mScene->GetGlobalSettings();
    settings->SetAxisSystem(FbxAxisSystem::PresetAxisSystems[1]);
    settings->SetSystemUnit(FbxSystemUnit(1.0));
    FbxNode* a = AddNode(mScene->GetRootNode(), "a");
    FbxNode* b = AddNode(mScene->GetRootNode(), "b");
    FbxNode* deep = AddNode(a, "deep");
    a->LclTranslation.Set(Triple(1, 2, 3));
    b->LclRotation.Set(Triple(0, 30, 0));
    deep->LclTranslation.Set(Triple(0, 5, 0));
    FbxCamera* camera = FbxCamera::Create(mScene, "camera");
    ASSERT_NE(camera, nullptr);
    deep->SetNodeAttribute(camera);
    camera->Position.Set(Triple(0, 0, 10));
    camera->NearPlane.Set(20.0);
    std::vector<FbxAffineMatrix> before;
    for (FbxNode* node : {a, b, deep}) before.push_back(World(node, FbxTimeInfinite, eFbxSourcePivot));

    const FbxAxisSystem zUp = FbxAxisSystem::PresetAxisSystems[0];
    const FbxSystemUnit metre(100.0);
    ASSERT_TRUE(FbxConvertSceneThroughFbxRoot(mScene, zUp, metre));
    FbxNode* root = mScene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 1);
    FbxNode* fbxRoot = root->GetChild(0);
    EXPECT_STREQ(fbxRoot->GetName(), "Fbx_Root");
    // A turn of 90 degrees about x takes the y axis onto z, and one centimetre is 0.01 metres. The
    // added node carries both, which is why the translation of "a" below still reads (1, 2, 3).
    ExpectVectorNear(FbxVector4(fbxRoot->LclRotation.Get()), 90, 0, 0);
    ExpectVectorNear(FbxVector4(fbxRoot->LclScaling.Get()), 0.01, 0.01, 0.01);
    ASSERT_EQ(fbxRoot->GetChildCount(), 2);
    EXPECT_EQ(fbxRoot->GetChild(0), a);
    EXPECT_EQ(fbxRoot->GetChild(1), b);
    ExpectVectorNear(FbxVector4(a->LclTranslation.Get()), 1, 2, 3);
    // The camera's position is turned but not scaled: (0, 0, 10) becomes (0, -10, 0). The near
    // plane is a distance and is scaled instead: 20 * 0.01 = 0.2.
    ExpectVectorNear(FbxVector4(camera->Position.Get()), 0, -10, 0);
    EXPECT_NEAR(camera->NearPlane.Get(), 0.2, 1e-12);
    // The settings must name the new axes and unit, because a later conversion starts from what
    // they say.
    EXPECT_TRUE(settings->GetAxisSystem().IsEqual(zUp));
    EXPECT_TRUE(settings->GetSystemUnit().IsEqual(metre));

    // A second run toward other targets still leaves one "Fbx_Root".
    ASSERT_TRUE(FbxConvertSceneThroughFbxRoot(mScene, FbxAxisSystem::PresetAxisSystems[1], FbxSystemUnit(1.0)));
    int roots = 0;
    for (int i = 0; i < root->GetChildCount(); ++i) roots += FbxIsFbxRootNode(root->GetChild(i)) ? 1 : 0;
    EXPECT_EQ(roots, 1);
    ASSERT_EQ(root->GetChildCount(), 1);
    // The hierarchy below the top-level nodes is untouched by the second run, and "a" still hangs
    // under the one added node rather than under the root.
    EXPECT_EQ(deep->GetParent(), a);
    EXPECT_TRUE(FbxIsFbxRootNode(a->GetParent()));
    EXPECT_TRUE(settings->GetAxisSystem().IsEqual(FbxAxisSystem::PresetAxisSystems[1]));
}

TEST_F(SceneConversionTest, RemovingFbxRootRestoresWorldMatrices) {
    FbxGlobalSettings* settings = mScene->GetGlobalSettings();
    settings->SetAxisSystem(FbxAxisSystem::PresetAxisSystems[1]);
    settings->SetSystemUnit(FbxSystemUnit(1.0));
    FbxNode* a = AddNode(mScene->GetRootNode(), "a");
    FbxNode* deep = AddNode(a, "deep");
    a->LclTranslation.Set(Triple(1, 2, 3));
    a->LclRotation.Set(Triple(0, 30, 0));
    deep->LclTranslation.Set(Triple(0, 5, 0));
    ASSERT_TRUE(FbxConvertSceneThroughFbxRoot(mScene, FbxAxisSystem::PresetAxisSystems[0], FbxSystemUnit(100.0)));
    // Recorded after the conversion, not before it. Removal has to keep the nodes where the
    // converted scene has them, so "a", first at (1, 2, 3), must stay at (0.01, -0.03, 0.02) once
    // its parent's turn and scale are folded into it.
    std::vector<FbxAffineMatrix> converted;
    for (FbxNode* node : {a, deep}) converted.push_back(World(node, FbxTimeInfinite, eFbxSourcePivot));
    ASSERT_TRUE(FbxRemoveFbxRootNodes(mScene));
    EXPECT_EQ(a->GetParent(), mScene->GetRootNode());
    // Only "a" is left under the root. Its child "deep" moves along with it and is checked through
    // its world matrix.
    EXPECT_EQ(mScene->GetRootNode()->GetChildCount(), 1);
    int k = 0;
    for (FbxNode* node : {a, deep}) {
        SCOPED_TRACE(node->GetName());
        ExpectMatrixNear(World(node, FbxTimeInfinite, eFbxSourcePivot), converted[k++], 1e-9);
    }
}

TEST_F(SceneConversionTest, FbxRootBadInput) {
    EXPECT_FALSE(FbxConvertSceneThroughFbxRoot(nullptr, FbxAxisSystem::PresetAxisSystems[0], FbxSystemUnit(1.0)));
    EXPECT_FALSE(FbxRemoveFbxRootNodes(nullptr));
    EXPECT_FALSE(FbxIsFbxRootNode(nullptr));
    // The name is matched as a part of the whole, so extra characters before or after "Fbx_Root"
    // still count. Code that names nodes must avoid this text, or they are taken for the added
    // node.
    FbxNode* named = AddNode(mScene->GetRootNode(), "xFbx_Rooty");
    EXPECT_TRUE(FbxIsFbxRootNode(named));
    FbxNode* a = AddNode(mScene->GetRootNode(), "a");
    a->LclTranslation.Set(Triple(1, 2, 3));
    for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(scale);
        EXPECT_FALSE(FbxConvertSceneThroughFbxRoot(mScene, FbxAxisSystem::PresetAxisSystems[0], FbxSystemUnit(scale)));
        // A refused scale must leave the scene as it was: no node put between "a" and the root,
        // and no converted translation.
        EXPECT_EQ(a->GetParent(), mScene->GetRootNode());
        ExpectVectorNear(FbxVector4(a->LclTranslation.Get()), 1, 2, 3);
    }
}

TEST_F(SceneConversionTest, TransformHelper) {
    FbxNode* limb = AddNode(mScene->GetRootNode(), "limb");
    FbxNodeTransformHelper helper(limb);
    EXPECT_EQ(helper.GetScale(), 1.0);
    limb->SetPreRotation(eFbxSourcePivot, FbxVector4(5, 6, 7, 0));
    // Kind 0 is the translation, and kind 1 reads its default from the pre-rotation. Kind 3 is out
    // of range and answers with neutral values: limits disabled, no bound active and zero limits.
    ExpectVectorNear(helper.GetDefault(1), 5, 6, 7);
    EXPECT_TRUE(helper.AreLimitsDisabled(3));
    EXPECT_FALSE(helper.IsAnyBoundActive(3));
    ExpectVectorNear(helper.GetLimitMin(3), 0, 0, 0);
    helper.SetLimitMin(3, FbxVector4(1, 1, 1, 0));  // another kind: nothing

    FbxLimits& translation = limb->GetTranslationLimits();
    translation.SetMinActive(true, false, false);
    helper.SetBoundsActive(0, false);
    EXPECT_FALSE(translation.IsAnyBoundActive());
    // Repeated to show that the call sets a state and does not toggle it.
    helper.SetBoundsActive(0, false);
    EXPECT_FALSE(translation.IsAnyBoundActive());
    helper.SetBoundsActive(0, true);
    bool x, y, z;
    translation.GetMaxActive(&x, &y, &z);
    EXPECT_TRUE(x && y && z);
    // Setting the default of the translation moves both limits onto it, so minimum and maximum
    // read the same (2, 3, 4).
    helper.SetDefault(0, FbxVector4(2, 3, 4, 0));
    ExpectVectorNear(helper.GetLimitMin(0), 2, 3, 4);
    ExpectVectorNear(helper.GetLimitMax(0), 2, 3, 4);
    helper.SetEulerRotation(false);
    EXPECT_TRUE(helper.IsSphericRotation());
    helper.SetEulerRotation(true);
    EXPECT_TRUE(helper.IsEulerRotation());

    FbxSkeleton* skeleton = FbxSkeleton::Create(mScene, "bone");
    ASSERT_NE(skeleton, nullptr);
    skeleton->SetSkeletonType(eFbxSkeletonLimb);
    limb->SetNodeAttribute(skeleton);
    // The two child bones lie 3 and 5 away along y, and the extent must be the offset of the
    // farther one, (0, 5, 0).
    for (double distance : {3.0, 5.0}) {
        FbxNode* child = AddNode(limb, "child");
        FbxSkeleton* attribute = FbxSkeleton::Create(mScene, "childBone");
        ASSERT_NE(attribute, nullptr);
        attribute->SetSkeletonType(eFbxSkeletonLimb);
        child->SetNodeAttribute(attribute);
        child->LclTranslation.Set(Triple(0, distance, 0));
    }
    ExpectVectorNear(FbxNodeTransformHelper::GetChildExtent(limb), 0, 5, 0);
    FbxNode* leaf = AddNode(mScene->GetRootNode(), "leaf");
    // The last two points are equally far from the origin, at distance 4. The first of them wins,
    // so the result is (0, -4, 0) and depends on the order of the points.
    AddMesh(leaf, {{1, 0, 0, 1}, {0, -4, 0, 1}, {0, 4, 0, 1}});
    ExpectVectorNear(FbxNodeTransformHelper::GetChildExtent(leaf), 0, -4, 0);
    ExpectVectorNear(FbxNodeTransformHelper::GetGeometryExtent(nullptr), 0, 0, 0);

    // The root and nodes with every limit active are left as they are.
    FbxNodeTransformHelper rootHelper(mScene->GetRootNode());
    rootHelper.LockCurrentPose(mScene->GetRootNode());
    EXPECT_EQ(rootHelper.GetScale(), 1.0);
    // A limb along its parent's direction: the bone frame keeps the
    // orientation, the scale becomes the bone's length.
    limb->LclTranslation.Set(Triple(0, 2, 0));
    // Undoes the pre-rotation and the bounds set earlier in this test, so that the limb points
    // straight along y and its limits do not keep the pose from being locked.
    limb->SetPreRotation(eFbxSourcePivot, FbxVector4(0, 0, 0, 0));
    translation.SetActive(false);
    helper.LockCurrentPose(limb);
    // The length comes from the farthest child, 5 away, and not from the limb's own translation of
    // 2. That translation becomes both limits instead, which pins the limb where it is.
    EXPECT_DOUBLE_EQ(helper.GetScale(), 5.0);
    ExpectVectorNear(helper.GetLimitMin(0), 0, 2, 0);
    ExpectVectorNear(helper.GetLimitMax(0), 0, 2, 0);
    // Starts at a value that is not the expected one, so the 0 below must have been written by the
    // call.
    int order = -1;
    limb->GetRotationOrder(eFbxSourcePivot, &order);
    EXPECT_EQ(order, 0);
    FbxNode* locked = AddNode(mScene->GetRootNode(), "locked");
    for (FbxLimits* l : {&locked->GetTranslationLimits(), &locked->GetRotationLimits(), &locked->GetScalingLimits()})
        l->SetActive(true);
    FbxNodeTransformHelper lockedHelper(locked);
    lockedHelper.LockCurrentPose(locked);
    // The scale is still the 1.0 a new helper starts with, so the locked node was skipped.
    EXPECT_EQ(lockedHelper.GetScale(), 1.0);
}

}  // namespace
}  // namespace orvan
