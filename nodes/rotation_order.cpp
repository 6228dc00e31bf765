/*
 * Turns Euler angle triples in degrees into rotation matrices and back for one stored order code,
 * and finds the equivalent triple nearest a reference. The code selects one of three routes:
 * spheric is worked out here through quaternions, XYZ goes straight to the matrix class, and the
 * rest are permuted through kFbxRotationOrderAxes around the matrix's ordered calls. The
 * nearest-triple search builds on the two angle helpers at the end.
 */
#include "nodes/rotation_order.h"

#include <cmath>

namespace orvan {

namespace {

constexpr double kHalfDegreeRadians = 0.008726646259971648;  // pi / 360
constexpr double kRadiansToDegrees = 57.29577951308232;
// The arcsine of a quaternion component is half the angle, so the doubling is folded in: asin(0.5)
// is 30 degrees and comes out as 60.
constexpr double kTwiceRadiansToDegrees = 114.59155902616465;

// Keeps the axis table index within 0-5. The spheric code would also fall back to XYZ, so callers
// test for it first.
int EulerOrder(int order) { return order < 0 || order > 5 ? static_cast<int>(eEulerXYZ) : order; }

}  // namespace

void FbxRotationOrder::EulerToMatrix(FbxAffineMatrix* out, const FbxVector4& euler) const {
    if (!out) return;
    if (mOrder == eSphericXYZ) {
        double sx, cx, sy, cy, sz, cz;
        FbxSinCos(euler.mData[0] * kHalfDegreeRadians, sx, cx);
        FbxSinCos(euler.mData[1] * kHalfDegreeRadians, sy, cy);
        FbxSinCos(euler.mData[2] * kHalfDegreeRadians, sz, cz);
        // Product of the swing (0, sy, sz, cy * cz) and the turn (sx, 0, 0, cx) about X. Its
        // squared length is 1 + (sy * sz)^2, which MatrixToEuler has to undo.
        out->SetQ(FbxQuaternion(sx * cy * cz, cx * sy + sx * sz, cx * sz - sx * sy, cx * cy * cz));
        return;
    }
    const int order = EulerOrder(mOrder);
    if (order == eEulerXYZ) {
        out->SetROnly(euler);
        return;
    }
    // Slot k takes the angle of the k-th axis in the sequence; MatrixToEuler scatters the slots
    // back through the same table.
    const int* axes = kFbxRotationOrderAxes[order];
    out->SetROrdered(FbxVector4(euler.mData[axes[0]], euler.mData[axes[1]], euler.mData[axes[2]], 0.0), order);
}

void FbxRotationOrder::MatrixToEuler(FbxVector4* out, const FbxAffineMatrix& m) const {
    if (!out) return;
    if (mOrder == eSphericXYZ) {
        const double m00 = m.mData[0].mData[0];
        const double m01 = m.mData[0].mData[1];
        const double m02 = m.mData[0].mData[2];
        // With the X axis reversed, the quaternion below would shrink to zero and have no
        // direction. The negated test also sends NaN here.
        if (!(m00 > -0.9999999999)) {
            out->Set(180.0, 180.0, 180.0, 0.0);
            return;
        }
        // Shortest turn from X onto the first row: the cross product in the vector part, 1 plus
        // the cosine in w.
        FbxQuaternion q(0.0, -m02, m01, m00 + 1.0);
        q.Normalize();
        const double d = q.mData[1] * q.mData[1] * q.mData[2] * q.mData[2];
        // Restores the length lost to normalising. If both half-angle sines squared are 0.5, the
        // normalised squares are 0.4, d is 0.16 and f squared is 0.4 * 3.125 = 1.25, so 0.4 * 1.25
        // gives 0.5 again. For tiny d, f is practically 1 and the division is avoided.
        const double f = d > 1e-10 ? std::sqrt((1.0 - std::sqrt(1.0 - 4.0 * d)) * (0.5 / d)) : 1.0;
        const double z = std::asin(q.mData[2] * f) * kTwiceRadiansToDegrees;
        const double y = std::asin(q.mData[1] * f) * kTwiceRadiansToDegrees;
        FbxQuaternion conjugate(q);
        conjugate.ConjugateInPlace();
        // Taking the swing off the left leaves the turn about X.
        FbxQuaternion e = conjugate.Product(m.GetQ());
        e.Normalize();
        const double ex = e.mData[0], ey = e.mData[1], ez = e.mData[2], ew = e.mData[3];
        const double x = std::atan2(2.0 * (ew * ex + ey * ez), 2.0 * (0.5 - ex * ex - ez * ez)) * kRadiansToDegrees;
        out->Set(x, y, z, 0.0);
        return;
    }
    const int order = EulerOrder(mOrder);
    if (order == eEulerXYZ) {
        *out = m.MatrixToEuler();
        return;
    }
    const int* axes = kFbxRotationOrderAxes[order];
    const FbxVector4 angles = m.GetROrdered(order);
    FbxVector4 result(0.0, 0.0, 0.0, 0.0);
    for (int k = 0; k < 3; ++k) result.mData[axes[k]] = angles.mData[k];
    *out = result;
}

namespace {

/// The triple equivalent to `value` closest to `reference`, with the axes
/// taken in the sequence a, b, c; true when the flipped form was taken.
bool ClosestEulerInSequence(FbxVector4* out, const FbxVector4& value, const FbxVector4& reference, int a, int b,
                            int c) {
    const double* v = value.mData;
    const double* r = reference.mData;
    double first[3], second[3];
    first[a] = FbxClosestEquivalentAngle(v[a], r[a]);
    first[b] = FbxClosestEquivalentAngle(v[b], r[b]);
    first[c] = FbxClosestEquivalentAngle(v[c], r[c]);
    // The flipped triple: (170, 170, 170) against zero becomes (-10, 10, -10), a squared distance
    // of 300 instead of 86700.
    second[a] = FbxClosestEquivalentAngle(v[a] + 180.0, r[a]);
    second[b] = FbxClosestEquivalentAngle(180.0 - v[b], r[b]);
    second[c] = FbxClosestEquivalentAngle(v[c] + 180.0, r[c]);
    double d1 = 0.0, d2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        d1 += (first[i] - r[i]) * (first[i] - r[i]);
        d2 += (second[i] - r[i]) * (second[i] - r[i]);
    }
    // A tie goes to the flipped form.
    const bool flipped = !(d2 > d1);
    const double* chosen = flipped ? second : first;
    double o[3] = {chosen[0], chosen[1], chosen[2]};
    // Near the gimbal angle the outer two axes turn about one axis: share the
    // remaining difference between them so the triple stays near the reference.
    const double middle = FbxNormalizeAngle(o[b]);
    if (std::fabs(middle - 90.0) <= 1e-6) {
        // Remaining differences of 30 and 10 give g = 20, which leaves 10 and -10.
        const double g = ((r[c] - o[c]) + (r[a] - o[a])) / 2.0;
        o[a] += g;
        o[c] += g;
    } else if (std::fabs(middle - 270.0) <= 1e-6) {
        const double g = ((r[a] - o[a]) - (r[c] - o[c])) / 2.0;
        o[a] += g;
        o[c] -= g;
    }
    out->Set(o[0], o[1], o[2], value.mData[3]);
    return flipped;
}

}  // namespace

bool FbxRotationOrder::ClosestEquivalentEuler(FbxVector4* out, const FbxVector4& value,
                                              const FbxVector4& reference) const {
    if (!out) return false;
    if (mOrder == eSphericXYZ) {
        *out = value;
        return false;
    }
    const int* axes = kFbxRotationOrderAxes[EulerOrder(mOrder)];
    return ClosestEulerInSequence(out, value, reference, axes[0], axes[1], axes[2]);
}

bool FbxRotationOrder::ClosestEquivalentEulerXYZ(FbxVector4* out, const FbxVector4& value,
                                                 const FbxVector4& reference) const {
    return out && ClosestEulerInSequence(out, value, reference, 0, 1, 2);
}

// fmod keeps the sign of its input, hence the added turn and second fmod: -90 becomes 270, while
// 90 passes through 450 back to 90.
double FbxNormalizeAngle(double degrees) { return std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0); }

// Rounds the turn count to the nearest whole number, with exact halves going toward zero: 350
// against 0 becomes -10, but 180 against 0 stays 180.
double FbxClosestEquivalentAngle(double degrees, double reference) {
    const double turns = (reference - degrees) / 360.0;
    double k = std::trunc(turns);
    const double r = turns - k;
    if (r > 0.5) k += 1.0;
    if (r < -0.5) k -= 1.0;
    return degrees + 360.0 * k;
}

}  // namespace orvan
