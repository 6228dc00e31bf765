// The geometry elements of library_geometries: a mesh's positions, normals,
// texture coordinates and vertex colours as sources, its `vertices`, and one
// primitive element per material; and the geometries of morph targets,
// written once after the nodes.
#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/number_format.h"
#include "core/string_list.h"
#include "core/vector.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/layer_element_array.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "object/value_types.h"
#include "shading/file_texture.h"
#include "shading/material_converter.h"
#include "shading/surface_material.h"
#include "writers/collada/collada_elements.h"
#include "writers/collada/collada_stream.h"
#include "writers/collada/collada_text.h"
#include "writers/collada/collada_writer.h"
#include "writers/common/layer_layout.h"
#include "writers/common/scene_changes.h"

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

bool AllTriangles(const FbxMesh* mesh) {
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        if (mesh->GetPolygonSize(p) != 3) return false;
    return true;
}

// ---- Streamed texts

void Components(const FbxVector4& value, double* out) {
    for (int k = 0; k < 4; ++k) out[k] = value.mData[k];
}
void Components(const FbxVector2& value, double* out) {
    out[0] = value.mData[0];
    out[1] = value.mData[1];
}
void Components(const FbxColor& value, double* out) {
    out[0] = value.mRed;
    out[1] = value.mGreen;
    out[2] = value.mBlue;
    out[3] = value.mAlpha;
}

// The values of an element's array, or of a block the scene holds, read
// under the array's read lock while the text is written: "\n", then each
// value's first `N` components, a blank between them, each value followed
// by "\n".
template <typename T, int N>
class VectorsText final : public ColladaStreamedText {
public:
    VectorsText(const T* values, FbxLayerElementArrayTemplate<T>* array, int count)
        : mValues(values), mArray(array), mCount(count) {}

    bool Write(ColladaStreamOutput& out) const override {
        T* locked = mArray ? mArray->GetLocked(eFbxLayerArrayReadLock) : nullptr;
        const T* values = mArray ? locked : mValues;
        out.Put("\n", 1);
        static_assert(sizeof(T) == sizeof(double) * (N == 3 ? 4 : N), "values of doubles, in order");
        if (values && out.WriteRealsOnWorkers(
                          ColladaComponentsSource(reinterpret_cast<const double*>(values), N,
                                                  static_cast<int32_t>(sizeof(T) / sizeof(double))),
                          static_cast<int64_t>(mCount) * N, N, ColladaRealLayout::kVectors)) {
            if (locked) mArray->Release(&locked);
            return !out.Failed();
        }
        for (int i = 0; i < mCount; ++i) {
            char* at = out.Room(N * (kColladaRealRoom + 1));
            if (!at) break;
            double components[4];
            Components(values ? values[i] : mArray->GetAt(i), components);
            for (int k = 0; k < N; ++k) {
                if (k > 0) *at++ = ' ';
                at = ColladaFormatReal(at, components[k]);
            }
            *at++ = '\n';
            out.Advance(at);
        }
        if (locked) mArray->Release(&locked);
        return !out.Failed();
    }

private:
    const T* mValues;
    FbxLayerElementArrayTemplate<T>* mArray;
    int mCount;
};

// Vectors of a morph target: its first `split` from the shape, the rest
// from the base, element for element; blocks or arrays read as VectorsText
// reads them.
class SplicedVectorsSource final : public FbxArraySource {
public:
    SplicedVectorsSource(const FbxVector4* front, const FbxVector4* back, int64_t split)
        : mFront(front), mBack(back), mSplit(split) {}
    void Fill(int64_t first, int64_t count, void* out) const override {
        double* values = static_cast<double*>(out);
        int64_t element = first / 3, k = first % 3;
        for (int64_t i = 0; i < count; ++i) {
            values[i] = (element < mSplit ? mFront : mBack)[element].mData[k];
            if (++k == 3) {
                k = 0;
                ++element;
            }
        }
    }

private:
    const FbxVector4* mFront;
    const FbxVector4* mBack;
    int64_t mSplit;
};

class SplicedVectorsText final : public ColladaStreamedText {
public:
    struct Part {
        const FbxVector4* mValues;
        FbxLayerElementArrayTemplate<FbxVector4>* mArray;
    };
    SplicedVectorsText(Part front, Part back, int split, int count)
        : mFront(front), mBack(back), mSplit(split), mCount(count) {}

    bool Write(ColladaStreamOutput& out) const override {
        FbxVector4* frontLocked = mFront.mArray ? mFront.mArray->GetLocked(eFbxLayerArrayReadLock) : nullptr;
        FbxVector4* backLocked = mBack.mArray ? mBack.mArray->GetLocked(eFbxLayerArrayReadLock) : nullptr;
        const FbxVector4* back = mBack.mArray ? backLocked : mBack.mValues;
        const FbxVector4* front = mSplit == 0 ? back : mFront.mArray ? frontLocked : mFront.mValues;
        out.Put("\n", 1);
        const bool shared = front && back &&
                            out.WriteRealsOnWorkers(SplicedVectorsSource(front, back, mSplit),
                                                    static_cast<int64_t>(mCount) * 3, 3, ColladaRealLayout::kVectors);
        for (int i = 0; !shared && i < mCount; ++i) {
            char* at = out.Room(3 * (kColladaRealRoom + 1));
            if (!at) break;
            const bool inFront = i < mSplit;
            const FbxVector4* values = inFront ? front : back;
            const FbxVector4 value = values ? values[i] : (inFront ? mFront : mBack).mArray->GetAt(i);
            for (int k = 0; k < 3; ++k) {
                if (k > 0) *at++ = ' ';
                at = ColladaFormatReal(at, value.mData[k]);
            }
            *at++ = '\n';
            out.Advance(at);
        }
        if (frontLocked) mFront.mArray->Release(&frontLocked);
        if (backLocked) mBack.mArray->Release(&backLocked);
        return !out.Failed();
    }

private:
    Part mFront;
    Part mBack;
    int mSplit;
    int mCount;
};

// The points a target's shape replaces: its first ones, up to the base's.
int ReplacedPoints(const FbxMesh* mesh, const FbxShape* shape) {
    return shape->GetControlPointsCount() < mesh->GetControlPointsCount() ? shape->GetControlPointsCount()
                                                                          : mesh->GetControlPointsCount();
}

// The entries of an index array, read through its lock where it lends its
// block: an entry out of range reads 0, as the array's own reads give it.
class IndexReader {
public:
    IndexReader() = default;
    ~IndexReader() { Release(); }
    IndexReader(const IndexReader&) = delete;
    IndexReader& operator=(const IndexReader&) = delete;

    void Acquire(FbxLayerElementArrayTemplate<int>* array) {
        mArray = array;
        mCount = array->RawCount();
        mLocked = array->GetLocked(eFbxLayerArrayReadLock);
    }
    void Release() {
        if (mLocked) mArray->Release(&mLocked);
    }
    int At(int index) const {
        if (mLocked) return index >= 0 && index < mCount ? mLocked[index] : 0;
        return mArray->GetAt(index);
    }
    // Whether the array lends its block: At then only reads it, on any
    // thread.
    bool Lent() const { return mLocked != nullptr; }

private:
    FbxLayerElementArrayTemplate<int>* mArray = nullptr;
    int* mLocked = nullptr;
    int mCount = 0;
};

// The polygons of one primitive: those of one material, or all of them.
struct PolygonChoice {
    FbxLayerElementMaterial* mMaterials;  // null: every polygon
    int mMaterialIndex;  // -1: the polygons whose index names none of the node's materials
    int mMaterialCount;  // the node's materials
};

// The material indices of a mesh's polygons, read once a primitive.
class MaterialReader {
public:
    explicit MaterialReader(const PolygonChoice& choice) : mChoice(choice) {
        if (!choice.mMaterials) return;
        mByPolygon = choice.mMaterials->GetMappingMode() == FbxLayerElement::eByPolygon;
        mDirect = choice.mMaterials->GetReferenceMode() == FbxLayerElement::eDirect;
        if (!mDirect) mIndices.Acquire(&choice.mMaterials->GetIndexArray());
    }
    // Whether polygon `polygon` belongs to the primitive: its material index
    // is entry `polygon` of a by-polygon element, entry 0 of any other
    // mapping; a direct element names the node's materials in polygon order.
    bool Takes(int polygon) const {
        if (!mChoice.mMaterials) return mChoice.mMaterialIndex >= 0;
        const int at = mByPolygon ? polygon : 0;
        const int index = mDirect ? at : mIndices.At(at);
        if (mChoice.mMaterialIndex < 0) return index < 0 || index >= mChoice.mMaterialCount;
        return index == mChoice.mMaterialIndex;
    }

    // Whether Takes only reads memory, on any thread.
    bool Lent() const { return !mChoice.mMaterials || mDirect || mIndices.Lent(); }

private:
    PolygonChoice mChoice;
    bool mByPolygon = false;
    bool mDirect = false;
    IndexReader mIndices;
};

// One element of a primitive's `p`, read at an offset of its own: its index
// array unless it is direct, and the control point for a mapping it cannot
// be indexed by.
struct IndexedElement {
    bool mByControlPoint;
    bool mDirect;
    IndexReader* mIndices;
};

// What the text of a primitive's polygons is made from, read alike on the
// writer's thread and on the array workers (which only read it).
struct PrimitiveJob {
    const FbxMesh* mMesh;
    const MaterialReader* mMaterials;
    const int* mVertices;
    int mVertexCount;
    const IndexedElement* mElements;
    int mElementCount;
    bool mCounts;
};

// The most bytes of the text of a polygon of `size` vertices (counted in 64
// bits, which a 32-bit size could not hold for the largest polygons).
uint64_t PolygonRoom(const PrimitiveJob& job, int size) {
    if (job.mCounts) return kFbxDecimalTextRoom + 1;
    return static_cast<uint64_t>(size > 0 ? size : 0) * static_cast<uint64_t>(job.mElementCount + 1) *
           (kFbxDecimalTextRoom + 1);
}

// The text of vertex `pv` of a `p`: " " + its control point, then " " +
// the index of each element.
char* VertexText(const PrimitiveJob& job, int pv, char* at) {
    const int cp = pv >= 0 && pv < job.mVertexCount ? job.mVertices[pv] : -1;
    *at++ = ' ';
    at = ColladaFormatInt(at, cp);
    for (int e = 0; e < job.mElementCount; ++e) {
        const IndexedElement& element = job.mElements[e];
        const int index = element.mByControlPoint ? cp : element.mDirect ? pv : element.mIndices->At(pv);
        *at++ = ' ';
        at = ColladaFormatInt(at, index);
    }
    return at;
}

// The text of polygon `p`, which the primitive takes, into PolygonRoom
// bytes: its size and a blank in a `vcount`, its vertices in a `p`.
char* PolygonText(const PrimitiveJob& job, int p, char* at) {
    const int size = job.mMesh->GetPolygonSize(p);
    if (job.mCounts) {
        at = ColladaFormatInt(at, size);
        *at++ = ' ';
        return at;
    }
    const int first = job.mMesh->GetPolygonVertexIndex(p);
    for (int v = 0; v < size; ++v) at = VertexText(job, first + v, at);
    return at;
}

// Polygons `first` to `first + count - 1` of the primitive, made here.
void PolygonsHere(const void* context, int64_t first, int64_t count, ColladaStreamOutput& out) {
    const PrimitiveJob& job = *static_cast<const PrimitiveJob*>(context);
    const size_t vertexRoom = static_cast<size_t>(PolygonRoom(job, 1));
    for (int64_t i = 0; i < count && !out.Failed(); ++i) {
        const int p = static_cast<int>(first + i);
        if (!job.mMaterials->Takes(p)) continue;
        const int size = job.mMesh->GetPolygonSize(p);
        const uint64_t room = PolygonRoom(job, size);
        if (room <= ColladaStreamOutput::kMostRoom) {
            char* at = out.Room(static_cast<size_t>(room));
            if (!at) break;
            out.Advance(PolygonText(job, p, at));
            continue;
        }
        // A polygon of many vertices goes a vertex at a time.
        const int firstVertex = job.mMesh->GetPolygonVertexIndex(p);
        for (int v = 0; v < size; ++v) {
            char* at = out.Room(vertexRoom);
            if (!at) break;
            out.Advance(VertexText(job, firstVertex + v, at));
        }
    }
}

// Polygons `first` on as records of the array workers: as many as fit in
// `room`, a polygon near the end made in the scratch memory first.
size_t PolygonRecords(const void* context, int64_t first, int64_t count, char* out, size_t room, void* scratch,
                      int64_t* done) {
    const PrimitiveJob& job = *static_cast<const PrimitiveJob*>(context);
    char* at = out;
    int64_t i = 0;
    for (; i < count; ++i) {
        const int p = static_cast<int>(first + i);
        if (!job.mMaterials->Takes(p)) continue;
        const uint64_t most = PolygonRoom(job, job.mMesh->GetPolygonSize(p));
        const uint64_t left = room - static_cast<size_t>(at - out);
        if (most <= left) {
            at = PolygonText(job, p, at);
            continue;
        }
        if (most > static_cast<uint64_t>(FbxArrayWorkspace::kPieceBytes)) break;
        char* made = static_cast<char*>(scratch);
        const size_t length = static_cast<size_t>(PolygonText(job, p, made) - made);
        if (length > left) break;
        std::memcpy(at, made, length);
        at += length;
    }
    *done = i;
    return static_cast<size_t>(at - out);
}

// The `vcount` of a polylist ("%d " a polygon) or its `p`: for each vertex
// " " + its control point, then the index of each normal, UV and colour
// element read at an offset of its own, layer after layer. Made on the
// array workers when every index array lends its block.
class PrimitiveText final : public ColladaStreamedText {
public:
    PrimitiveText(FbxMesh* mesh, const PolygonChoice& choice, bool counts)
        : mMesh(mesh), mChoice(choice), mCounts(counts) {}

    bool Write(ColladaStreamOutput& out) const override {
        const MaterialReader materials(mChoice);
        const int polygonCount = mMesh->GetPolygonCount();
        const int layers = mCounts ? 0 : mMesh->GetLayerCount();
        FbxArray<IndexedElement> elements;
        int readers = 0;
        for (int i = 0; i < layers; ++i) {
            const LayerElements layer = IndexedElements(i);
            FbxLayerElement* const kinds[3] = {layer.normal, layer.uv, layer.color};
            for (FbxLayerElement* element : kinds) {
                if (!element) continue;
                const bool byControlPoint = element->GetMappingMode() != FbxLayerElement::eByPolygonVertex;
                const bool direct = element->GetReferenceMode() == FbxLayerElement::eDirect;
                if (elements.Add(IndexedElement{byControlPoint, direct, nullptr}) < 0) return false;
                if (!byControlPoint && !direct) ++readers;
            }
        }
        IndexReader* indices = readers > 0 ? FbxConstructNewArray<IndexReader>(readers) : nullptr;
        if (readers > 0 && !indices) return false;
        bool shared = materials.Lent();
        for (int i = 0, e = 0, r = 0; i < layers; ++i) {
            const LayerElements layer = IndexedElements(i);
            FbxLayerElement* const kinds[3] = {layer.normal, layer.uv, layer.color};
            for (int k = 0; k < 3; ++k) {
                if (!kinds[k]) continue;
                IndexedElement& element = elements[e++];
                if (element.mByControlPoint || element.mDirect) continue;
                element.mIndices = &indices[r++];
                element.mIndices->Acquire(k == 0   ? &layer.normal->GetIndexArray()
                                          : k == 1 ? &layer.uv->GetIndexArray()
                                                   : &layer.color->GetIndexArray());
                if (!element.mIndices->Lent()) shared = false;
            }
        }
        const PrimitiveJob job{mMesh,
                               &materials,
                               mMesh->GetPolygonVertices(),
                               mMesh->GetPolygonVertexCount(),
                               elements.GetArray(),
                               elements.GetCount(),
                               mCounts};
        // A piece's polygons are cut by the mesh alone: a typical polygon is
        // the first one's size of vertices, each index as long as the
        // largest control point's.
        size_t digits = 1;
        for (int largest = mMesh->GetControlPointsCount(); largest >= 10; largest /= 10) ++digits;
        const int typicalSize = polygonCount > 0 && mMesh->GetPolygonSize(0) > 0 ? mMesh->GetPolygonSize(0) : 1;
        const size_t typical = mCounts ? 2 : static_cast<size_t>(typicalSize) * (job.mElementCount + 1) * (digits + 1);
        if (!shared || !out.WriteRecordsOnWorkers(&PolygonRecords, &PolygonsHere, &job, polygonCount, typical))
            PolygonsHere(&job, 0, polygonCount, out);
        FbxDestroyAndFreeArray(indices);
        return !out.Failed();
    }

private:
    // Layer i's elements that a primitive indexes (those read through the
    // vertex left out).
    LayerElements IndexedElements(int layer) const {
        LayerElements elements = ElementsOf(mMesh->GetLayer(layer));
        if (elements.normal && ByControlPoint(elements.normal)) elements.normal = nullptr;
        if (elements.uv && ByControlPoint(elements.uv)) elements.uv = nullptr;
        if (elements.color && ByControlPoint(elements.color)) elements.color = nullptr;
        return elements;
    }

    FbxMesh* mMesh;
    PolygonChoice mChoice;
    bool mCounts;
};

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
    // The host's mesh of this node alone is converted where it is, each of
    // its layers' slots noted first so that the host gets its elements back;
    // a mesh that other nodes share, or one of this write, is converted in a
    // copy.
    if (written == mesh && mesh->GetNodeCount() == 1 && mesh->GetNode(0) == node) {
        if (!ConvertTexturesInPlace(node, mesh)) SetFailed();
        return mesh;
    }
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

bool FbxColladaWriter::ConvertTexturesInPlace(FbxNode* node, FbxMesh* mesh) {
    auto* layout = mSceneChanges.Record<FbxLayerLayout>(*mesh);
    if (!layout || !layout->Keep()) return false;  // kept nothing: an empty undo
    const uint64_t failures = FbxAllocationFailureCount();
    FbxMaterialConverter converter(mManager);
    // A layout the converter does not take is written without textures, as
    // it is.
    if (!converter.ValidateLayerMapping(node, mesh)) return FbxAllocationFailureCount() == failures;
    // The converter lists the node's materials in the material element: a
    // copy of it takes them, so that the node's own connections never follow.
    FbxLayer* layer = mesh->GetLayerOfType(0, eFbxLayerElementMaterial);
    FbxLayerElementMaterial* element = layer ? layer->GetElementType4() : nullptr;
    if (element) {
        FbxLayerElementMaterial* copy = CreateLayerElementType4(mesh, element->GetName());
        if (!copy) return false;
        copy->Assign(*element);
        if (FbxAllocationFailureCount() != failures) return false;  // owned: the undo destroys it
        static_cast<FbxLayerElementMaterialArray&>(copy->GetDirectArray()).SetMirror(nullptr, 0);
        layer->SetElementType4(copy);
    }
    (void)converter.AssignNodeTexturesToGeometry(node, mesh);
    return FbxAllocationFailureCount() == failures;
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

xmlNode* FbxColladaWriter::WritePositions(xmlNode* parent, FbxMesh* mesh, const char* baseName,
                                          const FbxShape* shape) {
    // Skinned meshes too are written as they are stored: the controller's
    // bind shape places them.
    const int count = mesh->GetControlPointsCount();
    ColladaStreamedText* text = nullptr;
    if (shape)
        text = FbxConstructNew<SplicedVectorsText>(SplicedVectorsText::Part{shape->GetControlPoints(), nullptr},
                                                   SplicedVectorsText::Part{mesh->GetControlPoints(), nullptr},
                                                   ReplacedPoints(mesh, shape), count);
    else
        text = FbxConstructNew<VectorsText<FbxVector4, 3>>(mesh->GetControlPoints(), nullptr, count);
    return ColladaAddStreamedVectorSource(parent, ColladaJoin(baseName, "-POSITION"), Streams(), text, count, 3);
}

xmlNode* FbxColladaWriter::WriteNormalSource(xmlNode* parent, FbxMesh* mesh, const char* baseName,
                                             const char* suffix, int layer, const FbxShape* shape) {
    const LayerElements elements = ElementsOf(mesh->GetLayer(layer));
    if (!elements.normal) return nullptr;
    FbxLayerElementArrayTemplate<FbxVector4>& values = elements.normal->GetDirectArray();
    const int count = values.RawCount();
    // A target's layer 0 has the shape's normals in the place of the first
    // points' entries, as many as both have (its base's are direct).
    const FbxLayer* shapeLayer = shape && layer == 0 ? shape->GetLayer(0) : nullptr;
    FbxLayerElementNormal* shapeNormals = shapeLayer ? shapeLayer->GetElementType1() : nullptr;
    ColladaStreamedText* text = nullptr;
    if (shapeNormals) {
        FbxLayerElementArrayTemplate<FbxVector4>& replacing = shapeNormals->GetDirectArray();
        int split = ReplacedPoints(mesh, shape);
        if (replacing.RawCount() < split) split = replacing.RawCount();
        text = FbxConstructNew<SplicedVectorsText>(SplicedVectorsText::Part{nullptr, &replacing},
                                                   SplicedVectorsText::Part{nullptr, &values}, split, count);
    } else {
        text = FbxConstructNew<VectorsText<FbxVector4, 3>>(nullptr, &values, count);
    }
    return ColladaAddStreamedVectorSource(parent, LayerSourceId(baseName, suffix, layer), Streams(), text, count,
                                          3);
}

xmlNode* FbxColladaWriter::WriteUVSource(xmlNode* parent, FbxMesh* mesh, const char* baseName, const char* suffix,
                                         int layer) {
    const LayerElements elements = ElementsOf(mesh->GetLayer(layer));
    if (!elements.uv) return nullptr;
    FbxLayerElementArrayTemplate<FbxVector2>& values = elements.uv->GetDirectArray();
    const int count = values.RawCount();
    return ColladaAddStreamedVectorSource(parent, LayerSourceId(baseName, suffix, layer), Streams(),
                                          FbxConstructNew<VectorsText<FbxVector2, 2>>(nullptr, &values, count),
                                          count, 2);
}

xmlNode* FbxColladaWriter::WriteVertexColorSource(xmlNode* parent, FbxMesh* mesh, const char* baseName,
                                                  const char* suffix, int layer) {
    const LayerElements elements = ElementsOf(mesh->GetLayer(layer));
    if (!elements.color) return nullptr;
    FbxLayerElementArrayTemplate<FbxColor>& values = elements.color->GetDirectArray();
    const int count = values.RawCount();
    return ColladaAddStreamedVectorSource(parent, LayerSourceId(baseName, suffix, layer), Streams(),
                                          FbxConstructNew<VectorsText<FbxColor, 4>>(nullptr, &values, count),
                                          count, 4);
}

xmlNode* FbxColladaWriter::WriteLayerSources(xmlNode* parent, FbxMesh* mesh, const char* baseName,
                                             const FbxShape* shape) {
    const int layers = mesh->GetLayerCount();
    for (int i = 0; i < layers; ++i)
        if (ElementsOf(mesh->GetLayer(i)).normal && !WriteNormalSource(parent, mesh, baseName, "-Normal", i, shape))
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
    // Each polygon lands in the primitive of exactly one material; the
    // material indices are read once here, to count, and once as the
    // primitive's text is written.
    FbxLayer* materialLayer = mesh->GetLayerOfType(0, eFbxLayerElementMaterial);
    FbxLayerElementMaterial* materials = materialLayer ? materialLayer->GetElementType4() : nullptr;
    const bool everyPolygon = allPolygons || !materials || node->GetMaterialCount() < 2;
    const PolygonChoice choice{everyPolygon ? nullptr : materials, materialIndex,
                               node ? node->GetMaterialCount() : 0};
    int selected = 0;
    int64_t vertices = 0;
    {
        const MaterialReader reader(choice);
        for (int p = 0; p < polygonCount; ++p)
            if (reader.Takes(p)) {
                ++selected;
                const int size = mesh->GetPolygonSize(p);
                if (size > 0) vertices += size;
            }
    }
    // A material that draws nothing gets no primitive, nor do polygons
    // without one when there are none.
    if (selected == 0 && ((materialSymbol && *materialSymbol) || materialIndex < 0)) return nullptr;

    // Only a mesh of triangles is written as `triangles`: a polygon the
    // triangulation left whole would not fit its stride.
    const bool polylist = !mTriangulate || !AllTriangles(mesh);
    xmlNode* primitive = ColladaAddEmptyChild(parent, polylist ? "polylist" : "triangles");
    if (!primitive) {
        SetFailed();
        return nullptr;
    }
    ColladaAddAttribute(primitive, "count", selected);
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

    if (polylist && !ColladaAddStreamedChild(primitive, "vcount", Streams(),
                                             FbxConstructNew<PrimitiveText>(mesh, choice, true), selected == 0))
        SetFailed();

    // An element mapped in a way a primitive cannot index is warned about
    // once; its place takes the control point, so the stride holds.
    if (vertices > 0) {
        bool warnedNormals = false, warnedUVs = false, warnedColors = false;
        const auto unsupported = [this](FbxLayerElement* element, bool& warned, const char* text) {
            if (!element || warned || element->GetMappingMode() == FbxLayerElement::eByPolygonVertex) return;
            warned = true;
            ReportWarning(ColladaNumbered(text, element->GetMappingMode()));
        };
        for (int i = 0; i < layers; ++i) {
            const LayerElements& elements = indexed[i];
            unsupported(elements.normal, warnedNormals, "layer element type not supported for normals: ");
            unsupported(elements.uv, warnedUVs, "layer element type not supported for UVs: ");
            unsupported(elements.color, warnedColors, "layer element type not supported for vertex colors: ");
        }
    }
    if (!ColladaAddStreamedChild(primitive, "p", Streams(), FbxConstructNew<PrimitiveText>(mesh, choice, false),
                                 vertices == 0))
        SetFailed();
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
        const auto* target = reinterpret_cast<const ColladaMorphTarget*>(mPendingShapeGeometries->GetReferenceAt(i));
        xmlNode* geometry = WriteGeometryFromMesh(target->mMesh, id, target->mShape);
        if (!geometry || !xmlAddChild(library, geometry)) {
            if (geometry) xmlFreeNode(geometry);
            SetFailed();
        }
    }
    return true;
}

xmlNode* FbxColladaWriter::WriteGeometryFromMesh(FbxMesh* mesh, const char* id, const FbxShape* shape) {
    if (!mesh || !id) return nullptr;
    const char* cut = std::strstr(id, "-lib");
    const FbxString baseName = cut ? FbxString(id, static_cast<size_t>(cut - id)) : FbxString(id);
    xmlNode* geometry = ColladaNewElement("geometry");
    xmlNode* meshElement = ColladaAddEmptyChild(geometry, "mesh");
    xmlNode* vertices = nullptr;
    const bool made = ColladaAddAttribute(geometry, "id", id) &&
                      ColladaAddAttribute(geometry, "name", ColladaJoin(baseName, "Mesh")) && meshElement &&
                      WritePositions(meshElement, mesh, baseName, shape) &&
                      WriteLayerSources(meshElement, mesh, baseName, shape) &&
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
