#pragma once

#include "core/alloc.h"
#include "core/fbx_time.h"
#include "writers/common/writer_output.h"

namespace orvan {

class FbxStatus;

/// Destroys a file object made with FbxConstructNew through any of its
/// bases: the block given back starts at the most derived object.
template <typename T>
void FbxMotionDestroyFile(T* object) {
    if (!object) return;
    void* block = dynamic_cast<void*>(object);
    object->~T();
    FbxFree(block);
}

/// Code 1 "Cannot open file \"<name>\" for writing".
void FbxMotionSetOpenFailed(FbxStatus* status, const char* fileName);
/// Code 2 "Out of memory", unless the status holds an error already.
void FbxMotionSetOutOfMemory(FbxStatus* status);

/// round-half-up(seconds(time) × rate + add): f + 1 when the fraction is at
/// least one half, else f; saturated to the int range (and 0 for NaN).
int FbxMotionRoundHalfUp(FbxTime time, double rate, double add = 0.0);

}  // namespace orvan
