#include "object/object.h"

namespace orvan {

FbxClassId FbxObject::ClassId;

FbxObject::FbxObject(FbxManager* manager, const char* name)
    : mName(name), mManager(manager), mObjectFlags(kSavable | kContentLoaded) {}

FbxObject::~FbxObject() = default;

uint32_t FbxObject::SetObjectFlags(uint32_t flags, bool value) {
    mObjectFlags = value ? (mObjectFlags | flags) : (mObjectFlags & ~flags);
    return mObjectFlags;
}

FbxObject* FbxObject::GetReferencedObject() const {
    FbxPropertyPage* page = mRootProperty.GetHandle().GetPage();
    FbxPropertyPage* parent = page ? page->GetInstanceOf() : nullptr;
    return parent ? parent->GetOwnerObject() : nullptr;
}

bool FbxObject::ConnectNotify(const FbxConnectEvent&) { return true; }

bool FbxObject::PropertyNotify(int, FbxProperty&) { return true; }

}  // namespace orvan
