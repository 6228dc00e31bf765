/*
 * Stores the settings of a parent constraint, with a translation and a rotation offset for each
 * source beside the weight from the base class. The offsets are properties of the constraint,
 * named after the source plus a suffix. AddConstraintSource creates them; the setters only fill
 * ones that exist, looking under the source's current name, whereas the getters look under its
 * initial name. ConstructProperties must have set the reference handles before sources or the
 * constrained object are used.
 */
#include "geometry/constraint_parent.h"

#include <cstring>

#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

FbxClassId FbxConstraintParent::ClassId;

namespace {

// The suffixes are part of the property names, so "Cube" has "Cube.Offset T" and "Cube.Offset R".
// Changing the text would leave offsets already stored under the old names unfound.
const char kOffsetT[] = ".Offset T";
const char kOffsetR[] = ".Offset R";

// The name under which the getters look an offset up: the initial name with
// the first occurrence of the class's object prefix ("Model::") taken out.
FbxString InitialNameWithoutPrefix(const FbxObject& source) {
    const char* name = source.GetInitialName();
    const char* prefix = source.GetRuntimeClassId().GetObjectTypePrefix();
    // The prefix is tested first because strstr must not be given a null pointer; without a prefix
    // the whole name is used.
    const char* found = (prefix && *prefix) ? std::strstr(name, prefix) : nullptr;
    if (!found) return FbxString(name);
    // Joins what stands before the prefix to what follows it: "Model::Cube" becomes "Cube", and
    // "Rig:Model::Cube" becomes "Rig:Cube".
    FbxString result(name, static_cast<size_t>(found - name));
    return result + (found + std::strlen(prefix));
}

void StoreOffset(FbxObject& constraint, const FbxObject* source, const char* suffix,
                 const FbxVector4& offset) {
    if (!source) return;
    FbxProperty property = constraint.FindProperty((FbxString(source->GetName()) + suffix).Buffer(), true);
    // The property takes three numbers, so the fourth component is dropped: (1, 2, 3, 5) is stored
    // as (1, 2, 3) and reads back as (1, 2, 3, 1).
    if (property.IsValid()) property.Set(FbxDouble3{{offset[0], offset[1], offset[2]}});
}

FbxVector4 ReadOffset(const FbxObject& constraint, const FbxObject* source, const char* suffix) {
    if (!source) return FbxVector4(0.0, 0.0, 0.0, 1.0);
    const FbxProperty property =
        constraint.FindProperty((InitialNameWithoutPrefix(*source) + suffix).Buffer(), true);
    // A missing property gives the same answer as a stored zero offset, so a caller cannot tell
    // the two apart.
    if (!property.IsValid()) return FbxVector4(0.0, 0.0, 0.0, 1.0);
    return FbxVector4(property.Get<FbxDouble3>());
}

}  // namespace

FbxConstraintParent* FbxConstraintParent::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxConstraintParent*>(CreateOfClass(ClassId, manager, name));
}

FbxConstraintParent* FbxConstraintParent::Create(FbxObject* container, const char* name) {
    return static_cast<FbxConstraintParent*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxConstraintParent::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxConstraintParent>(manager, name, from);
}

FbxConstraintParent::FbxConstraintParent(FbxManager* manager, const char* name)
    : FbxConstraint(manager, name) {}

FbxConstraintParent::~FbxConstraintParent() = default;

void FbxConstraintParent::ConstructProperties(bool forceSet) {
    FbxConstraint::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    ConstrainedObject = InitReference("Constrained object (Child)", forceSet);
    ConstraintSources = InitReference("Source (Parent)", forceSet);
    AffectTranslationX = P::InitBool(this, "AffectTranslationX", FbxDataTypeBool, true, forceSet);
    AffectTranslationY = P::InitBool(this, "AffectTranslationY", FbxDataTypeBool, true, forceSet);
    AffectTranslationZ = P::InitBool(this, "AffectTranslationZ", FbxDataTypeBool, true, forceSet);
    AffectRotationX = P::InitBool(this, "AffectRotationX", FbxDataTypeBool, true, forceSet);
    AffectRotationY = P::InitBool(this, "AffectRotationY", FbxDataTypeBool, true, forceSet);
    AffectRotationZ = P::InitBool(this, "AffectRotationZ", FbxDataTypeBool, true, forceSet);
    // Unlike translation and rotation, scaling is left alone until its switches are turned on.
    AffectScalingX = P::InitBool(this, "AffectScalingX", FbxDataTypeBool, false, forceSet);
    AffectScalingY = P::InitBool(this, "AffectScalingY", FbxDataTypeBool, false, forceSet);
    AffectScalingZ = P::InitBool(this, "AffectScalingZ", FbxDataTypeBool, false, forceSet);
}

FbxObject* FbxConstraintParent::GetConstrainedObject() const {
    return ConstrainedObject.GetReferencedObject();
}

int FbxConstraintParent::GetConstraintSourceCount() const {
    return ConstraintSources.GetSrcObjectCount();
}

FbxObject* FbxConstraintParent::GetConstraintSource(int index) const {
    return ConstraintSources.GetSrcObject(index);
}

bool FbxConstraintParent::SetConstrainedObject(FbxObject* object) {
    return SetSingleReference(ConstrainedObject, object);
}

void FbxConstraintParent::SetTranslationOffset(const FbxObject* source, const FbxVector4& offset) {
    StoreOffset(*this, source, kOffsetT, offset);
}

void FbxConstraintParent::SetRotationOffset(const FbxObject* source, const FbxVector4& offset) {
    StoreOffset(*this, source, kOffsetR, offset);
}

FbxVector4 FbxConstraintParent::GetTranslationOffset(const FbxObject* source) const {
    return ReadOffset(*this, source, kOffsetT);
}

FbxVector4 FbxConstraintParent::GetRotationOffset(const FbxObject* source) const {
    return ReadOffset(*this, source, kOffsetR);
}

void FbxConstraintParent::AddConstraintSource(FbxObject* source, double weight) {
    // Checked here although AddWeightedSource does so too, because the loop below reads the name
    // through source.
    if (!source) return;
    AddWeightedSource(ConstraintSources, source, weight);
    for (const char* suffix : {kOffsetT, kOffsetR}) {
        // Has to come before the setters below, which do not create a property. Both offsets use
        // the translation data type, the rotation one included.
        FbxProperty offset =
            FbxProperty::CreateOnObject(this, FbxDataTypeTranslation,
                                        (FbxString(source->GetName()) + suffix).Buffer(), "", true, nullptr);
        if (offset.IsValid()) offset.ModifyFlag(kFbxPropertyAnimatable, true);
    }
    const FbxVector4 zero(0.0, 0.0, 0.0, 1.0);
    // Adding a source again also passes here, so offsets set earlier under its name go back to
    // zero. SetRotationOffset is virtual, so an override in a derived class would be the one
    // called.
    SetTranslationOffset(source, zero);
    SetRotationOffset(source, zero);
}

}  // namespace orvan
