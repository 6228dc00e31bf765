/*
 * Pins down how a polygon mesh is built, copied, cleared and torn down, with a fixture that gives
 * each test a fresh manager and mesh. The tests append polygons, then read back the flat vertex
 * list, the polygon starts and the layer index arrays that grow with them. What the first polygon
 * creates in layer 0 matters, since later polygons do not make up for a missing material element.
 * A counting allocator bounds the cost of growth and makes one allocation after another fail.
 */
#include "geometry/mesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/layer.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mMesh = FbxMesh::CreateInManager(mManager, "mesh");
        ASSERT_NE(mMesh, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    // Appends one triangle. A material or uv of -1 gives none, but where materials are mapped by
    // polygon the -1 is still stored, so index positions keep matching polygon numbers.
    void Triangle(int material, int a, int b, int c, int uv = -1) {
        mMesh->BeginPolygon(material, -1, -1, false);
        for (int vertex : {a, b, c}) mMesh->AddPolygon(vertex, uv);
        mMesh->EndPolygon();
    }

    FbxManager* mManager = nullptr;
    FbxMesh* mMesh = nullptr;
};

// Copies the raw entries so that a whole index array, padding included, can be compared with a
// literal in one expectation.
std::vector<int> MeshIndexValues(FbxLayerElementArrayTemplate<int>& array) {
    std::vector<int> values;
    for (int i = 0; i < array.RawCount(); ++i) values.push_back(array.GetAt(i));
    return values;
}

TEST_F(MeshTest, TrianglesAreBuiltAsTheInterfaceBuildsThem) {
    EXPECT_EQ(mMesh->GetAttributeType(), eFbxAttributeMesh);
    EXPECT_TRUE(mMesh->IsTriangleMesh());
    ASSERT_TRUE(mMesh->InitControlPoints(4));
    FbxLayerElementMaterial* materials = mMesh->CreateElementMaterial();
    ASSERT_NE(materials, nullptr);
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // The two triangles give the flat vertex list 0, 1, 2, 2, 1, 3. Polygon 1 therefore starts at
    // entry 3, entry 4 holds point 1, and position 2 of polygon 1 is entry 5, which is point 3.
    Triangle(1, 0, 1, 2);
    Triangle(-1, 2, 1, 3);
    ASSERT_EQ(mMesh->GetPolygonCount(), 2);
    EXPECT_EQ(mMesh->GetPolygonVertexCount(), 6);
    EXPECT_EQ(mMesh->GetPolygonVertexIndex(0), 0);
    EXPECT_EQ(mMesh->GetPolygonVertexIndex(1), 3);
    EXPECT_EQ(mMesh->GetPolygonGroup(1), -1);
    EXPECT_EQ(mMesh->GetPolygonVertex(1, 2), 3);
    EXPECT_EQ(mMesh->GetPolygonVertices()[4], 1);
    EXPECT_EQ(MeshIndexValues(materials->GetIndexArray()), (std::vector<int>{1, -1}));
    EXPECT_TRUE(mMesh->IsTriangleMesh());

    const struct {
        int polygon;
        int position;
    } kOutside[] = {{-1, 0}, {2, 0}, {0, -1}, {0, 3}};
    for (const auto& c : kOutside) {
        // The traced number tells the rows apart: -10, 20, -1 and 3. Polygon 2 is one past the
        // last polygon and position 3 one past a triangle's end.
        SCOPED_TRACE(c.polygon * 10 + c.position);
        EXPECT_EQ(mMesh->GetPolygonVertex(c.polygon, c.position), -1);
    }
    EXPECT_EQ(mMesh->GetPolygonSize(2), -1);
    EXPECT_EQ(mMesh->GetPolygonVertexIndex(-1), -1);
    EXPECT_EQ(mMesh->GetPolygonGroup(-1), -1);

    // An empty polygon has size 0 and the next one starts where it did.
    mMesh->BeginPolygon(-1, -1, 7);
    mMesh->EndPolygon();
    mMesh->BeginPolygon();
    mMesh->AddPolygon(0);
    EXPECT_EQ(mMesh->GetPolygonSize(2), 0);
    EXPECT_EQ(mMesh->GetPolygonGroup(2), 7);
    EXPECT_EQ(mMesh->GetPolygonVertexIndex(3), 6);
    EXPECT_FALSE(mMesh->IsTriangleMesh());
    // The empty polygon and the one after it were begun without a material, and each still takes
    // an entry: four polygons, four indices.
    EXPECT_EQ(MeshIndexValues(materials->GetIndexArray()), (std::vector<int>{1, -1, -1, -1}));
}

// Each polygon grows the by-polygon material indices by one: the room must
// grow geometrically, or every few polygons copy the whole index array
// (realloc copies always under the sanitizers, and often elsewhere).
TEST_F(MeshTest, AppendingPolygonsTakesFewReallocations) {
    FbxLayerElementMaterial* materials = mMesh->CreateElementMaterial();
    ASSERT_NE(materials, nullptr);
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    Triangle(0, 0, 1, 2);  // the first polygon makes what the mesh keeps
    testing::CountingAllocator counter;
    for (int t = 1; t < 100000; ++t) Triangle(t % 3, 0, 1, 2);
    ASSERT_EQ(mMesh->GetPolygonCount(), 100000);
    ASSERT_EQ(materials->GetIndexArray().RawCount(), 100000);
    EXPECT_EQ(materials->GetIndexArray().GetAt(99999), 99999 % 3);
    // The polygon, vertex and index arrays each double about 17 times.
    EXPECT_LE(counter.Requests(), 64);
}

TEST_F(MeshTest, MissingElementsAreMadeOnlyForTheFirstPolygonAndStoreOnlyWhenMapped) {
    mMesh->AddPolygon(5);  // no polygon begun: nothing happens
    EXPECT_EQ(mMesh->GetPolygonVertexCount(), 0);
    // The first polygon brings layer 0 into being even without a material. It also uses up the
    // chance to make the element: the second triangle names material 2 and still gets none.
    Triangle(-1, 0, 1, 2);
    ASSERT_EQ(mMesh->GetLayerCount(), 1);
    EXPECT_EQ(mMesh->GetLayer(0)->GetElementType4(), nullptr);  // -1 makes none
    Triangle(2, 0, 1, 2);
    EXPECT_EQ(mMesh->GetLayer(0)->GetElementType4(), nullptr);  // not the first polygon

    // Reset takes the mesh back to having no polygons, so the next triangle counts as the first
    // again.
    mMesh->Reset();
    Triangle(3, 0, 1, 2);
    FbxLayerElementMaterial* materials = mMesh->GetLayer(0)->GetElementType4();
    ASSERT_NE(materials, nullptr);
    // The new element has no mapping mode, so nothing says where index 3 belongs and it is not
    // stored. A caller who wants the indices kept must set the modes before adding polygons.
    EXPECT_EQ(materials->GetMappingMode(), FbxLayerElement::eNone);
    EXPECT_EQ(materials->GetIndexArray().RawCount(), 0);

    // A legacy texture index makes the diffuse texture element the same way.
    mMesh->Reset();
    mMesh->BeginPolygon(-1, 4, -1, true);
    FbxLayerElementTexture* textures = mMesh->GetLayer(0)->GetTextures(eFbxLayerElementTextureDiffuse);
    ASSERT_NE(textures, nullptr);
    EXPECT_EQ(textures->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    EXPECT_EQ(textures->GetIndexArray().RawCount(), 0);

    // A UV index makes the diffuse UV set, stored only by polygon vertex
    // through indices.
    mMesh->AddPolygon(0, 6);
    FbxLayerElementUV* uv = mMesh->GetLayer(0)->GetUVs();
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->GetIndexArray().RawCount(), 0);
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndex);
    mMesh->AddPolygon(1, 7);
    EXPECT_EQ(uv->GetIndexArray().RawCount(), 0);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    mMesh->AddPolygon(2, 8);
    // Index 8 belongs to polygon vertex 2 and lands at that position; the two slots before it are
    // padded with 0. Indices 6 and 7 came while the modes did not fit and are not recovered later.
    EXPECT_EQ(MeshIndexValues(uv->GetIndexArray()), (std::vector<int>{0, 0, 8}));
}

TEST_F(MeshTest, SettingsCopyAndClearKeepTheirRules) {
    EXPECT_EQ(mMesh->GetSmoothness(), 0);
    EXPECT_FALSE(mMesh->GetDisplaySubdivisions());
    // Negative values are not all treated alike: smoothness and boundary rule come back as given,
    // while a preview level of -3 reads back as 0.
    mMesh->SetSmoothness(-3);
    mMesh->SetPreviewDivisionLevels(-3);
    mMesh->SetRenderDivisionLevels(2);
    mMesh->SetBoundaryRule(-2);
    mMesh->SetPreserveHardEdges(true);
    EXPECT_EQ(mMesh->GetSmoothness(), -3);
    EXPECT_EQ(mMesh->GetPreviewDivisionLevels(), 0);
    EXPECT_EQ(mMesh->GetRenderDivisionLevels(), 2);
    EXPECT_EQ(mMesh->GetBoundaryRule(), -2);
    ASSERT_TRUE(mMesh->InitControlPoints(3));
    mMesh->SetControlPointAt(FbxVector4(1, 2, 3, 1), 2);
    Triangle(-1, 0, 1, 2);

    FbxMesh* copy = FbxMesh::CreateInManager(mManager, "copy");
    ASSERT_NE(copy, nullptr);
    copy->Copy(*mMesh);
    EXPECT_EQ(copy->GetPolygonCount(), 1);
    EXPECT_EQ(copy->GetPolygonVertex(0, 2), 2);
    EXPECT_EQ(copy->GetControlPointAt(2)[1], 2.0);
    EXPECT_EQ(copy->GetSmoothness(), -3);
    EXPECT_TRUE(copy->GetPreserveHardEdges());
    EXPECT_EQ(copy->GetLayerCount(), 1);
    copy->Copy(*copy);  // itself: nothing changes
    EXPECT_EQ(copy->GetPolygonCount(), 1);

    // Clearing the content keeps the polygons.
    copy->ContentClear();
    // Points and layers are gone but the polygon still names point 1, so its indices refer to
    // nothing until new points are set.
    EXPECT_EQ(copy->GetControlPointsCount(), 0);
    EXPECT_EQ(copy->GetLayerCount(), 0);
    EXPECT_EQ(copy->GetPolygonVertex(0, 1), 1);
    copy->Compact();
    EXPECT_EQ(copy->GetPolygonCount(), 1);

    // Without an owner there is no mesh, while a node as owner also gets the mesh connected as a
    // source object.
    EXPECT_EQ(FbxMesh::Create(static_cast<FbxObject*>(nullptr), "m"), nullptr);
    FbxNode* node = FbxNode::CreateInManager(mManager, "node");
    FbxMesh* owned = FbxMesh::Create(node, "owned");
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(node->GetRootProperty().GetSrcObjectCount(), 1);
}

/// Builds six triangles on a new mesh as far as memory allows; whether
/// everything was built.
bool BuildSixTriangles(FbxManager* manager) {
    FbxMesh* mesh = FbxMesh::CreateInManager(manager, "m");
    if (!mesh) return false;
    // A failed step does not end the build. The later calls run on the partial mesh, so their
    // handling of what is absent is exercised too.
    bool complete = mesh->InitControlPoints(3);
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    if (materials) {
        materials->SetMappingMode(FbxLayerElement::eByPolygon);
        materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    }
    for (int i = 0; i < 6; ++i) {
        mesh->BeginPolygon(i, -1, -1, false);
        for (int v = 0; v < 3; ++v) mesh->AddPolygon(v, v);
        mesh->EndPolygon();
    }
    // Every polygon's vertices follow its start, whatever failed.
    for (int p = 1; p < mesh->GetPolygonCount(); ++p)
        EXPECT_EQ(mesh->GetPolygonVertexIndex(p),
                  mesh->GetPolygonVertexIndex(p - 1) + mesh->GetPolygonSize(p - 1));
    // Complete means 6 x 3 = 18 vertices and 6 material indices. The UV indices passed above do
    // not count towards the answer.
    complete = complete && materials && mesh->GetPolygonVertexCount() == 18 &&
               materials->GetIndexArray().RawCount() == 6;
    // The mesh has to go before the caller reads its counter, or its memory would count as a leak.
    mesh->Destroy();
    return complete;
}

TEST_F(MeshTest, BuildingUnderFailingAllocationsLeaksNothing) {
    ASSERT_TRUE(BuildSixTriangles(mManager));  // the manager's lists and caches have room
    // Each round fails an allocation one further on than the round before. There is no fixed
    // bound: the loop ends at the first n the build never reaches, and that undisturbed round must
    // be complete.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        testing::CountingAllocator counter;
        counter.FailAt(n);
        const bool complete = BuildSixTriangles(mManager);
        EXPECT_EQ(counter.Live(), 0);
        if (!counter.Injected()) {
            EXPECT_TRUE(complete);
            break;
        }
    }
}

}  // namespace
}  // namespace orvan
