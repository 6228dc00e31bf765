// The blocks of materials, file textures and videos that both FBX writers
// write alike, with the combined material values older readers take.
#include "writers/common/shading_fields.h"

#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/path.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "object/data_type.h"
#include "object/property.h"
#include "scene/class_registry.h"
#include "scene/manager.h"
#include "scene/user_notification.h"
#include "shading/file_texture.h"
#include "shading/surface_lambert.h"
#include "shading/surface_material.h"
#include "shading/surface_phong.h"
#include "shading/video.h"
#include "writers/common/scene_changes.h"

namespace orvan {

namespace {

/// One of the pre-multiplied values older readers take instead of the
/// material's colour and factor properties.
struct LegacyGroup {
    const char* mColour;  // null for the shininess, which has only its exponent
    const char* mFactor;
    const char* mName;
    enum Kind { kProduct, kExponent, kOpacity, kReflectivity } mKind;
};

constexpr LegacyGroup kEmissive = {FbxSurfaceMaterial::kEmissive, FbxSurfaceMaterial::kEmissiveFactor, "Emissive",
                                   LegacyGroup::kProduct};
constexpr LegacyGroup kAmbient = {FbxSurfaceMaterial::kAmbient, FbxSurfaceMaterial::kAmbientFactor, "Ambient",
                                  LegacyGroup::kProduct};
constexpr LegacyGroup kDiffuse = {FbxSurfaceMaterial::kDiffuse, FbxSurfaceMaterial::kDiffuseFactor, "Diffuse",
                                  LegacyGroup::kProduct};
constexpr LegacyGroup kSpecular = {FbxSurfaceMaterial::kSpecular, FbxSurfaceMaterial::kSpecularFactor, "Specular",
                                   LegacyGroup::kProduct};
constexpr LegacyGroup kShininess = {nullptr, FbxSurfaceMaterial::kShininess, "Shininess", LegacyGroup::kExponent};
constexpr LegacyGroup kOpacity = {FbxSurfaceMaterial::kTransparentColor, FbxSurfaceMaterial::kTransparencyFactor,
                                  "Opacity", LegacyGroup::kOpacity};
constexpr LegacyGroup kReflectivity = {FbxSurfaceMaterial::kReflection, FbxSurfaceMaterial::kReflectionFactor,
                                       "Reflectivity", LegacyGroup::kReflectivity};

const LegacyGroup* const kPhongGroups[] = {&kEmissive,  &kAmbient, &kDiffuse,     &kSpecular,
                                           &kShininess, &kOpacity, &kReflectivity};
const LegacyGroup* const kLambertGroups[] = {&kEmissive, &kAmbient, &kDiffuse, &kOpacity};

struct GroupValue {
    FbxDouble3 mColour{};
    double mFactor = 0.0;
};

GroupValue ReadGroup(const FbxObject& material, const LegacyGroup& group) {
    GroupValue value;
    if (group.mColour) value.mColour = material.FindProperty(group.mColour).Get<FbxDouble3>();
    value.mFactor = material.FindProperty(group.mFactor).Get<double>();
    return value;
}

bool SameGroup(const GroupValue& a, const GroupValue& b, const LegacyGroup& group) {
    if (a.mFactor != b.mFactor) return false;
    if (!group.mColour) return true;
    return a.mColour[0] == b.mColour[0] && a.mColour[1] == b.mColour[1] && a.mColour[2] == b.mColour[2];
}

double Mean(const FbxDouble3& colour) { return (colour[0] + colour[1] + colour[2]) / 3.0; }

void SetLegacyValue(FbxProperty& property, const LegacyGroup& group, const GroupValue& value) {
    // Stored even when equal to the type's zero, so the value is the
    // material's own and never taken for a template default.
    if (group.mKind == LegacyGroup::kProduct) {
        FbxDouble3 product = value.mColour;
        for (int i = 0; i < 3; ++i) product[i] *= value.mFactor;
        (void)property.Set(product, false);  // a refused value leaves the property at its default
        return;
    }
    double scalar = value.mFactor;
    if (group.mKind == LegacyGroup::kOpacity) scalar = 1.0 - Mean(value.mColour) * value.mFactor;
    if (group.mKind == LegacyGroup::kReflectivity) scalar = Mean(value.mColour) * value.mFactor * value.mFactor;
    (void)property.Set(scalar, false);  // as above
}

/// Makes the legacy value of `group` on the material, or takes over a
/// property of its name that the material holds, each recorded in
/// `changes`; false when memory ran out (the value is then missing).
bool MakeLegacyValue(FbxSurfaceMaterial& material, const LegacyGroup& group, const GroupValue& value,
                     FbxWriterSceneChanges& changes) {
    FbxProperty property = material.FindProperty(group.mName);
    if (property.IsValid()) {
        // The host's own property of that name carries the value for the
        // write and gets its value back afterwards.
        if (!changes.RecordValue(property)) return false;
    } else {
        const bool triple = group.mKind == LegacyGroup::kProduct;
        property = FbxProperty::CreateOnObject(&material,
                                               FbxGetDataTypeForTypeCode(triple ? kFbxTypeVector : kFbxTypeNumber),
                                               group.mName, "", true, nullptr);
        if (!property.IsValid() || !changes.RecordAddedProperty(property)) return false;
    }
    SetLegacyValue(property, group, value);
    return true;
}

bool SameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

const char* AlphaSourceName(int source) {
    switch (source) {
        case eFbxTextureAlphaRGBIntensity: return "RGB_Intensity";
        case eFbxTextureAlphaBlack: return "Alpha_Black";
        default: return "None";
    }
}

}  // namespace

void FbxWriteMaterialFields(FbxFieldFile& file, FbxSurfaceMaterial& material, const FbxPropertyListWriter& properties,
                            FbxStatus* status) {
    file.FieldWriteNamedInt("Version", 102);
    FbxSurfaceMaterial* reference = FbxCast<FbxSurfaceMaterial>(material.GetReferencedObject());
    if (!reference || !material.ShadingModel.CompareValue(reference->ShadingModel)) {
        const FbxString model = material.ShadingModel.Get().Lower();
        file.FieldWriteNamedString("ShadingModel", model.Buffer());
    }
    if (!reference || !material.MultiLayer.CompareValue(reference->MultiLayer))
        file.FieldWriteNamedInt("MultiLayer", material.MultiLayer.Get() ? 1 : 0);

    const LegacyGroup* const* groups = nullptr;
    int groupCount = 0;
    const FbxObject* legacyReference = nullptr;
    if (FbxIsA<FbxSurfacePhong>(&material)) {
        groups = kPhongGroups;
        groupCount = static_cast<int>(sizeof kPhongGroups / sizeof kPhongGroups[0]);
        legacyReference = FbxCast<FbxSurfacePhong>(reference);
    } else if (FbxIsA<FbxSurfaceLambert>(&material)) {
        groups = kLambertGroups;
        groupCount = static_cast<int>(sizeof kLambertGroups / sizeof kLambertGroups[0]);
        legacyReference = FbxCast<FbxSurfaceLambert>(reference);
    }
    // Every change is taken back right after the list, whatever the write's
    // outcome, so the material leaves the write as it came in.
    FbxWriterSceneChanges changes;
    bool whole = true;
    for (int i = 0; i < groupCount; ++i) {
        const LegacyGroup& group = *groups[i];
        const GroupValue own = ReadGroup(material, group);
        if (legacyReference && SameGroup(own, ReadGroup(*legacyReference, group), group)) {
            // Inherited from the reference: a property of that name must not
            // travel in the block, so it sits the list out.
            if (!changes.HideProperty(material.FindProperty(group.mName))) whole = false;
            continue;
        }
        if (!MakeLegacyValue(material, group, own, changes)) whole = false;
    }
    properties(&material);
    changes.Restore();
    if (!whole && status && !status->Error()) status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

void FbxWriteFileTextureFields(FbxFieldFile& file, FbxFileTexture& texture, const FbxPropertyListWriter& properties) {
    const FbxFileTexture* reference = FbxCast<FbxFileTexture>(texture.GetReferencedObject());
    FbxString typeName, referenceTypeName;
    texture.GetTextureTypeName(typeName);
    if (reference) reference->GetTextureTypeName(referenceTypeName);
    if (!reference || typeName != referenceTypeName) file.FieldWriteNamedString("Type", typeName.Buffer());
    file.FieldWriteNamedInt("Version", 202);
    const FbxString prefixed = texture.GetClassPrefixedName();
    if (!reference || prefixed != reference->GetClassPrefixedName())
        file.FieldWriteNamedString("TextureName", prefixed.Buffer());

    properties(&texture);

    if (!reference || texture.GetMediaName() != reference->GetMediaName()) {
        const FbxString media = FbxPrefixedName("Video::", texture.GetMediaName().Buffer());
        file.FieldWriteNamedString("Media", media.Buffer());
    }
    if (!reference || !SameText(texture.GetFileName(), reference->GetFileName()))
        file.FieldWriteNamedString("FileName", texture.GetFileName());
    if (!reference || !SameText(texture.GetRelativeFileName(), reference->GetRelativeFileName()))
        file.FieldWriteNamedString("RelativeFilename", texture.GetRelativeFileName());
    if (!reference || texture.GetUVTranslation().Differs(reference->GetUVTranslation()))
        file.FieldWriteNamedDoubleN("ModelUVTranslation", texture.GetUVTranslation().Buffer(), 2);
    if (!reference || texture.GetUVScaling().Differs(reference->GetUVScaling()))
        file.FieldWriteNamedDoubleN("ModelUVScaling", texture.GetUVScaling().Buffer(), 2);
    if (!reference || texture.GetAlphaSource() != reference->GetAlphaSource())
        file.FieldWriteNamedString("Texture_Alpha_Source", AlphaSourceName(texture.GetAlphaSource()));
    const int cropping[4] = {texture.GetCroppingLeft(), texture.GetCroppingTop(), texture.GetCroppingRight(),
                             texture.GetCroppingBottom()};
    if (!reference || cropping[0] != reference->GetCroppingLeft() || cropping[1] != reference->GetCroppingTop() ||
        cropping[2] != reference->GetCroppingRight() || cropping[3] != reference->GetCroppingBottom()) {
        file.FieldWriteBegin("Cropping");
        for (int value : cropping) file.FieldWriteInt(value);
        file.FieldWriteEnd();
    }
}

bool FbxWriteVideoFields(FbxFieldFile& file, FbxManager* manager, FbxVideo& video, const char* fileName, bool embed,
                         bool embedFields, const FbxPropertyListWriter& properties) {
    if (video.GetReferencedObject()) {
        properties(&video);
        return true;
    }
    const uint64_t failures = FbxAllocationFailureCount();
    const FbxString name(fileName ? fileName : "");
    file.FieldWriteNamedString("Type", video.GetTypeName());
    const FbxString relative(file.GetRelativePath(name.Buffer()));
    // The clip keeps the names it was written with; an empty name is
    // refused by the clip, which then keeps its own. Names cut short by a
    // refused allocation (the save then fails) are not kept.
    if (FbxAllocationFailureCount() == failures) {
        (void)video.SetFileName(name.Buffer());
        (void)video.SetRelativeFileName(relative.Buffer());
    }
    properties(&video);
    file.FieldWriteNamedInt("UseMipMap", video.GetUseMipMap() ? 1 : 0);
    if (embed && embedFields) {
        file.FieldWriteNamedInt("Version", 101);
        file.FieldWriteNamedInt("OriginalFormat", 1);
        file.FieldWriteNamedString("OriginalFilename", name.Buffer());
    }
    file.FieldWriteNamedString("Filename", name.Buffer());
    file.FieldWriteNamedString("RelativeFilename", relative.Buffer());
    if (!embed) return true;
    if (!FbxPathFileExists(name.Buffer()) && !FbxPathFileExists(relative.Buffer())) {
        FbxUserNotification* notification = manager ? manager->GetUserNotification() : nullptr;
        if (notification) notification->AddDetail(FbxUserNotification::kEmbedMedia, name.Buffer());
        return false;
    }
    file.FieldWriteBegin("Content");
    const bool embeddedNow = file.FieldWriteEmbeddedFile(name.Buffer(), relative.Buffer());
    file.FieldWriteEnd();
    return embeddedNow;
}

}  // namespace orvan
