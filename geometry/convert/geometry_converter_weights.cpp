// Weight matrices between geometries, and the skins and shapes carried
// through them.

#include <cmath>
#include <cstdint>

#include "core/alloc.h"
#include "core/sparse_matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/convert/bspline_evaluator.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/skin.h"

namespace orvan {

namespace {

// Builds sparse matrices that say how much a source control point counts at a target mesh vertex,
// then carries skin clusters and blend shapes through them. ComputeGeometryWeightedMap picks the
// routine by source type: for a mesh, lines along the target's normals are cut with its triangles;
// a surface is evaluated at the target's UVs; NURBS and patches become a surface first. The matrix
// is the shared state, its first index being the source point and its second the target point.
// TransferSkin may normalize it in place before the shapes read it.
// ExpandControlPointsPerPolygonVertex reuses the cluster transfer with a matrix of ones.
constexpr double kWeightsRayEpsilon = 1e-6;
// A barycentric weight must exceed this to become a matrix entry. It pairs with kWeightsWhole: the
// three weights sum to one and none is negative beyond rounding, so once one passes 0.999999 the
// other two fall below 1e-6 and are dropped. Weights 0.9999995, 0.0000003 and 0.0000002 end as a
// single entry of 1.
constexpr double kWeightsKept = 1e-6;
constexpr double kWeightsWhole = 0.999999;

/// One direction of a surface as the basis search reads it.
struct WeightsDirection {
    // Borrowed from the surface, which must outlive this struct; a null vector is paired with a
    // knotCount of 0.
    const double* knots;
    int knotCount;
    int pointCount;
    // The degree plus one, and so the number of basis values that can be non-zero on one span.
    int order;
    // Decides the fate of a basis index past the last point: dropped when true, wrapped round by
    // modulo when false.
    bool open;
    FbxArray<double> scratch;  // basis, left, right: order doubles each
};

/// The knot span holding u, kept where every knot the basis reads is in
/// the vector; -1 when the knots cannot hold a span of the order.
int WeightsFindSpan(const WeightsDirection& d, double u) {
    // The basis at span s reads knots on both sides of it, so s is kept from order - 1 to
    // knotCount - order - 1. With order 3 and knots 0 0 0 1 2 3 3 3 that is 2 to 4: u = 1.5 gives
    // span 3, u = 3 gives 4 through the end test, u = -1 is raised to 2 and u = 5 is lowered to 4.
    const int lowest = d.order - 1;
    const int highest = d.knotCount - d.order - 1;
    if (!d.knots || d.order < 1 || highest < lowest) return -1;
    // The end of the domain belongs to the last span.
    if (u == d.knots[d.knotCount - d.order]) return highest;
    int span = lowest;
    // Summed in 64 bits because pointCount + order could overflow an int; the smaller of this and
    // the last knot index is where the scan starts.
    const int64_t top = int64_t{d.pointCount} + d.order - 1;
    // Scanning downwards finds the last knot not above u, so a run of equal knots yields the last
    // of the run. If no knot qualifies, as with u before the first one, span keeps its starting
    // value, lowest.
    for (int64_t i = top < d.knotCount - 1 ? top : d.knotCount - 1; i >= 0; --i)
        if (d.knots[i] <= u) {
            span = static_cast<int>(i);
            break;
        }
    return span < lowest ? lowest : (span > highest ? highest : span);
}

/// The order basis values of the span at u (0 everywhere when the span
/// cannot be found); answers the span.
int WeightsComputeBasisFunctions(WeightsDirection& d, double u) {
    double* basis = d.scratch.GetArray();
    const int span = WeightsFindSpan(d, u);
    // The caller turns the span into point indices without testing for -1. The zeros written here
    // are what protect it: every product becomes zero and is passed over before a negative index
    // is used.
    if (span < 0) {
        for (int i = 0; i < d.order; ++i) basis[i] = 0.0;
        return span;
    }
    // The three thirds of scratch go in as result, left and right work areas, so scratch must
    // already hold 3 * order doubles. The values stay valid until the next call for the same
    // direction.
    FbxBSplineBasisFunctions(d.order - 1, span, u, d.knots, basis, basis + d.order, basis + 2 * d.order);
    return span;
}

/// Cross and dot products of the x, y, z parts.
void WeightsCross(const FbxVector4& a, const FbxVector4& b, double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double WeightsDot(const double a[3], const FbxVector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/// The first skin of a geometry, or null.
FbxSkin* WeightsFirstSkin(const FbxGeometry& geometry) {
    return geometry.GetDeformerCount(FbxDeformer::eSkin) > 0
               ? FbxCast<FbxSkin>(geometry.GetDeformer(0, FbxDeformer::eSkin))
               : nullptr;
}

// Null clusters are passed over, so a position in the array can differ from the cluster's index in
// the skin. False means only that the array could not grow.
bool WeightsCollectClusters(const FbxSkin& skin, FbxArray<FbxCluster*>& clusters) {
    for (int i = 0; i < skin.GetClusterCount(); ++i)
        if (FbxCluster* cluster = skin.GetCluster(i))
            if (clusters.Add(cluster) < 0) return false;
    return true;
}

/// Every (control point, weight) pair of the clusters as a row of the
/// cluster matrix; indices outside the source's points are left out.
bool WeightsAddClusterWeights(const FbxArray<FbxCluster*>& clusters, int sourceCount, FbxSparseMatrix& matrix) {
    // The row is the cluster's position in the array, which is how WeightsComposeClusterWeights
    // finds it again. A cluster lacking either its index or its weight list leaves its row empty,
    // and a negative answer from AddValue stops the whole fill.
    for (int c = 0; c < clusters.GetCount(); ++c) {
        const FbxCluster& cluster = *clusters[c];
        const int* indices = cluster.GetControlPointIndices();
        const double* values = cluster.GetControlPointWeights();
        for (int i = 0; indices && values && i < cluster.GetControlPointIndicesCount(); ++i)
            if (indices[i] >= 0 && indices[i] < sourceCount && matrix.AddValue(c, indices[i], values[i]) < 0)
                return false;
    }
    return true;
}

/// Cluster `row`'s weights on every target vertex: the sum over its source
/// points of |cluster weight x point weight|, added where not zero.
void WeightsComposeClusterWeights(const FbxSparseMatrix& clusterMatrix, int row, const FbxSparseMatrix& weights,
                                  FbxArray<double>& sums, FbxCluster& out) {
    // The caller lends one sums array for all clusters, so it has to be cleared here or the
    // previous cluster's weights would leak into this one. Its length is the target vertex count.
    for (int v = 0; v < sums.GetCount(); ++v) sums[v] = 0.0;
    // Two steps through the matrices: cluster to source point, then source point to target vertex.
    // A cluster weight of 0.5 on point 3, with point 3 counting 0.4 at vertex 7, adds 0.2 to
    // sums[7]; other points of the cluster that reach vertex 7 add to the same slot.
    for (int e = 0; e < clusterMatrix.GetEntryCount(0, row); ++e) {
        const FbxSparseMatrixEntry* point = clusterMatrix.GetEntry(0, row, e);
        for (int f = 0; f < weights.GetEntryCount(0, point->index); ++f) {
            const FbxSparseMatrixEntry* vertex = weights.GetEntry(0, point->index, f);
            if (vertex->index >= 0 && vertex->index < sums.GetCount())
                sums[vertex->index] += std::fabs(point->value * vertex->value);
        }
    }
    // Summing first gives the cluster one entry per vertex however many source points lead to it,
    // in ascending vertex order. The outcome of adding is not looked at here; TransferClusters
    // compares the allocation failure count instead.
    for (int v = 0; v < sums.GetCount(); ++v)
        if (sums[v] != 0.0) out.AddControlPointIndex(v, sums[v]);
}

}  // namespace

// ---- Weight matrices

bool FbxGeometryConverter::ComputeGeometryWeightedMap(FbxGeometry* source, FbxGeometry* target,
                                                      FbxSparseMatrix* weights, bool rescale) {
    // The target must be a mesh, and a source that is none of the four handled kinds gives false.
    // Beyond filling the matrix, a successful call replaces the target's skins and adds blend
    // shapes to the target, and the matrix may come back normalized if the source's skin has
    // clusters.
    FbxMesh* mesh = FbxCast<FbxMesh>(target);
    if (!source || !mesh || !weights) return false;
    FbxGeometry* carrier = source;
    FbxNurbsSurface* converted = nullptr;
    bool result = false;
    if (FbxMesh* sourceMesh = FbxCast<FbxMesh>(source)) {
        result = ComputeMeshWeights(sourceMesh, mesh, weights);
    } else if (FbxNurbs* nurbs = FbxCast<FbxNurbs>(source)) {
        // The surface made of a NURBS has U and V exchanged, the mesh's UVs
        // follow the NURBS: they are read exchanged too.
        converted = ConvertNurbsToNurbsSurface(nurbs);
        // The weights count the converted surface's points, whose U and V are exchanged against
        // the NURBS, so skin and shapes must be read from that surface too and not from the
        // source.
        carrier = converted;
        result = converted && ComputeSurfaceWeights(converted, mesh, weights, rescale, true);
    } else if (FbxNurbsSurface* surface = FbxCast<FbxNurbsSurface>(source)) {
        result = ComputeSurfaceWeights(surface, mesh, weights, rescale, false);
    } else if (FbxPatch* patch = FbxCast<FbxPatch>(source)) {
        result = ComputePatchWeights(patch, mesh, weights, rescale);
    }
    if (result) {
        // Failures of the transfers are not the weights': the result stays
        // that of the computation.
        (void)TransferSkin(carrier, mesh, weights);
        (void)TransferShapesByWeights(carrier, mesh, weights);
    }
    // Discarded only now because carrier points at it during both transfers.
    if (converted) DiscardGeometry(converted);
    return result;
}

// Each mesh point's UV is taken as a place on the surface, and the tensor product of the U and V
// basis values there becomes the point's weights. The mesh therefore needs a diffuse UV layer with
// values. With rescale the UVs run from 0 to 1 over the knot domain; without it they are knot
// parameters as they stand. A false answer can leave entries already added to the matrix.
bool FbxGeometryConverter::ComputeSurfaceWeights(FbxNurbsSurface* surface, FbxMesh* mesh, FbxSparseMatrix* weights,
                                                 bool rescale, bool swap) {
    if (!surface || !mesh || !weights) return false;
    const int meshCount = mesh->GetControlPointsCount();
    if (surface->GetControlPointsCount() <= 0 || meshCount <= 0) return false;
    FbxLayer* uvLayer = mesh->GetLayerOfType(0, eFbxLayerElementTextureDiffuse, true);
    FbxLayerElementUV* uvs = uvLayer ? uvLayer->GetUVs(eFbxLayerElementTextureDiffuse) : nullptr;
    if (!uvs || uvs->GetDirectArray().RawCount() == 0) return false;

    WeightsDirection directions[2] = {
        {surface->GetUKnotVector(), surface->GetUKnotVector() ? surface->GetUKnotCount() : 0, surface->GetUCount(),
         surface->GetUOrder(), surface->GetNurbsUType() == FbxNurbsSurface::eOpen, {}},
        {surface->GetVKnotVector(), surface->GetVKnotVector() ? surface->GetVKnotCount() : 0, surface->GetVCount(),
         surface->GetVOrder(), surface->GetNurbsVType() == FbxNurbsSurface::eOpen, {}}};
    double domain[2][2] = {{0, 1}, {0, 1}};
    for (int d = 0; d < 2; ++d) {
        WeightsDirection& w = directions[d];
        // These checks make the domain reads below stay inside the knot vector: knotCount of at
        // least order + 1 keeps knotCount - order at 1 or more, and a missing vector, counted as 0
        // knots, is turned away.
        if (w.order < 1 || w.pointCount <= 0 || w.knotCount < w.order + 1 || !w.scratch.Resize(3 * w.order))
            return false;
        // The usable domain lies between these two knots, not between the first and last. Order 3
        // with knots 0 0 0 1 2 3 3 3 gives knots[2] = 0 and knots[5] = 3.
        domain[d][0] = w.knots[w.order - 1];
        domain[d][1] = w.knots[w.knotCount - w.order];
    }
    FbxArray<uint8_t> seen;
    if (!seen.Resize(meshCount)) return false;
    for (int i = 0; i < meshCount; ++i) seen[i] = 0;

    FbxLayerElementArrayTemplate<FbxVector2>& direct = uvs->GetDirectArray();
    // From here to ReadUnlock nothing may return: failures clear ok, which ends the loops and
    // still reaches the unlock.
    direct.ReadLock();
    bool ok = true;
    const int uCount = directions[0].pointCount;
    for (int p = 0; ok && p < mesh->GetPolygonCount(); ++p) {
        for (int k = 0; ok && k < mesh->GetPolygonSize(p); ++k) {
            const int point = mesh->GetPolygonVertex(p, k);
            int uvIndex = -1;
            // A control point shared by several polygons is weighted once, from the first corner
            // that has a UV index. Corners without one do not mark the point, so a later corner
            // can still supply it. On a UV seam the first corner's value wins.
            if (point < 0 || point >= meshCount || seen[point] ||
                !mesh->GetPolygonVertexElementIndex(uvs, p, k, uvIndex) || uvIndex < 0)
                continue;
            seen[point] = 1;
            const FbxVector2 uv = direct.GetAt(uvIndex);
            // A UV that is not a number has no place on the surface: the
            // weights would all be NaN.
            if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) {
                ok = false;
                break;
            }
            double parameter[2] = {swap ? uv[1] : uv[0], swap ? uv[0] : uv[1]};
            int first[2];
            for (int d = 0; d < 2; ++d) {
                // Maps 0..1 onto the domain: a UV of 0.5 on a domain from 2 to 5 becomes 2 + 0.5 *
                // 3 = 3.5.
                if (rescale) parameter[d] = domain[d][0] + parameter[d] * (domain[d][1] - domain[d][0]);
                // The basis values of a span belong to the order points ending at the span's own
                // index, so span 4 with order 3 starts at point 2.
                first[d] = WeightsComputeBasisFunctions(directions[d], parameter[d]) - directions[d].order + 1;
            }
            const double* uBasis = directions[0].scratch.GetArray();
            const double* vBasis = directions[1].scratch.GetArray();
            for (int j = 0; ok && j < directions[1].order; ++j)
                for (int i = 0; ok && i < directions[0].order; ++i) {
                    const double product = uBasis[i] * vBasis[j];
                    // More than a saving: when no span was found, first is negative, and this test
                    // keeps such indices from reaching the matrix.
                    if (product == 0.0) continue;
                    int index[2] = {first[0] + i, first[1] + j};
                    bool skip = false;
                    // Each direction is settled by itself, so a surface can wrap in U and be open
                    // in V. With 6 points in a wrapping direction, index 7 becomes point 1.
                    for (int d = 0; d < 2; ++d) {
                        if (index[d] < directions[d].pointCount) continue;
                        // Past the end: around again when the direction wraps.
                        if (directions[d].open)
                            skip = true;
                        else
                            index[d] %= directions[d].pointCount;
                    }
                    // Control points are numbered with U running fastest: with 4 points in U, the
                    // pair (1, 2) is point 9.
                    if (!skip) ok = weights->AddValue(index[0] + index[1] * uCount, point, product) >= 0;
                }
        }
    }
    direct.ReadUnlock();
    // The matrix must hold exactly one target list per mesh control point; one made for another
    // mesh size gives false even when all entries went in.
    return ok && meshCount == weights->GetRowCount(1);
}

// The weights count the control points of a temporary surface, which is discarded before
// returning; only the matrix survives. U and V are not exchanged here, unlike for a NURBS.
bool FbxGeometryConverter::ComputePatchWeights(FbxPatch* patch, FbxMesh* mesh, FbxSparseMatrix* weights,
                                               bool rescale) {
    if (!patch || !mesh || !weights || patch->GetControlPointsCount() <= 0 || mesh->GetControlPointsCount() <= 0)
        return false;
    FbxNurbsSurface* surface = ConvertPatchToNurbsSurface(patch);
    if (!surface) return false;
    const bool result = ComputeSurfaceWeights(surface, mesh, weights, rescale, false);
    DiscardGeometry(surface);
    return result;
}

// Solves p + t * d = a + u * e1 + v * e2 by cross products, so u is the weight of b and v that of
// c. The sign of t is not tested: a triangle behind p counts as hit, and so does one facing either
// way. With a (0,0,0), b (1,0,0), c (0,1,0), p (0.25,0.5,1) and d (0,0,-1), det is 1, u 0.25, v
// 0.5 and t 1. The outputs may be partly written when the answer is false.
bool FbxGeometryConverter::IntersectRayTriangle(const FbxVector4& p, const FbxVector4& d, const FbxVector4& a,
                                                const FbxVector4& b, const FbxVector4& c, double& u, double& v,
                                                double& t) {
    const FbxVector4 e1(b[0] - a[0], b[1] - a[1], b[2] - a[2], 0.0);
    const FbxVector4 e2(c[0] - a[0], c[1] - a[1], c[2] - a[2], 0.0);
    double pv[3];
    WeightsCross(d, e2, pv);
    const double det = WeightsDot(pv, e1);
    // A determinant near zero means the line runs along the triangle's plane or the triangle has
    // almost no area. Leaving here also keeps the divisions below away from zero.
    if (det > -kWeightsRayEpsilon && det < kWeightsRayEpsilon) return false;
    const FbxVector4 s(p[0] - a[0], p[1] - a[1], p[2] - a[2], 0.0);
    u = WeightsDot(pv, s) / det;
    if (u < 0.0 || u > 1.0) return false;
    double q[3];
    WeightsCross(s, e1, q);
    v = WeightsDot(q, d) / det;
    if (v < 0.0 || u + v > 1.0) return false;
    t = WeightsDot(q, e2) / det;
    return true;
}

// The weights come in the order a, b, c and sum to one; u = 0.25 and v = 0.5 give 0.25, 0.25, 0.5.
// They are left untouched when the line misses, and the distance t is not passed on.
bool FbxGeometryConverter::ComputeBarycentric(const FbxVector4& p, const FbxVector4& d, const FbxVector4& a,
                                              const FbxVector4& b, const FbxVector4& c, double weights[3]) {
    double u = 0, v = 0, t = 0;
    if (!IntersectRayTriangle(p, d, a, b, c, u, v, t)) return false;
    weights[0] = 1.0 - u - v;
    weights[1] = u;
    weights[2] = v;
    return true;
}

// Works in two passes. The first sends a line through each target point along its normal and
// stores the barycentric weights of the source triangle it meets. The second fills points that met
// nothing from their neighbours on the target mesh, and so depends on the first being finished.
// The target must have normals. A false answer can leave entries already added to the matrix.
bool FbxGeometryConverter::ComputeMeshWeights(FbxMesh* source, FbxMesh* target, FbxSparseMatrix* weights) {
    if (!source || !target || !weights) return false;
    const int sourceCount = source->GetControlPointsCount();
    const int targetCount = target->GetControlPointsCount();
    FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
    if (sourceCount <= 0 || targetCount <= 0 || !target->GetNormals(&normals) || !normals) return false;
    FbxLayerElementArrayTemplate<int>* normalIndices = nullptr;
    // The index list is used only if it has one entry per control point; otherwise the normals are
    // read straight by point number.
    if (!target->GetNormalsIndices(&normalIndices) || (normalIndices && normalIndices->RawCount() != targetCount))
        normalIndices = nullptr;

    FbxArray<int> missed;
    for (int point = 0; point < targetCount; ++point) {
        const FbxVector4 position = target->GetControlPointAt(point);
        const FbxVector4 direction = normals->GetAt(normalIndices ? normalIndices->GetAt(point) : point);
        bool hit = false;
        // Polygons are tried in index order and the first one hit is taken, whatever its distance
        // from the point, so the source's polygon order can affect the result.
        for (int polygon = 0; !hit && polygon < source->GetPolygonCount(); ++polygon) {
            // Only triangles have the three weights used here. A larger polygon fails the call
            // when the search reaches it.
            if (source->GetPolygonSize(polygon) != 3) return false;
            int corners[3];
            for (int k = 0; k < 3; ++k) {
                corners[k] = source->GetPolygonVertex(polygon, k);
                if (corners[k] < 0 || corners[k] >= sourceCount) return false;
            }
            double barycentric[3];
            if (!ComputeBarycentric(position, direction, source->GetControlPointAt(corners[0]),
                                    source->GetControlPointAt(corners[1]), source->GetControlPointAt(corners[2]),
                                    barycentric))
                continue;
            hit = true;
            for (int k = 0; k < 3; ++k) {
                // Written as a negated comparison so that a weight that is not a number is dropped
                // as well.
                if (!(barycentric[k] > kWeightsKept)) continue;
                const double value = barycentric[k] > kWeightsWhole ? 1.0 : barycentric[k];
                if (weights->AddValue(corners[k], point, value) < 0) return false;
            }
        }
        if (!hit && missed.Add(point) < 0) return false;
    }

    if (missed.GetCount() > 0) {
        // The polygons of every target point, as offsets into one list.
        FbxArray<int> offsets;
        FbxArray<int> polygons;
        FbxArray<int> marks;
        FbxArray<int> neighbours;
        FbxArray<double> distances;
        if (!offsets.Resize(targetCount + 1) || !marks.Resize(targetCount)) return false;
        // Counts are gathered one slot ahead so that the running sum turns them into starts:
        // points used 2, 0 and 3 times give offsets 0, 2, 2, 5. Point i then owns the range from
        // offsets[i] up to offsets[i + 1], and a point without polygons has an empty one.
        for (int i = 0; i <= targetCount; ++i) offsets[i] = 0;
        // marks[other] holds the last point that took other as a neighbour. Stamping with the
        // point's number avoids clearing the array for each missed point, and -1 matches no point.
        for (int i = 0; i < targetCount; ++i) marks[i] = -1;
        for (int p = 0; p < target->GetPolygonCount(); ++p)
            for (int k = 0; k < target->GetPolygonSize(p); ++k) {
                const int point = target->GetPolygonVertex(p, k);
                if (point >= 0 && point < targetCount) ++offsets[point + 1];
            }
        for (int i = 0; i < targetCount; ++i) offsets[i + 1] += offsets[i];
        if (!polygons.Resize(offsets[targetCount])) return false;
        FbxArray<int> fill;
        if (!fill.Resize(targetCount)) return false;
        // A separate write cursor per point, because offsets must keep the starts for the lookups
        // below.
        for (int i = 0; i < targetCount; ++i) fill[i] = offsets[i];
        for (int p = 0; p < target->GetPolygonCount(); ++p)
            for (int k = 0; k < target->GetPolygonSize(p); ++k) {
                const int point = target->GetPolygonVertex(p, k);
                if (point >= 0 && point < targetCount) polygons[fill[point]++] = p;
            }

        // Missed points are filled in ascending order, and entries written here are visible to
        // later ones. A neighbour that was missed too therefore contributes only if its turn has
        // already come; a point without any neighbours gets no entries.
        for (int m = 0; m < missed.GetCount(); ++m) {
            const int point = missed[m];
            const FbxVector4 position = target->GetControlPointAt(point);
            neighbours.Clear();
            distances.Clear();
            double total = 0.0;
            for (int at = offsets[point]; at < offsets[point + 1]; ++at) {
                const int polygon = polygons[at];
                for (int k = 0; k < target->GetPolygonSize(polygon); ++k) {
                    const int other = target->GetPolygonVertex(polygon, k);
                    if (other < 0 || other >= targetCount || other == point || marks[other] == point) continue;
                    marks[other] = point;
                    const FbxVector4 q = target->GetControlPointAt(other);
                    const double distance = std::sqrt((q[0] - position[0]) * (q[0] - position[0]) +
                                                      (q[1] - position[1]) * (q[1] - position[1]) +
                                                      (q[2] - position[2]) * (q[2] - position[2]));
                    if (neighbours.Add(other) < 0 || distances.Add(distance) < 0) return false;
                    total += distance;
                }
            }
            for (int n = 0; n < neighbours.GetCount(); ++n) {
                // The farther neighbour weighs more; neighbours all on the
                // point share alike.
                const double share = total > 0.0 ? distances[n] / total : 1.0 / neighbours.GetCount();
                const int neighbour = neighbours[n];
                const int entries = weights->GetEntryCount(1, neighbour);
                for (int e = 0; e < entries; ++e) {
                    // Taken as a copy because AddValue changes the very matrix the entry is read
                    // from.
                    const FbxSparseMatrixEntry entry = *weights->GetEntry(1, neighbour, e);
                    if (weights->AddValue(entry.index, point, entry.value * share) < 0) return false;
                }
            }
        }
    }
    return weights->GetRowCount(1) == targetCount;
}

// ---- Skins and shapes through a weight matrix

bool FbxGeometryConverter::TransferClusters(const FbxArray<FbxCluster*>& clusters, int sourceCount,
                                            FbxArray<FbxCluster*>& out, FbxSparseMatrix* weights) {
    // Makes one new cluster for each given one, with the same link and matrices but weights on the
    // target's points. The source clusters are not changed. The new ones reach out only if all
    // were made, and then belong to the caller. An empty list succeeds without touching the
    // matrix.
    if (clusters.GetCount() == 0) return true;
    if (!weights || !mManager || sourceCount < 0) return false;
    const FbxCluster::ELinkMode mode = clusters[0]->GetLinkMode();
    // This changes the caller's matrix: whoever reads it afterwards sees the normalized lists of
    // the target points.
    weights->NormalizeLists(1, true);
    FbxSparseMatrix clusterMatrix(clusters.GetCount(), sourceCount);
    // The constructor cannot report failure, so the sizes are checked to learn whether the matrix
    // was really set up.
    if (clusterMatrix.GetRowCount(0) != clusters.GetCount() || clusterMatrix.GetRowCount(1) != sourceCount ||
        !WeightsAddClusterWeights(clusters, sourceCount, clusterMatrix))
        return false;
    // In this mode the cluster weights are normalized per source point before being combined,
    // which is why the new clusters are marked eTotalOne further down. The first cluster's mode
    // decides for the whole set; in other modes each cluster keeps its own.
    if (mode == FbxCluster::eNormalize) clusterMatrix.NormalizeLists(1, true);

    // Some calls below do not pass on a failed allocation. Comparing this count before and after
    // the loop catches a cluster that silently lost some of its weights.
    const uint64_t failures = FbxAllocationFailureCount();
    FbxArray<double> sums;
    FbxArray<FbxCluster*> made;
    // Room is reserved before any cluster exists, so a created one can always be recorded in made
    // for clean-up, and the final hand-over to out cannot fail halfway.
    bool ok = sums.Resize(weights->GetRowCount(1)) && made.Reserve(clusters.GetCount()) &&
              out.Reserve(out.GetCount() + clusters.GetCount());
    for (int c = 0; ok && c < clusters.GetCount(); ++c) {
        const FbxCluster& from = *clusters[c];
        FbxCluster* cluster = FbxCluster::Create(mManager, "");
        if (!cluster) {
            ok = false;
            break;
        }
        (void)made.Add(cluster);  // reserved
        cluster->SetLink(from.GetLink());
        cluster->SetSrcModelReference(from.GetSrcModelReference());
        cluster->SetUserData(from.GetUserDataId(), from.GetUserData());
        cluster->SetLinkMode(mode == FbxCluster::eNormalize ? FbxCluster::eTotalOne : from.GetLinkMode());
        FbxAffineMatrix matrix;
        cluster->SetTransformMatrix(from.GetTransformMatrix(matrix));
        cluster->SetTransformLinkMatrix(from.GetTransformLinkMatrix(matrix));
        cluster->SetTransformAssociateModelMatrix(from.GetTransformAssociateModelMatrix(matrix));
        WeightsComposeClusterWeights(clusterMatrix, c, *weights, sums, *cluster);
    }
    if (!ok || FbxAllocationFailureCount() != failures) {
        for (int i = 0; i < made.GetCount(); ++i) made[i]->Destroy();
        return false;
    }
    for (int i = 0; i < made.GetCount(); ++i) (void)out.Add(made[i]);  // reserved
    return true;
}

bool FbxGeometryConverter::TransferSkin(FbxGeometry* source, FbxGeometry* target, FbxSparseMatrix* weights) {
    // Only the source's first skin is carried over. A source without a skin is not a failure: the
    // target's own skins are still removed and the answer is true.
    if (!source || !target || !weights || !mManager) return false;
    // The new skin is made whole before the target's skins go.
    FbxSkin* skin = WeightsFirstSkin(*source);
    FbxSkin* clone = nullptr;
    if (skin) {
        FbxArray<FbxCluster*> clusters;
        FbxArray<FbxCluster*> moved;
        if (!WeightsCollectClusters(*skin, clusters) ||
            !TransferClusters(clusters, source->GetControlPointsCount(), moved, weights))
            return false;
        const uint64_t failures = FbxAllocationFailureCount();
        FbxObject* made = skin->Clone(0);
        clone = FbxCast<FbxSkin>(made);
        if (!clone && made) made->Destroy();
        // The clone is wanted for the skin's own settings, while its clusters must be the moved
        // ones alone. The loop asks for index 0 each time and relies on a destroyed cluster
        // leaving the skin.
        if (clone)
            while (FbxCluster* cluster = clone->GetCluster(0)) cluster->Destroy();
        int added = 0;
        while (clone && added < moved.GetCount() && clone->AddCluster(moved[added])) ++added;
        if (!clone || added < moved.GetCount() || FbxAllocationFailureCount() != failures) {
            // Clusters before added are already in the clone; those from added on are in no skin
            // and must be destroyed one by one.
            for (int i = added; i < moved.GetCount(); ++i) moved[i]->Destroy();
            if (clone) clone->Destroy();
            return false;
        }
    }
    while (target->GetDeformerCount(FbxDeformer::eSkin) > 0) {
        const int before = target->GetDeformerCount(FbxDeformer::eSkin);
        if (FbxDeformer* old = target->GetDeformer(0, FbxDeformer::eSkin)) old->Destroy();
        // Stops the loop if the count did not go down, which would otherwise repeat forever on the
        // same deformer.
        if (target->GetDeformerCount(FbxDeformer::eSkin) >= before) break;
    }
    if (clone && target->AddDeformer(clone) < 0) {
        clone->Destroy();
        return false;
    }
    return true;
}

FbxBlendShapeChannel* FbxGeometryConverter::TargetChannelFor(FbxGeometry* target, int blendShapeIndex,
                                                             int channelIndex, const FbxBlendShape& like,
                                                             const FbxBlendShapeChannel& likeChannel) {
    // Finds the target's blend shape and channel at the given indices, or creates them when an
    // index is exactly the next free one. An index further on gives null, so the caller has to go
    // through the indices in ascending order. New objects take the names of their source
    // counterparts.
    auto* blendShape = blendShapeIndex < target->GetDeformerCount(FbxDeformer::eBlendShape)
                           ? FbxCast<FbxBlendShape>(target->GetDeformer(blendShapeIndex, FbxDeformer::eBlendShape))
                           : nullptr;
    if (!blendShape) {
        if (blendShapeIndex != target->GetDeformerCount(FbxDeformer::eBlendShape)) return nullptr;
        blendShape = FbxBlendShape::Create(mManager, like.GetName());
        if (!blendShape) return nullptr;
        if (target->AddDeformer(blendShape) < 0) {
            blendShape->Destroy();
            return nullptr;
        }
    }
    // A channel that already exists is returned as it is; its deform percent is not overwritten.
    if (channelIndex < blendShape->GetChannelCount()) return blendShape->GetChannel(channelIndex);
    if (channelIndex != blendShape->GetChannelCount()) return nullptr;
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mManager, likeChannel.GetName());
    if (channel && !blendShape->AddChannel(channel)) {
        channel->Destroy();
        return nullptr;
    }
    // The channel deforms as much as the one it stands in for, animated
    // or not.
    if (channel) channel->DeformPercent.Set(likeChannel.DeformPercent.Get());
    return channel;
}

// Gives a cleared copy of the shape, which the caller owns until it is added to a geometry.
// fullWeight falls back to 100 when the channel's list is shorter than its shapes.
FbxShape* FbxGeometryConverter::CloneTargetShape(FbxBlendShapeChannel& channel, int index, double& fullWeight) {
    FbxShape* shape = channel.GetTargetShape(index);
    if (!shape) return nullptr;
    fullWeight = index < channel.GetTargetShapeFullWeightCount() ? channel.GetTargetShapeFullWeights()[index] : 100.0;
    FbxObject* made = shape->Clone(0);
    FbxShape* clone = FbxCast<FbxShape>(made);
    if (!clone) {
        if (made) made->Destroy();
        return nullptr;
    }
    // The clone describes the new geometry's points: nothing of the
    // source's points or index list is left in it.
    clone->Reset();
    return clone;
}

bool FbxGeometryConverter::TransferShapesByWeights(FbxGeometry* source, FbxGeometry* target,
                                                   FbxSparseMatrix* weights) {
    // Rebuilds each source shape on the target's points and puts it under the same blend shape and
    // channel indices. A target that already has blend shapes at those indices receives the shapes
    // in them. A failure stops the work, and shapes added earlier stay on the target.
    if (!source || !target || !weights || !mManager) return false;
    const int count = target->GetControlPointsCount();
    for (int b = 0; b < source->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        auto* blendShape = FbxCast<FbxBlendShape>(source->GetDeformer(b, FbxDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            for (int t = 0; channel && t < channel->GetTargetShapeCount(); ++t) {
                FbxShape* shape = channel->GetTargetShape(t);
                if (!shape) continue;
                double fullWeight = 100.0;
                FbxShape* clone = CloneTargetShape(*channel, t, fullWeight);
                if (!clone) return false;
                // Sized to the target, not the source: the loop below writes one point per target
                // control point. Until AddShape succeeds the clone belongs to this method and is
                // destroyed on each failing path.
                if (!clone->InitControlPoints(count)) {
                    clone->Destroy();
                    return false;
                }
                clone->InitNormals();
                ResetControlPointWeights(clone);
                ResetNormalWeights(clone);
                FbxVector4* points = clone->GetControlPoints();
                for (int k = 0; points && k < count; ++k) {
                    double sum[3] = {0, 0, 0};
                    double total = 0.0;
                    // Dimension 1 lists the source points that count at target point k, and their
                    // positions are read from the shape, not the base geometry. Values 0.5 at x =
                    // 2 and 0.25 at x = 8 sum to 3 over a total of 0.75, giving x = 4. A point
                    // with no entries lands on the origin.
                    for (int e = 0; e < weights->GetEntryCount(1, k); ++e) {
                        const FbxSparseMatrixEntry* entry = weights->GetEntry(1, k, e);
                        const FbxVector4 point = shape->GetControlPointAt(entry->index);
                        for (int i = 0; i < 3; ++i) sum[i] += entry->value * point[i];
                        total += entry->value;
                    }
                    // Rational surfaces give weights that do not sum to one;
                    // the point is their weighted mean.
                    const double scale = total != 0.0 ? 1.0 / total : 1.0;
                    points[k] = FbxVector4(sum[0] * scale, sum[1] * scale, sum[2] * scale, 1.0);
                }
                FbxBlendShapeChannel* into = TargetChannelFor(target, b, c, *blendShape, *channel);
                if (!into || !target->AddShape(b, c, clone, fullWeight)) {
                    clone->Destroy();
                    return false;
                }
            }
        }
    }
    return true;
}

// ---- One control point per polygon vertex

bool FbxGeometryConverter::ExpandControlPointsPerPolygonVertex(FbxMesh* mesh) {
    // Gives each polygon corner its own control point, copying positions, shapes and skin weights.
    // Two triangles with corners 0 1 2 0 2 3 go from 4 points to 6, where new points 0 and 3 are
    // both copies of old point 0. The mesh and each of its shapes must already have one normal
    // value per corner, otherwise false is returned before anything changes.
    if (!mesh) return false;
    const int vertices = mesh->GetPolygonVertexCount();
    const int points = mesh->GetControlPointsCount();
    auto perVertexNormals = [vertices](FbxGeometryBase& geometry) -> FbxLayerElementNormal* {
        FbxLayer* layer = geometry.GetLayer(0);
        FbxLayerElementNormal* normals = layer ? layer->GetElementType1() : nullptr;
        return normals && normals->GetDirectArray().RawCount() == vertices ? normals : nullptr;
    };
    FbxLayerElementNormal* normals = perVertexNormals(*mesh);
    if (!normals || vertices <= 0) return false;

    // Every part that changes, checked and sized before anything changes.
    FbxArray<FbxGeometryBase*> parts;
    if (parts.Add(mesh) < 0) return false;
    for (int b = 0; b < mesh->GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        auto* blendShape = FbxCast<FbxBlendShape>(mesh->GetDeformer(b, FbxDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            for (int t = 0; channel && t < channel->GetTargetShapeCount(); ++t) {
                FbxShape* shape = channel->GetTargetShape(t);
                if (!shape) continue;
                // A shape must match the mesh's point count, since the same corner list is used to
                // index its points later.
                if (shape->GetControlPointsCount() != points || !perVertexNormals(*shape)) return false;
                if (parts.Add(shape) < 0) return false;
            }
        }
    }
    const int* corners = mesh->GetPolygonVertices();
    FbxArray<FbxVector4> former;
    FbxArray<FbxVector4> values;
    if (!corners || !former.Resize(points) || !values.Resize(vertices)) return false;

    FbxSkin* skin = WeightsFirstSkin(*mesh);
    FbxArray<FbxCluster*> oldClusters;
    FbxArray<FbxCluster*> newClusters;
    if (skin) {
        // Old point to new corner with weight 1, so TransferClusters simply repeats a point's
        // cluster weights on each of its corners. The new clusters are held aside, not attached,
        // so that a failure up to the resizing can still drop them.
        FbxSparseMatrix identity(points, vertices);
        if (identity.GetRowCount(1) != vertices || !WeightsCollectClusters(*skin, oldClusters)) return false;
        for (int k = 0; k < vertices; ++k)
            if (corners[k] >= 0 && corners[k] < points && identity.AddValue(corners[k], k, 1.0) < 0) return false;
        if (!TransferClusters(oldClusters, points, newClusters, &identity)) return false;
    }
    int grown = 0;
    // Growing is the step that can fail, so all parts grow before any is rewritten, and those
    // already grown are set back if one refuses. When there are fewer corners than points nothing
    // is resized here.
    for (; grown < parts.GetCount(); ++grown)
        if (vertices > points && !parts[grown]->SetControlPointCount(vertices)) break;
    if (grown < parts.GetCount()) {
        for (int i = 0; i < grown; ++i) (void)parts[i]->SetControlPointCount(points);  // shrinking keeps them
        for (int i = 0; i < newClusters.GetCount(); ++i) newClusters[i]->Destroy();
        return false;
    }

    for (int i = 0; i < parts.GetCount(); ++i) {
        FbxGeometryBase& part = *parts[i];
        FbxVector4* partPoints = part.GetControlPoints();
        // The old positions are set aside because the rewrite is in place: with corners 0 1 2 0 2
        // 3, slot 3 is overwritten by old point 0 before slot 5 needs old point 3.
        for (int k = 0; k < points; ++k) former[k] = partPoints[k];
        // Shrinking waits until the old points are copied, as corners may still refer to those
        // beyond the new end. The pointer is fetched again afterwards because resizing may move
        // the points.
        if (vertices < points) (void)part.SetControlPointCount(vertices);  // shrinking keeps them
        partPoints = part.GetControlPoints();
        for (int k = 0; k < vertices; ++k)
            partPoints[k] = corners[k] >= 0 && corners[k] < points ? former[corners[k]] : FbxVector4(0, 0, 0, 1);
        // The normals become one per control point, in polygon-vertex order.
        FbxLayerElementNormal* partNormals = perVertexNormals(part);
        FbxLayerElementArrayTemplate<FbxVector4>& direct = partNormals->GetDirectArray();
        // Indexed normals are resolved through a buffer, since writing straight into the direct
        // array could overwrite a value that a later index still needs. A corner beyond the index
        // list uses its own position.
        if (partNormals->GetReferenceMode() != FbxLayerElement::eDirect) {
            FbxLayerElementArrayTemplate<int>& indices = partNormals->GetIndexArray();
            for (int k = 0; k < vertices; ++k) values[k] = direct.GetAt(k < indices.RawCount() ? indices.GetAt(k) : k);
            for (int k = 0; k < vertices; ++k) direct.SetAt(k, values[k]);
            indices.Clear();
            partNormals->SetReferenceMode(FbxLayerElement::eDirect);
        }
        partNormals->SetMappingMode(FbxLayerElement::eByControlPoint);
    }
    if (skin) {
        // The old clusters refer to old point numbers and go only now, when the new ones are
        // complete.
        for (int i = 0; i < oldClusters.GetCount(); ++i) oldClusters[i]->Destroy();
        for (int i = 0; i < newClusters.GetCount(); ++i)
            if (!skin->AddCluster(newClusters[i])) newClusters[i]->Destroy();
    }
    // Has to come last: corners comes from this same list and is read for every part above.
    // Afterwards corner k simply names control point k.
    int* polygonVertices = mesh->GetPolygonVertices();
    for (int k = 0; k < vertices; ++k) polygonVertices[k] = k;
    return true;
}

}  // namespace orvan
