/*
 * Drives an untyped red-black tree, described by a table of sizes, offsets and callbacks, with int
 * keys and int values. The main test applies random operations to the tree and to a std::multimap
 * side by side and compares the two in full after each step. The smaller tests fix behaviour the
 * model cannot show: the empty tree, the height bound, the order of equal keys, reuse of erased
 * nodes and failed allocations. End() is a node pointer that stands for "not found" and also
 * serves as the root's parent.
 */
#include "core/rbtree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <random>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// The link has to stay the first member: the tree hands out FbxRBTreeNode pointers, and KeyOf and
// ValueOf cast them straight back to IntNode.
struct IntNode {
    FbxRBTreeNode link;
    int key;
    int value;
};

bool LessInt(const void* a, const void* b) {
    return *static_cast<const int*>(a) < *static_cast<const int*>(b);
}
void CopyInt(void* destination, const void* source) {
    *static_cast<int*>(destination) = *static_cast<const int*>(source);
}
// The random values run from 0 to 999, so -1 can only come from here.
void DefaultInt(void* destination) {
    *static_cast<int*>(destination) = -1;
}

// The entries are positional and must follow the member order of FbxRBTreeDescriptor. CopyInt
// stands twice because key and value are both plain ints.
const FbxRBTreeDescriptor kIntTree = {
    static_cast<int32_t>(sizeof(IntNode)),
    static_cast<int32_t>(offsetof(IntNode, key)),
    static_cast<int32_t>(offsetof(IntNode, value)),
    &LessInt,
    &CopyInt,
    &CopyInt,
    &DefaultInt,
    nullptr,
    nullptr,
    &FbxRBTree::DefaultDestroyAll,
    &FbxRBTree::DefaultLowerBound,
    &FbxRBTree::DefaultUpperBound,
    &FbxRBTree::DefaultInsertPosition,
};

// Must not be given End(), which is no IntNode and has no key to read; Matches tests for the end
// first.
int KeyOf(FbxRBTreeNode* node) {
    return reinterpret_cast<IntNode*>(node)->key;
}
int ValueOf(FbxRBTreeNode* node) {
    return reinterpret_cast<IntNode*>(node)->value;
}

// Black height of the subtree, or -1 when a red-black rule or a parent link is broken.
int BlackHeight(FbxRBTreeNode* node, FbxRBTreeNode* parent) {
    // A missing child counts as a black leaf, so a lone black node has height 2.
    if (!node) return 1;
    if (node->parent != parent) return -1;
    if (node->colour == 1 &&
        ((node->left && node->left->colour == 1) || (node->right && node->right->colour == 1)))
        return -1;
    const int left = BlackHeight(node->left, node);
    const int right = BlackHeight(node->right, node);
    // A fault on the right needs no test of its own: left is at least 1 here, so a right of -1
    // differs from it.
    if (left < 0 || left != right) return -1;
    return left + (node->colour == 0 ? 1 : 0);
}

// Counts the nodes on the longest way down, so a single node has height 1.
int Height(FbxRBTreeNode* node) {
    if (!node) return 0;
    const int left = Height(node->left), right = Height(node->right);
    return 1 + (left > right ? left : right);
}

// The whole tree against the model: balance, links, header, count and order.
::testing::AssertionResult Matches(FbxRBTree& tree, const std::multimap<int, int>& model) {
    FbxRBTreeNode* root = tree.GetRoot();
    if (root && root->colour != 0) return ::testing::AssertionFailure() << "red root";
    // The root's parent link must lead to End(), so that is the parent the check starts from.
    if (BlackHeight(root, tree.End()) < 0) return ::testing::AssertionFailure() << "red-black rule broken";
    if (tree.GetCount() != static_cast<int>(model.size())) return ::testing::AssertionFailure() << "count";
    if (model.empty()) {
        if (root || tree.GetLeftmost() != tree.End() || tree.GetRightmost() != tree.End())
            return ::testing::AssertionFailure() << "empty header";
        return ::testing::AssertionSuccess();
    }
    if (tree.GetLeftmost() != FbxRBTree::Minimum(root) || tree.GetRightmost() != FbxRBTree::Maximum(root))
        return ::testing::AssertionFailure() << "leftmost or rightmost";
    FbxRBTreeNode* node = tree.Begin();
    for (const auto& entry : model) {
        // The end test comes first, since a tree with too few nodes would otherwise have its end
        // read as an IntNode.
        if (node == tree.End() || KeyOf(node) != entry.first || ValueOf(node) != entry.second)
            return ::testing::AssertionFailure() << "order differs at key " << entry.first;
        node = FbxRBTree::Successor(node);
    }
    if (node != tree.End()) return ::testing::AssertionFailure() << "extra nodes";
    if (FbxRBTree::Predecessor(tree.End()) != tree.GetRightmost())
        return ::testing::AssertionFailure() << "predecessor of the end";
    return ::testing::AssertionSuccess();
}

TEST(RBTree, RandomSequenceAgainstStdMap) {
    // Declared outside the inner block so that the tree and its copy are destroyed before the live
    // allocations are counted.
    testing::CountingAllocator alloc;
    {
        FbxRBTree tree(&kIntTree);
        std::multimap<int, int> model;  // unique keys except where InsertEqual adds
        // A fixed seed with plain remainders gives the same sequence with any standard library,
        // which the standard distributions do not promise. With 300 keys over 6000 steps,
        // operations meet both present and absent keys.
        std::mt19937 random(12345);
        for (int step = 0; step < 6000; ++step) {
            const int key = static_cast<int>(random() % 300);
            const int value = static_cast<int>(random() % 1000);
            const int op = static_cast<int>(random() % 7);
            SCOPED_TRACE(::testing::Message() << "step " << step << " op " << op << " key " << key);
            auto found = model.find(key);
            switch (op) {
                case 0: {
                    FbxRBTreeNode* node = tree.InsertUnique(&key, &value);
                    // A key already present keeps its old value, so the model changes only when
                    // the key was absent.
                    if (found == model.end()) model.emplace(key, value);
                    ASSERT_EQ(KeyOf(node), key);
                    break;
                }
                case 1: {
                    // The result points at the value inside the node, so writing through it
                    // changes the tree directly, without another lookup.
                    int* slot = static_cast<int*>(tree.FindOrInsert(&key));
                    if (found == model.end()) {
                        EXPECT_EQ(*slot, -1);  // default value
                        found = model.emplace(key, -1);
                    }
                    *slot = value;
                    found->second = value;
                    break;
                }
                case 2:
                case 3:
                    // The number of erased nodes is returned, 0 for an absent key. The iterator in
                    // found may be invalid after this and is not used again.
                    EXPECT_EQ(tree.EraseKey(&key), static_cast<int>(model.erase(key)));
                    break;
                case 4: {
                    // A hint near the key's place, or a poor one: the result is the same.
                    FbxRBTreeNode* hint = (random() % 2) ? tree.LowerBound(&key) : tree.Begin();
                    FbxRBTreeNode* node = tree.InsertUniqueWithHint(hint, &key, &value);
                    if (found == model.end()) model.emplace(key, value);
                    ASSERT_EQ(KeyOf(node), key);
                    break;
                }
                case 5: {
                    FbxRBTreeNode* node = tree.Find(&key);
                    EXPECT_EQ(node == tree.End(), found == model.end());
                    EXPECT_EQ(tree.Count(&key), static_cast<int>(model.count(key)));
                    break;
                }
                default:
                    // Adding only absent keys keeps the keys unique in both containers, so the
                    // order of equal keys never enters the comparison.
                    if (found == model.end()) {
                        FbxRBTreeNode* hint = (random() % 2) ? tree.UpperBound(&key) : tree.End();
                        tree.InsertEqualWithHint(hint, &key, &value);
                        model.emplace(key, value);
                    }
                    break;
            }
            // Stops at the first step that differs, while the trace still names the operation and
            // key behind it.
            ASSERT_TRUE(Matches(tree, model));
        }
        FbxRBTree copy(tree);
        EXPECT_TRUE(Matches(copy, model));
    }
    EXPECT_EQ(alloc.Live(), 0);
}

TEST(RBTree, EmptyTreeAndFirstNode) {
    FbxRBTree tree(&kIntTree);
    const int key = 5;
    EXPECT_EQ(tree.Find(&key), tree.End());
    EXPECT_EQ(tree.LowerBound(&key), tree.End());
    EXPECT_EQ(tree.UpperBound(&key), tree.End());
    EXPECT_EQ(tree.Count(&key), 0);
    EXPECT_EQ(FbxRBTree::Predecessor(tree.End()), tree.End());
    int* value = static_cast<int*>(tree.FindOrInsert(&key));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, -1);
    EXPECT_EQ(tree.GetLeftmost(), tree.GetRoot());
    EXPECT_EQ(tree.GetRightmost(), tree.GetRoot());
    // The same address as before shows that the existing node was found and no second one was
    // made.
    EXPECT_EQ(tree.FindOrInsert(&key), value);
    EXPECT_EQ(tree.GetCount(), 1);
    // An existing key: the node comes back, nothing is made, the value stays.
    const int other = 9;
    EXPECT_EQ(tree.InsertUnique(&key, &other), tree.GetRoot());
    EXPECT_EQ(*value, -1);
}

TEST(RBTree, AscendingKeysStayBalanced) {
    FbxRBTree tree(&kIntTree);
    for (int key = 1; key <= 1000; ++key) tree.InsertUniqueKey(&key);
    // A red-black tree of n nodes is at most 2·log2(n + 1) high: for 1000 nodes about 19.9, so 19
    // levels. Without rebalancing, ascending keys would form a chain of 1000.
    EXPECT_LE(Height(tree.GetRoot()), 2.0 * std::log2(1001.0));
    EXPECT_EQ(KeyOf(tree.GetLeftmost()), 1);
    EXPECT_EQ(KeyOf(tree.GetRightmost()), 1000);
    EXPECT_EQ(FbxRBTree::Distance(tree.Begin(), tree.End()), 1000);
}

TEST(RBTree, EqualKeysKeepInsertionOrder) {
    FbxRBTree tree(&kIntTree);
    const int key = 4;
    // InsertEqual places a new node behind those with the same key, and LowerBound gives the first
    // of them, so the walk below meets 1, 2, 3.
    for (int value = 1; value <= 3; ++value) tree.InsertEqual(&key, &value);
    FbxRBTreeNode* node = tree.LowerBound(&key);
    for (int value = 1; value <= 3; ++value, node = FbxRBTree::Successor(node))
        EXPECT_EQ(ValueOf(node), value);
    EXPECT_EQ(node, tree.End());
    EXPECT_EQ(tree.Count(&key), 3);
}

TEST(RBTree, RemovedNodesAreReusedAndFreedAtTheEnd) {
    testing::CountingAllocator alloc;
    {
        FbxRBTree tree(&kIntTree);
        for (int key = 0; key < 10; ++key) tree.InsertUniqueKey(&key);
        // One allocation per node, and none for the tree itself.
        EXPECT_EQ(alloc.Live(), 10);
        const int three = 3;
        FbxRBTreeNode* node = tree.Find(&three);
        tree.EraseNode(node);
        // The erased node's memory is kept, not freed, which is why its address can still be
        // compared here and after the next insertion.
        EXPECT_EQ(tree.GetFreeList(), node);
        const int forty = 40;
        EXPECT_EQ(tree.InsertUniqueKey(&forty), node);  // from the free list
        EXPECT_EQ(alloc.Live(), 10);

        tree.Clear();
        EXPECT_EQ(tree.GetCount(), 0);
        EXPECT_EQ(alloc.Live(), 10);  // the nodes wait on the free list
        const int one = 1;
        tree.InsertUniqueKey(&one);
        EXPECT_EQ(alloc.Live(), 10);
        // Releases only the nine waiting nodes; the one holding key 1 is in use and goes with the
        // tree.
        FbxNodeFreeList::FreeAll(&tree);
        EXPECT_EQ(alloc.Live(), 1);
    }
    EXPECT_EQ(alloc.Live(), 0);
}

TEST(RBTree, FailedNodeAllocationIsAnswered) {
    testing::CountingAllocator alloc;
    FbxRBTree tree(&kIntTree);
    alloc.FailAt(1);
    const int key = 1;
    EXPECT_EQ(tree.InsertUniqueKey(&key), nullptr);
    // Armed anew, because the first failure has been used up by the insertion above.
    alloc.FailAt(1);
    // A failed allocation is answered with null, not with End(), so callers have to tell the two
    // apart.
    EXPECT_EQ(tree.FindOrInsert(&key), nullptr);
    EXPECT_EQ(tree.GetCount(), 0);
}

}  // namespace
}  // namespace orvan
