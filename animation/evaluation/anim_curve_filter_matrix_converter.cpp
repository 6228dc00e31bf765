/*
 * Rewrites nine curves (translation, rotation and scaling, three axes each) so that a transform
 * expressed with one set of pivot matrices and rotation order is expressed with another. Convert
 * samples the curves at a fixed period, passes each sample through ConvertValues, which clamps,
 * composes and decomposes it, and writes the keys to working copies that replace the originals at
 * the end. ApplyToCurveNodes wraps this for three nodes: it supplies missing curves, carries the
 * channel values in and out, then unrolls and resamples the rotation, reduces keys and drops empty
 * curves. The period must be set before keyed curves are converted.
 */
#include "animation/evaluation/anim_curve_filter_matrix_converter.h"

#include <climits>
#include <cmath>

#include "animation/curves/anim_curve.h"
#include "animation/curves/kfcurve_algorithms.h"
#include "animation/curves/kfcurve_node.h"
#include "animation/evaluation/anim_curve_filter_constant_key_reducer.h"
#include "animation/evaluation/anim_curve_filter_resample.h"
#include "animation/evaluation/anim_curve_filter_unroll.h"
#include "animation/evaluation/anim_curve_node.h"
#include "io/status.h"
#include "nodes/rotation_order.h"

namespace orvan {

// ---- FbxPivotMatrixSet

FbxPivotMatrixSet::FbxPivotMatrixSet() : mAllIdentity(true) {
    for (bool& flag : mIdentity) flag = true;
}

// mAllIdentity only goes from true to false here. Setting a slot back to identity does not raise
// it again; ResetToIdentity does.
void FbxPivotMatrixSet::SetMatrix(int slot, const FbxAffineMatrix& matrix) {
    if (slot < 0 || slot >= kSlotCount) return;
    mMatrices[slot] = matrix;
    mIdentity[slot] = matrix.Equals(FbxAffineMatrix());
    mAllIdentity = mAllIdentity && mIdentity[slot];
}

// The flag decides, not the stored matrix: ResetToIdentity leaves old matrices in mMatrices, so
// slots must be read through this method.
FbxAffineMatrix FbxPivotMatrixSet::GetMatrix(int slot) const {
    return IsIdentity(slot) ? FbxAffineMatrix() : mMatrices[slot];
}

void FbxPivotMatrixSet::ResetToIdentity() {
    for (bool& flag : mIdentity) flag = true;
    mAllIdentity = true;
}

bool FbxPivotMatrixSet::Equals(const FbxPivotMatrixSet& other) const {
    for (int i = 0; i < kSlotCount; ++i)
        if (GetMatrix(i).Differs(other.GetMatrix(i))) return false;
    return true;
}

// ---- FbxAnimCurveFilterMatrixConverter

namespace {

// The index of each group in the curve array: curve 3 * group + axis. Curve 5 is in group 5 / 3 =
// 1 with axis 5 % 3 = 2, the third rotation angle.
enum Group : int { kTranslation = 0, kRotation = 1, kScaling = 2 };

/// The interpolation and tangent mode (without modifiers) of the keys of
/// three curves at a time: Cubic Auto where a curve has no key yet.
void RecordKinds(FbxAnimCurve* const* curves, FbxTime time, uint32_t* interpolation, uint32_t* tangent) {
    for (int a = 0; a < 3; ++a) {
        interpolation[a] = kKFCurveInterpolationCubic;
        tangent[a] = kKFCurveTangentAuto;
        // The cast drops the fraction, so a time between two keys takes its kind from the earlier
        // one.
        const int k = static_cast<int>(curves[a]->KeyFind(time));
        if (k < 0) continue;
        interpolation[a] = curves[a]->KeyGetInterpolation(k);
        tangent[a] = curves[a]->KeyGetTangentMode(k);
        switch (tangent[a]) {
        case kKFCurveTangentAuto:
        case kKFCurveTangentTcb:
        case kKFCurveTangentUser:
        case kKFCurveTangentAutoBreak:
        case kKFCurveTangentUserBreak:
            break;
        // A mode outside the list is replaced: Auto for a cubic key, no tangent bits for the
        // others.
        default:
            tangent[a] = interpolation[a] == kKFCurveInterpolationCubic ? kKFCurveTangentAuto : 0u;
            break;
        }
    }
}

FbxVector4 Clamped(const FbxLimits& limits, bool use, const FbxVector4& value) {
    if (!use || !limits.GetActive()) return value;
    FbxVector4 out = value;
    limits.Apply(&out, value);
    return out;
}

FbxAffineMatrix TranslationMatrix(const FbxVector4& t) {
    FbxAffineMatrix m;
    m.SetT(t);
    return m;
}

FbxAffineMatrix ScalingMatrix(const FbxVector4& s) {
    FbxAffineMatrix m;
    m.SetS(s);
    return m;
}

FbxAffineMatrix RotationOnly(const FbxVector4& r) {
    FbxAffineMatrix m;
    m.SetR(r);
    return m;
}

}  // namespace

// Reset does not touch the period, the two rotation orders or the limits, so they are set up here
// and survive a later Reset. The period of 0 is refused as soon as a curve has keys.
FbxAnimCurveFilterMatrixConverter::FbxAnimCurveFilterMatrixConverter()
    : mPeriod(0), mSourceOrder(eEulerXYZ), mDestinationOrder(eEulerXYZ) {
    mTranslationLimits.Clear();
    mRotationLimits.Clear();
    mScalingLimits.Clear();
    Reset();
}

void FbxAnimCurveFilterMatrixConverter::Reset() {
    FbxAnimCurveFilter::Reset();
    mAlignOnPeriod = true;
    mResampleRotation = true;
    mReduceKeys = true;
    mSampleAtStop = true;
    mTranslationRewritten = true;
    mForceConversion = false;
    mQuaternionRotationNode = nullptr;
    mSource.ResetToIdentity();
    mDestination.ResetToIdentity();
}

// The conversion mixes translation, rotation and scaling, so it needs all nine curves at once. The
// entry points for a single curve, an object or a stack therefore do nothing and answer false.
bool FbxAnimCurveFilterMatrixConverter::NeedsApplyToCurve(FbxAnimCurve*, FbxStatus*) { return false; }
bool FbxAnimCurveFilterMatrixConverter::NeedsApplyToObject(FbxObject*, FbxAnimStack*, FbxStatus*) { return false; }
bool FbxAnimCurveFilterMatrixConverter::NeedsApplyToStack(FbxAnimStack*, FbxStatus*) { return false; }
bool FbxAnimCurveFilterMatrixConverter::ApplyToCurve(FbxAnimCurve*, FbxStatus*) { return false; }
bool FbxAnimCurveFilterMatrixConverter::ApplyToObject(FbxObject*, FbxAnimStack*, FbxStatus*) { return false; }
bool FbxAnimCurveFilterMatrixConverter::ApplyToStack(FbxAnimStack*, FbxStatus*) { return false; }

bool FbxAnimCurveFilterMatrixConverter::ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    if (status) status->Clear();
    if (count != 9 || !curves) {
        if (status) status->SetCode(FbxStatus::UnknownError, "9 curves required");
        return false;
    }
    // Starting values for curves without keys. The converted ones are dropped on return; a caller
    // who needs them uses Convert.
    FbxVector4 translation(0.0, 0.0, 0.0, 0.0), rotation(0.0, 0.0, 0.0, 0.0), scaling(1.0, 1.0, 1.0, 0.0);
    return Convert(curves, translation, rotation, scaling, status);
}

// Multiplies the source slots and the three transforms from left to right. Slot 11 is applied
// before the rotation part and undone after it, and slot 12 does the same around scaling, so each
// acts as a centre: with no rotation and slots 3 and 4 at identity, slot 11 cancels out. Slots 9
// and 10 stand in for 3 and 4 only while the offset of slot 8 is worked out.
FbxAffineMatrix FbxAnimCurveFilterMatrixConverter::Compose(const FbxVector4& translation, const FbxVector4& rotation,
                                                          const FbxVector4& scaling) {
    const FbxPivotMatrixSet& s = mSource;
    FbxAffineMatrix r;
    FbxRotationOrder(mSourceOrder).EulerToMatrix(&r, rotation);
    const FbxAffineMatrix t = TranslationMatrix(translation);
    const FbxAffineMatrix sc = ScalingMatrix(scaling);
    // With any of these slots set, the resulting translation depends on rotation or scaling, so
    // the translation curves must be written too. The flag is only raised here, never lowered.
    if (!s.IsIdentity(8) || !s.IsIdentity(11) || !s.IsIdentity(12)) mTranslationRewritten = true;
    FbxAffineMatrix p;
    if (!s.IsIdentity(8)) {
        // The scaling offset moves with the rotation around it: only the
        // translation that results is kept.
        FbxAffineMatrix q = !s.IsIdentity(3) ? s.GetMatrix(3) : s.GetMatrix(9);
        q = q.Multiply(r);
        if (!s.IsIdentity(4)) q = q.Multiply(s.GetMatrix(4));
        else if (!s.IsIdentity(10)) q = q.Multiply(s.GetMatrix(10));
        q = q.Multiply(s.GetMatrix(8));
        p = TranslationMatrix(q.GetT());
    }
    FbxAffineMatrix m = s.GetMatrix(0).Multiply(s.GetMatrix(1)).Multiply(t).Multiply(s.GetMatrix(2)).Multiply(p);
    m = m.Multiply(s.GetMatrix(11)).Multiply(s.GetMatrix(3)).Multiply(r).Multiply(s.GetMatrix(4));
    m = m.Multiply(s.GetMatrix(11).Inverse()).Multiply(s.GetMatrix(12)).Multiply(s.GetMatrix(5)).Multiply(sc);
    return m.Multiply(s.GetMatrix(6)).Multiply(s.GetMatrix(12).Inverse()).Multiply(s.GetMatrix(7));
}

void FbxAnimCurveFilterMatrixConverter::Decompose(const FbxAffineMatrix& matrix, FbxVector4& translation,
                                                  FbxVector4& rotation, FbxVector4& scaling) const {
    const FbxPivotMatrixSet& d = mDestination;
    if (d.IsAllIdentity()) {
        scaling = matrix.GetS();
        // Scaling was applied first, on the right, so multiplying by its inverse on that side
        // leaves rotation and translation.
        const FbxAffineMatrix x = matrix.Multiply(ScalingMatrix(scaling).Inverse());
        rotation = x.GetR();
        translation = x.GetT();
    } else {
        FbxAffineMatrix a = d.GetMatrix(0).Multiply(d.GetMatrix(1)).Multiply(matrix).Multiply(d.GetMatrix(7));
        a = a.Multiply(d.GetMatrix(6));
        const FbxAffineMatrix inner =
            d.GetMatrix(2).Multiply(d.GetMatrix(3)).Multiply(d.GetMatrix(4)).Multiply(d.GetMatrix(5));
        const FbxAffineMatrix scaled = inner.Inverse().Multiply(a);
        scaling = scaled.GetS();
        a = a.Multiply(scaled.Inverse().Multiply(d.GetMatrix(5)).Multiply(d.GetMatrix(4)));
        FbxAffineMatrix f;
        if (!d.IsIdentity(2)) f = RotationOnly(d.GetMatrix(2).GetR());
        else if (!d.IsIdentity(3)) f = RotationOnly(d.GetMatrix(3).GetR());
        f = f.Inverse().Multiply(RotationOnly(a.GetR()));
        rotation = f.GetR();
        a = a.Multiply(f.Inverse().Multiply(d.GetMatrix(3)).Multiply(d.GetMatrix(2)));
        translation = a.GetT();
    }
    // The angles from GetR are in XYZ order. For another order they are turned back into a matrix
    // and read out again, since the angles themselves cannot simply be rearranged.
    if (mDestinationOrder != eEulerXYZ) {
        FbxVector4 ordered;
        FbxRotationOrder(mDestinationOrder).MatrixToEuler(&ordered, RotationOnly(rotation));
        rotation = ordered;
    }
    translation.mData[3] = rotation.mData[3] = scaling.mData[3] = 0.0;
}

// Works in place. The clamped inputs are separate copies, so Decompose can write to the arguments
// without disturbing what Compose reads.
void FbxAnimCurveFilterMatrixConverter::ConvertValues(FbxVector4& translation, FbxVector4& rotation,
                                                      FbxVector4& scaling) {
    const FbxVector4 s = Clamped(mScalingLimits, true, scaling);
    const FbxVector4 r = Clamped(mRotationLimits, true, rotation);
    const FbxVector4 t = Clamped(mTranslationLimits, mTranslationRewritten, translation);
    Decompose(Compose(t, r, s), translation, rotation, scaling);
}

// Samples the nine curves from the first key to the last, cut to the filter's span, and replaces
// them together. If no curve has a key, the sampling is skipped and only the three default vectors
// are converted. On failure the curves and the vectors passed in keep their values.
bool FbxAnimCurveFilterMatrixConverter::Convert(FbxAnimCurve** curves, FbxVector4& translation, FbxVector4& rotation,
                                                FbxVector4& scaling, FbxStatus* status) {
    if (!curves) return false;
    bool anyKeys = false;
    for (int i = 0; i < 9; ++i) {
        if (!curves[i] || !curves[i]->GetKFCurve()) {
            if (status) status->SetCodeDefaultText(FbxStatus::InvalidParameter);
            return false;
        }
        if (curves[i]->KeyGetCount() > 0) anyKeys = true;
    }
    // Start and stop begin at opposite extremes so that the first keyed curve replaces both.
    FbxTime start = kKFCurveUnboundedStop, stop = kKFCurveUnboundedStart;
    int64_t samples = 0;
    if (anyKeys) {
        // A period that never advances would divide by zero and never end the sampling.
        if (mPeriod.Get() <= 0) {
            if (status) status->SetCode(FbxStatus::UnknownError, "Bad period");
            return false;
        }
        for (int i = 0; i < 9; ++i) {
            const int keys = curves[i]->KeyGetCount();
            if (keys <= 0) continue;
            if (curves[i]->KeyGetTime(0) < start) start = curves[i]->KeyGetTime(0);
            if (curves[i]->KeyGetTime(keys - 1) > stop) stop = curves[i]->KeyGetTime(keys - 1);
        }
        if (stop > mStop) stop = mStop;
        if (start < mStart) start = mStart;
        // Integer division drops the remainder: with a period of 10 a start of 25 becomes 20, so
        // sampling can begin before the first key.
        if (mAlignOnPeriod) start = FbxTime((start.Get() / mPeriod.Get()) * mPeriod.Get());
        // The subtraction is done unsigned because the distance between two far-apart signed times
        // may not fit a signed 64-bit value.
        const uint64_t span = stop > start ? static_cast<uint64_t>(stop.Get()) - static_cast<uint64_t>(start.Get()) : 0;
        samples = static_cast<int64_t>(span / static_cast<uint64_t>(mPeriod.Get()));
        // Leaves room for the three extra samples added below, so that the total still fits the
        // int passed to ResizeKeyBuffer.
        if (span / static_cast<uint64_t>(mPeriod.Get()) > static_cast<uint64_t>(INT_MAX) - 3) {
            if (status) status->SetCode(FbxStatus::UnknownError, "Bad period");
            return false;
        }
        // The division counts whole periods only; the first sample and the closing one come on
        // top. A span of 3500 with a period of 1000 reserves 3 + 3 = 6 places for samples at 0,
        // 1000, 2000, 3000 and 3500.
        samples += 3;
    }

    static const char* const kNames[3] = {"tmpDestT", "tmpDestR", "tmpDestS"};
    FbxArray<FbxAnimCurve*> work;
    for (int i = 0; i < 9; ++i) {
        // All copies go into the scene of the first curve and start without keys, since the loop
        // below creates every key anew.
        FbxAnimCurve* copy = CreateWorkingCopy(curves[0], curves[i], kNames[i / 3], false);
        if (!copy || work.Add(copy) < 0) {
            if (copy) copy->Destroy();
            DestroyWorkingCopies(work);
            if (status) status->SetCodeDefaultText(FbxStatus::InvalidParameter);
            return false;
        }
    }

    FbxVector4 defaultT = translation, defaultR = rotation, defaultS = scaling;
    // Runs even when there are keys. Compose may raise mTranslationRewritten here, so the flag is
    // settled before the first sample is clamped.
    ConvertValues(defaultT, defaultR, defaultS);

    if (anyKeys) {
        const double periodSeconds = mPeriod.GetSecondDouble();
        FbxTime margin;
        margin.SetSecondDouble(0.025 * periodSeconds);
        // Pulls the limit in by a fortieth of a period so that no grid sample lands right before
        // the stop. With a period of 1000 and a stop of 3010 the limit is about 2985: the sample
        // due at 3000 is replaced by the one at 3010 instead of standing beside it.
        const FbxTime last(stop.Get() - margin.Get());
        KFCurve* out[9];
        bool reserved = true;
        for (int i = 0; i < 9; ++i) {
            out[i] = work[i]->GetKFCurve();
            reserved = reserved && out[i]->ResizeKeyBuffer(static_cast<int>(samples));
        }
        if (!reserved) {
            DestroyWorkingCopies(work);
            if (status) status->SetCodeDefaultText(FbxStatus::InsufficientMemory);
            return false;
        }
        for (KFCurve* curve : out) curve->KeyModifyBegin();
        KFCurveNode* quaternionNode = mQuaternionRotationNode ? mQuaternionRotationNode->GetKFCurveNode() : nullptr;
        if (quaternionNode) {
            quaternionNode->SetRotationOrder(mDestinationOrder);
            for (int i = 0; i < quaternionNode->GetCount(); ++i) quaternionNode->Get(i)->SetRotationOrder(mDestinationOrder);
        }
        const FbxRotationOrder destinationOrder(mDestinationOrder);
        FbxVector4 working(0.0, 0.0, 0.0, 0.0);
        double previous[9] = {0.0};
        FbxTime t = start;
        bool final = false;
        // The range is too short for a regular step, so a single sample is taken and the loop ends
        // after one pass.
        if (start >= last) {
            t = mSampleAtStop ? stop : FbxTime(start.Get() + mPeriod.Get());
            final = true;
        }
        int hints[9] = {0};
        bool written = true;
        // Each pass samples all nine curves at t, converts the values and writes key i of every
        // output curve. `final` marks the pass that closes the range.
        for (int i = 0; written; ++i) {
            uint32_t interpolation[9], tangent[9];
            FbxVector4 sampled[3];
            for (int g = 0; g < 3; ++g) {
                RecordKinds(curves + 3 * g, t, interpolation + 3 * g, tangent + 3 * g);
                for (int a = 0; a < 3; ++a) sampled[g].mData[a] = curves[3 * g + a]->Evaluate(t, &hints[3 * g + a]);
                sampled[g].mData[3] = 0.0;
            }
            if (mQuaternionRotationNode) {
                double values[16] = {0.0};
                // The buffer holds 16 values. A node with more channels is not evaluated, and the
                // values read from the three rotation curves stay in use.
                if (mQuaternionRotationNode->GetChannelsCount() <= 16) {
                    mQuaternionRotationNode->Evaluate(values, t);
                    sampled[kRotation] = FbxVector4(values[0], values[1], values[2], 0.0);
                }
            }
            FbxVector4 converted[3] = {sampled[kTranslation], sampled[kRotation], sampled[kScaling]};
            ConvertValues(converted[kTranslation], converted[kRotation], converted[kScaling]);
            for (int c = 0; c < 9; ++c) {
                KFCurveKey key;
                key.Set(t, static_cast<float>(converted[c / 3].mData[c % 3]), interpolation[c], tangent[c], 0.0f,
                        0.0f, kKFCurveWeightedNone, kKFCurveDefaultWeight, kKFCurveDefaultWeight, 0.0f, 0.0f);
                // KeySet stands before the && so that it runs for every curve, even after one has
                // failed.
                written = out[c]->KeySet(i, key) && written;
            }
            const FbxVector4 readBack(out[3]->KeyGetValue(i), out[4]->KeyGetValue(i), out[5]->KeyGetValue(i), 0.0);
            // Picks the equivalent angles nearest to those of the previous sample, for the slopes
            // and the default only; the key keeps its own value. A step from 179 to -179 is then
            // seen as 179 to 181, a change of 2 and not of -358.
            destinationOrder.ClosestEquivalentEuler(&working, readBack, working);
            const double now[9] = {converted[0].mData[0], converted[0].mData[1], converted[0].mData[2],
                                   working.mData[0],      working.mData[1],      working.mData[2],
                                   converted[2].mData[0], converted[2].mData[1], converted[2].mData[2]};
            if (i > 0) {
                for (int c = 0; c < 9; ++c) {
                    // Only user and broken tangents need slopes written out. Each pass sets the
                    // slope between two samples on both sides of that segment: the right side of
                    // the previous key and the left side of this one. A change from 2 to 5 over a
                    // period of 0.5 seconds gives 6.
                    if (!(tangent[c] & (kKFCurveTangentUser | kKFCurveTangentBreak))) continue;
                    const float slope = static_cast<float>((now[c] - previous[c]) / periodSeconds);
                    out[c]->KeySetRightDerivative(i - 1, slope);
                    out[c]->KeySetLeftDerivative(i, slope);
                }
            } else {
                // With keys present, the defaults handed back are the converted values of the
                // first sample and not the converted input defaults.
                defaultT = converted[kTranslation];
                defaultR = working;
                defaultS = converted[kScaling];
            }
            for (int c = 0; c < 9; ++c) previous[c] = now[c];
            if (final) break;
            t = FbxTime(t.Get() + mPeriod.Get());
            // Past the limit one more pass follows. With mSampleAtStop it lands exactly on the
            // stop; otherwise t stays on the grid and may lie beyond the stop.
            if (!(t < last)) {
                if (mSampleAtStop) t = stop;
                final = true;
            }
        }
        // Closes the edit on every copy before the outcome is looked at, so the failure path
        // destroys curves that are no longer being modified.
        for (int i = 0; i < 9; ++i) out[i]->KeyModifyEnd();
        if (!written) {
            DestroyWorkingCopies(work);
            if (status) status->SetCodeDefaultText(FbxStatus::InsufficientMemory);
            return false;
        }
    }

    // The given curves change all together or not at all.
    const int first = mTranslationRewritten ? 0 : 3;
    bool room = true;
    for (int i = first; i < 9 && room; ++i) room = KFCurveReserveFor(curves[i]->GetKFCurve(), work[i]->GetKFCurve());
    if (!room) {
        DestroyWorkingCopies(work);
        if (status) status->SetCodeDefaultText(FbxStatus::InsufficientMemory);
        return false;
    }
    for (int i = first; i < 9; ++i) {
        curves[i]->KeyModifyBegin();
        KFCurveCopyReserved(curves[i]->GetKFCurve(), work[i]->GetKFCurve());
        curves[i]->KeyModifyEnd();
    }
    DestroyWorkingCopies(work);
    // Written only now that nothing can fail any more, so the caller's vectors change together
    // with the curves.
    translation = defaultT;
    rotation = defaultR;
    scaling = defaultS;
    return true;
}

bool FbxAnimCurveFilterMatrixConverter::Convert(FbxAnimCurve** curves, FbxVector4* defaults, FbxStatus* status) {
    if (status) status->Clear();
    if (!defaults) {
        if (status) status->SetCodeDefaultText(FbxStatus::InvalidParameter);
        return false;
    }
    return Convert(curves, defaults[0], defaults[1], defaults[2], status);
}

bool FbxAnimCurveFilterMatrixConverter::NeedsApplyToCurveNodes(FbxAnimCurveNode** nodes, FbxStatus* status) {
    if (status) status->Clear();
    return nodes && nodes[0] && nodes[1] && nodes[2];
}

// Expects the translation, rotation and scaling nodes in that order. The steps after the
// conversion run whether or not it changed anything, so curves can be altered although the answer
// is false.
bool FbxAnimCurveFilterMatrixConverter::ApplyToCurveNodes(FbxAnimCurveNode** nodes, FbxStatus* status) {
    if (status) status->Clear();
    // A missing node is found before any channel gets a curve.
    if (!nodes || !nodes[0] || !nodes[1] || !nodes[2]) return false;
    FbxAnimCurve* curves[9];
    int count = 0;
    struct Made { FbxAnimCurveNode* node; int channel; FbxAnimCurve* curve; };
    Made made[9];
    int madeCount = 0;
    for (int n = 0; n < 3; ++n) {
        const int channels = static_cast<int>(nodes[n]->GetChannelsCount());
        // The walk goes on to a tenth curve so that too many are noticed as well as too few.
        // Entries are stored, and curves created, only while the count is below nine, which keeps
        // both arrays within bounds.
        for (int c = 0; c < channels && count <= 9; ++c) {
            FbxAnimCurve* curve = nodes[n]->GetCurve(c, 0);
            if (!curve && count < 9) {
                curve = nodes[n]->CreateCurve(nodes[n]->GetName(), c);
                if (curve) made[madeCount++] = {nodes[n], c, curve};
            }
            if (!curve) continue;
            if (count < 9) curves[count] = curve;
            ++count;
        }
    }
    if (count != 9) {
        // The curves made for the walk go again: a refused call changes nothing.
        for (int i = 0; i < madeCount; ++i) {
            made[i].node->DisconnectFromChannel(made[i].curve, made[i].channel);
            made[i].curve->Destroy();
        }
        if (status) status->SetCode(FbxStatus::UnknownError, "Not enough curves provided");
        return false;
    }

    FbxStatus local;
    bool result = false;
    const bool same = mSource.Equals(mDestination) && !mForceConversion && mSourceOrder == mDestinationOrder;
    // Nothing to convert: the reason is recorded and the answer will be false, but unrolling,
    // resampling and reducing still follow.
    if (same) {
        local.SetCode(FbxStatus::UnknownError, "No key were changed by filter");
    } else {
        FbxVector4 defaults[3];
        for (int n = 0; n < 3; ++n) {
            for (int a = 0; a < 3; ++a) {
                double value = nodes[n]->GetChannel(a).Get<double>();
                // A scaling of zero cannot be inverted when the matrix is taken apart, so a value
                // within 1e-6 of zero is replaced by 1.
                if (n == 2 && std::fabs(value) <= 1e-6) value = 1.0;
                defaults[n].mData[a] = value;
            }
            defaults[n].mData[3] = 0.0;
        }
        // The node is borrowed for this call only: a later call must not
        // reach a node that may be gone by then.
        FbxAnimCurveNode* const previous = mQuaternionRotationNode;
        if (nodes[1]->GetQuaternionInterpolation() != 0) mQuaternionRotationNode = nodes[1];
        result = Convert(curves, defaults[0], defaults[1], defaults[2], &local);
        mQuaternionRotationNode = previous;
        // A channel whose curve is removed further down keeps its converted value through this
        // write.
        if (result)
            for (int n = 0; n < 3; ++n)
                for (int a = 0; a < 3; ++a) nodes[n]->SetChannelValue(a, defaults[n].mData[a]);
    }

    // The later steps report through their own status so that the reason
    // the conversion itself gave is what the caller reads.
    FbxStatus steps;
    if (mResampleRotation) {
        // The destination order is set on the engine node and its children before the two rotation
        // filters run.
        if (KFCurveNode* engine = nodes[1]->GetKFCurveNode()) {
            engine->SetRotationOrder(mDestinationOrder);
            for (int i = 0; i < engine->GetCount(); ++i) engine->Get(i)->SetRotationOrder(mDestinationOrder);
        }
        FbxAnimCurveFilterUnroll unroll;
        unroll.SetResetFlippedTangents(true);
        unroll.ApplyToCurveNode(nodes[1]);
        FbxAnimCurveFilterResample resample;
        resample.SetKeepKeyAttributes(true);
        resample.SetPeriod(mPeriod);
        resample.SetAlignOnPeriod(mAlignOnPeriod);
        resample.ApplyToCurveNode(nodes[1], &steps);
        // The engine node is let go only after both filters are done with the rotation.
        nodes[1]->ReleaseKFCurveNode();
    }
    if (mReduceKeys) {
        FbxAnimCurveFilterConstantKeyReducer reducer;
        // Called on the curves directly, so all nine use the reducer's default tolerance and not a
        // precision chosen by node name. By default it keeps no key of a curve that is flat
        // throughout, and the loop below then finds that curve empty.
        reducer.ApplyToCurves(curves, 9, &steps);
    }
    // Takes curves without keys off their channels, including those emptied by the reducer.
    for (int n = 0; n < 3; ++n) {
        const int channels = static_cast<int>(nodes[n]->GetChannelsCount());
        for (int c = 0; c < channels; ++c) {
            FbxAnimCurve* curve = nodes[n]->GetCurve(c, 0);
            if (!curve || curve->KeyGetCount() > 0) continue;
            nodes[n]->DisconnectFromChannel(curve, c);
            // With mKeepGivenCurves a curve that was already on the channel is only disconnected,
            // while one created by this call is destroyed. Without it both are destroyed.
            bool given = mKeepGivenCurves;
            for (int i = 0; i < madeCount && given; ++i) given = made[i].curve != curve;
            if (!given) curve->Destroy();
        }
    }
    // The conversion's error comes first; otherwise the caller sees what the later steps left.
    // Nine curves without keys can convert successfully and still leave the reducer's "No key to
    // be filtered" here, so success is told by the returned value.
    if (status) *status = local.Error() ? local : steps;
    return result;
}

}  // namespace orvan
