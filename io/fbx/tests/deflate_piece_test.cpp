// The bytes of a compressed piece or array depend on the values and the
// level alone: not on what the compressor's memory held before it had it,
// on the pieces it did before, or on the number of workers.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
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
