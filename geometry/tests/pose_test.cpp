/*
 * Tests FbxPose in two parts: the list of items, each a node with a matrix and a local flag, and
 * the check of a bind pose against the skins in the scene. The item tests cover adding, removing,
 * lookups, name searches, copying and node destruction. The validation tests run in a fixed order:
 * build nodes and a skinned mesh, record bindings in clusters, store node transforms in a pose,
 * then validate and compare the reported nodes and status. The helpers share the fixture's scene,
 * mesh node and skin, so a binding needs those two set first.
 */
#include "geometry/pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/cluster.h"
#include "geometry/mesh.h"
#include "geometry/skin.h"
#include "io/status.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/user_notification.h"
#include "testing/counting_alloc.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

// Keeps list order and duplicates, so the validation tests can tell a node listed once from one
// listed twice.
std::vector<std::string> Names(const FbxNodeList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) names.emplace_back(list[i]->GetName());
    return names;
}

// Row 3 of the matrix holds the translation, which is why the tests read x back with Get(3, 0):
// Translation(2, 0, 0) gives 2.0 there.
FbxMatrix Translation(double x, double y, double z) {
    return FbxMatrix(FbxAffineMatrix(FbxVector4(x, y, z, 0), FbxVector4(), FbxVector4(1, 1, 1, 0)));
}

class PoseTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, "scene");
        ASSERT_NE(mScene, nullptr);
        mRoot = mScene->GetRootNode();
        ASSERT_NE(mRoot, nullptr);
    }
    // Scenes and poses are not destroyed one by one in the tests; their cleanup rests on the
    // manager they were created under.
    void TearDown() override { mManager->Destroy(); }

    FbxNode* Node(const char* name, FbxNode* parent, FbxDouble3 translation = FbxDouble3(),
                  FbxDouble3 rotation = FbxDouble3()) {
        FbxNode* node = FbxNode::Create(static_cast<FbxObject*>(mScene), name);
        EXPECT_TRUE(node && parent->AddChild(node));
        node->LclTranslation.Set(translation);
        node->LclRotation.Set(rotation);
        return node;
    }
    // Poses go into the fixture's scene unless another is given. The bind flag is set before a
    // test can add items, because Add with its last argument false compares matrices with other
    // poses only for a bind pose.
    FbxPose* Pose(const char* name, bool bind = true, FbxScene* scene = nullptr) {
        FbxPose* pose = FbxPose::Create(static_cast<FbxObject*>(scene ? scene : mScene), name);
        EXPECT_NE(pose, nullptr);
        if (pose) pose->SetIsBindPose(bind);
        return pose;
    }
    static FbxMatrix Global(FbxNode* node) { return FbxMatrix(node->EvaluateGlobalTransform()); }

    /// A skinned mesh under the root and a chain hips > spine > arm, each at
    /// its own place; `Bind` adds a cluster that records the binding.
    void BuildRig() {
        // The spine's 30 degree turn about Z carries the arm along: its local (4, 0, 0) becomes
        // about (3.46, 2, 0), so its global position is near (3.46, 17, 0). Global matrices
        // therefore differ from local ones, and comparing the wrong kind would show.
        mHips = Node("hips", mRoot, FbxDouble3{{0, 10, 0}});
        mSpine = Node("spine", mHips, FbxDouble3{{0, 5, 0}}, FbxDouble3{{0, 0, 30}});
        mArm = Node("arm", mSpine, FbxDouble3{{4, 0, 0}}, FbxDouble3{{45, 0, 0}});
        mMeshNode = Node("body", mRoot, FbxDouble3{{1, 0, -2}});
        // The mesh gets no points. Validation reaches the bindings through node, mesh, skin and
        // clusters, so an empty mesh is enough.
        FbxMesh* mesh = FbxMesh::Create(static_cast<FbxObject*>(mScene), "mesh");
        mSkin = FbxSkin::Create(static_cast<FbxObject*>(mScene), "skin");
        ASSERT_TRUE(mesh && mSkin);
        mMeshNode->SetNodeAttribute(mesh);
        ASSERT_EQ(mesh->AddDeformer(mSkin), 0);
    }
    // Records where the mesh and the link stand at the moment of the call. With the default
    // identity offset the cluster agrees with a pose holding the same global transforms; another
    // offset shifts the recorded link and creates a mismatch. Each call adds a new cluster, even
    // for a link already bound. mMeshNode and mSkin must be set beforehand.
    FbxCluster* Bind(FbxNode* link, const FbxMatrix& linkOffset = FbxMatrix()) {
        FbxCluster* cluster = FbxCluster::Create(static_cast<FbxObject*>(mScene), "");
        EXPECT_NE(cluster, nullptr);
        cluster->SetLink(link);
        cluster->SetTransformMatrix(FbxAffineFromMatrix(Global(mMeshNode)));
        cluster->SetTransformLinkMatrix(FbxAffineFromMatrix(Global(link).Multiply(linkOffset)));
        EXPECT_TRUE(mSkin->AddCluster(cluster));
        return cluster;
    }
    // Stores global transforms in argument order, so the first node given becomes item 0.
    FbxPose* RigPose(std::initializer_list<FbxNode*> nodes) {
        FbxPose* pose = Pose("bind");
        for (FbxNode* node : nodes) EXPECT_GE(pose->Add(node, Global(node)), 0);
        return pose;
    }

    // Collects what one validation reports: unstored parents of stored nodes, unstored cluster
    // links, unstored ancestors of those links, and links whose matrices disagree with the pose.
    // Tests use a fresh one for each full run, so names from an earlier run cannot mix in.
    struct Findings {
        FbxNodeList ancestors, deformers, deformerAncestors, matrices;
        bool Empty() const {
            return !ancestors.GetCount() && !deformers.GetCount() && !deformerAncestors.GetCount() &&
                   !matrices.GetCount();
        }
    };
    bool Validate(FbxPose* pose, Findings& found, FbxStatus& status, double tolerance = 0.0001) {
        return pose->IsValidBindPoseVerbose(mRoot, found.ancestors, found.deformers, found.deformerAncestors,
                                            found.matrices, tolerance, &status);
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
    FbxNode* mRoot = nullptr;
    // The rig pointers below stay null until BuildRig runs; the exact-tolerance test sets
    // mMeshNode and mSkin by hand instead.
    FbxNode* mHips = nullptr;
    FbxNode* mSpine = nullptr;
    FbxNode* mArm = nullptr;
    FbxNode* mMeshNode = nullptr;
    FbxSkin* mSkin = nullptr;
};

TEST_F(PoseTest, ItemsAreAddedOnceAndRemovedInOrder) {
    FbxNode* nodes[3] = {Node("a", mRoot), Node("b", mRoot), Node("c", mRoot)};
    FbxPose* pose = Pose("pose", false);
    EXPECT_STREQ(pose->GetTypeName(), "RestPose");
    pose->SetIsBindPose(true);
    EXPECT_STREQ(pose->GetTypeName(), "BindPose");
    EXPECT_TRUE(pose->IsBindPose());

    EXPECT_EQ(pose->Add(nullptr, FbxMatrix()), -1);
    // Each matrix carries its own index as x, and only the middle item is local, so later checks
    // can tell which data travelled with which node.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pose->Add(nodes[i], Translation(i, 0, 0), i == 1), i);
    // A node already held keeps its first matrix and local flag.
    EXPECT_EQ(pose->Add(nodes[1], Translation(7, 7, 7), false, true), 1);
    EXPECT_EQ(pose->GetMatrix(1).Get(3, 0), 1.0);
    EXPECT_TRUE(pose->IsLocalMatrix(1));
    EXPECT_EQ(pose->Find(nodes[2]), 2);

    // After the first removal two items are left, at 0 and 1, so both -1 and 2 are out of range
    // and must change nothing.
    pose->Remove(0);
    pose->Remove(-1);
    pose->Remove(2);
    ASSERT_EQ(pose->GetCount(), 2);
    EXPECT_EQ(pose->GetNode(0), nodes[1]);
    EXPECT_EQ(pose->GetNode(1), nodes[2]);
    // The connections in Nodes have to shift together with the items; if one list lagged behind,
    // an index would pair a node with another node's matrix.
    ASSERT_EQ(pose->Nodes.GetSrcObjectCount(), 2);
    EXPECT_EQ(pose->Nodes.GetSrcObject(0), nodes[1]);
    EXPECT_EQ(pose->Nodes.GetSrcObject(1), nodes[2]);
    EXPECT_EQ(pose->GetMatrix(1).Get(3, 0), 2.0);

    // Out of range: null, false, an empty name and the identity.
    FbxObjectNameRecord name("stale");
    // These are the nearest indices on either side of the valid range 0 to 1.
    for (int index : {-1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(pose->GetNode(index), nullptr);
        EXPECT_EQ(pose->GetItem(index), nullptr);
        EXPECT_FALSE(pose->IsLocalMatrix(index));
        EXPECT_EQ(pose->GetMatrix(index).CompareWithTolerance(FbxMatrix(), 0.0), 0);
        EXPECT_STREQ(pose->GetNodeName(index, name).GetName(), "");
    }
    EXPECT_EQ(pose->Find(nullptr), -1);
}

TEST_F(PoseTest, AnAddThatCannotGetItsMemoryChangesNothing) {
    FbxNode* first = Node("first", mRoot);
    FbxPose* pose = Pose("pose");
    ASSERT_EQ(pose->Add(first, FbxMatrix()), 0);
    // Round n makes the nth allocation inside Add fail. The loop ends at the first n beyond the
    // number of allocations Add makes, so each of them gets its turn without the test knowing how
    // many there are.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // The node is created before the counter, so its own allocations do not use up the count.
        FbxNode* node = Node("next", mRoot);
        testing::CountingAllocator counter;
        counter.FailAt(n);
        const int index = pose->Add(node, Translation(1, 0, 0));
        // Read before the injection is switched off, which in turn happens before the checks so
        // that they run with ordinary allocation.
        const bool injected = counter.Injected();
        counter.FailAt(0);
        // The pose already holds one item, so a refused Add must leave 1 and a completed one 2,
        // with items and connections in step.
        ASSERT_EQ(pose->GetCount(), index < 0 ? 1 : 2);
        ASSERT_EQ(pose->Nodes.GetSrcObjectCount(), pose->GetCount());
        if (!injected) {
            EXPECT_EQ(index, 1);
            EXPECT_EQ(pose->GetNode(1), node);
            break;
        }
        EXPECT_EQ(index, -1);
        node->Destroy();
    }
}

TEST_F(PoseTest, FindsNodesByNameWithoutClassPrefix) {
    FbxNode* node = Node("arm", mRoot);
    node->SetName("renamed");
    FbxPose* pose = Pose("pose");
    // Another node takes index 0, so a hit has to be a real match at index 1.
    ASSERT_EQ(pose->Add(Node("other", mRoot), FbxMatrix()), 0);
    ASSERT_EQ(pose->Add(node, FbxMatrix()), 1);
    FbxObjectNameRecord record;
    EXPECT_STREQ(pose->GetNodeName(1, record).GetInitialName(), "arm");
    EXPECT_STREQ(record.GetName(), "renamed");
    // Mask bit 1 compares initial names and bit 2 current names, after dropping a prefix such as
    // "Model::". The two kinds are not crossed: with mask 3, a wanted current name "arm" does not
    // match the node whose initial name is "arm".
    const struct {
        const char* initial;
        const char* current;
        char mask;
        int expected;
    } kCases[] = {{"Model::arm", "x", 1, 1}, {"arm", "x", 2, -1}, {"x", "Model::renamed", 2, 1},
                  {"x", "renamed", 1, -1},   {"x", "arm", 3, -1},  {"x", "x", 3, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.initial + std::string(" ") + c.current);
        FbxObjectNameRecord wanted(c.initial);
        wanted.SetName(c.current);
        EXPECT_EQ(pose->FindByName(wanted, c.mask), c.expected);
    }
}

TEST_F(PoseTest, BindPosesOfAllScenesAgreeOnANodesMatrix) {
    FbxScene* other = FbxScene::Create(mManager, "other scene");
    ASSERT_NE(other, nullptr);
    FbxNode* node = Node("node", mRoot);
    FbxMatrix matrix = Translation(0.5, 0, 0);
    FbxPose* held = Pose("held", true, other);
    ASSERT_EQ(held->Add(node, matrix), 0);
    FbxPose* pose = Pose("pose");
    // The pose in the other scene has x = 0.5. A difference of 2^-19, about 1.9e-6, is refused,
    // while 2^-20, about 9.5e-7, is accepted. Powers of two keep 0.5 + delta exact. The refused
    // case must come first: once the node is held, Add returns its index without looking at the
    // new matrix.
    const struct {
        double delta;
        int expected;
    } kCases[] = {{1.0 / (1 << 19), -1}, {1.0 / (1 << 20), 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.delta);
        FbxMatrix moved = matrix;
        moved.Set(3, 0, 0.5 + c.delta);
        EXPECT_EQ(pose->Add(node, moved, false, false), c.expected);
    }
    // A rest pose and the multiple-bind-pose mode do not look at other poses.
    FbxPose* rest = Pose("rest", false);
    EXPECT_EQ(rest->Add(node, Translation(9, 0, 0), false, false), 0);
    // Starts at a value that cannot be the answer, to show that the call writes the node's index,
    // 0, even when it reports the matrix as incompatible.
    int index = 5;
    EXPECT_FALSE(pose->IsItemCompatible(node, Translation(9, 0, 0), index));
    EXPECT_EQ(index, 0);
}

TEST_F(PoseTest, LookupsAndNodeDestruction) {
    FbxScene* other = FbxScene::Create(mManager, "other scene");
    ASSERT_NE(other, nullptr);
    FbxNode* node = Node("node", mRoot);
    FbxNode* kept = Node("kept", mRoot);
    FbxPose* bind = Pose("bind");
    FbxPose* rest = Pose("rest", false, other);
    ASSERT_EQ(bind->Add(kept, FbxMatrix()), 0);
    ASSERT_EQ(bind->Add(node, FbxMatrix()), 1);
    // The two poses hold the nodes in opposite order, so destroying the first node later removes
    // the last item of one pose and the first item of the other.
    ASSERT_EQ(rest->Add(node, FbxMatrix()), 0);
    ASSERT_EQ(rest->Add(kept, FbxMatrix()), 1);

    FbxPoseList poses;
    FbxArray<int> indices;
    EXPECT_TRUE(FbxPose::GetPosesContaining(mManager, node, poses, indices));
    ASSERT_EQ(poses.GetCount(), 2);
    // The node is at 1 in one pose and at 0 in the other; the sum checks both indices without
    // relying on the order in which poses are found.
    EXPECT_EQ(indices[0] + indices[1], 1);
    poses.Clear();
    indices.Clear();
    // The other scene holds only the rest pose, so a search there for bind poses finds nothing.
    EXPECT_FALSE(FbxPose::GetBindPoseContaining(other, node, poses, indices));
    EXPECT_TRUE(FbxPose::GetRestPoseContaining(mManager, node, poses, indices));
    EXPECT_EQ(poses.GetCount(), 1);
    EXPECT_FALSE(FbxPose::GetPosesContaining(3, mScene, node, poses, indices));
    EXPECT_FALSE(FbxPose::GetPosesContaining(mScene, nullptr, poses, indices));
    EXPECT_FALSE(FbxPose::GetPosesContaining(static_cast<FbxScene*>(nullptr), node, poses, indices));

    // Destroying a node must drop its item and its connection from poses in both scenes, not just
    // the node's own.
    node->Destroy();
    for (FbxPose* pose : {bind, rest}) {
        SCOPED_TRACE(pose->GetName());
        ASSERT_EQ(pose->GetCount(), 1);
        EXPECT_EQ(pose->GetNode(0), kept);
        EXPECT_EQ(pose->Nodes.GetSrcObjectCount(), 1);
    }
}

TEST_F(PoseTest, CopyTakesItsNodesFromTheConnections) {
    FbxNode* a = Node("a", mRoot);
    FbxNode* b = Node("b", mRoot);
    FbxPose* pose = Pose("pose");
    ASSERT_EQ(pose->Add(a, Translation(1, 0, 0)), 0);
    ASSERT_EQ(pose->Add(b, Translation(2, 0, 0), true), 1);
    // Created as a rest pose so that the bind flag seen afterwards can only have come from Copy.
    FbxPose* copy = Pose("copy", false);
    copy->Copy(*pose);
    EXPECT_TRUE(copy->IsBindPose());
    ASSERT_EQ(copy->GetCount(), 2);
    EXPECT_EQ(copy->GetNode(1), b);
    EXPECT_TRUE(copy->IsLocalMatrix(1));
    EXPECT_EQ(copy->GetMatrix(1).Get(3, 0), 2.0);

    // An item whose node left "Nodes" before the relink has no node; the
    // validation passes over it.
    FbxPose* stale = Pose("stale", true);
    stale->Copy(*pose);
    stale->Nodes.DisconnectSrcObject(a);
    // Items take their nodes by position in the connection list. With a gone, b is connection 0
    // and goes to item 0, leaving item 1 without a node.
    EXPECT_EQ(stale->GetNode(0), b);
    EXPECT_EQ(stale->GetNode(1), nullptr);
    FbxStatus status;
    EXPECT_TRUE(stale->IsValidBindPose(mRoot, 0.0001, &status));
}

TEST_F(PoseTest, ACompleteRigIsValid) {
    BuildRig();
    Bind(mSpine);
    Bind(mArm);
    FbxPose* pose = RigPose({mMeshNode, mHips, mSpine, mArm});
    Findings found;
    // Starts as an error, so Success at the end proves that the validation wrote the status.
    FbxStatus status(FbxStatus::UnknownError);
    EXPECT_TRUE(Validate(pose, found, status));
    EXPECT_TRUE(found.Empty());
    EXPECT_EQ(status.GetCode(), FbxStatus::Success);
    EXPECT_TRUE(pose->IsValidBindPose(mRoot, 0.0001, &status));

    // The tolerance decides: a link 1e-5 off passes at 1e-4 and fails at 1e-6.
    Bind(mArm, Translation(1e-5, 0, 0));
    EXPECT_TRUE(pose->IsValidBindPose(mRoot, 0.0001, &status));
    EXPECT_FALSE(pose->IsValidBindPose(mRoot, 1e-6, &status));
    EXPECT_STREQ(status.GetErrorString(), "The relative matrices do not match");
}

TEST_F(PoseTest, ToleranceZeroAsksForExactlyEqualMatrices) {
    // Everything at the origin: both relative matrices come out as exactly
    // the identity, until the pose moves the mesh by far less than 1e-12.
    FbxNode* bone = Node("bone", mRoot);
    mMeshNode = Node("body", mRoot);
    FbxMesh* mesh = FbxMesh::Create(static_cast<FbxObject*>(mScene), "mesh");
    mSkin = FbxSkin::Create(static_cast<FbxObject*>(mScene), "skin");
    ASSERT_TRUE(mesh && mSkin);
    mMeshNode->SetNodeAttribute(mesh);
    ASSERT_EQ(mesh->AddDeformer(mSkin), 0);
    Bind(bone);
    FbxPose* pose = RigPose({mMeshNode, bone});
    FbxStatus status;
    EXPECT_TRUE(pose->IsValidBindPose(mRoot, 0.0, &status));
    // Edits the stored item directly, since adding the mesh node again would keep its first
    // matrix. Item 0 is the mesh node, and 2^-45 is about 2.8e-14, which passes at 1e-12 but not
    // at 0.
    pose->GetItem(0)->mMatrix.Set(3, 0, std::ldexp(1.0, -45));
    EXPECT_TRUE(pose->IsValidBindPose(mRoot, 1e-12, &status));
    EXPECT_FALSE(pose->IsValidBindPose(mRoot, 0.0, &status));
    EXPECT_STREQ(status.GetErrorString(), "The relative matrices do not match");
}

TEST_F(PoseTest, MissingLinksAndTheirAncestorsAreListedOnce) {
    BuildRig();
    // Two clusters share one link, yet arm and its unstored parent spine must each be listed once.
    // The hips are stored, so they are not reported.
    Bind(mArm);
    Bind(mArm);
    FbxPose* pose = RigPose({mMeshNode, mHips});
    Findings found;
    FbxStatus status;
    EXPECT_FALSE(Validate(pose, found, status));
    EXPECT_EQ(Names(found.deformers), (std::vector<std::string>{"arm"}));
    EXPECT_EQ(Names(found.deformerAncestors), (std::vector<std::string>{"spine"}));
    EXPECT_TRUE(found.ancestors.GetCount() == 0 && found.matrices.GetCount() == 0);
    // The status keeps the last failure: the second cluster's missing link.
    EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
    EXPECT_STREQ(status.GetErrorString(), "Not all the deformers are stored in this BindPose");

    // Without the link lists the check ends at the first failure of their kind.
    Findings partial;
    // With no list for missing links the check returns at arm, before it looks at the link's
    // ancestors. The next call supplies that list but none for the ancestors, so it records arm,
    // goes on to spine and stops there with the other message.
    EXPECT_FALSE(pose->IsValidBindPoseCommon(mRoot, &partial.ancestors, nullptr, &partial.deformerAncestors,
                                             &partial.matrices, &status, 0.0001));
    EXPECT_EQ(partial.deformerAncestors.GetCount(), 0);
    EXPECT_STREQ(status.GetErrorString(), "Not all the deformers are stored in this BindPose");
    EXPECT_FALSE(pose->IsValidBindPoseCommon(mRoot, &partial.ancestors, &partial.deformers, nullptr,
                                             &partial.matrices, &status, 0.0001));
    EXPECT_EQ(Names(partial.deformers), (std::vector<std::string>{"arm"}));
    EXPECT_STREQ(status.GetErrorString(), "Not all the deformers parents are stored in this BindPose");
}

TEST_F(PoseTest, MismatchedMatricesAreListedOncePerCluster) {
    BuildRig();
    // Both spine clusters are off by a whole unit, in different directions, while the arm's agrees
    // with the pose. Mismatches are reported per cluster, so spine appears twice, unlike a missing
    // link.
    Bind(mSpine, Translation(0, 1, 0));
    Bind(mSpine, Translation(0, 0, 1));
    Bind(mArm);
    FbxPose* pose = RigPose({mMeshNode, mHips, mSpine, mArm});
    Findings found;
    FbxStatus status;
    EXPECT_FALSE(Validate(pose, found, status));
    EXPECT_EQ(Names(found.matrices), (std::vector<std::string>{"spine", "spine"}));
    EXPECT_TRUE(found.ancestors.GetCount() == 0 && found.deformers.GetCount() == 0);
    EXPECT_STREQ(status.GetErrorString(), "The relative matrices do not match");
}

TEST_F(PoseTest, AChildOfABareRootNeedsNoStoredParent) {
    FbxNode* b = Node("B", mRoot);
    FbxNode* a = Node("A", b);
    FbxNode* n = Node("N", a);
    FbxNode* m = Node("M", Node("A2", mRoot));
    // M's parent A2 sits directly under the root and may be left out of the pose. N's parent A is
    // one level deeper and is required, while B, again directly under the root, is not listed.
    const struct {
        FbxNode* stored;
        bool valid;
        std::vector<std::string> missing;
    } kCases[] = {{m, true, {}}, {n, false, {"A"}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored->GetName());
        FbxPose* pose = RigPose({c.stored});
        Findings found;
        FbxStatus status;
        EXPECT_EQ(Validate(pose, found, status), c.valid);
        EXPECT_EQ(Names(found.ancestors), c.missing);
        if (!c.valid) {
            EXPECT_STREQ(status.GetErrorString(), "Not all the parents are stored in this BindPose");
        }
    }
}

TEST_F(PoseTest, BadInputIsRefusedWithItsStatus) {
    FbxPose* rest = Pose("rest", false);
    FbxPose* bind = Pose("bind");
    const struct {
        FbxPose* pose;
        FbxNode* root;
        int code;
        const char* message;
    } kCases[] = {{rest, mRoot, FbxStatus::UnknownError, "Invalid bind pose object"},
                  {bind, nullptr, FbxStatus::InvalidParameter, "Invalid parameter"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        FbxStatus status;
        EXPECT_FALSE(c.pose->IsValidBindPose(c.root, 0.0001, &status));
        EXPECT_EQ(status.GetCode(), c.code);
        EXPECT_STREQ(status.GetErrorString(), c.message);
        // The status is optional: a null pointer must still give the same refusal.
        EXPECT_FALSE(c.pose->IsValidBindPose(c.root, 0.0001, nullptr));
    }
}

TEST_F(PoseTest, TheNotificationFormAddsTheFindingsAsDetails) {
    BuildRig();
    Bind(mArm);
    FbxPose* pose = RigPose({mMeshNode, mHips});
    FbxPose* rest = Pose("rest pose", false);
    // The notification's log folder goes with a scratch folder.
    const testing::ScratchFolder kitTempFolder;
    // Declared before the notification, so it is still in force when the notification is
    // destroyed; locals are destroyed in reverse order.
    const testing::ScopedKitTempFolder kitTemp(kitTempFolder.Path());
    FbxUserNotification notification(mManager, ".", "");
    notification.Initialize();
    FbxStatus status;
    // Three failing calls feed one notification: the first yields the missing link and its parent,
    // the second the name of the rest pose, the third an entry for the null root.
    EXPECT_FALSE(pose->IsValidBindPoseVerbose(mRoot, &notification, 0.0001, &status));
    EXPECT_FALSE(rest->IsValidBindPoseVerbose(mRoot, &notification, 0.0001, &status));
    EXPECT_FALSE(pose->IsValidBindPoseVerbose(nullptr, &notification, 0.0001, &status));
    const struct {
        int entry;
        const char* detail;
    } kCases[] = {{FbxUserNotification::kInvalidBindPose, "rest pose"},
                  {FbxUserNotification::kInvalidBindPoseArgument, ""},
                  {FbxUserNotification::kBindPoseMissingLinks, "arm"},
                  {FbxUserNotification::kBindPoseMissingLinkParents, "spine"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.entry);
        const FbxUserNotificationEntry* entry = notification.GetEntry(c.entry);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->IsEmpty());
        // An empty detail is an occurrence without text.
        ASSERT_EQ(entry->GetDetailsCount(), *c.detail ? 1 : 0);
        if (*c.detail) {
            EXPECT_STREQ(entry->GetDetail(0)->Buffer(), c.detail);
        }
    }
    // Neither cluster link is stored in the pose, so there is no matrix to compare and this entry
    // stays without details.
    EXPECT_EQ(notification.GetEntry(FbxUserNotification::kBindPoseMismatchedMatrices)->GetDetailsCount(), 0);
    // The cast selects the notification overload. Without a notification the findings have nowhere
    // to go, but the result must still be false.
    EXPECT_FALSE(pose->IsValidBindPoseVerbose(mRoot, static_cast<FbxUserNotification*>(nullptr)));
}

}  // namespace
}  // namespace orvan
