/*
 * Checks a pool that cuts fixed-size blocks out of larger heap chunks. The tests drive it through
 * Allocate, Release and Reset, then read its chunk count, free count, current chunk index and
 * chunk table to see which chunk served a request. Tests that count or fail heap requests create a
 * CountingAllocator before the pool whose requests they measure. Blocks stay the property of the
 * pool, so many tests never release them and leave that to Reset, Destroy or the pool's end.
 */
#include "geometry/convert/kernel/block_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Small chunks keep the tests to a few blocks: 4 blocks of 16 bytes each.
constexpr uint32_t kBlock = 16;
constexpr uint32_t kChunk = 64;

// Scans the half-open address range of each chunk, so the address just past a chunk does not
// belong to it. The answer indexes the table as it stands now and is -1 for a foreign pointer.
int ChunkOf(const FbxBlockPoolData& pool, const void* block) {
    const char* at = static_cast<const char*>(block);
    for (int i = 0; i < pool.GetChunkCount(); ++i) {
        const char* start = pool.GetChunks()[i].memory;
        if (at >= start && at < start + pool.GetChunkSize()) return i;
    }
    return -1;
}

// Keeps the blocks in the order they were handed out; a failed allocation would appear as a null
// entry.
std::vector<void*> AllocateMany(FbxBlockPoolData& pool, int count) {
    std::vector<void*> blocks;
    for (int i = 0; i < count; ++i) blocks.push_back(pool.Allocate());
    return blocks;
}

TEST(BlockPoolTest, BlocksPerChunkFollowTheRaisedBlockSize) {
    const struct {
        uint32_t request, blockSize, perChunk;
    } kCases[] = {
        {2, static_cast<uint32_t>(sizeof(void*)), static_cast<uint32_t>(kFbxBlockPoolChunkSize / sizeof(void*))},
        {40, 40, 26214},  // the remainder of a chunk is never used
        {28, 28, 37449},
        {12, 12, 87381},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.request);
        FbxBlockPoolData pool(c.request, kFbxBlockPoolChunkSize);
        EXPECT_EQ(pool.GetBlockSize(), c.blockSize);
        EXPECT_EQ(pool.GetBlocksPerChunk(), c.perChunk);
    }
    // The raised size must also govern the real layout: two requests of 2 bytes lie a whole
    // pointer apart.
    FbxBlockPoolData tiny(2, kChunk);
    char* a = static_cast<char*>(tiny.Allocate());
    char* b = static_cast<char*>(tiny.Allocate());
    EXPECT_EQ(b - a, static_cast<long>(sizeof(void*)));
}

TEST(BlockPoolTest, ReusesReleasedBlocksLastInFirstOut) {
    testing::CountingAllocator counting;
    FbxBlockPoolData pool(kBlock, kChunk);
    // Construction takes no chunk. The first Allocate fetches one of 64 / 16 = 4 blocks and hands
    // out one, which leaves 3.
    EXPECT_EQ(pool.GetChunkCount(), 0);
    void* a = pool.Allocate();
    EXPECT_EQ(pool.GetChunkCount(), 1);
    EXPECT_EQ(pool.GetFreeCount(), 3u);
    EXPECT_EQ(counting.LastAllocateSize(), kChunk);
    void* b = pool.Allocate();
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), static_cast<long>(kBlock));
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.GetFreeCount(), 4u);
    const long requests = counting.Requests();
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.Allocate(), a);
    EXPECT_EQ(counting.Requests(), requests);  // no heap call while blocks are free
}

TEST(BlockPoolTest, TakesASecondChunkOnlyWhenTheFirstIsFull) {
    FbxBlockPoolData pool(kBlock, kChunk);
    const std::vector<void*> first = AllocateMany(pool, 4);
    EXPECT_EQ(std::set<void*>(first.begin(), first.end()).size(), 4u);
    EXPECT_EQ(pool.GetChunkCount(), 1);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_EQ(pool.GetCurrentChunk(), pool.GetChunkCount());  // no chunk with room
    void* fifth = pool.Allocate();
    EXPECT_EQ(pool.GetChunkCount(), 2);
    EXPECT_EQ(pool.GetFreeCount(), 3u);
    // The table is ordered by address, so a new chunk may land before the old one. Comparing the
    // two lookups avoids assuming that the second chunk has index 1.
    EXPECT_NE(ChunkOf(pool, fifth), ChunkOf(pool, first[0]));
    const FbxBlockChunk* chunks = pool.GetChunks();
    EXPECT_LT(reinterpret_cast<uintptr_t>(chunks[0].memory), reinterpret_cast<uintptr_t>(chunks[1].memory));
}

TEST(BlockPoolTest, ReleaseIntoAnotherChunkIsFoundByAddress) {
    FbxBlockPoolData pool(kBlock, kChunk);
    const std::vector<void*> full = AllocateMany(pool, 4);
    void* second = pool.Allocate();
    const int current = pool.GetCurrentChunk();
    ASSERT_EQ(current, ChunkOf(pool, second));

    // The second chunk has room and stays current: the released block waits.
    pool.Release(full[2]);
    EXPECT_EQ(pool.GetCurrentChunk(), current);
    EXPECT_EQ(pool.GetChunks()[ChunkOf(pool, full[2])].freeHead, full[2]);
    // The second chunk has handed out one of its 4 blocks, so three more fill it. The single free
    // block left is then full[2] in the other chunk.
    const std::vector<void*> rest = AllocateMany(pool, 3);
    for (void* block : rest) EXPECT_EQ(ChunkOf(pool, block), current);
    EXPECT_EQ(pool.GetCurrentChunk(), pool.GetChunkCount());
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    // With no chunk current the next allocation finds the first chunk with room.
    EXPECT_EQ(pool.Allocate(), full[2]);

    // A release while no chunk is current makes its chunk current.
    pool.Release(full[1]);
    EXPECT_EQ(pool.GetCurrentChunk(), ChunkOf(pool, full[1]));
    EXPECT_EQ(pool.Allocate(), full[1]);
    EXPECT_EQ(pool.GetChunkCount(), 2);
}

TEST(BlockPoolTest, ReleaseOfWhatThePoolNeverHandedOutChangesNothing) {
    FbxBlockPoolData pool(kBlock, kChunk);
    void* a = pool.Allocate();
    int local = 0;
    char* untouched = pool.GetChunks()[0].memory + kBlock;  // cut from the chunk but never handed out
    // In order: null, an address outside the pool, the inside of a live block, a block not yet
    // handed out, and the address just past the chunk.
    void* kBad[] = {nullptr, &local, static_cast<char*>(a) + 1, untouched, pool.GetChunks()[0].memory + kChunk};
    for (void* bad : kBad) {
        pool.Release(bad);
        EXPECT_EQ(pool.GetFreeCount(), 3u);
        // Blocks never handed out count as free but are not on the chunk's list of released
        // blocks, so the head stays null while the free count is 3.
        EXPECT_EQ(pool.GetChunks()[0].freeHead, nullptr);
    }
    EXPECT_EQ(pool.Allocate(), untouched);
}

TEST(BlockPoolTest, ResetFreesEveryChunk) {
    testing::CountingAllocator counting;
    FbxBlockPoolData pool(kBlock, kChunk);
    // Nine blocks at four per chunk need three chunks: 4 + 4 + 1.
    AllocateMany(pool, 9);
    EXPECT_EQ(pool.GetChunkCount(), 3);
    const long liveWithChunks = counting.Live();
    pool.Reset();
    EXPECT_EQ(counting.Live(), liveWithChunks - 3);  // the table keeps its storage
    EXPECT_EQ(pool.GetChunkCount(), 0);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 1);
    EXPECT_EQ(pool.GetFreeCount(), 3u);
}

TEST(BlockPoolTest, AChunkThatCannotBeHadLeavesThePoolUnchanged) {
    testing::CountingAllocator counting;
    FbxBlockPoolData pool(kBlock, kChunk);
    // Fills the only chunk, so that the next Allocate has to go to the heap.
    AllocateMany(pool, 4);
    // The chunk itself, then the growth of the chunk table.
    for (long n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const long live = counting.Live();
        counting.FailAt(n);
        EXPECT_EQ(pool.Allocate(), nullptr);
        EXPECT_TRUE(counting.Injected());
        // In the second round the chunk has already been obtained when the table fails to grow, so
        // it must be given back for the live count to match.
        EXPECT_EQ(counting.Live(), live);
        EXPECT_EQ(pool.GetChunkCount(), 1);
        EXPECT_EQ(pool.GetFreeCount(), 0u);
    }
    // Zero turns the injected failure off; the same pool must still be able to grow.
    counting.FailAt(0);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 2);
}

TEST(BlockPoolTest, HandlesAreNullWhenTheyCannotBeWhole) {
    // A chunk without room for one block would make the free count wrap.
    FbxBlockPool small(kBlock, kBlock - 1);
    EXPECT_EQ(small.GetData(), nullptr);
    EXPECT_EQ(small.Allocate(), nullptr);
    small.Release(&small);
    FbxBlockPoolData inPlace(kBlock, kBlock - 1);
    EXPECT_EQ(inPlace.Allocate(), nullptr);

    testing::CountingAllocator counting;
    // Fails the first request of Create, then the second, and so on. The sweep ends at the first
    // round in which no failure was reached, so each request Create makes has failed once.
    for (long n = 1;; ++n) {
        counting.FailAt(n);
        FbxBlockPool* pool = FbxBlockPool::Create(kBlock);
        if (!counting.Injected()) {
            ASSERT_NE(pool, nullptr);
            EXPECT_EQ(pool->GetData()->GetChunkSize(), kFbxBlockPoolChunkSize);
            FbxBlockPool::DestroyAndFree(pool);
            break;
        }
        EXPECT_EQ(pool, nullptr) << "request " << n;
        EXPECT_EQ(counting.Live(), 0);
    }
    EXPECT_EQ(counting.Live(), 0);
    FbxBlockPool::DestroyAndFree(nullptr);
}

TEST(BlockPoolTest, DestroyGivesEverythingBack) {
    testing::CountingAllocator counting;
    FbxBlockPool pool(kBlock, kChunk);
    // Six blocks span two chunks and are not released, so Destroy has to free chunks that are
    // still in use.
    for (int i = 0; i < 6; ++i) EXPECT_NE(pool.Allocate(), nullptr);
    pool.SetFlag();
    EXPECT_EQ(pool.GetData()->GetFlag(), 1);
    pool.Destroy();
    EXPECT_EQ(pool.GetData(), nullptr);
    EXPECT_EQ(counting.Live(), 0);
    // A second Destroy must do no harm, and the emptied handle answers null instead of starting a
    // new pool.
    pool.Destroy();
    EXPECT_EQ(pool.Allocate(), nullptr);
}

}  // namespace
}  // namespace orvan
