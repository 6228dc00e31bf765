#include "writers/common/array_sources.h"

#include <cstddef>
#include <cstring>

#include "core/alloc.h"
#include "geometry/mesh.h"
#include "io/fbx/parallel_parts.h"

namespace orvan {

namespace {

constexpr int64_t kMarkBits = 64;  // as Mark, in the header, uses

// The lowest set bit of a non-zero word.
int LowestBit(uint64_t bits) {
    int at = 0;
#if defined(__GNUC__) || defined(__clang__)
    at = __builtin_ctzll(bits);
#else
    while (!(bits & 1u)) {
        bits >>= 1;
        ++at;
    }
#endif
    return at;
}

}  // namespace

FbxMarkedIndexSource::FbxMarkedIndexSource(const int32_t* values, int count)
    : mValues(values), mCount(values && count > 0 ? count : 0), mMarks(nullptr) {}

FbxMarkedIndexSource::~FbxMarkedIndexSource() {
    FbxFree(mMarks);
}

bool FbxMarkedIndexSource::Allocate() {
    FbxFree(mMarks);
    const size_t words = static_cast<size_t>((mCount + kMarkBits - 1) / kMarkBits);
    mMarks = static_cast<uint64_t*>(FbxCalloc(words > 0 ? words : 1, sizeof(uint64_t)));
    return mMarks != nullptr;
}

void FbxMarkedIndexSource::Fill(int64_t first, int64_t count, void* out) const {
    if (count <= 0 || !mValues) return;
    int32_t* to = static_cast<int32_t*>(out);
    std::memcpy(to, mValues + first, static_cast<size_t>(count) * sizeof(int32_t));
    const int64_t end = first + count;
    if (mMesh) {
        // The polygons lie in order: the one holding the run's first value
        // is found by halves, and those after it up to the run's end hold
        // the run's polygon ends.
        const int polygons = mMesh->GetPolygonCount();
        int low = 0, high = polygons;  // the first polygon starting after `first`
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (mMesh->GetPolygonVertexIndex(mid) <= first)
                low = mid + 1;
            else
                high = mid;
        }
        for (int p = low > 0 ? low - 1 : 0; p < polygons; ++p) {
            const int64_t start = mMesh->GetPolygonVertexIndex(p);
            if (start >= end) break;
            const int64_t size = mMesh->GetPolygonSize(p);
            const int64_t last = start + size - 1;
            if (size > 0 && last >= first && last < end && last < mCount) to[last - first] = ~to[last - first];
        }
        return;
    }
    if (!mMarks) return;
    // The values go out as they are, then the few marked ones in the run are
    // turned over, a word of marks at a time.
    for (int64_t word = first / kMarkBits; word <= (end - 1) / kMarkBits; ++word) {
        const int64_t base = word * kMarkBits;
        uint64_t bits = mMarks[word];
        if (base < first) bits &= ~uint64_t{0} << (first - base);
        if (end - base < kMarkBits) bits &= (uint64_t{1} << (end - base)) - 1;
        while (bits) {
            int32_t& value = to[base + LowestBit(bits) - first];
            value = ~value;
            bits &= bits - 1;
        }
    }
}

FbxPivotPointsSource::FbxPivotPointsSource(const FbxVector4* points, const FbxAffineMatrix& pivot, bool withW)
    : mPoints(points), mPivot(pivot), mWidth(withW ? 4 : 3) {}

void FbxPivotPointsSource::Fill(int64_t first, int64_t count, void* out) const {
    if (!mPoints) return;
    FbxFillByElement(first, count, mWidth, static_cast<double*>(out), [this](int64_t point, double* values) {
        // MultT copies w from the point, so the fourth value is the point's own.
        const FbxVector4 moved = mPivot.MultT(mPoints[point]);
        for (int64_t c = 0; c < mWidth; ++c) values[c] = moved.mData[c];
    });
}

bool FbxMarkPolygonEnds(const FbxMesh& mesh, FbxMarkedIndexSource& marks) {
    // Polygons as a mesh builds them, each starting where the one before
    // ends (an empty one included), need no marks: a run finds its ends by
    // itself, on the worker that fills it, rather than this thread marking
    // all of them first.
    // Each polygon is checked against the one before it alone, so a large
    // mesh's polygons are shared among the workers.
    const int polygons = mesh.GetPolygonCount();
    const int parts = FbxPassParts(static_cast<int64_t>(polygons) * static_cast<int64_t>(sizeof(FbxMeshPolygon)));
    bool inOrderOf[kFbxMaxParts] = {};
    FbxRunParts(parts, [&](int part) {
        const int end = static_cast<int>(FbxPartStart(polygons, part + 1, parts));
        int p = static_cast<int>(FbxPartStart(polygons, part, parts));
        int64_t next = 0;
        if (p > 0) next = static_cast<int64_t>(mesh.GetPolygonVertexIndex(p - 1)) + mesh.GetPolygonSize(p - 1);
        bool inOrder = true;
        for (; p < end && inOrder; ++p) {
            const int64_t size = mesh.GetPolygonSize(p);
            inOrder = mesh.GetPolygonVertexIndex(p) == next && size >= 0;
            next += size;
        }
        inOrderOf[part] = inOrder;
    });
    bool inOrder = true;
    for (int part = 0; part < parts; ++part) inOrder = inOrder && inOrderOf[part];
    if (inOrder) {
        marks.MarkPolygonEndsOf(mesh);
        return true;
    }
    if (!marks.Allocate()) return false;
    // Each end is found from the polygon's own start and size, so an empty
    // polygon or starts out of order mark nothing wrong and nothing outside
    // the array; two polygons ending on one vertex complement it once.
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const int64_t size = mesh.GetPolygonSize(p);
        const int64_t start = mesh.GetPolygonVertexIndex(p);
        if (size <= 0 || start < 0) continue;
        marks.Mark(start + size - 1);
    }
    return true;
}

}  // namespace orvan
