/*
 * Creates the optical reference attribute, passing its ClassId to CreateOfClass and leaving
 * construction, copying and properties to FbxNodeAttribute.
 */
#include "nodes/optical_reference.h"

#include "core/string_list.h"

namespace orvan {

FbxClassId FbxOpticalReference::ClassId;

FbxOpticalReference* FbxOpticalReference::Create(FbxManager* manager, const char* name) {
    // The cast is unchecked, so ClassId must stand for this class.
    return static_cast<FbxOpticalReference*>(CreateOfClass(ClassId, manager, name));
}

FbxOpticalReference* FbxOpticalReference::Create(FbxObject* container, const char* name) {
    return static_cast<FbxOpticalReference*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxOpticalReference::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    // Passes `from` on to the shared allocation template, since this class has no fields to copy
    // itself.
    return FbxAllocateObject<FbxOpticalReference>(manager, name, from);
}

FbxOpticalReference::FbxOpticalReference(FbxManager* manager, const char* name)
    : FbxNodeAttribute(manager, name) {}

FbxOpticalReference::~FbxOpticalReference() = default;

void FbxOpticalReference::GetTypeFlags(FbxStringList& flags) const {
    (void)flags.Add("Marker");  // a void query: a flag the list cannot hold is left out
}

}  // namespace orvan
