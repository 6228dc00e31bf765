#pragma once

#include <cstddef>

namespace orvan::testing {

/// Installs allocation hooks that count live blocks and can fail the N-th
/// request; the previous hooks come back when the object goes out of scope.
/// One at a time per process.
class CountingAllocator {
public:
    CountingAllocator();
    ~CountingAllocator();
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;

    /// Requests (allocate, zero-allocate, reallocate to a new size) made so far.
    long Requests() const;
    /// Blocks handed out and not yet given back.
    long Live() const;
    /// Frees of a non-null block.
    long Frees() const;
    /// Bytes most recently requested by the allocate slot.
    size_t LastAllocateSize() const;
    /// Fails the n-th request from now on (1 = the next one); 0 fails none.
    void FailAt(long n);
    /// True when a failure was injected since the last FailAt.
    bool Injected() const;
};

}  // namespace orvan::testing
