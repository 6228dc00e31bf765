// The array workspace of a field file: the writer's own buffers and
// compressor, and the worker threads with the ring of piece slots they
// work through.

#include "io/fbx/array_workspace.h"

#include <cstring>
#include <new>

#include "core/alloc.h"
#include "core/platform/posix_sync.h"
#include "io/fbx/array_source.h"

namespace orvan {

namespace {

constexpr int64_t kMinSplitBytes = 128 * 1024;
constexpr int64_t kMinPieceBytes = 32 * 1024;
// From this many workers on, the writer does no piece but the one it waits
// for: the workers then make pieces faster than one thread writes them. With
// fewer, they are the limit, and the writer's help counts.
constexpr int kWorkersToKeepTheWriterBusy = 6;

// A thread about to sleep first looks a while longer: the next batch or the
// piece waited for mostly comes within that, and a sleep and a wake cost
// both threads a system call each. Where the process has a processor for
// the writer and every worker, the look lasts a quarter of a millisecond or
// so: on a virtual machine a wake costs the waker tens of microseconds,
// which a writer handing out a piece at a time pays on its own thread, and
// the longer look took a fifth off the 8-worker DXF and OBJ saves and a
// tenth off the raw FBX save, for some more processor time on the workers.
// With fewer processors a looking thread would take one from a thread with
// work (the file layer's tests took about 5 % longer on two), so the look
// stays some tens of microseconds.
constexpr int kSpinRounds = 8000;
constexpr int kCrowdedSpinRounds = 2000;

inline void CpuPause() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

template <typename Ready>
bool SpinUntil(int rounds, const Ready& ready) {
    for (int round = 0; round < rounds; ++round) {
        if (ready()) return true;
        CpuPause();
    }
    return ready();
}

// A buffer of at least `size` bytes in `slot`, grown by replacing it.
uint8_t* CachedBuffer(uint8_t*& slot, size_t& slotSize, size_t size) {
    if (slot && slotSize >= size) return slot;
    FbxFree(slot);
    slot = static_cast<uint8_t*>(FbxMalloc(size));
    slotSize = slot ? size : 0;
    return slot;
}

// The bytes of a slot's input and output, rounded to keep them apart by
// whole cache lines.
size_t Rounded(size_t size) { return (size + 63) / 64 * 64; }
size_t SlotInputBytes() { return Rounded(static_cast<size_t>(FbxArrayWorkspace::kPieceBytes)); }
// The output has room in front of the piece and behind it: the ordered
// stream puts an array's zlib header and checksum there.
constexpr size_t kOutputFront = 8;
// The room of the parts a slot holds: a whole piece's, or that of the
// most parts of the smallest cut, whichever is more.
size_t PartsBound() {
    const size_t whole = FbxDeflatePieceCompressor::Bound(static_cast<size_t>(FbxArrayWorkspace::kPieceBytes));
    const size_t smallest = static_cast<size_t>(FbxArrayWorkspace::kPieceBytes / kMinPieceBytes) *
                            FbxDeflatePieceCompressor::Bound(static_cast<size_t>(kMinPieceBytes));
    return whole > smallest ? whole : smallest;
}
size_t SlotOutputBytes() { return Rounded(kOutputFront + PartsBound() + 8); }

}  // namespace

size_t FbxArrayWorkspace::RecordTextBytes() {
    return FbxDeflatePieceCompressor::Bound(static_cast<size_t>(kPieceBytes));
}

int64_t FbxArrayPieceBytes(int64_t length) {
    if (length < kMinSplitBytes) return length;
    // Mid-sized arrays are cut into up to eight pieces, so that they too are
    // shared among the workers.
    const int64_t eighth = (length + FbxArrayWorkspace::kMaxWorkers - 1) / FbxArrayWorkspace::kMaxWorkers;
    int64_t piece = (eighth + kMinPieceBytes - 1) / kMinPieceBytes * kMinPieceBytes;
    if (piece < kMinPieceBytes) piece = kMinPieceBytes;
    return piece < FbxArrayWorkspace::kPieceBytes ? piece : FbxArrayWorkspace::kPieceBytes;
}

int64_t FbxArrayPartsPerSlot(int64_t partBytes) {
    if (partBytes < 1 || partBytes >= FbxArrayWorkspace::kPieceBytes) return 1;
    int64_t parts = FbxArrayWorkspace::kPieceBytes / partBytes;
    while (parts > 1 &&
           static_cast<size_t>(parts) * FbxDeflatePieceCompressor::Bound(static_cast<size_t>(partBytes)) > PartsBound())
        --parts;
    return parts;
}

/// The threads and what wakes them. Queued pieces are published to the
/// workers in batches (`mPublished`, the first sequence not yet theirs); a
/// worker takes the next published piece (`mTaken`), and sleeps on `mWork`
/// only when none is left, counted in `mSleeping`. The writer wakes, in one
/// release per batch, the sleepers the batch needs beyond the workers awake,
/// and each worker that takes a piece with more behind it wakes the next
/// sleeper, so that the writer's thread pays for one wake a batch rather
/// than one a piece. `mProgress` wakes the writer, only when
/// it sleeps on the slot a worker has just finished (`mWaitedSlot`).
struct FbxArrayWorkspace::Pool {
    FbxArrayWorkspace* mOwner = nullptr;
    platform::Thread* mThreads[kMaxWorkers] = {};
    platform::Semaphore* mWork = nullptr;
    platform::Semaphore* mProgress = nullptr;
    std::atomic<int64_t> mPublished{0};
    std::atomic<int64_t> mTaken{0};
    std::atomic<int> mSleeping{0};
    std::atomic<int> mBusy{0};  // workers with a piece in hand
    std::atomic<int64_t> mWaitedSlot{-1};
    std::atomic<int> mNextIndex{0};
    std::atomic<bool> mStop{false};
    int mSpinRounds = kCrowdedSpinRounds;  // set before the threads start

    /// Takes up to `wanted` registered sleepers and gives each a count of
    /// `mWork`, in one release; false when none sleeps.
    bool Wake(int wanted) {
        int sleeping = mSleeping.load();
        int taken = 0;
        do {
            taken = sleeping < wanted ? sleeping : wanted;
        } while (taken > 0 && !mSleeping.compare_exchange_weak(sleeping, sleeping - taken));
        if (taken <= 0) return false;
        (void)platform::SemaphoreRelease(mWork, taken);  // at most one count per sleeper is ever out
        return true;
    }
    bool WakeOne() { return Wake(1); }
    bool WorkLeft() const { return mTaken.load() < mPublished.load(); }
    /// True when more published pieces wait than the workers awake and
    /// between pieces could take at once: such a worker takes new pieces
    /// before it sleeps.
    bool WantsWaker() const {
        const int sleeping = mSleeping.load();
        const int idle = mNextIndex.load() - sleeping - mBusy.load();
        return sleeping > 0 && mPublished.load() - mTaken.load() > idle;
    }
    /// The sleepers a batch needs: one for each published piece that the
    /// workers awake and between pieces cannot take at once.
    int Wanted() const {
        const int idle = mNextIndex.load() - mSleeping.load() - mBusy.load();
        const int64_t waiting = mPublished.load() - mTaken.load() - (idle > 0 ? idle : 0);
        return waiting > kMaxWorkers ? kMaxWorkers : static_cast<int>(waiting);
    }
};

void FbxArrayWorkerMain(void* argument) {
    FbxArrayWorkspace::Pool& pool = *static_cast<FbxArrayWorkspace::Pool*>(argument);
    FbxArrayWorkspace& workspace = *pool.mOwner;
    const int index = pool.mNextIndex.fetch_add(1);
    for (;;) {
        if (pool.mStop.load()) return;
        int64_t sequence = pool.mTaken.load();
        if (sequence < pool.mPublished.load()) {
            pool.mBusy.fetch_add(1);
            if (!pool.mTaken.compare_exchange_weak(sequence, sequence + 1)) {
                pool.mBusy.fetch_sub(1);
                continue;
            }
            // More behind this piece: the next sleeper joins in.
            if (pool.WantsWaker()) (void)pool.WakeOne();
            // The piece in the slot is taken unless a thread has it already
            // (the writer does pieces while it waits).
            FbxArrayPiece& piece = workspace.Piece(sequence);
            const bool worked = FbxArrayWorkspace::TakeAndWork(piece, &workspace.mCompressors[index]);
            pool.mBusy.fetch_sub(1);
            if (!worked) continue;
            // The piece's Done before the look at the writer's wait, which
            // the writer sets before it looks at the piece.
            std::atomic_thread_fence(std::memory_order_seq_cst);
            int64_t waited = sequence % workspace.mSlotCount;
            if (pool.mWaitedSlot.load() == waited && pool.mWaitedSlot.compare_exchange_strong(waited, -1))
                (void)platform::SemaphoreRelease(pool.mProgress, 1);  // one count per wait at most
            continue;
        }
        if (SpinUntil(pool.mSpinRounds, [&pool] { return pool.WorkLeft() || pool.mStop.load(); })) continue;
        // Registered as asleep before the last look for work, so that a
        // batch published meanwhile either is seen here or wakes this thread.
        pool.mSleeping.fetch_add(1);
        if (pool.WorkLeft() || pool.mStop.load()) {
            int sleeping = pool.mSleeping.load();
            while (sleeping > 0 && !pool.mSleeping.compare_exchange_weak(sleeping, sleeping - 1)) {
            }
            if (sleeping > 0) continue;
            // A waker took this registration: its count is this thread's.
        }
        if (!platform::SemaphoreWait(pool.mWork)) platform::Sleep(0);
    }
}

FbxArrayWorkspace::FbxArrayWorkspace()
    : mOwnInput(nullptr),
      mOwnInputSize(0),
      mOwnOutput(nullptr),
      mOwnOutputSize(0),
      mScratch(nullptr),
      mPool(nullptr),
      mStarted(0),
      mPreparedLevel(-1),
      mCompressors(nullptr),
      mPieces(nullptr),
      mSlotMemory(nullptr),
      mSlotCount(1),
      mQueued(0),
      mReleased(0) {}

FbxArrayWorkspace::~FbxArrayWorkspace() {
    if (mPool) {
        // Every thread ends its piece, sees the stop and is joined here.
        mPool->mStop.store(true);
        // A count for every thread, asleep or about to be.
        if (mStarted > 0) (void)platform::SemaphoreRelease(mPool->mWork, mStarted);
        for (int t = 0; t < mStarted; ++t) (void)platform::ThreadJoin(mPool->mThreads[t]);
    }
    FreeShared(mPool, mSlotCount);
    FbxFree(mOwnInput);
    FbxFree(mOwnOutput);
    FbxFree(mScratch);
}

void FbxArrayWorkspace::FreeShared(Pool* pool, int64_t slots) {
    if (pool) {
        if (pool->mWork) platform::SemaphoreDestroy(pool->mWork);
        if (pool->mProgress) platform::SemaphoreDestroy(pool->mProgress);
        FbxDestroyAndFree(pool);
    }
    if (mCompressors) {
        for (int w = 0; w < kMaxWorkers; ++w) mCompressors[w].~FbxDeflatePieceCompressor();
        FbxFree(mCompressors);
    }
    if (mPieces) {
        for (int64_t s = 0; s < slots; ++s) mPieces[s].~FbxArrayPiece();
        FbxFree(mPieces);
    }
    FbxFree(mSlotMemory);
    mPool = nullptr;
    mCompressors = nullptr;
    mPieces = nullptr;
    mSlotMemory = nullptr;
}

void* FbxArrayWorkspace::Scratch() {
    if (!mScratch) mScratch = FbxMalloc(static_cast<size_t>(kScratchBytes));
    return mScratch;
}

FbxDeflatePieceCompressor* FbxArrayWorkspace::OwnCompressor(int level) {
    return mOwnCompressor.Prepare(level) ? &mOwnCompressor : nullptr;
}

uint8_t* FbxArrayWorkspace::OwnInput(size_t size) { return CachedBuffer(mOwnInput, mOwnInputSize, size); }
uint8_t* FbxArrayWorkspace::OwnOutput(size_t size) { return CachedBuffer(mOwnOutput, mOwnOutputSize, size); }

int FbxArrayWorkspace::StartWorkers(int workers) {
    if (mPool || workers < 1) return mStarted;
    if (workers > kMaxWorkers) workers = kMaxWorkers;
    // All or nothing: the slots and compressors first, then the threads;
    // without them the writer works alone.
    const int64_t slots = static_cast<int64_t>(workers) * kSlotsPerWorker;
    const size_t inputBytes = SlotInputBytes(), outputBytes = SlotOutputBytes();
    mCompressors = static_cast<FbxDeflatePieceCompressor*>(FbxMalloc(sizeof(FbxDeflatePieceCompressor) * kMaxWorkers));
    mPieces = static_cast<FbxArrayPiece*>(FbxMalloc(sizeof(FbxArrayPiece) * static_cast<size_t>(slots)));
    mSlotMemory = static_cast<uint8_t*>(FbxMalloc((inputBytes + outputBytes) * static_cast<size_t>(slots)));
    Pool* pool = FbxConstructNew<Pool>();
    if (pool) {
        pool->mOwner = this;
        pool->mWork = platform::SemaphoreCreate(0, INT32_MAX);
        pool->mProgress = platform::SemaphoreCreate(0, INT32_MAX);
    }
    if (mCompressors)
        for (int w = 0; w < kMaxWorkers; ++w) new (&mCompressors[w]) FbxDeflatePieceCompressor();
    if (mPieces) {
        for (int64_t s = 0; s < slots; ++s) {
            FbxArrayPiece* piece = new (&mPieces[s]) FbxArrayPiece();
            piece->mState.store(FbxArrayPiece::kFree);
            if (mSlotMemory) {
                // The inputs lie back to back, so that the copied values of
                // pieces in neighbouring slots go to the file in one write.
                piece->mInput = mSlotMemory + static_cast<size_t>(s) * inputBytes;
                piece->mOutput = mSlotMemory + static_cast<size_t>(slots) * inputBytes +
                                 static_cast<size_t>(s) * outputBytes + kOutputFront;
            }
        }
    }
    if (!mCompressors || !mPieces || !mSlotMemory || !pool || !pool->mWork || !pool->mProgress) {
        FreeShared(pool, slots);
        return 0;
    }
    mPool = pool;
    mSlotCount = slots;
    mPool->mSpinRounds = workers < platform::AvailableThreadCount() ? kSpinRounds : kCrowdedSpinRounds;
    while (mStarted < workers) {
        platform::Thread* thread = platform::ThreadStart(FbxArrayWorkerMain, mPool);
        if (!thread) break;
        mPool->mThreads[mStarted++] = thread;
    }
    return mStarted;
}

bool FbxArrayWorkspace::PrepareLevel(int level) {
    if (mStarted == 0 || mQueued != mReleased) return false;
    if (level == mPreparedLevel) return true;
    mPreparedLevel = -1;
    for (int w = 0; w < mStarted; ++w)
        if (!mCompressors[w].Prepare(level)) return false;
    mPreparedLevel = level;
    return true;
}

void FbxArrayWorkspace::Queue(int64_t sequence) {
    FbxArrayPiece& piece = Piece(sequence);
    piece.mState.store(FbxArrayPiece::kQueued, std::memory_order_release);
    ++mQueued;
}

void FbxArrayWorkspace::Publish() {
    if (!mPool || mPool->mPublished.load(std::memory_order_relaxed) == mQueued) return;
    mPool->mPublished.store(mQueued);
    // The sleepers a large batch of work needs wake at once, rather than one
    // after the other, each woken by the one before: a wake takes tens of
    // microseconds, and meanwhile this thread would copy the values itself.
    // Copies are quick: one worker fills them faster than this thread writes
    // them, and wakes another when more wait, so one is woken for them.
    int wanted = mPool->Wanted();
    if (wanted > 1 && Piece(mQueued - 1).mCopy) wanted = 1;
    if (wanted > 0) (void)mPool->Wake(wanted);
}

void FbxArrayWorkspace::EnsureFilled(int64_t sequence) {
    Publish();
    FbxArrayPiece& piece = Piece(sequence);
    int expected = FbxArrayPiece::kQueued;
    if (piece.mState.compare_exchange_strong(expected, FbxArrayPiece::kFilling)) {
        Fill(piece);
        piece.mState.store(FbxArrayPiece::kFilled, std::memory_order_release);
        return;
    }
    while (piece.mState.load(std::memory_order_acquire) == FbxArrayPiece::kFilling) platform::Sleep(0);
}

bool FbxArrayWorkspace::CopyHere(int64_t first, int64_t count) {
    if (!mPool || count < 1 || first + count != mQueued || count > mSlotCount) return false;
    for (int64_t sequence = first; sequence < mQueued; ++sequence) {
        const FbxArrayPiece& piece = Piece(sequence);
        if (!piece.mCopy || piece.mRecords || piece.mState.load(std::memory_order_relaxed) != FbxArrayPiece::kQueued)
            return false;
    }
    // Only this thread publishes. While every published piece is taken, no
    // worker takes one; the pieces are counted taken before they are
    // published, so that none ever does.
    int64_t taken = first;
    if (mPool->mPublished.load() != first || !mPool->mTaken.compare_exchange_strong(taken, mQueued)) return false;
    mPool->mPublished.store(mQueued);
    for (int64_t sequence = first; sequence < mQueued; ++sequence) {
        FbxArrayPiece& piece = Piece(sequence);
        piece.mState.store(FbxArrayPiece::kFilling, std::memory_order_relaxed);
        Fill(piece);
        Work(piece, nullptr);
        piece.mState.store(FbxArrayPiece::kDone, std::memory_order_release);
    }
    return true;
}

bool FbxArrayWorkspace::TakeAndWork(FbxArrayPiece& piece, FbxDeflatePieceCompressor* compressor) {
    for (;;) {
        int state = piece.mState.load(std::memory_order_acquire);
        if (state == FbxArrayPiece::kFilling) {
            // Another thread is copying the values; it takes a moment.
            platform::Sleep(0);
            continue;
        }
        if (state == FbxArrayPiece::kQueued) {
            // Filling while the values are copied, so that the writer knows
            // when its caller's array may go.
            if (!piece.mState.compare_exchange_strong(state, FbxArrayPiece::kFilling, std::memory_order_acq_rel))
                continue;
            Fill(piece);
            piece.mState.store(FbxArrayPiece::kWorking, std::memory_order_release);
        } else if (state == FbxArrayPiece::kFilled) {
            if (!piece.mState.compare_exchange_strong(state, FbxArrayPiece::kWorking, std::memory_order_acq_rel))
                continue;
        } else {
            return false;
        }
        Work(piece, compressor);
        piece.mState.store(FbxArrayPiece::kDone, std::memory_order_release);
        return true;
    }
}

bool FbxArrayWorkspace::HelpOne(int64_t from) {
    FbxDeflatePieceCompressor* compressor = nullptr;
    for (int64_t sequence = from; sequence < mQueued; ++sequence) {
        FbxArrayPiece& piece = Piece(sequence);
        const int state = piece.mState.load(std::memory_order_acquire);
        if (state != FbxArrayPiece::kQueued && state != FbxArrayPiece::kFilled) continue;
        // A copy is quick, and a piece of records one of many like it: only
        // the piece waited for is worth the writer's time, which the file's
        // writes need. So is any other piece once there are workers enough
        // to keep the writer busy: a piece it took would hold up the writes
        // of the pieces the workers finish meanwhile.
        if (sequence != from && (piece.mCopy || piece.mRecords || mStarted >= kWorkersToKeepTheWriterBusy)) continue;
        if (!piece.mFormat && !piece.mCopy && !piece.mRecords && !compressor) {
            compressor = mPreparedLevel >= 0 ? OwnCompressor(mPreparedLevel) : nullptr;
            if (!compressor) return false;  // the workers do it
        }
        if (TakeAndWork(piece, compressor)) return true;
    }
    return false;
}

void FbxArrayWorkspace::WaitDone(int64_t sequence) {
    Publish();
    while (!Done(sequence)) {
        if (HelpOne(sequence)) continue;
        if (SpinUntil(mPool ? mPool->mSpinRounds : kCrowdedSpinRounds, [this, sequence] { return Done(sequence); })) break;
        // The wait is set before the last look at the piece, so that the
        // worker finishing it either is seen done here or wakes this thread.
        const int64_t slot = sequence % mSlotCount;
        mPool->mWaitedSlot.store(slot);
        if (Done(sequence)) {
            int64_t expected = slot;
            if (mPool->mWaitedSlot.compare_exchange_strong(expected, -1)) break;
            // The worker took the wait and gives its count: it is taken, so
            // that no stale count is left behind.
        }
        if (!platform::SemaphoreWait(mPool->mProgress)) platform::Sleep(0);
    }
}

uint8_t* FbxArrayWorkspace::SlotInput(int64_t sequence) const {
    return mSlotMemory + static_cast<size_t>(sequence % mSlotCount) * SlotInputBytes();
}

void FbxArrayWorkspace::Release(int64_t sequence) {
    FbxArrayPiece& piece = Piece(sequence);
    piece.mPart = 0;
    piece.mInPlace = false;
    piece.mInput = SlotInput(sequence);
    piece.mState.store(FbxArrayPiece::kFree, std::memory_order_relaxed);
    ++mReleased;
}

void FbxArrayWorkspace::Fill(FbxArrayPiece& piece) {
    // Records, and values kept in place, are read where they lie when the
    // piece is made.
    if (piece.mRecords || piece.mInPlace) return;
    const size_t bytes = static_cast<size_t>(piece.mCount * piece.mWidth);
    if (piece.mPacked)
        std::memcpy(piece.mInput, piece.mPacked + piece.mFirst * piece.mWidth, bytes);
    else
        piece.mSource->Fill(piece.mFirst, piece.mCount, piece.mInput);
}

void FbxArrayWorkspace::Work(FbxArrayPiece& piece, FbxDeflatePieceCompressor* compressor) {
    if (piece.mRecords) {
        piece.mEndCount = 0;
        piece.mSize = piece.mRecords(piece.mContext, piece.mFirst, piece.mCount, reinterpret_cast<char*>(piece.mOutput),
                                     RecordTextBytes(), piece.mInput, &piece.mEndCount);
        return;
    }
    const size_t bytes = static_cast<size_t>(piece.mCount * piece.mWidth);
    if (piece.mCopy) {
        piece.mSize = bytes;
        return;
    }
    if (piece.mFormat) {
        // The element ends follow the values, aligned for their type.
        uint32_t* ends = reinterpret_cast<uint32_t*>(piece.mInput + Rounded(bytes));
        piece.mSize = piece.mFormat(piece.mInput, piece.mCount, piece.mValuesPerElement, piece.mLast,
                                    reinterpret_cast<char*>(piece.mOutput), ends);
        piece.mEnds = ends;
        piece.mEndCount = piece.mCount / piece.mValuesPerElement;
        return;
    }
    const size_t part = piece.mPart > 0 ? static_cast<size_t>(piece.mPart * piece.mWidth) : bytes;
    const uint8_t* in = piece.mInPlace ? piece.mPacked + piece.mFirst * piece.mWidth : piece.mInput;
    size_t size = 0;
    for (size_t at = 0; at < bytes; at += part) {
        const size_t n = bytes - at < part ? bytes - at : part;
        size += compressor->Compress(in + at, n, piece.mLast && at + n == bytes, piece.mOutput + size);
    }
    piece.mSize = size;
    piece.mAdler = FbxAdler32(1, in, bytes);
}

}  // namespace orvan
