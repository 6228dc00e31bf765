// Passes over large arrays shared among threads started for the pass.

#include "io/fbx/parallel_parts.h"

#include "core/platform/posix_sync.h"
#include "io/fbx/array_compressor.h"

namespace orvan {
namespace {

struct PartTask {
    void (*mRun)(void* context, int part);
    void* mContext;
    int mPart;
};

void RunPart(void* argument) {
    const PartTask& task = *static_cast<const PartTask*>(argument);
    task.mRun(task.mContext, task.mPart);
}

}  // namespace

int FbxPassParts(int64_t bytes) {
    if (bytes < 2 * kFbxPartBytes) return 1;
    int parts = FbxGetArrayCompressWorkers();
    if (parts > kFbxMaxParts) parts = kFbxMaxParts;
    if (parts > bytes / kFbxPartBytes) parts = static_cast<int>(bytes / kFbxPartBytes);
    return parts < 1 ? 1 : parts;
}

void FbxRunParts(int parts, void (*run)(void* context, int part), void* context) {
    if (parts < 1) parts = 1;
    if (parts > kFbxMaxParts) parts = kFbxMaxParts;
    PartTask tasks[kFbxMaxParts];
    platform::Thread* threads[kFbxMaxParts] = {};
    for (int p = 1; p < parts; ++p) {
        tasks[p] = PartTask{run, context, p};
        threads[p] = platform::ThreadStart(&RunPart, &tasks[p]);
    }
    // The parts no thread could be had for run here, after this thread's own.
    run(context, 0);
    for (int p = 1; p < parts; ++p) {
        // A join of a thread started here and joined once cannot fail.
        if (threads[p])
            (void)platform::ThreadJoin(threads[p]);
        else
            run(context, p);
    }
}

}  // namespace orvan
