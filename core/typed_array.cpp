/*
 * Implements a growable array whose element size and copy, destroy and distance functions come
 * from a record, mType, at run time. The first mCount slots of the single block at mData are in
 * use, out of mCapacity. Insertions check the position with ContainsPosition, let OpenGap make
 * room and then fill the gap. Elements are relocated as plain bytes by FbxRealloc and memmove,
 * without their copy or destroy functions, so they must tolerate that, and pointers into the array
 * do not outlast a growth.
 */
#include "core/typed_array.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "core/alloc.h"

namespace orvan {
namespace {

// From empty, the capacity runs 8, 16, 24, 32 and then doubles to 64, 128 and so on.
constexpr int kGrowthStep = 8;
constexpr int kDoublingFrom = 32;

// Also refuses an element size of 0, which is how an array without a usable record is kept from
// allocating. `bytes` is untouched on failure.
bool ByteCount(int count, int size, size_t* bytes) {
    if (count < 0 || size <= 0) return false;
    if (static_cast<size_t>(count) > SIZE_MAX / static_cast<size_t>(size)) return false;
    *bytes = static_cast<size_t>(count) * static_cast<size_t>(size);
    return true;
}

// Compares integers because < on pointers into unrelated blocks has no defined order. The end is
// exclusive, so an empty range contains nothing.
bool Inside(const void* address, const void* begin, const void* end) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return a >= reinterpret_cast<uintptr_t>(begin) && a < reinterpret_cast<uintptr_t>(end);
}

}  // namespace

// Any failure leaves an empty array, so the count tells whether it worked. Without `construct` the
// slots are counted but hold uninitialised bytes.
FbxTypedArray::FbxTypedArray(int count, const FbxTypedArrayType* type, FbxTypedArrayConstructRange construct)
    : mData(nullptr), mCount(0), mCapacity(0), mType(type) {
    size_t bytes = 0;
    if (count <= 0 || !ByteCount(count, ElementSize(), &bytes)) return;
    mData = FbxMalloc(bytes);
    if (!mData) return;
    mCount = mCapacity = count;
    if (construct) construct(mData, count);
}

FbxTypedArray::FbxTypedArray(int count, const void* value, const FbxTypedArrayType* type)
    : mData(nullptr), mCount(0), mCapacity(0), mType(type) {
    size_t bytes = 0;
    if (count <= 0 || !ByteCount(count, ElementSize(), &bytes)) return;
    mData = FbxMalloc(bytes);
    if (!mData) return;
    mCount = mCapacity = count;
    for (int i = 0; i < count; ++i) CopyOneInto(At(i), value);
}

// Allocates for the elements in use, not for the source's spare capacity.
FbxTypedArray::FbxTypedArray(const FbxTypedArray& source)
    : mData(nullptr), mCount(0), mCapacity(0), mType(source.mType) {
    size_t bytes = 0;
    if (source.mCount <= 0 || !ByteCount(source.mCount, ElementSize(), &bytes)) return;
    mData = FbxMalloc(bytes);
    if (!mData) return;
    mCount = mCapacity = source.mCount;
    CopyRangeInto(mData, source.mData, mCount, nullptr);
}

FbxTypedArray& FbxTypedArray::operator=(const FbxTypedArray& source) {
    // Clear would otherwise destroy the very elements about to be copied.
    if (&source == this) return *this;
    // Has to run before mType changes, because the old elements need the old record's destroy
    // function.
    Clear();
    // The elements now come from the source, so its record describes them.
    mType = source.mType;
    // Called even when the block is large enough, so the capacity ends up at the source's count;
    // an empty source frees the block. If it fails, the array stays empty.
    if (!Reallocate(source.mCount)) return *this;
    if (source.mCount > 0) CopyRangeInto(mData, source.mData, source.mCount, nullptr);
    mCount = source.mCount;
    return *this;
}

FbxTypedArray::~FbxTypedArray() {
    if (!mData) return;
    if (mCount > 0) DestroyRange(mData, mCount);
    FbxFree(mData);
}

// The index is not checked, and callers rely on that to address the slot just past the elements.
// Widening before the multiplication keeps large offsets from overflowing int.
void* FbxTypedArray::At(int index) const {
    if (!mData) return nullptr;
    return static_cast<char*>(mData) + static_cast<ptrdiff_t>(index) * ElementSize();
}

// The block and its capacity stay for reuse. The result is whatever the record's destroy function
// returned, or null.
void* FbxTypedArray::Clear() {
    void* result = mCount > 0 ? DestroyRange(mData, mCount) : nullptr;
    mCount = 0;
    return result;
}

// The records are not exchanged, so both arrays must hold the same type of element.
void FbxTypedArray::Swap(FbxTypedArray& other) {
    void* data = mData;
    const int32_t count = mCount;
    const int32_t capacity = mCapacity;
    mData = other.mData;
    mCount = other.mCount;
    mCapacity = other.mCapacity;
    other.mData = data;
    other.mCount = count;
    other.mCapacity = capacity;
}

// Grows to exactly `count`, without the rounding that Grow applies; a smaller or negative count
// succeeds and changes nothing.
bool FbxTypedArray::Reserve(int count) {
    if (count <= mCapacity) return true;
    return Reallocate(count);
}

// Can shrink the block, but never below the elements in use. A capacity of 0 on an empty array
// frees it.
bool FbxTypedArray::SetCapacity(int capacity) {
    if (capacity < mCount) return false;
    return Reallocate(capacity);
}

bool FbxTypedArray::Grow() {
    // Doubling beyond INT_MAX / 2 would overflow, so growth is refused instead.
    if (mCapacity >= kDoublingFrom && mCapacity > INT_MAX / 2) return false;
    return Reallocate(mCapacity < kDoublingFrom ? mCapacity + kGrowthStep : mCapacity * 2);
}

bool FbxTypedArray::Resize(int count, FbxTypedArrayConstructRange construct) {
    if (count == mCount) return true;
    if (count < 0) return false;
    if (count > mCount) {
        if (count > mCapacity && !Reallocate(count)) return false;
        // Without `construct` the added slots stay uninitialised although they are counted below.
        if (construct) construct(At(mCount), count - mCount);
    } else {
        DestroyRange(At(count), mCount - count);
    }
    mCount = count;
    return true;
}

void* FbxTypedArray::ResizeFilled(int count, const void* value) {
    // Null therefore means no change as well as failure; compare the count to tell them apart.
    if (count == mCount || count < 0) return nullptr;
    void* result = nullptr;
    if (count > mCount) {
        // A value taken from this array is found again after the storage moves.
        const bool own = Inside(value, Begin(), End());
        const ptrdiff_t offset = own ? static_cast<const char*>(value) - static_cast<char*>(mData) : 0;
        if (count > mCapacity && !Reallocate(count)) return nullptr;
        if (own) value = static_cast<char*>(mData) + offset;
        for (int i = mCount; i < count; ++i) result = CopyOneInto(At(i), value);
    } else {
        result = DestroyRange(At(count), mCount - count);
    }
    mCount = count;
    return result;
}

// The new slot is already counted but holds raw bytes, so the caller must fill it before anything
// copies or destroys it.
void* FbxTypedArray::PushSlot() {
    return InsertGap(End());
}

void* FbxTypedArray::PushConstruct(FbxTypedArrayConstructOne construct) {
    return InsertConstruct(End(), construct);
}

void* FbxTypedArray::PushWith(FbxTypedArrayConstructWith construct, const void* argument) {
    return InsertWith(End(), construct, argument);
}

void* FbxTypedArray::PushCopy(const void* value) {
    return InsertCopy(End(), value);
}

// Answers the start of the storage, not the new slot as PushCopy does when it copies plain bytes.
void* FbxTypedArray::PushWord(uintptr_t value) {
    if (!InsertWord(End(), value)) return nullptr;
    return mData;
}

void* FbxTypedArray::InsertGap(void* position) {
    if (!ContainsPosition(position)) return nullptr;
    return OpenGap(position, 1, false);
}

void* FbxTypedArray::InsertConstruct(void* position, FbxTypedArrayConstructOne construct) {
    void* gap = InsertGap(position);
    // With no constructor the raw gap itself is handed back for the caller to fill.
    if (!gap || !construct) return gap;
    return construct(gap);
}

void* FbxTypedArray::InsertWith(void* position, FbxTypedArrayConstructWith construct, const void* argument) {
    void* gap = InsertGap(position);
    if (!gap || !construct) return gap;
    return construct(gap, argument);
}

void* FbxTypedArray::InsertCopy(void* position, const void* value) {
    if (!ContainsPosition(position)) return nullptr;
    const bool own = Inside(value, Begin(), End());
    const ptrdiff_t offset = own ? static_cast<const char*>(value) - static_cast<char*>(mData) : 0;
    // Both offsets are taken before OpenGap, which may move the block and leave `position` and
    // `value` dangling.
    const ptrdiff_t at = static_cast<char*>(position) - static_cast<char*>(mData);
    char* gap = OpenGap(position, 1, false);
    if (!gap) return nullptr;
    // A value at or behind the gap has shifted by one element. With 4-byte elements, inserting at
    // offset 4 a value from offset 8 finds it at 12 afterwards.
    if (own) value = static_cast<char*>(mData) + offset + (offset >= at ? ElementSize() : 0);
    return CopyOneInto(gap, value);
}

void* FbxTypedArray::InsertWord(void* position, uintptr_t value) {
    const int size = ElementSize();
    // Checked before the gap is opened, so a refused size leaves the array as it was.
    if (size != 4 && size != static_cast<int>(sizeof(uintptr_t))) return nullptr;
    void* gap = InsertGap(position);
    if (gap) StoreWord(gap, value);
    return gap;
}

bool FbxTypedArray::InsertCopies(void* position, int count, const void* value) {
    if (count < 0 || !ContainsPosition(position)) return false;
    if (count == 0) return true;
    const bool own = Inside(value, Begin(), End());
    const ptrdiff_t offset = own ? static_cast<const char*>(value) - static_cast<char*>(mData) : 0;
    const ptrdiff_t at = static_cast<char*>(position) - static_cast<char*>(mData);
    // The exact mode reserves just enough for this insertion and leaves no spare room.
    char* gap = OpenGap(position, count, true);
    if (!gap) return false;
    if (own) {
        // The shift covers the whole gap: with three copies of 4 bytes, a value behind it moves
        // from offset 8 to 20.
        value = static_cast<char*>(mData) + offset +
                (offset >= at ? static_cast<ptrdiff_t>(count) * ElementSize() : 0);
    }
    for (int i = 0; i < count; ++i) CopyOneInto(gap + static_cast<ptrdiff_t>(i) * ElementSize(), value);
    return true;
}

bool FbxTypedArray::InsertRange(void* position, const void* first, const void* last) {
    return InsertRangeWith(position, first, last, mType ? mType->distance : nullptr,
                           mType ? mType->copyRange : nullptr);
}

bool FbxTypedArray::InsertRangeWith(void* position, const void* first, const void* last,
                                    FbxTypedArrayDistance distance, FbxTypedArrayCopyRange copyRange) {
    if (!ContainsPosition(position)) return false;
    // A negative count means a reversed range or a record without a size.
    const int count = DistanceOf(last, first, distance);
    if (count < 0) return false;
    if (count == 0) return true;
    // A range out of this array's own storage would move under the copy.
    if (Inside(first, Begin(), At(mCapacity))) return false;
    char* gap = OpenGap(position, count, true);
    if (!gap) return false;
    CopyRangeInto(gap, first, count, copyRange);
    return true;
}

void FbxTypedArray::PopBack() {
    if (mCount <= 0) return;
    // Lowering the count first makes it the index of the last element.
    --mCount;
    DestroyOne(At(mCount));
}

void* FbxTypedArray::RemoveAt(void* position) {
    // End() is a valid place to insert but holds no element to remove.
    if (!ContainsPosition(position) || position == End()) return nullptr;
    DestroyOne(position);
    char* at = static_cast<char*>(position);
    const size_t tail =
        static_cast<size_t>(static_cast<char*>(End()) - at) - static_cast<size_t>(ElementSize());
    // The following elements slide down, so the returned position now holds the next element, or
    // is the new end.
    std::memmove(at, at + ElementSize(), tail);
    --mCount;
    return position;
}

void* FbxTypedArray::RemoveRange(void* first, void* last) {
    const int count = DistanceOf(last, first, mType ? mType->distance : nullptr);
    if (!ContainsPosition(first) || count < 0) return nullptr;
    char* begin = static_cast<char*>(first);
    const ptrdiff_t index = (begin - static_cast<char*>(mData)) / ElementSize();
    // The range must finish within the elements in use; spare slots hold nothing to destroy.
    if (count > mCount - index) return nullptr;
    if (count == 0) return first;
    // Has to come before the move, which overwrites these elements.
    DestroyRange(first, count);
    // Removing 3 of 10 elements from index 2 moves the 10 - 2 - 3 = 5 behind them.
    const size_t moved = static_cast<size_t>(mCount - index - count) * static_cast<size_t>(ElementSize());
    std::memmove(begin, begin + static_cast<ptrdiff_t>(count) * ElementSize(), moved);
    mCount -= count;
    return first;
}

void* FbxTypedArray::AssignRange(const void* first, const void* last) {
    return AssignRangeWith(first, last, mType ? mType->distance : nullptr,
                           mType ? mType->copyRange : nullptr);
}

void* FbxTypedArray::AssignRangeWith(const void* first, const void* last, FbxTypedArrayDistance distance,
                                     FbxTypedArrayCopyRange copyRange) {
    const int count = DistanceOf(last, first, distance);
    // The elements are destroyed before the copy, so a range of our own would be gone.
    if (count < 0 || (count > 0 && Inside(first, Begin(), At(mCapacity)))) return nullptr;
    Clear();
    // The old elements are already gone, so a failure here leaves the array empty.
    if (count > mCapacity && !Reallocate(count)) return nullptr;
    // This may be null when nothing was ever allocated, so null does not prove failure.
    if (count == 0) return mData;
    void* result = CopyRangeInto(mData, first, count, copyRange);
    mCount = count;
    return result;
}

// A record without a destroy function means that its elements need no clean-up.
void* FbxTypedArray::DestroyOne(void* element) const {
    return mType && mType->destroyOne ? mType->destroyOne(element) : nullptr;
}

void* FbxTypedArray::DestroyRange(void* first, int count) const {
    return mType && mType->destroyRange ? mType->destroyRange(first, count) : nullptr;
}

// The 0 for a missing record makes ByteCount, ContainsPosition and DistanceOf turn the request
// down.
int FbxTypedArray::ElementSize() const {
    return mType && mType->size > 0 ? mType->size : 0;
}

// The end comes first, also for the record's own function. Without one, the distance is the byte
// difference divided by the element size.
int FbxTypedArray::DistanceOf(const void* end, const void* begin, FbxTypedArrayDistance distance) const {
    if (distance) return distance(end, begin);
    const int size = ElementSize();
    if (size == 0) return -1;
    return static_cast<int>((static_cast<const char*>(end) - static_cast<const char*>(begin)) / size);
}

bool FbxTypedArray::ContainsPosition(const void* position) const {
    const int size = ElementSize();
    if (size == 0) return false;
    // Without storage the only position is null, which lets the first insertion through.
    if (!mData) return position == nullptr;
    const ptrdiff_t offset = static_cast<const char*>(position) - static_cast<const char*>(mData);
    // Positions must fall on an element boundary, and the end counts as one. With 12-byte elements
    // offset 24 passes and 25 does not.
    return offset >= 0 && offset % size == 0 && offset / size <= mCount;
}

// Neither destroys elements nor adjusts mCount, so callers must not go below the count while
// elements are in use.
bool FbxTypedArray::Reallocate(int capacity) {
    if (capacity < 0) return false;
    if (capacity == 0) {
        FbxFree(mData);
        mData = nullptr;
        mCapacity = 0;
        return true;
    }
    size_t bytes = 0;
    if (!ByteCount(capacity, ElementSize(), &bytes)) return false;
    void* block = FbxRealloc(mData, bytes);
    if (!block) return false;  // the old block stays with the array
    mData = block;
    mCapacity = capacity;
    return true;
}

bool FbxTypedArray::MakeRoomForOne() {
    if (mCount < mCapacity) return true;
    return Grow();
}

char* FbxTypedArray::OpenGap(void* position, int count, bool exact) {
    const int size = ElementSize();
    // Kept as an index because `position` points into the old block and is stale once the storage
    // moves.
    const ptrdiff_t index = mData ? (static_cast<char*>(position) - static_cast<char*>(mData)) / size : 0;
    // Stops the new count from overflowing int.
    if (count > INT_MAX - mCount) return nullptr;
    if (exact) {
        if (mCount + count > mCapacity && !Reallocate(mCount + count)) return nullptr;
    } else if (!MakeRoomForOne()) {
        return nullptr;
    }
    char* gap = static_cast<char*>(mData) + index * size;
    const size_t tail = static_cast<size_t>(mCount - index) * static_cast<size_t>(size);
    // Source and destination may overlap, hence memmove. Opening 2 slots at index 1 of 5 elements
    // moves 4 of them from index 1 to 3.
    if (tail) std::memmove(gap + static_cast<ptrdiff_t>(count) * size, gap, tail);
    mCount += count;
    return gap;
}

void* FbxTypedArray::CopyOneInto(void* destination, const void* source) const {
    // The record's function takes precedence; the byte copy below suits only elements that can be
    // duplicated as raw bytes.
    if (mType && mType->copyOne) return mType->copyOne(destination, source);
    if (!destination) return nullptr;
    std::memcpy(destination, source, static_cast<size_t>(ElementSize()));
    return destination;
}

void* FbxTypedArray::CopyRangeInto(void* destination, const void* source, int count,
                                   FbxTypedArrayCopyRange copyRange) const {
    // The order of preference is the caller's function, the record's range copy, its single copy
    // per element, and last a plain byte copy.
    if (!copyRange && mType) copyRange = mType->copyRange;
    if (copyRange) return copyRange(destination, source, count);
    const int size = ElementSize();
    if (mType && mType->copyOne) {
        void* result = destination;
        for (int i = 0; i < count; ++i) {
            result = mType->copyOne(static_cast<char*>(destination) + static_cast<ptrdiff_t>(i) * size,
                                    static_cast<const char*>(source) + static_cast<ptrdiff_t>(i) * size);
        }
        // This is the last single copy's result, not the start of the range.
        return result;
    }
    std::memcpy(destination, source, static_cast<size_t>(count) * static_cast<size_t>(size));
    return destination;
}

void FbxTypedArray::StoreWord(void* slot, uintptr_t value) const {
    if (ElementSize() == 4) {
        // Narrowing first stores the low 32 bits whatever the byte order. InsertWord has let
        // through only 4 bytes or the size of uintptr_t, so the other branch fits its slot
        // exactly.
        const uint32_t word = static_cast<uint32_t>(value);
        std::memcpy(slot, &word, sizeof(word));
    } else {
        std::memcpy(slot, &value, sizeof(value));
    }
}

}  // namespace orvan
