/*
 * Tests how a property reaches its animation: finding or making curve nodes and curves in a layer,
 * telling whether it is animated, and evaluating its value at a time. A query first settles on a
 * layer, either the one named or one derived from the owner or the stack, then finds the curve
 * node there, then the curve of a channel; a create argument makes what a lookup does not find.
 * The fixture gives each test a scene with one stack, one layer and one node. Evaluation goes
 * through the scene's evaluator, which holds a computed value, so the order of calls matters
 * there.
 */
#include "object/property.h"

#include <gtest/gtest.h>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_evaluator.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "nodes/node.h"
#include "object/data_type.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/anim_scene.h"

namespace orvan {
namespace {

// One second in raw ticks, so that fractions such as a quarter can be written as whole tick
// counts.
constexpr int64_t kSecond = FbxTime::kTicksPerSecond;

class AnimatedPropertyTest : public testing::AnimSceneTest {
protected:
    AnimatedPropertyTest() : AnimSceneTest("scene", "stack", "layer") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        mNode = FbxNode::Create(mScene, "node");
        ASSERT_NE(mNode, nullptr);
        // Three different static values, so a result shows which channel it came from and whether
        // a curve or the static value supplied it.
        mNode->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    }

    FbxNode* mNode = nullptr;
};

TEST_F(AnimatedPropertyTest, CurveNodeIsFoundInItsLayerOnceCreated) {
    FbxProperty& translation = mNode->LclTranslation;
    ASSERT_NE(mScene->GetAnimEvaluator(), nullptr);
    EXPECT_EQ(translation.GetAnimationEvaluator(), mScene->GetAnimEvaluator());
    // A lookup without create answers null and leaves the animated flag down.
    EXPECT_EQ(translation.GetCurveNode(mLayer), nullptr);
    EXPECT_FALSE(translation.GetFlag(kFbxPropertyAnimated));

    FbxAnimCurveNode* node = translation.CreateCurveNode(mLayer);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(translation.GetFlag(kFbxPropertyAnimated));
    EXPECT_EQ(translation.GetCurveNode(mLayer), node);
    EXPECT_EQ(translation.GetCurveNode(mLayer, true), node);  // found, not made again
    EXPECT_EQ(translation.GetCurveNodeInCurrentLayer(), node);
    // A null stack stands for the scene's first stack, which is mStack here, so this call and the
    // next one find the same node.
    EXPECT_EQ(translation.GetCurveNodeInStack(nullptr), node);
    EXPECT_EQ(translation.GetCurveNodeInStack(mStack), node);
    EXPECT_EQ(mLayer->GetCurveNodeCount(), 1);

    // A second layer has no curve node until one is asked for with create.
    FbxAnimLayer* other = FbxAnimLayer::Create(mStack, "other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(translation.GetCurveNode(other), nullptr);
    // Nodes are kept per layer: the same property gets a node of its own in the second layer, and
    // the one in the first stays as it was.
    FbxAnimCurveNode* made = translation.GetCurveNode(other, true);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, node);
    EXPECT_EQ(translation.GetCurveNode(other), made);
}

TEST_F(AnimatedPropertyTest, CurvesAreFoundByChannelName) {
    FbxProperty& translation = mNode->LclTranslation;
    const char* name = translation.GetNameAsText();
    EXPECT_EQ(translation.GetCurve(mLayer, name, "Y"), nullptr);
    EXPECT_EQ(translation.GetCurveNode(mLayer), nullptr);  // a lookup makes nothing

    // With create set, one call makes both the curve node and the curve of the channel.
    FbxAnimCurve* y = translation.GetCurve(mLayer, name, "Y", true);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(translation.GetCurve(mLayer, name, "Y"), y);
    // The curve has no keys yet and answers with the static Y from SetUp.
    EXPECT_EQ(y->GetValue(), 2.0f);  // the channel's value when it was made
    FbxAnimCurveNode* node = translation.GetCurveNode(mLayer);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetCurve(node->GetChannelIndex("Y")), y);

    // Uses the property's own name and its first channel. A null or empty channel name in GetCurve
    // means the first channel too, so all of these lead to the X curve.
    FbxAnimCurve* x = translation.GetCurveByPropertyName(mLayer, true);
    ASSERT_NE(x, nullptr);
    EXPECT_NE(x, y);
    EXPECT_EQ(translation.GetCurve(mLayer, name, "X"), x);
    EXPECT_EQ(translation.GetCurve(mLayer, name, nullptr), x);
    EXPECT_EQ(translation.GetCurve(mLayer, name, ""), x);

    const struct {
        const char* what;
        FbxAnimLayer* layer;
        const char* curveName;
        const char* channel;
    } kRefused[] = {{"null layer", nullptr, name, "Y"},
                    {"null curve name", mLayer, nullptr, "Y"},
                    {"empty curve name", mLayer, "", "Y"},
                    {"no such channel", mLayer, name, "W"}};
    // Each row asks for creation and still has to get null. The node count after the loop proves
    // that no refused call left a second curve node in the layer.
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(translation.GetCurve(c.layer, c.curveName, c.channel, true), nullptr);
    }
    EXPECT_EQ(mLayer->GetCurveNodeCount(), 1);
}

TEST_F(AnimatedPropertyTest, KeysMakeThePropertyAnimatedAndDriveItsValue) {
    FbxProperty& translation = mNode->LclTranslation;
    FbxAnimCurve* y = translation.GetCurve(mLayer, translation.GetNameAsText(), "Y", true);
    ASSERT_NE(y, nullptr);
    // A curve without keys does not count as animation, although making the curve node has already
    // raised the animated flag.
    EXPECT_FALSE(translation.IsAnimated(mLayer));
    EXPECT_FALSE(translation.IsAnimated());

    y->KeyModifyBegin();
    // KeyAdd returns the index of the key, which KeySet needs below. The second key is later in
    // time, so adding it does not shift the first index.
    const int first = y->KeyAdd(FbxTime(0));
    const int second = y->KeyAdd(FbxTime(kSecond));
    // Linear keys make the expected values easy to work out: from 4 to 8 in one second gives 4 + 4
    // / 4 = 5 at a quarter second.
    y->KeySet(first, FbxTime(0), 4.0f, kKFCurveInterpolationLinear);
    y->KeySet(second, FbxTime(kSecond), 8.0f, kKFCurveInterpolationLinear);
    y->KeyModifyEnd();
    EXPECT_TRUE(translation.IsAnimated(mLayer));
    EXPECT_TRUE(translation.IsAnimated());

    const int64_t kTimes[] = {kSecond / 4, kSecond};
    for (int64_t ticks : kTimes) {
        SCOPED_TRACE(ticks);
        const FbxTime time(ticks);
        const FbxDouble3 value = translation.EvaluateValue<FbxDouble3>(time);
        EXPECT_EQ(value[1], static_cast<double>(y->Evaluate(time)));
        // Channels without a curve fall back to the static values 1 and 3.
        EXPECT_EQ(value[0], 1.0);
        EXPECT_EQ(value[2], 3.0);
    }
    EXPECT_EQ(translation.EvaluateValue<FbxDouble3>(FbxTime(kSecond / 4))[1], 5.0);
    // The static value is not what the curve says.
    EXPECT_EQ(mNode->LclTranslation.Get()[1], 2.0);
}

TEST_F(AnimatedPropertyTest, InvalidAndUnownedPropertiesAnswerNothing) {
    FbxProperty invalid;
    EXPECT_EQ(invalid.GetAnimationEvaluator(), nullptr);
    EXPECT_EQ(invalid.CreateCurveNode(mLayer), nullptr);
    EXPECT_EQ(invalid.GetCurveNode(mLayer, true), nullptr);
    EXPECT_EQ(invalid.GetCurveNodeInCurrentLayer(true), nullptr);
    EXPECT_EQ(invalid.GetCurve(mLayer, "x", nullptr, true), nullptr);
    EXPECT_FALSE(invalid.IsAnimated(mLayer));
    // A marker value: it must come through the refused call unchanged, which shows that nothing is
    // written on failure.
    double value = 7.0;
    EXPECT_FALSE(invalid.EvaluateValue(&value, kFbxTypeNumber, FbxTime(0)));
    EXPECT_EQ(value, 7.0);
    // This form has no way to report failure, so it answers with the zero of the type. Callers
    // that need to tell the two apart have to use the form that returns a bool.
    EXPECT_EQ(invalid.EvaluateValue<double>(FbxTime(0)), 0.0);

    // A property that is not animatable gets no curve node, even on request.
    FbxProperty plain = FbxProperty::CreateOnObject(mNode, FbxDataTypeNumber, "Plain", "", false, nullptr);
    ASSERT_TRUE(plain.IsValid());
    ASSERT_FALSE(plain.GetFlag(kFbxPropertyAnimatable));
    EXPECT_EQ(plain.GetCurveNode(mLayer, true), nullptr);
    EXPECT_EQ(plain.GetCurve(mLayer, "Plain", nullptr, true), nullptr);
    EXPECT_FALSE(plain.IsAnimated(mLayer));
    // The property could be animated, but with no layer there is no place to make the node.
    EXPECT_EQ(mNode->LclTranslation.GetCurveNode(nullptr, true), nullptr);
}

TEST_F(AnimatedPropertyTest, OwnersOutsideAScenePassThroughTheManagersDefaultEvaluator) {
    FbxNode* loose = FbxNode::CreateInManager(mManager, "loose");
    ASSERT_NE(loose, nullptr);
    ASSERT_EQ(loose->GetScene(), nullptr);
    // Differs from the default of 1, so the evaluated value can only have come from this node.
    loose->Visibility.Set(0.25);
    FbxAnimEvaluator* fallback = mManager->GetDefaultEvaluator();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(loose->Visibility.GetAnimationEvaluator(), fallback);
    EXPECT_EQ(loose->Visibility.EvaluateValue<double>(FbxTime(kSecond)), 0.25);
    // Its current-layer queries find no layer: it is in no scene.
    EXPECT_EQ(loose->Visibility.GetCurveNodeInCurrentLayer(true), nullptr);
    EXPECT_FALSE(loose->Visibility.IsAnimated());

    // A scene that gave up its evaluator leaves its properties without one;
    // curve nodes are still found, and made only once.
    FbxAnimEvaluator* own = mScene->GetAnimEvaluator();
    // The evaluator is set again at the end of the test, so taking it away from the scene must not
    // destroy it.
    mScene->SetAnimEvaluator(nullptr);
    FbxProperty& visibility = mNode->Visibility;
    EXPECT_EQ(visibility.GetAnimationEvaluator(), nullptr);
    double value = 7.0;
    EXPECT_FALSE(visibility.EvaluateValue(&value, kFbxTypeNumber, FbxTime(0)));
    EXPECT_EQ(value, 7.0);
    // Finding and making curve nodes depends on the layer and the property's connections, not on
    // an evaluator.
    FbxAnimCurveNode* node = visibility.GetCurveNode(mLayer, true);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(visibility.GetCurveNode(mLayer, true), node);
    EXPECT_EQ(mLayer->GetCurveNodeCount(), 1);
    mScene->SetAnimEvaluator(own);
    EXPECT_EQ(visibility.GetCurveNode(mLayer), node);
}

TEST_F(AnimatedPropertyTest, CurrentLayerFollowsTheOwnerTheCurrentStackOrTheFirstStack) {
    FbxAnimStack* second = FbxAnimStack::Create(mScene, "second");
    ASSERT_NE(second, nullptr);
    FbxAnimLayer* secondLayer = FbxAnimLayer::Create(second, "second base");
    ASSERT_NE(secondLayer, nullptr);
    FbxProperty& translation = mNode->LclTranslation;
    FbxAnimCurveNode* inFirst = translation.GetCurveNode(mLayer, true);
    FbxAnimCurveNode* inSecond = translation.GetCurveNode(secondLayer, true);
    ASSERT_NE(inFirst, nullptr);
    ASSERT_NE(inSecond, nullptr);

    // Only the current stack changes between the next groups of checks; both curve nodes stay
    // where they are.
    mScene->SetCurrentAnimStack(second);
    EXPECT_EQ(translation.GetCurveNodeInCurrentLayer(), inSecond);
    EXPECT_EQ(translation.GetCurveNodeInStack(nullptr), inFirst);  // the scene's first stack
    EXPECT_EQ(translation.GetCurveNodeInStack(second), inSecond);
    mScene->SetCurrentAnimStack(mStack);
    EXPECT_EQ(translation.GetCurveNodeInCurrentLayer(), inFirst);

    // Only the current layer's node counts when no layer is named.
    FbxAnimCurve* x = inSecond->CreateCurve(inSecond->GetName(), 0);
    ASSERT_NE(x, nullptr);
    // A single key is enough for a property to count as animated.
    x->KeyAdd(FbxTime(0));
    EXPECT_TRUE(translation.IsAnimated(secondLayer));
    EXPECT_FALSE(translation.IsAnimated(mLayer));
    // mStack is current at this point and the node in its layer has no keys. Making the second
    // stack current turns the same question into a yes.
    EXPECT_FALSE(translation.IsAnimated());
    mScene->SetCurrentAnimStack(second);
    EXPECT_TRUE(translation.IsAnimated());

    // A layer's own properties are animated in that layer, whatever is current.
    FbxProperty& weight = mLayer->Weight;
    // The second stack is current now, yet the node is made in mLayer, because the owner of the
    // property is itself a layer and takes precedence.
    FbxAnimCurveNode* weightNode = weight.GetCurveNodeInCurrentLayer(true);
    ASSERT_NE(weightNode, nullptr);
    EXPECT_EQ(weight.GetCurveNode(mLayer), weightNode);
    // Even a stack named outright does not override the owning layer.
    EXPECT_EQ(weight.GetCurveNodeInStack(second), weightNode);
    EXPECT_EQ(weight.GetCurveNode(secondLayer), nullptr);

    // A stack without layers, and a scene without stacks, give no layer.
    FbxAnimStack* empty = FbxAnimStack::Create(mScene, "empty");
    ASSERT_NE(empty, nullptr);
    // Create does not help here: no layer is made just to hold the curve node.
    EXPECT_EQ(translation.GetCurveNodeInStack(empty, true), nullptr);
    FbxScene* bare = FbxScene::Create(mManager, "bare");
    ASSERT_NE(bare, nullptr);
    FbxNode* stranger = FbxNode::Create(bare, "stranger");
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(stranger->LclTranslation.GetCurveNodeInCurrentLayer(true), nullptr);
    EXPECT_EQ(stranger->LclTranslation.GetCurveNodeInStack(nullptr, true), nullptr);
}

TEST_F(AnimatedPropertyTest, CurveNamesThatFindNoCurveNodeUseThePropertysNode) {
    FbxProperty& translation = mNode->LclTranslation;
    // The node is made, but a curve needs a node found under the name.
    EXPECT_EQ(translation.GetCurve(mLayer, "Elsewhere", "X", true), nullptr);
    FbxAnimCurveNode* node = translation.GetCurveNode(mLayer);
    ASSERT_NE(node, nullptr);
    // Channel 0 is still without a curve after the failed request.
    EXPECT_EQ(node->GetCurveCount(0), 0);
    FbxAnimCurve* x = translation.GetCurve(mLayer, translation.GetNameAsText(), "X", true);
    ASSERT_NE(x, nullptr);
    // Once there is one, a name that finds no node reads the property's own.
    EXPECT_EQ(translation.GetCurve(mLayer, "Elsewhere", "X"), x);
    // The lookup by the other name found the existing curve and did not add a second one.
    EXPECT_EQ(node->GetCurveCount(0), 1);
}

TEST_F(AnimatedPropertyTest, EvaluatedValuesConvertToTheAskedTypeAndForcingReadsTheCurveAgain) {
    FbxProperty& visibility = mNode->Visibility;
    FbxAnimCurve* curve = visibility.GetCurveByPropertyName(mLayer, true);
    ASSERT_NE(curve, nullptr);
    curve->KeyModifyBegin();
    const int first = curve->KeyAdd(FbxTime(0));
    const int second = curve->KeyAdd(FbxTime(kSecond));
    curve->KeySet(first, FbxTime(0), 0.0f, kKFCurveInterpolationLinear);
    curve->KeySet(second, FbxTime(kSecond), 3.0f, kKFCurveInterpolationLinear);
    curve->KeyModifyEnd();

    const FbxTime time(kSecond / 2);  // 1.5 on the curve
    // The curve runs from 0 to 3 in one second, so half a second gives 1.5. The same value is then
    // asked for in other types: int32_t drops the fraction and gives 1, and bool is true for a
    // number that is not zero.
    EXPECT_EQ(visibility.EvaluateValue<double>(time), 1.5);
    EXPECT_EQ(visibility.EvaluateValue<float>(time), 1.5f);
    EXPECT_EQ(visibility.EvaluateValue<int32_t>(time), 1);
    EXPECT_TRUE(visibility.EvaluateValue<bool>(time));
    FbxTime refused(5);  // a number does not become a time
    EXPECT_FALSE(visibility.EvaluateValue(&refused, kFbxTypeTime, time));
    // The refused conversion leaves the caller's variable untouched.
    EXPECT_EQ(refused.Get(), 5);
    EXPECT_EQ(visibility.Get<double>(), 1.0);  // the static value stays

    // The value of a time is kept until it is forced or another time is asked.
    curve->KeySetValue(second, 5.0f);
    // With the end key at 5 the curve now gives 2.5, but the evaluator still answers with the 1.5
    // it holds for this time. The forced call computes 2.5 and keeps it, so the last call gets 2.5
    // without forcing. Code that edits keys and asks for the same time again has to force the
    // evaluation.
    EXPECT_EQ(visibility.EvaluateValue<double>(time), 1.5);
    EXPECT_EQ(visibility.EvaluateValue<double>(time, true), 2.5);
    EXPECT_EQ(visibility.EvaluateValue<double>(time), 2.5);
}

}  // namespace
}  // namespace orvan
