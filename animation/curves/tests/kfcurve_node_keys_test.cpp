/*
 * Covers the keys of curve node trees: copying, counting, searching, adding, removing and
 * replacing them, with and without layers. Random models from fixed seeds are used where a copy
 * must evaluate exactly like its source, and small hand-made key sets where the answer can be read
 * off. Many calls look only at the node's own channels unless a flag adds the layers, and several
 * checks compare the two results. The last test makes allocations fail one after another to show
 * that a copy is either complete or absent.
 */
#include "animation/curves/kfcurve_node.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "animation/curves/tests/kfcurve_node_test_util.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

using testing::AddKey;
using testing::GiveCurve;
using testing::MakeChannels;
using testing::S;
using KFCurveNodeKeysTest = testing::KFCurveNodeTest;

// Returns the raw integer times, so that keys can be compared exactly, without rounding through
// seconds.
std::vector<int64_t> KeyTimes(const KFCurve* curve) {
    std::vector<int64_t> times;
    for (int i = 0; i < curve->KeyGetCount(); ++i) times.push_back(curve->KeyGetTime(i).Get());
    return times;
}

// Random keys on every channel curve: times on a 1/30 s grid in [0, 4] s.
void RandomKeys(KFCurveNode* node, std::mt19937& random, uint32_t interpolation) {
    std::uniform_int_distribution<int> frame(0, 120);
    std::uniform_real_distribution<float> value(-180.0f, 180.0f);
    // The same frame can be drawn twice on a channel, so callers should not count on eight
    // distinct key times per curve.
    for (int c = 0; c < node->GetCount(); ++c)
        for (int k = 0; k < 8; ++k) AddKey(node->Get(c)->GetCurve(), frame(random) / 30.0, value(random), interpolation);
}

// A model with translation (two layers), rotation (quaternion slerp) and scaling.
KFCurveNode* MakeModel(std::mt19937& random) {
    // The order of adding fixes the child indices used by the tests: 0 translation, 1 rotation, 2
    // scaling, nine values in all. The generator is shared, so reordering the key calls below
    // changes all the keys that follow.
    KFCurveNode* root = KFCurveNodeCreate("Model", nullptr);
    KFCurveNode* t = MakeChannels("Lcl Translation", "T");
    KFCurveNode* r = MakeChannels("Lcl Rotation", "R");
    KFCurveNode* s = MakeChannels("Lcl Scaling", "S");
    root->Add(t);
    root->Add(r);
    root->Add(s);
    RandomKeys(t, random, kKFCurveInterpolationCubic);
    RandomKeys(r, random, kKFCurveInterpolationLinear);
    RandomKeys(s, random, kKFCurveInterpolationCubic);
    r->SetQuaternionMode(kKFCurveNodeQuaternionSlerp);
    RandomKeys(t->CreateLayer(1), random, kKFCurveInterpolationCubic);
    RandomKeys(s->CreateLayer(3), random, kKFCurveInterpolationLinear);
    return root;
}

TEST_F(KFCurveNodeKeysTest, CopiedTreesEvaluateAlike) {
    std::mt19937 random(19);
    KFCurveNode* model = MakeModel(random);
    // The unbounded start and stop make the span cover all keys. Of the three copies, this one
    // also brings the layer chains.
    KFCurveNode* withLayers = model->CopySpanWithLayers(kKFCurveUnboundedStart, kKFCurveUnboundedStop);
    KFCurveNode* clone = model->Copy();
    KFCurveNode* instance = model->Copy(true);
    ASSERT_NE(withLayers, nullptr);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(clone->KeyGetCount(true), model->KeyGetCount(true));
    // An instance shares the identity of its source and points back to it, child by child.
    EXPECT_EQ(instance->Get(1)->GetIdentity(), model->Get(1)->GetIdentity());
    EXPECT_EQ(instance->Get(1)->GetReference(), model->Get(1));
    EXPECT_EQ(clone->Get(0)->GetNextLayer(), nullptr);  // cloning leaves layer chains behind
    ASSERT_NE(withLayers->Get(2)->GetNextLayer(), nullptr);
    // The copied layer keeps its id 3, although it is the only layer above the base.
    EXPECT_EQ(withLayers->Get(2)->GetNextLayer()->GetLayerId(), 3);
    EXPECT_EQ(withLayers->Get(2)->GetNextLayer()->GetFlags(), model->Get(2)->GetNextLayer()->GetFlags());

    // Reaches one second beyond the key range on both sides, so the values before the first key
    // and after the last are compared too.
    std::uniform_real_distribution<double> when(-1.0, 5.0);
    for (int i = 0; i < 50; ++i) {
        const FbxTime time = S(when(random));
        SCOPED_TRACE(time.Get());
        double a[9], b[9], c[9], d[9];
        EXPECT_EQ(model->Evaluate(a, time) - a, 9);
        EXPECT_EQ(withLayers->Evaluate(b, time) - b, 9);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(a[k], b[k]) << k;
        // The clone has no layers, so it is compared through EvaluateCurves, which leaves out the
        // model's layers as well. Evaluate would add them on the model's side only.
        model->EvaluateCurves(c, time);
        EXPECT_EQ(clone->EvaluateCurves(d, time) - d, 9);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(c[k], d[k]) << k;
    }
    KFCurveNodeDestroy(model);
    KFCurveNodeDestroy(withLayers);
    KFCurveNodeDestroy(clone);
    KFCurveNodeDestroy(instance);
}

TEST_F(KFCurveNodeKeysTest, RemoveBetweenKeepsExactlyTheKeysOutside) {
    std::mt19937 random(7);
    KFCurveNode* node = MakeChannels("Lcl Translation", "T");
    RandomKeys(node, random, kKFCurveInterpolationCubic);
    std::vector<std::vector<int64_t>> expected;
    const FbxTime start = S(1.0), stop = S(2.5);
    AddKey(node->Get(0)->GetCurve(), 1.0, 5.0f);  // keys on both bounds stay
    AddKey(node->Get(0)->GetCurve(), 2.5, 5.0f);
    for (int c = 0; c < 3; ++c) {
        std::vector<int64_t> outside;
        // The expected times are collected before the removal, from the keys really present. The
        // span is open: keys at exactly 1.0 s or 2.5 s count as outside.
        for (int64_t t : KeyTimes(node->Get(c)->GetCurve()))
            if (t <= start.Get() || t >= stop.Get()) outside.push_back(t);
        expected.push_back(outside);
    }
    node->KeyRemoveBetween(start, stop);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(KeyTimes(node->Get(c)->GetCurve()), expected[static_cast<size_t>(c)]) << c;
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeKeysTest, KeyTimesAndCounts) {
    KFCurveNode* node = MakeChannels("Lcl Translation", "T");
    int curves, keys, lowest, highest;
    // Three channels without keys still count as three curves, with 0 as the lowest number of
    // keys.
    node->GetKeyStats(curves, keys, lowest, highest);
    EXPECT_EQ(curves, 3);
    EXPECT_EQ(lowest, 0);
    KFCurveNode* bare = KFCurveNodeCreate("Bare", nullptr);
    bare->GetKeyStats(curves, keys, lowest, highest);
    EXPECT_EQ(curves, 0);
    EXPECT_EQ(keys, 0);
    // With no curve at all, the lowest and highest counts stay at the limits of int, so a caller
    // must check the curve count before using them.
    EXPECT_EQ(lowest, INT_MAX);
    EXPECT_EQ(highest, INT_MIN);
    EXPECT_EQ(bare->GetFirstKeyTime(), kKFCurveUnboundedStart);
    EXPECT_EQ(bare->GetLastKeyTime(), kKFCurveUnboundedStop);
    KFCurveNodeDestroy(bare);

    for (double t : {0.0, 1.0, 2.0}) AddKey(node->Get(0)->GetCurve(), t, 1.0f);
    for (double t : {0.5, 3.0}) AddKey(node->Get(2)->GetCurve(), t, 2.0f);
    // The only key on y lies in layer 1 at 5 s. It is therefore missing from the plain count of 3
    // + 0 + 2 = 5 and appears in the count with layers, 6.
    AddKey(node->CreateLayer(1)->Get(1)->GetCurve(), 5.0, 0.0f);
    node->GetKeyStats(curves, keys, lowest, highest);
    EXPECT_EQ(keys, 5);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 3);
    EXPECT_EQ(node->KeyGetCount(), 5);
    EXPECT_EQ(node->KeyGetCount(true), 6);
    // The count for a child includes its layers: y has no key in the base but one in layer 1.
    EXPECT_EQ(node->KeyGetCountOfChild(1), 1);

    // A mask has one byte per channel, and a nonzero byte selects the channel.
    const uint8_t xOnly[3] = {1, 0, 0};
    const struct {
        const char* what;
        FbxTime got, expected;
    } kCases[] = {
        {"first", node->GetFirstKeyTime(), S(0.0)},
        {"last", node->GetLastKeyTime(), S(3.0)},
        {"last with layers", node->GetLastKeyTime(nullptr, true), S(5.0)},
        {"last of x", node->GetLastKeyTime(xOnly), S(2.0)},
        {"next at a key", node->GetNextKeyTime(S(1.0)), S(2.0)},
        {"next between", node->GetNextKeyTime(S(0.2)), S(0.5)},
        {"next at the last key", node->GetNextKeyTime(S(3.0)), S(3.0)},
        {"next with layers", node->GetNextKeyTime(S(3.0), nullptr, true), S(5.0)},
        {"previous at a key", node->GetPreviousKeyTime(S(1.0)), S(0.5)},
        {"previous before all", node->GetPreviousKeyTime(S(0.0)), S(0.0)},
        {"previous after all", node->GetPreviousKeyTime(S(9.0)), S(3.0)},
    };
    // The searches are strict, so a key at the asked time is not its own neighbour: from 1.0 s the
    // next key is at 2.0 s and the previous one at 0.5 s. If there is no key in that direction,
    // the asked time comes back.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    // The bounds start out reversed, so correct results can only come from the call. The stop of 5
    // s shows that layers are included.
    FbxTime start = S(10.0), stop = S(-10.0);
    EXPECT_TRUE(node->GetKeyInterval(start, stop));
    EXPECT_EQ(start, S(0.0));
    EXPECT_EQ(stop, S(5.0));
    start = S(-1.0);
    stop = S(1.0);
    // The union only widens the interval: the start of -1 s stays because the first key is later,
    // and the stop grows from 1 s to 5 s.
    EXPECT_TRUE(node->UnionKeyInterval(start, stop));
    EXPECT_EQ(start, S(-1.0));
    EXPECT_EQ(stop, S(5.0));
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeKeysTest, CountKeysAtMatchesWithinTolerance) {
    KFCurveNode* node = MakeChannels("Vector", "V");
    // Each channel has keys at 0, 1 and 2 s whose value is the channel number, so a value range
    // can single out channels.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) AddKey(node->Get(c)->GetCurve(), k, static_cast<float>(c));
    const uint8_t none[3] = {0, 0, 0};
    const uint8_t firstTwo[3] = {1, 1, 0};
    const struct {
        const char* what;
        double seconds;
        const uint8_t* mask;
        double tolerance, lowest, highest;
        int expected;
    } kCases[] = {
        {"exact", 1.0, nullptr, 0.0, -10.0, 10.0, 2},
        {"between keys", 1.05, nullptr, 0.0, -10.0, 10.0, 0},
        {"within tolerance", 1.05, nullptr, 0.1, -10.0, 10.0, 2},
        {"outside tolerance", 1.2, nullptr, 0.1, -10.0, 10.0, 0},
        {"some values in range", 1.0, nullptr, 0.0, 0.5, 10.0, 1},
        {"mask of the two in range", 1.0, firstTwo, 0.0, -1.0, 1.0, 2},
        {"mask selects nothing", 1.05, none, 0.0, -10.0, 10.0, 2},
        {"after the keys", 9.0, nullptr, 0.6, -10.0, 10.0, 0},
    };
    // The result is a grade, not a number of keys: 2 if all the selected channels match, 1 if some
    // do and 0 if none does. A lower bound of 0.5 shuts out channel 0 and gives 1. The bounds are
    // inclusive, as value 1 passes with a highest of 1, and a mask that selects nothing gives 2.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(node->CountKeysAt(S(c.seconds), nullptr, c.mask, c.tolerance, c.lowest, c.highest), c.expected);
    }
    // The keys at 1 s are 0.04 s away, within the tolerance of 0.1. One goes from each of the two
    // selected channels, 9 - 2 = 7, and a second call finds nothing and returns false.
    EXPECT_TRUE(node->DeleteKeysAt(S(1.04), firstTwo, 0.1));
    EXPECT_EQ(node->KeyGetCount(), 7);
    EXPECT_EQ(node->Get(2)->GetCurve()->KeyGetCount(), 3);
    EXPECT_FALSE(node->DeleteKeysAt(S(1.04), firstTwo, 0.1));
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeKeysTest, AddingAndAppendingKeys) {
    KFCurveNode* node = MakeChannels("Lcl Rotation", "R");
    const double first[3] = {0.0, 0.0, 350.0};
    // KeyAdd reads one value per channel and returns the position after the last one read. On a
    // rotation node the new keys are cubic with automatic tangents.
    EXPECT_EQ(node->KeyAdd(S(1.0), first), first + 3);
    const KFCurve* z = node->Get(2)->GetCurve();
    ASSERT_EQ(z->KeyGetCount(), 1);
    EXPECT_EQ(z->KeyGetInterpolation(0), kKFCurveInterpolationCubic);
    EXPECT_EQ(z->KeyGetTangentMode(0), kKFCurveTangentAuto);
    EXPECT_EQ(z->KeyGetValue(0), 350.0f);

    const double next[3] = {0.0, 0.0, 10.0};
    EXPECT_EQ(node->KeyAppendFast(S(1.0), next), next + 3);  // not after the last key
    EXPECT_EQ(z->KeyGetCount(), 1);
    node->KeyAppendFast(S(2.0), next, true);  // kept next to the previous angles
    ASSERT_EQ(z->KeyGetCount(), 2);
    // 10 degrees is stored as 370, the equal angle closest to the previous 350, so the curve turns
    // by 20 degrees and not back by 340. Without the flag, the next key keeps the plain 10.
    EXPECT_EQ(z->KeyGetValue(1), 370.0f);
    node->KeyAppendFast(S(3.0), next, false);
    EXPECT_EQ(z->KeyGetValue(2), 10.0f);

    const double defaults[3] = {1.0, 2.0, 3.0};
    EXPECT_EQ(node->SetDefaultValues(defaults), defaults + 3);
    double read[3];
    EXPECT_EQ(node->GetDefaultValues(read) - read, 3);
    EXPECT_EQ(read[1], 2.0);
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeKeysTest, CopyFromCopiesOrStealsCurves) {
    KFCurveNode* source = MakeChannels("Vector", "V");
    AddKey(source->Get(0)->GetCurve(), 1.0, 4.0f);
    KFCurveNode* copy = MakeChannels("Vector", "V");
    copy->CopyFrom(source);
    EXPECT_EQ(copy->Get(0)->GetCurve()->KeyGetCount(), 1);
    EXPECT_NE(copy->Get(0)->GetCurve(), source->Get(0)->GetCurve());
    KFCurveNode* thief = KFCurveNodeCreateFromDataType(FbxGetDataTypeFromName("Vector"), "V");
    // The pointer has to be saved before the transfer, because the source channel holds null
    // afterwards.
    const KFCurve* taken = source->Get(0)->GetCurve();
    // Stealing moves the curve itself instead of copying its keys. The thief then holds the same
    // curve object, and the source must not be asked for that channel's keys any more.
    thief->CopyFrom(source, true);
    EXPECT_EQ(thief->Get(0)->GetCurve(), taken);
    EXPECT_EQ(source->Get(0)->GetCurve(), nullptr);
    KFCurveNodeDestroy(source);
    KFCurveNodeDestroy(copy);
    KFCurveNodeDestroy(thief);
}

TEST_F(KFCurveNodeKeysTest, ReplaceTakesTheSourceSpan) {
    KFCurveNode* node = MakeChannels("Lcl Translation", "T");
    KFCurveNode* source = MakeChannels("Lcl Translation", "T");
    for (int c = 0; c < 3; ++c) {
        for (double t : {0.0, 1.0, 2.0, 3.0}) AddKey(node->Get(c)->GetCurve(), t, 1.0f);
        for (double t : {1.5, 2.5}) AddKey(source->Get(c)->GetCurve(), t, 7.0f);
    }
    // The node's key at 2.0 s lies inside the span and disappears, while the source keys at 1.5
    // and 2.5 s with value 7 take its place. Without a source the call reports failure.
    EXPECT_TRUE(node->Replace(source, S(1.2), S(2.8)));
    EXPECT_FALSE(node->Replace(nullptr, S(1.2), S(2.8)));
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const KFCurve* curve = node->Get(c)->GetCurve();
        const std::vector<int64_t> times = KeyTimes(curve);
        EXPECT_NE(std::find(times.begin(), times.end(), S(1.5).Get()), times.end());
        EXPECT_EQ(std::find(times.begin(), times.end(), S(2.0).Get()), times.end());
        EXPECT_NEAR(curve->Evaluate(S(2.5)), 7.0, 1e-5);
    }
    KFCurveNodeDestroy(node);
    KFCurveNodeDestroy(source);
}

TEST_F(KFCurveNodeKeysTest, ReplacedRotationsContinueTheAngles) {
    KFCurveNode* node = MakeChannels("Lcl Rotation", "R");
    KFCurveNode* source = MakeChannels("Lcl Rotation", "R");
    for (int c = 0; c < 3; ++c) {
        // Only z turns. It reaches 350 at 1 s and holds it until 5 s, while the source holds 10
        // across the span to be replaced.
        const float turn = c == 2 ? 350.0f : 0.0f;
        AddKey(node->Get(c)->GetCurve(), 0.0, 0.0f);
        AddKey(node->Get(c)->GetCurve(), 1.0, turn);
        AddKey(node->Get(c)->GetCurve(), 5.0, turn);
        AddKey(source->Get(c)->GetCurve(), 2.0, c == 2 ? 10.0f : 0.0f);
        AddKey(source->Get(c)->GetCurve(), 3.0, c == 2 ? 10.0f : 0.0f);
    }
    EXPECT_TRUE(node->Replace(source, S(1.5), S(3.5)));
    const KFCurve* z = node->Get(2)->GetCurve();
    EXPECT_NEAR(z->Evaluate(S(2.5)), 370.0, 1e-4);  // 10 degrees reached the short way from 350
    // Halfway between 0 at 0 s and 350 at 1 s the curve gives 175, so the shift by a full turn has
    // not reached the earlier keys.
    EXPECT_NEAR(z->Evaluate(S(0.5)), 175.0, 1e-4);  // keys before the span are left alone
    EXPECT_NEAR(node->Get(0)->GetCurve()->Evaluate(S(2.5)), 0.0, 1e-6);
    KFCurveNodeDestroy(node);
    KFCurveNodeDestroy(source);
}

TEST_F(KFCurveNodeKeysTest, CopiesFailCleanlyWhenMemoryRunsOut) {
    std::mt19937 random(3);
    KFCurveNode* model = MakeModel(random);
    // The block pool keeps a freed block in reserve, which would count as live.
    ASSERT_TRUE(KFCurveGetKeyBlockPool()->SetReserve(0));
    testing::CountingAllocator counter;
    // Each round lets one later allocation fail, and the loop ends with the first round in which
    // no failure was triggered. That round must produce a copy.
    for (long n = 1;; ++n) {
        const long before = counter.Live();
        counter.FailAt(n);
        KFCurveNode* copy = model->CopySpanWithLayers(kKFCurveUnboundedStart, kKFCurveUnboundedStop);
        const bool injected = counter.Injected();
        // Failure is switched off before the copy is evaluated and destroyed, so the checks
        // themselves cannot run into it.
        counter.FailAt(0);
        if (copy) {  // whatever survived a failure is a whole copy
            double a[9], b[9];
            model->Evaluate(a, S(1.3));
            copy->Evaluate(b, S(1.3));
            for (int k = 0; k < 9; ++k) EXPECT_EQ(a[k], b[k]) << "request " << n << " value " << k;
            KFCurveNodeDestroy(copy);
        }
        // Holds for both outcomes: a failed copy must have released its parts, and a finished one
        // was destroyed just above.
        EXPECT_EQ(counter.Live(), before) << "request " << n;
        if (!injected) {
            EXPECT_NE(copy, nullptr);
            break;
        }
    }
    KFCurveNodeDestroy(model);
    // The block pool is shared beyond this test, so its reserve is set to 1 again for the code
    // that runs later.
    KFCurveGetKeyBlockPool()->SetReserve(1);
}

}  // namespace
}  // namespace orvan
