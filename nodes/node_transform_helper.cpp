/*
 * Reads and changes a node's limits, pre- and post-rotation and rotation order, and works out a
 * bone-aligned orientation from the node's evaluated pose. The per-kind accessors reach the limits
 * through Limits, whose null result turns setters into no-ops and getters into defaults. For the
 * bone, GetChildExtent picks a direction, falling back to GetGeometryExtent, and
 * ComputeBoneOrientation turns it into a scene direction and has BoneFrame build axes around it.
 * LockCurrentPose writes that result and the local translation and scaling to the node it is
 * given, which need not be the borrowed one, while the bone length goes into this helper's mScale.
 */
#include "nodes/node_transform_helper.h"

#include <cmath>

#include "core/affine_matrix.h"
#include "core/quaternion.h"
#include "geometry/geometry.h"
#include "nodes/limits.h"
#include "nodes/node.h"
#include "nodes/skeleton.h"

namespace orvan {
namespace {

constexpr int kSphericOrder = 6;

FbxVector4 Direction(double x, double y, double z) { return FbxVector4(x, y, z, 0.0); }

double Length3(const FbxVector4& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

FbxVector4 Normalized(const FbxVector4& v) {
    // A zero vector comes back as zero instead of being divided by its length, so callers must
    // test the length when they need a real direction.
    const double length = Length3(v);
    return length > 0.0 ? Direction(v[0] / length, v[1] / length, v[2] / length) : Direction(0, 0, 0);
}

double Dot3(const FbxVector4& a, const FbxVector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

FbxVector4 Cross3(const FbxVector4& a, const FbxVector4& b) {
    return Direction(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

// The rotation part of `m` with each axis row of unit length, translation
// dropped.
FbxAffineMatrix Orientation(const FbxAffineMatrix& m) {
    // Dividing each row by its length removes scaling but does not make sheared rows
    // perpendicular, and a mirrored axis keeps its sign.
    FbxAffineMatrix out;
    for (int row = 0; row < 3; ++row) {
        FbxVector4 axis = Normalized(m[row]);
        out[row] = axis;
    }
    return out;
}

// `v` turned by the unit quaternion q.
FbxVector4 Rotate(const FbxQuaternion& q, const FbxVector4& v) {
    // Computes v + w·t2 + axis × t2 with t2 = 2(axis × v), which holds only for a unit quaternion.
    // For q = (0, 0, 1, 0) and v = (1, 0, 0), t2 is (0, 2, 0) and the result is (−1, 0, 0), a half
    // turn about z.
    const FbxVector4 axis = Direction(q[0], q[1], q[2]);
    const double w = q[3];
    const FbxVector4 t = Cross3(axis, v);
    const FbxVector4 t2 = Direction(2 * t[0], 2 * t[1], 2 * t[2]);
    const FbxVector4 c = Cross3(axis, t2);
    return Direction(v[0] + w * t2[0] + c[0], v[1] + w * t2[1] + c[1], v[2] + w * t2[2] + c[2]);
}

// A rotation frame whose first row is the unit bone direction u. With a
// parent-to-node direction that is not parallel to u, its roll follows
// that direction; otherwise the node's own orientation L is turned the
// shortest way onto u.
FbxAffineMatrix BoneFrame(const FbxAffineMatrix& l, const FbxVector4& u, const FbxVector4* parentToNode) {
    FbxAffineMatrix f;
    if (parentToNode) {
        const FbxVector4& n = *parentToNode;
        FbxVector4 side = Cross3(u, n);
        // Both inputs are unit vectors, so this length is the sine of the angle between them; near
        // zero the cross product gives no usable side axis.
        if (Length3(side) > 1e-9) {
            side = Normalized(side);
            f[0] = u;
            // Row 1 is the part of n perpendicular to u, made unit length. With u = (1, 0, 0) and
            // n = (0, 1, 0), side is (0, 0, 1) and the frame is the identity.
            f[1] = Normalized(Cross3(side, u));
            f[2] = side;
            return f;
        }
    }
    const FbxVector4 a = Normalized(l[0]);
    const FbxVector4 axis = Cross3(a, u);
    // The cross product with 1 + cosine as w is an unnormalized quaternion for the turn from a to
    // u. For a = x and u = y it is (0, 0, 1, 1), which normalizes to 90 degrees about z.
    FbxQuaternion q(axis[0], axis[1], axis[2], Length3(a) * Length3(u) + Dot3(a, u));
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(norm > 1e-12)) {
        // Opposite directions: half a turn about any axis normal to a.
        FbxVector4 normal = Cross3(a, Direction(1, 0, 0));
        // When a lies along x, the cross product with x vanishes, so y is used instead. For a =
        // (1, 0, 0) and u = (−1, 0, 0) this gives a half turn about z.
        if (Length3(normal) < 1e-9) normal = Cross3(a, Direction(0, 1, 0));
        normal = Normalized(normal);
        q = FbxQuaternion(normal[0], normal[1], normal[2], 0.0);
    } else {
        q = FbxQuaternion(q[0] / norm, q[1] / norm, q[2] / norm, q[3] / norm);
    }
    for (int row = 0; row < 3; ++row) f[row] = Rotate(q, l[row]);
    // Row 0 is set to u itself so that rounding in the quaternion cannot tilt the bone axis.
    f[0] = u;
    return f;
}

}  // namespace

FbxLimits* FbxNodeTransformHelper::Limits(int kind) const {
    // This is the one place where a kind is mapped to limits; no node and an unknown kind both
    // give null, which callers must check.
    if (!mNode) return nullptr;
    switch (kind) {
        case 0: return &mNode->GetTranslationLimits();
        case 1: return &mNode->GetRotationLimits();
        case 2: return &mNode->GetScalingLimits();
        default: return nullptr;
    }
}

void FbxNodeTransformHelper::SetLimitsDisabled(int kind, bool disabled) {
    FbxLimits* limits = Limits(kind);
    if (!limits) return;
    limits->SetActive(!disabled);
    // Limits returned non-null, so mNode is set here. Disabling the limits later does not clear
    // this flag.
    if (kind == 1 && !disabled) mNode->SetUseRotationSpaceForLimitOnly(eFbxSourcePivot, true);
}

bool FbxNodeTransformHelper::AreLimitsDisabled(int kind) const {
    const FbxLimits* limits = Limits(kind);
    return !limits || !limits->GetActive();
}

void FbxNodeTransformHelper::SetBoundsActive(int kind, bool active) {
    FbxLimits* limits = Limits(kind);
    // The early return leaves a partial set alone: with only the x minimum active, a call with
    // true does not switch on the other five bounds.
    if (!limits || limits->IsAnyBoundActive() == active) return;
    limits->SetMinActive(active, active, active);
    limits->SetMaxActive(active, active, active);
}

bool FbxNodeTransformHelper::IsAnyBoundActive(int kind) const {
    const FbxLimits* limits = Limits(kind);
    return limits && limits->IsAnyBoundActive();
}

void FbxNodeTransformHelper::SetDefault(int kind, const FbxVector4& value) {
    if (kind == 1) {
        if (mNode) mNode->SetPreRotation(eFbxSourcePivot, value);
        return;
    }
    // An unknown kind also gets here and is dropped by Limits in both calls.
    SetLimitMin(kind, value);
    SetLimitMax(kind, value);
}

FbxVector4 FbxNodeTransformHelper::GetDefault(int kind) const {
    if (kind == 1) return mNode ? mNode->GetPreRotation(eFbxSourcePivot) : FbxVector4();
    return GetLimitMin(kind);
}

void FbxNodeTransformHelper::SetLimitMin(int kind, const FbxVector4& value) {
    if (FbxLimits* limits = Limits(kind)) limits->SetMin(value);
}

void FbxNodeTransformHelper::SetLimitMax(int kind, const FbxVector4& value) {
    if (FbxLimits* limits = Limits(kind)) limits->SetMax(value);
}

FbxVector4 FbxNodeTransformHelper::GetLimitMin(int kind) const {
    FbxVector4 out(0, 0, 0, 0);
    if (const FbxLimits* limits = Limits(kind)) limits->GetMin(&out);
    return out;
}

FbxVector4 FbxNodeTransformHelper::GetLimitMax(int kind) const {
    FbxVector4 out(0, 0, 0, 0);
    if (const FbxLimits* limits = Limits(kind)) limits->GetMax(&out);
    return out;
}

void FbxNodeTransformHelper::SetEulerRotation(bool euler) {
    // Any other Euler order the node had is replaced by 0.
    if (mNode) mNode->SetRotationOrder(eFbxSourcePivot, euler ? 0 : kSphericOrder);
}

// Every order except 6 counts as Euler, and so does a helper without a node.
bool FbxNodeTransformHelper::IsEulerRotation() const { return !IsSphericRotation(); }

bool FbxNodeTransformHelper::IsSphericRotation() const {
    if (!mNode) return false;
    int order = 0;
    mNode->GetRotationOrder(eFbxSourcePivot, &order);
    return order == kSphericOrder;
}

void FbxNodeTransformHelper::SetPostRotation(const FbxVector4& value) {
    if (mNode) mNode->SetPostRotation(eFbxSourcePivot, value);
}

FbxVector4 FbxNodeTransformHelper::GetPostRotation() const {
    return mNode ? mNode->GetPostRotation(eFbxSourcePivot) : FbxVector4();
}

FbxVector4 FbxNodeTransformHelper::GetGeometryExtent(FbxNode* node) {
    FbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
    const int count = geometry ? geometry->GetControlPointsCount() : 0;
    const FbxVector4* points = geometry ? geometry->GetControlPoints() : nullptr;
    FbxVector4 best(0, 0, 0, 0);
    // Starting below zero lets the first point win even at the origin; the strict comparison then
    // keeps the earliest of equally distant points.
    double bestLength = -1.0;
    for (int i = 0; points && i < count; ++i) {
        const double length = Length3(points[i]);
        if (length > bestLength) {
            bestLength = length;
            best = Direction(points[i][0], points[i][1], points[i][2]);
        }
    }
    return best;
}

FbxVector4 FbxNodeTransformHelper::GetChildExtent(FbxNode* node) {
    if (!node) return FbxVector4(0, 0, 0, 0);
    struct Longest {
        FbxVector4 vector{0, 0, 0, 0};
        // With a strict comparison from 0, a child at the node's origin is never recorded, so a
        // length above zero also means that the group has a candidate.
        double length = 0.0;
        void Offer(const FbxVector4& v, double l) {
            if (l > length) {
                vector = v;
                length = l;
            }
        }
    } all, plain, markers, rootSkeletons, otherSkeletons;
    for (int i = 0; i < node->GetChildCount(); ++i) {
        FbxNode* child = node->GetChild(i);
        if (!child) continue;
        const FbxVector4& t = child->EvaluateLocalTranslation(FbxTimeInfinite, eFbxSourcePivot, false, false);
        const FbxVector4 v = Direction(t[0], t[1], t[2]);
        const double length = Length3(v);
        // Each child is offered here as well as to the group it fits, so it can still be chosen
        // when the node's own group is empty.
        all.Offer(v, length);
        if (!child->GetNodeAttribute()) plain.Offer(v, length);
        if (child->GetMarker()) markers.Offer(v, length);
        if (const FbxSkeleton* skeleton = child->GetSkeleton())
            (skeleton->GetSkeletonType() == eFbxSkeletonRoot ? rootSkeletons : otherSkeletons).Offer(v, length);
    }
    // A matching kind beats a greater length: a non-root skeleton node with such a child at
    // distance 4 and a marker child at 9 returns the child at 4. Nodes with other attributes go
    // straight to the overall longest.
    if (const FbxSkeleton* skeleton = node->GetSkeleton()) {
        const Longest& own = skeleton->GetSkeletonType() == eFbxSkeletonRoot ? rootSkeletons : otherSkeletons;
        if (own.length > 0.0) return own.vector;
    } else if (!node->GetNodeAttribute()) {
        if (plain.length > 0.0) return plain.vector;
    } else if (node->GetMarker()) {
        if (markers.length > 0.0) return markers.vector;
    }
    if (all.length > 0.0) return all.vector;
    return GetGeometryExtent(node);
}

bool FbxNodeTransformHelper::ComputeBoneOrientation(FbxNode* node, FbxVector4* preRotation, FbxVector4* postRotation,
                                                    int* rotationOrder, double* length) {
    if (!node || !node->GetParent()) return false;
    const FbxAffineMatrix p =
        node->GetParent()->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false);
    const FbxAffineMatrix g = node->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false);
    const FbxVector4 extent = GetChildExtent(node);
    const double e = Length3(extent);
    const FbxVector4 gt = g.GetT(), pt = p.GetT();
    const FbxVector4 between = Direction(gt[0] - pt[0], gt[1] - pt[1], gt[2] - pt[2]);
    const double d = Length3(between);
    const FbxAffineMatrix l = Orientation(g);
    const FbxAffineMatrix h = Orientation(p);
    // Without an extent the node's own axes are the frame, so the post-rotation comes out as no
    // rotation.
    FbxAffineMatrix f = l;
    if (e > 0.0) {
        const FbxVector4 local = Direction(extent[0] / e, extent[1] / e, extent[2] / e);
        // The extent is a direction in the node's space: its rows are the
        // node's axes in the scene.
        FbxVector4 u = Direction(0, 0, 0);
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c) u[c] += local[row] * l[row][c];
        u = Normalized(u);
        const FbxVector4 unitBetween = d > 0.0 ? Normalized(between) : Direction(0, 0, 0);
        // A node at its parent's position has no parent direction to set the roll, so null selects
        // the shortest turn from its own axes.
        f = BoneFrame(l, u, d > 0.0 ? &unitBetween : nullptr);
    }
    // With Pre = H⁻¹F and Post = L⁻¹F, Pre · Post⁻¹ is H⁻¹L, the node's present rotation relative
    // to its parent. The pose therefore corresponds to zero Euler angles, whatever frame F was
    // chosen.
    if (preRotation) *preRotation = h.Inverse().Multiply(f).GetR();
    if (postRotation) *postRotation = l.Inverse().Multiply(f).GetR();
    if (rotationOrder) *rotationOrder = d > 0.0 ? 0 : kSphericOrder;
    if (length) *length = e;
    return true;
}

void FbxNodeTransformHelper::LockCurrentPose(FbxNode* node) {
    if (!node || !node->GetParent()) return;
    FbxLimits& translation = node->GetTranslationLimits();
    FbxLimits& rotation = node->GetRotationLimits();
    FbxLimits& scaling = node->GetScalingLimits();
    if (translation.GetActive() && rotation.GetActive() && scaling.GetActive()) return;
    // The bone is measured before anything of the node changes.
    FbxVector4 pre, post;
    int order = 0;
    // The result can be ignored because the parent was checked above. With rotation limits active,
    // mScale keeps its earlier value.
    if (!rotation.GetActive()) ComputeBoneOrientation(node, &pre, &post, &order, &mScale);
    if (!translation.GetActive()) {
        // One evaluated copy serves both bounds, so minimum and maximum are equal. The active
        // flags are not touched here.
        const FbxVector4 t = node->EvaluateLocalTranslation(FbxTimeInfinite, eFbxSourcePivot, false, false);
        translation.SetMin(t);
        translation.SetMax(t);
    }
    if (!rotation.GetActive()) {
        node->SetPreRotation(eFbxSourcePivot, pre);
        node->SetPostRotation(eFbxSourcePivot, post);
        node->SetRotationOrder(eFbxSourcePivot, order);
    }
    if (!scaling.GetActive()) {
        const FbxVector4 s = node->EvaluateLocalScaling(FbxTimeInfinite, eFbxSourcePivot, false, false);
        scaling.SetMin(s);
        scaling.SetMax(s);
    }
}

}  // namespace orvan
