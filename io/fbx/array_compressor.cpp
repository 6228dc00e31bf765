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
    std::atomic<int64_t> mNext;
    std::atomic<bool> mAbort;
    platform::Semaphore* mFree;  // one count per slot that may be filled
    platform::Semaphore* mDone;  // one count per block finished
};

struct SplitWorker {
    SplitJob* mJob;
    libdeflate_compressor* mCompressor;
    uint8_t* mInput;  // a block's values filled from the source
    platform::Thread* mThread;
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

// Compresses block `index` into `slot`: a final block for the last one, a
// byte-aligned open piece for the others.
void CompressBlock(const SplitJob& job, const SplitWorker& worker, int64_t index, BlockSlot& slot) {
    libdeflate_compressor* compressor = worker.mCompressor;
    const int64_t offset = index * static_cast<int64_t>(job.mBlockBytes);
    const int64_t rest = job.mLength - offset;
    const size_t length = rest < static_cast<int64_t>(job.mBlockBytes) ? static_cast<size_t>(rest) : job.mBlockBytes;
    const uint8_t* in = job.mData ? job.mData + offset : worker.mInput;
    // Blocks are whole multiples of every value width.
    if (!job.mData)
        job.mSource->Fill(offset / job.mWidth, static_cast<int64_t>(length) / job.mWidth, worker.mInput);
    const bool last = index + 1 == job.mBlocks;
    size_t produced = libdeflate_deflate_compress(compressor, in, length, slot.mOutput, job.mCapacity - kChainRoom);
    bool done = produced != 0;
    if (done && !last) done = FbxDeflateMakeNonFinal(slot.mOutput, &produced, job.mCapacity);
    if (!done) produced = StoreBlock(in, length, last, slot.mOutput);
    slot.mSize = produced;
    slot.mAdler = libdeflate_adler32(1, in, length);
}

void RunWorker(void* argument) {
    SplitWorker* worker = static_cast<SplitWorker*>(argument);
    SplitJob& job = *worker->mJob;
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
        CompressBlock(job, *worker, index, slot);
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
// The workspace.

FbxArrayWorkspace::FbxArrayWorkspace()
    : mCompressors(),
      mLevels(),
      mOutputs(),
      mOutputSizes(),
      mInputs(),
      mInputSizes(),
      mStaging(nullptr),
      mScratch(nullptr) {}

FbxArrayWorkspace::~FbxArrayWorkspace() {
    for (int w = 0; w < kWorkers; ++w) {
        if (mCompressors[w]) libdeflate_free_compressor(mCompressors[w]);
        FbxFree(mInputs[w]);
    }
    for (uint8_t* output : mOutputs) FbxFree(output);
    FbxFree(mStaging);
    FbxFree(mScratch);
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

namespace {

/// The threads of one split write and the workspace shares they use (the
/// caller's, else one of its own), released by its destructor, which joins
/// every thread that was started.
class SplitWrite {
public:
    explicit SplitWrite(FbxArrayWorkspace* workspace) : mWorkspace(workspace ? workspace : &mOwn) {}
    ~SplitWrite() { Release(); }
    SplitWrite(const SplitWrite&) = delete;
    SplitWrite& operator=(const SplitWrite&) = delete;

    SplitJob mJob{};
    SplitWorker mWorkers[kMaxWorkers]{};
    int mWorkerCount = 0;
    uint8_t* mStaging = nullptr;

    // Compressors, input and block buffers for `workers` workers; false when
    // not even one worker's share could be had.
    bool Allocate(int workers, int level, int64_t slotsPerWorker) {
        if (workers > kMaxWorkers) workers = kMaxWorkers;
        mStaging = mWorkspace->Staging();
        if (!mStaging) return false;
        for (int w = 0; w < workers; ++w) {
            SplitWorker& worker = mWorkers[w];
            worker.mJob = &mJob;
            worker.mCompressor = mWorkspace->Compressor(w, level);
            worker.mInput = mJob.mData ? nullptr : mWorkspace->Input(w, mJob.mBlockBytes);
            if (!worker.mCompressor || (!mJob.mData && !worker.mInput)) break;
            mWorkerCount = w + 1;
        }
        if (mWorkerCount == 0) return false;
        // A worker's two slots are 2w and 2w + 1.
        for (int64_t i = 0; i < static_cast<int64_t>(mWorkerCount) * slotsPerWorker; ++i) {
            mJob.mSlots[i].mOutput = mWorkspace->Output(static_cast<int>(i), mJob.mCapacity);
            if (!mJob.mSlots[i].mOutput) break;
            mJob.mSlots[i].mHeld.store(-1);
            mJob.mSlotCount = i + 1;
        }
        if (mJob.mSlotCount == 0) return false;
        // A part of the workers' share missing: the write goes on one thread.
        if (mWorkerCount < workers || mJob.mSlotCount < mWorkerCount * slotsPerWorker) {
            mWorkerCount = 1;
            mJob.mSlotCount = 1;
        }
        return true;
    }

    void Release() {
        for (int w = 0; w < mWorkerCount; ++w) {
            (void)platform::ThreadJoin(mWorkers[w].mThread);  // null-safe
            mWorkers[w].mThread = nullptr;
        }
        if (mJob.mFree) platform::SemaphoreDestroy(mJob.mFree);
        if (mJob.mDone) platform::SemaphoreDestroy(mJob.mDone);
        mJob.mFree = mJob.mDone = nullptr;
    }

    BlockSlot mSlots[2 * kMaxWorkers]{};

private:
    FbxArrayWorkspace mOwn;
    FbxArrayWorkspace* mWorkspace;
};

}  // namespace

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

    if (gZlibOnly.load()) {
        // The baseline: zlib's streaming deflate on this thread, through the
        // scratch buffer for values that are not packed.
        FbxArrayWorkspace own;
        void* run = packed ? nullptr : (mWorkspace ? mWorkspace : &own)->Scratch();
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
    SplitWrite write(mWorkspace);
    SplitJob& job = write.mJob;
    job.mData = packed;
    job.mSource = &source;
    job.mWidth = width;
    job.mLength = length;
    job.mSlots = write.mSlots;
    job.mBlocks = length < kSplitThreshold ? 1 : (length + kSplitBlockBytes - 1) / kSplitBlockBytes;
    job.mBlockBytes = static_cast<size_t>(job.mBlocks == 1 ? length : kSplitBlockBytes);
    // Room for the compressed form, the stored fallback and the chaining.
    const size_t stored = job.mBlockBytes + 5 * (job.mBlockBytes / kStoredPiece + 1);
    const size_t bound = libdeflate_deflate_compress_bound(nullptr, job.mBlockBytes);
    job.mCapacity = (bound > stored ? bound : stored) + kChainRoom;

    int workers = job.mBlocks == 1 ? 1 : ResolvedWorkers();
    if (workers > job.mBlocks) workers = static_cast<int>(job.mBlocks);
    const int64_t slotsPerWorker = workers == 1 ? 1 : 2;
    const int bufferLevel = BufferLevel(level);
    const int64_t perWorker = (bufferLevel <= 1 ? kCompressorBytesFast : kCompressorBytes) +
                              slotsPerWorker * static_cast<int64_t>(job.mCapacity) +
                              (packed ? 0 : static_cast<int64_t>(job.mBlockBytes));
    while (workers > 1 && workers * perWorker > kSplitMemoryBudget) --workers;

    if (!write.Allocate(workers, bufferLevel, slotsPerWorker)) {
        mOutOfMemory = true;
        mState->mFailed = true;
        return 0;
    }

    if (write.mWorkerCount > 1) {
        job.mFree = platform::SemaphoreCreate(0, INT32_MAX);
        job.mDone = platform::SemaphoreCreate(0, INT32_MAX);
        bool started = job.mFree && job.mDone;
        for (int w = 0; started && w < write.mWorkerCount; ++w) {
            write.mWorkers[w].mThread = platform::ThreadStart(RunWorker, &write.mWorkers[w]);
            if (!write.mWorkers[w].mThread) started = false;
        }
        if (!started) {
            // A thread that did not start: the started ones are sent home
            // before any block was handed out, and this thread does it all.
            if (job.mFree) {
                job.mAbort.store(true);
                (void)platform::SemaphoreRelease(job.mFree, write.mWorkerCount);
            }
            for (int w = 0; w < write.mWorkerCount; ++w) {
                (void)platform::ThreadJoin(write.mWorkers[w].mThread);
                write.mWorkers[w].mThread = nullptr;
            }
            job.mAbort.store(false);
            write.mWorkerCount = 1;
            job.mSlotCount = 1;
        } else {
            (void)platform::SemaphoreRelease(job.mFree, static_cast<int32_t>(job.mSlotCount));
        }
    }
    const bool threaded = write.mWorkerCount > 1;

    // The output goes to the sink in whole chunks, as the streaming path
    // hands it out, whatever the block sizes.
    int64_t total = 0;
    bool failed = false;
    size_t staged = 0;
    auto flush = [&] {
        if (failed || staged == 0) return;
        const int64_t accepted = sink.Write(write.mStaging, static_cast<int64_t>(staged));
        if (accepted > 0) total += accepted;
        if (accepted < static_cast<int64_t>(staged)) failed = true;
        staged = 0;
    };
    auto emit = [&](const uint8_t* out, size_t size) {
        while (size > 0 && !failed) {
            const size_t room = kOutputSize - staged;
            const size_t piece = size < room ? size : room;
            std::memcpy(write.mStaging + staged, out, piece);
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
        BlockSlot& slot = job.mSlots[index % job.mSlotCount];
        if (threaded) {
            while (slot.mHeld.load(std::memory_order_acquire) != index)
                if (!platform::SemaphoreWait(job.mDone)) platform::Sleep(0);
        } else {
            CompressBlock(job, write.mWorkers[0], index, slot);
        }
        emit(slot.mOutput, slot.mSize);
        const int64_t offset = index * static_cast<int64_t>(job.mBlockBytes);
        const int64_t blockLength =
            job.mLength - offset < static_cast<int64_t>(job.mBlockBytes) ? job.mLength - offset
                                                                         : static_cast<int64_t>(job.mBlockBytes);
        adler = adler32_combine(adler, slot.mAdler, static_cast<z_off_t>(blockLength));
        if (threaded) (void)platform::SemaphoreRelease(job.mFree, 1);
    }
    if (threaded && failed) {
        job.mAbort.store(true);
        (void)platform::SemaphoreRelease(job.mFree, write.mWorkerCount);
    }
    if (!failed) {
        const uint8_t trailer[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                    static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
        emit(trailer, 4);
        flush();
    }
    write.Release();
    if (failed) {
        mState->mFailed = true;
        return -total;
    }
    return total;
}

}  // namespace orvan
