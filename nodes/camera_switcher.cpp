/*
 * Keeps a default camera index as an animatable property and a list of camera names as separately
 * allocated strings. AddCameraName hands each copy to the list, and ClearCameraNames is the shared
 * way to release them, used by Copy, Destruct and the destructor.
 */
#include "nodes/camera_switcher.h"

#include "core/alloc.h"
#include "object/typed_property.h"
#include "scene/data_type_registry.h"

namespace orvan {

FbxClassId FbxCameraSwitcher::ClassId;

FbxCameraSwitcher* FbxCameraSwitcher::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxCameraSwitcher*>(CreateOfClass(ClassId, manager, name));
}

FbxCameraSwitcher* FbxCameraSwitcher::Create(FbxObject* container, const char* name) {
    return static_cast<FbxCameraSwitcher*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxCameraSwitcher::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxCameraSwitcher>(manager, name, from);
}

FbxCameraSwitcher::FbxCameraSwitcher(FbxManager* manager, const char* name)
    : FbxNodeAttribute(manager, name) {}

FbxCameraSwitcher::~FbxCameraSwitcher() {
    // After Destruct this finds an empty list; it matters for a switcher deleted without that
    // call.
    ClearCameraNames();
}

void FbxCameraSwitcher::ConstructProperties(bool forceSet) {
    FbxNodeAttribute::ConstructProperties(forceSet);
    CameraIndex = FbxTypedProperty::InitInt(this, "Camera Index", FbxDataTypeCameraIndex, 1, forceSet,
                                            kFbxPropertyAnimatable);
}

void FbxCameraSwitcher::Destruct(bool recursive) {
    ClearCameraNames();
    FbxNodeAttribute::Destruct(recursive);
}

FbxObject& FbxCameraSwitcher::Copy(const FbxObject& other) {
    // Leaves before anything is cleared: copying a switcher onto itself would otherwise empty the
    // list it is about to read.
    if (!IsDistinctSameClass(&other)) return *this;
    const FbxCameraSwitcher& switcher = static_cast<const FbxCameraSwitcher&>(other);
    ClearCameraNames();
    FbxObject::Copy(other);
    for (int i = 0; i < switcher.GetCameraNameCount(); ++i) AddCameraName(switcher.GetCameraName(i));
    return *this;
}

int FbxCameraSwitcher::AddCameraName(const char* name) {
    FbxString* copy = FbxConstructNew<FbxString>(name ? name : "");
    if (!copy) return -1;
    const int index = mCameraNames.Add(copy);
    // The list did not take the pointer, so the copy still belongs to this method and would leak.
    if (index < 0) FbxDestroyAndFree(copy);
    return index;
}

const char* FbxCameraSwitcher::GetCameraName(int index) const {
    if (index < 0 || index >= mCameraNames.GetCount()) return nullptr;
    // The text belongs to the list, so the pointer is good only until the names are cleared or
    // replaced by Copy.
    return mCameraNames[index]->Buffer();
}

void FbxCameraSwitcher::ClearCameraNames() {
    mCameraNames.DeleteAndClear();
}

}  // namespace orvan
