/*
 * Computes what a node shows at a given time and maintains the chain of layers it is computed
 * from. Evaluate warps the time, answers from the node cache when it can, and otherwise evaluates
 * its own curve and children, then folds in the next layer through CombineLater; the base node
 * stores the combined result. EvaluateLayer and EvaluateLayerCached give one layer's values
 * uncombined. The layers hang on mNextLayer in rising id order from the base with id 0, and
 * searching, inserting, removing and copying depend on that order.
 */
#include "animation/curves/kfcurve_node.h"

#include <cstring>

#include "animation/curves/kfcurve_node_scratch.h"
#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "nodes/rotation_order.h"

namespace orvan {

// ---- value counts and the cache ---------------------------------------------------------

int KFCurveNode::CurveCount() const {
    // Covers this node's layer only: children are followed, later layers are not.
    int count = mCurve ? 1 : 0;
    for (int i = 0; i < mChildren.GetCount(); ++i) count += mChildren[i]->CurveCount();
    return count;
}

// The number of values Evaluate writes, used to size its buffers. A quaternion base converts its
// result to Euler angles and counts 3 for them; the same node on a later layer passes on the raw
// components of its children, normally 4.
int KFCurveNode::ValueCount() const {
    int count = mCurve ? 1 : 0;
    if (mLayerType == kKFCurveNodeLayerQuaternion && mLayerId == 0) return count + 3;
    int children = 0;
    for (int i = 0; i < mChildren.GetCount(); ++i) children += mChildren[i]->ValueCount();
    // The interpolated form of a rotation writes three angles, whatever its children write.
    if (mLayerType == kKFCurveNodeLayerRotation && mChildren.GetCount() >= 3 && children < 3) children = 3;
    return count + children;
}

// The size of the cached result, which assumes one value per child. This can be lower than
// ValueCount when children have children of their own, and StoreCache uses the difference to
// refuse such results.
int KFCurveNode::CachedValueCount() const {
    const int own = mCurve ? 1 : 0;
    return own + (mLayerType == kKFCurveNodeLayerQuaternion ? 3 : mChildren.GetCount());
}

// Makes room for count values and never shrinks. Existing values are kept and new slots start at
// zero. On failure the old block and capacity remain, so the node is still usable.
bool KFCurveNode::ReserveCache(int count) {
    if (count <= mCacheCapacity) return true;
    double* block = static_cast<double*>(FbxMalloc(sizeof(double) * static_cast<size_t>(count)));
    if (!block) return false;
    std::memset(block, 0, sizeof(double) * static_cast<size_t>(count));
    // The copy must precede the free, because CacheData() may still point into the heap block
    // being replaced.
    std::memcpy(block, CacheData(), sizeof(double) * static_cast<size_t>(mCacheCapacity));
    FbxFree(mCacheHeap);
    mCacheHeap = block;
    mCacheCapacity = count;
    return true;
}

void KFCurveNode::CopyCacheFrom(const KFCurveNode& source) {
    mCacheTime = source.mCacheTime;
    mCandidateState = source.mCandidateState;
    mCacheState = source.mCacheState;
    if (!ReserveCache(source.mCacheCapacity)) {
        // Only the first four fit: a cache that cannot hold the source's values is no cache.
        std::memcpy(CacheData(), source.CacheData(), sizeof(double) * 4);
        mCacheState = kKFCurveNodeCacheInvalid;
        return;
    }
    std::memcpy(CacheData(), source.CacheData(), sizeof(double) * static_cast<size_t>(source.mCacheCapacity));
}

// Accepts a result only if it has exactly the expected size. Three children writing one value each
// give 3 and are stored; if one of them writes two, the count is 4 against 3 and the cache becomes
// invalid.
void KFCurveNode::StoreCache(FbxTime time, const double* values, int count) {
    // The cache describes the node's own curve and one value per child (three
    // angles for a quaternion node); a deeper tree writes more and is not cached.
    if (count != CachedValueCount() || !ReserveCache(count)) {
        mCacheState = kKFCurveNodeCacheInvalid;
        return;
    }
    std::memcpy(CacheData(), values, sizeof(double) * static_cast<size_t>(count));
    mCacheTime = time;
    mCacheState = kKFCurveNodeCacheValid;
}

// Returns the pointer unmoved when nothing was copied, so a caller can tell an unusable cache from
// a successful read.
double* KFCurveNode::GetCachedValues(double* values) const {
    if (!IsCacheValid() || !values) return values;
    const int count = CachedValueCount();
    if (count > mCacheCapacity) return values;
    std::memcpy(values, CacheData(), sizeof(double) * static_cast<size_t>(count));
    return values + count;
}

// Copies the first four slots whatever the cache state is, so the buffer needs room for four
// values and validity has to be checked separately.
void KFCurveNode::GetCache(FbxTime& time, double* values) const {
    time = mCacheTime;
    if (values) std::memcpy(values, CacheData(), sizeof(double) * 4);
}

// Writes the first four slots without touching the time or the states.
void KFCurveNode::SetCacheValues(const double* values) {
    if (values) std::memcpy(CacheData(), values, sizeof(double) * 4);
}

void KFCurveNode::ResetOwnCaches(int layerId, bool followingLayers) {
    if (mCurve) mCurve->CacheReset();
    mCacheTime = kKFCurveNoTime;
    mCandidateState = kKFCurveNodeCandidateNone;
    mCacheState = kKFCurveNodeCacheInvalid;
    // The children search their own chains for the same id, and a child without that layer is left
    // as it is.
    for (int i = 0; i < mChildren.GetCount(); ++i) mChildren[i]->ResetCaches(layerId, followingLayers);
}

// Resets the layer with the given id and, on request, those after it. A missing layer is no error:
// in a chain 0, 2, 5 the id 3 stops at 2, resets nothing, and the result is true as on every other
// path.
bool KFCurveNode::ResetCaches(int layerId, bool followingLayers) {
    const int id = ResolveLayerId(layerId);
    KFCurveNode* node = this;
    while (node->mLayerId < id) {
        KFCurveNode* next = node->mNextLayer;
        if (!next || next->mLayerId > id) return true;
        node = next;
    }
    if (node->mLayerId != id) return true;
    node->ResetOwnCaches(layerId, followingLayers);
    // This loop already visits each later layer, so the calls pass false to keep them from walking
    // the rest of the chain again.
    if (followingLayers)
        for (KFCurveNode* later = node->mNextLayer; later; later = later->mNextLayer)
            later->ResetOwnCaches(later->mLayerId, false);
    return true;
}

// ---- evaluation ---------------------------------------------------------------------------

double* KFCurveNode::EvaluateCurves(double* values, FbxTime time, int* hint) const {
    // Plain curve values of this layer: no time warp, no caches, no combining and no conversion of
    // quaternions.
    if (mCurve) *values++ = mCurve->Evaluate(time, hint);
    for (int i = 0; i < mChildren.GetCount(); ++i) values = mChildren[i]->EvaluateCurves(values, time, hint);
    return values;
}

// Writes the values that leave a combination unchanged: 1 for scaling, (0, 0, 0, 1) for
// quaternions and 0 otherwise. Returns the position after the last one.
double* KFCurveNode::GetIdentityValues(double* values) const {
    // A node with children gets no slot for its own curve. Slot 0 then belongs to the first child,
    // which is how CreateLayer indexes these values.
    const int n = mChildren.GetCount() > 0 ? mChildren.GetCount() : (mCurve ? 1 : 0);
    switch (mLayerType) {
    case kKFCurveNodeLayerScaling:
        for (int i = 0; i < n; ++i) *values++ = 1.0;
        return values;
    case kKFCurveNodeLayerQuaternion:
        *values++ = 0.0;
        *values++ = 0.0;
        *values++ = 0.0;
        *values++ = 1.0;
        return values;
    case kKFCurveNodeLayerNone:
    case kKFCurveNodeLayerAdditive:
    case kKFCurveNodeLayerRotation:
        for (int i = 0; i < n; ++i) *values++ = 0.0;
        return values;
    default:
        return values;
    }
}

// Folds the next layer's output into this layer's values in place. As Evaluate recurses, that
// output already contains the layers further up, so each call joins two operands.
void KFCurveNode::CombineLater(double* values, int written, const double* later, int laterWritten) const {
    const int own = mCurve ? 1 : 0;
    // Either layer may have an own curve without the other, which shifts its channels by one. The
    // two offsets are therefore found separately.
    const int laterOwn = mNextLayer && mNextLayer->mCurve ? 1 : 0;
    if (own && laterOwn && written > 0 && laterWritten > 0) {
        if (mLayerType == kKFCurveNodeLayerNone || mLayerType == kKFCurveNodeLayerAdditive) values[0] += later[0];
        else if (mLayerType == kKFCurveNodeLayerScaling) values[0] *= later[0];
    }
    double* channels = values + own;
    const double* laterChannels = later + laterOwn;
    const int count = written - own;
    const int laterCount = laterWritten - laterOwn;
    // Channels that only one side wrote are not combined: with three values here and two there,
    // the third stays as it is.
    const int common = count < laterCount ? count : laterCount;
    switch (mLayerType) {
    case kKFCurveNodeLayerNone:
    case kKFCurveNodeLayerAdditive:
        for (int i = 0; i < common; ++i) channels[i] += laterChannels[i];
        break;
    case kKFCurveNodeLayerScaling:
        for (int i = 0; i < common; ++i) channels[i] *= laterChannels[i];
        break;
    case kKFCurveNodeLayerRotation: {
        // Three plain angles are needed to build the matrices. Otherwise this layer's values
        // stand.
        if (own || common < 3) break;
        const FbxRotationOrder order(mRotationOrder);
        FbxAffineMatrix mine, theirs;
        order.EulerToMatrix(&mine, FbxVector4(channels[0], channels[1], channels[2], 0.0));
        order.EulerToMatrix(&theirs, FbxVector4(laterChannels[0], laterChannels[1], laterChannels[2], 0.0));
        FbxVector4 euler;
        // Angles about different axes cannot simply be added, so both triples are joined as
        // matrices. This layer stands on the left, which is the order LocalValueFromGlobal undoes
        // for rotations.
        order.MatrixToEuler(&euler, mine.Multiply(theirs));
        for (int i = 0; i < 3; ++i) channels[i] = euler.mData[i];
        break;
    }
    case kKFCurveNodeLayerQuaternion: {
        if (own || common < 4) break;
        const FbxQuaternion mine(channels[0], channels[1], channels[2], channels[3]);
        const FbxQuaternion theirs(laterChannels[0], laterChannels[1], laterChannels[2], laterChannels[3]);
        const FbxQuaternion product = mine.Product(theirs);
        for (int i = 0; i < 4; ++i) channels[i] = product.mData[i];
        break;
    }
    default:
        break;
    }
}

// Writes the node's value with this and the later layers combined and returns the position after
// the last value. The buffer must hold ValueCount() values. If a quaternion base cannot get its
// working buffer, the pointer comes back unmoved.
double* KFCurveNode::Evaluate(double* values, FbxTime time, int* hint, bool useCaches) {
    int localHint = 0;
    if (!hint) hint = &localHint;

    time = WarpedTime(time, useCaches);

    // Only the base answers from the node cache, since it alone stores one here, and what it
    // stores is the result of the whole chain. The times are compared after warping because
    // mCacheTime holds a warped time. The capacity test makes sure GetCachedValues really delivers
    // something.
    if (useCaches && IsCacheValid() && mLayerId == 0 && (mCacheTime == time || GetCacheAnyTime()) &&
        CachedValueCount() <= mCacheCapacity)
        return GetCachedValues(values);

    double* position = values;
    if (mCurve) *position++ = useCaches ? mCurve->EvaluateCached(time, hint) : mCurve->Evaluate(time, hint);

    const bool quaternionBase = mLayerType == kKFCurveNodeLayerQuaternion && mLayerId == 0;
    // The children of a quaternion base node fill a working quaternion sized
    // to what they write, so that nodes of more than four channels never overrun it.
    int childValues = 0;
    if (quaternionBase)
        for (int i = 0; i < mChildren.GetCount(); ++i) childValues += mChildren[i]->ValueCount();
    KFCurveNodeScratch quaternion(quaternionBase ? (childValues > 4 ? childValues : 4) : 0);
    if (quaternionBase) {
        if (!quaternion.Get()) return values;
        // With fewer than four children the last component is never written, and it has to be 1
        // for an identity rotation.
        quaternion.Get()[3] = 1.0;
        double* q = quaternion.Get();
        for (int i = 0; i < mChildren.GetCount(); ++i) q = mChildren[i]->Evaluate(q, time, hint, useCaches);
    } else if (mLayerType == kKFCurveNodeLayerRotation) {
        position = EvaluateQuaternion(position, time, hint, useCaches);
    } else {
        for (int i = 0; i < mChildren.GetCount(); ++i) position = mChildren[i]->Evaluate(position, time, hint, useCaches);
    }

    // The recursion folds from the far end: with layers 0, 1 and 2, layer 1 first absorbs layer 2
    // and then layer 0 absorbs that result. The hint is not passed on, since it is a position in
    // this layer's curves and says nothing about the keys of another layer.
    if (mNextLayer) {
        KFCurveNodeScratch later(mNextLayer->ValueCount());
        if (later.Get()) {
            const int laterWritten = static_cast<int>(mNextLayer->Evaluate(later.Get(), time, nullptr, useCaches) - later.Get());
            if (quaternionBase) {
                // Only the quaternion combines: the own curve value sits in the output.
                double working[5] = {mCurve ? values[0] : 0.0, 0.0, 0.0, 0.0, 0.0};
                // CombineLater expects an own value followed by the channels, so the quaternion is
                // laid out that way for the call and split up again afterwards.
                const int own = mCurve ? 1 : 0;
                for (int i = 0; i < 4; ++i) working[own + i] = quaternion.Get()[i];
                CombineLater(working, own + 4, later.Get(), laterWritten);
                if (own) values[0] = working[0];
                for (int i = 0; i < 4; ++i) quaternion.Get()[i] = working[own + i];
            } else {
                CombineLater(values, static_cast<int>(position - values), later.Get(), laterWritten);
            }
        }
    }

    // Conversion to Euler angles waits until the layers are combined, because they are joined by
    // quaternion product. The four components become three angles in the output.
    if (quaternionBase) {
        const double* q = quaternion.Get();
        FbxAffineMatrix matrix;
        matrix.SetQ(FbxQuaternion(q[0], q[1], q[2], q[3]));
        const FbxVector4 euler = matrix.GetR();
        for (int i = 0; i < 3; ++i) *position++ = euler.mData[i];
    }

    // Later layers hold just a part of the result and are not stored. StoreCache decides whether
    // the number of values fits the cache.
    if (useCaches && mLayerId == 0) StoreCache(time, values, static_cast<int>(position - values));
    return position;
}

// Walks to the requested layer and writes its values without combining them. The time is not
// warped, so callers pass a warped one. An absent layer writes nothing and returns the pointer
// unmoved, and a quaternion layer gives its raw components.
double* KFCurveNode::EvaluateLayerImpl(double* values, FbxTime time, int layerId, int* hint, bool cached) {
    const int id = ResolveLayerId(layerId);
    if (mLayerId < id) return mNextLayer ? mNextLayer->EvaluateLayerImpl(values, time, layerId, hint, cached) : values;
    if (mLayerId > id) return values;
    if (mCurve) *values++ = cached ? mCurve->EvaluateCached(time, hint) : mCurve->Evaluate(time, hint);
    if (mLayerType == kKFCurveNodeLayerRotation) return EvaluateQuaternion(values, time, hint, cached);
    for (int i = 0; i < mChildren.GetCount(); ++i)
        values = mChildren[i]->EvaluateLayerImpl(values, time, layerId, hint, cached);
    return values;
}

double* KFCurveNode::EvaluateLayer(double* values, FbxTime time, int layerId, int* hint) {
    return EvaluateLayerImpl(values, time, layerId, hint, false);
}

double* KFCurveNode::EvaluateLayerCached(double* values, FbxTime time, int layerId, int* hint) {
    return EvaluateLayerImpl(values, time, layerId, hint, true);
}

// ---- the layer chain ------------------------------------------------------------------------

KFCurveNode* KFCurveNode::FindLayerFrom(int layerId) {
    // Expects a resolved id. Ids rise along the chain, so the first larger one proves that the
    // layer is absent.
    for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        if (node->mLayerId == layerId) return node;
        if (node->mLayerId > layerId) return nullptr;
    }
    return nullptr;
}

KFCurveNode* KFCurveNode::FindLayer(int layerId) { return FindLayerFrom(ResolveLayerId(layerId)); }

// Gives the last node whose id is below the wanted one: in a chain 0, 2, 5 both 3 and 5 lead to 2,
// while 2 leads to 0. The caller must still check whether the next node already is that layer. Id
// 0 has no insert point, as nothing can precede the base.
KFCurveNode* KFCurveNode::FindLayerInsertPoint(int layerId) {
    if (layerId == 0) return nullptr;
    KFCurveNode* node = this;
    while (node->mNextLayer && node->mNextLayer->mLayerId < layerId) node = node->mNextLayer;
    return node;
}

// Can return null even with create set, since EnsureLayer adds nothing when layers are disabled or
// cloning fails.
KFCurveNode* KFCurveNode::GetLayer(int layerId, bool create) {
    KFCurveNode* layer = FindLayer(layerId);
    if (!layer && create) {
        EnsureLayer(layerId);
        layer = FindLayer(layerId);
    }
    return layer;
}

// Clones this node as a new layer directly behind it and gives its curves identity defaults, so
// the new layer does not change the combined value until it is edited. It neither checks the id
// order nor reattaches the former successor; callers choose the right node and restore that link
// themselves.
KFCurveNode* KFCurveNode::CreateLayer(int layerId, bool destroyOld) {
    if (!GetLayersEnabled()) return nullptr;
    KFCurveNode* layer = Clone(false, false, true, layerId);
    if (!layer) return nullptr;
    // Quaternion identities have four values whatever the channel count.
    const int children = mChildren.GetCount();
    const int count = (children > 4 ? children : 4) + 1;
    KFCurveNodeScratch identity(count);
    if (identity.Get()) GetIdentityValues(identity.Get());
    const double* defaults = identity.Get();
    // Without the buffer the curves keep the defaults that came with the clone.
    if (layer->mCurve && defaults) {
        layer->mCurve->SetValue(static_cast<float>(defaults[0]));
        if (mCurve) layer->mCurve->SetColor(mCurve->GetColor());
    }
    for (int i = 0; i < children && i < layer->mChildren.GetCount(); ++i) {
        KFCurve* curve = layer->mChildren[i]->mCurve;
        if (!curve) continue;
        if (defaults) curve->SetValue(static_cast<float>(defaults[i]));
        if (mChildren[i]->mCurve) curve->SetColor(mChildren[i]->mCurve->GetColor());
    }
    SetNextLayer(layer, destroyOld);
    return layer;
}

// Creates the layer at its place in the chain unless it is there already, and notifies the base
// only when one was really added.
void KFCurveNode::EnsureLayer(int layerId) {
    if (!GetLayersEnabled() || layerId == mLayerId) return;
    if (!mNextLayer) {
        if (layerId != 0 && CreateLayer(layerId, false)) Base()->NotifyChange(kKFCurveNodeChangeLayer);
        return;
    }
    KFCurveNode* point = FindLayerInsertPoint(layerId);
    if (!point) return;
    KFCurveNode* next = point->mNextLayer;
    if (next && next->mLayerId == layerId) return;
    KFCurveNode* created = point->CreateLayer(layerId, false);
    if (!created) return;
    // CreateLayer put the new node in the successor's place, so the rest of the chain is attached
    // behind it.
    if (next) created->mNextLayer = next;
    Base()->NotifyChange(kKFCurveNodeChangeLayer);
}

KFCurveNode* KFCurveNode::CopyToLayer(int layerId, KFCurveNode* source) {
    KFCurveNode* layer = FindLayer(layerId);
    if (!layer) {
        EnsureLayer(layerId);
        layer = FindLayer(layerId);
    }
    // A failed copy returns null, yet a layer created just above stays in the chain.
    if (layer && source && !layer->CopyFrom(source, false)) return nullptr;
    return layer;
}

// Takes a layer out of the chain. The base cannot be removed. With destroy false the detached node
// is returned and the caller becomes responsible for it; null means that it was destroyed or not
// found.
KFCurveNode* KFCurveNode::RemoveLayer(int layerId, bool destroy) {
    if (layerId == 0) return nullptr;
    KFCurveNode* previous = this;
    KFCurveNode* node = mNextLayer;
    while (node && node->mLayerId != layerId) {
        previous = node;
        node = node->mNextLayer;
    }
    if (!node) return nullptr;
    previous->mNextLayer = node->mNextLayer;
    node->mNextLayer = nullptr;
    node->mBaseLayer = this;
    if (destroy) {
        KFCurveNodeDestroy(node);
        return nullptr;
    }
    return node;
}

// Makes this chain match the source's layers by walking both in id order. With 0, 1, 4 here and 0,
// 1, 3 in the source, layer 1 is copied, 3 is created between 1 and 4 and copied, and 4 is removed
// as the leftover at the end.
bool KFCurveNode::CopyLayers(KFCurveNode* source, bool steal) {
    if (!source || source == this) return true;
    bool ok = true;
    KFCurveNode* previous = this;
    for (KFCurveNode* from = source->mNextLayer; from; from = from->mNextLayer) {
        KFCurveNode* to = previous->mNextLayer;
        while (to && to->mLayerId < from->mLayerId) {
            // A layer the source lacks.
            previous->mNextLayer = to->mNextLayer;
            to->mNextLayer = nullptr;
            KFCurveNodeDestroy(to);
            previous->Base()->NotifyChange(kKFCurveNodeChangeLayer);
            to = previous->mNextLayer;
        }
        if (!to || to->mLayerId > from->mLayerId) {
            KFCurveNode* created = previous->CreateLayer(from->mLayerId, false);
            // Stopping here leaves the layers handled so far already changed.
            if (!created) return false;
            created->mNextLayer = to;
            previous->Base()->NotifyChange(kKFCurveNodeChangeLayer);
            to = created;
        }
        // CopyFrom stands before the && so that it still runs after an earlier layer failed; the
        // failure is kept in ok.
        ok = to->CopyFrom(from, steal) && ok;
        previous = to;
    }
    if (KFCurveNode* rest = previous->mNextLayer) {
        previous->mNextLayer = nullptr;
        KFCurveNodeDestroy(rest);
        previous->Base()->NotifyChange(kKFCurveNodeChangeLayer);
    }
    return ok;
}

}  // namespace orvan
