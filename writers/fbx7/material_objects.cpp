// Material objects with their legacy values.
#include "writers/fbx7/writer_fbx7.h"

#include "io/fbx/field_file.h"
#include "object/data_type.h"
#include "object/property.h"
#include "shading/surface_lambert.h"
#include "shading/surface_material.h"
#include "shading/surface_phong.h"
#include "writers/fbx7/material_objects.h"

namespace orvan {

namespace {

/// One of the pre-multiplied values older readers take instead of the
/// material's colour and factor properties.
struct LegacyGroup {
    const char* mColour;  // null for the shininess, which has only its exponent
    const char* mFactor;
    const char* mTemporary;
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

/// Creates (or reuses) the temporary property of `group` on the material and
/// sets its value; an invalid handle when it cannot be made.
FbxProperty CreateLegacyValue(FbxObject* material, const LegacyGroup& group, const GroupValue& value) {
    const bool triple = group.mKind == LegacyGroup::kProduct;
    FbxProperty property = FbxProperty::CreateOnObject(
        material, FbxGetDataTypeForTypeCode(triple ? kFbxTypeVector : kFbxTypeNumber), group.mTemporary, "", true,
        nullptr);
    if (!property.IsValid()) return property;
    // Stored even when equal to the type's zero, so the value is the
    // material's own and never taken for a template default.
    if (triple) {
        FbxDouble3 product = value.mColour;
        for (int i = 0; i < 3; ++i) product[i] *= value.mFactor;
        (void)property.Set(product, false);  // a refused value leaves the property at its default
        return property;
    }
    double scalar = value.mFactor;
    if (group.mKind == LegacyGroup::kOpacity) scalar = 1.0 - Mean(value.mColour) * value.mFactor;
    if (group.mKind == LegacyGroup::kReflectivity) scalar = Mean(value.mColour) * value.mFactor * value.mFactor;
    (void)property.Set(scalar, false);  // a refused value leaves the property at its default
    return property;
}

}  // namespace

bool FbxWriter7Impl::WriteMaterial(FbxSurfaceMaterial* material) {
    if (!material) return false;
    const FbxWriter7AllocationWatch watch(mStatus);
    // A reference whose original has no reference name gets no block.
    if (!WriteObjectHeader(material, "Material", material->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 102);

    FbxSurfaceMaterial* reference = FbxCast<FbxSurfaceMaterial>(material->GetReferencedObject());
    if (!reference || !material->ShadingModel.CompareValue(reference->ShadingModel)) {
        const FbxString model = material->ShadingModel.Get().Lower();
        mFieldFile->FieldWriteNamedString("ShadingModel", model.Buffer());
    }
    if (!reference || !material->MultiLayer.CompareValue(reference->MultiLayer))
        mFieldFile->FieldWriteNamedInt("MultiLayer", material->MultiLayer.Get() ? 1 : 0);

    const LegacyGroup* const* groups = nullptr;
    int groupCount = 0;
    const FbxObject* legacyReference = nullptr;
    if (FbxIsA<FbxSurfacePhong>(material)) {
        groups = kPhongGroups;
        groupCount = static_cast<int>(sizeof kPhongGroups / sizeof kPhongGroups[0]);
        legacyReference = FbxCast<FbxSurfacePhong>(reference);
    } else if (FbxIsA<FbxSurfaceLambert>(material)) {
        groups = kLambertGroups;
        groupCount = static_cast<int>(sizeof kLambertGroups / sizeof kLambertGroups[0]);
        legacyReference = FbxCast<FbxSurfaceLambert>(reference);
    }
    FbxProperty temporaries[7];
    for (int i = 0; i < groupCount; ++i) {
        const LegacyGroup& group = *groups[i];
        const GroupValue own = ReadGroup(*material, group);
        if (legacyReference && SameGroup(own, ReadGroup(*legacyReference, group), group)) {
            // Inherited from the reference: a stale value of that name must
            // not travel in the block.
            FbxProperty stale = material->FindProperty(group.mTemporary);
            if (stale.IsValid()) stale.Destroy();
            continue;
        }
        temporaries[i] = CreateLegacyValue(material, group, own);
    }

    WritePropertiesWithProgress(material);
    for (FbxProperty& temporary : temporaries)
        if (temporary.IsValid()) temporary.Destroy();

    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

}  // namespace orvan
