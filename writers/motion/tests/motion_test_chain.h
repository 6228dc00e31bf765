#pragma once

#include "writers/motion/tests/motion_test_scene.h"

namespace orvan::testing {

/// The 3-joint chain Hips (root skeleton, selected) > Spine > Head, keyed
/// over frames 0 and 1 at 30 frames per second, 2 frames asked.
class ChainTest : public MotionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MotionTest::SetUp());
        mHips = Joint("Hips", nullptr, eFbxSkeletonRoot, FbxVector4(0, 90, 0, 0));
        mSpine = Joint("Spine", mHips, eFbxSkeletonLimbNode, FbxVector4(0, 10, 0.000001, 0));
        mHead = Joint("Head", mSpine, eFbxSkeletonLimbNode, FbxVector4(0, 8, 0, 0));
        ASSERT_TRUE(mHips && mSpine && mHead);
        mHips->SetFlag08(true);
        Animate(mHips->LclTranslation, 0, {{0.0, 0.0}, {1.0 / 30, 3.0}});
        Animate(mHips->LclRotation, 1, {{0.0, 0.0}, {1.0 / 30, 30.0}});
        Animate(mSpine->LclRotation, 1, {{0.0, 0.0}, {1.0 / 30, 15.0}});
        SetInt(kMotionFrameCount, 2);
    }
    FbxNode* mHips = nullptr;
    FbxNode* mSpine = nullptr;
    FbxNode* mHead = nullptr;
};

}  // namespace orvan::testing
