// The channels, times and samples of an FbxCache: what its open file holds.
#include "caches/cache.h"

#include <cstring>
#include <limits>

#include "caches/cache_impl.h"
#include "caches/mc_cache_file.h"
#include "caches/pc2_cache_file.h"
#include "components/qv/qvCache/qv_cache_channel.h"
#include "core/alloc.h"
#include "io/status.h"

namespace orvan {

using namespace cache_detail;

namespace {

/// The three forms of sample data a caller hands in or asks for.
enum SampleForm : int { kIntForm = 0, kDoubleForm = 1, kFloatForm = 2 };

/// Components of one element of a cache data type: 3 for the vector arrays,
/// 1 for the other array types, 0 for types that are not stored in files.
uint32_t ComponentsOfType(int32_t type) {
    switch (type) {
        case qvCacheDoubleVectorArray:
        case qvCacheFloatVectorArray: return 3;
        case qvCacheDoubleArray:
        case qvCacheInt32Array:
        case qvCacheFloatArray: return 1;
        default: return 0;
    }
}

// Multiplied by ComponentsOfType this gives the size of one element: a double vector takes 8 × 3 =
// 24 bytes. The 0 for other types makes SizeReadBuffer refuse them.
uint32_t BytesPerComponent(int32_t type) {
    switch (type) {
        case qvCacheDoubleArray:
        case qvCacheDoubleVectorArray: return 8;
        case qvCacheInt32Array:
        case qvCacheFloatArray:
        case qvCacheFloatVectorArray: return 4;
        default: return 0;
    }
}

// The size alone cannot tell these types apart, since Int32Array also has 4 bytes a component but
// needs conversion before it can be handed out as floats.
bool IsFloatType(int32_t type) { return type == qvCacheFloatArray || type == qvCacheFloatVectorArray; }

/// How values handed in or asked for in `form` meet a channel of `type`.
enum FormMatch : int { kFormRefused, kFormDirect, kFormConverted };

/// Ints meet only Int32Array; floats and doubles meet the float and double
/// array types, directly or converted.
FormMatch MatchForm(int form, int32_t type) {
    if (form == kIntForm) return type == qvCacheInt32Array ? kFormDirect : kFormRefused;
    const bool floats = IsFloatType(type);
    if (!floats && type != qvCacheDoubleArray && type != qvCacheDoubleVectorArray) return kFormRefused;
    // Direct when both sides are float or both are double. Doubles for a FloatArray compare false
    // with true and are converted; doubles for a DoubleArray compare false with false and pass
    // straight through.
    return (form == kFloatForm) == floats ? kFormDirect : kFormConverted;
}

/// A sample handed in or asked for in `form` on its way to or from a
/// channel of `type`: where the two differ, a block in the channel's own
/// type (float or double) holds the values between the caller and the file.
struct TypedSample {
    // For 100 elements handed in as doubles for a FloatVectorArray, values is 300, floats holds
    // 300 entries and doubles stays empty. With a direct or refused match, or a count of 0, both
    // blocks stay empty.
    TypedSample(int form, int32_t type, unsigned int count)
        : match(MatchForm(form, type)),
          values(static_cast<uint64_t>(count) * ComponentsOfType(type)),
          converted(match == kFormConverted && values > 0),
          isFloat(IsFloatType(type)),
          floats(converted && isFloat ? values : 0),
          doubles(converted && !isFloat ? values : 0) {}
    /// The block of the channel's type; null when none is needed or no memory came.
    void* Block() const { return isFloat ? static_cast<void*>(floats.Get()) : static_cast<void*>(doubles.Get()); }

    // Members are initialised in the order declared here, not in the order of the constructor's
    // list. These four must stay above the two blocks, whose sizes are computed from them.
    FormMatch match;
    uint64_t values;
    bool converted;
    bool isFloat;
    FbxCacheBuffer<float> floats;
    FbxCacheBuffer<double> doubles;
};

/// Whether `index` names a channel of `file`; code 4 otherwise.
bool ChannelInRange(const FbxMCCacheFile* file, int index, FbxStatus* status) {
    // The sign is tested before the cast, which would turn -1 into 4,294,967,295.
    if (index >= 0 && static_cast<uint32_t>(index) < file->GetChannelCount()) return true;
    FailCode(status, FbxStatus::IndexOutOfRange);
    return false;
}

// One second, 46,186,158,000 FbxTime ticks, becomes cache tick 6000. On failure the status is
// already set, so callers just return.
bool TickOf(FbxTime time, int32_t* tick, FbxStatus* status) {
    if (ToCacheTick(time, tick)) return true;
    FailCode(status, FbxStatus::InvalidParameter);
    return false;
}

}  // namespace

// ---- Channels

bool FbxCache::AddChannel(const char* name, const char* interpretation, int32_t dataType, int& channelIndex,
                          FbxStatus* status) {
    ClearStatus(status);
    // The file is looked up here without OpenMC, so a closed cache or one of another type is
    // reported as an invalid parameter, like a null name, and not with one of the cache's texts.
    FbxMCCacheFile* file = GetCacheFileType() == FbxCacheFileMC && mImpl ? mImpl->mMCFile : nullptr;
    if (!name || !interpretation || !file) {
        FailCode(status, FbxStatus::InvalidParameter);
        return false;
    }
    uint32_t index = 0;
    // The index goes back to the caller as an int, so one above INT32_MAX counts as a failure. The
    // caller's variable is written on success alone.
    if (!file->AddChannel(name, interpretation, dataType, &index) || index > static_cast<uint32_t>(INT32_MAX)) {
        FailCode(status, FbxStatus::UnknownError);
        return false;
    }
    channelIndex = static_cast<int>(index);
    return true;
}

int FbxCache::GetChannelCount(FbxStatus* status) {
    ClearStatus(status);
    // An Alembic cache falls through to the "not opened" text even though its type is known, while
    // an unknown type gets the format text. Failure is -1 because 0 is a possible count for a
    // cache without channels.
    switch (GetCacheFileType()) {
        case FbxCacheFilePC2:
            if (mImpl && mImpl->mPC2File) return 1;
            break;
        case FbxCacheFileMC:
            if (mImpl && mImpl->mMCFile) return static_cast<int>(mImpl->mMCFile->GetChannelCount());
            break;
        case FbxCacheFileAlembic: break;
        default: Fail(status, kInvalidFormat); return -1;
    }
    Fail(status, kNotOpened);
    return -1;
}

bool FbxCache::GetChannelName(int channelIndex, FbxString& name, FbxStatus* status) {
    ClearStatus(status);
    if (channelIndex < 0) {
        FailCode(status, FbxStatus::InvalidParameter);
        return false;
    }
    switch (GetCacheFileType()) {
        case FbxCacheFilePC2:
            if (!mImpl || !mImpl->mPC2File) break;
            name = FbxString();
            return true;
        case FbxCacheFileMC:
            if (!mImpl || !mImpl->mMCFile) break;
            // The upper bound is left to the file: when it cannot give a name, the index is
            // reported as out of range.
            if (mImpl->mMCFile->GetChannelName(static_cast<uint32_t>(channelIndex), name)) return true;
            FailCode(status, FbxStatus::IndexOutOfRange);
            return false;
        case FbxCacheFileAlembic: break;
        default: Fail(status, kInvalidFormat); return false;
    }
    Fail(status, kNotOpened);
    return false;
}

bool FbxCache::GetChannelDataType(int channelIndex, int32_t& dataType, FbxStatus* status) {
    ClearStatus(status);
    if (channelIndex < 0) {
        FailCode(status, FbxStatus::InvalidParameter);
        return false;
    }
    FbxMCCacheFile* file = OpenMC(status);
    return file && file->GetChannelDataType(static_cast<uint32_t>(channelIndex), &dataType);
}

int FbxCache::GetChannelIndex(const char* name, FbxStatus* status) {
    ClearStatus(status);
    const FbxCacheFileType type = GetCacheFileType();
    if (type < FbxCacheFilePC2 || type > FbxCacheFileAlembic) return -1;
    if (!mImpl || (type == FbxCacheFilePC2 && !mImpl->mPC2File) || (type == FbxCacheFileMC && !mImpl->mMCFile) ||
        (type == FbxCacheFileAlembic && !mImpl->mAlembicFile)) {
        Fail(status, "Cache file not open!");
        return -1;
    }
    // This comes after the check for an open file, so an empty name yields 0 on an open cache but
    // -1 on a closed one.
    if (!name || !*name || type == FbxCacheFilePC2) return 0;
    uint32_t index = 0;
    // A name that is not empty can be found in a multi-channel cache alone; for Alembic the first
    // test already gives -1.
    if (type != FbxCacheFileMC || !mImpl->mMCFile->FindChannel(name, &index)) return -1;
    return index > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int>(index);
}

bool FbxCache::GetChannelInterpretation(int channelIndex, FbxString& interpretation, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    // The order matters: OpenMC has set its own text when it returns null, and ChannelInRange
    // would otherwise use that null pointer.
    if (!file || !ChannelInRange(file, channelIndex, status)) return false;
    if (file->GetChannelInterpretation(static_cast<uint32_t>(channelIndex), interpretation)) return true;
    Fail(status, "Error retrieving channel interpretation data");
    return false;
}

bool FbxCache::GetChannelSamplingType(int channelIndex, int& samplingType, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    if (!file || !ChannelInRange(file, channelIndex, status)) return false;
    samplingType = file->IsChannelRegular(static_cast<uint32_t>(channelIndex)) ? 0 : 1;
    return true;
}

bool FbxCache::GetChannelSamplingRate(int channelIndex, FbxTime& rate, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    if (!file || !ChannelInRange(file, channelIndex, status)) return false;
    const uint32_t index = static_cast<uint32_t>(channelIndex);
    // An irregular channel has no single step between its samples, so it is turned away before the
    // rate is asked for.
    if (!file->IsChannelRegular(index)) {
        Fail(status, "Sampling type for this channel is irregular");
        return false;
    }
    int32_t ticks = 0;
    if (!file->GetChannelSamplingRate(index, &ticks)) {
        Fail(status, "Error retrieving channel sampling rate");
        return false;
    }
    // The rate is the time from one sample to the next, not a number of samples a second: 250
    // ticks become 1,924,423,250 FbxTime ticks, which is 1/24 of a second.
    rate = FromCacheTick(ticks);
    return true;
}

bool FbxCache::GetChannelSampleCount(int channelIndex, unsigned int& count, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    if (!file || !ChannelInRange(file, channelIndex, status)) return false;
    // A channel without samples answers 0 and succeeds here, whereas GetDataCount treats 0 as a
    // failure.
    count = file->GetSampleCount(static_cast<uint32_t>(channelIndex));
    return true;
}

bool FbxCache::GetChannelPointCount(int channelIndex, FbxTime time, unsigned int& count, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    if (!file || !ChannelInRange(file, channelIndex, status)) return false;
    FbxTime start, stop;
    // This call clears the status again, which loses nothing as no failure has been recorded yet.
    // When it fails, its own code is what the caller sees.
    if (!GetAnimationRange(channelIndex, start, stop, status)) return false;
    // Both ends belong to the range. They are whole ticks, so cutting an accepted time down to its
    // tick cannot carry it outside them.
    if (time.Less(start) || time.Greater(stop)) {
        Fail(status, "Specified time is out of range");
        return false;
    }
    int32_t tick = 0;
    uint32_t points = 0;
    if (!ToCacheTick(time, &tick) || !file->GetPointCount(static_cast<uint32_t>(channelIndex), tick, &points)) {
        Fail(status, "Error retrieving channel point count");
        return false;
    }
    count = points;
    return true;
}

bool FbxCache::GetAnimationRange(int channelIndex, FbxTime& start, FbxTime& stop, FbxStatus* status) {
    ClearStatus(status);
    // Tested ahead of OpenMC so that an Alembic cache gets the "not opened" text.
    if (GetCacheFileType() == FbxCacheFileAlembic) {
        Fail(status, kNotOpened);
        return false;
    }
    // The sign matters for a multi-channel cache alone; with another type the caller should learn
    // about the type, which OpenMC reports.
    if (GetCacheFileType() == FbxCacheFileMC && channelIndex < 0) {
        FailCode(status, FbxStatus::InvalidParameter);
        return false;
    }
    FbxMCCacheFile* file = OpenMC(status);
    if (!file) return false;
    int32_t first = 0;
    int32_t last = 0;
    const uint32_t index = static_cast<uint32_t>(channelIndex);
    // Both ends are fetched into locals first, so start and stop keep their old values unless both
    // calls succeed.
    if (!file->GetChannelStart(index, &first) || !file->GetChannelEnd(index, &last)) {
        FailCode(status, FbxStatus::IndexOutOfRange);
        return false;
    }
    start = FromCacheTick(first);
    stop = FromCacheTick(last);
    return true;
}

bool FbxCache::GetCacheType(int& fileCount, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    if (!file) return false;
    fileCount = file->GetCacheType();
    return true;
}

bool FbxCache::GetNextTimeWithData(FbxTime time, FbxTime& next, int channelIndex, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    int32_t tick = 0;
    if (!file || !TickOf(time, &tick, status)) return false;
    int32_t found = 0;
    // Only -1 means all channels. Another negative index, such as -2, makes the expression false
    // without reaching the file, and ends as an unknown error.
    const bool ok = channelIndex == -1 ? file->GetNextTime(tick, &found)
                                       : channelIndex >= 0 &&
                                             file->GetNextChannelTime(static_cast<uint32_t>(channelIndex), tick, &found);
    if (!ok) {
        FailCode(status, FbxStatus::UnknownError);
        return false;
    }
    next = FromCacheTick(found);
    return true;
}

unsigned int FbxCache::GetDataCount(int channelIndex, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    if (!file) return 0;
    const unsigned int count = channelIndex < 0 ? 0 : file->GetSampleCount(static_cast<uint32_t>(channelIndex));
    // A negative index, an unknown channel and an empty channel look the same to the caller: a
    // count of 0 with the status set.
    if (count == 0) FailCode(status, FbxStatus::UnknownError);
    return count;
}

bool FbxCache::GetDataTime(int channelIndex, unsigned int sampleIndex, FbxTime& time, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    if (!file) return false;
    int32_t tick = 0;
    if (channelIndex < 0 || !file->GetSampleTime(static_cast<uint32_t>(channelIndex), sampleIndex, &tick)) {
        FailCode(status, FbxStatus::UnknownError);
        return false;
    }
    // The result is a whole number of cache ticks, so handing it back to Read or
    // GetChannelPointCount leads to exactly this tick again.
    time = FromCacheTick(tick);
    return true;
}

bool FbxCache::LoadSampleTimes(bool flag, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    if (!file) return false;
    if (file->LoadSampleTimes(flag)) return true;
    FailCode(status, FbxStatus::UnknownError);
    return false;
}

// ---- Writing

bool FbxCache::BeginWriteAt(FbxTime time, FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    if (!file) return false;
    // Reading mImpl without a check is fine at this point, because the file OpenMC returned is
    // held there.
    if (mImpl->mOpenMode != FbxCacheImpl::eWrite) {
        Fail(status, kInvalidOpenFlag);
        return false;
    }
    int32_t tick = 0;
    if (!TickOf(time, &tick, status)) return false;
    if (!file->BeginWriteAt(tick)) {
        FailCode(status, FbxStatus::UnknownError);
        return false;
    }
    // Set once the file has accepted the time. After a failed begin, WriteValues therefore still
    // treats the next sample as standing on its own.
    mImpl->mBegun = true;
    return true;
}

bool FbxCache::EndWriteAt(FbxStatus* status) {
    ClearStatus(status);
    FbxMCCacheFile* file = OpenMC(status);
    if (!file) return false;
    if (mImpl->mOpenMode != FbxCacheImpl::eWrite) {
        Fail(status, kInvalidOpenFlag);
        return false;
    }
    // Cleared before the file is asked, so the bracket is over even when EndWriteAt fails, and
    // further samples need a new BeginWriteAt or a cache of one channel.
    mImpl->mBegun = false;
    if (file->EndWriteAt()) return true;
    FailCode(status, FbxStatus::UnknownError);
    return false;
}

// The overloads differ in the form they pass along. Once the pointer is void, that value is the
// sole record of its element type, and WriteValues picks its casts by it, so the two must agree.
bool FbxCache::Write(int channelIndex, FbxTime time, const int32_t* data, unsigned int count, FbxStatus* status) {
    return WriteValues(channelIndex, time, data, kIntForm, count, status);
}

bool FbxCache::Write(int channelIndex, FbxTime time, const double* data, unsigned int count, FbxStatus* status) {
    return WriteValues(channelIndex, time, data, kDoubleForm, count, status);
}

bool FbxCache::Write(int channelIndex, FbxTime time, const float* data, unsigned int count, FbxStatus* status) {
    return WriteValues(channelIndex, time, data, kFloatForm, count, status);
}

FbxMCCacheFile* FbxCache::SampleFile(int channelIndex, FbxTime time, const void* data, bool writing, int32_t* type,
                                     int32_t* tick, FbxStatus* status) {
    ClearStatus(status);
    if (!data) {
        FailCode(status, FbxStatus::InvalidParameter);
        return nullptr;
    }
    FbxMCCacheFile* file = OpenMC(status);
    if (!file) return nullptr;
    // Reads skip this test, so for them the open mode is not looked at here.
    if (writing && mImpl->mOpenMode != FbxCacheImpl::eWrite) {
        Fail(status, kInvalidOpenFlag);
        return nullptr;
    }
    // The type is fetched before the time is converted, and the caller gets the file only if both
    // succeeded. A non-null result therefore means that type and tick are filled in.
    if (channelIndex < 0 || !file->GetChannelDataType(static_cast<uint32_t>(channelIndex), type)) return nullptr;
    return TickOf(time, tick, status) ? file : nullptr;
}

bool FbxCache::WriteValues(int channelIndex, FbxTime time, const void* data, int form, unsigned int count,
                           FbxStatus* status) {
    int32_t type = 0;
    int32_t tick = 0;
    FbxMCCacheFile* file = SampleFile(channelIndex, time, data, true, &type, &tick, status);
    if (!file) return false;
    // Outside a BeginWriteAt bracket the sample gets a bracket of its own. That works for one
    // channel; with two, the first Write would already end the time before the second channel had
    // its sample.
    const bool wrap = !mImpl->mBegun;
    if (wrap && file->GetChannelCount() > 1) {
        Fail(status, "BeginWriteAt not called");
        return false;
    }
    TypedSample sample(form, type, count);
    if (sample.match == kFormRefused) {
        FailCode(status, FbxStatus::UnknownError);
        return false;
    }
    // Converted values go to the file in the channel's own type.
    const void* stored = data;
    if (sample.converted) {
        if (!sample.Block()) return false;
        // A conversion always crosses between float and double, as ints are either direct or
        // refused. A float channel here thus means the caller's data are doubles, and a double
        // channel means they are floats.
        if (sample.isFloat)
            ConvertValues(static_cast<const double*>(data), sample.floats.Get(), sample.values);
        else
            ConvertValues(static_cast<const float*>(data), sample.doubles.Get(), sample.values);
        stored = sample.Block();
    }
    const uint32_t index = static_cast<uint32_t>(channelIndex);
    bool ok = !wrap || file->BeginWriteAt(tick);
    // The file is given the number of elements, not of values: 100 points of a vector channel are
    // passed as 100, although the block holds 300 numbers.
    ok = ok && file->WriteChannelData(index, tick, stored, count);
    // The file's EndWriteAt runs only for a bracket opened here, and only after the sample was
    // written. Inside the caller's own bracket it is left to the caller.
    if (wrap && ok) ok = file->EndWriteAt();
    if (!ok) FailCode(status, FbxStatus::UnknownError);
    return ok;
}

// ---- Reading

bool FbxCache::Read(int channelIndex, FbxTime time, int32_t* buffer, unsigned int count, FbxStatus* status) {
    return ReadValues(channelIndex, time, buffer, kIntForm, count, status);
}

bool FbxCache::Read(int channelIndex, FbxTime time, double* buffer, unsigned int count, FbxStatus* status) {
    return ReadValues(channelIndex, time, buffer, kDoubleForm, count, status);
}

bool FbxCache::Read(int channelIndex, FbxTime time, float* buffer, unsigned int count, FbxStatus* status) {
    return ReadValues(channelIndex, time, buffer, kFloatForm, count, status);
}

bool FbxCache::ReadValues(int channelIndex, FbxTime time, void* buffer, int form, unsigned int count,
                          FbxStatus* status) {
    int32_t type = 0;
    int32_t tick = 0;
    FbxMCCacheFile* file = SampleFile(channelIndex, time, buffer, false, &type, &tick, status);
    if (!file) return false;
    TypedSample sample(form, type, count);
    if (sample.match == kFormRefused) {
        FailCode(status, FbxStatus::UnknownError);
        return false;
    }
    // Converted values are read in the channel's own type first, and reach
    // the caller's buffer only when the read succeeded.
    void* target = sample.converted ? sample.Block() : buffer;
    // SampleFile has already refused a null buffer, so null here means that the block for the
    // conversion could not be allocated.
    if (!target) return false;
    uint32_t read = count;
    if (!file->Read(static_cast<uint32_t>(channelIndex), tick, target, &read)) {
        FailCode(status, FbxStatus::UnknownError);
        return false;
    }
    // The reverse of the choice in WriteValues: a float channel that needs conversion was asked
    // for as doubles, and a double channel as floats.
    if (sample.converted && sample.isFloat)
        ConvertValues(sample.floats.Get(), static_cast<double*>(buffer), sample.values);
    if (sample.converted && !sample.isFloat)
        ConvertValues(sample.doubles.Get(), static_cast<float*>(buffer), sample.values);
    return true;
}

bool FbxCache::SizeReadBuffer(uint32_t bytesPerComponent, uint32_t components, uint32_t points, bool convert) {
    // The zeros that ComponentsOfType and BytesPerComponent give for types not stored in files end
    // here, as does a sample without points.
    if (!mImpl || bytesPerComponent == 0 || components == 0 || points == 0) return false;
    FbxCacheImpl& impl = *mImpl;
    const bool sameShape = impl.mReadBuffer && bytesPerComponent == impl.mReadBytesPerComponent &&
                           components == impl.mReadComponents && points == impl.mReadPoints;
    // A shape seen before keeps its buffers, but a conversion needs floats
    // that a float type of that shape never made.
    if (sameShape && (!convert || impl.mReadFloats)) return true;
    // At most 3 × 8 × (2^32 - 1) bytes, which 64 bits hold easily. The limit below can therefore
    // matter only where size_t is narrower.
    const uint64_t valueCount = static_cast<uint64_t>(components) * points;
    const uint64_t bytes = valueCount * bytesPerComponent;
    if (bytes > std::numeric_limits<size_t>::max()) return false;
    // The buffer grows but never shrinks: 100 float vectors need 1200 bytes, 100 double vectors
    // then 2400, and going back keeps the 2400. The new block is obtained before the old one is
    // freed, so running out of memory leaves the old one usable.
    if (impl.mReadBufferCapacity < bytes) {
        uint8_t* raw = static_cast<uint8_t*>(FbxMalloc(static_cast<size_t>(bytes)));
        if (!raw) return false;
        FbxFree(impl.mReadBuffer);
        impl.mReadBuffer = raw;
        impl.mReadBufferCapacity = static_cast<size_t>(bytes);
    }
    // Existing floats are enlarged even when this shape needs no conversion, because the shortcut
    // above takes a non-null block as large enough. Otherwise floats made for 10 values would
    // still be there after a FloatArray of 100, and an Int32Array of 100, which has the same
    // shape, would overrun them.
    if ((convert || impl.mReadFloats) && impl.mReadFloatsCapacity < valueCount) {
        float* floats = static_cast<float*>(FbxMalloc(static_cast<size_t>(valueCount) * sizeof(float)));
        if (!floats) return false;
        FbxFree(impl.mReadFloats);
        impl.mReadFloats = floats;
        impl.mReadFloatsCapacity = static_cast<size_t>(valueCount);
    }
    // Recorded after both allocations, so a failure keeps the previous shape, which the buffers
    // still fit as they can only have grown.
    impl.mReadBytesPerComponent = bytesPerComponent;
    impl.mReadComponents = components;
    impl.mReadPoints = points;
    impl.mReadValueCount = static_cast<size_t>(valueCount);
    return true;
}

bool FbxCache::ReadBuffered(const float** buffer, unsigned int* valueCount, FbxTime time, int channelIndex) {
    if (buffer) *buffer = nullptr;
    if (valueCount) *valueCount = 0;
    if (!mImpl) return false;
    // Shared ending for both file kinds: the value count is given whenever it was asked for, the
    // pointer only when there are values to hand out.
    const auto answer = [&](const float* values) {
        if (values && buffer) *buffer = values;
        if (valueCount) *valueCount = static_cast<unsigned int>(mImpl->mReadValueCount);
        return true;
    };
    if (GetCacheFileType() == FbxCacheFileMC && mImpl->mMCFile) {
        FbxMCCacheFile* file = mImpl->mMCFile;
        int32_t type = 0;
        int32_t tick = 0;
        uint32_t points = 0;
        if (channelIndex < 0 || !file->GetChannelDataType(static_cast<uint32_t>(channelIndex), &type) ||
            !ToCacheTick(time, &tick) || !file->GetPointCount(static_cast<uint32_t>(channelIndex), tick, &points))
            return false;
        const uint32_t components = ComponentsOfType(type);
        const bool convert = !IsFloatType(type);
        if (!SizeReadBuffer(BytesPerComponent(type), components, points, convert)) return false;
        // A call for the count alone stops before reading, but the buffers have been sized by
        // then. It can free the block behind a pointer handed out earlier, just as a full read
        // can.
        if (!buffer) return answer(nullptr);
        uint32_t read = points;
        if (!file->Read(static_cast<uint32_t>(channelIndex), tick, mImpl->mReadBuffer, &read)) return false;
        const uint64_t values = mImpl->mReadValueCount;
        // Ints above 16,777,216 may be rounded, as a float cannot hold them all exactly.
        if (type == qvCacheInt32Array) {
            ConvertValues(reinterpret_cast<const int32_t*>(mImpl->mReadBuffer), mImpl->mReadFloats, values);
        } else if (convert) {
            ConvertValues(reinterpret_cast<const double*>(mImpl->mReadBuffer), mImpl->mReadFloats, values);
        }
        // Float channels are handed out straight from the raw bytes without a copy; the other
        // types come from the converted block.
        return answer(convert ? mImpl->mReadFloats : reinterpret_cast<const float*>(mImpl->mReadBuffer));
    }
    if (GetCacheFileType() == FbxCacheFilePC2 && mImpl->mPC2File && mImpl->mOpenMode == FbxCacheImpl::eRead) {
        FbxPC2CacheFile* file = mImpl->mPC2File;
        int32_t points = file->GetPointCount();
        // PC2 points are three floats, hence 4 bytes and 3 components with no conversion. The
        // channel index plays no part for this kind of file.
        if (points <= 0 || !SizeReadBuffer(4, 3, static_cast<uint32_t>(points), false)) return false;
        if (!buffer) return answer(nullptr);
        const int64_t frame = time.GetFrameCount();
        // The frame count is wider than the sample index, so it is checked before being narrowed.
        if (frame < 0 || frame > INT32_MAX) return false;
        float* values = reinterpret_cast<float*>(mImpl->mReadBuffer);
        if (!file->ReadSample(static_cast<int32_t>(frame), values, points)) return false;
        return answer(values);
    }
    return false;
}

// ---- PC2 files

unsigned int FbxCache::GetPC2SampleCount(FbxStatus* status) {
    ClearStatus(status);
    // Asking for read mode means that a PC2 file being written answers 0 here, as it does in the
    // two getters below.
    const FbxPC2CacheFile* file = OpenPC2(status, FbxCacheImpl::eRead);
    return file ? static_cast<unsigned int>(file->GetSampleCount()) : 0;
}

unsigned int FbxCache::GetPC2ValueCount(FbxStatus* status) {
    ClearStatus(status);
    const FbxPC2CacheFile* file = OpenPC2(status, FbxCacheImpl::eRead);
    // Made unsigned before tripling, since a signed int would overflow above 715,827,882 points.
    return file ? static_cast<unsigned int>(file->GetPointCount()) * 3 : 0;
}

double FbxCache::GetPC2StartFrame(FbxStatus* status) {
    ClearStatus(status);
    const FbxPC2CacheFile* file = OpenPC2(status, FbxCacheImpl::eRead);
    // A start frame of 0 is also a possible answer, so the status is what tells it from a failure.
    return file ? static_cast<double>(file->GetStartFrame()) : 0.0;
}

bool FbxCache::ReadPC2Sample(unsigned int sampleIndex, double* values, unsigned int pointCount,
                             FbxStatus* status) {
    ClearStatus(status);
    if (!values) {
        FailCode(status, FbxStatus::InvalidParameter);
        return false;
    }
    FbxPC2CacheFile* file = OpenPC2(status, FbxCacheImpl::eRead);
    if (!file) return false;
    // The buffer holds the header's points; any other count is refused
    // before anything is read.
    int32_t points = pointCount > static_cast<unsigned int>(INT32_MAX) ? -1 : static_cast<int32_t>(pointCount);
    // The range test stands first because the cast in the next operand would turn a larger index
    // into a negative one.
    if (sampleIndex > static_cast<unsigned int>(INT32_MAX) ||
        !file->ReadSample(static_cast<int32_t>(sampleIndex), mImpl->mPC2Buffer, points)) {
        Fail(status, "Error reading sample data");
        return false;
    }
    // The file delivers floats, so they pass through the cache's own buffer and reach the caller's
    // doubles only after a successful read.
    ConvertValues(mImpl->mPC2Buffer, values, static_cast<uint64_t>(points) * 3);
    return true;
}

bool FbxCache::WritePC2Sample(unsigned int sampleIndex, const double* values, FbxStatus* status) {
    ClearStatus(status);
    if (!values) {
        FailCode(status, FbxStatus::InvalidParameter);
        return false;
    }
    FbxPC2CacheFile* file = OpenPC2(status, FbxCacheImpl::eWrite);
    if (!file) return false;
    // Narrowed to float for the file. This runs before the index is checked, so the caller's array
    // must hold 3 × the point count even for a call that is then refused.
    ConvertValues(values, mImpl->mPC2Buffer, static_cast<uint64_t>(file->GetPointCount()) * 3);
    if (sampleIndex > static_cast<unsigned int>(INT32_MAX) ||
        !file->WriteSample(static_cast<int32_t>(sampleIndex), mImpl->mPC2Buffer)) {
        Fail(status, "Error writing sample data");
        return false;
    }
    return true;
}

}  // namespace orvan
