// The media section of the older FBX 5 layout and the materials and
// textures it writes inline in each geometry: every image file once, under
// a short name unique within the file, which textures and camera
// backgrounds then refer to.
#include <cstdint>

#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/path.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/camera.h"
#include "object/criteria.h"
#include "object/property.h"
#include "scene/data_type_registry.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/surface_lambert.h"
#include "shading/surface_material.h"
#include "shading/surface_phong.h"
#include "shading/texture.h"
#include "writers/fbx5/writer_fbx5.h"

namespace orvan {

namespace {

/// The full paths and their short names, in order of first use; the lists
/// own their strings.
struct Fbx5MediaList {
    // The two lists run in parallel: mPaths[i] and mNames[i] belong to the same image file. An
    // index found in one is used directly in the other, so any change must keep both the same
    // length and in the same order.
    FbxArray<FbxString*> mPaths;
    FbxArray<FbxString*> mNames;
    // The strings were allocated one by one in NameFor, so they are freed one by one here.
    // WriteMedia holds its list as a local, which means the strings are gone once it returns and
    // the clips have to be written before that.
    ~Fbx5MediaList() {
        for (int i = 0; i < mPaths.GetCount(); ++i) FbxDestroyAndFree(mPaths[i]);
        for (int i = 0; i < mNames.GetCount(); ++i) FbxDestroyAndFree(mNames[i]);
    }

    /// The short name stored for `path`, a new unique one made from `shortName`
    /// when the path is new; empty when memory ran out (nothing stored then).
    FbxString NameFor(const FbxString& path, const FbxString& shortName) {
        // The path decides, not the short name: for a path seen before, the stored name comes back
        // and `shortName` is ignored. Two textures on the same file therefore share one clip.
        const int found = FbxWriterFbx5::FindMediaPath(path.Buffer(), mPaths);
        if (found >= 0) return *mNames[found];
        FbxString unique = shortName;
        // The search runs over the names already given out, so two different files with the same
        // short name end up apart. With "wood" taken the next one becomes "wood1", and with that
        // taken too, "wood2".
        for (int suffix = 1; FbxWriterFbx5::FindMediaPath(unique.Buffer(), mNames) >= 0; ++suffix) {
            // Starting again from the plain short name keeps the numbers from piling up; without
            // this line the third file would be called "wood12" instead of "wood2".
            unique = shortName;
            unique += suffix;
        }
        FbxString* keptPath = FbxConstructNew<FbxString>(path);
        FbxString* keptName = FbxConstructNew<FbxString>(unique);
        // The path is added only after both strings exist, since the condition stops at the first
        // failure. On this branch neither list has changed, so freeing the two strings is all the
        // cleanup there is.
        if (!keptPath || !keptName || mPaths.Add(keptPath) < 0) {
            FbxDestroyAndFree(keptPath);
            FbxDestroyAndFree(keptName);
            return FbxString();
        }
        if (mNames.Add(keptName) < 0) {
            // The path was already added when the name is refused, so it is taken off again. Left
            // in place, it would make mPaths one longer than mNames, and a later lookup of that
            // path would index past the end of mNames.
            FbxDestroyAndFree(mPaths.RemoveAt(mPaths.GetCount() - 1));
            FbxDestroyAndFree(keptName);
            return FbxString();
        }
        return unique;
    }
};

void Fbx5Double2(FbxFieldFile& file, const char* name, double u, double v) {
    file.FieldWriteBegin(name);
    file.FieldWriteDouble(u);
    file.FieldWriteDouble(v);
    file.FieldWriteEnd();
}

// Reads exactly three values, so the caller's array must hold at least that many.
void Fbx5Double3(FbxFieldFile& file, const char* name, const double values[3]) {
    file.FieldWriteBegin(name);
    for (int i = 0; i < 3; ++i) file.FieldWriteDouble(values[i]);
    file.FieldWriteEnd();
}

/// "AnimatedProperty" and then "Animated", each naming the flagged entries.
void Fbx5AnimatedFields(FbxFieldFile& file, const uint8_t* flags, const int* order, const char* const* names,
                        int count) {
    // No flag record means nothing was flagged for this object, and neither field is written.
    if (!flags) return;
    bool any = false;
    // `order` maps a position in the file to a position in the flag record, while `names` is
    // already in file order. With order[0] = 3, the first name is written when flags[3] is set.
    // This first pass only finds out whether there is anything to list, so that no empty field is
    // written.
    for (int i = 0; i < count; ++i) any = any || flags[order[i]];
    if (!any) return;
    for (const char* field : {"AnimatedProperty", "Animated"}) {
        file.FieldWriteBegin(field);
        for (int i = 0; i < count; ++i)
            if (flags[order[i]]) file.FieldWriteString(names[i]);
        file.FieldWriteEnd();
    }
}

/// The property of that name when it holds the data type, else an invalid one.
FbxProperty Fbx5TypedProperty(FbxObject& object, const char* name, const FbxDataType& type) {
    FbxProperty property = object.FindProperty(name);
    // The type is compared as well as the name because the callers go on to read the value with a
    // fixed C++ type. A property of the right name but another type is treated as if it were
    // missing.
    if (property.IsValid() && property.GetPropertyDataType() == type) return property;
    return FbxProperty();
}

/// A color property times its factor (1 without one); zero without the color.
void Fbx5ScaledColor(FbxSurfaceMaterial& material, const char* colorName, const char* factorName, double out[3]) {
    // Cleared first, so that the early return below still leaves a defined black in `out`.
    out[0] = out[1] = out[2] = 0.0;
    const FbxProperty color = Fbx5TypedProperty(material, colorName, FbxDataTypeColor);
    if (!color.IsValid()) return;
    const FbxProperty factorProperty = Fbx5TypedProperty(material, factorName, FbxDataTypeNumber);
    // The factor scales all three channels alike: a color of (0.8, 0.4, 0.2) with a factor of 0.5
    // gives (0.4, 0.2, 0.1). The old layout gets this product, as WriteMaterial has no field for
    // the factor itself.
    const double factor = factorProperty.IsValid() ? factorProperty.Get<double>() : 1.0;
    const FbxDouble3 value = color.Get<FbxDouble3>();
    for (int i = 0; i < 3; ++i) out[i] = value[i] * factor;
}

// Gives `fallback` both when the property is missing and when it holds something other than a
// number.
double Fbx5Number(FbxSurfaceMaterial& material, const char* name, double fallback) {
    const FbxProperty property = Fbx5TypedProperty(material, name, FbxDataTypeNumber);
    return property.IsValid() ? property.Get<double>() : fallback;
}

}  // namespace

// A linear search that serves both lists of Fbx5MediaList, the full paths and the short names. It
// gives the index of the first match or -1, and a null `path` is compared as empty text.
int FbxWriterFbx5::FindMediaPath(const char* path, const FbxArray<FbxString*>& list) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (list[i]->EqualsText(path ? path : "")) return i;
    return -1;
}

// Works in two passes: the first collects the distinct files and hands their names to the textures
// and cameras, the second writes one clip per file. The result is the number of distinct files, so
// three textures sharing two images give 2; without a scene nothing is written and the result is
// 0.
int FbxWriterFbx5::WriteMedia(FbxScene* scene, bool embed) {
    if (!scene) return 0;
    Fbx5MediaList media;
    // Names are stored on the textures and cameras: their blocks, written
    // later in the same file, refer to them.
    const FbxCriteria textures = FbxCriteria::ObjectType(FbxFileTexture::ClassId);
    for (int i = 0; i < scene->GetMemberCount(textures); ++i) {
        FbxFileTexture* texture = static_cast<FbxFileTexture*>(scene->GetMember(textures, i));
        // The cleaned path is the key for NameFor, so spellings that clean to the same text share
        // one clip.
        const FbxString path = FbxPathClean(texture->GetFileName());
        const FbxString shortName = FbxPathGetFileName(path.Buffer(), false);
        if (path.IsEmpty() || shortName.IsEmpty()) continue;
        const FbxString name = media.NameFor(path, shortName);
        // An empty name means NameFor could not store the entry. The texture then keeps the media
        // name it had, rather than being pointed at a clip that is not in the list.
        if (!name.IsEmpty()) texture->SetMediaName(name.Buffer());
    }
    const FbxCriteria cameras = FbxCriteria::ObjectType(FbxCamera::ClassId);
    // Cameras come after the textures and ask for their short name with the opposite flag. For an
    // image used by both, the name made for the texture is already stored and the camera takes
    // that one.
    for (int i = 0; i < scene->GetMemberCount(cameras); ++i) {
        FbxCamera* camera = static_cast<FbxCamera*>(scene->GetMember(cameras, i));
        const char* file = camera->GetBackgroundFileName();
        if (!file || !*file) continue;
        const FbxString path = FbxPathClean(file);
        const FbxString shortName = FbxPathGetFileName(path.Buffer(), true);
        if (path.IsEmpty() || shortName.IsEmpty()) continue;
        const FbxString name = media.NameFor(path, shortName);
        if (!name.IsEmpty()) camera->SetBackgroundMediaName(name.Buffer());
    }
    FbxFieldFile& file = *mFieldFile;
    // Both "Media" and the outer "Video" are written even when no file was collected, which leaves
    // an empty section. The outer "Video" is the container, and each inner one is a clip carrying
    // its short name.
    file.FieldWriteBegin("Media");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Video");
    file.FieldWriteBlockBegin();
    for (int i = 0; i < media.mPaths.GetCount(); ++i) {
        file.FieldWriteBegin("Video");
        file.FieldWriteFbxString(*media.mNames[i]);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Type", "Clip");
        // A file that cannot be read is left out of its clip, which still
        // names it; a failed write shows on the field file.
        (void)WriteVideoFile(media.mPaths[i]->Buffer(), embed);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return media.mPaths.GetCount();
}

// Writes the fields inside one clip block, which the caller has to have opened. Returns false only
// when the content was to be embedded and that failed; a clip that merely names its file gives
// true.
bool FbxWriterFbx5::WriteVideoFile(const char* path, bool embed) {
    FbxFieldFile& file = *mFieldFile;
    // Content goes only into a binary file. With `embed` set on a text file the clip gets the two
    // path fields and nothing more.
    const bool embedding = embed && file.IsBinary();
    if (embedding) {
        file.FieldWriteNamedInt("Version", 101);
        file.FieldWriteNamedInt("OriginalFormat", 1);
        file.FieldWriteNamedString("OriginalFilename", path);
    }
    file.FieldWriteNamedString("Filename", path);
    const FbxString relative(file.GetRelativePath(path));
    file.FieldWriteNamedFbxString("RelativeFilename", relative);
    if (!embedding) return true;
    file.FieldWriteBegin("Content");
    // The result is kept until the field is closed, because returning straight away on a failure
    // would leave "Content" open and upset the nesting of everything after it.
    const bool written = file.FieldWriteEmbeddedFile(path, relative.Buffer());
    file.FieldWriteEnd();
    return written;
}

FbxWriterFbx5::MaterialValues FbxWriterFbx5::GetMaterialValues(FbxSurfaceMaterial& material) {
    MaterialValues values;
    values.mShadingModel = material.ShadingModel.Get();
    // Lambert and Phong materials hold these properties under the same names
    // and types as any other material gives them.
    Fbx5ScaledColor(material, FbxSurfaceMaterial::kAmbient, FbxSurfaceMaterial::kAmbientFactor, values.mAmbient);
    Fbx5ScaledColor(material, FbxSurfaceMaterial::kDiffuse, FbxSurfaceMaterial::kDiffuseFactor, values.mDiffuse);
    Fbx5ScaledColor(material, FbxSurfaceMaterial::kEmissive, FbxSurfaceMaterial::kEmissiveFactor, values.mEmissive);
    // A Phong material also passes the Lambert test, hence the second condition. For a plain
    // Lambert the specular color, shininess and reflectivity keep what MaterialValues starts with;
    // a material of neither class is asked for them and gives zeros where it lacks the properties.
    const bool lambertOnly = FbxIsA<FbxSurfaceLambert>(&material) && !FbxIsA<FbxSurfacePhong>(&material);
    if (!lambertOnly) {
        Fbx5ScaledColor(material, FbxSurfaceMaterial::kSpecular, FbxSurfaceMaterial::kSpecularFactor,
                        values.mSpecular);
        values.mShininess = Fbx5Number(material, FbxSurfaceMaterial::kShininess, 0.0);
        values.mReflectivity = Fbx5Number(material, FbxSurfaceMaterial::kReflectionFactor, 0.0);
    }
    const FbxProperty color = Fbx5TypedProperty(material, FbxSurfaceMaterial::kTransparentColor, FbxDataTypeColor);
    const FbxProperty factor =
        Fbx5TypedProperty(material, FbxSurfaceMaterial::kTransparencyFactor, FbxDataTypeNumber);
    // Alpha is one minus the mean transparent color times the transparency factor. A color of
    // (0.5, 0.5, 0.5) and a factor of 0.4 give 1 - 0.5 * 0.4 = 0.8. Whichever of the two is
    // missing counts as 1, and with neither present mAlpha is left as it was.
    double mean = 1.0;
    if (color.IsValid()) {
        const FbxDouble3 c = color.Get<FbxDouble3>();
        mean = (c[0] + c[1] + c[2]) / 3.0;
    }
    if (color.IsValid() || factor.IsValid()) values.mAlpha = 1.0 - mean * (factor.IsValid() ? factor.Get<double>() : 1.0);
    return values;
}

// Written inline in a geometry. All values are gathered by GetMaterialValues before the block is
// opened; a null material writes nothing.
void FbxWriterFbx5::WriteMaterial(FbxSurfaceMaterial* material) {
    if (!material) return;
    const MaterialValues values = GetMaterialValues(*material);
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Material");
    file.FieldWriteFbxString(material->GetClassPrefixedName());
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    // The shading model goes out in lower case, so "Phong" becomes "phong".
    file.FieldWriteNamedFbxString("ShadingModel", values.mShadingModel.Lower());
    Fbx5Double3(file, "Ambient", values.mAmbient);
    Fbx5Double3(file, "Diffuse", values.mDiffuse);
    Fbx5Double3(file, "Specular", values.mSpecular);
    Fbx5Double3(file, "Emissive", values.mEmissive);
    file.FieldWriteNamedDouble("Shininess", values.mShininess);
    file.FieldWriteNamedDouble("Alpha", values.mAlpha);
    file.FieldWriteNamedDouble("Reflectivity", values.mReflectivity);
    // The flag records hold ambient, diffuse, specular, emissive, opacity,
    // reflectivity and shininess; the file names them in another order.
    static const int kOrder[] = {3, 0, 1, 2, 4, 5, 6};
    static const char* const kNames[] = {"Emissive", "Ambient", "Diffuse", "Specular",
                                         "Opacity",  "Reflectivity", "Shininess"};
    // The flag record is looked up by the address of the material, so it is found only for the
    // very object it was stored under. Without a record the two lists are left out.
    Fbx5AnimatedFields(file, reinterpret_cast<const uint8_t*>(mMaterialFlags.Find(reinterpret_cast<uintptr_t>(material))),
                       kOrder, kNames, 7);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Relies on WriteMedia having run earlier for the same scene, since that is where the media name
// written here is set.
void FbxWriterFbx5::WriteTexture(FbxTexture* texture) {
    if (!texture) return;
    FbxFieldFile& file = *mFieldFile;
    const FbxString prefixed = texture->GetClassPrefixedName();
    FbxString typeName;
    texture->GetTextureTypeName(typeName);
    // Null for a texture that is not file based. Such a texture still gets the "Media" and
    // "MaterialMode" fields, with an empty name and 0.
    FbxFileTexture* fileTexture = FbxCast<FbxFileTexture>(texture);
    file.FieldWriteBegin("Texture");
    file.FieldWriteFbxString(prefixed);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedFbxString("Type", typeName);
    file.FieldWriteNamedInt("Version", 202);
    file.FieldWriteNamedFbxString("TextureName", prefixed);
    file.FieldWriteNamedFbxString("Media", fileTexture ? fileTexture->GetMediaName() : FbxString());
    Fbx5Double2(file, "Translation", texture->GetTranslationU(), texture->GetTranslationV());
    Fbx5Double2(file, "Scaling", texture->GetScaleU(), texture->GetScaleV());
    Fbx5Double2(file, "ModelUVTranslation", texture->GetUVTranslation()[0], texture->GetUVTranslation()[1]);
    Fbx5Double2(file, "ModelUVScaling", texture->GetUVScaling()[0], texture->GetUVScaling()[1]);
    const double rotation[3] = {texture->GetRotationU(), texture->GetRotationV(), texture->GetRotationW()};
    Fbx5Double3(file, "Rotation", rotation);
    file.FieldWriteNamedDouble("TextureAlpha", texture->GetDefaultAlpha());
    static const char* const kAlphaSources[] = {"None", "RGB_Intensity", "Alpha_Black"};
    const int alpha = texture->GetAlphaSource();
    // Enum values are checked against the table before they index it, here and in the tables
    // below; a value out of range gets a fixed word instead of reading past the end.
    file.FieldWriteNamedString("Texture_Alpha_Source", alpha >= 0 && alpha <= 2 ? kAlphaSources[alpha] : "None");
    file.FieldWriteBegin("Cropping");
    file.FieldWriteInt(texture->GetCroppingLeft());
    file.FieldWriteInt(texture->GetCroppingTop());
    file.FieldWriteInt(texture->GetCroppingRight());
    file.FieldWriteInt(texture->GetCroppingBottom());
    file.FieldWriteEnd();
    static const char* const kMappings[] = {"None", "Planar", "Spherical", "Cylindrical",
                                            "Box",  "Face",   "UV",        "Environment"};
    const int mapping = texture->GetMappingType();
    // The fallback here is "UV", not the first entry as in the other tables: 7 gives
    // "Environment", while 8 or -1 gives "UV".
    file.FieldWriteNamedString("Texture_Mapping_Type", mapping >= 0 && mapping <= 7 ? kMappings[mapping] : "UV");
    static const char* const kNormals[] = {"X", "Y", "Z"};
    const int normal = texture->GetPlanarMappingNormal();
    file.FieldWriteNamedString("Texture_Planar_Mapping_Normal", normal >= 0 && normal <= 2 ? kNormals[normal] : "X");
    file.FieldWriteNamedInt("SwapUV", texture->GetSwapUV() ? 1 : 0);
    file.FieldWriteNamedInt("MaterialMode", fileTexture ? static_cast<int>(fileTexture->GetMaterialUse()) : 0);
    static const char* const kUses[] = {"Standard",           "ShadowMap",         "LightMap",
                                        "SphericalReflexionMap", "SphereReflexionMap", "BumpNormalMap"};
    const int use = texture->GetTextureUse();
    file.FieldWriteNamedString("TextureUse", use >= 0 && use <= 5 ? kUses[use] : "Standard");
    // Wrap and blend modes go out as plain numbers, unlike the modes above that are written as
    // words.
    file.FieldWriteNamedInt("WrapU", texture->GetWrapModeU());
    file.FieldWriteNamedInt("WrapV", texture->GetWrapModeV());
    file.FieldWriteNamedInt("BlendMode", texture->GetBlendMode());
    // The texture record is already in file order, so this table maps each slot to itself and is
    // there only because Fbx5AnimatedFields expects one.
    static const int kOrder[] = {0, 1, 2, 3};
    static const char* const kNames[] = {"Translation", "Rotation", "Scaling", "Alpha"};
    Fbx5AnimatedFields(file, reinterpret_cast<const uint8_t*>(mTextureFlags.Find(reinterpret_cast<uintptr_t>(texture))),
                       kOrder, kNames, 4);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

}  // namespace orvan
