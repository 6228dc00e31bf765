// Fields of nulls, markers, skeletons, cameras and lights.
#include "writers/common/attribute_fields.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"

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

void FbxWriter7Impl::WriteTypeFlags(FbxObject* object) {
    if (object) FbxWriteTypeFlagsField(*mFieldFile, *object);
}

void FbxWriter7Impl::WriteNullAttribute(FbxNull* attribute) {
    if (attribute) return WriteTypeFlags(attribute);
    mFieldFile->FieldWriteNamedString("TypeFlags", "Null");
}

void FbxWriter7Impl::WriteSkeletonAttribute(FbxSkeleton* skeleton) {
    if (!skeleton) return;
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
}

bool FbxWriter7Impl::WriteCameraAttribute(FbxCamera* camera) {
    FbxNode* node = camera ? camera->GetNode(0) : nullptr;
    if (!node) return false;
    WriteTypeFlags(node);
    FbxWriteCameraFields(*mFieldFile, *camera);
    return true;
}

bool FbxWriter7Impl::WriteCameraStereoAttribute(FbxCameraStereo* camera) {
    FbxNode* node = camera ? camera->GetNode(0) : nullptr;
    if (!node) return false;
    WriteTypeFlags(node);
    mFieldFile->FieldWriteNamedInt("Version", 100);
    if (FbxWriterBoolOption(mIOSettings, fbx_option::kEmbedded, false))
        FbxWritePrecompFileContent(*mFieldFile, *camera);
    // The eyes' fields go inside this block; an eye on no node adds none.
    if (FbxCamera* left = camera->GetLeftCamera()) (void)WriteCameraAttribute(left);
    if (FbxCamera* right = camera->GetRightCamera()) (void)WriteCameraAttribute(right);
    return true;
}

void FbxWriter7Impl::WriteCameraSwitcherAttribute(FbxCameraSwitcher* switcher) {
    if (switcher) FbxWriteCameraSwitcherFields(*mFieldFile, *switcher);
}

void FbxWriter7Impl::WriteLightAttribute(FbxLight* light) {
    if (!light) return;
    // Every setting of a light travels in its "Properties70" block.
    mFieldFile->FieldWriteNamedString("TypeFlags", "Light");
    mFieldFile->FieldWriteNamedInt("GeometryVersion", 124);
}

}  // namespace orvan
