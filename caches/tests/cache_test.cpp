#include "caches/cache.h"

#include <gtest/gtest.h>

#include "geometry/vertex_cache_deformer.h"
#include "io/status.h"
#include "nodes/cached_effect.h"
#include "object/criteria.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {
namespace cache_tests {

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        FbxBindCacheClasses();
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    FbxManager* mManager = nullptr;
};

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

    FbxStatus status(FbxStatus::UnknownError);
    EXPECT_TRUE(cache->SetCacheFileName("c\\points.pc2", "/data/c/points.pc2", &status));
    EXPECT_FALSE(status.Error());
    EXPECT_TRUE(cache->SetCacheFileType(FbxCacheFilePC2));
    cache->GetCacheFileName(relative, absolute);
    EXPECT_STREQ(relative.Buffer(), "c\\points.pc2");
    EXPECT_STREQ(absolute.Buffer(), "/data/c/points.pc2");
    EXPECT_STREQ(cache->FindProperty("CacheFileName").Get<FbxString>().Buffer(), "c\\points.pc2");
    EXPECT_EQ(cache->FindProperty("CacheFileType").Get<int32_t>(), 1);
    EXPECT_EQ(cache->GetCacheFileType(), FbxCacheFilePC2);

    EXPECT_EQ(FbxCache::Create(static_cast<FbxManager*>(nullptr), "none"), nullptr);
    EXPECT_EQ(FbxCache::Create(static_cast<FbxObject*>(nullptr), "none"), nullptr);
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    ASSERT_NE(scene, nullptr);
    FbxCache* inScene = FbxCache::Create(scene, "in scene");
    ASSERT_NE(inScene, nullptr);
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
    effect->SetCache(cache, 2);
    EXPECT_EQ(deformer->GetCache(), cache);
    EXPECT_EQ(effect->GetCache(), cache);
    EXPECT_EQ(effect->GetCacheAt(0), cache);
    EXPECT_EQ(effect->GetCacheCount(), 1);
    EXPECT_EQ(deformer->GetCache()->GetCacheFileType(), FbxCacheFileNone);
}

}  // namespace cache_tests
}  // namespace orvan
