#pragma once

#include <cstdint>

namespace orvan {

/// Callback signatures of an element-type record. Construct and copy
/// callbacks answer the address of what they made; the array passes their
/// answer on as its own result.
using FbxTypedArrayCopyOne = void* (*)(void* destination, const void* source);
using FbxTypedArrayCopyRange = void* (*)(void* destination, const void* source, int count);
using FbxTypedArrayDestroyOne = void* (*)(void* element);
using FbxTypedArrayDestroyRange = void* (*)(void* first, int count);
using FbxTypedArrayDistance = int (*)(const void* end, const void* begin);
using FbxTypedArrayConstructOne = void* (*)(void* slot);
using FbxTypedArrayConstructWith = void* (*)(void* slot, const void* argument);
using FbxTypedArrayConstructRange = void* (*)(void* first, int count);

/// Element-type record shared by every array of one element type; never
/// owned by an array. Null destroy callbacks mean the elements need no
/// destruction; a null copy callback makes copies byte for byte.
struct FbxTypedArrayType {
    FbxTypedArrayCopyOne copyOne;
    FbxTypedArrayCopyRange copyRange;
    FbxTypedArrayDestroyOne destroyOne;
    FbxTypedArrayDestroyRange destroyRange;
    FbxTypedArrayDistance distance;
    int32_t size;
};

/// Growable array whose element behaviour comes from an element-type record.
/// Elements move inside the storage by raw byte moves, so element types must
/// survive being relocated byte for byte. Storage comes from the kit's
/// allocation hooks; a failed allocation leaves the array as it was and the
/// operation answers null or false. Positions are element addresses inside
/// the array; a position outside it is refused the same way.
class FbxTypedArray {
public:
    /// `count` elements, constructed by `construct` when it is given; a failed
    /// allocation or a negative count gives an empty array.
    FbxTypedArray(int count, const FbxTypedArrayType* type, FbxTypedArrayConstructRange construct = nullptr);
    /// `count` copies of `value`, made with the type's copy-one callback.
    FbxTypedArray(int count, const void* value, const FbxTypedArrayType* type);
    /// Same type, storage of exactly the source's count, copies made with copy-range.
    FbxTypedArray(const FbxTypedArray& source);
    /// Capacity becomes exactly the source's count; when that storage cannot
    /// be had the array is left empty.
    FbxTypedArray& operator=(const FbxTypedArray& source);
    ~FbxTypedArray();

    void* GetData() const { return mData; }
    int GetCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    const FbxTypedArrayType* GetType() const { return mType; }
    /// Address of element `index`; no check, as for a plain array.
    void* At(int index) const;
    void* Begin() const { return mData; }
    void* End() const { return At(mCount); }

    /// Destroys every element; the capacity and storage stay. Answers the
    /// destroy-range callback's result, null when the type has none.
    void* Clear();
    /// Exchanges storage, count and capacity; each array keeps its own type.
    void Swap(FbxTypedArray& other);

    /// Raises the capacity to exactly `count` when it is below; never shrinks.
    [[nodiscard]] bool Reserve(int count);
    /// Capacity becomes `capacity` (not below the count).
    bool SetCapacity(int capacity);
    /// One step of the growth rule: +8 below 32 elements, doubled from 32 on.
    bool Grow();
    /// Grows to exactly `count` (new elements made by `construct` when given)
    /// or destroys the removed tail.
    [[nodiscard]] bool Resize(int count, FbxTypedArrayConstructRange construct = nullptr);
    /// As Resize, each new element copied from `value`; answers the last
    /// callback's result, null when nothing was made or growth failed.
    void* ResizeFilled(int count, const void* value);

    /// Appends an uninitialised slot and answers its address.
    void* PushSlot();
    void* PushConstruct(FbxTypedArrayConstructOne construct);
    void* PushWith(FbxTypedArrayConstructWith construct, const void* argument);
    void* PushCopy(const void* value);
    /// Appends an integer or pointer word stored in the element's width (4
    /// bytes, or the pointer width); answers the data pointer, which may move.
    void* PushWord(uintptr_t value);

    /// One-element inserts at `position` (End() appends); the tail moves up.
    void* InsertGap(void* position);
    void* InsertConstruct(void* position, FbxTypedArrayConstructOne construct);
    void* InsertWith(void* position, FbxTypedArrayConstructWith construct, const void* argument);
    void* InsertCopy(void* position, const void* value);
    void* InsertWord(void* position, uintptr_t value);
    /// Multi-element inserts grow the capacity to exactly the new count.
    bool InsertCopies(void* position, int count, const void* value);
    bool InsertRange(void* position, const void* first, const void* last);
    bool InsertRangeWith(void* position, const void* first, const void* last, FbxTypedArrayDistance distance,
                         FbxTypedArrayCopyRange copyRange);

    /// Destroys and drops the last element; nothing for an empty array.
    void PopBack();
    /// Answers `position`, now holding the next element; null for a bad position.
    void* RemoveAt(void* position);
    void* RemoveRange(void* first, void* last);

    /// Replaces the contents with copies of [first, last); answers the copy
    /// callback's result, null when the storage cannot be had.
    void* AssignRange(const void* first, const void* last);
    void* AssignRangeWith(const void* first, const void* last, FbxTypedArrayDistance distance,
                          FbxTypedArrayCopyRange copyRange);

    void* DestroyOne(void* element) const;
    void* DestroyRange(void* first, int count) const;

private:
    int ElementSize() const;
    int DistanceOf(const void* end, const void* begin, FbxTypedArrayDistance distance) const;
    bool ContainsPosition(const void* position) const;
    bool Reallocate(int capacity);
    bool MakeRoomForOne();
    char* OpenGap(void* position, int count, bool exact);
    void* CopyOneInto(void* destination, const void* source) const;
    void* CopyRangeInto(void* destination, const void* source, int count,
                        FbxTypedArrayCopyRange copyRange) const;
    void StoreWord(void* slot, uintptr_t value) const;

    void* mData;
    int32_t mCount;
    int32_t mCapacity;
    const FbxTypedArrayType* mType;
};

}  // namespace orvan
