/*
 * Checks FbxCache through its public calls, from creating the object to writing cache files and
 * reading them back. The two suite names stand for the same fixture, which gives each test its own
 * manager and scratch folder. File tests mostly write through a cache, close it, and open the same
 * object again for reading, so what they compare has been through the disk. Refusals are gathered
 * in tables whose entries hold a callable and the status it should leave. Points and Ticks supply
 * the sample values and times.
 */
#include "caches/cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "caches/pc2_cache_file.h"
#include "caches/tests/cache_fixture.h"
#include "components/qv/qvCache/qv_cache_description.h"
#include "geometry/vertex_cache_deformer.h"
#include "io/status.h"
#include "nodes/cached_effect.h"
#include "object/criteria.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {
namespace cache_tests {

using CacheTest = testing::CacheFixture;
using CacheFilesTest = testing::CacheFixture;

TEST_F(CacheTest, CreateGivesARegisteredCacheWithItsProperties) {
    FbxCache* cache = FbxCache::Create(mManager, "points");
    ASSERT_NE(cache, nullptr);
    EXPECT_STREQ(cache->GetClassId().GetName(), "FbxCache");
    EXPECT_STREQ(cache->GetClassId().GetFileTypeName(true), "Cache");
    EXPECT_TRUE(FbxIsA<FbxCache>(cache));
    EXPECT_EQ(cache->GetCacheFileType(), FbxCacheFileNone);
    FbxString relative("x"), absolute("y");
    cache->GetCacheFileName(relative, absolute);
    EXPECT_STREQ(relative.Buffer(), "");
    EXPECT_STREQ(absolute.Buffer(), "");

    // The status starts out holding an error, so the check after the call proves that success
    // clears it.
    FbxStatus status(FbxStatus::UnknownError);
    EXPECT_TRUE(cache->SetCacheFileName("c\\points.pc2", "/data/c/points.pc2", &status));
    EXPECT_FALSE(status.Error());
    EXPECT_TRUE(cache->SetCacheFileType(FbxCacheFilePC2));
    cache->GetCacheFileName(relative, absolute);
    EXPECT_STREQ(relative.Buffer(), "c\\points.pc2");
    EXPECT_STREQ(absolute.Buffer(), "/data/c/points.pc2");
    // The setters and the properties share one store: the name reads back through the property
    // with its backslash intact, and the PC2 type reads back as the integer 1.
    EXPECT_STREQ(cache->FindProperty("CacheFileName").Get<FbxString>().Buffer(), "c\\points.pc2");
    EXPECT_EQ(cache->FindProperty("CacheFileType").Get<int32_t>(), 1);
    EXPECT_EQ(cache->GetCacheFileType(), FbxCacheFilePC2);

    // The casts pick the overload, since a bare nullptr would fit both the manager and the object
    // version.
    EXPECT_EQ(FbxCache::Create(static_cast<FbxManager*>(nullptr), "none"), nullptr);
    EXPECT_EQ(FbxCache::Create(static_cast<FbxObject*>(nullptr), "none"), nullptr);
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    ASSERT_NE(scene, nullptr);
    FbxCache* inScene = FbxCache::Create(scene, "in scene");
    ASSERT_NE(inScene, nullptr);
    // The count is 1 although two caches exist by now: the first was created on the manager and is
    // not connected to the scene.
    EXPECT_EQ(scene->GetRootProperty().GetSrcObjectCountByCriteria(FbxCriteria::ObjectType(FbxCache::ClassId)), 1);
}

// The model sees the cache class only declared and casts the objects it
// finds; those casts must land on the very cache.
TEST_F(CacheTest, DeformersAndCachedEffectsHandBackTheCache) {
    FbxCache* cache = FbxCache::Create(mManager, "cache");
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(mManager, "deformer");
    FbxCachedEffect* effect = FbxCachedEffect::Create(mManager, "effect");
    ASSERT_TRUE(cache && deformer && effect);
    deformer->SetCache(cache);
    // The 2 is no position in the effect: the cache is found at index 0 and the count stays 1.
    effect->SetCache(cache, 2);
    EXPECT_EQ(deformer->GetCache(), cache);
    EXPECT_EQ(effect->GetCache(), cache);
    EXPECT_EQ(effect->GetCacheAt(0), cache);
    EXPECT_EQ(effect->GetCacheCount(), 1);
    // Calling a cache method through the returned pointer goes further than comparing addresses,
    // as it uses the object as a full FbxCache.
    EXPECT_EQ(deformer->GetCache()->GetCacheFileType(), FbxCacheFileNone);
}

// Gives count × 3 values, x, y and z for each point. Points(2, 1.0) is 1.25, 2.25 and so on up to
// 6.25. These quarter steps fit a float exactly, so a trip through a float channel loses nothing.
std::vector<double> Points(int count, double scale) {
    std::vector<double> values;
    for (int i = 0; i < count * 3; ++i) values.push_back(scale * (i + 1) + 0.25);
    return values;
}

// Turns cache ticks into FbxTime units. Ticks(250) is 1924423250, one frame at rate 24. The cast
// has to come before the product, because Ticks(500) is already 3848846500 and past 32 bits.
FbxTime Ticks(int32_t cacheTicks) { return FbxTime(static_cast<int64_t>(cacheTicks) * 7697693); }

// One result and the status it left, for the table of texts.
struct Outcome {
    bool ok;
    FbxStatus status;
};

// Each entry prepares its own cache, checks side conditions on the spot and returns the outcome of
// the one call under test. The loop at the end then compares result, code and text alike for all
// entries. An entry with ok false and code 0 stands for a call that fails without setting an
// error.
TEST_F(CacheFilesTest, OperationsReportTheirTexts) {
    const std::string folder = mFolder.Path() + "/";
    const struct {
        const char* name;
        std::function<Outcome(CacheFilesTest&)> run;
        bool ok;
        int code;
        std::string text;
    } cases[] = {
        {"rate 0",
         [](CacheFilesTest& t) {
             FbxCache* cache = t.NewCache(FbxCacheFileMC, "rate0.xml");
             Outcome o{};
             o.ok = cache->OpenFileForWrite(FbxCache::kOneFile, 0.0, "points", true, 3, nullptr, &o.status);
             // A refused open must leave the cache closed, so that a later open is not taken for a
             // repeated one.
             EXPECT_FALSE(cache->IsOpen());
             return o;
         },
         false, 1, "Invalid sampling rate"},
        {"rate past 6000",
         [](CacheFilesTest& t) {
             Outcome o{};
             // A frame at rate 24 lasts 250 ticks, which makes 6000 ticks a second. At 6001 a
             // frame would be shorter than one tick.
             o.ok = t.NewCache(FbxCacheFileMC, "fast.xml")
                        ->OpenFileForWrite(FbxCache::kOneFile, 6001.0, "points", true, 3, nullptr, &o.status);
             return o;
         },
         false, 1, "Invalid sampling rate"},
        {"no file type",
         [](CacheFilesTest& t) {
             Outcome o{};
             o.ok = t.NewCache(FbxCacheFileNone, "none.xml")->OpenFileForRead(&o.status);
             return o;
         },
         false, 1, "Invalid/unspecified cache format"},
        {"rate 24 is 250 ticks a frame",
         [](CacheFilesTest& t) {
             FbxCache* cache = t.NewCache(FbxCacheFileMC, "rate24.xml");
             Outcome o{};
             o.ok = cache->OpenFileForWrite(FbxCache::kOneFile, 24.0, "points", true, 3, nullptr, &o.status) &&
                    cache->GetSamplingFrameRate() == 24.0 &&
                    cache->GetCacheTimePerFrame().Get() == FbxTime::kTicksPerSecond / 24 && cache->CloseFile();
             // Reads the description file without going through FbxCache, which shows that the
             // frame length on disk is 250 and not just a value the cache remembers. It has to
             // come after CloseFile in the chain above.
             qvCacheDescription description(qvString(t.mFolder.At("rate24.xml").c_str(), qvEncodingUtf8));
             EXPECT_TRUE(description.Read());
             EXPECT_EQ(description.GetTimePerFrame(), 250);
             return o;
         },
         true, 0, ""},
        {"open again in the same mode, then in the other",
         [](CacheFilesTest& t) {
             FbxCache* cache = t.NewCache(FbxCacheFileMC, "twice.xml");
             Outcome o{};
             EXPECT_TRUE(cache->OpenFileForWrite(FbxCache::kOneFile, 24.0, "points"));
             EXPECT_TRUE(cache->OpenFileForWrite(FbxCache::kOneFilePerFrame, 30.0, "other"));
             // The second open returned true but changed nothing: its channel name is unknown, so
             // the first file is still the one being written.
             EXPECT_EQ(cache->GetChannelIndex("other"), -1);
             // Asking for the other mode fails while the cache stays open, and the status is left
             // without an error, hence code 0 in this entry.
             o.ok = cache->OpenFileForRead(&o.status);
             EXPECT_TRUE(cache->IsOpen());
             return o;
         },
         false, 0, ""},
        {"two channels without BeginWriteAt",
         [](CacheFilesTest& t) {
             FbxCache* cache = t.NewCache(FbxCacheFileMC, "two.xml");
             Outcome o{};
             int second = -1;
             EXPECT_TRUE(cache->OpenFileForWrite(FbxCache::kOneFile, 24.0, "points"));
             const std::vector<double> values = Points(2, 1.0);
             EXPECT_TRUE(cache->Write(0, Ticks(250), values.data(), 2));  // one channel: wrapped by itself
             EXPECT_TRUE(cache->AddChannel("more", "Points", 3, second));
             EXPECT_EQ(second, 1);
             // With a second channel the cache no longer wraps a write by itself, so the same kind
             // of call that passed above is now refused until BeginWriteAt is called.
             o.ok = cache->Write(1, Ticks(500), values.data(), 2, &o.status);
             return o;
         },
         false, 1, "BeginWriteAt not called"},
        {"empty channel name",
         [](CacheFilesTest& t) {
             FbxCache* cache = t.NewCache(FbxCacheFileMC, "index.xml");
             Outcome o{};
             EXPECT_TRUE(cache->OpenFileForWrite(FbxCache::kOneFile, 24.0, "points"));
             EXPECT_EQ(cache->GetChannelIndex("points"), 0);
             // An empty or null name is no error here but selects the first channel.
             o.ok = cache->GetChannelIndex("", &o.status) == 0 && cache->GetChannelIndex(nullptr) == 0;
             return o;
         },
         true, 0, ""},
        {"channel index of a closed cache",
         [](CacheFilesTest& t) {
             Outcome o{};
             // The comparison with 0 turns the returned index into a failure: a closed cache must
             // not answer with the index of a real channel.
             o.ok = t.NewCache(FbxCacheFileMC, "closed.xml")->GetChannelIndex("points", &o.status) == 0;
             return o;
         },
         false, 1, "Cache file not open!"},
        {"PC2 sample rate 0.5 has no frame length",
         [](CacheFilesTest& t) {
             FbxCache* cache = t.NewCache(FbxCacheFilePC2, "half.pc2");
             FbxPC2CacheFile file;
             EXPECT_TRUE(file.Open(t.mFolder.At("half.pc2").c_str(), true));
             // The file is made with FbxPC2CacheFile directly, which accepts a rate of 0.5. The
             // cache must then open it and report that rate, with 0 as the time per frame.
             EXPECT_TRUE(file.WriteHeader(1, 1, 0.0f, 0.5f));
             const float point[3] = {1, 2, 3};
             EXPECT_TRUE(file.WriteSample(0, point));
             EXPECT_TRUE(file.Close());
             Outcome o{};
             o.ok = cache->OpenFileForRead(&o.status) && cache->GetSamplingFrameRate() == 0.5 &&
                    cache->GetCacheTimePerFrame().Get() == 0 && cache->GetChannelCount() == 1;
             return o;
         },
         true, 0, ""},
        {"PC2 version 2",
         [](CacheFilesTest& t) {
             FbxCache* cache = t.NewCache(FbxCacheFilePC2, "v2.pc2");
             // The length is spelled out because the text holds zero bytes, at the first of which
             // the string would otherwise end. The 20 bytes are the signature, version 2 and a
             // point count of 1; the 12 appended below complete the 32-byte header. The zero rate
             // and sample count do not matter, as FbxPC2CacheFile::Open stops at the version
             // before reading them.
             std::string bytes("POINTCACHE2\0\2\0\0\0\1\0\0\0", 20);
             bytes.append(12, '\0');
             FILE* file = std::fopen(t.mFolder.At("v2.pc2").c_str(), "wb");
             std::fwrite(bytes.data(), 1, bytes.size(), file);
             std::fclose(file);
             Outcome o{};
             o.ok = cache->OpenFileForRead(&o.status);
             EXPECT_FALSE(cache->IsOpen());
             return o;
         },
         false, 1, "Unsupported file version"},
        {"missing file",
         [](CacheFilesTest& t) {
             Outcome o{};
             // The expected text names both places tried: the absolute name, then the relative
             // name under the current folder.
             o.ok = t.NewCache(FbxCacheFileMC, "missing.xml")->OpenFileForRead(&o.status);
             return o;
         },
         false, 1, "Cache file not found: " + folder + "missing.xml, <cwd>missing.xml"},
        {"folder under a regular file",
         [](CacheFilesTest& t) {
             // With a regular file called plain in place, plain/x.pc2 can never be created,
             // whatever rights the test runs with.
             FILE* file = std::fopen(t.mFolder.At("plain").c_str(), "wb");
             std::fclose(file);
             FbxCache* cache = t.NewCache(FbxCacheFilePC2, "x.pc2");
             EXPECT_TRUE(cache->SetCacheFileName("x.pc2", t.mFolder.At("plain/x.pc2").c_str()));
             Outcome o{};
             // The arguments are start, rate, sample count and point count. The expected text ends
             // in plain/x, without the extension.
             o.ok = cache->OpenFileForWrite(0.0, 24.0, 2u, 3u, &o.status);
             EXPECT_FALSE(cache->IsOpen());
             return o;
         },
         false, 1, "Cache file could not be created: " + folder + "plain/x"},
        {"Alembic archive",
         [](CacheFilesTest& t) {
             // An empty file is enough: it exists, so the refusal comes from the format and not
             // from a file that was not found.
             FILE* file = std::fopen(t.mFolder.At("shot.abc").c_str(), "wb");
             std::fclose(file);
             FbxCache* cache = t.NewCache(FbxCacheFileAlembic, "shot.abc");
             Outcome o{};
             o.ok = cache->OpenFileForRead(&o.status);
             EXPECT_FALSE(cache->IsOpen());
             EXPECT_EQ(cache->GetChannelCount(), -1);
             return o;
         },
         false, 1, "Alembic support is not part of this build"},
    };
    // The slash at the end is needed because the placeholder stands directly before the file name
    // in the expected text.
    const std::string here = std::filesystem::current_path().generic_string() + "/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All entries run in one scratch folder, so each must keep to file names that no other
        // entry uses.
        const Outcome o = c.run(*this);
        EXPECT_EQ(o.ok, c.ok);
        EXPECT_EQ(o.status.GetCode(), c.code);
        std::string text = c.text;
        const size_t at = text.find("<cwd>");
        // The 5 is the length of the placeholder itself.
        if (at != std::string::npos) text.replace(at, 5, here);
        // With a std::string on one side the texts are compared by content, not by address.
        EXPECT_EQ(o.status.GetErrorString(), text);
    }
}

// Values written in one form come back in every form the channel's type
// allows, and the data file is the one named.
TEST_F(CacheFilesTest, MultiChannelCacheRoundTrip) {
    FbxCache* cache = NewCache(FbxCacheFileMC, "round.xml");
    ASSERT_TRUE(cache->OpenFileForWrite(FbxCache::kOneFile, 24.0, "points", true, 6));  // FloatVectorArray
    int weights = -1;
    ASSERT_TRUE(cache->AddChannel("weights", "Weights", 4, weights));  // Int32Array
    const std::vector<double> first = Points(2, 1.0);
    const std::vector<double> second = Points(2, 2.0);
    const int32_t ints[2] = {7, -9};
    for (int k = 0; k < 2; ++k) {
        // Two channels are open, so every time needs its own BeginWriteAt and EndWriteAt around
        // both writes. The loop writes at ticks 250 and 500.
        ASSERT_TRUE(cache->BeginWriteAt(Ticks(250 * (k + 1))));
        ASSERT_TRUE(cache->Write(0, Ticks(250 * (k + 1)), (k == 0 ? first : second).data(), 2));
        ASSERT_TRUE(cache->Write(weights, Ticks(250 * (k + 1)), ints, 2));
        ASSERT_TRUE(cache->EndWriteAt());
    }
    FbxStatus status;
    // An int channel takes only ints.
    EXPECT_FALSE(cache->Write(weights, Ticks(250), first.data(), 2, &status));
    // The refused write fell outside any begin and end pair and must not spoil the file, which the
    // CloseFile below still has to complete.
    EXPECT_EQ(status.GetCode(), 1);
    ASSERT_TRUE(cache->CloseFile());
    EXPECT_FALSE(cache->IsOpen());

    ASSERT_TRUE(cache->OpenFileForRead(&status)) << status.GetErrorString();
    EXPECT_EQ(cache->GetChannelCount(), 2);
    FbxString name, relative, absolute;
    EXPECT_TRUE(cache->GetChannelName(1, name));
    EXPECT_STREQ(name.Buffer(), "weights");
    EXPECT_TRUE(cache->GetChannelInterpretation(1, name));
    EXPECT_STREQ(name.Buffer(), "Weights");
    int32_t type = 0;
    EXPECT_TRUE(cache->GetChannelDataType(0, type));
    EXPECT_EQ(type, 6);
    int fileCount = -1;
    EXPECT_TRUE(cache->GetCacheType(fileCount));
    // Despite the variable's name this is the kind of cache, 0 for kOneFile. The number of data
    // files is the separate call below, which gives 1; the per-frame test gets 1 and 3 from the
    // same two calls.
    EXPECT_EQ(fileCount, 0);
    EXPECT_EQ(cache->GetCacheDataFileCount(), 1);
    EXPECT_TRUE(cache->GetCacheDataFileName(0, relative, absolute));
    // The data file takes its name from the description file, with round.xml leading to round.mcx.
    EXPECT_STREQ(absolute.Buffer(), mFolder.At("round.mcx").c_str());
    EXPECT_STREQ(relative.Buffer(), "round.mcx");
    EXPECT_FALSE(cache->GetCacheDataFileName(1, relative, absolute, &status));
    EXPECT_STREQ(status.GetErrorString(), "The file index is invalid");
    FbxTime start, stop, next, rate;
    EXPECT_TRUE(cache->GetAnimationRange(0, start, stop));
    EXPECT_EQ(start, Ticks(250));
    EXPECT_EQ(stop, Ticks(500));
    EXPECT_TRUE(cache->GetNextTimeWithData(Ticks(250), next));
    EXPECT_EQ(next, Ticks(500));
    EXPECT_TRUE(cache->GetChannelSamplingRate(0, rate));
    EXPECT_EQ(rate, Ticks(250));
    EXPECT_EQ(cache->GetDataCount(0), 2u);
    unsigned int points = 0;
    EXPECT_TRUE(cache->GetChannelPointCount(0, Ticks(500), points));
    EXPECT_EQ(points, 2u);
    // Tick 501 is just one past the last sample at 500, and a time beyond the range is refused
    // rather than held at the last value.
    EXPECT_FALSE(cache->GetChannelPointCount(0, Ticks(501), points, &status));
    EXPECT_STREQ(status.GetErrorString(), "Specified time is out of range");

    std::vector<double> doubles(6);
    ASSERT_TRUE(cache->Read(0, Ticks(500), doubles.data(), 2));
    // The channel stores floats, so the expected value is narrowed and widened the same way before
    // the exact comparison.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(doubles[i], static_cast<double>(static_cast<float>(second[i])));
    int32_t readInts[2] = {0, 0};
    ASSERT_TRUE(cache->Read(weights, Ticks(250), readInts, 2));
    // The negative entry is the one checked, as it also shows that the sign survives.
    EXPECT_EQ(readInts[1], -9);
    EXPECT_FALSE(cache->Read(weights, Ticks(250), doubles.data(), 2, &status));
    EXPECT_EQ(status.GetCode(), 1);

    const float* buffered = nullptr;
    unsigned int values = 0;
    // Without a place for the buffer the call only reports how many floats there are: 2 points × 3
    // = 6.
    EXPECT_TRUE(cache->ReadBuffered(nullptr, &values, Ticks(250), 0));
    EXPECT_EQ(values, 6u);
    ASSERT_TRUE(cache->ReadBuffered(&buffered, &values, Ticks(250), 0));
    ASSERT_NE(buffered, nullptr);
    EXPECT_EQ(buffered[5], static_cast<float>(first[5]));
    // The int channel has the same shape as the float one of one component
    // would: the floats it needs are made all the same.
    ASSERT_TRUE(cache->ReadBuffered(&buffered, &values, Ticks(500), weights));
    // An int sample has one component per element, so 2 elements give 2 floats where the vector
    // channel gives 6.
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(buffered[0], 7.0f);
    EXPECT_TRUE(cache->CloseFile());
}

TEST_F(CacheFilesTest, PerFrameCacheNamesItsDataFiles) {
    FbxCache* cache = NewCache(FbxCacheFileMC, "frames.xml");
    // Replaces the relative name the fixture set with one that has a folder and a backslash, while
    // the absolute name still points into the scratch folder.
    ASSERT_TRUE(cache->SetCacheFileName("shots\\frames.xml", mFolder.At("frames.xml").c_str()));
    // No channel name is given, so the channel is called after the file, as the read below
    // confirms. The false selects data files ending in .mc instead of .mcx.
    ASSERT_TRUE(cache->OpenFileForWrite(FbxCache::kOneFilePerFrame, 24.0, nullptr, false));
    const std::vector<double> values = Points(3, 1.0);
    // At 250 ticks a frame, 250 and 500 fall on frames 1 and 2. The time 625 is 2 × 250 + 125,
    // which lies between frames and so gets the name Frame2Tick125.
    for (int32_t t : {250, 500, 625}) ASSERT_TRUE(cache->Write(0, Ticks(t), values.data(), 3));
    ASSERT_TRUE(cache->CloseFile());
    EXPECT_EQ(mFolder.Names(),
              (std::vector<std::string>{"frames.xml", "framesFrame1.mc", "framesFrame2.mc", "framesFrame2Tick125.mc"}));
    ASSERT_TRUE(cache->OpenFileForRead());
    FbxString name;
    EXPECT_TRUE(cache->GetChannelName(0, name));
    EXPECT_STREQ(name.Buffer(), "frames");
    int fileCount = -1;
    EXPECT_TRUE(cache->GetCacheType(fileCount));
    EXPECT_EQ(fileCount, 1);
    EXPECT_EQ(cache->GetCacheDataFileCount(), 3);
    FbxString relative, absolute;
    EXPECT_TRUE(cache->GetCacheDataFileName(2, relative, absolute));
    EXPECT_STREQ(absolute.Buffer(), mFolder.At("framesFrame2Tick125.mc").c_str());
    // The folder of the relative description name carries over to the data file, with its
    // backslash turned into a slash.
    EXPECT_STREQ(relative.Buffer(), "shots/framesFrame2Tick125.mc");
}

TEST_F(CacheFilesTest, BadInputIsRefused) {
    FbxCache* cache = NewCache(FbxCacheFileMC, "bad.xml");
    ASSERT_TRUE(cache->OpenFileForWrite(FbxCache::kOneFile, 24.0, "points"));
    FbxStatus status;
    const std::vector<double> values = Points(1, 1.0);
    // Null arguments, negative indices and times too large for 32-bit cache ticks give code 3,
    // while an index past the end gives 4 and an operation of the wrong cache type 1. The time 1
    // << 60 is about 150 billion ticks after division by 7697693, far beyond the 32-bit range.
    const struct {
        const char* name;
        std::function<bool(FbxStatus*)> call;
        int code;
    } cases[] = {
        {"null data", [&](FbxStatus* s) { return cache->Write(0, Ticks(0), static_cast<const double*>(nullptr), 1, s); }, 3},
        {"null buffer", [&](FbxStatus* s) { return cache->Read(0, Ticks(0), static_cast<float*>(nullptr), 1, s); }, 3},
        {"null channel name", [&](FbxStatus* s) { int i = 0; return cache->AddChannel(nullptr, "Points", 3, i, s); }, 3},
        {"negative channel", [&](FbxStatus* s) { FbxString n; return cache->GetChannelName(-1, n, s); }, 3},
        {"channel past the end", [&](FbxStatus* s) { int t = 0; return cache->GetChannelSamplingType(1, t, s); }, 4},
        {"interpretation past the end", [&](FbxStatus* s) { FbxString n; return cache->GetChannelInterpretation(5, n, s); }, 4},
        {"time past 32-bit ticks",
         [&](FbxStatus* s) { return cache->Write(0, FbxTime(INT64_C(1) << 60), values.data(), 1, s); }, 3},
        {"time past 32-bit ticks when beginning", [&](FbxStatus* s) { return cache->BeginWriteAt(FbxTime(INT64_MIN), s); }, 3},
        {"PC2 operation on a multi-channel cache", [&](FbxStatus* s) { return cache->GetPC2SampleCount(s) != 0; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first makes sure the code belongs to this entry and was not left by the one
        // before.
        status.Clear();
        EXPECT_FALSE(c.call(&status));
        EXPECT_EQ(status.GetCode(), c.code);
    }
    EXPECT_TRUE(cache->CloseFile());

    // A PC2 cache's own operations, checked type, then file, then mode.
    FbxCache* pc2 = NewCache(FbxCacheFilePC2, "bad.pc2");
    std::vector<double> sample(3, 1.0);
    // The type is right but nothing is open yet, so this reaches the file check. The read after
    // the open below passes that one and stops at the mode.
    EXPECT_FALSE(pc2->WritePC2Sample(0, sample.data(), &status));
    EXPECT_STREQ(status.GetErrorString(), "Cache file not opened");
    ASSERT_TRUE(pc2->OpenFileForWrite(0.0, 24.0, 1u, 1u));
    EXPECT_FALSE(pc2->ReadPC2Sample(0, sample.data(), 1, &status));
    EXPECT_STREQ(status.GetErrorString(), "Invalid open flag");
    EXPECT_FALSE(pc2->WritePC2Sample(0, nullptr, &status));
    EXPECT_EQ(status.GetCode(), 3);
    // The header announces one sample, so index 1 is out of order and out of range.
    // FbxPC2CacheFile::WriteSample turns it down before touching the file and without marking a
    // failure, which is why sample 0 can still be written and the close succeeds.
    EXPECT_FALSE(pc2->WritePC2Sample(1, sample.data(), &status));
    EXPECT_STREQ(status.GetErrorString(), "Error writing sample data");
    EXPECT_TRUE(pc2->WritePC2Sample(0, sample.data()));
    EXPECT_TRUE(pc2->CloseFile());
    ASSERT_TRUE(pc2->OpenFileForRead());
    EXPECT_EQ(pc2->GetPC2SampleCount(), 1u);
    EXPECT_EQ(pc2->GetPC2ValueCount(), 3u);
    // The file has 1 point per sample and the buffer room for 3 doubles. Asking for 2 points must
    // fail rather than write past the buffer.
    EXPECT_FALSE(pc2->ReadPC2Sample(0, sample.data(), 2, &status));
    EXPECT_STREQ(status.GetErrorString(), "Error reading sample data");
    EXPECT_TRUE(pc2->ReadPC2Sample(0, sample.data(), 1));
    EXPECT_TRUE(pc2->CloseFile());
}

// A written PC2 file short of the samples its header announces is no file:
// closing says so and the name is never taken.
TEST_F(CacheFilesTest, UnfinishedPc2FileIsNotKept) {
    FbxCache* cache = NewCache(FbxCacheFilePC2, "short.pc2");
    ASSERT_TRUE(cache->OpenFileForWrite(1.0, 24.0, 2u, 1u));
    const double point[3] = {1, 2, 3};
    // This is one sample of the two announced. At the close FbxPC2CacheFile compares 1 written
    // with 2 expected and abandons the output.
    ASSERT_TRUE(cache->WritePC2Sample(0, point));
    FbxStatus status;
    EXPECT_FALSE(cache->CloseFile(&status));
    EXPECT_STREQ(status.GetErrorString(), ("Cache file could not be created: " + mFolder.Path() + "/short").c_str());
    // The cache counts as closed even though closing reported a failure, so there is nothing to
    // retry.
    EXPECT_FALSE(cache->IsOpen());
    // An empty folder shows that no partial file stays behind either, under the final name or
    // another one.
    EXPECT_TRUE(mFolder.Names().empty());
}

}  // namespace cache_tests
}  // namespace orvan
