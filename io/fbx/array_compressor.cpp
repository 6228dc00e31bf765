/*
 * Turns arrays of values into zlib streams and hands the bytes to a sink. One path keeps a single
 * zlib stream open: CreateDeflateState, then Compress as often as needed, then Finish;
 * CompressArray runs that sequence in one call. The other, CompressSource, cuts a whole array into
 * pieces, deflates them on the workspace's workers or on the calling thread, and writes header,
 * pieces in order and checksum itself, unless a global switch sends it to zlib. Both share one
 * state record with the level, the open stream and a failure flag, and a failure makes the
 * returned byte count zero or negative.
 */
#include "io/fbx/array_compressor.h"

#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "core/alloc.h"
#include "core/platform/posix_sync.h"
#include "io/fbx/array_source.h"
#include "io/fbx/array_workspace.h"
#include "io/fbx/deflate_piece.h"
#include "io/field_stream.h"

namespace orvan {

namespace {

constexpr size_t kOutputSize = 0x10000;
// Must stay at least as large as kGatherLimit, or an element below that limit might not fit the
// gather buffer and a block would hold no element at all.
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

// 0 means that the hardware's thread count decides; see ResolvedWorkers.
std::atomic<int> gWorkers{0};
std::atomic<bool> gZlibOnly{false};

// Both the set and the hardware count are capped at kMaxWorkers, so a setting of 20 gives 8.
int ResolvedWorkers() {
    const int set = gWorkers.load();
    if (set > 0) return set < kMaxWorkers ? set : kMaxWorkers;
    const int hardware = platform::HardwareThreadCount();
    return hardware < kMaxWorkers ? hardware : kMaxWorkers;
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

// Made by the first SetLevel and freed by Release. mDeflate is null while no stream is open.
// mFailed stays set across later arrays until Release drops the record.
struct FbxArrayCompressor::StateRecord {
    FbxDeflateState* mDeflate;
    int32_t mLevel;
    bool mFailed;
};

FbxCompressSink::~FbxCompressSink() = default;

// A missing stream accepts nothing, which the compressor sees as a short write and therefore as a
// failure.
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
    // The product is formed in 64 bits, since a large count times the element size would overflow
    // an int32_t.
    return static_cast<int64_t>(count) * valuesPerElement * width >= kMinimumBytes;
}

// Also creates the state record, so other methods call it when there is none yet. False means only
// that the record could not be allocated.
bool FbxArrayCompressor::SetLevel(int level) {
    if (!mState) {
        mState = static_cast<StateRecord*>(FbxMalloc(sizeof(StateRecord)));
        if (!mState) {
            mOutOfMemory = true;
            return false;
        }
        *mState = StateRecord{nullptr, kDefaultLevel, false};
    }
    // The cast turns negative levels into huge numbers, so one comparison covers both ends: -1 and
    // 10 leave the level as it was. A stream that is already open keeps the level it was started
    // with.
    if (static_cast<unsigned>(level) <= 9u) mState->mLevel = level;
    return true;
}

int FbxArrayCompressor::GetLevel() const { return mState ? mState->mLevel : kDefaultLevel; }

bool FbxArrayCompressor::Failed() const { return mState && mState->mFailed; }

// Opens the one stream a compressor may have at a time; null when one is open already. The
// compressor keeps ownership, and Finish, EndDeflate or Release frees the state.
FbxDeflateState* FbxArrayCompressor::CreateDeflateState() {
    if (!mState && !SetLevel(kDefaultLevel)) return nullptr;
    if (mState->mDeflate) return nullptr;
    FbxDeflateState* state = static_cast<FbxDeflateState*>(FbxCalloc(1, sizeof(FbxDeflateState)));
    if (!state) {
        mOutOfMemory = true;
        return nullptr;
    }
    // deflateInit reads these three fields, so they have to be set before it.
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

// A pointer other than the open stream's is ignored, so a stale state is not ended twice.
// deflateEnd comes first because the stream it cleans up lies inside the block freed next.
void FbxArrayCompressor::EndDeflate(FbxDeflateState* state) {
    if (!state || !mState || state != mState->mDeflate) return;
    deflateEnd(&state->mStream);
    FbxFree(state);
    mState->mDeflate = nullptr;
}

// Back to the state after construction: the level returns to the default and both failure marks
// are gone. The workspace is the caller's and stays attached.
void FbxArrayCompressor::Release() {
    mOutOfMemory = false;
    if (!mState) return;
    EndDeflate(mState->mDeflate);
    FbxFree(mState);
    mState = nullptr;
}

// Feeds bytes to the open stream and passes on whatever zlib gives out. Zero is a normal answer
// without `finish`, because zlib may hold small input back. On failure the accepted byte count
// comes back negated; it can be zero, so Failed tells the two cases apart.
int64_t FbxArrayCompressor::DeflateBlock(FbxDeflateState* state, FbxCompressSink& sink, const void* bytes,
                                         int64_t length, bool finish) {
    if (!state || !mState || state != mState->mDeflate) return 0;
    z_stream& stream = state->mStream;
    const unsigned char* next = static_cast<const unsigned char*>(bytes);
    int64_t remaining = bytes ? length : 0;
    int64_t total = 0;
    // The body runs once even for no input: Finish passes null and relies on that pass to send
    // Z_FINISH.
    do {
        const int64_t piece = remaining < kMaxDeflateInput ? remaining : kMaxDeflateInput;
        remaining -= piece;
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(piece);
        next += piece;
        // Z_FINISH goes with the last piece only. An input of 2.5 GiB is fed as 1, 1 and 0.5 GiB,
        // and the stream may end just with the third.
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
                // Bytes taken in a short write still count, so that the negated total tells how
                // much reached the sink.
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

// Adds one array to the open stream without ending it; Finish has to follow. `stride` is the
// distance in bytes from one element to the next, and 0 means packed.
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
        // Whole elements only: with 12 bytes each, 341 fit and a block carries 4092 bytes.
        // Elements here are under 1024 bytes, so at least four fit.
        const int32_t perBlock = static_cast<int32_t>(static_cast<int64_t>(kGatherSize) / elementBytes);
        for (int32_t done = 0; done < count;) {
            const int32_t n = count - done < perBlock ? count - done : perBlock;
            for (int32_t i = 0; i < n; ++i, element += stride)
                std::memcpy(gather + i * elementBytes, element, static_cast<size_t>(elementBytes));
            done += n;
            const int64_t result = DeflateBlock(state, sink, gather, n * elementBytes, false);
            // `result` is already negated on failure, so the earlier total is subtracted: 100
            // bytes before and -20 now give -120.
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

// Flushes what zlib still holds, ends the stream and frees the state even when the flush failed.
// The state pointer is invalid afterwards.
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
    // Finish has ended the stream already, so nothing is left to free here.
    if (mState->mFailed) return finished - compressed;
    return compressed + finished;
}

// ---------------------------------------------------------------------------
// Whole arrays in pieces.

int64_t FbxArrayCompressor::SplitBlockBytes(int64_t length) { return FbxArrayPieceBytes(length); }

// Treats the bytes as values of width 1, so the length is also the number of values.
int64_t FbxArrayCompressor::CompressPacked(FbxCompressSink& sink, const void* bytes, int64_t length) {
    if (!bytes || length < 1) return 0;
    const FbxStridedArraySource source(bytes, 1, 1, 1);
    return CompressSource(sink, source, length, 1);
}

int64_t FbxArrayCompressor::CompressZlib(FbxCompressSink& sink, const FbxArraySource& source, int64_t values,
                                         int64_t width, FbxArrayWorkspace& workspace) {
    // The baseline: zlib's streaming deflate on this thread, through the
    // scratch buffer for values that are not packed.
    const uint8_t* packed = static_cast<const uint8_t*>(source.Packed());
    // Packed values are read in place, so the scratch buffer is needed only for the others.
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
        total = DeflateBlock(state, sink, packed, values * width, false);
    } else if (!mState->mFailed) {
        FbxFillInRuns(source, values, width, run, FbxArrayWorkspace::kScratchBytes,
                      [&](int64_t, int64_t n, const uint8_t* bytes) {
                          const int64_t result = DeflateBlock(state, sink, bytes, n * width, false);
                          // Once a run fails the total turns negative, and the lambda answers
                          // false so that no further run is added to it. The exit below can then
                          // return it as it is.
                          total = mState->mFailed ? result - total : total + result;
                          return !mState->mFailed;
                      });
    }
    if (mState->mFailed) {
        EndDeflate(state);
        return total;
    }
    const int64_t finished = Finish(state, sink);
    return mState->mFailed ? finished - total : total + finished;
}

namespace {

/// The zlib stream of one array on its way to a sink, in whole chunks of at
/// most 64 KiB as the streaming path hands them out, whatever the pieces'
/// sizes.
class StagedOutput {
public:
    // `staging` must hold kOutputSize bytes and outlive this object, which does not own it.
    StagedOutput(FbxCompressSink& sink, uint8_t* staging) : mSink(sink), mStaging(staging) {}
    void Emit(const uint8_t* bytes, size_t size) {
        // Fills the chunk up before it is sent. After the 2 header bytes, a piece of 70000 bytes
        // puts 65534 into the first chunk and leaves 4466 staged for the next.
        while (size > 0 && !mFailed) {
            const size_t room = kOutputSize - mStaged;
            const size_t piece = size < room ? size : room;
            std::memcpy(mStaging + mStaged, bytes, piece);
            mStaged += piece;
            bytes += piece;
            size -= piece;
            if (mStaged == kOutputSize) Flush();
        }
    }
    // Also sends a partly filled chunk, so the caller runs it once at the very end. After a short
    // write nothing more goes to the sink.
    void Flush() {
        if (mFailed || mStaged == 0) return;
        const int64_t accepted = mSink.Write(mStaging, static_cast<int64_t>(mStaged));
        if (accepted > 0) mTotal += accepted;
        if (accepted < static_cast<int64_t>(mStaged)) mFailed = true;
        mStaged = 0;
    }
    bool Failed() const { return mFailed; }
    int64_t Total() const { return mTotal; }

private:
    FbxCompressSink& mSink;
    uint8_t* mStaging;
    size_t mStaged = 0;
    int64_t mTotal = 0;
    bool mFailed = false;
};

}  // namespace

int64_t FbxArrayCompressor::CompressSource(FbxCompressSink& sink, const FbxArraySource& source, int64_t values,
                                           int64_t width) {
    if (values < 1 || (width != 1 && width != 2 && width != 4 && width != 8)) return 0;
    // Keeps values * width below within 64 bits.
    if (values > INT64_MAX / width) return 0;
    if (!mState && !SetLevel(kDefaultLevel)) return 0;
    // A stream opened by CreateDeflateState must be finished first; its output and this array's
    // would otherwise mix in the sink.
    if (mState->mDeflate) return 0;
    FbxArrayWorkspace own;
    FbxArrayWorkspace& workspace = mWorkspace ? *mWorkspace : own;
    if (gZlibOnly.load()) return CompressZlib(sink, source, values, width, workspace);

    const int level = mState->mLevel;
    const uint8_t* packed = static_cast<const uint8_t*>(source.Packed());
    const int64_t length = values * width;
    // Rounded down to whole values, so that no value is split between two pieces.
    const int64_t perPiece = FbxArrayPieceBytes(length) / width;
    // Rounded up: 10 values at 4 per piece make 3 pieces, the last with 2 values.
    const int64_t pieces = (values + perPiece - 1) / perPiece;
    const size_t pieceBytes = static_cast<size_t>(perPiece * width);

    // Several pieces go to the workers when there are workers and nothing
    // else of theirs is in flight; otherwise this thread does them in turn.
    const int workers = pieces > 1 ? ResolvedWorkers() : 1;
    // The order matters: workers are started only once the workspace is known to be idle. When a
    // step fails, the serial path below takes over.
    bool parallel = workers > 1 && workspace.Outstanding() == 0 && workspace.StartWorkers(workers) > 0 &&
                    workspace.PrepareLevel(level);
    FbxDeflatePieceCompressor* compressor = nullptr;
    uint8_t* input = nullptr;
    uint8_t* output = nullptr;
    if (!parallel) {
        compressor = workspace.OwnCompressor(level);
        input = packed ? nullptr : workspace.OwnInput(pieceBytes);
        output = workspace.OwnOutput(FbxDeflatePieceCompressor::Bound(pieceBytes));
    }
    uint8_t* staging = static_cast<uint8_t*>(workspace.Scratch());
    // Checked before anything is emitted, so a lack of memory leaves the sink untouched and the
    // answer is 0.
    if (!staging || (!parallel && (!compressor || !output || (!packed && !input)))) {
        mOutOfMemory = true;
        mState->mFailed = true;
        return 0;
    }

    StagedOutput out(sink, static_cast<uint8_t*>(staging));
    uint8_t header[2];
    FbxZlibHeader(level, header);
    out.Emit(header, 2);
    // 1 is the Adler-32 of no bytes, the start value to which each piece's checksum is joined.
    uint32_t adler = 1;
    // The piece keeps pointers to the caller's source and data, so this method must not return
    // while a queued piece is still being worked on.
    auto setTask = [&](FbxArrayPiece& piece, int64_t k) {
        piece.mSource = &source;
        piece.mPacked = packed;
        piece.mWidth = width;
        piece.mFirst = k * perPiece;
        piece.mCount = values - piece.mFirst < perPiece ? values - piece.mFirst : perPiece;
        piece.mLast = k + 1 == pieces;
        piece.mFormat = nullptr;
        piece.mCopy = false;
        piece.mValuesPerElement = 1;
    };
    if (parallel) {
        // Sequence numbers run on across arrays in a shared workspace, so this array's pieces are
        // counted from here.
        const int64_t first = workspace.Queued();
        int64_t queued = 0;
        for (int64_t emitted = 0; emitted < pieces; ++emitted) {
            // Queues ahead as far as slots are free. Each Release below frees a slot, which the
            // next round can fill, so an array may have more pieces than the workspace has slots.
            for (; queued < pieces && !out.Failed() && workspace.SlotFree(first + queued); ++queued) {
                setTask(workspace.Piece(first + queued), queued);
                workspace.Queue(first + queued);
            }
            // After a failure the pieces in flight are still waited for.
            if (emitted >= queued) break;
            const int64_t sequence = first + emitted;
            // Waits in sequence order, whichever piece is done first, because the pieces must
            // follow each other in the stream.
            workspace.WaitDone(sequence);
            FbxArrayPiece& piece = workspace.Piece(sequence);
            out.Emit(piece.mOutput, piece.mSize);
            // The checksum covers the uncompressed bytes, hence the piece's input length and not
            // mSize.
            adler = FbxAdler32Combine(adler, piece.mAdler, piece.mCount * width);
            // Only after Emit has copied the output, since the slot may be reused from here on.
            workspace.Release(sequence);
        }
    } else {
        FbxArrayPiece piece{};
        for (int64_t k = 0; k < pieces && !out.Failed(); ++k) {
            setTask(piece, k);
            const size_t bytes = static_cast<size_t>(piece.mCount * width);
            const uint8_t* in = packed ? packed + piece.mFirst * width : input;
            if (!packed) source.Fill(piece.mFirst, piece.mCount, input);
            out.Emit(output, compressor->Compress(in, bytes, piece.mLast, output));
            adler = FbxAdler32Combine(adler, FbxAdler32(1, in, bytes), static_cast<int64_t>(bytes));
        }
    }
    if (!out.Failed()) {
        // The zlib format ends with the checksum, highest byte first: 0x01020304 is written as 1,
        // 2, 3, 4.
        const uint8_t trailer[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                    static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
        out.Emit(trailer, 4);
        out.Flush();
    }
    // Asked again because the last Flush can fail too.
    if (out.Failed()) {
        mState->mFailed = true;
        return -out.Total();
    }
    return out.Total();
}

}  // namespace orvan
