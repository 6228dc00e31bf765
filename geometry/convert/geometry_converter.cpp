#include "geometry/convert/geometry_converter.h"

#include "core/fbx_array.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"

namespace orvan {

namespace {

/// The settings both surface kinds exchange between U and V.
template <typename Surface>
struct GridSides {
    int order[2];
    int count[2];
    int step[2];
    int form[2];
};

template <typename Surface>
GridSides<Surface> ReadSides(const Surface& s) {
    return {{s.GetUOrder(), s.GetVOrder()},
            {s.GetUCount(), s.GetVCount()},
            {s.GetUStep(), s.GetVStep()},
            {static_cast<int>(s.GetNurbsUType()), static_cast<int>(s.GetNurbsVType())}};
}

void CopyValues(double* to, int toCount, const double* from, int fromCount) {
    if (!to || !from) return;
    const int count = toCount < fromCount ? toCount : fromCount;
    for (int i = 0; i < count; ++i) to[i] = from[i];
}

/// Gives `copy` the grid of `source` with U and V exchanged: orders, steps,
/// forms, counts, knots, and the points transposed. False when memory runs
/// out (the copy is then unusable).
template <typename Surface, typename Form>
bool SwapGrid(Surface& copy, const Surface& source) {
    const GridSides<Surface> s = ReadSides(source);
    copy.SetOrder(s.order[1], s.order[0]);
    if (!copy.InitControlPoints(s.count[1], static_cast<Form>(s.form[1]), s.count[0], static_cast<Form>(s.form[0])))
        return false;
    copy.SetStep(s.step[1], s.step[0]);
    FbxVector4* points = copy.GetControlPoints();
    // New point (u', v') sits at v' x (old V count) + u' and is the old
    // point (v', u'); old points beyond the source's storage read as zero.
    for (int v = 0; v < s.count[0]; ++v)
        for (int u = 0; u < s.count[1]; ++u) points[v * s.count[1] + u] = source.GetControlPointAt(u * s.count[0] + v);
    CopyValues(copy.GetUKnotVector(), copy.GetUKnotCount(), source.GetVKnotVector(), source.GetVKnotCount());
    CopyValues(copy.GetVKnotVector(), copy.GetVKnotCount(), source.GetUKnotVector(), source.GetUKnotCount());
    return true;
}

/// Index d of a grid of c x n points moves to d / c + n x (d mod c), where
/// the point lands once U and V are exchanged.
void FlipClusterIndices(FbxGeometry& geometry, int uCount, int vCount) {
    if (uCount <= 0) return;
    auto* skin = static_cast<FbxSkin*>(geometry.GetDeformer(0, FbxDeformer::eSkin));
    if (!skin) return;
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
        FbxCluster* cluster = skin->GetCluster(c);
        int* indices = cluster ? cluster->GetControlPointIndices() : nullptr;
        if (!indices) continue;
        for (int i = 0; i < cluster->GetControlPointIndicesCount(); ++i) {
            const int d = indices[i];
            if (d >= 0) indices[i] = d / uCount + vCount * (d % uCount);
        }
    }
}

template <typename Surface>
void TransposeShapes(FbxGeometryConverter& converter, Surface& copy) {
    const int blendShapes = copy.GetDeformerCount(FbxDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = static_cast<FbxBlendShape*>(copy.GetDeformer(b, FbxDeformer::eBlendShape));
        if (!blendShape) continue;
        for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            if (!channel) continue;
            for (int t = 0; t < channel->GetTargetShapeCount(); ++t)
                converter.TransposeControlPoints(channel->GetTargetShape(t), copy.GetUCount(), copy.GetVCount());
        }
    }
}

}  // namespace

FbxNurbs* FbxGeometryConverter::FlipNurbs(FbxNurbs* nurbs, bool swapUV, bool flipClusterIndices) {
    if (!nurbs || !mManager) return nullptr;
    FbxNurbs* copy = FbxNurbs::CreateInManager(mManager, "");
    if (!copy) return nullptr;
    copy->Copy(*nurbs);
    // The copy stands in for the NURBS only while a writer needs it, and
    // goes unnamed so that it is never taken for the scene's own.
    copy->SetName("");
    if (!swapUV && !flipClusterIndices) return copy;
    const int uCount = nurbs->GetUCount();
    const int vCount = nurbs->GetVCount();
    if (swapUV) {
        if (!SwapGrid<FbxNurbs, FbxNurbs::EType>(*copy, *nurbs)) {
            copy->Destroy();
            return nullptr;
        }
        // InitControlPoints gave every multiplicity 1; the exchanged ones
        // follow, U taking the old V's.
        int* uTo = copy->GetUMultiplicityVector();
        int* vTo = copy->GetVMultiplicityVector();
        const int* uFrom = nurbs->GetUMultiplicityVector();
        const int* vFrom = nurbs->GetVMultiplicityVector();
        if (uTo && vFrom)
            for (int i = 0; i < vCount; ++i) uTo[i] = vFrom[i];
        if (vTo && uFrom)
            for (int i = 0; i < uCount; ++i) vTo[i] = uFrom[i];
    }
    if (flipClusterIndices) FlipClusterIndices(*copy, uCount, vCount);
    TransposeShapes(*this, *copy);
    return copy;
}

FbxNurbsSurface* FbxGeometryConverter::FlipNurbsSurface(FbxNurbsSurface* surface, bool swapUV,
                                                        bool flipClusterIndices) {
    if (!surface || !mManager) return nullptr;
    FbxNurbsSurface* copy = FbxNurbsSurface::CreateInManager(mManager, surface->GetName());
    if (!copy) return nullptr;
    copy->Copy(*surface);
    if (!swapUV && !flipClusterIndices) return copy;
    const int uCount = surface->GetUCount();
    const int vCount = surface->GetVCount();
    if (swapUV && !SwapGrid<FbxNurbsSurface, FbxNurbsSurface::ENurbsType>(*copy, *surface)) {
        copy->Destroy();
        return nullptr;
    }
    // The trimming curves drawn in the parameter plane follow the exchange.
    // Only the copy's own source nodes (clones) are touched, never the
    // scene's.
    for (int i = 0; i < copy->GetSourceNodeCount(); ++i) {
        FbxNode* node = copy->GetSourceNode(i);
        auto* curve = node ? FbxCast<FbxNurbsCurve>(node->GetNodeAttribute()) : nullptr;
        if (curve && curve->GetDimension() == 2) (void)SwapCurveUV(curve);  // always false
    }
    if (flipClusterIndices) FlipClusterIndices(*copy, uCount, vCount);
    TransposeShapes(*this, *copy);
    if (FbxNode* node = surface->GetNode(0))
        // A refused connection leaves the copy on no node; it is still whole.
        (void)node->AddNodeAttribute(copy);
    return copy;
}

void FbxGeometryConverter::TransposeControlPoints(FbxGeometryBase* geometry, int count, int step) {
    if (!geometry || count <= 0 || step <= 0) return;
    const int total = geometry->GetControlPointsCount();
    if (static_cast<long long>(count) * step != total) return;
    FbxVector4* points = geometry->GetControlPoints();
    FbxArray<FbxVector4> former;
    if (!points || !former.Resize(total)) return;
    for (int i = 0; i < total; ++i) former[i] = points[i];
    for (int k = 0; k < step; ++k)
        for (int i = 0; i < count; ++i) points[k * count + i] = former[i * step + k];
}

bool FbxGeometryConverter::SwapCurveUV(FbxNurbsCurve* curve) {
    if (!curve || curve->GetDimension() != 2) return false;
    FbxVector4* points = curve->GetControlPoints();
    if (!points) return false;
    for (int i = 0; i < curve->GetControlPointsCount(); ++i) {
        const double x = points[i][0];
        points[i][0] = points[i][1];
        points[i][1] = x;
    }
    return false;
}

}  // namespace orvan
