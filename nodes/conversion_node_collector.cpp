/*
 * Walks the hierarchy below a root node and gathers the nodes a conversion has to touch, together
 * with the curve nodes that animate their translation, rotation and scaling. Collect chooses the
 * nodes by mode, and Append records each one and looks up its curves. Results add up over several
 * calls until Clear empties them. Two free functions carry the same kind of change into skin
 * clusters and stored poses by multiplying their matrices from the left.
 */
#include "nodes/conversion_node_collector.h"

#include <cstring>

#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_eval_state.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/affine_matrix.h"
#include "core/matrix.h"
#include "geometry/cluster.h"
#include "geometry/geometry.h"
#include "geometry/pose.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "scene/scene.h"

namespace orvan {
namespace {

constexpr int kInheritRrs = 2;

bool IsSkipped(const FbxNode* node, const FbxArray<FbxNodeAttributeType>* skipTypes) {
    if (!skipTypes || skipTypes->GetCount() == 0) return false;
    // A node without an attribute has no type to match, so it is kept.
    const FbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) return false;
    const FbxNodeAttributeType type = attribute->GetAttributeType();
    for (int i = 0; i < skipTypes->GetCount(); ++i)
        if ((*skipTypes)[i] == type) return true;
    return false;
}

}  // namespace

void FbxConversionNodeCollector::Clear() {
    mTranslationCurveNodes.Clear();
    mRotationCurveNodes.Clear();
    mScalingCurveNodes.Clear();
    mNodes.Clear();
    mRoot = nullptr;
}

bool FbxConversionNodeCollector::InheritsParentScaling(const FbxNode* node) {
    // Without a scene the answer is false, so Collect treats such a node as one that does not
    // inherit scaling.
    if (!node || !node->GetScene()) return false;
    int inheritType = 0;
    node->GetInheritType(&inheritType);
    return inheritType != kInheritRrs;
}

void FbxConversionNodeCollector::CollectCurveNodes(FbxNode* node) {
    FbxScene* scene = node->GetScene();
    if (!scene) return;
    const int stackCount = scene->GetAnimStackCount();
    for (int i = 0; i < stackCount; ++i) {
        FbxAnimStack* stack = scene->GetAnimStack(i);
        if (!stack) continue;
        // Stacks are taken by name: a later stack of a name already seen is
        // the first one again.
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j) {
            const FbxAnimStack* earlier = scene->GetAnimStack(j);
            seen = earlier && std::strcmp(earlier->GetName(), stack->GetName()) == 0;
        }
        if (seen) continue;
        // Only the first layer of each stack is searched; curves on further layers are not
        // collected.
        FbxAnimLayer* baseLayer = stack->GetLayer(0);
        if (!baseLayer) continue;
        if (FbxAnimCurveNode* curveNode = FbxAnimEvalFindCurveNode(node->LclTranslation, baseLayer))
            (void)mTranslationCurveNodes.Add(curveNode);  // void interface: short when memory runs out
        if (FbxAnimCurveNode* curveNode = FbxAnimEvalFindCurveNode(node->LclRotation, baseLayer))
            (void)mRotationCurveNodes.Add(curveNode);
        if (FbxAnimCurveNode* curveNode = FbxAnimEvalFindCurveNode(node->LclScaling, baseLayer))
            (void)mScalingCurveNodes.Add(curveNode);
    }
}

void FbxConversionNodeCollector::Append(FbxNode* node) {
    (void)mNodes.Add(node);
    CollectCurveNodes(node);
}

// An invalid mode or a null root changes nothing, not even the root kept from an earlier call.
void FbxConversionNodeCollector::Collect(FbxNode* root, int mode,
                                         const FbxArray<FbxNodeAttributeType>* skipTypes) {
    if (!root || mode < eDirectChildren || mode > eNonInheritedScaling) return;
    mRoot = root;
    // An explicit stack of (node, next child) pairs: a hierarchy read from a
    // file may be deep enough to exhaust the call stack.
    struct Frame {
        FbxNode* mNode;
        int mNextChild;
    };
    FbxArray<Frame> stack;
    if (stack.Add(Frame{root, 0}) < 0) return;
    while (stack.GetCount() > 0) {
        Frame& top = stack[stack.GetCount() - 1];
        if (top.mNextChild >= top.mNode->GetChildCount()) {
            stack.RemoveLast();
            continue;
        }
        FbxNode* parent = top.mNode;
        // The index moves on before the child is pushed, so the walk resumes at the next sibling.
        // Parent and child are copied out of the frame because a later Add may move the stack's
        // storage and leave `top` dangling.
        FbxNode* child = parent->GetChild(top.mNextChild++);
        // A skipped child is never pushed, so its whole subtree is left out with it.
        if (!child || IsSkipped(child, skipTypes)) continue;
        if (mode != eNonInheritedScaling) {
            Append(child);
            if (mode == eDirectChildren) continue;
        } else if (!InheritsParentScaling(child) && parent != root) {
            // Children of the root are walked through but not recorded in this mode. With root > A
            // > B and neither inheriting scaling, only B is appended.
            Append(child);
        }
        // Running out of memory ends the walk and keeps what was gathered so far.
        if (stack.Add(Frame{child, 0}) < 0) return;
    }
}

void FbxConversionNodeCollector::CollectFromScene(FbxScene* scene, int mode,
                                                  const FbxArray<FbxNodeAttributeType>* skipTypes) {
    if (scene) Collect(scene->GetRootNode(), mode, skipTypes);
}

// The mesh and link matrices take the same factor, so the binding between them holds: inverse(m *
// L) * (m * T) equals inverse(L) * T for an invertible m. The change builds on the stored values,
// so a second call applies m again.
void FbxPremultiplyClusterMatrices(FbxNode& node, const FbxAffineMatrix& m) {
    FbxGeometry* geometry = node.GetGeometry();
    if (!geometry) return;
    const int skins = geometry->GetDeformerCount(FbxDeformer::eSkin);
    for (int s = 0; s < skins; ++s) {
        auto* skin = static_cast<FbxSkin*>(geometry->GetDeformer(s, FbxDeformer::eSkin));
        for (int c = 0; skin && c < skin->GetClusterCount(); ++c) {
            FbxCluster* cluster = skin->GetCluster(c);
            if (!cluster) continue;
            FbxAffineMatrix x;
            cluster->SetTransformMatrix(m.Multiply(cluster->GetTransformMatrix(x)));
            cluster->SetTransformLinkMatrix(m.Multiply(cluster->GetTransformLinkMatrix(x)));
            cluster->SetTransformAssociateModelMatrix(m.Multiply(cluster->GetTransformAssociateModelMatrix(x)));
        }
    }
}

void FbxPremultiplyPoseItems(FbxScene* scene, const FbxMatrix& m, bool topLevelLocalToo) {
    if (!scene) return;
    const FbxNode* root = scene->GetRootNode();
    for (int p = 0; p < scene->GetPoseCount(); ++p) {
        FbxPose* pose = scene->GetPose(p);
        // A null pose starts the index at -1, so the loop body does not run.
        for (int i = pose ? pose->GetCount() - 1 : -1; i >= 0; --i) {
            FbxPoseItem* item = pose->GetItem(i);
            if (!item) continue;
            // A local matrix is relative to its parent, which takes up the change itself;
            // multiplying here too would count it twice. Items directly under the root can be
            // included on request.
            if (item->mLocal && !(topLevelLocalToo && item->mNode && root && item->mNode->GetParent() == root))
                continue;
            item->mMatrix = m.Multiply(item->mMatrix);
            // A top-level local matrix counts as global once it has been multiplied, so a later
            // call will no longer pass over it.
            item->mLocal = false;
        }
    }
}

}  // namespace orvan
