#pragma once

namespace orvan {

class FbxFieldFile;
class FbxFileTexture;
class FbxManager;
class FbxObject;
class FbxStatus;
class FbxSurfaceMaterial;
class FbxVideo;

/// Where a shared block puts an object's property list: the calling writer's
/// own list writer, its progress step included.
struct FbxPropertyListWriter {
    void (*mWrite)(void* context, FbxObject* object);
    void* mContext;
    void operator()(FbxObject* object) const { mWrite(mContext, object); }
};

// Fields that the FBX 7 and FBX 6 writers write alike inside the open block
// of a material, a file texture and a video.

/// "Version" 102, "ShadingModel" and "MultiLayer" (each left out when equal
/// to the referenced material's), then the property list with the combined
/// values older readers take ("Emissive", "Diffuse", "Opacity", ...) made on
/// the material for the list only. A property of such a name that the
/// material held before is put back as it was, value and flags, in its
/// place; only the properties made here are destroyed. When memory runs out
/// the list is still written and `status` says so.
void FbxWriteMaterialFields(FbxFieldFile& file, FbxSurfaceMaterial& material, const FbxPropertyListWriter& properties,
                            FbxStatus* status);

/// "Type", "Version" 202, "TextureName", the property list, "Media",
/// "FileName", "RelativeFilename", the UV fields, "Texture_Alpha_Source" and
/// "Cropping"; a texture made as a reference of a file texture leaves out
/// each field (but the version and the list) equal to the reference's.
void FbxWriteFileTextureFields(FbxFieldFile& file, FbxFileTexture& texture, const FbxPropertyListWriter& properties);

/// The fields of an open video block: a reference of another clip gets its
/// property list only; otherwise "Type", the list, "UseMipMap", with
/// `embed` and `embedFields` "Version" 101, "OriginalFormat" and
/// "OriginalFilename", then "Filename" and "RelativeFilename" (both stored
/// on the clip) and, with `embed`, the file's bytes in "Content". False only
/// when embedding was asked and the file exists under neither name (told to
/// the manager's user notification) or could not be embedded.
bool FbxWriteVideoFields(FbxFieldFile& file, FbxManager* manager, FbxVideo& video, const char* fileName, bool embed,
                         bool embedFields, const FbxPropertyListWriter& properties);

}  // namespace orvan
