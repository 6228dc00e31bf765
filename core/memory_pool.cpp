/*
 * Hands out memory blocks of one size and keeps returned ones for reuse, the last released first.
 * The free blocks sit in a locked stack when the pool is concurrent and in a plain array
 * otherwise, with mCount following their number. Blocks in use are not tracked, so the destructor
 * frees only those that were released.
 */
#include "core/memory_pool.h"

#include "core/alloc.h"
#include "core/sync.h"

namespace orvan {

FbxMemoryPool::FbxMemoryPool(size_t blockSize, int64_t count, bool unlimited, bool concurrent)
    : mMaximum(unlimited ? INT64_MAX : count),
      mCount(0),
      mFreeArray(nullptr),
      mFreeStack(nullptr),
      mBlockSize(concurrent && blockSize < sizeof(void*) ? sizeof(void*) : blockSize),
      mUnlimited(unlimited),
      mConcurrent(concurrent) {
    // Exactly one container is requested, and PushFree and PopFree choose by which pointer is set.
    if (concurrent) mFreeStack = FbxConstructNew<FbxLockedStack>();
    else mFreeArray = FbxConstructNew<FbxArray<void*>>();
    if (blockSize == 0 || count <= 0) return;
    for (int64_t i = 0; i < count; ++i) {
        void* block = FbxMalloc(mBlockSize);
        if (!block) break;
        // Release keeps list and count in step; a failed allocation just leaves fewer blocks
        // ready.
        Release(block);
    }
}

FbxMemoryPool::~FbxMemoryPool() {
    // Must come first, because FreeAll pops through the containers destroyed next.
    FreeAll();
    FbxDestroyAndFree(mFreeArray);
    FbxDestroyAndFree(mFreeStack);
}

bool FbxMemoryPool::PushFree(void* block) {
    if (mFreeStack) {
        mFreeStack->Push(block);
        return true;
    }
    return mFreeArray && mFreeArray->Add(block) >= 0;
}

void* FbxMemoryPool::PopFree() {
    if (mFreeStack) return mFreeStack->Pop();
    if (!mFreeArray || mFreeArray->GetCount() == 0) return nullptr;
    return mFreeArray->RemoveLast();
}

void* FbxMemoryPool::Allocate() {
    void* block = PopFree();
    if (block) {
        // The count changes after the pop, so other threads can briefly see it differ from the
        // list.
        if (mConcurrent) FbxAtomicDecrement(&mCount);
        else --mCount;
        return block;
    }
    if (mUnlimited || GetFreeCount() < mMaximum) return FbxMalloc(mBlockSize);
    return nullptr;
}

void FbxMemoryPool::Release(void* block) {
    if (!block) return;
    // A free stack that cannot hold the block (no memory to grow it) gives
    // the block back instead of losing it.
    if (!PushFree(block)) {
        FbxFree(block);
        return;
    }
    if (mConcurrent) FbxAtomicIncrement(&mCount);
    else ++mCount;
}

void FbxMemoryPool::FreeAll() {
    while (void* block = PopFree()) {
        if (mConcurrent) FbxAtomicDecrement(&mCount);
        else --mCount;
        FbxFree(block);
    }
}

}  // namespace orvan
