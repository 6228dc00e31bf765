#pragma once

#include "core/fbx_array.h"
#include "core/vector.h"

namespace orvan {

class FbxSparseMatrix;

/// The kinds of patch piece a direction of a patch evaluator can take, in the
/// numbering of FbxPatch::EType.
enum FbxPatchType { eFbxPatchBezier = 0, eFbxPatchBezierQuadric = 1, eFbxPatchCardinal = 2, eFbxPatchBSpline = 3,
                    eFbxPatchLinear = 4 };

/// Samples a patch on a regular grid: per direction (0 = U, 1 = V) a cubic
/// basis matrix over uniform spans, a step count and a closed flag. Writes
/// positions and normals of every grid vertex into buffers the caller owns
/// (row after row along V, U fastest within a row) and, when asked, the
/// weight of every control point at every vertex into a sparse matrix.
/// Made by FbxCreatePatchEvaluator, released by FbxDestroySurfaceEvaluator;
/// control points and output buffers are borrowed.
class FbxSurfaceEvaluator {
public:
    FbxSurfaceEvaluator();
    virtual ~FbxSurfaceEvaluator();
    FbxSurfaceEvaluator(const FbxSurfaceEvaluator&) = delete;
    FbxSurfaceEvaluator& operator=(const FbxSurfaceEvaluator&) = delete;

    /// Fills the output buffers (and `weights`, when given: row = control
    /// point, column = vertex) for the grid. False, with the buffers and the
    /// matrix in an unknown state, when there are no vertices, a buffer or
    /// the points are missing, memory runs out or the matrix is too small.
    [[nodiscard]] virtual bool Evaluate(FbxSparseMatrix* weights);

    /// 1 wraps the direction around (the points after the last are the first
    /// ones again); anything else is open.
    virtual void SetUClosed(int closed);
    virtual void SetVClosed(int closed);
    /// Samples per control-point interval.
    virtual void SetUStep(int step);
    virtual void SetVStep(int step);
    /// The closed flags the grid is built with (callers read them back to
    /// know which seams the vertex grid wraps).
    virtual int GetUClosed() const { return mClosed[0] == 1 ? 1 : 0; }
    virtual int GetVClosed() const { return mClosed[1] == 1 ? 1 : 0; }

    /// Whether a border line of control points is one repeated point (a
    /// pole), within 1e-8 on each axis.
    bool IsUStartCollapsed();
    bool IsUEndCollapsed();
    bool IsVStartCollapsed();
    bool IsVEndCollapsed();

    /// The buffers the evaluation writes x, y and z of: GetUCount() x
    /// GetVCount() entries each.
    void SetOutputPoints(FbxVector4* points) { mOutputPoints = points; }
    void SetOutputNormals(FbxVector4* normals) { mOutputNormals = normals; }
    /// Output vertices along the direction; 0 when the grid cannot be
    /// sampled (fewer points than the order, an order above 4, a step
    /// below 1).
    virtual int GetUCount() { return CachedCount(0); }
    virtual int GetVCount() { return CachedCount(1); }

    /// A cardinal basis of that tension (1 is Catmull-Rom); answers 1.
    int SetUTension(double tension) { return SetTension(0, tension); }
    int SetVTension(double tension) { return SetTension(1, tension); }
    /// Borrows uCount x vCount points, U fastest; answers 0.
    virtual int SetControlPoints(FbxVector4* points, int uCount, int vCount);
    /// Extra arrays of a derived evaluator; `count` is their length in
    /// doubles where it matters. No effect here; answers 0.
    virtual int SetData(int kind, double* data, int count = 0);

    /// Basis, order and advance of one patch type, and step 4; a type
    /// outside 0..4 changes nothing.
    void SetUPatchType(int type) { SetPatchType(0, type); }
    void SetVPatchType(int type) { SetPatchType(1, type); }
    /// Sixteen doubles row by row, row k the coefficients of basis k as
    /// (t^3, t^2, t, 1).
    void SetUBasisMatrix(const double* matrix) { SetBasisMatrix(0, matrix); }
    void SetVBasisMatrix(const double* matrix) { SetBasisMatrix(1, matrix); }
    void SetUOrder(int order) { SetOrder(0, order); }
    void SetVOrder(int order) { SetOrder(1, order); }
    void SetUAdvance(int advance) { SetAdvance(0, advance); }
    void SetVAdvance(int advance) { SetAdvance(1, advance); }

    /// The U and V tangents of output vertex `index` from the last
    /// evaluation; (0, 0, 0, 0) outside the grid.
    FbxVector4 GetUTangent(int index) const { return TangentAt(0, index); }
    FbxVector4 GetVTangent(int index) const { return TangentAt(1, index); }

protected:
    /// Per-direction sample tables; false when memory runs out.
    virtual bool BuildUBasis() { return BuildPatchBasis(0); }
    virtual bool BuildVBasis() { return BuildPatchBasis(1); }
    /// The sixteen products of every sample pair (positions, U and V
    /// derivatives).
    virtual bool BuildProductTable();
    virtual bool BuildUDerivativeTable();
    virtual bool BuildVDerivativeTable();
    /// Rational weight sums; nothing for a patch.
    virtual bool BuildWeightSums() { return true; }
    virtual void EvaluateGrid();
    /// False when a value cannot be added (memory, or a matrix too small).
    [[nodiscard]] virtual bool FillWeightMap(FbxSparseMatrix* weights);

    /// Turns the sixteen window positions (4q + p) into control-point
    /// indices and weights: the products, times the point weights when
    /// given. Answers 16.
    int GatherWindowWeights(const int* columns, const int* rows, const double* products,
                            const double* pointWeights, double* outWeights, int* outIndices) const;
    /// Adds the non-zero weights of one vertex to the matrix, window order.
    [[nodiscard]] bool AddWindowWeights(FbxSparseMatrix* weights, const double* values, const int* indices,
                                        int vertex) const;

    /// The count formula of a patch direction, uncached.
    virtual int ComputeCount(int direction);
    int CachedCount(int direction);
    void ClearCounts() { mCachedCount[0] = mCachedCount[1] = 0; }
    /// Normals of the vertices on collapsed borders from the neighbouring
    /// tangents, after the grid is evaluated.
    void FixCollapsedEdgeNormals();
    void AnalyzeCollapsedEdges();
    FbxVector4 TangentAt(int direction, int index) const;

    void SetPatchType(int direction, int type);
    void SetBasisMatrix(int direction, const double* matrix);
    void SetOrder(int direction, int order);
    void SetAdvance(int direction, int advance);
    int SetTension(int direction, double tension);
    bool BuildPatchBasis(int direction);
    bool BuildPatchProducts(FbxArray<double>& table, int kind);

    int mClosed[2];
    int mOrder[2];
    int mStep[2];
    int mAdvance[2];
    /// 0 until computed; cleared by every setter that changes it.
    int mCachedCount[2];
    /// Spans of each direction as the last count computed them.
    int mSpanCount[2];
    FbxVector4* mOutputPoints;
    FbxVector4* mOutputNormals;
    double mTension[2];
    FbxVector4* mControlPoints;
    int mPointCount[2];
    /// Four doubles per output vertex.
    FbxArray<double> mTangents[2];
    bool mTablesDirty;
    bool mEdgeAnalysisPending;
    /// U start, U end, V start, V end.
    bool mCollapsed[4];
    double mBasis[2][16];
    double mDerivative[2][12];
    /// A basis was given (by a patch type, a tension or a matrix).
    bool mBasisSet[2];
    /// Per sample of a direction: four basis values, then four derivatives.
    FbxArray<double> mSamples[2];
    FbxArray<double> mProducts;
    FbxArray<double> mUDerivativeProducts;
    FbxArray<double> mVDerivativeProducts;
    /// The vertex counts the grid was last evaluated with.
    int mGridCount[2];
    /// Vertex counts, point counts and closed flags the tables were built
    /// for: new points or flags can change the spans without a step set.
    int mTablesLayout[6];
};

/// A patch evaluator for the two patch types; null when memory runs out.
FbxSurfaceEvaluator* FbxCreatePatchEvaluator(int uType, int vType);
/// Destroys an evaluator of either class; null is ignored.
void FbxDestroySurfaceEvaluator(FbxSurfaceEvaluator* evaluator);

}  // namespace orvan
