/*
 * Keeps a tree of animation nodes in which a node can own a curve and children, and can point to a
 * time warp, a next layer, a link and a reference node. Names and data type sit in a counted
 * identity that several nodes may share. Construction cannot report failure, so the factory
 * functions check for an identity before handing a node out, and KFCurveNodeDestroy takes down the
 * node with what it holds. Changes of curve, warp, layer or tag go through NotifyChange, which
 * calls the registered callbacks at once or gathers the changes in the node's change record.
 */
#include "animation/curves/kfcurve_node.h"

#include <cstring>

#include "core/alloc.h"
#include "object/kfcurve_node_data_type.h"

namespace orvan {

namespace {

// Deep enough for any tree a scene holds; a deeper walk is taken as a loop.
constexpr int kMaxReachDepth = 256;

// The result already counts one holder, the node under construction. A null text is stored as an
// empty one.
KFCurveNodeIdentity* NewIdentity(const char* name, const char* userName, const KFCurveNodeDataType* dataType) {
    KFCurveNodeIdentity* identity = FbxConstructNew<KFCurveNodeIdentity>();
    if (!identity) return nullptr;
    identity->mName = name ? name : "";
    identity->mUserName = userName ? userName : "";
    identity->mDataType = dataType;
    identity->mRefCount = 1;
    // A text that could not be copied would leave the node nameless.
    if (identity->mName.Size() != (name ? std::strlen(name) : 0) ||
        identity->mUserName.Size() != (userName ? std::strlen(userName) : 0)) {
        FbxDestroyAndFree(identity);
        return nullptr;
    }
    return identity;
}

// The match is case-sensitive, unlike NameIs, and an untyped node matches no name.
bool HasTypeName(const KFCurveNodeDataType* type, const char* name) {
    return type && std::strcmp(type->GetName(), name) == 0;
}

bool NameIs(const KFCurveNode* node, const char* name) {
    return FbxString(node->GetName()).CompareNoCase(name) == 0;
}

// Releases one holder of a time-warp or next-layer node; the node goes at 0
// or below (a next-layer link is not counted, so its release destroys it).
void ReleaseHeld(KFCurveNode* node, int32_t& count) {
    if (!node) return;
    if (--count <= 0) KFCurveNodeDestroy(node);
}

}  // namespace

// ---- creation and destruction -------------------------------------------------

KFCurveNode::KFCurveNode(const char* name, const char* userName, const KFCurveNodeDataType* dataType,
                         int layerType, int layerId)
    : mQuaternionMode(0),
      mIdentity(NewIdentity(name, userName, dataType)),
      mFlags(kKFCurveNodeFlag20 | kKFCurveNodeLayersEnabled),
      mReferenceCount(0),
      mCurve(nullptr),
      mTimeWarp(nullptr),
      mNextLayer(nullptr),
      mBaseLayer(this),
      mReference(nullptr),
      mLink(nullptr),
      mParent(nullptr),
      mLayerType(kKFCurveNodeLayerNone),
      mLayerId(0),
      mChangeCounter(0),
      mRotationOrder(0),
      mCandidateState(kKFCurveNodeCandidateNone),
      mCacheState(kKFCurveNodeCacheInvalid),
      mCacheInline{0.0, 0.0, 0.0, 0.0},
      mCacheHeap(nullptr),
      mCacheCapacity(4),
      mCacheTime(kKFCurveNoTime),
      mChangeRecord(nullptr),
      mLockCounter(0) {
    // There are no children yet, so this only records the type; SetLayerType adds or deletes a
    // channel only on a node with three or four children.
    SetLayerType(layerType);
    mLayerId = layerId;
}

// The copy shares the source's identity and takes its modes, layer type and cache, but no curve,
// children, links, layer id or callbacks. It remembers the source as its reference without being
// counted as a holder of it.
KFCurveNode::KFCurveNode(const KFCurveNode& source)
    : mQuaternionMode(source.mQuaternionMode),
      mIdentity(source.mIdentity),
      mFlags(kKFCurveNodeFlag20 | kKFCurveNodeLayersEnabled),
      mReferenceCount(0),
      mCurve(nullptr),
      mTimeWarp(nullptr),
      mNextLayer(nullptr),
      mBaseLayer(this),
      mReference(const_cast<KFCurveNode*>(&source)),
      mLink(nullptr),
      mParent(nullptr),
      mLayerType(kKFCurveNodeLayerNone),
      mLayerId(0),
      mChangeCounter(0),
      mRotationOrder(source.mRotationOrder),
      mCandidateState(kKFCurveNodeCandidateNone),
      mCacheState(kKFCurveNodeCacheInvalid),
      mCacheInline{0.0, 0.0, 0.0, 0.0},
      mCacheHeap(nullptr),
      mCacheCapacity(4),
      mCacheTime(kKFCurveNoTime),
      mChangeRecord(nullptr),
      mLockCounter(0) {
    // Each node that stores the identity must count itself, or the first one destroyed would free
    // it under the others.
    if (mIdentity) ++mIdentity->mRefCount;
    SetLayerType(source.mLayerType);
    CopyCacheFrom(source);
}

KFCurveNode::~KFCurveNode() {
    // Callbacks hear of the destruction first, while the curve and children still exist. Once the
    // record is gone, NotifyChange does nothing for this node.
    NotifyChange(kKFCurveNodeChangeDestroy);
    FbxDestroyAndFree(mChangeRecord);
    mChangeRecord = nullptr;
    Clear();
    // A node destroyed directly takes itself out of its parent's list, which would otherwise keep
    // a dangling pointer. After Delete this step is skipped, because Remove has already cleared
    // mParent.
    if (mParent) {
        const int index = mParent->mChildren.Find(this);
        if (index >= 0) mParent->mChildren.RemoveAt(index);
        mParent = nullptr;
    }
    ReleaseIdentity();
    mChildren.Clear();
    FbxFree(mCacheHeap);
}

KFCurveNode* KFCurveNodeCreate(const char* name, const KFCurveNodeDataType* dataType, int layerType, int layerId) {
    // A time warp starts with an empty user name; other types use the name for both.
    const char* userName = HasTypeName(dataType, "TimeWarp") ? "" : name;
    KFCurveNode* node = FbxConstructNew<KFCurveNode>(name, userName, dataType, layerType, layerId);
    // A node without an identity means that its texts could not be allocated or copied, so the
    // caller gets null instead of a nameless node.
    if (node && !node->GetIdentity()) {
        KFCurveNodeDestroy(node);
        return nullptr;
    }
    return node;
}

// Takes the user name as given, even for a time warp. A null type name makes an untyped node.
KFCurveNode* KFCurveNodeCreateFromTypeName(const char* name, const char* userName, const char* dataTypeName,
                                           int layerType, int layerId) {
    const KFCurveNodeDataType* dataType = dataTypeName ? FbxGetDataTypeFromName(dataTypeName) : nullptr;
    KFCurveNode* node = FbxConstructNew<KFCurveNode>(name, userName, dataType, layerType, layerId);
    if (node && !node->GetIdentity()) {
        KFCurveNodeDestroy(node);
        return nullptr;
    }
    return node;
}

// Picks the layer type from the data type's name, Additive unless it is a rotation or scaling
// type, then adds one untyped child per component. Three components give X, Y and Z, and a fourth
// is named with a single space. A type with one component gets no children. No curves are created
// here.
KFCurveNode* KFCurveNodeCreateFromDataType(const KFCurveNodeDataType* dataType, const char* name) {
    int layerType = kKFCurveNodeLayerAdditive;
    if (HasTypeName(dataType, "Rotation") || HasTypeName(dataType, "Lcl Rotation") ||
        HasTypeName(dataType, "Matrix Rotation"))
        layerType = kKFCurveNodeLayerRotation;
    else if (HasTypeName(dataType, "Scaling") || HasTypeName(dataType, "Lcl Scaling") ||
             HasTypeName(dataType, "Matrix Scaling") || HasTypeName(dataType, "Scaling UV"))
        layerType = kKFCurveNodeLayerScaling;
    KFCurveNode* node = KFCurveNodeCreate(name, dataType, layerType, 0);
    if (!node) return nullptr;
    const int channels = dataType ? dataType->GetComponentCount() : 0;
    if (channels > 1) {
        static const char* const kChannelNames[3] = {"X", "Y", "Z"};
        for (int i = 0; i < channels; ++i) {
            const char* channel = i < 3 ? kChannelNames[i] : " ";
            KFCurveNode* child = FbxConstructNew<KFCurveNode>(channel, channel, nullptr, kKFCurveNodeLayerNone, 0);
            if (child && child->GetIdentity() && node->Add(child) >= 0) continue;
            // The failed child never entered the list, so it is destroyed on its own; destroying
            // the node then takes the channels added before it.
            KFCurveNodeDestroy(child);
            KFCurveNodeDestroy(node);
            return nullptr;
        }
    }
    return node;
}

KFCurveNode* KFCurveNodeCreateCopy(const KFCurveNode* source) {
    if (!source) return nullptr;
    return FbxConstructNew<KFCurveNode>(*source);
}

void KFCurveNodeDestroy(KFCurveNode* node) { FbxDestroyAndFree(node); }

void KFCurveNode::Clear() {
    // Children that are not owned are only dropped from the list. Both loops run from the end, so
    // the indices still to visit stay valid.
    if (GetChildrenNotOwned()) {
        for (int i = mChildren.GetCount() - 1; i >= 0; --i) Remove(i);
    } else {
        for (int i = mChildren.GetCount() - 1; i >= 0; --i) Delete(i);
    }
    mChildren.Clear();
    if (mCurve) {
        KFCurveDestroy(mCurve);
        mCurve = nullptr;
    }
    // A link is not owned, so it is simply forgotten.
    mLink = nullptr;
    // Each pointer is cleared before the release, so this node never points to a node being
    // destroyed. A next layer with count 0 drops to -1 and is destroyed, and its own Clear goes on
    // down the chain. A warp with two holders drops to 1 and stays.
    KFCurveNode* next = mNextLayer;
    mNextLayer = nullptr;
    if (next) ReleaseHeld(next, next->mReferenceCount);
    KFCurveNode* warp = mTimeWarp;
    mTimeWarp = nullptr;
    if (warp) ReleaseHeld(warp, warp->mReferenceCount);
    mBaseLayer = this;
}

// ---- children ---------------------------------------------------------------------

int KFCurveNode::Add(KFCurveNode* child) {
    if (!child) return -1;
    const int index = mChildren.Add(child);
    // Only an owning node becomes the parent; a list of unowned children leaves their parent
    // pointers alone. The child is not taken out of an earlier parent's list, so remove it there
    // first.
    if (index >= 0 && !GetChildrenNotOwned()) child->SetParent(this);
    return index;
}

// Expects the list to be sorted by name already, ignoring case: "b" goes between "A" and "C" at
// index 1. A child with an equal name goes before the existing one. The parent pointer is left as
// it is.
int KFCurveNode::AddSorted(KFCurveNode* child) {
    if (!child) return -1;
    int index = 0;
    const int count = mChildren.GetCount();
    while (index < count && FbxString(mChildren[index]->GetName()).CompareNoCase(child->GetName()) < 0) ++index;
    return mChildren.InsertAt(index, child);
}

// The child is not destroyed, so the caller must still hold a pointer to it.
void KFCurveNode::Remove(int index) {
    if (index < 0 || index >= mChildren.GetCount()) return;
    if (!GetChildrenNotOwned()) mChildren[index]->SetParent(nullptr);
    mChildren.RemoveAt(index);
}

// Destroys the child even when the children are not owned. Removing it first keeps the index
// valid, since the destructor may itself take the node out of its parent's list.
void KFCurveNode::Delete(int index) {
    if (index < 0 || index >= mChildren.GetCount()) return;
    KFCurveNode* child = mChildren[index];
    Remove(index);
    KFCurveNodeDestroy(child);
}

// The node is destroyed whether or not it is in this list. With unowned children its parent
// pointer is kept, so the destructor can still unlink it from its real parent.
void KFCurveNode::DeleteChild(KFCurveNode* node) {
    if (!node) return;
    if (!GetChildrenNotOwned()) node->SetParent(nullptr);
    mChildren.RemoveValue(node);
    KFCurveNodeDestroy(node);
}

int KFCurveNode::GetCount() const { return mChildren.GetCount(); }

KFCurveNode* KFCurveNode::Get(int index) const {
    return index >= 0 && index < mChildren.GetCount() ? mChildren[index] : nullptr;
}

// The node itself does not count as its own child. The recursive search finishes one child's
// subtree before it moves to the next sibling.
bool KFCurveNode::IsChild(const KFCurveNode* node, bool recursive) const {
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        if (mChildren[i] == node) return true;
        if (recursive && mChildren[i]->IsChild(node, true)) return true;
    }
    return false;
}

// Looks at direct children only and compares type pointers, so null finds the first untyped child,
// such as a channel.
KFCurveNode* KFCurveNode::FindByDataType(const KFCurveNodeDataType* dataType) const {
    for (int i = 0; i < mChildren.GetCount(); ++i)
        if (mChildren[i]->GetDataType() == dataType) return mChildren[i];
    return nullptr;
}

int KFCurveNode::IndexOf(const KFCurveNode* node) const {
    for (int i = 0; i < mChildren.GetCount(); ++i)
        if (mChildren[i] == node) return i;
    return -1;
}

// Duplicate names give the first match. The -1 for no match can go straight into Get, which turns
// it into null.
int KFCurveNode::IndexOfName(const char* name) const {
    for (int i = 0; i < mChildren.GetCount(); ++i)
        if (NameIs(mChildren[i], name)) return i;
    return -1;
}

// Sets the back pointer alone; the child lists are the business of Add and Remove.
void KFCurveNode::SetParent(KFCurveNode* parent) { mParent = parent; }

KFCurveNode* KFCurveNode::GetParent() const { return mParent; }

KFCurveNode* KFCurveNode::FindOrCreateChild(const char* name, bool withCurve) {
    KFCurveNode* child = Get(IndexOfName(name));
    if (!child) {
        child = FbxConstructNew<KFCurveNode>(name, name, nullptr, kKFCurveNodeLayerNone, 0);
        if (!child || !child->GetIdentity() || Add(child) < 0) {
            KFCurveNodeDestroy(child);
            return nullptr;
        }
    }
    // An existing child without a curve gets one too. If the curve cannot be created the child
    // stays in the tree, and a later call finds it and tries again.
    if (withCurve && !child->mCurve) {
        KFCurve* curve = KFCurveCreate();
        if (!curve) return nullptr;
        child->SetCurve(curve);
    }
    return child;
}

// ---- identity ---------------------------------------------------------------------

const char* KFCurveNode::GetName() const { return mIdentity ? mIdentity->mName.ToText() : ""; }

const char* KFCurveNode::GetUserName() const { return mIdentity ? mIdentity->mUserName.ToText() : ""; }

// The identity may be shared, so the new user name shows in every node that holds it.
void KFCurveNode::SetUserName(const char* name) {
    if (mIdentity) mIdentity->mUserName = name ? name : "";
}

const KFCurveNodeDataType* KFCurveNode::GetDataType() const { return mIdentity ? mIdentity->mDataType : nullptr; }

const char* KFCurveNode::GetDataTypeName() const {
    const KFCurveNodeDataType* type = GetDataType();
    return type ? type->GetName() : "";
}

void KFCurveNode::ReleaseIdentity() {
    if (!mIdentity) return;
    if (--mIdentity->mRefCount <= 0) FbxDestroyAndFree(mIdentity);
    mIdentity = nullptr;
}

void KFCurveNode::SetIdentity(KFCurveNodeIdentity* identity) {
    // Without this test, setting the same identity again could free it: a count of 1 would drop to
    // 0 before being raised.
    if (identity == mIdentity) return;
    ReleaseIdentity();
    mIdentity = identity;
    if (mIdentity) ++mIdentity->mRefCount;
}

void KFCurveNode::SetReference(KFCurveNode* node) {
    // Adopting a reference also adopts its identity, and a null reference leaves the node without
    // name or type.
    if (node != mReference) {
        SetIdentity(node ? node->mIdentity : nullptr);
        mReference = node;
    }
    if (!node) return;
    // Children are paired by index up to the shorter list. This runs even if the reference is
    // unchanged, so children added since the last call are paired as well.
    for (int i = 0; i < mChildren.GetCount() && i < node->mChildren.GetCount(); ++i)
        mChildren[i]->SetReference(node->mChildren[i]);
}

void KFCurveNode::SetLink(KFCurveNode* node, bool recursive) {
    // A link to the node itself is stored as no link, because GetLinkEnd stops only at a node
    // without one. For the same reason links must not form a longer ring.
    mLink = node == this ? nullptr : node;
    // Clearing a link does not reach the children, even in a recursive call.
    if (!recursive || !node) return;
    for (int i = 0; i < mChildren.GetCount() && i < node->mChildren.GetCount(); ++i)
        mChildren[i]->SetLink(node->mChildren[i], true);
}

KFCurveNode* KFCurveNode::GetLinkEnd() {
    KFCurveNode* node = this;
    while (node->mLink) node = node->mLink;
    return node;
}

// ---- search -------------------------------------------------------------------------

KFCurveNode* KFCurveNode::FindRecursive(const char* name) const {
    // Searches depth first, without testing this node. The short names T, R and S also match by
    // data type, so "R" returns whichever comes first: a child named "R" or "r", or one of type
    // "Lcl Rotation".
    if (!name) return nullptr;
    const char* byType = nullptr;
    if (std::strcmp(name, "T") == 0) byType = "Lcl Translation";
    else if (std::strcmp(name, "R") == 0) byType = "Lcl Rotation";
    else if (std::strcmp(name, "S") == 0) byType = "Lcl Scaling";
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        KFCurveNode* child = mChildren[i];
        if (NameIs(child, name) || (byType && HasTypeName(child->GetDataType(), byType))) return child;
        if (KFCurveNode* found = child->FindRecursive(name)) return found;
    }
    return nullptr;
}

KFCurveNode* KFCurveNode::FindByDataTypeRecursive(const KFCurveNodeDataType* dataType) const {
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        KFCurveNode* child = mChildren[i];
        if (child->GetDataType() == dataType) return child;
        if (KFCurveNode* found = child->FindByDataTypeRecursive(dataType)) return found;
    }
    return nullptr;
}

// Each output that is given must have room for three curves, in the order X, Y, Z. A null output
// is skipped, but its curves must still exist for the call to succeed.
bool KFCurveNode::GetTRSCurves(KFCurve** translation, KFCurve** rotation, KFCurve** scaling) const {
    KFCurve** outputs[3] = {translation, rotation, scaling};
    static const char* const kShort[3] = {"T", "R", "S"};
    static const char* const kTypes[3] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
    static const char* const kChannels[3] = {"X", "Y", "Z"};
    for (int part = 0; part < 3; ++part) {
        KFCurveNode* node = FindRecursive(kShort[part]);
        if (!node) {
            const KFCurveNodeDataType* type = FbxGetDataTypeFromName(kTypes[part]);
            node = type ? FindByDataTypeRecursive(type) : nullptr;
        }
        // Outputs already written stay written: if the rotation node is missing, the three
        // translation curves have been stored although the result is false.
        if (!node) return false;
        for (int axis = 0; axis < 3; ++axis) {
            KFCurveNode* channel = node->Get(node->IndexOfName(kChannels[axis]));
            KFCurve* curve = channel ? channel->mCurve : nullptr;
            if (!curve) return false;
            if (outputs[part]) outputs[part][axis] = curve;
        }
    }
    return true;
}

// A curve on a node that has children is not looked at; only the ends of the tree count.
bool KFCurveNode::AllLeavesHaveCurves() const {
    if (mChildren.GetCount() == 0) return mCurve != nullptr;
    for (int i = 0; i < mChildren.GetCount(); ++i)
        if (!mChildren[i]->AllLeavesHaveCurves()) return false;
    return true;
}

// ---- curve, time warp and links ---------------------------------------------------

KFCurve* KFCurveNode::SetCurve(KFCurve* curve, bool destroyOld) {
    // Setting the same curve changes and notifies nothing. The null returned then does not mean
    // that the node had no curve.
    if (curve == mCurve) return nullptr;
    KFCurve* old = mCurve;
    mCurve = curve;
    if (destroyOld && old) {
        KFCurveDestroy(old);
        old = nullptr;
    }
    // Sent after the swap, so callbacks see the new curve. An old curve returned below belongs to
    // the caller.
    NotifyChange(kKFCurveNodeChangeCurve);
    return destroyOld ? nullptr : old;
}

bool KFCurveNode::Reaches(const KFCurveNode* target, int depth) const {
    // Follows time warps, next layers and children, but not links or references. A node reaches
    // itself, so SetTimeWarp also refuses the node as its own warp.
    if (this == target) return true;
    if (depth <= 0) return true;
    if (mTimeWarp && mTimeWarp->Reaches(target, depth - 1)) return true;
    if (mNextLayer && mNextLayer->Reaches(target, depth - 1)) return true;
    for (int i = 0; i < mChildren.GetCount(); ++i)
        if (mChildren[i]->Reaches(target, depth - 1)) return true;
    return false;
}

bool KFCurveNode::SetTimeWarp(KFCurveNode* node) {
    if (node == mTimeWarp) return true;
    // A warp whose evaluation comes back to this node would never end.
    if (node && node->Reaches(this, kMaxReachDepth)) return false;
    KFCurveNode* old = mTimeWarp;
    mTimeWarp = node;
    // The new warp is counted before the old one is released. If the old warp also holds the new
    // one, the count goes from 1 to 2 and back to 1, where the other order would destroy it.
    if (node) ++node->mReferenceCount;
    if (old) ReleaseHeld(old, old->mReferenceCount);
    NotifyChange(kKFCurveNodeChangeTimeWarp);
    return true;
}

// Forgets the warp without lowering its count, so it is never destroyed here; SetTimeWarp with
// null does release it.
void KFCurveNode::DetachTimeWarp() {
    if (!mTimeWarp) return;
    mTimeWarp = nullptr;
    NotifyChange(kKFCurveNodeChangeTimeWarp);
}

void KFCurveNode::SetNextLayer(KFCurveNode* node, bool destroyOld) {
    if (node == mNextLayer) return;
    KFCurveNode* old = mNextLayer;
    mNextLayer = node;
    // Destroying the old layer goes on through its Clear to the layers it holds. Without
    // destroyOld the old layer is not returned, so the caller must already have a pointer to it.
    if (destroyOld) KFCurveNodeDestroy(old);
    Base()->NotifyChange(kKFCurveNodeChangeLayer);
}

const float* KFCurveNode::GetColor() const { return mCurve ? mCurve->GetColor() : nullptr; }

void KFCurveNode::SetColor(const float* rgb) {
    if (mCurve) mCurve->SetColor(rgb);
}

// ---- settings spread over the layer chain -----------------------------------------

void KFCurveNode::SetLayerType(int layerType, KFCurveNode* baseNode) {
    // Children change in two cases only: a node with three gains a W channel when it becomes
    // Quaternion, and a Quaternion node with four loses its last when it becomes Rotation. Any
    // other type change leaves the children alone.
    if (layerType == mLayerType) return;
    const int count = mChildren.GetCount();
    int wanted = count;
    if (layerType == kKFCurveNodeLayerRotation) wanted = 3;
    else if (layerType == kKFCurveNodeLayerQuaternion) wanted = 4;
    if (wanted != count) {
        if (count == 3 && layerType == kKFCurveNodeLayerQuaternion) {
            KFCurveNode* w = KFCurveNodeCreate("W", FbxGetDataTypeFromName("Number"), kKFCurveNodeLayerNone, mLayerId);
            KFCurve* curve = w ? KFCurveCreate() : nullptr;
            // Once Add succeeds the tree owns the new channel, and the channel owns its curve.
            // Until then both are loose and must be destroyed separately.
            if (w && curve && Add(w) >= 0) {
                w->SetCurve(curve);
                if (baseNode) w->SetBaseLayer(baseNode);
            } else {
                KFCurveDestroy(curve);
                KFCurveNodeDestroy(w);
            }
        } else if (count == 4 && mLayerType == kKFCurveNodeLayerQuaternion &&
                   layerType == kKFCurveNodeLayerRotation) {
            // Index 3 is the W channel, and its curve goes with it. The test on the old type
            // protects the fourth child of a node that was not Quaternion.
            Delete(3);
        }
    }
    mLayerType = layerType;
}

void KFCurveNode::SetRotationOrder(int order) {
    // Covers this node and the layers after it, so call it on the first layer to reach the whole
    // chain.
    for (KFCurveNode* node = this; node; node = node->mNextLayer) node->mRotationOrder = order;
}

void KFCurveNode::SetQuaternionMode(int mode) {
    for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        // Layers that already have the mode are skipped. Each one that changes resets and notifies
        // its base, so three changed layers cause three notifications.
        if (node->mQuaternionMode == static_cast<uint16_t>(mode)) continue;
        node->mQuaternionMode = static_cast<uint16_t>(mode);
        KFCurveNode* base = node->Base();
        base->ResetCaches(0, true);
        base->NotifyChange(kKFCurveNodeChangeLayer);
    }
}

// Goes down the children but not along the next layers.
void KFCurveNode::SetLayersEnabled(bool on) {
    SetFlag(kKFCurveNodeLayersEnabled, on);
    for (int i = 0; i < mChildren.GetCount(); ++i) mChildren[i]->SetLayersEnabled(on);
}

// With layers disabled every id becomes 0: layer 2 stays 2 while they are enabled.
int KFCurveNode::ResolveLayerId(int layerId) const { return GetLayersEnabled() ? layerId : 0; }

// ---- tags and locking -----------------------------------------------------------------

void KFCurveNode::SetTagged(bool on, bool recursive, bool withLayers, int index) {
    // Index -1 stands for the node itself, and another index tags that child alone. The index is
    // handed on, so the later layers tag the child at the same position.
    if (withLayers && mNextLayer) mNextLayer->SetTagged(on, recursive, true, index);
    if (index == -1) {
        SetFlag(kKFCurveNodeTagged, on);
        if (recursive)
            for (int i = 0; i < mChildren.GetCount(); ++i) mChildren[i]->SetTagged(on, recursive, withLayers, -1);
    } else if (KFCurveNode* child = Get(index)) {
        child->SetTagged(on, recursive, withLayers, -1);
    }
    // Sent even if the index named no child or the tag did not change.
    NotifyChange(kKFCurveNodeChangeTag);
}

// The lock is a counter, so nested locks add up and each needs its own Unlock.
void KFCurveNode::LockTree(int delta) {
    mLockCounter += delta;
    for (int i = 0; i < mChildren.GetCount(); ++i) mChildren[i]->LockTree(delta);
}

void KFCurveNode::Lock() {
    for (KFCurveNode* node = this; node; node = node->mNextLayer) node->LockTree(1);
}

// The tree and layer chain must be the same as at Lock: a child added in between would get the -1
// without the +1.
void KFCurveNode::Unlock() {
    for (KFCurveNode* node = this; node; node = node->mNextLayer) node->LockTree(-1);
}

// False means that nothing changed, because there is no curve or the node is locked. Passing false
// for respectLock overrides the lock. The three setters below follow the same rule.
bool KFCurveNode::SetPreExtrapolation(int mode, bool respectLock) {
    if (!mCurve || (respectLock && IsLocked())) return false;
    mCurve->SetPreExtrapolation(mode);
    return true;
}

bool KFCurveNode::SetPreExtrapolationCount(int count, bool respectLock) {
    if (!mCurve || (respectLock && IsLocked())) return false;
    mCurve->SetPreExtrapolationCount(count);
    return true;
}

bool KFCurveNode::SetPostExtrapolation(int mode, bool respectLock) {
    if (!mCurve || (respectLock && IsLocked())) return false;
    mCurve->SetPostExtrapolation(mode);
    return true;
}

bool KFCurveNode::SetPostExtrapolationCount(int count, bool respectLock) {
    if (!mCurve || (respectLock && IsLocked())) return false;
    mCurve->SetPostExtrapolationCount(count);
    return true;
}

// ---- notification ---------------------------------------------------------------------

void KFCurveNode::NotifyChange(uint32_t bits) {
    KFCurveNodeChangeRecord* record = mChangeRecord;
    // Without a change record nothing is counted, so mChangeCounter moves only after a callback
    // has first been added.
    if (!record) return;
    record->mPendingFlags |= bits;
    ++record->mPendingCount;
    ++mChangeCounter;
    if (!record->mImmediate) return;
    // A callback may remove registrations: re-check the index on every step.
    for (int i = record->mCallbacks.GetCount() - 1; i >= 0; --i) {
        if (i >= record->mCallbacks.GetCount()) continue;
        record->mCallbacks[i](this, record, record->mUserData[i]);
    }
    // Cleared after the calls, so callbacks can read from the record which changes led to them.
    record->mPendingFlags = 0;
    record->mPendingCount = 0;
}

void KFCurveNode::SetImmediateNotification(bool on) {
    KFCurveNodeChangeRecord* record = mChangeRecord;
    if (!record) return;
    // Turning immediate mode on delivers the gathered changes as one call per callback: five
    // deferred changes arrive together with their bits combined. The mode is switched only
    // afterwards, so a change made inside a callback is gathered instead of starting another
    // round, and is cleared with the rest.
    if (on && !record->mImmediate && record->mPendingCount > 0) {
        for (int i = 0; i < record->mCallbacks.GetCount(); ++i)
            record->mCallbacks[i](this, record, record->mUserData[i]);
        record->mPendingFlags = 0;
        record->mPendingCount = 0;
    }
    record->mImmediate = on;
}

bool KFCurveNode::IsImmediateNotification() const { return !mChangeRecord || mChangeRecord->mImmediate; }

// Drops the gathered changes without calling anyone.
void KFCurveNode::ClearPendingChanges() {
    if (!mChangeRecord) return;
    mChangeRecord->mPendingFlags = 0;
    mChangeRecord->mPendingCount = 0;
}

// The record is created on first use. The same function and data may be added twice and are then
// called twice.
bool KFCurveNode::AddCallback(KFCurveNodeCallback function, void* userData) {
    if (!mChangeRecord) {
        mChangeRecord = FbxConstructNew<KFCurveNodeChangeRecord>();
        if (!mChangeRecord) return false;
    }
    const int index = mChangeRecord->mCallbacks.Add(function);
    if (index < 0) return false;
    // Callbacks and user data are parallel arrays, so a failed second Add takes back the first to
    // keep their indices matched.
    if (mChangeRecord->mUserData.Add(userData) < 0) {
        mChangeRecord->mCallbacks.RemoveAt(index);
        return false;
    }
    return true;
}

void KFCurveNode::RemoveCallback(KFCurveNodeCallback function, void* userData) {
    KFCurveNodeChangeRecord* record = mChangeRecord;
    if (!record) return;
    // Removing the last registration leaves the empty record in place; it is freed by a further
    // call that finds the list empty.
    if (record->mCallbacks.GetCount() == 0) {
        FbxDestroyAndFree(record);
        mChangeRecord = nullptr;
        return;
    }
    // Removes one registration, the latest that matches both function and data.
    for (int i = record->mCallbacks.GetCount() - 1; i >= 0; --i) {
        if (record->mCallbacks[i] == function && record->mUserData[i] == userData) {
            record->mCallbacks.RemoveAt(i);
            record->mUserData.RemoveAt(i);
            return;
        }
    }
}

// ---- statistics -------------------------------------------------------------------------

int KFCurveNode::SumCurveChangeCounters() const {
    int sum = mCurve ? mCurve->GetChangeCounter() : 0;
    for (int i = 0; i < mChildren.GetCount(); ++i) sum += mChildren[i]->SumCurveChangeCounters();
    return sum;
}

int KFCurveNode::SumCurveValueChangeCounters() const {
    int sum = mCurve ? mCurve->GetChangeCount() : 0;
    for (int i = 0; i < mChildren.GetCount(); ++i) sum += mChildren[i]->SumCurveValueChangeCounters();
    // The next layer continues the sum down its own chain.
    if (mNextLayer) sum += mNextLayer->SumCurveValueChangeCounters();
    return sum;
}

// True as soon as one curve in the tree qualifies; next layers are not searched.
bool KFCurveNode::HasRegularFlatAutoKeys(FbxTime period) const {
    if (mCurve) {
        FbxTime minimum, maximum;
        mCurve->GetKeySpacing(minimum, maximum);
        // Equal smallest and largest spacing means evenly spaced keys. With a period of 2,
        // spacings of 1 and 1 pass, 1 and 2 are uneven, and 3 and 3 are too wide.
        if (minimum == maximum && maximum <= period && mCurve->HasFlatAutoKey()) return true;
    }
    for (int i = 0; i < mChildren.GetCount(); ++i)
        if (mChildren[i]->HasRegularFlatAutoKeys(period)) return true;
    return false;
}

}  // namespace orvan
