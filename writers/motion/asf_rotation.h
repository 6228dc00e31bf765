#pragma once

#include "core/affine_matrix.h"
#include "core/vector.h"

namespace orvan {

/// The rotation of `angles` (about X, Y and Z, degrees) applied in Euler
/// order `order`: the angles are taken in the order's axis sequence (orders
/// outside 0-5 count as XYZ).
FbxAffineMatrix FbxAmcSetOrderedRotation(const FbxVector4& angles, int order);
/// The angles about X, Y and Z of `matrix`'s rotation read in Euler order
/// `order`, put back by axis.
FbxVector4 FbxAmcGetOrderedRotation(const FbxAffineMatrix& matrix, int order);

}  // namespace orvan
