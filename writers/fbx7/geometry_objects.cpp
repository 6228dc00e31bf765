// Node attributes: "Geometry" and "NodeAttribute" objects, the dispatch by
// attribute type, and the fields of a mesh.
#include "writers/common/array_sources.h"
#include "writers/common/geometry_fields.h"
#include "writers/common/writer_options.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include <cstddef>
#include <cstdint>

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/vector.h"
#include "geometry/boundary.h"
#include "geometry/geometry_base.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/trim_nurbs_surface.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/camera_stereo.h"
#include "nodes/camera_switcher.h"
#include "nodes/light.h"
#include "nodes/line.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "nodes/null.h"
#include "nodes/skeleton.h"
#include "object/class_id.h"

namespace orvan {

bool FbxWriter7Impl::WriteNodeAttribute(FbxNodeAttribute* attribute) {
    if (!attribute) return false;
    const FbxNodeAttributeType type = attribute->GetAttributeType();
    const FbxClassId classId = attribute->GetClassId();
    const char* fieldName;
    const char* subclass;
    if (type != eFbxAttributeUnknown) {
        fieldName = classId.Is(FbxGeometryBase::ClassId) ? "Geometry" : "NodeAttribute";
        subclass = attribute->GetTypeName();
    } else {
        // An attribute of no known type is written under its own class.
        fieldName = classId.GetFileTypeName(false);
        subclass = classId.GetName();
    }
    if (!WriteObjectHeader(attribute, fieldName, subclass)) return false;
    mFieldFile->FieldWriteBlockBegin();
    WritePropertiesWithProgress(static_cast<FbxObject*>(attribute));
    if (type != eFbxAttributeUnknown) WriteNodeAttributeContent(attribute);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

void FbxWriter7Impl::WriteNodeAttributeContent(FbxNodeAttribute* attribute) {
    if (!attribute) {
        WriteNullAttribute(nullptr);
        return;
    }
    if (!attribute->GetObjectFlags(FbxObject::kSavable)) return;
    if (!attribute->IsContentLoaded())
        (void)attribute->ContentLoad();  // without content the fields stay empty
    // A value lent from an array or a buffer the writers could not have
    // leaves a field out; any failed allocation here fails the save.
    const uint64_t failures = FbxAllocationFailureCount();
    const bool model = FbxWriterBoolOption(mIOSettings, fbx_option::kModel, true);
    const FbxNodeAttributeType type = attribute->GetAttributeType();
    // Each writer is called only on an object of its class, so an attribute
    // that answers a type its class does not have writes nothing.
    switch (type) {
        case eFbxAttributeNull:
            if (FbxNull* null = FbxCast<FbxNull>(attribute)) WriteNullAttribute(null);
            break;
        case eFbxAttributeMarker:
            // A marker carries the flags of its node; on no node it has none.
            if (FbxNode* node = attribute->GetNode(0)) WriteTypeFlags(node);
            break;
        case eFbxAttributeSkeleton:
            if (FbxSkeleton* skeleton = FbxCast<FbxSkeleton>(attribute)) WriteSkeletonAttribute(skeleton);
            break;
        case eFbxAttributeCamera:
            // False on no node, with nothing written: the block then ends.
            if (FbxCamera* camera = FbxCast<FbxCamera>(attribute)) (void)WriteCameraAttribute(camera);
            break;
        case eFbxAttributeLight:
            if (FbxLight* light = FbxCast<FbxLight>(attribute)) WriteLightAttribute(light);
            break;
        case eFbxAttributeUnknown:
        case eFbxAttributeLODGroup:
        case eFbxAttributeCachedEffect:
            break;
        default:
            if (!model) {
                // Without models only nulls, markers, skeletons, cameras and
                // lights keep their fields; the rest becomes a plain null.
                WriteNullAttribute(nullptr);
                break;
            }
            switch (type) {
                case eFbxAttributeMesh:
                    if (FbxMesh* mesh = FbxCast<FbxMesh>(attribute)) WriteMesh(mesh);
                    break;
                case eFbxAttributeNurbs:
                    if (FbxNurbs* nurbs = FbxCast<FbxNurbs>(attribute)) WriteNurbs(nurbs);
                    break;
                case eFbxAttributePatch:
                    if (FbxPatch* patch = FbxCast<FbxPatch>(attribute)) WritePatch(patch);
                    break;
                case eFbxAttributeCameraStereo:
                    if (FbxCameraStereo* stereo = FbxCast<FbxCameraStereo>(attribute))
                        (void)WriteCameraStereoAttribute(stereo);  // false on no node, with nothing written
                    break;
                case eFbxAttributeCameraSwitcher:
                    if (FbxCameraSwitcher* switcher = FbxCast<FbxCameraSwitcher>(attribute))
                        WriteCameraSwitcherAttribute(switcher);
                    break;
                case eFbxAttributeNurbsCurve:
                    if (FbxNurbsCurve* curve = FbxCast<FbxNurbsCurve>(attribute)) WriteNurbsCurve(curve);
                    break;
                case eFbxAttributeTrimNurbsSurface:
                    if (FbxTrimNurbsSurface* trim = FbxCast<FbxTrimNurbsSurface>(attribute))
                        WriteTrimNurbsSurface(trim);
                    break;
                case eFbxAttributeBoundary:
                    if (FbxBoundary* boundary = FbxCast<FbxBoundary>(attribute)) WriteBoundary(boundary);
                    break;
                case eFbxAttributeNurbsSurface:
                    if (FbxNurbsSurface* surface = FbxCast<FbxNurbsSurface>(attribute))
                        WriteNurbsSurface(surface);
                    break;
                case eFbxAttributeShape:
                    if (FbxShape* shape = FbxCast<FbxShape>(attribute)) WriteShape(shape);
                    break;
                case eFbxAttributeLine:
                    if (FbxLine* line = FbxCast<FbxLine>(attribute)) WriteLine(line);
                    break;
                default:
                    // Optical references, subdivision surfaces and unknown
                    // types have no fields of their own.
                    break;
            }
            break;
    }
    ReportRefusedAllocations(failures);
    // A shape stays loaded: its blend shape still reads it after the write.
    if (type != eFbxAttributeShape) (void)attribute->ContentUnload();  // refused while other loads count
}

void FbxWriter7Impl::WriteMesh(FbxMesh* mesh) {
    if (mesh->GetControlPointsCount() <= 0) return;
    WriteMeshSmoothness(mesh);
    WriteMeshVertices(mesh);
    WriteMeshPolygonVertexIndex(mesh);
    WriteMeshEdges(mesh);
    WriteGeometryLayers(mesh);
}

void FbxWriter7Impl::WriteMeshSmoothness(FbxMesh* mesh) {
    FbxWriteMeshSmoothnessFields(*mFieldFile, *mesh);
}

void FbxWriter7Impl::WriteMeshVertices(FbxMesh* mesh) {
    FbxAffineMatrix pivot;
    mesh->GetPivot(pivot);
    WriteVectorArray("Vertices", mesh->GetControlPointsCount(), mesh->GetControlPoints(), &pivot, false);
}

void FbxWriter7Impl::WriteVectorArray(const char* name, int count, const FbxVector4* points,
                                      const FbxAffineMatrix* pivot, bool withW) {
    if (count <= 0 || !points || !name) return;
    static const FbxAffineMatrix kIdentity;
    mFieldFile->FieldWriteBegin(name);
    if (pivot && pivot->Differs(kIdentity)) {
        // Each point is moved as the file layer asks for it: no moved copy.
        const FbxPivotPointsSource moved(points, *pivot, withW);
        mFieldFile->FieldWriteArrayDouble(count, moved, withW ? 4 : 3);
    } else if (withW) {
        mFieldFile->FieldWriteArrayDouble(count, points[0].mData, 4);
    } else {
        // The points go to the file layer where they are, w skipped by the stride.
        mFieldFile->FieldWriteArrayDouble(count, points[0].mData, 3, static_cast<int>(sizeof(FbxVector4)));
    }
    mFieldFile->FieldWriteEnd();
}

void FbxWriter7Impl::WriteMeshPolygonVertexIndex(FbxMesh* mesh) {
    const int polygons = mesh->GetPolygonCount();
    const int vertexCount = mesh->GetPolygonVertexCount();
    const int32_t* vertices = mesh->GetPolygonVertices();
    if (polygons <= 0 || vertexCount <= 0 || !vertices) return;
    FbxMarkedIndexSource marked(vertices, vertexCount);
    if (!FbxMarkPolygonEnds(*mesh, marked)) {
        ReportOutOfMemory();
        return;
    }
    mFieldFile->FieldWriteBegin("PolygonVertexIndex");
    mFieldFile->FieldWriteArrayInt(vertexCount, marked);
    mFieldFile->FieldWriteEnd();
}

void FbxWriter7Impl::WriteMeshEdges(FbxMesh* mesh) {
    const int count = mesh->GetMeshEdgeCount();
    const int32_t* edges = mesh->GetMeshEdgeArray();
    if (count <= 0 || !edges) return;
    mFieldFile->FieldWriteBegin("Edges");
    mFieldFile->FieldWriteArrayInt(count, edges);
    mFieldFile->FieldWriteEnd();
}

}  // namespace orvan
