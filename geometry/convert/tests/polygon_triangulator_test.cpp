/*
 * Checks the polygon triangulator by the geometry of its output more than by exact index lists.
 * Plain vectors are copied into typed arrays, triangulated, and read back as index triples in a
 * Result, which ExpectCovers then measures for winding, position and total area. Further tests pin
 * down how degenerate shapes, bad entries, 3D rings and failed allocations are answered, along
 * with the insertion order and small helper functions. Rings are closed index lists that repeat
 * their first entry, and the ring sizes passed beside them count that repeat.
 */
#include "geometry/convert/triangulation/polygon_triangulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "testing/counting_alloc.h"
#include "testing/topo_mesh_check.h"

namespace orvan {
namespace {

using Points = std::vector<FbxGeomPoint2d>;
using Ints = std::vector<int>;

// A failed push is reported but does not stop the loop, so the array may then be shorter than the
// input.
FbxTypedArray PointArray(const Points& points) {
    FbxTypedArray array(0, &kFbxTriangulatorPoint2dArrayType);
    for (const FbxGeomPoint2d& p : points) EXPECT_NE(array.PushCopy(&p), nullptr);
    return array;
}

// Values travel as 32-bit words, so −1 goes in as 0xFFFFFFFF and reads as −1 again when the
// storage is viewed as int32_t. The negative entry cases depend on this.
FbxTypedArray IntArray(const Ints& values) {
    FbxTypedArray array(0, &kFbxTriangulatorIntArrayType);
    for (int v : values) EXPECT_NE(array.PushWord(static_cast<uint32_t>(v)), nullptr);
    return array;
}

// Copies the entries out, so the result outlives the array. A count of zero gives an empty range
// and thus an empty vector.
Ints ToInts(const FbxTypedArray& array) {
    const int32_t* data = static_cast<const int32_t*>(array.GetData());
    return Ints(data, data + array.GetCount());
}

/// The ring 0, 1, ..., n − 1, 0 as one closed ring.
Ints ClosedRing(int n) {
    Ints ring;
    for (int i = 0; i < n; ++i) ring.push_back(i);
    ring.push_back(0);
    return ring;
}

// Shoelace formula: half the sum of the cross products of neighbouring corners, with the modulo
// joining the last corner to the first. Counter-clockwise rings come out positive. The square of
// side 4 sums 0 + 16 + 16 + 0 and gives 16.
double SignedArea(const Points& ring) {
    double area = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) area += FbxGeomCross(ring[i], ring[(i + 1) % ring.size()]);
    return 0.5 * area;
}

// Even-odd test: a ray from p towards positive x flips the answer at each side it crosses, with j
// trailing i by one corner so that the closing side is included. An empty ring gives false, as the
// loop does not run.
bool InsidePolygon(const FbxGeomPoint2d& p, const Points& ring) {
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const FbxGeomPoint2d& a = ring[i];
        const FbxGeomPoint2d& b = ring[j];
        // The first comparison must stay in front: it holds only when the ends lie on different
        // sides of p.y, which keeps b.y - a.y from being zero in the division.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

struct Result {
    bool ok = false;
    Ints triples;
};

// The triples are copied out even when the call fails, so a test can also assert that a refused
// polygon leaves none behind.
Result Triangulate(FbxPolygonTriangulator& t, const Points& points, int s, const Ints& indices,
                   const Ints& rings, bool ccw) {
    FbxTypedArray out(0, &kFbxTriangulatorIntArrayType);
    Result r;
    r.ok = t.Triangulate(PointArray(points), s, IntArray(indices), IntArray(rings), ccw, out);
    r.triples = ToInts(out);
    return r;
}

// The ring size is n + 1 because the closing index counts: four points give the list 0, 1, 2, 3, 0
// and the size 5.
Result RunRing(const Points& points, bool ccw = true) {
    FbxPolygonTriangulator t;
    const int n = static_cast<int>(points.size());
    return Triangulate(t, points, n, ClosedRing(n), {n + 1}, ccw);
}

/// Every triple counter-clockwise with its centroid inside `outline` and
/// outside `hole`; the areas add up to the region's.
void ExpectCovers(const Result& r, const Points& points, const Points& outline, const Points& hole = {}) {
    // A fatal failure leaves only this helper; the calling test carries on.
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.triples.size() % 3, 0u);
    double total = 0.0;
    for (size_t i = 0; i < r.triples.size(); i += 3) {
        const Points tri = {points[r.triples[i]], points[r.triples[i + 1]], points[r.triples[i + 2]]};
        const double area = SignedArea(tri);
        EXPECT_GT(area, 0.0) << "triangle " << i / 3;
        total += area;
        // The centroid exposes a triangle that fills a notch or the hole, while the summed area
        // exposes one that is missing or doubled. Neither check is enough alone.
        const FbxGeomPoint2d centroid = (tri[0] + tri[1] + tri[2]) / 3.0;
        EXPECT_TRUE(InsidePolygon(centroid, outline)) << "triangle " << i / 3;
        if (!hole.empty()) {
            EXPECT_FALSE(InsidePolygon(centroid, hole)) << "triangle " << i / 3;
        }
    }
    // A hole may wind either way here, hence the absolute value. For the square with a hole this
    // is 16 − 4 = 12. The tolerance is relative to the region's size.
    const double expected = SignedArea(outline) - (hole.empty() ? 0.0 : std::fabs(SignedArea(hole)));
    EXPECT_NEAR(total, expected, 1e-9 * std::fabs(expected));
}

TEST(PolygonTriangulatorTest, RandomStarShapedPolygonsAreCoveredByCounterClockwiseTriangles) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> radius(0.2, 1.0);
    std::uniform_int_distribution<int> size(4, 200);
    FbxPolygonTriangulator t;  // reused, as every call starts afresh
    for (int round = 0; round < 40; ++round) {
        // The first three rounds pin the smallest sizes, 4, 5 and 6, which random draws might
        // miss.
        const int n = round < 3 ? 4 + round : size(random);
        SCOPED_TRACE(n);
        Points points;
        for (int i = 0; i < n; ++i) {
            // The jitter is 0.1 to 0.5 of a slot, so the angles strictly increase and the ring
            // runs counter-clockwise. Even with four points the widest gap is 1.4 slots, or 126
            // degrees. That is below 180, so the polygon stays star-shaped around (3, −2).
            const double angle = 2.0 * kFbxGeomPi * (i + 0.5 * radius(random)) / n;
            const double r = radius(random);
            points.push_back({3.0 + r * std::cos(angle), -2.0 + r * std::sin(angle)});
        }
        const Result r = Triangulate(t, points, n, ClosedRing(n), {n + 1}, true);
        // A simple polygon with n corners splits into n − 2 triangles of three indices each.
        EXPECT_EQ(r.triples.size(), 3u * (n - 2));
        ExpectCovers(r, points, points);
        EXPECT_EQ(testing::CheckTopoMesh(*t.GetMesh()), "");
    }
}

TEST(PolygonTriangulatorTest, ShapesAndDegenerateInput) {
    const Points square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const Points ell = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    {
        SCOPED_TRACE("three points, even collinear and clockwise");
        // Exactly three points come back as they are, without a test of their area or winding.
        EXPECT_EQ(RunRing({{0, 0}, {1, 0}, {2, 0}}).triples, (Ints{0, 1, 2}));
        EXPECT_EQ(RunRing({{0, 0}, {0, 1}, {1, 0}}, false).triples, (Ints{0, 1, 2}));
    }
    {
        SCOPED_TRACE("collinear or coincident points");
        // The last point is off the line by 1e-13, so collinearity is judged with a tolerance.
        // Such input counts as success with no triangles, not as a failure.
        const Result line = RunRing({{0, 0}, {1, 1}, {2, 2}, {3, 3 + 1e-13}});
        EXPECT_TRUE(line.ok);
        EXPECT_TRUE(line.triples.empty());
        const Result twice = RunRing({{5, 5}, {5, 5}, {6, 5}, {5, 5}});
        EXPECT_TRUE(twice.ok);
        EXPECT_TRUE(twice.triples.empty());
    }
    {
        SCOPED_TRACE("L-hexagon");
        const Result r = RunRing(ell);
        EXPECT_EQ(r.triples.size(), 12u);
        ExpectCovers(r, ell, ell);
    }
    {
        SCOPED_TRACE("square with a clockwise hole");
        Points points = square;
        const Points hole = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};
        points.insert(points.end(), hole.begin(), hole.end());
        FbxPolygonTriangulator t;
        // Both rings share one index list, five entries each. Eight corners and one hole need 8 +
        // 2 − 2 = 8 triangles, hence 24 indices.
        const Result r = Triangulate(t, points, 0, {0, 1, 2, 3, 0, 4, 5, 6, 7, 4}, {5, 5}, true);
        EXPECT_EQ(r.triples.size(), 24u);
        ExpectCovers(r, points, square, hole);
    }
    {
        SCOPED_TRACE("a clockwise ring with the flag set loses its inside");
        const Result r = RunRing({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.triples.empty());
    }
    {
        SCOPED_TRACE("the same ring with the flag clear");
        // The signed area of this notched ring is −14. With the flag clear the triangles keep that
        // clockwise winding, so their areas are negative too.
        const Points cw = {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {2, 1}};
        const Result r = RunRing(cw, false);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.triples.size(), 9u);
        for (size_t i = 0; i < r.triples.size(); i += 3)
            EXPECT_LT(SignedArea({cw[r.triples[i]], cw[r.triples[i + 1]], cw[r.triples[i + 2]]}), 0.0);
    }
    {
        SCOPED_TRACE("a lone segment that cannot be forced is passed over");
        // The segment 0-2 runs exactly through point 4, so no crossing walk starts.
        Points points = square;
        points.push_back({2, 2});
        FbxPolygonTriangulator t;
        // The second ring has two entries and does not return to its start, so it is one
        // constraint segment and not an outline.
        const Result r = Triangulate(t, points, 0, {0, 1, 2, 3, 0, 0, 2}, {5, 2}, true);
        EXPECT_TRUE(r.ok);
        // Four corners and one inner point make four triangles around the centre.
        EXPECT_EQ(r.triples.size(), 12u);
        EXPECT_EQ(t.GetSkippedSegmentCount(), 1);
    }
}

TEST(PolygonTriangulatorTest, BadEntriesAreRefusedBeforeAnythingIsRead) {
    const Points points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Each row spoils one value of an otherwise valid square. With four points, index 4 is the
    // first one out of range, while a start of 4 is still accepted elsewhere and only 5 is
    // refused.
    const struct {
        const char* name;
        Ints indices;
        Ints rings;
        int s;
    } kCases[] = {
        {"entry past the points", {0, 1, 2, 4, 0}, {5}, 4}, {"negative entry", {0, 1, -1, 3, 0}, {5}, 4},
        {"ring past the list", {0, 1, 2, 3, 0}, {6}, 4},    {"negative ring size", {0, 1, 2, 3, 0}, {-1}, 4},
        {"start past the points", {0, 1, 2, 3, 0}, {5}, 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FbxPolygonTriangulator t;
        EXPECT_FALSE(Triangulate(t, points, c.s, c.indices, c.rings, true).ok);
        // The triangulator is fresh, so a null mesh shows that the refusal came before one was
        // built.
        EXPECT_EQ(t.GetMesh(), nullptr);
    }
}

TEST(PolygonTriangulatorTest, InsertionOrderTakesEveryFifthPointFirst) {
    // With both arguments 12, the order goes up in fives (0, 5, 10), then takes the remaining
    // points in ascending order. The thirteenth call returns −1 for the end.
    FbxTriangulationOrder order = FbxTriangulationOrder::Make(12, 12);
    Ints seen;
    for (int i = 0; i < 13; ++i) seen.push_back(order.Next());
    EXPECT_EQ(seen, (Ints{0, 5, 10, 1, 2, 3, 4, 6, 7, 8, 9, 11, -1}));
    // Points from the first argument up to the second come first, here 3 and 4. Those below it
    // follow in the stepped order, which for three points is simply 0, 1, 2.
    order = FbxTriangulationOrder::Make(3, 5);
    seen.clear();
    for (int i = 0; i < 6; ++i) seen.push_back(order.Next());
    EXPECT_EQ(seen, (Ints{3, 4, 0, 1, 2, -1}));
}

// The tilt maps (x, y) to (x, y c, y s), so a ring that is counter-clockwise in the plane has the
// normal (1, 0, 0) × (0, c, s) = (0, −s, c).
TEST(PolygonTriangulatorTest, APlanarRingIn3DKeepsItsWinding) {
    // The L-hexagon tilted about the x axis, and the same ring reversed.
    const double c = std::cos(0.7), s = std::sin(0.7);
    std::vector<FbxGeomPoint3d> points;
    for (const FbxGeomPoint2d& p : Points{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})
        points.push_back({p.x, p.y * c, p.y * s});
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        FbxTypedArray array(0, &kFbxTriangulatorPoint3dArrayType);
        for (const FbxGeomPoint3d& p : points) ASSERT_NE(array.PushCopy(&p), nullptr);
        Ints ring = reversed ? Ints{0, 5, 4, 3, 2, 1, 0} : ClosedRing(6);
        FbxTypedArray out(0, &kFbxTriangulatorIntArrayType);
        ASSERT_TRUE(FbxTriangulatePolygon3D(array, IntArray(ring), IntArray({7}), out));
        const Ints triples = ToInts(out);
        ASSERT_EQ(triples.size(), 12u);
        for (size_t i = 0; i < triples.size(); i += 3) {
            const FbxGeomPoint3d& a = points[triples[i]];
            const FbxGeomPoint3d n = FbxGeomCross(points[triples[i + 1]] - a, points[triples[i + 2]] - a);
            // Every triangle faces the way the ring runs around (0, −s, c).
            EXPECT_GT((reversed ? -1.0 : 1.0) * (n.z * c - n.y * s), 0.0) << i / 3;
        }
    }
    FbxTypedArray out(0, &kFbxTriangulatorIntArrayType);
    FbxTypedArray line(0, &kFbxTriangulatorPoint3dArrayType);
    // Points on one line span no plane, so the 3D entry point returns false, whereas the 2D one
    // reports success with no triangles.
    for (int i = 0; i < 4; ++i) {
        const FbxGeomPoint3d p = {double(i), double(i), double(i)};
        ASSERT_NE(line.PushCopy(&p), nullptr);
    }
    EXPECT_FALSE(FbxTriangulatePolygon3D(line, IntArray(ClosedRing(4)), IntArray({5}), out));
}

// Repeats one triangulation while failing the first allocation, then the second, and so on, until
// a run completes without reaching the failing one.
TEST(PolygonTriangulatorTest, AFailedAllocationIsAFalseResultAndLeaksNothing) {
    Points points;
    for (int i = 0; i < 24; ++i) {
        const double r = i % 2 ? 1.0 : 0.4;
        points.push_back({r * std::cos(i * kFbxGeomPi / 12), r * std::sin(i * kFbxGeomPi / 12)});
    }
    const Result reference = RunRing(points);
    ASSERT_TRUE(reference.ok);
    // The inputs are built before any counting allocator exists, so the live count covers only
    // what the triangulation itself holds.
    const FbxTypedArray indices = IntArray(ClosedRing(24));
    const FbxTypedArray rings = IntArray({25});
    const FbxTypedArray input = PointArray(points);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool ok = false;
        bool injected = false;
        Ints triples;
        long live = 0;
        {
            testing::CountingAllocator counting;
            {
                // The inner scope destroys the output and the triangulator before the live count
                // is read; otherwise their memory would look like a leak.
                FbxTypedArray out(0, &kFbxTriangulatorIntArrayType);
                FbxPolygonTriangulator t;
                counting.FailAt(n);
                ok = t.Triangulate(input, 24, indices, rings, true, out);
                injected = counting.Injected();
                triples = ToInts(out);
            }
            live = counting.Live();
        }
        EXPECT_EQ(live, 0);
        if (!injected) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(triples, reference.triples);
            break;
        }
        // A run may survive an injected failure, but then it has to deliver the full result and
        // not a partial one.
        if (ok) {
            EXPECT_EQ(triples, reference.triples);
        }
    }
}

TEST(PolygonTriangulatorTest, SmallHelpers) {
    FbxTypedArray out(0, &kFbxTriangulatorIntArrayType);
    // The fan keeps the first entry as its hub, giving (4, 7, 9) and (4, 9, 2). Fewer than three
    // entries are refused.
    ASSERT_TRUE(FbxFanTriangulate(IntArray({4, 7, 9, 2}), out));
    EXPECT_EQ(ToInts(out), (Ints{4, 7, 9, 4, 9, 2}));
    EXPECT_FALSE(FbxFanTriangulate(IntArray({1, 2}), out));
    const int values[] = {3, 1, 4, 1, 5};
    EXPECT_EQ(FbxFindInt(values, 5, 1), 1);
    // The fourth argument is where the search begins: starting at 2 skips the 1 at index 1 and
    // finds the one at index 3.
    EXPECT_EQ(FbxFindInt(values, 5, 1, 2), 3);
    EXPECT_EQ(FbxFindInt(values, 3, 5), -1);
    EXPECT_EQ(FbxSumInts(IntArray({3, -1, 4})), 6);
    // This point lies exactly on the side from (1, 0) to (0, 1) and still yields 1. The next two
    // are each beyond a single side, and the last triangle is collinear, which gives −1.
    EXPECT_EQ(FbxClassifyPointInTriangle({0.5, 0.5}, {0, 0}, {1, 0}, {0, 1}, true), 1);
    EXPECT_EQ(FbxClassifyPointInTriangle({0.5, -1}, {0, 0}, {1, 0}, {0, 1}, true), 2);
    EXPECT_EQ(FbxClassifyPointInTriangle({-1, 0.5}, {0, 0}, {1, 0}, {0, 1}, true), 4);
    EXPECT_EQ(FbxClassifyPointInTriangle({3, 0}, {0, 0}, {1, 0}, {2, 0}, true), -1);
    // The outcome follows the Delaunay angle rule. Here the angles facing the shared edge are
    // about 157 degrees each, summing to more than 180, so it flips. In the next case they are
    // about 53 degrees each and it stays.
    EXPECT_TRUE(FbxNeedsFlip4({0, 0}, {1, 0}, {0.5, 0.1}, {0.5, -0.1}));
    EXPECT_FALSE(FbxNeedsFlip4({0, 0}, {1, 0}, {0.5, 1}, {0.5, -1}));
}

}  // namespace
}  // namespace orvan
