#pragma once

#include <cstddef>
#include <cstdint>

struct libdeflate_compressor;

namespace orvan {

class FbxArraySource;
class FbxFieldStream;
struct FbxDeflateState;

/// Where the array compressor sends its output, one chunk at a time.
class FbxCompressSink {
public:
    virtual ~FbxCompressSink();
    /// The number of bytes accepted; fewer than `length` stops the compression.
    virtual int64_t Write(const void* bytes, int64_t length) = 0;
};

/// The sink of the array writer: forwards to the file's stream, which it borrows.
class FbxStreamCompressSink : public FbxCompressSink {
public:
    explicit FbxStreamCompressSink(FbxFieldStream* stream) : mStream(stream) {}
    int64_t Write(const void* bytes, int64_t length) override;

private:
    FbxFieldStream* mStream;
};

/// The worker threads a split array may use. 0 (the default) takes
/// min(hardware threads, 8); other values are capped at 8. A kit-internal
/// setting for the tests and the benchmark: the bytes written never depend
/// on it.
void FbxSetArrayCompressWorkers(int workers);
/// The count a split write uses now, 1 to 8.
int FbxGetArrayCompressWorkers();
/// The benchmark's baseline: packed arrays go through zlib on the calling
/// thread as strided ones do. Off by default.
void FbxSetArrayCompressZlibOnly(bool zlibOnly);
bool FbxGetArrayCompressZlibOnly();

/// The compressors and buffers the compressed arrays of one file share, so
/// that an array does not make (and fault in) its own: kept from the first
/// array that needs them until the file closes. What it holds stays within
/// the memory budget of a split write.
class FbxArrayWorkspace {
public:
    /// The size of the scratch buffer values made on demand go through.
    static constexpr int64_t kScratchBytes = 64 * 1024;

    FbxArrayWorkspace();
    ~FbxArrayWorkspace();
    FbxArrayWorkspace(const FbxArrayWorkspace&) = delete;
    FbxArrayWorkspace& operator=(const FbxArrayWorkspace&) = delete;

    /// kScratchBytes bytes; null when memory runs out.
    void* Scratch();
    /// Compressor `index` (0 to 7) for the buffer level `level`; a cached one
    /// of another level is replaced. Null when memory runs out.
    libdeflate_compressor* Compressor(int index, int level);
    /// Block buffer `index` (0 to 15) of at least `size` bytes, and worker
    /// `index`'s (0 to 7) input buffer; a smaller cached one is replaced.
    uint8_t* Output(int index, size_t size);
    uint8_t* Input(int index, size_t size);
    /// The 64 KiB the joined stream goes to the sink through.
    uint8_t* Staging();
    /// Starts worker threads until `wanted` (at most 8) run; the number that
    /// do. They wait between arrays and are joined when the workspace goes.
    int StartWorkers(int wanted);

    struct WorkerPool;

private:
    friend class FbxArrayCompressor;
    static constexpr int kWorkers = 8;
    libdeflate_compressor* mCompressors[kWorkers];
    int mLevels[kWorkers];
    uint8_t* mOutputs[2 * kWorkers];
    size_t mOutputSizes[2 * kWorkers];
    uint8_t* mInputs[kWorkers];
    size_t mInputSizes[kWorkers];
    uint8_t* mStaging;
    void* mScratch;
    WorkerPool* mPool;
};

/// Deflates one array into a zlib stream (RFC 1950), taking the values
/// straight from the caller's memory, packed or strided, and handing each
/// output chunk of at most 64 KiB to a sink. One compressor per array: the
/// state record and the deflate state are released when it goes out of
/// scope. Byte counts follow one rule: a positive total on success, the
/// negated number of bytes that did reach the sink on failure (0 when none did).
class FbxArrayCompressor {
public:
    /// Below this many raw bytes an array is never compressed.
    static constexpr int64_t kMinimumBytes = 1024;
    /// The level of a compressor whose level was never set (or set out of range).
    static constexpr int kDefaultLevel = 3;
    /// Arrays of this many bytes and more are split into blocks, compressed
    /// side by side and joined into one stream: up to eight blocks of a
    /// multiple of kMinSplitBlockBytes, at most kSplitBlockBytes each.
    static constexpr int64_t kSplitThreshold = 128 * 1024;
    static constexpr int64_t kMinSplitBlockBytes = 32 * 1024;
    static constexpr int64_t kSplitBlockBytes = 256 * 1024;
    /// The block size an array of `length` bytes is cut into (the length
    /// itself below kSplitThreshold).
    static int64_t SplitBlockBytes(int64_t length);

    /// `workspace` (borrowed, may be null) lends its compressors and buffers;
    /// without one each write makes and frees its own.
    explicit FbxArrayCompressor(FbxArrayWorkspace* workspace = nullptr);
    ~FbxArrayCompressor();
    FbxArrayCompressor(const FbxArrayCompressor&) = delete;
    FbxArrayCompressor& operator=(const FbxArrayCompressor&) = delete;

    /// count × valuesPerElement × width ≥ 1024, computed without overflow.
    static bool ShouldCompress(const void* data, int32_t count, int32_t valuesPerElement, int32_t stride,
                               int32_t width);

    /// Keeps `level` when it is 0 to 9, else the level stays as it was.
    /// Creates the state record; false when memory runs out.
    bool SetLevel(int level);
    int GetLevel() const;

    /// Null when a deflate state is already open, when memory runs out, or
    /// when zlib refuses to start.
    [[nodiscard]] FbxDeflateState* CreateDeflateState();
    /// Deflates every value without finishing the stream; 0 at once for a
    /// foreign state, null data or a count below 1. `stride` 0 or equal to
    /// valuesPerElement × width means packed.
    int64_t Compress(FbxDeflateState* state, FbxCompressSink& sink, const void* data, int32_t count,
                     int32_t valuesPerElement, int32_t stride, int32_t width);
    /// One deflate pass over `length` bytes, finishing the stream when asked.
    int64_t DeflateBlock(FbxDeflateState* state, FbxCompressSink& sink, const void* bytes, int64_t length,
                         bool finish);
    /// The final pass, then the state is ended; 0 for a foreign state.
    int64_t Finish(FbxDeflateState* state, FbxCompressSink& sink);
    void EndDeflate(FbxDeflateState* state);
    /// The whole job on a fresh deflate state.
    int64_t CompressArray(FbxCompressSink& sink, const void* data, int32_t count, int32_t valuesPerElement,
                          int32_t stride, int32_t width);
    /// The whole job for `length` bytes at hand in one piece, on a buffer
    /// compressor: one pass below kSplitThreshold, else blocks of
    /// SplitBlockBytes(length) on worker threads that end before it returns. 0 at once for null bytes,
    /// a length below 1, or while a deflate state is open.
    int64_t CompressPacked(FbxCompressSink& sink, const void* bytes, int64_t length);
    /// The same for `values` values of `width` bytes (1, 2, 4 or 8) from a
    /// source: a packed source is read where it is, any other is filled a
    /// block at a time into the workers' input buffers. The bytes depend on
    /// the level and the values only, never on the source's form or the
    /// worker count.
    int64_t CompressSource(FbxCompressSink& sink, const FbxArraySource& source, int64_t values, int64_t width);
    /// Ends an open deflate state and frees the state record.
    void Release();

    /// True once a step failed; the state stays failed until Release.
    bool Failed() const;
    /// True when a failure came from memory running out (the state record,
    /// the deflate state or zlib's own blocks) rather than from the sink.
    bool OutOfMemory() const { return mOutOfMemory; }

    /// The buffer compressor's level for a level of the zlib scale. Its level 1
    /// gives files some 8 % larger than zlib's on mesh data, its level 2 no
    /// larger, at nearly the speed: level 1 is compressed at 2.
    static int BufferLevel(int level) { return level == 1 ? 2 : level; }

private:
    struct StateRecord;
    StateRecord* mState;
    FbxArrayWorkspace* mWorkspace;
    bool mOutOfMemory;
};

}  // namespace orvan
