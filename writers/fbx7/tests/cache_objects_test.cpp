/*
 * Saves a scene as ASCII through the exporter and checks how a cache comes out: its definition,
 * its object block and the connection from the deformer that uses it. The fixture turns a save
 * into one string, which the test hands to the ASCII checker and then searches for exact pieces of
 * text, tabs and line ends included. A second cache that may not be saved serves as the
 * counterexample.
 */
#include <gtest/gtest.h>

#include <string>

#include "caches/cache.h"
#include "geometry/vertex_cache_deformer.h"
#include "io/exporter.h"
#include "io/io_settings.h"
#include "object/object.h"
#include "scene/scene.h"
#include "testing/failing_stream.h"
#include "testing/fbx_ascii_checker.h"
#include "writers/fbx7/tests/save_fixture.h"

namespace orvan {
namespace {

class CacheObjectsTest : public testing::Fbx7SaveTest {
protected:
    CacheObjectsTest() : Fbx7SaveTest("scene") {}

    /// The whole ASCII file of a save of the scene.
    std::string SaveAscii() {
        // The stream collects the bytes in memory and, built without an argument, injects no
        // failure. Format 1 gives the ASCII file.
        testing::FailingStream stream;
        EXPECT_TRUE(mExporter->InitializeStream(&stream, nullptr, 1, mSettings));
        EXPECT_TRUE(mExporter->Export(mScene)) << mExporter->GetStatus().GetErrorString();
        return std::string(stream.Bytes().begin(), stream.Bytes().end());
    }
};

// A cache's block carries its file names and kind; an unsavable one is left
// out of the objects and of their count.
TEST_F(CacheObjectsTest, AsciiSaveWritesTheCacheBlock) {
    FbxCache* cache = FbxCache::Create(mScene, "points");
    FbxCache* hidden = FbxCache::Create(mScene, "hidden");
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(mScene, "deformer");
    ASSERT_TRUE(cache && hidden && deformer);
    ASSERT_TRUE(cache->SetCacheFileName("c/points.pc2", "/data/c/points.pc2"));
    ASSERT_TRUE(cache->SetCacheFileType(FbxCacheFilePC2));
    hidden->SetObjectFlags(FbxObject::kSavable, false);
    deformer->SetCache(cache);

    const std::string text = SaveAscii();
    std::string error;
    testing::FbxAsciiOutline outline;
    EXPECT_TRUE(testing::CheckFbxAscii(text, outline, error)) << error;
    // The scene holds two caches, so a count of 1 shows that the unsavable one was passed over.
    EXPECT_NE(text.find("\tObjectType: \"Cache\" {\n\t\tCount: 1\n\t\tPropertyTemplate: \"FbxCache\" {"),
              std::string::npos)
        << text;
    const size_t block = text.find("\"Cache::points\", \"\" {\n\t\tVersion: 100\n\t\tProperties70:  {\n");
    ASSERT_NE(block, std::string::npos) << text;
    // Cut at the first closing brace two tabs deep, the end of Properties70, so that a property of
    // another object cannot satisfy the checks below.
    const std::string properties = text.substr(block, text.find("\t\t}\n", block) - block);
    EXPECT_NE(properties.find("P: \"CacheFileName\", \"KString\", \"\", \"\", \"c/points.pc2\"\n"), std::string::npos)
        << properties;
    EXPECT_NE(properties.find("P: \"CacheAbsoluteFileName\", \"KString\", \"\", \"\", \"/data/c/points.pc2\"\n"),
              std::string::npos)
        << properties;
    EXPECT_NE(properties.find("P: \"CacheFileType\", \"enum\", \"\", \"\",1\n"), std::string::npos) << properties;
    EXPECT_EQ(text.find("Cache::hidden"), std::string::npos);
    // The deformer is joined to its cache.
    EXPECT_NE(text.find(";Cache::points, Deformer::deformer\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace orvan
