/*
 * Turns a change in the allocation failure count into an out-of-memory status, keeping any earlier
 * error.
 */
#include "writers/common/allocation_watch.h"

#include "io/status.h"

namespace orvan {

void FbxWriterReportRefusedAllocations(FbxStatus* status, uint64_t failuresBefore) {
    if (status && FbxAllocationFailureCount() != failuresBefore && !status->Error())
        status->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
}

}  // namespace orvan
