/*
 * Empties a mesh's polygons, replaces its edge list, and keeps a snapshot of a source mesh's
 * polygon layout and control point count.
 */
#include "geometry/mesh.h"

namespace orvan {

void FbxMesh::ClearPolygons() {
    // The lookups index polygons that are about to go.
    ReleaseEdgeLookups();
    mPolygons.Clear();
    mPolygonVertices.Clear();
}

bool FbxMesh::SetMeshEdges(const FbxArray<int32_t>& edges) {
    // The mesh's own list needs no copy, and its lookups can stay.
    if (&edges == &mEdges) return true;
    if (!mEdges.Resize(edges.GetCount())) return false;
    for (int i = 0; i < edges.GetCount(); ++i) mEdges[i] = edges[i];
    // Lookups made for the old edges must not outlive them.
    ReleaseEdgeLookups();
    return true;
}

bool FbxMesh::StorePreTriangulation(const FbxMesh& source) {
    ClearPreTriangulation();
    if (!mPreTriangulation.mPolygons.Resize(source.mPolygons.GetCount()) ||
        !mPreTriangulation.mPolygonVertices.Resize(source.mPolygonVertices.GetCount())) {
        // A half-sized snapshot is not kept: after a failure both arrays are empty and the count
        // is -1.
        ClearPreTriangulation();
        return false;
    }
    for (int i = 0; i < source.mPolygons.GetCount(); ++i)
        mPreTriangulation.mPolygons[i] = source.mPolygons[i];
    for (int i = 0; i < source.mPolygonVertices.GetCount(); ++i)
        mPreTriangulation.mPolygonVertices[i] = source.mPolygonVertices[i];
    mPreTriangulation.mControlPointCount = source.GetControlPointsCount();
    return true;
}

void FbxMesh::ClearPreTriangulation() {
    mPreTriangulation.mPolygons.Clear();
    mPreTriangulation.mPolygonVertices.Clear();
    mPreTriangulation.mControlPointCount = -1;
}

}  // namespace orvan
