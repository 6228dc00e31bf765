#pragma once

namespace orvan {

class FbxManager;
class FbxMesh;

/// The faces a text writer writes for one mesh: its triangles, made on a
/// copy of the mesh that carries no deformers, so the host's mesh and the
/// nodes its skins link are never touched. The copies go with this object.
class FbxTextTriangles {
public:
    FbxTextTriangles() = default;
    ~FbxTextTriangles();
    FbxTextTriangles(const FbxTextTriangles&) = delete;
    FbxTextTriangles& operator=(const FbxTextTriangles&) = delete;

    /// Triangulates `mesh` in `manager`. A mesh of triangles alone, or one
    /// whose polygons name points it does not have, is its own answer (the
    /// writers skip such polygons). False only when memory runs out.
    [[nodiscard]] bool Make(FbxManager* manager, FbxMesh* mesh);

    /// The mesh whose polygons, layer-element indices and mappings are
    /// written; its control points are the source's, in the same order.
    FbxMesh* GetFaces() const { return mFaces; }

private:
    void Release();

    FbxMesh* mFaces = nullptr;
    FbxMesh* mBare = nullptr;
    FbxMesh* mMade = nullptr;
};

}  // namespace orvan
