#pragma once

#include <climits>
#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/stable_sort.h"

namespace orvan {

/// One entry of a pointer map. Keys and values are pointer-sized so that
/// either may hold an address or an integer identifier.
struct FbxPointerMapEntry {
    uintptr_t key;
    uintptr_t value;
};

/// Sorted array map from pointer-sized keys (compared as unsigned addresses)
/// to pointer-sized values; equal keys may coexist. The entry block grows by
/// one growth block at a time through the allocation hooks; a failed growth
/// is answered by false and leaves the map as it was.
class FbxPointerMap {
public:
    explicit FbxPointerMap(int growthBlock = 20)
        : mEntries(nullptr), mCount(0), mBlockCount(0), mBlockSize(1), mNeedsSort(false) {
        Init(growthBlock);
    }
    FbxPointerMap(const FbxPointerMap& other)
        : mEntries(nullptr), mCount(0), mBlockCount(0), mBlockSize(1), mNeedsSort(false) {
        Assign(other);
    }
    FbxPointerMap& operator=(const FbxPointerMap& other) {
        Assign(other);
        return *this;
    }
    ~FbxPointerMap() { Clear(); }

    /// Empties the map and sets its growth block (at least 1).
    void Init(int growthBlock) {
        Clear();
        mBlockSize = growthBlock > 1 ? growthBlock : 1;
    }

    /// Frees the entries; the growth block stays.
    void Clear() {
        FbxFree(mEntries);
        mEntries = nullptr;
        mCount = 0;
        mBlockCount = 0;
        mNeedsSort = false;
    }

    /// Duplicates the other map's entries, growth block and sort state; when
    /// the storage cannot be had the map is left empty and false answered.
    bool Assign(const FbxPointerMap& other) {
        if (&other == this) return true;
        Clear();
        mBlockSize = other.mBlockSize;
        if (other.mBlockCount > 0) {
            const size_t bytes = sizeof(FbxPointerMapEntry) * static_cast<size_t>(other.GetCapacity());
            mEntries = static_cast<FbxPointerMapEntry*>(FbxMalloc(bytes));
            if (!mEntries) return false;
            if (other.mCount > 0)
                std::memcpy(mEntries, other.mEntries,
                            sizeof(FbxPointerMapEntry) * static_cast<size_t>(other.mCount));
        }
        mCount = other.mCount;
        mBlockCount = other.mBlockCount;
        mNeedsSort = other.mNeedsSort;
        return true;
    }

    int GetCount() const { return mCount; }
    int GetCapacity() const { return mBlockCount * mBlockSize; }

    /// Inserts in front of any entry with an equal key; false when the map
    /// is full and cannot grow.
    [[nodiscard]] bool Add(uintptr_t key, uintptr_t value) {
        if (mCount == GetCapacity()) {
            if (mBlockCount >= INT_MAX / mBlockSize - 1) return false;
            const size_t bytes = sizeof(FbxPointerMapEntry) * static_cast<size_t>(mBlockCount + 1) *
                                 static_cast<size_t>(mBlockSize);
            void* block = FbxRealloc(mEntries, bytes);
            if (!block) return false;
            mEntries = static_cast<FbxPointerMapEntry*>(block);
            ++mBlockCount;
        }
        const int at = LowerBound(key);
        if (at < mCount) {
            std::memmove(mEntries + at + 1, mEntries + at,
                         sizeof(FbxPointerMapEntry) * static_cast<size_t>(mCount - at));
        } else {
            mNeedsSort = true;
        }
        mEntries[at].key = key;
        mEntries[at].value = value;
        ++mCount;
        return true;
    }

    /// The value of the first entry with `key`, and its index; 0 and -1 when absent.
    uintptr_t Find(uintptr_t key, int* index = nullptr) {
        SortIfNeeded();
        const int at = LowerBound(key);
        const bool found = at < mCount && mEntries[at].key == key;
        if (index) *index = found ? at : -1;
        return found ? mEntries[at].value : 0;
    }

    /// The value at `index` in key order, its key in `key`; 0 outside the map.
    uintptr_t GetAt(int index, uintptr_t* key = nullptr) {
        if (index < 0 || index >= mCount) return 0;
        SortIfNeeded();
        if (key) *key = mEntries[index].key;
        return mEntries[index].value;
    }

    bool RemoveAt(int index) {
        if (index < 0 || index >= mCount) return false;
        SortIfNeeded();
        std::memmove(mEntries + index, mEntries + index + 1,
                     sizeof(FbxPointerMapEntry) * static_cast<size_t>(mCount - index - 1));
        --mCount;
        return true;
    }

    bool Remove(uintptr_t key) {
        int index = -1;
        Find(key, &index);
        return index >= 0 && RemoveAt(index);
    }

    /// Removes every entry holding `value`; false when there was none.
    bool RemoveValue(uintptr_t value) {
        int kept = 0;
        for (int i = 0; i < mCount; ++i)
            if (mEntries[i].value != value) mEntries[kept++] = mEntries[i];
        const bool removed = kept != mCount;
        mCount = kept;
        return removed;
    }

    /// Stores `value` in the first entry with `key`; false when absent.
    bool SetValue(uintptr_t key, uintptr_t value) {
        int index = -1;
        Find(key, &index);
        if (index < 0) return false;
        mEntries[index].value = value;
        return true;
    }

    /// Exchanges key and value of every entry, then sorts by the new keys.
    void Invert() {
        for (int i = 0; i < mCount; ++i) {
            const uintptr_t key = mEntries[i].key;
            mEntries[i].key = mEntries[i].value;
            mEntries[i].value = key;
        }
        mNeedsSort = true;
        SortIfNeeded();
    }

    void SortIfNeeded() {
        if (!mNeedsSort) return;
        FbxStableSort(mEntries, mCount,
                      [](const FbxPointerMapEntry& a, const FbxPointerMapEntry& b) { return a.key < b.key; });
        mNeedsSort = false;
    }

private:
    int LowerBound(uintptr_t key) const {
        int low = 0;
        int high = mCount;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (mEntries[middle].key < key)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    FbxPointerMapEntry* mEntries;
    int32_t mCount;
    int32_t mBlockCount;
    int32_t mBlockSize;
    bool mNeedsSort;
};

}  // namespace orvan
