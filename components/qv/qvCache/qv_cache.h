#pragma once

// The cache object of the cache-file library: named channels of samples at
// integer times (cache ticks), kept as an XML description plus IFF data
// files, one for all times or one per sample time.

#include <cstdint>

#include "components/qv/qvCache/qv_cache_channel.h"
#include "components/qv/qvCache/qv_cache_description.h"
#include "components/qv/qvCache/qv_cache_file_io.h"
#include "components/qv/qv_string.h"
#include "core/fbx_array.h"
#include "core/typed_array.h"

namespace orvan {

/// A cache. It owns its channels and its file IO object. Channel indices at
/// or beyond the channel count make every channel operation fail (or answer
/// 0). Operations answer false on failure and print nothing, but for the
/// verbose read-ahead line.
class qvCache {
public:
    static constexpr int32_t kDefaultTimePerFrame = 250;

    /// A new cache (type 0, no IO object, "mcc", 250 ticks per frame); null
    /// when memory runs out. The first Release destroys it.
    static qvCache* Create();
    void AddRef() { ++mReferenceCount; }
    /// Destroys the cache when the count falls to 0 or below.
    void Release();

    int32_t GetCacheType() const { return mCacheType; }
    void SetCacheType(int32_t type) { mCacheType = type; }
    int32_t GetTimePerFrame() const { return mTimePerFrame; }
    void SetTimePerFrame(int32_t ticks) { mTimePerFrame = ticks; }
    const qvString& GetFormat() const { return mFormat; }
    void SetFormat(const qvString& format) { mFormat = format; }
    /// Used verbatim as the prefix of every file name (ends with a separator).
    const qvString& GetDirectory() const { return mDirectory; }
    void SetDirectory(const qvString& directory) { mDirectory = directory; }
    const qvString& GetBaseName() const { return mBaseName; }
    void SetBaseName(const qvString& baseName) { mBaseName = baseName; }
    bool IsInMemoryMode() const { return mInMemory; }
    void SetInMemoryMode(bool on) { mInMemory = on; }
    /// The cache takes `io` (from the allocation hooks); a previous object
    /// is left to whoever holds it.
    void SetFileIO(qvCacheFileIO* io) { mFileIO = io; }
    qvCacheFileIO* GetFileIO() const { return mFileIO; }
    /// Per-frame caches only: destroys the current IO object, takes `io` and
    /// loads the sample times.
    bool ReplaceFileIO(qvCacheFileIO* io);
    void SetReadAheadIO(qvCacheFileIO* io) { mReadAheadIO = io; }
    /// Closes the read-ahead IO object when open and destroys it.
    void ReleaseReadAheadIO();
    [[nodiscard]] bool AddExtra(const qvString& text);
    int GetExtraCount() const { return mExtras.GetCount(); }
    /// The index must be below the count.
    const qvString& GetExtra(int index) const;

    /// directory + base name + ".xml".
    qvString GetDescriptionFileName() const;
    /// The data file of a one-file cache, or of time `t` in a per-frame
    /// cache: base name + "Frame" + F (+ "Tick" + R when R > 0), F and R the
    /// quotient and remainder of t by the time per frame, truncated toward
    /// zero. Empty when the time per frame is not positive.
    qvString GetDataFileName(int32_t t) const;

    // ---- Channels ----
    /// `indexOut` receives the channel count also when the call fails; a
    /// name that exists already fails.
    bool AddChannel(const qvString& name, const qvString& interpretation, int32_t dataType, uint32_t* indexOut);
    bool FindChannel(const qvString& name, uint32_t* indexOut) const;
    uint32_t GetChannelCount() const { return static_cast<uint32_t>(mChannels.GetCount()); }
    /// Null for a bad index.
    qvCacheChannel* GetChannel(uint32_t index) const;
    bool GetChannelName(uint32_t index, qvString& out) const;
    bool GetChannelInterpretation(uint32_t index, qvString& out) const;
    bool GetChannelDataType(uint32_t index, int32_t* out) const;
    bool IsChannelRegular(uint32_t index) const;
    /// True only for a regular channel; `out` is 0 otherwise.
    bool GetChannelSamplingRate(uint32_t index, int32_t* out) const;
    bool GetChannelStart(uint32_t index, int32_t* out) const;
    bool GetChannelEnd(uint32_t index, int32_t* out) const;
    bool SetChannelSamplingRate(uint32_t index, int32_t rate);
    bool SetChannelStart(uint32_t index, int32_t start);
    bool SetChannelEnd(uint32_t index, int32_t end);
    bool GetChannelInterpolation(uint32_t index, int32_t* out) const;
    bool SetChannelInterpolation(uint32_t index, int32_t interpolation);
    /// 0 regular, 1 irregular.
    bool GetChannelSamplingType(uint32_t index, int32_t* out) const;
    /// Turning a channel irregular loads its sample times from the files.
    bool SetChannelSamplingType(uint32_t index, bool irregular);
    bool IsChannelDataTypeValid(uint32_t index) const;
    /// Memory (FbxFree) for `count` elements of the channel's type; null for
    /// type 1 or 0, a bad index, a size past the address space or no memory.
    void* AllocateSampleBuffer(uint32_t index, uint32_t count) const;
    bool ClampChannelRanges(int32_t start, int32_t end);
    /// The smallest start and largest end over all channels.
    bool GetTimeRange(int32_t* startOut, int32_t* endOut) const;

    // ---- Writing ----
    bool BeginWriteAt(int32_t t);
    bool WriteChannelData(uint32_t index, int32_t t, const void* data, uint32_t count);
    bool EndWriteAt();
    /// Writes the description (in-memory mode goes off).
    bool WriteDescription();
    /// In-memory mode only.
    bool StoreDoubleSample(uint32_t index, int32_t t, double value);

    // ---- Reading ----
    /// Reads the description of `directory` + `baseName` and adds its
    /// channels; a description whose time per frame is not positive fails.
    bool OpenForRead(const qvString& directory, const qvString& baseName);
    bool LoadSampleTimes();
    bool LoadChannelSampleTimes(uint32_t index);
    /// ReadExact, else ReadInterpolated. `bufferInOut` points at the
    /// caller's buffer of `count` elements; in in-memory mode an exact read
    /// replaces it with the kept data. `countOut` is the stored count when
    /// only the counts differed, else 0 on failure.
    bool Read(uint32_t index, int32_t t, uint32_t count, void** bufferInOut, uint32_t* countOut);
    bool ReadExact(uint32_t index, int32_t t, uint32_t count, void** bufferInOut, uint32_t* countOut);
    bool ReadInterpolated(uint32_t index, int32_t t, uint32_t count, void** bufferInOut, uint32_t* countOut);
    bool GetPointCount(uint32_t index, int32_t t, uint32_t* countOut);
    /// In-memory mode only.
    bool ReadDoubleSample(uint32_t index, int32_t t, double* valueOut);
    bool HasSampleAt(uint32_t index, int32_t t);
    uint32_t GetSampleCount(uint32_t index);
    bool GetSampleTime(uint32_t index, uint32_t sampleIndex, int32_t* out);
    bool GetNextChannelTime(uint32_t index, int32_t t, int32_t* out);
    /// Over all channels, strictly after (before) `t`.
    bool GetNextTime(int32_t t, int32_t* out);
    bool GetPreviousTime(int32_t t, int32_t* out);
    uint32_t GetFileCount();
    bool GetFileName(uint32_t fileIndex, qvString& out);

    // ---- Copying ----
    static bool CopySample(qvCache* source, uint32_t sourceIndex, qvCache* target, uint32_t targetIndex, int32_t t,
                           bool usePrevious);
    static bool CopySampleByName(qvCache* source, const qvString& sourceName, qvCache* target,
                                 const qvString& targetName, int32_t t, bool usePrevious);
    bool CopyChannelsTo(qvCache* target);

    // ---- Read-ahead ----
    /// Kept only when above 2.
    void SetReadAheadWindow(uint32_t n);
    uint32_t GetReadAheadWindow() const { return mReadAheadWindow; }
    void ShrinkReadAheadWindow();
    void SetReadAheadTime(int32_t t);
    bool GetReadAheadTime(int32_t* out) const;
    bool FindUnbufferedTime(int32_t* out);
    bool Prefetch(int32_t t);
    void SetVerbose(bool on) { mVerbose = on; }

    /// Create and Release are the way in and out; these are public for the
    /// allocation hooks' construct and destroy.
    qvCache();
    ~qvCache();
    qvCache(const qvCache&) = delete;
    qvCache& operator=(const qvCache&) = delete;

private:
    bool GetChannelValue(uint32_t index, int32_t (qvCacheChannel::*getter)() const, int32_t* out) const;
    bool SetChannelValue(uint32_t index, void (qvCacheChannel::*setter)(int32_t), int32_t value);
    /// Loads an irregular channel's times when it has none yet.
    bool EnsureChannelTimes(uint32_t index);
    bool ScanFrameTimes(FbxArray<int32_t>& times);
    /// The smallest start of a channel with samples (times loaded first).
    bool FirstSampleTime(int32_t* out);
    /// Positions the IO inside the channel group of `t`, after the channel's
    /// name chunk; `frameFile` tells whether a frame file was opened (and
    /// must be closed by FinishAt).
    bool SeekChannel(qvCacheFileIO* io, uint32_t index, int32_t t, bool* frameFile);
    void FinishAt(qvCacheFileIO* io, bool frameFile);
    bool ReadInterpolatedOnce(uint32_t index, int32_t t, uint32_t count, void* buffer, bool* neighbourMissing);
    bool ReadWindow(int32_t t, FbxArray<int32_t>& window);

    qvCacheFileIO* mFileIO;
    qvCacheFileIO* mReadAheadIO;
    int32_t mCacheType;
    bool mInMemory;
    qvString mDirectory;
    qvString mBaseName;
    qvString mFormat;
    int32_t mTimePerFrame;
    FbxTypedArray mExtras;
    FbxArray<qvCacheChannel*> mChannels;
    int32_t mReferenceCount;
    uint32_t mReadAheadWindow;
    int32_t mReadAheadTime;
    bool mReadAheadTimeSet;
    bool mVerbose;
};

/// Reads `n` elements of `type` from the IO's next data chunk; false for a
/// type that is not stored in files.
bool qvCacheReadData(qvCacheFileIO* io, int32_t type, void* buffer, uint32_t n);

}  // namespace orvan
