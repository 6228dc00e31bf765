/*
 * Hands out equal-sized blocks cut from large chunks and takes them back on a free list kept per
 * chunk. Allocate draws on the current chunk, looks for another with room once that one is full,
 * and takes new memory only when the pool-wide free count is zero. Release finds the owning chunk
 * by bisection, so the table must stay sorted by address. mCurrent and mFreeCount have to keep in
 * step with the chunks, because Allocate picks its path from them.
 */
#include "geometry/convert/kernel/block_pool.h"

#include <cstring>

#include "core/alloc.h"

namespace orvan {
namespace {

uint32_t RaisedBlockSize(uint32_t blockSize) {
    return blockSize < sizeof(void*) ? static_cast<uint32_t>(sizeof(void*)) : blockSize;
}

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The free-list link sits in the block's first bytes; a block size that is not
// a multiple of the pointer alignment leaves it unaligned, hence the copies.
void* ReadLink(const void* block) {
    void* link;
    std::memcpy(&link, block, sizeof(link));
    return link;
}

void WriteLink(void* block, void* link) { std::memcpy(block, &link, sizeof(link)); }

}  // namespace

FbxBlockPoolData::FbxBlockPoolData(uint32_t blockSize, uint32_t chunkSize)
    : mFlag(0),
      mBlockSize(RaisedBlockSize(blockSize)),
      mChunkSize(chunkSize),
      mBlocksPerChunk(chunkSize / RaisedBlockSize(blockSize)),
      mFreeCount(0),
      mCurrent(0) {}

FbxBlockPoolData::~FbxBlockPoolData() { Reset(); }

// Both tests are needed: a chunk cut to its end gains room again through released blocks.
bool FbxBlockPoolData::HasRoom(const FbxBlockChunk& chunk) const {
    return chunk.freeHead || chunk.used < mBlocksPerChunk;
}

void* FbxBlockPoolData::Allocate() {
    if (mBlocksPerChunk == 0) return nullptr;
    if (mFreeCount == 0) {
        // No chunk has room, so none is current: take a new one and keep the
        // table sorted by address for the bisection of Release.
        char* memory = static_cast<char*>(FbxMalloc(mChunkSize));
        if (!memory) return nullptr;
        int position = mChunks.GetCount();
        for (int low = 0, high = mChunks.GetCount(); low < high;) {
            const int middle = low + (high - low) / 2;
            if (Address(mChunks[middle].memory) > Address(memory)) {
                position = middle;
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        const FbxBlockChunk entry = {memory, nullptr, 0};
        if (mChunks.InsertAt(position, entry) < 0) {
            FbxFree(memory);
            return nullptr;
        }
        mCurrent = position;
        // The older chunks are all full here, so the new chunk's blocks are the whole free count.
        mFreeCount = mBlocksPerChunk;
    } else if (mCurrent == mChunks.GetCount()) {
        // The count promises room although no chunk is current, as happens once the current one
        // fills up while another holds released blocks.
        mCurrent = 0;
        while (mCurrent < mChunks.GetCount() && !HasRoom(mChunks[mCurrent])) ++mCurrent;
        if (mCurrent == mChunks.GetCount()) return nullptr;  // a count out of step; never seen
    }
    FbxBlockChunk& chunk = mChunks[mCurrent];
    void* block;
    if (chunk.freeHead) {
        block = chunk.freeHead;
        chunk.freeHead = ReadLink(block);
    } else {
        block = chunk.memory + static_cast<size_t>(chunk.used) * mBlockSize;
        ++chunk.used;
    }
    --mFreeCount;
    // A full chunk must not stay current: the next call takes from mCurrent without testing for
    // room and would cut past the chunk's end.
    if (!HasRoom(chunk)) mCurrent = mChunks.GetCount();
    return block;
}

int FbxBlockPoolData::FindChunk(const void* block) const {
    const uintptr_t at = Address(block);
    auto holds = [&](int index) {
        const uintptr_t start = Address(mChunks[index].memory);
        return start <= at && at - start < mChunkSize;
    };
    if (mCurrent < mChunks.GetCount() && holds(mCurrent)) return mCurrent;
    // The first chunk whose end lies beyond the block.
    int low = 0;
    for (int high = mChunks.GetCount(); low < high;) {
        const int middle = low + (high - low) / 2;
        if (Address(mChunks[middle].memory) + mChunkSize > at)
            high = middle;
        else
            low = middle + 1;
    }
    // An address in the gap between two chunks also ends the bisection on the upper one, so its
    // start is checked as well.
    return low < mChunks.GetCount() && holds(low) ? low : -1;
}

void FbxBlockPoolData::Release(void* block) {
    if (!block) return;
    const int index = FindChunk(block);
    if (index < 0) return;
    FbxBlockChunk& chunk = mChunks[index];
    const uintptr_t offset = Address(block) - Address(chunk.memory);
    // With 24-byte blocks and used = 3, offset 48 is block 2 and accepted; offset 50 is no block
    // start, and offset 72 is block 3, not cut yet.
    if (offset % mBlockSize != 0 || offset / mBlockSize >= chunk.used) return;
    WriteLink(block, chunk.freeHead);
    chunk.freeHead = block;
    ++mFreeCount;
    if (mCurrent == mChunks.GetCount()) mCurrent = index;
}

void FbxBlockPoolData::Reset() {
    for (int i = 0; i < mChunks.GetCount(); ++i) FbxFree(mChunks[i].memory);
    mChunks.RemoveRange(0, mChunks.GetCount());
    mCurrent = 0;
    // A zero count sends the next Allocate straight to a new chunk.
    mFreeCount = 0;
}

FbxBlockPool::FbxBlockPool(uint32_t blockSize, uint32_t chunkSize) : mData(nullptr) {
    // A chunk without room for one block would make every count wrap.
    if (chunkSize / RaisedBlockSize(blockSize) == 0) return;
    mData = FbxConstructNew<FbxBlockPoolData>(blockSize, chunkSize);
}

FbxBlockPool* FbxBlockPool::Create(uint32_t blockSize) {
    FbxBlockPool* pool = FbxConstructNew<FbxBlockPool>(blockSize, kFbxBlockPoolChunkSize);
    if (pool && !pool->mData) {
        FbxDestroyAndFree(pool);
        return nullptr;
    }
    return pool;
}

void FbxBlockPool::DestroyAndFree(FbxBlockPool* pool) { FbxDestroyAndFree(pool); }

void FbxBlockPool::Destroy() {
    FbxDestroyAndFree(mData);
    // The destructor calls Destroy again, so the pointer must not keep the freed data.
    mData = nullptr;
}

}  // namespace orvan
