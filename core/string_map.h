#pragma once

#include <cstdint>

namespace orvan {

/// One entry of a text map: the map's own copy of the key and a value the
/// map does not own (a pointer or an integer).
struct FbxStringMapEntry {
    char* key;
    uintptr_t value;
};

/// Sorted array map from texts to pointer-sized values, searched by binary
/// search. Keys compare without regard to ASCII letter case unless the map
/// is made case-sensitive (unsigned bytes then). Equal keys are kept side by
/// side, the newest first. Keys are copied with FbxStrDup and freed by the
/// map; the entry block grows one growth block at a time.
class FbxStringMap {
public:
    explicit FbxStringMap(int growthBlock = 20);
    FbxStringMap(const FbxStringMap&) = delete;
    FbxStringMap& operator=(const FbxStringMap&) = delete;
    ~FbxStringMap();

    /// Empties the map, sets the growth block (at least 1) and makes it
    /// compare without case.
    void Init(int growthBlock);
    /// Frees every key copy and the entry block; the case flag stays.
    void Clear();

    /// Changing the comparison of a filled map re-sorts it at the next lookup.
    void SetCaseSensitive(bool caseSensitive);
    bool IsCaseSensitive() const { return mCaseSensitive; }
    int GetCount() const { return mCount; }
    int GetCapacity() const { return mBlockCount * mGrowthBlock; }

    /// Inserts in front of an equal key or at the sorted position; answers
    /// `value`, or 0 (nothing added) for a null key or when memory runs out.
    uintptr_t Add(const char* key, uintptr_t value);
    /// The value of the first entry equal to `key`, and its index; 0 and -1 when absent.
    uintptr_t Find(const char* key, int* index = nullptr);
    /// The value at `index`, its key in `key`; 0 outside the map.
    uintptr_t GetAt(int index, const char** key = nullptr);
    /// The value slot at `index`. An index outside the map gets a scratch
    /// slot reset to 0, never a stray address.
    uintptr_t& GetValueRef(int index);
    /// Frees the entry's key; an index outside the map changes nothing.
    void RemoveAt(int index);
    bool Remove(const char* key);
    void SortIfNeeded();

private:
    int Compare(const char* a, const char* b) const;

    FbxStringMapEntry* mEntries;
    int32_t mCount;
    int32_t mBlockCount;
    int32_t mGrowthBlock;
    bool mNeedsSort;
    bool mCaseSensitive;
    uintptr_t mScratch;
};

}  // namespace orvan
