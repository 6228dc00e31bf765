#pragma once

#include "nodes/axis_system.h"
#include "nodes/system_unit.h"

namespace orvan {

class FbxNode;
class FbxScene;

/// Brings the scene into `axis` and `unit` under one new "Fbx_Root" node that
/// carries the conversion in its rotation and scaling, after baking any
/// earlier one back into its children. False for a null scene, a scene
/// without root node, a target unit whose scale factor is not a positive
/// number, or when the node cannot be made and filled (the scene is then
/// left with its nodes under the root).
[[nodiscard]] bool FbxConvertSceneThroughFbxRoot(FbxScene* scene, const FbxAxisSystem& axis,
                                                 const FbxSystemUnit& unit,
                                                 const FbxUnitConversionOptions& options = FbxUnitConversionOptions());

/// Bakes every "Fbx_Root" child of the root node back into its children,
/// moves them under the root and destroys it. False for a null scene or a
/// scene without root node.
[[nodiscard]] bool FbxRemoveFbxRootNodes(FbxScene* scene);

/// True for a node whose name contains "Fbx_Root".
bool FbxIsFbxRootNode(const FbxNode* node);

}  // namespace orvan
