#pragma once

#include <string>
#include <vector>

#include "geometry/convert/triangulation/topo_mesh.h"

namespace orvan::testing {

/// The first broken link of a half-edge mesh, or "" when every invariant
/// holds: list links and counts, closed face rings naming their face, twins
/// mutual and running the other way, origins and reference spokes among the
/// mesh's own records.
std::string CheckTopoMesh(const FbxTopoMesh& mesh);

/// Every record of the mesh by its position in its list: positions, and each
/// link as the position of the record it names (-1 for null). Two meshes with
/// the same description have the same list orders and links.
std::string DescribeTopoMesh(const FbxTopoMesh& mesh);

/// Adds a grid of `cells` × `cells` unit squares at z = 0, each split into two
/// counter-clockwise triangles along its rising diagonal, and answers its
/// (cells + 1)² vertices row by row (vertex (i, j) at index j·(cells + 1) + i);
/// empty when the mesh refuses an addition.
std::vector<FbxTopoVertex*> BuildTopoGrid(FbxTopoMesh& mesh, int cells);

/// The face's corners in ring order from its reference half-edge.
std::vector<FbxTopoVertex*> TopoFaceCorners(const FbxTopoFace* face);

/// The unit square at z = 0 as two counter-clockwise triangles (A, B, C) and
/// (A, C, D) sharing the diagonal A → C.
struct TopoSquare {
    FbxTopoMesh mesh;
    FbxTopoVertex *a, *b, *c, *d;
    FbxTopoFace *abc, *acd;
    TopoSquare();
    /// A → C, the reference half-edge of (A, C, D); its twin lies in (A, B, C).
    FbxTopoHalfEdge* Diagonal() const { return acd->edge; }
};

}  // namespace orvan::testing
