#pragma once

#include "core/vector.h"

namespace orvan {

class FbxLimits;
class FbxNode;

/// A node's limits, pre- and post-rotation and rotation order seen through
/// an older transform model: per kind (0 translation, 1 rotation, 2 scaling)
/// an "automatic" state, a locked default, bounds, and for rotation an axis
/// and an axis length. Values of the source pivot set. Borrows the node.
class FbxNodeTransformHelper {
public:
    explicit FbxNodeTransformHelper(FbxNode* node) : mNode(node) {}

    /// The limits become inactive when `disabled`; enabling rotation limits
    /// also makes the rotation space serve the limits only. Other kinds:
    /// nothing.
    void SetLimitsDisabled(int kind, bool disabled);
    /// True for a kind other than 0, 1 and 2.
    bool AreLimitsDisabled(int kind) const;
    /// When the any-bound state differs from `active`, all six bound flags
    /// take `active`.
    void SetBoundsActive(int kind, bool active);
    bool IsAnyBoundActive(int kind) const;
    /// Translation and scaling: minimum and maximum both `value` (a locked
    /// value); rotation: the pre-rotation.
    void SetDefault(int kind, const FbxVector4& value);
    /// Translation and scaling: the minimum; rotation: the pre-rotation; zero
    /// for another kind.
    FbxVector4 GetDefault(int kind) const;
    void SetLimitMin(int kind, const FbxVector4& value);
    void SetLimitMax(int kind, const FbxVector4& value);
    FbxVector4 GetLimitMin(int kind) const;
    FbxVector4 GetLimitMax(int kind) const;
    /// Rotation order 0 when `euler`, the spheric order 6 otherwise.
    void SetEulerRotation(bool euler);
    bool IsEulerRotation() const;
    bool IsSphericRotation() const;
    /// The post-rotation: the old model's rotation axis.
    void SetPostRotation(const FbxVector4& value);
    FbxVector4 GetPostRotation() const;
    /// The old model's axis length: a bone length, 1.0 until set.
    void SetScale(double value) { mScale = value; }
    double GetScale() const { return mScale; }

    /// The longest child offset that fits the node's kind, else the farthest
    /// control point of its geometry; zero when there is neither.
    static FbxVector4 GetChildExtent(FbxNode* node);
    /// The control point with the greatest length; zero without geometry.
    static FbxVector4 GetGeometryExtent(FbxNode* node);
    /// Locks what the node's inactive limits leave free to its pose at the
    /// infinite time: translation and scaling bounds to the local values,
    /// the rotation into pre- and post-rotation aligned with the bone, and
    /// the scale to the bone's length. Nothing for a node without parent or
    /// with all three limits active.
    void LockCurrentPose(FbxNode* node);
    /// The rotation part of LockCurrentPose without changing anything: the
    /// pre- and post-rotation that align the node with its bone, the rotation
    /// order and the bone's length (each output may be null). False, nothing
    /// written, for a node without parent.
    static bool ComputeBoneOrientation(FbxNode* node, FbxVector4* preRotation, FbxVector4* postRotation,
                                       int* rotationOrder, double* length);

private:
    FbxLimits* Limits(int kind) const;

    FbxNode* mNode;
    double mScale = 1.0;
};

}  // namespace orvan
