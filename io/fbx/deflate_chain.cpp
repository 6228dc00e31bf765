// Walks the block structure of a raw DEFLATE stream to reopen its last block,
// so that independently compressed pieces can be joined into one stream.

#include "io/fbx/deflate_chain.h"

#include <cstring>

namespace orvan {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bit reader loads little-endian words");

constexpr int kMaxCodeBits = 15;
// Codes up to this length are found with one table look-up; longer ones
// (rare by construction: they stand for the rarest symbols) are walked bit
// by bit.
constexpr int kTableBits = 10;
constexpr int kMaxSymbols = 320;

const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

/// Reads bits least significant first; bytes past the end read as zeros, and
/// the position may run past the end, which the walker checks.
class BitWalk {
public:
    BitWalk(const uint8_t* data, size_t size)
        : mData(data), mSize(size), mPos(0), mLimit(uint64_t{size} * 8) {}

    /// At least 57 valid bits from the position on.
    uint64_t Peek() const {
        const size_t byte = static_cast<size_t>(mPos >> 3);
        uint64_t word = 0;
        if (byte + 8 <= mSize) {
            std::memcpy(&word, mData + byte, 8);
        } else {
            for (size_t i = 0; i < 8 && byte + i < mSize; ++i) word |= uint64_t{mData[byte + i]} << (8 * i);
        }
        return word >> (mPos & 7);
    }
    uint32_t Bits(int count) {
        const uint32_t value = static_cast<uint32_t>(Peek() & ((uint64_t{1} << count) - 1));
        mPos += static_cast<uint64_t>(count);
        return value;
    }
    void Skip(int count) { mPos += static_cast<uint64_t>(count); }
    void AlignToByte() { mPos = (mPos + 7) & ~uint64_t{7}; }
    uint64_t Position() const { return mPos; }
    void SetPosition(uint64_t position) { mPos = position; }
    bool Overrun() const { return mPos > mLimit; }

private:
    const uint8_t* mData;
    size_t mSize;
    uint64_t mPos;
    uint64_t mLimit;
};

/// A canonical Huffman code: a look-up table for the short codes (entry =
/// symbol << 4 | length, 0 for none) and the counts and sorted symbols for
/// the bit-by-bit walk.
struct HuffmanCode {
    uint16_t mTable[1 << kTableBits];
    uint16_t mCount[kMaxCodeBits + 1];
    uint16_t mSymbol[kMaxSymbols];
};

bool BuildCode(HuffmanCode& code, const uint8_t* lengths, int symbols) {
    std::memset(code.mCount, 0, sizeof code.mCount);
    for (int s = 0; s < symbols; ++s) ++code.mCount[lengths[s]];
    code.mCount[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        left <<= 1;
        left -= code.mCount[len];
        if (left < 0) return false;  // over-subscribed
    }
    uint16_t offset[kMaxCodeBits + 2];
    uint32_t next[kMaxCodeBits + 1];
    offset[1] = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len)
        offset[len + 1] = static_cast<uint16_t>(offset[len] + code.mCount[len]);
    uint32_t value = 0;
    next[0] = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        value = (value + code.mCount[len - 1]) << 1;
        next[len] = value;
    }
    std::memset(code.mTable, 0, sizeof code.mTable);
    for (int s = 0; s < symbols; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        code.mSymbol[offset[len]++] = static_cast<uint16_t>(s);
        const uint32_t canonical = next[len]++;
        if (len > kTableBits) continue;
        // The stream holds codes most significant bit first.
        uint32_t reversed = 0;
        for (int b = 0; b < len; ++b) reversed |= ((canonical >> b) & 1u) << (len - 1 - b);
        const uint16_t entry = static_cast<uint16_t>(s << 4 | len);
        for (uint32_t i = reversed; i < (1u << kTableBits); i += 1u << len) code.mTable[i] = entry;
    }
    return true;
}

/// The next symbol, or -1 for a code the table does not hold.
int Decode(const HuffmanCode& code, BitWalk& walk) {
    const uint16_t entry = code.mTable[walk.Peek() & ((1u << kTableBits) - 1)];
    if (entry != 0) {
        walk.Skip(entry & 15);
        return entry >> 4;
    }
    int value = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        value |= static_cast<int>(walk.Bits(1));
        const int count = code.mCount[len];
        if (value - first < count) return code.mSymbol[index + value - first];
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return -1;
}

bool SkipSymbols(BitWalk& walk, const HuffmanCode& literals, const HuffmanCode& distances) {
    constexpr uint64_t kMask = (1u << kTableBits) - 1;
    for (;;) {
        if (walk.Overrun()) return false;
        // One load serves several symbols: a run of short literals (at most
        // 5 x 10 bits), or a whole match (at most 10 + 5 + 10 + 13 bits);
        // the walker stays well inside the 57 bits of the word.
        const uint64_t word = walk.Peek();
        unsigned used = 0;
        uint16_t entry = literals.mTable[word & kMask];
        while (entry != 0 && (entry >> 4) < 256 && used <= 40) {
            used += entry & 15u;
            entry = literals.mTable[(word >> used) & kMask];
        }
        if (used != 0) {
            walk.Skip(static_cast<int>(used));
            continue;
        }
        if (entry != 0) {
            const int symbol = entry >> 4;
            used = entry & 15u;
            if (symbol == 256) {
                walk.Skip(static_cast<int>(used));
                return true;
            }
            const int length = symbol - 257;
            if (length >= 29) return false;
            used += kLengthExtra[length];
            const uint16_t far = distances.mTable[(word >> used) & kMask];
            if (far != 0) {
                const int distance = far >> 4;
                if (distance >= 30) return false;
                walk.Skip(static_cast<int>(used + (far & 15u) + kDistanceExtra[distance]));
                continue;
            }
            walk.Skip(static_cast<int>(used));
        } else {
            // A literal or length code longer than the table.
            const int symbol = Decode(literals, walk);
            if (walk.Overrun() || symbol < 0) return false;
            if (symbol < 256) continue;
            if (symbol == 256) return true;
            const int length = symbol - 257;
            if (length >= 29) return false;
            walk.Skip(kLengthExtra[length]);
        }
        const int distance = Decode(distances, walk);
        if (distance < 0 || distance >= 30) return false;
        walk.Skip(kDistanceExtra[distance]);
    }
}

bool ReadDynamicCodes(BitWalk& walk, HuffmanCode& literals, HuffmanCode& distances) {
    const int literalCount = static_cast<int>(walk.Bits(5)) + 257;
    const int distanceCount = static_cast<int>(walk.Bits(5)) + 1;
    const int lengthCount = static_cast<int>(walk.Bits(4)) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;
    uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < lengthCount; ++i) lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(walk.Bits(3));
    HuffmanCode lengthCode;
    if (!BuildCode(lengthCode, lengths, 19)) return false;
    std::memset(lengths, 0, 19);
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = Decode(lengthCode, walk);
        if (symbol < 0 || walk.Overrun()) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t repeated = 0;
        int times;
        if (symbol == 16) {
            if (i == 0) return false;
            repeated = lengths[i - 1];
            times = 3 + static_cast<int>(walk.Bits(2));
        } else if (symbol == 17) {
            times = 3 + static_cast<int>(walk.Bits(3));
        } else {
            times = 11 + static_cast<int>(walk.Bits(7));
        }
        if (i + times > total) return false;
        while (times-- > 0) lengths[i++] = repeated;
    }
    if (lengths[256] == 0) return false;
    return BuildCode(literals, lengths, literalCount) &&
           BuildCode(distances, lengths + literalCount, distanceCount);
}

void BuildFixedCodes(HuffmanCode& literals, HuffmanCode& distances) {
    uint8_t lengths[288];
    for (int s = 0; s < 144; ++s) lengths[s] = 8;
    for (int s = 144; s < 256; ++s) lengths[s] = 9;
    for (int s = 256; s < 280; ++s) lengths[s] = 7;
    for (int s = 280; s < 288; ++s) lengths[s] = 8;
    (void)BuildCode(literals, lengths, 288);  // a complete code by definition
    for (int s = 0; s < 30; ++s) lengths[s] = 5;
    (void)BuildCode(distances, lengths, 30);  // incomplete but never over-subscribed
}

}  // namespace

bool FbxDeflateMakeNonFinal(uint8_t* data, size_t* size, size_t capacity) {
    if (!data || !size || *size == 0 || *size > capacity) return false;
    const size_t length = *size;
    BitWalk walk(data, length);
    HuffmanCode literals;
    HuffmanCode distances;
    bool fixedBuilt = false;
    uint64_t lastHeader = 0;
    for (;;) {
        lastHeader = walk.Position();
        const uint32_t final = walk.Bits(1);
        const uint32_t type = walk.Bits(2);
        if (walk.Overrun()) return false;
        if (type == 0) {
            walk.AlignToByte();
            const uint64_t byte = walk.Position() >> 3;
            if (byte + 4 > length) return false;
            const uint32_t stored = data[byte] | uint32_t{data[byte + 1]} << 8;
            const uint32_t check = data[byte + 2] | uint32_t{data[byte + 3]} << 8;
            if ((stored ^ check) != 0xFFFFu) return false;
            walk.SetPosition((byte + 4 + stored) * 8);
        } else if (type == 1) {
            // The fixed codes are built once per walk, and only when used.
            if (!fixedBuilt) {
                BuildFixedCodes(literals, distances);
                fixedBuilt = true;
            }
            if (!SkipSymbols(walk, literals, distances)) return false;
        } else if (type == 2) {
            // A dynamic block builds its codes over the fixed ones.
            if (!ReadDynamicCodes(walk, literals, distances)) return false;
            fixedBuilt = false;
            if (!SkipSymbols(walk, literals, distances)) return false;
        } else {
            return false;
        }
        if (walk.Overrun()) return false;
        if (final) break;
    }
    const uint64_t end = walk.Position();
    // The stream must end in its last byte: a piece with trailing bytes would
    // carry them into the middle of the joined stream.
    if ((end + 7) / 8 != length) return false;
    const unsigned used = static_cast<unsigned>(end & 7);
    const unsigned padding = used == 0 ? 0 : 8 - used;
    const size_t grown = length + (padding >= 3 ? 4 : 5);
    if (grown > capacity) return false;

    data[lastHeader >> 3] = static_cast<uint8_t>(data[lastHeader >> 3] & ~(1u << (lastHeader & 7)));
    if (used != 0) data[length - 1] = static_cast<uint8_t>(data[length - 1] & ((1u << used) - 1));
    // An empty stored block: header bits 000 (in the padding when it has
    // room, else in one more zero byte), then LEN 0 and NLEN 0xFFFF.
    size_t at = length;
    if (padding < 3) data[at++] = 0;
    data[at++] = 0x00;
    data[at++] = 0x00;
    data[at++] = 0xFF;
    data[at++] = 0xFF;
    *size = at;
    return true;
}

}  // namespace orvan
