#include "geometry/skin.h"

#include "scene/manager.h"

namespace orvan {

FbxClassId FbxSkin::ClassId;

FbxSkin* FbxSkin::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxSkin*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxObject* FbxSkin::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxSkin>(manager, name, from);
}

}  // namespace orvan
