/*
 * Arithmetic, metrics and numeric clean-up for the two- and four-component double vectors, plus a
 * few free geometric helpers. The in-place operators do the work on the object's own array; their
 * value-returning counterparts run them on a copy, so a change to an in-place operator reaches
 * both forms. Lengths and distances build on the square length, and normalisation divides by that
 * length. Rotation work is handed to the quaternion and affine matrix types, with Euler angles
 * coming back in a vector. No state is kept between calls.
 */
#include "core/vector.h"

#include <cmath>
#include <cstring>

#include "core/affine_matrix.h"
#include "core/quaternion.h"

namespace orvan {

namespace {

constexpr double kDoubleMax = 1.7976931348623157e308;

// NaN needs its own test because both range comparisons are false for it; the infinities are
// caught by the comparisons.
bool IsNonFinite(double value) { return std::isnan(value) || value > kDoubleMax || value < -kDoubleMax; }

// Looks at bytes rather than values, so -0.0, which compares equal to 0.0, is not accepted. A
// count of 0 answers true.
bool AllBitwisePositiveZero(const double* values, int count) {
    for (int i = 0; i < count; ++i) {
        unsigned char bytes[sizeof(double)];
        std::memcpy(bytes, &values[i], sizeof(double));
        for (unsigned char b : bytes)
            if (b != 0) return false;
    }
    return true;
}

// Keeps the caller's count inside the component array: with a maximum of 4, -3 becomes 0 and 9
// becomes 4.
int ClampCount(int count, int maximum) { return count < 0 ? 0 : (count > maximum ? maximum : count); }

}  // namespace

// ---- FbxVector2 ------------------------------------------------------------

FbxVector2& FbxVector2::AddScalarInPlace(double s) {
    mData[0] += s;
    mData[1] += s;
    return *this;
}
FbxVector2& FbxVector2::SubtractScalarInPlace(double s) {
    mData[0] -= s;
    mData[1] -= s;
    return *this;
}
FbxVector2& FbxVector2::MultiplyInPlace(double s) {
    mData[0] *= s;
    mData[1] *= s;
    return *this;
}
// A zero divisor is not trapped; the components then follow floating-point rules and become
// infinite or NaN.
FbxVector2& FbxVector2::DivideInPlace(double s) {
    mData[0] /= s;
    mData[1] /= s;
    return *this;
}
FbxVector2& FbxVector2::AddInPlace(const FbxVector2& v) {
    mData[0] += v.mData[0];
    mData[1] += v.mData[1];
    return *this;
}
FbxVector2& FbxVector2::SubtractInPlace(const FbxVector2& v) {
    mData[0] -= v.mData[0];
    mData[1] -= v.mData[1];
    return *this;
}
FbxVector2& FbxVector2::MultiplyComponentsInPlace(const FbxVector2& v) {
    mData[0] *= v.mData[0];
    mData[1] *= v.mData[1];
    return *this;
}
FbxVector2& FbxVector2::DivideComponentsInPlace(const FbxVector2& v) {
    mData[0] /= v.mData[0];
    mData[1] /= v.mData[1];
    return *this;
}
// The in-place call returns a reference to the temporary copy, which is copied into the result
// before the temporary dies; the result must therefore stay a value, not a reference.
FbxVector2 FbxVector2::AddScalar(double s) const { return FbxVector2(*this).AddScalarInPlace(s); }
FbxVector2 FbxVector2::SubtractScalar(double s) const { return FbxVector2(*this).SubtractScalarInPlace(s); }
FbxVector2 FbxVector2::MultiplyScalar(double s) const { return FbxVector2(*this).MultiplyInPlace(s); }
FbxVector2 FbxVector2::DivideScalar(double s) const { return FbxVector2(*this).DivideInPlace(s); }
FbxVector2 FbxVector2::Add(const FbxVector2& v) const { return FbxVector2(*this).AddInPlace(v); }
FbxVector2 FbxVector2::Subtract(const FbxVector2& v) const { return FbxVector2(*this).SubtractInPlace(v); }
FbxVector2 FbxVector2::MultiplyComponents(const FbxVector2& v) const {
    return FbxVector2(*this).MultiplyComponentsInPlace(v);
}
FbxVector2 FbxVector2::DivideComponents(const FbxVector2& v) const {
    return FbxVector2(*this).DivideComponentsInPlace(v);
}
FbxVector2 FbxVector2::Negate() const { return FbxVector2(-mData[0], -mData[1]); }

double FbxVector2::DotProduct(const FbxVector2& v) const { return mData[0] * v.mData[0] + mData[1] * v.mData[1]; }
double FbxVector2::SquareLength() const { return mData[0] * mData[0] + mData[1] * mData[1]; }
double FbxVector2::Length() const { return std::sqrt(SquareLength()); }
double FbxVector2::Distance(const FbxVector2& v) const { return Subtract(v).Length(); }

void FbxVector2::Normalize() {
    // The length is taken once before either component changes; (3, 4) has length 5 and becomes
    // (0.6, 0.8).
    const double length = Length();
    mData[0] /= length;
    mData[1] /= length;
}

// Compares by value, so 0.0 equals -0.0 here although IsZero tells them apart, and a vector
// holding NaN does not equal itself.
bool FbxVector2::Equals(const FbxVector2& v) const { return mData[0] == v.mData[0] && mData[1] == v.mData[1]; }
bool FbxVector2::IsZero(int count) const { return AllBitwisePositiveZero(mData, ClampCount(count, 2)); }

void FbxVector2::ClearNonFinite() {
    FbxClearNonFiniteDouble(mData[0]);
    FbxClearNonFiniteDouble(mData[1]);
}

// ---- FbxVector4 ------------------------------------------------------------

FbxVector4& FbxVector4::operator=(const FbxDouble3& record) {
    mData[0] = record.mData[0];
    mData[1] = record.mData[1];
    mData[2] = record.mData[2];
    mData[3] = 1.0;
    return *this;
}

// The scalar is applied to w as well, so a point with w = 1 does not keep that w.
FbxVector4& FbxVector4::AddScalarInPlace(double s) {
    for (double& c : mData) c += s;
    return *this;
}
FbxVector4& FbxVector4::SubtractScalarInPlace(double s) {
    for (double& c : mData) c -= s;
    return *this;
}
FbxVector4& FbxVector4::MultiplyInPlace(double s) {
    for (double& c : mData) c *= s;
    return *this;
}
FbxVector4& FbxVector4::DivideInPlace(double s) {
    for (double& c : mData) c /= s;
    return *this;
}
FbxVector4& FbxVector4::AddInPlace(const FbxVector4& v) {
    for (int i = 0; i < 4; ++i) mData[i] += v.mData[i];
    return *this;
}
// Subtracting one point with w = 1 from another leaves w = 0, while adding them gives w = 2.
FbxVector4& FbxVector4::SubtractInPlace(const FbxVector4& v) {
    for (int i = 0; i < 4; ++i) mData[i] -= v.mData[i];
    return *this;
}
FbxVector4& FbxVector4::MultiplyComponentsInPlace(const FbxVector4& v) {
    for (int i = 0; i < 4; ++i) mData[i] *= v.mData[i];
    return *this;
}
FbxVector4& FbxVector4::DivideComponentsInPlace(const FbxVector4& v) {
    for (int i = 0; i < 4; ++i) mData[i] /= v.mData[i];
    return *this;
}
FbxVector4 FbxVector4::AddScalar(double s) const { return FbxVector4(*this).AddScalarInPlace(s); }
FbxVector4 FbxVector4::SubtractScalar(double s) const { return FbxVector4(*this).SubtractScalarInPlace(s); }
FbxVector4 FbxVector4::MultiplyScalar(double s) const { return FbxVector4(*this).MultiplyInPlace(s); }
FbxVector4 FbxVector4::DivideScalar(double s) const { return FbxVector4(*this).DivideInPlace(s); }
FbxVector4 FbxVector4::Add(const FbxVector4& v) const { return FbxVector4(*this).AddInPlace(v); }
FbxVector4 FbxVector4::Subtract(const FbxVector4& v) const { return FbxVector4(*this).SubtractInPlace(v); }
FbxVector4 FbxVector4::MultiplyComponents(const FbxVector4& v) const {
    return FbxVector4(*this).MultiplyComponentsInPlace(v);
}
FbxVector4 FbxVector4::DivideComponents(const FbxVector4& v) const {
    return FbxVector4(*this).DivideComponentsInPlace(v);
}
FbxVector4 FbxVector4::Negate() const { return FbxVector4(-mData[0], -mData[1], -mData[2], -mData[3]); }

// Leaves w out, so (1, 2, 2, 1) has square length 9 and length 3. Length, Distance and Normalize
// all inherit this.
double FbxVector4::SquareLength() const { return mData[0] * mData[0] + mData[1] * mData[1] + mData[2] * mData[2]; }
double FbxVector4::Length() const { return std::sqrt(SquareLength()); }
double FbxVector4::Distance(const FbxVector4& v) const { return Subtract(v).Length(); }
double FbxVector4::DotProduct(const FbxVector4& v) const {
    return mData[0] * v.mData[0] + mData[1] * v.mData[1] + mData[2] * v.mData[2];
}

FbxVector4 FbxVector4::CrossProduct(const FbxVector4& v) const {
    // Writes to a new vector, so both operands stay intact. With this = (1, 0, 0) and v = (0, 1,
    // 0) the result is (0, 0, 1) with w = 1.
    return FbxVector4(mData[1] * v.mData[2] - mData[2] * v.mData[1], mData[2] * v.mData[0] - mData[0] * v.mData[2],
                      mData[0] * v.mData[1] - mData[1] * v.mData[0], 1.0);
}

void FbxVector4::Normalize() {
    const double length = Length();
    // Guards the divisions below against 0/0. Components so small that their squares underflow,
    // such as 1e-200, also give length 0 and are cleared.
    if (length == 0.0) {
        mData[0] = mData[1] = mData[2] = 0.0;
        return;
    }
    mData[0] /= length;
    mData[1] /= length;
    mData[2] /= length;
}

int FbxVector4::CompareWithTolerance(const FbxVector4& v, double tolerance) const {
    if (tolerance == 0.0) {
        // Byte order is not numeric order, so the sign serves only as a distinction. Here 0.0 and
        // -0.0 differ, while NaNs with identical bytes match.
        const int order = std::memcmp(mData, v.mData, 3 * sizeof(double));
        return order == 0 ? 0 : (order < 0 ? -1 : 1);
    }
    for (int i = 0; i < 3; ++i)
        if (std::fabs(mData[i] - v.mData[i]) > tolerance) return 1;
    return 0;
}

bool FbxVector4::IsNearlyEqual(const FbxVector4& v, double tolerance) const {
    // Written as a negated "within" test because a NaN makes the comparison false and must count
    // as a mismatch.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(mData[i] - v.mData[i]) <= tolerance)) return false;
    return true;
}

bool FbxVector4::IsZero(int count) const { return AllBitwisePositiveZero(mData, ClampCount(count, 4)); }

void FbxVector4::ClearNonFinite() {
    for (int i = 0; i < 3; ++i) FbxClearNonFiniteDouble(mData[i]);
}

void FbxVector4::SetEulerFromQuaternion(const FbxQuaternion& quaternion) {
    FbxAffineMatrix rotation;
    // The angles are extracted from a rotation matrix, so the quaternion is first converted into
    // one.
    rotation.QuaternionToMatrix(quaternion);
    *this = rotation.MatrixToEuler();
}

bool FbxVector4::EulerBetweenDirections(const FbxVector4& a, const FbxVector4& b, const FbxVector4& c,
                                        FbxVector4& out) {
    FbxVector4 u = b.Subtract(a);
    FbxVector4 v = c.Subtract(a);
    u.Normalize();
    v.Normalize();
    FbxVector4 angles(0.0, 0.0, 0.0, 0.0);
    // This test must precede the opposite-direction one: two zero vectors would satisfy both, and
    // they should give zero angles.
    if (u.CompareWithTolerance(v, 0.001) == 0) {
        // Same direction (or a zero difference): no rotation.
    } else if (u.CompareWithTolerance(v.Negate(), 0.001) == 0) {
        angles.mData[0] = 180.0;
    } else {
        FbxAffineMatrix rotation;
        rotation.SetQ(FbxQuaternion::FromTwoVectors(u, v));
        angles = rotation.GetR();
    }
    // The result is written only after all inputs have been read, so out may be the same object as
    // a, b or c.
    out.mData[0] = angles.mData[0];
    out.mData[1] = angles.mData[1];
    out.mData[2] = angles.mData[2];
    return true;
}

FbxVector4 FbxVectorRejection(const FbxVector4& a, const FbxVector4& b) {
    // For a = (3, 4, 0, 1) and b = (2, 0, 0, 0) the factor is 6/4 = 1.5, so (3, 0, 0, 0) is
    // removed and (0, 4, 0, 1) remains.
    return a.Subtract(b.MultiplyScalar(a.DotProduct(b) / b.DotProduct(b)));
}

// ---- Free functions ---------------------------------------------------------

double FbxDoubleMax() { return kDoubleMax; }

void FbxClearNonFiniteDouble(double& value) {
    if (IsNonFinite(value)) value = 0.0;
}

// The squares are not scaled first, so a component around 1e200 overflows to an infinite length.
double FbxLength3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

int FbxInCircleTest(const FbxVector2& a, const FbxVector2& b, const FbxVector2& c, const FbxVector2& d,
                    double tolerance) {
    // Moving d to the origin reduces the test to a three-row determinant of the differences and
    // their square lengths.
    const FbxVector2 ad = a.Subtract(d);
    const FbxVector2 bd = b.Subtract(d);
    const FbxVector2 cd = c.Subtract(d);
    const double ax = ad.mData[0], ay = ad.mData[1];
    const double bx = bd.mData[0], by = bd.mData[1];
    const double cx = cd.mData[0], cy = cd.mData[1];
    // The sign depends on the winding of a, b, c. For (1, 0), (0, 1), (-1, 0), which run
    // counter-clockwise, and d at the origin inside the circle, it is 0 + 1 + 1 = 2, giving 1;
    // swapping a and c gives -2 and so 11.
    const double det = bd.SquareLength() * (cx * ay - cy * ax) + (cy * bx - cx * by) * ad.SquareLength() +
                       cd.SquareLength() * (by * ax - bx * ay);
    // The near-zero band is taken out first, so with a positive tolerance only clearly negative
    // values reach the next return.
    if (std::fabs(det) < tolerance) return 12;
    if (det < tolerance) return 11;
    return 1;
}

}  // namespace orvan
