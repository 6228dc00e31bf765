#include "writers/common/channel_conversion.h"

#include <gtest/gtest.h>

#include "animation/evaluation/anim_curve_node.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "testing/anim_scene.h"

namespace orvan {
namespace {

class HasAnimatedProperty : public testing::AnimSceneTest {};

TEST_F(HasAnimatedProperty, AKeyOnAnyChannelOfAnyLayerCounts) {
    EXPECT_FALSE(FbxHasAnimatedProperty(nullptr));
    FbxNode* node = FbxNode::Create(mScene, "n");
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(FbxHasAnimatedProperty(node));

    // A curve node without curves, then a curve without keys: not animated.
    FbxAnimCurveNode* rotation = mLayer->CreateCurveNode(node->LclRotation);
    ASSERT_NE(rotation, nullptr);
    EXPECT_FALSE(FbxHasAnimatedProperty(node));
    ASSERT_NE(rotation->CreateCurve(rotation->GetName(), 2), nullptr);
    EXPECT_FALSE(FbxHasAnimatedProperty(node));

    // One key on the third channel, in a layer that is not the stack's first.
    FbxAnimLayer* second = AddLayer("second");
    ASSERT_NE(second, nullptr);
    FbxLight* light = FbxLight::Create(mScene, "light");
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(FbxHasAnimatedProperty(light));
    ASSERT_NE(testing::AnimateChannel(second, light->Color, 2, {{0.0, 1.0}}), nullptr);
    EXPECT_TRUE(FbxHasAnimatedProperty(light));
    ASSERT_NE(testing::AnimateChannel(mLayer, node->LclScaling, 1, {{1.0, 2.0}}), nullptr);
    EXPECT_TRUE(FbxHasAnimatedProperty(node));
}

}  // namespace
}  // namespace orvan
