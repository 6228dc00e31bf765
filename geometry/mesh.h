#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "geometry/geometry.h"

namespace orvan {

/// One polygon of a mesh: where its vertices start in the mesh's list of
/// polygon vertices, how many it has, and its group.
struct FbxMeshPolygon {
    int32_t mIndex;
    int32_t mSize;
    int32_t mGroup;
};

/// A polygon mesh. Only what the scene and the layers need so far: the
/// polygons with their sizes, the question whether layer 0 keeps its
/// normals by polygon vertex, and the normal generation, which fails.
class FbxMesh : public FbxGeometry {
public:
    inline static FbxClassId ClassId;

    static FbxMesh* Create(FbxManager* manager, const char* name) {
        return static_cast<FbxMesh*>(CreateOfClass(ClassId, manager, name));
    }
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from) {
        return FbxAllocateObject<FbxMesh>(manager, name, from);
    }

    FbxMesh(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}

    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeMesh; }

    int GetPolygonCount() const { return mPolygons.GetCount(); }
    /// -1 outside 0..count-1.
    int GetPolygonSize(int polygon) const {
        return polygon >= 0 && polygon < mPolygons.GetCount() ? mPolygons[polygon].mSize : -1;
    }
    /// Starts a polygon whose vertices AddPolygon appends.
    void BeginPolygon(int group = -1) {
        const FbxMeshPolygon polygon = {mPolygonVertices.GetCount(), 0, group};
        mPolygons.Add(polygon);
    }
    /// Nothing before the first BeginPolygon.
    void AddPolygon(int index) {
        if (mPolygons.GetCount() == 0 || mPolygonVertices.Add(index) < 0) return;
        ++mPolygons.GetLast().mSize;
    }
    void EndPolygon() {}

    /// Whether layer 0 has a normal element mapped by polygon vertex.
    bool HasLayer0NormalsByPolygonVertex() const { return false; }
    /// Fills the normal element of layer 0; false for now.
    bool GenerateNormals(bool overwrite, bool byControlPoint, bool clockwise) {
        (void)overwrite;
        (void)byControlPoint;
        (void)clockwise;
        return false;
    }

private:
    FbxArray<FbxMeshPolygon> mPolygons;
    FbxArray<int32_t> mPolygonVertices;
};

}  // namespace orvan
