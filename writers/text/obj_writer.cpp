// The OBJ writer: its file, the scene's preparation, the node walk and the
// mesh groups (vertices, texture coordinates, normals, material switches and
// faces), and the registry's factory. The material library is in
// obj_material_library.cpp.
#include "writers/text/obj_writer.h"

#include <algorithm>
#include <cstring>

#include "core/alloc.h"
#include "core/path.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "io/exporter.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/property.h"
#include "scene/scene.h"
#include "shading/surface_material.h"
#include "shading/texture.h"
#include "writers/common/surface_mesh.h"
#include "writers/common/text_pieces.h"
#include "writers/text/text_deformation.h"
#include "writers/text/text_triangles.h"

namespace orvan {


namespace {

constexpr int kDiffuse = eFbxLayerElementTextureDiffuse;
// Polygons between two looks at the pieces on the workers during a walk.
constexpr int kObjPollPolygons = 16384;

int MappingOf(const FbxLayerElement* element) {
    return element ? element->GetMappingMode() : FbxLayerElement::eNone;
}

bool IsGeometryForOutput(const FbxNodeAttribute* attribute) {
    if (!attribute) return false;
    const int type = attribute->GetAttributeType();
    return type == eFbxAttributeMesh || type == eFbxAttributeNurbs || type == eFbxAttributePatch;
}

// The texture a material shows on its diffuse colour: the first one
// connected there.
FbxTexture* DiffuseTextureOf(const FbxSurfaceMaterial* material) {
    if (!material) return nullptr;
    const FbxProperty channel = material->FindProperty("DiffuseColor");
    return channel.IsValid() ? FbxCast<FbxTexture>(channel.GetSrcObjectOfClass(FbxTexture::ClassId, 0))
                             : nullptr;
}

// The values of a layer-element array where they lie, read without its
// locks: nothing changes them while the save runs.
template <typename T>
const T* ValuesOf(FbxLayerElementArrayTemplate<T>* array) {
    FbxLayerElementArrayStorage* storage = array ? array->GetStorage() : nullptr;
    return storage && storage->GetValueSize() == sizeof(T) ? reinterpret_cast<const T*>(storage->Values()) : nullptr;
}

// Entry `index` of `values` (`count` of them); -1 outside.
int IndexIn(const int* values, int count, int index) {
    return values && index >= 0 && index < count ? values[index] : -1;
}

// What one mesh shows of its layer 0: materials, diffuse textures and UVs,
// read from its triangles, the texture objects looked up on the mesh itself.
// The textures are the mesh's own diffuse texture element when it has one;
// otherwise each material's diffuse texture stands where a move of the
// textures into layer elements would put it, so the scene is never changed
// for the write. Each node material and texture object is looked up once.
struct MeshShading {
    FbxNode* node;
    FbxMesh* source;
    FbxMesh* mesh;
    int materialCount;
    int materialMapping;
    bool ownTextures;
    int textureCount;
    int textureMapping;
    int uvMapping;
    int uvCount;
    const FbxVector2* uvs;
    // The UV element's index array, when it has one, and whether it names
    // the UVs by polygon vertex (index to direct).
    bool hasUvIndices;
    const int* uvIndices;
    int uvIndexCount;
    bool uvIndexToDirect;
    const int* materialIndices;
    int materialIndexCount;
    const int* textureIndices;
    int textureIndexCount;
    // The node materials, the diffuse texture of each, and the mesh's own
    // texture objects, by index.
    FbxArray<FbxSurfaceMaterial*> materials;
    FbxArray<FbxTexture*> materialTextures;
    FbxArray<FbxTexture*> textures;
    bool ok;

    MeshShading(FbxNode* n, FbxMesh* s, FbxMesh* faces) : node(n), source(s), mesh(faces), ok(true) {
        const FbxLayer* layer = mesh->GetLayer(0);
        const FbxLayerElementMaterial* materialElement = layer ? layer->GetElementType4() : nullptr;
        const FbxLayerElementTexture* textureElement = layer ? layer->GetTextures(kDiffuse) : nullptr;
        const FbxLayerElementUV* uvElement = layer ? layer->GetUVs(kDiffuse) : nullptr;
        materialCount = node->GetMaterialCount();
        materialMapping = MappingOf(materialElement);
        FbxLayerElementArrayTemplate<int>* indices = nullptr;
        (void)mesh->GetMaterialIndices(&indices);
        materialIndices = ValuesOf(indices);
        materialIndexCount = materialIndices ? indices->RawCount() : 0;
        ok = materialCount < 1 || (materials.Reserve(materialCount) && materialTextures.Reserve(materialCount));
        for (int i = 0; ok && i < materialCount; ++i) {
            (void)materials.Add(node->GetMaterial(i));  // room was reserved
            (void)materialTextures.Add(DiffuseTextureOf(materials[i]));
        }
        ownTextures = textureElement != nullptr;
        textureIndices = nullptr;
        textureIndexCount = 0;
        if (ownTextures) {
            textureCount = source->GetLayerElementObjectCount(0, kDiffuse);
            textureMapping = MappingOf(textureElement);
            indices = nullptr;
            if (textureCount > 0 && mesh->GetTextureIndices(&indices, kDiffuse)) {
                textureIndices = ValuesOf(indices);
                textureIndexCount = textureIndices ? indices->RawCount() : 0;
            }
            ok = ok && (textureCount < 1 || textures.Reserve(textureCount));
            for (int i = 0; ok && i < textureCount; ++i) (void)textures.Add(OwnTextureLookup(i));
        } else {
            textureCount = 0;
            for (int i = 0; i < materialCount && textureCount == 0; ++i)
                if (materialTextures.GetCount() > i && materialTextures[i]) textureCount = 1;
            textureMapping = materialMapping;
        }
        uvMapping = MappingOf(uvElement);
        FbxLayerElementArrayTemplate<FbxVector2>* uvArray = nullptr;
        uvCount = mesh->GetTextureUV(&uvArray, kDiffuse) && uvArray ? uvArray->RawCount() : 0;
        uvs = ValuesOf(uvArray);
        if (!uvs) uvCount = 0;
        // An element that is not direct looks its UVs up through its index
        // array, even an empty one.
        hasUvIndices = uvElement && uvElement->GetReferenceMode() != FbxLayerElement::eDirect;
        uvIndices = nullptr;
        uvIndexCount = 0;
        uvIndexToDirect = false;
        if (hasUvIndices) {
            auto& uvIndexArray = const_cast<FbxLayerElementUV*>(uvElement)->GetIndexArray();
            uvIndices = ValuesOf(&uvIndexArray);
            uvIndexCount = uvIndices ? uvIndexArray.RawCount() : 0;
            uvIndexToDirect = uvElement->GetReferenceMode() == FbxLayerElement::eIndexToDirect;
        }
    }

    FbxSurfaceMaterial* Material(int index) const {
        return index >= 0 && index < materials.GetCount() ? materials[index] : nullptr;
    }
    FbxTexture* OwnTextureLookup(int index) const {
        return FbxCast<FbxTexture>(source->GetLayerElementObject(index, 0, kDiffuse));
    }
    FbxTexture* OwnTexture(int index) const {
        return index >= 0 && index < textures.GetCount() ? textures[index] : OwnTextureLookup(index);
    }
    /// The diffuse texture of `material`: a node material's is known.
    FbxTexture* TextureOf(const FbxSurfaceMaterial* material) const {
        for (int i = 0; i < materials.GetCount(); ++i)
            if (materials[i] == material) return materialTextures[i];
        return DiffuseTextureOf(material);
    }

    /// The index of the node material of `polygon` by the material mapping;
    /// -1 for another mapping or an index outside the materials.
    int PolygonMaterialIndex(int polygon) const {
        switch (materialMapping) {
            case FbxLayerElement::eAllSame:
                return materialCount - 1;
            case FbxLayerElement::eByPolygon:
                return IndexIn(materialIndices, materialIndexCount, polygon);
            case FbxLayerElement::eByControlPoint:
                return IndexIn(materialIndices, materialIndexCount, mesh->GetPolygonVertex(polygon, 0));
            default:
                return -1;
        }
    }
    FbxSurfaceMaterial* PolygonMaterial(int polygon) const { return Material(PolygonMaterialIndex(polygon)); }
    /// The texture shown with `material` in uniform mode.
    FbxTexture* UniformTexture(const FbxSurfaceMaterial* material) const {
        if (textureCount == 0) return nullptr;
        return ownTextures ? OwnTexture(textureCount - 1) : TextureOf(material);
    }
    /// The texture of `polygon`, shown with the node material of index
    /// `materialIndex` (-1: `material`, none of them).
    FbxTexture* PolygonTexture(int polygon, int materialIndex, const FbxSurfaceMaterial* material) const {
        if (textureCount == 0) return nullptr;
        if (!ownTextures)
            return materialIndex >= 0 && materialIndex < materialTextures.GetCount() ? materialTextures[materialIndex]
                                                                                      : TextureOf(material);
        if (textureMapping == FbxLayerElement::eAllSame) return OwnTexture(textureCount - 1);
        if (textureMapping != FbxLayerElement::eByPolygon) return nullptr;
        const int index = IndexIn(textureIndices, textureIndexCount, polygon);
        return index < 0 ? nullptr : OwnTexture(index);
    }

    /// The UV shown at vertex `position` of `polygon` (control point `point`,
    /// polygon vertex `polygonVertex`): -1 when there is none in the array.
    /// A UV by polygon vertex without an index array is the polygon vertex's own.
    int UVIndex(int position, int point, int polygonVertex) const {
        int index = -1;
        if (uvMapping == FbxLayerElement::eByControlPoint)
            index = hasUvIndices ? IndexIn(uvIndices, uvIndexCount, point) : point;
        else if (uvMapping == FbxLayerElement::eByPolygonVertex)
            index = !hasUvIndices ? polygonVertex
                    : uvIndexToDirect && position >= 0 ? IndexIn(uvIndices, uvIndexCount, polygonVertex)
                                                       : -1;
        return index >= 0 && index < uvCount ? index : -1;
    }
};

// ---- The records of a group, made on any thread

// "x y z" of a point or direction, each "%lf", after `prefix`; false when
// `end - at` cannot hold it.
bool ObjPutTriple(char*& at, const char* end, const char* prefix, size_t prefixSize, const double v[3]) {
    const size_t need = prefixSize + 3 * (kFbxTextFixedRoom + 1);
    if (static_cast<size_t>(end - at) < need) return false;
    std::memcpy(at, prefix, prefixSize);
    at += prefixSize;
    at += FbxTextFixed(at, v[0]);
    *at++ = ' ';
    at += FbxTextFixed(at, v[1]);
    *at++ = ' ';
    at += FbxTextFixed(at, v[2]);
    *at++ = '\n';
    return true;
}

// The "v" lines: each point deformed as asked, placed by the node's global
// transform; or the "vn" lines: each normal turned by the transpose of its
// inverse, normalised.
struct ObjPointLines {
    const FbxTextDeformer* deformer;
    FbxAffineMatrix transform;
    bool normals;
};

size_t ObjPointText(const void* context, int64_t first, int64_t count, char* out, size_t room, void* scratch,
                 int64_t* done) {
    const auto& lines = *static_cast<const ObjPointLines*>(context);
    char* at = out;
    char* const end = out + room;
    int64_t made = 0;
    while (made < count) {
        const int block = static_cast<int>(std::min<int64_t>(FbxTextDeformer::kBlockPoints, count - made));
        const FbxVector4* points = nullptr;
        const FbxVector4* normals = nullptr;
        lines.deformer->Deform(static_cast<int>(first + made), block, scratch, &points,
                               lines.normals ? &normals : nullptr);
        for (int b = 0; b < block; ++b) {
            double v[3];
            FbxTextPlace(lines.transform, lines.normals ? normals[b] : points[b], v);
            if (lines.normals) FbxTextNormalize(v);
            const bool put = lines.normals ? ObjPutTriple(at, end, "vn ", 3, v) : ObjPutTriple(at, end, "v ", 2, v);
            if (!put) {
                *done = made + b;
                return static_cast<size_t>(at - out);
            }
        }
        made += block;
    }
    *done = made;
    return static_cast<size_t>(at - out);
}

// The "vt" lines of every UV of the array, swapped as asked.
struct ObjUvLines {
    const FbxVector2* uvs;
    bool swap;
};

size_t ObjUvText(const void* context, int64_t first, int64_t count, char* out, size_t room, void*, int64_t* done) {
    const auto& lines = *static_cast<const ObjUvLines*>(context);
    char* at = out;
    char* const end = out + room;
    int64_t i = 0;
    for (; i < count; ++i) {
        if (static_cast<size_t>(end - at) < 5 + 2 * (kFbxTextFixedRoom + 1)) break;
        const FbxVector2& uv = lines.uvs[first + i];
        std::memcpy(at, "vt ", 3);
        at += 3;
        at += FbxTextFixed(at, lines.swap ? uv[1] : uv[0]);
        *at++ = ' ';
        at += FbxTextFixed(at, lines.swap ? uv[0] : uv[1]);
        *at++ = '\n';
    }
    *done = i;
    return static_cast<size_t>(at - out);
}

// The UVs of the polygons with a texture of their own, by polygon (the
// textures by polygon): each such polygon lists the UVs of its vertices that
// have one, swapped as its texture asks, and the faces count through that
// list. Each polygon's flags (1: it has a texture, 2: swapped), and the
// listed UVs before every kListChunk-th polygon, so that a run of polygons
// starting anywhere finds its first number.
struct ObjUvList {
    static constexpr int kListChunk = 256;
    const FbxMesh* mesh;
    const MeshShading* shading;
    const uint8_t* flags;
    const int* before;  // one per chunk of polygons

    // The UVs polygon `p` lists, each in `uvs` when not null.
    int Listed(int p, int* uvs) const {
        if (!(flags[p] & 1)) return 0;
        const int start = mesh->GetPolygonVertexIndex(p);
        const int size = mesh->GetPolygonSize(p);
        const int polygonVertices = mesh->GetPolygonVertexCount();
        // UVs by polygon vertex without an index array: each vertex in both
        // arrays has the UV of its own number.
        if (!uvs && shading->uvMapping == FbxLayerElement::eByPolygonVertex && !shading->hasUvIndices) {
            if (start < 0 || size <= 0) return 0;
            const int end = std::min(start + size, std::min(polygonVertices, shading->uvCount));
            return end > start ? end - start : 0;
        }
        const int* vertices = mesh->GetPolygonVertices();
        int listed = 0;
        for (int v = 0; v < size && start >= 0 && start + v < polygonVertices; ++v) {
            const int uv = shading->UVIndex(v, vertices[start + v], start + v);
            if (uv < 0) continue;
            if (uvs) uvs[v] = uv;
            ++listed;
        }
        return listed;
    }
    // The UVs listed before polygon `p`.
    int ListedBefore(int p) const {
        int listed = before[p / kListChunk];
        for (int q = p / kListChunk * kListChunk; q < p; ++q) listed += Listed(q, nullptr);
        return listed;
    }
};

size_t ObjUvListText(const void* context, int64_t first, int64_t count, char* out, size_t room, void*,
                     int64_t* done) {
    const auto& list = *static_cast<const ObjUvList*>(context);
    const FbxVector2* uvs = list.shading->uvs;
    char* at = out;
    char* const end = out + room;
    int64_t i = 0;
    for (; i < count; ++i) {
        const int p = static_cast<int>(first + i);
        if (!(list.flags[p] & 1)) continue;
        const int size = list.mesh->GetPolygonSize(p);
        if (static_cast<size_t>(end - at) < static_cast<size_t>(size) * (5 + 2 * (kFbxTextFixedRoom + 1))) break;
        const bool swap = (list.flags[p] & 2) != 0;
        const int start = list.mesh->GetPolygonVertexIndex(p);
        const int polygonVertices = list.mesh->GetPolygonVertexCount();
        const int* vertices = list.mesh->GetPolygonVertices();
        for (int v = 0; v < size && start >= 0 && start + v < polygonVertices; ++v) {
            const int uv = list.shading->UVIndex(v, vertices[start + v], start + v);
            if (uv < 0) continue;
            std::memcpy(at, "vt ", 3);
            at += 3;
            at += FbxTextFixed(at, swap ? uvs[uv][1] : uvs[uv][0]);
            *at++ = ' ';
            at += FbxTextFixed(at, swap ? uvs[uv][0] : uvs[uv][1]);
            *at++ = '\n';
        }
    }
    *done = i;
    return static_cast<size_t>(at - out);
}

// A switch of material entry before a polygon's face.
struct ObjEntrySwitch {
    int polygon;
    const char* name;
    size_t length;
};

// The "f" lines of the triangles, with the "usemtl" lines in front of the
// faces that change the entry.
struct ObjFaceLines {
    const FbxMesh* mesh;
    const MeshShading* shading;
    const int* vertices;  // the polygon vertices
    int vertexCount;
    int pointCount;
    int vertexBase;
    int uvBase;
    bool uvs;               // UV numbers from the whole UV array
    const ObjUvList* list;  // else from the list, when there is one
    bool normals;
    const ObjEntrySwitch* switches;
    int switchCount;
};

size_t ObjFaceText(const void* context, int64_t first, int64_t count, char* out, size_t room, void*, int64_t* done) {
    const auto& lines = *static_cast<const ObjFaceLines*>(context);
    const MeshShading& shading = *lines.shading;
    char* at = out;
    char* const end = out + room;
    // The first switch at or after the first polygon.
    int next = 0, high = lines.switchCount;
    while (next < high) {
        const int mid = next + (high - next) / 2;
        if (lines.switches[mid].polygon < first)
            next = mid + 1;
        else
            high = mid;
    }
    // The next listed UV's number.
    int listed = lines.list ? lines.uvBase + lines.list->ListedBefore(static_cast<int>(first)) : 0;
    int64_t i = 0;
    for (; i < count; ++i) {
        const int p = static_cast<int>(first + i);
        const int size = lines.mesh->GetPolygonSize(p);
        const int start = lines.mesh->GetPolygonVertexIndex(p);
        const bool switches = next < lines.switchCount && lines.switches[next].polygon == p;
        const size_t need = (switches ? lines.switches[next].length + 8 : 0) + 2 +
                            static_cast<size_t>(size > 0 ? size : 0) * (3 * (kFbxDecimalTextRoom + 1) + 1);
        if (static_cast<size_t>(end - at) < need) break;
        // A polygon naming a point the mesh does not have would name a "v"
        // line of another mesh, or none.
        bool valid = size > 0 && start >= 0 && start <= lines.vertexCount - size;
        for (int v = 0; valid && v < size; ++v) {
            const int point = lines.vertices[start + v];
            valid = point >= 0 && point < lines.pointCount;
        }
        if (switches) {
            std::memcpy(at, "usemtl ", 7);
            at += 7;
            std::memcpy(at, lines.switches[next].name, lines.switches[next].length);
            at += lines.switches[next].length;
            *at++ = '\n';
            ++next;
        }
        if (!valid) {
            // Its listed UVs are counted all the same.
            if (lines.list) listed += lines.list->Listed(p, nullptr);
            continue;
        }
        const bool textured = lines.list && (lines.list->flags[p] & 1);
        *at++ = 'f';
        for (int v = 0; v < size; ++v) {
            const int point = lines.vertices[start + v];
            const int number = point + lines.vertexBase;
            int uv = 0;
            if (lines.uvs || textured) {
                const int index = shading.UVIndex(v, point, start + v);
                if (index >= 0) uv = lines.uvs ? lines.uvBase + index : listed++;
            }
            *at++ = ' ';
            at += FbxTextDecimal(at, number);
            if (uv > 0 || lines.normals) *at++ = '/';
            if (uv > 0) at += FbxTextDecimal(at, uv);
            if (lines.normals) {
                *at++ = '/';
                at += FbxTextDecimal(at, number);
            }
        }
        *at++ = '\n';
    }
    *done = i;
    return static_cast<size_t>(at - out);
}

}  // namespace

FbxObjWriter::FbxObjWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxTextWriter(manager, writerId, status),
      mDeform(true),
      mHasMaterials(false),
      mMtlFailed(false),
      mWritten(false),
      mNextVertexIndex(1),
      mNextTextureCoordinateIndex(1),
      mText(nullptr),
      mDefaultMaterial(nullptr) {}

FbxObjWriter::~FbxObjWriter() {
    if (mObjFile.IsOpen()) (void)mObjFile.Close(false);
    mObjFileName.Clear();
    CloseMaterialLibrary(false);
}

// ---- File

bool FbxObjWriter::FileCreate(const char* fileName) {
    if (mObjFile.IsOpen()) (void)FileClose();
    mObjFileName = CreateTarget(mObjFile, fileName, true);
    mWritten = false;
    return !mObjFileName.IsEmpty();
}

bool FbxObjWriter::FileClose() {
    mObjFileName.Clear();
    if (!mObjFile.IsOpen()) return true;
    const bool keep = mWritten;
    mWritten = false;
    const bool closed = mObjFile.Close(keep);
    // The library and the texture copies belong to this file: none of them
    // stays without it.
    if (!keep || !closed) mOutput.Abandon();
    if (!closed && keep) return Fail(FbxStatus::UnknownError, "File not written");
    return true;
}

bool FbxObjWriter::IsFileOpen() {
    return mObjFile.IsOpen();
}

// ---- Scene preparation

bool FbxObjWriter::PreprocessScene(FbxScene& scene) {
    return RenameScene(scene);
}

bool FbxObjWriter::PostprocessScene(FbxScene&) {
    return true;
}

bool FbxObjWriter::SceneHasMaterials(const FbxArray<FbxNode*>& nodes) const {
    for (int i = 0; i < nodes.GetCount(); ++i) {
        FbxNode* node = nodes[i];
        FbxNodeAttribute* attribute = node->GetNodeAttribute();
        if (IsGeometryForOutput(attribute)) {
            const auto* geometry = static_cast<FbxLayerContainer*>(attribute);
            if (geometry->GetNodeMaterialCount(0, node) > 0 ||
                geometry->GetLayerElementObjectCount(0, kDiffuse) > 0)
                return true;
        }
    }
    return false;
}

// ---- Write

bool FbxObjWriter::Write(FbxDocument* document) {
    mWritten = false;
    FbxScene* scene = CheckDocument(document, mObjFile.IsOpen());
    if (!scene) return false;
    // One Write numbers one whole file.
    mNextVertexIndex = 1;
    mNextTextureCoordinateIndex = 1;
    mMtlFailed = false;
    mMaterialNames.Clear();
    if (!PreprocessScene(*scene)) return false;
    if (mIOSettings) {
        // Every mesh is written as triangles; the option is read as the format has it.
        (void)mIOSettings->GetBoolProp(obj_option::kTriangulate, true);
        mDeform = mIOSettings->GetBoolProp(obj_option::kDeformation, true);
    }
    // The nodes of the meshes, NURBS and patches, in the order they are
    // written, found in one walk of the tree.
    static constexpr int kWrittenTypes[] = {eFbxAttributeMesh, eFbxAttributeNurbs, eFbxAttributePatch};
    FbxArray<FbxNode*> written;
    int walked = 0;
    bool ok = FbxTextListNodes(scene->GetRootNode(), true, kWrittenTypes, 3, written, walked);
    mHasMaterials = ok && SceneHasMaterials(written);

    FbxTextPieces text(mObjFile);
    mText = &text;
    text.Write("# \n# Calvorn OBJ file\n# Created with Morwend FBX\n# \n");
    if (mHasMaterials) {
        if (CreateMaterialLibrary()) text.Print("mtllib %s\n\n", mMtlFileName.Buffer());
        FbxObjectName name("default");
        (void)mMaterialNames.Rename(&name);
        mDefaultMaterial = FbxSurfaceMaterial::Create(mManager, name.GetName());
        ok = mDefaultMaterial != nullptr;
    }
    if (ok) ok = WriteNodes(written);
    // Every worker is joined before the scene is put back.
    ok = text.Finish() && ok;
    mText = nullptr;
    if (mDefaultMaterial) mDefaultMaterial->Destroy();
    mDefaultMaterial = nullptr;
    CloseMaterialLibrary(true);
    PostprocessScene(*scene);
    RestoreScene();
    mWritten = FinishWrite(ok && !mObjFile.Failed() && !mMtlFailed);
    return mWritten;
}

bool FbxObjWriter::WriteNodes(const FbxArray<FbxNode*>& nodes) {
    // A NURBS or patch is written as its triangles.
    bool none = false;
    for (int i = 0; i < nodes.GetCount(); ++i)
        if (!FbxTextWriteNodeMesh(mManager, nodes[i], none,
                                  [this](FbxNode* node, FbxMesh* mesh) { return WriteMesh(node, mesh); }))
            return false;
    return true;
}

bool FbxObjWriter::WriteMesh(FbxNode* node, FbxMesh* source) {
    FbxTextTriangles triangles;
    if (!triangles.Make(mManager, source)) return false;
    FbxMesh* mesh = triangles.GetFaces();
    const MeshShading shading(node, source, mesh);
    if (!shading.ok) return false;
    FbxTextPieces& text = *mText;
    const int polygons = mesh->GetPolygonCount();
    const int vertexBase = mNextVertexIndex;
    const FbxAffineMatrix global = FbxTextNodeGlobal(node);

    text.Print("g %s\n", FbxTextLineSafe(node->GetName()).Buffer());

    FbxTextDeformer deformer;
    if (!deformer.Prepare(source, global, mDeform, true)) return false;
    // The runs queued below read the deformer, the shading and the lists
    // made here: none of them goes before the runs are written.
    auto fail = [&text] {
        (void)text.Flush();
        return false;
    };
    const int count = deformer.GetCount();
    const ObjPointLines points{&deformer, global, false};
    if (!text.Records(&ObjPointText, &points, count, 64)) return fail();
    mNextVertexIndex += count;

    const bool hasMaterials = shading.materialCount > 0;
    const bool hasTextures = shading.textureCount > 0;
    const bool perPolygon = (hasMaterials && shading.materialMapping != FbxLayerElement::eAllSame) ||
                            (hasTextures && shading.textureMapping != FbxLayerElement::eAllSame);
    // The texture coordinates: the whole UV array, or (with textures by
    // polygon) the list of the textured polygons' UVs. Without a texture by
    // polygon, or with another texture mapping, none is written.
    const int uvBase = mNextTextureCoordinateIndex;
    const bool whole = shading.textureCount == 0 || shading.textureMapping == FbxLayerElement::eAllSame;
    const bool listed = shading.uvCount > 0 && !whole && shading.textureMapping == FbxLayerElement::eByPolygon;

    // One walk over the polygons: where the entry changes between the faces
    // (the entries are made, and written to the library, in the order of
    // first use) and what the list holds.
    const int polygonVertexCount = mesh->GetPolygonVertexCount();
    const int* polygonVertices = mesh->GetPolygonVertices();
    FbxArray<ObjEntrySwitch> switches;
    FbxArray<uint8_t> flags;
    FbxArray<int> before;
    int listedUVs = 0;
    if (listed && (!flags.Resize(polygons) || !before.Resize(polygons / ObjUvList::kListChunk + 1))) return fail();
    const ObjUvList list{mesh, &shading, flags.GetArray(), before.GetArray()};
    FbxSurfaceMaterial* currentMaterial = nullptr;
    FbxTexture* currentTexture = nullptr;
    // A texture's flags, read again only where the texture changes.
    const FbxTexture* flagged = nullptr;
    uint8_t flaggedBits = 0;
    for (int p = 0; (perPolygon || listed) && p < polygons; ++p) {
        // The points queued above are made and written meanwhile.
        if (p % kObjPollPolygons == kObjPollPolygons - 1) text.Poll();
        const int materialIndex = shading.PolygonMaterialIndex(p);
        FbxTexture* texture = shading.PolygonTexture(p, materialIndex, shading.Material(materialIndex));
        if (listed) {
            if (p % ObjUvList::kListChunk == 0) before[p / ObjUvList::kListChunk] = listedUVs;
            if (texture != flagged || p == 0) {
                flagged = texture;
                flaggedBits = texture ? static_cast<uint8_t>(1 | (texture->GetSwapUV() ? 2 : 0)) : 0;
            }
            flags[p] = flaggedBits;
            listedUVs += list.Listed(p, nullptr);
        }
        if (!perPolygon) continue;
        const int size = mesh->GetPolygonSize(p);
        const int start = mesh->GetPolygonVertexIndex(p);
        bool valid = size > 0 && start >= 0 && start <= polygonVertexCount - size;
        for (int v = 0; valid && v < size; ++v) {
            const int point = polygonVertices[start + v];
            valid = point >= 0 && point < count;
        }
        if (!valid) continue;
        // An index outside the node's materials draws with none, as a mesh
        // without materials does.
        FbxSurfaceMaterial* material = hasMaterials ? shading.Material(materialIndex) : nullptr;
        if (!material) material = mDefaultMaterial;
        if (material == currentMaterial && texture == currentTexture) continue;
        currentMaterial = material;
        currentTexture = texture;
        if (!material) continue;
        const MaterialRecord* entry = SelectEntry(material, texture);
        if (!entry ||
            switches.Add(ObjEntrySwitch{p, entry->mName.Buffer(), static_cast<size_t>(entry->mName.GetLen())}) < 0)
            return fail();
    }

    ObjUvLines uvLines{shading.uvs, false};
    if (shading.uvCount > 0 && whole) {
        const FbxTexture* texture =
            shading.PolygonTexture(0, shading.PolygonMaterialIndex(0), shading.PolygonMaterial(0));
        uvLines.swap = texture && texture->GetSwapUV();
        if (!text.Records(&ObjUvText, &uvLines, shading.uvCount, 48)) return fail();
        mNextTextureCoordinateIndex += shading.uvCount;
    } else if (listed) {
        if (!text.Records(&ObjUvListText, &list, polygons, 160)) return fail();
        mNextTextureCoordinateIndex += listedUVs;
    }

    const ObjPointLines normals{&deformer, global.Inverse().Transpose(), true};
    if (deformer.HasNormals() && !text.Records(&ObjPointText, &normals, count, 64)) return fail();

    if (!perPolygon && (hasMaterials || hasTextures)) {
        FbxSurfaceMaterial* material =
            hasMaterials ? shading.Material(shading.materialCount - 1) : mDefaultMaterial;
        const MaterialRecord* entry =
            material ? SelectEntry(material, shading.UniformTexture(material)) : nullptr;
        if (material && !entry) return fail();
        if (entry) text.Print("usemtl %s\n", entry->mName.Buffer());
    } else if (mHasMaterials && !hasMaterials && !hasTextures && mDefaultMaterial) {
        const MaterialRecord* entry = SelectEntry(mDefaultMaterial, nullptr);
        if (!entry) return fail();
        text.Print("usemtl %s\n", entry->mName.Buffer());
    }

    ObjFaceLines faces{mesh, &shading, polygonVertices, polygonVertexCount, count, vertexBase, uvBase,
                       shading.uvCount > 0 && whole, listed ? &list : nullptr, deformer.HasNormals(),
                       switches.GetArray(), switches.GetCount()};
    // A triangle's line as long as its numbers may make it sizes the pieces.
    auto digits = [](int64_t n) {
        size_t d = 1;
        for (; n >= 10; n /= 10) ++d;
        return d;
    };
    const size_t faceBytes = 2 + 3 * (3 + 2 * digits(vertexBase + count) + digits(uvBase + std::max(shading.uvCount, listedUVs) + 1)) + 8;
    if (!text.Records(&ObjFaceText, &faces, polygons, faceBytes)) return fail();
    // The runs read the mesh, the shading and the lists above.
    return text.Flush();
}

// ---- Factory

FbxWriter* FbxObjWriterCreate(FbxManager* manager, FbxExporter* exporter, int pluginFormat,
                              int registryIndex) {
    FbxStatus* status = exporter ? &exporter->GetStatus() : nullptr;
    if (pluginFormat != 0 || !status) return nullptr;
    FbxObjWriter* writer = FbxConstructNew<FbxObjWriter>(manager, registryIndex, status);
    if (writer) writer->SetIOSettings(exporter->GetIOSettings());
    return writer;
}

}  // namespace orvan
