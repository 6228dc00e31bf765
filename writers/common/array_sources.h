#pragma once

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/vector.h"
#include "geometry/layer_element_array.h"
#include "io/fbx/array_source.h"

namespace orvan {

class FbxMesh;

/// The values of a layer element array lent under its read lock until the
/// view is unlocked or goes; an empty or unlendable array reads as no
/// values. The pointer stays put while the lock is held, so array sources
/// may read it from the compression workers.
template <typename T>
class FbxLockedLayerValues {
public:
    FbxLockedLayerValues() = default;
    explicit FbxLockedLayerValues(FbxLayerElementArrayTemplate<T>& array) { Lock(array); }
    ~FbxLockedLayerValues() { Unlock(); }
    FbxLockedLayerValues(const FbxLockedLayerValues&) = delete;
    FbxLockedLayerValues& operator=(const FbxLockedLayerValues&) = delete;

    /// Gives back what was lent before, then lends `array`'s values.
    void Lock(FbxLayerElementArrayTemplate<T>& array) {
        Unlock();
        mArray = &array;
        mCount = array.GetCount();
        if (mCount > 0) mData = array.GetLocked(eFbxLayerArrayReadLock);
        if (!mData) mCount = 0;
    }
    void Unlock() {
        if (mData) mArray->Release(&mData);
        mData = nullptr;
        mArray = nullptr;
        mCount = 0;
    }

    int Count() const { return mCount; }
    const T* Data() const { return mData; }

private:
    FbxLayerElementArrayTemplate<T>* mArray = nullptr;
    T* mData = nullptr;
    int mCount = 0;
};

/// Stores values [first, first + count) of an array of elements `width`
/// doubles wide (1 to 4) at `out`, with `make(element, values)` giving the
/// `width` values of one whole element. A run may start or end inside an
/// element, as the file layer cuts runs by bytes.
template <typename MakeElement>
void FbxFillByElement(int64_t first, int64_t count, int64_t width, double* out, const MakeElement& make) {
    int64_t element = first / width;
    int64_t skip = first % width;
    double values[4];
    while (count > 0) {
        if (skip == 0 && count >= width) {
            make(element, out);
            out += width;
            count -= width;
        } else {
            make(element, values);
            const int64_t n = width - skip < count ? width - skip : count;
            for (int64_t k = 0; k < n; ++k) out[k] = values[skip + k];
            out += n;
            count -= n;
            skip = 0;
        }
        ++element;
    }
}

/// Int values as a file stores them with some positions marked: the value
/// at a marked position is written complemented (~v), as the last vertex of
/// each polygon is. The marks are one bit a position, a thirty-second of the
/// values; the values themselves are read where they are.
class FbxMarkedIndexSource : public FbxArraySource {
public:
    /// `values` is borrowed and must stay put until the last write from the
    /// source; nothing is marked yet.
    FbxMarkedIndexSource(const int32_t* values, int count);
    ~FbxMarkedIndexSource() override;
    FbxMarkedIndexSource(const FbxMarkedIndexSource&) = delete;
    FbxMarkedIndexSource& operator=(const FbxMarkedIndexSource&) = delete;

    /// Makes the marks, all clear; false when memory runs out.
    [[nodiscard]] bool Allocate();
    /// Marks the last vertex of each polygon of `mesh` as it stands, without
    /// marks of its own: for a mesh whose polygons lie in order, each
    /// starting where the one before ends, whose ends a run finds by itself.
    /// The mesh is borrowed, and read wherever the values are.
    void MarkPolygonEndsOf(const FbxMesh& mesh) { mMesh = &mesh; }
    /// Marks `position`. A position outside the values, or one already
    /// marked, changes nothing: a value is complemented once at most.
    /// Inline: it is called once a polygon.
    void Mark(int64_t position) {
        if (!mMarks || position < 0 || position >= mCount) return;
        mMarks[position / 64] |= uint64_t{1} << (position % 64);
    }
    void Fill(int64_t first, int64_t count, void* out) const override;

private:
    const int32_t* mValues;
    int64_t mCount;
    uint64_t* mMarks;
    const FbxMesh* mMesh = nullptr;
};

/// Marks the last vertex of each polygon in `marks` (the mesh's polygon
/// vertices), which files store complemented: through the mesh itself when
/// its polygons lie in order, else in marks allocated for them; false when
/// memory runs out.
[[nodiscard]] bool FbxMarkPolygonEnds(const FbxMesh& mesh, FbxMarkedIndexSource& marks);

/// Points moved through a pivot, as files store them: x, y and z of each
/// point, followed by its w untouched when `withW`. The pivot is copied;
/// the points are borrowed and read where they are.
class FbxPivotPointsSource : public FbxArraySource {
public:
    FbxPivotPointsSource(const FbxVector4* points, const FbxAffineMatrix& pivot, bool withW);
    void Fill(int64_t first, int64_t count, void* out) const override;

private:
    const FbxVector4* mPoints;
    FbxAffineMatrix mPivot;
    int64_t mWidth;
};

}  // namespace orvan
