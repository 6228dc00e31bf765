#pragma once

#include <gtest/gtest.h>

#include "io/exporter.h"
#include "io/io_settings.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "writers/builtin_writers.h"
#include "writers/fbx7/writer_fbx7_impl.h"

namespace orvan::testing {

/// A manager with IO settings, one scene and an exporter, for the tests that
/// save through the FBX 7 writer; the manager, and everything made in it,
/// goes at tear-down. The scene's name reaches the files.
class Fbx7SaveTest : public ::testing::Test {
protected:
    explicit Fbx7SaveTest(const char* sceneName = "My Scene") : mSceneName(sceneName) {}

    void SetUp() override {
        FbxBindBuiltInWriters();
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mSettings = FbxIOSettings::Create(mManager, "IOSRoot");
        mScene = FbxScene::Create(mManager, mSceneName);
        mExporter = FbxExporter::Create(mManager, "");
        ASSERT_TRUE(mSettings && mScene && mExporter);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
        mManager = nullptr;
    }

    FbxManager* mManager = nullptr;
    FbxIOSettings* mSettings = nullptr;
    FbxScene* mScene = nullptr;
    FbxExporter* mExporter = nullptr;

private:
    const char* mSceneName;
};

}  // namespace orvan::testing
