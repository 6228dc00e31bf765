/*
 * Checks the conversion between angle triples and matrices for the six Euler orders and the
 * spheric one. Matrices are compared with products of single-axis turns or a hand-written spheric
 * conversion, and angles are read back to close the circle. The last test covers the choice among
 * equivalent triples, where whole turns or a flipped form bring the angles nearer to a reference.
 */
#include "nodes/rotation_order.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/hand_transform.h"

namespace orvan {
namespace {

// Looks at the upper 3x3 block only, because the conversion writes rotation and leaves the
// translation alone.
void ExpectSameBlock(const FbxAffineMatrix& a, const FbxAffineMatrix& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.Get(r, c), b.Get(r, c), 1e-12) << r << "," << c;
}

const auto AboutAxis = testing::HandAboutAxis;

TEST(FbxRotationOrderTest, EulerOrdersApplyTheirAxesInSequence) {
    const FbxVector4 euler(25.0, -40.0, 70.0, 0.0);
    for (int order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        const int* axes = kFbxRotationOrderAxes[order];
        // The axis that turns first stands rightmost, next to the vector it acts on, so the
        // table's entries appear in reverse.
        const FbxAffineMatrix expected = AboutAxis(axes[2], euler.mData[axes[2]])
                                             .Multiply(AboutAxis(axes[1], euler.mData[axes[1]]))
                                             .Multiply(AboutAxis(axes[0], euler.mData[axes[0]]));
        const FbxRotationOrder rotationOrder(order);
        FbxAffineMatrix m;
        rotationOrder.EulerToMatrix(&m, euler);
        ExpectSameBlock(m, expected);
        FbxVector4 back;
        rotationOrder.MatrixToEuler(&back, m);
        // Whichever axis is in the middle, its angle lies within 90 degrees of zero, so this
        // triple comes back unchanged rather than as an equivalent one.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.mData[i], euler.mData[i], 1e-9) << i;
    }
}

TEST(FbxRotationOrderTest, MatrixToEulerGivesAnglesThatRebuildTheMatrix) {
    // Any triple, gimbal-near ones included: the angles read back need not be
    // the ones given, but they must turn the same way.
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<double> angle(-360.0, 360.0);
    for (int order = 0; order <= eSphericXYZ; ++order) {
        const FbxRotationOrder rotationOrder(order);
        for (int i = 0; i < 200; ++i) {
            const FbxVector4 euler(angle(random), angle(random), angle(random), 0.0);
            SCOPED_TRACE(::testing::Message() << "order " << order << " euler " << euler.mData[0] << ","
                                              << euler.mData[1] << "," << euler.mData[2]);
            FbxAffineMatrix m;
            rotationOrder.EulerToMatrix(&m, euler);
            FbxVector4 back;
            rotationOrder.MatrixToEuler(&back, m);
            FbxAffineMatrix rebuilt;
            rotationOrder.EulerToMatrix(&rebuilt, back);
            // Compares matrices, not angles, since different triples can describe one rotation.
            // ASSERT stops at the first bad triple instead of reporting hundreds.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) ASSERT_NEAR(rebuilt.Get(r, c), m.Get(r, c), 1e-9) << r << "," << c;
        }
    }
}

TEST(FbxRotationOrderTest, SphericOrderTurnsByTheQuaternionOfTheHalfAngles) {
    const FbxRotationOrder spheric(eSphericXYZ);
    // One axis at a time the spheric rotation is the plain one, which pins
    // down the hand-written conversion.
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        FbxVector4 euler(0.0, 0.0, 0.0, 0.0);
        euler.mData[axis] = 35.0;
        ExpectSameBlock(testing::HandSpheric(euler), AboutAxis(axis, 35.0));
        FbxAffineMatrix m;
        spheric.EulerToMatrix(&m, euler);
        ExpectSameBlock(m, AboutAxis(axis, 35.0));
    }
    const FbxVector4 triples[] = {FbxVector4(30.0, -20.0, 10.0, 0.0), FbxVector4(15.0, 40.0, -25.0, 0.0),
                                  FbxVector4(-70.0, 10.0, 80.0, 0.0)};
    for (const FbxVector4& euler : triples) {
        SCOPED_TRACE(::testing::Message() << euler.mData[0] << "," << euler.mData[1] << "," << euler.mData[2]);
        // The translation and scaling already in the matrix are kept.
        FbxAffineMatrix m(FbxVector4(1.0, 2.0, 3.0, 1.0), FbxVector4(5.0, 6.0, 7.0, 0.0),
                          FbxVector4(2.0, 2.0, 2.0, 0.0));
        spheric.EulerToMatrix(&m, euler);
        FbxAffineMatrix expected = testing::HandSpheric(euler);
        // The scaling is 2 on each axis, so scaling rows gives the same block as scaling columns
        // would.
        expected.ScaleRows(FbxVector4(2.0, 2.0, 2.0, 0.0));
        ExpectSameBlock(m, expected);
        EXPECT_EQ(m.GetT().mData[2], 3.0);
        FbxVector4 back;
        spheric.MatrixToEuler(&back, testing::HandSpheric(euler));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.mData[i], euler.mData[i], 1e-9) << i;
    }
}

TEST(FbxRotationOrderTest, SphericHalfTurnAndClosestEquivalents) {
    FbxAffineMatrix halfTurn = AboutAxis(1, 180.0);
    FbxVector4 out;
    // A half turn about Y comes back as 180 on all three axes, not as (0, 180, 0).
    FbxRotationOrder(eSphericXYZ).MatrixToEuler(&out, halfTurn);
    EXPECT_EQ(out.mData[0], 180.0);
    EXPECT_EQ(out.mData[1], 180.0);
    EXPECT_EQ(out.mData[2], 180.0);

    // The result is false when the triple is kept unflipped. Each angle still moves by whole
    // turns: 0 becomes 360, which is 10 from 350, while the second stays at 0.
    EXPECT_FALSE(FbxRotationOrder(eEulerXYZ)
                     .ClosestEquivalentEuler(&out, FbxVector4(0.0, 0.0, 0.0, 0.0), FbxVector4(350.0, 10.0, 0.0, 0.0)));
    EXPECT_EQ(out.mData[0], 360.0);
    EXPECT_EQ(out.mData[1], 0.0);
    EXPECT_EQ(out.mData[2], 0.0);
    // Flipping adds or takes 180 on the outer axes and mirrors the middle one: (180, 170, 180)
    // becomes (0, 180 - 170, 0), which meets the reference.
    EXPECT_TRUE(FbxRotationOrder(eEulerXYZ)
                    .ClosestEquivalentEuler(&out, FbxVector4(180.0, 170.0, 180.0, 0.0), FbxVector4(0.0, 10.0, 0.0, 0.0)));
    EXPECT_NEAR(out.mData[0], 0.0, 1e-12);
    EXPECT_NEAR(out.mData[1], 10.0, 1e-12);
    EXPECT_NEAR(out.mData[2], 0.0, 1e-12);

    // The second entry takes x, y, z whatever the order: the flipped form of
    // (180, 180, 170) mirrors z in XZY order, y in the second entry.
    const struct {
        int order;
        bool xyzEntry;
        bool flipped;
        double x, y, z;
    } kEntries[] = {{eEulerXZY, false, true, 0.0, 0.0, 10.0},
                    {eEulerXZY, true, true, 0.0, 0.0, -10.0},
                    {eSphericXYZ, false, false, 180.0, 180.0, 170.0},
                    {eSphericXYZ, true, true, 0.0, 0.0, -10.0}};
    // In XZY order the middle angle Z gives 180 - 170 = 10; when Y is mirrored instead, Z becomes
    // 170 - 180 = -10. The spheric order has no flipped form in the plain entry, so its triple
    // stays.
    for (const auto& c : kEntries) {
        SCOPED_TRACE(::testing::Message() << c.order << (c.xyzEntry ? " xyz" : ""));
        const FbxRotationOrder order(c.order);
        const FbxVector4 value(180.0, 180.0, 170.0, 0.0);
        const FbxVector4 reference(0.0, 0.0, -10.0, 0.0);
        EXPECT_EQ(c.xyzEntry ? order.ClosestEquivalentEulerXYZ(&out, value, reference)
                             : order.ClosestEquivalentEuler(&out, value, reference),
                  c.flipped);
        EXPECT_NEAR(out.mData[0], c.x, 1e-12);
        EXPECT_NEAR(out.mData[1], c.y, 1e-12);
        EXPECT_NEAR(out.mData[2], c.z, 1e-12);
    }

    // Two whole turns are added: 10 + 720 = 730 is 30 away from 700, while 370 would be 330 away.
    EXPECT_EQ(FbxClosestEquivalentAngle(10.0, 700.0), 730.0);
    // At exactly 180 apart, 10 and -350 are equally near, and the angle is left unchanged.
    EXPECT_EQ(FbxClosestEquivalentAngle(10.0, -170.0), 10.0);
    EXPECT_EQ(FbxNormalizeAngle(-90.0), 270.0);
}

}  // namespace
}  // namespace orvan
