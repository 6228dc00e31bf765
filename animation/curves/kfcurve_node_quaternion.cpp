/*
 * Interpolates the rotation of a three-channel curve node as quaternions and hands the result back
 * as angles. EvaluateQuaternion asks FindSegment for the two keys of the X curve around a time;
 * FindSegment fills a Segment through GetKeyQuaternions, with orientations relative to the earlier
 * key. The node's quaternion mode then picks a slerp, a spherical Bezier curve or blends over the
 * control points that KeyTangentControls derives from the keys' tangents.
 * GetQuaternionControlPoints shares the segment search but returns the four control points. Where
 * no segment applies, the channels are evaluated one by one.
 */
#include "animation/curves/kfcurve_node.h"

#include <cmath>

#include "core/affine_matrix.h"
#include "nodes/rotation_order.h"

namespace orvan {

/// The key segment of the X channel around a time, with the orientations of
/// its keys relative to key i0.
struct KFCurveNode::Segment {
    int mI0 = 0;
    int mI1 = 0;
    FbxTime mPrevious, mT0, mT1, mNext;
    // Fraction of the way from i0 to i1, strictly between 0 and 1, since FindSegment rejects a
    // time that lands on a key.
    double mU = 0.0;
    // When false, mPrevious is a made-up time one span before mT0; KeyTangentControls then
    // replaces the orientation sampled there. mHasNext works the same way after mT1.
    bool mHasPrevious = false;
    bool mHasNext = false;
    FbxQuaternion mKeys[4];  // previous, i0, i1, next
    FbxAffineMatrix mReference;
};

namespace {

constexpr double kSlerpEpsilon = 2.220446049250313e-16;  // 2^-52
constexpr double kOneThird = 0.3333333333333333;

FbxQuaternion Blend(const FbxQuaternion& a, const FbxQuaternion& b, double t) {
    return a.MultiplyScalar(1.0 - t).Add(b.MultiplyScalar(t));
}

// Negates `q` when it lies on the far side of `against`, so that blends take the short way.
void KeepNear(FbxQuaternion& q, const FbxQuaternion& against) {
    if (against.DotProduct(q) < 0.0) q = q.Negate();
}

// `hint` is a by-value copy, so whatever Evaluate stores through the pointer stays local. A
// channel without a curve counts as angle 0.
double ChannelValue(const KFCurveNode* channel, FbxTime time, int hint) {
    const KFCurve* curve = channel->GetCurve();
    return curve ? curve->Evaluate(time, &hint) : 0.0;
}

// Index of the key of `curve` lying exactly at `time`, or -1.
int KeyAtTime(const KFCurve* curve, FbxTime time) {
    if (!curve) return -1;
    const double f = curve->KeyFind(time);
    if (f < 0.0 || f != std::floor(f) || f >= curve->KeyGetCount()) return -1;
    return static_cast<int>(f);
}

}  // namespace

void KFCurveNodeSlerp(FbxQuaternion& out, double t, const FbxQuaternion& a, const FbxQuaternion& b) {
    double d = a.DotProduct(b);
    double s = 1.0;
    // q and -q are the same rotation. The sign goes into b's factor, so for inputs on opposite
    // sides the result at t = 1 is -b.
    if (d < 0.0) {
        d = -d;
        s = -1.0;
    }
    double ka, kb;
    // Near d = 1 the sine in the divisor goes to zero, and rounding may push d past 1, outside the
    // domain of acos; both cases take the linear branch. With theta at 60 degrees and t = 0.5,
    // each factor is sin 30 / sin 60, about 0.577 in size.
    if (1.0 - d > kSlerpEpsilon) {
        const double theta = std::acos(d);
        const double sine = std::sin(theta);
        ka = std::sin((1.0 - t) * theta) / sine;
        kb = s * std::sin(t * theta) / sine;
    } else {
        ka = 1.0 - t;
        kb = s * t;
    }
    out = a.MultiplyScalar(ka).Add(b.MultiplyScalar(kb));
}

// Mirrors `a` across `b`, which must have unit length: with a at 0 degrees and b at 30, the result
// lies at 60. The right side is complete before `out` is assigned, so `out` may be the same object
// as `a`.
void KFCurveNodeQuaternionDouble(FbxQuaternion& out, const FbxQuaternion& a, const FbxQuaternion& b) {
    out = b.MultiplyScalar(2.0 * a.DotProduct(b)).Subtract(a);
}

// Carries `previous` on past `key`, takes the middle between that point and `neighbour`, and goes
// a third of the way there. As angles on one circle, previous 0, key 30 and neighbour 40 give 60,
// then 50, then about 36.7. With `first` false the middle is mirrored back to 10, giving about
// 23.3 on the incoming side.
void KFCurveNodeQuaternionControlPoint(FbxQuaternion& out, const FbxQuaternion& neighbour,
                                       const FbxQuaternion& previous, const FbxQuaternion& key, bool first) {
    FbxQuaternion doubled;
    KFCurveNodeQuaternionDouble(doubled, previous, key);
    FbxQuaternion bisector = doubled.Add(neighbour);
    bisector.Normalize();
    if (!first) KFCurveNodeQuaternionDouble(bisector, bisector, key);
    KFCurveNodeSlerp(out, kOneThird, key, bisector);
}

// De Casteljau's scheme with slerps in place of straight blends: four points become three, then
// two, then one. At t = 0 this gives q0, at t = 1 it gives q1 or its negative.
void KFCurveNodeSphericalBezier(FbxQuaternion& out, const FbxQuaternion& q0, const FbxQuaternion& c1, double t,
                                const FbxQuaternion& c2, const FbxQuaternion& q1) {
    FbxQuaternion a, b, c, d, e;
    KFCurveNodeSlerp(a, t, q0, c1);
    KFCurveNodeSlerp(b, t, c1, c2);
    KFCurveNodeSlerp(c, t, c2, q1);
    KFCurveNodeSlerp(d, t, a, b);
    KFCurveNodeSlerp(e, t, b, c);
    KFCurveNodeSlerp(out, t, d, e);
}

void KFCurveNode::GetKeyQuaternions(int i0, int i1, FbxTime tPrev, FbxTime t0, FbxTime t1, FbxTime tNext,
                                    FbxQuaternion* quaternions, FbxAffineMatrix& reference) const {
    const FbxTime times[4] = {tPrev, t0, t1, tNext};
    const int hints[4] = {i0 - 1, i0, i1, i1 + 1};
    const FbxRotationOrder order(mRotationOrder);
    FbxAffineMatrix matrices[4];
    for (int k = 0; k < 4; ++k) {
        // The angles start at zero, so a node with fewer than three children still gives a full
        // rotation.
        FbxVector4 euler(0.0, 0.0, 0.0, 0.0);
        for (int axis = 0; axis < 3 && axis < mChildren.GetCount(); ++axis)
            euler.mData[axis] = ChannelValue(mChildren[axis], times[k], hints[k] < 0 ? 0 : hints[k]);
        order.EulerToMatrix(&matrices[k], euler);
    }
    // Set before the null test below, so a caller may pass no quaternion array and still get the
    // reference matrix.
    reference = matrices[1];
    const FbxAffineMatrix inverse = reference.Inverse();
    if (!quaternions) return;
    for (int k = 0; k < 4; ++k) quaternions[k] = inverse.Multiply(matrices[k]).GetQ();
    // Each sign is settled against the entry before it, which must already be final, so these
    // three calls have to run in this order.
    KeepNear(quaternions[1], quaternions[0]);
    KeepNear(quaternions[2], quaternions[1]);
    KeepNear(quaternions[3], quaternions[2]);
}

bool KFCurveNode::FindSegment(FbxTime time, int* hint, Segment& segment) const {
    const KFCurveNode* x = Get(0);
    if (!x || !Get(1) || !Get(2) || !x->mCurve) return false;
    const KFCurve* curve = x->mCurve;
    const int keys = curve->KeyGetCount();
    if (keys == 0 || keys == 1) return false;
    const double h = curve->KeyFindWithExtrapolation(time, hint);
    const double low = std::floor(h);
    const double high = std::ceil(h);
    const int n = x->KeyGetCount(false);
    // A whole-numbered h lies on a key and leaves nothing to blend; the other tests reject times
    // outside the keys. With h = 2.25 the segment runs from key 2 to key 3 and mU is 0.25.
    if (low == high || low < 0.0 || high >= n || high >= keys) return false;
    segment.mI0 = static_cast<int>(low);
    segment.mI1 = static_cast<int>(high);
    segment.mU = h - low;
    segment.mT0 = curve->KeyGetTime(segment.mI0);
    segment.mT1 = curve->KeyGetTime(segment.mI1);
    const FbxTime span = segment.mT1.Subtract(segment.mT0);
    segment.mHasPrevious = segment.mI0 - 1 >= 0;
    segment.mHasNext = segment.mI1 + 1 < keys;
    // At an end of the curve the missing time is set one span further out: keys at 10 and 14 give
    // 6 before and 18 after.
    segment.mPrevious = segment.mHasPrevious ? curve->KeyGetTime(segment.mI0 - 1) : segment.mT0.Subtract(span);
    segment.mNext = segment.mHasNext ? curve->KeyGetTime(segment.mI1 + 1) : segment.mT1.Add(span);
    GetKeyQuaternions(segment.mI0, segment.mI1, segment.mPrevious, segment.mT0, segment.mT1, segment.mNext,
                      segment.mKeys, segment.mReference);
    return true;
}

FbxQuaternion KFCurveNode::RelativeQuaternion(const FbxVector4& euler, const FbxAffineMatrix& inverseReference) const {
    FbxAffineMatrix matrix;
    FbxRotationOrder(mRotationOrder).EulerToMatrix(&matrix, euler);
    return inverseReference.Multiply(matrix).GetQ();
}

bool KFCurveNode::KeyTangentControls(const Segment& segment, FbxQuaternion* points) const {
    const KFCurve* curves[3] = {mChildren[0]->mCurve, mChildren[1]->mCurve, mChildren[2]->mCurve};
    const KFCurve* x = curves[0];
    const int i0 = segment.mI0;
    const int i1 = segment.mI1;
    const FbxQuaternion& q0 = segment.mKeys[1];
    const FbxQuaternion& q1 = segment.mKeys[2];
    FbxQuaternion previous = segment.mKeys[0];
    FbxQuaternion next = segment.mKeys[3];
    // Relative to key i0, q0 is the identity up to sign, so the inverse of q1 is the same turn
    // backwards and q1 times q1 is that turn made once more. A 30-degree segment is thus continued
    // to -30 and 60 degrees.
    if (!segment.mHasPrevious) {
        previous = q1;
        previous.InverseInPlace();
    }
    if (!segment.mHasNext) next = q1.Product(q1);
    KeepNear(previous, q0);
    KeepNear(next, q1);

    const double before = segment.mT0.Subtract(segment.mPrevious).GetSecondDouble();
    const double span = segment.mT1.Subtract(segment.mT0).GetSecondDouble();
    const double after = segment.mNext.Subtract(segment.mT1).GetSecondDouble();
    FbxQuaternion o = q0.Subtract(previous);
    FbxQuaternion p = q1.Subtract(q0);
    FbxQuaternion q = next.Subtract(q1);
    // Turns differences into rates per second, so that neighbouring segments of unequal length can
    // be mixed. A zero length leaves the difference undivided.
    if (before > 0.0) o = o.DivideScalar(before);
    if (span > 0.0) p = p.DivideScalar(span);
    if (after > 0.0) q = q.DivideScalar(after);

    const FbxAffineMatrix inverse = segment.mReference.Inverse();
    FbxQuaternion c1, c2;
    for (int side = 0; side < 2; ++side) {
        const int key = side == 0 ? i0 : i1;
        const FbxTime keyTime = side == 0 ? segment.mT0 : segment.mT1;
        const uint32_t mode = x->KeyGetTangentMode(key);
        FbxQuaternion tangent;
        if (mode == kKFCurveTangentTcb) {
            const double t = x->KeyGetDataFloat(key, 0);
            const double c = x->KeyGetDataFloat(key, 1);
            const double b = x->KeyGetDataFloat(key, 2);
            if (side == 0) {
                const FbxQuaternion& incoming = before > 0.0 ? o : p;
                tangent = incoming.MultiplyScalar((1.0 + b) * (1.0 + c)).Add(p.MultiplyScalar((1.0 - b) * (1.0 - c)));
            } else {
                const FbxQuaternion& outgoing = after > 0.0 ? q : p;
                tangent = p.MultiplyScalar((1.0 + b) * (1.0 - c)).Add(outgoing.MultiplyScalar((1.0 - b) * (1.0 + c)));
            }
            // With all three parameters at 0 the tangent is the mean of the two rates; at t = 1 it
            // vanishes and the control point falls on the key.
            tangent = tangent.MultiplyScalar((1.0 - t) / 2.0);
        } else if (mode & kKFCurveTangentAuto) {
            double bias[4] = {0.0, 0.0, 0.0, 0.0};
            for (int axis = 0; axis < 3; ++axis) {
                // A Y or Z key counts only where it lies at the time of X's key.
                const int index = axis == 0 ? key : KeyAtTime(curves[axis], keyTime);
                if (index < 0) continue;
                bias[axis] = side == 0 ? curves[axis]->KeyGetRightAutoBias(index) : curves[axis]->KeyGetLeftAutoBias(index);
            }
            // The x, y and z components each use their own channel's bias; w has no channel and
            // takes the mean of the three. A bias of 0 averages both rates, while 100 leaves just
            // p, the rate of this segment.
            bias[3] = (bias[0] + bias[1] + bias[2]) / 3.0;
            for (int k = 0; k < 4; ++k) {
                const double b = bias[k];
                tangent.mData[k] = side == 0 ? ((100.0 - b) / 100.0 * o.mData[k] + (100.0 + b) / 100.0 * p.mData[k]) / 2.0
                                             : ((100.0 + b) / 100.0 * p.mData[k] + (100.0 - b) / 100.0 * q.mData[k]) / 2.0;
            }
        } else {
            // User tangents: the handles of the three channels make an orientation of their own.
            const double weight = side == 0 ? x->KeyGetRightWeight(key) : x->KeyGetLeftWeight(key);
            FbxTime handleTime;
            // The handle lies weight times span inside the segment: a key at 2 s, a span of 3 s
            // and a weight of 1/3 put the right handle at 3 s. A channel without a key at keyTime
            // is sampled there.
            handleTime.SetSecondDouble(keyTime.GetSecondDouble() + (side == 0 ? 1.0 : -1.0) * weight * span);
            FbxVector4 euler(0.0, 0.0, 0.0, 0.0);
            for (int axis = 0; axis < 3; ++axis) {
                if (!curves[axis]) continue;
                const int index = axis == 0 ? key : KeyAtTime(curves[axis], keyTime);
                if (index >= 0)
                    euler.mData[axis] = side == 0 ? curves[axis]->KeyGetRightBezierTangent(index)
                                                  : curves[axis]->KeyGetLeftBezierTangent(index);
                else
                    euler.mData[axis] = curves[axis]->Evaluate(handleTime);
            }
            (side == 0 ? c1 : c2) = RelativeQuaternion(euler, inverse);
            continue;
        }
        // A cubic Bezier control point lies a third of the span along the tangent from its key.
        if (side == 0) c1 = q0.Add(tangent.MultiplyScalar(span / 3.0));
        else c2 = q1.Subtract(tangent.MultiplyScalar(span / 3.0));
    }
    points[0] = q0;
    points[1] = c1;
    points[2] = c2;
    points[3] = q1;
    KeepNear(points[1], points[0]);
    KeepNear(points[2], points[1]);
    KeepNear(points[3], points[2]);
    return true;
}

double* KFCurveNode::EvaluateQuaternion(double* values, FbxTime time, int* hint, bool useCaches) {
    int localHint = 0;
    if (!hint) hint = &localHint;
    Segment segment;
    const bool applies = mQuaternionMode != kKFCurveNodeQuaternionOff && FindSegment(time, hint, segment);
    auto eachOnItsOwn = [&]() {
        double* position = values;
        // Each child returns the position after what it wrote, which is where the next child
        // starts.
        for (int i = 0; i < mChildren.GetCount(); ++i) position = mChildren[i]->Evaluate(position, time, hint, useCaches);
        return position;
    };
    if (!applies) return eachOnItsOwn();

    const KFCurve* x = mChildren[0]->mCurve;
    const uint32_t interpolation = x->KeyGetInterpolation(segment.mI0);
    const FbxQuaternion* keys = segment.mKeys;
    const double u = segment.mU;
    auto cubic = [&](FbxQuaternion& out) {
        FbxQuaternion c1, c2;
        KFCurveNodeQuaternionControlPoint(c1, keys[2], keys[0], keys[1], true);
        KFCurveNodeQuaternionControlPoint(c2, keys[3], keys[1], keys[2], false);
        KFCurveNodeSphericalBezier(out, keys[1], c1, u, c2, keys[2]);
    };

    FbxQuaternion q;
    switch (mQuaternionMode) {
    case kKFCurveNodeQuaternionSlerp:
        KFCurveNodeSlerp(q, u, keys[1], keys[2]);
        break;
    case kKFCurveNodeQuaternionCubic:
        cubic(q);
        break;
    case kKFCurveNodeQuaternionTangentDependent:
        // Constant segments hold one key; the others, linear ones included, follow the spherical
        // curve.
        if (interpolation == kKFCurveInterpolationConstant)
            q = (x->KeyGetFlags(segment.mI0) & kKFCurveConstantNext) ? keys[2] : keys[1];
        else
            cubic(q);
        break;
    case kKFCurveNodeQuaternionKeyTangents:
        if (interpolation == kKFCurveInterpolationLinear) {
            q = Blend(keys[1], keys[2], u);
        } else if (interpolation == kKFCurveInterpolationCubic) {
            FbxQuaternion points[4];
            KeyTangentControls(segment, points);
            const FbxQuaternion a = Blend(points[0], points[1], u), b = Blend(points[1], points[2], u),
                                c = Blend(points[2], points[3], u);
            q = Blend(Blend(a, b, u), Blend(b, c, u), u);
        } else {
            return eachOnItsOwn();
        }
        break;
    default:
        // Modes above 4 write nothing; the angles keep what the caller put there.
        return values + 3;
    }

    // q is relative to key i0, so the reference is multiplied back in before the angles are read
    // in the node's rotation order.
    FbxAffineMatrix matrix;
    matrix.SetQ(q);
    FbxVector4 euler;
    FbxRotationOrder(mRotationOrder).MatrixToEuler(&euler, segment.mReference.Multiply(matrix));
    for (int i = 0; i < 3; ++i) values[i] = euler.mData[i];

    if (useCaches) {
        for (int i = 0; i < mChildren.GetCount(); ++i)
            if (mChildren[i]->mCurve) mChildren[i]->mCurve->CacheReset();
        // The channels did not compute these angles themselves, so on layer 0 the combined result
        // is stored in their caches for this time.
        if (mLayerId == 0) {
            for (int i = 0; i < 3; ++i) {
                KFCurveNode* channel = mChildren[i];
                channel->mCacheTime = time;
                channel->CacheData()[0] = euler.mData[i];
                channel->mCacheState = kKFCurveNodeCacheValid;
            }
        }
    }
    return values + 3;
}

// Writes four orientations, no longer relative to key i0, and does not look at the quaternion
// mode. On false, `quaternions` is untouched; constant segments also end that way.
bool KFCurveNode::GetQuaternionControlPoints(FbxTime time, FbxQuaternion* quaternions) const {
    if (!quaternions) return false;
    Segment segment;
    int hint = 0;
    if (!FindSegment(time, &hint, segment)) return false;
    const uint32_t interpolation = mChildren[0]->mCurve->KeyGetInterpolation(segment.mI0);
    FbxQuaternion points[4];
    if (interpolation == kKFCurveInterpolationLinear) {
        points[0] = segment.mKeys[1];
        // Control points at the thirds make the cubic run evenly along the straight blend.
        points[1] = Blend(segment.mKeys[1], segment.mKeys[2], kOneThird);
        points[2] = Blend(segment.mKeys[1], segment.mKeys[2], 2.0 * kOneThird);
        points[3] = segment.mKeys[2];
    } else if (interpolation == kKFCurveInterpolationCubic) {
        KeyTangentControls(segment, points);
    } else {
        return false;
    }
    const FbxQuaternion orientation = segment.mReference.GetQ();
    for (int k = 0; k < 4; ++k) quaternions[k] = orientation.Product(points[k]);
    return true;
}

}  // namespace orvan
