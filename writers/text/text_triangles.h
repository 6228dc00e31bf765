#pragma once

namespace orvan {

class FbxGeometry;
class FbxManager;
class FbxMesh;
class FbxNode;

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

/// The mesh a text writer writes for a NURBS or patch node: the surface
/// sampled into triangles with its blend shapes and a copy of its skin, kept
/// out of every node and destroyed with this object, skin and all, so the
/// host's surface and the nodes its skin links are as they were.
class FbxTextSurfaceMesh {
public:
    FbxTextSurfaceMesh() = default;
    ~FbxTextSurfaceMesh();
    FbxTextSurfaceMesh(const FbxTextSurfaceMesh&) = delete;
    FbxTextSurfaceMesh& operator=(const FbxTextSurfaceMesh&) = delete;

    /// Whether the node's default attribute is a NURBS or a patch.
    static bool IsSurfaceNode(FbxNode* node);
    /// Samples the node's NURBS or patch. False when memory runs out; true
    /// with no mesh for a node without one or a surface that gives no grid.
    [[nodiscard]] bool Make(FbxManager* manager, FbxNode* node);
    /// Null when there is none.
    FbxMesh* GetMesh() const { return mMesh; }

private:
    void Release();

    FbxManager* mManager = nullptr;
    FbxMesh* mMesh = nullptr;
};

}  // namespace orvan
