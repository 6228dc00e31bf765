// The standard scene of the writer benchmarks, built through the kit.
//
// A grid of 2k x k quads (1000 x 500 at a million triangles) over 100 x 50
// units, z = sin(2 pi x / 25) cos(2 pi y / 20), each quad two triangles
// (v00 v10 v11 and v00 v11 v01); the surface's own normal and the UV
// (i / columns, j / rows) by polygon vertex, direct; two Phong materials
// by quad row (j % 2), the first with an image texture; a chain of 64 joints
// along X at y = 25 (joint 0 at (0, 25, 0), each next one 100 / 63 further),
// each point weighted to its 4 nearest joints along X with 1 / (1 + d / s)
// (s the joints' spacing), normalised; a bind pose; one blend-shape target
// moving every point by (0, 0, 0.1).
#pragma once

#include <cstdint>
#include <string>

namespace orvan {
class FbxNode;
class FbxScene;
}  // namespace orvan

namespace orvan_bench {

struct StandardSceneSize {
    int columns;  // quads along X
    int rows;     // quads along Y
    int Points() const { return (columns + 1) * (rows + 1); }
    int64_t Triangles() const { return 2 * static_cast<int64_t>(columns) * rows; }
};

/// The grid of about `triangles` triangles, twice as wide as tall: exactly
/// that many when it is 4 k^2 (1,000,000 gives 1000 x 500 quads).
StandardSceneSize StandardSceneSizeFor(int64_t triangles);

/// The bytes of the value arrays the scene holds as the kit stores them:
/// the control points, the polygon vertices, the normals, the UVs, the
/// material indices, the skin's indices and weights and the shape's points.
int64_t StandardSceneArrayBytes(const StandardSceneSize& size);

constexpr int kStandardJoints = 64;
constexpr int kStandardWeightsPerPoint = 4;

/// Builds the scene under the root of `scene`; "" when it was built, else
/// what could not be made. The mesh's node is "Grid", the joints "Joint0"
/// to "Joint63", the texture names `textureFile`.
std::string BuildStandardScene(orvan::FbxScene& scene, const StandardSceneSize& size,
                               const std::string& textureFile);

}  // namespace orvan_bench
