#pragma once

namespace orvan {

class FbxGeometry;
class FbxGeometryBase;
class FbxManager;
class FbxNode;
class FbxNurbs;
class FbxNurbsCurve;
class FbxNurbsSurface;

/// Converts geometry between kinds for the writers. So far only what the
/// writers and the scene need: the U/V exchange of both NURBS surface kinds,
/// and the node form of the NURBS-surface conversion, which answers false
/// until the surface conversions come.
class FbxGeometryConverter {
public:
    /// The manager the converted copies are made in; null makes no copies.
    explicit FbxGeometryConverter(FbxManager* manager) : mManager(manager) {}

    /// Replaces the node's NURBS surface by a NURBS; false when the node
    /// carries no NURBS surface.
    bool ConvertNurbsSurfaceToNurbsOnNode(FbxNode* node) {
        (void)node;
        return false;
    }

    /// A new NURBS, unnamed, copied from `nurbs` (its deformers cloned) and,
    /// with `swapUV`, with U and V exchanged; with `flipClusterIndices` the
    /// control-point indices of its first skin's clusters follow the
    /// exchange. `nurbs` is never changed. The caller owns the result (the
    /// manager does) and destroys it; null for null or when memory runs out.
    FbxNurbs* FlipNurbs(FbxNurbs* nurbs, bool swapUV, bool flipClusterIndices);
    /// The same for a NURBS surface; the copy keeps the surface's name and,
    /// when a flag is set, is connected as a further source of the
    /// surface's first node (so destroying it later leaves that node as it
    /// was).
    FbxNurbsSurface* FlipNurbsSurface(FbxNurbsSurface* surface, bool swapUV, bool flipClusterIndices);

    /// Point k x count + i becomes the former point i x step + k, for k
    /// below step and i below count. A geometry whose point count is not
    /// count x step is left as it is.
    void TransposeControlPoints(FbxGeometryBase* geometry, int count, int step);
    /// Exchanges x and y of every control point of a two-dimensional curve;
    /// always false, as callers expect.
    bool SwapCurveUV(FbxNurbsCurve* curve);

private:
    FbxManager* mManager;
};

}  // namespace orvan
