#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fbx_array.h"

namespace orvan {

class FbxLockedStack;

/// Hands out blocks of one fixed size and takes them back for reuse, last
/// released first. The pool knows only its free blocks: blocks still held by
/// users when it is destroyed are not freed. A concurrent pool keeps its free
/// blocks on a spin-locked stack and may be used from several threads (not
/// while it is constructed or destroyed); its blocks are at least one
/// pointer in size.
class FbxMemoryPool {
public:
    /// Preallocates `count` blocks when the block size is not 0 and `count`
    /// is positive; new blocks may be allocated while fewer than `count` are
    /// free, or always when `unlimited`.
    FbxMemoryPool(size_t blockSize, int64_t count, bool unlimited, bool concurrent);
    /// Frees every free block.
    ~FbxMemoryPool();
    FbxMemoryPool(const FbxMemoryPool&) = delete;
    FbxMemoryPool& operator=(const FbxMemoryPool&) = delete;

    /// A free block, else a new one when the limit allows, else null.
    void* Allocate();
    /// Takes back a block that came from this pool; nothing is freed.
    void Release(void* block);
    /// Gives every free block back to the allocation hooks.
    void FreeAll();
    /// Takes one free block off the stack without changing the count.
    void* PopFree();

    /// Number of blocks on the free stack.
    int32_t GetFreeCount() const { return __atomic_load_n(&mCount, __ATOMIC_SEQ_CST); }
    size_t GetBlockSize() const { return mBlockSize; }

private:
    bool PushFree(void* block);

    int64_t mMaximum;
    int32_t mCount;
    FbxArray<void*>* mFreeArray;    // single-threaded pool
    FbxLockedStack* mFreeStack;     // concurrent pool
    size_t mBlockSize;
    bool mUnlimited;
    bool mConcurrent;
};

}  // namespace orvan
