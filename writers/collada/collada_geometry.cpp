// The geometry elements of library_geometries: a mesh's positions, normals,
// texture coordinates and vertex colours as sources, its `vertices`, and one
// primitive element per material; and the geometries of morph targets,
// written once after the nodes.
#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/string_list.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "shading/file_texture.h"
#include "shading/material_converter.h"
#include "shading/surface_material.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_text.h"
#include "writers/collada/collada_writer.h"

namespace orvan {
namespace {

// The id of a layer's source: base name + kind + layer index.
FbxString LayerSourceId(const char* baseName, const char* kind, int layer) {
    return ColladaNumbered(ColladaJoin(baseName, kind), layer);
}

// A layer's normal, diffuse UV and vertex-colour elements, in the order
// their inputs and indices are written.
struct LayerElements {
    FbxLayerElementNormal* normal;
    FbxLayerElementUV* uv;
    FbxLayerElementVertexColor* color;
};

LayerElements ElementsOf(const FbxLayer* layer) {
    if (!layer) return {nullptr, nullptr, nullptr};
    return {layer->GetElementType1(), layer->GetUVs(eFbxLayerElementTextureDiffuse), layer->GetElementType7()};
}

bool ByControlPoint(const FbxLayerElement* element) {
    return element->GetMappingMode() == FbxLayerElement::eByControlPoint;
}

// The direct values of an element as one block, copied (locks of the
// element's array are never held across other work).
template <typename T>
bool CopyDirect(FbxLayerElementArrayTemplate<T>& array, FbxArray<T>& values) {
    const int count = array.RawCount();
    if (!values.Resize(count)) return false;
    for (int i = 0; i < count; ++i) values[i] = array.GetAt(i);
    return true;
}

// The index of polygon-vertex `pv` in an element mapped by polygon vertex:
// its index entry, or `pv` itself for direct values (which have no index
// array to read).
int PolygonVertexIndex(FbxLayerElement* element, FbxLayerElementArrayTemplate<int>& indices, int pv) {
    if (element->GetReferenceMode() == FbxLayerElement::eDirect) return pv;
    return indices.GetAt(pv);
}

// The material index polygon `polygon` is drawn with: entry `polygon` of a
// by-polygon element, entry 0 of any other mapping; a direct element names
// the node's materials in polygon order.
int PolygonMaterialIndex(FbxLayerElementMaterial* materials, int polygon) {
    const bool byPolygon = materials->GetMappingMode() == FbxLayerElement::eByPolygon;
    if (materials->GetReferenceMode() == FbxLayerElement::eDirect) return byPolygon ? polygon : 0;
    return materials->GetIndexArray().GetAt(byPolygon ? polygon : 0);
}

bool AllTriangles(const FbxMesh* mesh) {
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        if (mesh->GetPolygonSize(p) != 3) return false;
    return true;
}

}  // namespace

// ---- The mesh a node's geometry is written from

FbxMesh* FbxColladaWriter::NewWriteMesh() {
    if (!mSceneChanges.ReserveCreated()) return nullptr;
    FbxMesh* copy = FbxMesh::CreateInManager(mManager, "");
    mSceneChanges.Created(copy);
    return copy;
}

FbxMesh* FbxColladaWriter::TriangulatedMesh(FbxMesh* mesh) {
    // The triangles are made from a copy without the deformers, which the
    // converter would clone onto its result; the document reads them from
    // the node's own mesh, whose control points the triangles keep.
    FbxMesh* source = mesh;
    if (mesh->GetDeformerCount() > 0) {
        source = NewWriteMesh();
        if (!source) return nullptr;
        CopyMesh(source, mesh);
    }
    if (!mSceneChanges.ReserveCreated()) return nullptr;
    FbxGeometryConverter converter(mManager);
    FbxMesh* triangles = converter.TriangulateMesh(source);
    mSceneChanges.Created(triangles);
    return triangles;
}

FbxMesh* FbxColladaWriter::PrepareMesh(FbxNode* node, FbxMesh* mesh) {
    if (!node || !mesh) return nullptr;
    FbxMesh* written = mesh;
    // The scene keeps its polygons: the triangles are a mesh of this write.
    // A mesh the converter refuses is written as it is.
    if (mTriangulate && !AllTriangles(mesh)) {
        const uint64_t failures = FbxAllocationFailureCount();
        FbxMesh* triangles = TriangulatedMesh(mesh);
        if (triangles) written = triangles;
        if (FbxAllocationFailureCount() != failures) {
            SetFailed();
            return written;
        }
    }
    // The scene keeps its textures on the material channels; the document
    // reads them from texture layer elements, which a mesh of this write
    // gets (the triangles, or a copy).
    const bool textures = !FbxMaterialConverter::HasTextureElements(written) && FbxMaterialConverter::HasChannelTextures(node);
    if (!textures) return written;
    if (written == mesh) {
        written = NewWriteMesh();
        if (!written) {
            SetFailed();
            return mesh;
        }
        CopyMesh(written, mesh);
    }
    FbxMaterialConverter converter(mManager);
    // A layout the converter does not take leaves the copy without textures.
    (void)converter.AssignNodeTexturesToGeometry(node, written);
    return written;
}

// ---- Geometry elements

xmlNode* FbxColladaWriter::WriteGeometry(FbxNode* node, FbxMesh* mesh, FbxGeometry* deformed) {
    if (!node) return nullptr;
    xmlNode* geometry = ColladaNewElement("geometry");
    if (!ColladaAddAttribute(geometry, "id", ColladaJoin(node->GetName(), "-lib")) ||
        !ColladaAddAttribute(geometry, "name", ColladaJoin(node->GetName(), "Mesh"))) {
        if (geometry) xmlFreeNode(geometry);
        SetFailed();
        return nullptr;
    }
    xmlNode* meshElement = WriteMesh(node, mesh, deformed);
    xmlNode* library = meshElement ? GetLibrary(eLibraryGeometries) : nullptr;
    if (!meshElement || !xmlAddChild(geometry, meshElement) || !library || !xmlAddChild(library, geometry)) {
        if (meshElement && meshElement->parent != geometry) xmlFreeNode(meshElement);
        xmlFreeNode(geometry);
        if (meshElement) SetFailed();
        return nullptr;
    }
    return geometry;
}

xmlNode* FbxColladaWriter::WriteMesh(FbxNode* node, FbxMesh* mesh, FbxGeometry* deformed) {
    if (!mesh) {
        ReportError(ColladaJoin("Could not get mesh for node ", node->GetName()));
        return nullptr;
    }
    xmlNode* meshElement = ColladaNewElement("mesh");
    if (!meshElement) {
        SetFailed();
        return nullptr;
    }
    // The deformers stay on their geometry; a copy written in its place has
    // the same control points.
    int clusters = 0;
    for (int i = 0; deformed && i < deformed->GetDeformerCount(FbxDeformer::eSkin); ++i)
        if (auto* skin = static_cast<FbxSkin*>(deformed->GetDeformer(i, FbxDeformer::eSkin)))
            clusters += skin->GetClusterCount();
    const int shapes = deformed ? deformed->GetShapeCount() : 0;

    const char* baseName = node->GetName();
    if (!WritePositions(meshElement, mesh, baseName) || !WriteLayerSources(meshElement, mesh, baseName)) {
        xmlFreeNode(meshElement);
        SetFailed();
        return nullptr;
    }
    xmlNode* vertices = WriteVertices(meshElement, mesh, baseName);
    if (!vertices || !xmlAddChild(meshElement, vertices)) {
        if (vertices) xmlFreeNode(vertices);
        xmlFreeNode(meshElement);
        SetFailed();
        return nullptr;
    }

    // Each diffuse file texture that ignores the model's material draws the
    // whole mesh once more, with a material of its own.
    FbxLayer* layer = mesh->GetLayer(0);
    if (FbxLayerElementTexture* textures = layer ? layer->GetTextures(eFbxLayerElementTextureDiffuse) : nullptr) {
        FbxLayerElementArrayTemplate<FbxTexture*>& direct = textures->GetDirectArray();
        for (int i = 0; i < direct.RawCount(); ++i) {
            const FbxFileTexture* texture = FbxCast<FbxFileTexture>(direct.GetAt(i));
            if (!texture || texture->GetMaterialUse() != eFbxFileTextureDefaultMaterial) continue;
            WritePolygons(meshElement, mesh, node, ColladaJoin(texture->GetName(), "-diffuse-Material"), 0, baseName,
                          false);
        }
    }
    const int materialCount = node->GetMaterialCount();
    if (layer && layer->GetElementType4() && materialCount > 0) {
        for (int i = 0; i < materialCount; ++i) {
            FbxSurfaceMaterial* material = node->GetMaterial(i);
            if (!material) continue;
            WritePolygons(meshElement, mesh, node, material->GetName(), i, baseName, false);
            if (!WriteMaterial(material)) SetFailed();
        }
        // Polygons whose index is past the node's materials are drawn with none.
        WritePolygons(meshElement, mesh, node, "", -1, baseName, false);
    } else {
        WritePolygons(meshElement, mesh, node, "", 0, baseName, false);
    }

    // A mesh whose textures or controllers cannot be written costs its node
    // the instance; the rest of the document is still saved.
    bool written = WriteMeshTextures(node, mesh);
    if (written && clusters > 0) written = WriteSkinController(node, mesh, deformed);
    if (written && shapes > 0) written = WriteMorphController(node, mesh, deformed);
    if (!written) {
        xmlFreeNode(meshElement);
        return nullptr;
    }
    return meshElement;
}

xmlNode* FbxColladaWriter::WritePositions(xmlNode* parent, FbxMesh* mesh, const char* baseName) {
    // Skinned meshes too are written as they are stored: the controller's
    // bind shape places them.
    return ColladaAddVector3Source(parent, ColladaJoin(baseName, "-POSITION"), mesh->GetControlPoints(),
                                   mesh->GetControlPointsCount());
}

xmlNode* FbxColladaWriter::WriteNormalSource(xmlNode* parent, FbxMesh* mesh, const char* baseName,
                                             const char* suffix, int layer) {
    const LayerElements elements = ElementsOf(mesh->GetLayer(layer));
    if (!elements.normal) return nullptr;
    FbxArray<FbxVector4> values;
    if (!CopyDirect(elements.normal->GetDirectArray(), values)) return nullptr;
    return ColladaAddVector3Source(parent, LayerSourceId(baseName, suffix, layer), values.GetArray(),
                                   values.GetCount());
}

xmlNode* FbxColladaWriter::WriteUVSource(xmlNode* parent, FbxMesh* mesh, const char* baseName, const char* suffix,
                                         int layer) {
    const LayerElements elements = ElementsOf(mesh->GetLayer(layer));
    if (!elements.uv) return nullptr;
    FbxArray<FbxVector2> values;
    if (!CopyDirect(elements.uv->GetDirectArray(), values)) return nullptr;
    return ColladaAddVector2Source(parent, LayerSourceId(baseName, suffix, layer), values.GetArray(),
                                   values.GetCount());
}

xmlNode* FbxColladaWriter::WriteVertexColorSource(xmlNode* parent, FbxMesh* mesh, const char* baseName,
                                                  const char* suffix, int layer) {
    const LayerElements elements = ElementsOf(mesh->GetLayer(layer));
    if (!elements.color) return nullptr;
    FbxArray<FbxColor> values;
    if (!CopyDirect(elements.color->GetDirectArray(), values)) return nullptr;
    return ColladaAddColorSource(parent, LayerSourceId(baseName, suffix, layer), values.GetArray(),
                                 values.GetCount());
}

xmlNode* FbxColladaWriter::WriteLayerSources(xmlNode* parent, FbxMesh* mesh, const char* baseName) {
    const int layers = mesh->GetLayerCount();
    for (int i = 0; i < layers; ++i)
        if (ElementsOf(mesh->GetLayer(i)).normal && !WriteNormalSource(parent, mesh, baseName, "-Normal", i))
            return nullptr;
    for (int i = 0; i < layers; ++i)
        if (ElementsOf(mesh->GetLayer(i)).uv && !WriteUVSource(parent, mesh, baseName, "-UV", i)) return nullptr;
    for (int i = 0; i < layers; ++i)
        if (ElementsOf(mesh->GetLayer(i)).color &&
            !WriteVertexColorSource(parent, mesh, baseName, "-VERTEX_COLOR", i))
            return nullptr;
    for (int i = 0; i < layers; ++i) {
        const FbxLayer* layer = mesh->GetLayer(i);
        if (layer && layer->GetElementType5())
            ReportWarning(ColladaJoin("Polygon groups are not supported (node ", baseName, ")"));
    }
    return parent;
}

xmlNode* FbxColladaWriter::WriteVertices(xmlNode* parent, FbxMesh* mesh, const char* baseName) {
    (void)parent;  // the caller places the element
    xmlNode* vertices = ColladaNewElement("vertices");
    bool made = ColladaAddAttribute(vertices, "id", ColladaJoin(baseName, "-VERTEX")) &&
                ColladaAddInput(vertices, "POSITION", ColladaJoin(baseName, "-POSITION"));
    for (int i = 0; made && i < mesh->GetLayerCount(); ++i) {
        const LayerElements elements = ElementsOf(mesh->GetLayer(i));
        if (elements.normal && ByControlPoint(elements.normal))
            made = ColladaAddInput(vertices, "NORMAL", LayerSourceId(baseName, "-Normal", i));
        if (made && elements.uv && ByControlPoint(elements.uv))
            made = ColladaAddInput(vertices, "TEXCOORD", LayerSourceId(baseName, "-UV", i));
        if (made && elements.color && ByControlPoint(elements.color))
            made = ColladaAddInput(vertices, "COLOR", LayerSourceId(baseName, "-VERTEX_COLOR", i));
    }
    if (made) return vertices;
    if (vertices) xmlFreeNode(vertices);
    return nullptr;
}

xmlNode* FbxColladaWriter::WritePolygons(xmlNode* parent, FbxMesh* mesh, FbxNode* node, const char* materialSymbol,
                                         int materialIndex, const char* baseName, bool allPolygons) {
    if (!node && !allPolygons) return nullptr;
    const int polygonCount = mesh->GetPolygonCount();
    // Each polygon lands in the primitive of exactly one material.
    FbxArray<int> selected;
    FbxLayer* materialLayer = mesh->GetLayerOfType(0, eFbxLayerElementMaterial);
    FbxLayerElementMaterial* materials = materialLayer ? materialLayer->GetElementType4() : nullptr;
    const bool everyPolygon = allPolygons || !materials || node->GetMaterialCount() < 2;
    if (polygonCount > 0 && !selected.Reserve(polygonCount)) {
        SetFailed();
        return nullptr;
    }
    // Material index -1 selects the polygons whose index names none of the
    // node's materials (none when every polygon goes to each primitive).
    const int materialCount = node ? node->GetMaterialCount() : 0;
    for (int p = 0; p < polygonCount; ++p) {
        const int index = everyPolygon ? materialIndex : PolygonMaterialIndex(materials, p);
        const bool take = materialIndex < 0 ? !everyPolygon && (index < 0 || index >= materialCount)
                                            : everyPolygon || index == materialIndex;
        if (take) (void)selected.Add(p);
    }
    // A material that draws nothing gets no primitive, nor do polygons
    // without one when there are none.
    if (selected.GetCount() == 0 && ((materialSymbol && *materialSymbol) || materialIndex < 0)) return nullptr;

    // Only a mesh of triangles is written as `triangles`: a polygon the
    // triangulation left whole would not fit its stride.
    const bool polylist = !mTriangulate || !AllTriangles(mesh);
    xmlNode* primitive = ColladaAddEmptyChild(parent, polylist ? "polylist" : "triangles");
    if (!primitive) {
        SetFailed();
        return nullptr;
    }
    ColladaAddAttribute(primitive, "count", selected.GetCount());
    if (materialSymbol && *materialSymbol) ColladaAddAttribute(primitive, "material", materialSymbol);

    // The inputs: the vertex at offset 0, then one offset per element that
    // is not read through the vertex.
    const int layers = mesh->GetLayerCount();
    FbxArray<LayerElements> indexed;
    if (!indexed.Resize(layers)) {
        SetFailed();
        return primitive;
    }
    ColladaAddInput(primitive, "VERTEX", ColladaJoin(baseName, "-VERTEX"), 0);
    int offset = 0;
    for (int i = 0; i < layers; ++i) {
        LayerElements elements = ElementsOf(mesh->GetLayer(i));
        if (elements.normal && ByControlPoint(elements.normal)) elements.normal = nullptr;
        if (elements.uv && ByControlPoint(elements.uv)) elements.uv = nullptr;
        if (elements.color && ByControlPoint(elements.color)) elements.color = nullptr;
        if (elements.normal) ColladaAddInput(primitive, "NORMAL", LayerSourceId(baseName, "-Normal", i), ++offset);
        if (elements.uv) ColladaAddInput(primitive, "TEXCOORD", LayerSourceId(baseName, "-UV", i), ++offset, i);
        if (elements.color)
            ColladaAddInput(primitive, "COLOR", LayerSourceId(baseName, "-VERTEX_COLOR", i), ++offset, i);
        indexed[i] = elements;
    }

    if (polylist) {
        ColladaText counts;
        for (int k = 0; k < selected.GetCount(); ++k) {
            counts.AppendInt(mesh->GetPolygonSize(selected[k]));
            counts.Append(" ");
        }
        if (counts.Failed() || !ColladaAddTextChild(primitive, "vcount", counts.Text())) SetFailed();
    }

    // An element mapped in a way a primitive cannot index is warned about
    // once; its place takes the control point, so the stride holds.
    bool warnedNormals = false, warnedUVs = false, warnedColors = false;
    const auto unsupported = [this](bool& warned, const char* text, int mode) {
        if (warned) return;
        warned = true;
        ReportWarning(ColladaNumbered(text, mode));
    };
    ColladaText indices;
    // One index of a normal, UV or colour element: its polygon-vertex
    // index, or the control point for a mapping a primitive cannot index.
    const auto appendIndex = [&](auto* element, int cp, int pv, bool& warned, const char* text) {
        if (!element) return;
        int index = cp;
        if (element->GetMappingMode() == FbxLayerElement::eByPolygonVertex)
            index = PolygonVertexIndex(element, element->GetIndexArray(), pv);
        else
            unsupported(warned, text, element->GetMappingMode());
        indices.Append(" ");
        indices.AppendInt(index);
    };
    for (int k = 0; k < selected.GetCount() && !indices.Failed(); ++k) {
        const int polygon = selected[k];
        const int first = mesh->GetPolygonVertexIndex(polygon);
        for (int v = 0; v < mesh->GetPolygonSize(polygon); ++v) {
            const int pv = first + v;
            const int cp = mesh->GetPolygonVertex(polygon, v);
            indices.Append(" ");
            indices.AppendInt(cp);
            for (int i = 0; i < layers; ++i) {
                const LayerElements& elements = indexed[i];
                appendIndex(elements.normal, cp, pv, warnedNormals, "layer element type not supported for normals: ");
                appendIndex(elements.uv, cp, pv, warnedUVs, "layer element type not supported for UVs: ");
                appendIndex(elements.color, cp, pv, warnedColors,
                            "layer element type not supported for vertex colors: ");
            }
        }
    }
    if (indices.Failed() || !ColladaAddTextChild(primitive, "p", indices.Text())) SetFailed();
    return primitive;
}

// ---- Morph-target geometries

bool FbxColladaWriter::WritePendingGeometries() {
    if (mPendingShapeGeometries->GetCount() == 0) return true;
    xmlNode* library = mLibraries[eLibraryGeometries];
    if (!library) {
        ReportError("Could not find geometry library");
        return false;
    }
    for (int i = 0; i < mPendingShapeGeometries->GetCount(); ++i) {
        const char* id = mPendingShapeGeometries->GetStringAt(i);
        // A target that several channels or meshes share is written once.
        if (ColladaFindChildByAttribute(library, "id", id)) continue;
        auto* mesh = reinterpret_cast<FbxMesh*>(mPendingShapeGeometries->GetReferenceAt(i));
        xmlNode* geometry = WriteGeometryFromMesh(mesh, id);
        if (!geometry || !xmlAddChild(library, geometry)) {
            if (geometry) xmlFreeNode(geometry);
            SetFailed();
        }
    }
    return true;
}

xmlNode* FbxColladaWriter::WriteGeometryFromMesh(FbxMesh* mesh, const char* id) {
    if (!mesh || !id) return nullptr;
    const char* cut = std::strstr(id, "-lib");
    const FbxString baseName = cut ? FbxString(id, static_cast<size_t>(cut - id)) : FbxString(id);
    xmlNode* geometry = ColladaNewElement("geometry");
    xmlNode* meshElement = ColladaAddEmptyChild(geometry, "mesh");
    xmlNode* vertices = nullptr;
    const bool made = ColladaAddAttribute(geometry, "id", id) &&
                      ColladaAddAttribute(geometry, "name", ColladaJoin(baseName, "Mesh")) && meshElement &&
                      WritePositions(meshElement, mesh, baseName) && WriteLayerSources(meshElement, mesh, baseName) &&
                      (vertices = WriteVertices(meshElement, mesh, baseName)) != nullptr &&
                      xmlAddChild(meshElement, vertices) != nullptr;
    if (!made) {
        if (vertices && vertices->parent != meshElement) xmlFreeNode(vertices);
        if (geometry) xmlFreeNode(geometry);
        return nullptr;
    }
    WritePolygons(meshElement, mesh, nullptr, "", 0, baseName, true);
    return geometry;
}

}  // namespace orvan
