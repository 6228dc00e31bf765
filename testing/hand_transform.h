#pragma once

#include <cmath>

#include "core/affine_matrix.h"
#include "core/vector.h"
#include "nodes/rotation_order.h"

namespace orvan {
namespace testing {

// Slow, obviously correct transforms for the tests of node and evaluator
// transforms: one elementary matrix per step, multiplied out (A x B applies B
// first). Rows are the images of the axes, as in the kit.

inline FbxAffineMatrix HandTranslate(const FbxVector4& t) {
    FbxAffineMatrix m;
    m.SetTOnly(t);
    return m;
}

inline FbxAffineMatrix HandScale(const FbxVector4& s) {
    FbxAffineMatrix m;
    m.ScaleRows(s);
    return m;
}

/// A turn of `degrees` about one axis (0 x, 1 y, 2 z).
inline FbxAffineMatrix HandAboutAxis(int axis, double degrees) {
    FbxVector4 angles(0.0, 0.0, 0.0, 0.0);
    angles.mData[axis] = degrees;
    FbxAffineMatrix m;
    m.SetROnly(angles);
    return m;
}

/// The spheric XYZ rotation written out by hand: the quaternion of the half
/// angles (x, y, z in degrees), normalised, turned into a rotation block
/// entry by entry.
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

/// Euler angles in a rotation order, the order's first axis applied first;
/// spheric XYZ turns by the quaternion of the half angles.
inline FbxAffineMatrix HandRotation(int order, const FbxVector4& euler) {
    if (order == eSphericXYZ) return HandSpheric(euler);
    const int* axes = kFbxRotationOrderAxes[order];
    return HandAboutAxis(axes[2], euler[axes[2]])
        .Multiply(HandAboutAxis(axes[1], euler[axes[1]]))
        .Multiply(HandAboutAxis(axes[0], euler[axes[0]]));
}

inline FbxVector4 HandNegate(const FbxVector4& v) { return FbxVector4(-v[0], -v[1], -v[2], 0.0); }

/// A node's local values: translation, rotation, scaling, rotation offset and
/// pivot, scaling offset and pivot, pre- and post-rotation (both XYZ) and the
/// rotation order of `r`.
struct HandLocalValues {
    FbxVector4 t, r, s, ro, rp, so, sp, pre, post;
    int order;
};

/// Rpre . R . Rpost^-1.
inline FbxAffineMatrix HandLocalRotation(const HandLocalValues& v) {
    return HandRotation(eEulerXYZ, v.pre)
        .Multiply(HandRotation(v.order, v.r))
        .Multiply(HandRotation(eEulerXYZ, v.post).Inverse());
}

/// T . Roff . Rp . Rpre . R . Rpost^-1 . Rp^-1 . Soff . Sp . S . Sp^-1.
inline FbxAffineMatrix HandLocal(const HandLocalValues& v) {
    return HandTranslate(v.t)
        .Multiply(HandTranslate(v.ro))
        .Multiply(HandTranslate(v.rp))
        .Multiply(HandLocalRotation(v))
        .Multiply(HandTranslate(HandNegate(v.rp)))
        .Multiply(HandTranslate(v.so))
        .Multiply(HandTranslate(v.sp))
        .Multiply(HandScale(v.s))
        .Multiply(HandTranslate(HandNegate(v.sp)));
}

}  // namespace testing
}  // namespace orvan
