#include "geometry/deformer.h"

#include "scene/manager.h"

namespace orvan {

FbxClassId FbxDeformer::ClassId;

FbxObject* FbxCreateInManager(const FbxClassId& classId, FbxManager* manager, const char* name) {
    return manager ? manager->CreateObjectOfClass(classId, name) : nullptr;
}

FbxObject* FbxCreateInContainer(const FbxClassId& classId, FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return container->GetManager()->CreateObjectOfClass(classId, name, container);
}

bool FbxResizeIndicesAndWeights(FbxArray<int>& indices, FbxArray<double>& weights, int count) {
    if (count < 0) return false;
    if (count > 0 && (!indices.Reserve(count) || !weights.Reserve(count))) return false;
    return indices.Resize(count) && weights.Resize(count);
}

bool FbxReplaceDestination(FbxObject* object, FbxObject* current, FbxObject* next) {
    if (next == current) return true;
    if (current) current->GetRootProperty().DisconnectSrcObject(object);
    return !next || next->GetRootProperty().ConnectSrcObject(object);
}

FbxObject* FbxCreateCopyForClone(const FbxObject& source, const FbxClassId& expected, FbxObject* container,
                                 bool derived) {
    FbxManager* manager = source.GetManager();
    FbxObject* made =
        manager ? manager->CreateObjectOfClass(source.GetRuntimeClassId(), source.GetName(), container) : nullptr;
    if (!made) return nullptr;
    if (!made->GetClassId().Is(expected)) {
        made->Destroy();
        return nullptr;
    }
    if (derived) made->SetObjectFlags(FbxObject::kDerivedFlag, true);
    made->Copy(source);
    if (derived) made->SetObjectFlags(FbxObject::kDerivedFlag, false);
    return made;
}

FbxDeformer* FbxDeformer::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxDeformer*>(FbxCreateInManager(ClassId, manager, name));
}

FbxDeformer* FbxDeformer::Create(FbxObject* container, const char* name) {
    return static_cast<FbxDeformer*>(FbxCreateInContainer(ClassId, container, name));
}

FbxObject* FbxDeformer::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxDeformer>(manager, name, from);
}

void FbxDeformer::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mMultiLayer = false;
}

FbxDeformer* FbxCastToDeformer(FbxObject* object) { return FbxCast<FbxDeformer>(object); }

}  // namespace orvan
