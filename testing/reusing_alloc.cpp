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
struct State {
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
State* gState = nullptr;

void* Allocate(size_t size) {
    if (size == 0) size = 1;
    std::lock_guard<std::mutex> guard(gState->lock);
    void* block = nullptr;
    auto found = gState->freed.find(size);
    if (found != gState->freed.end() && !found->second.empty()) {
        block = found->second.back();
        found->second.pop_back();
        ++gState->reused;
    } else {
        block = std::malloc(size);
        if (!block) return nullptr;
    }
    gState->live[block] = size;
    return block;
}

void* ZeroAllocate(size_t count, size_t size) {
    if (size && count > static_cast<size_t>(-1) / size) return nullptr;
    const size_t bytes = count * size > 0 ? count * size : 1;
    void* block = Allocate(bytes);
    if (block) std::memset(block, 0, bytes);
    return block;
}

void Free(void* block) {
    if (!block) return;
    std::lock_guard<std::mutex> guard(gState->lock);
    auto found = gState->live.find(block);
    // A block from before the allocator was installed goes back to the C library.
    if (found == gState->live.end()) {
        std::free(block);
        return;
    }
    gState->freed[found->second].push_back(block);
    gState->live.erase(found);
}

void* Reallocate(void* block, size_t size) {
    if (!block) return Allocate(size);
    size_t oldSize = 0;
    {
        std::lock_guard<std::mutex> guard(gState->lock);
        auto found = gState->live.find(block);
        if (found == gState->live.end()) return std::realloc(block, size ? size : 1);
        oldSize = found->second;
    }
    void* moved = Allocate(size);
    if (!moved) return nullptr;
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    Free(block);
    return moved;
}

}  // namespace

ReusingAllocator::ReusingAllocator() {
    gState = new State();
    gState->prevAllocate = FbxGetAllocateHook();
    gState->prevZero = FbxGetZeroAllocateHook();
    gState->prevRealloc = FbxGetReallocateHook();
    gState->prevFree = FbxGetFreeHook();
    FbxSetAllocateHook(&Allocate);
    FbxSetZeroAllocateHook(&ZeroAllocate);
    FbxSetReallocateHook(&Reallocate);
    FbxSetFreeHook(&Free);
}

ReusingAllocator::~ReusingAllocator() {
    FbxSetAllocateHook(gState->prevAllocate);
    FbxSetZeroAllocateHook(gState->prevZero);
    FbxSetReallocateHook(gState->prevRealloc);
    FbxSetFreeHook(gState->prevFree);
    // Blocks still in use came from the C library and go back there later.
    for (auto& sized : gState->freed)
        for (void* block : sized.second) std::free(block);
    delete gState;
    gState = nullptr;
}

long ReusingAllocator::Reused() const { return gState->reused; }

}  // namespace orvan::testing
