#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {

class FbxArraySource;
class FbxArrayWorkspace;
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

/// The worker threads the arrays of a file may use. 0 (the default) takes
/// min(hardware threads, 8); other values are capped at 8; 1 leaves all the
/// work to the writer's thread. A kit-internal setting for the tests and the
/// benchmark: the bytes written never depend on it.
void FbxSetArrayCompressWorkers(int workers);
/// The count a split write uses now, 1 to 8.
int FbxGetArrayCompressWorkers();
/// The benchmark's baseline: packed arrays go through zlib on the calling
/// thread as strided ones do. Off by default.
void FbxSetArrayCompressZlibOnly(bool zlibOnly);
bool FbxGetArrayCompressZlibOnly();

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
    /// Arrays of this many bytes and more are split into pieces, compressed
    /// side by side and joined into one stream: up to eight pieces of a
    /// multiple of kMinSplitBlockBytes, at most kSplitBlockBytes each.
    static constexpr int64_t kSplitThreshold = 128 * 1024;
    static constexpr int64_t kMinSplitBlockBytes = 32 * 1024;
    static constexpr int64_t kSplitBlockBytes = 256 * 1024;
    /// The piece size an array of `length` bytes is cut into (the length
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
    /// The whole job for `length` bytes at hand in one block, with the piece
    /// compressor: pieces of SplitBlockBytes(length), on the workers when
    /// there are several (they are done with it before this returns). 0 at
    /// once for null bytes, a length below 1, or while a deflate state is open.
    int64_t CompressPacked(FbxCompressSink& sink, const void* bytes, int64_t length);
    /// The same for `values` values of `width` bytes (1, 2, 4 or 8) from a
    /// source: a packed source is read where it is, any other is filled a
    /// piece at a time. The bytes depend on the level and the values only,
    /// never on the source's form or the worker count.
    int64_t CompressSource(FbxCompressSink& sink, const FbxArraySource& source, int64_t values, int64_t width);
    /// Ends an open deflate state and frees the state record.
    void Release();

    /// True once a step failed; the state stays failed until Release.
    bool Failed() const;
    /// True when a failure came from memory running out (the state record,
    /// the deflate state or zlib's own blocks) rather than from the sink.
    bool OutOfMemory() const { return mOutOfMemory; }

private:
    /// The benchmark's baseline: zlib's streaming deflate on this thread.
    int64_t CompressZlib(FbxCompressSink& sink, const FbxArraySource& source, int64_t values, int64_t width,
                         FbxArrayWorkspace& workspace);

    struct StateRecord;
    StateRecord* mState;
    FbxArrayWorkspace* mWorkspace;
    bool mOutOfMemory;
};

}  // namespace orvan
