#pragma once

#include "animation/curves/kfcurve.h"
#include "core/fbx_array.h"
#include "core/fbx_time.h"
#include "core/vector.h"

namespace orvan {

class FbxAnimCurve;
class FbxAnimCurveNode;
class FbxAnimStack;
class FbxObject;
class FbxRotationOrder;
class FbxStatus;

/// The base of the curve filters: objects made by their user (not by the
/// manager) that rewrite the keys of animation curves within a time span.
/// The larger targets (curve node, object in a stack, stack) are turned into
/// an array of curves for ApplyToCurves. Every status pointer may be null;
/// failures are code 1 with the filter's message. A filter keeps nothing
/// between calls but its parameters.
class FbxAnimCurveFilter {
public:
    FbxAnimCurveFilter();
    virtual ~FbxAnimCurveFilter();
    FbxAnimCurveFilter(const FbxAnimCurveFilter&) = delete;
    FbxAnimCurveFilter& operator=(const FbxAnimCurveFilter&) = delete;

    /// The display name; null for the base.
    virtual const char* GetName() const { return nullptr; }

    virtual bool NeedsApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr);
    /// Asks NeedsApplyToCurve of each curve (a negative count is 0) and answers true.
    virtual bool NeedsApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr);
    /// False for a null node or one without keys, else NeedsApplyToCurves of its curves.
    virtual bool NeedsApplyToCurveNode(FbxAnimCurveNode* node, FbxStatus* status = nullptr);
    virtual bool NeedsApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status = nullptr);
    virtual bool NeedsApplyToStack(FbxAnimStack* stack, FbxStatus* status = nullptr);

    /// The filter's work on one curve.
    [[nodiscard]] virtual bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) = 0;
    /// ApplyToCurve on each curve in order; the per-curve answers are not
    /// gathered (read the status for them) and the answer is true.
    virtual bool ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status = nullptr);
    /// False for a null node or one without keys (status untouched), else
    /// ApplyToCurves on its curves, channel by channel.
    virtual bool ApplyToCurveNode(FbxAnimCurveNode* node, FbxStatus* status = nullptr);
    virtual bool ApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status = nullptr);
    virtual bool ApplyToStack(FbxAnimStack* stack, FbxStatus* status = nullptr);

    /// Brings the filter back to its defaults: an unbounded span here.
    virtual void Reset();

    FbxTime GetStartTime() const { return mStart; }
    void SetStartTime(FbxTime time) { mStart = time; }
    FbxTime GetStopTime() const { return mStop; }
    void SetStopTime(FbxTime time) { mStop = time; }
    FbxTime& StartTime() { return mStart; }
    FbxTime& StopTime() { return mStop; }

    /// The first key at or before the span's start (0 when the span starts
    /// earlier); -1 for a null curve or one without keys.
    int GetStartKey(FbxAnimCurve* curve) const;
    /// The first key at or after the span's stop (the last key when the span
    /// stops later); -1 for a null curve or one without keys.
    int GetStopKey(FbxAnimCurve* curve) const;

    /// The whole-turn offset (per axis, degrees) that keeps a rotation
    /// continuous from `previous` to `current`; true when the alternate Euler
    /// solution of `current` lies closer.
    static bool EulerTurnOffset(const FbxRotationOrder& order, FbxVector4& offset, const FbxVector4& current,
                                const FbxVector4& previous);
    /// Writes the engine curves of the non-null curves into `out` (room for
    /// `count`) and their number into `outCount`; nothing for null arrays.
    static void GetKFCurvesFromAnimCurve(FbxAnimCurve** curves, int count, KFCurve** out, int& outCount);

protected:
    /// A new curve named `name` in the scene of `scene` holding a copy of
    /// `from` (its keys with `withKeys`); null when `scene` is in no scene or
    /// memory runs out. The caller destroys it.
    static FbxAnimCurve* CreateWorkingCopy(FbxAnimCurve* scene, FbxAnimCurve* from, const char* name, bool withKeys);
    /// Destroys the working copies and empties the list.
    static void DestroyWorkingCopies(FbxArray<FbxAnimCurve*>& copies);

    using CurvesOperation = bool (FbxAnimCurveFilter::*)(FbxAnimCurve**, int, FbxStatus*);
    /// `operation` (virtual, so the filter's own) on the curves of a node
    /// with keys, of an object in a stack or of a stack; false for the
    /// targets that give none, and false (status "Out of memory") when the
    /// curves cannot be collected.
    bool OnCurvesOfNode(FbxAnimCurveNode* node, FbxStatus* status, CurvesOperation operation);
    bool OnCurvesOfObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status, CurvesOperation operation);
    bool OnCurvesOfStack(FbxAnimStack* stack, FbxStatus* status, CurvesOperation operation);

    /// Every curve of every channel of the node, channel order first; false,
    /// with `curves` empty, when memory runs out.
    [[nodiscard]] static bool CollectCurves(FbxAnimCurveNode* node, FbxArray<FbxAnimCurve*>& curves);

    FbxTime mStart;
    FbxTime mStop;
};

}  // namespace orvan
