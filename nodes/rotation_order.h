#pragma once

#include "core/affine_matrix.h"
#include "core/vector.h"

namespace orvan {

/// A rotation order code (0-5 the Euler orders of EFbxRotationOrder, 6
/// spheric XYZ) with the conversions between Euler angles in degrees and
/// rotation matrices in that order. Codes outside 0-6 act as XYZ.
class FbxRotationOrder {
public:
    explicit FbxRotationOrder(int order = eEulerXYZ) : mOrder(order) {}

    int GetOrder() const { return mOrder; }
    void SetOrder(int order) { mOrder = order; }

    /// Writes the rotation of `euler` into `out`. XYZ overwrites only the
    /// rotation block; orders 1-5 reset `out` to the identity first; spheric
    /// keeps the translation and scaling of `out`. A null `out` is ignored.
    void EulerToMatrix(FbxAffineMatrix* out, const FbxVector4& euler) const;
    /// The Euler angles of `m`'s rotation in this order (w = 0).
    void MatrixToEuler(FbxVector4* out, const FbxAffineMatrix& m) const;
    /// The Euler triple equivalent to `value` that lies closest to
    /// `reference`; true when the flipped form (a + 180, 180 - b, c + 180)
    /// was taken. Spheric order copies `value` and answers false.
    bool ClosestEquivalentEuler(FbxVector4* out, const FbxVector4& value, const FbxVector4& reference) const;
    /// The same with the axes taken as x, y, z whatever this order is
    /// (spheric order too).
    bool ClosestEquivalentEulerXYZ(FbxVector4* out, const FbxVector4& value, const FbxVector4& reference) const;

private:
    int mOrder;
};

/// The angle in degrees brought into [0, 360).
double FbxNormalizeAngle(double degrees);
/// `degrees` shifted by whole turns to lie within half a turn of `reference`.
double FbxClosestEquivalentAngle(double degrees, double reference);

}  // namespace orvan
