/*
 * Checks merging the meshes of several nodes into one new node, and moving a scene that lies far
 * from the origin. Most tests put cubes on nodes, give them different layer elements, materials or
 * skins, merge them through one helper and compare the result entry by entry. The merged data
 * keeps the order of the node list, so expected indices are the old ones plus the number of
 * points, polygons or values that came before. Refused and failed merges are held against a dump
 * of the scene, which must not have changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/cluster.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/tests/converter_test_meshes.h"
#include "geometry/layer.h"
#include "geometry/layer_element_user_data.h"
#include "geometry/mesh.h"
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

// Six quads, two for each axis, which makes 24 polygon vertices and 12 edges. The expected array
// sizes in the tests come from these numbers and from the 8 points.
const ConverterPolygons kMergeCubeFaces = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                           {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};

/// A cube of side 2 about the origin, point i at (±1, ±1, ±1) by its bits.
std::vector<FbxVector4> MergeCubePoints() {
    std::vector<FbxVector4> points;
    // Bit 0 gives x, bit 1 gives y and bit 2 gives z, so point 1 is (1, −1, −1) and point 7 is (1,
    // 1, 1).
    for (int i = 0; i < 8; ++i)
        points.push_back(ConverterPoint(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
    return points;
}

// The fourth component is not compared. The tolerance covers the rounding of a quarter turn, whose
// cosine is not exactly zero.
void ExpectMergedNear(const FbxVector4& got, double x, double y, double z) {
    EXPECT_NEAR(got[0], x, 1e-12);
    EXPECT_NEAR(got[1], y, 1e-12);
    EXPECT_NEAR(got[2], z, 1e-12);
}

class GeometryConverterMergeTest : public testing::SceneTest {
protected:
    /// A top node of that name holding a new cube (with its edges).
    FbxNode* CubeNode(const char* name, FbxMesh** mesh = nullptr) {
        FbxMesh* cube = testing::ConverterMesh(mManager, MergeCubePoints(), kMergeCubeFaces);
        FbxNode* node = FbxNode::Create(mScene, name);
        // The steps are chained, so a later one runs only if those before it succeeded. The edges
        // are built here because the merge test compares them.
        EXPECT_TRUE(cube && node && cube->BuildMeshEdgeArray() && mScene->GetRootNode()->AddChild(node) &&
                    node->AddNodeAttribute(cube));
        if (mesh) *mesh = cube;
        return node;
    }

    // The list is refilled for each call. Null nodes are passed on as they are, since one test
    // needs the converter to refuse them.
    FbxNode* Merge(std::initializer_list<FbxNode*> nodes) {
        mList.Clear();
        for (FbxNode* node : nodes) (void)mList.Add(node);
        return FbxGeometryConverter(mManager).MergeNodeMeshes(&mList, "Merged", mScene);
    }

    // A member, so that tests can also hand the list to the converter directly.
    FbxArray<FbxNode*> mList;
};

TEST_F(GeometryConverterMergeTest, BakesPointsPolygonsAndEdgesIntoWorldSpace) {
    FbxMesh* first = nullptr;
    FbxNode* a = CubeNode("a", &first);
    FbxNode* b = CubeNode("b");
    a->LclTranslation.Set(FbxDouble3{{10, 0, 0}});
    // Turned a quarter about Y and moved: the geometric offset applies first,
    // then the turn, then the move.
    b->LclRotation.Set(FbxDouble3{{0, 90, 0}});
    b->LclTranslation.Set(FbxDouble3{{5, 0, 0}});
    b->SetGeometricTranslation(0, FbxVector4(0, 0, 1, 0));
    // The two cubes hold their normals differently, one value per polygon here and a single value
    // shared through indices on the second. The mapping agrees, so they can still be merged.
    auto* normals = testing::ConverterElement(first->CreateElementNormal(), FbxLayerElement::eByPolygon,
                                              FbxLayerElement::eDirect);
    for (int p = 0; p < 6; ++p) normals->GetDirectArray().Add(FbxVector4(1, 0, 0, 0));
    FbxMesh* second = b->GetMesh();
    auto* normals2 = testing::ConverterElement(second->CreateElementNormal(), FbxLayerElement::eByPolygon,
                                               FbxLayerElement::eIndexToDirect);
    normals2->GetDirectArray().Add(FbxVector4(1, 0, 0, 0));
    for (int p = 0; p < 6; ++p) normals2->GetIndexArray().Add(0);

    FbxNode* merged = Merge({a, b});
    ASSERT_NE(merged, nullptr);
    EXPECT_STREQ(merged->GetName(), "Merged");
    FbxMesh* mesh = merged->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetControlPointsCount(), 16);
    ASSERT_EQ(mesh->GetPolygonCount(), 12);
    // The faces of the first cube keep their indices; those of the second follow, each index
    // raised by the 8 points of the first.
    ConverterPolygons want = kMergeCubeFaces;
    for (const auto& face : kMergeCubeFaces) {
        want.push_back(face);
        for (int& v : want.back()) v += 8;
    }
    EXPECT_EQ(ConverterPolygonsOf(*mesh), want);
    EXPECT_EQ(mesh->GetMeshEdgeCount(), 2 * first->GetMeshEdgeCount());
    // Edges are appended in the same way: the first edge of the second cube comes right after all
    // edges of the first, and its ends are raised by 8.
    EXPECT_EQ(testing::ConverterEdgeEnds(*mesh, first->GetMeshEdgeCount()),
              (std::pair<int, int>{testing::ConverterEdgeEnds(*first, 0).first + 8,
                                   testing::ConverterEdgeEnds(*first, 0).second + 8}));

    // Point 7 of the first cube is (1, 1, 1), moved by 10 along x.
    ExpectMergedNear(mesh->GetControlPointAt(7), 11, 1, 1);
    // Point 1 of b is (1, −1, −1): offset to (1, −1, 0), turned to (0, −1, −1), moved to (5, −1, −1).
    ExpectMergedNear(mesh->GetControlPointAt(8 + 1), 5, -1, -1);
    FbxLayerElementNormal* n = mesh->GetElementNormal(0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetMappingMode(), FbxLayerElement::eByPolygon);
    // The result is direct although one input was indexed: the six indices of the second cube are
    // resolved into six values, which makes 12 in all.
    EXPECT_EQ(n->GetReferenceMode(), FbxLayerElement::eDirect);
    ASSERT_EQ(n->GetDirectArray().RawCount(), 12);
    ExpectMergedNear(n->GetDirectArray().GetAt(0), 1, 0, 0);
    // The last polygon belongs to the second cube. A quarter turn about Y takes (1, 0, 0) to (0,
    // 0, −1); adding the translation of 5 as well would be wrong for a direction.
    ExpectMergedNear(n->GetDirectArray().GetAt(11), 0, 0, -1);  // turned, not moved
}

TEST_F(GeometryConverterMergeTest, ElementsMergeOnlyWhereTheMeshesAgree) {
    FbxNode* a = CubeNode("a");
    FbxNode* b = CubeNode("b");
    // The counts differ on purpose: the indices of the second mesh must be raised by the 4 values
    // of the first, and equal counts would hide an offset taken from the wrong mesh.
    const int kUVCounts[] = {4, 6};
    FbxNode* nodes[] = {a, b};
    for (int m = 0; m < 2; ++m) {
        FbxMesh* mesh = nodes[m]->GetMesh();
        FbxLayerElementUV* uvs = mesh->CreateElementUV("uv");
        uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        // The first component names the mesh and the second the entry, so a merged value tells
        // where it came from.
        for (int i = 0; i < kUVCounts[m]; ++i) uvs->GetDirectArray().Add(FbxVector2(m, i));
        for (int i = 0; i < 24; ++i) uvs->GetIndexArray().Add(i % kUVCounts[m]);
        // Normals disagree on their mapping; colours by control point do not.
        auto* normals = testing::ConverterElement(
            mesh->CreateElementNormal(),
            m == 0 ? FbxLayerElement::eByPolygonVertex : FbxLayerElement::eByControlPoint,
            FbxLayerElement::eDirect);
        // The number of values follows the mapping: 24 polygon vertices on the first cube, 8
        // control points on the second.
        for (int i = 0; i < (m == 0 ? 24 : 8); ++i) normals->GetDirectArray().Add(FbxVector4(0, 1, 0, 0));
        auto* colours = testing::ConverterElement(mesh->CreateElementVertexColor(),
                                                  FbxLayerElement::eByControlPoint, FbxLayerElement::eDirect);
        for (int i = 0; i < 8; ++i) colours->GetDirectArray().Add(FbxColor(m, i / 10.0, 0, 1));
    }
    auto* holes = testing::ConverterElement(b->GetMesh()->CreateElementHole(), FbxLayerElement::eByPolygon,
                                            FbxLayerElement::eDirect);
    // Polygon 2 of the second cube is the one hole. The first cube has no hole element at all.
    for (int p = 0; p < 6; ++p) holes->GetDirectArray().Add(p == 2);

    FbxNode* merged = Merge({a, b});
    ASSERT_NE(merged, nullptr);
    FbxMesh* mesh = merged->GetMesh();
    // One set of normals is by polygon vertex and the other by control point, so they are left out
    // altogether and not kept for one half of the mesh.
    EXPECT_EQ(mesh->GetElementNormalCount(), 0);

    FbxLayerElementUV* uvs = mesh->GetElementUV(0, 14);
    ASSERT_NE(uvs, nullptr);
    EXPECT_STREQ(uvs->GetName(), "MergedUVSet0");
    EXPECT_EQ(uvs->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    ASSERT_EQ(uvs->GetDirectArray().RawCount(), 10);
    ASSERT_EQ(uvs->GetIndexArray().RawCount(), 48);
    EXPECT_EQ(uvs->GetIndexArray().GetAt(23), 23 % 4);
    // Polygon vertex 5 of the second cube had index 5, which becomes 4 + 5 = 9. The last index of
    // the first cube, 23 % 4 = 3, stays as it was.
    EXPECT_EQ(uvs->GetIndexArray().GetAt(24 + 5), 4 + 5);
    EXPECT_EQ(uvs->GetDirectArray().GetAt(4 + 5)[0], 1);

    FbxLayerElementVertexColor* colours = mesh->GetElementVertexColor(0);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->GetMappingMode(), FbxLayerElement::eByControlPoint);
    ASSERT_EQ(colours->GetDirectArray().RawCount(), 16);
    // Entry 11 is point 3 of the second cube: red 1 names the mesh, and green 3 / 10 names the
    // point.
    EXPECT_EQ(colours->GetDirectArray().GetAt(8 + 3).mRed, 1);
    EXPECT_DOUBLE_EQ(colours->GetDirectArray().GetAt(8 + 3).mGreen, 0.3);

    // Holes: a mesh without them counts as having none.
    FbxLayerElementHole* merged_holes = mesh->GetElementHole(0);
    ASSERT_NE(merged_holes, nullptr);
    ASSERT_EQ(merged_holes->GetDirectArray().RawCount(), 12);
    // Polygon 2 of the second cube has become 6 + 2 = 8. The six entries for the first cube are
    // filled in as false, so the array still has one per polygon.
    for (int p = 0; p < 12; ++p) EXPECT_EQ(merged_holes->GetDirectArray().GetAt(p), p == 8) << p;
}

/// User data by polygon on `mesh`: one array per (type, name), the values
/// given per array, referenced through `indices` when there are any.
FbxLayerElementUserData* GiveUserData(FbxMesh* mesh, const std::vector<const FbxDataType*>& types,
                                      const std::vector<const char*>& names, const std::vector<int>& indices) {
    FbxArray<FbxDataType> typeArray;
    FbxArray<const char*> nameArray;
    for (const FbxDataType* type : types) EXPECT_GE(typeArray.Add(*type), 0);
    for (const char* name : names) EXPECT_GE(nameArray.Add(name), 0);
    // The arrays start without values, and the caller fills them after this returns. The name and
    // the id 3 are looked for again on the merged element.
    FbxLayerElementUserData* data = FbxLayerElementUserData::Create(mesh, "extra", 3, typeArray, nameArray);
    EXPECT_NE(data, nullptr);
    if (!data) return nullptr;
    data->SetMappingMode(FbxLayerElement::eByPolygon);
    // Without indices the caller must add one value per polygon; with them, a short list of values
    // that the six indices point into.
    data->SetReferenceMode(indices.empty() ? FbxLayerElement::eDirect : FbxLayerElement::eIndexToDirect);
    for (int i : indices) EXPECT_GE(data->GetIndexArray().Add(i), 0);
    mesh->GetLayer(0)->SetElementType12(data);
    return data;
}

TEST_F(GeometryConverterMergeTest, UserDataKeepsEveryArrayOfEveryMesh) {
    FbxNode* a = CubeNode("a");
    FbxNode* b = CubeNode("b");  // no user data
    FbxNode* c = CubeNode("c");
    FbxLayerElementUserData* first =
        GiveUserData(a->GetMesh(), {&FbxDataTypeNumber, &FbxDataTypeBool, &FbxDataTypeKString},
                     {"weight", "flag", "note"}, {});
    ASSERT_NE(first, nullptr);
    // Weights and flags get one value for each of the six polygons. The third array, "note", is
    // left without values.
    for (int p = 0; p < 6; ++p) {
        EXPECT_GE(first->GetDirectArrayDouble(0)->Add(p + 0.5), 0);
        EXPECT_GE(first->GetDirectArrayBool(1)->Add(p % 2 == 0), 0);
    }
    // The third mesh names its arrays in another order, adds one and gives
    // "weight" as an int: an array of its own, since its values are ints.
    FbxLayerElementUserData* third =
        GiveUserData(c->GetMesh(), {&FbxDataTypeInteger, &FbxDataTypeBool, &FbxDataTypeInteger},
                     {"id", "flag", "weight"}, {1, 0, 1, 0, 1, 1});
    ASSERT_NE(third, nullptr);
    for (int v : {40, 41}) EXPECT_GE(third->GetDirectArrayInt(0)->Add(v), 0);
    for (bool v : {false, true}) EXPECT_GE(third->GetDirectArrayBool(1)->Add(v), 0);
    for (int v : {7, 8}) EXPECT_GE(third->GetDirectArrayInt(2)->Add(v), 0);

    FbxNode* merged = Merge({a, b, c});
    ASSERT_NE(merged, nullptr);
    FbxLayerElementUserData* data = merged->GetMesh()->GetLayer(0)->GetElementType12();
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->GetName(), "extra");
    EXPECT_EQ(data->GetId(), 3);
    EXPECT_EQ(data->GetMappingMode(), FbxLayerElement::eByPolygon);
    EXPECT_EQ(data->GetReferenceMode(), FbxLayerElement::eDirect);
    // Arrays are matched by name and type together. Both from the first mesh come first, then "id"
    // and the integer "weight" of the third, whose "flag" joins the one already there. The "note"
    // array is not among the four.
    ASSERT_EQ(data->GetDirectArrayCount(), 4);
    const struct {
        const char* name;
        FbxTypeCode type;
    } kArrays[] = {{"weight", kFbxTypeNumber}, {"flag", kFbxTypeBool}, {"id", kFbxTypeInteger},
                   {"weight", kFbxTypeInteger}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_STREQ(data->GetDataName(k), kArrays[k].name);
        EXPECT_EQ(data->GetDataType(k).GetType(), kArrays[k].type);
    }
    std::vector<double> weights;
    std::vector<int> flags, ids, intWeights;
    // Three cubes of six polygons: entries 0 to 5 are from the first, 6 to 11 from the one without
    // user data, 12 to 17 from the third.
    for (int p = 0; p < 18; ++p) {
        weights.push_back(data->GetDirectArrayDouble(0)->GetAt(p));
        flags.push_back(data->GetDirectArrayBool(1)->GetAt(p));
        ids.push_back(data->GetDirectArrayInt(2)->GetAt(p));
        intWeights.push_back(data->GetDirectArrayInt(3)->GetAt(p));
    }
    // A mesh without a matching array contributes zeros, so every array stays as long as the
    // polygon count. The third cube has zeros here because its "weight" is the integer one.
    EXPECT_EQ(weights, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1}));
    // The indices of the third cube are resolved on the way: its first polygon has index 1, which
    // is the value 41.
    EXPECT_EQ(ids, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 41, 40, 41, 40, 41, 41}));
    EXPECT_EQ(intWeights, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 7, 8, 7, 8, 8}));
}

TEST_F(GeometryConverterMergeTest, MaterialsAreGatheredWithOneIndexPerPolygon) {
    FbxSurfacePhong* m[3];
    for (int i = 0; i < 3; ++i) m[i] = FbxSurfacePhong::Create(mScene, ("m" + std::to_string(i)).c_str());
    FbxNode* a = CubeNode("a");
    FbxNode* b = CubeNode("b");
    FbxNode* c = CubeNode("c");
    // The nodes overlap in m1 and m2, so gathering them must list a shared material once: five
    // entries on the nodes become three.
    for (FbxSurfacePhong* material : {m[0], m[1]}) ASSERT_GE(a->AddMaterial(material), 0);
    for (FbxSurfacePhong* material : {m[1], m[2]}) ASSERT_GE(b->AddMaterial(material), 0);
    ASSERT_GE(c->AddMaterial(m[2]), 0);
    auto* byPolygon = testing::ConverterElement(a->GetMesh()->CreateElementMaterial(),
                                                FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect);
    for (int i : {0, 1, 1, 0, 7, -1}) byPolygon->GetIndexArray().Add(i);  // the last two name no material
    auto* allSame = testing::ConverterElement(b->GetMesh()->CreateElementMaterial(),
                                              FbxLayerElement::eAllSame, FbxLayerElement::eIndexToDirect);
    // Index 1 counts within the materials of this node, where it means m2. On the merged node that
    // is index 2, so indices have to be translated and not just copied.
    allSame->GetIndexArray().Add(1);
    // c has no material element: its polygons take its first material.

    FbxNode* merged = Merge({a, b, c});
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->GetMaterialCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(merged->GetMaterial(i), m[i]);
    FbxLayerElementMaterial* element = merged->GetMesh()->GetElementMaterial(0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetMappingMode(), FbxLayerElement::eByPolygon);
    // In the first cube the indices 7 and −1 fall back to material 0. The other twelve polygons
    // all use m2, six through the single shared index and six as the first material of their node.
    EXPECT_EQ(testing::ConverterInts(element->GetIndexArray()),
              (std::vector<int>{0, 1, 1, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
}

TEST_F(GeometryConverterMergeTest, SkinsOnOneBoneBecomeOneCluster) {
    FbxNode* bone = FbxNode::Create(mScene, "bone");
    FbxNode* other = FbxNode::Create(mScene, "other");
    FbxNode* a = CubeNode("a");
    FbxNode* b = CubeNode("b");
    const struct {
        FbxNode* node;
        std::vector<FbxNode*> links;
    } kSkins[] = {{a, {bone}}, {b, {other, bone}}};
    // The second skin lists the shared bone after another one, so its clusters must be matched by
    // their link and not by position.
    for (const auto& s : kSkins) {
        FbxSkin* skin = FbxSkin::Create(mScene, "skin");
        ASSERT_TRUE(skin && s.node->GetMesh()->AddDeformer(skin) >= 0);
        for (FbxNode* link : s.links) {
            FbxCluster* cluster = FbxCluster::Create(mScene, "cluster");
            ASSERT_TRUE(cluster && skin->AddCluster(cluster));
            cluster->SetLink(link);
            cluster->AddControlPointIndex(1, 0.25);
            cluster->AddControlPointIndex(2, 0.75);
        }
    }
    FbxNode* merged = Merge({a, b});
    ASSERT_NE(merged, nullptr);
    auto* skin = static_cast<FbxSkin*>(merged->GetMesh()->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(skin, nullptr);
    // Three clusters become two, in the order in which their bones are first met: the shared bone
    // from the first skin, then the other one from the second.
    ASSERT_EQ(skin->GetClusterCount(), 2);
    FbxCluster* boneCluster = skin->GetCluster(0);
    EXPECT_EQ(boneCluster->GetLink(), bone);
    const int n = boneCluster->GetControlPointIndicesCount();
    // Points 1 and 2 of the first cube keep their numbers, and those of the second become 9 and
    // 10. The weights are carried over in the same order, neither added up nor scaled.
    EXPECT_EQ(
        std::vector<int>(boneCluster->GetControlPointIndices(), boneCluster->GetControlPointIndices() + n),
        (std::vector<int>{1, 2, 9, 10}));
    EXPECT_EQ(
        std::vector<double>(boneCluster->GetControlPointWeights(), boneCluster->GetControlPointWeights() + n),
        (std::vector<double>{0.25, 0.75, 0.25, 0.75}));
    // This bone appears in the second skin alone, so its cluster holds just the raised indices.
    EXPECT_EQ(skin->GetCluster(1)->GetLink(), other);
    EXPECT_EQ(std::vector<int>(skin->GetCluster(1)->GetControlPointIndices(),
                               skin->GetCluster(1)->GetControlPointIndices() + 2),
              (std::vector<int>{9, 10}));
}

TEST_F(GeometryConverterMergeTest, RefusalsLeaveTheSceneUnchanged) {
    FbxNode* a = CubeNode("a");
    // A node without a mesh; its presence must make the merge refuse the whole list and not skip
    // that one entry.
    FbxNode* bare = FbxNode::Create(mScene, "bare");
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    FbxGeometryConverter converter(mManager);
    FbxArray<FbxNode*> empty;
    EXPECT_EQ(converter.MergeNodeMeshes(nullptr, "x", mScene), nullptr);
    EXPECT_EQ(converter.MergeNodeMeshes(&empty, "x", mScene), nullptr);
    EXPECT_EQ(Merge({a, nullptr}), nullptr);
    EXPECT_EQ(Merge({a, bare}), nullptr);
    (void)mList.Add(a);
    EXPECT_EQ(converter.MergeNodeMeshes(&mList, "x", nullptr), nullptr);
    // The difference must be empty, which also means that no half-made node or mesh stays behind
    // in the scene.
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
}

TEST(GeometryConverterMergeAllocation, AFailureLeavesTheSceneAsItWas) {
    testing::CountingAllocator counter;
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = manager ? FbxScene::Create(manager, "scene") : nullptr;
    ASSERT_NE(scene, nullptr);
    FbxArray<FbxNode*> nodes;
    FbxNode* bone = FbxNode::Create(scene, "bone");
    // One triangle each, kept small: the sweep merges them once per allocation.
    for (const char* name : {"a", "b"}) {
        FbxMesh* cube = testing::ConverterMesh(
            manager, {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(0, 1)}, {{0, 1, 2}});
        FbxNode* node = FbxNode::Create(scene, name);
        FbxSkin* skin = FbxSkin::Create(scene, "skin");
        FbxCluster* cluster = FbxCluster::Create(scene, "cluster");
        // Each link of the chain guards the next, as in the cube helper. The nodes are collected
        // in the same expression, so a node that is only partly set up is not merged.
        ASSERT_TRUE(cube && node && skin && cluster && cube->BuildMeshEdgeArray() &&
                    node->AddNodeAttribute(cube) && cube->AddDeformer(skin) >= 0 &&
                    skin->AddCluster(cluster) && nodes.Add(node) >= 0);
        // Both skins use the same bone, so the sweep also passes through the joining of clusters.
        cluster->SetLink(bone);
        cluster->AddControlPointIndex(2, 1.0);
        ASSERT_GE(node->AddMaterial(FbxSurfacePhong::Create(scene, name)), 0);
        auto* normals = testing::ConverterElement(cube->CreateElementNormal(),
                                                  FbxLayerElement::eByControlPoint, FbxLayerElement::eDirect);
        for (int i = 0; i < 3; ++i) normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    }
    // Two snapshots of differing cost: the object counts are compared after every failed merge,
    // the full dump after every so many rounds.
    const std::vector<std::string> before = testing::DumpScene(*scene);
    const std::vector<int> counts = testing::ConverterObjectCounts(*scene);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        // Covers the merge alone; the failure is switched off before the checks, which need memory
        // themselves.
        counter.FailAt(n);
        FbxNode* merged = FbxGeometryConverter(manager).MergeNodeMeshes(&nodes, "Merged", scene);
        const bool injected = counter.Injected();
        counter.FailAt(0);
        if (merged) {
            EXPECT_EQ(merged->GetMesh()->GetControlPointsCount(), 6);
            if (!injected) break;
            // A failure the kit need not see (an empty request) ended in success: start again.
            FbxMesh* mesh = merged->GetMesh();
            while (FbxDeformer* deformer = mesh->RemoveDeformer(0)) deformer->Destroy();
            // Taken apart from the inside out, deformers first, then the mesh, then the node, so
            // that the next round meets the two source nodes without an earlier result.
            mesh->Destroy();
            merged->Destroy();
            continue;
        }
        // A null result has to come from the injected failure; otherwise the loop would go on
        // without end.
        ASSERT_TRUE(injected);
        ASSERT_EQ(testing::ConverterObjectCounts(*scene), counts);
        if (n % testing::kConverterDumpEvery == 0) {
            ASSERT_EQ(testing::DumpDifference(before, testing::DumpScene(*scene)),
                      std::vector<std::string>{});
        }
    }
    manager->Destroy();
}

TEST_F(GeometryConverterMergeTest, RecentringAFarScene) {
    FbxNode* far = CubeNode("far");
    far->LclTranslation.Set(FbxDouble3{{100, 0, 0}});
    // Has no geometry and sits at the origin. The cube alone spans 99 to 101 along x, so the
    // expected centre of 100 shows that this node is not counted.
    FbxNode* empty = FbxNode::Create(mScene, "empty");
    ASSERT_TRUE(empty && mScene->GetRootNode()->AddChild(empty));
    FbxGeometryConverter converter(mManager);
    const int nodes = mScene->GetNodeCount();
    // The scene lies nearer than the threshold of 1000, so the call returns false and adds no
    // node.
    EXPECT_FALSE(converter.RecenterScene(mScene, 1000));
    EXPECT_EQ(mScene->GetNodeCount(), nodes);
    EXPECT_EQ(mScene->GetRootNode()->GetChildCount(), 2);

    ASSERT_TRUE(converter.RecenterScene(mScene, 1));
    FbxNode* root = mScene->GetRootNode();
    // All former children of the root move under one new node, in their old order, and the root
    // keeps that node as its single child.
    ASSERT_EQ(root->GetChildCount(), 1);
    FbxNode* top = root->GetChild(0);
    EXPECT_STREQ(top->GetName(), "Re-center Root Node");
    const FbxDouble3 t = top->LclTranslation.Get();
    // The new node carries the opposite of the centre, −100, which brings the cube to the origin
    // while its own translation stays as it was.
    EXPECT_EQ(t[0], -100);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 0);
    ASSERT_EQ(top->GetChildCount(), 2);
    EXPECT_EQ(top->GetChild(0), far);
    EXPECT_EQ(top->GetChild(1), empty);

    EXPECT_FALSE(converter.RecenterScene(nullptr, 1));
    FbxScene* bare = FbxScene::Create(mManager, "bare");
    // With nothing in the scene to find a centre from, even a threshold of 0 must not lead to a
    // new node.
    EXPECT_FALSE(converter.RecenterScene(bare, 0));
}

}  // namespace
}  // namespace orvan
