/*
 * Stores bits in a heap block that grows when a bit past its end is set or reset. Both writers
 * pass through one growth step, which zeroes new bytes, so queries need only check against the
 * block's size. Searches scan from the given bit or from an end and return kNotFound when they run
 * out.
 */
#include "core/bit_vector.h"

#include <climits>
#include <cstring>

#include "core/alloc.h"

namespace orvan {

// The added byte covers a partial last one: 10 bits ask for 10 / 8 + 1 = 2 bytes.
FbxBitVector::FbxBitVector(uint32_t bitCount) : mData(nullptr), mSize(0) {
    // Without memory the vector starts empty, as GetSize tells.
    if (bitCount != 0) (void)Resize(static_cast<int32_t>(bitCount / 8 + 1));
}

FbxBitVector::~FbxBitVector() {
    Clear();
}

void FbxBitVector::Clear() {
    FbxFree(mData);
    mData = nullptr;
    mSize = 0;
}

bool FbxBitVector::Resize(int32_t bytes) {
    // The remainder added next is at most 3, so this bound keeps the sum from overflowing.
    if (bytes < 0 || bytes > INT_MAX - 3) return false;
    bytes += bytes % 4;
    if (bytes < 4) bytes = 4;
    uint8_t* data = static_cast<uint8_t*>(FbxRealloc(mData, static_cast<size_t>(bytes)));
    if (!data) return false;  // the old bits stay
    // Reallocation leaves added bytes undefined, and they must read as clear. A smaller request
    // cuts the block and skips this.
    if (bytes > mSize) std::memset(data + mSize, 0, static_cast<size_t>(bytes - mSize));
    mData = data;
    mSize = bytes;
    return true;
}

void FbxBitVector::SetAll(bool value) {
    if (mData) std::memset(mData, value ? 0xFF : 0x00, static_cast<size_t>(mSize));
}

bool FbxBitVector::Test(uint32_t bit) const {
    return mData && bit / 8 < static_cast<uint32_t>(mSize) && (mData[bit / 8] >> (bit % 8) & 1u);
}

bool FbxBitVector::EnsureByte(uint32_t byteIndex) {
    if (mData && byteIndex < static_cast<uint32_t>(mSize)) return true;
    // Callers pass bit / 8, at most 536870911, so the signed conversion holds. Resize is reached
    // only for a byte past the end, so it never shrinks here.
    return Resize(static_cast<int32_t>(byteIndex + 1));
}

bool FbxBitVector::Set(uint32_t bit) {
    if (!EnsureByte(bit / 8)) return false;
    mData[bit / 8] = static_cast<uint8_t>(mData[bit / 8] | (1u << (bit % 8)));
    return true;
}

// Clearing a bit past the end also allocates, so it can fail although that bit already reads as
// clear.
bool FbxBitVector::Reset(uint32_t bit) {
    if (!EnsureByte(bit / 8)) return false;
    mData[bit / 8] = static_cast<uint8_t>(mData[bit / 8] & ~(1u << (bit % 8)));
    return true;
}

uint32_t FbxBitVector::FindFirst() const {
    if (!mData) return kNotFound;
    for (int32_t i = 0; i < mSize; ++i) {
        if (!mData[i]) continue;
        for (uint32_t b = 0; b < 8; ++b)
            if (mData[i] >> b & 1u) return static_cast<uint32_t>(i) * 8 + b;
    }
    return kNotFound;
}

uint32_t FbxBitVector::FindLast() const {
    if (!mData) return kNotFound;
    for (int32_t i = mSize - 1; i >= 0; --i) {
        if (!mData[i]) continue;
        for (uint32_t b = 8; b-- > 0;)
            if (mData[i] >> b & 1u) return static_cast<uint32_t>(i) * 8 + b;
    }
    return kNotFound;
}

uint32_t FbxBitVector::FindNext(uint32_t bit) const {
    if (!mData || bit == kNotFound) return kNotFound;
    const uint64_t end = static_cast<uint64_t>(mSize) * 8;
    for (uint64_t i = static_cast<uint64_t>(bit) + 1; i < end; ++i) {
        if ((i & 7) == 0 && !mData[i / 8]) {
            // The loop's own increment adds the eighth step: from 8 to 15, then 16.
            i += 7;  // skip a clear byte
            continue;
        }
        if (mData[i / 8] >> (i % 8) & 1u) return static_cast<uint32_t>(i);
    }
    return kNotFound;
}

uint32_t FbxBitVector::FindPrevious(uint32_t bit) const {
    if (!mData || bit == 0 || bit == kNotFound) return kNotFound;
    // Resize never stores fewer than 4 bytes, so a present block keeps this subtraction above
    // zero.
    const uint64_t last = static_cast<uint64_t>(mSize) * 8 - 1;
    uint64_t i = static_cast<uint64_t>(bit) - 1;
    if (i > last) i = last;
    for (;; --i) {
        if (mData[i / 8] >> (i % 8) & 1u) return static_cast<uint32_t>(i);
        // The index is unsigned, so the end is tested before the decrement, which would wrap at 0.
        if (i == 0) break;
    }
    return kNotFound;
}

}  // namespace orvan
