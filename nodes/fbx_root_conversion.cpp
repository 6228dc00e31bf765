/*
 * Brings a scene into a target axis system and unit by hanging all its nodes below one node whose
 * rotation and scaling carry the change, and bakes such a node back into its children. A
 * conversion first removes earlier carrier nodes, then moves the root's children under a new one,
 * then runs the axis step and the unit step. Both steps take the source system from the global
 * settings and record the target there last.
 */
#include "nodes/fbx_root_conversion.h"

#include <cmath>
#include <cstring>

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "core/matrix.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "scene/scene.h"

namespace orvan {
namespace {

constexpr double kAngleTolerance = 1e-6;

// NaN and infinity fail the finite test, zero and negative factors the other one.
bool UsableUnit(const FbxSystemUnit& unit) {
    return std::isfinite(unit.GetScaleFactor()) && unit.GetScaleFactor() > 0.0;
}

FbxAffineMatrix AffineOf(const FbxMatrix& m) {
    FbxAffineMatrix out;
    for (int row = 0; row < 4; ++row) out[row] = m[row];
    return out;
}

// Moves every child of `from` under `to`, first child first, so their order
// is kept; false when a move is refused (the children moved so far stay).
bool MoveChildren(FbxNode* from, FbxNode* to) {
    // The loop ends because AddChild takes the child away from `from`, so that index 0 names the
    // next one. A null child counts as a refusal, since it could never be moved and the count
    // would not fall.
    while (from->GetChildCount() > 0) {
        FbxNode* child = from->GetChild(0);
        if (!child || !to->AddChild(child)) return false;
    }
    return true;
}

}  // namespace

// The text may stand anywhere in the name: "My_Fbx_Root2" matches too. Case matters.
bool FbxIsFbxRootNode(const FbxNode* node) { return node && std::strstr(node->GetName(), "Fbx_Root") != nullptr; }

void FbxAxisSystem::ConvertSceneThroughRootNode(FbxScene* scene, FbxNode* node) const {
    if (!scene || !node || !FbxIsFbxRootNode(node)) return;
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    if (!settings) return;
    const FbxAxisSystem source = settings->GetAxisSystem();
    if (source.IsEqual(*this) || !IsWellFormed() || !source.IsWellFormed()) return;
    FbxMatrix m;
    ComputeConversionMatrix(source, m);
    const FbxVector4 r = AffineOf(m).GetR();
    node->LclRotation.Set(FbxDouble3{{r[0], r[1], r[2]}});
    ConvertNodes(node, source, true);
    ConvertPoses(scene, m);
    settings->SetAxisSystem(*this);
}

void FbxSystemUnit::ConvertSceneThroughRootNode(FbxScene* scene, FbxNode* node,
                                                const FbxUnitConversionOptions& options) const {
    if (!scene || !node || !FbxIsFbxRootNode(node) || !UsableUnit(*this)) return;
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    if (!settings) return;
    const FbxSystemUnit source = settings->GetSystemUnit();
    if (source.IsEqual(*this)) return;
    const double f = ConversionFactor(GetScaleFactor(), source.GetScaleFactor());
    if (!std::isfinite(f)) return;
    // The multiplier reaches only the node's scaling: with f = 2.54 and a multiplier of 10 the
    // node is scaled by 25.4, while the poses below are converted with 2.54.
    const double s = mMultiplier != 1.0 ? f * mMultiplier : f;
    node->LclScaling.Set(FbxDouble3{{s, s, s}});
    ConvertNodes(node, source, true, options);
    ConvertPoses(scene, f);
    settings->SetSystemUnit(*this);
}

bool FbxRemoveFbxRootNodes(FbxScene* scene) {
    FbxNode* root = scene ? scene->GetRootNode() : nullptr;
    if (!root) return false;
    FbxArray<FbxNode*> found;
    // The nodes are gathered before any is touched, because the baking loop adds and removes
    // children of the root and would shift the indices read here.
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (FbxIsFbxRootNode(root->GetChild(i)) && found.Add(root->GetChild(i)) < 0) return false;
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    if (!settings) return true;
    const FbxAxisSystem sceneAxis = settings->GetAxisSystem();
    const FbxSystemUnit sceneUnit = settings->GetSystemUnit();
    for (int i = 0; i < found.GetCount(); ++i) {
        FbxNode* node = found[i];
        const FbxAffineMatrix global = node->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false);
        const FbxVector4 r = global.GetR();
        double s = global.GetS()[0];
        if (std::fabs(s) <= 1e-6) s = 1.0;
        FbxAxisSystem sourceAxis = FbxAxisSystem::PresetAxisSystems[1];
        // An X rotation of -90 degrees selects preset 0 and one of 0 the scene's own axis system;
        // any other angle, such as +90, keeps preset 1.
        if (std::fabs(r[0] + 90.0) <= kAngleTolerance)
            sourceAxis = FbxAxisSystem::PresetAxisSystems[0];
        else if (std::fabs(r[0]) <= kAngleTolerance)
            sourceAxis = sceneAxis;
        // A node scaled by 2.54 in a scene with scale factor 1 is taken to hold children in a unit
        // of factor 2.54.
        const FbxSystemUnit sourceUnit(sceneUnit.GetScaleFactor() * s, 1.0);
        sceneAxis.ConvertSubtree(node, sourceAxis);
        sceneUnit.ConvertSubtree(node, sourceUnit);
        // Last child first, as the node's children go back under the root.
        for (int c = node->GetChildCount() - 1; c >= 0; --c) {
            FbxNode* child = node->GetChild(c);
            if (child && !root->AddChild(child)) return false;
        }
        root->RemoveChild(node);
        node->Destroy(false);
    }
    return true;
}

bool FbxConvertSceneThroughFbxRoot(FbxScene* scene, const FbxAxisSystem& axis, const FbxSystemUnit& unit,
                                   const FbxUnitConversionOptions& options) {
    if (!scene || !UsableUnit(unit)) return false;
    if (!FbxRemoveFbxRootNodes(scene)) return false;
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    FbxNode* root = scene->GetRootNode();
    if (!settings) return false;
    // Tested after the removal, which may itself have been all that was needed; no new node is
    // made then.
    if (settings->GetAxisSystem().IsEqual(axis) && settings->GetSystemUnit().IsEqual(unit)) return true;
    FbxNode* fbxRoot = FbxNode::Create(scene, "Fbx_Root");
    if (!fbxRoot) return false;
    // The children move before the new node joins the root. The other way round it would be among
    // the root's children and be moved under itself.
    if (!MoveChildren(root, fbxRoot) || !root->AddChild(fbxRoot)) {
        // Every node goes back under the root with its transform; only the
        // order of the moved ones may differ.
        MoveChildren(fbxRoot, root);
        fbxRoot->Destroy(false);
        return false;
    }
    axis.ConvertSceneThroughRootNode(scene, fbxRoot);
    unit.ConvertSceneThroughRootNode(scene, fbxRoot, options);
    return true;
}

}  // namespace orvan
