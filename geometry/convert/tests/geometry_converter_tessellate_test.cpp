/*
 * Samples patches and NURBS into triangle meshes and checks the grid, UVs, normals, skin and
 * shapes that come out. The first group of tests works on geometries, nodes and a whole scene,
 * including the weighted map that joins a surface to its mesh and carries skin and shapes over.
 * The second group fails one allocation after another through a counter that outlives the manager.
 * There, each conversion must either give a complete result or fail, and once any result is
 * discarded the object and block counts must be back where they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/sparse_matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/tests/converter_test_meshes.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "scene/scene.h"
#include "testing/counting_alloc.h"
#include "testing/surface_scene.h"

namespace orvan {
namespace {

using testing::ConverterDump;
using testing::ConverterManagerTest;
using testing::ConverterPolygonsOf;

/// Live objects of the kinds a tessellation makes or clones.
int TessellateObjects() {
    // The tests compare this sum before and after a call, so one number stands for everything a
    // conversion has to clean up.
    return FbxMesh::ClassId.GetInstanceCount() + FbxShape::ClassId.GetInstanceCount() +
           FbxBlendShape::ClassId.GetInstanceCount() + FbxBlendShapeChannel::ClassId.GetInstanceCount() +
           FbxSkin::ClassId.GetInstanceCount() + FbxCluster::ClassId.GetInstanceCount() +
           FbxNurbsSurface::ClassId.GetInstanceCount() + FbxGeometryWeightedMap::ClassId.GetInstanceCount();
}

class GeometryConverterTessellateTest : public ConverterManagerTest {
protected:
    void SetUp() override {
        ConverterManagerTest::SetUp();
        ASSERT_TRUE(testing::MakeSurfaceScene(mManager, mFixture));
    }

    /// The UV of a polygon vertex of the mesh's layer-0 diffuse set.
    static FbxVector2 CornerUV(FbxMesh& mesh, int polygon, int position) {
        // A polygon corner holds an index into the direct array and not the UV itself, so it is
        // looked up in two steps. The mesh must have a UV set in layer 0.
        FbxLayerElementUV* uvs = mesh.GetLayer(0)->GetUVs();
        return uvs->GetDirectArray().GetAt(mesh.GetTextureUVIndex(polygon, position));
    }

    static FbxSkin* SkinOf(const FbxGeometry& geometry) {
        // Looks at the first skin only, and gives null when the geometry has none.
        return FbxCast<FbxSkin>(geometry.GetDeformer(0, FbxDeformer::eSkin));
    }

    /// Per control point of the mesh, the sum of every cluster's weight.
    static std::vector<double> SkinSums(const FbxGeometry& geometry) {
        // One entry per control point, starting at 0: a vertex that no cluster lists keeps 0 and
        // fails a check for a sum of 1. A mesh without a skin gives zeros throughout.
        std::vector<double> sums(geometry.GetControlPointsCount(), 0.0);
        FbxSkin* skin = SkinOf(geometry);
        for (int c = 0; skin && c < skin->GetClusterCount(); ++c) {
            FbxCluster* cluster = skin->GetCluster(c);
            for (int i = 0; i < cluster->GetControlPointIndicesCount(); ++i)
                sums[cluster->GetControlPointIndices()[i]] += cluster->GetControlPointWeights()[i];
        }
        return sums;
    }

    testing::SurfaceScene mFixture;
};

TEST_F(GeometryConverterTessellateTest, BicubicPatchBecomesAGridOfTrianglesWithUVsNormalsSkinAndShape) {
    FbxGeometryConverter converter(mManager);
    // The 4 x 4 points are copied first, so that the end of the test can show that sampling did
    // not write to the patch.
    const std::vector<FbxVector4> before(mFixture.patch->GetControlPoints(),
                                         mFixture.patch->GetControlPoints() + 16);
    FbxMesh* mesh = converter.ConvertPatchToMesh(mFixture.patch);
    ASSERT_NE(mesh, nullptr);
    // With a step of 4 the patch gives 12 cells each way, hence 13 vertices each way with both
    // ends. Each of the 144 cells is cut into two triangles, 288 in all.
    ASSERT_EQ(mesh->GetControlPointsCount(), 13 * 13);
    ASSERT_EQ(mesh->GetPolygonCount(), 12 * 12 * 2);
    EXPECT_TRUE(mesh->IsTriangleMesh());
    // Corners of the grid sit on the corner control points.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(mesh->GetControlPointAt(0)[c], before[0][c], 1e-12);
        // Vertex 168 is 12 x 13 + 12, the last of the grid, and point 15 is the last of the patch.
        EXPECT_NEAR(mesh->GetControlPointAt(168)[c], before[15][c], 1e-12);
    }
    // Vertex 84 is 6 x 13 + 6, the middle of the grid.
    EXPECT_EQ(mesh->GetControlPointAt(84)[3], 1.0);
    // First cell: triangles (0, 13, 1) and (1, 13, 14) with UVs of the
    // cell's corners.
    EXPECT_EQ(ConverterPolygonsOf(*mesh)[0], (std::vector<int>{0, 13, 1}));
    EXPECT_EQ(ConverterPolygonsOf(*mesh)[1], (std::vector<int>{1, 13, 14}));
    const double step = 1.0 / 12;
    // The UVs of the first cell in corner order, three for each triangle. Vertices 0, 1, 13 and 14
    // have (0, 0), (step, 0), (0, step) and (step, step), so u grows along a row and v from row to
    // row.
    const FbxVector2 expected[6] = {{0, 0}, {0, step}, {step, 0}, {step, 0}, {0, step}, {step, step}};
    for (int k = 0; k < 6; ++k) {
        // k / 3 is the polygon and k % 3 the corner in it: k = 4 is corner 1 of the second
        // triangle, vertex 13.
        const FbxVector2 uv = CornerUV(*mesh, k / 3, k % 3);
        EXPECT_DOUBLE_EQ(uv[0], expected[k][0]) << k;
        EXPECT_DOUBLE_EQ(uv[1], expected[k][1]) << k;
    }
    // Each cell brings four UVs of its own, 576 in all. Its two triangles share the two on the
    // diagonal, while neighbouring cells share none.
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs()->GetDirectArray().RawCount(), 12 * 12 * 4);
    FbxLayerElementNormal* normals = mesh->GetLayer(0)->GetElementType1();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByControlPoint);
    EXPECT_EQ(normals->GetDirectArray().RawCount(), 169);

    // The skin follows through the weights: clusters in total-one mode,
    // every vertex's weights summing to 1, the corner on Root alone.
    FbxSkin* skin = SkinOf(*mesh);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetClusterCount(), 2);
    EXPECT_EQ(skin->GetCluster(0)->GetLink(), mFixture.root);
    EXPECT_EQ(skin->GetCluster(1)->GetLink(), mFixture.tip);
    EXPECT_EQ(skin->GetCluster(0)->GetLinkMode(), FbxCluster::eTotalOne);
    const std::vector<double> sums = SkinSums(*mesh);
    for (int i = 0; i < 169; ++i) EXPECT_NEAR(sums[i], 1.0, 1e-12) << i;
    FbxCluster* tip = skin->GetCluster(1);
    // Vertex 0 lies on the patch's corner, which Root alone moves, so the tip's cluster must not
    // list it, not even with a weight of 0.
    for (int i = 0; i < tip->GetControlPointIndicesCount(); ++i) EXPECT_NE(tip->GetControlPointIndices()[i], 0);

    // The blend shape is sampled: the middle vertex rises with the middle
    // points, the corner stays.
    ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    FbxShape* shape = mesh->GetShape(0, 0, 0);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetControlPointsCount(), 169);
    // At the middle of a cubic Bezier the four points weigh 1/8, 3/8, 3/8 and 1/8. The two inner
    // ones make 3/4 in each direction, so a rise of 1 at the four middle points lifts this vertex
    // by 9/16. The shape holds positions, so the mesh's own height is taken off first.
    EXPECT_NEAR(shape->GetControlPointAt(84)[1] - mesh->GetControlPointAt(84)[1], 0.5625, 1e-12);  // (3/4)^2
    // A Bezier surface passes through its corner points, so the raised middle has no pull here.
    EXPECT_NEAR(shape->GetControlPointAt(0)[1], mesh->GetControlPointAt(0)[1], 1e-12);
    EXPECT_EQ(mesh->GetDeformer(0, FbxDeformer::eBlendShape)->GetName(), std::string("PatchShapes"));

    // The patch is as it was.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(mFixture.patch->GetControlPointAt(i)[c], before[i][c]);
    EXPECT_EQ(mFixture.patch->GetDeformerCount(), 2);
    EXPECT_EQ(mFixture.patchSkin->GetClusterCount(), 2);
}

TEST_F(GeometryConverterTessellateTest, UVsThePatchBringsGiveWayToTheGrids) {
    // The patch's own UVs, by control point through an index, in layer 0 or
    // only in layer 1: the grid's UVs go to layer 0, where the corners
    // record their indices, with no index of the patch's left in front.
    FbxGeometryConverter converter(mManager);
    for (int layerIndex : {0, 1}) {
        SCOPED_TRACE(layerIndex);
        FbxPatch* patch = FbxPatch::Create(mFixture.scene, "uvPatch");
        ASSERT_TRUE(patch->InitControlPoints(4, FbxPatch::eBezier, 4, FbxPatch::eBezier));
        patch->SetStep(4, 4);
        patch->SetClosed(false, false);
        // A flat grid one unit apart; the positions do not matter to the UVs checked below.
        for (int i = 0; i < 16; ++i) ASSERT_TRUE(patch->SetControlPointAt(FbxVector4(i % 4, 0, i / 4, 1), i));
        while (patch->GetLayerCount() <= layerIndex) ASSERT_GE(patch->CreateLayer(), 0);
        auto* uvs = static_cast<FbxLayerElementUV*>(
            patch->GetLayer(layerIndex)->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse, true));
        ASSERT_NE(uvs, nullptr);
        uvs->SetMappingMode(FbxLayerElement::eByControlPoint);
        uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        // All the patch's UVs are (7, 7), outside the range from 0 to 1 that the grid uses, so one
        // that got through would be seen at once.
        for (int i = 0; i < 16; ++i) {
            ASSERT_GE(uvs->GetDirectArray().Add(FbxVector2(7, 7)), 0);
            ASSERT_GE(uvs->GetIndexArray().Add(i), 0);
        }
        FbxMesh* mesh = converter.ConvertPatchToMesh(patch);
        ASSERT_NE(mesh, nullptr);
        FbxLayerElementUV* meshUVs = mesh->GetLayer(0)->GetUVs();
        ASSERT_NE(meshUVs, nullptr);
        EXPECT_EQ(meshUVs->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
        // One index for each polygon corner. If the patch's 16 were left in front, the array would
        // be longer and every corner would read the wrong UV.
        EXPECT_EQ(meshUVs->GetIndexArray().RawCount(), mesh->GetPolygonVertexCount());
        const FbxVector2 first = CornerUV(*mesh, 0, 0);
        const FbxVector2 second = CornerUV(*mesh, 0, 1);
        // The last corner of the last triangle is the far end of the grid, so its UV must be (1,
        // 1).
        const FbxVector2 last = CornerUV(*mesh, mesh->GetPolygonCount() - 1, 2);
        EXPECT_EQ(first[0], 0.0);
        EXPECT_EQ(first[1], 0.0);
        EXPECT_EQ(second[0], 0.0);
        EXPECT_DOUBLE_EQ(second[1], 1.0 / 12);
        EXPECT_DOUBLE_EQ(last[0], 1.0);
        EXPECT_DOUBLE_EQ(last[1], 1.0);
        EXPECT_EQ(uvs->GetIndexArray().RawCount(), 16);  // the patch keeps its own
    }
}

TEST_F(GeometryConverterTessellateTest, ClosedDirectionAddsSeamCellsWhoseFarCornersSitAtOne) {
    FbxNurbs* nurbs = FbxNurbs::Create(mFixture.scene, "ring");
    // The orders go before InitControlPoints, since the number of knots depends on them.
    nurbs->SetOrder(4, 2);
    ASSERT_TRUE(nurbs->InitControlPoints(6, FbxNurbs::ePeriodic, 2, FbxNurbs::eOpen));
    nurbs->SetStep(1, 1);
    // Evenly spaced knots, which suit a periodic direction because each span then has the same
    // shape. V is clamped by its repeated end knots.
    for (int i = 0; i < nurbs->GetUKnotCount(); ++i) nurbs->GetUKnotVector()[i] = i;
    const double vKnots[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) nurbs->GetVKnotVector()[i] = vKnots[i];
    // Two rings of six points on the unit circle, 60 degrees apart, at heights 0 and 1. The row
    // offset of 6 puts ring v at indices 6v to 6v + 5.
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 6; ++u)
            ASSERT_TRUE(nurbs->SetControlPointAt(
                FbxVector4(std::cos(u * M_PI / 3), std::sin(u * M_PI / 3), v, 1.0), v * 6 + u));
    FbxGeometryConverter converter(mManager);
    FbxMesh* mesh = converter.ConvertNurbsToMesh(nurbs);
    ASSERT_NE(mesh, nullptr);
    // Six columns, the last cell joining column 5 to column 0.
    ASSERT_EQ(mesh->GetControlPointsCount(), 12);
    ASSERT_EQ(mesh->GetPolygonCount(), 6 * 2);
    const std::vector<std::vector<int>> polygons = ConverterPolygonsOf(*mesh);
    // Two triangles per cell make polygons 10 and 11 those of cell 5. The usual pattern is (c, c +
    // 6, c + 1) and (c + 1, c + 6, c + 7). Here the next column wraps to 0, so 6 and 12 become 0
    // and 6.
    EXPECT_EQ(polygons[10], (std::vector<int>{5, 11, 0}));
    EXPECT_EQ(polygons[11], (std::vector<int>{0, 11, 6}));
    // Seam corners on column 0 take u = 1 with their own row's v.
    const FbxVector2 top = CornerUV(*mesh, 10, 2);
    const FbxVector2 bottom = CornerUV(*mesh, 11, 2);
    EXPECT_DOUBLE_EQ(top[0], 1.0);
    EXPECT_DOUBLE_EQ(top[1], 0.0);
    EXPECT_DOUBLE_EQ(bottom[0], 1.0);
    EXPECT_DOUBLE_EQ(bottom[1], 1.0);
    EXPECT_DOUBLE_EQ(CornerUV(*mesh, 10, 0)[0], 5.0 / 6);
}

TEST_F(GeometryConverterTessellateTest, NodeFormAddsTheMeshBesideTheSurfaceThroughAWeightedMap) {
    FbxGeometryConverter converter(mManager);
    // The factor multiplies the patch's steps: 4 x 2 = 8, which gives 3 x 8 = 24 cells and 25
    // vertices each way.
    ASSERT_TRUE(converter.ConvertSurfaceToMeshOnNode(mFixture.patchNode, 2));
    ASSERT_EQ(mFixture.patchNode->GetNodeAttributeCount(), 2);
    // The surface stays the node's first attribute, and the mesh is added behind it.
    EXPECT_EQ(mFixture.patchNode->GetNodeAttribute(), mFixture.patch);
    auto* mesh = FbxCast<FbxMesh>(mFixture.patchNode->GetNodeAttributeByIndex(1));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 25 * 25);  // steps 8 and 8
    FbxGeometryWeightedMap* map = mesh->GetSourceGeometryWeightedMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetSourceGeometry(), mFixture.patch);
    EXPECT_EQ(map->GetDestinationGeometry(), mesh);
    ASSERT_NE(map->GetValues(), nullptr);
    // Dimension 1 is the mesh's side of the matrix, so it has one entry for each of the 25 x 25
    // vertices.
    EXPECT_EQ(map->GetValues()->GetRowCount(1), 625);
    // Skin and shape came through the map.
    ASSERT_NE(SkinOf(*mesh), nullptr);
    EXPECT_EQ(SkinOf(*mesh)->GetClusterCount(), 2);
    ASSERT_NE(mesh->GetShape(0, 0, 0), nullptr);
    EXPECT_EQ(mesh->GetShape(0, 0, 0)->GetControlPointsCount(), 625);
    EXPECT_EQ(mFixture.patch->GetUStep(), 4);  // the patch keeps its steps

    // The NURBS node form too, on a NURBS made from the fixture's surface.
    FbxNurbs* nurbs = converter.ConvertNurbsSurfaceToNurbs(mFixture.nurbs);
    ASSERT_NE(nurbs, nullptr);
    FbxNode* node = FbxNode::Create(mFixture.scene, "nurbsNode");
    node->SetNodeAttribute(nurbs);
    ASSERT_TRUE(converter.ConvertSurfaceToMeshOnNode(node, 1));
    EXPECT_EQ(node->GetNodeAttributeCount(), 2);
}

TEST_F(GeometryConverterTessellateTest, WeightedMapsJoinOnlyASourceOnTheNodeToANewTarget) {
    FbxGeometryConverter converter(mManager);
    // Makes a new mesh on each call, because a target that is already on the node is refused.
    auto triangle = [&] {
        return testing::ConverterMesh(
            mManager, {testing::ConverterPoint(0, 0), testing::ConverterPoint(1, 0), testing::ConverterPoint(0, 1)},
            {{0, 1, 2}});
    };
    FbxMesh* target = triangle();
    // Sized 16 x 3 for the patch's 16 points and the triangle's 3 vertices. The one value ties
    // point 0 to vertex 0 with weight 1.
    FbxSparseMatrix weights(16, 3);
    ASSERT_GE(weights.AddValue(0, 0, 1.0), 0);
    // The source must be on the node, the target not yet.
    EXPECT_FALSE(converter.ConnectWeightedMap(mFixture.nurbsNode, mFixture.patch, target, &weights, false));
    EXPECT_FALSE(converter.ConnectWeightedMap(mFixture.patchNode, mFixture.patch, nullptr, &weights, false));
    EXPECT_FALSE(converter.ConnectWeightedMap(nullptr, mFixture.patch, target, &weights, false));
    EXPECT_EQ(target->GetNodeCount(), 0);
    // Without weights: the target joins the node, with no map.
    ASSERT_TRUE(converter.ConnectWeightedMap(mFixture.patchNode, mFixture.patch, target, nullptr, false));
    EXPECT_EQ(mFixture.patchNode->GetNodeAttributeCount(), 2);
    EXPECT_EQ(mFixture.patchNode->GetNodeAttribute(), mFixture.patch);
    EXPECT_EQ(target->GetSourceGeometryWeightedMap(), nullptr);
    // The target joined the node just above, so a second call is refused even though it brings
    // weights this time.
    EXPECT_FALSE(converter.ConnectWeightedMap(mFixture.patchNode, mFixture.patch, target, &weights, false));
    EXPECT_EQ(mFixture.patchNode->GetNodeAttributeCount(), 2);
    EXPECT_FALSE(converter.TransferThroughWeightedMap(mFixture.patchNode, mFixture.patch, target));  // no map
    // With weights: a map holding a copy of them, from source to target.
    FbxMesh* mapped = triangle();
    ASSERT_TRUE(converter.ConnectWeightedMap(mFixture.patchNode, mFixture.patch, mapped, &weights, false));
    FbxGeometryWeightedMap* map = mapped->GetSourceGeometryWeightedMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetSourceGeometry(), mFixture.patch);
    ASSERT_NE(map->GetValues(), nullptr);
    // The map needs a matrix of its own, since weights is a local of this test.
    EXPECT_NE(map->GetValues(), &weights);
    EXPECT_EQ(map->GetValues()->GetEntryCount(1, 0), 1);
    EXPECT_EQ(mapped->GetDeformerCount(), 0);  // no transfer asked
    // This time the map exists, but the patch is not on the node given, so the transfer is refused
    // all the same.
    EXPECT_FALSE(converter.TransferThroughWeightedMap(mFixture.nurbsNode, mFixture.patch, mapped));
}

TEST_F(GeometryConverterTessellateTest, NodeFormRefusesOtherAttributesFactorsBelowOneAndNull) {
    FbxGeometryConverter converter(mManager);
    FbxMesh* mesh = testing::ConverterMesh(
        mManager, {testing::ConverterPoint(0, 0), testing::ConverterPoint(1, 0), testing::ConverterPoint(0, 1)},
        {{0, 1, 2}});
    FbxNode* node = FbxNode::Create(mFixture.scene, "meshNode");
    node->SetNodeAttribute(mesh);
    // Counted after the triangle is made, so the same number at the end means that no refused call
    // left a mesh behind.
    const int meshes = FbxMesh::ClassId.GetInstanceCount();
    EXPECT_FALSE(converter.ConvertSurfaceToMeshOnNode(node, 1));
    // A factor of 0 would leave no steps to sample with.
    EXPECT_FALSE(converter.ConvertSurfaceToMeshOnNode(mFixture.patchNode, 0));
    EXPECT_FALSE(converter.ConvertSurfaceToMeshOnNode(nullptr, 1));
    EXPECT_FALSE(converter.ConvertSurfaceToMeshOnNode(mFixture.nurbsNode, 1));  // a NURBS surface, not a NURBS
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    EXPECT_EQ(mFixture.patchNode->GetNodeAttributeCount(), 1);
    EXPECT_EQ(FbxMesh::ClassId.GetInstanceCount(), meshes);
    EXPECT_EQ(converter.ConvertPatchToMesh(nullptr), nullptr);
    EXPECT_EQ(converter.ConvertNurbsToMesh(nullptr), nullptr);
    // A converter without a manager gives null, even for a patch that converts otherwise.
    EXPECT_EQ(FbxGeometryConverter(nullptr).ConvertPatchToMesh(mFixture.patch), nullptr);
    // A grid shorter than its order gives nothing to sample.
    FbxPatch* small = FbxPatch::Create(mFixture.scene, "small");
    // U has 3 points, but a cubic Bezier direction needs 4.
    ASSERT_TRUE(small->InitControlPoints(3, FbxPatch::eBezier, 4, FbxPatch::eBezier));
    EXPECT_EQ(converter.ConvertPatchToMesh(small), nullptr);
    EXPECT_EQ(FbxMesh::ClassId.GetInstanceCount(), meshes);
}

TEST_F(GeometryConverterTessellateTest, TriangulatingTheSceneTurnsEverySurfaceIntoAMesh) {
    FbxGeometryConverter converter(mManager);
    // Both nodes end with a single attribute, so here the meshes take the place of their surfaces,
    // unlike in the node form, which keeps both.
    ASSERT_TRUE(converter.TriangulateScene(mFixture.scene, true, false));
    for (FbxNode* node : {mFixture.patchNode, mFixture.nurbsNode}) {
        SCOPED_TRACE(node->GetName());
        ASSERT_EQ(node->GetNodeAttributeCount(), 1);
        auto* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(mesh->IsTriangleMesh());
        ASSERT_NE(SkinOf(*mesh), nullptr);
        // The tolerance is wider than in the patch test, since these sums also cover the mesh that
        // came by way of a NURBS.
        const std::vector<double> sums = SkinSums(*mesh);
        for (size_t i = 0; i < sums.size(); ++i) EXPECT_NEAR(sums[i], 1.0, 1e-9) << i;
        EXPECT_EQ(mesh->GetShapeCount(), 1);
    }
    // The NURBS surface went through a NURBS: 2 spans of 2 steps each way.
    EXPECT_EQ(mFixture.nurbsNode->GetMesh()->GetControlPointsCount(), 5 * 5);
    // The channel's percent came along.
    EXPECT_DOUBLE_EQ(mFixture.patchNode->GetMesh()->GetShapeDeformPercent(0, 0), 25.0);
    EXPECT_EQ(FbxPatch::ClassId.GetInstanceCount(), 0);
    EXPECT_EQ(FbxNurbsSurface::ClassId.GetInstanceCount(), 0);
    EXPECT_EQ(FbxNurbs::ClassId.GetInstanceCount(), 0);  // the intermediate NURBS is gone
}

/// Destroys a mesh a conversion made, with the blend shapes, channels and
/// target shapes made for it.
void DiscardTessellated(FbxGeometryConverter& converter, FbxMesh* mesh) {
    // The shapes are gathered first, because the mesh finds them through its blend shapes and
    // channels, which DestroyBlendShapes takes away. The mesh must not be null, and it goes last.
    std::vector<FbxShape*> shapes;
    for (int b = 0; b < mesh->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        auto* blendShape = FbxCast<FbxBlendShape>(mesh->GetDeformer(b, FbxDeformer::eBlendShape));
        for (int c = 0; c < blendShape->GetChannelCount(); ++c)
            for (int t = 0; t < mesh->GetShapeCount(b, c); ++t) shapes.push_back(mesh->GetShape(b, c, t));
    }
    converter.DestroyBlendShapes(mesh, true);
    for (FbxShape* shape : shapes) shape->Destroy();
    mesh->Destroy();
}

/// A surface scene in a manager of its own, every block of which is
/// counted, and none left when the manager goes.
class GeometryConverterTessellateAllocation : public ::testing::Test {
protected:
    // Makes the manager here and not through ConverterManagerTest, so that mCounter, a member of
    // this class, is already counting when the manager is created.
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        ASSERT_TRUE(testing::MakeSurfaceScene(mManager, mFixture));
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the manager may be
        // null. It has to go before the count is read, since what it owns is still alive until
        // then.
        if (mManager) mManager->Destroy();
        EXPECT_EQ(mCounter.Live(), 0);
    }

    // Declared before the other members, so it is constructed first and destroyed last.
    testing::CountingAllocator mCounter;
    FbxManager* mManager = nullptr;
    testing::SurfaceScene mFixture;
};

TEST_F(GeometryConverterTessellateAllocation, EveryFailureGivesNullOrTheWholeMeshAndKeepsThePatch) {
    FbxGeometryConverter converter(mManager);
    // One whole conversion first: what every later one must give, and the
    // blocks alive without one.
    FbxMesh* first = converter.ConvertPatchToMesh(mFixture.patch);
    ASSERT_NE(first, nullptr);
    // A dump of the whole mesh as text, so that a later result can be compared in one step. A mesh
    // that came out with something missing would differ from it.
    const std::string reference = ConverterDump(*first);
    const int referenceObjects = TessellateObjects();
    DiscardTessellated(converter, first);
    const int objects = TessellateObjects();
    // Taken after a full conversion and its discarding, so anything a first run allocates and
    // keeps is already in the number and is not taken for a leak later.
    const long live = mCounter.Live();
    // Has no upper limit: n grows until a run ends before its nth allocation, which shows that
    // every allocation has had its turn.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        mCounter.FailAt(n);
        FbxMesh* mesh = converter.ConvertPatchToMesh(mFixture.patch);
        // Read before the counter is set back to 0. That in turn comes before the checks, so a
        // pending failure cannot strike in the dump or in the discarding below.
        const bool injected = mCounter.Injected();
        mCounter.FailAt(0);
        EXPECT_EQ(mFixture.patch->GetControlPointsCount(), 16);
        EXPECT_EQ(mFixture.patch->GetDeformerCount(), 2);
        EXPECT_EQ(mFixture.patchSkin->GetClusterCount(), 2);
        EXPECT_EQ(mFixture.patchChannel->GetTargetShapeCount(), 1);
        // A mesh may come back even when an allocation failed, but then it must be the whole mesh
        // and not a part of it.
        if (mesh) {
            EXPECT_EQ(ConverterDump(*mesh), reference);
            EXPECT_EQ(TessellateObjects(), referenceObjects);
            DiscardTessellated(converter, mesh);
        }
        EXPECT_EQ(TessellateObjects(), objects);
        EXPECT_EQ(mCounter.Live(), live);  // nothing left behind
        // Nothing failed in this run, so null is no longer an acceptable answer, and the loop
        // ends.
        if (!injected) {
            EXPECT_NE(mesh, nullptr);
            break;
        }
    }
}

TEST_F(GeometryConverterTessellateAllocation, NodeFormFailingLeavesTheNodeAndNoMapBehind) {
    FbxGeometryConverter converter(mManager);
    // A 4 x 4 grid walks every road of the node form in few allocations.
    mFixture.patch->SetStep(1, 1);
    // Takes the mesh and its map off the node again after a success.
    auto undo = [&] {
        ASSERT_EQ(mFixture.patchNode->GetNodeAttributeCount(), 2);
        auto* mesh = FbxCast<FbxMesh>(mFixture.patchNode->GetNodeAttributeByIndex(1));
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->GetSourceGeometryWeightedMap(), nullptr);
        EXPECT_EQ(mesh->GetShapeCount(), 1);
        EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
        ASSERT_NE(mFixture.patchNode->RemoveNodeAttribute(mesh), nullptr);
        mesh->GetSourceGeometryWeightedMap()->Destroy();
        DiscardTessellated(converter, mesh);
    };
    // One whole conversion first: the blocks alive without one.
    ASSERT_TRUE(converter.ConvertSurfaceToMeshOnNode(mFixture.patchNode, 1));
    undo();
    // As in the test above, the baseline comes from after one full round, here a conversion and
    // its undo.
    const int objects = TessellateObjects();
    const long live = mCounter.Live();
    for (long n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        mCounter.FailAt(n);
        const bool ok = converter.ConvertSurfaceToMeshOnNode(mFixture.patchNode, 1);
        const bool injected = mCounter.Injected();
        mCounter.FailAt(0);
        // Holds for success and failure alike, since the node form adds the mesh behind the patch
        // and never moves it.
        EXPECT_EQ(mFixture.patchNode->GetNodeAttribute(), mFixture.patch);
        EXPECT_EQ(mFixture.patchSkin->GetClusterCount(), 2);
        // After a success the mesh is taken off again, so the checks below are the same for both
        // outcomes: one attribute, and the object and block counts of the baseline.
        if (ok) undo();
        EXPECT_EQ(mFixture.patchNode->GetNodeAttributeCount(), 1);
        EXPECT_EQ(TessellateObjects(), objects);
        EXPECT_EQ(mCounter.Live(), live);
        if (!injected) {
            // With no failure injected, the conversion has to succeed.
            EXPECT_TRUE(ok);
            break;
        }
    }
}

}  // namespace
}  // namespace orvan
