/*
 * Tests curve nodes, which hold one channel per animated component and take each channel's value
 * from a connected curve or, failing that, from the channel itself. Typed nodes get their channels
 * from a property; the layer's CreateCurveNode also joins the node to the layer and the property.
 * Several tests follow the engine-side mirror, which borrows the engine curves of connected curve
 * objects and so must be dropped when one of them is replaced or destroyed. Others cover evaluator
 * cache invalidation, curve collection, and behaviour when allocations fail.
 */
#include "animation/evaluation/anim_curve_node.h"

#include <gtest/gtest.h>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve.h"
#include "animation/curves/kfcurve_node.h"
#include "animation/evaluation/anim_evaluator.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "nodes/node.h"
#include "object/kfcurve_node_data_type.h"
#include "object/value_types.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

using testing::Seconds;

class FbxAnimCurveNodeTest : public testing::AnimSceneTest {
protected:
    FbxAnimCurveNodeTest() : AnimSceneTest("S", "Take", "L0", kLayerInScene) {}
    void SetUp() override {
        // A fatal assertion only leaves the function it stands in, so without this wrapper a
        // failed base SetUp would carry on here with an unusable scene.
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        mNode = FbxNode::Create(mScene, "n");
        ASSERT_NE(mNode, nullptr);
    }
    // Gives a node that belongs to the scene but is joined to neither the property nor a layer.
    // Tests that need those connections use mLayer->CreateCurveNode instead.
    FbxAnimCurveNode* Typed(FbxProperty property) { return FbxAnimCurveNode::CreateTypedCurveNode(property, mScene); }
    FbxAnimCurve* Curve() { return FbxAnimCurve::Create(mScene, ""); }

    FbxNode* mNode = nullptr;
};

TEST_F(FbxAnimCurveNodeTest, ShortNames) {
    // Only the exact transform names are shortened. The match is case sensitive, so "lcl rotation"
    // comes back unchanged, and null becomes an empty string rather than a null buffer.
    const struct { const char* in; const char* out; } kCases[] = {
        {"Lcl Translation", "T"}, {"Lcl Rotation", "R"}, {"Lcl Scaling", "S"}, {"Visibility", "Visibility"},
        {"lcl rotation", "lcl rotation"}, {"", ""}, {nullptr, ""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in ? c.in : "(null)");
        EXPECT_STREQ(FbxAnimCurveNode::ShortName(c.in).Buffer(), c.out);
    }
}

TEST_F(FbxAnimCurveNodeTest, TypedNodesGetTheChannelsOfTheirProperty) {
    mNode->LclRotation.Set(FbxDouble3{{10.0, 20.0, 30.0}});
    FbxAnimCurveNode* rotation = Typed(mNode->LclRotation);
    ASSERT_NE(rotation, nullptr);
    EXPECT_STREQ(rotation->GetName(), "R");
    EXPECT_EQ(rotation->GetTransformKind(), FbxAnimCurveNode::eRotation);
    ASSERT_EQ(rotation->GetChannelsCount(), 3u);
    EXPECT_EQ(rotation->GetTypedChannelCount(), 3);
    const char* const kXyz[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(rotation->GetChannelName(i).Buffer(), kXyz[i]);
        // Channels start with the property's current components: 10, 20 and 30 for i = 0, 1 and 2.
        EXPECT_EQ(rotation->GetChannel(i).Get<double>(), 10.0 * (i + 1));
        EXPECT_TRUE(rotation->GetChannel(i).GetFlag(kFbxPropertyAnimatable));
        EXPECT_STREQ(rotation->GetChannel(i).GetPropertyDataType().GetName(), "Number");
    }
    // Connected to neither the property nor a layer yet; a member of the scene.
    EXPECT_FALSE(mNode->LclRotation.IsConnectedSrcObject(rotation));
    EXPECT_TRUE(mScene->IsMember(rotation));

    EXPECT_EQ(Typed(mNode->LclTranslation)->GetTransformKind(), FbxAnimCurveNode::eTranslation);
    EXPECT_EQ(Typed(mNode->LclScaling)->GetTransformKind(), FbxAnimCurveNode::eScaling);

    // A colour also gets three channels named by axis, so the transform kind cannot be told from
    // the channel layout and must stay eNone here.
    FbxProperty color = FbxProperty::Create(mNode->GetRootProperty(), FbxDataTypeColor, "Tint");
    FbxAnimCurveNode* colorNode = Typed(color);
    ASSERT_NE(colorNode, nullptr);
    ASSERT_EQ(colorNode->GetChannelsCount(), 3u);
    EXPECT_STREQ(colorNode->GetChannelName(2).Buffer(), "Z");
    EXPECT_EQ(colorNode->GetTransformKind(), FbxAnimCurveNode::eNone);

    FbxProperty matrix = FbxProperty::Create(mNode->GetRootProperty(), FbxDataTypeMatrix, "M");
    FbxDouble4x4 value{};
    // Each element holds its own row-major position, so a transposed copy would show. For example
    // value[2][3] is 11, which must arrive in channel 11, the one named "B".
    for (int i = 0; i < 16; ++i) value[i / 4][i % 4] = i;
    matrix.Set(value);
    FbxAnimCurveNode* matrixNode = Typed(matrix);
    ASSERT_NE(matrixNode, nullptr);
    ASSERT_EQ(matrixNode->GetChannelsCount(), 16u);
    const char* const kMatrixNames = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(matrixNode->GetChannelName(i), FbxString(kMatrixNames + i, 1));
        EXPECT_EQ(matrixNode->GetChannel(i).Get<double>(), i);
    }

    // A property with a single value gets one channel that takes the property's own name and data
    // type, unlike the Number channels with axis names above.
    FbxProperty visibility = FbxProperty::Create(mNode->GetRootProperty(), FbxDataTypeBool, "Shown");
    visibility.Set(true);
    FbxAnimCurveNode* single = Typed(visibility);
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->GetChannelsCount(), 1u);
    EXPECT_STREQ(single->GetChannelName(0).Buffer(), "Shown");
    EXPECT_STREQ(single->GetChannel(0).GetPropertyDataType().GetName(), "Bool");
    EXPECT_TRUE(single->GetChannel(0).Get<bool>());

    FbxProperty invalid;
    EXPECT_EQ(Typed(invalid), nullptr);
    EXPECT_EQ(FbxAnimCurveNode::CreateTypedCurveNode(mNode->LclRotation, nullptr), nullptr);
}

TEST_F(FbxAnimCurveNodeTest, ChannelLookups) {
    FbxAnimCurveNode* node = Typed(mNode->LclTranslation);
    ASSERT_NE(node, nullptr);
    // Null and empty names both stand for the first channel. Other names must match in full and in
    // case, so "x" and "XY" give -1.
    const struct { const char* name; int index; } kCases[] = {
        {nullptr, 0}, {"", 0}, {"X", 0}, {"Y", 1}, {"Z", 2}, {"W", -1}, {"x", -1}, {"XY", -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(node->GetChannelIndex(c.name), c.index);
    }
    EXPECT_EQ(node->GetChannel(static_cast<const char*>(nullptr)), node->GetChannel(0));
    // GetChannel treats an empty name differently from GetChannelIndex: null still gives the first
    // channel, but "" gives an invalid property instead of index 0.
    EXPECT_FALSE(node->GetChannel("").IsValid());
    EXPECT_FALSE(node->GetChannel(3).IsValid());
    EXPECT_FALSE(node->GetChannel(-1).IsValid());
    EXPECT_STREQ(node->GetChannelName(3).Buffer(), "");
    EXPECT_STREQ(node->GetChannelName(-1).Buffer(), "");

    EXPECT_TRUE(node->SetChannelValue(1, 2.5));
    EXPECT_FALSE(node->SetChannelValue(3, 1.0));
    // The second argument is the fallback for an unknown channel, so "Y" gives the stored 2.5
    // while "Q" gives back the -1 passed in.
    EXPECT_EQ(node->GetChannelValue("Y", -1.0f), 2.5f);
    EXPECT_EQ(node->GetChannelValue("Q", -1.0f), -1.0f);

    // Hand-added channels go; the typed ones stay.
    FbxProperty::Create(node->GetChannels(), FbxDataTypeNumber, "Extra");
    ASSERT_EQ(node->GetChannelsCount(), 4u);
    // The drop from 4 channels to 3 shows the removal. The call returns false here although a
    // channel went, so the result cannot be used to detect one.
    EXPECT_FALSE(node->RemoveExtraChannels());
    EXPECT_EQ(node->GetChannelsCount(), 3u);

    EXPECT_FALSE(node->SetQuaternionInterpolation(5));
    EXPECT_TRUE(node->SetQuaternionInterpolation(2));
    EXPECT_TRUE(node->UsesQuaternionInterpolation());
    EXPECT_EQ(node->GetQuaternionInterpolation(), 2);
}

TEST_F(FbxAnimCurveNodeTest, CreateCurveStartsFromTheChannelValue) {
    mNode->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    FbxAnimCurveNode* node = mLayer->CreateCurveNode(mNode->LclTranslation);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->CreateCurve(nullptr, 0), nullptr);
    EXPECT_EQ(node->CreateCurve("", 0), nullptr);
    EXPECT_EQ(node->CreateCurve("Q", 0), nullptr);
    // The translation node has channels 0 to 2, so 3 is the first index past the end and no curve
    // may be made for it.
    EXPECT_EQ(node->CreateCurve("T", 3), nullptr);
    EXPECT_EQ(node->CreateCurveByChannelName("T", "W"), nullptr);
    // The long property name shortens to the node's own name.
    FbxAnimCurve* y = node->CreateCurve("Lcl Translation", 1);
    ASSERT_NE(y, nullptr);
    EXPECT_STREQ(y->GetName(), "");
    // The new curve has no keys and therefore gives its stored value at whatever time is asked.
    // That value was taken from channel 1, which holds 2.
    EXPECT_EQ(y->Evaluate(Seconds(3)), 2.0f);
    FbxAnimCurve* z = node->CreateCurveByChannelName("T", "Z");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Evaluate(Seconds(0)), 3.0f);
    EXPECT_EQ(node->GetCurve(1), y);
    // The second argument picks among several curves on one channel, and the third names the node
    // to look in. Each channel here has at most one curve, so curve index 1 below finds nothing.
    EXPECT_EQ(node->GetCurve(2, 0, "T"), z);
    EXPECT_EQ(node->GetCurve(0), nullptr);
    EXPECT_EQ(node->GetCurve(1, 1), nullptr);
    EXPECT_EQ(node->GetCurveCount(1), 1);
    EXPECT_EQ(node->GetCurveCount(5), 0);
    EXPECT_EQ(FbxAnimCurveNode::GetCurveOfNode(nullptr, 0, 0), nullptr);
}

TEST_F(FbxAnimCurveNodeTest, ConnectingInFrontMakesTheFirstCurve) {
    FbxAnimCurveNode* node = Typed(mNode->LclTranslation);
    FbxAnimCurve* a = Curve();
    FbxAnimCurve* b = Curve();
    FbxAnimCurve* c = Curve();
    ASSERT_TRUE(node->ConnectToChannel(a, 0));
    ASSERT_TRUE(node->ConnectToChannelByName(b, "X"));
    // With true as the last argument the curve goes ahead of those already connected, so
    // connecting a, b and then c gives the order c, a, b.
    ASSERT_TRUE(node->ConnectToChannel(c, 0, true));
    ASSERT_EQ(node->GetCurveCount(0), 3);
    EXPECT_EQ(node->GetCurve(0, 0), c);
    EXPECT_EQ(node->GetCurve(0, 1), a);
    EXPECT_EQ(node->GetCurve(0, 2), b);
    EXPECT_FALSE(node->ConnectToChannel(nullptr, 0));
    EXPECT_FALSE(node->ConnectToChannel(a, 7));
    EXPECT_FALSE(node->ConnectToChannelByName(a, "Q"));
    EXPECT_FALSE(node->DisconnectFromChannel(a, 3));
    EXPECT_FALSE(node->DisconnectFromChannel(nullptr, 0));
    EXPECT_TRUE(node->DisconnectFromChannel(a, 0));
    // Disconnecting a closes the gap, so b moves from index 2 to index 1. Curve indices are not
    // stable across a disconnect.
    EXPECT_EQ(node->GetCurve(0, 1), b);
}

TEST_F(FbxAnimCurveNodeTest, AnimatedTestsAndIntervals) {
    FbxAnimCurveNode* node = Typed(mNode->LclTranslation);
    FbxAnimCurve* curve = node->CreateCurve("T", 2);
    ASSERT_NE(curve, nullptr);
    EXPECT_FALSE(node->IsAnimated());
    // The span starts inverted, with its start after its stop, so it covers no time. The 2 to 5
    // second result below can then come only from the curve's keys.
    FbxTimeSpan span(FbxTime(INT64_MAX), FbxTime(-INT64_MAX));
    curve->KeyAdd(Seconds(2), FbxAnimCurveKey(Seconds(2), 1.0f));
    EXPECT_TRUE(node->IsAnimated());
    // One key gives no interval.
    EXPECT_FALSE(node->GetAnimationInterval(span));
    curve->KeyAdd(Seconds(5), FbxAnimCurveKey(Seconds(5), 1.0f));
    EXPECT_TRUE(node->GetAnimationInterval(span));
    EXPECT_TRUE(span.Equals(FbxTimeSpan(Seconds(2), Seconds(5))));

    // A node of child nodes only answers for its children when asked to.
    FbxAnimCurveNode* group = FbxAnimCurveNode::Create(mScene, "group");
    ASSERT_NE(group, nullptr);
    // Connecting a curve node to another's root property makes it a child, and the parent then
    // counts as composite while the child does not.
    EXPECT_TRUE(group->GetRootProperty().ConnectSrcObject(node));
    EXPECT_TRUE(group->IsComposite());
    EXPECT_FALSE(node->IsComposite());
    EXPECT_FALSE(group->IsAnimated());
    EXPECT_TRUE(group->IsAnimated(true));
    FbxTimeSpan groupSpan(FbxTime(INT64_MAX), FbxTime(-INT64_MAX));
    EXPECT_TRUE(group->GetAnimationInterval(groupSpan));
    EXPECT_TRUE(groupSpan.Equals(span));
    EXPECT_EQ(group->Find("T"), node);
    EXPECT_EQ(group->Find("Lcl Translation"), node);
    // The searched name only has to begin with the node's own name here, so "groupie" finds
    // "group". An empty name matches nothing, as checked below.
    EXPECT_EQ(group->Find("groupie"), group);
    EXPECT_EQ(group->Find("R"), nullptr);
    EXPECT_EQ(group->Find(""), nullptr);
    // The group has no curve of its own for this channel, so the name has to lead the lookup down
    // to the child node "T".
    EXPECT_EQ(group->GetCurve(2, 0, "T"), curve);

    // Cycles of child nodes end every walk.
    EXPECT_TRUE(node->GetRootProperty().ConnectSrcObject(group));
    EXPECT_TRUE(group->IsAnimated(true));
    EXPECT_EQ(group->Find("Q"), nullptr);
    FbxTimeSpan cycleSpan(FbxTime(INT64_MAX), FbxTime(-INT64_MAX));
    EXPECT_TRUE(group->GetAnimationInterval(cycleSpan));
}

TEST_F(FbxAnimCurveNodeTest, EvaluationReadsCurvesElseChannels) {
    mNode->LclScaling.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    FbxAnimCurveNode* node = Typed(mNode->LclScaling);
    // None of the channels holds -1, so a slot that Evaluate fails to write is noticed.
    double values[3] = {-1, -1, -1};
    node->Evaluate(values, Seconds(1));
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], 2.0);
    EXPECT_EQ(values[2], 3.0);
    FbxAnimCurve* curve = node->CreateCurve("S", 1);
    // One key at 0 seconds holds its value at 1 second, so channel 1 gives 7 instead of 2, while
    // channel 2, having no curve, keeps giving 3.
    curve->KeyAdd(Seconds(0), FbxAnimCurveKey(Seconds(0), 7.0f));
    node->Evaluate(values, Seconds(1));
    EXPECT_EQ(values[1], 7.0);
    EXPECT_EQ(values[2], 3.0);
    // A null output array must be tolerated, and the test passes simply by returning from the
    // call.
    node->Evaluate(nullptr, Seconds(1));
}

TEST_F(FbxAnimCurveNodeTest, TheMirrorBorrowsConnectedCurvesAndOwnsTheRest) {
    mNode->LclRotation.Set(FbxDouble3{{10.0, 20.0, 30.0}});
    FbxAnimCurveNode* node = Typed(mNode->LclRotation);
    // The cast reaches the concrete curve class, whose engine curve can be compared by address
    // with the one the mirror holds.
    FbxAnimCurveKFCurve* lent = dynamic_cast<FbxAnimCurveKFCurve*>(node->CreateCurve("R", 0));
    ASSERT_NE(lent, nullptr);
    // With true the call only reports a mirror that already exists. It gives null before the first
    // build and again after a release.
    EXPECT_EQ(node->GetKFCurveNode(true), nullptr);
    KFCurveNode* mirror = node->GetKFCurveNode();
    ASSERT_NE(mirror, nullptr);
    EXPECT_STREQ(mirror->GetDataTypeName(), "Lcl Rotation");
    ASSERT_EQ(mirror->GetCount(), 3);
    // Equal addresses prove that channel 0 lends its engine curve. Channel 2 has no connected
    // curve, so the mirror makes its own, starting from the channel value 30.
    EXPECT_EQ(mirror->Get(0)->GetCurve(), lent->GetKFCurve());
    ASSERT_NE(mirror->Get(2)->GetCurve(), nullptr);
    EXPECT_EQ(mirror->Get(2)->GetCurve()->GetValue(), 30.0f);
    // Rebuilding keeps borrowing; the borrowed curve outlives the mirror.
    EXPECT_EQ(node->GetKFCurveNode(true), mirror);
    EXPECT_EQ(mirror->Get(0)->GetCurve(), lent->GetKFCurve());
    mirror->Get(1)->GetCurve()->SetValue(4.0f);
    // The return value counts the channels written, not those that changed: all three are synced
    // although only channel 1 was edited, from 20 to 4.
    EXPECT_EQ(node->SyncChannelValuesFromCurves(), 3u);
    EXPECT_EQ(node->GetChannel(1).Get<double>(), 4.0);
    node->ReleaseKFCurveNode();
    EXPECT_EQ(node->GetKFCurveNode(true), nullptr);
    // Adding a key after the release shows that the lent engine curve is still alive. If the
    // mirror had freed it, this would touch dead memory.
    lent->KeyAdd(Seconds(1), FbxAnimCurveKey(Seconds(1), 5.0f));
    EXPECT_EQ(lent->KeyGetCount(), 1);

    // With quaternion interpolation the mirror evaluates the channels.
    ASSERT_TRUE(node->SetQuaternionInterpolation(2));
    double values[3] = {0, 0, 0};
    node->Evaluate(values, Seconds(1));
    // Each result has a different source: 5 is the key just added to the lent curve, 4 is what the
    // sync wrote into channel 1, and 30 is the untouched start value of channel 2.
    EXPECT_NEAR(values[0], 5.0, 1e-6);
    EXPECT_NEAR(values[1], 4.0, 1e-6);
    EXPECT_NEAR(values[2], 30.0, 1e-6);

    // A time warp attached to the mirror outlives it: releasing the mirror
    // detaches the warp, and its owner destroys it once (no double free).
    KFCurveNode* warp = KFCurveNodeCreate("Warp", FbxGetDataTypeFromName("TimeWarp"));
    ASSERT_NE(warp, nullptr);
    KFCurveNode* warped = node->GetKFCurveNode();
    ASSERT_NE(warped, nullptr);
    ASSERT_TRUE(warped->SetTimeWarp(warp));
    node->ReleaseKFCurveNode();
    EXPECT_EQ(warp->GetCount(), 0);  // still a live node
    KFCurveNodeDestroy(warp);

    FbxAnimCurveNode* single = Typed(FbxProperty::Create(mNode->GetRootProperty(), FbxDataTypeNumber, "Amount"));
    ASSERT_NE(single, nullptr);
    KFCurveNode* own = single->GetKFCurveNode();
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->GetDataTypeName(), "Number");
    // A node with one channel puts the curve on the mirror itself instead of on child nodes, so
    // code that walks only the children would miss it.
    EXPECT_EQ(own->GetCount(), 0);
    EXPECT_NE(own->GetCurve(), nullptr);
}

TEST_F(FbxAnimCurveNodeTest, CopyTakesChannelsAndQuaternionMode) {
    mNode->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    FbxAnimCurveNode* source = Typed(mNode->LclTranslation);
    source->SetQuaternionInterpolation(3);
    // The target is made from no property, so its three channels, its typed count and quaternion
    // mode 3 can come only from Copy.
    FbxAnimCurveNode* target = FbxAnimCurveNode::Create(mScene, "copy");
    ASSERT_NE(target, nullptr);
    target->Copy(*source);
    ASSERT_EQ(target->GetChannelsCount(), 3u);
    EXPECT_EQ(target->GetTypedChannelCount(), 3);
    EXPECT_EQ(target->GetChannel(2).Get<double>(), 3.0);
    EXPECT_EQ(target->GetQuaternionInterpolation(), 3);
}

TEST_F(FbxAnimCurveNodeTest, ConnectionsInvalidateTheEvaluatorCache) {
    FbxAnimEvaluator* evaluator = mScene->GetAnimEvaluator();
    ASSERT_NE(evaluator, nullptr);
    FbxProperty translation = mNode->LclTranslation;
    FbxAnimCurveNode* node = mLayer->CreateCurveNode(translation);
    ASSERT_NE(node, nullptr);
    // Each lookup also gives the evaluator an answer it could cache. Without asking before every
    // connection change, a stale entry would go unnoticed in the lookup that follows.
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), node);
    translation.DisconnectSrcObject(node);
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), nullptr);
    EXPECT_TRUE(translation.ConnectSrcObject(node));
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), node);
    // Destroying the node breaks the connection without an explicit disconnect, and the evaluator
    // must not hand out the dead pointer.
    node->Destroy();
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), nullptr);
}

TEST_F(FbxAnimCurveNodeTest, LeavingTheLayerIsSeenByTheEvaluator) {
    FbxAnimEvaluator* evaluator = mScene->GetAnimEvaluator();
    ASSERT_NE(evaluator, nullptr);
    mScene->SetCurrentAnimStack(mStack);
    FbxProperty translation = mNode->LclTranslation;
    FbxAnimCurveNode* node = mLayer->CreateCurveNode(translation);
    ASSERT_NE(node, nullptr);
    FbxAnimCurve* x = node->CreateCurve("T", 0);
    ASSERT_NE(x, nullptr);
    x->KeyAdd(Seconds(0), FbxAnimCurveKey(Seconds(0), 6.0f));
    // The curve gives 6 while the static X value is 0, so the two readings tell whether the curve
    // node took part.
    EXPECT_EQ(evaluator->GetPropertyValue(translation, Seconds(1)).Get<FbxDouble3>()[0], 6.0);

    // Still connected to the property, but no longer a member of the layer.
    ASSERT_TRUE(mLayer->RemoveMember(node));
    // The property connection is unchanged, so layer membership alone has to invalidate the cached
    // node. The next value falls back to the static 0, and adding the node again brings back 6.
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), nullptr);
    EXPECT_EQ(evaluator->GetPropertyValue(translation, Seconds(1)).Get<FbxDouble3>()[0], 0.0);
    ASSERT_TRUE(mLayer->AddMember(node));
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), node);
    EXPECT_EQ(evaluator->GetPropertyValue(translation, Seconds(1)).Get<FbxDouble3>()[0], 6.0);
}

TEST_F(FbxAnimCurveNodeTest, TheMirrorNeverEvaluatesACurveThatWasDestroyed) {
    mNode->LclRotation.Set(FbxDouble3{{10.0, 20.0, 30.0}});
    FbxAnimCurveNode* node = Typed(mNode->LclRotation);
    ASSERT_NE(node, nullptr);
    FbxAnimCurve* y = node->CreateCurve("R", 1);
    ASSERT_NE(y, nullptr);
    y->KeyAdd(Seconds(0), FbxAnimCurveKey(Seconds(0), 50.0f));
    // Quaternion interpolation sends Evaluate through the mirror, which then borrows the engine
    // curve of y. The check for an existing mirror after the first evaluation makes sure the later
    // steps have something to invalidate.
    ASSERT_TRUE(node->SetQuaternionInterpolation(1));
    double values[3] = {0, 0, 0};
    node->Evaluate(values, Seconds(1));
    EXPECT_NEAR(values[1], 50.0, 1e-6);
    ASSERT_NE(node->GetKFCurveNode(true), nullptr);

    // An engine curve replaced under its curve object is let go as well.
    FbxAnimCurveKFCurve* implementation = dynamic_cast<FbxAnimCurveKFCurve*>(y);
    ASSERT_NE(implementation, nullptr);
    KFCurve* replacement = KFCurveCreate();
    ASSERT_NE(replacement, nullptr);
    ASSERT_EQ(replacement->KeyAppendFast(Seconds(0), 70.0f), 0);
    // The mirror still points at the old engine curve, so replacing it has to drop the mirror at
    // once. The next Evaluate then builds a new one and reads 70 instead of 50.
    implementation->SetKFCurve(replacement);
    EXPECT_EQ(node->GetKFCurveNode(true), nullptr);
    node->Evaluate(values, Seconds(1));
    EXPECT_NEAR(values[1], 70.0, 1e-6);

    // The engine curve the mirror borrowed goes with its curve object.
    y->Destroy();
    // With its curve gone, channel 1 falls back to the channel's own value of 20, so all three
    // results are the original rotation.
    node->Evaluate(values, Seconds(1));
    EXPECT_NEAR(values[0], 10.0, 1e-6);
    EXPECT_NEAR(values[1], 20.0, 1e-6);
    EXPECT_NEAR(values[2], 30.0, 1e-6);
}

TEST_F(FbxAnimCurveNodeTest, CollectingCurves) {
    FbxAnimCurveNode* t = mLayer->CreateCurveNode(mNode->LclTranslation);
    FbxAnimCurveNode* r = mLayer->CreateCurveNode(mNode->LclRotation);
    FbxAnimCurve* t0 = t->CreateCurve("T", 0);
    FbxAnimCurve* t2 = t->CreateCurve("T", 2);
    FbxAnimCurve* r1 = r->CreateCurve("R", 1);
    FbxAnimCurve* other = Curve();
    FbxAnimCurveNode* loose = Typed(mNode->LclScaling);
    loose->ConnectToChannel(other, 0);

    FbxArray<FbxAnimCurve*> curves;
    // The array starts with an unrelated entry to show that collecting replaces the contents. The
    // count must be 3 and not 4, and the curve on the unattached scaling node must not appear
    // either.
    EXPECT_GE(curves.Add(other), 0);
    EXPECT_TRUE(FbxCollectAnimCurvesOfStack(mStack, curves));
    ASSERT_EQ(curves.GetCount(), 3);
    // The order follows the curve nodes as they were created in the layer, then the channels
    // within each: T0, T2, R1.
    EXPECT_EQ(curves[0], t0);
    EXPECT_EQ(curves[1], t2);
    EXPECT_EQ(curves[2], r1);

    EXPECT_TRUE(FbxCollectAnimCurvesOfObject(mNode, mStack, curves));
    ASSERT_EQ(curves.GetCount(), 3);
    EXPECT_EQ(curves[0], t0);
    EXPECT_EQ(curves[2], r1);
    // A null object or stack counts as success with nothing to collect, and the array is still
    // emptied rather than left with the previous three curves.
    EXPECT_TRUE(FbxCollectAnimCurvesOfObject(nullptr, mStack, curves));
    EXPECT_EQ(curves.GetCount(), 0);
    EXPECT_TRUE(FbxCollectAnimCurvesOfStack(nullptr, curves));
    EXPECT_EQ(curves.GetCount(), 0);
}

TEST(FbxAnimCurveNodeMemory, MirrorsAndCurvesLeaveNothingBehind) {
    // The counter has to exist before the manager so that it sees the first allocation. Only then
    // does a live count of zero after Destroy mean that everything was given back.
    testing::CountingAllocator counter;
    {
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = FbxScene::Create(manager, "S");
        ASSERT_NE(scene, nullptr);
        FbxNode* node = FbxNode::Create(scene, "n");
        FbxAnimCurveNode* curveNode = FbxAnimCurveNode::CreateTypedCurveNode(node->LclRotation, scene);
        ASSERT_NE(curveNode, nullptr);
        EXPECT_NE(curveNode->CreateCurve("R", 1), nullptr);
        curveNode->SetQuaternionInterpolation(1);
        double values[3];
        // In quaternion mode this evaluation builds the mirror, so the leak check covers the
        // mirror's own curves as well as the borrowed one.
        curveNode->Evaluate(values, FbxTime(0));
        EXPECT_NE(curveNode->GetKFCurveNode(), nullptr);
        manager->Destroy();
    }
    EXPECT_EQ(counter.Live(), 0);
}

TEST(FbxAnimCurveNodeMemory, FailedAllocationsLeaveNoLeakAndNoCrash) {
    testing::CountingAllocator counter;
    // Round n makes the n-th allocation after the setup fail, in a fresh scene. Round 1 hits the
    // first request, round 2 the second, and so on until a round ends with no failure injected,
    // which means every request has had its turn.
    for (long n = 1;; ++n) {
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = FbxScene::Create(manager, "S");
        ASSERT_NE(scene, nullptr);
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "L");
        FbxNode* node = FbxNode::Create(scene, "n");
        ASSERT_TRUE(layer && node);
        FbxProperty rotation = node->LclRotation;

        // Armed only after the manager, scene, layer and node exist, so a failure always falls in
        // the curve node work below and not in the setup.
        counter.FailAt(n);
        FbxAnimCurveNode* curveNode = layer->CreateCurveNode(rotation);
        FbxAnimCurve* curve = curveNode ? curveNode->CreateCurve("R", 1) : nullptr;
        if (curve) curve->KeyAdd(FbxTime(0), FbxAnimCurveKey(FbxTime(0), 2.0f));
        if (curveNode) {
            curveNode->SetQuaternionInterpolation(2);
            double values[3];
            curveNode->Evaluate(values, FbxTime(0));
            curveNode->GetKFCurveNode();
            curveNode->ReleaseKFCurveNode();
        }
        // Read before the injection is switched off, so that it describes this round. Switching it
        // off then lets the checks and the teardown run with a working allocator.
        const bool injected = counter.Injected();
        counter.FailAt(0);
        // A node handed out is joined to both its layer and its property.
        if (curveNode) {
            EXPECT_TRUE(layer->IsMember(curveNode)) << "request " << n;
            EXPECT_TRUE(rotation.IsConnectedSrcObject(curveNode)) << "request " << n;
        }
        manager->Destroy();
        if (!injected) {
            // No request failed in this last round, so a missing curve would be a real error
            // rather than the result of low memory.
            EXPECT_NE(curve, nullptr);
            break;
        }
        // An upper bound on the rounds, so that the test fails instead of running on without end
        // if the injections never stop.
        ASSERT_LT(n, 20000);
    }
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace
}  // namespace orvan
