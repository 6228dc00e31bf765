#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fbx_map.h"

namespace orvan {

class FbxObject;

/// Object ids of one write: the root node of the scene written is 0, every
/// other object gets 1, 2, ... in the order its id is first asked for, so
/// two saves of one scene match and no address reaches a file. The ids sit
/// in a tree: a sorted array would move half its entries on each new object.
/// Its nodes come in blocks of 20, one allocation per 20 ids.
class FbxWriterObjectIds {
public:
    /// -1 when the id cannot be remembered for lack of memory.
    int64_t Get(const FbxObject* object, const FbxObject* rootNode);
    void Clear();
    int GetCount() const { return mIds.GetSize(); }

private:
    // Tree nodes carved from blocks of a fixed number of records, given
    // back all together.
    class BlockPool {
    public:
        static constexpr bool kFreesRecords = false;
        static constexpr int32_t kBlockRecords = 20;

        explicit BlockPool(int32_t recordSize) : mRecordSize(recordSize) {}
        BlockPool(const BlockPool&) = delete;
        BlockPool& operator=(const BlockPool&) = delete;
        ~BlockPool() { Release(); }

        /// One record (the tree asks for no more at a time), or null.
        void* AllocateRecords(int32_t count = 1);
        void FreeMemory(void*) {}
        int32_t GetRecordSize() const { return mRecordSize; }
        /// Gives every block back; only while no record is in use.
        void Release();

    private:
        struct Block {
            Block* mNext;
        };
        static constexpr size_t kHeaderBytes = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                                               alignof(std::max_align_t) * alignof(std::max_align_t);

        int32_t mRecordSize;
        int32_t mUsed = kBlockRecords;
        Block* mHead = nullptr;
    };

    FbxMap<const FbxObject*, int64_t, FbxDefaultCompare<const FbxObject*>, BlockPool> mIds;
    int64_t mNext = 1;
};

}  // namespace orvan
