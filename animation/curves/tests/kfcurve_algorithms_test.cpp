/*
 * Checks the free functions that work on whole curves: comparing, summarising, resampling,
 * splicing, converting, and setting the interpolation over a node tree. The source curves are
 * mostly simple ramps, so an expected value follows directly from a key's time. Times are compared
 * in seconds with a small tolerance. The engine must be started before a curve is made, and the
 * curves must be gone before it is released; the fixture sees to both.
 */
#include "animation/curves/kfcurve_algorithms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/curves/kfcurve_engine.h"
#include "animation/curves/kfcurve_node.h"
#include "io/status.h"
#include "animation/curves/tests/kfcurve_node_test_util.h"

namespace orvan {
namespace {

using testing::kSecond;

using testing::S;

// Owns the curves made by Curve(), so a test can create them inline and must not destroy them
// itself.
class KFCurveAlgorithmsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFCurveEngineInit()); }
    void TearDown() override {
        // The curves go first: they are engine objects and must not outlive the engine's release.
        for (KFCurve* curve : mCurves) KFCurveDestroy(curve);
        KFCurveEngineRelease();
    }
    // Builds a curve from pairs of seconds and value, Linear unless told otherwise. An empty list
    // gives a curve without keys, used as an output or to compare default values.
    KFCurve* Curve(std::initializer_list<std::pair<double, float>> keys,
                   uint32_t interpolation = kKFCurveInterpolationLinear, uint32_t mode = 0) {
        KFCurve* curve = KFCurveCreate();
        mCurves.push_back(curve);
        for (const auto& k : keys) {
            KFCurveKey key;
            key.Set(S(k.first), k.second, interpolation, mode);
            curve->KeyAdd(key.mTime, key);
        }
        return curve;
    }
    static std::vector<double> Times(const KFCurve* curve) {
        std::vector<double> times;
        for (int i = 0; i < curve->KeyGetCount(); ++i) times.push_back(curve->KeyGetTime(i).GetSecondDouble());
        return times;
    }
    static void ExpectTimes(const KFCurve* curve, const std::vector<double>& expected) {
        const std::vector<double> times = Times(curve);
        // A wrong key count ends this helper only, since a fatal assertion returns from the
        // function it stands in; the calling test goes on.
        ASSERT_EQ(times.size(), expected.size());
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 1e-9) << "key " << i;
    }

    std::vector<KFCurve*> mCurves;
};

TEST_F(KFCurveAlgorithmsTest, EqualityLooksAtDefaultsValuesAndTangentWords) {
    KFCurve* a = Curve({});
    KFCurve* b = Curve({});
    a->SetValue(1.0f);
    EXPECT_FALSE(KFCurveIsEqual(a, b));  // defaults differ, no keys
    b->SetValue(1.0f);
    EXPECT_TRUE(KFCurveIsEqual(a, b));

    KFCurve* tcb1 = Curve({});
    KFCurve* tcb2 = Curve({});
    KFCurveKey key;
    // Both curves get the same time, value and first two TCB numbers, so a comparison that skipped
    // the last tangent word would call them equal.
    key.SetTcb(S(0), 1.0f, 0.0f, 0.0f, 0.25f);
    tcb1->KeyAdd(key.mTime, key);
    key.SetTcb(S(0), 1.0f, 0.0f, 0.0f, 0.5f);
    tcb2->KeyAdd(key.mTime, key);
    EXPECT_FALSE(KFCurveIsEqual(tcb1, tcb2));  // only the bias differs
    EXPECT_TRUE(KFCurveIsEqual(tcb1, tcb1));
    EXPECT_FALSE(KFCurveIsEqual(Curve({{0, 1}}), Curve({{0, 1}}, kKFCurveInterpolationConstant)));
    EXPECT_FALSE(KFCurveIsEqual(nullptr, a));
}

// The collectors OR the kinds they meet into one bit set and remember whether there was more than
// one.
TEST_F(KFCurveAlgorithmsTest, CollectorsSummariseKindsAndTheMixedFlag) {
    KFCurve* curve = Curve({{0, 0}, {1, 1}, {2, 2}});
    KFCurveKey cubic;
    cubic.Set(S(3), 3.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser);
    curve->KeyAdd(cubic.mTime, cubic);
    int bits = 0;
    FbxStatus status;
    ASSERT_TRUE(KFCurveCollectInterpolation(bits, curve, &status));
    // Linear is 4 and Cubic is 8, which together make 0xC.
    EXPECT_EQ(bits, 0xC);
    EXPECT_TRUE(KFCurveIsMixed());
    // KFCurveIsMixed takes no curve: it reports on the latest collection. A collection that fails
    // for lack of keys must therefore reset the flag, which was true just before.
    EXPECT_FALSE(KFCurveCollectTangentMode(bits, Curve({}), &status));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorString(), "No keys");
    EXPECT_FALSE(KFCurveIsMixed());

    KFCurveKeyTypeCounts counts;
    ASSERT_TRUE(KFCurveCountKeysByType(curve, counts));
    EXPECT_EQ(counts.mLinear, 3);
    EXPECT_EQ(counts.mCubicUser, 1);
    EXPECT_EQ(counts.mConstant + counts.mCubicAuto + counts.mCubicTcb, 0);
}

// A step of 0.3 s over one second ends at 0.9 s. With includeStop a further key is put at 1.0 s,
// although that last gap is just 0.1 s.
TEST_F(KFCurveAlgorithmsTest, ResamplingPlacesKeysEveryPeriodWithTheSourceValues) {
    KFCurve* source = Curve({{0, 0}, {1, 10}});
    const struct { bool includeStop; std::vector<double> times; } kCases[] = {
        {false, {0, 0.3, 0.6, 0.9}}, {true, {0, 0.3, 0.6, 0.9, 1.0}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.includeStop);
        // The output starts with a key at 5 s, outside the span. It must be gone afterwards:
        // resampling replaces the whole output.
        KFCurve* out = Curve({{5, 5}});
        ASSERT_TRUE(KFCurveResample(source, out, S(0), S(1), S(0.3), kKFCurveInterpolationCubic, kKFCurveTangentAuto,
                                    c.includeStop));
        ExpectTimes(out, c.times);
        for (int i = 0; i < out->KeyGetCount(); ++i) {
            EXPECT_NEAR(out->KeyGetValue(i), 10.0 * c.times[i], 1e-5);
            EXPECT_EQ(out->KeyGetInterpolation(i), kKFCurveInterpolationCubic);
        }
    }
    // Kinds kept from the source: Linear keys stay Linear.
    KFCurve* kept = Curve({});
    ASSERT_TRUE(KFCurveResampleKeepTangents(source, kept, S(0), S(1), S(0.5), true));
    ExpectTimes(kept, {0, 0.5, 1.0});
    EXPECT_EQ(kept->KeyGetInterpolation(1), kKFCurveInterpolationLinear);

    // Refused: reversed span, no period, and a count past INT_MAX (one tick over a day).
    KFCurve* untouched = Curve({{5, 5}});
    EXPECT_FALSE(KFCurveResample(source, untouched, S(1), S(0), S(0.1), kKFCurveInterpolationCubic, 0, true));
    EXPECT_FALSE(KFCurveResample(source, untouched, S(0), S(1), FbxTime(0), kKFCurveInterpolationCubic, 0, true));
    EXPECT_FALSE(KFCurveResampleKeepTangents(source, untouched, S(0), S(86400), FbxTime(1), true));
    // A refused call leaves its output as it was, so the key at 5 s is still there.
    ExpectTimes(untouched, {5});
}

// Between 1 s and 2 s a step of 0.5 s adds a key at 1.5 s. The keys at 0 and 3 s lie outside the
// span and stay.
TEST_F(KFCurveAlgorithmsTest, ResampleSpanReplacesOnlyTheSpan) {
    KFCurve* curve = Curve({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    EXPECT_TRUE(KFCurveResampleSpan(curve, S(0.5), S(1), S(2), false));
    ExpectTimes(curve, {0, 1, 1.5, 2, 3});
    EXPECT_NEAR(curve->KeyGetValue(2), 1.5, 1e-6);
    // A period of zero is refused, as it could never reach the end of the span.
    EXPECT_FALSE(KFCurveResampleSpan(curve, FbxTime(0), S(1), S(2), false));
}

TEST_F(KFCurveAlgorithmsTest, InsertionSplicesTheInsertedKeysIntoTheBase) {
    KFCurve* base = Curve({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    KFCurve* inserted = Curve({{1.5, 10}, {2.5, 20}});
    KFCurve* out = Curve({});
    ASSERT_TRUE(KFCurveInsertCurve(base, inserted, out));
    // The inserted keys cover 1.5 s to 2.5 s, so the base key at 2 s falls inside that span and
    // goes, while its neighbours at 1 and 3 s stay.
    ExpectTimes(out, {0, 1, 1.5, 2.5, 3, 4});
    EXPECT_EQ(out->KeyGetValue(3), 20.0f);
    // Into the base itself, with keys at the same times replaced.
    KFCurve* sameTimes = Curve({{1, 7}, {3, 9}});
    // The base is also the output here. The span's ends count as inside, so the base keys at 1, 2
    // and 3 s make way for the two new ones.
    ASSERT_TRUE(KFCurveInsertCurve(base, sameTimes, base));
    ExpectTimes(base, {0, 1, 3, 4});
    EXPECT_EQ(base->KeyGetValue(1), 7.0f);

    KFCurve* covering = Curve({{-1, 5}, {9, 6}});
    // Nothing of the base lies outside -1 s to 9 s, so the result is the inserted curve alone.
    ASSERT_TRUE(KFCurveInsertCurve(base, covering, out));
    EXPECT_TRUE(KFCurveIsEqual(out, covering));
}

// A segment of another kind cannot be carried over key by key, so it is sampled every 0.25 s: two
// Linear keys become five Cubic ones on the same line.
TEST_F(KFCurveAlgorithmsTest, ConversionSamplesSegmentsOfAnotherKind) {
    KFCurve* source = Curve({{0, 0}, {1, 4}});
    KFCurve* out = Curve({});
    ASSERT_EQ(KFCurveConvertInterpolation(source, out, kKFCurveInterpolationCubic, kKFCurveTangentAuto, S(0.25)), out);
    ExpectTimes(out, {0, 0.25, 0.5, 0.75, 1});
    for (int i = 0; i < out->KeyGetCount(); ++i) {
        EXPECT_NEAR(out->KeyGetValue(i), 4.0 * out->KeyGetTime(i).GetSecondDouble(), 1e-5);
        EXPECT_EQ(out->KeyGetInterpolation(i), kKFCurveInterpolationCubic);
    }
    // Cubic Auto keys become User keys one for one, keeping their slopes.
    KFCurve* autoKeys = Curve({{0, 0}, {1, 1}, {2, 0}}, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    KFCurve* user = Curve({});
    ASSERT_NE(KFCurveConvertInterpolation(autoKeys, user, kKFCurveInterpolationCubic, kKFCurveTangentUser, S(0.1)),
              nullptr);
    // The keys were Cubic already, so the period of 0.1 s adds none.
    ExpectTimes(user, {0, 1, 2});
    EXPECT_EQ(user->KeyGetTangentMode(0), kKFCurveTangentUser);
    EXPECT_NEAR(user->KeyGetRightDerivative(0), autoKeys->KeyGetRightDerivative(0), 1e-5);
    EXPECT_EQ(KFCurveConvertInterpolation(source, out, kKFCurveInterpolationCubic, 0, FbxTime(0)), nullptr);
}

// The setter starts at the root and must reach the curves of both children. It returns the node it
// was given.
TEST_F(KFCurveAlgorithmsTest, NodeInterpolationIsSetOverTheWholeTree) {
    KFCurveNode* node = KFCurveNodeCreate("R", nullptr);
    ASSERT_NE(node, nullptr);
    for (const char* name : {"X", "Y"}) {
        KFCurveNode* child = node->FindOrCreateChild(name);
        ASSERT_NE(child, nullptr);
        KFCurveKey key;
        key.Set(S(0), 1.0f, kKFCurveInterpolationLinear, 0);
        child->GetCurve()->KeyAdd(key.mTime, key);
    }
    EXPECT_EQ(KFCurveNodeSetInterpolationRecursive(kKFCurveInterpolationCubic, kKFCurveTangentAuto, node), node);
    for (int i = 0; i < 2; ++i) {
        const KFCurve* curve = node->Get(i)->GetCurve();
        EXPECT_EQ(curve->KeyGetInterpolation(0), kKFCurveInterpolationCubic);
        // Reading the mode with its modifiers shows that a Cubic key given Auto also gets the
        // time-independent bit.
        EXPECT_EQ(curve->KeyGetTangentMode(0, true), kKFCurveTangentAuto | kKFCurveGenericTimeIndependent);
    }
    // The tree is not in the fixture's list, so it is destroyed here, before TearDown releases the
    // engine.
    KFCurveNodeDestroy(node);
}

}  // namespace
}  // namespace orvan
