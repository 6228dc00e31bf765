// The four small document-level classes: the IO base, the environment, the
// object metadata and the scene reference, each declared in its own header.
#include "scene/io_base.h"

#include "io/io_plugin_registry.h"
#include "object/typed_property.h"
#include "scene/environment.h"
#include "scene/manager.h"
#include "scene/object_meta_data.h"
#include "scene/scene_reference.h"

namespace orvan {

// The four ids begin empty, and each must be bound to its class before the matching Create is
// used.
FbxClassId FbxIOBase::ClassId;
FbxClassId FbxEnvironment::ClassId;
FbxClassId FbxObjectMetaData::ClassId;
FbxClassId FbxSceneReference::ClassId;

namespace {

// The cast is unchecked, so classId must stand for T or a class derived from it. A null container
// is passed on and gives an object that belongs to the manager alone.
template <typename T>
T* CreateOf(const FbxClassId& classId, FbxManager* manager, const char* name, FbxObject* container) {
    return manager ? static_cast<T*>(manager->CreateObjectOfClass(classId, name, container)) : nullptr;
}

template <typename T>
T* CreateIn(const FbxClassId& classId, FbxObject* container, const char* name) {
    // Null is caught in two steps: a missing container here, and a container without a manager
    // inside CreateOf.
    return container ? CreateOf<T>(classId, container->GetManager(), name, container) : nullptr;
}

// Readers and writers are matched alike: the first format of the
// extension, else the registry's native one.
int DetectFormat(const FbxManager* manager, const char* fileName, bool writer) {
    // A missing manager and a missing registry both end in -1, so callers must test for it before
    // using the result as a format index.
    const FbxIOPluginRegistry* registry = manager ? manager->GetIOPluginRegistry() : nullptr;
    if (!registry) return -1;
    int index = -1;
    // The search runs before index is read, and index counts only when the search succeeds. For
    // "a.xyz" with no writer of that extension it fails, and the native writer's number is
    // returned, so a valid result does not prove that the extension was recognised.
    if (writer)
        return registry->FindWriterFormatForFileName(fileName, index) ? index : registry->GetNativeWriterFormat();
    return registry->FindReaderFormatForFileName(fileName, index) ? index : registry->GetNativeReaderFormat();
}

}  // namespace

FbxIOBase* FbxIOBase::Create(FbxManager* manager, const char* name) {
    return CreateOf<FbxIOBase>(ClassId, manager, name, nullptr);
}

FbxIOBase* FbxIOBase::Create(FbxObject* container, const char* name) {
    return CreateIn<FbxIOBase>(ClassId, container, name);
}

FbxIOBase* FbxIOBase::AllocateBare(FbxManager& manager, const char* name) {
    // Construct does not run on this path, so what it sets up, including the cleared savable flag,
    // is absent from the result.
    return FbxAllocateBareObject<FbxIOBase>(manager, name);
}

void FbxIOBase::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    // Comes after the base construction, so that no flag set there can turn saving back on.
    SetObjectFlags(kSavable, false);
}

// Succeeds without looking at the file, so a missing file or an unknown extension goes unnoticed
// here. Clearing the status keeps an earlier operation's error from being taken for one of the new
// file.
bool FbxIOBase::Initialize(const char* fileName) {
    mFilename = FbxString(fileName);
    mStatus.Clear();
    return true;
}

// Judges the name passed in, not the one Initialize kept, and leaves the stored status alone, so a
// fallback to the native format is not reported there.
int FbxIOBase::DetectWriterFileFormat(const char* fileName) const {
    return DetectFormat(GetManager(), fileName, true);
}

int FbxIOBase::DetectReaderFileFormat(const char* fileName) const {
    return DetectFormat(GetManager(), fileName, false);
}

FbxEnvironment* FbxEnvironment::Create(FbxManager* manager, const char* name) {
    return CreateOf<FbxEnvironment>(ClassId, manager, name, nullptr);
}

FbxEnvironment* FbxEnvironment::Create(FbxObject* container, const char* name) {
    return CreateIn<FbxEnvironment>(ClassId, container, name);
}

bool FbxEnvironment::ProvidesLighting() const {
    // Looked up by name at each call, because the property is dynamic: it may be added at any time
    // after construction, and no handle to it is kept.
    const FbxProperty property = FindProperty("ProvidesLighting", true);
    // The validity test comes first so that no value is read through an invalid handle; an object
    // without the property counts as giving no light.
    return property.IsValid() && property.Get<bool>();
}

FbxObjectMetaData* FbxObjectMetaData::Create(FbxManager* manager, const char* name) {
    return CreateOf<FbxObjectMetaData>(ClassId, manager, name, nullptr);
}

FbxObjectMetaData* FbxObjectMetaData::Create(FbxObject* container, const char* name) {
    return CreateIn<FbxObjectMetaData>(ClassId, container, name);
}

FbxSceneReference* FbxSceneReference::Create(FbxManager* manager, const char* name) {
    return CreateOf<FbxSceneReference>(ClassId, manager, name, nullptr);
}

FbxSceneReference* FbxSceneReference::Create(FbxObject* container, const char* name) {
    return CreateIn<FbxSceneReference>(ClassId, container, name);
}

// Only creates the properties; no file is opened and no reference resolved. A new object therefore
// has empty texts, depth 0 and its four flags false. The same forceSet goes to every call, so on a
// repeated run the existing values are either all kept or all reset.
void FbxSceneReference::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    const FbxString empty;
    mReferenceFilePath = FbxTypedProperty::InitT(this, "ReferenceFilePath", FbxDataTypeKString, empty, forceSet);
    mReferenceNameSpace = FbxTypedProperty::InitT(this, "ReferenceNameSpace", FbxDataTypeKString, empty, forceSet);
    mReferenceNodeName = FbxTypedProperty::InitT(this, "ReferenceNodeName", FbxDataTypeKString, empty, forceSet);
    mReferenceDepth = FbxTypedProperty::InitInt(this, "ReferenceDepth", FbxDataTypeInteger, 0, forceSet);
    mIsLoaded = FbxTypedProperty::InitBool(this, "IsLoaded", FbxDataTypeBool, false, forceSet);
    mIsLocked = FbxTypedProperty::InitBool(this, "IsLocked", FbxDataTypeBool, false, forceSet);
    mIsOriginalProxy = FbxTypedProperty::InitBool(this, "IsOriginalProxy", FbxDataTypeBool, false, forceSet);
    mIsActiveProxy = FbxTypedProperty::InitBool(this, "IsActiveProxy", FbxDataTypeBool, false, forceSet);
    mProxyManagerName = FbxTypedProperty::InitT(this, "ProxyManagerName", FbxDataTypeKString, empty, forceSet);
    mProxyTag = FbxTypedProperty::InitT(this, "ProxyTag", FbxDataTypeKString, empty, forceSet);
}

}  // namespace orvan
