/*
 * Implements a texture whose own data is one blob, kept in the BlobProp property rather than in a
 * plain member. Construction and Reset run the base texture's step first and then empty the blob,
 * and reads and writes go through GetBlob and SetBlob, which check that the property is valid.
 */
#include "shading/procedural_texture.h"

#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "shading/shading_create.h"

namespace orvan {

FbxClassId FbxProceduralTexture::ClassId;

FbxProceduralTexture* FbxProceduralTexture::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxProceduralTexture>(manager, name);
}

FbxProceduralTexture* FbxProceduralTexture::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxProceduralTexture>(container, name);
}

FbxObject* FbxProceduralTexture::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxProceduralTexture>(manager, name, from);
}

FbxProceduralTexture* FbxProceduralTexture::AllocateBare(FbxManager& manager, const char* name) {
    return FbxAllocateBareObject<FbxProceduralTexture>(manager, name);
}

FbxProceduralTexture::FbxProceduralTexture(FbxManager* manager, const char* name) : FbxTexture(manager, name) {}

FbxProceduralTexture::~FbxProceduralTexture() = default;

FbxObject& FbxProceduralTexture::Copy(const FbxObject& other) {
    // An object of another class, or this object itself, leaves everything unchanged, and the
    // caller still gets *this back with no sign that nothing was copied.
    if (IsDistinctSameClass(&other)) FbxTexture::Copy(other);
    return *this;
}

void FbxProceduralTexture::Construct(const FbxObject* from) {
    FbxTexture::Construct(from);
    // Has to follow the base call: SetBlob silently drops the value while BlobProp is not valid.
    ResetBlob();
}

void FbxProceduralTexture::ConstructProperties(bool forceSet) {
    FbxTexture::ConstructProperties(forceSet);
    BlobProp = FbxTypedProperty::InitT<FbxBlob>(this, "BlobProp", FbxDataTypeBlob, FbxBlob(), forceSet);
}

void FbxProceduralTexture::Reset() {
    FbxTexture::Reset();
    ResetBlob();
}

void FbxProceduralTexture::SetBlob(const FbxBlob& blob) {
    if (BlobProp.IsValid()) BlobProp.Set(blob);
}

FbxBlob& FbxProceduralTexture::GetBlob(FbxBlob& blob) const {
    // The caller's blob is overwritten in both cases, so no earlier content survives an invalid
    // property.
    blob = BlobProp.IsValid() ? BlobProp.Get() : FbxBlob();
    return blob;
}

void FbxProceduralTexture::ResetBlob() { SetBlob(FbxBlob()); }

bool FbxProceduralTexture::IsEqual(const FbxProceduralTexture& other) const {
    // GetBlob writes into its argument, so each side needs its own local. A texture without a
    // valid BlobProp compares like one holding an empty blob.
    FbxBlob mine, theirs;
    return FbxTexture::IsEqual(other) && GetBlob(mine) == other.GetBlob(theirs);
}

}  // namespace orvan
