#pragma once

namespace orvan {
class FbxBlendShapeChannel;
class FbxManager;
class FbxNode;
class FbxNurbsSurface;
class FbxPatch;
class FbxScene;
class FbxShape;
class FbxSkin;
}  // namespace orvan

namespace orvan::testing {

/// A scene of two skinned parametric surfaces with a blend shape each, built
/// with the kit's classes (the C interface makes no surfaces), for the
/// converter's tests and for the writers of formats that take or convert
/// surfaces.
///
/// - "Root" (a root skeleton at the origin) with child "Tip" (a limb node
///   at (3, 0, 0)).
/// - "Patch": a 4 x 4 bicubic Bezier patch, open, steps 4, points
///   (u, 0.5 ((u + v) mod 2), v); skin "PatchSkin" with clusters on Root
///   (weight 1 - u / 3) and Tip (u / 3), normalize mode, the weights of 0
///   left out; blend shape "PatchShapes", channel "PatchBulge" at 25 %,
///   target shape "PatchBulgeShape" (full weight 100) raising the four
///   middle points by 1.
/// - "Nurbs": a NURBS surface, U order 4 over 5 points (knots 0 0 0 0 1 2 2
///   2 2), V order 3 over 4 points (knots 0 0 0 1 2 2 2), both open, steps
///   2, points (u, 0.25 u v, v) with weight 1.5 on point 6 and 1 elsewhere;
///   skin "NurbsSkin" as the patch's (weights u / 4); blend shape
///   "NurbsShapes", channel "NurbsLift" at 50 %, target "NurbsLiftShape"
///   moving every point by (0, 0.5, 0).
struct SurfaceScene {
    FbxScene* scene = nullptr;
    FbxNode* root = nullptr;
    FbxNode* tip = nullptr;
    FbxNode* patchNode = nullptr;
    FbxPatch* patch = nullptr;
    FbxSkin* patchSkin = nullptr;
    FbxBlendShapeChannel* patchChannel = nullptr;
    FbxShape* patchShape = nullptr;
    FbxNode* nurbsNode = nullptr;
    FbxNurbsSurface* nurbs = nullptr;
    FbxSkin* nurbsSkin = nullptr;
    FbxBlendShapeChannel* nurbsChannel = nullptr;
    FbxShape* nurbsShape = nullptr;
};

/// Builds the scene "Surfaces" in the manager; false, with whatever was
/// made left to the manager, when any part could not be made.
[[nodiscard]] bool MakeSurfaceScene(FbxManager* manager, SurfaceScene& out);

}  // namespace orvan::testing
