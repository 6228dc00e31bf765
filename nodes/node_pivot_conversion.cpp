// Pivot conversion: a hierarchy re-expressed without pivots, offsets, pre-
// and post-rotation or geometric transform, for writers of formats that
// have none of them.
#include <cmath>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_filter_matrix_converter.h"
#include "animation/evaluation/anim_curve_filter_unroll.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_stack.h"
#include "core/affine_matrix.h"
#include "core/matrix.h"
#include "geometry/cluster.h"
#include "geometry/geometry.h"
#include "geometry/pose.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "nodes/skeleton.h"
#include "scene/scene.h"

namespace orvan {
namespace {

// The one threshold for "nothing to convert". It is compared with pivots and offsets in length
// units and, in SetupPivotConversion, with Euler angles, so a turn as small as 1e-6 on every axis
// counts as none.
constexpr double kPivotTolerance = 1e-6;

// The fourth component is not looked at. A component of exactly 1e-6 counts as zero, and so does a
// NaN, because its comparison is false.
bool Present(const FbxVector4& v) {
    return std::fabs(v[0]) > kPivotTolerance || std::fabs(v[1]) > kPivotTolerance ||
           std::fabs(v[2]) > kPivotTolerance;
}

// The fourth component is set to 0 whatever the operands hold, so a difference is a plain
// displacement.
FbxVector4 Difference(const FbxVector4& a, const FbxVector4& b) {
    return FbxVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0);
}

FbxAffineMatrix PivotTranslation(const FbxVector4& v) {
    return FbxAffineMatrix(FbxVector4(v[0], v[1], v[2], 0.0), FbxVector4(), FbxVector4(1.0, 1.0, 1.0, 0.0));
}

FbxAffineMatrix RotationMatrix(const FbxVector4& euler) {
    FbxAffineMatrix m;
    m.SetR(euler);
    return m;
}

// Rejects zero, negatives, NaN and infinity, since SetupPivotConversion divides 1.0 by the rate to
// get the sampling period.
bool UsableFrameRate(double frameRate) { return std::isfinite(frameRate) && frameRate > 0.0; }

// State 0 means active. The local starts at 1, so a state that the getter leaves unwritten reads
// as inactive.
bool IsActive(const FbxNode& node, int set) {
    int state = 1;
    node.GetPivotState(set, &state);
    return state == 0;
}

// A set's vector as the conversion counts it: zero while the set is not
// active.
FbxVector4 ActiveVector(const FbxNode& node, int set, const FbxVector4& (FbxNode::*getter)(int) const) {
    return IsActive(node, set) ? (node.*getter)(set) : FbxVector4();
}

// Whether a set's pre- or post-rotation counts: active, not kept for limits
// only, and not zero.
bool RotationCounts(const FbxNode& node, int set, const FbxVector4& (FbxNode::*getter)(int) const) {
    return IsActive(node, set) && !node.GetUseRotationSpaceForLimitOnly(set) && Present((node.*getter)(set));
}

// The identity stands for a rotation that is absent, so it drops out of products: with no
// destination rotation, the difference of two sets is simply the source's own.
FbxAffineMatrix RotationMatrixOf(const FbxNode& node, int set, const FbxVector4& (FbxNode::*getter)(int) const) {
    if (!IsActive(node, set) || !node.HasPivotRecord(set)) return FbxAffineMatrix();
    return RotationMatrix((node.*getter)(set));
}

// An inactive set yields the identity, whose scaling is one. Building the matrix from zero vectors
// would give a scaling of zero and no inverse.
FbxAffineMatrix GeometricTransform(const FbxNode& node, int set) {
    if (!IsActive(node, set)) return FbxAffineMatrix();
    FbxVector4 t, r, s;
    node.GetGeometricTranslation(&t, set);
    node.GetGeometricRotation(&r, set);
    node.GetGeometricScaling(&s, set);
    return FbxAffineMatrix(t, r, s);
}

// Moves the node's rotation and scaling pivots into its offsets, `a` being
// what its parent's bake moved; answers what the node's own bake moves for
// its children.
FbxVector4 BakeNodePivots(FbxNode& node, const FbxVector4& a) {
    // Stays zero when there is no parent or nothing to bake, so the children then receive no
    // correction.
    FbxVector4 childOffset;
    if (node.GetParent()) {
        const FbxVector4 rp = node.GetRotationPivot(eFbxSourcePivot);
        const FbxVector4 so = node.GetScalingOffset(eFbxSourcePivot);
        // The rotation pivot is undone after the rotation and the scaling offset follows it, so
        // together they leave a shift of -w between rotation and scaling. With rp (5,0,0) and so
        // (1,0,0), w is (4,0,0). Carrying that shift to the right end of the local matrix turns
        // the old matrix M into M times a translation by w.
        const FbxVector4 w = Difference(rp, so);
        // An offset handed down by the parent is reason enough to go on, even when the node has no
        // pivot of its own. Then w is about zero and in effect only the rotation offset changes.
        if (Present(a) || Present(rp) || Present(so)) {
            const FbxVector4 ro = node.GetRotationOffset(eFbxSourcePivot);
            node.SetRotationOffset(eFbxSourcePivot,
                                   FbxVector4(ro[0] + rp[0] + a[0], ro[1] + rp[1] + a[1], ro[2] + rp[2] + a[2], 0.0));
            node.SetRotationPivot(eFbxSourcePivot, FbxVector4());
            const FbxVector4 sp = node.GetScalingPivot(eFbxSourcePivot);
            // The scaling pivot moves by the same w, so scaling keeps its fixed point: with w
            // (4,0,0), a pivot at (5,0,0) becomes (1,0,0).
            node.SetScalingPivot(eFbxSourcePivot, Difference(sp, w));
            node.SetScalingOffset(eFbxSourcePivot, FbxVector4());
            FbxVector4 gt;
            node.GetGeometricTranslation(&gt, eFbxSourcePivot);
            // The geometry hangs below the node's matrix, which has just gained a translation by
            // w. Taking w off the geometric translation keeps the drawn points where they were.
            node.SetGeometricTranslation(eFbxSourcePivot, Difference(gt, w));
            // Children sit below the changed matrix too, so each must start with -w. In the
            // example they get (-4,0,0) added to their rotation offset.
            childOffset = FbxVector4(-w[0], -w[1], -w[2], 0.0);
            const FbxAffineMatrix tw = PivotTranslation(w);
            if (!node.GetSkeleton()) {
                for (int i = 0; i < node.GetRootProperty().GetDstObjectCount(); ++i) {
                    FbxCluster* cluster = FbxCast<FbxCluster>(node.GetRootProperty().GetDstObject(i));
                    if (!cluster || cluster->GetLink() != &node) continue;
                    FbxAffineMatrix link;
                    // The link matrix is this node's placement at binding, so it takes the same
                    // right-hand translation as the node. Otherwise the skin would shift by w
                    // between binding and playback.
                    cluster->SetTransformLinkMatrix(cluster->GetTransformLinkMatrix(link).Multiply(tw));
                }
            }
            FbxGeometry* geometry = node.GetGeometry();
            const int skins = geometry ? geometry->GetDeformerCount(FbxDeformer::eSkin) : 0;
            // From here the node is the skinned mesh and not a link: its own placement at binding,
            // held in bind poses and in each cluster, has to follow the change.
            if (skins > 0) {
                if (FbxScene* scene = node.GetScene()) {
                    const FbxMatrix twMatrix(tw);
                    for (int p = 0; p < scene->GetPoseCount(); ++p) {
                        FbxPose* pose = scene->GetPose(p);
                        if (!pose || !pose->IsBindPose()) continue;
                        const int index = pose->Find(&node);
                        FbxPoseItem* item = index >= 0 ? pose->GetItem(index) : nullptr;
                        if (!item) continue;
                        // Changed in place, stored as a global matrix: no
                        // item is lost for want of memory.
                        item->mMatrix = item->mMatrix.Multiply(twMatrix);
                        item->mLocal = false;
                    }
                }
                for (int s = 0; s < skins; ++s) {
                    auto* skin = static_cast<FbxSkin*>(geometry->GetDeformer(s, FbxDeformer::eSkin));
                    for (int c = 0; skin && c < skin->GetClusterCount(); ++c) {
                        FbxCluster* cluster = skin->GetCluster(c);
                        if (!cluster) continue;
                        FbxAffineMatrix transform;
                        // Each cluster holds its own copy of the mesh's matrix at binding, so
                        // every one is multiplied. The product is on the right because w is
                        // measured in the node's own space.
                        cluster->SetTransformMatrix(cluster->GetTransformMatrix(transform).Multiply(tw));
                    }
                }
            }
        }
    }
    return childOffset;
}

}  // namespace

// The rate is checked before any step, so a bad one leaves the hierarchy untouched. The order
// matters: baking rewrites the source set, the conversion reads it, and only then may it be reset.
void FbxNode::ResetPivotSetAndConvertAnimation(double frameRate, bool reduceKeys, bool keepPivots, bool resetLimits) {
    if (!UsableFrameRate(frameRate)) return;
    // Baking clears the rotation pivot and scaling offset of the nodes it changes, so those two no
    // longer make the converter resample curves. With `keepPivots` they stay and are converted as
    // matrices instead.
    if (!keepPivots) BakePivotsRecursive(FbxVector4());
    ResetPivotSetRecursive(eFbxDestinationPivot);
    // The conversion counts an inactive set as zero. Without this step the source values would be
    // ignored and then lost in the reset below.
    SetPivotStateRecursive(this, eFbxSourcePivot, 0);
    // The null stack stands for every animation stack of the scene, and direction 1 goes from the
    // source set to the destination set.
    ConvertPivotAnimationRecursive(nullptr, 1, frameRate, reduceKeys);
    ResetPivotSetRecursive(eFbxSourcePivot);
    if (resetLimits) ResetLimitsRecursive(this);
}

void FbxNode::ConvertPivotAnimationRecursive(FbxAnimStack* stack, int direction, double frameRate, bool reduceKeys) {
    (void)ConvertPivotAnimationRecursive(stack, direction, frameRate, reduceKeys, nullptr);
}

bool FbxNode::ConvertPivotAnimationRecursive(FbxAnimStack* stack, int direction, double frameRate, bool reduceKeys,
                                             FbxPivotConversionUndo* undo) {
    // Unusable arguments answer true, as nothing was changed and nothing was refused; false is
    // kept for a conversion that had to stop.
    if ((direction != 0 && direction != 1) || !UsableFrameRate(frameRate)) return true;
    // Shared by the whole walk, so a geometry used by several nodes is converted at the first one
    // reached and skipped at the others.
    FbxArray<FbxGeometry*> processed;
    // Only a hint: a set that cannot grow still works.
    (void)processed.Reserve(20);
    return FbxVisitSubtree(this, [&](FbxNode* node) {
        return node->ConvertPivotAnimation(stack, direction, frameRate, reduceKeys, processed, undo);
    });
}

void FbxNode::ConvertPivotAnimation(FbxAnimStack* stack, int direction, double frameRate, bool reduceKeys,
                                    FbxArray<FbxGeometry*>& processed) {
    (void)ConvertPivotAnimation(stack, direction, frameRate, reduceKeys, processed, nullptr);
}

// Converts one node: constant differences between the sets go into a matrix converter that
// rewrites the curves, while the rotation offset is simply added to translation. False means that
// `undo` refused something or that the list of stacks could not grow; earlier changes are then
// left for the caller to take back.
bool FbxNode::ConvertPivotAnimation(FbxAnimStack* stack, int direction, double frameRate, bool reduceKeys,
                                    FbxArray<FbxGeometry*>& processed, FbxPivotConversionUndo* undo) {
    if ((direction != 0 && direction != 1) || !UsableFrameRate(frameRate)) return true;
    const int source = direction == 1 ? eFbxSourcePivot : eFbxDestinationPivot;
    const int destination = direction == 1 ? eFbxDestinationPivot : eFbxSourcePivot;
    if (undo && !undo->KeepNode(*this)) return false;
    // Under an undo, values equal to the inherited ones are stored all the
    // same: a local value dropped here would need memory to come back.
    const bool keepLocal = undo != nullptr;
    UpdatePropertiesFromPivotSet(keepLocal);
    // Done ahead of the set-up, which then finds the geometry converted, so
    // that a refusal to keep its undo stops the conversion here.
    if (undo && !ConvertGeometricPivot(source, destination, processed, undo)) return false;
    FbxAnimCurveFilterMatrixConverter converter;
    // The host's curves must outlive a conversion that is taken back.
    if (undo) converter.SetKeepGivenCurves(true);
    const bool needed = SetupPivotConversion(converter, source, destination, frameRate, reduceKeys, processed);
    // A rotation offset lies in the parent's space beside the translation, so it can be added
    // without sampling. A node that differs only in this keeps its keys and their times; an offset
    // of (0,5,0) adds 5 to the Y values.
    const FbxVector4 offset = Difference(ActiveVector(*this, source, &FbxNode::GetRotationOffset),
                                         ActiveVector(*this, destination, &FbxNode::GetRotationOffset));

    FbxScene* scene = GetScene();
    FbxArray<FbxAnimStack*> stacks;
    if (stack) {
        if (stacks.Add(stack) < 0) return false;
    } else if (scene) {
        for (int i = 0; i < scene->GetAnimStackCount(); ++i)
            if (scene->GetAnimStack(i) && stacks.Add(scene->GetAnimStack(i)) < 0) return false;
    }
    // A scene without stacks still has static values to convert: one pass
    // on temporary curve nodes.
    const bool temporaryPass = stacks.GetCount() == 0;
    const int quaternionMode = GetQuaternionInterpolation(source);
    FbxPropertyT<FbxDouble3>* properties[3] = {&LclTranslation, &LclRotation, &LclScaling};
    for (int s = 0; s < (temporaryPass ? 1 : stacks.GetCount()); ++s) {
        FbxAnimStack* current = temporaryPass ? nullptr : stacks[s];
        // The stack's curve node of a transform property, told to `undo`
        // once per stack before its first change; null when absent (not
        // made), refused or out of memory.
        bool kept[3] = {false, false, false};
        bool refused = false;
        // Called only with a stack at hand. A null answer has two meanings, so callers test
        // `refused` to tell a refusal, which stops the conversion, from a curve node that is
        // merely absent.
        const auto curveNode = [&](int k, bool create) -> FbxAnimCurveNode* {
            FbxAnimCurveNode* found = properties[k]->GetCurveNodeInStack(current, false);
            if (!undo) return found || !create ? found : properties[k]->GetCurveNodeInStack(current, true);
            if (found) {
                if (!kept[k] && !undo->KeepCurveNode(*found)) {
                    refused = true;
                    return nullptr;
                }
                kept[k] = true;
                return found;
            }
            if (!create) return nullptr;
            // Asked before the node is made, so a refusal comes while there is still nothing to
            // take back.
            if (!undo->ReserveMade(*properties[k])) {
                refused = true;
                return nullptr;
            }
            FbxAnimCurveNode* made = properties[k]->GetCurveNodeInStack(current, true);
            undo->Made(made);
            // A node made here also counts as kept. A later request in the same stack finds it and
            // must not record it as one that existed before.
            kept[k] = made != nullptr;
            return made;
        };
        // Runs before the converter, so that it samples curves whose angles have already been
        // unrolled. The curve node is not created here: a rotation without one has no keys to
        // tidy.
        if (current && quaternionMode != 0) {
            if (FbxAnimCurveNode* rotation = curveNode(1, false)) {
                (void)rotation->SetQuaternionInterpolation(static_cast<unsigned short>(quaternionMode));  // a refused mode leaves Euler keys, which the unroll below still tidies
                FbxAnimCurveFilterUnroll unroll;
                // The unroll only tidies angles; curves it cannot work on stay as they are.
                (void)unroll.ApplyToCurveNode(rotation);
            }
            if (refused) return false;
        }
        if (needed) {
            FbxAnimCurveNode* nodes[3] = {nullptr, nullptr, nullptr};
            for (int k = 0; k < 3 && !refused; ++k) {
                // Nodes are created even for properties without animation, because removing a
                // pivot can make a still translation depend on a moving rotation, and the result
                // needs somewhere to go.
                nodes[k] = current ? curveNode(k, true)
                                   : (scene ? FbxAnimCurveNode::CreateTypedCurveNode(*properties[k], scene) : nullptr);
            }
            if (refused) return false;
            // Translation, rotation and scaling are converted together as one matrix, so with one
            // of the three missing this pass leaves them as they are.
            if (nodes[0] && nodes[1] && nodes[2]) {
                (void)nodes[1]->SetQuaternionInterpolation(static_cast<unsigned short>(quaternionMode));  // as above
                // With nothing to change the converter answers false; the
                // channel values below are right either way.
                (void)converter.ApplyToCurveNodes(nodes);
                // Carries the converted channel values back into the node's static properties.
                // With several stacks, the last one to get here decides what remains.
                for (int k = 0; k < 3; ++k) {
                    FbxDouble3 value = properties[k]->Get();
                    for (int c = 0; c < 3; ++c) {
                        const FbxProperty channel = nodes[k]->GetChannel(c);
                        if (channel.IsValid()) value[c] = channel.Get<double>();
                    }
                    SetConverted(*properties[k], value, keepLocal);
                }
            }
            // The curve nodes of the temporary pass only carried the static values through the
            // converter and belong to no stack, so they are removed once their channels have been
            // read.
            if (!current)
                for (FbxAnimCurveNode* temporary : nodes) FbxDestroyCurveNodeAndCurves(temporary);
        }
        // Done after the channel values were copied to the static properties, so those do not yet
        // contain the offset and the addition at the end counts it once.
        if (current && Present(offset)) {
            FbxAnimCurveNode* translation = curveNode(0, true);
            if (refused) return false;
            for (int c = 0; translation && c < 3; ++c) {
                FbxAnimCurve* curve = translation->GetCurve(c, 0);
                if (curve) {
                    // Every key moves by the same amount, so the curve keeps its shape. The
                    // channel value is changed only where there is no curve, rounded through float
                    // as the keys are.
                    for (int key = 0; key < curve->KeyGetCount(); ++key)
                        curve->KeyIncValue(key, static_cast<float>(offset[c]));
                } else {
                    const FbxProperty channel = translation->GetChannel(c);
                    if (channel.IsValid())
                        (void)translation->SetChannelValue(
                            c, static_cast<double>(static_cast<float>(channel.Get<double>() + offset[c])));  // an existing channel takes any value
                }
            }
        }
    }
    // Left until all stacks are done. Rotation and scaling limits go off with any matrix
    // conversion, since the new angles and scales no longer mean what the limits were set for;
    // translation limits go off only if the converter rewrote translation.
    if (needed) {
        if (converter.GetTranslationRewritten()) SetConverted(TranslationActive, false, keepLocal);
        SetConverted(RotationActive, false, keepLocal);
        SetConverted(ScalingActive, false, keepLocal);
    }
    // The static translation takes the offset whether or not the matrix conversion ran, and in a
    // scene without stacks this is the only place it is added.
    const FbxDouble3 t = LclTranslation.Get();
    SetConverted(LclTranslation, FbxDouble3{{t[0] + offset[0], t[1] + offset[1], t[2] + offset[2]}}, keepLocal);
    return true;
}

// Gives the converter each constant part as source relative to destination and answers whether
// curves must be rewritten. Parts within the tolerance are not handed over, so a node whose sets
// agree keeps its original keys.
bool FbxNode::SetupPivotConversion(FbxAnimCurveFilterMatrixConverter& converter, int source, int destination,
                                   double frameRate, bool reduceKeys, FbxArray<FbxGeometry*>& processed) {
    bool needed = false;
    const FbxVector4 rotationPivot = Difference(ActiveVector(*this, source, &FbxNode::GetRotationPivot),
                                                ActiveVector(*this, destination, &FbxNode::GetRotationPivot));
    if (Present(rotationPivot)) {
        converter.SetSourceMatrix(11, PivotTranslation(rotationPivot));
        needed = true;
    }
    // When the caller keeps an undo, this geometry is already in `processed` and the call does
    // nothing; otherwise the geometry is converted here.
    ConvertGeometricPivot(source, destination, processed);
    const FbxVector4 scalingPivot = Difference(ActiveVector(*this, source, &FbxNode::GetScalingPivot),
                                               ActiveVector(*this, destination, &FbxNode::GetScalingPivot));
    if (Present(scalingPivot)) {
        converter.SetSourceMatrix(12, PivotTranslation(scalingPivot));
        needed = true;
    }
    const FbxVector4 scalingOffset = Difference(ActiveVector(*this, source, &FbxNode::GetScalingOffset),
                                                ActiveVector(*this, destination, &FbxNode::GetScalingOffset));
    if (Present(scalingOffset)) {
        converter.SetSourceMatrix(8, PivotTranslation(scalingOffset));
        needed = true;
    }
    // Pre- and post-rotation take part only while the node's rotation is active, which is why the
    // caller switches that property off after this set-up and not before.
    if (RotationActive.Get()) {
        if (RotationCounts(*this, source, &FbxNode::GetPreRotation) ||
            RotationCounts(*this, destination, &FbxNode::GetPreRotation)) {
            const FbxAffineMatrix a = RotationMatrixOf(*this, source, &FbxNode::GetPreRotation);
            const FbxAffineMatrix b = RotationMatrixOf(*this, destination, &FbxNode::GetPreRotation);
            // The new rotation has to satisfy b * R' = a * R, so the inverse of b times a goes in
            // front of it. With a turn of 90 in the source and none in the destination, d is the
            // full 90; with 90 in both, d is the identity.
            const FbxAffineMatrix d = b.Inverse().Multiply(a);
            if (Present(d.GetR())) {
                converter.SetSourceMatrix(3, d);
                needed = true;
            } else {
                // Equal rotations in both sets are still told to the converter, but do not by
                // themselves ask for a conversion.
                converter.SetSourceMatrix(9, a);
            }
        }
        if (RotationCounts(*this, source, &FbxNode::GetPostRotation) ||
            RotationCounts(*this, destination, &FbxNode::GetPostRotation)) {
            const FbxAffineMatrix a = RotationMatrixOf(*this, source, &FbxNode::GetPostRotation);
            const FbxAffineMatrix b = RotationMatrixOf(*this, destination, &FbxNode::GetPostRotation);
            // Post-rotation enters the local matrix inverted, so the order is the reverse of the
            // one above: a source of 30 about Z with no destination gives a turn of -30 behind the
            // rotation.
            const FbxAffineMatrix d = a.Inverse().Multiply(b);
            if (Present(d.GetR())) {
                converter.SetSourceMatrix(4, d);
                needed = true;
            } else {
                converter.SetSourceMatrix(10, b.Inverse());
            }
        }
    }
    // A set without a record counts as order 0, so two missing records compare equal.
    int sourceOrder = 0, destinationOrder = 0;
    if (HasPivotRecord(source)) GetRotationOrder(source, &sourceOrder);
    if (HasPivotRecord(destination)) GetRotationOrder(destination, &destinationOrder);
    converter.SetSourceRotationOrder(sourceOrder);
    converter.SetDestinationRotationOrder(destinationOrder);
    // The same orientation has different Euler angles in another order, so keys must be rewritten
    // even when every matrix above is the identity. The force flag tells the converter to do so.
    if (sourceOrder != destinationOrder ||
        GetQuaternionInterpolation(source) != GetQuaternionInterpolation(destination)) {
        needed = true;
        converter.SetForceConversion(true);
    }
    FbxTime period;
    // One sample per frame: a rate of 25 gives a period of 0.04 seconds.
    period.SetSecondDouble(1.0 / frameRate);
    converter.SetPeriod(period);
    converter.SetSampleAtStop(true);
    converter.SetResampleRotation(true);
    converter.SetReduceKeys(reduceKeys);
    converter.SetTranslationRewritten(false);
    converter.SetTranslationLimits(GetTranslationLimits());
    converter.SetRotationLimits(GetRotationLimits());
    converter.SetScalingLimits(GetScalingLimits());
    return needed;
}

void FbxNode::ConvertGeometricPivot(int source, int destination, FbxArray<FbxGeometry*>& processed) {
    (void)ConvertGeometricPivot(source, destination, processed, nullptr);
}

// Moves a node's geometric transform into the geometry itself. True also covers nodes without
// geometry and geometries already handled, so false is answered only under an undo, when the
// geometry could not be remembered or kept.
bool FbxNode::ConvertGeometricPivot(int source, int destination, FbxArray<FbxGeometry*>& processed,
                                    FbxPivotConversionUndo* undo) {
    FbxGeometry* geometry = GetGeometry();
    if (!geometry) return true;
    if (processed.Find(geometry) >= 0) return true;
    // A geometry that cannot be remembered is not converted: converting it
    // twice would move it twice.
    if (processed.Add(geometry) < 0) return undo == nullptr;
    // Asked before the pivot is set, so a refusal leaves the geometry as it was, although it is
    // already listed as processed.
    if (undo && !undo->KeepGeometry(*geometry)) return false;
    const FbxAffineMatrix gs = GeometricTransform(*this, source);
    const FbxAffineMatrix gd = GeometricTransform(*this, destination);
    FbxAffineMatrix pivot;
    geometry->GetPivot(pivot);
    // With no geometric transform in the destination, gd is the identity and the geometry's pivot
    // gains the whole source transform. It is applied only if it could be set.
    if (geometry->SetPivot(pivot.Multiply(gs.Multiply(gd.Inverse())))) geometry->ApplyPivot();
    return true;
}

// The sets are exchanged, not copied: afterwards `copy` holds the ones that were in use.
// Evaluation is invalidated after the swap, as earlier results came from the replaced sets.
void FbxNode::RestorePivotSets(FbxNodePivots& copy) {
    mPivots.Swap(copy);
    InvalidateEvaluation();
}

// A parent is baked before its children, since each child needs what the parent moved. `a` serves
// the starting node only.
void FbxNode::BakePivotsRecursive(const FbxVector4& a) {
    // What each node of the open path moved for its children, by depth: the
    // walk needs no stack frame per level of the hierarchy.
    FbxArray<FbxVector4> moved;
    (void)FbxWalkSubtree(
        this,
        [&](FbxNode* node, int depth) {
            while (moved.GetCount() > depth) moved.RemoveLast();
            const FbxVector4 childOffset = BakeNodePivots(*node, depth == 0 ? a : moved[depth - 1]);
            // The entry lands at index `depth`, where the children look for it. If it cannot be
            // stored the walk stops, as they would have no offset to read.
            return moved.Add(childOffset) >= 0 ? FbxWalkStep::eInto : FbxWalkStep::eStop;
        },
        [](FbxNode*, int) {});
}

}  // namespace orvan
