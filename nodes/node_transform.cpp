// The node's transform cache and the compositions the evaluator runs on it.
#include "nodes/node_transform_cache.h"

#include "nodes/pre_post_rotation.h"
#include "nodes/rotation_order.h"

namespace orvan {

namespace {

// The comparison is exact, with no tolerance: 1e-300 counts as present, -0.0 does not, and the
// fourth component is ignored.
bool HasXyz(const FbxVector4& v) {
    return v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0;
}

FbxAffineMatrix WithoutTranslation(const FbxAffineMatrix& m) {
    FbxAffineMatrix copy = m;
    copy.SetTOnly(FbxVector4(0.0, 0.0, 0.0, 0.0));
    return copy;
}

}  // namespace

// ---- FbxPrePostRotation

FbxPrePostRotation::FbxPrePostRotation() : mFlags(0), mRotationOrder(0) {}

void FbxPrePostRotation::SetPreRotation(const FbxVector4& euler) {
    // The bit tells the Compute methods whether to multiply by the matrix, so the two must be set
    // together. Passing (0, 0, 0) after (90, 0, 0) clears bit 0 and leaves the post-rotation's bit
    // 1 alone.
    mFlags = HasXyz(euler) ? (mFlags | 1) : (mFlags & ~1);
    mPreRotation.SetROnly(euler);
}

void FbxPrePostRotation::SetPostRotation(const FbxVector4& euler) {
    mFlags = HasXyz(euler) ? (mFlags | 2) : (mFlags & ~2);
    mPostRotation.SetROnly(euler);
}

void FbxPrePostRotation::ComputeRotationMatrix(FbxAffineMatrix* out, const FbxVector4& euler) const {
    if (!out) return;
    // The angles go through the rotation order first, then pre is multiplied on the left and the
    // inverse of post on the right. Rotations do not commute, so ComputeRotationEuler has to
    // mirror any change made here.
    FbxRotationOrder(mRotationOrder).EulerToMatrix(out, euler);
    if (HasPreRotation()) *out = mPreRotation.Multiply(*out);
    if (HasPostRotation()) *out = out->Multiply(mPostRotation.Inverse());
}

void FbxPrePostRotation::ComputeRotationEuler(FbxVector4* out, const FbxAffineMatrix& m) const {
    if (!out) return;
    FbxAffineMatrix rotation = m;
    // From M = Pre · R · Post⁻¹ follows R = Pre⁻¹ · M · Post, which is why post is multiplied in
    // without inversion here.
    if (HasPreRotation()) rotation = mPreRotation.Inverse().Multiply(rotation);
    if (HasPostRotation()) rotation = rotation.Multiply(mPostRotation);
    FbxRotationOrder(mRotationOrder).MatrixToEuler(out, rotation);
}

// ---- FbxNodeTransformCache

FbxNodeTransformCache::FbxNodeTransformCache()
    : mOffsetFlags(0), mInheritType(0), mRotationSpaceForLimitOnly(false) {}

void FbxNodeTransformCache::SetRotationOffset(const FbxVector4& value) {
    mRotationOffset = value;
    // ComputePivotOffset reads a vector only when its bit is set, so a value stored without
    // updating the bit would have no effect on the offset.
    mOffsetFlags = HasXyz(value) ? (mOffsetFlags | 0x01) : (mOffsetFlags & ~0x01);
}

void FbxNodeTransformCache::SetRotationPivot(const FbxVector4& value) {
    mRotationPivot = value;
    mOffsetFlags = HasXyz(value) ? (mOffsetFlags | 0x02) : (mOffsetFlags & ~0x02);
}

void FbxNodeTransformCache::SetScalingOffset(const FbxVector4& value) {
    mScalingOffset = value;
    mOffsetFlags = HasXyz(value) ? (mOffsetFlags | 0x04) : (mOffsetFlags & ~0x04);
}

void FbxNodeTransformCache::SetScalingPivot(const FbxVector4& value) {
    mScalingPivot = value;
    mOffsetFlags = HasXyz(value) ? (mOffsetFlags | 0x08) : (mOffsetFlags & ~0x08);
}

void FbxNodeTransformCache::ComputePivotOffset(FbxVector4* out, const FbxAffineMatrix& rotation,
                                               const FbxAffineMatrix& scaling) const {
    if (!out) return;
    const bool rotationOffset = (mOffsetFlags & 0x01) != 0;
    const bool rotationPivot = (mOffsetFlags & 0x02) != 0;
    const bool scalingOffset = (mOffsetFlags & 0x04) != 0;
    const bool scalingPivot = (mOffsetFlags & 0x08) != 0;
    FbxVector4 offset(0.0, 0.0, 0.0, 0.0);
    if (scalingPivot) {
        // Scaling about a pivot moves the origin by Sp − S·Sp. On one axis with scale 2 and pivot
        // 3 that is (1 − 2) · 3 = −3. Only the diagonal is read, so `scaling` must carry no
        // rotation or shear.
        for (int i = 0; i < 3; ++i) offset[i] = (1.0 - scaling.Get(i, i)) * mScalingPivot[i];
    }
    if (scalingOffset) {
        for (int i = 0; i < 3; ++i) offset[i] += mScalingOffset[i];
    }
    if (rotationPivot) {
        // The rotation has to turn about the pivot, so the pivot is subtracted before it and added
        // back after it. Continuing with −3, a scaling offset of 1 and a rotation pivot of 5 give
        // −7 on x; a half turn about z makes that 7, and adding the pivot gives 12.
        for (int i = 0; i < 3; ++i) offset[i] -= mRotationPivot[i];
        offset = rotation.MultT(offset);
        for (int i = 0; i < 3; ++i) offset[i] += mRotationPivot[i];
    } else if (scalingOffset || scalingPivot) {
        offset = rotation.MultT(offset);
    }
    if (rotationOffset) {
        for (int i = 0; i < 3; ++i) offset[i] += mRotationOffset[i];
    }
    *out = offset;
}

void FbxNodeTransformCache::ApplyPivotOffset(FbxVector4* out, const FbxVector4& translation,
                                             const FbxAffineMatrix& rotation,
                                             const FbxAffineMatrix& scaling) const {
    if (!out) return;
    FbxVector4 offset;
    // The offset is complete in a local before `out` is written, so `out` may be the same vector
    // as `translation`.
    ComputePivotOffset(&offset, rotation, scaling);
    for (int i = 0; i < 4; ++i) (*out)[i] = translation[i] + offset[i];
}

void FbxNodeTransformCache::RemovePivotOffset(FbxVector4* out, const FbxVector4& translation,
                                              const FbxAffineMatrix& rotation,
                                              const FbxAffineMatrix& scaling) const {
    if (!out) return;
    FbxVector4 offset;
    // This undoes ApplyPivotOffset, up to rounding, only when given the same rotation and scaling,
    // because the offset depends on both.
    ComputePivotOffset(&offset, rotation, scaling);
    for (int i = 0; i < 4; ++i) (*out)[i] = translation[i] - offset[i];
}

void FbxNodeTransformCache::ComputeRotationMatrix(FbxAffineMatrix* out, const FbxVector4& euler,
                                                  bool force) const {
    if (!out) return;
    // `force` matters only while the limits are active and the limits-only flag is set.
    // ComputeRotationEuler tests the same condition, so a round trip needs the same `force` in
    // both calls.
    if (mRotationLimits.GetActive() && (!mRotationSpaceForLimitOnly || force))
        mPrePostRotation.ComputeRotationMatrix(out, euler);
    else
        out->SetROnly(euler);
}

void FbxNodeTransformCache::ComputeRotationEuler(FbxVector4* out, const FbxAffineMatrix& m,
                                                 bool force) const {
    if (!out) return;
    if (mRotationLimits.GetActive() && (!mRotationSpaceForLimitOnly || force))
        mPrePostRotation.ComputeRotationEuler(out, m);
    else
        *out = m.MatrixToEuler();
}

void FbxNodeTransformCache::ComputeGlobalRS(FbxAffineMatrix* out, const FbxAffineMatrix& p,
                                            const FbxAffineMatrix& l, const FbxAffineMatrix& r,
                                            const FbxVector4& s) const {
    if (!out) return;
    // The inputs are copied before `out` is written, so `out` may be one of p, l or r.
    const FbxAffineMatrix parent = WithoutTranslation(p);
    const FbxAffineMatrix local = WithoutTranslation(l);
    const FbxAffineMatrix rotation = WithoutTranslation(r);
    // For RSrs the parent's scaling is re-expressed in the node's turned axes: a parent scale of
    // (2, 1, 1) and a rotation of 90 degrees about z give (1, 2, 1).
    switch (mInheritType) {
        case eFbxInheritRrSs:
            *out = parent.Multiply(local);
            break;
        case eFbxInheritRSrs:
            *out = rotation.Inverse().Multiply(parent).Multiply(rotation).Multiply(local);
            break;
        case eFbxInheritRrs: {
            FbxAffineMatrix parentScaling;
            // Dividing out the parent's own scaling leaves what the parent inherited: a parent
            // total of 6 with a local scale of 2 passes on 3.
            parentScaling.ScaleRows(s);
            *out = rotation.Inverse()
                       .Multiply(parent.Multiply(parentScaling.Inverse()))
                       .Multiply(rotation)
                       .Multiply(local);
            break;
        }
        default:
            break;
    }
}

void FbxNodeTransformCache::ComputeGlobalTransform(FbxAffineMatrix* out, const FbxVector4& t,
                                                   const FbxAffineMatrix& m1,
                                                   const FbxAffineMatrix& m2) const {
    if (!out) return;
    switch (mInheritType) {
        case eFbxInheritRrSs:
            *out = m1;
            // Here t replaces any translation in m1, whereas the other branch adds the two. `out`
            // must not be m2, because m1 is written to it before m2 is read.
            out->SetTOnly(t);
            *out = out->Multiply(m2);
            break;
        case eFbxInheritRSrs:
        case eFbxInheritRrs: {
            FbxAffineMatrix translation;
            translation.SetTOnly(t);
            *out = translation.Multiply(m1).Multiply(m2);
            break;
        }
        default:
            break;
    }
}

}  // namespace orvan
