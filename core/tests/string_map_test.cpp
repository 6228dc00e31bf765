/*
 * Tests a map from text keys to integers that is read in key order, by key or by index. Adding
 * entries or changing the case rule can alter that order, so the tests read the keys back after
 * such steps. A failed lookup gives 0, the same as a stored 0, and the optional index tells them
 * apart with -1.
 */
#include "core/string_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Lists the keys by index, so the result shows the map's current order. The texts are copied and
// stay valid when the map changes.
std::vector<std::string> Keys(FbxStringMap& map) {
    std::vector<std::string> keys;
    for (int i = 0; i < map.GetCount(); ++i) {
        const char* key = nullptr;
        map.GetAt(i, &key);
        keys.push_back(key);
    }
    return keys;
}

TEST(StringMap, KeysSortedAndGrownByBlocks) {
    testing::CountingAllocator alloc;
    {
        FbxStringMap map(20);
        map.Add("B", 2);
        map.Add("A", 1);
        map.Add("C", 3);
        EXPECT_EQ(Keys(map), (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(map.GetAt(0), 1u);
        // Three keys are in already, so these 17 fill the block of 20 exactly. The next Add must
        // grow by another whole block, to 40.
        for (int i = 3; i < 20; ++i) map.Add(("k" + std::to_string(i)).c_str(), static_cast<uintptr_t>(i));
        EXPECT_EQ(map.GetCapacity(), 20);
        map.Add("last", 99);
        EXPECT_EQ(map.GetCapacity(), 40);

        // Starts at a value other than -1, to show that a miss writes the index.
        int index = 5;
        EXPECT_EQ(map.Find("missing", &index), 0u);
        EXPECT_EQ(index, -1);
        EXPECT_FALSE(map.Remove("missing"));
        EXPECT_TRUE(map.Remove("b"));  // without case
        EXPECT_EQ(map.Find("B"), 0u);
        map.RemoveAt(100);  // ignored
        EXPECT_EQ(map.GetCount(), 20);
        map.Clear();  // frees every key copy and the block
        EXPECT_EQ(alloc.Live(), 0);
        EXPECT_EQ(map.GetCount(), 0);
    }
    EXPECT_EQ(alloc.Live(), 0);
}

TEST(StringMap, CaseFlagsAndDuplicateKeys) {
    const struct {
        bool caseSensitive;
        uintptr_t lower, capital, upper;
    } kCases[] = {{false, 2, 2, 2}, {true, 2, 1, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caseSensitive ? "case-sensitive" : "without case");
        FbxStringMap map(20);
        map.SetCaseSensitive(c.caseSensitive);
        map.Add("Node", 1);
        map.Add("node", 2);  // without case the same key: a second entry, in front
        EXPECT_EQ(map.GetCount(), 2);
        EXPECT_EQ(map.Find("node"), c.lower);
        EXPECT_EQ(map.Find("Node"), c.capital);
        EXPECT_EQ(map.Find("NODE"), c.upper);
    }
}

TEST(StringMap, LookupsBeforeAndAfterSorting) {
    FbxStringMap map(4);
    map.SetCaseSensitive(true);
    for (const char* key : {"b", "C", "a", "D"}) map.Add(key, static_cast<uintptr_t>(key[0]));
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"C", "D", "a", "b"}));  // byte order
    EXPECT_EQ(map.Find("a"), static_cast<uintptr_t>('a'));
    // Changing the comparison re-sorts at the next lookup.
    map.SetCaseSensitive(false);
    int index = -1;
    EXPECT_EQ(map.Find("c", &index), static_cast<uintptr_t>('C'));
    // The order is now a, b, C, D, so "C" has moved from index 0 to 2.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"a", "b", "C", "D"}));
    map.Add("B2", 7);
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"a", "b", "B2", "C", "D"}));
    EXPECT_EQ(map.GetValueRef(2), 7u);
    // The reference reaches the stored value itself, so the lookup by key sees the 8.
    map.GetValueRef(2) = 8;
    EXPECT_EQ(map.Find("b2"), 8u);
    EXPECT_EQ(map.GetValueRef(99), 0u);
}

TEST(StringMap, FailedAllocationAddsNothing) {
    testing::CountingAllocator alloc;
    // With blocks of one, the first key fills the map, so the second Add allocates twice: first
    // the block, then the key copy.
    FbxStringMap map(1);
    map.Add("a", 1);
    alloc.FailAt(2);  // the key copy, after the block grew
    EXPECT_EQ(map.Add("b", 2), 0u);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.Find("b"), 0u);
    EXPECT_EQ(map.Add(nullptr, 3), 0u);
}

}  // namespace
}  // namespace orvan
