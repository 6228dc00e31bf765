/*
 * Exercises the curve and take conversions on small in-memory scenes: resampling, comparing,
 * splitting a stack by takes, and sharing or copying a property's animation. The resampling and
 * comparison tests build keyed curves through the fixture, while the others attach keys to
 * properties in a layer. Key times are compared as raw tick counts wherever rounding could hide an
 * error, so a key one tick off fails. Refused or empty requests are tested beside the working
 * ones, mostly to show that the destination or the result stays as it was.
 */
#include <gtest/gtest.h>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "nodes/light.h"
#include "nodes/node.h"
#include "object/data_type.h"
#include "testing/anim_scene.h"
#include "writers/common/channel_conversion.h"
#include "writers/common/copy_property_animation.h"

namespace orvan {
namespace {

using testing::Seconds;

class TakeConversion : public testing::AnimSceneTest {
protected:
    // Builds a linear curve from pairs of seconds and value; an empty list gives a keyless curve
    // to serve as a destination. The null check is an EXPECT because gtest's ASSERT macros return
    // void and cannot be used in a function that returns a pointer.
    FbxAnimCurve* Curve(std::initializer_list<testing::TimedValue> keys) {
        FbxAnimCurve* curve = FbxAnimCurve::Create(mScene, "");
        EXPECT_NE(curve, nullptr);
        curve->KeyModifyBegin();
        for (const auto& key : keys) {
            FbxTime time;
            time.SetSecondDouble(key.first);
            // KeyAdd runs first, since its result is the index at which KeySet writes the time and
            // value.
            curve->KeySet(curve->KeyAdd(time), time, static_cast<float>(key.second), kKFCurveInterpolationLinear);
        }
        curve->KeyModifyEnd();
        return curve;
    }
    static std::vector<int64_t> Times(FbxAnimCurve* curve) {
        std::vector<int64_t> times;
        for (int i = 0; i < curve->KeyGetCount(); ++i) times.push_back(curve->KeyGetTime(i).Get());
        return times;
    }
};

// Over one second, three periods of a third land exactly on the stop, so includeStop must not add
// a second key there. With 0.3 s the last whole period falls at 0.9 s, and only includeStop adds a
// fifth key at 1 s.
TEST_F(TakeConversion, ResamplingCountsKeysByWholeTicks) {
    FbxAnimCurve* source = Curve({{0, 0}, {1, 3}});
    const int64_t second = FbxTime::kTicksPerSecond;
    const struct {
        int64_t period;
        bool includeStop;
        std::vector<int64_t> times;
    } kCases[] = {
        {second / 3, false, {0, second / 3, 2 * second / 3, second}},
        {second / 3, true, {0, second / 3, 2 * second / 3, second}},
        {Seconds(0.3).Get(), false, {0, Seconds(0.3).Get(), 2 * Seconds(0.3).Get(), 3 * Seconds(0.3).Get()}},
        {Seconds(0.3).Get(), true,
         {0, Seconds(0.3).Get(), 2 * Seconds(0.3).Get(), 3 * Seconds(0.3).Get(), second}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.period);
        SCOPED_TRACE(c.includeStop);
        FbxAnimCurve* out = Curve({});
        EXPECT_TRUE(FbxResampleCurve(*source, *out, FbxTime(0), FbxTime(second), FbxTime(c.period),
                                     kKFCurveInterpolationLinear, kKFCurveTangentAuto, c.includeStop));
        EXPECT_EQ(Times(out), c.times);
        // The source climbs linearly from 0 to 3 in one second, so a last key at 0.9 s reads 2.7
        // and one at the stop reads 3.
        EXPECT_FLOAT_EQ(out->KeyGetValue(out->KeyGetCount() - 1), c.times.back() == second ? 3.0f : 2.7f);
        FbxAnimCurve* kept = Curve({});
        EXPECT_TRUE(FbxResampleCurveKeepTangents(*source, *kept, FbxTime(0), FbxTime(second), FbxTime(c.period),
                                                 c.includeStop));
        EXPECT_EQ(Times(kept), c.times);
        // This variant is given no interpolation, so the linear mode has to come from the source's
        // keys.
        EXPECT_EQ(kept->KeyGetInterpolation(0), kKFCurveInterpolationLinear);
    }
}

TEST_F(TakeConversion, AnEmptySpanOrAPeriodThatIsNotPositiveLeavesTheDestination) {
    FbxAnimCurve* source = Curve({{0, 0}, {1, 1}});
    FbxAnimCurve* out = Curve({{5, 7}});
    const int64_t second = FbxTime::kTicksPerSecond;
    // The four cases are an empty span, a zero period, a negative period and a stop before the
    // start. Each counts as success with nothing done, so the single key at 5 s must survive them
    // all.
    for (const auto& [start, stop, period] : {std::tuple<int64_t, int64_t, int64_t>{second, second, 10},
                                              {0, second, 0}, {0, second, -5}, {second, 0, 10}}) {
        EXPECT_TRUE(FbxResampleCurve(*source, *out, FbxTime(start), FbxTime(stop), FbxTime(period),
                                     kKFCurveInterpolationLinear, kKFCurveTangentAuto, true));
        // The in-place form takes the period before the start and stop, unlike the call above.
        EXPECT_TRUE(FbxResampleCurveInPlace(*out, FbxTime(period), FbxTime(start), FbxTime(stop), false));
        ASSERT_EQ(out->KeyGetCount(), 1);
        EXPECT_EQ(out->KeyGetTime(0).Get(), 5 * second);
    }
    // A count no curve can index is refused whole.
    EXPECT_FALSE(FbxResampleCurve(*source, *out, FbxTime(0), FbxTime(INT64_MAX), FbxTime(1),
                                  kKFCurveInterpolationLinear, kKFCurveTangentAuto, false));
    // The refusal has to come before the destination is cleared.
    EXPECT_EQ(out->KeyGetCount(), 1);
}

TEST_F(TakeConversion, InPlaceResamplingFillsTheKeysSpanWithTheFormerValues) {
    FbxAnimCurve* curve = Curve({{1, 10}, {3, 30}});
    // The span given is nearly the whole tick range, so the result must be limited to the keys'
    // own span, 1 s to 3 s. The new key at 2 s reads 20, halfway between 10 and 30, which requires
    // sampling the former keys before they are replaced.
    EXPECT_TRUE(FbxResampleCurveInPlace(*curve, Seconds(1), FbxTime(INT64_MIN + 1), FbxTime(INT64_MAX), false));
    EXPECT_EQ(Times(curve), (std::vector<int64_t>{Seconds(1).Get(), Seconds(2).Get(), Seconds(3).Get()}));
    EXPECT_FLOAT_EQ(curve->KeyGetValue(0), 10.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 20.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(2), 30.0f);
}

TEST_F(TakeConversion, CurvesCompareKeyByKey) {
    FbxAnimCurve* a = Curve({{0, 1.0}, {1, 2.0}});
    FbxAnimCurve* copy = Curve({});
    copy->CopyFrom(*a, true);
    EXPECT_TRUE(FbxCurvesAreEqual(a, copy));
    EXPECT_FALSE(FbxCurvesAreEqual(a, Curve({{0, 1.0001}, {1, 2.0}})));
    EXPECT_FALSE(FbxCurvesAreEqual(a, Curve({{0, 1.0}})));
    EXPECT_FALSE(FbxCurvesAreEqual(a, nullptr));
    // Two nulls do not count as equal, so a true result means that two real curves were compared.
    EXPECT_FALSE(FbxCurvesAreEqual(nullptr, nullptr));
}

// Both ends of a take are inclusive: 2 to 5 s keeps four keys. The second take stops at 20 s, past
// the last key at 10 s, so it keeps 7 to 10 while its stack still reports the full stop.
TEST_F(TakeConversion, StacksPerTakeKeepTheKeysInsideEachTake) {
    FbxNode* node = FbxNode::Create(mScene, "n");
    ASSERT_NE(node, nullptr);
    std::initializer_list<testing::TimedValue> keys = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                                                        {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}};
    ASSERT_NE(testing::AnimateChannel(mLayer, node->LclTranslation, 0, keys), nullptr);
    FbxArray<FbxTakeRecord> takes;
    // The array frees its storage only: the records' names go with them.
    struct DestroyRecords {
        FbxArray<FbxTakeRecord>& records;
        // Declared after the array, this object is destroyed before it, while the records' storage
        // still exists. It also covers an early return from a failed ASSERT.
        ~DestroyRecords() {
            for (int i = 0; i < records.GetCount(); ++i) records[i].~FbxTakeRecord();
        }
    } destroy{takes};
    ASSERT_GE(takes.Add(FbxTakeRecord{FbxString("early"), Seconds(2), Seconds(5)}), 0);
    ASSERT_GE(takes.Add(FbxTakeRecord{FbxString("late"), Seconds(7), Seconds(20)}), 0);
    FbxArray<FbxAnimStack*> stacks;
    EXPECT_EQ(FbxCreateStacksFromTakes(mScene, takes, mStack, stacks), eFbxStacksCreated);
    ASSERT_EQ(stacks.GetCount(), 2);
    const std::vector<std::vector<int>> expected = {{2, 3, 4, 5}, {7, 8, 9, 10}};
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        EXPECT_STREQ(stacks[t]->GetName(), t ? "late" : "early");
        EXPECT_EQ(stacks[t]->LocalStop.Get().Get(), takes[t].mStop.Get());
        FbxAnimLayer* layer = stacks[t]->GetLayer(0);
        ASSERT_NE(layer, nullptr);
        FbxAnimCurve* curve = node->LclTranslation.GetCurve(layer, "X");
        ASSERT_NE(curve, nullptr);
        std::vector<int> seconds;
        // The keys lie on whole seconds, so the integer division loses nothing here.
        for (int64_t time : Times(curve)) seconds.push_back(static_cast<int>(time / FbxTime::kTicksPerSecond));
        EXPECT_EQ(seconds, expected[t]);
    }
    FbxArray<FbxTakeRecord> none;
    EXPECT_EQ(FbxCreateStacksFromTakes(mScene, none, mStack, stacks), eFbxStacksNothingToDo);
    EXPECT_EQ(FbxCreateStacksFromTakes(nullptr, takes, mStack, stacks), eFbxStacksNothingToDo);
    EXPECT_EQ(FbxCreateStacksFromTakes(mScene, takes, nullptr, stacks), eFbxStacksNothingToDo);
}

TEST_F(TakeConversion, SharedAnimationUsesTheSameCurvesAndOutlivesTheSharer) {
    FbxLight* light = FbxLight::Create(mScene, "spot");
    ASSERT_NE(light, nullptr);
    FbxProperty inner = light->FindProperty("InnerAngle");
    FbxAnimCurve* curve = testing::AnimateChannel(mLayer, inner, 0, {{0, 10}, {1, 20}});
    ASSERT_NE(curve, nullptr);
    FbxProperty hotSpot = FbxProperty::CreateOnObject(light, FbxDataTypeNumber, "HotSpot", "", true, nullptr);
    ASSERT_TRUE(hotSpot.IsValid());
    hotSpot.ModifyFlag(kFbxPropertyAnimatable, true);
    FbxSharePropertyAnimation(hotSpot, inner, nullptr);  // no stack: nothing
    EXPECT_EQ(hotSpot.GetCurveNode(mLayer, false), nullptr);
    FbxSharePropertyAnimation(hotSpot, inner, mStack);
    EXPECT_EQ(hotSpot.GetCurveByPropertyName(mLayer, false), curve);
    // Destroying the property that borrowed the curve must leave the curve and its two keys with
    // the original owner.
    hotSpot.Destroy();
    EXPECT_EQ(inner.GetCurveByPropertyName(mLayer, false), curve);
    EXPECT_EQ(curve->KeyGetCount(), 2);
}

TEST_F(TakeConversion, ChannelQueriesAskTheChannelsFirstCurve) {
    FbxNode* node = FbxNode::Create(mScene, "n");
    ASSERT_NE(node, nullptr);
    FbxAnimCurveNode* curveNode = mLayer->CreateCurveNode(node->LclRotation);
    ASSERT_NE(curveNode, nullptr);
    // A curve node alone does not make a channel animated; it needs a curve, and below a single
    // key in that curve is enough.
    EXPECT_FALSE(FbxIsChannelAnimated(node, "Lcl Rotation", "Y"));  // the channel has no curve
    ASSERT_NE(testing::AnimateChannel(mLayer, node->LclRotation, 1, {{0, 1}}), nullptr);
    EXPECT_TRUE(FbxIsChannelAnimated(node, "Lcl Rotation", "Y"));
    EXPECT_FALSE(FbxIsChannelAnimated(node, "Lcl Rotation", "X"));
    EXPECT_FALSE(FbxIsChannelAnimated(node, "Lcl Rotation", "W"));
    // Property names are matched with case.
    EXPECT_FALSE(FbxIsChannelAnimated(node, "lcl rotation", "Y"));
    EXPECT_FALSE(FbxIsChannelAnimated(node, nullptr, "Y"));
    EXPECT_FALSE(FbxIsChannelAnimated(nullptr, "Lcl Rotation", "Y"));
    EXPECT_EQ(FbxGetSrcAnimCurve(nullptr, 0), nullptr);
    FbxCurveNodeHandle handle;
    EXPECT_EQ(FbxGetKFCurveNode(handle, nullptr).mNode, nullptr);
    EXPECT_TRUE(FbxStoreCurveNodeChannel(handle, nullptr));
    FbxReleaseKFCurveNode(nullptr);
    EXPECT_EQ(FbxCreateTimeWarpNode(node, "TimeWarp0"), nullptr);  // no curve
}

// The first layer animates channels 0 and 2 and the second only channel 1, so a copy that visited
// one layer or stopped at the first channel would fail.
TEST_F(TakeConversion, ACopiedAnimationHasEveryChannelInEveryLayer) {
    FbxNode* from = FbxNode::Create(mScene, "from");
    FbxNode* to = FbxNode::Create(mScene, "to");
    FbxAnimLayer* second = AddLayer("second");
    ASSERT_TRUE(from && to && second);
    ASSERT_NE(testing::AnimateChannel(mLayer, from->LclScaling, 0, {{0, 1}, {1, 2}}), nullptr);
    ASSERT_NE(testing::AnimateChannel(mLayer, from->LclScaling, 2, {{0, 3}}), nullptr);
    ASSERT_NE(testing::AnimateChannel(second, from->LclScaling, 1, {{2, 5}}), nullptr);
    FbxCopyPropertyAnimation(to->LclScaling, from->LclScaling, mScene);
    for (FbxAnimLayer* layer : {mLayer, second}) {
        FbxAnimCurveNode* source = from->LclScaling.GetCurveNode(layer, false);
        FbxAnimCurveNode* copy = to->LclScaling.GetCurveNode(layer, false);
        ASSERT_NE(copy, nullptr);
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(c);
            ASSERT_EQ(copy->GetCurveCount(c), source->GetCurveCount(c));
            if (source->GetCurveCount(c) == 0) continue;
            // Unlike sharing, copying makes separate curve objects with equal keys.
            EXPECT_NE(copy->GetCurve(c), source->GetCurve(c));
            EXPECT_TRUE(FbxCurvesAreEqual(copy->GetCurve(c), source->GetCurve(c)));
        }
    }
}

}  // namespace
}  // namespace orvan
