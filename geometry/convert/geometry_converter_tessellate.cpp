// Patches and NURBS sampled into triangle meshes, with their skins and
// blend shapes, and the weighted maps that tie a mesh to its surface.

#include <cstdint>
#include <memory>

#include "core/alloc.h"
#include "core/sparse_matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/surfaces/nurbs_evaluator.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_grid.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "nodes/node.h"

namespace orvan {

namespace {

// Frees an evaluator through its own destroy function, so the early returns in TessellateSurface
// need no release code.
struct TessellateEvaluatorDeleter {
    void operator()(FbxSurfaceEvaluator* evaluator) const { FbxDestroySurfaceEvaluator(evaluator); }
};
using TessellateEvaluatorPtr = std::unique_ptr<FbxSurfaceEvaluator, TessellateEvaluatorDeleter>;

// Pairs with the FbxConstructNew in TessellateSurface. The matrix escapes this deleter through
// release(), once the mesh is whole.
struct TessellateMatrixDeleter {
    void operator()(FbxSparseMatrix* matrix) const { FbxDestroyAndFree(matrix); }
};

/// The control-point grid of a patch or a NURBS; false for other kinds.
bool TessellateGrid(FbxGeometry* surface, int& uCount, int& vCount) {
    // The counts are written only after a cast succeeds, so on false the caller's values stay as
    // they were.
    if (FbxPatch* patch = FbxCast<FbxPatch>(surface)) {
        uCount = patch->GetUCount();
        vCount = patch->GetVCount();
        return true;
    }
    if (FbxNurbs* nurbs = FbxCast<FbxNurbs>(surface)) {
        uCount = nurbs->GetUCount();
        vCount = nurbs->GetVCount();
        return true;
    }
    return false;
}

/// A step times the factor, 0 when it does not fit.
int TessellateStep(int step, int factor) {
    // Widened to 64 bits first, so the product is exact when compared: step 4 by factor 3 gives
    // 12, while 1000000 by 3000 is 3000000000, above INT32_MAX, and gives 0.
    const int64_t scaled = int64_t{step} * factor;
    return scaled > INT32_MAX ? 0 : static_cast<int>(scaled);
}

}  // namespace

// The mesh takes over the layers and the pivot here; its control points come later from
// SampleSurface and its polygons from BuildGridTriangles.
FbxMesh* FbxGeometryConverter::CreateMeshFromGeometry(FbxGeometry* source) {
    if (!source || !mManager) return nullptr;
    FbxMesh* mesh = FbxMesh::CreateInManager(mManager, "");
    if (!mesh) return nullptr;
    mesh->CopyLayers(*source);
    mesh->CopyPivot(*source);
    return mesh;
}

// Sets the fourth component of the control points to 1. A null geometry or a null point array
// makes this a no-op.
void FbxGeometryConverter::ResetControlPointWeights(FbxGeometryBase* geometry) {
    FbxVector4* points = geometry ? geometry->GetControlPoints() : nullptr;
    for (int i = 0; points && i < geometry->GetControlPointsCount(); ++i) points[i][3] = 1.0;
}

// The same reset for normals, done under a read-write lock that is given back only if it yielded
// an address.
void FbxGeometryConverter::ResetNormalWeights(FbxGeometryBase* geometry) {
    FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
    if (!geometry || !geometry->GetNormals(&normals) || !normals) return;
    FbxVector4* values = normals->GetLocked(eFbxLayerArrayReadWriteLock);
    for (int i = 0; values && i < normals->RawCount(); ++i) values[i][3] = 1.0;
    if (values) normals->Release(&values);
}

// The caller owns the returned evaluator. For a NURBS, data is filled and the evaluator is handed
// raw pointers into it, so data must outlive the evaluator and must not be resized meanwhile; for
// a patch it stays untouched.
FbxSurfaceEvaluator* FbxGeometryConverter::CreateSurfaceEvaluator(FbxGeometry* surface, int stepFactor,
                                                                  FbxArray<double>& data) {
    int uCount = 0, vCount = 0;
    if (!surface || !TessellateGrid(surface, uCount, vCount)) return nullptr;
    const int points = FbxGridPointCount(uCount, vCount);
    // The evaluator reads the whole grid: a surface holding fewer points
    // than its grid is not sampled.
    if (points <= 0 || surface->GetControlPointsCount() < points) return nullptr;
    if (FbxPatch* patch = FbxCast<FbxPatch>(surface)) {
        const int types[2] = {patch->GetPatchUType(), patch->GetPatchVType()};
        // Both directions need a type from eBezier to eLinear; one outside that range refuses the
        // patch before an evaluator is created.
        for (int type : types)
            if (type < FbxPatch::eBezier || type > FbxPatch::eLinear) return nullptr;
        FbxSurfaceEvaluator* evaluator = FbxCreatePatchEvaluator(types[0], types[1]);
        if (!evaluator) return nullptr;
        evaluator->SetUClosed(patch->GetUClosed() ? 1 : 0);
        evaluator->SetVClosed(patch->GetVClosed() ? 1 : 0);
        evaluator->SetUStep(TessellateStep(patch->GetUStep(), stepFactor));
        evaluator->SetVStep(TessellateStep(patch->GetVStep(), stepFactor));
        return evaluator;
    }
    // TessellateGrid accepts patches and NURBS alone, and a patch has already returned above, so
    // the unchecked cast can only meet a NURBS.
    auto* nurbs = static_cast<FbxNurbs*>(surface);
    // The weights (one per point) and the work buffer (three per point).
    if (points > INT32_MAX / 4 || !data.Resize(4 * points)) return nullptr;
    for (int i = 0; i < points; ++i) data[i] = nurbs->GetControlPointAt(i)[3];
    FbxNurbsEvaluator* evaluator = FbxCreateNurbsEvaluator(nurbs->GetUOrder(), nurbs->GetVOrder());
    if (!evaluator) return nullptr;
    // Any type other than eOpen counts as closed. BuildGridTriangles reads these flags back to
    // decide whether to add closing cells.
    evaluator->SetUClosed(nurbs->GetNurbsUType() != FbxNurbs::eOpen ? 1 : 0);
    evaluator->SetVClosed(nurbs->GetNurbsVType() != FbxNurbs::eOpen ? 1 : 0);
    evaluator->SetUStep(TessellateStep(nurbs->GetUStep(), stepFactor));
    evaluator->SetVStep(TessellateStep(nurbs->GetVStep(), stepFactor));
    evaluator->SetData(0, data.GetArray());
    // A missing knot vector is passed with a count of 0, so that pointer and count agree.
    evaluator->SetData(1, nurbs->GetUKnotVector(), nurbs->GetUKnotVector() ? nurbs->GetUKnotCount() : 0);
    evaluator->SetData(2, nurbs->GetVKnotVector(), nurbs->GetVKnotVector() ? nurbs->GetVKnotCount() : 0);
    // The work buffer starts right after the weights: a 4 by 4 grid has 16 points, so data holds
    // 64 values, the weights in 0 to 15 and the work buffer in 16 to 63.
    evaluator->SetData(5, data.GetArray() + points);
    return evaluator;
}

// Samples one control grid into a mesh or a shape: the evaluator gets the grid, the target is
// sized from the resulting output counts, and only then are the target's arrays handed over to be
// written. Shapes pass null weights, so only the mesh's own sampling hands over a matrix.
bool FbxGeometryConverter::SampleSurface(FbxSurfaceEvaluator& evaluator, FbxGeometryBase& into, FbxVector4* points,
                                         int uCount, int vCount, FbxSparseMatrix* weights) {
    if (!points) return false;
    evaluator.SetControlPoints(points, uCount, vCount);
    const int grid = FbxGridPointCount(evaluator.GetUCount(), evaluator.GetVCount());
    if (grid <= 0 || !into.InitControlPoints(grid)) return false;
    into.InitNormals();
    FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
    // The evaluator is given a bare address with no length, so the normals must number exactly one
    // per output point before it may write there.
    if (!into.GetNormals(&normals) || !normals || normals->RawCount() != grid) return false;
    // The evaluator writes straight into the normal values; the lock is
    // only held while their address is taken.
    FbxVector4* normalValues = normals->GetLocked(eFbxLayerArrayReadWriteLock);
    FbxVector4* address = normalValues;
    if (normalValues) normals->Release(&normalValues);
    if (!address) return false;
    // Both resets come before Evaluate, and nothing here sets the fourth components again
    // afterwards.
    ResetControlPointWeights(&into);
    ResetNormalWeights(&into);
    evaluator.SetOutputPoints(into.GetControlPoints());
    evaluator.SetOutputNormals(address);
    return evaluator.Evaluate(weights);
}

// Samples the target shapes with the evaluator already used for the mesh, so they get the same
// steps and closure and their points match the mesh's one for one. The evaluator is left pointing
// at the last shape's arrays; BuildGridTriangles later reads just its closed flags.
bool FbxGeometryConverter::TessellateShapes(FbxGeometry* surface, FbxMesh* mesh, FbxSurfaceEvaluator* evaluator,
                                            int uCount, int vCount) {
    if (!surface || !mesh || !evaluator) return false;
    const int points = FbxGridPointCount(uCount, vCount);
    for (int b = 0; b < surface->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        auto* blendShape = FbxCast<FbxBlendShape>(surface->GetDeformer(b, FbxDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            if (!channel) continue;
            // The mesh's channel is set up under the source's indices b and c, the same pair that
            // AddShape uses below.
            if (!TargetChannelFor(mesh, b, c, *blendShape, *channel)) return false;
            for (int t = 0; t < channel->GetTargetShapeCount(); ++t) {
                FbxShape* shape = channel->GetTargetShape(t);
                // A shape without the whole grid cannot be sampled.
                if (!shape || points <= 0 || shape->GetControlPointsCount() < points) continue;
                double fullWeight = 100.0;
                FbxShape* clone = CloneTargetShape(*channel, t, fullWeight);
                if (!clone) return false;
                if (!SampleSurface(*evaluator, *clone, shape->GetControlPoints(), uCount, vCount, nullptr) ||
                    !mesh->AddShape(b, c, clone, fullWeight)) {
                    // The clone has not joined the mesh, so it is destroyed here. Shapes added
                    // earlier stay on the mesh, which TessellateSurface discards on false.
                    clone->Destroy();
                    return false;
                }
            }
        }
    }
    return true;
}

// Joins a grid of a columns and b rows, where point (i, j) has index j * a + i, into two triangles
// per cell. An open 4 by 3 grid has 3 * 2 cells and 12 triangles; closed in u it has 4 * 2 cells
// and 16 triangles.
void FbxGeometryConverter::BuildGridTriangles(FbxMesh* mesh, FbxSurfaceEvaluator* evaluator, int a, int b,
                                              bool flip) {
    // A cell needs two columns and two rows.
    if (!mesh || !evaluator || a < 2 || b < 2) return;
    FbxLayer* layer = mesh->GetLayer(0);
    if (!layer) layer = mesh->GetLayer(mesh->CreateLayer());
    if (!layer) return;
    // The values go where the corners' UV indices are recorded: layer 0.
    FbxLayerElementUV* uvs = layer->GetUVs(eFbxLayerElementTextureDiffuse);
    if (!uvs)
        uvs = static_cast<FbxLayerElementUV*>(layer->CreateLayerElementOfType(eFbxLayerElementTextureDiffuse, true));
    if (!uvs) return;
    // Coordinates belong to polygon corners, not control points, because a point on a closed seam
    // needs 0 in the first cell and 1 in the closing one.
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    FbxLayerElementArrayTemplate<FbxVector2>& direct = uvs->GetDirectArray();
    const bool uClosed = evaluator->GetUClosed() == 1;
    const bool vClosed = evaluator->GetVClosed() == 1;
    // Kept as doubles so that the divisions below are not integer ones. Open with a = 5, the last
    // cell runs from 3/4 to 4/4; closed with a = 4, the closing cell also runs from 3/4 to 4/4.
    const double du = uClosed ? a : a - 1;
    const double dv = vClosed ? b : b - 1;
    const int cellsU = uClosed ? a : a - 1;
    const int cellsV = vClosed ? b : b - 1;
    for (int j = 0; j < cellsV; ++j) {
        // The modulo matters only in a closed direction; in an open one j + 1 stays below b.
        const int nextRow = (j + 1) % b;
        for (int i = 0; i < cellsU; ++i) {
            // The closing cells take column 0 and row 0 at coordinate 1.
            const int nextColumn = (i + 1) % a;
            // Four coordinates are added per cell in the same order as corner[] below, so first +
            // at is the coordinate of corner[at].
            const int first = direct.Add(FbxVector2(i / du, j / dv));
            (void)direct.Add(FbxVector2((i + 1) / du, j / dv));
            (void)direct.Add(FbxVector2(i / du, (j + 1) / dv));
            (void)direct.Add(FbxVector2((i + 1) / du, (j + 1) / dv));
            // With a = 4, cell i = 1, j = 1 has corners 5, 6, 9, 10. Unflipped it gives (5, 9, 6)
            // and (6, 9, 10), flipped (5, 6, 9) and (6, 10, 9): the same diagonal with opposite
            // winding.
            const int corner[4] = {j * a + i, j * a + nextColumn, nextRow * a + i, nextRow * a + nextColumn};
            static const int kUnflipped[6] = {0, 2, 1, 1, 2, 3};
            static const int kFlipped[6] = {0, 1, 2, 1, 3, 2};
            const int* order = flip ? kFlipped : kUnflipped;
            for (int t = 0; t < 2; ++t) {
                mesh->BeginPolygon(-1, -1, -1, true);
                for (int k = 0; k < 3; ++k) {
                    const int at = order[3 * t + k];
                    mesh->AddPolygon(corner[at], first < 0 ? -1 : first + at);
                }
                mesh->EndPolygon();
            }
        }
    }
}

// On success the caller owns both the mesh and the matrix in *weightsOut. Rejected arguments
// return before *weightsOut is cleared, so callers set it to null beforehand.
FbxMesh* FbxGeometryConverter::TessellateSurface(FbxGeometry* surface, int stepFactor, bool deformers,
                                                 FbxSparseMatrix** weightsOut) {
    int uCount = 0, vCount = 0;
    if (!surface || !mManager || stepFactor < 1 || !weightsOut || !TessellateGrid(surface, uCount, vCount))
        return nullptr;
    *weightsOut = nullptr;
    // Some steps, such as BuildGridTriangles, return nothing; comparing this count at the end
    // reveals an allocation that failed inside them.
    const uint64_t failures = FbxAllocationFailureCount();
    // Declared before the evaluator so that it is destroyed after it, since the evaluator may
    // point into it.
    FbxArray<double> data;
    TessellateEvaluatorPtr evaluator(CreateSurfaceEvaluator(surface, stepFactor, data));
    if (!evaluator) return nullptr;
    FbxVector4* points = surface->GetControlPoints();
    // The control points are set here just to learn the output size, which the matrix needs;
    // SampleSurface sets them again.
    evaluator->SetControlPoints(points, uCount, vCount);
    const int nU = evaluator->GetUCount();
    const int nV = evaluator->GetVCount();
    const int grid = FbxGridPointCount(nU, nV);
    if (grid <= 0) return nullptr;
    std::unique_ptr<FbxSparseMatrix, TessellateMatrixDeleter> weights(
        FbxConstructNew<FbxSparseMatrix>(surface->GetControlPointsCount(), grid));
    if (!weights || weights->GetRowCount(1) != grid) return nullptr;
    FbxMesh* mesh = CreateMeshFromGeometry(surface);
    if (!mesh) return nullptr;
    // TransferSkin reads the weights, so the mesh must be sampled first. The shapes in between
    // pass no matrix and leave the weights alone.
    bool ok = SampleSurface(*evaluator, *mesh, points, uCount, vCount, weights.get());
    if (ok && deformers)
        ok = TessellateShapes(surface, mesh, evaluator.get(), uCount, vCount) &&
             TransferSkin(surface, mesh, weights.get());
    if (ok) BuildGridTriangles(mesh, evaluator.get(), nU, nV, false);
    if (!ok || FbxAllocationFailureCount() != failures) {
        // The skin carried over is this mesh's own copy.
        DiscardGeometry(mesh, deformers);
        return nullptr;
    }
    *weightsOut = weights.release();
    return mesh;
}

// Factor 1 keeps the patch's own steps. The mesh is not attached to a node, and the weights serve
// only the skin transfer, so they are freed here.
FbxMesh* FbxGeometryConverter::ConvertPatchToMesh(FbxPatch* patch) {
    FbxSparseMatrix* weights = nullptr;
    FbxMesh* mesh = TessellateSurface(patch, 1, true, &weights);
    FbxDestroyAndFree(weights);
    return mesh;
}

// Works as ConvertPatchToMesh does; a null argument is turned away by TessellateSurface.
FbxMesh* FbxGeometryConverter::ConvertNurbsToMesh(FbxNurbs* nurbs) {
    FbxSparseMatrix* weights = nullptr;
    FbxMesh* mesh = TessellateSurface(nurbs, 1, true, &weights);
    FbxDestroyAndFree(weights);
    return mesh;
}

// Adds the mesh beside the surface, which stays on the node. Only the attribute returned by
// GetNodeAttribute is considered, and it must be a NURBS or a patch.
bool FbxGeometryConverter::ConvertSurfaceToMeshOnNode(FbxNode* node, int stepFactor) {
    if (!node || stepFactor < 1) return false;
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    FbxGeometry* surface = FbxCast<FbxNurbs>(attribute);
    if (!surface) surface = FbxCast<FbxPatch>(attribute);
    if (!surface) return false;
    const uint64_t failures = FbxAllocationFailureCount();
    FbxSparseMatrix* weights = nullptr;
    // Deformers are left out here because ConnectWeightedMap, called with transfer set, carries
    // the skin and shapes over through the map.
    FbxMesh* mesh = TessellateSurface(surface, stepFactor, false, &weights);
    if (!mesh) return false;
    const bool ok = ConnectWeightedMap(node, surface, mesh, weights, true);
    FbxDestroyAndFree(weights);
    if (!ok || FbxAllocationFailureCount() != failures) {
        (void)node->RemoveNodeAttribute(mesh);  // null when it never got there
        // Discarded only after it has been taken off the node, so the node does not keep a
        // discarded attribute.
        DiscardGeometry(mesh);
        return false;
    }
    return true;
}

// The source must already be on the node and the target must not. With null weights the target is
// just added and transfer is ignored. On a later failure the target stays on the node, and the
// caller has to remove it.
bool FbxGeometryConverter::ConnectWeightedMap(FbxNode* node, FbxGeometry* source, FbxMesh* target,
                                              FbxSparseMatrix* weights, bool transfer) {
    if (!node || !source || !target || node->GetNodeAttributeIndex(source) < 0 ||
        node->GetNodeAttributeIndex(target) >= 0)
        return false;
    if (!node->AddNodeAttribute(target)) return false;
    if (!weights) return true;
    FbxGeometryWeightedMap* map = FbxGeometryWeightedMap::CreateInManager(mManager, "");
    if (!map) return false;
    // Links source to map and map to target; TransferThroughWeightedMap follows this chain
    // backwards from the target.
    if (!map->SetValues(weights) || !map->GetRootProperty().ConnectSrcObject(source) ||
        !target->GetRootProperty().ConnectSrcObject(map)) {
        map->Destroy();
        return false;
    }
    return !transfer || TransferThroughWeightedMap(node, source, target);
}

bool FbxGeometryConverter::TransferThroughWeightedMap(FbxNode* node, FbxGeometry* source, FbxMesh* target) {
    if (!node || !source || !target || node->GetNodeAttributeIndex(source) < 0 ||
        node->GetNodeAttributeIndex(target) < 0)
        return false;
    FbxGeometryWeightedMap* map = target->GetSourceGeometryWeightedMap();
    // The weights count only if the target's map leads back to this very source; a map from
    // another geometry is refused.
    FbxSparseMatrix* weights = map && map->GetSourceGeometry() == source ? map->GetValues() : nullptr;
    if (!weights) return false;
    // A failed skin transfer skips the shapes. The channel animation is copied in either case and
    // does not affect the result.
    const bool ok = TransferSkin(source, target, weights) && TransferShapesByWeights(source, target, weights);
    CopyShapeChannelAnimation(node->GetScene(), source, target);
    return ok;
}

}  // namespace orvan
