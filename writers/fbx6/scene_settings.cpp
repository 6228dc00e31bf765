// The "Version5" settings blocks of FBX 6 files, the character poses whose
// scenes are nested in the older FBX 5 layout, and the settings blocks both
// layouts share.
#include "writers/fbx6/scene_settings.h"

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
#include "writers/fbx6/writer_fbx6.h"

namespace orvan {

namespace {

void Fbx6BlockBegin(FbxFieldFile& file, const char* name) {
    file.FieldWriteBegin(name);
    file.FieldWriteBlockBegin();
}

void Fbx6BlockEnd(FbxFieldFile& file) {
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

}  // namespace

void FbxWriteAmbientRenderSettingsBlock(FbxFieldFile& file, FbxScene& scene) {
    FbxGlobalSettings* settings = scene.GetGlobalSettings();
    const FbxColor color = settings ? settings->GetAmbientColor() : FbxColor(0, 0, 0);
    Fbx6BlockBegin(file, "AmbientRenderSettings");
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteBegin("AmbientLightColor");
    for (int i = 0; i < 3; ++i) file.FieldWriteDouble(color[i]);
    file.FieldWriteDouble(1.0);
    file.FieldWriteEnd();
    Fbx6BlockEnd(file);
}

void FbxWriteFogOptionsBlock(FbxFieldFile& file, FbxScene& scene) {
    const FbxGlobalLightSettings& lights = scene.GetGlobalLightSettings();
    Fbx6BlockBegin(file, "FogOptions");
    file.FieldWriteNamedInt("FlogEnable", lights.GetFogEnable() ? 1 : 0);
    file.FieldWriteNamedInt("FogMode", lights.GetFogMode());
    file.FieldWriteNamedDouble("FogDensity", lights.GetFogDensity());
    file.FieldWriteNamedDouble("FogStart", lights.GetFogStart());
    file.FieldWriteNamedDouble("FogEnd", lights.GetFogEnd());
    const FbxColor color = lights.GetFogColor();
    file.FieldWriteBegin("FogColor");
    for (int i = 0; i < 3; ++i) file.FieldWriteDouble(color[i]);
    file.FieldWriteDouble(1.0);
    file.FieldWriteEnd();
    Fbx6BlockEnd(file);
}

void FbxWriteShadowPlanesBlock(FbxFieldFile& file, FbxScene& scene) {
    FbxGlobalLightSettings& lights = scene.GetGlobalLightSettings();
    const int count = lights.GetShadowPlaneCount();
    if (count < 1) return;
    Fbx6BlockBegin(file, "ShadowPlanes");
    file.WriteComment("Shadow Planes Section ");
    file.WriteComment("----------------------------------------------------");
    file.FieldWriteNamedInt("Version", 108);
    file.FieldWriteNamedInt("Count", count);
    for (int i = 0; i < count; ++i) {
        const FbxShadowPlane* plane = lights.GetShadowPlane(i);
        if (!plane) continue;
        file.FieldWriteBegin("Plane");
        for (int axis = 0; axis < 3; ++axis) file.FieldWriteDouble(plane->mOrigin[axis]);
        for (int axis = 0; axis < 3; ++axis) file.FieldWriteDouble(plane->mNormal[axis]);
        file.FieldWriteInt(plane->mEnable ? 1 : 0);
        file.FieldWriteEnd();
    }
    file.FieldWriteNamedInt("UseShadow", lights.GetShadowEnable() ? 1 : 0);
    file.FieldWriteNamedDouble("ShadowIntensity", lights.GetShadowIntensity());
    Fbx6BlockEnd(file);
}

void FbxWriteTimeSettings(FbxFieldFile& file, FbxScene& scene, bool timeLine) {
    FbxGlobalSettings* settings = scene.GetGlobalSettings();
    if (!settings) return;
    file.FieldWriteNamedInt("TimeFormat", settings->GetTimeProtocol());
    file.FieldWriteNamedInt("SnapOnFrames", settings->GetSnapOnFrameMode());
    file.FieldWriteNamedInt("ReferenceTimeIndex", settings->GetCurrentTimeMarker());
    for (int i = 0; i < settings->GetTimeMarkerCount(); ++i) {
        const FbxTimeMarker marker = settings->GetTimeMarker(i);
        file.FieldWriteBegin("TimeMarker");
        file.FieldWriteFbxString(marker.mName);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedTime("Time", marker.mTime);
        file.FieldWriteNamedInt("Loop", marker.mLoop ? 1 : 0);
        Fbx6BlockEnd(file);
    }
    if (timeLine) {
        const FbxTimeSpan span = settings->GetTimeSpan();
        file.FieldWriteNamedLongLong("TimeLineStartTime", span.GetStart().Get());
        file.FieldWriteNamedLongLong("TimeLineStopTime", span.GetStop().Get());
    }
}

void FbxWriteRendererSettingBlock(FbxFieldFile& file, FbxScene& scene) {
    FbxGlobalSettings* settings = scene.GetGlobalSettings();
    Fbx6BlockBegin(file, "RendererSetting");
    file.FieldWriteNamedFbxString("DefaultCamera", settings ? settings->GetDefaultCamera() : FbxString());
    file.FieldWriteNamedInt("DefaultViewingMode", scene.GetGlobalCameraSettings().GetDefaultViewingMode());
    Fbx6BlockEnd(file);
}

void FbxWriterFbx6::WriteVersion5Settings(FbxScene* scene) {
    WriteAmbientRenderSettings(scene);
    WriteFogOptions(scene);
    WriteShadowPlanes(scene);
}

void FbxWriterFbx6::WriteAmbientRenderSettings(FbxScene* scene) {
    if (scene) FbxWriteAmbientRenderSettingsBlock(*mFieldFile, *scene);
}

void FbxWriterFbx6::WriteFogOptions(FbxScene* scene) {
    if (scene) FbxWriteFogOptionsBlock(*mFieldFile, *scene);
}

void FbxWriterFbx6::WriteShadowPlanes(FbxScene* scene) {
    if (scene) FbxWriteShadowPlanesBlock(*mFieldFile, *scene);
}

void FbxWriterFbx6::WriteSettings(FbxScene* scene) {
    if (!scene) return;
    FbxFieldFile& file = *mFieldFile;
    Fbx6BlockBegin(file, "Settings");
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    const char* rate = settings ? FbxGetTimeModeName(settings->GetTimeMode()) : nullptr;
    file.FieldWriteNamedString("FrameRate", rate ? rate : "");
    FbxWriteTimeSettings(file, *scene, true);
    Fbx6BlockEnd(file);
}

void FbxWriterFbx6::WriteRendererSetting(FbxScene* scene) {
    if (scene) FbxWriteRendererSettingBlock(*mFieldFile, *scene);
}

bool FbxWriterFbx6::WriteCharacterPoses(FbxScene* scene) {
    const int count = scene ? scene->GetCharacterPoseCount() : 0;
    if (count == 0) return false;
    FbxFieldFile& file = *mFieldFile;
    for (int i = 0; i < count; ++i) {
        FbxCharacterPose* pose = scene->GetCharacterPose(i);
        // A pose whose reference has no name gets no header, and so no block.
        if (!pose || !WriteObjectHeader(pose, "Pose")) continue;
        file.FieldWriteBlockBegin();
        Fbx6BlockBegin(file, "PoseScene");
        WritePoseScene(pose);
        Fbx6BlockEnd(file);
        Fbx6BlockEnd(file);
    }
    return true;
}

void FbxWriterFbx6::WritePoseScene(FbxCharacterPose* pose) {
    FbxScene* poseScene = pose ? pose->GetPoseScene() : nullptr;
    // A failed nested write fails the save: its reason is in the status.
    if (poseScene)
        (void)FbxWriteOlderLayoutScene(mManager, mIOSettings, *mStatus, poseScene, *mFieldFile,
                                       FbxOlderLayoutCaller::eNewerLayout);
}

}  // namespace orvan
