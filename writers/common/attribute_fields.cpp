/*
 * Writes type flags, camera settings, a stereo camera's precomp file and a camera switcher's names
 * as fields of the caller's FbxFieldFile. The functions share no state and don't call one another,
 * so the caller picks which to run and in what order. Fields holding a list or embedded content
 * are bracketed by FieldWriteBegin and FieldWriteEnd; the others pass name and value in one call.
 */
#include "writers/common/attribute_fields.h"

#include "core/string_list.h"
#include "io/fbx/field_file.h"
#include "nodes/camera.h"
#include "nodes/camera_stereo.h"
#include "nodes/camera_switcher.h"
#include "object/object.h"

namespace orvan {

namespace {

void WriteNamedDouble3(FbxFieldFile& file, const char* name, const FbxDouble3& value) {
    file.FieldWriteNamedDouble3(name, value.mData);
}

}  // namespace

void FbxWriteTypeFlagsField(FbxFieldFile& file, const FbxObject& object) {
    FbxStringList flags;
    object.GetTypeFlags(flags);
    file.FieldWriteBegin("TypeFlags");
    // One string goes out per flag, in list order; with no flags the field is still written,
    // without values.
    for (int i = 0; i < flags.GetCount(); ++i) file.FieldWriteString(flags.GetStringAt(i));
    file.FieldWriteEnd();
}

void FbxWriteCameraFields(FbxFieldFile& file, FbxCamera& camera) {
    file.FieldWriteNamedInt("GeometryVersion", 124);
    WriteNamedDouble3(file, "Position", camera.Position.Get());
    WriteNamedDouble3(file, "Up", camera.UpVector.Get());
    WriteNamedDouble3(file, "LookAt", camera.InterestPosition.Get());
    file.FieldWriteNamedBool("ShowInfoOnMoving", camera.ShowInfoOnMoving.Get());
    file.FieldWriteNamedBool("ShowAudio", camera.ShowAudio.Get());
    WriteNamedDouble3(file, "AudioColor", camera.AudioColor.Get());
    file.FieldWriteNamedDouble("CameraOrthoZoom", camera.OrthoZoom.Get());
}

void FbxWritePrecompFileContent(FbxFieldFile& file, FbxCameraStereo& camera) {
    // These local strings own the buffers handed to FieldWriteEmbeddedFile, so they must live
    // until that call returns.
    const FbxString path = camera.PrecompFileName.Get();
    const FbxString relative = camera.RelativePrecompFileName.Get();
    file.FieldWriteBegin("PrecompFileContent");
    // A missing file, or one embedded before, leaves the field without a
    // value; readers accept that.
    (void)file.FieldWriteEmbeddedFile(path.Buffer(), relative.Buffer());
    file.FieldWriteEnd();
}

void FbxWriteCameraSwitcherFields(FbxFieldFile& file, const FbxCameraSwitcher& switcher) {
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteNamedString("Name", "Model::Camera Switcher");
    file.FieldWriteNamedInt("CameraId", switcher.GetDefaultCameraIndex());
    file.FieldWriteNamedInt("CameraName", 100);
    file.FieldWriteBegin("CameraIndexName");
    for (int i = 0; i < switcher.GetCameraNameCount(); ++i) {
        const char* name = switcher.GetCameraName(i);
        // A null name still takes its place as an empty string, so later names keep their
        // positions: A, null, B gives three values, with B third.
        file.FieldWriteStringTwin(name ? name : "");
    }
    file.FieldWriteEnd();
}

}  // namespace orvan
