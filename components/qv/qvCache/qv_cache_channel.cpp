/*
 * Keeps the sample times of one cache channel and, separately, the samples held in memory. Times
 * live either in mStart, mEnd and mRate as a regular grid or, once mIrregular is set, in the
 * sorted mTimes; the lookups branch on that flag. StoreSample and StoreDouble build a sample and
 * hand it to StoreRecord, which can pass its time to AddTime and then files it in mSamples by
 * time. Storing can therefore turn a regular channel irregular, while evicting or clearing samples
 * leaves the recorded times alone.
 */
#include "components/qv/qvCache/qv_cache_channel.h"

#include <cstring>

#include "core/alloc.h"

namespace orvan {

// StoreSample sizes its block and CopyStoredSample its copy from this one table, so both must keep
// seeing the same size for a type.
uint32_t qvCacheElementSize(int32_t type) {
    switch (type) {
        case qvCacheDouble:
        case qvCacheDoubleArray: return 8;
        case qvCacheDoubleVectorArray: return 24;
        case qvCacheInt32Array:
        case qvCacheFloatArray: return 4;
        case qvCacheFloatVectorArray: return 12;
        default: return 0;
    }
}

qvIffTag qvCacheDataChunkTag(int32_t type) {
    switch (type) {
        case qvCacheDoubleArray: return kQvTagDBLA;
        case qvCacheDoubleVectorArray: return kQvTagDVCA;
        case qvCacheInt32Array: return kQvTagINTA;
        case qvCacheFloatArray: return kQvTagFBCA;
        case qvCacheFloatVectorArray: return kQvTagFVCA;
        default: return qvIffTag();
    }
}

// A block that is not owned stays with whoever passed it in and must outlive the sample. An owned
// one must come from FbxMalloc, as StoreSample's copies do.
qvCacheArraySample::~qvCacheArraySample() {
    if (mOwned) FbxFree(mData);
}

namespace {

// Int32 arrays and unknown codes fall to the default and repeat the previous sample instead of
// blending two.
int32_t DefaultInterpolation(int32_t type) {
    switch (type) {
        case qvCacheDouble:
        case qvCacheDoubleArray:
        case qvCacheDoubleVectorArray:
        case qvCacheFloatArray:
        case qvCacheFloatVectorArray: return qvInterpLinear;
        default: return qvInterpPrevious;
    }
}

}  // namespace

// An end of -1 below a start of 0 is what marks a regular channel as empty; IsEmpty, AddTime and
// GetSampleCount test for exactly that.
qvCacheChannel::qvCacheChannel()
    : mOwnsData(false),
      mDataType(qvCacheUnknownData),
      mInterpolation(qvInterpPrevious),
      mIrregular(0),
      mRate(0),
      mStart(0),
      mEnd(-1) {}

qvCacheChannel::qvCacheChannel(const qvString& name, const qvString& interpretation, int32_t dataType)
    : mName(name),
      mInterpretation(interpretation),
      mOwnsData(false),
      mDataType(dataType),
      mInterpolation(DefaultInterpolation(dataType)),
      mIrregular(0),
      mRate(0),
      mStart(0),
      mEnd(-1) {}

qvCacheChannel::~qvCacheChannel() {
    // mSamples holds plain pointers, so the samples have to be destroyed one by one.
    ClearStoredSamples();
}

// Start, end and rate are not touched, so after a switch to regular they alone decide the sample
// times.
void qvCacheChannel::SetSamplingType(bool irregular) {
    mIrregular = irregular ? 1 : 0;
    if (!irregular) mTimes.Clear();
}

bool qvCacheChannel::InsertTime(FbxArray<int32_t>& list, int32_t t) {
    int at = 0;
    while (at < list.GetCount() && list[at] < t) ++at;
    // A time already listed counts as success, which keeps the list free of duplicates.
    if (at < list.GetCount() && list[at] == t) return true;
    return list.InsertAt(at, t) >= 0;
}

// Grows the grid while the times fit it and falls back to a list when one does not. Adding 0, 250
// and 500 gives start 0, end 500, rate 250; adding 600 then turns the channel irregular with the
// list 0, 250, 500, 600.
bool qvCacheChannel::AddTime(int32_t t) {
    if (mIrregular) {
        if (!InsertTime(mTimes, t)) return false;
        // The first listed time sets both bounds, because the old ones may describe nothing: from
        // 0 and -1, a first time of 500 would otherwise leave the start at 0.
        if (mTimes.GetCount() == 1) {
            mStart = mEnd = t;
        } else {
            if (t < mStart) mStart = t;
            if (t > mEnd) mEnd = t;
        }
        return true;
    }
    if (mEnd < mStart) {
        mStart = mEnd = t;
        mRate = 0;
        return true;
    }
    // With one sample there is no spacing yet, so the second distinct time, on either side,
    // defines the rate.
    if (mEnd == mStart) {
        if (t == mStart) return true;
        if (t > mStart)
            mEnd = t;
        else
            mStart = t;
        mRate = mEnd - mStart;
        return true;
    }
    // Widened to 64 bits because the distance between two int32 times may not fit in 32.
    const int64_t start = mStart, end = mEnd, rate = mRate, time = t;
    if (rate > 0) {
        // Only the next step outwards extends the grid. With samples at 0 and 250, a time of 750
        // skips 500, so it goes to the list instead of implying a sample that was never added.
        if (time < start && start - time == rate) {
            mStart = t;
            return true;
        }
        if (time > end && time - end == rate) {
            mEnd = t;
            return true;
        }
        if (time >= start && time <= end && (time - start) % rate == 0) return true;
    }
    // Off the grid: the grid becomes an explicit list (built whole before
    // anything changes), and t joins it.
    FbxArray<int32_t> list;
    if (rate > 0) {
        const int64_t count = (end - start) / rate + 1;
        // One extra slot is reserved for t, and the limit keeps count + 1 within an int.
        if (count > INT32_MAX - 1 || !list.Reserve(static_cast<int>(count) + 1)) return false;
        for (int64_t k = 0; k < count; ++k)
            if (list.Add(static_cast<int32_t>(start + k * rate)) < 0) return false;
    }
    if (!InsertTime(list, t) || !ReplaceTimes(list)) return false;
    // The flag changes only after ReplaceTimes succeeds; until then the grid still describes the
    // channel.
    mIrregular = 1;
    mStart = list[0];
    mEnd = list.GetLast();
    if (t < mStart) mStart = t;
    if (t > mEnd) mEnd = t;
    return true;
}

bool qvCacheChannel::IsEmpty() const {
    return mIrregular ? mTimes.GetCount() == 0 : mEnd < mStart;
}

bool qvCacheChannel::HasTime(int32_t t) const {
    if (mIrregular) {
        for (int i = 0; i < mTimes.GetCount(); ++i)
            if (mTimes[i] == t) return true;
        return false;
    }
    // A single sample has rate 0 after AddTime, so the grid test below would reject it.
    if (mStart == mEnd && mStart == t) return true;
    if (mRate <= 0 || t < mStart || t > mEnd) return false;
    return (static_cast<int64_t>(t) - mStart) % mRate == 0;
}

bool qvCacheChannel::GetPreviousTime(int32_t t, int32_t* out) const {
    if (t <= mStart) return false;
    if (t > mEnd) {
        if (out) *out = mEnd;
        return true;
    }
    if (mIrregular) {
        // The list is ascending, so the first smaller time met from the back is the nearest one.
        for (int i = mTimes.GetCount(); i-- > 0;)
            if (mTimes[i] < t) {
                if (out) *out = mTimes[i];
                return true;
            }
        return false;
    }
    if (mRate <= 0) {
        if (out) *out = mStart;
        return true;
    }
    // Subtracting 1 makes the result strictly earlier than t. With start 0 and rate 250, t = 500
    // gives 499 / 250 = 1 step, so 250, while t = 501 gives 2 steps, so 500.
    const int64_t steps = (static_cast<int64_t>(t) - mStart - 1) / mRate;
    if (out) *out = static_cast<int32_t>(mStart + mRate * steps);
    return true;
}

bool qvCacheChannel::GetNextTime(int32_t t, int32_t* out) const {
    if (t < mStart) {
        if (out) *out = mStart;
        return true;
    }
    if (t >= mEnd) return false;
    if (mIrregular) {
        for (int i = 0; i < mTimes.GetCount(); ++i)
            if (mTimes[i] > t) {
                if (out) *out = mTimes[i];
                return true;
            }
        return false;
    }
    if (mRate <= 0) {
        if (out) *out = mEnd;
        return true;
    }
    // A damaged end off the grid is still the last sample.
    const int64_t next = mStart + static_cast<int64_t>(mRate) * ((static_cast<int64_t>(t) - mStart) / mRate + 1);
    // One step is added to the last grid step at or before t. With start 0, rate 250 and end 600,
    // t = 250 gives 500, and t = 500 gives 750, which is cut back to 600.
    if (out) *out = static_cast<int32_t>(next < mEnd ? next : mEnd);
    return true;
}

uint32_t qvCacheChannel::GetSampleCount() const {
    if (mIrregular) return static_cast<uint32_t>(mTimes.GetCount());
    if (mEnd < mStart) return 0;
    if (mEnd == mStart) return 1;
    // Both ends count, hence the + 1: start 0, end 500 and rate 250 make 3 samples.
    if (mRate > 0) return static_cast<uint32_t>((static_cast<int64_t>(mEnd) - mStart) / mRate + 1);
    return 0;
}

bool qvCacheChannel::GetSampleTime(uint32_t k, int32_t* out) const {
    const uint32_t count = GetSampleCount();
    if (k >= count) return false;
    int32_t time = mStart;
    if (count == 1)
        time = mIrregular ? mTimes[0] : mStart;
    else if (mIrregular)
        time = mTimes[static_cast<int>(k)];
    else
        time = static_cast<int32_t>(mStart + static_cast<int64_t>(k) * mRate);
    if (out) *out = time;
    return true;
}

bool qvCacheChannel::GetTimes(FbxArray<int32_t>& out) const {
    if (!mIrregular) return false;
    out = mTimes;
    // The assignment reports nothing itself, so a copy that came out short is recognised by its
    // count.
    return out.GetCount() == mTimes.GetCount();
}

bool qvCacheChannel::CopyTimesFrom(const qvCacheChannel& source) {
    // A regular channel has no list to fill and succeeds unchanged. Copying from itself must stop
    // here, since ReplaceTimes empties mTimes before reading the source.
    if (!mIrregular || &source == this) return true;
    return ReplaceTimes(source.mTimes);
}

// The bounds are left alone; AddTime sets them itself after the call.
bool qvCacheChannel::ReplaceTimes(const FbxArray<int32_t>& times) {
    // Room first, so that the list changes only when all of it fits.
    if (times.GetCount() > 0 && !mTimes.Reserve(times.GetCount())) return false;
    mTimes.RemoveRange(0, mTimes.GetCount());
    for (int i = 0; i < times.GetCount(); ++i)
        if (mTimes.Add(times[i]) < 0) return false;
    return true;
}

// Takes over the sample in every case: it is either filed or destroyed, so callers must not touch
// it after a false.
bool qvCacheChannel::StoreRecord(qvCacheSample* sample, bool recordTime) {
    // Room is reserved before the time is recorded, so that running out of memory here cannot
    // leave a recorded time without its sample.
    if (!mSamples.Reserve(mSamples.GetCount() + 1) || (recordTime && !AddTime(sample->GetTime()))) {
        FbxDestroyAndFree(sample);
        return false;
    }
    int at = 0;
    while (at < mSamples.GetCount() && mSamples[at]->GetTime() < sample->GetTime()) ++at;
    if (at < mSamples.GetCount() && mSamples[at]->GetTime() == sample->GetTime()) {
        FbxDestroyAndFree(mSamples[at]);
        mSamples[at] = sample;
        return true;
    }
    return mSamples.InsertAt(at, sample) >= 0;
}

bool qvCacheChannel::StoreSample(void* data, uint32_t count, bool copy, int32_t t, bool recordTime) {
    void* kept = data;
    const bool owned = copy && qvCacheIsFileType(mDataType);
    if (owned) {
        // The product is taken in 64 bits, as a 32-bit count times 24 can exceed 32. Ten double
        // vectors, for example, need 240 bytes.
        const uint64_t bytes = static_cast<uint64_t>(count) * qvCacheElementSize(mDataType);
        if (bytes > SIZE_MAX / 2 || (bytes > 0 && !data)) return false;
        // An empty sample still gets a one-byte block, so a null result can only mean failure.
        kept = FbxMalloc(bytes ? static_cast<size_t>(bytes) : 1);
        if (!kept) return false;
        if (bytes) std::memcpy(kept, data, static_cast<size_t>(bytes));
    }
    // Each sample knows whether its block is its own, so samples kept by
    // reference and copies can be mixed in one channel.
    qvCacheArraySample* sample = FbxConstructNew<qvCacheArraySample>(t, kept, count, owned);
    if (!sample) {
        if (owned) FbxFree(kept);
        return false;
    }
    // On failure StoreRecord has already destroyed the sample, and an owned copy with it, so
    // freeing kept here would free it twice.
    if (!StoreRecord(sample, recordTime)) return false;
    mOwnsData = copy;
    return true;
}

bool qvCacheChannel::StoreDouble(double value, int32_t t) {
    qvCacheDoubleSample* sample = FbxConstructNew<qvCacheDoubleSample>(t, value);
    if (!sample || !StoreRecord(sample, true)) return false;
    mOwnsData = false;
    return true;
}

bool qvCacheChannel::FindStoredSample(int32_t t, int* indexOut) const {
    for (int i = 0; i < mSamples.GetCount(); ++i)
        if (mSamples[i]->GetTime() == t) {
            if (indexOut) *indexOut = i;
            return true;
        }
    return false;
}

// The pointer handed out for a copied sample is valid only until that sample is replaced, evicted
// or cleared.
bool qvCacheChannel::GetStoredSample(void** dataOut, uint32_t* countOut, int32_t t) const {
    int index = 0;
    if (!FindStoredSample(t, &index)) return false;
    if (dataOut) *dataOut = mSamples[index]->GetData();
    if (countOut) *countOut = mSamples[index]->GetCount();
    return true;
}

// The destination must have room for count elements of the channel's own data type; a count of 0
// that matches succeeds without copying.
bool qvCacheChannel::CopyStoredSample(void* destination, uint32_t count, int32_t t) const {
    int index = 0;
    if (!destination || !FindStoredSample(t, &index) || mSamples[index]->GetCount() != count) return false;
    const void* data = mSamples[index]->GetData();
    const uint64_t bytes = static_cast<uint64_t>(count) * qvCacheElementSize(mDataType);
    if (bytes && !data) return false;
    if (bytes) std::memcpy(destination, data, static_cast<size_t>(bytes));
    return true;
}

bool qvCacheChannel::GetStoredDouble(int32_t t, double* out) const {
    int index = 0;
    if (!FindStoredSample(t, &index)) return false;
    if (out) *out = mSamples[index]->GetDouble();
    return true;
}

void qvCacheChannel::ClearStoredSamples() {
    for (int i = 0; i < mSamples.GetCount(); ++i) FbxDestroyAndFree(mSamples[i]);
    mSamples.Clear();
}

// Removes at most one sample per call. mSamples is ordered by time, so it is the earliest one
// outside the window.
void qvCacheChannel::EvictStoredSample(const FbxArray<int32_t>& window) {
    for (int i = 0; i < mSamples.GetCount(); ++i) {
        const int32_t time = mSamples[i]->GetTime();
        bool inWindow = false;
        for (int k = 0; k < window.GetCount() && !inWindow; ++k) inWindow = window[k] == time;
        if (!inWindow) {
            FbxDestroyAndFree(mSamples[i]);
            mSamples.RemoveAt(i);
            return;
        }
    }
}

}  // namespace orvan
