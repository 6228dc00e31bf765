#pragma once

namespace orvan {

class FbxCamera;
class FbxCameraStereo;
class FbxCameraSwitcher;
class FbxFieldFile;
class FbxObject;

// The node attribute fields that every FBX writer writes alike, each into
// the block that is open.

/// "TypeFlags" with each of the object's type flags as a string value.
void FbxWriteTypeFlagsField(FbxFieldFile& file, const FbxObject& object);
/// The camera's fields after its type flags: "GeometryVersion" to
/// "CameraOrthoZoom"; its other settings travel in its property list.
void FbxWriteCameraFields(FbxFieldFile& file, FbxCamera& camera);
/// "PrecompFileContent" with the stereo camera's precomputed file embedded;
/// the caller decides whether the file carries it.
void FbxWritePrecompFileContent(FbxFieldFile& file, FbxCameraStereo& camera);
/// The camera switcher's fields: "Version" to "CameraIndexName".
void FbxWriteCameraSwitcherFields(FbxFieldFile& file, const FbxCameraSwitcher& switcher);

}  // namespace orvan
