/*
 * Checks the red-black tree behind the maps and sets, the pool that can supply its nodes, and the
 * string containers built on it. Long runs of pseudo-random operations are compared with the
 * standard containers, and CheckTree walks the nodes to confirm colours, links and count. The pool
 * tests derive chunk sizes from the sizes of the requests the counting allocator sees. Other tests
 * refuse single allocations and expect the tree to stay valid and each block to be given back.
 */
#include "core/fbx_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/fbx_string.h"
#include "core/string_sets.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Checks the red-black rules, the parent links, the ascending order and the
// count; returns the black height of the subtree.
template <typename Tree>
int CheckSubtree(const Tree& tree, const typename Tree::RecordType* node, const typename Tree::RecordType* parent,
                 int& nodes) {
    // A missing child counts as a black leaf of height 1. A black root with two red children thus
    // gets 1 from each side and returns 2.
    if (!node) return 1;
    ++nodes;
    // A rotation that forgets a parent link leaves searches from the root working, so the link has
    // to be compared on its own.
    EXPECT_EQ(node->mParent, parent);
    EXPECT_TRUE(node->mColour == kFbxTreeRed || node->mColour == kFbxTreeBlack);
    if (node->mColour == kFbxTreeRed) {
        EXPECT_TRUE(!node->mLeft || node->mLeft->mColour == kFbxTreeBlack) << "red node with a red child";
        EXPECT_TRUE(!node->mRight || node->mRight->mColour == kFbxTreeBlack) << "red node with a red child";
    }
    const int left = CheckSubtree(tree, node->mLeft, node, nodes);
    const int right = CheckSubtree(tree, node->mRight, node, nodes);
    EXPECT_EQ(left, right) << "unequal black heights";
    return left + (node->mColour == kFbxTreeBlack ? 1 : 0);
}

template <typename Tree>
void CheckTree(const Tree& tree) {
    const auto* root = tree.GetRoot();
    // An empty tree has no root and passes with 0 nodes.
    if (root) {
        EXPECT_EQ(root->mColour, kFbxTreeBlack);
    }
    int nodes = 0;
    CheckSubtree(tree, root, nullptr, nodes);
    EXPECT_EQ(nodes, tree.GetSize());
}

// Runs the same 20000 operations on the tree and on std::map, for a given node allocator. Half of
// them insert, three in ten remove and two in ten search.
template <typename Allocator>
void RunAgainstStdMap() {
    using Map = FbxMap<int, int, FbxDefaultCompare<int>, Allocator>;
    std::mt19937 random(12345);
    // Only 601 keys are possible, so insertions often meet a present key and removals a missing
    // one.
    std::uniform_int_distribution<int> key(-300, 300);
    std::uniform_int_distribution<int> operation(0, 9);
    Map map;
    std::map<int, int> expected;
    for (int step = 0; step < 20000; ++step) {
        const int k = key(random);
        const int op = operation(random);
        if (op < 5) {
            // The step number serves as the value, so a repeated insertion that overwrote the old
            // value would be noticed.
            const auto result = map.Insert(k, step);
            const auto std = expected.insert({k, step});
            ASSERT_NE(result.first, nullptr);
            EXPECT_EQ(result.second, std.second);
            EXPECT_EQ(result.first->GetValue(), std.first->second) << "a present key keeps its value";
        } else if (op < 8) {
            EXPECT_EQ(map.Remove(k), expected.erase(k) == 1);
        } else {
            const auto* found = map.Find(k);
            const auto it = expected.find(k);
            ASSERT_EQ(found != nullptr, it != expected.end());
            // A probe in the tree's order finds the same node.
            EXPECT_EQ(map.FindWith([k](int probe) { return probe < k ? -1 : (probe > k ? 1 : 0); }), found);
            // The upper bound is the first key strictly greater than k, and null if there is none.
            const auto* upper = map.UpperBound(k);
            const auto stdUpper = expected.upper_bound(k);
            ASSERT_EQ(upper != nullptr, stdUpper != expected.end());
            if (upper) {
                EXPECT_EQ(upper->GetKey(), stdUpper->first);
            }
        }
        ASSERT_EQ(map.GetSize(), static_cast<int>(expected.size()));
        // The full check visits each node, so it runs on one step in 500; the sizes are compared
        // on every step.
        if (step % 500 == 0) {
            CheckTree(map);
            std::vector<std::pair<int, int>> walked;
            for (const auto& node : map) walked.emplace_back(node.GetKey(), node.GetValue());
            const std::vector<std::pair<int, int>> wanted(expected.begin(), expected.end());
            ASSERT_EQ(walked, wanted);
        }
    }
    CheckTree(map);
    const auto* maximum = map.Maximum();
    ASSERT_NE(maximum, nullptr);
    EXPECT_EQ(maximum->GetKey(), expected.rbegin()->first);
}

TEST(FbxMap, MatchesStdMapOverRandomOperations) {
    testing::CountingAllocator counter;
    // The map is local to the function, so its nodes have been given back by the time the live
    // count is read.
    RunAgainstStdMap<FbxSingleNodeAllocator>();
    RunAgainstStdMap<FbxChunkNodePool>();
    EXPECT_EQ(counter.Live(), 0);
}

TEST(FbxSet, MatchesStdSetOverRandomOperations) {
    std::mt19937 random(777);
    std::uniform_int_distribution<int> key(0, 1000);
    FbxSet<int> set;
    std::set<int> expected;
    for (int step = 0; step < 20000; ++step) {
        const int k = key(random);
        // About two insertions to one removal, so the set tends to fill up while removals still
        // meet present keys.
        if (random() % 3 != 0) {
            EXPECT_EQ(set.Insert(k).second, expected.insert(k).second);
        } else {
            EXPECT_EQ(set.Remove(k), expected.erase(k) == 1);
        }
        const auto* upper = set.UpperBound(k);
        const auto stdUpper = expected.upper_bound(k);
        ASSERT_EQ(upper != nullptr, stdUpper != expected.end());
        if (upper) {
            EXPECT_EQ(upper->GetKey(), *stdUpper);
        }
    }
    // The structure is checked once here, after all steps, since the loop compares only results.
    CheckTree(set);
    std::vector<int> walked;
    for (const auto& node : set) walked.push_back(node.GetKey());
    EXPECT_EQ(walked, std::vector<int>(expected.begin(), expected.end()));
}

TEST(FbxMap, ShapeAndBoundsOfSmallTrees) {
    FbxSet<int> set;
    EXPECT_EQ(set.begin(), set.end());
    // Ascending keys would form a chain to the right. The third insertion has to rotate, which
    // puts 2 at the top, black, with two red children.
    for (int k : {1, 2, 3}) set.Insert(k);
    const auto* root = set.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetKey(), 2);
    EXPECT_EQ(root->mColour, kFbxTreeBlack);
    ASSERT_TRUE(root->mLeft && root->mRight);
    EXPECT_EQ(root->mLeft->mColour, kFbxTreeRed);
    EXPECT_EQ(root->mRight->mColour, kFbxTreeRed);

    EXPECT_EQ(set.UpperBound(3), nullptr);
    // A key below the smallest gives the smallest one, and a key that is present gives its
    // successor.
    EXPECT_EQ(set.UpperBound(0)->GetKey(), 1);
    EXPECT_EQ(set.UpperBound(2)->GetKey(), 3);
    EXPECT_FALSE(set.Remove(7));
    for (int k : {1, 2, 3}) EXPECT_TRUE(set.Remove(k));
    EXPECT_EQ(set.GetRoot(), nullptr);
    EXPECT_EQ(set.GetSize(), 0);
}

TEST(FbxMap, RemovingANodeMovesNoOtherElement) {
    FbxMap<int, int> map;
    std::map<int, const void*> addresses;
    // Notes the address of each node, so that the test can tell whether a later removal copies
    // elements between nodes.
    for (int k = 0; k < 64; ++k) addresses[k] = map.Insert(k, k * 10).first;
    const auto* victim = map.Find(31);
    // A node with two children is the hard case: its place must be taken by another node.
    // Relinking that node keeps its address, whereas copying its key and value into the removed
    // node would break pointers held by callers.
    ASSERT_TRUE(victim->mLeft && victim->mRight);
    ASSERT_TRUE(map.Remove(31));
    addresses.erase(31);
    CheckTree(map);
    for (const auto& entry : addresses) {
        const auto* node = map.Find(entry.first);
        EXPECT_EQ(static_cast<const void*>(node), entry.second) << entry.first;
        EXPECT_EQ(node->GetValue(), entry.first * 10);
    }
    // Removing the root also changes the tree's own root pointer.
    map.Remove(map.GetRoot()->GetKey());
    CheckTree(map);
}

TEST(FbxMap, FailedNodeAllocationLeavesTheTreeValid) {
    testing::CountingAllocator counter;
    {
        FbxMap<FbxString, int> map;
        map.Insert("b", 1);
        // Built before any refusal is armed, so that its own allocation is not the one refused.
        const FbxString key("a");
        // The node, then the copy of its key inside it.
        for (long n : {1, 2}) {
            SCOPED_TRACE(n);
            counter.FailAt(n);
            const auto result = map.Insert(key, 2);
            EXPECT_TRUE(counter.Injected());
            EXPECT_EQ(result.first, nullptr);
            EXPECT_FALSE(result.second);
            EXPECT_EQ(map.GetSize(), 1);
            // With n = 2 the node already exists when the copy of its key fails. It must be freed
            // without ever being linked in, as the live count at the end confirms.
            EXPECT_EQ(map.Find(key), nullptr);
            CheckTree(map);
        }
        counter.FailAt(0);
        // Texts come in byte order.
        for (const char* k : {"ab", "B", "a", "b2"}) map.Insert(k, 0);
        std::vector<std::string> walked;
        for (const auto& node : map) walked.push_back(node.GetKey().Buffer());
        // Capital B has a smaller byte value than small a, and a text comes before the longer ones
        // that begin with it.
        EXPECT_EQ(walked, (std::vector<std::string>{"B", "a", "ab", "b", "b2"}));
    }
    EXPECT_EQ(counter.Live(), 0);
}

// The bytes a chunk's block holds in front of its records, measured on a
// pool of one record.
size_t ChunkHeaderBytes() {
    testing::CountingAllocator counter;
    FbxChunkNodePool pool(8);
    // A failed reservation returns 0, which the caller's check for at least four pointers turns
    // into a test failure.
    if (!pool.Reserve(1)) return 0;
    return counter.LastAllocateSize() - 8;
}

TEST(FbxChunkNodePool, AReservedChunkServesTheFirstRecords) {
    // Measured before this test creates its own counter, so the two counting allocators are not
    // active together.
    const size_t header = ChunkHeaderBytes();
    EXPECT_GE(header, 4 * sizeof(void*));
    testing::CountingAllocator counter;
    const int32_t kRecord = 24;
    FbxChunkNodePool pool(kRecord);
    // A reservation of no records is refused without asking for memory.
    EXPECT_FALSE(pool.Reserve(0));
    EXPECT_EQ(counter.Requests(), 0);
    ASSERT_TRUE(pool.Reserve(32));
    EXPECT_EQ(pool.GetTotalRecords(), 32);
    // A chunk is one block: its header, then its records.
    const long reserved = counter.Requests();
    EXPECT_EQ(reserved, 1);
    EXPECT_EQ(counter.LastAllocateSize(), header + 32 * kRecord);
    for (int i = 0; i < 32; ++i) ASSERT_NE(pool.AllocateRecords(1), nullptr);
    EXPECT_EQ(counter.Requests(), reserved);
    // The next chunk holds an eighth of what the pool has: 4 records.
    ASSERT_NE(pool.AllocateRecords(1), nullptr);
    // 32 / 8 = 4 records are added, which brings the total to 36.
    EXPECT_EQ(counter.Requests(), reserved + 1);
    EXPECT_EQ(counter.LastAllocateSize(), header + 4 * kRecord);
    EXPECT_EQ(pool.GetTotalRecords(), 36);
    // Release gives every chunk back, and the pool serves again from nothing.
    pool.Release();
    EXPECT_EQ(pool.GetTotalRecords(), 0);
    EXPECT_EQ(counter.Live(), 0);
    ASSERT_NE(pool.AllocateRecords(1), nullptr);
    // An empty pool starts with a chunk of 2 records.
    EXPECT_EQ(pool.GetTotalRecords(), 2);

    // Without memory the pool stays as it was.
    FbxChunkNodePool empty(kRecord);
    // The pool made just above has no chunk yet, so the refused request is that for its first one.
    counter.FailAt(1);
    EXPECT_FALSE(empty.Reserve(8));
    EXPECT_EQ(empty.GetTotalRecords(), 0);
}

// A tree that loses and gains an element over and over (a value set for a
// save and put back after it) reuses the record it gave back, so that every
// round needs the same memory: none.
TEST(FbxChunkNodePool, ARecordGivenBackServesTheNextOne) {
    testing::CountingAllocator counter;
    {
        FbxMap<int, int, FbxDefaultCompare<int>, FbxChunkNodePool> map;
        // The first insertion creates a chunk of 2 records, enough for the two keys a round holds
        // at its fullest.
        ASSERT_NE(map.Insert(1, 0).first, nullptr);
        const long made = counter.Requests();
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(map.Remove(1));
            // Key 2 takes the record that key 1 gave back, key 1 takes the other one, and removing
            // 2 frees a record for the next round.
            ASSERT_NE(map.Insert(2, round).first, nullptr);
            ASSERT_NE(map.Insert(1, round).first, nullptr);
            ASSERT_TRUE(map.Remove(2));
        }
        EXPECT_EQ(counter.Requests(), made);
        EXPECT_EQ(map.GetAllocator().GetTotalRecords(), 2);
        // The last round is number 19, and its insertion of key 1 set this value.
        EXPECT_EQ(map.Find(1)->GetValue(), 19);
    }
    // Release forgets the given-back records with their chunks.
    FbxChunkNodePool pool(24);
    void* record = pool.AllocateRecords(1);
    ASSERT_NE(record, nullptr);
    pool.FreeMemory(record);
    // The record given back is handed out again before an unused one of the chunk.
    EXPECT_EQ(pool.AllocateRecords(1), record);
    pool.FreeMemory(record);
    // The record is waiting for reuse when its chunk is freed. Were it still remembered, the next
    // request would return memory that is no longer the pool's.
    pool.Release();
    EXPECT_EQ(counter.Live(), 0);
    ASSERT_NE(pool.AllocateRecords(1), nullptr);
    EXPECT_EQ(pool.GetTotalRecords(), 2);
    EXPECT_EQ(counter.Live(), 1);
}

TEST(FbxChunkNodePool, ChunkSizesGrowWithThePool) {
    const size_t header = ChunkHeaderBytes();
    testing::CountingAllocator counter;
    const int32_t kRecord = 40;
    // Each chunk holds an eighth of the total so far, rounded down, or 2 records while that gives
    // 0. Four chunks of 2 reach 8, eight of 1 reach 16, four of 2 reach 24. Then 24 / 8 = 3, and
    // so on to 57 / 8 = 7, which ends at 64.
    const std::vector<int> kChunks = {2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 6, 7};
    int total = 0;
    for (int c : kChunks) total += c;
    {
        FbxChunkNodePool pool(kRecord);
        std::vector<int> chunks;
        char* previous = nullptr;
        for (int i = 0; i < total; ++i) {
            const long before = counter.Requests();
            char* record = static_cast<char*>(pool.AllocateRecords(1));
            ASSERT_NE(record, nullptr);
            // A changed request count means that this record opened a new chunk. The size of that
            // request, less the header, gives the number of its records.
            if (counter.Requests() != before) {
                // One block per chunk.
                EXPECT_EQ(counter.Requests(), before + 1);
                chunks.push_back(
                    static_cast<int>((counter.LastAllocateSize() - header) / kRecord));
            } else {
                EXPECT_EQ(record, previous + kRecord) << "records of a chunk are handed out in turn";
            }
            previous = record;
        }
        // Every record of every chunk went out before the next was made.
        EXPECT_EQ(chunks, kChunks);
        EXPECT_EQ(pool.GetTotalRecords(), total);
        EXPECT_EQ(counter.Live(), static_cast<long>(kChunks.size()));
        // All 64 records are in use, so the next one needs a new chunk. Its refusal must leave the
        // total unchanged.
        counter.FailAt(1);
        EXPECT_EQ(pool.AllocateRecords(1), nullptr);
        EXPECT_EQ(pool.GetTotalRecords(), total);
    }
    EXPECT_EQ(counter.Live(), 0);
}

TEST(FbxSet, CopyEqualityUnionAndIntersection) {
    testing::CountingAllocator counter;
    {
        FbxSet<int> a;
        FbxSet<int> b;
        // The two sets get the same keys in different orders, so equality must rest on the keys
        // and not on how the trees were built.
        for (int k : {5, 1, 4, 2, 3}) a.Insert(k);
        for (int k : {1, 2, 3, 4, 5}) b.Insert(k);
        EXPECT_TRUE(a == b);
        EXPECT_TRUE(a == a);
        b.Remove(5);
        EXPECT_TRUE(a != b);

        FbxSet<int> copy(a);
        EXPECT_TRUE(copy == a);
        // The copy takes over the root's key and colour as well as the set of keys.
        EXPECT_EQ(copy.GetRoot()->GetKey(), a.GetRoot()->GetKey());
        EXPECT_EQ(copy.GetRoot()->mColour, a.GetRoot()->mColour);
        CheckTree(copy);
        const FbxSet<int>& alias = copy;
        // Assigning a set to itself must not clear it before it is read.
        copy = alias;
        EXPECT_EQ(copy.GetSize(), 5);

        FbxSet<int> c;
        for (int k : {4, 9, 2}) c.Insert(k);
        std::vector<int> keys;
        for (const auto& node : a.Union(c)) keys.push_back(node.GetKey());
        EXPECT_EQ(keys, (std::vector<int>{1, 2, 3, 4, 5, 9}));
        keys.clear();
        for (const auto& node : a.Intersection(c)) keys.push_back(node.GetKey());
        EXPECT_EQ(keys, (std::vector<int>{2, 4}));

        // A copy that runs out of memory is empty, never half-made.
        counter.FailAt(3);
        // The third request of the copy is refused, so what the first two obtained has to be given
        // back.
        FbxSet<int> partial(a);
        EXPECT_TRUE(counter.Injected());
        EXPECT_EQ(partial.GetSize(), 0);
        EXPECT_EQ(partial.GetRoot(), nullptr);
    }
    EXPECT_EQ(counter.Live(), 0);
}

template <typename Set>
std::vector<std::string> Texts(const Set& set) {
    std::vector<std::string> texts;
    for (const auto& node : set) texts.push_back(node.GetKey().Buffer());
    return texts;
}

// The same texts in the two orders: byte order puts capitals and "_" before
// small letters, the case-insensitive order puts "_" before every letter and
// holds one of "Tex.PNG" and "tex.png".
TEST(FbxStringSets, ByteOrderAndCaseInsensitiveOrder) {
    testing::CountingAllocator counter;
    {
        // Holds one exact repeat, one pair that differs only in case, and one text of bytes beyond
        // ASCII.
        const std::vector<const char*> texts{"tex.png", "ABC", "_x", "abd", "Tex.PNG", "\xc3\xa9", "abd"};
        FbxStringSet bytes;
        FbxStringSetNoCase names;
        for (const char* text : texts) {
            // A text that is already present still returns its node, so the pointer is not null
            // for repeats either.
            ASSERT_NE(bytes.Insert(text).first, nullptr);
            ASSERT_NE(names.Insert(text).first, nullptr);
        }
        // The bytes compare as unsigned: 0xC3 comes after the letters, where a signed comparison
        // would put it first.
        EXPECT_EQ(Texts(bytes), (std::vector<std::string>{"ABC", "Tex.PNG", "_x", "abd", "tex.png", "\xc3\xa9"}));
        EXPECT_EQ(Texts(names), (std::vector<std::string>{"_x", "ABC", "abd", "tex.png", "\xc3\xa9"}));
        // A name met again in other letters finds the one met first.
        const auto again = names.Insert("TEX.png");
        EXPECT_FALSE(again.second);
        ASSERT_NE(again.first, nullptr);
        // The set keeps the spelling inserted first; a later one in other letters does not replace
        // it.
        EXPECT_STREQ(again.first->GetKey().Buffer(), "tex.png");
        EXPECT_NE(names.Find("abC"), nullptr);
        EXPECT_EQ(bytes.Find("abC"), nullptr);
        ASSERT_NE(bytes.Maximum(), nullptr);
        EXPECT_STREQ(bytes.Maximum()->GetKey().Buffer(), "\xc3\xa9");

        bytes.Clear();
        EXPECT_EQ(bytes.GetSize(), 0);
        EXPECT_EQ(bytes.Maximum(), nullptr);
        // A cleared set can be filled again.
        ASSERT_TRUE(bytes.Insert("z").second);
        EXPECT_EQ(Texts(bytes), (std::vector<std::string>{"z"}));
    }
    EXPECT_EQ(counter.Live(), 0);
}

// Each allocation an insertion makes, refused in turn: the insertion either
// holds its text whole or changes nothing, and clearing gives back every
// node with its texts.
TEST(FbxStringSets, RefusedAllocationsChangeNothing) {
    testing::CountingAllocator counter;
    {
        FbxStringSetNoCase names;
        FbxStringRecordMap records;
        // One element in each container beforehand, so that a refused insertion has something it
        // could damage.
        ASSERT_TRUE(names.Insert("b").second);
        ASSERT_TRUE(records.Insert("b", FbxStringRecord{"held b"}).second);
        // Made before any refusal, so that only the insertions meet one.
        const FbxString name("A long name that needs its own block");
        const FbxString key("a");
        const FbxStringRecord record{"a record text of its own length"};
        // Each pass refuses a later request, until both insertions finish without meeting the
        // refusal. That ends the loop, so the number of allocations need not be known.
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            counter.FailAt(n);
            // Both insertions run in each pass. A refusal in the first is used up there, and the
            // second then succeeds, so exactly one of them fails.
            const bool named = names.Insert(name).second;
            const bool recorded = records.Insert(key, record).second;
            const bool injected = counter.Injected();
            // Disarmed before the checks, so that no request made by them is refused.
            counter.FailAt(0);
            CheckTree(names);
            CheckTree(records);
            EXPECT_EQ(names.GetSize(), named ? 2 : 1);
            EXPECT_EQ(records.GetSize(), recorded ? 2 : 1);
            EXPECT_EQ(named && recorded, !injected);
            if (recorded) {
                EXPECT_STREQ(records.Find("a")->GetValue().mText.Buffer(), "a record text of its own length");
            }
            if (!injected) break;
            // Undoes the insertion that succeeded, so that the next pass starts from the same
            // state. The small first letter still finds the name, as this set ignores case.
            if (named) names.Remove("a long name that needs its own block");
            if (recorded) records.Remove("a");
        }
        // A missing key is inserted with an empty record, and the existing ones stay as they are.
        ASSERT_NE(records.FindOrInsert("c"), nullptr);
        EXPECT_STREQ(records.Find("c")->GetValue().mText.Buffer(), "");
        EXPECT_STREQ(records.Find("b")->GetValue().mText.Buffer(), "held b");
        const long held = counter.Live();
        records.Clear();
        names.Clear();
        EXPECT_EQ(records.GetSize(), 0);
        // The count need not reach zero yet, as the strings and the record made for the test are
        // still alive.
        EXPECT_LT(counter.Live(), held);
    }
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace
}  // namespace orvan
