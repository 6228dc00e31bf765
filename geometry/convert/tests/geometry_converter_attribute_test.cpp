/*
 * Exercises triangulating one attribute or a whole scene, swapping an attribute on its nodes, and
 * destroying blend shapes. The fixture builds small meshes, hangs them on nodes and gives them
 * animated blend shapes; the tests then look at what the nodes hold, which curves were carried
 * over and how many objects of a class are alive. Those live counts stand in for ownership, since
 * they show whether something was destroyed once, kept or leaked. The last test builds its own
 * scene and repeats a triangulation with a different allocation failing each round, undoing a
 * success that met a failure before it goes on.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/tests/converter_test_meshes.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "nodes/camera.h"
#include "nodes/node.h"
#include "nodes/null.h"
#include "object/criteria.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

using testing::ConverterDump;
using testing::ConverterPoint;
using testing::ConverterPolygons;
using testing::ConverterPolygonsOf;

// A null curve gives an empty list, so a missing curve shows as a failed comparison and not as a
// crash.
std::vector<float> CurveKeys(FbxAnimCurve* curve) {
    std::vector<float> values;
    for (int i = 0; curve && i < curve->KeyGetCount(); ++i) values.push_back(curve->KeyGetValue(i));
    return values;
}

class GeometryConverterAttributeTest : public testing::AnimSceneTest {
protected:
    /// A mesh in the scene of those polygons over a 3 x 2 grid of points.
    FbxMesh* SceneMesh(const ConverterPolygons& polygons) {
        FbxMesh* mesh = FbxMesh::Create(mScene, "mesh");
        // The fatal assertions of GoogleTest return without a value and so cannot be used in a
        // function that returns a pointer. The check is therefore recorded first and null returned
        // by hand.
        EXPECT_NE(mesh, nullptr);
        if (!mesh) return nullptr;
        EXPECT_TRUE(mesh->InitControlPoints(6));
        // Points 0 to 2 are the lower row and 3 to 5 the upper one, so {0, 1, 4, 3} is the left
        // quad and {1, 2, 5, 4} the right one.
        const FbxVector4 points[6] = {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(2, 0),
                                      ConverterPoint(0, 1), ConverterPoint(1, 1), ConverterPoint(2, 1)};
        for (int i = 0; i < 6; ++i) mesh->SetControlPointAt(points[i], i);
        // Indices go in unchecked, which lets a test build a broken mesh with a vertex 9. An empty
        // list leaves a mesh with points but no polygons.
        for (const std::vector<int>& polygon : polygons) {
            mesh->BeginPolygon(-1, -1, -1, false);
            for (int v : polygon) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        return mesh;
    }

    /// A node under the root holding `attributes` in order, the first the
    /// default.
    FbxNode* NodeWith(std::initializer_list<FbxNodeAttribute*> attributes) {
        FbxNode* node = FbxNode::Create(mScene, "node");
        EXPECT_NE(node, nullptr);
        // Nodes become children of the root in the order of these calls; the scene test relies on
        // that when it looks up child 0 and child 1.
        EXPECT_TRUE(mScene->GetRootNode()->AddChild(node));
        for (FbxNodeAttribute* attribute : attributes) EXPECT_TRUE(node->AddNodeAttribute(attribute));
        // Set after the attributes are added, so the starting default does not depend on what
        // adding does to the index. A test that wants another default changes it afterwards.
        node->DefaultAttributeIndex.Set(0);
        return node;
    }

    /// A blend shape on `mesh` with two channels, each with one target shape
    /// made in `shapeContainer`; the first is animated on two layers, the
    /// second has the static value 40.
    void AnimatedBlendShape(FbxMesh* mesh, FbxObject* shapeContainer, FbxAnimLayer* second) {
        // The assertions here return from this function alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "blend");
        ASSERT_NE(blendShape, nullptr);
        for (int k = 0; k < 2; ++k) {
            FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "channel");
            FbxShape* shape = FbxShape::Create(shapeContainer, "shape");
            ASSERT_TRUE(channel && shape);
            ASSERT_TRUE(blendShape->AddChannel(channel));
            ASSERT_TRUE(channel->AddTargetShape(shape));
        }
        ASSERT_GE(mesh->AddDeformer(blendShape), 0);
        ASSERT_NE(
            testing::AnimateChannel(mLayer, blendShape->GetChannel(0)->DeformPercent, 0, {{0, 10}, {1, 90}}),
            nullptr);
        // Passing null for the second layer leaves the channel animated on the base layer alone.
        // The three keys differ in number and value from the two there, so mixed-up layers would
        // show.
        if (second) {
            ASSERT_NE(testing::AnimateChannel(second, blendShape->GetChannel(0)->DeformPercent, 0,
                                              {{0, 5}, {2, 50}, {3, 7}}),
                      nullptr);
        }
        // The percentage is set through the mesh, by blend shape 0 and channel 1, so the blend
        // shape must already be attached. This channel gets no curve.
        mesh->SetShapeDeformPercent(0, 1, 40.0);
    }

    // The converter takes the manager of the fixture, so it is built after the base set-up has
    // run; the optional is what allows it to start empty.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        mConverter.emplace(mManager);
    }

    std::optional<FbxGeometryConverter> mConverter;
};

TEST_F(GeometryConverterAttributeTest, WhatNeedsNoSplitIsReturnedAsItselfWithItsNodesUntouched) {
    FbxCamera* camera = FbxCamera::Create(mScene, "camera");
    FbxNull* null = FbxNull::Create(mScene, "null");
    // Four attributes with nothing to split: a mesh of triangles, a mesh without polygons, and two
    // kinds that are not geometry to triangulate.
    std::vector<FbxNodeAttribute*> attributes = {SceneMesh({{0, 1, 4}, {1, 2, 5}}), SceneMesh({}), camera,
                                                 null};
    for (FbxNodeAttribute* attribute : attributes) {
        ASSERT_NE(attribute, nullptr);
        FbxNode* node = NodeWith({attribute});
        // All four combinations run on the same node without a reset, because none of them may
        // change it. Even with replace set, the attribute must not be destroyed, as it is its own
        // result.
        for (bool replace : {false, true}) {
            EXPECT_EQ(mConverter->TriangulateAttribute(attribute, replace, false), attribute);
            EXPECT_EQ(mConverter->TriangulateAttribute(attribute, replace, true), attribute);
            EXPECT_EQ(node->GetNodeAttributeCount(), 1);
            EXPECT_EQ(node->GetNodeAttribute(), attribute);
        }
    }
    EXPECT_EQ(mConverter->TriangulateAttribute(nullptr, true, false), nullptr);
}

TEST_F(GeometryConverterAttributeTest, WithoutReplaceTheNodeKeepsBothAndDefaultsToTheTriangles) {
    FbxMesh* quad = SceneMesh({{0, 1, 4, 3}});
    FbxNode* node = NodeWith({quad});
    // The dump is taken before the call, so that any change to the source mesh shows when it is
    // compared afterwards.
    const std::string before = ConverterDump(*quad);
    auto* result = static_cast<FbxMesh*>(mConverter->TriangulateAttribute(quad, false, true));
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result, quad);
    // The pattern splits the quad 0, 1, 4, 3 along the diagonal from 0 to 4, and the second
    // triangle starts at 4.
    EXPECT_EQ(ConverterPolygonsOf(*result), (ConverterPolygons{{0, 1, 4}, {4, 3, 0}}));
    EXPECT_EQ(ConverterDump(*quad), before);
    EXPECT_EQ(node->GetNodeAttributeCount(), 2);
    // The triangles are appended behind the quad, at index 1, and the default index has to follow
    // for the node to show them.
    EXPECT_EQ(node->DefaultAttributeIndex.Get(), 1);
    EXPECT_EQ(node->GetNodeAttribute(), result);
    // The triangles remember the polygons they split.
    ASSERT_TRUE(result->HasPreTriangulation());
    const FbxMeshPreTriangulation& record = result->GetPreTriangulation();
    // The record counts all points of the mesh, although the quad uses four of the six.
    EXPECT_EQ(record.mControlPointCount, 6);
    ASSERT_EQ(record.mPolygons.GetCount(), 1);
    EXPECT_EQ(record.mPolygons[0].mSize, 4);
    // Polygon vertices are kept in one flat list, here 0, 1, 4, 3, with the size of each polygon
    // beside it. The last entry is therefore vertex 3.
    ASSERT_EQ(record.mPolygonVertices.GetCount(), 4);
    EXPECT_EQ(record.mPolygonVertices[3], 3);
    // The record belongs to the result alone; the source has not been triangulated.
    EXPECT_FALSE(quad->HasPreTriangulation());
}

TEST_F(GeometryConverterAttributeTest, ReplacingASharedMeshPutsTheTrianglesOnEveryNodeAndTheAnimationAcross) {
    FbxAnimLayer* second = AddLayer("second");
    ASSERT_NE(second, nullptr);
    FbxMesh* quads = SceneMesh({{0, 1, 4, 3}, {1, 2, 5, 4}});
    ASSERT_NO_FATAL_FAILURE(AnimatedBlendShape(quads, mScene, second));
    FbxCamera* camera = FbxCamera::Create(mScene, "camera");
    FbxNode* first = NodeWith({quads});
    FbxNode* other = NodeWith({camera, quads});  // the mesh beside another default
    other->DefaultAttributeIndex.Set(1);
    // Taken after both nodes share the mesh. One mesh is made and one destroyed, so the number
    // must come out the same.
    const int meshes = FbxMesh::ClassId.GetInstanceCount();

    auto* result = static_cast<FbxMesh*>(mConverter->TriangulateAttribute(quads, true, false));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(FbxMesh::ClassId.GetInstanceCount(), meshes);  // the old one went, once
    for (FbxNode* node : {first, other}) {
        // The old mesh was the last attribute on both nodes, at index 0 on one and 1 on the other.
        // The triangles must end up there and be the default, with no gap left behind.
        EXPECT_EQ(node->DefaultAttributeIndex.Get(), node->GetNodeAttributeCount() - 1);
        EXPECT_EQ(node->GetNodeAttribute(), result);
    }
    EXPECT_EQ(first->GetNodeAttributeCount(), 1);
    ASSERT_EQ(other->GetNodeAttributeCount(), 2);
    EXPECT_EQ(other->GetNodeAttributeByIndex(0), camera);

    // The first channel's curves on both layers, the second's static value.
    EXPECT_EQ(CurveKeys(result->GetShapeChannelCurve(0, 0, mLayer)), (std::vector<float>{10, 90}));
    EXPECT_EQ(CurveKeys(result->GetShapeChannelCurve(0, 0, second)), (std::vector<float>{5, 50, 7}));
    // The second channel had no curve, and copying its static value must not create one.
    EXPECT_EQ(result->GetShapeChannelCurve(0, 1, mLayer), nullptr);
    EXPECT_EQ(result->GetShapeDeformPercent(0, 1), 40.0);
    // The old blend shape went with the old mesh; its target shapes stay.
    EXPECT_EQ(FbxBlendShape::ClassId.GetInstanceCount(), 1);
    EXPECT_EQ(FbxBlendShapeChannel::ClassId.GetInstanceCount(), 2);
    // Two original target shapes and two copies are alive, since replacing a single attribute does
    // not destroy the originals.
    EXPECT_EQ(FbxShape::ClassId.GetInstanceCount(), 4);
}

TEST_F(GeometryConverterAttributeTest, SceneTriangulationWithReplaceLeavesNoShapeWithoutChannel) {
    // The target shapes are made in the scene before the mesh, so they are
    // listed first, while their channels still hold them.
    FbxShape* early = FbxShape::Create(mScene, "early");
    ASSERT_NE(early, nullptr);
    FbxMesh* quads = SceneMesh({{0, 1, 4, 3}, {1, 2, 5, 4}});
    ASSERT_NO_FATAL_FAILURE(AnimatedBlendShape(quads, mScene, nullptr));
    FbxBlendShapeChannel* channel = static_cast<FbxBlendShape*>(quads->GetDeformer(0))->GetChannel(0);
    // The early shape becomes a second target of the first channel, so the blend shape holds three
    // shapes in all.
    ASSERT_TRUE(channel->AddTargetShape(early));
    NodeWith({quads});
    FbxMesh* broken = SceneMesh({{0, 1, 4, 9}});  // a vertex past the points
    NodeWith({broken});
    FbxNode* triangles = NodeWith({SceneMesh({{0, 1, 4}})});

    // One failure makes the whole call return false, but it neither stops the loop over the other
    // meshes nor undoes them.
    EXPECT_FALSE(
        mConverter->TriangulateScene(mScene, true, false));  // the broken mesh fails, the rest is done
    const FbxCriteria shapes = FbxCriteria::ObjectType(FbxShape::ClassId);
    for (int i = 0; i < mScene->GetRootProperty().GetSrcObjectCountByCriteria(shapes); ++i) {
        auto* shape = static_cast<FbxShape*>(mScene->GetRootProperty().GetSrcObjectByCriteria(shapes, i));
        // A shape whose channel was destroyed along with the old mesh would show up here with a
        // null channel.
        EXPECT_NE(shape->GetBlendShapeChannel(), nullptr) << i;
    }
    // The three originals are gone and three copies remain. This is where the scene call goes
    // further than replacing one attribute, which leaves the originals alive.
    EXPECT_EQ(FbxShape::ClassId.GetInstanceCount(), 3);  // the new mesh's copies only
    EXPECT_EQ(triangles->GetNodeAttributeCount(), 1);
    EXPECT_TRUE(
        static_cast<FbxMesh*>(mScene->GetRootNode()->GetChild(0)->GetNodeAttribute())->IsTriangleMesh());
    // A mesh that could not be triangulated stays on its node, even with replace set.
    EXPECT_EQ(mScene->GetRootNode()->GetChild(1)->GetNodeAttribute(), broken);

    EXPECT_FALSE(mConverter->TriangulateScene(nullptr, true, false));
    FbxScene* empty = FbxScene::Create(mManager, "empty");
    // A scene without anything to triangulate counts as success; a null scene does not.
    EXPECT_TRUE(mConverter->TriangulateScene(empty, false, false));
}

TEST_F(GeometryConverterAttributeTest, SurfacesWithoutAGridAreNotTriangulated) {
    FbxNurbs* nurbs = FbxNurbs::Create(mScene, "nurbs");
    FbxPatch* patch = FbxPatch::Create(mScene, "patch");
    FbxNurbsSurface* surface = FbxNurbsSurface::Create(mScene, "surface");
    for (FbxNodeAttribute* attribute : std::vector<FbxNodeAttribute*>{nurbs, patch, surface}) {
        ASSERT_NE(attribute, nullptr);
        FbxNode* node = NodeWith({attribute});
        // Null means that the conversion failed, whereas an attribute that needs none comes back
        // as itself. With replace set, a failure must still leave the surface on its node.
        EXPECT_EQ(mConverter->TriangulateAttribute(attribute, true, false), nullptr);
        EXPECT_EQ(node->GetNodeAttribute(), attribute);
    }
}

TEST_F(GeometryConverterAttributeTest, ReplaceNodeAttributeSwapsTheAttributeOnEveryNodeAndDestroysItOnce) {
    FbxMesh* old = SceneMesh({{0, 1, 4}});
    FbxMesh* fresh = SceneMesh({{1, 2, 5}});
    FbxCamera* camera = FbxCamera::Create(mScene, "camera");
    FbxNode* first = NodeWith({old});
    FbxNode* other = NodeWith({camera, old});
    // Counted once both meshes exist. The old one sits on two nodes and must be destroyed a single
    // time, after both have let go of it, which leaves one mesh fewer.
    const int meshes = FbxMesh::ClassId.GetInstanceCount();
    ASSERT_TRUE(mConverter->ReplaceNodeAttribute(first, fresh));
    EXPECT_EQ(FbxMesh::ClassId.GetInstanceCount(), meshes - 1);
    EXPECT_EQ(first->GetNodeAttribute(), fresh);
    EXPECT_EQ(first->GetNodeAttributeCount(), 1);
    EXPECT_EQ(other->GetNodeAttribute(), camera);  // its own default stays
    ASSERT_EQ(other->GetNodeAttributeCount(), 2);
    // The new mesh takes over the position of the old one, index 1, so the camera before it does
    // not move.
    EXPECT_EQ(other->GetNodeAttributeByIndex(1), fresh);

    FbxNode* bare = NodeWith({});
    EXPECT_FALSE(mConverter->ReplaceNodeAttribute(bare, fresh));
    // Swapping an attribute for itself must be refused, or the mesh would be destroyed while the
    // node still uses it. The last check confirms that it is still there.
    EXPECT_FALSE(mConverter->ReplaceNodeAttribute(first, fresh));  // already there
    EXPECT_FALSE(mConverter->ReplaceNodeAttribute(nullptr, fresh));
    EXPECT_FALSE(mConverter->ReplaceNodeAttribute(first, nullptr));
    EXPECT_EQ(first->GetNodeAttribute(), fresh);
}

TEST_F(GeometryConverterAttributeTest, DestroyBlendShapesTakesChannelsAndCurvesButLeavesTheShapes) {
    FbxMesh* quads = SceneMesh({{0, 1, 4, 3}});
    ASSERT_NO_FATAL_FAILURE(AnimatedBlendShape(quads, mScene, nullptr));
    // The exact number of curves is not assumed; the test asks that it falls, while curve nodes
    // must drop to zero.
    const int curves = FbxAnimCurve::ClassId.GetInstanceCount();
    mConverter->DestroyBlendShapes(quads, true);
    EXPECT_EQ(quads->GetDeformerCount(FbxDeformer::eBlendShape), 0);
    EXPECT_EQ(FbxBlendShape::ClassId.GetInstanceCount(), 0);
    EXPECT_EQ(FbxBlendShapeChannel::ClassId.GetInstanceCount(), 0);
    EXPECT_EQ(FbxAnimCurveNode::ClassId.GetInstanceCount(), 0);
    EXPECT_LT(FbxAnimCurve::ClassId.GetInstanceCount(), curves);
    const FbxCriteria shapes = FbxCriteria::ObjectType(FbxShape::ClassId);
    // Both target shapes stay listed in the scene, each without a channel. Whoever destroys the
    // blend shapes decides what becomes of them.
    ASSERT_EQ(mScene->GetRootProperty().GetSrcObjectCountByCriteria(shapes), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<FbxShape*>(mScene->GetRootProperty().GetSrcObjectByCriteria(shapes, i))
                      ->GetBlendShapeChannel(),
                  nullptr);
    // A null mesh must be accepted quietly; getting past this call is the whole check.
    mConverter->DestroyBlendShapes(nullptr, true);
}

/// Live objects of every class a triangulation of an animated mesh makes.
int AttributeObjects() {
    // These counts cover the whole class and not one scene, so a value is compared with one taken
    // earlier while the same scene was alive.
    return FbxMesh::ClassId.GetInstanceCount() + FbxBlendShape::ClassId.GetInstanceCount() +
           FbxBlendShapeChannel::ClassId.GetInstanceCount() + FbxShape::ClassId.GetInstanceCount() +
           FbxAnimCurve::ClassId.GetInstanceCount() + FbxAnimCurveNode::ClassId.GetInstanceCount();
}

/// Takes a triangulation back off the nodes, with everything its copy
/// brought, so that the next round meets the scene as it was.
void UndoAttributeTriangulation(FbxMesh* result, FbxNode* const* nodes, int count) {
    // The shapes are gathered first, because the mesh leads to them through its channels, and
    // destroying the blend shapes removes the channels but not the shapes.
    std::vector<FbxShape*> shapes;
    for (int j = 0; j < result->GetDeformerCount(FbxDeformer::eBlendShape); ++j) {
        auto* blendShape = static_cast<FbxBlendShape*>(result->GetDeformer(j, FbxDeformer::eBlendShape));
        for (int k = 0; k < blendShape->GetChannelCount(); ++k)
            for (int t = 0; t < blendShape->GetChannel(k)->GetTargetShapeCount(); ++t)
                shapes.push_back(blendShape->GetChannel(k)->GetTargetShape(t));
    }
    // The nodes let go of the result before it is destroyed, and their default returns to index 0,
    // where the original mesh is.
    for (int i = 0; i < count; ++i) {
        (void)nodes[i]->RemoveNodeAttribute(result);
        nodes[i]->DefaultAttributeIndex.Set(0);
    }
    FbxGeometryConverter(nullptr).DestroyBlendShapes(result, true);
    for (FbxShape* shape : shapes) shape->Destroy();
    // Last, since the steps before still reach the blend shapes through this mesh.
    result->Destroy();
}

TEST(GeometryConverterAttributeAllocation, AFailureLeavesTheNodesAndTheSceneAsTheyWere) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "by pattern" : "by shape");
        // Made before the manager, so that it sees the allocations of the manager too and can
        // report at the end that none is left.
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = manager ? FbxScene::Create(manager, "scene") : nullptr;
        FbxAnimStack* stack = scene ? FbxAnimStack::Create(scene, "stack") : nullptr;
        FbxAnimLayer* layer = stack ? FbxAnimLayer::Create(stack, "base") : nullptr;
        FbxMesh* quad = scene ? FbxMesh::Create(scene, "quad") : nullptr;
        ASSERT_TRUE(layer && quad && quad->InitControlPoints(4));
        for (int i = 0; i < 4; ++i) quad->SetControlPointAt(ConverterPoint(i & 1, i >> 1), i);
        quad->BeginPolygon(-1, -1, -1, false);
        // The point number gives x in its low bit and y in the next, so going round the square
        // takes the order 0, 1, 3, 2 and not 0, 1, 2, 3.
        for (int v : {0, 1, 3, 2}) quad->AddPolygon(v);
        quad->EndPolygon();
        FbxBlendShape* blendShape = FbxBlendShape::Create(scene, "blend");
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "channel");
        FbxShape* shape = FbxShape::Create(scene, "shape");
        ASSERT_TRUE(blendShape && channel && shape && blendShape->AddChannel(channel) &&
                    channel->AddTargetShape(shape) && quad->AddDeformer(blendShape) >= 0);
        ASSERT_NE(testing::AnimateChannel(layer, channel->DeformPercent, 0, {{0, 10}, {1, 90}}), nullptr);
        FbxNode* nodes[2] = {FbxNode::Create(scene, "a"), FbxNode::Create(scene, "b")};
        for (FbxNode* node : nodes) ASSERT_TRUE(node && node->AddNodeAttribute(quad));
        const int objects = AttributeObjects();

        // A failed call changes nothing, so the same scene serves every round
        // until the one without failure.
        for (long n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << "allocation " << n);
            // Arms a failure at allocation n for the conversion alone. It is switched off again
            // before the checks, which allocate themselves.
            counter.FailAt(n);
            FbxNodeAttribute* result =
                FbxGeometryConverter(manager).TriangulateAttribute(quad, false, legacy);
            const bool injected = counter.Injected();
            counter.FailAt(0);
            for (FbxNode* node : nodes) {
                // Both nodes must agree: either each gained the triangles as its default, or
                // neither changed. A failure between the first node and the second has to be
                // rolled back.
                EXPECT_EQ(node->GetNodeAttributeCount(), result ? 2 : 1);
                EXPECT_EQ(node->GetNodeAttribute(), result ? result : quad);
            }
            if (!result) {
                ASSERT_EQ(AttributeObjects(), objects);
                // A null result is allowed when a failure was injected; without one it would be a
                // real error, and the loop would not end.
                ASSERT_TRUE(injected);
                continue;
            }
            EXPECT_TRUE(static_cast<FbxMesh*>(result)->IsTriangleMesh());
            EXPECT_EQ(CurveKeys(static_cast<FbxMesh*>(result)->GetShapeChannelCurve(0, 0, layer)),
                      (std::vector<float>{10, 90}));
            // Nothing was injected, so n has passed the last allocation of the call and every
            // failure point has been tried.
            if (!injected) break;
            // Only the triangulator's failures are survived (the polygon takes
            // the zigzag); the pattern has no such way out.
            EXPECT_FALSE(legacy);
            // The call succeeded in spite of the failure, so the scene now holds the copy and must
            // be put back before the next round compares counts.
            UndoAttributeTriangulation(static_cast<FbxMesh*>(result), nodes, 2);
            ASSERT_EQ(AttributeObjects(), objects);
        }
        manager->Destroy();
        // Destroying the manager must release everything the rounds made, including whatever a
        // failed call had begun.
        EXPECT_EQ(counter.Live(), 0);
    }
}

}  // namespace
}  // namespace orvan
