/*
 * Converts between angles stored by axis and angles in the order they are applied, which the
 * matrix calls use, through one permutation. For the axis sequence Y, Z, X, angles (10, 20, 30)
 * are passed as (20, 30, 10).
 */
#include "writers/motion/asf_rotation.h"

namespace orvan {
namespace {

const int* AxesOf(int order) { return kFbxRotationOrderAxes[order >= 0 && order <= 5 ? order : 0]; }

}  // namespace

FbxAffineMatrix FbxAmcSetOrderedRotation(const FbxVector4& angles, int order) {
    const int* p = AxesOf(order);
    FbxAffineMatrix m;
    m.SetROrdered(FbxVector4(angles[p[0]], angles[p[1]], angles[p[2]], 0.0), order);
    return m;
}

FbxVector4 FbxAmcGetOrderedRotation(const FbxAffineMatrix& matrix, int order) {
    const int* p = AxesOf(order);
    const FbxVector4 a = matrix.GetROrdered(order);
    FbxVector4 out;
    out[p[0]] = a[0];
    out[p[1]] = a[1];
    out[p[2]] = a[2];
    return out;
}

}  // namespace orvan
