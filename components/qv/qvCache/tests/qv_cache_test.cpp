/*
 * Exercises whole caches: an XML description together with either one data file or a file for each
 * frame. StartWriting and StartReading set up a cache with its IO object, and WriteSamples and
 * ExpectSamples push the same samples through and compare them. The writing cache sits in an inner
 * scope, because releasing it is what puts the one-file data under its final name before the
 * reader opens it. Later tests cover interpolation, missing frame files, copies kept in memory and
 * read-ahead. The times mostly follow the 250 a frame that a cache starts with.
 */
#include "components/qv/qvCache/qv_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace qv_cache_tests {

qvString Utf8(const std::string& text) {
    return qvString(text.c_str(), qvEncodingUtf8);
}
// GetUtf8 is called on a local copy, and the std::string is built before that copy goes, so the
// result does not depend on it.
std::string Text(const qvString& text) {
    qvString copy(text);
    return copy.GetUtf8();
}

void WriteFile(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

/// A cache, released at the end of the scope.
struct CacheRef {
    CacheRef() : mCache(qvCache::Create()) {}
    ~CacheRef() {
        if (mCache) mCache->Release();
    }
    // Two holders of one cache would each call Release on it, so copying is ruled out.
    CacheRef(const CacheRef&) = delete;
    CacheRef& operator=(const CacheRef&) = delete;
    qvCache* operator->() const { return mCache; }
    qvCache* mCache;
};

/// Sets up `cache` to write `type` files named `base` in `folder`.
void StartWriting(qvCache* cache, const testing::ScratchFolder& folder, int32_t type, const char* base,
                  const char* format = "mcc") {
    // The slash belongs to the directory, because names are formed by joining: "dir/" and "shot"
    // give "dir/shot.xml" in FrameFileNames.
    cache->SetDirectory(Utf8(folder.Path() + "/"));
    cache->SetBaseName(Utf8(base));
    cache->SetCacheType(type);
    cache->SetFormat(Utf8(format));
    qvCacheFileIffIO* io = FbxConstructNew<qvCacheFileIffIO>(qvCacheFileWrite, Utf8(format));
    ASSERT_NE(io, nullptr);
    cache->SetFileIO(io);
    // A single data file is opened and given its header once, here. With a file for each frame
    // there is nothing to open yet; BeginWriteAt is the only call WriteSamples makes before
    // writing a time's data.
    if (type == qvCacheOneFile) {
        ASSERT_TRUE(io->Open(cache->GetDataFileName(0)));
        ASSERT_TRUE(io->WriteHeader(u"0.1", 0, 1));
    }
}

/// Opens `base` in `folder` for reading, with its IO object.
bool StartReading(qvCache* cache, const testing::ScratchFolder& folder, const char* base) {
    // This has to come first: the format and the cache type asked for below come from the
    // description it reads.
    if (!cache->OpenForRead(Utf8(folder.Path() + "/"), Utf8(base))) return false;
    qvCacheFileIffIO* io = FbxConstructNew<qvCacheFileIffIO>(qvCacheFileRead, cache->GetFormat());
    cache->SetFileIO(io);
    // For a cache with a file for each frame, success here says nothing about the data files; a
    // missing one shows only when its time is read.
    return io && (cache->GetCacheType() != qvCacheOneFile || io->Open(cache->GetDataFileName(0)));
}

// points must hold three values for each entry of ids, because ExpectSamples takes the count for
// both channels from ids.
struct Sample {
    int32_t t;
    std::vector<double> points;  // x, y, z per element
    std::vector<int32_t> ids;
};
// The count changes from one element to two between times, so a count remembered from another time
// would be noticed. 1e-300 is lost in a float, and 2147483647 is the largest int32.
const std::vector<Sample> kSamples = {
    {0, {1, 2, 3}, {7}},
    {250, {1.5, -2, 3, 4, 5, 6}, {8, 9}},
    {500, {0.25, 0, 1e-300, 9, 9, 9}, {-1, 2147483647}},
};

// Expects a cache prepared by StartWriting. The description comes last because the written times
// decide what it says: samples at 0, 260 and 600 make a channel irregular.
void WriteSamples(qvCache* cache, const std::vector<Sample>& samples) {
    uint32_t points = 0, ids = 0;
    ASSERT_TRUE(cache->AddChannel(u"Points", u"positions", qvCacheDoubleVectorArray, &points));
    ASSERT_TRUE(cache->AddChannel(u"Ids", u"", qvCacheInt32Array, &ids));
    for (const Sample& s : samples) {
        ASSERT_TRUE(cache->BeginWriteAt(s.t));
        // The count is in elements, not doubles: 6 values are 2 elements.
        ASSERT_TRUE(cache->WriteChannelData(points, s.t, s.points.data(), static_cast<uint32_t>(s.points.size() / 3)));
        ASSERT_TRUE(cache->WriteChannelData(ids, s.t, s.ids.data(), static_cast<uint32_t>(s.ids.size())));
        ASSERT_TRUE(cache->EndWriteAt());
    }
    ASSERT_TRUE(cache->WriteDescription());
}

void ExpectSamples(qvCache* cache, const std::vector<Sample>& samples) {
    // Channels 0 and 1 are expected, so a start of 9 shows whether FindChannel really sets the
    // index.
    uint32_t points = 9, ids = 9;
    ASSERT_TRUE(cache->FindChannel(u"Points", &points));
    ASSERT_TRUE(cache->FindChannel(u"Ids", &ids));
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.t);
        const uint32_t n = static_cast<uint32_t>(s.ids.size());
        uint32_t count = 0;
        ASSERT_TRUE(cache->GetPointCount(points, s.t, &count));
        EXPECT_EQ(count, n);
        std::vector<double> p(s.points.size());
        std::vector<int32_t> i(s.ids.size());
        // The read takes the address of the buffer pointer. With a buffer given, the data is
        // copied into it; CopyIntoMemory shows the other use, with a null pointer.
        void* at = p.data();
        ASSERT_TRUE(cache->ReadExact(points, s.t, n, &at, &count));
        EXPECT_EQ(p, s.points);
        at = i.data();
        ASSERT_TRUE(cache->ReadExact(ids, s.t, n, &at, &count));
        EXPECT_EQ(i, s.ids);
        // Another count is not read; the stored one comes back.
        EXPECT_FALSE(cache->ReadExact(ids, s.t, n + 1, &at, &count));
        EXPECT_EQ(count, n);
        EXPECT_TRUE(cache->HasSampleAt(ids, s.t));
    }
    // 100 lies inside the range of the samples but between two of them; being in range is not
    // enough.
    EXPECT_FALSE(cache->HasSampleAt(ids, 100));
}

// A name is made from time / 250 and the remainder: 510 is frame 2 and 10 ticks. Division
// truncates toward zero, so -510 is frame -2 with remainder -10, and a remainder that is not
// positive adds no Tick part.
TEST(QvCache, FrameFileNames) {
    CacheRef cache;
    ASSERT_NE(cache.mCache, nullptr);
    cache->SetDirectory(u"dir/");
    cache->SetBaseName(u"shot");
    cache->SetCacheType(qvCacheOneFilePerFrame);
    const struct {
        int32_t t;
        const char* name;
    } kCases[] = {{500, "dir/shotFrame2.mc"},   {510, "dir/shotFrame2Tick10.mc"}, {-510, "dir/shotFrame-2.mc"},
                  {-500, "dir/shotFrame-2.mc"}, {0, "dir/shotFrame0.mc"},         {249, "dir/shotFrame0Tick249.mc"}};
    for (const auto& c : kCases) EXPECT_EQ(Text(cache->GetDataFileName(c.t)), c.name) << c.t;
    cache->SetFormat(u"mcx");
    EXPECT_EQ(Text(cache->GetDataFileName(500)), "dir/shotFrame2.mcx");
    EXPECT_EQ(Text(cache->GetDescriptionFileName()), "dir/shot.xml");
    cache->SetTimePerFrame(0);
    // With 0 for each frame no frame number can be worked out, so the name is empty. The one-file
    // name below needs no division and is the same for any time.
    EXPECT_TRUE(cache->GetDataFileName(500).IsEmpty());
    cache->SetCacheType(qvCacheOneFile);
    EXPECT_EQ(Text(cache->GetDataFileName(500)), "dir/shot.mcx");
}

TEST(QvCache, ChannelsAndBadIndices) {
    CacheRef cache;
    uint32_t index = 99;
    ASSERT_TRUE(cache->AddChannel(u"a", u"", qvCacheDoubleArray, &index));
    EXPECT_EQ(index, 0u);
    // The name alone decides: another interpretation and data type do not make this a new channel.
    EXPECT_FALSE(cache->AddChannel(u"a", u"other", qvCacheInt32Array, &index));
    // The failed call has still changed the index, to 1, which is not that of the existing "a". It
    // means something only after a success.
    EXPECT_EQ(index, 1u);
    ASSERT_TRUE(cache->AddChannel(u"b", u"", qvCacheDouble, &index));
    EXPECT_EQ(cache->GetChannelCount(), 2u);
    // AddChannel takes a single double as data type, but such a channel is not valid for samples
    // and gets no buffer.
    EXPECT_FALSE(cache->IsChannelDataTypeValid(1));
    EXPECT_EQ(cache->AllocateSampleBuffer(1, 4), nullptr);
    int32_t value = 5;
    qvString text;
    void* buffer = &value;
    uint32_t count = 7;
    // The two channels are 0 and 1, so 2 is the first index out of range.
    EXPECT_FALSE(cache->GetChannelName(2, text));
    EXPECT_FALSE(cache->GetChannelDataType(2, &value));
    EXPECT_FALSE(cache->IsChannelRegular(2));
    EXPECT_FALSE(cache->GetChannelSamplingRate(2, &value));
    // value began as 5: a failed query clears its result, so a caller does not go on with an old
    // number.
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(cache->SetChannelEnd(2, 5));
    EXPECT_FALSE(cache->SetChannelSamplingType(2, true));
    EXPECT_FALSE(cache->ReadExact(2, 0, 1, &buffer, &count));
    // The count is cleared from 7 in the same way.
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(cache->Read(7, 0, 1, &buffer, &count));
    EXPECT_FALSE(cache->WriteChannelData(2, 0, &value, 1));
    EXPECT_EQ(cache->GetSampleCount(2), 0u);
    EXPECT_FALSE(cache->GetSampleTime(2, 0, &value));
    EXPECT_FALSE(cache->HasSampleAt(2, 0));
    EXPECT_EQ(cache->AllocateSampleBuffer(2, 1), nullptr);
    // Without an IO object nothing is written.
    EXPECT_FALSE(cache->BeginWriteAt(0));
    EXPECT_FALSE(cache->EndWriteAt());
}

TEST(QvCache, OneFileRoundTrip) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    {
        CacheRef cache;
        StartWriting(cache.mCache, folder, qvCacheOneFile, "one");
        WriteSamples(cache.mCache, kSamples);
        // The description and the one data file, however many times are stored.
        EXPECT_EQ(cache->GetFileCount(), 2u);
    }  // the data file takes its name with the cache
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"one.mc", "one.xml"}));
    CacheRef cache;
    ASSERT_TRUE(StartReading(cache.mCache, folder, "one"));
    EXPECT_EQ(cache->GetCacheType(), qvCacheOneFile);
    ExpectSamples(cache.mCache, kSamples);
    // Reading backwards rewinds the file.
    ExpectSamples(cache.mCache, {kSamples[2], kSamples[0]});
    qvString name;
    // Index 0 is the description, so the data file is 1 and the count itself, 2, is already out of
    // range.
    ASSERT_TRUE(cache->GetFileName(1, name));
    EXPECT_EQ(Text(name), folder.At("one.mc"));
    EXPECT_FALSE(cache->GetFileName(2, name));
    int32_t rate = 0;
    EXPECT_TRUE(cache->GetChannelSamplingRate(0, &rate));
    // No rate was given to AddChannel; 250 is the step between the samples.
    EXPECT_EQ(rate, 250);
}

TEST(QvCache, PerFrameRoundTripAndFiles) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    {
        CacheRef cache;
        StartWriting(cache.mCache, folder, qvCacheOneFilePerFrame, "pf", "mcx");
        WriteSamples(cache.mCache, kSamples);
    }
    // 0, 250 and 500 divided by 250 give frames 0, 1 and 2 with no remainder, so no name has a
    // Tick part.
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"pf.xml", "pfFrame0.mcx", "pfFrame1.mcx", "pfFrame2.mcx"}));
    CacheRef cache;
    ASSERT_TRUE(StartReading(cache.mCache, folder, "pf"));
    ExpectSamples(cache.mCache, kSamples);
    // One description and three frame files; index 3 is therefore frame 2.
    EXPECT_EQ(cache->GetFileCount(), 4u);
    qvString name;
    ASSERT_TRUE(cache->GetFileName(3, name));
    EXPECT_EQ(Text(name), folder.At("pfFrame2.mcx"));
    ASSERT_TRUE(cache->GetFileName(0, name));
    EXPECT_EQ(Text(name), folder.At("pf.xml"));
    EXPECT_FALSE(cache->GetFileName(4, name));
    int32_t t = 0;
    // Both searches leave out the time they start from: from 250 they give 500 and 0, and after
    // the last sample there is none.
    EXPECT_TRUE(cache->GetNextTime(250, &t));
    EXPECT_EQ(t, 500);
    EXPECT_TRUE(cache->GetPreviousTime(250, &t));
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(cache->GetNextTime(500, &t));
}

// An irregular channel read from a description finds its times in the
// frame files of the folder.
TEST(QvCache, IrregularTimesComeFromTheFolder) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    {
        CacheRef cache;
        StartWriting(cache.mCache, folder, qvCacheOneFilePerFrame, "irr");
        // The steps of 260 and 340 differ, which makes the channels irregular. In file names 260
        // is frame 1 and 10 ticks, and 600 is frame 2 and 100 ticks.
        WriteSamples(cache.mCache, {kSamples[0], {260, {1, 1, 1}, {4}}, {600, {2, 2, 2}, {5}}});
        EXPECT_FALSE(cache->IsChannelRegular(0));
    }
    // Files of another cache are not taken.
    WriteFile(folder.At("otherFrame5.mc"), "");
    // One letter short of "irr". If it were taken for one of this cache's files, frame 5 would add
    // a fourth time, 1250.
    WriteFile(folder.At("irFrame5.mc"), "");
    CacheRef cache;
    ASSERT_TRUE(StartReading(cache.mCache, folder, "irr"));
    EXPECT_FALSE(cache->IsChannelRegular(0));
    ASSERT_EQ(cache->GetSampleCount(0), 3u);
    std::vector<int32_t> times;
    for (uint32_t k = 0; k < 3; ++k) {
        int32_t t = 0;
        ASSERT_TRUE(cache->GetSampleTime(0, k, &t));
        times.push_back(t);
    }
    // 260 comes back whole, as 1 * 250 + 10, and the times are in ascending order.
    EXPECT_EQ(times, (std::vector<int32_t>{0, 260, 600}));
    // The description and three frames; the two foreign files are not counted.
    EXPECT_EQ(cache->GetFileCount(), 4u);
    // A copy of the channels takes the list of times.
    CacheRef copy;
    ASSERT_TRUE(cache->CopyChannelsTo(copy.mCache));
    ASSERT_EQ(copy->GetChannelCount(), 2u);
    EXPECT_FALSE(copy->IsChannelRegular(0));
    EXPECT_EQ(copy->GetChannel(0)->GetTimeList().GetCount(), 3);
    EXPECT_EQ(copy->GetChannel(0)->GetEnd(), 600);
}

TEST(QvCache, Interpolation) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<int32_t> times = {0, 100, 200, 300};
    // The sample at 100 * k is k squared, which makes the cubic results easy to check by hand.
    const double values[] = {0, 1, 4, 9};
    {
        CacheRef cache;
        StartWriting(cache.mCache, folder, qvCacheOneFile, "interp");
        uint32_t d = 0, f = 0, i = 0;
        ASSERT_TRUE(cache->AddChannel(u"d", u"", qvCacheDoubleArray, &d));
        // Float vectors: a float array would come back as type 0.
        ASSERT_TRUE(cache->AddChannel(u"f", u"", qvCacheFloatVectorArray, &f));
        ASSERT_TRUE(cache->AddChannel(u"i", u"", qvCacheInt32Array, &i));
        for (size_t k = 0; k < times.size(); ++k) {
            const float asFloat[3] = {static_cast<float>(values[k]), 0, 0};
            // The integer channel holds 1, 2, 3 and 4 at the same four times.
            const int32_t asInt = static_cast<int32_t>(k) + 1;
            ASSERT_TRUE(cache->BeginWriteAt(times[k]));
            ASSERT_TRUE(cache->WriteChannelData(d, times[k], &values[k], 1));
            ASSERT_TRUE(cache->WriteChannelData(f, times[k], asFloat, 1));
            ASSERT_TRUE(cache->WriteChannelData(i, times[k], &asInt, 1));
            ASSERT_TRUE(cache->EndWriteAt());
        }
        ASSERT_TRUE(cache->WriteDescription());
    }
    CacheRef cache;
    ASSERT_TRUE(StartReading(cache.mCache, folder, "interp"));
    // Catmull-Rom through 0, 1, 4, 9; at the first segment the missing
    // sample before is the first one.
    const struct {
        int32_t t;
        double value;
    } kCubic[] = {{125, 1.5625}, {150, 2.25}, {175, 3.0625}, {50, 0.3125}, {-40, 0}, {300, 9}, {400, 9}};
    // At 150 the neighbours are 1 and 4 with slopes (4 - 0) / 2 = 2 and (9 - 1) / 2 = 4, so the
    // value is 2.5 + 0.125 * 2 - 0.125 * 4 = 2.25. At 50 the first sample stands in for the
    // missing one, the slopes are 0.5 and 2, and the result is 0.5 + 0.0625 - 0.25 = 0.3125.
    // Before the first and after the last sample the end value holds.
    for (uint32_t channel : {0u, 1u}) {
        ASSERT_TRUE(cache->SetChannelInterpolation(channel, qvInterpCubic));
        for (const auto& c : kCubic) {
            SCOPED_TRACE(std::to_string(channel) + " at " + std::to_string(c.t));
            double d = -1;
            float f[3] = {-1, -1, -1};
            // The buffer must have the channel's own type: one double for channel 0, three floats
            // for an element of channel 1.
            void* at = channel == 0 ? static_cast<void*>(&d) : static_cast<void*>(f);
            uint32_t count = 0;
            ASSERT_TRUE(cache->ReadInterpolated(channel, c.t, 1, &at, &count));
            EXPECT_EQ(count, 1u);
            // Exact comparison is possible because a float can hold each expected value exactly.
            EXPECT_EQ(channel == 0 ? d : static_cast<double>(f[0]), c.value);
        }
    }
    // Int32 linear from 1 to 2 at f = 0.75 truncates to 1; previous and next
    // take a neighbour; interpolation none fails.
    ASSERT_TRUE(cache->SetChannelInterpolation(2, qvInterpLinear));
    // 75 gives 1.75 and 150 gives 2.5, cut to 1 and 2. Previous at 199 takes the sample of 100,
    // and next at 101 that of 200. Cubic at 250 falls between 3 and 4 and is cut to 3. Mode 9 does
    // not exist: setting it is accepted, and the read then fails.
    const struct {
        int32_t mode;
        int32_t t;
        bool ok;
        int32_t value;
    } kInt[] = {{qvInterpLinear, 75, true, 1},  {qvInterpLinear, 150, true, 2},  {qvInterpPrevious, 199, true, 2},
                {qvInterpNext, 101, true, 3},    {qvInterpCubic, 250, true, 3},   {qvInterpNone, 150, false, 0},
                {9, 150, false, 0}};
    for (const auto& c : kInt) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.t));
        ASSERT_TRUE(cache->SetChannelInterpolation(2, c.mode));
        int32_t value = -1;
        void* at = &value;
        uint32_t count = 0;
        // Unlike ReadInterpolated, Read can be refused by the mode set on the channel, as the row
        // with qvInterpNone shows.
        EXPECT_EQ(cache->Read(2, c.t, 1, &at, &count), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    // The table ended on mode 9; going back to linear leaves the arguments as the only reason for
    // the failures below.
    ASSERT_TRUE(cache->SetChannelInterpolation(2, qvInterpLinear));
    int32_t value = 0;
    void* none = nullptr;
    // Interpolation needs a buffer to write into. Unlike an exact read from memory, it takes
    // neither a null pointer nor a count of 0. The pointer for the returned count is null in both
    // calls.
    EXPECT_FALSE(cache->ReadInterpolated(2, 150, 1, &none, nullptr));
    void* at = &value;
    EXPECT_FALSE(cache->ReadInterpolated(2, 150, 0, &at, nullptr));
}

// A frame file that is gone: the regular channel turns irregular once and
// interpolates between the times the folder still holds.
TEST(QvCache, MissingFrameFileRetriesAsIrregular) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    {
        CacheRef cache;
        StartWriting(cache.mCache, folder, qvCacheOneFilePerFrame, "gap");
        WriteSamples(cache.mCache, {{0, {1, 1, 1}, {7}}, {250, {2, 2, 2}, {8}}, {500, {3, 3, 3}, {-1}}});
    }
    // Frame 1 is the time 250. It goes after the description was written, so the description still
    // calls the channel regular.
    ASSERT_EQ(std::remove(folder.At("gapFrame1.mc").c_str()), 0);
    CacheRef cache;
    ASSERT_TRUE(StartReading(cache.mCache, folder, "gap"));
    ASSERT_TRUE(cache->IsChannelRegular(1));
    ASSERT_TRUE(cache->SetChannelInterpolation(1, qvInterpLinear));
    int32_t ids[1] = {};
    void* at = ids;
    uint32_t count = 0;
    // An exact read has no neighbour to fall back on, so the lost time simply fails.
    EXPECT_FALSE(cache->ReadExact(1, 250, 1, &at, &count));
    // 7 at 0 and -1 at 500; t = 300 is f = 0.6 between them.
    ASSERT_TRUE(cache->ReadInterpolated(1, 300, 1, &at, &count));
    // 2.8 - 0.6 = 2.2, cut to 2. Had the sample 8 at 250 still been used, f would be 0.2 and the
    // result 6.
    EXPECT_EQ(ids[0], static_cast<int32_t>(7 * 0.4 + -1 * 0.6));
    EXPECT_FALSE(cache->IsChannelRegular(1));
    // The times left are 0 and 500.
    EXPECT_EQ(cache->GetSampleCount(1), 2u);
}

TEST(QvCache, BadDescriptionsAndFiles) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const auto write = [&](const std::string& name, const std::string& text) { WriteFile(folder.At(name), text); };
    // A time per frame of 0 would divide by zero: the cache does not open.
    write("zero.xml",
          "<Tessarin_Cache_File><cacheType Type='OneFilePerFrame'/><cacheTimePerFrame TimePerFrame='0'/>"
          "<Channels><c ChannelName='n' ChannelType='DoubleArray' ChannelInterpretation='' SamplingType='Regular' "
          "SamplingRate='1' StartTime='0' EndTime='0'/></Channels></Tessarin_Cache_File>");
    CacheRef zero;
    EXPECT_FALSE(zero->OpenForRead(Utf8(folder.Path() + "/"), u"zero"));
    // The description does list a channel, but a failed open leaves none of it in the cache.
    EXPECT_EQ(zero->GetChannelCount(), 0u);
    // A data file that is not IFF.
    write("text.xml", "<Tessarin_Cache_File><cacheType Type='OneFile'/></Tessarin_Cache_File>");
    write("text.mc", "plain text, no chunks");
    CacheRef text;
    // The description itself is good; the open of "text.mc" by the IO object is what fails.
    EXPECT_FALSE(StartReading(text.mCache, folder, "text"));
    EXPECT_FALSE(StartReading(text.mCache, folder, "missing"));

    // No channels: the description's range is 0-0.
    CacheRef empty;
    // StartWriting opens no data file for this type, so the description is all that gets written.
    StartWriting(empty.mCache, folder, qvCacheOneFilePerFrame, "empty");
    ASSERT_TRUE(empty->WriteDescription());
    CacheRef readEmpty;
    ASSERT_TRUE(readEmpty->OpenForRead(Utf8(folder.Path() + "/"), u"empty"));
    // Without channels there are no times to name files for, and the description is not counted
    // either.
    EXPECT_EQ(readEmpty->GetFileCount(), 0u);
    // The description is read on its own here, since the range is one of its fields.
    qvCacheDescription description(Utf8(folder.At("empty.xml")));
    ASSERT_TRUE(description.Read());
    EXPECT_TRUE(description.HasRange());
    EXPECT_EQ(description.GetRangeEnd(), 0);
}

// Channels and samples copied into a cache that keeps them in memory only.
TEST(QvCache, CopyIntoMemory) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    {
        CacheRef cache;
        StartWriting(cache.mCache, folder, qvCacheOneFile, "src");
        // Set before the copy to show that CopyChannelsTo carries the extras along with the
        // channels.
        ASSERT_TRUE(cache->AddExtra(u"note"));
        WriteSamples(cache.mCache, kSamples);
    }
    CacheRef source;
    ASSERT_TRUE(StartReading(source.mCache, folder, "src"));
    CacheRef target;
    ASSERT_TRUE(source->CopyChannelsTo(target.mCache));
    // The target already has these channels, and a second copy is refused.
    EXPECT_FALSE(source->CopyChannelsTo(target.mCache));
    ASSERT_EQ(target->GetExtraCount(), 1);
    // The target has no IO object; in this mode it keeps the copied samples itself.
    target->SetInMemoryMode(true);
    for (const Sample& s : kSamples) {
        ASSERT_TRUE(qvCache::CopySampleByName(source.mCache, u"Points", target.mCache, u"Points", s.t, false));
        ASSERT_TRUE(qvCache::CopySample(source.mCache, 1, target.mCache, 1, s.t, false));
    }
    // Channel 0 holds double vectors and channel 1 integers, and a sample is not converted between
    // them.
    EXPECT_FALSE(qvCache::CopySample(source.mCache, 0, target.mCache, 1, 0, false));
    // Exact reads from memory hand out the kept data.
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.t);
        void* data = nullptr;
        uint32_t count = 0;
        // A null pointer and a count of 0 ask for whatever is stored. The data stays with the
        // cache, so the test reads it and does not release it.
        ASSERT_TRUE(target->ReadExact(0, s.t, 0, &data, &count));
        // The count is in elements, so each stands for three doubles.
        ASSERT_EQ(count * 3, s.points.size());
        EXPECT_EQ(std::vector<double>(static_cast<double*>(data), static_cast<double*>(data) + count * 3), s.points);
        ASSERT_TRUE(target->ReadExact(1, s.t, 0, &data, &count));
        ASSERT_EQ(count, s.ids.size());
        EXPECT_EQ(static_cast<int32_t*>(data)[count - 1], s.ids.back());
        EXPECT_TRUE(target->HasSampleAt(1, s.t));
    }
    EXPECT_FALSE(target->HasSampleAt(1, 100));
}

// The read-ahead keeps the samples of a time in memory and tells the next
// time of its window that has none.
TEST(QvCache, ReadAhead) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    {
        CacheRef cache;
        StartWriting(cache.mCache, folder, qvCacheOneFilePerFrame, "ahead");
        WriteSamples(cache.mCache, kSamples);
    }
    CacheRef cache;
    ASSERT_TRUE(StartReading(cache.mCache, folder, "ahead"));
    cache->SetReadAheadWindow(2);
    // 2 is raised to 3, and the shrink at the end of the test does not go below 3 either.
    EXPECT_EQ(cache->GetReadAheadWindow(), 3u);
    // Read-ahead uses an IO object of its own; the one set by StartReading does not serve it.
    EXPECT_FALSE(cache->Prefetch(0));
    // It is handed over without being opened, since the data lies in a separate file for each
    // frame.
    cache->SetReadAheadIO(FbxConstructNew<qvCacheFileIffIO>(qvCacheFileRead, u"mcc"));
    int32_t t = -1;
    // No read-ahead time has been set, so there is neither a time to return nor a window to
    // search.
    EXPECT_FALSE(cache->GetReadAheadTime(&t));
    EXPECT_FALSE(cache->FindUnbufferedTime(&t));
    cache->SetReadAheadTime(0);
    ASSERT_TRUE(cache->Prefetch(0));
    const qvCacheChannel* ids = cache->GetChannel(1);
    // The sample is now held by the channel itself, where it can be looked at without another
    // read.
    ASSERT_EQ(ids->GetStoredSampleCount(), 1);
    EXPECT_EQ(ids->GetStoredSampleAt(0)->GetCount(), 1u);
    EXPECT_EQ(static_cast<int32_t*>(ids->GetStoredSampleAt(0)->GetData())[0], 7);
    // The window of three starts at 0 and covers 0, 250 and 500. 0 is held already, so 250 is the
    // first one lacking; once all three are held, the search finds none.
    ASSERT_TRUE(cache->FindUnbufferedTime(&t));
    EXPECT_EQ(t, 250);
    ASSERT_TRUE(cache->Prefetch(250));
    ASSERT_TRUE(cache->Prefetch(500));
    EXPECT_FALSE(cache->FindUnbufferedTime(&t));
    cache->ShrinkReadAheadWindow();
    EXPECT_EQ(cache->GetReadAheadWindow(), 3u);
}

}  // namespace qv_cache_tests
}  // namespace orvan
