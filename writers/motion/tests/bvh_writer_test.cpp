/*
 * Checks the BVH writer on the joint chain of ChainTest in three ways: against a stored file, by
 * searching the text for one joint's block, and by recomputing joint positions from the file and
 * comparing them with the scene's evaluation. The tests change the fixture's nodes and settings
 * first and then export through Saved.
 */
#include "writers/motion/bvh_writer.h"

#include <gtest/gtest.h>

#include "testing/motion_file_readers.h"
#include "writers/motion/tests/motion_test_chain.h"

namespace orvan::testing {
namespace {

using BvhWriterTest = ChainTest;

TEST_F(BvhWriterTest, ThreeJointChainOverTwoFrames) {
    SetBool(kBvhMotionTranslation, false);
    ExpectGolden("chain.bvh", Saved(eFbxBuiltInWriterBvh));
}

TEST_F(BvhWriterTest, AnimatedLeafIsAJointWithAGeneratedEndSite) {
    Animate(mHead->LclRotation, 0, {{0.0, 0.0}, {1.0 / 30, 10.0}});
    SetBool(kBvhMotionTranslation, true);
    const std::string text = Saved(eFbxBuiltInWriterBvh);
    EXPECT_NE(text.find("    JOINT Head\n    {\n      OFFSET 0 8 0\n"
                        "      CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
                        "      End Site\n      {\n        OFFSET 0 0 0\n      }\n    }\n"),
              std::string::npos)
        << text;
    // With translation channels on every joint a frame holds 3 x 6 values.
    const size_t last = text.rfind('\n', text.size() - 2);
    // The search for the line break started before the one that ends the file, so this is the last
    // frame's line with its closing break.
    const std::string frame = text.substr(last + 1);
    // One blank goes with each of the 18 values; blanks only between the values would give 17.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), ' '), 18) << frame;
}

// Joint world positions recomputed from the file match the scene's, over
// rotation orders and pre-rotations.
TEST_F(BvhWriterTest, RoundTripGivesTheScenesJointPositions) {
    mSpine->SetPreRotation(eFbxSourcePivot, FbxVector4(20, 0, -35, 0));
    // The pre-rotation takes part in the node's evaluation only while rotation is active.
    mSpine->SetRotationActive(true);
    Animate(mSpine->LclRotation, 0, {{0.0, 10.0}, {1.0 / 30, -25.0}});
    Animate(mSpine->LclRotation, 2, {{0.0, 40.0}, {1.0 / 30, 5.0}});
    Animate(mHead->LclRotation, 2, {{0.0, 0.0}, {1.0 / 30, 60.0}});
    ASSERT_NE(Joint("Hand", mHead, eFbxSkeletonLimbNode, FbxVector4(2, 6, 1, 0)), nullptr);
    for (int order : {eEulerXYZ, eEulerZXY}) {
        SCOPED_TRACE(order);
        // The order is set in the pivot set and in the property, so both give the same answer
        // whichever is read.
        mSpine->SetRotationOrder(eFbxSourcePivot, order);
        mSpine->RotationOrder.Set(order);
        std::string error;
        const JointTracks tracks = ReadBvhPositions(Saved(eFbxBuiltInWriterBvh), error);
        ASSERT_TRUE(error.empty()) << error;
        for (FbxNode* node : {mHips, mSpine, mHead}) {
            ASSERT_EQ(tracks.count(node->GetName()), 1u) << node->GetName();
            const std::vector<Position>& track = tracks.at(node->GetName());
            ASSERT_EQ(track.size(), 2u);
            for (int f = 0; f < 2; ++f) {
                // 1539538600 ticks are 1/30 second, so frame 1 falls on the second key.
                const FbxVector4 expected = node->EvaluateGlobalTransform(FbxTime(f * 1539538600LL)).GetT();
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(track[f][c], expected[c], 1e-4) << node->GetName() << " frame " << f << " axis " << c;
            }
        }
    }
}

}  // namespace
}  // namespace orvan::testing
