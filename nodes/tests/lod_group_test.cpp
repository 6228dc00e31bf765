/*
 * Exercises the two lists of a level-of-detail group, thresholds and display levels, and then the
 * copying of thresholds between groups. Thresholds are stored as child properties numbered from
 * zero, so the count and the child names have to stay in step when one is added or copied.
 */
#include "nodes/lod_group.h"

#include <gtest/gtest.h>

#include "scene/manager.h"

namespace orvan {
namespace {

class LODGroupTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
};

TEST_F(LODGroupTest, ThresholdsAreNumberedLevelChildren) {
    FbxLODGroup* group = FbxLODGroup::Create(mManager, "lod");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetNumThresholds(), 0);
    EXPECT_TRUE(group->AddThreshold(FbxDistance(10.0f, "cm")));
    EXPECT_TRUE(group->AddThreshold(FbxDistance(20.0f, "cm")));
    EXPECT_EQ(group->GetNumThresholds(), 2);
    const FbxProperty thresholds = group->FindProperty("Thresholds");
    EXPECT_TRUE(thresholds.FindChild("Level0").IsValid());
    EXPECT_TRUE(thresholds.FindChild("Level1").IsValid());
    // With two thresholds the valid positions are 0 and 1. Setting position 2 is refused and does
    // not append.
    EXPECT_FALSE(group->SetThreshold(2, FbxDistance(1.0f, "cm")));
    EXPECT_FALSE(group->SetThreshold(-1, FbxDistance(1.0f, "cm")));
    FbxDistance out;
    EXPECT_FALSE(group->GetThreshold(2, out));
    EXPECT_FALSE(group->GetThreshold(-1, out));
    EXPECT_TRUE(group->SetThreshold(1, FbxDistance(30.0f, "cm")));
    ASSERT_TRUE(group->GetThreshold(1, out));
    EXPECT_EQ(out.GetValue(), 30.0);

    // Display levels are counted apart from thresholds: one is added here while two thresholds
    // exist, and the count below is 1.
    EXPECT_TRUE(group->AddDisplayLevel(2));
    int level = -1;
    ASSERT_TRUE(group->GetDisplayLevel(0, level));
    EXPECT_EQ(level, 2);
    EXPECT_FALSE(group->SetDisplayLevel(1, 0));
    EXPECT_EQ(group->GetNumDisplayLevels(), 1);
}

TEST_F(LODGroupTest, CopyKeepsItsOwnLevelsAndRecounts) {
    FbxLODGroup* source = FbxLODGroup::Create(mManager, "source");
    FbxLODGroup* copy = FbxLODGroup::Create(mManager, "copy");
    ASSERT_TRUE(source && copy);
    source->AddThreshold(FbxDistance(5.0f, "cm"));
    source->AddThreshold(FbxDistance(6.0f, "cm"));
    copy->Copy(*source);
    EXPECT_EQ(copy->GetNumThresholds(), 2);
    // Writing the copy's levels leaves the source's alone, and survives it.
    EXPECT_TRUE(copy->SetThreshold(0, FbxDistance(9.0f, "cm")));
    // The copy has to know it already holds two levels, so that this one lands at position 2 and
    // overwrites neither.
    EXPECT_TRUE(copy->AddThreshold(FbxDistance(11.0f, "cm")));
    FbxDistance out;
    ASSERT_TRUE(source->GetThreshold(0, out));
    EXPECT_EQ(out.GetValue(), 5.0);
    EXPECT_EQ(source->GetNumThresholds(), 2);
    // The source goes away before the copy is read again, which shows that the copied levels do
    // not depend on it.
    source->Destroy();
    ASSERT_TRUE(copy->GetThreshold(2, out));
    EXPECT_EQ(out.GetValue(), 11.0);
    EXPECT_EQ(copy->GetNumThresholds(), 3);
}

}  // namespace
}  // namespace orvan
