#pragma once

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/vector.h"

namespace orvan {

/// The pre- and post-rotation of a node with its rotation order: what turns
/// the node's Euler angles into its local rotation matrix and back.
class FbxPrePostRotation {
public:
    FbxPrePostRotation();

    /// XYZ rotation of the angles whatever the order; the presence bit
    /// follows whether any of x, y, z is nonzero.
    void SetPreRotation(const FbxVector4& euler);
    void SetPostRotation(const FbxVector4& euler);
    bool HasPreRotation() const { return (mFlags & 1) != 0; }
    bool HasPostRotation() const { return (mFlags & 2) != 0; }
    void GetPreRotation(FbxAffineMatrix* out) const { *out = mPreRotation; }
    void GetPostRotation(FbxAffineMatrix* out) const { *out = mPostRotation; }
    int GetRotationOrder() const { return mRotationOrder; }
    void SetRotationOrder(int order) { mRotationOrder = order; }

    /// Pre × ordered rotation × inverse(post).
    void ComputeRotationMatrix(FbxAffineMatrix* out, const FbxVector4& euler) const;
    /// The inverse of ComputeRotationMatrix.
    void ComputeRotationEuler(FbxVector4* out, const FbxAffineMatrix& m) const;

private:
    int32_t mFlags;
    FbxAffineMatrix mPreRotation;
    FbxAffineMatrix mPostRotation;
    int32_t mRotationOrder;
};

}  // namespace orvan
