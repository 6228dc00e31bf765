#include "io/fbx/array_compressor.h"

#include <zlib.h>

#include <cstddef>
#include <cstring>

#include "core/alloc.h"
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

}  // namespace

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

FbxArrayCompressor::FbxArrayCompressor() : mState(nullptr), mOutOfMemory(false) {}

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

}  // namespace orvan
