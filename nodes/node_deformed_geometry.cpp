/*
 * Places a mesh's control points where blend shapes, skin clusters or the node's own transform put
 * them at a given time, and answers ray hits and bounding boxes from the result. The node queries
 * work on copies, so the mesh's own points stay as they are. FbxMeshDeformer holds the work
 * buffers: Prepare must succeed before ApplyShapes or ApplySkin does anything, and shapes go first
 * so that the skin moves points that are already blended. An infinite time skips deformation and
 * selects the rigid placement.
 */
#include "nodes/node_deformed_geometry.h"

#include <cfloat>
#include <cmath>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_stack.h"
#include "core/fbx_array.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "nodes/node_bounding_box.h"
#include "nodes/node_ray_intersection.h"
#include "scene/scene.h"

namespace orvan {

namespace {

// The infinite time is a marker compared by its raw value; the queries below take it to mean that
// no particular moment was asked for.
bool IsInfinite(const FbxTime& time) { return time.Get() == FbxTimeInfinite.Get(); }

// A mesh attribute the queries look at: a mesh that, once its content is
// loaded, has points to look at.
FbxMesh* QueryMesh(FbxNodeAttribute* attribute) {
    // The attribute type is only a virtual answer, so the class id is checked as well before the
    // static cast below relies on it.
    if (!attribute || attribute->GetAttributeType() != eFbxAttributeMesh ||
        !attribute->GetClassId().Is(FbxMesh::ClassId))
        return nullptr;
    FbxMesh* mesh = static_cast<FbxMesh*>(attribute);
    // A mesh whose content is not loaded yet is let through, because its point count says nothing
    // at this stage; callers check the count again after asking for the points.
    if (mesh->IsContentLoaded() && mesh->GetControlPointsCount() < 1) return nullptr;
    return mesh;
}

void AddScaledMatrix(FbxAffineMatrix& sum, const FbxAffineMatrix& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) sum[r][c] += m[r][c];
}

// Skinning weighs all sixteen entries, translation row included, which the
// matrix's own affine scaling and product leave out.
FbxAffineMatrix ScaleAll(const FbxAffineMatrix& m, double s) {
    FbxAffineMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = m[r][c] * s;
    return out;
}

// A plain row-by-column product. The order of the arguments matters, since swapping them changes
// the order in which the transforms act.
FbxAffineMatrix ProductAll(const FbxAffineMatrix& a, const FbxAffineMatrix& b) {
    FbxAffineMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[r][k] * b[k][c];
            out[r][c] = sum;
        }
    return out;
}

// A weighted sum has to start with zeros on the diagonal too, so a default matrix, which serves as
// the identity elsewhere here, would add an extra unit to it.
FbxAffineMatrix ZeroMatrix() {
    FbxAffineMatrix m;
    for (int r = 0; r < 4; ++r) m[r] = FbxVector4(0.0, 0.0, 0.0, 0.0);
    return m;
}

// The first skin speaks for the whole mesh: its skinning type picks the method, and the link mode
// of its first cluster is used for the clusters of every skin.
FbxSkin* FirstSkin(FbxMesh* mesh) {
    return static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
}

// Normalize divides by the weight sum; total-one makes up the missing
// weight with the point itself.
FbxVector4 FinishPoint(const FbxVector4& deformed, const FbxVector4& point, int linkMode, double weight) {
    // The weight must not be zero, which callers ensure by skipping such points. With weight 0.8,
    // normalize turns a deformed x of 4 into 5, while total-one adds 0.2 of the original x.
    // Additive results pass through unchanged. Only x, y and z are touched.
    FbxVector4 out = deformed;
    if (linkMode == FbxCluster::eNormalize) {
        for (int c = 0; c < 3; ++c) out[c] /= weight;
    } else if (linkMode == FbxCluster::eTotalOne) {
        for (int c = 0; c < 3; ++c) out[c] += point[c] * (1.0 - weight);
    }
    return out;
}

// Walks every skin's clusters that have a link: `begin` once per cluster,
// then `weigh` for each of its non-zero weights on a point of the mesh.
// Indices outside the mesh's points are skipped, never read.
template <typename Begin, typename Weigh>
void VisitClusterWeights(FbxMesh* mesh, int count, const Begin& begin, const Weigh& weigh) {
    const int skins = mesh->GetDeformerCount(FbxDeformer::eSkin);
    for (int s = 0; s < skins; ++s) {
        auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(s, FbxDeformer::eSkin));
        const int clusters = skin ? skin->GetClusterCount() : 0;
        for (int k = 0; k < clusters; ++k) {
            FbxCluster* cluster = skin->GetCluster(k);
            if (!cluster || !cluster->GetLink()) continue;
            // Running `begin` ahead of the weights lets a caller compute the cluster's matrix once
            // and reuse it for each point the cluster moves. It also runs for a cluster that turns
            // out to have no usable weights.
            begin(cluster);
            const int pairs = cluster->GetControlPointIndicesCount();
            const int* indices = cluster->GetControlPointIndices();
            const double* weights = cluster->GetControlPointWeights();
            for (int p = 0; indices && weights && p < pairs; ++p) {
                if (indices[p] < 0 || indices[p] >= count || weights[p] == 0.0) continue;
                weigh(k, indices[p], weights[p]);
            }
        }
    }
}

}  // namespace

// The geometric transform belongs to what the node carries and is not inherited by child nodes, so
// it has to be multiplied onto the node's global matrix separately. A null node gives the
// identity.
void FbxGetGeometricTransform(FbxNode* node, FbxAffineMatrix* out) {
    if (!out) return;
    out->SetIdentity();
    if (!node) return;
    FbxVector4 t, r, s;
    node->GetGeometricTranslation(&t, 0);
    node->GetGeometricRotation(&r, 0);
    node->GetGeometricScaling(&s, 0);
    *out = FbxAffineMatrix(t, r, s);
}

// Copies the pose's general matrix row by row into an affine one without decomposing it. A null
// pose or an index out of range leaves the identity.
void FbxGetPoseMatrix(FbxPose* pose, int index, FbxAffineMatrix* out) {
    if (!out) return;
    out->SetIdentity();
    if (!pose || index < 0 || index >= pose->GetCount()) return;
    const FbxMatrix& m = pose->GetMatrix(index);
    for (int row = 0; row < 4; ++row) (*out)[row] = m[row];
}

// Gives the node's global matrix, taken from the pose where the pose holds the node and evaluated
// from the scene otherwise. A null `time` means the infinite time. `parentGlobal` is used only
// when the node's own pose entry is a local matrix; otherwise the global matrix is already known
// without it.
void FbxGetGlobalPosition(FbxAffineMatrix* out, FbxNode* node, FbxTime* time, FbxPose* pose,
                          const FbxAffineMatrix* parentGlobal) {
    if (!out) return;
    if (!node) {
        out->SetIdentity();
        return;
    }
    // A local matrix of the pose stands on its parent's global one. The walk
    // goes up the parent chain (which a scene keeps acyclic) to a node whose
    // global matrix is known, keeping the local matrices on the way, then
    // applies them from the top down, in the order a recursion would: a deep
    // chain takes no stack frame per level.
    FbxArray<FbxAffineMatrix> locals;
    FbxAffineMatrix global;
    for (FbxNode* current = node; current; current = current->GetParent()) {
        const int index = pose ? pose->Find(current) : -1;
        if (index < 0) {
            // A node that the pose does not hold ends the walk: its evaluated global matrix
            // already includes its ancestors, so nothing above it is needed.
            global = current->EvaluateGlobalTransform(time ? *time : FbxTimeInfinite, 0, false, false);
            break;
        }
        FbxAffineMatrix item;
        FbxGetPoseMatrix(pose, index, &item);
        // Matrices of a bind pose are taken as global whatever IsLocalMatrix says, so the flag
        // counts only for other poses.
        if (pose->IsBindPose() || !pose->IsLocalMatrix(index)) {
            global = item;
            break;
        }
        if (locals.Add(item) < 0) {
            // Without memory for the list, this level asks for its parent's
            // matrix the recursive way.
            FbxAffineMatrix parent;
            if (current == node && parentGlobal)
                parent = *parentGlobal;
            else if (FbxNode* above = current->GetParent())
                FbxGetGlobalPosition(&parent, above, time, pose, nullptr);
            // This level's matrix is folded in here because it never reached the list; the levels
            // below it are in the list and are still applied after the loop.
            global = parent.Multiply(item);
            break;
        }
        // This test comes after the Add so that the node's own local matrix is in the list and
        // gets applied on top of the given parent matrix.
        if (current == node && parentGlobal) {
            global = *parentGlobal;
            break;
        }
    }
    // The list runs from the node upwards, so it is read backwards. With local matrices L0 for the
    // node and L1 for its parent, under a grandparent global G, the result is G times L1 times L0.
    for (int i = locals.GetCount() - 1; i >= 0; --i) global = global.Multiply(locals[i]);
    *out = global;
}

// The Möller-Trumbore test: solves for the barycentric coordinates u and v and the ray parameter t
// without computing the plane first. For origin (0.25, 0.25, 1), direction (0, 0, -1) and the
// triangle (0,0,0), (1,0,0), (0,1,0), det is 1, u and v are 0.25 and t is 1. `distance` counts in
// lengths of `d`, which need not be a unit vector, and is written only on a hit.
bool FbxIntersectRayTriangle(double* distance, const FbxVector4& o, const FbxVector4& d, const FbxVector4& a,
                             const FbxVector4& b, const FbxVector4& c, bool cullBackFaces) {
    const FbxVector4 e1(b[0] - a[0], b[1] - a[1], b[2] - a[2], 0.0);
    const FbxVector4 e2(c[0] - a[0], c[1] - a[1], c[2] - a[2], 0.0);
    const FbxVector4 dir(d[0], d[1], d[2], 0.0);
    const FbxVector4 p = dir.CrossProduct(e2);
    const double det = e1.DotProduct(p);
    // A determinant near zero means the ray runs along the triangle's plane or the triangle has no
    // area; with culling, a negative one is a back face. The conditions are written as negations
    // so that a NaN, for which every comparison is false, is rejected rather than let through.
    if (cullBackFaces ? !(det >= 1e-6) : !(std::fabs(det) > 1e-6)) return false;
    const FbxVector4 s(o[0] - a[0], o[1] - a[1], o[2] - a[2], 0.0);
    const double u = s.DotProduct(p) / det;
    if (!(u >= 0.0 && u <= 1.0)) return false;
    const FbxVector4 q = s.CrossProduct(e1);
    const double v = dir.DotProduct(q) / det;
    if (!(v >= 0.0 && u + v <= 1.0)) return false;
    const double t = e2.DotProduct(q) / det;
    // Hits behind the origin, or practically on it, do not count.
    if (!(t > 1e-6)) return false;
    if (distance) *distance = t;
    return true;
}

// ---- The work record

bool FbxMeshDeformer::Prepare(FbxNode* node, FbxMesh* mesh) {
    // Releasing first lets one deformer be prepared again for another mesh and leaves it disabled
    // if any check below fails.
    Release();
    mOutOfMemory = false;
    // The mesh must be connected to this node as a source, since the cluster matrices later use
    // the node's geometric transform for it.
    if (!node || !mesh || !node->GetRootProperty().IsConnectedSrcObject(mesh)) return false;
    FbxScene* scene = node->GetScene();
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimStack() : nullptr;
    FbxAnimLayer* layer = stack ? stack->GetLayer(0) : nullptr;
    // Shape weights are read from the curves of the current stack's first layer, so without a
    // stack or layer there is nothing to prepare, even for a mesh that has only a skin.
    if (!layer) return false;
    const int count = mesh->GetControlPointsCount();
    if (mesh->GetShapeCount() > 0 && !mShapeAccumulator.Resize(count)) {
        Release();
        mOutOfMemory = true;
        return false;
    }
    if (mesh->GetDeformerCount(FbxDeformer::eSkin) > 0) {
        // Buffers are sized only for the deformers present, and the Apply methods compare the
        // buffer size with mCount to learn whether their part was prepared.
        if (!mLinear.Resize(count) || !mDualQuaternion.Resize(count) || !mClusterMatrices.Resize(count) ||
            !mWeights.Resize(count) || !mDualQuaternions.Resize(count)) {
            Release();
            mOutOfMemory = true;
            return false;
        }
    }
    // The fields are set only after every allocation has succeeded, so an enabled deformer has all
    // the buffers its mesh needs.
    mNode = node;
    mMesh = mesh;
    mLayer = layer;
    mCount = count;
    mEnabled = true;
    return true;
}

// The out-of-memory flag is not touched here, so the cause of a failed Prepare can still be read
// once the buffers are gone.
void FbxMeshDeformer::Release() {
    mShapeAccumulator.Clear();
    mLinear.Clear();
    mDualQuaternion.Clear();
    mClusterMatrices.Clear();
    mWeights.Clear();
    mDualQuaternions.Clear();
    mCount = 0;
    mNode = nullptr;
    mMesh = nullptr;
    mLayer = nullptr;
    mEnabled = false;
}

// Adds each channel's weighted offset to a separate accumulator. Offsets are measured from the
// incoming points, which stay unchanged until the end, so channels do not influence each other and
// their order has no effect beyond rounding.
bool FbxMeshDeformer::ApplyShapes(FbxVector4* points, FbxTime time) {
    if (!mEnabled || !points || mShapeAccumulator.GetCount() != mCount) return false;
    for (int i = 0; i < mCount; ++i) mShapeAccumulator[i] = points[i];
    const int blendShapes = mMesh->GetDeformerCount(FbxDeformer::eBlendShape);
    for (int i = 0; i < blendShapes; ++i) {
        auto* blendShape = static_cast<FbxBlendShape*>(mMesh->GetDeformer(i, FbxDeformer::eBlendShape));
        const int channels = blendShape ? blendShape->GetChannelCount() : 0;
        for (int j = 0; j < channels; ++j) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(j);
            FbxAnimCurve* curve = mMesh->GetShapeChannelCurve(i, j, mLayer, false);
            // A channel without a curve on this layer contributes nothing.
            if (!channel || !curve) continue;
            const double w = curve->Evaluate(time);
            const double* full = channel->GetTargetShapeFullWeights();
            const int n = channel->GetTargetShapeCount();
            int selected = -1;
            // Picks one target shape by comparing the weight with the full weights, which are read
            // as rising. With full weights 50 and 100, a weight of 30 picks the first shape and 70
            // the second. A weight of zero or below picks none when the full weights are positive.
            if (n > 0 && full && w > 0.0 && w <= full[0]) {
                selected = 0;
            } else {
                for (int k = 0; full && k + 1 < n; ++k)
                    if (full[k] < w && w < full[k + 1]) {
                        selected = k + 1;
                        break;
                    }
            }
            FbxShape* shape = selected >= 0 ? channel->GetTargetShape(selected) : nullptr;
            if (!shape) continue;
            const FbxVector4* target = shape->GetControlPoints();
            // A shape with more points than the mesh has its extra points
            // skipped: there is nothing in the mesh for them to move.
            int shared = shape->GetControlPointsCount();
            if (shared > mCount) shared = mCount;
            // Weights are percentages, hence the 0.01: at weight 50, a target 4 units away from
            // the point moves it by 2. The fourth component is left alone.
            for (int p = 0; target && p < shared; ++p)
                for (int c = 0; c < 3; ++c)
                    mShapeAccumulator[p][c] += (target[p][c] - points[p][c]) * w * 0.01;
        }
    }
    for (int i = 0; i < mCount; ++i) points[i] = mShapeAccumulator[i];
    return true;
}

// Builds the matrix that carries a point from the mesh's bind position to where the cluster's link
// takes it now. Multiply applies its right-hand factor first, so the products read from right to
// left.
FbxAffineMatrix FbxMeshDeformer::ComputeClusterMatrix(FbxCluster* cluster, int linkMode, FbxTime time,
                                                      const FbxAffineMatrix& meshGlobal, FbxPose* pose) const {
    FbxAffineMatrix meshGeometry, transform;
    FbxGetGeometricTransform(mNode, &meshGeometry);
    cluster->GetTransformMatrix(transform);
    // The mesh's transform at binding time, with the geometric transform applied to the points
    // before it.
    const FbxAffineMatrix rInit = transform.Multiply(meshGeometry);
    FbxNode* link = cluster->GetLink();
    FbxAffineMatrix lCur;
    FbxGetGlobalPosition(&lCur, link, &time, pose);
    FbxAffineMatrix lInit;
    cluster->GetTransformLinkMatrix(lInit);
    FbxNode* associate = cluster->GetSrcModelReference();
    // Additive clusters with an associate model measure the link's movement relative to that
    // model, both now and at binding time. The result starts and ends in the mesh's bind space, so
    // `meshGlobal` plays no part. An additive cluster without an associate uses the general
    // formula below.
    if (linkMode == FbxCluster::eAdditive && associate) {
        FbxAffineMatrix associateInit, associateGeometry, linkGeometry, aCur;
        cluster->GetTransformAssociateModelMatrix(associateInit);
        FbxGetGeometricTransform(associate, &associateGeometry);
        FbxGetGeometricTransform(link, &linkGeometry);
        FbxGetGlobalPosition(&aCur, associate, &time, pose);
        const FbxAffineMatrix aInit = associateInit.Multiply(associateGeometry);
        lInit = lInit.Multiply(linkGeometry);
        return rInit.Inverse().Multiply(aInit).Multiply(aCur.Inverse()).Multiply(lCur).Multiply(lInit.Inverse())
            .Multiply(rInit);
    }
    // The point goes to its global bind position, into the link's bind space, out through the
    // link's current matrix and back into mesh space. If the link has not moved since binding, its
    // two matrices cancel and only the mesh's own change remains.
    return meshGlobal.Inverse().Multiply(lCur).Multiply(lInit.Inverse().Multiply(rInit));
}

bool FbxMeshDeformer::LinearSkinning(FbxVector4* points, FbxTime time, const FbxAffineMatrix& meshGlobal,
                                     FbxPose* pose) {
    FbxSkin* first = FirstSkin(mMesh);
    FbxCluster* firstCluster = first->GetCluster(0);
    const int mode = firstCluster ? firstCluster->GetLinkMode() : FbxCluster::eNormalize;
    // Additive clusters are multiplied together, so they start from the identity; the other modes
    // sum their matrices and start from zero.
    const FbxAffineMatrix start = mode == FbxCluster::eAdditive ? FbxAffineMatrix() : ZeroMatrix();
    for (int i = 0; i < mCount; ++i) {
        mClusterMatrices[i] = start;
        mWeights[i] = 0.0;
    }
    FbxAffineMatrix matrix;
    VisitClusterWeights(
        mMesh, mCount, [&](FbxCluster* cluster) { matrix = ComputeClusterMatrix(cluster, mode, time, meshGlobal, pose); },
        [&](int, int index, double w) {
            FbxAffineMatrix weighted = ScaleAll(matrix, w);
            if (mode == FbxCluster::eAdditive) {
                // Blends the cluster matrix with the identity before multiplying: at weight 0.25
                // the factor is a quarter of the cluster's matrix plus 0.75 on the diagonal, so a
                // light weight moves the point only a little.
                for (int c = 0; c < 4; ++c) weighted[c][c] += 1.0 - w;
                mClusterMatrices[index] = ProductAll(weighted, mClusterMatrices[index]);
                // For additive clusters the weight only marks the point as touched, so that the
                // final loop does not skip it.
                mWeights[index] = 1.0;
            } else {
                AddScaledMatrix(mClusterMatrices[index], weighted);
                mWeights[index] += w;
            }
        });
    for (int i = 0; i < mCount; ++i) {
        // Points that no cluster weighs keep their incoming position, and the division in
        // FinishPoint never meets a zero weight.
        if (mWeights[i] == 0.0) continue;
        points[i] = FinishPoint(mClusterMatrices[i].MultT(points[i]), points[i], mode, mWeights[i]);
    }
    return true;
}

bool FbxMeshDeformer::DualQuaternionSkinning(FbxVector4* points, FbxTime time, const FbxAffineMatrix& meshGlobal,
                                             FbxPose* pose) {
    FbxSkin* first = FirstSkin(mMesh);
    FbxCluster* firstCluster = first->GetCluster(0);
    const int mode = firstCluster ? firstCluster->GetLinkMode() : FbxCluster::eNormalize;
    const FbxDualQuaternion zero(0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < mCount; ++i) {
        mDualQuaternions[i] = zero;
        mWeights[i] = 0.0;
    }
    FbxDualQuaternion motion;
    VisitClusterWeights(
        mMesh, mCount,
        [&](FbxCluster* cluster) {
            const FbxAffineMatrix matrix = ComputeClusterMatrix(cluster, mode, time, meshGlobal, pose);
            // Only rotation and translation go into the dual quaternion, so scaling in the cluster
            // matrix has no effect in this method.
            motion = FbxDualQuaternion(matrix.GetQ(), matrix.GetT());
        },
        [&](int k, int index, double w) {
            const FbxDualQuaternion weighted = motion.MultiplyScalar(w);
            if (mode == FbxCluster::eAdditive) {
                mDualQuaternions[index] = weighted;
                mWeights[index] = 1.0;
                return;
            }
            if (k == 0) {
                mDualQuaternions[index] = weighted;
            } else if (mDualQuaternions[index].mReal.DotProduct(motion.mReal) >= 0.0) {
                mDualQuaternions[index].AddInPlace(weighted);
            } else {
                mDualQuaternions[index].SubtractInPlace(weighted);
            }
            mWeights[index] += w;
        });
    for (int i = 0; i < mCount; ++i) {
        if (mWeights[i] == 0.0) continue;
        FbxDualQuaternion& d = mDualQuaternions[i];
        const double length = std::sqrt(d.mReal.DotProduct(d.mReal));
        // Both parts are divided by the length of the real part, which makes the rotation a unit
        // quaternion again and keeps the translation in step with it. A vanishing length is left
        // alone to avoid dividing by zero.
        if (length > 2.220446049250313e-16) {
            d.mReal.DivideInPlace(length);
            d.mDual.DivideInPlace(length);
        }
        points[i] = FinishPoint(d.Deform(points[i]), points[i], mode, mWeights[i]);
    }
    return true;
}

// Returns false, with the points untouched, when Prepare has not succeeded or the mesh has no
// skin. A null `meshGlobal` stands for the identity.
bool FbxMeshDeformer::ApplySkin(FbxVector4* points, FbxTime time, const FbxAffineMatrix* meshGlobal,
                                FbxPose* pose) {
    if (!mEnabled || !points || mClusterMatrices.GetCount() != mCount) return false;
    FbxSkin* skin = FirstSkin(mMesh);
    if (!skin) return false;
    const FbxAffineMatrix global = meshGlobal ? *meshGlobal : FbxAffineMatrix();
    switch (skin->GetSkinningType()) {
        case FbxSkin::eRigid:
        case FbxSkin::eLinear:
            LinearSkinning(points, time, global, pose);
            break;
        case FbxSkin::eDualQuaternion:
            DualQuaternionSkinning(points, time, global, pose);
            break;
        case FbxSkin::eBlend: {
            // Each method overwrites the points it is given, so both get their own copy of the
            // same input. They share mWeights, which each pass resets before using it.
            for (int i = 0; i < mCount; ++i) mLinear[i] = mDualQuaternion[i] = points[i];
            LinearSkinning(mLinear.GetArray(), time, global, pose);
            DualQuaternionSkinning(mDualQuaternion.GetArray(), time, global, pose);
            const double* blend = skin->GetControlPointBlendWeights();
            int blended = skin->GetControlPointIndicesCount();
            if (blended > mCount) blended = mCount;
            // The blend weight is the share of the dual quaternion result: at 0.25 a point is
            // three quarters linear and one quarter dual quaternion.
            for (int i = 0; blend && i < blended; ++i)
                for (int c = 0; c < 4; ++c)
                    points[i][c] = mLinear[i][c] * (1.0 - blend[i]) + mDualQuaternion[i][c] * blend[i];
            break;
        }
        default:
            break;
    }
    return true;
}

// ---- Deformed points and boxes

void FbxDeformControlPoints(FbxVector4* points, FbxNode* node, FbxMesh* mesh, FbxTime* time) {
    if (!points || !node || !mesh || mesh->GetControlPointsCount() < 1) return;
    const FbxTime at = time ? *time : FbxTimeInfinite;
    const int count = mesh->GetControlPointsCount();
    const bool hasShapes = mesh->GetShapeCount() > 0;
    const bool hasSkin = mesh->GetDeformerCount(FbxDeformer::eSkin) > 0;
    const bool hasCache = mesh->GetDeformerCount(FbxDeformer::eVertexCache) > 0;
    if ((!hasShapes && !hasSkin && !hasCache) || IsInfinite(at)) {
        FbxAffineMatrix geometry;
        FbxGetGeometricTransform(node, &geometry);
        // The geometric transform acts on the points first, then the node's global transform,
        // which leaves them in global space.
        const FbxAffineMatrix g = node->EvaluateGlobalTransform(at, 0, false, false).Multiply(geometry);
        for (int i = 0; i < count; ++i) points[i] = g.MultT(points[i]);
        return;
    }
    if (hasCache) return;
    FbxMeshDeformer deformer;
    if (!deformer.Prepare(node, mesh)) return;
    if (hasShapes) deformer.ApplyShapes(points, at);
    // Without a mesh matrix, the general cluster formula does not return to mesh space, so the
    // points it moves come out in global space.
    deformer.ApplySkin(points, at, nullptr);
}

// The result tells which deformers the mesh has: 1 for a skin, 2 for shapes, 3 for both. Zero
// means that the caller should keep its rigid box, and it is also the answer when memory runs out.
int FbxComputeDeformedBounds(FbxVector4* min, FbxVector4* max, FbxTime* time, FbxNode* node, FbxMesh* mesh) {
    if (!min || !max) return 0;
    *min = FbxVector4(DBL_MAX, DBL_MAX, DBL_MAX, 0.0);
    *max = FbxVector4(-DBL_MAX, -DBL_MAX, -DBL_MAX, 0.0);
    if (!mesh) return 0;
    const int result = (mesh->GetDeformerCount(FbxDeformer::eSkin) > 0 ? 1 : 0) | (mesh->GetShapeCount() > 0 ? 2 : 0);
    const int count = mesh->GetControlPointsCount();
    const FbxVector4* source = mesh->GetControlPoints();
    if (result == 0 || count < 1 || !source) return result;
    FbxArray<FbxVector4> points;
    if (!points.Resize(count)) return 0;
    for (int i = 0; i < count; ++i) points[i] = source[i];
    const FbxTime at = time ? *time : FbxTimeInfinite;
    FbxMeshDeformer deformer;
    if (deformer.Prepare(node, mesh)) {
        if (result & 2) deformer.ApplyShapes(points.GetArray(), at);
        deformer.ApplySkin(points.GetArray(), at, nullptr);
    } else if (deformer.OutOfMemory()) {
        return 0;
    }
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            if (points[i][c] < (*min)[c]) (*min)[c] = points[i][c];
            if (points[i][c] > (*max)[c]) (*max)[c] = points[i][c];
        }
    for (int c = 0; c < 3; ++c) {
        // A start value survives on an axis where no coordinate compared as smaller or larger, as
        // happens with NaN; it is replaced by zero so that the huge marker does not leak into the
        // box.
        if ((*min)[c] == DBL_MAX) (*min)[c] = 0.0;
        if ((*max)[c] == -DBL_MAX) (*max)[c] = 0.0;
    }
    return result;
}

// ---- The node queries

bool FbxNode::IntersectRay(FbxVector4* hit, const FbxVector4& origin, const FbxVector4& direction,
                           bool cullBackFaces, FbxTime time) {
    double best = DBL_MAX;
    bool found = false;
    FbxArray<FbxVector4> points;
    const int attributes = GetNodeAttributeCount();
    for (int a = 0; a < attributes; ++a) {
        FbxMesh* mesh = QueryMesh(GetNodeAttributeByIndex(a));
        if (!mesh || !mesh->IsTriangleMesh()) continue;
        const int count = mesh->GetControlPointsCount();
        const FbxVector4* source = mesh->GetControlPoints();
        if (count < 1 || !source || !points.Resize(count)) continue;
        for (int i = 0; i < count; ++i) points[i] = source[i];
        FbxDeformControlPoints(points.GetArray(), this, mesh, &time);
        const int polygons = mesh->GetPolygonCount();
        for (int p = 0; p < polygons; ++p) {
            const int ia = mesh->GetPolygonVertex(p, 0);
            const int ib = mesh->GetPolygonVertex(p, 1);
            const int ic = mesh->GetPolygonVertex(p, 2);
            // Corners that name no control point are skipped, never read.
            if (ia < 0 || ib < 0 || ic < 0 || ia >= count || ib >= count || ic >= count) continue;
            double distance = 0.0;
            if (FbxIntersectRayTriangle(&distance, origin, direction, points[ia], points[ib], points[ic],
                                        cullBackFaces) &&
                distance < best) {
                // `best` is shared by all meshes of the node, so a later mesh replaces the hit
                // only when it is nearer along the ray.
                best = distance;
                found = true;
            }
        }
    }
    if (found && hit)
        *hit = FbxVector4(origin[0] + direction[0] * best, origin[1] + direction[1] * best,
                          origin[2] + direction[2] * best, 1.0);
    return found && hit;
}

// Merges the boxes of the node's meshes into one. When no mesh is met it returns false and leaves
// `min` and `max` at their inverted start values, so the result must be tested before they are
// used.
bool FbxNode::ComputeBounds(FbxVector4* min, FbxVector4* max, FbxVector4* centre, FbxTime time) {
    if (!min || !max || !centre) return false;
    *centre = FbxVector4(0.0, 0.0, 0.0, 0.0);
    *min = FbxVector4(DBL_MAX, DBL_MAX, DBL_MAX, 0.0);
    *max = FbxVector4(-DBL_MAX, -DBL_MAX, -DBL_MAX, 0.0);
    bool met = false;
    const int attributes = GetNodeAttributeCount();
    for (int a = 0; a < attributes; ++a) {
        FbxMesh* mesh = QueryMesh(GetNodeAttributeByIndex(a));
        if (!mesh) continue;
        // The box properties are read right after this call, which brings them up to date.
        mesh->ComputeBBox();
        const FbxDouble3 boxMin = mesh->BBoxMin.Get();
        const FbxDouble3 boxMax = mesh->BBoxMax.Get();
        // Every rigid mesh is placed by the node's transform; a mesh with
        // deformed bounds uses those instead.
        FbxAffineMatrix geometry;
        FbxGetGeometricTransform(this, &geometry);
        const FbxAffineMatrix g = EvaluateGlobalTransform(time, 0).Multiply(geometry);
        FbxVector4 low = g.MultT(FbxVector4(boxMin));
        FbxVector4 high = g.MultT(FbxVector4(boxMax));
        // Deformed bounds are asked for only at a definite time; a zero answer keeps the rigid
        // corners computed above.
        if (!IsInfinite(time)) {
            FbxVector4 deformedMin, deformedMax;
            if (FbxComputeDeformedBounds(&deformedMin, &deformedMax, &time, this, mesh) != 0) {
                low = deformedMin;
                high = deformedMax;
            }
        }
        for (int c = 0; c < 3; ++c) {
            // A rotation or a negative scale can swap the corners on an axis, so they are put in
            // order before being merged.
            const double lo = low[c] < high[c] ? low[c] : high[c];
            const double hi = low[c] < high[c] ? high[c] : low[c];
            if (lo < (*min)[c]) (*min)[c] = lo;
            if (hi > (*max)[c]) (*max)[c] = hi;
        }
        met = true;
    }
    if (met)
        for (int c = 0; c < 4; ++c) (*centre)[c] = ((*min)[c] + (*max)[c]) / 2.0;
    return met;
}

// ---- The forms the scene and the camera manipulator call

bool FbxNodeEvaluateBoundingBox(const FbxNode* node, FbxVector4& min, FbxVector4& max, FbxVector4& center,
                                const FbxTime& time) {
    // The cast is needed because the node queries are not const methods; a null node gives false
    // and leaves the outputs unwritten.
    if (!node) return false;
    return const_cast<FbxNode*>(node)->ComputeBounds(&min, &max, &center, time);
}

bool FbxNodeIntersectRay(const FbxNode* node, const FbxVector4& start, const FbxVector4& direction, FbxVector4& hit,
                         bool cullBackFaces, const FbxTime& time) {
    if (!node) return false;
    return const_cast<FbxNode*>(node)->IntersectRay(&hit, start, direction, cullBackFaces, time);
}

}  // namespace orvan
