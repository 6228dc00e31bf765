#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "shading/texture.h"

namespace orvan {

/// Whether a file texture uses the model's material: 0 when "UseMaterial"
/// is true, 1 otherwise.
enum FbxFileTextureMaterialUse : int32_t { eFbxFileTextureModelMaterial = 0, eFbxFileTextureDefaultMaterial = 1 };

/// A texture read from an image file. The names are stored exactly as
/// given, with no path resolution; the first video clip joined to it as a
/// source keeps the same file names.
class FbxFileTexture : public FbxTexture {
public:
    static FbxClassId ClassId;

    static FbxFileTexture* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxFileTexture* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Memory and the constructor only (FbxAllocateBareObject).
    static FbxFileTexture* AllocateBare(FbxManager& manager, const char* name);

    FbxFileTexture(FbxManager* manager, const char* name);
    ~FbxFileTexture() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// The texture's copy, then the three names (exactly this class only).
    FbxObject& Copy(const FbxObject& other) override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// The texture's members; names and properties stay.
    void Reset() override;

    /// False for a null or empty name, which leaves the stored one. A new
    /// name is also handed to the first video clip source when it differs
    /// from the clip's.
    [[nodiscard]] bool SetFileName(const char* name);
    const char* GetFileName() const { return mFileName.Buffer(); }
    /// As SetFileName, for the relative name.
    [[nodiscard]] bool SetRelativeFileName(const char* name);
    const char* GetRelativeFileName() const { return mRelativeFileName.Buffer(); }
    /// Stored as given; null empties it.
    void SetMediaName(const char* name) { mMediaName = name ? name : ""; }
    const FbxString& GetMediaName() const { return mMediaName; }
    void SetMaterialUse(FbxFileTextureMaterialUse use) { UseMaterial.Set(use == eFbxFileTextureModelMaterial); }
    FbxFileTextureMaterialUse GetMaterialUse() const {
        return UseMaterial.Get() ? eFbxFileTextureModelMaterial : eFbxFileTextureDefaultMaterial;
    }
    /// The texture's comparison, then "UseMaterial", the file name and the
    /// media name; the relative name and "UseMipMap" do not count.
    bool IsEqual(const FbxFileTexture& other) const;

    FbxPropertyT<bool> UseMaterial;
    FbxPropertyT<bool> UseMipMap;

private:
    FbxString mFileName;
    FbxString mRelativeFileName;
    FbxString mMediaName;
};

}  // namespace orvan
