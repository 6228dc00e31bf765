#pragma once

#include <cstdint>

#include "core/alloc.h"

namespace orvan {

class FbxStatus;

/// Sets "Out of memory" when an allocation was refused since
/// `failuresBefore` (FbxAllocationFailureCount): names and lists fall back to
/// empty ones and lookups answer "none" without a word, and a shortened
/// object or section must not pass for a whole one. Nothing for a null
/// status or one that holds an error already.
void FbxWriterReportRefusedAllocations(FbxStatus* status, uint64_t failuresBefore);

/// Watches the writing of one block: a text or property that could not be
/// made on the way (it comes back empty or invalid) leaves the block short of
/// what the object holds, so the save must not pass for whole. Reports out of
/// memory when it goes, unless the status already holds a code.
class FbxWriterAllocationWatch {
public:
    explicit FbxWriterAllocationWatch(FbxStatus* status) : mStatus(status), mBefore(FbxAllocationFailureCount()) {}
    ~FbxWriterAllocationWatch() { FbxWriterReportRefusedAllocations(mStatus, mBefore); }
    FbxWriterAllocationWatch(const FbxWriterAllocationWatch&) = delete;
    FbxWriterAllocationWatch& operator=(const FbxWriterAllocationWatch&) = delete;

private:
    FbxStatus* mStatus;
    uint64_t mBefore;
};

}  // namespace orvan
