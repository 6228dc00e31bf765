/*
 * Checks the 4×4 matrix against results found another way: a slow cofactor inverse, sums written
 * out by hand and small cases that can be worked on paper. Vectors are rows, so a translation sits
 * in row 3 and a product applies its right-hand factor first. The random inverse test builds its
 * matrices from one generator and measures errors relative to the largest element. The other tests
 * cover projection, the look-at builders, decomposition, comparison and the freeing of matrices on
 * the heap.
 */
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/fbx_array.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

void ExpectRowVector(const FbxVector4& v, double x, double y, double z, double w, double tolerance = 1e-9) {
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
    EXPECT_NEAR(v[3], w, tolerance);
}

// The obviously correct slow inverse: adjugate by cofactor expansion over the
// determinant of the whole 4×4.
double Minor3(const FbxMatrix& m, int skipRow, int skipColumn) {
    double a[3][3];
    // i and j count only the rows and columns that are kept. A skipped row jumps past the ++i
    // below, so the nine values land packed in a.
    for (int r = 0, i = 0; r < 4; ++r) {
        if (r == skipRow) continue;
        for (int c = 0, j = 0; c < 4; ++c) {
            if (c == skipColumn) continue;
            a[i][j++] = m.Get(r, c);
        }
        ++i;
    }
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}
// Expands the determinant along row 0, then divides without testing for zero. The caller has to
// look at the determinant before using the result.
FbxMatrix CofactorInverse(const FbxMatrix& m, double& determinant) {
    determinant = 0;
    for (int c = 0; c < 4; ++c) determinant += ((c % 2) ? -1 : 1) * m.Get(0, c) * Minor3(m, 0, c);
    FbxMatrix inverse;
    // The minor is taken at (c, r), not (r, c): the adjugate is the transpose of the cofactor
    // matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) inverse.Set(r, c, (((r + c) % 2) ? -1 : 1) * Minor3(m, c, r) / determinant);
    return inverse;
}

double MaxAbs(const FbxMatrix& m) {
    double largest = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) largest = std::fmax(largest, std::fabs(m.Get(r, c)));
    return largest;
}

// The generator comes by reference so that its state moves on; a copy would yield the same matrix
// at each call.
FbxMatrix RandomMatrix(std::mt19937& random) {
    std::uniform_real_distribution<double> value(-3, 3);
    FbxMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.Set(r, c, value(random));
    return m;
}

TEST(FbxMatrix, InverseMatchesCofactorsOnRandomAndNearSingular) {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> tiny(-1e-7, 1e-7);
    for (int n = 0; n < 300; ++n) {
        FbxMatrix m = RandomMatrix(random);
        // The noise of at most 1e-7 keeps these rows just short of dependent, so the determinant
        // is tiny and the inverse has very large elements.
        if (n % 3 == 2) {  // row 3 nearly the sum of rows 0 and 1
            for (int c = 0; c < 4; ++c) m.Set(3, c, m.Get(0, c) + m.Get(1, c) + tiny(random));
        }
        double determinant;
        const FbxMatrix slow = CofactorInverse(m, determinant);
        // So close to zero, the division in the slow inverse no longer gives a result worth
        // comparing with.
        if (std::fabs(determinant) < 1e-12) continue;
        const FbxMatrix fast = m.Inverse();
        // The bound scales with the largest element of the inverse, since a fixed one would be far
        // too strict for the nearly singular matrices.
        ASSERT_LE(MaxAbs(fast.Subtract(slow)), 1e-6 * MaxAbs(slow)) << "matrix " << n;
        // Multiplying back magnifies rounding by the size of the inverse, so this check is kept to
        // the matrices that were not made nearly singular.
        if (n % 3 != 2) {
            ASSERT_TRUE(m.Multiply(fast).Equals(FbxMatrix())) << "matrix " << n;
        }
    }
}

TEST(FbxMatrix, InverseSingularAndPermutations) {
    FbxMatrix zeroRow;
    zeroRow.SetRow(2, FbxVector4(0, 0, 0, 0));
    // A matrix without an inverse answers the identity, so a caller can't recognise failure from
    // the result alone.
    EXPECT_TRUE(zeroRow.Inverse().Equals(FbxMatrix()));
    // Rank 3: the second row is twice the first, so a pivot comes out exactly 0.
    const FbxMatrix rank3(1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(rank3.Inverse().CompareWithTolerance(FbxMatrix(), 0), 0);
    FbxMatrix zeros;
    zeros.MultiplyScalarInPlace(0);
    EXPECT_EQ(zeros.Inverse().CompareWithTolerance(FbxMatrix(), 0), 0);

    // The inverse of a permutation is its transpose. All three have only zeros on the diagonal, so
    // an elimination can't start without exchanging rows.
    const FbxMatrix kPermutations[] = {
        FbxMatrix(0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0),
        FbxMatrix(0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0),
        FbxMatrix(0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0),
    };
    for (const FbxMatrix& p : kPermutations) EXPECT_EQ(p.Inverse().CompareWithTolerance(p.Transpose(), 1e-15), 0);
}

TEST(FbxMatrix, ProductsUseTheFourthColumn) {
    const FbxMatrix projection(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    FbxMatrix translation;
    translation.SetRow(3, FbxVector4(1, 2, 3, 1));
    // Element (r, c) of A × B is the sum over k of B(r, k)·A(k, c).
    const FbxMatrix product = projection.Multiply(translation);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += translation.Get(r, k) * projection.Get(k, c);
            // Exact comparison is possible because all the factors are small whole numbers.
            EXPECT_EQ(product.Get(r, c), sum);
        }
    EXPECT_EQ(product.Get(3, 3), 3.0);  // the affine product would force 1

    // The incoming w of 7 is ignored: the point is taken with w = 1.
    ExpectRowVector(FbxMatrix().ProjectPoint(FbxVector4(1, 2, 3, 7)), 1, 2, 3, 1, 0);
    // This matrix copies z into w, so (2, 4, 8) becomes (2, 4, 8, 8) and the division by 8 gives
    // (0.25, 0.5, 1, 1).
    ExpectRowVector(projection.ProjectPoint(FbxVector4(2, 4, 8, 1)), 0.25, 0.5, 1, 1, 0);
    const FbxMatrix diagonal(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5);
    // 2 × 3 × 4: the determinant covers the upper left 3×3 only. With the 5 in the corner it would
    // be 120.
    EXPECT_EQ(diagonal.Determinant(), 24.0);
    EXPECT_EQ(diagonal.Transpose().Add(diagonal).Get(3, 3), 10.0);
    EXPECT_EQ(diagonal.Negate().Get(1, 1), -3.0);
    FbxMatrix column;
    column.SetColumn(3, FbxVector4(1, 2, 3, 4));
    ExpectRowVector(column.GetColumn(3), 1, 2, 3, 4, 0);
    ExpectRowVector(column.GetRow(1), 0, 1, 0, 2, 0);
}

TEST(FbxMatrix, LookAtBuilders) {
    FbxMatrix view;
    // An eye at the origin that looks along +z with y up already has the world's axes, so the view
    // is the identity.
    view.SetLookAtTarget(FbxVector4(0, 0, 0, 1), FbxVector4(0, 0, 1, 1), FbxVector4(0, 1, 0, 0));
    EXPECT_TRUE(view.Equals(FbxMatrix()));
    ExpectRowVector(view.GetRow(3), 0, 0, 0, 1, 0);

    const FbxVector4 eye(1, 2, 3, 1), target(1, 2, 10, 1), up(0, 1, 0, 0);
    view.SetLookAtTarget(eye, target, up);
    ExpectRowVector(FbxAffineMatrix().MultT(eye), 1, 2, 3, 1);
    FbxAffineMatrix asAffine;
    // The rows are copied into an affine matrix so that its MultT can carry points through the
    // view.
    for (int r = 0; r < 4; ++r) asAffine.SetRow(r, view.GetRow(r));
    ExpectRowVector(asAffine.MultT(eye), 0, 0, 0, 1);
    // The target lies 7 in front of the eye along z, so it lands at +7 once the eye is at the
    // origin.
    ExpectRowVector(asAffine.MultT(target), 0, 0, 7, 1);

    FbxMatrix away, negated;
    away.SetLookAwayFromTarget(eye, target, up);
    // Takes a direction where the other builder takes a point, hence the subtraction. Both turn
    // the z axis round, and the target comes out at -7.
    negated.SetLookTowardNegated(eye, target.Subtract(eye), up);
    EXPECT_TRUE(away.Equals(negated));
    for (int r = 0; r < 4; ++r) asAffine.SetRow(r, away.GetRow(r));
    ExpectRowVector(asAffine.MultT(target), 0, 0, -7, 1);
}

TEST(FbxMatrix, Decomposition) {
    const FbxMatrix trs(FbxVector4(1, 2, 3, 0), FbxVector4(10, 20, 30, 0), FbxVector4(2, 2, 2, 0));
    FbxVector4 t, r, shear, scale;
    double sign = 0;
    trs.DecomposeToEuler(t, r, shear, scale, sign);
    ExpectRowVector(t, 1, 2, 3, 1);
    // The vector is rebuilt with w = 0, so only the three angles are compared and whatever is in
    // r[3] doesn't matter.
    ExpectRowVector(FbxVector4(r[0], r[1], r[2], 0), 10, 20, 30, 0);
    ExpectRowVector(FbxVector4(scale[0], scale[1], scale[2], 0), 2, 2, 2, 0);
    ExpectRowVector(FbxVector4(shear[0], shear[1], shear[2], 0), 0, 0, 0, 0);
    EXPECT_EQ(sign, 1.0);

    const FbxMatrix mirrored(FbxVector4(1, 2, 3, 0), FbxVector4(10, 20, 30, 0), FbxVector4(2, 2, -2, 0));
    FbxAffineMatrix rotation;
    mirrored.Decompose(t, rotation, shear, scale, sign);
    EXPECT_EQ(sign, -1.0);
    // The mirroring is carried by the sign alone: the rotation part stays a proper one with a
    // positive determinant, which is also what allows a unit quaternion below.
    EXPECT_GT(rotation.Determinant(), 0.0);
    EXPECT_EQ(rotation.Get(3, 3), 1.0);
    FbxQuaternion q;
    mirrored.DecomposeToQuaternion(t, q, shear, scale, sign);
    EXPECT_NEAR(q.Length(), 1.0, 1e-12);

    // Row 1 is the y axis plus half of row 0, which comes out as 0.5 in shear[0]; the 3 in row 2
    // is pure scale.
    const FbxMatrix sheared(1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1);
    // A value no result can have, so the 1.0 expected below proves that the call wrote the sign.
    sign = 7;
    sheared.Decompose(t, rotation, shear, scale, sign);
    ExpectRowVector(FbxVector4(shear[0], shear[1], shear[2], 0), 0.5, 0, 0, 0);
    ExpectRowVector(FbxVector4(scale[0], scale[1], scale[2], 0), 1, 1, 3, 0);
    EXPECT_EQ(sign, 1.0);

    FbxMatrix flat;  // determinant 0: the caller's sign stays
    flat.SetRow(2, FbxVector4(0, 0, 0, 0));
    sign = 7;
    flat.Decompose(t, rotation, shear, scale, sign);
    EXPECT_EQ(sign, 7.0);
}

TEST(FbxMatrix, ComparisonsAndConversions) {
    const FbxAffineMatrix affine(FbxVector4(1, 2, 3, 0), FbxVector4(5, 6, 7, 0), FbxVector4(1, 2, 3, 0));
    const FbxMatrix full(affine);
    EXPECT_TRUE(full.Equals(affine));
    EXPECT_TRUE(FbxMatrix(FbxVector4(1, 2, 3, 0), FbxVector4(5, 6, 7, 0), FbxVector4(1, 2, 3, 0)).Equals(affine));
    const FbxQuaternion q = affine.GetQ();
    FbxMatrix fromQ;
    fromQ.SetTQS(FbxVector4(1, 2, 3, 0), q, FbxVector4(1, 2, 3, 0));
    EXPECT_TRUE(fromQ.Equals(affine));
    FbxMatrix negativeZero(full);
    negativeZero.Set(0, 3, -0.0);
    // -0.0 equals 0.0 as a number, yet a tolerance of 0 tells them apart; any check with tolerance
    // 0 depends on the sign of its zeros too.
    EXPECT_NE(negativeZero.CompareWithTolerance(full, 0), 0);
    EXPECT_EQ(negativeZero.CompareWithTolerance(affine, 1e-6), 0);
    // Just above 1e-6, so the default tolerance of Differs has to be smaller than 2e-6.
    negativeZero.Set(0, 3, 2e-6);
    EXPECT_TRUE(negativeZero.Differs(affine));
}

TEST(FbxMatrix, DeleteAllFreesEveryMatrix) {
    // Declared before the array, so the array's own storage is counted along with the matrices.
    testing::CountingAllocator counting;
    FbxArray<FbxMatrix*> matrices;
    EXPECT_GE(matrices.Add(FbxConstructNew<FbxMatrix>()), 0);
    // A null entry is stored like the others, and DeleteAll has to step over it.
    EXPECT_GE(matrices.Add(nullptr), 0);
    EXPECT_GE(matrices.Add(FbxConstructNew<FbxMatrix>()), 0);
    // Makes sure that something was counted at all; otherwise the zero below would prove nothing.
    ASSERT_GT(counting.Live(), 0);
    FbxMatrix::DeleteAll(matrices);
    EXPECT_EQ(matrices.GetCount(), 0);
    EXPECT_EQ(counting.Live(), 0);
    FbxMatrix::DeleteIfSet(nullptr);
    FbxMatrix::DeleteIfSet(FbxConstructNew<FbxMatrix>());
    EXPECT_EQ(counting.Live(), 0);
}

}  // namespace
}  // namespace orvan
