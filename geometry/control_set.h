#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "geometry/character_node_id.h"

namespace orvan {

class FbxCharacter;
class FbxControlSetPlug;
class FbxNode;

/// What a node's character link entry stands for: the character's link of
/// an id, or the control set's link, effector or auxiliary effector (whose
/// entry index is the auxiliary slot minus one).
enum FbxCharacterLinkType : int32_t {
    eFbxCharacterLink = 0,
    eFbxCharacterLinkControlSet = 1,
    eFbxCharacterLinkEffector = 2,
    eFbxCharacterLinkEffectorAux = 3
};

/// The number of effectors of a control set, and of auxiliary slots (1 to
/// 14) per effector.
constexpr int kFbxEffectorCount = 44;
constexpr int kFbxEffectorAuxSlotCount = 14;

/// One character node id's entry in a control set: the node that drives it
/// and its template name. The node is not owned.
struct FbxControlSetLink {
    FbxNode* mNode = nullptr;
    FbxString mName;

    void Reset() {
        mNode = nullptr;
        mName.Clear();
    }
};

/// One effector of a control set: its node (not owned) and how it shows
/// and drives the rig.
struct FbxEffector {
    FbxNode* mNode = nullptr;
    bool mShow = true;
    bool mTActive = false;
    bool mRActive = false;
    bool mCandidateTActive = false;
    bool mCandidateRActive = false;
};

/// The rig that drives a character: a node and a name per character node
/// id, 44 effectors and 14 auxiliary nodes per effector. Owned by its
/// character; every node it refers to carries an entry naming the slot, so
/// that a destroyed node clears it.
class FbxControlSet {
public:
    /// Values of the type, as the plug's "ControlSetType" labels them.
    enum EType : int32_t { eNone = 0, eFkIk = 1, eIkOnly = 2 };

    FbxControlSet();
    /// Resets, which takes every entry off the nodes.
    ~FbxControlSet();
    FbxControlSet(const FbxControlSet&) = delete;
    FbxControlSet& operator=(const FbxControlSet&) = delete;

    /// The character under which the node entries are made; set once by it.
    void SetOwner(FbxCharacter* owner) { mOwner = owner; }
    FbxCharacter* GetOwner() const { return mOwner; }

    /// Type 0, both locks off, every node slot emptied (a link that has a
    /// name but no node keeps it), the default effector activity; the
    /// use-axis flag keeps its value.
    void Reset();

    void SetType(int type) { mType = type; }
    int GetType() const { return mType; }
    void SetUseAxis(bool value) { mUseAxis = value; }
    bool GetUseAxis() const { return mUseAxis; }
    void SetLockXForm(bool value) { mLockTransform = value; }
    bool GetLockXForm() const { return mLockTransform; }
    void SetLockPick(bool value) { mLockPick = value; }
    bool GetLockPick() const { return mLockPick; }

    /// False for an id above 200 (negative ids included). A link without
    /// node and name empties the slot. The setters below also answer false,
    /// keeping no node in the slot, when the node's entry cannot be stored.
    [[nodiscard]] bool SetControlSetLink(unsigned int nodeId, const FbxControlSetLink& link);
    /// False above 200 and for a slot with neither node nor name.
    [[nodiscard]] bool GetControlSetLink(unsigned int nodeId, FbxControlSetLink* out) const;
    /// False above 43. An effector without node resets the slot to its
    /// default flags (show, nothing active).
    [[nodiscard]] bool SetEffector(unsigned int effectorId, const FbxEffector& effector);
    /// False above 43 and for a slot without node.
    [[nodiscard]] bool GetEffector(unsigned int effectorId, FbxEffector* out) const;
    /// The slot as it is, with or without a node (a slot without one holds
    /// the default activity); false only above 43.
    [[nodiscard]] bool GetEffectorState(unsigned int effectorId, FbxEffector* out) const;
    /// False above 43 or for a slot outside 1..14; null empties the slot.
    [[nodiscard]] bool SetEffectorAux(unsigned int effectorId, FbxNode* node, unsigned int slot);
    /// False for the same arguments and for an empty slot.
    [[nodiscard]] bool GetEffectorAux(unsigned int effectorId, FbxNode** out, unsigned int slot) const;

    /// "HipsEffector" ... "RightFootExtraFingerEffector"; null above 43.
    static const char* GetEffectorName(unsigned int effectorId);
    /// The id of the effector of exactly that name; -1 for none.
    static int GetEffectorIdFromName(const char* name);

    /// Takes the plug's type, use-axis flag, links and effectors (the first
    /// node of an effector property is the effector, the next 14 its
    /// auxiliary nodes). Nothing for a null plug.
    void FromPlug(const FbxControlSetPlug* plug);
    /// Writes the type, use-axis flag, links and effectors onto the plug's
    /// properties as source connections. Nothing for a null plug.
    void ToPlug(FbxControlSetPlug* plug) const;

    /// Forgets `node` in the slot that one of its character link entries
    /// names, without touching the node's own entries: the node's
    /// destruction calls this while it drops them itself.
    void ForgetNode(int linkType, int id, int index, const FbxNode* node);

private:
    void ResetEffector(int effectorId);
    void SetDefaultActivity();
    /// Adds the node's entry; false when it cannot be stored.
    bool Register(FbxNode* node, int linkType, int id, int index) const;
    void Unregister(FbxNode* node, int linkType, int id, int index) const;

    FbxCharacter* mOwner;
    int mType;
    bool mUseAxis;
    bool mLockTransform;
    bool mLockPick;
    FbxControlSetLink mLinks[kFbxCharacterNodeIdCount];
    FbxEffector mEffectors[kFbxEffectorCount];
    FbxNode* mAuxiliary[kFbxEffectorCount][kFbxEffectorAuxSlotCount];
};

}  // namespace orvan
