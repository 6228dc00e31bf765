/*
 * Builds 4×4 transforms from a translation, a rotation (Euler angles or quaternion) and a scaling,
 * and reads those parts back out of the rows. The rows are the only state: no angle or scale is
 * stored, so the part getters derive their answers from mData. Reading is layered: GetS finds row
 * lengths and handedness, GetR divides them out before taking angles, and GetQ starts from GetR.
 * The rebuilding setters first read the parts they keep and then rewrite the matrix from them,
 * which drops any shear. Products, inverse, interpolation and comparison work on the same rows.
 */
#include "core/affine_matrix.h"

#include <cmath>
#include <cstring>

namespace orvan {

// Each row gives the axes i, j, k turned about first, second and third. Rows 1, 3 and 5 are odd
// permutations of X, Y, Z, and bit 1 of the flags marks them: 2, 6 and 10 have it set, while 0, 4
// and 8 do not.
const int kFbxRotationOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
const int kFbxRotationOrderFlags[6] = {0, 2, 4, 6, 8, 10};

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kMachineEpsilon = 2.220446049250313e-16;  // 2^-52
// Below these the first row has no usable direction and the Euler getters
// take their gimbal branch; the XYZ getter and the ordered one differ on purpose.
constexpr double kXyzGimbalThreshold = 1.9073486328125e-6;        // 2^-19
// A middle angle of exactly 90 degrees leaves a cosine near 6e-17 instead of 0, and both limits
// catch that. With unit rows the wider XYZ limit takes effect within about 0.00011 degrees of ±90.
constexpr double kOrderedGimbalThreshold = 3.552713678800501e-15;  // 2^-48

// Order 6 (eSphericXYZ) also falls back to 0 here, which keeps the six-row tables from being
// indexed past their end.
int ValidOrder(int order) { return order < 0 || order > 5 ? 0 : order; }
bool IsOddOrder(int order) { return (kFbxRotationOrderFlags[order] & 2) != 0; }

}  // namespace

FbxAffineMatrix::FbxAffineMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
    // SetROnly and ScaleRows write only the 3×3 block, so the fourth components of rows 0-2 come
    // from this call.
    SetIdentity();
    SetROnly(r);
    ScaleRows(s);
    mData[3] = FbxVector4(t.mData[0], t.mData[1], t.mData[2], 1.0);
}

FbxAffineMatrix::FbxAffineMatrix(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s) {
    SetIdentity();
    mData[3] = FbxVector4(t.mData[0], t.mData[1], t.mData[2], 1.0);
    QuaternionToMatrix(q);
    ScaleRows(s);
}

void FbxAffineMatrix::SetIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) mData[r].mData[c] = r == c ? 1.0 : 0.0;
}

FbxVector4 FbxAffineMatrix::GetColumn(int column) const {
    return FbxVector4(mData[0].mData[column], mData[1].mData[column], mData[2].mData[column],
                      mData[3].mData[column]);
}

FbxVector4 FbxAffineMatrix::GetT() const { return FbxVector4(mData[3].mData[0], mData[3].mData[1], mData[3].mData[2], 0.0); }

void FbxAffineMatrix::SetTOnly(const FbxVector4& t) {
    mData[3].mData[0] = t.mData[0];
    mData[3].mData[1] = t.mData[1];
    mData[3].mData[2] = t.mData[2];
}

bool FbxAffineMatrix::IsRightHanded() const { return mData[0].CrossProduct(mData[1]).DotProduct(mData[2]) >= 0.0; }

// Flipping all three signs turns a left-handed block into a right-handed one once GetR divides by
// them, because three sign changes reverse the determinant. For rows (2,0,0), (0,3,0), (0,0,-4)
// the result is (-2,-3,-4), and dividing leaves diag(-1,-1,1), a half turn about Z. Which single
// axis was mirrored cannot be recovered. A zero determinant counts as right-handed, so a flat
// block keeps positive lengths.
FbxVector4 FbxAffineMatrix::GetS() const {
    FbxVector4 s(mData[0].Length(), mData[1].Length(), mData[2].Length(), 0.0);
    if (!IsRightHanded()) {
        s.mData[0] = -s.mData[0];
        s.mData[1] = -s.mData[1];
        s.mData[2] = -s.mData[2];
    }
    return s;
}

FbxVector4 FbxAffineMatrix::GetR() const {
    const FbxVector4 s = GetS();
    FbxAffineMatrix unscaled(*this);
    for (int r = 0; r < 3; ++r) unscaled.mData[r].DivideInPlace(s.mData[r]);
    return unscaled.MatrixToEuler();
}

// Goes through the Euler angles so that scaling and mirroring are gone before the conversion;
// MatrixToQuaternion on this matrix directly would take the scaled rows as they are.
FbxQuaternion FbxAffineMatrix::GetQ() const {
    FbxAffineMatrix rotation;
    rotation.SetROnly(GetR());
    return rotation.MatrixToQuaternion();
}

double FbxAffineMatrix::Determinant() const {
    const FbxVector4* m = mData;
    return m[0].mData[0] * (m[1].mData[1] * m[2].mData[2] - m[2].mData[1] * m[1].mData[2]) -
           m[1].mData[0] * (m[0].mData[1] * m[2].mData[2] - m[2].mData[1] * m[0].mData[2]) +
           m[2].mData[0] * (m[0].mData[1] * m[1].mData[2] - m[1].mData[1] * m[0].mData[2]);
}

// These three read the kept parts as values before SetTRS writes anything. Because the block is
// remade from angles and lengths, even a change of translation alone re-derives rows 0-2 and may
// alter them by rounding; SetTOnly leaves them untouched.
void FbxAffineMatrix::SetT(const FbxVector4& t) { SetTRS(t, GetR(), GetS()); }
void FbxAffineMatrix::SetR(const FbxVector4& r) { SetTRS(GetT(), r, GetS()); }
void FbxAffineMatrix::SetS(const FbxVector4& s) { SetTRS(GetT(), GetR(), s); }

void FbxAffineMatrix::SetQ(const FbxQuaternion& q) {
    const FbxVector4 t = GetT();
    // The scaling has to be read before QuaternionToMatrix overwrites the rows it is measured
    // from.
    const FbxVector4 s = GetS();
    QuaternionToMatrix(q);
    ScaleRows(s);
    // Ending with SetT does more than store t: it rebuilds the block through GetR and GetS and
    // resets the fourth components to 0, 0, 0, 1.
    SetT(t);
}

void FbxAffineMatrix::SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
    FbxAffineMatrix rotation;
    rotation.SetROnly(r);
    SetTRSFromRotationMatrix(t, rotation, s);
}

void FbxAffineMatrix::SetTRSFromRotationMatrix(const FbxVector4& t, const FbxAffineMatrix& rotation,
                                               const FbxVector4& s) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) mData[r].mData[c] = rotation.mData[r].mData[c] * s.mData[r];
        mData[r].mData[3] = 0.0;
    }
    mData[3] = FbxVector4(t.mData[0], t.mData[1], t.mData[2], 1.0);
}

// The closing SetT reads the scaled block back, so signs in s may move into the rotation. A
// scaling of (-1,-1,1) is read as (1,1,1) plus a half turn about Z, which gives the same block up
// to rounding.
void FbxAffineMatrix::SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s) {
    QuaternionToMatrix(q);
    ScaleRows(s);
    SetT(t);
}

// The nine products are Rx·Ry·Rz multiplied out for row vectors, so X turns first. For r = (0, 0,
// 90) row 0 becomes (0,1,0) and row 1 (-1,0,0), up to rounding: the X axis goes to Y.
void FbxAffineMatrix::SetROnly(const FbxVector4& r) {
    double sx, cx, sy, cy, sz, cz;
    FbxSinCosDegrees(r.mData[0], sx, cx);
    FbxSinCosDegrees(r.mData[1], sy, cy);
    FbxSinCosDegrees(r.mData[2], sz, cz);
    double* m0 = mData[0].mData;
    double* m1 = mData[1].mData;
    double* m2 = mData[2].mData;
    m0[0] = cz * cy;
    m0[1] = sz * cy;
    m0[2] = -sy;
    m1[0] = sy * sx * cz - sz * cx;
    m1[1] = sy * sx * sz + cz * cx;
    m1[2] = cy * sx;
    m2[0] = sy * cx * cz + sz * sx;
    m2[1] = sy * cx * sz - cz * sx;
    m2[2] = cy * cx;
}

void FbxAffineMatrix::SetROrdered(const FbxVector4& angles, int order) {
    order = ValidOrder(order);
    const int i = kFbxRotationOrderAxes[order][0];
    const int j = kFbxRotationOrderAxes[order][1];
    const int k = kFbxRotationOrderAxes[order][2];
    SetIdentity();
    double a0 = angles.mData[0] * kDegreesToRadians;
    double a1 = angles.mData[1] * kDegreesToRadians;
    double a2 = angles.mData[2] * kDegreesToRadians;
    // The formulas below assume an even axis sequence. An odd one is a mirrored frame in which the
    // same formula turns the other way, so the angles are negated. With order 1 and angles (90, 0,
    // 0), i, j, k are 0, 2, 1 and a0 is -90 degrees, which puts 1 in row 1, column 2, just as
    // SetROnly does for X = 90.
    if (IsOddOrder(order)) {
        a0 = -a0;
        a1 = -a1;
        a2 = -a2;
    }
    const double ci = std::cos(a0), si = std::sin(a0);
    const double cj = std::cos(a1), sj = std::sin(a1);
    const double ch = std::cos(a2), sh = std::sin(a2);
    const double cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
    mData[i].mData[i] = cj * ch;
    mData[j].mData[i] = sj * sc - cs;
    mData[k].mData[i] = sj * cc + ss;
    mData[i].mData[j] = cj * sh;
    mData[j].mData[j] = sj * ss + cc;
    mData[k].mData[j] = sj * cs - sc;
    mData[i].mData[k] = -sj;
    mData[j].mData[k] = cj * si;
    mData[k].mData[k] = cj * ci;
}

void FbxAffineMatrix::ScaleRows(const FbxVector4& s) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) mData[r].mData[c] *= s.mData[r];
}

FbxVector4 FbxAffineMatrix::MatrixToEuler() const {
    const double* m0 = mData[0].mData;
    const double* m1 = mData[1].mData;
    const double* m2 = mData[2].mData;
    // For an unscaled rotation h is the cosine of the Y angle, taken as non-negative, so y always
    // comes out between -90 and 90 degrees.
    const double h = std::sqrt(m0[0] * m0[0] + m0[1] * m0[1]);
    double x, y, z;
    if (h > kXyzGimbalThreshold) {
        x = std::atan2(m1[2], m2[2]);
        y = std::atan2(-m0[2], h);
        z = std::atan2(m0[1], m0[0]);
    } else {
        // With Y at ±90 degrees the X and Z turns share one axis and only their combination can be
        // read, so z is fixed at 0 and x carries it all. Angles (30, 90, 10) come back as (20, 90,
        // 0), which describes the same rotation.
        x = std::atan2(-m2[1], m1[1]);
        y = std::atan2(-m0[2], h);
        z = 0.0;
    }
    return FbxVector4(x * kRadiansToDegrees, y * kRadiansToDegrees, z * kRadiansToDegrees, 0.0);
}

// Runs the MatrixToEuler scheme with rows and columns renamed through i, j, k, then undoes the
// negation SetROrdered applies for odd orders. Scaling is not removed, so the rows should have
// unit length.
FbxVector4 FbxAffineMatrix::GetROrdered(int order) const {
    order = ValidOrder(order);
    const int i = kFbxRotationOrderAxes[order][0];
    const int j = kFbxRotationOrderAxes[order][1];
    const int k = kFbxRotationOrderAxes[order][2];
    auto m = [this](int r, int c) { return mData[r].mData[c]; };
    const double h = std::sqrt(m(i, j) * m(i, j) + m(i, i) * m(i, i));
    double a0, a1, a2;
    if (h > kOrderedGimbalThreshold) {
        a0 = std::atan2(m(j, k), m(k, k));
        a1 = std::atan2(-m(i, k), h);
        a2 = std::atan2(m(i, j), m(i, i));
    } else {
        a0 = std::atan2(-m(k, j), m(j, j));
        a1 = std::atan2(-m(i, k), h);
        a2 = 0.0;
    }
    FbxVector4 result(a0 * kRadiansToDegrees, a1 * kRadiansToDegrees, a2 * kRadiansToDegrees, 0.0);
    return IsOddOrder(order) ? result.Negate() : result;
}

void FbxAffineMatrix::QuaternionToMatrix(const FbxQuaternion& q) {
    const double x = q.mData[0], y = q.mData[1], z = q.mData[2], w = q.mData[3];
    const double n = x * x + y * y + z * z + w * w;
    // Dividing by the squared length makes the result independent of the quaternion's length and
    // avoids a square root. For (0, 0, 1, 1) n is 2 and s is 1, so row 0 becomes (0,1,0), a
    // quarter turn about Z.
    const double s = n != 0.0 ? 2.0 / n : 0.0;
    double* m0 = mData[0].mData;
    double* m1 = mData[1].mData;
    double* m2 = mData[2].mData;
    m0[0] = 1.0 - s * (y * y + z * z);
    m0[1] = s * (x * y + w * z);
    m0[2] = s * (x * z - w * y);
    m1[0] = s * (x * y - w * z);
    m1[1] = 1.0 - s * (x * x + z * z);
    m1[2] = s * (y * z + w * x);
    m2[0] = s * (x * z + w * y);
    m2[1] = s * (y * z - w * x);
    m2[2] = 1.0 - s * (x * x + y * y);
}

FbxQuaternion FbxAffineMatrix::MatrixToQuaternion() const {
    auto m = [this](int r, int c) { return mData[r].mData[c]; };
    FbxQuaternion q;
    const double trace = m(0, 0) + m(1, 1) + m(2, 2);
    if (trace > 0.0) {
        // For a pure rotation trace + 1 equals 4w², so r is 2w, and each difference of mirrored
        // elements is 4w times one of x, y, z.
        const double r = std::sqrt(trace + 1.0);
        const double f = 0.5 / r;
        q.Set((m(1, 2) - m(2, 1)) * f, (m(2, 0) - m(0, 2)) * f, (m(0, 1) - m(1, 0)) * f, r / 2.0);
        return q;
    }
    // With w small, dividing by it would lose precision, so the component with the largest
    // diagonal element is solved first and the others are divided by that. A half turn about X,
    // diag(1,-1,-1), has trace -1, picks i = 0, gets r = 2 and yields (1, 0, 0, 0). Taking j and k
    // cyclically after i keeps the sign of w right.
    int i = m(1, 1) > m(0, 0) ? 1 : 0;
    if (m(2, 2) > m(i, i)) i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const double r = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0);
    const double f = 0.5 / r;
    q.mData[i] = r / 2.0;
    q.mData[3] = (m(j, k) - m(k, j)) * f;
    q.mData[j] = (m(i, j) + m(j, i)) * f;
    q.mData[k] = (m(i, k) + m(k, i)) * f;
    return q;
}

FbxAffineMatrix FbxAffineMatrix::Multiply(const FbxAffineMatrix& b) const {
    FbxAffineMatrix result(*this);
    result.MultiplyInPlace(b);
    // MultiplyInPlace leaves the fourth components as copied from this matrix, so they are set to
    // the affine values here.
    for (int r = 0; r < 3; ++r) result.mData[r].mData[3] = 0.0;
    result.mData[3].mData[3] = 1.0;
    return result;
}

FbxAffineMatrix& FbxAffineMatrix::MultiplyInPlace(const FbxAffineMatrix& b) {
    // Every output row mixes all three block rows of the old matrix, so they are read from a copy
    // while mData is overwritten.
    const FbxAffineMatrix a(*this);
    auto am = [&a](int r, int c) { return a.mData[r].mData[c]; };
    auto bm = [&b](int r, int c) { return b.mData[r].mData[c]; };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mData[r].mData[c] = bm(r, 0) * am(0, c) + bm(r, 1) * am(1, c) + bm(r, 2) * am(2, c);
    // The translation of b passes through this block before this translation is added. If this
    // scales by 2 and moves x by 1, and b moves x by 3, the result moves x by 3 · 2 + 1 = 7.
    for (int c = 0; c < 3; ++c)
        mData[3].mData[c] = bm(3, 0) * am(0, c) + bm(3, 1) * am(1, c) + bm(3, 2) * am(2, c) + am(3, c);
    return *this;
}

// The w of p takes no part in the sum, so the translation is added even when w is 0; a direction
// needs a matrix without translation.
FbxVector4 FbxAffineMatrix::MultT(const FbxVector4& p) const {
    FbxVector4 result;
    for (int c = 0; c < 3; ++c)
        result.mData[c] = p.mData[0] * mData[0].mData[c] + p.mData[1] * mData[1].mData[c] +
                          p.mData[2] * mData[2].mData[c] + mData[3].mData[c];
    result.mData[3] = p.mData[3];
    return result;
}

FbxAffineMatrix FbxAffineMatrix::Inverse() const {
    FbxAffineMatrix result;
    auto m = [this](int r, int c) { return mData[r].mData[c]; };
    const double d = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                     m(1, 0) * (m(0, 1) * m(2, 2) - m(0, 2) * m(2, 1)) +
                     m(2, 0) * (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1));
    // Written as a negated test so that NaN, which fails both comparisons, also returns the
    // identity. The limit is absolute: a uniform scaling of 1e-6 has determinant 1e-18 and counts
    // as singular.
    if (!(d > kMachineEpsilon || d < -kMachineEpsilon)) return result;
    const double inv = 1.0 / d;
    double* r0 = result.mData[0].mData;
    double* r1 = result.mData[1].mData;
    double* r2 = result.mData[2].mData;
    r0[0] = (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) * inv;
    r0[1] = (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) * inv;
    r0[2] = (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) * inv;
    r1[0] = (m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2)) * inv;
    r1[1] = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) * inv;
    r1[2] = (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) * inv;
    r2[0] = (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)) * inv;
    r2[1] = (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) * inv;
    r2[2] = (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) * inv;
    // The inverse block must be finished first, since the new translation is the old one sent
    // through it and negated. Scaling by 2 with x translation 6 inverts to a factor of 0.5 and
    // translation -3, so 1 goes to 8 and back to 1.
    const double tx = m(3, 0), ty = m(3, 1), tz = m(3, 2);
    for (int c = 0; c < 3; ++c)
        result.mData[3].mData[c] = -(tx * r0[c] + ty * r1[c] + tz * r2[c]);
    return result;
}

// Swaps all 16 values, so the translation ends up in the fourth components of rows 0-2, where
// MultT does not look.
FbxAffineMatrix FbxAffineMatrix::Transpose() const {
    FbxAffineMatrix result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) result.mData[r].mData[c] = mData[c].mData[r];
    return result;
}

FbxAffineMatrix FbxAffineMatrix::Negate() const {
    FbxAffineMatrix result;
    for (int r = 0; r < 4; ++r) result.mData[r] = mData[r].Negate();
    return result;
}

FbxAffineMatrix& FbxAffineMatrix::MultiplyScalarInPlace(double s) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) mData[r].mData[c] *= s;
    return *this;
}

// Division multiplies by the reciprocal, so s = 0 gives an infinite factor and turns zeros in the
// block into NaN.
FbxAffineMatrix& FbxAffineMatrix::DivideScalarInPlace(double s) { return MultiplyScalarInPlace(1.0 / s); }

FbxAffineMatrix FbxAffineMatrix::MultiplyScalar(double s) const {
    FbxAffineMatrix result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) result.mData[r].mData[c] = mData[r].mData[c] * s;
    return result;
}

FbxAffineMatrix FbxAffineMatrix::DivideScalar(double s) const { return MultiplyScalar(1.0 / s); }

FbxVector4 FbxAffineMatrix::ComposeRotation(const FbxVector4& r) const {
    FbxAffineMatrix rotation;
    rotation.SetR(r);
    return Multiply(rotation).GetR();
}

// The lengths multiply, but the signs follow GetS: on an identity matrix, s = (-1, 1, 1) returns
// (-1, -1, -1).
FbxVector4 FbxAffineMatrix::ComposeScaling(const FbxVector4& s) const {
    FbxAffineMatrix scaling;
    scaling.SetS(s);
    return Multiply(scaling).GetS();
}

FbxQuaternion FbxAffineMatrix::RotateQuaternion(const FbxQuaternion& q) const {
    return MatrixToQuaternion().Product(q);
}

// Both ends go through GetQ, so their scaling is ignored, and the translation of the result stays
// zero.
FbxAffineMatrix FbxAffineMatrix::SlerpRotation(const FbxAffineMatrix& other, double t) const {
    FbxAffineMatrix result;
    result.QuaternionToMatrix(GetQ().Slerp(other.GetQ(), t));
    return result;
}

int FbxAffineMatrix::CompareWithTolerance(const FbxAffineMatrix& other, double tolerance) const {
    if (tolerance == 0.0) {
        // A byte comparison tells 0.0 from -0.0, and its -1 or 1 need not follow numeric order.
        // With a tolerance the answer is just 0 or 1.
        const int order = std::memcmp(mData, other.mData, sizeof(mData));
        return order == 0 ? 0 : (order < 0 ? -1 : 1);
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(mData[r].mData[c] - other.mData[r].mData[c]) > tolerance) return 1;
    return 0;
}

bool FbxAffineMatrix::IsIdentity(double tolerance) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(mData[r].mData[c] - (r == c ? 1.0 : 0.0)) > tolerance) return false;
    return true;
}

double FbxSin(double radians) { return std::sin(radians); }
double FbxCos(double radians) { return std::cos(radians); }
double FbxATan2(double y, double x) { return std::atan2(y, x); }
// Squares the arguments directly, so magnitudes beyond about 1.3e154 overflow to infinity.
double FbxHypot(double a, double b) { return std::sqrt(a * a + b * b); }
double FbxATan2Degrees(double y, double x) { return std::atan2(y, x) * kRadiansToDegrees; }

void FbxSinCos(double radians, double& sine, double& cosine) {
    sine = std::sin(radians);
    cosine = std::cos(radians);
}

void FbxSinCosDegrees(double degrees, double& sine, double& cosine) {
    FbxSinCos(degrees * kDegreesToRadians, sine, cosine);
}

}  // namespace orvan
