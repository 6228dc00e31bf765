/*
 * Computes lengths, weighted sums, means, unit directions, angles, rotations, interpolated vectors
 * and quadratic roots for the kernel's plain point records. Direction work starts at
 * FbxGeomMakeUnit, which decides whether a vector is long enough to have a direction and records
 * the answer in `valid`; several later functions test that flag instead of measuring again.
 * Interpolation chains the pieces: both inputs are made unit, one is turned towards the other
 * about their cross product, and the result is rescaled. The functions keep no state between
 * calls, and bad input is reported through a flag, a count or a neutral value.
 */
#include "geometry/convert/kernel/geom_vector.h"

#include <cmath>

namespace orvan {
namespace {

// Scalar is deduced from the weights, so float points are summed with float weights and never pass
// through double.
template <typename Point, typename Scalar>
Point WeightedSumOf(const Scalar* weights, const Point* points, int count) {
    if (!weights || !points || count <= 0) return Point{};
    Point sum = points[0] * weights[0];
    for (int i = 1; i < count; ++i) sum = sum + points[i] * weights[i];
    return sum;
}

// Scalar appears in no parameter and cannot be deduced, so callers must name it; it sets the
// precision of the reciprocal.
template <typename Point, typename Scalar>
Point MeanOf(const Point* points, int count) {
    if (!points || count <= 0) return Point{};
    Point sum = points[0];
    for (int i = 1; i < count; ++i) sum = sum + points[i];
    return sum * (Scalar(1) / static_cast<Scalar>(count));
}

FbxGeomUnitVector3d Invalid() { return {0.0, 0.0, 0.0, 0}; }

}  // namespace

double FbxGeomLength(const FbxGeomPoint2d& a) { return std::sqrt(FbxGeomLengthSquared(a)); }
double FbxGeomLength(const FbxGeomPoint3d& a) { return std::sqrt(FbxGeomLengthSquared(a)); }
float FbxGeomLength(const FbxGeomPoint2f& a) { return std::sqrt(FbxGeomLengthSquared(a)); }
float FbxGeomLength(const FbxGeomPoint3f& a) { return std::sqrt(FbxGeomLengthSquared(a)); }

FbxGeomPoint2d FbxGeomWeightedSum(const double* w, const FbxGeomPoint2d* p, int n) { return WeightedSumOf(w, p, n); }
FbxGeomPoint3d FbxGeomWeightedSum(const double* w, const FbxGeomPoint3d* p, int n) { return WeightedSumOf(w, p, n); }
FbxGeomPoint2f FbxGeomWeightedSum(const float* w, const FbxGeomPoint2f* p, int n) { return WeightedSumOf(w, p, n); }
FbxGeomPoint3f FbxGeomWeightedSum(const float* w, const FbxGeomPoint3f* p, int n) { return WeightedSumOf(w, p, n); }
FbxGeomPoint4d FbxGeomWeightedSum(const double* w, const FbxGeomPoint4d* p, int n) { return WeightedSumOf(w, p, n); }

FbxGeomPoint2d FbxGeomMean(const FbxGeomPoint2d* p, int n) { return MeanOf<FbxGeomPoint2d, double>(p, n); }
FbxGeomPoint3d FbxGeomMean(const FbxGeomPoint3d* p, int n) { return MeanOf<FbxGeomPoint3d, double>(p, n); }
FbxGeomPoint2f FbxGeomMean(const FbxGeomPoint2f* p, int n) { return MeanOf<FbxGeomPoint2f, float>(p, n); }
FbxGeomPoint3f FbxGeomMean(const FbxGeomPoint3f* p, int n) { return MeanOf<FbxGeomPoint3f, float>(p, n); }
FbxGeomPoint4d FbxGeomMean(const FbxGeomPoint4d* p, int n) { return MeanOf<FbxGeomPoint4d, double>(p, n); }

// Reads 3·count doubles, so the array must hold at least that many.
FbxGeomPoint3d FbxGeomMeanOfTriples(const double* xyz, int count) {
    if (!xyz || count <= 0) return {};
    FbxGeomPoint3d sum = {xyz[0], xyz[1], xyz[2]};
    for (int i = 1; i < count; ++i) sum = sum + FbxGeomPoint3d{xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
    return sum * (1.0 / count);
}

// A NaN difference compares false, so NaN is near nothing and two equal infinities are not near
// each other. With t = 0 even identical values fail.
bool FbxGeomNearEqual(double a, double b, double t) { return std::fabs(a - b) < t; }
bool FbxGeomNearEqual(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b, double t) {
    return FbxGeomNearEqual(a.x, b.x, t) && FbxGeomNearEqual(a.y, b.y, t);
}
bool FbxGeomNearEqual(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b, double t) {
    return FbxGeomNearEqual(a.x, b.x, t) && FbxGeomNearEqual(a.y, b.y, t) && FbxGeomNearEqual(a.z, b.z, t);
}

FbxGeomUnitVector3d FbxGeomMakeUnit(double x, double y, double z) {
    double s = x * x + y * y + z * z;
    // Only overflow from finite components is rescued. For (1e200, 0, 0) s is infinite, m is
    // 1e200, and the scaled vector (1, 0, 0) gives s = 1.
    if (std::isinf(s) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
        // The squares overflowed: scale down first, so a long finite vector
        // still gives its direction rather than NaN marked valid.
        const double m = FbxGeomMax(std::fabs(x), std::fabs(y), std::fabs(z));
        x /= m;
        y /= m;
        z /= m;
        s = x * x + y * y + z * z;
    }
    // Written as a negated comparison so that a NaN sum is refused too; the second test catches an
    // infinite component, which the rescaling above leaves alone.
    if (!(s > FbxGeomTolerances::kDistanceSquared) || !std::isfinite(s)) return Invalid();
    const double r = 1.0 / std::sqrt(s);
    return {x * r, y * r, z * r, 1};
}

FbxGeomUnitVector3d FbxGeomMakeUnit(const FbxGeomPoint3d& p) { return FbxGeomMakeUnit(p.x, p.y, p.z); }

void FbxGeomNormalize(FbxGeomUnitVector3d& u) { u = FbxGeomMakeUnit(u.x, u.y, u.z); }

bool FbxGeomNormalize(FbxGeomPoint2d& p) {
    const double length = FbxGeomLength(p);
    // Unlike FbxGeomMakeUnit, a length of exactly the tolerance is accepted, and a finite vector
    // whose squares overflow is refused rather than rescaled.
    if (!(length >= FbxGeomTolerances::kDistance) || !std::isfinite(length)) return false;
    p.x /= length;
    p.y /= length;
    return true;
}

FbxGeomPoint3d FbxGeomPerpendicular(const FbxGeomPoint3d& m) {
    // A vector that is not parallel to m, crossed with m; the sign flip keeps
    // t off m when all three components are equal.
    const double z = (m.x * m.y > 0.0 && m.z * m.y > 0.0) ? -m.z : m.z;
    return FbxGeomCross(FbxGeomPoint3d{z, m.x, m.y}, m);
}

double FbxGeomAngle(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos would give
    // NaN, hence the clamp.
    return std::acos(FbxGeomClamp(FbxGeomDot(a, b), -1.0, 1.0));
}

bool FbxGeomCheckedAngle(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b, double& angle) {
    if (!a.valid || !b.valid) {
        angle = kFbxGeomHalfPi;
        return false;
    }
    angle = FbxGeomAngle(a, b);
    return true;
}

double FbxGeomSignedAngle(const FbxGeomUnitVector3d& n, const FbxGeomPoint3d& p, const FbxGeomPoint3d& q,
                          bool positive) {
    if (!n.valid) return 0.0;
    double angle = std::atan2(FbxGeomDot(n, q), FbxGeomDot(n, p));
    if (positive && angle < 0.0) angle += kFbxGeomTwoPi;
    return angle;
}

// `t` is a cosine, near 1 for a strict test. The absolute value makes opposite directions count as
// parallel.
bool FbxGeomIsParallel(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b, double t) {
    return a.valid && b.valid && std::fabs(FbxGeomDot(a, b)) >= t;
}

// Here `t` is the sine of the allowed deviation from a right angle, so a strict test uses a value
// near 0.
bool FbxGeomIsPerpendicular(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b, double t) {
    return a.valid && b.valid && std::fabs(FbxGeomDot(a, b)) <= t;
}

FbxGeomPoint3d FbxGeomParallelComponent(const FbxGeomPoint3d& p, const FbxGeomUnitVector3d& n) {
    return FbxGeomToPoint(n) * FbxGeomDot(p, n);
}

FbxGeomPoint3d FbxGeomPerpendicularComponent(const FbxGeomPoint3d& p, const FbxGeomUnitVector3d& n) {
    return p - FbxGeomParallelComponent(p, n);
}

// Only the part of `p` across the axis turns; the part along it is kept. For p = (1, 0, 2) about Z
// by π/2, along is (0, 0, 2), across is (1, 0, 0), and the result is (0, 1, 2) up to rounding.
FbxGeomPoint3d FbxRotateAboutAxis(const FbxGeomPoint3d& p, const FbxGeomUnitVector3d& n, double angle) {
    if (!n.valid) return p;
    const FbxGeomPoint3d along = FbxGeomParallelComponent(p, n);
    const FbxGeomPoint3d across = p - along;
    return along + across * std::cos(angle) + FbxGeomCross(FbxGeomToPoint(n), across) * std::sin(angle);
}

FbxGeomUnitVector3d FbxSlerpDirection(const FbxGeomUnitVector3d& a, const FbxGeomUnitVector3d& b, double f) {
    if (!a.valid || !b.valid) return a;
    // The cross product vanishes for equal and for opposite directions alike, so an invalid axis
    // needs the angle below to tell the two apart.
    const FbxGeomUnitVector3d axis = FbxGeomMakeUnit(FbxGeomCross(a, b));
    const double full = FbxGeomAngle(a, b);
    const double theta = f * full;
    FbxGeomPoint3d turned;
    if (axis.valid) {
        turned = FbxRotateAboutAxis(FbxGeomToPoint(a), axis, theta);
    } else if (full > kFbxGeomHalfPi) {
        // Opposite directions: any axis across a will do.
        turned = FbxRotateAboutAxis(FbxGeomToPoint(a), FbxGeomMakeUnit(FbxGeomPerpendicular(FbxGeomToPoint(a))),
                                    theta);
    } else {
        return a;
    }
    // Rotation preserves length, so the result is marked valid without being normalised again.
    return {turned.x, turned.y, turned.z, 1};
}

// Direction and length are blended separately: (2, 0, 0) and (0, 4, 0) at f = 0.5 give the
// diagonal direction with length 3, about (2.12, 2.12, 0). A plain linear blend would be shorter.
FbxGeomPoint3d FbxInterpolateVector(const FbxGeomPoint3d& a, const FbxGeomPoint3d& b, double f) {
    const FbxGeomUnitVector3d direction = FbxSlerpDirection(FbxGeomMakeUnit(a), FbxGeomMakeUnit(b), f);
    return FbxGeomToPoint(direction) * ((1.0 - f) * FbxGeomLength(a) + f * FbxGeomLength(b));
}

int FbxSolveQuadratic(double a, double b, double c, double roots[2]) {
    constexpr double kTolerance = 1e-12;
    if (!roots || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return 0;
    int count = 0;
    // A negligible leading coefficient makes the equation linear: 0, 2, −6 gives the single root
    // 3.
    if (std::fabs(a) < kTolerance) {
        if (std::fabs(b) < kTolerance) return 0;
        roots[0] = -c / b;
        count = 1;
    } else {
        const double h = b / (2.0 * a);
        const double ah2 = a * h * h;
        // The linear term hardly matters here, so the equation is solved as a·x² + c = 0, with
        // roots symmetric about zero.
        if (std::fabs(ah2) < kTolerance) {
            if (std::fabs(c) < kTolerance) {
                roots[0] = roots[1] = 0.0;
                return 2;
            }
            const double q = -c / a;
            if (!(q > 0.0)) return 0;
            roots[0] = -std::sqrt(q);
            roots[1] = std::sqrt(q);
            count = 2;
        } else {
            // The two roots without the cancellation of the schoolbook formula.
            const double k = c / ah2;
            // k equals 4ac/b², so 1 − k carries the sign of the discriminant. When it is zero the
            // double root is stored twice and counted as 2.
            if (1.0 - k < 0.0) return 0;
            // d is at most −1, so the division by it below cannot be by zero. For x² − 3x + 2, h =
            // −1.5, k = 8/9 and d = −4/3, giving r1 = 2 and r2 = 1.
            const double d = -1.0 - std::sqrt(1.0 - k);
            const double r1 = h * d;
            const double r2 = k * h / d;
            roots[0] = FbxGeomMin(r1, r2);
            roots[1] = FbxGeomMax(r1, r2);
            count = 2;
        }
    }
    // `roots` may already have been written when this answers 0, so callers must go by the count.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(roots[i])) return 0;  // an overflow is no root
    return count;
}

}  // namespace orvan
