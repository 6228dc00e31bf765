/*
 * Keeps keys and values in one sorted block that is searched by halving. A changed case rule does
 * not reorder the entries at once: it sets mNeedsSort, and Find, GetAt, GetValueRef and RemoveAt
 * sort before they touch an entry. An index is a position in the current order, so it may mean
 * another entry once the map has changed.
 */
#include "core/string_map.h"

#include <climits>
#include <cstring>

#include "core/alloc.h"
#include "core/stable_sort.h"

namespace orvan {
namespace {

// ASCII folding only: the order must not depend on the process locale.
unsigned char FoldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

int CompareBytes(const char* a, const char* b, bool caseSensitive) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        const unsigned char cx = caseSensitive ? *x : FoldCase(*x);
        const unsigned char cy = caseSensitive ? *y : FoldCase(*y);
        // The terminator is the smallest byte, so "ab" comes before "abc". Unsigned bytes put
        // those from 128 up after ASCII, whatever the sign of plain char.
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

}  // namespace

FbxStringMap::FbxStringMap(int growthBlock)
    : mEntries(nullptr),
      mCount(0),
      mBlockCount(0),
      mGrowthBlock(1),
      mNeedsSort(false),
      mCaseSensitive(false),
      mScratch(0) {
    Init(growthBlock);
}

FbxStringMap::~FbxStringMap() {
    Clear();
}

void FbxStringMap::Init(int growthBlock) {
    Clear();
    // Capacity is blocks times growth block, so the growth block may change only while no block is
    // held, which Clear has just ensured.
    mGrowthBlock = growthBlock > 1 ? growthBlock : 1;
    mCaseSensitive = false;
}

void FbxStringMap::Clear() {
    for (int i = 0; i < mCount; ++i) FbxFree(mEntries[i].key);
    FbxFree(mEntries);
    mEntries = nullptr;
    mCount = 0;
    mBlockCount = 0;
    mNeedsSort = false;
}

void FbxStringMap::SetCaseSensitive(bool caseSensitive) {
    // For example "B", "a" is in order with case and must become "a", "B" without it. One entry or
    // none needs no sort.
    if (caseSensitive != mCaseSensitive && mCount > 1) mNeedsSort = true;
    mCaseSensitive = caseSensitive;
}

int FbxStringMap::Compare(const char* a, const char* b) const {
    return CompareBytes(a, b, mCaseSensitive);
}

uintptr_t FbxStringMap::Add(const char* key, uintptr_t value) {
    if (!key) return 0;
    if (mCount == GetCapacity()) {
        // Keeps the grown capacity within int: with a growth block of 20 the last growth allowed
        // is to 107374181 blocks, 2147483620 entries.
        if (mBlockCount >= INT_MAX / mGrowthBlock - 1) return 0;
        const size_t bytes = sizeof(FbxStringMapEntry) * static_cast<size_t>(mBlockCount + 1) *
                             static_cast<size_t>(mGrowthBlock);
        void* block = FbxRealloc(mEntries, bytes);
        if (!block) return 0;
        mEntries = static_cast<FbxStringMapEntry*>(block);
        ++mBlockCount;
    }
    // Copied before any entry moves, so a failure leaves the entries as they were, though the
    // block may have grown.
    char* copy = FbxStrDup(key);
    if (!copy) return 0;
    int low = 0;
    int high = mCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = Compare(mEntries[middle].key, key);
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (order == 0) {
                low = middle;
                break;
            }
        }
    }
    if (low < mCount)
        std::memmove(mEntries + low + 1, mEntries + low,
                     sizeof(FbxStringMapEntry) * static_cast<size_t>(mCount - low));
    mEntries[low].key = copy;
    mEntries[low].value = value;
    ++mCount;
    return value;
}

uintptr_t FbxStringMap::Find(const char* key, int* index) {
    // A stored value may be 0 as well, so only the index tells a missing key from such an entry.
    if (index) *index = -1;
    if (!key || mCount == 0) return 0;
    SortIfNeeded();
    int low = 0;
    int high = mCount;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (Compare(mEntries[middle].key, key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == mCount || Compare(mEntries[low].key, key) != 0) return 0;
    if (index) *index = low;
    return mEntries[low].value;
}

uintptr_t FbxStringMap::GetAt(int index, const char** key) {
    if (index < 0 || index >= mCount) return 0;
    SortIfNeeded();
    if (key) *key = mEntries[index].key;
    return mEntries[index].value;
}

uintptr_t& FbxStringMap::GetValueRef(int index) {
    if (index < 0 || index >= mCount) {
        // Reset on every bad index, since an earlier caller may have written to this shared slot.
        mScratch = 0;
        return mScratch;
    }
    SortIfNeeded();
    // The reference holds only until entries move: an Add, a removal, a sort or Clear can end it.
    return mEntries[index].value;
}

void FbxStringMap::RemoveAt(int index) {
    if (index < 0 || index >= mCount) return;
    SortIfNeeded();
    FbxFree(mEntries[index].key);
    std::memmove(mEntries + index, mEntries + index + 1,
                 sizeof(FbxStringMapEntry) * static_cast<size_t>(mCount - index - 1));
    --mCount;
}

bool FbxStringMap::Remove(const char* key) {
    int index = -1;
    Find(key, &index);
    if (index < 0) return false;
    // One entry goes per call; further entries with an equal key stay.
    RemoveAt(index);
    return true;
}

void FbxStringMap::SortIfNeeded() {
    if (!mNeedsSort) return;
    const bool caseSensitive = mCaseSensitive;
    FbxStableSort(mEntries, mCount, [caseSensitive](const FbxStringMapEntry& a, const FbxStringMapEntry& b) {
        return CompareBytes(a.key, b.key, caseSensitive) < 0;
    });
    mNeedsSort = false;
}

}  // namespace orvan
