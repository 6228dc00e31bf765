// The benchmarks' byte-counting allocation handlers: every block of the kit
// is counted while they are installed, so that a save's memory is the peak
// of its live bytes above the live bytes before it. A 16-byte header in
// front of every block holds its size and a mark, so that a block handed out
// before the handlers were installed is freed without being counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"

namespace orvan_bench {

inline constexpr size_t kCountedHeader = 16;
inline constexpr uint64_t kCountedMark = 0x6f7276616e626e63ull;
// The kit's live bytes, and their peak since it was last set.
inline std::atomic<int64_t> gLive{0};
inline std::atomic<int64_t> gPeak{0};

inline void CountBytes(int64_t delta) {
    const int64_t now = gLive.fetch_add(delta) + delta;
    int64_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

inline void* CountedAllocate(size_t size) {
    if (size > SIZE_MAX - kCountedHeader) return nullptr;
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size + kCountedHeader));
    if (!block) return nullptr;
    const uint64_t header[2] = {static_cast<uint64_t>(size), kCountedMark};
    std::memcpy(block, header, kCountedHeader);
    CountBytes(static_cast<int64_t>(size));
    return block + kCountedHeader;
}

inline void* CountedZeroAllocate(size_t count, size_t size) {
    if (size != 0 && count > (SIZE_MAX - kCountedHeader) / size) return nullptr;
    void* block = CountedAllocate(count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}

// The counted size of a block of ours; false for a foreign one.
inline bool CountedBlock(void* block, unsigned char*& start, uint64_t& size) {
    start = static_cast<unsigned char*>(block) - kCountedHeader;
    uint64_t header[2];
    std::memcpy(header, start, kCountedHeader);
    size = header[0];
    return header[1] == kCountedMark;
}

inline void CountedFree(void* block) {
    if (!block) return;
    unsigned char* start;
    uint64_t size;
    if (!CountedBlock(block, start, size)) {
        std::free(block);
        return;
    }
    std::memset(start, 0, kCountedHeader);
    CountBytes(-static_cast<int64_t>(size));
    std::free(start);
}

inline void* CountedReallocate(void* block, size_t size) {
    if (!block) return CountedAllocate(size);
    unsigned char* start;
    uint64_t old;
    if (!CountedBlock(block, start, old)) return std::realloc(block, size);
    if (size > SIZE_MAX - kCountedHeader) return nullptr;
    unsigned char* moved = static_cast<unsigned char*>(std::realloc(start, size + kCountedHeader));
    if (!moved) return nullptr;
    const uint64_t header[2] = {static_cast<uint64_t>(size), kCountedMark};
    std::memcpy(moved, header, kCountedHeader);
    CountBytes(static_cast<int64_t>(size) - static_cast<int64_t>(old));
    return moved + kCountedHeader;
}

inline void InstallCountingHandlers() {
    orvan::FbxSetAllocateHook(&CountedAllocate);
    orvan::FbxSetZeroAllocateHook(&CountedZeroAllocate);
    orvan::FbxSetReallocateHook(&CountedReallocate);
    orvan::FbxSetFreeHook(&CountedFree);
}

}  // namespace orvan_bench
