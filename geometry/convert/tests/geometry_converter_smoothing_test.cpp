/*
 * Tests the converter's three smoothing conversions: edge values to polygon groups, groups to edge
 * values, and edge values derived from normals. A test builds a small mesh, attaches a smoothing
 * or normal element, calls the converter and reads the outcome from the mesh's own elements, since
 * the two group conversions rewrite the element they are given in place. Edges are identified by
 * their end points, smaller index first, so expectations do not depend on how the mesh numbers
 * them. Where a refusal must leave the mesh untouched, dumps taken before and after the call are
 * compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/tests/converter_test_meshes.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "scene/manager.h"

namespace orvan {
namespace {

using testing::ConverterDump;
using testing::ConverterEdgeEnds;
using testing::ConverterElement;
using testing::ConverterInts;
using testing::ConverterMesh;
using testing::ConverterPoint;
using testing::ConverterPolygons;

using EdgeEnds = std::pair<int, int>;

/// Edges built, and a smoothing element by edge whose value says whether
/// `smooth` holds for the edge's end points.
FbxLayerElementSmoothing* EdgeSmoothing(FbxMesh& mesh, const std::function<bool(EdgeEnds)>& smooth) {
    // The edge array comes first because the element needs one value per edge, in edge index
    // order. This is an EXPECT since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(mesh.BuildMeshEdgeArray());
    auto* element =
        ConverterElement(mesh.CreateElementSmoothing(), FbxLayerElement::eByEdge, FbxLayerElement::eDirect);
    // A null element skips the loop and is returned as it is, so callers can assert on the result.
    for (int e = 0; element && e < mesh.GetMeshEdgeCount(); ++e)
        element->GetDirectArray().Add(smooth(ConverterEdgeEnds(mesh, e)) ? 1 : 0);
    return element;
}

// Attaches a direct smoothing element with one integer per polygon, in polygon order. Each integer
// is a set of bits, one bit per group, so 3 puts a polygon in the first two groups.
FbxLayerElementSmoothing* GroupSmoothing(FbxMesh& mesh, const std::vector<int>& groups) {
    auto* element = ConverterElement(mesh.CreateElementSmoothing(), FbxLayerElement::eByPolygon,
                                     FbxLayerElement::eDirect);
    for (int g : groups) element->GetDirectArray().Add(g);
    return element;
}

// Holds the meshes that several tests share. Each call to a builder makes a new mesh, so a case
// never starts from an element that an earlier case has converted.
class GeometryConverterSmoothingTest : public testing::ConverterManagerTest {
protected:
    /// A unit cube, point x + 2y + 4z at (x, y, z), faces bottom, top,
    /// front, back, left, right.
    FbxMesh* Cube() {
        std::vector<FbxVector4> points;
        // The three low bits of the index are x, y and z: point 5 is (1, 0, 1).
        for (int i = 0; i < 8; ++i) points.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1, 1.0);
        // The order of the faces is the order of the expected group lists: entry 0 is the bottom,
        // entry 2 the front, entry 4 the left.
        return ConverterMesh(
            mManager, points,
            {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
    }

    /// Two unit quads side by side, sharing the side 1–4.
    FbxMesh* TwoQuads() {
        return ConverterMesh(mManager,
                             {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(2, 0),
                              ConverterPoint(0, 1), ConverterPoint(1, 1), ConverterPoint(2, 1)},
                             {{0, 1, 4, 3}, {1, 2, 5, 4}});
    }

    // Made without a manager: the smoothing calls get the mesh they work on as an argument.
    FbxGeometryConverter mConverter{nullptr};
};

// Runs each pattern from edges to groups and back. A cube has no border edges, so each edge value
// can be expressed by whether its two faces share a group bit, and the round trip can be exact.
TEST_F(GeometryConverterSmoothingTest, EdgeSmoothingBecomesGroupsAndComesBackTheSame) {
    struct Case {
        const char* name;
        std::function<bool(EdgeEnds)> smooth;
        std::vector<int> groups;
    };
    // The corner case: bottom–front and front–left smooth, left–bottom
    // hard. The left face conflicts with the first region, seeds its own,
    // and shares a second group with the front face.
    const Case cases[] = {
        {"all hard", [](EdgeEnds) { return false; }, {0, 0, 0, 0, 0, 0}},
        {"all smooth", [](EdgeEnds) { return true; }, {1, 1, 1, 1, 1, 1}},
        {"corner",
         [](EdgeEnds e) {
             // Edge 0–1 joins bottom and front, edge 0–4 joins front and left. The expected groups
             // are bottom 1, front 3 and left 2: 1 & 3 and 3 & 2 are non-zero, hence smooth, while
             // 1 & 2 is 0, which keeps edge 0–2 between bottom and left hard. Faces without a
             // smooth side stay at 0.
             return e == EdgeEnds{0, 1} || e == EdgeEnds{0, 4};
         },
         {1, 0, 3, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FbxMesh* cube = Cube();
        ASSERT_NE(cube, nullptr);
        FbxLayerElementSmoothing* element = EdgeSmoothing(*cube, c.smooth);
        ASSERT_NE(element, nullptr);
        // Copied before the first conversion, because that conversion overwrites this same array
        // with groups.
        const std::vector<int> edges = ConverterInts(element->GetDirectArray());
        ASSERT_EQ(edges.size(), 12u);
        ASSERT_TRUE(mConverter.ComputeSmoothingGroupsFromEdges(cube, 0));
        // The pointer obtained before the call is read again on purpose: the element changes its
        // mapping mode and values but stays the same object.
        EXPECT_EQ(element->GetMappingMode(), FbxLayerElement::eByPolygon);
        EXPECT_EQ(ConverterInts(element->GetDirectArray()), c.groups);
        ASSERT_TRUE(mConverter.ComputeEdgeSmoothingFromSmoothingGroups(cube, 0));
        EXPECT_EQ(element->GetMappingMode(), FbxLayerElement::eByEdge);
        EXPECT_EQ(ConverterInts(element->GetDirectArray()), edges);
    }
}

// Checks the rule with a bitwise AND: 1 and 2 have no bit in common, so the side 1–4 is hard,
// while 3 and 6 have bit 2 in common, so it is smooth. With 0 and 4 the shared side is hard too,
// yet the second quad's border edges are smooth.
TEST_F(GeometryConverterSmoothingTest, GroupsBecomeEdgeSmoothingWhereThePolygonsShareOne) {
    struct Case {
        std::vector<int> groups;
        int shared;  // the value of the side 1–4
    };
    // A border edge is smooth when its one polygon has a group.
    for (const Case& c : {Case{{1, 1}, 1}, Case{{1, 2}, 0}, Case{{3, 6}, 1}, Case{{0, 4}, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.groups[0] << ' ' << c.groups[1]);
        FbxMesh* quads = TwoQuads();
        FbxLayerElementSmoothing* element = GroupSmoothing(*quads, c.groups);
        ASSERT_TRUE(mConverter.ComputeEdgeSmoothingFromSmoothingGroups(quads, 0));  // builds the edges
        // Two quads have eight sides, and the one they share counts once.
        ASSERT_EQ(quads->GetMeshEdgeCount(), 7);
        ASSERT_EQ(element->GetDirectArray().RawCount(), 7);
        for (int e = 0; e < 7; ++e) {
            const EdgeEnds ends = ConverterEdgeEnds(*quads, e);
            // The first quad's edges are 0–1, 1–4, 3–4 and 0–3, so an upper end of 3 or 4, or the
            // edge 0–1 itself, picks them out. The shared 1–4 matches as well, but the next line
            // handles it before this flag is used.
            const bool firstQuad = ends.second == 3 || ends.second == 4 || ends == EdgeEnds(0, 1);
            const int expected = ends == EdgeEnds(1, 4) ? c.shared : c.groups[firstQuad ? 0 : 1] != 0;
            EXPECT_EQ(element->GetDirectArray().GetAt(e), expected) << e;
        }
    }

    // Two quads sharing a smooth edge, hard elsewhere, share group 1.
    FbxMesh* quads = TwoQuads();
    // This one is not converted back: groups cannot express a hard border edge. By the rule above,
    // groups 1 and 1 would turn all seven edges smooth.
    FbxLayerElementSmoothing* element = EdgeSmoothing(*quads, [](EdgeEnds e) { return e == EdgeEnds{1, 4}; });
    ASSERT_TRUE(mConverter.ComputeSmoothingGroupsFromEdges(quads, 0));
    EXPECT_EQ(ConverterInts(element->GetDirectArray()), (std::vector<int>{1, 1}));
}

// Each refusal here has its own reason, and one dump comparison at the end covers all of them
// together.
TEST_F(GeometryConverterSmoothingTest, ElementsInOtherFormsAreLeftAlone) {
    FbxMesh* quads = TwoQuads();
    GroupSmoothing(*quads, {1, 2});
    // Layer 1 gets a smoothing element that is by edge but indexed, so the reference mode alone
    // must be enough for the first conversion to refuse it.
    FbxLayer* second = quads->GetLayer(quads->CreateLayer());
    auto* indexed = ConverterElement(
        static_cast<FbxLayerElementSmoothing*>(second->CreateLayerElementOfType(eFbxLayerElementSmoothing)),
        FbxLayerElement::eByEdge, FbxLayerElement::eIndexToDirect);
    ASSERT_NE(indexed, nullptr);
    // Built here so that a missing edge array cannot be what makes the calls below refuse.
    ASSERT_TRUE(quads->BuildMeshEdgeArray());
    const std::string before = ConverterDump(*quads);
    EXPECT_FALSE(mConverter.ComputeSmoothingGroupsFromEdges(quads, 0));  // by polygon already
    EXPECT_FALSE(mConverter.ComputeSmoothingGroupsFromEdges(quads, 1));  // not direct
    EXPECT_FALSE(mConverter.ComputeSmoothingGroupsFromEdges(quads, 2));  // no such layer
    EXPECT_FALSE(mConverter.ComputeEdgeSmoothingFromSmoothingGroups(quads, 1));
    EXPECT_FALSE(mConverter.ComputeSmoothingGroupsFromEdges(nullptr, 0));
    EXPECT_FALSE(mConverter.ComputeEdgeSmoothingFromSmoothingGroups(nullptr, 0));
    EXPECT_FALSE(mConverter.DeriveEdgeSmoothingFromNormals(quads));  // no normals
    EXPECT_EQ(ConverterDump(*quads), before);
}

// The group value is an int with 32 bits, which sets the limit. Polygon k takes bit k because bits
// 0 to k - 1 belong to polygons it meets across hard sides, so polygon 32 has no bit left.
TEST_F(GeometryConverterSmoothingTest, MoreThanThirtyTwoGroupsLeaveTheEdgesAsTheyWere) {
    // 33 polygons each sharing a hard side with every other, and each with
    // a triangle across a smooth side: each needs a group all the earlier
    // ones forbid, and the last finds none.
    constexpr int kPolygons = 33;
    std::vector<FbxVector4> points;
    // Appends a point and returns its index. The positions all lie on one line, as only the
    // connections between polygons matter here.
    auto point = [&points]() {
        points.push_back(ConverterPoint(static_cast<double>(points.size()), 0.0));
        return static_cast<int>(points.size()) - 1;
    };
    // For polygons j and k, both orders of the indices hold the same pair of points. The braced
    // list evaluates left to right, so `first` is the smaller index.
    std::vector<std::vector<EdgeEnds>> shared(kPolygons, std::vector<EdgeEnds>(kPolygons));
    for (int j = 0; j < kPolygons; ++j)
        for (int k = j + 1; k < kPolygons; ++k) shared[j][k] = shared[k][j] = {point(), point()};
    ConverterPolygons polygons(kPolygons);
    ConverterPolygons triangles;
    std::set<EdgeEnds> smooth;
    for (int k = 0; k < kPolygons; ++k) {
        for (int j = 0; j < kPolygons; ++j) {
            if (j == k) continue;
            // The polygon with the lower number runs along the side from first to second, the
            // other from second to first, so the two traverse it in opposite directions as
            // neighbours with matching winding do.
            polygons[k].push_back(j < k ? shared[k][j].second : shared[k][j].first);
            polygons[k].push_back(j < k ? shared[k][j].first : shared[k][j].second);
        }
        // Declared in this order so that c < d, which is the form in which the edge ends are later
        // looked up in `smooth`.
        const int c = point(), d = point(), e = point();
        polygons[k].push_back(c);
        polygons[k].push_back(d);
        triangles.push_back({d, c, e});
        smooth.insert({c, d});
    }
    // The triangles go last, so that entry k of a by-polygon array belongs to large polygon k.
    polygons.insert(polygons.end(), triangles.begin(), triangles.end());
    FbxMesh* mesh = ConverterMesh(mManager, points, polygons);
    ASSERT_NE(mesh, nullptr);
    FbxLayerElementSmoothing* element =
        EdgeSmoothing(*mesh, [&smooth](EdgeEnds e) { return smooth.count(e) > 0; });
    ASSERT_NE(element, nullptr);
    const std::string before = ConverterDump(*mesh);
    EXPECT_FALSE(mConverter.ComputeSmoothingGroupsFromEdges(mesh, 0));
    EXPECT_EQ(ConverterDump(*mesh), before);

    // One polygon fewer fits in 32 groups: the last gets bit 31.
    polygons.erase(polygons.begin() + kPolygons - 1);  // its triangle stays, alone
    FbxMesh* fitting = ConverterMesh(mManager, points, polygons);
    FbxLayerElementSmoothing* fits =
        EdgeSmoothing(*fitting, [&smooth](EdgeEnds e) { return smooth.count(e) > 0; });
    ASSERT_TRUE(mConverter.ComputeSmoothingGroupsFromEdges(fitting, 0));
    // Index 31 is the last of the 32 remaining large polygons. The shift is done on an unsigned
    // value because bit 31 is the sign bit of an int; the group therefore reads as a negative
    // number and must be treated as bits, not compared by size.
    EXPECT_EQ(fits->GetDirectArray().GetAt(kPolygons - 2), static_cast<int>(1u << 31));
}

// Three sides are shared, and each tests one condition. Only 2–3 passes: 1–2 fails because of its
// third polygon, although A and B agree there, and 4–5 fails because a difference at one end is
// enough, even though B and E agree at 4.
TEST_F(GeometryConverterSmoothingTest, EdgesFromNormalsAreSmoothOnlyBetweenTwoAgreeingPolygons) {
    // A (0 1 2 3) meets C (2 6 7 3) on 2–3 with the same normals; B
    // (1 4 5 2) and D (1 2 8 9) share 1–2 with A, three polygons on one
    // edge; E (4 10 11 5) meets B on 4–5 with another normal at 5.
    std::vector<FbxVector4> points;
    for (int i = 0; i < 12; ++i) points.push_back(ConverterPoint(i, i % 3));
    const ConverterPolygons polygons = {
        {0, 1, 2, 3}, {1, 4, 5, 2}, {2, 6, 7, 3}, {1, 2, 8, 9}, {4, 10, 11, 5}};
    const FbxVector4 up(0, 0, 1, 0), side(0, 1, 0, 0), other(1, 0, 0, 0);
    std::vector<FbxVector4> byVertex;
    // One normal per polygon vertex, 20 in all, in the order the polygons list their points.
    for (int p = 0; p < 5; ++p)
        for (int v : polygons[p]) byVertex.push_back(p == 3 ? side : p == 4 && v == 5 ? other : up);

    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "index to direct" : "direct");
        FbxMesh* mesh = ConverterMesh(mManager, points, polygons);
        ASSERT_NE(mesh, nullptr);
        auto* normals =
            ConverterElement(mesh->CreateElementNormal(), FbxLayerElement::eByPolygonVertex,
                             indexed ? FbxLayerElement::eIndexToDirect : FbxLayerElement::eDirect);
        if (indexed) {
            // The values are stored in an order that differs from their first use, so reading them
            // without going through the index would give wrong normals.
            for (const FbxVector4& n : {other, up, side}) normals->GetDirectArray().Add(n);
            for (const FbxVector4& n : byVertex)
                normals->GetIndexArray().Add(n.Equals(other) ? 0 : n.Equals(up) ? 1 : 2);
        } else {
            for (const FbxVector4& n : byVertex) normals->GetDirectArray().Add(n);
        }
        // A smoothing element in the second layer only: it is the one replaced.
        FbxLayer* second = mesh->GetLayer(mesh->CreateLayer());
        ASSERT_NE(second->CreateLayerElementOfType(eFbxLayerElementSmoothing), nullptr);
        ASSERT_TRUE(mConverter.DeriveEdgeSmoothingFromNormals(mesh));  // builds the edges
        EXPECT_EQ(mesh->GetLayer(0)->GetElementType8(), nullptr);
        FbxLayerElementSmoothing* element = second->GetElementType8();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetMappingMode(), FbxLayerElement::eByEdge);
        ASSERT_EQ(element->GetDirectArray().RawCount(), mesh->GetMeshEdgeCount());
        // Collecting the smooth edges and comparing the whole set also proves the rest hard,
        // border edges included, unlike in the conversion from groups.
        std::set<EdgeEnds> smooth;
        for (int e = 0; e < mesh->GetMeshEdgeCount(); ++e)
            if (element->GetDirectArray().GetAt(e) != 0) smooth.insert(ConverterEdgeEnds(*mesh, e));
        EXPECT_EQ(smooth, (std::set<EdgeEnds>{{2, 3}}));
    }

    // Normals by control point make every edge smooth; by index, nothing.
    FbxMesh* mesh = ConverterMesh(mManager, points, polygons);
    // No smoothing element exists yet on this mesh, so the null check after the refusal shows that
    // none was left behind.
    auto* normals = ConverterElement(mesh->CreateElementNormal(), FbxLayerElement::eByControlPoint,
                                     FbxLayerElement::eIndex);
    EXPECT_FALSE(mConverter.DeriveEdgeSmoothingFromNormals(mesh));
    EXPECT_EQ(mesh->GetLayer(0)->GetElementType8(), nullptr);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    ASSERT_TRUE(mConverter.DeriveEdgeSmoothingFromNormals(mesh));
    FbxLayerElementSmoothing* element = mesh->GetLayer(0)->GetElementType8();
    ASSERT_NE(element, nullptr);
    // Polygons meeting at a point share its normal and cannot disagree, so even the border edges
    // and the side with three polygons get 1. The element was created in layer 0, as there was
    // none to replace.
    EXPECT_EQ(ConverterInts(element->GetDirectArray()), std::vector<int>(mesh->GetMeshEdgeCount(), 1));
    EXPECT_FALSE(mConverter.DeriveEdgeSmoothingFromNormals(nullptr));
}

}  // namespace
}  // namespace orvan
