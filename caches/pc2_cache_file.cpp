/*
 * Stores point caches sample by sample, through one file handle that serves either reading or
 * writing. A writer goes Open, WriteHeader, WriteSample from index 0 upward, then Close, which
 * commits the file only if the samples written match the header. A reader goes Open, then
 * ReadSample in any order, since each read seeks to an offset computed from the header. Open
 * checks the counts against the file size first, and the later offsets rely on that.
 */
#include "caches/pc2_cache_file.h"

#include <cstring>
#include <limits>

namespace orvan {

namespace {

// The closing zero is the twelfth byte of the signature, so it is written and compared like the
// others.
constexpr char kSignature[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '\0'};
constexpr int64_t kPointBytes = 12;

// Fields are little-endian whatever the host is.
void PutInt32(uint8_t* out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutFloat(uint8_t* out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutInt32(out, static_cast<int32_t>(bits));
}
int32_t GetInt32(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
    return static_cast<int32_t>(v);
}
float GetFloat(const uint8_t* in) {
    const uint32_t bits = static_cast<uint32_t>(GetInt32(in));
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The bytes of `samples` samples of `points` points, or -1 past 63 bits.
int64_t SamplesBytes(int64_t points, int64_t samples) {
    if (points < 0 || samples < 0) return -1;
    const int64_t sampleBytes = points * kPointBytes;
    // Dividing the limit avoids the overflow that multiplying first would risk, and taking the
    // header off it leaves room for SampleOffset to add 32. Zero samples skip the division. Two
    // points and 3 samples give 24 × 3 = 72 bytes.
    if (samples != 0 && sampleBytes > (std::numeric_limits<int64_t>::max() - FbxPC2CacheFile::kHeaderSize) / samples)
        return -1;
    return sampleBytes * samples;
}

}  // namespace

FbxPC2CacheFile::~FbxPC2CacheFile() {
    (void)Close();  // nothing left to tell: a file not whole keeps its old name's content
}

void FbxPC2CacheFile::ResetHeader() {
    mHeaderWritten = false;
    mFailed = false;
    mVersionUnsupported = false;
    mVersion = 0;
    mPointCount = 0;
    mStartFrame = 0.0f;
    mSampleRate = 0.0f;
    mSampleCount = 0;
    mWritten = 0;
}

bool FbxPC2CacheFile::Open(const char* path, bool write) {
    (void)Close();
    ResetHeader();
    mWriting = false;
    if (!path || !*path) return false;
    if (write) {
        if (!mOutput.Open(mFile, path)) return false;
        mWriting = true;
        return true;
    }
    if (!mFile.Open(path, FbxFile::eReadOnly, true)) return false;
    uint8_t header[kHeaderSize];
    // Only 16 bytes are read before the version is judged, so a file of another version is
    // reported as such even if its header ends there.
    bool ok = mFile.Read(header, 12) == 12 && std::memcmp(header, kSignature, 12) == 0 &&
              mFile.Read(header + 12, 4) == 4;
    if (ok) {
        mVersion = GetInt32(header + 12);
        if (mVersion != kVersion) {
            mVersionUnsupported = true;
            ok = false;
        }
    }
    ok = ok && mFile.Read(header + 16, 16) == 16;
    if (ok) {
        mPointCount = GetInt32(header + 16);
        mStartFrame = GetFloat(header + 20);
        mSampleRate = GetFloat(header + 24);
        mSampleCount = GetInt32(header + 28);
        ok = mPointCount > 0 && mSampleRate > 0.0f && mSampleCount > 0;
    }
    // The counts come from the file: they size buffers and seeks only once
    // the file is known to hold every sample they announce.
    if (ok) {
        const int64_t bytes = SamplesBytes(mPointCount, mSampleCount);
        ok = bytes >= 0 && mFile.GetSize() >= kHeaderSize + bytes;
    }
    if (!ok) {
        mFile.Close();
        // ResetHeader would wipe the two values that explain the refusal, so they are carried over
        // it; the counts and the rate go back to zero.
        const bool unsupported = mVersionUnsupported;
        const int32_t version = mVersion;
        ResetHeader();
        mVersionUnsupported = unsupported;
        mVersion = version;
    }
    return ok;
}

bool FbxPC2CacheFile::WriteHeader(int32_t pointCount, int32_t sampleCount, float startFrame, float sampleRate) {
    if (pointCount < 0 || sampleCount < 0 || !(sampleRate > 0.0f) || !mWriting || !mFile.IsOpen() || mHeaderWritten)
        return false;
    if (SamplesBytes(pointCount, sampleCount) < 0) return false;
    mVersion = kVersion;
    mPointCount = pointCount;
    mStartFrame = startFrame;
    mSampleRate = sampleRate;
    mSampleCount = sampleCount;
    uint8_t header[kHeaderSize];
    std::memcpy(header, kSignature, 12);
    PutInt32(header + 12, mVersion);
    PutInt32(header + 16, mPointCount);
    PutFloat(header + 20, mStartFrame);
    PutFloat(header + 24, mSampleRate);
    PutInt32(header + 28, mSampleCount);
    mWritten = 0;
    if (mFile.Write(header, kHeaderSize) != static_cast<size_t>(kHeaderSize)) {
        mFailed = true;
        return false;
    }
    mHeaderWritten = true;
    return true;
}

bool FbxPC2CacheFile::WriteSample(int32_t index, const float* data) {
    // No seek happens here: a sample lands right after the one before, which is why the index must
    // equal mWritten. After a short write the position may be inside a sample, so mFailed refuses
    // all further ones.
    if (!mWriting || !mHeaderWritten || mFailed || index != mWritten || index >= mSampleCount) return false;
    const int64_t values = static_cast<int64_t>(mPointCount) * 3;
    if (values > 0 && !data) return false;
    uint8_t chunk[4096];
    // A chunk holds 1024 floats, so a sample of 500 points goes out as 1024 and then 476 values. A
    // chunk may end inside a point, which does no harm as each float is converted by itself.
    constexpr int64_t kPerChunk = sizeof(chunk) / 4;
    for (int64_t done = 0; done < values;) {
        const int64_t n = values - done < kPerChunk ? values - done : kPerChunk;
        for (int64_t i = 0; i < n; ++i) PutFloat(chunk + 4 * i, data[done + i]);
        if (mFile.Write(chunk, static_cast<size_t>(4 * n)) != static_cast<size_t>(4 * n)) {
            mFailed = true;
            return false;
        }
        done += n;
    }
    ++mWritten;
    return true;
}

int64_t FbxPC2CacheFile::SampleOffset(int32_t index) const {
    return kHeaderSize + SamplesBytes(mPointCount, index);
}

bool FbxPC2CacheFile::ReadSample(int32_t index, float* buffer, int32_t& pointCount) {
    if (mWriting || !mFile.IsOpen() || index < 0 || index >= mSampleCount) return false;
    // A caller can pass 0 to learn the size its buffer needs, then call again.
    if (pointCount != mPointCount) {
        pointCount = mPointCount;
        return false;
    }
    if (!buffer || mFile.Seek(SampleOffset(index), FbxFile::eBegin) != 0) return false;
    uint8_t chunk[4096];
    constexpr int64_t kPerChunk = sizeof(chunk) / 4;
    const int64_t values = static_cast<int64_t>(mPointCount) * 3;
    for (int64_t done = 0; done < values;) {
        const int64_t n = values - done < kPerChunk ? values - done : kPerChunk;
        if (mFile.Read(chunk, static_cast<size_t>(4 * n)) != static_cast<size_t>(4 * n)) return false;
        for (int64_t i = 0; i < n; ++i) buffer[done + i] = GetFloat(chunk + 4 * i);
        done += n;
    }
    return true;
}

bool FbxPC2CacheFile::Close() {
    const bool writing = mWriting;
    // Clearing the flag first makes a second Close, such as the destructor's, return true with
    // nothing left to commit or abandon.
    mWriting = false;
    const bool closed = !mFile.IsOpen() || mFile.Close();
    if (!writing) return closed;
    if (!(closed && mHeaderWritten && !mFailed && mWritten == mSampleCount)) {
        mOutput.Abandon();
        return false;
    }
    return mOutput.Commit();
}

}  // namespace orvan
