/*
 * Checks curve evaluation in two ways: against small tables of values worked out by hand, and
 * against SlowCurve, a plain double-precision evaluator that searches keys linearly and solves
 * weighted segments by bisection. The fixture brings the curve engine up before each test body and
 * releases it afterwards. Tests build curves through AddEvaluatedKey() and then read values,
 * slopes, extrema or cached results. In a key's data the right slope and the next key's left slope
 * sit together, so a segment is described by the key at its start. The random test fills a KFCurve
 * and a SlowCurve with the same keys and extrapolation settings, then compares them inside and far
 * outside the key range.
 */
#include "animation/curves/kfcurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "animation/curves/kfcurve_engine.h"
#include "animation/curves/tests/kfcurve_node_test_util.h"

namespace orvan {
namespace {

using testing::kSecond;

using testing::S;

// The bytes are zeroed before Set() because Set() works on the flags already in the key, so stack
// garbage could otherwise leak into the result. The cast to void* allows memset on a class type.
KFCurveKey MakeEvaluatedKey(double seconds, float value, uint32_t interpolation, uint32_t mode = 0,
                            float right = 0.0f, float nextLeft = 0.0f) {
    KFCurveKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.Set(S(seconds), value, interpolation, mode, right, nextLeft);
    return key;
}

// ASSERT_GE returns from this helper only, so after a failed insertion the test is marked failed
// but its body carries on. A negative index from KeyAdd() counts as failure.
void AddEvaluatedKey(KFCurve& curve, double seconds, float value, uint32_t interpolation, uint32_t mode = 0,
                     float right = 0.0f, float nextLeft = 0.0f) {
    const KFCurveKey key = MakeEvaluatedKey(seconds, value, interpolation, mode, right, nextLeft);
    ASSERT_GE(curve.KeyAdd(key.mTime, key), 0);
}

// Curves are locals of the test bodies, so they are destroyed before TearDown() releases the
// engine.
class KFCurveEvaluateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFCurveEngineInit()); }
    void TearDown() override { KFCurveEngineRelease(); }
};

// An index from KeyFind() has a fraction that tells where the time lies between two keys. Times
// outside the keys give half steps: -0.5 before the first key and count - 0.5 after the last, here
// 2 - 0.5 = 1.5. An empty curve gives -1.
TEST_F(KFCurveEvaluateTest, KeyFindGivesFractionsAndLeavesTheHint) {
    KFCurve curve;
    EXPECT_EQ(curve.KeyFind(S(0.5)), -1.0);
    AddEvaluatedKey(curve, 0.0, 0.0f, kKFCurveInterpolationLinear);
    AddEvaluatedKey(curve, 1.0, 1.0f, kKFCurveInterpolationLinear);
    // The hint starts at 0 and comes back as the place where the search stopped. For 0.25 that is
    // the upper key 1, and past the end it equals the key count, 2.
    const struct {
        double time, index;
        int hint;
    } kCases[] = {{0.25, 0.25, 1}, {1.0, 1.0, 1}, {2.0, 1.5, 2}, {-1.0, -0.5, 0}, {0.0, 0.0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.time);
        int hint = 0;
        EXPECT_EQ(curve.KeyFind(S(c.time), &hint), c.index);
        EXPECT_EQ(hint, c.hint);
    }
    int hint = 1;  // a backward walk ends on the lower key
    EXPECT_EQ(curve.KeyFind(S(0.5), &hint), 0.5);
    EXPECT_EQ(hint, 0);
}

// The curve is the line from (0, 0) to (1, 1), so inside the keys the value equals the time in
// seconds and each expected number shows which time was really read. Repetition at -0.25 reads
// -0.25 + 1 = 0.75. Mirroring at 1.25 reads 2 - 1.25 = 0.75, while its second period at 2.25 runs
// forward again and reads 0.25.
TEST_F(KFCurveEvaluateTest, ExtrapolationTable) {
    const int kPre = 0, kPost = 1;
    // A count of 0 repeats nothing and -1 has no limit. Beyond the counted periods the end value
    // holds, so Repetition with count 1 gives 1 at time 2.5. KeepSlope with count 1 stops climbing
    // one period after the last key, which gives 2 at time 3.
    const struct {
        int side, mode, count;
        double time;
        float expected;
    } kCases[] = {
        {kPre, kKFCurveExtrapolationConstant, 0, -0.5, 0.0f},
        {kPost, kKFCurveExtrapolationConstant, 0, 1.5, 1.0f},
        {kPre, kKFCurveExtrapolationRepetition, 0, -0.25, 0.0f},
        {kPost, kKFCurveExtrapolationRepetition, 0, 1.25, 1.0f},
        {kPre, kKFCurveExtrapolationRepetition, 1, -0.25, 0.75f},
        {kPre, kKFCurveExtrapolationRepetition, 1, -1.5, 0.0f},
        {kPost, kKFCurveExtrapolationRepetition, 1, 1.25, 0.25f},
        {kPost, kKFCurveExtrapolationRepetition, 1, 2.5, 1.0f},
        {kPost, kKFCurveExtrapolationMirrorRepetition, 2, 1.25, 0.75f},
        {kPost, kKFCurveExtrapolationMirrorRepetition, 2, 2.25, 0.25f},
        {kPost, kKFCurveExtrapolationMirrorRepetition, 2, 3.5, 1.0f},
        {kPre, kKFCurveExtrapolationMirrorRepetition, 2, -0.25, 0.25f},
        {kPre, kKFCurveExtrapolationMirrorRepetition, 2, -1.25, 0.75f},
        {kPost, kKFCurveExtrapolationKeepSlope, -1, 3.0, 3.0f},
        {kPost, kKFCurveExtrapolationKeepSlope, 1, 3.0, 2.0f},
        {kPre, kKFCurveExtrapolationKeepSlope, 1, -0.5, -0.5f},
        {kPre, kKFCurveExtrapolationKeepSlope, 1, -3.0, -1.0f},
        {kPre, 0, 2, -0.5, 0.0f},  // an unknown mode reads as Constant
        {kPost, 7, 2, 1.5, 1.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "side " << c.side << " mode " << c.mode << " count " << c.count
                                          << " time " << c.time);
        KFCurve curve;
        AddEvaluatedKey(curve, 0.0, 0.0f, kKFCurveInterpolationLinear);
        AddEvaluatedKey(curve, 1.0, 1.0f, kKFCurveInterpolationLinear);
        // Only the side under test is changed; the other keeps the setting of a new curve.
        if (c.side == kPre) {
            curve.SetPreExtrapolation(c.mode);
            curve.SetPreExtrapolationCount(c.count);
        } else {
            curve.SetPostExtrapolation(c.mode);
            curve.SetPostExtrapolationCount(c.count);
        }
        EXPECT_EQ(curve.Evaluate(S(c.time)), c.expected);
    }
}

// Without keys the curve's own value is returned for both a time and an index. With one key the
// period between first and last key is zero long, so repeating, mirroring and slope modes must all
// fall back to the key's value, even with the unlimited count -1.
TEST_F(KFCurveEvaluateTest, EmptyAndOneKeyCurves) {
    KFCurve curve;
    curve.SetValue(7.0f);
    EXPECT_EQ(curve.Evaluate(S(3.0)), 7.0f);
    EXPECT_EQ(curve.EvaluateIndex(0.5), 7.0f);
    AddEvaluatedKey(curve, 1.0, 4.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    for (int mode : {kKFCurveExtrapolationRepetition, kKFCurveExtrapolationMirrorRepetition,
                     kKFCurveExtrapolationKeepSlope}) {
        SCOPED_TRACE(mode);
        curve.SetPreExtrapolation(mode);
        curve.SetPostExtrapolation(mode);
        curve.SetPreExtrapolationCount(-1);
        curve.SetPostExtrapolationCount(-1);
        for (double t : {-5.0, 1.0, 5.0}) EXPECT_EQ(curve.Evaluate(S(t)), 4.0f);
    }
}

// Both keys are one second apart with values 2 and 5. With flat slopes the value at a quarter is 2
// + 3 * (3/16 - 2/64) = 2.46875. Slopes 6 and -6 each add 6 / 8 = 0.75 at the middle, which lifts
// 3.5 to 5.
TEST_F(KFCurveEvaluateTest, InterpolationTable) {
    const struct {
        const char* name;
        uint32_t interpolation, mode;
        float right, nextLeft;
        double time;
        float expected;
    } kCases[] = {
        {"constant", kKFCurveInterpolationConstant, 0, 0, 0, 0.5, 2.0f},
        {"constant-next", kKFCurveInterpolationConstant, kKFCurveConstantNext, 0, 0, 0.5, 5.0f},
        {"linear", kKFCurveInterpolationLinear, 0, 0, 0, 0.25, 2.75f},
        {"user flat", kKFCurveInterpolationCubic, kKFCurveTangentUser, 0, 0, 0.5, 3.5f},
        {"user flat quarter", kKFCurveInterpolationCubic, kKFCurveTangentUser, 0, 0, 0.25, 2.46875f},
        {"user bump", kKFCurveInterpolationCubic, kKFCurveTangentUser, 6, -6, 0.5, 5.0f},
        {"at a key", kKFCurveInterpolationCubic, kKFCurveTangentUser, 6, -6, 1.0, 5.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KFCurve curve;
        // The first key alone shapes the segment, since it holds the interpolation, its right
        // slope and the left slope of the second key. The second key gets the same data but starts
        // no segment.
        AddEvaluatedKey(curve, 0.0, 2.0f, c.interpolation, c.mode, c.right, c.nextLeft);
        AddEvaluatedKey(curve, 1.0, 5.0f, c.interpolation, c.mode, c.right, c.nextLeft);
        EXPECT_EQ(curve.Evaluate(S(c.time)), c.expected);
    }
}

// The uneven spacing of 1 and 2 seconds separates the two auto formulas. With time independence
// the slope at the middle key is the chord across both neighbours, (1 - 0) / 3. Without it the
// slope is the mean of the two segment slopes, (1 + 0) / 2.
TEST_F(KFCurveEvaluateTest, AutoTangentsFollowTheirModifiers) {
    KFCurve curve;
    AddEvaluatedKey(curve, 0.0, 0.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    AddEvaluatedKey(curve, 1.0, 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    AddEvaluatedKey(curve, 3.0, 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    // Adding an Auto key also sets the time independence bit, which is why the expected mode has
    // both. Passing true exposes the modifier bits.
    ASSERT_EQ(curve.KeyGetTangentMode(1, true), kKFCurveTangentAuto | kKFCurveGenericTimeIndependent);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 1.0f / 3.0f);
    // With true as the last argument the mode is written as given, which drops the time
    // independence bit.
    curve.KeySetTangentMode(1, kKFCurveTangentAuto, true);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), 0.5f);
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 0.5f);
    // Bias 100 gives the outgoing chord, -100 the incoming one.
    curve.KeySetDataFloat(1, 0, 100.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), 0.0f);
    curve.KeySetDataFloat(1, 0, -100.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), 1.0f);
}

// The middle key has the same value as the one before it, and its plain auto slope is (3 - 1) / 2
// = 1. Clamping flattens both sides of an Auto key, but for AutoBreak just the side that faces the
// equal neighbour, so the right side stays at 1.
TEST_F(KFCurveEvaluateTest, ClampFlattensAtEqualNeighbours) {
    const struct {
        uint32_t mode;
        float left, right;
    } kCases[] = {{kKFCurveTangentAuto | kKFCurveGenericClamp, 0.0f, 0.0f},
                  {kKFCurveTangentAutoBreak | kKFCurveGenericClamp, 0.0f, 1.0f},
                  {kKFCurveTangentAuto, 1.0f, 1.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        KFCurve curve;
        AddEvaluatedKey(curve, 0.0, 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser);
        AddEvaluatedKey(curve, 1.0, 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
        AddEvaluatedKey(curve, 2.0, 3.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser);
        curve.KeySetTangentMode(1, c.mode, true);
        EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), c.left);
        EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), c.right);
    }
}

// The segment slopes around the middle key are 1 and 2 and the chord across both is 1.5. The
// smallest of 3 * 1, 1.5 and 3 * 2 is the chord, so the limit does not bite here. The outer keys
// must be exactly flat on the side facing the curve.
TEST_F(KFCurveEvaluateTest, ProgressiveClampIsFlatAtTheEnds) {
    KFCurve curve;
    const uint32_t mode = kKFCurveTangentAuto | kKFCurveGenericClampProgressive;
    AddEvaluatedKey(curve, 0.0, 0.0f, kKFCurveInterpolationCubic, mode);
    AddEvaluatedKey(curve, 1.0, 1.0f, kKFCurveInterpolationCubic, mode);
    AddEvaluatedKey(curve, 2.0, 3.0f, kKFCurveInterpolationCubic, mode);
    // Written again with true so that each key holds exactly this mode and not the extra bit that
    // adding an Auto key brings.
    for (int k = 0; k < 3; ++k) curve.KeySetTangentMode(k, mode, true);
    EXPECT_EQ(curve.KeyGetRightDerivative(0), 0.0f);
    EXPECT_EQ(curve.KeyGetLeftDerivative(2), 0.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), 1.5f);  // min(3 Lp, Ch, 3 Rn)
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 1.5f);
}

// The segment slopes around the Tcb key are 1 and 2, so with zero parameters both of its sides get
// 1.5. The key added later at 3 seconds has just the incoming segment, whose slope is (2 - 3) / 1
// = -1, and both sides must take that.
TEST_F(KFCurveEvaluateTest, TcbWithZeroParametersGivesTheMeanSlope) {
    KFCurve curve;
    AddEvaluatedKey(curve, 0.0, 0.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser);
    KFCurveKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.SetTcb(S(1.0), 1.0f);
    curve.KeyAdd(key.mTime, key);
    AddEvaluatedKey(curve, 2.0, 3.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(1), 1.5f);
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 1.5f);
    // The left-from-right option on a last Tcb key must not loop forever.
    key.SetTcb(S(3.0), 2.0f);
    curve.KeyAdd(key.mTime, key);
    KFCurveSetTcbLeftFromRight(true);
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(3), -1.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetRightDerivative(3), -1.0f);
    // The option is set by a free function and not on the curve, so it is turned off again before
    // other tests run.
    KFCurveSetTcbLeftFromRight(false);
}

// AutoBiasRight() and AutoBiasLeft() must recover the bias from the slope it produced, over small
// and large values of both signs. The segment slopes around key 1 are 1 and 3. The same bias of
// 100 gives the outgoing 3 on the right side but the incoming 1 on the left.
TEST_F(KFCurveEvaluateTest, AutoBiasInvertsTheAutoSlopeOnBothBranches) {
    KFCurve curve;
    AddEvaluatedKey(curve, 0.0, 0.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    AddEvaluatedKey(curve, 1.0, 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    AddEvaluatedKey(curve, 2.0, 4.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    for (float bias : {-900.0f, -600.0f, -250.0f, 0.0f, 80.0f, 499.0f, 650.0f, 1000.0f}) {
        SCOPED_TRACE(bias);
        EXPECT_NEAR(curve.AutoBiasRight(1, curve.AutoSlopeRight(1, bias)), bias, 0.05f);
        EXPECT_NEAR(curve.AutoBiasLeft(1, curve.AutoSlopeLeft(1, bias)), bias, 0.05f);
    }
    EXPECT_FLOAT_EQ(curve.AutoSlopeRight(1, 100.0f), 3.0f);
    EXPECT_FLOAT_EQ(curve.AutoSlopeLeft(1, 100.0f), 1.0f);
}

// When both weights are one third, the time control points lie at 0, 1/3, 2/3 and 1, so time is
// linear in the curve parameter and the weighted segment becomes the ordinary cubic. The two
// evaluation paths must therefore agree up to rounding. The fixed seed makes a failure repeatable.
TEST_F(KFCurveEvaluateTest, WeightedThirdsMatchTheUnweightedSegment) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-5.0f, 5.0f);
    for (int round = 0; round < 20; ++round) {
        KFCurve plain, weighted;
        const float v0 = value(random), v1 = value(random), r = value(random), l = value(random);
        AddEvaluatedKey(plain, 0.0, v0, kKFCurveInterpolationCubic, kKFCurveTangentUser, r, l);
        AddEvaluatedKey(plain, 0.7, v1, kKFCurveInterpolationCubic, kKFCurveTangentUser, r, l);
        AddEvaluatedKey(weighted, 0.0, v0, kKFCurveInterpolationCubic, kKFCurveTangentUser, r, l);
        AddEvaluatedKey(weighted, 0.7, v1, kKFCurveInterpolationCubic, kKFCurveTangentUser, r, l);
        weighted.KeySetRightWeight(0, 1.0f / 3.0f);
        weighted.KeySetLeftWeight(1, 1.0f / 3.0f);
        // Makes sure that setting a weight really turned the weighted flag on. Otherwise both
        // curves would take the same path and the comparison would prove nothing.
        ASSERT_TRUE(weighted.KeyIsRightWeighted(0));
        for (int i = 1; i < 10; ++i) {
            const FbxTime t = S(0.07 * i);
            // The tolerance grows with the value because float rounding error does.
            EXPECT_NEAR(weighted.Evaluate(t), plain.Evaluate(t), 2e-5f * (1.0f + std::fabs(plain.Evaluate(t))));
        }
    }
}

// The first segment starts and ends at 0 with slopes 3 and -3, which makes it 3s - 3s*s. Its slope
// 3 - 6s is zero at the middle, where the value is 0.75. The second segment is a straight line of
// slope 3, so it has no extremum, and neither has the segment index 5 past the end.
TEST_F(KFCurveEvaluateTest, DerivativesHandlesAndExtremaOfASegment) {
    KFCurve curve;
    AddEvaluatedKey(curve, 0.0, 0.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 3.0f, -3.0f);
    AddEvaluatedKey(curve, 1.0, 0.0f, kKFCurveInterpolationLinear);
    AddEvaluatedKey(curve, 2.0, 3.0f, kKFCurveInterpolationLinear);
    FbxTime times[2];
    float values[2];
    ASSERT_EQ(curve.SegmentExtrema(0, times, values), 1);
    EXPECT_EQ(times[0], S(0.5));
    EXPECT_EQ(values[0], 0.75f);
    EXPECT_EQ(curve.SegmentExtremaTimes(1, times), 0);
    EXPECT_EQ(curve.SegmentExtrema(5, times, values), 0);
    EXPECT_FLOAT_EQ(curve.EvaluateLeftDerivative(S(0.5)), 0.0f);
    EXPECT_FLOAT_EQ(curve.EvaluateLeftDerivative(S(1.5)), 3.0f);
    // Key 1 is a corner: the left query reads the end of the cubic, 3 - 6 = -3, and the right
    // query reads the start of the line. Outside the keys the constant extrapolation has slope 0.
    EXPECT_FLOAT_EQ(curve.EvaluateLeftDerivative(S(1.0)), -3.0f);
    EXPECT_FLOAT_EQ(curve.EvaluateRightDerivative(S(1.0)), 3.0f);
    EXPECT_EQ(curve.EvaluateRightDerivative(S(-1.0)), 0.0f);
    EXPECT_EQ(curve.EvaluateLeftDerivative(S(9.0)), 0.0f);
    // These are control point values a third of the segment away from the key: 0 + 3 / 3 on the
    // right of key 0 and 0 - (-3) / 3 on the left of key 1. The last key has no outgoing segment,
    // and the expected 3 equals its own value.
    EXPECT_FLOAT_EQ(curve.KeyGetRightBezierTangent(0), 1.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetLeftBezierTangent(1), 1.0f);
    EXPECT_EQ(curve.KeyGetRightBezierTangent(2), 3.0f);
    // Indices outside the keys are held to the first and last key values.
    EXPECT_EQ(curve.EvaluateIndex(-4.0), 0.0f);
    EXPECT_EQ(curve.EvaluateIndex(99.0), 3.0f);
    // A cached value is served until an edit resets it.
    EXPECT_EQ(curve.EvaluateCached(S(1.5)), 1.5f);
    EXPECT_TRUE(curve.CacheIsValid());
    curve.KeySetValue(2, 5.0f);
    EXPECT_FALSE(curve.CacheIsValid());
    EXPECT_EQ(curve.EvaluateCached(S(1.5)), 2.5f);
}

// ---- an obviously correct evaluator to compare with -----------------------------

struct SlowKey {
    // Times are in ticks, with kSecond ticks to one second.
    int64_t time;
    double value;
    uint32_t interpolation;
    bool constantNext;
    // Slopes in value per second. nextLeft belongs to the left side of the following key but is
    // kept here, as in the curve's own keys.
    double right, nextLeft;
    bool rightWeighted, nextLeftWeighted;
    // Lengths of the two handles as fractions of the segment's duration. They count only when the
    // matching flag above is set; otherwise one third is used.
    double rightWeight, nextLeftWeight;
};

// Reference model for a curve with at least two keys in strictly rising time order. Evaluate()
// maps any time into the key range and Inside() computes the value there.
struct SlowCurve {
    std::vector<SlowKey> keys;
    // A count of -1 means without limit.
    int pre = 1, preCount = 0, post = 1, postCount = 0;

    // Needs a time that is not before the first key. Evaluate() guarantees this by folding outside
    // times into the key range first.
    double Inside(int64_t t) const {
        const int n = static_cast<int>(keys.size());
        // Also keeps the search below from reading past the last key, since it then always meets a
        // later key to stop at.
        if (t >= keys[n - 1].time) return keys[n - 1].value;
        int i = 0;
        while (keys[i + 1].time <= t) ++i;
        const SlowKey& a = keys[i];
        const SlowKey& b = keys[i + 1];
        // The span is in seconds because the slopes are per second, while s is the plain fraction
        // of the segment from 0 to 1.
        const double span = static_cast<double>(b.time - a.time) / kSecond;
        const double s = static_cast<double>(t - a.time) / static_cast<double>(b.time - a.time);
        if (a.interpolation == kKFCurveInterpolationConstant) return a.constantNext ? b.value : a.value;
        if (a.interpolation == kKFCurveInterpolationLinear) return a.value + (b.value - a.value) * s;
        if (!a.rightWeighted && !a.nextLeftWeighted) {
            // Cubic Hermite with the two slopes.
            const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
            const double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
            return h00 * a.value + h10 * span * a.right + h01 * b.value + h11 * span * a.nextLeft;
        }
        // A side without a weight gets the handle length of an ordinary cubic, so one weighted
        // side is enough to need the general form.
        const double wr = a.rightWeighted ? a.rightWeight : 1.0 / 3.0;
        const double wl = a.nextLeftWeighted ? a.nextLeftWeight : 1.0 / 3.0;
        auto bernstein = [](double p0, double p1, double p2, double p3, double u) {
            const double v = 1 - u;
            return v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
        };
        // The time control points are 0, wr, 1 - wl and 1. With weights between 0 and 1 this
        // profile never falls, so the parameter that reaches s can be found by halving. Sixty
        // halvings narrow it to about the limit of a double.
        double low = 0, high = 1;  // the time profile rises: bisect it
        for (int step = 0; step < 60; ++step) {
            const double mid = (low + high) / 2;
            (bernstein(0, wr, 1 - wl, 1, mid) < s ? low : high) = mid;
        }
        const double u = (low + high) / 2;
        // Each inner control point is the key value moved along its slope for the handle's
        // duration. Slope 3, one second and weight 1/3 move it by 1. The left handle runs
        // backwards in time, hence the minus sign.
        return bernstein(a.value, a.value + a.right * span * wr, b.value - a.nextLeft * span * wl, b.value, u);
    }

    // Slope at the start of the first segment, which KeepSlope continues before the keys. A
    // constant segment gives 0.
    double FirstSlope() const {
        const SlowKey& a = keys[0];
        if (a.interpolation == kKFCurveInterpolationLinear)
            return (keys[1].value - a.value) / (static_cast<double>(keys[1].time - a.time) / kSecond);
        return a.interpolation == kKFCurveInterpolationCubic ? a.right : 0.0;
    }

    // The last segment is described by the second to last key, so its interpolation and nextLeft
    // are used and the last key gives just its value and time.
    double LastSlope() const {
        const int n = static_cast<int>(keys.size());
        const SlowKey& p = keys[n - 2];
        if (p.interpolation == kKFCurveInterpolationLinear)
            return (keys[n - 1].value - p.value) / (static_cast<double>(keys[n - 1].time - p.time) / kSecond);
        return p.interpolation == kKFCurveInterpolationCubic ? p.nextLeft : 0.0;
    }

    double Evaluate(int64_t t) const {
        const int64_t t0 = keys.front().time, tl = keys.back().time, period = tl - t0;
        if (t < t0) {
            if (pre == kKFCurveExtrapolationKeepSlope) {
                // Limits the distance to preCount periods; a count of 0 leaves the value at the
                // first key. For a count of -1 this result is ignored and the time itself is used.
                const int64_t reach = std::max<int64_t>(t, t0 - period * preCount);
                return keys[0].value + FirstSlope() * static_cast<double>((preCount == -1 ? t : reach) - t0) / kSecond;
            }
            if (pre == kKFCurveExtrapolationConstant) return keys[0].value;
            // Finds which period before the keys holds t, counting from 1. With t0 = 0 and a
            // period of 100, t = -125 gives m = 2.
            int m = 1;
            while (t < t0 - m * period) ++m;
            if (preCount != -1 && m > preCount) return keys[0].value;
            // Repeated periods and even mirrored ones run forward, so the time is just shifted:
            // -125 + 200 = 75.
            if (pre == kKFCurveExtrapolationRepetition || m % 2 == 0) return Inside(t + m * period);
            // Odd mirrored periods run backwards. With the same numbers t = -25 maps to 25, and t
            // = -225 with m = 3 maps to 225 - 200 = 25.
            return Inside(2 * t0 - t - (m - 1) * period);
        }
        if (t > tl) {
            if (post == kKFCurveExtrapolationKeepSlope) {
                const int64_t reach = std::min<int64_t>(t, tl + period * postCount);
                return keys.back().value + LastSlope() * static_cast<double>((postCount == -1 ? t : reach) - tl) / kSecond;
            }
            if (post == kKFCurveExtrapolationConstant) return keys.back().value;
            // A time exactly on a boundary belongs to the earlier period, so it reads the last
            // key's value and not the first one's. With tl = 100 and a period of 100, t = 200
            // gives m = 1 and maps to 100.
            int m = 1;
            while (t > tl + m * period) ++m;
            if (postCount != -1 && m > postCount) return keys.back().value;
            if (post == kKFCurveExtrapolationRepetition || m % 2 == 0) return Inside(t - m * period);
            return Inside(2 * tl - t + (m - 1) * period);
        }
        return Inside(t);
    }
};

// Draws 200 curves that mix all the interpolation kinds, weights and extrapolation modes, and
// samples each at 60 times. The seed is fixed, so a round number in a failure message leads back
// to the same curve. Adding or moving a random draw changes every later curve.
TEST_F(KFCurveEvaluateTest, RandomCurvesMatchTheSlowEvaluator) {
    std::mt19937_64 random(20240518);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int kModes[] = {kKFCurveExtrapolationConstant, kKFCurveExtrapolationRepetition,
                          kKFCurveExtrapolationMirrorRepetition, kKFCurveExtrapolationKeepSlope};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        KFCurve curve;
        SlowCurve slow;
        const int count = 2 + static_cast<int>(unit(random) * 7);
        int64_t time = static_cast<int64_t>((unit(random) - 0.5) * 4 * kSecond);
        for (int i = 0; i < count; ++i) {
            SlowKey k{};
            k.time = time;
            // Rounded to float first, so the reference works with exactly the number that the key
            // stores. The slopes below are treated the same way.
            k.value = static_cast<float>((unit(random) - 0.5) * 10);
            // 0 is constant, 1 is linear and 2 to 4 are cubic. Kind 3 has a right weight and kind
            // 4 has both; kind 2 has no right weight and now and then a next left one.
            const int kind = static_cast<int>(unit(random) * 5);
            KFCurveKey key;
            std::memset(static_cast<void*>(&key), 0, sizeof(key));
            if (kind == 0) {
                k.interpolation = kKFCurveInterpolationConstant;
                k.constantNext = unit(random) < 0.5;
                key.Set(FbxTime(time), static_cast<float>(k.value), k.interpolation,
                        k.constantNext ? kKFCurveConstantNext : 0u);
            } else if (kind == 1) {
                k.interpolation = kKFCurveInterpolationLinear;
                key.Set(FbxTime(time), static_cast<float>(k.value), k.interpolation, 0);
            } else {
                k.interpolation = kKFCurveInterpolationCubic;
                k.right = static_cast<float>((unit(random) - 0.5) * 8);
                k.nextLeft = static_cast<float>((unit(random) - 0.5) * 8);
                const float wr = static_cast<float>(0.05 + unit(random) * 0.8);
                const float wl = static_cast<float>(0.05 + unit(random) * 0.8);
                uint32_t weighted = 0;
                if (kind >= 3) weighted |= kKFCurveWeightedRight;
                if (kind == 4 || (kind == 2 && unit(random) < 0.3)) weighted |= kKFCurveWeightedNextLeft;
                key.Set(FbxTime(time), static_cast<float>(k.value), k.interpolation, kKFCurveTangentUser,
                        static_cast<float>(k.right), static_cast<float>(k.nextLeft), weighted, wr, wl);
                k.rightWeighted = (weighted & kKFCurveWeightedRight) && i < count - 1;
                k.nextLeftWeighted = (weighted & kKFCurveWeightedNextLeft) != 0;
                // Keys store weights as whole numbers of 1/9999, cut off and not rounded, so the
                // reference has to use the same reduced value. A weight of 0.5 becomes 4999 /
                // 9999.
                k.rightWeight = static_cast<int>(wr * 9999.0f) / 9999.0;
                k.nextLeftWeight = static_cast<int>(wl * 9999.0f) / 9999.0;
            }
            ASSERT_GE(curve.KeyAdd(key.mTime, key), 0);
            slow.keys.push_back(k);
            // Steps of 0.1 to 1.1 seconds keep the times strictly rising, so no segment has zero
            // length to divide by.
            time += static_cast<int64_t>((0.1 + unit(random)) * kSecond);
        }
        slow.pre = kModes[static_cast<int>(unit(random) * 4)];
        slow.post = kModes[static_cast<int>(unit(random) * 4)];
        // Gives -1 to 2, which covers unlimited, none and a few repetitions.
        slow.preCount = static_cast<int>(unit(random) * 4) - 1;
        slow.postCount = static_cast<int>(unit(random) * 4) - 1;
        curve.SetPreExtrapolation(slow.pre);
        curve.SetPreExtrapolationCount(slow.preCount);
        curve.SetPostExtrapolation(slow.post);
        curve.SetPostExtrapolationCount(slow.postCount);
        const int64_t first = slow.keys.front().time, last = slow.keys.back().time;
        const int64_t period = last - first;
        for (int sample = 0; sample < 60; ++sample) {
            // The range runs from four periods before the first key to four periods after the
            // last, so it goes past the largest count of 2 on both sides.
            const int64_t t = first - 4 * period + static_cast<int64_t>(unit(random) * 9 * period);
            const double expected = slow.Evaluate(t);
            // The allowance scales with the result because an unlimited KeepSlope can carry the
            // value far from the keys.
            EXPECT_NEAR(curve.Evaluate(FbxTime(t)), expected, 2e-3 * (1.0 + std::fabs(expected))) << "t " << t;
        }
    }
}

}  // namespace
}  // namespace orvan
