// The bind pose the C interface stores for a skinned node: every node its
// clusters link to, after all of that node's ancestors, then the node itself.
#pragma once

#include "geometry/pose.h"

namespace orvan {

class FbxNode;
class FbxScene;

/// Appends `node`'s ancestors, top first, and then `node`, each unless the
/// list holds it already, so every ancestor comes before its descendants.
/// Nothing for a null node. False when the list cannot grow (what was
/// appended stays).
[[nodiscard]] bool FbxAddNodeWithAncestors(FbxNodeList& nodes, FbxNode* node);

/// For a node whose mesh, NURBS or patch has at least one skin cluster: a
/// bind pose named after the node, in and connected to `scene`, holding the
/// clusters' link nodes with their ancestors and then the node, each with its
/// global transform at the infinite time. Nothing for any other node, and
/// no pose at all when memory runs out on the way.
void FbxStoreBindPose(FbxScene* scene, FbxNode* node);

}  // namespace orvan
