/*
 * Implements the scene, a document that owns its objects as members and keeps a few fixed parts
 * beside them: root node, light and camera settings, global settings and evaluator. Typed queries
 * turn a class row into a criteria and ask the document for matching members, so the scene keeps
 * no lists per class. Allocate builds a scene and gives it up unless its fixed parts are there;
 * Destruct takes it apart, while DestroyFast first works out which objects only the scene uses and
 * destroys them as a closed group. Time-warp sets are shared between copied scenes and counted by
 * their users.
 */
#include "scene/scene.h"

#include <cfloat>
#include <cstring>

#include "animation/evaluation/anim_eval_classic.h"
#include "animation/evaluation/anim_evaluator.h"
#include "animation/evaluation/anim_stack.h"
#include "animation/evaluation/global_light_settings.h"
#include "core/alloc.h"
#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/control_set_plug.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/generic_node.h"
#include "geometry/geometry.h"
#include "geometry/mesh.h"
#include "geometry/nurbs_surface.h"
#include "geometry/pose.h"
#include "nodes/global_camera_settings.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "nodes/node_bounding_box.h"
#include "object/clone_manager.h"
#include "object/criteria.h"
#include "scene/class_registry.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "scene/thumbnail.h"
#include "shading/surface_material.h"
#include "shading/texture.h"
#include "shading/video.h"

namespace orvan {

FbxClassId FbxScene::ClassId;

namespace {

const char kRootNodeName[] = "RootNode";
const char kGlobalSettingsName[] = "GlobalSettings";
const char kEvaluatorName[] = "FbxKitSceneEvaluator";

// A class that is not registered gives an empty criteria, so callers must test GetQuery before
// using the result.
FbxCriteria CriteriaOf(FbxKitClass row) {
    const FbxClassId classId = FbxGetKitClassId(row);
    return classId.IsValid() ? FbxCriteria::ObjectType(classId) : FbxCriteria();
}

bool IsOfRow(const FbxObject* object, FbxKitClass row) {
    const FbxClassId classId = FbxGetKitClassId(row);
    return object && classId.IsValid() && object->IsRuntime(classId);
}

// A class whose row has an allocator can be made: a missing object of it
// then means memory ran out, not that the class is not built.
bool IsCreatable(FbxKitClass row) {
    const FbxClassId classId = FbxGetKitClassId(row);
    return classId.IsValid() && classId.GetClassIdInfo()->mAllocator != nullptr;
}

// The typed queries answer 0 and null when the class is unknown (an empty
// criteria matches nothing).
int CountOf(const FbxScene& scene, FbxKitClass row) {
    const FbxCriteria criteria = CriteriaOf(row);
    return criteria.GetQuery() ? scene.GetMemberCount(criteria) : 0;
}

FbxObject* MemberOf(const FbxScene& scene, FbxKitClass row, int index) {
    // The index counts only members of the class asked for, not positions in the whole member
    // list.
    const FbxCriteria criteria = CriteriaOf(row);
    if (!criteria.GetQuery() || index < 0) return nullptr;
    return scene.GetMember(criteria, index);
}

FbxObject* FindOf(const FbxScene& scene, FbxKitClass row, const char* name, int startIndex) {
    if (!name) return nullptr;
    const int count = CountOf(scene, row);
    // A negative start counts as 0, and a start at or past the count finds nothing. Names are
    // compared exactly, and the first match from the start on wins.
    for (int i = startIndex < 0 ? 0 : startIndex; i < count; ++i) {
        FbxObject* member = MemberOf(scene, row, i);
        if (member && std::strcmp(member->GetName(), name) == 0) return member;
    }
    return nullptr;
}

template <typename T>
void FillArrayOf(const FbxScene& scene, FbxKitClass row, FbxArray<T*>& array) {
    array.Clear();
    const int count = CountOf(scene, row);
    // The array stays empty when nothing matches or it cannot grow. Otherwise its positions equal
    // the member indexes, with null where the cast does not hold.
    if (count <= 0 || !array.Resize(count)) return;
    for (int i = 0; i < count; ++i) array[i] = FbxCast<T>(MemberOf(scene, row, i));
}

// Looks at the root property only, but in both directions and at objects and properties alike.
int TotalConnections(const FbxObject* object) {
    const FbxProperty& root = object->GetRootProperty();
    return root.GetSrcObjectCount() + root.GetSrcPropertyCount() + root.GetDstObjectCount() +
           root.GetDstPropertyCount();
}

// Every destination connection of every property of the object, to
// objects and to properties alike.
int DestinationConnections(const FbxObject* object) {
    int count =
        object->GetRootProperty().GetDstObjectCount() + object->GetRootProperty().GetDstPropertyCount();
    // The root property was counted above; this walk adds the object's other properties.
    // DestroyFast relies on the total being complete, as it decides from it whether anyone else
    // still uses an object.
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        count += p.GetDstObjectCount() + p.GetDstPropertyCount();
    return count;
}

// Clearing destroys the members recursively, and an object destroyed that
// way takes along the sources it may destroy: the links through which
// `keep` would go too are cut, so that the root node and the evaluator
// survive whatever members used them.
void ShieldFromRecursiveDestruction(const FbxManager* manager, FbxObject* keep) {
    if (!manager || !keep) return;
    FbxProperty root = keep->GetRootProperty();
    // Goes backwards, because every cut shortens the list being walked.
    for (int i = root.GetDstObjectCount() - 1; i >= 0; --i) {
        FbxObject* destination = root.GetDstObject(i);
        if (destination && manager->CanDestroySourceObject(destination, keep, true))
            root.DisconnectDstObject(destination);
    }
}

using FbxObjectCountMap = FbxMap<FbxObject*, int>;
using FbxObjectPointerSet = FbxSet<FbxObject*>;

}  // namespace

// ---- Creation

FbxScene* FbxScene::Create(FbxManager* manager, const char* name) {
    // The manager makes the object through the allocator bound to ClassId, which is Allocate
    // below, so the binding at the end of these sources has to come first.
    return manager ? static_cast<FbxScene*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxScene* FbxScene::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxScene*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxObject* FbxScene::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    FbxScene* scene = FbxConstructNew<FbxScene>(&manager, name);
    if (!scene) return nullptr;
    // Construct reports nothing, so success is judged below by which parts exist.
    scene->Construct(from);
    // A scene without its fixed parts would break every caller that relies
    // on them, so it is taken apart again, members and all.
    const bool whole = scene->GetRootProperty().IsValid() && scene->mRootNode &&
                       scene->mGlobalLightSettings && scene->mGlobalCameraSettings &&
                       (scene->GetGlobalSettings() || !IsCreatable(kFbxClassGlobalSettings)) &&
                       (scene->mAnimEvaluator || !IsCreatable(kFbxClassAnimEvalClassic));
    if (!whole) {
        // Destruct must come before DestroyObject: it takes down the members and settings made so
        // far.
        scene->Destruct(true);
        FbxObject::DestroyObject(scene);
        return nullptr;
    }
    // Set last, so that only a complete scene carries the flag.
    scene->SetObjectFlags(FbxObject::kInitialized, true);
    return scene;
}

FbxScene::FbxScene(FbxManager* manager, const char* name)
    : FbxDocument(manager, name),
      mRootNode(nullptr),
      mGlobalLightSettings(nullptr),
      mGlobalCameraSettings(nullptr),
      mAnimEvaluator(nullptr),
      mCurrentAnimStack(nullptr),
      mTimeWarpSets(20) {}

FbxScene::~FbxScene() {
    // Destruct normally did both; a scene that never got that far still
    // gives its records back.
    DestroySettings();
    ReleaseTimeWarpSets();
}

void FbxScene::Construct(const FbxObject* from) {
    FbxDocument::Construct(from);
    // Without a valid root property no member can be connected, so building stops and Allocate
    // rejects the scene.
    if (!GetRootProperty().IsValid()) return;
    if (!CreateFixedParts()) return;
    // From a source scene only the settings are taken over here. Members are cloned by Clone, and
    // time-warp sets are shared by Copy.
    const FbxScene* source = from ? dynamic_cast<const FbxScene*>(from) : nullptr;
    if (!source || source == this) return;
    if (source->mGlobalLightSettings) *mGlobalLightSettings = *source->mGlobalLightSettings;
    if (source->mGlobalCameraSettings) *mGlobalCameraSettings = *source->mGlobalCameraSettings;
    FbxGlobalSettings* mine = GetGlobalSettings();
    const FbxGlobalSettings* theirs = source->GetGlobalSettings();
    if (mine && theirs) mine->Copy(*theirs);
}

// Stops at the first part that cannot be made. Later parts then keep their null pointers, which is
// what Allocate checks for.
bool FbxScene::CreateFixedParts() {
    FbxManager* manager = GetManager();
    if (!manager) return false;
    mRootNode = FbxNode::Create(this, kRootNodeName);
    if (!mRootNode) return false;
    mGlobalLightSettings = FbxConstructNew<FbxGlobalLightSettings>();
    if (!mGlobalLightSettings) return false;
    mGlobalCameraSettings = FbxConstructNew<FbxGlobalCameraSettings>(manager, this);
    if (!mGlobalCameraSettings) return false;
    // No pointer is kept: GetGlobalSettings finds this object by its class among the members.
    if (IsCreatable(kFbxClassGlobalSettings) && !FbxGlobalSettings::Create(this, kGlobalSettingsName))
        return false;
    if (!CreateEvaluator()) return false;
    mCurrentAnimStack = nullptr;
    return true;
}

bool FbxScene::CreateEvaluator() {
    // A class without an allocator is no failure; the scene then has no evaluator, and code that
    // uses it must expect null.
    if (!IsCreatable(kFbxClassAnimEvalClassic)) return true;
    mAnimEvaluator = FbxAnimEvalClassic::Create(this, kEvaluatorName);
    return mAnimEvaluator != nullptr;
}

// Both pointers are cleared, so the second call, from the destructor, finds nothing left to
// destroy.
void FbxScene::DestroySettings() {
    FbxDestroyAndFree(mGlobalLightSettings);
    mGlobalLightSettings = nullptr;
    FbxDestroyAndFree(mGlobalCameraSettings);
    mGlobalCameraSettings = nullptr;
}

// Needs the document information, so both teardown paths call it before they destroy any members.
void FbxScene::DestroyThumbnailIfUnused() {
    FbxDocumentInfo* info = GetDocumentInfo();
    FbxThumbnail* thumbnail = info ? info->GetSceneThumbnail() : nullptr;
    // Only the information object may still use it.
    if (thumbnail && TotalConnections(thumbnail) <= 1) thumbnail->Destroy(false);
}

void FbxScene::Destruct(bool recursive) {
    // Both only point at members, which are about to be destroyed, so they are dropped first and
    // not destroyed here.
    mAnimEvaluator = nullptr;
    mCurrentAnimStack = nullptr;
    DestroySettings();
    ReleaseTimeWarpSets();
    DestroyThumbnailIfUnused();
    if (recursive && GetRootProperty().IsValid()) {
        // Each member is destroyed on its own, not recursively, because the loop reaches the other
        // members anyway.
        DestroyMembers(false);
    }
    mRootNode = nullptr;
    FbxDocument::Destruct(recursive);
}

void FbxScene::DestroyMembers(bool recursive) {
    // Takes the first member each time, as the list shrinks under the loop. One recursive call may
    // remove several: from 10 members to 7, the loop goes on with 7.
    for (int count = GetMemberCount(); count > 0;) {
        FbxObject* first = GetMember(0);
        if (!first) break;
        first->Destroy(recursive);
        const int left = GetMemberCount();
        if (left >= count) break;  // a member that stays would be destroyed twice
        count = left;
    }
}

// ---- Clearing

void FbxScene::Clear() {
    // The stack is a member and is destroyed below, so the pointer must not outlive it.
    mCurrentAnimStack = nullptr;
    // The root node and the evaluator are taken out of the member list for the time being, so
    // DestroyMembers does not meet them. They return further down as the same objects, and
    // pointers to them stay valid.
    if (mRootNode) RemoveMember(mRootNode);
    if (mAnimEvaluator) RemoveMember(mAnimEvaluator);
    // Leaving the member list is not enough, as a member destroyed recursively could still take
    // them along as its sources.
    ShieldFromRecursiveDestruction(GetManager(), mRootNode);
    ShieldFromRecursiveDestruction(GetManager(), mAnimEvaluator);
    if (mGlobalCameraSettings) mGlobalCameraSettings->RestoreDefaultSettings();
    DestroyMembers(true);
    if (mGlobalLightSettings) mGlobalLightSettings->RestoreDefaultSettings();
    // Otherwise the name would go on selecting a stack that is gone.
    if (mActiveAnimStackName.IsValid()) mActiveAnimStackName.Set(FbxString());
    DestroyTakeInfos();
    FbxDocument::Clear();
    if (mRootNode) AddMember(mRootNode);
    if (mAnimEvaluator) {
        // Reset because the objects it evaluated have been destroyed.
        mAnimEvaluator->Reset();
        AddMember(mAnimEvaluator);
    } else {
        // A scene that had no evaluator gets another chance to make one; failing again is
        // accepted.
        CreateEvaluator();
    }
    if (FbxManager* manager = GetManager()) {
        // The former global settings were a member and went with the others, so a fresh object
        // takes their place. If it cannot be added it is destroyed, as nothing else would hold it.
        FbxGlobalSettings* settings = FbxGlobalSettings::Create(manager, kGlobalSettingsName);
        if (settings && !AddMember(settings)) settings->Destroy();
        // Only one that exists is reset: clearing makes none.
        if (FbxAnimEvaluator* evaluator = manager->FindDefaultEvaluator()) evaluator->Reset();
    }
}

// ---- Copy and clone

FbxObject& FbxScene::Copy(const FbxObject& other) {
    // Copying a scene onto itself or from another class changes nothing. This also makes the
    // static cast below valid.
    if (!IsDistinctSameClass(&other)) return *this;
    FbxDocument::Copy(other);
    const FbxScene& source = static_cast<const FbxScene&>(other);
    if (mGlobalLightSettings && source.mGlobalLightSettings)
        *mGlobalLightSettings = *source.mGlobalLightSettings;
    if (mGlobalCameraSettings && source.mGlobalCameraSettings)
        *mGlobalCameraSettings = *source.mGlobalCameraSettings;
    // Either scene may lack global settings when their class cannot be made; the copy then skips
    // them.
    FbxGlobalSettings* mine = GetGlobalSettings();
    const FbxGlobalSettings* theirs = source.GetGlobalSettings();
    if (mine && theirs) mine->Copy(*theirs);

    // This scene's old shares go first, so the map afterwards holds exactly what could be taken
    // from the source.
    ReleaseTimeWarpSets();
    for (int i = 0; i < source.mTimeWarpSets.GetCount(); ++i) {
        const char* take = nullptr;
        // The map stores pointers as integers. Both scenes end up with the same record, so a
        // change made through one shows in the other.
        FbxTimeWarpSet* set = reinterpret_cast<FbxTimeWarpSet*>(source.mTimeWarpSets.GetAt(i, &take));
        // The count is taken only for a share that was really recorded.
        if (set && mTimeWarpSets.Add(take, reinterpret_cast<uintptr_t>(set)) != 0) ++set->mUseCount;
    }
    return *this;
}

FbxObject* FbxScene::Clone(int, FbxObject* container, FbxObjectMap* cloneSet) const {
    // The clone is made in stages: an empty scene with its own fixed parts, then settings by Copy,
    // then all members as one set, so that links between them can be carried over together. A
    // failure while gathering or cloning the set destroys the new scene and answers null.
    FbxManager* manager = GetManager();
    if (!manager) return nullptr;
    FbxScene* clone = static_cast<FbxScene*>(manager->CreateObjectOfClass(GetClassId(), GetName()));
    if (!clone) return nullptr;
    clone->Copy(*this);
    if (clone->mRootNode) {
        FbxNode* ownRoot = clone->mRootNode;
        // The source's root node is cloned along with the other members, so the one the new scene
        // was born with has to go. The pointer is cleared first so that it never refers to a
        // destroyed node.
        clone->mRootNode = nullptr;
        ownRoot->Destroy();
    }

    FbxObjectMap localSet;
    // A caller's set is extended in place, which lets the caller look up afterwards which clone
    // belongs to which source.
    FbxObjectMap& set = cloneSet ? *cloneSet : localSet;
    // Entries that already had a clone keep it; the others are this clone's
    // own and must not point at destroyed objects when it fails.
    FbxArray<FbxObject*> kept;
    FbxCloneManager cloneManager;
    const FbxCloneEntry entry(FbxCloneEntry::kSourceClone, 0, 0);
    const FbxCriteria anyObject = FbxCriteria::ObjectType(FbxObject::ClassId);
    bool ok = anyObject.GetQuery() != nullptr;

    FbxArray<FbxObject*> leftOut;
    FbxArray<FbxObject*> extras;
    // The new scene has its own global settings and its own evaluator: a
    // cloned second evaluator would only be a stray member.
    const FbxObject* ownSettings = GetGlobalSettings();
    for (int i = 0; ok && i < GetMemberCount(); ++i) {
        FbxObject* member = GetMember(i);
        if (!member || member == ownSettings || member == mAnimEvaluator) continue;
        // Geometry dependencies are not entered as members of their own; they are noted so that
        // they can be taken out again below.
        if (cloneManager.IsGeometryDependency(member)) {
            if (leftOut.Add(member) < 0) ok = false;
        } else if (!cloneManager.LookForIndirectDependencies(member, set, extras)) {
            ok = false;
        }
        // A member already in the set came in as a dependent of an earlier one or from the caller,
        // and is not entered twice.
        if (ok && !set.Find(member)) {
            ok = cloneManager.AddDependents(set, member, entry, anyObject) && set.Insert(member, entry).first;
        }
    }
    // Done after the walk, because AddDependents for a later member may have brought a left-out
    // object into the set.
    for (int i = 0; ok && i < leftOut.GetCount(); ++i) set.Remove(leftOut[i]);
    // Extras go in last, after the removals, so an object that is both left out and an extra ends
    // up in the set.
    for (int i = 0; ok && i < extras.GetCount(); ++i) {
        FbxObject* extra = extras[i];
        ok = cloneManager.AddDependents(set, extra, entry, anyObject) &&
             (set.Find(extra) || set.Insert(extra, entry).first);
    }
    // Notes the entries that had a clone before CloneSet runs; afterwards they could not be told
    // from new ones.
    for (auto& record : set)
        if (ok && record.GetValue().mClone && kept.Add(record.GetKey()) < 0) ok = false;
    if (ok) ok = cloneManager.CloneSet(set, clone);

    if (!ok) {
        for (auto& record : set)
            if (kept.Find(record.GetKey()) < 0) record.GetValue().mClone = nullptr;
        // Recursive, so the members cloned so far go with the unfinished scene.
        clone->Destroy(true);
        return nullptr;
    }
    // Connected only once it is complete, so the container never sees a half-built scene.
    if (container && !container->GetRootProperty().ConnectSrcObject(clone)) {
        clone->Destroy(true);
        return nullptr;
    }
    // The cloned root is recognised by its name. Should the object found not be a node, the clone
    // is left without a root node.
    FbxObject* root = clone->FindMember(FbxCriteria::ObjectType(FbxObject::ClassId), kRootNodeName);
    clone->mRootNode = IsOfRow(root, kFbxClassNode) ? static_cast<FbxNode*>(root) : nullptr;
    return clone;
}

// ---- Fixed parts

FbxGlobalSettings* FbxScene::GetGlobalSettings(int index) const {
    // Answers null when the class is unknown or the index is negative. The static cast holds
    // because the criteria lets only this class through.
    return static_cast<FbxGlobalSettings*>(MemberOf(*this, kFbxClassGlobalSettings, index));
}

bool FbxScene::ConvertOldVersionInheritTypes() {
    return FbxVisitSubtree(mRootNode, [](FbxNode* node) {
        FbxNode* parent = node->GetParent();
        // Changes only old-version nodes that have a skeleton under a parent without one, and of
        // those only inherit type 2, which becomes 1.
        if (node->IsOldVersion() && node->GetSkeleton() && parent && !parent->GetSkeleton()) {
            int type = 0;
            node->GetInheritType(&type);
            if (type == 2) node->SetInheritType(1);
        }
        // True keeps the walk going, so the whole subtree is visited.
        return true;
    });
}

FbxAnimStack* FbxScene::GetCurrentAnimStack() {
    // The choice is made once and remembered until SetCurrentAnimStack or Clear changes it.
    if (mCurrentAnimStack) return mCurrentAnimStack;
    const int count = CountOf(*this, kFbxClassAnimStack);
    // The active name matters only when there is a choice. With stacks "Walk" and "Run" and the
    // active name "Run", the second is taken.
    if (count > 1) {
        const FbxString active = mActiveAnimStackName.IsValid() ? mActiveAnimStackName.Get() : FbxString();
        for (int i = 0; i < count && !mCurrentAnimStack; ++i) {
            FbxObject* stack = MemberOf(*this, kFbxClassAnimStack, i);
            if (stack && std::strcmp(stack->GetName(), active.Buffer()) == 0)
                mCurrentAnimStack = static_cast<FbxAnimStack*>(stack);
        }
    }
    // Reached with a single stack or when no name matched: the first stack is used, or null when
    // there is none.
    if (!mCurrentAnimStack)
        mCurrentAnimStack = static_cast<FbxAnimStack*>(MemberOf(*this, kFbxClassAnimStack, 0));
    return mCurrentAnimStack;
}

void FbxScene::SetCurrentAnimStack(FbxAnimStack* stack) {
    // Setting the same stack again keeps the evaluator's state; a real change resets it. After
    // null is set, GetCurrentAnimStack chooses afresh.
    if (stack == mCurrentAnimStack) return;
    mCurrentAnimStack = stack;
    if (mAnimEvaluator) mAnimEvaluator->Reset();
}

// ---- Typed members

int FbxScene::GetNodeCount() const {
    return CountOf(*this, kFbxClassNode);
}
FbxNode* FbxScene::GetNode(int index) const {
    return static_cast<FbxNode*>(MemberOf(*this, kFbxClassNode, index));
}

FbxNode* FbxScene::FindNodeByName(const FbxString& name) const {
    // Searches from the first node, so of several nodes with the same name the first is found.
    return static_cast<FbxNode*>(FindOf(*this, kFbxClassNode, name.Buffer(), 0));
}

bool FbxScene::AddNode(FbxNode* node) {
    return mRootProperty.ConnectSrcObject(node);
}
// Only cuts the connection; the node is not destroyed. The other Remove methods by pointer work
// the same way.
bool FbxScene::RemoveNode(FbxNode* node) {
    return mRootProperty.DisconnectSrcObject(node);
}

int FbxScene::GetNodeAttributeCount() const {
    return CountOf(*this, kFbxClassNodeAttribute);
}
FbxNodeAttribute* FbxScene::GetNodeAttribute(int index) const {
    return static_cast<FbxNodeAttribute*>(MemberOf(*this, kFbxClassNodeAttribute, index));
}
bool FbxScene::AddNodeAttribute(FbxNodeAttribute* attribute) {
    return mRootProperty.ConnectSrcObject(attribute);
}
bool FbxScene::RemoveNodeAttribute(FbxNodeAttribute* attribute) {
    return mRootProperty.DisconnectSrcObject(attribute);
}

int FbxScene::GetGeometryCount() const {
    return CountOf(*this, kFbxClassGeometry);
}
FbxGeometry* FbxScene::GetGeometry(int index) const {
    return static_cast<FbxGeometry*>(MemberOf(*this, kFbxClassGeometry, index));
}
bool FbxScene::AddGeometry(FbxGeometry* geometry) {
    return mRootProperty.ConnectSrcObject(geometry);
}
bool FbxScene::RemoveGeometry(FbxGeometry* geometry) {
    return mRootProperty.DisconnectSrcObject(geometry);
}

int FbxScene::GetNurbsSurfaceCount() const {
    return CountOf(*this, kFbxClassNurbsSurface);
}
FbxNurbsSurface* FbxScene::GetNurbsSurface(int index) const {
    return FbxCast<FbxNurbsSurface>(MemberOf(*this, kFbxClassNurbsSurface, index));
}

// Adds up uses, not surfaces: three surfaces used by 2, 0 and 1 nodes give 3, and a surface shared
// by two nodes counts twice.
int FbxScene::GetNurbsSurfaceNodeCount() const {
    int total = 0;
    const int count = GetNurbsSurfaceCount();
    for (int i = 0; i < count; ++i)
        if (const FbxNurbsSurface* surface = GetNurbsSurface(i)) total += surface->GetSourceNodeCount();
    return total;
}

int FbxScene::GetMaterialCount() const {
    return CountOf(*this, kFbxClassSurfaceMaterial);
}
FbxSurfaceMaterial* FbxScene::GetMaterial(int index) const {
    return FbxCast<FbxSurfaceMaterial>(MemberOf(*this, kFbxClassSurfaceMaterial, index));
}
FbxSurfaceMaterial* FbxScene::FindMaterialByName(const char* name, int startIndex) const {
    return FbxCast<FbxSurfaceMaterial>(FindOf(*this, kFbxClassSurfaceMaterial, name, startIndex));
}
bool FbxScene::AddMaterial(FbxSurfaceMaterial* material) {
    return mRootProperty.ConnectSrcObject(material);
}
bool FbxScene::RemoveMaterial(FbxSurfaceMaterial* material) {
    return mRootProperty.DisconnectSrcObject(material);
}

int FbxScene::GetTextureCount() const {
    return CountOf(*this, kFbxClassTexture);
}
FbxTexture* FbxScene::GetTexture(int index) const {
    return FbxCast<FbxTexture>(MemberOf(*this, kFbxClassTexture, index));
}
FbxTexture* FbxScene::FindTextureByName(const char* name, int startIndex) const {
    return FbxCast<FbxTexture>(FindOf(*this, kFbxClassTexture, name, startIndex));
}
bool FbxScene::AddTexture(FbxTexture* texture) {
    return mRootProperty.ConnectSrcObject(texture);
}
bool FbxScene::RemoveTexture(FbxTexture* texture) {
    return mRootProperty.DisconnectSrcObject(texture);
}

int FbxScene::GetVideoCount() const {
    return CountOf(*this, kFbxClassVideo);
}
FbxVideo* FbxScene::GetVideo(int index) const {
    return FbxCast<FbxVideo>(MemberOf(*this, kFbxClassVideo, index));
}
bool FbxScene::AddVideo(FbxVideo* video) {
    return mRootProperty.ConnectSrcObject(video);
}
bool FbxScene::RemoveVideo(FbxVideo* video) {
    return mRootProperty.DisconnectSrcObject(video);
}

int FbxScene::GetGenericNodeCount() const {
    return CountOf(*this, kFbxClassGenericNode);
}
FbxGenericNode* FbxScene::GetGenericNode(int index) const {
    return FbxCast<FbxGenericNode>(MemberOf(*this, kFbxClassGenericNode, index));
}
FbxGenericNode* FbxScene::FindGenericNodeByName(const char* name, int startIndex) const {
    return FbxCast<FbxGenericNode>(FindOf(*this, kFbxClassGenericNode, name, startIndex));
}
bool FbxScene::AddGenericNode(FbxGenericNode* node) {
    return mRootProperty.ConnectSrcObject(node);
}
bool FbxScene::RemoveGenericNode(FbxGenericNode* node) {
    return mRootProperty.DisconnectSrcObject(node);
}

// Answers the new member's index within its class, or -1 when the object cannot be made or added.
int FbxScene::CreateMemberOfClass(int row, const char* name) {
    const FbxKitClass kitRow = static_cast<FbxKitClass>(row);
    FbxManager* manager = GetManager();
    FbxObject* object = manager ? manager->CreateObjectOfClass(FbxGetKitClassId(kitRow), name) : nullptr;
    if (!object) return -1;
    if (!AddMember(object)) {
        // Without a scene to hold it, the object would stay behind unused in the manager.
        object->Destroy();
        return -1;
    }
    // A new member comes last in its class: with three there before, the count is now 4 and the
    // index 3.
    return CountOf(*this, kitRow) - 1;
}

void FbxScene::DestroyMemberOfClass(int row, int index) {
    // An index without a member does nothing. Later members of the class move down by one, so
    // indexes kept by callers are then out of date.
    if (FbxObject* member = MemberOf(*this, static_cast<FbxKitClass>(row), index)) member->Destroy(false);
}

int FbxScene::GetCharacterCount() const {
    return CountOf(*this, kFbxClassCharacter);
}
FbxCharacter* FbxScene::GetCharacter(int index) const {
    return FbxCast<FbxCharacter>(MemberOf(*this, kFbxClassCharacter, index));
}
// The answer can be passed to GetCharacter and DestroyCharacter, as long as no earlier character
// leaves the scene; -1 means failure.
int FbxScene::CreateCharacter(const char* name) {
    return CreateMemberOfClass(kFbxClassCharacter, name);
}
void FbxScene::DestroyCharacter(int index) {
    DestroyMemberOfClass(kFbxClassCharacter, index);
}

int FbxScene::GetControlSetPlugCount() const {
    return CountOf(*this, kFbxClassControlSetPlug);
}
FbxControlSetPlug* FbxScene::GetControlSetPlug(int index) const {
    return FbxCast<FbxControlSetPlug>(MemberOf(*this, kFbxClassControlSetPlug, index));
}
int FbxScene::CreateControlSetPlug(const char* name) {
    return CreateMemberOfClass(kFbxClassControlSetPlug, name);
}
void FbxScene::DestroyControlSetPlug(int index) {
    DestroyMemberOfClass(kFbxClassControlSetPlug, index);
}

int FbxScene::GetCharacterPoseCount() const {
    return CountOf(*this, kFbxClassCharacterPose);
}
FbxCharacterPose* FbxScene::GetCharacterPose(int index) const {
    return FbxCast<FbxCharacterPose>(MemberOf(*this, kFbxClassCharacterPose, index));
}
int FbxScene::CreateCharacterPose(const char* name) {
    return CreateMemberOfClass(kFbxClassCharacterPose, name);
}
void FbxScene::DestroyCharacterPose(int index) {
    DestroyMemberOfClass(kFbxClassCharacterPose, index);
}

int FbxScene::GetPoseCount() const {
    return CountOf(*this, kFbxClassPose);
}
FbxPose* FbxScene::GetPose(int index) const {
    return FbxCast<FbxPose>(MemberOf(*this, kFbxClassPose, index));
}
bool FbxScene::AddPose(FbxPose* pose) {
    return mRootProperty.ConnectSrcObject(pose);
}

bool FbxScene::RemovePose(int index) {
    // Looks the pose up first, so an index without a pose answers false. The pose is disconnected,
    // not destroyed.
    FbxObject* pose = MemberOf(*this, kFbxClassPose, index);
    return pose && mRootProperty.DisconnectSrcObject(pose);
}

int FbxScene::GetAnimStackCount() const {
    return CountOf(*this, kFbxClassAnimStack);
}
FbxAnimStack* FbxScene::GetAnimStack(int index) const {
    return static_cast<FbxAnimStack*>(MemberOf(*this, kFbxClassAnimStack, index));
}

// Replaces the contents of the array; the textures still belong to the scene.
void FbxScene::FillTextureArray(FbxArray<FbxTexture*>& textures) const {
    FillArrayOf(*this, kFbxClassTexture, textures);
}

void FbxScene::FillMaterialArray(FbxArray<FbxSurfaceMaterial*>& materials) const {
    FillArrayOf(*this, kFbxClassSurfaceMaterial, materials);
}

void FbxScene::FillPoseArray(FbxArray<FbxPose*>& poses) const {
    FillArrayOf(*this, kFbxClassPose, poses);
}

// ---- Time-warp sets

FbxTimeWarpSet* FbxScene::AddTakeTimeWarpSet(const char* takeName) {
    if (!takeName) return nullptr;
    FbxTimeWarpSet* set = FbxConstructNew<FbxTimeWarpSet>();
    if (!set) return nullptr;
    // A result of 0 means the map did not take the entry, so the new record has no holder and is
    // freed at once.
    if (mTimeWarpSets.Add(takeName, reinterpret_cast<uintptr_t>(set)) == 0) {
        FbxDestroyAndFree(set);
        return nullptr;
    }
    // This scene's own share. ReleaseTimeWarpSets gives it back, so callers must not free the
    // record.
    ++set->mUseCount;
    return set;
}

FbxTimeWarpSet* FbxScene::GetTakeTimeWarpSet(const char* takeName) {
    // The record is borrowed and may be shared with scenes that were copied from or into this one.
    return takeName ? reinterpret_cast<FbxTimeWarpSet*>(mTimeWarpSets.Find(takeName)) : nullptr;
}

void FbxScene::ReleaseTimeWarpSets() {
    // Every entry leaves this scene's map, also those whose record other
    // scenes still share: a share kept after its release would be released
    // (and the record freed) a second time later.
    for (int i = 0; i < mTimeWarpSets.GetCount(); ++i) {
        FbxTimeWarpSet* set = reinterpret_cast<FbxTimeWarpSet*>(mTimeWarpSets.GetAt(i));
        // A set added to one scene has count 1, and 2 after a copy. The first scene to release
        // leaves 1, and the second brings it to 0 and frees the record.
        if (set && --set->mUseCount <= 0) FbxDestroyAndFree(set);
    }
    mTimeWarpSets.Clear();
}

// ---- Whole-scene operations

bool FbxScene::ComputeBoundingBox(FbxVector4& min, FbxVector4& max, FbxVector4& center, bool selectedOnly,
                                  const FbxTime& time) {
    // Collects the nodes that take part, then merges their boxes. False means there is no box:
    // either no node qualified, none could be evaluated or memory ran out.
    FbxArray<FbxNode*> nodes;
    const int count = GetNodeCount();
    for (int i = 0; i < count; ++i) {
        FbxNode* node = GetNode(i);
        // Hidden nodes never count; with selectedOnly, nodes whose flag is not set drop out too.
        if (!node || (selectedOnly && !node->GetFlag08()) || !node->Show.Get()) continue;
        if (nodes.Add(node) < 0) return false;
    }
    if (nodes.GetCount() == 0) return false;
    center = FbxVector4(0.0, 0.0, 0.0, 0.0);
    // Starts inside out, with the minimum at the largest value and the maximum at the smallest, so
    // the first box replaces both. If no node can be evaluated these values stay in min and max,
    // so the result must be checked first.
    min = FbxVector4(DBL_MAX, DBL_MAX, DBL_MAX, 0.0);
    max = FbxVector4(-DBL_MAX, -DBL_MAX, -DBL_MAX, -0.0);
    bool any = false;
    for (int i = 0; i < nodes.GetCount(); ++i) {
        FbxVector4 nodeMin, nodeMax, nodeCenter;
        // A node without a box of its own is passed over and does not spoil the result of the
        // others.
        if (!FbxNodeEvaluateBoundingBox(nodes[i], nodeMin, nodeMax, nodeCenter, time)) continue;
        any = true;
        for (int c = 0; c < 3; ++c) {
            if (nodeMin[c] < min[c]) min[c] = nodeMin[c];
            if (nodeMax[c] > max[c]) max[c] = nodeMax[c];
        }
    }
    if (!any) return false;
    // Boxes from -1 to 3 and from 2 to 7 along one axis merge to -1 and 7, with the centre at 3.
    // The fourth component comes out as 0.
    for (int c = 0; c < 4; ++c) center[c] = (min[c] + max[c]) / 2.0;
    return true;
}

void FbxScene::SyncShowPropertyForInstances() {
    const int count = GetNodeAttributeCount();
    for (int i = 0; i < count; ++i) {
        FbxNodeAttribute* attribute = GetNodeAttribute(i);
        const int users = attribute ? attribute->GetNodeCount() : 0;
        // An attribute with fewer than two nodes is not shared and has nothing to bring into line.
        if (users < 2) continue;
        bool shown = true;
        for (int n = 0; n < users; ++n)
            if (FbxNode* node = attribute->GetNode(n)) shown = shown && node->Show.Get();
        // One hidden node hides them all: with Show values true, false, true, all three nodes end
        // up false. This needs a second pass, as the common value is known only after every node
        // was read.
        for (int n = 0; n < users; ++n)
            if (FbxNode* node = attribute->GetNode(n)) node->Show.Set(shown);
    }
}

void FbxScene::ConvertNurbsSurfacesToNurbs() {
    FbxGeometryConverter converter(GetManager());
    // The node count is read again on each pass, as a conversion may change the scene's members.
    for (int i = 0; i < GetNodeCount(); ++i) {
        FbxNode* node = GetNode(i);
        FbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        // A surface that cannot be converted stays as it is.
        if (attribute && attribute->GetAttributeType() == eFbxAttributeNurbsSurface)
            (void)converter.ConvertNurbsSurfaceToNurbsOnNode(node);
    }
}

void FbxScene::RemoveNurbsCurveAttributes() {
    for (int i = 0; i < GetNodeCount(); ++i) {
        FbxNode* node = GetNode(i);
        FbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        // The node itself stays in the scene, only without its attribute.
        if (attribute && attribute->GetAttributeType() == eFbxAttributeNurbsCurve)
            node->SetNodeAttribute(nullptr);
    }
}

void FbxScene::ConvertMeshNormalsToControlPoints() {
    for (int i = 0; i < GetNodeCount(); ++i) {
        FbxNode* node = GetNode(i);
        FbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        if (!attribute || attribute->GetAttributeType() != eFbxAttributeMesh) continue;
        FbxMesh* mesh = dynamic_cast<FbxMesh*>(attribute);
        // The test is made afresh for every node, so a mesh shared by several nodes is converted
        // again only if it still has such normals.
        if (mesh && mesh->HasLayer0NormalsByPolygonVertex()) mesh->GenerateNormals(true, true, false);
    }
}

FbxClassId FbxScene::GetNodeAttributeClassId(int attributeType) {
    // Indexed by attribute type, so the order of the rows must not change. Type 4 gives the mesh
    // class, and types 2 and 12 both give the marker class.
    static const FbxKitClass kRows[] = {kFbxClassNodeAttribute,
                                        kFbxClassNull,
                                        kFbxClassMarker,
                                        kFbxClassSkeleton,
                                        kFbxClassMesh,
                                        kFbxClassNurbs,
                                        kFbxClassPatch,
                                        kFbxClassCamera,
                                        kFbxClassCameraStereo,
                                        kFbxClassCameraSwitcher,
                                        kFbxClassLight,
                                        kFbxClassOpticalReference,
                                        kFbxClassMarker,
                                        kFbxClassNurbsCurve,
                                        kFbxClassTrimNurbsSurface,
                                        kFbxClassBoundary,
                                        kFbxClassNurbsSurface,
                                        kFbxClassShape,
                                        kFbxClassLODGroup,
                                        kFbxClassSubDiv,
                                        kFbxClassCachedEffect,
                                        kFbxClassLine};
    const int rowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
    const FbxClassId base = FbxGetKitClassId(kFbxClassNodeAttribute);
    // Types outside the table, like classes that are not registered, fall back to the general
    // attribute class, so the caller gets no error for them.
    if (attributeType < 0 || attributeType >= rowCount) return base;
    const FbxClassId classId = FbxGetKitClassId(kRows[attributeType]);
    return classId.IsValid() ? classId : base;
}

// ---- Fast teardown

void FbxScene::DestroyFast() {
    // Destroys the scene together with everything only it uses, in four steps: find the closed
    // set, cut its links to the outside, destroy its objects, then destroy the scene itself. The
    // scene must not be used after this call.
    FbxManager* manager = GetManager();
    if (manager) {
        // Removals stay deferred from here until all objects are gone; the matching end call comes
        // just before the scene's own memory is given back.
        manager->BeginDeferredRemoval();
        manager->UnregisterObject(this);
    }
    // Settings, time-warp records and an unused thumbnail go first, while the scene's connections
    // are still whole.
    DestroySettings();
    ReleaseTimeWarpSets();
    DestroyThumbnailIfUnused();
    mAnimEvaluator = nullptr;
    mCurrentAnimStack = nullptr;
    mRootNode = nullptr;
    // The flag is global and this method can run nested for inner scenes, so the caller's value is
    // put back at the end.
    const bool savedFlag = FbxGetObjectGlobalFlag();
    FbxSetObjectGlobalFlag(true);

    // The closed set: the scene, its members, and every object reached as a
    // source whose every destination connection comes from the set.
    FbxArray<FbxObject*> order;
    FbxObjectPointerSet inSet;
    FbxObjectCountMap remaining;
    // The scene takes slot 0, which the destroying loop later skips. The order array is both the
    // result and the list of objects still to visit.
    bool ok = inSet.Insert(this).second && order.Add(this) >= 0;
    for (int i = 0; ok && i < GetMemberCount(); ++i) {
        FbxObject* member = GetMember(i);
        if (member && inSet.Insert(member).second) ok = order.Add(member) >= 0;
    }
    // Each connection from a visited object counts one destination of the
    // source off; a source whose count reaches 0 is used only from the set.
    auto countOff = [&](FbxObject* source) {
        // True means the walk goes on; false is kept for running out of memory.
        if (!source || inSet.Find(source)) return true;
        auto* record = remaining.Find(source);
        // The full count is taken when the source is first met. A source with one destination
        // drops to 0 at once and joins the set.
        if (!record) record = remaining.Insert(source, DestinationConnections(source)).first;
        if (!record) return false;
        // With three destinations, two of them from the set, the count ends at 1: someone else
        // uses the object, so it stays alive.
        if (--record->GetValue() > 0) return true;
        return inSet.Insert(source).second && order.Add(source) >= 0;
    };
    // The array grows while it is walked, so sources of newly joined objects are followed too,
    // until nothing more joins.
    for (int next = 0; ok && next < order.GetCount(); ++next) {
        FbxObject* visited = order[next];
        FbxProperty property = visited->GetRootProperty();
        for (bool root = true; ok && property.IsValid(); root = false) {
            for (int s = 0; ok && s < property.GetSrcObjectCount(); ++s)
                ok = countOff(property.GetSrcObject(s));
            for (int s = 0; ok && s < property.GetSrcPropertyCount(); ++s)
                ok = countOff(property.GetSrcProperty(s).GetFbxObject());
            // The root property comes first, then the object's other properties; the root flag
            // tells which step is next.
            property = root ? visited->GetFirstProperty() : visited->GetNextProperty(property);
        }
    }
    // Connections to objects that stay are cut, so the set is closed. A walk
    // that ran out of memory still leaves a closed set of what it found.
    for (int i = 0; i < order.GetCount(); ++i) {
        FbxObject* object = order[i];
        FbxProperty property = object->GetRootProperty();
        for (bool root = true; property.IsValid(); root = false) {
            // All four kinds of connection are cut here, each from the end backwards, because
            // cutting shortens the list.
            for (int s = property.GetSrcPropertyCount() - 1; s >= 0; --s) {
                const FbxProperty source = property.GetSrcProperty(s);
                if (!inSet.Find(source.GetFbxObject())) property.DisconnectSrcProperty(source);
            }
            for (int s = property.GetSrcObjectCount() - 1; s >= 0; --s) {
                FbxObject* source = property.GetSrcObject(s);
                if (!inSet.Find(source)) property.DisconnectSrcObject(source);
            }
            for (int d = property.GetDstPropertyCount() - 1; d >= 0; --d) {
                const FbxProperty destination = property.GetDstProperty(d);
                if (!inSet.Find(destination.GetFbxObject())) property.DisconnectDstProperty(destination);
            }
            for (int d = property.GetDstObjectCount() - 1; d >= 0; --d) {
                FbxObject* destination = property.GetDstObject(d);
                if (!inSet.Find(destination)) property.DisconnectDstObject(destination);
            }
            property = root ? object->GetFirstProperty() : object->GetNextProperty(property);
        }
    }

    // Inside the set the pages unlink one another silently as each object
    // goes; emptying only the root lists first would leave the other ends of
    // property connections pointing at freed records.
    FbxArray<FbxDocument*> documents;
    FbxArray<FbxScene*> poseScenes;
    // Starts at 1 to leave out the scene itself, which is destroyed last.
    for (int i = 1; i < order.GetCount(); ++i) {
        FbxObject* object = order[i];
        // Documents are set aside and destroyed after the ordinary objects, with the global flag
        // off. If one cannot be noted it is destroyed here instead.
        if (IsOfRow(object, kFbxClassDocument)) {
            if (FbxDocument* document = dynamic_cast<FbxDocument*>(object)) {
                if (documents.Add(document) < 0) object->Destroy(false);
                continue;
            }
        }
        if (IsOfRow(object, kFbxClassCharacterPose)) {
            const FbxCharacterPose* pose = dynamic_cast<const FbxCharacterPose*>(object);
            // The pose scene has to be read before the pose is destroyed, as nothing leads to it
            // afterwards.
            FbxScene* poseScene = pose ? pose->GetPoseScene() : nullptr;
            // A pose scene inside the set goes with the other documents.
            // One that cannot be listed is left alive rather than destroyed twice.
            if (poseScene && !inSet.Find(poseScene)) (void)poseScenes.AddIfAbsent(poseScene);
        }
        // Not recursive: every object of the set has its own turn in this loop.
        object->Destroy(false);
    }
    FbxSetObjectGlobalFlag(false);
    for (int i = 0; i < documents.GetCount(); ++i) {
        if (FbxScene* scene = dynamic_cast<FbxScene*>(documents[i])) {
            // An inner scene goes through the same fast teardown; it saves and restores the flag
            // itself, so the flag is still off for the next document.
            scene->DestroyFast();
        } else {
            documents[i]->Destroy(false);
        }
    }
    for (int i = 0; i < poseScenes.GetCount(); ++i) poseScenes[i]->Destroy(false);
    // On again for the scene's own base teardown, then back to the value found at the start.
    FbxSetObjectGlobalFlag(true);
    FbxDocument::Destruct(true);
    FbxSetObjectGlobalFlag(savedFlag);
    if (manager) manager->EndDeferredRemoval();
    // Has to be the last step, as it ends the object this method is running on.
    FbxObject::DestroyObject(this);
}

// ---- Class binding

void FbxBindSceneClasses() {
    // Ties the scene's row to its class id and allocator. Create goes through this id, so scenes
    // can be made only after this has run.
    FbxBindKitClass(kFbxClassScene, &FbxScene::ClassId, &FbxScene::Allocate);
}

}  // namespace orvan
