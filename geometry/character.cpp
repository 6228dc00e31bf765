/*
 * Maps character node ids to scene nodes and keeps three views of each link in step: the record in
 * mLinks, the entry stored on the node and the connection to the link property. SetCharacterLink
 * changes the record and the entry, and ConnectNotify leads connection changes back into it,
 * finding the id from the property's user tag. Nodes report their going through ForgetNode. The
 * character owns its control set from construction to Destruct. Copy carries settings over without
 * nodes, and Clone builds on it by filling the control set with cloned nodes.
 */
#include "geometry/character.h"

#include <cstdio>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/alloc.h"
#include "core/string_list.h"
#include "geometry/control_set_plug.h"
#include "object/clone_manager.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {

FbxClassId FbxCharacter::ClassId;

namespace {

// A link property carries this base plus its node id as user tag, so tag 1005 leads ConnectNotify
// back to id 5.
constexpr int kLinkTagBase = 1000;
// The constraint's three, the 236 settings and the 201 link properties.
constexpr int kPropertyCount = 3 + 236 + kFbxCharacterNodeIdCount;

// Taking the id as unsigned lets one comparison reject negative ids too: -1 turns into a huge
// number.
bool IsNodeId(unsigned int nodeId) {
    return nodeId < static_cast<unsigned int>(kFbxCharacterNodeIdCount);
}

}  // namespace

// ---- FbxCharacterLink

FbxCharacterLink& FbxCharacterLink::operator=(const FbxCharacterLink& other) {
    // The property handles are left out on purpose of the assignment: they belong to the record
    // being written, and SetCharacterLink still needs its own mPropertyLink after assigning a
    // caller's link.
    if (this == &other) return *this;
    mNode = other.mNode;
    mName = other.mName;
    mOffsetT = other.mOffsetT;
    mOffsetR = other.mOffsetR;
    mOffsetS = other.mOffsetS;
    mParentROffset = other.mParentROffset;
    mHasRotationSpace = other.mHasRotationSpace;
    mRotationLimits.Assign(other.mRotationLimits);
    mPreRotation = other.mPreRotation;
    mPostRotation = other.mPostRotation;
    mRotationOrder = other.mRotationOrder;
    mAxisLength = other.mAxisLength;
    return *this;
}

// Neutral values: no offset, unit scale, no node and no name, which GetCharacterLink reads as
// unset. The property handles are emptied as well, so Construct has to reset the records before it
// stores the link properties.
void FbxCharacterLink::Reset() {
    mNode = nullptr;
    mName.Clear();
    mOffsetT = FbxVector4(0.0, 0.0, 0.0, 1.0);
    mOffsetR = FbxVector4(0.0, 0.0, 0.0, 1.0);
    mOffsetS = FbxVector4(1.0, 1.0, 1.0, 1.0);
    mParentROffset = FbxVector4(0.0, 0.0, 0.0, 1.0);
    mHasRotationSpace = false;
    mRotationLimits.Clear();
    mPreRotation = FbxVector4(0.0, 0.0, 0.0, 1.0);
    mPostRotation = FbxVector4(0.0, 0.0, 0.0, 1.0);
    mRotationOrder = 0;
    mAxisLength = 1.0;
    mPropertyLink = FbxProperty();
    mPropertyOffsetT = FbxProperty();
    mPropertyOffsetR = FbxProperty();
    mPropertyOffsetS = FbxProperty();
    mPropertyParentROffset = FbxProperty();
    mPropertyName = FbxProperty();
}

// ---- Creation and destruction

FbxCharacter* FbxCharacter::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxCharacter*>(CreateOfClass(ClassId, manager, name));
}

FbxCharacter* FbxCharacter::Create(FbxObject* container, const char* name) {
    return static_cast<FbxCharacter*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxCharacter::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    FbxCharacter* character = FbxConstructNew<FbxCharacter>(&manager, name);
    if (!character) return nullptr;
    character->Construct(from);
    // The property count must match exactly, not just reach a minimum: 3 + 236 + 201 makes 440.
    // Adding or removing a property therefore means changing kPropertyCount too, or Allocate
    // returns null.
    bool whole = character->GetRootProperty().IsValid() && character->mControlSet &&
                 character->GetPropertyCount() == kPropertyCount;
    for (int id = 0; whole && id < kFbxCharacterNodeIdCount; ++id)
        whole = character->mLinks[id].mPropertyLink.IsValid();
    if (!whole) {
        // A character without its control set, a setting or a link property
        // would break every caller that relies on them: nothing is handed out.
        character->Destruct(false);
        FbxObject::DestroyObject(character);
        return nullptr;
    }
    // Set last, so the flag appears on a character that has passed the checks above.
    character->SetObjectFlags(kInitialized, true);
    return character;
}

FbxCharacter* FbxCharacter::AllocateBare(FbxManager& manager, const char* name) {
    // Remembered before the first allocation. A control set can come back non-null although an
    // allocation inside it failed, and only the changed count shows that.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxCharacter* character = FbxAllocateBareObject<FbxCharacter>(manager, name);
    if (!character) return nullptr;
    character->mControlSet = FbxConstructNew<FbxControlSet>();
    if (!character->mControlSet || FbxAllocationFailureCount() != failures) {
        FbxObject::DestroyObject(character);  // the destructor frees the control set
        return nullptr;
    }
    character->mControlSet->SetOwner(character);
    return character;
}

FbxCharacter::FbxCharacter(FbxManager* manager, const char* name)
    : FbxConstraint(manager, name), mVersion(kCurrentVersion), mConvertedRolls(0), mControlSet(nullptr) {}

// Destruct leaves the pointer null, so the control set is not freed a second time here.
FbxCharacter::~FbxCharacter() {
    FbxDestroyAndFree(mControlSet);
}

// Order matters: the records are reset before their link properties are stored, and the control
// set gets its owner as soon as it exists. Failures are not returned; they remain visible as a
// missing control set or an invalid mPropertyLink, which Allocate looks for.
void FbxCharacter::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mVersion = kCurrentVersion;
    mConvertedRolls = 0;
    for (FbxCharacterLink& link : mLinks) link.Reset();
    // A bare character brings its control set along; it is kept.
    if (!mControlSet) {
        mControlSet = FbxConstructNew<FbxControlSet>();
        if (mControlSet) mControlSet->SetOwner(this);
    }
    if (!mRootProperty.IsValid()) return;
    for (int id = 0; id < kFbxCharacterNodeIdCount; ++id) {
        const char* nodeName = nullptr;
        // An id without a name gets no property, and its record keeps an invalid handle.
        if (!GetCharacterNodeNameFromNodeId(id, nodeName)) continue;
        char name[256];
        std::snprintf(name, sizeof(name), "%sLink", nodeName);
        FbxProperty property = FbxProperty::CreateOnObject(this, FbxDataTypeObject, name, "", true, nullptr);
        // The handle is stored once the tag is set, because a property without its tag could not
        // lead ConnectNotify to the id.
        if (property.IsValid() && property.SetUserTag(kLinkTagBase + id)) mLinks[id].mPropertyLink = property;
    }
}

void FbxCharacter::Reset() {
    SetInitialName("");
    for (int id = 0; id < kFbxCharacterNodeIdCount; ++id) {
        FbxCharacterLink& link = mLinks[id];
        // The node's entry goes first, since resetting the record erases the pointer needed to
        // reach the node.
        if (link.mNode) link.mNode->RemoveCharacterLink(this, eFbxCharacterLink, id, 0);
        link.Reset();
    }
    if (mControlSet) mControlSet->Reset();
}

void FbxCharacter::Destruct(bool recursive) {
    // Nodes must drop their entries for this character while its records still name them. With the
    // pointer nulled afterwards, ForgetNode and ConnectNotify skip the control set if they are
    // called during the base teardown.
    Reset();
    FbxDestroyAndFree(mControlSet);
    mControlSet = nullptr;
    FbxObject::Destruct(recursive);
}

void FbxCharacter::GetTypeFlags(FbxStringList& flags) const {
    (void)flags.Add("Character");  // void interface: short when memory runs out
}

// ---- Links

bool FbxCharacter::SetCharacterLink(unsigned int nodeId, const FbxCharacterLink& link,
                                    bool updateLinkProperty) {
    if (!IsNodeId(nodeId)) return false;
    const int id = static_cast<int>(nodeId);
    FbxCharacterLink& record = mLinks[id];
    // The old node loses its entry before the record is overwritten; afterwards nothing here would
    // remember which node held it.
    if (record.mNode) record.mNode->RemoveCharacterLink(this, eFbxCharacterLink, id, 0);
    // Assignment spares the property handles, so mPropertyLink below is still this character's
    // own.
    record = link;
    FbxNode* node = record.mNode;
    // A node without the entry could not clear the link when it goes, so
    // the link does not keep a node whose entry cannot be stored.
    bool entered = true;
    if (node && node->AddCharacterLink(this, eFbxCharacterLink, id, 0) < 0) {
        record.mNode = node = nullptr;
        entered = false;
    }
    if (updateLinkProperty && record.mPropertyLink.IsValid()) {
        // The disconnections and the connection come back through
        // ConnectNotify, which keeps the record and the node's entry in step.
        FbxProperty property = record.mPropertyLink;
        // Disconnecting a node reaches ConnectNotify, which sets the record's node to null. The
        // wanted node therefore lives on in the local variable, and connecting it brings the
        // record and the entry back.
        static_cast<void>(property.DisconnectAllSrcObject());
        if (node) static_cast<void>(property.ConnectSrcObject(node));
    }
    // Reports whether the node took the entry; a failed property connection does not change the
    // answer.
    return entered;
}

// A link counts as set when it has a node or a name. `out` may be null to ask just that, and it
// stays untouched when the answer is false.
bool FbxCharacter::GetCharacterLink(unsigned int nodeId, FbxCharacterLink* out) const {
    if (!IsNodeId(nodeId)) return false;
    const FbxCharacterLink& record = mLinks[nodeId];
    if (!record.mNode && record.mName.IsEmpty()) return false;
    if (out) *out = record;
    return true;
}

// Hands out the live record. Writing mNode through it changes neither the node's entry nor the
// property connection; SetCharacterLink does that.
FbxCharacterLink* FbxCharacter::GetCharacterLinkRecord(unsigned int nodeId) {
    return IsNodeId(nodeId) ? &mLinks[nodeId] : nullptr;
}

FbxObject* FbxCharacter::GetLinkedObject() const {
    // Asks the link properties rather than the records and returns the first source in id order.
    for (const FbxCharacterLink& link : mLinks)
        if (FbxObject* source = link.mPropertyLink.GetSrcObject(0)) return source;
    return nullptr;
}

// Clears the pointer without calling back into the node. The comparison protects a link that has
// since moved to another node, and the name and offsets stay in the record.
void FbxCharacter::ForgetNode(int linkType, int nodeId, int index, const FbxNode* node) {
    if (linkType == eFbxCharacterLink) {
        if (IsNodeId(static_cast<unsigned int>(nodeId)) && mLinks[nodeId].mNode == node)
            mLinks[nodeId].mNode = nullptr;
    } else if (mControlSet) {
        mControlSet->ForgetNode(linkType, nodeId, index, node);
    }
}

// Handles events in which a property of this character is the destination and passes the others
// straight to the base. Connections to the root choose the input, while connections of nodes to
// tagged properties update links. Apart from a refused duplicate request, the base sees the
// handled events too.
bool FbxCharacter::ConnectNotify(const FbxConnectEvent& event) {
    if (event.mDirection != FbxConnectEvent::eSrc || !event.mSrc || !event.mDst ||
        event.mDst->GetFbxObject() != this)
        return FbxObject::ConnectNotify(event);
    FbxObject* source = event.mSrc->GetFbxObject();
    // True when the source end is the object's own root property, meaning the object itself was
    // connected and not one of its other properties.
    const bool fromRoot = source && *event.mSrc == source->GetRootProperty();
    if (*event.mDst == mRootProperty) {
        // One source is connected to the character once.
        if (event.mKind == FbxConnectEvent::eConnectRequest && event.mSrc->IsConnectedDstObject(this))
            return false;
        if (event.mKind == FbxConnectEvent::eConnected && fromRoot) {
            if (FbxControlSetPlug* plug = FbxCast<FbxControlSetPlug>(source)) {
                // The plug's state is taken into the control set before the plug is recorded as
                // input.
                if (mControlSet) mControlSet->FromPlug(plug);
                static_cast<void>(SourceObject.SetReferencedObject(plug));
                static_cast<void>(ControlSet.SetReferencedObject(plug));
            } else if (FbxIsA<FbxCharacter>(source)) {
                SetInput(static_cast<int>(FbxCharacterInputType::eCharacter), source);
            }
        }
    } else if (fromRoot && FbxIsA<FbxNode>(source) &&
               (event.mKind == FbxConnectEvent::eConnected || event.mKind == FbxConnectEvent::eDisconnect)) {
        // Properties outside the tag range are ignored; a tag of 0, for example, gives -1000.
        const int id = event.mDst->GetUserTag() - kLinkTagBase;
        if (id >= 0 && id < kFbxCharacterNodeIdCount) {
            // Works on a copy of the record so that the name, offsets and limits survive and just
            // the node changes. Passing false leaves the property alone, as its connection is what
            // is being reported; true would start the disconnecting and connecting over again.
            FbxCharacterLink copy(mLinks[id]);
            copy.mNode = event.mKind == FbxConnectEvent::eConnected ? static_cast<FbxNode*>(source) : nullptr;
            static_cast<void>(SetCharacterLink(static_cast<unsigned int>(id), copy, false));
        }
    }
    return FbxObject::ConnectNotify(event);
}

// ---- Input

FbxObject* FbxCharacter::GetSourceObject() const {
    return SourceObject.GetSrcObject(0);
}

// The object is stored twice, in SourceObject and in the property for its kind. Type and class
// must agree; a null object or a mismatch leaves the current input as it was.
void FbxCharacter::SetInput(int inputType, FbxObject* object) {
    if (!object) return;
    FbxProperty* second = nullptr;
    if (inputType == static_cast<int>(FbxCharacterInputType::eCharacter) && FbxIsA<FbxCharacter>(object))
        second = &Character;
    else if (inputType == static_cast<int>(FbxCharacterInputType::eControlSetPlug) &&
             FbxIsA<FbxControlSetPlug>(object))
        second = &ControlSet;
    if (!second) return;
    static_cast<void>(SourceObject.SetReferencedObject(object));
    static_cast<void>(second->SetReferencedObject(object));
}

FbxCharacterInputType FbxCharacter::GetInputType() const {
    // The kind is not stored anywhere but read from the class of the source object, so it follows
    // whatever SourceObject refers to.
    FbxObject* source = SourceObject.GetReferencedObject();
    if (FbxIsA<FbxCharacter>(source)) return FbxCharacterInputType::eCharacter;
    if (FbxIsA<FbxControlSetPlug>(source)) return FbxCharacterInputType::eControlSetPlug;
    return FbxCharacterInputType::eNone;
}

// ---- Version and roll convention

bool FbxCharacter::ConvertRollProperty(FbxProperty& property) {
    // Turns a roll value into its opposite share: 30 becomes 70, and a bool flips. A second turn
    // gives 30 again, which is why SetVersion and RestoreCurrentVersion can share this method.
    // False means the property is invalid or its value could not be stored, and in both cases no
    // animation has been touched yet. A property of another type is left unchanged and answers
    // true.
    if (!property.IsValid()) return false;
    const FbxTypeCode type = property.GetType();
    // Set answers false also for a value equal to the inherited one, which
    // is then the value: only a value that did not arrive stops the turn.
    if (type == kFbxTypeNumber) {
        const double turned = 100.0 - property.Get<double>();
        if (!property.Set(turned, true) && property.Get<double>() != turned) return false;
    } else if (type == kFbxTypeBool) {
        const bool turned = !property.Get<bool>();
        if (!property.Set(turned, true) && property.Get<bool>() != turned) return false;
    }
    // Without a scene there are no stacks to search, so turning the property's own value is the
    // whole job.
    FbxScene* scene = GetScene();
    if (!scene || (type != kFbxTypeNumber && type != kFbxTypeBool)) return true;
    const FbxProperty& sceneRoot = scene->GetRootProperty();
    // The animated values have to turn with the static one, or playback would bring back the old
    // convention. Both loops stop at the first index without an object.
    for (int s = 0; FbxObject* stack = sceneRoot.GetSrcObjectOfClass(FbxAnimStack::ClassId, s); ++s) {
        const FbxProperty& stackRoot = stack->GetRootProperty();
        for (int l = 0; FbxObject* layer = stackRoot.GetSrcObjectOfClass(FbxAnimLayer::ClassId, l); ++l) {
            FbxAnimCurveNode* curveNode = property.GetCurveNode(static_cast<FbxAnimLayer*>(layer), false);
            if (!curveNode) continue;
            // The channel's own value is turned separately from the keys below.
            FbxProperty channel = curveNode->GetChannel(0);
            if (channel.IsValid()) {
                if (type == kFbxTypeNumber)
                    static_cast<void>(channel.Set(100.0 - channel.Get<double>(), true));
                else
                    static_cast<void>(channel.Set(!channel.Get<bool>(), true));
            }
            for (int c = 0; c < curveNode->GetCurveCount(0); ++c) {
                FbxAnimCurve* curve = curveNode->GetCurve(0, c);
                if (!curve) continue;
                for (int k = 0; k < curve->KeyGetCount(); ++k) {
                    const float value = curve->KeyGetValue(k);
                    // For a bool, key 0 becomes 1 and any other value becomes 0.
                    curve->KeySetValue(k, type == kFbxTypeNumber ? static_cast<float>(100.0 - value)
                                                                 : (value == 0.0f ? 1.0f : 0.0f));
                }
            }
        }
    }
    return true;
}

// Records one bit per roll that was turned: 1 left leg, 2 right leg, 4 left forearm, 8 right
// forearm. If just the right leg fails, the mask is 13, and RestoreCurrentVersion leaves that leg
// alone.
void FbxCharacter::SetVersion(int version) {
    mVersion = version;
    mConvertedRolls = 0;
    unsigned bit = 1;
    for (FbxProperty* roll : {&LeftLegRoll, &RightLegRoll, &LeftForeArmRoll, &RightForeArmRoll}) {
        if (ConvertRollProperty(*roll)) mConvertedRolls |= bit;
        bit <<= 1;
    }
}

void FbxCharacter::RestoreCurrentVersion() {
    if (mVersion < kCurrentVersion) {
        unsigned bit = 1;
        // The list must keep the order used in SetVersion, because a bit is tied to its roll by
        // position alone.
        for (FbxProperty* roll : {&LeftLegRoll, &RightLegRoll, &LeftForeArmRoll, &RightForeArmRoll}) {
            if (mConvertedRolls & bit) static_cast<void>(ConvertRollProperty(*roll));
            bit <<= 1;
        }
    }
    // With the mask empty and the version current, a second call turns nothing.
    mConvertedRolls = 0;
    mVersion = kCurrentVersion;
}

// ---- Copies

FbxObject& FbxCharacter::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    const FbxCharacter& source = static_cast<const FbxCharacter&>(other);
    // Names, offsets and limits are copied but nodes are not, so two characters do not claim the
    // same node. Passing true also disconnects whatever this character's link property held.
    for (int id = 0; id < kFbxCharacterNodeIdCount; ++id) {
        const FbxCharacterLink& link = source.mLinks[id];
        if (!link.mNode && link.mName.IsEmpty()) continue;
        FbxCharacterLink copy(link);
        copy.mNode = nullptr;
        static_cast<void>(SetCharacterLink(static_cast<unsigned int>(id), copy, true));
    }
    if (!mControlSet || !source.mControlSet) return *this;
    const FbxControlSet& from = *source.mControlSet;
    mControlSet->SetType(from.GetType());
    mControlSet->SetUseAxis(from.GetUseAxis());
    mControlSet->SetLockXForm(from.GetLockXForm());
    mControlSet->SetLockPick(from.GetLockPick());
    for (unsigned int id = 0; id < static_cast<unsigned int>(kFbxCharacterNodeIdCount); ++id) {
        FbxControlSetLink link;
        if (!from.GetControlSetLink(id, &link)) continue;
        link.mNode = nullptr;
        static_cast<void>(mControlSet->SetControlSetLink(id, link));
    }
    // An effector present in the source is set here with default values and no node; Clone later
    // replaces it with the full one.
    for (unsigned int id = 0; id < static_cast<unsigned int>(kFbxEffectorCount); ++id)
        if (from.GetEffector(id, nullptr)) static_cast<void>(mControlSet->SetEffector(id, FbxEffector()));
    return *this;
}

// Without a set, a local clone manager does the work and nothing is remembered between calls. With
// a set, a node not listed in it yields null, so the link loses its node. A listed node is cloned
// once and its recorded clone is reused when another link or effector names it.
FbxNode* FbxCharacter::CloneOfNode(FbxNode* node, FbxObject* container, FbxObjectMap* cloneSet) {
    if (!node) return nullptr;
    if (!cloneSet) {
        FbxCloneManager cloneManager;
        return FbxCast<FbxNode>(cloneManager.Clone(node, container));
    }
    auto* record = cloneSet->Find(node);
    if (!record) return nullptr;
    if (FbxNode* clone = FbxCast<FbxNode>(record->GetValue().mClone)) return clone;
    FbxObject* clone = node->Clone(record->GetValue().mCloneType, container, cloneSet);
    // The node's own clone may have grown the set: its entry is looked up again.
    if (auto* again = cloneSet->Find(node)) again->GetValue().mClone = clone;
    return FbxCast<FbxNode>(clone);
}

FbxObject* FbxCharacter::Clone(int cloneType, FbxObject* container, FbxObjectMap* cloneSet) const {
    if (cloneType != 0) return FbxObject::Clone(cloneType, container, cloneSet);
    if (cloneSet) {
        const auto* record = cloneSet->Find(const_cast<FbxCharacter*>(this));
        // A clone already recorded for this character is returned as it is, so one set yields one
        // clone.
        if (record && FbxIsA<FbxCharacter>(record->GetValue().mClone)) return record->GetValue().mClone;
    }
    FbxManager* manager = GetManager();
    FbxObject* object = manager ? manager->CreateObjectOfClass(GetClassId(), GetName(), container) : nullptr;
    FbxCharacter* clone = FbxCast<FbxCharacter>(object);
    if (!clone) {
        if (object) object->Destroy();
        return nullptr;
    }
    clone->Copy(*this);
    if (cloneSet) {
        // Recorded before the nodes are cloned, so a request for this character's clone through
        // the same set during that work finds this one.
        if (auto* record = cloneSet->Find(const_cast<FbxCharacter*>(this))) record->GetValue().mClone = clone;
    }
    if (!mControlSet || !clone->mControlSet) return clone;
    const FbxControlSet& from = *mControlSet;
    FbxControlSet& to = *clone->mControlSet;
    // Second pass over links that Copy has already written without nodes; now they receive the
    // cloned nodes.
    for (unsigned int id = 0; id < static_cast<unsigned int>(kFbxCharacterNodeIdCount); ++id) {
        FbxControlSetLink link;
        if (!from.GetControlSetLink(id, &link)) continue;
        link.mNode = CloneOfNode(link.mNode, container, cloneSet);
        static_cast<void>(to.SetControlSetLink(id, link));
    }
    for (unsigned int id = 0; id < static_cast<unsigned int>(kFbxEffectorCount); ++id) {
        FbxEffector effector;
        if (from.GetEffector(id, &effector)) {
            effector.mNode = CloneOfNode(effector.mNode, container, cloneSet);
            static_cast<void>(to.SetEffector(id, effector));
        }
        // Auxiliary slots are numbered from 1, and they are copied even if the effector itself is
        // not set.
        for (unsigned int slot = 1; slot <= static_cast<unsigned int>(kFbxEffectorAuxSlotCount); ++slot) {
            FbxNode* node = nullptr;
            if (from.GetEffectorAux(id, &node, slot))
                static_cast<void>(to.SetEffectorAux(id, CloneOfNode(node, container, cloneSet), slot));
        }
    }
    return clone;
}

}  // namespace orvan
