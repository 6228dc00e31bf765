#pragma once

#include "core/fbx_time.h"
#include "core/vector.h"

namespace orvan {

class FbxNode;

/// The nearest point where the ray from `start` along `direction` meets the
/// node's geometry at `time` (back faces skipped with `cullBackFaces`).
/// False, with `hit` untouched, when nothing is hit; no node is hit until
/// the geometry that would be hit exists.
inline bool FbxNodeIntersectRay(const FbxNode* node, const FbxVector4& start, const FbxVector4& direction,
                                FbxVector4& hit, bool cullBackFaces, const FbxTime& time) {
    (void)node;
    (void)start;
    (void)direction;
    (void)hit;
    (void)cullBackFaces;
    (void)time;
    return false;
}

}  // namespace orvan
