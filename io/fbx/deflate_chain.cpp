// Walks the block structure of a raw DEFLATE stream to reopen its last block,
// so that independently compressed pieces can be joined into one stream.

#include "io/fbx/deflate_chain.h"

#include <cstring>

namespace orvan {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bit reader loads little-endian words");

constexpr int kMaxCodeBits = 15;
constexpr int kMaxSymbols = 288;
// First-level table widths. Longer codes go through a second-level table
// sized for the codes under their prefix; they stand for the rarest symbols.
constexpr int kLiteralBits = 11;
constexpr int kDistanceBits = 8;
constexpr int kLengthCodeBits = 7;  // code length codes have at most 7 bits
// Room for the second-level tables. One of 2^c entries that its codes fill
// holds at least c + 1 of them, and only the last table of an incomplete code
// may be left part empty, so 286 literal/length codes need at most
// 286 * 16 / 5 + 16 entries beyond the first level and 30 distance codes
// 30 * 128 / 8 + 128.
constexpr int kLiteralTableSize = (1 << kLiteralBits) + 940;
constexpr int kDistanceTableSize = (1 << kDistanceBits) + 610;

// A table entry: the bits the walk skips for it in the low 6 bits (the code
// and, for a length or distance, its extra bits), and flags.
constexpr uint32_t kSkipMask = 63;
constexpr uint32_t kLiteral = 1u << 31;
// End of block, a second-level table, or no symbol at all (a code the
// stream's lengths leave unassigned, or a length or distance DEFLATE does
// not define); a second-level link keeps its offset from bit 8 on and its
// width in the low bits.
constexpr uint32_t kSpecial = 1u << 30;
constexpr uint32_t kSubtable = 1u << 29;
constexpr uint32_t kEndOfBlock = 1u << 28;
constexpr uint32_t kNoSymbol = kSpecial;

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

/// Reads bits least significant first from a 64-bit buffer topped up with
/// one unaligned load; bytes past the end read as zeros, and the position may
/// run past the end, which the walker checks.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    /// Tops the buffer up to at least 56 bits. Bits above the count are the
    /// stream's own next bits (or zeros), so loading them again is harmless.
    /// False once the reader is more than 8 bytes past the end, which no
    /// whole stream needs, so that a walk over zeros stops.
    bool Refill() {
        if (mNext + 8 <= mSize) {
            uint64_t word;
            std::memcpy(&word, mData + mNext, 8);
            mBuf |= word << mCount;
            mNext += (63 - mCount) >> 3;
            mCount |= 56;
            return true;
        }
        for (; mCount < 56; mCount += 8, ++mNext)
            if (mNext < mSize) mBuf |= uint64_t{mData[mNext]} << mCount;
        return mNext <= mSize + 8;
    }
    /// The next bits; at least as many as Refill() left, less those skipped.
    uint64_t Peek() const { return mBuf; }
    /// Skips the bits of a table entry, which the buffer must hold.
    void Consume(uint32_t entry) {
        mBuf >>= entry & kSkipMask;
        mCount -= entry & kSkipMask;
    }
    uint32_t Bits(unsigned count) {
        if (mCount < count) Refill();  // past the end it reads zeros, which Overrun() tells
        const uint32_t value = static_cast<uint32_t>(mBuf & ((uint64_t{1} << count) - 1));
        mBuf >>= count;
        mCount -= count;
        return value;
    }
    uint64_t Position() const { return uint64_t{mNext} * 8 - mCount; }
    void SkipToByte(uint64_t byte) {
        mNext = static_cast<size_t>(byte);
        mBuf = 0;
        mCount = 0;
    }
    bool Overrun() const { return Position() > uint64_t{mSize} * 8; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mNext = 0;     // the next byte to load
    uint64_t mBuf = 0;    // the next bits of the stream, from bit 0 on
    unsigned mCount = 0;  // how many bits of mBuf are loaded and not yet skipped
};

uint32_t ReverseBits(uint32_t code, int length) {
    code = ((code & 0x5555u) << 1) | ((code >> 1) & 0x5555u);
    code = ((code & 0x3333u) << 2) | ((code >> 2) & 0x3333u);
    code = ((code & 0x0F0Fu) << 4) | ((code >> 4) & 0x0F0Fu);
    code = ((code & 0x00FFu) << 8) | ((code >> 8) & 0x00FFu);
    return code >> (16 - length);
}

/// Fills `table` for the canonical code of `lengths`: 2^rootBits first-level
/// entries indexed by the next bits of the stream, then the second-level
/// tables. The entry of symbol s is `base[s]` plus its code length. False
/// for an over-subscribed code; an incomplete one is kept, its unassigned
/// codes read as kNoSymbol.
bool BuildTable(uint32_t* table, int rootBits, int capacity, const uint8_t* lengths, int symbols,
                const uint32_t* base) {
    int count[kMaxCodeBits + 1] = {};
    for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        left = (left << 1) - count[len];
        if (left < 0) return false;  // over-subscribed
    }
    int offset[kMaxCodeBits + 2];
    offset[1] = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) offset[len + 1] = offset[len] + count[len];
    uint16_t sorted[kMaxSymbols];
    for (int s = 0; s < symbols; ++s)
        if (lengths[s] != 0) sorted[offset[lengths[s]]++] = static_cast<uint16_t>(s);
    const int codes = offset[kMaxCodeBits + 1];

    const uint32_t rootSize = 1u << rootBits;
    if (left != 0)
        for (uint32_t i = 0; i < rootSize; ++i) table[i] = kNoSymbol;
    uint32_t code = 0;  // most significant bit first, as the stream sends it; the tables index it reversed
    int codeLength = codes == 0 ? 0 : lengths[sorted[0]];
    uint32_t next = rootSize;  // where the next second-level table goes
    uint32_t prefix = rootSize;
    uint32_t sub = 0;
    int subBits = 0;
    for (int i = 0; i < codes; ++i) {
        const int s = sorted[i];
        const int len = lengths[s];
        code <<= len - codeLength;
        codeLength = len;
        const uint32_t reversed = ReverseBits(code++, len);
        const uint32_t entry = base[s] + static_cast<uint32_t>(len);
        if (len <= rootBits) {
            for (uint32_t j = reversed; j < rootSize; j += 1u << len) table[j] = entry;
        } else {
            if ((reversed & (rootSize - 1)) != prefix) {
                // The codes sharing this prefix come next in canonical order:
                // the table is as wide as the longest of them needs.
                prefix = reversed & (rootSize - 1);
                subBits = len - rootBits;
                int room = 1 << subBits;
                while (subBits + rootBits < kMaxCodeBits) {
                    room -= count[subBits + rootBits];
                    if (room <= 0) break;
                    ++subBits;
                    room <<= 1;
                }
                if (next + (1u << subBits) > static_cast<uint32_t>(capacity))
                    return false;  // beyond the bound above
                sub = next;
                next += 1u << subBits;
                if (left != 0)
                    for (uint32_t j = sub; j < next; ++j) table[j] = kNoSymbol;
                table[prefix] = kSpecial | kSubtable | sub << 8 | static_cast<uint32_t>(subBits);
            }
            for (uint32_t j = reversed >> rootBits; j < (1u << subBits); j += 1u << (len - rootBits))
                table[sub + j] = entry;
        }
        --count[len];
    }
    return true;
}

/// Entries of the literal/length symbols (286 and 287 are none), of the
/// distances, and of the code length symbols (the symbol from bit 8 on).
struct SymbolBases {
    uint32_t mLiteral[kMaxSymbols] = {};
    uint32_t mDistance[30] = {};
    uint32_t mCodeLength[19] = {};
    constexpr SymbolBases() {
        for (int s = 0; s < 256; ++s) mLiteral[s] = kLiteral;
        mLiteral[256] = kSpecial | kEndOfBlock;
        for (int s = 0; s < 29; ++s) mLiteral[257 + s] = kLengthExtra[s];
        mLiteral[286] = mLiteral[287] = kNoSymbol;
        for (int s = 0; s < 30; ++s) mDistance[s] = kDistanceExtra[s];
        for (int s = 0; s < 19; ++s) mCodeLength[s] = static_cast<uint32_t>(s) << 8;
    }
};
constexpr SymbolBases kBases;

/// The tables of one block's codes.
struct BlockCodes {
    uint32_t mLiterals[kLiteralTableSize];
    uint32_t mDistances[kDistanceTableSize];
};

bool BuildLiterals(BlockCodes& codes, const uint8_t* lengths, int symbols) {
    return BuildTable(codes.mLiterals, kLiteralBits, kLiteralTableSize, lengths, symbols, kBases.mLiteral);
}
bool BuildDistances(BlockCodes& codes, const uint8_t* lengths, int symbols) {
    return BuildTable(codes.mDistances, kDistanceBits, kDistanceTableSize, lengths, symbols,
                      kBases.mDistance);
}

/// Skips the symbols of a compressed block up to and past its end code.
bool SkipSymbols(BitReader& walk, const BlockCodes& codes) {
    constexpr uint64_t kLiteralMask = (1u << kLiteralBits) - 1;
    constexpr uint64_t kDistanceMask = (1u << kDistanceBits) - 1;
    const uint32_t* literals = codes.mLiterals;
    const uint32_t* distances = codes.mDistances;
    // A local copy stays in registers.
    BitReader r = walk;
    if (!r.Refill()) return false;
    uint32_t entry = literals[r.Peek() & kLiteralMask];
    for (;;) {
        // Here the buffer holds at least 56 bits and `entry` is the
        // first-level entry at the position.
        if (entry & kLiteral) {
            // Four first-level literals take at most 44 bits, which leaves
            // the 11 the next look-up needs before the buffer is topped up.
            r.Consume(entry);
            entry = literals[r.Peek() & kLiteralMask];
            if (entry & kLiteral) {
                r.Consume(entry);
                entry = literals[r.Peek() & kLiteralMask];
                if (entry & kLiteral) {
                    r.Consume(entry);
                    entry = literals[r.Peek() & kLiteralMask];
                    if (entry & kLiteral) {
                        r.Consume(entry);
                        entry = literals[r.Peek() & kLiteralMask];
                    }
                }
            }
            if (!r.Refill()) return false;
            continue;
        }
        if (entry & kSpecial) {
            if (entry & kSubtable)
                entry = literals[(entry >> 8 & 0xFFFF) +
                                 ((r.Peek() >> kLiteralBits) & ((1u << (entry & 15)) - 1))];
            if (entry & kLiteral) {
                r.Consume(entry);
                entry = literals[r.Peek() & kLiteralMask];
                if (!r.Refill()) return false;
                continue;
            }
            if (entry & kEndOfBlock) {
                r.Consume(entry);
                walk = r;
                return true;
            }
            if (entry & kSpecial) return false;
        }
        // A length code with its extra bits (at most 20 bits), then a
        // distance code with its extra bits (at most 28).
        r.Consume(entry);
        uint32_t far = distances[r.Peek() & kDistanceMask];
        if (far & kSpecial) {
            if (!(far & kSubtable)) return false;
            far = distances[(far >> 8 & 0xFFFF) + ((r.Peek() >> kDistanceBits) & ((1u << (far & 15)) - 1))];
            if (far & kSpecial) return false;
            // Up to 48 bits gone: top up before the next look-up.
            r.Consume(far);
            if (!r.Refill()) return false;
            entry = literals[r.Peek() & kLiteralMask];
            continue;
        }
        // At most 20 + 21 bits gone.
        r.Consume(far);
        entry = literals[r.Peek() & kLiteralMask];
        if (!r.Refill()) return false;
    }
}

bool ReadDynamicCodes(BitReader& walk, BlockCodes& codes) {
    const int literalCount = static_cast<int>(walk.Bits(5)) + 257;
    const int distanceCount = static_cast<int>(walk.Bits(5)) + 1;
    const int lengthCount = static_cast<int>(walk.Bits(4)) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;
    uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < lengthCount; ++i) lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(walk.Bits(3));
    uint32_t lengthCode[1 << kLengthCodeBits];
    if (!BuildTable(lengthCode, kLengthCodeBits, 1 << kLengthCodeBits, lengths, 19, kBases.mCodeLength))
        return false;
    std::memset(lengths, 0, 19);
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        // A code (at most 7 bits) and its repeat count (at most 7) fit in
        // what one top-up leaves.
        walk.Refill();  // past the end it reads zeros, which Overrun() tells
        const uint32_t entry = lengthCode[walk.Peek() & ((1u << kLengthCodeBits) - 1)];
        if ((entry & kSpecial) || walk.Overrun()) return false;
        walk.Consume(entry);
        const int symbol = static_cast<int>(entry >> 8);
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
    return BuildLiterals(codes, lengths, literalCount) &&
           BuildDistances(codes, lengths + literalCount, distanceCount);
}

void BuildFixedCodes(BlockCodes& codes) {
    uint8_t lengths[288];
    for (int s = 0; s < 144; ++s) lengths[s] = 8;
    for (int s = 144; s < 256; ++s) lengths[s] = 9;
    for (int s = 256; s < 280; ++s) lengths[s] = 7;
    for (int s = 280; s < 288; ++s) lengths[s] = 8;
    (void)BuildLiterals(codes, lengths, 288);  // a complete code by definition
    for (int s = 0; s < 30; ++s) lengths[s] = 5;
    (void)BuildDistances(codes, lengths, 30);  // incomplete but never over-subscribed
}

}  // namespace

bool FbxDeflateMakeNonFinal(uint8_t* data, size_t* size, size_t capacity) {
    if (!data || !size || *size == 0 || *size > capacity) return false;
    const size_t length = *size;
    BitReader walk(data, length);
    BlockCodes codes;
    bool fixedBuilt = false;
    uint64_t lastHeader = 0;
    for (;;) {
        lastHeader = walk.Position();
        const uint32_t final = walk.Bits(1);
        const uint32_t type = walk.Bits(2);
        if (walk.Overrun()) return false;
        if (type == 0) {
            const uint64_t byte = (walk.Position() + 7) >> 3;
            if (byte + 4 > length) return false;
            const uint32_t stored = data[byte] | uint32_t{data[byte + 1]} << 8;
            const uint32_t check = data[byte + 2] | uint32_t{data[byte + 3]} << 8;
            if ((stored ^ check) != 0xFFFFu) return false;
            walk.SkipToByte(byte + 4 + stored);
        } else if (type == 1) {
            // The fixed codes are built once per walk, and only when used.
            if (!fixedBuilt) {
                BuildFixedCodes(codes);
                fixedBuilt = true;
            }
            if (!SkipSymbols(walk, codes)) return false;
        } else if (type == 2) {
            // A dynamic block builds its codes over the fixed ones.
            if (!ReadDynamicCodes(walk, codes)) return false;
            fixedBuilt = false;
            if (!SkipSymbols(walk, codes)) return false;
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
