#pragma once

#include <cmath>

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "core/matrix.h"
#include "core/vector.h"

namespace orvan {

class FbxCluster;
class FbxMesh;
class FbxNode;
class FbxShape;

/// x, y and z of `m` applied to the point `p` as FbxAffineMatrix::MultT
/// gives them, made here where the writers make one a line.
inline void FbxTextPlace(const FbxAffineMatrix& m, const FbxVector4& p, double out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
}

/// `v` (three values) made of length 1 as FbxVector4::Normalize makes it:
/// nought stays nought.
inline void FbxTextNormalize(double v[3]) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

/// The current global transform of `node` as skinning places it: evaluated,
/// pivots and pre-rotations and all, as a bind pose records it; the
/// identity for null.
FbxAffineMatrix FbxTextNodeGlobal(FbxNode* node);

/// The control points (and normals) a text writer writes for one mesh, with
/// its blend shapes and first skin baked in when asked, made for any run of
/// points on any thread: everything the writer's thread gathers in Prepare
/// is read and never changed, and Deform allocates nothing. The mesh itself
/// is never changed, so a second save writes the same file and the host's
/// scene keeps its rest shape.
///
/// A point k is made as the writers have always made it: its tip (point +
/// normal k, normals read by control point) moves with it, the blend
/// channels' offsets are summed and added, the skin's weighted vertex
/// matrices of the clusters that hold k are summed (or, additive, chained)
/// in cluster order and applied, and the normal is the tip less the point.
/// A skin whose links and reference all sit where they were bound moves
/// nothing, and is not applied.
class FbxTextDeformer {
public:
    /// The most points one Deform makes; its scratch memory is
    /// kScratchBytes.
    static constexpr int kBlockPoints = 1024;
    static constexpr size_t kScratchBytes = static_cast<size_t>(kBlockPoints) * (3 * sizeof(FbxVector4) +
                                                                                 sizeof(FbxMatrix) + sizeof(double));

    FbxTextDeformer() = default;
    FbxTextDeformer(const FbxTextDeformer&) = delete;
    FbxTextDeformer& operator=(const FbxTextDeformer&) = delete;

    /// Reads `mesh` (with `withNormals` its layer-0 normals, when there is
    /// one for every point) and, with `deform`, its blend shapes and first
    /// skin, `meshGlobal` being the mesh's current placement and the links
    /// and associate models placed by FbxTextNodeGlobal. False only when
    /// memory runs out.
    [[nodiscard]] bool Prepare(FbxMesh* mesh, const FbxAffineMatrix& meshGlobal, bool deform, bool withNormals);

    int GetCount() const { return mCount; }
    bool HasNormals() const { return mNormals != nullptr; }

    /// Points `first` to `first + count - 1` (`count` at most kBlockPoints),
    /// and when `normals` is not null their normals (null without), made in
    /// `scratch` (kScratchBytes) or read where they lie.
    void Deform(int first, int count, void* scratch, const FbxVector4** points, const FbxVector4** normals) const;

private:
    struct ShapeOffset {
        const FbxVector4* target;  // the shape's points
        int count;                 // how many of them the mesh shares
        double scale;
    };
    struct Link {
        FbxMatrix vertex;  // the vertex transform
        const int* indices;
        const double* weights;
        int pairs;
        // Where the cluster's pairs in the order of their points start in
        // mOrder; -1 when the cluster lists them so.
        int orderAt;
    };

    /// The skin's links, none when it moves nothing; false when memory runs out.
    bool PrepareSkin(FbxMesh* mesh, const FbxAffineMatrix& meshGlobal);
    /// The pair of `link` at `i` in the order of their points.
    int PairAt(const Link& link, int i) const { return link.orderAt < 0 ? i : mOrder[link.orderAt + i]; }
    /// The first pair of `link`, in the order of their points, whose point is `point` or above.
    int FirstPairFrom(const Link& link, int point) const;

    int mCount = 0;
    const FbxVector4* mSource = nullptr;
    const FbxVector4* mNormals = nullptr;
    FbxArray<ShapeOffset> mShapes;
    FbxArray<Link> mLinks;
    FbxArray<int> mOrder;
    int mMode = 0;
    // The mesh has target shapes: their offsets are added, none or not.
    bool mAddOffsets = false;
};

}  // namespace orvan
