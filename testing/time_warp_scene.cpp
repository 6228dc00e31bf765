// The fixture scene whose take has two time warps.
#include "testing/time_warp_scene.h"

#include <initializer_list>
#include <utility>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/fbx_time.h"
#include "core/pointer_map.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/data_type.h"
#include "object/property.h"
#include "scene/scene.h"

namespace orvan::testing {

namespace {

/// Keys the curve linearly at each (seconds, value).
void KeyLinearly(FbxAnimCurve& curve, std::initializer_list<std::pair<double, double>> keys) {
    // Both key loops of the fixture's curves run inside this bracket, which KeyModifyEnd has to
    // close; an empty key list still opens and closes it.
    curve.KeyModifyBegin();
    for (const auto& key : keys) {
        FbxTime time;
        time.SetSecondDouble(key.first);
        // KeyAdd answers the index of the key at this time, and KeySet then fills that key in. The
        // value is narrowed to float, which is exact for the values used here, such as 0.5 and 10.
        curve.KeySet(curve.KeyAdd(time), time, static_cast<float>(key.second), kKFCurveInterpolationLinear);
    }
    curve.KeyModifyEnd();
}

// Answers null when the curve node or its curve could not be made, and the callers turn that into
// their failure text. Channel 0 alone is keyed, so "Lcl Translation" moves along X and has no
// curve on Y and Z.
FbxAnimCurve* Animate(FbxAnimLayer& layer, FbxProperty property, std::initializer_list<std::pair<double, double>> keys) {
    FbxAnimCurveNode* node = layer.CreateCurveNode(property);
    FbxAnimCurve* curve = node ? node->CreateCurve(node->GetName(), 0) : nullptr;
    if (curve) KeyLinearly(*curve, keys);
    return curve;
}

// Null means that the node was not made, that the scene has no root, or that the root refused the
// child; a node that is answered hangs under the root.
FbxNode* AddNode(FbxScene& scene, const char* name) {
    FbxNode* node = FbxNode::Create(&scene, name);
    return node && scene.GetRootNode() && scene.GetRootNode()->AddChild(node) ? node : nullptr;
}

}  // namespace

// Stops at the first part that fails and answers its description. The parts made before it stay in
// the scene and in `parts`, so a caller has to test the text and not the pointers.
std::string BuildTimeWarpScene(FbxScene& scene, TimeWarpScene& parts) {
    parts.stack = FbxAnimStack::Create(&scene, "Run fast");
    parts.layer = parts.stack ? FbxAnimLayer::Create(parts.stack, "Base") : nullptr;
    if (!parts.layer) return "the animation stack";

    parts.mover = AddNode(scene, "Mover");
    if (!parts.mover || !Animate(*parts.layer, parts.mover->FindProperty("Lcl Translation"), {{0, 0}, {1, 10}}))
        return "the mover";

    parts.light = FbxLight::Create(&scene, "LampLight");
    parts.lamp = AddNode(scene, "Lamp");
    if (!parts.light || !parts.lamp) return "the lamp";
    parts.lamp->SetNodeAttribute(parts.light);
    parts.light->LightType.Set(eFbxLightPoint);
    if (!Animate(*parts.layer, parts.light->FindProperty("Intensity"), {{0, 100}, {2, 50}}))
        return "the lamp's animation";

    parts.warps[0] = FbxAnimCurve::Create(&scene, "SlowDown");
    parts.warps[1] = FbxAnimCurve::Create(&scene, "");
    if (!parts.warps[0] || !parts.warps[1]) return "the warp curves";
    KeyLinearly(*parts.warps[0], {{0, 0}, {1, 0.5}});
    KeyLinearly(*parts.warps[1], {{0, 0}, {1, 2}});
    // The name has to equal the stack's name above, since it ties the set to that take.
    FbxTimeWarpSet* set = scene.AddTakeTimeWarpSet("Run fast");
    // The set keeps each curve as a plain integer made from its address, so whoever reads it has
    // to cast it back to FbxAnimCurve*. The first argument is the number by which the warp is
    // referred to.
    if (!set || !set->mTimeWarps.Add(1, reinterpret_cast<uintptr_t>(parts.warps[0])) ||
        !set->mTimeWarps.Add(2, reinterpret_cast<uintptr_t>(parts.warps[1])))
        return "the time-warp set";

    // A channel driven by the warp's own curve: its engine node refers to
    // the warp by number.
    FbxProperty speed =
        FbxProperty::CreateOnObject(parts.mover, FbxDataTypeNumber, "Speed", "", true, nullptr);
    if (!speed.IsValid()) return "the speed property";
    speed.ModifyFlag(kFbxPropertyAnimatable, true);
    speed.ModifyFlag(kFbxPropertyUserDefined, true);
    speed.Set(1.0);
    FbxAnimCurveNode* speedNode = parts.layer->CreateCurveNode(speed);
    // The channel receives the curve that is already in the set, not a copy: a change to its keys
    // shows in the warp and in "Speed" alike.
    if (!speedNode || !speedNode->ConnectToChannel(parts.warps[0], 0)) return "the speed animation";
    return "";
}

}  // namespace orvan::testing
