#include <gtest/gtest.h>

#include "testing/counting_alloc.h"
#include "testing/motion_file_readers.h"
#include "writers/motion/tests/motion_test_chain.h"

namespace orvan::testing {
namespace {

/// The chain with what the ASF writer turns into extra lines: Spine sits off
/// its rotation offset (a dummy bone), turns in ZXY order with a pre- and a
/// post-rotation; Head has active rotation limits; a static leaf is pruned.
class AsfAmcWriterTest : public ChainTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ChainTest::SetUp());
        mSpine->SetRotationOffset(eFbxSourcePivot, FbxVector4(0, 2.54, 0, 0));
        mSpine->SetPreRotation(eFbxSourcePivot, FbxVector4(10, 0, 20, 0));
        mSpine->SetPostRotation(eFbxSourcePivot, FbxVector4(0, 0, 10, 0));
        mSpine->SetRotationActive(true);
        Order(mSpine, eEulerZXY);
        Animate(mHead->LclRotation, 0, {{0.0, 5.0}, {1.0 / 30, -20.0}});
        mHead->RotationMin.Set(FbxDouble3{{-45.0, -30.0, -10.0}});
        mHead->RotationMax.Set(FbxDouble3{{45.0, 30.0, 10.0}});
        mHead->RotationMinX.Set(true);
        mHead->RotationMaxX.Set(true);
        mHead->RotationActive.Set(true);
        mHead->UpdatePivotsAndLimitsFromProperties();
        ASSERT_NE(Joint("Toe", mHead, eFbxSkeletonLimbNode, FbxVector4(0, 3, 0, 0)), nullptr);
    }
    static void Order(FbxNode* node, int order) {
        node->SetRotationOrder(eFbxSourcePivot, order);
        node->RotationOrder.Set(order);
    }
    /// The ASF and then the AMC of the scene.
    std::pair<std::string, std::string> SavedPair() {
        std::string asf = Saved(eFbxBuiltInWriterAsf, "out.asf");
        return {asf, Saved(eFbxBuiltInWriterAmc, "out.amc")};
    }
};

// Units, root line, dummy bone, DOF order, limits, rest rotations; the AMC
// names every bone with DOFs per frame.
TEST_F(AsfAmcWriterTest, ChainSkeletonAndMotion) {
    const auto [asf, amc] = SavedPair();
    ExpectGoldenNear("chain.asf", asf);
    ExpectGoldenNear("chain.amc", amc);
}

// Bone starts recomputed from the two files match the nodes' world
// positions, over rotation orders of the rotated bone, with the bones laid
// out from rotation offsets.
TEST_F(AsfAmcWriterTest, RoundTripGivesTheScenesJointPositions) {
    for (FbxNode* node : {mSpine, mHead}) {
        const FbxDouble3 t = node->LclTranslation.Get();
        node->SetRotationOffset(eFbxSourcePivot, FbxVector4(t[0] + 1.5, t[1], t[2] - 0.5, 0));
        node->LclTranslation.Set(FbxDouble3{{0.0, 0.0, 0.0}});
    }
    Animate(mSpine->LclRotation, 0, {{0.0, 10.0}, {1.0 / 30, -25.0}});
    Animate(mSpine->LclRotation, 2, {{0.0, 40.0}, {1.0 / 30, 5.0}});
    for (int order : {eEulerXYZ, eEulerZXY}) {
        SCOPED_TRACE(order);
        Order(mSpine, order);
        const auto [asf, amc] = SavedPair();
        std::string error;
        const JointTracks tracks = ReadAsfAmcPositions(asf, amc, error);
        ASSERT_TRUE(error.empty()) << error;
        for (FbxNode* node : {mSpine, mHead}) {
            ASSERT_EQ(tracks.count(node->GetName()), 1u) << node->GetName() << "\n" << asf;
            const std::vector<Position>& track = tracks.at(node->GetName());
            ASSERT_EQ(track.size(), 2u);
            for (int f = 0; f < 2; ++f) {
                const FbxVector4 expected = node->EvaluateGlobalTransform(FbxTime(f * 1539538600LL)).GetT();
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(track[f][c], expected[c], 1e-4) << node->GetName() << " frame " << f << " axis " << c;
            }
        }
    }
}

// The AMC follows the skeleton the ASF export kept: a node renamed since
// has no bone to bind, and its bone keeps the rest line.
TEST_F(AsfAmcWriterTest, TheAmcFollowsTheKeptSkeleton) {
    Saved(eFbxBuiltInWriterAsf, "out.asf");
    const std::string before = Saved(eFbxBuiltInWriterAmc, "before.amc");
    mHead->SetName("Neck");
    const std::string after = Saved(eFbxBuiltInWriterAmc, "after.amc");
    EXPECT_NE(after.find("Head "), std::string::npos) << after;
    EXPECT_EQ(after.find("Neck"), std::string::npos) << after;
    EXPECT_NE(before, after);
}

// A second ASF export releases the skeleton the first one kept.
TEST_F(AsfAmcWriterTest, RepeatedAsfExportsKeepOneSkeleton) {
    Saved(eFbxBuiltInWriterAsf, "first.asf");
    CountingAllocator counter;
    Saved(eFbxBuiltInWriterAsf, "second.asf");
    const long live = counter.Live();
    Saved(eFbxBuiltInWriterAsf, "third.asf");
    EXPECT_EQ(counter.Live(), live);
}

}  // namespace
}  // namespace orvan::testing
