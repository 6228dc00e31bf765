#pragma once

#include <cstdint>

#include "animation/curves/kfcurve.h"
#include "core/fbx_time.h"

namespace orvan {

class FbxStatus;
class KFCurveNode;

/// Keys of a curve counted by interpolation and tangent mode; Cubic keys of
/// any other tangent mode are not counted.
struct KFCurveKeyTypeCounts {
    int32_t mConstant = 0;
    int32_t mLinear = 0;
    int32_t mCubicAuto = 0;
    int32_t mCubicAutoBreak = 0;
    int32_t mCubicUser = 0;
    int32_t mCubicUserBreak = 0;
    int32_t mCubicTcb = 0;
};

/// Same default value, key count, key times (in seconds) and values within
/// 2^-52, the same interpolation and, per kind, the same tangent words.
/// False when either curve is null.
bool KFCurveIsEqual(const KFCurve* a, const KFCurve* b);

/// ORs the interpolation bits (0xE) of every key into `bits` and sets the
/// process-wide mixed flag when keys differ. Without keys: status code 1
/// "No keys", the mixed flag cleared, false. Null curve: false, nothing touched.
bool KFCurveCollectInterpolation(int& bits, const KFCurve* curve, FbxStatus* status);
/// The same over the tangent bits (0xF00).
bool KFCurveCollectTangentMode(int& bits, const KFCurve* curve, FbxStatus* status);
/// The mixed flag the two collectors leave (false at load).
bool KFCurveIsMixed();

/// Fills `counts`; false only for a null curve.
bool KFCurveCountKeysByType(const KFCurve* curve, KFCurveKeyTypeCounts& counts);

/// Replaces the keys of `destination` by keys every `period` from `start`
/// to `stop` with `source`'s values, all of interpolation `interpolation`
/// and tangent `tangentMode`; with `includeStop` a last key falls on `stop`
/// when the span is not a whole number of periods. False, with nothing
/// changed, for null curves, an empty or reversed span, a period of 0 or
/// less, a key count past INT_MAX, or when the key buffer cannot be had.
[[nodiscard]] bool KFCurveResample(KFCurve* source, KFCurve* destination, FbxTime start, FbxTime stop,
                                   FbxTime period, uint32_t interpolation, uint32_t tangentMode,
                                   bool includeStop);
/// As KFCurveResample, each key taking the interpolation and tangent of the
/// source key segment at its time (Tcb becomes Auto; User and Break keys get
/// the source's derivatives there).
[[nodiscard]] bool KFCurveResampleKeepTangents(KFCurve* source, KFCurve* destination, FbxTime start,
                                               FbxTime stop, FbxTime period, bool includeStop);
/// Resamples the span of `curve` in place (unbounded ends stand for its
/// first and last keys); with `align` the start moves up to a multiple of
/// the period. False when nothing was done.
bool KFCurveResampleSpan(KFCurve* curve, FbxTime period, FbxTime start, FbxTime stop, bool align);
/// Copies `source` into `destination`, then re-expresses every key whose
/// kind differs from `interpolation`/`tangentMode`, sampling its segment
/// every `period` where no exact form exists. Returns `destination`, or null
/// (destination untouched) for null curves or a period of 0 or less.
KFCurve* KFCurveConvertInterpolation(KFCurve* source, KFCurve* destination, uint32_t interpolation,
                                     uint32_t tangentMode, FbxTime period);
/// `destination` receives `base`'s keys with those inside `inserted`'s
/// range replaced by `inserted`'s keys; the destination may be `base`
/// itself. False for null curves or when memory runs out (destination unchanged).
[[nodiscard]] bool KFCurveInsertCurve(KFCurve* base, KFCurve* inserted, KFCurve* destination);
/// Makes room in `destination` for `source`'s keys; false when memory runs
/// out or the destination's buffer is locked too small (nothing changed).
[[nodiscard]] bool KFCurveReserveFor(KFCurve* destination, const KFCurve* source);
/// Copies `source` with its keys into `destination` once KFCurveReserveFor
/// succeeded: the keys share the source's records and nothing is allocated,
/// so a group of curves can be replaced all or nothing.
void KFCurveCopyReserved(KFCurve* destination, const KFCurve* source);

/// Gives every key of the tree (children first) the interpolation and the
/// tangent mode; returns `node` (null is ignored).
KFCurveNode* KFCurveNodeSetInterpolationRecursive(uint32_t interpolation, uint32_t tangentMode, KFCurveNode* node);

}  // namespace orvan
