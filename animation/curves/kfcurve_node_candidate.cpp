/*
 * Takes the value a node should show at a given time and turns it into what one layer must store,
 * first as a pending candidate and then as keys. CandidateSet records the overall target in the
 * node cache and passes it down to the children; DistributeCandidate strips the other layers from
 * it and leaves the result in the curve caches of one layer. CandidateKey does the same
 * conversion, inserts keys and finally resets the caches. The steps are tied together by
 * mCandidateState, mCacheState and mCacheTime, which say whether the node cache holds a pending
 * target and for what time. Snapshots save and restore this state together with the curve caches
 * and defaults, one record per layer.
 */
#include "animation/curves/kfcurve_node.h"

#include <cstring>

#include "animation/curves/kfcurve_node_scratch.h"
#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "nodes/rotation_order.h"

namespace orvan {

namespace {

/// Room for any layer's values plus the four of a quaternion.
int ScratchCount(int values) { return values + 4; }

/// The quaternion of an XYZ Euler triple in degrees.
FbxQuaternion QuaternionOfEuler(const double* euler) {
    FbxAffineMatrix m;
    m.SetR(FbxVector4(euler[0], euler[1], euler[2], 0.0));
    return m.GetQ();
}

// Equals the inverse only for a quaternion of unit length, because nothing is divided by the
// squared length here.
FbxQuaternion Conjugate(const FbxQuaternion& q) {
    return FbxQuaternion(-q.mData[0], -q.mData[1], -q.mData[2], q.mData[3]);
}

// Walks depth first, own curve before children, which is the order SetLayerCurveCandidates writes
// in. Both the write position and the time are references, so the recursion carries on where the
// previous child stopped.
void CollectCurveCaches(const KFCurveNode* node, double*& values, FbxTime& time, bool& haveTime) {
    if (const KFCurve* curve = node->GetCurve()) {
        *values++ = curve->CacheGetValue();
        // The first curve met decides the time. The times of later curves are ignored even when
        // they differ.
        if (!haveTime) {
            time = curve->CacheGetTime();
            haveTime = true;
        }
    }
    for (int i = 0; i < node->GetCount(); ++i) CollectCurveCaches(node->Get(i), values, time, haveTime);
}

}  // namespace

// Counts the values one layer stores, not what the node shows. A quaternion base without its own
// curve shows three Euler angles, so ValueCount gives 3, but its layers hold four components, so
// this gives 4. Buffers for layer arithmetic have to use this count.
int KFCurveNode::LayerValueCount() const {
    if (mLayerType == kKFCurveNodeLayerQuaternion) return (mCurve ? 1 : 0) + 4;
    return ValueCount();
}

// Evaluates the time warp node at the given time and reads its first value as seconds. The time
// comes back unchanged when there is no warp, no buffer, or the warp writes no value. Warping is
// not idempotent, so each time must pass through here once: mCacheTime is already warped, a
// caller's time is not.
FbxTime KFCurveNode::WarpedTime(FbxTime time, bool useCaches) {
    if (!mTimeWarp) return time;
    KFCurveNodeScratch warped(mTimeWarp->ValueCount());
    int warpHint = 0;
    if (warped.Get() && mTimeWarp->Evaluate(warped.Get(), time, &warpHint, useCaches) > warped.Get())
        time.SetSecondDouble(warped.Get()[0]);
    return time;
}

// Removes the contribution of the other layers from a target, leaving what the given layer has to
// hold. Expects a time that is already warped, since EvaluateLayer does not warp. The walk starts
// at this node, so it should be the base for every layer to count. Returns the position after the
// last value, or values itself when either pointer is null.
double* KFCurveNode::LocalValueFromGlobal(double* values, const double* global, FbxTime time, int layerId,
                                          int* hint) {
    if (!values || !global) return values;
    const int layer = ResolveLayerId(layerId);
    const int n = LayerValueCount();
    const int own = mCurve ? 1 : 0;
    KFCurveNodeScratch combined(ScratchCount(n));
    KFCurveNodeScratch other(ScratchCount(n));
    // The target is copied first so that a failed buffer or an unhandled layer type still returns
    // defined values. It also supplies the node's own curve value in the rotation and quaternion
    // cases, which overwrite just the channels after it.
    std::memcpy(values, global, sizeof(double) * static_cast<size_t>(n));
    if (!combined.Get() || !other.Get()) return values + n;
    double* sum = combined.Get();
    double* layerValues = other.Get();
    auto evaluateLayer = [&](const KFCurveNode* node) {
        // A layer may write fewer values than the buffer holds. Without clearing, the tail would
        // still show the layer evaluated before it.
        std::memset(layerValues, 0, sizeof(double) * static_cast<size_t>(ScratchCount(n)));
        EvaluateLayer(layerValues, time, node->mLayerId, hint);
    };

    switch (mLayerType) {
    case kKFCurveNodeLayerNone:
    case kKFCurveNodeLayerAdditive:
    case kKFCurveNodeLayerScaling: {
        // With a target of 6 and two other layers holding 2 and 1.5, a scaling layer needs 6 / 3 =
        // 2, while an additive one needs 6 - 3.5 = 2.5. The accumulator starts at the neutral
        // element, 1 for products and 0 for sums, so a node with no other layers returns the
        // target itself.
        const bool scaling = mLayerType == kKFCurveNodeLayerScaling;
        for (int i = 0; i < n; ++i) sum[i] = scaling ? 1.0 : 0.0;
        for (const KFCurveNode* node = this; node; node = node->mNextLayer) {
            if (node->mLayerId == layer) continue;
            evaluateLayer(node);
            for (int i = 0; i < n; ++i) sum[i] = scaling ? sum[i] * layerValues[i] : sum[i] + layerValues[i];
        }
        // A layer scaled to 0 can be given no value that reaches the target: it keeps the target.
        for (int i = 0; i < n; ++i)
            values[i] = scaling ? (sum[i] != 0.0 ? global[i] / sum[i] : global[i]) : global[i] - sum[i];
        return values + n;
    }
    case kKFCurveNodeLayerRotation: {
        const FbxRotationOrder order(mRotationOrder);
        // Rotations do not commute, so the layers below and above the edited one are gathered in
        // separate products, both in chain order. From target = before * local * after follows
        // local = inverse(before) * target * inverse(after), and swapping any of these factors
        // would give another rotation.
        FbxAffineMatrix target, before, after;
        order.EulerToMatrix(&target, FbxVector4(global[own], global[own + 1], global[own + 2], 0.0));
        for (const KFCurveNode* node = this; node; node = node->mNextLayer) {
            if (node->mLayerId == layer) continue;
            evaluateLayer(node);
            FbxAffineMatrix m;
            order.EulerToMatrix(&m, FbxVector4(layerValues[own], layerValues[own + 1], layerValues[own + 2], 0.0));
            if (node->mLayerId < layer) before = before.Multiply(m);
            else after = after.Multiply(m);
        }
        FbxVector4 euler;
        order.MatrixToEuler(&euler, before.Inverse().Multiply(target).Multiply(after.Inverse()));
        for (int i = 0; i < 3; ++i) values[own + i] = euler.mData[i];
        return values + own + 3;
    }
    case kKFCurveNodeLayerQuaternion: {
        FbxQuaternion target(global[own], global[own + 1], global[own + 2], global[own + 3]);
        // Components without a curve keep their part of the identity quaternion, so a node with
        // fewer than four channels still gives a usable reference for the sign test below.
        double current[4] = {0.0, 0.0, 0.0, 1.0};
        for (int i = 0; i < 4 && i < mChildren.GetCount(); ++i)
            if (const KFCurve* curve = mChildren[i]->mCurve) current[i] = curve->Evaluate(time);
        // q and -q are the same rotation, but their components differ, and interpolating between
        // them makes the curves swing. The sign nearer to the current curve values is taken: with
        // current (0, 0, 0, 1) and target (0, 0, 0, -1) the dot product is -1, so the target
        // becomes (0, 0, 0, 1).
        if (FbxQuaternion(current[0], current[1], current[2], current[3]).DotProduct(target) < 0.0)
            target = FbxQuaternion(-target.mData[0], -target.mData[1], -target.mData[2], -target.mData[3]);
        FbxQuaternion before, after;
        for (const KFCurveNode* node = this; node; node = node->mNextLayer) {
            if (node->mLayerId == layer) continue;
            evaluateLayer(node);
            const FbxQuaternion q(layerValues[own], layerValues[own + 1], layerValues[own + 2], layerValues[own + 3]);
            if (node->mLayerId < layer) before = before.Product(q);
            else after = q.Product(after);
        }
        const FbxQuaternion local = Conjugate(before).Product(target.Product(Conjugate(after)));
        for (int i = 0; i < 4; ++i) values[own + i] = local.mData[i];
        return values + own + 4;
    }
    default:
        return values + n;
    }
}

// Hands out one value per curve, own curve first and then the children depth first, and returns
// the position after the last one used. The array must therefore hold CurveCount() values in layer
// form, four components for a quaternion. The values are narrowed to float on the way into the
// curves.
const double* KFCurveNode::SetLayerCurveCandidates(FbxTime time, const double* values) {
    if (mCurve) {
        // A new default clears the curve's cache, so it goes first.
        if (mCurve->KeyGetCount() == 0) mCurve->SetValue(static_cast<float>(*values));
        mCurve->CacheSet(time, static_cast<float>(*values));
        ++values;
    }
    for (int i = 0; i < mChildren.GetCount(); ++i) values = mChildren[i]->SetLayerCurveCandidates(time, values);
    return values;
}

// Takes values that are already local to the layer, unlike CandidateSet, which takes the combined
// result. Time and layer id are settled here because CandidateSetLayerAt expects them warped and
// resolved.
const double* KFCurveNode::CandidateSetLayer(FbxTime time, const double* values, int layerId) {
    if (!values) return values;
    return CandidateSetLayerAt(WarpedTime(time, true), values, ResolveLayerId(layerId));
}

// Finds the layer, creating it when it is absent, and writes the values into its curve caches. The
// combined result kept in this node's cache no longer matches after that, so its states are
// cleared first. DistributeCandidate, which knows the combined value is still right, puts them
// back after the call.
const double* KFCurveNode::CandidateSetLayerAt(FbxTime time, const double* values, int layer) {
    mCandidateState = kKFCurveNodeCandidateNone;
    mCacheState = kKFCurveNodeCacheInvalid;
    KFCurveNode* node = this;
    while (node->mLayerId != layer) {
        // Ids rise along the chain, so starting above the wanted layer means it cannot be found
        // ahead. The values are stepped over unused, so the caller's position still advances.
        if (node->mLayerId > layer) return values + node->LayerValueCount();
        KFCurveNode* next = node->mNextLayer;
        // With layers 0, 2 and 5 and a wanted layer 3, the walk moves from 0 to 2, sees that 5 is
        // too far and inserts the new layer between 2 and 5.
        if (next && next->mLayerId <= layer) {
            node = next;
            continue;
        }
        // The layer goes in its place: after this node, before the later ones.
        KFCurveNode* created = node->CreateLayer(layer, false);
        if (!created) return values + node->LayerValueCount();
        // CreateLayer links the new node directly behind this one, so the remembered successor is
        // attached again here. Otherwise the later layers would drop out of the chain.
        created->mNextLayer = next;
        node = created;
    }
    return node->SetLayerCurveCandidates(time, values);
}

// Stores a combined target as the pending candidate of this node and its children. Only a base
// layer node accepts it; elsewhere, and for null input, the pointer comes back unmoved. The return
// value is the position after the values consumed, which lets the parent feed its children one
// after another. A quaternion node consumes three Euler angles, not four components.
const double* KFCurveNode::CandidateSet(FbxTime time, const double* global, int layerId) {
    if (!global || mLayerId != 0) return global;
    const int layer = ResolveLayerId(layerId);
    time = WarpedTime(time, true);
    const int own = mCurve ? 1 : 0;
    const int children = mChildren.GetCount();
    const bool quaternion = mLayerType == kKFCurveNodeLayerQuaternion;

    // The channels no layer keys take the value at once, as their default.
    int ownKeys = 0;
    // Keys are counted over the whole chain, because a curve that is empty on this layer may still
    // be keyed on another one.
    for (const KFCurveNode* node = this; node; node = node->mNextLayer)
        if (node->mCurve) ownKeys += node->mCurve->KeyGetCount();
    // A child leaves its own curve to the parent, which handles it below as one of its free
    // channels. Only a node without a parent has to look after its own curve.
    const bool ownFree = !mParent && mCurve && ownKeys == 0;
    FbxArray<uint8_t> freeChannels;
    bool any = ownFree;
    for (int i = 0; i < children; ++i) {
        const bool free = KeyGetCountOfChild(i) == 0;
        // A failed Add ends the call while no state, cache or default has been touched yet.
        if (freeChannels.Add(free ? 1 : 0) < 0) return global;
        any = any || free;
    }
    const int n = LayerValueCount();
    KFCurveNodeScratch wanted(ScratchCount(n));
    if (!wanted.Get()) return global;
    double* target = wanted.Get();
    if (quaternion) {
        if (own) target[0] = global[0];
        const FbxQuaternion q = QuaternionOfEuler(global + own);
        for (int i = 0; i < 4; ++i) target[own + i] = q.mData[i];
    } else {
        std::memcpy(target, global, sizeof(double) * static_cast<size_t>(n));
    }
    // A channel without keys has nothing to hold a candidate apart from its default, so the
    // default is set now and lasts after the caches are reset. When the buffer cannot be had this
    // step is skipped and the candidate is still recorded below.
    if (any) {
        KFCurveNodeScratch local(ScratchCount(n));
        if (local.Get()) {
            LocalValueFromGlobal(local.Get(), target, time, layer);
            EnsureLayer(layer);
            KFCurveNode* node = FindLayerFrom(layer);
            // EnsureLayer gives no result, and it creates nothing when layers are disabled or
            // cloning fails, so the layer is looked up again and may be null.
            if (node) {
                if (ownFree && node->mCurve) {
                    node->mCurve->SetValue(static_cast<float>(local.Get()[0]));
                    node->mCurve->CacheReset();
                }
                for (int i = 0; i < children && i < node->mChildren.GetCount(); ++i) {
                    KFCurve* curve = node->mChildren[i]->mCurve;
                    // Channels with keys keep their defaults; their candidate waits in the caches
                    // until it is keyed or reset.
                    if (!freeChannels[i] || !curve) continue;
                    curve->SetValue(static_cast<float>(local.Get()[own + i]));
                    curve->CacheReset();
                }
            }
        }
    }

    mCandidateState = kKFCurveNodeCandidateSet;
    // Losing the node cache for lack of memory does not stop the children from receiving their
    // candidates. The node is then marked invalid, and DistributeCandidate and CandidateGet will
    // not read a target from it.
    const bool cached = ReserveCache(CachedValueCount());
    mCacheState = cached ? kKFCurveNodeCacheValid : kKFCurveNodeCacheInvalid;
    mCacheTime = time;
    double* cache = CacheData();
    const double* position = global;
    if (mCurve) {
        if (cached) cache[0] = *position;
        ++position;
    }
    if (quaternion) {
        // The node keeps the Euler angles it was given; its channels receive the quaternion.
        for (int i = 0; i < 3; ++i)
            if (cached) cache[own + i] = position[i];
        // Each child receives a single quaternion component, while the returned position moves by
        // the three angles the caller supplied.
        for (int i = 0; i < children && i < 4; ++i) mChildren[i]->CandidateSet(time, target + own + i, layerId);
        return position + 3;
    }
    for (int i = 0; i < children; ++i) {
        // The cache has one slot per child, so for a child that consumes several values only the
        // first is kept. The position advances by whatever the child reports.
        if (cached) cache[own + i] = *position;
        position = mChildren[i]->CandidateSet(time, position, layerId);
    }
    return position;
}

// Turns the pending target in the node cache into local values in the curve caches of one layer.
// It acts only on a valid cache in the Set state, so a second call without a new CandidateSet does
// nothing.
void KFCurveNode::DistributeCandidate(int layerId) {
    if (mCacheState != kKFCurveNodeCacheValid || mCandidateState != kKFCurveNodeCandidateSet) return;
    const int layer = ResolveLayerId(layerId);
    const int n = LayerValueCount();
    KFCurveNodeScratch global(ScratchCount(n));
    KFCurveNodeScratch local(ScratchCount(n));
    if (!global.Get() || !local.Get()) return;
    const int own = mCurve ? 1 : 0;
    const double* cache = CacheData();
    if (mLayerType == kKFCurveNodeLayerQuaternion) {
        if (own) global.Get()[0] = cache[0];
        // The cache keeps three Euler angles, but layers are combined as quaternions, so the
        // angles become four components first.
        const FbxQuaternion q = QuaternionOfEuler(cache + own);
        for (int i = 0; i < 4; ++i) global.Get()[own + i] = q.mData[i];
    } else {
        std::memcpy(global.Get(), cache, sizeof(double) * static_cast<size_t>(CachedValueCount()));
    }
    const FbxTime time = mCacheTime;
    LocalValueFromGlobal(local.Get(), global.Get(), time, layer);
    CandidateSetLayerAt(time, local.Get(), layer);
    // CandidateSetLayerAt has just cleared both states. The node cache still describes the
    // combined target, so it is declared valid again, and Distributed records that the curve
    // caches now hold the layer's share.
    mCacheTime = time;
    mCandidateState = kKFCurveNodeCandidateDistributed;
    mCacheState = kKFCurveNodeCacheValid;
}

// Reads back the curve caches of this node's layer without evaluating. The time stays
// kKFCurveNoTime when the node and its children have no curve.
double* KFCurveNode::GetCurveCaches(double* values, FbxTime& time) const {
    if (!values) return values;
    bool haveTime = false;
    time = kKFCurveNoTime;
    CollectCurveCaches(this, values, time, haveTime);
    return values;
}

// Returns the candidate in the form the given layer stores. Identity values together with a null
// result mean that the layer does not exist and no valid target is pending; a failed buffer gives
// null as well. In both cases the time is left as it was.
double* KFCurveNode::CandidateGet(double* values, FbxTime& time, int layerId) {
    if (!values) return nullptr;
    const int layer = ResolveLayerId(layerId);
    if (mCandidateState == kKFCurveNodeCandidateSet && IsCacheValid()) {
        // An existing layer gets the pending target written into its curves, which are then read
        // below. For an absent layer the share is computed straight into the output, so that
        // asking for a value does not create a layer.
        if (FindLayerFrom(layer)) {
            DistributeCandidate(layer);
        } else {
            const int n = LayerValueCount();
            KFCurveNodeScratch global(ScratchCount(n));
            if (!global.Get()) return nullptr;
            const int own = mCurve ? 1 : 0;
            if (mLayerType == kKFCurveNodeLayerQuaternion) {
                if (own) global.Get()[0] = CacheData()[0];
                const FbxQuaternion q = QuaternionOfEuler(CacheData() + own);
                for (int i = 0; i < 4; ++i) global.Get()[own + i] = q.mData[i];
            } else {
                std::memcpy(global.Get(), CacheData(), sizeof(double) * static_cast<size_t>(CachedValueCount()));
            }
            time = mCacheTime;
            return LocalValueFromGlobal(values, global.Get(), time, layer);
        }
    }
    KFCurveNode* node = FindLayerFrom(layer);
    if (!node) {
        GetIdentityValues(values);
        return nullptr;
    }
    return node->GetCurveCaches(values, time);
}

// Inserts a key on each selected curve of this node and its children. The child receives the mask
// shifted to its own entry, so its curve finds its flag at mask[0]. With three single-curve
// children, the mask 1, 0, 1 keys the first and the third. A null mask selects everything.
void KFCurveNode::KeyCurveCandidates(int* index, const uint8_t* mask, uint32_t interpolation, uint32_t tangentMode,
                                     uint32_t behaviour, bool resetExisting, FbxTime time) {
    if (mCurve && (!mask || mask[0])) {
        const int key = mCurve->KeyInsertAt(nullptr, interpolation, tangentMode, behaviour, resetExisting, time);
        // Later curves overwrite the index, so the caller ends up with that of the last successful
        // insertion.
        if (index && key >= 0) *index = key;
    }
    for (int i = 0; i < mChildren.GetCount(); ++i)
        if (!mask || mask[i])
            mChildren[i]->KeyCurveCandidates(index, mask ? mask + i : nullptr, interpolation, tangentMode, behaviour,
                                             resetExisting, time);
}

void KFCurveNode::CandidateKeyCurves(int* index, int layerId, const uint8_t* mask, uint32_t interpolation,
                                     uint32_t tangentMode, uint32_t behaviour, bool resetExisting, FbxTime time,
                                     int64_t /*keySetting*/) {
    // An absent layer is not created here. CandidateKey relies on CandidateSetLayerAt having made
    // it beforehand.
    if (KFCurveNode* node = FindLayerFrom(ResolveLayerId(layerId)))
        node->KeyCurveCandidates(index, mask, interpolation, tangentMode, behaviour, resetExisting, time);
}

// Keys one layer in a fixed sequence: settle the time and the present values, convert them to the
// layer's share, put that in the curve caches, insert the keys, reset the caches. The result is
// true on every path, including a failed buffer or a missing time, so index is the sign of
// success: it stays -1 when no key was inserted.
bool KFCurveNode::CandidateKey(int* index, int layerId, const uint8_t* mask, bool identityKey,
                               uint32_t interpolation, uint32_t tangentMode, uint32_t behaviour, bool resetExisting,
                               FbxTime time, int64_t keySetting) {
    if (index) *index = -1;
    const int layer = ResolveLayerId(layerId);
    const int n = LayerValueCount();
    KFCurveNodeScratch currentScratch(ScratchCount(n));
    KFCurveNodeScratch keyScratch(ScratchCount(n));
    KFCurveNodeScratch layerScratch(ScratchCount(n));
    if (!currentScratch.Get() || !keyScratch.Get() || !layerScratch.Get()) return true;
    double* current = currentScratch.Get();
    double* keyValues = keyScratch.Get();

    FbxTime keyTime = time;
    if (IsCacheValid() && mCacheTime != kKFCurveNoTime) {
        // The cached time was warped when it was stored and is used as it is. A time from the
        // caller still has to be warped.
        if (keyTime == kKFCurveNoTime) keyTime = mCacheTime;
        else keyTime = WarpedTime(keyTime, true);
        // With no candidate the curve caches are read, and they give four components for a
        // quaternion node. The node cache would give three angles, which are converted further
        // down only when a candidate is held.
        if (mCandidateState == kKFCurveNodeCandidateNone) {
            FbxTime ignored;
            GetCurveCaches(current, ignored);
        } else {
            std::memcpy(current, CacheData(), sizeof(double) * static_cast<size_t>(CachedValueCount()));
        }
    } else if (keyTime != kKFCurveNoTime) {
        // Evaluate warps the time itself, so it receives the caller's time and the warp for the
        // key follows afterwards. The other order would warp twice.
        Evaluate(current, keyTime, nullptr, true);
        keyTime = WarpedTime(keyTime, true);
    }
    // Nothing to key without a time: only the caches are reset.
    if (keyTime == kKFCurveNoTime) {
        ResetCaches(0, true);
        return true;
    }

    const bool holdsCandidate =
        mCandidateState == kKFCurveNodeCandidateSet || mCandidateState == kKFCurveNodeCandidateDistributed;
    const bool layerExists = FindLayerFrom(layer) != nullptr;
    const int own = mCurve ? 1 : 0;
    double* layerValues = layerScratch.Get();
    if (layerExists) EvaluateLayerCached(layerValues, keyTime, layer);
    // Many Euler triples describe one rotation. The triple closest to the layer's present angles
    // is keyed, so that the curves do not spin through extra turns: next to 350 degrees, 370 is a
    // better neighbour than 10 although both turn the same way.
    auto closestToLayer = [&]() {
        FbxVector4 closest;
        FbxRotationOrder(mRotationOrder)
            .ClosestEquivalentEuler(&closest, FbxVector4(keyValues[own], keyValues[own + 1], keyValues[own + 2], 0.0),
                                    FbxVector4(layerValues[own], layerValues[own + 1], layerValues[own + 2], 0.0));
        for (int i = 0; i < 3; ++i) keyValues[own + i] = closest.mData[i];
    };
    const bool rotation = mLayerType == kKFCurveNodeLayerRotation;
    if (identityKey) {
        GetIdentityValues(keyValues);
        if (rotation && holdsCandidate && layerExists) closestToLayer();
    } else {
        if (mLayerType == kKFCurveNodeLayerQuaternion && holdsCandidate) {
            // The node cache holds Euler angles; the layers combine quaternions.
            const FbxQuaternion q = QuaternionOfEuler(current + own);
            for (int i = 0; i < 4; ++i) current[own + i] = q.mData[i];
        }
        LocalValueFromGlobal(keyValues, current, keyTime, layer);
        if (rotation && layerExists) {
            // Without a candidate the key must not alter the animation, so the layer's own present
            // value is keyed rather than one rebuilt from the combined result.
            if (holdsCandidate) closestToLayer();
            else std::memcpy(keyValues, layerValues, sizeof(double) * static_cast<size_t>(n));
        } else if (!holdsCandidate && layerExists) {
            std::memcpy(keyValues, layerValues, sizeof(double) * static_cast<size_t>(n));
        }
    }
    // Has to come before the keys are inserted: it creates the layer if needed and places the
    // values in the curve caches, while the insertion itself is given no value.
    CandidateSetLayerAt(keyTime, keyValues, layer);
    CandidateKeyCurves(index, layer, mask, interpolation, tangentMode, behaviour, resetExisting, keyTime, keySetting);
    ResetCaches(0, true);
    return true;
}

// ---- cache snapshots ---------------------------------------------------------------------------

KFCurveNodeCacheSnapshot::~KFCurveNodeCacheSnapshot() { Clear(); }

// Frees the whole tree below this record, since destroying a record runs its destructor, which
// clears in turn. The link is set to null afterwards so that the record can be filled again or
// cleared twice.
void KFCurveNodeCacheSnapshot::Clear() {
    for (int i = 0; i < mChildren.GetCount(); ++i) KFCurveNodeCacheSnapshotDestroy(mChildren[i]);
    mChildren.Clear();
    KFCurveNodeCacheSnapshotDestroy(mNextLayer);
    mNextLayer = nullptr;
}

KFCurveNodeCacheSnapshot* KFCurveNodeCacheSnapshotCreate() { return FbxConstructNew<KFCurveNodeCacheSnapshot>(); }

void KFCurveNodeCacheSnapshotDestroy(KFCurveNodeCacheSnapshot* snapshot) { FbxDestroyAndFree(snapshot); }

// Saves one layer node and its children. The link to the next record is left alone because
// SaveCaches manages it. On failure the record is partly filled but still owns what it holds.
bool KFCurveNode::SaveOwnCaches(KFCurveNodeCacheSnapshot* snapshot) const {
    for (int i = 0; i < snapshot->mChildren.GetCount(); ++i) KFCurveNodeCacheSnapshotDestroy(snapshot->mChildren[i]);
    snapshot->mChildren.Clear();
    snapshot->mLayerId = mLayerId;
    snapshot->mCandidateState = mCandidateState;
    snapshot->mCacheState = mCacheState;
    snapshot->mCacheTime = mCacheTime;
    snapshot->mValues.Clear();
    bool ok = true;
    for (int i = 0; i < mCacheCapacity && ok; ++i) ok = snapshot->mValues.Add(CacheData()[i]) >= 0;
    snapshot->mHasCurve = mCurve != nullptr;
    if (mCurve) {
        snapshot->mCurveCacheValue = mCurve->CacheGetValue();
        snapshot->mCurveCacheTime = mCurve->CacheGetTime();
        // CandidateSet and SetLayerCurveCandidates change the default of a curve without keys, so
        // restoring the caches alone would not undo a candidate.
        snapshot->mCurveDefault = mCurve->GetValue();
    }
    for (int i = 0; i < mChildren.GetCount() && ok; ++i) {
        KFCurveNodeCacheSnapshot* child = KFCurveNodeCacheSnapshotCreate();
        if (!child || snapshot->mChildren.Add(child) < 0) {
            // The child record was not taken into the list, so nobody else would free it.
            KFCurveNodeCacheSnapshotDestroy(child);
            return false;
        }
        ok = mChildren[i]->SaveOwnCaches(child);
    }
    return ok;
}

// Builds a chain of records parallel to the layer chain. Records left from an earlier save are
// dropped on the way, so a snapshot can be reused. False means that the snapshot is incomplete; it
// remains the caller's to destroy.
bool KFCurveNode::SaveCaches(KFCurveNodeCacheSnapshot* snapshot) {
    if (!snapshot) return false;
    KFCurveNodeCacheSnapshot* record = snapshot;
    for (const KFCurveNode* node = this; node; node = node->mNextLayer) {
        KFCurveNodeCacheSnapshotDestroy(record->mNextLayer);
        record->mNextLayer = nullptr;
        if (!node->SaveOwnCaches(record)) return false;
        if (!node->mNextLayer) break;
        record->mNextLayer = KFCurveNodeCacheSnapshotCreate();
        if (!record->mNextLayer) return false;
        record = record->mNextLayer;
    }
    return true;
}

void KFCurveNode::RestoreOwnCaches(const KFCurveNodeCacheSnapshot* snapshot) {
    mCandidateState = snapshot->mCandidateState;
    mCacheState = snapshot->mCacheState;
    mCacheTime = snapshot->mCacheTime;
    const int count = snapshot->mValues.GetCount();
    // The block may have grown since the snapshot and is not shrunk; just the saved number of
    // values is written. If it cannot be made large enough, the valid state restored above has to
    // be withdrawn.
    if (ReserveCache(count)) {
        for (int i = 0; i < count; ++i) CacheData()[i] = snapshot->mValues[i];
    } else {
        mCacheState = kKFCurveNodeCacheInvalid;
    }
    if (mCurve && snapshot->mHasCurve) {
        // The default goes before the cache for the same reason as in SetLayerCurveCandidates: the
        // other order would lose the cached value.
        mCurve->SetValue(snapshot->mCurveDefault);
        mCurve->CacheSet(snapshot->mCurveCacheTime, static_cast<float>(snapshot->mCurveCacheValue));
    }
    for (int i = 0; i < mChildren.GetCount() && i < snapshot->mChildren.GetCount(); ++i)
        mChildren[i]->RestoreOwnCaches(snapshot->mChildren[i]);
}

// Puts the saved states back and, when asked on the base node, first removes layers that did not
// exist at the time of the snapshot, such as those a candidate created. Pruning has to come first
// because the final loop pairs layers and records by position.
void KFCurveNode::RestoreCaches(const KFCurveNodeCacheSnapshot* snapshot, bool pruneLayers) {
    if (!snapshot) return;
    if (pruneLayers && mLayerId == 0) {
        KFCurveNode* previous = this;
        KFCurveNode* node = mNextLayer;
        while (node) {
            bool saved = false;
            for (const KFCurveNodeCacheSnapshot* s = snapshot; s; s = s->mNextLayer)
                if (s->mLayerId == node->mLayerId) saved = true;
            KFCurveNode* next = node->mNextLayer;
            if (!saved) {
                previous->mNextLayer = next;
                // The node is detached before it is destroyed, so that it no longer leads to the
                // layers that stay.
                node->mNextLayer = nullptr;
                KFCurveNodeDestroy(node);
                Base()->NotifyChange(kKFCurveNodeChangeLayer);
            } else {
                previous = node;
            }
            node = next;
        }
    }
    const KFCurveNodeCacheSnapshot* record = snapshot;
    for (KFCurveNode* node = this; node && record; node = node->mNextLayer, record = record->mNextLayer)
        node->RestoreOwnCaches(record);
}

}  // namespace orvan
