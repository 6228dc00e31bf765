#pragma once

#include "core/fbx_array.h"
#include "nodes/node_attribute.h"

namespace orvan {

class FbxAffineMatrix;
class FbxAnimCurveNode;
class FbxMatrix;
class FbxNode;
class FbxScene;

/// Every cluster of every skin of the node's geometry: its transform, link
/// and associate-model matrices each become m × X. Nothing without geometry.
void FbxPremultiplyClusterMatrices(FbxNode& node, const FbxAffineMatrix& m);

/// Every global item of the scene's poses becomes m × X; a local item is left
/// alone unless `topLevelLocalToo` and its node is a direct child of the
/// scene's root node, when it becomes m × X stored as a global matrix.
/// Items are changed in place: no item is lost for want of memory.
void FbxPremultiplyPoseItems(FbxScene* scene, const FbxMatrix& m, bool topLevelLocalToo);

/// The nodes a unit or axis conversion works on, with the animation curve
/// nodes of their local translation, rotation and scaling on the base layer
/// of every animation stack. Borrowed pointers; one collection per call.
class FbxConversionNodeCollector {
public:
    /// 0: the root's direct children; 1: every node below the root; 2: the
    /// nodes below the root, other than its direct children, that do not
    /// inherit their parent's scaling.
    enum ECollectMode : int { eDirectChildren = 0, eAllDescendants = 1, eNonInheritedScaling = 2 };

    FbxConversionNodeCollector() = default;
    virtual ~FbxConversionNodeCollector() = default;
    FbxConversionNodeCollector(const FbxConversionNodeCollector&) = delete;
    FbxConversionNodeCollector& operator=(const FbxConversionNodeCollector&) = delete;

    /// Empties the four lists and forgets the root.
    void Clear();
    /// Appends what `mode` selects below `root` (depth first, a parent before
    /// its children, in child order). A node whose attribute has a type in
    /// `skipTypes` (null: none) is left out with its subtree. Nothing for a
    /// null root or an unknown mode.
    void Collect(FbxNode* root, int mode, const FbxArray<FbxNodeAttributeType>* skipTypes = nullptr);
    /// Collect from the scene's root node; nothing for a null scene.
    void CollectFromScene(FbxScene* scene, int mode, const FbxArray<FbxNodeAttributeType>* skipTypes = nullptr);

    /// True when the node belongs to a scene and its inherit type is not
    /// 2 ("Rrs").
    static bool InheritsParentScaling(const FbxNode* node);

    const FbxArray<FbxAnimCurveNode*>& GetTranslationCurveNodes() const { return mTranslationCurveNodes; }
    const FbxArray<FbxAnimCurveNode*>& GetRotationCurveNodes() const { return mRotationCurveNodes; }
    const FbxArray<FbxAnimCurveNode*>& GetScalingCurveNodes() const { return mScalingCurveNodes; }
    const FbxArray<FbxNode*>& GetNodes() const { return mNodes; }
    FbxNode* GetRoot() const { return mRoot; }

private:
    void CollectCurveNodes(FbxNode* node);
    void Append(FbxNode* node);

    FbxArray<FbxAnimCurveNode*> mTranslationCurveNodes;
    FbxArray<FbxAnimCurveNode*> mRotationCurveNodes;
    FbxArray<FbxAnimCurveNode*> mScalingCurveNodes;
    FbxArray<FbxNode*> mNodes;
    FbxNode* mRoot = nullptr;
};

}  // namespace orvan
