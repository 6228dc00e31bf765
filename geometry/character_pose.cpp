/*
 * Keeps a character pose in a scene that the pose owns, apart from the scene the pose object
 * itself may belong to. Allocate runs Construct, which makes that scene and has Reset put a
 * character in it; the position getters then go from the character's link to a node and evaluate
 * it. mPoseScene is the state they depend on, and it can be null: after Copy, after Destruct, or
 * when creation failed. Clone therefore copies first and attaches a cloned scene afterwards.
 */
#include "geometry/character_pose.h"

#include "core/fbx_time.h"
#include "geometry/character.h"
#include "nodes/node.h"
#include "object/clone_manager.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {

FbxClassId FbxCharacterPose::ClassId;

namespace {

const char kPoseCharacterName[] = "PoseCharacter";

}  // namespace

FbxCharacterPose* FbxCharacterPose::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxCharacterPose*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxCharacterPose* FbxCharacterPose::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxCharacterPose*>(
        container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxObject* FbxCharacterPose::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    FbxCharacterPose* pose = FbxConstructNew<FbxCharacterPose>(&manager, name);
    if (!pose) return nullptr;
    pose->Construct(from);
    // Construct returns nothing, so its outcome is read back here: a scene or character that could
    // not be made shows up as a null GetCharacter.
    if (!pose->GetRootProperty().IsValid() || !pose->GetCharacter()) {
        // Destruct has to come first, because the destructor is defaulted and would not release
        // the pose scene.
        pose->Destruct(false);
        FbxObject::DestroyObject(pose);
        return nullptr;
    }
    pose->SetObjectFlags(kInitialized, true);
    return pose;
}

FbxCharacterPose* FbxCharacterPose::AllocateBare(FbxManager& manager, const char* name) {
    return FbxAllocateBareObject<FbxCharacterPose>(manager, name);
}

FbxCharacterPose::FbxCharacterPose(FbxManager* manager, const char* name)
    : FbxObject(manager, name), mPoseScene(nullptr) {}

FbxCharacterPose::~FbxCharacterPose() = default;

void FbxCharacterPose::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    // An invalid root property leaves mPoseScene null, and Allocate then turns that into a failed
    // creation.
    if (!GetRootProperty().IsValid()) return;
    mPoseScene = FbxScene::Create(GetManager(), "");
    Reset();
}

void FbxCharacterPose::Reset() {
    if (!mPoseScene) return;
    mPoseScene->Clear();
    static_cast<void>(mPoseScene->CreateCharacter(kPoseCharacterName));
}

void FbxCharacterPose::DestroyPoseScene() {
    if (!mPoseScene) return;
    FbxProperty& root = mPoseScene->GetRootProperty();
    // Takes source 0 each time, since the list closes up as sources go: with one removed per
    // round, a count of 3 runs 3, 2, 1, 0.
    for (int count = root.GetSrcObjectCount(); count > 0;) {
        root.GetSrcObject(0)->Destroy();
        const int left = root.GetSrcObjectCount();
        if (left >= count) break;  // a source that stays would be destroyed twice
        count = left;
    }
    mPoseScene->Destroy();
    mPoseScene = nullptr;
}

void FbxCharacterPose::Destruct(bool recursive) {
    // Under the global flag the scene is listed for destruction by whoever
    // tears everything down, so the pose only forgets it.
    if (!FbxGetObjectGlobalFlag()) DestroyPoseScene();
    mPoseScene = nullptr;
    FbxObject::Destruct(recursive);
}

FbxCharacter* FbxCharacterPose::GetCharacter() const {
    if (!mPoseScene) return nullptr;
    return FbxCast<FbxCharacter>(mPoseScene->GetRootProperty().GetSrcObjectOfClass(FbxCharacter::ClassId, 0));
}

FbxNode* FbxCharacterPose::GetRootNode() const {
    return mPoseScene ? mPoseScene->GetRootNode() : nullptr;
}

FbxObject& FbxCharacterPose::Copy(const FbxObject& other) {
    // Without this test, copying a pose onto itself would destroy its own scene below.
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    if (FbxCharacter* character = GetCharacter()) character->Destroy();
    if (mPoseScene) mPoseScene->Destroy();
    mPoseScene = nullptr;
    return *this;
}

void FbxCharacterPose::ReplacePoseScene(FbxScene* scene) {
    if (mPoseScene) mPoseScene->Destroy();
    mPoseScene = scene;
}

FbxObject* FbxCharacterPose::Clone(int cloneType, FbxObject* container, FbxObjectMap* cloneSet) const {
    if (cloneType != 0) return FbxObject::Clone(cloneType, container, cloneSet);
    if (cloneSet) {
        // A pose already cloned through this map gives back that clone, so no second one is made.
        const auto* record = cloneSet->Find(const_cast<FbxCharacterPose*>(this));
        if (record && FbxIsA<FbxCharacterPose>(record->GetValue().mClone)) return record->GetValue().mClone;
    }
    FbxManager* manager = GetManager();
    FbxObject* object = manager ? manager->CreateObjectOfClass(GetClassId(), GetName(), container) : nullptr;
    FbxCharacterPose* clone = FbxCast<FbxCharacterPose>(object);
    if (!clone) {
        if (object) object->Destroy();
        return nullptr;
    }
    // The new object arrives with a scene of its own, and Copy drops it; a cloned scene attached
    // any earlier would be lost here.
    clone->Copy(*this);
    if (cloneSet) {
        if (auto* record = cloneSet->Find(const_cast<FbxCharacterPose*>(this)))
            record->GetValue().mClone = clone;
    }
    // No map is handed on, so the clones made inside the scene are not entered in the caller's
    // cloneSet.
    FbxObject* scene = mPoseScene ? mPoseScene->Clone(0, nullptr, nullptr) : nullptr;
    FbxScene* sceneClone = FbxCast<FbxScene>(scene);
    if (scene && !sceneClone) scene->Destroy();
    clone->ReplacePoseScene(sceneClone);
    return clone;
}

FbxNode* FbxCharacterPose::LinkedNode(int nodeId) const {
    FbxCharacter* character = GetCharacter();
    FbxCharacterLink link;
    // A negative id wraps to a large unsigned one, -1 to 4294967295, and fails as out of range.
    if (!character || !character->GetCharacterLink(static_cast<unsigned int>(nodeId), &link)) return nullptr;
    return link.mNode;
}

bool FbxCharacterPose::GetOffset(int nodeId, FbxAffineMatrix& out) const {
    FbxCharacter* character = GetCharacter();
    FbxCharacterLink link;
    if (!character || !character->GetCharacterLink(static_cast<unsigned int>(nodeId), &link)) return false;
    // Needs no node: a link with only a name still yields its offset, where LinkedNode returns
    // null.
    out.SetTRS(link.mOffsetT, link.mOffsetR, link.mOffsetS);
    return true;
}

bool FbxCharacterPose::GetLocalPosition(int nodeId, FbxVector4& translation, FbxVector4& rotation,
                                        FbxVector4& scaling) const {
    FbxNode* node = LinkedNode(nodeId);
    if (!node) return false;
    translation = node->EvaluateLocalTranslation(FbxTimeInfinite, eFbxSourcePivot, false, false);
    rotation = node->EvaluateLocalRotation(FbxTimeInfinite, eFbxSourcePivot, false, false);
    scaling = node->EvaluateLocalScaling(FbxTimeInfinite, eFbxSourcePivot, false, false);
    return true;
}

bool FbxCharacterPose::GetGlobalPosition(int nodeId, FbxAffineMatrix& out) const {
    FbxNode* node = LinkedNode(nodeId);
    if (!node) return false;
    out = node->EvaluateGlobalTransform(FbxTimeInfinite, eFbxSourcePivot, false, false);
    return true;
}

}  // namespace orvan
