// The OBJ writer: its file, the scene's preparation, the node walk and the
// mesh groups (vertices, texture coordinates, normals, material switches and
// faces), and the registry's factory. The material library is in
// obj_material_library.cpp.
#include "writers/text/obj_writer.h"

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
#include "writers/text/text_deformation.h"
#include "writers/text/text_triangles.h"

namespace orvan {


namespace {

constexpr int kDiffuse = eFbxLayerElementTextureDiffuse;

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

// What one mesh shows of its layer 0: materials, diffuse textures and UVs,
// read from its triangles, the texture objects looked up on the mesh itself.
// The textures are the mesh's own diffuse texture element when it has one;
// otherwise each material's diffuse texture stands where a move of the
// textures into layer elements would put it, so the scene is never changed
// for the write.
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
    FbxLayerElementArrayTemplate<FbxVector2>* uvs;
    FbxLayerElementArrayTemplate<int>* uvIndices;
    FbxLayerElementArrayTemplate<int>* materialIndices;
    FbxLayerElementArrayTemplate<int>* textureIndices;

    MeshShading(FbxNode* n, FbxMesh* s, FbxMesh* faces) : node(n), source(s), mesh(faces) {
        const FbxLayer* layer = mesh->GetLayer(0);
        const FbxLayerElementMaterial* materials = layer ? layer->GetElementType4() : nullptr;
        const FbxLayerElementTexture* textures = layer ? layer->GetTextures(kDiffuse) : nullptr;
        const FbxLayerElementUV* uvElement = layer ? layer->GetUVs(kDiffuse) : nullptr;
        materialCount = node->GetMaterialCount();
        materialMapping = MappingOf(materials);
        materialIndices = nullptr;
        (void)mesh->GetMaterialIndices(&materialIndices);
        ownTextures = textures != nullptr;
        textureIndices = nullptr;
        if (ownTextures) {
            textureCount = source->GetLayerElementObjectCount(0, kDiffuse);
            textureMapping = MappingOf(textures);
            if (textureCount > 0) (void)mesh->GetTextureIndices(&textureIndices, kDiffuse);
        } else {
            textureCount = 0;
            for (int i = 0; i < materialCount && textureCount == 0; ++i)
                if (DiffuseTextureOf(node->GetMaterial(i))) textureCount = 1;
            textureMapping = materialMapping;
        }
        uvMapping = MappingOf(uvElement);
        uvs = nullptr;
        uvCount = mesh->GetTextureUV(&uvs, kDiffuse) && uvs ? uvs->RawCount() : 0;
        uvIndices = uvElement && uvElement->GetReferenceMode() != FbxLayerElement::eDirect
                        ? &uvElement->GetIndexArray()
                        : nullptr;
    }

    /// The node material of polygon `polygon` by the material mapping; null
    /// for another mapping or an index outside the materials.
    FbxSurfaceMaterial* PolygonMaterial(int polygon) const {
        switch (materialMapping) {
            case FbxLayerElement::eAllSame:
                return node->GetMaterial(materialCount - 1);
            case FbxLayerElement::eByPolygon:
                return node->GetMaterial(FbxTextIndexAt(materialIndices, polygon));
            case FbxLayerElement::eByControlPoint:
                return node->GetMaterial(FbxTextIndexAt(materialIndices, mesh->GetPolygonVertex(polygon, 0)));
            default:
                return nullptr;
        }
    }
    FbxTexture* OwnTexture(int index) const {
        return FbxCast<FbxTexture>(source->GetLayerElementObject(index, 0, kDiffuse));
    }
    /// The texture shown with `material` in uniform mode.
    FbxTexture* UniformTexture(const FbxSurfaceMaterial* material) const {
        if (textureCount == 0) return nullptr;
        return ownTextures ? OwnTexture(textureCount - 1) : DiffuseTextureOf(material);
    }
    /// The texture of polygon `polygon`, shown with `material`.
    FbxTexture* PolygonTexture(int polygon, const FbxSurfaceMaterial* material) const {
        if (textureCount == 0) return nullptr;
        if (!ownTextures) return DiffuseTextureOf(material);
        if (textureMapping == FbxLayerElement::eAllSame) return OwnTexture(textureCount - 1);
        if (textureMapping != FbxLayerElement::eByPolygon) return nullptr;
        const int index = FbxTextIndexAt(textureIndices, polygon);
        return index < 0 ? nullptr : OwnTexture(index);
    }

    /// The UV shown at vertex `position` of `polygon` (control point `point`):
    /// -1 when there is none in the array. A UV by polygon vertex without an
    /// index array is the polygon vertex's own.
    int UVIndex(int polygon, int position, int point, int polygonVertex) const {
        int index = -1;
        if (uvMapping == FbxLayerElement::eByControlPoint)
            index = uvIndices ? FbxTextIndexAt(uvIndices, point) : point;
        else if (uvMapping == FbxLayerElement::eByPolygonVertex)
            index = uvIndices ? mesh->GetTextureUVIndex(polygon, position, kDiffuse) : polygonVertex;
        return index >= 0 && index < uvCount ? index : -1;
    }
};

}  // namespace

FbxObjWriter::FbxObjWriter(FbxManager* manager, int writerId, FbxStatus* status)
    : FbxTextWriter(manager, writerId, status),
      mDeform(true),
      mHasMaterials(false),
      mMtlFailed(false),
      mWritten(false),
      mNextVertexIndex(1),
      mNextTextureCoordinateIndex(1),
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

bool FbxObjWriter::SceneHasMaterials(FbxNode* root) const {
    FbxArray<FbxNode*> pending;
    if (root && pending.Add(root) < 0) return false;
    while (pending.GetCount() > 0) {
        FbxNode* node = pending.RemoveLast();
        FbxNodeAttribute* attribute = node->GetNodeAttribute();
        if (IsGeometryForOutput(attribute)) {
            const auto* geometry = static_cast<FbxLayerContainer*>(attribute);
            if (geometry->GetNodeMaterialCount(0, node) > 0 ||
                geometry->GetLayerElementObjectCount(0, kDiffuse) > 0)
                return true;
        }
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            if (FbxNode* child = node->GetChild(i)) (void)pending.Add(child);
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
    mHasMaterials = SceneHasMaterials(scene->GetRootNode());

    mObjFile.Print("# \n");
    mObjFile.Print("# Calvorn OBJ file\n");
    mObjFile.Print("# Created with Morwend FBX\n");
    mObjFile.Print("# \n");
    bool ok = true;
    if (mHasMaterials) {
        if (CreateMaterialLibrary()) mObjFile.Print("mtllib %s\n\n", mMtlFileName.Buffer());
        FbxObjectName name("default");
        (void)mMaterialNames.Rename(&name);
        mDefaultMaterial = FbxSurfaceMaterial::Create(mManager, name.GetName());
        ok = mDefaultMaterial != nullptr;
    }
    if (ok) ok = WriteNodeTree(scene->GetRootNode());
    if (mDefaultMaterial) mDefaultMaterial->Destroy();
    mDefaultMaterial = nullptr;
    CloseMaterialLibrary(true);
    PostprocessScene(*scene);
    RestoreScene();
    mWritten = FinishWrite(ok && !mObjFile.Failed() && !mMtlFailed);
    return mWritten;
}

bool FbxObjWriter::WriteNodeTree(FbxNode* root) {
    // Depth first, children in order, without recursion: a deep chain of
    // nodes must not exhaust the stack.
    FbxArray<FbxNode*> pending;
    if (root && pending.Add(root) < 0) return false;
    while (pending.GetCount() > 0) {
        FbxNode* node = pending.RemoveLast();
        if (FbxMesh* mesh = FbxTextMeshOf(node)) {
            if (!WriteMesh(node, mesh)) return false;
        } else if (FbxWriterSurfaceMesh::IsSurfaceNode(node)) {
            // A NURBS or patch is written as its triangles.
            FbxWriterSurfaceMesh surface;
            if (!surface.Make(mManager, node)) return false;
            if (surface.GetMesh() && !WriteMesh(node, surface.GetMesh())) return false;
        }
        const int children = node->GetChildCount();
        if (children > 0 && !pending.Reserve(pending.GetCount() + children)) return false;
        for (int i = children - 1; i >= 0; --i)
            if (FbxNode* child = node->GetChild(i)) (void)pending.Add(child);
    }
    return true;
}

bool FbxObjWriter::WriteMesh(FbxNode* node, FbxMesh* source) {
    FbxTextTriangles triangles;
    if (!triangles.Make(mManager, source)) return false;
    FbxMesh* mesh = triangles.GetFaces();
    const MeshShading shading(node, source, mesh);
    const int polygons = mesh->GetPolygonCount();
    const int vertexBase = mNextVertexIndex;
    const FbxAffineMatrix global = FbxTextNodeGlobal(node, FbxTextGlobalRule::eEvaluated);
    const FbxAffineMatrix normalMatrix = global.Inverse().Transpose();

    mObjFile.Print("g %s\n", FbxTextLineSafe(node->GetName()).Buffer());

    FbxTextMeshPoints points;
    if (!points.Compute(source, global, mDeform, true, FbxTextGlobalRule::eEvaluated)) return false;
    const int count = points.GetCount();
    for (int k = 0; k < count; ++k) {
        const FbxVector4 p = global.MultT(points.GetPoints()[k]);
        mObjFile.Print("v %lf %lf %lf\n", p[0], p[1], p[2]);
    }
    mNextVertexIndex += count;

    // The texture-coordinate number of every polygon vertex (0: none), so a
    // face never names a "vt" line that was not written.
    FbxArray<int> uvNumbers;
    if (shading.uvCount > 0) {
        const int polygonVertices = mesh->GetPolygonVertexCount();
        if (!uvNumbers.Resize(polygonVertices)) return false;
        for (int i = 0; i < polygonVertices; ++i) uvNumbers[i] = 0;
        const int uvBase = mNextTextureCoordinateIndex;
        int written = 0;
        const bool whole = shading.textureCount == 0 || shading.textureMapping == FbxLayerElement::eAllSame;
        if (whole) {
            const FbxTexture* texture = shading.PolygonTexture(0, shading.PolygonMaterial(0));
            const bool swap = texture && texture->GetSwapUV();
            for (int i = 0; i < shading.uvCount; ++i) {
                const FbxVector2 uv = shading.uvs->GetAt(i);
                mObjFile.Print("vt %lf %lf\n", swap ? uv[1] : uv[0], swap ? uv[0] : uv[1]);
            }
            written = shading.uvCount;
        }
        for (int p = 0; p < polygons; ++p) {
            const FbxTexture* texture =
                whole ? nullptr : shading.PolygonTexture(p, shading.PolygonMaterial(p));
            if (!whole && (shading.textureMapping != FbxLayerElement::eByPolygon || !texture)) continue;
            const int start = mesh->GetPolygonVertexIndex(p);
            const int size = mesh->GetPolygonSize(p);
            for (int v = 0; v < size && start >= 0 && start + v < polygonVertices; ++v) {
                const int uv = shading.UVIndex(p, v, mesh->GetPolygonVertex(p, v), start + v);
                if (uv < 0) continue;
                if (whole) {
                    uvNumbers[start + v] = uvBase + uv;
                    continue;
                }
                const FbxVector2 value = shading.uvs->GetAt(uv);
                const bool swap = texture->GetSwapUV();
                mObjFile.Print("vt %lf %lf\n", swap ? value[1] : value[0], swap ? value[0] : value[1]);
                uvNumbers[start + v] = uvBase + written++;
            }
        }
        mNextTextureCoordinateIndex += written;
    }

    const FbxVector4* normals = points.GetNormals();
    for (int k = 0; normals && k < count; ++k) {
        FbxVector4 n = normalMatrix.MultT(normals[k]);
        n.Normalize();
        mObjFile.Print("vn %lf %lf %lf\n", n[0], n[1], n[2]);
    }

    const bool hasMaterials = shading.materialCount > 0;
    const bool hasTextures = shading.textureCount > 0;
    const bool perPolygon = (hasMaterials && shading.materialMapping != FbxLayerElement::eAllSame) ||
                            (hasTextures && shading.textureMapping != FbxLayerElement::eAllSame);
    if (!perPolygon && (hasMaterials || hasTextures)) {
        FbxSurfaceMaterial* material =
            hasMaterials ? node->GetMaterial(shading.materialCount - 1) : mDefaultMaterial;
        const MaterialRecord* entry =
            material ? SelectEntry(material, shading.UniformTexture(material)) : nullptr;
        if (material && !entry) return false;
        if (entry) mObjFile.Print("usemtl %s\n", entry->mName.Buffer());
    } else if (mHasMaterials && !hasMaterials && !hasTextures && mDefaultMaterial) {
        const MaterialRecord* entry = SelectEntry(mDefaultMaterial, nullptr);
        if (!entry) return false;
        mObjFile.Print("usemtl %s\n", entry->mName.Buffer());
    }

    FbxSurfaceMaterial* currentMaterial = nullptr;
    FbxTexture* currentTexture = nullptr;
    for (int p = 0; p < polygons; ++p) {
        const int size = mesh->GetPolygonSize(p);
        const int start = mesh->GetPolygonVertexIndex(p);
        // A polygon naming a point the mesh does not have would name a "v"
        // line of another mesh, or none.
        bool valid = size > 0 && start >= 0;
        for (int v = 0; valid && v < size; ++v) {
            const int point = mesh->GetPolygonVertex(p, v);
            valid = point >= 0 && point < count;
        }
        if (!valid) continue;
        if (perPolygon) {
            // An index outside the node's materials draws with none, as a
            // mesh without materials does.
            FbxSurfaceMaterial* material = hasMaterials ? shading.PolygonMaterial(p) : nullptr;
            if (!material) material = mDefaultMaterial;
            FbxTexture* texture = shading.PolygonTexture(p, material);
            if (material != currentMaterial || texture != currentTexture) {
                currentMaterial = material;
                currentTexture = texture;
                if (material) {
                    const MaterialRecord* entry = SelectEntry(material, texture);
                    if (!entry) return false;
                    mObjFile.Print("usemtl %s\n", entry->mName.Buffer());
                }
            }
        }
        mObjFile.Print("f");
        for (int v = 0; v < size; ++v) {
            const int number = mesh->GetPolygonVertex(p, v) + vertexBase;
            const int uv = uvNumbers.GetCount() > start + v ? uvNumbers[start + v] : 0;
            if (uv > 0 && normals)
                mObjFile.Print(" %d/%d/%d", number, uv, number);
            else if (uv > 0)
                mObjFile.Print(" %d/%d", number, uv);
            else if (normals)
                mObjFile.Print(" %d//%d", number, number);
            else
                mObjFile.Print(" %d", number);
        }
        mObjFile.Print("\n");
    }
    return true;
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
