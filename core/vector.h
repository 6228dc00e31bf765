#pragma once

namespace orvan {

class FbxQuaternion;

/// Three doubles (x, y, z): the record in which points and directions arrive
/// from property values. Turned into an FbxVector4 it gets w = 1.
struct FbxDouble3 {
    double mData[3];

    double& operator[](int index) { return mData[index]; }
    const double& operator[](int index) const { return mData[index]; }
    void Set(double x, double y, double z) {
        mData[0] = x;
        mData[1] = y;
        mData[2] = z;
    }
};

/// Four doubles (x, y, z, w) as a plain record.
struct FbxDouble4 {
    double mData[4];

    double& operator[](int index) { return mData[index]; }
    const double& operator[](int index) const { return mData[index]; }
};

/// Copies the three doubles of `source` into `target`.
inline void FbxDouble3Copy(FbxDouble3& target, const FbxDouble3& source) { target = source; }

/// Two doubles (x, y). Every operation works on both components and
/// comparisons are exact, unlike FbxVector4.
class FbxVector2 {
public:
    FbxVector2() : mData{0.0, 0.0} {}
    FbxVector2(double x, double y) : mData{x, y} {}

    void Set(double x, double y) {
        mData[0] = x;
        mData[1] = y;
    }
    double* Buffer() { return mData; }
    const double* Buffer() const { return mData; }
    double& operator[](int index) { return mData[index]; }
    const double& operator[](int index) const { return mData[index]; }

    FbxVector2& AddScalarInPlace(double s);
    FbxVector2& SubtractScalarInPlace(double s);
    FbxVector2& MultiplyInPlace(double s);
    FbxVector2& DivideInPlace(double s);
    FbxVector2& AddInPlace(const FbxVector2& v);
    FbxVector2& SubtractInPlace(const FbxVector2& v);
    FbxVector2& MultiplyComponentsInPlace(const FbxVector2& v);
    FbxVector2& DivideComponentsInPlace(const FbxVector2& v);
    FbxVector2 AddScalar(double s) const;
    FbxVector2 SubtractScalar(double s) const;
    FbxVector2 MultiplyScalar(double s) const;
    FbxVector2 DivideScalar(double s) const;
    FbxVector2 Add(const FbxVector2& v) const;
    FbxVector2 Subtract(const FbxVector2& v) const;
    FbxVector2 MultiplyComponents(const FbxVector2& v) const;
    FbxVector2 DivideComponents(const FbxVector2& v) const;
    /// Flips the sign bit of both components (0 becomes -0).
    FbxVector2 Negate() const;

    double DotProduct(const FbxVector2& v) const;
    double Length() const;
    double SquareLength() const;
    double Distance(const FbxVector2& v) const;
    /// Divides by the length with no guard: a zero vector becomes NaN, NaN.
    void Normalize();

    /// Exact comparison of both components (no tolerance).
    bool Equals(const FbxVector2& v) const;
    bool Differs(const FbxVector2& v) const { return !Equals(v); }
    /// True when the first `count` components are bitwise +0.0; counts are
    /// clamped to 0..2.
    bool IsZero(int count = 2) const;
    /// Sets each component that is NaN or beyond the largest finite double to 0.
    void ClearNonFinite();

    double mData[2];
};

/// Four doubles (x, y, z, w): points, directions, the rows of both matrix
/// types, and the carrier of Euler angles (degrees), translations and
/// scalings. Arithmetic uses all four components; every metric operation
/// (length, dot and cross products, normalisation, tolerant comparison)
/// looks at x, y and z only.
class FbxVector4 {
public:
    constexpr FbxVector4() : mData{0.0, 0.0, 0.0, 0.0} {}
    constexpr FbxVector4(double x, double y, double z, double w) : mData{x, y, z, w} {}
    explicit FbxVector4(const FbxDouble4& record)
        : mData{record.mData[0], record.mData[1], record.mData[2], record.mData[3]} {}
    /// A point from a three-double record: w = 1.
    explicit FbxVector4(const FbxDouble3& record) : mData{record.mData[0], record.mData[1], record.mData[2], 1.0} {}

    /// x, y, z copied and w = 1.
    FbxVector4& operator=(const FbxDouble3& record);
    void Set(double x, double y, double z, double w) {
        mData[0] = x;
        mData[1] = y;
        mData[2] = z;
        mData[3] = w;
    }
    double* Buffer() { return mData; }
    const double* Buffer() const { return mData; }
    double& operator[](int index) { return mData[index]; }
    const double& operator[](int index) const { return mData[index]; }

    FbxVector4& AddScalarInPlace(double s);
    FbxVector4& SubtractScalarInPlace(double s);
    FbxVector4& MultiplyInPlace(double s);
    FbxVector4& DivideInPlace(double s);
    FbxVector4& AddInPlace(const FbxVector4& v);
    FbxVector4& SubtractInPlace(const FbxVector4& v);
    FbxVector4& MultiplyComponentsInPlace(const FbxVector4& v);
    FbxVector4& DivideComponentsInPlace(const FbxVector4& v);
    FbxVector4 AddScalar(double s) const;
    FbxVector4 SubtractScalar(double s) const;
    FbxVector4 MultiplyScalar(double s) const;
    FbxVector4 DivideScalar(double s) const;
    FbxVector4 Add(const FbxVector4& v) const;
    FbxVector4 Subtract(const FbxVector4& v) const;
    FbxVector4 MultiplyComponents(const FbxVector4& v) const;
    FbxVector4 DivideComponents(const FbxVector4& v) const;
    /// Flips the sign bit of all four components (0 becomes -0).
    FbxVector4 Negate() const;

    double SquareLength() const;
    double Length() const;
    double Distance(const FbxVector4& v) const;
    double DotProduct(const FbxVector4& v) const;
    /// This × v over x, y, z; w of the result is 1.
    FbxVector4 CrossProduct(const FbxVector4& v) const;
    /// Divides x, y, z by their length; a length of exactly 0 sets them to 0.
    /// w is never touched.
    void Normalize();

    /// 0 when equal. A nonzero tolerance compares |difference| of x, y, z
    /// (a NaN difference does not count); tolerance 0 compares the bytes of
    /// x, y, z and answers -1 or 1 by the first differing unsigned byte.
    int CompareWithTolerance(const FbxVector4& v, double tolerance) const;
    /// x, y, z within 1e-6 of each other.
    bool Equals(const FbxVector4& v) const { return CompareWithTolerance(v, 1e-6) == 0; }
    bool Differs(const FbxVector4& v) const { return !Equals(v); }
    /// True when each of the four components, in order x, y, z, w, differs
    /// from v's by at most `tolerance` (inclusive); a NaN difference fails.
    bool IsNearlyEqual(const FbxVector4& v, double tolerance) const;
    /// True when the first `count` components are bitwise +0.0; counts are
    /// clamped to 0..4.
    bool IsZero(int count = 4) const;
    /// Sets each of x, y, z that is NaN or beyond the largest finite double
    /// to 0; w is not looked at.
    void ClearNonFinite();

    /// XYZ Euler angles in degrees (w = 0) of the rotation `quaternion`.
    void SetEulerFromQuaternion(const FbxQuaternion& quaternion);
    /// Euler angles (degrees) into out's x, y, z that turn the direction
    /// a→b into the direction a→c; out's w is kept. Always true.
    static bool EulerBetweenDirections(const FbxVector4& a, const FbxVector4& b, const FbxVector4& c,
                                       FbxVector4& out);

    double mData[4];
};

/// The part of `a` perpendicular to `b`: a − b × ((a·b)/(b·b)), dot products
/// over x, y, z and the scaling over all four components. b's x, y, z must
/// not all be 0 (the factor is otherwise not finite).
FbxVector4 FbxVectorRejection(const FbxVector4& a, const FbxVector4& b);

/// The largest finite double, 1.7976931348623157e308.
double FbxDoubleMax();
/// Sets `value` to 0 when it is NaN or outside ± the largest finite double.
void FbxClearNonFiniteDouble(double& value);
double FbxLength3(double x, double y, double z);
/// In-circle test of d against the circle through a, b, c: 12 when the
/// determinant's magnitude is below `tolerance`, 11 when it is at most
/// −tolerance, else 1.
int FbxInCircleTest(const FbxVector2& a, const FbxVector2& b, const FbxVector2& c, const FbxVector2& d,
                    double tolerance);

/// In-place conveniences on 2-vectors, without a result.
inline void FbxVector2AddInPlace(FbxVector2& target, const FbxVector2& v) { target.AddInPlace(v); }
inline void FbxVector2ScaleInPlace(FbxVector2& target, double s) { target.MultiplyInPlace(s); }
inline void FbxVector2Assign(FbxVector2& target, const FbxVector2& source) { target = source; }

}  // namespace orvan
