// Texture, video and thumbnail objects.
#include "writers/fbx7/writer_fbx7.h"

#include <cstring>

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
#include "writers/common/thumbnail_image.h"
#include "writers/fbx7/material_objects.h"

namespace orvan {

namespace {

const char* AlphaSourceName(int source) {
    switch (source) {
        case eFbxTextureAlphaRGBIntensity: return "RGB_Intensity";
        case eFbxTextureAlphaBlack: return "Alpha_Black";
        default: return "None";
    }
}

bool SameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

}  // namespace

bool FbxWriter7Impl::WriteFileTexture(FbxFileTexture* texture) {
    if (!texture) return false;
    const FbxWriter7AllocationWatch watch(mStatus);
    const FbxFileTexture* reference = FbxCast<FbxFileTexture>(texture->GetReferencedObject());
    // A reference whose original has no reference name gets no block.
    if (!WriteObjectHeader(texture, "Texture", texture->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();

    FbxString typeName, referenceTypeName;
    texture->GetTextureTypeName(typeName);
    if (reference) reference->GetTextureTypeName(referenceTypeName);
    if (!reference || typeName != referenceTypeName) mFieldFile->FieldWriteNamedString("Type", typeName.Buffer());
    mFieldFile->FieldWriteNamedInt("Version", 202);
    const FbxString prefixed = texture->GetClassPrefixedName();
    if (!reference || prefixed != reference->GetClassPrefixedName())
        mFieldFile->FieldWriteNamedString("TextureName", prefixed.Buffer());

    WritePropertiesWithProgress(texture);

    if (!reference || texture->GetMediaName() != reference->GetMediaName()) {
        const FbxString media = FbxPrefixedName("Video::", texture->GetMediaName().Buffer());
        mFieldFile->FieldWriteNamedString("Media", media.Buffer());
    }
    if (!reference || !SameText(texture->GetFileName(), reference->GetFileName()))
        mFieldFile->FieldWriteNamedString("FileName", texture->GetFileName());
    if (!reference || !SameText(texture->GetRelativeFileName(), reference->GetRelativeFileName()))
        mFieldFile->FieldWriteNamedString("RelativeFilename", texture->GetRelativeFileName());
    if (!reference || texture->GetUVTranslation().Differs(reference->GetUVTranslation()))
        mFieldFile->FieldWriteNamedDoubleN("ModelUVTranslation", texture->GetUVTranslation().Buffer(), 2);
    if (!reference || texture->GetUVScaling().Differs(reference->GetUVScaling()))
        mFieldFile->FieldWriteNamedDoubleN("ModelUVScaling", texture->GetUVScaling().Buffer(), 2);
    if (!reference || texture->GetAlphaSource() != reference->GetAlphaSource())
        mFieldFile->FieldWriteNamedString("Texture_Alpha_Source", AlphaSourceName(texture->GetAlphaSource()));
    const int cropping[4] = {texture->GetCroppingLeft(), texture->GetCroppingTop(), texture->GetCroppingRight(),
                             texture->GetCroppingBottom()};
    if (!reference || cropping[0] != reference->GetCroppingLeft() || cropping[1] != reference->GetCroppingTop() ||
        cropping[2] != reference->GetCroppingRight() || cropping[3] != reference->GetCroppingBottom()) {
        mFieldFile->FieldWriteBegin("Cropping");
        for (int value : cropping) mFieldFile->FieldWriteInt(value);
        mFieldFile->FieldWriteEnd();
    }

    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteLayeredTexture(FbxLayeredTexture* texture) {
    if (!texture) return false;
    const FbxWriter7AllocationWatch watch(mStatus);
    const bool withAlphas = GetTargetVersionNumber() > 201100;
    if (!WriteObjectHeader(texture, "LayeredTexture", texture->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("LayeredTexture", withAlphas ? 101 : 100);
    WritePropertiesWithProgress(texture);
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

bool FbxWriter7Impl::WriteProceduralTexture(FbxProceduralTexture* texture) {
    if (!texture) return false;
    const FbxWriter7AllocationWatch watch(mStatus);
    if (!WriteObjectHeader(texture, "ProceduralTexture", texture->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("ProceduralTexture", 100);
    WritePropertiesWithProgress(texture);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteThumbnailObject(FbxThumbnail* thumbnail) {
    if (!thumbnail || thumbnail->GetSize() == FbxThumbnail::eNotSet) return false;
    const FbxWriter7AllocationWatch watch(mStatus);
    if (!WriteObjectHeader(thumbnail, "Thumbnail", thumbnail->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    const FbxThumbnail* reference = FbxCast<FbxThumbnail>(thumbnail->GetReferencedObject());
    mFieldFile->FieldWriteNamedInt("Version", 100);
    if (FbxThumbnailImageDiffers(*thumbnail, reference)) {
        mFieldFile->FieldWriteNamedInt("Format", thumbnail->GetDataFormat());
        mFieldFile->FieldWriteNamedInt("Size", thumbnail->GetSize());
        mFieldFile->FieldWriteNamedInt("ImageEncoding", 0);
        const int bytes = FbxThumbnailBytes(*thumbnail);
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

bool FbxWriter7Impl::WriteThumbnailBlock(FbxThumbnail* thumbnail) {
    if (!thumbnail || thumbnail->GetSize() == FbxThumbnail::eNotSet) return false;
    const FbxWriter7AllocationWatch watch(mStatus);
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

bool FbxWriter7Impl::WriteVideos(FbxDocument* document) {
    FbxObjectDepthList videos;
    // The clips gathered are still written when the list could not hold
    // them all, but the save must not pass for whole.
    if (!FbxCollectObjectsByDepth<FbxVideo>(document, videos) && !mStatus->Error())
        mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    const bool embedded = mIOSettings ? mIOSettings->GetBoolProp(fbx7_option::kEmbedded, false) : false;
    for (int i = 0; i < videos.GetCount() && !mCancelled; ++i) {
        FbxVideo* video = FbxCast<FbxVideo>(videos[i].mObject);
        // A reference whose original has no reference name gets no block.
        if (!video) continue;
        const FbxWriter7AllocationWatch watch(mStatus);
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
    return true;
}

bool FbxWriter7Impl::WriteVideoContent(FbxVideo* video, const char* fileName, bool embed) {
    if (!video) return false;
    const FbxWriter7AllocationWatch watch(mStatus);
    if (video->GetReferencedObject()) {
        WritePropertiesWithProgress(video);
        return true;
    }
    const FbxString name(fileName ? fileName : "");
    mFieldFile->FieldWriteNamedString("Type", video->GetTypeName());
    const FbxString relative(mFieldFile->GetRelativePath(name.Buffer()));
    // The clip keeps the names it was written with; an empty name is
    // refused by the clip, which then keeps its own.
    (void)video->SetFileName(name.Buffer());
    (void)video->SetRelativeFileName(relative.Buffer());
    WritePropertiesWithProgress(video);
    mFieldFile->FieldWriteNamedInt("UseMipMap", video->GetUseMipMap() ? 1 : 0);
    mFieldFile->FieldWriteNamedString("Filename", name.Buffer());
    mFieldFile->FieldWriteNamedString("RelativeFilename", relative.Buffer());
    if (!embed) return true;
    if (!FbxPathFileExists(name.Buffer()) && !FbxPathFileExists(relative.Buffer())) {
        FbxUserNotification* notification = mManager ? mManager->GetUserNotification() : nullptr;
        if (notification) notification->AddDetail(FbxUserNotification::kEmbedMedia, name.Buffer());
        return false;
    }
    mFieldFile->FieldWriteBegin("Content");
    const bool embeddedNow = mFieldFile->FieldWriteEmbeddedFile(name.Buffer(), relative.Buffer());
    mFieldFile->FieldWriteEnd();
    return embeddedNow;
}

}  // namespace orvan
