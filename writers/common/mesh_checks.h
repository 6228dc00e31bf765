#pragma once

#include <cstdint>

#include "io/fbx/array_source.h"

namespace orvan {

class FbxGeometry;
class FbxScene;
class FbxStatus;

/// True when every polygon of every mesh in `scene` names only points its
/// mesh has. Otherwise false, and the first polygon found that names another
/// goes into `status` (when it holds no error yet) as code 4
/// "Mesh \"<name>\": polygon <p> names point <i> of <n>". Every writer that
/// writes meshes asks before it writes anything: a file would make a reader
/// look past the end of the points, so such a save fails whole.
[[nodiscard]] bool FbxMeshPointsChecked(const FbxScene& scene, FbxStatus* status);

/// The materials a geometry's material indices count in: those of the first
/// node it is the attribute of, as the scene's own material pass counts them;
/// -1 without a node, whose indices have nothing to count in.
int FbxGeometryMaterialCount(const FbxGeometry& geometry);

/// Material indices as a file stores them: an index outside the `limit`
/// materials stands for no material and is written -1; a negative `limit`
/// keeps every index. The values are borrowed and read where they are.
class FbxMaterialIndexSource : public FbxArraySource {
public:
    FbxMaterialIndexSource(const int32_t* values, int limit) : mValues(values), mLimit(limit) {}
    void Fill(int64_t first, int64_t count, void* out) const override;

private:
    const int32_t* mValues;
    int32_t mLimit;
};

}  // namespace orvan
