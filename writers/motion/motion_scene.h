#pragma once

#include "core/affine_matrix.h"
#include "core/fbx_time.h"
#include "core/vector.h"

namespace orvan {

class FbxAnimLayer;
class FbxAnimStack;
class FbxDocument;
class FbxNode;
class FbxScene;

// Scene reading shared by the motion writers. None of it changes the scene:
// where a format has no pivots, the writers re-express each evaluated
// transform themselves instead of baking the pivots into the host's nodes.

/// The scene behind `document` (null for null or another document class).
FbxScene* FbxMotionSceneOf(FbxDocument* document);
/// The stack named by the scene's "ActiveAnimStackName", else its first
/// stack; null without stacks.
FbxAnimStack* FbxMotionActiveStack(FbxScene& scene);
/// The stack's first layer; null for a null stack or one without layers.
FbxAnimLayer* FbxMotionFirstLayer(FbxAnimStack* stack);

/// The first node named `name` below `node` (`node` itself excepted) in
/// depth-first pre-order, found without recursion; null when there is none.
/// `walked` becomes false when memory for the walk ran out.
FbxNode* FbxMotionFindBelow(FbxNode* node, const char* name, bool& walked);

/// The identity with the rotation of the XYZ Euler angles `angles` (degrees).
FbxAffineMatrix FbxMotionRotation(const FbxVector4& angles);
/// `m`'s rotation: rows 0-2 each divided by its length, no translation.
FbxAffineMatrix FbxMotionOrientation(const FbxAffineMatrix& m);

/// The node's local transform at `time` re-expressed as a node whose only
/// pivots are `rotationOffset` and the pre-rotation `preRotation`, as the
/// pivot conversion of formats without pivots leaves it: the translation
/// channel (local translation less the offset) and the rotation that the
/// rotation channel stands for (pre-rotation undone, scaling removed).
void FbxMotionLocalChannels(FbxNode& node, FbxTime time, const FbxVector4& rotationOffset,
                            const FbxAffineMatrix& preRotation, FbxVector4& translation, FbxAffineMatrix& rotation);

}  // namespace orvan
