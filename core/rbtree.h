#pragma once

#include <cstdint>
#include <utility>

namespace orvan {

class FbxRBTree;

/// Link fields at the start of every tree node; the key and the value follow
/// at the descriptor's offsets. Colour 1 is red, 0 black.
struct FbxRBTreeNode {
    FbxRBTreeNode* left;
    FbxRBTreeNode* right;  ///< also the link of the free list
    FbxRBTreeNode* parent;
    int32_t colour;
};

/// What one key and value type needs from the tree: node layout, ordering,
/// construction and destruction callbacks (null ones are skipped) and the
/// type-specific searches. The Default... routines of FbxRBTree implement
/// the searches with the descriptor's `less` and fit any key type.
struct FbxRBTreeDescriptor {
    int32_t nodeSize;
    int32_t keyOffset;
    int32_t valueOffset;
    bool (*less)(const void* a, const void* b);
    void (*copyKey)(void* destination, const void* sourceKey);
    void (*copyValue)(void* destination, const void* sourceValue);
    void (*defaultValue)(void* destination);
    void (*destroyKey)(void* key);
    void (*destroyValue)(void* value);
    int (*destroyAll)(FbxRBTree* tree, FbxRBTreeNode* root);
    FbxRBTreeNode* (*lowerBound)(FbxRBTree* tree, const void* key);
    FbxRBTreeNode* (*upperBound)(FbxRBTree* tree, const void* key);
    bool (*insertPosition)(FbxRBTree* tree, const void* key, FbxRBTreeNode** parent);
};

/// Red-black tree whose key and value types are known only to its
/// descriptor. The header node doubles as the end position: its parent link
/// is the root, its left and right links the smallest and largest nodes.
/// Removed nodes wait on a free list for reuse; their memory goes back to
/// the allocation hooks only through FbxNodeFreeList::FreeAll or destruction.
/// Node allocation failures make the inserting calls answer null.
class FbxRBTree {
public:
    explicit FbxRBTree(const FbxRBTreeDescriptor* descriptor);
    /// Same descriptor; every node of the source copied in key order.
    FbxRBTree(const FbxRBTree& source);
    FbxRBTree& operator=(const FbxRBTree& source);
    /// Destroys every node, then frees the free list.
    ~FbxRBTree();

    /// Empty tree with `descriptor`, free list forgotten (not freed). Answers 0.
    int InitHeader(const FbxRBTreeDescriptor* descriptor);
    /// Header fields and count only; descriptor and free list stay. Answers 0.
    int ResetHeader();
    /// Empties the tree and inserts a copy of every source node in key
    /// order; false when a node could not be allocated (the copy is partial).
    bool CopyFrom(const FbxRBTree& source);
    /// Hands every node to the descriptor's destroy-all and empties the header.
    void Clear();
    /// Destroy-all on the root without resetting the header; its result, or 0.
    int DestroyNodes();
    /// A node from the free list, else a new block of the descriptor's node size.
    FbxRBTreeNode* AllocateNode();

    FbxRBTreeNode* End() { return &mHeader; }
    const FbxRBTreeNode* End() const { return &mHeader; }
    FbxRBTreeNode* Begin() { return mHeader.left; }
    FbxRBTreeNode* GetRoot() const { return mHeader.parent; }
    FbxRBTreeNode* GetLeftmost() const { return mHeader.left; }
    FbxRBTreeNode* GetRightmost() const { return mHeader.right; }
    int GetCount() const { return mCount; }
    const FbxRBTreeDescriptor* GetDescriptor() const { return mDescriptor; }
    FbxRBTreeNode* GetFreeList() const { return mFreeList; }

    static FbxRBTreeNode* Successor(FbxRBTreeNode* node);
    /// The header's predecessor is the rightmost node (the header itself when empty).
    static FbxRBTreeNode* Predecessor(FbxRBTreeNode* node);
    static FbxRBTreeNode* Minimum(FbxRBTreeNode* node);
    static FbxRBTreeNode* Maximum(FbxRBTreeNode* node);
    /// Number of Successor steps from `first` to `last`.
    static int Distance(FbxRBTreeNode* first, FbxRBTreeNode* last);

    void* KeyAddress(FbxRBTreeNode* node) const;
    void* ValueAddress(FbxRBTreeNode* node) const;
    bool Less(const void* a, const void* b) const;

    /// Searches answer End() for a missing key.
    FbxRBTreeNode* LowerBound(const void* key);
    FbxRBTreeNode* UpperBound(const void* key);
    FbxRBTreeNode* Find(const void* key);
    int Count(const void* key);
    std::pair<FbxRBTreeNode*, FbxRBTreeNode*> EqualRange(const void* key);

    /// The existing node when an equal key is present (its value untouched),
    /// else a new node; a null `value` gives the node a default value.
    FbxRBTreeNode* InsertUnique(const void* key, const void* value);
    FbxRBTreeNode* InsertUniqueKey(const void* key) { return InsertUnique(key, nullptr); }
    /// Always a new node, after any equal keys.
    FbxRBTreeNode* InsertEqual(const void* key, const void* value);
    /// Same results as the unhinted forms; linked without a search when the
    /// key belongs right before or after `hint`.
    FbxRBTreeNode* InsertUniqueWithHint(FbxRBTreeNode* hint, const void* key, const void* value);
    FbxRBTreeNode* InsertEqualWithHint(FbxRBTreeNode* hint, const void* key, const void* value);
    /// Address of the value stored for `key`, inserting a node with a default
    /// value when it is missing.
    void* FindOrInsert(const void* key);

    /// The node's key and value are destroyed and the node goes to the free list.
    void EraseNode(FbxRBTreeNode* node);
    void EraseRange(FbxRBTreeNode* first, FbxRBTreeNode* last);
    /// Answers the number of nodes erased.
    int EraseKey(const void* key);

    /// Search routines for descriptors, built on the descriptor's `less`.
    static FbxRBTreeNode* DefaultLowerBound(FbxRBTree* tree, const void* key);
    static FbxRBTreeNode* DefaultUpperBound(FbxRBTree* tree, const void* key);
    static bool DefaultInsertPosition(FbxRBTree* tree, const void* key, FbxRBTreeNode** parent);
    /// Destroys the key and value of every node of the subtree (right subtree,
    /// node, left subtree) and pushes the nodes onto the free list. Answers 0.
    static int DefaultDestroyAll(FbxRBTree* tree, FbxRBTreeNode* root);

private:
    friend class FbxNodeFreeList;
    enum Side { kAutoSide, kLeftSide, kRightSide };

    FbxRBTreeNode* MakeNode(const void* key, const void* value);
    FbxRBTreeNode* LinkNew(FbxRBTreeNode* parent, Side side, const void* key, const void* value);
    FbxRBTreeNode* InsertNode(FbxRBTreeNode* node, FbxRBTreeNode* parent, Side side);
    void InsertFixup(FbxRBTreeNode* node);
    void RotateLeft(FbxRBTreeNode* node);
    void RotateRight(FbxRBTreeNode* node);
    FbxRBTreeNode* Unlink(FbxRBTreeNode* node);
    FbxRBTreeNode* LowerBoundOf(const void* key);
    FbxRBTreeNode* UpperBoundOf(const void* key);
    bool InsertPositionOf(const void* key, FbxRBTreeNode** parent);
    FbxRBTreeNode*& Root() { return mHeader.parent; }
    FbxRBTreeNode*& Leftmost() { return mHeader.left; }
    FbxRBTreeNode*& Rightmost() { return mHeader.right; }

    FbxRBTreeNode mHeader;
    int32_t mCount;
    const FbxRBTreeDescriptor* mDescriptor;
    FbxRBTreeNode* mFreeList;
};

/// The spare nodes of a tree, chained through their right links.
class FbxNodeFreeList {
public:
    /// Pushes `node`; answers the previous head.
    static FbxRBTreeNode* Push(FbxRBTree* tree, FbxRBTreeNode* node);
    /// Gives every spare node back through FbxFree; the list ends empty.
    static void FreeAll(FbxRBTree* tree);
};

}  // namespace orvan
