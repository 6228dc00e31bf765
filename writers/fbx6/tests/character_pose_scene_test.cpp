// The character-pose fixture scene that the FBX 6 and FBX 5 layout tests
// share: what it holds.
#include <gtest/gtest.h>

#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/character_pose_scene.h"

namespace orvan {
namespace {

// Builds the shared fixture once on a fresh manager and checks it in two passes. The first goes
// through the main scene: its node, character and pose counts, then the character's links and
// control set. The second goes through the separate scene held by the character pose, whose
// character must link to nodes of that scene.
TEST(CharacterPoseScene, HoldsTheCharacterItsPosesAndThePoseScene) {
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    testing::CharacterPoseScene s;
    ASSERT_TRUE(testing::MakeCharacterPoseScene(manager, s));
    // Passing true makes the count recursive, so the 4 covers descendants as well as direct
    // children.
    EXPECT_EQ(s.scene->GetRootNode()->GetChildCount(true), 4);
    EXPECT_EQ(s.scene->GetCharacterCount(), 1);
    EXPECT_EQ(s.scene->GetCharacterPoseCount(), 1);
    EXPECT_EQ(s.scene->GetPoseCount(), 1);
    EXPECT_TRUE(s.bindPose->IsBindPose());
    EXPECT_EQ(s.bindPose->GetCount(), 4);

    // Reused by the later lookups, so the checks on a link must stay directly after the call that
    // filled it.
    FbxCharacterLink link;
    ASSERT_TRUE(s.character->GetCharacterLink(0, &link));
    EXPECT_EQ(link.mNode, s.hips);
    EXPECT_STREQ(link.mName.Buffer(), "HipsTemplate");
    EXPECT_EQ(link.mOffsetT[2], 3.0);
    ASSERT_TRUE(s.character->GetCharacterLink(20, &link));
    EXPECT_EQ(link.mNode, s.head);
    FbxEffector effector;
    ASSERT_TRUE(s.character->GetControlSet().GetEffector(0, &effector));
    EXPECT_TRUE(effector.mTActive);
    FbxNode* aux = nullptr;
    ASSERT_TRUE(s.character->GetControlSet().GetEffectorAux(0, &aux, 1));
    EXPECT_EQ(aux, s.head);

    // The pose scene is the pose's own, and its character links its nodes.
    EXPECT_EQ(s.poseScene, s.characterPose->GetPoseScene());
    EXPECT_NE(s.poseScene, s.scene);
    EXPECT_EQ(s.poseScene->GetRootNode()->GetChildCount(true), 5);
    ASSERT_TRUE(s.poseCharacter->GetCharacterLink(9, &link));
    EXPECT_EQ(link.mNode, s.poseSpine);
    EXPECT_EQ(s.poseHips->GetScene(), s.poseScene);
    EXPECT_STREQ(s.poseLight->FileName.Get().Buffer(), "gobo.tga");
    // Destroying the manager also destroys the scenes and objects created from it, so no pointer
    // in `s` may be used after this.
    manager->Destroy();
}

}  // namespace
}  // namespace orvan
