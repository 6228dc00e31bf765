/*
 * Checks vector helpers on small inputs whose results can be worked out by hand: unit vectors,
 * means and weighted sums, minimum and clamp, rotation and interpolation, angles, and quadratic
 * roots. Beside ordinary values, the cases probe the edges of the helpers: input too short or not
 * finite, signed zeros, invalid unit vectors and rounding. A unit vector carries a valid flag, and
 * helpers given an invalid one are expected to fall back to a defined result. Exact comparison is
 * used where a helper must return a value untouched or a fixed fallback, and a tolerance where
 * square roots or trigonometry round. The tests share no state, so their order does not matter.
 */
#include "geometry/convert/kernel/geom_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace orvan {
namespace {

using Tol = FbxGeomTolerances;
constexpr double kQNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tolerance is absolute and applies to each coordinate alone. The default leaves room for sine
// and cosine rounding; the unit vector test narrows it to 1e-15.
void ExpectNear(const FbxGeomPoint3d& got, double x, double y, double z, double t = 1e-12) {
    EXPECT_NEAR(got.x, x, t);
    EXPECT_NEAR(got.y, y, t);
    EXPECT_NEAR(got.z, z, t);
}

TEST(GeomVectorTest, AngleToleranceConstantsAreItsSineAndCosine) {
    // The limit is 1e-5 degrees, about 1.75e-7 radians. Its cosine is about 1 − 1.5e-14, which a
    // double still tells from 1 because its steps just below 1 are 1.1e-16.
    EXPECT_DOUBLE_EQ(Tol::kAngle, FbxGeomDegreesToRadians(1e-5));
    EXPECT_DOUBLE_EQ(Tol::kAngleSine, std::sin(Tol::kAngle));
    EXPECT_DOUBLE_EQ(Tol::kAngleSineSquared, std::sin(Tol::kAngle) * std::sin(Tol::kAngle));
    EXPECT_DOUBLE_EQ(Tol::kAngleCosine, std::cos(Tol::kAngle));
    EXPECT_DOUBLE_EQ(Tol::kAngleCosineSquared, std::cos(Tol::kAngle) * std::cos(Tol::kAngle));
    EXPECT_LT(Tol::kAngleCosine, 1.0);  // a cosine of exactly 1 would call no two directions parallel but equal ones
}

TEST(GeomVectorTest, UnitVectorsAreValidOnlyForVectorsLongEnough) {
    const double r = std::sqrt(0.5);
    // Invalid rows expect zeros, valid rows the input divided by its length: (0, −3, 4) has length
    // 5 and gives (0, −0.6, 0.8).
    const struct {
        double x, y, z;
        bool valid;
        double ux, uy, uz;
    } kCases[] = {
        {1e-13, 0, 0, false, 0, 0, 0},  // squared length 1e-26, below 1e-24
        {1e-11, 0, 0, true, 1, 0, 0},
        {0, -3, 4, true, 0, -0.6, 0.8},
        {1e200, 1e200, 0, true, r, r, 0},  // the squares overflow; the direction does not
        {kQNaN, 0, 0, false, 0, 0, 0},
        {kInf, 1, 0, false, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.z);
        const FbxGeomUnitVector3d u = FbxGeomMakeUnit(c.x, c.y, c.z);
        EXPECT_EQ(u.valid != 0, c.valid);
        ExpectNear(FbxGeomToPoint(u), c.ux, c.uy, c.uz, 1e-15);
        // Being near zero is not enough here: an invalid result must hold exact zeros, so that NaN
        // or infinite input does not leak into later arithmetic.
        if (!c.valid) { EXPECT_EQ(FbxGeomToPoint(u), (FbxGeomPoint3d{0, 0, 0})); }
    }
    const FbxGeomUnitVector3d negated = -FbxGeomMakeUnit(0, 0, 2);
    EXPECT_EQ(negated.valid, 1);
    EXPECT_EQ(negated.z, -1.0);
    // The flag already says valid although the length is 5, so normalizing has to rescale and may
    // not return early on the flag.
    FbxGeomUnitVector3d stretched = {0, 5, 0, 1};
    FbxGeomNormalize(stretched);
    EXPECT_EQ(stretched.y, 1.0);

    // The two-dimensional form works in place and reports through its return value. On failure it
    // leaves the point as it was, where the three-dimensional form gives zeros.
    const struct {
        FbxGeomPoint2d p;
        bool ok;
        FbxGeomPoint2d after;
    } k2d[] = {{{3, 4}, true, {0.6, 0.8}}, {{5e-13, 0}, false, {5e-13, 0}}, {{kQNaN, 1}, false, {kQNaN, 1}}};
    for (const auto& c : k2d) {
        FbxGeomPoint2d p = c.p;
        EXPECT_EQ(FbxGeomNormalize(p), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(p.x, c.after.x);
            EXPECT_DOUBLE_EQ(p.y, c.after.y);
        } else {
            // The bytes are compared because NaN is unequal to itself, so comparing x with x would
            // fail even for an untouched point.
            EXPECT_EQ(std::memcmp(&p, &c.p, sizeof(p)), 0);  // unchanged, NaN included
        }
    }
}

TEST(GeomVectorTest, FloatFamiliesRoundEveryStepToFloat) {
    // Floats near 1e8 are 8 apart, so adding 1 is lost and −1e8 then brings the sum to 0. In
    // double the 1 survives, and the mean is 1/3.
    const FbxGeomPoint2f pf[3] = {{1e8f, 2}, {1, 2}, {-1e8f, 2}};
    const FbxGeomPoint2d pd[3] = {{1e8, 2}, {1, 2}, {-1e8, 2}};
    EXPECT_EQ(FbxGeomMean(pf, 3).x, 0.0f);  // 1e8 + 1 is 1e8 in float
    EXPECT_FLOAT_EQ(FbxGeomMean(pf, 3).y, 2.0f);
    EXPECT_DOUBLE_EQ(FbxGeomMean(pd, 3).x, 1.0 / 3.0);
    const double triples[6] = {1, 2, 3, 3, 4, 5};
    // The count is in triples, not doubles: the six values are two points, and x is (1 + 3) / 2 =
    // 2.
    EXPECT_EQ(FbxGeomMeanOfTriples(triples, 2), (FbxGeomPoint3d{2, 3, 4}));
    EXPECT_EQ(FbxGeomMean(static_cast<const FbxGeomPoint3d*>(nullptr), 3), (FbxGeomPoint3d{0, 0, 0}));
    const double w[3] = {2, -1, 0.5};
    const FbxGeomPoint4d p4[3] = {{1, 1, 1, 1}, {2, 0, 0, 1}, {0, 0, 4, 2}};
    // The fourth coordinate is summed like the others and not divided out: z is 2·1 − 1·0 + 0.5·4
    // = 4, and w is 2·1 − 1·1 + 0.5·2 = 2.
    const FbxGeomPoint4d sum = FbxGeomWeightedSum(w, p4, 3);
    EXPECT_EQ(sum.x, 0.0);
    EXPECT_EQ(sum.z, 4.0);
    EXPECT_EQ(sum.w, 2.0);
    EXPECT_EQ(FbxGeomFromHomogeneous({2, 4, 6, 2}), (FbxGeomPoint3d{1, 2, 3}));
}

TEST(GeomVectorTest, MinimumAndMaximumKeepTheFirstOfEqualValues) {
    // 0.0 and −0.0 compare equal, so the sign bit is what shows which argument came back.
    EXPECT_FALSE(std::signbit(FbxGeomMin(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(FbxGeomMin(-0.0, 0.0)));
    EXPECT_FALSE(std::signbit(FbxGeomMax(0.0, -0.0, -0.0, -0.0)));
    EXPECT_EQ(FbxGeomMin(3, 1, 2, 1), 1.0);
    EXPECT_EQ(FbxGeomClamp(5, 0, 1), 1.0);
    EXPECT_EQ(FbxGeomClamp(-5, 2, 1), 2.0);  // inverted range: the low bound wins
    EXPECT_TRUE(FbxGeomNearEqual(1.0, 1.0 + 0.5e-6, 1e-6));
    // 0.25 is exact in binary, so the difference is exactly the tolerance and no rounding can
    // decide the outcome.
    EXPECT_FALSE(FbxGeomNearEqual(0.0, 0.25, 0.25));  // a difference equal to t is not near
}

TEST(GeomVectorTest, PerpendicularIsAcrossTheVector) {
    // The axes and the vectors with equal components are the risky ones: a helper that crossed
    // with one fixed direction would get zero for a vector along it.
    const FbxGeomPoint3d kVectors[] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 1}, {-1, 2, 3}, {2, 2, 2}, {0, 1, 0}};
    for (const FbxGeomPoint3d& m : kVectors) {
        SCOPED_TRACE(::testing::Message() << m.x << ", " << m.y << ", " << m.z);
        const FbxGeomPoint3d p = FbxGeomPerpendicular(m);
        EXPECT_NEAR(FbxGeomDot(p, m), 0.0, 1e-12);
        // A zero vector would pass the dot product check as well, so the length has to rule it
        // out.
        EXPECT_GT(FbxGeomLength(p), 0.5);
    }
}

TEST(GeomVectorTest, RotationsAndInterpolation) {
    ExpectNear(FbxRotateAboutAxis({1, 0, 0}, FbxGeomAxisZ, kFbxGeomHalfPi), 0, 1, 0);
    // The part along the axis, z = 5, must survive the half turn; x changes sign.
    ExpectNear(FbxRotateAboutAxis({1, 0, 5}, FbxGeomAxisZ, kFbxGeomPi), -1, 0, 5);
    EXPECT_EQ(FbxRotateAboutAxis({1, 2, 3}, FbxGeomMakeUnit(0, 0, 0), 1.0), (FbxGeomPoint3d{1, 2, 3}));

    const double r = std::sqrt(0.5);
    ExpectNear(FbxGeomToPoint(FbxSlerpDirection(FbxGeomAxisX, FbxGeomAxisY, 0.5)), r, r, 0);
    ExpectNear(FbxGeomToPoint(FbxSlerpDirection(FbxGeomAxisX, FbxGeomAxisY, 1.0)), 0, 1, 0);
    // Opposite directions turn about some axis across the first.
    const FbxGeomUnitVector3d half = FbxSlerpDirection(FbxGeomAxisX, -FbxGeomAxisX, 0.5);
    EXPECT_EQ(half.valid, 1);
    // Halfway through a half turn is a right angle from the start, whichever axis was chosen.
    EXPECT_NEAR(FbxGeomDot(half, FbxGeomAxisX), 0.0, 1e-12);
    EXPECT_NEAR(FbxGeomLength(FbxGeomToPoint(half)), 1.0, 1e-12);
    // Equal directions, and an invalid input, give the first.
    EXPECT_EQ(FbxGeomToPoint(FbxSlerpDirection(FbxGeomAxisY, FbxGeomAxisY, 0.3)), (FbxGeomPoint3d{0, 1, 0}));
    EXPECT_EQ(FbxSlerpDirection(FbxGeomAxisY, FbxGeomMakeUnit(0, 0, 0), 0.3).y, 1.0);

    // Length and direction are interpolated separately: the length is (2 + 4) / 2 = 3 and the
    // direction lies at 45 degrees. A straight blend would give (1, 2, 0).
    const FbxGeomPoint3d v = FbxInterpolateVector({2, 0, 0}, {0, 4, 0}, 0.5);
    ExpectNear(v, 3 * r, 3 * r, 0);
}

TEST(GeomVectorTest, AnglesAndDirectionTests) {
    double angle = 0;
    EXPECT_TRUE(FbxGeomCheckedAngle(FbxGeomAxisX, FbxGeomAxisY, angle));
    EXPECT_DOUBLE_EQ(angle, kFbxGeomHalfPi);
    EXPECT_FALSE(FbxGeomCheckedAngle(FbxGeomAxisX, FbxGeomMakeUnit(0, 0, 0), angle));
    // A failed call must leave the output alone, so the value from the call before is still there.
    EXPECT_EQ(angle, kFbxGeomHalfPi);
    // Rounding may give a dot product just above 1; the clamp keeps acos defined.
    const FbxGeomUnitVector3d over = {1.0000000000000002, 0, 0, 1};
    EXPECT_EQ(FbxGeomAngle(over, FbxGeomAxisX), 0.0);

    const FbxGeomUnitVector3d n = FbxGeomMakeUnit(1, 1, 0);
    // The angle runs from the second argument towards the third. With both axes reversed the two
    // dot products are negative, which gives −3π/4; the last argument moves that to 0..2π by
    // adding 2π, giving 5π/4.
    EXPECT_DOUBLE_EQ(FbxGeomSignedAngle(n, {1, 0, 0}, {0, 1, 0}, false), kFbxGeomPi / 4);
    EXPECT_DOUBLE_EQ(FbxGeomSignedAngle(n, {-1, 0, 0}, {0, -1, 0}, false), -3 * kFbxGeomPi / 4);
    EXPECT_DOUBLE_EQ(FbxGeomSignedAngle(n, {-1, 0, 0}, {0, -1, 0}, true), 5 * kFbxGeomPi / 4);
    EXPECT_EQ(FbxGeomSignedAngle(FbxGeomMakeUnit(0, 0, 0), {1, 0, 0}, {0, 1, 0}, true), 0.0);

    // Half the tolerance must pass. The slope of 1e-5 further down is in radians, about 57 times
    // the limit, and must fail.
    const FbxGeomUnitVector3d tilted = FbxGeomMakeUnit(FbxRotateAboutAxis({1, 0, 0}, FbxGeomAxisZ, 0.5 * Tol::kAngle));
    EXPECT_TRUE(FbxGeomIsParallel(FbxGeomAxisX, tilted, Tol::kAngleCosine));
    EXPECT_TRUE(FbxGeomIsParallel(FbxGeomAxisX, -FbxGeomAxisX, Tol::kAngleCosine));
    EXPECT_FALSE(FbxGeomIsParallel(FbxGeomAxisX, FbxGeomMakeUnit(1, 1e-5, 0), Tol::kAngleCosine));
    // A cosine limit of 0 is as loose as it gets, and still an invalid vector is parallel to
    // nothing.
    EXPECT_FALSE(FbxGeomIsParallel(FbxGeomAxisX, FbxGeomMakeUnit(0, 0, 0), 0.0));
    EXPECT_TRUE(FbxGeomIsPerpendicular(FbxGeomAxisX, FbxGeomAxisZ, Tol::kAngleSine));
    ExpectNear(FbxGeomPerpendicularComponent({3, 4, 5}, FbxGeomAxisZ), 3, 4, 0);
}

TEST(GeomVectorTest, SolveQuadraticGivesSortedRealRoots) {
    // A double root counts as two equal ones. With a = 0 the equation is linear, so 2x − 4 gives
    // the single root 2, and with b = 0 as well there is none. A negative a must not reverse the
    // order: −x² + 9 gives −3 before 3.
    const struct {
        double a, b, c;
        int count;
        double r0, r1;
    } kCases[] = {
        {1, -3, 2, 2, 1, 2},     {0, 2, -4, 1, 2, 0},   {1, 0, 1, 0, 0, 0},     {0, 0, 5, 0, 0, 0},
        {1, 0, 0, 2, 0, 0},      {1, 0, -4, 2, -2, 2},  {2, -4, 2, 2, 1, 1},    {-1, 0, 9, 2, -3, 3},
        {kQNaN, 1, 1, 0, 0, 0},   {1, kInf, 1, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b << ", " << c.c);
        double roots[2] = {-99, -99};
        ASSERT_EQ(FbxSolveQuadratic(c.a, c.b, c.c, roots), c.count);
        if (c.count > 0) { EXPECT_DOUBLE_EQ(roots[0], c.r0); }
        if (c.count > 1) { EXPECT_DOUBLE_EQ(roots[1], c.r1); }
    }
    // Roots far apart: the small one keeps its digits (the schoolbook formula loses them).
    double roots[2];
    ASSERT_EQ(FbxSolveQuadratic(1, -1e8, 1, roots), 2);
    // Near 1e8 doubles are about 1.5e-8 apart, so subtracting the rounded square root from 1e8 and
    // halving would give about 7.5e-9 instead of 1e-8. The bound of 1e-20 asks for about twelve
    // correct digits.
    EXPECT_NEAR(roots[0], 1e-8, 1e-20);
    EXPECT_DOUBLE_EQ(roots[1], 1e8);
}

}  // namespace
}  // namespace orvan
