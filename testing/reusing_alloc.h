#pragma once

#include <cstddef>

namespace orvan::testing {

/// Installs allocation hooks that hand the most recently freed block of the
/// same size out again first, as a plain C library often does and the
/// sanitizers' allocator never does: objects made after others were
/// destroyed then sit at their addresses. The previous hooks come back when
/// the object goes out of scope. One at a time per process.
class ReusingAllocator {
public:
    ReusingAllocator();
    ~ReusingAllocator();
    ReusingAllocator(const ReusingAllocator&) = delete;
    ReusingAllocator& operator=(const ReusingAllocator&) = delete;

    /// Requests answered with a block that was freed before.
    long Reused() const;
};

}  // namespace orvan::testing
