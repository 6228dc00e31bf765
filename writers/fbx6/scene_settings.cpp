// The "Version5" settings blocks of FBX 6 files and the character poses whose
// scenes are nested in the older FBX 5 layout.
#include "writers/fbx6/writer_fbx6_impl.h"

#include "animation/evaluation/global_light_settings.h"
#include "core/fbx_time.h"
#include "geometry/character_pose.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/global_camera_settings.h"
#include "nodes/global_settings.h"
#include "object/value_types.h"
#include "scene/scene.h"
#include "writers/common/older_layout.h"
#include "writers/common/settings_blocks.h"

namespace orvan {

namespace {

// Leaves both the field and its block open, so each call needs one Fbx6BlockEnd, which closes them
// in reverse: the block first, then the field.
void Fbx6BlockBegin(FbxFieldFile& file, const char* name) {
    file.FieldWriteBegin(name);
    file.FieldWriteBlockBegin();
}

void Fbx6BlockEnd(FbxFieldFile& file) {
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

}  // namespace

// The call order is the order of the blocks in the file. A null scene writes nothing, since each
// of the three checks for it.
void FbxWriterFbx6Impl::WriteVersion5Settings(FbxScene* scene) {
    WriteAmbientRenderSettings(scene);
    WriteFogOptions(scene);
    WriteShadowPlanes(scene);
}

void FbxWriterFbx6Impl::WriteAmbientRenderSettings(FbxScene* scene) {
    if (scene) FbxWriteAmbientRenderSettingsBlock(*mFieldFile, *scene);
}

void FbxWriterFbx6Impl::WriteFogOptions(FbxScene* scene) {
    if (scene) FbxWriteFogOptionsBlock(*mFieldFile, *scene);
}

void FbxWriterFbx6Impl::WriteShadowPlanes(FbxScene* scene) {
    if (scene) FbxWriteShadowPlanesBlock(*mFieldFile, *scene);
}

void FbxWriterFbx6Impl::WriteSettings(FbxScene* scene) {
    if (!scene) return;
    FbxFieldFile& file = *mFieldFile;
    Fbx6BlockBegin(file, "Settings");
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    // Without global settings, or with a time mode that has no name, FrameRate is still written,
    // as an empty string.
    const char* rate = settings ? FbxGetTimeModeName(settings->GetTimeMode()) : nullptr;
    file.FieldWriteNamedString("FrameRate", rate ? rate : "");
    FbxWriteTimeSettings(file, *scene, true);
    Fbx6BlockEnd(file);
}

void FbxWriterFbx6Impl::WriteRendererSetting(FbxScene* scene) {
    if (scene) FbxWriteRendererSettingBlock(*mFieldFile, *scene);
}

// Returns whether the scene counts any poses, not whether one was written: with two poses that are
// both skipped below, the result is still true. A null scene counts as zero poses.
bool FbxWriterFbx6Impl::WriteCharacterPoses(FbxScene* scene) {
    const int count = scene ? scene->GetCharacterPoseCount() : 0;
    if (count == 0) return false;
    FbxFieldFile& file = *mFieldFile;
    for (int i = 0; i < count; ++i) {
        FbxCharacterPose* pose = scene->GetCharacterPose(i);
        // A pose whose reference has no name gets no header, and so no block.
        if (!pose || !WriteObjectHeader(pose, "Pose")) continue;
        // The header has already opened the "Pose" field, so only its block is opened here. The
        // two Fbx6BlockEnd calls then close "PoseScene" and "Pose", in that order.
        file.FieldWriteBlockBegin();
        Fbx6BlockBegin(file, "PoseScene");
        WritePoseScene(pose);
        Fbx6BlockEnd(file);
        Fbx6BlockEnd(file);
    }
    return true;
}

void FbxWriterFbx6Impl::WritePoseScene(FbxCharacterPose* pose) {
    // A pose without a scene leaves the caller's "PoseScene" block empty.
    FbxScene* poseScene = pose ? pose->GetPoseScene() : nullptr;
    // A failed nested write fails the save: its reason is in the status.
    if (poseScene)
        (void)FbxWriteOlderLayoutScene(mManager, IOSettings(), *mStatus, poseScene, *mFieldFile,
                                       FbxOlderLayoutCaller::eNewerLayout);
}

}  // namespace orvan
