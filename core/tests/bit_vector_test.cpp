/*
 * Checks a growable bit vector: its sizes in bytes, the searches for set bits in both directions,
 * and what remains after a refused allocation. Writing past the end grows the storage, whether the
 * bit is set or cleared, while reading there gives false. The searches return kNotFound when no
 * bit fits.
 */
#include "core/bit_vector.h"

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

constexpr uint32_t kNone = FbxBitVector::kNotFound;

TEST(BitVector, GrowsByTheRequestPlusItsLowBits) {
    FbxBitVector bits(10);
    EXPECT_EQ(bits.GetSize(), 4);  // 2 bytes asked, at least 4
    for (uint32_t i = 0; i < 32; ++i) EXPECT_FALSE(bits.Test(i));
    // Bit 100 lies in byte 12, so 13 bytes are needed, and 13 mod 4 adds 1.
    ASSERT_TRUE(bits.Set(100));
    EXPECT_EQ(bits.GetSize(), 14);  // 13 + (13 mod 4)
    EXPECT_TRUE(bits.Test(100));
    EXPECT_FALSE(bits.Test(99));
    // Clearing a bit past the end grows the vector too: bit 200 lies in byte 25, so 26 bytes are
    // needed.
    ASSERT_TRUE(bits.Reset(200));
    EXPECT_EQ(bits.GetSize(), 28);  // 26 + (26 mod 4)
    EXPECT_FALSE(bits.Test(200));
    EXPECT_FALSE(bits.Test(100000));
}

TEST(BitVector, Queries) {
    FbxBitVector bits(10);
    bits.Set(3);
    bits.Set(9);
    // FindNext and FindPrevious leave out the starting position itself. A start beyond the end
    // makes FindPrevious search from the last bit, while kNotFound as a start makes FindNext find
    // nothing.
    const struct {
        const char* what;
        uint32_t got, expected;
    } kCases[] = {
        {"first", bits.FindFirst(), 3},
        {"last", bits.FindLast(), 9},
        {"next 3", bits.FindNext(3), 9},
        {"next 9", bits.FindNext(9), kNone},
        {"next 0", bits.FindNext(0), 3},
        {"next -1", bits.FindNext(kNone), kNone},
        {"previous 9", bits.FindPrevious(9), 3},
        {"previous 3", bits.FindPrevious(3), kNone},
        {"previous 0", bits.FindPrevious(0), kNone},
        {"previous 1000", bits.FindPrevious(1000), 9},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    bits.SetAll(true);
    // SetAll fills the whole storage, 4 bytes or 32 bits, and not just the 10 bits asked for.
    EXPECT_EQ(bits.FindLast(), 31u);
    bits.SetAll(false);
    EXPECT_EQ(bits.FindFirst(), kNone);
}

TEST(BitVector, EmptyVectorFindsNothing) {
    FbxBitVector bits;
    EXPECT_EQ(bits.GetSize(), 0);
    EXPECT_FALSE(bits.Test(0));
    EXPECT_EQ(bits.FindFirst(), kNone);
    EXPECT_EQ(bits.FindLast(), kNone);
    EXPECT_EQ(bits.FindNext(0), kNone);
    EXPECT_EQ(bits.FindPrevious(5), kNone);
}

TEST(BitVector, FailedGrowthKeepsTheBits) {
    testing::CountingAllocator alloc;
    {
        FbxBitVector bits(8);
        bits.Set(5);
        alloc.FailAt(1);
        // Bit 1000 needs 126 bytes, so the vector has to grow and meets the refusal.
        EXPECT_FALSE(bits.Set(1000));
        EXPECT_EQ(bits.GetSize(), 4);
        EXPECT_TRUE(bits.Test(5));
    }
    EXPECT_EQ(alloc.Live(), 0);
}

}  // namespace
}  // namespace orvan
