/*
 * Registers the constraint, character, pose, plug and generic node classes and connects the clone
 * manager to characters. Each row ties a class constant to the address of that class's static
 * ClassId and to its Allocate function. The constraints' Create functions work from that ClassId,
 * so FbxBindConstraintClasses has to run before they are used.
 */
#include "geometry/character.h"
#include "geometry/character_pose.h"
#include "geometry/constraint.h"
#include "geometry/constraint_aim.h"
#include "geometry/constraint_parent.h"
#include "geometry/constraint_position.h"
#include "geometry/constraint_single_chain_ik.h"
#include "geometry/control_set_plug.h"
#include "geometry/generic_node.h"
#include "object/clone_manager.h"
#include "scene/class_registry.h"

namespace orvan {

namespace {

// What the clone manager brings along with a character: its first linked node.
FbxObject* CharacterLinkedObject(FbxObject* character) {
    // The cast gives null for an object that is not a character, and the answer is then null too.
    FbxCharacter* real = FbxCast<FbxCharacter>(character);
    return real ? real->GetLinkedObject() : nullptr;
}

}  // namespace

void FbxBindConstraintClasses() {
    // The three arguments of a row must belong to one class: Create casts what Allocate made to
    // the type that owns the ClassId, with no check at run time. FbxConstraintAxes has no row, as
    // it has neither a ClassId nor an Allocate and its constructor is protected.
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
    FbxBindKitClass(kFbxClassControlSetPlug, &FbxControlSetPlug::ClassId, &FbxControlSetPlug::Allocate);
    FbxBindKitClass(kFbxClassCharacterPose, &FbxCharacterPose::ClassId, &FbxCharacterPose::Allocate);
    FbxBindKitClass(kFbxClassGenericNode, &FbxGenericNode::ClassId, &FbxGenericNode::Allocate);
    // Binding happens once per process, before any clone can run.
    FbxCloneManagerHooks hooks = FbxGetCloneManagerHooks();
    // Only this hook is replaced in the copy just read; the others go back as they were.
    hooks.mCharacterLinkedObject = &CharacterLinkedObject;
    FbxSetCloneManagerHooks(hooks);
}

}  // namespace orvan
