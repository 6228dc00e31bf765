// Animation stacks, layers, curve nodes and curves.
#include "writers/fbx7/writer_fbx7.h"

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"

namespace orvan {

bool FbxWriter7Impl::WriteAnimation(FbxDocument*) { return true; }
bool FbxWriter7Impl::WriteAnimStack(FbxAnimStack* object) { return WriteGenericObject(object, "AnimationStack"); }
bool FbxWriter7Impl::WriteAnimLayer(FbxAnimLayer* object) { return WriteGenericObject(object, "AnimationLayer"); }
bool FbxWriter7Impl::WriteAnimCurveNode(FbxAnimCurveNode* object) { return WriteGenericObject(object, "AnimationCurveNode"); }
bool FbxWriter7Impl::WriteAnimCurve(FbxAnimCurve* object) { return WriteGenericObject(object, "AnimationCurve"); }

}  // namespace orvan
