/*
 * Checks the vector classes against fixed inputs with known answers, many of them exact. The cases
 * concentrate on where the four-component class treats w differently from x, y and z, and on NaN,
 * infinity and negative zero. ExpectVectorValues does the comparison wherever a whole vector is
 * checked. The tests share no state and can run in any order.
 */
#include "core/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/quaternion.h"

namespace orvan {
namespace {

// A tolerance of 0 asks for exact values. Even then 0.0 and -0.0 pass as equal, so the sign of a
// zero needs signbit, and a NaN component fails.
void ExpectVectorValues(const FbxVector4& v, double x, double y, double z, double w,
                        double tolerance = 1e-12) {
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
    EXPECT_NEAR(v[3], w, tolerance);
}

TEST(FbxVector4, MetricsUseXyzOnly) {
    FbxVector4 v(0, 0, 0, 7);
    // The length over x, y and z is 0 here, and the vector has to come back unchanged instead of
    // divided by it.
    v.Normalize();
    ExpectVectorValues(v, 0, 0, 0, 7, 0);
    v.Set(3, 0, 4, 9);
    // The length is sqrt(9 + 16) = 5, which gives 0.6 and 0.8, while w stays 9.
    v.Normalize();
    ExpectVectorValues(v, 0.6, 0, 0.8, 9);
    // Both inputs carry 5 in w, yet the product has 1 there.
    ExpectVectorValues(FbxVector4(1, 0, 0, 5).CrossProduct(FbxVector4(0, 1, 0, 5)), 0, 0, 1, 1, 0);
    EXPECT_EQ(FbxVector4(1, 2, 2, 100).Length(), 3.0);
    EXPECT_EQ(FbxVector4(1, 2, 3, 100).DotProduct(FbxVector4(1, 1, 1, 100)), 6.0);
    EXPECT_EQ(FbxVector4(1, 2, 2, 0).Distance(FbxVector4(0, 0, 0, 50)), 3.0);
    // Arithmetic, by contrast, works on all four.
    ExpectVectorValues(FbxVector4(1, 2, 3, 4).Add(FbxVector4(1, 1, 1, 1)).MultiplyScalar(2), 4, 6, 8, 10, 0);
    ExpectVectorValues(FbxVector4(1, 2, 3, 4).DivideComponents(FbxVector4(1, 2, 3, 4)), 1, 1, 1, 1, 0);
}

TEST(FbxVector4, Comparisons) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A difference of 5e-7 still counts as equal and one of 1e-5 does not; w may differ freely.
    EXPECT_TRUE(FbxVector4(1, 2, 3, 0).Equals(FbxVector4(1.0000005, 2, 3, 99)));
    EXPECT_TRUE(FbxVector4(1, 2, 3, 0).Differs(FbxVector4(1.00001, 2, 3, 0)));
    // With a tolerance of 0 the two zeros differ, although == calls them equal.
    EXPECT_NE(FbxVector4(0.0, 1, 1, 0).CompareWithTolerance(FbxVector4(-0.0, 1, 1, 0), 0), 0);
    EXPECT_EQ(FbxVector4(0.0, 1, 1, 0).CompareWithTolerance(FbxVector4(-0.0, 1, 1, 0), 1e-6), 0);
    EXPECT_EQ(FbxVector4(nan, 1, 1, 0).CompareWithTolerance(FbxVector4(nan, 1, 1, 5), 0), 0);
    EXPECT_EQ(FbxVector4(nan, 1, 1, 0).CompareWithTolerance(FbxVector4(0, 1, 1, 0), 1e-6), 0);  // NaN is not "greater"
    EXPECT_EQ(FbxVector4(1, 0, 0, 0).CompareWithTolerance(FbxVector4(1, 0, 0, 0), 0), 0);
    // Only the size of the answer is fixed here; which operand sorts first is left open.
    const int order = FbxVector4(1, 0, 0, 0).CompareWithTolerance(FbxVector4(2, 0, 0, 0), 0);
    EXPECT_TRUE(order == 1 || order == -1);

    // 0.5 has an exact binary form, so both differences land precisely on the limit.
    EXPECT_TRUE(FbxVector4(1, 2, 3, 4).IsNearlyEqual(FbxVector4(1.5, 2, 3, 4.5), 0.5));  // inclusive, w counts
    EXPECT_FALSE(FbxVector4(1, 2, 3, 4).IsNearlyEqual(FbxVector4(1, 2, 3, 4.6), 0.5));
    EXPECT_FALSE(FbxVector4(1, 2, 3, nan).IsNearlyEqual(FbxVector4(1, 2, 3, nan), 0.5));

    // The argument is how many leading components are examined. A negative zero does not pass as
    // zero, and examining none succeeds.
    EXPECT_TRUE(FbxVector4(0, 0, 0, 0).IsZero(4));
    EXPECT_FALSE(FbxVector4(0, -0.0, 0, 0).IsZero(4));
    EXPECT_TRUE(FbxVector4(0, 0, 0, 1).IsZero(3));
    EXPECT_TRUE(FbxVector4(1, 1, 1, 1).IsZero(0));
    EXPECT_FALSE(FbxVector4(0, 0, 0, 1).IsZero(9));  // clamped to four components

    // Subtracting from 0 would give +0.0, so this holds only if the sign itself is flipped, in w
    // too.
    const FbxVector4 negated = FbxVector4(0, 0, 0, 0).Negate();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::signbit(negated[i]));

    FbxVector4 v(nan, HUGE_VAL, -HUGE_VAL, nan);
    v.ClearNonFinite();
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 0.0);
    EXPECT_TRUE(std::isnan(v[3]));  // w is not looked at
}

TEST(FbxVector2, ExactAndUnguarded) {
    EXPECT_FALSE(FbxVector2(1, 2).Equals(FbxVector2(1.0000005, 2)));
    EXPECT_TRUE(FbxVector2(1, 2).Equals(FbxVector2(1, 2)));
    FbxVector2 zero;
    // FbxVector4 keeps a zero vector as it is; this class divides by the length and yields NaN.
    zero.Normalize();
    EXPECT_TRUE(std::isnan(zero[0]) && std::isnan(zero[1]));
    FbxVector2 v(3, 4);
    EXPECT_EQ(v.Length(), 5.0);
    EXPECT_EQ(v.SquareLength(), 25.0);
    EXPECT_EQ(v.DotProduct(FbxVector2(1, 1)), 7.0);
    v.Normalize();
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_FALSE(FbxVector2(-0.0, 0).IsZero(1));
    // The signs swap to (0.0, -0.0), so the first component passes and the second does not.
    EXPECT_TRUE(FbxVector2(-0.0, 0).Negate().IsZero(1));
    EXPECT_FALSE(FbxVector2(-0.0, 0).Negate().IsZero(2));
    FbxVector2 w(std::nan(""), 1);
    w.ClearNonFinite();
    EXPECT_TRUE(w.Equals(FbxVector2(0, 1)));
    FbxDouble3 record{{1, 2, 3}};
    FbxVector4 point(record);
    ExpectVectorValues(point, 1, 2, 3, 1, 0);
    // Clearing w first proves that the 1 comes from the assignment.
    point.Set(0, 0, 0, 0);
    point = record;
    ExpectVectorValues(point, 1, 2, 3, 1, 0);
}

TEST(FbxVector4, EulerBetweenDirections) {
    // Each row holds the points a, b and c, then the expected angles in degrees between the
    // directions a→b and a→c.
    const struct {
        FbxVector4 a, b, c;
        double x, y, z;
    } kCases[] = {
        {{0, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0}, 0, 0, 0},    // c on the ray a→b
        {{1, 1, 1, 0}, {2, 1, 1, 0}, {0, 1, 1, 0}, 180, 0, 0},  // opposite
        {{1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, 0, 0, 0},    // all equal
        {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, 0, 0, 90},   // X turned onto Y
        {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, 90, 0, 0},   // Y turned onto Z
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << "," << c.z);
        // The preset values show that all three angles are written, zeros included, and that w is
        // left at 42.
        FbxVector4 out(9, 9, 9, 42);
        EXPECT_TRUE(FbxVector4::EulerBetweenDirections(c.a, c.b, c.c, out));
        ExpectVectorValues(out, c.x, c.y, c.z, 42, 1e-9);
    }
    FbxVector4 angles;
    angles.SetEulerFromQuaternion(FbxQuaternion(FbxVector4(0, 0, 1, 0), 90));
    ExpectVectorValues(angles, 0, 0, 90, 0, 1e-9);
}

TEST(FbxVector4, FreeFunctions) {
    // The three points lie on the unit circle around the origin, so the probes below fall inside,
    // outside and on it.
    const FbxVector2 a(1, 0), b(0, 1), c(-1, 0);
    EXPECT_EQ(FbxInCircleTest(a, b, c, FbxVector2(0, 0), 1e-9), 1);
    EXPECT_EQ(FbxInCircleTest(a, b, c, FbxVector2(2, 0), 1e-9), 11);
    EXPECT_EQ(FbxInCircleTest(a, b, c, FbxVector2(0, -1), 1e-9), 12);
    EXPECT_EQ(FbxDoubleMax(), std::numeric_limits<double>::max());
    double value = -HUGE_VAL;
    FbxClearNonFiniteDouble(value);
    EXPECT_EQ(value, 0.0);
    // The largest finite magnitude must survive, as only non-finite values are cleared.
    value = -FbxDoubleMax();
    FbxClearNonFiniteDouble(value);
    EXPECT_EQ(value, -FbxDoubleMax());
    EXPECT_EQ(FbxLength3(2, 3, 6), 7.0);
    // The factor from x, y and z is 2 / 4 = 0.5, and w follows it: 4 - 0.5 × 2 = 3.
    ExpectVectorValues(FbxVectorRejection(FbxVector4(1, 1, 0, 4), FbxVector4(2, 0, 0, 2)), 0, 1, 0, 3, 0);
}

}  // namespace
}  // namespace orvan
