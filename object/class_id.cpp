/*
 * Keeps the run-time class tree as records linked from each class to its parent, with ids acting
 * as thin handles to them. Ancestry tests and inherited names walk those links upwards, and a
 * change made through one id is seen by every copy. Methods called on an empty id answer with a
 * neutral value instead of failing.
 */
#include "object/class_id.h"

#include "core/alloc.h"

namespace orvan {

FbxClassId::FbxClassId(const char* name, const FbxClassId& parent, FbxObjectCreateProc allocator,
                       const char* fileTypeName, const char* fileSubTypeName)
    : mInfo(FbxConstructNew<FbxClassIdInfo>()) {
    if (!mInfo) return;
    mInfo->mName = name;
    mInfo->mParent = parent.mInfo;
    mInfo->mAllocator = allocator;
    mInfo->mFileTypeName = fileTypeName;
    mInfo->mFileSubTypeName = fileSubTypeName;
    mInfo->mInstanceCount = 0;
}

// Records of derived classes hold a plain pointer to this one, so they must not be asked about
// their ancestors afterwards.
void FbxClassId::Destroy() {
    FbxDestroyAndFree(mInfo);
    mInfo = nullptr;
}

const char* FbxClassId::GetName() const { return mInfo ? mInfo->mName.Buffer() : ""; }

FbxClassId FbxClassId::GetParent() const { return FbxClassId(mInfo ? mInfo->mParent : nullptr); }

bool FbxClassId::Is(const FbxClassId& other) const {
    if (!other.mInfo) return false;
    // The walk starts at the class itself, so a class is also its own kind. Records are compared
    // by address, so two classes with equal names stay distinct.
    for (const FbxClassIdInfo* info = mInfo; info; info = info->mParent)
        if (info == other.mInfo) return true;
    return false;
}

FbxObject* FbxClassId::Create(FbxManager& manager, const char* name, const FbxObject* from) const {
    return mInfo && mInfo->mAllocator ? mInfo->mAllocator(manager, name, from) : nullptr;
}

bool FbxClassId::SetAllocator(FbxObjectCreateProc allocator) {
    if (!mInfo) return false;
    mInfo->mAllocator = allocator;
    return true;
}

const char* FbxClassId::GetFileTypeName(bool askParent) const {
    if (!mInfo) return "";
    const FbxClassIdInfo* info = mInfo;
    // The walk stops at a record without a parent, so `info` is never null when its name is read.
    if (askParent)
        while (info->mFileTypeName.IsEmpty() && info->mParent) info = info->mParent;
    return info->mFileTypeName.Buffer();
}

const char* FbxClassId::GetFileSubTypeName() const { return mInfo ? mInfo->mFileSubTypeName.Buffer() : ""; }

bool FbxClassId::SetFileTypeName(const char* text) {
    if (!mInfo) return false;
    mInfo->mFileTypeName = text;
    return true;
}

bool FbxClassId::SetFileSubTypeName(const char* text) {
    if (!mInfo) return false;
    mInfo->mFileSubTypeName = text;
    return true;
}

const char* FbxClassId::GetObjectTypePrefix() const {
    if (!mInfo) return "";
    const FbxClassIdInfo* info = mInfo;
    while (info->mObjectTypePrefix.IsEmpty() && info->mParent) info = info->mParent;
    return info->mObjectTypePrefix.Buffer();
}

void FbxClassId::SetObjectTypePrefix(const char* text) {
    if (mInfo) mInfo->mObjectTypePrefix = text;
}

FbxPropertyHandle* FbxClassId::GetClassRootPropertyHandle() const {
    // The pointer leads into the record itself and dangles once Destroy has run.
    return mInfo ? &mInfo->mClassRootProperty : nullptr;
}

int FbxClassId::ClassInstanceIncRef() { return mInfo ? ++mInfo->mInstanceCount : 0; }

int FbxClassId::ClassInstanceDecRef() { return mInfo ? --mInfo->mInstanceCount : 0; }

int FbxClassId::GetInstanceCount() const { return mInfo ? mInfo->mInstanceCount : 0; }

}  // namespace orvan
