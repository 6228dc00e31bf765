#include "writers/text/text_deformation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/fbx_array.h"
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

// The accumulated matrix of a point is applied as the writers place points:
// x, y and z through the upper rows plus the translation row, w kept.
FbxVector4 ApplyToPoint(const FbxMatrix& m, const FbxVector4& p) {
    FbxAffineMatrix affine;
    for (int r = 0; r < 4; ++r) affine[r] = m[r];
    return affine.MultT(p);
}

bool SameMatrix(const FbxAffineMatrix& a, const FbxAffineMatrix& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(a[r][c] == b[r][c])) return false;
    return true;
}

// Every one of `count` values neither infinite nor NaN.
bool AllFinite(const double* values, int count) {
    constexpr uint64_t kExponent = 0x7ff0000000000000ull;
    bool finite = true;
    for (int i = 0; i < count; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        finite &= (bits & kExponent) != kExponent;
    }
    return finite;
}

// No value of `count` smaller than the one before it.
bool InOrder(const int* values, int count) {
    bool ordered = true;
    for (int i = 1; i < count; ++i) ordered &= values[i] >= values[i - 1];
    return ordered;
}

}  // namespace

FbxAffineMatrix FbxTextNodeGlobal(FbxNode* node) {
    return node ? node->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false) : FbxAffineMatrix();
}

bool FbxTextDeformer::Prepare(FbxMesh* mesh, const FbxAffineMatrix& meshGlobal, bool deform, bool withNormals) {
    mCount = 0;
    mSource = mNormals = nullptr;
    mShapes.Clear();
    mLinks.Clear();
    mOrder.Clear();
    mAddOffsets = false;
    const int count = mesh ? mesh->GetControlPointsCount() : 0;
    const FbxVector4* source = mesh ? mesh->GetControlPoints() : nullptr;
    if (count < 1 || !source) return true;
    mCount = count;
    mSource = source;

    // Normals are read by control point: an array shorter than the points
    // would be read past its end, so such a mesh writes none.
    FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
    if (withNormals && mesh->GetNormals(&normals) && normals && normals->RawCount() >= count &&
        normals->GetStorage()->GetValueSize() == sizeof(FbxVector4))
        mNormals = reinterpret_cast<const FbxVector4*>(normals->GetStorage()->Values());

    if (!deform) return true;
    mAddOffsets = mesh->GetShapeCount() > 0;
    // Each channel at percent p with full weights w0 < w1 < ... applies
    // once: p in (0, w0] gives (shape 0 - point) * p / w0, p in (wj, wj+1]
    // blends shapes j and j+1, and p above the last weight counts as the
    // last. Points a shape lacks stay.
    auto addShape = [this, count](const FbxShape* shape, double scale) {
        const FbxVector4* target = shape ? shape->GetControlPoints() : nullptr;
        if (!target || scale == 0.0) return true;
        const int shared = std::min(shape->GetControlPointsCount(), count);
        return shared < 1 || mShapes.Add(ShapeOffset{target, shared, scale}) >= 0;
    };
    bool ok = true;
    const int blendShapes = mesh->GetDeformerCount(FbxDeformer::eBlendShape);
    for (int b = 0; ok && b < blendShapes; ++b) {
        auto* blendShape = static_cast<FbxBlendShape*>(mesh->GetDeformer(b, FbxDeformer::eBlendShape));
        const int channels = blendShape ? blendShape->GetChannelCount() : 0;
        for (int c = 0; ok && c < channels; ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            if (!channel) continue;
            const double p = channel->DeformPercent.Get();
            const double* w = channel->GetTargetShapeFullWeights();
            // A target without a stored weight has no place on the scale.
            int n = channel->GetTargetShapeCount();
            if (n > channel->GetTargetShapeFullWeightCount()) n = channel->GetTargetShapeFullWeightCount();
            if (n < 1 || !w || !(p > 0.0)) continue;
            if (p <= w[0]) {
                ok = addShape(channel->GetTargetShape(0), p / w[0]);
                continue;
            }
            if (p > w[n - 1]) {
                ok = addShape(channel->GetTargetShape(n - 1), 1.0);
                continue;
            }
            for (int j = 0; j + 1 < n; ++j) {
                if (!(w[j] < p && p <= w[j + 1])) continue;
                const double t = (p - w[j]) / (w[j + 1] - w[j]);
                ok = addShape(channel->GetTargetShape(j), 1.0 - t) && addShape(channel->GetTargetShape(j + 1), t);
                break;
            }
        }
    }
    if (!ok || !PrepareSkin(mesh, meshGlobal)) {
        mShapes.Clear();
        mLinks.Clear();
        mOrder.Clear();
        return false;
    }
    return true;
}

bool FbxTextDeformer::PrepareSkin(FbxMesh* mesh, const FbxAffineMatrix& meshGlobal) {
    auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    const int clusters = skin ? skin->GetClusterCount() : 0;
    if (clusters < 1) return true;
    const FbxCluster* first = skin->GetCluster(0);
    mMode = first ? first->GetLinkMode() : FbxCluster::eNormalize;
    const bool additive = mMode == FbxCluster::eAdditive;

    // Every link and reference where it was bound, with numbers for weights:
    // each vertex transform is the identity, and the skin moves no point.
    bool bound = true;
    int unordered = 0;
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
        const FbxAffineMatrix referenceCurrent = associate ? FbxTextNodeGlobal(associate) : meshGlobal;
        const FbxAffineMatrix linkCurrent = FbxTextNodeGlobal(link);
        const FbxAffineMatrix relativeInitial = linkInitial.Inverse().Multiply(referenceInitial);
        const FbxAffineMatrix relativeCurrent = linkCurrent.Inverse().Multiply(referenceCurrent);
        Link entry{FbxMatrix(relativeCurrent.Inverse().Multiply(relativeInitial)), cluster->GetControlPointIndices(),
                   cluster->GetControlPointWeights(), cluster->GetControlPointIndicesCount(), -1};
        if (!entry.indices || !entry.weights) entry.pairs = 0;
        bound = bound && SameMatrix(linkInitial, linkCurrent) && SameMatrix(referenceInitial, referenceCurrent);
        if (mLinks.Add(entry) < 0) return false;
    }
    // Each look at the pairs goes over them all without a branch: the
    // weights only while the skin may move nothing, their order only when it
    // moves points.
    for (int l = 0; bound && l < mLinks.GetCount(); ++l) bound = AllFinite(mLinks[l].weights, mLinks[l].pairs);
    if (bound) {
        mLinks.Clear();
        return true;
    }
    for (int l = 0; l < mLinks.GetCount(); ++l) {
        Link& link = mLinks[l];
        if (InOrder(link.indices, link.pairs)) continue;
        link.orderAt = 0;
        unordered += link.pairs;
    }
    // The pairs of a cluster that does not list them in the order of their
    // points, sorted so, those of one point kept in their order.
    if (unordered > 0 && !mOrder.Resize(unordered)) return false;
    int at = 0;
    for (int l = 0; l < mLinks.GetCount(); ++l) {
        Link& link = mLinks[l];
        if (link.orderAt < 0) continue;
        link.orderAt = at;
        int* order = mOrder.GetArray() + at;
        for (int p = 0; p < link.pairs; ++p) order[p] = p;
        const int* indices = link.indices;
        std::stable_sort(order, order + link.pairs, [indices](int a, int b) { return indices[a] < indices[b]; });
        at += link.pairs;
    }
    return true;
}

int FbxTextDeformer::FirstPairFrom(const Link& link, int point) const {
    int low = 0, high = link.pairs;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (link.indices[PairAt(link, mid)] < point)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void FbxTextDeformer::Deform(int first, int count, void* scratch, const FbxVector4** points,
                             const FbxVector4** normals) const {
    // The scratch: the points, the tips, the blend offsets, the skin's
    // matrices and weights, kBlockPoints of each.
    auto* made = static_cast<FbxVector4*>(scratch);
    FbxVector4* tips = made + kBlockPoints;
    FbxVector4* offsets = tips + kBlockPoints;
    auto* sums = reinterpret_cast<FbxMatrix*>(offsets + kBlockPoints);
    auto* weights = reinterpret_cast<double*>(sums + kBlockPoints);
    const FbxVector4* source = mSource + first;
    const bool moved = mAddOffsets || mLinks.GetCount() > 0;
    // Each point's normal is made from its own tip alone: without normals
    // asked for, the tips are left out.
    const FbxVector4* const normalsIn = normals ? mNormals : nullptr;
    *points = moved ? made : source;
    if (normals) *normals = normalsIn ? tips : nullptr;
    if (moved)
        for (int b = 0; b < count; ++b) new (&made[b]) FbxVector4(source[b]);
    if (normalsIn)
        for (int b = 0; b < count; ++b) {
            const FbxVector4& p = source[b];
            const FbxVector4& n = normalsIn[first + b];
            new (&tips[b]) FbxVector4(p[0] + n[0], p[1] + n[1], p[2] + n[2], p[3] + n[3]);
        }

    if (mAddOffsets && mShapes.GetCount() == 0) {
        // No channel moves a point: the offsets are nought, which takes a
        // negative zero to zero as their sum always did.
        for (int b = 0; b < count; ++b) {
            for (int c = 0; c < 3; ++c) made[b][c] += 0.0;
            if (normalsIn)
                for (int c = 0; c < 3; ++c) tips[b][c] += 0.0;
        }
    } else if (mShapes.GetCount() > 0) {
        // A shape moves a point and the tip of its normal alike: the normal
        // keeps its direction (shapes carry no normals here).
        for (int b = 0; b < count; ++b) new (&offsets[b]) FbxVector4(0.0, 0.0, 0.0, 0.0);
        for (int s = 0; s < mShapes.GetCount(); ++s) {
            const ShapeOffset& shape = mShapes[s];
            const int end = std::min(first + count, shape.count);
            for (int k = first; k < end; ++k)
                for (int c = 0; c < 3; ++c) offsets[k - first][c] += (shape.target[k][c] - mSource[k][c]) * shape.scale;
        }
        for (int b = 0; b < count; ++b) {
            for (int c = 0; c < 3; ++c) made[b][c] += offsets[b][c];
            if (normalsIn)
                for (int c = 0; c < 3; ++c) tips[b][c] += offsets[b][c];
        }
    }

    if (mLinks.GetCount() > 0) {
        const bool additive = mMode == FbxCluster::eAdditive;
        FbxMatrix start;
        if (!additive) start.MultiplyScalarInPlace(0.0);
        for (int b = 0; b < count; ++b) {
            new (&sums[b]) FbxMatrix(start);
            weights[b] = 0.0;
        }
        const int end = first + count;
        for (int l = 0; l < mLinks.GetCount(); ++l) {
            const Link& link = mLinks[l];
            for (int i = FirstPairFrom(link, first); i < link.pairs; ++i) {
                const int pair = PairAt(link, i);
                const int k = link.indices[pair];
                if (k >= end) break;
                const double w = link.weights[pair];
                if (w == 0.0) continue;
                FbxMatrix weighted = link.vertex.MultiplyScalar(w);
                const int b = k - first;
                if (additive) {
                    for (int d = 0; d < 4; ++d) weighted[d][d] += 1.0 - w;
                    sums[b] = weighted.Multiply(sums[b]);
                    weights[b] = 1.0;
                } else {
                    sums[b].AddInPlace(weighted);
                    weights[b] += w;
                }
            }
        }
        FbxVector4* arrays[2] = {made, normalsIn ? tips : nullptr};
        for (FbxVector4* moving : arrays) {
            for (int b = 0; moving && b < count; ++b) {
                if (weights[b] == 0.0) continue;
                const FbxVector4 before = moving[b];
                FbxVector4 after = ApplyToPoint(sums[b], before);
                for (int c = 0; c < 4; ++c) {
                    if (mMode == FbxCluster::eNormalize) after[c] /= weights[b];
                    if (mMode == FbxCluster::eTotalOne) after[c] += before[c] * (1.0 - weights[b]);
                }
                moving[b] = after;
            }
        }
    }
    if (normalsIn)
        for (int b = 0; b < count; ++b)
            for (int c = 0; c < 4; ++c) tips[b][c] -= (*points)[b][c];
}

}  // namespace orvan
