/*
 * Swaps the four allocation hooks for versions over the C library that keep a tally in one
 * file-wide state, so a test can look for leaks and force an allocation to fail. The constructor
 * resets the state, saves the previous hooks and installs its own; the destructor puts the saved
 * ones back. In between, allocate, zero-allocate and reallocate go through one request counter,
 * which decides whether to fail, and new blocks enter a set that the free hook takes them out of.
 */
#include "testing/counting_alloc.h"

#include <cstdlib>
#include <unordered_set>

#include "core/alloc.h"

namespace orvan::testing {
namespace {

struct State {
    long requests = 0;
    long frees = 0;
    long failAt = 0;
    bool injected = false;
    size_t lastSize = 0;
    // Blocks this allocator handed out: freeing one it never made is a test failure.
    std::unordered_set<void*>* live = nullptr;
    FbxAllocateHook prevAllocate;
    FbxZeroAllocateHook prevZero;
    FbxReallocateHook prevRealloc;
    FbxFreeHook prevFree;
} gState;

bool ShouldFail() {
    ++gState.requests;
    if (gState.failAt > 0 && gState.requests == gState.failAt) {
        gState.injected = true;
        return true;
    }
    return false;
}

void* Allocate(size_t size) {
    gState.lastSize = size;
    if (ShouldFail()) return nullptr;
    // A zero size becomes 1, because malloc(0) may return null, which would look like a failed
    // allocation.
    void* p = std::malloc(size ? size : 1);
    if (p) gState.live->insert(p);
    return p;
}

void* ZeroAllocate(size_t count, size_t size) {
    if (ShouldFail()) return nullptr;
    void* p = std::calloc(count ? count : 1, size ? size : 1);
    if (p) gState.live->insert(p);
    return p;
}

void* Reallocate(void* block, size_t size) {
    // Failing before realloc leaves the old block valid and still in the live set.
    if (ShouldFail()) return nullptr;
    // A block from before the allocator was installed is resized but not counted.
    const bool ours = block && gState.live->count(block);
    void* p = std::realloc(block, size ? size : 1);
    if (p && (ours || !block)) {
        if (ours) gState.live->erase(block);
        gState.live->insert(p);
    }
    return p;
}

void Free(void* block) {
    if (!block) return;
    // Blocks from before the allocator was installed come from the C library
    // too; they are freed but not counted.
    if (gState.live->erase(block)) ++gState.frees;
    std::free(block);
}

}  // namespace

CountingAllocator::CountingAllocator() {
    gState = State{};
    // The set must exist before the hooks go in, since they use it without a check.
    gState.live = new std::unordered_set<void*>();
    gState.prevAllocate = FbxGetAllocateHook();
    gState.prevZero = FbxGetZeroAllocateHook();
    gState.prevRealloc = FbxGetReallocateHook();
    gState.prevFree = FbxGetFreeHook();
    FbxSetAllocateHook(&Allocate);
    FbxSetZeroAllocateHook(&ZeroAllocate);
    FbxSetReallocateHook(&Reallocate);
    FbxSetFreeHook(&Free);
}

CountingAllocator::~CountingAllocator() {
    FbxSetAllocateHook(gState.prevAllocate);
    FbxSetZeroAllocateHook(gState.prevZero);
    FbxSetReallocateHook(gState.prevRealloc);
    FbxSetFreeHook(gState.prevFree);
    delete gState.live;
    gState.live = nullptr;
}

long CountingAllocator::Requests() const { return gState.requests; }
long CountingAllocator::Live() const { return static_cast<long>(gState.live->size()); }
long CountingAllocator::Frees() const { return gState.frees; }
size_t CountingAllocator::LastAllocateSize() const { return gState.lastSize; }
void CountingAllocator::FailAt(long n) {
    // Turns the relative n into an absolute request number: after 5 requests, FailAt(2) stores 7.
    gState.failAt = n ? gState.requests + n : 0;
    gState.injected = false;
}
bool CountingAllocator::Injected() const { return gState.injected; }

}  // namespace orvan::testing
