/*
 * Implements an ordered red-black tree whose key and value handling comes from a descriptor of
 * sizes, offsets and callbacks. The header embedded in the tree doubles as the end position: its
 * parent, left and right hold the root, leftmost and rightmost nodes. Inserts find a parent and
 * side, build a node, link it and rebalance; erasing unlinks and rebalances first, then destroys
 * key and value. Erased nodes go to a per-tree free list that later inserts draw from, and the
 * destructor returns that list to the allocator.
 */
#include "core/rbtree.h"

#include "core/alloc.h"

namespace orvan {
namespace {

constexpr int32_t kRed = 1;
constexpr int32_t kBlack = 0;

// Absent children count as black, so the rebalancing can test nephews without a separate null
// check.
bool IsBlack(const FbxRBTreeNode* node) {
    return !node || node->colour == kBlack;
}

}  // namespace

FbxRBTree::FbxRBTree(const FbxRBTreeDescriptor* descriptor) {
    InitHeader(descriptor);
}

// The header has to be set up before CopyFrom, which reads mCount and, through AllocateNode,
// mFreeList.
FbxRBTree::FbxRBTree(const FbxRBTree& source) {
    InitHeader(source.mDescriptor);
    CopyFrom(source);
}

// The descriptor stays as it was: new nodes are sized and filled by this tree's descriptor, while
// source keys and values are located by the source's. Both must therefore describe the same key
// and value types.
FbxRBTree& FbxRBTree::operator=(const FbxRBTree& source) {
    CopyFrom(source);
    return *this;
}

// DestroyNodes ends the keys and values and by default parks the nodes on the free list, so
// FreeAll has to come second to release their memory.
FbxRBTree::~FbxRBTree() {
    DestroyNodes();
    FbxNodeFreeList::FreeAll(this);
}

// Meant for a tree that owns nothing yet, since it drops the free list pointer without releasing
// the nodes on it.
int FbxRBTree::InitHeader(const FbxRBTreeDescriptor* descriptor) {
    mFreeList = nullptr;
    mDescriptor = descriptor;
    return ResetHeader();
}

// Makes the tree empty: no root, and both extremes pointing at the header, so that Leftmost() ==
// End(). The free list and descriptor are kept. The red header is what lets Predecessor tell it
// from the root, which is black between operations.
int FbxRBTree::ResetHeader() {
    mHeader.parent = nullptr;
    mHeader.left = mHeader.right = &mHeader;
    mHeader.colour = kRed;
    mCount = 0;
    return 0;
}

// Replaces the contents with copies of the source's entries. If a node cannot be allocated the
// answer is false and the entries copied so far remain.
bool FbxRBTree::CopyFrom(const FbxRBTree& source) {
    if (&source == this) return true;
    if (mCount > 0) Clear();
    for (FbxRBTreeNode* node = source.mHeader.left; node != &source.mHeader; node = Successor(node)) {
        // Source nodes come in key order, so each one belongs after the rightmost.
        if (!InsertEqualWithHint(End(), source.KeyAddress(node), source.ValueAddress(node))) return false;
    }
    return true;
}

void FbxRBTree::Clear() {
    DestroyNodes();
    ResetHeader();
}

// Leaves the header and mCount stale, so a tree that lives on needs ResetHeader afterwards, as in
// Clear. A destroyAll callback replaces the default walk entirely, including the handing of nodes
// to the free list.
int FbxRBTree::DestroyNodes() {
    if (mCount <= 0) return 0;
    if (mDescriptor && mDescriptor->destroyAll) return mDescriptor->destroyAll(this, Root());
    return DefaultDestroyAll(this, Root());
}

// Reuses a parked node first; every node of a tree has the same descriptor size, so any of them
// fits. Links, colour, key and value are not set here. The answer is null without a descriptor, or
// when nodeSize could not hold even the links.
FbxRBTreeNode* FbxRBTree::AllocateNode() {
    if (mFreeList) {
        FbxRBTreeNode* node = mFreeList;
        mFreeList = node->right;
        return node;
    }
    if (!mDescriptor || mDescriptor->nodeSize < static_cast<int32_t>(sizeof(FbxRBTreeNode))) return nullptr;
    return static_cast<FbxRBTreeNode*>(FbxMalloc(static_cast<size_t>(mDescriptor->nodeSize)));
}

FbxRBTreeNode* FbxRBTree::Successor(FbxRBTreeNode* node) {
    if (node->right) return Minimum(node->right);
    FbxRBTreeNode* parent = node->parent;
    // When the root is itself the rightmost node, the header's right is the root, so the loop
    // takes one extra step to node = header, parent = root. The final test recognises this and
    // answers the header rather than the root.
    while (node == parent->right) {
        node = parent;
        parent = parent->parent;
    }
    // From the rightmost node the climb ends at the root, whose parent is the header.
    return node->right != parent ? parent : node;
}

// For End() this gives the rightmost node. The leftmost node has no predecessor, so callers here
// deal with it before asking.
FbxRBTreeNode* FbxRBTree::Predecessor(FbxRBTreeNode* node) {
    // Only the header is red without a parent (an empty tree) or is its
    // root's parent; an empty tree's header answers itself.
    if (node->colour == kRed && (!node->parent || node->parent->parent == node)) return node->right;
    if (node->left) return Maximum(node->left);
    FbxRBTreeNode* parent = node->parent;
    while (node == parent->left) {
        node = parent;
        parent = parent->parent;
    }
    return parent;
}

FbxRBTreeNode* FbxRBTree::Minimum(FbxRBTreeNode* node) {
    while (node->left) node = node->left;
    return node;
}

FbxRBTreeNode* FbxRBTree::Maximum(FbxRBTreeNode* node) {
    while (node->right) node = node->right;
    return node;
}

// Walks node by node, so the cost grows with the range; `last` must be reachable from `first` by
// Successor or the loop does not end.
int FbxRBTree::Distance(FbxRBTreeNode* first, FbxRBTreeNode* last) {
    int steps = 0;
    for (; first != last; first = Successor(first)) ++steps;
    return steps;
}

void* FbxRBTree::KeyAddress(FbxRBTreeNode* node) const {
    return reinterpret_cast<char*>(node) + (mDescriptor ? mDescriptor->keyOffset : 0);
}

void* FbxRBTree::ValueAddress(FbxRBTreeNode* node) const {
    return reinterpret_cast<char*>(node) + (mDescriptor ? mDescriptor->valueOffset : 0);
}

// Without a comparator no key is less than another, so all keys count as equal.
bool FbxRBTree::Less(const void* a, const void* b) const {
    return mDescriptor && mDescriptor->less && mDescriptor->less(a, b);
}

FbxRBTreeNode* FbxRBTree::LowerBound(const void* key) {
    return LowerBoundOf(key);
}

FbxRBTreeNode* FbxRBTree::UpperBound(const void* key) {
    return UpperBoundOf(key);
}

// The lower bound is the first node not less than the key, so one more comparison settles
// equality. With keys 2 and 5, looking up 3 lands on 5, and 3 < 5 means absent: End().
FbxRBTreeNode* FbxRBTree::Find(const void* key) {
    FbxRBTreeNode* node = LowerBoundOf(key);
    if (node == End() || Less(key, KeyAddress(node))) return End();
    return node;
}

// With keys 1, 3, 3, 5, counting 3 measures from the first 3 to the 5 and gives 2.
int FbxRBTree::Count(const void* key) {
    return Distance(LowerBoundOf(key), UpperBoundOf(key));
}

std::pair<FbxRBTreeNode*, FbxRBTreeNode*> FbxRBTree::EqualRange(const void* key) {
    return {LowerBoundOf(key), UpperBoundOf(key)};
}

// Answers the new node, the existing node with an equal key, or null when allocation fails; the
// caller is not told which of the first two it got.
FbxRBTreeNode* FbxRBTree::InsertUnique(const void* key, const void* value) {
    FbxRBTreeNode* parent = nullptr;
    const bool goLeft = InsertPositionOf(key, &parent);
    // The descent goes right on equal keys, so an equal key, if present, is the node just before
    // the insertion point: the parent itself when going right, its predecessor when going left. If
    // that node is less than the key, the key is new.
    FbxRBTreeNode* before = parent;
    if (goLeft) {
        if (parent == Leftmost()) return LinkNew(parent, kLeftSide, key, value);
        before = Predecessor(parent);
    }
    if (Less(KeyAddress(before), key)) return LinkNew(parent, goLeft ? kLeftSide : kRightSide, key, value);
    return before;
}

// Equal keys descend to the right, so a new entry lands after all its equals and insertion order
// is kept among them.
FbxRBTreeNode* FbxRBTree::InsertEqual(const void* key, const void* value) {
    FbxRBTreeNode* parent = nullptr;
    const bool goLeft = InsertPositionOf(key, &parent);
    return LinkNew(parent, goLeft ? kLeftSide : kRightSide, key, value);
}

// Tries to place the key right next to the hint, with a few comparisons instead of a descent. A
// wrong hint costs time but not correctness, as those cases fall back to InsertUnique. An equal
// key found at the hint answers the hint itself.
FbxRBTreeNode* FbxRBTree::InsertUniqueWithHint(FbxRBTreeNode* hint, const void* key, const void* value) {
    if (!hint || hint == End()) {
        if (mCount > 0 && Less(KeyAddress(Rightmost()), key))
            return LinkNew(Rightmost(), kRightSide, key, value);
        return InsertUnique(key, value);
    }
    if (hint == Leftmost()) {
        if (Less(key, KeyAddress(hint))) return LinkNew(hint, kLeftSide, key, value);
        if (!Less(KeyAddress(hint), key)) return hint;
        FbxRBTreeNode* next = Successor(hint);
        if (next != End() && !Less(key, KeyAddress(next))) return InsertUnique(key, value);
        // Of two neighbouring nodes one always has a free slot facing the other. If the hint has a
        // right child, its successor is the minimum of that subtree and has no left child;
        // otherwise the hint's own right slot is free.
        if (hint->right) return LinkNew(next, kLeftSide, key, value);
        return LinkNew(hint, kRightSide, key, value);
    }
    const bool keyBeforeHint = Less(key, KeyAddress(hint));
    if (keyBeforeHint) {
        FbxRBTreeNode* before = Predecessor(hint);
        if (Less(KeyAddress(before), key)) {
            // Same neighbour rule: if `before` has a right child, the hint is the minimum of that
            // subtree, so its left slot is empty.
            if (!before->right) return LinkNew(before, kRightSide, key, value);
            return LinkNew(hint, kLeftSide, key, value);
        }
        return InsertUnique(key, value);
    }
    if (Less(KeyAddress(hint), key)) {
        if (hint == Rightmost()) return LinkNew(hint, kRightSide, key, value);
        FbxRBTreeNode* next = Successor(hint);
        if (Less(key, KeyAddress(next))) {
            if (!hint->right) return LinkNew(hint, kRightSide, key, value);
            return LinkNew(next, kLeftSide, key, value);
        }
        return InsertUnique(key, value);
    }
    return hint;
}

FbxRBTreeNode* FbxRBTree::InsertEqualWithHint(FbxRBTreeNode* hint, const void* key, const void* value) {
    // The hint is used only where the node would land in the same place as
    // without it: after every equal key.
    if (!hint || hint == End()) {
        if (mCount > 0 && !Less(key, KeyAddress(Rightmost())))
            return LinkNew(Rightmost(), kRightSide, key, value);
        return InsertEqual(key, value);
    }
    if (hint == Leftmost()) {
        if (Less(key, KeyAddress(hint))) return LinkNew(hint, kLeftSide, key, value);
        return InsertEqual(key, value);
    }
    FbxRBTreeNode* before = Predecessor(hint);
    // The key must be strictly less than the hint but may equal `before`, which puts it after the
    // last of its equals, just as InsertEqual would.
    if (!Less(key, KeyAddress(before)) && Less(key, KeyAddress(hint))) {
        if (!before->right) return LinkNew(before, kRightSide, key, value);
        return LinkNew(hint, kLeftSide, key, value);
    }
    return InsertEqual(key, value);
}

// Answers the address of the value for the key, adding an entry through defaultValue if there is
// none; null means allocation failed.
void* FbxRBTree::FindOrInsert(const void* key) {
    FbxRBTreeNode* node = LowerBoundOf(key);
    if (node != End() && !Less(key, KeyAddress(node))) return ValueAddress(node);
    // The lower bound is the ideal hint: its key is greater and its predecessor's is less, so the
    // node is linked without a second descent.
    node = InsertUniqueWithHint(node, key, nullptr);
    return node ? ValueAddress(node) : nullptr;
}

void FbxRBTree::EraseNode(FbxRBTreeNode* node) {
    if (!node || node == End() || mCount <= 0) return;
    // Unlinking comes first because it needs the node's links, and Push later overwrites `right`.
    // Other nodes are relinked rather than having keys moved between them, so pointers to them
    // stay valid.
    Unlink(node);
    if (mDescriptor && mDescriptor->destroyKey) mDescriptor->destroyKey(KeyAddress(node));
    if (mDescriptor && mDescriptor->destroyValue) mDescriptor->destroyValue(ValueAddress(node));
    FbxNodeFreeList::Push(this, node);
    --mCount;
}

void FbxRBTree::EraseRange(FbxRBTreeNode* first, FbxRBTreeNode* last) {
    if (first == Leftmost() && last == End()) {
        Clear();
        return;
    }
    while (first != last) {
        // The successor is taken while the node is still linked; after EraseNode its `right`
        // belongs to the free list.
        FbxRBTreeNode* next = Successor(first);
        EraseNode(first);
        first = next;
    }
}

int FbxRBTree::EraseKey(const void* key) {
    const std::pair<FbxRBTreeNode*, FbxRBTreeNode*> range = EqualRange(key);
    // Counted before erasing, since the range's nodes cannot be walked afterwards.
    const int erased = Distance(range.first, range.second);
    EraseRange(range.first, range.second);
    return erased;
}

// Each left turn records a better candidate, so the last one recorded is the first node not less
// than the key. With root 3 and children 1 and 5, searching 4 goes right at 3, records 5 and
// answers it; searching 6 records nothing and answers End().
FbxRBTreeNode* FbxRBTree::DefaultLowerBound(FbxRBTree* tree, const void* key) {
    FbxRBTreeNode* bound = tree->End();
    for (FbxRBTreeNode* node = tree->GetRoot(); node;) {
        if (!tree->Less(tree->KeyAddress(node), key)) {
            bound = node;
            node = node->left;
        } else {
            node = node->right;
        }
    }
    return bound;
}

FbxRBTreeNode* FbxRBTree::DefaultUpperBound(FbxRBTree* tree, const void* key) {
    FbxRBTreeNode* bound = tree->End();
    for (FbxRBTreeNode* node = tree->GetRoot(); node;) {
        // Equal keys go right here, so the bound passes all of them.
        if (tree->Less(key, tree->KeyAddress(node))) {
            bound = node;
            node = node->left;
        } else {
            node = node->right;
        }
    }
    return bound;
}

// Descends to an empty slot and reports its owner and side, true meaning left. An empty tree gives
// the header and left, which InsertNode treats as the first node.
bool FbxRBTree::DefaultInsertPosition(FbxRBTree* tree, const void* key, FbxRBTreeNode** parent) {
    FbxRBTreeNode* at = tree->End();
    bool goLeft = true;
    for (FbxRBTreeNode* node = tree->GetRoot(); node;) {
        at = node;
        goLeft = tree->Less(key, tree->KeyAddress(node));
        node = goLeft ? node->left : node->right;
    }
    *parent = at;
    return goLeft;
}

// Recurses into right subtrees and loops down the left, so the recursion depth stays within the
// tree's height. The right subtree must go before Push reuses `right` as the list link. Nothing is
// rebalanced.
int FbxRBTree::DefaultDestroyAll(FbxRBTree* tree, FbxRBTreeNode* root) {
    while (root) {
        DefaultDestroyAll(tree, root->right);
        FbxRBTreeNode* left = root->left;
        const FbxRBTreeDescriptor* descriptor = tree->mDescriptor;
        if (descriptor && descriptor->destroyKey) descriptor->destroyKey(tree->KeyAddress(root));
        if (descriptor && descriptor->destroyValue) descriptor->destroyValue(tree->ValueAddress(root));
        FbxNodeFreeList::Push(tree, root);
        root = left;
    }
    return 0;
}

FbxRBTreeNode* FbxRBTree::MakeNode(const void* key, const void* value) {
    FbxRBTreeNode* node = AllocateNode();
    if (!node || !mDescriptor) return node;
    if (mDescriptor->copyKey) mDescriptor->copyKey(KeyAddress(node), key);
    if (value) {
        if (mDescriptor->copyValue) mDescriptor->copyValue(ValueAddress(node), value);
    } else if (mDescriptor->defaultValue) {
        mDescriptor->defaultValue(ValueAddress(node));
    }
    return node;
}

// The node is built before the tree is touched, so a failed allocation leaves the tree unchanged.
FbxRBTreeNode* FbxRBTree::LinkNew(FbxRBTreeNode* parent, Side side, const void* key, const void* value) {
    FbxRBTreeNode* node = MakeNode(key, value);
    if (!node) return nullptr;
    return InsertNode(node, parent, side);
}

// The chosen slot must be empty, as the old link is overwritten. With kAutoSide, equal keys go
// right.
FbxRBTreeNode* FbxRBTree::InsertNode(FbxRBTreeNode* node, FbxRBTreeNode* parent, Side side) {
    const bool left = parent == End() || side == kLeftSide ||
                      (side == kAutoSide && Less(KeyAddress(node), KeyAddress(parent)));
    if (left) {
        // When the parent is the header, this write also sets the leftmost node.
        parent->left = node;
        if (parent == End()) {
            Root() = node;
            Rightmost() = node;
        } else if (parent == Leftmost()) {
            Leftmost() = node;
        }
    } else {
        parent->right = node;
        if (parent == Rightmost()) Rightmost() = node;
    }
    node->parent = parent;
    node->left = node->right = nullptr;
    InsertFixup(node);
    ++mCount;
    return node;
}

// Restores the rule that no red node has a red parent. A red uncle lets the colours be flipped and
// the problem moved two levels up; otherwise at most two rotations finish the work.
void FbxRBTree::InsertFixup(FbxRBTreeNode* node) {
    node->colour = kRed;
    // The root test is needed because the root's parent is the header, which is red too. A red
    // parent is never the root, so the grandparent is a real node.
    while (node != Root() && node->parent->colour == kRed) {
        FbxRBTreeNode* parent = node->parent;
        FbxRBTreeNode* grand = parent->parent;
        if (parent == grand->left) {
            FbxRBTreeNode* uncle = grand->right;
            if (uncle && uncle->colour == kRed) {
                parent->colour = uncle->colour = kBlack;
                grand->colour = kRed;
                node = grand;
            } else {
                // An inner grandchild is first turned into an outer one. Inserting 3, 1, 2 rotates
                // left at 1, giving the chain 3, 2, 1; the right rotation at 3 then leaves 2 on
                // top.
                if (node == parent->right) {
                    node = parent;
                    RotateLeft(node);
                }
                node->parent->colour = kBlack;
                node->parent->parent->colour = kRed;
                RotateRight(node->parent->parent);
            }
        } else {
            FbxRBTreeNode* uncle = grand->left;
            if (uncle && uncle->colour == kRed) {
                parent->colour = uncle->colour = kBlack;
                grand->colour = kRed;
                node = grand;
            } else {
                if (node == parent->left) {
                    node = parent;
                    RotateRight(node);
                }
                node->parent->colour = kBlack;
                node->parent->parent->colour = kRed;
                RotateLeft(node->parent->parent);
            }
        }
    }
    Root()->colour = kBlack;
}

// Lifts the right child, which must exist, above the node while keeping key order; the leftmost
// and rightmost nodes do not change.
void FbxRBTree::RotateLeft(FbxRBTreeNode* node) {
    FbxRBTreeNode* pivot = node->right;
    node->right = pivot->left;
    if (pivot->left) pivot->left->parent = node;
    pivot->parent = node->parent;
    // The root is tested first because its parent is the header, whose left and right are the
    // extremes and not child links.
    if (node == Root())
        Root() = pivot;
    else if (node == node->parent->left)
        node->parent->left = pivot;
    else
        node->parent->right = pivot;
    pivot->left = node;
    node->parent = pivot;
}

void FbxRBTree::RotateRight(FbxRBTreeNode* node) {
    FbxRBTreeNode* pivot = node->left;
    node->left = pivot->right;
    if (pivot->right) pivot->right->parent = node;
    pivot->parent = node->parent;
    if (node == Root())
        Root() = pivot;
    else if (node == node->parent->right)
        node->parent->right = pivot;
    else
        node->parent->left = pivot;
    pivot->right = node;
    node->parent = pivot;
}

// Takes the node out of the tree and restores the balance; the count, key, value and memory are
// left to EraseNode. `child` is what moves into the vacated place, and `childParent` is tracked
// apart because `child` may be null.
FbxRBTreeNode* FbxRBTree::Unlink(FbxRBTreeNode* node) {
    FbxRBTreeNode* removed = node;  // the node that leaves its place in the tree
    FbxRBTreeNode* child = nullptr;
    FbxRBTreeNode* childParent = nullptr;
    if (!removed->left) {
        child = removed->right;
    } else if (!removed->right) {
        child = removed->left;
    } else {
        removed = Minimum(removed->right);
        child = removed->right;
    }
    if (removed != node) {
        // Two children: the successor takes the node's place, links and colour.
        node->left->parent = removed;
        removed->left = node->left;
        if (removed != node->right) {
            childParent = removed->parent;
            if (child) child->parent = removed->parent;
            removed->parent->left = child;
            removed->right = node->right;
            node->right->parent = removed;
        } else {
            // The successor is the node's own right child, so it keeps its right subtree and
            // `child` stays beneath it.
            childParent = removed;
        }
        if (Root() == node)
            Root() = removed;
        else if (node->parent->left == node)
            node->parent->left = removed;
        else
            node->parent->right = removed;
        removed->parent = node->parent;
        // The colours are swapped so that the node carries the colour lost from the successor's
        // old place, which decides below whether rebalancing is needed. With two children the node
        // is neither leftmost nor rightmost, so the extremes stand.
        const int32_t colour = removed->colour;
        removed->colour = node->colour;
        node->colour = colour;
        removed = node;
    } else {
        childParent = removed->parent;
        if (child) child->parent = removed->parent;
        if (Root() == node)
            Root() = child;
        else if (node->parent->left == node)
            node->parent->left = child;
        else
            node->parent->right = child;
        // A leftmost node has no left child, so the next one is the minimum of its right subtree
        // or else its parent. For the last node that parent is the header, which restores the
        // empty state.
        if (Leftmost() == node) Leftmost() = node->right ? Minimum(child) : node->parent;
        if (Rightmost() == node) Rightmost() = node->left ? Maximum(child) : node->parent;
    }
    // Losing a red node changes no black count. Losing a black one leaves paths through `child`
    // one black short, which the loop repairs or moves upwards. That shortage also means the
    // sibling exists.
    if (removed->colour != kRed) {
        while (child != Root() && IsBlack(child)) {
            if (child == childParent->left) {
                FbxRBTreeNode* sibling = childParent->right;
                // A red sibling is rotated above the parent so that the new sibling is black, as
                // the cases below require.
                if (sibling->colour == kRed) {
                    sibling->colour = kBlack;
                    childParent->colour = kRed;
                    RotateLeft(childParent);
                    sibling = childParent->right;
                }
                // With no red nephew, reddening the sibling evens out both sides and passes the
                // shortage to the parent. Erasing 1 from an all-black 2 with children 1 and 3
                // turns 3 red and stops at the root.
                if (IsBlack(sibling->left) && IsBlack(sibling->right)) {
                    sibling->colour = kRed;
                    child = childParent;
                    childParent = childParent->parent;
                } else {
                    // A red nephew on the near side is moved to the far side, where the closing
                    // rotation needs it.
                    if (IsBlack(sibling->right)) {
                        if (sibling->left) sibling->left->colour = kBlack;
                        sibling->colour = kRed;
                        RotateRight(sibling);
                        sibling = childParent->right;
                    }
                    sibling->colour = childParent->colour;
                    childParent->colour = kBlack;
                    if (sibling->right) sibling->right->colour = kBlack;
                    RotateLeft(childParent);
                    break;
                }
            } else {
                FbxRBTreeNode* sibling = childParent->left;
                if (sibling->colour == kRed) {
                    sibling->colour = kBlack;
                    childParent->colour = kRed;
                    RotateRight(childParent);
                    sibling = childParent->left;
                }
                if (IsBlack(sibling->right) && IsBlack(sibling->left)) {
                    sibling->colour = kRed;
                    child = childParent;
                    childParent = childParent->parent;
                } else {
                    if (IsBlack(sibling->left)) {
                        if (sibling->right) sibling->right->colour = kBlack;
                        sibling->colour = kRed;
                        RotateLeft(sibling);
                        sibling = childParent->left;
                    }
                    sibling->colour = childParent->colour;
                    childParent->colour = kBlack;
                    if (sibling->left) sibling->left->colour = kBlack;
                    RotateRight(childParent);
                    break;
                }
            }
        }
        // A red child turned black makes up for the missing black; at the root the shortage
        // affects every path equally and vanishes.
        if (child) child->colour = kBlack;
    }
    return removed;
}

// A lowerBound callback replaces the whole search, so it must answer the header when no node
// qualifies, as Find compares the result with End().
FbxRBTreeNode* FbxRBTree::LowerBoundOf(const void* key) {
    if (mDescriptor && mDescriptor->lowerBound) return mDescriptor->lowerBound(this, key);
    return DefaultLowerBound(this, key);
}

FbxRBTreeNode* FbxRBTree::UpperBoundOf(const void* key) {
    if (mDescriptor && mDescriptor->upperBound) return mDescriptor->upperBound(this, key);
    return DefaultUpperBound(this, key);
}

// A custom insertPosition must keep the default's contract: equal keys to the right, and the
// header with true for an empty tree. InsertUnique depends on this to notice duplicates.
bool FbxRBTree::InsertPositionOf(const void* key, FbxRBTreeNode** parent) {
    if (mDescriptor && mDescriptor->insertPosition) return mDescriptor->insertPosition(this, key, parent);
    return DefaultInsertPosition(this, key, parent);
}

// Chains the node through its `right` link and answers the previous head. Key and value must
// already be destroyed, as the list keeps raw memory.
FbxRBTreeNode* FbxNodeFreeList::Push(FbxRBTree* tree, FbxRBTreeNode* node) {
    FbxRBTreeNode* previous = tree->mFreeList;
    node->right = previous;
    tree->mFreeList = node;
    return previous;
}

void FbxNodeFreeList::FreeAll(FbxRBTree* tree) {
    while (FbxRBTreeNode* node = tree->mFreeList) {
        // The next link is read before the node holding it is freed.
        tree->mFreeList = node->right;
        FbxFree(node);
    }
}

}  // namespace orvan
