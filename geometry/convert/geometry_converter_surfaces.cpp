// Conversions between patches, NURBS and NURBS surfaces, and their node forms.

#include <cstdint>

#include "core/alloc.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/layer.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "nodes/node.h"

namespace orvan {

namespace {

/// Order and form (0 periodic, 1 closed, 2 open) a patch direction becomes.
bool SurfacesPatchDirection(int type, bool closed, int& order, int& form) {
    // The order is the curve degree plus one, so cubic types give 4 and linear gives 2. A type
    // outside these three returns false, and the caller then gives up before it has created a
    // surface.
    switch (type) {
        case FbxPatch::eBezier:
            order = 4;
            form = 2;
            break;
        case FbxPatch::eBSpline:
            order = 4;
            form = 0;
            break;
        case FbxPatch::eLinear:
            order = 2;
            form = 1;
            break;
        default:
            return false;
    }
    // The form set in the switch holds for a closed direction; an open one always ends as 2. A
    // closed BSpline thus stays 0 and a closed Linear stays 1, while Bezier is 2 either way.
    if (!closed) form = 2;
    return true;
}

/// The knots of a patch direction of `count` knots: uniform for "BSpline",
/// doubled ends for "Linear", triple interior knots for "Bezier".
void SurfacesPatchKnots(double* knots, int count, int type) {
    if (!knots || count <= 0) return;
    if (type == FbxPatch::eBSpline) {
        // Eight knots become 0 to 7. The ends are not repeated, even in an open direction, so the
        // curve does not start exactly on its first control point.
        for (int i = 0; i < count; ++i) knots[i] = i;
        return;
    }
    if (type == FbxPatch::eLinear) {
        // Six knots become 0, 0, 1, 2, 3, 3: the first two share 0 and the last repeats its
        // neighbour's count - 3.
        for (int i = 0; i < count; ++i) knots[i] = i == 0 ? 0 : (i == count - 1 ? count - 3 : i - 1);
        // With two knots the formula above would end on -1, below the first knot, so such short
        // vectors are set to zero.
        if (count < 3)
            for (int i = 0; i < count; ++i) knots[i] = 0;
        return;
    }
    // Bezier: 0, then each of 0 .. n - 1 three times, then n - 1 again. A
    // grid that is not 3s + 1 points leaves knots over, which keep the last
    // value so that the vector never decreases.
    const int n = (count - 2) / 3;
    // Eleven knots, from seven points at order 4, give n = 3 and the vector 0, 0, 0, 0, 1, 1, 1,
    // 2, 2, 2, 2. The check on count at the top guarantees room for the first write.
    int at = 0;
    knots[at++] = 0;
    for (int s = 0; s < n; ++s)
        for (int r = 0; r < 3 && at < count; ++r) knots[at++] = s;
    // Fewer than five knots give n = 0, where n - 1 would be negative; the vector is then zero
    // throughout.
    const double last = n > 0 ? n - 1 : 0;
    while (at < count) knots[at++] = last;
}

// Shared by both patch conversions: Form is the enum of the target class that the plain form
// numbers are cast to. The result is either a complete surface or null, never a partly filled one.
template <typename Surface, typename Form>
Surface* SurfacesFromPatch(FbxManager* manager, FbxPatch* patch) {
    if (!patch || !manager) return nullptr;
    int order[2];
    int form[2];
    const int types[2] = {patch->GetPatchUType(), patch->GetPatchVType()};
    if (!SurfacesPatchDirection(types[0], patch->GetUClosed(), order[0], form[0]) ||
        !SurfacesPatchDirection(types[1], patch->GetVClosed(), order[1], form[1]))
        return nullptr;
    // The copy calls below report no result here, so an allocation failing inside them shows up
    // only as a change in this counter.
    const uint64_t failures = FbxAllocationFailureCount();
    Surface* surface = Surface::CreateInManager(manager, "");
    if (!surface) return nullptr;
    surface->CopyDeformers(*patch);
    surface->CopyLayers(*patch);
    surface->CopyPivot(*patch);
    // Order, forms and point counts are set before the knots are filled, because the fill reads
    // its lengths from the surface itself.
    surface->SetOrder(order[0], order[1]);
    bool made = surface->InitControlPoints(patch->GetUCount(), static_cast<Form>(form[0]), patch->GetVCount(),
                                           static_cast<Form>(form[1]));
    surface->SetStep(patch->GetUStep(), patch->GetVStep());
    FbxVector4* points = surface->GetControlPoints();
    for (int i = 0; made && i < surface->GetControlPointsCount(); ++i) {
        points[i] = patch->GetControlPointAt(i);  // (0, 0, 0, 0) past the patch's own points
        // The fourth component is the weight of a NURBS point. It is set to 1 whatever the patch
        // held, including for the zero points past its end, since a zero weight would drop the
        // point from the rational sum.
        points[i][3] = 1.0;
    }
    SurfacesPatchKnots(surface->GetUKnotVector(), surface->GetUKnotCount(), types[0]);
    SurfacesPatchKnots(surface->GetVKnotVector(), surface->GetVKnotCount(), types[1]);
    // The knot fill returns silently on a null vector, so a missing one has to be caught here.
    made = made && surface->GetUKnotVector() && surface->GetVKnotVector();
    if (!made || FbxAllocationFailureCount() != failures) {
        surface->Destroy();  // its cloned deformers go with it
        return nullptr;
    }
    return surface;
}

// Folds a form number other than 0 or 1 into 2, open, so the cast to the target's enum gets one of
// three known values.
int SurfacesForm(int form) { return form == 0 || form == 1 ? form : 2; }

// Copies the overlap of the two vectors. If the target is longer, its remaining knots keep the
// values they had.
void SurfacesCopyKnots(double* to, int toCount, const double* from, int fromCount) {
    if (!to || !from) return;
    for (int i = 0; i < toCount && i < fromCount; ++i) to[i] = from[i];
}

/// What both copies between the two NURBS classes do.
template <typename Target, typename TargetForm, typename Source>
bool SurfacesCopyGrid(Target& target, Source& source) {
    // On false the target may already be partly filled, so the caller has to discard it rather
    // than use it.
    const uint64_t failures = FbxAllocationFailureCount();
    target.SetOrder(source.GetUOrder(), source.GetVOrder());
    if (!target.InitControlPoints(source.GetUCount(), static_cast<TargetForm>(SurfacesForm(source.GetNurbsUType())),
                                  source.GetVCount(), static_cast<TargetForm>(SurfacesForm(source.GetNurbsVType()))))
        return false;
    FbxVector4* points = target.GetControlPoints();
    for (int i = 0; points && i < target.GetControlPointsCount(); ++i) points[i] = source.GetControlPointAt(i);
    // Knots are copied after the orders and point counts match the source, so that both vectors
    // are measured for the same grid.
    SurfacesCopyKnots(target.GetUKnotVector(), target.GetUKnotCount(), source.GetUKnotVector(),
                      source.GetUKnotCount());
    SurfacesCopyKnots(target.GetVKnotVector(), target.GetVKnotCount(), source.GetVKnotVector(),
                      source.GetVKnotCount());
    target.SetStep(source.GetUStep(), source.GetVStep());
    target.SetFlipUV(source.GetFlipUV());
    target.SetFlipClusterIndices(source.GetFlipClusterIndices());
    target.CopyDeformers(source);
    target.CopyLayers(source);
    target.CopyPivot(source);
    return FbxAllocationFailureCount() == failures;
}

}  // namespace

FbxNurbs* FbxGeometryConverter::ConvertPatchToNurbs(FbxPatch* patch) {
    return SurfacesFromPatch<FbxNurbs, FbxNurbs::EType>(mManager, patch);
}

FbxNurbsSurface* FbxGeometryConverter::ConvertPatchToNurbsSurface(FbxPatch* patch) {
    return SurfacesFromPatch<FbxNurbsSurface, FbxNurbsSurface::ENurbsType>(mManager, patch);
}

// A failed conversion passes through as null, because FixShapeWeights ignores a null geometry.
FbxNurbs* FbxGeometryConverter::ConvertPatchToNurbsWithShapes(FbxPatch* patch) {
    FbxNurbs* nurbs = ConvertPatchToNurbs(patch);
    FixShapeWeights(nurbs);
    return nurbs;
}

FbxNurbsSurface* FbxGeometryConverter::ConvertPatchToNurbsSurfaceWithShapes(FbxPatch* patch) {
    FbxNurbsSurface* surface = ConvertPatchToNurbsSurface(patch);
    FixShapeWeights(surface);
    return surface;
}

// Works on the target shapes that came along with the copied deformers; the weights of the
// geometry's own points are not touched here.
void FbxGeometryConverter::FixShapeWeights(FbxGeometry* geometry) {
    if (!geometry) return;
    for (int b = 0; b < geometry->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        // The index b counts blend shapes alone, matching the filtered count in the loop
        // condition, so skins in between do not shift it.
        auto* blendShape = static_cast<FbxBlendShape*>(geometry->GetDeformer(b, FbxDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            for (int t = 0; channel && t < channel->GetTargetShapeCount(); ++t) {
                FbxShape* shape = channel->GetTargetShape(t);
                if (!shape) continue;
                ResetControlPointWeights(shape);
                for (int l = 0; l < shape->GetLayerCount(); ++l) {
                    FbxLayerElementNormal* normals = shape->GetLayer(l)->GetElementType1();
                    if (!normals) continue;
                    FbxLayerElementArrayTemplate<FbxVector4>& direct = normals->GetDirectArray();
                    for (int i = 0; i < direct.RawCount(); ++i) {
                        FbxVector4 normal = direct.GetAt(i);
                        // A positive fourth component is kept and anything else becomes 1: (0, 1,
                        // 0, 0) turns into (0, 1, 0, 1), while (0, 1, 0, 0.5) stays. The normal is
                        // a local copy, so it must be written back with SetAt.
                        if (normal[3] > 0.0) continue;
                        normal[3] = 1.0;
                        direct.SetAt(i, normal);
                    }
                }
            }
        }
    }
}

bool FbxGeometryConverter::CopyNurbsSurfaceToNurbs(FbxNurbs* target, FbxNurbsSurface* source) {
    return target && source && SurfacesCopyGrid<FbxNurbs, FbxNurbs::EType>(*target, *source);
}

bool FbxGeometryConverter::CopyNurbsToNurbsSurface(FbxNurbsSurface* target, FbxNurbs* source) {
    return target && source && SurfacesCopyGrid<FbxNurbsSurface, FbxNurbsSurface::ENurbsType>(*target, *source);
}

FbxNurbs* FbxGeometryConverter::ConvertNurbsSurfaceToNurbs(FbxNurbsSurface* surface) {
    if (!surface || !mManager) return nullptr;
    FbxNurbs* nurbs = FbxNurbs::CreateInManager(mManager, surface->GetName());
    if (!nurbs) return nullptr;
    // Stays false when flipping yields null, so that case and a failed copy share the cleanup
    // below.
    bool made = false;
    // A surface with its flip-normals flag set is copied directly. Otherwise the copy reads from a
    // flipped intermediate, which must live until the copy is done and is then discarded.
    if (surface->GetFlipNormals()) {
        made = CopyNurbsSurfaceToNurbs(nurbs, surface);
    } else if (FbxNurbsSurface* flipped = FlipNurbsSurface(surface, true, true)) {
        made = CopyNurbsSurfaceToNurbs(nurbs, flipped);
        DiscardFlippedSurface(flipped);
    }
    if (!made) {
        DiscardGeometry(nurbs);
        return nullptr;
    }
    ResetControlPointWeights(nurbs);
    return nurbs;
}

FbxNurbsSurface* FbxGeometryConverter::ConvertNurbsToNurbsSurface(FbxNurbs* nurbs) {
    if (!nurbs || !mManager) return nullptr;
    FbxNurbsSurface* surface = FbxNurbsSurface::CreateInManager(mManager, nurbs->GetName());
    if (!surface) return nullptr;
    // Unlike the opposite conversion, this one goes through a flipped intermediate whatever the
    // source's flags. It is discarded before the result is tested, so success and failure both
    // release it.
    FbxNurbs* flipped = FlipNurbs(nurbs, true, true);
    const bool made = flipped && CopyNurbsToNurbsSurface(surface, flipped);
    if (flipped) DiscardGeometry(flipped);
    if (!made) {
        DiscardGeometry(surface);
        return nullptr;
    }
    return surface;
}

bool FbxGeometryConverter::ReplaceGeometryOnNode(FbxNode* node, FbxGeometry* geometry) {
    FbxGeometry* old = node ? FbxCastToGeometry(node->GetNodeAttribute()) : nullptr;
    if (!old || !geometry) return false;
    // The animation is carried over while the old geometry is still the node's attribute and can
    // be read. A non-null old geometry also proves that node is not null.
    CopyShapeChannelAnimation(node->GetScene(), old, geometry);
    return ReplaceNodeAttribute(node, geometry);
}

namespace {

/// The node's default attribute when it is of class T.
template <typename T>
T* SurfacesDefaultOf(FbxNode* node) {
    return node ? FbxCast<T>(node->GetNodeAttribute()) : nullptr;
}

}  // namespace

// Takes charge of the new geometry: on true the node has it, on false the caller must not use it
// again. A null from a failed conversion simply gives false and leaves the node unchanged.
bool FbxGeometryConverter::SettleOnNode(FbxNode* node, FbxGeometry* made) {
    if (!made) return false;
    if (ReplaceGeometryOnNode(node, made)) return true;
    // A node refusing the new geometry keeps the old one; the new geometry
    // goes unless some node already took it.
    if (made->GetNodeCount() == 0) DiscardGeometry(made);
    return false;
}

// The class is checked before converting, so a node whose default attribute is something else is
// refused without creating any geometry.
bool FbxGeometryConverter::ConvertPatchToNurbsOnNode(FbxNode* node) {
    FbxPatch* patch = SurfacesDefaultOf<FbxPatch>(node);
    if (!patch) return false;
    return SettleOnNode(node, ConvertPatchToNurbsWithShapes(patch));
}

bool FbxGeometryConverter::ConvertPatchToNurbsSurfaceOnNode(FbxNode* node) {
    FbxPatch* patch = SurfacesDefaultOf<FbxPatch>(node);
    if (!patch) return false;
    return SettleOnNode(node, ConvertPatchToNurbsSurfaceWithShapes(patch));
}

// Blend shapes get no FixShapeWeights pass on this route, unlike the two patch conversions.
bool FbxGeometryConverter::ConvertNurbsToNurbsSurfaceOnNode(FbxNode* node) {
    FbxNurbs* nurbs = SurfacesDefaultOf<FbxNurbs>(node);
    if (!nurbs) return false;
    return SettleOnNode(node, ConvertNurbsToNurbsSurface(nurbs));
}

bool FbxGeometryConverter::ConvertNurbsSurfaceToNurbsOnNode(FbxNode* node) {
    FbxNurbsSurface* surface = SurfacesDefaultOf<FbxNurbsSurface>(node);
    if (!surface) return false;
    return SettleOnNode(node, ConvertNurbsSurfaceToNurbs(surface));
}

}  // namespace orvan
