#pragma once

#include "geometry/geometry.h"

namespace orvan {

/// A polygon mesh. Only what the scene needs so far: the question whether
/// layer 0 keeps its normals by polygon vertex, and the normal generation,
/// which fails as for a mesh without layer 0 (no layers exist yet).
class FbxMesh : public FbxGeometry {
public:
    FbxMesh(FbxManager* manager, const char* name) : FbxGeometry(manager, name) {}

    FbxNodeAttributeType GetAttributeType() const override { return eFbxAttributeMesh; }
    /// Whether layer 0 has a normal element mapped by polygon vertex.
    bool HasLayer0NormalsByPolygonVertex() const { return false; }
    /// Fills the normal element of layer 0; false without layer 0.
    bool GenerateNormals(bool overwrite, bool byControlPoint, bool clockwise) {
        (void)overwrite;
        (void)byControlPoint;
        (void)clockwise;
        return false;
    }
};

}  // namespace orvan
