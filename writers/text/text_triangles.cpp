#include "writers/text/text_triangles.h"

#include "core/alloc.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/mesh.h"

namespace orvan {

namespace {

bool AllTriangles(const FbxMesh& mesh) {
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        if (mesh.GetPolygonSize(p) != 3) return false;
    return true;
}

// Every polygon lies inside the polygon-vertex array and names points the
// mesh has: the triangulation takes nothing else.
bool Readable(const FbxMesh& mesh) {
    const int points = mesh.GetControlPointsCount();
    const int vertices = mesh.GetPolygonVertexCount();
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const int start = mesh.GetPolygonVertexIndex(p);
        const int size = mesh.GetPolygonSize(p);
        if (start < 0 || size < 0 || start > vertices - size) return false;
        for (int v = 0; v < size; ++v) {
            const int point = mesh.GetPolygonVertex(p, v);
            if (point < 0 || point >= points) return false;
        }
    }
    return true;
}

}  // namespace

FbxTextTriangles::~FbxTextTriangles() {
    Release();
}

void FbxTextTriangles::Release() {
    if (mMade) mMade->Destroy();
    if (mBare) mBare->Destroy();
    mMade = nullptr;
    mBare = nullptr;
    mFaces = nullptr;
}

bool FbxTextTriangles::Make(FbxManager* manager, FbxMesh* mesh) {
    Release();
    mFaces = mesh;
    if (!mesh || AllTriangles(*mesh) || !Readable(*mesh)) return true;
    const uint64_t failures = FbxAllocationFailureCount();
    // The copy to triangulate leaves the deformers behind: a copy of a skin
    // would link the host's nodes, and the writers bake deformation from the
    // source mesh anyway.
    mBare = FbxCast<FbxMesh>(FbxCreateCopyForClone(*mesh, FbxMesh::ClassId, nullptr, true));
    // A copy cut short would be triangulated as a smaller mesh.
    if (mBare && FbxAllocationFailureCount() == failures)
        mMade = FbxGeometryConverter(manager).TriangulateMesh(mBare);
    if (!mMade) {
        Release();
        return false;
    }
    mFaces = mMade;
    return true;
}

}  // namespace orvan
