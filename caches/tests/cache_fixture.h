#pragma once

#include <gtest/gtest.h>

#include <string>

#include "caches/cache.h"
#include "scene/manager.h"
#include "testing/scratch_folder.h"

namespace orvan::testing {

/// A manager with the cache class bound, and a scratch folder for the
/// caches' files; everything goes at tear-down.
class CacheFixture : public ::testing::Test {
public:
    /// A cache of `type` whose files are `name` in the scratch folder (the
    /// relative name is `name` itself).
    FbxCache* NewCache(FbxCacheFileType type, const std::string& name) {
        FbxCache* cache = FbxCache::Create(mManager, name.c_str());
        EXPECT_NE(cache, nullptr);
        if (!cache) return nullptr;
        EXPECT_TRUE(cache->SetCacheFileType(type));
        EXPECT_TRUE(cache->SetCacheFileName(name.c_str(), mFolder.At(name).c_str()));
        return cache;
    }

    FbxManager* mManager = nullptr;
    ScratchFolder mFolder;

protected:
    void SetUp() override {
        FbxBindCacheClasses();
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        ASSERT_TRUE(mFolder.Ok());
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
        mManager = nullptr;
    }
};

}  // namespace orvan::testing
