#pragma once

#include <string>

namespace orvan {
class FbxAnimCurve;
class FbxAnimLayer;
class FbxAnimStack;
class FbxLight;
class FbxNode;
class FbxScene;
}  // namespace orvan

namespace orvan::testing {

/// A scene whose take has two time warps, built with the kit's classes (the
/// C interface makes no time warps), for the writers of the layouts that
/// store takes as channel trees, and for a later save of another kind after
/// one of those.
///
/// - Animation stack "Run fast" with layer "Base".
/// - "Mover": "Lcl Translation" X keyed linearly 0 at 0 s and 10 at 1 s; a
///   user property "Speed" (Number, animatable, 1) whose curve node's
///   channel holds the first warp's curve itself.
/// - "Lamp": a point light whose only animation is its "Intensity" (100 at
///   0 s, 50 at 2 s), so the node has none of its own.
/// - Time-warp set of "Run fast": number 1 the curve "SlowDown" (0 at 0 s,
///   0.5 at 1 s), number 2 an unnamed curve (0 at 0 s, 2 at 1 s); both are
///   curves of the scene.
struct TimeWarpScene {
    FbxAnimStack* stack = nullptr;
    FbxAnimLayer* layer = nullptr;
    FbxNode* mover = nullptr;
    FbxNode* lamp = nullptr;
    FbxLight* light = nullptr;
    FbxAnimCurve* warps[2] = {nullptr, nullptr};
};

/// Builds the fixture in an empty scene; "" or what could not be made.
std::string BuildTimeWarpScene(FbxScene& scene, TimeWarpScene& parts);

}  // namespace orvan::testing
