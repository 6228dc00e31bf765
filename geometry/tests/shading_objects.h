#pragma once

#include "object/object.h"
#include "scene/class_registry.h"
#include "scene/manager.h"

namespace orvan::testing {

/// A material or texture for the layer tests: an object of the kit's class
/// when that class can be made, else a plain object that answers to the
/// class (its allocator then stays bound until UnbindShadingStandIns).
inline FbxObject* NewShadingObject(FbxManager& manager, FbxKitClass row, const char* name) {
    if (FbxObject* object = manager.CreateObjectOfClass(FbxGetKitClassId(row), name)) return object;
    FbxBindKitClass(row, nullptr, &FbxAllocateObject<FbxObject>);
    return manager.CreateObjectOfClass(FbxGetKitClassId(row), name);
}

/// Gives the material and texture rows back to their own binders.
inline void UnbindShadingStandIns() {
    FbxBindKitClass(kFbxClassSurfaceMaterial, nullptr, nullptr);
    FbxBindKitClass(kFbxClassFileTexture, nullptr, nullptr);
    FbxBindSubsystemClasses();
}

}  // namespace orvan::testing
