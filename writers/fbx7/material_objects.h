#pragma once

#include <cstdint>

#include "core/alloc.h"
#include "io/status.h"
#include "writers/fbx7/writer_fbx7.h"

namespace orvan {

/// Watches the writing of one block: a text or property that could not be
/// made on the way (it comes back empty or invalid) leaves the block short of
/// what the object holds, so the save must not pass for whole. Reports out of
/// memory when it goes, unless the status already holds a code.
class FbxWriter7AllocationWatch {
public:
    explicit FbxWriter7AllocationWatch(FbxStatus* status) : mStatus(status), mBefore(FbxAllocationFailureCount()) {}
    ~FbxWriter7AllocationWatch() { FbxWriter7ReportRefusedAllocations(mStatus, mBefore); }
    FbxWriter7AllocationWatch(const FbxWriter7AllocationWatch&) = delete;
    FbxWriter7AllocationWatch& operator=(const FbxWriter7AllocationWatch&) = delete;

private:
    FbxStatus* mStatus;
    uint64_t mBefore;
};

}  // namespace orvan
