/*
 * Routes the program's heap requests through four replaceable hooks and counts, per thread, the
 * requests that came back null. The allocating calls pass their result through Counted, and the
 * string copies build on FbxMalloc, so they are counted too. The Default functions skip both hooks
 * and count.
 */
#include "core/alloc.h"

#include <cstdlib>
#include <cstring>

namespace orvan {
namespace {

// The slots start out holding the C library's routines; they are empty only
// after a setter stored null in them.
FbxAllocateHook gAllocate = &std::malloc;
FbxZeroAllocateHook gZeroAllocate = &std::calloc;
FbxReallocateHook gReallocate = &std::realloc;
FbxFreeHook gFree = &std::free;

// Per thread: a worker compressing arrays must not make a construction on
// another thread look incomplete.
thread_local uint64_t tFailures = 0;

// A null for a zero-sized request is not a failure, since the C library may answer that way.
void* Counted(void* block, bool requested) {
    if (!block && requested) ++tFailures;
    return block;
}

}  // namespace

void* FbxMalloc(size_t size) { return Counted(gAllocate ? gAllocate(size) : std::malloc(size), size != 0); }
void* FbxCalloc(size_t count, size_t size) {
    return Counted(gZeroAllocate ? gZeroAllocate(count, size) : std::calloc(count, size), count != 0 && size != 0);
}
// When std::realloc fails the old block stays allocated, so keep its pointer until the result is
// checked.
void* FbxRealloc(void* block, size_t size) {
    return Counted(gReallocate ? gReallocate(block, size) : std::realloc(block, size), size != 0);
}

// The count only grows; compare readings taken before and after some work on the same thread.
uint64_t FbxAllocationFailureCount() { return tFailures; }
// The hook in place now gets the block, whichever hook allocated it, so change the hooks as a
// matching set.
void FbxFree(void* block) {
    if (gFree) gFree(block);
    else std::free(block);
}

char* FbxStrDup(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(FbxMalloc(n + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, n + 1);
    return copy;
}

char16_t* FbxStrDupWide(const char16_t* text) {
    if (!text) return nullptr;
    size_t n = 0;
    while (text[n]) ++n;
    // Sizes are in bytes: three units plus the terminator take 2 · (3 + 1) = 8.
    char16_t* copy = static_cast<char16_t*>(FbxMalloc(2 * (n + 1)));
    if (!copy) return nullptr;
    std::memcpy(copy, text, 2 * (n + 1));
    return copy;
}

// The slots are plain globals shared by all threads, so set them before other threads allocate.
// Storing null selects the C library again.
void FbxSetAllocateHook(FbxAllocateHook hook) { gAllocate = hook; }
void FbxSetZeroAllocateHook(FbxZeroAllocateHook hook) { gZeroAllocate = hook; }
void FbxSetReallocateHook(FbxReallocateHook hook) { gReallocate = hook; }
void FbxSetFreeHook(FbxFreeHook hook) { gFree = hook; }
FbxAllocateHook FbxGetAllocateHook() { return gAllocate; }
FbxZeroAllocateHook FbxGetZeroAllocateHook() { return gZeroAllocate; }
FbxReallocateHook FbxGetReallocateHook() { return gReallocate; }
FbxFreeHook FbxGetFreeHook() { return gFree; }
FbxAllocateHook FbxGetDefaultAllocateHook() { return &std::malloc; }
FbxZeroAllocateHook FbxGetDefaultZeroAllocateHook() { return &std::calloc; }
FbxReallocateHook FbxGetDefaultReallocateHook() { return &std::realloc; }
FbxFreeHook FbxGetDefaultFreeHook() { return &std::free; }

void* FbxMallocDefault(size_t size) { return std::malloc(size); }
void* FbxCallocDefault(size_t count, size_t size) { return std::calloc(count, size); }
void* FbxReallocDefault(void* block, size_t size) { return std::realloc(block, size); }
void FbxFreeDefault(void* block) { std::free(block); }

}  // namespace orvan
