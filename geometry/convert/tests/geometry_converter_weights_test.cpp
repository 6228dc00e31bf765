/*
 * These tests check how a geometry converter builds a sparse weight matrix between two geometries
 * and uses it to carry skin clusters and blend shapes across. In that matrix a row is a source
 * control point and a column is a target point, so each target point is a weighted sum of source
 * points. The cases run from the ray and triangle crossing, through mesh and surface weights, to
 * the whole map, cluster transfer on its own, and splitting a mesh into one point per polygon
 * vertex. Expected values come from small hand-sized meshes or from a slow B-spline recursion, and
 * are compared as maps from point index to weight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/affine_matrix.h"
#include "core/sparse_matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/surfaces/nurbs_evaluator.h"
#include "geometry/convert/tests/converter_test_meshes.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"
#include "geometry/nurbs.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "geometry/shape.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "scene/scene.h"
#include "testing/surface_scene.h"

namespace orvan {
namespace {

using testing::ConverterManagerTest;
using testing::ConverterMesh;
using testing::ConverterPoint;
using Column = std::map<int, double>;

/// The entries of one target point (a column), summed per source point.
Column ColumnOf(const FbxSparseMatrix& weights, int column) {
    Column out;
    for (int e = 0; e < weights.GetEntryCount(1, column); ++e) {
        const FbxSparseMatrixEntry* entry = weights.GetEntry(1, column, e);
        out[entry->index] += entry->value;
    }
    return out;
}

// Compares a whole column: the sizes must match first, so an unexpected extra row fails even if
// its value is zero. The fatal assertions return from this helper only, and the calling test
// carries on with its next statement.
void ExpectColumn(const FbxSparseMatrix& weights, int column, const Column& expected, double tolerance = 1e-12) {
    SCOPED_TRACE(::testing::Message() << "column " << column);
    const Column got = ColumnOf(weights, column);
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [row, value] : expected) {
        ASSERT_EQ(got.count(row), 1u) << "row " << row;
        EXPECT_NEAR(got.at(row), value, tolerance) << "row " << row;
    }
}

/// Layer-0 normals by control point, all `normal`.
void SetNormals(FbxMesh& mesh, const FbxVector4& normal) {
    mesh.InitNormals();
    FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
    ASSERT_TRUE(mesh.GetNormals(&normals));
    for (int i = 0; i < normals->RawCount(); ++i) normals->SetAt(i, normal);
}

/// Diffuse UVs by polygon vertex, one value per corner in polygon order.
void SetCornerUVs(FbxMesh& mesh, const std::vector<FbxVector2>& uvs) {
    FbxLayerElementUV* element = mesh.CreateElementUV("uv");
    ASSERT_NE(element, nullptr);
    element->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (size_t i = 0; i < uvs.size(); ++i) {
        ASSERT_GE(element->GetDirectArray().Add(uvs[i]), 0);
        // The index equals the position in the direct array, so no two corners share a UV entry,
        // even where their values are equal.
        ASSERT_GE(element->GetIndexArray().Add(static_cast<int>(i)), 0);
    }
}

// Points are added in ascending index order because the weights come from an ordered map, and an
// index can appear just once. Indices are not checked against any geometry, which lets a test name
// a point that does not exist.
FbxCluster* MakeCluster(FbxManager* manager, FbxNode* link, FbxCluster::ELinkMode mode, const Column& weights) {
    FbxCluster* cluster = FbxCluster::Create(manager, "cluster");
    cluster->SetLink(link);
    cluster->SetLinkMode(mode);
    for (const auto& [index, weight] : weights) cluster->AddControlPointIndex(index, weight);
    return cluster;
}

// Sums the weights per control point, so a point listed twice in a cluster counts with its total.
Column ClusterWeights(const FbxCluster& cluster) {
    Column out;
    for (int i = 0; i < cluster.GetControlPointIndicesCount(); ++i)
        out[cluster.GetControlPointIndices()[i]] += cluster.GetControlPointWeights()[i];
    return out;
}

void ExpectCluster(const FbxCluster& cluster, const Column& expected) {
    const Column got = ClusterWeights(cluster);
    ASSERT_EQ(got.size(), expected.size());
    // A missing index reads as -1, which cannot come near the non-negative weights used here, so a
    // missing point fails the comparison instead of throwing from the map lookup.
    for (const auto& [index, value] : expected) EXPECT_NEAR(got.count(index) ? got.at(index) : -1.0, value, 1e-12);
}

// Adds nothing to its base and exists to give these tests their own suite name; mManager, which
// every test uses to create its objects, is inherited.
class GeometryConverterWeightsTest : public ConverterManagerTest {};

// The crossing is written as a + u(b - a) + v(c - a) and also as p + t d. For p = (0.5, 1, 3) that
// gives u = 0.5 / 2 = 0.25 and v = 1 / 2 = 0.5. The direction is not normalised: with d = (0, 0,
// 2) the plane is reached at 3 + 2t = 0, so t = -1.5, and a negative t still counts as a hit.
// Edges and corners belong to the triangle. The point (1.5, 1.5) misses because u + v = 1.5 is
// above 1.
TEST_F(GeometryConverterWeightsTest, IntersectRayTriangleFindsTheLineCrossingAndRefusesTheRest) {
    const FbxVector4 a = ConverterPoint(0, 0), b = ConverterPoint(2, 0), c = ConverterPoint(0, 2);
    const struct {
        const char* name;
        FbxVector4 p, d;
        bool hit;
        double u, v, t;
    } kCases[] = {
        {"inside, ahead", ConverterPoint(0.5, 1, 3), FbxVector4(0, 0, -1, 0), true, 0.25, 0.5, 3},
        {"inside, behind", ConverterPoint(0.5, 1, 3), FbxVector4(0, 0, 2, 0), true, 0.25, 0.5, -1.5},
        {"on corner b", ConverterPoint(2, 0, 1), FbxVector4(0, 0, 1, 0), true, 1, 0, -1},
        {"outside", ConverterPoint(-1, 1, 1), FbxVector4(0, 0, 1, 0), false, 0, 0, 0},
        {"past the far edge", ConverterPoint(1.5, 1.5, 1), FbxVector4(0, 0, 1, 0), false, 0, 0, 0},
        {"parallel", ConverterPoint(0.5, 0.5, 1), FbxVector4(1, 0, 0, 0), false, 0, 0, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // The starting value -7 matches no expected result, so a hit that leaves an output
        // unwritten is caught.
        double u = -7, v = -7, t = -7;
        ASSERT_EQ(FbxGeometryConverter::IntersectRayTriangle(k.p, k.d, a, b, c, u, v, t), k.hit);
        double weights[3] = {-7, -7, -7};
        // Both functions must agree on hit or miss. The barycentric weights follow from the
        // crossing as (1 - u - v, u, v), in the order a, b, c.
        EXPECT_EQ(FbxGeometryConverter::ComputeBarycentric(k.p, k.d, a, b, c, weights), k.hit);
        // After a miss the outputs are left unchecked, so the zeros in the table for those cases
        // promise nothing.
        if (!k.hit) continue;
        EXPECT_DOUBLE_EQ(u, k.u);
        EXPECT_DOUBLE_EQ(v, k.v);
        EXPECT_DOUBLE_EQ(t, k.t);
        EXPECT_DOUBLE_EQ(weights[0], 1 - k.u - k.v);
        EXPECT_DOUBLE_EQ(weights[1], k.u);
        EXPECT_DOUBLE_EQ(weights[2], k.v);
    }
}

// Target points are projected along their own normals onto the source triangle, and the
// barycentric weights there become the column. A point that hits nothing borrows from its
// neighbours in the target polygon, so the third point needs the other two to be resolved.
TEST_F(GeometryConverterWeightsTest, MeshWeightsProjectAlongNormalsAndFallBackOnFartherNeighbours) {
    FbxMesh* source = ConverterMesh(mManager, {ConverterPoint(0, 0), ConverterPoint(2, 0), ConverterPoint(0, 2)},
                                    {{0, 1, 2}});
    // On corner B; inside (crossing behind the point); missing the triangle.
    FbxMesh* target = ConverterMesh(
        mManager, {ConverterPoint(2, 0, 1), ConverterPoint(0.5, 0.5, -3), ConverterPoint(5, 5, 0)}, {{0, 1, 2}});
    SetNormals(*target, FbxVector4(0, 0, 1, 1));
    FbxGeometryConverter converter(mManager);
    FbxSparseMatrix weights(3, 3);
    ASSERT_TRUE(converter.ComputeMeshWeights(source, target, &weights));
    ExpectColumn(weights, 0, {{1, 1.0}});
    // The point projects to (0.5, 0.5), so u = v = 0.25 and corner 0 keeps the remaining 0.5.
    ExpectColumn(weights, 1, {{0, 0.5}, {1, 0.25}, {2, 0.25}});
    // The third takes its neighbours' weights, each by its share of the
    // distances: the farther neighbour (point 1) weighs more.
    const double d0 = std::sqrt(9.0 + 25.0 + 1.0);
    // The squared distances from (5, 5, 0) are 35 to point 0 and 49.5 to point 1, so d0 is about
    // 5.916 and d1 about 7.036. The shares are then about 0.457 and 0.543, and the expected column
    // is about 0.272, 0.593 and 0.136, which still sums to 1.
    const double d1 = std::sqrt(4.5 * 4.5 * 2 + 9.0);
    const double s0 = d0 / (d0 + d1), s1 = d1 / (d0 + d1);
    // Guards the geometry of the test itself: with equal distances the expected column could not
    // tell this rule from one that favours the nearer neighbour.
    ASSERT_GT(s1, s0);
    ExpectColumn(weights, 2, {{0, 0.5 * s1}, {1, s0 + 0.25 * s1}, {2, 0.25 * s1}});

    // A normal through the triangle's plane from the other side of a
    // corner-sharing quad: a quad before the crossing fails, after it not.
    FbxMesh* one = ConverterMesh(mManager, {ConverterPoint(2, 0, 1)}, {});
    SetNormals(*one, FbxVector4(0, 0, 1, 1));
    FbxMesh* triangleThenQuad = ConverterMesh(
        mManager, {ConverterPoint(0, 0), ConverterPoint(2, 0), ConverterPoint(0, 2), ConverterPoint(2, 2)},
        {{0, 1, 2}, {0, 1, 3, 2}});
    FbxMesh* quadFirst = ConverterMesh(
        mManager, {ConverterPoint(0, 0), ConverterPoint(2, 0), ConverterPoint(0, 2), ConverterPoint(2, 2)},
        {{0, 1, 3, 2}, {0, 1, 2}});
    // Polygon index 7 refers past the two control points, and the call must refuse it instead of
    // reading that point.
    FbxMesh* cornerOutside = ConverterMesh(mManager, {ConverterPoint(0, 0), ConverterPoint(2, 0)}, {{0, 1, 7}});
    FbxMesh* noNormals = ConverterMesh(mManager, {ConverterPoint(2, 0, 1)}, {});
    const struct {
        const char* name;
        FbxMesh* source;
        FbxMesh* target;
        bool result;
    } kCases[] = {
        {"quad after the crossing", triangleThenQuad, one, true},
        {"quad before the crossing", quadFirst, one, false},
        {"corner outside the points", cornerOutside, one, false},
        {"target without normals", source, noNormals, false},
        {"null source", nullptr, one, false},
        {"null target", source, nullptr, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // Each case gets a fresh matrix so that entries from an earlier call cannot mix in. Four
        // rows cover the largest source mesh in the table.
        FbxSparseMatrix matrix(4, 1);
        EXPECT_EQ(converter.ComputeMeshWeights(k.source, k.target, &matrix), k.result);
    }
    EXPECT_FALSE(converter.ComputeMeshWeights(source, target, nullptr));
}

// Runs the whole path for two meshes: the weights are computed into the empty matrix, then the
// skin and the blend shape are rebuilt on a target that has neither. The target points project to
// corner 1 and to (0.5, 0.5), giving the columns {1: 1} and {0: 0.5, 1: 0.25, 2: 0.25}, from which
// the later numbers follow.
TEST_F(GeometryConverterWeightsTest, MeshToMeshMapCarriesSkinAndShapesOntoABareTarget) {
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    FbxNode* bone = FbxNode::Create(scene, "bone");
    FbxMesh* source = ConverterMesh(mManager, {ConverterPoint(0, 0), ConverterPoint(2, 0), ConverterPoint(0, 2)},
                                    {{0, 1, 2}});
    FbxSkin* skin = FbxSkin::Create(mManager, "skin");
    ASSERT_GE(source->AddDeformer(skin), 0);
    ASSERT_TRUE(skin->AddCluster(MakeCluster(mManager, bone, FbxCluster::eNormalize, {{1, 1.0}})));
    FbxBlendShape* blendShape = FbxBlendShape::Create(mManager, "smile");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mManager, "wide");
    FbxShape* shape = FbxShape::Create(mManager, "wideShape");
    ASSERT_GE(source->AddDeformer(blendShape), 0);
    ASSERT_TRUE(blendShape->AddChannel(channel));
    ASSERT_TRUE(shape->InitControlPoints(3));
    // Shape point i is (i, 0, 4i), so x and z differ per point and a mix-up of source points shows
    // in the sums.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(shape->SetControlPointAt(ConverterPoint(i, 0, 4.0 * i), i));
    ASSERT_TRUE(channel->AddTargetShape(shape, 80.0));

    FbxMesh* target = ConverterMesh(mManager, {ConverterPoint(2, 0, 1), ConverterPoint(0.5, 0.5, 1)}, {{0, 1}});
    SetNormals(*target, FbxVector4(0, 0, 1, 1));
    FbxGeometryConverter converter(mManager);
    FbxSparseMatrix weights(3, 2);
    ASSERT_TRUE(converter.ComputeGeometryWeightedMap(source, target, &weights, false));

    // Skin: one cluster on the same bone, total-one, B's weight where B is.
    ASSERT_EQ(target->GetDeformerCount(FbxDeformer::eSkin), 1);
    auto* moved = FbxCast<FbxSkin>(target->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved, skin);
    ASSERT_EQ(moved->GetClusterCount(), 1);
    EXPECT_EQ(moved->GetCluster(0)->GetLink(), bone);
    EXPECT_EQ(moved->GetCluster(0)->GetLinkMode(), FbxCluster::eTotalOne);
    // The second target point keeps 0.25 although this is its only cluster. Normalising applies to
    // the weights of a source point, not to the finished target weights, so the share of the
    // unskinned source points is not filled up to 1.
    ExpectCluster(*moved->GetCluster(0), {{0, 1.0}, {1, 0.25}});
    // Shapes: the blend shape and channel are made on the target, by name,
    // and the shape's points are the weighted sums of the source shape's.
    ASSERT_EQ(target->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    EXPECT_EQ(std::string(target->GetDeformer(0, FbxDeformer::eBlendShape)->GetName()), "smile");
    FbxShape* made = target->GetShape(0, 0, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(FbxCast<FbxBlendShape>(target->GetDeformer(0, FbxDeformer::eBlendShape))
                              ->GetChannel(0)
                              ->GetName()),
              "wide");
    ASSERT_EQ(made->GetControlPointsCount(), 2);
    const FbxVector4 p0 = made->GetControlPointAt(0), p1 = made->GetControlPointAt(1);
    EXPECT_DOUBLE_EQ(p0[0], 1.0);
    EXPECT_DOUBLE_EQ(p0[2], 4.0);
    // Source point 0 has weight 0.5 but lies at the origin in this shape, so it adds nothing: x =
    // 0.25 + 0.5 = 0.75 and z = 1 + 2 = 3.
    EXPECT_DOUBLE_EQ(p1[0], 0.25 * 1 + 0.25 * 2);
    EXPECT_DOUBLE_EQ(p1[2], 0.25 * 4 + 0.25 * 8);
    // The fourth component must stay 1 and not turn into a weighted or accumulated value.
    EXPECT_EQ(p1[3], 1.0);
    EXPECT_DOUBLE_EQ(FbxCast<FbxBlendShape>(target->GetDeformer(0, FbxDeformer::eBlendShape))
                         ->GetChannel(0)
                         ->GetTargetShapeFullWeights()[0],
                     80.0);
    // The source keeps its own.
    EXPECT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(channel->GetTargetShapeCount(), 1);

    FbxSparseMatrix unused(3, 2);
    // A target that is neither null nor a mesh has to be refused as well.
    EXPECT_FALSE(converter.ComputeGeometryWeightedMap(source, FbxPatch::Create(scene, "notAMesh"), &unused, false));
    EXPECT_FALSE(converter.ComputeGeometryWeightedMap(nullptr, target, &unused, false));
    EXPECT_FALSE(converter.ComputeGeometryWeightedMap(source, target, nullptr, false));
}

/// The weights of control point (i, j) of a surface at (u, v), by the slow
/// basis recursion.
double SlowSurfaceWeight(const FbxNurbsSurface& s, int i, int j, double u, double v) {
    return FbxBSplineBasis(u, i, s.GetUOrder(), s.GetUKnotVector(), s.GetUKnotCount()) *
           FbxBSplineBasis(v, j, s.GetVOrder(), s.GetVKnotVector(), s.GetVKnotCount());
}

// Rows run fastest along U, so control point (i, j) is row j * UCount + i, the numbering the
// converter's matrix must share. Zero products are left out because ExpectColumn compares the
// number of rows too.
Column SlowSurfaceColumn(const FbxNurbsSurface& s, double u, double v) {
    Column out;
    for (int j = 0; j < s.GetVCount(); ++j)
        for (int i = 0; i < s.GetUCount(); ++i) {
            const double w = SlowSurfaceWeight(s, i, j, u, v);
            if (w != 0.0) out[j * s.GetUCount() + i] = w;
        }
    return out;
}

// Of the two flags, the first stretches UVs from 0..1 to the knot domain and the second exchanges
// U and V. Point 2 has UV (0.5, 0.25): stretched over domains of length 2 it is evaluated at (1.0,
// 0.5), while exchanged and not stretched it is evaluated at (0.25, 0.5).
TEST_F(GeometryConverterWeightsTest, SurfaceWeightsAreTheBasisProductsAtEachPointsFirstUV) {
    testing::SurfaceScene fixture;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, fixture));
    FbxNurbsSurface& surface = *fixture.nurbs;  // U: order 4 over [0, 2]; V: order 3 over [0, 2]
    // Point 0 meets UV (0, 0) first, and (0.9, 0.9) later; point 1 sits at
    // the far end; point 2 inside.
    FbxMesh* mesh = ConverterMesh(mManager, {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(0, 1)},
                                  {{0, 1, 2}, {2, 0, 1}});
    // The second polygon gives all three points a different UV. If a later corner replaced or was
    // added to the first one, the single-entry columns below would fail.
    SetCornerUVs(*mesh, {{0, 0}, {1, 1}, {0.5, 0.25}, {0.1, 0.1}, {0.9, 0.9}, {0.2, 0.2}});
    FbxGeometryConverter converter(mManager);

    FbxSparseMatrix rescaled(20, 3);
    ASSERT_TRUE(converter.ComputeSurfaceWeights(&surface, mesh, &rescaled, true, false));
    ExpectColumn(rescaled, 0, {{0, 1.0}});
    ExpectColumn(rescaled, 1, {{19, 1.0}});  // the end of both domains: the last spans
    ExpectColumn(rescaled, 2, SlowSurfaceColumn(surface, 1.0, 0.5));

    FbxSparseMatrix swapped(20, 3);
    ASSERT_TRUE(converter.ComputeSurfaceWeights(&surface, mesh, &swapped, false, true));
    // Without stretching, UV (1, 1) is the middle of both domains and not their end, so this
    // column differs from the single last row seen above.
    ExpectColumn(swapped, 1, SlowSurfaceColumn(surface, 1.0, 1.0));
    ExpectColumn(swapped, 2, SlowSurfaceColumn(surface, 0.25, 0.5));
    double sum = 0.0;
    for (const auto& [row, value] : ColumnOf(swapped, 2)) sum += value;
    // B-spline basis functions sum to 1 inside the domain. This check does not lean on the slow
    // recursion, so it also covers a mistake in the reference.
    EXPECT_NEAR(sum, 1.0, 1e-12);

    // Two points sharing one UV value (a pole) both take its weights.
    FbxMesh* pole = ConverterMesh(mManager, {ConverterPoint(0, 0), ConverterPoint(1, 0)}, {{0, 1}});
    FbxLayerElementUV* shared = pole->CreateElementUV("uv");
    shared->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    shared->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // One direct value is named by two indices. Code that visited each UV value once, instead of
    // each polygon corner, would leave the second point without weights.
    ASSERT_GE(shared->GetDirectArray().Add(FbxVector2(0, 0)), 0);
    ASSERT_GE(shared->GetIndexArray().Add(0), 0);
    ASSERT_GE(shared->GetIndexArray().Add(0), 0);
    FbxSparseMatrix poles(20, 2);
    ASSERT_TRUE(converter.ComputeSurfaceWeights(&surface, pole, &poles, true, false));
    ExpectColumn(poles, 0, {{0, 1.0}});
    ExpectColumn(poles, 1, {{0, 1.0}});

    // Bad input: no UVs, null arguments, a UV that is not a number.
    FbxMesh* bare = ConverterMesh(mManager, {ConverterPoint(0, 0)}, {{0}});
    FbxMesh* nan = ConverterMesh(mManager, {ConverterPoint(0, 0)}, {{0}});
    SetCornerUVs(*nan, {{std::numeric_limits<double>::quiet_NaN(), 0.5}});
    FbxSparseMatrix small(20, 1);
    EXPECT_FALSE(converter.ComputeSurfaceWeights(&surface, bare, &small, true, false));
    EXPECT_FALSE(converter.ComputeSurfaceWeights(&surface, nan, &small, true, false));
    // The failed call must not leave entries in the column, not even ones holding NaN.
    EXPECT_EQ(small.GetEntryCount(1, 0), 0);
    EXPECT_FALSE(converter.ComputeSurfaceWeights(nullptr, mesh, &small, true, false));
    EXPECT_FALSE(converter.ComputeSurfaceWeights(&surface, nullptr, &small, true, false));
    EXPECT_FALSE(converter.ComputeSurfaceWeights(&surface, mesh, nullptr, true, false));
    EXPECT_FALSE(converter.ComputePatchWeights(nullptr, mesh, &small, true));
    EXPECT_FALSE(converter.ComputePatchWeights(fixture.patch, bare, &small, true));
}

/// The points of the shape `t` of a geometry's first channel.
std::vector<FbxVector4> ShapePoints(FbxGeometry& geometry, int t) {
    FbxShape* shape = geometry.GetShape(0, 0, t);
    EXPECT_NE(shape, nullptr);
    if (!shape) return {};
    return std::vector<FbxVector4>(shape->GetControlPoints(), shape->GetControlPoints() + shape->GetControlPointsCount());
}

// Compares two routes to the same shape: tessellating it together with the surface, and applying
// the weight matrix to the shape's control points. They should agree because a surface point is
// linear in its control points when the weights are equal.
TEST_F(GeometryConverterWeightsTest, SurfaceMapsOfATessellatedMeshCarryTheShapeAsTheTessellationDid) {
    testing::SurfaceScene fixture;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, fixture));
    FbxGeometryConverter converter(mManager);
    // The patch and a NURBS (its weights all 1 after the conversion): each
    // tessellated with its shape, then mapped back onto its mesh through
    // the mesh's UVs.
    FbxNurbs* nurbs = converter.ConvertNurbsSurfaceToNurbs(fixture.nurbs);
    ASSERT_NE(nurbs, nullptr);
    FbxGeometry* sources[2] = {fixture.patch, nurbs};
    // Taken after the conversion above and compared at the end, so surfaces made while
    // tessellating or mapping must have been destroyed again by then.
    const int surfaces = FbxNurbsSurface::ClassId.GetInstanceCount();
    for (FbxGeometry* source : sources) {
        SCOPED_TRACE(source == nurbs ? "nurbs" : "patch");
        FbxMesh* mesh = source == nurbs ? converter.ConvertNurbsToMesh(nurbs)
                                        : converter.ConvertPatchToMesh(fixture.patch);
        ASSERT_NE(mesh, nullptr);
        // Copied before the map runs, because the map adds another shape to this same channel.
        // Index 0 stays the tessellated shape and index 1 becomes the mapped one.
        const std::vector<FbxVector4> tessellated = ShapePoints(*mesh, 0);
        FbxSparseMatrix weights(source->GetControlPointsCount(), mesh->GetControlPointsCount());
        ASSERT_TRUE(converter.ComputeGeometryWeightedMap(source, mesh, &weights, true));
        // The mapped shape joins the tessellated one in the same channel,
        // point for point.
        ASSERT_EQ(mesh->GetShapeCount(0, 0), 2);
        const std::vector<FbxVector4> mapped = ShapePoints(*mesh, 1);
        ASSERT_EQ(mapped.size(), tessellated.size());
        for (size_t k = 0; k < mapped.size(); ++k)
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(mapped[k][c], tessellated[k][c], 1e-6) << k << ' ' << c;
        // One skin again, whose weights still sum to 1 everywhere.
        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
        auto* skin = FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin));
        // Adds up the weights of all clusters per mesh point. A point that no cluster names keeps
        // the sum 0 and fails the check below.
        std::vector<double> sums(mesh->GetControlPointsCount(), 0.0);
        for (int c = 0; c < skin->GetClusterCount(); ++c)
            for (const auto& [index, value] : ClusterWeights(*skin->GetCluster(c))) sums[index] += value;
        for (size_t k = 0; k < sums.size(); ++k) ASSERT_NEAR(sums[k], 1.0, 1e-9) << k;
    }
    EXPECT_EQ(FbxNurbsSurface::ClassId.GetInstanceCount(), surfaces);  // the temporary surfaces are gone
}

// Normalising works on the source side, before the matrix is applied. Source point 0 is in both
// clusters, so each holds 0.5 of it, while point 1 is wholly in the second. Target 0 takes half of
// each source point: the first cluster gets 0.5 * 0.5 = 0.25 and the second 0.5 * 0.5 + 0.5 * 1 =
// 0.75. In additive mode the raw weights give 0.5 and 0.5 + 0.5 = 1.
TEST_F(GeometryConverterWeightsTest, TransferredClustersComposeTheWeightsAndNormalizeOnlyInNormalizeMode) {
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    FbxNode* bones[2] = {FbxNode::Create(scene, "a"), FbxNode::Create(scene, "b")};
    FbxGeometryConverter converter(mManager);
    const struct {
        FbxCluster::ELinkMode mode;
        FbxCluster::ELinkMode made;
        Column a, b;
    } kCases[] = {
        // Point 0 is shared by both clusters: normalize halves it.
        {FbxCluster::eNormalize, FbxCluster::eTotalOne, {{0, 0.25}}, {{0, 0.75}, {1, 1.0}}},
        {FbxCluster::eAdditive, FbxCluster::eAdditive, {{0, 0.5}}, {{0, 1.0}, {1, 1.0}}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(static_cast<int>(k.mode));
        FbxArray<FbxCluster*> clusters;
        ASSERT_GE(clusters.Add(MakeCluster(mManager, bones[0], k.mode, {{0, 1.0}})), 0);
        // Index 5 lies beyond the two rows of the matrix. It must be passed over without an error
        // and leave no trace in the result.
        ASSERT_GE(clusters.Add(MakeCluster(mManager, bones[1], k.mode, {{0, 1.0}, {1, 1.0}, {5, 1.0}})), 0);
        FbxAffineMatrix link;
        link.SetT(FbxVector4(1, 2, 3, 1));
        clusters[1]->SetTransformLinkMatrix(link);
        // Target 0 lies halfway between the two source points, target 1 on
        // point 1; the matrix is normalised per target on the way.
        FbxSparseMatrix weights(2, 2);
        // The arguments are row, column, value. Column 0 sums to 2 and becomes 0.5 and 0.5; column
        // 1 holds a single 2 and becomes 1, so target 1 takes exactly the weight of source point
        // 1.
        ASSERT_GE(weights.AddValue(0, 0, 1.0), 0);
        ASSERT_GE(weights.AddValue(1, 0, 1.0), 0);
        ASSERT_GE(weights.AddValue(1, 1, 2.0), 0);
        FbxArray<FbxCluster*> out;
        ASSERT_TRUE(converter.TransferClusters(clusters, 2, out, &weights));
        ASSERT_EQ(out.GetCount(), 2);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(out[c]->GetLink(), bones[c]);
            EXPECT_EQ(out[c]->GetLinkMode(), k.made);
            EXPECT_EQ(std::string(out[c]->GetName()), "");
        }
        ExpectCluster(*out[0], k.a);
        ExpectCluster(*out[1], k.b);
        FbxAffineMatrix copied;
        // The link matrix has to travel with the cluster; 3 is the z translation set on the
        // source.
        EXPECT_EQ(out[1]->GetTransformLinkMatrix(copied).GetT()[2], 3.0);
        // The source clusters are untouched.
        EXPECT_EQ(clusters[1]->GetControlPointIndicesCount(), 3);
    }
    FbxArray<FbxCluster*> none, out;
    FbxSparseMatrix weights(1, 1);
    // No clusters is a valid input: the call succeeds and the output stays empty.
    EXPECT_TRUE(converter.TransferClusters(none, 1, out, &weights));
    EXPECT_EQ(out.GetCount(), 0);
}

/// A unit cube: 8 points, 6 quads, normals by polygon vertex (the face's).
FbxMesh* NormalCube(FbxManager* manager) {
    std::vector<FbxVector4> points;
    for (int i = 0; i < 8; ++i) points.push_back(ConverterPoint(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    FbxMesh* cube = ConverterMesh(
        manager, points, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
    FbxLayerElementNormal* normals = cube->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    const FbxVector4 faces[6] = {{0, 0, -1, 1}, {0, 0, 1, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {-1, 0, 0, 1}, {1, 0, 0, 1}};
    // Corners 4n to 4n + 3 belong to quad n, so the list of face normals must keep the order of
    // the polygons above.
    for (int k = 0; k < 24; ++k) (void)normals->GetDirectArray().Add(faces[k / 4]);
    return cube;
}

/// A target shape of `points` points (x = 10 + index) and a normal per
/// polygon vertex of the cube, in a new blend shape of the geometry.
FbxShape* AddCubeShape(FbxManager* manager, FbxGeometry& geometry, int points) {
    FbxBlendShape* blendShape = FbxBlendShape::Create(manager, "bs");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "ch");
    FbxShape* shape = FbxShape::Create(manager, "shape");
    EXPECT_GE(geometry.AddDeformer(blendShape), 0);
    EXPECT_TRUE(blendShape->AddChannel(channel));
    EXPECT_TRUE(shape->InitControlPoints(points));
    for (int i = 0; i < points; ++i) EXPECT_TRUE(shape->SetControlPointAt(ConverterPoint(10 + i, 0, 0), i));
    FbxLayerElementNormal* normals = shape->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    for (int k = 0; k < 24; ++k) (void)normals->GetDirectArray().Add(FbxVector4(0, 0, k, 1));
    EXPECT_TRUE(channel->AddTargetShape(shape, 100.0));
    return shape;
}

// After expansion, polygon vertex k refers to point k, and each point, shape point and skin weight
// is a copy of what the old corner had. For example, k = 1 was point 2, so it now sits at (0, 1,
// 0) and its shape point has x = 12.
TEST_F(GeometryConverterWeightsTest, ExpandingGivesEveryPolygonVertexItsOwnPointWithShapesAndSkin) {
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    FbxNode* bone = FbxNode::Create(scene, "bone");
    FbxMesh* cube = NormalCube(mManager);
    // Copied before the expansion, which rewrites the polygon vertices to 0..23; without the copy
    // the old corner of each new point would be lost.
    const std::vector<int> corners(cube->GetPolygonVertices(), cube->GetPolygonVertices() + 24);
    FbxSkin* skin = FbxSkin::Create(mManager, "skin");
    ASSERT_GE(cube->AddDeformer(skin), 0);
    ASSERT_TRUE(skin->AddCluster(MakeCluster(mManager, bone, FbxCluster::eAdditive, {{0, 1.0}, {7, 0.5}})));
    FbxShape* shape = AddCubeShape(mManager, *cube, 8);

    // Refused, with nothing changed: a shape of another point count, and
    // normals that are not one per polygon vertex.
    FbxGeometryConverter converter(mManager);
    FbxMesh* shortShape = NormalCube(mManager);
    FbxShape* seven = AddCubeShape(mManager, *shortShape, 7);
    EXPECT_FALSE(converter.ExpandControlPointsPerPolygonVertex(shortShape));
    EXPECT_EQ(shortShape->GetControlPointsCount(), 8);
    EXPECT_EQ(seven->GetControlPointsCount(), 7);
    // The normals are still mapped by polygon vertex, which shows that the shape is checked before
    // the mesh is touched, not after part of the work is done.
    EXPECT_EQ(shortShape->GetLayer(0)->GetElementType1()->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    FbxMesh* byPoint = ConverterMesh(
        mManager, {ConverterPoint(0, 0), ConverterPoint(1, 0), ConverterPoint(0, 1), ConverterPoint(1, 1)},
        {{0, 1, 2}, {1, 3, 2}});
    SetNormals(*byPoint, FbxVector4(0, 0, 1, 1));
    EXPECT_FALSE(converter.ExpandControlPointsPerPolygonVertex(byPoint));
    EXPECT_EQ(byPoint->GetControlPointsCount(), 4);
    EXPECT_FALSE(converter.ExpandControlPointsPerPolygonVertex(nullptr));

    ASSERT_TRUE(converter.ExpandControlPointsPerPolygonVertex(cube));
    ASSERT_EQ(cube->GetControlPointsCount(), 24);
    FbxLayerElementNormal* normals = cube->GetLayer(0)->GetElementType1();
    EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByControlPoint);
    EXPECT_EQ(normals->GetDirectArray().RawCount(), 24);
    for (int k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cube->GetPolygonVertices()[k], k);
        const FbxVector4 point = cube->GetControlPointAt(k);
        EXPECT_EQ(point[0], corners[k] & 1);
        EXPECT_EQ(point[1], (corners[k] >> 1) & 1);
        EXPECT_EQ(point[2], (corners[k] >> 2) & 1);
        EXPECT_EQ(shape->GetControlPointAt(k)[0], 10 + corners[k]);
    }
    EXPECT_EQ(shape->GetControlPointsCount(), 24);
    EXPECT_EQ(shape->GetLayer(0)->GetElementType1()->GetMappingMode(), FbxLayerElement::eByControlPoint);
    // The skin's cluster now names every polygon vertex of its points.
    ASSERT_EQ(skin->GetClusterCount(), 1);
    Column expected;
    for (int k = 0; k < 24; ++k)
        if (corners[k] == 0 || corners[k] == 7) expected[k] = corners[k] == 0 ? 1.0 : 0.5;
    // Each cube corner belongs to three quads, so the two skinned points become six: 0, 8 and 16
    // with weight 1, and 6, 14 and 22 with weight 0.5. The copies take the full weight; it is not
    // divided among them.
    EXPECT_EQ(expected.size(), 6u);
    ExpectCluster(*skin->GetCluster(0), expected);
    EXPECT_EQ(skin->GetCluster(0)->GetLink(), bone);
}

}  // namespace
}  // namespace orvan
