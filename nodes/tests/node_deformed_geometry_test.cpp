/*
 * Builds small meshes in a scene, hangs skins, blend shapes or poses on them, and compares the
 * moved points, ray hits and bounding boxes with values worked out by hand. The fixture owns one
 * node with one mesh; its helpers add points, polygons, bones and weighted clusters. Most skin
 * checks go through Deformed, which works on a copy of the control points, so one mesh can serve
 * several cases. The last two tests cover a very long parent chain on a small stack and
 * allocations that fail one after another.
 */
#include "nodes/node_deformed_geometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "nodes/node_ray_intersection.h"
#include "scene/scene.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"
#include "testing/small_stack.h"

namespace orvan {
namespace {

// Compares x, y and z only. Where the fourth component matters it is checked separately, and boxes
// can be written with 0 there.
void ExpectPoint(const FbxVector4& actual, const FbxVector4& expected, double tolerance = 1e-9) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

class DeformedGeometryTest : public testing::AnimSceneTest {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up only returns from that function, so it is checked
        // here before the scene is used.
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        mNode = FbxNode::Create(mScene, "meshNode");
        mMesh = FbxMesh::Create(mScene, "mesh");
        ASSERT_TRUE(mNode && mMesh);
        ASSERT_TRUE(mScene->GetRootNode()->AddChild(mNode));
        mNode->SetNodeAttribute(mMesh);
    }
    void SetPoints(std::initializer_list<FbxVector4> points) {
        // The count has to be set before the points are written into their positions.
        ASSERT_TRUE(mMesh->InitControlPoints(static_cast<int>(points.size())));
        int i = 0;
        for (const FbxVector4& p : points) mMesh->SetControlPointAt(p, i++);
    }
    void AddPolygon(std::initializer_list<int> corners) {
        mMesh->BeginPolygon();
        for (int c : corners) mMesh->AddPolygon(c);
        mMesh->EndPolygon();
    }
    FbxNode* AddBone(const char* name, const FbxDouble3& translation, const FbxDouble3& rotation) {
        FbxNode* bone = FbxNode::Create(mScene, name);
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns a pointer. A failure is recorded here and the function goes on.
        EXPECT_TRUE(bone && mScene->GetRootNode()->AddChild(bone));
        bone->LclTranslation.Set(translation);
        bone->LclRotation.Set(rotation);
        return bone;
    }
    FbxSkin* AddSkin(FbxSkin::SkinningType type) {
        FbxSkin* skin = FbxSkin::Create(mScene, "skin");
        EXPECT_TRUE(skin && mMesh->AddDeformer(skin) >= 0);
        skin->SetSkinningType(type);
        return skin;
    }
    void AddCluster(FbxSkin* skin, FbxNode* bone, FbxCluster::LinkMode mode,
                    std::initializer_list<std::pair<int, double>> weights) {
        // No bind matrices are set on the cluster, so the bone's whole position acts as the
        // offset: a bone at (2, 0, 0) carries the point (1, 1, 0) to (3, 1, 0).
        FbxCluster* cluster = FbxCluster::Create(mScene, "cluster");
        ASSERT_NE(cluster, nullptr);
        cluster->SetLink(bone);
        cluster->SetLinkMode(mode);
        for (const auto& w : weights) cluster->AddControlPointIndex(w.first, w.second);
        ASSERT_TRUE(skin->AddCluster(cluster));
    }
    FbxVector4 Deformed(int index, FbxTime time = FbxTime(0)) {
        FbxArray<FbxVector4> points;
        EXPECT_TRUE(points.Resize(mMesh->GetControlPointsCount()));
        // The deformer writes in place, so it gets a copy. The mesh keeps its original points, and
        // calls for different times do not add up.
        for (int i = 0; i < points.GetCount(); ++i) points[i] = mMesh->GetControlPoints()[i];
        FbxDeformControlPoints(points.GetArray(), mNode, mMesh, &time);
        return points[index];
    }

    FbxNode* mNode = nullptr;
    FbxMesh* mMesh = nullptr;
};

// One triangle in the z = 0 plane facing +z.
TEST_F(DeformedGeometryTest, RayHitsTheNearestFrontFaceAndMissesWhatItShould) {
    // The corners run counterclockwise seen from +z, which makes that side the front when back
    // faces are culled.
    SetPoints({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    AddPolygon({0, 1, 2});
    const struct {
        const char* name;
        FbxVector4 origin, direction;
        bool cull, hit;
    } kCases[] = {
        {"front face, culled", {0.25, 0.25, 5, 1}, {0, 0, -1, 0}, true, true},
        {"back face, culled", {0.25, 0.25, -5, 1}, {0, 0, 1, 0}, true, false},
        {"back face, not culled", {0.25, 0.25, -5, 1}, {0, 0, 1, 0}, false, true},
        {"starts on the plane", {0.25, 0.25, 0, 1}, {0, 0, -1, 0}, false, false},
        {"outside the triangle", {0.75, 0.75, 5, 1}, {0, 0, -1, 0}, false, false},
        {"zero direction", {0.25, 0.25, 5, 1}, {0, 0, 0, 0}, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The nines show whether the output was written: a miss must leave them as they are.
        FbxVector4 hit(9, 9, 9, 9);
        EXPECT_EQ(mNode->IntersectRay(&hit, c.origin, c.direction, c.cull, FbxTime(0)), c.hit);
        if (c.hit) {
            ExpectPoint(hit, {0.25, 0.25, 0, 1});
            EXPECT_EQ(hit[3], 1.0);
        } else {
            EXPECT_EQ(hit[0], 9.0);
        }
    }
    // Without a place for the hit point the answer is false, although this ray would strike the
    // triangle.
    EXPECT_FALSE(mNode->IntersectRay(nullptr, {0.25, 0.25, 5, 1}, {0, 0, -1, 0}, false, FbxTime(0)));
    FbxVector4 hit;
    EXPECT_FALSE(FbxNodeIntersectRay(nullptr, {0.25, 0.25, 5, 1}, {0, 0, -1, 0}, hit, false, FbxTime(0)));

    // The node's transform places the mesh; the nearer of two triangles wins.
    mNode->LclTranslation.Set(FbxDouble3{{0, 0, 2}});
    SetPoints({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}});
    AddPolygon({3, 4, 5});
    // The first triangle is still in the mesh. With the node at z = 2 the two lie at z = 2 and z =
    // 3, and a ray coming down from z = 5 meets the one at 3 first.
    ASSERT_TRUE(mNode->IntersectRay(&hit, {0.25, 0.25, 5, 1}, {0, 0, -1, 0}, true, FbxTime(0)));
    ExpectPoint(hit, {0.25, 0.25, 3, 1});
}

TEST_F(DeformedGeometryTest, NonTriangleMeshesAndBadCornersAreNeverHit) {
    SetPoints({{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}});
    AddPolygon({0, 1, 2, 3});
    FbxVector4 hit;
    // The ray passes through the inside of the square, so the miss comes from the four corners of
    // the polygon and not from where the ray goes.
    EXPECT_FALSE(mNode->IntersectRay(&hit, {0.25, 0.25, 5, 1}, {0, 0, -1, 0}, false, FbxTime(0)));

    // Corners naming no control point are skipped, never read.
    FbxMesh* bad = FbxMesh::Create(mScene, "bad");
    ASSERT_NE(bad, nullptr);
    ASSERT_TRUE(bad->InitControlPoints(3));
    bad->SetControlPointAt({0, 0, 0, 1}, 0);
    bad->SetControlPointAt({1, 0, 0, 1}, 1);
    bad->SetControlPointAt({0, 1, 0, 1}, 2);
    bad->BeginPolygon();
    // With three control points the valid corners are 0 to 2; 7000 lies above that range and -5
    // below it.
    for (int c : {0, 1, 7000}) bad->AddPolygon(c);
    bad->BeginPolygon();
    for (int c : {0, -5, 2}) bad->AddPolygon(c);
    FbxNode* node = FbxNode::Create(mScene, "badNode");
    ASSERT_NE(node, nullptr);
    node->SetNodeAttribute(bad);
    EXPECT_FALSE(node->IntersectRay(&hit, {0.1, 0.1, 5, 1}, {0, 0, -1, 0}, false, FbxTime(0)));
}

TEST_F(DeformedGeometryTest, LinearSkinningByLinkMode) {
    // Point 0 is shared by a bone at the origin and one at (2, 0, 0).
    const struct {
        const char* name;
        FbxCluster::LinkMode mode;
        // The still bone leaves x at 1 and the moved one gives 3. Halves give 0.5 + 1.5 = 2.
        // Quarters give 0.25 + 0.75 = 1, which normalising divides by the weight sum of 0.5 to
        // reach 2, while total one fills the missing 0.5 with the unmoved point: 1 + 0.5 = 1.5.
        double w0, w1;
        FbxVector4 expected;
    } kCases[] = {
        {"normalize, halves", FbxCluster::eNormalize, 0.5, 0.5, {2, 1, 0, 1}},
        {"normalize, quarters", FbxCluster::eNormalize, 0.25, 0.25, {2, 1, 0, 1}},
        {"total one, quarters", FbxCluster::eTotalOne, 0.25, 0.25, {1.5, 1, 0, 1}},
        // (T2 · 0.5 + 0.5 I)(T0 · 0.25 + 0.75 I) p: only the moving bone counts.
        {"additive", FbxCluster::eAdditive, 0.25, 0.5, {2, 1, 0, 1}},
    };
    FbxNode* still = AddBone("still", FbxDouble3{{0, 0, 0}}, FbxDouble3{{0, 0, 0}});
    FbxNode* moved = AddBone("moved", FbxDouble3{{2, 0, 0}}, FbxDouble3{{0, 0, 0}});
    SetPoints({{1, 1, 0, 1}, {5, 5, 5, 1}});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Takes off the skin of the previous case, so that one skin acts at a time. On the first
        // pass there is none yet, and the result is not checked.
        mMesh->RemoveDeformer(0);
        FbxSkin* skin = AddSkin(FbxSkin::eLinear);
        // The entries for 99 and -1 name no control point of this two-point mesh and must have no
        // effect on the result.
        AddCluster(skin, still, c.mode, {{0, c.w0}, {99, 1.0}, {-1, 1.0}});
        AddCluster(skin, moved, c.mode, {{0, c.w1}});
        ExpectPoint(Deformed(0), c.expected);
        ExpectPoint(Deformed(1), {5, 5, 5, 1});  // no weights: unchanged
    }
    // The infinite time gives the rigidly placed points, skin or not.
    mNode->LclTranslation.Set(FbxDouble3{{0, 10, 0}});
    // The last skin is still attached, yet the point only moves by the node's own 10 in y, from 1
    // to 11.
    ExpectPoint(Deformed(0, FbxTimeInfinite), {1, 11, 0, 1});
}

TEST_F(DeformedGeometryTest, DualQuaternionsKeepLengthWhereLinearShrinks) {
    FbxNode* still = AddBone("still", FbxDouble3{{0, 0, 0}}, FbxDouble3{{0, 0, 0}});
    FbxNode* twisted = AddBone("twisted", FbxDouble3{{0, 0, 0}}, FbxDouble3{{90, 0, 0}});
    SetPoints({{0, 1, 0, 1}});
    // The twisted bone turns (0, 1, 0) into (0, 0, 1). Averaging the two points gives (0, 0.5,
    // 0.5), whose length is only about 0.707. Blending the rotations turns the point by 45 degrees
    // instead, to (0, h, h) with h about 0.707, and keeps the length at 1.
    const double h = std::sqrt(0.5);
    const struct {
        const char* name;
        FbxSkin::SkinningType type;
        double blend;
        FbxVector4 expected;
    } kCases[] = {
        {"linear", FbxSkin::eLinear, 0, {0, 0.5, 0.5, 1}},
        {"dual quaternion", FbxSkin::eDualQuaternion, 0, {0, h, h, 1}},
        {"blend 0", FbxSkin::eBlend, 0, {0, 0.5, 0.5, 1}},
        {"blend 1", FbxSkin::eBlend, 1, {0, h, h, 1}},
        {"blend 0.5", FbxSkin::eBlend, 0.5, {0, (0.5 + h) / 2, (0.5 + h) / 2, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        mMesh->RemoveDeformer(0);
        FbxSkin* skin = AddSkin(c.type);
        // Gives point 0 its share of the dual quaternion result in the blend type: at 0.5 the
        // outcome is the mean of both methods, about 0.604 in y and z.
        skin->AddControlPointIndex(0, c.blend);
        AddCluster(skin, still, FbxCluster::eNormalize, {{0, 0.5}});
        AddCluster(skin, twisted, FbxCluster::eNormalize, {{0, 0.5}});
        ExpectPoint(Deformed(0), c.expected);
    }
}

TEST_F(DeformedGeometryTest, ShapesMoveByTheirCurveAndFullWeights) {
    SetPoints({{0, 0, 0, 1}, {1, 0, 0, 1}});
    FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "channel");
    FbxShape* half = FbxShape::Create(mScene, "half");
    FbxShape* full = FbxShape::Create(mScene, "full");
    ASSERT_TRUE(blendShape && channel && half && full);
    ASSERT_TRUE(mMesh->AddDeformer(blendShape) >= 0);
    ASSERT_TRUE(blendShape->AddChannel(channel));
    ASSERT_TRUE(half->InitControlPoints(2));
    half->SetControlPointAt({0, 10, 0, 1}, 0);
    half->SetControlPointAt({1, 10, 0, 1}, 1);
    // More points than the mesh: the extra one is skipped.
    ASSERT_TRUE(full->InitControlPoints(3));
    full->SetControlPointAt({0, 0, 4, 1}, 0);
    full->SetControlPointAt({1, 0, 8, 1}, 1);
    full->SetControlPointAt({9, 9, 9, 1}, 2);
    // The number is the shape's full weight, which decides at which percent of the channel that
    // shape comes into play.
    ASSERT_TRUE(channel->AddTargetShape(half, 50.0));
    ASSERT_TRUE(channel->AddTargetShape(full, 100.0));

    // "DeformPercent" without a curve moves nothing.
    channel->DeformPercent.Set(50.0);
    ExpectPoint(Deformed(1), {1, 0, 0, 1});

    // The curve gives 75 percent at the start and 25 at one second. At 75 only the full shape
    // acts, with 0.75 of its offset: 4 becomes 3 and 8 becomes 6. At 25 only the half shape acts,
    // with 0.25 of its offset: 10 becomes 2.5.
    ASSERT_NE(testing::AnimateChannel(mLayer, channel->DeformPercent, 0, {{0.0, 75.0}, {1.0, 25.0}}), nullptr);
    ExpectPoint(Deformed(0), {0, 0, 3, 1});
    ExpectPoint(Deformed(1), {1, 0, 6, 1});
    FbxTime late;
    late.SetSecondDouble(1.0);
    ExpectPoint(Deformed(1, late), {1, 2.5, 0, 1});

    FbxVector4 min, max;
    FbxTime now(0);
    // The result is 2 for this mesh with a blend shape, while the skinned mesh in the allocation
    // test gives 1; 0 goes with an empty box.
    EXPECT_EQ(FbxComputeDeformedBounds(&min, &max, &now, mNode, mMesh), 2);
    ExpectPoint(min, {0, 0, 3, 0});
    ExpectPoint(max, {1, 0, 6, 0});
}

TEST_F(DeformedGeometryTest, BoundsOfNodesAndTheScene) {
    FbxNode* empty = FbxNode::Create(mScene, "empty");
    ASSERT_NE(empty, nullptr);
    // The centre starts at 7 so that the zeros expected below must have been written by the call.
    FbxVector4 min, max, centre(7, 7, 7, 7);
    EXPECT_FALSE(empty->ComputeBounds(&min, &max, &centre, FbxTime(0)));
    // An empty box is inside out, with the minimum at the largest value and the maximum at the
    // lowest, so callers have to look at the returned false before using it.
    EXPECT_EQ(min[0], DBL_MAX);
    EXPECT_EQ(max[2], -DBL_MAX);
    ExpectPoint(centre, {0, 0, 0, 0});
    EXPECT_EQ(centre[3], 0.0);
    EXPECT_FALSE(empty->ComputeBounds(nullptr, &max, &centre, FbxTime(0)));

    // A rigid mesh is placed by its node.
    SetPoints({{-1, -1, -1, 1}, {1, 1, 1, 1}});
    mNode->LclTranslation.Set(FbxDouble3{{10, 0, 0}});
    ASSERT_TRUE(mNode->ComputeBounds(&min, &max, &centre, FbxTime(0)));
    ExpectPoint(min, {9, -1, -1, 0});
    ExpectPoint(max, {11, 1, 1, 0});
    ExpectPoint(centre, {10, 0, 0, 0});

    FbxVector4 sceneMin, sceneMax, sceneCentre;
    // The mesh node is the only one under the root with any points, so the box of the scene equals
    // the box of that node.
    ASSERT_TRUE(mScene->ComputeBoundingBox(sceneMin, sceneMax, sceneCentre, false, FbxTime(0)));
    ExpectPoint(sceneMin, {9, -1, -1, 0});
    ExpectPoint(sceneMax, {11, 1, 1, 0});

    // A skinned mesh's box follows its bone.
    FbxNode* bone = AddBone("bone", FbxDouble3{{0, 5, 0}}, FbxDouble3{{0, 0, 0}});
    FbxSkin* skin = AddSkin(FbxSkin::eLinear);
    AddCluster(skin, bone, FbxCluster::eNormalize, {{0, 1.0}, {1, 1.0}});
    ASSERT_TRUE(mNode->ComputeBounds(&min, &max, &centre, FbxTime(0)));
    // The bone's 5 in y moves the range from -1..1 to 4..6. The node's own 10 in x no longer
    // counts: a skinned mesh is placed by its bones.
    ExpectPoint(min, {-1, 4, -1, 0});
    ExpectPoint(max, {1, 6, 1, 0});
}

// A pose that holds a link node places it instead of the scene: a bind pose
// by its global matrix, another pose's local matrix under the parent.
TEST_F(DeformedGeometryTest, PosesPlaceTheirLinkNodes) {
    FbxNode* bone = AddBone("bone", FbxDouble3{{2, 0, 0}}, FbxDouble3{{0, 0, 0}});
    FbxNode* tip = FbxNode::Create(mScene, "tip");
    ASSERT_TRUE(tip && bone->AddChild(tip));
    tip->LclTranslation.Set(FbxDouble3{{0, 1, 0}});
    SetPoints({{1, 1, 0, 1}});
    FbxSkin* skin = AddSkin(FbxSkin::eLinear);
    AddCluster(skin, tip, FbxCluster::eNormalize, {{0, 1.0}});

    const FbxVector4 zero(0, 0, 0, 0), one(1, 1, 1, 0);
    FbxPose* bind = FbxPose::Create(mScene, "bind");
    FbxPose* rest = FbxPose::Create(mScene, "rest");
    ASSERT_TRUE(bind && rest);
    bind->SetIsBindPose(true);
    // The last argument tells how the matrix is meant: false stores it as global, true in the
    // other pose as local to the parent.
    ASSERT_GE(bind->Add(tip, FbxMatrix(FbxVector4(5, 0, 0, 1), zero, one), false), 0);
    rest->SetIsBindPose(false);
    ASSERT_GE(rest->Add(tip, FbxMatrix(FbxVector4(0, 3, 0, 1), zero, one), true), 0);

    const auto skinned = [&](FbxPose* pose) {
        // Prepare binds the deformer to the node and mesh and has to come before ApplySkin, which
        // then moves a local copy of the point.
        FbxMeshDeformer deformer;
        EXPECT_TRUE(deformer.Prepare(mNode, mMesh));
        FbxVector4 point = mMesh->GetControlPoints()[0];
        EXPECT_TRUE(deformer.ApplySkin(&point, FbxTime(0), nullptr, pose));
        return point;
    };
    // From the scene the tip stands at (2, 0, 0) + (0, 1, 0) = (2, 1, 0), which takes the point
    // (1, 1, 0) to (3, 2, 0). The bind pose puts the tip at (5, 0, 0) instead, hence (6, 1, 0)
    // below.
    ExpectPoint(skinned(nullptr), {3, 2, 0, 1});
    ExpectPoint(skinned(bind), {6, 1, 0, 1});
    // The rest pose's local matrix sits under the bone's scene position.
    ExpectPoint(skinned(rest), {3, 4, 0, 1});
    FbxPose* other = FbxPose::Create(mScene, "other");
    ASSERT_NE(other, nullptr);
    ExpectPoint(skinned(other), {3, 2, 0, 1});  // holds no link: the scene

    FbxAffineMatrix global;
    FbxTime time(0);
    const FbxAffineMatrix parent(FbxVector4(0, 0, 7, 1), zero, one);
    // A parent passed in replaces the bone's place in the scene: the local (0, 3, 0) stands on (0,
    // 0, 7), and the bone's 2 in x does not appear.
    FbxGetGlobalPosition(&global, tip, &time, rest, &parent);
    ExpectPoint(global.GetT(), {0, 3, 7, 1});
    FbxGetGlobalPosition(&global, tip, &time, bind, &parent);  // a bind pose ignores the parent
    ExpectPoint(global.GetT(), {5, 0, 0, 1});

    const auto isIdentity = [](const FbxAffineMatrix& m) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (m.Get(r, c) != (r == c ? 1.0 : 0.0)) return false;
        return true;
    };
    FbxGetPoseMatrix(bind, 0, &global);
    ExpectPoint(global.GetT(), {5, 0, 0, 1});
    // The pose holds a single entry, so both positions are out of range. The output still holds
    // the bind matrix from before and must be overwritten with the identity.
    for (int index : {-1, 1}) {
        SCOPED_TRACE(index);
        FbxGetPoseMatrix(bind, index, &global);
        EXPECT_TRUE(isIdentity(global));
    }
    FbxGetPoseMatrix(nullptr, 0, &global);
    EXPECT_TRUE(isIdentity(global));
    // Nothing can be checked on a null output; the call only has to return.
    FbxGetPoseMatrix(bind, 0, nullptr);
}

// Every failed allocation of a deformed box ends in the exact box or in the
// empty answer, never in the undeformed box.
// A pose's local matrices stand on their parents' down a chain: the end of
// a long one is placed on a small stack (4,500 levels of even 16 bytes
// overflow 64 KiB), each level moved by its own matrix, the top by the scene.
TEST_F(DeformedGeometryTest, APosesLocalMatricesDownALongChainOnASmallStack) {
    const int kDepth = 4500;
    const FbxVector4 zero(0, 0, 0, 0), one(1, 1, 1, 0);
    FbxPose* rest = FbxPose::Create(mScene, "rest");
    ASSERT_NE(rest, nullptr);
    rest->SetIsBindPose(false);
    FbxNode* top = FbxNode::Create(mScene, "top");
    ASSERT_TRUE(top && mScene->GetRootNode()->AddChild(top));
    // The top node is not added to the pose, so its 7 in z comes from the scene and has to arrive
    // at the far end of the chain.
    top->LclTranslation.Set(FbxDouble3{{0, 0, 7}});
    FbxNode* last = top;
    for (int i = 0; i < kDepth; ++i) {
        FbxNode* node = FbxNode::Create(mScene, "n");
        ASSERT_TRUE(node && last->AddChild(node));
        // The nodes keep their default scene transforms, so the movement in x comes from the pose
        // alone: 4500 steps of 0.5 give 2250. Since 0.5 is exact in binary, adding it up loses
        // nothing.
        ASSERT_GE(rest->Add(node, FbxMatrix(FbxVector4(0.5, 0, 0, 1), zero, one), true), 0);
        last = node;
    }
    FbxAffineMatrix global;
    FbxTime time(0);
    // Only the lookup runs on the small stack; the chain is built before it on the normal one.
    ASSERT_TRUE(testing::RunOnSmallStack([&] { FbxGetGlobalPosition(&global, last, &time, rest); }, 64 * 1024));
    ExpectPoint(global.GetT(), {0.5 * kDepth, 0, 7, 1});
}

TEST_F(DeformedGeometryTest, DeformedBoundsUnderFailingAllocations) {
    FbxNode* bone = AddBone("bone", FbxDouble3{{0, 5, 0}}, FbxDouble3{{0, 0, 0}});
    SetPoints({{-1, -1, -1, 1}, {1, 1, 1, 1}});
    FbxSkin* skin = AddSkin(FbxSkin::eLinear);
    AddCluster(skin, bone, FbxCluster::eNormalize, {{0, 1.0}, {1, 1.0}});
    FbxTime time(0);
    // The class lookups behind the scene's queries cache their criteria on
    // first use; warmed up here, the sweep reaches only the deformation.
    FbxVector4 warmMin, warmMax;
    ASSERT_EQ(FbxComputeDeformedBounds(&warmMin, &warmMax, &time, mNode, mMesh), 1);
    // Each pass makes a later allocation fail. The loop has no upper limit of its own and ends
    // with the first pass in which no failure was injected.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        FbxVector4 min, max;
        int result = 0;
        bool injected = false;
        {
            // The allocator lives only in this block, so the test's own checks and messages below
            // can allocate normally.
            testing::CountingAllocator counting;
            counting.FailAt(n);
            result = FbxComputeDeformedBounds(&min, &max, &time, mNode, mMesh);
            injected = counting.Injected();
        }
        // Fewer than n allocations were made, so this run was undisturbed and must give the exact
        // box.
        if (!injected) {
            EXPECT_EQ(result, 1);
            ExpectPoint(min, {-1, 4, -1, 0});
            ExpectPoint(max, {1, 6, 1, 0});
            break;
        }
        // A failed allocation may end in two ways: 0 with the empty box, or another result with
        // the exact one. A y range of -1 to 1 would be the box of the unmoved points and fails
        // here.
        if (result == 0) {
            EXPECT_EQ(min[0], DBL_MAX);
            EXPECT_EQ(max[0], -DBL_MAX);
        } else {
            ExpectPoint(min, {-1, 4, -1, 0});
            ExpectPoint(max, {1, 6, 1, 0});
        }
    }
}

}  // namespace
}  // namespace orvan
