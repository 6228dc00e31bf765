#pragma once

#include "core/vector.h"

namespace orvan {

/// A rotation as four doubles x, y, z, w (vector part first, scalar last);
/// the identity is (0, 0, 0, 1). Products are Hamilton products with the
/// receiver on the left, so a × b rotates by b first and then by a.
class FbxQuaternion {
public:
    FbxQuaternion() : mData{0.0, 0.0, 0.0, 1.0} {}
    FbxQuaternion(double x, double y, double z, double w) : mData{x, y, z, w} {}
    /// Rotation of `degrees` about `axis` (x, y, z; not normalised first),
    /// normalised to unit length.
    FbxQuaternion(const FbxVector4& axis, double degrees) { SetAxisAngle(axis, degrees); }

    FbxQuaternion& operator=(const FbxDouble4& record);
    void Set(double x, double y, double z, double w) {
        mData[0] = x;
        mData[1] = y;
        mData[2] = z;
        mData[3] = w;
    }
    /// Component access by index 0-3 (x, y, z, w); the index is not checked.
    double* GetAt(int index) { return &mData[index]; }
    double Get(int index) const { return mData[index]; }
    void SetAt(int index, double value) { mData[index] = value; }
    double& operator[](int index) { return mData[index]; }
    const double& operator[](int index) const { return mData[index]; }
    double* Buffer() { return mData; }
    const double* Buffer() const { return mData; }

    void SetAxisAngle(const FbxVector4& axis, double degrees);
    /// The unnormalised rotation from u to v: (u × v, u·v + |u||v|).
    /// Parallel vectors give (0, 0, 0, 2|u||v|), opposite ones all zeros.
    static FbxQuaternion FromTwoVectors(const FbxVector4& u, const FbxVector4& v);
    /// Spheric XYZ angles in degrees, normalised to unit length.
    void SetSphericXYZ(const FbxVector4& degrees);
    /// Spheric XYZ angles in degrees (w = 0) of this rotation.
    FbxVector4 GetSphericXYZ() const;

    /// The scalar forms of add and subtract change w only; divide multiplies
    /// all four by 1/s.
    FbxQuaternion& AddScalarInPlace(double s);
    FbxQuaternion& SubtractScalarInPlace(double s);
    FbxQuaternion& MultiplyInPlace(double s);
    FbxQuaternion& DivideInPlace(double s);
    FbxQuaternion& AddInPlace(const FbxQuaternion& q);
    FbxQuaternion& SubtractInPlace(const FbxQuaternion& q);
    FbxQuaternion& ProductInPlace(const FbxQuaternion& q);
    /// This × the inverse of q.
    FbxQuaternion& DivideByQuaternionInPlace(const FbxQuaternion& q);
    /// Negates x, y, z.
    FbxQuaternion& ConjugateInPlace();
    FbxQuaternion AddScalar(double s) const;
    FbxQuaternion SubtractScalar(double s) const;
    FbxQuaternion MultiplyScalar(double s) const;
    FbxQuaternion DivideScalar(double s) const;
    FbxQuaternion Add(const FbxQuaternion& q) const;
    FbxQuaternion Subtract(const FbxQuaternion& q) const;
    FbxQuaternion Product(const FbxQuaternion& q) const;
    FbxQuaternion Divide(const FbxQuaternion& q) const;
    /// All four negated.
    FbxQuaternion Negate() const;

    double DotProduct(const FbxQuaternion& q) const;
    double Length() const;
    /// Divides all four by the length with no guard (zero gives NaNs).
    void Normalize();
    /// Zero stays zero; a squared length of exactly 1 conjugates; otherwise
    /// the conjugate times 1/(squared length).
    void InverseInPlace();

    /// 0 when equal over all four components; tolerance 0 compares bytes.
    int CompareWithTolerance(const FbxQuaternion& q, double tolerance) const;
    bool Equals(const FbxQuaternion& q) const { return CompareWithTolerance(q, 1e-6) == 0; }
    bool Differs(const FbxQuaternion& q) const { return !Equals(q); }

    /// Spherical interpolation from this (t = 0) to `other` (t = 1) along the
    /// shorter arc.
    FbxQuaternion Slerp(const FbxQuaternion& other, double t) const;

    double mData[4];
};

/// A rigid motion for dual-quaternion skinning: the real part is the
/// rotation, the dual part half the translation times the rotation. The
/// default value has both parts at (0, 0, 0, 1).
class FbxDualQuaternion {
public:
    FbxDualQuaternion() = default;
    FbxDualQuaternion(const FbxQuaternion& real, const FbxQuaternion& dual) : mReal(real), mDual(dual) {}
    FbxDualQuaternion(double x1, double y1, double z1, double w1, double x2, double y2, double z2, double w2)
        : mReal(x1, y1, z1, w1), mDual(x2, y2, z2, w2) {}
    /// Rotation `rotation` followed by translation `translation` (x, y, z).
    FbxDualQuaternion(const FbxQuaternion& rotation, const FbxVector4& translation);

    void Set(double x1, double y1, double z1, double w1, double x2, double y2, double z2, double w2);
    FbxQuaternion& GetFirstQuaternion() { return mReal; }
    const FbxQuaternion& GetFirstQuaternion() const { return mReal; }
    FbxQuaternion& GetSecondQuaternion() { return mDual; }
    const FbxQuaternion& GetSecondQuaternion() const { return mDual; }
    FbxQuaternion CopyFirstQuaternion() const { return mReal; }

    /// Part-wise forms of the quaternion operations of the same names.
    FbxDualQuaternion& AddScalarInPlace(double s);
    FbxDualQuaternion& SubtractScalarInPlace(double s);
    FbxDualQuaternion& MultiplyInPlace(double s);
    FbxDualQuaternion& DivideInPlace(double s);
    FbxDualQuaternion& AddInPlace(const FbxDualQuaternion& q);
    FbxDualQuaternion& SubtractInPlace(const FbxDualQuaternion& q);
    FbxDualQuaternion& PartwiseProductInPlace(const FbxDualQuaternion& q);
    FbxDualQuaternion& PartwiseDivideInPlace(const FbxDualQuaternion& q);
    FbxDualQuaternion AddScalar(double s) const;
    FbxDualQuaternion SubtractScalar(double s) const;
    FbxDualQuaternion MultiplyScalar(double s) const;
    FbxDualQuaternion DivideScalar(double s) const;
    FbxDualQuaternion Add(const FbxDualQuaternion& q) const;
    FbxDualQuaternion Subtract(const FbxDualQuaternion& q) const;
    /// (real × q.real, dual × q.dual).
    FbxDualQuaternion PartwiseProduct(const FbxDualQuaternion& q) const;
    /// (real ÷ q.real, dual ÷ q.dual).
    FbxDualQuaternion PartwiseDivide(const FbxDualQuaternion& q) const;
    FbxDualQuaternion Negate() const;
    /// The dual-quaternion product (ra rb, ra db + da rb).
    FbxDualQuaternion Product(const FbxDualQuaternion& q) const;

    /// Scales both parts by 1/|real|; a real part of length at most 2^-52
    /// leaves the value unchanged.
    void Normalize();
    /// Inverts in place; a real part of squared length at most 2^-52 leaves
    /// the value unchanged.
    void InverseInPlace();
    /// Negates x, y, z of both parts.
    void ConjugateInPlace();
    /// Negates all four components of the dual part.
    void DualConjugateInPlace();
    /// (real*, −dual*).
    void FullConjugateInPlace();

    bool Equals(const FbxDualQuaternion& q) const { return mReal.Equals(q.mReal) && mDual.Equals(q.mDual); }
    bool Differs(const FbxDualQuaternion& q) const { return !Equals(q); }

    /// The translation (x, y, z of 2 × dual × real*, w = 1).
    FbxVector4 GetTranslation() const;
    /// The point p (x, y, z) moved by this rigid motion; w of the result is 1.
    FbxVector4 Deform(const FbxVector4& point) const;

    FbxQuaternion mReal;
    FbxQuaternion mDual;
};

}  // namespace orvan
