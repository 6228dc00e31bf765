/*
 * Checks how the manager completes a scene with bind poses for skinned nodes that lack one. The
 * fixture builds a manager and a scene, and its helpers hang nodes under the root and give some of
 * them a mesh, a skin and clusters with chosen matrices. A test then runs AddMissingBindPoses on
 * the scene and looks up the resulting pose by name, comparing its items with matrices worked out
 * by hand. Nodes have to be built before the call, because it works on what the scene holds at
 * that moment.
 */
#include "scene/manager.h"

#include <gtest/gtest.h>

#include "geometry/cluster.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "scene/scene.h"

namespace orvan {
namespace {

// Rotation is zero and scale is one, so products of these matrices just add their offsets and the
// expected values can be worked out by hand.
FbxAffineMatrix Translation(double x, double y, double z) {
    return FbxAffineMatrix(FbxVector4(x, y, z, 0), FbxVector4(), FbxVector4(1, 1, 1, 0));
}

class BindPoseCompletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "scene");
        ASSERT_NE(mScene, nullptr);
    }
    // The scene and what the tests put in it belong to the manager, so no test destroys them
    // itself.
    void TearDown() override { mManager->Destroy(); }

    // The node hangs directly under the root, which is left unmoved, so its local translation is
    // also its global one.
    FbxNode* Node(const char* name, FbxDouble3 translation = FbxDouble3()) {
        FbxNode* node = FbxNode::Create(static_cast<FbxObject*>(mScene), name);
        EXPECT_TRUE(node && mScene->GetRootNode()->AddChild(node));
        node->LclTranslation.Set(translation);
        return node;
    }
    /// A node whose mesh has a skin; each cluster gets its link, transform
    /// and transform-link matrices from `bindings`.
    struct Binding {
        FbxNode* link;
        FbxAffineMatrix transform;
        FbxAffineMatrix transformLink;
    };
    // Builds the chain a skin needs: node, mesh as its attribute, skin as the mesh's first
    // deformer (index 0), then one cluster for each binding. A link node must therefore exist
    // before the node it deforms.
    FbxNode* Skinned(const char* name, FbxDouble3 translation, std::initializer_list<Binding> bindings) {
        FbxNode* node = Node(name, translation);
        FbxMesh* mesh = FbxMesh::Create(static_cast<FbxObject*>(mScene), "");
        FbxSkin* skin = FbxSkin::Create(static_cast<FbxObject*>(mScene), "");
        EXPECT_TRUE(mesh && skin);
        node->SetNodeAttribute(mesh);
        EXPECT_EQ(mesh->AddDeformer(skin), 0);
        for (const Binding& binding : bindings) {
            FbxCluster* cluster = FbxCluster::Create(static_cast<FbxObject*>(mScene), "");
            cluster->SetLink(binding.link);
            cluster->SetTransformMatrix(binding.transform);
            cluster->SetTransformLinkMatrix(binding.transformLink);
            EXPECT_TRUE(skin->AddCluster(cluster));
        }
        return node;
    }
    FbxPose* PoseNamed(const char* name) const {
        for (int i = 0; i < mScene->GetPoseCount(); ++i)
            if (FbxPose* pose = mScene->GetPose(i); FbxString(pose->GetName()) == name) return pose;
        return nullptr;
    }
    // A missing node ends this helper at the ASSERT, before the index is used, but the calling
    // test goes on. The trace adds the node's name to a failure, since several items are checked
    // through the same lines.
    static void ExpectItem(FbxPose* pose, FbxNode* node, const FbxAffineMatrix& expected) {
        SCOPED_TRACE(node->GetName());
        const int index = pose->Find(node);
        ASSERT_GE(index, 0);
        EXPECT_EQ(pose->GetMatrix(index).CompareWithTolerance(expected, 1e-9), 0);
        EXPECT_FALSE(pose->IsLocalMatrix(index));
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
};

TEST_F(BindPoseCompletionTest, SkinnedNodesWithoutBindPoseShareOneNewPose) {
    FbxNode* bone = Node("bone", FbxDouble3{{0, 3, 0}});
    FbxNode* tip = Node("tip", FbxDouble3{{0, 6, 0}});
    // At the origin the node keeps its cluster matrices; moved, the pose
    // holds its global transform and the link's matrix follows it.
    FbxNode* still = Skinned("still", FbxDouble3(), {{bone, Translation(1, 0, 0), Translation(0, 3, 0)}});
    // For tip, the link relative to the mesh is (0,6,0) minus (1,0,0), or (-1,6,0); adding the
    // node's global (5,0,0) gives the expected (4,6,0). The bone would come to (4,3,0) by the same
    // sum, which is how the check below can tell that its first matrix was kept.
    FbxNode* moved = Skinned("moved", FbxDouble3{{5, 0, 0}},
                             {{bone, Translation(1, 0, 0), Translation(0, 3, 0)},
                              {tip, Translation(1, 0, 0), Translation(0, 6, 0)}});
    mManager->AddMissingBindPoses(mScene);
    ASSERT_EQ(mManager->CountBindPoses(mScene), 1);
    FbxPose* pose = PoseNamed("FbxKitBindPose");
    ASSERT_NE(pose, nullptr);
    EXPECT_TRUE(pose->IsBindPose());
    // Two skinned nodes and two links: the bone serves both skins but is stored once.
    EXPECT_EQ(pose->GetCount(), 4);
    ExpectItem(pose, still, Translation(1, 0, 0));
    // The bone was stored for the first node; a later one keeps that matrix.
    ExpectItem(pose, bone, Translation(0, 3, 0));
    ExpectItem(pose, moved, Translation(5, 0, 0));
    ExpectItem(pose, tip, Translation(4, 6, 0));

    // Now covered, a second run adds nothing.
    mManager->AddMissingBindPoses(mScene);
    EXPECT_EQ(mManager->CountBindPoses(mScene), 1);
    EXPECT_EQ(pose->GetCount(), 4);
}

TEST_F(BindPoseCompletionTest, ACoveredNodeGainsNothing) {
    FbxNode* bone = Node("bone");
    FbxNode* skinned = Skinned("skinned", FbxDouble3(), {{bone, Translation(1, 0, 0), Translation(0, 3, 0)}});
    FbxPose* existing = FbxPose::Create(static_cast<FbxObject*>(mScene), "existing");
    ASSERT_NE(existing, nullptr);
    existing->SetIsBindPose(true);
    // Only the skinned node is put in the pose; its bone is not. That is enough to count as
    // covered, so the bone's absence brings no new pose.
    ASSERT_EQ(existing->Add(skinned, FbxMatrix()), 0);
    mManager->AddMissingBindPoses(mScene);
    EXPECT_EQ(mManager->CountBindPoses(mScene), 1);
    EXPECT_EQ(PoseNamed("FbxKitBindPose"), nullptr);
}

TEST_F(BindPoseCompletionTest, IdentityLinksWithDifferingTransformsStopTheWalk) {
    FbxNode* bone = Node("bone");
    // Both link matrices are identity while the transforms differ, (1,0,0) against (2,0,0). This
    // pair ends the whole walk instead of skipping one node, so the node after it gets no pose
    // either.
    Skinned("first", FbxDouble3(), {{bone, Translation(1, 0, 0), FbxAffineMatrix()},
                                    {bone, Translation(2, 0, 0), FbxAffineMatrix()}});
    // A node after it that would otherwise get a pose.
    Skinned("second", FbxDouble3(), {{bone, Translation(1, 0, 0), Translation(0, 3, 0)}});
    mManager->AddMissingBindPoses(mScene);
    EXPECT_EQ(mScene->GetPoseCount(), 0);
}

TEST_F(BindPoseCompletionTest, OnlyBindPosesCount) {
    FbxPose* bind = FbxPose::Create(static_cast<FbxObject*>(mScene), "bind");
    FbxPose* rest = FbxPose::Create(static_cast<FbxObject*>(mScene), "rest");
    ASSERT_TRUE(bind && rest);
    bind->SetIsBindPose(true);
    // Two poses are in the scene and one carries the bind flag, so the plain one must not be
    // counted.
    EXPECT_EQ(mManager->CountBindPoses(mScene), 1);
    EXPECT_EQ(mManager->CountBindPoses(nullptr), 0);
    // A null scene is accepted and does nothing; returning from the call is the whole check.
    mManager->AddMissingBindPoses(nullptr);
}

}  // namespace
}  // namespace orvan
