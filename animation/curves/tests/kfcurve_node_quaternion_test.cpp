#include "animation/curves/kfcurve_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/curves/tests/kfcurve_node_test_util.h"
#include "core/affine_matrix.h"
#include "nodes/rotation_order.h"

namespace orvan {
namespace {

using testing::AddKey;
using testing::MakeChannels;
using testing::S;
using KFCurveNodeQuaternionTest = testing::KFCurveNodeTest;

constexpr double kPi = 3.14159265358979323846;

// The textbook slerp along the shorter arc, written out here on purpose.
FbxQuaternion DirectSlerp(const FbxQuaternion& a, FbxQuaternion b, double t) {
    double d = a.DotProduct(b);
    if (d < 0.0) {
        b = b.Negate();
        d = -d;
    }
    const double theta = std::acos(std::min(d, 1.0));
    if (theta < 1e-12) return a;
    const double wa = std::sin((1.0 - t) * theta) / std::sin(theta);
    const double wb = std::sin(t * theta) / std::sin(theta);
    FbxQuaternion q;
    for (int i = 0; i < 4; ++i) q[i] = wa * a[i] + wb * b[i];
    return q;
}

FbxAffineMatrix EulerMatrix(const double* euler, int order) {
    FbxAffineMatrix m;
    FbxRotationOrder(order).EulerToMatrix(&m, FbxVector4(euler[0], euler[1], euler[2], 0.0));
    return m;
}

void ExpectSameRotation(const FbxAffineMatrix& a, const FbxAffineMatrix& b, double tolerance) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tolerance) << r << "," << c;
}

// A rotation node whose channels hold one key per (seconds, triple).
KFCurveNode* MakeRotation(const std::vector<std::pair<double, std::vector<double>>>& keys, int mode,
                          uint32_t interpolation = kKFCurveInterpolationLinear, int order = 0) {
    KFCurveNode* node = MakeChannels("Lcl Rotation", "R");
    node->SetRotationOrder(order);
    node->SetQuaternionMode(mode);
    for (const auto& key : keys)
        for (int c = 0; c < 3; ++c)
            AddKey(node->Get(c)->GetCurve(), key.first, static_cast<float>(key.second[static_cast<size_t>(c)]),
                   interpolation);
    return node;
}

std::vector<double> Evaluate(KFCurveNode* node, double seconds, bool caches = false) {
    std::vector<double> out(4, 7.0);
    EXPECT_EQ(node->Evaluate(out.data(), S(seconds), nullptr, caches) - out.data(), 3);
    EXPECT_EQ(out[3], 7.0);
    out.resize(3);
    return out;
}

TEST_F(KFCurveNodeQuaternionTest, SlerpMatchesTheDirectQuaternion) {
    const struct {
        const char* what;
        double from[3], to[3];
        int order;
    } kCases[] = {
        {"quarter turn about z", {0.0, 0.0, 0.0}, {0.0, 0.0, 90.0}, 0},
        {"three quarters about z", {0.0, 0.0, 0.0}, {0.0, 0.0, 270.0}, 0},
        {"general", {30.0, -20.0, 10.0}, {100.0, 45.0, -60.0}, 0},
        {"general in zxy", {30.0, -20.0, 10.0}, {-80.0, 15.0, 120.0}, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        KFCurveNode* node = MakeRotation({{0.0, {c.from[0], c.from[1], c.from[2]}}, {1.0, {c.to[0], c.to[1], c.to[2]}}},
                                         kKFCurveNodeQuaternionSlerp, kKFCurveInterpolationLinear, c.order);
        const FbxQuaternion a = EulerMatrix(c.from, c.order).GetQ();
        const FbxQuaternion b = EulerMatrix(c.to, c.order).GetQ();
        for (double u : {0.25, 0.5, 0.75}) {
            SCOPED_TRACE(u);
            const std::vector<double> euler = Evaluate(node, u);
            FbxAffineMatrix expected;
            expected.SetQ(DirectSlerp(a, b, u));
            ExpectSameRotation(EulerMatrix(euler.data(), c.order), expected, 1e-9);
            FbxQuaternion kit;
            KFCurveNodeSlerp(kit, u, a, b);
            const FbxQuaternion direct = DirectSlerp(a, b, u);
            const double sign = kit.DotProduct(direct) < 0.0 ? -1.0 : 1.0;
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(kit[i], sign * direct[i], 1e-12);
        }
        KFCurveNodeDestroy(node);
    }
}

TEST_F(KFCurveNodeQuaternionTest, SlerpHalfwayAngles) {
    KFCurveNode* quarter = MakeRotation({{0.0, {0.0, 0.0, 0.0}}, {1.0, {0.0, 0.0, 90.0}}}, kKFCurveNodeQuaternionSlerp);
    std::vector<double> euler = Evaluate(quarter, 0.5);
    EXPECT_NEAR(euler[0], 0.0, 1e-9);
    EXPECT_NEAR(euler[1], 0.0, 1e-9);
    EXPECT_NEAR(euler[2], 45.0, 1e-9);
    KFCurveNode* shortWay = MakeRotation({{0.0, {0.0, 0.0, 0.0}}, {1.0, {0.0, 0.0, 270.0}}}, kKFCurveNodeQuaternionSlerp);
    euler = Evaluate(shortWay, 0.5);
    EXPECT_NEAR(euler[2], -45.0, 1e-9);
    // The caches keep the interpolated angles in the channels.
    EXPECT_EQ(Evaluate(shortWay, 0.5, true), euler);
    EXPECT_TRUE(shortWay->Get(2)->IsCacheValid());
    EXPECT_NEAR(shortWay->Get(2)->GetCacheValues()[0], -45.0, 1e-9);
    KFCurveNodeDestroy(quarter);
    KFCurveNodeDestroy(shortWay);
}

TEST_F(KFCurveNodeQuaternionTest, ChannelsOnTheirOwnWhereNoSegmentApplies) {
    KFCurveNode* node = MakeRotation({{0.0, {0.0, 0.0, 0.0}}, {1.0, {0.0, 0.0, 270.0}}}, kKFCurveNodeQuaternionSlerp);
    EXPECT_EQ(Evaluate(node, 1.0), (std::vector<double>{0.0, 0.0, 270.0}));  // on a key
    EXPECT_EQ(Evaluate(node, -2.0), (std::vector<double>{0.0, 0.0, 0.0}));   // before the keys
    EXPECT_EQ(Evaluate(node, 5.0), (std::vector<double>{0.0, 0.0, 270.0}));  // after them
    node->SetQuaternionMode(kKFCurveNodeQuaternionOff);
    EXPECT_NEAR(Evaluate(node, 0.5)[2], 135.0, 1e-4);
    node->SetQuaternionMode(5);
    std::vector<double> untouched(3, 7.0);
    EXPECT_EQ(node->Evaluate(untouched.data(), S(0.5)) - untouched.data(), 3);
    EXPECT_EQ(untouched, (std::vector<double>{7.0, 7.0, 7.0}));
    KFCurveNode* single = MakeRotation({{0.0, {0.0, 0.0, 30.0}}}, kKFCurveNodeQuaternionSlerp);
    EXPECT_EQ(Evaluate(single, 0.5), (std::vector<double>{0.0, 0.0, 30.0}));
    KFCurveNodeDestroy(node);
    KFCurveNodeDestroy(single);
}

// Keys that turn about Z only: every method must stay a turn about Z, pass
// through the keys and move monotonically between them.
TEST_F(KFCurveNodeQuaternionTest, CubicMethodsStayOnTheKeyedAxis) {
    const std::vector<std::pair<double, std::vector<double>>> keys = {
        {0.0, {0.0, 0.0, 0.0}}, {1.0, {0.0, 0.0, 60.0}}, {2.0, {0.0, 0.0, 150.0}}, {3.0, {0.0, 0.0, 170.0}}};
    const struct {
        const char* what;
        int mode;
        uint32_t interpolation;
    } kCases[] = {
        {"cubic", kKFCurveNodeQuaternionCubic, kKFCurveInterpolationCubic},
        {"tangent dependent", kKFCurveNodeQuaternionTangentDependent, kKFCurveInterpolationCubic},
        {"key tangents, cubic keys", kKFCurveNodeQuaternionKeyTangents, kKFCurveInterpolationCubic},
        {"key tangents, linear keys", kKFCurveNodeQuaternionKeyTangents, kKFCurveInterpolationLinear},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        KFCurveNode* node = MakeRotation(keys, c.mode, c.interpolation);
        double previous = -1.0;
        for (int step = 1; step < 60; ++step) {
            const double t = step * 0.05;
            SCOPED_TRACE(t);
            const std::vector<double> euler = Evaluate(node, t);
            EXPECT_NEAR(euler[0], 0.0, 1e-9);
            EXPECT_NEAR(euler[1], 0.0, 1e-9);
            EXPECT_GT(euler[2], previous);
            previous = euler[2];
        }
        EXPECT_NEAR(Evaluate(node, 1.0 - 1e-6)[2], 60.0, 1e-3);
        EXPECT_NEAR(Evaluate(node, 1.0 + 1e-6)[2], 60.0, 1e-3);
        FbxQuaternion points[4];
        ASSERT_TRUE(node->GetQuaternionControlPoints(S(1.5), points));
        FbxAffineMatrix atKey;
        atKey.SetQ(points[3]);
        ExpectSameRotation(atKey, EulerMatrix(keys[2].second.data(), 0), 1e-6);
        KFCurveNodeDestroy(node);
    }
}

TEST_F(KFCurveNodeQuaternionTest, TangentDependentHoldsConstantKeys) {
    KFCurveNode* node = MakeRotation({{0.0, {10.0, 0.0, 0.0}}, {1.0, {0.0, 0.0, 90.0}}},
                                     kKFCurveNodeQuaternionTangentDependent, kKFCurveInterpolationConstant);
    const std::vector<double> euler = Evaluate(node, 0.5);
    EXPECT_NEAR(euler[0], 10.0, 1e-9);
    EXPECT_NEAR(euler[1], 0.0, 1e-9);
    EXPECT_NEAR(euler[2], 0.0, 1e-9);
    node->SetQuaternionMode(kKFCurveNodeQuaternionKeyTangents);  // constant keys: channels on their own
    EXPECT_EQ(Evaluate(node, 0.5), (std::vector<double>{10.0, 0.0, 0.0}));
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeQuaternionTest, QuaternionHelpers) {
    const FbxQuaternion a(FbxVector4(0.0, 0.0, 1.0, 0.0), 40.0);
    const FbxQuaternion b(FbxVector4(0.0, 0.0, 1.0, 0.0), 100.0);
    FbxQuaternion doubled;
    KFCurveNodeQuaternionDouble(doubled, a, b);  // a reflected through b: 160 degrees
    EXPECT_NEAR(doubled[2], std::sin(80.0 * kPi / 180.0), 1e-12);
    EXPECT_NEAR(doubled[3], std::cos(80.0 * kPi / 180.0), 1e-12);
    FbxQuaternion same;
    KFCurveNodeSlerp(same, 0.3, a, a);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(same[i], a[i], 1e-12);
    FbxQuaternion bezier;
    KFCurveNodeSphericalBezier(bezier, a, a, 0.5, b, b);
    EXPECT_NEAR(bezier.Length(), 1.0, 1e-12);
    EXPECT_NEAR(bezier[0], 0.0, 1e-12);
}

}  // namespace
}  // namespace orvan
