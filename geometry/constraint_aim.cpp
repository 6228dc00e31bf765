/*
 * Stores the settings of an aim constraint: the object to turn, the weighted targets, the up
 * direction and the axes affected. ConstructProperties fills the property handles that the other
 * methods read and write, so it has to run before them. Targets go into a many-object reference
 * and get a weight each from the base class, while the constrained and world-up objects are single
 * references whose setters replace the old entry.
 */
#include "geometry/constraint_aim.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

// Each constraint class needs an id of its own: without this one, ClassId in Create would name the
// base's, and the cast would be made on a plain FbxConstraint.
FbxClassId FbxConstraintAim::ClassId;

FbxConstraintAim* FbxConstraintAim::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxConstraintAim*>(CreateOfClass(ClassId, manager, name));
}

FbxConstraintAim* FbxConstraintAim::Create(FbxObject* container, const char* name) {
    return static_cast<FbxConstraintAim*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxConstraintAim::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxConstraintAim>(manager, name, from);
}

FbxConstraintAim::FbxConstraintAim(FbxManager* manager, const char* name) : FbxConstraint(manager, name) {}

FbxConstraintAim::~FbxConstraintAim() = default;

void FbxConstraintAim::ConstructProperties(bool forceSet) {
    FbxConstraint::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    constexpr uint32_t kAnim = kFbxPropertyAnimatable;
    // The property names are the lookup keys and differ from the field names: AimAtObjects, which
    // can hold several targets, is stored as "Aim At Object".
    ConstrainedObject = InitReference("Constrained Object", forceSet);
    AimAtObjects = InitReference("Aim At Object", forceSet);
    WorldUpObject = InitReference("World Up Object", forceSet);
    WorldUpType = P::InitEnum(this, "WorldUpType", 4, forceSet, nullptr, 0);
    RotationOffset = P::InitDouble3(this, "RotationOffset", FbxDataTypeVector, FbxDouble3{{0.0, 0.0, 0.0}},
                                    forceSet, kAnim);
    WorldUpVector = P::InitDouble3(this, "WorldUpVector", FbxDataTypeVector, FbxDouble3{{0.0, 1.0, 0.0}},
                                   forceSet, kAnim);
    // Up (0, 1, 0) and aim (1, 0, 0) start at right angles: their dot product is 0*1 + 1*0 + 0*0 =
    // 0.
    UpVector =
        P::InitDouble3(this, "UpVector", FbxDataTypeVector, FbxDouble3{{0.0, 1.0, 0.0}}, forceSet, kAnim);
    AimVector =
        P::InitDouble3(this, "AimVector", FbxDataTypeVector, FbxDouble3{{1.0, 0.0, 0.0}}, forceSet, kAnim);
    // Unlike the vectors above, the axis switches are created without the animatable flag.
    AffectX = P::InitBool(this, "AffectX", FbxDataTypeBool, true, forceSet);
    AffectY = P::InitBool(this, "AffectY", FbxDataTypeBool, true, forceSet);
    AffectZ = P::InitBool(this, "AffectZ", FbxDataTypeBool, true, forceSet);
}

FbxObject* FbxConstraintAim::GetConstrainedObject() const {
    return ConstrainedObject.GetReferencedObject();
}

int FbxConstraintAim::GetConstraintSourceCount() const {
    return AimAtObjects.GetSrcObjectCount();
}

FbxObject* FbxConstraintAim::GetConstraintSource(int index) const {
    return AimAtObjects.GetSrcObject(index);
}

void FbxConstraintAim::AddConstraintSource(FbxObject* source, double weight) {
    // Adding a target twice, first with 100 and then with 25, leaves its weight at 25.
    AddWeightedSource(AimAtObjects, source, weight);
}

bool FbxConstraintAim::SetConstrainedObject(FbxObject* object) {
    return SetSingleReference(ConstrainedObject, object);
}

bool FbxConstraintAim::SetWorldUpObject(FbxObject* object) {
    return SetSingleReference(WorldUpObject, object);
}

FbxObject* FbxConstraintAim::GetWorldUpObject() const {
    return WorldUpObject.GetReferencedObject();
}

}  // namespace orvan
