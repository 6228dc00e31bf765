/*
 * Exercises how a curve node splits a wanted global value between its layers and how it holds such
 * a value as a candidate until it is read, keyed or restored. Each test builds a node with
 * MakeChannels, changes it through its channel curves or candidate calls, and compares what comes
 * back from evaluation, the caches or the layer chain. The candidate state moves from set to
 * distributed when the candidate is read back, so the order of calls in a test is part of what it
 * checks. Destroying the base node at the end finishes each test.
 */
#include "animation/curves/kfcurve_node.h"

#include <gtest/gtest.h>

#include <vector>

#include "animation/curves/tests/kfcurve_node_test_util.h"
#include "core/affine_matrix.h"
#include "nodes/rotation_order.h"

namespace orvan {
namespace {

using testing::AddKey;
using testing::MakeChannels;
using testing::S;

class KFCurveNodeCandidateTest : public testing::KFCurveNodeTest {
protected:
    // Writes one constant per channel as the curve's own value, without adding keys. The vector
    // must hold at least GetCount() entries, and each double is narrowed to float on the way in.
    static void SetConstants(KFCurveNode* layer, const std::vector<double>& values) {
        for (int i = 0; i < layer->GetCount(); ++i)
            layer->Get(i)->GetCurve()->SetValue(static_cast<float>(values[static_cast<size_t>(i)]));
    }
    static std::vector<double> Evaluate(KFCurveNode* node, double seconds) {
        // Eight slots are enough for the three-channel nodes evaluated here, but a 16-channel
        // matrix node would not fit. The returned end pointer tells how many values were written,
        // and the buffer is cut to that.
        std::vector<double> out(8, -999.0);
        const double* end = node->Evaluate(out.data(), S(seconds));
        out.resize(static_cast<size_t>(end - out.data()));
        return out;
    }
    static std::vector<int> LayerIds(const KFCurveNode* node) {
        std::vector<int> ids;
        for (; node; node = node->GetNextLayer()) ids.push_back(node->GetLayerId());
        return ids;
    }
};

TEST_F(KFCurveNodeCandidateTest, LocalValuesMakeTheChainGiveTheGlobalValue) {
    const struct {
        const char* type;
        std::vector<double> other;
        std::vector<double> global;
        std::vector<double> local;  // empty: checked through the combination only
    } kCases[] = {
        {"Lcl Translation", {2, 2, 2}, {5, 5, 5}, {3, 3, 3}},
        {"Lcl Scaling", {2, 2, 2}, {5, 5, 5}, {2.5, 2.5, 2.5}},
        {"Lcl Rotation", {30, 0, 10}, {40, 20, -15}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        // Layer 1 holds the other value; the base layer's local value is asked.
        KFCurveNode* node = MakeChannels(c.type, "N");
        KFCurveNode* layer = node->CreateLayer(1);
        ASSERT_NE(layer, nullptr);
        SetConstants(layer, c.other);
        std::vector<double> local(8, 0.0);
        // For translation the base must supply 5 - 2 = 3, and for scaling 5 / 2 = 2.5. The
        // returned pointer lies three values past the start of the buffer.
        EXPECT_EQ(node->LocalValueFromGlobal(local.data(), c.global.data(), S(0.5), 0) - local.data(), 3);
        local.resize(3);
        if (!c.local.empty()) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(local[i], c.local[i], 1e-9);
        }
        // Feeding the local value back into the base closes the loop: layer 0 combined with layer
        // 1 must give the global value again. The curves hold floats, so the check after this
        // allows 1e-6 instead of 1e-9.
        SetConstants(node, local);
        const std::vector<double> combined = Evaluate(node, 0.5);
        ASSERT_EQ(combined.size(), 3u);
        // Different Euler triples can describe the same rotation, so the rotation case compares
        // matrices rather than angles.
        if (c.local.empty()) {
            FbxAffineMatrix expected, actual;
            expected.SetR(FbxVector4(c.global[0], c.global[1], c.global[2], 0));
            actual.SetR(FbxVector4(combined[0], combined[1], combined[2], 0));
            EXPECT_FALSE(expected.Differs(actual));
        } else {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(combined[i], c.global[i], 1e-6);
        }
        KFCurveNodeDestroy(node);
    }
}

TEST_F(KFCurveNodeCandidateTest, UnkeyedChannelsTakeTheCandidateAsDefault) {
    KFCurveNode* node = MakeChannels("Lcl Translation", "T");
    // Only the third channel gets keys, running from 1 to 3 over one second. At 0.5 s it gives 2,
    // well away from the candidate 6, which shows which of the two was used.
    AddKey(node->Get(2)->GetCurve(), 0.0, 1.0f);
    AddKey(node->Get(2)->GetCurve(), 1.0, 3.0f);
    const double global[3] = {4, 5, 6};
    EXPECT_EQ(node->CandidateSet(S(0.5), global) - global, 3);
    EXPECT_EQ(node->GetCandidateState(), kKFCurveNodeCandidateSet);
    for (double t : {0.0, 0.5, 7.0}) {
        const std::vector<double> values = Evaluate(node, t);
        EXPECT_DOUBLE_EQ(values[0], 4.0);
        EXPECT_DOUBLE_EQ(values[1], 5.0);
    }
    EXPECT_NEAR(Evaluate(node, 0.5)[2], 2.0, 1e-6);  // a keyed channel keeps its keys

    // Reading the candidate back distributes it into the base layer.
    std::vector<double> back(3, 0.0);
    FbxTime time;
    ASSERT_NE(node->CandidateGet(back.data(), time, 0), nullptr);
    EXPECT_EQ(time, S(0.5));
    EXPECT_EQ(back, std::vector<double>({4, 5, 6}));
    EXPECT_EQ(node->GetCandidateState(), kKFCurveNodeCandidateDistributed);

    // Keying turns the candidate into keys at its time; the 64-bit setting
    // reaches no curve.
    int index = -2;
    EXPECT_TRUE(node->CandidateKey(&index, 0, nullptr, false, kKFCurveInterpolationLinear, 0, 0, false, kKFCurveNoTime,
                                   INT64_C(0x123456789)));
    // The new key at 0.5 s falls between the keys at 0 and 1 s of the third channel, hence index
    // 1. The first two channels had no keys, and the first holds just the new one.
    EXPECT_EQ(index, 1);
    EXPECT_NEAR(node->Get(2)->GetCurve()->Evaluate(S(0.5)), 6.0, 1e-6);
    EXPECT_EQ(node->Get(0)->GetCurve()->KeyGetCount(), 1);
    EXPECT_FALSE(node->IsCacheValid());
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeCandidateTest, KeyingWithoutAnyTimeKeysNothing) {
    KFCurveNode* node = MakeChannels("Lcl Translation", "T");
    // Starting from 5 shows that -1 is really written. Success here does not mean that a key was
    // made.
    int index = 5;
    EXPECT_TRUE(node->CandidateKey(&index, 0, nullptr, false, kKFCurveInterpolationLinear, 0, 0, false));
    EXPECT_TRUE(node->CandidateKey(&index, 0, nullptr, true, kKFCurveInterpolationLinear, 0, 0, false));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(node->KeyGetCount(true), 0);
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeCandidateTest, LayerCandidatesGoIntoTheirPlaceInTheChain) {
    KFCurveNode* node = MakeChannels("Lcl Translation", "T");
    ASSERT_NE(node->CreateLayer(1), nullptr);
    // Leaves a gap at id 2, so that the candidate call below has to create that layer and link it
    // between 1 and 3.
    KFCurveNode* three = node->GetNextLayer()->CreateLayer(3);
    ASSERT_NE(three, nullptr);
    const double values[3] = {1, 2, 3};
    EXPECT_EQ(node->CandidateSetLayer(S(1), values, 2) - values, 3);
    EXPECT_EQ(LayerIds(node), std::vector<int>({0, 1, 2, 3}));
    const KFCurveNode* two = node->GetNextLayer()->GetNextLayer();
    // The candidate sits in the curve's cache together with its time, not in a key.
    EXPECT_EQ(two->Get(1)->GetCurve()->CacheGetValue(), 2.0f);
    EXPECT_EQ(two->Get(1)->GetCurve()->CacheGetTime(), S(1));
    EXPECT_EQ(Evaluate(node, 1.0), std::vector<double>({1, 2, 3}));  // unkeyed: the default too
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeCandidateTest, SnapshotsSaveEveryChannelAndPruneLaterLayers) {
    KFCurveNode* node = MakeChannels("Matrix", "M");
    ASSERT_EQ(node->GetCount(), 16);
    std::vector<double> global(16);
    // Halves are exact in float, so the restored values can be compared for equality.
    for (int i = 0; i < 16; ++i) global[static_cast<size_t>(i)] = i + 0.5;
    node->CandidateSet(S(2), global.data());
    KFCurveNodeCacheSnapshot* snapshot = KFCurveNodeCacheSnapshotCreate();
    ASSERT_NE(snapshot, nullptr);
    ASSERT_TRUE(node->SaveCaches(snapshot));
    EXPECT_EQ(snapshot->mChildren.GetCount(), 16);

    // Wipes the caches, overwrites the channel values and adds layer 4, so anything that matches
    // afterwards must come from the snapshot. Layer 4 did not exist when the snapshot was saved,
    // so restoring removes it.
    node->ResetCaches(0, true);
    for (int i = 0; i < 16; ++i) node->Get(i)->GetCurve()->SetValue(-1.0f);
    ASSERT_NE(node->CreateLayer(4), nullptr);
    node->RestoreCaches(snapshot, true);
    EXPECT_EQ(LayerIds(node), std::vector<int>({0}));
    EXPECT_EQ(node->GetCandidateState(), kKFCurveNodeCandidateSet);
    ASSERT_TRUE(node->IsCacheValid());
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(node->GetCacheValues()[i], i + 0.5);
        EXPECT_EQ(node->Get(i)->GetCurve()->GetValue(), static_cast<float>(i + 0.5));
    }
    KFCurveNodeCacheSnapshotDestroy(snapshot);
    KFCurveNodeDestroy(node);
}

}  // namespace
}  // namespace orvan
