/*
 * Stores the nodes that drive a character in three tables (links, effectors, auxiliary nodes) and
 * keeps them in step with entries held by the nodes themselves. Each setter takes the old node's
 * entry off, adds one to the new node and stores the pointer only if that worked. ForgetNode is
 * the way back: a dying node uses its entry to clear the slot. The entries are made under the
 * owner, so SetOwner has to come before any node is stored. FromPlug and ToPlug move the tables to
 * and from a plug's source connections, going through property tags to find the slot.
 */
#include "geometry/control_set.h"

#include <cstring>

#include "geometry/character.h"
#include "geometry/control_set_plug.h"
#include "nodes/node.h"

namespace orvan {

namespace {

// The position in this table is the effector id, for example 9 for "ChestOriginEffector". The plug
// names its effector properties from it and SetDefaultActivity relies on ids 0 to 4, so reordering
// changes both.
const char* const kEffectorNames[kFbxEffectorCount] = {
    "HipsEffector",
    "LeftAnkleEffector",
    "RightAnkleEffector",
    "LeftWristEffector",
    "RightWristEffector",
    "LeftKneeEffector",
    "RightKneeEffector",
    "LeftElbowEffector",
    "RightElbowEffector",
    "ChestOriginEffector",
    "ChestEndEffector",
    "LeftFootEffector",
    "RightFootEffector",
    "LeftShoulderEffector",
    "RightShoulderEffector",
    "HeadEffector",
    "LeftHipEffector",
    "RightHipEffector",
    "LeftHandEffector",
    "RightHandEffector",
    "LeftHandThumbEffector",
    "LeftHandIndexEffector",
    "LeftHandMiddleEffector",
    "LeftHandRingEffector",
    "LeftHandPinkyEffector",
    "LeftHandExtraFingerEffector",
    "RightHandThumbEffector",
    "RightHandIndexEffector",
    "RightHandMiddleEffector",
    "RightHandRingEffector",
    "RightHandPinkyEffector",
    "RightHandExtraFingerEffector",
    "LeftFootThumbEffector",
    "LeftFootIndexEffector",
    "LeftFootMiddleEffector",
    "LeftFootRingEffector",
    "LeftFootPinkyEffector",
    "LeftFootExtraFingerEffector",
    "RightFootThumbEffector",
    "RightFootIndexEffector",
    "RightFootMiddleEffector",
    "RightFootRingEffector",
    "RightFootPinkyEffector",
    "RightFootExtraFingerEffector",
};

// A plug property's tag is this base plus the slot id: tag 1005 means id 5, and a tag below 1000
// gives a negative id, which is skipped. The plug's Construct must use the same base.
constexpr int kUserTagBase = 1000;

}  // namespace

FbxControlSet::FbxControlSet()
    : mOwner(nullptr), mType(eNone), mUseAxis(true), mLockTransform(false), mLockPick(false), mAuxiliary{} {
    SetDefaultActivity();
}

FbxControlSet::~FbxControlSet() {
    Reset();
}

bool FbxControlSet::Register(FbxNode* node, int linkType, int id, int index) const {
    // No node counts as success, so setters can empty a slot along the same path as filling it. A
    // negative result from AddCharacterLink means the entry was not stored.
    return !node || node->AddCharacterLink(mOwner, linkType, id, index) >= 0;
}

void FbxControlSet::Unregister(FbxNode* node, int linkType, int id, int index) const {
    // The values must be those given to Register, so the owner must not change while nodes are
    // held.
    if (node) node->RemoveCharacterLink(mOwner, linkType, id, index);
}

void FbxControlSet::ResetEffector(int effectorId) {
    // Overwrites the node pointer without touching the node's entry, so callers unregister first.
    mEffectors[effectorId] = FbxEffector();
}

// Only switches flags on, so it expects freshly defaulted effectors. The hips get active
// translation and rotation, the ankles also both candidate flags, the wrists translation alone,
// active and candidate.
void FbxControlSet::SetDefaultActivity() {
    FbxEffector& hips = mEffectors[0];
    hips.mTActive = hips.mRActive = true;
    for (int ankle : {1, 2}) {
        FbxEffector& effector = mEffectors[ankle];
        effector.mTActive = effector.mRActive = effector.mCandidateTActive = effector.mCandidateRActive =
            true;
    }
    for (int wrist : {3, 4}) mEffectors[wrist].mTActive = mEffectors[wrist].mCandidateTActive = true;
}

void FbxControlSet::Reset() {
    mType = eNone;
    mLockTransform = false;
    mLockPick = false;
    for (int id = 0; id < kFbxCharacterNodeIdCount; ++id) {
        FbxControlSetLink& link = mLinks[id];
        // Skipping here is what preserves a link that has only a name; a link with a node loses
        // both below.
        if (!link.mNode) continue;
        Unregister(link.mNode, eFbxCharacterLinkControlSet, id, 0);
        link.Reset();
    }
    for (int id = 0; id < kFbxEffectorCount; ++id) {
        // The entry goes first, because ResetEffector drops the pointer needed to find it.
        Unregister(mEffectors[id].mNode, eFbxCharacterLinkEffector, id, 0);
        ResetEffector(id);
        for (int slot = 0; slot < kFbxEffectorAuxSlotCount; ++slot) {
            Unregister(mAuxiliary[id][slot], eFbxCharacterLinkEffectorAux, id, slot);
            mAuxiliary[id][slot] = nullptr;
        }
    }
    // Comes last, since ResetEffector has just cleared the activity flags.
    SetDefaultActivity();
}

bool FbxControlSet::SetControlSetLink(unsigned int nodeId, const FbxControlSetLink& link) {
    if (nodeId >= static_cast<unsigned int>(kFbxCharacterNodeIdCount)) return false;
    FbxControlSetLink& slot = mLinks[nodeId];
    const int id = static_cast<int>(nodeId);
    // Removing before adding matters when the same node is set again: the other order could take
    // off the entry just made.
    Unregister(slot.mNode, eFbxCharacterLinkControlSet, id, 0);
    if (!link.mNode && link.mName.IsEmpty()) {
        slot.Reset();
        return true;
    }
    // The name is stored even when the node is then refused, so a false result can leave a link
    // with only a name.
    slot.mName = link.mName;
    // A node without the entry could not clear the slot when it goes.
    slot.mNode = Register(link.mNode, eFbxCharacterLinkControlSet, id, 0) ? link.mNode : nullptr;
    // A link with a name and no node compares null with null and succeeds.
    return slot.mNode == link.mNode;
}

bool FbxControlSet::GetControlSetLink(unsigned int nodeId, FbxControlSetLink* out) const {
    if (nodeId >= static_cast<unsigned int>(kFbxCharacterNodeIdCount)) return false;
    const FbxControlSetLink& slot = mLinks[nodeId];
    // A name alone is enough for the slot to count as filled.
    if (!slot.mNode && slot.mName.IsEmpty()) return false;
    if (out) *out = slot;
    return true;
}

bool FbxControlSet::SetEffector(unsigned int effectorId, const FbxEffector& effector) {
    if (effectorId >= static_cast<unsigned int>(kFbxEffectorCount)) return false;
    const int id = static_cast<int>(effectorId);
    Unregister(mEffectors[id].mNode, eFbxCharacterLinkEffector, id, 0);
    if (!effector.mNode) {
        // The flags passed in are dropped with the missing node; even hips, ankles and wrists end
        // with nothing active until the next Reset.
        ResetEffector(id);
        return true;
    }
    if (!Register(effector.mNode, eFbxCharacterLinkEffector, id, 0)) {
        // The previous effector is already unregistered, so a refusal empties the slot and does
        // not restore it.
        ResetEffector(id);
        return false;
    }
    mEffectors[id] = effector;
    return true;
}

bool FbxControlSet::GetEffector(unsigned int effectorId, FbxEffector* out) const {
    if (effectorId >= static_cast<unsigned int>(kFbxEffectorCount) || !mEffectors[effectorId].mNode)
        return false;
    if (out) *out = mEffectors[effectorId];
    return true;
}

bool FbxControlSet::GetEffectorState(unsigned int effectorId, FbxEffector* out) const {
    if (effectorId >= static_cast<unsigned int>(kFbxEffectorCount)) return false;
    if (out) *out = mEffectors[effectorId];
    return true;
}

bool FbxControlSet::SetEffectorAux(unsigned int effectorId, FbxNode* node, unsigned int slot) {
    if (effectorId >= static_cast<unsigned int>(kFbxEffectorCount) || slot < 1 ||
        slot > static_cast<unsigned int>(kFbxEffectorAuxSlotCount))
        return false;
    const int id = static_cast<int>(effectorId);
    // Callers count slots from 1, the array and the node's entry from 0: slot 14 is index 13.
    // ForgetNode gets this index back and uses it directly.
    const int index = static_cast<int>(slot) - 1;
    Unregister(mAuxiliary[id][index], eFbxCharacterLinkEffectorAux, id, index);
    const bool entered = Register(node, eFbxCharacterLinkEffectorAux, id, index);
    mAuxiliary[id][index] = entered ? node : nullptr;
    return entered;
}

bool FbxControlSet::GetEffectorAux(unsigned int effectorId, FbxNode** out, unsigned int slot) const {
    if (effectorId >= static_cast<unsigned int>(kFbxEffectorCount) || slot < 1 ||
        slot > static_cast<unsigned int>(kFbxEffectorAuxSlotCount))
        return false;
    FbxNode* node = mAuxiliary[effectorId][slot - 1];
    if (!node) return false;
    if (out) *out = node;
    return true;
}

const char* FbxControlSet::GetEffectorName(unsigned int effectorId) {
    return effectorId < static_cast<unsigned int>(kFbxEffectorCount) ? kEffectorNames[effectorId] : nullptr;
}

int FbxControlSet::GetEffectorIdFromName(const char* name) {
    if (!name) return -1;
    // The match is exact and case-sensitive.
    for (int id = 0; id < kFbxEffectorCount; ++id)
        if (std::strcmp(kEffectorNames[id], name) == 0) return id;
    return -1;
}

void FbxControlSet::FromPlug(const FbxControlSetPlug* plug) {
    if (!plug) return;
    // Reset first: it sets the type to 0, which would lose the plug's type.
    Reset();
    mType = plug->ControlSetType.Get();
    mUseAxis = plug->UseAxis.Get();
    // A property without sources yields an empty link, which clears the slot, including a name
    // that Reset left there. The plug supplies no names, so filled slots get an empty one.
    for (int i = 0; i < plug->GetLinkPropertyCount(); ++i) {
        const FbxProperty property = plug->GetLinkProperty(i);
        FbxControlSetLink link;
        if (property.GetSrcObjectCount() > 0)
            link.mNode = FbxCast<FbxNode>(property.GetSrcObjectOfClass(FbxNode::ClassId, 0));
        const int id = property.GetUserTag() - kUserTagBase;
        // Ids above 200 are refused by the setter itself.
        if (id >= 0) static_cast<void>(SetControlSetLink(static_cast<unsigned int>(id), link));
    }
    for (int i = 0; i < plug->GetEffectorPropertyCount(); ++i) {
        const FbxProperty property = plug->GetEffectorProperty(i);
        const int id = property.GetUserTag() - kUserTagBase;
        if (id < 0) continue;
        // With no sources the loop does nothing and the effector keeps the default activity from
        // Reset.
        const int sources = property.GetSrcObjectCount();
        // Source 0 is the effector and j then doubles as the auxiliary slot number, so source 3
        // goes to slot 3. Sources from 15 on are ignored.
        for (int j = 0; j < sources && j <= kFbxEffectorAuxSlotCount; ++j) {
            FbxNode* node = FbxCast<FbxNode>(property.GetSrcObjectOfClass(FbxNode::ClassId, j));
            if (j == 0) {
                // The plug carries no activity: the effector gets the plain defaults.
                FbxEffector effector;
                effector.mNode = node;
                static_cast<void>(SetEffector(static_cast<unsigned int>(id), effector));
            } else if (id < kFbxEffectorCount) {
                static_cast<void>(
                    SetEffectorAux(static_cast<unsigned int>(id), node, static_cast<unsigned int>(j)));
            }
        }
    }
}

void FbxControlSet::ToPlug(FbxControlSetPlug* plug) const {
    if (!plug) return;
    // Locks, link names and effector flags are not written.
    plug->ControlSetType.Set(mType);
    plug->UseAxis.Set(mUseAxis);
    for (int i = 0; i < plug->GetLinkPropertyCount(); ++i) {
        FbxProperty property = plug->GetLinkProperty(i);
        // Old connections go first, so writing twice does not pile up sources; this also empties
        // properties whose tag fits no slot.
        static_cast<void>(property.DisconnectAllSrcObject());
        const int id = property.GetUserTag() - kUserTagBase;
        if (id < 0 || id >= kFbxCharacterNodeIdCount) continue;
        if (mLinks[id].mNode) static_cast<void>(property.ConnectSrcObject(mLinks[id].mNode));
    }
    for (int i = 0; i < plug->GetEffectorPropertyCount(); ++i) {
        FbxProperty property = plug->GetEffectorProperty(i);
        static_cast<void>(property.DisconnectAllSrcObject());
        const int id = property.GetUserTag() - kUserTagBase;
        if (id < 0 || id >= kFbxEffectorCount) continue;
        // FromPlug tells nodes apart by source position, so the effector is connected before its
        // auxiliary nodes, and those in slot order.
        if (mEffectors[id].mNode) static_cast<void>(property.ConnectSrcObject(mEffectors[id].mNode));
        for (FbxNode* node : mAuxiliary[id])
            if (node) static_cast<void>(property.ConnectSrcObject(node));
    }
}

void FbxControlSet::ForgetNode(int linkType, int id, int index, const FbxNode* node) {
    switch (linkType) {
        case eFbxCharacterLinkControlSet:
            // Comparing the node keeps a stale entry from clearing a slot that now holds another
            // node. The name stays.
            if (id >= 0 && id < kFbxCharacterNodeIdCount && mLinks[id].mNode == node)
                mLinks[id].mNode = nullptr;
            break;
        case eFbxCharacterLinkEffector:
            // Only the pointer goes; the activity flags stay as they were.
            if (id >= 0 && id < kFbxEffectorCount && mEffectors[id].mNode == node)
                mEffectors[id].mNode = nullptr;
            break;
        case eFbxCharacterLinkEffectorAux:
            if (id >= 0 && id < kFbxEffectorCount && index >= 0 && index < kFbxEffectorAuxSlotCount &&
                mAuxiliary[id][index] == node)
                mAuxiliary[id][index] = nullptr;
            break;
        default:
            break;
    }
}

}  // namespace orvan
