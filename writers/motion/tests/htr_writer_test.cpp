#include "writers/motion/htr_writer.h"

#include <gtest/gtest.h>

#include "core/matrix.h"
#include "geometry/pose.h"
#include "testing/motion_file_readers.h"
#include "writers/motion/tests/motion_test_chain.h"

namespace orvan::testing {
namespace {

class HtrWriterTest : public ChainTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ChainTest::SetUp());
        ASSERT_NE(Joint("Hand_End", mHips, eFbxSkeletonLimbNode, FbxVector4(5, 0, 0, 0)), nullptr);
        mSpine->SetRotationOffset(eFbxSourcePivot, FbxVector4(0.5, 0, 0, 0));
        mSpine->SetPreRotation(eFbxSourcePivot, FbxVector4(0, 0, 90, 0));
        mSpine->SetRotationActive(true);
    }
};

// The "_End" leaf is no segment; frames count from 1; translations in
// millimetres; each segment keeps its offset and pre-rotation as its base.
TEST_F(HtrWriterTest, ChainWithAnEndLeaf) { ExpectGoldenNear("chain.htr", Saved(eFbxBuiltInWriterHtr)); }

// Read back by the test-only reader, each segment stands at its node's
// global position frame by frame, with the offset and pre-rotation of the
// spine in its base.
TEST_F(HtrWriterTest, ReadBackGivesTheScenesJointPositions) {
    std::string error;
    const std::string text = Saved(eFbxBuiltInWriterHtr);
    const JointTracks tracks = ReadHtrPositions(text, error);
    ASSERT_TRUE(error.empty()) << error << "\n" << text;
    ASSERT_EQ(tracks.size(), 3u);
    for (FbxNode* node : {mHips, mSpine, mHead}) {
        ASSERT_EQ(tracks.count(node->GetName()), 1u) << node->GetName();
        const std::vector<Position>& track = tracks.at(node->GetName());
        ASSERT_EQ(track.size(), 2u);
        for (int f = 0; f < 2; ++f) {
            FbxTime t;
            t.SetSecondDouble(f / 30.0);
            const FbxVector4 expected = node->EvaluateGlobalTransform(t).GetT();
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(track[f][c], expected[c], 1e-4) << node->GetName() << " frame " << f << " axis " << c;
        }
    }
}

TEST_F(HtrWriterTest, ARestPoseReplacesTheBasePositions) {
    FbxPose* pose = FbxPose::Create(mScene, (std::string(mScene->GetRootNode()->GetName()) + "_RESTPOSE").c_str());
    ASSERT_NE(pose, nullptr);
    pose->SetIsBindPose(false);
    FbxAffineMatrix rest;
    rest.SetTRS(FbxVector4(1, 2, 3, 0), FbxVector4(0, 45, 0, 0), FbxVector4(1, 1, 1, 0));
    FbxMatrix matrix;
    for (int row = 0; row < 4; ++row) matrix.SetRow(row, rest.GetRow(row));
    ASSERT_GE(pose->Add(mSpine, matrix, true), 0);
    const std::string text = Saved(eFbxBuiltInWriterHtr);
    // The spine reaches to the head 80 mm above it.
    EXPECT_NE(text.find("Spine\t10\t20\t30\t0\t45\t0\t80\n"), std::string::npos) << text;
    // The scene keeps its own offset.
    EXPECT_EQ(mSpine->GetRotationOffset(eFbxSourcePivot)[0], 0.5);
}

// Without any stack the segments are sampled from their static values: at
// their base positions.
TEST_F(HtrWriterTest, ASceneWithoutStacksIsWritten) {
    mStack->Destroy(true);
    const std::string text = Saved(eFbxBuiltInWriterHtr);
    EXPECT_NE(text.find("Hips\t0\t900\t0\t0\t0\t0\t100.124922\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Hips]\n1\t0\t0\t0\t0\t-0\t0\t1.0\n2\t0\t0\t0\t0\t-0\t0\t1.0\n[Spine]"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace orvan::testing
