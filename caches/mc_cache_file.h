#pragma once

#include <cstdint>

#include "core/fbx_string.h"

namespace orvan {

class qvCache;

/// The kit's side of one multi-channel cache (a description plus "mc" or
/// "mcx" data files): a narrow, UTF-8 interface over the cache-file library
/// and the sequences that create and open such a cache. Times are cache
/// ticks. Every operation answers false (or 0) on failure.
class FbxMCCacheFile {
public:
    /// File kinds of CreateForWrite.
    static constexpr int32_t kOneFile = 0;
    static constexpr int32_t kOneFilePerFrame = 1;

    FbxMCCacheFile();
    /// Releases the cache, which closes an open data file.
    virtual ~FbxMCCacheFile();
    FbxMCCacheFile(const FbxMCCacheFile&) = delete;
    FbxMCCacheFile& operator=(const FbxMCCacheFile&) = delete;

    /// False when the cache object could not be made.
    bool IsValid() const { return mCache != nullptr; }

    /// `directory` ends with a separator. A one-file cache opens its data
    /// file and writes its header at once; a per-frame cache opens one file
    /// at each BeginWriteAt. `format` is "mcc" or "mcx".
    [[nodiscard]] bool CreateForWrite(const char* directory, const char* baseName, int32_t fileKind,
                                      const char* format, int32_t ticksPerFrame);
    /// Reads the description `directory` + `baseName` + ".xml"; a one-file
    /// cache also opens its data file.
    [[nodiscard]] bool OpenForRead(const char* baseName, const char* directory);
    /// Per-frame caches only: a new write-mode IO object for the format.
    [[nodiscard]] bool ReplaceFileIO();

    bool AddChannel(const char* name, const char* interpretation, int32_t dataType, uint32_t* indexOut);
    bool FindChannel(const char* name, uint32_t* indexOut) const;
    uint32_t GetChannelCount() const;
    bool GetChannelName(uint32_t index, FbxString& out) const;
    bool GetChannelInterpretation(uint32_t index, FbxString& out) const;
    bool GetChannelDataType(uint32_t index, int32_t* out) const;
    bool IsChannelRegular(uint32_t index) const;
    bool GetChannelSamplingRate(uint32_t index, int32_t* out) const;
    bool GetChannelStart(uint32_t index, int32_t* out) const;
    bool GetChannelEnd(uint32_t index, int32_t* out) const;
    uint32_t GetSampleCount(uint32_t index);
    bool GetSampleTime(uint32_t index, uint32_t sampleIndex, int32_t* out);
    bool GetNextChannelTime(uint32_t index, int32_t t, int32_t* out);
    bool GetNextTime(int32_t t, int32_t* out);
    int32_t GetTimePerFrame() const;
    /// Reads `*countInOut` elements at `t` (exactly, else interpolated) into
    /// `buffer`; a stored count that differs is put in `countInOut` and the
    /// call fails.
    bool Read(uint32_t index, int32_t t, void* buffer, uint32_t* countInOut);
    bool GetPointCount(uint32_t index, int32_t t, uint32_t* out);
    bool BeginWriteAt(int32_t t);
    bool WriteChannelData(uint32_t index, int32_t t, const void* data, uint32_t count);
    bool EndWriteAt();
    bool WriteDescription();
    /// Copies the sample at `t` of `source`'s channel into this cache's channel.
    bool CopySample(FbxMCCacheFile& source, uint32_t sourceIndex, uint32_t targetIndex, int32_t t);
    /// Loads the times of irregular channels; `flag` is only kept.
    bool LoadSampleTimes(bool flag);
    uint32_t GetFileCount();
    bool GetFileName(uint32_t fileIndex, FbxString& out);
    void SetReadAheadWindow(uint32_t n);
    FbxString GetDirectory() const;
    FbxString GetBaseName() const;
    /// 0 for a one-file cache, 1 otherwise.
    int32_t GetCacheType() const;

private:
    qvCache* mCache;
    bool mLoadFlag;
};

}  // namespace orvan
