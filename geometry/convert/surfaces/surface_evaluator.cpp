/*
 * Samples a surface made of 4 by 4 windows of control points on a grid, yielding positions,
 * normals, tangents and, on request, the weight of each point in each vertex. Setters store a
 * basis, order, advance and step per direction and drop the cached counts or tables they affect.
 * Evaluate then derives the counts, rebuilds stale product tables, fills the grid, repairs normals
 * at collapsed borders and writes the weight map. A subclass can replace single steps while
 * keeping that order. The control points are borrowed and read during evaluation, so they must
 * outlive it.
 */
#include "geometry/convert/surfaces/surface_evaluator.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/sparse_matrix.h"

namespace orvan {

namespace {

/// Basis rows (t^3, t^2, t, 1) of the five patch types, with their order
/// and advance.
struct SurfacePatchBasis {
    int order;
    int advance;
    double rows[16];
};

// Each row belongs to one window point, and zero rows pad windows of fewer than four points. Row
// (-1, 3, -3, 1) is (1 - t)^3, so the first point has weight 1 at t = 0 and weight 0 at t = 1. An
// advance of 3 with order 4 makes neighbouring spans share one point.
const SurfacePatchBasis kSurfacePatchBases[5] = {
    {4, 3, {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0}},
    {3, 2, {0, 1, -2, 1, 0, -2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {4, 1, {-0.5, 1, -0.5, 0, 1.5, -2.5, 0, 1, -1.5, 2, 0.5, 0, 0.5, -0.5, 0, 0}},
    {4, 1, {-1.0 / 6, 0.5, -0.5, 1.0 / 6, 0.5, -1, 0, 2.0 / 3, -0.5, 0.5, 0.5, 1.0 / 6, 1.0 / 6, 0, 0, 0}},
    {2, 1, {0, 0, -1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

/// A vertex grid must leave room for sixteen doubles per vertex in one
/// array of int count.
constexpr int64_t kSurfaceMaxVertices = INT32_MAX / 16;

constexpr double kSurfaceCollapseEpsilon = 1e-8;

void SurfaceCross(const double* a, const double* b, FbxVector4& out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// A new evaluator has an order, step and advance but no basis, so ComputeCount answers 0 until a
// basis is set for the direction.
FbxSurfaceEvaluator::FbxSurfaceEvaluator()
    : mClosed{0, 0},
      mOrder{4, 4},
      mStep{4, 4},
      mAdvance{1, 1},
      mCachedCount{0, 0},
      mSpanCount{0, 0},
      mOutputPoints(nullptr),
      mOutputNormals(nullptr),
      mTension{0.0, 0.0},
      mControlPoints(nullptr),
      mPointCount{0, 0},
      mTablesDirty(true),
      mEdgeAnalysisPending(true),
      mCollapsed{false, false, false, false},
      mBasis{},
      mDerivative{},
      mBasisSet{false, false},
      mGridCount{0, 0},
      mTablesLayout{} {}

FbxSurfaceEvaluator::~FbxSurfaceEvaluator() = default;

void FbxSurfaceEvaluator::SetUClosed(int closed) {
    mClosed[0] = closed;
    mCachedCount[0] = 0;
}

void FbxSurfaceEvaluator::SetVClosed(int closed) {
    mClosed[1] = closed;
    mCachedCount[1] = 0;
}

void FbxSurfaceEvaluator::SetUStep(int step) {
    mStep[0] = step;
    mTablesDirty = true;
    mCachedCount[0] = 0;
}

void FbxSurfaceEvaluator::SetVStep(int step) {
    mStep[1] = step;
    mTablesDirty = true;
    mCachedCount[1] = 0;
}

void FbxSurfaceEvaluator::SetPatchType(int direction, int type) {
    // An unknown type changes nothing; on a new evaluator the basis then stays unset and no grid
    // is produced.
    if (type < 0 || type > 4) return;
    const SurfacePatchBasis& basis = kSurfacePatchBases[type];
    SetBasisMatrix(direction, basis.rows);
    SetOrder(direction, basis.order);
    SetAdvance(direction, basis.advance);
    // The step goes back to 4 with each new type, so a custom step has to be set afterwards.
    if (direction == 0)
        SetUStep(4);
    else
        SetVStep(4);
}

void FbxSurfaceEvaluator::SetBasisMatrix(int direction, const double* matrix) {
    if (!matrix) return;
    // The matrix is copied, so the caller may release it. Each cubic row is differentiated into
    // three coefficients: (-1, 3, -3, 1) becomes (-3, 6, -3).
    std::memcpy(mBasis[direction], matrix, sizeof(mBasis[direction]));
    for (int k = 0; k < 4; ++k) {
        mDerivative[direction][3 * k] = 3.0 * matrix[4 * k];
        mDerivative[direction][3 * k + 1] = 2.0 * matrix[4 * k + 1];
        mDerivative[direction][3 * k + 2] = matrix[4 * k + 2];
    }
    mBasisSet[direction] = true;
    mTablesDirty = true;
}

void FbxSurfaceEvaluator::SetOrder(int direction, int order) {
    mOrder[direction] = order;
    mCachedCount[direction] = 0;
}

void FbxSurfaceEvaluator::SetAdvance(int direction, int advance) {
    mAdvance[direction] = advance;
    mTablesDirty = true;
    mCachedCount[direction] = 0;
}

int FbxSurfaceEvaluator::SetTension(int direction, double x) {
    // At x = 1 the rows equal those of patch type 2. Whatever x is, the columns for t^3, t^2 and t
    // sum to 0 and the last to 1, so the four weights add up to 1 and the surface moves with its
    // points.
    const double rows[16] = {-x / 2, x,         -x / 2, 0, 2 - x / 2, x / 2 - 3, 0, 1,
                             x / 2 - 2, 3 - x, x / 2,  0, x / 2,     -x / 2,    0, 0};
    SetBasisMatrix(direction, rows);
    SetOrder(direction, 4);
    SetAdvance(direction, 1);
    mTension[direction] = x;
    return 1;
}

int FbxSurfaceEvaluator::SetControlPoints(FbxVector4* points, int uCount, int vCount) {
    mControlPoints = points;
    mPointCount[0] = uCount;
    mPointCount[1] = vCount;
    mEdgeAnalysisPending = true;
    ClearCounts();
    return 0;
}

int FbxSurfaceEvaluator::SetData(int kind, double* data, int count) {
    (void)kind;
    (void)data;
    (void)count;
    return 0;
}

int FbxSurfaceEvaluator::CachedCount(int direction) {
    if (mCachedCount[direction] == 0) mCachedCount[direction] = ComputeCount(direction);
    return mCachedCount[direction];
}

int FbxSurfaceEvaluator::ComputeCount(int d) {
    mSpanCount[d] = 0;
    const int64_t n = mPointCount[d];
    const int64_t k = mOrder[d];
    const int64_t a = mAdvance[d];
    const int64_t s = mStep[d];
    // The window holds four points, and a direction shorter than its order
    // has no span: such grids give no vertices, and nothing is read.
    if (!mBasisSet[d] || k < 1 || k > 4 || n < k || a < 1 || s < 1 || s > kSurfaceMaxVertices) return 0;
    const bool closed = mClosed[d] == 1;
    // An open direction with 7 points, order 4, advance 3 and step 4 has (7 - 4) / 3 + 1 = 2 spans
    // and 3 * 4 * 2 + 1 = 25 samples, the extra one being the end point. An eighth point would not
    // complete another advance and would stay unused.
    const int64_t spans = closed ? (n - k) / a + k : (n - k) / a + 1;
    const int64_t count = a * s * spans + (closed ? 0 : 1);
    if (count > kSurfaceMaxVertices) return 0;
    mSpanCount[d] = static_cast<int>(spans);
    return static_cast<int>(count);
}

// ---- Tables

bool FbxSurfaceEvaluator::BuildPatchBasis(int d) {
    // Samples 0 to m cover t = 0 to 1 with both ends, eight doubles each: four weights, then four
    // derivatives. ComputeCount has already capped advance * step, so the product fits an int.
    const int m = mAdvance[d] * mStep[d];
    if (!mSamples[d].Resize(8 * (m + 1))) return false;
    const double* b = mBasis[d];
    const double* db = mDerivative[d];
    double t = 0.0;
    for (int i = 0; i <= m; ++i) {
        double* sample = &mSamples[d][8 * i];
        for (int k = 0; k < 4; ++k) {
            sample[k] = ((b[4 * k] * t + b[4 * k + 1]) * t + b[4 * k + 2]) * t + b[4 * k + 3];
            sample[4 + k] = (db[3 * k] * t + db[3 * k + 1]) * t + db[3 * k + 2];
        }
        t += 1.0 / m;
    }
    return true;
}

bool FbxSurfaceEvaluator::BuildPatchProducts(FbxArray<double>& table, int kind) {
    // The basis is the same in every span, so one table of (mU + 1) * (mV + 1) samples serves the
    // whole surface; the sixteen weights of sample (i, j) start at 16 * (j * (mU + 1) + i).
    const int mU = mAdvance[0] * mStep[0];
    const int mV = mAdvance[1] * mStep[1];
    const int64_t entries = int64_t{mU + 1} * (mV + 1) * 16;
    if (entries > INT32_MAX || !table.Resize(static_cast<int>(entries))) return false;
    // Derivatives are scaled per unit of sample so that the tangents of all
    // spans are comparable.
    const double uScale = kind == 1 ? 0.5 / mU : 1.0;
    const double vScale = kind == 2 ? 0.5 / mV : 1.0;
    double* out = table.GetArray();
    for (int j = 0; j <= mV; ++j) {
        const double* v = &mSamples[1][8 * j] + (kind == 2 ? 4 : 0);
        for (int i = 0; i <= mU; ++i) {
            const double* u = &mSamples[0][8 * i] + (kind == 1 ? 4 : 0);
            for (int q = 0; q < 4; ++q)
                for (int p = 0; p < 4; ++p) *out++ = u[p] * v[q] * uScale * vScale;
        }
    }
    return true;
}

bool FbxSurfaceEvaluator::BuildProductTable() { return BuildPatchProducts(mProducts, 0); }
bool FbxSurfaceEvaluator::BuildUDerivativeTable() { return BuildPatchProducts(mUDerivativeProducts, 1); }
bool FbxSurfaceEvaluator::BuildVDerivativeTable() { return BuildPatchProducts(mVDerivativeProducts, 2); }

// ---- Evaluation

bool FbxSurfaceEvaluator::Evaluate(FbxSparseMatrix* weights) {
    // The counts come first because ComputeCount also leaves the span counts that the later steps
    // loop over.
    const int nU = GetUCount();
    const int nV = GetVCount();
    if (!mControlPoints || !mOutputPoints || !mOutputNormals || nU <= 0 || nV <= 0 ||
        int64_t{nU} * nV > kSurfaceMaxVertices)
        return false;
    // The tables follow the counts too: new points or closed flags can
    // change the spans without touching the steps.
    const int layout[6] = {nU, nV, mPointCount[0], mPointCount[1], GetUClosed(), GetVClosed()};
    if (mTablesDirty || std::memcmp(layout, mTablesLayout, sizeof(layout)) != 0) {
        // The flag stays set if a build step fails, so the next call rebuilds everything instead
        // of using half-filled tables.
        mTablesDirty = true;
        mGridCount[0] = nU;
        mGridCount[1] = nV;
        if (!BuildUBasis() || !BuildVBasis() || !BuildProductTable() || !BuildUDerivativeTable() ||
            !BuildVDerivativeTable())
            return false;
        std::memcpy(mTablesLayout, layout, sizeof(layout));
        mTablesDirty = false;
    }
    // Weight sums follow the current weights at every evaluation.
    if (!BuildWeightSums()) return false;
    for (FbxArray<double>& tangents : mTangents)
        if (!tangents.Resize(4 * nU * nV)) return false;
    if (mEdgeAnalysisPending) AnalyzeCollapsedEdges();
    EvaluateGrid();
    // This has to follow EvaluateGrid, since it reads the new tangents and overwrites normals just
    // written.
    FixCollapsedEdgeNormals();
    return !weights || FillWeightMap(weights);
}

void FbxSurfaceEvaluator::EvaluateGrid() {
    const int nU = mGridCount[0];
    const int mU = mAdvance[0] * mStep[0];
    const int mV = mAdvance[1] * mStep[1];
    const int pointsU = mPointCount[0];
    const int pointsV = mPointCount[1];
    int row = 0;
    for (int tau = 0; tau < mSpanCount[1]; ++tau) {
        // Neighbouring spans share a border, so only the last span of an open direction emits its
        // final sample: two spans of mU = 12 give 12 + 13 = 25 columns.
        const int lastJ = tau == mSpanCount[1] - 1 && mClosed[1] != 1 ? mV : mV - 1;
        int rows[4];
        for (int q = 0; q < 4; ++q) rows[q] = (tau * mAdvance[1] + q) % pointsV;
        for (int j = 0; j <= lastJ; ++j, ++row) {
            int column = 0;
            for (int sigma = 0; sigma < mSpanCount[0]; ++sigma) {
                const int lastI = sigma == mSpanCount[0] - 1 && mClosed[0] != 1 ? mU : mU - 1;
                int columns[4];
                // The modulo wraps closed directions: with advance 1 and 7 points, span 6 reads 6,
                // 0, 1, 2. In an open direction whose basis has zero rows, a wrapped index carries
                // weight 0.
                for (int p = 0; p < 4; ++p) columns[p] = (sigma * mAdvance[0] + p) % pointsU;
                for (int i = 0; i <= lastI; ++i, ++column) {
                    const int entry = 16 * (j * (mU + 1) + i);
                    const double* pos = &mProducts[entry];
                    const double* du = &mUDerivativeProducts[entry];
                    const double* dv = &mVDerivativeProducts[entry];
                    double s[3] = {0, 0, 0}, su[3] = {0, 0, 0}, sv[3] = {0, 0, 0};
                    for (int q = 0; q < 4; ++q)
                        for (int p = 0; p < 4; ++p) {
                            const FbxVector4& point = mControlPoints[rows[q] * pointsU + columns[p]];
                            const int w = 4 * q + p;
                            for (int c = 0; c < 3; ++c) {
                                s[c] += pos[w] * point[c];
                                su[c] += du[w] * point[c];
                                sv[c] += dv[w] * point[c];
                            }
                        }
                    const int vertex = row * nU + column;
                    double* tu = &mTangents[0][4 * vertex];
                    double* tv = &mTangents[1][4 * vertex];
                    for (int c = 0; c < 3; ++c) {
                        mOutputPoints[vertex][c] = s[c];
                        tu[c] = su[c];
                        tv[c] = sv[c];
                    }
                    tu[3] = tv[3] = 0.0;
                    // The cross product takes V before U and is not normalised: tu = (1, 0, 0) and
                    // tv = (0, 1, 0) give (0, 0, -1). Only the first three components are written.
                    SurfaceCross(tv, tu, mOutputNormals[vertex]);
                }
            }
        }
    }
}

int FbxSurfaceEvaluator::GatherWindowWeights(const int* columns, const int* rows, const double* products,
                                             const double* pointWeights, double* outWeights,
                                             int* outIndices) const {
    // The window is laid out row by row, matching the 4 * q + p order of the product tables; a
    // null pointWeights counts each point as 1.
    for (int q = 0; q < 4; ++q)
        for (int p = 0; p < 4; ++p) {
            const int w = 4 * q + p;
            outIndices[w] = rows[q] * mPointCount[0] + columns[p];
            outWeights[w] = pointWeights ? products[w] * pointWeights[w] : products[w];
        }
    return 16;
}

bool FbxSurfaceEvaluator::AddWindowWeights(FbxSparseMatrix* weights, const double* values, const int* indices,
                                           int vertex) const {
    // Exact zeros are left out to keep the matrix sparse; a negative answer from AddValue stops
    // the fill.
    for (int w = 0; w < 16; ++w)
        if (values[w] != 0.0 && weights->AddValue(indices[w], vertex, values[w]) < 0) return false;
    return true;
}

bool FbxSurfaceEvaluator::FillWeightMap(FbxSparseMatrix* weights) {
    const int mU = mAdvance[0] * mStep[0];
    const int mV = mAdvance[1] * mStep[1];
    // Vertices are numbered by counting, so these loops must visit samples in the same order as
    // EvaluateGrid, where the index is row * nU + column.
    int vertex = 0;
    for (int tau = 0; tau < mSpanCount[1]; ++tau) {
        const int lastJ = tau == mSpanCount[1] - 1 && mClosed[1] != 1 ? mV : mV - 1;
        int rows[4];
        for (int q = 0; q < 4; ++q) rows[q] = (tau * mAdvance[1] + q) % mPointCount[1];
        for (int j = 0; j <= lastJ; ++j)
            for (int sigma = 0; sigma < mSpanCount[0]; ++sigma) {
                const int lastI = sigma == mSpanCount[0] - 1 && mClosed[0] != 1 ? mU : mU - 1;
                int columns[4];
                for (int p = 0; p < 4; ++p) columns[p] = (sigma * mAdvance[0] + p) % mPointCount[0];
                for (int i = 0; i <= lastI; ++i, ++vertex) {
                    double values[16];
                    int indices[16];
                    (void)GatherWindowWeights(columns, rows, &mProducts[16 * (j * (mU + 1) + i)], nullptr, values,
                                              indices);
                    if (!AddWindowWeights(weights, values, indices, vertex)) return false;
                }
            }
    }
    return true;
}

// ---- Collapsed borders

void FbxSurfaceEvaluator::AnalyzeCollapsedEdges() {
    const int nU = mPointCount[0];
    const int nV = mPointCount[1];
    // A line of points is collapsed when it moves less than epsilon along
    // each axis from end to end.
    auto collapsed = [&](int start, int stride, int count) {
        // Absolute steps are summed, so a line that returns to its start is not taken for a point,
        // and three steps of 4e-9 along one axis add up to 1.2e-8 and fail.
        double sum[3] = {0, 0, 0};
        for (int i = 1; i < count; ++i) {
            const FbxVector4& a = mControlPoints[start + (i - 1) * stride];
            const FbxVector4& b = mControlPoints[start + i * stride];
            for (int c = 0; c < 3; ++c) sum[c] += std::fabs(b[c] - a[c]);
        }
        return sum[0] < kSurfaceCollapseEpsilon && sum[1] < kSurfaceCollapseEpsilon &&
               sum[2] < kSurfaceCollapseEpsilon;
    };
    auto row = [&](int v) { return v >= 0 && v < nV && collapsed(v * nU, 1, nU); };
    auto column = [&](int u) { return u >= 0 && u < nU && collapsed(u, nU, nV); };
    // This is tested before the lambdas run, as they read points without a null check; they only
    // reject line numbers out of range, such as nU - 2 = -1 for a single column.
    const bool usable = mControlPoints && nU > 0 && nV > 0 && int64_t{nU} * nV <= INT32_MAX;
    mCollapsed[0] = usable && (column(0) || column(1));
    mCollapsed[1] = usable && (column(nU - 2) || column(nU - 1));
    mCollapsed[2] = usable && (row(0) || row(1));
    mCollapsed[3] = usable && (row(nV - 2) || row(nV - 1));
    mEdgeAnalysisPending = false;
}

// The analysis runs on demand, so this query also works before the first Evaluate.
bool FbxSurfaceEvaluator::IsUStartCollapsed() {
    if (mEdgeAnalysisPending) AnalyzeCollapsedEdges();
    return mCollapsed[0];
}

bool FbxSurfaceEvaluator::IsUEndCollapsed() {
    if (mEdgeAnalysisPending) AnalyzeCollapsedEdges();
    return mCollapsed[1];
}

bool FbxSurfaceEvaluator::IsVStartCollapsed() {
    if (mEdgeAnalysisPending) AnalyzeCollapsedEdges();
    return mCollapsed[2];
}

bool FbxSurfaceEvaluator::IsVEndCollapsed() {
    if (mEdgeAnalysisPending) AnalyzeCollapsedEdges();
    return mCollapsed[3];
}

void FbxSurfaceEvaluator::FixCollapsedEdgeNormals() {
    const int nU = mGridCount[0];
    const int nV = mGridCount[1];
    if (nU < 2 || nV < 2) return;
    auto du = [&](int r, int c) { return &mTangents[0][4 * (r * nU + c)]; };
    auto dv = [&](int r, int c) { return &mTangents[1][4 * (r * nU + c)]; };
    // A pole has no tangent along itself: its normal comes from the next
    // line of vertices, the same for every vertex of the pole.
    FbxVector4 normal;
    if (mCollapsed[0]) {
        // Along a collapsed U start the V tangent vanishes, so it is taken one column further in,
        // while the U tangent comes from the pole itself. V stays first in the product, which
        // keeps the orientation used by EvaluateGrid.
        SurfaceCross(dv(0, 1), du(0, 0), normal);
        for (int r = 0; r < nV; ++r)
            for (int c = 0; c < 3; ++c) mOutputNormals[r * nU][c] = normal[c];
    }
    if (mCollapsed[1]) {
        SurfaceCross(dv(0, nU - 2), du(0, nU - 1), normal);
        for (int r = 0; r < nV; ++r)
            for (int c = 0; c < 3; ++c) mOutputNormals[r * nU + nU - 1][c] = normal[c];
    }
    if (mCollapsed[2]) {
        // Here the roles swap: the U tangent vanishes along the row, so it comes from row 1. The V
        // borders are handled last, so they decide the corner normals when borders of both
        // directions are collapsed.
        SurfaceCross(dv(0, 0), du(1, 0), normal);
        for (int i = 0; i < nU; ++i)
            for (int c = 0; c < 3; ++c) mOutputNormals[i][c] = normal[c];
    }
    if (mCollapsed[3]) {
        SurfaceCross(dv(nV - 1, 0), du(nV - 2, 0), normal);
        for (int i = 0; i < nU; ++i)
            for (int c = 0; c < 3; ++c) mOutputNormals[(nV - 1) * nU + i][c] = normal[c];
    }
}

FbxVector4 FbxSurfaceEvaluator::TangentAt(int d, int index) const {
    // Indices count the output vertices of the last evaluation; outside them, or before one has
    // run, the zero vector is returned. The 64-bit product keeps a large index from overflowing.
    if (index < 0 || 4 * int64_t{index} + 3 >= mTangents[d].GetCount()) return FbxVector4(0, 0, 0, 0);
    const double* t = &mTangents[d][4 * index];
    return FbxVector4(t[0], t[1], t[2], t[3]);
}

FbxSurfaceEvaluator* FbxCreatePatchEvaluator(int uType, int vType) {
    // The caller owns the result and gives it back through FbxDestroySurfaceEvaluator; it has no
    // control points or output arrays yet, and Evaluate fails without them.
    FbxSurfaceEvaluator* evaluator = FbxConstructNew<FbxSurfaceEvaluator>();
    if (!evaluator) return nullptr;
    evaluator->SetUPatchType(uType);
    evaluator->SetVPatchType(vType);
    return evaluator;
}

void FbxDestroySurfaceEvaluator(FbxSurfaceEvaluator* evaluator) {
    if (!evaluator) return;
    // The block starts at the most derived object, which the creator made.
    void* block = dynamic_cast<void*>(evaluator);
    evaluator->~FbxSurfaceEvaluator();
    FbxFree(block);
}

}  // namespace orvan
