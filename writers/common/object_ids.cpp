/*
 * Hands out running numbers for objects during one write and remembers them in a tree, whose nodes
 * come from a pool of blocks. Null and the root node get 0 and are not stored.
 */
#include "writers/common/object_ids.h"

#include "core/alloc.h"

namespace orvan {

int64_t FbxWriterObjectIds::Get(const FbxObject* object, const FbxObject* rootNode) {
    if (!object || object == rootNode) return 0;
    // mNext moves on only when a new entry was made, so repeated or failed requests use up no
    // number.
    const auto added = mIds.Insert(object, mNext);
    if (!added.first) return -1;
    if (!added.second) return added.first->GetValue();
    return mNext++;
}

void FbxWriterObjectIds::Clear() {
    mIds.Clear();
    // Only after the tree is cleared, since its nodes lie inside these blocks.
    mIds.GetAllocator().Release();
    mNext = 1;
}

void* FbxWriterObjectIds::BlockPool::AllocateRecords(int32_t count) {
    if (count != 1) return nullptr;
    // mUsed starts out full, so the first request already allocates a block.
    if (mUsed == kBlockRecords) {
        void* storage =
            FbxMalloc(kHeaderBytes + static_cast<size_t>(kBlockRecords) * static_cast<size_t>(mRecordSize));
        if (!storage) return nullptr;
        Block* block = static_cast<Block*>(storage);
        block->mNext = mHead;
        mHead = block;
        mUsed = 0;
    }
    char* record = reinterpret_cast<char*>(mHead) + kHeaderBytes +
                   static_cast<size_t>(mUsed) * static_cast<size_t>(mRecordSize);
    ++mUsed;
    return record;
}

void FbxWriterObjectIds::BlockPool::Release() {
    while (mHead) {
        Block* next = mHead->mNext;
        FbxFree(mHead);
        mHead = next;
    }
    mUsed = kBlockRecords;
}

}  // namespace orvan
