#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/array_source.h"
#include "io/fbx/array_workspace.h"
#include "io/fbx/deflate_chain.h"
#include "io/fbx/deflate_piece.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/status.h"
#include "scene/kit_setup.h"
#include "testing/counting_alloc.h"
#include "testing/fbx_binary_reader.h"
#include "testing/thread_count.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orvan {
namespace {

constexpr int64_t kThreshold = FbxArrayCompressor::kSplitThreshold;
constexpr int64_t kBlock = FbxArrayCompressor::kSplitBlockBytes;
constexpr int64_t kMinBlock = FbxArrayCompressor::kMinSplitBlockBytes;

// A zlib stream inflated by zlib itself; empty when it is not one whole
// valid stream holding exactly `expected` bytes.
std::vector<uint8_t> InflateSplit(const std::vector<uint8_t>& stream, size_t expected) {
    std::vector<uint8_t> out(expected + 1);
    uLongf size = static_cast<uLongf>(out.size());
    uLong used = static_cast<uLong>(stream.size());
    if (uncompress2(out.data(), &size, stream.data(), &used) != Z_OK || used != stream.size()) return {};
    out.resize(size);
    return out;
}

// Raw DEFLATE through zlib, with an empty result when it does not hold the
// expected bytes.
std::vector<uint8_t> InflateRaw(const std::vector<uint8_t>& stream, size_t expected) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return {};
    std::vector<uint8_t> out(expected + 16);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return whole ? out : std::vector<uint8_t>{};
}

// Mesh-like values with some noise, and bytes of every kind.
std::vector<uint8_t> Data(int64_t size, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int64_t i = 0; i + 8 <= size; i += 8) {
        const double v = static_cast<double>((i / 8) % 1000) * 0.25 + static_cast<double>(random() % 4);
        std::memcpy(bytes.data() + i, &v, 8);
    }
    for (int64_t i = size - size % 8; i < size; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(random());
    return bytes;
}

class CollectSink : public FbxCompressSink {
public:
    explicit CollectSink(int64_t capacity = INT64_MAX) : mCapacity(capacity) {}
    int64_t Write(const void* bytes, int64_t length) override {
        EXPECT_LE(length, 0x10000);
        const int64_t room = mCapacity - static_cast<int64_t>(mBytes.size());
        const int64_t n = length < room ? length : room;
        mBytes.insert(mBytes.end(), static_cast<const uint8_t*>(bytes),
                      static_cast<const uint8_t*>(bytes) + n);
        return n;
    }
    std::vector<uint8_t> mBytes;

private:
    int64_t mCapacity;
};

std::vector<uint8_t> CompressPacked(const std::vector<uint8_t>& data, int level, int64_t* result = nullptr) {
    CollectSink sink;
    FbxArrayCompressor compressor;
    EXPECT_TRUE(compressor.SetLevel(level));
    const int64_t total = compressor.CompressPacked(sink, data.data(), static_cast<int64_t>(data.size()));
    if (result) *result = total;
    return sink.mBytes;
}

// Every test sets the worker count it needs and leaves the default behind;
// the kit's load routes libdeflate's allocations to the counting handlers.
class FbxArraySplit : public ::testing::Test {
protected:
    void SetUp() override { FbxKitLoad(); }
    void TearDown() override { FbxSetArrayCompressWorkers(0); }
};

// ---------------------------------------------------------------------------
// Reopening the last block of a raw stream.

std::vector<uint8_t> RawLibdeflate(const std::vector<uint8_t>& data, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, data.size()) + 5);
    out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size() - 5));
    libdeflate_free_compressor(c);
    return out;
}

std::vector<uint8_t> RawZlib(const std::vector<uint8_t>& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 5);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(FbxDeflateChain, ReopenedPiecesJoinIntoOneStream) {
    std::mt19937 random(7);
    std::vector<uint8_t> noise(70000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    const std::vector<uint8_t> text = [] {
        std::string s;
        for (int i = 0; i < 4000; ++i) s += "Vertices: " + std::to_string(i * 37 % 1009) + ",";
        return std::vector<uint8_t>(s.begin(), s.end());
    }();
    const std::vector<uint8_t> mesh = Data(300000);
    const std::vector<uint8_t> tiny = {'a'};
    const std::vector<uint8_t> runs(100000, 0);

    struct Encoder {
        const char* name;
        std::vector<uint8_t> (*encode)(const std::vector<uint8_t>&);
    };
    const Encoder encoders[] = {
        {"libdeflate 0", [](const std::vector<uint8_t>& d) { return RawLibdeflate(d, 0); }},
        {"libdeflate 1", [](const std::vector<uint8_t>& d) { return RawLibdeflate(d, 1); }},
        {"libdeflate 6", [](const std::vector<uint8_t>& d) { return RawLibdeflate(d, 6); }},
        {"libdeflate 12", [](const std::vector<uint8_t>& d) { return RawLibdeflate(d, 12); }},
        {"zlib fixed", [](const std::vector<uint8_t>& d) { return RawZlib(d, 6, Z_FIXED); }},
        {"zlib dynamic", [](const std::vector<uint8_t>& d) { return RawZlib(d, 9, Z_DEFAULT_STRATEGY); }},
        {"zlib stored", [](const std::vector<uint8_t>& d) { return RawZlib(d, 0, Z_DEFAULT_STRATEGY); }},
    };
    const std::vector<uint8_t>* inputs[] = {&noise, &text, &mesh, &tiny, &runs};
    for (const Encoder& encoder : encoders) {
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string(encoder.name) + " input " + std::to_string(i));
            const std::vector<uint8_t>& first = *inputs[i];
            const std::vector<uint8_t>& second = *inputs[(i + 1) % 5];
            std::vector<uint8_t> piece = encoder.encode(first);
            const size_t before = piece.size();
            piece.resize(before + 5);
            size_t size = before;
            ASSERT_TRUE(FbxDeflateMakeNonFinal(piece.data(), &size, piece.size()));
            EXPECT_GE(size, before + 4);
            piece.resize(size);
            // The reopened piece ends on a byte boundary after an empty
            // stored block, as a sync flush leaves it.
            EXPECT_EQ(std::vector<uint8_t>(piece.end() - 4, piece.end()),
                      (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));
            std::vector<uint8_t> joined = piece;
            const std::vector<uint8_t> tail = encoder.encode(second);
            joined.insert(joined.end(), tail.begin(), tail.end());
            std::vector<uint8_t> expected = first;
            expected.insert(expected.end(), second.begin(), second.end());
            EXPECT_EQ(InflateRaw(joined, expected.size()), expected);
        }
    }
}

TEST(FbxDeflateChain, MalformedOrUnfinishedStreamsAreLeftAlone) {
    const std::vector<uint8_t> whole = RawLibdeflate(Data(50000), 6);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t room;
    };
    std::vector<uint8_t> trailing = whole;
    trailing.push_back(0);
    std::vector<uint8_t> badType = whole;
    badType[0] = static_cast<uint8_t>(badType[0] | 6);  // block type 3
    const std::vector<uint8_t> stored = RawZlib(Data(100), 0, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> badLength = stored;
    badLength[3] ^= 1;  // NLEN no longer the complement of LEN
    const Case cases[] = {
        {"truncated", std::vector<uint8_t>(whole.begin(), whole.end() - 3), 8},
        {"trailing byte", trailing, 8},
        {"reserved block type", badType, 8},
        {"stored length check", badLength, 8},
        {"no room for the stored block", whole, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer = c.bytes;
        buffer.resize(c.bytes.size() + c.room);
        size_t size = c.bytes.size();
        EXPECT_FALSE(FbxDeflateMakeNonFinal(buffer.data(), &size, buffer.size()));
        EXPECT_EQ(size, c.bytes.size());
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), buffer.begin()));
    }
    size_t zero = 0;
    uint8_t byte = 0;
    EXPECT_FALSE(FbxDeflateMakeNonFinal(&byte, &zero, 1));
    EXPECT_FALSE(FbxDeflateMakeNonFinal(nullptr, &zero, 0));
}

// Writes DEFLATE blocks bit by bit, least significant first, Huffman codes
// most significant bit first, so that a test can reach codes and symbols no
// encoder is asked to produce.
class BlockWriter {
public:
    void Put(uint32_t value, int count) {
        for (int b = 0; b < count; ++b, ++mBits) {
            if (mBits % 8 == 0) mBytes.push_back(0);
            mBytes.back() = static_cast<uint8_t>(mBytes.back() | ((value >> b) & 1u) << (mBits % 8));
        }
    }
    void Raw(uint32_t code, int length) {
        for (int b = length - 1; b >= 0; --b) Put(code >> b, 1);
    }
    void Stored(const std::vector<uint8_t>& data) {
        Put(0, 3);
        mBits = mBytes.size() * 8;
        Put(static_cast<uint32_t>(data.size()), 16);
        Put(~static_cast<uint32_t>(data.size()), 16);
        mBytes.insert(mBytes.end(), data.begin(), data.end());
        mBits = mBytes.size() * 8;
    }
    /// A dynamic block header whose code lengths go as 4-bit codes.
    void Dynamic(bool final, const std::vector<uint8_t>& literals, const std::vector<uint8_t>& distances) {
        Put(final ? 1 : 0, 1);
        Put(2, 2);
        Put(static_cast<uint32_t>(literals.size() - 257), 5);
        Put(static_cast<uint32_t>(distances.size() - 1), 5);
        Put(15, 4);
        const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (int symbol : order) Put(symbol < 16 ? 4 : 0, 3);
        for (uint8_t length : literals) Raw(length, 4);
        for (uint8_t length : distances) Raw(length, 4);
        Use(literals, distances);
    }
    void Fixed(bool final) {
        Put(final ? 1 : 0, 1);
        Put(1, 2);
        std::vector<uint8_t> literals(288, 8);
        std::fill(literals.begin() + 144, literals.begin() + 256, 9);
        std::fill(literals.begin() + 256, literals.begin() + 280, 7);
        Use(literals, std::vector<uint8_t>(32, 5));
    }
    void Symbol(int symbol) { Raw(mLiteralCodes[symbol], mLiteralLengths[symbol]); }
    void Match(int lengthSymbol, uint32_t extra, int distance, uint32_t distanceExtra) {
        static const int kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        Symbol(lengthSymbol);
        if (lengthSymbol - 257 < 29) Put(extra, kLengthExtraBits[lengthSymbol - 257]);
        Raw(mDistanceCodes[distance], mDistanceLengths[distance]);
        if (distance < 30) Put(distanceExtra, distance < 4 ? 0 : distance / 2 - 1);
    }
    std::vector<uint8_t> mBytes;
    std::vector<uint8_t> mLiteralLengths;
    std::vector<uint8_t> mDistanceLengths;

private:
    static std::vector<uint32_t> Canonical(const std::vector<uint8_t>& lengths) {
        uint32_t count[16] = {};
        for (uint8_t length : lengths) ++count[length];
        count[0] = 0;
        uint32_t next[16] = {};
        for (int length = 1; length < 16; ++length)
            next[length] = (next[length - 1] + count[length - 1]) << 1;
        std::vector<uint32_t> codes(lengths.size());
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
        return codes;
    }
    void Use(const std::vector<uint8_t>& literals, const std::vector<uint8_t>& distances) {
        mLiteralLengths = literals;
        mDistanceLengths = distances;
        mLiteralCodes = Canonical(literals);
        mDistanceCodes = Canonical(distances);
    }
    size_t mBits = 0;
    std::vector<uint32_t> mLiteralCodes;
    std::vector<uint32_t> mDistanceCodes;
};

// Code lengths 1, 2, ..., 15, 15 for the symbols of `order` in turn: all 16
// make a complete code, fewer leave its longest code words unassigned.
std::vector<uint8_t> Staircase(size_t symbols, const std::vector<int>& order) {
    std::vector<uint8_t> lengths(symbols, 0);
    for (size_t i = 0; i < order.size(); ++i)
        lengths[static_cast<size_t>(order[i])] = static_cast<uint8_t>(i < 15 ? i + 1 : 15);
    return lengths;
}

// The block's symbols drawn at random, every distance within the 32 KiB
// written before, then its end code.
void RandomSymbols(BlockWriter& w, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<int> literals, lengths, distances;
    for (int s = 0; s < static_cast<int>(w.mLiteralLengths.size()); ++s)
        if (w.mLiteralLengths[s] != 0 && s != 256) (s < 256 ? literals : lengths).push_back(s);
    for (int d = 0; d < static_cast<int>(w.mDistanceLengths.size()); ++d)
        if (w.mDistanceLengths[d] != 0) distances.push_back(d);
    for (int i = 0; i < 3000; ++i) {
        if (random() % 2 == 0)
            w.Symbol(literals[random() % literals.size()]);
        else
            w.Match(lengths[random() % lengths.size()], random(), distances[random() % distances.size()],
                    random());
    }
    w.Symbol(256);
}

TEST(FbxDeflateChain, CodesOfEveryLengthAcrossTheTableWidths) {
    // 32 KiB stored first, so that every distance has bytes behind it; the
    // dynamic block's codes run from 1 to 15 bits.
    const std::vector<uint8_t> window = Data(32768);
    struct Case {
        const char* name;
        std::vector<int> literals;
        std::vector<int> distances;
    };
    const Case cases[] = {
        // The end code at 11 bits, a length code at 12, length 258 and the
        // 13-extra-bit distances at 15: a match of 48 bits.
        {"long matches",
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 256, 257, 265, 'k', 284, 285},
         {0, 1, 4, 9, 14, 17, 20, 23, 24, 25, 26, 27, 22, 21, 28, 29}},
        // Literals at 8 to 15 bits, the end code at 13.
        {"long literals",
         {285, 257, 269, 264, 280, 284, 277, 'a', 'b', 'c', 'd', 'e', 256, 'f', 'g', 'h'},
         {29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 0}},
        {"one distance code of one bit",
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 256, 257, 265, 'k', 284, 285},
         {29}},
    };
    const std::vector<uint8_t> tailData = Data(1000, 3);
    const std::vector<uint8_t> tail = RawZlib(tailData, 6, Z_DEFAULT_STRATEGY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockWriter w;
        w.Stored(window);
        w.Dynamic(true, Staircase(286, c.literals), Staircase(30, c.distances));
        RandomSymbols(w, 5);
        const std::vector<uint8_t> stream = w.mBytes;
        std::vector<uint8_t> expected = InflateRaw(stream, 1 << 20);
        ASSERT_GT(expected.size(), window.size());

        std::vector<uint8_t> piece = stream;
        piece.resize(stream.size() + 5);
        size_t size = stream.size();
        ASSERT_TRUE(FbxDeflateMakeNonFinal(piece.data(), &size, piece.size()));
        piece.resize(size);
        piece.insert(piece.end(), tail.begin(), tail.end());
        expected.insert(expected.end(), tailData.begin(), tailData.end());
        EXPECT_EQ(InflateRaw(piece, expected.size()), expected);

        // Cut anywhere in its last bytes, mid-symbol or between symbols, the
        // stream is refused and left as it was.
        for (size_t cut = 1; cut <= 64; ++cut) {
            std::vector<uint8_t> buffer(stream.begin(), stream.end() - static_cast<std::ptrdiff_t>(cut));
            const std::vector<uint8_t> before = buffer;
            buffer.resize(buffer.size() + 5);
            size = before.size();
            EXPECT_FALSE(FbxDeflateMakeNonFinal(buffer.data(), &size, buffer.size())) << "cut " << cut;
            EXPECT_EQ(size, before.size());
            EXPECT_TRUE(std::equal(before.begin(), before.end(), buffer.begin())) << "cut " << cut;
        }
    }
}

// A complete literal/length code of 1 to 15 bits: the end code has 14 bits,
// length code 257 and 'n' 15.
std::vector<int> Stairs() {
    return {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 256, 257, 'n'};
}
std::vector<uint8_t> StairDistances() {
    return Staircase(30, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
}

TEST(FbxDeflateChain, BadCodesAndSymbolsAreRefused) {
    // Each stream would be whole but for the one fault: the extra codes of
    // an over-subscribed code come after every code the stream uses, and an
    // unassigned code word is one the first block's complete codes assign,
    // with what would follow it there.
    struct Case {
        const char* name;
        void (*write)(BlockWriter&);
    };
    const Case cases[] = {
        {"over-subscribed literal/length code",
         [](BlockWriter& w) {
             std::vector<uint8_t> literals = Staircase(286, Stairs());
             literals['z'] = 15;
             w.Dynamic(true, literals, StairDistances());
             w.Symbol('a');
             w.Symbol(256);
         }},
        {"over-subscribed distance code",
         [](BlockWriter& w) {
             std::vector<uint8_t> distances = StairDistances();
             distances[20] = 15;
             w.Dynamic(true, Staircase(286, Stairs()), distances);
             w.Symbol('a');
             w.Match(257, 0, 0, 0);
             w.Symbol(256);
         }},
        {"unassigned 15-bit literal/length code",
         [](BlockWriter& w) {
             std::vector<int> stairs = Stairs();
             stairs.pop_back();
             w.Dynamic(true, Staircase(286, stairs), StairDistances());
             w.Symbol('a');
             w.Raw(0x7FFF, 15);  // length code 257 in the first block
             w.Raw(0, 1);
             w.Symbol(256);
         }},
        {"unassigned 3-bit literal/length code",
         [](BlockWriter& w) {
             w.Dynamic(true, Staircase(286, {'a', 256}), StairDistances());
             w.Symbol('a');
             w.Raw(6, 3);  // 'c' in the first block
             w.Symbol(256);
         }},
        {"unassigned 15-bit distance code",
         [](BlockWriter& w) {
             std::vector<uint8_t> distances = StairDistances();
             distances[15] = 0;
             w.Dynamic(true, Staircase(286, Stairs()), distances);
             w.Symbol('a');
             w.Symbol(257);
             w.Raw(0x7FFF, 15);  // distance code 15 in the first block
             w.Put(0, 6);
             w.Symbol(256);
         }},
        {"unassigned 2-bit distance code",
         [](BlockWriter& w) {
             w.Dynamic(true, Staircase(286, Stairs()), Staircase(30, {29}));
             w.Symbol('a');
             w.Symbol(257);
             w.Raw(2, 2);  // distance code 1 in the first block
             w.Symbol(256);
         }},
        {"length symbol 286",
         [](BlockWriter& w) {
             w.Fixed(true);
             w.Symbol('a');
             w.Match(286, 0, 0, 0);
             w.Symbol(256);
         }},
        {"distance symbol 30",
         [](BlockWriter& w) {
             w.Fixed(true);
             w.Symbol('a');
             w.Match(257, 0, 30, 0);
             w.Symbol(256);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockWriter w;
        w.Dynamic(false, Staircase(286, Stairs()), StairDistances());
        w.Symbol('a');
        w.Symbol(256);
        c.write(w);
        std::vector<uint8_t> buffer = w.mBytes;
        buffer.resize(w.mBytes.size() + 5);
        size_t size = w.mBytes.size();
        EXPECT_FALSE(FbxDeflateMakeNonFinal(buffer.data(), &size, buffer.size()));
        EXPECT_EQ(size, w.mBytes.size());
        EXPECT_TRUE(std::equal(w.mBytes.begin(), w.mBytes.end(), buffer.begin()));
    }
}

// ---------------------------------------------------------------------------
// Packed arrays split into blocks.

TEST_F(FbxArraySplit, EverySizeInflatesToItsInputWithAnyWorkerCount) {
    const int64_t sizes[] = {0, 1, 1000, kThreshold - 1, kThreshold, kThreshold + 1, 5 * kBlock + 1};
    for (int level : {1, 3, 6}) {
        for (int64_t size : sizes) {
            SCOPED_TRACE("level " + std::to_string(level) + " size " + std::to_string(size));
            const std::vector<uint8_t> data = Data(size, static_cast<unsigned>(size));
            std::vector<uint8_t> first;
            for (int workers : {1, 2, 8}) {
                SCOPED_TRACE("workers " + std::to_string(workers));
                FbxSetArrayCompressWorkers(workers);
                int64_t result = 0;
                const std::vector<uint8_t> stream = CompressPacked(data, level, &result);
                if (size == 0) {
                    EXPECT_EQ(result, 0);
                    EXPECT_TRUE(stream.empty());
                    continue;
                }
                EXPECT_EQ(result, static_cast<int64_t>(stream.size()));
                EXPECT_EQ(InflateSplit(stream, data.size()), data);
                if (workers == 1)
                    first = stream;
                else
                    EXPECT_EQ(stream, first);
            }
        }
    }
}

// The cut depends on the length alone, so the bytes of a stream do too.
TEST_F(FbxArraySplit, BlockSizesFollowTheLength) {
    constexpr int64_t kMin = FbxArrayCompressor::kMinSplitBlockBytes;
    const struct {
        int64_t length;
        int64_t block;
    } kCases[] = {
        {1, 1},
        {kThreshold - 1, kThreshold - 1},
        {kThreshold, kMin},
        {8 * kMin + 1, 2 * kMin},
        {8 * kBlock - 1, kBlock},
        {8 * kBlock + 1, kBlock},
        {int64_t{1} << 30, kBlock},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(FbxArrayCompressor::SplitBlockBytes(c.length), c.block);
    }
}

// The zlib stream of `data` deflated as one piece by the build's compressor.
std::vector<uint8_t> OnePiece(const std::vector<uint8_t>& data, int level) {
    FbxDeflatePieceCompressor compressor;
    EXPECT_TRUE(compressor.Prepare(level));
    std::vector<uint8_t> out(2 + FbxDeflatePieceCompressor::Bound(data.size()) + 4);
    FbxZlibHeader(level, out.data());
    size_t size = 2 + compressor.Compress(data.data(), data.size(), true, out.data() + 2);
    const uint32_t adler = FbxAdler32(1, data.data(), data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out[size++] = static_cast<uint8_t>(adler >> shift);
    out.resize(size);
    return out;
}

TEST_F(FbxArraySplit, OnlyArraysFromTheThresholdOnAreSplit) {
    // Below the threshold the stream is the array deflated as one piece.
    for (int64_t size : {kThreshold - 1, kThreshold}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> data = Data(size);
        const std::vector<uint8_t> whole = OnePiece(data, 3);
        const std::vector<uint8_t> stream = CompressPacked(data, 3);
        if (size < kThreshold)
            EXPECT_EQ(stream, whole);
        else
            EXPECT_NE(stream, whole);
        // The header is the same either way; the split costs little: each
        // block after the first starts without history, which costs these
        // very repetitive values some 550 bytes a block (mesh arrays lose
        // far less).
        EXPECT_EQ(stream[0], 0x78);
        EXPECT_EQ(stream[1], whole[1]);
        const int64_t blocks = (size + FbxArrayCompressor::SplitBlockBytes(size) - 1) /
                               FbxArrayCompressor::SplitBlockBytes(size);
        EXPECT_EQ(blocks, size < kThreshold ? 1 : 4);
        EXPECT_LT(stream.size(), whole.size() + static_cast<size_t>(blocks - 1) * 1024 + 16);
    }
}

// Writes arrays as fields "A" of a whole compressed file with 1, 2, 3 and 8
// workers: each holds its bytes of `expected`, in order, and every worker
// count gives the same file.
void ExpectOneFileForEveryWorkerCount(int level, const testing::FieldBody& arrays,
                                      const std::vector<std::vector<uint8_t>>& expected) {
    auto write = [&] {
        return testing::WriteOnStream(
            true, testing::Frame::kFile,
            [&](FbxFieldFile& f) {
                f.SetCompressArrays(true);
                f.SetCompressLevel(level);
                arrays(f);
            },
            true);
    };
    testing::ScopedFixedClock clock;
    std::vector<uint8_t> first;
    for (int workers : {1, 2, 3, 8}) {
        SCOPED_TRACE(workers);
        FbxSetArrayCompressWorkers(workers);
        const testing::WrittenFile out = write();
        ASSERT_FALSE(out.status.Error());
        const testing::FbxBinaryFile file = testing::ReadBinary(out.bytes);
        ASSERT_FALSE(file.sections.empty());
        size_t next = 0;
        for (const testing::FbxBinaryRecord& record : file.sections[0].records) {
            if (record.name != "A") continue;
            ASSERT_LT(next, expected.size());
            ASSERT_EQ(record.values.size(), 1u);
            const std::vector<uint8_t>& bytes = expected[next++];
            // Arrays under 1024 bytes are stored as they are.
            const testing::FbxBinaryValue& value = record.values[0];
            EXPECT_EQ(value.arrayEncoding == 0 ? value.bytes : InflateSplit(value.bytes, bytes.size()), bytes)
                << "array " << next;
        }
        EXPECT_EQ(next, expected.size());
        if (workers == 1)
            first = out.bytes;
        else
            EXPECT_EQ(out.bytes, first);
    }
}

template <typename T>
std::vector<uint8_t> SplitBytesOf(const std::vector<T>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST_F(FbxArraySplit, FieldFilesComeOutTheSameWithEveryWorkerCount) {
    std::vector<double> large(static_cast<size_t>(3 * kBlock / 8 + 5));
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<double>(i % 777) * 0.5;
    std::vector<int32_t> indices(static_cast<size_t>(kThreshold / 4));
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int32_t>(i % 3 == 2 ? ~i : i);
    ExpectOneFileForEveryWorkerCount(
        1,
        [&](FbxFieldFile& f) {
            f.FieldWriteBegin("A");
            f.FieldWriteArrayDouble(static_cast<int>(large.size()), large.data());
            f.FieldWriteEnd();
            f.FieldWriteBegin("A");
            f.FieldWriteArrayInt(static_cast<int>(indices.size()), indices.data());
            f.FieldWriteEnd();
        },
        {SplitBytesOf(large), SplitBytesOf(indices)});
}

// Arrays of every element width at the edges of the cut, back to back in
// one file: one value, the compression threshold, the largest array of one
// piece and the smallest of several, eight whole pieces and one value over
// (a last piece of a single value), and an empty array between them. Each
// inflates through zlib to its bytes, whatever the worker count.
TEST_F(FbxArraySplit, EveryWidthAtTheEdgesOfTheCutInflatesToItsBytes) {
    std::vector<std::vector<uint8_t>> arrays;
    std::vector<int> widths;
    for (int width : {1, 2, 4, 8}) {
        for (int64_t length : {int64_t{width}, int64_t{1024}, kThreshold - width, kThreshold, 8 * kBlock,
                               8 * kBlock + width, int64_t{0}}) {
            arrays.push_back(Data(length, static_cast<unsigned>(length + width)));
            widths.push_back(width);
        }
    }
    ExpectOneFileForEveryWorkerCount(
        1,
        [&](FbxFieldFile& f) {
            for (size_t i = 0; i < arrays.size(); ++i) {
                const int count = static_cast<int>(arrays[i].size()) / widths[i];
                static const double kNone = 0;  // an empty array still names its values
                const void* values = arrays[i].empty() ? &kNone : static_cast<const void*>(arrays[i].data());
                f.FieldWriteBegin("A");
                switch (widths[i]) {
                    case 1: f.FieldWriteArrayUByte(count, static_cast<const unsigned char*>(values)); break;
                    case 2: f.FieldWriteArrayShort(count, static_cast<const int16_t*>(values)); break;
                    case 4: f.FieldWriteArrayInt(count, static_cast<const int32_t*>(values)); break;
                    default: f.FieldWriteArrayDouble(count, static_cast<const double*>(values)); break;
                }
                f.FieldWriteEnd();
            }
        },
        arrays);
}

// Pieces of a small cut share a slot on the workers, as many as it holds:
// a whole array in one slot (seven pieces of 32 KiB), slots of two pieces
// with a last one of one (seven of 96 KiB), slots of two (eight of 128 KiB),
// and pieces too large to share (160 KiB, 256 KiB). Each comes out as the
// one worker's pieces, in order, none lost.
TEST_F(FbxArraySplit, PiecesSharingASlotComeOutAsTheirCut) {
    std::vector<std::vector<uint8_t>> arrays;
    for (int64_t length : {7 * kMinBlock - 8, 7 * 3 * kMinBlock, 8 * kBlock / 2, 8 * kBlock / 2 + 8,
                           8 * kBlock + 8 * 1024})
        arrays.push_back(Data(length, static_cast<unsigned>(length)));
    // The cases are what they say: eight pieces of the smallest cut share a
    // slot, two of 96 and of 128 KiB, none of 160 KiB.
    EXPECT_EQ(FbxArrayPartsPerSlot(kMinBlock), 8);
    EXPECT_EQ(FbxArrayPartsPerSlot(3 * kMinBlock), 2);
    EXPECT_EQ(FbxArrayPartsPerSlot(kBlock / 2), 2);
    EXPECT_EQ(FbxArrayPartsPerSlot(5 * kMinBlock), 1);
    ExpectOneFileForEveryWorkerCount(
        1,
        [&](FbxFieldFile& f) {
            for (const std::vector<uint8_t>& bytes : arrays) {
                f.FieldWriteBegin("A");
                f.FieldWriteArrayDouble(static_cast<int>(bytes.size() / 8),
                                        reinterpret_cast<const double*>(bytes.data()));
                f.FieldWriteEnd();
            }
        },
        arrays);
}

TEST_F(FbxArraySplit, FailedAllocationsGiveOutOfMemoryOrAWholeStream) {
    const std::vector<uint8_t> data = Data(5 * kBlock + 1);
    for (int workers : {1, 8}) {
        FbxSetArrayCompressWorkers(workers);
        const std::vector<uint8_t> expected = CompressPacked(data, 3);
        int fellBack = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE("workers " + std::to_string(workers) + " allocation " + std::to_string(n));
            bool injected = false;
            {
                testing::CountingAllocator allocator;
                allocator.FailAt(n);
                CollectSink sink;
                FbxArrayCompressor compressor;
                int64_t result = 0;
                if (compressor.SetLevel(3))
                    result = compressor.CompressPacked(sink, data.data(), 5 * kBlock + 1);
                injected = allocator.Injected();
                if (result > 0) {
                    // A thread or a worker's share that was not had: the
                    // same bytes from one thread.
                    EXPECT_EQ(sink.mBytes, expected);
                    if (allocator.Injected()) ++fellBack;
                } else {
                    EXPECT_TRUE(injected);
                    EXPECT_TRUE(compressor.OutOfMemory());
                    EXPECT_TRUE(sink.mBytes.empty());
                }
                compressor.Release();
                EXPECT_EQ(allocator.Live(), 0);
            }
            if (!injected) break;
            ASSERT_LT(n, 200) << "the sweep does not end";
        }
        // With workers, the semaphores, threads and the other workers'
        // shares can all fail without failing the write.
        if (workers == 8) {
            EXPECT_GE(fellBack, 8);
        } else {
            EXPECT_EQ(fellBack, 0);
        }
    }
}

TEST_F(FbxArraySplit, SinkRefusingBytesStopsEveryWorker) {
    const std::vector<uint8_t> data = Data(12 * kBlock + 3);
    for (int workers : {1, 8}) {
        for (int64_t capacity : {int64_t{1}, int64_t{70000}, int64_t{200000}}) {
            SCOPED_TRACE("workers " + std::to_string(workers) + " capacity " + std::to_string(capacity));
            FbxSetArrayCompressWorkers(workers);
            testing::CountingAllocator allocator;
            CollectSink sink(capacity);
            FbxArrayCompressor compressor;
            const int64_t result =
                compressor.CompressPacked(sink, data.data(), static_cast<int64_t>(data.size()));
            EXPECT_EQ(result, -static_cast<int64_t>(sink.mBytes.size()));
            EXPECT_TRUE(compressor.Failed());
            EXPECT_FALSE(compressor.OutOfMemory());
            compressor.Release();
            EXPECT_EQ(allocator.Live(), 0);
        }
    }
}

// Hooks that keep the live byte count and its peak, each block carrying its
// size in front.
std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};
constexpr size_t kHeader = 16;

void* Track(void* raw, size_t size) {
    if (!raw) return nullptr;
    std::memcpy(raw, &size, sizeof size);
    const int64_t live = gLiveBytes += static_cast<int64_t>(size);
    int64_t peak = gPeakBytes.load();
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(raw) + kHeader;
}
void* TrackedAllocate(size_t size) {
    return Track(std::malloc(size + kHeader), size);
}
void* TrackedZeroAllocate(size_t count, size_t size) {
    if (size != 0 && count > (SIZE_MAX - kHeader) / size) return nullptr;
    return Track(std::calloc(1, count * size + kHeader), count * size);
}
void TrackedFree(void* block) {
    if (!block) return;
    char* raw = static_cast<char*>(block) - kHeader;
    size_t size;
    std::memcpy(&size, raw, sizeof size);
    gLiveBytes -= static_cast<int64_t>(size);
    std::free(raw);
}
void* TrackedReallocate(void* block, size_t size) {
    void* fresh = TrackedAllocate(size);
    if (fresh && block) {
        size_t old;
        std::memcpy(&old, static_cast<char*>(block) - kHeader, sizeof old);
        std::memcpy(fresh, block, old < size ? old : size);
    }
    if (fresh) TrackedFree(block);
    return fresh;
}

TEST_F(FbxArraySplit, EightWorkersStayWithin16MegabytesBesideTheArray) {
    const std::vector<uint8_t> data = Data(40 * kBlock + 7);
    const FbxAllocateHook allocate = FbxGetAllocateHook();
    const FbxZeroAllocateHook zero = FbxGetZeroAllocateHook();
    const FbxReallocateHook reallocate = FbxGetReallocateHook();
    const FbxFreeHook release = FbxGetFreeHook();
    for (int level : {1, 6, 9}) {
        SCOPED_TRACE(level);
        FbxSetArrayCompressWorkers(8);
        CollectSink sink;
        sink.mBytes.reserve(data.size() + data.size() / 8);
        gLiveBytes = 0;
        gPeakBytes = 0;
        FbxSetAllocateHook(TrackedAllocate);
        FbxSetZeroAllocateHook(TrackedZeroAllocate);
        FbxSetReallocateHook(TrackedReallocate);
        FbxSetFreeHook(TrackedFree);
        int64_t result = 0;
        {
            FbxArrayCompressor compressor;
            if (compressor.SetLevel(level))
                result = compressor.CompressPacked(sink, data.data(), static_cast<int64_t>(data.size()));
        }
        FbxSetAllocateHook(allocate);
        FbxSetZeroAllocateHook(zero);
        FbxSetReallocateHook(reallocate);
        FbxSetFreeHook(release);
        EXPECT_GT(result, 0);
        EXPECT_EQ(gLiveBytes.load(), 0);
        EXPECT_LE(gPeakBytes.load(), int64_t{16} << 20);
        // The workers' share is most of it: the memory is really there.
        EXPECT_GT(gPeakBytes.load(), int64_t{2} << 20);
        EXPECT_EQ(InflateSplit(sink.mBytes, data.size()), data);
    }
}

TEST_F(FbxArraySplit, WorkerCountSetting) {
    FbxSetArrayCompressWorkers(3);
    EXPECT_EQ(FbxGetArrayCompressWorkers(), 3);
    FbxSetArrayCompressWorkers(64);
    EXPECT_EQ(FbxGetArrayCompressWorkers(), 8);
    FbxSetArrayCompressWorkers(0);
    EXPECT_GE(FbxGetArrayCompressWorkers(), 1);
    EXPECT_LE(FbxGetArrayCompressWorkers(), 8);
}

TEST_F(FbxArraySplit, ZlibOnlyBaselineWritesZlibsStream) {
    const std::vector<uint8_t> data = Data(kThreshold + 100);
    FbxSetArrayCompressZlibOnly(true);
    const std::vector<uint8_t> stream = CompressPacked(data, 3);
    FbxSetArrayCompressZlibOnly(false);
    std::vector<uint8_t> expected(compressBound(static_cast<uLong>(data.size())));
    uLongf size = static_cast<uLongf>(expected.size());
    ASSERT_EQ(compress2(expected.data(), &size, data.data(), static_cast<uLong>(data.size()), 3), Z_OK);
    expected.resize(size);
    EXPECT_EQ(stream, expected);
}


// ---------------------------------------------------------------------------
// Values that come from a source.

/// Mesh-like values made on demand, `perElement` to an element.
class MadeValues : public FbxArraySource {
public:
    void Fill(int64_t first, int64_t count, void* out) const override {
        double* to = static_cast<double*>(out);
        for (int64_t i = 0; i < count; ++i) to[i] = Value(first + i);
    }
    static double Value(int64_t i) {
        return static_cast<double>((i * 7) % 1013) * 0.125 + static_cast<double>(i / 3000);
    }
};

/// The same values three ways: packed, as x, y, z of 4-double elements (a
/// stride of 32 bytes whose runs end part way into an element), and made.
struct ThreeForms {
    explicit ThreeForms(int64_t elements) : packed(static_cast<size_t>(3 * elements)), padded(4 * packed.size() / 3) {
        for (size_t i = 0; i < packed.size(); ++i) {
            packed[i] = MadeValues::Value(static_cast<int64_t>(i));
            padded[i / 3 * 4 + i % 3] = packed[i];
            padded[i / 3 * 4 + 3] = -1.0;  // never written
        }
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes(packed.size() * 8);
        std::memcpy(bytes.data(), packed.data(), bytes.size());
        return bytes;
    }
    std::vector<double> packed;
    std::vector<double> padded;
    MadeValues made;
};

// Field A holds the values strided in memory, field B made on demand.
void WriteStridedAndMade(FbxFieldFile& f, const ThreeForms& forms) {
    const int count = static_cast<int>(forms.packed.size() / 3);
    f.FieldWriteBegin("A");
    f.FieldWriteArrayDouble(count, forms.padded.data(), 3, 32);
    f.FieldWriteEnd();
    f.FieldWriteBegin("B");
    f.FieldWriteArrayDouble(count, forms.made, 3);
    f.FieldWriteEnd();
}

TEST_F(FbxArraySplit, SourcesGiveThePackedStreamWithAnyWorkerCount) {
    // Elements of 24 bytes: below, at and past the threshold, and many blocks.
    const int64_t elements[] = {1, 43, kThreshold / 24 - 1, kThreshold / 24 + 1, 5 * kBlock / 24 + 1};
    for (int64_t n : elements) {
        SCOPED_TRACE("elements " + std::to_string(n));
        const ThreeForms forms(n);
        const std::vector<uint8_t> bytes = forms.Bytes();
        FbxSetArrayCompressWorkers(1);
        const std::vector<uint8_t> expected = CompressPacked(bytes, 1);
        ASSERT_EQ(InflateSplit(expected, bytes.size()), bytes);
        const FbxStridedArraySource packed(forms.packed.data(), 3, 0, 8);
        const FbxStridedArraySource strided(forms.padded.data(), 3, 32, 8);
        const struct {
            const char* name;
            const FbxArraySource& source;
        } kSources[] = {{"packed", packed}, {"strided", strided}, {"made", forms.made}};
        for (int workers : {1, 2, 8}) {
            FbxSetArrayCompressWorkers(workers);
            for (const auto& s : kSources) {
                SCOPED_TRACE(std::string(s.name) + " on " + std::to_string(workers) + " workers");
                CollectSink sink;
                FbxArrayCompressor compressor;
                ASSERT_TRUE(compressor.SetLevel(1));
                const int64_t result = compressor.CompressSource(sink, s.source, 3 * n, 8);
                EXPECT_EQ(result, static_cast<int64_t>(sink.mBytes.size()));
                EXPECT_EQ(sink.mBytes, expected);
            }
        }
        // The baseline streams them through zlib.
        FbxSetArrayCompressZlibOnly(true);
        for (const auto& s : kSources) {
            SCOPED_TRACE(std::string(s.name) + " through zlib");
            CollectSink sink;
            FbxArrayCompressor compressor;
            EXPECT_GT(compressor.CompressSource(sink, s.source, 3 * n, 8), 0);
            EXPECT_EQ(InflateSplit(sink.mBytes, bytes.size()), bytes);
        }
        FbxSetArrayCompressZlibOnly(false);
    }
}

// Every test of the array forms writes its files each way, on 1 and 8
// workers: deflated, raw and as text.
template <typename Body>
void InEveryFormOnOneAndEightWorkers(const Body& body) {
    const struct Form {
        const char* name;
        bool binary;
        bool compress;
    } kForms[] = {{"compressed", true, true}, {"raw", true, false}, {"ascii", false, false}};
    testing::ScopedFixedClock clock;
    for (const Form& form : kForms) {
        for (int workers : {1, 8}) {
            SCOPED_TRACE(std::string(form.name) + " on " + std::to_string(workers) + " workers");
            FbxSetArrayCompressWorkers(workers);
            body([&](const testing::FieldBody& arrays) {
                return testing::WriteOnStream(
                    form.binary, testing::Frame::kFile,
                    [&](FbxFieldFile& f) {
                        f.SetCompressArrays(form.compress);
                        f.SetCompressLevel(1);
                        arrays(f);
                    },
                    true);
            });
        }
    }
}

TEST_F(FbxArraySplit, FieldFilesWriteStridedAndMadeValuesAsTheirPackedCopy) {
    // Several split blocks, several of the lone writer's megabyte runs of raw
    // values and several of the workers' writes of copied pieces.
    const ThreeForms forms((5 << 19) / 24 + 5);
    const int count = static_cast<int>(forms.packed.size() / 3);
    InEveryFormOnOneAndEightWorkers([&](const auto& write) {
        const testing::WrittenFile expected = write([&](FbxFieldFile& f) {
            for (const char* name : {"A", "B"}) {
                f.FieldWriteBegin(name);
                f.FieldWriteArrayDouble(count, forms.packed.data(), 3);
                f.FieldWriteEnd();
            }
        });
        const testing::WrittenFile written = write([&](FbxFieldFile& f) { WriteStridedAndMade(f, forms); });
        ASSERT_FALSE(expected.status.Error());
        EXPECT_FALSE(written.status.Error());
        EXPECT_EQ(testing::HexDiff(expected.bytes, written.bytes), "");
    });
}

// Bytes whose last one lies just before a page that may not be touched, so
// that any read past the end of the values faults.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t size) : mSize(size) {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const size_t page = info.dwPageSize;
        mTotal = (size + page - 1) / page * page + page;
        mBase = static_cast<uint8_t*>(VirtualAlloc(nullptr, mTotal, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        if (mBase && !VirtualProtect(mBase + mTotal - page, page, PAGE_NOACCESS, &old)) mBase = nullptr;
#else
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        mTotal = (size + page - 1) / page * page + page;
        void* base = mmap(nullptr, mTotal, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        mBase = base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base);
        if (mBase && mprotect(mBase + mTotal - page, page, PROT_NONE) != 0) mBase = nullptr;
#endif
        mData = mBase ? mBase + (mTotal - page - size) : nullptr;
    }
    ~GuardedBytes() {
#ifdef _WIN32
        if (mBase) VirtualFree(mBase, 0, MEM_RELEASE);
#else
        if (mBase) munmap(mBase, mTotal);
#endif
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    uint8_t* Data() const { return mData; }
    size_t Size() const { return mSize; }

private:
    size_t mSize;
    size_t mTotal = 0;
    uint8_t* mBase = nullptr;
    uint8_t* mData = nullptr;
};

TEST_F(FbxArraySplit, KeptArraysAreReadInPlaceAndComeOutAsCopiedOnes) {
    // Ints and doubles: under the compression minimum, one piece, several
    // pieces, and many with an odd tail; each ends right at a guard page.
    const struct {
        bool doubles;
        int count;
    } kArrays[] = {{false, 20},     {true, 200},     {false, 1000},    {true, 40001},
                   {false, 70001},  {true, 300001},  {false, 1000003}};
    std::vector<std::unique_ptr<GuardedBytes>> arrays;
    for (const auto& a : kArrays) {
        arrays.push_back(std::make_unique<GuardedBytes>(static_cast<size_t>(a.count) * (a.doubles ? 8 : 4)));
        ASSERT_NE(arrays.back()->Data(), nullptr);
    }
    auto fill = [&] {
        for (size_t i = 0; i < arrays.size(); ++i) {
            const std::vector<uint8_t> bytes = Data(static_cast<int64_t>(arrays[i]->Size()), static_cast<unsigned>(i + 1));
            std::memcpy(arrays[i]->Data(), bytes.data(), bytes.size());
        }
    };
    auto arraysOf = [&](bool kept) {
        return [&, kept](FbxFieldFile& f) {
            // Inside a block, as a writer's arrays are: a record at the top
            // ends with every array before it written.
            f.FieldWriteBegin("Objects");
            f.FieldWriteBlockBegin();
            for (size_t i = 0; i < arrays.size(); ++i) {
                f.FieldWriteBegin("A");
                const int count = kArrays[i].count;
                const uint8_t* data = arrays[i]->Data();
                if (kArrays[i].doubles) {
                    const double* values = reinterpret_cast<const double*>(data);
                    if (kept)
                        f.FieldWriteKeptArrayDouble(count, values);
                    else
                        f.FieldWriteArrayDouble(count, values);
                } else {
                    const int32_t* values = reinterpret_cast<const int32_t*>(data);
                    if (kept)
                        f.FieldWriteKeptArrayInt(count, values);
                    else
                        f.FieldWriteArrayInt(count, values);
                }
                f.FieldWriteEnd();
                // Once released the values are the caller's again: what it
                // writes into them is in no array.
                f.FieldReleaseKeptArrays();
                std::memset(arrays[i]->Data(), 0x5a, arrays[i]->Size());
            }
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        };
    };
    InEveryFormOnOneAndEightWorkers([&](const auto& write) {
        fill();
        const testing::WrittenFile expected = write(arraysOf(false));
        fill();
        const testing::WrittenFile written = write(arraysOf(true));
        ASSERT_FALSE(expected.status.Error());
        EXPECT_FALSE(written.status.Error());
        EXPECT_EQ(testing::HexDiff(expected.bytes, written.bytes), "");
    });
}

TEST_F(FbxArraySplit, ArraysOfOneFileShareTheWorkersAndComeOutAlike) {
    // Sizes that leave some workers idle, use all of them, or none.
    const int64_t elements[] = {40, kThreshold / 24 + 1, 5, 12 * kBlock / 24 + 7, 3 * kBlock / 24, 1000, 2};
    std::vector<ThreeForms> forms;
    std::vector<std::vector<uint8_t>> expected;
    for (int64_t n : elements) {
        forms.emplace_back(n);
        expected.push_back(forms.back().Bytes());
    }
    ExpectOneFileForEveryWorkerCount(
        3,
        [&](FbxFieldFile& f) {
            for (size_t i = 0; i < forms.size(); ++i) {
                f.FieldWriteBegin("A");
                const int count = static_cast<int>(forms[i].packed.size() / 3);
                if (i % 2 == 0)
                    f.FieldWriteArrayDouble(count, forms[i].padded.data(), 3, 32);
                else
                    f.FieldWriteArrayDouble(count, forms[i].made, 3);
                f.FieldWriteEnd();
            }
        },
        expected);
}

TEST_F(FbxArraySplit, WorkersTakeEveryPublishedBatchAfterSleeping) {
    // The writer here only publishes and looks: it never does a piece, so
    // each batch is done by workers woken for it, one by the publish and the
    // rest by each other. Batches of one piece up to the whole ring, most of
    // them after a pause long enough for every worker to fall asleep. Every
    // fourth batch the writer copies itself, unpublished, once the workers
    // have done (so taken) every piece before it: the batches after it are
    // still all taken.
    constexpr int64_t kValues = 4096;
    std::vector<uint64_t> values(static_cast<size_t>(kValues) * 64);
    for (size_t i = 0; i < values.size(); ++i) values[i] = i * 0x9E3779B97F4A7C15ull;
    const int threadsBefore = testing::KitThreadCount();
    for (int workers : {1, 2, 8}) {
        SCOPED_TRACE(workers);
        FbxArrayWorkspace workspace;
        ASSERT_EQ(workspace.StartWorkers(workers), workers);
        const int64_t slots = workspace.SlotCount();
        int64_t next = 0;
        for (int round = 0; round < 24; ++round) {
            const int64_t batch = 1 + (round * 5) % slots;
            const int64_t first = next;
            for (; next < first + batch; ++next) {
                FbxArrayPiece& piece = workspace.Piece(next);
                piece.mSource = nullptr;
                piece.mPacked = reinterpret_cast<const uint8_t*>(values.data());
                piece.mWidth = 8;
                piece.mFirst = (next % 64) * kValues;
                piece.mCount = kValues;
                piece.mLast = true;
                piece.mFormat = nullptr;
                piece.mValuesPerElement = 1;
                piece.mCopy = true;
                workspace.Queue(next);
            }
            if (round % 3 != 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
            if (round % 4 == 1) {
                EXPECT_FALSE(workspace.CopyHere(first, batch - 1));  // not up to the last queued
                ASSERT_TRUE(workspace.CopyHere(first, batch));
                for (int64_t s = first; s < next; ++s) EXPECT_TRUE(workspace.Done(s));
            }
            workspace.Publish();
            // A lost wake-up leaves a piece undone for good: far past any
            // load, this fails rather than hangs.
            const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (int64_t s = first; s < next; ++s)
                while (!workspace.Done(s) && std::chrono::steady_clock::now() < give)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            for (int64_t s = first; s < next; ++s) {
                ASSERT_TRUE(workspace.Done(s)) << "piece " << s << " of round " << round;
                const FbxArrayPiece& piece = workspace.Piece(s);
                ASSERT_EQ(piece.mSize, static_cast<size_t>(kValues * 8));
                EXPECT_EQ(std::memcmp(piece.mInput, values.data() + piece.mFirst, piece.mSize), 0);
                workspace.Release(s);
            }
        }
    }
    EXPECT_EQ(testing::KitThreadCount(), threadsBefore);
}

TEST_F(FbxArraySplit, FailedAllocationsOfAFieldFileEndInOutOfMemoryOrTheWholeFile) {
    const ThreeForms forms(4 * kBlock / 24 + 1);
    auto write = [&] {
        return testing::WriteOnStream(
            true, testing::Frame::kFile,
            [&](FbxFieldFile& f) {
                f.SetCompressArrays(true);
                f.SetCompressLevel(1);
                WriteStridedAndMade(f, forms);
            },
            true);
    };
    testing::ScopedFixedClock clock;
    FbxSetArrayCompressWorkers(8);
    const testing::WrittenFile expected = write();
    ASSERT_FALSE(expected.status.Error());
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        bool injected = false;
        {
            testing::CountingAllocator allocator;
            allocator.FailAt(n);
            {
                const testing::WrittenFile out = write();
                injected = allocator.Injected();
                if (!out.status.Error())
                    EXPECT_EQ(out.bytes, expected.bytes);
                else
                    EXPECT_EQ(out.status.GetCode(), FbxStatus::InsufficientMemory);
                EXPECT_TRUE(!out.status.Error() || injected);
            }
            EXPECT_EQ(allocator.Live(), 0);
        }
        if (!injected) break;
        ASSERT_LT(n, 400) << "the sweep does not end";
    }
}

}  // namespace
}  // namespace orvan
