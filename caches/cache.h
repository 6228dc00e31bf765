#pragma once

#include <cstdint>

#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "object/object.h"
#include "object/property.h"

namespace orvan {

class FbxMCCacheFile;
class FbxPC2CacheFile;
class FbxStatus;
struct FbxCacheImpl;

/// The kind of file a cache stands for, the value of "CacheFileType".
/// Values above 3 are no known kind.
enum FbxCacheFileType : int32_t {
    FbxCacheFileNone = 0,
    FbxCacheFilePC2 = 1,      ///< ".pc2"
    FbxCacheFileMC = 2,       ///< ".xml" description with "mc" or "mcx" data files
    FbxCacheFileAlembic = 3,  ///< ".abc", reading only
};

/// A vertex cache on disk as a scene object: its file names and kind are
/// properties (so that FBX files carry them). Caches are made by the manager
/// and owned by it; handles given out are borrowed.
class FbxCache : public FbxObject {
public:
    static FbxClassId ClassId;

    /// A new cache in `manager`; null without a manager, when the class is
    /// not bound (FbxBindCacheClasses) or when memory runs out.
    [[nodiscard]] static FbxCache* Create(FbxManager* manager, const char* name);
    /// The same in the container's manager, joined to the container; null
    /// when the container is null or has no manager.
    [[nodiscard]] static FbxCache* Create(FbxObject* container, const char* name);
    static FbxObject* Allocate(FbxManager& manager, const char* name, const FbxObject* from);

    FbxCache(FbxManager* manager, const char* name);
    ~FbxCache() override;

    FbxClassId GetClassId() const override { return ClassId; }
    /// Object construction, an empty read buffer and a closed cache; a cache
    /// not made as a copy starts with file type 0.
    void Construct(const FbxObject* from) override;
    /// "CacheFileName" "", "CacheAbsoluteFileName" "", "CacheFileType" 0.
    void ConstructProperties(bool forceSet) override;
    /// Drops an open file without writing a description, then the buffers.
    void Destruct(bool recursive) override;

    // ---- Files and properties
    /// Sets "CacheFileName" then "CacheAbsoluteFileName" (null: empty); false,
    /// with code 2 in the status, when a value could not be stored.
    [[nodiscard]] bool SetCacheFileName(const char* relativeName, const char* absoluteName,
                                        FbxStatus* status = nullptr);
    void GetCacheFileName(FbxString& relativeName, FbxString& absoluteName) const;
    [[nodiscard]] bool SetCacheFileType(FbxCacheFileType type, FbxStatus* status = nullptr);
    FbxCacheFileType GetCacheFileType() const;

    // Every operation below that takes a status clears it first, unless it
    // says otherwise, and leaves code 1 with one of the cache's texts, or
    // code 3 (invalid parameter) or 4 (index out of range), on failure.
    // Times become cache ticks (6000 a second, truncated); a time whose tick
    // does not fit 32 bits is an invalid parameter. A sampling frame rate
    // must give 1 to 2^31 - 1 ticks a frame ("Invalid sampling rate").

    /// File counts of a multi-channel cache.
    static constexpr int kOneFile = 0;
    static constexpr int kOneFilePerFrame = 1;

    /// Opens the file the properties name (the absolute name, else the
    /// relative one resolved against the current folder) for reading. A
    /// failed open leaves the cache closed; an open cache answers whether
    /// it is open for reading.
    [[nodiscard]] bool OpenFileForRead(FbxStatus* status = nullptr);
    /// Creates a multi-channel cache (".xml" plus "mcx" or "mc" data files,
    /// one file or one per frame) with one channel: `channelName` (null: the
    /// file's base name), `interpretation` (null: "Points"), `dataType` a
    /// cache data type.
    [[nodiscard]] bool OpenFileForWrite(int fileCount, double samplingFrameRate, const char* channelName,
                                        bool mcxFormat = true, int32_t dataType = 3,
                                        const char* interpretation = nullptr, FbxStatus* status = nullptr);
    /// Creates a PC2 file for `sampleCount` samples of `pointCount` points.
    [[nodiscard]] bool OpenFileForWrite(double frameStartOffset, double samplingFrameRate, unsigned int sampleCount,
                                        unsigned int pointCount, FbxStatus* status = nullptr);
    /// Whether the file object of the current type exists.
    bool IsOpen(FbxStatus* status = nullptr) const;
    /// Closes whatever is open; a multi-channel cache open for writing writes
    /// its description, a PC2 file takes its name. False, with the cache
    /// closed all the same, when that file could not be completed.
    bool CloseFile(FbxStatus* status = nullptr);
    /// Data files of an open multi-channel cache (the description not
    /// counted); 0 otherwise.
    int GetCacheDataFileCount(FbxStatus* status = nullptr) const;
    /// Data file `index` (0 is the first data file, never the description):
    /// its absolute name, and its name beside the relative file name.
    [[nodiscard]] bool GetCacheDataFileName(int index, FbxString& relativeName, FbxString& absoluteName,
                                            FbxStatus* status = nullptr);
    /// Writes a multi-channel cache beside this cache's PC2 file, with its base name.
    [[nodiscard]] bool ConvertFromPC2ToMC(int fileCount, double samplingFrameRate, bool mcxFormat = true,
                                          FbxStatus* status = nullptr);
    /// Writes channel `channelIndex` of this multi-channel cache as a PC2
    /// file beside its description, with its base name.
    [[nodiscard]] bool ConvertFromMCToPC2(double samplingFrameRate, unsigned int channelIndex,
                                          FbxStatus* status = nullptr);
    /// PC2 open for reading: the header's sample rate; multi-channel: frames
    /// a second; 0 on failure.
    double GetSamplingFrameRate(FbxStatus* status = nullptr);
    /// One second divided by the sampling frame rate cut to an integer; 0
    /// when that is 0.
    FbxTime GetCacheTimePerFrame();

    // ---- Channels and times (multi-channel unless stated)
    [[nodiscard]] bool AddChannel(const char* name, const char* interpretation, int32_t dataType, int& channelIndex,
                                  FbxStatus* status = nullptr);
    /// 1 for an open PC2 file; -1 on failure.
    int GetChannelCount(FbxStatus* status = nullptr);
    /// An open PC2 file has one channel named "".
    bool GetChannelName(int channelIndex, FbxString& name, FbxStatus* status = nullptr);
    bool GetChannelDataType(int channelIndex, int32_t& dataType, FbxStatus* status = nullptr);
    /// 0 for a null or empty name and for PC2; -1 when not found or not open.
    int GetChannelIndex(const char* name, FbxStatus* status = nullptr);
    bool GetChannelInterpretation(int channelIndex, FbxString& interpretation, FbxStatus* status = nullptr);
    /// 0 regular, 1 irregular.
    bool GetChannelSamplingType(int channelIndex, int& samplingType, FbxStatus* status = nullptr);
    bool GetChannelSamplingRate(int channelIndex, FbxTime& rate, FbxStatus* status = nullptr);
    bool GetChannelSampleCount(int channelIndex, unsigned int& count, FbxStatus* status = nullptr);
    bool GetChannelPointCount(int channelIndex, FbxTime time, unsigned int& count, FbxStatus* status = nullptr);
    bool GetAnimationRange(int channelIndex, FbxTime& start, FbxTime& stop, FbxStatus* status = nullptr);
    /// 0 for a one-file cache, 1 for one file per frame.
    bool GetCacheType(int& fileCount, FbxStatus* status = nullptr);
    /// The next stored time after `time` of channel `channelIndex`, or of any
    /// channel for -1.
    bool GetNextTimeWithData(FbxTime time, FbxTime& next, int channelIndex = -1, FbxStatus* status = nullptr);
    /// The channel's sample count; 0 on failure.
    unsigned int GetDataCount(int channelIndex, FbxStatus* status = nullptr);
    bool GetDataTime(int channelIndex, unsigned int sampleIndex, FbxTime& time, FbxStatus* status = nullptr);
    bool LoadSampleTimes(bool flag, FbxStatus* status = nullptr);

    // ---- Samples of a multi-channel cache
    /// Begins the samples of one time; needs the cache open for writing.
    bool BeginWriteAt(FbxTime time, FbxStatus* status = nullptr);
    bool EndWriteAt(FbxStatus* status = nullptr);
    /// Writes `count` elements at `time`, converted to the channel's type
    /// (ints only to Int32Array). Without BeginWriteAt only a cache of one
    /// channel can be written ("BeginWriteAt not called").
    [[nodiscard]] bool Write(int channelIndex, FbxTime time, const int32_t* data, unsigned int count,
                             FbxStatus* status = nullptr);
    [[nodiscard]] bool Write(int channelIndex, FbxTime time, const double* data, unsigned int count,
                             FbxStatus* status = nullptr);
    [[nodiscard]] bool Write(int channelIndex, FbxTime time, const float* data, unsigned int count,
                             FbxStatus* status = nullptr);
    /// Reads `count` elements at `time` (exactly, else interpolated) into
    /// `buffer`, converted from the channel's type.
    [[nodiscard]] bool Read(int channelIndex, FbxTime time, int32_t* buffer, unsigned int count,
                            FbxStatus* status = nullptr);
    [[nodiscard]] bool Read(int channelIndex, FbxTime time, double* buffer, unsigned int count,
                            FbxStatus* status = nullptr);
    [[nodiscard]] bool Read(int channelIndex, FbxTime time, float* buffer, unsigned int count,
                            FbxStatus* status = nullptr);
    /// The sample at `time` as floats the cache keeps until the next call
    /// (PC2: the sample of the time's frame). With a null `buffer` only the
    /// value count is answered.
    [[nodiscard]] bool ReadBuffered(const float** buffer, unsigned int* valueCount, FbxTime time, int channelIndex);

    // ---- PC2 files
    unsigned int GetPC2SampleCount(FbxStatus* status = nullptr);
    /// 3 × the point count.
    unsigned int GetPC2ValueCount(FbxStatus* status = nullptr);
    double GetPC2StartFrame(FbxStatus* status = nullptr);
    /// `values` holds 3 × `pointCount` doubles; the point count must be the file's.
    [[nodiscard]] bool ReadPC2Sample(unsigned int sampleIndex, double* values, unsigned int pointCount,
                                     FbxStatus* status = nullptr);
    /// Samples are written in order, each 3 × the point count doubles.
    [[nodiscard]] bool WritePC2Sample(unsigned int sampleIndex, const double* values, FbxStatus* status = nullptr);

    FbxPropertyT<FbxString> CacheFileName;
    FbxPropertyT<FbxString> CacheAbsoluteFileName;
    FbxPropertyT<int32_t> CacheFileType;

private:
    bool OpenFile(int mode, int fileCount, double samplingFrameRate, const char* channelName,
                  const char* interpretation, unsigned int sampleCount, unsigned int pointCount,
                  double frameStartOffset, FbxStatus* status, int32_t dataType, bool mcxFormat);
    /// Destroys the file object; `complete` closes a written file first
    /// (description, name). False when that completion failed.
    bool DropFiles(bool complete);
    /// The multi-channel file, or null with the text for another type or a
    /// closed cache.
    FbxMCCacheFile* OpenMC(FbxStatus* status) const;
    /// The PC2 file open in `mode` (FbxCacheImpl), or null with the text.
    FbxPC2CacheFile* OpenPC2(FbxStatus* status, int mode) const;
    /// The checks every sample read and write begins with (the data, the
    /// open multi-channel file, the open mode for writes, the channel's type,
    /// the time's tick); null, with the status set as each says, when one fails.
    FbxMCCacheFile* SampleFile(int channelIndex, FbxTime time, const void* data, bool writing, int32_t* type,
                               int32_t* tick, FbxStatus* status);
    bool WriteValues(int channelIndex, FbxTime time, const void* data, int form, unsigned int count,
                     FbxStatus* status);
    bool ReadValues(int channelIndex, FbxTime time, void* buffer, int form, unsigned int count, FbxStatus* status);
    bool SizeReadBuffer(uint32_t bytesPerComponent, uint32_t components, uint32_t points, bool convert);

    FbxCacheImpl* mImpl;
};

/// Gives the cache class its allocator; called once at start-up from
/// FbxBindBuiltInWriters (the model cannot reach this folder). Calling it
/// again changes nothing.
void FbxBindCacheClasses();

}  // namespace orvan
