/*
 * Stores how an image lies on a surface, partly in typed properties and partly in plain members,
 * and mirrors the mapping between the two. SetMappingType and SetPlanarMappingNormal write the
 * member first and then "CurrentMappingType"; a set of that property comes back through
 * PropertyNotify, which writes the members. For mapping and use, the property values follow the
 * label tables and not the enumerations in the header, so switches translate in both directions.
 * Construct has to follow the constructor, which alone leaves a null mapping and zero UV scaling.
 */
#include "shading/texture.h"

#include <cstring>

#include "object/typed_property.h"
#include "scene/data_type_registry.h"
#include "shading/shading_create.h"

namespace orvan {

FbxClassId FbxTexture::ClassId;

namespace {

// The position of a label is the value stored in "TextureTypeUse". "Shadow Map" is 3 here but 1 in
// FbxTextureUse, so a use has to go through SetTextureUse and GetTextureUse.
const char* const kTextureUseLabels[] = {"Color",      "Spherical Reflection Map", "Sphere Map", "Shadow Map",
                                         "Light Map",  "Bump Map (NormalMap)"};
// Positions are the values of "CurrentMappingType": "Box" is 8 and "None" is 10. Reordering would
// change what stored values mean, and SetMappingType and PropertyNotify repeat some of these
// numbers as literals.
const char* const kMappingLabels[] = {"UV",          "Z",          "X",   "Y",    "Spherical", "Cylindrical",
                                      "Environment", "Projection", "Box", "Face", "None"};
const char* const kWrapLabels[] = {"Repeat", "Clamp"};
const char* const kBlendLabels[] = {"Translucent", "Additive", "Modulate", "Modulate2"};

// "CurrentMappingType" values.
constexpr int32_t kPropertyUV = 0;
// Z comes first here, while the planar normals count X, Y, Z from 0. PlanarPropertyOf bridges
// that, turning normal Z (2) into 1.
constexpr int32_t kPropertyZ = 1;
constexpr int32_t kPropertyX = 2;
constexpr int32_t kPropertyY = 3;
constexpr int32_t kPropertyNone = 10;

// The planar value of a normal, or -1 for a normal that has none.
int32_t PlanarPropertyOf(int32_t normal) {
    switch (normal) {
        case eFbxTexturePlanarNormalX: return kPropertyX;
        case eFbxTexturePlanarNormalY: return kPropertyY;
        case eFbxTexturePlanarNormalZ: return kPropertyZ;
        default: return -1;
    }
}

// Tested per byte as an unsigned value, as the "C" character classes do,
// so that names holding UTF-8 bytes are safe.
bool IsDigitOrBlank(unsigned char c) {
    return (c >= '0' && c <= '9') || c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the name once its trailing digits and blanks are gone.
size_t StrippedLength(const char* name) {
    // "wood 12" loses "2", "1" and the blank and gives 4; "123" gives 0. The name must not be
    // null.
    size_t length = std::strlen(name);
    while (length > 0 && IsDigitOrBlank(static_cast<unsigned char>(name[length - 1]))) --length;
    return length;
}

// "wood1" and "wood 27" match, both ending at length 4. Lengths are compared first, so memcmp
// never reads beyond the shorter name. Two names made only of digits and blanks also match, each
// being empty once stripped.
bool SameStrippedName(const char* a, const char* b) {
    const size_t lengthA = StrippedLength(a);
    return lengthA == StrippedLength(b) && std::memcmp(a, b, lengthA) == 0;
}

FbxDouble3 Double3(double x, double y, double z) {
    FbxDouble3 value;
    value.Set(x, y, z);
    return value;
}

}  // namespace

FbxTexture* FbxTexture::Create(FbxManager* manager, const char* name) {
    return FbxCreateShadingObject<FbxTexture>(manager, name);
}

FbxTexture* FbxTexture::Create(FbxObject* container, const char* name) {
    return FbxCreateShadingObject<FbxTexture>(container, name);
}

FbxObject* FbxTexture::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxTexture>(manager, name, from);
}

FbxTexture* FbxTexture::AllocateBare(FbxManager& manager, const char* name) {
    return FbxAllocateBareObject<FbxTexture>(manager, name);
}

// These are not the working defaults: Construct replaces the null mapping by UV and the zero UV
// scaling by 1. An object from AllocateBare keeps them until then.
FbxTexture::FbxTexture(FbxManager* manager, const char* name)
    : FbxObject(manager, name),
      mAlphaSource(eFbxTextureAlphaNone),
      mCropping{0, 0, 0, 0},
      mMappingType(eFbxTextureMappingNull),
      mPlanarMappingNormal(eFbxTexturePlanarNormalX),
      mUVScaling(0.0, 0.0),
      mUVTranslation(0.0, 0.0) {}

FbxTexture::~FbxTexture() = default;

// The non-virtual helper is called instead of Reset, so an override in a derived class is not run
// while the object is still being built.
void FbxTexture::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    ResetTextureMembers();
}

// The Init calls bind the typed members to their named properties, which the setters below rely
// on. For the enumerated ones the last argument must stay equal to the number of labels in the
// table, such as 11 for the mappings.
void FbxTexture::ConstructProperties(bool forceSet) {
    FbxObject::ConstructProperties(forceSet);
    using P = FbxTypedProperty;
    constexpr uint32_t kAnim = kFbxPropertyAnimatable;
    DeclareTextureTypeUse(forceSet);
    TextureAlpha = P::InitDouble(this, "Texture alpha", FbxDataTypeNumber, 1.0, forceSet, kAnim);
    CurrentMappingType = P::InitEnum(this, "CurrentMappingType", kPropertyUV, forceSet, kMappingLabels, 11);
    WrapModeU = P::InitEnum(this, "WrapModeU", eFbxTextureWrapRepeat, forceSet, kWrapLabels, 2);
    WrapModeV = P::InitEnum(this, "WrapModeV", eFbxTextureWrapRepeat, forceSet, kWrapLabels, 2);
    UVSwap = P::InitBool(this, "UVSwap", FbxDataTypeBool, false, forceSet);
    PremultiplyAlpha = P::InitBool(this, "PremultiplyAlpha", FbxDataTypeBool, true, forceSet);
    Translation = P::InitDouble3(this, "Translation", FbxDataTypeVector, Double3(0, 0, 0), forceSet, kAnim);
    Rotation = P::InitDouble3(this, "Rotation", FbxDataTypeVector, Double3(0, 0, 0), forceSet, kAnim);
    Scaling = P::InitDouble3(this, "Scaling", FbxDataTypeVector, Double3(1, 1, 1), forceSet, kAnim);
    RotationPivot = P::InitDouble3(this, "TextureRotationPivot", FbxDataTypeVector, Double3(0, 0, 0), forceSet);
    ScalingPivot = P::InitDouble3(this, "TextureScalingPivot", FbxDataTypeVector, Double3(0, 0, 0), forceSet);
    CurrentTextureBlendMode =
        P::InitEnum(this, "CurrentTextureBlendMode", eFbxTextureBlendAdditive, forceSet, kBlendLabels, 4);
    UVSet = P::InitT<FbxString>(this, "UVSet", FbxDataTypeKString, FbxString("default"), forceSet);
}

// The default 0 is the label "Color", which GetTextureUse reports as standard use.
void FbxTexture::DeclareTextureTypeUse(bool forceSet) {
    TextureTypeUse = FbxTypedProperty::InitEnum(this, "TextureTypeUse", 0, forceSet, kTextureUseLabels, 6);
}

void FbxTexture::Reset() { ResetTextureMembers(); }

void FbxTexture::ResetTextureMembers() {
    mAlphaSource = eFbxTextureAlphaNone;
    for (int32_t& edge : mCropping) edge = 0;
    mMappingType = eFbxTextureMappingUV;
    mPlanarMappingNormal = eFbxTexturePlanarNormalX;
    mUVScaling.Set(1.0, 1.0);
    mUVTranslation.Set(0.0, 0.0);
}

FbxObject& FbxTexture::Copy(const FbxObject& other) {
    if (!IsDistinctSameClass(&other)) return *this;
    FbxObject::Copy(other);
    // The guard admitted only the same class, so the cast is valid. The members are assigned after
    // the base copy, so the source's mapping wins over whatever property sets may have mirrored in
    // during that copy.
    const FbxTexture& texture = static_cast<const FbxTexture&>(other);
    mAlphaSource = texture.mAlphaSource;
    mMappingType = texture.mMappingType;
    mPlanarMappingNormal = texture.mPlanarMappingNormal;
    mUVScaling = texture.mUVScaling;
    mUVTranslation = texture.mUVTranslation;
    return *this;
}

// Writes the members directly: calling SetMappingType from here would set the property again from
// inside its own notification. Values that are not planar leave the stored normal alone, so
// SetMappingType can use it again later. The base class gets every notification, handled here or
// not.
bool FbxTexture::PropertyNotify(int kind, FbxProperty& property) {
    if (kind == kFbxPropertyNotifySet && property == CurrentMappingType) {
        switch (property.Get<int32_t>()) {
            case kPropertyUV: mMappingType = eFbxTextureMappingUV; break;
            case kPropertyZ:
                mMappingType = eFbxTextureMappingPlanar;
                mPlanarMappingNormal = eFbxTexturePlanarNormalZ;
                break;
            case kPropertyX:
                mMappingType = eFbxTextureMappingPlanar;
                mPlanarMappingNormal = eFbxTexturePlanarNormalX;
                break;
            case kPropertyY:
                mMappingType = eFbxTextureMappingPlanar;
                mPlanarMappingNormal = eFbxTexturePlanarNormalY;
                break;
            // These literals are positions in kMappingLabels, not enumeration values: 5 is
            // "Cylindrical", whose mapping type is 3.
            case 4: mMappingType = eFbxTextureMappingSpherical; break;
            case 5: mMappingType = eFbxTextureMappingCylindrical; break;
            case 6: mMappingType = eFbxTextureMappingEnvironment; break;
            case 8: mMappingType = eFbxTextureMappingBox; break;
            case 9: mMappingType = eFbxTextureMappingFace; break;
            // Projection (7) has no mapping type and reads back as none.
            default: mMappingType = eFbxTextureMappingNull; break;
        }
    }
    return FbxObject::PropertyNotify(kind, property);
}

// SetCropping(1, 2, 3, 4) is stored as {1, 3, 2, 4}, since the array keeps top before right.
void FbxTexture::SetCropping(int left, int right, int top, int bottom) {
    mCropping[0] = left;
    mCropping[1] = top;
    mCropping[2] = right;
    mCropping[3] = bottom;
}

// For the environment type (7) the member is stored, the property becomes 6, and the notification
// maps 6 back to the same type. For the named types this switch and the one in PropertyNotify must
// stay inverse, or the set would overwrite the member just stored.
void FbxTexture::SetMappingType(FbxTextureMappingType type) {
    mMappingType = type;
    int32_t value;
    switch (type) {
        case eFbxTextureMappingPlanar:
            value = PlanarPropertyOf(mPlanarMappingNormal);
            if (value < 0) return;
            break;
        case eFbxTextureMappingSpherical: value = 4; break;
        case eFbxTextureMappingCylindrical: value = 5; break;
        case eFbxTextureMappingBox: value = 8; break;
        case eFbxTextureMappingFace: value = 9; break;
        case eFbxTextureMappingUV: value = kPropertyUV; break;
        case eFbxTextureMappingEnvironment: value = 6; break;
        default: value = kPropertyNone; break;
    }
    CurrentMappingType.Set(value);
}

// While another mapping is active the normal is only remembered: storing Z now and choosing planar
// later gives the property value 1.
void FbxTexture::SetPlanarMappingNormal(FbxTexturePlanarMappingNormal normal) {
    mPlanarMappingNormal = normal;
    if (mMappingType != eFbxTextureMappingPlanar) return;
    const int32_t value = PlanarPropertyOf(normal);
    if (value >= 0) CurrentMappingType.Set(value);
}

FbxString FbxTexture::GetTextureTypeName(FbxString& name) const {
    name = "TextureVideoClip";
    return name;
}

// The initial 0 covers standard use and any use the switch does not know. A light map goes from 2
// in the enumeration to 4 in the property.
void FbxTexture::SetTextureUse(FbxTextureUse use) {
    int32_t value = 0;
    switch (use) {
        case eFbxTextureUseShadowMap: value = 3; break;
        case eFbxTextureUseLightMap: value = 4; break;
        case eFbxTextureUseSphericalReflectionMap: value = 1; break;
        case eFbxTextureUseSphereReflectionMap: value = 2; break;
        case eFbxTextureUseBumpNormalMap: value = 5; break;
        default: break;
    }
    TextureTypeUse.Set(value);
}

FbxTextureUse FbxTexture::GetTextureUse() const {
    switch (TextureTypeUse.Get()) {
        case 1: return eFbxTextureUseSphericalReflectionMap;
        case 2: return eFbxTextureUseSphereReflectionMap;
        case 3: return eFbxTextureUseShadowMap;
        case 4: return eFbxTextureUseLightMap;
        case 5: return eFbxTextureUseBumpNormalMap;
        default: return eFbxTextureUseStandard;
    }
}

void FbxTexture::SetWrapMode(FbxTextureWrapMode u, FbxTextureWrapMode v) {
    WrapModeU.Set(u);
    WrapModeV.Set(v);
}

void FbxTexture::SetTranslation(double u, double v) { Translation.Set(Double3(u, v, 0.0)); }
// The third part is always written too: SetScale(2, 3) gives (2, 3, 1), whatever SetScalingVector
// stored there before.
void FbxTexture::SetScale(double u, double v) { Scaling.Set(Double3(u, v, 1.0)); }
void FbxTexture::SetRotation(double u, double v, double w) { Rotation.Set(Double3(u, v, w)); }
void FbxTexture::SetTranslationVector(double x, double y, double z) { Translation.Set(Double3(x, y, z)); }
void FbxTexture::SetRotationVector(double x, double y, double z) { Rotation.Set(Double3(x, y, z)); }
void FbxTexture::SetScalingVector(double x, double y, double z) { Scaling.Set(Double3(x, y, z)); }

FbxVector4& FbxTexture::GetTranslation(FbxVector4& out) const { return out = Translation.Get(); }
FbxVector4& FbxTexture::GetRotation(FbxVector4& out) const { return out = Rotation.Get(); }
FbxVector4& FbxTexture::GetScaling(FbxVector4& out) const { return out = Scaling.Get(); }

bool FbxTexture::IsEqual(const FbxTexture& other) const {
    if (!SameStrippedName(GetName(), other.GetName())) return false;
    // Exact comparisons: a NaN never matches, not even itself. The z parts
    // of translation and scaling play no part in a UV placement.
    const FbxDouble3 t = Translation.Get(), ot = other.Translation.Get();
    const FbxDouble3 r = Rotation.Get(), orot = other.Rotation.Get();
    const FbxDouble3 s = Scaling.Get(), os = other.Scaling.Get();
    if (!(t[0] == ot[0] && t[1] == ot[1])) return false;
    if (!(r[0] == orot[0] && r[1] == orot[1] && r[2] == orot[2])) return false;
    if (!(s[0] == os[0] && s[1] == os[1])) return false;
    if (!(TextureAlpha.Get() == other.TextureAlpha.Get())) return false;
    // Copy leaves the cropping behind, so a copy of a cropped texture differs here unless the
    // target already had the same cropping.
    for (int i = 0; i < 4; ++i)
        if (mCropping[i] != other.mCropping[i]) return false;
    if (mAlphaSource != other.mAlphaSource || mMappingType != other.mMappingType ||
        mPlanarMappingNormal != other.mPlanarMappingNormal)
        return false;
    if (TextureTypeUse.Get() != other.TextureTypeUse.Get() || UVSwap.Get() != other.UVSwap.Get() ||
        PremultiplyAlpha.Get() != other.PremultiplyAlpha.Get())
        return false;
    // These members are separate from the "Scaling" and "Translation" properties checked above,
    // and both pairs have to match.
    return mUVScaling[0] == other.mUVScaling[0] && mUVScaling[1] == other.mUVScaling[1] &&
           mUVTranslation[0] == other.mUVTranslation[0] && mUVTranslation[1] == other.mUVTranslation[1];
}

FbxTexture* FbxCastToTexture(FbxObject* object) { return FbxCast<FbxTexture>(object); }

}  // namespace orvan
