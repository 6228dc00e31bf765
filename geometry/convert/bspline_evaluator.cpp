#include "geometry/convert/bspline_evaluator.h"

#include <cstdint>

#include "core/fbx_array.h"

namespace orvan {

namespace {

// The span s with knot s <= t < knot s + 1, searched between the degree and
// the extended count + 1; t equal to knot extendedCount + 1 is the curve's
// end and answers the last span at once. At degree 0 knot extendedCount + 1
// is past the vector and counts as beyond every parameter.
int FindSpan(int extendedCount, int degree, double t, const double* knots, int knotCount) {
    const bool endKnown = extendedCount + 1 < knotCount;
    if (endKnown && t == knots[extendedCount + 1]) return extendedCount;
    int low = degree;
    int high = extendedCount + 1;
    int mid = (low + high) / 2;
    for (;;) {
        if (t < knots[mid])
            high = mid;
        else if (mid + 1 >= knotCount || t < knots[mid + 1])
            return mid;
        else
            low = mid;
        mid = (low + high) / 2;
        if (high - low <= 1) return mid;
    }
}

// The basis functions of a curve's span, which at the very end of an open
// or closed curve keep the end point.
void BasisFunctions(int extendedCount, int form, int degree, int span, double t, const double* knots,
                    double* basis, double* left, double* right) {
    FbxBSplineBasisFunctions(degree, span, t, knots, basis, left, right);
    // There the recursion gives all zeros (the last knot span is empty);
    // the end point belongs to the last control position alone.
    if ((form == 0 || form == 1) && span == extendedCount) basis[degree] = 1.0;
}

}  // namespace

void FbxBSplineBasisFunctions(int degree, int span, double t, const double* knots, double* basis, double* left,
                              double* right) {
    basis[0] = 1.0;
    for (int j = 1; j <= degree; ++j) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double denominator = right[r + 1] + left[j - r];
            const double temp = denominator == 0.0 ? 0.0 : basis[r] / denominator;
            basis[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        basis[j] = saved;
    }
}

void FbxEvaluateRationalBSplinePoint(int extendedCount, int pointCount, int form, int degree, double t,
                                     const double* knots, int knotCount, const FbxVector4* points,
                                     FbxVector4& out) {
    out.Set(0.0, 0.0, 0.0, -1.0);
    // The basis reads knots up to extendedCount + degree.
    if (degree < 0 || !knots || !points || pointCount <= 0 || extendedCount < degree ||
        knotCount < int64_t{extendedCount} + degree + 1)
        return;
    FbxArray<double> scratch;
    if (!scratch.Resize(3 * (degree + 1))) return;
    double* basis = scratch.GetArray();
    double* left = basis + degree + 1;
    double* right = left + degree + 1;

    const int span = FindSpan(extendedCount, degree, t, knots, knotCount);
    BasisFunctions(extendedCount, form, degree, span, t, knots, basis, left, right);
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k <= degree; ++k) {
        int position = span - degree + k;
        if (position >= pointCount) {
            if (form == 2)
                position %= pointCount;
            else
                position = form == 1 ? 0 : pointCount - 1;
        }
        for (int c = 0; c < 4; ++c) sum[c] += basis[k] * points[position][c];
    }
    if (sum[3] == 0.0)
        out.Set(sum[0], sum[1], sum[2], -1.0);
    else
        out.Set(sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], 1.0);
}

}  // namespace orvan
