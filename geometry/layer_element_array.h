#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fbx_array.h"
#include "core/vector.h"
#include "object/data_type.h"
#include "object/value_types.h"

namespace orvan {

class FbxSurfaceMaterial;
class FbxTexture;

/// The last outcome an array records; every operation leaves one.
enum FbxLayerElementArrayStatus : int32_t {
    eFbxLayerArraySuccess = 0,
    eFbxLayerArrayUnsupportedType = 1,  // a type code that is neither 0 nor the array's own
    eFbxLayerArrayCopyBackFailed = 2,   // a released copy could not be converted back
    eFbxLayerArrayBadValue = 3,         // no storage, a missing argument or an index out of range
    eFbxLayerArrayLockMismatch = 4,     // GetLocked asked for read while written or write while read
    eFbxLayerArrayNoWriteLock = 5,      // a write refused because read locks are held
    eFbxLayerArrayNoReadLock = 6,       // a read refused because the array is write-locked
    eFbxLayerArrayNotOwner = 7,         // Release of a pointer the array did not hand out
    eFbxLayerArrayDirectLockExists = 8  // a pointer from GetLocked is still out
};

/// Access asked of GetLocked: a bit set, 0 takes no lock.
enum FbxLayerElementArrayLockMode : int32_t {
    eFbxLayerArrayReadLock = 1,
    eFbxLayerArrayWriteLock = 2,
    eFbxLayerArrayReadWriteLock = 3
};

/// The storage of one array: a value size and one block of an 8-byte header
/// (count, capacity in units of four values) followed by the values. The
/// hooks run when a lock is taken and when a write lock ends; an ordinary
/// storage has nothing to do there.
class FbxLayerElementArrayStorage {
public:
    explicit FbxLayerElementArrayStorage(size_t valueSize) : mValueSize(valueSize), mBlock(nullptr) {}
    virtual ~FbxLayerElementArrayStorage();
    FbxLayerElementArrayStorage(const FbxLayerElementArrayStorage&) = delete;
    FbxLayerElementArrayStorage& operator=(const FbxLayerElementArrayStorage&) = delete;

    virtual void Lock() {}
    virtual void Unlock() {}

    size_t GetValueSize() const { return mValueSize; }
    bool HasBlock() const { return mBlock != nullptr; }
    int GetCount() const { return mBlock ? mBlock->mCount : 0; }
    /// Units of four values.
    int GetCapacity() const { return mBlock ? mBlock->mCapacity : 0; }
    /// The first value, null without a block.
    uint8_t* Values() const { return mBlock ? reinterpret_cast<uint8_t*>(mBlock) + sizeof(Header) : nullptr; }
    uint8_t* ValueAt(int index) const { return Values() + static_cast<size_t>(index) * mValueSize; }

    /// Gives the block exactly `units` units, keeping the count and the
    /// values that still fit (the count is cut to the new room). False, with
    /// nothing changed, when the size overflows or memory runs out.
    bool SetCapacity(int units);
    void SetCount(int count) {
        if (mBlock) mBlock->mCount = count;
    }
    /// Frees the block.
    void Free();

private:
    // Eight bytes, so the values that follow stay aligned for doubles and
    // pointers in a block from the allocation hooks.
    struct Header {
        int32_t mCount;
        int32_t mCapacity;
    };

    size_t mValueSize;
    Header* mBlock;
};

/// A growable array of fixed-size values of one type code, with read locks,
/// a write lock and direct locks that lend a raw pointer to the values (or to
/// a converted copy in another type, converted back on release). The locks
/// are bookkeeping within one thread; every operation leaves its outcome in
/// the status. Layer elements own their arrays.
class FbxLayerElementArray {
public:
    /// An empty array; when no storage can be had every operation answers
    /// status 3.
    explicit FbxLayerElementArray(FbxTypeCode dataType);
    /// Frees the storage and every converted copy still out.
    virtual ~FbxLayerElementArray();
    FbxLayerElementArray(const FbxLayerElementArray&) = delete;
    FbxLayerElementArray& operator=(const FbxLayerElementArray&) = delete;

    // ---- Locks

    /// The new read-lock count; 0 while write-locked (status 8 while a
    /// direct write lock is out).
    int ReadLock();
    /// The new count; -1 while write-locked or when nothing was locked.
    int ReadUnlock();
    /// False while read locks are held (status 8 while a direct read lock is
    /// out). Nested write locks succeed.
    [[nodiscard]] bool WriteLock();
    /// While a direct lock is out the write lock stays, with status 8.
    void WriteUnlock();
    void ReadWriteUnlock() { WriteUnlock(); }
    bool IsInUse() const;
    bool IsWriteLocked() const { return mWriteLock; }
    int GetReadLockCount() const { return mReadLockCount; }

    FbxLayerElementArrayStatus GetStatus() const { return mStatus; }
    void ClearStatus() { mStatus = eFbxLayerArraySuccess; }
    FbxTypeCode GetDataType() const { return mDataType; }
    /// Bytes of one value as handed out: of the copy's type while a
    /// converted copy is out.
    virtual size_t GetStride() const { return mStride; }

    // ---- Reads (each under a temporary read lock)

    /// -1 while write-locked (status 6); 0 without storage (status 3).
    int GetCount();
    /// Copies the value in the array's own type (`type` is not looked at).
    /// Out of range the destination gets zero bytes and the answer is false
    /// with status 3.
    [[nodiscard]] bool GetAt(int index, void* destination, FbxTypeCode type);
    bool GetFirst(void* destination, FbxTypeCode type) { return GetAt(0, destination, type); }
    bool GetLast(void* destination, FbxTypeCode type) { return GetAt(RawCount() - 1, destination, type); }
    /// White for no storage, (0, 0, 0, 0) out of range; the array is read as
    /// four doubles.
    void GetColorAt(FbxColor& color, int index);
    /// The first index above `after` whose bytes equal the value's, or -1.
    int FindAfter(int after, const void* value, FbxTypeCode type);
    int Find(const void* value, FbxTypeCode type) { return FindAfter(-1, value, type); }
    /// The last index below `before` holding the value, or -1.
    int FindBefore(int before, const void* value, FbxTypeCode type);
    /// Same count and the same bytes of the first count values.
    bool IsEqual(const FbxLayerElementArray& other) const;

    // ---- Writes (each under the write lock; refused with status 5 while
    // read locks are held)

    /// Frees the values.
    void Clear();
    /// Exactly `count` values (a negative count is 0), the room fitted to
    /// them; values not set before read zero.
    void SetCount(int count);
    /// Appends `count` zero values; nothing for a count of 0 or less.
    void AddMultiple(int count);
    /// Grows with zeros or cuts the count; the room never shrinks.
    void Resize(int count);
    /// The index, or -1 (status 3 for a bad index or value, 1 for a foreign
    /// type, 3 when the room cannot grow: the array is then unchanged).
    int InsertAt(int index, const void* value, FbxTypeCode type);
    int Add(const void* value, FbxTypeCode type) { return InsertAt(RawCount(), value, type); }
    void SetAt(int index, const void* value, FbxTypeCode type);
    void SetLast(const void* value, FbxTypeCode type) { SetAt(RawCount() - 1, value, type); }
    /// Copies the value to `destination`, then removes it.
    void RemoveAt(int index, void* destination, FbxTypeCode type);
    void RemoveLast(void* destination, FbxTypeCode type) { RemoveAt(RawCount() - 1, destination, type); }
    /// Removes the first value equal to `*value`; false when there is none
    /// or the array refused.
    [[nodiscard]] bool RemoveIt(void* value, FbxTypeCode type);

    // ---- Raw access

    /// The address of one value, null out of range, for a foreign type or
    /// while read locks are held.
    void* GetElementPointer(int index, FbxTypeCode type);
    /// The address of one value, only while the write lock is held.
    void GetReferenceTo(int index, void** out, FbxTypeCode type);
    /// The first value's address (null without values); marks the array as
    /// used directly for good.
    void* GetDataPtr();
    /// Takes the lock of `mode` and lends the values: in place for the own
    /// type (or code 0 on a reference array), else a converted copy. Write
    /// only discards the content: the caller gets count zero values. Null,
    /// with the lock undone, when nothing can be lent.
    virtual void* GetLocked(int mode, FbxTypeCode type);
    /// Ends the direct lock; a converted copy taken for writing is converted
    /// back (status 2 at the first value that cannot be) and freed. Status 7,
    /// with nothing freed, for a pointer the array did not lend. `*pointer`
    /// becomes null.
    virtual void Release(void** pointer, FbxTypeCode type);
    /// A copy of every value converted to `type`, listed as lent; null when
    /// a value cannot be converted, the type holds constructed values (text,
    /// blob, distance, date) or memory runs out.
    virtual void* ConvertDataType(FbxTypeCode type, size_t* outStride);
    /// Takes the write lock and turns every value into zero; false while
    /// read locks are held (status 8 while a direct read lock is out).
    [[nodiscard]] bool WriteLockAndZero();

    /// Replaces the values with the other's (same value size), under this
    /// array's write lock; status 0 afterwards. Refused with status 5 while
    /// read locks are held, 8 while a lent write pointer is out; when memory
    /// runs out the values stay (status 3).
    void AssignValues(const FbxLayerElementArray& other);

    /// Count straight from the storage, without locks or status.
    int RawCount() const { return mStorage ? mStorage->GetCount() : 0; }
    FbxLayerElementArrayStorage* GetStorage() const { return mStorage; }

protected:
    /// Builds on a storage made by a derived array (owned; null when its
    /// allocation failed).
    FbxLayerElementArray(FbxTypeCode dataType, FbxLayerElementArrayStorage* storage);

    bool IsForeignType(FbxTypeCode type) const { return type != 0 && type != mDataType; }
    /// The common entry of the writes that change the size: status 3 without
    /// storage, 8 while a lent write pointer is out (the block could move
    /// under it), then status 5 and the write lock.
    bool BeginSizeChange();
    bool BeginWrite();
    /// Ends the write lock of an operation: kept, with status 8, while a
    /// direct lock is out.
    void EndWrite();
    bool BeginRead();
    void EndRead();
    /// Room for `count` values, growing to exactly the units needed; false
    /// when the size overflows or memory runs out.
    bool ReserveExact(int count);
    /// The same, growing to at least twice the present units (AddMultiple
    /// and Resize, which append); exact when doubling is refused.
    bool ReserveGrowing(int count);
    void ZeroFrom(int index);

    FbxTypeCode mDataType;
    FbxLayerElementArrayStatus mStatus;
    int32_t mReadLockCount;
    bool mWriteLock;
    FbxLayerElementArrayStorage* mStorage;
    size_t mStride;
    int32_t mDirectLockMode;
    bool mDirectAccess;
    FbxArray<void*> mConvertedCopies;
    FbxArray<FbxTypeCode> mCopyTypes;
};

/// The type code a typed view of T uses.
template <typename T>
struct FbxLayerArrayTypeCode;
template <>
struct FbxLayerArrayTypeCode<bool> {
    static constexpr FbxTypeCode kCode = kFbxTypeBool;
};
template <>
struct FbxLayerArrayTypeCode<int> {
    static constexpr FbxTypeCode kCode = kFbxTypeInteger;
};
template <>
struct FbxLayerArrayTypeCode<float> {
    static constexpr FbxTypeCode kCode = kFbxTypeFloat;
};
template <>
struct FbxLayerArrayTypeCode<double> {
    static constexpr FbxTypeCode kCode = kFbxTypeNumber;
};
template <>
struct FbxLayerArrayTypeCode<FbxVector2> {
    static constexpr FbxTypeCode kCode = kFbxTypeVector2;
};
template <>
struct FbxLayerArrayTypeCode<FbxVector4> {
    static constexpr FbxTypeCode kCode = kFbxTypeVector4;
};
template <>
struct FbxLayerArrayTypeCode<FbxColor> {
    static constexpr FbxTypeCode kCode = kFbxTypeVector4;
};
template <typename P>
struct FbxLayerArrayTypeCode<P*> {
    static constexpr FbxTypeCode kCode = kFbxTypeReference;
};

/// The fallback a typed view answers when it can lend no element.
template <typename T>
T FbxLayerArrayFallback() {
    return T{};
}
template <>
inline FbxColor FbxLayerArrayFallback<FbxColor>() {
    return FbxColor(1.0, 1.0, 1.0, 1.0);
}

/// The typed view of a layer element array: values of T in an array of T's
/// type code.
template <typename T>
class FbxLayerElementArrayTemplate : public FbxLayerElementArray {
public:
    static constexpr FbxTypeCode kCode = FbxLayerArrayTypeCode<T>::kCode;

    FbxLayerElementArrayTemplate() : FbxLayerElementArray(kCode), mFallback(FbxLayerArrayFallback<T>()) {}

    /// The value, or zero bytes out of range.
    T GetAt(int index) {
        T value{};
        (void)FbxLayerElementArray::GetAt(index, &value, kCode);  // out of range: zero bytes
        return value;
    }
    /// Only into an array of exactly T's type (status 1 otherwise).
    void SetAt(int index, const T& value) {
        if (mDataType != kCode) {
            mStatus = eFbxLayerArrayUnsupportedType;
            return;
        }
        FbxLayerElementArray::SetAt(index, &value, kCode);
    }
    int Add(const T& value) {
        if (mDataType != kCode) {
            mStatus = eFbxLayerArrayUnsupportedType;
            return -1;
        }
        return FbxLayerElementArray::Add(&value, kCode);
    }
    int InsertAt(int index, const T& value) { return FbxLayerElementArray::InsertAt(index, &value, kCode); }
    /// The value in place, or the fallback when no element can be lent.
    T& operator[](int index) {
        void* element = GetElementPointer(index, mDataType);
        return element ? *static_cast<T*>(element) : mFallback;
    }
    T* GetLocked(int mode) { return static_cast<T*>(FbxLayerElementArray::GetLocked(mode, kCode)); }
    void Release(T** pointer) { FbxLayerElementArray::Release(reinterpret_cast<void**>(pointer), kCode); }
    /// Replaces the content with the other's values.
    void Assign(const FbxLayerElementArrayTemplate& other) { AssignValues(other); }
    int GetCount() { return FbxLayerElementArray::GetCount(); }
    using FbxLayerElementArray::Add;
    using FbxLayerElementArray::GetAt;
    using FbxLayerElementArray::GetLocked;
    using FbxLayerElementArray::InsertAt;
    using FbxLayerElementArray::Release;
    using FbxLayerElementArray::SetAt;

protected:
    explicit FbxLayerElementArrayTemplate(FbxLayerElementArrayStorage* storage)
        : FbxLayerElementArray(kCode, storage), mFallback(FbxLayerArrayFallback<T>()) {}

private:
    T mFallback;
};

}  // namespace orvan
