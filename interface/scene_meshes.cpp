// Scene building through the C interface: meshes filled from the host's flat
// arrays.
#include <cstddef>
#include <cstring>

#include "OrvanFbxExporter.h"
#include "core/fbx_array.h"
#include "core/vector.h"
#include "geometry/layer.h"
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

// Fills the new element's direct array with `count` values made by `make`
// from each run of the array, by control point. The room for all of them is
// taken first: false, with the values not set, when memory runs out.
template <class Element, class Make>
bool FillDirect(Element* element, const double* values, int count, size_t stride, Make make) {
    element->SetMappingMode(FbxLayerElement::eByControlPoint);
    element->SetReferenceMode(FbxLayerElement::eDirect);
    auto& direct = element->GetDirectArray();
    direct.Resize(count);
    if (direct.RawCount() != count) return false;
    for (int i = 0; i < count; ++i) direct.SetAt(i, make(values + static_cast<size_t>(i) * stride));
    return true;
}

// A setter makes its element in every layer of the mesh that has none of
// that kind, or in a new layer. This records the slots of the kind as they
// stood before, so that a setter that runs out of memory takes back every
// element and layer it made and leaves the mesh as it was.
class ElementSlots {
public:
    ElementSlots(FbxMesh* mesh, int type, bool uv) : mMesh(mesh), mType(type), mUV(uv) {
        mLayers = mesh->GetLayerCount();
        mRecorded = mLayers == 0 || mBefore.Reserve(mLayers);
        for (int i = 0; mRecorded && i < mLayers; ++i)
            (void)mBefore.Add(mesh->GetLayer(i)->GetLayerElementOfType(type, uv));
    }
    /// False when there was no memory for the record: the setter then
    /// changes nothing.
    bool Recorded() const { return mRecorded; }
    /// Whether the element was made where a creation without failures puts
    /// it: in every layer that had none of the kind. A creation that failed
    /// in one of them goes on to a new layer, which would leave the first
    /// layers without the element.
    bool MadeInEveryEmptyLayer() const {
        for (int i = 0; i < mLayers; ++i)
            if (!mBefore[i] && !mMesh->GetLayer(i)->GetLayerElementOfType(mType, mUV)) return false;
        return true;
    }
    void TakeBack() {
        for (int i = 0; i < mLayers; ++i) {
            FbxLayer* layer = mMesh->GetLayer(i);
            FbxLayerElement* made = layer->GetLayerElementOfType(mType, mUV);
            if (made == mBefore[i]) continue;
            // A diffuse UV set also sits in the UV kind's slot.
            if (mUV)
                layer->SetUVs(static_cast<FbxLayerElementUV*>(mBefore[i]), mType);
            else
                layer->SetLayerElementOfType(mBefore[i], mType);
            made->Clear();
            made->Destroy();
        }
        mMesh->RemoveLayersFrom(mLayers);
    }

private:
    FbxMesh* mMesh;
    int mType;
    bool mUV;
    int mLayers = 0;
    bool mRecorded = false;
    FbxArray<FbxLayerElement*> mBefore;
};

// Makes the element with `create` and fills it; out of memory, anywhere,
// the mesh is left as it was.
template <class Create, class Make>
void SetElement(FbxMesh* mesh, int type, bool uv, Create create, const double* values, int count, size_t stride,
                Make make) {
    ElementSlots slots(mesh, type, uv);
    if (!slots.Recorded()) return;
    auto* element = create();
    if (!element || !slots.MadeInEveryEmptyLayer() || !FillDirect(element, values, count, stride, make))
        slots.TakeBack();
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
    SetElement(
        target, eFbxLayerElementNormal, false, [&] { return target->CreateElementNormal(); }, normals, count, 3,
        [](const double* v) { return FbxVector4(v[0], v[1], v[2], 1.0); });
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshSetUV(OrvanFbxMesh* mesh, const double* uvs, int count,
                                                     const char* uvSetName) {
    const char* const function = "MeshSetUV";
    FbxMesh* target = CheckHandle<FbxMesh>(mesh, function);
    if (!target || !CheckName(uvSetName, function) || !CheckDoubles(uvs, count, 2, function) || count <= 0)
        return;  // no values, no element (as for normals)
    // A set of that name exists already: the mesh keeps it as it is.
    SetElement(
        target, eFbxLayerElementTextureDiffuse, true,
        [&]() -> FbxLayerElementUV* {
            // A set whose name could not be stored is no set of that name.
            FbxLayerElementUV* made = target->CreateElementUV(uvSetName, eFbxLayerElementTextureDiffuse);
            return made && std::strcmp(made->GetName(), uvSetName) == 0 ? made : nullptr;
        },
        uvs, count, 2,
        [](const double* v) { return FbxVector2(v[0], v[1]); });
}

ORVAN_API void ORVAN_CALL OrvanFbxExporter_MeshSetColor(OrvanFbxMesh* mesh, const double* colors, int count) {
    const char* const function = "MeshSetColor";
    FbxMesh* target = CheckHandle<FbxMesh>(mesh, function);
    if (!target || !CheckDoubles(colors, count, 4, function) || count <= 0) return;  // as for normals
    // The colour clamps each component to [0, 1].
    SetElement(
        target, eFbxLayerElementVertexColor, false, [&] { return target->CreateElementVertexColor(); }, colors, count,
        4, [](const double* v) { return FbxColor(v[0], v[1], v[2], v[3]); });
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
