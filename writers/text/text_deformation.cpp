#include "writers/text/text_deformation.h"

#include "core/fbx_array.h"
#include "core/fbx_map.h"
#include "core/matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/layer_element_array.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"

namespace orvan {

namespace {

FbxAffineMatrix LocalTransform(FbxNode* node) {
    FbxAffineMatrix local;
    local.SetT(FbxVector4(node->LclTranslation.Get()));
    local.SetR(FbxVector4(node->LclRotation.Get()));
    local.SetS(FbxVector4(node->LclScaling.Get()));
    return local;
}

// The accumulated matrix of a point is applied as the writers place points:
// x, y and z through the upper rows plus the translation row, w kept.
FbxVector4 ApplyToPoint(const FbxMatrix& m, const FbxVector4& p) {
    FbxAffineMatrix affine;
    for (int r = 0; r < 4; ++r) affine[r] = m[r];
    return affine.MultT(p);
}

// Offset k of a shape: its point k less the mesh's, nothing for a point the
// shape does not have.
void AddShapeOffsets(const FbxShape* shape, const FbxVector4* points, FbxVector4* offsets, int count,
                     double scale) {
    const FbxVector4* target = shape ? shape->GetControlPoints() : nullptr;
    if (!target || scale == 0.0) return;
    int shared = shape->GetControlPointsCount();
    if (shared > count) shared = count;
    for (int k = 0; k < shared; ++k)
        for (int c = 0; c < 3; ++c) offsets[k][c] += (target[k][c] - points[k][c]) * scale;
}

/// Global transforms by the rule, remembered for one skin: by the local chain
/// a node's is its parent's times its own local transform, so the links of a
/// skin along one long chain cost a product per node, not one per level
/// above each link.
class NodeGlobals {
public:
    explicit NodeGlobals(FbxTextGlobalRule rule) : mRule(rule) {}

    FbxAffineMatrix Of(FbxNode* node) {
        if (!node) return FbxAffineMatrix();
        if (mRule == FbxTextGlobalRule::eEvaluated)
            return node->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false);
        // Up to the top or to a node already known, without recursion; then
        // down again, each node's global from its parent's.
        FbxArray<FbxNode*> path;
        FbxAffineMatrix global;
        for (FbxNode* current = node; current; current = current->GetParent()) {
            if (const Known::RecordType* known = mKnown.Find(current)) {
                global = known->GetValue();
                break;
            }
            if (path.Add(current) < 0) return Uncached(node);
        }
        for (int i = path.GetCount() - 1; i >= 0; --i) {
            global = global.Multiply(LocalTransform(path[i]));
            // A global left out for want of memory is made again when asked.
            (void)mKnown.Insert(path[i], global);
        }
        return global;
    }

private:
    using Known = FbxMap<const FbxNode*, FbxAffineMatrix>;

    // The same product without the list, for a walk that found no memory.
    static FbxAffineMatrix Uncached(FbxNode* node) {
        FbxAffineMatrix global;
        int levels = 0;
        for (FbxNode* current = node; current; current = current->GetParent()) ++levels;
        for (int level = levels - 1; level >= 0; --level) {
            FbxNode* current = node;
            for (int up = 0; up < level; ++up) current = current->GetParent();
            global = global.Multiply(LocalTransform(current));
        }
        return global;
    }

    FbxTextGlobalRule mRule;
    Known mKnown;
};

}  // namespace

FbxAffineMatrix FbxTextNodeGlobal(FbxNode* node, FbxTextGlobalRule rule) { return NodeGlobals(rule).Of(node); }

void FbxTextAddBlendShapeOffsets(FbxMesh* mesh, const FbxVector4* points, FbxVector4* offsets, int count) {
    if (!mesh || !points || !offsets) return;
    const int blendShapes = mesh->GetDeformerCount(FbxDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = static_cast<FbxBlendShape*>(mesh->GetDeformer(b, FbxDeformer::eBlendShape));
        const int channels = blendShape ? blendShape->GetChannelCount() : 0;
        for (int c = 0; c < channels; ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            if (!channel) continue;
            const double p = channel->DeformPercent.Get();
            const double* w = channel->GetTargetShapeFullWeights();
            // A target without a stored weight has no place on the scale.
            int n = channel->GetTargetShapeCount();
            if (n > channel->GetTargetShapeFullWeightCount()) n = channel->GetTargetShapeFullWeightCount();
            if (n < 1 || !w || !(p > 0.0)) continue;
            if (p <= w[0]) {
                AddShapeOffsets(channel->GetTargetShape(0), points, offsets, count, p / w[0]);
                continue;
            }
            if (p > w[n - 1]) {
                AddShapeOffsets(channel->GetTargetShape(n - 1), points, offsets, count, 1.0);
                continue;
            }
            for (int j = 0; j + 1 < n; ++j) {
                if (!(w[j] < p && p <= w[j + 1])) continue;
                const double t = (p - w[j]) / (w[j + 1] - w[j]);
                AddShapeOffsets(channel->GetTargetShape(j), points, offsets, count, 1.0 - t);
                AddShapeOffsets(channel->GetTargetShape(j + 1), points, offsets, count, t);
                break;
            }
        }
    }
}

bool FbxTextApplySkin(FbxMesh* mesh, FbxVector4* const* arrays, int arrayCount, int count,
                      const FbxAffineMatrix& meshGlobal, FbxTextGlobalRule rule) {
    auto* skin = mesh ? static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin)) : nullptr;
    const int clusters = skin ? skin->GetClusterCount() : 0;
    if (clusters < 1 || count < 1) return true;
    const FbxCluster* first = skin->GetCluster(0);
    const int mode = first ? first->GetLinkMode() : FbxCluster::eNormalize;
    const bool additive = mode == FbxCluster::eAdditive;

    FbxMatrix start;
    if (!additive) start.MultiplyScalarInPlace(0.0);
    FbxArray<FbxMatrix> sums;
    FbxArray<double> weights;
    if (!sums.Resize(count) || !weights.Resize(count)) return false;
    for (int k = 0; k < count; ++k) {
        sums[k] = start;
        weights[k] = 0.0;
    }

    NodeGlobals globals(rule);
    for (int i = 0; i < clusters; ++i) {
        FbxCluster* cluster = skin->GetCluster(i);
        FbxNode* link = cluster ? cluster->GetLink() : nullptr;
        if (!link) continue;
        FbxNode* associate = additive ? cluster->GetSrcModelReference() : nullptr;
        FbxAffineMatrix referenceInitial, linkInitial;
        if (associate)
            cluster->GetTransformAssociateModelMatrix(referenceInitial);
        else
            cluster->GetTransformMatrix(referenceInitial);
        cluster->GetTransformLinkMatrix(linkInitial);
        const FbxAffineMatrix referenceCurrent = associate ? globals.Of(associate) : meshGlobal;
        const FbxAffineMatrix linkCurrent = globals.Of(link);
        const FbxAffineMatrix relativeInitial = linkInitial.Inverse().Multiply(referenceInitial);
        const FbxAffineMatrix relativeCurrent = linkCurrent.Inverse().Multiply(referenceCurrent);
        const FbxMatrix vertex(relativeCurrent.Inverse().Multiply(relativeInitial));

        const int pairs = cluster->GetControlPointIndicesCount();
        const int* indices = cluster->GetControlPointIndices();
        const double* values = cluster->GetControlPointWeights();
        for (int p = 0; indices && values && p < pairs; ++p) {
            const int k = indices[p];
            const double w = values[p];
            if (k < 0 || k >= count || w == 0.0) continue;
            FbxMatrix weighted = vertex.MultiplyScalar(w);
            if (additive) {
                for (int d = 0; d < 4; ++d) weighted[d][d] += 1.0 - w;
                sums[k] = weighted.Multiply(sums[k]);
                weights[k] = 1.0;
            } else {
                sums[k].AddInPlace(weighted);
                weights[k] += w;
            }
        }
    }

    for (int a = 0; a < arrayCount; ++a) {
        FbxVector4* points = arrays[a];
        for (int k = 0; points && k < count; ++k) {
            if (weights[k] == 0.0) continue;
            const FbxVector4 before = points[k];
            FbxVector4 after = ApplyToPoint(sums[k], before);
            for (int c = 0; c < 4; ++c) {
                if (mode == FbxCluster::eNormalize) after[c] /= weights[k];
                if (mode == FbxCluster::eTotalOne) after[c] += before[c] * (1.0 - weights[k]);
            }
            points[k] = after;
        }
    }
    return true;
}

bool FbxTextMeshPoints::Compute(FbxMesh* mesh, const FbxAffineMatrix& meshGlobal, bool deform,
                                bool withNormals, FbxTextGlobalRule rule) {
    mPoints.Clear();
    mTips.Clear();
    mHasNormals = false;
    const int count = mesh ? mesh->GetControlPointsCount() : 0;
    const FbxVector4* source = mesh ? mesh->GetControlPoints() : nullptr;
    if (count < 1 || !source) return true;
    if (!mPoints.Resize(count)) return false;
    for (int k = 0; k < count; ++k) mPoints[k] = source[k];

    // Normals are read by control point: an array shorter than the points
    // would be read past its end, so such a mesh writes none.
    FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
    if (withNormals && mesh->GetNormals(&normals) && normals && normals->RawCount() >= count) {
        if (!mTips.Resize(count)) {
            mPoints.Clear();
            return false;
        }
        for (int k = 0; k < count; ++k) mTips[k] = mPoints[k].Add(normals->GetAt(k));
        mHasNormals = true;
    }

    const bool shapes = mesh->GetShapeCount() > 0;
    const bool skins = mesh->GetDeformerCount(FbxDeformer::eSkin) > 0;
    if (deform && (shapes || skins)) {
        if (shapes) {
            // A shape moves a point and the tip of its normal alike: the
            // normal keeps its direction (shapes carry no normals here).
            FbxArray<FbxVector4> offsets;
            if (!offsets.Resize(count)) {
                mPoints.Clear();
                mTips.Clear();
                mHasNormals = false;
                return false;
            }
            for (int k = 0; k < count; ++k) offsets[k] = FbxVector4(0.0, 0.0, 0.0, 0.0);
            FbxTextAddBlendShapeOffsets(mesh, source, offsets.GetArray(), count);
            for (int k = 0; k < count; ++k) {
                for (int c = 0; c < 3; ++c) mPoints[k][c] += offsets[k][c];
                if (mHasNormals)
                    for (int c = 0; c < 3; ++c) mTips[k][c] += offsets[k][c];
            }
        }
        FbxVector4* arrays[2] = {mPoints.GetArray(), mHasNormals ? mTips.GetArray() : nullptr};
        if (skins && !FbxTextApplySkin(mesh, arrays, 2, count, meshGlobal, rule)) {
            mPoints.Clear();
            mTips.Clear();
            mHasNormals = false;
            return false;
        }
    }
    if (mHasNormals)
        for (int k = 0; k < count; ++k) mTips[k] = mTips[k].Subtract(mPoints[k]);
    return true;
}

}  // namespace orvan
