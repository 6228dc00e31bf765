/*
 * Describes a single-chain IK constraint as properties on an object and solves nothing itself.
 * ConstructProperties creates and binds the property members, so it must run before the other
 * accessors, which only read or rewire the connections those properties hold. Each of the two
 * joints and the effector is one replaceable reference, while pole vector objects accumulate on a
 * shared property, each with a weight.
 */
#include "geometry/constraint_single_chain_ik.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

FbxClassId FbxConstraintSingleChainIK::ClassId;

FbxConstraintSingleChainIK* FbxConstraintSingleChainIK::Create(FbxManager* manager, const char* name) {
    // The cast is unchecked, so ClassId has to denote this very class.
    return static_cast<FbxConstraintSingleChainIK*>(CreateOfClass(ClassId, manager, name));
}

FbxConstraintSingleChainIK* FbxConstraintSingleChainIK::Create(FbxObject* container, const char* name) {
    return static_cast<FbxConstraintSingleChainIK*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxConstraintSingleChainIK::Allocate(FbxManager& manager, const char* name,
                                                const FbxObject* from) {
    return FbxAllocateObject<FbxConstraintSingleChainIK>(manager, name, from);
}

FbxConstraintSingleChainIK::FbxConstraintSingleChainIK(FbxManager* manager, const char* name)
    : FbxConstraint(manager, name) {}

FbxConstraintSingleChainIK::~FbxConstraintSingleChainIK() = default;

void FbxConstraintSingleChainIK::ConstructProperties(bool forceSet) {
    // The base goes first, so its properties exist before the ones added here.
    FbxConstraint::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    // These strings are the property names, spaces included, and differ from the member names; a
    // lookup by name needs the exact spelling.
    FirstJointObject = InitReference("First Joint", forceSet);
    EndJointObject = InitReference("End Joint", forceSet);
    EffectorObject = InitReference("Effector", forceSet);
    PoleVectorObjects = InitReference("Pole Vector Object", forceSet);
    // The three enums start at 0 and get no label list (null, count 0).
    SolverType = P::InitEnum(this, "SolverType", 0, forceSet, nullptr, 0);
    PoleVectorType = P::InitEnum(this, "PoleVectorType", 0, forceSet, nullptr, 0);
    EvaluateTSAnim = P::InitEnum(this, "EvaluateTSAnim", 0, forceSet, nullptr, 0);
    // The default is the unit Y axis.
    PoleVector = P::InitDouble3(this, "PoleVector", FbxDataTypeVector, FbxDouble3{{0.0, 1.0, 0.0}}, forceSet,
                                kFbxPropertyAnimatable);
    Twist = P::InitDouble(this, "Twist", FbxDataTypeNumber, 0.0, forceSet, kFbxPropertyAnimatable);
}

void FbxConstraintSingleChainIK::AddPoleVectorObject(FbxObject* object, double weight) {
    // The weight is read back by object and not by index, through GetPoleVectorObjectWeight.
    AddWeightedSource(PoleVectorObjects, object, weight);
}

int FbxConstraintSingleChainIK::GetPoleVectorObjectCount() const {
    return PoleVectorObjects.GetSrcObjectCount();
}

FbxObject* FbxConstraintSingleChainIK::GetPoleVectorObject(int index) const {
    // Valid indices run from 0 to GetPoleVectorObjectCount() - 1.
    return PoleVectorObjects.GetSrcObject(index);
}

bool FbxConstraintSingleChainIK::SetFirstJointObject(FbxObject* object) {
    return SetSingleReference(FirstJointObject, object);
}

bool FbxConstraintSingleChainIK::SetEndJointObject(FbxObject* object) {
    return SetSingleReference(EndJointObject, object);
}

bool FbxConstraintSingleChainIK::SetEffectorObject(FbxObject* object) {
    return SetSingleReference(EffectorObject, object);
}

FbxObject* FbxConstraintSingleChainIK::GetFirstJointObject() const {
    return FirstJointObject.GetReferencedObject();
}

FbxObject* FbxConstraintSingleChainIK::GetEndJointObject() const {
    return EndJointObject.GetReferencedObject();
}

FbxObject* FbxConstraintSingleChainIK::GetEffectorObject() const {
    return EffectorObject.GetReferencedObject();
}

}  // namespace orvan
