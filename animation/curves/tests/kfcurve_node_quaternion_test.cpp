/*
 * Checks how a rotation node evaluates in its quaternion modes, against quaternion arithmetic
 * worked out here independently of the node. A test builds a three-channel node with MakeRotation
 * or MakeKeyed, samples it through Evaluate, compares the angles or the matrices they give, and
 * destroys the node itself. The slerp tests compare with DirectSlerp, while the key-tangent test
 * compares with KeyTangentsExpected, which rebuilds the whole segment from the keys. That function
 * still reads channel values, biases, weights and handles from the node's own curves, so it tests
 * how they are combined and not the curves themselves.
 */
#include "animation/curves/kfcurve_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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
    // q and -q are the same rotation, and a negative dot product means the two lie on the longer
    // arc, so one is negated. From no turn (0, 0, 0, 1) to 270 degrees about Z as (0, 0, 0.707,
    // -0.707) the dot is -0.707; negated, the target becomes (0, 0, -0.707, 0.707), a turn of -90
    // degrees.
    double d = a.DotProduct(b);
    if (d < 0.0) {
        b = b.Negate();
        d = -d;
    }
    // Rounding can push the dot of two unit quaternions just above 1, where acos gives NaN. There
    // is no lower clamp because d is not negative by now.
    const double theta = std::acos(std::min(d, 1.0));
    // For coinciding ends sin(theta) goes to zero and the weights below would divide by it.
    if (theta < 1e-12) return a;
    const double wa = std::sin((1.0 - t) * theta) / std::sin(theta);
    const double wb = std::sin(t * theta) / std::sin(theta);
    FbxQuaternion q;
    for (int i = 0; i < 4; ++i) q[i] = wa * a[i] + wb * b[i];
    return q;
}

// Takes three angles in degrees, always given as X, Y, Z; `order` alone decides in which sequence
// they are applied. Exactly three doubles are read from the pointer.
FbxAffineMatrix EulerMatrix(const double* euler, int order) {
    FbxAffineMatrix m;
    FbxRotationOrder(order).EulerToMatrix(&m, FbxVector4(euler[0], euler[1], euler[2], 0.0));
    return m;
}

// Compares matrices because neither Euler triples nor quaternions are unique: different triples,
// and q and -q, can stand for one rotation. Only the 3x3 rotation part is looked at.
void ExpectSameRotation(const FbxAffineMatrix& a, const FbxAffineMatrix& b, double tolerance) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tolerance) << r << "," << c;
}

// A rotation node whose channels hold one key per (seconds, triple).
KFCurveNode* MakeRotation(const std::vector<std::pair<double, std::vector<double>>>& keys, int mode,
                          uint32_t interpolation = kKFCurveInterpolationLinear, int order = 0) {
    // The caller owns the node and has to destroy it. Each triple needs at least three values, and
    // they are narrowed to float on the way into the keys.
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
    // The fourth slot is a sentinel: a node with three channels must return a pointer three past
    // the start and leave the 7.0 behind it alone. It is cut off before the result goes back, so
    // callers can compare with plain triples.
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
    // The 270 degree case takes the negated branch of DirectSlerp, and the last case uses another
    // rotation order, so an order ignored on the way in or out would show.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        KFCurveNode* node = MakeRotation({{0.0, {c.from[0], c.from[1], c.from[2]}}, {1.0, {c.to[0], c.to[1], c.to[2]}}},
                                         kKFCurveNodeQuaternionSlerp, kKFCurveInterpolationLinear, c.order);
        // The end orientations come from the same angles and order as the keys, but without
        // passing through the node or its curves.
        const FbxQuaternion a = EulerMatrix(c.from, c.order).GetQ();
        const FbxQuaternion b = EulerMatrix(c.to, c.order).GetQ();
        for (double u : {0.25, 0.5, 0.75}) {
            SCOPED_TRACE(u);
            const std::vector<double> euler = Evaluate(node, u);
            FbxAffineMatrix expected;
            expected.SetQ(DirectSlerp(a, b, u));
            // The angles are turned back into a matrix first, since the node may pick another
            // triple for the same rotation than a reader would expect.
            ExpectSameRotation(EulerMatrix(euler.data(), c.order), expected, 1e-9);
            FbxQuaternion kit;
            KFCurveNodeSlerp(kit, u, a, b);
            const FbxQuaternion direct = DirectSlerp(a, b, u);
            // KFCurveNodeSlerp may return the negated quaternion, which is the same rotation.
            // Aligning the sign first lets the components be compared one by one.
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
    // 270 degrees is the same orientation as -90, and the shorter arc goes there, so halfway is
    // -45. Blending the channel values themselves would give 135.
    KFCurveNode* shortWay = MakeRotation({{0.0, {0.0, 0.0, 0.0}}, {1.0, {0.0, 0.0, 270.0}}}, kKFCurveNodeQuaternionSlerp);
    euler = Evaluate(shortWay, 0.5);
    EXPECT_NEAR(euler[2], -45.0, 1e-9);
    // The caches keep the interpolated angles in the channels.
    EXPECT_EQ(Evaluate(shortWay, 0.5, true), euler);
    // Evaluating with `caches` set has to leave the slerp result in the channel's cache, not the
    // 135 that the Z curve has at this time.
    EXPECT_TRUE(shortWay->Get(2)->IsCacheValid());
    EXPECT_NEAR(shortWay->Get(2)->GetCacheValues()[0], -45.0, 1e-9);
    KFCurveNodeDestroy(quarter);
    KFCurveNodeDestroy(shortWay);
}

// Slerp only applies strictly between two keys. On a key or outside the keyed range the exact
// channel values come back, which is why 270 stays 270 here instead of turning into -90.
TEST_F(KFCurveNodeQuaternionTest, ChannelsOnTheirOwnWhereNoSegmentApplies) {
    KFCurveNode* node = MakeRotation({{0.0, {0.0, 0.0, 0.0}}, {1.0, {0.0, 0.0, 270.0}}}, kKFCurveNodeQuaternionSlerp);
    EXPECT_EQ(Evaluate(node, 1.0), (std::vector<double>{0.0, 0.0, 270.0}));  // on a key
    EXPECT_EQ(Evaluate(node, -2.0), (std::vector<double>{0.0, 0.0, 0.0}));   // before the keys
    EXPECT_EQ(Evaluate(node, 5.0), (std::vector<double>{0.0, 0.0, 270.0}));  // after them
    // With the mode off, the Z channel is interpolated as a plain number: half of 270 is 135.
    node->SetQuaternionMode(kKFCurveNodeQuaternionOff);
    EXPECT_NEAR(Evaluate(node, 0.5)[2], 135.0, 1e-4);
    // With mode 5 Evaluate still returns the pointer three past the start but writes none of the
    // values, so the 7.0s put there remain.
    node->SetQuaternionMode(5);
    std::vector<double> untouched(3, 7.0);
    EXPECT_EQ(node->Evaluate(untouched.data(), S(0.5)) - untouched.data(), 3);
    EXPECT_EQ(untouched, (std::vector<double>{7.0, 7.0, 7.0}));
    // One key makes no segment to interpolate over, so its value holds at 0.5 s as well.
    KFCurveNode* single = MakeRotation({{0.0, {0.0, 0.0, 30.0}}}, kKFCurveNodeQuaternionSlerp);
    EXPECT_EQ(Evaluate(single, 0.5), (std::vector<double>{0.0, 0.0, 30.0}));
    KFCurveNodeDestroy(node);
    KFCurveNodeDestroy(single);
}

// Keys that turn about Z only: every method must stay a turn about Z, pass
// through the keys and move monotonically between them.
TEST_F(KFCurveNodeQuaternionTest, CubicMethodsStayOnTheKeyedAxis) {
    // The turns between keys are deliberately uneven, 60, 90 and 20 degrees, so tangents built
    // from neighbouring keys differ from segment to segment and an overshoot would break the
    // rising order checked below.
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
        // Starts below zero so that the first sample passes as long as it is above -1; from then
        // on each sample must exceed the one before. The steps run from 0.05 to 2.95 s and so
        // cross all three segments.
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
        // Approaches the key at 1 s from both segments that meet there. The mean speeds are 60 and
        // 90 degrees a second, so a microsecond moves the angle by about 1e-4 degrees, well within
        // the tolerance of 1e-3.
        EXPECT_NEAR(Evaluate(node, 1.0 - 1e-6)[2], 60.0, 1e-3);
        EXPECT_NEAR(Evaluate(node, 1.0 + 1e-6)[2], 60.0, 1e-3);
        FbxQuaternion points[4];
        // 1.5 s lies between the keys at 1 and 2 s, so the last of the four control points must be
        // the orientation of the key at 2 s, 150 degrees about Z.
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
    // Constant keys hold the first key's orientation through the segment: halfway it is still 10
    // degrees about X, with nothing of the 90 about Z.
    const std::vector<double> euler = Evaluate(node, 0.5);
    EXPECT_NEAR(euler[0], 10.0, 1e-9);
    EXPECT_NEAR(euler[1], 0.0, 1e-9);
    EXPECT_NEAR(euler[2], 0.0, 1e-9);
    node->SetQuaternionMode(kKFCurveNodeQuaternionKeyTangents);  // constant keys: channels on their own
    // Compared exactly, unlike the check above, because the channels deliver their key values
    // without a trip through a quaternion.
    EXPECT_EQ(Evaluate(node, 0.5), (std::vector<double>{10.0, 0.0, 0.0}));
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeQuaternionTest, QuaternionHelpers) {
    const FbxQuaternion a(FbxVector4(0.0, 0.0, 1.0, 0.0), 40.0);
    const FbxQuaternion b(FbxVector4(0.0, 0.0, 1.0, 0.0), 100.0);
    FbxQuaternion doubled;
    KFCurveNodeQuaternionDouble(doubled, a, b);  // a reflected through b: 160 degrees
    // A quaternion holds half its angle, so the expected 160 degrees (2 * 100 - 40) appear as the
    // sine and cosine of 80.
    EXPECT_NEAR(doubled[2], std::sin(80.0 * kPi / 180.0), 1e-12);
    EXPECT_NEAR(doubled[3], std::cos(80.0 * kPi / 180.0), 1e-12);
    FbxQuaternion same;
    // Equal ends have no angle between them; this is the case where a slerp that divides by the
    // sine of the angle would fail.
    KFCurveNodeSlerp(same, 0.3, a, a);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(same[i], a[i], 1e-12);
    FbxQuaternion bezier;
    // All four orientations turn about Z, so the curve must keep unit length and gain no X part.
    KFCurveNodeSphericalBezier(bezier, a, a, 0.5, b, b);
    EXPECT_NEAR(bezier.Length(), 1.0, 1e-12);
    EXPECT_NEAR(bezier[0], 0.0, 1e-12);
}


// ---- Key tangents on cubic keys, against the formulas worked out here.

using Quat = std::array<double, 4>;  // x, y, z, w

// Plain arrays are used below because tangents and differences of quaternions are not rotations
// and need ordinary componentwise arithmetic.
Quat QuatOf(const FbxQuaternion& q) { return {q[0], q[1], q[2], q[3]}; }
Quat Plus(const Quat& a, const Quat& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
Quat Minus(const Quat& a, const Quat& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }
Quat Times(const Quat& a, double k) { return {a[0] * k, a[1] * k, a[2] * k, a[3] * k}; }
Quat Lerp(const Quat& a, const Quat& b, double u) { return Plus(Times(a, 1.0 - u), Times(b, u)); }
double Dot(const Quat& a, const Quat& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
// The square of a unit quaternion: twice its angle about the same axis.
Quat Square(const Quat& q) {
    // For example 30 degrees about Z, (0, 0, 0.259, 0.966), gives (0, 0, 0.5, 0.866), which is 60
    // degrees about Z.
    const double w = q[3];
    return {2 * w * q[0], 2 * w * q[1], 2 * w * q[2], w * w - q[0] * q[0] - q[1] * q[1] - q[2] * q[2]};
}

// The kind of the X key picks the formula for its end of the segment, for all channels together.
// The two ends of one segment may be of different kinds.
enum class Tangent { kTcb, kAuto, kUser };

/// One key of every channel: its time, the X, Y and Z values, and how the X
/// key's tangent is set: TCB (tension, continuity, bias), Auto (right and
/// left bias of each channel, in percent) or User (right and left slope of
/// each channel).
struct RotationKey {
    double t;
    double value[3];
    Tangent tangent;
    float a[3];  // TCB: tension, continuity, bias; Auto: right biases; User: right slopes
    float b[3];  // Auto: left biases of the key after; User: left slopes of the key after
};

/// Keys on X and Z as given; Y the same, or linear at 10 degrees a second
/// with keys at 0 s and 4 s only when `yOffTime`.
KFCurveNode* MakeKeyed(const std::vector<RotationKey>& keys, bool yOffTime, int order) {
    // The caller owns the node. Keys go in first and auto biases in a second pass over the
    // finished curve.
    KFCurveNode* node = MakeChannels("Lcl Rotation", "R");
    node->SetRotationOrder(order);
    node->SetQuaternionMode(kKFCurveNodeQuaternionKeyTangents);
    for (int c = 0; c < 3; ++c) {
        KFCurve* curve = node->Get(c)->GetCurve();
        // Y then has no key at 1, 2.5 or 3 s, which forces the evaluation to take Y from its curve
        // there. The Y values in `keys` are ignored in this case.
        if (c == 1 && yOffTime) {
            AddKey(curve, 0.0, 0.0f);
            AddKey(curve, 4.0, 40.0f);
            continue;
        }
        for (const RotationKey& k : keys) {
            KFCurveKey key;
            // Zeroes the whole key first, so whatever Set or SetTcb leaves untouched is zero and
            // not leftover stack content.
            std::memset(static_cast<void*>(&key), 0, sizeof(key));
            const float v = static_cast<float>(k.value[c]);
            // Only X gets a TCB key; Y and Z fall through to Auto keys at the same time. The
            // evaluation has to use the X key's tension, continuity and bias for every channel.
            if (k.tangent == Tangent::kTcb && c == 0)
                key.SetTcb(S(k.t), v, k.a[0], k.a[1], k.a[2]);
            else if (k.tangent == Tangent::kUser)
                key.Set(S(k.t), v, kKFCurveInterpolationCubic, kKFCurveTangentUser, k.a[c], k.b[c]);
            else
                key.Set(S(k.t), v, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
            EXPECT_GE(curve->KeyAdd(key.mTime, key), 0);
        }
        // Needs all keys in place: the left bias given with key i is stored on key i + 1, which
        // did not exist yet while key i was being added.
        for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
            if (keys[static_cast<size_t>(i)].tangent != Tangent::kAuto) continue;
            curve->KeySetRightAutoBias(i, keys[static_cast<size_t>(i)].a[c]);
            if (i + 1 < static_cast<int>(keys.size())) curve->KeySetLeftAutoBias(i + 1, keys[static_cast<size_t>(i)].b[c]);
        }
    }
    return node;
}

/// The Euler angles the key-tangents method gives at `seconds`, from the
/// keys' orientations relative to key i0, their differences per second, the
/// tangent of each end by its X key's kind, and the cubic Bezier of the
/// four points by linear blends.
std::vector<double> KeyTangentsExpected(KFCurveNode* node, const std::vector<RotationKey>& keys, double seconds,
                                        int order) {
    const KFCurve* curves[3] = {node->Get(0)->GetCurve(), node->Get(1)->GetCurve(), node->Get(2)->GetCurve()};
    // Needs at least two keys. The search stops at the last but one, so i1 is a valid index. With
    // keys at 0, 1, 2.5 and 3 s, 1.6 s gives i0 = 1 and 2.8 s gives i0 = 2.
    size_t i0 = 0;
    while (i0 + 2 < keys.size() && keys[i0 + 1].t <= seconds) ++i0;
    const size_t i1 = i0 + 1;
    // The biases set on the keys are those read back, but where the key
    // before is no Auto key.
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        if (keys[k].tangent != Tangent::kAuto || keys[k + 1].tangent == Tangent::kTcb) continue;
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(curves[c]->KeyGetRightAutoBias(static_cast<int>(k)), keys[k].a[c]);
            EXPECT_FLOAT_EQ(curves[c]->KeyGetLeftAutoBias(static_cast<int>(k + 1)), keys[k].b[c]);
        }
    }
    const double t0 = keys[i0].t, t1 = keys[i1].t, span = t1 - t0;
    const bool hasPrevious = i0 > 0, hasNext = i1 + 1 < keys.size();
    // A missing neighbour is placed one segment length away. For 2.8 s the segment runs from 2.5
    // to 3, so the imagined next key is at 3.5.
    const double tPrev = hasPrevious ? keys[i0 - 1].t : t0 - span;
    const double tNext = hasNext ? keys[i1 + 1].t : t1 + span;
    auto matrixAt = [&](const double euler[3]) {
        FbxAffineMatrix m;
        FbxRotationOrder(order).EulerToMatrix(&m, FbxVector4(euler[0], euler[1], euler[2], 0.0));
        return m;
    };
    auto anglesAt = [&](double t, double out[3]) {
        for (int c = 0; c < 3; ++c) out[c] = curves[c]->Evaluate(S(t));
    };
    double e0[3];
    anglesAt(t0, e0);
    const FbxAffineMatrix reference = matrixAt(e0);
    const FbxAffineMatrix inverse = reference.Inverse();
    // Everything is measured from the orientation at i0, which makes q0 the identity and keeps the
    // other quaternions near it. The final multiplication by `reference` undoes this.
    auto relative = [&](const double euler[3]) { return QuatOf(inverse.Multiply(matrixAt(euler)).GetQ()); };
    auto relativeAt = [&](double t) {
        double e[3];
        anglesAt(t, e);
        return relative(e);
    };
    const Quat q0 = relativeAt(t0), q1 = relativeAt(t1);
    // Without a previous key the turn to i1 is mirrored, and without a next key it is repeated.
    // Since q0 is the identity, a turn of 20 degrees to i1 gives -20 for the previous orientation
    // (the conjugate of q1) and 40 for the next (its square).
    const Quat previous = hasPrevious ? relativeAt(tPrev) : Quat{-q1[0], -q1[1], -q1[2], q1[3]};
    const Quat next = hasNext ? relativeAt(tNext) : Square(q1);
    // Small turns: no quaternion needs its sign changed.
    EXPECT_GT(Dot(previous, q0), 0.0);
    EXPECT_GT(Dot(q0, q1), 0.0);
    EXPECT_GT(Dot(q1, next), 0.0);
    // Rates per second before, across and after the segment. Dividing by the real time gaps
    // matters because keys are unevenly spaced: for 1.6 s the gaps are 1, 1.5 and 0.5 s.
    const Quat o = Times(Minus(q0, previous), 1.0 / (t0 - tPrev));
    const Quat p = Times(Minus(q1, q0), 1.0 / span);
    const Quat q = Times(Minus(next, q1), 1.0 / (tNext - t1));

    Quat controls[2];
    for (int side = 0; side < 2; ++side) {
        const RotationKey& key = keys[side == 0 ? i0 : i1];
        const int index = static_cast<int>(side == 0 ? i0 : i1);
        Quat tangent{};
        if (key.tangent == Tangent::kTcb) {
            // The leaving tangent mixes o and p, the arriving one p and q, with the sign of
            // continuity swapped between the sides. With 0.2, -0.3 and 0.4 the leaving weights are
            // 1.4 * 0.7 = 0.98 for o and 0.6 * 1.3 = 0.78 for p, then scaled by 0.4.
            const double tension = key.a[0], continuity = key.a[1], bias = key.a[2];
            tangent = side == 0 ? Plus(Times(o, (1 + bias) * (1 + continuity)), Times(p, (1 - bias) * (1 - continuity)))
                                : Plus(Times(p, (1 + bias) * (1 - continuity)), Times(q, (1 - bias) * (1 + continuity)));
            tangent = Times(tangent, (1 - tension) / 2);
        } else if (key.tangent == Tangent::kAuto) {
            // Each channel's right bias at i0, its left bias at i1 (the key
            // after a TCB key has a left bias of its own making).
            double biases[4];
            for (int c = 0; c < 3; ++c)
                biases[c] = side == 0 ? curves[c]->KeyGetRightAutoBias(index) : curves[c]->KeyGetLeftAutoBias(index);
            // The w component has no channel of its own, so it takes the mean of the three biases:
            // 30, -60 and 50 give about 6.67.
            biases[3] = (biases[0] + biases[1] + biases[2]) / 3;
            for (int k = 0; k < 4; ++k) {
                // A bias of 0 averages the two rates, 100 takes p alone, and -100 takes only the
                // rate outside the segment, o at i0 or q at i1.
                const double b = biases[k];
                tangent[k] = side == 0 ? ((100 - b) / 100 * o[k] + (100 + b) / 100 * p[k]) / 2
                                       : ((100 + b) / 100 * p[k] + (100 - b) / 100 * q[k]) / 2;
            }
        } else {
            // The handles make an orientation; a channel without a key at the
            // key's time gives its value at the time of X's handle.
            const double weight = side == 0 ? curves[0]->KeyGetRightWeight(index) : curves[0]->KeyGetLeftWeight(index);
            // The weight is a fraction of the segment. From 1 to 2.5 s, a weight of 1/3 would put
            // the right handle at 1.5 s and the left one at 2 s.
            const double handleTime = side == 0 ? t0 + weight * span : t1 - weight * span;
            double handles[3];
            for (int c = 0; c < 3; ++c) {
                // KeyFind gives a whole index when a key sits exactly at that time and a
                // fractional one between keys, so comparing with the floor tells the two apart.
                const double f = curves[c]->KeyFind(S(key.t));
                const bool keyed = f == std::floor(f);
                handles[c] = !keyed ? curves[c]->Evaluate(S(handleTime))
                             : side == 0 ? curves[c]->KeyGetRightBezierTangent(static_cast<int>(f))
                                         : curves[c]->KeyGetLeftBezierTangent(static_cast<int>(f));
            }
            // The handle angles already are a control point and not a rate, so the step that
            // scales a tangent by the span is skipped.
            controls[side] = relative(handles);
            continue;
        }
        // A cubic Bezier's inner points lie a third of the span along the end tangents. For a span
        // of 1.5 s the tangent is multiplied by 0.5, added at i0 and subtracted at i1.
        controls[side] = side == 0 ? Plus(q0, Times(tangent, span / 3)) : Minus(q1, Times(tangent, span / 3));
    }
    // Neighbouring control points must be on the same side, or the plain blends below would go the
    // long way round and no longer match the evaluation.
    EXPECT_GT(Dot(q0, controls[0]), 0.0);
    EXPECT_GT(Dot(controls[0], controls[1]), 0.0);
    EXPECT_GT(Dot(controls[1], q1), 0.0);
    const double u = (seconds - t0) / span;
    // Repeated linear blends evaluate the Bezier at u, the fraction of the segment passed: 1.6 s
    // between 1 and 2.5 gives 0.4.
    const Quat a = Lerp(q0, controls[0], u), b = Lerp(controls[0], controls[1], u), c = Lerp(controls[1], q1, u);
    const Quat result = Lerp(Lerp(a, b, u), Lerp(b, c, u), u);
    FbxAffineMatrix turn;
    turn.SetQ(FbxQuaternion(result[0], result[1], result[2], result[3]));
    FbxVector4 euler;
    FbxRotationOrder(order).MatrixToEuler(&euler, reference.Multiply(turn));
    return {euler[0], euler[1], euler[2]};
}

TEST_F(KFCurveNodeQuaternionTest, KeyTangentsFollowEachKeysTangentKind) {
    const Tangent T = Tangent::kTcb, A = Tangent::kAuto, U = Tangent::kUser;
    // In the mixed set the ends of every segment differ in kind: TCB and Auto at 0.4 s, Auto and
    // User at 1.6 s, User and TCB at 2.8 s. The auto set also runs in another rotation order.
    const struct {
        const char* what;
        std::vector<RotationKey> keys;
        bool yOffTime;
        int order;
    } kCases[] = {
        {"tcb",
         {{0.0, {0, 0, 0}, T, {0.2f, -0.3f, 0.4f}, {}},
          {1.0, {10, 5, 20}, T, {0.1f, 0.5f, -0.2f}, {}},
          {2.5, {25, -10, 50}, T, {-0.4f, 0.2f, 0.6f}, {}},
          {3.0, {20, -5, 60}, T, {0.3f, 0.0f, -0.5f}, {}}},
         false, 0},
        {"auto",
         {{0.0, {0, 0, 0}, A, {30, -60, 50}, {-20, 40, 10}},
          {1.0, {10, 5, 20}, A, {-45, 15, 80}, {60, -30, 0}},
          {2.5, {25, -10, 50}, A, {100, -100, 25}, {-75, 50, 35}},
          {3.0, {20, -5, 60}, A, {0, 0, 0}, {}}},
         false, 4},
        {"user",
         {{0.0, {0, 0, 0}, U, {12, 0, 25}, {8, 0, 30}},
          {1.0, {10, 0, 20}, U, {-6, 0, 18}, {14, 0, 22}},
          {2.5, {25, 0, 50}, U, {4, 0, 10}, {-9, 0, 12}},
          {3.0, {20, 0, 60}, U, {0, 0, 0}, {0, 0, 0}}},
         true, 0},
        {"mixed",
         {{0.0, {0, 0, 0}, T, {0.2f, -0.3f, 0.4f}, {}},
          {1.0, {10, 5, 20}, A, {-45, 15, 80}, {60, -30, 0}},
          {2.5, {25, -10, 50}, U, {4, -3, 10}, {-9, 2, 12}},
          {3.0, {20, -5, 60}, T, {0.3f, 0.0f, -0.5f}, {}}},
         false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        KFCurveNode* node = MakeKeyed(c.keys, c.yOffTime, c.order);
        for (double t : {0.4, 1.6, 2.8}) {  // without a previous key, between two, without a next
            SCOPED_TRACE(t);
            const std::vector<double> got = Evaluate(node, t);
            const std::vector<double> want = KeyTangentsExpected(node, c.keys, t, c.order);
            // The angles can be compared directly, without matrices, because the turns are small
            // and stay away from the triples where several descriptions of one rotation meet.
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)], 1e-9) << i;
        }
        KFCurveNodeDestroy(node);
    }
}

}  // namespace
}  // namespace orvan
