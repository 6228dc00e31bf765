#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/alloc.h"

namespace orvan {

/// The hash of the material converter's keys: a one-at-a-time scheme over
/// the bytes read as signed 8-bit values, with a shift of 16 in the per-byte
/// step. Keys hashed this way must carry no uninitialised padding.
inline uint32_t FbxHashBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const int8_t*>(data);
    uint32_t h = 0;
    for (size_t i = 0; i < size; ++i) {
        h = (h + static_cast<uint32_t>(static_cast<int32_t>(bytes[i]))) * 1025u;
        h ^= h >> 16;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    return h;
}

/// A chained hash map with a bucket count fixed at construction: no
/// rehashing, new keys go to the head of their bucket's chain, iteration
/// runs over the buckets upwards and each chain from its head. `Traits`
/// gives `static uint32_t Hash(const K&)` and `static bool Equal(const K&,
/// const K&)`. Keys and values are plain values; nodes come from the kit's
/// allocation hooks. When the bucket array cannot be had the map holds
/// nothing and every insertion fails.
template <typename K, typename V, typename Traits>
class FbxHashMap {
public:
    struct Node {
        Node* mNext;
        V mValue;
        K mKey;
    };

    /// `buckets` below 1 counts as 1.
    explicit FbxHashMap(int buckets) : mBucketCount(buckets < 1 ? 1 : buckets), mBucketCapacity(0), mBuckets(nullptr) {
        mBuckets = static_cast<Node**>(FbxCalloc(static_cast<size_t>(mBucketCount), sizeof(Node*)));
        if (mBuckets) mBucketCapacity = mBucketCount;
    }
    ~FbxHashMap() {
        Clear();
        FbxFree(mBuckets);
    }
    FbxHashMap(const FbxHashMap&) = delete;
    FbxHashMap& operator=(const FbxHashMap&) = delete;

    bool IsValid() const { return mBuckets != nullptr; }
    int GetBucketCount() const { return mBucketCount; }

    /// The value stored under an equal key, or null.
    V* Find(const K& key) const {
        if (!mBuckets) return nullptr;
        for (Node* node = mBuckets[BucketOf(key)]; node; node = node->mNext)
            if (Traits::Equal(node->mKey, key)) return &node->mValue;
        return nullptr;
    }
    /// The node holding an equal key, or null.
    const Node* FindNode(const K& key) const {
        if (!mBuckets) return nullptr;
        for (Node* node = mBuckets[BucketOf(key)]; node; node = node->mNext)
            if (Traits::Equal(node->mKey, key)) return node;
        return nullptr;
    }
    /// The value slot of the key, inserted with `value` when absent (`inserted`
    /// tells which). Null when memory runs out.
    V* Insert(const K& key, const V& value, bool* inserted = nullptr) {
        if (inserted) *inserted = false;
        if (V* found = Find(key)) return found;
        if (!mBuckets) return nullptr;
        Node* node = static_cast<Node*>(FbxMalloc(sizeof(Node)));
        if (!node) return nullptr;
        std::memcpy(static_cast<void*>(&node->mKey), static_cast<const void*>(&key), sizeof(K));
        node->mValue = value;
        const uint32_t bucket = BucketOf(key);
        node->mNext = mBuckets[bucket];
        mBuckets[bucket] = node;
        if (inserted) *inserted = true;
        return &node->mValue;
    }
    /// Frees every node; the bucket array stays.
    void Clear() {
        if (!mBuckets) return;
        for (int b = 0; b < mBucketCount; ++b) {
            for (Node* node = mBuckets[b]; node;) {
                Node* next = node->mNext;
                FbxFree(node);
                node = next;
            }
            mBuckets[b] = nullptr;
        }
    }
    /// Calls `visit(key, value)` in iteration order.
    template <typename F>
    void ForEach(F visit) const {
        if (!mBuckets) return;
        for (int b = 0; b < mBucketCount; ++b)
            for (Node* node = mBuckets[b]; node; node = node->mNext) visit(node->mKey, node->mValue);
    }

private:
    uint32_t BucketOf(const K& key) const { return Traits::Hash(key) % static_cast<uint32_t>(mBucketCount); }

    int32_t mBucketCount;
    int32_t mBucketCapacity;
    Node** mBuckets;
};

}  // namespace orvan
