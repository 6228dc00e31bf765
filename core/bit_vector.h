#pragma once

#include <cstdint>

namespace orvan {

/// Growable vector of bits, bit i in byte i / 8 at bit i % 8 (least
/// significant first). Setting or clearing a bit beyond the end grows the
/// storage; bits beyond it read as clear. A failed growth keeps the old
/// bits and is answered by false.
class FbxBitVector {
public:
    /// Query answer when no bit qualifies (all 32 bits set, -1 as signed).
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;

    /// Room for at least `bitCount` bits; nothing is allocated for 0.
    explicit FbxBitVector(uint32_t bitCount = 0);
    FbxBitVector(const FbxBitVector&) = delete;
    FbxBitVector& operator=(const FbxBitVector&) = delete;
    virtual ~FbxBitVector();

    /// Frees the bits; the vector is empty afterwards.
    void Clear();
    /// Grows to `bytes` plus its own two lowest bits, at least 4, new bytes
    /// cleared. False when the storage cannot be had (the vector is unchanged).
    [[nodiscard]] bool Resize(int32_t bytes);
    /// Every allocated byte becomes 0xFF or 0x00.
    void SetAll(bool value);
    bool Test(uint32_t bit) const;
    /// False when the vector had to grow and could not.
    bool Set(uint32_t bit);
    bool Reset(uint32_t bit);

    uint32_t FindFirst() const;
    uint32_t FindLast() const;
    /// The lowest set bit above `bit`; kNotFound for bit = kNotFound.
    uint32_t FindNext(uint32_t bit) const;
    /// The highest set bit below `bit`.
    uint32_t FindPrevious(uint32_t bit) const;

    const uint8_t* GetData() const { return mData; }
    int32_t GetSize() const { return mSize; }

private:
    bool EnsureByte(uint32_t byteIndex);

    uint8_t* mData;
    int32_t mSize;
};

}  // namespace orvan
