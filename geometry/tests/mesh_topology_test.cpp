/*
 * Checks what a mesh derives from its polygons and how repairs keep that data in step: edges,
 * adjacency, normals, tangents, layer shortcuts, and the removal, merging and splitting of
 * polygons and points. The fixture builds small meshes from literals; expected values are worked
 * out by hand or taken from a slower path, such as scanning without a lookup. An edge is stored as
 * the polygon vertex where its side begins, so edges are built after the polygons and have to be
 * rehomed when polygons go. Two tests also repeat their work under failing allocations until a
 * round runs undisturbed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Gives each test its own manager and mesh, with helpers that turn literals into points, polygons
// and skin clusters and turn results back into comparable vectors. TearDown destroys the manager
// alone, so tests do not destroy the objects they create through it.
class MeshTopologyTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mMesh = FbxMesh::CreateInManager(mManager, "mesh");
        ASSERT_NE(mMesh, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    // Sets the point count first, because the points are then written by index. The assertion
    // leaves just this helper when it fails, not the test that called it.
    void Points(const std::vector<FbxVector4>& points) {
        ASSERT_TRUE(mMesh->InitControlPoints(static_cast<int>(points.size())));
        for (size_t i = 0; i < points.size(); ++i) mMesh->SetControlPointAt(points[i], static_cast<int>(i));
    }
    void Polygon(const std::vector<int>& vertices) {
        mMesh->BeginPolygon();
        for (int vertex : vertices) mMesh->AddPolygon(vertex);
        mMesh->EndPolygon();
    }
    // A closed cube of 8 points and 6 quads.
    void Cube() {
        std::vector<FbxVector4> points;
        // The bits of the point number are its coordinates: point 5 is binary 101 and sits at (1,
        // 0, 1). The splitting test uses this to tell from a position which corner a point came
        // from.
        for (int i = 0; i < 8; ++i) points.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1, 1.0);
        Points(points);
        // Each of the 12 sides occurs in two quads, once in each direction: quad 0 runs 0 -> 1 and
        // quad 3 runs 1 -> 0. The edge and adjacency expectations rest on this order of quads and
        // points.
        for (const auto& quad : std::vector<std::vector<int>>{
                 {0, 1, 3, 2}, {2, 3, 5, 4}, {4, 5, 7, 6}, {6, 7, 1, 0}, {1, 7, 5, 3}, {6, 0, 2, 4}})
            Polygon(quad);
    }
    // A cluster of a new skin of the mesh holding the given (index, weight) pairs.
    FbxCluster* SkinCluster(const std::vector<std::pair<int, double>>& pairs) {
        FbxSkin* skin = FbxSkin::Create(mManager, "skin");
        FbxCluster* cluster = FbxCluster::Create(mManager, "cluster");
        // These are EXPECTs because ASSERT cannot be used in a function that returns a value.
        EXPECT_GE(mMesh->AddDeformer(skin), 0);
        EXPECT_TRUE(skin->AddCluster(cluster));
        for (const auto& pair : pairs) cluster->AddControlPointIndex(pair.first, pair.second);
        return cluster;
    }
    // Zips the two parallel arrays of the cluster, where entry k of the weights belongs to entry k
    // of the indices, so that order, indices and weights are compared at once.
    static std::vector<std::pair<int, double>> Pairs(const FbxCluster& cluster) {
        std::vector<std::pair<int, double>> pairs;
        for (int k = 0; k < cluster.GetControlPointIndicesCount(); ++k)
            pairs.emplace_back(cluster.GetControlPointIndices()[k], cluster.GetControlPointWeights()[k]);
        return pairs;
    }
    std::vector<int> Edges() const {
        std::vector<int> edges;
        FbxMesh* mesh = mMesh;
        for (int e = 0; e < mesh->GetMeshEdgeCount(); ++e) {
            int a = -1;
            int b = -1;
            mesh->GetMeshEdgeVertices(e, a, b);
            // Packs the edge's direction into one number: 1 -> 2 becomes 102, 2 -> 1 becomes 201
            // and 0 -> 1 is just 1. This stays unambiguous as long as point numbers are below 100.
            edges.push_back(a * 100 + b);
        }
        return edges;
    }

    FbxManager* mManager = nullptr;
    FbxMesh* mMesh = nullptr;
};

// Compares all four components. The fourth one matters for tangents, where it carries the
// handedness as 1 or -1.
void ExpectVector(const FbxVector4& actual, const FbxVector4& expected) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "component " << i;
}

// ---- Edges

TEST_F(MeshTopologyTest, CubeEdgesAreNumberedAtTheirFirstPolygonVertex) {
    Cube();
    ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
    ASSERT_EQ(mMesh->GetMeshEdgeCount(), 12);
    // The polygon vertices at which a side shows up for the first time. Vertex 4 is absent because
    // its side 2 -> 3 repeats 3 -> 2 from vertex 2. Edge 4 is stored at vertex 5, which is polygon
    // 5 / 4 = 1, position 5 % 4 = 1.
    const int stored[] = {0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 15};
    for (int e = 0; e < 12; ++e) {
        EXPECT_EQ(mMesh->GetPolygonFromEdge(e), stored[e] / 4);
        EXPECT_EQ(mMesh->GetMeshEdgeIndexForPolygon(stored[e] / 4, stored[e] % 4), e);
    }
    bool reversed = false;
    // Edge 1 is stored as 1 -> 3, so asking for 3 -> 1 finds the same edge and reports it as
    // reversed.
    EXPECT_EQ(mMesh->FindMeshEdge(3, 1, reversed), 1);
    EXPECT_TRUE(reversed);
    EXPECT_EQ(mMesh->FindMeshEdge(1, 3, reversed), 1);
    EXPECT_FALSE(reversed);
    reversed = true;
    EXPECT_EQ(mMesh->FindMeshEdge(3, 6, reversed), -1);
    EXPECT_EQ(mMesh->FindMeshEdge(5, 0, reversed), -1);
    EXPECT_TRUE(reversed);  // unchanged when nothing matches
    // The last argument limits how many edges are searched. With 1 just edge 0 is looked at, so
    // edge 1 is not found; 13 is more than the 12 edges there are and is refused.
    EXPECT_EQ(mMesh->FindMeshEdge(3, 1, reversed, 1), -1);
    EXPECT_EQ(mMesh->FindMeshEdge(3, 1, reversed, 13), -1);
    EXPECT_EQ(mMesh->FindMeshEdge(-1, 1, reversed), -1);
    EXPECT_EQ(mMesh->FindMeshEdge(3, 8, reversed), -1);

    // The wrapping side of each quad ends at the quad's first point, with
    // and without the polygon-end lookup.
    const std::vector<int> scanned = Edges();
    // The value 200 is the packed form of 2 -> 0.
    EXPECT_EQ(scanned[3], 200);  // vertex 3 (point 2) wraps to vertex 0 (point 0)
    mMesh->BuildPolygonEndLookup();
    EXPECT_EQ(Edges(), scanned);
    mMesh->ReleasePolygonEndLookup();

    for (int bad : {-1, 12}) {
        // Starting from 7 shows that a bad edge number overwrites both outputs with -1 instead of
        // leaving them as they were.
        int a = 7;
        int b = 7;
        mMesh->GetMeshEdgeVertices(bad, a, b);
        EXPECT_EQ(a, -1);
        EXPECT_EQ(b, -1);
        EXPECT_EQ(mMesh->GetPolygonFromEdge(bad), -1);
    }
    EXPECT_EQ(mMesh->GetMeshEdgeIndexForPolygon(6, 0), -1);
    EXPECT_EQ(mMesh->GetMeshEdgeIndexForPolygon(0, 4), -1);
    EXPECT_EQ(mMesh->GetMeshEdgeIndexForPolygon(0, -1), -1);
}

TEST_F(MeshTopologyTest, CubeAdjacencyGivesTwoPolygonsPerEdgeAndFourEdgesPerQuad) {
    Cube();
    ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
    FbxMeshAdjacencyLists edgePolygons;
    FbxMeshAdjacencyLists polygonEdges;
    ASSERT_TRUE(mMesh->BuildEdgePolygonAdjacency(edgePolygons, polygonEdges));
    EXPECT_FALSE(mMesh->IsMeshEdgeEditing());
    // The lists are flat: the entries of item i run from mOffsets[i] up to, but not including,
    // mOffsets[i + 1]. That takes one offset more than there are items, so 13 for 12 edges and 7
    // for 6 quads.
    ASSERT_EQ(edgePolygons.mOffsets.GetCount(), 13);
    for (int e = 0; e < 12; ++e) EXPECT_EQ(edgePolygons.mOffsets[e + 1] - edgePolygons.mOffsets[e], 2) << e;
    ASSERT_EQ(polygonEdges.mOffsets.GetCount(), 7);
    // Counts the relation from the other side. Six quads with four edges each give 24 entries,
    // which must fall on the 12 edges twice each.
    std::vector<int> perEdge(12, 0);
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(polygonEdges.mOffsets[p + 1] - polygonEdges.mOffsets[p], 4);
        for (int i = polygonEdges.mOffsets[p]; i < polygonEdges.mOffsets[p + 1]; ++i)
            ++perEdge[polygonEdges.mEntries[i]];
    }
    EXPECT_EQ(perEdge, std::vector<int>(12, 2));
    // Edge 0 joins points 0 and 1: quads 0 and 3.
    EXPECT_EQ(edgePolygons.mEntries[0], 0);
    EXPECT_EQ(edgePolygons.mEntries[1], 3);
}

TEST_F(MeshTopologyTest, APolygonRepeatingAPointGrowsItsAdjacencyRun) {
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    Polygon({0, 0, 1});
    Polygon({0, 1, 2});
    ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
    // The sides in order are 0 -> 0, 0 -> 1, 1 -> 0, then 0 -> 1, 1 -> 2, 2 -> 0. The third and
    // fourth repeat edge 1, which leaves four edges, the first of them joining point 0 to itself.
    EXPECT_EQ(Edges(), (std::vector<int>{0, 1, 102, 200}));
    FbxMeshAdjacencyLists edgePolygons;
    FbxMeshAdjacencyLists polygonEdges;
    ASSERT_TRUE(mMesh->BuildEdgePolygonAdjacency(edgePolygons, polygonEdges));
    // The degenerate triangle meets edge 0 twice and edge 1 twice: its run
    // holds four entries and the next polygon's run moves up.
    EXPECT_EQ(polygonEdges.mOffsets[1] - polygonEdges.mOffsets[0], 4);
    EXPECT_EQ(polygonEdges.mOffsets[2] - polygonEdges.mOffsets[1], 3);
    // The last offset must equal the number of entries, 4 + 3 = 7, so the longer run leaves no gap
    // and no stale tail.
    EXPECT_EQ(polygonEdges.mOffsets[2], polygonEdges.mEntries.GetCount());
}

TEST_F(MeshTopologyTest, LookupsAnswerAsScanningOverRandomMeshes) {
    // The fixed seed makes each run see the same 300 meshes, so a round number in a failure can be
    // reproduced.
    std::mt19937 random(31);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        mMesh->Reset();
        const int points = 2 + static_cast<int>(random() % 5);
        ASSERT_TRUE(mMesh->InitControlPoints(points));
        const int polygons = 1 + static_cast<int>(random() % 5);
        for (int p = 0; p < polygons; ++p) {
            // Polygons get 0 to 5 vertices over 2 to 6 points. Empty polygons, single points and
            // repeated points therefore turn up, which hand-written meshes tend to miss.
            std::vector<int> vertices(random() % 6);
            for (int& vertex : vertices) vertex = static_cast<int>(random() % points);
            Polygon(vertices);
        }
        ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
        const std::vector<int> ends = Edges();
        // These answers are taken before any lookup is requested and serve as the reference for
        // the indexed answers below.
        std::vector<int> sides;
        for (int p = 0; p < polygons; ++p)
            for (int k = 0; k < mMesh->GetPolygonSize(p); ++k)
                sides.push_back(mMesh->GetMeshEdgeIndexForPolygon(p, k));
        // Every side has an edge, and the edges are the sides' first appearances.
        for (int edge : sides) EXPECT_GE(edge, 0);

        mMesh->BuildPolygonEndLookup();
        EXPECT_EQ(Edges(), ends);
        mMesh->ReleasePolygonEndLookup();
        // From here until the matching end call the same queries may answer from an index. The
        // results have to agree with the scan side for side, including the edge chosen where
        // points repeat.
        mMesh->BeginMeshEdgeIndexQueries();
        ASSERT_TRUE(mMesh->IsMeshEdgeEditing());
        std::vector<int> looked;
        for (int p = 0; p < polygons; ++p)
            for (int k = 0; k < mMesh->GetPolygonSize(p); ++k)
                looked.push_back(mMesh->GetMeshEdgeIndexForPolygon(p, k));
        EXPECT_EQ(looked, sides);
        mMesh->EndMeshEdgeIndexQueries();

        FbxMeshAdjacencyLists edgePolygons;
        FbxMeshAdjacencyLists polygonEdges;
        ASSERT_TRUE(mMesh->BuildEdgePolygonAdjacency(edgePolygons, polygonEdges));
        // Equal offsets are allowed, since an empty polygon has an empty run; what must not happen
        // is a run that ends before it starts.
        for (int p = 0; p < polygons; ++p) EXPECT_LE(polygonEdges.mOffsets[p], polygonEdges.mOffsets[p + 1]);
        EXPECT_LE(polygonEdges.mOffsets[polygons], polygonEdges.mEntries.GetCount());
    }
}

TEST_F(MeshTopologyTest, EdgeEditingRefusesBadInputAndLeavesTheListAlone) {
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}});
    Polygon({0, 1, 2});
    Polygon({2, 1, 3});
    EXPECT_EQ(mMesh->GetMeshEdgeCount(), 0);
    EXPECT_FALSE(mMesh->SetMeshEdgeCount(-1));
    EXPECT_EQ(mMesh->AddMeshEdge(0, 3, true), -1);  // no side joins them
    EXPECT_EQ(mMesh->AddMeshEdge(0, 9, false), -1);
    EXPECT_EQ(mMesh->GetMeshEdgeCount(), 0);
    // The points are given as 2, 1, yet the edge takes the first side joining them in either
    // direction: polygon vertex 1, which runs 1 -> 2.
    EXPECT_EQ(mMesh->AddMeshEdge(2, 1, true), 0);
    EXPECT_EQ(Edges(), std::vector<int>{102});  // stored where the side runs 1 -> 2
    EXPECT_EQ(mMesh->AddMeshEdge(1, 2, true), -1);
    EXPECT_EQ(mMesh->AddMeshEdgeOfPolygon(1, 0), -1);  // the same side, reversed
    EXPECT_EQ(mMesh->AddMeshEdgeOfPolygon(1, 1), 1);
    EXPECT_EQ(mMesh->AddMeshEdgeOfPolygon(2, 0), -1);
    EXPECT_EQ(mMesh->GetMeshEdgeCount(), 2);
    // The two refusals have different codes: -2 when the points already belong to an edge, -1 when
    // the edge number is outside the list, here 2 of 2.
    EXPECT_EQ(mMesh->SetMeshEdgeByVertices(0, 1, 2, true), -2);
    EXPECT_EQ(mMesh->SetMeshEdgeByVertices(2, 0, 1, false), -1);
    EXPECT_FALSE(mMesh->SetMeshEdge(0, 1, 1));  // that side is edge 1 already
    mMesh->BeginMeshEdgeEditing();
    // Within an editing session the same rules hold: 3, 1 is edge 1 seen backwards and is still
    // refused as a repeat.
    EXPECT_EQ(mMesh->SetMeshEdgeByVertices(0, 3, 1, true), -2);
    EXPECT_EQ(mMesh->AddMeshEdge(0, 1, true), 2);
    mMesh->EndMeshEdgeEditing();
    EXPECT_EQ(Edges(), (std::vector<int>{102, 103, 1}));

    // Entry 3 of a grown list starts at vertex 0, the side 0 -> 1.
    ASSERT_TRUE(mMesh->SetMeshEdgeCount(4));
    FbxLayerElementSmoothing* smoothing = mMesh->CreateElementSmoothing();
    FbxLayerElementCrease* crease = mMesh->CreateElementEdgeCrease();
    ASSERT_NE(smoothing, nullptr);
    ASSERT_NE(crease, nullptr);
    smoothing->SetMappingMode(FbxLayerElement::eByEdge);
    crease->SetMappingMode(FbxLayerElement::eByEdge);
    // The value written for each edge names it: 10 to 13 for smoothing and 0, 0.5, 1, 1.5 for
    // creases. After the deletion it can be seen which entries survived.
    for (int e = 0; e < 4; ++e) {
        smoothing->GetDirectArray().Add(10 + e);
        crease->GetDirectArray().Add(0.5 * e);
    }
    FbxArray<int> remove;
    EXPECT_GE(remove.Add(4), 0);
    // One bad number refuses the whole request with -1, whereas an empty request succeeds and
    // deletes 0 edges. The count of 4 below shows that neither touched the list.
    EXPECT_EQ(mMesh->DeleteMeshEdges(remove), -1);
    remove[0] = -1;
    EXPECT_EQ(mMesh->DeleteMeshEdges(remove), -1);
    EXPECT_EQ(mMesh->DeleteMeshEdges(FbxArray<int>()), 0);
    EXPECT_EQ(mMesh->GetMeshEdgeCount(), 4);
    // Deleting edges 1 and 3 leaves the old edges 0 and 2. The by-edge elements must shrink in the
    // same way, so entry 1 becomes 12 for smoothing and 1.0 for the crease.
    remove[0] = 1;
    EXPECT_GE(remove.Add(3), 0);
    EXPECT_EQ(mMesh->DeleteMeshEdges(remove), 2);
    EXPECT_EQ(Edges(), (std::vector<int>{102, 1}));
    ASSERT_EQ(smoothing->GetDirectArray().RawCount(), 2);
    EXPECT_EQ(smoothing->GetDirectArray().GetAt(1), 12);
    ASSERT_EQ(crease->GetDirectArray().RawCount(), 2);
    EXPECT_EQ(crease->GetDirectArray().GetAt(1), 1.0);
}

TEST_F(MeshTopologyTest, AStaleEdgePastThePolygonVerticesNamesNoPoints) {
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    Polygon({0, 1, 2});
    ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
    // Takes away the sole polygon, which leaves no polygon vertices for an edge entry to point at.
    mMesh->RemovePolygon(0);
    ASSERT_TRUE(mMesh->SetMeshEdgeCount(1));  // entry 0 now points at vertex 0, which is gone
    int a = 7;
    int b = 7;
    mMesh->GetMeshEdgeVertices(0, a, b);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
}

TEST_F(MeshTopologyTest, FailedLookupAllocationsLeaveQueriesAnsweringByScanning) {
    Cube();
    ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
    // The reference answers are gathered by scanning, before any lookup exists and while
    // allocations still succeed.
    std::vector<int> expected;
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 4; ++k) expected.push_back(mMesh->GetMeshEdgeIndexForPolygon(p, k));
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        testing::CountingAllocator counter;
        counter.FailAt(n);
        mMesh->BeginMeshEdgeIndexQueries();
        const bool injected = counter.Injected();
        // Injection is switched off before the answers are gathered, so a failure can hit the
        // building of the lookup but not the checks that follow.
        counter.FailAt(0);
        std::vector<int> answers;
        for (int p = 0; p < 6; ++p)
            for (int k = 0; k < 4; ++k) answers.push_back(mMesh->GetMeshEdgeIndexForPolygon(p, k));
        EXPECT_EQ(answers, expected);
        mMesh->EndMeshEdgeIndexQueries();
        counter.FailAt(n);
        FbxMeshAdjacencyLists edgePolygons;
        FbxMeshAdjacencyLists polygonEdges;
        const bool built = mMesh->BuildEdgePolygonAdjacency(edgePolygons, polygonEdges);
        const bool adjacencyInjected = counter.Injected();
        counter.FailAt(0);
        // A lookup that could not be had is done without; anything else
        // that fails leaves both outputs empty.
        EXPECT_TRUE(built || adjacencyInjected);
        EXPECT_EQ(edgePolygons.mOffsets.GetCount(), built ? 13 : 0);
        // A finished build ends its offsets at 12 x 2 = 24 entries. After a failed one the array
        // is empty, so it is not read and 24 is compared with itself.
        EXPECT_EQ(built ? edgePolygons.mOffsets[12] : 24, 24);
        EXPECT_FALSE(mMesh->IsMeshEdgeEditing());
        // The arrays are still in scope and hold memory, so they are emptied before the counter is
        // asked what is live.
        edgePolygons.mEntries.Clear();
        edgePolygons.mOffsets.Clear();
        polygonEdges.mEntries.Clear();
        polygonEdges.mOffsets.Clear();
        EXPECT_EQ(counter.Live(), 0);
        // Both the lookup and the adjacency have to run undisturbed before the loop may end, as
        // they need not make the same number of allocations.
        if (!injected && !adjacencyInjected) break;
    }
}

// ---- Normals

TEST_F(MeshTopologyTest, GeneratedNormalsFollowWindingSmoothingAndCounts) {
    struct Case {
        const char* name;
        bool byControlPoint;
        bool clockwise;
        FbxVector4 expected;
    };
    const Case cases[] = {{"by point, counter-clockwise", true, false, {0, 0, 1, 1}},
                          {"by point, clockwise", true, true, {0, 0, -1, 1}},
                          {"by vertex, counter-clockwise", false, false, {0, 0, 1, 1}},
                          {"by vertex, clockwise", false, true, {0, 0, -1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mMesh->Reset();
        // The fourth point belongs to no polygon. It makes the counts differ, 4 points against 3
        // polygon vertices, and that keeps the by-vertex cases mapped by polygon vertex.
        Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {5, 5, 5, 1}});
        Polygon({0, 1, 2});
        ASSERT_TRUE(mMesh->GenerateNormals(true, c.byControlPoint, c.clockwise));
        FbxLayerElementNormal* normals = mMesh->GetLayer(0)->GetElementType1();
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(normals->GetMappingMode(),
                  c.byControlPoint ? FbxLayerElement::eByControlPoint : FbxLayerElement::eByPolygonVertex);
        EXPECT_EQ(normals->GetReferenceMode(), FbxLayerElement::eDirect);
        for (int k = 0; k < 3; ++k) {
            FbxVector4 normal;
            ASSERT_TRUE(mMesh->GetPolygonVertexNormal(0, k, normal));
            ExpectVector(normal, c.expected);
        }
        // A point without polygons has nothing to average and gets a zero direction, with 1 as the
        // fourth component.
        if (c.byControlPoint) ExpectVector(normals->GetDirectArray().GetAt(3), {0, 0, 0, 1});  // unused point
    }
    // Judged on the last case of the table, which was generated clockwise.
    EXPECT_FALSE(mMesh->HasCounterClockwiseVertexNormals());

    // With normals present and no overwrite nothing moves.
    mMesh->Reset();
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    Polygon({0, 1, 2});
    ASSERT_TRUE(mMesh->GenerateNormals(true, true, false));
    EXPECT_TRUE(mMesh->HasCounterClockwiseVertexNormals());
    // The value 9 marks the entry. The next call asks for the opposite winding without overwrite
    // and must report success while leaving the mark in place.
    mMesh->GetLayer(0)->GetElementType1()->GetDirectArray().SetAt(0, FbxVector4(9, 9, 9, 9));
    EXPECT_TRUE(mMesh->GenerateNormals(false, true, true));
    ExpectVector(mMesh->GetLayer(0)->GetElementType1()->GetDirectArray().GetAt(0), {9, 9, 9, 9});

    // Three unshared triangles over nine points: both counts are nine.
    mMesh->Reset();
    std::vector<FbxVector4> nine;
    // Each group of three points forms the same triangle, moved up in z: points 3 to 5 are (0, 0,
    // 1), (1, 0, 1) and (0, 1, 1).
    for (int i = 0; i < 9; ++i) nine.emplace_back(i % 3 == 1 ? 1 : 0, i % 3 == 2 ? 1 : 0, i / 3, 1);
    Points(nine);
    for (int t = 0; t < 3; ++t) Polygon({3 * t, 3 * t + 1, 3 * t + 2});
    ASSERT_TRUE(mMesh->GenerateNormals(true, false, false));
    // By-vertex normals were asked for, but with 9 points and 9 polygon vertices the counts cannot
    // tell the mappings apart, and the result is labelled by control point.
    EXPECT_EQ(mMesh->GetLayer(0)->GetElementType1()->GetMappingMode(), FbxLayerElement::eByControlPoint);

    // Without layer 0 nothing is generated.
    mMesh->Reset();
    // Setting points does not create a layer; in these tests layer 0 comes with the first polygon
    // or element.
    Points({{0, 0, 0, 1}});
    EXPECT_FALSE(mMesh->GenerateNormals(true, true, false));
    EXPECT_EQ(mMesh->GetLayerCount(), 0);
}

TEST_F(MeshTopologyTest, TheScenesNormalPassAveragesPerVertexNormalsOntoThePoints) {
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    ASSERT_NE(scene, nullptr);
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxNode* node = FbxNode::Create(scene, "node");
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(scene->GetRootNode()->AddChild(node));
    // The mesh is an object of the scene and also the attribute of a node below the root, as it
    // would be in a loaded scene.
    node->SetNodeAttribute(mesh);
    ASSERT_TRUE(mesh->InitControlPoints(4));
    const FbxVector4 points[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
    for (int c = 0; c < 4; ++c) mesh->SetControlPointAt(points[c], c);
    for (const auto& triangle : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 3}}) {
        mesh->BeginPolygon();
        for (int vertex : triangle) mesh->AddPolygon(vertex);
        mesh->EndPolygon();
    }
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    // The stored normals point along +x on purpose, although both triangles face +z. The result
    // expected below is +z, so it has to come from the geometry and cannot be a mean of these six
    // values.
    for (int v = 0; v < 6; ++v) normals->GetDirectArray().Add(FbxVector4(1, 0, 0, 1));
    scene->ConvertMeshNormalsToControlPoints();
    // The element is fetched again from the layer, so the check does not depend on the pass having
    // kept the old one.
    normals = mesh->GetLayer(0)->GetElementType1();
    EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByControlPoint);
    ASSERT_EQ(normals->GetDirectArray().RawCount(), 4);
    for (int c = 0; c < 4; ++c) ExpectVector(normals->GetDirectArray().GetAt(c), {0, 0, 1, 1});
}

TEST_F(MeshTopologyTest, SmoothPolygonsShareTheAveragedNormalOfTheirCorners) {
    // Two triangles folded along their shared side 1-2.
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}});
    Polygon({0, 1, 2});
    Polygon({2, 1, 3});
    // Normals by point average over the polygons meeting there. They are kept as the reference for
    // what smoothing has to give at each corner.
    ASSERT_TRUE(mMesh->GenerateNormals(true, true, false));
    std::vector<FbxVector4> smooth;
    for (int c = 0; c < 4; ++c) smooth.push_back(mMesh->GetLayer(0)->GetElementType1()->GetDirectArray().GetAt(c));

    ASSERT_TRUE(mMesh->GenerateNormals(true, false, false));
    FbxVector4 first;
    FbxVector4 second;
    ASSERT_TRUE(mMesh->GetPolygonVertexNormal(0, 1, first));
    ASSERT_TRUE(mMesh->GetPolygonVertexNormal(1, 1, second));
    // Both corners are point 1. The flat normals are (0, 0, 1) and about (-0.58, -0.58, 0.58),
    // some 0.92 apart, so 0.1 separates hard from smooth with room to spare.
    EXPECT_GT(first.Subtract(second).Length(), 0.1);  // hard: each keeps its flat normal

    struct Case {
        const char* name;
        FbxLayerElement::MappingInformationType mapping;
        std::vector<int> values;
    };
    // One smoothing value goes to each polygon or each edge. The two triangles have 6 sides and
    // share one, which makes 5 edges.
    const Case cases[] = {{"by polygon", FbxLayerElement::eByPolygon, {1, 1}},
                          {"by edge", FbxLayerElement::eByEdge, {1, 1, 1, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
        // The second case reuses the element that the first one made, so its old values are
        // cleared before the new ones are added.
        FbxLayerElementSmoothing* smoothing = mMesh->GetLayer(0)->GetElementType8();
        if (!smoothing) smoothing = mMesh->CreateElementSmoothing();
        ASSERT_NE(smoothing, nullptr);
        smoothing->SetMappingMode(c.mapping);
        smoothing->GetDirectArray().Clear();
        for (int value : c.values) smoothing->GetDirectArray().Add(value);
        ASSERT_TRUE(mMesh->GenerateNormals(true, false, false));
        // Generating normals may set up lookups for its own use; both must be gone afterwards, or
        // later changes to the mesh would be answered from old data.
        EXPECT_FALSE(mMesh->IsMeshEdgeEditing());
        EXPECT_FALSE(mMesh->HasPolygonEndLookup());
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < 3; ++k) {
                FbxVector4 normal;
                ASSERT_TRUE(mMesh->GetPolygonVertexNormal(p, k, normal));
                ExpectVector(normal, smooth[mMesh->GetPolygonVertex(p, k)]);
            }
    }

    // Lookups that cannot be had are done without: whatever allocation
    // fails, a true answer carries the smoothed normals and nothing leaks.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        testing::CountingAllocator counter;
        counter.FailAt(n);
        const bool generated = mMesh->GenerateNormals(true, false, false);
        const bool injected = counter.Injected();
        counter.FailAt(0);
        EXPECT_TRUE(generated || injected);
        FbxVector4 normal;
        if (generated) {
            // Position 1 of polygon 1 is point 1 on the shared side. Its flat and smoothed normals
            // differ, so a result that silently skipped the smoothing would show here.
            ASSERT_TRUE(mMesh->GetPolygonVertexNormal(1, 1, normal));
            ExpectVector(normal, smooth[1]);
        }
        EXPECT_EQ(counter.Live(), generated ? 1 : 0);  // the values' new storage, nothing else
        if (!injected) break;
    }
}

TEST_F(MeshTopologyTest, PolygonVertexNormalsNeedAnElementThatMapsEveryVertex) {
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    Polygon({0, 1, 2});
    FbxArray<FbxVector4> normals;
    // The array starts with one entry so that a failed call can be seen to empty it.
    EXPECT_GE(normals.Add(FbxVector4()), 0);
    EXPECT_FALSE(mMesh->GetPolygonVertexNormals(normals));
    EXPECT_EQ(normals.GetCount(), 0);
    FbxLayerElementNormal* element = mMesh->CreateElementNormal();
    element->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    element->GetDirectArray().Add(FbxVector4(0, 0, 1, 1));
    // The middle vertex has index -1 and so no normal. One such vertex is enough to make the
    // request for all normals fail.
    for (int index : {0, -1, 0}) element->GetIndexArray().Add(index);
    FbxVector4 normal(7, 7, 7, 7);
    // The last argument decides what an unmapped vertex means. With true the call succeeds and
    // leaves the output alone, hence the marker of sevens; with false it fails.
    EXPECT_TRUE(mMesh->GetPolygonVertexNormalAllowUnmapped(element, 0, 1, normal, true));
    ExpectVector(normal, {7, 7, 7, 7});
    EXPECT_FALSE(mMesh->GetPolygonVertexNormalAllowUnmapped(element, 0, 1, normal, false));
    EXPECT_FALSE(mMesh->GetPolygonVertexNormals(normals));
    element->GetIndexArray().SetAt(1, 0);
    ASSERT_TRUE(mMesh->GetPolygonVertexNormals(normals));
    ASSERT_EQ(normals.GetCount(), 3);
    ExpectVector(normals[2], {0, 0, 1, 1});
    int index = 5;
    // Position 3 is past the triangle, and the output is set to -1 instead of keeping the 5.
    EXPECT_FALSE(mMesh->GetPolygonVertexElementIndex(element, 0, 3, index));
    EXPECT_EQ(index, -1);
}

// ---- Tangents

class MeshTangentTest : public MeshTopologyTest {
protected:
    // The unit square as two triangles (0, 1, 2) and (0, 2, 3) facing +z,
    // with UVs by polygon vertex through `uvIndices` into `uvs`.
    FbxLayerElementUV* Square(const std::vector<FbxVector2>& uvs, const std::vector<int>& uvIndices,
                              const std::vector<FbxVector4>& points = {
                                  {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}}) {
        // Points and polygons come first, then by-point normals along +z, then the UV set, since
        // tangents are computed from all of them. The UV indices are in polygon vertex order: the
        // first three belong to triangle (0, 1, 2).
        Points(points);
        Polygon({0, 1, 2});
        Polygon({0, 2, 3});
        FbxLayerElementNormal* normals = mMesh->CreateElementNormal();
        normals->SetMappingMode(FbxLayerElement::eByControlPoint);
        for (int c = 0; c < 4; ++c) normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 1));
        FbxLayerElementUV* uv = mMesh->CreateElementUV("map");
        uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        for (const FbxVector2& value : uvs) uv->GetDirectArray().Add(value);
        for (int index : uvIndices) uv->GetIndexArray().Add(index);
        return uv;
    }
    // Reads the direct array at the given number without looking at the mapping, so that number is
    // a polygon vertex or a point depending on how the element is mapped.
    FbxVector4 Tangent(int vertex) {
        return mMesh->GetLayer(0)->GetElementType3()->GetDirectArray().GetAt(vertex);
    }
    FbxVector4 Binormal(int vertex) {
        return mMesh->GetLayer(0)->GetElementType2()->GetDirectArray().GetAt(vertex);
    }
};

TEST_F(MeshTangentTest, TheSquareGetsItsFrameAndAMirroredUFlipsTheHandedness) {
    struct Case {
        const char* name;
        double (*u)(double);
        FbxVector4 tangent;
    };
    // Mirroring u turns the tangent to -x while the binormal stays +y. Normal cross tangent is
    // then (0, -1, 0), and the fourth component of -1 turns it back into the binormal.
    const Case cases[] = {{"plain", [](double u) { return u; }, {1, 0, 0, 1}},
                          {"mirrored", [](double u) { return 1.0 - u; }, {-1, 0, 0, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mMesh->Reset();
        FbxLayerElementUV* uv =
            Square({{c.u(0), 0}, {c.u(1), 0}, {c.u(1), 1}, {c.u(0), 1}}, {0, 1, 2, 0, 2, 3});
        ASSERT_TRUE(mMesh->GenerateTangentsDataForUVSet("map"));
        FbxLayerElementTangent* tangents = mMesh->GetLayer(0)->GetElementType3();
        ASSERT_NE(tangents, nullptr);
        EXPECT_STREQ(tangents->GetName(), "map");
        EXPECT_EQ(tangents->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
        ASSERT_EQ(tangents->GetDirectArray().RawCount(), 6);
        for (int v = 0; v < 6; ++v) {
            SCOPED_TRACE(v);
            ExpectVector(Tangent(v), c.tangent);
            ExpectVector(Binormal(v), {0, 1, 0, 1});
        }
        // With tangents present and no overwrite nothing moves, whatever the layer.
        tangents->GetDirectArray().SetAt(0, FbxVector4(9, 9, 9, 9));
        // The mesh has one layer and the call names layer 1. As tangents exist and overwriting is
        // off, it succeeds without creating that layer.
        EXPECT_TRUE(mMesh->GenerateTangentsData(uv, 1, false));
        ExpectVector(Tangent(0), {9, 9, 9, 9});
        EXPECT_EQ(mMesh->GetLayerCount(), 1);
    }
    EXPECT_FALSE(mMesh->GenerateTangentsDataForUVSet("other"));
    EXPECT_FALSE(mMesh->GenerateTangentsData(nullptr, 0, true));
}

TEST_F(MeshTangentTest, SharedUVIndicesAverageAndASeamKeepsEachFrame) {
    // The second triangle is mapped a quarter turn round, so its tangent
    // runs along +y; at point 0 the two frames meet.
    const std::vector<FbxVector2> uvs = {{0, 0}, {1, 0}, {1, 1}, {1, -1}, {1, 0}, {0, 0}};
    const double h = std::sqrt(0.5);
    struct Case {
        const char* name;
        std::vector<int> indices;
        FbxVector4 first, second;
    };
    // At point 0 the tangents +x and +y meet. With UV index 0 in both triangles they average to
    // (h, h, 0), h being about 0.707; with indices 0 and 5 each triangle keeps its own.
    const Case cases[] = {{"shared", {0, 1, 2, 0, 3, 4}, {h, h, 0, 1}, {h, h, 0, 1}},
                          {"seam", {0, 1, 2, 5, 3, 4}, {1, 0, 0, 1}, {0, 1, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mMesh->Reset();
        Square(uvs, c.indices);
        ASSERT_TRUE(mMesh->GenerateTangentsDataForAllUVSets(true));
        ExpectVector(Tangent(0), c.first);
        // Entry 3 is the first vertex of the second triangle, which is point 0 again.
        ExpectVector(Tangent(3), c.second);
    }
    // Taken from the seam case, the last to run: with the normal +z and the tangent +y the
    // binormal is -x.
    ExpectVector(Binormal(3), {-1, 0, 0, 1});
}

TEST_F(MeshTangentTest, TangentsNeedUVsAndNormalsAndMapByPointWhenTheCountsMatch) {
    EXPECT_FALSE(mMesh->GenerateTangentsDataForAllUVSets());  // no layers
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    Polygon({0, 1, 2});
    EXPECT_FALSE(mMesh->GenerateTangentsDataForLayer(0));  // no UVs
    FbxLayerElementUV* uv = mMesh->CreateElementUV("map");
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (const FbxVector2& value : {FbxVector2(0, 0), FbxVector2(1, 0), FbxVector2(0, 1)})
        uv->GetDirectArray().Add(value);
    EXPECT_FALSE(mMesh->GenerateTangentsDataForLayer(0));  // no normals
    // Supplying the normals is the one change between the refused call above and the accepted one
    // below.
    ASSERT_TRUE(mMesh->GenerateNormals(true, true, false));
    ASSERT_TRUE(mMesh->GenerateTangentsDataForLayer(0));
    // Three points and three polygon vertices: with equal counts the tangents and binormals are
    // mapped by point, as the generated normals are.
    EXPECT_EQ(mMesh->GetLayer(0)->GetElementType3()->GetMappingMode(), FbxLayerElement::eByControlPoint);
    EXPECT_EQ(mMesh->GetLayer(0)->GetElementType2()->GetMappingMode(), FbxLayerElement::eByControlPoint);
    ExpectVector(Tangent(2), {1, 0, 0, 1});
}

// ---- Layer shortcuts

TEST_F(MeshTopologyTest, UVShortcutsSetModesAndListUnmappedVertices) {
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    Polygon({0, 1, 2});
    // Mapping by polygon does not suit UV indices. The element is still made, but with no mapping
    // and direct reference, until a supported mode is set.
    mMesh->InitTextureUVIndices(FbxLayerElement::eByPolygon);
    FbxLayerElementUV* uv = mMesh->GetLayer(0)->GetUVs();
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->GetMappingMode(), FbxLayerElement::eNone);
    EXPECT_EQ(uv->GetReferenceMode(), FbxLayerElement::eDirect);
    mMesh->InitTextureUVIndices(FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(uv->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    // Makes two UVs, so the one added next gets number 2, the index used further down.
    mMesh->InitTextureUV(2);
    EXPECT_EQ(mMesh->GetTextureUVCount(), 2);
    mMesh->AddTextureUV(FbxVector2(0.5, 0.25));
    FbxLayerElementArrayTemplate<FbxVector2>* direct = nullptr;
    ASSERT_TRUE(mMesh->GetTextureUV(&direct));
    EXPECT_EQ(direct->RawCount(), 3);
    mMesh->SetTextureUVIndex(0, 0, 2);
    mMesh->SetTextureUVIndex(0, 1, -1);
    mMesh->SetTextureUVIndex(0, 2, 2);
    mMesh->SetTextureUVIndex(0, 3, 1);  // past the polygon: nothing
    EXPECT_EQ(uv->GetIndexArray().RawCount(), 3);
    EXPECT_EQ(mMesh->GetTextureUVIndex(0, 0), 2);
    // Outside the polygon the answer is -1, the same as for an unmapped vertex, so the caller
    // cannot tell the two apart by the value alone.
    EXPECT_EQ(mMesh->GetTextureUVIndex(0, -1), -1);
    EXPECT_EQ(mMesh->GetTextureUVIndex(0, 3), -1);
    EXPECT_EQ(mMesh->GetUVLayerCount(), 1);
    FbxArray<int> channels;
    EXPECT_EQ(mMesh->GetUVSetChannelsOfLayer(channels, 0).GetCount(), 1);
    EXPECT_EQ(channels[0], eFbxLayerElementTextureDiffuse);

    FbxArray<FbxVector2> uvs;
    FbxArray<int> unmapped;
    ASSERT_TRUE(mMesh->GetPolygonVertexUVs("", uvs, &unmapped));
    ASSERT_EQ(uvs.GetCount(), 3);
    EXPECT_EQ(uvs[0][0], 0.5);
    // An unmapped vertex does not fail the call. It gets a UV of zero, which keeps the output
    // aligned with the polygon vertices, and its number goes into the separate list.
    EXPECT_EQ(uvs[1][0], 0.0);
    ASSERT_EQ(unmapped.GetCount(), 1);
    EXPECT_EQ(unmapped[0], 1);
    uv->GetIndexArray().SetAt(2, 7);  // past the UVs
    EXPECT_FALSE(mMesh->GetPolygonVertexUVs("", uvs, &unmapped));
    // An index past the UVs is an error and not an unmapped vertex: the call fails and drops the
    // results of the earlier success.
    EXPECT_EQ(uvs.GetCount(), 0);
    EXPECT_FALSE(mMesh->GetPolygonVertexUVs("missing", uvs));
}

TEST_F(MeshTopologyTest, MaterialAndTextureIndicesAreInitialisedPerMapping) {
    // There is no polygon yet, so this creates the element and sets its modes without any entries.
    mMesh->InitMaterialIndices(FbxLayerElement::eByPolygon);
    FbxLayerElementMaterial* materials = mMesh->GetLayer(0)->GetElementType4();
    ASSERT_NE(materials, nullptr);
    mMesh->InitMaterialIndices(FbxLayerElement::eByControlPoint);  // no points: mapping stays
    EXPECT_EQ(materials->GetMappingMode(), FbxLayerElement::eByPolygon);
    EXPECT_EQ(materials->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    EXPECT_EQ(materials->GetIndexArray().RawCount(), 0);
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    Polygon({0, 1, 2});
    mMesh->InitMaterialIndices(FbxLayerElement::eByControlPoint);
    EXPECT_EQ(materials->GetIndexArray().RawCount(), 3);
    // Materials cannot be mapped by polygon vertex here; the request falls back to a single entry
    // for the whole mesh.
    mMesh->InitMaterialIndices(FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(materials->GetMappingMode(), FbxLayerElement::eAllSame);
    FbxLayerElementArrayTemplate<int>* indices = nullptr;
    ASSERT_TRUE(mMesh->GetMaterialIndices(&indices));
    EXPECT_EQ(indices->RawCount(), 1);

    mMesh->InitTextureIndices(FbxLayerElement::eByPolygon, 15);
    ASSERT_TRUE(mMesh->GetTextureIndices(&indices, 15));
    EXPECT_EQ(indices->RawCount(), 1);
    // The mesh has one polygon, so its last entry is entry 0. The pointer obtained before the call
    // sees the new value, which shows that it refers to the element's own array.
    mMesh->SetLastPolygonTextureIndex(mMesh->GetLayer(0), 4, 15);
    EXPECT_EQ(indices->GetAt(0), 4);
    EXPECT_FALSE(mMesh->GetTextureIndices(&indices, 16));
    EXPECT_FALSE(mMesh->GetTextureIndices(&indices, 31));
}

TEST_F(MeshTopologyTest, CreasesAndHolesUseTheFirstLayerHoldingThem) {
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}});
    Polygon({0, 1, 2});
    Polygon({2, 1, 3});
    ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
    // Layer 0 exists already from the polygons and holds neither creases nor holes. Putting both
    // on layer 1 shows that the shortcuts search the layers instead of stopping at the first.
    ASSERT_EQ(mMesh->CreateLayer(), 1);
    FbxLayer* layer = mMesh->GetLayer(1);
    auto* edges =
        static_cast<FbxLayerElementCrease*>(layer->CreateLayerElementOfType(eFbxLayerElementEdgeCrease));
    auto* holes = static_cast<FbxLayerElementHole*>(layer->CreateLayerElementOfType(eFbxLayerElementHole));
    ASSERT_NE(edges, nullptr);
    ASSERT_NE(holes, nullptr);
    EXPECT_FALSE(mMesh->SetEdgeCrease(0, 1.0));  // not by edge yet
    edges->SetMappingMode(FbxLayerElement::eByEdge);
    holes->SetMappingMode(FbxLayerElement::eByPolygon);
    EXPECT_FALSE(mMesh->SetEdgeCreases(FbxArray<double>()));  // empty element
    // The mesh has 5 edges but the element gets just 4 entries, so edge 4 exists without a crease
    // value. Writing it fails and reading it gives 0.
    edges->GetDirectArray().Resize(4);
    holes->GetDirectArray().Resize(2);

    FbxArray<double> values;
    for (double value : {0.1, 0.2}) EXPECT_GE(values.Add(value), 0);
    EXPECT_TRUE(mMesh->SetEdgeCreases(values));  // a shorter source: only its values
    EXPECT_DOUBLE_EQ(mMesh->GetEdgeCrease(1), 0.2);
    EXPECT_DOUBLE_EQ(mMesh->GetEdgeCrease(2), 0.0);
    EXPECT_TRUE(mMesh->SetEdgeCrease(3, 0.75));
    EXPECT_FALSE(mMesh->SetEdgeCrease(4, 1.0));  // an edge past the element
    EXPECT_DOUBLE_EQ(mMesh->GetEdgeCrease(3), 0.75);
    EXPECT_DOUBLE_EQ(mMesh->GetEdgeCrease(4), 0.0);
    EXPECT_DOUBLE_EQ(mMesh->GetEdgeCrease(-1), 0.0);
    FbxLayerElementArrayTemplate<double>* creases = nullptr;
    ASSERT_TRUE(mMesh->GetEdgeCreaseArray(&creases));
    // The caller gets the element's own array and not a copy, so changes made through it reach the
    // mesh.
    EXPECT_EQ(creases, &edges->GetDirectArray());

    EXPECT_TRUE(mMesh->SetPolygonHole(1, true));
    EXPECT_FALSE(mMesh->SetPolygonHole(2, true));
    EXPECT_TRUE(mMesh->GetPolygonHole(1));
    EXPECT_FALSE(mMesh->GetPolygonHole(0));
    EXPECT_FALSE(mMesh->SetVertexCrease(0, 1.0));  // no vertex crease element
    EXPECT_DOUBLE_EQ(mMesh->GetVertexCrease(0), 0.0);
}

// ---- Repairs

TEST_F(MeshTopologyTest, RemovingTheMiddleTriangleTakesItsEntriesAndEdges) {
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}});
    FbxLayerElementMaterial* materials = mMesh->CreateElementMaterial();
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    mMesh->BeginPolygon(5);
    for (int v : {0, 1, 2}) mMesh->AddPolygon(v);
    mMesh->BeginPolygon(6);
    for (int v : {2, 1, 3}) mMesh->AddPolygon(v);
    mMesh->BeginPolygon(7);
    for (int v : {3, 1, 4}) mMesh->AddPolygon(v);
    FbxLayerElementHole* holes = mMesh->CreateElementHole();
    holes->SetMappingMode(FbxLayerElement::eByPolygon);
    for (bool hole : {false, true, false}) holes->GetDirectArray().Add(hole);
    FbxLayerElementVertexColor* colours = mMesh->CreateElementVertexColor();
    colours->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    // The red value names the polygon vertex: 0.3 to 0.5 belong to the middle triangle.
    for (int v = 0; v < 9; ++v) colours->GetDirectArray().Add(FbxColor(v / 10.0, 0, 0, 1));
    ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
    EXPECT_EQ(Edges(), (std::vector<int>{1, 102, 200, 103, 302, 104, 403}));

    EXPECT_EQ(mMesh->RemovePolygon(3), -1);
    EXPECT_EQ(mMesh->RemovePolygon(-1), -1);
    // Polygon 1 owns polygon vertices 3 to 5. Those entries go and the later ones move down by
    // three, so the last triangle starts at 3 and the red value 0.6 moves from entry 6 to entry 3.
    EXPECT_EQ(mMesh->RemovePolygon(1), 1);
    ASSERT_EQ(mMesh->GetPolygonCount(), 2);
    EXPECT_EQ(mMesh->GetPolygonVertexIndex(0), 0);
    EXPECT_EQ(mMesh->GetPolygonVertexIndex(1), 3);
    EXPECT_EQ(mMesh->GetPolygonVertex(1, 2), 4);
    FbxLayerElementArrayTemplate<int>& indices = materials->GetIndexArray();
    ASSERT_EQ(indices.RawCount(), 2);
    EXPECT_EQ(indices.GetAt(0), 5);
    EXPECT_EQ(indices.GetAt(1), 7);
    ASSERT_EQ(holes->GetDirectArray().RawCount(), 2);
    // The hole mark belonged to the removed triangle. What is now polygon 1 is the former polygon
    // 2, which had none.
    EXPECT_FALSE(mMesh->GetPolygonHole(1));
    ASSERT_EQ(colours->GetDirectArray().RawCount(), 6);
    EXPECT_DOUBLE_EQ(colours->GetDirectArray().GetAt(3).mRed, 0.6);
    // Side 2-1 was the first triangle's; 1-3 moves to the last triangle and
    // 3-2 had only the removed one.
    EXPECT_EQ(Edges(), (std::vector<int>{1, 102, 200, 301, 104, 403}));
}

TEST_F(MeshTopologyTest, RemovingOneOfTwoTrianglesRehomesTheSharedEdge) {
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}});
    Polygon({0, 1, 2});
    Polygon({2, 1, 3});
    ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
    ASSERT_EQ(mMesh->GetMeshEdgeCount(), 5);
    EXPECT_EQ(mMesh->RemovePolygon(0), 0);
    // Edges 0 -> 1 and 2 -> 0 had no other polygon and are dropped. The shared one, stored as 1 ->
    // 2 in the removed triangle, is now found as 2 -> 1 in the remaining one and becomes 201.
    EXPECT_EQ(Edges(), (std::vector<int>{201, 103, 302}));
    EXPECT_EQ(mMesh->GetPolygonFromEdge(0), 0);
}

TEST_F(MeshTopologyTest, BadPolygonsAreFoundAndRemoved) {
    Points({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    Polygon({0, 1, 2});
    // A polygon is bad when a point occurs in it twice, even if the two occurrences are not next
    // to each other. The two-vertex polygon below fails by the same rule.
    Polygon({0, 1, 0, 2});
    Polygon({1, 2, 0});
    Polygon({2, 2});
    EXPECT_TRUE(mMesh->HasBadPolygons());
    FbxArray<int> bad;
    EXPECT_TRUE(mMesh->FindBadPolygons(bad, false));
    ASSERT_EQ(bad.GetCount(), 2);
    EXPECT_EQ(bad[0], 1);
    EXPECT_EQ(bad[1], 3);
    EXPECT_EQ(mMesh->RemoveBadPolygons(), 2);
    EXPECT_EQ(mMesh->GetPolygonCount(), 2);
    // The two good triangles remain, with 3 + 3 vertices; the 4 + 2 vertices of the bad polygons
    // are gone as well.
    EXPECT_EQ(mMesh->GetPolygonVertexCount(), 6);
    EXPECT_FALSE(mMesh->HasBadPolygons());
    EXPECT_EQ(mMesh->RemoveBadPolygons(), 0);
}

TEST_F(MeshTopologyTest, DuplicatePointsAreMappedAndMerged) {
    Points({{0, 0, 0, 1}, {0.00005, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}});
    Polygon({1, 2, 3});
    Polygon({0, 3, 2});
    ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
    FbxArray<int> mapping;
    EXPECT_TRUE(mMesh->FindDuplicateControlPoints(mapping));
    // Each entry names the point that its own point merges onto, and a point that stays names
    // itself. Points 0 and 1 lie 0.00005 apart, so 1 maps to 0.
    ASSERT_EQ(mapping.GetCount(), 4);
    EXPECT_EQ((std::vector<int>{mapping[0], mapping[1], mapping[2], mapping[3]}),
              (std::vector<int>{0, 0, 2, 3}));
    ASSERT_TRUE(mMesh->GenerateNormals(true, true, false));
    // Indices follow their points; the second pair landing on merged point 0
    // and an index past the points are dropped; the link stays.
    FbxCluster* cluster = SkinCluster({{3, 0.3}, {1, 0.5}, {0, 0.7}, {9, 0.9}, {2, 0.2}});
    FbxNode* bone = FbxNode::CreateInManager(mManager, "bone");
    cluster->SetLink(bone);
    cluster->SetLinkMode(FbxCluster::eTotalOne);
    mMesh->MergeDuplicateControlPoints(mapping);
    // Points 2 and 3 move down to 1 and 2. The pairs become (2, 0.3), (0, 0.5) and (1, 0.2); the
    // first weight to reach point 0 wins, and 0.7 is not added to it.
    EXPECT_EQ(Pairs(*cluster), (std::vector<std::pair<int, double>>{{2, 0.3}, {0, 0.5}, {1, 0.2}}));
    EXPECT_EQ(cluster->GetLink(), bone);
    EXPECT_EQ(cluster->GetLinkMode(), FbxCluster::eTotalOne);
    EXPECT_EQ(mMesh->GetControlPointsCount(), 3);
    EXPECT_EQ(mMesh->GetControlPointAt(1)[0], 1.0);
    EXPECT_EQ(mMesh->GetPolygonVertex(0, 0), 0);
    EXPECT_EQ(mMesh->GetPolygonVertex(0, 1), 1);
    EXPECT_EQ(mMesh->GetPolygonVertex(1, 1), 2);
    EXPECT_EQ(mMesh->GetMeshEdgeCount(), 3);  // 0-3 and 2-0 now repeat earlier edges
    // The triangles face opposite ways, so the merged point would need two normals. With the
    // values by polygon vertex each corner can keep its own.
    EXPECT_EQ(mMesh->GetLayer(0)->GetElementType1()->GetMappingMode(), FbxLayerElement::eByPolygonVertex);

    // A mapping onto a point that is itself merged away is refused.
    FbxArray<int> chained;
    // Point 2 maps to point 1, which itself maps to point 0. The unchanged count shows that the
    // whole merge is refused, not just that entry.
    for (int value : {0, 0, 1}) EXPECT_GE(chained.Add(value), 0);
    mMesh->MergeDuplicateControlPoints(chained);
    EXPECT_EQ(mMesh->GetControlPointsCount(), 3);
    FbxArray<int> none;
    EXPECT_FALSE(mMesh->FindDuplicateControlPoints(none));
}

TEST_F(MeshTopologyTest, SplittingTheCubeGivesEachQuadItsOwnPoints) {
    Cube();
    ASSERT_TRUE(mMesh->BuildMeshEdgeArray());
    ASSERT_TRUE(mMesh->GenerateNormals(true, true, false));
    // Made so that its absence after the split can be checked.
    FbxLayerElementSmoothing* smoothing = mMesh->CreateElementSmoothing();
    ASSERT_NE(smoothing, nullptr);
    FbxBlendShape* blendShape = FbxBlendShape::Create(mManager, "blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mManager, "channel");
    FbxShape* shape = FbxShape::Create(mManager, "shape");
    ASSERT_TRUE(shape->InitControlPoints(8));
    // The x value of each target point is its number, which matches x + 2y + 4z of the cube corner
    // at that number. The loop near the end uses this to compare shape and mesh.
    for (int c = 0; c < 8; ++c) shape->SetControlPointAt(FbxVector4(c, 0, 0, 1), c);
    ASSERT_GE(mMesh->AddDeformer(blendShape), 0);
    ASSERT_TRUE(blendShape->AddChannel(channel));
    ASSERT_TRUE(channel->AddTargetShape(shape));

    // Point 8 is not a point of the cube: its pair stays and gains nothing.
    FbxCluster* cluster = SkinCluster({{5, 0.25}, {8, 0.5}, {0, 0.75}});

    ASSERT_TRUE(mMesh->SplitPoints());
    // Six quads with four corners each take 24 points: the 8 old ones and 16 new.
    EXPECT_EQ(mMesh->GetControlPointsCount(), 24);
    // Each cube corner is in three quads, so it gets two new points, each
    // with the corner's weight, in the order the points were made.
    const std::vector<std::pair<int, double>> pairs = Pairs(*cluster);
    ASSERT_EQ(pairs.size(), 7u);
    EXPECT_EQ(pairs[0], (std::pair<int, double>{5, 0.25}));
    EXPECT_EQ(pairs[1], (std::pair<int, double>{8, 0.5}));
    EXPECT_EQ(pairs[2], (std::pair<int, double>{0, 0.75}));
    for (size_t k = 3; k < pairs.size(); ++k) {
        SCOPED_TRACE(k);
        // New pairs follow in the order of the pairs they come from: entries 3 and 4 copy the
        // weight of point 5, entries 5 and 6 that of point 0. With the three old pairs this makes
        // 7.
        const int from = k < 5 ? 5 : 0;
        EXPECT_GE(pairs[k].first, 8);
        EXPECT_EQ(pairs[k].second, k < 5 ? 0.25 : 0.75);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(mMesh->GetControlPointAt(pairs[k].first)[axis], (from >> axis) & 1);
    }
    EXPECT_LT(pairs[3].first, pairs[4].first);
    EXPECT_LT(pairs[5].first, pairs[6].first);
    // Quads no longer share points, so each of the 24 sides is now an edge of its own.
    EXPECT_EQ(mMesh->GetMeshEdgeCount(), 24);
    std::vector<int> seen(24, 0);
    for (int v = 0; v < 24; ++v) ++seen[mMesh->GetPolygonVertices()[v]];
    EXPECT_EQ(seen, std::vector<int>(24, 1));
    // Every new point sits where the point it came from was, in the mesh and
    // in the target shape; edges stay where they were stored.
    for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < 4; ++k) {
            const int point = mMesh->GetPolygonVertex(p, k);
            EXPECT_EQ(shape->GetControlPointAt(point)[0], mMesh->GetControlPointAt(point)[0] +
                                                              2 * mMesh->GetControlPointAt(point)[1] +
                                                              4 * mMesh->GetControlPointAt(point)[2]);
        }
    }
    // Edge 11 was stored at polygon vertex 15, and 15 / 4 = 3 still holds: the old edges keep
    // their numbers and places, and the 12 new ones come after them.
    EXPECT_EQ(mMesh->GetPolygonFromEdge(11), 3);
    EXPECT_EQ(mMesh->GetPolygonFromEdge(23), 5);
    EXPECT_EQ(mMesh->GetLayer(0)->GetElementType8(), nullptr);
    EXPECT_EQ(mMesh->GetLayer(0)->GetElementType1()->GetMappingMode(), FbxLayerElement::eByControlPoint);
    EXPECT_EQ(shape->GetControlPointsCount(), 24);

    mMesh->Reset();
    Points({{0, 0, 0, 1}});
    EXPECT_FALSE(mMesh->SplitPoints());  // no layer 0
    // The refusal comes before any change, so the single point is still there.
    EXPECT_EQ(mMesh->GetControlPointsCount(), 1);
}

}  // namespace
}  // namespace orvan
