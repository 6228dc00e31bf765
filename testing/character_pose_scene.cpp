/*
 * Builds a fixed scene for character pose tests: a three-bone skeleton with a mesh, a character
 * linked to the bones, a bind pose, and a character pose whose own inner scene is filled with a
 * smaller skeleton, a mesh, a camera and a spot light. MakeCharacterPoseScene does the outer part
 * first, because MakePoseScene works on the scene and character that the new character pose
 * provides. Each object is stored in the result struct as it is made. The first step that is seen
 * to fail ends the build with false, leaving in the struct what was made until then.
 */
#include "testing/character_pose_scene.h"

#include "core/affine_matrix.h"
#include "core/matrix.h"
#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "nodes/camera.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "nodes/skeleton.h"
#include "scene/scene.h"

namespace orvan::testing {

namespace {

// Creates the node in `scene` and hangs it under `parent`, which should belong to the same scene.
// A null attribute is accepted and gives a plain node, so mesh, camera and light are tested for
// null before they are passed in.
FbxNode* CharacterPoseNode(FbxScene& scene, FbxNode& parent, const char* name, FbxNodeAttribute* attribute) {
    FbxNode* node = FbxNode::Create(&scene, name);
    if (!node || !parent.AddChild(node)) return nullptr;
    // The attribute is read back after setting it, so that a refused attribute counts as a
    // failure.
    if (attribute && (node->SetNodeAttribute(attribute), node->GetNodeAttribute() != attribute)) return nullptr;
    return node;
}

// Null when the skeleton cannot be made; the type is set before the bone reaches its node.
FbxSkeleton* CharacterPoseBone(FbxScene& scene, const char* name, FbxSkeletonType type) {
    FbxSkeleton* bone = FbxSkeleton::Create(&scene, name);
    if (bone) bone->SetSkeletonType(type);
    return bone;
}

/// A unit quad in the XY plane.
FbxMesh* CharacterPoseQuad(FbxScene& scene, const char* name) {
    // The control points must exist before their positions are set, and the polygon then refers to
    // them by index, 0 to 3 around the outline.
    FbxMesh* mesh = FbxMesh::Create(&scene, name);
    if (!mesh || !mesh->InitControlPoints(4)) return nullptr;
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        if (!mesh->SetControlPointAt(FbxVector4(corners[i][0], corners[i][1], 0.0, 1.0), i)) return nullptr;
    mesh->BeginPolygon();
    for (int i = 0; i < 4; ++i) mesh->AddPolygon(i);
    mesh->EndPolygon();
    // The count confirms that the polygon was really added; otherwise the quad is reported as
    // failed.
    return mesh->GetPolygonCount() == 1 ? mesh : nullptr;
}

// Links `node` to the slot `nodeId` of the character. Slot 0 also gets the translation offset (1,
// 2, 3), so that one link carries values other than the defaults; a name is stored when one is
// given.
bool CharacterPoseLink(FbxCharacter& character, int nodeId, FbxNode* node, const char* name = nullptr) {
    FbxCharacterLink link;
    link.mNode = node;
    if (name) link.mName = name;
    if (nodeId == 0) link.mOffsetT = FbxVector4(1.0, 2.0, 3.0, 0.0);
    return character.SetCharacterLink(nodeId, link);
}

// Goes through an affine matrix to get a pure translation in the general matrix type that
// FbxPose::Add is given.
FbxMatrix CharacterPoseTranslation(double x, double y, double z) {
    FbxAffineMatrix affine;
    affine.SetT(FbxVector4(x, y, z, 1.0));
    return FbxMatrix(affine);
}

// Needs `characterPose` and `poseScene` set, as both are used without a test.
bool MakePoseScene(CharacterPoseScene& s) {
    FbxScene& scene = *s.poseScene;
    FbxNode& top = *scene.GetRootNode();
    s.poseHips = CharacterPoseNode(scene, top, "Hips", CharacterPoseBone(scene, "Hips", eFbxSkeletonRoot));
    // The spine is made under the hips, so a failed hips node makes it null too and one test
    // covers both.
    s.poseSpine =
        s.poseHips ? CharacterPoseNode(scene, *s.poseHips, "Spine", CharacterPoseBone(scene, "Spine", eFbxSkeletonLimbNode))
                   : nullptr;
    if (!s.poseSpine) return false;
    s.poseSpine->LclTranslation.Set(FbxDouble3{{0.0, 10.0, 0.0}});
    FbxMesh* body = CharacterPoseQuad(scene, "PoseBody");
    s.poseBodyNode = body ? CharacterPoseNode(scene, top, "PoseBody", body) : nullptr;
    s.poseCamera = FbxCamera::Create(&scene, "PoseCamera");
    s.poseCameraNode = s.poseCamera ? CharacterPoseNode(scene, top, "PoseCamera", s.poseCamera) : nullptr;
    s.poseLight = FbxLight::Create(&scene, "PoseSpot");
    s.poseLightNode = s.poseLight ? CharacterPoseNode(scene, top, "PoseSpot", s.poseLight) : nullptr;
    if (!s.poseBodyNode || !s.poseCameraNode || !s.poseLightNode) return false;
    s.poseLight->LightType.Set(eFbxLightSpot);
    s.poseLight->FileName.Set(FbxString("gobo.tga"));
    // The character is the one the pose already has; it is fetched here, not created.
    s.poseCharacter = s.characterPose->GetCharacter();
    // The same slots, 0 for the hips and 9 for the spine, as in the outer character, so the two
    // can be matched link by link.
    return s.poseCharacter && CharacterPoseLink(*s.poseCharacter, 0, s.poseHips) &&
           CharacterPoseLink(*s.poseCharacter, 9, s.poseSpine);
}

}  // namespace

bool MakeCharacterPoseScene(FbxManager* manager, CharacterPoseScene& s) {
    // Clears pointers left by an earlier build, so that none of them can pass for part of this
    // one.
    s = CharacterPoseScene();
    s.scene = manager ? FbxScene::Create(manager, "CharacterPoses") : nullptr;
    if (!s.scene) return false;
    FbxScene& scene = *s.scene;
    FbxNode& top = *scene.GetRootNode();

    s.hips = CharacterPoseNode(scene, top, "Hips", CharacterPoseBone(scene, "Hips", eFbxSkeletonRoot));
    s.spine = s.hips ? CharacterPoseNode(scene, *s.hips, "Spine", CharacterPoseBone(scene, "Spine", eFbxSkeletonLimbNode))
                     : nullptr;
    s.head = s.spine ? CharacterPoseNode(scene, *s.spine, "Head", CharacterPoseBone(scene, "Head", eFbxSkeletonLimbNode))
                     : nullptr;
    s.body = CharacterPoseQuad(scene, "Body");
    s.bodyNode = s.body ? CharacterPoseNode(scene, top, "Body", s.body) : nullptr;
    // A null `head` also stands for failed hips or spine, since each bone is built when its parent
    // exists.
    if (!s.head || !s.bodyNode) return false;
    s.spine->LclTranslation.Set(FbxDouble3{{0.0, 10.0, 0.0}});
    s.head->LclTranslation.Set(FbxDouble3{{0.0, 5.0, 0.0}});

    s.character = FbxCharacter::Create(&scene, "Hero");
    // Only the hips link gets a name, which leaves linked nodes both with and without one.
    if (!s.character || !CharacterPoseLink(*s.character, 0, s.hips, "HipsTemplate") ||
        !CharacterPoseLink(*s.character, 9, s.spine) || !CharacterPoseLink(*s.character, 20, s.head))
        return false;
    FbxControlSet& controls = s.character->GetControlSet();
    controls.SetType(FbxControlSet::eFkIk);
    FbxControlSetLink controlLink;
    controlLink.mNode = s.hips;
    FbxEffector effector;
    effector.mNode = s.hips;
    effector.mTActive = true;
    // All three calls use slot 0: the hips are control link and main effector, the head an
    // auxiliary effector at index 1.
    if (!controls.SetControlSetLink(0, controlLink) || !controls.SetEffector(0, effector) ||
        !controls.SetEffectorAux(0, s.head, 1))
        return false;

    s.bindPose = FbxPose::Create(&scene, "BindPose");
    if (!s.bindPose) return false;
    s.bindPose->SetIsBindPose(true);
    // The matrices hold positions summed down the chain, not local ones: the spine is at 10 and
    // the head at 10 + 5 = 15. They must be changed together with the local translations above. A
    // negative result from Add means failure.
    if (s.bindPose->Add(s.hips, CharacterPoseTranslation(0, 0, 0)) < 0 ||
        s.bindPose->Add(s.spine, CharacterPoseTranslation(0, 10, 0)) < 0 ||
        s.bindPose->Add(s.head, CharacterPoseTranslation(0, 15, 0)) < 0 ||
        s.bindPose->Add(s.bodyNode, CharacterPoseTranslation(0, 0, 0)) < 0)
        return false;

    s.characterPose = FbxCharacterPose::Create(&scene, "Stance");
    // Set before the call below, which fills this inner scene through `s`.
    s.poseScene = s.characterPose ? s.characterPose->GetPoseScene() : nullptr;
    return s.poseScene && MakePoseScene(s);
}

}  // namespace orvan::testing
