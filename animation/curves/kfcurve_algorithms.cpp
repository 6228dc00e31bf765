/*
 * Compares, classifies, resamples, converts and splices animation curves, and applies one
 * interpolation and tangent mode to the curves of a node tree. The sampling functions evaluate a
 * source curve at fixed time steps and write a key per step, with ResampleCount fixing the number
 * of keys first. Splicing and span resampling build their keys in a separate curve and touch the
 * target only once that curve is complete. Larger edits to a curve run between KeyModifyBegin and
 * KeyModifyEnd. The two collectors share one file-wide flag, which KFCurveIsMixed reads
 * afterwards.
 */
#include "animation/curves/kfcurve_algorithms.h"

#include <climits>
#include <cmath>

#include "animation/curves/kfcurve_node.h"
#include "io/status.h"

namespace orvan {

namespace {

// An absolute bound, not scaled to the operands. Neighbouring doubles from 2.0 upwards lie at
// least twice this far apart, so there only identical numbers pass.
constexpr double kEqualTolerance = 2.220446049250313e-16;

// Written by the two collectors, read by KFCurveIsMixed: one thread uses the
// engine at a time.
bool gMixed = false;

// A NaN on either side makes the comparison false, so a curve holding a NaN value does not even
// equal itself.
bool Near(double a, double b) { return std::fabs(a - b) <= kEqualTolerance; }

bool IsUserTangent(uint32_t tangent) { return tangent == kKFCurveTangentUser || tangent == kKFCurveTangentUserBreak; }

bool IsCubicInterpolation(uint32_t flags) {
    return (flags & kKFCurveInterpolationMask) == kKFCurveInterpolationCubic;
}

/// The number of keys a resampling of [start, stop] writes, or -1 when the
/// span or period is unusable or the count would not fit an int.
int ResampleCount(FbxTime start, FbxTime stop, FbxTime period, bool includeStop, int64_t& steps) {
    if (stop <= start || period.Get() <= 0) return -1;
    // Differences of two valid times can pass the 64-bit range only for the sentinels.
    const uint64_t span = static_cast<uint64_t>(stop.Get()) - static_cast<uint64_t>(start.Get());
    // Whole periods in the span, with the remainder kept apart. A span of 10 with period 3 gives n
    // = 3 and rest = 1: keys at offsets 0, 3, 6 and 9, so 4 keys, or 5 when the stop at 10 is
    // included.
    const uint64_t n = span / static_cast<uint64_t>(period.Get());
    const uint64_t rest = span % static_cast<uint64_t>(period.Get());
    // The result can reach n + 2, so n is capped here to keep the cast to int in range.
    if (n > static_cast<uint64_t>(INT_MAX) - 2) return -1;
    steps = static_cast<int64_t>(n);
    return static_cast<int>(n + 1 + (includeStop && rest != 0 ? 1 : 0));
}

/// start + i x period, computed without signed overflow (i x period never passes the span).
FbxTime Step(FbxTime start, int64_t i, FbxTime period) {
    return FbxTime(static_cast<int64_t>(static_cast<uint64_t>(start.Get()) +
                                        static_cast<uint64_t>(i) * static_cast<uint64_t>(period.Get())));
}

/// A key of the given kind with zero slope words, no weighting and velocity.
KFCurveKey PlainKey(FbxTime time, float value, uint32_t interpolation, uint32_t tangentMode, float right = 0.0f,
                    float left = 0.0f) {
    KFCurveKey key;
    key.Set(time, value, interpolation, tangentMode, right, left, kKFCurveWeightedNone, kKFCurveDefaultWeight,
            kKFCurveDefaultWeight, 0.0f, 0.0f);
    return key;
}

/// The key that keeps the source's kind at `time`: Cubic Auto outside its
/// keys, Tcb turned Auto, User and Break keys with the source's derivatives.
KFCurveKey KeyKeepingKind(const KFCurve& source, FbxTime time, bool& derivatives, float& right, float& left) {
    uint32_t interpolation = kKFCurveInterpolationCubic;
    uint32_t tangent = kKFCurveTangentAuto;
    derivatives = false;
    right = left = 0.0f;
    const double k = source.KeyFind(time);
    // An empty curve also fails this test, because its upper bound is -1, and so keeps the Cubic
    // Auto default. Inside the range, the key at or before the time decides the kind.
    if (k >= 0.0 && k <= source.KeyGetCount() - 1) {
        const uint32_t flags = source.KeyGetFlags(static_cast<int>(std::floor(k)));
        interpolation = flags & kKFCurveInterpolationMask;
        tangent = flags & kKFCurveTangentModeMask;
        if (IsCubicInterpolation(flags)) {
            if (tangent == kKFCurveTangentTcb) tangent = kKFCurveTangentAuto;
            if (IsUserTangent(tangent)) {
                // The slopes go into the returned key and also out through the references, so that
                // the caller can apply them again once the key is stored.
                right = source.EvaluateRightDerivative(time);
                left = source.EvaluateLeftDerivative(time);
                derivatives = true;
            }
            tangent |= flags & 0x7000u;
        }
    }
    return PlainKey(time, source.Evaluate(time), interpolation, tangent, right, left);
}

// Combines the masked flag bits of the keys and notes in gMixed whether they differ. A null curve
// returns false and leaves gMixed as it was; an empty one returns false, clears it and reports
// through status if given. Keys that agree do not change gMixed, so a mismatch found in an earlier
// call stays visible.
bool CollectBits(int& bits, const KFCurve* curve, FbxStatus* status, uint32_t mask) {
    bits = 0;
    if (!curve) return false;
    if (curve->KeyGetCount() == 0) {
        if (status) status->SetCode(FbxStatus::UnknownError, "No keys");
        gMixed = false;
        return false;
    }
    uint32_t accumulated = curve->KeyGetFlags(0) & mask;
    for (int i = 1; i < curve->KeyGetCount(); ++i) {
        const uint32_t mine = curve->KeyGetFlags(i) & mask;
        // While the keys agree, accumulated equals the first key's bits, so the first key that
        // differs is caught here. Whatever later keys compare against, the flag is already set.
        if (mine != accumulated) gMixed = true;
        accumulated |= mine;
    }
    bits = static_cast<int>(accumulated);
    return true;
}

}  // namespace

// Equality covers the curve's own value, the key count and then each key in order. Two null
// pointers count as unequal.
bool KFCurveIsEqual(const KFCurve* a, const KFCurve* b) {
    if (!a || !b) return false;
    if (!Near(a->GetValue(), b->GetValue()) || a->KeyGetCount() != b->KeyGetCount()) return false;
    for (int i = 0; i < a->KeyGetCount(); ++i) {
        if (!Near(a->KeyGetTime(i).GetSecondDouble(), b->KeyGetTime(i).GetSecondDouble())) return false;
        if (!Near(a->KeyGetValue(i), b->KeyGetValue(i))) return false;
        const uint32_t fa = a->KeyGetFlags(i);
        const uint32_t fb = b->KeyGetFlags(i);
        if ((fa & kKFCurveInterpolationMask) != (fb & kKFCurveInterpolationMask)) return false;
        // Tangent bits and data words are ignored for keys that are not cubic. Testing one side is
        // enough, since the interpolations were just found equal.
        if (!IsCubicInterpolation(fa)) continue;
        const uint32_t tangent = fa & kKFCurveTangentModeMask;
        if (tangent != (fb & kKFCurveTangentModeMask)) return false;
        // The mode decides how many data words matter: three for Tcb, two slopes for User and
        // UserBreak, none for the automatic modes.
        const int words = tangent == kKFCurveTangentTcb ? 3 : IsUserTangent(tangent) ? 2 : 0;
        for (int w = 0; w < words; ++w)
            if (!Near(a->KeyGetDataFloat(i, w), b->KeyGetDataFloat(i, w))) return false;
    }
    return true;
}

bool KFCurveCollectInterpolation(int& bits, const KFCurve* curve, FbxStatus* status) {
    return CollectBits(bits, curve, status, kKFCurveInterpolationMask);
}

bool KFCurveCollectTangentMode(int& bits, const KFCurve* curve, FbxStatus* status) {
    return CollectBits(bits, curve, status, kKFCurveTangentModeMask);
}

bool KFCurveIsMixed() { return gMixed; }

// Counts start from zero on each call. An empty curve succeeds with zero counts, unlike in the
// collectors, and a key with an unrecognised interpolation or tangent mode is left out, so the sum
// can be below the key count.
bool KFCurveCountKeysByType(const KFCurve* curve, KFCurveKeyTypeCounts& counts) {
    counts = KFCurveKeyTypeCounts();
    if (!curve) return false;
    for (int i = 0; i < curve->KeyGetCount(); ++i) {
        const uint32_t flags = curve->KeyGetFlags(i);
        switch (flags & kKFCurveInterpolationMask) {
        case kKFCurveInterpolationConstant: ++counts.mConstant; break;
        case kKFCurveInterpolationLinear: ++counts.mLinear; break;
        case kKFCurveInterpolationCubic:
            switch (flags & kKFCurveTangentModeMask) {
            case kKFCurveTangentAuto: ++counts.mCubicAuto; break;
            case kKFCurveTangentAutoBreak: ++counts.mCubicAutoBreak; break;
            case kKFCurveTangentUser: ++counts.mCubicUser; break;
            case kKFCurveTangentUserBreak: ++counts.mCubicUserBreak; break;
            case kKFCurveTangentTcb: ++counts.mCubicTcb; break;
            default: break;
            }
            break;
        default: break;
        }
    }
    return true;
}

namespace {

/// The walk both resamplings share: `write` (index, time) writes one key.
template <typename Write>
bool ResampleInto(KFCurve* source, KFCurve* destination, FbxTime start, FbxTime stop, FbxTime period,
                  bool includeStop, Write write) {
    int64_t steps = 0;
    // A negative count stands for an unusable span or period and is rejected below, before the
    // destination is touched. Source and destination must differ, as writing keys would otherwise
    // change the curve still being evaluated.
    const int count = ResampleCount(start, stop, period, includeStop, steps);
    if (!source || !destination || source == destination || count < 0) return false;
    // Room first, so that running out of memory leaves the destination's keys.
    if (!destination->ResizeKeyBuffer(count) || !destination->ResizeKeyBuffer(count, true)) return false;
    destination->KeyModifyBegin();
    bool ok = true;
    // The bound is inclusive: steps whole periods make steps + 1 keys, the first at start itself.
    for (int64_t i = 0; i <= steps && ok; ++i) ok = write(static_cast<int>(i), Step(start, i, period));
    // True only when the stop was asked for and does not fall on a period, so the stop never
    // receives two keys.
    if (ok && count > steps + 1) ok = write(count - 1, stop);
    destination->KeyModifyEnd();
    return ok;
}

}  // namespace

bool KFCurveResample(KFCurve* source, KFCurve* destination, FbxTime start, FbxTime stop, FbxTime period,
                     uint32_t interpolation, uint32_t tangentMode, bool includeStop) {
    return ResampleInto(source, destination, start, stop, period, includeStop, [&](int index, FbxTime t) {
        return destination->KeySet(index, PlainKey(t, source->Evaluate(t), interpolation, tangentMode));
    });
}

bool KFCurveResampleKeepTangents(KFCurve* source, KFCurve* destination, FbxTime start, FbxTime stop,
                                 FbxTime period, bool includeStop) {
    return ResampleInto(source, destination, start, stop, period, includeStop, [&](int index, FbxTime t) {
        bool derivatives = false;
        float right = 0.0f, left = 0.0f;
        // The key is stored before its derivatives are set, because KeySet writes the whole key at
        // that index.
        if (!destination->KeySet(index, KeyKeepingKind(*source, t, derivatives, right, left))) return false;
        if (derivatives) {
            destination->KeySetRightDerivative(index, right);
            destination->KeySetLeftDerivative(index, left);
        }
        return true;
    });
}

bool KFCurveResampleSpan(KFCurve* curve, FbxTime period, FbxTime start, FbxTime stop, bool align) {
    if (!curve || !(start < stop) || period.Get() <= 0) return false;
    const int keys = curve->KeyGetCount();
    // The sentinels stand for the curve's own extent and must be resolved before any arithmetic on
    // the times.
    if (start == kKFCurveUnboundedStart) start = keys > 0 ? curve->KeyGetTime(0) : FbxTime(0);
    // An empty curve gets a stop equal to its start, which ResampleCount then rejects.
    if (stop == kKFCurveUnboundedStop) stop = keys > 0 ? curve->KeyGetTime(keys - 1) : start;
    // Remembered before alignment, so that old keys between the requested start and the first
    // aligned sample are replaced too.
    const FbxTime replaceStart = start;
    if (align && start.Get() % period.Get() != 0) {
        // Moves the start up to the next multiple of the period: start 10 with period 4 gives m =
        // 8 and a new start of 12, while replacement still begins at 10. A start whose m is not
        // positive stays where it is.
        const int64_t m = (start.Get() / period.Get()) * period.Get();
        if (m > 0) {
            if (m > INT64_MAX - period.Get()) return false;
            start = FbxTime(m + period.Get());
        }
    }
    int64_t steps = 0;
    // Also catches an alignment that carried the start to or past the stop, leaving the curve
    // unchanged. The stop gets a key only if it falls on a period.
    if (ResampleCount(start, stop, period, false, steps) < 0) return false;
    // Samples go to a separate curve because each evaluation must still see the original keys;
    // Replace runs only after the last one.
    KFCurve* temporary = KFCurveCreate();
    if (!temporary) return false;
    bool ok = temporary->ResizeKeyBuffer(static_cast<int>(steps + 1));
    for (int64_t i = 0; i <= steps && ok; ++i) {
        const FbxTime t = Step(start, i, period);
        ok = temporary->KeyAppendFast(t, curve->Evaluate(t)) >= 0;
    }
    if (ok) ok = curve->Replace(temporary, replaceStart, stop);
    KFCurveDestroy(temporary);
    return ok;
}

KFCurve* KFCurveConvertInterpolation(KFCurve* source, KFCurve* destination, uint32_t interpolation,
                                     uint32_t tangentMode, FbxTime period) {
    // Sampling steps by the period: one that never advances is refused.
    if (!source || !destination || source == destination || period.Get() <= 0) return nullptr;
    destination->CopyFrom(source, true);
    destination->KeyModifyBegin();
    const int count = source->KeyGetCount();
    const bool toCubic = interpolation == kKFCurveInterpolationCubic;
    for (int k = 0; k < count; ++k) {
        const FbxTime t = source->KeyGetTime(k);
        const bool last = k == count - 1;
        const FbxTime end = last ? t : source->KeyGetTime(k + 1);
        const uint32_t flags = source->KeyGetFlags(k);
        const uint32_t kind = flags & kKFCurveInterpolationMask;
        const uint32_t tangent = flags & kKFCurveTangentModeMask;
        // Writes keys from this key's time up to, but not including, the next key's. With keys at
        // 0 and 10 and period 4 it writes 0, 4 and 8, and the key at 10 is left to the next pass.
        // The do-while makes the last key write exactly one sample.
        auto sample = [&](uint32_t toInterpolation) {
            FbxTime s = t;
            do {
                destination->KeyAdd(s, PlainKey(s, source->Evaluate(s), toInterpolation, tangentMode));
                s = FbxTime(s.Get() + period.Get());
            } while (!last && s < end);
        };
        // A segment changing interpolation is sampled, so the new keys follow the old shape at
        // period steps.
        if (kind != interpolation) {
            sample(interpolation);
        } else if (toCubic) {
            const uint32_t mode = tangentMode & kKFCurveTangentModeMask;
            const bool auto_ = tangent == kKFCurveTangentAuto || tangent == kKFCurveTangentAutoBreak;
            if (tangent == mode) {
                destination->KeyAddFromCurve(t, source, k);
            } else if ((mode == kKFCurveTangentUser && auto_) ||
                       (mode == kKFCurveTangentUserBreak && (auto_ || tangent == kKFCurveTangentUser))) {
                // These mode changes need no extra samples, since the existing slopes can be
                // written out as explicit ones. A key holds its own right slope and the left slope
                // of the key after it, hence the read from k + 1. The last key has no segment
                // after it, so both become zero.
                const float right = source->KeyGetRightDerivative(k);
                const float nextLeft = last ? 0.0f : source->KeyGetLeftDerivative(k + 1);
                destination->KeyAdd(t, PlainKey(t, source->KeyGetValue(k), kKFCurveInterpolationCubic, tangentMode,
                                                last ? 0.0f : right, nextLeft));
            } else {
                sample(kKFCurveInterpolationCubic);
            }
        } else {
            destination->KeyAddFromCurve(t, source, k);
        }
    }
    destination->KeyModifyEnd();
    return destination;
}

bool KFCurveInsertCurve(KFCurve* base, KFCurve* inserted, KFCurve* destination) {
    if (!base || !inserted || !destination) return false;
    // The destination keeps its keys until the whole result is ready.
    auto commit = [destination](const KFCurve* result) {
        if (!KFCurveReserveFor(destination, result)) return false;
        KFCurveCopyReserved(destination, result);
        return true;
    };
    const int baseCount = base->KeyGetCount();
    const int insertedCount = inserted->KeyGetCount();
    // With both curves empty this succeeds without touching the destination.
    if (baseCount == 0) return insertedCount == 0 || commit(inserted);
    if (insertedCount == 0) return commit(base);
    const FbxTime first = inserted->KeyGetTime(0);
    const FbxTime lastTime = inserted->KeyGetTime(insertedCount - 1);
    // The inserted curve spans the whole base, equal end times included, so no base key survives
    // and the result is just the inserted keys.
    if (!(first > base->KeyGetTime(0) || lastTime < base->KeyGetTime(baseCount - 1))) return commit(inserted);

    // a is the number of base keys kept in front, and b the last base key dropped. With base keys
    // at 0, 10, 20 and 30 and three inserted keys from 12 to 25, a = 2 and b = 2: base keys 0, 1
    // and 3 stay, and the result has 2 + 3 + 4 - 2 - 1 = 6 keys. A base key exactly at either end
    // gives way to the inserted one.
    const int a = static_cast<int>(std::ceil(base->KeyFind(first)));
    const int b = static_cast<int>(std::floor(base->KeyFind(lastTime)));
    // Built aside, so that the destination may be the base itself.
    KFCurve* work = KFCurveCreate();
    if (!work) return false;
    bool ok = work->CopyFrom(base, false) && work->ResizeKeyBuffer(a + insertedCount + baseCount - b - 1, true);
    work->KeyModifyBegin();
    int index = 0;
    for (int i = 0; i < a && ok; ++i) ok = work->KeySetFromCurve(index++, base, i);
    for (int i = 0; i < insertedCount && ok; ++i) ok = work->KeySetFromCurve(index++, inserted, i);
    for (int i = b + 1; i < baseCount && ok; ++i) ok = work->KeySetFromCurve(index++, base, i);
    if (ok && a >= 1 && a < baseCount) {
        const uint32_t flags = base->KeyGetFlags(a - 1);
        if (IsCubicInterpolation(flags) && IsUserTangent(flags & kKFCurveTangentModeMask)) {
            // The last base key in front now ends its segment at the first inserted key, so its
            // stored arrival slope is replaced by the base curve's slope at that time.
            const float slope = base->EvaluateRightDerivative(first);
            if (!(work->KeyGetDataFloat(a - 1, 1) == slope)) work->KeySetDataFloat(a - 1, 1, slope);
        }
    }
    if (ok && b >= 0 && b < baseCount - 1) {
        const uint32_t flags = base->KeyGetFlags(b);
        if (IsCubicInterpolation(flags) && IsUserTangent(flags & kKFCurveTangentModeMask)) {
            // The last inserted key takes over the rest of the base segment that started at key b.
            // It becomes a cubic UserBreak key, leaving with the base's slope at that time and
            // reusing key b's arrival slope for the next base key.
            const int seam = a + insertedCount - 1;
            work->KeySetInterpolation(seam, kKFCurveInterpolationCubic);
            work->KeySetTangentMode(seam, kKFCurveTangentUserBreak, true);
            work->KeySetDataFloat(seam, 0, base->EvaluateLeftDerivative(lastTime));
            work->KeySetDataFloat(seam, 1, base->KeyGetDataFloat(b, 1));
        }
    }
    work->KeyModifyEnd();
    if (ok) ok = commit(work);
    KFCurveDestroy(work);
    return ok;
}

bool KFCurveReserveFor(KFCurve* destination, const KFCurve* source) {
    if (!destination || !source) return false;
    // Copying a curve onto itself needs no room, which lets KFCurveInsertCurve commit when the
    // destination is one of its inputs.
    if (destination == source) return true;
    const int count = source->KeyGetCount();
    if (count == 0) return true;
    if (!destination->IsLocked() && !destination->ResizeKeyBuffer(count)) return false;
    // GetLastBlock is an index, so one is added to get the number of blocks. A locked destination
    // is not resized and passes only if its present blocks already suffice.
    return (destination->GetLastBlock() + 1) * kKFCurveKeyBlockCount >= count;
}

// Call KFCurveReserveFor first and go on only if it succeeds: this function returns nothing and
// discards the result of the copy.
void KFCurveCopyReserved(KFCurve* destination, const KFCurve* source) {
    if (!destination || !source || destination == source) return;
    // A locked buffer keeps its blocks, so the copy only shares records.
    const bool wasLocked = destination->GetBufferLock1();
    destination->SetBufferLock1(true);
    (void)destination->CopyFrom(source, true);
    // Restores the caller's lock state, so a buffer locked beforehand stays locked.
    destination->SetBufferLock1(wasLocked);
}

KFCurveNode* KFCurveNodeSetInterpolationRecursive(uint32_t interpolation, uint32_t tangentMode, KFCurveNode* node) {
    if (!node) return nullptr;
    // Children are handled before the node's own curve. A null child is ignored by the check
    // above.
    for (int i = 0; i < node->GetCount(); ++i)
        KFCurveNodeSetInterpolationRecursive(interpolation, tangentMode, node->Get(i));
    if (KFCurve* curve = node->GetCurve()) {
        curve->KeyModifyBegin();
        // Two passes, so that each tangent mode is set on a curve whose keys all had their
        // interpolation set already.
        for (int k = 0; k < curve->KeyGetCount(); ++k) curve->KeySetInterpolation(k, interpolation);
        for (int k = 0; k < curve->KeyGetCount(); ++k) curve->KeySetTangentMode(k, tangentMode);
        curve->KeyModifyEnd();
    }
    return node;
}

}  // namespace orvan
