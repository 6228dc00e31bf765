#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/alloc.h"

namespace orvan {

/// Colour word values of a tree node.
constexpr uint32_t kFbxTreeRed = 0;
constexpr uint32_t kFbxTreeBlack = 1;

/// Three-way key order: -1, 0 or 1 from the key type's own less-than
/// applied both ways; pointers compare as unsigned addresses.
template <typename Key>
struct FbxDefaultCompare {
    int operator()(const Key& a, const Key& b) const { return a < b ? -1 : (b < a ? 1 : 0); }
};

template <typename Pointee>
struct FbxDefaultCompare<Pointee*> {
    int operator()(Pointee* a, Pointee* b) const {
        const uintptr_t x = reinterpret_cast<uintptr_t>(a);
        const uintptr_t y = reinterpret_cast<uintptr_t>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
};

/// Nodes one at a time from FbxMalloc, each given back with FbxFree when its
/// element is removed.
class FbxSingleNodeAllocator {
public:
    static constexpr bool kFreesRecords = true;

    explicit FbxSingleNodeAllocator(int32_t recordSize) : mRecordSize(recordSize) {}
    FbxSingleNodeAllocator(const FbxSingleNodeAllocator&) = delete;
    FbxSingleNodeAllocator& operator=(const FbxSingleNodeAllocator&) = delete;

    /// Storage for `count` records, or null.
    void* AllocateRecords(int32_t count = 1) {
        if (count < 1 || static_cast<size_t>(count) > SIZE_MAX / static_cast<size_t>(mRecordSize)) return nullptr;
        return FbxMalloc(static_cast<size_t>(count) * static_cast<size_t>(mRecordSize));
    }
    void FreeMemory(void* record) { FbxFree(record); }
    int32_t GetRecordSize() const { return mRecordSize; }

private:
    int32_t mRecordSize;
};

/// Nodes carved from chunks that grow with the pool: each new chunk holds an
/// eighth of all records provisioned so far (2 while that eighth is 0). A
/// record given back goes on a free list that the next single record comes
/// from, so a tree that gains and loses the same elements over and over (a
/// value set for a save and put back after it) needs no new memory each time;
/// the chunks go when the pool does.
class FbxChunkNodePool {
public:
    /// A tree on the pool need not give its records back one by one to be
    /// cleared: they stay in the pool until it releases its chunks.
    static constexpr bool kFreesRecords = false;

    explicit FbxChunkNodePool(int32_t recordSize)
        : mRecordSize(recordSize), mTotal(0), mHead(nullptr), mFreeRecords(nullptr) {}
    FbxChunkNodePool(const FbxChunkNodePool&) = delete;
    FbxChunkNodePool& operator=(const FbxChunkNodePool&) = delete;
    ~FbxChunkNodePool() { Release(); }

    /// Gives every chunk back; only for a pool none of whose records is in
    /// use (the tree on it is empty).
    void Release() {
        while (mHead) {
            Chunk* next = mHead->mNext;
            FbxFree(mHead);
            mHead = next;
        }
        mTotal = 0;
        mFreeRecords = nullptr;
    }

    /// Storage for `count` consecutive records, or null when a new chunk is
    /// needed and cannot be had (the pool is then unchanged).
    void* AllocateRecords(int32_t count = 1) {
        if (count < 1 || static_cast<size_t>(count) > SIZE_MAX / static_cast<size_t>(mRecordSize)) return nullptr;
        if (count == 1 && mFreeRecords) {
            FreeRecord* record = mFreeRecords;
            mFreeRecords = record->mNext;
            return record;
        }
        const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(mRecordSize);
        for (Chunk* chunk = mHead; chunk; chunk = chunk->mNext) {
            if (static_cast<size_t>(chunk->mEnd - chunk->mFree) >= bytes) {
                char* record = chunk->mFree;
                chunk->mFree += bytes;
                return record;
            }
        }
        int32_t records = mTotal / 8;
        if (records == 0) records = 2;
        if (records < count) records = count;
        Chunk* chunk = AddChunk(records);
        if (!chunk) return nullptr;
        char* record = chunk->mFree;
        chunk->mFree += bytes;
        return record;
    }
    /// Provisions a chunk of `records` records up front, handing none out, so
    /// that the first insertions make no allocation. False, with the pool
    /// unchanged, when `records` is not positive or no memory can be had.
    [[nodiscard]] bool Reserve(int32_t records) { return records > 0 && AddChunk(records) != nullptr; }
    /// Takes back one record handed out alone, for the next single record.
    void FreeMemory(void* record) {
        if (!record || static_cast<size_t>(mRecordSize) < sizeof(FreeRecord)) return;
        mFreeRecords = ::new (record) FreeRecord{mFreeRecords};
    }
    int32_t GetRecordSize() const { return mRecordSize; }
    /// Records provisioned over all chunks so far.
    int32_t GetTotalRecords() const { return mTotal; }

private:
    struct Chunk {
        Chunk* mNext;
        char* mStart;
        char* mFree;
        char* mEnd;
    };
    // Records start at the fundamental alignment after the header.
    static constexpr size_t kHeaderBytes =
        (sizeof(Chunk) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

    /// A new empty chunk of `records` records at the head of the list; null,
    /// with the pool unchanged, when the sizes overflow or memory runs out.
    Chunk* AddChunk(int32_t records) {
        if (records > INT32_MAX - mTotal ||
            static_cast<size_t>(records) > SIZE_MAX / static_cast<size_t>(mRecordSize))
            return nullptr;
        // The chunk's header and its records share one block.
        const size_t chunkBytes = static_cast<size_t>(records) * static_cast<size_t>(mRecordSize);
        if (chunkBytes > SIZE_MAX - kHeaderBytes) return nullptr;
        char* block = static_cast<char*>(FbxMalloc(kHeaderBytes + chunkBytes));
        if (!block) return nullptr;
        Chunk* chunk = reinterpret_cast<Chunk*>(block);
        char* storage = block + kHeaderBytes;
        chunk->mNext = mHead;
        chunk->mStart = storage;
        chunk->mFree = storage;
        chunk->mEnd = storage + chunkBytes;
        mHead = chunk;
        mTotal += records;
        return chunk;
    }

    /// A record on the free list.
    struct FreeRecord {
        FreeRecord* mNext;
    };

    int32_t mRecordSize;
    int32_t mTotal;
    Chunk* mHead;
    FreeRecord* mFreeRecords;
};

/// Whether `copy`, just made from `original`, came out whole. A type whose
/// copy can run out of memory and come out short says so with an overload
/// of its own, found by its namespace.
template <typename T>
bool FbxIsWholeCopy(const T& copy, const T& original) {
    static_cast<void>(copy);
    static_cast<void>(original);
    return true;
}

/// Element of a map: a key and its value.
template <typename Key, typename Value>
struct FbxKeyValuePair {
    Key mKey;
    /// Value-initialised when a node is made from its key alone.
    Value mValue{};
};

/// Key of a map element.
struct FbxMapKeyOf {
    template <typename Key, typename Value>
    static const Key& Get(const FbxKeyValuePair<Key, Value>& element) { return element.mKey; }
};

/// A set element is its own key.
struct FbxSetKeyOf {
    template <typename Key>
    static const Key& Get(const Key& element) { return element; }
};

/// One node of an ordered tree: the element, then the links and colour.
template <typename Element, typename KeyOf>
struct FbxOrderedTreeNode {
    /// The element is built from `parts` (the key and value of a map, the key
    /// of a set, or a whole element); links null, colour red.
    template <typename... Parts>
    explicit FbxOrderedTreeNode(const Parts&... parts)
        : mElement{parts...}, mParent(nullptr), mLeft(nullptr), mRight(nullptr), mColour(kFbxTreeRed) {}

    const auto& GetKey() const { return KeyOf::Get(mElement); }
    /// The value of a map node.
    auto& GetValue() { return mElement.mValue; }
    const auto& GetValue() const { return mElement.mValue; }

    Element mElement;
    FbxOrderedTreeNode* mParent;
    FbxOrderedTreeNode* mLeft;
    FbxOrderedTreeNode* mRight;
    uint32_t mColour;
};

/// Red-black tree with unique keys behind FbxMap and FbxSet. Removing one
/// element never moves another to a different node, so a node pointer stays
/// valid while its own element is in the tree. When a node cannot be
/// allocated, Insert gives (null, false) and the tree is unchanged.
template <typename Element, typename KeyOf, typename Compare, typename Allocator>
class FbxOrderedTree {
public:
    using RecordType = FbxOrderedTreeNode<Element, KeyOf>;
    using KeyType = std::remove_cv_t<std::remove_reference_t<decltype(KeyOf::Get(std::declval<const Element&>()))>>;

    /// Ascending walk over the nodes; an iterator is a node pointer.
    class Iterator {
    public:
        explicit Iterator(RecordType* node) : mNode(node) {}
        RecordType& operator*() const { return *mNode; }
        RecordType* operator->() const { return mNode; }
        Iterator& operator++() {
            mNode = Successor(mNode);
            return *this;
        }
        bool operator==(const Iterator& other) const { return mNode == other.mNode; }
        bool operator!=(const Iterator& other) const { return mNode != other.mNode; }

    private:
        RecordType* mNode;
    };

    FbxOrderedTree() : mRoot(nullptr), mCount(0), mAllocator(static_cast<int32_t>(sizeof(RecordType))) {}
    FbxOrderedTree(const FbxOrderedTree&) = delete;
    FbxOrderedTree& operator=(const FbxOrderedTree&) = delete;
    ~FbxOrderedTree() { Clear(); }

    /// Adds `element` unless its key is present; returns the node holding the
    /// key and whether it was added (a present key keeps its stored value).
    std::pair<RecordType*, bool> Insert(const Element& element) { return InsertKey(KeyOf::Get(element), element); }

    RecordType* Find(const KeyType& key) { return FindNode(key); }
    const RecordType* Find(const KeyType& key) const { return FindNode(key); }

    /// The node whose key `order` finds equal to a probe of another type, or
    /// null: `order(key)` answers the key's place against the probe (-1, 0, 1)
    /// in the tree's own order. A lookup then builds no key just to search.
    template <typename Order>
    const RecordType* FindWith(const Order& order) const {
        const RecordType* node = mRoot;
        while (node) {
            const int place = order(node->GetKey());
            if (place == 0) return node;
            node = place < 0 ? node->mRight : node->mLeft;
        }
        return nullptr;
    }

    /// The node with the smallest key strictly greater than `key`, or null.
    RecordType* UpperBound(const KeyType& key) { return UpperBoundNode(key); }
    const RecordType* UpperBound(const KeyType& key) const { return UpperBoundNode(key); }

    /// Removes the element with `key`; false when none is present.
    bool Remove(const KeyType& key) {
        RecordType* node = FindNode(key);
        if (!node) return false;
        RemoveNode(node);
        return true;
    }

    /// Removes the element of a node that is in the tree and gives the node
    /// back; the pointer is dead afterwards. Every other node keeps its element.
    void RemoveNode(RecordType* node) {
        UnlinkNode(node);
        --mCount;
        DestroyRecord(node);
    }

    /// Removes every element. Pooled nodes stay in their pool; elements with
    /// a destructor have it run either way.
    void Clear() {
        if (Allocator::kFreesRecords || !std::is_trivially_destructible<Element>::value) DestroySubtree(mRoot);
        mRoot = nullptr;
        mCount = 0;
    }

    int GetSize() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    RecordType* GetRoot() const { return mRoot; }
    const Allocator& GetAllocator() const { return mAllocator; }
    Allocator& GetAllocator() { return mAllocator; }

    RecordType* Minimum() const {
        RecordType* node = mRoot;
        if (node)
            while (node->mLeft) node = node->mLeft;
        return node;
    }

    RecordType* Maximum() const {
        RecordType* node = mRoot;
        if (node)
            while (node->mRight) node = node->mRight;
        return node;
    }

    /// The next node in ascending order, or null after the last.
    static RecordType* Successor(const RecordType* node) {
        if (!node) return nullptr;
        if (node->mRight) {
            RecordType* next = node->mRight;
            while (next->mLeft) next = next->mLeft;
            return next;
        }
        RecordType* parent = node->mParent;
        while (parent && node == parent->mRight) {
            node = parent;
            parent = parent->mParent;
        }
        return parent;
    }

    Iterator begin() const { return Iterator(Minimum()); }
    Iterator end() const { return Iterator(nullptr); }

protected:
    // Finds `key` or links a new node built from `parts` in its place.
    template <typename... Parts>
    std::pair<RecordType*, bool> InsertKey(const KeyType& key, const Parts&... parts) {
        RecordType* last = nullptr;
        RecordType* node = mRoot;
        bool goRight = false;
        while (node) {
            const int order = mCompare(node->GetKey(), key);
            if (order == 0) return {node, false};
            last = node;
            goRight = order < 0;
            node = goRight ? node->mRight : node->mLeft;
        }
        void* storage = mAllocator.AllocateRecords(1);
        if (!storage) return {nullptr, false};
        RecordType* created = new (storage) RecordType(parts...);
        // A key whose copy ran out of memory would sit out of order.
        if (mCompare(created->GetKey(), key) != 0) {
            DestroyRecord(created);
            return {nullptr, false};
        }
        ++mCount;
        created->mParent = last;
        if (!last) mRoot = created;
        else if (goRight) last->mRight = created;
        else last->mLeft = created;
        InsertFixup(created);
        return {created, true};
    }

    // Copies `source` below `parent`; false when a node could not be had, with
    // the nodes copied so far linked so that the caller can destroy them.
    bool CopySubtree(const RecordType* source, RecordType* parent, RecordType** link) {
        *link = nullptr;
        if (!source) return true;
        void* storage = mAllocator.AllocateRecords(1);
        if (!storage) return false;
        RecordType* copy = new (storage) RecordType(source->mElement);
        copy->mColour = source->mColour;
        copy->mParent = parent;
        *link = copy;
        return CopySubtree(source->mLeft, copy, &copy->mLeft) && CopySubtree(source->mRight, copy, &copy->mRight);
    }

    // Replaces this tree's content by a copy of `other`'s shape, keys and
    // colours; an allocation failure leaves this tree empty.
    void CopyFrom(const FbxOrderedTree& other) {
        Clear();
        if (CopySubtree(other.mRoot, nullptr, &mRoot)) {
            mCount = other.mCount;
        } else {
            DestroySubtree(mRoot);
            mRoot = nullptr;
            mCount = 0;
        }
    }

    RecordType* mRoot;
    int32_t mCount;
    Allocator mAllocator;
    Compare mCompare;

private:
    static bool IsBlack(const RecordType* node) { return !node || node->mColour == kFbxTreeBlack; }
    static bool IsRed(const RecordType* node) { return node && node->mColour == kFbxTreeRed; }

    RecordType* FindNode(const KeyType& key) const {
        RecordType* node = mRoot;
        while (node) {
            const int order = mCompare(node->GetKey(), key);
            if (order == 0) return node;
            node = order < 0 ? node->mRight : node->mLeft;
        }
        return nullptr;
    }

    RecordType* UpperBoundNode(const KeyType& key) const {
        RecordType* candidate = nullptr;
        RecordType* node = mRoot;
        while (node) {
            if (mCompare(key, node->GetKey()) < 0) {
                candidate = node;
                node = node->mLeft;
            } else {
                node = node->mRight;
            }
        }
        return candidate;
    }

    // Unlinks a node: a node with two children gives its place to its
    // successor node itself, which is unlinked first by the same procedure.
    void UnlinkNode(RecordType* node) {
        if (node->mLeft && node->mRight) {
            RecordType* successor = node->mRight;
            while (successor->mLeft) successor = successor->mLeft;
            UnlinkNode(successor);
            successor->mColour = node->mColour;
            successor->mParent = node->mParent;
            ReplaceChild(node->mParent, node, successor);
            successor->mLeft = node->mLeft;
            if (successor->mLeft) successor->mLeft->mParent = successor;
            successor->mRight = node->mRight;
            if (successor->mRight) successor->mRight->mParent = successor;
        } else {
            RecordType* child = node->mLeft ? node->mLeft : node->mRight;
            RecordType* parent = node->mParent;
            if (child) child->mParent = parent;
            ReplaceChild(parent, node, child);
            if (node->mColour == kFbxTreeBlack) RemoveFixup(child, parent);
        }
        node->mParent = nullptr;
        node->mLeft = nullptr;
        node->mRight = nullptr;
    }

    void DestroyRecord(RecordType* node) {
        node->~RecordType();
        mAllocator.FreeMemory(node);
    }

    // Children before their parent.
    void DestroySubtree(RecordType* node) {
        if (!node) return;
        DestroySubtree(node->mLeft);
        DestroySubtree(node->mRight);
        DestroyRecord(node);
    }

    void ReplaceChild(RecordType* parent, RecordType* oldChild, RecordType* newChild) {
        if (!parent) mRoot = newChild;
        else if (parent->mLeft == oldChild) parent->mLeft = newChild;
        else parent->mRight = newChild;
    }

    void RotateLeft(RecordType* node) {
        RecordType* pivot = node->mRight;
        node->mRight = pivot->mLeft;
        if (pivot->mLeft) pivot->mLeft->mParent = node;
        pivot->mParent = node->mParent;
        ReplaceChild(node->mParent, node, pivot);
        pivot->mLeft = node;
        node->mParent = pivot;
    }

    void RotateRight(RecordType* node) {
        RecordType* pivot = node->mLeft;
        node->mLeft = pivot->mRight;
        if (pivot->mRight) pivot->mRight->mParent = node;
        pivot->mParent = node->mParent;
        ReplaceChild(node->mParent, node, pivot);
        pivot->mRight = node;
        node->mParent = pivot;
    }

    void InsertFixup(RecordType* node) {
        while (IsRed(node->mParent)) {
            RecordType* parent = node->mParent;
            RecordType* grandparent = parent->mParent;  // a red parent is never the root
            if (parent == grandparent->mLeft) {
                RecordType* uncle = grandparent->mRight;
                if (IsRed(uncle)) {
                    parent->mColour = kFbxTreeBlack;
                    uncle->mColour = kFbxTreeBlack;
                    grandparent->mColour = kFbxTreeRed;
                    node = grandparent;
                    continue;
                }
                if (node == parent->mRight) {
                    RotateLeft(parent);
                    node = parent;
                    parent = node->mParent;
                }
                parent->mColour = kFbxTreeBlack;
                grandparent->mColour = kFbxTreeRed;
                RotateRight(grandparent);
            } else {
                RecordType* uncle = grandparent->mLeft;
                if (IsRed(uncle)) {
                    parent->mColour = kFbxTreeBlack;
                    uncle->mColour = kFbxTreeBlack;
                    grandparent->mColour = kFbxTreeRed;
                    node = grandparent;
                    continue;
                }
                if (node == parent->mLeft) {
                    RotateRight(parent);
                    node = parent;
                    parent = node->mParent;
                }
                parent->mColour = kFbxTreeBlack;
                grandparent->mColour = kFbxTreeRed;
                RotateLeft(grandparent);
            }
        }
        mRoot->mColour = kFbxTreeBlack;
    }

    // The (parent, node) pair lets a null node stand for a black leaf.
    void RemoveFixup(RecordType* node, RecordType* parent) {
        while (node != mRoot && IsBlack(node)) {
            if (node == parent->mLeft) {
                RecordType* sibling = parent->mRight;
                if (IsRed(sibling)) {
                    sibling->mColour = kFbxTreeBlack;
                    parent->mColour = kFbxTreeRed;
                    RotateLeft(parent);
                    sibling = parent->mRight;
                }
                if (IsBlack(sibling->mLeft) && IsBlack(sibling->mRight)) {
                    sibling->mColour = kFbxTreeRed;
                    node = parent;
                    parent = node->mParent;
                    continue;
                }
                if (IsBlack(sibling->mRight)) {
                    sibling->mLeft->mColour = kFbxTreeBlack;
                    sibling->mColour = kFbxTreeRed;
                    RotateRight(sibling);
                    sibling = parent->mRight;
                }
                sibling->mColour = parent->mColour;
                parent->mColour = kFbxTreeBlack;
                sibling->mRight->mColour = kFbxTreeBlack;
                RotateLeft(parent);
            } else {
                RecordType* sibling = parent->mLeft;
                if (IsRed(sibling)) {
                    sibling->mColour = kFbxTreeBlack;
                    parent->mColour = kFbxTreeRed;
                    RotateRight(parent);
                    sibling = parent->mLeft;
                }
                if (IsBlack(sibling->mLeft) && IsBlack(sibling->mRight)) {
                    sibling->mColour = kFbxTreeRed;
                    node = parent;
                    parent = node->mParent;
                    continue;
                }
                if (IsBlack(sibling->mLeft)) {
                    sibling->mRight->mColour = kFbxTreeBlack;
                    sibling->mColour = kFbxTreeRed;
                    RotateLeft(sibling);
                    sibling = parent->mLeft;
                }
                sibling->mColour = parent->mColour;
                parent->mColour = kFbxTreeBlack;
                sibling->mLeft->mColour = kFbxTreeBlack;
                RotateRight(parent);
            }
            node = mRoot;
        }
        if (node) node->mColour = kFbxTreeBlack;
        if (mRoot) mRoot->mColour = kFbxTreeBlack;
    }
};

/// Ordered map with unique keys and ascending iteration. Values that are
/// owned pointers are destroyed by the map's owner before Clear.
template <typename Key, typename Value, typename Compare = FbxDefaultCompare<Key>,
          typename Allocator = FbxSingleNodeAllocator>
class FbxMap : public FbxOrderedTree<FbxKeyValuePair<Key, Value>, FbxMapKeyOf, Compare, Allocator> {
    using Base = FbxOrderedTree<FbxKeyValuePair<Key, Value>, FbxMapKeyOf, Compare, Allocator>;

public:
    using RecordType = typename Base::RecordType;

    /// Adds (key, value) unless the key is present; a present key keeps its
    /// value and gives its node with the flag false. When the value's copy
    /// runs out of memory the element is taken out again: (null, false), the
    /// keys unchanged.
    std::pair<RecordType*, bool> Insert(const Key& key, const Value& value) {
        const std::pair<RecordType*, bool> added = Base::InsertKey(key, key, value);
        if (added.second && !FbxIsWholeCopy(added.first->GetValue(), value)) {
            Base::RemoveNode(added.first);
            return {nullptr, false};
        }
        return added;
    }
    /// The node of `key`, added with a value-initialised value when missing
    /// (so values need not be copyable); null when memory runs out.
    RecordType* FindOrInsert(const Key& key) { return Base::InsertKey(key, key).first; }
};

/// Ordered set with unique keys; copies are deep and keep the tree's shape.
template <typename Key, typename Compare = FbxDefaultCompare<Key>, typename Allocator = FbxSingleNodeAllocator>
class FbxSet : public FbxOrderedTree<Key, FbxSetKeyOf, Compare, Allocator> {
    using Base = FbxOrderedTree<Key, FbxSetKeyOf, Compare, Allocator>;

public:
    FbxSet() = default;
    /// A copy that runs out of memory is empty.
    FbxSet(const FbxSet& other) : Base() { Base::CopyFrom(other); }
    FbxSet& operator=(const FbxSet& other) {
        if (this != &other) Base::CopyFrom(other);
        return *this;
    }

    /// Same keys in ascending order.
    bool operator==(const FbxSet& other) const {
        if (this == &other) return true;
        if (this->mCount != other.mCount) return false;
        auto a = this->begin();
        auto b = other.begin();
        for (; a != this->end(); ++a, ++b)
            if (this->mCompare(a->GetKey(), b->GetKey()) != 0) return false;
        return true;
    }
    bool operator!=(const FbxSet& other) const { return !(*this == other); }

    /// Every key of either set.
    FbxSet Union(const FbxSet& other) const {
        FbxSet result(*this);
        for (const auto& node : other)
            if (!result.Find(node.GetKey())) result.Insert(node.GetKey());
        return result;
    }

    /// The keys of this set that `other` also holds.
    FbxSet Intersection(const FbxSet& other) const {
        FbxSet result;
        for (const auto& node : *this)
            if (other.Find(node.GetKey())) result.Insert(node.GetKey());
        return result;
    }
};

/// Names other parts of the kit use for the same containers.
template <typename Key, typename Value, typename Compare = FbxDefaultCompare<Key>,
          typename Allocator = FbxSingleNodeAllocator>
using FbxOrderedMap = FbxMap<Key, Value, Compare, Allocator>;
template <typename Key, typename Compare = FbxDefaultCompare<Key>, typename Allocator = FbxSingleNodeAllocator>
using FbxOrderedSet = FbxSet<Key, Compare, Allocator>;

}  // namespace orvan
