#pragma once

namespace orvan {

class FbxManager;
class FbxNode;

/// Converts geometry between kinds for the writers. Only what the scene
/// needs so far: the node form of the NURBS-surface conversion, which has
/// nothing to convert until the surface classes exist and so answers false.
class FbxGeometryConverter {
public:
    explicit FbxGeometryConverter(FbxManager* manager) { (void)manager; }

    /// Replaces the node's NURBS surface by a NURBS; false when the node
    /// carries no NURBS surface.
    bool ConvertNurbsSurfaceToNurbsOnNode(FbxNode* node) {
        (void)node;
        return false;
    }
};

}  // namespace orvan
