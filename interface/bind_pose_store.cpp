#include "interface/bind_pose_store.h"

#include "core/fbx_time.h"
#include "geometry/cluster.h"
#include "geometry/geometry.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "nodes/node_pivots.h"
#include "scene/scene.h"

namespace orvan {

bool FbxAddNodeWithAncestors(FbxNodeList& nodes, FbxNode* node) {
    // Climbed in a loop rather than by recursion: a deep hierarchy must not
    // exhaust the host's stack.
    FbxNodeList chain;
    for (FbxNode* n = node; n; n = n->GetParent())
        if (chain.Add(n) < 0) return false;
    for (int i = chain.GetCount() - 1; i >= 0; --i)
        if (nodes.Find(chain[i]) < 0 && nodes.Add(chain[i]) < 0) return false;
    return true;
}

void FbxStoreBindPose(FbxScene* scene, FbxNode* node) {
    if (!scene || !node) return;
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) return;
    const FbxNodeAttributeType type = attribute->GetAttributeType();
    if (type != eFbxAttributeMesh && type != eFbxAttributeNurbs && type != eFbxAttributePatch) return;
    const FbxGeometry* geometry = FbxCast<FbxGeometry>(attribute);
    if (!geometry) return;

    const int skins = geometry->GetDeformerCount(FbxDeformer::eSkin);
    int clusters = 0;
    for (int s = 0; s < skins; ++s)
        if (const FbxSkin* skin = FbxCast<FbxSkin>(geometry->GetDeformer(s, FbxDeformer::eSkin, nullptr)))
            clusters += skin->GetClusterCount();
    if (clusters == 0) return;

    FbxNodeList nodes;
    for (int s = 0; s < skins; ++s) {
        const FbxSkin* skin = FbxCast<FbxSkin>(geometry->GetDeformer(s, FbxDeformer::eSkin, nullptr));
        for (int c = 0; skin && c < skin->GetClusterCount(); ++c) {
            const FbxCluster* cluster = skin->GetCluster(c);
            // A cluster without a link adds nothing.
            if (cluster && !FbxAddNodeWithAncestors(nodes, cluster->GetLink())) return;
        }
    }
    // The skinned node itself comes last, even when a cluster links to it.
    if (nodes.Add(node) < 0) return;

    FbxPose* pose = FbxPose::Create(scene, node->GetName());
    if (!pose) return;
    pose->SetIsBindPose(true);
    for (int i = 0; i < nodes.GetCount(); ++i) {
        const FbxMatrix global(
            nodes[i]->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false));
        // A refused item leaves the others; the pose is stored as it came.
        (void)pose->Add(nodes[i], global, false, true);
    }
    FbxProperty& sceneRoot = scene->GetRootProperty();
    if (!sceneRoot.IsConnectedSrcObject(pose) && !sceneRoot.ConnectSrcObject(pose)) pose->Destroy();
}

}  // namespace orvan
