#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "geometry/geometry.h"

namespace orvan {

/// One polygon of a mesh: where its vertices start in the mesh's list of
/// polygon vertices, how many it has, and its group (-1 for none).
struct FbxMeshPolygon {
    int32_t mIndex;
    int32_t mSize;
    int32_t mGroup;
};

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
    int GetPolygonSize(int polygon) const;
    int GetPolygonVertexIndex(int polygon) const;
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
    /// Fills the normal element of layer 0; normal generation is not built
    /// yet, so this answers false and changes nothing.
    bool GenerateNormals(bool overwrite, bool byControlPoint, bool clockwise);

private:
    /// Stores `index` for the newest polygon in the layer's element of
    /// `type`, creating a missing one for the first polygon.
    void StoreIndex(FbxLayer& layer, int type, int index);

    FbxArray<FbxMeshPolygon> mPolygons;
    FbxArray<int32_t> mPolygonVertices;
    FbxArray<int32_t> mEdges;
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
