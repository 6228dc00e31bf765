/*
 * Checks quaternion and dual quaternion arithmetic against hand-worked values and against the
 * affine matrix built from the same rotation. Components are ordered x, y, z, w, and a default
 * quaternion is the identity (0, 0, 0, 1). Random cases use fixed seeds and unit quaternions,
 * while the special cases (zero length, opposite ends, nearly equal ends) are spelled out one by
 * one. The dual quaternion test builds on the same helpers and treats a rotation plus a
 * translation as one motion.
 */
#include "core/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/affine_matrix.h"

namespace orvan {
namespace {

// A tolerance of 0 asks for exact equality, which callers use where the arithmetic involves no
// rounding.
void ExpectQuaternion(const FbxQuaternion& q, double x, double y, double z, double w, double tolerance = 1e-12) {
    EXPECT_NEAR(q[0], x, tolerance);
    EXPECT_NEAR(q[1], y, tolerance);
    EXPECT_NEAR(q[2], z, tolerance);
    EXPECT_NEAR(q[3], w, tolerance);
}

// Four independent normal values, once normalized, are spread evenly over the unit sphere; uniform
// values per component would crowd towards the corners of a cube.
FbxQuaternion RandomUnit(std::mt19937& random) {
    std::normal_distribution<double> normal;
    FbxQuaternion q(normal(random), normal(random), normal(random), normal(random));
    q.Normalize();
    return q;
}

FbxAffineMatrix MatrixOf(const FbxQuaternion& q) {
    FbxAffineMatrix m;
    m.QuaternionToMatrix(q);
    return m;
}

TEST(FbxQuaternion, ProductsAndInverse) {
    const FbxQuaternion q(0.1, 0.2, 0.3, 0.4);
    EXPECT_TRUE(FbxQuaternion().Product(q).Equals(q));
    ExpectQuaternion(FbxQuaternion(1, 0, 0, 0).Product(FbxQuaternion(0, 1, 0, 0)), 0, 0, 1, 0, 0);
    ExpectQuaternion(FbxQuaternion(1, 2, 3, 4).AddScalar(1), 1, 2, 3, 5, 0);
    ExpectQuaternion(FbxQuaternion(1, 2, 3, 4).Negate(), -1, -2, -3, -4, 0);

    const struct {
        FbxQuaternion in, out;
    } kInverses[] = {{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 2}, {0, 0, 0, 0.5}}, {{0, 0.6, 0, 0.8}, {0, -0.6, 0, 0.8}}};
    for (const auto& c : kInverses) {
        FbxQuaternion q2 = c.in;
        q2.InverseInPlace();
        ExpectQuaternion(q2, c.out[0], c.out[1], c.out[2], c.out[3]);
    }

    // The matrix of a × b is the matrix of a times the matrix of b (b first).
    std::mt19937 random(3);
    for (int n = 0; n < 100; ++n) {
        const FbxQuaternion a = RandomUnit(random), b = RandomUnit(random);
        ASSERT_TRUE(MatrixOf(a.Product(b)).Equals(MatrixOf(a).Multiply(MatrixOf(b))));
        // Divide undoes a factor on the right, so b has to be the second operand of the product.
        ASSERT_TRUE(a.Product(b).Divide(b).Equals(a));
    }
    FbxQuaternion scaled(2, 4, 6, 8);
    scaled.DivideInPlace(2);
    ExpectQuaternion(scaled, 1, 2, 3, 4, 0);
}

TEST(FbxQuaternion, AxisAngleAndTwoVectors) {
    // The angle is in degrees and the axis need not be of unit length: half of 180 has sine 1 and
    // cosine 0, and the axis (0,0,2) counts as (0,0,1).
    ExpectQuaternion(FbxQuaternion(FbxVector4(0, 0, 2, 0), 180), 0, 0, 1, 0);
    const double h = std::sqrt(0.5);
    ExpectQuaternion(FbxQuaternion(FbxVector4(1, 0, 0, 0), 90), h, 0, 0, h);
    // The result is not normalized: w is the product of the lengths plus the dot product, here 6 +
    // 6 = 12. For opposite unit vectors it is 1 - 1 = 0, and as their cross product is zero too,
    // the whole quaternion is zero.
    ExpectQuaternion(FbxQuaternion::FromTwoVectors(FbxVector4(2, 0, 0, 0), FbxVector4(3, 0, 0, 0)), 0, 0, 0, 12);
    ExpectQuaternion(FbxQuaternion::FromTwoVectors(FbxVector4(1, 0, 0, 0), FbxVector4(-1, 0, 0, 0)), 0, 0, 0, 0);
    FbxQuaternion q;
    q.SetSphericXYZ(FbxVector4(0, 0, 0, 0));
    ExpectQuaternion(q, 0, 0, 0, 1);
    const FbxVector4 kSpheric[] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, 10, 0}, {10, 20, 30, 0}, {-5, 3, 40, 0}};
    for (const FbxVector4& angles : kSpheric) {
        SCOPED_TRACE(::testing::Message() << angles[0] << "," << angles[1] << "," << angles[2]);
        q.SetSphericXYZ(angles);
        EXPECT_NEAR(q.Length(), 1.0, 1e-15);
        const FbxVector4 back = q.GetSphericXYZ();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], angles[i], 1e-9);
        EXPECT_EQ(back[3], 0.0);
    }
}

TEST(FbxQuaternion, SlerpEndpointsAndOppositeCases) {
    std::mt19937 random(5);
    for (int n = 0; n < 100; ++n) {
        const FbxQuaternion a = RandomUnit(random);
        const FbxQuaternion b = RandomUnit(random);
        // b and its negative are the same rotation. With a negative dot product the negative lies
        // nearer to a, so the blend ends there instead of at b.
        const bool shorter = a.DotProduct(b) < 0;
        ASSERT_TRUE(a.Slerp(b, 0).Equals(a));
        ASSERT_TRUE(a.Slerp(b, 1).Equals(shorter ? b.Negate() : b));  // the shorter arc
        ASSERT_NEAR(a.Slerp(b, 0.3).Length(), 1.0, 1e-12);
    }
    const FbxQuaternion near(0, 0, std::sin(1e-9), std::cos(1e-9));  // nearly equal: linear blend
    ExpectQuaternion(FbxQuaternion().Slerp(near, 0.5), 0, 0, std::sin(1e-9) / 2, (1 + std::cos(1e-9)) / 2);

    // Going from the identity to its negative yields the end value for each t, even 0, unlike the
    // general opposite pair further down, which starts at a.
    for (double t : {0.0, 0.25, 1.0}) {
        SCOPED_TRACE(t);
        ExpectQuaternion(FbxQuaternion(0, 0, 0, 1).Slerp(FbxQuaternion(0, 0, 0, -1), t), 0, 0, 0, -1, 0);
    }
    ExpectQuaternion(FbxQuaternion(1, 0, 0, 0).Slerp(FbxQuaternion(-1, 0, 0, 0), 0.5), 0, 1, 0, 0);

    // Opposite quaternions in general run from a to b through unit values.
    const FbxQuaternion a(0, 0, 0.6, 0.8);
    ExpectQuaternion(a.Slerp(a.Negate(), 0), 0, 0, 0.6, 0.8);
    ExpectQuaternion(a.Slerp(a.Negate(), 1), 0, 0, -0.6, -0.8);
    // Halfway lies a quaternion perpendicular to a: 0.6 × -0.8 + 0.8 × 0.6 = 0.
    ExpectQuaternion(a.Slerp(a.Negate(), 0.5), 0, 0, -0.8, 0.6);
    // Steps of 0.125 are exact in binary, so the loop does reach t = 1.
    for (double t = 0; t <= 1.0; t += 0.125) EXPECT_NEAR(a.Slerp(a.Negate(), t).Length(), 1.0, 1e-12) << t;
}

TEST(FbxDualQuaternion, RigidMotion) {
    EXPECT_TRUE(FbxDualQuaternion().GetFirstQuaternion().Equals(FbxQuaternion()));
    // The default second part is the identity quaternion, not zero, so a default object is not the
    // motion that leaves points in place. That one needs an explicit (0, 0, 0, 0), as in the
    // inverse check below.
    EXPECT_TRUE(FbxDualQuaternion().GetSecondQuaternion().Equals(FbxQuaternion()));

    const FbxDualQuaternion moved(FbxQuaternion(), FbxVector4(1, 2, 3, 0));
    // Without rotation the second part is half the translation, with w = 0.
    ExpectQuaternion(moved.GetSecondQuaternion(), 0.5, 1, 1.5, 0);
    const FbxVector4 t = moved.GetTranslation();
    EXPECT_TRUE(t.Equals(FbxVector4(1, 2, 3, 0)) && t[3] == 1.0);
    const FbxVector4 origin = moved.Deform(FbxVector4(0, 0, 0, 0));
    EXPECT_TRUE(origin.Equals(FbxVector4(1, 2, 3, 0)) && origin[3] == 1.0);

    // Deform equals the matrix transform of the same rotation and translation.
    std::mt19937 random(9);
    std::uniform_real_distribution<double> value(-10, 10);
    for (int n = 0; n < 200; ++n) {
        const FbxQuaternion q = RandomUnit(random);
        const FbxVector4 translation(value(random), value(random), value(random), 0);
        const FbxDualQuaternion dq(q, translation);
        const FbxAffineMatrix m(translation, q, FbxVector4(1, 1, 1, 0));
        const FbxVector4 p(value(random), value(random), value(random), 1);
        ASSERT_TRUE(dq.Deform(p).IsNearlyEqual(m.MultT(p), 1e-9));
        ASSERT_TRUE(dq.GetTranslation().IsNearlyEqual(FbxVector4(translation[0], translation[1], translation[2], 1), 1e-9));

        FbxDualQuaternion inverse = dq;
        inverse.InverseInPlace();
        ASSERT_TRUE(inverse.Product(dq).Equals(FbxDualQuaternion(FbxQuaternion(), FbxQuaternion(0, 0, 0, 0))));
        // The product composes motions: dq × other applies other first.
        const FbxDualQuaternion other(RandomUnit(random), FbxVector4(value(random), 0, value(random), 0));
        ASSERT_TRUE(dq.Product(other).Deform(p).IsNearlyEqual(dq.Deform(other.Deform(p)), 1e-9));
    }

    FbxDualQuaternion zeroReal(0, 0, 0, 0, 1, 2, 3, 4);
    zeroReal.Normalize();
    EXPECT_TRUE(zeroReal.Equals(FbxDualQuaternion(0, 0, 0, 0, 1, 2, 3, 4)));
    // Both parts are divided by the length of the first, here 2; the second part's own length
    // plays no role. With a first part of length zero nothing changes, as checked above.
    FbxDualQuaternion twice(0, 0, 0, 2, 1, 2, 3, 4);
    twice.Normalize();
    EXPECT_TRUE(twice.Equals(FbxDualQuaternion(0, 0, 0, 1, 0.5, 1, 1.5, 2)));
    zeroReal.InverseInPlace();  // nothing to invert
    EXPECT_TRUE(zeroReal.Equals(FbxDualQuaternion(0, 0, 0, 0, 1, 2, 3, 4)));

    FbxDualQuaternion c(1, 2, 3, 4, 5, 6, 7, 8);
    // Each part is conjugated and the second is then negated as well: (5,6,7,8) becomes
    // (-5,-6,-7,8), then (5,6,7,-8).
    c.FullConjugateInPlace();
    EXPECT_TRUE(c.Equals(FbxDualQuaternion(-1, -2, -3, 4, 5, 6, 7, -8)));
    EXPECT_TRUE(FbxDualQuaternion(1, 2, 3, 4, 5, 6, 7, 8).AddScalar(1).Equals(FbxDualQuaternion(1, 2, 3, 5, 5, 6, 7, 9)));
}

}  // namespace
}  // namespace orvan
