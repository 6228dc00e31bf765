/*
 * Tests the character pose, an object that owns a private scene with one character in it and reads
 * positions from the nodes that character links. The fixture makes a pose in a fresh manager;
 * tests add nodes to the pose scene, link them by node id and ask the pose for offsets and
 * positions. Further tests cover copying, cloning, freeing of memory, failed allocations and the
 * teardown of scenes that hold characters and poses. A short test of the generic node closes the
 * file.
 */
#include "geometry/character_pose.h"

#include <gtest/gtest.h>

#include "geometry/character.h"
#include "geometry/generic_node.h"
#include "geometry/tests/allocation_sweep.h"
#include "nodes/node.h"
#include "nodes/tests/property_dump.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Gives each test a manager of its own with one pose in it. The pose is created straight in the
// manager and so belongs to no document.
class CharacterPoseTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mPose = FbxCharacterPose::Create(mManager, "pose");
        ASSERT_NE(mPose, nullptr);
    }
    // The manager takes the pose, its scene and its nodes down with it, so the tests don't destroy
    // them one by one.
    void TearDown() override { mManager->Destroy(); }

    /// A node of the pose scene under its root, linked to `id` of the pose
    /// character.
    FbxNode* LinkedNode(int id, double x) {
        FbxNode* node = FbxNode::Create(mPose->GetPoseScene(), "joint");
        if (!node || !mPose->GetRootNode()->AddChild(node)) return nullptr;
        // The x value is what the position tests read back. The node hangs directly under the
        // root, so its local and global translation come out the same.
        node->LclTranslation.Set(FbxDouble3{{x, 0.0, 0.0}});
        FbxCharacterLink link;
        link.mNode = node;
        // Null stands for any failed step, so a caller needs just one assertion on the result.
        return mPose->GetCharacter()->SetCharacterLink(static_cast<unsigned int>(id), link) ? node : nullptr;
    }

    FbxManager* mManager = nullptr;
    FbxCharacterPose* mPose = nullptr;
};

TEST_F(CharacterPoseTest, ANewPoseHoldsOneCharacterInAScene) {
    FbxScene* scene = mPose->GetPoseScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetCharacterCount(), 1);
    FbxCharacter* character = mPose->GetCharacter();
    ASSERT_NE(character, nullptr);
    EXPECT_STREQ(character->GetName(), "PoseCharacter");
    EXPECT_EQ(scene->GetCharacter(0), character);
    EXPECT_EQ(mPose->GetRootNode(), scene->GetRootNode());
    EXPECT_EQ(mPose->GetDocument(), nullptr);
    const FbxClassId classId = mPose->GetRuntimeClassId();
    EXPECT_STREQ(classId.GetFileTypeName(), "Pose");
    EXPECT_STREQ(classId.GetFileSubTypeName(), "CharacterPose");

    // The scene pointer was fetched before the reset and is used after it, so Reset must keep the
    // same scene object. The count of 1 shows that no second character was added beside the first.
    mPose->Reset();
    ASSERT_EQ(scene->GetCharacterCount(), 1);
    EXPECT_STREQ(mPose->GetCharacter()->GetName(), "PoseCharacter");
}

TEST_F(CharacterPoseTest, PositionsComeFromTheLinkedNodes) {
    FbxCharacterLink named;
    named.mName = "name only";
    // A link with a name and no node counts as set: it has an offset, but no position to give.
    ASSERT_TRUE(mPose->GetCharacter()->SetCharacterLink(4, named));
    FbxNode* hips = LinkedNode(0, 5.0);
    ASSERT_NE(hips, nullptr);

    FbxAffineMatrix offset;
    // Filled with values far from identity, so the check below can pass only if GetOffset has
    // written the matrix.
    offset.SetTRS(FbxVector4(9, 9, 9, 1), FbxVector4(), FbxVector4(2, 2, 2, 1));
    ASSERT_TRUE(mPose->GetOffset(4, offset));
    EXPECT_TRUE(offset.IsIdentity(0.0));

    FbxAffineMatrix global;
    ASSERT_TRUE(mPose->GetGlobalPosition(0, global));
    EXPECT_EQ(global.GetT()[0], 5.0);
    FbxVector4 t, r, s;
    ASSERT_TRUE(mPose->GetLocalPosition(0, t, r, s));
    EXPECT_EQ(t[0], 5.0);
    EXPECT_EQ(s[1], 1.0);

    // Out of range, empty and name-only links leave the outputs alone.
    const FbxAffineMatrix kept = global;
    // 201 is the first id past the table, 3 was never linked, and 4 has just a name.
    for (int id : {201, -1, 3, 4}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(mPose->GetGlobalPosition(id, global));
        EXPECT_FALSE(mPose->GetLocalPosition(id, t, r, s));
        // Id 4 is left out because its name-only link does have an offset, as shown above.
        if (id != 4) {
            EXPECT_FALSE(mPose->GetOffset(id, offset));
        }
    }
    EXPECT_TRUE(global.Equals(kept));
    EXPECT_EQ(t[0], 5.0);
}

TEST_F(CharacterPoseTest, ACopyHasNoSceneAndACloneASceneOfItsOwn) {
    FbxCharacterPose* copy = FbxCharacterPose::Create(mManager, "copy");
    ASSERT_NE(copy, nullptr);
    // The target was created with a scene, and Copy leaves it without one. The accessors must then
    // return null, and GetOffset must fail instead of reaching for a missing character.
    copy->Copy(*mPose);
    EXPECT_EQ(copy->GetPoseScene(), nullptr);
    EXPECT_EQ(copy->GetCharacter(), nullptr);
    EXPECT_EQ(copy->GetRootNode(), nullptr);
    FbxAffineMatrix out;
    EXPECT_FALSE(copy->GetOffset(0, out));

    FbxCharacterLink named;
    named.mName = "kept";
    // Marks the source's character, so that the clone's contents can be told from those of a newly
    // made character.
    ASSERT_TRUE(mPose->GetCharacter()->SetCharacterLink(0, named));
    FbxCharacterPose* clone = FbxCast<FbxCharacterPose>(mPose->Clone(0, nullptr, nullptr));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetPoseScene(), nullptr);
    EXPECT_NE(clone->GetPoseScene(), mPose->GetPoseScene());
    ASSERT_NE(clone->GetCharacter(), nullptr);
    EXPECT_NE(clone->GetCharacter(), mPose->GetCharacter());
    EXPECT_STREQ(clone->GetCharacter()->GetName(), "PoseCharacter");
    EXPECT_EQ(clone->GetPoseScene()->GetCharacterCount(), 1);
    // Succeeds only if the link named "kept" came across, since an id that was never linked has no
    // offset.
    EXPECT_TRUE(clone->GetOffset(0, out));

    // A clone of a pose without a scene has none either.
    FbxCharacterPose* empty = FbxCast<FbxCharacterPose>(copy->Clone(0, nullptr, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetPoseScene(), nullptr);
}

TEST(CharacterPoseMemoryTest, PosesAndTheirManagersFreeEveryByte) {
    // Declared before the manager, so that the manager's own memory is counted and must be gone at
    // the end.
    testing::CountingAllocator counter;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    // The first pose builds the class-level pages, which live on.
    FbxCharacterPose* first = FbxCharacterPose::Create(manager, "first");
    ASSERT_NE(first, nullptr);
    FbxCharacterPose* clone = FbxCast<FbxCharacterPose>(first->Clone(0, nullptr, nullptr));
    ASSERT_NE(clone, nullptr);
    clone->Destroy();
    // The baseline is taken while the first pose is alive and after a clone has come and gone.
    // What the second pose adds on top must disappear completely when it is destroyed.
    const long live = counter.Live();
    FbxCharacterPose* second = FbxCharacterPose::Create(manager, "second");
    ASSERT_NE(second, nullptr);
    // The node lives in the second pose's scene and is not destroyed by hand, so the pose has to
    // free it along with the scene.
    FbxNode* node = FbxNode::Create(second->GetPoseScene(), "joint");
    FbxCharacterLink link;
    link.mNode = node;
    ASSERT_TRUE(second->GetCharacter()->SetCharacterLink(1, link));
    second->Destroy();
    EXPECT_EQ(counter.Live(), live);
    manager->Destroy();
    EXPECT_EQ(counter.Live(), 0);
}

// Each of the first 16 allocations of a pose's creation, then every 389th,
// fails in turn: a pose with its scene and character or none.
TEST(CharacterPoseMemoryTest, APoseIsWholeOrNotMade) {
    testing::SweepAllocations(
        16, 389, [](FbxManager* manager) { return FbxCharacterPose::Create(manager, "pose"); },
        [](FbxManager*, FbxCharacterPose* pose) { EXPECT_NE(pose->GetCharacter(), nullptr); });
}

// A scene whose character links its nodes and that holds a character pose
// goes down cleanly whichever way it is torn down.
TEST(CharacterPoseMemoryTest, ScenesWithCharactersAndPosesTearDownCleanly) {
    // Way 0 leaves everything to the manager, way 1 destroys the scene with the flag set, and way
    // 2 uses DestroyFast. The manager goes last in each case.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = FbxScene::Create(manager, "scene");
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->CreateCharacter("character"), 0);
        ASSERT_EQ(scene->CreateCharacterPose("pose"), 0);
        FbxCharacter* character = scene->GetCharacter(0);
        FbxNode* hips = FbxNode::Create(scene, "hips");
        ASSERT_TRUE(character && hips && scene->GetRootNode()->AddChild(hips));
        FbxCharacterLink link;
        link.mNode = hips;
        ASSERT_TRUE(character->SetCharacterLink(0, link));
        // Gives the node a second reference to the character, through the control set, so teardown
        // has to undo both kinds whichever object goes first.
        ASSERT_TRUE(character->GetControlSet().SetEffectorAux(0, hips, 1));
        ASSERT_NE(scene->GetCharacterPose(0)->GetPoseScene(), nullptr);
        if (way == 1) scene->Destroy(true);
        if (way == 2) scene->DestroyFast();
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0);
    }
}

TEST(GenericNodeTest, AGenericNodeHasOnlyItsTypeFlag) {
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxObject* container = FbxObject::Create(manager, "container");
    FbxGenericNode* node = FbxGenericNode::Create(container, "generic");
    ASSERT_NE(node, nullptr);
    // Creating the node in a container connects it as a source of the container's root property.
    EXPECT_TRUE(container->GetRootProperty().IsConnectedSrcObject(node));
    EXPECT_EQ(testing::TypeFlags(*node), "GenericNode");
    EXPECT_EQ(node->GetPropertyCount(), 0);
    EXPECT_STREQ(node->GetRuntimeClassId().GetFileTypeName(), "GenericNode");
    EXPECT_STREQ(node->GetRuntimeClassId().GetFileSubTypeName(), "GenericNode");
    // The cast gives the null an object type, so the call takes a container, and without one no
    // node is made.
    EXPECT_EQ(FbxGenericNode::Create(static_cast<FbxObject*>(nullptr), "none"), nullptr);
    manager->Destroy();
}

}  // namespace
}  // namespace orvan
