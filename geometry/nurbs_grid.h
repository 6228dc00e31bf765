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

}  // namespace orvan
