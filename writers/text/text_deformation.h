#pragma once

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "core/vector.h"

namespace orvan {

class FbxMesh;
class FbxNode;

/// How a node's current global transform is found for skinning: evaluated
/// (pivots, pre-rotations and all), or as the product of the plain
/// translation-rotation-scaling of its "Lcl" values with its parents'.
enum class FbxTextGlobalRule { eEvaluated, eLocalChain };

/// The global transform of `node` under `rule`; the identity for null.
FbxAffineMatrix FbxTextNodeGlobal(FbxNode* node, FbxTextGlobalRule rule);

/// The control points (and normals) a text writer writes for one mesh:
/// copies of the mesh's own, with its blend shapes and first skin baked in
/// when asked. The mesh itself is never changed, so a second save writes the
/// same file and the host's scene keeps its rest shape.
class FbxTextMeshPoints {
public:
    FbxTextMeshPoints() = default;
    FbxTextMeshPoints(const FbxTextMeshPoints&) = delete;
    FbxTextMeshPoints& operator=(const FbxTextMeshPoints&) = delete;

    /// Copies the points of `mesh` (and, with `withNormals`, its layer-0
    /// normals read by control point, when there is one for every point) and,
    /// with `deform`, moves them by the blend shapes, then by the first skin
    /// with `meshGlobal` as the mesh's current placement. False only when
    /// memory runs out, with nothing kept.
    [[nodiscard]] bool Compute(FbxMesh* mesh, const FbxAffineMatrix& meshGlobal, bool deform,
                               bool withNormals, FbxTextGlobalRule rule);

    int GetCount() const { return mPoints.GetCount(); }
    const FbxVector4* GetPoints() const { return mPoints.GetArray(); }
    /// Null when the mesh has no normal for each of its points.
    const FbxVector4* GetNormals() const { return mHasNormals ? mTips.GetArray() : nullptr; }

private:
    FbxArray<FbxVector4> mPoints;
    // Point + normal while deforming, so the normal turns with its point;
    // the normals themselves afterwards.
    FbxArray<FbxVector4> mTips;
    bool mHasNormals = false;
};

/// Adds to `offsets` (one per control point of `mesh`, `count` of them) what
/// every blend-shape channel moves each point by: a channel at percent p,
/// with full weights w0 < w1 < ..., applies once: p in (0, w0] gives
/// (shape 0 - point) * p / w0, p in (wj, wj+1] blends shapes j and j+1, and p
/// above the last weight counts as the last. Points a shape lacks stay.
void FbxTextAddBlendShapeOffsets(FbxMesh* mesh, const FbxVector4* points, FbxVector4* offsets, int count);

/// Moves each array of `arrays` (each `count` points of `mesh`) by the first
/// skin of the mesh, linear, in the link mode of its first cluster; links and
/// associate models are placed by `rule`. False when memory runs out (the
/// arrays unchanged).
[[nodiscard]] bool FbxTextApplySkin(FbxMesh* mesh, FbxVector4* const* arrays, int arrayCount, int count,
                                    const FbxAffineMatrix& meshGlobal, FbxTextGlobalRule rule);

}  // namespace orvan
