#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace orvan {

/// Hook signatures of the four replaceable allocation slots. Sizes and counts
/// are the platform's size type.
using FbxAllocateHook = void* (*)(size_t size);
using FbxZeroAllocateHook = void* (*)(size_t count, size_t size);
using FbxReallocateHook = void* (*)(void* block, size_t size);
using FbxFreeHook = void (*)(void* block);

/// Every block the kit takes for its own data comes from these entry points.
/// Each one calls its slot's hook when the slot is set, else the C library
/// function of the same name; results pass through unchanged (null on failure).
void* FbxMalloc(size_t size);
void* FbxCalloc(size_t count, size_t size);
void* FbxRealloc(void* block, size_t size);
void FbxFree(void* block);

/// How many requests of a non-zero size the entry points above answered with
/// null on the calling thread. A construction that must be whole compares the
/// count before and after: any change means some part of it is missing.
uint64_t FbxAllocationFailureCount();

/// Copies a null-terminated text into a new block from the allocate slot.
/// Null text or a failed request gives null; the caller frees with FbxFree.
char* FbxStrDup(const char* text);
/// The same for 16-bit text: 2 × (length + 1) bytes are requested.
char16_t* FbxStrDupWide(const char16_t* text);

/// Slot setters store the given hook (null empties the slot); getters return
/// what is stored; default getters always return the C library function.
void FbxSetAllocateHook(FbxAllocateHook hook);
void FbxSetZeroAllocateHook(FbxZeroAllocateHook hook);
void FbxSetReallocateHook(FbxReallocateHook hook);
void FbxSetFreeHook(FbxFreeHook hook);
FbxAllocateHook FbxGetAllocateHook();
FbxZeroAllocateHook FbxGetZeroAllocateHook();
FbxReallocateHook FbxGetReallocateHook();
FbxFreeHook FbxGetFreeHook();
FbxAllocateHook FbxGetDefaultAllocateHook();
FbxZeroAllocateHook FbxGetDefaultZeroAllocateHook();
FbxReallocateHook FbxGetDefaultReallocateHook();
FbxFreeHook FbxGetDefaultFreeHook();

/// Plain forwarders to the C library, beside the hooks.
void* FbxMallocDefault(size_t size);
void* FbxCallocDefault(size_t count, size_t size);
void* FbxReallocDefault(void* block, size_t size);
void FbxFreeDefault(void* block);

/// Raw storage from FbxMalloc with the object constructed in it; null (and
/// nothing constructed) when the storage cannot be had.
template <typename T, typename... Args>
T* FbxConstructNew(Args&&... args) {
    void* block = FbxMalloc(sizeof(T));
    if (!block) return nullptr;
    return new (block) T(std::forward<Args>(args)...);
}

/// Runs the destructor (never a deleting form) and gives the block to FbxFree.
template <typename T>
void FbxDestroyAndFree(T* object) {
    if (!object) return;
    object->~T();
    FbxFree(const_cast<void*>(static_cast<const void*>(object)));
}

/// Bytes in front of element 0 of an array made by FbxConstructNewArray. The
/// element count is a signed 32-bit value in the 4 bytes just before element 0;
/// the header is padded to the platform's fundamental alignment so elements
/// of any type stay aligned on 64-bit builds.
constexpr size_t kFbxArrayHeaderSize =
    alignof(std::max_align_t) > sizeof(int32_t) ? alignof(std::max_align_t) : sizeof(int32_t);

/// Array storage with a count in front of the elements; default-constructs
/// `count` elements in index order. Null when the allocation fails or the
/// count is negative or too large to size.
template <typename T>
T* FbxConstructNewArray(int32_t count) {
    static_assert(alignof(T) <= kFbxArrayHeaderSize, "over-aligned element type");
    if (count < 0 || static_cast<size_t>(count) > (SIZE_MAX - kFbxArrayHeaderSize) / sizeof(T))
        return nullptr;
    char* block = static_cast<char*>(FbxMalloc(kFbxArrayHeaderSize + static_cast<size_t>(count) * sizeof(T)));
    if (!block) return nullptr;
    T* elements = reinterpret_cast<T*>(block + kFbxArrayHeaderSize);
    *reinterpret_cast<int32_t*>(block + kFbxArrayHeaderSize - sizeof(int32_t)) = count;
    for (int32_t i = 0; i < count; ++i) new (elements + i) T();
    return elements;
}

/// Element count of an array made by FbxConstructNewArray.
template <typename T>
int32_t FbxArrayCount(const T* elements) {
    return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(elements) - sizeof(int32_t));
}

/// Destroys elements 0 .. count-1 in order and frees the block from its start.
template <typename T>
void FbxDestroyAndFreeArray(T* elements) {
    if (!elements) return;
    const int32_t count = FbxArrayCount(elements);
    if (!std::is_trivially_destructible<T>::value)
        for (int32_t i = 0; i < count; ++i) elements[i].~T();
    FbxFree(reinterpret_cast<char*>(elements) - kFbxArrayHeaderSize);
}

}  // namespace orvan
