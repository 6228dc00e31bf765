// The scene information, password, global light and renderer settings and
// the summary of the older FBX 5 layout.
#include <cstring>

#include "core/fbx_time.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/global_camera_settings.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "geometry/character.h"
#include "scene/document.h"
#include "scene/document_info.h"
#include "scene/scene.h"
#include "scene/take_info.h"
#include "scene/thumbnail.h"
#include "writers/common/allocation_watch.h"
#include "writers/common/settings_blocks.h"
#include "writers/common/writer_options.h"
#include "writers/fbx5/writer_fbx5.h"

namespace orvan {

namespace {

// Opens a field with no values of its own and then its block. Fields that carry a value before the
// block, such as "SceneInfo", "Camera" and "Take", make the three calls by hand but still close
// with Fbx5BlockEnd.
void Fbx5BlockBegin(FbxFieldFile& file, const char* name) {
    file.FieldWriteBegin(name);
    file.FieldWriteBlockBegin();
}

// Closes in the reverse order of opening, block first and field second. Each opened block needs
// exactly one call, on every path out of the method.
void Fbx5BlockEnd(FbxFieldFile& file) {
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

}  // namespace

// WriteSummary calls this inside its open "Summary" block; a document without info simply gets no
// "SceneInfo" there.
void FbxWriterFbx5::WriteSceneInfo(FbxDocumentInfo* info) {
    if (!info) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("SceneInfo");
    file.FieldWriteString("SceneInfo::GlobalInfo");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", "UserData");
    file.FieldWriteNamedInt("Version", 100);
    // The result can be dropped because a thumbnail without an image writes nothing, so the block
    // stays well formed.
    if (FbxThumbnail* thumbnail = info->GetSceneThumbnail()) (void)WriteThumbnail(thumbnail);
    Fbx5BlockBegin(file, "MetaData");
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedFbxString("Title", info->mTitle);
    file.FieldWriteNamedFbxString("Subject", info->mSubject);
    file.FieldWriteNamedFbxString("Author", info->mAuthor);
    file.FieldWriteNamedFbxString("Keywords", info->mKeywords);
    file.FieldWriteNamedFbxString("Revision", info->mRevision);
    file.FieldWriteNamedFbxString("Comment", info->mComment);
    Fbx5BlockEnd(file);
    // The first of the two closings ends "MetaData", this one ends "SceneInfo".
    Fbx5BlockEnd(file);
}

// All checks come before the first write, so false means the file is untouched. Both the scene
// info and the single takes use this method and rely on that.
bool FbxWriterFbx5::WriteThumbnail(FbxThumbnail* thumbnail) {
    const uint8_t* image = thumbnail ? thumbnail->GetImageData() : nullptr;
    if (!image || thumbnail->GetSize() == 0) return false;
    FbxFieldFile& file = *mFieldFile;
    Fbx5BlockBegin(file, "Thumbnail");
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedInt("Format", thumbnail->GetDataFormat());
    file.FieldWriteNamedInt("Size", thumbnail->GetSize());
    file.FieldWriteNamedInt("ImageEncoding", 0);
    file.FieldWriteBegin("ImageData");
    // Every byte becomes a separate integer value, 0 to 255, of the one "ImageData" field. The
    // loop is bounded by GetSizeInBytes, not by the GetSize value written above, so the image
    // buffer must hold that many bytes.
    for (int i = 0; i < thumbnail->GetSizeInBytes(); ++i) file.FieldWriteInt(image[i]);
    file.FieldWriteEnd();
    Fbx5BlockEnd(file);
    return true;
}

// Writes the field only when settings exist, the password option is on and the password is not
// empty. WriteSummary repeats these conditions for its "PasswordProtection" flag, so a change here
// must be made there too, or the flag and the field disagree.
void FbxWriterFbx5::WritePassword() {
    if (!mIOSettings || !FbxWriterBoolOption(mIOSettings, fbx_option::kPasswordEnable, true)) return;
    const FbxString password = mIOSettings->GetStringProp(fbx_option::kPassword, FbxString());
    if (!password.IsEmpty()) (void)mFieldFile->WritePasswordField(password.Buffer());
}

void FbxWriterFbx5::WriteGlobalLightSettings(FbxScene* scene) {
    WriteAmbientRenderSettings(scene);
    WriteFogOptions(scene);
    WriteShadowPlanes(scene);
}

void FbxWriterFbx5::WriteAmbientRenderSettings(FbxScene* scene) {
    if (scene) FbxWriteAmbientRenderSettingsBlock(*mFieldFile, *scene);
}

void FbxWriterFbx5::WriteFogOptions(FbxScene* scene) {
    if (scene) FbxWriteFogOptionsBlock(*mFieldFile, *scene);
}

void FbxWriterFbx5::WriteShadowPlanes(FbxScene* scene) {
    if (scene) FbxWriteShadowPlanesBlock(*mFieldFile, *scene);
}

// The camera must not be null, since it is used at once; WriteRendererSettings filters out missing
// ones. A camera without a node is still written, but without the fields that come from the node.
void FbxWriterFbx5::WriteProducerCamera(FbxCamera* camera, const char* name) {
    FbxNode* node = camera->GetNode();
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Camera");
    file.FieldWriteString(name);
    file.FieldWriteBlockBegin();
    if (node) {
        // Producer cameras are written hidden and in wire frame, and stay so.
        node->SetVisibility(false);
        node->Show.Set(false);
        node->SetShadingMode(1);
    }
    file.FieldWriteNamedInt("Version", 194);
    file.FieldWriteNamedInt("MultiLayer", 0);
    file.FieldWriteNamedInt("MultiTake", 0);
    if (node) {
        file.FieldWriteNamedString("Hidden", "True");
        file.FieldWriteNamedChar("Shading", 'W');
        static const char* const kCulling[] = {"CullingOff", "CullingOnCCW", "CullingOnCW"};
        const int culling = node->GetCullingType();
        // An index outside the table falls back to its first entry: 1 gives "CullingOnCCW", while
        // 7 or -1 gives "CullingOff".
        file.FieldWriteNamedString("Culling", culling >= 0 && culling <= 2 ? kCulling[culling] : kCulling[0]);
        WriteLimits(node);
        if (!file.GetLegacyLayoutFlag()) WriteStaticProperties(node);
        WriteAnimatedPropertyLists(node);
    }
    WriteCamera(camera, true);
    Fbx5BlockEnd(file);
}

void FbxWriterFbx5::WriteRendererSettings(FbxScene* scene) {
    if (!scene) return;
    FbxFieldFile& file = *mFieldFile;
    FbxWriteRendererSettingBlock(file, *scene);
    Fbx5BlockBegin(file, "Settings");
    FbxGlobalCameraSettings& cameras = scene->GetGlobalCameraSettings();
    // Pairs each camera with the fixed name it is written under; the order of the rows is the
    // order of the blocks in the file.
    const struct {
        FbxCamera* camera;
        const char* name;
    } kProducers[] = {{cameras.GetCameraProducerPerspective(), "Producer Perspective"},
                      {cameras.GetCameraProducerTop(), "Producer Top"},
                      {cameras.GetCameraProducerFront(), "Producer Front"},
                      {cameras.GetCameraProducerRight(), "Producer Right"},
                      {cameras.GetCameraProducerLeft(), "Producer Left"},
                      {cameras.GetCameraProducerBack(), "Producer Back"},
                      {cameras.GetCameraProducerBottom(), "Producer Bottom"}};
    for (const auto& producer : kProducers)
        if (producer.camera) WriteProducerCamera(producer.camera, producer.name);
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    const int mode = settings ? settings->GetTimeMode() : 0;
    file.FieldWriteNamedInt("TimeMode", FbxGetTimeModeLegacyCode(mode));
    const char* rate = FbxGetTimeModeName(mode);
    // A mode without a name still gets its field, with an empty string, because a null pointer
    // must not reach the writer.
    file.FieldWriteNamedString("FrameRate", rate ? rate : "");
    FbxWriteTimeSettings(file, *scene, false);
    Fbx5BlockEnd(file);
}

// Returns false only before anything of the summary is written: the document is not a scene, or
// the section cannot be created. Memory refused later is reported through mStatus while the result
// stays true, so callers must look at both.
bool FbxWriterFbx5::WriteSummary(FbxDocument* document, int mediaCount) {
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene || !mFieldFile->ProjectCreateSection(false)) return false;
    // Taken before the names and arrays below are built, so the report at the end covers only
    // refusals during this summary.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxFieldFile& file = *mFieldFile;
    Fbx5BlockBegin(file, "Summary");
    file.FieldWriteNamedInt("Version", 101);
    // Clears the option first, so a value left in the settings cannot mark this scene as a
    // template.
    if (mIOSettings) (void)mIOSettings->SetBoolProp(fbx_option::kTemplate, false);
    bool isTemplate = false;
    for (int i = 0; i < scene->GetNodeCount() && !isTemplate; ++i) {
        const FbxNode* node = scene->GetNode(i);
        if (!node) continue;
        const FbxString name = node->GetClassPrefixedName();
        // Compares only what follows the last colon: "Model::~fbxexport~" is cut to "~fbxexport~"
        // and matches. A name without a colon is compared whole.
        const char* colon = std::strrchr(name.Buffer(), ':');
        isTemplate = std::strcmp(colon ? colon + 1 : name.Buffer(), "~fbxexport~") == 0;
    }
    if (isTemplate && mIOSettings) (void)mIOSettings->SetBoolProp(fbx_option::kTemplate, true);
    // Reads the option back, so the file states what the settings hold; without settings the
    // result of the scan is used directly.
    const bool templateOn = mIOSettings ? mIOSettings->GetBoolProp(fbx_option::kTemplate, false) : isTemplate;
    file.FieldWriteNamedInt("Template", templateOn ? 1 : 0);
    const bool passwordOn = mIOSettings && FbxWriterBoolOption(mIOSettings, fbx_option::kPasswordEnable, true) &&
                            !mIOSettings->GetStringProp(fbx_option::kPassword, FbxString()).IsEmpty();
    file.FieldWriteNamedInt("PasswordProtection", passwordOn ? 1 : 0);
    Fbx5BlockBegin(file, "ContentCount");
    file.FieldWriteNamedString("Version", "100");
    const FbxNode* root = scene->GetRootNode();
    file.FieldWriteNamedInt("Model", root ? root->GetChildCount(true) : 0);
    file.FieldWriteNamedInt("Device", 0);
    // This one count fills both "Character" and "Constraint": two characters give 2 in each field.
    const int characters = scene->GetMemberCount(FbxCriteria::ObjectType(FbxCharacter::ClassId));
    file.FieldWriteNamedInt("Character", characters);
    file.FieldWriteNamedInt("Actor", 0);
    file.FieldWriteNamedInt("Constraint", characters);
    file.FieldWriteNamedInt("Media", mediaCount);
    Fbx5BlockEnd(file);
    FbxDocumentInfo* info = document->GetDocumentInfo();
    WriteSceneInfo(info);
    Fbx5BlockBegin(file, "Takes");
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteNamedFbxString("Current", scene->mActiveAnimStackName.Get());
    FbxArray<FbxString*> names;
    scene->FillAnimStackNameArray(names);
    FbxThumbnail* thumbnail = info ? info->GetSceneThumbnail() : nullptr;
    for (int i = 0; i < names.GetCount(); ++i) {
        const FbxString& name = *names[i];
        // "Default" is never looked up and so is skipped like a name without a record. Unlike
        // WriteTakes, this loop creates no record; it lists only takes that have one and are
        // selected.
        const FbxTakeInfo* take = name == "Default" ? nullptr : scene->GetTakeInfo(name.Buffer());
        if (!take || !take->mSelect) continue;
        file.FieldWriteBegin("Take");
        file.FieldWriteFbxString(take->mName);
        file.FieldWriteBlockBegin();
        if (!take->mDescription.IsEmpty()) file.FieldWriteNamedFbxString("Comments", take->mDescription);
        file.FieldWriteNamedTimeSpan("LocalTime", take->mLocalTimeStart, take->mLocalTimeStop);
        file.FieldWriteNamedTimeSpan("ReferenceTime", take->mReferenceTimeStart, take->mReferenceTimeStop);
        // The document has one thumbnail, repeated in each listed take.
        if (thumbnail) (void)WriteThumbnail(thumbnail);
        Fbx5BlockEnd(file);
    }
    // Frees the strings filled in above, so references to them must not be used after this.
    names.DeleteAndClear();
    Fbx5BlockEnd(file);
    Fbx5BlockEnd(file);
    // Comes after the "Takes" and "Summary" blocks are closed, so that no block is left open in
    // the section.
    file.ProjectCloseSection();
    FbxWriterReportRefusedAllocations(mStatus, failures);
    return true;
}

}  // namespace orvan
