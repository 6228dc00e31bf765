/*
 * Keeps the orders, counts, forms and knot vectors of a two-direction NURBS grid consistent with
 * each other. Index 0 is U and 1 is V throughout. Knot counts are computed from count, order and
 * form rather than stored, so the orders have to be set before InitKnots sizes the vectors. A copy
 * follows the same path: settings first, then InitKnots, then CopyKnots.
 */
#include "geometry/nurbs_grid.h"

#include <climits>
#include <cstdint>
#include <cmath>

#include "geometry/nurbs_curve.h"

namespace orvan {

int FbxGridPointCount(int uCount, int vCount) {
    if (uCount < 0 || vCount < 0) return -1;
    // Dividing first avoids the overflow: for 65536 x 32768, INT_MAX / 65536 is 32767, which 32768
    // exceeds, so -1 comes back.
    if (uCount != 0 && vCount > INT_MAX / uCount) return -1;
    return uCount * vCount;
}

bool FbxHasRationalWeights(const FbxVector4* points, int count) {
    for (int i = 0; i < count; ++i)
        if (std::fabs(points[i][3] - 1.0) > 1e-6) return true;
    return false;
}

void FbxNurbsGrid::Reset() {
    for (int d = 0; d < 2; ++d) {
        mKnots[d].Clear();
        mOrder[d] = 0;
        mCount[d] = 0;
        mStep[d] = 0;
        mForm[d] = 2;
    }
    mSurfaceMode = 4;
    mFlipUV = false;
    mFlipClusterIndices = false;
}

void FbxNurbsGrid::SetOrder(int uOrder, int vOrder) {
    mOrder[0] = uOrder;
    mOrder[1] = vOrder;
    for (int d = 0; d < 2; ++d) FbxResizeKnotVector(mKnots[d], KnotCount(d));
}

bool FbxNurbsGrid::InitKnots(int uCount, int uForm, int vCount, int vForm) {
    mCount[0] = uCount;
    mCount[1] = vCount;
    mForm[0] = uForm;
    mForm[1] = vForm;
    bool made = true;
    for (int d = 0; d < 2; ++d) {
        mKnots[d].Clear();
        const int count = KnotCount(d);
        if (count > 0 && !mKnots[d].Resize(count)) made = false;
    }
    // One direction may have succeeded; dropping both keeps the pair from being half made. The new
    // counts and forms stay stored.
    if (!made) {
        mKnots[0].Clear();
        mKnots[1].Clear();
    }
    return made;
}

int FbxNurbsGrid::KnotCount(int direction) const {
    return FbxNurbsKnotCount(mCount[direction], mOrder[direction], mForm[direction] == 0, mForm[direction] == 1);
}

int FbxNurbsGrid::SpanCount(int direction, bool hasPoints) const {
    if (!hasPoints) return -1;
    return FbxNurbsSpanCount(mCount[direction], mOrder[direction], mForm[direction] == 0, mForm[direction] == 1);
}

int FbxNurbsGrid::UsableKnotCount(int direction) const {
    const int count = KnotCount(direction);
    const int held = mKnots[direction].GetCount();
    // The computed count and the held length can differ, so loops bounded by the smaller one stay
    // inside the array. A negative count becomes 0.
    return count < held ? (count < 0 ? 0 : count) : held;
}

bool FbxNurbsGrid::KnotsValid() const {
    for (int d = 0; d < 2; ++d) {
        const int count = UsableKnotCount(d);
        const int order = mOrder[d];
        const FbxArray<double>& knots = mKnots[d];
        // The 64-bit subtraction cannot overflow for an extreme order. A window spans order + 1
        // knots: with order 4 and 8 knots, i runs from 0 to 3, and a fifth equal knot makes
        // repeats 5, which fails.
        for (int i = 0; i < count && i <= int64_t{count} - order - 1; ++i) {
            int repeats = 1;
            for (int next = i + 1; next <= i + order && next < count; ++next) {
                if (knots[next] < knots[i]) return false;
                if (knots[next] - knots[i] < 1e-6) ++repeats;
            }
            if (repeats > order) return false;
        }
    }
    return true;
}

void FbxNurbsGrid::CopySettings(const FbxNurbsGrid& other) {
    mFlipUV = other.mFlipUV;
    mFlipClusterIndices = other.mFlipClusterIndices;
    mSurfaceMode = other.mSurfaceMode;
    for (int d = 0; d < 2; ++d) {
        mOrder[d] = other.mOrder[d];
        mStep[d] = other.mStep[d];
    }
}

void FbxNurbsGrid::CopyKnots(const FbxNurbsGrid& other) {
    for (int d = 0; d < 2; ++d) {
        const int mine = UsableKnotCount(d);
        const int theirs = other.UsableKnotCount(d);
        const int count = mine < theirs ? mine : theirs;
        for (int i = 0; i < count; ++i) mKnots[d][i] = other.mKnots[d][i];
    }
}

}  // namespace orvan
