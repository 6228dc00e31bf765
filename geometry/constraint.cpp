/*
 * Holds what the constraints share: creation through the manager by class id, the common switches,
 * and a weight for each source kept as a property of the constraint. Derived classes pass their
 * own ClassId to CreateOfClass and cast the result, set up their references with InitReference,
 * and add sources through AddWeightedSource, which connects the source and then stores its weight.
 * A weight is found again by the source's name, so nothing on the connection itself carries it.
 */
#include "geometry/constraint.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxConstraint::ClassId;
FbxClassId FbxConstraintCustom::ClassId;

// ---- FbxConstraint

FbxObject* FbxConstraint::CreateOfClass(const FbxClassId& classId, FbxManager* manager, const char* name) {
    return manager ? manager->CreateObjectOfClass(classId, name) : nullptr;
}

FbxObject* FbxConstraint::CreateOfClass(const FbxClassId& classId, FbxObject* container, const char* name) {
    // The new object is made by the container's own manager, so a container without one yields
    // null instead of a call through a null pointer.
    if (!container || !container->GetManager()) return nullptr;
    return container->GetManager()->CreateObjectOfClass(classId, name, container);
}

FbxConstraint* FbxConstraint::Create(FbxManager* manager, const char* name) {
    // The cast is unchecked. It holds because ClassId is bound together with this class's
    // Allocate, so that binding must be in place first; a null result stays null.
    return static_cast<FbxConstraint*>(CreateOfClass(ClassId, manager, name));
}

FbxConstraint* FbxConstraint::Create(FbxObject* container, const char* name) {
    return static_cast<FbxConstraint*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxConstraint::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxConstraint>(manager, name, from);
}

FbxConstraint::FbxConstraint(FbxManager* manager, const char* name) : FbxObject(manager, name) {}

FbxConstraint::~FbxConstraint() = default;

void FbxConstraint::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    Active = P::InitBool(this, "Active", FbxDataTypeBool, true, forceSet);
    Lock = P::InitBool(this, "Lock", FbxDataTypeBool, false, forceSet);
    Weight = P::InitDouble(this, "Weight", FbxDataTypeWeight, 100.0, forceSet, kFbxPropertyAnimatable);
}

FbxString FbxConstraint::GetWeightPropertyName(const FbxObject* source) {
    // A source named "Cube" gives "Cube.Weight". Since the name is the only key, two sources of
    // the same name share one weight, and a renamed source reads as 100 until its weight is set
    // again.
    if (!source) return FbxString();
    return FbxString(source->GetName()) + ".Weight";
}

double FbxConstraint::GetSourceWeight(const FbxObject* source) const {
    if (!source) return 100.0;
    const FbxProperty weight = FindProperty(GetWeightPropertyName(source).Buffer(), true);
    return weight.IsValid() ? weight.Get<double>() : 100.0;
}

void FbxConstraint::SetSourceWeight(const FbxObject* source, double weight) {
    if (!source) return;
    FbxProperty property = FbxProperty::CreateOnObject(
        this, FbxDataTypeNumber, GetWeightPropertyName(source).Buffer(), "", true, nullptr);
    if (!property.IsValid()) return;
    // Done on every call, so a property that already existed becomes animatable too.
    property.ModifyFlag(kFbxPropertyAnimatable, true);
    property.Set(weight);
}

FbxProperty FbxConstraint::InitReference(const char* name, bool forceSet) {
    // No start value is given: what a reference holds is its connections, made later by
    // SetSingleReference or AddWeightedSource.
    return FbxTypedProperty::Init(this, name, FbxDataTypeObject, nullptr, kFbxTypeUndefined, forceSet, 0);
}

bool FbxConstraint::SetSingleReference(FbxProperty& reference, FbxObject* object) {
    return reference.SetReferencedObject(object);
}

void FbxConstraint::AddWeightedSource(FbxProperty& sources, FbxObject* source, double weight) {
    if (!source) return;
    // A source that is already connected still gets the new weight.
    static_cast<void>(sources.ConnectSrcObject(source));
    SetSourceWeight(source, weight);
}

// ---- FbxConstraintCustom

FbxConstraintCustom* FbxConstraintCustom::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxConstraintCustom*>(CreateOfClass(ClassId, manager, name));
}

FbxConstraintCustom* FbxConstraintCustom::Create(FbxObject* container, const char* name) {
    return static_cast<FbxConstraintCustom*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxConstraintCustom::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxConstraintCustom>(manager, name, from);
}

FbxConstraintCustom::FbxConstraintCustom(FbxManager* manager, const char* name)
    : FbxConstraint(manager, name) {}

FbxConstraintCustom::~FbxConstraintCustom() = default;

}  // namespace orvan
