/*
 * Builds containers and the template objects that describe what they were made from, both as
 * objects of a manager. The Create functions ask the manager for an object of the class's own
 * ClassId; Construct then prepares the object's private state and ConstructProperties attaches its
 * text properties. Constructing a container also creates its template, and the container keeps a
 * plain pointer to it. The template owns a separately allocated cell and the strings of its
 * extends list, and releases both in Destruct as well as in its destructor.
 */
#include "scene/container.h"

#include "core/alloc.h"
#include "object/typed_property.h"
#include "scene/manager.h"

namespace orvan {

FbxClassId FbxContainerTemplate::ClassId;
FbxClassId FbxContainer::ClassId;

// ---- Templates

FbxContainerTemplate* FbxContainerTemplate::Create(FbxManager* manager, const char* name) {
    // The cast is unchecked, so ClassId has to stand for this very class in the manager.
    return manager ? static_cast<FbxContainerTemplate*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxContainerTemplate* FbxContainerTemplate::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxContainerTemplate*>(
        container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

FbxContainerTemplate::FbxContainerTemplate(FbxManager* manager, const char* name)
    : FbxObject(manager, name), mTemplateDocument(nullptr) {}

FbxContainerTemplate::~FbxContainerTemplate() {
    FreeTemplateDocument();
    ClearExtends();
}

// The old cell is released before a new one is allocated, so constructing again does not leak. The
// cell starts out holding null, and mTemplateDocument itself stays null when the allocation fails.
void FbxContainerTemplate::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    FreeTemplateDocument();
    mTemplateDocument = static_cast<void**>(FbxMalloc(sizeof(void*)));
    if (mTemplateDocument) *mTemplateDocument = nullptr;
}

void FbxContainerTemplate::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    const FbxString empty;
    mContainerTemplateName =
        FbxTypedProperty::InitT(this, "containerTemplateName", FbxDataTypeKString, empty, forceSet);
    mContainerTemplatePath =
        FbxTypedProperty::InitT(this, "containerTemplatePath", FbxDataTypeKString, empty, forceSet);
    mContainerTemplatePackageName =
        FbxTypedProperty::InitT(this, "containerTemplatePackageName", FbxDataTypeKString, empty, forceSet);
    mContainerTemplateVersion =
        FbxTypedProperty::InitT(this, "containerTemplateVersion", FbxDataTypeKString, empty, forceSet);
}

// The template's own memory goes before the base tears the object down. The destructor repeats
// both steps and then finds a null cell pointer and an empty list.
void FbxContainerTemplate::Destruct(bool recursive) {
    FreeTemplateDocument();
    ClearExtends();
    FbxObject::Destruct(recursive);
}

void FbxContainerTemplate::FreeTemplateDocument() {
    FbxFree(mTemplateDocument);
    mTemplateDocument = nullptr;
}

int FbxContainerTemplate::AddExtends(const char* text) {
    FbxString* copy = FbxConstructNew<FbxString>(text);
    if (!copy) return -1;
    // Once added, the copy belongs to the list and is freed by ClearExtends. When the list cannot
    // take it, nobody else holds it, so it is destroyed here.
    const int index = mExtends.Add(copy);
    if (index < 0) FbxDestroyAndFree(copy);
    return index;
}

void FbxContainerTemplate::ClearExtends() { mExtends.DeleteAndClear(); }

const char* FbxContainerTemplate::GetExtendsAt(int index) const {
    // The index is checked after all: an entry outside the list is no text.
    if (index < 0 || index >= mExtends.GetCount() || !mExtends[index]) return "";
    return mExtends[index]->Buffer();
}

// ---- Containers

FbxContainer* FbxContainer::Create(FbxManager* manager, const char* name) {
    return manager ? static_cast<FbxContainer*>(manager->CreateObjectOfClass(ClassId, name)) : nullptr;
}

FbxContainer* FbxContainer::Create(FbxObject* container, const char* name) {
    if (!container || !container->GetManager()) return nullptr;
    return static_cast<FbxContainer*>(container->GetManager()->CreateObjectOfClass(ClassId, name, container));
}

void FbxContainer::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    // This runs after the base construction, and the manager overload of Create is used, so the
    // container is not passed on as the template's container.
    mContainerTemplate = FbxContainerTemplate::Create(GetManager(), GetName());
}

void FbxContainer::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    const FbxString empty;
    mTemplateName = FbxTypedProperty::InitT(this, "templateName", FbxDataTypeKString, empty, forceSet);
    mTemplatePath = FbxTypedProperty::InitT(this, "templatePath", FbxDataTypeKString, empty, forceSet);
    mTemplateVersion = FbxTypedProperty::InitT(this, "templateVersion", FbxDataTypeKString, empty, forceSet);
    mViewName = FbxTypedProperty::InitT(this, "viewName", FbxDataTypeKString, empty, forceSet);
}

}  // namespace orvan
