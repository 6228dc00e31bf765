/*
 * Tests animation stacks and layers: their properties and defaults, the blend bypass mask, the
 * creation of curve nodes, and above all baking, which folds the layers of a stack into its first
 * one. The fixture tests share a scene with one stack, one base layer and one node; they put
 * two-key curves on the node's properties, add a second layer where folding needs one, and let
 * BakeLayers sample through the scene's evaluator. The memory tests build their own manager while
 * a counting allocator is alive, and destroy it before the live count is read.
 */
#include "animation/evaluation/anim_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_evaluator.h"
#include "animation/evaluation/anim_layer.h"
#include "io/status.h"
#include "nodes/node.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "scene/take_info.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// One second in raw ticks, for the period table of the refusal test, whose entries are plain tick
// counts.
constexpr int64_t kStackSecond = FbxTime::kTicksPerSecond;

using testing::Seconds;

// Adds a node to the scene, stack and layer that the base fixture sets up. Tests start with one
// layer, so those that want BakeLayers to fold something must add a second.
class FbxAnimStackTest : public testing::AnimSceneTest {
protected:
    FbxAnimStackTest() : AnimSceneTest("S", "Take", "Base", kLayerInScene) {}
    void SetUp() override {
        // A failed ASSERT inside the base SetUp returns only from that function. This wrapper
        // carries the failure up, so the lines below do not go on with a scene or layer that was
        // never made.
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        mBase = mLayer;
        mNode = FbxNode::Create(mScene, "n");
        ASSERT_NE(mNode, nullptr);
    }
    /// A curve on channel 0 of a new curve node for the property, keyed (time, value).
    FbxAnimCurveNode* Animate(FbxAnimLayer* layer, FbxProperty& property, double v0, double v10) {
        // Null for a property that is not animatable; it is handed on, and callers assert on it
        // where they need the node.
        FbxAnimCurveNode* node = layer->CreateCurveNode(property);
        if (!node) return nullptr;
        FbxAnimCurve* curve = node->CreateCurve(node->GetName(), 0);
        if (!curve) return nullptr;
        // The keys sit at 0 s and 10 s whatever the values are. Values 0 and 10 therefore read 5
        // at 5 s, which the test with a start past its stop relies on.
        curve->KeyAdd(Seconds(0), FbxAnimCurveKey(Seconds(0), static_cast<float>(v0)));
        curve->KeyAdd(Seconds(10), FbxAnimCurveKey(Seconds(10), static_cast<float>(v10)));
        return node;
    }

    FbxAnimLayer* mBase = nullptr;  // the stack's first layer
    FbxNode* mNode = nullptr;
};

// ---- Stack properties and take records

TEST_F(FbxAnimStackTest, TimeSpansAndResetFromATakeRecord) {
    // A new stack has an empty description and zero spans, the same state that Reset(nullptr) has
    // to bring back at the end.
    EXPECT_STREQ(mStack->Description.Get().Buffer(), "");
    EXPECT_EQ(mStack->GetLocalTimeSpan().GetStart(), FbxTime(0));
    EXPECT_EQ(mStack->GetReferenceTimeSpan().GetStop(), FbxTime(0));
    EXPECT_TRUE(mStack->FindProperty("ReferenceStart").IsValid());

    // The four times all differ, so a setter that wrote to the wrong property, or swapped start
    // and stop, would show in the reads that follow.
    mStack->SetLocalTimeSpan(FbxTimeSpan(Seconds(1), Seconds(2)));
    mStack->SetReferenceTimeSpan(FbxTimeSpan(Seconds(3), Seconds(4)));
    EXPECT_EQ(mStack->LocalStart.Get(), Seconds(1));
    EXPECT_EQ(mStack->LocalStop.Get(), Seconds(2));
    EXPECT_EQ(mStack->ReferenceStart.Get(), Seconds(3));
    EXPECT_EQ(mStack->ReferenceStop.Get(), Seconds(4));

    FbxTakeInfo take;
    take.mDescription = "walk";
    // Negative starts are taken over as they are; a span is not cut off at zero.
    take.mLocalTimeStart = Seconds(-1);
    take.mLocalTimeStop = Seconds(5);
    take.mReferenceTimeStart = Seconds(-2);
    take.mReferenceTimeStop = Seconds(6);
    EXPECT_TRUE(mStack->Reset(&take));
    EXPECT_STREQ(mStack->Description.Get().Buffer(), "walk");
    EXPECT_TRUE(mStack->GetLocalTimeSpan().Equals(FbxTimeSpan(Seconds(-1), Seconds(5))));
    EXPECT_TRUE(mStack->GetReferenceTimeSpan().Equals(FbxTimeSpan(Seconds(-2), Seconds(6))));

    // Without a record everything goes back to empty and zero.
    EXPECT_TRUE(mStack->Reset(nullptr));
    EXPECT_STREQ(mStack->Description.Get().Buffer(), "");
    EXPECT_TRUE(mStack->GetLocalTimeSpan().Equals(FbxTimeSpan(FbxTime(0), FbxTime(0))));
    EXPECT_TRUE(mStack->GetReferenceTimeSpan().Equals(FbxTimeSpan(FbxTime(0), FbxTime(0))));
}

TEST_F(FbxAnimStackTest, CreationNeedsAContainerWithAManager) {
    // The cast chooses between the overloads for a container object and for a manager; a bare
    // nullptr would fit both. Each of them has to answer null instead of creating an object
    // without a manager.
    EXPECT_EQ(FbxAnimStack::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxAnimLayer::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxAnimStack::Create(static_cast<FbxManager*>(nullptr), "x"), nullptr);
    FbxAnimStack* loose = FbxAnimStack::Create(mManager, "loose");
    ASSERT_NE(loose, nullptr);
    // A manager is enough to create a stack, but such a stack belongs to no scene. The baking and
    // curve node tests use loose objects like this one for their refusals.
    EXPECT_EQ(loose->GetScene(), nullptr);
    EXPECT_EQ(mStack->GetScene(), mScene);
    EXPECT_TRUE(mScene->IsMember(mStack));
    EXPECT_EQ(mStack->GetLayerCount(), 1);
    EXPECT_EQ(mStack->GetLayer(0), mBase);
    // One past the last layer gives null, so a caller may probe an index without checking the
    // count first.
    EXPECT_EQ(mStack->GetLayer(1), nullptr);
    EXPECT_EQ(mBase->GetSelf(), mBase);
}

TEST_F(FbxAnimStackTest, DestroyingTheCurrentStackLeavesTheSceneWithoutIt) {
    FbxAnimStack* other = FbxAnimStack::Create(mScene, "Other");
    ASSERT_NE(other, nullptr);
    mScene->SetCurrentAnimStack(other);
    ASSERT_EQ(mScene->GetCurrentAnimStack(), other);
    other->Destroy();
    // The scene falls back to the stack that is left and must not hand out the pointer to the
    // destroyed one.
    EXPECT_EQ(mScene->GetCurrentAnimStack(), mStack);
}

/// The properties of `object` in creation order, as "name:data type:flags".
std::vector<std::string> PropertyList(const FbxObject* object) {
    std::vector<std::string> list;
    // The previous property serves as the cursor, and an invalid property ends the walk, so an
    // object without properties gives an empty list.
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        list.push_back(std::string(p.GetNameAsText()) + ":" + p.GetPropertyDataType().GetName() + ":" +
                       std::to_string(p.GetFlags()));
    return list;
}

// Whole ordered lists are compared, so adding, moving, retyping or reflagging a property of either
// class fails here and the lists have to be changed along with the class.
TEST_F(FbxAnimStackTest, PropertiesAreCreatedInFileOrderWithTheirTypesAndFlags) {
    // Flag 1 marks a property the class made, 2 one that may be animated.
    const std::vector<std::string> stack = {"Description:KString:1", "LocalStart:Time:1", "LocalStop:Time:1",
                                            "ReferenceStart:Time:1", "ReferenceStop:Time:1"};
    // Weight has flags 3, which is 1 + 2: made by the class and open to animation. It is the only
    // one of the layer's properties with the second bit, so the only one here that can take a
    // curve node.
    const std::vector<std::string> layer = {"Weight:Number:3", "Mute:Bool:1",  "Solo:Bool:1",
                                            "Lock:Bool:1",     "Color:Color:1", "BlendMode:Enum:1",
                                            "RotationAccumulationMode:Enum:1", "ScaleAccumulationMode:Enum:1",
                                            "BlendModeBypass:ULongLong:1"};
    EXPECT_EQ(PropertyList(mStack), stack);
    EXPECT_EQ(PropertyList(mBase), layer);
    // A class carries two names, its own and the one used for its type in files, and the two
    // differ: FbxAnimStack against AnimationStack.
    EXPECT_STREQ(mStack->GetClassId().GetName(), "FbxAnimStack");
    EXPECT_STREQ(mStack->GetClassId().GetFileTypeName(), "AnimationStack");
    EXPECT_STREQ(mBase->GetClassId().GetName(), "FbxAnimLayer");
    EXPECT_STREQ(mBase->GetClassId().GetFileTypeName(), "AnimationLayer");
}

// ---- Layers

TEST_F(FbxAnimStackTest, LayerDefaultsAndReset) {
    // Run once on the untouched layer and once after Reset, so the starting values and the
    // restored ones are held to a single list.
    auto expectDefaults = [](FbxAnimLayer* layer) {
        EXPECT_EQ(layer->Weight.Get(), 100.0);
        EXPECT_FALSE(layer->Mute.Get());
        EXPECT_FALSE(layer->Solo.Get());
        EXPECT_FALSE(layer->Lock.Get());
        const FbxDouble3 color = layer->Color.Get();
        // Exact equality works only while the color stays in double precision; 0.8 passed through
        // a float would no longer compare equal.
        EXPECT_EQ(color[0], 0.8);
        EXPECT_EQ(color[1], 0.8);
        EXPECT_EQ(color[2], 0.8);
        EXPECT_EQ(layer->BlendMode.Get(), 0);
        EXPECT_EQ(layer->RotationAccumulationMode.Get(), 0);
        EXPECT_EQ(layer->ScaleAccumulationMode.Get(), 0);
        EXPECT_EQ(layer->BlendModeBypass.Get(), 0u);
    };
    expectDefaults(mBase);
    EXPECT_TRUE(mBase->Weight.GetFlag(kFbxPropertyAnimatable));
    EXPECT_FALSE(mBase->Mute.GetFlag(kFbxPropertyAnimatable));
    // The property has the Enum type but no named entries; its modes are plain integers, which is
    // why the enum classes are cast to int32_t below.
    EXPECT_EQ(mBase->BlendMode.GetEnumCount(), 0);

    // Moves the properties away from their defaults, the weight from 100 to 25 for instance, so
    // that one which Reset passes over is caught by the second run of the checks.
    mBase->Weight.Set(25.0);
    mBase->Mute.Set(true);
    mBase->Solo.Set(true);
    mBase->Lock.Set(true);
    mBase->Color.Set(FbxDouble3{{1.0, 0.0, 0.5}});
    mBase->BlendMode.Set(static_cast<int32_t>(FbxAnimLayerBlendMode::OverridePassthrough));
    mBase->RotationAccumulationMode.Set(static_cast<int32_t>(FbxAnimLayerRotationAccumulation::ByChannel));
    mBase->ScaleAccumulationMode.Set(static_cast<int32_t>(FbxAnimLayerScaleAccumulation::Additive));
    // Sets bit 3, a mask of 8, which Reset has to clear as well.
    mBase->SetBlendModeBypass(3, true);
    EXPECT_EQ(mBase->BlendMode.Get(), 2);
    mBase->Reset();
    expectDefaults(mBase);
}

// The rows build on each other, so their order matters. Bits 12 and 1 give 0x1002, and codes 0, 25
// and -1 leave that alone; clearing 12 leaves 2, and setting 23 gives 0x800002. Code 24 stands for
// the whole mask: on gives 0xFFFFFF, clearing 5 then takes away 0x20 and leaves 0xFFFFDF, and off
// gives 0.
TEST_F(FbxAnimStackTest, BlendModeBypassBits) {
    const struct {
        int code;
        bool on;
        uint64_t mask;  // after the call, starting from the previous row's mask
    } kCases[] = {
        {12, true, uint64_t(1) << 12}, {1, true, (uint64_t(1) << 12) | 2}, {0, true, (uint64_t(1) << 12) | 2},
        {25, true, (uint64_t(1) << 12) | 2}, {-1, true, (uint64_t(1) << 12) | 2}, {12, false, 2},
        {23, true, 2 | (uint64_t(1) << 23)}, {24, true, 0xFFFFFFu}, {5, false, 0xFFFFDFu}, {24, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        mBase->SetBlendModeBypass(c.code, c.on);
        EXPECT_EQ(mBase->BlendModeBypass.Get(), c.mask);
    }
    // The table ended with a mask of 0, so the answers below depend on this call alone.
    mBase->SetBlendModeBypass(24, true);
    EXPECT_TRUE(mBase->GetBlendModeBypass(1));
    EXPECT_TRUE(mBase->GetBlendModeBypass(23));
    // Code 24 and codes outside 1..23 are never reported as bypassed.
    EXPECT_FALSE(mBase->GetBlendModeBypass(24));
    // Bit 0 is set in 0xFFFFFF, yet code 0 reads as not bypassed: the range of the code decides,
    // not the bit.
    EXPECT_FALSE(mBase->GetBlendModeBypass(0));
    EXPECT_FALSE(mBase->GetBlendModeBypass(-3));
}

TEST_F(FbxAnimStackTest, CreateCurveNodeConnectsLayerAndProperty) {
    // Copying a property copies a handle, so what is done through this copy reaches the
    // translation of the node itself.
    FbxProperty translation = mNode->LclTranslation;
    ASSERT_TRUE(translation.GetFlag(kFbxPropertyAnimatable));
    EXPECT_FALSE(translation.GetFlag(kFbxPropertyAnimated));
    FbxAnimCurveNode* node = mBase->CreateCurveNode(translation);
    ASSERT_NE(node, nullptr);
    // A new curve node gets two links, membership in the layer and a source connection to the
    // property. Lookups and baking need both: the layer lists the node, and the connection tells
    // which property it drives.
    EXPECT_TRUE(mBase->IsMember(node));
    EXPECT_TRUE(translation.IsConnectedSrcObject(node));
    // Making the node is enough to raise this flag, even though there is no curve or key yet.
    EXPECT_TRUE(translation.GetFlag(kFbxPropertyAnimated));
    EXPECT_EQ(mBase->GetCurveNodeCount(), 1);
    EXPECT_EQ(mBase->GetCurveNode(0), node);
    // A second call makes a second node: finding one is not its job.
    FbxAnimCurveNode* again = mBase->CreateCurveNode(translation);
    EXPECT_NE(again, nullptr);
    EXPECT_NE(again, node);

    FbxProperty invalid;
    EXPECT_EQ(mBase->CreateCurveNode(invalid), nullptr);
    // A new property does not start out animatable, so this one is refused, and the refusal must
    // not leave the animated flag raised.
    FbxProperty still = FbxProperty::Create(mNode->GetRootProperty(), FbxDataTypeNumber, "Still");
    ASSERT_TRUE(still.IsValid());
    EXPECT_EQ(mBase->CreateCurveNode(still), nullptr);
    EXPECT_FALSE(still.GetFlag(kFbxPropertyAnimated));

    // A layer in no scene makes nothing.
    FbxAnimLayer* loose = FbxAnimLayer::Create(mManager, "loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetScene(), nullptr);
    // A layer made inside the stack joins the stack's scene.
    FbxAnimLayer* inner = FbxAnimLayer::Create(mStack, "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetScene(), mScene);
    // The count is taken after the layers are made and compared after the refused call, which
    // would reveal a curve node that was created in the scene and then left there.
    const int before = mScene->GetMemberCount();
    EXPECT_EQ(loose->CreateCurveNode(translation), nullptr);
    EXPECT_EQ(mScene->GetMemberCount(), before);
}

// ---- Baking

TEST_F(FbxAnimStackTest, BakingRefusesWhatItCannotDo) {
    FbxAnimEvaluator* evaluator = mScene->GetAnimEvaluator();
    ASSERT_NE(evaluator, nullptr);
    FbxProperty translation = mNode->LclTranslation;
    ASSERT_NE(Animate(mBase, translation, 0, 10), nullptr);
    // One layer: nothing to fold.
    EXPECT_FALSE(mStack->BakeLayers(evaluator, Seconds(0), Seconds(10), Seconds(1)));
    // The refusal comes before anything is touched, so the base still has the node it started
    // with.
    EXPECT_EQ(mBase->GetCurveNodeCount(), 1);

    // With two layers present, the refusals below come from their own causes and no longer from
    // the layer count.
    FbxAnimLayer* top = AddLayer("Top");
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(mStack->BakeLayers(nullptr, Seconds(0), Seconds(10), Seconds(1)));
    const struct {
        int64_t period;
        // A period of zero or less would never bring the sample time to the stop. A period of one
        // tick over 3600 s asks for 3600 times the ticks of a second, which is over the limit on
        // samples.
        const char* message;
    } kPeriods[] = {{0, "Bad period"}, {-kStackSecond, "Bad period"}, {1, "Too many samples"}};
    for (const auto& c : kPeriods) {
        SCOPED_TRACE(c.period);
        // A new status for each row, so the code and message of the row before cannot satisfy the
        // checks.
        FbxStatus status;
        EXPECT_FALSE(mStack->BakeLayers(evaluator, Seconds(0), Seconds(3600), FbxTime(c.period), &status));
        EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
        EXPECT_STREQ(status.GetErrorString(), c.message);
        // Both layers survive each refusal; the arguments are judged before any folding starts.
        EXPECT_EQ(mStack->GetLayerCount(), 2);
    }
    // A stack in no scene is refused too.
    FbxAnimStack* loose = FbxAnimStack::Create(mManager, "loose");
    ASSERT_NE(loose, nullptr);
    // This stack has no layers either, but a stack without layers inside a scene bakes
    // successfully, so the refusal here is due to the scene alone.
    EXPECT_FALSE(loose->BakeLayers(evaluator, Seconds(0), Seconds(1), Seconds(1)));
}

TEST_F(FbxAnimStackTest, BakingWithoutLayersOnlyResetsTheEvaluator) {
    FbxAnimStack* empty = FbxAnimStack::Create(mScene, "Empty");
    ASSERT_NE(empty, nullptr);
    empty->SetLocalTimeSpan(FbxTimeSpan(Seconds(1), Seconds(2)));
    // No layers counts as success, unlike a single layer, which is refused.
    EXPECT_TRUE(empty->BakeLayers(mScene->GetAnimEvaluator(), Seconds(0), Seconds(10), Seconds(1)));
    // The span of 0 to 10 s that was asked for is not written to the stack, since nothing was
    // baked over it.
    EXPECT_TRUE(empty->GetLocalTimeSpan().Equals(FbxTimeSpan(Seconds(1), Seconds(2))));
    EXPECT_EQ(mScene->GetCurrentAnimStack(), mStack);
}

TEST_F(FbxAnimStackTest, BakingFoldsEveryLayerIntoTheBase) {
    FbxAnimEvaluator* evaluator = mScene->GetAnimEvaluator();
    ASSERT_NE(evaluator, nullptr);
    // Done before the reference samples are taken, so that the evaluator's answers concern the
    // layers of the stack under test.
    mScene->SetCurrentAnimStack(mStack);
    FbxProperty translation = mNode->LclTranslation;
    FbxProperty rotation = mNode->LclRotation;
    FbxProperty custom = FbxProperty::Create(mNode->GetRootProperty(), FbxDataTypeNumber, "Custom");
    ASSERT_TRUE(custom.IsValid());
    // Without this flag the layer would refuse to make a curve node for the property.
    custom.ModifyFlag(kFbxPropertyAnimatable, true);
    custom.Set(1.0);

    // The three properties cover the three cases of folding: translation is animated only in the
    // base, rotation in both layers, and the custom number only in the top layer.
    FbxAnimCurveNode* baseOnly = Animate(mBase, translation, 0, 10);
    FbxAnimCurveNode* baseRotation = Animate(mBase, rotation, 0, 40);
    ASSERT_NE(baseOnly, nullptr);
    ASSERT_NE(baseRotation, nullptr);
    FbxAnimLayer* top = AddLayer("Top");
    ASSERT_NE(top, nullptr);
    // At half weight the top layer counts only in part, so a bake that just copied its curves
    // would not match the samples.
    top->Weight.Set(50.0);
    ASSERT_NE(Animate(top, rotation, 20, 60), nullptr);
    ASSERT_NE(Animate(top, custom, 2, 4), nullptr);

    // What the layers give before baking is what the baked curves must hold.
    double rotationX[11];
    double customValue[11];
    // Eleven times, 0 to 10 s with both ends, the same instants that a bake with a period of 1 s
    // samples. They have to be read now because the top layer is gone afterwards.
    for (int k = 0; k <= 10; ++k) {
        rotationX[k] = evaluator->GetNodeLocalRotation(mNode, Seconds(k), 0, false, true)[0];
        customValue[k] = evaluator->GetPropertyValue(custom, Seconds(k), true).Get<double>();
    }
    // Deliberately longer than the baked 0 to 10 s, so that the last check can tell a new span
    // from an old one that was kept.
    mStack->SetLocalTimeSpan(FbxTimeSpan(Seconds(0), Seconds(20)));
    ASSERT_TRUE(mStack->BakeLayers(evaluator, Seconds(0), Seconds(10), Seconds(1)));

    ASSERT_EQ(mStack->GetLayerCount(), 1);
    EXPECT_EQ(mStack->GetLayer(0), mBase);
    // One kept node for translation, then the new ones for rotation and the custom number. The
    // untouched node stays in front and the baked ones follow it.
    ASSERT_EQ(mBase->GetCurveNodeCount(), 3);
    // The property animated only in the base keeps its node.
    EXPECT_EQ(mBase->GetCurveNode(0), baseOnly);
    FbxAnimCurveNode* bakedRotation = mBase->GetCurveNode(1);
    FbxAnimCurveNode* bakedCustom = mBase->GetCurveNode(2);
    // The old node has been replaced by the bake, so baseRotation serves only as an address to
    // compare and must not be dereferenced from here on.
    EXPECT_NE(bakedRotation, baseRotation);
    EXPECT_TRUE(rotation.IsConnectedSrcObject(bakedRotation));
    EXPECT_TRUE(custom.IsConnectedSrcObject(bakedCustom));
    ASSERT_EQ(bakedRotation->GetChannelsCount(), 3u);
    // Only channel 0 had curves before, yet each of the three channels gets one with a key for
    // each sample.
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        FbxAnimCurve* curve = bakedRotation->GetCurve(j);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->KeyGetCount(), 11);
    }
    FbxAnimCurve* rx = bakedRotation->GetCurve(0);
    FbxAnimCurve* cv = bakedCustom->GetCurve(0);
    ASSERT_NE(cv, nullptr);
    ASSERT_EQ(cv->KeyGetCount(), 11);
    for (int k = 0; k <= 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rx->KeyGetTime(k), Seconds(k));
        // Keys hold their values as floats while the samples are doubles, hence a tolerance and
        // not exact equality.
        EXPECT_NEAR(rx->KeyGetValue(k), rotationX[k], 1e-4);
        EXPECT_NEAR(cv->KeyGetValue(k), customValue[k], 1e-5);
        // Evaluation is forced here; a value still held from before the bake would pass without
        // the new curve ever being read.
        EXPECT_NEAR(evaluator->GetNodeLocalRotation(mNode, Seconds(k), 0, false, true)[0], rotationX[k], 1e-4);
    }
    // The baked span differs from the stack's: the keys give the new one.
    EXPECT_TRUE(mStack->GetLocalTimeSpan().Equals(FbxTimeSpan(Seconds(0), Seconds(10))));
}

TEST_F(FbxAnimStackTest, SamplesFollowTheStopTest) {
    // 0..2.5 s at 1 s: samples at 0, 1, 2 and 3 (the first one not before the stop).
    FbxProperty rotation = mNode->LclRotation;
    FbxAnimLayer* top = AddLayer("Top");
    ASSERT_NE(Animate(top, rotation, 0, 10), nullptr);
    // The same span that is passed to BakeLayers. The last key lands at 3 s, so a span taken from
    // the keys would end at 3 s and not at 2.5 s.
    mStack->SetLocalTimeSpan(FbxTimeSpan(Seconds(0), Seconds(2.5)));
    ASSERT_TRUE(mStack->BakeLayers(mScene->GetAnimEvaluator(), Seconds(0), Seconds(2.5), Seconds(1)));
    // The base had no curve nodes, so the one found here was made by the bake.
    ASSERT_EQ(mBase->GetCurveNodeCount(), 1);
    FbxAnimCurve* curve = mBase->GetCurveNode(0)->GetCurve(0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->KeyGetCount(), 4);
    EXPECT_EQ(curve->KeyGetTime(3), Seconds(3));
    // The span asked for equals the stack's: it is kept.
    EXPECT_TRUE(mStack->GetLocalTimeSpan().Equals(FbxTimeSpan(Seconds(0), Seconds(2.5))));
}

TEST_F(FbxAnimStackTest, AStartPastTheStopStillGivesOneSample) {
    FbxProperty rotation = mNode->LclRotation;
    FbxAnimLayer* top = AddLayer("Top");
    ASSERT_NE(Animate(top, rotation, 0, 10), nullptr);
    // The sample is taken before the stop is tested: 5 s gets its key, and as 5 is not before 2
    // the sampling ends there.
    ASSERT_TRUE(mStack->BakeLayers(mScene->GetAnimEvaluator(), Seconds(5), Seconds(2), Seconds(1)));
    ASSERT_EQ(mBase->GetCurveNodeCount(), 1);
    FbxAnimCurve* curve = mBase->GetCurveNode(0)->GetCurve(0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->KeyGetCount(), 1);
    EXPECT_EQ(curve->KeyGetTime(0), Seconds(5));
    // The curve runs from 0 to 10 in 10 s, so it gives 5 at 5 s.
    EXPECT_NEAR(curve->KeyGetValue(0), 5.0, 1e-4);
}

TEST_F(FbxAnimStackTest, APropertyThatCannotBeBakedKeepsItsBaseNode) {
    FbxProperty custom = FbxProperty::Create(mNode->GetRootProperty(), FbxDataTypeNumber, "Custom");
    custom.ModifyFlag(kFbxPropertyAnimatable, true);
    // Both curve nodes have to be made while the property is still animatable; the flag is taken
    // away only afterwards.
    FbxAnimCurveNode* base = Animate(mBase, custom, 1, 2);
    FbxAnimLayer* top = AddLayer("Top");
    ASSERT_NE(Animate(top, custom, 3, 4), nullptr);
    // No new curve node can be made for it any more.
    custom.ModifyFlag(kFbxPropertyAnimatable, false);
    // The bake as a whole succeeds even though this property gets no new node. Its base curve from
    // 1 to 2 stays in force, while the top layer goes, and its curve from 3 to 4 is not carried
    // over.
    ASSERT_TRUE(mStack->BakeLayers(mScene->GetAnimEvaluator(), Seconds(0), Seconds(1), Seconds(1)));
    EXPECT_EQ(mStack->GetLayerCount(), 1);
    ASSERT_EQ(mBase->GetCurveNodeCount(), 1);
    EXPECT_EQ(mBase->GetCurveNode(0), base);
    EXPECT_TRUE(custom.IsConnectedSrcObject(base));
}

TEST_F(FbxAnimStackTest, ANodeSharedByTwoLayersIsDestroyedOnce) {
    FbxProperty rotation = mNode->LclRotation;
    FbxAnimCurveNode* shared = Animate(mBase, rotation, 0, 10);
    ASSERT_NE(shared, nullptr);
    FbxAnimLayer* top = AddLayer("Top");
    // Lists the existing node in a second layer without making another. A bake that destroys the
    // old nodes layer by layer meets this one twice and must destroy it only the first time.
    top->AddMember(shared);
    ASSERT_TRUE(mStack->BakeLayers(mScene->GetAnimEvaluator(), Seconds(0), Seconds(2), Seconds(1)));
    ASSERT_EQ(mBase->GetCurveNodeCount(), 1);
    EXPECT_NE(mBase->GetCurveNode(0), shared);
    // 0 to 2 s at 1 s gives samples at 0, 1 and 2.
    EXPECT_EQ(mBase->GetCurveNode(0)->GetCurve(0)->KeyGetCount(), 3);
}

TEST(FbxAnimStackMemory, BakingLeavesNothingBehind) {
    // Created before the manager, so that the manager's own requests are counted too. The inner
    // block ends the lifetime of the property handle and the other locals before the count is
    // read.
    testing::CountingAllocator counter;
    {
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = FbxScene::Create(manager, "S");
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(scene->CreateAnimStack("Take"));
        // The call above reports only success, so the stack is fetched back from the scene by
        // class and name.
        FbxAnimStack* stack = dynamic_cast<FbxAnimStack*>(scene->FindMember(
            FbxCriteria::ObjectType(FbxAnimStack::ClassId), "Take"));
        ASSERT_NE(stack, nullptr);
        FbxAnimLayer* top = FbxAnimLayer::Create(scene, "Top");
        // BakeLayers refuses a stack with one layer, and the bake below has to succeed. So the
        // stack already came with a layer of its own, and this is the second.
        stack->AddMember(top);
        FbxNode* node = FbxNode::Create(scene, "n");
        FbxProperty rotation = node->LclRotation;
        FbxAnimCurveNode* curveNode = top->CreateCurveNode(rotation);
        ASSERT_NE(curveNode, nullptr);
        FbxAnimCurve* curve = curveNode->CreateCurve("R", 1);
        ASSERT_NE(curve, nullptr);
        curve->KeyAdd(Seconds(0), FbxAnimCurveKey(Seconds(0), 1.0f));
        // A period of 0.25 s over one second gives five samples: 0, 0.25, 0.5, 0.75 and 1.
        EXPECT_TRUE(stack->BakeLayers(scene->GetAnimEvaluator(), Seconds(0), Seconds(1), Seconds(0.25)));
        manager->Destroy();
    }
    EXPECT_EQ(counter.Live(), 0);
}

// Each round builds a new scene, makes request number n fail during the bake, and destroys
// everything. As n grows by one, the failure moves through the requests of the bake one after
// another, until a round finishes without reaching it.
TEST(FbxAnimStackMemory, FailedAllocationsWhileBakingLeaveNoLeakAndNoCrash) {
    // One counter serves all rounds, so a leak in any of them still shows in the final count.
    testing::CountingAllocator counter;
    for (long n = 1;; ++n) {
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = FbxScene::Create(manager, "S");
        ASSERT_NE(scene, nullptr);
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        FbxAnimLayer* base = FbxAnimLayer::Create(scene, "Base");
        FbxAnimLayer* top = FbxAnimLayer::Create(scene, "Top");
        ASSERT_TRUE(stack && base && top);
        stack->AddMember(base);
        stack->AddMember(top);
        FbxNode* node = FbxNode::Create(scene, "n");
        FbxProperty rotation = node->LclRotation;
        FbxAnimCurve* curve = top->CreateCurveNode(rotation)->CreateCurve("R", 0);
        ASSERT_NE(curve, nullptr);
        curve->KeyAdd(Seconds(0), FbxAnimCurveKey(Seconds(0), 1.0f));
        curve->KeyAdd(Seconds(1), FbxAnimCurveKey(Seconds(1), 3.0f));

        // Armed only once the scene stands, so the failure falls into the bake and not into the
        // set-up. The call to GetAnimEvaluator comes after this line and is within reach of the
        // failure as well.
        counter.FailAt(n);
        FbxStatus status;
        const bool baked = stack->BakeLayers(scene->GetAnimEvaluator(), Seconds(0), Seconds(1), Seconds(0.25), &status);
        const bool injected = counter.Injected();
        // Disarmed before the checks and the clean-up, so that none of their requests can be the
        // one that fails.
        counter.FailAt(0);
        // A refusal (a failed query reads as "no scene") changes nothing.
        if (!baked) {
            EXPECT_EQ(stack->GetLayerCount(), 2) << "request " << n;
        }
        // Nothing was injected, so n lies past the last request of the bake. This round is an
        // ordinary bake: it has to succeed and leave one layer, and it ends the loop.
        if (!injected) {
            EXPECT_TRUE(baked);
            EXPECT_EQ(stack->GetLayerCount(), 1);
            manager->Destroy();
            break;
        }
        manager->Destroy();
        // Bounds the search: if request 20000 could still be made to fail, the test stops as
        // failed and does not run on.
        ASSERT_LT(n, 20000);
    }
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace
}  // namespace orvan
