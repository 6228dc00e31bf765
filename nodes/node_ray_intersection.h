#pragma once

#include "core/fbx_time.h"
#include "core/vector.h"

namespace orvan {

class FbxNode;

/// The nearest point where the ray from `start` along `direction` meets the
/// node's triangle meshes at `time` (back faces skipped with
/// `cullBackFaces`). False, with `hit` untouched, when nothing is hit.
bool FbxNodeIntersectRay(const FbxNode* node, const FbxVector4& start, const FbxVector4& direction,
                         FbxVector4& hit, bool cullBackFaces, const FbxTime& time);

}  // namespace orvan
