// Texture, video and thumbnail objects.
#include "writers/common/allocation_watch.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"


#include "core/path.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "scene/class_registry.h"
#include "scene/manager.h"
#include "scene/thumbnail.h"
#include "scene/user_notification.h"
#include "shading/file_texture.h"
#include "shading/layered_texture.h"
#include "shading/procedural_texture.h"
#include "shading/video.h"
#include "writers/common/shading_fields.h"
#include "writers/common/thumbnail_image.h"

namespace orvan {

// Turns textures, thumbnails and video clips into nested field blocks on the shared mFieldFile. An
// object writer first checks its input and sets up a watch on mStatus, then calls
// WriteObjectHeader, and opens a block only if that succeeded, so a refused object leaves no block
// to close. The header leaves its field open, which is why FieldWriteBlockEnd is followed by a
// FieldWriteEnd with no matching begin in the method. WriteVideos gathers its clips from the
// document itself, while the other writers get one object from their caller.
bool FbxWriter7Impl::WriteFileTexture(FbxFileTexture* texture) {
    if (!texture) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    // A reference whose original has no reference name gets no block.
    if (!WriteObjectHeader(texture, "Texture", texture->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    FbxWriteFileTextureFields(*mFieldFile, *texture, PropertyListWriter());
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteLayeredTexture(FbxLayeredTexture* texture) {
    if (!texture) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    // The comparison is strict: a target of 201100 gets number 100 and no Alphas field, while
    // 201200 gets 101 and the field. The number and the field must change together, so both hang
    // on this one flag.
    const bool withAlphas = GetTargetVersionNumber() > 201100;
    if (!WriteObjectHeader(texture, "LayeredTexture", texture->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("LayeredTexture", withAlphas ? 101 : 100);
    WritePropertiesWithProgress(texture);
    // BlendModes and Alphas are parallel lists over this one array: the third alpha belongs to the
    // third blend mode. Both loops must keep the same order and skip nothing. With no inputs the
    // fields are still written, just without values.
    const FbxArray<FbxLayeredTextureInput>& inputs = texture->GetInputs();
    mFieldFile->FieldWriteBegin("BlendModes");
    for (int i = 0; i < inputs.GetCount(); ++i) mFieldFile->FieldWriteInt(inputs[i].mBlendMode);
    mFieldFile->FieldWriteEnd();
    if (withAlphas) {
        mFieldFile->FieldWriteBegin("Alphas");
        for (int i = 0; i < inputs.GetCount(); ++i) mFieldFile->FieldWriteDouble(inputs[i].mAlpha);
        mFieldFile->FieldWriteEnd();
    }
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// Has no fields of its own beyond the number; everything specific to the texture travels as
// properties.
bool FbxWriter7Impl::WriteProceduralTexture(FbxProceduralTexture* texture) {
    if (!texture) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeader(texture, "ProceduralTexture", texture->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("ProceduralTexture", 100);
    WritePropertiesWithProgress(texture);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// A thumbnail whose size is eNotSet is refused before the header, so it leaves no trace in the
// file.
bool FbxWriter7Impl::WriteThumbnailObject(FbxThumbnail* thumbnail) {
    if (!thumbnail || thumbnail->GetSize() == FbxThumbnail::eNotSet) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeader(thumbnail, "Thumbnail", thumbnail->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    const FbxThumbnail* reference = FbxCast<FbxThumbnail>(thumbnail->GetReferencedObject());
    mFieldFile->FieldWriteNamedInt("Version", 100);
    // The image fields are written only when they differ from those of the referenced thumbnail.
    // Otherwise the block holds just Version and the properties.
    if (FbxThumbnailImageDiffers(*thumbnail, reference)) {
        mFieldFile->FieldWriteNamedInt("Format", thumbnail->GetDataFormat());
        mFieldFile->FieldWriteNamedInt("Size", thumbnail->GetSize());
        mFieldFile->FieldWriteNamedInt("ImageEncoding", 0);
        const int bytes = FbxThumbnailBytes(*thumbnail);
        // With a byte count below 1 the ImageData field is left out altogether, though Format,
        // Size and ImageEncoding are already written.
        if (bytes >= 1) {
            mFieldFile->FieldWriteBegin("ImageData");
            mFieldFile->FieldWriteArrayUByte(bytes, thumbnail->GetImageData());
            mFieldFile->FieldWriteEnd();
        }
    }
    WritePropertiesWithProgress(thumbnail);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

// Writes the thumbnail inline under a plain field name instead of an object header. No reference
// is compared here, so the image fields are written every time.
bool FbxWriter7Impl::WriteThumbnailBlock(FbxThumbnail* thumbnail) {
    if (!thumbnail || thumbnail->GetSize() == FbxThumbnail::eNotSet) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    mFieldFile->FieldWriteBegin("Thumbnail");
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    mFieldFile->FieldWriteNamedInt("Format", thumbnail->GetDataFormat());
    mFieldFile->FieldWriteNamedInt("Size", thumbnail->GetSize());
    mFieldFile->FieldWriteNamedInt("ImageEncoding", 0);
    mFieldFile->FieldWriteBegin("ImageData");
    mFieldFile->FieldWriteArrayUByte(FbxThumbnailBytes(*thumbnail), thumbnail->GetImageData());
    mFieldFile->FieldWriteEnd();
    WritePropertiesWithProgress(thumbnail);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

void FbxWriter7Impl::WriteVideos(FbxDocument* document) {
    FbxObjectDepthList videos;
    // The clips gathered are still written when the list could not hold
    // them all, but the save must not pass for whole.
    if (!FbxCollectObjectsByDepth<FbxVideo>(document, videos) && !mStatus->Error())
        mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    const bool embedded = FbxWriterBoolOption(mIOSettings, fbx_option::kEmbedded, false);
    // Cancelling is checked between clips only, so a clip already begun still gets its block and
    // field closed.
    for (int i = 0; i < videos.GetCount() && !mCancelled; ++i) {
        FbxVideo* video = FbxCast<FbxVideo>(videos[i].mObject);
        // A reference whose original has no reference name gets no block.
        if (!video) continue;
        const FbxWriterAllocationWatch watch(mStatus);
        // A refused header skips this clip alone; the loop goes on with the next one.
        if (!WriteObjectHeader(video, "Video", "Clip")) continue;
        mFieldFile->FieldWriteBlockBegin();
        FbxString fileName;
        video->GetFileName(fileName);
        // An image sequence is many files; none of them is embedded.
        const bool embed = embedded && !video->GetImageSequence();
        // A clip whose media cannot be found is reported by the call and
        // still gets its names.
        (void)WriteVideoContent(video, fileName.Buffer(), embed);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

// Adds fields to a block the caller has already opened and writes no header or block end itself.
// The result is that of FbxWriteVideoFields; WriteVideos drops it and closes the clip's block
// either way.
bool FbxWriter7Impl::WriteVideoContent(FbxVideo* video, const char* fileName, bool embed) {
    if (!video) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    return FbxWriteVideoFields(*mFieldFile, mManager, *video, fileName, embed, false, PropertyListWriter());
}

}  // namespace orvan
