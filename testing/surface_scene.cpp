/*
 * Builds a small in-memory scene: two bones, a Bezier patch and a NURBS surface, each surface
 * bound to both bones by a skin and given one blend shape. The bones come first, because the skin
 * helper reads their nodes from the SurfaceScene being filled. Each surface gets its control
 * points before its skin and shape, since both helpers loop over the point count. A helper reports
 * failure as null, which the builder turns into false while the pointers already stored stay set.
 */
#include "testing/surface_scene.h"

#include "core/affine_matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "nodes/skeleton.h"
#include "scene/scene.h"

namespace orvan::testing {

namespace {

FbxNode* SurfaceSceneNode(FbxScene& scene, FbxNode& parent, const char* name, FbxNodeAttribute* attribute) {
    FbxNode* node = FbxNode::Create(&scene, name);
    if (!node || !parent.AddChild(node)) return nullptr;
    // The attribute is read back after being set, so one that did not attach gives null; a null
    // attribute skips the check.
    if (attribute && (node->SetNodeAttribute(attribute), node->GetNodeAttribute() != attribute)) return nullptr;
    return node;
}

/// A skin of two clusters on Root and Tip, the Tip weight of point i being
/// tipWeight(i) and Root's the rest; zero weights are left out.
template <typename TipWeight>
FbxSkin* SurfaceSceneSkin(SurfaceScene& s, FbxGeometry& geometry, const char* name, TipWeight tipWeight) {
    FbxSkin* skin = FbxSkin::Create(s.scene, name);
    if (!skin || geometry.AddDeformer(skin) < 0) return nullptr;
    FbxNode* links[2] = {s.root, s.tip};
    const char* names[2] = {"Root", "Tip"};
    for (int c = 0; c < 2; ++c) {
        FbxCluster* cluster = FbxCluster::Create(s.scene, names[c]);
        if (!cluster || !skin->AddCluster(cluster)) return nullptr;
        cluster->SetLink(links[c]);
        cluster->SetLinkMode(FbxCluster::eNormalize);
        FbxAffineMatrix link;
        // These bind positions match the bones' places in the scene, 0 for Root and 3 along x for
        // Tip. Moving Tip without changing the 3 here would make the skin shift the points.
        link.SetT(FbxVector4(c == 0 ? 0.0 : 3.0, 0.0, 0.0, 1.0));
        cluster->SetTransformMatrix(FbxAffineMatrix());
        cluster->SetTransformLinkMatrix(link);
        for (int i = 0; i < geometry.GetControlPointsCount(); ++i) {
            // The two weights of a point sum to 1: patch point 5 has u = 1, so Tip gets 1/3 and
            // Root 2/3. At the edges the quotients are exactly 0 and 1, so the comparison with
            // zero drops those points reliably.
            const double weight = c == 1 ? tipWeight(i) : 1.0 - tipWeight(i);
            if (weight != 0.0) cluster->AddControlPointIndex(i, weight);
        }
    }
    return skin;
}

/// A blend shape of one channel at `percent` with one target: the
/// geometry's points moved by `move`.
template <typename Move>
FbxShape* SurfaceSceneShape(SurfaceScene& s, FbxGeometry& geometry, const char* blendName, const char* channelName,
                            const char* shapeName, double percent, FbxBlendShapeChannel*& channelOut, Move move) {
    FbxBlendShape* blendShape = FbxBlendShape::Create(s.scene, blendName);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(s.scene, channelName);
    FbxShape* shape = FbxShape::Create(s.scene, shapeName);
    if (!blendShape || !channel || !shape || geometry.AddDeformer(blendShape) < 0 || !blendShape->AddChannel(channel) ||
        !shape->InitControlPoints(geometry.GetControlPointsCount()))
        return nullptr;
    for (int i = 0; i < geometry.GetControlPointsCount(); ++i) {
        // `move` edits a copy, so the geometry keeps its rest points and the shape holds full
        // positions, not offsets.
        FbxVector4 point = geometry.GetControlPointAt(i);
        move(i, point);
        if (!shape->SetControlPointAt(point, i)) return nullptr;
    }
    if (!channel->AddTargetShape(shape, 100.0)) return nullptr;
    // With full weight at 100, a percent of 25 moves the points a quarter of the way to the
    // target: the patch's raise of 1 shows as 0.25.
    channel->DeformPercent.Set(percent);
    channelOut = channel;
    return shape;
}

}  // namespace

bool MakeSurfaceScene(FbxManager* manager, SurfaceScene& s) {
    // Clears pointers left from an earlier use, so that after a failure the parts not reached are
    // null.
    s = SurfaceScene();
    s.scene = manager ? FbxScene::Create(manager, "Surfaces") : nullptr;
    if (!s.scene) return false;
    FbxNode& top = *s.scene->GetRootNode();

    FbxSkeleton* rootBone = FbxSkeleton::Create(s.scene, "Root");
    FbxSkeleton* tipBone = FbxSkeleton::Create(s.scene, "Tip");
    if (!rootBone || !tipBone) return false;
    rootBone->SetSkeletonType(eFbxSkeletonRoot);
    tipBone->SetSkeletonType(eFbxSkeletonLimbNode);
    s.root = SurfaceSceneNode(*s.scene, top, "Root", rootBone);
    s.tip = s.root ? SurfaceSceneNode(*s.scene, *s.root, "Tip", tipBone) : nullptr;
    if (!s.tip) return false;
    s.tip->LclTranslation.Set(FbxDouble3{{3.0, 0.0, 0.0}});

    s.patch = FbxPatch::Create(s.scene, "Patch");
    if (!s.patch || !s.patch->InitControlPoints(4, FbxPatch::eBezier, 4, FbxPatch::eBezier)) return false;
    s.patch->SetStep(4, 4);
    s.patch->SetClosed(false, false);
    // U runs fastest: u = 2, v = 1 is point 6 at (2, 0.5, 1). The skin and shape lambdas undo this
    // layout with i % 4 and i / 4, so they must change with it.
    for (int v = 0; v < 4; ++v)
        for (int u = 0; u < 4; ++u)
            if (!s.patch->SetControlPointAt(FbxVector4(u, 0.5 * ((u + v) % 2), v, 1.0), v * 4 + u)) return false;
    s.patchNode = SurfaceSceneNode(*s.scene, top, "Patch", s.patch);
    if (!s.patchNode) return false;
    s.patchSkin = SurfaceSceneSkin(s, *s.patch, "PatchSkin", [](int i) { return (i % 4) / 3.0; });
    s.patchShape = SurfaceSceneShape(s, *s.patch, "PatchShapes", "PatchBulge", "PatchBulgeShape", 25.0,
                                     s.patchChannel, [](int i, FbxVector4& p) {
                                         const int u = i % 4, v = i / 4;
                                         if (u >= 1 && u <= 2 && v >= 1 && v <= 2) p[1] += 1.0;
                                     });
    if (!s.patchSkin || !s.patchShape) return false;

    s.nurbs = FbxNurbsSurface::Create(s.scene, "Nurbs");
    if (!s.nurbs) return false;
    s.nurbs->SetOrder(4, 3);
    if (!s.nurbs->InitControlPoints(5, FbxNurbsSurface::eOpen, 4, FbxNurbsSurface::eOpen)) return false;
    s.nurbs->SetStep(2, 2);
    const double uKnots[9] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    const double vKnots[7] = {0, 0, 0, 1, 2, 2, 2};
    // Knots number points plus order, 5 + 4 and 4 + 3. Checking this first keeps the fixed-length
    // writes below within the knot vectors.
    if (s.nurbs->GetUKnotCount() != 9 || s.nurbs->GetVKnotCount() != 7) return false;
    for (int i = 0; i < 9; ++i) s.nurbs->GetUKnotVector()[i] = uKnots[i];
    for (int i = 0; i < 7; ++i) s.nurbs->GetVKnotVector()[i] = vKnots[i];
    for (int v = 0; v < 4; ++v)
        for (int u = 0; u < 5; ++u) {
            // Point 6 is u = 1, v = 1; its differing weight makes the surface truly rational.
            const int i = v * 5 + u;
            if (!s.nurbs->SetControlPointAt(FbxVector4(u, 0.25 * u * v, v, i == 6 ? 1.5 : 1.0), i)) return false;
        }
    s.nurbsNode = SurfaceSceneNode(*s.scene, top, "Nurbs", s.nurbs);
    if (!s.nurbsNode) return false;
    s.nurbsSkin = SurfaceSceneSkin(s, *s.nurbs, "NurbsSkin", [](int i) { return (i % 5) / 4.0; });
    s.nurbsShape = SurfaceSceneShape(s, *s.nurbs, "NurbsShapes", "NurbsLift", "NurbsLiftShape", 50.0, s.nurbsChannel,
                                     [](int, FbxVector4& p) { p[1] += 0.5; });
    return s.nurbsSkin && s.nurbsShape;
}

}  // namespace orvan::testing
