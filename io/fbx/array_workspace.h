#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "io/fbx/deflate_piece.h"

namespace orvan {

class FbxArraySource;

/// Formats `count` values (whole elements of `valuesPerElement`) read from
/// `values` into `out` as the ASCII array writer does, a comma after every
/// value but the array's very last one (`endsArray`), and stores in `ends`
/// the offset in `out` at which each element's text ends; returns the bytes
/// of text.
using FbxArrayTextFormat = size_t (*)(const uint8_t* values, int64_t count, int32_t valuesPerElement,
                                      bool endsArray, char* out, uint32_t* ends);

/// Makes the text of records `first` to `first + count - 1` of a job of
/// records (lines of a text format, say) into `out`, `room` bytes: as many
/// of them as fit, all unless one would not, their number in `done`. The
/// records come from `context` alone, read and never changed; `scratch`
/// (FbxArrayWorkspace::kPieceBytes) is working memory of the thread. It
/// allocates nothing. Returns the bytes of text.
using FbxArrayRecordText = size_t (*)(const void* context, int64_t first, int64_t count, char* out, size_t room,
                                      void* scratch, int64_t* done);

/// One piece of an array on its way through the workers: where its values
/// come from, what is made of them, and what came out. The writer thread
/// sets the task and reads the result; a worker (or the writer, filling a
/// piece no worker has taken) does the work in between.
struct FbxArrayPiece {
    // Queued; Filling while one thread copies the values in, then Filled
    // (the writer copied them before any thread took the piece) or Working
    // (the thread goes on to the work); Done.
    enum State { kFree, kQueued, kFilling, kFilled, kWorking, kDone };

    // The task.
    const FbxArraySource* mSource;  // where the values come from, unless packed
    const uint8_t* mPacked;         // the array's values when they lie packed in memory
    int64_t mWidth;                 // bytes of a value
    int64_t mFirst;                 // the piece's first value
    int64_t mCount;                 // and its number of values
    // Deflate: the values of each stand-alone part when the piece holds
    // several parts of the array's cut (0: the piece is one part). Release
    // clears it, so that a task set without it deflates one part.
    int64_t mPart;
    bool mLast;                     // the array's last piece
    FbxArrayTextFormat mFormat;     // text instead of deflate when set
    int32_t mValuesPerElement;      // text: values of an element
    bool mCopy;                     // the values as they are: neither deflated nor formatted
    // The packed values are read where they lie, never copied in: they
    // stay put until the piece is done. Release clears it.
    bool mInPlace;
    // Records instead of values when set: their text is made from the
    // context into the output, the input serving as scratch memory.
    FbxArrayRecordText mRecords;
    const void* mContext;

    // Buffers, the workspace's; the input holds the values, then (text) the
    // element ends. The output has 8 bytes of room in front and behind.
    uint8_t* mInput;
    uint8_t* mOutput;

    // The result: the deflated piece and its input's checksum, the text and
    // the element ends, or (a copy) the size of the values in the input;
    // records: the text, and the records it holds in mEndCount.
    size_t mSize;
    uint32_t mAdler;
    const uint32_t* mEnds;
    int64_t mEndCount;

    std::atomic<int> mState;
};

/// The compressors, buffers and worker threads that the compressed and
/// formatted arrays of one file share, kept from the first array that needs
/// them until the file closes. Every allocation is made on the writer's
/// thread, so that the allocation handlers are never called from a worker.
///
/// Pieces go through a ring of slots in the order of a sequence number that
/// the writer gives out: piece s takes slot s modulo the slot count, and
/// the slot is free again once the writer has released piece s. The workers
/// take queued pieces in that order and never touch a file.
class FbxArrayWorkspace {
public:
    /// The size of the scratch buffer values made on demand go through.
    static constexpr int64_t kScratchBytes = 64 * 1024;
    /// The most worker threads; and the bytes of values a piece holds at most.
    static constexpr int kMaxWorkers = 8;
    static constexpr int64_t kPieceBytes = 256 * 1024;
    /// Slots per worker: one being worked on, one waiting.
    static constexpr int kSlotsPerWorker = 2;
    /// The bytes of text a piece of records may make.
    static size_t RecordTextBytes();

    FbxArrayWorkspace();
    ~FbxArrayWorkspace();
    FbxArrayWorkspace(const FbxArrayWorkspace&) = delete;
    FbxArrayWorkspace& operator=(const FbxArrayWorkspace&) = delete;

    // ----- The writer's own thread.

    /// kScratchBytes bytes; null when memory runs out.
    void* Scratch();
    /// The writer's compressor, prepared for `level`; null when memory runs out.
    FbxDeflatePieceCompressor* OwnCompressor(int level);
    /// The writer's input and output buffers of at least `size` bytes; a
    /// smaller cached one is replaced. Null when memory runs out.
    uint8_t* OwnInput(size_t size);
    uint8_t* OwnOutput(size_t size);

    // ----- The workers.

    /// Starts `workers` threads (at most kMaxWorkers) and their slots, once
    /// per workspace; the number of threads that run, 0 when none could be
    /// had (the writer then works alone). A later call with another number
    /// keeps the threads there are.
    int StartWorkers(int workers);
    int Workers() const { return mStarted; }
    int64_t SlotCount() const { return mSlotCount; }
    /// Prepares every worker's compressor for `level`. Only while no piece
    /// is queued; false when memory runs out.
    [[nodiscard]] bool PrepareLevel(int level);
    int PreparedLevel() const { return mPreparedLevel; }

    /// True while piece `sequence` may take its slot (the piece a ring
    /// before it has been released).
    bool SlotFree(int64_t sequence) const { return sequence < mReleased + mSlotCount; }
    /// The slot of piece `sequence`; its task is set before Queue.
    FbxArrayPiece& Piece(int64_t sequence) { return mPieces[sequence % mSlotCount]; }
    /// Where the input of piece `sequence`'s slot starts. A piece's input
    /// is there unless its task moves it (a copied piece may start in the
    /// room the piece before it left at the end of its slot); Release puts
    /// it back.
    uint8_t* SlotInput(int64_t sequence) const;
    /// Marks piece `sequence`, the next in order, queued; the workers see
    /// it once published.
    void Queue(int64_t sequence);
    /// Hands the pieces queued since the last call to the workers, waking at
    /// once as many sleeping workers as the pieces need beyond those awake
    /// (the workers wake each other as they find more). EnsureFilled and
    /// WaitDone publish first.
    void Publish();
    /// Fills piece `sequence` here when no worker has begun to, and waits
    /// while one is filling it: its values are copied once this returns.
    void EnsureFilled(int64_t sequence);
    /// Does the `count` pieces from `first` on, copies queued last and not
    /// yet published, here and at once, handing them to no worker; false
    /// (nothing done) unless the workers have taken every piece published
    /// before them. A few pieces whose values this thread must wait for
    /// anyway are done faster so than by a worker woken for them: the wake
    /// alone takes about as long as a piece's copy.
    bool CopyHere(int64_t first, int64_t count);
    bool Done(int64_t sequence) { return Piece(sequence).mState.load(std::memory_order_acquire) == FbxArrayPiece::kDone; }
    /// Waits until piece `sequence` is done, doing queued pieces no worker
    /// has taken meanwhile (with the writer's compressor, at the workers'
    /// level: the bytes are the same whoever makes them).
    void WaitDone(int64_t sequence);
    /// Frees the slot of piece `sequence`, the oldest one not released.
    void Release(int64_t sequence);
    /// The pieces handed out so far (the next sequence number), released,
    /// and those between.
    int64_t Queued() const { return mQueued; }
    int64_t Released() const { return mReleased; }
    int64_t Outstanding() const { return mQueued - mReleased; }

    struct Pool;

    /// A piece's whole work, on whichever thread: its values copied in (unless
    /// done already), then deflated with `compressor` or formatted.
    static void Fill(FbxArrayPiece& piece);
    static void Work(FbxArrayPiece& piece, FbxDeflatePieceCompressor* compressor);

private:
    friend void FbxArrayWorkerMain(void* argument);
    /// Takes one queued piece from `from` on that no thread has taken and
    /// does it here; false when there is none.
    bool HelpOne(int64_t from);
    /// Frees the pool (its threads joined or never started), the
    /// compressors and the slots of `slots` pieces.
    void FreeShared(Pool* pool, int64_t slots);
    /// Does the piece in `piece`'s slot when it is waiting for a thread
    /// (its state Queued or Filled); false when another thread has it.
    static bool TakeAndWork(FbxArrayPiece& piece, FbxDeflatePieceCompressor* compressor);

    FbxDeflatePieceCompressor mOwnCompressor;
    uint8_t* mOwnInput;
    size_t mOwnInputSize;
    uint8_t* mOwnOutput;
    size_t mOwnOutputSize;
    void* mScratch;

    Pool* mPool;
    int mStarted;
    int mPreparedLevel;
    FbxDeflatePieceCompressor* mCompressors;  // one per worker
    FbxArrayPiece* mPieces;
    uint8_t* mSlotMemory;
    int64_t mSlotCount;
    int64_t mQueued;
    int64_t mReleased;
};

/// The piece size of an array of `length` bytes: the length itself below
/// 128 KiB, else up to eight pieces of a multiple of 32 KiB, at most 256
/// KiB each. The cut depends on the length alone, never on the workers.
int64_t FbxArrayPieceBytes(int64_t length);

/// How many parts of `partBytes` (a cut of FbxArrayPieceBytes) one slot
/// deflates in turn: as many as its input and output hold, at least one.
/// Small parts then share a slot rather than take one each, so that the
/// ring holds more of the arrays' bytes; the bytes are those of the parts
/// deflated one by one.
int64_t FbxArrayPartsPerSlot(int64_t partBytes);

}  // namespace orvan
