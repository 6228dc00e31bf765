#pragma once

#include <cmath>

#include "core/affine_matrix.h"
#include "core/vector.h"

namespace orvan {
namespace testing {

/// The spheric XYZ rotation written out by hand: the quaternion of the half
/// angles (x, y, z in degrees), normalised, turned into a rotation block
/// entry by entry. Rows are the images of the axes, as in the kit.
inline FbxAffineMatrix HandSpheric(const FbxVector4& euler) {
    const double k = 3.14159265358979323846 / 360.0;
    const double sx = std::sin(euler[0] * k), cx = std::cos(euler[0] * k);
    const double sy = std::sin(euler[1] * k), cy = std::cos(euler[1] * k);
    const double sz = std::sin(euler[2] * k), cz = std::cos(euler[2] * k);
    double x = sx * cy * cz, y = cx * sy + sx * sz, z = cx * sz - sx * sy, w = cx * cy * cz;
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    x /= n;
    y /= n;
    z /= n;
    w /= n;
    FbxAffineMatrix m;
    m[0] = FbxVector4(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0.0);
    m[1] = FbxVector4(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0.0);
    m[2] = FbxVector4(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0.0);
    return m;
}

}  // namespace testing
}  // namespace orvan
