// The fields of node attributes inside their "Model" blocks: type flags,
// nulls, skeletons, cameras and stereo cameras, meshes; and the content of
// the standalone geometries without their property lists.
#include "writers/common/attribute_fields.h"
#include "writers/common/writer_options.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include "geometry/boundary.h"
#include "geometry/geometry.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/trim_nurbs_surface.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "nodes/camera.h"
#include "nodes/camera_stereo.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "nodes/skeleton.h"
#include "object/object.h"
#include "scene/document.h"

namespace orvan {

void FbxWriterFbx6Impl::WriteTypeFlags(FbxObject* object) {
    if (object) FbxWriteTypeFlagsField(*mFieldFile, *object);
}

void FbxWriterFbx6Impl::WriteNullAttribute(FbxNodeAttribute* attribute) {
    if (attribute) return WriteTypeFlags(attribute);
    mFieldFile->FieldWriteNamedString("TypeFlags", "Null");
}

bool FbxWriterFbx6Impl::WriteSkeletonAttribute(FbxSkeleton* skeleton) {
    FbxNode* node = skeleton ? skeleton->GetNode(0) : nullptr;
    if (!node) return false;
    WriteTypeFlags(node);
    return true;
}

bool FbxWriterFbx6Impl::WriteCamera(FbxCamera* camera) {
    FbxNode* node = camera ? camera->GetNode(0) : nullptr;
    if (!node) return false;
    WriteTypeFlags(node);
    FbxWriteCameraFields(*mFieldFile, *camera);
    return true;
}

bool FbxWriterFbx6Impl::WriteCameraStereo(FbxCameraStereo* camera) {
    FbxNode* node = camera ? camera->GetNode(0) : nullptr;
    if (!node) return false;
    WriteTypeFlags(node);
    mFieldFile->FieldWriteNamedInt("Version", 100);
    // Only binary files carry embedded content.
    if (mFieldFile->IsBinary() && FbxWriterBoolOption(IOSettings(), fbx_option::kEmbedded, false))
        FbxWritePrecompFileContent(*mFieldFile, *camera);
    // The eyes' fields follow in this block; an eye on no node adds none.
    if (FbxCamera* left = camera->GetLeftCamera()) (void)WriteCamera(left);
    if (FbxCamera* right = camera->GetRightCamera()) (void)WriteCamera(right);
    return true;
}

void FbxWriterFbx6Impl::WriteMesh(FbxMesh* mesh) {
    if (!mesh || mesh->GetControlPointsCount() <= 0) return;
    WriteMeshSmoothness(mesh);
    WriteMeshVertices(mesh);
    WritePolygonVertexIndex(mesh);
    WriteEdges(mesh);
    WriteGeometryLayersAndShapes(mesh);
}

void FbxWriterFbx6Impl::WriteGeometryObjects(FbxDocument* document) {
    if (!document) return;
    const FbxProperty& sources = document->GetRootProperty();
    for (int i = 0; i < sources.GetSrcObjectCount(); ++i) {
        FbxGeometry* geometry = FbxCast<FbxGeometry>(sources.GetSrcObject(i));
        if (!IsStandaloneGeometry(geometry) || !WriteObjectHeader(geometry, "Geometry")) continue;
        mFieldFile->FieldWriteBlockBegin();
        // The refusals of the trimmed surface and the boundary write nothing.
        switch (geometry->GetAttributeType()) {
            case eFbxAttributeNurbsCurve:
                if (FbxNurbsCurve* curve = FbxCast<FbxNurbsCurve>(geometry)) WriteNurbsCurve(curve);
                break;
            case eFbxAttributeTrimNurbsSurface:
                if (FbxTrimNurbsSurface* trim = FbxCast<FbxTrimNurbsSurface>(geometry))
                    (void)WriteTrimNurbsSurface(trim);
                break;
            case eFbxAttributeBoundary:
                if (FbxBoundary* boundary = FbxCast<FbxBoundary>(geometry)) (void)WriteBoundary(boundary);
                break;
            case eFbxAttributeNurbsSurface:
                if (FbxNurbsSurface* surface = FbxCast<FbxNurbsSurface>(geometry)) WriteNurbsSurface(surface);
                break;
            default:
                // Meshes, patches and NURBS are never standalone; other
                // kinds have no fields here.
                break;
        }
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
}

}  // namespace orvan
