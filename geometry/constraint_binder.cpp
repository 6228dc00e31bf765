#include "geometry/character.h"
#include "geometry/constraint.h"
#include "geometry/constraint_aim.h"
#include "geometry/constraint_parent.h"
#include "geometry/constraint_position.h"
#include "geometry/constraint_single_chain_ik.h"
#include "scene/class_registry.h"

namespace orvan {

void FbxBindConstraintClasses() {
    FbxBindKitClass(kFbxClassConstraint, &FbxConstraint::ClassId, &FbxConstraint::Allocate);
    FbxBindKitClass(kFbxClassConstraintAim, &FbxConstraintAim::ClassId, &FbxConstraintAim::Allocate);
    FbxBindKitClass(kFbxClassConstraintParent, &FbxConstraintParent::ClassId, &FbxConstraintParent::Allocate);
    FbxBindKitClass(kFbxClassConstraintPosition, &FbxConstraintPosition::ClassId,
                    &FbxConstraintPosition::Allocate);
    FbxBindKitClass(kFbxClassConstraintRotation, &FbxConstraintRotation::ClassId,
                    &FbxConstraintRotation::Allocate);
    FbxBindKitClass(kFbxClassConstraintScale, &FbxConstraintScale::ClassId, &FbxConstraintScale::Allocate);
    FbxBindKitClass(kFbxClassCharacter, &FbxCharacter::ClassId, &FbxCharacter::Allocate);
    FbxBindKitClass(kFbxClassConstraintSingleChainIK, &FbxConstraintSingleChainIK::ClassId,
                    &FbxConstraintSingleChainIK::Allocate);
    FbxBindKitClass(kFbxClassConstraintCustom, &FbxConstraintCustom::ClassId, &FbxConstraintCustom::Allocate);
}

}  // namespace orvan
