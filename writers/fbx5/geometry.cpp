// Meshes, NURBS and patches of the older FBX 5 layout, written inline in the
// node's "Model" block with their materials, textures, skin links, shapes
// and per-layer texture information. Positions and normals are written in
// the geometry's pivot space.
#include <cstdint>

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/deformer.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_container.h"
#include "geometry/layer_element.h"
#include "geometry/layer_element_array.h"
#include "geometry/mesh.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/value_types.h"
#include "shading/texture.h"
#include "writers/common/array_sources.h"
#include "writers/common/cluster_matrices.h"
#include "writers/common/geometry_fields.h"
#include "writers/fbx5/writer_fbx5.h"

namespace orvan {

namespace {

// Writes a node's geometry as fields of the block the caller has open, with WriteMesh, WriteNurbs
// and WritePatch as the entries. Each reads the geometry's pivot first and passes it down, so that
// points, normals and shape offsets share one space. WriteGeometryCommon puts out materials,
// diffuse textures, skin links, shapes and extra texture layers before the entry adds its own
// points and topology. Several later fields are numbers that point into lists written earlier, so
// the order in which lists are walked matters. Output goes through mFieldFile, and failures
// noticed here are recorded in mStatus.
constexpr int kFbx5Diffuse = eFbxLayerElementTextureDiffuse;

/// The element of `type` in the first layer holding one, else null.
template <typename Element>
Element* Fbx5FirstElement(FbxLayerContainer* geometry, int type, bool isUV = false) {
    // UVs are looked up by their texture channel together with isUV, so the diffuse UVs and the
    // diffuse texture share one type number and differ only in that flag.
    FbxLayer* layer = geometry ? geometry->GetLayerOfType(0, type, isUV) : nullptr;
    // The cast is unchecked: Element must be the class that belongs to this type and flag, since a
    // mismatch would compile and then read the wrong kind of object.
    return layer ? static_cast<Element*>(layer->GetLayerElementOfType(type, isUV)) : nullptr;
}

/// `point` moved through the pivot (rotation block and translation).
FbxVector4 Fbx5InPivot(const FbxAffineMatrix& pivot, const FbxVector4& point) {
    // The fourth component is replaced by 1 whatever the input holds, so the weight of a NURBS
    // point does not enter the transform. Callers that need the weight take it from the original
    // point.
    return pivot.MultT(FbxVector4(point[0], point[1], point[2], 1.0));
}

void Fbx5WriteXyz(FbxFieldFile& file, const FbxVector4& v) { file.FieldWriteDoubleN(v.mData, 3); }

/// x, y and z of a - b.
FbxVector4 Fbx5Delta(const FbxVector4& a, const FbxVector4& b) {
    // Clears the fourth component, as the result is an offset between two points and not a
    // position.
    return FbxVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0);
}

/// A field of ints, each at or above `limit` (or negative) written as 0
/// when `limit` is not negative, so a reader never indexes past its table.
void Fbx5WriteIndices(FbxFieldFile& file, const char* name, FbxLayerElementArrayTemplate<int>& array, int limit) {
    FbxLockedLayerValues<int> values(array);
    file.FieldWriteBegin(name);
    for (int i = 0; i < values.Count(); ++i) {
        const int v = values.Data()[i];
        // With a limit of 3 the values 2, 3 and -1 are written as 2, 0 and 0. A limit of -1
        // switches the check off and writes them as they are. The number of values stays the same
        // either way, so positions still match.
        file.FieldWriteInt(limit >= 0 && (v < 0 || v >= limit) ? 0 : v);
    }
    file.FieldWriteEnd();
}

// A null array gives an empty field, not a missing one, whatever the count says. Fbx5WriteDoubles
// follows the same rule.
void Fbx5WriteInts(FbxFieldFile& file, const char* name, const int* values, int count) {
    file.FieldWriteBegin(name);
    for (int i = 0; values && i < count; ++i) file.FieldWriteInt(values[i]);
    file.FieldWriteEnd();
}

void Fbx5WriteDoubles(FbxFieldFile& file, const char* name, const double* values, int count) {
    file.FieldWriteBegin(name);
    for (int i = 0; values && i < count; ++i) file.FieldWriteDouble(values[i]);
    file.FieldWriteEnd();
}

void Fbx5WriteMatrix(FbxFieldFile& file, const char* name, const FbxAffineMatrix& matrix) {
    double values[16];
    FbxGetMatrixValues(matrix, values);
    Fbx5WriteDoubles(file, name, values, 16);
}

/// Points moved through the pivot, three doubles each, with the weight
/// behind them when `withW`.
void Fbx5WritePoints(FbxFieldFile& file, const char* name, FbxGeometry* geometry, const FbxAffineMatrix& pivot,
                     bool withW) {
    const int count = geometry->GetControlPointsCount();
    const FbxVector4* points = geometry->GetControlPoints();
    file.FieldWriteBegin(name);
    // Three numbers per point, or four with the weight. The reader has to know from the kind of
    // geometry which it is: NURBS pass withW as true, meshes and patches do not.
    for (int i = 0; points && i < count; ++i) {
        Fbx5WriteXyz(file, Fbx5InPivot(pivot, points[i]));
        // The weight comes from the untransformed point, since Fbx5InPivot does not carry it
        // along.
        if (withW) file.FieldWriteDouble(points[i][3]);
    }
    file.FieldWriteEnd();
}

/// The layer-0 normals of a geometry or shape when they map by control
/// point, directly, one per point; null otherwise.
FbxLayerElementNormal* Fbx5PointNormals(FbxLayerContainer* geometry, int pointCount) {
    FbxLayerElementNormal* normals = Fbx5FirstElement<FbxLayerElementNormal>(geometry, eFbxLayerElementNormal);
    // Shape normals are compared with base normals by control point index, which works only if
    // entry i belongs to point i on both sides. Any other mapping, an index array or a differing
    // count breaks that, so such normals are turned down here.
    if (!normals || normals->GetMappingMode() != FbxLayerElement::eByControlPoint ||
        normals->GetReferenceMode() != FbxLayerElement::eDirect || normals->GetDirectArray().GetCount() != pointCount)
        return nullptr;
    return normals;
}

}  // namespace

void FbxWriterFbx5::WriteMesh(FbxNode* node) {
    FbxMesh* mesh = node ? node->GetMesh() : nullptr;
    // A mesh without control points writes nothing at all, not even its materials.
    if (!mesh || mesh->GetControlPointsCount() <= 0) return;
    FbxAffineMatrix pivot;
    mesh->GetPivot(pivot);
    // The common part goes first, so the Material and Texture blocks precede the fields that refer
    // to them by number.
    WriteGeometryCommon(node, mesh, pivot);
    mFieldFile->FieldWriteNamedInt("GeometryVersion", 123);
    WriteVertices(mesh, pivot);
    WriteNormals(mesh, pivot);
    WriteMaterialAssignation(node, mesh);
    WriteTextureIds(mesh);
    WritePolygonVertexIndex(mesh);
    WritePolygonGroups(mesh);
    WriteGeometryUVInfo(mesh);
    WriteVertexColorInfo(mesh);
}

// Shared by meshes, NURBS and patches. Of the deformers, only the first skin and the first blend
// shape are written.
void FbxWriterFbx5::WriteGeometryCommon(FbxNode* node, FbxGeometry* geometry, const FbxAffineMatrix& pivot) {
    // The materials are written in the node's own order, and that position is the number the
    // Materials field of a mesh refers to. Skipping or reordering one here would shift those
    // references.
    const int materials = geometry->GetNodeMaterialCount(0, node);
    for (int i = 0; i < materials; ++i) WriteMaterial(geometry->GetNodeMaterial(i, 0, node));
    // A texture used by several layers is written once per use.
    for (int layer = 0; layer < geometry->GetLayerCount(); ++layer)
        for (int i = 0; i < geometry->GetLayerElementObjectCount(layer, kFbx5Diffuse); ++i)
            WriteTexture(FbxCast<FbxTexture>(geometry->GetLayerElementObject(i, layer, kFbx5Diffuse)));
    if (geometry->GetDeformerCount(FbxDeformer::eSkin) > 0) {
        FbxSkin* skin = static_cast<FbxSkin*>(geometry->GetDeformer(0, FbxDeformer::eSkin));
        for (int i = 0; skin && i < skin->GetClusterCount(); ++i) WriteClusterLink(skin->GetCluster(i));
    }
    if (geometry->GetDeformerCount(FbxDeformer::eBlendShape) > 0) {
        FbxBlendShape* blend = static_cast<FbxBlendShape*>(geometry->GetDeformer(0, FbxDeformer::eBlendShape));
        for (int i = 0; blend && i < blend->GetChannelCount(); ++i) {
            FbxBlendShapeChannel* channel = blend->GetChannel(i);
            // Only the first target shape of a channel is written; a channel without one is passed
            // over. The shape is passed with its own name, not the channel's.
            FbxShape* shape = channel ? channel->GetTargetShape(0) : nullptr;
            if (shape) WriteShape(shape, shape->GetName(), geometry, pivot);
        }
    }
    WriteGeometryLayers(geometry);
}

void FbxWriterFbx5::WriteVertices(FbxGeometry* geometry, const FbxAffineMatrix& pivot) {
    Fbx5WritePoints(*mFieldFile, "Vertices", geometry, pivot, false);
}

void FbxWriterFbx5::WriteNormals(FbxGeometry* geometry, const FbxAffineMatrix& pivot) {
    FbxLayerElementNormal* normals = Fbx5FirstElement<FbxLayerElementNormal>(geometry, eFbxLayerElementNormal);
    // A mesh without normals has no Normals field, which differs from an empty field.
    if (!normals) return;
    // Directions turn with the pivot's rotation block; the translation does
    // not move them.
    FbxAffineMatrix rotation = pivot;
    rotation.SetTOnly(FbxVector4(0.0, 0.0, 0.0, 1.0));
    FbxLockedLayerValues<FbxVector4> values(normals->GetDirectArray());
    mFieldFile->FieldWriteBegin("Normals");
    // Whatever the mapping mode, the direct array goes out in its stored order, without its
    // mapping being stated and without following an index array.
    for (int i = 0; i < values.Count(); ++i) Fbx5WriteXyz(*mFieldFile, Fbx5InPivot(rotation, values.Data()[i]));
    mFieldFile->FieldWriteEnd();
}

void FbxWriterFbx5::WriteMaterialAssignation(FbxNode* node, FbxMesh* mesh) {
    FbxFieldFile& file = *mFieldFile;
    FbxLayerElementMaterial* element = Fbx5FirstElement<FbxLayerElementMaterial>(mesh, eFbxLayerElementMaterial);
    // Without a material element the mapping counts as none, which falls through to AllSame with a
    // single entry.
    const int mapping = element ? element->GetMappingMode() : FbxLayerElement::eNone;
    int count = 1;
    if (mapping == FbxLayerElement::eByControlPoint) {
        file.FieldWriteNamedString("MaterialAssignation", "ByVertice");
        count = mesh->GetControlPointsCount();
    } else if (mapping == FbxLayerElement::eByPolygon) {
        file.FieldWriteNamedString("MaterialAssignation", "ByPolygon");
        count = mesh->GetPolygonCount();
    } else {
        file.FieldWriteNamedString("MaterialAssignation", "AllSame");
    }
    // Counted for the same layer and node as in WriteGeometryCommon, so the number equals the
    // materials written there.
    const int materials = mesh->GetNodeMaterialCount(0, node);
    FbxLayerElementArrayTemplate<int>* indices = nullptr;
    const bool indexed = element && element->GetReferenceMode() != FbxLayerElement::eDirect &&
                         mesh->GetMaterialIndices(&indices) && indices;
    // Left unlocked when the element gives no indices; the loop below then relies on a count of 0
    // and takes its fallback for each entry.
    FbxLockedLayerValues<int> values;
    if (indexed) values.Lock(*indices);
    file.FieldWriteBegin("Materials");
    for (int i = 0; i < count; ++i) {
        // Entries beyond the index array use the last material. With 3 materials, 4 polygons and
        // the indices 0 and 1, the field reads 0, 1, 2, 2. A node with no materials gets 0
        // throughout, as materials - 1 would be -1.
        if (materials == 0)
            file.FieldWriteInt(0);
        else
            file.FieldWriteInt(i < values.Count() ? values.Data()[i] : materials - 1);
    }
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteTextureIds(FbxMesh* mesh) {
    FbxLayerElementTexture* element = Fbx5FirstElement<FbxLayerElementTexture>(mesh, kFbx5Diffuse);
    if (!element) return;
    FbxFieldFile& file = *mFieldFile;
    // One texture for the whole mesh needs no list of ids, so only the mode is written.
    if (element->GetMappingMode() == FbxLayerElement::eAllSame) {
        file.FieldWriteNamedString("TextureMode", "ByModel");
        return;
    }
    // Other mappings cannot be expressed by these two fields and leave both out.
    if (element->GetMappingMode() != FbxLayerElement::eByPolygon) return;
    file.FieldWriteNamedString("TextureMode", "ByPolygon");
    FbxLockedLayerValues<int> values(element->GetIndexArray());
    file.FieldWriteBegin("TextureId");
    // One id per polygon; a polygon past the index array reads texture 0.
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) file.FieldWriteInt(p < values.Count() ? values.Data()[p] : 0);
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WritePolygonVertexIndex(FbxMesh* mesh) {
    const int polygons = mesh->GetPolygonCount();
    const int* vertices = mesh->GetPolygonVertices();
    // Without polygons or a vertex array there is no field. The test also keeps the loop from
    // indexing a null array.
    if (polygons <= 0 || !vertices) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("PolygonVertexIndex");
    for (int p = 0; p < polygons; ++p) {
        // Polygon vertices lie in one flat array; the start index and size cut out the stretch
        // that belongs to polygon p.
        const int start = mesh->GetPolygonVertexIndex(p);
        const int size = mesh->GetPolygonSize(p);
        // The last vertex of a polygon is stored as its bitwise complement, which is negative and
        // so marks the end without a separate size. The triangle 0, 1, 2 is written as 0, 1, -3,
        // and ~(-3) gives back 2. The complement is needed instead of a minus sign because vertex
        // 0 would otherwise be unmarked; it becomes -1.
        for (int k = 0; k < size; ++k) file.FieldWriteInt(k == size - 1 ? ~vertices[start + k] : vertices[start + k]);
    }
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WritePolygonGroups(FbxMesh* mesh) {
    const int polygons = mesh->GetPolygonCount();
    // Starts as true, so a mesh with no polygon or just one counts as having a single group.
    // Comparing with polygon 0 is enough to find a difference, and the loop stops at the first.
    bool same = true;
    for (int p = 1; p < polygons && same; ++p) same = mesh->GetPolygonGroup(p) == mesh->GetPolygonGroup(0);
    // When all polygons share a group the field is left out, and with it the group's number, even
    // if that number is not 0.
    if (same) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("PolygonGroup");
    for (int p = 0; p < polygons; ++p) file.FieldWriteInt(mesh->GetPolygonGroup(p));
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteGeometryUVInfo(FbxMesh* mesh) {
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("GeometryUVInfo");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 240);
    FbxLayerElementUV* uvs = Fbx5FirstElement<FbxLayerElementUV>(mesh, kFbx5Diffuse, true);
    // UVs count only if the mesh reports some. Otherwise, and for any mapping but the two handled
    // below, the block is still written and says that there is no mapping.
    const int mapping = uvs && mesh->GetTextureUVCount() > 0 ? uvs->GetMappingMode() : FbxLayerElement::eNone;
    if (mapping == FbxLayerElement::eByControlPoint || mapping == FbxLayerElement::eByPolygonVertex) {
        // UVs by polygon vertex are announced as "ByPolygon" in this layout.
        file.FieldWriteNamedString("MappingInformationType",
                                   mapping == FbxLayerElement::eByControlPoint ? "ByVertice" : "ByPolygon");
        {
            FbxLockedLayerValues<FbxVector2> values(uvs->GetDirectArray());
            file.FieldWriteBegin("TextureUV");
            for (int i = 0; i < values.Count(); ++i) file.FieldWriteDoubleN(values.Data()[i].mData, 2);
            file.FieldWriteEnd();
        }
        // An index is written only for UVs by polygon vertex. It is not range checked, because the
        // limit is given as -1.
        if (mapping == FbxLayerElement::eByPolygonVertex && uvs->GetIndexArray().GetCount() > 0)
            Fbx5WriteIndices(file, "TextureUVVerticeIndex", uvs->GetIndexArray(), -1);
    } else {
        file.FieldWriteNamedString("MappingInformationType", "NoMappingInformation");
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteVertexColorInfo(FbxMesh* mesh) {
    FbxLayerElementVertexColor* colors =
        Fbx5FirstElement<FbxLayerElementVertexColor>(mesh, eFbxLayerElementVertexColor);
    if (!colors) return;
    const int mapping = colors->GetMappingMode();
    // The number of colour entries the mapping calls for: one per control point or one per polygon
    // vertex. Any other mapping returns before the block is opened.
    int needed = 0;
    if (mapping == FbxLayerElement::eByControlPoint)
        needed = mesh->GetControlPointsCount();
    else if (mapping == FbxLayerElement::eByPolygonVertex)
        needed = mesh->GetPolygonVertexCount();
    else
        return;
    // The count that must match depends on the reference mode. Direct colours need one value per
    // entry, while indexed ones need one index per entry and may hold fewer colours. For a mesh of
    // two triangles coloured by polygon vertex that means 6 values, or 6 indices into perhaps 2
    // colours.
    const int reference = colors->GetReferenceMode();
    const bool direct = reference == FbxLayerElement::eDirect && colors->GetDirectArray().GetCount() == needed;
    const bool indexed =
        reference == FbxLayerElement::eIndexToDirect && colors->GetIndexArray().GetCount() == needed;
    // Data that fits neither form is left out as a whole, since a reader could not assign the
    // colours to vertices.
    if (!direct && !indexed) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("VertexColorInfo");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedString("MappingInformationType",
                               mapping == FbxLayerElement::eByControlPoint ? "ByVertice" : "ByPolygonVertex");
    {
        FbxLockedLayerValues<FbxColor> values(colors->GetDirectArray());
        file.FieldWriteBegin("Colors");
        for (int i = 0; i < values.Count(); ++i) {
            const FbxColor& c = values.Data()[i];
            file.FieldWriteDouble(c.mRed);
            file.FieldWriteDouble(c.mGreen);
            file.FieldWriteDouble(c.mBlue);
            file.FieldWriteDouble(c.mAlpha);
        }
        file.FieldWriteEnd();
    }
    // Written only for indexed colours. A reader can tell the two forms apart by the presence of
    // this field, as the block names no reference mode.
    if (indexed) Fbx5WriteIndices(file, "ColorIndex", colors->GetIndexArray(), -1);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteGeometryLayers(FbxGeometry* geometry) {
    // A mesh's first textured layer is covered by its texture ids and UVs.
    const int first = FbxCast<FbxMesh>(geometry) ? 1 : 0;
    // Counts only layers that hold a diffuse texture, so n is a position among these and not a
    // layer number.
    const int count = geometry->GetLayerCountOfType(kFbx5Diffuse);
    FbxFieldFile& file = *mFieldFile;
    for (int n = first; n < count; ++n) {
        file.FieldWriteBegin("GeometryLayer");
        file.FieldWriteBlockBegin();
        // The numbering starts at 0 for both kinds of geometry. A mesh with three textured layers
        // writes n = 1 and 2 as indices 0 and 1, while a patch with three writes 0, 1 and 2.
        file.FieldWriteNamedInt("LayerIndex", n - first);
        // Translates the position among textured layers into the real layer number. If the layer's
        // texture data is not accepted there, the GeometryLayer block remains with only its index.
        WriteLayerTextureInfo(geometry, geometry->GetLayerIndexOfType(n, kFbx5Diffuse));
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void FbxWriterFbx5::WriteLayerTextureInfo(FbxGeometry* geometry, int layerIndex) {
    FbxLayer* layer = geometry->GetLayer(layerIndex);
    FbxLayerElementTexture* textures = layer ? layer->GetTextures(kFbx5Diffuse) : nullptr;
    if (!textures) return;
    FbxMesh* mesh = FbxCast<FbxMesh>(geometry);
    const int mapping = textures->GetMappingMode();
    const int ids = textures->GetIndexArray().GetCount();
    // Only indexed textures are taken. One texture for the whole geometry may have at most one id,
    // and textures by polygon need a mesh and exactly one id per polygon; six ids for five
    // polygons are rejected.
    const bool accepted =
        textures->GetReferenceMode() == FbxLayerElement::eIndexToDirect &&
        (mapping == FbxLayerElement::eNone || (mapping == FbxLayerElement::eAllSame && ids <= 1) ||
         (mesh && mapping == FbxLayerElement::eByPolygon && ids == mesh->GetPolygonCount()));
    if (!accepted) return;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("LayerTextureInfo");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("TextureBlendMode", textures->GetBlendMode());
    // After the test above only three mappings are left, so the final value 2 stands for a single
    // texture on the whole geometry.
    file.FieldWriteNamedInt("TextureMode", mapping == FbxLayerElement::eNone ? 0
                                           : mapping == FbxLayerElement::eByPolygon ? 6
                                                                                   : 2);
    file.FieldWriteNamedInt("TextureIdCount", ids);
    // The limit is the number of textures in the direct array, so an id without a texture is
    // written as 0. TextureIdCount still matches, because ids are replaced and not dropped.
    Fbx5WriteIndices(file, "TextureId", textures->GetIndexArray(), textures->GetDirectArray().GetCount());
    FbxLayerElementUV* uvs = layer->GetUVs(kFbx5Diffuse);
    int uvMapping = uvs ? uvs->GetMappingMode() : FbxLayerElement::eNone;
    const int uvReference = uvs ? uvs->GetReferenceMode() : FbxLayerElement::eDirect;
    if (uvMapping != FbxLayerElement::eNone) {
        // For indexed UVs the length that has to fit the geometry is that of the index array; for
        // direct ones it is that of the values.
        const bool itd = uvReference == FbxLayerElement::eIndexToDirect;
        const int used = itd ? uvs->GetIndexArray().GetCount() : uvs->GetDirectArray().GetCount();
        // Stays -1 for a mapping that has no UV mode here, and for UVs by polygon vertex on a
        // geometry that is not a mesh. The test below then drops the UVs while keeping the texture
        // fields.
        int needed = -1;
        if (uvMapping == FbxLayerElement::eByControlPoint) needed = geometry->GetControlPointsCount();
        if (uvMapping == FbxLayerElement::eByPolygonVertex && mesh) needed = mesh->GetPolygonVertexCount();
        if ((uvReference != FbxLayerElement::eDirect && !itd) || needed < 0 || used != needed)
            uvMapping = FbxLayerElement::eNone;
    }
    const bool itd = uvReference == FbxLayerElement::eIndexToDirect;
    int uvMode = 0;
    // Mapping and reference mode together select the number: 3 or 4 by control point, 7 or 8 by
    // polygon vertex, the higher one for indexed UVs. Two triangles sharing an edge have 4 control
    // points and 6 polygon vertices, so 4 direct UVs give mode 3 and 6 indices by polygon vertex
    // give mode 8.
    if (uvMapping == FbxLayerElement::eByControlPoint) uvMode = itd ? 4 : 3;
    if (uvMapping == FbxLayerElement::eByPolygonVertex) uvMode = itd ? 8 : 7;
    file.FieldWriteNamedInt("UVMode", uvMode);
    // A mode other than 0 implies that uvs is not null, because the mapping was read from it; the
    // block below depends on that.
    if (uvMode != 0) {
        FbxLockedLayerValues<FbxVector2> values(uvs->GetDirectArray());
        file.FieldWriteNamedInt("UVCount", values.Count());
        file.FieldWriteBegin("UV");
        for (int i = 0; i < values.Count(); ++i) file.FieldWriteDoubleN(values.Data()[i].mData, 2);
        file.FieldWriteEnd();
        if (itd) {
            file.FieldWriteNamedInt("UVIdCount", uvs->GetIndexArray().GetCount());
            // The limit is the number of UVs just written, so values has to be still in scope
            // here. An index past the end becomes 0.
            Fbx5WriteIndices(file, "UVId", uvs->GetIndexArray(), values.Count());
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteClusterLink(FbxCluster* cluster) {
    FbxNode* link = cluster ? cluster->GetLink() : nullptr;
    // The block is named after the link node, so a cluster without one cannot be written and is
    // skipped.
    if (!link) return;
    FbxFieldFile& file = *mFieldFile;
    // The block carries the link node's name as it is now, the name the
    // cluster takes from its link.
    file.FieldWriteBegin("Link");
    file.FieldWriteString(link->GetName());
    file.FieldWriteBlockBegin();
    FbxWriteClusterModeAndUserData(file, *cluster);
    // One count serves both arrays: weight i belongs to control point index i. If either array is
    // null its field is empty.
    const int count = cluster->GetControlPointIndicesCount();
    Fbx5WriteInts(file, "Indexes", cluster->GetControlPointIndices(), count);
    Fbx5WriteDoubles(file, "Weights", cluster->GetControlPointWeights(), count);
    const FbxClusterFileMatrices matrices = FbxGetClusterFileMatrices(*cluster);
    Fbx5WriteMatrix(file, "Transform", matrices.mTransform);
    Fbx5WriteMatrix(file, "TransformLink", matrices.mTransformLink);
    // The associate model is optional and has a nested block. Its matrix is again named Transform
    // and is told apart from the cluster's own only by this nesting.
    if (matrices.mHasAssociateModel) {
        FbxNode* associate = cluster->GetSrcModelReference();
        file.FieldWriteBegin("AssociateModel");
        file.FieldWriteString(associate ? associate->GetName() : "");
        file.FieldWriteBlockBegin();
        Fbx5WriteMatrix(file, "Transform", matrices.mAssociateModel);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    if (matrices.mHasTransformParent) Fbx5WriteMatrix(file, "TransformParent", matrices.mTransformParent);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

bool FbxWriterFbx5::CollectChangedShapePoints(const FbxVector4* points, int count, const FbxVector4* shapePoints,
                                              int shapeCount, FbxArray<int>& indices) {
    indices.Clear();
    // Points are compared by index, so the two arrays must be equally long. If they are not, or
    // one is null, the shape counts as unchanged.
    if (points && shapePoints && count == shapeCount) {
        for (int i = 0; i < count; ++i) {
            const FbxVector4& a = points[i];
            const FbxVector4& b = shapePoints[i];
            // The comparison is exact and has no tolerance; a tiny difference is enough to list
            // the point. The weight is ignored. A failed Add ends the loop with the indices
            // gathered so far.
            if ((a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) && indices.Add(i) < 0) break;
        }
    }
    // An unmoved shape still lists one point, number 0, so its Indexes field is not empty. The
    // return value tells the caller to write a zero offset for it.
    if (indices.GetCount() > 0) return true;
    (void)indices.Add(0);  // an empty array has no allocation to fail after Clear
    return false;
}

void FbxWriterFbx5::WriteShape(FbxShape* shape, const char* name, FbxGeometry* geometry, const FbxAffineMatrix& pivot) {
    const int count = geometry->GetControlPointsCount();
    const FbxVector4* points = geometry->GetControlPoints();
    const FbxVector4* shapePoints = shape->GetControlPoints();
    FbxArray<int> indices;
    const bool changed =
        CollectChangedShapePoints(points, count, shapePoints, shape->GetControlPointsCount(), indices);
    // The list holds at least index 0 unless even that could not be added, so an empty list means
    // that memory ran out. An error recorded earlier is kept.
    if (indices.GetCount() == 0 && !mStatus->Error())
        mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Shape");
    file.FieldWriteString(name ? name : "");
    file.FieldWriteBlockBegin();
    Fbx5WriteInts(file, "Indexes", indices.GetArray(), indices.GetCount());
    const FbxVector4 zero(0.0, 0.0, 0.0, 0.0);
    file.FieldWriteBegin("Vertices");
    for (int i = 0; i < indices.GetCount(); ++i) {
        const int k = indices[i];
        // Both points go through the pivot before they are subtracted, so its translation cancels.
        // With a pivot that moves by (10, 0, 0), a point going from (1, 2, 3) to (1, 2, 5) becomes
        // (11, 2, 3) and (11, 2, 5), and the offset is (0, 0, 2). When changed is true both arrays
        // exist with equal length, so k is valid in each.
        Fbx5WriteXyz(file, changed ? Fbx5Delta(Fbx5InPivot(pivot, shapePoints[k]), Fbx5InPivot(pivot, points[k])) : zero);
    }
    file.FieldWriteEnd();
    // Only shapes of meshes carry normals; those of NURBS and patches end after their vertices.
    if (FbxCast<FbxMesh>(geometry)) {
        // The shape's normals are looked up only if the base has usable ones, as an offset needs
        // both. Missing either, the field is still filled with zeros, one triple per index.
        FbxLayerElementNormal* base = changed ? Fbx5PointNormals(geometry, count) : nullptr;
        FbxLayerElementNormal* target = base ? Fbx5PointNormals(shape, count) : nullptr;
        FbxLockedLayerValues<FbxVector4> baseNormals, targetNormals;
        if (target) {
            baseNormals.Lock(base->GetDirectArray());
            targetNormals.Lock(target->GetDirectArray());
        }
        // The counts are checked again on the locked data, because k may be as large as count - 1
        // in both arrays.
        const bool both = target && baseNormals.Count() == count && targetNormals.Count() == count;
        file.FieldWriteBegin("Normals");
        for (int i = 0; i < indices.GetCount(); ++i) {
            const int k = indices[i];
            // The full pivot can be used here, unlike in WriteNormals: the translation is added to
            // both normals and drops out of the difference, which leaves only the rotation block's
            // effect.
            Fbx5WriteXyz(file, both ? Fbx5Delta(Fbx5InPivot(pivot, targetNormals.Data()[k]),
                                              Fbx5InPivot(pivot, baseNormals.Data()[k]))
                                    : zero);
        }
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void FbxWriterFbx5::WriteNurbs(FbxNode* node) {
    // Holds a temporary that this function must destroy, apart from nurbs, which may point to the
    // node's own geometry. Only copy is handed to the cleanup at the end.
    FbxNurbs* copy = nullptr;
    FbxNurbs* nurbs = nullptr;
    FbxNurbsSurface* surface = node ? FbxCast<FbxNurbsSurface>(node->GetNodeAttribute()) : nullptr;
    if (surface) {
        // A surface is written from its conversion, made for the write alone.
        FbxGeometryConverter converter(mManager);
        copy = converter.ConvertNurbsSurfaceToNurbs(surface);
        if (!copy && !mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        nurbs = copy;
    } else {
        // May put a temporary into copy, so the cleanup at the end covers this branch as well as
        // the conversion above.
        nurbs = FbxNurbsForWrite(mManager, node ? node->GetNurbs() : nullptr, *mStatus, copy);
    }
    // Wrapped in a condition instead of returning early, so that the cleanup below is reached even
    // when there is nothing to write.
    if (nurbs && nurbs->GetControlPointsCount() > 0) {
        FbxFieldFile& file = *mFieldFile;
        FbxAffineMatrix pivot;
        nurbs->GetPivot(pivot);
        file.FieldWriteNamedString("Type", "Nurb");
        WriteGeometryCommon(node, nurbs, pivot);
        file.FieldWriteNamedInt("NurbVersion", 100);
        FbxWriteSurfaceLayoutFields(file, FbxSurfaceLayoutOf(*nurbs, "NurbOrder"));
        // NURBS points keep their weight as a fourth number, unlike mesh vertices and patch
        // points.
        Fbx5WritePoints(file, "Points", nurbs, pivot, true);
        // The multiplicities have one entry per control point in each direction and so use the U
        // and V counts, while the knot vectors have lengths of their own.
        Fbx5WriteInts(file, "MultiplicityU", nurbs->GetUMultiplicityVector(), nurbs->GetUCount());
        Fbx5WriteInts(file, "MultiplicityV", nurbs->GetVMultiplicityVector(), nurbs->GetVCount());
        Fbx5WriteDoubles(file, "KnotVectorU", nurbs->GetUKnotVector(), nurbs->GetUKnotCount());
        Fbx5WriteDoubles(file, "KnotVectorV", nurbs->GetVKnotVector(), nurbs->GetVKnotCount());
        // Here Materials is a single number, the count of the node's materials. In a mesh the
        // field of the same name holds a list of indices.
        file.FieldWriteNamedInt("Materials", nurbs->GetNodeMaterialCount(0, node));
    }
    FbxDestroyFlippedCopy(copy);
}

void FbxWriterFbx5::WritePatch(FbxNode* node) {
    FbxPatch* patch = node ? node->GetPatch() : nullptr;
    // Nothing is written for a patch without control points, not even its Type field.
    if (!patch || patch->GetControlPointsCount() <= 0) return;
    FbxFieldFile& file = *mFieldFile;
    FbxAffineMatrix pivot;
    patch->GetPivot(pivot);
    file.FieldWriteNamedString("Type", "Patch");
    WriteGeometryCommon(node, patch, pivot);
    file.FieldWriteNamedInt("PatchVersion", 100);
    FbxWritePatchLayoutFields(file, *patch);
    // The points are written without their weight, three numbers each, after the layout fields
    // that describe how they are arranged.
    Fbx5WritePoints(file, "Points", patch, pivot, false);
    file.FieldWriteNamedInt("Materials", patch->GetNodeMaterialCount(0, node));
}

}  // namespace orvan
