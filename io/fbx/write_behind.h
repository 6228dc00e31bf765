#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orvan {

class FbxFieldStream;

namespace platform {
struct Semaphore;
struct Thread;
}  // namespace platform

/// A thread of its own that writes a stream's bytes to the file while the
/// writer goes on making the next ones: the kernel's copy of a large file
/// into its pages is most of a raw save, and the writer's own work then
/// runs beside it rather than between its writes.
///
/// The writer puts bytes into a ring; the thread hands them, in order and
/// in large writes, to the inner stream, which nothing else touches until
/// Finish. The inner stream must be a disk file of the kit's own: its
/// writes call no hook of the host's and allocate nothing.
class FbxWriteBehind {
public:
    /// The ring's size, and the most bytes one write to the file takes.
    static constexpr size_t kRingBytes = 4 << 20;
    static constexpr size_t kWriteBytes = 1 << 20;

    FbxWriteBehind();
    ~FbxWriteBehind();
    FbxWriteBehind(const FbxWriteBehind&) = delete;
    FbxWriteBehind& operator=(const FbxWriteBehind&) = delete;

    /// The ring and the thread that writes to `inner`; false (nothing kept)
    /// when either cannot be had.
    [[nodiscard]] bool Start(FbxFieldStream* inner);
    bool Running() const { return mThread != nullptr; }

    /// Copies `size` bytes into the ring, waiting while it is full; false,
    /// with nothing taken, once a write to the file has failed.
    bool Put(const void* bytes, size_t size);
    /// Waits until every byte put is written (or dropped behind a failed
    /// write); true when all of them reached the file. The inner stream is
    /// the caller's again until the next Put.
    bool Sync();
    /// Syncs, then ends the thread and frees the ring; what Sync answered.
    bool Finish();

private:
    friend void FbxWriteBehindMain(void* argument);
    void Run();

    FbxFieldStream* mInner;
    uint8_t* mRing;
    platform::Thread* mThread;
    platform::Semaphore* mData;  // the thread sleeps on it for bytes
    platform::Semaphore* mRoom;  // the writer sleeps on it for room or the end of the bytes
    // Bytes put so far, and bytes written (or dropped) so far.
    std::atomic<uint64_t> mPut;
    std::atomic<uint64_t> mDone;
    std::atomic<bool> mThreadSleeps;
    std::atomic<bool> mWriterSleeps;
    std::atomic<bool> mFailed;
    std::atomic<bool> mStop;
};

}  // namespace orvan
