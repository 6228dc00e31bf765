#pragma once

#include "core/fbx_array.h"
#include "geometry/convert/surfaces/surface_evaluator.h"

namespace orvan {

/// Samples a rational B-spline surface of order up to 4 per direction on a
/// grid: spans are the knot intervals longer than 1e-8, sampled step times
/// each (the end of an open direction just inside its last interval).
/// Besides the control points it borrows, through SetData, the weights
/// (kind 0, one per point), the U and V knot vectors (kinds 1 and 2, with
/// their lengths) and a work buffer of three doubles per point (kind 5),
/// all of which must outlive the evaluations.
class FbxNurbsEvaluator : public FbxSurfaceEvaluator {
public:
    FbxNurbsEvaluator() = default;
    ~FbxNurbsEvaluator() override = default;

    /// Kinds 0 weights, 1 U knots, 2 V knots (count: their length), 3 and 4
    /// kept, 5 work buffer; every kind clears the cached counts. Answers 0.
    int SetData(int kind, double* data, int count = 0) override;
    /// As the base's; also false without a work buffer.
    [[nodiscard]] bool Evaluate(FbxSparseMatrix* weights) override;
    /// step x spans (+ 1 when open); 0 without spans, with fewer points than
    /// the order, an order outside 1..4 or knots shorter than an open
    /// direction needs.
    int GetUCount() override { return CachedCount(0); }
    int GetVCount() override { return CachedCount(1); }
    /// A closed direction whose knots are short of points + 2 x order - 1
    /// is sampled as an open one and reads 0 here.
    int GetUClosed() const override { return EffectiveClosed(0) ? 1 : 0; }
    int GetVClosed() const override { return EffectiveClosed(1) ? 1 : 0; }

    /// Points by which the window moves at span `span` of a direction (the
    /// first: from point 0); -1 outside the last evaluation's spans.
    int GetSpanAdvance(int direction, int span) const;
    int WrapU(int index) const { return index >= mPointCount[0] ? index - mPointCount[0] : index; }
    int WrapV(int index) const { return index >= mPointCount[1] ? index - mPointCount[1] : index; }
    /// The weight of a control point; 1 without weights.
    double GetWeight(int column, int row) const;

protected:
    bool BuildUBasis() override { return BuildSpans(0); }
    bool BuildVBasis() override { return BuildSpans(1); }
    bool BuildProductTable() override { return BuildVertexProducts(mProducts, 0); }
    bool BuildUDerivativeTable() override { return BuildVertexProducts(mUDerivativeProducts, 1); }
    bool BuildVDerivativeTable() override { return BuildVertexProducts(mVDerivativeProducts, 2); }
    bool BuildWeightSums() override;
    void EvaluateGrid() override;
    [[nodiscard]] bool FillWeightMap(FbxSparseMatrix* weights) override;
    int ComputeCount(int direction) override;

private:
    bool EffectiveClosed(int direction) const;
    /// The knots a direction reads: points + order when open, points +
    /// 2 x order - 1 when closed.
    int UsedKnotCount(int direction) const;
    bool BuildSpans(int direction);
    bool BuildVertexProducts(FbxArray<double>& table, int kind);
    /// The sixteen window weights of output vertex (row, column).
    void WindowWeights(int row, int column, double* out) const;

    double* mWeights = nullptr;
    double* mWork = nullptr;
    /// W, dW/du, dW/dv per output vertex.
    FbxArray<double> mWeightSums;
    double* mExtra[2] = {nullptr, nullptr};
    double* mKnots[2] = {nullptr, nullptr};
    int mKnotCount[2] = {0, 0};
    FbxArray<int> mAdvances[2];
    /// Per output sample of a direction: the knot offset of its span (its
    /// window's first point).
    FbxArray<int> mSampleOffsets[2];
};

/// A NURBS evaluator for the two orders; null when memory runs out.
FbxNurbsEvaluator* FbxCreateNurbsEvaluator(int uOrder, int vOrder);

/// Knot intervals [t_i, t_i+1] longer than 1e-8 for i from order - 1 to
/// knotCount - order - 1; 0 for null knots or an empty range.
int FbxCountKnotSpans(const double* knots, int knotCount, int order);
/// The B-spline basis function N(i, order) at x over `knotCount` knots, a
/// function needing a knot past the last being 0; and its derivative.
double FbxBSplineBasis(double x, int i, int order, const double* knots, int knotCount);
double FbxBSplineBasisDerivative(double x, int i, int order, const double* knots, int knotCount);

}  // namespace orvan
