/*
 * Writes scene-wide settings as named fields into a field file the caller has open, reading them
 * from the scene's global, light and camera settings. A pair of helpers opens and closes each
 * named block, and the fields written between the two calls nest inside it. The time settings have
 * no enclosing block, so they land directly in whatever block the caller has open. Missing global
 * settings give black ambient light and an empty default camera name, and leave the time fields
 * out.
 */
#include "writers/common/settings_blocks.h"

#include "animation/evaluation/global_light_settings.h"
#include "core/fbx_time.h"
#include "io/fbx/field_file.h"
#include "nodes/global_camera_settings.h"
#include "nodes/global_settings.h"
#include "object/value_types.h"
#include "scene/scene.h"

namespace orvan {

namespace {

// Must be matched by BlockEnd before the function returns, or later fields would nest in this
// block.
void BlockBegin(FbxFieldFile& file, const char* name) {
    file.FieldWriteBegin(name);
    file.FieldWriteBlockBegin();
}

// Closes in reverse order, the block before the field that holds it.
void BlockEnd(FbxFieldFile& file) {
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

}  // namespace

void FbxWriteAmbientRenderSettingsBlock(FbxFieldFile& file, FbxScene& scene) {
    FbxGlobalSettings* settings = scene.GetGlobalSettings();
    // Without global settings the block is still written, with the values 0, 0, 0, 1.
    const FbxColor color = settings ? settings->GetAmbientColor() : FbxColor(0, 0, 0);
    BlockBegin(file, "AmbientRenderSettings");
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteBegin("AmbientLightColor");
    for (int i = 0; i < 3; ++i) file.FieldWriteDouble(color[i]);
    file.FieldWriteDouble(1.0);
    file.FieldWriteEnd();
    BlockEnd(file);
}

void FbxWriteFogOptionsBlock(FbxFieldFile& file, FbxScene& scene) {
    const FbxGlobalLightSettings& lights = scene.GetGlobalLightSettings();
    BlockBegin(file, "FogOptions");
    file.FieldWriteNamedInt("FlogEnable", lights.GetFogEnable() ? 1 : 0);
    file.FieldWriteNamedInt("FogMode", lights.GetFogMode());
    file.FieldWriteNamedDouble("FogDensity", lights.GetFogDensity());
    file.FieldWriteNamedDouble("FogStart", lights.GetFogStart());
    file.FieldWriteNamedDouble("FogEnd", lights.GetFogEnd());
    const FbxColor color = lights.GetFogColor();
    file.FieldWriteBegin("FogColor");
    // Only the first three components are read, so a grey of 0.5 is written as 0.5, 0.5, 0.5, 1.0.
    for (int i = 0; i < 3; ++i) file.FieldWriteDouble(color[i]);
    file.FieldWriteDouble(1.0);
    file.FieldWriteEnd();
    BlockEnd(file);
}

void FbxWriteShadowPlanesBlock(FbxFieldFile& file, FbxScene& scene) {
    FbxGlobalLightSettings& lights = scene.GetGlobalLightSettings();
    const int count = lights.GetShadowPlaneCount();
    // Leaving before BlockBegin also omits "UseShadow" and "ShadowIntensity", even when shadows
    // are enabled.
    if (count < 1) return;
    BlockBegin(file, "ShadowPlanes");
    file.WriteComment("Shadow Planes Section ");
    file.WriteComment("----------------------------------------------------");
    file.FieldWriteNamedInt("Version", 108);
    file.FieldWriteNamedInt("Count", count);
    for (int i = 0; i < count; ++i) {
        const FbxShadowPlane* plane = lights.GetShadowPlane(i);
        if (!plane) continue;
        // One field of seven values: an enabled plane at the origin with normal (0, 1, 0) gives 0,
        // 0, 0, 0, 1, 0, 1.
        file.FieldWriteBegin("Plane");
        for (int axis = 0; axis < 3; ++axis) file.FieldWriteDouble(plane->mOrigin[axis]);
        for (int axis = 0; axis < 3; ++axis) file.FieldWriteDouble(plane->mNormal[axis]);
        file.FieldWriteInt(plane->mEnable ? 1 : 0);
        file.FieldWriteEnd();
    }
    file.FieldWriteNamedInt("UseShadow", lights.GetShadowEnable() ? 1 : 0);
    file.FieldWriteNamedDouble("ShadowIntensity", lights.GetShadowIntensity());
    BlockEnd(file);
}

void FbxWriteTimeSettings(FbxFieldFile& file, FbxScene& scene, bool timeLine) {
    FbxGlobalSettings* settings = scene.GetGlobalSettings();
    if (!settings) return;
    file.FieldWriteNamedInt("TimeFormat", settings->GetTimeProtocol());
    file.FieldWriteNamedInt("SnapOnFrames", settings->GetSnapOnFrameMode());
    file.FieldWriteNamedInt("ReferenceTimeIndex", settings->GetCurrentTimeMarker());
    for (int i = 0; i < settings->GetTimeMarkerCount(); ++i) {
        const FbxTimeMarker marker = settings->GetTimeMarker(i);
        // The marker's name is a value of the field itself, so it goes between the field's begin
        // and the block's begin. BlockBegin leaves no gap for it, but BlockEnd still closes both.
        file.FieldWriteBegin("TimeMarker");
        file.FieldWriteFbxString(marker.mName);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedTime("Time", marker.mTime);
        file.FieldWriteNamedInt("Loop", marker.mLoop ? 1 : 0);
        BlockEnd(file);
    }
    if (timeLine) {
        const FbxTimeSpan span = settings->GetTimeSpan();
        // Start and stop are written as the integer counts the time objects hold.
        file.FieldWriteNamedLongLong("TimeLineStartTime", span.GetStart().Get());
        file.FieldWriteNamedLongLong("TimeLineStopTime", span.GetStop().Get());
    }
}

void FbxWriteRendererSettingBlock(FbxFieldFile& file, FbxScene& scene) {
    FbxGlobalSettings* settings = scene.GetGlobalSettings();
    BlockBegin(file, "RendererSetting");
    file.FieldWriteNamedFbxString("DefaultCamera", settings ? settings->GetDefaultCamera() : FbxString());
    // Comes from the camera settings, so it doesn't depend on the null check above.
    file.FieldWriteNamedInt("DefaultViewingMode", scene.GetGlobalCameraSettings().GetDefaultViewingMode());
    BlockEnd(file);
}

}  // namespace orvan
