#pragma once

namespace orvan {

class FbxManager;
class FbxMesh;
class FbxNode;

/// The mesh a writer writes for a NURBS or patch node: the surface sampled
/// into triangles with its blend shapes and a copy of its skin, kept out of
/// every node and destroyed with this object, skin and all, so the host's
/// surface and the nodes its skin links are as they were.
class FbxWriterSurfaceMesh {
public:
    FbxWriterSurfaceMesh() = default;
    ~FbxWriterSurfaceMesh();
    FbxWriterSurfaceMesh(const FbxWriterSurfaceMesh&) = delete;
    FbxWriterSurfaceMesh& operator=(const FbxWriterSurfaceMesh&) = delete;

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
