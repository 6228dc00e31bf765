/*
 * Keeps a typed value array as raw bytes in one block behind a small header, with room counted in
 * units of four values. Most operations check their arguments, take a lock through a Begin helper,
 * work on the storage and let go through the matching End helper, leaving the outcome in mStatus.
 * Several readers or one writer may hold the array. GetLocked hands out a pointer to the block
 * itself or to a converted copy and records its mode in mDirectLockMode; Release must follow,
 * because it ends the lock and carries a written copy back into the block. Taking a lock and
 * ending a write also call the storage's own Lock and Unlock, through which an array can follow
 * outside data.
 */
#include "geometry/layer_element_array.h"

#include <cstring>
#include <limits>

#include "core/alloc.h"
#include "object/type_conversion.h"

namespace orvan {

// ---- Storage

FbxLayerElementArrayStorage::~FbxLayerElementArrayStorage() {
    Free();
}

// The capacity is given in units of four values, so 3 units make room for 12. The total must fit
// an int32_t, as counts are stored in that type, and the byte size including the header must fit
// size_t. On failure the old block and its values stay as they were.
bool FbxLayerElementArrayStorage::SetCapacity(int units) {
    if (units < 0 || mValueSize == 0) return false;
    const size_t values = static_cast<size_t>(units) * 4;
    if (values > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    if (values > (std::numeric_limits<size_t>::max() - sizeof(Header)) / mValueSize) return false;
    void* block = FbxRealloc(mBlock, sizeof(Header) + values * mValueSize);
    if (!block) return false;
    // Whether the block is new has to be known before mBlock is replaced: a new block's header
    // holds no count yet, and the comparison with the new room below would read it.
    const bool fresh = mBlock == nullptr;
    mBlock = static_cast<Header*>(block);
    if (fresh) mBlock->mCount = 0;
    mBlock->mCapacity = units;
    // Shrinking cuts the count to the new room: 10 values in a block reduced to 1 unit become 4.
    if (mBlock->mCount > static_cast<int32_t>(values)) mBlock->mCount = static_cast<int32_t>(values);
    return true;
}

void FbxLayerElementArrayStorage::Free() {
    FbxFree(mBlock);
    mBlock = nullptr;
}

// ---- Construction

namespace {

/// Units of four values that hold `count` values, at least one.
int UnitsFor(int64_t count) {
    // Rounds up: 4 values need 1 unit and 5 need (5 + 3) / 4 = 2. The 64-bit parameter keeps the +
    // 3 from overflowing near the int limit. A count of 0 still gives 1 unit, so reserving for
    // nothing creates a block.
    const int64_t units = (count + 3) / 4;
    return units < 1 ? 1 : static_cast<int>(units);
}

/// Converted copies hold plain values only: the codes whose values must be
/// constructed (text, blob, distance, date) cannot live in raw memory.
bool IsPlainCode(FbxTypeCode type) {
    return type != kFbxTypeKString && type != kFbxTypeBlob && type != kFbxTypeDistance &&
           type != kFbxTypeDateTime && FbxTypeSizeOf(type) > 0;
}

}  // namespace

// Makes a storage whose value size is the size of the type code, then hands it to the other
// constructor, which takes ownership.
FbxLayerElementArray::FbxLayerElementArray(FbxTypeCode dataType)
    : FbxLayerElementArray(dataType, FbxConstructNew<FbxLayerElementArrayStorage>(FbxTypeSizeOf(dataType))) {}

FbxLayerElementArray::FbxLayerElementArray(FbxTypeCode dataType, FbxLayerElementArrayStorage* storage)
    : mDataType(dataType),
      mStatus(eFbxLayerArraySuccess),
      mReadLockCount(0),
      mWriteLock(false),
      mStorage(storage),
      mStride(FbxTypeSizeOf(dataType)),
      mDirectLockMode(0),
      mDirectAccess(false) {}

// The array owns the storage it was given as well as the converted copies that were never
// released, so pointers from GetLocked end here at the latest.
FbxLayerElementArray::~FbxLayerElementArray() {
    FbxDestroyAndFree(mStorage);
    for (int i = 0; i < mConvertedCopies.GetCount(); ++i) FbxFree(mConvertedCopies[i]);
    mConvertedCopies.Clear();
}

// ---- Locks

int FbxLayerElementArray::ReadLock() {
    // Returns the number of read locks now held, or 0 when refused, which is what BeginRead tests.
    // Under a plain write lock mStatus is left alone, so the caller's own preset code remains.
    if (mWriteLock) return 0;
    if (mDirectLockMode & eFbxLayerArrayWriteLock) {
        mStatus = eFbxLayerArrayDirectLockExists;
        return 0;
    }
    if (mStorage) mStorage->Lock();
    return ++mReadLockCount;
}

int FbxLayerElementArray::ReadUnlock() {
    if (mWriteLock) return -1;
    if (mDirectLockMode & eFbxLayerArrayWriteLock) {
        mStatus = eFbxLayerArrayDirectLockExists;
        return -1;
    }
    // Returns the read locks still held, so 0 means the last one is gone and -1 that nothing was
    // released. The storage's Unlock is not called here; it belongs to the end of a write.
    if (mReadLockCount <= 0) return -1;
    return --mReadLockCount;
}

bool FbxLayerElementArray::WriteLock() {
    // Readers keep a writer out, but a write lock already held does not: mWriteLock is a flag and
    // not a count, so a nested call succeeds and the first WriteUnlock ends the lock for both.
    // RemoveIt depends on the nested call being accepted.
    if (mReadLockCount > 0) return false;
    if (mDirectLockMode & eFbxLayerArrayReadLock) {
        mStatus = eFbxLayerArrayDirectLockExists;
        return false;
    }
    if (mStorage) mStorage->Lock();
    mWriteLock = true;
    return true;
}

void FbxLayerElementArray::WriteUnlock() {
    // While a pointer from GetLocked is out, only Release may end the lock. Release therefore
    // clears mDirectLockMode before its own copy-back reaches this method.
    if (mDirectLockMode != 0) {
        mStatus = eFbxLayerArrayDirectLockExists;
        return;
    }
    if (mStorage) mStorage->Unlock();
    mWriteLock = false;
}

bool FbxLayerElementArray::IsInUse() const {
    return mDirectAccess || mWriteLock || mReadLockCount > 0 || mDirectLockMode != 0;
}

bool FbxLayerElementArray::BeginWrite() {
    // The code is set before the attempt because WriteLock reports nothing when readers hold the
    // array. If a direct lock is the obstacle, WriteLock replaces it with the more exact code.
    mStatus = eFbxLayerArrayNoWriteLock;
    if (!WriteLock()) return false;
    mStatus = eFbxLayerArraySuccess;
    return true;
}

bool FbxLayerElementArray::BeginSizeChange() {
    if (!mStorage) {
        mStatus = eFbxLayerArrayBadValue;
        return false;
    }
    // WriteLock alone does not refuse a direct write lock. A size change must, since it can move
    // or free the block that the pointer from GetLocked points into.
    if (mDirectLockMode & eFbxLayerArrayWriteLock) {
        mStatus = eFbxLayerArrayDirectLockExists;
        return false;
    }
    return BeginWrite();
}

void FbxLayerElementArray::EndWrite() {
    WriteUnlock();
}

bool FbxLayerElementArray::BeginRead() {
    mStatus = eFbxLayerArrayNoReadLock;
    if (ReadLock() == 0) return false;
    mStatus = eFbxLayerArraySuccess;
    return true;
}

void FbxLayerElementArray::EndRead() {
    ReadUnlock();
}

// ---- Reads

int FbxLayerElementArray::GetCount() {
    if (!mStorage) {
        mStatus = eFbxLayerArrayBadValue;
        return 0;
    }
    // Counting takes no lock: a lock runs the storage's hook, which refills
    // an emptied material array from its node, and a count must not change
    // what it counts. The lock's refusals still apply.
    if (mWriteLock) {
        // A refused count is -1, unlike the 0 for an array without storage, so callers must not
        // use the result as a size unchecked.
        mStatus = eFbxLayerArrayNoReadLock;
        return -1;
    }
    if (mDirectLockMode & eFbxLayerArrayWriteLock) {
        mStatus = eFbxLayerArrayDirectLockExists;
        return -1;
    }
    mStatus = eFbxLayerArraySuccess;
    return mStorage->GetCount();
}

bool FbxLayerElementArray::GetAt(int index, void* destination, FbxTypeCode type) {
    (void)type;
    if (!mStorage || !destination) {
        mStatus = eFbxLayerArrayBadValue;
        return false;
    }
    const size_t size = mStorage->GetValueSize();
    // A bad index still fills the destination with zeros, so the caller never reads leftovers. The
    // destination must have room for the array's own value size whatever `type` says, as `type` is
    // not used.
    if (index < 0 || index >= mStorage->GetCount()) {
        std::memset(destination, 0, size);
        mStatus = eFbxLayerArrayBadValue;
        return false;
    }
    if (!BeginRead()) return false;
    std::memcpy(destination, mStorage->ValueAt(index), size);
    EndRead();
    return mStatus == eFbxLayerArraySuccess;
}

void FbxLayerElementArray::GetColorAt(FbxColor& color, int index) {
    // White is the answer without storage, for another value size and when the read is refused,
    // since GetAt then leaves rgba untouched. A bad index gives four zeros instead.
    color.Set(1.0, 1.0, 1.0, 1.0);
    double rgba[4] = {1.0, 1.0, 1.0, 1.0};
    if (!mStorage) return;
    if (mStorage->GetValueSize() != sizeof(rgba)) {
        // Only arrays of four doubles hold colours; others read as none.
        mStatus = eFbxLayerArrayUnsupportedType;
        return;
    }
    (void)GetAt(index, rgba, kFbxTypeVector4);  // out of range: zeros
    color.Set(rgba[0], rgba[1], rgba[2], rgba[3]);
}

int FbxLayerElementArray::FindAfter(int after, const void* value, FbxTypeCode type) {
    (void)type;
    mStatus = eFbxLayerArrayBadValue;
    // Passing -1 starts at index 0, and passing the last result continues behind it: after 2 the
    // search begins at 3. Failure and no match both return -1, but a search that ran without a
    // match leaves mStatus at success.
    if (!mStorage || !value || after + 1 < 0 || after >= mStorage->GetCount()) return -1;
    if (!BeginRead()) return -1;
    int found = -1;
    const size_t size = mStorage->GetValueSize();
    for (int i = after + 1; i < mStorage->GetCount(); ++i) {
        // Values match by their bytes and not by number: for doubles, 0.0 and -0.0 differ, while
        // two NaNs with the same bits are equal.
        if (std::memcmp(mStorage->ValueAt(i), value, size) == 0) {
            found = i;
            break;
        }
    }
    EndRead();
    return found;
}

int FbxLayerElementArray::FindBefore(int before, const void* value, FbxTypeCode type) {
    (void)type;
    mStatus = eFbxLayerArrayBadValue;
    // `before` must itself be a valid index. With 5 values the highest start is 4, which looks at
    // 3 down to 0; starting at 0 looks at nothing and returns -1.
    if (!mStorage || !value || before < 0 || before >= mStorage->GetCount()) return -1;
    if (!BeginRead()) return -1;
    int found = -1;
    const size_t size = mStorage->GetValueSize();
    for (int i = before - 1; i >= 0; --i) {
        if (std::memcmp(mStorage->ValueAt(i), value, size) == 0) {
            found = i;
            break;
        }
    }
    EndRead();
    return found;
}

// Compares bytes without taking a lock or changing either status. An array with no block equals
// one whose block holds no values. The type codes are not compared, only the value sizes.
bool FbxLayerElementArray::IsEqual(const FbxLayerElementArray& other) const {
    const int count = RawCount();
    if (count != other.RawCount()) return false;
    const bool mine = mStorage && mStorage->HasBlock();
    const bool theirs = other.mStorage && other.mStorage->HasBlock();
    if (!mine && !theirs) return true;
    if (mine != theirs) return count == 0;
    if (mStorage->GetValueSize() != other.mStorage->GetValueSize()) return false;
    return std::memcmp(mStorage->Values(), other.mStorage->Values(),
                       static_cast<size_t>(count) * mStorage->GetValueSize()) == 0;
}

// ---- Writes

bool FbxLayerElementArray::ReserveExact(int count) {
    // Never shrinks: a block with enough room is kept even when it is larger than asked. SetCount,
    // which wants the room to match, calls SetCapacity itself.
    if (count <= mStorage->GetCapacity() * 4 && mStorage->HasBlock()) return true;
    return mStorage->SetCapacity(UnitsFor(count));
}

bool FbxLayerElementArray::ReserveGrowing(int count) {
    if (count <= mStorage->GetCapacity() * 4 && mStorage->HasBlock()) return true;
    // Twice the present room when that is more than the count needs: arrays
    // grown one value at a time (an index per polygon) would otherwise be
    // copied whole at every fourth value where realloc cannot grow in place.
    const int64_t doubled = 2 * static_cast<int64_t>(mStorage->GetCapacity());
    // With 4 units (16 values) and a count of 17, 5 units are needed but 8 are tried first. If
    // that allocation fails, the smaller request below can still succeed.
    const int needed = UnitsFor(count);
    if (doubled > needed && doubled * 4 <= std::numeric_limits<int32_t>::max() &&
        mStorage->SetCapacity(static_cast<int>(doubled)))
        return true;
    return mStorage->SetCapacity(needed);
}

void FbxLayerElementArray::ZeroFrom(int index) {
    if (!mStorage->HasBlock()) return;
    // Clears to the end of the room and not just to the count: in a block of 2 units, index 3
    // zeros values 3 to 7.
    const int end = mStorage->GetCapacity() * 4;
    if (index >= end) return;
    std::memset(mStorage->ValueAt(index), 0, static_cast<size_t>(end - index) * mStorage->GetValueSize());
}

void FbxLayerElementArray::Clear() {
    if (!BeginSizeChange()) return;
    // Gives the whole block back, whereas SetCount(0) keeps one unit and Resize(0) keeps all the
    // room.
    mStorage->Free();
    EndWrite();
}

void FbxLayerElementArray::SetCount(int count) {
    if (count < 0) count = 0;
    if (!BeginSizeChange()) return;
    // Taken before SetCapacity, which may cut the stored count. Going from 10 values to 3 shrinks
    // the block to 4 values, and zeroing then starts at 3; going from 3 to 6 makes room for 8 and
    // zeros from 3 on, keeping the first three.
    const int oldCount = mStorage->GetCount();
    const int units = UnitsFor(count);
    if (!mStorage->HasBlock() || units != mStorage->GetCapacity()) {
        if (!mStorage->SetCapacity(units)) {
            mStatus = eFbxLayerArrayBadValue;
            EndWrite();
            return;
        }
    }
    // Every value past the smaller of the two counts reads zero, also when
    // a value there was only cut off by Resize before.
    ZeroFrom(oldCount < count ? oldCount : count);
    mStorage->SetCount(count);
    EndWrite();
}

void FbxLayerElementArray::AddMultiple(int count) {
    if (count <= 0) return;
    if (!BeginSizeChange()) return;
    // Added in 64 bits so that a sum beyond the int range is caught here instead of wrapping to a
    // negative count.
    const int64_t wanted = static_cast<int64_t>(mStorage->GetCount()) + count;
    if (wanted > std::numeric_limits<int32_t>::max() || !ReserveGrowing(static_cast<int>(wanted))) {
        mStatus = eFbxLayerArrayBadValue;
        EndWrite();
        return;
    }
    const int oldCount = mStorage->GetCount();
    // Room past the count may still hold values that Resize or RemoveAt cut off, so the added
    // range is zeroed even when no new memory was needed.
    std::memset(mStorage->ValueAt(oldCount), 0, static_cast<size_t>(count) * mStorage->GetValueSize());
    mStorage->SetCount(static_cast<int>(wanted));
    EndWrite();
}

void FbxLayerElementArray::Resize(int count) {
    if (count < 0) count = 0;
    // Growing goes through AddMultiple, so the added values read zero. Shrinking below only lowers
    // the count: the block keeps its size and the cut values keep their bytes.
    if (mStorage && count > mStorage->GetCount()) {
        AddMultiple(count - mStorage->GetCount());
        return;
    }
    if (!BeginSizeChange()) return;
    mStorage->SetCount(count);
    EndWrite();
}

int FbxLayerElementArray::InsertAt(int index, const void* value, FbxTypeCode type) {
    // An index equal to the count is allowed and appends.
    if (!mStorage || !value || index < 0 || index > mStorage->GetCount()) {
        mStatus = eFbxLayerArrayBadValue;
        return -1;
    }
    if (IsForeignType(type)) {
        mStatus = eFbxLayerArrayUnsupportedType;
        return -1;
    }
    const size_t size = mStorage->GetValueSize();
    // The value may lie in the block that is about to move.
    alignas(16) uint8_t copy[128];  // the largest value, a 4x4 matrix
    if (size > sizeof(copy)) {
        mStatus = eFbxLayerArrayBadValue;
        return -1;
    }
    std::memcpy(copy, value, size);
    if (!BeginSizeChange()) return -1;
    // The count is read again after the lock because the storage's hook may have refilled an empty
    // array; the shift below must move those values too.
    const int count = mStorage->GetCount();
    if (!mStorage->HasBlock() || count >= mStorage->GetCapacity() * 4) {
        // Room doubles from 1 unit to 2, 4 and so on, so a run of appends copies the block rarely.
        // The limit keeps units * 4 within int32_t.
        const int64_t units =
            mStorage->GetCapacity() == 0 ? 1 : static_cast<int64_t>(mStorage->GetCapacity()) * 2;
        if (units > std::numeric_limits<int32_t>::max() / 4 ||
            !mStorage->SetCapacity(static_cast<int>(units))) {
            mStatus = eFbxLayerArrayBadValue;
            EndWrite();
            return -1;
        }
    }
    if (index < count)
        std::memmove(mStorage->ValueAt(index + 1), mStorage->ValueAt(index),
                     static_cast<size_t>(count - index) * size);
    std::memcpy(mStorage->ValueAt(index), copy, size);
    mStorage->SetCount(count + 1);
    EndWrite();
    return index;
}

void FbxLayerElementArray::SetAt(int index, const void* value, FbxTypeCode type) {
    if (!mStorage || !value || index < 0 || index >= mStorage->GetCount()) {
        mStatus = eFbxLayerArrayBadValue;
        return;
    }
    if (IsForeignType(type)) {
        mStatus = eFbxLayerArrayUnsupportedType;
        return;
    }
    // BeginWrite is enough where InsertAt needs BeginSizeChange, because overwriting a value never
    // moves the block. The memmove allows `value` to point into this same array.
    if (!BeginWrite()) return;
    std::memmove(mStorage->ValueAt(index), value, mStorage->GetValueSize());
    EndWrite();
}

void FbxLayerElementArray::RemoveAt(int index, void* destination, FbxTypeCode type) {
    if (!mStorage || !destination || index < 0 || index >= mStorage->GetCount()) {
        mStatus = eFbxLayerArrayBadValue;
        return;
    }
    if (IsForeignType(type)) {
        mStatus = eFbxLayerArrayUnsupportedType;
        return;
    }
    if (!BeginSizeChange()) return;
    const size_t size = mStorage->GetValueSize();
    const int count = mStorage->GetCount();
    // The removed value is handed to the caller before the values behind it slide down over its
    // place. The room is kept for later inserts.
    std::memmove(destination, mStorage->ValueAt(index), size);
    if (index + 1 < count)
        std::memmove(mStorage->ValueAt(index), mStorage->ValueAt(index + 1),
                     static_cast<size_t>(count - index - 1) * size);
    mStorage->SetCount(count - 1);
    EndWrite();
}

bool FbxLayerElementArray::RemoveIt(void* value, FbxTypeCode type) {
    if (!mStorage || !value) {
        mStatus = eFbxLayerArrayBadValue;
        return false;
    }
    if (IsForeignType(type)) {
        mStatus = eFbxLayerArrayUnsupportedType;
        return false;
    }
    mStatus = eFbxLayerArrayNoWriteLock;
    // The search comes before the write lock because FindAfter takes a read lock, which a write
    // lock would refuse.
    const int index = FindAfter(-1, value, type);
    // Not finding the value is no success.
    if (index < 0) return false;
    if (!BeginWrite()) return false;
    // RemoveAt takes the write lock a second time, which WriteLock permits, and writes the removed
    // bytes back into `value`; they equal what was searched for. Its outcome is saved before
    // EndWrite can change mStatus.
    RemoveAt(index, value, type);
    const bool removed = mStatus == eFbxLayerArraySuccess;
    EndWrite();
    return removed && mStatus == eFbxLayerArraySuccess;
}

// ---- Raw access

void* FbxLayerElementArray::GetElementPointer(int index, FbxTypeCode type) {
    if (!mStorage) return nullptr;
    if (IsForeignType(type)) {
        mStatus = eFbxLayerArrayUnsupportedType;
        return nullptr;
    }
    if (mReadLockCount > 0) return nullptr;
    if (mDirectLockMode & eFbxLayerArrayReadLock) {
        mStatus = eFbxLayerArrayDirectLockExists;
        return nullptr;
    }
    if (!WriteLock()) return nullptr;
    mStatus = eFbxLayerArraySuccess;
    // The lock covers only the lookup, so the returned pointer holds no claim on the array: any
    // later call that moves or frees the block makes it dangle. A bad index gives null with a
    // status of success.
    void* element = index >= 0 && index < mStorage->GetCount() ? mStorage->ValueAt(index) : nullptr;
    EndWrite();
    return element;
}

void FbxLayerElementArray::GetReferenceTo(int index, void** out, FbxTypeCode type) {
    if (!mStorage || !out) {
        mStatus = eFbxLayerArrayBadValue;
        return;
    }
    if (IsForeignType(type)) {
        mStatus = eFbxLayerArrayUnsupportedType;
        return;
    }
    mStatus = eFbxLayerArrayNoWriteLock;
    *out = nullptr;
    // Takes no lock of its own: the caller must already hold the write lock, which makes this the
    // way to reach a value in the middle of a longer write.
    if (!mWriteLock) return;
    if (index < 0 || index >= mStorage->GetCount()) {
        mStatus = eFbxLayerArrayBadValue;
        return;
    }
    *out = mStorage->ValueAt(index);
    mStatus = eFbxLayerArraySuccess;
}

void* FbxLayerElementArray::GetDataPtr() {
    // No lock is taken for this pointer. The flag is what makes IsInUse report the access.
    mDirectAccess = true;
    return mStorage ? mStorage->Values() : nullptr;
}

bool FbxLayerElementArray::WriteLockAndZero() {
    if (mReadLockCount > 0) return false;
    if (mDirectLockMode & eFbxLayerArrayReadLock) {
        mStatus = eFbxLayerArrayDirectLockExists;
        return false;
    }
    if (!mStorage) return false;
    // The storage's Lock runs first, so values its hook brings in are counted and then zeroed as
    // well.
    mStorage->Lock();
    mWriteLock = true;
    // Zeroing in place gives the same count of zero values as freeing and
    // growing again, without an allocation that could fail.
    if (mStorage->HasBlock())
        std::memset(mStorage->Values(), 0,
                    static_cast<size_t>(mStorage->GetCount()) * mStorage->GetValueSize());
    return true;
}

// Builds a zeroed buffer with one converted value per element and keeps it on record for Release
// or the destructor to free. An empty array, a type that is not plain or a single failed
// conversion gives null; the stride is reported as 0 only for a type that is not plain.
void* FbxLayerElementArray::ConvertDataType(FbxTypeCode type, size_t* outStride) {
    const size_t stride = IsPlainCode(type) ? FbxTypeSizeOf(type) : 0;
    if (outStride) *outStride = stride;
    if (!mStorage || stride == 0) return nullptr;
    const int count = mStorage->GetCount();
    if (count <= 0 || static_cast<size_t>(count) > std::numeric_limits<size_t>::max() / stride)
        return nullptr;
    // mConvertedCopies and mCopyTypes run in parallel, one type per buffer at the same index.
    // Reserving in both first means neither Add can fail and leave them out of step.
    if (!mConvertedCopies.Reserve(mConvertedCopies.GetCount() + 1) ||
        !mCopyTypes.Reserve(mCopyTypes.GetCount() + 1))
        return nullptr;
    uint8_t* buffer = static_cast<uint8_t*>(FbxCalloc(static_cast<size_t>(count), stride));
    if (!buffer) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (!FbxTypeCopy(buffer + static_cast<size_t>(i) * stride, type, mStorage->ValueAt(i), mDataType)) {
            FbxFree(buffer);
            return nullptr;
        }
    }
    (void)mConvertedCopies.Add(buffer);  // room reserved above
    (void)mCopyTypes.Add(type);  // room reserved above
    return buffer;
}

void* FbxLayerElementArray::GetLocked(int mode, FbxTypeCode type) {
    const bool read = (mode & eFbxLayerArrayReadLock) != 0;
    const bool write = (mode & eFbxLayerArrayWriteLock) != 0;
    // Read and write together count as one write lock: mReadLockCount is not raised and the
    // present values stay visible. Write alone goes through WriteLockAndZero, so the caller starts
    // from zeros and must fill in every value it wants kept.
    if (read && write) {
        if (mReadLockCount > 0) return nullptr;
        if (mDirectLockMode & eFbxLayerArrayReadLock) {
            mStatus = eFbxLayerArrayDirectLockExists;
            return nullptr;
        }
        if (mStorage) mStorage->Lock();
        mWriteLock = true;
    } else if (read) {
        if (mWriteLock) {
            mStatus = eFbxLayerArrayLockMismatch;
            return nullptr;
        }
        if (mDirectLockMode & eFbxLayerArrayWriteLock) {
            mStatus = eFbxLayerArrayDirectLockExists;
            return nullptr;
        }
        if (mStorage) mStorage->Lock();
        ++mReadLockCount;
    } else if (write) {
        if (mReadLockCount > 0) {
            mStatus = eFbxLayerArrayLockMismatch;
            return nullptr;
        }
        if (!WriteLockAndZero()) return nullptr;
    }
    mDirectLockMode = mode & eFbxLayerArrayReadWriteLock;

    void* result = nullptr;
    // Asking for the array's own type gives the block itself, so writes take effect at once.
    // Another type gives a converted copy, whose changes reach the array only in Release; mStride
    // then follows the copy's type.
    if (type == mDataType || (mDataType == kFbxTypeReference && type == 0)) {
        result = mStorage ? mStorage->Values() : nullptr;
    } else {
        size_t stride = 0;
        result = ConvertDataType(type, &stride);
        if (result) mStride = stride;
    }
    // Without a pointer there is nothing to release later, so the lock taken above is undone here:
    // one read lock less, or the write lock ended together with the storage's Unlock.
    if (!result) {
        mDirectLockMode = 0;
        if (read && !write) {
            if (!mWriteLock && mReadLockCount > 0) --mReadLockCount;
        } else if (write) {
            if (mStorage) mStorage->Unlock();
            mWriteLock = false;
        }
    }
    return result;
}

void FbxLayerElementArray::Release(void** pointer, FbxTypeCode type) {
    const int32_t mode = mDirectLockMode;
    // The locks end before the pointer is looked at, so they go even when the pointer is null or
    // does not belong to this array. The local `mode` remembers what was held, for the copy-back
    // below.
    if (mode & eFbxLayerArrayWriteLock) {
        mDirectLockMode = 0;
        if (mStorage) mStorage->Unlock();
        mWriteLock = false;
    }
    if (mode & eFbxLayerArrayReadLock) {
        if (!mWriteLock && mReadLockCount > 0) --mReadLockCount;
        if (mReadLockCount == 0) mDirectLockMode &= ~eFbxLayerArrayReadLock;
    }
    if (!pointer || !*pointer) return;
    const int copyIndex = mConvertedCopies.Find(*pointer);
    const bool own = mStorage && *pointer == mStorage->Values();
    if (copyIndex < 0 && !own) {
        mStatus = eFbxLayerArrayNotOwner;
        return;
    }
    if (copyIndex >= 0) {
        // The copy converts back from the type it was made in, whatever
        // type the caller names now.
        (void)type;
        uint8_t* copy = static_cast<uint8_t*>(mConvertedCopies.RemoveAt(copyIndex));
        const FbxTypeCode copyType = mCopyTypes.RemoveAt(copyIndex);
        // Only a copy taken for writing is converted back; one taken for reading is just freed.
        // The lock is taken anew because the direct one ended above, and its WriteUnlock lets the
        // storage's hook see the converted values. If a value fails to convert, the ones after it
        // stay zero.
        if ((mode & eFbxLayerArrayWriteLock) && mStorage && WriteLockAndZero()) {
            const size_t stride = FbxTypeSizeOf(copyType);
            const int count = mStorage->GetCount();
            for (int i = 0; i < count && stride > 0; ++i) {
                if (!FbxTypeCopy(mStorage->ValueAt(i), mDataType, copy + static_cast<size_t>(i) * stride,
                                 copyType)) {
                    mStatus = eFbxLayerArrayCopyBackFailed;
                    break;
                }
            }
            WriteUnlock();
        }
        FbxFree(copy);
    }
    *pointer = nullptr;
    mStride = FbxTypeSizeOf(mDataType);
}

// ---- Assignment

void FbxLayerElementArray::AssignValues(const FbxLayerElementArray& other) {
    if (&other == this) return;
    if (!mStorage) {
        mStatus = eFbxLayerArrayBadValue;
        return;
    }
    if (mDirectLockMode & eFbxLayerArrayWriteLock) {
        mStatus = eFbxLayerArrayDirectLockExists;
        return;
    }
    mStatus = eFbxLayerArrayNoWriteLock;
    if (mReadLockCount > 0) return;
    const int count = other.RawCount();
    // The room comes first, so running out of memory leaves the values.
    if (count > 0 && !ReserveExact(count)) {
        mStatus = eFbxLayerArrayBadValue;
        return;
    }
    // Zeroing under the lock only reaches the old count, so ZeroFrom(0) then clears the whole room
    // before the new count is set. With no values to take and no block, nothing is allocated.
    if (!WriteLockAndZero()) return;
    if (mStorage->HasBlock()) {
        ZeroFrom(0);
        mStorage->SetCount(count);
    }
    // GetAt is not const since it takes a read lock and sets a status, so the source's mStatus
    // changes although its values do not. That lock is also the test whether the source may be
    // read at all.
    FbxLayerElementArray& source = const_cast<FbxLayerElementArray&>(other);
    const bool sameSize = other.mStorage && other.mStorage->GetValueSize() == mStorage->GetValueSize();
    // A value that cannot be read stays zero. Once the first value is read
    // every other one can be, the same way: they are copied at once.
    if (count > 0 && sameSize && source.GetAt(0, mStorage->ValueAt(0), mDataType))
        std::memcpy(mStorage->ValueAt(1), other.mStorage->ValueAt(1),
                    static_cast<size_t>(count - 1) * mStorage->GetValueSize());
    WriteUnlock();
    mStatus = eFbxLayerArraySuccess;
}

}  // namespace orvan
