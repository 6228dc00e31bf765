#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/alloc.h"

namespace orvan {

/// The kit's growable array: count, capacity and one block from the
/// allocation hooks. Elements are relocated with a byte move and the array
/// never runs an element's destructor, so `T` must be movable by copying its
/// bytes and must own nothing that a destructor would have to release (arrays
/// of owned pointers are emptied with DeleteAndClear). Index preconditions
/// of plain access are the caller's; removal with a bad index changes nothing.
template <typename T>
class FbxArray {
public:
    /// Comparison for Sort, in the C library's quicksort form.
    using CompareFunc = int (*)(const void*, const void*);

    FbxArray() : mCount(0), mCapacity(0), mArray(nullptr) {}

    /// Starts empty with storage for `capacity` zeroed elements; stays
    /// without storage when `capacity` is not positive or memory runs out.
    explicit FbxArray(int capacity) : mCount(0), mCapacity(0), mArray(nullptr) {
        if (capacity > 0 && Reallocate(capacity))
            std::memset(static_cast<void*>(mArray), 0, Bytes(capacity));
    }

    /// A copy that could not get its storage is empty.
    FbxArray(const FbxArray& other) : mCount(0), mCapacity(0), mArray(nullptr) { *this = other; }

    /// Leaves this array as Resize left it when the storage cannot be had.
    FbxArray& operator=(const FbxArray& other) {
        if (this == &other) return *this;
        if (!Resize(other.mCount)) return *this;
        for (int i = 0; i < mCount; ++i) new (static_cast<void*>(mArray + i)) T(other.mArray[i]);
        return *this;
    }

    ~FbxArray() { Clear(); }

    int GetCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    T* GetArray() { return mArray; }
    const T* GetArray() const { return mArray; }
    T& GetAt(int index) { return mArray[index]; }
    const T& GetAt(int index) const { return mArray[index]; }
    T& operator[](int index) { return mArray[index]; }
    const T& operator[](int index) const { return mArray[index]; }
    T& GetFirst() { return mArray[0]; }
    const T& GetFirst() const { return mArray[0]; }
    T& GetLast() { return mArray[mCount - 1]; }
    const T& GetLast() const { return mArray[mCount - 1]; }

    /// Inserts a copy of `element` at min(index, count) and returns that
    /// position; -1 for a negative index or when the storage cannot grow (the
    /// array is then unchanged). A full array doubles, or grows by one when
    /// `compact` is set. `element` may be an element of this array.
    [[nodiscard]] int InsertAt(int index, const T& element, bool compact = false) {
        if (index < 0) return -1;
        const int position = index < mCount ? index : mCount;
        if (mCount < mCapacity) {
            if (position < mCount && LiesIn(&element, position, mCount)) {
                // The element is about to be moved: insert a copy taken first.
                const T copy(element);
                return InsertAt(position, copy, compact);
            }
            if (position < mCount)
                std::memmove(static_cast<void*>(mArray + position + 1), static_cast<const void*>(mArray + position),
                             Bytes(mCount - position));
            new (static_cast<void*>(mArray + position)) T(element);
            ++mCount;
            return position;
        }
        // The storage is about to move: the element may live in it.
        const T copy(element);
        int64_t grown = compact ? int64_t{mCapacity} + 1 : int64_t{mCapacity} * 2;
        if (grown < 1) grown = 1;
        if (grown > INT32_MAX || !Reallocate(static_cast<int>(grown))) return -1;
        return InsertAt(position, copy, false);
    }

    [[nodiscard]] int Add(const T& element) { return InsertAt(mCount, element, false); }

    /// Appends `element` unless an equal one is present. Returns the index of
    /// the equal element or of the new one; -1 when the storage cannot grow.
    [[nodiscard]] int AddIfAbsent(const T& element) {
        const int found = Find(element);
        return found >= 0 ? found : Add(element);
    }

    /// First index at or after `start` whose element equals `element`, or -1
    /// (also for a negative start).
    int Find(const T& element, int start = 0) const {
        if (start < 0) return -1;
        for (int i = start; i < mCount; ++i)
            if (mArray[i] == element) return i;
        return -1;
    }

    /// Stores `element` at `index` when the index lies within the capacity,
    /// raising count to index + 1 when needed; always returns `index`.
    int SetAt(int index, const T& element) {
        if (index < 0 || index >= mCapacity) return index;
        if (index >= mCount) mCount = index + 1;
        mArray[index] = element;
        return index;
    }

    void SetFirst(const T& element) {
        if (mCapacity == 0) return;
        if (mCount == 0) mCount = 1;
        mArray[0] = element;
    }

    void SetLast(const T& element) { SetAt(mCount - 1, element); }

    /// Removes and returns the element at `index`; a bad index gives a
    /// value-initialised element and changes nothing. Storage is kept.
    T RemoveAt(int index) {
        if (index < 0 || index >= mCount) return T();
        return TakeAt(index);
    }

    T RemoveFirst() { return RemoveAt(0); }

    T RemoveLast() {
        if (mCount <= 0) return T();
        --mCount;
        return T(mArray[mCount]);
    }

    /// Removes the first element equal to `element`; false when none is.
    bool RemoveValue(const T& element) {
        const int found = Find(element);
        if (found < 0) return false;
        RemoveAt(found);
        return true;
    }

    /// Removes `count` elements from `index`; a range outside the array
    /// changes nothing.
    void RemoveRange(int index, int count) {
        if (index < 0 || count <= 0 || index > mCount - count) return;
        if (index + count < mCount)
            std::memmove(static_cast<void*>(mArray + index), static_cast<const void*>(mArray + index + count),
                         Bytes(mCount - index - count));
        mCount -= count;
    }

    /// For each element of `other` in order, removes the first equal element
    /// of this array. Against itself every element goes.
    void RemoveValues(const FbxArray& other) {
        if (this == &other) {
            mCount = 0;
            return;
        }
        for (int i = 0; i < other.mCount; ++i) RemoveValue(other.mArray[i]);
    }

    /// Sets count and capacity both to `count`; elements past the old capacity
    /// are zeroed. 0 releases the storage; false for a negative count or when
    /// memory runs out, with nothing changed.
    [[nodiscard]] bool Resize(int count) {
        if (count == mCount && mCount == mCapacity) return true;
        if (count == 0) {
            Clear();
            return true;
        }
        if (count < 0) return false;
        if (count != mCapacity) {
            const int oldCapacity = mCapacity;
            if (!Reallocate(count)) return false;
            if (count > oldCapacity)
                std::memset(static_cast<void*>(mArray + mCount), 0, Bytes(count - mCount));
        }
        mCount = count;
        mCapacity = count;
        return true;
    }

    /// Makes room for `capacity` elements without changing count; the new
    /// slots are zeroed. False for a capacity below 1 or when memory runs out.
    [[nodiscard]] bool Reserve(int capacity) {
        if (capacity < 1) return false;
        if (capacity <= mCapacity) return true;
        if (!Reallocate(capacity)) return false;
        std::memset(static_cast<void*>(mArray + mCount), 0, Bytes(capacity - mCount));
        return true;
    }

    /// Gives the storage back; count and capacity become 0.
    void Clear() {
        if (mArray) {
            FbxFree(static_cast<void*>(mArray));
            mArray = nullptr;
        }
        mCount = 0;
        mCapacity = 0;
    }

    /// The same as Clear, under the name other parts of the kit call.
    void ReleaseStorage() { Clear(); }

    /// Sorts the elements in use with the C library's quicksort.
    void Sort(CompareFunc compare) {
        if (mCount > 1 && compare) std::qsort(static_cast<void*>(mArray), static_cast<size_t>(mCount), sizeof(T), compare);
    }

    /// Destroys and frees every non-null pointed-to object, then clears.
    void DeleteAndClear() {
        static_assert(std::is_pointer<T>::value, "DeleteAndClear needs an array of owned pointers");
        for (int i = 0; i < mCount; ++i)
            if (mArray[i]) FbxDestroyAndFree(mArray[i]);
        Clear();
    }

    /// Byte equality of the elements in use.
    bool operator==(const FbxArray& other) const {
        if (this == &other) return true;
        if (mCount != other.mCount) return false;
        if (mCount == 0) return true;
        return std::memcmp(static_cast<const void*>(mArray), static_cast<const void*>(other.mArray), Bytes(mCount)) == 0;
    }
    bool operator!=(const FbxArray& other) const { return !(*this == other); }

private:
    static size_t Bytes(int count) { return static_cast<size_t>(count) * sizeof(T); }

    // One named result, so that the element is copied out exactly once.
    T TakeAt(int index) {
        T removed(mArray[index]);
        if (index + 1 < mCount)
            std::memmove(static_cast<void*>(mArray + index), static_cast<const void*>(mArray + index + 1),
                         Bytes(mCount - index - 1));
        --mCount;
        return removed;
    }

    bool LiesIn(const T* element, int first, int end) const {
        const uintptr_t address = reinterpret_cast<uintptr_t>(element);
        return address >= reinterpret_cast<uintptr_t>(mArray + first) &&
               address < reinterpret_cast<uintptr_t>(mArray + end);
    }

    // Resizes the block to exactly `capacity` elements; false, with nothing
    // changed, when the byte size overflows or the hook gives null.
    bool Reallocate(int capacity) {
        if (static_cast<size_t>(capacity) > SIZE_MAX / sizeof(T)) return false;
        void* block = FbxRealloc(static_cast<void*>(mArray), Bytes(capacity));
        if (!block) return false;
        mArray = static_cast<T*>(block);
        mCapacity = capacity;
        return true;
    }

    int32_t mCount;
    int32_t mCapacity;
    T* mArray;
};

/// Destroys and frees every non-null record an array points to, then
/// releases the array's storage.
template <typename T>
void FbxArrayDelete(FbxArray<T*>& array) {
    array.DeleteAndClear();
}

}  // namespace orvan
