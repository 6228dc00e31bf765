#pragma once

// The XML description of a cache: how its data files are organised, its
// time range and time per frame, free "extra" texts and its channels.

#include <cstdint>

#include "components/qv/qv_string.h"
#include "core/fbx_array.h"
#include "core/typed_array.h"

namespace orvan {

/// How a cache's samples are spread over data files.
enum qvCacheType : int32_t {
    qvCacheNoFiles = 0,
    /// "OneFile": every time in one data file.
    qvCacheOneFile = 1,
    /// "OneFilePerFrame": one data file per sample time.
    qvCacheOneFilePerFrame = 2,
};

/// One channel as a description names it.
struct qvCacheChannelDescription {
    qvString mName;
    int32_t mDataType = 0;
    qvString mInterpretation;
    /// 0 regular, 1 irregular.
    int32_t mSamplingType = 0;
    int32_t mSamplingRate = 0;
    int32_t mStartTime = 0;
    int32_t mEndTime = 0;
};

/// The text of a data type in a description ("DoubleArray" for 2); every
/// code without a name of its own, 5 included, is "UnknownData".
const char* qvCacheDataTypeName(int32_t type);
/// The code of a data type name; 0 for every other text.
int32_t qvCacheDataTypeFromName(const char* name);

/// A cache's description file in memory, written with libxml2 and read back
/// without loading entities, a DTD or anything from the network. Read and
/// Write answer false on failure and print nothing; a failed read leaves
/// the object partly filled.
class qvCacheDescription {
public:
    /// The ticks per frame of a description without "cacheTimePerFrame".
    static constexpr int32_t kDefaultTimePerFrame = 250;

    explicit qvCacheDescription(const qvString& path);
    virtual ~qvCacheDescription();
    qvCacheDescription(const qvCacheDescription&) = delete;
    qvCacheDescription& operator=(const qvCacheDescription&) = delete;

    void SetCacheType(int32_t type) { mCacheType = type; }
    int32_t GetCacheType() const { return mCacheType; }
    void SetFormat(const qvString& format) { mFormat = format; }
    const qvString& GetFormat() const { return mFormat; }
    void SetRange(int32_t start, int32_t end);
    bool HasRange() const { return mRangePresent != 0; }
    int32_t GetRangeStart() const { return mRangeStart; }
    int32_t GetRangeEnd() const { return mRangeEnd; }
    void SetTimePerFrame(int32_t ticks) { mTimePerFrame = ticks; }
    int32_t GetTimePerFrame() const { return mTimePerFrame; }
    void SetVersion(const qvString& version) { mVersion = version; }
    const qvString& GetVersion() const { return mVersion; }
    [[nodiscard]] bool AddExtra(const qvString& text);
    int GetExtraCount() const { return mExtras.GetCount(); }
    /// The index must be below the count.
    const qvString& GetExtra(int index) const;
    [[nodiscard]] bool AddChannel(const qvString& name, int32_t dataType, const qvString& interpretation,
                                  int32_t samplingType, int32_t rate, int32_t start, int32_t end);
    int GetChannelCount() const { return mChannels.GetCount(); }
    /// Null when the index is out of range.
    const qvCacheChannelDescription* GetChannel(int index) const;
    /// Out of range: sampling type 1, and -1 for the rate and the times.
    int32_t GetChannelSamplingType(int index) const;
    int32_t GetChannelSamplingRate(int index) const;
    int32_t GetChannelStartTime(int index) const;
    int32_t GetChannelEndTime(int index) const;

    /// Saves the document; true only when the whole file was written. The
    /// bytes reach the path in one step, so a failed save leaves the file
    /// that was there.
    [[nodiscard]] bool Write();
    [[nodiscard]] bool Read();

private:
    bool ReadRoot(void* root);

    qvString mPath;
    FbxArray<qvCacheChannelDescription*> mChannels;
    qvString mVersion;
    FbxTypedArray mExtras;
    int32_t mCacheType;
    int32_t mRangeStart;
    int32_t mRangeEnd;
    int32_t mTimePerFrame;
    int32_t mRangePresent;
    qvString mFormat;
};

}  // namespace orvan
