#include "io/fbx/array_compressor.h"

#include <libdeflate.h>
#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "core/alloc.h"
#include "core/platform/posix_sync.h"
#include "io/fbx/array_source.h"
#include "io/fbx/deflate_chain.h"
#include "io/field_stream.h"

namespace orvan {

namespace {

constexpr size_t kOutputSize = 0x10000;
constexpr size_t kGatherSize = 4096;
// Element sizes from which a strided array is deflated element by element.
constexpr int64_t kGatherLimit = 1024;
// The largest input handed to one deflate call; zlib counts in 32 bits.
constexpr int64_t kMaxDeflateInput = int64_t{1} << 30;

// zlib's allocations go through the kit's handlers; a product that does not
// fit the size type is refused rather than wrapped.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
    if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
    return FbxMalloc(static_cast<size_t>(items) * size);
}

void ZFree(voidpf, voidpf block) { FbxFree(block); }

constexpr int kMaxWorkers = 8;
// The memory a split write may take beside the array: compressors and
// block buffers of every worker.
constexpr int64_t kSplitMemoryBudget = int64_t{16} << 20;
// What a buffer compressor holds, by level (measured, rounded up).
constexpr int64_t kCompressorBytesFast = 256 << 10;
constexpr int64_t kCompressorBytes = 704 << 10;
// Room behind a block for the empty stored block that chains it.
constexpr size_t kChainRoom = 5;
constexpr size_t kStoredPiece = 0xFFFF;

std::atomic<int> gWorkers{0};
std::atomic<bool> gZlibOnly{false};

/// One finished block waiting for its turn to be written.
struct BlockSlot {
    uint8_t* mOutput;
    size_t mSize;
    uint32_t mAdler;
    std::atomic<int64_t> mHeld;  // the block index it holds, -1 none
};

/// What the workers of one split write share.
struct SplitJob {
    const uint8_t* mData;            // the values where they are packed in memory, else null
    const FbxArraySource* mSource;   // else where they come from
    int64_t mWidth;
    int64_t mLength;
    int64_t mBlocks;
    size_t mBlockBytes;
    size_t mCapacity;
    BlockSlot* mSlots;
    int64_t mSlotCount;
    // Worker w compresses with compressor w and fills input w.
    libdeflate_compressor* mCompressors[kMaxWorkers];
    uint8_t* mInputs[kMaxWorkers];
    std::atomic<int> mNextWorker;
    std::atomic<int64_t> mNext;
    std::atomic<bool> mAbort;
    platform::Semaphore* mFree;  // one count per slot that may be filled
    platform::Semaphore* mDone;  // one count per block finished
};

// Stored blocks of the data, for a block whose compressed form could not be
// chained; every piece starts and ends on a byte boundary.
size_t StoreBlock(const uint8_t* data, size_t length, bool last, uint8_t* out) {
    size_t at = 0;
    do {
        const size_t piece = length < kStoredPiece ? length : kStoredPiece;
        length -= piece;
        out[at++] = last && length == 0 ? 1 : 0;
        out[at++] = static_cast<uint8_t>(piece);
        out[at++] = static_cast<uint8_t>(piece >> 8);
        out[at++] = static_cast<uint8_t>(~piece);
        out[at++] = static_cast<uint8_t>(~piece >> 8);
        std::memcpy(out + at, data, piece);
        at += piece;
        data += piece;
    } while (length > 0);
    return at;
}

// Compresses block `index` into `slot` with worker `w`'s share: a final
// block for the last one, a byte-aligned open piece for the others.
void CompressBlock(const SplitJob& job, int w, int64_t index, BlockSlot& slot) {
    const int64_t offset = index * static_cast<int64_t>(job.mBlockBytes);
    const int64_t rest = job.mLength - offset;
    const size_t length = rest < static_cast<int64_t>(job.mBlockBytes) ? static_cast<size_t>(rest) : job.mBlockBytes;
    const uint8_t* in = job.mData ? job.mData + offset : job.mInputs[w];
    // Blocks are whole multiples of every value width.
    if (!job.mData) job.mSource->Fill(offset / job.mWidth, static_cast<int64_t>(length) / job.mWidth, job.mInputs[w]);
    const bool last = index + 1 == job.mBlocks;
    size_t produced =
        libdeflate_deflate_compress(job.mCompressors[w], in, length, slot.mOutput, job.mCapacity - kChainRoom);
    bool done = produced != 0;
    if (done && !last) done = FbxDeflateMakeNonFinal(slot.mOutput, &produced, job.mCapacity);
    if (!done) produced = StoreBlock(in, length, last, slot.mOutput);
    slot.mSize = produced;
    slot.mAdler = libdeflate_adler32(1, in, length);
}

// One worker's part of a job: blocks in turn, as slots come free, until
// none is left or the job is called off.
void RunJob(SplitJob& job) {
    const int w = job.mNextWorker.fetch_add(1);
    for (;;) {
        if (!platform::SemaphoreWait(job.mFree)) platform::Sleep(0);
        if (job.mAbort.load()) return;
        const int64_t index = job.mNext.fetch_add(1);
        if (index >= job.mBlocks) {
            // Passes the count on, so that the other workers see the end too.
            (void)platform::SemaphoreRelease(job.mFree, 1);  // within the maximum: a count was just taken
            return;
        }
        BlockSlot& slot = job.mSlots[index % job.mSlotCount];
        CompressBlock(job, w, index, slot);
        slot.mHeld.store(index, std::memory_order_release);
        (void)platform::SemaphoreRelease(job.mDone, 1);  // the maximum is far above the block count
    }
}

int ResolvedWorkers() {
    const int set = gWorkers.load();
    if (set > 0) return set < kMaxWorkers ? set : kMaxWorkers;
    const int hardware = platform::HardwareThreadCount();
    return hardware < kMaxWorkers ? hardware : kMaxWorkers;
}

// The zlib header a buffer compressor writes for the level.
void ZlibHeader(int level, uint8_t header[2]) {
    const unsigned hint = level < 2 ? 0u : level < 6 ? 1u : level == 6 ? 2u : 3u;
    unsigned value = 0x7800u | hint << 6;
    value += 31u - value % 31u;
    header[0] = static_cast<uint8_t>(value >> 8);
    header[1] = static_cast<uint8_t>(value);
}

}  // namespace

void FbxSetArrayCompressWorkers(int workers) { gWorkers.store(workers < 0 ? 0 : workers); }
int FbxGetArrayCompressWorkers() { return ResolvedWorkers(); }
void FbxSetArrayCompressZlibOnly(bool zlibOnly) { gZlibOnly.store(zlibOnly); }
bool FbxGetArrayCompressZlibOnly() { return gZlibOnly.load(); }

/// The zlib stream of one array and its output buffer, in one block.
struct FbxDeflateState {
    z_stream mStream;
    unsigned char mOutput[kOutputSize];
};

struct FbxArrayCompressor::StateRecord {
    FbxDeflateState* mDeflate;
    int32_t mLevel;
    bool mFailed;
};

FbxCompressSink::~FbxCompressSink() = default;

int64_t FbxStreamCompressSink::Write(const void* bytes, int64_t length) {
    if (!mStream || length <= 0) return 0;
    return static_cast<int64_t>(mStream->Write(bytes, static_cast<size_t>(length)));
}

FbxArrayCompressor::FbxArrayCompressor(FbxArrayWorkspace* workspace)
    : mState(nullptr), mWorkspace(workspace), mOutOfMemory(false) {}

FbxArrayCompressor::~FbxArrayCompressor() { Release(); }

bool FbxArrayCompressor::ShouldCompress(const void*, int32_t count, int32_t valuesPerElement, int32_t,
                                        int32_t width) {
    if (count <= 0 || valuesPerElement <= 0 || width <= 0) return false;
    return static_cast<int64_t>(count) * valuesPerElement * width >= kMinimumBytes;
}

bool FbxArrayCompressor::SetLevel(int level) {
    if (!mState) {
        mState = static_cast<StateRecord*>(FbxMalloc(sizeof(StateRecord)));
        if (!mState) {
            mOutOfMemory = true;
            return false;
        }
        *mState = StateRecord{nullptr, kDefaultLevel, false};
    }
    if (static_cast<unsigned>(level) <= 9u) mState->mLevel = level;
    return true;
}

int FbxArrayCompressor::GetLevel() const { return mState ? mState->mLevel : kDefaultLevel; }

bool FbxArrayCompressor::Failed() const { return mState && mState->mFailed; }

FbxDeflateState* FbxArrayCompressor::CreateDeflateState() {
    if (!mState && !SetLevel(kDefaultLevel)) return nullptr;
    if (mState->mDeflate) return nullptr;
    FbxDeflateState* state = static_cast<FbxDeflateState*>(FbxCalloc(1, sizeof(FbxDeflateState)));
    if (!state) {
        mOutOfMemory = true;
        return nullptr;
    }
    state->mStream.zalloc = ZAlloc;
    state->mStream.zfree = ZFree;
    state->mStream.opaque = Z_NULL;
    const int started = deflateInit(&state->mStream, mState->mLevel);
    if (started != Z_OK) {
        if (started == Z_MEM_ERROR) mOutOfMemory = true;
        FbxFree(state);
        return nullptr;
    }
    mState->mDeflate = state;
    return state;
}

void FbxArrayCompressor::EndDeflate(FbxDeflateState* state) {
    if (!state || !mState || state != mState->mDeflate) return;
    deflateEnd(&state->mStream);
    FbxFree(state);
    mState->mDeflate = nullptr;
}

void FbxArrayCompressor::Release() {
    mOutOfMemory = false;
    if (!mState) return;
    EndDeflate(mState->mDeflate);
    FbxFree(mState);
    mState = nullptr;
}

int64_t FbxArrayCompressor::DeflateBlock(FbxDeflateState* state, FbxCompressSink& sink, const void* bytes,
                                         int64_t length, bool finish) {
    if (!state || !mState || state != mState->mDeflate) return 0;
    z_stream& stream = state->mStream;
    const unsigned char* next = static_cast<const unsigned char*>(bytes);
    int64_t remaining = bytes ? length : 0;
    int64_t total = 0;
    do {
        const int64_t piece = remaining < kMaxDeflateInput ? remaining : kMaxDeflateInput;
        remaining -= piece;
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(piece);
        next += piece;
        const int flush = finish && remaining == 0 ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            stream.next_out = state->mOutput;
            stream.avail_out = static_cast<uInt>(kOutputSize);
            const int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) {
                mState->mFailed = true;
                return -total;
            }
            const int64_t produced = static_cast<int64_t>(kOutputSize - stream.avail_out);
            if (produced > 0) {
                const int64_t accepted = sink.Write(state->mOutput, produced);
                if (accepted > 0) total += accepted;
                if (accepted < produced) {
                    mState->mFailed = true;
                    return -total;
                }
            }
            // Go on while deflate filled the whole buffer (more may be
            // pending) or input is left; no progress at all ends the pass.
            if (stream.avail_out != 0 && stream.avail_in == 0) break;
            if (produced == 0 && result == Z_BUF_ERROR) break;
        }
    } while (remaining > 0);
    return total;
}

int64_t FbxArrayCompressor::Compress(FbxDeflateState* state, FbxCompressSink& sink, const void* data,
                                     int32_t count, int32_t valuesPerElement, int32_t stride, int32_t width) {
    if (!mState || !data || count < 1 || !state || state != mState->mDeflate) return 0;
    if (valuesPerElement < 1 || width < 1) return 0;
    const int64_t elementBytes = static_cast<int64_t>(valuesPerElement) * width;
    const unsigned char* element = static_cast<const unsigned char*>(data);

    if (stride == 0 || stride == elementBytes) return DeflateBlock(state, sink, data, elementBytes * count, false);

    int64_t total = 0;
    if (elementBytes < kGatherLimit) {
        // Small elements are gathered side by side, without their gaps.
        unsigned char gather[kGatherSize];
        const int32_t perBlock = static_cast<int32_t>(static_cast<int64_t>(kGatherSize) / elementBytes);
        for (int32_t done = 0; done < count;) {
            const int32_t n = count - done < perBlock ? count - done : perBlock;
            for (int32_t i = 0; i < n; ++i, element += stride)
                std::memcpy(gather + i * elementBytes, element, static_cast<size_t>(elementBytes));
            done += n;
            const int64_t result = DeflateBlock(state, sink, gather, n * elementBytes, false);
            if (mState->mFailed) return result - total;
            total += result;
        }
    } else {
        for (int32_t i = 0; i < count; ++i, element += stride) {
            const int64_t result = DeflateBlock(state, sink, element, elementBytes, false);
            if (mState->mFailed) return result - total;
            total += result;
        }
    }
    return total;
}

int64_t FbxArrayCompressor::Finish(FbxDeflateState* state, FbxCompressSink& sink) {
    if (!state || !mState || state != mState->mDeflate) return 0;
    const int64_t result = DeflateBlock(state, sink, nullptr, 0, true);
    EndDeflate(state);
    return result;
}

int64_t FbxArrayCompressor::CompressArray(FbxCompressSink& sink, const void* data, int32_t count,
                                          int32_t valuesPerElement, int32_t stride, int32_t width) {
    if (!data || count < 1) return 0;
    FbxDeflateState* state = CreateDeflateState();
    if (!state) return 0;
    const int64_t compressed = Compress(state, sink, data, count, valuesPerElement, stride, width);
    if (mState->mFailed) {
        EndDeflate(state);
        return compressed;
    }
    const int64_t finished = Finish(state, sink);
    if (mState->mFailed) return finished - compressed;
    return compressed + finished;
}

// ---------------------------------------------------------------------------
// The workspace and its worker threads.

/// Threads kept from the first split write of a file to its close: each waits
/// for a token of the current job, works on it, and reports that it left it.
struct FbxArrayWorkspace::WorkerPool {
    platform::Thread* mThreads[kMaxWorkers] = {};
    int mStarted = 0;
    platform::Semaphore* mWake = nullptr;  // one count per worker the job takes, or per thread at the end
    platform::Semaphore* mLeft = nullptr;  // one count per worker done with the job
    std::atomic<SplitJob*> mJob{nullptr};
    std::atomic<bool> mStop{false};
};

namespace {

void RunPoolThread(void* argument) {
    FbxArrayWorkspace::WorkerPool& pool = *static_cast<FbxArrayWorkspace::WorkerPool*>(argument);
    for (;;) {
        if (!platform::SemaphoreWait(pool.mWake)) {
            platform::Sleep(0);
            continue;
        }
        if (pool.mStop.load()) return;
        RunJob(*pool.mJob.load());
        (void)platform::SemaphoreRelease(pool.mLeft, 1);  // the maximum is far above the worker count
    }
}

}  // namespace

FbxArrayWorkspace::FbxArrayWorkspace()
    : mCompressors(),
      mLevels(),
      mOutputs(),
      mOutputSizes(),
      mInputs(),
      mInputSizes(),
      mStaging(nullptr),
      mScratch(nullptr),
      mPool(nullptr) {}

FbxArrayWorkspace::~FbxArrayWorkspace() {
    if (mPool) {
        mPool->mStop.store(true);
        if (mPool->mStarted > 0) (void)platform::SemaphoreRelease(mPool->mWake, mPool->mStarted);
        for (int t = 0; t < mPool->mStarted; ++t) (void)platform::ThreadJoin(mPool->mThreads[t]);
        if (mPool->mWake) platform::SemaphoreDestroy(mPool->mWake);
        if (mPool->mLeft) platform::SemaphoreDestroy(mPool->mLeft);
        FbxDestroyAndFree(mPool);
    }
    for (int w = 0; w < kWorkers; ++w) {
        if (mCompressors[w]) libdeflate_free_compressor(mCompressors[w]);
        FbxFree(mInputs[w]);
    }
    for (uint8_t* output : mOutputs) FbxFree(output);
    FbxFree(mStaging);
    FbxFree(mScratch);
}

int FbxArrayWorkspace::StartWorkers(int wanted) {
    if (wanted > kWorkers) wanted = kWorkers;
    if (!mPool) {
        mPool = FbxConstructNew<WorkerPool>();
        if (!mPool) return 0;
        mPool->mWake = platform::SemaphoreCreate(0, INT32_MAX);
        mPool->mLeft = platform::SemaphoreCreate(0, INT32_MAX);
    }
    if (!mPool->mWake || !mPool->mLeft) return 0;
    while (mPool->mStarted < wanted) {
        platform::Thread* thread = platform::ThreadStart(RunPoolThread, mPool);
        if (!thread) break;
        mPool->mThreads[mPool->mStarted++] = thread;
    }
    return mPool->mStarted < wanted ? mPool->mStarted : wanted;
}

uint8_t* FbxArrayWorkspace::Staging() {
    if (!mStaging) mStaging = static_cast<uint8_t*>(FbxMalloc(kOutputSize));
    return mStaging;
}

void* FbxArrayWorkspace::Scratch() {
    if (!mScratch) mScratch = FbxMalloc(static_cast<size_t>(kScratchBytes));
    return mScratch;
}

libdeflate_compressor* FbxArrayWorkspace::Compressor(int index, int level) {
    if (index < 0 || index >= kWorkers) return nullptr;
    if (mCompressors[index] && mLevels[index] != level) {
        libdeflate_free_compressor(mCompressors[index]);
        mCompressors[index] = nullptr;
    }
    if (!mCompressors[index]) {
        mCompressors[index] = libdeflate_alloc_compressor(level);
        mLevels[index] = level;
    }
    return mCompressors[index];
}

namespace {

// A buffer of at least `size` bytes in `slot`, grown by replacing it.
uint8_t* CachedBuffer(uint8_t*& slot, size_t& slotSize, size_t size) {
    if (slot && slotSize >= size) return slot;
    FbxFree(slot);
    slot = static_cast<uint8_t*>(FbxMalloc(size));
    slotSize = slot ? size : 0;
    return slot;
}

}  // namespace

uint8_t* FbxArrayWorkspace::Output(int index, size_t size) {
    if (index < 0 || index >= 2 * kWorkers) return nullptr;
    return CachedBuffer(mOutputs[index], mOutputSizes[index], size);
}

uint8_t* FbxArrayWorkspace::Input(int index, size_t size) {
    if (index < 0 || index >= kWorkers) return nullptr;
    return CachedBuffer(mInputs[index], mInputSizes[index], size);
}

// ---------------------------------------------------------------------------
// Split writes.

int64_t FbxArrayCompressor::SplitBlockBytes(int64_t length) {
    if (length < kSplitThreshold) return length;
    // Mid-sized arrays are cut into up to eight blocks, so that they too are
    // shared among the workers; the cut depends on the length alone.
    const int64_t eighth = (length + kMaxWorkers - 1) / kMaxWorkers;
    int64_t block = (eighth + kMinSplitBlockBytes - 1) / kMinSplitBlockBytes * kMinSplitBlockBytes;
    if (block < kMinSplitBlockBytes) block = kMinSplitBlockBytes;
    return block < kSplitBlockBytes ? block : kSplitBlockBytes;
}

int64_t FbxArrayCompressor::CompressPacked(FbxCompressSink& sink, const void* bytes, int64_t length) {
    if (!bytes || length < 1) return 0;
    const FbxStridedArraySource source(bytes, 1, 1, 1);
    return CompressSource(sink, source, length, 1);
}

int64_t FbxArrayCompressor::CompressSource(FbxCompressSink& sink, const FbxArraySource& source, int64_t values,
                                           int64_t width) {
    if (values < 1 || (width != 1 && width != 2 && width != 4 && width != 8)) return 0;
    if (values > INT64_MAX / width) return 0;
    if (!mState && !SetLevel(kDefaultLevel)) return 0;
    if (mState->mDeflate) return 0;
    const int64_t length = values * width;
    const uint8_t* packed = static_cast<const uint8_t*>(source.Packed());
    FbxArrayWorkspace own;
    FbxArrayWorkspace& workspace = mWorkspace ? *mWorkspace : own;

    if (gZlibOnly.load()) {
        // The baseline: zlib's streaming deflate on this thread, through the
        // scratch buffer for values that are not packed.
        void* run = packed ? nullptr : workspace.Scratch();
        if (!packed && !run) {
            mOutOfMemory = true;
            mState->mFailed = true;
            return 0;
        }
        FbxDeflateState* state = CreateDeflateState();
        if (!state) return 0;
        int64_t total = 0;
        if (packed) {
            total = DeflateBlock(state, sink, packed, length, false);
        } else {
            const int64_t perRun = FbxArrayWorkspace::kScratchBytes / width;
            for (int64_t first = 0; first < values && !mState->mFailed; first += perRun) {
                const int64_t n = values - first < perRun ? values - first : perRun;
                source.Fill(first, n, run);
                const int64_t result = DeflateBlock(state, sink, run, n * width, false);
                total = mState->mFailed ? result - total : total + result;
            }
        }
        if (mState->mFailed) {
            EndDeflate(state);
            return total;
        }
        const int64_t finished = Finish(state, sink);
        return mState->mFailed ? finished - total : total + finished;
    }

    const int level = mState->mLevel;
    const int bufferLevel = BufferLevel(level);
    BlockSlot slots[2 * kMaxWorkers];
    SplitJob job{};
    job.mData = packed;
    job.mSource = &source;
    job.mWidth = width;
    job.mLength = length;
    job.mSlots = slots;
    job.mBlockBytes = static_cast<size_t>(SplitBlockBytes(length));
    job.mBlocks = (length + static_cast<int64_t>(job.mBlockBytes) - 1) / static_cast<int64_t>(job.mBlockBytes);
    // Room for the compressed form, the stored fallback and the chaining.
    const size_t stored = job.mBlockBytes + 5 * (job.mBlockBytes / kStoredPiece + 1);
    const size_t bound = libdeflate_deflate_compress_bound(nullptr, job.mBlockBytes);
    job.mCapacity = (bound > stored ? bound : stored) + kChainRoom;

    int workers = job.mBlocks == 1 ? 1 : ResolvedWorkers();
    if (workers > kMaxWorkers) workers = kMaxWorkers;
    if (workers > job.mBlocks) workers = static_cast<int>(job.mBlocks);
    const int64_t perWorker = (bufferLevel <= 1 ? kCompressorBytesFast : kCompressorBytes) +
                              2 * static_cast<int64_t>(job.mCapacity) +
                              (packed ? 0 : static_cast<int64_t>(job.mBlockBytes));
    while (workers > 1 && workers * perWorker > kSplitMemoryBudget) --workers;

    // Each worker's compressor, input and two block buffers (one for a single
    // worker); a part of them missing leaves fewer workers, none at all fails.
    uint8_t* staging = workspace.Staging();
    int ready = 0;
    for (int w = 0; staging && w < workers && w < kMaxWorkers; ++w) {
        job.mCompressors[w] = workspace.Compressor(w, bufferLevel);
        job.mInputs[w] = packed ? nullptr : workspace.Input(w, job.mBlockBytes);
        if (!job.mCompressors[w] || (!packed && !job.mInputs[w])) break;
        const int perWorkerSlots = workers == 1 ? 1 : 2;
        bool slotted = true;
        for (int k = 0; k < perWorkerSlots && slotted; ++k) {
            slots[2 * w + k].mOutput = workspace.Output(2 * w + k, job.mCapacity);
            slotted = slots[2 * w + k].mOutput != nullptr;
        }
        if (!slotted) break;
        ready = w + 1;
    }
    if (ready == 0) {
        mOutOfMemory = true;
        mState->mFailed = true;
        return 0;
    }
    workers = ready;

    // The pool's threads, one fewer than the workers since this thread
    // compresses too, and the job's counts; short of them, this thread does
    // it all.
    int helpers = workers > 1 ? workspace.StartWorkers(workers - 1) : 0;
    if (helpers > 0) {
        job.mFree = platform::SemaphoreCreate(0, INT32_MAX);
        job.mDone = platform::SemaphoreCreate(0, INT32_MAX);
        if (!job.mFree || !job.mDone) helpers = 0;
    }
    // The pool's workers take shares 0 to helpers - 1, this thread the next.
    const int share = helpers;
    job.mSlotCount = helpers > 0 ? 2 * (helpers + 1) : 1;
    for (int64_t i = 0; i < job.mSlotCount; ++i) slots[i].mHeld.store(-1);
    FbxArrayWorkspace::WorkerPool* pool = helpers > 0 ? workspace.mPool : nullptr;
    if (pool) {
        pool->mJob.store(&job);
        (void)platform::SemaphoreRelease(pool->mWake, helpers);
        (void)platform::SemaphoreRelease(job.mFree, static_cast<int32_t>(job.mSlotCount));
    }

    // The output goes to the sink in whole chunks, as the streaming path
    // hands it out, whatever the block sizes.
    int64_t total = 0;
    bool failed = false;
    size_t staged = 0;
    auto flush = [&] {
        if (failed || staged == 0) return;
        const int64_t accepted = sink.Write(staging, static_cast<int64_t>(staged));
        if (accepted > 0) total += accepted;
        if (accepted < static_cast<int64_t>(staged)) failed = true;
        staged = 0;
    };
    auto emit = [&](const uint8_t* out, size_t size) {
        while (size > 0 && !failed) {
            const size_t room = kOutputSize - staged;
            const size_t piece = size < room ? size : room;
            std::memcpy(staging + staged, out, piece);
            staged += piece;
            out += piece;
            size -= piece;
            if (staged == kOutputSize) flush();
        }
    };

    uint8_t header[2];
    ZlibHeader(level, header);
    emit(header, 2);
    uLong adler = adler32(0L, Z_NULL, 0);
    for (int64_t index = 0; index < job.mBlocks && !failed; ++index) {
        BlockSlot& slot = slots[index % job.mSlotCount];
        if (pool) {
            while (slot.mHeld.load(std::memory_order_acquire) != index) {
                // Rather than wait, this thread compresses a block no worker
                // has taken, in a slot that is free: it takes a count as they do.
                if (job.mNext.load() < job.mBlocks && platform::SemaphoreTryWait(job.mFree)) {
                    const int64_t taken = job.mNext.fetch_add(1);
                    if (taken >= job.mBlocks) {
                        (void)platform::SemaphoreRelease(job.mFree, 1);  // the count just taken
                        continue;
                    }
                    BlockSlot& into = slots[taken % job.mSlotCount];
                    CompressBlock(job, share, taken, into);
                    into.mHeld.store(taken, std::memory_order_release);
                    continue;
                }
                if (!platform::SemaphoreWait(job.mDone)) platform::Sleep(0);
            }
        } else {
            CompressBlock(job, 0, index, slot);
        }
        emit(slot.mOutput, slot.mSize);
        const int64_t offset = index * static_cast<int64_t>(job.mBlockBytes);
        const int64_t blockLength =
            job.mLength - offset < static_cast<int64_t>(job.mBlockBytes) ? job.mLength - offset
                                                                         : static_cast<int64_t>(job.mBlockBytes);
        adler = adler32_combine(adler, slot.mAdler, static_cast<z_off_t>(blockLength));
        if (pool) (void)platform::SemaphoreRelease(job.mFree, 1);
    }
    if (!failed) {
        const uint8_t trailer[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                    static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
        emit(trailer, 4);
        flush();
    }
    if (pool) {
        // Every worker that took the job leaves it before its counts go.
        if (failed) {
            job.mAbort.store(true);
            (void)platform::SemaphoreRelease(job.mFree, helpers);
        }
        for (int left = 0; left < helpers;)
            if (platform::SemaphoreWait(pool->mLeft)) ++left;
            else platform::Sleep(0);
        pool->mJob.store(nullptr);
    }
    if (job.mFree) platform::SemaphoreDestroy(job.mFree);
    if (job.mDone) platform::SemaphoreDestroy(job.mDone);
    if (failed) {
        mState->mFailed = true;
        return -total;
    }
    return total;
}

}  // namespace orvan
