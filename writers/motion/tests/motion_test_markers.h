#pragma once

#include "nodes/marker.h"
#include "writers/motion/tests/motion_test_scene.h"

namespace orvan::testing {

/// Two selected markers below the root, 3 frames at 30 per second: "Body:M1"
/// still at (1.5, -2, 0.25); "a:b:M2" moving along x and occluded at frame 2
/// by its "Occlusion" curve.
class MarkerWritersTest : public MotionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MotionTest::SetUp());
        mM1 = Marker("Body:M1", nullptr, FbxVector4(1.5, -2, 0.25, 0));
        mM2 = Marker("a:b:M2", nullptr, FbxVector4(0, 1, 0, 0));
        ASSERT_TRUE(mM1 && mM2);
        Animate(mM2->LclTranslation, 0, {{0.0, 0.0}, {2.0 / 30, 2.0}});
        Occlude(mM2, {{0.0, 0.0}, {1.0 / 30, 1.0}, {2.0 / 30, 0.0}});
        SetInt(kMotionFrameCount, 3);
        SetDouble(kMotionFrameRate, 30.0);
    }
    FbxNode* Marker(const char* name, FbxNode* parent, const FbxVector4& at) {
        FbxNode* node = FbxNode::Create(mScene, name);
        FbxMarker* marker = FbxMarker::Create(mScene, name);
        EXPECT_TRUE(node && marker);
        if (!node || !marker) return nullptr;
        marker->SetType(eFbxMarkerOptical);
        node->SetNodeAttribute(marker);
        node->SetFlag08(true);
        EXPECT_TRUE((parent ? parent : mScene->GetRootNode())->AddChild(node));
        node->LclTranslation.Set(FbxDouble3{{at[0], at[1], at[2]}});
        return node;
    }
    void Occlude(FbxNode* node, std::initializer_list<TimedValue> keys) {
        FbxProperty occlusion = node->GetMarker()->GetOcclusion();
        ASSERT_TRUE(occlusion.IsValid());
        Animate(occlusion, 0, keys);
    }
    /// The frame lines of a TRC text (after the empty line).
    static std::string Frames(const std::string& trc) {
        const size_t blank = trc.find("\n\n");
        return blank == std::string::npos ? "" : trc.substr(blank + 2);
    }
    FbxNode* mM1 = nullptr;
    FbxNode* mM2 = nullptr;
};

}  // namespace orvan::testing
