#pragma once

// The data types of the cache-file library and one channel of a cache: its
// type, its interpolation, the times at which it has samples (a regular
// grid or an explicit sorted list) and the samples it may keep in memory.

#include <cstdint>

#include "components/qv/qv_string.h"
#include "core/fbx_array.h"
#include "core/qv_iff_tag.h"

namespace orvan {

/// What one sample of a channel holds. The array types are arrays of
/// elements (points); Double is kept in memory only.
enum qvCacheDataType : int32_t {
    qvCacheUnknownData = 0,
    qvCacheDouble = 1,
    qvCacheDoubleArray = 2,
    qvCacheDoubleVectorArray = 3,
    qvCacheInt32Array = 4,
    /// Written to descriptions as "UnknownData", so a reader gets type 0.
    qvCacheFloatArray = 5,
    qvCacheFloatVectorArray = 6,
};

/// How a value between two stored times is found.
enum qvCacheInterpolation : int32_t {
    qvInterpNone = 0,
    qvInterpPrevious = 1,
    qvInterpNext = 2,
    qvInterpLinear = 3,
    /// Catmull-Rom over the two neighbours on each side.
    qvInterpCubic = 4,
};

/// Bytes of one element of `type`: 8, 8, 24, 4, 4, 12 for types 1 to 6; 0
/// for any other code.
uint32_t qvCacheElementSize(int32_t type);
/// The IFF chunk of an array type ("DBLA", "DVCA", "INTA", "FBCA", "FVCA"
/// for 2 to 6); the null tag for any other code.
qvIffTag qvCacheDataChunkTag(int32_t type);
/// Whether `type` is stored in data files (2 to 6).
inline bool qvCacheIsFileType(int32_t type) { return type >= 2 && type <= 6; }

/// One sample kept in memory.
class qvCacheSample {
public:
    explicit qvCacheSample(int32_t time) : mTime(time) {}
    virtual ~qvCacheSample() = default;
    virtual void* GetData() const = 0;
    virtual double GetDouble() const = 0;
    virtual uint32_t GetCount() const { return 0; }
    int32_t GetTime() const { return mTime; }

private:
    int32_t mTime;
};

class qvCacheDoubleSample final : public qvCacheSample {
public:
    qvCacheDoubleSample(int32_t time, double value) : qvCacheSample(time), mValue(value) {}
    void* GetData() const override { return nullptr; }
    double GetDouble() const override { return mValue; }

private:
    double mValue;
};

/// An element array; the block is freed with the sample when `owned`.
class qvCacheArraySample final : public qvCacheSample {
public:
    qvCacheArraySample(int32_t time, void* data, uint32_t count, bool owned)
        : qvCacheSample(time), mData(data), mCount(count), mOwned(owned) {}
    ~qvCacheArraySample() override;
    qvCacheArraySample(const qvCacheArraySample&) = delete;
    qvCacheArraySample& operator=(const qvCacheArraySample&) = delete;
    void* GetData() const override { return mData; }
    double GetDouble() const override { return 0.0; }
    uint32_t GetCount() const override { return mCount; }

private:
    void* mData;
    uint32_t mCount;
    bool mOwned;
};

/// One named stream of samples of a cache. Times are cache ticks. A regular
/// channel has its samples at start, start + rate, ... up to end (none when
/// end < start); an irregular one at the times of its sorted list. A regular
/// channel with a rate of 0 or less (only a damaged description gives one)
/// has no sample strictly between start and end.
class qvCacheChannel {
public:
    /// Empty strings and type 0.
    qvCacheChannel();
    qvCacheChannel(const qvString& name, const qvString& interpretation, int32_t dataType);
    virtual ~qvCacheChannel();
    qvCacheChannel(const qvCacheChannel&) = delete;
    qvCacheChannel& operator=(const qvCacheChannel&) = delete;

    const qvString& GetName() const { return mName; }
    const qvString& GetInterpretation() const { return mInterpretation; }
    bool HasName(const qvString& name) const { return mName == name; }
    int32_t GetDataType() const { return mDataType; }
    int32_t GetInterpolation() const { return mInterpolation; }
    void SetInterpolation(int32_t interpolation) { mInterpolation = interpolation; }
    /// 0 regular, 1 irregular.
    int32_t GetSamplingType() const { return mIrregular; }
    bool IsIrregular() const { return mIrregular != 0; }
    /// Switching to regular empties the time list; switching to irregular
    /// keeps it as it is.
    void SetSamplingType(bool irregular);
    int32_t GetRate() const { return mRate; }
    void SetRate(int32_t rate) { mRate = rate; }
    int32_t GetStart() const { return mStart; }
    void SetStart(int32_t start) { mStart = start; }
    int32_t GetEnd() const { return mEnd; }
    void SetEnd(int32_t end) { mEnd = end; }
    /// Whether the data of the samples stored last are owned by the channel.
    bool OwnsStoredData() const { return mOwnsData; }

    /// Records a sample time, turning a regular channel irregular when `t` is
    /// off its grid. False, with nothing changed, when memory runs out.
    [[nodiscard]] bool AddTime(int32_t t);
    bool IsEmpty() const;
    bool HasTime(int32_t t) const;
    /// The largest sample time below `t` (the end when `t` is past it).
    bool GetPreviousTime(int32_t t, int32_t* out) const;
    /// The smallest sample time above `t` (the start when `t` is before it).
    bool GetNextTime(int32_t t, int32_t* out) const;
    uint32_t GetSampleCount() const;
    bool GetSampleTime(uint32_t k, int32_t* out) const;
    /// An irregular channel's list (copied into `out`); false when regular.
    bool GetTimes(FbxArray<int32_t>& out) const;
    const FbxArray<int32_t>& GetTimeList() const { return mTimes; }
    /// An irregular channel takes a copy of `source`'s list; false when the
    /// copy cannot be had (the list is then as it was).
    bool CopyTimesFrom(const qvCacheChannel& source);

    /// Keeps a sample of `count` elements at `t`: with `copy` (types 2 to 6)
    /// a copy the channel owns, else `data` itself. A sample already kept at
    /// `t` is replaced. False, nothing changed, when memory runs out.
    [[nodiscard]] bool StoreSample(void* data, uint32_t count, bool copy, int32_t t, bool recordTime);
    [[nodiscard]] bool StoreDouble(double value, int32_t t);
    bool FindStoredSample(int32_t t, int* indexOut) const;
    /// The kept pointer itself, not a copy.
    bool GetStoredSample(void** dataOut, uint32_t* countOut, int32_t t) const;
    /// Copies the kept sample at `t` when it holds exactly `count` elements.
    bool CopyStoredSample(void* destination, uint32_t count, int32_t t) const;
    bool GetStoredDouble(int32_t t, double* out) const;
    int GetStoredSampleCount() const { return mSamples.GetCount(); }
    const qvCacheSample* GetStoredSampleAt(int index) const { return mSamples[index]; }
    void ClearStoredSamples();
    /// Destroys the first kept sample whose time is not in `window` (the
    /// first one when the window is empty).
    void EvictStoredSample(const FbxArray<int32_t>& window);

private:
    bool StoreRecord(qvCacheSample* sample, bool recordTime);
    bool InsertTime(FbxArray<int32_t>& list, int32_t t);
    bool ReplaceTimes(const FbxArray<int32_t>& times);

    qvString mName;
    qvString mInterpretation;
    bool mOwnsData;
    int32_t mDataType;
    int32_t mInterpolation;
    int32_t mIrregular;
    int32_t mRate;
    int32_t mStart;
    int32_t mEnd;
    FbxArray<qvCacheSample*> mSamples;
    FbxArray<int32_t> mTimes;
};

}  // namespace orvan
