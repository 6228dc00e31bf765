/*
 * Checks that copying a camera switcher replaces the target's names and default index instead of
 * adding to them, and that every allocation is gone once the manager is destroyed.
 */
#include "nodes/camera_switcher.h"

#include <gtest/gtest.h>

#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

TEST(CameraSwitcherTest, CopyEndsWithExactlyTheOtherNamesAndNothingLeaks) {
    // Declared outside the inner block, ahead of the manager, so it sees the manager's own
    // allocations and outlives them.
    testing::CountingAllocator counter;
    {
        FbxManager* manager = FbxManager::Create();
        FbxCameraSwitcher* source = FbxCameraSwitcher::Create(manager, "source");
        FbxCameraSwitcher* copy = FbxCameraSwitcher::Create(manager, "copy");
        ASSERT_TRUE(source && copy);
        EXPECT_EQ(source->GetDefaultCameraIndex(), 1);
        EXPECT_EQ(source->AddCameraName("A"), 0);
        EXPECT_EQ(source->AddCameraName("B"), 1);
        source->SetDefaultCameraIndex(4);
        // Three old names against two new ones: a copy that only overwrote would leave "old3" at
        // index 2.
        copy->AddCameraName("old1");
        copy->AddCameraName("old2");
        copy->AddCameraName("old3");
        copy->Copy(*source);
        ASSERT_EQ(copy->GetCameraNameCount(), 2);
        EXPECT_STREQ(copy->GetCameraName(0), "A");
        EXPECT_STREQ(copy->GetCameraName(1), "B");
        EXPECT_EQ(copy->GetCameraName(2), nullptr);
        EXPECT_EQ(copy->GetCameraName(-1), nullptr);
        EXPECT_EQ(copy->GetDefaultCameraIndex(), 4);
        copy->ClearCameraNames();
        EXPECT_EQ(copy->GetCameraNameCount(), 0);
        manager->Destroy();
    }
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace
}  // namespace orvan
