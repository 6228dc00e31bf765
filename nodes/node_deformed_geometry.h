#pragma once

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "core/fbx_time.h"
#include "core/quaternion.h"
#include "core/vector.h"

namespace orvan {

class FbxAnimLayer;
class FbxMesh;
class FbxNode;
class FbxPose;

/// The translation-rotation-scaling matrix of the node's geometric offsets
/// (pivot set 0); the identity for a null node.
void FbxGetGeometricTransform(FbxNode* node, FbxAffineMatrix* out);

/// The node's global transform at the time (set 0, no target, no force).
/// A pose that holds the node gives its matrix instead: a local matrix of a
/// pose that is not a bind pose is placed under `parentGlobal`, or under the
/// parent's position found the same way.
void FbxGetGlobalPosition(FbxAffineMatrix* out, FbxNode* node, FbxTime* time, FbxPose* pose = nullptr,
                          const FbxAffineMatrix* parentGlobal = nullptr);

/// The pose item's matrix, all sixteen values; the identity for a null pose
/// or an index outside its items.
void FbxGetPoseMatrix(FbxPose* pose, int index, FbxAffineMatrix* out);

/// The nearest distance along the ray at which it meets the triangle A, B, C;
/// back faces are missed with `cullBackFaces`, and so is a ray that starts on
/// the triangle's plane.
bool FbxIntersectRayTriangle(double* distance, const FbxVector4& origin, const FbxVector4& direction,
                             const FbxVector4& a, const FbxVector4& b, const FbxVector4& c, bool cullBackFaces);

/// Deforms `points` (the mesh's control-point count of them) in place: placed
/// rigidly in scene space by the node's transform when the mesh has neither
/// skin, shapes nor vertex cache, or at the infinite time; otherwise moved
/// by the shapes and the skin. Nothing happens for a null node or mesh.
void FbxDeformControlPoints(FbxVector4* points, FbxNode* node, FbxMesh* mesh, FbxTime* time);

/// The box of the deformed points: bit 0 set when the mesh has a skin, bit 1
/// when it has target shapes; 0 (min +largest, max -largest) for neither,
/// and when the work arrays do not fit (an undeformed box would be wrong).
int FbxComputeDeformedBounds(FbxVector4* min, FbxVector4* max, FbxTime* time, FbxNode* node, FbxMesh* mesh);

/// The work record of one deformation query, built on the stack.
class FbxMeshDeformer {
public:
    FbxMeshDeformer() = default;
    ~FbxMeshDeformer() { Release(); }
    FbxMeshDeformer(const FbxMeshDeformer&) = delete;
    FbxMeshDeformer& operator=(const FbxMeshDeformer&) = delete;

    /// False unless the mesh is the node's, the node is in a scene whose
    /// current animation stack has a first layer, and the work arrays fit.
    [[nodiscard]] bool Prepare(FbxNode* node, FbxMesh* mesh);
    /// The blend shapes at full curve weights moved into `points`.
    bool ApplyShapes(FbxVector4* points, FbxTime time);
    /// The first skin's deformation of `points`; false without a skin. Link
    /// nodes are placed by `pose` where it holds them.
    bool ApplySkin(FbxVector4* points, FbxTime time, const FbxAffineMatrix* meshGlobal, FbxPose* pose = nullptr);
    void Release();
    /// Whether the last Prepare failed because its work arrays did not fit.
    bool OutOfMemory() const { return mOutOfMemory; }

private:
    FbxAffineMatrix ComputeClusterMatrix(class FbxCluster* cluster, int linkMode, FbxTime time,
                                         const FbxAffineMatrix& meshGlobal, FbxPose* pose) const;
    bool LinearSkinning(FbxVector4* points, FbxTime time, const FbxAffineMatrix& meshGlobal, FbxPose* pose);
    bool DualQuaternionSkinning(FbxVector4* points, FbxTime time, const FbxAffineMatrix& meshGlobal, FbxPose* pose);

    bool mEnabled = false;
    bool mOutOfMemory = false;
    FbxNode* mNode = nullptr;
    FbxMesh* mMesh = nullptr;
    FbxAnimLayer* mLayer = nullptr;
    int mCount = 0;
    FbxArray<FbxVector4> mShapeAccumulator;
    FbxArray<FbxVector4> mLinear;
    FbxArray<FbxVector4> mDualQuaternion;
    FbxArray<FbxAffineMatrix> mClusterMatrices;
    FbxArray<double> mWeights;
    FbxArray<FbxDualQuaternion> mDualQuaternions;
};

}  // namespace orvan
