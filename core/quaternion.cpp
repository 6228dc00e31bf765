/*
 * Implements quaternion arithmetic, conversion to and from angles in degrees, and interpolation,
 * then builds dual quaternions on top to carry a rotation and a translation together. Components
 * are stored as x, y, z, w. The InPlace methods do the work and return the object itself, while
 * most const forms run them on a copy. Unit length is not kept automatically: sums, scalings and
 * FromTwoVectors can leave another length, and callers normalize before using the result as a
 * rotation.
 */
#include "core/quaternion.h"

#include <cmath>
#include <cstring>

namespace orvan {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
// Converts to radians and halves in one step, since a quaternion holds half the rotation angle: 90
// degrees becomes about 0.785.
constexpr double kHalfDegreesToRadians = 0.008726646259971648;
constexpr double kDoubleEpsilon = 2.220446049250313e-16;  // 2^-52
constexpr double kPi = 3.141592653589793;
// 1e-6 as the single-precision value it was kept in.
constexpr double kSphericEpsilon = static_cast<double>(1e-6f);

}  // namespace

// ---- FbxQuaternion -----------------------------------------------------------

FbxQuaternion& FbxQuaternion::operator=(const FbxDouble4& record) {
    for (int i = 0; i < 4; ++i) mData[i] = record.mData[i];
    return *this;
}

void FbxQuaternion::SetAxisAngle(const FbxVector4& axis, double degrees) {
    const double half = degrees * kRadiansPerDegree * 0.5;
    const double s = std::sin(half);
    Set(s * axis.mData[0], s * axis.mData[1], s * axis.mData[2], std::cos(half));
    // Removes rounding error only. The axis must already be of unit length, because a longer one
    // would outweigh w and change the angle too.
    const double length = Length();
    for (double& c : mData) c /= length;
}

// With angle A between u and v, the vector part has length |u||v|sin A and w is |u||v|(1 + cos A),
// whose ratio is tan(A/2), so no trigonometry is needed. The result is not normalized: the x axis
// to the y axis gives (0, 0, 1, 1), a quarter turn about z. Opposite vectors give zero in every
// component.
FbxQuaternion FbxQuaternion::FromTwoVectors(const FbxVector4& u, const FbxVector4& v) {
    const FbxVector4 axis = u.CrossProduct(v);
    return FbxQuaternion(axis.mData[0], axis.mData[1], axis.mData[2], u.DotProduct(v) + u.Length() * v.Length());
}

void FbxQuaternion::SetSphericXYZ(const FbxVector4& degrees) {
    const double hx = degrees.mData[0] * kHalfDegreesToRadians;
    const double hy = degrees.mData[1] * kHalfDegreesToRadians;
    const double hz = degrees.mData[2] * kHalfDegreesToRadians;
    const double cx = std::cos(hx), sx = std::sin(hx);
    const double cy = std::cos(hy), sy = std::sin(hy);
    const double cz = std::cos(hz), sz = std::sin(hz);
    // This is the product of a swing (0, sy, sz, cy*cz) and a twist about x (sx, 0, 0, cx), in
    // that order. The swing's squared length is 1 + sy*sy*sz*sz, which is 1 only when sy or sz is
    // zero, so the division below is needed for a unit result.
    Set(cy * sx * cz, sz * sx + sy * cx, sz * cx - sy * sx, cy * cx * cz);
    const double length = Length();
    for (double& c : mData) c /= length;
}

FbxVector4 FbxQuaternion::GetSphericXYZ() const {
    FbxQuaternion q(*this);
    q.Normalize();
    const double x = q.mData[0], y = q.mData[1], z = q.mData[2], w = q.mData[3];
    // The three values are the image of the x axis under the rotation. The twist about x does not
    // move that axis, so they depend on the swing alone.
    const double rx = 1.0 - 2.0 * y * y - 2.0 * z * z;
    const double ry = 2.0 * (w * z + x * y);
    const double rz = 2.0 * (z * x - w * y);
    const double g = std::sqrt(rz * rz + ry * ry + (rx + 1.0) * (rx + 1.0));
    const double p = ry / g;
    const double n = -rz / g;
    // p and n are sz and sy divided by the swing's length, and h is turned into that length to
    // undo the division. With s = sy*sy*sz*sz, h starts as s/(1+s)^2 and ends as sqrt(1+s). For y
    // = z = 90 degrees, s is 0.25, h is 0.16, the root is 0.36 and the result sqrt(1.25). A tiny h
    // would divide by almost zero, so the length is then taken as 1.
    double h = n * n * p * p;
    if (h > kSphericEpsilon) {
        const double root = 1.0 - 4.0 * h;
        h = std::sqrt(0.5 / h * (1.0 - std::sqrt(root > 0.0 ? root : 0.0)));
    } else {
        h = 1.0;
    }
    // In SetSphericXYZ x/w reduces to tan(hx). A w near zero means a half turn, so the half angle
    // is set to 90 degrees instead of dividing.
    const double a = std::fabs(w) > kSphericEpsilon ? std::atan(x / w) : 1.5707963267948966;
    constexpr double kDoubledToDegrees = 114.59155902616465;
    return FbxVector4(a * kDoubledToDegrees, std::asin(n * h) * kDoubledToDegrees,
                      std::asin(p * h) * kDoubledToDegrees, 0.0);
}

// A scalar counts as the quaternion (0, 0, 0, s), so only w changes.
FbxQuaternion& FbxQuaternion::AddScalarInPlace(double s) {
    mData[3] += s;
    return *this;
}
FbxQuaternion& FbxQuaternion::SubtractScalarInPlace(double s) {
    mData[3] -= s;
    return *this;
}
FbxQuaternion& FbxQuaternion::MultiplyInPlace(double s) {
    for (double& c : mData) c *= s;
    return *this;
}
FbxQuaternion& FbxQuaternion::DivideInPlace(double s) {
    const double inverse = 1.0 / s;
    for (double& c : mData) c *= inverse;
    return *this;
}
FbxQuaternion& FbxQuaternion::AddInPlace(const FbxQuaternion& q) {
    for (int i = 0; i < 4; ++i) mData[i] += q.mData[i];
    return *this;
}
FbxQuaternion& FbxQuaternion::SubtractInPlace(const FbxQuaternion& q) {
    for (int i = 0; i < 4; ++i) mData[i] -= q.mData[i];
    return *this;
}

FbxQuaternion& FbxQuaternion::ProductInPlace(const FbxQuaternion& q) {
    // Both operands are read before anything is written, so q may be this same object. The order
    // of the factors matters: x times y gives z, y times x gives -z.
    const double ax = mData[0], ay = mData[1], az = mData[2], aw = mData[3];
    const double bx = q.mData[0], by = q.mData[1], bz = q.mData[2], bw = q.mData[3];
    mData[0] = aw * bx + ax * bw + ay * bz - az * by;
    mData[1] = aw * by - ax * bz + ay * bw + az * bx;
    mData[2] = aw * bz + ax * by - ay * bx + az * bw;
    mData[3] = aw * bw - ax * bx - ay * by - az * bz;
    return *this;
}

FbxQuaternion& FbxQuaternion::DivideByQuaternionInPlace(const FbxQuaternion& q) {
    // Multiplies by the inverse on the right, which undoes an earlier Product with q. A zero q has
    // a zero inverse, so the result is zero.
    FbxQuaternion inverse(q);
    inverse.InverseInPlace();
    return ProductInPlace(inverse);
}

FbxQuaternion& FbxQuaternion::ConjugateInPlace() {
    mData[0] = -mData[0];
    mData[1] = -mData[1];
    mData[2] = -mData[2];
    return *this;
}

FbxQuaternion FbxQuaternion::AddScalar(double s) const { return FbxQuaternion(*this).AddScalarInPlace(s); }
FbxQuaternion FbxQuaternion::SubtractScalar(double s) const { return FbxQuaternion(*this).SubtractScalarInPlace(s); }
FbxQuaternion FbxQuaternion::MultiplyScalar(double s) const { return FbxQuaternion(*this).MultiplyInPlace(s); }
FbxQuaternion FbxQuaternion::DivideScalar(double s) const { return FbxQuaternion(*this).DivideInPlace(s); }
FbxQuaternion FbxQuaternion::Add(const FbxQuaternion& q) const { return FbxQuaternion(*this).AddInPlace(q); }
FbxQuaternion FbxQuaternion::Subtract(const FbxQuaternion& q) const {
    return FbxQuaternion(*this).SubtractInPlace(q);
}
FbxQuaternion FbxQuaternion::Product(const FbxQuaternion& q) const { return FbxQuaternion(*this).ProductInPlace(q); }
FbxQuaternion FbxQuaternion::Divide(const FbxQuaternion& q) const {
    return FbxQuaternion(*this).DivideByQuaternionInPlace(q);
}
FbxQuaternion FbxQuaternion::Negate() const { return FbxQuaternion(-mData[0], -mData[1], -mData[2], -mData[3]); }

double FbxQuaternion::DotProduct(const FbxQuaternion& q) const {
    return mData[0] * q.mData[0] + mData[1] * q.mData[1] + mData[2] * q.mData[2] + mData[3] * q.mData[3];
}

double FbxQuaternion::Length() const { return std::sqrt(DotProduct(*this)); }

void FbxQuaternion::Normalize() {
    const double length = Length();
    for (double& c : mData) c /= length;
}

void FbxQuaternion::InverseInPlace() {
    const double n = DotProduct(*this);
    if (n == 0.0) {
        Set(0.0, 0.0, 0.0, 0.0);
        return;
    }
    if (n == 1.0) {
        ConjugateInPlace();
        return;
    }
    // The inverse is the conjugate over the squared length: (0, 0, 0, 2) has n = 4 and becomes (0,
    // 0, 0, 0.5).
    const double inverse = 1.0 / n;
    mData[0] = -mData[0] * inverse;
    mData[1] = -mData[1] * inverse;
    mData[2] = -mData[2] * inverse;
    mData[3] = mData[3] * inverse;
}

int FbxQuaternion::CompareWithTolerance(const FbxQuaternion& q, double tolerance) const {
    // Zero tolerance compares bytes, so 0.0 and -0.0 differ and the sign gives a byte order, not a
    // numeric one. With a tolerance the answer is only 0 or 1.
    if (tolerance == 0.0) {
        const int order = std::memcmp(mData, q.mData, sizeof(mData));
        return order == 0 ? 0 : (order < 0 ? -1 : 1);
    }
    for (int i = 0; i < 4; ++i)
        if (std::fabs(mData[i] - q.mData[i]) > tolerance) return 1;
    return 0;
}

FbxQuaternion FbxQuaternion::Slerp(const FbxQuaternion& other, double t) const {
    const FbxQuaternion& a = *this;
    const FbxQuaternion& b = other;
    const double c = a.DotProduct(b);
    double k = std::fabs(c);
    if (c + 1.0 > 1e-6) {
        double sa, sb;
        // For nearly equal rotations sin(theta) approaches zero, so plain linear weights replace
        // the division by it.
        if (1.0 - k > 1e-6) {
            k = k < -1.0 ? -1.0 : (k > 1.0 ? 1.0 : k);
            const double theta = std::acos(k);
            const double sinTheta = std::sin(theta);
            sa = std::sin((1.0 - t) * theta) / sinTheta;
            sb = std::sin(t * theta) / sinTheta;
        } else {
            sa = 1.0 - t;
            sb = t;
        }
        // The angle came from |c|, so b is negated to match and the shorter arc is taken. For c =
        // -0.5 and t = 0.5, theta is 60 degrees and the weights are 0.577 and -0.577. At t = 1 the
        // result is -b, the same rotation as b.
        if (c < 0.0) sb = -sb;
        FbxQuaternion result;
        for (int i = 0; i < 4; ++i) result.mData[i] = a.mData[i] * sa + b.mData[i] * sb;
        return result;
    }
    // Here a is the identity and b its negative. Both mean no rotation, so b serves for any t,
    // where the blend below would pass through a half turn.
    if (std::fabs(a.mData[3] + b.mData[3]) < kDoubleEpsilon && std::fabs(a.mData[3] - 1.0) < kDoubleEpsilon &&
        std::fabs(a.mData[0]) < kDoubleEpsilon && std::fabs(a.mData[1]) < kDoubleEpsilon &&
        std::fabs(a.mData[2]) < kDoubleEpsilon)
        return b;
    // Opposite quaternions: blend a with the unit quaternion perpendicular to
    // it, (-a.y, a.x, -a.w, a.z). w is blended like the other three so that
    // the result stays a unit quaternion and runs from a (t = 0) to b (t = 1).
    const double sa = std::sin((0.5 - t) * kPi);
    // The weights are the cosine and sine of t*pi, so their squares add up to 1: at t = 0.25 both
    // are 0.707.
    const double sb = std::sin(t * kPi);
    return FbxQuaternion(a.mData[0] * sa - sb * a.mData[1], sb * a.mData[0] + sa * a.mData[1],
                         sa * a.mData[2] - sb * a.mData[3], sa * a.mData[3] + sb * a.mData[2]);
}

// ---- FbxDualQuaternion -------------------------------------------------------

FbxDualQuaternion::FbxDualQuaternion(const FbxQuaternion& rotation, const FbxVector4& translation)
    : mReal(rotation),
      mDual(FbxQuaternion(translation.mData[0], translation.mData[1], translation.mData[2], 0.0)
                .Product(rotation.MultiplyScalar(0.5))) {}

void FbxDualQuaternion::Set(double x1, double y1, double z1, double w1, double x2, double y2, double z2,
                            double w2) {
    mReal.Set(x1, y1, z1, w1);
    mDual.Set(x2, y2, z2, w2);
}

FbxDualQuaternion& FbxDualQuaternion::AddScalarInPlace(double s) {
    mReal.AddScalarInPlace(s);
    mDual.AddScalarInPlace(s);
    return *this;
}
FbxDualQuaternion& FbxDualQuaternion::SubtractScalarInPlace(double s) {
    mReal.SubtractScalarInPlace(s);
    mDual.SubtractScalarInPlace(s);
    return *this;
}
FbxDualQuaternion& FbxDualQuaternion::MultiplyInPlace(double s) {
    mReal.MultiplyInPlace(s);
    mDual.MultiplyInPlace(s);
    return *this;
}
FbxDualQuaternion& FbxDualQuaternion::DivideInPlace(double s) {
    mReal.DivideInPlace(s);
    mDual.DivideInPlace(s);
    return *this;
}
FbxDualQuaternion& FbxDualQuaternion::AddInPlace(const FbxDualQuaternion& q) {
    mReal.AddInPlace(q.mReal);
    mDual.AddInPlace(q.mDual);
    return *this;
}
FbxDualQuaternion& FbxDualQuaternion::SubtractInPlace(const FbxDualQuaternion& q) {
    mReal.SubtractInPlace(q.mReal);
    mDual.SubtractInPlace(q.mDual);
    return *this;
}
// Multiplies real by real and dual by dual separately. This does not chain two motions; Product
// does.
FbxDualQuaternion& FbxDualQuaternion::PartwiseProductInPlace(const FbxDualQuaternion& q) {
    mReal.ProductInPlace(q.mReal);
    mDual.ProductInPlace(q.mDual);
    return *this;
}
FbxDualQuaternion& FbxDualQuaternion::PartwiseDivideInPlace(const FbxDualQuaternion& q) {
    mReal.DivideByQuaternionInPlace(q.mReal);
    mDual.DivideByQuaternionInPlace(q.mDual);
    return *this;
}
FbxDualQuaternion FbxDualQuaternion::AddScalar(double s) const { return FbxDualQuaternion(*this).AddScalarInPlace(s); }
FbxDualQuaternion FbxDualQuaternion::SubtractScalar(double s) const {
    return FbxDualQuaternion(*this).SubtractScalarInPlace(s);
}
FbxDualQuaternion FbxDualQuaternion::MultiplyScalar(double s) const {
    return FbxDualQuaternion(*this).MultiplyInPlace(s);
}
FbxDualQuaternion FbxDualQuaternion::DivideScalar(double s) const { return FbxDualQuaternion(*this).DivideInPlace(s); }
FbxDualQuaternion FbxDualQuaternion::Add(const FbxDualQuaternion& q) const {
    return FbxDualQuaternion(*this).AddInPlace(q);
}
FbxDualQuaternion FbxDualQuaternion::Subtract(const FbxDualQuaternion& q) const {
    return FbxDualQuaternion(*this).SubtractInPlace(q);
}
FbxDualQuaternion FbxDualQuaternion::PartwiseProduct(const FbxDualQuaternion& q) const {
    return FbxDualQuaternion(*this).PartwiseProductInPlace(q);
}
FbxDualQuaternion FbxDualQuaternion::PartwiseDivide(const FbxDualQuaternion& q) const {
    return FbxDualQuaternion(*this).PartwiseDivideInPlace(q);
}
FbxDualQuaternion FbxDualQuaternion::Negate() const { return FbxDualQuaternion(mReal.Negate(), mDual.Negate()); }

FbxDualQuaternion FbxDualQuaternion::Product(const FbxDualQuaternion& q) const {
    // The dual unit squares to zero, so the dual-by-dual term drops out. With identity rotations,
    // shifts of 1 and 2 along x have dual parts 0.5 and 1, which add to 1.5, a shift of 3.
    return FbxDualQuaternion(mReal.Product(q.mReal), mReal.Product(q.mDual).Add(mDual.Product(q.mReal)));
}

void FbxDualQuaternion::Normalize() {
    const double length = mReal.Length();
    // Both parts are scaled by the real part's length, so their ratio is kept. A real part of
    // almost no length leaves the object unchanged.
    if (length > kDoubleEpsilon) MultiplyInPlace(1.0 / length);
}

void FbxDualQuaternion::InverseInPlace() {
    // Both products must be taken before mReal is overwritten by its inverse below.
    const double n = mReal.DotProduct(mReal);
    const double m = mDual.DotProduct(mReal);
    if (!(std::fabs(n) > kDoubleEpsilon)) return;
    mReal.InverseInPlace();
    mDual.ConjugateInPlace();
    mDual.MultiplyInPlace(1.0 / n);
    // mReal already holds the inverse here. For a rigid motion the parts are perpendicular, m is
    // zero and nothing is subtracted.
    mDual.SubtractInPlace(mReal.MultiplyScalar(2.0 * m / n));
}

void FbxDualQuaternion::ConjugateInPlace() {
    mReal.ConjugateInPlace();
    mDual.ConjugateInPlace();
}

void FbxDualQuaternion::DualConjugateInPlace() { mDual = mDual.Negate(); }

void FbxDualQuaternion::FullConjugateInPlace() {
    ConjugateInPlace();
    DualConjugateInPlace();
}

FbxVector4 FbxDualQuaternion::GetTranslation() const {
    FbxQuaternion conjugate(mReal);
    conjugate.ConjugateInPlace();
    // The dual part is half the translation times the rotation, so multiplying by the conjugate
    // and by 2 recovers the translation, provided the real part has unit length.
    const FbxQuaternion t = mDual.Product(conjugate).MultiplyScalar(2.0);
    return FbxVector4(t.mData[0], t.mData[1], t.mData[2], 1.0);
}

FbxVector4 FbxDualQuaternion::Deform(const FbxVector4& point) const {
    FbxDualQuaternion conjugate(*this);
    conjugate.FullConjugateInPlace();
    const FbxQuaternion p(point.mData[0], point.mData[1], point.mData[2], 0.0);
    // Product of this motion with the point written as 1 plus the dual unit times p. Multiplying
    // by the full conjugate then leaves the moved point in the dual part. With no rotation and a
    // shift of 1 along x, the point (2, 0, 0) gives 2.5 here, and the conjugate adds 0.5 to make
    // 3. The real part must have unit length, or the point is scaled as well.
    const FbxDualQuaternion moved(mReal, mReal.Product(p).Add(mDual));
    const FbxDualQuaternion u = moved.Product(conjugate);
    return FbxVector4(u.mDual.mData[0], u.mDual.mData[1], u.mDual.mData[2], 1.0);
}

}  // namespace orvan
