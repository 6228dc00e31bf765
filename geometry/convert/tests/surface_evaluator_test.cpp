/*
 * Checks the surface evaluator, which turns a grid of control points into a denser grid of points
 * and normals, optionally recording the weight of each control point in a sparse matrix. Most
 * tests create an evaluator, set closure and steps, then pass it to RunEvaluator, which supplies
 * the control points, sizes the output from the resulting counts and evaluates. Closure and steps
 * must be set before that, since the counts depend on them. Vertices and control points are both
 * stored row by row with U fastest, so a vertex index is row * uCount + column.
 */
#include "geometry/convert/surfaces/surface_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "core/sparse_matrix.h"

namespace orvan {
namespace {

/// A grid of points (u, v, u * v + v * v) with w = 1, U fastest.
std::vector<FbxVector4> EvaluatorGrid(int uCount, int vCount) {
    // The height is u v + 0.5 v², and point (u, v) has index v * uCount + u. In a 4 by 4 grid, (3,
    // 3) is entry 15 with z = 9 + 4.5 = 13.5.
    std::vector<FbxVector4> points;
    for (int v = 0; v < vCount; ++v)
        for (int u = 0; u < uCount; ++u) points.emplace_back(u, v, u * v + 0.5 * v * v, 1.0);
    return points;
}

/// One evaluation's results, sized from the evaluator's counts.
struct EvaluatorRun {
    // Holds one element more than the grid, as a marker for writes past its end.
    std::vector<FbxVector4> points;
    std::vector<FbxVector4> normals;
    int uCount = 0;
    int vCount = 0;
    bool ok = false;
};

// The order matters: the counts are known only once the control points are set, and the buffers
// must be sized from them before their addresses are handed over. The evaluator then points into
// this run's vectors, and the next run replaces those pointers.
EvaluatorRun RunEvaluator(FbxSurfaceEvaluator& evaluator, std::vector<FbxVector4>& control, int uCount, int vCount,
                          FbxSparseMatrix* weights) {
    EvaluatorRun run;
    evaluator.SetControlPoints(control.data(), uCount, vCount);
    run.uCount = evaluator.GetUCount();
    run.vCount = evaluator.GetVCount();
    // Each element starts as (0, 0, 0, 7), so a test can tell written components from untouched
    // ones. With a count of zero only the marker element remains.
    run.points.assign(static_cast<size_t>(run.uCount) * run.vCount + 1, FbxVector4(0, 0, 0, 7));
    run.normals = run.points;
    evaluator.SetOutputPoints(run.points.data());
    evaluator.SetOutputNormals(run.normals.data());
    run.ok = evaluator.Evaluate(weights);
    return run;
}

// Evaluators from the factory go back through the library's own destroy function, also when a
// fatal assertion leaves the test early.
struct EvaluatorDeleter {
    void operator()(FbxSurfaceEvaluator* e) const { FbxDestroySurfaceEvaluator(e); }
};
using EvaluatorPtr = std::unique_ptr<FbxSurfaceEvaluator, EvaluatorDeleter>;

TEST(SurfaceEvaluatorTest, VertexCountsFollowTypeStepAndClosure) {
    // Expected counts are spans times vertices per span, plus one end vertex if open. An open
    // cubic Bezier with 7 points has 2 spans of 3 * 4 vertices, so 25. An open B-spline with 6
    // points has 3 spans of 4, so 13; closed, each point starts a span, so 24.
    const struct {
        int type;
        int points;
        int step;
        int closed;
        int count;
    } kCases[] = {
        {eFbxPatchBezier, 7, 4, 0, 25},  {eFbxPatchBSpline, 6, 4, 0, 13}, {eFbxPatchBSpline, 6, 4, 1, 24},
        {eFbxPatchBSpline, 8, 2, 1, 16}, {eFbxPatchBezier, 6, 1, 1, 12},  {eFbxPatchLinear, 2, 1, 0, 2},
        {eFbxPatchBezierQuadric, 5, 2, 0, 9},
        // Fewer points than the order: no vertices, and nothing read.
        {eFbxPatchBezier, 3, 4, 0, 0},   {eFbxPatchBSpline, 3, 4, 1, 0},  {eFbxPatchBezier, 4, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.points << " " << c.step << " " << c.closed);
        EvaluatorPtr evaluator(FbxCreatePatchEvaluator(c.type, eFbxPatchLinear));
        ASSERT_NE(evaluator, nullptr);
        evaluator->SetUClosed(c.closed);
        evaluator->SetUStep(c.step);
        evaluator->SetVStep(1);
        std::vector<FbxVector4> control = EvaluatorGrid(c.points, 2);
        EvaluatorRun run = RunEvaluator(*evaluator, control, c.points, 2, nullptr);
        EXPECT_EQ(run.uCount, c.count);
        // V stays at two linear points with step 1, so its count is 2 even in rows where U yields
        // no vertices.
        EXPECT_EQ(run.vCount, 2);
        EXPECT_EQ(run.ok, c.count > 0);
        EXPECT_EQ(evaluator->GetUClosed(), c.closed);
    }
}

TEST(SurfaceEvaluatorTest, BicubicBezierPatchInterpolatesItsCornersWithWeightsSummingToOne) {
    EvaluatorPtr evaluator(FbxCreatePatchEvaluator(eFbxPatchBezier, eFbxPatchBezier));
    std::vector<FbxVector4> control = EvaluatorGrid(4, 4);
    // One row per control point and one column per vertex. No step is set here, and the 13
    // vertices each way come from a default of 4: one span of 3 * 4, plus the end.
    FbxSparseMatrix weights(16, 169);
    EvaluatorRun run = RunEvaluator(*evaluator, control, 4, 4, &weights);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.uCount, 13);
    ASSERT_EQ(run.vCount, 13);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(run.points[0][c], control[0][c], 1e-12);
        // Vertex 12 ends row 0 and vertex 168 ends the last row, so they meet control points 3 and
        // 15.
        EXPECT_NEAR(run.points[12][c], control[3][c], 1e-12);
        EXPECT_NEAR(run.points[168][c], control[15][c], 1e-12);
    }
    EXPECT_EQ(run.points[0][3], 7.0);  // the fourth component is not written
    EXPECT_EQ(run.points[169][0], 0.0);  // nothing past the grid
    for (int vertex = 0; vertex < 169; ++vertex) {
        SCOPED_TRACE(vertex);
        // Weights that sum to one make each vertex an affine blend, so moving all control points
        // together moves the surface by the same amount.
        EXPECT_NEAR(weights.SumList(1, vertex, false), 1.0, 1e-12);
        // The weights reproduce the vertex.
        double x = 0, z = 0;
        // List 1 is the vertex's column, and each entry's index names the control point it weighs.
        for (int e = 0; e < weights.GetEntryCount(1, vertex); ++e) {
            const FbxSparseMatrixEntry* entry = weights.GetEntry(1, vertex, e);
            x += entry->value * control[entry->index][0];
            z += entry->value * control[entry->index][2];
        }
        EXPECT_NEAR(x, run.points[vertex][0], 1e-12);
        EXPECT_NEAR(z, run.points[vertex][2], 1e-12);
    }
    // Vertex (row 6, column 6) is the middle of the patch: for this grid
    // u = v = 1.5 and z = u v + v^2 / 2 evaluated through the Bernstein form.
    EXPECT_NEAR(run.points[6 * 13 + 6][0], 1.5, 1e-12);
    // At one half the cubic Bernstein weights are 1/8, 3/8, 3/8 and 1/8, so the coordinates 0, 1,
    // 2, 3 blend to (3 + 6 + 3) / 8 = 1.5.
    EXPECT_NEAR(run.points[6 * 13 + 6][1], 1.5, 1e-12);
}

TEST(SurfaceEvaluatorTest, LinearPatchReproducesItsPointsAndNormalsAreVTangentCrossUTangent) {
    EvaluatorPtr evaluator(FbxCreatePatchEvaluator(eFbxPatchLinear, eFbxPatchLinear));
    evaluator->SetUStep(1);
    evaluator->SetVStep(1);
    std::vector<FbxVector4> control = {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 3, 0, 1}, {2, 3, 0, 1}};
    EvaluatorRun run = RunEvaluator(*evaluator, control, 2, 2, nullptr);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.uCount * run.vCount, 4);
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(run.points[i][c], control[i][c]) << i;
    // Tangents are scaled by 0.5 / m: (1, 0, 0) along U, (0, 1.5, 0) along V;
    // V x U points down.
    EXPECT_DOUBLE_EQ(evaluator->GetUTangent(0)[0], 1.0);
    EXPECT_DOUBLE_EQ(evaluator->GetVTangent(0)[1], 1.5);
    // The z component of V × U is 0 * 0 − 1.5 * 1 = −1.5. Swapping the operands would turn the
    // normals over.
    EXPECT_DOUBLE_EQ(run.normals[0][2], -1.5);
    EXPECT_EQ(evaluator->GetUTangent(4)[0], 0.0);  // outside the grid
}

TEST(SurfaceEvaluatorTest, ClosedDirectionWrapsItsWindowAroundThePoints) {
    EvaluatorPtr evaluator(FbxCreatePatchEvaluator(eFbxPatchBSpline, eFbxPatchLinear));
    evaluator->SetUClosed(1);
    evaluator->SetUStep(2);
    evaluator->SetVStep(1);
    std::vector<FbxVector4> control = EvaluatorGrid(8, 2);
    // Sixteen control points against 8 * 2 vertices around U times 2 rows, which is 32.
    FbxSparseMatrix weights(16, 32);
    EvaluatorRun run = RunEvaluator(*evaluator, control, 8, 2, &weights);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.uCount, 16);
    // The last vertex of row 0 lies mid-way through the last span.
    std::set<int> columns;
    // Vertex 15 is the second of two in span 7, whose window covers points 7, 8, 9 and 10, wrapped
    // to 7, 0, 1 and 2. The modulo removes the control row from the index, leaving the U position.
    for (int e = 0; e < weights.GetEntryCount(1, 15); ++e) columns.insert(weights.GetEntry(1, 15, e)->index % 8);
    EXPECT_EQ(columns, (std::set<int>{7, 0, 1, 2}));
    for (int vertex = 0; vertex < 32; ++vertex) EXPECT_NEAR(weights.SumList(1, vertex, false), 1.0, 1e-12);
}

TEST(SurfaceEvaluatorTest, ClosedBezierRepeatsItsSpansAroundTheLoop) {
    EvaluatorPtr evaluator(FbxCreatePatchEvaluator(eFbxPatchBezier, eFbxPatchLinear));
    evaluator->SetUClosed(1);
    evaluator->SetUStep(1);
    evaluator->SetVStep(1);
    std::vector<FbxVector4> control = EvaluatorGrid(6, 2);
    EvaluatorRun run = RunEvaluator(*evaluator, control, 6, 2, nullptr);
    ASSERT_TRUE(run.ok);
    // Four spans of three vertices. Spans 2 and 3 use the same windows as spans 0 and 1, so
    // vertices 6 to 11 repeat 0 to 5.
    ASSERT_EQ(run.uCount, 12);
    // Span windows start at points 0, 3, 0 (6 mod 6) and 3 (9 mod 6).
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(run.points[6 + i][c], run.points[i][c]) << i;
}

TEST(SurfaceEvaluatorTest, PoleRowIsCollapsedAndItsNormalsComeFromTheNextRow) {
    EvaluatorPtr evaluator(FbxCreatePatchEvaluator(eFbxPatchBezier, eFbxPatchBezier));
    std::vector<FbxVector4> control = EvaluatorGrid(4, 4);
    // Putting the whole first control row on one point turns the V start edge into a pole, where
    // the U tangent vanishes and a plain cross product would be zero.
    for (int u = 0; u < 4; ++u) control[u] = FbxVector4(1, -1, 2, 1);
    EvaluatorRun run = RunEvaluator(*evaluator, control, 4, 4, nullptr);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(evaluator->IsVStartCollapsed());
    EXPECT_FALSE(evaluator->IsVEndCollapsed());
    EXPECT_FALSE(evaluator->IsUStartCollapsed());
    EXPECT_FALSE(evaluator->IsUEndCollapsed());
    // The V tangent still comes from the pole row itself; only the U tangent is borrowed from the
    // row after it.
    const FbxVector4 dv = evaluator->GetVTangent(0);
    const FbxVector4 du = evaluator->GetUTangent(13);  // row 1, column 0
    const FbxVector4 expected(dv[1] * du[2] - dv[2] * du[1], dv[2] * du[0] - dv[0] * du[2],
                              dv[0] * du[1] - dv[1] * du[0], 0.0);
    // Guards the comparison below, which a zero normal on both sides would satisfy without proving
    // anything.
    ASSERT_GT(std::fabs(expected[0]) + std::fabs(expected[1]) + std::fabs(expected[2]), 1e-6);
    // The whole pole row shares the normal worked out for column 0, although the V tangents differ
    // between columns.
    for (int i = 0; i < 13; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(run.normals[i][c], expected[c]) << i;
}

TEST(SurfaceEvaluatorTest, NewControlPointsOfAnotherSizeGiveNewCounts) {
    EvaluatorPtr evaluator(FbxCreatePatchEvaluator(eFbxPatchBezier, eFbxPatchBezier));
    std::vector<FbxVector4> small = EvaluatorGrid(4, 4);
    EvaluatorRun first = RunEvaluator(*evaluator, small, 4, 4, nullptr);
    ASSERT_TRUE(first.ok);
    std::vector<FbxVector4> large = EvaluatorGrid(7, 4);
    // The same evaluator now gets 7 points along U, giving 2 * 12 + 1 = 25 vertices. Tables kept
    // from the 4 by 4 grid would no longer fit.
    EvaluatorRun second = RunEvaluator(*evaluator, large, 7, 4, nullptr);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.uCount, 25);
    EXPECT_NEAR(second.points[24][0], 6.0, 1e-12);  // the tables follow the larger grid
    EXPECT_EQ(second.points[25 * 13][3], 7.0);
}

TEST(SurfaceEvaluatorTest, EvaluationRefusesMissingBuffersAndAMatrixTooSmall) {
    EvaluatorPtr evaluator(FbxCreatePatchEvaluator(eFbxPatchBezier, eFbxPatchBezier));
    std::vector<FbxVector4> control = EvaluatorGrid(4, 4);
    // Holds the 13 * 13 vertices of the default steps. It serves as both point and normal buffer,
    // as only the return values are examined here.
    std::vector<FbxVector4> out(169);
    evaluator->SetControlPoints(control.data(), 4, 4);
    evaluator->SetOutputPoints(out.data());
    EXPECT_FALSE(evaluator->Evaluate(nullptr));  // no normal buffer
    evaluator->SetOutputNormals(out.data());
    // One hundred columns cannot hold 169 vertices, so the call is refused. Passing no matrix at
    // all is allowed, as the next check shows.
    FbxSparseMatrix tooFew(16, 100);
    EXPECT_FALSE(evaluator->Evaluate(&tooFew));
    EXPECT_TRUE(evaluator->Evaluate(nullptr));
    FbxSurfaceEvaluator bare;  // no basis given
    bare.SetControlPoints(control.data(), 4, 4);
    EXPECT_EQ(bare.GetUCount(), 0);
    // Destroying null is accepted and does nothing.
    FbxDestroySurfaceEvaluator(nullptr);
    // The factory still returns an object for an unknown type, so the missing basis shows up only
    // as a count of zero.
    EvaluatorPtr unknown(FbxCreatePatchEvaluator(9, 9));  // a type outside the table sets no basis
    unknown->SetControlPoints(control.data(), 4, 4);
    EXPECT_EQ(unknown->GetUCount(), 0);
}

}  // namespace
}  // namespace orvan
