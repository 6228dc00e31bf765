#include "caches/cache_conversion.h"

#include <gtest/gtest.h>
#include <libxml/xmlerror.h>

#include <string>
#include <vector>

#include "caches/cache.h"
#include "caches/pc2_cache_file.h"
#include "caches/tests/cache_fixture.h"
#include "io/status.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace conversion_tests {

class CacheConversionTest : public testing::CacheFixture {
protected:
    /// A PC2 file of 3 samples of 2 points from frame 1, one frame apart,
    /// with values that doubles narrowed back must hit exactly.
    void WritePc2(const std::string& name) {
        FbxPC2CacheFile file;
        ASSERT_TRUE(file.Open(mFolder.At(name).c_str(), true));
        ASSERT_TRUE(file.WriteHeader(2, 3, 1.0f, 1.0f));
        for (int s = 0; s < 3; ++s) {
            float values[6];
            for (int i = 0; i < 6; ++i) values[i] = 0.1f * static_cast<float>(i + 1) + 10.0f * static_cast<float>(s);
            ASSERT_TRUE(file.WriteSample(s, values));
        }
        ASSERT_TRUE(file.Close());
    }
};

// PC2 to per-frame cache and back gives the very same file.
TEST_F(CacheConversionTest, Pc2ToMultiChannelAndBack) {
    ASSERT_NO_FATAL_FAILURE(WritePc2("walk.pc2"));
    const std::string original = testing::ReadWholeFile(mFolder.At("walk.pc2"));
    FbxCache* pc2 = NewCache(FbxCacheFilePC2, "walk.pc2");
    FbxStatus status;
    ASSERT_TRUE(pc2->ConvertFromPC2ToMC(FbxCache::kOneFilePerFrame, 24.0, true, &status)) << status.GetErrorString();
    EXPECT_EQ(mFolder.Names(), (std::vector<std::string>{"walk.pc2", "walk.xml", "walkFrame1.mcx", "walkFrame2.mcx",
                                                         "walkFrame3.mcx"}));

    FbxCache* mc = NewCache(FbxCacheFileMC, "walk.xml");
    ASSERT_TRUE(mc->OpenFileForRead(&status)) << status.GetErrorString();
    FbxString name;
    EXPECT_TRUE(mc->GetChannelName(0, name));
    EXPECT_STREQ(name.Buffer(), "walk");
    ASSERT_EQ(mc->GetDataCount(0), 3u);
    for (unsigned int k = 0; k < 3; ++k) {
        FbxTime time;
        EXPECT_TRUE(mc->GetDataTime(0, k, time));
        EXPECT_EQ(time.Get(), static_cast<int64_t>(250 * (k + 1)) * 7697693);
    }
    // The doubles of the channel come back as the floats they were.
    const float* buffered = nullptr;
    unsigned int values = 0;
    ASSERT_TRUE(mc->ReadBuffered(&buffered, &values, FbxTime(INT64_C(500) * 7697693), 0));
    ASSERT_EQ(values, 6u);
    EXPECT_EQ(buffered[5], 0.1f * 6.0f + 10.0f * 1.0f);
    EXPECT_TRUE(mc->CloseFile());
    // A PC2 file is read by the frame of the time.
    ASSERT_TRUE(pc2->OpenFileForRead(&status)) << status.GetErrorString();
    FbxTime frame2;
    frame2.SetFrame(2);
    ASSERT_TRUE(pc2->ReadBuffered(&buffered, &values, frame2, 0));
    ASSERT_EQ(values, 6u);
    EXPECT_EQ(buffered[0], 0.1f * 1.0f + 10.0f * 2.0f);
    EXPECT_TRUE(pc2->CloseFile());

    ASSERT_TRUE(mc->ConvertFromMCToPC2(24.0, 0, &status)) << status.GetErrorString();
    EXPECT_EQ(testing::ReadWholeFile(mFolder.At("walk.pc2")), original);
    EXPECT_FALSE(mc->ConvertFromMCToPC2(24.0, 1, &status));
    EXPECT_STREQ(status.GetErrorString(), "Conversion from MC to PC2 failed");
}

TEST_F(CacheConversionTest, ConversionsRefuseWhatTheyCannotWrite) {
    // A channel of single doubles has no points.
    FbxCache* doubles = NewCache(FbxCacheFileMC, "flat.xml");
    ASSERT_TRUE(doubles->OpenFileForWrite(FbxCache::kOneFile, 24.0, "flat", true, 2));
    const double values[2] = {1.0, 2.0};
    ASSERT_TRUE(doubles->Write(0, FbxTime(250 * 7697693), values, 2));
    ASSERT_TRUE(doubles->CloseFile());
    FbxStatus status;
    EXPECT_FALSE(doubles->ConvertFromMCToPC2(24.0, 0, &status));
    EXPECT_STREQ(status.GetErrorString(), "Conversion from MC to PC2 failed");
    EXPECT_EQ(mFolder.Names(), (std::vector<std::string>{"flat.mcx", "flat.xml"}));

    EXPECT_FALSE(doubles->ConvertFromMCToPC2(0.0, 0, &status));
    EXPECT_STREQ(status.GetErrorString(), "Invalid sampling rate");
    FbxCache* missing = NewCache(FbxCacheFilePC2, "gone.pc2");
    EXPECT_FALSE(missing->ConvertFromPC2ToMC(FbxCache::kOneFile, 24.0, true, &status));
    EXPECT_EQ(std::string(status.GetErrorString()).rfind("Cache file not found: " + mFolder.At("gone.pc2") + ", ", 0),
              0u)
        << status.GetErrorString();
    // The conversions need the kind of cache they start from.
    status.Clear();
    EXPECT_FALSE(missing->ConvertFromMCToPC2(24.0, 0, &status));
    EXPECT_FALSE(status.Error());
}

// Each allocation of a conversion may fail: the conversion then fails
// cleanly, and nothing it took is kept.
TEST_F(CacheConversionTest, FailedAllocationsFailTheConversion) {
    ASSERT_NO_FATAL_FAILURE(WritePc2("sweep.pc2"));
    const std::string pc2 = mFolder.At("sweep.pc2");
    const std::string folder = mFolder.Path() + "/";
    // Nothing may land in the current folder, whatever name a failure cut short.
    const std::vector<std::string> here = testing::FolderNames(".");
    // A first run makes what the libraries beneath keep for the process.
    ASSERT_TRUE(FbxConvertPC2ToMC(pc2.c_str(), folder.c_str(), "sweep", false, "mcc", 250));
    ASSERT_TRUE(FbxConvertMCToPC2(mFolder.At("back.pc2").c_str(), folder.c_str(), "sweep", 0, 250));
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool ok = false;
        bool injected = false;
        long live = 0;
        {
            testing::CountingAllocator allocator;
            allocator.FailAt(n);
            ok = FbxConvertPC2ToMC(pc2.c_str(), folder.c_str(), "sweep", false, "mcc", 250) &&
                 FbxConvertMCToPC2(mFolder.At("back.pc2").c_str(), folder.c_str(), "sweep", 0, 250);
            injected = allocator.Injected();
            // The XML library keeps the text of its last error until the
            // next one; that record is the library's, not a block we lost.
            xmlResetLastError();
            live = allocator.Live();
        }
        EXPECT_EQ(live, 0);
        if (!injected) {
            EXPECT_TRUE(ok);
            break;
        }
    }
    EXPECT_EQ(testing::ReadWholeFile(mFolder.At("back.pc2")), testing::ReadWholeFile(pc2));
    EXPECT_EQ(testing::FolderNames("."), here);
}

}  // namespace conversion_tests
}  // namespace orvan
