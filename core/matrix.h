#pragma once

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/quaternion.h"
#include "core/vector.h"

namespace orvan {

/// The full 4×4 matrix of doubles: the layout and conventions of
/// FbxAffineMatrix, but the fourth column takes part in every product, so it
/// can hold projections and shears.
class FbxMatrix {
public:
    FbxMatrix() { SetIdentity(); }
    explicit FbxMatrix(const FbxAffineMatrix& affine);
    /// Sixteen values row by row: m(0,0), m(0,1), ... m(3,3).
    FbxMatrix(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13,
              double m20, double m21, double m22, double m23, double m30, double m31, double m32, double m33);
    /// The 16 values of FbxAffineMatrix(t, r, s).
    FbxMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    /// The 16 values of FbxAffineMatrix(t, q, s).
    FbxMatrix(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);

    /// Destroys a heap matrix made with FbxConstructNew and frees its block;
    /// null does nothing.
    static void DeleteIfSet(FbxMatrix* matrix) { FbxDestroyAndFree(matrix); }
    /// Destroys and frees every non-null element of an array of heap
    /// matrices, then releases the array's storage (count and capacity 0).
    static void DeleteAll(FbxArray<FbxMatrix*>& matrices) { matrices.DeleteAndClear(); }

    void SetIdentity();
    void SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    void SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);

    double Get(int row, int column) const { return mData[row].mData[column]; }
    void Set(int row, int column, double value) { mData[row].mData[column] = value; }
    FbxVector4 GetRow(int row) const { return mData[row]; }
    FbxVector4 GetColumn(int column) const;
    void SetRow(int row, const FbxVector4& v) { mData[row] = v; }
    void SetColumn(int column, const FbxVector4& v);
    FbxVector4* Buffer() { return mData; }
    const FbxVector4* Buffer() const { return mData; }
    FbxVector4& operator[](int row) { return mData[row]; }
    const FbxVector4& operator[](int row) const { return mData[row]; }

    FbxMatrix& AddInPlace(const FbxMatrix& b);
    FbxMatrix& SubtractInPlace(const FbxMatrix& b);
    FbxMatrix& MultiplyScalarInPlace(double s);
    /// This becomes this × b (b applied first), over all four columns.
    FbxMatrix& MultiplyInPlace(const FbxMatrix& b);
    FbxMatrix Add(const FbxMatrix& b) const;
    FbxMatrix Subtract(const FbxMatrix& b) const;
    FbxMatrix MultiplyScalar(double s) const;
    FbxMatrix Multiply(const FbxMatrix& b) const;
    FbxMatrix Negate() const;
    FbxMatrix Transpose() const;

    /// `p` (x, y, z) transformed and divided by the homogeneous term; w of
    /// the result is 1. A zero term gives infinities.
    FbxVector4 ProjectPoint(const FbxVector4& p) const;
    /// Determinant of the upper-left 3×3 block only.
    double Determinant() const;
    /// The inverse by LU factorisation with column pivoting; the identity
    /// when a pivot is exactly 0.
    FbxMatrix Inverse() const;

    /// 0 when equal over the 16 values; tolerance 0 compares their bytes and
    /// answers -1 or 1 by the first differing unsigned byte.
    int CompareWithTolerance(const FbxMatrix& other, double tolerance) const;
    int CompareWithTolerance(const FbxAffineMatrix& other, double tolerance) const;
    bool Equals(const FbxMatrix& other) const { return CompareWithTolerance(other, 1e-6) == 0; }
    bool Equals(const FbxAffineMatrix& other) const { return CompareWithTolerance(other, 1e-6) == 0; }
    bool Differs(const FbxMatrix& other) const { return !Equals(other); }
    bool Differs(const FbxAffineMatrix& other) const { return !Equals(other); }

    /// The view matrix of the frame at `eye` looking along `direction`
    /// (x, y, z used); a zero direction stays zero.
    void SetLookToward(const FbxVector4& eye, const FbxVector4& direction, const FbxVector4& up);
    void SetLookTowardNegated(const FbxVector4& eye, const FbxVector4& direction, const FbxVector4& up);
    void SetLookAtTarget(const FbxVector4& eye, const FbxVector4& target, const FbxVector4& up);
    void SetLookAwayFromTarget(const FbxVector4& eye, const FbxVector4& target, const FbxVector4& up);

    /// Splits the matrix into translation (w = 1), orthonormal rotation rows
    /// (rows 0-2 of `rotation`; row 3 is not written), shear (xy, xz, yz),
    /// scaling and sign (1 or -1 by the determinant; left unchanged when it
    /// is 0 or NaN). The w of shear and scale is not written.
    void Decompose(FbxVector4& t, FbxAffineMatrix& rotation, FbxVector4& shear, FbxVector4& scale,
                   double& sign) const;
    void DecomposeToQuaternion(FbxVector4& t, FbxQuaternion& q, FbxVector4& shear, FbxVector4& scale,
                               double& sign) const;
    /// Decompose with the rotation as XYZ Euler angles in degrees.
    void DecomposeToEuler(FbxVector4& t, FbxVector4& r, FbxVector4& shear, FbxVector4& scale, double& sign) const;

    FbxVector4 mData[4];
};

}  // namespace orvan
