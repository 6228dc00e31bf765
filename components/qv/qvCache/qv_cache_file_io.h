#pragma once

// The data files of a cache: the file IO interface the cache object drives,
// and its implementation on IFF files, "mcc" (groups "FOR4", extension
// "mc") or "mcx" (groups "FOR8", extension "mcx"). Every number inside a
// chunk is big-endian; texts are UTF-8 with one zero byte.

#include <cstdint>

#include "components/iff/FLIB/qv_iff_file.h"
#include "components/qv/qv_string.h"
#include "core/qv_iff_tag.h"
#include "core/safe_output.h"

namespace orvan {

/// What a data file is opened for.
enum qvCacheFileMode : int32_t { qvCacheFileRead = 0, qvCacheFileWrite = 1, qvCacheFileAppend = 2 };

/// The file IO of a cache. Operations answer false (or 0) on failure and
/// print nothing. A data file holds a "CACH" header group ("VRSN", "STIM",
/// "ETIM"), then one "MYCH" group per sample time with, per channel, its
/// name ("CHNM"), element count ("SIZE") and data chunk.
class qvCacheFileIO {
public:
    virtual ~qvCacheFileIO() = default;

    /// Opens the data file for the object's mode; in read mode its header is
    /// read too. Writing goes to a temporary file that takes the name when
    /// the file is closed whole.
    virtual bool Open(const qvString& fileName) = 0;
    /// Closes the file when open; false when the file could not be
    /// completed (a written file then never takes its name).
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool ReadHeader() = 0;
    virtual bool WriteHeader(const qvString& version, int32_t start, int32_t end) = 0;
    virtual bool BeginChannelGroup() = 0;
    virtual bool EndGroup() = 0;
    /// Enters the next "MYCH" group at the current level.
    virtual bool FindNextChannelGroup() = 0;
    virtual bool LeaveGroup() = 0;
    virtual bool WriteTime(int32_t t) = 0;
    virtual bool ReadTime(int32_t* out) = 0;
    /// Enters the channel group of time `t` in a file of increasing times,
    /// going back to the start at most once; the position is then after its
    /// "TIME" chunk.
    virtual bool SeekTime(int32_t t, int32_t* out) = 0;
    virtual bool ReadCurrentTime(int32_t* out) = 0;
    /// The count of the next "SIZE" chunk; 0 when the next chunk is not one.
    virtual uint32_t ReadSize() = 0;
    virtual bool WriteDoubleArray(const double* data, uint32_t n) = 0;
    /// The Read*Array operations read the next chunk into `buffer`, which
    /// holds `n` elements, when it has the type's tag and exactly n elements.
    virtual bool ReadDoubleArray(double* buffer, uint32_t n) = 0;
    virtual bool WriteFloatArray(const float* data, uint32_t n) = 0;
    virtual bool ReadInt32Array(int32_t* buffer, uint32_t n) = 0;
    virtual bool WriteInt32Array(const int32_t* data, uint32_t n) = 0;
    virtual bool ReadFloatArray(float* buffer, uint32_t n) = 0;
    /// n elements of x, y, z each.
    virtual bool WriteDoubleVectorArray(const double* data, uint32_t n) = 0;
    virtual bool ReadDoubleVectorArray(double* buffer, uint32_t n) = 0;
    virtual bool WriteFloatVectorArray(const float* data, uint32_t n) = 0;
    virtual bool ReadFloatVectorArray(float* buffer, uint32_t n) = 0;
    virtual bool WriteChannelName(const qvString& name) = 0;
    /// Reads on in the current group up to the name chunk of `name`; the
    /// position is then after it.
    virtual bool FindChannel(const qvString& name) = 0;
    virtual bool ReadChannelName(qvString& out) = 0;
    /// Closes and opens the file again.
    virtual bool Rewind() = 0;
    virtual qvString GetExtension() const = 0;

    int32_t GetMode() const { return mMode; }
    const qvString& GetVersion() const { return mVersion; }
    int32_t GetStartTime() const { return mStartTime; }
    int32_t GetEndTime() const { return mEndTime; }

protected:
    explicit qvCacheFileIO(int32_t mode) : mStartTime(0), mEndTime(0), mMode(mode) {}
    qvCacheFileIO(const qvCacheFileIO&) = delete;
    qvCacheFileIO& operator=(const qvCacheFileIO&) = delete;

    int32_t mStartTime;
    int32_t mEndTime;
    qvString mVersion;
    int32_t mMode;
};

/// "FOR4" for "mcc", "FOR8" for "mcx", else the null tag.
qvIffTag qvIffTagForFormat(const qvString& format);
/// "FOR4" or "FOR8" for those four characters, else the null tag.
qvIffTag qvIffTagFromText(const char* text);
/// qvIffTagFromText of the first four bytes of the file; the null tag when
/// it cannot be opened or is shorter.
qvIffTag qvSniffIffTag(const qvString& fileName);
/// A new file object (from the allocation hooks; destroy with
/// FbxDestroyAndFree) for "FOR4" or "FOR8", and the 64-bit class for the
/// null tag when `acceptNull`; else null.
qvIffFile* qvCreateIffFile(qvIffTag tag, bool acceptNull);

/// The cache file IO over IFF files.
class qvCacheFileIffIO final : public qvCacheFileIO {
public:
    /// The file object is made at once for "mcc" and "mcx"; for another
    /// format the first Open picks it from the file's first four bytes.
    qvCacheFileIffIO(int32_t mode, const qvString& format);
    ~qvCacheFileIffIO() override;

    bool Open(const qvString& fileName) override;
    bool Close() override;
    bool IsOpen() const override;
    bool ReadHeader() override;
    bool WriteHeader(const qvString& version, int32_t start, int32_t end) override;
    bool BeginChannelGroup() override;
    bool EndGroup() override;
    bool FindNextChannelGroup() override;
    bool LeaveGroup() override;
    bool WriteTime(int32_t t) override;
    bool ReadTime(int32_t* out) override;
    bool SeekTime(int32_t t, int32_t* out) override;
    bool ReadCurrentTime(int32_t* out) override;
    uint32_t ReadSize() override;
    bool WriteDoubleArray(const double* data, uint32_t n) override;
    bool ReadDoubleArray(double* buffer, uint32_t n) override;
    bool WriteFloatArray(const float* data, uint32_t n) override;
    bool ReadInt32Array(int32_t* buffer, uint32_t n) override;
    bool WriteInt32Array(const int32_t* data, uint32_t n) override;
    bool ReadFloatArray(float* buffer, uint32_t n) override;
    bool WriteDoubleVectorArray(const double* data, uint32_t n) override;
    bool ReadDoubleVectorArray(double* buffer, uint32_t n) override;
    bool WriteFloatVectorArray(const float* data, uint32_t n) override;
    bool ReadFloatVectorArray(float* buffer, uint32_t n) override;
    bool WriteChannelName(const qvString& name) override;
    bool FindChannel(const qvString& name) override;
    bool ReadChannelName(qvString& out) override;
    bool Rewind() override;
    qvString GetExtension() const override;

    /// The chunk forms the cache object itself does not use.
    bool BeginGroup(qvIffTag type);
    bool FindGroup(qvIffTag type);
    bool EnterGroup();
    bool WriteInt32Chunk(qvIffTag tag, int32_t value);
    bool ReadInt32Chunk(qvIffTag tag, int32_t* out);
    bool WriteTextChunk(qvIffTag tag, const qvString& text);
    bool ReadTextChunk(qvIffTag tag, qvString& out);
    /// "BOOL": one byte, 'T' or 'F'.
    bool WriteBool(bool value);
    bool ReadBool(bool* out);
    /// "INT3": one int32.
    bool WriteInt3(int32_t value);
    bool ReadInt3(int32_t* out);

    qvIffFile* GetIffFile() const { return mFile; }
    const qvString& GetFileName() const { return mFileName; }
    const qvString& GetFormat() const { return mFormat; }

private:
    bool WriteArray(qvIffTag tag, const void* data, uint32_t n, uint32_t elementSize, uint32_t wordSize);
    bool ReadArray(qvIffTag tag, void* buffer, uint32_t n, uint32_t elementSize, uint32_t wordSize);
    /// ReadTextChunk; `finished` tells whether the chunk was finished, so
    /// that a search never reads the same chunk again.
    bool ReadText(qvIffTag tag, qvString& out, bool* finished);

    qvIffFile* mFile;
    qvString mFileName;
    qvString mFormat;
    FbxSafeOutput mOutput;
};

}  // namespace orvan
