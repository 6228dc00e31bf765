#pragma once

#include <string>
#include <vector>

namespace orvan {
class FbxTopoMesh;
struct FbxTopoVertex;
}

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

}  // namespace orvan::testing
