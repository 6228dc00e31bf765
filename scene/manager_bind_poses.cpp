/*
 * Gives the skinned nodes of a scene that no bind pose contains one new bind pose, and counts the
 * bind poses a scene has. The completion walks the scene's nodes, uses InSomeBindPose to pass over
 * geometry already covered, checks the matrices of its first skin, then enters the node and its
 * cluster links. The new pose is carried from node to node, so membership in it is told apart from
 * membership in older poses.
 */
#include "scene/manager.h"

#include "core/affine_matrix.h"
#include "geometry/cluster.h"
#include "geometry/geometry.h"
#include "geometry/pose.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "scene/scene.h"

namespace orvan {

namespace {

// Matrices that came from several evaluations and clusters are compared
// loosely: only a difference above this in some element counts.
constexpr double kBindPoseTolerance = 0.5;

bool Differ(const FbxAffineMatrix& a, const FbxAffineMatrix& b) {
    return a.CompareWithTolerance(b, kBindPoseTolerance) != 0;
}

// `inNewPose` is written only when some pose contains the node, so the caller must initialise it.
bool InSomeBindPose(FbxManager* manager, const FbxNode* node, const FbxPose* newPose, bool* inNewPose) {
    FbxPoseList poses;
    FbxArray<int> indices;
    if (!FbxPose::GetBindPoseContaining(manager, node, poses, indices)) return false;
    if (inNewPose) *inNewPose = newPose && poses.Find(const_cast<FbxPose*>(newPose)) >= 0;
    return true;
}

}  // namespace

int FbxManager::CountBindPoses(FbxScene* scene) const {
    if (!scene) return 0;
    int count = 0;
    for (int i = 0; i < scene->GetPoseCount(); ++i)
        if (const FbxPose* pose = scene->GetPose(i); pose && pose->IsBindPose()) ++count;
    return count;
}

void FbxManager::AddMissingBindPoses(FbxScene* scene) {
    if (!scene) return;
    const FbxCriteria nodes = FbxCriteria::ObjectType(FbxNode::ClassId);
    FbxPose* newPose = nullptr;
    const FbxAffineMatrix identity;
    for (int n = 0; n < scene->GetRootProperty().GetSrcObjectCountByCriteria(nodes); ++n) {
        FbxNode* node = static_cast<FbxNode*>(scene->GetRootProperty().GetSrcObjectByCriteria(nodes, n));
        FbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
        if (!geometry) continue;
        bool coveredByNew = false;
        // A node may already sit in the new pose because an earlier skin used it as a link. That
        // must not make its own skin be passed over, hence the separate flag.
        bool covered = InSomeBindPose(this, node, newPose, &coveredByNew);
        if (geometry->GetNodeCount() > 1) {
            for (int i = 0; i < geometry->GetNodeCount() && !covered; ++i) {
                const FbxNode* other = geometry->GetNode(i);
                // Nodes that share a geometry are covered together. Null is passed because cover
                // found through another node is final, even when the pose is the new one.
                if (other && other != node) covered = InSomeBindPose(this, other, newPose, nullptr);
            }
        }
        if (geometry->GetDeformerCount(FbxDeformer::eSkin) < 1 || (covered && !coveredByNew)) continue;
        const FbxSkin* skin = FbxCast<FbxSkin>(geometry->GetDeformer(0, FbxDeformer::eSkin, nullptr));
        if (!skin) continue;

        bool linksAreIdentity = true;
        bool transformsAgree = true;
        FbxAffineMatrix firstTransform;
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            FbxAffineMatrix link, transform;
            skin->GetCluster(c)->GetTransformLinkMatrix(link);
            skin->GetCluster(c)->GetTransformMatrix(transform);
            if (c == 0) firstTransform = transform;
            if (Differ(link, identity)) linksAreIdentity = false;
            if (Differ(transform, firstTransform)) transformsAgree = false;
        }
        // Identity links with differing transforms give nothing to derive a
        // pose from; the completion stops here for the whole scene.
        if (linksAreIdentity && !transformsAgree) return;

        // Made at the first node that needs it, so a scene where no node gets this far gains no
        // pose.
        if (!newPose) {
            newPose = FbxPose::Create(this, "FbxKitBindPose");
            if (!newPose) return;
            newPose->SetIsBindPose(true);
            if (!scene->GetRootProperty().ConnectSrcObject(newPose)) {
                newPose->Destroy();
                return;
            }
        }

        FbxAffineMatrix global;
        bool globalIsIdentity = true;
        if (node->GetParent()) {
            global = node->EvaluateGlobalTransform(FbxTime(0));
            globalIsIdentity = !Differ(global, identity);
        }
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            const FbxCluster* cluster = skin->GetCluster(c);
            FbxNode* linkNode = cluster->GetLink();
            if (!linkNode) continue;
            FbxAffineMatrix m, t;
            cluster->GetTransformLinkMatrix(m);
            cluster->GetTransformMatrix(t);
            FbxAffineMatrix nodeMatrix = t;
            if (!globalIsIdentity) {
                // Applies to the link the correction that takes the node from t to its global
                // transform, so the link keeps its place relative to the node. With translations
                // along one axis, global 5, t 2 and link 3 give 5 - 2 + 3 = 6: the link is 1 away
                // from the node before and after.
                m = global.Multiply(t.Inverse()).Multiply(m);
                nodeMatrix = global;
            }
            if (c == 0) static_cast<void>(newPose->Add(node, FbxMatrix(nodeMatrix), false, true));
            static_cast<void>(newPose->Add(linkNode, FbxMatrix(m), false, true));
        }
    }
}

}  // namespace orvan
