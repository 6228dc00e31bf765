#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/vector.h"

namespace orvan {

/// The description both NURBS surface classes keep over their control
/// points: per direction (0 = U, 1 = V) an order, a count, a display step, a
/// form (0 periodic, 1 closed, 2 open) and a knot vector, plus the surface
/// mode and the flip requests for the writers. A plain record owned by its
/// surface.
class FbxNurbsGrid {
public:
    FbxNurbsGrid() { Reset(); }

    /// Frees the knots and restores the defaults: orders 0, open forms,
    /// surface mode 4, no flips.
    void Reset();
    /// Knot vectors that exist follow the new orders (values kept where they
    /// fit, new ones 0), so they always hold what the knot counts say.
    void SetOrder(int uOrder, int vOrder);
    /// Stores counts and forms and gives both directions a zeroed knot
    /// vector of the knot count; false when memory runs out (no knots then).
    [[nodiscard]] bool InitKnots(int uCount, int uForm, int vCount, int vForm);
    int KnotCount(int direction) const;
    /// -1 when the surface has no control points.
    int SpanCount(int direction, bool hasPoints) const;
    /// The knots of a direction that are really there.
    int UsableKnotCount(int direction) const;
    double* Knots(int direction) const { return const_cast<double*>(mKnots[direction].GetArray()); }
    /// Knots never decrease, and no value (within 1e-6) repeats more than
    /// order times, in both directions.
    bool KnotsValid() const;
    /// Everything but the knots and counts, which the caller re-creates.
    void CopySettings(const FbxNurbsGrid& other);
    /// The knots that fit both vectors.
    void CopyKnots(const FbxNurbsGrid& other);

    int32_t mOrder[2];
    int32_t mCount[2];
    int32_t mStep[2];
    int32_t mForm[2];
    int32_t mSurfaceMode;
    bool mFlipUV;
    bool mFlipClusterIndices;

private:
    FbxArray<double> mKnots[2];
};

/// uCount x vCount as a control-point count; -1 when either is negative or
/// the product does not fit an int.
int FbxGridPointCount(int uCount, int vCount);

/// Any weight (fourth component) of the points differs from 1 by more than
/// 1e-6.
bool FbxHasRationalWeights(const FbxVector4* points, int count);

/// The form enum and the grid accessors both NURBS surface classes share,
/// declared in each class under its own enum name (`Form`) over its member
/// `mGrid`. Surface forms number the reverse of a curve's.
#define ORVAN_NURBS_GRID_MEMBERS(Form)                                                            \
    enum Form { ePeriodic = 0, eClosed = 1, eOpen = 2 };                                          \
    /** Knot vectors already made follow the new orders. */                                       \
    void SetOrder(int uOrder, int vOrder) { mGrid.SetOrder(uOrder, vOrder); }                      \
    void SetStep(int uStep, int vStep) {                                                           \
        mGrid.mStep[0] = uStep;                                                                    \
        mGrid.mStep[1] = vStep;                                                                    \
    }                                                                                              \
    void SetSurfaceMode(int mode) { mGrid.mSurfaceMode = mode; }                                   \
    void SetFlipUV(bool flip) { mGrid.mFlipUV = flip; }                                            \
    void SetFlipClusterIndices(bool flip) { mGrid.mFlipClusterIndices = flip; }                    \
    double* GetUKnotVector() const { return mGrid.Knots(0); }                                      \
    double* GetVKnotVector() const { return mGrid.Knots(1); }                                      \
    int GetUKnotCount() const { return mGrid.KnotCount(0); }                                       \
    int GetVKnotCount() const { return mGrid.KnotCount(1); }                                       \
    int GetUSpanCount() const { return mGrid.SpanCount(0, GetControlPointsCount() > 0); }          \
    int GetVSpanCount() const { return mGrid.SpanCount(1, GetControlPointsCount() > 0); }          \
    int GetUOrder() const { return mGrid.mOrder[0]; }                                              \
    int GetVOrder() const { return mGrid.mOrder[1]; }                                              \
    int GetUCount() const { return mGrid.mCount[0]; }                                              \
    int GetVCount() const { return mGrid.mCount[1]; }                                              \
    int GetUStep() const { return mGrid.mStep[0]; }                                                \
    int GetVStep() const { return mGrid.mStep[1]; }                                                \
    Form GetNurbsUType() const { return static_cast<Form>(mGrid.mForm[0]); }                       \
    Form GetNurbsVType() const { return static_cast<Form>(mGrid.mForm[1]); }                       \
    int GetSurfaceMode() const { return mGrid.mSurfaceMode; }                                      \
    bool GetFlipUV() const { return mGrid.mFlipUV; }                                               \
    bool GetFlipClusterIndices() const { return mGrid.mFlipClusterIndices; }

}  // namespace orvan
