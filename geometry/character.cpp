#include "geometry/character.h"

namespace orvan {

FbxClassId FbxCharacter::ClassId;

FbxCharacter* FbxCharacter::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxCharacter*>(CreateOfClass(ClassId, manager, name));
}

FbxCharacter* FbxCharacter::Create(FbxObject* container, const char* name) {
    return static_cast<FbxCharacter*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxCharacter::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxCharacter>(manager, name, from);
}

FbxCharacter::FbxCharacter(FbxManager* manager, const char* name) : FbxConstraint(manager, name) {}

FbxCharacter::~FbxCharacter() = default;

}  // namespace orvan
