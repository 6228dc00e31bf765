#pragma once

#include <cstdint>

namespace orvan {

/// A pass over large arrays that reads them and writes only memory of its
/// own part (a scan of a mesh's polygons, say) is cut into parts, so that
/// the workers the file layer may use share it: its memory, not its
/// arithmetic, is what a single thread waits on.

/// Parts of a pass over `bytes` bytes of memory: 1 below two kFbxPartBytes
/// (a thread's start would cost more than it saves), else as many as the
/// arrays' workers (FbxGetArrayCompressWorkers), at most one a kFbxPartBytes
/// and kFbxMaxParts.
constexpr int64_t kFbxPartBytes = 1 << 20;
/// The most parts of a pass.
constexpr int kFbxMaxParts = 8;
int FbxPassParts(int64_t bytes);

/// The first of `count` items part `part` of `parts` takes; it runs to the
/// first of part `part + 1`.
inline int64_t FbxPartStart(int64_t count, int part, int parts) { return count * part / parts; }

/// Runs `run(context, part)` for every part of `parts` (at least one): part 0 on this
/// thread, each other on a thread started for it (or on this thread when
/// none can be had), and returns once all have ended. The parts must touch
/// no memory another part writes; nothing is allocated on the threads.
void FbxRunParts(int parts, void (*run)(void* context, int part), void* context);

/// The same with a callable: `run(part)`.
template <typename Run>
void FbxRunParts(int parts, const Run& run) {
    FbxRunParts(parts, [](void* context, int part) { (*static_cast<const Run*>(context))(part); },
                const_cast<void*>(static_cast<const void*>(&run)));
}

}  // namespace orvan
