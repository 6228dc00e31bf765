// The bytes of a compressed piece or array depend on the values and the
// level alone: not on what the compressor's memory held before it had it,
// on where that memory lies, on the pieces it did before, or on the number
// of workers.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/deflate_piece.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "scene/kit_setup.h"

namespace orvan {
namespace {

// Blocks as a heap hands them out after other users: full of what those
// left, here one 16-bit word throughout. A word of 3 is also a plausible
// window size or hash width, should a compressor read a field it never set.
class LeftoverMemory {
public:
    explicit LeftoverMemory(uint16_t word) : mAllocate(FbxGetAllocateHook()), mFree(FbxGetFreeHook()) {
        Word() = word;
        FbxSetAllocateHook(&Allocate);
        FbxSetFreeHook(&Free);
    }
    ~LeftoverMemory() {
        FbxSetAllocateHook(mAllocate);
        FbxSetFreeHook(mFree);
    }
    LeftoverMemory(const LeftoverMemory&) = delete;
    LeftoverMemory& operator=(const LeftoverMemory&) = delete;

private:
    static uint16_t& Word() {
        static uint16_t word = 0;
        return word;
    }
    static void* Allocate(size_t size) {
        void* block = std::malloc(size ? size : 1);
        if (!block) return nullptr;
        uint8_t* bytes = static_cast<uint8_t*>(block);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(Word() >> (8 * (i % 2)));
        return block;
    }
    static void Free(void* block) { std::free(block); }
    FbxAllocateHook mAllocate;
    FbxFreeHook mFree;
};

// Blocks from one region, each at the start of 64 KiB windows of its own,
// from a window the test chooses on: compressors made one after the other
// lie at addresses that differ from the 16th bit up, as the workers' do
// from one process to the next. Nothing is freed before the region.
class WindowedMemory {
public:
    static constexpr size_t kWindow = 64 * 1024;
    explicit WindowedMemory(size_t windows)
        : mAllocate(FbxGetAllocateHook()), mFree(FbxGetFreeHook()), mRegion(std::malloc((windows + 1) * kWindow)) {
        const uintptr_t first = (reinterpret_cast<uintptr_t>(mRegion) + kWindow - 1) / kWindow * kWindow;
        First() = mRegion ? reinterpret_cast<uint8_t*>(first) : nullptr;
        End() = First() + windows * kWindow;
        StartAt(0);
        FbxSetAllocateHook(&Allocate);
        FbxSetFreeHook(&Free);
    }
    ~WindowedMemory() {
        FbxSetAllocateHook(mAllocate);
        FbxSetFreeHook(mFree);
        std::free(mRegion);
    }
    WindowedMemory(const WindowedMemory&) = delete;
    WindowedMemory& operator=(const WindowedMemory&) = delete;
    bool Ok() const { return mRegion != nullptr; }
    /// The next block starts at window `window` of the region; what lay
    /// there before must be gone.
    void StartAt(size_t window) { Next() = First() + window * kWindow; }

private:
    static uint8_t*& First() {
        static uint8_t* first = nullptr;
        return first;
    }
    static uint8_t*& Next() {
        static uint8_t* next = nullptr;
        return next;
    }
    static uint8_t*& End() {
        static uint8_t* end = nullptr;
        return end;
    }
    static void* Allocate(size_t size) {
        const size_t windows = size / kWindow + 1;
        if (!First() || static_cast<size_t>(End() - Next()) < windows * kWindow) return nullptr;
        void* block = Next();
        Next() += windows * kWindow;
        return block;
    }
    static void Free(void*) {}
    FbxAllocateHook mAllocate;
    FbxFreeHook mFree;
    void* mRegion;
};

// Mesh-like doubles: a pattern that repeats every 6,000 bytes with some
// noise, which only a long window finds again.
std::vector<double> MeshValues(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<double>(i % 750) * 0.125 + static_cast<double>(random() % 3);
    return values;
}

std::vector<uint8_t> Piece(FbxDeflatePieceCompressor& compressor, const std::vector<double>& values, bool last) {
    std::vector<uint8_t> out(FbxDeflatePieceCompressor::Bound(values.size() * 8));
    const uint8_t* in = reinterpret_cast<const uint8_t*>(values.data());
    out.resize(compressor.Compress(in, values.size() * 8, last, out.data()));
    return out;
}

class FbxDeflatePieceBytes : public ::testing::Test {
protected:
    void SetUp() override { FbxKitLoad(); }
    void TearDown() override { FbxSetArrayCompressWorkers(0); }
};

TEST_F(FbxDeflatePieceBytes, APieceIsTheSameWhateverTheMemoryHeldAndWhateverCameBefore) {
    const std::vector<double> before = MeshValues(32768, 1), piece = MeshValues(32768, 2);
    for (int level : {1, 6}) {
        SCOPED_TRACE(level);
        std::vector<uint8_t> middle, last;
        {
            LeftoverMemory zeros(0);
            FbxDeflatePieceCompressor fresh;
            ASSERT_TRUE(fresh.Prepare(level));
            middle = Piece(fresh, piece, false);
            last = Piece(fresh, piece, true);
        }
        LeftoverMemory leftovers(3);
        FbxDeflatePieceCompressor used;
        ASSERT_TRUE(used.Prepare(9 - level));
        (void)Piece(used, before, true);
        ASSERT_TRUE(used.Prepare(level));
        for (int round = 0; round < 2; ++round) {
            (void)Piece(used, before, round == 0);
            EXPECT_EQ(testing::HexDiff(middle, Piece(used, piece, false)), "");
            EXPECT_EQ(testing::HexDiff(last, Piece(used, piece, true)), "");
        }
        // The long window is used: the repeats compress to a fraction.
        EXPECT_LT(last.size(), piece.size() * 8 / 4);
    }
}

// The same pieces from compressors at 512 places a window apart (the large
// piece at every 16th): igzip once hashed the third byte of a stream without
// history from its state's address, so that five values whose words repeat
// soon came out in another form at some of these places.
TEST_F(FbxDeflatePieceBytes, APieceIsTheSameWhereverItsCompressorLies) {
    const std::vector<double> kPieces[] = {{201.0, 201.5, 202.0, 202.5, 203.0}, MeshValues(32768, 5)};
    constexpr size_t kPlaces = 512;
    for (int level : {1, 6}) {
        for (bool last : {false, true}) {
            SCOPED_TRACE("level " + std::to_string(level) + (last ? ", last" : ", not last"));
            std::vector<std::vector<uint8_t>> expected;
            {
                FbxDeflatePieceCompressor compressor;
                ASSERT_TRUE(compressor.Prepare(level));
                for (const std::vector<double>& values : kPieces) expected.push_back(Piece(compressor, values, last));
            }
            // Room for a compressor's blocks behind the last place.
            WindowedMemory memory(kPlaces + 16);
            ASSERT_TRUE(memory.Ok());
            for (size_t place = 0; place < kPlaces; ++place) {
                SCOPED_TRACE(place);
                memory.StartAt(place);
                FbxDeflatePieceCompressor compressor;
                ASSERT_TRUE(compressor.Prepare(level));
                for (size_t p = 0; p < (place % 16 == 0 ? expected.size() : 1); ++p)
                    ASSERT_EQ(testing::HexDiff(expected[p], Piece(compressor, kPieces[p], last)), "") << "piece " << p;
            }
        }
    }
}

// A 2 MB array (eight pieces of 256 KiB) and one of 264 KB (eight of 32
// KiB) in one file, saved with 1 and 8 workers in turn on leftover memory:
// every save is the file of one worker on zeroed memory, byte for byte.
TEST_F(FbxDeflatePieceBytes, AFileIsTheSameWithOneAndEightWorkersOnLeftoverMemory) {
    const std::vector<double> large = MeshValues(262144, 3), weights = MeshValues(33033, 4);
    auto save = [&](int workers) {
        FbxSetArrayCompressWorkers(workers);
        return testing::WriteOnStream(
            true, testing::Frame::kFile,
            [&](FbxFieldFile& f) {
                f.SetCompressArrays(true);
                f.SetCompressLevel(1);
                for (const std::vector<double>* values : {&large, &weights}) {
                    f.FieldWriteBegin("A");
                    f.FieldWriteArrayDouble(static_cast<int>(values->size()), values->data());
                    f.FieldWriteEnd();
                }
            },
            true);
    };
    testing::ScopedFixedClock clock;
    testing::WrittenFile reference;
    {
        LeftoverMemory zeros(0);
        reference = save(1);
    }
    ASSERT_FALSE(reference.status.Error());
    // Both arrays inflate to their values.
    const testing::FbxBinaryFile file = testing::ReadBinary(reference.bytes);
    ASSERT_EQ(file.sections.size(), 1u);
    std::vector<const testing::FbxBinaryValue*> arrays;
    for (const testing::FbxBinaryRecord& record : file.sections[0].records)
        if (record.name == "A") arrays.push_back(&record.values.at(0));
    ASSERT_EQ(arrays.size(), 2u);
    size_t index = 0;
    for (const std::vector<double>* values : {&large, &weights}) {
        const testing::FbxBinaryValue& value = *arrays[index++];
        ASSERT_EQ(value.arrayEncoding, 1u);
        std::vector<double> inflated(values->size() + 1);
        uLongf size = static_cast<uLongf>(inflated.size() * 8);
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size, value.bytes.data(),
                             static_cast<uLong>(value.bytes.size())),
                  Z_OK);
        inflated.resize(size / 8);
        EXPECT_EQ(inflated, *values);
    }

    LeftoverMemory leftovers(3);
    for (int workers : {8, 1, 8, 8}) {
        SCOPED_TRACE(workers);
        const testing::WrittenFile out = save(workers);
        ASSERT_FALSE(out.status.Error());
        EXPECT_EQ(testing::HexDiff(reference.bytes, out.bytes), "");
    }
}

}  // namespace
}  // namespace orvan
