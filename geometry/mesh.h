#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_map.h"
#include "geometry/geometry.h"

namespace orvan {

/// One polygon of a mesh: where its vertices start in the mesh's list of
/// polygon vertices, how many it has, and its group (-1 for none).
struct FbxMeshPolygon {
    int32_t mIndex;
    int32_t mSize;
    int32_t mGroup;
};

/// Entries and offsets of one side of the edge/polygon adjacency: the
/// entries of item i run from offset i to offset i + 1.
struct FbxMeshAdjacencyLists {
    FbxArray<int> mEntries;
    FbxArray<int> mOffsets;
};

/// What a mesh made by triangulation came from: the source's polygon table,
/// its polygon vertices and its control-point count (-1 on any other mesh),
/// so that triangles can be related to the polygons they split.
struct FbxMeshPreTriangulation {
    FbxArray<FbxMeshPolygon> mPolygons;
    FbxArray<int32_t> mPolygonVertices;
    int32_t mControlPointCount = -1;
};

/// Per-triangle tangent frames: from three corners' positions, normals and
/// UVs, a tangent (w the handedness) and a binormal per corner.
void FbxMeshComputeTriangleTangents(const FbxVector4 positions[3], const FbxVector4 normals[3],
                                    const FbxVector2 uvs[3], FbxVector4 tangents[3], FbxVector4 binormals[3]);

/// A polygon mesh: polygons as consecutive runs of polygon vertices
/// (control-point indices), edges, the subdivision settings the writers
/// store, and per-component data in its layers. Meshes are built polygon by
/// polygon: BeginPolygon, AddPolygon per vertex, EndPolygon.
class FbxMesh : public FbxGeometry {
public:
    static FbxClassId ClassId;

    /// Null when the container is null or has no manager.
    static FbxMesh* Create(FbxObject* container, const char* name);
    static FbxMesh* CreateInManager(FbxManager* manager, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxMesh(FbxManager* manager, const char* name);
    ~FbxMesh() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// With another mesh: the geometry's copy, then the polygons, polygon
    /// vertices, edges and subdivision settings.
    FbxObject& Copy(const FbxObject& other) override;
    void Compact() override;
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    /// Control points and layers go; the polygons stay.
    void ContentClear() override;
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeMesh; }

    // ---- Building

    /// Starts a polygon; the material index is stored in layer 0's material
    /// element when it maps by polygon through indices, and with
    /// `legacyTexture` the texture index in the diffuse texture element alike.
    void BeginPolygon(int material = -1, int texture = -1, int group = -1, bool legacyTexture = true);
    /// As BeginPolygon with group -1 and one texture index per element type
    /// (entries 14 to 30 are read; null reads none).
    void BeginPolygonExt(int material, const int* textures);
    /// Appends a vertex to the polygon begun last (nothing before any
    /// BeginPolygon); a UV index is stored in layer 0's diffuse UV set when it
    /// maps by polygon vertex through indices.
    void AddPolygon(int index, int textureUV = -1);
    void EndPolygon() {}

    // ---- Queries (-1 out of range)

    int GetPolygonCount() const { return mPolygons.GetCount(); }
    int GetPolygonVertexCount() const { return mPolygonVertices.GetCount(); }
    // Inline: writers call them once a polygon over whole meshes.
    int GetPolygonSize(int polygon) const {
        return polygon >= 0 && polygon < mPolygons.GetCount() ? mPolygons[polygon].mSize : -1;
    }
    int GetPolygonVertexIndex(int polygon) const {
        return polygon >= 0 && polygon < mPolygons.GetCount() ? mPolygons[polygon].mIndex : -1;
    }
    int GetPolygonVertex(int polygon, int position) const;
    /// Invalidated by any change of the polygon vertices.
    int* GetPolygonVertices() const { return const_cast<int*>(mPolygonVertices.GetArray()); }
    int GetPolygonGroup(int polygon) const;
    /// Every polygon has three vertices (true without polygons).
    bool IsTriangleMesh() const;

    // ---- Subdivision settings

    int GetSmoothness() const { return mSmoothness; }
    void SetSmoothness(int smoothness) { mSmoothness = smoothness; }
    int GetPreviewDivisionLevels() const { return mPreviewDivisionLevels; }
    /// A negative level is stored as 0.
    void SetPreviewDivisionLevels(int levels) { mPreviewDivisionLevels = levels < 0 ? 0 : levels; }
    int GetRenderDivisionLevels() const { return mRenderDivisionLevels; }
    void SetRenderDivisionLevels(int levels) { mRenderDivisionLevels = levels < 0 ? 0 : levels; }
    bool GetDisplaySubdivisions() const { return mDisplaySubdivisions; }
    void SetDisplaySubdivisions(bool display) { mDisplaySubdivisions = display; }
    int GetBoundaryRule() const { return mBoundaryRule; }
    void SetBoundaryRule(int rule) { mBoundaryRule = rule; }
    bool GetPreserveBorders() const { return mPreserveBorders; }
    void SetPreserveBorders(bool preserve) { mPreserveBorders = preserve; }
    bool GetPreserveHardEdges() const { return mPreserveHardEdges; }
    void SetPreserveHardEdges(bool preserve) { mPreserveHardEdges = preserve; }
    bool GetPropagateEdgeHardness() const { return mPropagateEdgeHardness; }
    void SetPropagateEdgeHardness(bool propagate) { mPropagateEdgeHardness = propagate; }

    /// Frees the polygons, polygon vertices, edges and control points,
    /// destroys the layers and restores the subdivision defaults.
    void Reset();

    /// Whether layer 0 has a normal element mapped by polygon vertex.
    bool HasLayer0NormalsByPolygonVertex() const;

    // ---- Triangulation support

    /// Empties the polygon table and the polygon vertices; control points,
    /// edges and layers stay, for a triangulation to build new polygons.
    void ClearPolygons();
    /// Replaces the edge list; false, with the list unchanged, when memory
    /// runs out.
    [[nodiscard]] bool SetMeshEdges(const FbxArray<int32_t>& edges);
    /// Records `source`'s polygons, polygon vertices and control-point count
    /// as what this mesh was triangulated from; false, with no record, when
    /// memory runs out. Reset forgets the record.
    [[nodiscard]] bool StorePreTriangulation(const FbxMesh& source);
    const FbxMeshPreTriangulation& GetPreTriangulation() const { return mPreTriangulation; }
    bool HasPreTriangulation() const { return mPreTriangulation.mControlPointCount >= 0; }
    void ClearPreTriangulation();

    // ==== Edges, normals, tangents, layer shortcuts and repairs

    // ---- The edge list: edge e is stored as the polygon vertex it starts at

    int GetMeshEdgeCount() const { return mEdges.GetCount(); }
    /// The stored edges as they are (null without edges), for the writers;
    /// invalidated by any change of the edge list.
    const int32_t* GetMeshEdgeArray() const { return mEdges.GetArray(); }
    /// Exactly `count` entries (new ones 0); false for a negative count or
    /// when memory runs out.
    [[nodiscard]] bool SetMeshEdgeCount(int count);
    /// Rebuilds the list from the polygons, numbering edges in order of
    /// first appearance. False when memory runs out (the list is then empty).
    bool BuildMeshEdgeArray();
    /// Both -1 for an edge out of range or one stored past the polygon
    /// vertices.
    void GetMeshEdgeVertices(int edge, int& start, int& end) const;
    int GetPolygonFromEdge(int edge) const;
    /// The first of the first `limit` edges (-1: all) joining the two control
    /// points; `reversed` tells it runs from end to start.
    int FindMeshEdge(int start, int end, bool& reversed, int limit = -1) const;
    int GetMeshEdgeIndexForPolygon(int polygon, int position) const;
    [[nodiscard]] bool SetMeshEdge(int edge, int polygon, int position);
    /// The new edge's index; -1 when `check` finds the pair or no polygon
    /// side joins it (the list is then unchanged).
    int AddMeshEdge(int start, int end, bool check);
    int AddMeshEdgeOfPolygon(int polygon, int position);
    /// The edge index; -1 for bad indices or an unjoined pair, -2 when
    /// `check` finds the pair.
    int SetMeshEdgeByVertices(int edge, int start, int end, bool check, int limit = -1);
    /// Removes ascending edge indices from the list and from layer 0's
    /// by-edge elements; the number of indices, or -1 (nothing removed) for
    /// an index out of range or without layer 0.
    int DeleteMeshEdges(const FbxArray<int>& edges);

    // ---- Lookups that keep edge loops linear (rebuild after editing)

    void BeginMeshEdgeEditing();
    void EndMeshEdgeEditing();
    void BeginMeshEdgeIndexQueries();
    void EndMeshEdgeIndexQueries();
    void BuildPolygonEndLookup();
    void ReleasePolygonEndLookup();
    bool IsMeshEdgeEditing() const { return mEdgeEditing; }
    bool HasPolygonEndLookup() const { return mPolygonEndLookupBuilt; }
    /// The polygons of each edge and the edges of each polygon. False when
    /// memory runs out (both outputs are then empty).
    [[nodiscard]] bool BuildEdgePolygonAdjacency(FbxMeshAdjacencyLists& edgePolygons,
                                                 FbxMeshAdjacencyLists& polygonEdges);

    // ---- Normals

    /// False without layer 0 or when working memory runs out (nothing
    /// changed); true, untouched, when normals exist and `overwrite` is off.
    bool GenerateNormals(bool overwrite, bool byControlPoint, bool clockwise);
    bool GetPolygonVertexNormal(int polygon, int position, FbxVector4& normal) const;
    bool GetPolygonVertexNormalAllowUnmapped(const FbxLayerElementNormal* element, int polygon, int position,
                                             FbxVector4& normal, bool allowUnmapped) const;
    bool GetPolygonVertexNormals(FbxArray<FbxVector4>& normals) const;
    /// The direct index of a polygon vertex's value in `element` (-1 when
    /// its index array says unmapped).
    template <typename T>
    bool GetPolygonVertexElementIndex(const FbxLayerElementTemplate<T>* element, int polygon, int position,
                                      int& index) const {
        return ResolveVertexIndex(element, element ? &element->GetIndexArray() : nullptr, polygon, position,
                                  index);
    }
    bool HasCounterClockwiseVertexNormals() const;

    // ---- Tangents and binormals

    bool GenerateTangentsData(const FbxLayerElementUV* uvs, int layerIndex, bool overwrite = false);
    bool GenerateTangentsDataForLayer(int layerIndex, bool overwrite = false);
    bool GenerateTangentsDataForUVSet(const char* uvSetName, bool overwrite = false);
    bool GenerateTangentsDataForAllUVSets(bool overwrite = false);

    // ---- UVs, materials, textures, creases and holes

    void InitTextureUV(int count, int channel = eFbxLayerElementTextureDiffuse);
    void InitTextureUVIndices(FbxLayerElement::MappingInformationType mapping,
                              int channel = eFbxLayerElementTextureDiffuse);
    void AddTextureUV(const FbxVector2& uv, int channel = eFbxLayerElementTextureDiffuse);
    bool GetTextureUV(FbxLayerElementArrayTemplate<FbxVector2>** out,
                      int channel = eFbxLayerElementTextureDiffuse) const;
    int GetTextureUVCount(int channel = eFbxLayerElementTextureDiffuse) const;
    int GetTextureUVIndex(int polygon, int position, int channel = eFbxLayerElementTextureDiffuse) const;
    void SetTextureUVIndex(int polygon, int position, int uvIndex,
                           int channel = eFbxLayerElementTextureDiffuse);
    int GetUVLayerCount() const;
    FbxArray<int>& GetUVSetChannelsOfLayer(FbxArray<int>& channels, int layerIndex) const;
    bool GetPolygonVertexUV(int polygon, int position, const char* uvSetName, FbxVector2& uv,
                            bool& unmapped) const;
    bool GetPolygonVertexUVs(const char* uvSetName, FbxArray<FbxVector2>& uvs,
                             FbxArray<int>* unmappedVertices = nullptr) const;
    void InitMaterialIndices(FbxLayerElement::MappingInformationType mapping);
    bool GetMaterialIndices(FbxLayerElementArrayTemplate<int>** out) const;
    void InitTextureIndices(FbxLayerElement::MappingInformationType mapping, int channel);
    void InitTextureIndicesOfElement(FbxLayerElementTexture* element,
                                     FbxLayerElement::MappingInformationType mapping);
    bool GetTextureIndices(FbxLayerElementArrayTemplate<int>** out, int channel) const;
    void SetLastPolygonTextureIndex(FbxLayer* layer, int textureIndex, int channel);
    int GetSmoothingIndexCount() const;
    bool GetEdgeCreaseArray(FbxLayerElementArrayTemplate<double>** out) const;
    bool SetEdgeCrease(int edge, double value);
    bool SetEdgeCreases(const FbxArray<double>& values);
    double GetEdgeCrease(int edge) const;
    bool GetVertexCreaseArray(FbxLayerElementArrayTemplate<double>** out) const;
    bool SetVertexCrease(int controlPoint, double value);
    bool SetVertexCreases(const FbxArray<double>& values);
    double GetVertexCrease(int controlPoint) const;
    bool GetPolygonHoleArray(FbxLayerElementArrayTemplate<bool>** out) const;
    bool SetPolygonHole(int polygon, bool hole);
    bool SetPolygonHoles(const FbxArray<bool>& holes);
    bool GetPolygonHole(int polygon) const;

    // ---- Repairs

    /// The polygon index, or -1 (nothing changed) out of range.
    int RemovePolygon(int polygon);
    bool FindBadPolygons(FbxArray<int>& badPolygons, bool stopAtFirst) const;
    bool HasBadPolygons() const;
    int RemoveBadPolygons();
    /// True when two control points lie closer than 0.0001.
    bool FindDuplicateControlPoints(FbxArray<int>& mapping) const;
    void MergeDuplicateControlPoints(const FbxArray<int>& mapping);
    /// Gives every polygon vertex its own control point. False without
    /// layer 0 or when working memory runs out (nothing changed).
    bool SplitPoints(int uvChannel = eFbxLayerElementTextureDiffuse);

private:
    struct EdgeAdjacencyRecord {
        int32_t mPolygon;
        int32_t mPosition;
    };
    using EdgeCallback = bool (*)(void* context, int vertex, int& counter);

    bool EnumerateMeshEdges(EdgeCallback callback, void* context, int& counter) const;
    /// The start and end control points of a polygon side; false out of range.
    bool SideVertices(int polygon, int position, int& start, int& end) const;
    int NextVertexOf(int polygon, int vertex) const;
    int PreviousVertexOf(int polygon, int vertex) const;
    int ControlPointOf(int vertex) const {
        return vertex >= 0 && vertex < mPolygonVertices.GetCount() ? mPolygonVertices[vertex] : -1;
    }
    /// Frees every edge lookup (editing state, numbers, polygon ends).
    void ReleaseEdgeLookups();
    bool ResolveVertexIndex(const FbxLayerElement* element, FbxLayerElementArrayTemplate<int>* indices,
                            int polygon, int position, int& index) const;
    /// Per-control-point sums of corner normals, averaged and normalised.
    bool SmoothNormals(bool clockwise, FbxArray<FbxVector4>& normals) const;
    FbxVector4 CornerNormal(int polygon, int position, bool clockwise) const;
    void RemoveEdgeEntries(const FbxArray<int>& edges, bool layer0Only);

    FbxArray<EdgeAdjacencyRecord> mAdjacencyRecords;
    FbxArray<int32_t> mAdjacencyStarts;
    FbxArray<int32_t> mAdjacencyCounts;
    FbxArray<FbxSet<int>*> mEdgeSets;
    bool mEdgeEditing = false;
    FbxArray<int32_t> mEdgeNumbers;
    FbxArray<int32_t> mPolygonEndLookup;
    bool mPolygonEndLookupBuilt = false;

private:
    /// Stores `index` for the newest polygon in the layer's element of
    /// `type`, creating a missing one for the first polygon.
    void StoreIndex(FbxLayer& layer, int type, int index);

    FbxArray<FbxMeshPolygon> mPolygons;
    FbxArray<int32_t> mPolygonVertices;
    FbxArray<int32_t> mEdges;
    FbxMeshPreTriangulation mPreTriangulation;
    int32_t mSmoothness;
    int32_t mPreviewDivisionLevels;
    int32_t mRenderDivisionLevels;
    bool mDisplaySubdivisions;
    int32_t mBoundaryRule;
    bool mPreserveBorders;
    bool mPreserveHardEdges;
    bool mPropagateEdgeHardness;
};

}  // namespace orvan
