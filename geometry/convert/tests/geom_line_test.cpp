/*
 * Checks intersections, projections and distances for lines, segments, rays, planes and planar
 * frames. A plane is held as a unit line whose origin lies on it and whose direction is its
 * normal, so the same record serves both readings. The tests also fix what the outputs hold after
 * a failed call, since callers receive parameters and points through references. Tables of cases
 * cover the parallel, collinear, degenerate and not-a-number inputs, and the output variables
 * often start from values that no case expects.
 */
#include "geometry/convert/kernel/geom_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

using Tol = FbxGeomTolerances;
// Ordered comparisons with NaN are false, so a check written only to reject values beyond a limit
// lets it through. The cases that use it expect a plain false result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance applies to each coordinate separately, not to the distance between the points.
void ExpectNear(const FbxGeomPoint3d& got, const FbxGeomPoint3d& want, double t = 1e-12) {
    EXPECT_NEAR(got.x, want.x, t);
    EXPECT_NEAR(got.y, want.y, t);
    EXPECT_NEAR(got.z, want.z, t);
}

TEST(GeomLineTest, SegmentIntersectionCases) {
    // The parameter runs along p to q and is -1 whenever there is no hit. The flag single says
    // that the lines meet in one point, so it can be true without a hit, and the point is then
    // still reported. A collinear overlap gives the parameter where it starts, 0.5 for 0.5..1. The
    // first segment has length 1 in the cases near its end, so an excess of 5e-7 passes the limit
    // 1e-6 and 2e-6 does not.
    const struct {
        const char* name;
        FbxGeomPoint2d p, q, a, b;
        bool hit, single;
        double parameter;
        FbxGeomPoint2d point;
    } kCases[] = {
        {"collinear, touching at an end", {0, 0}, {1, 0}, {1, 0}, {2, 0}, false, false, -1, {}},
        {"collinear, overlapping", {0, 0}, {1, 0}, {2, 0}, {0.5, 0}, true, false, 0.5, {}},
        {"collinear, overlapping by less than t", {0, 0}, {1, 0}, {0.9999995, 0}, {2, 0}, true, true, 0.9999995,
         {0.9999995, 0}},
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, true, 0.5, {1, 1}},
        {"meeting just beyond an end, within t", {0, 0}, {1, 0}, {1 + 5e-7, 0}, {1 + 5e-7, 1}, true, true, 1 + 5e-7,
         {1 + 5e-7, 0}},
        {"meeting beyond an end by more than t", {0, 0}, {1, 0}, {1 + 2e-6, 0}, {1 + 2e-6, 1}, false, true, -1,
         {1 + 2e-6, 0}},
        {"crossing the line beyond the segment", {0, 0}, {1, 0}, {3, -1}, {3, 1}, false, true, -1, {3, 0}},
        {"parallel, apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, false, -1, {}},
        {"degenerate first segment", {1, 1}, {1, 1}, {0, 0}, {2, 2}, false, false, -1, {}},
        {"not a number", {0, 0}, {kNaN, 1}, {0, 1}, {1, 0}, false, false, -1, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The starting values differ from the expected ones, so a path that forgets to write the
        // parameter fails even when it returns the right result.
        double parameter = 7;
        FbxGeomPoint2d point = {7, 7};
        bool single = true;
        EXPECT_EQ(FbxSegmentIntersect2d(c.p, c.q, c.a, c.b, 1e-6, parameter, point, single), c.hit);
        EXPECT_EQ(single, c.single);
        EXPECT_NEAR(parameter, c.parameter, 1e-12);
        // Without a single meeting point the table makes no promise about the point, so it is left
        // unchecked.
        if (c.single) {
            EXPECT_NEAR(point.x, c.point.x, 1e-12);
            EXPECT_NEAR(point.y, c.point.y, 1e-12);
        }
    }
}

TEST(GeomLineTest, RayAgainstSegment) {
    // p is the parameter on the ray and q the one on the segment; both are reported even when the
    // meeting point lies outside, as with p = -2 or q = -0.5. They locate a meeting point only
    // with care: parallel lines that lie apart give single as true with both at 0, and a collinear
    // segment ahead at 1..3 is a hit with p = 0, not 1.
    const struct {
        const char* name;
        FbxGeomPoint2d o, d, s0, s1;
        bool hit, single;
        double p, q;
    } kCases[] = {
        {"through the middle", {0, 0}, {1, 0}, {2, -1}, {2, 1}, true, true, 2, 0.5},
        {"behind the ray", {0, 0}, {1, 0}, {-2, -1}, {-2, 1}, false, true, -2, 0.5},
        {"past the segment's end", {0, 0}, {1, 0}, {2, 1}, {2, 3}, false, true, 2, -0.5},
        {"parallel apart", {0, 0}, {1, 0}, {0, 1}, {3, 1}, false, true, 0, 0},
        {"collinear, starting at the origin and behind", {0, 0}, {1, 0}, {0, 0}, {-3, 0}, true, true, 0, 0},
        {"collinear, ending at the origin", {0, 0}, {1, 0}, {-3, 0}, {0, 0}, true, true, 0, 1},
        {"collinear, all behind", {0, 0}, {1, 0}, {-3, 0}, {-1, 0}, false, true, 0, 0},
        {"collinear, ahead", {0, 0}, {1, 0}, {1, 0}, {3, 0}, true, false, 0, 0},
        {"no direction", {0, 0}, {0, 0}, {2, -1}, {2, 1}, false, false, 0, 0},
        {"segment of one point", {0, 0}, {1, 0}, {2, 0}, {2, 0}, false, false, 0, 0},
        {"not a number", {0, 0}, {1, 0}, {kNaN, -1}, {2, 1}, false, false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        double p = 9, q = 9;
        // Starting from the opposite value forces each case, hit or not, to write the flag.
        bool single = !c.single;
        EXPECT_EQ(FbxIntersectRaySegment2d(c.o, c.d, c.s0, c.s1, p, q, single), c.hit);
        EXPECT_EQ(single, c.single);
        EXPECT_DOUBLE_EQ(p, c.p);
        EXPECT_DOUBLE_EQ(q, c.q);
    }

    double s, u;
    bool within;
    // Both lines are an origin and a direction, and they meet at (1, 0): 1/4 of the way along the
    // first and 1/4 along the second. The return value only says that the lines cross; within also
    // needs the parameters to fall on both segments, which s = 1.25 below does not.
    EXPECT_TRUE(FbxLineParameters2d({{0, 0}, {4, 0}}, {{1, -1}, {0, 4}}, s, u, within));
    EXPECT_DOUBLE_EQ(s, 0.25);
    EXPECT_DOUBLE_EQ(u, 0.25);
    EXPECT_TRUE(within);
    EXPECT_TRUE(FbxLineParameters2d({{0, 0}, {4, 0}}, {{5, -1}, {0, 4}}, s, u, within));
    EXPECT_DOUBLE_EQ(s, 1.25);
    EXPECT_FALSE(within);
    // Parallel lines return false and set both parameters to 0, so a caller cannot tell this from
    // a meeting at the origins without the return value.
    EXPECT_FALSE(FbxLineParameters2d({{0, 0}, {4, 0}}, {{0, 1}, {2, 0}}, s, u, within));
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(u, 0.0);
}

TEST(GeomLineTest, DegenerateTriangleHeightAgainstTheLongestSide) {
    const double t = 1e-3;  // height limit t·|L| = 0.01 over a side of 10
    const struct {
        FbxGeomPoint3d a, b, c;
        bool degenerate;
    } kCases[] = {
        {{0, 0, 0}, {10, 0, 0}, {5, 0.009, 0}, true},
        {{0, 0, 0}, {10, 0, 0}, {5, 0.011, 0}, false},
        {{5, 0.009, 0}, {0, 0, 0}, {10, 0, 0}, true},  // the longest side is the last pair
        {{0, 0, 0}, {0.0005, 0, 0}, {3, 4, 0}, true},  // two corners within t
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
    };
    // The corner order must not matter, because the height is measured against the longest side
    // wherever it stands. For the last case that side is about 1.414 and the height about 0.707,
    // far above the limit of about 0.0014.
    for (const auto& c : kCases) EXPECT_EQ(FbxIsDegenerateTriangle(c.a, c.b, c.c, t), c.degenerate);
}

TEST(GeomLineTest, ProjectionsOnLinesAndPlanes) {
    // The direction is the full step (2, 0, 0), so the parameters 0 and 1 are the two end points.
    const FbxGeomLine3d segment = FbxGeomLineThrough(FbxGeomPoint3d{1, 0, 0}, FbxGeomPoint3d{3, 0, 0});
    EXPECT_DOUBLE_EQ(FbxGeomProjectionParameter(segment, {2, 5, 0}), 0.5);
    // Dividing by the squared length would give 1 / 1e-13 = 1e13 here; so short a direction yields
    // 0 instead.
    EXPECT_EQ(FbxGeomProjectionParameter(FbxGeomLine3d{{1, 0, 0}, {1e-13, 0, 0}}, {2, 5, 0}), 0.0);
    EXPECT_EQ(FbxGeomClampedProjection(segment, {9, 1, 0}, 0, 1), (FbxGeomPoint3d{3, 0, 0}));
    EXPECT_EQ(FbxGeomClampedProjection(segment, {-9, 1, 0}, 0, 1), (FbxGeomPoint3d{1, 0, 0}));
    // An inverted range: below its start gives the start, anything else the end.
    EXPECT_EQ(FbxGeomClampedProjection(segment, {0, 0, 0}, 0.75, 0.25), (FbxGeomPoint3d{2.5, 0, 0}));
    // The point has parameter 1, which is not below 0.75, so the end 0.25 applies: 1 + 0.25 * 2 =
    // 1.5.
    EXPECT_EQ(FbxGeomClampedProjection(segment, {3, 0, 0}, 0.75, 0.25), (FbxGeomPoint3d{1.5, 0, 0}));
    const FbxGeomLine2d flat = {{0, 0}, {2, 0}};
    EXPECT_EQ(FbxGeomClampedProjection(flat, {5, 1}, 0, 1), (FbxGeomPoint2d{2, 0}));

    const FbxGeomUnitLine3d axis = FbxGeomMakeUnitLine(segment);
    EXPECT_DOUBLE_EQ(FbxGeomDistanceToLine(axis, {7, 3, 4}), 5.0);
    // Neither the sense of the direction nor the position of the origin along the line counts, but
    // a sideways shift of 1e-11 already does.
    EXPECT_TRUE(FbxGeomLinesCoincide(axis, FbxGeomReversed(FbxGeomTranslated(axis, {4, 0, 0}))));
    EXPECT_FALSE(FbxGeomLinesCoincide(axis, FbxGeomTranslated(axis, {0, 1e-11, 0})));

    const FbxGeomUnitLine3d plane = FbxGeomPlaneThrough({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
    ExpectNear(FbxGeomToPoint(plane.direction), {0, 0, 1});
    // The constant is minus the normal times the origin, so the normal times a point plus the
    // constant gives the signed distance: -1 - 2 = -3 below.
    EXPECT_DOUBLE_EQ(FbxGeomPlaneConstant(plane), -2.0);
    EXPECT_DOUBLE_EQ(FbxGeomSignedDistance(plane, {5, 5, -1}), -3.0);
    EXPECT_DOUBLE_EQ(FbxGeomDistanceToPlane(plane, {5, 5, -1}), 3.0);
    EXPECT_TRUE(FbxGeomIsOnOrAbovePlane(plane, {0, 0, 2 - 1e-7}, 1e-6));
    EXPECT_FALSE(FbxGeomIsOnOrAbovePlane(plane, {0, 0, 1.9}, 1e-6));
    EXPECT_EQ(FbxGeomProjectOntoPlane(plane, FbxGeomPoint3d{3, 4, 9}), (FbxGeomPoint3d{3, 4, 2}));
    // The direction loses its part along the normal and is brought back to unit length. A line
    // along the normal has nothing left to normalise, so the result below is not valid.
    const FbxGeomUnitLine3d slanted = FbxGeomProjectOntoPlane(plane, FbxGeomUnitLine3d{{0, 0, 0}, FbxGeomMakeUnit(1, 0, 1)});
    EXPECT_EQ(slanted.origin, (FbxGeomPoint3d{0, 0, 2}));
    ExpectNear(FbxGeomToPoint(slanted.direction), {1, 0, 0});
    EXPECT_FALSE(FbxGeomIsValid(FbxGeomProjectOntoPlane(plane, FbxGeomUnitLine3d{{0, 0, 0}, FbxGeomAxisZ})));
    // The cross product of these spans is (0, 0, -6), so the normal points down; planes coincide
    // whichever way they face. Parallel spans, as in the last check, give no normal and match
    // nothing.
    EXPECT_TRUE(FbxGeomPlanesCoincide(plane, FbxGeomPlaneSpanned({7, -3, 2}, {0, 2, 0}, {3, 0, 0})));
    EXPECT_FALSE(FbxGeomPlanesCoincide(plane, FbxGeomPlaneSpanned({7, -3, 2.001}, {0, 2, 0}, {3, 0, 0})));
    EXPECT_FALSE(FbxGeomPlanesCoincide(plane, FbxGeomPlaneSpanned({0, 0, 2}, {0, 2, 0}, {0, 4, 0})));
}

TEST(GeomLineTest, LinesAndPlanesMeet) {
    const FbxGeomUnitLine3d floor = {{0, 0, 1}, FbxGeomAxisZ};
    FbxGeomPoint3d point;
    double t = 0;
    EXPECT_TRUE(FbxIntersectLinePlane(FbxGeomLine3d{{1, 1, 5}, {0, 0, -2}}, floor, 1e-12, point, &t));
    EXPECT_EQ(point, (FbxGeomPoint3d{1, 1, 1}));
    EXPECT_DOUBLE_EQ(t, 2.0);
    EXPECT_FALSE(FbxIntersectLinePlane(FbxGeomLine3d{{1, 1, 5}, {1, 0, 0}}, floor, 1e-12, point));
    // When the line runs parallel to the plane, the output receives the origin of the line.
    EXPECT_EQ(point, (FbxGeomPoint3d{1, 1, 5}));
    EXPECT_FALSE(FbxIntersectLinePlane(FbxGeomLine3d{{1, 1, kNaN}, {0, 0, 1}}, floor, 1e-12, point));

    // Skew lines: the point of the second closest to the first.
    const FbxGeomUnitLine3d xAxis = {{0, 0, 0}, FbxGeomAxisX};
    EXPECT_TRUE(FbxClosestPointLineLine(xAxis, {{3, -4, 2}, FbxGeomAxisY}, Tol::kAngleSineSquared, point));
    ExpectNear(point, {3, 0, 2});
    EXPECT_FALSE(FbxClosestPointLineLine(xAxis, {{0, 1, 0}, FbxGeomAxisX}, Tol::kAngleSineSquared, point));

    const FbxGeomUnitLine3d px = {{1, 0, 0}, FbxGeomAxisX};
    const FbxGeomUnitLine3d py = {{0, 2, 0}, FbxGeomAxisY};
    const FbxGeomUnitLine3d pz = {{0, 0, 3}, FbxGeomAxisZ};
    FbxGeomUnitLine3d line;
    EXPECT_TRUE(FbxIntersectPlanes(px, py, line));
    ExpectNear(line.origin, {1, 2, 0});
    // The sign of the direction is left open, so only its size is checked.
    EXPECT_NEAR(std::fabs(line.direction.z), 1.0, 1e-12);
    EXPECT_FALSE(FbxIntersectPlanes(px, FbxGeomTranslated(px, {5, 0, 0}), line));
    // The output held the previous intersection, so this shows that a failed call overwrites it
    // with the first plane.
    EXPECT_EQ(line, px);
    EXPECT_TRUE(FbxIntersectThreePlanes(px, py, pz, point));
    ExpectNear(point, {1, 2, 3});
    // The normal (1, 1, 0) lies in the span of X and Y, so the three planes share no single point.
    EXPECT_FALSE(FbxIntersectThreePlanes(px, py, {{0, 0, 0}, FbxGeomMakeUnit(1, 1, 0)}, point));
}

TEST(GeomLineTest, PlanarFrames) {
    const FbxGeomPlaneFrame frame = FbxGeomMakeFrame({1, 1, 1}, {2, 0, 0}, {1, 3, 0}, true);
    ExpectNear(FbxGeomToPoint(frame.normal), {0, 0, 1});
    ExpectNear(frame.v, {0, 2, 0});  // its part across u, rescaled to |u|
    double a = 9, b = 9;
    FbxGeomFrameCoordinates(frame, frame.origin, a, b);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    FbxGeomFrameCoordinates(frame, frame.origin + frame.u, a, b);
    EXPECT_DOUBLE_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(b, 0.0);
    // The offset (1, 1, 6) drops its part along the normal. Coordinates are fractions of the axis
    // vectors, here 1 / 2 on each, not lengths.
    ExpectNear(FbxGeomProjectOntoFrame(frame, {2, 2, 7}, &a, &b), {2, 2, 1});
    EXPECT_DOUBLE_EQ(a, 0.5);
    EXPECT_DOUBLE_EQ(b, 0.5);
    EXPECT_EQ(FbxGeomFramePoint(frame, 0.5, 0.5), (FbxGeomPoint3d{2, 2, 1}));
    // Without rescaling v keeps its own length across u.
    ExpectNear(FbxGeomMakeFrame({0, 0, 0}, {2, 0, 0}, {1, 3, 0}, false).v, {0, 3, 0});

    // The corners give the same axes (2, 0, 0) and (1, 3, 0) as above, so equality also shows that
    // this builder rescales v.
    const FbxGeomPlaneFrame through = FbxGeomMakeFrameThrough({1, 1, 1}, {3, 1, 1}, {2, 4, 1});
    EXPECT_TRUE(FbxGeomNearEqual(frame, through));
    EXPECT_FALSE(FbxGeomNearEqual(frame, FbxGeomTranslated(frame, {0, 0, 1e-11})));
    const FbxGeomPlaneFrame reversed = FbxGeomReversed(frame);
    EXPECT_EQ(reversed.u, (FbxGeomPoint3d{-2, 0, 0}));
    EXPECT_EQ(reversed.normal.z, -frame.normal.z);
    EXPECT_FALSE(FbxGeomNearEqual(frame, reversed));
    EXPECT_TRUE(frame == frame);
    EXPECT_TRUE(frame != reversed);
    // A degenerate axis gives the coordinate 0 rather than a division by zero.
    const FbxGeomPlaneFrame flat = {{0, 0, 0}, FbxGeomAxisZ, {1, 0, 0}, {0, 0, 0}};
    FbxGeomFrameCoordinates(flat, {3, 4, 0}, a, b);
    EXPECT_EQ(a, 3.0);
    EXPECT_EQ(b, 0.0);
}

}  // namespace
}  // namespace orvan
