/*
 * Checks how a polygon normal is computed and how it selects one of six flat projections. For each
 * sample normal a triangle is built around it, its Newell normal is compared with the input, and
 * its projected image must keep a counter-clockwise winding. Degenerate and null input must give a
 * zero normal.
 */
#include "geometry/convert/polygon_projection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan {
namespace {

FbxGeomPoint3d ProjectionCross(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

FbxVector4 ProjectionPoint(const FbxGeomPoint3d& p) {
    return FbxVector4(p.x, p.y, p.z, 1.0);
}

TEST(PolygonProjection, EveryNormalGetsAnAxisAndAPlaneThatKeepsItsWinding) {
    const double r2 = 1.0 / std::sqrt(2.0);
    const double r3 = 1.0 / std::sqrt(3.0);
    struct Case {
        FbxGeomPoint3d normal;
        int axis;
        int projection;
    };
    // Each axis has two projections, the even one for a positive component and the odd one for a
    // negative. Ties are pinned too: x with z picks z, x with y picks x, y with z picks y, and the
    // zero normal falls to y.
    const Case cases[] = {
        {{0, 0, 1}, 2, 0},      {{0, 0, -1}, 2, 1},     {{0, 1, 0}, 1, 2},    {{0, -1, 0}, 1, 3},
        {{1, 0, 0}, 0, 4},      {{-1, 0, 0}, 0, 5},     {{r3, r3, r3}, 1, 2}, {{-r3, -r3, -r3}, 1, 3},
        {{r2, 0, r2}, 2, 0},    {{r2, r2, 0}, 0, 4},    {{0, r2, r2}, 1, 2},  {{-r2, 0, -r2}, 2, 1},
        {{0.6, 0, -0.8}, 2, 1}, {{-0.8, 0.6, 0}, 0, 5}, {{0, 0, 0}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.normal.x << ' ' << c.normal.y << ' ' << c.normal.z);
        EXPECT_EQ(FbxPolygonDominantAxis(c.normal), c.axis);
        EXPECT_EQ(FbxPolygonProjectionCase(c.normal), c.projection);
        if (c.normal.x == 0 && c.normal.y == 0 && c.normal.z == 0) continue;

        // A triangle wound counter-clockwise about the normal: its Newell
        // normal is the normal, and its 2-D image is counter-clockwise too.
        const FbxGeomPoint3d helper =
            std::fabs(c.normal.x) < 0.5 ? FbxGeomPoint3d{1, 0, 0} : FbxGeomPoint3d{0, 1, 0};
        // The helper is not parallel to the normal, so u is nonzero. For a unit normal, u cross v
        // is the normal scaled by |u| squared, which can be below 1; the comparison below
        // therefore also requires a unit-length result.
        const FbxGeomPoint3d u = ProjectionCross(helper, c.normal);
        const FbxGeomPoint3d v = ProjectionCross(c.normal, u);
        const FbxVector4 points[3] = {ProjectionPoint({0.5, -1, 2}),
                                      ProjectionPoint(FbxGeomPoint3d{0.5, -1, 2} + u),
                                      ProjectionPoint(FbxGeomPoint3d{0.5, -1, 2} + v)};
        const int ring[3] = {0, 1, 2};
        const FbxGeomPoint3d newell = FbxPolygonNewellNormal(points, ring, 3);
        EXPECT_NEAR(newell.x, c.normal.x, 1e-12);
        EXPECT_NEAR(newell.y, c.normal.y, 1e-12);
        EXPECT_NEAR(newell.z, c.normal.z, 1e-12);
        FbxGeomPoint2d flat[3];
        for (int i = 0; i < 3; ++i) flat[i] = FbxPolygonProject(c.projection, points[i]);
        // Twice the signed area of the flat triangle; positive means counter-clockwise.
        const double area = (flat[1].x - flat[0].x) * (flat[2].y - flat[0].y) -
                            (flat[1].y - flat[0].y) * (flat[2].x - flat[0].x);
        EXPECT_GT(area, 0.0);
    }
}

TEST(PolygonProjection, APolygonWithoutAreaHasNoNormal) {
    // The three points lie on one line, so the edge products cancel exactly.
    const FbxVector4 points[3] = {FbxVector4(0, 0, 0, 1), FbxVector4(1, 1, 1, 1), FbxVector4(2, 2, 2, 1)};
    const int ring[3] = {0, 1, 2};
    for (const FbxGeomPoint3d& n :
         {FbxPolygonNewellNormal(points, ring, 3), FbxPolygonNewellNormal(nullptr, ring, 3),
          FbxPolygonNewellNormal(points, nullptr, 3)}) {
        EXPECT_EQ(n.x, 0.0);
        EXPECT_EQ(n.y, 0.0);
        EXPECT_EQ(n.z, 0.0);
    }
}

}  // namespace
}  // namespace orvan
