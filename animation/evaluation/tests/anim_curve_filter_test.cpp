/*
 * Runs the animation curve filters on small hand-made curves and checks the keys, return values
 * and status messages they leave. The fixture builds curves and animated nodes in a scene, and a
 * filter that only counts its calls shows how the base class gets from a node, object or stack
 * down to the curves. The reducing, unrolling, resampling and synchronising filters are then
 * driven mostly through tables of input and expected keys. Other tests make allocations fail one
 * after another and expect a filter to leave the curves whole. Filters hold their settings between
 * calls, so steps that share one filter depend on their order.
 */
#include "animation/evaluation/anim_curve_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_filter_constant_key_reducer.h"
#include "animation/evaluation/anim_curve_filter_key_synchronizer.h"
#include "animation/evaluation/anim_curve_filter_resample.h"
#include "animation/evaluation/anim_curve_filter_unroll.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/tests/filter_allocation_sweep.h"
#include "io/io_settings.h"
#include "io/status.h"
#include "nodes/node.h"
#include "nodes/rotation_order.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

using testing::TimedValue;

FbxTime Sec(double seconds) {
    FbxTime t;
    t.SetSecondDouble(seconds);
    return t;
}

FbxTime Frames(int frames) {
    FbxTime t;
    t.SetFrame(frames);
    return t;
}

class CurveFilterTest : public testing::AnimSceneTest {
protected:
    /// A curve of the scene with linear keys at (seconds, value).
    FbxAnimCurve* Curve(std::initializer_list<TimedValue> keys, uint32_t interpolation = kKFCurveInterpolationLinear,
                        uint32_t mode = 0) {
        FbxAnimCurve* curve = FbxAnimCurve::Create(mScene, "c");
        EXPECT_NE(curve, nullptr);
        for (const TimedValue& key : keys) {
            const FbxTime t = Sec(key.first);
            // KeyAdd returns the index of the new key, and KeySet needs that index to fill in the
            // value and interpolation. Values are narrowed to float here, which is why most value
            // checks in these tests allow a small tolerance.
            const int index = curve->KeyAdd(t);
            curve->KeySet(index, t, static_cast<float>(key.second), interpolation, mode);
        }
        return curve;
    }
    static std::vector<double> Values(FbxAnimCurve* curve) {
        std::vector<double> values;
        for (int i = 0; i < curve->KeyGetCount(); ++i) values.push_back(curve->KeyGetValue(i));
        return values;
    }
    static std::vector<double> Times(FbxAnimCurve* curve) {
        std::vector<double> times;
        for (int i = 0; i < curve->KeyGetCount(); ++i) times.push_back(curve->KeyGetTime(i).GetSecondDouble());
        return times;
    }
    // The size check also keeps the loop from reading past the shorter vector. A failed ASSERT
    // leaves only this helper, so the calling test carries on with its next statement.
    static void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "key " << i;
    }
    /// The node's local property animated on three channels.
    FbxAnimCurveNode* Animate(FbxProperty& property, std::initializer_list<TimedValue> x) {
        // Channel 0 gets the given keys and the other two get flat zero keys at 0 and 1 seconds.
        // All three channels therefore have a curve with keys, which the call counts and the Euler
        // filters depend on.
        for (int c = 0; c < 3; ++c)
            EXPECT_NE(testing::AnimateChannel(mLayer, property, c, c == 0 ? x : std::initializer_list<TimedValue>{{0, 0}, {1, 0}}),
                      nullptr);
        return FbxAnimEvalFindCurveNode(property, mLayer);
    }
    // The node is made on first use and then shared, so a test can animate rotation, translation
    // and scaling of the same node through repeated calls.
    FbxNode* Node() {
        if (!mNode) mNode = FbxNode::Create(mScene, "n");
        return mNode;
    }

    FbxNode* mNode = nullptr;
};

/// Counts the curves it is applied to.
class CountingFilter : public FbxAnimCurveFilter {
public:
    // The answer is false on purpose: it lets a test tell whether the caller passes on the result
    // of each curve or drops it.
    bool ApplyToCurve(FbxAnimCurve*, FbxStatus*) override {
        ++mCalls;
        return false;
    }
    int mCalls = 0;
};

// Covers the base class alone: which inputs count as an empty success, which are refused, and how
// many curves each entry point reaches.
TEST_F(CurveFilterTest, BaseWalksCurvesAndSkipsNodesWithoutKeys) {
    CountingFilter filter;
    EXPECT_EQ(filter.GetName(), nullptr);
    EXPECT_TRUE(filter.ApplyToCurves(nullptr, 0));
    FbxAnimCurve* curves[2] = {Curve({{0, 1}}), Curve({{0, 2}})};
    // A negative count is handled like zero: the call succeeds and visits nothing. The total of 2
    // checked below comes entirely from the call after it.
    EXPECT_TRUE(filter.ApplyToCurves(curves, -3));
    EXPECT_TRUE(filter.ApplyToCurves(curves, 2));  // per-curve answers are not gathered
    EXPECT_EQ(filter.mCalls, 2);

    FbxAnimCurveNode* empty = FbxAnimCurveNode::CreateTypedCurveNode(Node()->LclTranslation, mScene);
    ASSERT_NE(empty, nullptr);
    // The status starts at the arbitrary code 7, so a filter that cleared it or wrote an error
    // into it would be noticed. A refusal for lack of keys is reported by the return value alone.
    FbxStatus status(7);
    EXPECT_FALSE(filter.ApplyToCurveNode(empty, &status));
    EXPECT_EQ(status.GetCode(), 7);  // untouched
    EXPECT_FALSE(filter.ApplyToCurveNode(nullptr));
    EXPECT_FALSE(filter.ApplyToStack(nullptr));
    EXPECT_FALSE(filter.ApplyToObject(Node(), nullptr));

    // A node, an object in the stack and the stack all reach the same three curves.
    Animate(Node()->LclRotation, {{0, 1}, {1, 2}});
    // The counter is cleared so that the final 9 is exactly three entry points times three
    // rotation channels.
    filter.mCalls = 0;
    EXPECT_TRUE(filter.ApplyToCurveNode(FbxAnimEvalFindCurveNode(Node()->LclRotation, mLayer)));
    EXPECT_TRUE(filter.ApplyToObject(Node(), mStack));
    EXPECT_TRUE(filter.ApplyToStack(mStack));
    EXPECT_EQ(filter.mCalls, 9);
}

// Pins an all-or-nothing rule: if gathering the curves runs out of memory, the filter must not run
// on the ones already found, because a group such as three Euler axes would then be half changed.
TEST_F(CurveFilterTest, CurvesThatCannotAllBeCollectedAreNotFiltered) {
    Animate(Node()->LclRotation, {{0, 1}, {1, 2}});
    FbxAnimCurveNode* node = FbxAnimEvalFindCurveNode(Node()->LclRotation, mLayer);
    ASSERT_NE(node, nullptr);
    const struct {
        const char* what;
        // The lambdas call Node() while allocations are being failed, but Animate has already made
        // the node, so only the filter's own requests are under test.
        std::function<bool(CountingFilter&, FbxStatus*)> apply;
    } targets[] = {
        {"node", [&](CountingFilter& f, FbxStatus* s) { return f.ApplyToCurveNode(node, s); }},
        {"object", [&](CountingFilter& f, FbxStatus* s) { return f.ApplyToObject(Node(), mStack, s); }},
        {"stack", [&](CountingFilter& f, FbxStatus* s) { return f.ApplyToStack(mStack, s); }},
    };
    testing::CountingAllocator counting;
    for (const auto& target : targets) {
        // Each round fails a later request, starting with the first. A round may survive its
        // injected failure, and then all three curves must have been visited; otherwise the status
        // reports lack of memory and no curve was visited.
        for (long n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << target.what << ", request " << n);
            CountingFilter filter;
            FbxStatus status;
            counting.FailAt(n);
            const bool applied = target.apply(filter, &status);
            const bool injected = counting.Injected();
            // Switching the failure off comes before the checks. When n lies beyond the last
            // request of the filter, the failure is still pending and could otherwise hit an
            // allocation made by the test framework.
            counting.FailAt(0);
            if (applied) {
                EXPECT_EQ(filter.mCalls, 3);
            } else {
                EXPECT_EQ(status.GetCode(), FbxStatus::InsufficientMemory);
                EXPECT_EQ(filter.mCalls, 0);
            }
            // A round without an injected failure means n has passed the last request. That run
            // must succeed, and it is the only normal way out of the loop.
            if (!injected) {
                EXPECT_TRUE(applied);
                break;
            }
        }
    }
}

TEST_F(CurveFilterTest, StartAndStopKeysRoundOutward) {
    FbxAnimCurve* curve = FbxAnimCurve::Create(mScene, "c");
    // Only the key times matter here, so the values are never set.
    for (int f : {10, 20}) curve->KeyAdd(Frames(f));
    CountingFilter filter;
    // With keys at frames 10 and 20, the start key is the last one at or before the start time and
    // the stop key the first one at or after the stop time, so 15 to 15 gives keys 0 and 1. Times
    // beyond the keys clamp to the end keys. A reversed span is not swapped: 20 to 10 gives 1 and
    // 0, so callers can receive a start key greater than the stop key.
    const struct { FbxTime start, stop; int startKey, stopKey; } kCases[] = {
        {kKFCurveUnboundedStart, kKFCurveUnboundedStop, 0, 1},
        {Frames(15), Frames(15), 0, 1},
        {Frames(20), Frames(10), 1, 0},
        {Frames(0), Frames(30), 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start.Get());
        filter.SetStartTime(c.start);
        filter.SetStopTime(c.stop);
        EXPECT_EQ(filter.GetStartKey(curve), c.startKey);
        EXPECT_EQ(filter.GetStopKey(curve), c.stopKey);
    }
    // An empty curve and a null one both give -1, which must be ruled out before the result is
    // used as a key index.
    FbxAnimCurve* empty = FbxAnimCurve::Create(mScene, "e");
    EXPECT_EQ(filter.GetStartKey(empty), -1);
    EXPECT_EQ(filter.GetStopKey(empty), -1);
    EXPECT_EQ(filter.GetStartKey(nullptr), -1);
    // The last table row left bounds of frames 0 and 30 in the filter, so finding unbounded times
    // afterwards proves that Reset restored them.
    filter.Reset();
    EXPECT_EQ(filter.GetStartTime(), kKFCurveUnboundedStart);
    EXPECT_EQ(filter.GetStopTime(), kKFCurveUnboundedStop);
}

TEST_F(CurveFilterTest, EulerTurnOffsetRoundsWholeTurnsButNotHalves) {
    // The current angle is 0, so the offset is the number of whole turns that brings it closest to
    // the previous angle. 350 gives 360, leaving a gap of 10, and 725 gives 720, leaving 5. At 180
    // both choices are equally far, and the tie adds no turn. The false result says that the plain
    // angles were kept instead of the alternate solution.
    const struct { double previous; double offset; } kCases[] = {{350, 360}, {180, 0}, {-350, -360}, {725, 720}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.previous);
        FbxVector4 offset;
        EXPECT_FALSE(FbxAnimCurveFilter::EulerTurnOffset(FbxRotationOrder(eEulerXYZ), offset, FbxVector4(0, 0, 0, 0),
                                                         FbxVector4(c.previous, 0, 0, 0)));
        EXPECT_DOUBLE_EQ(offset.mData[0], c.offset);
        EXPECT_DOUBLE_EQ(offset.mData[1], 0.0);
    }
    // The alternate solution lies closer: half a turn more on every axis.
    FbxVector4 offset;
    // For this rotation order (x - 180, 180 - y, z - 180) describes the same orientation, so (180,
    // 170, 180) can be written as (0, 10, 0), exactly the previous key. The middle offset goes
    // with a negated angle: 180 - 170 is 10, whereas adding 180 to 170 would give 350. The true
    // result tells the caller to use that form.
    EXPECT_TRUE(FbxAnimCurveFilter::EulerTurnOffset(FbxRotationOrder(eEulerXYZ), offset, FbxVector4(180, 170, 180, 0),
                                                    FbxVector4(0, 10, 0, 0)));
    EXPECT_DOUBLE_EQ(offset.mData[0], -180.0);
    EXPECT_DOUBLE_EQ(offset.mData[1], 180.0);
    EXPECT_DOUBLE_EQ(offset.mData[2], -180.0);
}

TEST_F(CurveFilterTest, UnrollResetsTheUserTangentsOfFlippedKeys) {
    // Rows are axes and columns are keys, so the second key is (180, 170, 180) and flips to (0,
    // 10, 0) beside the first. The middle axis changes direction in a flip, so a user tangent set
    // for the old angles may no longer fit. The option decides whether it is replaced by a clamped
    // automatic one or kept as it was.
    const double kAngles[3][2] = {{0, 180}, {10, 170}, {0, 180}};
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        FbxAnimCurve* curves[3];
        for (int a = 0; a < 3; ++a) {
            curves[a] = FbxAnimCurve::Create(mScene, "r");
            for (int k = 0; k < 2; ++k) {
                const FbxTime t = Sec(k);
                curves[a]->KeySet(curves[a]->KeyAdd(t), t, static_cast<float>(kAngles[a][k]),
                                  kKFCurveInterpolationCubic, kKFCurveTangentUser, 5.0f, 5.0f);
            }
        }
        FbxAnimCurveFilterUnroll unroll;
        unroll.SetResetFlippedTangents(reset);
        ASSERT_TRUE(unroll.ApplyToCurves(curves, 3));
        const double expected[3] = {0, 10, 0};
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(curves[a]->KeyGetValue(1), expected[a], 1e-4);
            EXPECT_EQ(curves[a]->KeyGetTangentMode(1, true),
                      reset ? kKFCurveTangentAuto | kKFCurveGenericClampProgressive : kKFCurveTangentUser);
        }
    }
}

TEST_F(CurveFilterTest, ReducerRemovesFlatRuns) {
    struct Options { bool keepEnds, keepOne; };
    // A key goes when it stays within the tolerance of its neighbours. In 0, 0, 0, 5, 5, 5 only
    // the middle key of each run goes, because the inner ends hold the step from 0 to 5. A wholly
    // flat curve loses every key unless an option keeps one key or both ends. The 0.0095 bump
    // exceeds the tolerance of about 0.009, so its neighbours stay as well.
    const struct { std::vector<double> values; Options options; std::vector<double> expected; } kCases[] = {
        {{0, 0, 0, 0, 0}, {false, false}, {}},
        {{0, 0, 0, 0, 0}, {false, true}, {0}},
        {{0, 0, 0, 0, 0}, {true, false}, {0, 0}},
        {{0, 0, 0, 5, 5, 5}, {false, false}, {0, 0, 5, 5}},
        {{1, 1.009f, 1}, {false, false}, {}},          // the band's bound is inside
        {{1, 1.0095, 1}, {false, false}, {1, 1.0095, 1}},
        {{7}, {true, false}, {7}},                      // one key with kept ends
        {{0, NAN, 0}, {false, false}, {0, NAN, 0}},     // a key that is not a number never goes
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        FbxAnimCurve* curve = FbxAnimCurve::Create(mScene, "c");
        for (size_t i = 0; i < c.values.size(); ++i) {
            const FbxTime t = Sec(static_cast<double>(i));
            curve->KeySet(curve->KeyAdd(t), t, static_cast<float>(c.values[i]), kKFCurveInterpolationLinear);
        }
        FbxAnimCurveFilterConstantKeyReducer reducer;
        reducer.SetKeepFirstAndLastKeys(c.options.keepEnds);
        reducer.SetKeepOneKey(c.options.keepOne);
        FbxStatus status;
        EXPECT_TRUE(reducer.ApplyToCurve(curve, &status));
        EXPECT_FALSE(status.Error());
        const std::vector<double> values = Values(curve);
        ASSERT_EQ(values.size(), c.expected.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // NaN compares unequal to everything, itself included, so EXPECT_NEAR could never pass
            // for it and the key is tested with isnan instead.
            if (std::isnan(c.expected[i])) EXPECT_TRUE(std::isnan(values[i]));
            else EXPECT_NEAR(values[i], c.expected[i], 1e-6);
        }
    }
    FbxAnimCurveFilterConstantKeyReducer reducer;
    EXPECT_STREQ(reducer.GetName(), "Constant Key Reducer");
    // The defaults are the floats 0.009f, 9e-5f and 0.004f widened to double. Comparing them with
    // the double literal 0.009 would fail, since the two differ far beyond the few units in the
    // last place that this check allows.
    EXPECT_DOUBLE_EQ(reducer.GetTolerance(), 0.008999999612569809);
    EXPECT_DOUBLE_EQ(reducer.GetTranslationPrecision(), 9.000000136438757e-05);
    EXPECT_DOUBLE_EQ(reducer.GetScalingPrecision(), 0.004000000189989805);
    FbxStatus status;
    // A curve that is empty from the start is an error, while a curve that the reducer itself
    // empties, as in the first table row, counts as success.
    EXPECT_FALSE(reducer.ApplyToCurve(Curve({}), &status));
    EXPECT_STREQ(status.GetErrorString(), "No key to be filtered");
    EXPECT_EQ(status.GetCode(), 1);
}

TEST_F(CurveFilterTest, ReducerKeepsUserTangentsAndPicksToleranceByChannel) {
    FbxAnimCurve* user = Curve({{0, 1}, {1, 1}, {2, 1}}, kKFCurveInterpolationCubic, kKFCurveTangentUser);
    FbxAnimCurveFilterConstantKeyReducer reducer;
    // By default the reducer touches only keys with automatic tangents, so these three flat user
    // keys stay, and the call still returns true.
    EXPECT_TRUE(reducer.ApplyToCurve(user));
    EXPECT_EQ(user->KeyGetCount(), 3);
    reducer.SetAutoKeysOnly(false);  // flat user keys report auto biases of 0
    EXPECT_TRUE(reducer.ApplyToCurve(user));
    EXPECT_EQ(user->KeyGetCount(), 0);

    // A 1e-3 wiggle is within the rotation precision, not the translation one.
    const std::initializer_list<TimedValue> wiggle = {{0, 2}, {1, 2.001}, {2, 2}};
    FbxAnimCurveNode* rotation = Animate(Node()->LclRotation, wiggle);
    FbxAnimCurveNode* translation = Animate(Node()->LclTranslation, wiggle);
    ASSERT_NE(rotation, nullptr);
    ASSERT_NE(translation, nullptr);
    // One reducer handles both nodes in turn. It takes its tolerance from the kind of property for
    // the length of a call, so the 0.001 step passes under 0.009 for rotation and fails under
    // 0.00009 for translation. A tolerance left over from the first call would spoil the second.
    EXPECT_TRUE(reducer.ApplyToCurveNode(rotation));
    EXPECT_TRUE(reducer.ApplyToCurveNode(translation));
    EXPECT_EQ(rotation->GetCurve(0)->KeyGetCount(), 0);
    EXPECT_EQ(translation->GetCurve(0)->KeyGetCount(), 3);
    EXPECT_DOUBLE_EQ(reducer.GetTolerance(), 0.008999999612569809);  // restored afterwards

    // The two equal keys would be removed if they were linear. Making every key on all three
    // channels constant is what causes the node to be turned down, with its keys and the status
    // left as they were.
    FbxAnimCurveNode* steps = Animate(Node()->LclScaling, {{0, 1}, {1, 1}});
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < steps->GetCurve(c)->KeyGetCount(); ++k)
            steps->GetCurve(c)->KeySetInterpolation(k, kKFCurveInterpolationConstant);
    FbxStatus status(7);
    EXPECT_FALSE(reducer.ApplyToCurveNode(steps, &status));  // all keys constant
    EXPECT_EQ(status.GetCode(), 7);
    EXPECT_EQ(steps->GetCurve(0)->KeyGetCount(), 2);
}

TEST_F(CurveFilterTest, ReducerReadsItsPrecisionsFromTheOptions) {
    FbxIOSettings* fresh = FbxIOSettings::Create(mManager, "fresh");
    FbxIOSettings* changed = FbxIOSettings::Create(mManager, "changed");
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(changed, nullptr);
    const char* kGroup = "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|";
    // The four values differ, so an option read into the wrong precision would show. They are
    // powers of two and exact in binary, which allows the rows below to compare with plain
    // equality.
    const struct {
        const char* leaf;
        double value;
    } kChanges[] = {{"CurveFilterCstKeyRedOPrec", 0.5},
                    {"CurveFilterCstKeyRedTPrec", 0.25},
                    {"CurveFilterCstKeyRedRPrec", 0.125},
                    {"CurveFilterCstKeyRedSPrec", 0.0625}};
    for (const auto& change : kChanges) {
        FbxProperty option = changed->GetProperty((FbxString(kGroup) + change.leaf).Buffer());
        ASSERT_TRUE(option.IsValid()) << change.leaf;
        ASSERT_TRUE(option.Set(change.value));
    }
    constexpr double kUnset = 7.0;  // what the reducer holds before reading
    // Values read from fresh options are the double 0.009, not the widened float that a new
    // reducer starts with, so the exact comparison also shows where a value came from. Null
    // settings change nothing: the four precisions keep the preset 7, and the choice to keep one
    // key stays off even for import.
    const struct {
        const char* name;
        bool forExport;
        const FbxIOSettings* settings;
        double other, translation, rotation, scaling;
        bool keepOneKey;
    } kRows[] = {
        {"fresh export options", true, fresh, 0.009, 9e-05, 0.009, 0.004, false},
        {"changed export options", true, changed, 0.5, 0.25, 0.125, 0.0625, false},
        // The import side has no reducer options: defaults, and one key kept.
        {"import options", false, changed, 0.009, 9e-05, 0.009, 0.004, true},
        {"no options", true, nullptr, kUnset, kUnset, kUnset, kUnset, false},
        {"no import options", false, nullptr, kUnset, kUnset, kUnset, kUnset, false},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        FbxAnimCurveFilterConstantKeyReducer reducer;
        reducer.SetDefaultPrecision(kUnset);
        reducer.SetTranslationPrecision(kUnset);
        reducer.SetRotationPrecision(kUnset);
        reducer.SetScalingPrecision(kUnset);
        reducer.ReadIOSettings(row.forExport, row.settings);
        EXPECT_EQ(reducer.GetDefaultPrecision(), row.other);
        EXPECT_EQ(reducer.GetTranslationPrecision(), row.translation);
        EXPECT_EQ(reducer.GetRotationPrecision(), row.rotation);
        EXPECT_EQ(reducer.GetScalingPrecision(), row.scaling);
        EXPECT_EQ(reducer.GetKeepOneKey(), row.keepOneKey);
        EXPECT_EQ(reducer.GetTolerance(), 0.008999999612569809);  // read options leave the band alone
    }

    // What was read is what a curve node is reduced with: a 0.1 wiggle on
    // rotation is within the changed 0.125.
    FbxAnimCurveFilterConstantKeyReducer reducer;
    reducer.ReadIOSettings(true, changed);
    FbxAnimCurveNode* rotation = Animate(Node()->LclRotation, {{0, 2}, {1, 2.1}, {2, 2}});
    ASSERT_NE(rotation, nullptr);
    EXPECT_TRUE(reducer.ApplyToCurveNode(rotation));
    EXPECT_EQ(rotation->GetCurve(0)->KeyGetCount(), 0);
}

TEST_F(CurveFilterTest, UnrollKeepsEachKeyNearThePreviousOne) {
    // Each key is compared with the previous key after that one was unrolled. In 170, -170, 170
    // the second becomes 190, and the third is only 20 away from it and stays; measured from the
    // old -170 it would have become -190. The first key is also brought to its nearest turn, so
    // 360 becomes 0.
    const struct { std::vector<double> x; std::vector<double> expected; } kCases[] = {
        {{170, -170, 170}, {170, 190, 170}},
        {{0, 350}, {0, -10}},
        {{360, 10}, {0, 10}},
        {{45}, {45}},  // a single key is left alone
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.x));
        FbxAnimCurve* curves[3];
        for (int a = 0; a < 3; ++a) {
            curves[a] = FbxAnimCurve::Create(mScene, "r");
            for (size_t i = 0; i < c.x.size(); ++i) {
                const FbxTime t = Sec(static_cast<double>(i));
                curves[a]->KeySet(curves[a]->KeyAdd(t), t, a == 0 ? static_cast<float>(c.x[i]) : 0.0f,
                                  kKFCurveInterpolationLinear);
            }
        }
        FbxAnimCurveFilterUnroll unroll;
        FbxStatus status;
        EXPECT_TRUE(unroll.ApplyToCurves(curves, 3, &status));
        ExpectNear(Values(curves[0]), c.expected, 1e-4);
        // The other axes must stay at zero. Taking the alternate solution for any of these keys
        // would have put half turns on them.
        ExpectNear(Values(curves[1]), std::vector<double>(c.x.size(), 0.0), 1e-4);
    }
    // Curve node forms: an Euler rotation node works, a translation node is refused.
    FbxAnimCurveNode* rotation = Animate(Node()->LclRotation, {{0, 170}, {1, -170}});
    FbxAnimCurveFilterUnroll unroll;
    FbxStatus status;
    EXPECT_TRUE(unroll.ApplyToCurveNode(rotation, &status));
    ExpectNear(Values(rotation->GetCurve(0)), {170, 190}, 1e-4);
    EXPECT_FALSE(unroll.ApplyToCurveNode(Animate(Node()->LclTranslation, {{0, 1}}), &status));
    EXPECT_STREQ(status.GetErrorString(), "Not an Euler rotation node");
    // A scaling node without keys is reported for its missing keys and not for being the wrong
    // kind of node, so this message says nothing about whether the node could be unrolled.
    EXPECT_FALSE(unroll.NeedsApplyToCurveNode(FbxAnimCurveNode::CreateTypedCurveNode(Node()->LclScaling, mScene),
                                              &status));
    EXPECT_STREQ(status.GetErrorString(), "At least one of the 3 channels should have one or more animation keys");
}

TEST_F(CurveFilterTest, UnrollRefusesBadGroupsAndLeavesThemUnchanged) {
    FbxAnimCurveFilterUnroll unroll;
    FbxStatus status;
    FbxAnimCurve* two[2] = {Curve({{0, 1}}), Curve({{0, 2}})};
    EXPECT_FALSE(unroll.ApplyToCurves(two, 2, &status));
    EXPECT_STREQ(status.GetErrorString(), "Number of animation curves is not 3");
    // The query and the filter describe the same wrong count with different messages, so code that
    // reads the text must not expect them to match.
    EXPECT_FALSE(unroll.NeedsApplyToCurves(two, 2, &status));
    EXPECT_STREQ(status.GetErrorString(), "Unknown error");
    FbxAnimCurve* withNull[3] = {two[0], nullptr, two[1]};
    EXPECT_FALSE(unroll.ApplyToCurves(withNull, 3, &status));
    EXPECT_STREQ(status.GetErrorString(), "Not enough animation curves found");
    FbxAnimCurve* empty[3] = {Curve({}), Curve({}), Curve({})};
    EXPECT_FALSE(unroll.ApplyToCurves(empty, 3, &status));
    EXPECT_STREQ(status.GetErrorString(), "No keys");
    // Unrolling weighs three axes together, so the single-curve form is refused even for a curve
    // with keys.
    EXPECT_FALSE(unroll.ApplyToCurve(two[0]));

    // Curves in no scene: no working copy can be made, nothing changes.
    FbxAnimCurve* loose[3];
    // The keys 0 and 350 would be unrolled to 0 and -10 if the filter got through, so finding them
    // unchanged is a real check.
    for (auto& curve : loose) {
        curve = FbxAnimCurve::CreateInManager(mManager, "loose");
        curve->KeySet(curve->KeyAdd(Sec(0)), Sec(0), 0.0f, kKFCurveInterpolationLinear);
        curve->KeySet(curve->KeyAdd(Sec(1)), Sec(1), 350.0f, kKFCurveInterpolationLinear);
    }
    // Taken before the refused call. The later count must be exactly three higher, for the three
    // new curves, which shows that the refusal left no working copy in the scene.
    const int before = mScene->GetMemberCount();
    EXPECT_FALSE(unroll.ApplyToCurves(loose, 3, &status));
    ExpectNear(Values(loose[0]), {0, 350}, 0.0);
    // Working copies are gone on every path.
    FbxAnimCurve* fine[3] = {Curve({{0, 0}, {1, 350}}), Curve({{0, 0}}), Curve({{0, 0}})};
    const int withFine = mScene->GetMemberCount();
    EXPECT_TRUE(unroll.ApplyToCurves(fine, 3));
    EXPECT_EQ(mScene->GetMemberCount(), withFine);
    EXPECT_EQ(withFine, before + 3);
    // These curves were made in the manager and belong to no scene, so the test destroys them
    // itself.
    for (auto* curve : loose) curve->Destroy();
}

TEST_F(CurveFilterTest, ResamplePlacesKeysEveryPeriod) {
    struct Case { double from, to, period; bool align; FbxTime start; std::vector<double> times; };
    // A key is placed at every period and the curve's last key stays, so the final step may be
    // short, as from 0.9 to 1.0. The key at 0 also stays when the start time lies after it. With
    // alignment, a start of 0.25 moves up to 0.3, a whole number of periods, while a start of
    // 0.05, less than one period, stays and the later keys count from there.
    const Case kCases[] = {
        {0, 1, 0.3, false, kKFCurveUnboundedStart, {0, 0.3, 0.6, 0.9, 1.0}},
        {0, 1, 0.1, true, Sec(0.05), {0, 0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75, 0.85, 0.95, 1.0}},
        {0, 1, 0.1, true, Sec(0.25), {0, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start.GetSecondDouble());
        FbxAnimCurve* curve = Curve({{c.from, 0}, {c.to, 10}});
        FbxAnimCurveFilterResample resample;
        resample.SetPeriod(Sec(c.period));
        resample.SetAlignOnPeriod(c.align);
        resample.SetStartTime(c.start);
        FbxStatus status;
        EXPECT_TRUE(resample.ApplyToCurve(curve, &status));
        ExpectNear(Times(curve), c.times, 1e-9);
        // The source is a straight line from 0 to 10 over one second, so wherever a key lands its
        // value must be ten times its time.
        for (int i = 0; i < curve->KeyGetCount(); ++i)
            EXPECT_NEAR(curve->KeyGetValue(i), 10.0 * curve->KeyGetTime(i).GetSecondDouble(), 1e-4);
    }
    FbxAnimCurve* curve = Curve({{0, 0}, {1, 1}});
    FbxAnimCurveFilterResample resample;
    resample.SetPeriod(Sec(1.0 / 30.0));
    EXPECT_TRUE(resample.ApplyToCurve(curve));
    // Thirty steps of a thirtieth of a second need 31 keys. The last must sit exactly at one
    // second, without rounding error from the repeated period. The new keys are cubic although the
    // source keys were linear.
    ASSERT_EQ(curve->KeyGetCount(), 31);
    EXPECT_EQ(curve->KeyGetTime(30), Sec(1));
    EXPECT_EQ(curve->KeyGetInterpolation(5), kKFCurveInterpolationCubic);
    resample.Reset();
    EXPECT_EQ(resample.GetPeriod(), Frames(1));
    EXPECT_STREQ(resample.GetName(), "FCurve Resample");
}

TEST_F(CurveFilterTest, ResampleRefusesBadPeriodsAndIntervals) {
    // The curve spans an hour so that a period of a single time unit asks for more keys than an
    // int can count.
    FbxAnimCurve* curve = Curve({{0, 0}, {3600, 1}});
    const struct { FbxTime period; FbxTime start, stop; FbxAnimCurve* target; const char* message; } kCases[] = {
        {FbxTime(0), kKFCurveUnboundedStart, kKFCurveUnboundedStop, curve, "Bad period"},
        {FbxTime(-5), kKFCurveUnboundedStart, kKFCurveUnboundedStop, curve, "Bad period"},
        {FbxTime(1), kKFCurveUnboundedStart, kKFCurveUnboundedStop, curve, "Bad period"},  // past INT_MAX keys
        {Sec(0.1), kKFCurveUnboundedStart, kKFCurveUnboundedStop, Curve({}), "Bad interval"},
        {Sec(0.1), Sec(2), Sec(1), curve, "Bad interval"},
        {Sec(0.1), kKFCurveUnboundedStart, kKFCurveUnboundedStop, nullptr, "Invalid parameter"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        FbxAnimCurveFilterResample resample;
        resample.SetPeriod(c.period);
        resample.SetStartTime(c.start);
        resample.SetStopTime(c.stop);
        FbxStatus status;
        EXPECT_FALSE(resample.ApplyToCurve(c.target, &status));
        // Only the null curve gives code 3; every bad period or interval gives the general code 1
        // and differs in its message.
        EXPECT_EQ(status.GetCode(), c.target ? 1 : 3);
        EXPECT_STREQ(status.GetErrorString(), c.message);
    }
    // The same curve went through several of the refused calls, so its two keys show that the
    // checks come before any change.
    EXPECT_EQ(curve->KeyGetCount(), 2);
}

TEST_F(CurveFilterTest, SynchroniserGivesEveryCurveTheUnionOfKeyTimes) {
    FbxAnimCurve* a = FbxAnimCurve::Create(mScene, "a");
    FbxAnimCurve* b = FbxAnimCurve::Create(mScene, "b");
    a->KeySet(a->KeyAdd(Frames(0)), Frames(0), 0.0f, kKFCurveInterpolationLinear);
    a->KeySet(a->KeyAdd(Frames(10)), Frames(10), 10.0f, kKFCurveInterpolationLinear);
    b->KeySet(b->KeyAdd(Frames(5)), Frames(5), 3.0f, kKFCurveInterpolationLinear);
    FbxAnimCurve* curves[2] = {a, b};
    FbxAnimCurveFilterKeySynchronizer sync;
    FbxStatus status;
    EXPECT_TRUE(sync.NeedsApplyToCurves(curves, 2, &status));
    // The query returns true and also fills in the status. The text here is the reason why work is
    // needed, not a failure.
    EXPECT_STREQ(status.GetErrorString(), "Key count is different in the Curves to be filtered");
    EXPECT_TRUE(sync.ApplyToCurves(curves, 2, &status));
    for (FbxAnimCurve* curve : curves) {
        ASSERT_EQ(curve->KeyGetCount(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(curve->KeyGetTime(i), Frames(5 * i));
    }
    // A key added between others takes the interpolated value, so a is 5 at frame 5. Curve b has a
    // single key and is flat on both sides of it, so its added keys are 3 as well.
    ExpectNear(Values(a), {0, 5, 10}, 1e-5);
    ExpectNear(Values(b), {3, 3, 3}, 1e-5);
    EXPECT_FALSE(sync.NeedsApplyToCurves(curves, 2, &status));

    // Moving one key from frame 10 to 11 keeps the counts equal, so the query has to compare times
    // and gives its other reason.
    b->KeySetTime(2, Frames(11));
    EXPECT_TRUE(sync.NeedsApplyToCurves(curves, 2, &status));
    EXPECT_STREQ(status.GetErrorString(), "Keys are not synchronized");
    // A lone curve has nothing to be matched against, so the filter changes no key and returns
    // false.
    EXPECT_FALSE(sync.ApplyToCurves(curves, 1, &status));
    EXPECT_STREQ(status.GetErrorString(), "No key were changed by filter");

    // Keys outside the span are not copied across.
    FbxAnimCurve* c = Curve({{0, 0}, {2, 2}});
    FbxAnimCurve* d = Curve({{1, 5}, {3, 5}});
    FbxAnimCurve* pair[2] = {c, d};
    // With the stop at 2 seconds, c gains the key at 1 and d gains those at 0 and 2. The key of d
    // at 3 lies past the stop, so it is not added to c, but d does not lose it.
    sync.SetStopTime(Sec(2));
    EXPECT_TRUE(sync.ApplyToCurves(pair, 2));
    ExpectNear(Times(c), {0, 1, 2}, 1e-9);
    ExpectNear(Times(d), {0, 1, 2, 3}, 1e-9);
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

/// Keys 0, 350 and 10 on the first curve, flat keys on the other two.
const std::vector<std::vector<float>> kSweepKeys = {{0, 350, 10}, {0, 0, 0}, {0, 0}};

/// The filter changed the first curve to `expected` keys.
auto KeysOfFirst(int expected) {
    // The count is captured by value because the returned lambda is called after this function has
    // ended, when a reference to the parameter would dangle.
    return [expected](FbxAnimCurve** curves) { EXPECT_EQ(curves[0]->KeyGetCount(), expected); };
}

// Uses no fixture: each block hands the sweep the keys, a call that runs one filter, and a check
// of the finished result. The filter is built inside the call, so no run inherits settings or
// state from another.
TEST(CurveFilterMemory, FailedAllocationsLeaveCurvesWholeAndNothingBehind) {
    {
        SCOPED_TRACE("resample");
        // The expected 21 keys are 20 steps of 0.1 over the two seconds that the first curve
        // covers, plus the key at the start.
        testing::SweepFilterAllocations(
            kSweepKeys,
            [](FbxAnimCurve** curves, FbxStatus& status) {
                FbxAnimCurveFilterResample resample;
                resample.SetPeriod(Sec(0.1));
                return resample.ApplyToCurve(curves[0], &status);
            },
            KeysOfFirst(21));
    }
    {
        SCOPED_TRACE("unroll");
        testing::SweepFilterAllocations(
            kSweepKeys,
            [](FbxAnimCurve** curves, FbxStatus& status) {
                // The second key, 350, follows a key at 0 and must come out as -10, one turn
                // lower.
                FbxAnimCurveFilterUnroll unroll;
                return unroll.ApplyToCurves(curves, 3, &status);
            },
            [](FbxAnimCurve** curves) { EXPECT_NEAR(curves[0]->KeyGetValue(1), -10.0, 1e-4); });
    }
    {
        SCOPED_TRACE("synchroniser");
        testing::SweepFilterAllocations(
            kSweepKeys,
            [](FbxAnimCurve** curves, FbxStatus& status) {
                FbxAnimCurveFilterKeySynchronizer sync;
                // Skipping the first curve leaves one with three keys and one with two, so the
                // filter has a key to add and the last curve must end up with three.
                return sync.ApplyToCurves(curves + 1, 2, &status);
            },
            [](FbxAnimCurve** curves) { EXPECT_EQ(curves[2]->KeyGetCount(), 3); });
    }
}

}  // namespace
}  // namespace orvan
