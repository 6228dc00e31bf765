#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/vector.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxManager;

/// Where a texture's alpha comes from.
enum FbxTextureAlphaSource : int32_t {
    eFbxTextureAlphaNone = 0,
    eFbxTextureAlphaRGBIntensity = 1,
    eFbxTextureAlphaBlack = 2
};

/// How a texture is projected onto a surface (the mapping-type member).
enum FbxTextureMappingType : int32_t {
    eFbxTextureMappingNull = 0,
    eFbxTextureMappingPlanar = 1,
    eFbxTextureMappingSpherical = 2,
    eFbxTextureMappingCylindrical = 3,
    eFbxTextureMappingBox = 4,
    eFbxTextureMappingFace = 5,
    eFbxTextureMappingUV = 6,
    eFbxTextureMappingEnvironment = 7
};

/// The axis of a planar projection.
enum FbxTexturePlanarMappingNormal : int32_t {
    eFbxTexturePlanarNormalX = 0,
    eFbxTexturePlanarNormalY = 1,
    eFbxTexturePlanarNormalZ = 2
};

/// What a texture is used for; "TextureTypeUse" keeps its own numbering.
enum FbxTextureUse : int32_t {
    eFbxTextureUseStandard = 0,
    eFbxTextureUseShadowMap = 1,
    eFbxTextureUseLightMap = 2,
    eFbxTextureUseSphericalReflectionMap = 3,
    eFbxTextureUseSphereReflectionMap = 4,
    eFbxTextureUseBumpNormalMap = 5
};

/// The values of "WrapModeU" and "WrapModeV".
enum FbxTextureWrapMode : int32_t { eFbxTextureWrapRepeat = 0, eFbxTextureWrapClamp = 1 };

/// The values of "CurrentTextureBlendMode".
enum FbxTextureBlendMode : int32_t {
    eFbxTextureBlendTranslucent = 0,
    eFbxTextureBlendAdditive = 1,
    eFbxTextureBlendModulate = 2,
    eFbxTextureBlendModulate2 = 3
};

/// The base of every texture: how an image is placed on a surface, kept in
/// typed properties and a few plain members. The manager owns textures;
/// they reach materials as sources of the material's channel properties.
class FbxTexture : public FbxObject {
public:
    static FbxClassId ClassId;

    static FbxTexture* Create(FbxManager* manager, const char* name);
    /// Null when the container is null or has no manager.
    static FbxTexture* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);
    /// Memory and the constructor only (FbxAllocateBareObject).
    static FbxTexture* AllocateBare(FbxManager& manager, const char* name);

    FbxTexture(FbxManager* manager, const char* name);
    ~FbxTexture() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another object of exactly this class: the names, the property
    /// values, the alpha source, the mapping members and the UV transform.
    /// The cropping stays. Anything else changes nothing.
    FbxObject& Copy(const FbxObject& other) override;
    /// The object's properties, then the reset member values.
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;
    /// A set "CurrentMappingType" is mirrored into the mapping members.
    bool PropertyNotify(int kind, FbxProperty& property) override;
    /// The plain members only: no property and no file name changes.
    virtual void Reset();

    void SetAlphaSource(FbxTextureAlphaSource source) { mAlphaSource = source; }
    FbxTextureAlphaSource GetAlphaSource() const { return mAlphaSource; }
    /// The second argument is the right edge and the third the top edge.
    void SetCropping(int left, int right, int top, int bottom);
    int GetCroppingLeft() const { return mCropping[0]; }
    int GetCroppingTop() const { return mCropping[1]; }
    int GetCroppingRight() const { return mCropping[2]; }
    int GetCroppingBottom() const { return mCropping[3]; }
    /// Stores the member, then mirrors it into "CurrentMappingType"; values
    /// outside the enumeration are stored and give "None".
    void SetMappingType(FbxTextureMappingType type);
    FbxTextureMappingType GetMappingType() const { return mMappingType; }
    /// Stores the normal; while the mapping is planar it also moves
    /// "CurrentMappingType" (an unknown normal leaves it as it is).
    void SetPlanarMappingNormal(FbxTexturePlanarMappingNormal normal);
    FbxTexturePlanarMappingNormal GetPlanarMappingNormal() const { return mPlanarMappingNormal; }
    void SetUVTranslation(const FbxVector2& translation) { mUVTranslation = translation; }
    FbxVector2& GetUVTranslation() { return mUVTranslation; }
    const FbxVector2& GetUVTranslation() const { return mUVTranslation; }
    void SetUVScaling(const FbxVector2& scaling) { mUVScaling = scaling; }
    FbxVector2& GetUVScaling() { return mUVScaling; }
    const FbxVector2& GetUVScaling() const { return mUVScaling; }
    /// Always "TextureVideoClip".
    FbxString GetTextureTypeName(FbxString& name) const;
    /// Through the "TextureTypeUse" numbering; unknown uses give standard.
    void SetTextureUse(FbxTextureUse use);
    FbxTextureUse GetTextureUse() const;
    void SetSwapUV(bool swap) { UVSwap.Set(swap); }
    bool GetSwapUV() const { return UVSwap.Get(); }
    void SetPremultiplyAlpha(bool premultiply) { PremultiplyAlpha.Set(premultiply); }
    bool GetPremultiplyAlpha() const { return PremultiplyAlpha.Get(); }
    void SetWrapMode(FbxTextureWrapMode u, FbxTextureWrapMode v);
    FbxTextureWrapMode GetWrapModeU() const { return static_cast<FbxTextureWrapMode>(WrapModeU.Get()); }
    FbxTextureWrapMode GetWrapModeV() const { return static_cast<FbxTextureWrapMode>(WrapModeV.Get()); }
    void SetBlendMode(FbxTextureBlendMode mode) { CurrentTextureBlendMode.Set(mode); }
    FbxTextureBlendMode GetBlendMode() const {
        return static_cast<FbxTextureBlendMode>(CurrentTextureBlendMode.Get());
    }
    void SetDefaultAlpha(double alpha) { TextureAlpha.Set(alpha); }
    double GetDefaultAlpha() const { return TextureAlpha.Get(); }
    /// "Translation" = (u, v, 0).
    void SetTranslation(double u, double v);
    /// "Scaling" = (u, v, 1).
    void SetScale(double u, double v);
    void SetRotation(double u, double v, double w = 0.0);
    void SetTranslationVector(double x, double y, double z);
    void SetRotationVector(double x, double y, double z);
    void SetScalingVector(double x, double y, double z);
    /// (x, y, z) of the property with w = 1.
    FbxVector4& GetTranslation(FbxVector4& out) const;
    FbxVector4& GetRotation(FbxVector4& out) const;
    FbxVector4& GetScaling(FbxVector4& out) const;
    double GetTranslationU() const { return Translation.Get()[0]; }
    double GetTranslationV() const { return Translation.Get()[1]; }
    double GetRotationU() const { return Rotation.Get()[0]; }
    double GetRotationV() const { return Rotation.Get()[1]; }
    double GetRotationW() const { return Rotation.Get()[2]; }
    double GetScaleU() const { return Scaling.Get()[0]; }
    double GetScaleV() const { return Scaling.Get()[1]; }
    /// Whether two textures are duplicates: names equal once trailing digits
    /// and blanks are gone, and equal placement, use and alpha settings.
    /// Wrap modes, blend mode, pivots and "UVSet" are not compared.
    bool IsEqual(const FbxTexture& other) const;

    FbxPropertyT<int32_t> TextureTypeUse;
    FbxPropertyT<double> TextureAlpha;
    FbxPropertyT<int32_t> CurrentMappingType;
    FbxPropertyT<int32_t> WrapModeU;
    FbxPropertyT<int32_t> WrapModeV;
    FbxPropertyT<bool> UVSwap;
    FbxPropertyT<bool> PremultiplyAlpha;
    FbxPropertyT<FbxDouble3> Translation;
    FbxPropertyT<FbxDouble3> Rotation;
    FbxPropertyT<FbxDouble3> Scaling;
    FbxPropertyT<FbxDouble3> RotationPivot;
    FbxPropertyT<FbxDouble3> ScalingPivot;
    FbxPropertyT<int32_t> CurrentTextureBlendMode;
    FbxPropertyT<FbxString> UVSet;

protected:
    /// The member values of Reset, without the virtual call.
    void ResetTextureMembers();
    /// Finds or creates "TextureTypeUse" with its six labels.
    void DeclareTextureTypeUse(bool forceSet);

private:
    FbxTextureAlphaSource mAlphaSource;
    int32_t mCropping[4];  // left, top, right, bottom
    FbxTextureMappingType mMappingType;
    FbxTexturePlanarMappingNormal mPlanarMappingNormal;
    FbxVector2 mUVScaling;
    FbxVector2 mUVTranslation;
};

/// The object as a texture when its class is FbxTexture or derives from
/// it; null otherwise and for null.
FbxTexture* FbxCastToTexture(FbxObject* object);

}  // namespace orvan
