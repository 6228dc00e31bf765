#include "geometry/sub_deformer.h"

#include "geometry/deformer.h"

namespace orvan {

FbxClassId FbxSubDeformer::ClassId;

FbxSubDeformer* FbxSubDeformer::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxSubDeformer*>(FbxCreateInManager(ClassId, manager, name));
}

FbxSubDeformer* FbxSubDeformer::Create(FbxObject* container, const char* name) {
    return static_cast<FbxSubDeformer*>(FbxCreateInContainer(ClassId, container, name));
}

FbxObject* FbxSubDeformer::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxSubDeformer>(manager, name, from);
}

void FbxSubDeformer::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mMultiLayer = false;
}

}  // namespace orvan
