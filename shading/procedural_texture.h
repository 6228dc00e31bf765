#pragma once

#include "object/value_types.h"
#include "shading/texture.h"

namespace orvan {

/// A texture described by an opaque binary pattern in "BlobProp", which
/// the property system holds.
class FbxProceduralTexture : public FbxTexture {
public:
    static FbxClassId ClassId;

    static FbxProceduralTexture* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxProceduralTexture* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Memory and the constructor only (FbxAllocateBareObject).
    static FbxProceduralTexture* AllocateBare(FbxManager& manager, const char* name);

    FbxProceduralTexture(FbxManager* manager, const char* name);
    ~FbxProceduralTexture() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// The texture's copy (the blob is a property value) for exactly this
    /// class; anything else changes nothing.
    FbxObject& Copy(const FbxObject& other) override;
    /// The texture's construction, then an empty blob.
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// The texture's member reset, then an empty blob.
    void Reset() override;

    /// Nothing while "BlobProp" is not a valid property.
    void SetBlob(const FbxBlob& blob);
    /// A shared copy of the blob, empty while "BlobProp" is not valid.
    FbxBlob& GetBlob(FbxBlob& blob) const;
    void ResetBlob();
    /// The texture comparison, then the same blob bytes.
    bool IsEqual(const FbxProceduralTexture& other) const;

    FbxPropertyT<FbxBlob> BlobProp;
};

}  // namespace orvan
