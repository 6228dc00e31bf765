#pragma once

#include "core/fbx_time.h"
#include "core/vector.h"

namespace orvan {

class FbxNode;

/// The box of the node's meshes at `time`, deformed: minimum, maximum and
/// centre. False for a null node or a node without meshes.
bool FbxNodeEvaluateBoundingBox(const FbxNode* node, FbxVector4& min, FbxVector4& max, FbxVector4& center,
                                const FbxTime& time);

}  // namespace orvan
