/*
 * Tests the converter's two ways of cutting polygons into triangles: by the polygon's shape, and
 * by a zigzag pattern fixed for each vertex count. The fixture's Both runs the two on one source
 * and checks that the source's dump is unchanged; the tests then compare triangles, layer values,
 * smoothing, materials and edges with what follows from the source polygons. The geometry and edge
 * helpers judge a result without knowing which diagonals the shape routine chose. The last test
 * repeats the conversion with a different allocation failing in each round, and uses instance
 * counts, dumps and corner sets to tell a whole result from a damaged one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/tests/converter_test_meshes.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

using testing::ConverterDump;
using testing::ConverterEdgeEnds;
using testing::ConverterElement;
using testing::ConverterInts;
using testing::ConverterMesh;
using testing::ConverterPoint;
using testing::ConverterPolygons;
using testing::ConverterPolygonsOf;

/// Live meshes, blend shapes, channels and target shapes: what a
/// triangulation makes.
int ConverterObjects() {
    // The counts belong to the classes, not to one mesh or manager, so callers compare readings
    // taken before and after a call instead of expecting a fixed number.
    return FbxMesh::ClassId.GetInstanceCount() + FbxBlendShape::ClassId.GetInstanceCount() +
           FbxBlendShapeChannel::ClassId.GetInstanceCount() + FbxShape::ClassId.GetInstanceCount();
}

/// Twice the vector area of the polygon through those points, by Newell's
/// sums: its direction is the normal, its length twice the area.
FbxVector4 AreaVector(const std::vector<FbxVector4>& points) {
    double n[3] = {0, 0, 0};
    // The next index wraps to 0 to close the ring. For the unit square (0, 0), (1, 0), (1, 1), (0,
    // 1) only the side from (1, 1) to (0, 1) adds to z: (1 - 0) x (1 + 1) = 2, twice the area, and
    // positive because the corners run counter-clockwise seen from +z.
    for (size_t i = 0; i < points.size(); ++i) {
        const FbxVector4& a = points[i];
        const FbxVector4& b = points[(i + 1) % points.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return FbxVector4(n[0], n[1], n[2], 0.0);
}

// The sign tells whether two polygons face the same way, and a vector with itself gives its
// squared length. The fourth component, which AreaVector leaves at 0, takes no part.
double AreaDot(const FbxVector4& a, const FbxVector4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The corners keep the polygon's own order, because AreaVector reads the facing from it.
std::vector<FbxVector4> TriangleCorners(const FbxMesh& mesh, const std::vector<int>& polygon) {
    std::vector<FbxVector4> corners;
    for (int v : polygon) corners.push_back(mesh.GetControlPointAt(v));
    return corners;
}

/// The sides of a mesh's polygons as unordered control-point pairs.
std::set<std::pair<int, int>> Sides(const FbxMesh& mesh) {
    // Neighbouring polygons can walk a shared side in opposite directions; putting the smaller
    // point first makes both the same pair, so the set holds it once.
    std::set<std::pair<int, int>> sides;
    for (const std::vector<int>& polygon : ConverterPolygonsOf(mesh))
        for (size_t k = 0; k < polygon.size(); ++k) {
            const int a = polygon[k];
            const int b = polygon[(k + 1) % polygon.size()];
            sides.insert({std::min(a, b), std::max(a, b)});
        }
    return sides;
}

// With `from` set to the source's edge count, only the edges added behind the carried ones are
// collected. Comparing with Sides relies on ConverterEdgeEnds giving the smaller point first. A
// set hides an edge stored twice, so the edge test checks the edge count as well.
std::set<std::pair<int, int>> EdgePairs(const FbxMesh& mesh, int from = 0) {
    std::set<std::pair<int, int>> pairs;
    for (int e = from; e < mesh.GetMeshEdgeCount(); ++e) pairs.insert(ConverterEdgeEnds(mesh, e));
    return pairs;
}

class GeometryConverterTriangulateTest : public testing::ConverterManagerTest {
protected:
    /// Both routines' results for `source`, each checked to leave the source
    /// exactly as it was.
    std::pair<FbxMesh*, FbxMesh*> Both(FbxMesh* source) {
        // The dump is compared after each routine, so a change made by the first is caught before
        // the second runs on the same source. The null checks cannot be fatal in a function that
        // returns a value, so callers assert on the pair before using it.
        const std::string before = ConverterDump(*source);
        FbxGeometryConverter converter(mManager);
        FbxMesh* byShape = converter.TriangulateMesh(source);
        EXPECT_EQ(ConverterDump(*source), before);
        FbxMesh* byPattern = converter.TriangulateMeshLegacy(source);
        EXPECT_EQ(ConverterDump(*source), before);
        EXPECT_NE(byShape, nullptr);
        EXPECT_NE(byPattern, nullptr);
        return {byShape, byPattern};
    }
};

TEST(GeometryConverterZigzag, SplitsEveryPolygonSizeByTheFixedPattern) {
    struct Case {
        int n;
        std::vector<int> expected;
    };
    // Every triangle but the last cuts one vertex off what remains. For 8 the vertices go in the
    // order 1, 2, 0, 3, 7, which leaves 4, 5, 6; the shorter rows follow the same order until
    // three vertices are left.
    const Case cases[] = {
        {3, {0, 1, 2}},
        {4, {0, 1, 2, 2, 3, 0}},
        {5, {0, 1, 2, 2, 3, 0, 0, 3, 4}},
        {6, {0, 1, 2, 2, 3, 0, 0, 3, 5, 3, 4, 5}},
        {7, {0, 1, 2, 2, 3, 0, 0, 3, 6, 3, 4, 6, 6, 4, 5}},
        {8, {0, 1, 2, 2, 3, 0, 0, 3, 7, 3, 4, 7, 7, 4, 6, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        // An n-gon gives n - 2 triangles, so 18 indices for 8 vertices. The buffer starts at -1,
        // which is no vertex, so an entry left unwritten fails the comparison.
        std::vector<int> indices(3 * (c.n - 2), -1);
        EXPECT_EQ(FbxTriangulateZigzag(indices.data(), c.n), 3 * (c.n - 2)) << c.n;
        EXPECT_EQ(indices, c.expected) << c.n;
    }
    // Fewer than three vertices give no triangle: the return is 0 and the buffer stays untouched.
    // A null buffer gives 0 too.
    int untouched[3] = {-1, -1, -1};
    EXPECT_EQ(FbxTriangulateZigzag(untouched, 2), 0);
    EXPECT_EQ(untouched[0], -1);
    EXPECT_EQ(FbxTriangulateZigzag(nullptr, 5), 0);

    // Pairs sort by first value descending, then second ascending.
    const int a[2] = {5, 1}, b[2] = {5, 2}, c[2] = {4, 0};
    // Exchanging the arguments must flip the sign and equal pairs must give 0, as a sort needs a
    // consistent order.
    EXPECT_EQ(FbxCompareIntPairs(a, b), -1);
    EXPECT_EQ(FbxCompareIntPairs(b, a), 1);
    EXPECT_EQ(FbxCompareIntPairs(a, c), -1);
    EXPECT_EQ(FbxCompareIntPairs(c, a), 1);
    EXPECT_EQ(FbxCompareIntPairs(a, a), 0);
}

TEST_F(GeometryConverterTriangulateTest, PolygonsAreSplitInsideTheirOutlineOrByThePattern) {
    // A dart in the plane x + y + z = 0, from 2-D points (−2, −1), (0, 0),
    // (2, −1), (0, 2) along (1, −1, 0) and (1, 1, −2): reflex at vertex 1,
    // and its normal ties x, y and z.
    const std::vector<FbxVector4> dart = {ConverterPoint(-3, 1, 2), ConverterPoint(0, 0, 0),
                                          ConverterPoint(1, -3, 2), ConverterPoint(2, 2, -4)};
    // Reversing turns the facing round and moves the reflex corner from index 1 to index 2. In the
    // first dart the diagonal 0–2 runs outside the outline, so the shape routine has to cut from 1
    // to 3; in the reversed one 0–2 is the diagonal that lies inside.
    std::vector<FbxVector4> dartReversed(dart.rbegin(), dart.rend());
    struct Case {
        const char* name;
        std::vector<FbxVector4> points;
        int triangles;              // by shape
        ConverterPolygons pattern;  // by the zigzag
    };
    // The flat cases face along different axes and directions, and the L hexagon has its inner
    // corner at vertex 3. The collinear quad has no area: the shape routine gives no triangle for
    // it, while the pattern, which depends on the vertex count alone, still gives two.
    const Case cases[] = {
        {"quad facing +z",
         {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(1, 1), ConverterPoint(0, 1)},
         2,
         {{0, 1, 2}, {2, 3, 0}}},
        {"quad facing -z",
         {ConverterPoint(0, 0), ConverterPoint(0, 1), ConverterPoint(1, 1), ConverterPoint(1, 0)},
         2,
         {{0, 1, 2}, {2, 3, 0}}},
        {"L hexagon",
         {ConverterPoint(0, 0), ConverterPoint(2, 0), ConverterPoint(2, 1), ConverterPoint(1, 1),
          ConverterPoint(1, 2), ConverterPoint(0, 2)},
         4,
         {{0, 1, 2}, {2, 3, 0}, {0, 3, 5}, {3, 4, 5}}},
        {"tilted dart", dart, 2, {{0, 1, 2}, {2, 3, 0}}},
        {"tilted dart reversed", dartReversed, 2, {{0, 1, 2}, {2, 3, 0}}},
        {"pentagon facing -x",
         {ConverterPoint(5, -1, 1), ConverterPoint(5, 1, 2), ConverterPoint(5, 3, 1), ConverterPoint(5, 2, 0),
          ConverterPoint(5, 0, 0)},
         3,
         {{0, 1, 2}, {2, 3, 0}, {0, 3, 4}}},
        {"collinear quad",
         {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(2, 0), ConverterPoint(3, 0)},
         0,
         {{0, 1, 2}, {2, 3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> ring;
        // The ring is 0, 1, 2 and so on, so control points equal ring positions and the expected
        // pattern can be written as plain zigzag indices.
        for (int i = 0; i < static_cast<int>(c.points.size()); ++i) ring.push_back(i);
        FbxMesh* source = ConverterMesh(mManager, c.points, {ring});
        ASSERT_NE(source, nullptr);
        auto [byShape, byPattern] = Both(source);
        ASSERT_TRUE(byShape && byPattern);
        EXPECT_EQ(ConverterPolygonsOf(*byPattern), c.pattern);

        // By shape: the triangles keep the polygon's facing and cover its
        // area exactly, so none lies outside it or overlaps another.
        const ConverterPolygons triangles = ConverterPolygonsOf(*byShape);
        ASSERT_EQ(static_cast<int>(triangles.size()), c.triangles);
        // Both sides of the comparison are twice an area: the L hexagon covers 3, so its vector
        // has length 6, and its four triangles must add up to 6 as well.
        const FbxVector4 whole = AreaVector(c.points);
        double covered = 0.0;
        for (const std::vector<int>& t : triangles) {
            ASSERT_EQ(t.size(), 3u);
            const FbxVector4 area = AreaVector(TriangleCorners(*byShape, t));
            EXPECT_GT(AreaDot(area, whole), 0.0) << t[0] << ' ' << t[1] << ' ' << t[2];
            covered += std::sqrt(AreaDot(area, area));
        }
        if (c.triangles > 0) {
            EXPECT_NEAR(covered, std::sqrt(AreaDot(whole, whole)), 1e-9);
        }
        // Splitting puts new polygons over the same points, so none may be added or dropped.
        EXPECT_EQ(byShape->GetControlPointsCount(), source->GetControlPointsCount());
    }
}

TEST_F(GeometryConverterTriangulateTest, LayerValuesFollowTheCornersAndPolygonsTheyCameFrom) {
    // A quad, a 2-gon, an L hexagon, a 1-gon and a triangle: the short
    // polygons are dropped and must not shift anyone's values.
    FbxMesh* source =
        ConverterMesh(mManager,
                      {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(1, 1), ConverterPoint(0, 1),
                       ConverterPoint(3, 0), ConverterPoint(5, 0), ConverterPoint(5, 1), ConverterPoint(4, 1),
                       ConverterPoint(4, 2), ConverterPoint(3, 2), ConverterPoint(2, 0.5)},
                      {{0, 1, 2, 3}, {3, 4}, {4, 5, 6, 7, 8, 9}, {0}, {1, 10, 2}});
    ASSERT_NE(source, nullptr);
    // The polygons have 4, 2, 6, 1 and 3 corners and so start at polygon vertex 0, 4, 6, 12 and
    // 13. The dropped ones take up vertices 4, 5 and 12; overlooking them would shift the values
    // of the polygons behind them.
    const int vertices = source->GetPolygonVertexCount();
    const int polygons = source->GetPolygonCount();
    ASSERT_EQ(vertices, 16);
    const auto byVertex = FbxLayerElement::eByPolygonVertex;
    const auto byPolygon = FbxLayerElement::eByPolygon;
    const auto direct = FbxLayerElement::eDirect;
    const auto indexed = FbxLayerElement::eIndexToDirect;

    // The elements differ in mapping and reference mode because what has to be carried differs:
    // the values of a direct element, but the indices of an indexed one. The normals go by control
    // point, and those keep their numbers.
    auto* uv = ConverterElement(source->CreateElementUV("uv"), byVertex, direct);
    auto* uvIndexed = ConverterElement(source->CreateElementUV("indexed", eFbxLayerElementTextureDiffuse + 1),
                                       byVertex, indexed);
    auto* colours = ConverterElement(source->CreateElementVertexColor(), byPolygon, direct);
    auto* groups = ConverterElement(source->CreateElementPolygonGroup(), byPolygon, indexed);
    auto* smoothing = ConverterElement(source->CreateElementSmoothing(), byPolygon, direct);
    auto* materials = ConverterElement(source->CreateElementMaterial(), byPolygon, indexed);
    auto* normals = ConverterElement(source->CreateElementNormal(), FbxLayerElement::eByControlPoint, direct);
    FbxLayer* second = source->GetLayer(source->CreateLayer());
    ASSERT_NE(second, nullptr);
    auto* uvSecond = ConverterElement(static_cast<FbxLayerElementUV*>(second->CreateLayerElementOfType(
                                          eFbxLayerElementTextureDiffuse, true)),
                                      byVertex, direct);
    ASSERT_TRUE(uv && uvIndexed && colours && groups && smoothing && materials && normals && uvSecond);
    // Each value names its origin: the second UV coordinate is 100 or 200 plus the polygon vertex,
    // which keeps the two layers apart, and the index (15 - i) % 5 runs backwards, so it does not
    // simply follow the vertex number.
    for (int i = 0; i < vertices; ++i) {
        uv->GetDirectArray().Add(FbxVector2(i, 100 + i));
        uvIndexed->GetIndexArray().Add((15 - i) % 5);
        uvSecond->GetDirectArray().Add(FbxVector2(i, 200 + i));
    }
    for (int i = 0; i < 5; ++i) uvIndexed->GetDirectArray().Add(FbxVector2(-i, -i));
    // These values come from the polygon number: polygon 2 has red 0.2, group 12 and smoothing 1
    // << 2 = 4.
    for (int p = 0; p < polygons; ++p) {
        colours->GetDirectArray().Add(FbxColor(0.1 * p, 0.5, 0.25, 1.0));
        groups->GetIndexArray().Add(10 + p);
        smoothing->GetDirectArray().Add(1 << p);
        materials->GetIndexArray().Add(p % 2);
    }
    for (int i = 0; i < source->GetControlPointsCount(); ++i)
        normals->GetDirectArray().Add(FbxVector4(0, 0, i, 0));

    auto [byShape, byPattern] = Both(source);
    ASSERT_TRUE(byShape && byPattern);
    // The zigzag gives ring positions, which are then looked up in the polygon: in the hexagon
    // over points 4 to 9, positions 0, 3, 5 become 4, 7, 9.
    EXPECT_EQ(
        ConverterPolygonsOf(*byPattern),
        (ConverterPolygons{{0, 1, 2}, {2, 3, 0}, {4, 5, 6}, {6, 7, 4}, {4, 7, 9}, {7, 8, 9}, {1, 10, 2}}));

    // The table serves both routines: the quad gives 2 triangles, the hexagon 4 and the triangle
    // 1, in source order, whichever diagonals are taken.
    const int triangleSource[] = {0, 0, 2, 2, 2, 2, 4};  // the source polygon of each triangle
    for (FbxMesh* result : {byShape, byPattern}) {
        SCOPED_TRACE(result == byShape ? "by shape" : "by pattern");
        ASSERT_EQ(result->GetPolygonCount(), 7);
        FbxLayer* layer = result->GetLayer(0);
        FbxLayer* layer1 = result->GetLayer(1);
        ASSERT_TRUE(layer && layer1);
        auto* rUV = layer->GetUVs();
        auto* rIndexed = layer->GetUVs(eFbxLayerElementTextureDiffuse + 1);
        auto* rSecond = layer1->GetUVs();
        ASSERT_TRUE(rUV && rIndexed && rSecond);
        ASSERT_EQ(rUV->GetDirectArray().RawCount(), 21);
        ASSERT_EQ(rIndexed->GetIndexArray().RawCount(), 21);
        ASSERT_EQ(rSecond->GetDirectArray().RawCount(), 21);
        for (int t = 0; t < 7; ++t) {
            const int s = triangleSource[t];
            const int first = source->GetPolygonVertexIndex(s);
            for (int k = 0; k < 3; ++k) {
                const int corner = 3 * t + k;
                // The routines may order corners differently, so a corner's origin is found by its
                // control point, which works because no polygon here repeats one. In the last
                // triangle point 10 is at position 1 of the polygon starting at 13, so its origin
                // is 14: UV 114, index (15 - 14) % 5 = 1 and 214 on the second layer.
                int position = 0;
                while (position < source->GetPolygonSize(s) &&
                       source->GetPolygonVertex(s, position) != result->GetPolygonVertex(t, k))
                    ++position;
                ASSERT_LT(position, source->GetPolygonSize(s))
                    << "corner " << corner << " outside its polygon";
                const int from = first + position;
                EXPECT_EQ(rUV->GetDirectArray().GetAt(corner)[1], 100 + from) << corner;
                EXPECT_EQ(rIndexed->GetIndexArray().GetAt(corner), (15 - from) % 5) << corner;
                EXPECT_EQ(rSecond->GetDirectArray().GetAt(corner)[1], 200 + from) << corner;
            }
            EXPECT_EQ(layer->GetElementType7()->GetDirectArray().GetAt(t), FbxColor(0.1 * s, 0.5, 0.25, 1.0))
                << t;
            EXPECT_EQ(layer->GetElementType5()->GetIndexArray().GetAt(t), 10 + s) << t;
            EXPECT_EQ(layer->GetElementType8()->GetDirectArray().GetAt(t), 1 << s) << t;
            EXPECT_EQ(layer->GetElementType4()->GetIndexArray().GetAt(t), s % 2) << t;
        }
        EXPECT_EQ(layer->GetElementType7()->GetDirectArray().RawCount(), 7);
        EXPECT_EQ(layer->GetElementType4()->GetIndexArray().RawCount(), 7);
        // What is not by corner or by polygon, and what indices point into,
        // stays as it was.
        EXPECT_EQ(rIndexed->GetDirectArray().RawCount(), 5);
        EXPECT_EQ(rIndexed->GetDirectArray().GetAt(4)[0], -4);
        ASSERT_EQ(layer->GetElementType1()->GetDirectArray().RawCount(), 11);
        EXPECT_EQ(layer->GetElementType1()->GetDirectArray().GetAt(10)[2], 10);
    }
}

TEST_F(GeometryConverterTriangulateTest, ARepeatedControlPointReadsItsFirstVertexByShapeAndItsOwnByPattern) {
    // Control point 1 is met twice: two triangles pinched at (1, 1).
    FbxMesh* source = ConverterMesh(mManager,
                                    {ConverterPoint(0, 0), ConverterPoint(1, 1), ConverterPoint(2, 0),
                                     ConverterPoint(2, 2), ConverterPoint(0, 2)},
                                    {{0, 1, 2, 3, 1, 4}});
    ASSERT_NE(source, nullptr);
    auto* uv = ConverterElement(source->CreateElementUV("uv"), FbxLayerElement::eByPolygonVertex,
                                FbxLayerElement::eDirect);
    // Each polygon vertex carries its own number, so the values read back are ring positions;
    // control point 1 stands at positions 1 and 4.
    for (int i = 0; i < 6; ++i) uv->GetDirectArray().Add(FbxVector2(i, 0));
    auto [byShape, byPattern] = Both(source);
    ASSERT_TRUE(byShape && byPattern);
    auto positions = [](FbxMesh* mesh) {
        std::vector<int> values;
        FbxLayerElementUV* element = mesh->GetLayer(0)->GetUVs();
        for (int i = 0; i < element->GetDirectArray().RawCount(); ++i)
            values.push_back(static_cast<int>(element->GetDirectArray().GetAt(i)[0]));
        return values;
    };
    // The pattern works on positions, so the second meeting of control point 1 keeps its own value
    // 4.
    EXPECT_EQ(positions(byPattern), (std::vector<int>{0, 1, 2, 2, 3, 0, 0, 3, 5, 3, 4, 5}));
    const std::vector<int> shape = positions(byShape);
    ASSERT_EQ(static_cast<int>(shape.size()), byShape->GetPolygonVertexCount());
    // By shape the value is looked up through the control point, so a corner at point 1 reads
    // position 1 and not 4, while point 4 reads its only position, 5. The number of triangles is
    // left open, and each corner is checked against its own point.
    const int firstPosition[] = {0, 1, 2, 3, 5};  // of each control point
    for (int i = 0; i < byShape->GetPolygonVertexCount(); ++i)
        EXPECT_EQ(shape[i], firstPosition[byShape->GetPolygonVertices()[i]]) << i;
}

TEST_F(GeometryConverterTriangulateTest, OneElementInTwoSlotsIsCarriedIntoBoth) {
    // The layer setters still let one element fill two slots; each slot of
    // the result must hold the values, and destroying both meshes must let
    // every element go once.
    FbxMesh* source = ConverterMesh(
        mManager, {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(1, 1), ConverterPoint(0, 1)},
        {{0, 1, 2, 3}});
    ASSERT_NE(source, nullptr);
    auto* uv = ConverterElement(source->CreateElementUV("uv"), FbxLayerElement::eByPolygonVertex,
                                FbxLayerElement::eDirect);
    ASSERT_NE(uv, nullptr);
    // The ring is 0, 1, 2, 3, so a corner's UV value equals its control point, which the loops
    // below rely on.
    for (int i = 0; i < 4; ++i) uv->GetDirectArray().Add(FbxVector2(i, 0));
    // A quad has 4 corner values and its two triangles have 6, so a slot that is passed over shows
    // in the count.
    source->GetLayer(0)->SetUVs(uv, eFbxLayerElementTextureDiffuse + 1);
    ASSERT_EQ(source->GetLayer(0)->GetUVs(eFbxLayerElementTextureDiffuse + 1), uv);
    auto [byShape, byPattern] = Both(source);
    ASSERT_TRUE(byShape && byPattern);
    for (FbxMesh* result : {byShape, byPattern}) {
        for (int channel : {kFbxTextureChannelFirst, kFbxTextureChannelFirst + 1}) {
            FbxLayerElementUV* element = result->GetLayer(0)->GetUVs(channel);
            ASSERT_NE(element, nullptr) << channel;
            ASSERT_EQ(element->GetDirectArray().RawCount(), 6) << channel;
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(element->GetDirectArray().GetAt(i)[0], result->GetPolygonVertices()[i]) << channel;
        }
    }
    // With the meshes destroyed here, the source last, a shared element released twice would show
    // in this test and not only when the manager goes.
    byShape->Destroy();
    byPattern->Destroy();
    source->Destroy();
}

TEST_F(GeometryConverterTriangulateTest, DirectMaterialsAreIndexedOnTheResultAndRestoredOnTheSource) {
    FbxMesh* source = ConverterMesh(mManager,
                                    {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(1, 1),
                                     ConverterPoint(0, 1), ConverterPoint(2, 0), ConverterPoint(2, 1)},
                                    {{0, 1, 2, 3}, {1, 4, 5, 2}});
    ASSERT_NE(source, nullptr);
    // The element gets no entries: the indices expected below are the polygon numbers themselves,
    // so none are needed.
    auto* materials = ConverterElement(source->CreateElementMaterial(), FbxLayerElement::eByPolygon,
                                       FbxLayerElement::eDirect);
    ASSERT_NE(materials, nullptr);
    auto [byShape, byPattern] = Both(source);  // checks the source went back to direct, without indices
    ASSERT_TRUE(byShape && byPattern);
    for (FbxMesh* result : {byShape, byPattern}) {
        FbxLayerElementMaterial* element = result->GetLayer(0)->GetElementType4();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
        // Each triangle's index is the number of its source polygon: triangles 0 and 1 come from
        // quad 0, 2 and 3 from quad 1. A direct element could not say this, since there triangle 1
        // would stand for material 1.
        EXPECT_EQ(ConverterInts(element->GetIndexArray()), (std::vector<int>{0, 0, 1, 1}));
    }
    EXPECT_EQ(materials->GetReferenceMode(), FbxLayerElement::eDirect);

    FbxGeometryConverter converter(mManager);
    FbxMesh* bare = ConverterMesh(
        mManager, {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(1, 1)}, {{0, 1, 2}});
    // A mesh without a material element has nothing to index, and the answer is false, as it is
    // for null.
    EXPECT_FALSE(converter.PrepareMaterialIndices(bare));
    EXPECT_FALSE(converter.PrepareMaterialIndices(nullptr));
}

TEST_F(GeometryConverterTriangulateTest, EdgeSmoothingBecomesGroupsOnTheTriangles) {
    // Three quads in a row; only the edge between the first two is smooth.
    FbxMesh* source = ConverterMesh(
        mManager,
        {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(2, 0), ConverterPoint(3, 0),
         ConverterPoint(0, 1), ConverterPoint(1, 1), ConverterPoint(2, 1), ConverterPoint(3, 1)},
        {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}});
    ASSERT_NE(source, nullptr);
    // The edges have to exist before the element is filled, since it takes one value per edge and
    // the loop runs to their count.
    ASSERT_TRUE(source->BuildMeshEdgeArray());
    auto* smoothing = ConverterElement(source->CreateElementSmoothing(), FbxLayerElement::eByEdge,
                                       FbxLayerElement::eDirect);
    for (int e = 0; e < source->GetMeshEdgeCount(); ++e) {
        int a = -1, b = -1;
        source->GetMeshEdgeVertices(e, a, b);
        // No edge order is assumed: the side 1–5, shared by the first two quads, is recognised by
        // its ends in either direction.
        smoothing->GetDirectArray().Add(std::min(a, b) == 1 && std::max(a, b) == 5 ? 1 : 0);
    }
    auto [byShape, byPattern] = Both(source);
    ASSERT_TRUE(byShape && byPattern);
    for (FbxMesh* result : {byShape, byPattern}) {
        FbxLayerElementSmoothing* element = result->GetLayer(0)->GetElementType8();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetMappingMode(), FbxLayerElement::eByPolygon);
        // Polygons joined across a smooth edge share a group: the first two quads get 1 and pass
        // it to two triangles each. The third has no smooth edge and gets 0.
        EXPECT_EQ(ConverterInts(element->GetDirectArray()), (std::vector<int>{1, 1, 1, 1, 0, 0}));
    }
}

TEST_F(GeometryConverterTriangulateTest, EdgesAreCarriedByPatternAndRebuiltByShapeOrWhenPolygonsDrop) {
    // A quad and a pentagon sharing the side 1–2.
    const std::vector<FbxVector4> points = {
        ConverterPoint(0, 0), ConverterPoint(1, 0),   ConverterPoint(1, 1), ConverterPoint(0, 1),
        ConverterPoint(2, 0), ConverterPoint(3, 0.5), ConverterPoint(2, 1)};
    FbxMesh* source = ConverterMesh(mManager, points, {{0, 1, 2, 3}, {1, 4, 5, 6, 2}});
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->BuildMeshEdgeArray());
    const int edges = source->GetMeshEdgeCount();
    // The quad has 4 sides and the pentagon 5, and they share one: 4 + 5 - 1 = 8.
    ASSERT_EQ(edges, 8);
    auto [byShape, byPattern] = Both(source);
    ASSERT_TRUE(byShape && byPattern);
    // By pattern: the source's edges in order, each from the same vertex,
    // then the diagonals (0, 2) of the quad and (1, 5), (1, 6) of the pentagon.
    ASSERT_EQ(byPattern->GetMeshEdgeCount(), edges + 3);
    // The ends are compared unsorted, so an edge that starts at its other end counts as a
    // difference. Because the source's edges keep their numbers, a value stored by edge number
    // still meets the same edge.
    for (int e = 0; e < edges; ++e) {
        int a = -1, b = -1, c = -1, d = -1;
        source->GetMeshEdgeVertices(e, a, b);
        byPattern->GetMeshEdgeVertices(e, c, d);
        EXPECT_EQ(std::make_pair(a, b), std::make_pair(c, d)) << e;
    }
    EXPECT_EQ(EdgePairs(*byPattern, edges), (std::set<std::pair<int, int>>{{0, 2}, {1, 5}, {1, 6}}));
    // By shape the edges are those of the triangles.
    EXPECT_EQ(EdgePairs(*byShape), Sides(*byShape));
    // Any split of an n-gon adds n - 3 diagonals, 1 for the quad and 2 for the pentagon, so the
    // count is 11 whichever are chosen.
    EXPECT_EQ(byShape->GetMeshEdgeCount(), edges + 3);

    // With a 2-gon dropped its edge has no triangle: rebuilt by pattern too.
    FbxMesh* dropping = ConverterMesh(mManager, points, {{0, 1, 2, 3}, {3, 6}, {1, 4, 5, 6, 2}});
    // The 2-gon's side 3–6 belongs to no triangle, so the expected count below is still 8 + 3 =
    // 11.
    ASSERT_TRUE(dropping && dropping->BuildMeshEdgeArray());
    auto [dropShape, dropPattern] = Both(dropping);
    ASSERT_TRUE(dropShape && dropPattern);
    for (FbxMesh* result : {dropShape, dropPattern}) {
        EXPECT_EQ(result->GetMeshEdgeCount(), edges + 3);
        EXPECT_EQ(EdgePairs(*result), Sides(*result));
    }

    // A source without edges gives results without edges.
    FbxMesh* edgeless = ConverterMesh(mManager, points, {{0, 1, 2, 3}});
    auto [plainShape, plainPattern] = Both(edgeless);
    ASSERT_TRUE(plainShape && plainPattern);
    EXPECT_EQ(plainShape->GetMeshEdgeCount(), 0);
    EXPECT_EQ(plainPattern->GetMeshEdgeCount(), 0);
}

TEST_F(GeometryConverterTriangulateTest, UnreadableSourcesGiveNullAndStayAsTheyWere) {
    FbxGeometryConverter converter(mManager);
    EXPECT_EQ(converter.TriangulateMesh(nullptr), nullptr);
    EXPECT_EQ(converter.TriangulateMeshLegacy(nullptr), nullptr);

    // The control points are 0 to 3, so the 7 in the ring reaches past them and the polygon cannot
    // be read.
    FbxMesh* beyond = ConverterMesh(
        mManager, {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(1, 1), ConverterPoint(0, 1)},
        {{0, 1, 2, 7}});
    ASSERT_NE(beyond, nullptr);
    auto* uv = ConverterElement(beyond->CreateElementUV("uv"), FbxLayerElement::eByPolygonVertex,
                                FbxLayerElement::eDirect);
    for (int i = 0; i < 4; ++i) uv->GetDirectArray().Add(FbxVector2(i, i));
    const std::string before = ConverterDump(*beyond);
    // The count is taken after the source is complete, so any difference later is something a
    // refused call left behind.
    const int objects = ConverterObjects();
    EXPECT_EQ(converter.TriangulateMesh(beyond), nullptr);
    EXPECT_EQ(converter.TriangulateMeshLegacy(beyond), nullptr);
    EXPECT_EQ(ConverterDump(*beyond), before);
    EXPECT_EQ(ConverterObjects(), objects);

    FbxMesh* quad = ConverterMesh(
        mManager, {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(1, 1), ConverterPoint(0, 1)},
        {{0, 1, 2, 3}});
    // This mesh is readable, so the null comes from the converter having no manager.
    EXPECT_EQ(FbxGeometryConverter(nullptr).TriangulateMesh(quad), nullptr);
    EXPECT_EQ(FbxGeometryConverter(nullptr).TriangulateMeshLegacy(quad), nullptr);
}

/// A textured, smoothed, materialled mesh with a blend shape, in `manager`.
FbxMesh* RichQuadMesh(FbxManager* manager) {
    // The polygons have 4 + 5 + 3 = 12 corners and give 2 + 3 + 1 = 6 triangles. The quad and the
    // pentagon can be split in more than one way, which is what lets a result differ in its
    // diagonals and still be right.
    FbxMesh* mesh =
        ConverterMesh(manager,
                      {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(1, 1), ConverterPoint(0, 1),
                       ConverterPoint(2, 0), ConverterPoint(3, 1), ConverterPoint(2, 2)},
                      {{0, 1, 2, 3}, {1, 4, 5, 6, 2}, {3, 2, 6}});
    if (!mesh || !mesh->BuildMeshEdgeArray()) return nullptr;
    auto* uv = ConverterElement(mesh->CreateElementUV("uv"), FbxLayerElement::eByPolygonVertex,
                                FbxLayerElement::eIndexToDirect);
    auto* smoothing =
        ConverterElement(mesh->CreateElementSmoothing(), FbxLayerElement::eByEdge, FbxLayerElement::eDirect);
    auto* colours = ConverterElement(mesh->CreateElementVertexColor(), FbxLayerElement::eByPolygon,
                                     FbxLayerElement::eDirect);
    // Direct materials without entries make the conversion write each triangle's source polygon
    // number as its index, which CornerValues reads back.
    auto* materials = ConverterElement(mesh->CreateElementMaterial(), FbxLayerElement::eByPolygon,
                                       FbxLayerElement::eDirect);
    if (!uv || !smoothing || !colours || !materials) return nullptr;
    for (int i = 0; i < mesh->GetPolygonVertexCount(); ++i) {
        uv->GetIndexArray().Add(i % 3);
    }
    for (int i = 0; i < 3; ++i) uv->GetDirectArray().Add(FbxVector2(i, -i));
    for (int e = 0; e < mesh->GetMeshEdgeCount(); ++e) smoothing->GetDirectArray().Add(e % 2);
    for (int p = 0; p < 3; ++p) colours->GetDirectArray().Add(FbxColor(0.25 * p, 0, 0));
    FbxBlendShape* blendShape = FbxBlendShape::Create(manager, "blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "channel");
    FbxShape* shape = FbxShape::Create(manager, "shape");
    // The shape hangs on the channel, the channel on the blend shape and that on the mesh. A
    // failure at any link gives null, so the callers' assertion keeps an incomplete mesh out of
    // the test.
    if (!blendShape || !channel || !shape || !blendShape->AddChannel(channel) ||
        !channel->AddTargetShape(shape) || mesh->AddDeformer(blendShape) < 0)
        return nullptr;
    return mesh;
}

/// The dump without what depends on the diagonals chosen: polygons, edges
/// and elements by polygon vertex.
std::string SplitFreeDump(FbxMesh& mesh) {
    // Searching with rfind at position 0 tests how a line starts. The filter depends on the
    // wording of ConverterDump: if these line starts or the " map 2 " field changed, lines that
    // follow the diagonals would stay in. Elements by polygon can stay, as a polygon gives equally
    // many triangles in any split.
    std::istringstream lines(ConverterDump(mesh));
    std::string kept, line;
    while (std::getline(lines, line))
        if (line.rfind("polygons", 0) != 0 && line.rfind("edges", 0) != 0 &&
            line.find(" map 2 ") == std::string::npos)
            kept += line + "\n";
    return kept;
}

/// (source polygon, control point, UV index) of every corner, the source
/// polygon read from the material indices RichQuadMesh's direct materials
/// become.
std::set<std::tuple<int, int, int>> CornerValues(FbxMesh& mesh) {
    // The split decides how often a corner occurs: cut along 0–2 a quad has points 0 and 2 twice,
    // along 1–3 points 1 and 3. Every corner is in some triangle of any split, so as a set the
    // result is the same, 12 entries for RichQuadMesh.
    std::set<std::tuple<int, int, int>> corners;
    FbxLayer* layer = mesh.GetLayer(0);
    FbxLayerElementArrayTemplate<int>& materials = layer->GetElementType4()->GetIndexArray();
    FbxLayerElementArrayTemplate<int>& uvs = layer->GetUVs()->GetIndexArray();
    // Corner k of triangle t is entry 3 x t + k, so the mesh must consist of triangles only.
    for (int t = 0; t < mesh.GetPolygonCount(); ++t)
        for (int k = 0; k < 3; ++k)
            corners.insert({materials.GetAt(t), mesh.GetPolygonVertex(t, k), uvs.GetAt(3 * t + k)});
    return corners;
}

// No fixture is used: each round makes and destroys its own manager, which the check for live
// allocations at its end needs.
TEST(GeometryConverterTriangulateAllocation, EveryFailureGivesNullOrTheWholeMeshAndNoLeak) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "by pattern" : "by shape");
        auto run = [legacy](FbxManager* manager, FbxMesh* source) {
            FbxGeometryConverter converter(manager);
            return legacy ? converter.TriangulateMeshLegacy(source) : converter.TriangulateMesh(source);
        };
        std::string reference, referenceSplitFree;
        std::set<std::tuple<int, int, int>> referenceCorners;
        int referenceObjects = 0;
        {
            // The undisturbed run gives the references. They are strings, a set and a number, so
            // they outlive this manager, and later rounds compare them with results from an equal
            // source in another one.
            FbxManager* manager = FbxManager::Create();
            ASSERT_NE(manager, nullptr);
            FbxMesh* source = RichQuadMesh(manager);
            ASSERT_NE(source, nullptr);
            const int objects = ConverterObjects();
            FbxMesh* result = run(manager, source);
            ASSERT_NE(result, nullptr);
            reference = ConverterDump(*result);
            referenceSplitFree = SplitFreeDump(*result);
            referenceCorners = CornerValues(*result);
            // The difference is what one successful run makes, without the source's own objects.
            referenceObjects = ConverterObjects() - objects;
            manager->Destroy();
        }
        // The loop has no upper bound. It ends with the first round in which no failure was
        // injected, when n has passed the number of allocations the conversion makes.
        for (long n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << "allocation " << n);
            // The counter is set up before the manager and outlives it, so it can follow the
            // manager's allocations from first to last.
            testing::CountingAllocator counter;
            FbxManager* manager = FbxManager::Create();
            ASSERT_NE(manager, nullptr);
            FbxMesh* source = RichQuadMesh(manager);
            ASSERT_NE(source, nullptr);
            const std::string before = ConverterDump(*source);
            const int objects = ConverterObjects();
            // The failure is armed for the conversion alone: the source and its dump are finished
            // before, and FailAt(0) disarms it before the checks, which build dumps of their own.
            // Injected is read ahead of that reset.
            counter.FailAt(n);
            FbxMesh* result = run(manager, source);
            const bool injected = counter.Injected();
            counter.FailAt(0);
            EXPECT_EQ(ConverterDump(*source), before);
            // The pattern follows from vertex counts alone, so the legacy result has no permitted
            // variation: it equals the reference or is null.
            if (result && legacy) {
                EXPECT_EQ(ConverterDump(*result), reference);
            } else if (result) {
                // A polygon the triangulator could not split for want of
                // memory takes the zigzag: other diagonals, the same values.
                EXPECT_EQ(SplitFreeDump(*result), referenceSplitFree);
                EXPECT_EQ(CornerValues(*result), referenceCorners);
                // The edges follow the diagonals and cannot be compared with the reference, but
                // they must be the sides of this mesh's own triangles.
                EXPECT_EQ(EdgePairs(*result), Sides(*result));
            }
            // A null result may leave no new object behind, and a mesh must come with as many as
            // the undisturbed run made, so a lost blend shape, channel or target shape is noticed.
            EXPECT_EQ(ConverterObjects() - objects, result ? referenceObjects : 0);
            manager->Destroy();
            // With the manager gone nothing may be left, so a block still live here has leaked.
            EXPECT_EQ(counter.Live(), 0);
            // Without an injected failure the run has to succeed, and there are no further
            // allocations to try.
            if (!injected) {
                EXPECT_NE(result, nullptr);
                break;
            }
        }
    }
}

}  // namespace
}  // namespace orvan
