/*
 * Checks what a curve node returns when it is evaluated: how layers combine for each layer type,
 * how a time warp shifts the time, and when cached values answer instead of the curves. Most tests
 * put constants into the base and its layers, so the expected result can be worked out by hand.
 * The helpers find the number of values from the end pointer that evaluation returns. Layer chain
 * editing is covered as well, since the order and presence of layers decide the result. Cached
 * evaluation leaves state in the node, so the later steps of a test depend on the earlier ones.
 */
#include "animation/curves/kfcurve_node.h"

#include <gtest/gtest.h>

#include <vector>

#include "animation/curves/tests/kfcurve_node_test_util.h"
#include "core/affine_matrix.h"
#include "nodes/rotation_order.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

using testing::GiveCurve;
using testing::MakeChannels;
using testing::S;
using KFCurveNodeEvaluateTest = testing::KFCurveNodeTest;

// Sets every channel curve of the layer `layer` of `node` to a constant.
void SetConstants(KFCurveNode* layer, const std::vector<double>& values) {
    // A node without children carries its curve itself and takes just the first value. Otherwise
    // the vector needs one entry for each channel.
    KFCurveNode* target = layer->GetCount() ? layer : nullptr;
    if (!target) {
        layer->GetCurve()->SetValue(static_cast<float>(values[0]));
        return;
    }
    for (int i = 0; i < target->GetCount(); ++i) target->Get(i)->GetCurve()->SetValue(static_cast<float>(values[i]));
}

// Evaluates into a buffer with one spare slot and checks that exactly `count` values were written.
// With `caches` set, the node may answer from its cache and store the result there, while the
// default works from the curves.
std::vector<double> Evaluate(KFCurveNode* node, double seconds, int count, bool caches = false) {
    std::vector<double> out(static_cast<size_t>(count) + 1, -999.0);
    double* end = node->Evaluate(out.data(), S(seconds), nullptr, caches);
    EXPECT_EQ(end - out.data(), count);
    out.resize(static_cast<size_t>(count));
    return out;
}

// Compares rotations as 3x3 matrices, because several Euler triples can stand for one rotation.
// `order` must be the rotation order that produced the angles, or the rebuilt matrix would differ.
void ExpectSameRotation(const std::vector<double>& euler, const FbxAffineMatrix& expected, int order = 0) {
    FbxAffineMatrix got;
    FbxRotationOrder(order).EulerToMatrix(&got, FbxVector4(euler[0], euler[1], euler[2], 0.0));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.Get(r, c), expected.Get(r, c), 1e-9) << r << "," << c;
}

TEST_F(KFCurveNodeEvaluateTest, LayersCombineByLayerType) {
    const struct {
        const char* name;
        const char* type;
        int layerType;
        std::vector<double> base, layer, expected;
    } kCases[] = {
        {"scaling leaf", "Number", kKFCurveNodeLayerScaling, {3.0}, {2.0}, {6.0}},
        {"additive leaf", "Number", kKFCurveNodeLayerAdditive, {3.0}, {2.0}, {5.0}},
        {"none adds", "Number", kKFCurveNodeLayerNone, {3.0}, {-1.0}, {2.0}},
        {"scaling vector", "Lcl Scaling", kKFCurveNodeLayerScaling, {1.0, 2.0, 3.0}, {2.0, 0.5, -1.0}, {2.0, 1.0, -3.0}},
        {"additive vector", "Lcl Translation", kKFCurveNodeLayerAdditive, {1.0, 2.0, 3.0}, {10.0, 20.0, 30.0},
         {11.0, 22.0, 33.0}},
        {"above quaternion", "Vector", 5, {1.0, 2.0, 3.0}, {10.0, 20.0, 30.0}, {1.0, 2.0, 3.0}},
    };
    // With base 3 and layer 2, the scaling type gives 6 and the additive type 5, while the type
    // without a mode also adds: 3 + -1 = 2. With layer type 5 the upper layer has no effect and
    // the base values come back. All the numbers are exact in float, so equality holds.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KFCurveNode* node = MakeChannels(c.type, "N");
        node->SetLayerType(c.layerType);
        KFCurveNode* layer = node->CreateLayer(1);
        ASSERT_NE(layer, nullptr);
        SetConstants(node, c.base);
        SetConstants(layer, c.layer);
        EXPECT_EQ(Evaluate(node, 0.5, static_cast<int>(c.expected.size())), c.expected);
        KFCurveNodeDestroy(node);
    }
}

TEST_F(KFCurveNodeEvaluateTest, NewLayersHoldTheIdentity) {
    const struct {
        const char* type;
        int layerType;
        std::vector<double> identity;
    } kCases[] = {
        {"Lcl Scaling", kKFCurveNodeLayerScaling, {1.0, 1.0, 1.0}},
        {"Lcl Translation", kKFCurveNodeLayerAdditive, {0.0, 0.0, 0.0}},
        {"Lcl Rotation", kKFCurveNodeLayerRotation, {0.0, 0.0, 0.0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        KFCurveNode* node = MakeChannels(c.type, "N");
        // The layer type follows from the data type the node was made with; nothing sets it here.
        ASSERT_EQ(node->GetLayerType(), c.layerType);
        SetConstants(node, {4.0, 5.0, 6.0});
        KFCurveNode* layer = node->CreateLayer(2);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->GetLayerId(), 2);
        std::vector<double> defaults(3);
        layer->GetDefaultValues(defaults.data());
        EXPECT_EQ(defaults, c.identity);
        // A fresh layer must not change the result, so the base values 4, 5 and 6 return. Rotation
        // goes through matrices on the way, which is why a small tolerance is needed.
        std::vector<double> values = Evaluate(node, 1.0, 3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(values[static_cast<size_t>(i)], 4.0 + i, 1e-9);
        KFCurveNodeDestroy(node);
    }
}

TEST_F(KFCurveNodeEvaluateTest, RotationLayersCombineThroughMatrices) {
    for (int order : {0, 4}) {
        SCOPED_TRACE(order);
        KFCurveNode* node = MakeChannels("Lcl Rotation", "R");
        node->SetRotationOrder(order);
        KFCurveNode* layer = node->CreateLayer(1);
        ASSERT_NE(layer, nullptr);
        // Two turns of 90 degrees about Y make 180 degrees about Y. Euler extraction may write
        // that as (180, 0, 180) with either sign, hence the absolute values below.
        SetConstants(node, {0.0, 90.0, 0.0});
        SetConstants(layer, {0.0, 90.0, 0.0});
        const std::vector<double> values = Evaluate(node, 0.0, 3);
        if (order == 0) {  // the Euler form of the product, not the sum (0, 180, 0)
            EXPECT_NEAR(std::fabs(values[0]), 180.0, 1e-9);
            EXPECT_NEAR(values[1], 0.0, 1e-9);
            EXPECT_NEAR(std::fabs(values[2]), 180.0, 1e-9);
        }
        FbxAffineMatrix expected;
        // A turn about a single axis is the same rotation in every rotation order, so one expected
        // matrix serves both passes of the loop.
        expected.SetROnly(FbxVector4(0.0, 180.0, 0.0, 0.0));
        ExpectSameRotation(values, expected, order);
        KFCurveNodeDestroy(node);
    }
}

TEST_F(KFCurveNodeEvaluateTest, QuaternionLayersMultiply) {
    KFCurveNode* node = MakeChannels("Lcl Rotation", "Q");
    // Switching a rotation node to quaternion layering gives it four channels, x, y, z and w,
    // although evaluation still returns three Euler angles.
    node->SetLayerType(kKFCurveNodeLayerQuaternion);
    ASSERT_EQ(node->GetCount(), 4);
    KFCurveNode* layer = node->CreateLayer(1);
    ASSERT_NE(layer, nullptr);
    std::vector<double> identity(4);
    layer->GetDefaultValues(identity.data());
    EXPECT_EQ(identity, (std::vector<double>{0.0, 0.0, 0.0, 1.0}));
    // The two axes differ, so the product depends on the order of its factors and a swapped
    // multiplication would be noticed.
    const FbxQuaternion a(FbxVector4(1.0, 0.0, 0.0, 0.0), 40.0);
    const FbxQuaternion b(FbxVector4(0.0, 1.0, 1.0, 0.0), 70.0);
    SetConstants(node, {a[0], a[1], a[2], a[3]});
    SetConstants(layer, {b[0], b[1], b[2], b[3]});
    const std::vector<double> values = Evaluate(node, 0.0, 3);
    // The curves hold floats: build the expectation from what they hold.
    FbxQuaternion qa, qb;
    for (int i = 0; i < 4; ++i) {
        qa[i] = node->Get(i)->GetCurve()->GetValue();
        qb[i] = layer->Get(i)->GetCurve()->GetValue();
    }
    FbxAffineMatrix expected;
    // The base is the left factor and the layer the right one.
    expected.SetQ(qa.Product(qb));
    ExpectSameRotation(values, expected);
    // A cache hit answers the same Euler angles, not quaternion components.
    EXPECT_EQ(Evaluate(node, 0.0, 3, true), values);
    // The first cached call has filled the cache, so the next one is answered from it and must
    // give the same three angles.
    EXPECT_TRUE(node->IsCacheValid());
    EXPECT_EQ(Evaluate(node, 0.0, 3, true), values);
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeEvaluateTest, TimeWarpRemapsTime) {
    KFCurveNode* node = KFCurveNodeCreate("N", FbxGetDataTypeFromName("Number"));
    GiveCurve(node, {{0.0, 0.0f}, {4.0, 40.0f}});
    KFCurveNode* warp = KFCurveNodeCreate("Warp", FbxGetDataTypeFromName("TimeWarp"));
    // A warp curve with the constant 2 sends every time to 2 s. The node's ramp climbs 10 per
    // second, so each evaluation gives 20 whatever time is asked.
    GiveCurve(warp, {}, 2.0f);
    ASSERT_TRUE(node->SetTimeWarp(warp));
    for (double t : {0.0, 1.0, 3.5}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(Evaluate(node, t, 1)[0], 20.0, 1e-4);
    }
    std::vector<double> direct(1);
    // EvaluateCurves does not apply the warp: at 1 s the ramp itself gives 10.
    node->EvaluateCurves(direct.data(), S(1.0));
    EXPECT_NEAR(direct[0], 10.0, 1e-4);
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeEvaluateTest, CachesAnswerUntilReset) {
    KFCurveNode* node = MakeChannels("Lcl Translation", "T");
    for (int i = 0; i < 3; ++i) {
        KFCurve* curve = node->Get(i)->GetCurve();
        testing::AddKey(curve, 0.0, 0.0f);
        // Channel i climbs from 0 to 10 * (i + 1) within one second, so at 0.5 s the three
        // channels give 5, 10 and 15.
        testing::AddKey(curve, 1.0, 10.0f * (i + 1));
    }
    const std::vector<double> atHalf = Evaluate(node, 0.5, 3, true);
    EXPECT_EQ(atHalf, (std::vector<double>{5.0, 10.0, 15.0}));
    EXPECT_TRUE(node->IsCacheValid());
    EXPECT_EQ(node->GetCacheTime(), S(0.5));
    // The cache holds 0.5 s, so another time misses it, and the new values replace the old ones.
    EXPECT_EQ(Evaluate(node, 0.25, 3, true), (std::vector<double>{2.5, 5.0, 7.5}));
    // From here the cached values answer for any time: 0.75 s still gives the values of 0.25 s.
    // Only the call that passes false for caches reads the curves and gets 7.5, 15 and 22.5.
    node->SetCacheAnyTime(true);
    EXPECT_EQ(Evaluate(node, 0.75, 3, true), (std::vector<double>{2.5, 5.0, 7.5}));
    EXPECT_EQ(Evaluate(node, 0.75, 3, false), (std::vector<double>{7.5, 15.0, 22.5}));
    node->ResetCaches(0, true);
    EXPECT_FALSE(node->IsCacheValid());
    // The largest time marks an empty cache. GetCachedValues then returns the pointer it was
    // given, meaning no values.
    EXPECT_EQ(node->GetCacheTime(), FbxTime(INT64_MAX));
    std::vector<double> none(3, -1.0);
    EXPECT_EQ(node->GetCachedValues(none.data()), none.data());
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeEvaluateTest, DeepTreesAreEvaluatedButNotCached) {
    KFCurveNode* root = KFCurveNodeCreate("Model", nullptr);
    KFCurveNode* t = MakeChannels("Lcl Translation", "T");
    KFCurveNode* s = MakeChannels("Lcl Scaling", "S");
    root->Add(t);
    root->Add(s);
    SetConstants(t, {1.0, 2.0, 3.0});
    SetConstants(s, {4.0, 5.0, 6.0});
    const std::vector<double> expected{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    EXPECT_EQ(Evaluate(root, 0.0, 6, true), expected);
    // The root's children have channels of their own, so the root keeps no cache while its
    // translation child does. The repeated call must still return all six values, in the order the
    // children were added.
    EXPECT_FALSE(root->IsCacheValid());
    EXPECT_TRUE(t->IsCacheValid());
    EXPECT_EQ(Evaluate(root, 0.0, 6, true), expected);
    KFCurveNodeDestroy(root);
}

TEST_F(KFCurveNodeEvaluateTest, LayerChainManagement) {
    KFCurveNode* base = MakeChannels("Lcl Translation", "T");
    ASSERT_NE(base->GetLayer(1, true), nullptr);
    ASSERT_NE(base->GetLayer(5, true), nullptr);
    // Layer 3 is asked for last but has to be linked between 1 and 5, as the chain is sorted by
    // id.
    KFCurveNode* middle = base->GetLayer(3, true);
    ASSERT_NE(middle, nullptr);
    std::vector<int> ids;
    for (KFCurveNode* n = base; n; n = n->GetNextLayer()) ids.push_back(n->GetLayerId());
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 3, 5}));
    EXPECT_EQ(base->FindLayer(3), middle);
    EXPECT_EQ(base->FindLayer(4), nullptr);
    // The insert point is the layer after which a new id belongs: layer 3 for id 4, and nothing
    // for id 0, because no layer comes before the base.
    EXPECT_EQ(base->FindLayerInsertPoint(4), middle);
    EXPECT_EQ(base->FindLayerInsertPoint(0), nullptr);
    EXPECT_EQ(middle->GetBaseLayer(), base);

    SetConstants(base->FindLayer(1), {1.0, 1.0, 1.0});
    SetConstants(middle, {10.0, 10.0, 10.0});
    SetConstants(base->FindLayer(5), {100.0, 100.0, 100.0});
    // The base holds zeros, so the sum is 1 + 10 + 100. EvaluateLayer below reads one layer alone,
    // and for an id that is not in the chain it returns the start of the buffer.
    EXPECT_EQ(Evaluate(base, 0.0, 3), (std::vector<double>{111.0, 111.0, 111.0}));
    std::vector<double> one(3);
    EXPECT_EQ(base->EvaluateLayer(one.data(), S(0.0), 3) - one.data(), 3);
    EXPECT_EQ(one, (std::vector<double>{10.0, 10.0, 10.0}));
    EXPECT_EQ(base->EvaluateLayer(one.data(), S(0.0), 4), one.data());

    // The base layer cannot be removed this way, and the rest of the chain stays as it was.
    EXPECT_EQ(base->RemoveLayer(0), nullptr);
    EXPECT_EQ(base->GetNextLayer()->GetLayerId(), 1);
    // Passing false detaches the layer and hands it to the caller, who must destroy it. Its next
    // link is cleared, so it no longer leads to layer 5, and the base now sums 1 + 100.
    KFCurveNode* removed = base->RemoveLayer(3, false);
    EXPECT_EQ(removed, middle);
    EXPECT_EQ(middle->GetNextLayer(), nullptr);
    EXPECT_EQ(Evaluate(base, 0.0, 3), (std::vector<double>{101.0, 101.0, 101.0}));
    KFCurveNodeDestroy(removed);
    // With true nothing is handed back, so the caller has no layer to destroy.
    EXPECT_EQ(base->RemoveLayer(5, true), nullptr);
    EXPECT_EQ(base->GetNextLayer()->GetNextLayer(), nullptr);

    base->SetLayersEnabled(false);
    EXPECT_EQ(base->CreateLayer(9), nullptr);
    EXPECT_EQ(base->FindLayer(1), base);  // resolves to layer 0
    KFCurveNodeDestroy(base);
}

TEST_F(KFCurveNodeEvaluateTest, CopyLayersMatchesTheSourceChain) {
    KFCurveNode* source = MakeChannels("Lcl Translation", "T");
    source->GetLayer(2, true);
    source->GetLayer(4, true);
    SetConstants(source->FindLayer(2), {1.0, 2.0, 3.0});
    SetConstants(source->FindLayer(4), {10.0, 20.0, 30.0});
    KFCurveNode* target = MakeChannels("Lcl Translation", "T");
    target->GetLayer(1, true);
    target->GetLayer(4, true);
    target->GetLayer(7, true);
    // The target starts with layers 0, 1, 4 and 7. Copying drops 1 and 7, which the source lacks,
    // adds 2 and fills 4 from the source.
    target->CopyLayers(source);
    std::vector<int> ids;
    for (KFCurveNode* n = target; n; n = n->GetNextLayer()) ids.push_back(n->GetLayerId());
    EXPECT_EQ(ids, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(Evaluate(target, 0.0, 3), Evaluate(source, 0.0, 3));
    KFCurveNodeDestroy(source);
    KFCurveNodeDestroy(target);
}

// A "Matrix" node has 16 channels, four times what the node holds in place:
// its cache and working values must be sized to it.
TEST_F(KFCurveNodeEvaluateTest, MatrixNodeEvaluatesCachesAndCopiesWithinBounds) {
    testing::CountingAllocator counter;
    // Taken before the first node exists, so the comparison at the end covers each node, layer and
    // cache created in this test.
    const long before = counter.Live();
    KFCurveNode* node = MakeChannels("Matrix", "M");
    ASSERT_EQ(node->GetCount(), 16);
    std::vector<double> base(16), added(16), expected(16);
    for (int i = 0; i < 16; ++i) {
        base[static_cast<size_t>(i)] = i;
        added[static_cast<size_t>(i)] = 100.0 * i;
        // Base i plus layer 100 * i gives 101 * i, a different sum for each channel above 0, so
        // mixed-up channels would show.
        expected[static_cast<size_t>(i)] = 101.0 * i;
    }
    SetConstants(node, base);
    KFCurveNode* layer = node->CreateLayer(1);
    ASSERT_NE(layer, nullptr);
    SetConstants(layer, added);
    EXPECT_EQ(Evaluate(node, 0.0, 16, true), expected);
    EXPECT_TRUE(node->IsCacheValid());
    EXPECT_GE(node->GetCacheCapacity(), 16);
    node->SetCacheAnyTime(true);
    EXPECT_EQ(Evaluate(node, 3.0, 16, true), expected);

    KFCurveNode* copy = KFCurveNodeCreateCopy(node);  // instance copy carries the whole cache
    ASSERT_NE(copy, nullptr);
    EXPECT_GE(copy->GetCacheCapacity(), 16);
    KFCurveNode* clone = node->Clone(false, true, false);
    ASSERT_NE(clone, nullptr);
    // The clone needs both parts to reach 101 * i: the layer chain from CopyLayers and the base
    // curves.
    clone->CopyLayers(node);
    clone->CopyFrom(node);
    EXPECT_EQ(Evaluate(clone, 0.0, 16, true), expected);

    // Quaternion layering of a 16-channel node reads its first four values only.
    node->SetLayerType(kKFCurveNodeLayerQuaternion);
    // The cache still holds the sixteen additive results and is set to answer for any time.
    // Without this reset the next call could return them instead of three angles.
    node->ResetCaches();
    EXPECT_EQ(Evaluate(node, 0.0, 3, true).size(), 3u);
    KFCurveNode* quaternionLayer = node->CreateLayer(2, true);
    ASSERT_NE(quaternionLayer, nullptr);
    // Filling with -1 shows that all entries checked below are written: w, at index 3, is 1, and
    // channels past the quaternion are 0.
    std::vector<double> identity(16, -1.0);
    quaternionLayer->GetDefaultValues(identity.data());
    EXPECT_EQ(identity[3], 1.0);
    EXPECT_EQ(identity[15], 0.0);

    KFCurveNodeDestroy(copy);
    KFCurveNodeDestroy(clone);
    KFCurveNodeDestroy(node);
    EXPECT_EQ(counter.Live(), before);
}

}  // namespace
}  // namespace orvan
