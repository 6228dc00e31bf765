/*
 * Keeps a list of node-and-matrix items for a bind or rest pose, looks nodes up in the poses of
 * scenes, and checks a bind pose against the skin clusters of its geometry. The pose owns the
 * items; their nodes are referenced and also connected as sources of the Nodes property, in the
 * same order. That order lets a copied pose pick up cloned nodes: Copy sets mRelinkPending, and
 * the accessors call RelinkItems before they use an item's node. Validation makes two passes over
 * the items, the first for stored ancestors and the second for cluster links and relative
 * matrices.
 */
#include "geometry/pose.h"

#include "core/pointer_map.h"
#include "geometry/cluster.h"
#include "geometry/deformer.h"
#include "geometry/geometry.h"
#include "geometry/skin.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/user_notification.h"

namespace orvan {

FbxClassId FbxPose::ClassId;

namespace {

// A single default-built matrix that outlives its callers, so GetMatrix can return a reference
// even for an index that has no item.
const FbxMatrix& SharedIdentity() {
    static const FbxMatrix identity;
    return identity;
}

FbxScene* SceneAt(FbxManager* manager, int index) { return FbxCast<FbxScene>(manager->GetDocument(index)); }

bool HoldsPose(const FbxScene* scene, const FbxPose* pose) {
    for (int i = 0; i < scene->GetPoseCount(); ++i)
        if (scene->GetPose(i) == pose) return true;
    return false;
}

// Kind 0 accepts either sort, 1 bind poses and 2 rest poses.
bool KindMatches(int kind, const FbxPose* pose) {
    return kind == 0 || (kind == 1 && pose->IsBindPose()) || (kind == 2 && pose->IsRestPose());
}

bool NamesMatch(const char* a, const char* b) {
    return FbxObject::StripPrefix(a) == FbxObject::StripPrefix(b);
}

// Bookkeeping of one validation: which nodes the pose stores, which were
// already reported or passed, and where each finding goes.
class BindPoseCheck {
public:
    BindPoseCheck(const FbxPose& pose, FbxNode* root, FbxNode* sceneRoot, FbxStatus* status)
        : mPose(pose), mRoot(root), mSceneRoot(sceneRoot), mStatus(status), mIndexMap(20), mVisited(20) {}

    // False when the map cannot grow: the check then cannot go on honestly.
    bool Index(FbxNode* node, int item) { return Grow(mIndexMap.Add(Key(node), static_cast<uintptr_t>(item))); }
    // Item 0 is a legitimate stored value, so the position written to the second argument, not the
    // returned item, tells whether the node was found.
    int IndexOf(const FbxNode* node) {
        int at = -1;
        const uintptr_t item = mIndexMap.Find(Key(node), &at);
        return at < 0 ? -1 : static_cast<int>(item);
    }
    bool Visited(const FbxNode* node) {
        int at = -1;
        mVisited.Find(Key(node), &at);
        return at >= 0;
    }
    bool Visit(const FbxNode* node) { return Visited(node) || Grow(mVisited.Add(Key(node), 1)); }

    // Reports one finding; false when the check must end here (no list, or
    // no memory to list it).
    bool Report(const char* message, FbxNodeList* list, FbxNode* node, bool unique) {
        // Passing the message as an argument keeps percent signs in it from being read as a
        // format. A later finding overwrites the status of an earlier one.
        if (mStatus) mStatus->SetCode(FbxStatus::UnknownError, "%s", message);
        mValid = false;
        if (!list) return false;
        return unique ? Grow(list->AddIfAbsent(node) >= 0) : Grow(list->Add(node) >= 0);
    }

    // Walks the ancestors of `node` below the roots; with `tolerate`, an
    // unstored child of a root without geometry or skeleton passes.
    bool WalkAncestors(const FbxNode* node, bool tolerate, const char* message, FbxNodeList* list) {
        // The two roots end the walk and are not themselves checked. With a null mSceneRoot and a
        // node outside mRoot, the walk runs to the top of the tree.
        for (FbxNode* a = node->GetParent(); a && a != mRoot && a != mSceneRoot; a = a->GetParent()) {
            if (Visited(a)) continue;
            const bool stored = mPose.Find(a) >= 0;
            const bool tolerated =
                tolerate && a->GetParent() == mRoot && !mRoot->GetGeometry() && !mRoot->GetSkeleton();
            if (!stored && !tolerated && !Report(message, list, a, true)) return false;
            // Marked once handled, so an ancestor shared by several nodes is reported at most
            // once.
            if (!Visit(a)) return false;
        }
        return true;
    }

    bool Valid() const { return mValid; }

private:
    static uintptr_t Key(const FbxNode* node) { return reinterpret_cast<uintptr_t>(node); }
    // Passes the result through, but a failed allocation also marks the check invalid and replaces
    // the status with the memory code.
    bool Grow(bool grown) {
        if (!grown && mStatus) mStatus->SetCodeDefaultText(FbxStatus::InsufficientMemory);
        if (!grown) mValid = false;
        return grown;
    }

    const FbxPose& mPose;
    FbxNode* mRoot;
    FbxNode* mSceneRoot;
    FbxStatus* mStatus;
    FbxPointerMap mIndexMap;
    FbxPointerMap mVisited;
    bool mValid = true;
};

}  // namespace

FbxPose* FbxPose::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxPose*>(FbxCreateInManager(ClassId, manager, name));
}

FbxPose* FbxPose::Create(FbxObject* container, const char* name) {
    return static_cast<FbxPose*>(FbxCreateInContainer(ClassId, container, name));
}

FbxObject* FbxPose::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxPose>(manager, name, from);
}

FbxPose::FbxPose(FbxManager* manager, const char* name)
    : FbxObject(manager, name), mType('r'), mRelinkPending(false) {}

FbxPose::~FbxPose() { mItems.DeleteAndClear(); }

void FbxPose::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mType = 'r';
    mRelinkPending = false;
}

void FbxPose::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    Nodes = FbxTypedProperty::Init(this, "Nodes", FbxDataTypeObject, nullptr, kFbxTypeUndefined, forceSet,
                                   kFbxPropertyNotSavable);
}

void FbxPose::Destruct(bool recursive) {
    mItems.DeleteAndClear();
    FbxObject::Destruct(recursive);
}

const char* FbxPose::GetTypeName() const { return mType == 'r' ? "RestPose" : "BindPose"; }

FbxObject& FbxPose::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    const FbxPose& source = static_cast<const FbxPose&>(other);
    // The source may itself be a copy with its relink still pending; settling that first makes
    // sure its current nodes are copied.
    source.RelinkItems();
    mType = source.mType == 'b' ? 'b' : 'r';
    // Add clears mRelinkPending, so the flag can be set only after this loop. The last argument of
    // Add is true so that a differing matrix in another bind pose does not drop items from the
    // copy.
    for (int i = 0; i < source.mItems.GetCount(); ++i) {
        const FbxPoseItem* item = source.mItems[i];
        static_cast<void>(Add(item->mNode, item->mMatrix, item->mLocal, true));
    }
    // A clone redirects the "Nodes" connections to the copied nodes: the
    // items take their nodes from there on the next access.
    mRelinkPending = true;
    return *this;
}

// Item i takes the i-th connected node, which is right only while items and connections keep the
// same order and number. The flag is cleared afterwards, so later accesses cost one test.
void FbxPose::RelinkItems() const {
    if (!mRelinkPending) return;
    for (int i = 0; i < mItems.GetCount(); ++i)
        mItems[i]->mNode = static_cast<FbxNode*>(Nodes.GetSrcObjectOfClass(FbxNode::ClassId, i));
    mRelinkPending = false;
}

int FbxPose::GetCount() const {
    RelinkItems();
    return mItems.GetCount();
}

FbxPoseItem* FbxPose::GetItem(int index) const {
    RelinkItems();
    return index >= 0 && index < mItems.GetCount() ? mItems[index] : nullptr;
}

FbxNode* FbxPose::GetNode(int index) const {
    const FbxPoseItem* item = GetItem(index);
    return item ? item->mNode : nullptr;
}

const FbxMatrix& FbxPose::GetMatrix(int index) const {
    const FbxPoseItem* item = GetItem(index);
    return item ? item->mMatrix : SharedIdentity();
}

bool FbxPose::IsLocalMatrix(int index) const {
    const FbxPoseItem* item = GetItem(index);
    return item && item->mLocal;
}

FbxObjectNameRecord& FbxPose::GetNodeName(int index, FbxObjectNameRecord& out) const {
    const FbxNode* node = GetNode(index);
    out.SetBothNames(node ? node->GetInitialName() : "");
    out.SetName(node ? node->GetName() : "");
    out.SetNameSpace(node ? node->GetNameSpace().Buffer() : "");
    return out;
}

int FbxPose::Find(const FbxNode* node) const {
    RelinkItems();
    // Without this test a null argument would match an item whose node was lost in a relink.
    if (!node) return -1;
    for (int i = 0; i < mItems.GetCount(); ++i)
        if (mItems[i]->mNode == node) return i;
    return -1;
}

// Mask value 1 compares initial names and 2 current ones, so 3 accepts either. Items are tried in
// order and the first match wins; a mask of 0 finds nothing.
int FbxPose::FindByName(const FbxObjectNameRecord& name, char compareMask) const {
    RelinkItems();
    for (int i = 0; i < mItems.GetCount(); ++i) {
        const FbxNode* node = mItems[i]->mNode;
        if (!node) continue;
        if ((compareMask & 1) && NamesMatch(node->GetInitialName(), name.GetInitialName())) return i;
        if ((compareMask & 2) && NamesMatch(node->GetName(), name.GetName())) return i;
    }
    return -1;
}

bool FbxPose::IsItemCompatible(const FbxNode* node, const FbxMatrix& matrix, int& index) const {
    RelinkItems();
    // The index reports where the node is stored, or -1 if it is not; an absent or null node
    // counts as compatible.
    index = -1;
    if (!node) return true;
    for (int i = 0; i < mItems.GetCount(); ++i) {
        if (mItems[i]->mNode != node) continue;
        index = i;
        return mItems[i]->mMatrix.Equals(matrix);
    }
    return true;
}

// For a bind pose, the node must not have a different matrix in another bind pose of the manager's
// scenes. Positions found in those poses are thrown away, because the reported index may only
// refer to this pose.
bool FbxPose::IsValidAdd(const FbxNode* node, const FbxMatrix& matrix, int& index) const {
    FbxManager* manager = GetManager();
    if (IsBindPose() && manager) {
        for (int d = 0; d < manager->GetDocumentCount(); ++d) {
            FbxScene* scene = SceneAt(manager, d);
            if (!scene) continue;
            for (int p = 0; p < scene->GetPoseCount(); ++p) {
                const FbxPose* other = scene->GetPose(p);
                int ignored = -1;
                if (other && other != this && other->IsBindPose() && !other->IsItemCompatible(node, matrix, ignored))
                    return false;
            }
        }
    }
    return IsItemCompatible(node, matrix, index);
}

int FbxPose::Add(FbxNode* node, const FbxMatrix& matrix, bool localMatrix, bool multipleBindPose) {
    if (!node) return -1;
    int index = -1;
    if (multipleBindPose) {
        static_cast<void>(IsItemCompatible(node, matrix, index));
    } else if (!IsValidAdd(node, matrix, index)) {
        return -1;
    }
    // A node is stored once: the existing index comes back and the matrix passed in is not used.
    // If a node sits at index 2 and is added again with another matrix, multipleBindPose gives 2,
    // while the strict mode has already returned -1.
    if (index >= 0) return index;
    // Room is reserved before anything is created, so the final Add has a slot waiting once the
    // connection is made.
    if (!FbxReserveOneMore(mItems)) return -1;
    FbxPoseItem* item = FbxConstructNew<FbxPoseItem>();
    if (!item) return -1;
    item->mMatrix = matrix;
    item->mLocal = localMatrix;
    item->mNode = node;
    // An item without its connection would shift the pairing RelinkItems depends on, so a refused
    // connection undoes the item.
    if (!Nodes.ConnectSrcObject(node)) {
        FbxDestroyAndFree(item);
        return -1;
    }
    mRelinkPending = false;
    return mItems.Add(item);
}

void FbxPose::ConnectItemNodes() {
    // Rebuilding from scratch puts the connections back in item order, which RelinkItems needs.
    Nodes.DisconnectAllSrcObject();
    for (int i = 0; i < mItems.GetCount(); ++i)
        if (mItems[i]->mNode) (void)Nodes.ConnectSrcObject(mItems[i]->mNode);  // void setter: a refused link leaves it unset
}

void FbxPose::Remove(int index) {
    // Relinking has to come first, or ConnectItemNodes would reconnect the nodes from before the
    // cloning.
    RelinkItems();
    if (index < 0 || index >= mItems.GetCount()) return;
    FbxDestroyAndFree(mItems.RemoveAt(index));
    ConnectItemNodes();
}

// ---- Lookups

bool FbxPose::GetPosesContaining(int kind, FbxScene* scene, const FbxNode* node, FbxPoseList& poses,
                                 FbxArray<int>& indices) {
    // Matches are appended after whatever the two lists already hold, and a pose adds its first
    // matching item only.
    if (!scene || !node || kind < 0 || kind > 2) return false;
    bool found = false;
    for (int p = 0; p < scene->GetPoseCount(); ++p) {
        FbxPose* pose = scene->GetPose(p);
        if (!pose || !KindMatches(kind, pose)) continue;
        const int index = pose->Find(node);
        if (index < 0) continue;
        (void)poses.Add(pose);  // void interface: short when memory runs out
        (void)indices.Add(index);  // void interface: short when memory runs out
        found = true;
    }
    return found;
}

namespace {

bool PosesOfManager(int kind, FbxManager* manager, const FbxNode* node, FbxPoseList& poses, FbxArray<int>& indices) {
    if (!manager || !node) return false;
    // The search call below stands left of the || so that scenes are still searched after a match;
    // the other order would skip the rest.
    bool found = false;
    for (int d = 0; d < manager->GetDocumentCount(); ++d)
        if (FbxScene* scene = SceneAt(manager, d))
            found = FbxPose::GetPosesContaining(kind, scene, node, poses, indices) || found;
    return found;
}

}  // namespace

bool FbxPose::GetPosesContaining(FbxScene* scene, const FbxNode* node, FbxPoseList& poses, FbxArray<int>& indices) {
    return GetPosesContaining(0, scene, node, poses, indices);
}

bool FbxPose::GetPosesContaining(FbxManager* manager, const FbxNode* node, FbxPoseList& poses,
                                 FbxArray<int>& indices) {
    return PosesOfManager(0, manager, node, poses, indices);
}

bool FbxPose::GetBindPoseContaining(FbxScene* scene, const FbxNode* node, FbxPoseList& poses,
                                    FbxArray<int>& indices) {
    return GetPosesContaining(1, scene, node, poses, indices);
}

bool FbxPose::GetBindPoseContaining(FbxManager* manager, const FbxNode* node, FbxPoseList& poses,
                                    FbxArray<int>& indices) {
    return PosesOfManager(1, manager, node, poses, indices);
}

bool FbxPose::GetRestPoseContaining(FbxScene* scene, const FbxNode* node, FbxPoseList& poses,
                                    FbxArray<int>& indices) {
    return GetPosesContaining(2, scene, node, poses, indices);
}

bool FbxPose::GetRestPoseContaining(FbxManager* manager, const FbxNode* node, FbxPoseList& poses,
                                    FbxArray<int>& indices) {
    return PosesOfManager(2, manager, node, poses, indices);
}

// ---- Validation

bool FbxPose::IsValidBindPose(FbxNode* root, double tolerance, FbxStatus* status) const {
    return IsValidBindPoseCommon(root, nullptr, nullptr, nullptr, nullptr, status, tolerance);
}

bool FbxPose::IsValidBindPoseVerbose(FbxNode* root, FbxNodeList& missingAncestors, FbxNodeList& missingDeformers,
                                     FbxNodeList& missingDeformersAncestors, FbxNodeList& wrongMatrices,
                                     double tolerance, FbxStatus* status) const {
    return IsValidBindPoseCommon(root, &missingAncestors, &missingDeformers, &missingDeformersAncestors,
                                 &wrongMatrices, status, tolerance);
}

bool FbxPose::IsValidBindPoseVerbose(FbxNode* root, FbxUserNotification* notification, double tolerance,
                                     FbxStatus* status) const {
    if (!notification) return IsValidBindPoseCommon(root, nullptr, nullptr, nullptr, nullptr, nullptr, tolerance);
    // The list order is tied to the notification codes: list l is reported under
    // kBindPoseMissingParents + l, so wrong matrices, list 3, use the code three above the first.
    FbxNodeList lists[4];
    const bool valid = IsValidBindPoseCommon(root, &lists[0], &lists[1], &lists[2], &lists[3], status, tolerance);
    if (!valid && status) {
        // UnknownError also covers ordinary findings, so the message text tells the wrong kind of
        // pose apart. Changing that text in IsValidBindPoseCommon alone would break this test.
        if (status->GetCode() == FbxStatus::UnknownError &&
            FbxString(status->GetErrorString()) == "Invalid bind pose object")
            notification->AddDetail(FbxUserNotification::kInvalidBindPose, GetName());
        else if (status->GetCode() == FbxStatus::InvalidParameter)
            notification->AddDetail(FbxUserNotification::kInvalidBindPoseArgument, "");
    }
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < lists[l].GetCount(); ++i)
            notification->AddDetail(FbxUserNotification::kBindPoseMissingParents + l, lists[l][i]->GetName());
    return valid;
}

bool FbxPose::IsValidBindPoseCommon(FbxNode* root, FbxNodeList* missingAncestors, FbxNodeList* missingDeformers,
                                    FbxNodeList* missingDeformersAncestors, FbxNodeList* wrongMatrices,
                                    FbxStatus* status, double tolerance) const {
    if (status) status->Clear();
    if (!IsBindPose()) {
        if (status) status->SetCode(FbxStatus::UnknownError, "Invalid bind pose object");
        return false;
    }
    if (!root) {
        if (status) status->SetCodeDefaultText(FbxStatus::InvalidParameter);
        return false;
    }
    RelinkItems();
    FbxNode* sceneRoot = nullptr;
    if (FbxManager* manager = GetManager()) {
        // The first scene that holds this pose supplies the root where ancestor walks end; if no
        // scene does, sceneRoot stays null.
        for (int d = 0; d < manager->GetDocumentCount() && !sceneRoot; ++d) {
            const FbxScene* scene = SceneAt(manager, d);
            if (scene && HoldsPose(scene, this)) sceneRoot = scene->GetRootNode();
        }
    } else {
        sceneRoot = root->GetParent();
    }

    BindPoseCheck check(*this, root, sceneRoot, status);
    // Items a relink left without node have nothing to check and are skipped.
    for (int i = 0; i < mItems.GetCount(); ++i) {
        FbxNode* node = mItems[i]->mNode;
        if (!node) continue;
        // Indexing comes before the visited test because a node first met as an ancestor is marked
        // but still needs its index for the second pass.
        if (!check.Index(node, i)) return false;
        // Such a node had its own ancestors walked as part of the earlier chain.
        if (check.Visited(node)) continue;
        if (!check.Visit(node)) return false;
        if (!check.WalkAncestors(node, true, "Not all the parents are stored in this BindPose", missingAncestors))
            return false;
    }

    // This pass relies on a complete index: a cluster link may be stored after the geometry node
    // that uses it.
    for (int i = 0; i < mItems.GetCount(); ++i) {
        FbxNode* node = mItems[i]->mNode;
        FbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
        if (!geometry) continue;
        const FbxMatrix nodeMatrix = mItems[i]->mMatrix;
        const int skins = geometry->GetDeformerCount(FbxDeformer::eSkin);
        for (int s = 0; s < skins; ++s) {
            const FbxSkin* skin = FbxCast<FbxSkin>(geometry->GetDeformer(s, FbxDeformer::eSkin, nullptr));
            if (!skin) continue;
            for (int c = 0; c < skin->GetClusterCount(); ++c) {
                const FbxCluster* cluster = skin->GetCluster(c);
                FbxNode* link = cluster ? cluster->GetLink() : nullptr;
                if (!link) continue;
                const int k = check.IndexOf(link);
                if (k < 0 &&
                    !check.Report("Not all the deformers are stored in this BindPose", missingDeformers, link, true))
                    return false;
                if (!check.Visit(link)) return false;
                // No tolerance here: an unstored child of the root counts as a finding too, unless
                // an earlier walk has already marked it.
                if (!check.WalkAncestors(link, false, "Not all the deformers parents are stored in this BindPose",
                                         missingDeformersAncestors))
                    return false;
                if (k < 0) continue;
                // Both sides express the geometry relative to its link, so a common offset cancels
                // out. With translations along x only, a stored link at 5 and node at 2 give -3,
                // and cluster matrices at 15 and 12 give -3 as well, so they match.
                const FbxMatrix poseRelative =
                    FbxMatrix(FbxAffineFromMatrix(mItems[k]->mMatrix).Inverse()).Multiply(nodeMatrix);
                FbxAffineMatrix transformLink, transform;
                cluster->GetTransformLinkMatrix(transformLink);
                cluster->GetTransformMatrix(transform);
                const FbxMatrix clusterRelative(transformLink.Inverse().Multiply(transform));
                // Zero means equal within the tolerance. Duplicates are allowed in this list, so a
                // link is added once for each cluster that disagrees.
                if (clusterRelative.CompareWithTolerance(poseRelative, tolerance) != 0 &&
                    !check.Report("The relative matrices do not match", wrongMatrices, mItems[k]->mNode, false))
                    return false;
            }
        }
    }
    // With lists given, the loops run on past findings, so the verdict comes from the flag set
    // along the way.
    return check.Valid();
}

}  // namespace orvan
