#pragma once

namespace orvan {

class FbxFieldFile;
class FbxScene;

// The scene-wide settings blocks that the FBX 6 "Version5" section and the
// older FBX 5 layout write alike, each into the block that is open.

/// "AmbientRenderSettings": version 101 and the ambient colour with alpha 1.
void FbxWriteAmbientRenderSettingsBlock(FbxFieldFile& file, FbxScene& scene);
/// "FogOptions"; "FogColor" always ends with 1.0.
void FbxWriteFogOptionsBlock(FbxFieldFile& file, FbxScene& scene);
/// A "ShadowPlanes" block, only when the scene has a shadow plane.
void FbxWriteShadowPlanesBlock(FbxFieldFile& file, FbxScene& scene);
/// "FrameRate" is left to the caller; then "TimeFormat", "SnapOnFrames",
/// "ReferenceTimeIndex" and one "TimeMarker" block per marker, or with
/// `timeLine` "TimeLineStartTime" and "TimeLineStopTime" after them.
void FbxWriteTimeSettings(FbxFieldFile& file, FbxScene& scene, bool timeLine);
/// "RendererSetting": the default camera's name and the viewing mode.
void FbxWriteRendererSettingBlock(FbxFieldFile& file, FbxScene& scene);

}  // namespace orvan
