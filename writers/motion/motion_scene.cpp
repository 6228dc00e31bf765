/*
 * Finds the scene, animation stack, layer and node a motion export works on, and splits an
 * evaluated transform into translation and rotation channels. The lookups answer missing input
 * with null. FbxMotionLocalChannels relies on FbxMotionOrientation to strip scaling before it
 * undoes the pre-rotation. No state is kept between calls.
 */
#include "writers/motion/motion_scene.h"

#include <cstring>

#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "nodes/node.h"
#include "scene/document.h"
#include "scene/scene.h"

namespace orvan {

FbxScene* FbxMotionSceneOf(FbxDocument* document) { return document ? FbxCast<FbxScene>(document) : nullptr; }

FbxAnimStack* FbxMotionActiveStack(FbxScene& scene) {
    const FbxString active = scene.mActiveAnimStackName.IsValid() ? scene.mActiveAnimStackName.Get() : FbxString();
    // An empty active name skips the loop, so it cannot match a stack that has an empty name; the
    // first stack is taken instead.
    for (int i = 0; !active.IsEmpty() && i < scene.GetAnimStackCount(); ++i) {
        FbxAnimStack* stack = scene.GetAnimStack(i);
        if (stack && active.EqualsText(stack->GetName())) return stack;
    }
    return scene.GetAnimStackCount() > 0 ? scene.GetAnimStack(0) : nullptr;
}

FbxAnimLayer* FbxMotionFirstLayer(FbxAnimStack* stack) { return stack ? stack->GetLayer(0) : nullptr; }

FbxNode* FbxMotionFindBelow(FbxNode* node, const char* name, bool& walked) {
    FbxNode* found = nullptr;
    walked = FbxVisitSubtree(node, [node, name, &found](FbxNode* visited) {
        const char* visitedName = visited->GetName();
        // True continues the walk. The start node is passed over even when its name matches, and a
        // null name compares as "".
        if (visited == node || std::strcmp(visitedName ? visitedName : "", name ? name : "") != 0) return true;
        found = visited;
        return false;
    });
    // Stopping at the node found is no failure.
    if (found) walked = true;
    return found;
}

FbxAffineMatrix FbxMotionRotation(const FbxVector4& angles) {
    FbxAffineMatrix m;
    m.SetR(angles);
    return m;
}

FbxAffineMatrix FbxMotionOrientation(const FbxAffineMatrix& m) {
    FbxAffineMatrix out;
    for (int row = 0; row < 3; ++row) {
        FbxVector4 axis(m[row][0], m[row][1], m[row][2], 0.0);
        // Dividing by the length removes the scaling: a row (0, 2, 0) becomes (0, 1, 0).
        axis.Normalize();
        out[row] = FbxVector4(axis[0], axis[1], axis[2], 0.0);
    }
    return out;
}

void FbxMotionLocalChannels(FbxNode& node, FbxTime time, const FbxVector4& rotationOffset,
                            const FbxAffineMatrix& preRotation, FbxVector4& translation, FbxAffineMatrix& rotation) {
    const FbxAffineMatrix local = node.EvaluateLocalTransform(time);
    const FbxVector4 t = local.GetT();
    translation = FbxVector4(t[0] - rotationOffset[0], t[1] - rotationOffset[1], t[2] - rotationOffset[2], 0.0);
    // The pre-rotation is the left factor of the local rotation, so its inverse must be multiplied
    // from the left.
    rotation = preRotation.Inverse().Multiply(FbxMotionOrientation(local));
}

}  // namespace orvan
