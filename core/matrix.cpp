/*
 * Carries out 4×4 arithmetic on four rows of doubles, with points as row vectors and the
 * translation in row 3. The in-place operations do the work, and their const twins run them on a
 * copy. Building from translation, rotation and scaling goes through FbxAffineMatrix, whose rows
 * are then copied over. The look functions end in SetLookToward, and the quaternion and Euler
 * decompositions start from Decompose.
 */
#include "core/matrix.h"

#include <cmath>
#include <cstring>

namespace orvan {

namespace {

int CompareValues(const FbxVector4* a, const FbxVector4* b, double tolerance) {
    if (tolerance == 0.0) {
        // A byte comparison is stricter than ==: 0.0 and -0.0 differ here. The sign of the result
        // follows byte order, not numeric size, and the tolerance branch below answers just 0 or
        // 1.
        const int order = std::memcmp(a, b, 4 * sizeof(FbxVector4));
        return order == 0 ? 0 : (order < 0 ? -1 : 1);
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a[r].mData[c] - b[r].mData[c]) > tolerance) return 1;
    return 0;
}

void CopyValues(FbxVector4* target, const FbxVector4* source) {
    for (int r = 0; r < 4; ++r) target[r] = source[r];
}

}  // namespace

FbxMatrix::FbxMatrix(const FbxAffineMatrix& affine) { CopyValues(mData, affine.mData); }

FbxMatrix::FbxMatrix(double m00, double m01, double m02, double m03, double m10, double m11, double m12,
                     double m13, double m20, double m21, double m22, double m23, double m30, double m31,
                     double m32, double m33)
    : mData{FbxVector4(m00, m01, m02, m03), FbxVector4(m10, m11, m12, m13), FbxVector4(m20, m21, m22, m23),
            FbxVector4(m30, m31, m32, m33)} {}

FbxMatrix::FbxMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) { SetTRS(t, r, s); }

FbxMatrix::FbxMatrix(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s) { SetTQS(t, q, s); }

void FbxMatrix::SetIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) mData[r].mData[c] = r == c ? 1.0 : 0.0;
}

void FbxMatrix::SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
    CopyValues(mData, FbxAffineMatrix(t, r, s).mData);
}

void FbxMatrix::SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s) {
    CopyValues(mData, FbxAffineMatrix(t, q, s).mData);
}

FbxVector4 FbxMatrix::GetColumn(int column) const {
    return FbxVector4(mData[0].mData[column], mData[1].mData[column], mData[2].mData[column],
                      mData[3].mData[column]);
}

void FbxMatrix::SetColumn(int column, const FbxVector4& v) {
    for (int r = 0; r < 4; ++r) mData[r].mData[column] = v.mData[r];
}

FbxMatrix& FbxMatrix::AddInPlace(const FbxMatrix& b) {
    for (int r = 0; r < 4; ++r) mData[r].AddInPlace(b.mData[r]);
    return *this;
}

FbxMatrix& FbxMatrix::SubtractInPlace(const FbxMatrix& b) {
    for (int r = 0; r < 4; ++r) mData[r].SubtractInPlace(b.mData[r]);
    return *this;
}

FbxMatrix& FbxMatrix::MultiplyScalarInPlace(double s) {
    for (int r = 0; r < 4; ++r) mData[r].MultiplyInPlace(s);
    return *this;
}

FbxMatrix& FbxMatrix::MultiplyInPlace(const FbxMatrix& b) {
    // Each result row draws on all four old rows of this matrix, so they are read from a copy
    // while mData is overwritten.
    const FbxMatrix a(*this);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            // In storage terms this is b times a: row r of b weights the rows of a. A row vector
            // therefore meets b first.
            for (int k = 0; k < 4; ++k) sum += b.mData[r].mData[k] * a.mData[k].mData[c];
            mData[r].mData[c] = sum;
        }
    return *this;
}

FbxMatrix FbxMatrix::Add(const FbxMatrix& b) const { return FbxMatrix(*this).AddInPlace(b); }
FbxMatrix FbxMatrix::Subtract(const FbxMatrix& b) const { return FbxMatrix(*this).SubtractInPlace(b); }
FbxMatrix FbxMatrix::MultiplyScalar(double s) const { return FbxMatrix(*this).MultiplyScalarInPlace(s); }
FbxMatrix FbxMatrix::Multiply(const FbxMatrix& b) const { return FbxMatrix(*this).MultiplyInPlace(b); }

FbxMatrix FbxMatrix::Negate() const {
    FbxMatrix result;
    for (int r = 0; r < 4; ++r) result.mData[r] = mData[r].Negate();
    return result;
}

FbxMatrix FbxMatrix::Transpose() const {
    FbxMatrix result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) result.mData[r].mData[c] = mData[c].mData[r];
    return result;
}

// The w of `p` is ignored and taken as 1, which is why row 3 is added unscaled. With an identity
// matrix changed to m(2,3) = 1 and m(3,3) = 0, the point (2, 4, 2) has the homogeneous term 2 and
// becomes (1, 2, 1).
FbxVector4 FbxMatrix::ProjectPoint(const FbxVector4& p) const {
    auto column = [this, &p](int c) {
        return p.mData[0] * mData[0].mData[c] + p.mData[1] * mData[1].mData[c] + p.mData[2] * mData[2].mData[c] +
               mData[3].mData[c];
    };
    const double inverse = 1.0 / column(3);
    return FbxVector4(column(0) * inverse, column(1) * inverse, column(2) * inverse, 1.0);
}

double FbxMatrix::Determinant() const {
    FbxAffineMatrix block;
    CopyValues(block.mData, mData);
    return block.Determinant();
}

FbxMatrix FbxMatrix::Inverse() const {
    FbxMatrix result;
    double a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = mData[r].mData[c];
    // perm[p] names the stored column that stands at place p of the factorisation. Columns are
    // swapped only in this table, never in `a`, so every access to a factor must go through perm.
    int perm[4] = {0, 1, 2, 3};
    auto swap = [&perm](int x, int y) {
        const int keep = perm[x];
        perm[x] = perm[y];
        perm[y] = keep;
    };

    // Crout factorisation of the column-permuted matrix: L (pivots on the
    // diagonal) stays below, U (unit diagonal) above, both in `a`. The pivot
    // choices follow a fixed decision tree so that ties resolve the same way
    // on every build.
    for (int k = 0; k < 3; ++k) {
        // Row 0 = (1, -5, 2, 0) picks column 1 and makes perm {1, 0, 2, 3}. The strict comparisons
        // settle ties: four equal magnitudes also pick column 1, so changing > to >= would change
        // the rounding of results.
        if (k == 0) {
            const double a0 = std::fabs(a[0][0]), a1 = std::fabs(a[0][1]);
            const double a2 = std::fabs(a[0][2]), a3 = std::fabs(a[0][3]);
            int column;
            if (a0 > a1)
                column = a0 > a2 ? (a0 > a3 ? 0 : 3) : (a3 > a2 ? 3 : 2);
            else
                column = a2 > a1 ? (a2 > a3 ? 2 : 3) : (a3 > a1 ? 3 : 1);
            swap(0, column);
        } else if (k == 1) {
            const double t = std::fabs(a[1][perm[1]]), u = std::fabs(a[1][perm[2]]), o = std::fabs(a[1][perm[3]]);
            if (t > u) {
                if (!(t > o)) swap(1, 3);
            } else {
                swap(1, u < o ? 3 : 2);
            }
        } else {
            if (!(std::fabs(a[2][perm[2]]) > std::fabs(a[2][perm[3]]))) swap(2, 3);
        }
        const int pivotColumn = perm[k];
        const double pivot = a[k][pivotColumn];
        // `result` is still the identity from its constructor, so a caller cannot tell this case
        // from the inverse of an identity matrix. Only an exact zero stops here; a tiny pivot is
        // used.
        if (pivot == 0.0) return result;
        const double inverse = 1.0 / pivot;
        for (int p = k + 1; p < 4; ++p) {
            const int c = perm[p];
            // Dividing row k by the pivot gives U its unit diagonal. The pivot column is left
            // alone, because from row k down it now holds the entries of L.
            a[k][c] *= inverse;
            for (int r = k + 1; r < 4; ++r) a[r][c] -= a[r][pivotColumn] * a[k][c];
        }
    }
    // The loop above stops at k = 2, so the last pivot is tested here, before the back
    // substitution divides by it.
    if (a[3][perm[3]] == 0.0) return result;

    // Row r of the inverse solves x·M = e_r, that is (x·L)·U = e_r·P.
    for (int r = 0; r < 4; ++r) {
        double y[4];
        // Forward pass for y·U = e_r·P. The right side has its 1 at the place p where perm[p] is
        // r, and no division is needed because the diagonal of U is 1.
        for (int p = 0; p < 4; ++p) {
            y[p] = perm[p] == r ? 1.0 : 0.0;
            for (int k = 0; k < p; ++k) y[p] -= y[k] * a[k][perm[p]];
        }
        double x[4];
        // Backward pass for x·L = y, from the last place because L is lower triangular. The x
        // values need no reordering, since columns were permuted and rows were not.
        for (int p = 3; p >= 0; --p) {
            double sum = y[p];
            for (int row = p + 1; row < 4; ++row) sum -= x[row] * a[row][perm[p]];
            x[p] = sum / a[p][perm[p]];
        }
        result.mData[r] = FbxVector4(x[0], x[1], x[2], x[3]);
    }
    return result;
}

int FbxMatrix::CompareWithTolerance(const FbxMatrix& other, double tolerance) const {
    return CompareValues(mData, other.mData, tolerance);
}

int FbxMatrix::CompareWithTolerance(const FbxAffineMatrix& other, double tolerance) const {
    return CompareValues(mData, other.mData, tolerance);
}

// The side, up and forward axes become the columns, and row 3 moves `eye` to the origin. Direction
// (0, 0, 1) with up (0, 1, 0) gives the axes x, y and z, so an eye at (1, 2, 3) makes row 3 (-1,
// -2, -3, 1).
void FbxMatrix::SetLookToward(const FbxVector4& eye, const FbxVector4& direction, const FbxVector4& up) {
    FbxVector4 f = direction;
    f.Normalize();
    FbxVector4 s = up.CrossProduct(f);
    s.Normalize();
    // Needs no normalising: f and s are perpendicular unit vectors. This also corrects an `up`
    // that was not perpendicular to the direction.
    const FbxVector4 u = f.CrossProduct(s);
    for (int r = 0; r < 3; ++r)
        mData[r] = FbxVector4(s.mData[r], u.mData[r], f.mData[r], 0.0);
    mData[3] = FbxVector4(-s.DotProduct(eye), -u.DotProduct(eye), -f.DotProduct(eye), 1.0);
}

void FbxMatrix::SetLookTowardNegated(const FbxVector4& eye, const FbxVector4& direction, const FbxVector4& up) {
    SetLookToward(eye, direction.Negate(), up);
}

void FbxMatrix::SetLookAtTarget(const FbxVector4& eye, const FbxVector4& target, const FbxVector4& up) {
    SetLookToward(eye, target.Subtract(eye), up);
}

void FbxMatrix::SetLookAwayFromTarget(const FbxVector4& eye, const FbxVector4& target, const FbxVector4& up) {
    SetLookToward(eye, eye.Subtract(target), up);
}

// Gram-Schmidt over rows 0 to 2: each row loses its parts along the earlier axes, its remaining
// length is the scale, and the removed parts become shear. The order matters, as each projection
// needs the earlier rows already at unit length.
void FbxMatrix::Decompose(FbxVector4& t, FbxAffineMatrix& rotation, FbxVector4& shear, FbxVector4& scale,
                          double& sign) const {
    t = FbxVector4(mData[3].mData[0], mData[3].mData[1], mData[3].mData[2], 1.0);
    FbxVector4 r0 = mData[0];
    FbxVector4 r1 = mData[1];
    FbxVector4 r2 = mData[2];

    scale.mData[0] = r0.Length();
    r0.Normalize();

    const double d = r0.DotProduct(r1);
    r1.SubtractInPlace(r0.MultiplyScalar(d));
    scale.mData[1] = r1.Length();
    r1.Normalize();
    // Shear is measured in units of the row's own scale. Rows (2, 0, 0) and (3, 2, 0) give d = 3,
    // scales 2 and 2, and a shear of 1.5.
    shear.mData[0] = d / scale.mData[1];

    const double a = r2.DotProduct(r0);
    const double b = r2.DotProduct(r1);
    r2.SubtractInPlace(r0.MultiplyScalar(a));
    r2.SubtractInPlace(r1.MultiplyScalar(b));
    scale.mData[2] = r2.Length();
    r2.Normalize();
    shear.mData[1] = a / scale.mData[2];
    shear.mData[2] = b / scale.mData[2];

    rotation.mData[0] = r0;
    rotation.mData[1] = r1;
    rotation.mData[2] = r2;
    const double g = rotation.Determinant();
    if (g > 0.0) {
        sign = 1.0;
    } else if (g < 0.0) {
        sign = -1.0;
        // Negating three axes flips the sign of the determinant, so a mirrored frame becomes a
        // proper rotation. Axes x, y, -z turn into -x, -y, z, a half turn about z; the scales stay
        // positive and `sign` carries the mirroring.
        for (int r = 0; r < 4; ++r) rotation.mData[r] = rotation.mData[r].Negate();
        rotation.mData[3].mData[3] = 1.0;
    }
}

void FbxMatrix::DecomposeToQuaternion(FbxVector4& t, FbxQuaternion& q, FbxVector4& shear, FbxVector4& scale,
                                      double& sign) const {
    FbxAffineMatrix rotation;
    Decompose(t, rotation, shear, scale, sign);
    // A quaternion cannot hold a reflection, so this relies on Decompose having moved it into
    // `sign`; a caller rebuilding the matrix must apply that too.
    q = rotation.GetQ();
}

void FbxMatrix::DecomposeToEuler(FbxVector4& t, FbxVector4& r, FbxVector4& shear, FbxVector4& scale,
                                 double& sign) const {
    FbxAffineMatrix rotation;
    Decompose(t, rotation, shear, scale, sign);
    r = rotation.GetR();
}

}  // namespace orvan
