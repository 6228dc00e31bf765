#include "geometry/convert/bspline_evaluator.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

void ExpectPoint(const FbxVector4& got, double x, double y, double z, double w) {
    EXPECT_NEAR(got[0], x, 1e-12);
    EXPECT_NEAR(got[1], y, 1e-12);
    EXPECT_NEAR(got[2], z, 1e-12);
    EXPECT_EQ(got[3], w);
}

// Control points that read back the basis weights: each one a unit axis
// (the first at the origin), all of weight 1.
const FbxVector4 kAxes[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
const double kClampedKnots[7] = {0, 0, 0, 1, 2, 2, 2};

TEST(BSplineEvaluatorTest, GivesTheCoxDeBoorWeightsAndKeepsTheEndPoint) {
    const struct {
        double t;
        double x, y, z;
    } kCases[] = {
        {1.5, 0.125, 0.625, 0.25},  // weights of control points 1 to 3
        {0.0, 0.0, 0.0, 0.0},       // the start is the first point alone
        {0.5, 0.625, 0.125, 0.0},   // 0.25 on the first point
        {2.0, 0.0, 0.0, 1.0},       // the end belongs to the last point alone
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        FbxVector4 out;
        FbxEvaluateRationalBSplinePoint(4, 4, 0, 2, c.t, kClampedKnots, 7, kAxes, out);
        ExpectPoint(out, c.x, c.y, c.z, 1.0);
    }
}

TEST(BSplineEvaluatorTest, ExtendedPositionsWrapByForm) {
    // Order 3 over five extended positions of three points, uniform knots;
    // in the middle of span 4 the weights are 0.125, 0.75, 0.125 on
    // positions 2, 3 and 4.
    const FbxVector4 points[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const double knots[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const struct {
        int form;
        double x, y, z;
    } kCases[] = {
        {2, 0.75, 0.125, 0.125},  // periodic: positions 3, 4 read points 0, 1
        {1, 0.875, 0.0, 0.125},   // closed: both read the first point
        {0, 0.0, 0.0, 1.0},       // open: both read the last point
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.form);
        FbxVector4 out;
        FbxEvaluateRationalBSplinePoint(5, 3, c.form, 2, 4.5, knots, 8, points, out);
        ExpectPoint(out, c.x, c.y, c.z, 1.0);
    }
}

TEST(BSplineEvaluatorTest, DividesByTheSummedWeightAndRefusesWhatItCannotRead) {
    // Stored coordinates are used as they are: (2, 0, 0, 2) and (0, 4, 0, 2)
    // at the middle of a line give (1, 2, 0) / 2.
    const FbxVector4 weighted[2] = {{2, 0, 0, 2}, {0, 4, 0, 2}};
    const double lineKnots[4] = {0, 0, 1, 1};
    FbxVector4 out;
    FbxEvaluateRationalBSplinePoint(2, 2, 0, 1, 0.5, lineKnots, 4, weighted, out);
    ExpectPoint(out, 0.5, 1.0, 0.0, 1.0);

    const FbxVector4 weightless[2] = {{2, 0, 0, 0}, {0, 4, 0, 0}};
    FbxEvaluateRationalBSplinePoint(2, 2, 0, 1, 0.5, lineKnots, 4, weightless, out);
    ExpectPoint(out, 1.0, 2.0, 0.0, -1.0);

    const struct {
        const char* what;
        int extended, degree, knotCount;
        const double* knots;
        const FbxVector4* points;
    } kRefused[] = {
        {"negative degree", 4, -1, 7, kClampedKnots, kAxes},
        {"too few knots", 4, 2, 6, kClampedKnots, kAxes},
        {"fewer positions than the degree", 1, 2, 7, kClampedKnots, kAxes},
        {"no knots", 4, 2, 7, nullptr, kAxes},
        {"no points", 4, 2, 7, kClampedKnots, nullptr},
    };
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.what);
        out.Set(9, 9, 9, 9);
        FbxEvaluateRationalBSplinePoint(c.extended, 4, 0, c.degree, 1.0, c.knots, c.knotCount, c.points, out);
        ExpectPoint(out, 0, 0, 0, -1.0);
    }
}

}  // namespace
}  // namespace orvan
