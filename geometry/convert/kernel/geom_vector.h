#pragma once

#include <cstdint>

namespace orvan {

/// Points and vectors of the geometry kernel. Plain records; the float forms
/// keep every intermediate result in float precision.
struct FbxGeomPoint2d {
    double x, y;
};
struct FbxGeomPoint3d {
    double x, y, z;
};
struct FbxGeomPoint2f {
    float x, y;
};
struct FbxGeomPoint3f {
    float x, y, z;
};
/// A homogeneous point or any four doubles.
struct FbxGeomPoint4d {
    double x, y, z, w;
};

/// A direction of length 1 with `valid` = 1, or, when it was built from a
/// vector too short (or too ill-formed) to normalise, all zeros with `valid` = 0.
struct FbxGeomUnitVector3d {
    double x, y, z;
    uint8_t valid;
};

/// The tolerances of the kernel, fixed at compile time. The angle tolerance
/// is 1e-5 degrees; its sine and cosine are written out so that no start-up
/// code has to compute them.
struct FbxGeomTolerances {
    static constexpr double kDistance = 1e-12;
    static constexpr double kDistanceSquared = 1e-24;
    static constexpr float kFloatDistance = 1e-6f;
    static constexpr float kFloatDistanceSquared = 1e-12f;
    static constexpr double kGeneral = 1e-5;
    static constexpr double kAngle = 1.7453292519943297e-7;
    static constexpr double kAngleSine = 1.745329251994321e-07;
    static constexpr double kAngleSineSquared = 3.046174197867056e-14;
    static constexpr double kAngleCosine = 0.9999999999999848;
    static constexpr double kAngleCosineSquared = 0.9999999999999696;
};

inline constexpr FbxGeomUnitVector3d FbxGeomAxisX = {1.0, 0.0, 0.0, 1};
inline constexpr FbxGeomUnitVector3d FbxGeomAxisY = {0.0, 1.0, 0.0, 1};
inline constexpr FbxGeomUnitVector3d FbxGeomAxisZ = {0.0, 0.0, 1.0, 1};

constexpr double kFbxGeomPi = 3.141592653589793;
constexpr double kFbxGeomHalfPi = 1.5707963267948966;
constexpr double kFbxGeomTwoPi = 6.283185307179586;

// Sum, difference, scale, division (as a product with the reciprocal) and negation.
inline FbxGeomPoint2d operator+(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) { return {a.x + b.x, a.y + b.y}; }
inline FbxGeomPoint2d operator-(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) { return {a.x - b.x, a.y - b.y}; }
inline FbxGeomPoint2d operator*(const FbxGeomPoint2d& a, double s) { return {a.x * s, a.y * s}; }
inline FbxGeomPoint2d operator*(double s, const FbxGeomPoint2d& a) { return a * s; }
inline FbxGeomPoint2d operator/(const FbxGeomPoint2d& a, double s) { return a * (1.0 / s); }
inline FbxGeomPoint2d operator-(const FbxGeomPoint2d& a) { return {-a.x, -a.y}; }

inline FbxGeomPoint3d operator+(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline FbxGeomPoint3d operator-(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline FbxGeomPoint3d operator*(const FbxGeomPoint3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline FbxGeomPoint3d operator*(double s, const FbxGeomPoint3d& a) { return a * s; }
inline FbxGeomPoint3d operator/(const FbxGeomPoint3d& a, double s) { return a * (1.0 / s); }
inline FbxGeomPoint3d operator-(const FbxGeomPoint3d& a) { return {-a.x, -a.y, -a.z}; }

inline FbxGeomPoint2f operator+(const FbxGeomPoint2f& a, const FbxGeomPoint2f& b) { return {a.x + b.x, a.y + b.y}; }
inline FbxGeomPoint2f operator-(const FbxGeomPoint2f& a, const FbxGeomPoint2f& b) { return {a.x - b.x, a.y - b.y}; }
inline FbxGeomPoint2f operator*(const FbxGeomPoint2f& a, float s) { return {a.x * s, a.y * s}; }
inline FbxGeomPoint2f operator*(float s, const FbxGeomPoint2f& a) { return a * s; }
inline FbxGeomPoint2f operator/(const FbxGeomPoint2f& a, float s) { return a * (1.0f / s); }
inline FbxGeomPoint2f operator-(const FbxGeomPoint2f& a) { return {-a.x, -a.y}; }

inline FbxGeomPoint3f operator+(const FbxGeomPoint3f& a, const FbxGeomPoint3f& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline FbxGeomPoint3f operator-(const FbxGeomPoint3f& a, const FbxGeomPoint3f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline FbxGeomPoint3f operator*(const FbxGeomPoint3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline FbxGeomPoint3f operator*(float s, const FbxGeomPoint3f& a) { return a * s; }
inline FbxGeomPoint3f operator/(const FbxGeomPoint3f& a, float s) { return a * (1.0f / s); }
inline FbxGeomPoint3f operator-(const FbxGeomPoint3f& a) { return {-a.x, -a.y, -a.z}; }

inline FbxGeomPoint4d operator+(const FbxGeomPoint4d& a, const FbxGeomPoint4d& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline FbxGeomPoint4d operator*(const FbxGeomPoint4d& a, double s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }

/// The negation keeps the validity flag.
inline FbxGeomUnitVector3d operator-(const FbxGeomUnitVector3d& a) { return {-a.x, -a.y, -a.z, a.valid}; }

// Exact comparisons.
inline bool operator==(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) { return !(a == b); }
inline bool operator==(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) { return !(a == b); }

// Conversions: widened float points, a 2-D point with z = 0, a homogeneous
// point divided by its fourth value, and the components of a unit vector.
inline FbxGeomPoint2d FbxGeomToDouble(const FbxGeomPoint2f& p) { return {p.x, p.y}; }
inline FbxGeomPoint3d FbxGeomToDouble(const FbxGeomPoint3f& p) { return {p.x, p.y, p.z}; }
inline FbxGeomPoint3d FbxGeomLift(const FbxGeomPoint2d& p) { return {p.x, p.y, 0.0}; }
inline FbxGeomPoint3d FbxGeomFromHomogeneous(const FbxGeomPoint4d& p) {
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}
inline FbxGeomPoint3d FbxGeomToPoint(const FbxGeomUnitVector3d& u) { return {u.x, u.y, u.z}; }

inline double FbxGeomDot(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) { return a.x * b.x + a.y * b.y; }
inline double FbxGeomDot(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float FbxGeomDot(const FbxGeomPoint2f& a, const FbxGeomPoint2f& b) { return a.x * b.x + a.y * b.y; }
inline float FbxGeomDot(const FbxGeomPoint3f& a, const FbxGeomPoint3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double FbxGeomDot(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double FbxGeomDot(const FbxGeomPoint3d& a, const FbxGeomUnitVector3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double FbxGeomDot(const FbxGeomUnitVector3d& a, const FbxGeomPoint3d& b) { return FbxGeomDot(b, a); }

inline double FbxGeomLengthSquared(const FbxGeomPoint2d& a) { return FbxGeomDot(a, a); }
inline double FbxGeomLengthSquared(const FbxGeomPoint3d& a) { return FbxGeomDot(a, a); }
inline float FbxGeomLengthSquared(const FbxGeomPoint2f& a) { return FbxGeomDot(a, a); }
inline float FbxGeomLengthSquared(const FbxGeomPoint3f& a) { return FbxGeomDot(a, a); }
double FbxGeomLength(const FbxGeomPoint2d& a);
double FbxGeomLength(const FbxGeomPoint3d& a);
float FbxGeomLength(const FbxGeomPoint2f& a);
float FbxGeomLength(const FbxGeomPoint3f& a);

inline FbxGeomPoint3d FbxGeomCross(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline FbxGeomPoint3f FbxGeomCross(const FbxGeomPoint3f& a, const FbxGeomPoint3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline FbxGeomPoint3d FbxGeomCross(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b) {
    return FbxGeomCross(FbxGeomToPoint(a), FbxGeomToPoint(b));
}
/// The 2-D cross product a.x·b.y − b.x·a.y.
inline double FbxGeomCross(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) { return a.x * b.y - b.x * a.y; }
inline float FbxGeomCross(const FbxGeomPoint2f& a, const FbxGeomPoint2f& b) { return a.x * b.y - b.x * a.y; }
/// (−y, x): the vector turned a quarter counter-clockwise.
inline FbxGeomPoint2d FbxGeomPerp(const FbxGeomPoint2d& a) { return {-a.y, a.x}; }
inline FbxGeomPoint2f FbxGeomPerp(const FbxGeomPoint2f& a) { return {-a.y, a.x}; }

inline double FbxGeomDistanceSquared(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) {
    return FbxGeomLengthSquared(a - b);
}
inline double FbxGeomDistanceSquared(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) {
    return FbxGeomLengthSquared(a - b);
}
inline float FbxGeomDistanceSquared(const FbxGeomPoint2f& a, const FbxGeomPoint2f& b) {
    return FbxGeomLengthSquared(a - b);
}
inline float FbxGeomDistanceSquared(const FbxGeomPoint3f& a, const FbxGeomPoint3f& b) {
    return FbxGeomLengthSquared(a - b);
}
inline double FbxGeomDistance(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) { return FbxGeomLength(a - b); }
inline double FbxGeomDistance(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) { return FbxGeomLength(a - b); }
inline float FbxGeomDistance(const FbxGeomPoint2f& a, const FbxGeomPoint2f& b) { return FbxGeomLength(a - b); }
inline float FbxGeomDistance(const FbxGeomPoint3f& a, const FbxGeomPoint3f& b) { return FbxGeomLength(a - b); }

/// (a + b)·0.5.
inline FbxGeomPoint2d FbxGeomMidpoint(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) { return (a + b) * 0.5; }
inline FbxGeomPoint3d FbxGeomMidpoint(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b) { return (a + b) * 0.5; }
inline FbxGeomPoint2f FbxGeomMidpoint(const FbxGeomPoint2f& a, const FbxGeomPoint2f& b) { return (a + b) * 0.5f; }
inline FbxGeomPoint3f FbxGeomMidpoint(const FbxGeomPoint3f& a, const FbxGeomPoint3f& b) { return (a + b) * 0.5f; }
inline FbxGeomPoint4d FbxGeomMidpoint(const FbxGeomPoint4d& a, const FbxGeomPoint4d& b) { return (a + b) * 0.5; }

/// a·p + b·q.
inline FbxGeomPoint2d FbxGeomWeightedPair(double a, const FbxGeomPoint2d& p, double b, const FbxGeomPoint2d& q) {
    return p * a + q * b;
}
inline FbxGeomPoint3d FbxGeomWeightedPair(double a, const FbxGeomPoint3d& p, double b, const FbxGeomPoint3d& q) {
    return p * a + q * b;
}
inline FbxGeomPoint2f FbxGeomWeightedPair(float a, const FbxGeomPoint2f& p, float b, const FbxGeomPoint2f& q) {
    return p * a + q * b;
}
inline FbxGeomPoint3f FbxGeomWeightedPair(float a, const FbxGeomPoint3f& p, float b, const FbxGeomPoint3f& q) {
    return p * a + q * b;
}
inline FbxGeomPoint4d FbxGeomWeightedPair(double a, const FbxGeomPoint4d& p, double b, const FbxGeomPoint4d& q) {
    return p * a + q * b;
}

/// Σ weights[i]·points[i], from weights[0]·points[0] on in order; the origin
/// when `count` is not positive or an array is null.
FbxGeomPoint2d FbxGeomWeightedSum(const double* weights, const FbxGeomPoint2d* points, int count);
FbxGeomPoint3d FbxGeomWeightedSum(const double* weights, const FbxGeomPoint3d* points, int count);
FbxGeomPoint2f FbxGeomWeightedSum(const float* weights, const FbxGeomPoint2f* points, int count);
FbxGeomPoint3f FbxGeomWeightedSum(const float* weights, const FbxGeomPoint3f* points, int count);
FbxGeomPoint4d FbxGeomWeightedSum(const double* weights, const FbxGeomPoint4d* points, int count);

/// The sum in order times 1/count (the float reciprocal for float points);
/// the origin when `count` is not positive or `points` is null.
FbxGeomPoint2d FbxGeomMean(const FbxGeomPoint2d* points, int count);
FbxGeomPoint3d FbxGeomMean(const FbxGeomPoint3d* points, int count);
FbxGeomPoint2f FbxGeomMean(const FbxGeomPoint2f* points, int count);
FbxGeomPoint3f FbxGeomMean(const FbxGeomPoint3f* points, int count);
FbxGeomPoint4d FbxGeomMean(const FbxGeomPoint4d* points, int count);
/// The mean of `count` points stored as x, y, z triples in one flat array.
FbxGeomPoint3d FbxGeomMeanOfTriples(const double* xyz, int count);

/// |a − b| < t; for points on every coordinate. A difference equal to t is not near.
bool FbxGeomNearEqual(double a, double b, double t);
bool FbxGeomNearEqual(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b, double t);
bool FbxGeomNearEqual(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b, double t);

// Minimum and maximum keep the first of equal values.
inline double FbxGeomMin(double a, double b) { return b < a ? b : a; }
inline double FbxGeomMax(double a, double b) { return b > a ? b : a; }
inline double FbxGeomMin(double a, double b, double c) { return FbxGeomMin(FbxGeomMin(a, b), c); }
inline double FbxGeomMax(double a, double b, double c) { return FbxGeomMax(FbxGeomMax(a, b), c); }
inline double FbxGeomMin(double a, double b, double c, double d) { return FbxGeomMin(FbxGeomMin(a, b, c), d); }
inline double FbxGeomMax(double a, double b, double c, double d) { return FbxGeomMax(FbxGeomMax(a, b, c), d); }
/// `value` held to [low, high]; low wins when the range is inverted.
inline double FbxGeomClamp(double value, double low, double high) {
    return value < low ? low : (value > high ? high : value);
}
inline double FbxGeomDegreesToRadians(double degrees) { return degrees * 0.017453292519943295; }
inline double FbxGeomRadiansToDegrees(double radians) { return radians * 57.29577951308232; }

/// The unit vector of (x, y, z): valid when x² + y² + z² exceeds 1e-24, else
/// all zeros and invalid (NaN and infinite components give invalid vectors).
FbxGeomUnitVector3d FbxGeomMakeUnit(double x, double y, double z);
FbxGeomUnitVector3d FbxGeomMakeUnit(const FbxGeomPoint3d& p);
/// Normalises the components again, with the same rules.
void FbxGeomNormalize(FbxGeomUnitVector3d& u);
/// Divides `p` by its length; false, with `p` unchanged, when the length is
/// below the distance tolerance or not a number.
[[nodiscard]] bool FbxGeomNormalize(FbxGeomPoint2d& p);

/// A vector perpendicular to `m` (zero for the zero vector).
FbxGeomPoint3d FbxGeomPerpendicular(const FbxGeomPoint3d& m);
/// The angle between two unit vectors, from their dot product held to [−1, 1].
double FbxGeomAngle(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b);
/// As FbxGeomAngle; false with an angle of π/2 when either vector is invalid.
bool FbxGeomCheckedAngle(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b, double& angle);
/// atan2(n·q, n·p), plus 2π when `positive` is asked and the value is
/// negative; 0 for an invalid `n`.
double FbxGeomSignedAngle(const FbxGeomUnitVector3d& n, const FbxGeomPoint3d& p, const FbxGeomPoint3d& q,
                          bool positive);
/// Both valid and |a·b| ≥ t (parallel), or |a·b| ≤ t (perpendicular).
bool FbxGeomIsParallel(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b, double t);
bool FbxGeomIsPerpendicular(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b, double t);

/// n·(p·n), the part of `p` along the unit vector `n`, and what is left of `p`.
FbxGeomPoint3d FbxGeomParallelComponent(const FbxGeomPoint3d& p, const FbxGeomUnitVector3d& n);
FbxGeomPoint3d FbxGeomPerpendicularComponent(const FbxGeomPoint3d& p, const FbxGeomUnitVector3d& n);

/// `p` turned by `angle` radians about the unit axis `n` (right-handed); `p`
/// itself for an invalid axis.
FbxGeomPoint3d FbxRotateAboutAxis(const FbxGeomPoint3d& p, const FbxGeomUnitVector3d& n, double angle);
/// The direction a fraction `f` of the way from `a` to `b` along the great
/// circle; `a` when either is invalid.
FbxGeomUnitVector3d FbxSlerpDirection(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b, double f);
/// The slerped direction of `a` and `b` with the interpolated length.
FbxGeomPoint3d FbxInterpolateVector(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b, double f);

/// Real roots of a·x² + b·x + c in ascending order into `roots`; answers
/// their count (0, 1 or 2). Coefficients that are not finite give 0.
int FbxSolveQuadratic(double a, double b, double c, double roots[2]);

}  // namespace orvan
