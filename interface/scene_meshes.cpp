// Scene building through the C interface: meshes filled from the host's flat
// arrays.
#include <cstddef>

#include "OrvanFbxExporter.h"
#include "core/vector.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "interface/handles.h"
#include "nodes/node.h"
#include "object/value_types.h"
#include "scene/scene.h"
#include "shading/surface_material.h"

namespace orvan {
namespace {

// The number of doubles or ints behind `count` elements of `stride`, in a
// type that cannot overflow for any int count; 0 for a count of zero or less.
size_t ValueCount(int count, size_t stride) {
    return count > 0 ? static_cast<size_t>(count) * stride : 0;
}

// The checks every array setter makes before it changes anything: the
// handle, a null array with elements, and values that are not numbers.
bool CheckDoubles(const double* values, int count, size_t stride, const char* function) {
    return CheckArray(values, count, function) && CheckFinite(values, ValueCount(count, stride), function);
}

// Appends `count` values made by `make` from each run of the array to the
// element's direct array; stops at the first value memory cannot be found for.
template <class Element, class Make>
void FillDirect(Element* element, const double* values, int count, size_t stride, Make make) {
    element->SetMappingMode(FbxLayerElement::eByControlPoint);
    element->SetReferenceMode(FbxLayerElement::eDirect);
    for (size_t i = 0; i < ValueCount(count, 1); ++i)
        if (element->GetDirectArray().Add(make(values + i * stride)) < 0) return;
}

}  // namespace
}  // namespace orvan

using namespace orvan;

ORVAN_API OrvanFbxMesh* ORVAN_CALL OrvanFbxExporter_MeshCreate(const char* name, OrvanFbxNode* node) {
    const char* const function = "MeshCreate";
    FbxScene* scene = CheckContextScene(function);
    if (!scene || !CheckName(name, function)) return nullptr;
    FbxNode* hostNode = node ? CheckHandle<FbxNode>(node, function) : nullptr;
    if (node && !hostNode) return nullptr;

    FbxMesh* mesh = FbxMesh::Create(scene, name);
    if (!mesh) return nullptr;
    // Every triangle appends its material index to this element.
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    if (!materials || !RememberHandle(mesh)) {
        mesh->Destroy();
        return nullptr;
    }
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);

    if (hostNode) {
        // The host's node keeps its transform and its place; only its
        // attribute changes, as the last step, so a failure leaves it alone.
        (void)hostNode->SetNodeAttribute(mesh);  // the former attribute stays with the manager
        if (hostNode->GetNodeAttribute() == mesh) return ToHandle<OrvanFbxMesh>(mesh);
        mesh->Destroy();
        return nullptr;
    }

    // A node of its own, turned so that the host's Y-up mesh stands upright.
    FbxNode* own = FbxNode::Create(scene, name);
    bool whole = own && own->LclRotation.Set(FbxDouble3{{-90.0, 0.0, 0.0}});
    if (whole) {
        (void)own->SetNodeAttribute(mesh);  // a new node has no former attribute
        whole = own->GetNodeAttribute() == mesh && scene->GetRootNode()->AddChild(own);
    }
    if (whole) return ToHandle<OrvanFbxMesh>(mesh);
    // A node takes the attribute only it carries with it when it goes.
    const bool attached = own && own->GetNodeAttribute() == mesh;
    if (own) own->Destroy();
    if (!attached) mesh->Destroy();
    return nullptr;
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshSetVertices(OrvanFbxGeometry* mesh, const double* points,
                                                           int count) {
    const char* const function = "MeshSetVertices";
    FbxObject* object = CheckObjectHandle(mesh, function);
    if (!object) return;
    FbxGeometryBase* geometry = FbxCast<FbxMesh>(object);
    if (!geometry) geometry = FbxCast<FbxShape>(object);
    if (!geometry) {
        RefuseCall(function, "the handle is neither a mesh nor a shape");
        return;
    }
    if (!CheckDoubles(points, count, 3, function)) return;
    const int wanted = count > 0 ? count : 0;
    // Out of memory the points are gone; nothing is written into storage
    // that is not there.
    if (!geometry->InitControlPoints(wanted) || geometry->GetControlPointsCount() != wanted) return;
    FbxVector4* controlPoints = geometry->GetControlPoints();
    for (size_t i = 0; i < ValueCount(wanted, 1); ++i)
        controlPoints[i] = FbxVector4(points[3 * i], points[3 * i + 1], points[3 * i + 2], 1.0);
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshSetNormals(OrvanFbxMesh* mesh, const double* normals,
                                                          int count) {
    const char* const function = "MeshSetNormals";
    FbxMesh* target = CheckHandle<FbxMesh>(mesh, function);
    // No values make no element: one without data would spoil the file for
    // strict readers.
    if (!target || !CheckDoubles(normals, count, 3, function) || count <= 0) return;
    FbxLayerElementNormal* element = target->CreateElementNormal();
    if (!element) return;
    FillDirect(element, normals, count, 3, [](const double* v) { return FbxVector4(v[0], v[1], v[2], 1.0); });
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshSetUV(OrvanFbxMesh* mesh, const double* uvs, int count,
                                                     const char* uvSetName) {
    const char* const function = "MeshSetUV";
    FbxMesh* target = CheckHandle<FbxMesh>(mesh, function);
    if (!target || !CheckName(uvSetName, function) || !CheckDoubles(uvs, count, 2, function) || count <= 0)
        return;  // no values, no element (as for normals)
    // A set of that name exists already: the mesh keeps it as it is.
    FbxLayerElementUV* element = target->CreateElementUV(uvSetName, eFbxLayerElementTextureDiffuse);
    if (!element) return;
    FillDirect(element, uvs, count, 2, [](const double* v) { return FbxVector2(v[0], v[1]); });
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshSetColor(OrvanFbxMesh* mesh, const double* colors, int count) {
    const char* const function = "MeshSetColor";
    FbxMesh* target = CheckHandle<FbxMesh>(mesh, function);
    if (!target || !CheckDoubles(colors, count, 4, function) || count <= 0) return;  // as for normals
    FbxLayerElementVertexColor* element = target->CreateElementVertexColor();
    if (!element) return;
    // The colour clamps each component to [0, 1].
    FillDirect(element, colors, count, 4, [](const double* v) { return FbxColor(v[0], v[1], v[2], v[3]); });
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshAddTriangles(OrvanFbxMesh* mesh, int materialIndex,
                                                            const int* indices, int triangleCount) {
    const char* const function = "MeshAddTriangles";
    FbxMesh* target = CheckHandle<FbxMesh>(mesh, function);
    if (!target || !CheckArray(indices, triangleCount, function)) return;
    const size_t corners = ValueCount(triangleCount, 3);
    // A negative index would read as a polygon end in the file.
    for (size_t i = 0; i < corners; ++i) {
        if (indices[i] < 0) {
            RefuseCall(function, "negative control-point index");
            return;
        }
    }
    for (size_t i = 0; i < corners; i += 3) {
        target->BeginPolygon(materialIndex, -1, -1, true);
        target->AddPolygon(indices[i], -1);
        target->AddPolygon(indices[i + 1], -1);
        target->AddPolygon(indices[i + 2], -1);
        target->EndPolygon();
    }
}

ORVAN_API int ORVAN_CALL OrvanFbxExporter_MeshAddMaterial(OrvanFbxMesh* mesh,
                                                          OrvanFbxSurfaceMaterial* material) {
    const char* const function = "MeshAddMaterial";
    FbxMesh* target = CheckHandle<FbxMesh>(mesh, function);
    FbxSurfaceMaterial* surface = target ? CheckHandle<FbxSurfaceMaterial>(material, function) : nullptr;
    if (!surface) return -1;
    FbxNode* node = target->GetNode(0);
    if (!node) {
        RefuseCall(function, "the mesh is attached to no node");
        return -1;
    }
    return node->AddMaterial(surface);
}

ORVAN_API OrvanFbxNode* ORVAN_CALL OrvanFbxExporter_MeshGetNode(OrvanFbxMesh* mesh) {
    FbxMesh* target = CheckHandle<FbxMesh>(mesh, "MeshGetNode");
    FbxNode* node = target ? target->GetNode(0) : nullptr;
    // The node becomes a handle the host may pass back.
    return node && RememberHandle(node) ? ToHandle<OrvanFbxNode>(node) : nullptr;
}
