/*
 * Tests two ways of turning texts into cheaply compared values. FbxStringSymbol takes its pointer
 * from a single shared pool, so equal texts share one address, and without a pool the symbol is
 * null. FbxSymbol numbers pairs of texts and is tested here with no pool in place.
 */
#include "core/string_pool.h"

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

TEST(FbxStringPool, SymbolsAreComparedByPointer) {
    // Needs a process without a pool, so a test that leaves one behind makes this one fail.
    ASSERT_EQ(FbxStringPool::Get(), nullptr);
    EXPECT_TRUE(FbxStringSymbol("Lcl Translation").IsNull()) << "no pool, no symbol";

    testing::CountingAllocator counter;
    FbxStringPool* pool = FbxStringPool::Create();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(FbxStringPool::Create(), nullptr);
    EXPECT_EQ(FbxStringPool::Get(), pool);

    // Two arrays have different addresses, whereas equal literals might share one. Equal symbol
    // pointers therefore prove that the text was looked up.
    char first[] = "Lcl Translation";
    char second[] = "Lcl Translation";
    const FbxStringSymbol a(first);
    const FbxStringSymbol b(second);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_NE(a.Get(), static_cast<const char*>(first));
    EXPECT_STREQ(a.Get(), "Lcl Translation");
    const FbxStringSymbol lower("lcl translation");
    EXPECT_TRUE(a.Differs(lower));
    // Two equal texts and one that differs in case make two pool entries.
    EXPECT_EQ(pool->GetSize(), 2);

    // A null text counts as "" here, while ConstructFromTextOrNull keeps it null.
    const FbxStringSymbol empty(nullptr);
    EXPECT_STREQ(empty.Get(), "");
    EXPECT_TRUE(empty == FbxStringSymbol(""));
    EXPECT_TRUE(FbxStringSymbol::ConstructFromTextOrNull(nullptr).IsNull());
    EXPECT_TRUE(FbxStringSymbol::ConstructFromTextOrNull("x") == FbxStringSymbol("x"));

    FbxStringSymbol copy(a);
    EXPECT_TRUE(copy == a);
    copy.Clear();
    EXPECT_EQ(copy.Get(), nullptr);

    // A text whose copy finds no memory gets no symbol, never the one of "".
    const int sizeBefore = pool->GetSize();
    counter.FailAt(1);
    EXPECT_TRUE(FbxStringSymbol("Lcl Rotation").IsNull());
    EXPECT_TRUE(counter.Injected());
    counter.FailAt(0);
    EXPECT_EQ(pool->GetSize(), sizeBefore);

    FbxStringPool::Destroy();
    EXPECT_EQ(FbxStringPool::Get(), nullptr);
    EXPECT_EQ(counter.Live(), 0);
}

TEST(FbxSymbol, PairsGetIdsInTheOrderFirstSeen) {
    // The first id is only known to be positive, so later ids are checked relative to it. Repeated
    // pairs use up no number, which makes the third distinct pair +2.
    const FbxSymbol ab("symbol test a", "symbol test b");
    EXPECT_GT(ab.GetId(), 0);
    EXPECT_EQ(FbxSymbol("symbol test a", "symbol test b").GetId(), ab.GetId());
    const FbxSymbol ba("symbol test b", "symbol test a");
    EXPECT_EQ(ba.GetId(), ab.GetId() + 1);
    EXPECT_EQ(FbxSymbol("symbol test c", nullptr).GetId(), ab.GetId() + 2);
    EXPECT_EQ(FbxSymbol("symbol test c", "").GetId(), ab.GetId() + 2);
    EXPECT_TRUE(ab != ba);
}

}  // namespace
}  // namespace orvan
