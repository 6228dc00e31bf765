// Fields of nulls, markers, skeletons, cameras and lights.
#include "writers/fbx7/writer_fbx7.h"
#include "writers/fbx7/content_fields.h"

#include "core/string_list.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "nodes/camera.h"
#include "nodes/camera_stereo.h"
#include "nodes/camera_switcher.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "nodes/null.h"
#include "nodes/skeleton.h"

namespace orvan {

namespace {

void WriteNamedDouble3(FbxFieldFile& file, const char* name, const FbxDouble3& value) {
    file.FieldWriteNamedDouble3(name, value.mData);
}

}  // namespace

bool FbxWriter7Impl::WriteTypeFlags(FbxObject* object) {
    if (object) FbxWriteTypeFlagsField(*mFieldFile, *object);
    return true;
}

void FbxWriteTypeFlagsField(FbxFieldFile& file, const FbxObject& object) {
    FbxStringList flags;
    object.GetTypeFlags(flags);
    file.FieldWriteBegin("TypeFlags");
    for (int i = 0; i < flags.GetCount(); ++i) file.FieldWriteString(flags.GetStringAt(i));
    file.FieldWriteEnd();
}

bool FbxWriter7Impl::WriteNullAttribute(FbxNull* attribute) {
    if (attribute) return WriteTypeFlags(attribute);
    mFieldFile->FieldWriteNamedString("TypeFlags", "Null");
    return true;
}

bool FbxWriter7Impl::WriteSkeletonAttribute(FbxSkeleton* skeleton) {
    if (!skeleton) return true;
    switch (skeleton->GetSkeletonType()) {
        case eFbxSkeletonRoot:
        case eFbxSkeletonLimb:
        case eFbxSkeletonLimbNode:
        case eFbxSkeletonEffector:
            // A skeleton on no node has no flags to give: its block keeps
            // only the frame's fields.
            if (FbxNode* node = skeleton->GetNode(0)) WriteTypeFlags(node);
            break;
        default:
            break;
    }
    return true;
}

bool FbxWriter7Impl::WriteCameraAttribute(FbxCamera* camera) {
    FbxNode* node = camera ? camera->GetNode(0) : nullptr;
    if (!node) return false;
    WriteTypeFlags(node);
    FbxWriteCameraFields(*mFieldFile, *camera);
    return true;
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

bool FbxWriter7Impl::WriteCameraStereoAttribute(FbxCameraStereo* camera) {
    FbxNode* node = camera ? camera->GetNode(0) : nullptr;
    if (!node) return false;
    WriteTypeFlags(node);
    mFieldFile->FieldWriteNamedInt("Version", 100);
    if (mIOSettings && mIOSettings->GetBoolProp(fbx7_option::kEmbedded, false))
        FbxWritePrecompFileContent(*mFieldFile, *camera);
    // The eyes' fields go inside this block; an eye on no node adds none.
    if (FbxCamera* left = camera->GetLeftCamera()) (void)WriteCameraAttribute(left);
    if (FbxCamera* right = camera->GetRightCamera()) (void)WriteCameraAttribute(right);
    return true;
}

void FbxWritePrecompFileContent(FbxFieldFile& file, FbxCameraStereo& camera) {
    const FbxString path = camera.PrecompFileName.Get();
    const FbxString relative = camera.RelativePrecompFileName.Get();
    file.FieldWriteBegin("PrecompFileContent");
    // A missing file, or one embedded before, leaves the field without a
    // value; readers accept that.
    (void)file.FieldWriteEmbeddedFile(path.Buffer(), relative.Buffer());
    file.FieldWriteEnd();
}

bool FbxWriter7Impl::WriteCameraSwitcherAttribute(FbxCameraSwitcher* switcher) {
    if (switcher) FbxWriteCameraSwitcherFields(*mFieldFile, *switcher);
    return true;
}

void FbxWriteCameraSwitcherFields(FbxFieldFile& file, const FbxCameraSwitcher& switcher) {
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteNamedString("Name", "Model::Camera Switcher");
    file.FieldWriteNamedInt("CameraId", switcher.GetDefaultCameraIndex());
    file.FieldWriteNamedInt("CameraName", 100);
    file.FieldWriteBegin("CameraIndexName");
    for (int i = 0; i < switcher.GetCameraNameCount(); ++i) {
        const char* name = switcher.GetCameraName(i);
        file.FieldWriteStringTwin(name ? name : "");
    }
    file.FieldWriteEnd();
}

bool FbxWriter7Impl::WriteLightAttribute(FbxLight* light) {
    if (!light) return true;
    // Every setting of a light travels in its "Properties70" block.
    mFieldFile->FieldWriteNamedString("TypeFlags", "Light");
    mFieldFile->FieldWriteNamedInt("GeometryVersion", 124);
    return true;
}

}  // namespace orvan
