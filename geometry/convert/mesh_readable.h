#pragma once

namespace orvan {

class FbxMesh;

/// Every polygon lies inside the mesh's polygon-vertex array and names
/// control points that exist: the converters read a mesh only then.
bool FbxMeshPolygonsAreReadable(const FbxMesh& mesh);

}  // namespace orvan
