/*
 * Stores a mesh as a table of polygon records, each describing a run in one shared list of polygon
 * vertices, and builds it step by step. BeginPolygon appends an empty record and AddPolygon
 * extends the last one, so a polygon has to be completed before the next begins. Material, texture
 * and UV indices are written alongside into layer 0, in index arrays resized to match the polygon
 * or vertex count.
 */
#include "geometry/mesh.h"

#include "geometry/layer.h"

namespace orvan {

FbxClassId FbxMesh::ClassId;

FbxMesh* FbxMesh::Create(FbxObject* container, const char* name) {
    return static_cast<FbxMesh*>(CreateOfClass(ClassId, container, name));
}

FbxMesh* FbxMesh::CreateInManager(FbxManager* manager, const char* name) {
    return static_cast<FbxMesh*>(CreateOfClass(ClassId, manager, name));
}

FbxObject* FbxMesh::Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
    return FbxAllocateObject<FbxMesh>(manager, name, from);
}

FbxMesh::FbxMesh(FbxManager* manager, const char* name)
    : FbxGeometry(manager, name),
      mSmoothness(0),
      mPreviewDivisionLevels(0),
      mRenderDivisionLevels(0),
      mDisplaySubdivisions(false),
      mBoundaryRule(0),
      mPreserveBorders(false),
      mPreserveHardEdges(false),
      mPropagateEdgeHardness(false) {}

// mEdgeSets holds raw pointers, and destroying the array alone would not free the sets behind
// them.
FbxMesh::~FbxMesh() { ReleaseEdgeLookups(); }

void FbxMesh::Construct(const FbxObject* from) {
    FbxGeometry::Construct(from);
    // Runs after the base is constructed because it clears control points and layers too; Destruct
    // mirrors this by resetting before the base goes. Even with a `from` the mesh starts empty,
    // and Copy is what brings contents over.
    Reset();
}

void FbxMesh::Destruct(bool recursive) {
    Reset();
    FbxGeometry::Destruct(recursive);
}

void FbxMesh::ContentClear() {
    // The remaining polygon vertices keep their old control-point indices, which refer to nothing
    // until control points are supplied again.
    FbxGeometryBase::ContentClear();
}

void FbxMesh::Reset() {
    ReleaseEdgeLookups();
    mPolygons.Clear();
    mPolygonVertices.Clear();
    mEdges.Clear();
    ClearPreTriangulation();
    mControlPoints.Clear();
    ClearLayers();
    // These defaults repeat the constructor's initial values, so change both together.
    mSmoothness = 0;
    mPreviewDivisionLevels = 0;
    mRenderDivisionLevels = 0;
    mDisplaySubdivisions = false;
    mBoundaryRule = 0;
    mPreserveBorders = false;
    mPreserveHardEdges = false;
    mPropagateEdgeHardness = false;
}

FbxObject& FbxMesh::Copy(const FbxObject& other) {
    // The downcast below relies on this check; an object that fails it leaves the mesh unchanged.
    if (!IsDistinctSameClass(&other)) return *this;
    FbxGeometry::Copy(other);
    const FbxMesh& source = static_cast<const FbxMesh&>(other);
    mPolygons = source.mPolygons;
    mPolygonVertices = source.mPolygonVertices;
    mEdges = source.mEdges;
    mSmoothness = source.mSmoothness;
    mPreviewDivisionLevels = source.mPreviewDivisionLevels;
    mRenderDivisionLevels = source.mRenderDivisionLevels;
    mDisplaySubdivisions = source.mDisplaySubdivisions;
    mBoundaryRule = source.mBoundaryRule;
    mPreserveBorders = source.mPreserveBorders;
    mPreserveHardEdges = source.mPreserveHardEdges;
    mPropagateEdgeHardness = source.mPropagateEdgeHardness;
    return *this;
}

void FbxMesh::Compact() {
    // Resizing to the count only gives back spare room; a failure keeps it.
    (void)mPolygons.Resize(mPolygons.GetCount());
    (void)mPolygonVertices.Resize(mPolygonVertices.GetCount());
    (void)mEdges.Resize(mEdges.GetCount());
    FbxGeometry::Compact();
}

// ---- Building

void FbxMesh::StoreIndex(FbxLayer& layer, int type, int index) {
    const bool isTexture = FbxIsTextureChannel(type);
    FbxLayerElement* found = layer.GetLayerElementOfType(type, false);
    // Creation is limited to the first polygon. If that one brings -1, no element is made, and
    // indices given for later polygons are dropped unless an element has been added by other
    // means.
    if (!found && GetPolygonCount() == 1 && index != -1) found = layer.CreateLayerElementOfType(type, false);
    if (!found || found->GetMappingMode() != FbxLayerElement::eByPolygon ||
        found->GetReferenceMode() == FbxLayerElement::eDirect)
        return;
    // A type that is not a texture channel is taken for a material, so callers may pass no other
    // kind.
    FbxLayerElementArrayTemplate<int>& indices =
        isTexture ? static_cast<FbxLayerElementTexture*>(found)->GetIndexArray()
                  : static_cast<FbxLayerElementMaterial*>(found)->GetIndexArray();
    const int count = GetPolygonCount();
    // Entry i belongs to polygon i, even if earlier polygons stored nothing: with two entries and
    // four polygons the array grows to four and the index goes into entry 3. The count check skips
    // the write if the resize failed.
    indices.Resize(count);
    if (indices.RawCount() == count) indices.SetAt(count - 1, index);
}

void FbxMesh::BeginPolygon(int material, int texture, int group, bool legacyTexture) {
    // The run starts at the current end of the vertex list: after a triangle and a quad, the third
    // polygon starts at 7 with size 0.
    const FbxMeshPolygon polygon = {mPolygonVertices.GetCount(), 0, group};
    if (mPolygons.Add(polygon) < 0) return;
    FbxLayer* layer = GetLayer(0);
    if (!layer) layer = GetLayer(CreateLayer());
    if (!layer) return;
    StoreIndex(*layer, eFbxLayerElementMaterial, material);
    if (legacyTexture) StoreIndex(*layer, eFbxLayerElementTextureDiffuse, texture);
}

void FbxMesh::BeginPolygonExt(int material, const int* textures) {
    BeginPolygon(material, -1, -1, false);
    FbxLayer* layer = GetLayer(0);
    if (!layer || !textures) return;
    // The element type itself is the subscript, so the caller's array needs at least 31 entries
    // although those below 14 are not read.
    for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel)
        StoreIndex(*layer, channel, textures[channel]);
}

void FbxMesh::AddPolygon(int index, int textureUV) {
    // A vertex belongs to a polygon; before the first one there is none.
    if (mPolygons.GetCount() == 0) return;
    if (mPolygonVertices.Add(index) < 0) return;
    if (textureUV != -1) {
        FbxLayer* layer = GetLayer(0);
        FbxLayerElementUV* uv = layer ? layer->GetUVs(eFbxLayerElementTextureDiffuse) : nullptr;
        if (layer && !uv)
            uv = static_cast<FbxLayerElementUV*>(
                layer->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse, true));
        if (uv && uv->GetMappingMode() == FbxLayerElement::eByPolygonVertex &&
            uv->GetReferenceMode() == FbxLayerElement::eIndexToDirect) {
            FbxLayerElementArrayTemplate<int>& indices = uv->GetIndexArray();
            const int count = mPolygonVertices.GetCount();
            // Sized by vertices, not by UVs given: if the fifth vertex is the first with a UV
            // index, the array grows to five and entry 4 receives it. A failed resize loses the UV
            // index but keeps the vertex.
            indices.Resize(count);
            if (indices.RawCount() == count) indices.SetAt(count - 1, textureUV);
        }
    }
    // Grows only after the vertex is stored, so the record never counts one that is missing from
    // the list.
    ++mPolygons.GetLast().mSize;
}

// ---- Queries

int FbxMesh::GetPolygonVertex(int polygon, int position) const {
    if (polygon < 0 || polygon >= mPolygons.GetCount()) return -1;
    const FbxMeshPolygon& record = mPolygons[polygon];
    if (position < 0 || position >= record.mSize) return -1;
    const int at = record.mIndex + position;
    // The second range check covers a record whose run reaches past the vertex list. A polygon
    // starting at 4 with size 3 reads entry 6 for position 2.
    return at >= 0 && at < mPolygonVertices.GetCount() ? mPolygonVertices[at] : -1;
}

int FbxMesh::GetPolygonGroup(int polygon) const {
    // A result of -1 is ambiguous: the polygon may be out of range or simply have no group.
    return polygon >= 0 && polygon < mPolygons.GetCount() ? mPolygons[polygon].mGroup : -1;
}

bool FbxMesh::IsTriangleMesh() const {
    for (int i = 0; i < mPolygons.GetCount(); ++i)
        if (mPolygons[i].mSize != 3) return false;
    return true;
}

bool FbxMesh::HasLayer0NormalsByPolygonVertex() const {
    const FbxLayer* layer = GetLayer(0);
    const FbxLayerElementNormal* normals = layer ? layer->GetElementType1() : nullptr;
    // Judges by the mapping mode alone, whether or not the element holds values.
    return normals && normals->GetMappingMode() == FbxLayerElement::eByPolygonVertex;
}

}  // namespace orvan
