/*
 * Turns a time into a curve value or slope by way of a fractional key index: 2.25 is a quarter of
 * the way from key 2 to key 3. The search folds times outside the keys back into them according to
 * the extrapolation modes, and index evaluation then holds, blends linearly or runs a cubic Bezier
 * on the segment that the index falls in. Bezier handles come from the key derivatives, which are
 * worked out on demand from flags, neighbouring keys and attribute words. A key's record describes
 * the segment that starts at it, so left-side data is mostly read from the key before. Const
 * searches still move a shared hint unless the caller passes one.
 */
#include "animation/curves/kfcurve.h"

#include <cmath>
#include <utility>

#include "animation/curves/kfcurve_engine.h"

namespace orvan {

namespace {

// Must agree with the tick rate behind FbxTime::GetSecondDouble, because SecondsBetween mixes both
// conversions.
constexpr double kTicksPerSecond = 46186158000.0;

bool IsCubicSegment(uint32_t flags) { return (flags & kKFCurveInterpolationCubic) != 0; }
uint32_t InterpolationOf(uint32_t flags) { return flags & kKFCurveInterpolationMask; }
uint32_t SegmentTangentMode(uint32_t flags) { return flags & kKFCurveTangentModeMask; }
bool IsAutoTangent(uint32_t flags) {
    return SegmentTangentMode(flags) == kKFCurveTangentAuto ||
           SegmentTangentMode(flags) == kKFCurveTangentAutoBreak;
}
// Compares against the whole mask instead of testing for non-zero, so a key with only part of
// those bits set does not count as progressive.
bool IsProgressive(uint32_t flags) {
    return (flags & kKFCurveGenericClampProgressive) == kKFCurveGenericClampProgressive;
}
bool IsTimeIndependent(uint32_t flags) { return (flags & kKFCurveGenericTimeIndependent) != 0; }

// Seconds from `from` to `to`, without 64-bit overflow for far-apart times.
double SecondsBetween(FbxTime from, FbxTime to) {
    int64_t difference = 0;
    // The integer difference keeps every tick, whereas doubles drop single ticks above 2^53. The
    // double path below runs only when the subtraction overflows, where that loss is negligible
    // against the distance.
    if (!__builtin_sub_overflow(to.Get(), from.Get(), &difference)) return FbxTime(difference).GetSecondDouble();
    return (static_cast<double>(to.Get()) - static_cast<double>(from.Get())) / kTicksPerSecond;
}

// Ticks of a double, saturated at the 64-bit range.
int64_t ToTicks(double ticks) {
    if (std::isnan(ticks)) return 0;
    // The literal rounds to 2^63 as a double, so >= also catches the first value that no longer
    // fits. Casting an out-of-range double to an integer would be undefined behaviour.
    if (ticks >= 9223372036854775807.0) return INT64_MAX;
    if (ticks <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(ticks);
}

// De Casteljau evaluation of a cubic Bezier with control values p0..p3.
double Bezier(double p0, double p1, double p2, double p3, double s) {
    const double a = p0 + (p1 - p0) * s;
    const double b = p1 + (p2 - p1) * s;
    const double c = p2 + (p3 - p2) * s;
    const double d = a + (b - a) * s;
    const double e = b + (c - b) * s;
    return d + (e - d) * s;
}

// Derivative by the parameter s, not by time. Callers divide by the segment length in seconds, and
// for weighted segments by the time profile's derivative as well.
double BezierDerivative(double p0, double p1, double p2, double p3, double s) {
    const double u = 1.0 - s;
    return 3.0 * (u * u * (p1 - p0) + 2.0 * u * s * (p2 - p1) + s * s * (p3 - p2));
}

// The overshoot term of an auto slope for |bias| above 500.
float Overshoot(float bias) {
    // Starts at 0 for a bias of 500, so the slope stays continuous there, and then grows
    // quadratically: 750 gives 0.5 * 0.5 * 1000 = 250.
    const float excess = (std::fabs(bias) - 500.0f) / 500.0f;
    return excess * excess * 1000.0f;
}

float Min3(float a, float b, float c) { return std::fmin(a, std::fmin(b, c)); }
float Max3(float a, float b, float c) { return std::fmax(a, std::fmax(b, c)); }

}  // namespace

/// Solves the time profile of a weighted segment, X(s) = target with control
/// values 0, wR, 1 - wL, 1, by the secant method on u = 1 - s in single
/// precision (the step in double), at most 15 steps. Returns s.
float KFCurveSolveWeightedTime(float target, float rightWeight, float leftWeight) {
    // Residual of the time profile, with g standing for s. It is 1 - target at u = 0 and -target
    // at u = 1, so the two starting points lie on either side of a target between 0 and 1.
    auto profile = [&](float u) -> float {
        const float g = 1.0f - u;
        return g * g * g + 3.0f * g * g * u * (1.0f - leftWeight) + 3.0f * g * u * u * rightWeight - target;
    };
    float u0 = 0.0f;
    float u1 = 1.0f;
    float f0 = profile(u0);
    float f1 = profile(u1);
    float u = u1, f = f1, up = u0, fp = f0;
    // The end with the smaller residual becomes the current estimate and the other the previous
    // one. With target 0.25 and both weights 1/3 the profile is a straight line: u starts at 1,
    // the first step is -0.25, and u = 0.75 gives s = 0.25.
    if (std::fabs(f0) < std::fabs(f1)) {
        u = u0;
        f = f0;
        up = u1;
        fp = f1;
    }
    float un = u;
    for (int stepCount = 0; stepCount < 15; ++stepCount) {
        const double denominator = static_cast<double>(f) - static_cast<double>(fp);
        // Equal residuals give a secant without a crossing and would divide by zero; the latest
        // estimate is kept.
        if (denominator == 0.0) break;
        const float step = static_cast<float>((static_cast<double>(up) - u) * f / denominator);
        un = u + step;
        const float fn = profile(un);
        // Tested after un is updated, so the newest estimate is what gets returned. An unchanged
        // residual stops here because the next denominator would be zero.
        if (std::fabs(step) < 1e-6f || fn == 0.0f || fn - f == 0.0f) break;
        up = u;
        fp = f;
        u = un;
        f = fn;
    }
    return 1.0f - un;
}

// ---- key search -------------------------------------------------------------------

double KFCurve::KeyFind(FbxTime time, int* hint) const {
    // Results outside the keys are markers: -1 for no keys, -0.5 before the first key and the key
    // count minus 0.5 after the last.
    if (mKeyCount <= 0) return -1.0;
    // Without a caller's hint the position is stored in the curve itself, although the method is
    // const. Threads reading one curve at the same time therefore need hints of their own.
    int& h = hint ? *hint : mSearchHint;
    int start = h;
    // A hint may be stale after keys were removed, or equal to the key count after a search past
    // the end. Clamping makes any value a valid start, so the hint affects speed and not the
    // result.
    if (start < 0) start = 0;
    if (start > mKeyCount - 1) start = mKeyCount - 1;
    if (time >= Entry(start).mTime) {
        if (time == Entry(start).mTime) {
            h = start;
            return start;
        }
        // Walks linearly from the hint, which makes steadily advancing times cheap. For keys at 0,
        // 1 and 3 s and time 2 s it stops at key 2 and returns 1 + 1/2 = 1.5. Key j - 1 lies
        // strictly before the time and key j strictly after it, so the divisor is positive.
        for (int j = start + 1; j < mKeyCount; ++j) {
            if (Entry(j).mTime >= time) {
                h = j;
                if (Entry(j).mTime == time) return j;
                return (j - 1) + SecondsBetween(Entry(j - 1).mTime, time) /
                                     SecondsBetween(Entry(j - 1).mTime, Entry(j).mTime);
            }
        }
        h = mKeyCount;
        return mKeyCount - 0.5;
    }
    // The backward walk leaves the hint on the key before the time, while the forward walk leaves
    // it on the key after; the next search accepts either.
    for (int j = start - 1; j >= 0; --j) {
        if (Entry(j).mTime <= time) {
            h = j;
            if (Entry(j).mTime == time) return j;
            return j + SecondsBetween(Entry(j).mTime, time) / SecondsBetween(Entry(j).mTime, Entry(j + 1).mTime);
        }
    }
    h = 0;
    return -0.5;
}

double KFCurve::KeyFindWithExtrapolation(FbxTime time, int* hint) const {
    if (mKeyCount <= 0) return -1.0;
    int& h = hint ? *hint : mSearchHint;
    const int64_t first = Entry(0).mTime.Get();
    const int64_t last = Entry(mKeyCount - 1).mTime.Get();
    // The period as unsigned: keys may span more than the signed range.
    const uint64_t period = static_cast<uint64_t>(last) - static_cast<uint64_t>(first);
    const int64_t t = time.Get();
    if (t < first) {
        // A zero period, from a single key or coincident end keys, has nothing to repeat and would
        // be a divisor below.
        if (mPreExtrapolation == kKFCurveExtrapolationConstant || period == 0) {
            h = 0;
            return 0.0;
        }
        const double p = static_cast<double>(period);
        // The unsigned cast turns a count of -1 into 4294967295 repetitions, in effect endless. A
        // count of 0 puts the limit at the first key, which acts like constant extrapolation.
        double earliest = static_cast<double>(first) - p * static_cast<uint32_t>(mPreCount);
        const double smallest = static_cast<double>(INT64_MIN);
        // When the limit falls below the 64-bit range, it is pulled back to the largest whole
        // number of periods that still fits, so the cut stays on a repetition boundary.
        if (earliest < smallest) earliest = static_cast<double>(first) - std::floor((first - smallest) / p) * p;
        if (static_cast<double>(t) <= earliest) {
            h = 0;
            return 0.0;
        }
        const double d = static_cast<double>(t) - static_cast<double>(first);
        // Splits the distance into whole periods and a remainder r between -p and 0. With keys
        // from 0 to 10 and t = -13, whole is 1 and r is -3, so repetition searches at 7. Mirroring
        // runs backwards in the nearest copy, so t = -3 (whole 0) searches at 3 and t = -13 again
        // at 7.
        const double whole = std::trunc(-d / p);
        const int64_t r = ToTicks(d + whole * p);
        const bool even = std::fmod(whole, 2.0) == 0.0;
        if (mPreExtrapolation == kKFCurveExtrapolationRepetition) return KeyFind(FbxTime(last + r), hint);
        if (mPreExtrapolation == kKFCurveExtrapolationMirrorRepetition)
            return KeyFind(FbxTime(even ? first - r : last + r), hint);
        // Other modes keep the time as it is. KeyFind then returns -0.5, which EvaluateIndex
        // clamps to the first key.
        return KeyFind(time, hint);
    }
    if (t <= last) return KeyFind(time, hint);
    if (mPostExtrapolation == kKFCurveExtrapolationConstant || period == 0) {
        h = mKeyCount - 1;
        return mKeyCount - 1;
    }
    const double limit = static_cast<double>(last) + static_cast<double>(period) * static_cast<uint32_t>(mPostCount);
    // Saturation keeps an endless or very large count within the tick range instead of wrapping
    // round.
    const int64_t latest = ToTicks(limit);
    if (t >= latest) {
        h = mKeyCount - 1;
        return mKeyCount - 1;
    }
    // Unsigned arithmetic keeps the remainder exact even when the distance exceeds the signed
    // range. With keys from 0 to 10 and t = 23, whole is 1 and r is 3, so both repeating modes
    // search at 3; t = 13 searches at 3 when repeating and at 7 when mirrored.
    const uint64_t past = static_cast<uint64_t>(t) - static_cast<uint64_t>(last);
    const uint64_t whole = past / period;
    const int64_t r = static_cast<int64_t>(past - whole * period);
    if (mPostExtrapolation == kKFCurveExtrapolationRepetition) return KeyFind(FbxTime(first + r), hint);
    if (mPostExtrapolation == kKFCurveExtrapolationMirrorRepetition)
        return KeyFind(FbxTime(whole % 2 == 0 ? last - r : first + r), hint);
    return KeyFind(time, hint);
}

// ---- values -----------------------------------------------------------------------

float KFCurve::Evaluate(FbxTime time, int* hint) const {
    // Keep-slope extrapolation is handled here because its values lie on a line outside the keys
    // and no key index can express them. It needs two keys, both for a slope and for the period
    // that limits it.
    if (mKeyCount >= 2) {
        const FbxTime first = Entry(0).mTime;
        const FbxTime last = Entry(mKeyCount - 1).mTime;
        const double period = SecondsBetween(first, last);
        if (mPreExtrapolation == kKFCurveExtrapolationKeepSlope && time < first) {
            const double slope = KeyGetRightDerivative(0);
            const double span = period * static_cast<uint32_t>(mPreCount);
            const double before = SecondsBetween(first, time);
            // The line runs for the given number of periods and is then held; -1 means no limit.
            // With a first value of 5, slope 2, a 4 s period and count 1, a time 6 s before the
            // first key uses -4 s and gives 5 - 8 = -3.
            const double value = Entry(0).mValue + slope * (mPreCount == -1 || -before <= span ? before : -span);
            return static_cast<float>(value);
        }
        if (mPostExtrapolation == kKFCurveExtrapolationKeepSlope && time > last) {
            const double slope = KeyGetLeftDerivative(mKeyCount - 1);
            const double span = period * static_cast<uint32_t>(mPostCount);
            const double after = SecondsBetween(last, time);
            const double value = Entry(mKeyCount - 1).mValue + slope * (mPostCount == -1 || after <= span ? after : span);
            return static_cast<float>(value);
        }
    }
    return EvaluateIndex(KeyFindWithExtrapolation(time, hint));
}

float KFCurve::EvaluateCached(FbxTime time, int* hint) const {
    // Holds one result and matches on the exact time. A hit leaves the hint untouched, and
    // correctness depends on CacheIsValid turning false whenever keys or extrapolation change.
    if (CacheIsValid() && mCacheTime == time) return mCacheValue;
    const float value = Evaluate(time, hint);
    CacheSet(time, value);
    return value;
}

// Places the inner control values a third of the segment length along each slope: a right
// derivative of 6 over 2 s puts p1 at p0 + 4. Key f must have a successor.
void KFCurve::SegmentControl(int f, double& p0, double& p1, double& p2, double& p3) const {
    const int c = f + 1;
    const double span = Seconds(f, c);
    p0 = Entry(f).mValue;
    p3 = Entry(c).mValue;
    p1 = p0 + KeyGetRightDerivative(f) * span / 3.0;
    p2 = p3 - KeyGetLeftDerivative(c) * span / 3.0;
}

float KFCurve::EvaluateIndex(double index) const {
    // Without keys the curve has its own plain value, and a single key holds for every index.
    if (mKeyCount <= 0) return mValue;
    if (mKeyCount == 1) return Entry(0).mValue;
    // Out-of-range indices (unknown extrapolation modes, bad callers) read
    // the nearest key instead of memory outside the keys.
    if (!(index >= 0.0)) index = 0.0;
    // NaN has already become 0 through the negated test above, so the integer casts below get a
    // valid index.
    if (index > mKeyCount - 1) index = mKeyCount - 1;
    const int f = static_cast<int>(std::floor(index));
    const int c = static_cast<int>(std::ceil(index));
    // On a key the stored value is returned exactly, with no slope work or rounding.
    if (f == c) return Entry(f).mValue;
    const uint32_t flags = Flags(f);
    const double s = index - f;
    const double vf = Entry(f).mValue;
    const double vc = Entry(c).mValue;
    switch (InterpolationOf(flags)) {
        case kKFCurveInterpolationConstant:
            // With the next-value flag, a segment from 1 to 5 reads 5 as soon as it leaves its
            // first key; without it, it reads 1 until the next key.
            return static_cast<float>((flags & kKFCurveConstantNext) ? vc : vf);
        case kKFCurveInterpolationLinear:
            return static_cast<float>(vf + (vc - vf) * s);
        default:
            break;
    }
    if (!IsCubicSegment(flags)) return 0.0f;
    const double span = Seconds(f, c);
    const double dr = KeyGetRightDerivative(f);
    const double dl = KeyGetLeftDerivative(c);
    // Unweighted handles sit at thirds of the segment, which makes time linear in the Bezier
    // parameter, so the time fraction s can be used directly. Weights bend that relation, and the
    // parameter has to be solved for first.
    if (!(flags & kKFCurveWeightedAll)) {
        return static_cast<float>(Bezier(vf, vf + dr * span / 3.0, vc - dl * span / 3.0, vc, s));
    }
    const float wr = KeyGetRightWeight(f);
    const float wl = KeyGetLeftWeight(c);
    const double solved = KFCurveSolveWeightedTime(static_cast<float>(s), wr, wl);
    return static_cast<float>(Bezier(vf, vf + dr * span * wr, vc - dl * span * wl, vc, solved));
}

// ---- slopes -------------------------------------------------------------------------

double KFCurve::Seconds(int from, int to) const { return SecondsBetween(Entry(from).mTime, Entry(to).mTime); }

// Slope of the chord arriving at key k; values 1 and 4 set 2 s apart give 1.5. The first key has
// none and borrows the leaving chord, just as Rn borrows the arriving one at the last key. With
// two or more keys this mutual call ends after one step. Neighbouring keys need distinct times,
// since their distance is the divisor.
float KFCurve::Lp(int k) const {
    if (mKeyCount < 2) return 0.0f;
    if (k <= 0) return Rn(0);
    return static_cast<float>((static_cast<double>(Entry(k).mValue) - Entry(k - 1).mValue) / Seconds(k - 1, k));
}

float KFCurve::Rn(int k) const {
    if (mKeyCount < 2) return 0.0f;
    if (k >= mKeyCount - 1) return Lp(mKeyCount - 1);
    return static_cast<float>((static_cast<double>(Entry(k + 1).mValue) - Entry(k).mValue) / Seconds(k, k + 1));
}

// Slope of the chord from the previous to the next key, so the longer side counts for more than in
// a plain average of Lp and Rn. At either end it shrinks to the single chord there.
float KFCurve::Ch(int k) const {
    if (mKeyCount < 2) return 0.0f;
    const int before = k > 0 ? k - 1 : k;
    const int after = k < mKeyCount - 1 ? k + 1 : k;
    return static_cast<float>((static_cast<double>(Entry(after).mValue) - Entry(before).mValue) /
                              Seconds(before, after));
}

// Decides which sides of a clamped auto key are flattened because a neighbour has practically the
// same value.
KFCurve::ClampSides KFCurve::Clamp(int k) const {
    ClampSides sides;
    const uint32_t flags = Flags(k);
    if ((flags & (kKFCurveGenericClamp | kKFCurveTangentAuto)) != (kKFCurveGenericClamp | kKFCurveTangentAuto))
        return sides;
    const bool broken = (flags & kKFCurveTangentBreak) != 0;
    const float value = Entry(k).mValue;
    const bool previousCubic = k > 0 && IsCubicSegment(Flags(k - 1));
    // Unless the tangent is broken, one flat side flattens both, to keep the key smooth. For cubic
    // keys with values 2, 2 and 5, the middle one is flat on both sides when unbroken and on the
    // left only when broken.
    if (previousCubic && std::fabs(value - Entry(k - 1).mValue) <= 1e-4f) {
        sides.mLeft = true;
        if (!broken) {
            sides.mRight = true;
            return sides;
        }
    }
    if (k < mKeyCount - 1 && std::fabs(value - Entry(k + 1).mValue) <= 1e-4f) {
        sides.mRight = true;
        // The left side follows only if the arriving segment is cubic, since linear and constant
        // segments take no slope from the key.
        if (!broken && previousCubic) sides.mLeft = true;
    }
    return sides;
}

// Chooses a slope that keeps the curve from passing its neighbours' values. A slope of three times
// a chord puts the handle, a third of the way along, exactly at the neighbour's value, so l and r
// are the limits and the wide chord is the preferred slope.
float KFCurve::ProgressiveSlope(int k) const {
    if (k <= 0 || k >= mKeyCount - 1) return 0.0f;
    const float c = Ch(k);
    const float l = 3.0f * Lp(k);
    const float r = 3.0f * Rn(k);
    // Differing signs mean a peak or valley, which gets a flat tangent. Otherwise the candidate
    // closest to zero wins: chords 0.5 and 4 with evenly spaced keys give 1.5, 12 and 2.25, so the
    // slope is 1.5.
    if ((l < 0.0f) != (r < 0.0f) || (r < 0.0f) != (c < 0.0f)) return 0.0f;
    return r >= 0.0f ? Min3(r, c, l) : Max3(r, c, l);
}

float KFCurve::AutoSlopeRight(int index, float bias) const {
    if (!Valid(index)) return 0.0f;
    const float l = Lp(index);
    const float r = Rn(index);
    // Bias 0 averages both chords, 100 takes the leaving one and -100 the arriving one. With
    // chords 1 and 3, bias 50 gives (50 + 450) / 200 = 2.5, and bias 750 gives 9.5 plus an
    // overshoot of 250.
    float slope = (l * (100.0f - bias) + r * (100.0f + bias)) / 200.0f;
    if (bias > 500.0f) slope += (l <= r ? 1.0f : -1.0f) * Overshoot(bias);
    if (bias < -500.0f) slope += (l > r ? 1.0f : -1.0f) * Overshoot(bias);
    return slope;
}

float KFCurve::AutoSlopeLeft(int index, float bias) const {
    if (!Valid(index)) return 0.0f;
    const float l = Lp(index);
    const float r = Rn(index);
    // Mirror of the right side: bias 100 takes the arriving chord. AutoSlopeLeft(b) therefore
    // equals AutoSlopeRight(-b), which is why callers negate a right bias to get a matching left
    // slope.
    float slope = (l * (100.0f + bias) + r * (100.0f - bias)) / 200.0f;
    if (bias > 500.0f) slope += (l > r ? 1.0f : -1.0f) * Overshoot(bias);
    if (bias < -500.0f) slope += (l <= r ? 1.0f : -1.0f) * Overshoot(bias);
    return slope;
}

// Inverse of AutoSlopeRight and AutoSlopeLeft: finds the bias that would produce the given slope.
float KFCurve::AutoBias(int k, float slope, bool right) const {
    if (!Valid(k)) return 0.0f;
    auto snap = [](double v) { return std::fabs(v) < 1e-5 ? 0.0 : v; };
    const double l = Lp(k);
    const double r = Rn(k);
    const double s = snap(slope);
    // Slopes at bias 500 and -500 bound the linear range. Which of them is larger depends on the
    // chords, so the comparisons below work in either order. Snapping keeps rounding noise around
    // zero from pushing a slope over a bound.
    const double a = snap(right ? AutoSlopeRight(k, 500.0f) : AutoSlopeLeft(k, 500.0f));
    const double b = snap(right ? AutoSlopeRight(k, -500.0f) : AutoSlopeLeft(k, -500.0f));
    const double d = right ? r - l : l - r;
    const bool beyondA = a >= b ? s > a : s < a;
    const bool beyondB = a >= b ? s < b : s > b;
    if (beyondA || beyondB) {
        // The overshoot branch: q b^2 / 250000 + (D / 200 -/+ 2q / 500) b + ((L + R) / 2 + q - s) = 0.
        double q;
        if (beyondA) {
            q = right ? (l <= r ? 1000.0 : -1000.0) : (l > r ? 1000.0 : -1000.0);
        } else {
            q = right ? (l > r ? 1000.0 : -1000.0) : (l <= r ? 1000.0 : -1000.0);
        }
        const double qa = q / 250000.0;
        const double qb = d / 200.0 + (beyondA ? -2.0 : 2.0) * q / 500.0;
        const double qc = (l + r) / 2.0 + q - s;
        double discriminant = qb * qb - 4.0 * qa * qc;
        // Rounding can take a discriminant that should be zero slightly below it, and the square
        // root would then be NaN.
        if (discriminant < 0.0) discriminant = 0.0;
        const double root = std::sqrt(discriminant);
        const double x1 = (-qb - root) / (2.0 * qa);
        const double x2 = (-qb + root) / (2.0 * qa);
        // Of the two roots, the outer one lies on the overshoot side. With chords 1 and 3 and
        // right slope 259.5 the roots are 247.5 and 750, and 750 is the bias that gives this
        // slope.
        return static_cast<float>(beyondA ? std::fmax(x1, x2) : std::fmin(x1, x2));
    }
    // With equal chords every bias in the linear range gives the same slope, so 0 is returned and
    // the division by d is avoided. With chords 1 and 3, right slope 2.5 gives (500 - 100 - 300) /
    // 2 = 50.
    if (std::fabs(l - r) < 1e-5) return 0.0f;
    return static_cast<float>((200.0 * s - 100.0 * l - 100.0 * r) / d);
}

float KFCurve::AutoBiasRight(int index, float slope) const { return AutoBias(index, slope, true); }

float KFCurve::AutoBiasLeft(int index, float slope) const { return AutoBias(index, slope, false); }

float KFCurve::TcbLeft(int k, float tension, float continuity, float bias) const {
    // The last key has no leaving chord, so the arriving one takes the full factor instead of
    // half. With all three parameters at 0 this gives Lp, and the average of both chords at inner
    // keys.
    if (k >= mKeyCount - 1) return (1.0f - tension) * (1.0f - continuity) * (1.0f + bias) * Lp(k);
    return (1.0f - tension) / 2.0f *
           ((1.0f - continuity) * (1.0f + bias) * Lp(k) + (1.0f + continuity) * (1.0f - bias) * Rn(k));
}

float KFCurve::KeyGetRightDerivative(int index) const {
    if (!Valid(index)) return 0.0f;
    // The last key has no segment of its own and reuses its left slope, as the first key reuses
    // its right one. KeyGetLeftDerivative must not ask for the right slope of the last key, or the
    // two would call each other without end.
    if (index == mKeyCount - 1) return mKeyCount >= 2 ? KeyGetLeftDerivative(index) : 0.0f;
    const uint32_t flags = Flags(index);
    const uint32_t interpolation = InterpolationOf(flags);
    if (interpolation == kKFCurveInterpolationLinear) return Rn(index);
    if (!IsCubicSegment(flags)) return 0.0f;
    switch (SegmentTangentMode(flags)) {
        case kKFCurveTangentAuto:
        case kKFCurveTangentAutoBreak: {
            // The order sets the precedence: clamping overrides everything, then comes the
            // progressive slope, which ignores the bias, then the time-independent one, which
            // applies only while the bias is practically 0.
            if (Clamp(index).mRight) return 0.0f;
            const float bias = Word(index, 0);
            if (IsProgressive(flags)) return ProgressiveSlope(index);
            // Differs from the unbiased auto slope when keys are unevenly spaced: chords of 4 over
            // 1 s and 1 over 3 s average 2.5, but span 7 units in 4 s, which is 1.75.
            if (IsTimeIndependent(flags) && std::fabs(bias) < 0.01f) return Ch(index);
            return AutoSlopeRight(index, bias);
        }
        case kKFCurveTangentTcb: {
            const float t = Word(index, 0), c = Word(index, 1), b = Word(index, 2);
            if (index == 0) return (1.0f - t) * (1.0f - c) * (1.0f - b) * Rn(index);
            return (1.0f - t) / 2.0f * ((1.0f - c) * (1.0f - b) * Rn(index) + (1.0f + c) * (1.0f + b) * Lp(index));
        }
        // Word 0 is the slope itself here, whereas it is the bias for auto keys and the tension
        // for Tcb keys, so it must be read together with the tangent mode.
        case kKFCurveTangentUser:
        case kKFCurveTangentUserBreak:
            return Word(index, 0);
        default:
            return 0.0f;
    }
}

float KFCurve::KeyGetLeftDerivative(int index) const {
    if (!Valid(index)) return 0.0f;
    if (index == 0) return mKeyCount < 2 ? 0.0f : KeyGetRightDerivative(0);
    const int p = index - 1;
    const uint32_t pf = Flags(p);
    const uint32_t kf = Flags(index);
    if (InterpolationOf(pf) == kKFCurveInterpolationLinear) return Lp(index);
    if (!IsCubicSegment(pf)) return 0.0f;
    const bool last = index == mKeyCount - 1;
    // A key that starts no cubic segment has no tangent mode to apply, so the mode of the key
    // before shapes the end of the arriving segment.
    if (!IsCubicSegment(kf)) {
        if (InterpolationOf(kf) == 0) return 0.0f;
        switch (SegmentTangentMode(pf)) {
            case kKFCurveTangentUser:
            case kKFCurveTangentUserBreak:
                return Word(p, 1);
            // Word 1 of a Tcb record is its continuity and not a left slope, so it is not used. An
            // arriving curve takes on the slope of a following line, and ends flat otherwise.
            case kKFCurveTangentTcb:
                return InterpolationOf(kf) == kKFCurveInterpolationLinear && !last
                           ? KeyGetRightDerivative(index)
                           : 0.0f;
            case kKFCurveTangentAuto:
            case kKFCurveTangentAutoBreak: {
                const float bias = Word(p, 1);
                if (IsProgressive(pf)) return ProgressiveSlope(index);
                if (IsTimeIndependent(pf) && std::fabs(bias) < 0.01f) return Ch(index);
                return AutoSlopeLeft(index, bias);
            }
            default:
                return 0.0f;
        }
    }
    switch (SegmentTangentMode(kf)) {
        case kKFCurveTangentAuto:
        case kKFCurveTangentAutoBreak: {
            if (Clamp(index).mLeft) return 0.0f;
            float bias;
            // After a Tcb key there is no stored left bias. A broken key takes 100, the arriving
            // chord; an unbroken one negates its right bias, so both sides get the same slope.
            if (SegmentTangentMode(pf) == kKFCurveTangentTcb) {
                bias = (kf & kKFCurveTangentBreak) ? 100.0f : (last ? 0.0f : -Word(index, 0));
            } else {
                bias = Word(p, 1);
            }
            if (IsProgressive(kf)) return ProgressiveSlope(index);
            if (IsTimeIndependent(kf) && std::fabs(bias) < 0.01f) return Ch(index);
            return AutoSlopeLeft(index, bias);
        }
        case kKFCurveTangentTcb:
            // The option reads the right derivative, which for the last key
            // is this left one again: the last key keeps its own formula.
            if (KFCurveGetTcbLeftFromRight() && !last) return KeyGetRightDerivative(index);
            return TcbLeft(index, Word(index, 0), Word(index, 1), Word(index, 2));
        case kKFCurveTangentUser:
            // Again no left slope is stored after a Tcb key. An unbroken key can use its right
            // slope, while the broken case below applies the previous key's Tcb values to the
            // chords around this key.
            if (SegmentTangentMode(pf) == kKFCurveTangentTcb) return last ? 0.0f : Word(index, 0);
            return Word(p, 1);
        case kKFCurveTangentUserBreak:
            if (SegmentTangentMode(pf) == kKFCurveTangentTcb)
                return TcbLeft(index, Word(p, 0), Word(p, 1), Word(p, 2));
            return Word(p, 1);
        default:
            return 0.0f;
    }
}

float KFCurve::EvaluateLeftDerivative(FbxTime time, int* hint) const {
    if (mKeyCount < 2) return 0.0f;
    const double x = KeyFind(time, hint);
    // Uses the plain search, so times outside the keys, marked -0.5 or key count minus 0.5, have
    // slope 0 whatever the extrapolation mode is.
    if (x < 0.0 || x > mKeyCount - 1) return 0.0f;
    const int f = static_cast<int>(std::floor(x));
    if (x == f) return KeyGetLeftDerivative(f);
    const int c = f + 1;
    const uint32_t flags = Flags(f);
    const double span = Seconds(f, c);
    if (InterpolationOf(flags) == kKFCurveInterpolationLinear)
        return static_cast<float>((static_cast<double>(Entry(c).mValue) - Entry(f).mValue) / span);
    if (!IsCubicSegment(flags)) return 0.0f;
    const double vf = Entry(f).mValue;
    const double vc = Entry(c).mValue;
    const double dr = KeyGetRightDerivative(f);
    const double dl = KeyGetLeftDerivative(c);
    const double s = x - f;
    // Dividing by the segment length turns a slope per unit of s into one per second.
    if (!(flags & kKFCurveWeightedAll))
        return static_cast<float>(BezierDerivative(vf, vf + dr * span / 3.0, vc - dl * span / 3.0, vc, s) / span);
    const float wr = KeyGetRightWeight(f);
    const float wl = KeyGetLeftWeight(c);
    const double solved = KFCurveSolveWeightedTime(static_cast<float>(s), wr, wl);
    const double dv = BezierDerivative(vf, vf + dr * span * wr, vc - dl * span * wl, vc, solved);
    // With weights, time is itself a Bezier of the parameter, so the value derivative is divided
    // by the time derivative at the same solved parameter.
    const double dx = BezierDerivative(0.0, wr, 1.0 - wl, 1.0, solved);
    return static_cast<float>(dv / (dx * span));
}

float KFCurve::EvaluateRightDerivative(FbxTime time, int* hint) const {
    if (mKeyCount < 2) return 0.0f;
    const double x = KeyFind(time, hint);
    if (x < 0.0 || x > mKeyCount - 1) return 0.0f;
    const int f = static_cast<int>(std::floor(x));
    if (x == f) return KeyGetRightDerivative(f);
    // Between keys both sides have the same slope. The second search starts from the hint just
    // stored, so it is short.
    return EvaluateLeftDerivative(time, hint);
}

// ---- handles, biases and tangent descriptions -----------------------------------

float KFCurve::KeyGetRightBezierTangent(int index) const {
    if (mKeyCount <= 0 || !Valid(index)) return 0.0f;
    if (mKeyCount == 1) return Entry(0).mValue;
    if (index == mKeyCount - 1) return Entry(index).mValue;
    const uint32_t interpolation = InterpolationOf(Flags(index));
    if (interpolation == kKFCurveInterpolationConstant) return Entry(index).mValue;
    if (interpolation != kKFCurveInterpolationLinear && !IsCubicSegment(Flags(index))) return 0.0f;
    // The result is the height of the handle, not a slope: value 1 with derivative 6 over 2 s
    // gives 5.
    return static_cast<float>(Entry(index).mValue + KeyGetRightDerivative(index) * Seconds(index, index + 1) / 3.0);
}

float KFCurve::KeyGetLeftBezierTangent(int index) const {
    if (mKeyCount <= 0 || !Valid(index)) return 0.0f;
    if (mKeyCount == 1 || index == 0) return Entry(0).mValue;
    const uint32_t interpolation = InterpolationOf(Flags(index - 1));
    if (interpolation == kKFCurveInterpolationConstant) return Entry(index).mValue;
    if (interpolation != kKFCurveInterpolationLinear && !IsCubicSegment(Flags(index - 1))) return 0.0f;
    return static_cast<float>(Entry(index).mValue - KeyGetLeftDerivative(index) * Seconds(index - 1, index) / 3.0);
}

float KFCurve::KeyGetRightAutoBias(int index, bool applyClamp) const {
    if (!Valid(index)) return 0.0f;
    const uint32_t flags = Flags(index);
    // An auto key reports its stored bias. When clamping is applied or the key is not auto, the
    // bias is derived from the slope in effect: a flat right side with chords 0 and 3 gives -100.
    if (IsCubicSegment(flags) && IsAutoTangent(flags) && !(applyClamp && Clamp(index).mRight))
        return Word(index, 0);
    if (index == mKeyCount - 1) return 0.0f;
    return AutoBiasRight(index, KeyGetRightDerivative(index));
}

float KFCurve::KeyGetLeftAutoBias(int index, bool applyClamp) const {
    if (!Valid(index)) return 0.0f;
    const uint32_t kf = Flags(index);
    if (index == 0) return IsCubicSegment(kf) && IsAutoTangent(kf) ? Word(0, 0) : 0.0f;
    const uint32_t pf = Flags(index - 1);
    // A straight arriving segment has the slope of its chord, which is what a left bias of 100
    // selects.
    if (InterpolationOf(pf) == kKFCurveInterpolationLinear) return 100.0f;
    if (!IsCubicSegment(pf)) return 0.0f;
    if (IsCubicSegment(kf) && IsAutoTangent(kf) && !(applyClamp && Clamp(index).mLeft)) {
        if (SegmentTangentMode(pf) == kKFCurveTangentTcb)
            return (kf & kKFCurveTangentBreak) ? 100.0f : -Word(index, 0);
        return Word(index - 1, 1);
    }
    return AutoBiasLeft(index, KeyGetLeftDerivative(index));
}

KFCurveTangentInfo KFCurve::KeyGetRightTangentInfo(int index) const {
    KFCurveTangentInfo info;
    if (!Valid(index)) return info;
    info.mDerivative = KeyGetRightDerivative(index);
    info.mWeighted = KeyIsRightWeighted(index);
    info.mWeight = KeyGetRightWeight(index);
    info.mHasVelocity = KeyHasRightVelocity(index);
    info.mVelocity = KeyGetRightVelocity(index);
    const uint32_t flags = Flags(index);
    // Same choice as KeyGetRightAutoBias without clamping, but it reuses the derivative already
    // computed above.
    if (IsCubicSegment(flags) && IsAutoTangent(flags)) {
        info.mAutoBias = Word(index, 0);
    } else if (index < mKeyCount - 1) {
        info.mAutoBias = AutoBiasRight(index, info.mDerivative);
    }
    return info;
}

KFCurveTangentInfo KFCurve::KeyGetLeftTangentInfo(int index) const {
    KFCurveTangentInfo info;
    if (!Valid(index)) return info;
    info.mDerivative = KeyGetLeftDerivative(index);
    info.mWeighted = KeyIsLeftWeighted(index);
    info.mWeight = KeyGetLeftWeight(index);
    info.mHasVelocity = KeyHasLeftVelocity(index);
    info.mVelocity = KeyGetLeftVelocity(index);
    info.mAutoBias = KeyGetLeftAutoBias(index, false);
    return info;
}

// Tests for unclamped biases of exactly 0 on both sides; the slope itself may differ from 0, as
// chords 1 and 3 give 2.
bool KFCurve::KeyIsAutoFlat(int index) const {
    if (!Valid(index)) return false;
    const uint32_t flags = Flags(index);
    return IsCubicSegment(flags) && (flags & kKFCurveTangentAuto) &&
           KeyGetLeftAutoBias(index, false) == 0.0f && KeyGetRightAutoBias(index, false) == 0.0f;
}

// Finds the points strictly inside a segment where the slope is zero, in ascending time. Either
// output may be null; otherwise it needs room for two entries.
int KFCurve::SegmentExtrema(int index, FbxTime* times, float* values) const {
    if (index < 0 || index >= mKeyCount - 1) return 0;
    double p0, p1, p2, p3;
    SegmentControl(index, p0, p1, p2, p3);
    // Coefficients of the Bezier derivative a s^2 + b s + c. Control values 0, 3, 3, 0 give a = 0,
    // b = -18 and c = 9, so the single zero is at s = 0.5.
    const double a = 3.0 * p3 - 9.0 * p2 + 9.0 * p1 - 3.0 * p0;
    const double b = 6.0 * p2 - 12.0 * p1 + 6.0 * p0;
    const double c = 3.0 * p1 - 3.0 * p0;
    double candidates[2];
    int candidateCount = 0;
    if (a == 0.0) {
        // A straight-line derivative has at most one zero.
        if (b != 0.0) candidates[candidateCount++] = -c / b;
    } else {
        const double discriminant = b * b - 4.0 * a * c;
        if (discriminant == 0.0) {
            candidates[candidateCount++] = -b / (2.0 * a);
        } else if (discriminant > 0.0) {
            const double root = std::sqrt(discriminant);
            double s1 = (-b - root) / (2.0 * a);
            double s2 = (root - b) / (2.0 * a);
            // A negative a reverses the order of the roots, and the swap restores ascending time.
            if (s1 > s2) std::swap(s1, s2);
            candidates[candidateCount++] = s1;
            candidates[candidateCount++] = s2;
        }
    }
    const FbxTime start = Entry(index).mTime;
    const FbxTime stop = Entry(index + 1).mTime;
    const double spanTicks = static_cast<double>(stop.Get()) - static_cast<double>(start.Get());
    int found = 0;
    for (int i = 0; i < candidateCount; ++i) {
        const FbxTime time(ToTicks(static_cast<double>(start.Get()) + candidates[i] * spanTicks));
        // Roots outside the segment are dropped, as are those that land on a key after conversion
        // to ticks. ToTicks saturates, so even a very distant root is rejected here without
        // overflow.
        if (!(time > start && time < stop)) continue;
        if (times) times[found] = time;
        if (values) values[found] = Evaluate(time);
        ++found;
    }
    return found;
}

}  // namespace orvan
