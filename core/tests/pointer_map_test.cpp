/*
 * Exercises a map from uintptr_t keys to uintptr_t values that keeps its entries sorted by key and
 * is read by key or by position. One test adds entries in mixed order, then looks up, changes,
 * copies and removes them; the others cover equal keys, inversion and a failed allocation. A
 * lookup or position that matches nothing gives 0, so the tests store nonzero values.
 */
#include "core/pointer_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

uintptr_t Address(const int& item) {
    return reinterpret_cast<uintptr_t>(&item);
}

TEST(PointerMap, EntriesFollowAddressOrder) {
    testing::CountingAllocator alloc;
    {
        int items[6] = {};
        FbxPointerMap map(4);
        // The items lie in one array, so their addresses rise with the index: whatever the order
        // of adding, position i must hold items[i].
        for (int i : {3, 0, 5, 1, 4, 2})
            ASSERT_TRUE(map.Add(Address(items[i]), static_cast<uintptr_t>(10 + i)));
        EXPECT_EQ(map.GetCount(), 6);
        EXPECT_EQ(map.GetCapacity(), 8);  // two growth blocks
        for (int i = 0; i < 6; ++i) {
            uintptr_t key = 0;
            EXPECT_EQ(map.GetAt(i, &key), static_cast<uintptr_t>(10 + i));
            EXPECT_EQ(key, Address(items[i]));
        }
        int index = 7;
        EXPECT_EQ(map.Find(Address(items[4]), &index), 14u);
        EXPECT_EQ(index, 4);
        int absent = 0;
        EXPECT_EQ(map.Find(Address(absent), &index), 0u);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(map.GetAt(6), 0u);
        EXPECT_EQ(map.GetAt(-1), 0u);

        EXPECT_TRUE(map.SetValue(Address(items[2]), 12));
        EXPECT_FALSE(map.SetValue(Address(absent), 1));
        FbxPointerMap copy(map);
        EXPECT_TRUE(map.Remove(Address(items[0])));
        EXPECT_FALSE(map.Remove(Address(items[0])));
        EXPECT_TRUE(map.RemoveValue(12));  // items[2]
        EXPECT_FALSE(map.RemoveValue(12));
        // Four entries remain, at positions 0 to 3, so 4 is just past the end.
        EXPECT_FALSE(map.RemoveAt(4));
        EXPECT_TRUE(map.RemoveAt(0));  // items[1]
        EXPECT_EQ(map.GetCount(), 3);
        EXPECT_EQ(map.Find(Address(items[3])), 13u);
        EXPECT_EQ(copy.GetCount(), 6);  // the copy has its own entries
        EXPECT_EQ(copy.Find(Address(items[0])), 10u);
    }
    EXPECT_EQ(alloc.Live(), 0);
}

TEST(PointerMap, EqualKeysAndInvert) {
    FbxPointerMap map;
    EXPECT_TRUE(map.Add(5, 50));
    EXPECT_TRUE(map.Add(5, 51));  // lands in front of the first
    EXPECT_TRUE(map.Add(1, 40));
    EXPECT_EQ(map.Find(5), 51u);
    // Keys and values trade places and the order is made anew: (1,40), (5,51), (5,50) become
    // (40,1), (50,5), (51,5).
    map.Invert();
    std::vector<uintptr_t> keys;
    for (int i = 0; i < map.GetCount(); ++i) {
        uintptr_t key = 0;
        map.GetAt(i, &key);
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<uintptr_t>{40, 50, 51}));
    EXPECT_EQ(map.Find(51), 5u);
}

TEST(PointerMap, FailedGrowthKeepsTheEntries) {
    testing::CountingAllocator alloc;
    FbxPointerMap map(1);
    ASSERT_TRUE(map.Add(1, 1));
    // The block of one entry is full, so the next Add has to allocate, and that allocation fails.
    alloc.FailAt(1);
    EXPECT_FALSE(map.Add(2, 2));
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.Find(1), 1u);
}

}  // namespace
}  // namespace orvan
