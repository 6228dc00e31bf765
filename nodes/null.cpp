/*
 * Sets up the empty-locator attribute with its two properties, Size and Look. ConstructProperties
 * binds them to the object, and Reset, which works through them, needs that done first; Construct
 * and Copy both rely on Reset for defaults.
 */
#include "nodes/null.h"

#include "core/string_list.h"
#include "object/typed_property.h"

namespace orvan {

FbxClassId FbxNull::ClassId;

FbxNull* FbxNull::Create(FbxManager* manager, const char* name) {
    return static_cast<FbxNull*>(CreateOfClass(ClassId, manager, name));
}

FbxNull* FbxNull::Create(FbxObject* container, const char* name) {
    return static_cast<FbxNull*>(CreateOfClass(ClassId, container, name));
}

FbxObject* FbxNull::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxNull>(manager, name, from);
}

FbxNull::FbxNull(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}

FbxNull::~FbxNull() = default;

void FbxNull::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    // Defaults are set only without a source, so they cannot overwrite values taken from one.
    if (!from) Reset();
}

void FbxNull::ConstructProperties(bool forceSet) {
    FbxNodeAttribute::ConstructProperties(forceSet);
    static const char* const kLooks[] = {"None", "Cross"};
    Size = FbxTypedProperty::InitDouble(this, "Size", FbxDataTypeNumber, 100.0, forceSet);
    // The names are listed in the order of the FbxNullLook values, and the last argument must
    // match their number.
    Look = FbxTypedProperty::InitEnum(this, "Look", eFbxNullLookCross, forceSet, kLooks, 2);
}

void FbxNull::Reset() {
    Size.Set(100.0);
    Look.Set(eFbxNullLookCross);
}

FbxObject& FbxNull::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    // The check above must precede this, or copying an object onto itself would reset it.
    Reset();
    return FbxObject::Copy(other);
}

void FbxNull::GetTypeFlags(FbxStringList& flags) const {
    (void)flags.Add("Null");  // a void query: a flag the list cannot hold is left out
}

}  // namespace orvan
