/*
 * Builds NURBS curves, both kinds of NURBS surface and patches through the library's public calls,
 * and checks the counts, flags, samples and bytes they answer with. The fixture gives each test a
 * fresh manager, and its Curve helper turns an order, a form, knots and points into a ready curve.
 * The setup order matters throughout: an order is set first, then the control points, because
 * together they fix how many knots there are, and only then are knot values written through the
 * returned pointer. Tessellation is compared with a plain recursive basis function kept here, so
 * the expected samples do not come from the library's own evaluator. The later tests cover
 * copying, the nodes a surface refers to, and the patch stream, including damaged and cut-off
 * input.
 */
#include "geometry/nurbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/mesh.h"
#include "geometry/nurbs_curve.h"
#include "geometry/nurbs_surface.h"
#include "geometry/patch.h"
#include "nodes/line.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/failing_stream.h"

namespace orvan {
namespace {

// The tests do not destroy the objects they create; TearDown destroys only the manager they were
// created in. A pointer taken from a test is therefore not to be kept beyond that test.
class NurbsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    /// A curve of the given order, form, knots and points.
    FbxNurbsCurve* Curve(int order, FbxNurbsCurve::EType form, const std::vector<double>& knots,
                         const std::vector<FbxVector4>& points) {
        // The checks in this helper are EXPECT ones because googletest's ASSERT macros need a
        // function that returns void. A failure is recorded and the helper carries on, so the knot
        // loop tests the vector for null before writing.
        FbxNurbsCurve* curve = FbxNurbsCurve::CreateInManager(mManager, "curve");
        EXPECT_NE(curve, nullptr);
        curve->SetOrder(order);
        EXPECT_TRUE(curve->InitControlPoints(static_cast<int>(points.size()), form));
        for (size_t i = 0; i < points.size(); ++i) curve->SetControlPointAt(points[i], static_cast<int>(i));
        // The caller must pass as many knots as the order, form and point count call for. An open
        // curve of order 3 with four points takes 4 + 3 = 7, a closed one takes one more.
        EXPECT_EQ(curve->GetKnotCount(), static_cast<int>(knots.size()));
        for (size_t i = 0; i < knots.size() && curve->GetKnotVector(); ++i) curve->GetKnotVector()[i] = knots[i];
        return curve;
    }

    // Created anew in SetUp for each test, so names such as "c" and "s" can be reused freely
    // between tests.
    FbxManager* mManager = nullptr;
};

// The textbook recursion, written out the slow way for comparison.
double SlowBasis(int i, int degree, double t, const std::vector<double>& knots) {
    // The interval is half open, so a t on an inner knot belongs to the span on its right and is
    // counted once. At the very last knot each function therefore gives 0, and a caller has to
    // treat the curve's end on its own.
    if (degree == 0) return knots[i] <= t && t < knots[i + 1] ? 1.0 : 0.0;
    double value = 0.0;
    const double left = knots[i + degree] - knots[i];
    const double right = knots[i + degree + 1] - knots[i + 1];
    // Repeated knots make these widths zero. Such a term counts as 0 and is skipped, which avoids
    // dividing by zero; with knots 0, 0, 0, 1, 1, 1 this happens at both ends.
    if (left != 0.0) value += (t - knots[i]) / left * SlowBasis(i, degree - 1, t, knots);
    if (right != 0.0) value += (knots[i + degree + 1] - t) / right * SlowBasis(i + 1, degree - 1, t, knots);
    return value;
}

// A fresh curve has order -1 while the surfaces start at 0, so code that looks for an unset order
// has to handle both values.
TEST_F(NurbsTest, NewObjectsStartFromTheirDefaults) {
    FbxNurbsCurve* curve = FbxNurbsCurve::CreateInManager(mManager, "c");
    FbxNurbsSurface* surface = FbxNurbsSurface::CreateInManager(mManager, "s");
    FbxNurbs* nurbs = FbxNurbs::CreateInManager(mManager, "n");
    FbxPatch* patch = FbxPatch::CreateInManager(mManager, "p");
    ASSERT_TRUE(curve && surface && nurbs && patch);
    EXPECT_EQ(curve->GetOrder(), -1);
    EXPECT_EQ(curve->GetDimension(), 3);
    EXPECT_EQ(curve->GetStep(), 16);
    EXPECT_EQ(curve->GetType(), FbxNurbsCurve::eOpen);
    EXPECT_EQ(curve->GetKnotVector(), nullptr);
    EXPECT_EQ(curve->GetAttributeType(), eFbxAttributeNurbsCurve);
    EXPECT_EQ(surface->GetUOrder(), 0);
    EXPECT_EQ(surface->GetNurbsUType(), FbxNurbsSurface::eOpen);
    EXPECT_EQ(surface->GetNurbsVType(), FbxNurbsSurface::eOpen);
    EXPECT_EQ(surface->GetSurfaceMode(), 4);
    EXPECT_FALSE(surface->GetFlipNormals());
    EXPECT_EQ(surface->GetAttributeType(), eFbxAttributeNurbsSurface);
    EXPECT_EQ(nurbs->GetVOrder(), 0);
    EXPECT_EQ(nurbs->GetNurbsVType(), FbxNurbs::eOpen);
    EXPECT_EQ(nurbs->GetSurfaceMode(), 4);
    EXPECT_EQ(nurbs->GetAttributeType(), eFbxAttributeNurbs);
    EXPECT_EQ(patch->GetPatchUType(), FbxPatch::eLinear);
    EXPECT_EQ(patch->GetPatchVType(), FbxPatch::eLinear);
    EXPECT_EQ(patch->GetSurfaceMode(), 4);
    EXPECT_EQ(patch->GetAttributeType(), eFbxAttributePatch);
    EXPECT_STREQ(patch->GetClassId().GetFileSubTypeName(), "Patch");
    EXPECT_STREQ(nurbs->GetClassId().GetFileSubTypeName(), "Nurb");

    FbxNode* node = FbxNode::CreateInManager(mManager, "node");
    ASSERT_NE(node, nullptr);
    FbxObject* container = node;
    // Creating an object in a container connects it to that container, which is then the one
    // destination object of its root property. With a null container nothing is created.
    EXPECT_EQ(FbxNurbsCurve::Create(container, "made")->GetRootProperty().GetDstObjectCount(), 1);
    EXPECT_EQ(FbxPatch::Create(static_cast<FbxObject*>(nullptr), "none"), nullptr);
}

TEST_F(NurbsTest, KnotAndSpanCountsFollowFormAndOrder) {
    FbxNurbsSurface* surface = FbxNurbsSurface::CreateInManager(mManager, "s");
    FbxNurbs* nurbs = FbxNurbs::CreateInManager(mManager, "n");
    ASSERT_TRUE(surface && nurbs);
    // With no order and no points yet, the span count is -1 and not 0, which marks it as unusable.
    EXPECT_EQ(surface->GetUSpanCount(), -1);
    surface->SetOrder(4, 3);
    nurbs->SetOrder(4, 3);
    ASSERT_TRUE(surface->InitControlPoints(4, FbxNurbsSurface::eOpen, 5, FbxNurbsSurface::ePeriodic));
    ASSERT_TRUE(nurbs->InitControlPoints(4, FbxNurbs::eOpen, 5, FbxNurbs::ePeriodic));
    EXPECT_EQ(surface->GetControlPointsCount(), 20);
    // U is open with order 4 and 4 points: 4 + 4 = 8 knots and 4 - 4 + 1 = 1 span. V is periodic
    // with order 3 and 5 points: 5 + 2 * 3 - 1 = 10 knots and one span for each of the 5 points.
    // Both surface classes must agree.
    for (auto counts : {std::vector<int>{surface->GetUKnotCount(), surface->GetVKnotCount(), surface->GetUSpanCount(),
                                         surface->GetVSpanCount()},
                        std::vector<int>{nurbs->GetUKnotCount(), nurbs->GetVKnotCount(), nurbs->GetUSpanCount(),
                                         nurbs->GetVSpanCount()}})
        EXPECT_EQ(counts, (std::vector<int>{8, 10, 1, 5}));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(surface->GetUKnotVector()[i], 0.0);
    // Multiplicities are held one for each control point, not one for each knot, and start at 1,
    // while knots start at 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(nurbs->GetUMultiplicityVector()[i], 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(nurbs->GetVMultiplicityVector()[i], 1);

    const struct {
        FbxNurbsCurve::EType form;
        // Six points of order 3. Open gives 6 + 3 = 9 knots and 6 - 3 + 1 = 4 spans; closed adds
        // one of each; periodic gives 6 + 2 * 3 - 1 = 11 knots and 6 spans.
        int knots, spans;
    } kCurves[] = {{FbxNurbsCurve::eOpen, 9, 4}, {FbxNurbsCurve::eClosed, 10, 5}, {FbxNurbsCurve::ePeriodic, 11, 6}};
    for (const auto& c : kCurves) {
        SCOPED_TRACE(c.form);
        FbxNurbsCurve* curve = FbxNurbsCurve::CreateInManager(mManager, "c");
        ASSERT_NE(curve, nullptr);
        curve->SetOrder(3);
        EXPECT_EQ(curve->GetSpanCount(), -1);
        ASSERT_TRUE(curve->InitControlPoints(6, c.form));
        EXPECT_EQ(curve->GetKnotCount(), c.knots);
        EXPECT_EQ(curve->GetSpanCount(), c.spans);
    }
    // Orders no count can hold are answered without overflow, and a
    // negative one reads no knot past the vector.
    FbxNurbsSurface* wide = FbxNurbsSurface::CreateInManager(mManager, "wide");
    ASSERT_TRUE(wide->InitControlPoints(0, FbxNurbsSurface::ePeriodic, 0, FbxNurbsSurface::ePeriodic));
    // The points are set up first, with zero in each direction, so the extreme orders never have
    // to go with real storage. The true periodic count, 2 * order - 1, leaves the int range on
    // both sides and is held at the nearest limit.
    wide->SetOrder(INT32_MAX, INT32_MIN);
    EXPECT_EQ(wide->GetUKnotCount(), INT32_MAX);
    EXPECT_EQ(wide->GetVKnotCount(), INT32_MIN);
    EXPECT_EQ(wide->GetUSpanCount(), -1);
    FbxNurbsCurve* curve = FbxNurbsCurve::CreateInManager(mManager, "c");
    curve->SetOrder(3);
    ASSERT_TRUE(curve->InitControlPoints(3, FbxNurbsCurve::eOpen));
    curve->SetOrder(INT32_MIN);
    EXPECT_EQ(curve->GetKnotVector(), nullptr);
    // The open span count is points - order + 1, here 3 + 2^31 + 1, which is cut to INT32_MAX.
    // Code that loops over spans cannot rely on this number alone, so the calls below must give up
    // on the order or the missing knots.
    EXPECT_EQ(curve->GetSpanCount(), INT32_MAX);
    FbxArray<FbxVector4> none;
    EXPECT_EQ(curve->TessellateToPoints(none), 0);
    EXPECT_FALSE(curve->IsClamped());
    FbxNurbsSurface* negative = FbxNurbsSurface::CreateInManager(mManager, "negative");
    negative->SetOrder(2, 2);
    ASSERT_TRUE(negative->InitControlPoints(3, FbxNurbsSurface::eOpen, 3, FbxNurbsSurface::eOpen));
    negative->SetOrder(-1, -1);
    // Three points and order -1 still add up to 2 knots, a plausible count, so validity has to
    // look at the order as well.
    EXPECT_EQ(negative->GetUKnotCount(), 2);
    EXPECT_FALSE(negative->IsValid());

    EXPECT_FALSE(surface->InitControlPoints(-1, FbxNurbsSurface::eOpen, 2, FbxNurbsSurface::eOpen));
    // 65536 * 65536 is 2^32, which wraps to 0 in 32-bit arithmetic. The product must be checked
    // before it is used as a point count.
    EXPECT_FALSE(surface->InitControlPoints(1 << 16, FbxNurbsSurface::eOpen, 1 << 16, FbxNurbsSurface::eOpen));
}

TEST_F(NurbsTest, AnOrderSetLaterResizesTheKnotsItHas) {
    // Every knot the counts name is written and read under the sanitizer.
    FbxNurbsCurve* curve = Curve(3, FbxNurbsCurve::eOpen, {0, 0, 0, 1, 2, 3, 4, 4, 4},
                                 {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}, {5, 0, 0, 1}});
    // Raising the order from 3 to 5 on six points moves the count from 9 to 11. The old knots keep
    // their places and the two new ones at the end are zero, so the vector falls from 4 to 0 there
    // and the curve no longer counts as clamped.
    curve->SetOrder(5);
    ASSERT_EQ(curve->GetKnotCount(), 11);
    const double kept[11] = {0, 0, 0, 1, 2, 3, 4, 4, 4, 0, 0};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(curve->GetKnotVector()[i], kept[i]) << i;
    FbxArray<FbxVector4> points;
    (void)curve->TessellateToPoints(points, 4);
    EXPECT_FALSE(curve->IsClamped());
    // Going down to order 2 leaves 6 + 2 = 8 knots. The results of the following calls are not
    // looked at; they are there to walk the shortened vector.
    curve->SetOrder(2);
    ASSERT_EQ(curve->GetKnotCount(), 8);
    (void)curve->IsPiecewiseBezier();
    (void)curve->TessellateToPoints(points, 4);

    FbxNurbsSurface* surface = FbxNurbsSurface::CreateInManager(mManager, "s");
    FbxNurbs* nurbs = FbxNurbs::CreateInManager(mManager, "n");
    ASSERT_TRUE(surface && nurbs);
    surface->SetOrder(2, 2);
    nurbs->SetOrder(2, 2);
    ASSERT_TRUE(surface->InitControlPoints(3, FbxNurbsSurface::eOpen, 3, FbxNurbsSurface::eOpen));
    ASSERT_TRUE(nurbs->InitControlPoints(3, FbxNurbs::eOpen, 3, FbxNurbs::eOpen));
    surface->SetOrder(3, 4);
    nurbs->SetOrder(3, 4);
    // The new orders give 6 U knots and 7 V knots where there were 5 of each, so these loops write
    // past the old sizes. Rising values 0, 1, 2 and so on also make a valid vector, which the
    // IsValid check below needs.
    for (int i = 0; i < surface->GetUKnotCount(); ++i) surface->GetUKnotVector()[i] = i;
    for (int i = 0; i < surface->GetVKnotCount(); ++i) surface->GetVKnotVector()[i] = i;
    for (int i = 0; i < nurbs->GetVKnotCount(); ++i) nurbs->GetVKnotVector()[i] = i;
    EXPECT_TRUE(surface->IsValid());
    EXPECT_EQ(surface->GetUKnotVector()[4], 4.0);
}

// Order 3 on a 3 by 3 grid, so a knot value may occur at most three times. The U knots stay
// clamped in each case and only V changes, so the answer depends on V alone.
TEST_F(NurbsTest, KnotVectorsAreCheckedForOrderAndRepeats) {
    const struct {
        const char* what;
        std::vector<double> knots;
        bool valid;
    } kCases[] = {
        {"clamped", {0, 0, 0, 1, 1, 1}, true},
        {"a value four times", {0, 0, 0, 0, 1, 1}, false},
        {"a decreasing pair", {0, 0, 1, 0.5, 1, 1}, false},
        {"repeats within 1e-6", {0, 0, 5e-7, 4e-7, 1, 1}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FbxNurbsSurface* surface = FbxNurbsSurface::CreateInManager(mManager, "s");
        ASSERT_NE(surface, nullptr);
        surface->SetOrder(3, 3);
        ASSERT_TRUE(surface->InitControlPoints(3, FbxNurbsSurface::eOpen, 3, FbxNurbsSurface::eOpen));
        // In the tolerance case the V knots 0, 0, 5e-7, 4e-7 lie within 1e-6 of each other and
        // count as one value four times over, although no two after the zeros are exactly equal.
        const double clamped[6] = {0, 0, 0, 1, 1, 1};
        for (int i = 0; i < 6; ++i) {
            surface->GetUKnotVector()[i] = clamped[i];
            surface->GetVKnotVector()[i] = c.knots[i];
        }
        EXPECT_EQ(surface->IsValid(), c.valid);
    }
}

// Clamped means that the first and the last order knots are equal. Piecewise Bezier also needs
// each inner knot order - 1 times: a single inner 1 fails at order 3, but is enough at order 2,
// where each straight segment is a piece.
TEST_F(NurbsTest, CurvesTellClampedBezierAndRationalForms) {
    const std::vector<FbxVector4> four = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}};
    const struct {
        const char* what;
        int order;
        std::vector<double> knots;
        bool clamped, bezier;
    } kCases[] = {
        {"clamped", 3, {0, 0, 0, 1, 2, 2, 2}, true, false},
        {"start not clamped", 3, {0, 0, 1, 1, 2, 2, 2}, false, false},
        {"one bezier piece", 4, {0, 0, 0, 0, 1, 1, 1, 1}, true, true},
        {"order 2 polyline", 2, {0, 0, 1, 2, 3, 3}, true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FbxNurbsCurve* curve = Curve(c.order, FbxNurbsCurve::eOpen, c.knots, four);
        EXPECT_EQ(curve->IsClamped(), c.clamped);
        EXPECT_EQ(curve->IsPiecewiseBezier(), c.bezier);
    }
    // Five points of order 3: two pieces when the inner knots come in pairs.
    const std::vector<FbxVector4> five = {four[0], four[1], four[2], four[3], {4, 0, 0, 1}};
    EXPECT_TRUE(Curve(3, FbxNurbsCurve::eOpen, {0, 0, 0, 1, 1, 2, 2, 2}, five)->IsPiecewiseBezier());
    // The inner 1 occurs once and the value 2 four times. The number of knots is the same as in
    // the line before, so only their grouping can tell the two curves apart.
    EXPECT_FALSE(Curve(3, FbxNurbsCurve::eOpen, {0, 0, 0, 1, 2, 2, 2, 2}, five)->IsPiecewiseBezier());

    const struct {
        double weight;
        bool rational;
    } kWeights[] = {{1.0, false}, {1.5, true}, {1.0 + 1e-7, false}, {0.5, true}};
    for (const auto& c : kWeights) {
        SCOPED_TRACE(c.weight);
        std::vector<FbxVector4> points = four;
        points[2][3] = c.weight;
        EXPECT_EQ(Curve(3, FbxNurbsCurve::eOpen, {0, 0, 0, 1, 2, 2, 2}, points)->IsRational(), c.rational);
        FbxNurbsSurface* surface = FbxNurbsSurface::CreateInManager(mManager, "s");
        ASSERT_TRUE(surface->InitControlPoints(2, FbxNurbsSurface::eOpen, 2, FbxNurbsSurface::eOpen));
        for (int i = 0; i < 4; ++i) surface->SetControlPointAt(points[i], i);
        EXPECT_EQ(surface->IsRational(), c.rational);
    }
}

TEST_F(NurbsTest, AQuarterCircleTessellatesOntoTheUnitCircle) {
    // Order 3, the middle point of weight sqrt(2)/2 stored multiplied by it.
    const double w = std::sqrt(0.5);
    // Points are stored already multiplied by their weight, so (w, w, 0, w) stands for the corner
    // (1, 1). Storing (1, 1, 0, w) instead would bend the curve off the circle.
    const std::vector<FbxVector4> points = {{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}};
    const std::vector<double> knots = {0, 0, 0, 1, 1, 1};
    FbxNurbsCurve* curve = Curve(3, FbxNurbsCurve::eOpen, knots, points);
    FbxArray<FbxVector4> samples;
    // The step count is for one span, and the end point is added once: 1 span * 8 + 1 = 9 samples.
    ASSERT_EQ(curve->TessellateToPoints(samples, 8), 9);
    ASSERT_EQ(samples.GetCount(), 9);
    for (int m = 0; m < 9; ++m) {
        SCOPED_TRACE(m);
        const FbxVector4& p = samples[m];
        EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12);
        // Samples come back divided by their weight, so the fourth component is exactly 1.
        EXPECT_EQ(p[3], 1.0);
        const double t = m / 8.0;
        double sum[4] = {0, 0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            // SlowBasis gives 0 at the last knot, so at m = 8 the last point gets the full weight
            // by hand. For m = 4, t is 0.5 and the basis is 0.25, 0.5, 0.25: x sums to 0.6036, the
            // weight to 0.8536, and the quotient is 0.7071.
            const double b = m == 8 ? (i == 2 ? 1.0 : 0.0) : SlowBasis(i, 2, t, knots);
            for (int c = 0; c < 4; ++c) sum[c] += b * points[i][c];
        }
        EXPECT_NEAR(p[0], sum[0] / sum[3], 1e-12);
        EXPECT_NEAR(p[1], sum[1] / sum[3], 1e-12);
    }
    EXPECT_EQ(samples[0][0], 1.0);
    EXPECT_EQ(samples[8][1], 1.0);  // the curve keeps its end point

    // The line takes the curve's name and holds the same samples in order, index i naming point i.
    // The zero tolerance below asks for identical values, not merely close ones.
    FbxLine* line = curve->TessellateCurve(8);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->GetName(), "curve");
    ASSERT_EQ(line->GetControlPointsCount(), 9);
    ASSERT_EQ(line->GetIndexArraySize(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(line->GetControlPointAt(i).IsNearlyEqual(samples[i], 0.0));
        EXPECT_EQ(line->GetPointIndexAt(i), i);
    }
    // One unbroken polyline has a single end entry, and it holds the last position in the index
    // array, 8, not the count 9.
    ASSERT_EQ(line->GetEndPointCount(), 1);
    EXPECT_EQ(line->GetEndPointAt(0), 8);
}

TEST_F(NurbsTest, ClampedAndLowOrderCurvesSampleTheirEnds) {
    const std::vector<FbxVector4> four = {{0, 0, 0, 1}, {1, 2, 0, 1}, {3, 2, 0, 1}, {4, 0, 0, 1}};
    FbxArray<FbxVector4> samples;
    // Two spans of 4 steps and the end point make 9 samples. Being clamped at both ends, the curve
    // must start and finish exactly on its outer control points.
    ASSERT_EQ(Curve(3, FbxNurbsCurve::eOpen, {0, 0, 0, 1, 2, 2, 2}, four)->TessellateToPoints(samples, 4), 9);
    EXPECT_TRUE(samples[0].IsNearlyEqual(four[0], 0.0));
    EXPECT_TRUE(samples[8].IsNearlyEqual(four[3], 0.0));

    // Order 1 holds each point over its span; the last run ends at the last knot.
    samples.Clear();
    const std::vector<FbxVector4> three = {four[0], four[1], four[2]};
    ASSERT_EQ(Curve(1, FbxNurbsCurve::eOpen, {0, 1, 2, 3}, three)->TessellateToPoints(samples, 2), 7);
    // The samples lie at t = 0, 0.5, 1, 1.5, 2, 2.5 and 3. At t = 1 the second point already
    // applies, since spans are half open; t = 3 lies past the last span's half-open range and
    // still keeps the third point.
    const int held[7] = {0, 0, 1, 1, 2, 2, 2};
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(samples[i].IsNearlyEqual(three[held[i]], 0.0)) << i;

    // Nothing to evaluate: no points, no line.
    FbxNurbsCurve* flat = Curve(0, FbxNurbsCurve::eOpen, {0, 1, 2}, three);
    samples.Clear();
    EXPECT_EQ(flat->TessellateToPoints(samples, 4), 0);
    EXPECT_EQ(flat->TessellateCurve(4), nullptr);
    // This curve never gets an order or points, so tessellation has to stop before it touches the
    // knots.
    FbxNurbsCurve* empty = FbxNurbsCurve::CreateInManager(mManager, "empty");
    EXPECT_EQ(empty->TessellateToPoints(samples, 4), 0);
    // More order than points: samples outside the domain are skipped, none read past the points.
    (void)Curve(5, FbxNurbsCurve::ePeriodic, std::vector<double>(12, 0.0), three)->TessellateToPoints(samples, 4);
}

// A copy takes over the fields of its class, but a source of another geometry class must leave the
// target as it was.
TEST_F(NurbsTest, CopiesTakeTheirOwnClassOnly) {
    FbxNurbsCurve* curve = Curve(3, FbxNurbsCurve::eClosed, {0, 1, 2, 3, 4, 5, 6}, {{1, 2, 3, 1}, {4, 5, 6, 1}, {7, 8, 9, 1}});
    curve->SetDimension(2);
    FbxNurbsCurve* copy = FbxNurbsCurve::CreateInManager(mManager, "copy");
    copy->Copy(*curve);
    EXPECT_EQ(copy->GetType(), FbxNurbsCurve::eClosed);
    EXPECT_EQ(copy->GetDimension(), 2);
    ASSERT_EQ(copy->GetKnotCount(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(copy->GetKnotVector()[i], i);
    EXPECT_EQ(copy->GetControlPointAt(2)[2], 9.0);

    FbxNurbs* nurbs = FbxNurbs::CreateInManager(mManager, "n");
    nurbs->SetOrder(2, 2);
    ASSERT_TRUE(nurbs->InitControlPoints(2, FbxNurbs::eClosed, 3, FbxNurbs::eOpen));
    // These values differ from the starting ones, so a field left out of the copy would show up. V
    // is open with 3 points of order 2, so index 4 is the last of its 5 knots.
    nurbs->GetUMultiplicityVector()[1] = 2;
    nurbs->GetVKnotVector()[4] = 7.0;
    nurbs->SetFlipUV(true);
    FbxNurbs* nurbsCopy = FbxNurbs::CreateInManager(mManager, "nc");
    nurbsCopy->Copy(*nurbs);
    EXPECT_EQ(nurbsCopy->GetUMultiplicityVector()[1], 2);
    EXPECT_EQ(nurbsCopy->GetVKnotVector()[4], 7.0);
    EXPECT_EQ(nurbsCopy->GetNurbsUType(), FbxNurbs::eClosed);
    EXPECT_TRUE(nurbsCopy->GetFlipUV());

    FbxPatch* patch = FbxPatch::CreateInManager(mManager, "p");
    ASSERT_TRUE(patch->InitControlPoints(2, FbxPatch::eBezier, 2, FbxPatch::eCardinal));
    FbxMesh* mesh = FbxMesh::CreateInManager(mManager, "m");
    ASSERT_TRUE(mesh->InitControlPoints(3));
    // The sources hold 3, 6 and 3 points while the patch holds 4, so taking over even the shared
    // control points would change the count checked here.
    for (FbxGeometry* other : std::vector<FbxGeometry*>{mesh, nurbs, curve}) {
        patch->Copy(*other);
        copy->Copy(*mesh);
        EXPECT_EQ(patch->GetControlPointsCount(), 4);
        EXPECT_EQ(patch->GetPatchVType(), FbxPatch::eCardinal);
    }
    EXPECT_EQ(copy->GetKnotCount(), 7);
}

TEST_F(NurbsTest, ASurfaceCopyClonesItsSourceNodesAndTheSceneCountsThem) {
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    ASSERT_NE(scene, nullptr);
    FbxNurbsSurface* first = FbxNurbsSurface::Create(scene, "first");
    FbxNurbsSurface* second = FbxNurbsSurface::Create(scene, "second");
    FbxNode* a = FbxNode::CreateInManager(mManager, "a");
    FbxNode* b = FbxNode::CreateInManager(mManager, "b");
    ASSERT_TRUE(first && second && a && b);
    EXPECT_TRUE(first->AddSourceNode(a));
    EXPECT_TRUE(first->AddSourceNode(b));
    EXPECT_TRUE(first->AddSourceNode(a));  // already there: still two
    EXPECT_FALSE(first->AddSourceNode(nullptr));
    EXPECT_TRUE(second->AddSourceNode(b));
    EXPECT_EQ(first->GetSourceNodeCount(), 2);
    EXPECT_EQ(first->GetSourceNode(2), nullptr);
    EXPECT_EQ(first->GetSourceNode(-1), nullptr);
    EXPECT_EQ(scene->GetNurbsSurfaceCount(), 2);
    // The scene adds up the entries of its surfaces and not distinct nodes: a and b from the first
    // plus b again from the second make 3.
    EXPECT_EQ(scene->GetNurbsSurfaceNodeCount(), 3);

    second->Copy(*first);
    // The copy replaces the list, so the b that second held before is gone and the count is 2, not
    // 3. The entries are new nodes with the same names, and first keeps its originals.
    ASSERT_EQ(second->GetSourceNodeCount(), 2);
    EXPECT_NE(second->GetSourceNode(0), a);
    EXPECT_STREQ(second->GetSourceNode(0)->GetName(), "a");
    EXPECT_STREQ(second->GetSourceNode(1)->GetName(), "b");
    EXPECT_EQ(first->GetSourceNode(1), b);
    EXPECT_TRUE(first->RemoveSourceNode(b));
    // Taking b from first leaves 1 entry there and 2 clones in second. The sum is 3 once more,
    // which also shows that removal did not reach the copy.
    EXPECT_EQ(scene->GetNurbsSurfaceNodeCount(), 3);

    FbxNode* node = FbxNode::CreateInManager(mManager, "holder");
    FbxNurbsSurface* held = FbxNurbsSurface::CreateInManager(mManager, "held");
    EXPECT_EQ(node->SetNodeAttribute(held), nullptr);
    EXPECT_EQ(node->GetNurbsSurface(), held);
    // FbxNurbs and FbxNurbsSurface are separate attribute types, so a node holding one answers
    // null when asked for the other.
    EXPECT_EQ(node->GetNurbs(), nullptr);
}

TEST_F(NurbsTest, APatchStreamReadsBackEqual) {
    FbxPatch* patch = FbxPatch::CreateInManager(mManager, "p");
    // The settings are uneven on purpose of comparison: U and V differ in type, count, step and
    // flags, so exchanged fields would show in the bytes. The 2 by 3 grid makes index 5 the last
    // point.
    ASSERT_TRUE(patch->InitControlPoints(2, FbxPatch::eBSpline, 3, FbxPatch::eBezierQuadric));
    patch->SetStep(5, 6);
    patch->SetClosed(true, false);
    patch->SetUCapped(false, true);
    patch->SetVCapped(true, false);
    patch->SetSurfaceMode(2);
    patch->SetControlPointAt(FbxVector4(1, 2, 3, 1), 5);
    testing::FailingStream out;
    ASSERT_TRUE(out.Open(nullptr));
    ASSERT_TRUE(patch->ContentWriteTo(out));
    const std::vector<uint8_t> bytes = out.Bytes();
    // The fields lead, little-endian: U type 3, V type 1, counts 2 and 3.
    const std::vector<uint8_t> head = {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0,
                                       1, 0, 0, 1, 1, 0, 2, 0, 0, 0};
    // This must stop the test when too few bytes were written, because the next line builds an
    // iterator head.size() bytes in. The fields take 34 bytes: six 4-byte integers, six 1-byte
    // flags and the 4-byte surface mode.
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);

    FbxPatch* read = FbxPatch::CreateInManager(mManager, "read");
    testing::FailingStream in;
    ASSERT_TRUE(in.Open(nullptr));
    in.Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position after the data, so it is moved back to the first byte before
    // reading.
    in.SetPosition(0);
    ASSERT_TRUE(read->ContentReadFrom(in));
    EXPECT_EQ(read->GetPatchUType(), FbxPatch::eBSpline);
    EXPECT_EQ(read->GetVCount(), 3);
    EXPECT_EQ(read->GetVStep(), 6);
    EXPECT_TRUE(read->GetUClosed());
    EXPECT_TRUE(read->GetUCappedTop());
    EXPECT_TRUE(read->GetVCappedBottom());
    EXPECT_FALSE(read->GetVCappedTop());
    EXPECT_EQ(read->GetSurfaceMode(), 2);
    ASSERT_EQ(read->GetControlPointsCount(), 6);
    EXPECT_EQ(read->GetControlPointAt(5)[2], 3.0);

    // A forged grid of 2^30 points over six stored points is refused without
    // reserving room for the grid.
    std::vector<uint8_t> forged = bytes;
    // The U count sits at bytes 8 to 11 and the V count at 12 to 15. Setting the second byte of
    // each to 0x80 adds 32768, giving 32770 * 32771 = 1073905670 points. That still fits an int,
    // so an overflow check alone would accept it.
    forged[9] = 0x80;
    forged[13] = 0x80;
    testing::FailingStream forgedIn;
    ASSERT_TRUE(forgedIn.Open(nullptr));
    forgedIn.Write(forged.data(), static_cast<int>(forged.size()));
    forgedIn.SetPosition(0);
    EXPECT_FALSE(FbxPatch::CreateInManager(mManager, "forged")->ContentReadFrom(forgedIn));

    for (long n = 1; n <= 16; ++n) {  // every write of the record can fail
        SCOPED_TRACE(n);
        testing::FailingStream failing(n);
        ASSERT_TRUE(failing.Open(nullptr));
        // A failed write must reach the caller as false, wherever in the record it happens.
        EXPECT_FALSE(patch->ContentWriteTo(failing));
    }
    // The cuts fall at chosen places: an empty stream, the middle of the first integer, between
    // the integers and the flags, after the fields with nothing following, and one byte before the
    // end. Each must be refused, even when only the last byte is lacking.
    for (size_t size : {size_t{0}, size_t{3}, size_t{24}, head.size(), bytes.size() - 1}) {
        SCOPED_TRACE(size);
        testing::FailingStream shortIn;
        ASSERT_TRUE(shortIn.Open(nullptr));
        if (size > 0) shortIn.Write(bytes.data(), static_cast<int>(size));
        shortIn.SetPosition(0);
        EXPECT_FALSE(FbxPatch::CreateInManager(mManager, "short")->ContentReadFrom(shortIn));
    }
}

}  // namespace
}  // namespace orvan
