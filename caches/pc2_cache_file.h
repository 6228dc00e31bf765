#pragma once

#include <cstdint>

#include "core/file.h"
#include "core/safe_output.h"

namespace orvan {

/// A PC2 point-cache file: a 32-byte little-endian header ("POINTCACHE2" and
/// a zero byte, version, point count, start frame, sample rate, sample count)
/// followed by the samples, each point count × x, y, z floats. Offsets are
/// 64-bit. A written file takes its name at Close, and only when every
/// sample the header announces was written; until then (and when anything
/// failed) the previous file under that name is untouched.
class FbxPC2CacheFile {
public:
    static constexpr int32_t kHeaderSize = 32;
    static constexpr int32_t kVersion = 1;

    FbxPC2CacheFile() = default;
    /// Closes an open file (see Close).
    virtual ~FbxPC2CacheFile();
    FbxPC2CacheFile(const FbxPC2CacheFile&) = delete;
    FbxPC2CacheFile& operator=(const FbxPC2CacheFile&) = delete;

    /// Write: prepares `path` for writing. Read: opens it and reads the
    /// header, which must have the signature, version 1, positive point and
    /// sample counts and sample rate, and a file long enough for every sample
    /// it announces (checked before anything is sized by its counts).
    [[nodiscard]] bool Open(const char* path, bool write);
    /// After a failed read Open: whether the header was sound up to a version
    /// other than 1.
    bool IsVersionUnsupported() const { return mVersionUnsupported; }
    /// Fails for negative counts, a sample rate not above 0, or no file open
    /// for writing; writes the header with version 1.
    [[nodiscard]] bool WriteHeader(int32_t pointCount, int32_t sampleCount, float startFrame, float sampleRate);
    /// Samples are written in order: `index` must be the number written so
    /// far and below the sample count; `data` holds point count × 3 floats.
    [[nodiscard]] bool WriteSample(int32_t index, const float* data);
    /// Reads sample `index` into `buffer` (point count × 3 floats). When
    /// `pointCount` differs from the header's it is set to it and the call fails.
    [[nodiscard]] bool ReadSample(int32_t index, float* buffer, int32_t& pointCount);
    /// Read files: closes. Written files: closes and, when the header and all
    /// its samples were written without error, gives the file its name; false
    /// when that did not happen (the target is then as it was).
    bool Close();
    bool IsOpen() const { return mFile.IsOpen(); }
    bool IsWriting() const { return mWriting; }

    static int32_t GetHeaderSize() { return kHeaderSize; }
    int32_t GetVersion() const { return mVersion; }
    int32_t GetPointCount() const { return mPointCount; }
    float GetStartFrame() const { return mStartFrame; }
    float GetSampleRate() const { return mSampleRate; }
    int32_t GetSampleCount() const { return mSampleCount; }
    int32_t GetWrittenSampleCount() const { return mWritten; }

    /// Byte offset of sample `index`: 32 + index × point count × 12.
    int64_t SampleOffset(int32_t index) const;

private:
    void ResetHeader();

    FbxFile mFile;
    FbxSafeOutput mOutput;
    bool mWriting = false;
    bool mHeaderWritten = false;
    bool mFailed = false;
    bool mVersionUnsupported = false;
    int32_t mVersion = 0;
    int32_t mPointCount = 0;
    float mStartFrame = 0.0f;
    float mSampleRate = 0.0f;
    int32_t mSampleCount = 0;
    int32_t mWritten = 0;
};

}  // namespace orvan
