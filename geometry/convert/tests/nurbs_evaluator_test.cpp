/*
 * Checks the NURBS surface evaluator against independent maths: the Bernstein form of a Bezier
 * patch and a slow recursive B-spline basis. NurbsGrid builds the control points, knots and
 * buffers. A test sets closure and steps on the evaluator, then NurbsRun hands over the raw
 * pointers, sizes the outputs from the reported counts and evaluates. The optional sparse matrix
 * receives control point weights per vertex, and its sums are compared with the rational
 * denominator. Later tests cover closed directions, refused input, zero weights and knot bounds.
 */
#include "geometry/convert/surfaces/nurbs_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/sparse_matrix.h"

namespace orvan {
namespace {

/// A NURBS evaluator over its own copies of everything it borrows.
struct NurbsSetup {
    std::vector<FbxVector4> points;
    std::vector<double> weights;
    std::vector<double> uKnots;
    std::vector<double> vKnots;
    // Scratch space for the evaluator, three doubles per control point.
    std::vector<double> work;
    std::vector<FbxVector4> out;
    std::vector<FbxVector4> normals;
    int uCount;
    int vCount;
};

// Lets unique_ptr release the evaluator through its own destroy function instead of delete.
struct NurbsDeleter {
    void operator()(FbxNurbsEvaluator* e) const { FbxDestroySurfaceEvaluator(e); }
};
using NurbsPtr = std::unique_ptr<FbxNurbsEvaluator, NurbsDeleter>;

NurbsSetup NurbsGrid(int uCount, int vCount, std::vector<double> uKnots, std::vector<double> vKnots) {
    NurbsSetup s;
    s.uCount = uCount;
    s.vCount = vCount;
    // The u index runs fastest, so point (u, v) sits at v * uCount + u; the tests rely on this
    // when they rebuild the sums.
    for (int v = 0; v < vCount; ++v)
        for (int u = 0; u < uCount; ++u) s.points.emplace_back(u + 0.3 * v, v - 0.2 * u, std::sin(u + 2.0 * v), 1.0);
    s.weights.assign(s.points.size(), 1.0);
    s.work.assign(3 * s.points.size(), 0.0);
    s.uKnots = std::move(uKnots);
    s.vKnots = std::move(vKnots);
    return s;
}

/// Gives the evaluator the setup and evaluates; false when it refused.
bool NurbsRun(FbxNurbsEvaluator& e, NurbsSetup& s, FbxSparseMatrix* weights) {
    e.SetControlPoints(s.points.data(), s.uCount, s.vCount);
    e.SetData(0, s.weights.data());
    e.SetData(1, s.uKnots.data(), static_cast<int>(s.uKnots.size()));
    e.SetData(2, s.vKnots.data(), static_cast<int>(s.vKnots.size()));
    e.SetData(5, s.work.data());
    // The counts depend on the knots and steps, so they are read only after the knots are set. A
    // refused direction reports 0 and leaves both outputs empty.
    const size_t count = static_cast<size_t>(e.GetUCount()) * e.GetVCount();
    s.out.assign(count, FbxVector4(0, 0, 0, 1));
    s.normals = s.out;
    e.SetOutputPoints(s.out.data());
    e.SetOutputNormals(s.normals.data());
    return e.Evaluate(weights);
}

/// Cox-de Boor by the textbook recursion over every knot, for checking.
double SlowBasis(double x, int i, int k, const std::vector<double>& t) {
    // Here k is the order, not the degree. The interval is half-open, so x equal to the last knot
    // falls in no interval and gives 0.
    if (k == 1) return t[i] <= x && x < t[i + 1] ? 1.0 : 0.0;
    double r = 0;
    // A repeated knot makes this denominator zero; the term is then dropped, which avoids 0/0.
    if (t[i + k - 1] > t[i]) r += (x - t[i]) / (t[i + k - 1] - t[i]) * SlowBasis(x, i, k - 1, t);
    if (t[i + k] > t[i + 1]) r += (t[i + k] - x) / (t[i + k] - t[i + 1]) * SlowBasis(x, i + 1, k - 1, t);
    return r;
}

/// The parameters the evaluator samples for an open direction.
std::vector<double> OpenSamples(const std::vector<double>& t, int order, int step) {
    std::vector<double> xs;
    std::vector<std::pair<double, double>> spans;
    // Spans start at knot order - 1 and stop where a full window of points ends. Zero-length spans
    // from repeated knots yield no samples.
    for (size_t i = order - 1; i + order < t.size(); ++i)
        if (t[i + 1] - t[i] > 1e-8) spans.emplace_back(t[i], t[i + 1]);
    // Each span leaves its end to the next one, and only the last adds a closing sample. Three
    // spans at step 3 give 3 + 3 + 4 = 10. The 1e-8 in the divisor keeps that closing sample just
    // below the end knot, where the half-open basis is still nonzero.
    for (size_t s = 0; s < spans.size(); ++s)
        for (int l = 0; l <= (s + 1 == spans.size() ? step : step - 1); ++l)
            xs.push_back(spans[s].first + l * (spans[s].second - spans[s].first) / (step + 1e-8));
    return xs;
}

const std::vector<double> kBezierKnots = {0, 0, 0, 0, 1, 1, 1, 1};

TEST(NurbsEvaluatorTest, BicubicWithBezierKnotsIsTheBezierPatch) {
    NurbsPtr e(FbxCreateNurbsEvaluator(4, 4));
    ASSERT_NE(e, nullptr);
    NurbsSetup s = NurbsGrid(4, 4, kBezierKnots, kBezierKnots);
    // Dimension 0 is the 16 control points and dimension 1 the 25 vertices, which come from one
    // span at the default step of 4, plus one, in each direction.
    FbxSparseMatrix weights(16, 25);
    ASSERT_TRUE(NurbsRun(*e, s, &weights));
    ASSERT_EQ(e->GetUCount(), 5);
    ASSERT_EQ(e->GetVCount(), 5);
    auto bernstein = [](int i, double t) {
        const double c[4] = {1, 3, 3, 1};
        return c[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const double u = c / (4 + 1e-8);
            const double v = r / (4 + 1e-8);
            double expected[3] = {0, 0, 0};
            for (int q = 0; q < 4; ++q)
                for (int p = 0; p < 4; ++p)
                    for (int k = 0; k < 3; ++k) expected[k] += bernstein(p, u) * bernstein(q, v) * s.points[q * 4 + p][k];
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.out[r * 5 + c][k], expected[k], 1e-12) << r << " " << c;
            // With unit weights the basis functions add up to 1, so the map entries of a vertex do
            // too.
            EXPECT_NEAR(weights.SumList(1, r * 5 + c, false), 1.0, 1e-12);
        }
}

TEST(NurbsEvaluatorTest, EveryVertexIsTheRationalSumOfItsBasisFunctions) {
    const std::vector<double> uKnots = {0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3};  // double interior knot
    const std::vector<double> vKnots = {0, 0, 0, 1, 2, 2, 2};               // order 3
    NurbsPtr e(FbxCreateNurbsEvaluator(4, 3));
    NurbsSetup s = NurbsGrid(7, 4, uKnots, vKnots);
    for (size_t i = 0; i < s.weights.size(); ++i) s.weights[i] = 0.5 + 0.25 * (i % 5);
    e->SetUStep(3);
    e->SetVStep(2);
    FbxSparseMatrix weights(28, 200);
    ASSERT_TRUE(NurbsRun(*e, s, &weights));
    // Knots 1-2 and 2-3 with the 2 doubled: three spans, one less than the
    // distinct-knot vector would have; the span after the double knot moves
    // its window by two points.
    EXPECT_EQ(e->GetUCount(), 3 * 3 + 1);
    // The nonempty spans start at knots 3, 4 and 6, so the window moves by 0, 1 and 2 points; each
    // value is relative to the previous span.
    EXPECT_EQ(e->GetSpanAdvance(0, 0), 0);
    EXPECT_EQ(e->GetSpanAdvance(0, 1), 1);
    EXPECT_EQ(e->GetSpanAdvance(0, 2), 2);
    EXPECT_EQ(e->GetVCount(), 2 * 2 + 1);
    const std::vector<double> us = OpenSamples(uKnots, 4, 3);
    const std::vector<double> vs = OpenSamples(vKnots, 3, 2);
    ASSERT_EQ(static_cast<int>(us.size()), e->GetUCount());
    ASSERT_EQ(static_cast<int>(vs.size()), e->GetVCount());
    for (size_t r = 0; r < vs.size(); ++r)
        for (size_t c = 0; c < us.size(); ++c) {
            double sum[3] = {0, 0, 0}, w = 0;
            for (int q = 0; q < 4; ++q)
                for (int p = 0; p < 7; ++p) {
                    // Tensor product of both bases times the point weight. Its sum w is the
                    // denominator that turns the weighted point sum into a position.
                    const double b = SlowBasis(us[c], p, 4, uKnots) * SlowBasis(vs[r], q, 3, vKnots) *
                                     s.weights[q * 7 + p];
                    w += b;
                    for (int k = 0; k < 3; ++k) sum[k] += b * s.points[q * 7 + p][k];
                }
            const int vertex = static_cast<int>(r * us.size() + c);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.out[vertex][k], sum[k] / w, 1e-12) << r << " " << c;
            // The map keeps the weights undivided: its entries sum to W.
            EXPECT_NEAR(weights.SumList(1, vertex, false), w, 1e-12);
        }
}

TEST(NurbsEvaluatorTest, ARaisedWeightPullsTheSurfaceAndRaisesTheMapSums) {
    NurbsPtr e(FbxCreateNurbsEvaluator(4, 4));
    NurbsSetup s = NurbsGrid(4, 4, kBezierKnots, kBezierKnots);
    ASSERT_TRUE(NurbsRun(*e, s, nullptr));
    // Copied because the next NurbsRun overwrites s.out.
    const std::vector<FbxVector4> plain = s.out;
    s.weights[5] = 3.0;
    FbxSparseMatrix weights(16, 25);
    ASSERT_TRUE(NurbsRun(*e, s, &weights));  // new weights reach the sums without a rebuild
    const FbxVector4& pull = s.points[5];
    // Point 5 is column 1, row 1. Vertex 6 lies near u = v = 0.25 and vertex 12 near 0.5, where
    // its basis is about 0.178 and 0.141. Raising the weight from 1 to 3 adds twice that, giving
    // sums near 1.36 and 1.28.
    for (int vertex : {6, 12}) {
        auto distance = [&](const FbxVector4& a) {
            return std::sqrt((a[0] - pull[0]) * (a[0] - pull[0]) + (a[1] - pull[1]) * (a[1] - pull[1]) +
                             (a[2] - pull[2]) * (a[2] - pull[2]));
        };
        EXPECT_LT(distance(s.out[vertex]), distance(plain[vertex])) << vertex;
        EXPECT_GT(weights.SumList(1, vertex, false), 1.0 + 1e-6) << vertex;
    }
    EXPECT_NEAR(weights.SumList(1, 0, false), 1.0, 1e-12);  // the corner does not see point 5
}

TEST(NurbsEvaluatorTest, PeriodicDirectionHasOneSpanPerPointAndWrapsItsWindows) {
    const int n = 6;
    std::vector<double> uniform;
    // A closed direction needs N + 2 * order - 1 knots, here 6 + 8 - 1 = 13.
    for (int i = 0; i < n + 2 * 4 - 1; ++i) uniform.push_back(i);
    NurbsPtr e(FbxCreateNurbsEvaluator(4, 4));
    NurbsSetup s = NurbsGrid(n, 4, uniform, kBezierKnots);
    e->SetUClosed(1);
    e->SetUStep(2);
    FbxSparseMatrix weights(24, 12 * 5);
    ASSERT_TRUE(NurbsRun(*e, s, &weights));
    EXPECT_EQ(e->GetUClosed(), 1);
    // Six spans with two samples each. There is no closing sample, since it would repeat the first
    // vertex of the ring.
    EXPECT_EQ(e->GetUCount(), 2 * n);
    bool wrapped = false;
    // Vertex 11 is the last one of the first row; index % n gives the u column of a control point.
    for (int i = 0; i < weights.GetEntryCount(1, 11); ++i)
        wrapped = wrapped || weights.GetEntry(1, 11, i)->index % n == 0;
    EXPECT_TRUE(wrapped);  // the last span reaches back to point 0
}

TEST(NurbsEvaluatorTest, ClosedDirectionWithTooFewKnotsIsSampledAsOpen) {
    // The closed form keeps N + order + 1 knots, fewer than N + 2 order - 1:
    // the direction is read as open and no knot past the vector is touched.
    NurbsPtr e(FbxCreateNurbsEvaluator(3, 4));
    NurbsSetup s = NurbsGrid(5, 4, {0, 0, 0, 1, 2, 3, 3, 3, 3}, kBezierKnots);
    e->SetUClosed(1);
    e->SetUStep(2);
    ASSERT_TRUE(NurbsRun(*e, s, nullptr));
    // The getter reports the reading actually used, not the requested flag.
    EXPECT_EQ(e->GetUClosed(), 0);
    EXPECT_EQ(e->GetUCount(), 2 * 3 + 1);
}

TEST(NurbsEvaluatorTest, UnusableDirectionsGiveNoVertices) {
    const struct {
        int order;
        int points;
        std::vector<double> knots;
    } kCases[] = {
        {5, 6, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},  // order above 4
        {4, 3, {0, 0, 0, 0, 1, 1, 1}},              // fewer points than the order
        {4, 4, {0, 0, 0, 0, 1, 1, 1}},              // knots short of an open reading
        {4, 4, {0, 0, 0, 0, 0, 0, 0, 0}},           // no span
    };
    for (const auto& c : kCases) {
        // The trace number joins order and point count, so 506 means order 5 with 6 points.
        SCOPED_TRACE(c.order * 100 + c.points);
        NurbsPtr e(FbxCreateNurbsEvaluator(c.order, 4));
        NurbsSetup s = NurbsGrid(c.points, 4, c.knots, kBezierKnots);
        EXPECT_FALSE(NurbsRun(*e, s, nullptr));
        EXPECT_EQ(e->GetUCount(), 0);
    }
    NurbsPtr e(FbxCreateNurbsEvaluator(4, 4));
    NurbsSetup s = NurbsGrid(4, 4, kBezierKnots, kBezierKnots);
    // Wired by hand because NurbsRun passes s.work.data(), which can be non-null even after
    // clear().
    s.work.clear();
    e->SetData(5, nullptr);
    e->SetControlPoints(s.points.data(), 4, 4);
    e->SetData(1, s.uKnots.data(), 8);
    e->SetData(2, s.vKnots.data(), 8);
    std::vector<FbxVector4> out(25);
    e->SetOutputPoints(out.data());
    e->SetOutputNormals(out.data());
    EXPECT_FALSE(e->Evaluate(nullptr));  // no work buffer
}

TEST(NurbsEvaluatorTest, WeightsSummingToZeroGiveFinitePoints) {
    NurbsPtr e(FbxCreateNurbsEvaluator(4, 4));
    NurbsSetup s = NurbsGrid(4, 4, kBezierKnots, kBezierKnots);
    // Every denominator becomes zero, so a plain division would give NaN. Only finiteness is
    // required, not a particular position.
    s.weights.assign(16, 0.0);
    ASSERT_TRUE(NurbsRun(*e, s, nullptr));
    for (size_t i = 0; i < s.out.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(s.out[i][k])) << i;
            EXPECT_TRUE(std::isfinite(s.normals[i][k])) << i;
        }
}

TEST(NurbsEvaluatorTest, BasisFunctionsReadNoKnotPastTheVector) {
    const double knots[] = {0, 0, 1, 2, 2};
    EXPECT_EQ(FbxCountKnotSpans(knots, 5, 2), 2);
    EXPECT_EQ(FbxCountKnotSpans(nullptr, 5, 2), 0);
    // Three knots cannot hold a span of order 2, which takes at least four.
    EXPECT_EQ(FbxCountKnotSpans(knots, 3, 2), 0);
    // Function 0 falls from 1 to 0 over [0, 1] while function 1 rises, so both are 0.5 halfway and
    // their slopes below are -1 and 1.
    EXPECT_DOUBLE_EQ(FbxBSplineBasis(0.5, 0, 2, knots, 5), 0.5);
    EXPECT_DOUBLE_EQ(FbxBSplineBasis(0.5, 1, 2, knots, 5), 0.5);
    EXPECT_EQ(FbxBSplineBasis(1.5, 3, 2, knots, 5), 0.0);  // needs knot 5
    EXPECT_DOUBLE_EQ(FbxBSplineBasisDerivative(0.5, 1, 2, knots, 5), 1.0);
    EXPECT_DOUBLE_EQ(FbxBSplineBasisDerivative(0.5, 0, 2, knots, 5), -1.0);
}

}  // namespace
}  // namespace orvan
