#pragma once

#include "core/fbx_time.h"
#include "core/vector.h"

namespace orvan {

class FbxNode;

/// The box of the node's geometry at `time`: minimum, maximum and centre.
/// False, with the vectors untouched, when the node has no box; no node has
/// one until the geometry that would give it exists.
inline bool FbxNodeEvaluateBoundingBox(const FbxNode* node, FbxVector4& min, FbxVector4& max,
                                       FbxVector4& center, const FbxTime& time) {
    (void)node;
    (void)min;
    (void)max;
    (void)center;
    (void)time;
    return false;
}

}  // namespace orvan
