#pragma once

namespace orvan {
class FbxCamera;
class FbxCharacter;
class FbxCharacterPose;
class FbxLight;
class FbxManager;
class FbxMesh;
class FbxNode;
class FbxPose;
class FbxScene;
}  // namespace orvan

namespace orvan::testing {

/// A scene with a characterized skeleton, a bind pose and a stored
/// character pose, built with the kit's classes (the C interface makes no
/// characters), for the writers of characters, poses and pose scenes.
///
/// - "Hips" (a root skeleton) > "Spine" (a limb node at (0, 10, 0)) >
///   "Head" (a limb node at (0, 5, 0)); "Body", a one-quad mesh, beside
///   "Hips" under the root node.
/// - Character "Hero": links Hips (id 0, translation offset (1, 2, 3),
///   name "HipsTemplate"), Spine (id 9) and Head (id 20); its control set
///   is of type 1 (FK/IK) with a link on Hips (id 0) and the effector
///   "HipsEffector" (0) on Hips, translation active, with "Head" as its
///   first auxiliary node.
/// - Bind pose "BindPose": Hips, Spine, Head and Body with their global
///   matrices (pure translations).
/// - Character pose "Stance", whose own scene holds "Hips" > "Spine", a
///   one-quad mesh node "PoseBody", a camera node "PoseCamera" and a spot
///   light "PoseSpot" whose gobo is "gobo.tga"; its "PoseCharacter" links
///   the pose scene's Hips (0) and Spine (9).
struct CharacterPoseScene {
    FbxScene* scene = nullptr;
    FbxNode* hips = nullptr;
    FbxNode* spine = nullptr;
    FbxNode* head = nullptr;
    FbxNode* bodyNode = nullptr;
    FbxMesh* body = nullptr;
    FbxCharacter* character = nullptr;
    FbxPose* bindPose = nullptr;
    FbxCharacterPose* characterPose = nullptr;

    FbxScene* poseScene = nullptr;
    FbxCharacter* poseCharacter = nullptr;
    FbxNode* poseHips = nullptr;
    FbxNode* poseSpine = nullptr;
    FbxNode* poseBodyNode = nullptr;
    FbxNode* poseCameraNode = nullptr;
    FbxCamera* poseCamera = nullptr;
    FbxNode* poseLightNode = nullptr;
    FbxLight* poseLight = nullptr;
};

/// Builds the scene "CharacterPoses" in the manager; false, with whatever
/// was made left to the manager, when any part could not be made.
[[nodiscard]] bool MakeCharacterPoseScene(FbxManager* manager, CharacterPoseScene& out);

}  // namespace orvan::testing
