#pragma once

#include "core/quaternion.h"
#include "core/vector.h"

namespace orvan {

/// Euler rotation orders; the angles of an ordered rotation are given in the
/// order's own axis sequence. Values outside 0-5 are treated as XYZ.
enum EFbxRotationOrder {
    eEulerXYZ = 0,
    eEulerXZY = 1,
    eEulerYZX = 2,
    eEulerYXZ = 3,
    eEulerZXY = 4,
    eEulerZYX = 5,
    eSphericXYZ = 6
};

/// Axis sequence (0 = X, 1 = Y, 2 = Z) of rotation orders 0-5.
extern const int kFbxRotationOrderAxes[6][3];
/// Parity entries of orders 0-5 (0, 2, 4, 6, 8, 10); bit 1 set means odd.
extern const int kFbxRotationOrderFlags[6];

/// A translation, rotation and scaling as a 4×4 matrix of doubles. Rows 0-2
/// are the scaled images of the X, Y and Z axes (w = 0), row 3 the
/// translation with w = 1. Points are row vectors, angles cross every
/// interface in degrees, and A × B applies B first.
class FbxAffineMatrix {
public:
    FbxAffineMatrix() { SetIdentity(); }
    /// Identity, rotation block of SetROnly(r), rows 0-2 scaled by s, row 3 = (t, 1).
    FbxAffineMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    /// Identity, row 3 = (t, 1), rotation block from q, rows 0-2 scaled by s.
    FbxAffineMatrix(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);

    void SetIdentity();
    double Get(int row, int column) const { return mData[row].mData[column]; }
    FbxVector4 GetRow(int row) const { return mData[row]; }
    FbxVector4 GetColumn(int column) const;
    void SetRow(int row, const FbxVector4& v) { mData[row] = v; }
    FbxVector4* Buffer() { return mData; }
    const FbxVector4* Buffer() const { return mData; }
    FbxVector4& operator[](int row) { return mData[row]; }
    const FbxVector4& operator[](int row) const { return mData[row]; }

    /// Translation (x, y, z of row 3, w = 0).
    FbxVector4 GetT() const;
    /// Writes x, y, z of row 3 and nothing else.
    void SetTOnly(const FbxVector4& t);
    /// True when (row0 × row1) · row2 ≥ 0.
    bool IsRightHanded() const;
    /// Lengths of rows 0-2 (w = 0), all three negated for a left-handed block.
    FbxVector4 GetS() const;
    /// XYZ Euler angles in degrees (w = 0) of the block with its scaling removed.
    FbxVector4 GetR() const;
    /// The rotation of GetR as a quaternion.
    FbxQuaternion GetQ() const;
    /// Determinant of the rotation-scale block.
    double Determinant() const;

    /// The rebuilding setters replace one part and rebuild the whole matrix
    /// from the other parts as GetT, GetR and GetS read them.
    void SetT(const FbxVector4& t);
    void SetR(const FbxVector4& r);
    void SetS(const FbxVector4& s);
    void SetQ(const FbxQuaternion& q);

    void SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    /// SetTRS with the rotation block of `rotation` in place of Euler angles.
    void SetTRSFromRotationMatrix(const FbxVector4& t, const FbxAffineMatrix& rotation, const FbxVector4& s);
    void SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);
    /// Overwrites the rotation block with Rx(r.x)·Ry(r.y)·Rz(r.z); row 3 and
    /// the fourth components are left alone.
    void SetROnly(const FbxVector4& r);
    /// The identity (translation cleared) with the rotation block of the
    /// ordered rotation of `angles` (in the order's own axis sequence).
    void SetROrdered(const FbxVector4& angles, int order);
    /// Row 0 x, y, z times s.x, row 1 times s.y, row 2 times s.z.
    void ScaleRows(const FbxVector4& s);

    /// XYZ Euler angles in degrees (w = 0) of the block, scaling not removed.
    FbxVector4 MatrixToEuler() const;
    /// Euler angles in degrees in the order's axis sequence.
    FbxVector4 GetROrdered(int order) const;
    /// Overwrites the rotation block from `q`, normalised by its squared
    /// length; a zero quaternion gives the identity block.
    void QuaternionToMatrix(const FbxQuaternion& q);
    /// Quaternion of the rotation block, scaling not removed.
    FbxQuaternion MatrixToQuaternion() const;

    /// This × b (b applied first); fourth components of the result (0, 0, 0, 1).
    FbxAffineMatrix Multiply(const FbxAffineMatrix& b) const;
    /// This becomes this × b; fourth components untouched.
    FbxAffineMatrix& MultiplyInPlace(const FbxAffineMatrix& b);
    /// `p` transformed as a point (translation added); w copied from p.
    FbxVector4 MultT(const FbxVector4& p) const;
    /// The inverse; the identity when the block's determinant lies within
    /// ±2^-52 or is NaN.
    FbxAffineMatrix Inverse() const;
    FbxAffineMatrix Transpose() const;
    /// All 16 values negated.
    FbxAffineMatrix Negate() const;
    /// Scales the rotation-scale block only.
    FbxAffineMatrix& MultiplyScalarInPlace(double s);
    FbxAffineMatrix& DivideScalarInPlace(double s);
    /// A new matrix with the block scaled, translation (0, 0, 0) and fourth
    /// components (0, 0, 0, 1).
    FbxAffineMatrix MultiplyScalar(double s) const;
    FbxAffineMatrix DivideScalar(double s) const;
    /// Euler angles of this × the pure rotation `r`.
    FbxVector4 ComposeRotation(const FbxVector4& r) const;
    /// Scaling of this × the pure scaling `s`.
    FbxVector4 ComposeScaling(const FbxVector4& s) const;
    /// Quaternion of the block (scaling not removed) times `q`.
    FbxQuaternion RotateQuaternion(const FbxQuaternion& q) const;
    /// Pure rotation interpolated from this rotation (t = 0) to other's (t = 1).
    FbxAffineMatrix SlerpRotation(const FbxAffineMatrix& other, double t) const;

    /// 0 when equal over the 16 values; tolerance 0 compares their bytes and
    /// answers -1 or 1 by the first differing unsigned byte.
    int CompareWithTolerance(const FbxAffineMatrix& other, double tolerance) const;
    bool Equals(const FbxAffineMatrix& other) const { return CompareWithTolerance(other, 1e-6) == 0; }
    bool Differs(const FbxAffineMatrix& other) const { return !Equals(other); }
    /// True when no element differs from the identity's by more than `tolerance`.
    bool IsIdentity(double tolerance = 1e-6) const;

    FbxVector4 mData[4];
};

/// Sine, cosine and arc tangents of radian angles, written once for the
/// whole kit.
double FbxSin(double radians);
double FbxCos(double radians);
double FbxATan2(double y, double x);
/// √(a² + b²).
double FbxHypot(double a, double b);
/// atan2(y, x) in degrees.
double FbxATan2Degrees(double y, double x);
void FbxSinCos(double radians, double& sine, double& cosine);
/// Sine and cosine of an angle in degrees.
void FbxSinCosDegrees(double degrees, double& sine, double& cosine);

}  // namespace orvan
