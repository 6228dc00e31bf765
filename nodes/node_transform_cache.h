#pragma once

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/vector.h"
#include "nodes/limits.h"
#include "nodes/pre_post_rotation.h"

namespace orvan {

/// How a node composes its parent's rotation and scaling with its own; the
/// letters read from the parent (capitals) to the node (lower case).
enum FbxTransformInheritType : int32_t { eFbxInheritRrSs = 0, eFbxInheritRSrs = 1, eFbxInheritRrs = 2 };

/// The node's source pivot set in the form evaluation needs, the three
/// limit sets, the inherit type and the rotation order.
class FbxNodeTransformCache {
public:
    FbxNodeTransformCache();

    void SetRotationOffset(const FbxVector4& value);
    void SetRotationPivot(const FbxVector4& value);
    void SetScalingOffset(const FbxVector4& value);
    void SetScalingPivot(const FbxVector4& value);
    const FbxVector4& GetRotationOffset() const { return mRotationOffset; }
    const FbxVector4& GetRotationPivot() const { return mRotationPivot; }
    const FbxVector4& GetScalingOffset() const { return mScalingOffset; }
    const FbxVector4& GetScalingPivot() const { return mScalingPivot; }
    /// Bit 0 rotation offset, 1 rotation pivot, 2 scaling offset, 3 scaling pivot.
    uint8_t GetOffsetFlags() const { return mOffsetFlags; }
    void SetPreRotation(const FbxVector4& euler) { mPrePostRotation.SetPreRotation(euler); }
    void SetPostRotation(const FbxVector4& euler) { mPrePostRotation.SetPostRotation(euler); }
    const FbxPrePostRotation& GetPrePostRotation() const { return mPrePostRotation; }
    int GetInheritType() const { return mInheritType; }
    void SetInheritType(int type) { mInheritType = type; }
    int GetRotationOrder() const { return mPrePostRotation.GetRotationOrder(); }
    void SetRotationOrder(int order) { mPrePostRotation.SetRotationOrder(order); }
    bool GetRotationSpaceForLimitOnly() const { return mRotationSpaceForLimitOnly; }
    void SetRotationSpaceForLimitOnly(bool value) { mRotationSpaceForLimitOnly = value; }
    FbxLimits& GetTranslationLimits() { return mTranslationLimits; }
    FbxLimits& GetRotationLimits() { return mRotationLimits; }
    FbxLimits& GetScalingLimits() { return mScalingLimits; }
    const FbxLimits& GetTranslationLimits() const { return mTranslationLimits; }
    const FbxLimits& GetRotationLimits() const { return mRotationLimits; }
    const FbxLimits& GetScalingLimits() const { return mScalingLimits; }

    /// The translation the offsets and pivots add under `rotation` and the
    /// pure scaling matrix `scaling`: Ro + Rp + R·(So + Sp − S·Sp − Rp).
    void ComputePivotOffset(FbxVector4* out, const FbxAffineMatrix& rotation,
                            const FbxAffineMatrix& scaling) const;
    void ApplyPivotOffset(FbxVector4* out, const FbxVector4& translation, const FbxAffineMatrix& rotation,
                          const FbxAffineMatrix& scaling) const;
    void RemovePivotOffset(FbxVector4* out, const FbxVector4& translation, const FbxAffineMatrix& rotation,
                           const FbxAffineMatrix& scaling) const;
    /// Order and pre/post rotation apply only while rotation limits are
    /// active (and, with the limits-only flag, when forced); otherwise the
    /// plain XYZ rotation overwrites the block of `out`.
    void ComputeRotationMatrix(FbxAffineMatrix* out, const FbxVector4& euler, bool force) const;
    void ComputeRotationEuler(FbxVector4* out, const FbxAffineMatrix& m, bool force) const;
    /// The rotation-scaling block by inherit type from the parent's global
    /// transform without its rotation (p), the local scaling (l) and
    /// rotation (r) matrices and the parent's local scaling `s`. `out` is
    /// unchanged for an unknown inherit type.
    void ComputeGlobalRS(FbxAffineMatrix* out, const FbxAffineMatrix& p, const FbxAffineMatrix& l,
                         const FbxAffineMatrix& r, const FbxVector4& s) const;
    /// The final global matrix from the global translation, the global
    /// rotation (m1) and the rotation-scaling block (m2).
    void ComputeGlobalTransform(FbxAffineMatrix* out, const FbxVector4& t, const FbxAffineMatrix& m1,
                                const FbxAffineMatrix& m2) const;

private:
    uint8_t mOffsetFlags;
    int32_t mInheritType;
    FbxVector4 mRotationOffset;
    FbxVector4 mRotationPivot;
    FbxVector4 mScalingOffset;
    FbxVector4 mScalingPivot;
    FbxLimits mTranslationLimits;
    FbxLimits mRotationLimits;
    FbxLimits mScalingLimits;
    bool mRotationSpaceForLimitOnly;
    FbxPrePostRotation mPrePostRotation;
};

}  // namespace orvan
