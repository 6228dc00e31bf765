#pragma once

#include <cstdint>

namespace orvan {

/// The values of one array field, produced on demand rather than read from
/// one block of memory: a writer hands the file layer a source when the
/// stored values are a view of the scene's data (a stride, a complemented
/// index, an offset computed from two point sets), so that no copy of the
/// whole array is ever made.
///
/// The file layer asks for runs of values in any order and, during a split
/// compressed write, from several threads at once for disjoint runs: `Fill`
/// must read only data that stays put for the whole write, change nothing,
/// and allocate nothing.
class FbxArraySource {
public:
    virtual ~FbxArraySource();
    /// Stores values [first, first + count) packed, in the field's value type,
    /// at `out`, which has room for `count` of them.
    virtual void Fill(int64_t first, int64_t count, void* out) const = 0;
    /// All values as one packed block in memory, when that is what they are;
    /// null otherwise. The file layer then writes them without a copy.
    virtual const void* Packed() const { return nullptr; }
};

/// Makes the `values` values of `source`, each `width` bytes, in `buffer`
/// (room for `runBytes`) a run at a time, and hands each run to
/// `take(first, count, bytes)`; stops early when `take` answers false.
template <typename Take>
void FbxFillInRuns(const FbxArraySource& source, int64_t values, int64_t width, void* buffer, int64_t runBytes,
                   const Take& take) {
    const int64_t perRun = runBytes / width;
    for (int64_t first = 0; first < values; first += perRun) {
        const int64_t n = values - first < perRun ? values - first : perRun;
        source.Fill(first, n, buffer);
        if (!take(first, n, static_cast<const uint8_t*>(buffer))) return;
    }
}

/// Values `width` bytes wide taken from memory: elements of
/// `valuesPerElement` values, `stride` bytes apart (0: packed). Not aligned
/// for the value type necessarily; copied byte for byte.
class FbxStridedArraySource : public FbxArraySource {
public:
    FbxStridedArraySource(const void* data, int32_t valuesPerElement, int64_t stride, int32_t width);
    void Fill(int64_t first, int64_t count, void* out) const override;
    const void* Packed() const override;

private:
    const unsigned char* mData;
    int64_t mValuesPerElement;
    int64_t mStride;
    int64_t mWidth;
};

}  // namespace orvan
