#pragma once

#include <cstdint>

#include "core/fbx_array.h"

namespace orvan {

/// Bytes of one chunk of the pools the half-edge mesh uses.
constexpr uint32_t kFbxBlockPoolChunkSize = 1048576;

/// One chunk of a block pool: its memory, the head of its free list (the
/// block released last, null when none) and how many blocks have been cut
/// from its untouched part so far.
struct FbxBlockChunk {
    char* memory;
    void* freeHead;
    uint32_t used;
};

/// Fixed-size blocks carved from large chunks, taken back on a per-chunk free
/// list and reused last in, first out. Chunks come from FbxMalloc and go back
/// to FbxFree only on Reset or destruction. A free block holds the free-list
/// link in its first pointer-sized bytes, so blocks are at least that large.
class FbxBlockPoolData {
public:
    /// `blockSize` is raised to the pointer size. A chunk that cannot hold a
    /// single block gives a pool whose Allocate always answers null.
    FbxBlockPoolData(uint32_t blockSize, uint32_t chunkSize);
    ~FbxBlockPoolData();
    FbxBlockPoolData(const FbxBlockPoolData&) = delete;
    FbxBlockPoolData& operator=(const FbxBlockPoolData&) = delete;

    /// A block of the block size, or null when a new chunk was needed and
    /// could not be had (the pool is then unchanged).
    [[nodiscard]] void* Allocate();
    /// Gives `block` back to its chunk's free list. Null, an address outside
    /// every chunk, one that is not the start of a block, or a block never
    /// handed out changes nothing. Releasing a block twice is the caller's fault.
    void Release(void* block);
    /// Frees every chunk; blocks handed out before become invalid. The chunk
    /// table keeps its storage.
    void Reset();
    /// Sets the flag byte, which the pool itself never reads.
    void SetFlag() { mFlag = 1; }

    uint8_t GetFlag() const { return mFlag; }
    uint32_t GetBlockSize() const { return mBlockSize; }
    uint32_t GetChunkSize() const { return mChunkSize; }
    uint32_t GetBlocksPerChunk() const { return mBlocksPerChunk; }
    /// Blocks that can be handed out without taking a new chunk.
    uint32_t GetFreeCount() const { return mFreeCount; }
    int GetChunkCount() const { return mChunks.GetCount(); }
    /// The chunk table, sorted by ascending address.
    const FbxBlockChunk* GetChunks() const { return mChunks.GetArray(); }
    /// Index of the chunk blocks are taken from next; the chunk count when
    /// no chunk with room is known.
    int GetCurrentChunk() const { return mCurrent; }

private:
    /// The chunk holding `block`, or -1.
    int FindChunk(const void* block) const;
    bool HasRoom(const FbxBlockChunk& chunk) const;

    uint8_t mFlag;
    uint32_t mBlockSize;
    uint32_t mChunkSize;
    uint32_t mBlocksPerChunk;
    uint32_t mFreeCount;
    int32_t mCurrent;
    FbxArray<FbxBlockChunk> mChunks;
};

/// Handle of a block pool: one pointer to its data, null when the data could
/// not be allocated (every operation then answers null or does nothing).
class FbxBlockPool {
public:
    FbxBlockPool(uint32_t blockSize, uint32_t chunkSize);
    ~FbxBlockPool() { Destroy(); }
    FbxBlockPool(const FbxBlockPool&) = delete;
    FbxBlockPool& operator=(const FbxBlockPool&) = delete;

    /// A handle from FbxMalloc with a chunk size of kFbxBlockPoolChunkSize;
    /// null when the handle or its data cannot be had. Free it with DestroyAndFree.
    [[nodiscard]] static FbxBlockPool* Create(uint32_t blockSize);
    /// Destroys `pool` and gives the handle itself back to FbxFree; null is ignored.
    static void DestroyAndFree(FbxBlockPool* pool);

    [[nodiscard]] void* Allocate() { return mData ? mData->Allocate() : nullptr; }
    void Release(void* block) {
        if (mData) mData->Release(block);
    }
    void Reset() {
        if (mData) mData->Reset();
    }
    /// Frees every chunk, the table and the data; the handle becomes null.
    void Destroy();
    void SetFlag() {
        if (mData) mData->SetFlag();
    }

    FbxBlockPoolData* GetData() const { return mData; }

private:
    FbxBlockPoolData* mData;
};

}  // namespace orvan
