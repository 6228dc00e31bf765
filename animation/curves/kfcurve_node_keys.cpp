/*
 * Implements the key-level operations of a curve node tree: counting and finding keys, adding and
 * removing them, splicing a time span from another tree, and copying. Much of the work goes
 * through VisitCurves, which walks a node's own curve and then its children, while the rest
 * recurses by hand in the same order, so flat value arrays line up between readers and writers.
 * Layers hang off a node as a separate chain that VisitCurves does not follow; methods that
 * include them step through mNextLayer themselves. Copying is built in steps, with a plain copy of
 * the node and its children first and the node's own layer chain added by the WithLayers variants.
 */
#include "animation/curves/kfcurve_node.h"

#include <climits>
#include <cmath>

#include "animation/curves/kfcurve_node_scratch.h"
#include "core/alloc.h"
#include "nodes/rotation_order.h"

namespace orvan {

namespace {

// Visits the curves of a tree that `mask` selects (null: all), own curve
// first, then the children depth-first; child i reads the mask from byte i.
template <typename Visit>
void VisitCurves(const KFCurveNode* node, const uint8_t* mask, Visit& visit) {
    // Byte 0 gates both this node's own curve and its child 0, because the child loop tests the
    // same byte again for i = 0.
    if (node->GetCurve() && (!mask || mask[0])) visit(node->GetCurve());
    // The mask pointer advances by the child index, not by the number of curves passed, so sibling
    // subtrees read overlapping bytes: child 1 of child 2 is gated by byte 2 and then by byte 2 +
    // 1 = 3.
    for (int i = 0; i < node->GetCount(); ++i)
        if (!mask || mask[i]) VisitCurves(node->Get(i), mask ? mask + i : nullptr, visit);
}

// Index of the key of `curve` at `time` within `tolerance` key indices, or -1.
int MatchKey(const KFCurve* curve, FbxTime time, int* hint, double tolerance) {
    // KeyFind gives a fractional key index, a whole number meaning that the time falls on a key.
    // The hint is handed on from curve to curve by callers that supply one.
    const double f = curve->KeyFind(time, hint);
    double nearest;
    if (tolerance == 0.0) {
        if (f != std::floor(f)) return -1;
        nearest = f;
    } else {
        // Rounds to the nearest index, halves away from zero. For f = 2.3 the nearest key is 2 at
        // a distance of 0.3, so a tolerance of 0.4 matches it and 0.25 does not; a distance equal
        // to the tolerance is also rejected.
        nearest = f > 0.0 ? std::floor(f + 0.5) : std::ceil(f - 0.5);
        if (!(std::fabs(nearest - f) < tolerance)) return -1;
    }
    // The range is checked while the index is still a double, before the cast to int. This also
    // rejects every index of a curve without keys.
    if (nearest < 0.0 || nearest >= static_cast<double>(curve->KeyGetCount())) return -1;
    return static_cast<int>(nearest);
}

}  // namespace

// ---- counting ------------------------------------------------------------------------

int KFCurveNode::KeyGetCount(bool withLayers) const {
    int count = mCurve ? mCurve->KeyGetCount() : 0;
    // Children are counted without their own layers even when withLayers is set; the flag only
    // follows the chain that starts at this node.
    for (int i = 0; i < mChildren.GetCount(); ++i) count += mChildren[i]->KeyGetCount(false);
    if (withLayers && mNextLayer) count += mNextLayer->KeyGetCount(true);
    return count;
}

int KFCurveNode::KeyGetCountOfChild(int index) const {
    int count = 0;
    // Sums the child at this index over this node and each layer after it; a layer that has no
    // such child adds nothing.
    for (const KFCurveNode* node = this; node; node = node->mNextLayer)
        if (const KFCurveNode* child = node->Get(index)) count += child->KeyGetCount(false);
    return count;
}

void KFCurveNode::GetKeyStats(int& curves, int& keys, int& minimum, int& maximum) const {
    curves = 0;
    keys = 0;
    // These limits survive when the tree holds no curve, so callers should test curves before
    // using minimum or maximum. A curve with no keys still counts and pulls the minimum to 0.
    minimum = INT_MAX;
    maximum = INT_MIN;
    auto visit = [&](KFCurve* curve) {
        const int n = curve->KeyGetCount();
        ++curves;
        keys += n;
        if (n < minimum) minimum = n;
        if (n > maximum) maximum = n;
    };
    VisitCurves(this, nullptr, visit);
}

int KFCurveNode::CountKeysAt(FbxTime time, int* hint, const uint8_t* mask, double tolerance, double lowest,
                             double highest) const {
    int visited = 0;
    int matched = 0;
    auto visit = [&](KFCurve* curve) {
        ++visited;
        const int index = MatchKey(curve, time, hint, tolerance);
        // A curve without a matching key still counts as visited, which is what lowers the result
        // from 2 to 1 or 0.
        if (index < 0) return;
        const double value = curve->KeyGetValue(index);
        if (value >= lowest && value <= highest) ++matched;
    };
    VisitCurves(this, mask, visit);
    // 2 means every selected curve has a key at the time with a value inside the inclusive range,
    // 1 means some do, 0 means none. With three curves and two matches the result is 1. If the
    // mask selects no curve, both counters are 0 and the result is 2.
    if (matched == visited) return 2;
    return matched > 0 ? 1 : 0;
}

// ---- key times -----------------------------------------------------------------------

FbxTime KFCurveNode::GetFirstKeyTime(const uint8_t* mask, bool withLayers) const {
    // The found flag, not the starting value of best, decides whether there is a result. With no
    // key the method returns kKFCurveUnboundedStart, so that value must be filtered out of
    // recursive results or it would win as the earliest time.
    bool found = false;
    FbxTime best = kKFCurveUnboundedStop;
    auto consider = [&](FbxTime time) {
        if (!found || time < best) best = time;
        found = true;
    };
    if (mCurve && (!mask || mask[0]) && mCurve->KeyGetCount() > 0) consider(mCurve->KeyGetTime(0));
    if (withLayers && mNextLayer) {
        const FbxTime later = mNextLayer->GetFirstKeyTime(mask, true);
        if (later != kKFCurveUnboundedStart) consider(later);
    }
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        if (mask && !mask[i]) continue;
        // withLayers is passed down here, so the layer chains of the children take part too,
        // unlike in KeyGetCount.
        const FbxTime child = mChildren[i]->GetFirstKeyTime(mask ? mask + i : nullptr, withLayers);
        if (child != kKFCurveUnboundedStart) consider(child);
    }
    return found ? best : kKFCurveUnboundedStart;
}

FbxTime KFCurveNode::GetLastKeyTime(const uint8_t* mask, bool withLayers) const {
    bool found = false;
    // Mirror of GetFirstKeyTime: the marker for no keys is kKFCurveUnboundedStop, which would
    // otherwise win as the latest time.
    FbxTime best = kKFCurveUnboundedStart;
    auto consider = [&](FbxTime time) {
        if (!found || time > best) best = time;
        found = true;
    };
    if (mCurve && (!mask || mask[0]) && mCurve->KeyGetCount() > 0)
        consider(mCurve->KeyGetTime(mCurve->KeyGetCount() - 1));
    if (withLayers && mNextLayer) {
        const FbxTime later = mNextLayer->GetLastKeyTime(mask, true);
        if (later != kKFCurveUnboundedStop) consider(later);
    }
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        if (mask && !mask[i]) continue;
        const FbxTime child = mChildren[i]->GetLastKeyTime(mask ? mask + i : nullptr, withLayers);
        if (child != kKFCurveUnboundedStop) consider(child);
    }
    return found ? best : kKFCurveUnboundedStop;
}

bool KFCurveNode::GetKeyInterval(FbxTime& start, FbxTime& stop) const {
    // Only ever widens the interval passed in, so the caller must initialise start and stop,
    // usually inverted, for the result to be the exact key range. The return value says whether
    // keys exist, not whether the interval changed.
    bool found = false;
    if (mCurve && mCurve->KeyGetCount() > 0) {
        const FbxTime first = mCurve->KeyGetTime(0);
        const FbxTime last = mCurve->KeyGetTime(mCurve->KeyGetCount() - 1);
        if (first < start) start = first;
        if (last > stop) stop = last;
        found = true;
    }
    // The recursive call stands before the || so that it still runs once found is true; swapped,
    // short-circuiting would skip the remaining children and layers.
    for (int i = 0; i < mChildren.GetCount(); ++i) found = mChildren[i]->GetKeyInterval(start, stop) || found;
    if (mNextLayer) found = mNextLayer->GetKeyInterval(start, stop) || found;
    return found;
}

bool KFCurveNode::UnionKeyInterval(FbxTime& start, FbxTime& stop) const {
    // Starts from an inverted interval so the first key sets both ends. A caller's 10 to 20 joined
    // with keys from 5 to 15 becomes 5 to 20, and stays untouched when there are no keys.
    FbxTime first = kKFCurveUnboundedStop;
    FbxTime last = kKFCurveUnboundedStart;
    if (!GetKeyInterval(first, last)) return false;
    if (first < start) start = first;
    if (last > stop) stop = last;
    return true;
}

void KFCurveNode::GetKeyIntervalOrNone(FbxTime& start, FbxTime& stop) const {
    // An inverted interval, start after stop, is the answer for a tree without keys.
    start = kKFCurveUnboundedStop;
    stop = kKFCurveUnboundedStart;
    if (!GetKeyInterval(start, stop)) {
        start = kKFCurveUnboundedStop;
        stop = kKFCurveUnboundedStart;
    }
}

FbxTime KFCurveNode::GetPreviousKeyTime(FbxTime time, const uint8_t* mask) const {
    bool found = false;
    FbxTime best = time;
    auto visit = [&](KFCurve* curve) {
        const double f = curve->KeyFind(time);
        // The small bias makes a time lying on a key step to the one before: f = 3.0 gives index
        // 2, while f = 3.5 gives 3. The comparison with time below keeps the result strictly
        // earlier even when the index is off by rounding.
        const double index = std::floor(f - 0.000001);
        if (index < 0.0 || index >= static_cast<double>(curve->KeyGetCount())) return;
        const FbxTime key = curve->KeyGetTime(static_cast<int>(index));
        if (key < time && (!found || key > best)) {
            best = key;
            found = true;
        }
    };
    VisitCurves(this, mask, visit);
    // Without an earlier key this is the time passed in, so callers detect that case by comparing
    // the two.
    return best;
}

FbxTime KFCurveNode::GetNextKeyTime(FbxTime time, const uint8_t* mask, bool withLayers) const {
    bool found = false;
    FbxTime best = time;
    auto visit = [&](KFCurve* curve) {
        const double f = curve->KeyFind(time);
        // The bias works the other way here: f = 3.0 gives index 4, and so does f = 3.5.
        const double index = std::ceil(f + 0.000001);
        if (index < 0.0 || index >= static_cast<double>(curve->KeyGetCount())) return;
        const FbxTime key = curve->KeyGetTime(static_cast<int>(index));
        if (key > time && (!found || key < best)) {
            best = key;
            found = true;
        }
    };
    VisitCurves(this, mask, visit);
    if (withLayers && mNextLayer) {
        const FbxTime later = mNextLayer->GetNextKeyTime(time, mask, true);
        // A layer with no later key returns time itself, which the strict comparison filters out.
        if (later > time && (!found || later < best)) best = later;
    }
    return best;
}

// ---- editing ---------------------------------------------------------------------------

const double* KFCurveNode::KeyAdd(FbxTime time, const double* values) {
    // The array is read as a cursor: each node with a curve takes one value, and the returned
    // pointer tells the next sibling where to continue. The caller must supply one value for each
    // curve in the tree.
    if (!values) return values;
    if (mCurve) {
        KFCurveKey key;
        key.Set(time, static_cast<float>(*values++), kKFCurveInterpolationCubic, kKFCurveTangentAuto, 0.0f, 0.0f,
                kKFCurveWeightedNone, kKFCurveDefaultWeight, kKFCurveDefaultWeight, 0.0f, 0.0f);
        mCurve->KeyAdd(time, key);
    }
    for (int i = 0; i < mChildren.GetCount(); ++i) values = mChildren[i]->KeyAdd(time, values);
    return values;
}

const double* KFCurveNode::KeyAppendFast(FbxTime time, const double* values, bool continuity) {
    if (!values) return values;
    // Continuity applies only to a node without a curve of its own and with exactly three
    // single-curve children, treated as Euler angles. In other shapes the values are appended as
    // given.
    if (continuity && !mCurve && mChildren.GetCount() == 3) {
        bool leaves = true;
        for (int i = 0; i < 3; ++i) leaves = leaves && mChildren[i]->CurveCount() == 1 && mChildren[i]->GetCurve();
        if (leaves) {
            double previous[3] = {0.0, 0.0, 0.0};
            // The reference angles are those at the previous key, or at time itself when no
            // earlier key exists. Replacing the new angles with the equivalent set closest to them
            // avoids jumps: after 350, an incoming 10 can be stored as 370.
            EvaluateCurves(previous, GetPreviousKeyTime(time), nullptr);
            FbxVector4 closest;
            FbxRotationOrder(mRotationOrder)
                .ClosestEquivalentEuler(&closest, FbxVector4(values[0], values[1], values[2], 0.0),
                                        FbxVector4(previous[0], previous[1], previous[2], 0.0));
            // Each child is a leaf that reads a single value, so a pointer to one component is
            // enough. The cursor over the caller's array is advanced by three separately.
            for (int i = 0; i < 3; ++i) mChildren[i]->KeyAppendFast(time, &closest.mData[i], false);
            return values + 3;
        }
    }
    if (mCurve) mCurve->KeyAppendFast(time, static_cast<float>(*values++));
    for (int i = 0; i < mChildren.GetCount(); ++i) values = mChildren[i]->KeyAppendFast(time, values, false);
    return values;
}

void KFCurveNode::KeyRemoveBetween(FbxTime start, FbxTime stop) {
    // Applies to this node and its children; keys in the layer chains stay.
    auto visit = [&](KFCurve* curve) { curve->KeyRemoveTimeRange(start, stop, false); };
    VisitCurves(this, nullptr, visit);
}

bool KFCurveNode::DeleteKeysAt(FbxTime time, const uint8_t* mask, double tolerance) {
    bool removed = false;
    auto visit = [&](KFCurve* curve) {
        // At most one key per curve is removed, the one nearest to the time within the tolerance.
        const int index = MatchKey(curve, time, nullptr, tolerance);
        if (index >= 0 && curve->KeyRemove(index)) removed = true;
    };
    VisitCurves(this, mask, visit);
    // Caches are reset once, after the whole walk, and only if a key was really removed. The reset
    // starts at the parent when there is one, on the base of its layer chain.
    if (removed) (mParent ? mParent : this)->Base()->ResetCaches(0, true);
    return removed;
}

double* KFCurveNode::GetDefaultValues(double* values) const {
    if (!values) return values;
    // The lambda advances the caller's pointer by reference, so the return value points just past
    // the last value written. The buffer needs room for one double per curve.
    auto visit = [&](KFCurve* curve) { *values++ = curve->GetValue(); };
    VisitCurves(this, nullptr, visit);
    return values;
}

const double* KFCurveNode::SetDefaultValues(const double* values) {
    if (!values) return values;
    // Reads in the order GetDefaultValues writes, so an array from one can be fed to the other on
    // a tree of the same shape. Values are narrowed to float.
    auto visit = [&](KFCurve* curve) { curve->SetValue(static_cast<float>(*values++)); };
    VisitCurves(this, nullptr, visit);
    return values;
}

void KFCurveNode::CreateMissingCurves() {
    // Only leaves receive curves. A node with children keeps whatever it has, and a curve that
    // cannot be created leaves its leaf empty without reporting it.
    if (mChildren.GetCount() == 0) {
        if (!mCurve) {
            if (KFCurve* curve = KFCurveCreate()) SetCurve(curve);
        }
        return;
    }
    for (int i = 0; i < mChildren.GetCount(); ++i) mChildren[i]->CreateMissingCurves();
}

bool KFCurveNode::Replace(KFCurveNode* source, FbxTime start, FbxTime stop, bool useExactSpan,
                          bool keepEndsWhenEmpty, FbxTime timeOffset) {
    if (!source) return false;
    // start and stop are times in the source; the shifted pair are the matching times in this
    // node. Mixing the two would sample the wrong place whenever timeOffset is not zero.
    const FbxTime shiftedStart = start.Add(timeOffset);
    const FbxTime shiftedStop = stop.Add(timeOffset);
    const int children = mChildren.GetCount();

    if (mLayerType == kKFCurveNodeLayerQuaternion && children == 4 && !mCurve) {
        double q0[4] = {0.0, 0.0, 0.0, 0.0}, q1[4] = {0.0, 0.0, 0.0, 0.0};
        // The buffer is sized by CurveCount rather than 4, since the children may hold more or
        // fewer curves than one each.
        KFCurveNodeScratch values(CurveCount());
        if (!values.Get()) return false;
        EvaluateCurves(values.Get(), shiftedStart, nullptr);
        for (int i = 0; i < 4 && i < CurveCount(); ++i) q0[i] = values.Get()[i];
        EvaluateCurves(values.Get(), shiftedStop, nullptr);
        for (int i = 0; i < 4 && i < CurveCount(); ++i) q1[i] = values.Get()[i];
        // The lengths of this node's quaternion at both ends of the span become the scale factors
        // for the inserted keys. They are measured before any curve is edited, since the edit
        // would change them.
        const float f0 = static_cast<float>(FbxQuaternion(q0[0], q0[1], q0[2], q0[3]).Length());
        const float f1 = static_cast<float>(FbxQuaternion(q1[0], q1[1], q1[2], q1[3]).Length());
        if (source->GetCount() != children) return true;
        for (int i = 0; i < 4; ++i) {
            KFCurve* to = mChildren[i]->mCurve;
            KFCurve* from = source->mChildren[i]->mCurve;
            if (to && from) to->ReplaceScaled(from, start, stop, f0, f1, useExactSpan, keepEndsWhenEmpty, timeOffset);
        }
        return true;
    }

    if (mLayerType == kKFCurveNodeLayerRotation && children >= 3 && !mCurve && source->GetCount() >= 3) {
        KFCurve* to[3];
        KFCurve* from[3];
        for (int i = 0; i < 3; ++i) {
            to[i] = mChildren[i]->mCurve;
            from[i] = source->mChildren[i]->mCurve;
        }
        // The three angles only make sense together, so if any of the six curves is absent nothing
        // is replaced, yet the call still returns true.
        if (!to[0] || !to[1] || !to[2] || !from[0] || !from[1] || !from[2]) return true;
        FbxVector4 mineStart, mineStop, theirsStart, theirsStop;
        for (int i = 0; i < 3; ++i) {
            mineStart.mData[i] = to[i]->Evaluate(shiftedStart);
            mineStop.mData[i] = to[i]->Evaluate(shiftedStop);
            theirsStart.mData[i] = from[i]->Evaluate(start);
            theirsStop.mData[i] = from[i]->Evaluate(stop);
        }
        // The largest fractional index over the three curves is above zero once at least one of
        // them has a key before the span. Otherwise there is nothing to continue from, and the
        // offsets stay zero so the source angles go in unchanged.
        double largest = -1.0;
        for (int i = 0; i < 3; ++i) {
            const double f = to[i]->KeyFind(shiftedStart);
            if (f > largest) largest = f;
        }
        // With keys before the span the inserted angles continue this node's
        // angles: the source is moved by whole turns (or flipped) to meet them
        // at the start, and the keys after the span are moved to meet the
        // inserted angles at the stop.
        double offsets[3] = {0.0, 0.0, 0.0};
        double seconds[3] = {0.0, 0.0, 0.0};
        bool mirror[3] = {false, false, false};
        bool secondMirror[3] = {false, false, false};
        if (largest > 0.0) {
            const FbxRotationOrder order(mRotationOrder);
            FbxVector4 closest;
            const bool flipped = order.ClosestEquivalentEuler(&closest, theirsStart, mineStart);
            // A flipped Euler equivalent turns the outer two axes by half a turn and reflects the
            // middle one, so only the middle axis needs mirroring. An order outside 0 to 5 uses
            // the axes of order 0.
            const int middle = kFbxRotationOrderAxes[mRotationOrder >= 0 && mRotationOrder <= 5 ? mRotationOrder : 0][1];
            FbxVector4 inserted;
            for (int i = 0; i < 3; ++i) {
                mirror[i] = flipped && i == middle;
                // A plain axis maps a value v to v + offset: a source start of 10 with a closest
                // angle of 370 gives 360, and a source stop of 50 lands on 410. A mirrored axis
                // maps v to offset - v: a start of 30 with a closest angle of 150 gives 180, and a
                // stop of 40 lands on 140.
                offsets[i] = mirror[i] ? closest.mData[i] + theirsStart.mData[i] : closest.mData[i] - theirsStart.mData[i];
                inserted.mData[i] = mirror[i] ? offsets[i] - theirsStop.mData[i] : theirsStop.mData[i] + offsets[i];
            }
            FbxVector4 following;
            // The same step at the other end, with the roles swapped: this node's old angles at
            // the stop are brought near the inserted ones. An old 20 next to an inserted 410
            // becomes 380, so the keys after the span move by 360.
            const bool flippedAfter = order.ClosestEquivalentEuler(&following, mineStop, inserted);
            for (int i = 0; i < 3; ++i) {
                secondMirror[i] = flippedAfter && i == middle;
                seconds[i] = secondMirror[i] ? following.mData[i] + mineStop.mData[i]
                                             : following.mData[i] - mineStop.mData[i];
            }
        }
        // Editing starts only now, since the offsets of each axis depend on the unedited angles of
        // all three.
        for (int i = 0; i < 3; ++i)
            to[i]->ReplaceWithOffset(from[i], start, stop, static_cast<float>(offsets[i]), mirror[i],
                                     static_cast<float>(seconds[i]), secondMirror[i], useExactSpan,
                                     keepEndsWhenEmpty, timeOffset);
        return true;
    }

    if (mCurve && source->mCurve) mCurve->Replace(source->mCurve, start, stop, useExactSpan, keepEndsWhenEmpty, timeOffset);
    // Children are paired by index, and only when both nodes have the same number. On a mismatch
    // they are left alone and the result is still true.
    if (children == source->GetCount())
        for (int i = 0; i < children; ++i)
            mChildren[i]->Replace(source->mChildren[i], start, stop, useExactSpan, keepEndsWhenEmpty, timeOffset);
    return true;
}

// ---- copying ---------------------------------------------------------------------------

bool KFCurveNode::CopyFrom(KFCurveNode* source, bool steal) {
    // Copying from nothing or from itself counts as success and changes nothing.
    if (!source || source == this) return true;
    bool ok = true;
    CopyCacheFrom(*source);
    if (source->mCurve) {
        if (steal) {
            KFCurve* taken = source->mCurve;
            // When both nodes already hold the same curve there is nothing to move. Otherwise the
            // source lets go of it and announces the change before this node takes it, so the
            // curve is not held by both at once.
            if (taken != mCurve) {
                source->mCurve = nullptr;
                source->NotifyChange(kKFCurveNodeChangeCurve);
                SetCurve(taken, true);
            }
        } else if (mCurve) {
            // An existing curve is overwritten in place, so this node keeps its curve object. If
            // the source has no curve, this node's own one stays.
            ok = mCurve->CopyFrom(source->mCurve, true);
        } else if (KFCurve* copy = source->mCurve->Clone()) {
            SetCurve(copy, true);
        } else {
            ok = false;
        }
    }
    SetLayerType(source->mLayerType);
    for (int i = 0; i < mChildren.GetCount() && i < source->mChildren.GetCount(); ++i) {
        // The call comes before && ok so that one failure does not stop the remaining children
        // from being copied. Extra children on either side are ignored.
        ok = mChildren[i]->CopyFrom(source->mChildren[i], steal) && ok;
        ok = mChildren[i]->CopyLayers(source->mChildren[i], steal) && ok;
    }
    return ok;
}

bool KFCurveNode::CopyFromWithLayers(KFCurveNode* source, bool steal) {
    // The layers are still copied when the first step fails; the result is true only if both
    // succeed.
    const bool copied = CopyFrom(source, steal);
    return CopyLayers(source, steal) && copied;
}

KFCurveNode* KFCurveNode::Clone(bool instance, bool copyCurves, bool emptyCurves, int layerId) {
    // -1 keeps the layer id of each node. The raw layerId, not this resolved id, is passed to the
    // children so that each can resolve its own.
    const int id = layerId == -1 ? mLayerId : layerId;
    KFCurveNode* clone = instance ? KFCurveNodeCreateCopy(this)
                                  : FbxConstructNew<KFCurveNode>(GetName(), GetUserName(), GetDataType(), mLayerType, id);
    if (!clone) return nullptr;
    if (!clone->mIdentity) {
        KFCurveNodeDestroy(clone);
        return nullptr;
    }
    clone->mLockCounter = mLockCounter;
    clone->SetQuaternionMode(mQuaternionMode);
    clone->mRotationOrder = mRotationOrder;
    clone->SetFlag(kKFCurveNodeTagged, IsTagged());
    // A clone with a nonzero layer id is tied to the base of this node's chain, not to a base of
    // its own.
    if (id != 0) clone->mBaseLayer = Base();
    if (mCurve && (copyCurves || emptyCurves)) {
        // copyCurves wins over emptyCurves when both are set; with neither, no curve is set here.
        KFCurve* curve = copyCurves ? mCurve->Clone() : KFCurveCreate();
        if (!curve) {
            KFCurveNodeDestroy(clone);
            return nullptr;
        }
        clone->SetCurve(curve);
    }
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        KFCurveNode* child = mChildren[i]->Clone(instance, copyCurves, emptyCurves, layerId);
        if (!child || clone->Add(child) < 0) {
            // A child that Add refused is not part of the clone, so it is destroyed separately
            // before the partly built tree.
            KFCurveNodeDestroy(child);
            KFCurveNodeDestroy(clone);
            return nullptr;
        }
    }
    return clone;
}

KFCurveNode* KFCurveNode::CopySpan(FbxTime start, FbxTime stop) {
    KFCurveNode* copy = FbxConstructNew<KFCurveNode>(GetName(), GetUserName(), GetDataType(), mLayerType, mLayerId);
    if (!copy) return nullptr;
    if (!copy->mIdentity) {
        KFCurveNodeDestroy(copy);
        return nullptr;
    }
    copy->CopyCacheFrom(*this);
    // Without its rotation order and quaternion mode the copy would turn
    // another way between the same keys.
    copy->mRotationOrder = mRotationOrder;
    copy->mQuaternionMode = mQuaternionMode;
    if (mCurve) {
        KFCurve* curve = mCurve->Clone(start, stop);
        if (!curve) {
            KFCurveNodeDestroy(copy);
            return nullptr;
        }
        copy->SetCurve(curve);
    }
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        // Children bring their layer chains along, while this node's own chain is left to
        // CopySpanWithLayers.
        KFCurveNode* child = mChildren[i]->CopySpanWithLayers(start, stop);
        if (!child || copy->Add(child) < 0) {
            KFCurveNodeDestroy(child);
            KFCurveNodeDestroy(copy);
            return nullptr;
        }
    }
    return copy;
}

KFCurveNode* KFCurveNode::CopySpanWithLayers(FbxTime start, FbxTime stop) {
    KFCurveNode* copy = CopySpan(start, stop);
    if (!copy || !mNextLayer) return copy;
    // Only the first layer is created here, to carry its flags over; CopyLayers then handles the
    // chain.
    if (KFCurveNode* layer = copy->CreateLayer(mNextLayer->mLayerId, false)) layer->mFlags = mNextLayer->mFlags;
    // A chain that memory cut short would be a copy that evaluates differently.
    if (!copy->CopyLayers(this, false)) {
        KFCurveNodeDestroy(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace orvan
