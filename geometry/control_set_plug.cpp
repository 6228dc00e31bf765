/*
 * Builds an object whose properties mirror the slots of a control set, so node assignments can be
 * expressed as connections. ConstructProperties makes the three fixed properties, and Construct
 * adds the tagged link and effector lists and records whether all of them succeeded. Allocate
 * reads that result and discards a partial object, so its callers get a full plug or null.
 */
#include "geometry/control_set_plug.h"

#include "core/string_list.h"
#include "geometry/character.h"
#include "geometry/control_set.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxControlSetPlug::ClassId;

namespace {

// The position is the stored type value: 0 "Node", 1 "FK IK", 2 "IK Only". The count passed to
// InitEnum must match.
const char* const kControlSetTypeLabels[] = {"Node", "FK IK", "IK Only"};

// The special slot, the props, the game-mode parents and the hand floor
// contacts travel on no plug.
bool CarriedByPlug(int id) {
    // Excludes 18 ids from 70 to 87 plus 96 and 97, which leaves 181 of the 201 ids.
    return !(id >= 70 && id <= 87) && id != 96 && id != 97;
}

}  // namespace

FbxControlSetPlug* FbxControlSetPlug::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxControlSetPlug*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxControlSetPlug* FbxControlSetPlug::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxControlSetPlug*>(
        container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxObject* FbxControlSetPlug::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    FbxObject* object = FbxAllocateObject<FbxControlSetPlug>(manager, name, from);
    if (object && !static_cast<FbxControlSetPlug*>(object)->IsComplete()) {
        // The object is taken down in two steps, Destruct before DestroyObject.
        object->Destruct(false);
        FbxObject::DestroyObject(object);
        return nullptr;
    }
    return object;
}

FbxControlSetPlug::FbxControlSetPlug(FbxManager* manager, const char* name)
    : FbxObject(manager, name), mComplete(false) {}

FbxControlSetPlug::~FbxControlSetPlug() = default;

void FbxControlSetPlug::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    UseAxis = FbxTypedProperty::InitBool(this, "UseAxis", FbxDataTypeBool, true, forceSet);
    ControlSetType =
        FbxTypedProperty::InitEnum(this, "ControlSetType", 0, forceSet, kControlSetTypeLabels, 3);
    Character =
        FbxTypedProperty::Init(this, "Character", FbxDataTypeObject, nullptr, kFbxTypeUndefined, forceSet, 0);
}

void FbxControlSetPlug::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    // Leaves mComplete false, so Allocate drops the object.
    if (!mRootProperty.IsValid()) return;
    bool complete = true;
    auto addTagged = [&](FbxArray<FbxProperty>& list, const char* name, int id) {
        FbxProperty property = FbxProperty::CreateOnObject(this, FbxDataTypeObject, name, "", true, nullptr);
        // The tag and not the list position identifies the slot, because excluded ids shift later
        // ones: id 88 sits at index 70. A failure is only recorded and the loops go on.
        if (!property.IsValid() || !property.SetUserTag(1000 + id) || list.Add(property) < 0)
            complete = false;
    };
    for (int id = 0; id < kFbxCharacterNodeIdCount; ++id) {
        const char* name = nullptr;
        if (!FbxCharacter::GetCharacterNodeNameFromNodeId(id, name) || !CarriedByPlug(id)) continue;
        addTagged(mLinkProperties, name, id);
    }
    for (int id = 0; id < kFbxEffectorCount; ++id)
        addTagged(mEffectorProperties, FbxControlSet::GetEffectorName(static_cast<unsigned int>(id)), id);
    mComplete = complete;
}

bool FbxControlSetPlug::IsComplete() const {
    return mComplete;
}

void FbxControlSetPlug::GetTypeFlags(FbxStringList& flags) const {
    flags.Add("ControlSetPlug");
}

}  // namespace orvan
