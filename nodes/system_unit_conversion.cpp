/*
 * Rescales the contents of a scene or subtree from one length unit to another. ConvertScene takes
 * the source unit from the global settings, runs ConvertNodes, converts the poses and then records
 * both units; ConvertSubtree runs ConvertNodes alone. ConvertNodes works in two passes: first the
 * transforms and animation of the root's direct children, whose scaling carries down the
 * hierarchy, then the limits, clusters, lights and cameras of the descendants. One factor f,
 * source scale over target scale, drives it all: metres to centimetres gives 100.
 */
#include <cmath>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_eval_state.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/affine_matrix.h"
#include "core/matrix.h"
#include "nodes/camera.h"
#include "nodes/conversion_node_collector.h"
#include "nodes/global_settings.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "nodes/system_unit.h"
#include "scene/scene.h"

namespace orvan {
namespace {

using NodeList = FbxArray<FbxNode*>;
using CurveNodeList = FbxArray<FbxAnimCurveNode*>;

// Translation, Scaling and Rotation each build a matrix with one working part. The scale is 1
// where it is not the subject, so that the matrix can be inverted.
FbxAffineMatrix Translation(const FbxVector4& v) {
    return FbxAffineMatrix(FbxVector4(v[0], v[1], v[2], 0.0), FbxVector4(), FbxVector4(1.0, 1.0, 1.0, 0.0));
}
FbxAffineMatrix Scaling(const FbxVector4& v) {
    return FbxAffineMatrix(FbxVector4(), FbxVector4(), FbxVector4(v[0], v[1], v[2], 0.0));
}
FbxAffineMatrix Rotation(const FbxVector4& euler) {
    return FbxAffineMatrix(FbxVector4(), FbxVector4(euler[0], euler[1], euler[2], 0.0), FbxVector4(1.0, 1.0, 1.0, 0.0));
}
FbxVector4 AsVector4(const FbxDouble3& v) { return FbxVector4(v[0], v[1], v[2], 0.0); }
FbxDouble3 Scaled(const FbxDouble3& v, double factor) {
    return FbxDouble3{{v[0] * factor, v[1] * factor, v[2] * factor}};
}

/// Multiplies every key value and derivative of the curve, in one block.
void ScaleKeys(FbxAnimCurve* curve, float factor) {
    // A missing or empty curve leaves before the modify block opens, so callers can pass GetCurve
    // results unchecked.
    if (!curve || curve->KeyGetCount() <= 0) return;
    curve->KeyModifyBegin();
    const int count = curve->KeyGetCount();
    for (int i = 0; i < count; ++i) {
        curve->KeyMultValue(i, factor);
        // Slopes grow with the values, or the curve would change shape between keys: at factor
        // 100, a value of 2 with slope 3 becomes 200 with slope 300.
        curve->KeyMultDerivative(i, factor);
    }
    curve->KeyModifyEnd();
}

// Scales both the static value and the first curve of each of the three channels, since either may
// supply the animated result. Values are scaled in double, keys in float.
void ScaleCurveNodes(const CurveNodeList& curveNodes, double factor) {
    for (int i = 0; i < curveNodes.GetCount(); ++i) {
        FbxAnimCurveNode* curveNode = curveNodes[i];
        for (int channel = 0; channel < 3; ++channel) {
            const FbxProperty value = curveNode->GetChannel(channel);
            if (value.IsValid()) curveNode->SetChannelValue(channel, value.Get<double>() * factor);
            ScaleKeys(curveNode->GetCurve(channel, 0), static_cast<float>(factor));
        }
    }
}

void ScaleScaling(const NodeList& nodes, double factor) {
    for (int i = 0; i < nodes.GetCount(); ++i) nodes[i]->LclScaling.Set(Scaled(nodes[i]->LclScaling.Get(), factor));
}

void ScaleTranslationAndScaling(const NodeList& nodes, double factor) {
    for (int i = 0; i < nodes.GetCount(); ++i)
        nodes[i]->LclTranslation.Set(Scaled(nodes[i]->LclTranslation.Get(), factor));
    ScaleScaling(nodes, factor);
}

/// Recomputes the source pivots of a node whose translation and scaling were
/// just multiplied by `f`, so that its local transform becomes S(f)·L0.
void AdjustPivots(FbxNode& node, double f, const FbxAffineMatrix& savedLocal) {
    const int set = eFbxSourcePivot;
    // Already multiplied by f; the old translation is recovered below by dividing.
    const FbxVector4 t = AsVector4(node.LclTranslation.Get());
    const FbxVector4 offset = node.GetRotationOffset(set);
    const FbxVector4 pivot = node.GetRotationPivot(set);
    const FbxAffineMatrix rotation = Rotation(node.GetPreRotation(set))
                                         .Multiply(Rotation(AsVector4(node.LclRotation.Get())))
                                         .Multiply(Rotation(node.GetPostRotation(set)));
    const FbxAffineMatrix uniform = Scaling(FbxVector4(f, f, f, 0.0));
    // The pivoted rotation: move the pivot to the origin, rotate, move back. In these products the
    // rightmost matrix acts first.
    const FbxAffineMatrix aroundPivot =
        Translation(pivot).Multiply(rotation).Multiply(Translation(pivot).Inverse());
    // The old translation, offset and rotation part with S(f) applied on top: this is where points
    // should land.
    const FbxAffineMatrix a = uniform.Multiply(Translation(FbxVector4(t[0] / f, t[1] / f, t[2] / f, 0.0)))
                                  .Multiply(Translation(offset))
                                  .Multiply(aroundPivot);
    // The same part with the new translation but the old pivot and offset: this is where points
    // land now.
    const FbxAffineMatrix b = Translation(t).Multiply(Translation(offset)).Multiply(aroundPivot);
    // Finds the point that b sends to where a sends the old pivot. With f = 100, no rotation, no
    // translation and no offset, a pivot of (1, 0, 0) moves to (100, 0, 0).
    FbxVector4 newPivot = b.Inverse().MultT(a.MultT(FbxVector4(pivot[0], pivot[1], pivot[2], 1.0)));
    // The w of 1 was needed only to transform the pivot as a point.
    newPivot[3] = 0.0;
    node.SetRotationPivot(set, newPivot);

    const FbxAffineMatrix c =
        Translation(newPivot).Multiply(rotation).Multiply(Translation(newPivot).Inverse());
    // Makes up for the moved pivot: the new offset followed by c equals the old offset followed by
    // aroundPivot, so rotating about the new pivot does not shift the node.
    FbxVector4 newOffset = Translation(offset).Multiply(aroundPivot).Multiply(c.Inverse()).GetT();
    node.SetRotationOffset(set, newOffset);

    const FbxAffineMatrix d = Translation(t).Multiply(Translation(newOffset)).Multiply(c);
    const FbxVector4 scalingPivot = node.GetScalingPivot(set);
    const FbxAffineMatrix e = Translation(scalingPivot)
                                  .Multiply(Scaling(AsVector4(node.LclScaling.Get())))
                                  .Multiply(Translation(scalingPivot).Inverse());
    // Solves d * offset * e = S(f) * savedLocal for the offset. The LclScaling inside e already
    // contains f, so what remains is a translation.
    node.SetScalingOffset(set, d.Inverse().Multiply(uniform).Multiply(savedLocal).Multiply(e.Inverse()).GetT());
}

// Scales the scaling and translation bounds on three axes and passes the fourth component through
// unchanged.
void ScaleLimits(FbxNode& node, double f) {
    FbxLimits* const kLimits[] = {&node.GetTransformCache().GetScalingLimits(),
                                  &node.GetTransformCache().GetTranslationLimits()};
    for (FbxLimits* limits : kLimits) {
        FbxVector4 bound;
        limits->GetMin(&bound);
        limits->SetMin(FbxVector4(bound[0] * f, bound[1] * f, bound[2] * f, bound[3]));
        limits->GetMax(&bound);
        limits->SetMax(FbxVector4(bound[0] * f, bound[1] * f, bound[2] * f, bound[3]));
    }
}

// Light that falls off with the n-th power of distance needs f^n more intensity once distances
// grow by f: with f = 100 and decay type 2 the factor is 10000. Other decay types return without a
// change. Only animation curve nodes are rescaled; the Intensity property itself is not written.
void ScaleLightIntensity(FbxNode& node, double f) {
    FbxLight* light = node.GetLight();
    if (!light) return;
    double d = 1.0;
    switch (light->DecayType.Get()) {
        case 1: d = f; break;
        case 2: d = f * f; break;
        case 3: d = f * f * f; break;
        default: return;
    }
    FbxScene* scene = node.GetScene();
    // Without a scene there are no animation stacks to search.
    if (d == 1.0 || !scene) return;
    const float factor = static_cast<float>(d);
    // Visits every layer of every stack, because each may hold its own curve node for the
    // intensity.
    for (int i = 0; i < scene->GetAnimStackCount(); ++i) {
        const FbxAnimStack* stack = scene->GetAnimStack(i);
        if (!stack) continue;
        for (int j = 0; j < stack->GetLayerCount(); ++j) {
            FbxAnimCurveNode* curveNode = FbxAnimEvalFindCurveNode(light->Intensity, stack->GetLayer(j));
            if (!curveNode) continue;
            const FbxProperty channel = curveNode->GetChannel(0);
            const float value = channel.IsValid() ? channel.Get<float>() : 0.0f;
            curveNode->SetChannelValue(0, value * factor);
            ScaleKeys(curveNode->GetCurve(0, 0), factor);
        }
    }
}

// The sizes are looked up by name because a light may lack some of them; those not found are
// skipped.
void ScalePhotometricSizes(FbxNode& node, double f) {
    FbxLight* light = node.GetLight();
    if (!light) return;
    static const char* const kSizes[] = {"illuminanceAt",  "disc_radius",     "cylinder_radius",
                                         "sphere_radius",  "rectangle_width", "rectangle_length"};
    for (const char* name : kSizes) {
        FbxProperty property = light->FindProperty(name, true);
        if (property.IsValid()) property.Set(property.Get<double>() * f);
    }
    // Holds three components, so it cannot go through the loop above, which reads doubles.
    FbxProperty axis = light->FindProperty("cylinder_axis", true);
    if (axis.IsValid()) axis.Set(Scaled(axis.Get<FbxDouble3>(), f));
}

// Both planes are distances from the camera, so they grow by the same factor as the scene.
void ScaleClipPlanes(FbxNode& node, double f) {
    FbxCamera* camera = node.GetCamera();
    if (!camera) return;
    camera->NearPlane.Set(camera->NearPlane.Get() * f);
    camera->FarPlane.Set(camera->FarPlane.Get() * f);
}

// A target of scale 0 (or negative, or not a number) would scale the scene
// by an infinite or meaningless factor: such a conversion is refused.
bool IsUsableTarget(const FbxSystemUnit& unit) { return unit.GetScaleFactor() > 0.0 && std::isfinite(unit.GetScaleFactor()); }

}  // namespace

void FbxSystemUnit::ConvertNodes(FbxNode* root, const FbxSystemUnit& source, bool keepTransforms,
                                 const FbxUnitConversionOptions& options) const {
    // Equal units would give a factor of about 1, so nothing is touched.
    if (!root || source.IsEqual(*this) || !IsUsableTarget(*this)) return;
    const double f = GetConversionFactorFrom(source);
    // The target was checked above, but a source scale that is infinite or not a number still
    // shows up here.
    if (!std::isfinite(f)) return;
    FbxConversionNodeCollector collector;
    if (!keepTransforms) {
        // Only direct children get new transforms; scaling deeper nodes as well would apply f
        // twice to those that inherit it.
        collector.Collect(root, FbxConversionNodeCollector::eDirectChildren);
        const NodeList& nodes = collector.GetNodes();
        FbxArray<FbxAffineMatrix> saved;
        // Taken before anything is scaled, because AdjustPivots needs the old local transforms.
        // Stopping at the first failed Add keeps saved[i] paired with nodes[i].
        for (int i = 0; i < nodes.GetCount(); ++i)
            // A node whose transform could not be kept is not adjusted below.
            if (saved.Add(nodes[i]->EvaluateLocalTransform(FbxTimeInfinite, eFbxSourcePivot, false, true)) < 0) break;
        ScaleCurveNodes(collector.GetScalingCurveNodes(), f);
        ScaleCurveNodes(collector.GetTranslationCurveNodes(), f);
        ScaleTranslationAndScaling(nodes, f);
        // Must follow the scaling: AdjustPivots reads the new translation and scaling from the
        // node.
        for (int i = 0; i < nodes.GetCount() && i < saved.GetCount(); ++i) AdjustPivots(*nodes[i], f, saved[i]);
        // Nodes that do not inherit their parent's scaling miss the factor set on the top-level
        // nodes, so they receive it directly.
        if (options.mAdjustRrsScaling) {
            collector.Clear();
            collector.Collect(root, FbxConversionNodeCollector::eNonInheritedScaling);
            ScaleCurveNodes(collector.GetScalingCurveNodes(), f);
            ScaleScaling(collector.GetNodes(), mMultiplier * f);
        }
    }
    // This pass also runs with keepTransforms. It handles quantities stored outside the node
    // transforms, which scaling a parent does not reach.
    collector.Clear();
    collector.Collect(root, FbxConversionNodeCollector::eAllDescendants);
    const NodeList& nodes = collector.GetNodes();
    for (int i = 0; i < nodes.GetCount(); ++i) {
        FbxNode& node = *nodes[i];
        if (options.mScaleLimits) ScaleLimits(node, f);
        if (options.mScaleClusterMatrices) FbxPremultiplyClusterMatrices(node, Scaling(FbxVector4(f, f, f, 0.0)));
        if (options.mScaleLightIntensity) ScaleLightIntensity(node, f);
        if (options.mScalePhotometricSizes) ScalePhotometricSizes(node, f);
        if (options.mScaleClipPlanes) ScaleClipPlanes(node, f);
    }
}

void FbxSystemUnit::ConvertPoses(FbxScene* scene, double f) {
    // The factor comes from the caller, so it is checked here as well as in ConvertNodes.
    if (!std::isfinite(f)) return;
    FbxPremultiplyPoseItems(scene, FbxMatrix(Scaling(FbxVector4(f, f, f, 0.0))), true);
}

void FbxSystemUnit::ConvertSubtree(FbxNode* root, const FbxSystemUnit& source,
                                   const FbxUnitConversionOptions& options) const {
    ConvertNodes(root, source, false, options);
}

void FbxSystemUnit::ConvertScene(FbxScene* scene, const FbxUnitConversionOptions& options) const {
    if (!scene || !IsUsableTarget(*this)) return;
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    if (!settings) return;
    // Held as a value, since the settings are overwritten at the end while the source unit is
    // still needed for the poses and the record.
    const FbxSystemUnit source = settings->GetSystemUnit();
    FbxNode* root = scene->GetRootNode();
    if (!source.IsEqual(*this) && root) {
        // Applied before ConvertNodes, so the local transforms saved there already include the
        // multiplier and the pivot adjustment preserves it.
        if (mMultiplier != 1.0) {
            for (int i = 0; i < root->GetChildCount(); ++i) {
                FbxNode* child = root->GetChild(i);
                if (child) child->LclScaling.Set(Scaled(child->LclScaling.Get(), mMultiplier));
            }
        }
        ConvertNodes(root, source, false, options);
        // Poses keep matrices of their own, which rescaling the nodes does not change.
        ConvertPoses(scene, GetConversionFactorFrom(source));
    }
    // Recorded even when the units already match or the scene has no root node; in those cases
    // nothing was rescaled.
    settings->SetOriginalSystemUnit(source);
    settings->SetSystemUnit(*this);
}

}  // namespace orvan
