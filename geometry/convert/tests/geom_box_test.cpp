/*
 * Checks the bounds arithmetic of 2D and 3D boxes and of intervals, above all the empty state,
 * which acts as a range without limits rather than one holding nothing. Growing or combining
 * therefore leaves it empty, while clipping or intersecting with it yields the other operand.
 * Further tests cover tolerances, gaps, clip codes, line clipping and the separating-axis tests in
 * float. Many results are compared with EXPECT_EQ, so a change that only alters rounding can fail
 * here too.
 */
#include "geometry/convert/kernel/geom_box.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan {
namespace {

using Box3 = FbxGeomBox3d;
using Box2 = FbxGeomBox2d;
using Interval = FbxGeomInterval;

TEST(GeomBoxTest, AnEmptyBoxCoversEverything) {
    Box3 empty = Box3::Empty();
    empty.Grow(FbxGeomPoint3d{1, 2, 3});
    EXPECT_EQ(empty, Box3::Empty());  // a box starts from its first point, not from the empty state
    Box3 box = Box3::FromPoint(FbxGeomPoint3d{1, 2, 3});
    box.Grow(FbxGeomPoint3d{-1, 5, 0});
    // The three minimums come before the three maximums: x runs -1..1, y 2..5 and z 0..3.
    EXPECT_EQ(box, (Box3{-1, 2, 0, 1, 5, 3}));

    EXPECT_TRUE(empty.Contains(FbxGeomPoint3d{1e9, -1e9, 0}, 0));
    EXPECT_TRUE(empty.Contains(box, 0));
    EXPECT_TRUE(empty.Contains(empty, 0));
    EXPECT_FALSE(box.Contains(empty, 0));
    EXPECT_TRUE(empty.Overlaps(box, 0));
    EXPECT_EQ(empty.Distance(FbxGeomPoint3d{7, 7, 7}), 0.0);
    EXPECT_EQ(empty.Size(), (FbxGeomPoint3d{-1, -1, -1}));
    EXPECT_EQ(empty.Volume(), -1.0);

    Box3 combined = box;
    // An empty operand on either side makes the result empty and loses the other box. Code that
    // gathers bounds has to start from a real point or box and leave empty parts out.
    combined.Combine(Box3::Empty());
    EXPECT_TRUE(combined.IsEmpty());
    Box3 stays = Box3::Empty();
    stays.Combine(box);
    EXPECT_TRUE(stays.IsEmpty());
    // Only the x bounds decide emptiness.
    EXPECT_FALSE((Box3{0, 5, 0, 1, 1, 1}).IsEmpty());
    // Here y runs 5..1, which is inverted, but x is a valid 0..1, so the box still counts as
    // non-empty.
    EXPECT_FALSE((Box2{0, 5, 1, 1}).IsEmpty());

    Interval none = Interval::Empty();
    EXPECT_EQ(none.Length(), -1.0);
    none.Grow(3);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(none.Contains(Interval{5, 6}, 0));
    EXPECT_FALSE((Interval{5, 6}).Contains(none, 0));
    Interval some = {0, 1};
    some.Combine(none);
    EXPECT_EQ(some, Interval::Empty());
}

TEST(GeomBoxTest, BoundsMoveOnlyForValuesStrictlyOutside) {
    Box3 box = Box3::FromCorners({0, 0, 0}, {1, 1, 1});
    box.Grow(-0.0, 0.5, 1.0);  // -0 equals 0: the stored +0 stays
    // Since -0.0 == 0.0, comparing whole boxes could not show that the stored zero was replaced;
    // the sign bit does.
    EXPECT_FALSE(std::signbit(box.minX));
    box.Combine(Box3::FromCorners({-2, 0.5, 0.5}, {0.5, 3, 0.5}));
    // x takes -2 from the other box but keeps its own maximum 1, because 0.5 lies inside; y grows
    // to 3 and z stays as it was.
    EXPECT_EQ(box, (Box3{-2, 0, 0, 1, 3, 1}));
    EXPECT_EQ(box.Center(), (FbxGeomPoint3d{-0.5, 1.5, 0.5}));
    EXPECT_EQ(box.Volume(), 9.0);
    EXPECT_TRUE(box.NearEqual(Box3{-1.875, 0, 0, 1, 3, 1}, 0.25));
    EXPECT_FALSE(box.NearEqual(Box3{-1.75, 0, 0, 1, 3, 1}, 0.25));  // a difference equal to t is not near

    Interval i = {0, 1};
    i.Grow(2);
    i.Grow(-1);
    EXPECT_EQ(i, (Interval{-1, 2}));
    EXPECT_EQ(i.Center(), 0.5);
    EXPECT_EQ(i.Length(), 3.0);
    EXPECT_EQ(i.Distance(5), 3.0);
    EXPECT_EQ(i.Distance(-3), 2.0);
    EXPECT_EQ(i.Distance(0), 0.0);
    // The tolerance is inclusive here, unlike in NearEqual: 2 + 0.5 just reaches 2.5, while 2 +
    // 0.4 stops at 2.4.
    EXPECT_TRUE(i.Contains(2.5, 0.5));
    EXPECT_FALSE(i.Contains(2.5, 0.4));
}

TEST(GeomBoxTest, OverlapGapAndDistance) {
    const Interval a = {0, 1}, b = {1, 2}, c = {3, 4};
    EXPECT_FALSE(a.Overlaps(b, 0));  // touching is not overlapping
    EXPECT_TRUE(a.Overlaps(b, 0.5));
    EXPECT_FALSE(a.Overlaps(b, -0.5));
    EXPECT_EQ(a.Gap(b), 0.0);
    EXPECT_EQ(a.Gap(c), 2.0);
    EXPECT_EQ(c.Gap(a), 2.0);

    const Box3 unit = Box3::FromCorners({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(unit.Distance(FbxGeomPoint3d{3, 0, 0}), 2.0);
    EXPECT_EQ(unit.Distance(FbxGeomPoint3d{0.5, 0.5, 0.5}), 0.0);
    // The gaps per axis combine as a Euclidean length: 4 - 1 = 3 on x, 5 - 1 = 4 on y and 0 on z
    // give 5.
    EXPECT_EQ(unit.Distance(FbxGeomPoint3d{4, 5, 0.5}), 5.0);
    EXPECT_EQ(unit.Distance(Box3::FromCorners({4, 5, 0}, {6, 6, 6})), 5.0);
    // Taking the y gap as 9 - 1 = 8 would give the square root of 73 instead of 3.
    EXPECT_EQ(unit.Distance(Box3{4, 9, 0, 6, 5, 1}), 3.0);  // an inverted y range adds nothing
    EXPECT_FALSE(unit.Overlaps(Box3::FromCorners({1, 0, 0}, {2, 1, 1}), 0));
    EXPECT_TRUE(unit.Overlaps(Box3::FromCorners({0.9, 0.9, 0.9}, {2, 2, 2}), 0));
    EXPECT_TRUE(unit.Contains(Box3::FromCorners({0, 0, 0}, {1, 1, 1.05}), 0.1));
    EXPECT_FALSE(unit.Contains(Box3::FromCorners({0, 0, 0}, {1, 1, 1.05}), 0.01));

    Box2 flat = Box2::FromPoint(FbxGeomPoint2f{1, 1});
    flat.Grow(3, 2);
    EXPECT_EQ(flat, (Box2{1, 1, 3, 2}));
    EXPECT_EQ(flat.Area(), 2.0);
    // Two sizes of -1 would multiply to +1, so the empty area has to be handled apart from the
    // plain product to come out as -1.
    EXPECT_EQ(Box2::Empty().Area(), -1.0);
    EXPECT_EQ(Box2::Empty().Size(), (FbxGeomPoint2d{-1, -1}));
    EXPECT_EQ(flat.Distance(FbxGeomPoint2d{6, 6}), 5.0);
    EXPECT_EQ(flat.Distance(Box2{4, 6, 9, 9}), std::sqrt(17.0));
    EXPECT_TRUE(flat.Contains(FbxGeomPoint2d{3.5, 1}, 0.5));
    // The y ranges overlap, so x decides: a start at 3 only touches the maximum 3, while the start
    // at 2.9 below reaches inside.
    EXPECT_FALSE(flat.Overlaps(Box2{3, 0, 4, 5}, 0));
    EXPECT_TRUE(flat.Overlaps(Box2{2.9, 0, 4, 5}, 0));
    EXPECT_TRUE(Box2::Empty().Contains(FbxGeomPoint2d{100, 100}, 0));
    EXPECT_FALSE(flat.Contains(Box2::Empty(), 0));
}

TEST(GeomBoxTest, ClippingAndIntersection) {
    Box2 box = {0, 0, 4, 4};
    box.Clip(Box2::Empty());
    EXPECT_EQ(box, (Box2{0, 0, 4, 4}));
    box.Clip(Box2{1, -1, 5, 3});
    EXPECT_EQ(box, (Box2{1, 0, 4, 3}));
    Box2 empty = Box2::Empty();
    // Clip replaces an empty box with the other one, whereas Combine below keeps it empty. Both
    // follow from reading empty as unlimited.
    empty.Clip(box);
    EXPECT_EQ(empty, box);
    Box2 flat = Box2::Empty();
    flat.Combine(box);
    EXPECT_TRUE(flat.IsEmpty());

    const struct {
        Interval a, b;
        double t;
        Interval want;
    } kCases[] = {
        {{0, 2}, {1, 3}, 0, {1, 2}},
        {{0, 1}, {1.5, 2}, 1, {1, 1.5}},  // apart by less than t: the gap
        {{0, 1}, {1.5, 2}, 0.1, {1, 0}},  // further apart: empty
        {{1, 0}, {3, 4}, 0, {3, 4}},      // an empty input gives the other
        {{3, 4}, {1, 0}, 0, {3, 4}},
    };
    for (const auto& c : kCases) {
        const Interval got = FbxIntersectIntervals(c.a, c.b, c.t);
        EXPECT_EQ(got, c.want) << c.a.minimum << ".." << c.a.maximum << " with " << c.b.minimum << ".."
                               << c.b.maximum;
    }
    EXPECT_EQ(FbxIntersectBoxes2d(Box2{0, 0, 2, 2}, Box2{1, 1, 3, 3}, 0), (Box2{1, 1, 2, 2}));
    EXPECT_EQ(FbxIntersectBoxes2d(Box2{0, 0, 2, 2}, Box2::Empty(), 0), (Box2{0, 0, 2, 2}));
    // Apart on y only: the result is the empty box, not one with an inverted y range.
    EXPECT_EQ(FbxIntersectBoxes2d(Box2{0, 0, 2, 2}, Box2{1, 5, 3, 6}, 0), Box2::Empty());
    // On z the ranges 0..2 and 2.5..3 lie 0.5 apart, less than t = 1, so that axis yields the gap
    // 2..2.5 while x and y yield their true overlap 1..2.
    EXPECT_EQ(FbxIntersectBoxes3d(Box3{0, 0, 0, 2, 2, 2}, Box3{1, 1, 2.5, 3, 3, 3}, 1),
              (Box3{1, 1, 2, 2, 2, 2.5}));
    EXPECT_EQ(FbxIntersectBoxes3d(Box3{0, 0, 0, 2, 2, 2}, Box3{1, 1, 9, 3, 3, 9}, 1), Box3::Empty());
}

TEST(GeomBoxTest, ClipCodes) {
    const Box2 unit = {0, 0, 1, 1};
    // Code 0 rejects the segment, 1 means both ends inside, 2 one end inside, and 3 a crossing
    // between opposite sides. Code 4 leaves the answer open: the diagonal from (-1, -1) does cross
    // the box, but the segment from (-1, 0.5) to (0.5, 2) is already at y = 1.5 when x reaches 0
    // and misses it.
    const struct {
        FbxGeomPoint2d p0, p1;
        int code;
    } kCases[] = {
        {{-1, 0.5}, {2, 0.5}, 3},     // left to right across the box
        {{-1, 2}, {2, 2}, 0},         // both above
        {{0.5, -1}, {0.5, 2}, 3},     // below to above
        {{0.2, 0.2}, {0.8, 0.8}, 1},  // inside
        {{0.5, 0.5}, {5, 0.5}, 2},    // one end inside
        {{-1, -1}, {2, 2}, 4},        // corner to corner: undecided
        {{-1, 0.5}, {0.5, 2}, 4},
        {{0, 0}, {1, 1}, 1},  // on the bounds counts as inside
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.p0.x << "," << c.p0.y << " - " << c.p1.x << "," << c.p1.y);
        EXPECT_EQ(FbxClipCodes2d(c.p0, c.p1, unit), c.code);
    }
    // The overload for one point returns a bit set. Right of and below the box gives 6, left of
    // and above it gives 9, and the two share no bit.
    EXPECT_EQ(FbxClipCodes2d(FbxGeomPoint2d{2, -1}, unit), 6);
    EXPECT_EQ(FbxClipCodes2d(FbxGeomPoint2d{-1, 2}, unit), 9);
}

TEST(GeomBoxTest, LineClippedToABox) {
    const Box3 unit = Box3::FromCorners({0, 0, 0}, {1, 1, 1});
    const Interval across = FbxClipLineToBox3d(FbxGeomLine3d{{-1, 0.5, 0.5}, {3, 0, 0}}, unit);
    // The interval holds parameters along the direction as given, not lengths: -1 + 3t reaches 0
    // at t = 1/3 and 1 at t = 2/3.
    EXPECT_DOUBLE_EQ(across.minimum, 1.0 / 3);
    EXPECT_DOUBLE_EQ(across.maximum, 2.0 / 3);
    const Interval diagonal = FbxClipLineToBox3d(FbxGeomLine3d{{0, 0, 0}, {2, 2, 2}}, unit);
    EXPECT_EQ(diagonal, (Interval{0, 0.5}));
    EXPECT_TRUE(FbxClipLineToBox3d(FbxGeomLine3d{{-1, 2, 0.5}, {3, 0, 0}}, unit).IsEmpty());
    // A zero direction gives the empty interval even though the point itself lies inside the box.
    EXPECT_TRUE(FbxClipLineToBox3d(FbxGeomLine3d{{0.5, 0.5, 0.5}, {0, 0, 0}}, unit).IsEmpty());
}

TEST(GeomBoxTest, SeparatingAxisTestsInFloat) {
    // These are half extents. The segment test takes no centre, so its box spans -1..1 about the
    // origin.
    const FbxGeomPoint2f half = {1, 1};
    // A segment along x above the box, and one crossing it.
    EXPECT_FALSE(FbxSegmentBoxOverlap2f({1, 0}, {-3, 2}, {3, 2}, half));
    EXPECT_TRUE(FbxSegmentBoxOverlap2f({1, 0}, {-3, 0.5f}, {3, 0.5f}, half));
    EXPECT_TRUE(FbxSegmentBoxOverlap2f({1, 1}, {-3, -3}, {3, 3}, half));
    // Three projections miss the range -1.5..1.5 only if they all lie beyond the same end. With
    // -2, 3 and 4 they straddle it, which counts as overlap.
    EXPECT_FALSE(FbxGeomRangeOverlap(2, 3, 4, 1.5f));
    EXPECT_FALSE(FbxGeomRangeOverlap(-2, -3, -4, 1.5f));
    EXPECT_TRUE(FbxGeomRangeOverlap(-2, 3, 4, 1.5f));

    const FbxGeomPoint2f centre = {10, 10};
    EXPECT_TRUE(FbxTriangleBoxOverlap2f(centre, half, {10, 10}, {20, 10}, {10, 20}));
    EXPECT_FALSE(FbxTriangleBoxOverlap2f(centre, half, {15, 10}, {20, 10}, {15, 15}));  // apart on x
    // Within the x and y ranges of the box, yet cut off by the hypotenuse.
    EXPECT_FALSE(FbxTriangleBoxOverlap2f(centre, half, {10.5f, 7}, {7, 10.5f}, {7, 7}));
    // This hypotenuse is x + y = 20 and runs through the centre. The one above is x + y = 17.5,
    // short of the nearest box corner (9, 9), whose sum is 18.
    EXPECT_TRUE(FbxTriangleBoxOverlap2f(centre, half, {12, 8}, {8, 12}, {8, 8}));
}

}  // namespace
}  // namespace orvan
