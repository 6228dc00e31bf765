/*
 * Gathers runs of values from elements a fixed stride apart and lays them back to back. The
 * constructor settles the layout once, and Packed and Fill only read it afterwards. When the
 * elements touch, Packed hands out the block itself; otherwise Fill turns value indexes into
 * element positions and copies a partial head, whole elements and a partial tail.
 */
#include "io/fbx/array_source.h"

#include <cstring>

namespace orvan {
namespace {

// Whole elements of a size known at compile time, copied without a call per
// element.
template <int64_t kBytes>
unsigned char* CopyElements(const unsigned char* from, int64_t stride, int64_t elements, unsigned char* to) {
    for (int64_t e = 0; e < elements; ++e, from += stride, to += kBytes) std::memcpy(to, from, kBytes);
    return to;
}

}  // namespace

FbxArraySource::~FbxArraySource() = default;

FbxStridedArraySource::FbxStridedArraySource(const void* data, int32_t valuesPerElement, int64_t stride,
                                             int32_t width)
    : mData(static_cast<const unsigned char*>(data)),
      mValuesPerElement(valuesPerElement > 0 ? valuesPerElement : 1),
      mStride(stride),
      mWidth(width > 0 ? width : 1) {
    // Both factors are at least 1 by now and 64-bit, so the product is neither zero nor
    // overflowing.
    if (mStride == 0) mStride = mValuesPerElement * mWidth;
}

const void* FbxStridedArraySource::Packed() const {
    return mStride == mValuesPerElement * mWidth ? mData : nullptr;
}

void FbxStridedArraySource::Fill(int64_t first, int64_t count, void* out) const {
    // The output stays untouched here, not zeroed.
    if (!mData || count <= 0) return;
    unsigned char* to = static_cast<unsigned char*>(out);
    const int64_t elementBytes = mValuesPerElement * mWidth;
    if (mStride == elementBytes) {
        std::memcpy(to, mData + first * mWidth, static_cast<size_t>(count * mWidth));
        return;
    }
    // With 3 values per element, first 4 and count 7 take two values of element 1, all of element
    // 2 and two of element 3.
    int64_t element = first / mValuesPerElement;
    int64_t value = first % mValuesPerElement;
    // A first element entered part way.
    if (value != 0) {
        // Capped by count, since a run may also end inside this element.
        const int64_t n = mValuesPerElement - value < count ? mValuesPerElement - value : count;
        std::memcpy(to, mData + element * mStride + value * mWidth, static_cast<size_t>(n * mWidth));
        to += n * mWidth;
        count -= n;
        ++element;
    }
    const int64_t whole = count / mValuesPerElement;
    const unsigned char* from = mData + element * mStride;
    switch (elementBytes) {
        case 8: to = CopyElements<8>(from, mStride, whole, to); break;
        case 16: to = CopyElements<16>(from, mStride, whole, to); break;
        case 24: to = CopyElements<24>(from, mStride, whole, to); break;
        case 32: to = CopyElements<32>(from, mStride, whole, to); break;
        default:
            for (int64_t e = 0; e < whole; ++e, from += mStride, to += elementBytes)
                std::memcpy(to, from, static_cast<size_t>(elementBytes));
            break;
    }
    // A last element left part way.
    const int64_t rest = count - whole * mValuesPerElement;
    // Addressed from the element index, because CopyElements advances only its own copy of the
    // pointer.
    if (rest > 0) std::memcpy(to, mData + (element + whole) * mStride, static_cast<size_t>(rest * mWidth));
}

}  // namespace orvan
