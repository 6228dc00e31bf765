/*
 * Flattens a 3-D polygon into 2-D without changing its winding. A unit normal is summed over the
 * corners first, and the coordinate plane it faces most squarely is then chosen. The resulting
 * case number stands for the dropped axis and the sign flip together, and goes with each corner
 * into the projection.
 */
#include "geometry/convert/polygon_projection.h"

#include <cmath>

namespace orvan {
namespace {

/// 2^-52: the spacing of doubles just above 1.
constexpr double kProjectionEpsilon = 2.220446049250313e-16;

}  // namespace

FbxGeomPoint3d FbxPolygonNewellNormal(const FbxVector4* points, const int* indices, int count) {
    FbxGeomPoint3d n = {0.0, 0.0, 0.0};
    if (!points || !indices) return n;
    for (int i = 0; i < count; ++i) {
        const FbxVector4& a = points[indices[i]];
        const FbxVector4& b = points[indices[(i + 1) % count]];
        // Each edge adds to twice the signed projected area: the counter-clockwise unit square in
        // z = 0 sums to n.z = 2, normalised to 1.
        n.x += (a[1] - b[1]) * (a[2] + b[2]);
        n.y += (a[2] - b[2]) * (a[0] + b[0]);
        n.z += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double length = FbxGeomLength(n);
    return length > 0.0 ? n / length : FbxGeomPoint3d{0.0, 0.0, 0.0};
}

int FbxPolygonDominantAxis(const FbxGeomPoint3d& normal) {
    const double x = std::fabs(normal.x);
    const double y = std::fabs(normal.y);
    const double z = std::fabs(normal.z);
    const double e = kProjectionEpsilon;
    if (z - y > e && z - x > e) return 2;
    if (y - x > e && y - z > e) return 1;
    if (x - y > e && x - z > e) return 0;
    // No axis won outright: (1, 0, 1) gives 2, (1, 1, 0) gives 0, and (0, 1, 1) falls through to
    // 1.
    if (z - y > e) return 2;
    if (x - z > e) return 0;
    return 1;
}

int FbxPolygonProjectionCase(const FbxGeomPoint3d& normal) {
    const int axis = FbxPolygonDominantAxis(normal);
    const double e = kProjectionEpsilon;
    if (normal.z > e && axis == 2) return 0;
    if (-normal.z > e && axis == 2) return 1;
    if (normal.y > e && axis == 1) return 2;
    if (-normal.y > e && axis == 1) return 3;
    if (normal.x > e && axis == 0) return 4;
    if (-normal.x > e) return axis == 0 ? 5 : 2;
    return 2;
}

FbxGeomPoint2d FbxPolygonProject(int projectionCase, const FbxVector4& p) {
    switch (projectionCase) {
        case 0:
            return {p[0], p[1]};
        case 1:
            return {p[0], -p[1]};
        case 3:
            return {p[0], p[2]};
        case 4:
            return {p[1], p[2]};
        case 5:
            return {-p[1], p[2]};
        default:
            return {-p[0], p[2]};
    }
}

}  // namespace orvan
