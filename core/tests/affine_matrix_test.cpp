/*
 * Checks the affine matrix class against hand-worked values, an independent 3×3 rotation product
 * and round trips through Euler angles, quaternions and inverses. Rotations are mostly compared as
 * rebuilt matrices, because different angles or quaternions can describe the same one. Random
 * cases use fixed seeds, and threshold cases use exact powers of two so that rounding cannot move
 * them across a limit. A tolerance of 0 in the helpers demands numerically equal values.
 */
#include "core/affine_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace orvan {
namespace {

// Radians per degree, π/180.
constexpr double kRad = 0.017453292519943295;

void ExpectVector(const FbxVector4& v, double x, double y, double z, double w, double tolerance = 1e-9) {
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
    EXPECT_NEAR(v[3], w, tolerance);
}

// Elementary rotations in row-vector form and the ordinary 3×3 product, as an
// independent reference for the ordered Euler formulas.
struct Block {
    double m[3][3];
};
// Row vectors multiply from the left, so row i is the image of axis i. For axis 0 at 90 degrees
// row 1 is (0, 0, 1): Y turns to Z.
Block Elementary(int axis, double degrees) {
    const double c = std::cos(degrees * kRad), s = std::sin(degrees * kRad);
    if (axis == 0) return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
    if (axis == 1) return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
    return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}
// With row vectors, `a` acts before `b`. The value-initialised result matters because the loop
// only adds to it.
Block Product(const Block& a, const Block& b) {
    Block r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}
// Compares the upper 3×3 block only; translation and the last column go unchecked.
void ExpectBlock(const FbxAffineMatrix& m, const Block& b, double tolerance) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.Get(i, j), b.m[i][j], tolerance) << i << "," << j;
}

// Sets the first three rows directly, which allows blocks that are mirrored, singular or not a
// rotation. Row 3 stays as the default constructor leaves it.
FbxAffineMatrix Rows(const FbxVector4& r0, const FbxVector4& r1, const FbxVector4& r2) {
    FbxAffineMatrix m;
    m.SetRow(0, r0);
    m.SetRow(1, r1);
    m.SetRow(2, r2);
    return m;
}

TEST(FbxAffineMatrix, BuildAndTransform) {
    const FbxAffineMatrix m(FbxVector4(1, 2, 3, 0), FbxVector4(90, 0, 0, 0), FbxVector4(1, 1, 1, 0));
    // The 90-degree X rotation takes (0, 1, 0) to (0, 0, 1), and adding the translation (1, 2, 3)
    // gives (1, 2, 4).
    ExpectVector(m.MultT(FbxVector4(0, 1, 0, 1)), 1, 2, 4, 1);
    ExpectVector(m.GetT(), 1, 2, 3, 0, 0);
    // A × B applies B first.
    const FbxAffineMatrix a(FbxVector4(5, 0, 0, 0), FbxVector4(0, 0, 90, 0), FbxVector4(2, 2, 2, 0));
    const FbxAffineMatrix b(FbxVector4(0, 1, 0, 0), FbxVector4(30, 10, 0, 0), FbxVector4(1, 3, 1, 0));
    const FbxVector4 p(0.5, -2, 7, 1);
    const FbxVector4 viaProduct = a.Multiply(b).MultT(p);
    const FbxVector4 stepwise = a.MultT(b.MultT(p));
    ExpectVector(viaProduct, stepwise[0], stepwise[1], stepwise[2], 1);
    FbxAffineMatrix inPlace(a);
    inPlace.MultiplyInPlace(b);
    EXPECT_TRUE(inPlace.Equals(a.Multiply(b)));
}

TEST(FbxAffineMatrix, ExtractionAndGimbalCases) {
    const FbxAffineMatrix m(FbxVector4(0, 0, 0, 0), FbxVector4(10, 20, 30, 0), FbxVector4(1, 1, 1, 0));
    ExpectVector(m.GetR(), 10, 20, 30, 0);
    const FbxAffineMatrix gimbal(FbxVector4(0, 0, 0, 0), FbxVector4(10, 90, 30, 0), FbxVector4(1, 1, 1, 0));
    // At Y = 90 the X and Z turns share one axis and only their difference counts. The getter
    // reports Z as 0 and puts 10 - 30 = -20 into X.
    ExpectVector(gimbal.GetR(), -20, 90, 0, 0, 1e-6);
    FbxAffineMatrix same;
    same.SetROnly(FbxVector4(-20, 90, 0, 0));
    EXPECT_TRUE(same.Equals(gimbal));

    FbxAffineMatrix left = Rows(FbxVector4(2, 0, 0, 0), FbxVector4(0, 3, 0, 0), FbxVector4(0, 0, -4, 0));
    EXPECT_FALSE(left.IsRightHanded());
    // The mirrored block gets three negative scales rather than one. Dividing the rows by them
    // leaves diag(-1, -1, 1), which is the half turn about Z tested below.
    ExpectVector(left.GetS(), -2, -3, -4, 0, 0);
    FbxAffineMatrix halfTurn, fromR;
    halfTurn.SetROnly(FbxVector4(0, 0, 180, 0));
    fromR.SetROnly(left.GetR());  // ±180 about Z, to rounding
    EXPECT_TRUE(fromR.Equals(halfTurn));
    // +180 and -180 are the same turn, so only the magnitude is checked.
    EXPECT_NEAR(std::fabs(left.GetR()[2]), 180, 1e-12);
    const FbxAffineMatrix before = left;
    left.SetT(FbxVector4(4, 5, 6, 0));  // rebuilt from GetR and GetS: the block survives
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(left.Get(r, c), before.Get(r, c), 1e-12);
    ExpectVector(left.GetT(), 4, 5, 6, 0, 0);
    // 2 · 3 · -4 = -24: the mirroring has to survive the rebuild as well.
    EXPECT_DOUBLE_EQ(left.Determinant(), -24.0);
}

TEST(FbxAffineMatrix, EulerThresholds) {
    // h exactly 2^-19 takes the XYZ gimbal branch (z = 0); just above it does not.
    const struct {
        double m01;
        double xyzZ, orderedZ;
    } kCases[] = {
        {std::ldexp(1.0, -19), 0, 90},
        {std::ldexp(1.0, -18), 90, 90},
        {std::ldexp(1.0, -30), 0, 90},  // the ordered getter's threshold is 2^-48
        {std::ldexp(1.0, -48), 0, 0},
        {std::ldexp(1.0, -47), 0, 90},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.m01);
        // The first two entries of row 0 are 0 and m01, so their length h is m01 itself. Outside
        // the gimbal branch Z is atan2(m01, 0) = 90 however small m01 is, so a result of 0 or 90
        // shows which branch ran.
        const FbxAffineMatrix m = Rows(FbxVector4(0, c.m01, -1, 0), FbxVector4(0, 1, 0, 0), FbxVector4(1, 0, 0, 0));
        EXPECT_NEAR(m.MatrixToEuler()[2], c.xyzZ, 1e-9);
        EXPECT_NEAR(m.GetROrdered(eEulerXYZ)[2], c.orderedZ, 1e-9);
    }
}

TEST(FbxAffineMatrix, OrderedEulerRoundTripsForEveryOrder) {
    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    for (int order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        const int* axes = kFbxRotationOrderAxes[order];
        for (int n = 0; n < 200; ++n) {
            const FbxVector4 angles(angle(random), angle(random), angle(random), 0);
            FbxAffineMatrix m;
            m.SetROrdered(angles, order);
            // Component k of the angles belongs to axes[k], the k-th axis of the order, and not
            // always to X, Y or Z by position. The first factor is the first turn applied.
            ExpectBlock(m,
                        Product(Product(Elementary(axes[0], angles[0]), Elementary(axes[1], angles[1])),
                                Elementary(axes[2], angles[2])),
                        1e-12);
            FbxAffineMatrix back;
            back.SetROrdered(m.GetROrdered(order), order);
            // The angles themselves may come back different: in XYZ order (x, 120, z) is the same
            // rotation as (x + 180, 60, z + 180). Only the rebuilt matrix has to agree.
            ASSERT_TRUE(back.Equals(m)) << angles[0] << " " << angles[1] << " " << angles[2];
        }
        // The gimbal angle of each order (second angle ±90) also rebuilds the same rotation.
        for (double middle : {90.0, -90.0}) {
            FbxAffineMatrix m;
            m.SetROrdered(FbxVector4(25, middle, -40, 0), order);
            const FbxVector4 got = m.GetROrdered(order);
            // With the middle angle at ±90 one of the outer angles is redundant; the getter has to
            // put the whole turn into the first and leave the third at 0.
            EXPECT_NEAR(got[2], 0.0, 1e-9);
            FbxAffineMatrix back;
            back.SetROrdered(got, order);
            EXPECT_TRUE(back.Equals(m));
        }
    }
    FbxAffineMatrix xyz;
    xyz.SetROnly(FbxVector4(10, 20, 30, 0));
    FbxAffineMatrix ordered;
    ordered.SetTOnly(FbxVector4(7, 8, 9, 0));
    ordered.SetROrdered(FbxVector4(10, 20, 30, 0), 7);  // outside 0-5: XYZ, translation cleared
    EXPECT_TRUE(ordered.Equals(xyz));
    // The w here is a negative zero, which compares equal to 0, so only the sign bit can show the
    // negation.
    EXPECT_TRUE(std::signbit(ordered.GetROrdered(eEulerXZY)[3]));  // odd parity negates w too
}

TEST(FbxAffineMatrix, InverseAndThreshold) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-5.0, 5.0);
    for (int n = 0; n < 200; ++n) {
        FbxAffineMatrix m(FbxVector4(value(random), value(random), value(random), 0),
                          FbxVector4(value(random) * 30, value(random) * 30, value(random) * 30, 0),
                          FbxVector4(value(random), value(random), value(random), 0));
        // Near-singular samples are skipped because dividing by a tiny determinant magnifies
        // rounding beyond the 1e-9 tolerance.
        if (std::fabs(m.Determinant()) < 1e-3) continue;
        ASSERT_TRUE(m.Multiply(m.Inverse()).IsIdentity(1e-9));
        ASSERT_TRUE(m.Inverse().Multiply(m).IsIdentity(1e-9));
    }
    // A zero first row makes the determinant 0, and the inverse is then expected to be the exact
    // identity.
    EXPECT_TRUE(Rows(FbxVector4(0, 0, 0, 0), FbxVector4(0, 1, 0, 0), FbxVector4(0, 0, 1, 0)).Inverse().IsIdentity(0));
    FbxAffineMatrix moved;
    moved.SetTOnly(FbxVector4(1, 2, 3, 0));
    ExpectVector(moved.Inverse().GetT(), -1, -2, -3, 0, 0);
    EXPECT_TRUE(moved.Inverse().Multiply(moved).IsIdentity(0));

    const double eps = std::ldexp(1.0, -52);
    const struct {
        double d;
        bool inverted;
    } kDeterminants[] = {{eps, false}, {-eps, false}, {2 * eps, true}, {-2 * eps, true}, {NAN, false}};
    for (const auto& c : kDeterminants) {
        SCOPED_TRACE(c.d);
        // The other diagonal entries are 1, so the determinant is exactly c.d. A magnitude of
        // 2^-52 still counts as singular, twice that is inverted, and NaN must fall on the
        // singular side.
        const FbxAffineMatrix m = Rows(FbxVector4(c.d, 0, 0, 0), FbxVector4(0, 1, 0, 0), FbxVector4(0, 0, 1, 0));
        EXPECT_EQ(m.Inverse().IsIdentity(0), !c.inverted);
        if (c.inverted) {
            // Exact equality is fair here: 1 / 2^-51 = 2^51 has no rounding.
            EXPECT_EQ(m.Inverse().Get(0, 0), 1.0 / c.d);
        }
    }
}

TEST(FbxAffineMatrix, QuaternionConversions) {
    FbxAffineMatrix m;
    // The length must not matter: w = 2 gives the same identity as w = 1. The all-zero quaternion
    // below has no direction, yet must give the identity too.
    m.QuaternionToMatrix(FbxQuaternion(0, 0, 0, 2));
    EXPECT_TRUE(m.IsIdentity(0));
    m.QuaternionToMatrix(FbxQuaternion(0, 0, 0, 0));
    EXPECT_TRUE(m.IsIdentity(0));

    // In a half turn w is 0 and the diagonal of the block sums to -1, so the conversion cannot get
    // x, y and z by dividing by w. Each axis in turn is the dominant one.
    const struct {
        FbxVector4 r;
        FbxQuaternion q;
    } kHalfTurns[] = {
        {{180, 0, 0, 0}, {1, 0, 0, 0}}, {{0, 180, 0, 0}, {0, 1, 0, 0}}, {{0, 0, 180, 0}, {0, 0, 1, 0}}};
    for (const auto& c : kHalfTurns) {
        SCOPED_TRACE(::testing::Message() << c.r[0] << "," << c.r[1] << "," << c.r[2]);
        FbxAffineMatrix half;
        half.SetROnly(c.r);
        EXPECT_TRUE(half.MatrixToQuaternion().Equals(c.q));
    }

    // The quaternion (sin θ/2, 0, 0, cos θ/2) has the block Rx(θ).
    m.QuaternionToMatrix(FbxQuaternion(std::sin(0.35), 0, 0, std::cos(0.35)));
    // The half angle is 0.35 radians, so the full turn is 0.7, about 40.1 degrees.
    ExpectBlock(m, Elementary(0, 0.7 / kRad), 1e-12);

    std::mt19937 random(11);
    std::normal_distribution<double> normal;
    for (int n = 0; n < 200; ++n) {
        // Four normal samples scaled to unit length spread evenly over all rotations.
        FbxQuaternion q(normal(random), normal(random), normal(random), normal(random));
        q.Normalize();
        FbxAffineMatrix fromQ;
        fromQ.QuaternionToMatrix(q);
        FbxAffineMatrix back;
        // A quaternion and its negative give the same block, so the matrices are compared instead
        // of the quaternions.
        back.QuaternionToMatrix(fromQ.MatrixToQuaternion());
        ASSERT_TRUE(back.Equals(fromQ));
        FbxAffineMatrix viaSetQ(FbxVector4(1, 2, 3, 0), FbxVector4(0, 0, 0, 0), FbxVector4(2, 3, 4, 0));
        // SetQ must replace the rotation alone: the uneven scale (2, 3, 4) and the translation
        // have to remain.
        viaSetQ.SetQ(q);
        ExpectVector(viaSetQ.GetS(), 2, 3, 4, 0);
        ExpectVector(viaSetQ.GetT(), 1, 2, 3, 0, 0);
        FbxAffineMatrix rebuilt;
        rebuilt.QuaternionToMatrix(viaSetQ.GetQ());
        ASSERT_TRUE(rebuilt.Equals(fromQ));
    }
}

TEST(FbxAffineMatrix, ScalarsComparisonsAndComposition) {
    FbxAffineMatrix m(FbxVector4(1, 2, 3, 0), FbxVector4(0, 0, 0, 0), FbxVector4(1, 1, 1, 0));
    const FbxAffineMatrix scaled = m.MultiplyScalar(2);
    // The copying form drops the translation and keeps the corner at 1, whereas the in-place form
    // below keeps (1, 2, 3).
    ExpectVector(scaled.GetT(), 0, 0, 0, 0, 0);
    EXPECT_EQ(scaled.Get(0, 0), 2.0);
    EXPECT_EQ(scaled.Get(3, 3), 1.0);
    m.MultiplyScalarInPlace(2);
    ExpectVector(m.GetT(), 1, 2, 3, 0, 0);
    EXPECT_EQ(m.Get(1, 1), 2.0);
    m.DivideScalarInPlace(2);
    EXPECT_EQ(m.Get(1, 1), 1.0);
    EXPECT_EQ(m.Negate().Get(3, 3), -1.0);
    // Translation X sits at row 3, column 0, so transposing brings its value 1 to row 0, column 3.
    EXPECT_EQ(m.Transpose().Get(0, 3), 1.0);

    FbxAffineMatrix near = m;
    // The first step puts the entry 1e-6 away, which still counts as equal; the second makes it
    // 2e-6, which does not. The default tolerance is held between the two.
    near[2][1] += 1e-6;
    EXPECT_TRUE(near.Equals(m));
    near[2][1] += 1e-6;
    EXPECT_TRUE(near.Differs(m));
    FbxAffineMatrix negativeZero = m;
    negativeZero[0][1] = -0.0;
    // With tolerance 0 even -0.0 differs from 0.0, which a plain == would call equal.
    EXPECT_NE(negativeZero.CompareWithTolerance(m, 0), 0);
    EXPECT_EQ(negativeZero.CompareWithTolerance(m, 1e-6), 0);

    const FbxAffineMatrix rotation(FbxVector4(0, 0, 0, 0), FbxVector4(0, 0, 30, 0), FbxVector4(2, 2, 2, 0));
    // The uniform scale of 2 must not disturb the angles, 30 + 15 = 45; composing scales
    // multiplies them by component, 2 · 3 = 6.
    ExpectVector(rotation.ComposeRotation(FbxVector4(0, 0, 15, 0)), 0, 0, 45, 0);
    ExpectVector(rotation.ComposeScaling(FbxVector4(3, 1, 1, 0)), 6, 2, 2, 0);
    const FbxQuaternion turned = FbxAffineMatrix().RotateQuaternion(FbxQuaternion(0, 0, 1, 0));
    EXPECT_TRUE(turned.Equals(FbxQuaternion(0, 0, 1, 0)));

    const FbxAffineMatrix from(FbxVector4(0, 0, 0, 0), FbxVector4(0, 0, 10, 0), FbxVector4(1, 1, 1, 0));
    const FbxAffineMatrix to(FbxVector4(0, 0, 0, 0), FbxVector4(0, 0, 50, 0), FbxVector4(1, 1, 1, 0));
    ExpectVector(from.SlerpRotation(to, 0.0).GetR(), 0, 0, 10, 0);
    ExpectVector(from.SlerpRotation(to, 1.0).GetR(), 0, 0, 50, 0);
    // Halfway between 10 and 50 degrees about one axis is 30; the two lines above pin the ends.
    ExpectVector(from.SlerpRotation(to, 0.5).GetR(), 0, 0, 30, 0);

    double s = 0, c = 0;
    FbxSinCosDegrees(30, s, c);
    EXPECT_NEAR(s, 0.5, 1e-15);
    EXPECT_NEAR(FbxATan2Degrees(1, 1), 45.0, 1e-12);
    EXPECT_EQ(FbxHypot(3, 4), 5.0);
}

}  // namespace
}  // namespace orvan
