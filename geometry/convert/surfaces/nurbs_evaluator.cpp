/*
 * Evaluates a weighted B-spline surface on a grid by plugging knot-based steps into the base
 * evaluator's sequence. The knot spans fix the sample count of each direction, and each sample
 * stores four basis values, four derivatives and the offset of its window of points. Products of
 * the U and V samples give sixteen factors per output vertex, which are summed against
 * weight-multiplied points and divided by the summed weights. Control points, knots and the work
 * buffer must be set before evaluation, and the count step must run before the span step, which
 * relies on its span count.
 */
#include "geometry/convert/surfaces/nurbs_evaluator.h"

#include <cmath>
#include <cstdint>

#include "core/alloc.h"
#include "core/sparse_matrix.h"

namespace orvan {

namespace {

// Counting, sampling and the basis recursion share this absolute threshold; if the first two
// disagreed, BuildSpans would miss its expected number of spans and fail.
constexpr double kNurbsKnotEpsilon = 1e-8;
constexpr int64_t kNurbsMaxVertices = INT32_MAX / 16;

void NurbsCross(const double* a, const double* b, FbxVector4& out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

int FbxCountKnotSpans(const double* knots, int knotCount, int order) {
    if (!knots) return 0;
    int spans = 0;
    // The 64-bit index keeps the bounds from overflowing. With order 4, an open direction of 7
    // points uses 11 knots, so i runs from 3 to 6; a closed one uses 14, so i runs from 3 to 9 and
    // can give 7 spans.
    for (int64_t i = int64_t{order} - 1; i >= 0 && i <= int64_t{knotCount} - order - 1; ++i)
        if (knots[i + 1] - knots[i] > kNurbsKnotEpsilon) ++spans;
    return spans;
}

double FbxBSplineBasis(double x, int i, int order, const double* t, int knotCount) {
    if (!t || i < 0 || order < 1 || int64_t{i} + order >= knotCount) return 0.0;
    // The interval is half open, so x equal to the last knot belongs to no function; BuildSpans
    // therefore samples just short of a span's end.
    if (order < 2) return t[i] <= x && x < t[i + 1] ? 1.0 : 0.0;
    const int k = order;
    double a = 0.0;
    double b = 0.0;
    // A term over a zero-length knot range counts as 0, which avoids dividing by zero at repeated
    // knots. For knots 0, 1, 2 and order 2, x = 0.5 gives 0.5 / 1 * 1 = 0.5.
    if (t[i + k - 1] - t[i] > kNurbsKnotEpsilon)
        a = (x - t[i]) / (t[i + k - 1] - t[i]) * FbxBSplineBasis(x, i, k - 1, t, knotCount);
    if (t[i + k] - t[i + 1] > kNurbsKnotEpsilon)
        b = (t[i + k] - x) / (t[i + k] - t[i + 1]) * FbxBSplineBasis(x, i + 1, k - 1, t, knotCount);
    return a + b;
}

// Differentiates the recursion of FbxBSplineBasis by the product rule, term by term; order 1 is
// piecewise constant and gives 0. For knots 0, 1, 2 and order 2, x = 0.5 gives (1 + 0.5 * 0) / 1 =
// 1.
double FbxBSplineBasisDerivative(double x, int i, int order, const double* t, int knotCount) {
    if (!t || i < 0 || order < 2 || int64_t{i} + order >= knotCount) return 0.0;
    const int k = order;
    double a = 0.0;
    double b = 0.0;
    if (t[i + k - 1] - t[i] > kNurbsKnotEpsilon)
        a = (FbxBSplineBasis(x, i, k - 1, t, knotCount) +
             (x - t[i]) * FbxBSplineBasisDerivative(x, i, k - 1, t, knotCount)) /
            (t[i + k - 1] - t[i]);
    if (t[i + k] - t[i + 1] > kNurbsKnotEpsilon)
        b = ((t[i + k] - x) * FbxBSplineBasisDerivative(x, i + 1, k - 1, t, knotCount) -
             FbxBSplineBasis(x, i + 1, k - 1, t, knotCount)) /
            (t[i + k] - t[i + 1]);
    return a + b;
}

int FbxNurbsEvaluator::SetData(int kind, double* data, int count) {
    switch (kind) {
        case 0:
            mWeights = data;
            break;
        case 1:
        case 2:
            mKnots[kind - 1] = data;
            mKnotCount[kind - 1] = data && count > 0 ? count : 0;
            // New knots of the same length leave the layout compared in Evaluate unchanged, so the
            // tables must be marked stale here. New weights need no mark, because the tables hold
            // basis products without them.
            mTablesDirty = true;
            break;
        case 3:
        case 4:
            mExtra[kind - 3] = data;
            break;
        case 5:
            mWork = data;
            break;
        default:
            break;
    }
    ClearCounts();
    return 0;
}

bool FbxNurbsEvaluator::Evaluate(FbxSparseMatrix* weights) {
    return mWork && FbxSurfaceEvaluator::Evaluate(weights);
}

bool FbxNurbsEvaluator::EffectiveClosed(int d) const {
    return mClosed[d] == 1 && mKnots[d] &&
           int64_t{mKnotCount[d]} >= int64_t{mPointCount[d]} + 2 * int64_t{mOrder[d]} - 1;
}

int FbxNurbsEvaluator::UsedKnotCount(int d) const {
    const int64_t used = EffectiveClosed(d) ? int64_t{mPointCount[d]} + 2 * int64_t{mOrder[d]} - 1
                                            : int64_t{mPointCount[d]} + mOrder[d];
    return used > INT32_MAX ? INT32_MAX : static_cast<int>(used);
}

int FbxNurbsEvaluator::ComputeCount(int d) {
    mSpanCount[d] = 0;
    const int n = mPointCount[d];
    const int k = mOrder[d];
    const int s = mStep[d];
    // The window holds four basis functions; a direction shorter than its
    // order, or whose knots an open reading would overrun, gives no grid.
    if (k < 1 || k > 4 || n < k || s < 1 || !mKnots[d]) return 0;
    const int used = UsedKnotCount(d);
    if (mKnotCount[d] < used) return 0;
    const int spans = FbxCountKnotSpans(mKnots[d], used, k);
    if (spans == 0) return 0;
    // An open direction adds its end point, while a closed one returns to its first sample: with
    // step 4, 4 open spans give 17 and 7 closed spans give 28.
    const int64_t count = int64_t{s} * spans + (EffectiveClosed(d) ? 0 : 1);
    if (count > kNurbsMaxVertices) return 0;
    mSpanCount[d] = spans;
    return static_cast<int>(count);
}

int FbxNurbsEvaluator::GetSpanAdvance(int d, int span) const {
    if (d < 0 || d > 1 || span < 0 || span >= mAdvances[d].GetCount()) return -1;
    return mAdvances[d][span];
}

double FbxNurbsEvaluator::GetWeight(int column, int row) const {
    if (!mWeights || column < 0 || row < 0 || column >= mPointCount[0] || row >= mPointCount[1]) return 1.0;
    return mWeights[row * mPointCount[0] + column];
}

bool FbxNurbsEvaluator::BuildSpans(int d) {
    const int k = mOrder[d];
    const int s = mStep[d];
    const int used = UsedKnotCount(d);
    const int spans = mSpanCount[d];
    const bool open = !EffectiveClosed(d);
    const int samples = mGridCount[d];
    if (!mSamples[d].Resize(8 * samples) || !mSampleOffsets[d].Resize(samples) || !mAdvances[d].Resize(spans))
        return false;
    const double* t = mKnots[d];
    int span = 0;
    int sample = 0;
    int skipped = 0;
    // j is both the knot offset and the first point of the window. For order 4 and knots 0 0 0 0 1
    // 1 2 2 2 2, j = 0 and j = 2 are spans, j = 1 is skipped, and the stored advances are 0 and 2.
    for (int j = 0; k - 1 + j <= used - k - 1 && span < spans; ++j) {
        const double e = t[k - 1 + j];
        const double f = t[k + j];
        // Empty intervals are no span: the next span's window moves past
        // the points they would have started.
        if (!(f - e > kNurbsKnotEpsilon)) {
            ++skipped;
            continue;
        }
        mAdvances[d][span] = span == 0 ? skipped : 1 + skipped;
        skipped = 0;
        const int last = open && span == spans - 1 ? s : s - 1;
        for (int l = 0; l <= last && sample < samples; ++l, ++sample) {
            // The tiny addition to s keeps x just short of f at l = s, where the half-open basis
            // would otherwise leave the span; for s = 4 the fraction is 4 / (4 + 1e-8).
            const double x = e + l * (f - e) / (s + kNurbsKnotEpsilon);
            double* values = &mSamples[d][8 * sample];
            for (int p = 0; p < 4; ++p) {
                // Below order 4 the surplus functions start at or after f, beyond x, so they come
                // out 0.
                values[p] = FbxBSplineBasis(x, j + p, k, t, used);
                values[4 + p] = FbxBSplineBasisDerivative(x, j + p, k, t, used);
            }
            mSampleOffsets[d][sample] = j;
        }
        ++span;
    }
    return span == spans && sample == samples;
}

bool FbxNurbsEvaluator::BuildVertexProducts(FbxArray<double>& table, int kind) {
    const int nU = mGridCount[0];
    const int nV = mGridCount[1];
    if (!table.Resize(16 * nU * nV)) return false;
    double* out = table.GetArray();
    for (int r = 0; r < nV; ++r) {
        const double* v = &mSamples[1][8 * r] + (kind == 2 ? 4 : 0);
        for (int c = 0; c < nU; ++c) {
            const double* u = &mSamples[0][8 * c] + (kind == 1 ? 4 : 0);
            // U varies fastest, the order in which WindowWeights and EvaluateGrid index the
            // sixteen entries as 4 * q + p.
            for (int q = 0; q < 4; ++q)
                for (int p = 0; p < 4; ++p) *out++ = u[p] * v[q];
        }
    }
    return true;
}

void FbxNurbsEvaluator::WindowWeights(int row, int column, double* out) const {
    const int jU = mSampleOffsets[0][column];
    const int jV = mSampleOffsets[1][row];
    // The modulo wraps a closed direction: offset 6 among 7 points covers 6, 0, 1, 2. In an open
    // direction of lower order it only keeps surplus indices in range, whose basis values are 0.
    for (int q = 0; q < 4; ++q)
        for (int p = 0; p < 4; ++p)
            out[4 * q + p] = GetWeight((jU + p) % mPointCount[0], (jV + q) % mPointCount[1]);
}

bool FbxNurbsEvaluator::BuildWeightSums() {
    const int nU = mGridCount[0];
    const int nV = mGridCount[1];
    if (!mWeightSums.Resize(3 * nU * nV)) return false;
    for (int r = 0; r < nV; ++r)
        for (int c = 0; c < nU; ++c) {
            const int vertex = r * nU + c;
            double w[16];
            WindowWeights(r, c, w);
            double sums[3] = {0, 0, 0};
            for (int i = 0; i < 16; ++i) {
                sums[0] += mProducts[16 * vertex + i] * w[i];
                sums[1] += mUDerivativeProducts[16 * vertex + i] * w[i];
                sums[2] += mVDerivativeProducts[16 * vertex + i] * w[i];
            }
            for (int i = 0; i < 3; ++i) mWeightSums[3 * vertex + i] = sums[i];
        }
    return true;
}

void FbxNurbsEvaluator::EvaluateGrid() {
    const int nU = mGridCount[0];
    const int nV = mGridCount[1];
    const int pointsU = mPointCount[0];
    const int pointsV = mPointCount[1];
    const int points = pointsU * pointsV;
    for (int i = 0; i < points; ++i) {
        const double w = mWeights ? mWeights[i] : 1.0;
        // Points are multiplied by their weights first, so the work buffer is overwritten at each
        // evaluation and the borrowed control points stay unchanged.
        for (int c = 0; c < 3; ++c) mWork[3 * i + c] = w * mControlPoints[i][c];
    }
    for (int r = 0; r < nV; ++r) {
        const int jV = mSampleOffsets[1][r];
        for (int c = 0; c < nU; ++c) {
            const int jU = mSampleOffsets[0][c];
            const int vertex = r * nU + c;
            const double* pos = &mProducts[16 * vertex];
            const double* du = &mUDerivativeProducts[16 * vertex];
            const double* dv = &mVDerivativeProducts[16 * vertex];
            double a[3] = {0, 0, 0}, au[3] = {0, 0, 0}, av[3] = {0, 0, 0};
            for (int q = 0; q < 4; ++q)
                for (int p = 0; p < 4; ++p) {
                    const double* work = &mWork[3 * (((jV + q) % pointsV) * pointsU + (jU + p) % pointsU)];
                    const int w = 4 * q + p;
                    for (int k = 0; k < 3; ++k) {
                        a[k] += pos[w] * work[k];
                        au[k] += du[w] * work[k];
                        av[k] += dv[w] * work[k];
                    }
                }
            double weight = mWeightSums[3 * vertex];
            const double wu = mWeightSums[3 * vertex + 1];
            const double wv = mWeightSums[3 * vertex + 2];
            // Weights summing to zero have no rational point; the sums are
            // read as they are rather than written out as infinities.
            if (!(std::fabs(weight) >= 1e-300)) weight = 1.0;
            double* tu = &mTangents[0][4 * vertex];
            double* tv = &mTangents[1][4 * vertex];
            for (int k = 0; k < 3; ++k) {
                const double position = a[k] / weight;
                mOutputPoints[vertex][k] = position;
                // Quotient rule for A / W: with A = 6, W = 2, A' = 5 and W' = 1, the position is 3
                // and the tangent is (5 - 3 * 1) / 2 = 1.
                tu[k] = (au[k] - position * wu) / weight;
                tv[k] = (av[k] - position * wv) / weight;
            }
            tu[3] = tv[3] = 0.0;
            NurbsCross(tv, tu, mOutputNormals[vertex]);
        }
    }
}

bool FbxNurbsEvaluator::FillWeightMap(FbxSparseMatrix* weights) {
    const int nU = mGridCount[0];
    const int nV = mGridCount[1];
    for (int r = 0; r < nV; ++r) {
        int rows[4];
        for (int q = 0; q < 4; ++q) rows[q] = (mSampleOffsets[1][r] + q) % mPointCount[1];
        for (int c = 0; c < nU; ++c) {
            int columns[4];
            for (int p = 0; p < 4; ++p) columns[p] = (mSampleOffsets[0][c] + p) % mPointCount[0];
            const int vertex = r * nU + c;
            double pointWeights[16];
            WindowWeights(r, c, pointWeights);
            double values[16];
            int indices[16];
            (void)GatherWindowWeights(columns, rows, &mProducts[16 * vertex], pointWeights, values, indices);
            if (!AddWindowWeights(weights, values, indices, vertex)) return false;
        }
    }
    return true;
}

// Orders are not checked here; one outside 1 to 4 makes ComputeCount answer 0 and Evaluate fail.
FbxNurbsEvaluator* FbxCreateNurbsEvaluator(int uOrder, int vOrder) {
    FbxNurbsEvaluator* evaluator = FbxConstructNew<FbxNurbsEvaluator>();
    if (!evaluator) return nullptr;
    evaluator->SetUOrder(uOrder);
    evaluator->SetVOrder(vOrder);
    return evaluator;
}

}  // namespace orvan
