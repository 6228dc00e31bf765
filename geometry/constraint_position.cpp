/*
 * Stores the settings of the position, rotation and scale constraints, which have nearly
 * everything in common. Each ConstructProperties calls ConstructAxisProperties with the name of
 * its own offset and keeps the handle it returns. Sources and the constrained object are handled
 * in the shared base FbxConstraintAxes, through handles which that same call fills, so it must run
 * before they are used. The position constraint alone adds a way to remove a source.
 */
#include "geometry/constraint_position.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

// One id for each kind that can be created. FbxConstraintAxes has none, since it serves only as a
// base.
FbxClassId FbxConstraintPosition::ClassId;
FbxClassId FbxConstraintRotation::ClassId;
FbxClassId FbxConstraintScale::ClassId;

// ---- The shared part

FbxPropertyT<FbxDouble3> FbxConstraintAxes::ConstructAxisProperties(bool forceSet, const char* offsetName) {
    // The qualified name calls the base version directly. An unqualified call would dispatch to
    // the derived override, which calls this method again, without end.
    FbxConstraint::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    ConstrainedObject = InitReference("Constrained Object", forceSet);
    ConstraintSources = InitReference("Source", forceSet);
    AffectX = P::InitBool(this, "AffectX", FbxDataTypeBool, true, forceSet);
    AffectY = P::InitBool(this, "AffectY", FbxDataTypeBool, true, forceSet);
    AffectZ = P::InitBool(this, "AffectZ", FbxDataTypeBool, true, forceSet);
    // The handle is returned rather than stored, because the field for it (Translation, Rotation
    // or Scaling) belongs to the derived class.
    return P::InitDouble3(this, offsetName, FbxDataTypeVector, FbxDouble3{{0.0, 0.0, 0.0}}, forceSet,
                          kFbxPropertyAnimatable);
}

void FbxConstraintAxes::AddConstraintSource(FbxObject* source, double weight) {
    // The weight is written on each call, so a source set to 40, removed and added again without a
    // weight ends at 100, not 40.
    AddWeightedSource(ConstraintSources, source, weight);
}

int FbxConstraintAxes::GetConstraintSourceCount() const {
    return ConstraintSources.GetSrcObjectCount();
}

FbxObject* FbxConstraintAxes::GetConstraintSource(int index) const {
    // Valid indices run from 0 to GetConstraintSourceCount() - 1, as both methods read the same
    // reference.
    return ConstraintSources.GetSrcObject(index);
}

bool FbxConstraintAxes::SetConstrainedObject(FbxObject* object) {
    return SetSingleReference(ConstrainedObject, object);
}

FbxObject* FbxConstraintAxes::GetConstrainedObject() const {
    return ConstrainedObject.GetReferencedObject();
}

// ---- Position

FbxConstraintPosition* FbxConstraintPosition::Create(FbxManager* manager, const char* name) {
    // The cast relies on the row that binds this ClassId to FbxConstraintPosition::Allocate; the
    // rotation and scale kinds depend on their own rows in the same way.
    return static_cast<FbxConstraintPosition*>(CreateOfClass(ClassId, manager, name));
}

FbxConstraintPosition* FbxConstraintPosition::Create(FbxObject* container, const char* name) {
    return static_cast<FbxConstraintPosition*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxConstraintPosition::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxConstraintPosition>(manager, name, from);
}

FbxConstraintPosition::FbxConstraintPosition(FbxManager* manager, const char* name)
    : FbxConstraintAxes(manager, name) {}

FbxConstraintPosition::~FbxConstraintPosition() = default;

void FbxConstraintPosition::ConstructProperties(bool forceSet) {
    // There is no call to the base ConstructProperties here because ConstructAxisProperties
    // already makes it; another one would set up the base properties twice.
    Translation = ConstructAxisProperties(forceSet, "Translation");
}

bool FbxConstraintPosition::RemoveConstraintSource(FbxObject* source) {
    if (!source) return false;
    // Answers true whether or not the source was connected, as callers expect.
    static_cast<void>(ConstraintSources.DisconnectSrcObject(source));
    return true;
}

// ---- Rotation

FbxConstraintRotation* FbxConstraintRotation::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxConstraintRotation*>(CreateOfClass(ClassId, manager, name));
}

FbxConstraintRotation* FbxConstraintRotation::Create(FbxObject* container, const char* name) {
    return static_cast<FbxConstraintRotation*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxConstraintRotation::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxConstraintRotation>(manager, name, from);
}

FbxConstraintRotation::FbxConstraintRotation(FbxManager* manager, const char* name)
    : FbxConstraintAxes(manager, name) {}

FbxConstraintRotation::~FbxConstraintRotation() = default;

void FbxConstraintRotation::ConstructProperties(bool forceSet) {
    Rotation = ConstructAxisProperties(forceSet, "Rotation");
}

// ---- Scale

FbxConstraintScale* FbxConstraintScale::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxConstraintScale*>(CreateOfClass(ClassId, manager, name));
}

FbxConstraintScale* FbxConstraintScale::Create(FbxObject* container, const char* name) {
    return static_cast<FbxConstraintScale*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxConstraintScale::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxConstraintScale>(manager, name, from);
}

FbxConstraintScale::FbxConstraintScale(FbxManager* manager, const char* name)
    : FbxConstraintAxes(manager, name) {}

FbxConstraintScale::~FbxConstraintScale() = default;

void FbxConstraintScale::ConstructProperties(bool forceSet) {
    // The scale offset starts at (0, 0, 0) like the other two, since the start value is fixed in
    // ConstructAxisProperties and not passed in.
    Scaling = ConstructAxisProperties(forceSet, "Scaling");
}

}  // namespace orvan
