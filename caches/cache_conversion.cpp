/*
 * Moves point samples between a PC2 file of floats and one channel of a multi-channel cache, whose
 * samples sit at whole ticks. Both directions open the two files first, work out timing the target
 * can express, then carry one sample at a time through buffers sized once before the loop.
 * SampleTick turns a PC2 index into a tick, and the header values computed on the way back are its
 * inverse. The file objects are locals, so an early return leaves the cleanup to their
 * destructors.
 */
#include "caches/cache_conversion.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "caches/cache_impl.h"
#include "caches/mc_cache_file.h"
#include "caches/pc2_cache_file.h"
#include "components/qv/qvCache/qv_cache_channel.h"
#include "components/qv/qv_path.h"
#include "core/alloc.h"

namespace orvan {

using cache_detail::ConvertValues;
using cache_detail::FbxCacheBuffer;

namespace {

/// The cache tick of PC2 sample `i`, with the float and double steps the
/// cache files have always been written with; false past 32 bits.
bool SampleTick(int32_t i, float sampleRate, float startFrame, int32_t ticksPerFrame, int32_t* tick) {
    // Sample 2 at rate 1 from start frame 10 with 250 ticks a frame gives (2 × 1 + 10) × 250 =
    // tick 3000. The float casts affect the result: an index above 16,777,216 may be rounded
    // before it is multiplied.
    const double t = (static_cast<double>(static_cast<float>(i)) * static_cast<double>(sampleRate) +
                      static_cast<double>(startFrame)) *
                     static_cast<double>(static_cast<float>(ticksPerFrame));
    const double truncated = std::trunc(t);
    // Written as a negated "in range" test so that NaN fails too. It has to come before the cast,
    // which is undefined for a double outside the int range.
    if (!(truncated >= static_cast<double>(INT32_MIN) && truncated <= static_cast<double>(INT32_MAX))) return false;
    *tick = static_cast<int32_t>(truncated);
    return true;
}

FbxString ChannelNameOf(const char* pc2Path) {
    qvPath path(qvString(pc2Path, qvEncodingUtf8), u'/');
    qvString base(path.GetBaseName());
    return FbxString(base.GetUtf8());
}

}  // namespace

bool FbxConvertPC2ToMC(const char* pc2Path, const char* directory, const char* baseName, bool oneFilePerFrame,
                       const char* format, int32_t ticksPerFrame) {
    FbxPC2CacheFile pc2;
    if (!pc2.Open(pc2Path, false)) return false;
    FbxMCCacheFile cache;
    if (!cache.CreateForWrite(directory, baseName,
                              oneFilePerFrame ? FbxMCCacheFile::kOneFilePerFrame : FbxMCCacheFile::kOneFile, format,
                              ticksPerFrame))
        return false;
    uint32_t channel = 0;
    if (!cache.AddChannel(ChannelNameOf(pc2Path).Buffer(), "Points", qvCacheDoubleVectorArray, &channel))
        return false;
    if (pc2.GetVersion() != FbxPC2CacheFile::kVersion) return false;

    const int32_t points = pc2.GetPointCount();
    // Widened before tripling, since 3 × 1,000,000,000 points no longer fits 32 bits.
    const int64_t values = static_cast<int64_t>(points) * 3;
    FbxCacheBuffer<float> floats(values);
    FbxCacheBuffer<double> doubles(values);
    // A file without points gets null buffers, so the loop is skipped, the description is still
    // written and the call fails.
    bool ok = floats.Get() && doubles.Get();
    for (int32_t i = 0; ok && i < pc2.GetSampleCount(); ++i) {
        int32_t tick = 0;
        int32_t count = points;
        if (!SampleTick(i, pc2.GetSampleRate(), pc2.GetStartFrame(), ticksPerFrame, &tick) ||
            !pc2.ReadSample(i, floats.Get(), count)) {
            ok = false;
            break;
        }
        ConvertValues(floats.Get(), doubles.Get(), static_cast<uint64_t>(values));
        ok = cache.BeginWriteAt(tick) &&
             cache.WriteChannelData(channel, tick, doubles.Get(), static_cast<uint32_t>(points)) &&
             cache.EndWriteAt();
    }
    // The samples written so far stay described, also after a failure.
    const bool described = cache.WriteDescription();
    return ok && described;
}

bool FbxConvertMCToPC2(const char* pc2Path, const char* directory, const char* baseName, uint32_t channelIndex,
                       int32_t ticksPerFrame) {
    FbxPC2CacheFile pc2;
    if (!pc2.Open(pc2Path, true)) return false;
    FbxMCCacheFile cache;
    if (!cache.OpenForRead(baseName, directory)) return false;
    int32_t type = 0;
    if (channelIndex >= cache.GetChannelCount() || !cache.GetChannelDataType(channelIndex, &type) ||
        (type != qvCacheDoubleVectorArray && type != qvCacheFloatVectorArray))
        return false;

    const bool regular = cache.IsChannelRegular(channelIndex);
    int32_t step = ticksPerFrame;
    if (regular && !cache.GetChannelSamplingRate(channelIndex, &step)) return false;
    int32_t start = 0;
    int32_t end = 0;
    // A step of zero or less would divide by zero below or keep the loop from ending.
    if (step <= 0 || !cache.GetChannelStart(channelIndex, &start) || !cache.GetChannelEnd(channelIndex, &end) ||
        start > end)
        return false;
    // An irregular channel from 0 to 1100 with step 250 gives 1100 / 250 + 1 = 5 samples, at 0,
    // 250, 500, 750 and 1000. The subtraction is done in 64 bits because the two ends can lie
    // further apart than 32 bits hold.
    const int64_t sampleCount = regular ? static_cast<int64_t>(cache.GetSampleCount(channelIndex))
                                        : (static_cast<int64_t>(end) - start) / step + 1;
    if (sampleCount <= 0 || sampleCount > INT32_MAX) return false;

    uint32_t points = 0;
    if (!cache.GetPointCount(channelIndex, start, &points) || points > static_cast<uint32_t>(INT32_MAX)) return false;
    const double timePerFrame = static_cast<double>(static_cast<float>(cache.GetTimePerFrame()));
    // With 250 ticks a frame, a start of 500 becomes frame 2.0 and a step of 125 becomes rate 0.5,
    // so sample 1 maps back to (0.5 + 2) × 250 = 625.
    const float startFrame = static_cast<float>(static_cast<double>(static_cast<float>(start)) / timePerFrame);
    const float sampleRate = static_cast<float>(static_cast<double>(static_cast<float>(step)) / timePerFrame);
    if (!pc2.WriteHeader(static_cast<int32_t>(points), static_cast<int32_t>(sampleCount), startFrame, sampleRate))
        return false;

    const int64_t values = static_cast<int64_t>(points) * 3;
    FbxCacheBuffer<float> floats(values);
    FbxCacheBuffer<double> doubles(type == qvCacheDoubleVectorArray ? values : 0);
    if (values > 0 && (!floats.Get() || (type == qvCacheDoubleVectorArray && !doubles.Get()))) return false;
    int32_t index = 0;
    // The counter is 64 bits wide because adding the step to an end near INT32_MAX would overflow
    // an int32_t.
    for (int64_t t = start; t <= end; t += step) {
        // Set again for each sample, because Read reports the size it found through this variable.
        uint32_t count = points;
        void* buffer = type == qvCacheDoubleVectorArray ? static_cast<void*>(doubles.Get()) : floats.Get();
        // A sample of another size would not fit the header's points.
        if (!cache.Read(channelIndex, static_cast<int32_t>(t), buffer, &count) || count != points) return false;
        if (type == qvCacheDoubleVectorArray)
            ConvertValues(doubles.Get(), floats.Get(), static_cast<uint64_t>(values));
        if (!pc2.WriteSample(index++, floats.Get())) return false;
    }
    return pc2.Close();
}

}  // namespace orvan
