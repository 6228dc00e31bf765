/*
 * Tests cutting a mesh into one mesh per material slot of its node, for a single mesh and for a
 * whole scene. The fixture builds a unit cube on a node with chosen materials per face, a test
 * adds the data it cares about, and the parts are then read back as further attributes of that
 * node. Source values are made to encode their own index, so a part's value tells which source
 * point, polygon or vertex it came from. Other tests cover skins, blend shapes, replacing the
 * source on all its nodes, and refusals, which must create nothing. A final test fails allocations
 * one after another and checks that the scene is unchanged after each failed split.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/tests/converter_test_meshes.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "shading/surface_phong.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"
#include "testing/scene_dump.h"

namespace orvan {
namespace {

using testing::ConverterPoint;
using testing::ConverterPolygons;
using testing::ConverterPolygonsOf;

/// A unit cube's points, point i at (i & 1, (i >> 1) & 1, i >> 2).
std::vector<FbxVector4> SplitCubePoints() {
    std::vector<FbxVector4> points;
    // The bits of the index give the coordinates: point 6 is (0, 1, 1).
    for (int i = 0; i < 8; ++i) points.push_back(ConverterPoint(i & 1, (i >> 1) & 1, i >> 2));
    return points;
}

// The even faces all touch point 0 and the odd faces all touch point 7. With materials alternating
// 0, 1 each part therefore gets three faces and seven points: the first part lacks point 7, the
// second lacks point 0.
const ConverterPolygons kSplitCubeFaces = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                           {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};

/// Positions of a mesh's points as "x y z" lines.
std::vector<std::string> PointsOf(const FbxGeometryBase& geometry) {
    // The three digits are run together, so (1, 0, 1) becomes "101". The cast drops fractions,
    // which is harmless for corners at 0 and 1.
    std::vector<std::string> out;
    for (int i = 0; i < geometry.GetControlPointsCount(); ++i) {
        const FbxVector4 p = geometry.GetControlPointAt(i);
        out.push_back(std::to_string(int(p[0])) + std::to_string(int(p[1])) + std::to_string(int(p[2])));
    }
    return out;
}

// Gives the text that PointsOf yields for the listed cube points, worked out from the index bits
// alone: 6 becomes "011". Comparing the two shows which source point each part point was copied
// from.
std::vector<std::string> PointsOfSource(const std::vector<int>& sources) {
    std::vector<std::string> out;
    for (int i : sources)
        out.push_back(std::to_string(i & 1) + std::to_string((i >> 1) & 1) + std::to_string(i >> 2));
    return out;
}

// Builds cubes on scene nodes and gives access to the parts that a split adds to them.
class GeometryConverterSplitTest : public testing::AnimSceneTest {
protected:
    /// A node "Cube" holding a cube whose faces take `materials` by polygon
    /// (index to direct), with `materialCount` materials on the node.
    FbxMesh* MakeCube(const std::vector<int>& materials, int materialCount, const char* name = "Cube") {
        FbxMesh* mesh = testing::ConverterMesh(mManager, SplitCubePoints(), kSplitCubeFaces);
        EXPECT_NE(mesh, nullptr);
        // Helpers that return a value cannot use fatal assertions, so the failure is recorded
        // above and null is returned for the test to assert on.
        if (!mesh) return nullptr;
        auto* element = testing::ConverterElement(mesh->CreateElementMaterial(), FbxLayerElement::eByPolygon,
                                                  FbxLayerElement::eIndexToDirect);
        // The indices are stored unchecked, which lets tests pass values such as -1 or 5 that name
        // no material of the node.
        for (int m : materials) element->GetIndexArray().Add(m);
        // Each call replaces mNode, so attribute counts and Part refer to the cube made last. A
        // test that needs an earlier node has to keep its own pointer.
        mNode = FbxNode::Create(mScene, name);
        EXPECT_TRUE(mNode && mScene->GetRootNode()->AddChild(mNode) && mNode->AddNodeAttribute(mesh));
        for (int i = 0; i < materialCount; ++i) {
            FbxSurfacePhong* material = FbxSurfacePhong::Create(mScene, ("m" + std::to_string(i)).c_str());
            EXPECT_GE(mNode->AddMaterial(material), 0);
        }
        return mesh;
    }

    // The index counts all attributes of the node. When the source is kept it takes place 0, so
    // the part for slot s is at s + 1; after a replacing split it is at s. The cast is unchecked
    // and needs a mesh at that place.
    FbxMesh* Part(int index) const { return static_cast<FbxMesh*>(mNode->GetNodeAttributeByIndex(index)); }

    // Null until MakeCube has run.
    FbxNode* mNode = nullptr;
};

TEST_F(GeometryConverterSplitTest, CutsOneMeshPerMaterialWithItsOwnPointsAndValues) {
    FbxMesh* cube = MakeCube({0, 1, 0, 1, 0, 1}, 2);
    ASSERT_NE(cube, nullptr);
    // Normals by control point, colours by polygon (direct), UVs by polygon
    // vertex through indices on channels 14 and 30.
    auto* normals = testing::ConverterElement(cube->CreateElementNormal(), FbxLayerElement::eByControlPoint,
                                              FbxLayerElement::eDirect);
    // The x of each normal is the number of its point, so a part's normals show whether they
    // followed the renumbered points.
    for (int i = 0; i < 8; ++i) normals->GetDirectArray().Add(FbxVector4(i, 0, 0, 0));
    auto* colours = testing::ConverterElement(cube->CreateElementVertexColor(), FbxLayerElement::eByPolygon,
                                              FbxLayerElement::eDirect);
    for (int p = 0; p < 6; ++p) colours->GetDirectArray().Add(FbxColor(p / 10.0, 0, 0, 1));
    for (int channel : {14, 30}) {
        FbxLayerElementUV* uvs = cube->CreateElementUV(("uv" + std::to_string(channel)).c_str(), channel);
        ASSERT_NE(uvs, nullptr);
        uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        for (int i = 0; i < 24; ++i) uvs->GetDirectArray().Add(FbxVector2(i, channel));
        // The indices run backwards, so vertex i has u = 23 - i. A split that copied the values by
        // position and ignored the indices would give different numbers.
        for (int i = 0; i < 24; ++i) uvs->GetIndexArray().Add(23 - i);
    }

    ASSERT_TRUE(FbxGeometryConverter(mManager).SplitMeshPerMaterial(cube, false));
    // The source and its two parts.
    ASSERT_EQ(mNode->GetNodeAttributeCount(), 3);
    EXPECT_EQ(mNode->GetNodeAttribute(), cube);  // without replace the source stays the default
    EXPECT_EQ(cube->GetPolygonCount(), 6);

    // Part points are numbered in order of first use. The first part takes faces 0, 2 and 4: face
    // 0 brings in points 0, 1, 3, 2, face 2 adds 4 and 5, and face 4 adds 6. Face 4, {0, 2, 6, 4},
    // thus becomes {0, 3, 6, 4}, as source point 2 is now number 3.
    const struct {
        const char* name;
        std::vector<int> sources;  // source point of each part point
        ConverterPolygons polygons;
        std::vector<int> sourcePolygons;
    } kParts[] = {
        {"Cube_Material0", {0, 1, 3, 2, 4, 5, 6}, {{0, 1, 2, 3}, {0, 4, 5, 1}, {0, 3, 6, 4}}, {0, 2, 4}},
        {"Cube_Material1", {4, 6, 7, 5, 2, 3, 1}, {{0, 1, 2, 3}, {4, 5, 2, 1}, {6, 3, 2, 5}}, {1, 3, 5}},
    };
    for (int s = 0; s < 2; ++s) {
        const auto& want = kParts[s];
        SCOPED_TRACE(want.name);
        FbxMesh* part = Part(s + 1);
        EXPECT_STREQ(part->GetName(), want.name);
        EXPECT_EQ(PointsOf(*part), PointsOfSource(want.sources));
        EXPECT_EQ(ConverterPolygonsOf(*part), want.polygons);
        ASSERT_EQ(part->GetElementMaterialCount(), 1);
        FbxLayerElementMaterial* material = part->GetElementMaterial(0);
        EXPECT_EQ(material->GetMappingMode(), FbxLayerElement::eAllSame);
        EXPECT_EQ(material->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
        // The parts stay on the node with its materials, so the one index still names the slot s
        // in the node's list.
        EXPECT_EQ(testing::ConverterInts(material->GetIndexArray()), std::vector<int>{s});

        FbxLayerElementNormal* n = part->GetElementNormal(0);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->GetMappingMode(), FbxLayerElement::eByControlPoint);
        ASSERT_EQ(n->GetDirectArray().RawCount(), 7);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(n->GetDirectArray().GetAt(i)[0], want.sources[i]);
        FbxLayerElementVertexColor* c = part->GetElementVertexColor(0);
        ASSERT_NE(c, nullptr);
        // One colour for each of the part's three polygons. In the second part the first comes
        // from face 1 and has red 0.1.
        ASSERT_EQ(c->GetDirectArray().RawCount(), 3);
        for (int p = 0; p < 3; ++p)
            EXPECT_DOUBLE_EQ(c->GetDirectArray().GetAt(p).mRed, want.sourcePolygons[p] / 10.0);

        // Channel 14 keeps, per polygon vertex, the value the source's index
        // named, each with an index of its own; channel 30 is not carried.
        ASSERT_EQ(part->GetElementUVCount(14), 1);
        EXPECT_EQ(part->GetElementUVCount(30), 0);
        FbxLayerElementUV* uvs = part->GetElementUV(0, 14);
        EXPECT_STREQ(uvs->GetName(), "uv14");
        ASSERT_EQ(uvs->GetDirectArray().RawCount(), 12);
        EXPECT_EQ(testing::ConverterInts(uvs->GetIndexArray()),
                  (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        for (int k = 0; k < 12; ++k) {
            // Faces have four vertices each, so face p starts at vertex 4p. For k = 5 in the first
            // part, the polygon is number 1, which was face 2; the source vertex is 4 * 2 + 1 = 9
            // and the expected u is 23 - 9 = 14.
            const int sourceVertex = 4 * want.sourcePolygons[k / 4] + k % 4;
            EXPECT_EQ(uvs->GetDirectArray().GetAt(k)[0], 23 - sourceVertex);
        }
    }
}

// With two materials the valid indices are 0 and 1. Face 1 with -1 and face 3 with 5 are kept
// rather than dropped, and both go into the same part.
TEST_F(GeometryConverterSplitTest, PolygonsWithoutAValidMaterialShareOneExtraPart) {
    FbxMesh* cube = MakeCube({0, -1, 1, 5, 0, 1}, 2);
    ASSERT_TRUE(FbxGeometryConverter(mManager).SplitMeshPerMaterial(cube, false));
    ASSERT_EQ(mNode->GetNodeAttributeCount(), 4);
    FbxMesh* extra = Part(3);
    EXPECT_STREQ(extra->GetName(), "Cube_Material2");
    EXPECT_EQ(extra->GetPolygonCount(), 2);
    // The extra part's index equals the material count, 2, which is one past the node's last
    // material.
    EXPECT_EQ(testing::ConverterInts(extra->GetElementMaterial(0)->GetIndexArray()), std::vector<int>{2});
    EXPECT_EQ(ConverterPolygonsOf(*extra), (ConverterPolygons{{0, 1, 2, 3}, {4, 5, 2, 1}}));
}

// Having nothing to cut counts as success, and the source stays on the node even though replacing
// was asked for.
TEST_F(GeometryConverterSplitTest, NothingToSplitLeavesTheMeshAlone) {
    FbxGeometryConverter converter(mManager);
    FbxMesh* single = MakeCube({0, 0, 0, 0, 0, 0}, 1);
    EXPECT_TRUE(converter.SplitMeshPerMaterial(single, true));
    EXPECT_EQ(mNode->GetNodeAttributeCount(), 1);
    EXPECT_EQ(mNode->GetNodeAttribute(), single);

    FbxMesh* allSame = MakeCube({0}, 2, "AllSame");
    // The node has two materials, but a single index for the whole mesh means there is nothing to
    // separate. This differs from a mesh mapped by polygon whose indices merely happen to be
    // equal.
    allSame->GetElementMaterial(0)->SetMappingMode(FbxLayerElement::eAllSame);
    EXPECT_TRUE(converter.SplitMeshPerMaterial(allSame, true));
    EXPECT_EQ(mNode->GetNodeAttributeCount(), 1);
}

// The source's layer 1 holds only UVs, yet the same layer of each part must hold a material
// element as well.
TEST_F(GeometryConverterSplitTest, EveryLayerOfAPartHoldsItsMaterial) {
    FbxMesh* cube = MakeCube({0, 1, 0, 1, 0, 1}, 2);
    ASSERT_GE(cube->CreateLayer(), 1);
    FbxLayerElementUV* uvs =
        static_cast<FbxLayerElementUV*>(cube->GetLayer(1)->CreateLayerElementOfType(14, true));
    ASSERT_NE(uvs, nullptr);
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    for (int i = 0; i < 24; ++i) uvs->GetDirectArray().Add(FbxVector2(i, 0));

    ASSERT_TRUE(FbxGeometryConverter(mManager).SplitMeshPerMaterial(cube, false));
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        FbxMesh* part = Part(s + 1);
        ASSERT_EQ(part->GetLayerCount(), 2);
        for (int l = 0; l < 2; ++l) {
            SCOPED_TRACE(l);
            FbxLayerElementMaterial* material = part->GetLayer(l)->GetElementType4();
            ASSERT_NE(material, nullptr);
            EXPECT_EQ(material->GetMappingMode(), FbxLayerElement::eAllSame);
            EXPECT_EQ(material->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
            // Layer 0 names the part's slot; the other layers keep index 0.
            EXPECT_EQ(testing::ConverterInts(material->GetIndexArray()), std::vector<int>{l == 0 ? s : 0});
        }
        // Data outside layer 0 is cut too: three quads leave 12 of the 24 values.
        EXPECT_EQ(part->GetLayer(1)->GetUVs(14)->GetDirectArray().RawCount(), 12);
    }
}

TEST_F(GeometryConverterSplitTest, SlotsAreTheNodesMaterialsWhateverThePolygonsUse) {
    // Three materials on the node make three slots, so the mesh is cut,
    // though its polygons all use the first: one part holds them all.
    FbxMesh* cube = MakeCube({0, 0, 0, 0, 0, 0}, 3);
    ASSERT_TRUE(FbxGeometryConverter(mManager).SplitMeshPerMaterial(cube, true));
    // Slots 1 and 2 have no polygons and produce no empty meshes, so the one part takes the place
    // of the source.
    ASSERT_EQ(mNode->GetNodeAttributeCount(), 1);
    EXPECT_STREQ(mNode->GetNodeAttribute()->GetName(), "Cube_Material0");
    EXPECT_EQ(static_cast<FbxMesh*>(mNode->GetNodeAttribute())->GetPolygonCount(), 6);
}

// The mesh passed in has one material layer throughout. What makes the first call refuse is the
// other mesh that the node has as its default, so changing the default attribute can change the
// outcome for a sibling mesh.
TEST_F(GeometryConverterSplitTest, TheNodesDefaultGeometryIsCheckedToo) {
    FbxGeometryConverter converter(mManager);
    FbxMesh* cube = MakeCube({0, 1, 0, 1, 0, 1}, 2);
    // The node's default becomes another mesh, which holds two material layers.
    FbxMesh* other = testing::ConverterMesh(mManager, SplitCubePoints(), kSplitCubeFaces);
    ASSERT_TRUE(other && mNode->AddNodeAttribute(other));
    ASSERT_GE(other->CreateLayer(), 1);
    ASSERT_NE(other->GetLayer(0)->CreateLayerElementOfType(eFbxLayerElementMaterial), nullptr);
    ASSERT_NE(other->GetLayer(1)->CreateLayerElementOfType(eFbxLayerElementMaterial), nullptr);
    mNode->SetNodeAttribute(other);
    ASSERT_EQ(mNode->GetGeometry(), other);
    EXPECT_FALSE(converter.SplitMeshPerMaterial(cube, false));
    // Still the two meshes that were there before the call.
    EXPECT_EQ(mNode->GetNodeAttributeCount(), 2);

    // With one material layer there the cube is split by its own materials.
    ASSERT_TRUE(other->GetLayer(1)->GetElementType4() &&
                other->RemoveElementMaterial(other->GetLayer(1)->GetElementType4()));
    ASSERT_TRUE(converter.SplitMeshPerMaterial(cube, false));
    // The cube and `other` hold the first two places, so the parts start at index 2.
    ASSERT_EQ(mNode->GetNodeAttributeCount(), 4);
    EXPECT_EQ(ConverterPolygonsOf(*Part(2)), (ConverterPolygons{{0, 1, 2, 3}, {0, 4, 5, 1}, {0, 3, 6, 4}}));
}

TEST_F(GeometryConverterSplitTest, TangentsCoverEveryPolygonOfAPart) {
    FbxMesh* cube = MakeCube({0, 1, 0, 1, 0, 1}, 2);
    auto* normals = testing::ConverterElement(cube->CreateElementNormal(), FbxLayerElement::eByPolygonVertex,
                                              FbxLayerElement::eDirect);
    for (int i = 0; i < 24; ++i) normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    FbxLayerElementUV* uvs = cube->CreateElementUV("uv");
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    // The four corners of each face get four different UVs, (0, 0), (1, 0), (0, 1) and (1, 1),
    // which gives the tangents a usable direction.
    for (int i = 0; i < 24; ++i) uvs->GetDirectArray().Add(FbxVector2(i % 2, (i / 2) % 2));
    // The source has to own tangents before the split, both to have something for the parts to
    // match and to provide the count used below.
    ASSERT_TRUE(cube->GenerateTangentsDataForAllUVSets(true));

    ASSERT_TRUE(FbxGeometryConverter(mManager).SplitMeshPerMaterial(cube, false));
    for (int s = 1; s <= 2; ++s) {
        SCOPED_TRACE(s);
        FbxLayerElementTangent* tangents = Part(s)->GetElementTangent(0);
        // Half the source's count is right because each part has three of the six faces.
        ASSERT_NE(tangents, nullptr);
        // Made once all three polygons were in, not after the first.
        EXPECT_EQ(tangents->GetDirectArray().RawCount(),
                  cube->GetElementTangent(0)->GetDirectArray().RawCount() / 2);
    }
}

// Points 0 and 7 lie in one part each, while 3 and 4 lie in both. The first cluster is thus
// divided between the parts, and the second is repeated in full under new numbers.
TEST_F(GeometryConverterSplitTest, SkinWeightsAreFilteredAndRenumberedPerPart) {
    FbxMesh* cube = MakeCube({0, 1, 0, 1, 0, 1}, 2);
    FbxSkin* skin = FbxSkin::Create(mScene, "skin");
    ASSERT_TRUE(skin && cube->AddDeformer(skin) >= 0);
    const struct {
        std::vector<int> indices;
        std::vector<double> weights;
    } kClusters[] = {{{0, 7}, {0.5, 0.7}}, {{3, 4}, {0.3, 0.4}}};
    for (const auto& c : kClusters) {
        FbxCluster* cluster = FbxCluster::Create(mScene, "");
        FbxNode* bone = FbxNode::Create(mScene, "bone");
        ASSERT_TRUE(cluster && bone && skin->AddCluster(cluster));
        cluster->SetLink(bone);
        for (size_t i = 0; i < c.indices.size(); ++i)
            cluster->AddControlPointIndex(c.indices[i], c.weights[i]);
    }
    // The skin has a point list of its own besides those of its clusters, and it must be filtered
    // and renumbered by the same mapping.
    for (int i : {1, 6}) skin->AddControlPointIndex(i, 0.25);

    ASSERT_TRUE(FbxGeometryConverter(mManager).SplitMeshPerMaterial(cube, false));
    // Part 0 holds points 0 1 3 2 4 5 6, part 1 points 4 6 7 5 2 3 1.
    const struct {
        // Entries keep the source's order and are not sorted. In the second part, source points 3
        // and 4 are numbers 5 and 0, so the second cluster lists {5, 0} with weights 0.3 and 0.4
        // still beside their own points.
        std::vector<std::vector<int>> indices;
        std::vector<std::vector<double>> weights;
        std::vector<int> skinIndices;
    } kWant[] = {{{{0}, {2, 4}}, {{0.5}, {0.3, 0.4}}, {1, 6}}, {{{2}, {5, 0}}, {{0.7}, {0.3, 0.4}}, {6, 1}}};
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        auto* partSkin = static_cast<FbxSkin*>(Part(s + 1)->GetDeformer(0, FbxDeformer::eSkin));
        ASSERT_NE(partSkin, nullptr);
        // A part must have a skin of its own, because its point numbers would be wrong in the
        // source's skin.
        ASSERT_NE(partSkin, skin);
        ASSERT_EQ(partSkin->GetClusterCount(), 2);
        for (int c = 0; c < 2; ++c) {
            FbxCluster* cluster = partSkin->GetCluster(c);
            const int n = cluster->GetControlPointIndicesCount();
            EXPECT_EQ(
                std::vector<int>(cluster->GetControlPointIndices(), cluster->GetControlPointIndices() + n),
                kWant[s].indices[c]);
            EXPECT_EQ(
                std::vector<double>(cluster->GetControlPointWeights(), cluster->GetControlPointWeights() + n),
                kWant[s].weights[c]);
        }
        const int n = partSkin->GetControlPointIndicesCount();
        EXPECT_EQ(
            std::vector<int>(partSkin->GetControlPointIndices(), partSkin->GetControlPointIndices() + n),
            kWant[s].skinIndices);
    }
    EXPECT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 2);  // the source's own are kept
}

TEST_F(GeometryConverterSplitTest, ReplaceLeavesOnlyThePartsWithTheSharedShapeAnimation) {
    FbxMesh* cube = MakeCube({0, 1, 0, 1, 0, 1}, 2);
    FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, "channel");
    FbxShape* shape = FbxShape::Create(mScene, "shape");
    ASSERT_TRUE(blendShape && channel && shape && blendShape->AddChannel(channel) &&
                channel->AddTargetShape(shape) && cube->AddDeformer(blendShape) >= 0);
    ASSERT_TRUE(shape->InitControlPoints(8));
    // The shape's x is the number of the source point, so the parts' shapes can be traced back in
    // the same way as the normals in the first test.
    for (int i = 0; i < 8; ++i) shape->SetControlPointAt(ConverterPoint(i, 10, 0), i);
    // Point 2 is in both parts and point 7 only in the second. The first part's list becomes {3},
    // the second's {4, 2}.
    for (int i : {2, 7}) shape->AddControlPointIndex(i);
    FbxAnimCurve* curve = testing::AnimateChannel(mLayer, channel->DeformPercent, 0, {{0, 10}, {1, 90}});
    ASSERT_NE(curve, nullptr);
    // A second node shares the same mesh, so replacing has to reach all nodes that hold the source
    // and not only the first.
    FbxNode* second = FbxNode::Create(mScene, "Second");
    ASSERT_TRUE(second && second->AddNodeAttribute(cube));
    // Counted after all the test's own meshes exist, so that the difference comes from the split
    // alone.
    const int meshes = FbxMesh::ClassId.GetInstanceCount();

    ASSERT_TRUE(FbxGeometryConverter(mManager).SplitMeshPerMaterial(cube, true));
    EXPECT_EQ(FbxMesh::ClassId.GetInstanceCount(), meshes + 1);  // two parts in, the source out
    for (FbxNode* node : {mNode, second}) {
        SCOPED_TRACE(node->GetName());
        ASSERT_EQ(node->GetNodeAttributeCount(), 2);
        EXPECT_STREQ(node->GetNodeAttributeByIndex(0)->GetName(), "Cube_Material0");
        EXPECT_STREQ(node->GetNodeAttributeByIndex(1)->GetName(), "Cube_Material1");
        // The default has to point at a part, now that the source is gone from the node.
        EXPECT_EQ(node->DefaultAttributeIndex.Get(), 0);
    }
    const std::vector<int> kSources[] = {{0, 1, 3, 2, 4, 5, 6}, {4, 6, 7, 5, 2, 3, 1}};
    const std::vector<int> kIndices[] = {{3}, {4, 2}};
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        // With the source removed the parts start at index 0, hence s here and not s + 1.
        auto* part = static_cast<FbxMesh*>(mNode->GetNodeAttributeByIndex(s));
        auto* partBlend = static_cast<FbxBlendShape*>(part->GetDeformer(0, FbxDeformer::eBlendShape));
        ASSERT_NE(partBlend, nullptr);
        FbxShape* partShape = partBlend->GetChannel(0)->GetTargetShape(0);
        ASSERT_NE(partShape, nullptr);
        ASSERT_EQ(partShape->GetControlPointsCount(), 7);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(partShape->GetControlPointAt(i)[0], kSources[s][i]);
        const int n = partShape->GetControlPointIndicesCount();
        EXPECT_EQ(
            std::vector<int>(partShape->GetControlPointIndices(), partShape->GetControlPointIndices() + n),
            kIndices[s]);
        // The part's channel is keyed by the very same curve.
        FbxAnimCurveNode* curveNode = partBlend->GetChannel(0)->DeformPercent.GetCurveNode(mLayer, false);
        ASSERT_NE(curveNode, nullptr);
        // Compared by address: the curve is shared between the parts, not copied, so editing its
        // keys affects both of them.
        EXPECT_EQ(curveNode->GetCurve(0), curve);
    }
    EXPECT_EQ(curve->KeyGetCount(), 2);  // alive after the source went
}

// Each mesh is refused for one particular reason, and the attribute and instance counts show that
// no half-made part stays behind.
TEST_F(GeometryConverterSplitTest, RefusalsCreateNothing) {
    FbxGeometryConverter converter(mManager);
    EXPECT_FALSE(converter.SplitMeshPerMaterial(nullptr, false));
    EXPECT_FALSE(converter.SplitSceneMeshesPerMaterial(nullptr, false));

    FbxMesh* loose = testing::ConverterMesh(mManager, SplitCubePoints(), kSplitCubeFaces);
    EXPECT_FALSE(converter.SplitMeshPerMaterial(loose, false));  // on no node

    FbxMesh* twoLayers = MakeCube({0, 1, 0, 1, 0, 1}, 2, "TwoLayers");
    ASSERT_GE(twoLayers->CreateLayer(), 1);
    // MakeCube already put a material element in layer 0, so this makes a second one, and the mesh
    // no longer has a single answer to which material a polygon uses.
    twoLayers->GetLayer(1)->CreateLayerElementOfType(eFbxLayerElementMaterial);
    const int meshes = FbxMesh::ClassId.GetInstanceCount();
    EXPECT_FALSE(converter.SplitMeshPerMaterial(twoLayers, false));
    EXPECT_EQ(mNode->GetNodeAttributeCount(), 1);

    FbxMesh* pastPoints = MakeCube({0, 1, 0, 1, 0, 1}, 2, "PastPoints");
    pastPoints->BeginPolygon(-1, -1, -1, false);
    // The cube's points are 0 to 7, so 8 names a point that does not exist.
    for (int v : {0, 1, 8}) pastPoints->AddPolygon(v);
    pastPoints->EndPolygon();
    // The added seventh polygon gets a valid material too, which leaves the point index as the
    // only thing wrong with this mesh.
    pastPoints->GetElementMaterial(0)->GetIndexArray().Add(1);
    EXPECT_FALSE(converter.SplitMeshPerMaterial(pastPoints, false));
    EXPECT_EQ(mNode->GetNodeAttributeCount(), 1);
    EXPECT_EQ(FbxMesh::ClassId.GetInstanceCount(), meshes + 1);  // the one made above

    // The scene form goes on past the two refusals and splits the good mesh.
    FbxMesh* good = MakeCube({0, 1, 0, 1, 0, 1}, 2, "Good");
    // The result is false because two meshes of the scene were refused, even though the third was
    // split. A caller cannot read false as "nothing changed" here.
    EXPECT_FALSE(converter.SplitSceneMeshesPerMaterial(mScene, false));
    // mNode is the node "Good" by now: its source mesh plus two parts.
    EXPECT_EQ(mNode->GetNodeAttributeCount(), 3);
    EXPECT_EQ(mNode->GetNodeAttribute(), good);
}

/// A scene with a node "Cube" holding two triangles on two materials, with
/// normals and a skin (kept small: the sweep splits it once per allocation);
/// null when it cannot be made.
FbxMesh* AllocationCube(FbxManager* manager, FbxNode*& node) {
    FbxScene* scene = manager ? FbxScene::Create(manager, "scene") : nullptr;
    node = scene ? FbxNode::Create(scene, "Cube") : nullptr;
    // The triangles share the side 1–2 and have one material each, so the split yields two parts
    // of three points.
    FbxMesh* cube = testing::ConverterMesh(
        manager, {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(0, 1), ConverterPoint(1, 1)},
        {{0, 1, 2}, {2, 1, 3}});
    // The order of the tests matters: a missing scene leaves `node` null, so the condition is true
    // before `scene` is used.
    if (!node || !cube || !scene->GetRootNode()->AddChild(node) || !node->AddNodeAttribute(cube))
        return nullptr;
    auto* element = testing::ConverterElement(cube->CreateElementMaterial(), FbxLayerElement::eByPolygon,
                                              FbxLayerElement::eIndexToDirect);
    for (int m : {0, 1}) element->GetIndexArray().Add(m);
    for (const char* name : {"a", "b"})
        if (node->AddMaterial(FbxSurfacePhong::Create(scene, name)) < 0) return nullptr;
    auto* normals = testing::ConverterElement(cube->CreateElementNormal(), FbxLayerElement::eByControlPoint,
                                              FbxLayerElement::eDirect);
    for (int i = 0; i < 4; ++i) normals->GetDirectArray().Add(FbxVector4(i, 0, 0, 0));
    FbxSkin* skin = FbxSkin::Create(scene, "skin");
    FbxCluster* cluster = FbxCluster::Create(scene, "cluster");
    if (!skin || !cluster || !skin->AddCluster(cluster) || cube->AddDeformer(skin) < 0) return nullptr;
    // Point 3 belongs to the second triangle only, so the cluster has a weight to carry over into
    // just one of the parts.
    cluster->AddControlPointIndex(3, 1.0);
    return cube;
}

// Splits with the first allocation failing, then the second, and so on, until a split succeeds
// without reaching the failing one. This walks through each point at which the split can run out
// of memory, once keeping the source and once replacing it.
TEST(GeometryConverterSplitAllocation, AFailureLeavesTheSceneAsItWas) {
    testing::CountingAllocator counter;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        // A failed split changes nothing, so one scene serves every round up
        // to a success; the manager keeps the scenes left behind.
        FbxNode* node = nullptr;
        FbxMesh* cube = nullptr;
        std::vector<std::string> before;
        std::vector<int> counts;
        for (long n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << "allocation " << n);
            // Runs on the first round and again after a split that succeeded despite an injected
            // failure, since that scene has been changed and cannot serve another round. The
            // baselines are taken anew along with the scene.
            if (!cube) {
                cube = AllocationCube(manager, node);
                ASSERT_NE(cube, nullptr);
                before = testing::DumpScene(*node->GetScene());
                counts = testing::ConverterObjectCounts(*node->GetScene());
            }
            counter.FailAt(n);
            const bool done = FbxGeometryConverter(manager).SplitMeshPerMaterial(cube, replace);
            // The outcome is read before the counter is disarmed, and disarming comes before the
            // checks, because the checks and dumps allocate memory themselves and must not be the
            // ones to fail.
            const bool injected = counter.Injected();
            counter.FailAt(0);
            if (done) {
                // A failure the kit need not see (an empty request) may still end in success.
                ASSERT_EQ(node->GetNodeAttributeCount(), replace ? 2 : 3);
                // Success with no failure injected means the split needs fewer than n allocations,
                // so the sweep is complete. This is the loop's only normal exit.
                if (!injected) break;
                cube = nullptr;
                continue;
            }
            // If the split failed and nothing was injected, it refused the mesh for some other
            // reason, and the sweep would prove nothing.
            ASSERT_TRUE(injected);
            ASSERT_EQ(testing::ConverterObjectCounts(*node->GetScene()), counts);
            // The object counts are compared on each failed round, the full dump only on every
            // kConverterDumpEvery-th one, which keeps the long sweep affordable.
            if (n % testing::kConverterDumpEvery == 0) {
                ASSERT_EQ(testing::DumpDifference(before, testing::DumpScene(*node->GetScene())),
                          std::vector<std::string>{});
            }
        }
    }
    manager->Destroy();
}

}  // namespace
}  // namespace orvan
