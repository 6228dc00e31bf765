/*
 * Drives a line through its two lists: indices that name control points, and end points that name
 * positions in the index list. The fixture starts with four control points and no indices. The
 * steps build on each other, so the expected counts and positions depend on the calls before them.
 */
#include "nodes/line.h"

#include <gtest/gtest.h>

#include "scene/manager.h"

namespace orvan {
namespace {

class LineTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        mLine = FbxLine::Create(mManager, "line");
        ASSERT_NE(mLine, nullptr);
        ASSERT_TRUE(mLine->InitControlPoints(4));
    }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
    FbxLine* mLine = nullptr;
};

TEST_F(LineTest, IndicesAndEndPointsAreChecked) {
    EXPECT_STREQ(mLine->GetTypeName(), "Line");
    EXPECT_EQ(mLine->GetAttributeType(), eFbxAttributeLine);
    EXPECT_FALSE(mLine->AddPointIndex(4));  // equal to the control-point count
    EXPECT_FALSE(mLine->AddPointIndex(-1));
    EXPECT_EQ(mLine->GetIndexArraySize(), 0);
    // Fills positions 0 to 5 with 0, 1, 2, 3, 0, 1, so position 5 holds 1 and position 6 is the
    // first one out of range.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(mLine->AddPointIndex(i % 4));
    EXPECT_EQ(mLine->GetPointIndexAt(-1), -1);
    EXPECT_EQ(mLine->GetPointIndexAt(6), -1);
    EXPECT_EQ(mLine->GetPointIndexAt(5), 1);
    EXPECT_TRUE(mLine->AddEndPoint(3));
    EXPECT_FALSE(mLine->AddEndPoint(3));
    // End points are checked against the six indices, not the four control points: 5 is accepted
    // and 6 is refused.
    EXPECT_TRUE(mLine->AddEndPoint(5));
    EXPECT_FALSE(mLine->AddEndPoint(6));
    EXPECT_EQ(mLine->GetEndPointCount(), 2);
    EXPECT_EQ(mLine->GetEndPointAt(2), -1);
    EXPECT_TRUE(mLine->AddPointIndex(0, true));
    EXPECT_EQ(mLine->GetEndPointAt(2), 6);
    // The value comes first and the position second. Position 3 is already an end point, so the
    // call returns false, yet the value 2 is written.
    EXPECT_FALSE(mLine->SetPointIndexAt(2, 3, true));
    EXPECT_EQ(mLine->GetPointIndexAt(3), 2);
    EXPECT_FALSE(mLine->SetPointIndexAt(4, 0));
    EXPECT_FALSE(mLine->SetPointIndexAt(0, 7));

    FbxLine* copy = FbxLine::Create(mManager, "copy");
    ASSERT_NE(copy, nullptr);
    copy->Copy(*mLine);
    EXPECT_EQ(copy->GetIndexArraySize(), 7);
    EXPECT_EQ(copy->GetEndPointAt(2), 6);
    EXPECT_EQ(copy->GetControlPointsCount(), 4);
    mLine->Reset();
    EXPECT_EQ(mLine->GetIndexArraySize(), 0);
    EXPECT_EQ(mLine->GetControlPointsCount(), 0);
    mLine->SetIndexArraySize(3);
    EXPECT_EQ(mLine->GetPointIndexAt(2), 0);

    // The index goes in even when its end point is refused.
    ASSERT_TRUE(mLine->InitControlPoints(2));
    EXPECT_TRUE(mLine->AddEndPoint(2));
    // Shrinking keeps end point 2. The next index lands at position 1, before that end point, so
    // it cannot be recorded as a new one.
    mLine->SetIndexArraySize(1);
    EXPECT_FALSE(mLine->AddPointIndex(1, true));
    EXPECT_EQ(mLine->GetIndexArraySize(), 2);
    EXPECT_EQ(mLine->GetEndPointCount(), 1);
}

}  // namespace
}  // namespace orvan
