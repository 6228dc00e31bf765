/*
 * Creates deformers through the manager by class id, answering null without a manager, and narrows
 * object pointers to the deformer class; Allocate is what builds the object.
 */
#include "geometry/deformer.h"

#include "scene/manager.h"

namespace orvan {

FbxClassId FbxDeformer::ClassId;

FbxDeformer* FbxDeformer::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxDeformer*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxObject* FbxDeformer::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxDeformer>(manager, name, from);
}

FbxDeformer* FbxCastToDeformer(FbxObject* object) { return FbxCast<FbxDeformer>(object); }

}  // namespace orvan
