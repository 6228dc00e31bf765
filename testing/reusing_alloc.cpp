/*
 * Replaces the FBX allocation hooks with ones that keep freed blocks in lists by exact size and
 * serve later requests from them before turning to malloc. The hooks are plain functions, so they
 * share their state through one global pointer, which the constructor sets and the destructor
 * clears. A block moves from the live map to a free list when freed, and back when handed out
 * again.
 */
#include "testing/reusing_alloc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/alloc.h"

namespace orvan::testing {
namespace {

// The kit may allocate on its worker threads during a save.
struct ReusingState {
    std::mutex lock;
    // Blocks this allocator handed out, with their sizes.
    std::unordered_map<void*, size_t> live;
    // Freed blocks by size, the latest last.
    std::unordered_map<size_t, std::vector<void*>> freed;
    long reused = 0;
    FbxAllocateHook prevAllocate;
    FbxZeroAllocateHook prevZero;
    FbxReallocateHook prevRealloc;
    FbxFreeHook prevFree;
};
ReusingState* gReusing = nullptr;

void* ReusingAllocate(size_t size) {
    // An empty request counts as one byte, so it shares the free list of size 1.
    if (size == 0) size = 1;
    std::lock_guard<std::mutex> guard(gReusing->lock);
    void* block = nullptr;
    auto found = gReusing->freed.find(size);
    if (found != gReusing->freed.end() && !found->second.empty()) {
        block = found->second.back();
        found->second.pop_back();
        ++gReusing->reused;
    } else {
        block = std::malloc(size);
        if (!block) return nullptr;
    }
    gReusing->live[block] = size;
    return block;
}

void* ReusingZeroAllocate(size_t count, size_t size) {
    // Dividing avoids the wrap that count * size could make; a zero size skips the division.
    if (size && count > static_cast<size_t>(-1) / size) return nullptr;
    const size_t bytes = count * size > 0 ? count * size : 1;
    void* block = ReusingAllocate(bytes);
    // A reused block still holds its former contents.
    if (block) std::memset(block, 0, bytes);
    return block;
}

void ReusingFree(void* block) {
    if (!block) return;
    std::lock_guard<std::mutex> guard(gReusing->lock);
    auto found = gReusing->live.find(block);
    // A block from before the allocator was installed goes back to the C library.
    if (found == gReusing->live.end()) {
        std::free(block);
        return;
    }
    gReusing->freed[found->second].push_back(block);
    gReusing->live.erase(found);
}

void* ReusingReallocate(void* block, size_t size) {
    if (!block) return ReusingAllocate(size);
    size_t oldSize = 0;
    {
        // The lock ends with this scope because ReusingAllocate takes the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> guard(gReusing->lock);
        auto found = gReusing->live.find(block);
        if (found == gReusing->live.end()) return std::realloc(block, size ? size : 1);
        oldSize = found->second;
    }
    void* moved = ReusingAllocate(size);
    if (!moved) return nullptr;
    // Growing 40 bytes to 100 copies 40, shrinking 100 to 40 also copies 40.
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    ReusingFree(block);
    return moved;
}

}  // namespace

ReusingAllocator::ReusingAllocator() {
    gReusing = new ReusingState();
    gReusing->prevAllocate = FbxGetAllocateHook();
    gReusing->prevZero = FbxGetZeroAllocateHook();
    gReusing->prevRealloc = FbxGetReallocateHook();
    gReusing->prevFree = FbxGetFreeHook();
    // The state must exist before this point, since the hooks use it unchecked.
    FbxSetAllocateHook(&ReusingAllocate);
    FbxSetZeroAllocateHook(&ReusingZeroAllocate);
    FbxSetReallocateHook(&ReusingReallocate);
    FbxSetFreeHook(&ReusingFree);
}

ReusingAllocator::~ReusingAllocator() {
    // The hooks go back first, so that later requests no longer reach the state deleted below.
    FbxSetAllocateHook(gReusing->prevAllocate);
    FbxSetZeroAllocateHook(gReusing->prevZero);
    FbxSetReallocateHook(gReusing->prevRealloc);
    FbxSetFreeHook(gReusing->prevFree);
    // Blocks still in use came from the C library and go back there later.
    for (auto& sized : gReusing->freed)
        for (void* block : sized.second) std::free(block);
    delete gReusing;
    gReusing = nullptr;
}

long ReusingAllocator::Reused() const { return gReusing->reused; }

}  // namespace orvan::testing
