/*
 * Edits a keyframe curve: adds, replaces, removes, moves, merges and reshapes keys kept in
 * fixed-size blocks of entries, where each entry points to a reference-counted shape record that
 * several keys may share. Outside Tcb keys, a key's record describes the segment to its right:
 * words 0, 2 and 4 hold its own right side, words 1, 3 and 5 the left side of the next key.
 * Changing which keys are neighbours therefore changes who owns a tangent, so edits read the
 * tangents first, move the keys, then write them back. Key times stay strictly increasing, and
 * compound edits run between KeyModifyBegin and KeyModifyEnd on each way out.
 */
#include "animation/curves/kfcurve.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "animation/curves/kfcurve_engine.h"

namespace orvan {

namespace {

bool IsCubic(uint32_t flags) { return (flags & kKFCurveInterpolationCubic) != 0; }
uint32_t Interpolation(uint32_t flags) { return flags & kKFCurveInterpolationMask; }
uint32_t Mode(uint32_t flags) { return flags & kKFCurveTangentModeMask; }
// The two mode tests compare the whole tangent-mode field, so exactly the plain and the Break
// value pass.
bool IsAutoMode(uint32_t flags) { return Mode(flags) == kKFCurveTangentAuto || Mode(flags) == kKFCurveTangentAutoBreak; }
bool IsUserMode(uint32_t flags) { return Mode(flags) == kKFCurveTangentUser || Mode(flags) == kKFCurveTangentUserBreak; }
// The bit tests look at the constant's bits alone and so also accept other modes that share them,
// unlike the whole-field tests above.
bool HasAutoBit(uint32_t flags) { return (flags & kKFCurveTangentAuto) != 0; }
bool HasUserBit(uint32_t flags) { return (flags & kKFCurveTangentUser) != 0; }
bool HasTcbBit(uint32_t flags) { return (flags & kKFCurveTangentTcb) != 0; }
// Reads a KeyFind position: 2.0 means that key 2 sits at the time, 1.4 that the time falls between
// keys 1 and 2. A negative position is no key, even when it is a whole number.
bool IsWhole(double x) { return x >= 0.0 && x == std::floor(x); }

// InsertAtValue compares its behaviour argument with these for equality, not bit by bit, so a
// combination of them selects none.
constexpr uint32_t kBehaviourTension = 0x100000u;
constexpr uint32_t kBehaviourContinuity = 0x200000u;
constexpr uint32_t kBehaviourSplit = 0x400000u;
// This is 2^-52, far below the step between neighbouring floats near 1 (about 1.2e-7). For values
// of ordinary size the tests against it hold only when both are equal.
constexpr float kEpsilon = 2.220446049250313e-16f;

// Tick sum saturated at the 64-bit range: spans may be unbounded.
FbxTime AddTicks(FbxTime time, int64_t ticks) {
    int64_t sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of ticks alone tells
    // which end was passed. INT64_MAX plus 1 stays INT64_MAX, and INT64_MIN minus 1 stays
    // INT64_MIN.
    if (__builtin_add_overflow(time.Get(), ticks, &sum)) return FbxTime(ticks > 0 ? INT64_MAX : INT64_MIN);
    return FbxTime(sum);
}

// Times below the sentinel count as unbounded too, while the stop end is compared for equality
// where it is tested.
bool IsUnboundedStart(FbxTime time) { return time <= kKFCurveUnboundedStart; }

}  // namespace

// Says what ReplaceImpl does to values on the way: kPlain keeps them, kScaled multiplies them by a
// factor that runs across the span, kOffset shifts or mirrors them. The factor fields are read
// only for kScaled, the offset and mirror fields only for kOffset.
struct KFCurve::ReplaceOptions {
    enum Kind { kPlain, kScaled, kOffset } mKind = kPlain;
    float mFactorStart = 1.0f;
    float mFactorStop = 1.0f;
    float mValueOffset = 0.0f;
    // Mirroring subtracts the value from the offset instead of adding it: with offset 10 a value
    // of 3 becomes 7, not 13.
    bool mMirror = false;
    // Applies to the keys already on this curve after the replaced span, not to the copied ones.
    float mSecondOffset = 0.0f;
    bool mSecondMirror = false;
};

// ---- buffer moves -----------------------------------------------------------------

// Keys move block by block: the part of each block that shifts goes in one
// memory move, and one entry is carried across each block boundary.

void KFCurve::PlaceEntry(int index, FbxTime time, float value, KFCurveKeyAttr* attr) {
    // The caller has already grown the buffer by one slot and counted the reference that attr
    // brings; this method only stores the pointer. When the keys exactly fill their blocks,
    // lastBlock is the next block, with no entries in use yet.
    constexpr int kBlock = kKFCurveKeyBlockCount;
    const int lastBlock = mKeyCount / kBlock;
    const int firstBlock = index / kBlock;
    // Runs from the last block down, because each block takes over the last entry of the block
    // before it, which must still be in place at that moment.
    for (int b = lastBlock; b > firstBlock; --b) {
        KFCurveKeyEntry* block = mBlocks[b];
        // A full inner block shifts all but its last entry. That one was copied to the front of
        // the following block in the pass before, so it may be overwritten.
        const int used = b == lastBlock ? mKeyCount % kBlock : kBlock - 1;
        std::memmove(static_cast<void*>(block + 1), block, static_cast<size_t>(used) * sizeof(KFCurveKeyEntry));
        block[0] = mBlocks[b - 1][kBlock - 1];
    }
    KFCurveKeyEntry* block = mBlocks[firstBlock];
    const int offset = index % kBlock;
    const int end = firstBlock == lastBlock ? mKeyCount % kBlock : kBlock - 1;
    std::memmove(static_cast<void*>(block + offset + 1), block + offset,
                 static_cast<size_t>(end - offset) * sizeof(KFCurveKeyEntry));
    KFCurveKeyEntry& entry = block[offset];
    entry.mTime = time;
    entry.mValue = value;
    entry.mAttr = attr;
    ++mKeyCount;
}

// Moves entry memory only: the records of the removed keys must have been released beforehand, or
// their counts would stay too high. The blocks themselves remain allocated.
void KFCurve::CloseGap(int index, int count) {
    constexpr int kBlock = kKFCurveKeyBlockCount;
    // Runs that stay inside one block on both sides, each one memory move.
    for (int to = index, from = index + count; from < mKeyCount;) {
        // A run ends at the first block border on either side or at the last key. If blocks held 4
        // entries, to = 2 would leave 2 slots and from = 5 would leave 3 entries, so the run would
        // be 2.
        int run = kBlock - to % kBlock;
        if (kBlock - from % kBlock < run) run = kBlock - from % kBlock;
        if (mKeyCount - from < run) run = mKeyCount - from;
        // Source and target overlap when the gap is shorter than the run, hence memmove. Going
        // front to back means no entry is overwritten before it has been moved.
        std::memmove(static_cast<void*>(&Entry(to)), &Entry(from), static_cast<size_t>(run) * sizeof(KFCurveKeyEntry));
        to += run;
        from += run;
    }
    // The vacated tail still holds copies of record pointers that now belong to the moved keys.
    // Clearing it leaves no uncounted pointer behind the last key.
    for (int i = mKeyCount - count; i < mKeyCount;) {
        int run = kBlock - i % kBlock;
        if (mKeyCount - i < run) run = mKeyCount - i;
        std::memset(static_cast<void*>(&Entry(i)), 0, static_cast<size_t>(run) * sizeof(KFCurveKeyEntry));
        i += run;
    }
    mKeyCount -= count;
}

// Frees the blocks lying strictly between those of start and end (end inclusive) and returns how
// many keys went with them. If blocks held 4 entries, start 2 and end 13 fall in blocks 0 and 3,
// so blocks 1 and 2 go and 8 is returned. The records of those keys must already be released.
int KFCurve::DropInnerBlocks(int start, int end) {
    constexpr int kBlock = kKFCurveKeyBlockCount;
    const int firstBlock = start / kBlock;
    const int lastBlock = end / kBlock;
    const int inner = lastBlock - firstBlock - 1;
    if (inner <= 0) return 0;
    for (int b = firstBlock + 1; b < lastBlock; ++b) KFCurveKeyBlockFree(mBlocks[b], kKFCurveKeyBlockBytes);
    // The pointers move up to mLastBlock, not just to the last block with keys, so spare blocks
    // stay reachable.
    std::memmove(static_cast<void*>(mBlocks + firstBlock + 1), mBlocks + lastBlock,
                 static_cast<size_t>(mLastBlock - lastBlock + 1) * sizeof(KFCurveKeyEntry*));
    // The last inner pointers were copied further down; without clearing them the same block would
    // be listed twice.
    for (int b = mLastBlock - inner + 1; b <= mLastBlock; ++b) mBlocks[b] = nullptr;
    mLastBlock -= inner;
    mKeyCount -= inner * kBlock;
    return inner * kBlock;
}

// ---- adding and setting keys ------------------------------------------------------

int KFCurve::KeyAdd(FbxTime time, const KFCurveKey& key, int* hint) {
    // Where a key already sits at the time, KeySet replaces it; otherwise a new entry with a
    // record of its own is placed. The first case stores key.mTime and the second stores time, so
    // both must be the same. Returns the key's index, or -1 on failure.
    int index = 0;
    if (mKeyCount > 0) {
        const double x = KeyFind(time, hint);
        if (IsWhole(x)) return KeySet(static_cast<int>(x), key) ? static_cast<int>(x) : -1;
        // The slot for a new key is the position rounded up: 1.4, between keys 1 and 2, gives
        // index 2, and the old key 2 moves to 3.
        index = static_cast<int>(std::ceil(x));
    }
    // Keys are added whatever the buffer locks say: the buffer must hold them.
    if (mKeyCount == INT_MAX || !GrowBuffer(mKeyCount + 1)) return -1;
    // Taken after the buffer has grown and before any entry moves, so running out of memory here
    // leaves the keys as they were.
    KFCurveKeyAttr* attr = KFCurveKeyAttrAllocate();
    if (!attr) return -1;
    static_cast<KFCurveKeyShape&>(*attr) = key.GetShape();
    attr->mRefCount = 1;
    PlaceEntry(index, time, key.mValue, attr);
    (hint ? *hint : mSearchHint) = index;
    NotifyChange(kKFCurveChangeAdd, index);
    return index;
}

int KFCurve::KeyAdd(FbxTime time, int* hint) {
    KFCurveKey key;
    // Zeroed first so that no field is left undefined, whichever ones Set writes.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    // The value is the curve's own at that time, so the new key lies on the existing curve.
    key.Set(time, Evaluate(time, hint), kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    return KeyAdd(time, key, hint);
}

// The new key shares the source key's record instead of copying it, so only its count goes up. A
// later edit to either key needs a record of its own first, which is what UniqueAttr is called for
// elsewhere.
int KFCurve::KeyAddFromCurve(FbxTime time, KFCurve* source, int sourceIndex, int* hint) {
    if (!source || !source->Valid(sourceIndex)) return -1;
    // Value and record are read before anything moves, because the source may be this same curve
    // and its entries shift in PlaceEntry.
    const float value = source->Entry(sourceIndex).mValue;
    KFCurveKeyAttr* attr = source->Entry(sourceIndex).mAttr;
    // A source entry without a record stands for the shared default one.
    if (!attr) attr = KFCurveGetDefaultKeyAttr();
    int index = 0;
    if (mKeyCount > 0) {
        const double x = KeyFind(time, hint);
        if (IsWhole(x)) {
            const int existing = static_cast<int>(x);
            KFCurveKeyEntry& entry = Entry(existing);
            entry.mValue = value;
            if (entry.mAttr != attr) {
                ++attr->mRefCount;
                KFCurveKeyAttrRelease(entry.mAttr);
                entry.mAttr = attr;
            }
            CacheReset();
            return existing;
        }
        index = static_cast<int>(std::ceil(x));
    }
    if (mKeyCount == INT_MAX || !GrowBuffer(mKeyCount + 1)) return -1;
    ++attr->mRefCount;
    PlaceEntry(index, time, value, attr);
    (hint ? *hint : mSearchHint) = index;
    NotifyChange(kKFCurveChangeAdd, index);
    return index;
}

// Refuses a time at or before the last key, which keeps the times strictly increasing without a
// search. With the last key at 20, time 20 gives -1 and 21 is appended.
int KFCurve::KeyAppendFromCurve(FbxTime time, KFCurve* source, int sourceIndex) {
    if (!source || !source->Valid(sourceIndex)) return -1;
    if (mKeyCount > 0 && Entry(mKeyCount - 1).mTime >= time) return -1;
    const float value = source->Entry(sourceIndex).mValue;
    KFCurveKeyAttr* attr = source->Entry(sourceIndex).mAttr;
    if (!attr) attr = KFCurveGetDefaultKeyAttr();
    if (mKeyCount == INT_MAX || !GrowBuffer(mKeyCount + 1)) return -1;
    ++attr->mRefCount;
    const int index = mKeyCount;
    PlaceEntry(index, time, value, attr);
    NotifyChange(kKFCurveChangeAdd, index);
    return index;
}

// Appends share the single default record, so no record is allocated per key. Instead of sending a
// change notice it advances the counter and clears the cache itself.
int KFCurve::KeyAppendFast(FbxTime time, float value) {
    if (mKeyCount > 0 && Entry(mKeyCount - 1).mTime >= time) return -1;
    if (mKeyCount == INT_MAX || !GrowBuffer(mKeyCount + 1)) return -1;
    KFCurveKeyAttr* attr = KFCurveGetDefaultKeyAttr();
    ++attr->mRefCount;
    const int index = mKeyCount;
    PlaceEntry(index, time, value, attr);
    mChangeCounter += 1;
    CacheReset();
    return index;
}

// Replaces the key at index, or appends when index equals the key count. A time that does not fall
// strictly between the neighbours is refused, and on failure the earlier key is kept.
bool KFCurve::KeySet(int index, const KFCurveKey& key) {
    // An index past the count would leave keys of time 0 in between.
    if (index < 0 || index > mKeyCount) return false;
    // Equality is refused on both sides: between neighbours at 10 and 20 ticks, times 11 to 19 are
    // accepted.
    if (index > 0 && Entry(index - 1).mTime >= key.mTime) return false;
    if (index < mKeyCount - 1 && key.mTime >= Entry(index + 1).mTime) return false;
    const KFCurveKeyShape shape = key.GetShape();
    if (index == mKeyCount) {
        if (mKeyCount == INT_MAX || !GrowBuffer(mKeyCount + 1)) return false;
        Entry(index).mTime = key.mTime;
        Entry(index).mValue = key.mValue;
        if (KeyAttributeSet(index, &shape)) return true;
        // The slot lies past the last key again, so it is cleared just as CloseGap leaves its
        // tail.
        std::memset(static_cast<void*>(&Entry(index)), 0, sizeof(KFCurveKeyEntry));
        return false;
    }
    KFCurveKeyEntry& entry = Entry(index);
    const FbxTime oldTime = entry.mTime;
    const float oldValue = entry.mValue;
    const bool sameShape = entry.mAttr && entry.mAttr->ShapeEquals(shape);
    entry.mTime = key.mTime;
    entry.mValue = key.mValue;
    // An equal shape lets the key keep its record, shared or not. The negated equality below also
    // reports a change when a value is NaN, since NaN equals nothing.
    if (sameShape) {
        // The record stays, but the time or value changed: say so.
        if (oldTime != key.mTime || !(oldValue == key.mValue)) NotifyChange(kKFCurveChangeReplace, index);
        return true;
    }
    if (KeyAttributeSet(index, &shape)) return true;
    // Time and value were written before the shape was known to fit; both go back so that a failed
    // call leaves the key whole.
    entry.mTime = oldTime;
    entry.mValue = oldValue;
    return false;
}

// Takes time, value and record of the source key, under the same ordering rule as KeySet. The
// record is shared, so replacing a key allocates nothing, and only an append may need more buffer.
bool KFCurve::KeySetFromCurve(int index, KFCurve* source, int sourceIndex) {
    if (!source || !source->Valid(sourceIndex)) return false;
    if (index < 0 || index > mKeyCount) return false;
    const FbxTime time = source->Entry(sourceIndex).mTime;
    if (index > 0 && Entry(index - 1).mTime >= time) return false;
    if (index < mKeyCount - 1 && time >= Entry(index + 1).mTime) return false;
    const float value = source->Entry(sourceIndex).mValue;
    KFCurveKeyAttr* attr = source->Entry(sourceIndex).mAttr;
    if (!attr) attr = KFCurveGetDefaultKeyAttr();
    if (index == mKeyCount) {
        if (mKeyCount == INT_MAX || !GrowBuffer(mKeyCount + 1)) return false;
        ++attr->mRefCount;
        PlaceEntry(index, time, value, attr);
        NotifyChange(kKFCurveChangeAdd, index);
        return true;
    }
    KFCurveKeyEntry& entry = Entry(index);
    // Counted up before the old record is released: both may be the same record, whose count must
    // not drop to zero in between.
    ++attr->mRefCount;
    KFCurveKeyAttrRelease(entry.mAttr);
    entry.mAttr = attr;
    entry.mTime = time;
    entry.mValue = value;
    NotifyChange(kKFCurveChangeReplace, index);
    return true;
}

// Puts a key on the curve in the kind of the key before it, or of the first key when the time lies
// before that one. A key already at the time is returned untouched. An empty curve and times past
// the last key go through KeyAdd, which makes a Cubic Auto key.
int KFCurve::KeyInsert(FbxTime time, int* hint) {
    if (mKeyCount == 0) return KeyAdd(time, hint) < 0 ? -1 : 0;
    if (time > Entry(mKeyCount - 1).mTime) return KeyAdd(time, hint);
    int j = static_cast<int>(std::ceil(KeyFind(time, hint)));
    // The clamps keep the Entry access below within the keys, whatever position the search
    // returned.
    if (j > mKeyCount - 1) j = mKeyCount - 1;
    if (j < 0) j = 0;
    if (Entry(j).mTime == time) return j;
    const int model = j >= 1 ? j - 1 : 0;
    const uint32_t flags = Flags(model);
    const float value = EvaluateCached(time, hint);
    const int index = InsertAtValue(hint, Interpolation(flags), flags & kKFCurveTangentWithModifiersMask, 0, true,
                                    time, value);
    // The index was found by rounding up before the insertion, which is exactly the slot the new
    // key takes.
    return index < 0 ? -1 : j;
}

// The no-time value means the point that was evaluated last, whose time and value sit in the
// cache. Without a valid cache there is no such point and the result is -1.
int KFCurve::KeyInsertAt(int* hint, uint32_t interpolation, uint32_t tangentMode, uint32_t behaviour,
                         bool resetExisting, FbxTime time) {
    if (time == kKFCurveNoTime) {
        if (!CacheIsValid()) return -1;
        return InsertAtValue(hint, interpolation, tangentMode, behaviour, resetExisting, mCacheTime, mCacheValue);
    }
    const float value = EvaluateCached(time, hint);
    return InsertAtValue(hint, interpolation, tangentMode, behaviour, resetExisting, time, value);
}

// Works in a fixed order: find the neighbours, read their tangents, place the key, write the
// tangents back, then recompute what depends on the neighbours (split weights, auto biases, Tcb
// numbers). Returns the key's index, or -1 when it cannot be added. The passed value is stored as
// it is, so keeping the curve's shape depends on passing the curve's value at that time.
int KFCurve::InsertAtValue(int* hint, uint32_t interpolation, uint32_t tangentMode, uint32_t behaviour,
                           bool resetExisting, FbxTime time, float value) {
    const bool tcbRequest = IsCubic(interpolation) && HasTcbBit(tangentMode);
    const bool breakBehaviour = behaviour == kBehaviourTension || behaviour == kBehaviourContinuity;
    KeyModifyBegin();
    const double x = KeyFind(time, hint);
    const bool exists = mKeyCount > 0 && IsWhole(x);
    // There is no segment to split where a key already sits, so that key is reported unchanged.
    if (exists && behaviour == kBehaviourSplit) {
        KeyModifyEnd();
        return static_cast<int>(x);
    }
    int before = -1, after = -1, existing = -1;
    if (exists) {
        existing = static_cast<int>(x);
        before = existing - 1;
        after = existing + 1 < mKeyCount ? existing + 1 : -1;
    } else if (mKeyCount > 0) {
        // Position 1.4 gives before 1 and after 2. Position -0.5 gives before -1, meaning none,
        // and after 0.
        before = static_cast<int>(std::floor(x));
        after = before + 1 < mKeyCount ? before + 1 : -1;
        if (before < 0) before = -1;
    }

    // Tangent descriptions before anything changes.
    KFCurveTangentInfo e, a, d, f, left, right;
    if (before >= 0) {
        // Here e and a are the left and right side of the key before, d and f those of the key
        // after. The outermost keys have one side only, so its description serves for both.
        e = KeyGetLeftTangentInfo(before);
        a = before + 1 < mKeyCount ? KeyGetRightTangentInfo(before) : KeyGetLeftTangentInfo(before);
    }
    if (after >= 0) {
        d = after >= 1 ? KeyGetLeftTangentInfo(after) : KeyGetRightTangentInfo(after);
        f = KeyGetRightTangentInfo(after);
    }
    if (exists) {
        left = KeyGetLeftTangentInfo(existing);
        right = KeyGetRightTangentInfo(existing);
    } else {
        // Inside a segment the curve has one slope, so the new key starts with the same
        // description on both sides.
        left.mDerivative = EvaluateLeftDerivative(time, hint);
        right = left;
    }
    // Must be read now: writing the tangents back below switches weights on, after which an
    // unweighted segment could no longer be told apart.
    const bool weightedSegment =
        !exists && before >= 0 && after >= 0 && (KeyIsRightWeighted(before) || KeyIsLeftWeighted(after));
    const float segmentRightWeight = before >= 0 ? KeyGetRightWeight(before) : kKFCurveDefaultWeight;
    const float segmentLeftWeight = after >= 0 ? KeyGetLeftWeight(after) : kKFCurveDefaultWeight;
    // The fraction of the segment that lies before the new key: position 1.4 after key 1 gives
    // about 0.4. It is used only when there is a key on each side.
    const float tau = static_cast<float>(x - before);

    float tension = 0.0f, continuity = 0.0f;
    if (behaviour == kBehaviourTension) tension = 1.0f;
    if (behaviour == kBehaviourContinuity) continuity = -1.0f;

    int index = existing;
    if (exists) {
        // Without a reset an existing key keeps its interpolation and tangent mode and takes only
        // the new value.
        if (!resetExisting) {
            KeySetValue(existing, value);
        } else {
            KFCurveKey key = KeyGet(existing);
            if (tcbRequest) {
                key.SetTcb(time, value, tension, continuity, 0.0f);
            } else {
                key.Set(time, value, interpolation, tangentMode);
            }
            KeySet(existing, key);
        }
    } else {
        KFCurveKey key;
        std::memset(static_cast<void*>(&key), 0, sizeof(key));
        if (tcbRequest) {
            key.SetTcb(time, value, tension, continuity, 0.0f);
        } else {
            key.Set(time, value, interpolation, tangentMode);
            if (IsCubic(interpolation) && HasAutoBit(tangentMode) && breakBehaviour) {
                key.mFlags |= kKFCurveTangentBreak;
                KFCurveKeyShape shape = key.GetShape();
                shape.SetDataFloat(0, 100.0f);
                key.SetShapeFrom(shape);
            }
        }
        index = KeyAdd(time, key, hint);
        if (index < 0) {
            KeyModifyEnd();
            return -1;
        }
        // The insertion moved the following keys up by one. With before 1 and after 2, the new key
        // is 2 and the old neighbour is now 3.
        before = index - 1;
        after = index + 1 < mKeyCount ? index + 1 : -1;
    }

    if (breakBehaviour) {
        left.mDerivative = right.mDerivative = 0.0f;
        left.mAutoBias = right.mAutoBias = 100.0f;
        const uint32_t flags = Flags(index);
        if (IsCubic(flags)) {
            if (HasTcbBit(flags)) {
                // On a Tcb key words 0, 1 and 2 are tension, continuity and bias, so tension goes
                // to 1 or continuity to -1 while bias is cleared.
                KeySetDataFloat(index, behaviour == kBehaviourTension ? 0 : 1,
                                behaviour == kBehaviourTension ? 1.0f : -1.0f);
                KeySetDataFloat(index, 2, 0.0f);
            } else if (HasAutoBit(flags)) {
                KeySetTangentMode(index, (flags & kKFCurveTangentWithModifiersMask) | kKFCurveTangentBreak, true);
            }
        }
    }
    // Both calls return at once for a Tcb key; its slopes are restored at the end by TcbRefit
    // instead.
    KeySetLeftTangentInfo(index, left, false);
    KeySetRightTangentInfo(index, right, false);

    const bool isNew = !exists;
    // The left side of the following key is stored on the key before it, which is now the new key,
    // so it has to be written there anew.
    if (isNew && after >= 0) KeySetLeftTangentInfo(after, d, false);
    if (isNew && mKeyCount >= 2) {
        // The key before was the last one and had no right side until now. It gets its left
        // description on the right too, so the curve runs on with the same slope. The force flag
        // writes that slope even into an Auto key, where it is turned into a bias.
        if (after < 0 && before >= 0) {
            const uint32_t flags = Flags(before);
            const bool force =
                HasUserBit(flags) || (HasAutoBit(flags) && KeyGetLeftAutoBias(before, false) != 0.0f);
            KeySetRightTangentInfo(before, a, force);
            if (Mode(flags) == kKFCurveTangentAutoBreak) KeySetRightAutoBias(before, 100.0f);
            // A key whose mode has no Break bit holds one tangent for both sides, so its left side
            // is written along with the right.
            if (force && !(flags & kKFCurveTangentBreak)) KeySetLeftTangentInfo(before, a, force);
        } else if (before < 0 && after >= 0) {
            // The same for a new first key: the old first key now has a left side, filled from its
            // right description.
            const uint32_t flags = Flags(after);
            const bool force =
                HasUserBit(flags) || (HasAutoBit(flags) && KeyGetRightAutoBias(after, false) != 0.0f);
            KeySetLeftTangentInfo(after, d, force);
            if (Mode(flags) == kKFCurveTangentAutoBreak) KeySetLeftAutoBias(after, 100.0f);
            if (force && !(flags & kKFCurveTangentBreak)) KeySetRightTangentInfo(after, d, force);
        }
    }

    // Splits a weighted segment in two without changing its timing. This needs a key on each side
    // and a fraction strictly between 0 and 1, because the weights below are divided by tau and by
    // 1 - tau.
    if (behaviour == kBehaviourSplit && isNew && IsCubic(interpolation) && !tcbRequest && before >= 0 &&
        after >= 0 && weightedSegment && tau > 0.0f && tau < 1.0f) {
        const float wr = segmentRightWeight;
        const float wl = segmentLeftWeight;
        const float s = KFCurveSolveWeightedTime(tau, wr, wl);
        // Repeated halfway-style interpolation (de Casteljau) of the time handles 0, wr, 1 - wl
        // and 1 at parameter s. With both weights 0.5 and s = 0.5: m = 0.5, q = 0.75, h1 = 0.375,
        // h2 = 0.625 and xs = 0.5.
        const float m = wr + s * (1.0f - wl - wr);
        const float q = 1.0f - (1.0f - s) * wl;
        const float h1 = s * wr + s * (m - s * wr);
        const float h2 = m + s * (q - m);
        const float xs = h1 + s * (h2 - h1);
        KeySetWeightedMode(before, kKFCurveWeightedAll, kKFCurveWeightedAll);
        KeySetWeightedMode(after, kKFCurveWeightedAll, kKFCurveWeightedAll);
        // A weight is a fraction of its own segment, so the lengths are divided by the new
        // segments' shares. The numbers above, with tau = 0.5, give 0.5 and 0.25 on the left
        // segment, then 0.25 and 0.5 on the right.
        a.mWeight = s * wr / tau;
        left.mWeight = (xs - h1) / tau;
        right.mWeight = (h2 - xs) / (1.0f - tau);
        d.mWeight = (1.0f - q) / (1.0f - tau);
        a.mWeighted = left.mWeighted = right.mWeighted = d.mWeighted = true;
        // The later steps give these infos back, so they carry the split weights.
        KeySetRightWeight(before, a.mWeight, false);
        KeySetLeftWeight(index, left.mWeight, false);
        KeySetRightWeight(index, right.mWeight, false);
        KeySetLeftWeight(after, d.mWeight, false);
    }

    // A bias is relative to the neighbouring keys, so it can be worked out from the slope only now
    // that the key stands between its final neighbours.
    if (IsCubic(Flags(index)) && HasAutoBit(Flags(index))) {
        left.mAutoBias = AutoBiasLeft(index, left.mDerivative);
        right.mAutoBias = AutoBiasRight(index, right.mDerivative);
        KeySetLeftTangentInfo(index, left, false);
        KeySetRightTangentInfo(index, right, false);
    }
    // The key before has a new neighbour as well: the same slope now needs another bias, computed
    // from the slopes read at the start. Keys without an Auto bit just get their right side again
    // if the key is new.
    if (before >= 0) {
        const uint32_t flags = Flags(before);
        if (IsCubic(flags) && HasAutoBit(flags)) {
            e.mAutoBias = AutoBiasLeft(before, e.mDerivative);
            a.mAutoBias = AutoBiasRight(before, a.mDerivative);
            KeySetLeftTangentInfo(before, e, false);
            KeySetRightTangentInfo(before, a, false);
        } else if (isNew) {
            KeySetRightTangentInfo(before, a, false);
        }
    }
    if (after >= 0) {
        const uint32_t flags = Flags(after);
        if (IsCubic(flags) && HasAutoBit(flags)) {
            d.mAutoBias = AutoBiasLeft(after, d.mDerivative);
            f.mAutoBias = AutoBiasRight(after, f.mDerivative);
            KeySetLeftTangentInfo(after, d, false);
            KeySetRightTangentInfo(after, f, false);
        } else if (isNew) {
            KeySetLeftTangentInfo(after, d, false);
        }
    }
    // The tangent setters skip Tcb keys, so these are fitted last, from the slopes saved before
    // the change.
    if (before >= 0 && IsCubic(Flags(before)) && HasTcbBit(Flags(before))) TcbRefit(before, e.mDerivative, a.mDerivative);
    if (after >= 0 && IsCubic(Flags(after)) && HasTcbBit(Flags(after))) TcbRefit(after, d.mDerivative, f.mDerivative);
    if (IsCubic(Flags(index)) && HasTcbBit(Flags(index))) TcbRefit(index, left.mDerivative, right.mDerivative);
    KeyModifyEnd();
    return index;
}

// Finds the tension, continuity and bias with which a Tcb key gives the wanted left and right
// slopes, where e and f are what the two neighbours contribute. The key needs a record, since its
// shape is copied from there.
void KFCurve::TcbRefit(int k, float left, float right) {
    float tension = Word(k, 0);
    float e = Lp(k);
    float f = Rn(k);
    // A lone key meets this test and the one for the last key. Everything then becomes 0 and it
    // gets tension, continuity and bias 0.
    if (k == 0) {
        e = 0.0f;
        left = 0.0f;
        right /= 2.0f;
    }
    if (k == mKeyCount - 1) {
        // Mirror of the first key: the outgoing chord counts as flat, or the
        // fit would not give back the last key's left derivative.
        f = 0.0f;
        right = 0.0f;
        left /= 2.0f;
    }
    float continuity = 0.0f;
    float bias = 0.0f;
    if (std::fabs(f - e) < kEpsilon) {
        if (std::fabs(right - left) < kEpsilon) {
            tension = 0.0f;
        } else {
            // With equal chords only bias 1 separates the sides: then the
            // right slope is (1 - T)(1 + C) e and the left (1 - T)(1 - C) e.
            bias = 1.0f;
            const float sum = left + right;
            // With e = f = 2, left 1 and right 3: continuity is 2 / 4 = 0.5, g is 4 * 0.5 = 2 and
            // tension is (2 - 2) / 2 = 0. Putting these back gives a right slope of 1.5 * 2 = 3
            // and a left of 0.5 * 2 = 1.
            continuity = std::fabs(sum) > kEpsilon ? (right - left) / sum : 0.0f;
            const float g = (f + e) * (1.0f - continuity);
            tension = std::fabs(g) > kEpsilon ? (g - 2.0f * left) / g : 0.0f;
        }
    } else {
        // A tension within 0.01 of 1 would make k1 almost 0 and the divisions below explode, so
        // the fit starts again from tension 0.
        if (std::fabs(1.0f - tension) < 0.01f) tension = 0.0f;
        const float k1 = 1.0f - tension;
        // The sum of both slopes does not depend on continuity, so it yields the bias first, and
        // the right slope then yields the continuity. With e = 1, f = 3, tension 0 and slopes 1
        // and 3: bias is (4 - 4) / -2 = 0 and continuity is (6 - 4) / -2 = -1.
        bias = ((left + right) / k1 - (f + e)) / (e - f);
        const float numerator = 2.0f * right / k1 - f - e - (e - f) * bias;
        const float denominator = bias * (f + e) + (e - f);
        continuity = std::fabs(denominator) > kEpsilon ? numerator / denominator : 0.0f;
    }
    // Works on a copy, because other keys may share the record; StoreShape puts the result on this
    // key.
    KFCurveKeyShape shape = *Entry(k).mAttr;
    shape.SetDataFloat(0, tension);
    shape.SetDataFloat(1, continuity);
    shape.SetDataFloat(2, bias);
    StoreShape(k, shape, kKFCurveChangeAttributes);
}

// ---- removing keys ------------------------------------------------------------------

bool KFCurve::KeyRemove(int index) {
    // The removed key holds the left tangent of the key after it. That tangent is read first and
    // then written to the key that takes over as predecessor. A follower that becomes the first
    // key has no left side, and the setter ignores it.
    if (!Valid(index)) return false;
    KeyModifyBegin();
    // Removing the last remaining key leaves its value as the default value of the then empty
    // curve.
    if (mKeyCount == 1) SetValue(Entry(0).mValue);
    const bool follower = index + 1 < mKeyCount;
    KFCurveTangentInfo info;
    if (follower) info = KeyGetLeftTangentInfo(index + 1);
    // The record must be released before CloseGap, which overwrites the pointer without counting
    // it down.
    KFCurveKeyAttrRelease(Entry(index).mAttr);
    Entry(index).mAttr = nullptr;
    CloseGap(index, 1);
    if (follower) KeySetLeftTangentInfo(index, info, false);
    NotifyChange(kKFCurveChangeRemove, index);
    KeyModifyEnd();
    return true;
}

// Removes start to end inclusive. A reversed range is success with nothing to do, which
// KeyRemoveTimeRange relies on for spans that hold no key; an empty curve or an index outside the
// keys gives false.
bool KFCurve::KeyRemove(int start, int end) {
    if (mKeyCount == 0) return false;
    if (start > end) return true;
    if (start < 0 || end >= mKeyCount) return false;
    if (start == end) return KeyRemove(start);
    KeyModifyBegin();
    if (start == 0 && end == mKeyCount - 1) {
        // The first key's value is saved before clearing, so the emptied curve goes on with it as
        // its default.
        const float first = Entry(0).mValue;
        KeyClear();
        SetValue(first);
        KeyModifyEnd();
        return true;
    }
    const bool follower = end + 1 < mKeyCount;
    KFCurveTangentInfo info;
    if (follower) info = KeyGetLeftTangentInfo(end + 1);
    ReleaseKeyAttrs(start, end + 1);
    // The blocks wholly inside the range go back to the pool without their
    // keys being moved; only the keys after the range move, to close the
    // rest of the gap.
    const int dropped = DropInnerBlocks(start, end);
    // Dropping blocks has already moved the end down. In the case of 4-entry blocks with start 2
    // and end 13, 8 keys are gone, so 13 - 8 - 2 + 1 = 4 entries are left to close.
    CloseGap(start, end - dropped - start + 1);
    if (follower) KeySetLeftTangentInfo(start, info, false);
    NotifyChange(kKFCurveChangeRemove, start);
    NotifyChange(kKFCurveChangeRemove, end);
    KeyModifyEnd();
    return true;
}

// Turns times into an index range by rounding the start position up and the stop position down.
// With keys at 10, 20 and 30, the span 10 to 30 removes all three when inclusive and only the
// middle one otherwise.
bool KFCurve::KeyRemoveTimeRange(FbxTime start, FbxTime stop, bool inclusive) {
    if (mKeyCount == 0) return false;
    const double a = KeyFind(start);
    // The search for the stop begins at the last key, near where a stop time tends to fall.
    int hint = mKeyCount - 1;
    const double b = KeyFind(stop, &hint);
    int first = static_cast<int>(std::ceil(a));
    int last = static_cast<int>(std::floor(b));
    if (!inclusive) {
        // Only a key lying exactly on an end is stepped over; a fractional position was already
        // rounded into the span.
        if (IsWhole(a)) ++first;
        if (IsWhole(b)) --last;
    }
    if (first < 0) first = 0;
    if (last > mKeyCount - 1) last = mKeyCount - 1;
    return KeyRemove(first, last);
}

// ---- moving keys ----------------------------------------------------------------------

int KFCurve::KeyMove(int index, FbxTime time) {
    // Changes just the time when the key keeps the minimum spacing to its neighbour in the
    // direction of travel. Otherwise the key is taken out, added at a free time and the affected
    // tangents are restored. Returns the key's index afterwards, or -1.
    if (!Valid(index)) return -1;
    const FbxTime current = Entry(index).mTime;
    // Staying put changes nothing, even next to a key closer than the spacing.
    if (time == current) return index;
    const FbxTime spacing = KFCurveGetMinKeySpacing();
    KeyModifyBegin();
    bool fits;
    if (time < current) {
        fits = index == 0 || time.Subtract(Entry(index - 1).mTime) >= spacing;
    } else {
        fits = index == mKeyCount - 1 || Entry(index + 1).mTime.Subtract(time) >= spacing;
    }
    if (fits) {
        KeySetTime(index, time);
        KeyModifyEnd();
        return index;
    }
    const KFCurveKey key = KeyGet(index);
    // Whatever is needed later is saved here, before the removal. The neighbours are remembered by
    // time rather than by index, since taking out and adding a key shifts the indices.
    const KFCurveTangentInfo ownLeft = KeyGetLeftTangentInfo(index);
    const bool hasFollower = index + 1 < mKeyCount;
    const FbxTime followerTime = hasFollower ? Entry(index + 1).mTime : FbxTime(0);
    const KFCurveTangentInfo followerLeft = hasFollower ? KeyGetLeftTangentInfo(index + 1) : KFCurveTangentInfo();
    // An occupied time is stepped over in units of the spacing until no key sits there. The limit
    // in the loop keeps the addition from overflowing.
    FbxTime target = time;
    while (IsWhole(KeyFind(target)) && target.Get() < INT64_MAX - spacing.Get()) target = target.Add(spacing);
    int next = static_cast<int>(std::ceil(KeyFind(target)));
    // The key being moved is still in the curve here and must not count as its own neighbour.
    if (next == index) ++next;
    const bool hasNext = next >= 0 && next < mKeyCount && next != index;
    const FbxTime nextTime = hasNext ? Entry(next).mTime : FbxTime(0);
    const KFCurveTangentInfo nextLeft = hasNext ? KeyGetLeftTangentInfo(next) : KFCurveTangentInfo();
    KeyRemove(index);
    KFCurveKey moved = key;
    moved.mTime = target;
    const int added = KeyAdd(target, moved);
    if (added < 0) {
        KeyModifyEnd();
        return -1;
    }
    if (added > 0) KeySetLeftTangentInfo(added, ownLeft, false);
    if (hasNext) {
        // Looked up again by time, because the index from before the move may now belong to
        // another key.
        const double at = KeyFind(nextTime);
        if (IsWhole(at)) KeySetLeftTangentInfo(static_cast<int>(at), nextLeft, false);
    }
    if (hasFollower) {
        const double at = KeyFind(followerTime);
        if (IsWhole(at)) KeySetLeftTangentInfo(static_cast<int>(at), followerLeft, false);
    }
    KeyModifyEnd();
    return added;
}

// Shifts the keys one by one through KeyMove. Keys not selected are passed over when selectedOnly
// is set.
bool KFCurve::KeyOffset(bool selectedOnly, FbxTime timeOffset, float valueOffset) {
    KeyModifyBegin();
    const bool forward = timeOffset.Get() > 0;
    const int count = mKeyCount;
    for (int step = 0; step < count; ++step) {
        // Moving later starts with the last key and moving earlier with the first, so each key
        // goes into room already vacated. With keys at 10 and 20 and an offset of 10, key 20 goes
        // to 30 first and then 10 to 20; the other order would collide.
        const int i = forward ? count - 1 - step : step;
        if (i >= mKeyCount || (selectedOnly && !KeyIsSelected(i))) continue;
        const int moved = KeyMove(i, AddTicks(Entry(i).mTime, timeOffset.Get()));
        if (moved < 0) continue;
        KeyIncValue(moved, valueOffset);
    }
    KeyModifyEnd();
    return true;
}

// ---- copying between curves ---------------------------------------------------------

bool KFCurve::CopyFrom(const KFCurve* source, bool withKeys) {
    // Replaces this curve's settings and, with withKeys, its keys, which share the source's
    // records. An unlocked buffer grows to fit; if that fails, the settings are still copied, no
    // keys arrive and the result is false. A locked buffer takes as many keys as its blocks can
    // hold.
    if (!source) return false;
    bool ok = true;
    KeyModifyBegin();
    const bool self = source == this;
    if (!self) {
        if (IsLocked()) {
            // Locked buffers keep their blocks: only the keys go.
            ReleaseKeyAttrs(0, mKeyCount);
            // With a count equal to the number of keys nothing is left to move, so this only
            // clears the entries and sets the count to 0.
            CloseGap(0, mKeyCount);
        } else {
            KeyClear();
        }
    }
    mValue = source->mValue;
    if (!(withKeys && source->mKeyCount > 0)) NotifyChange(kKFCurveChangeValue, -1);
    // Copying a curve's keys onto themselves would only count every record twice.
    if (withKeys && !self && source->mKeyCount > 0) {
        int count = source->mKeyCount;
        if (!IsLocked()) {
            if (!GrowBuffer(count)) {
                count = 0;
                ok = false;
            }
        } else {
            const int allocated = (mLastBlock + 1) * kKFCurveKeyBlockCount;
            if (count > allocated) count = allocated;
        }
        NotifyChange(kKFCurveChangeRemove, 0);
        NotifyChange(kKFCurveChangeRemove, mKeyCount - 1);
        for (int i = 0; i < count; ++i) {
            // The whole entry is copied, pointer included, and its record then counted for this
            // curve, with the default record standing in for a missing one.
            Entry(i) = source->Entry(i);
            if (!Entry(i).mAttr) Entry(i).mAttr = KFCurveGetDefaultKeyAttr();
            ++Entry(i).mAttr->mRefCount;
        }
        mKeyCount = count;
        if (count > 0) {
            NotifyChange(kKFCurveChangeAdd, 0);
            NotifyChange(kKFCurveChangeAdd, count - 1);
        }
    }
    for (int i = 0; i < 3; ++i) mColor[i] = source->mColor[i];
    mUserWord = source->mUserWord;
    mPreExtrapolation = source->mPreExtrapolation;
    mPreCount = source->mPreCount;
    mPostExtrapolation = source->mPostExtrapolation;
    mPostCount = source->mPostCount;
    NotifyChange(kKFCurveChangeAttributes, -1);
    KeyModifyEnd();
    // The cache is copied last: the block end above clears it.
    CacheSet(source->mCacheTime, source->mCacheValue);
    return ok;
}

KFCurve* KFCurve::Clone(FbxTime start, FbxTime stop) const {
    KFCurve* copy = KFCurveCreate();
    if (!copy) return nullptr;
    if (IsUnboundedStart(start) && stop == kKFCurveUnboundedStop) {
        // If the keys cannot be copied the new curve is destroyed and null returned, so the caller
        // does not mistake an incomplete curve for a full copy.
        if (!copy->CopyFrom(this, true)) {
            KFCurveDestroy(copy);
            return nullptr;
        }
        return copy;
    }
    copy->mValue = mValue;
    copy->mUserWord = mUserWord;
    copy->mChangeCounter = mChangeCounter;
    copy->CacheSet(mCacheTime, mCacheValue);
    return copy;
}

// Rebuilds the keys from raw blocks and returns how many were set, possibly fewer than count.
// Times are stored as they come without a check, so the entries must already be in increasing
// order. A null block list with a positive count leaves the curve alone, while a count of 0
// empties it.
int KFCurve::KeyBlockSet(const KFCurveKeyEntry* const* blocks, int count) {
    if (!blocks && count > 0) return 0;
    KeyModifyBegin();
    KeyClear();
    if (count <= 0) {
        KeyModifyEnd();
        return 0;
    }
    if (!IsLocked()) {
        if (!GrowBuffer(count)) {
            KeyModifyEnd();
            return 0;
        }
    } else {
        const int allocated = (mLastBlock + 1) * kKFCurveKeyBlockCount;
        if (count > allocated) count = allocated;
    }
    KFCurveKeyAttr* defaultAttr = KFCurveGetDefaultKeyAttr();
    int set = 0;
    for (int i = 0; i < count; ++i) {
        const KFCurveKeyEntry& from = blocks[i / kKFCurveKeyBlockCount][i % kKFCurveKeyBlockCount];
        KFCurveKeyAttr* attr = nullptr;
        const KFCurveKeyShape shape = from.mAttr ? static_cast<const KFCurveKeyShape&>(*from.mAttr)
                                                 : static_cast<const KFCurveKeyShape&>(*defaultAttr);
        // A key with the same shape as the one before shares its record, so a run of three equal
        // keys needs one record counted three times. Only neighbours are compared, so equal shapes
        // further apart get separate records unless they match the default.
        KFCurveKeyAttr* previous = set > 0 ? Entry(set - 1).mAttr : nullptr;
        if (previous && previous->ShapeEquals(shape)) {
            attr = previous;
        } else if (shape.ShapeEquals(*defaultAttr)) {
            attr = defaultAttr;
        } else {
            attr = KFCurveKeyAttrAllocate();
            // Out of memory ends the copy; the keys set so far stay, and the returned number tells
            // how many.
            if (!attr) break;
            static_cast<KFCurveKeyShape&>(*attr) = shape;
        }
        ++attr->mRefCount;
        Entry(set).mTime = from.mTime;
        Entry(set).mValue = from.mValue;
        Entry(set).mAttr = attr;
        // The count grows with each finished key, so it covers only completely filled entries even
        // after an early exit.
        mKeyCount = ++set;
    }
    if (set > 0) {
        NotifyChange(kKFCurveChangeAdd, 0);
        NotifyChange(kKFCurveChangeAdd, set - 1);
    }
    KeyModifyEnd();
    return set;
}

// Adds the source's keys at shifted times, by plain appending when they all lie after the last key
// and by searched insertion otherwise. An empty source counts as success.
bool KFCurve::KeyMergeCurve(KFCurve* source, FbxTime timeOffset, const KFCurveTangentInfo* junctionInfo) {
    // Merging a curve into itself would read keys while they move.
    if (!source || source == this) return false;
    const int sourceCount = source->mKeyCount;
    if (sourceCount == 0) return true;
    KeyModifyBegin();
    const int64_t total = int64_t{mKeyCount} + sourceCount;
    // Growing once up front saves repeated growth. The result can be ignored, since each add below
    // asks for its own room.
    if (!IsLocked() && total < INT_MAX) GrowBuffer(static_cast<int>(total));
    const FbxTime firstShifted = AddTicks(source->Entry(0).mTime, timeOffset.Get());
    if (mKeyCount == 0 || firstShifted > Entry(mKeyCount - 1).mTime) {
        const bool hadKeys = mKeyCount > 0;
        int firstAppended = -1;
        for (int j = 0; j < sourceCount; ++j) {
            const int index = KeyAppendFromCurve(AddTicks(source->Entry(j).mTime, timeOffset.Get()), source, j);
            if (firstAppended < 0) firstAppended = index;
        }
        // The left tangent of the first appended key is stored on the old last key, which knew
        // nothing of this segment; the caller may supply it. On a formerly empty curve there is no
        // such key.
        if (hadKeys && junctionInfo && firstAppended > 0) KeySetLeftTangentInfo(firstAppended, *junctionInfo, false);
        KeyModifyEnd();
        return true;
    }
    for (int j = 0; j < sourceCount; ++j) {
        const int index = KeyAddFromCurve(AddTicks(source->Entry(j).mTime, timeOffset.Get()), source, j);
        // The source's first key has no key before it, hence no left tangent to bring along.
        if (index < 0 || j == 0) continue;
        if (index > 0) {
            // The key before keeps describing the segment to the key that
            // followed it, now this key's segment.
            const KFCurveKeyAttr* previous = Entry(index - 1).mAttr;
            KFCurveKeyShape shape = ShapeOfKey(index);
            shape.SetDataFloat(1, previous ? previous->GetDataFloat(1) : 0.0f);
            shape.SetDataValue(3, previous ? previous->GetDataValue(3) : kKFCurveDefaultWeight);
            shape.mFlags = (shape.mFlags & ~kKFCurveWeightedNextLeft) |
                           ((previous ? previous->mFlags : 0u) & kKFCurveWeightedNextLeft);
            StoreShape(index, shape, kKFCurveChangeAttributes);
        }
        // Setting a weight also switches the weighted flag on, so the flag is written afterwards
        // to match the source.
        KeySetLeftWeight(index, source->KeyGetLeftWeight(j), false);
        KeySetLeftWeighted(index, source->KeyIsLeftWeighted(j));
        KeySetLeftTangentInfo(index, source->KeyGetLeftTangentInfo(j), false);
    }
    KeyModifyEnd();
    return true;
}

bool KFCurve::Replace(KFCurve* source, FbxTime start, FbxTime stop, bool useExactSpan, bool keepEndsWhenEmpty,
                      FbxTime timeOffset) {
    return ReplaceImpl(source, start, stop, useExactSpan, keepEndsWhenEmpty, timeOffset, ReplaceOptions());
}

bool KFCurve::ReplaceWithOffset(KFCurve* source, FbxTime start, FbxTime stop, float valueOffset, bool mirror,
                                float secondOffset, bool secondMirror, bool useExactSpan, bool keepEndsWhenEmpty,
                                FbxTime timeOffset) {
    ReplaceOptions options;
    options.mKind = ReplaceOptions::kOffset;
    options.mValueOffset = valueOffset;
    options.mMirror = mirror;
    options.mSecondOffset = secondOffset;
    options.mSecondMirror = secondMirror;
    return ReplaceImpl(source, start, stop, useExactSpan, keepEndsWhenEmpty, timeOffset, options);
}

bool KFCurve::ReplaceScaled(KFCurve* source, FbxTime start, FbxTime stop, float f0, float f1, bool useExactSpan,
                            bool keepEndsWhenEmpty, FbxTime timeOffset) {
    ReplaceOptions options;
    options.mKind = ReplaceOptions::kScaled;
    options.mFactorStart = f0;
    options.mFactorStop = f1;
    return ReplaceImpl(source, start, stop, useExactSpan, keepEndsWhenEmpty, timeOffset, options);
}

// The bounds start and stop are in the source's time, spanStart and spanStop in this curve's time
// after the offset. The steps are: narrow the span, read the slopes at its edges, remove the old
// keys, add the new ones, then repair the slopes at both seams. Returns false for a null source,
// the curve itself, or when a key could not be added.
bool KFCurve::ReplaceImpl(KFCurve* source, FbxTime start, FbxTime stop, bool useExactSpan, bool keepEndsWhenEmpty,
                          FbxTime timeOffset, const ReplaceOptions& options) {
    // Replacing a curve's span by itself would remove the keys it copies.
    if (!source || source == this) return false;
    if (mKeyCount == 0 && source->mKeyCount == 0) return true;
    KeyModifyBegin();
    const bool startBounded = !IsUnboundedStart(start);
    const bool stopBounded = stop != kKFCurveUnboundedStop;
    const int sourceCount = source->mKeyCount;
    int firstSource = -1, lastSource = -1;
    FbxTime spanStart = start, spanStop = stop;
    if (sourceCount > 0) {
        if (!startBounded) start = source->Entry(0).mTime;
        if (!stopBounded) stop = source->Entry(sourceCount - 1).mTime;
        // Rounding inward picks the source keys within the span. For a span that falls between two
        // keys the first index ends up above the last, which marks it as empty.
        firstSource = static_cast<int>(std::ceil(source->KeyFind(start)));
        lastSource = static_cast<int>(std::floor(source->KeyFind(stop)));
        if (firstSource < 0) firstSource = 0;
        if (lastSource > sourceCount - 1) lastSource = sourceCount - 1;
        if (firstSource > lastSource || firstSource >= sourceCount || lastSource < 0) {
            firstSource = lastSource = -1;
        } else if (!useExactSpan) {
            // Without the exact span only the stretch the source keys cover is replaced: keys at
            // 12 and 28 in a span of 10 to 30 leave this curve's keys at 10 and 30 in place.
            start = source->Entry(firstSource).mTime;
            stop = source->Entry(lastSource).mTime;
        }
        spanStart = AddTicks(start, timeOffset.Get());
        spanStop = AddTicks(stop, timeOffset.Get());
    }
    // Read before the removal, because the keys that define these slopes may be among those about
    // to go.
    const float slopeBefore = EvaluateLeftDerivative(spanStart);
    const float slopeAfter = EvaluateRightDerivative(spanStop);
    // The span is widened by one tick on each side and its ends excluded, which removes keys lying
    // exactly on the span's ends and keeps those one tick outside.
    if (mKeyCount > 0) KeyRemoveTimeRange(AddTicks(spanStart, -1), AddTicks(spanStop, 1), false);

    int firstAdded = -1, lastAdded = -1;
    bool mirroredAdded = false;
    // A key that cannot be added (no memory) makes the replacement incomplete.
    bool complete = true;
    if (firstSource >= 0) {
        for (int j = firstSource; j < sourceCount && source->Entry(j).mTime <= stop; ++j) {
            const int index = KeyAddFromCurve(AddTicks(source->Entry(j).mTime, timeOffset.Get()), source, j);
            if (index < 0) {
                complete = false;
                break;
            }
            if (firstAdded < 0) firstAdded = index;
            lastAdded = index;
            if (options.mKind == ReplaceOptions::kScaled) {
                const double span = static_cast<double>(stop.Get()) - static_cast<double>(start.Get());
                // A one-instant span has no position in it: the start factor holds.
                const double u =
                    span == 0.0 ? 0.0 : (static_cast<double>(source->Entry(j).mTime.Get()) - start.Get()) / span;
                // Blends linearly from the start to the stop factor: with 1 and 3, a key halfway
                // through the span gets 2, so a value of 5 becomes 10.
                const double factor = (1.0 - u) * options.mFactorStart + u * options.mFactorStop;
                KeySetValue(index, static_cast<float>(KeyGetValue(index) * factor));
            } else if (options.mKind == ReplaceOptions::kOffset && std::fabs(options.mValueOffset) > 1e-6f) {
                const float v = KeyGetValue(index);
                KeySetValue(index, options.mMirror ? options.mValueOffset - v : v + options.mValueOffset);
                mirroredAdded = options.mMirror;
            }
        }
        // Gives the first new key the slope with which the old curve entered the span, so the part
        // before it keeps its form. An unbounded end has no outer part to join.
        if (startBounded && firstAdded >= 0) {
            int k = firstAdded;
            if (spanStart > Entry(k).mTime && k + 1 < mKeyCount) ++k;
            if (IsUserMode(Flags(k)) || IsAutoMode(Flags(k))) KeySetLeftDerivative(k, slopeBefore);
        }
        // Likewise the last new key takes the slope with which the old curve left the span.
        if (stopBounded && lastAdded >= 0) {
            if (IsUserMode(Flags(lastAdded)) || IsAutoMode(Flags(lastAdded)))
                KeySetRightDerivative(lastAdded, slopeAfter);
        }
    } else if (keepEndsWhenEmpty) {
        // For a span without source keys, guard keys one tick outside it hold the curve's own
        // values there, so that the keys at the span's ends change only what lies between.
        if (startBounded) {
            const FbxTime before = AddTicks(spanStart, -1);
            InsertAtValue(nullptr, kKFCurveInterpolationCubic, kKFCurveTangentUser, 0, true, before,
                          EvaluateCached(before));
        }
        if (stopBounded) {
            const FbxTime after = AddTicks(spanStop, 1);
            InsertAtValue(nullptr, kKFCurveInterpolationCubic, kKFCurveTangentUser, 0, true, after,
                          EvaluateCached(after));
        }
        // Keys at an unbounded end would sit at the no-time value: only
        // bounded ends get their key.
        if (startBounded) {
            const int s = InsertAtValue(nullptr, kKFCurveInterpolationCubic, kKFCurveTangentUser, 0, true, spanStart,
                                        source->mValue);
            // The left slope of key s is word 1 of the key before it. Clearing that and word 0 of
            // s makes the curve flat on both sides of the new end key.
            if (s > 0) KeySetDataFloat(s - 1, 1, 0.0f);
            if (s >= 0) KeySetDataFloat(s, 0, 0.0f);
        }
        if (stopBounded) {
            const int e = InsertAtValue(nullptr, kKFCurveInterpolationCubic, kKFCurveTangentUser, 0, true, spanStop,
                                        source->mValue);
            if (e >= 0) KeySetDataFloat(e, 0, 0.0f);
            if (e > 0) KeySetDataFloat(e - 1, 1, 0.0f);
        }
    }

    if (options.mKind == ReplaceOptions::kOffset) {
        // Tracks the range of keys whose values were mirrored, since their slopes have to change
        // sign as well.
        int firstMirrored = mirroredAdded ? firstAdded : -1;
        int lastMirrored = mirroredAdded ? lastAdded : -1;
        if (std::fabs(options.mSecondOffset) > 1e-6f) {
            for (int i = 0; i < mKeyCount; ++i) {
                // Only keys after the replaced span are shifted; a key exactly on its stop belongs
                // to the span.
                if (Entry(i).mTime <= spanStop) continue;
                const float v = Entry(i).mValue;
                KeySetValue(i, options.mSecondMirror ? options.mSecondOffset - v : v + options.mSecondOffset);
                if (options.mSecondMirror) {
                    if (firstMirrored < 0 || i < firstMirrored) firstMirrored = i;
                    if (i > lastMirrored) lastMirrored = i;
                }
            }
        }
        if (firstMirrored >= 0) {
            for (int i = firstMirrored; i <= lastMirrored; ++i) {
                // The range may also enclose keys that were not mirrored, for instance when only
                // one of the two mirrors is on, so each key is checked against the setting of its
                // own group.
                const bool added = i >= firstAdded && i <= lastAdded;
                if (!(added ? mirroredAdded : options.mSecondMirror)) continue;
                // User keys store slopes, and turning v into c - v reverses a slope: 2 becomes -2.
                // Keys of other modes are left as they are.
                if (!IsUserMode(Flags(i))) continue;
                KFCurveKeyShape shape = ShapeOfKey(i);
                shape.SetDataFloat(0, -shape.GetDataFloat(0));
                shape.SetDataFloat(1, -shape.GetDataFloat(1));
                StoreShape(i, shape, kKFCurveChangeAttributes);
            }
            // The key before the first mirrored one was not mirrored itself, but its word 1 is the
            // left slope of the mirrored key, so that word alone is negated.
            if (firstMirrored > 0 && IsUserMode(Flags(firstMirrored - 1))) {
                KFCurveKeyShape shape = ShapeOfKey(firstMirrored - 1);
                shape.SetDataFloat(1, -shape.GetDataFloat(1));
                StoreShape(firstMirrored - 1, shape, kKFCurveChangeAttributes);
            }
        }
    }
    KeyModifyEnd();
    return complete;
}

// ---- all or selected keys -------------------------------------------------------------

bool KFCurve::KeySetValueAll(bool selectedOnly, float value) {
    KeyModifyBegin();
    // A curve without keys has only its default value to set, and that is not touched when only
    // selected keys are meant.
    if (mKeyCount == 0 && !selectedOnly) SetValue(value);
    for (int i = 0; i < mKeyCount; ++i)
        if (!selectedOnly || KeyIsSelected(i)) KeySetValue(i, value);
    KeyModifyEnd();
    return true;
}

bool KFCurve::KeyScaleValue(bool selectedOnly, float factor) {
    KeyModifyBegin();
    // The default value scales along with the keys, except when only selected keys are meant.
    if (!selectedOnly) SetValue(mValue * factor);
    for (int i = 0; i < mKeyCount; ++i)
        if (!selectedOnly || KeyIsSelected(i)) KeyMultValue(i, factor);
    KeyModifyEnd();
    return true;
}

bool KFCurve::KeyScaleValueAndTangent(bool selectedOnly, float factor) {
    KeyModifyBegin();
    if (!selectedOnly) SetValue(mValue * factor);
    for (int i = 0; i < mKeyCount; ++i) {
        if (selectedOnly && !KeyIsSelected(i)) continue;
        KeyMultValue(i, factor);
        // Multiplying a curve by a factor multiplies its slopes by the same factor, so scaling
        // both keeps the form between the keys.
        KeyMultDerivative(i, factor);
    }
    KeyModifyEnd();
    return true;
}

bool KFCurve::KeyScaleTangent(bool selectedOnly, float factor) {
    KeyModifyBegin();
    if (mKeyCount > 0) {
        if (!selectedOnly) SetValue(mValue * factor);
        for (int i = 0; i < mKeyCount; ++i)
            if (!selectedOnly || KeyIsSelected(i)) KeyMultDerivative(i, factor);
    }
    KeyModifyEnd();
    return true;
}

// Applies edit to a copy of each key's shape and then restores the slopes the curve had before.
// The edit returns false to leave a key as it is. The result is false, with no key changed, only
// when the slope arrays cannot be allocated.
template <typename Edit>
bool KFCurve::ReshapeKeepingSlopes(bool selectedOnly, Edit edit) {
    // Every key's right slope and next-left slope are read before any key
    // changes: a slope read after the next key took its new mode would be
    // read in that mode's meaning (a bias as a slope), and the curve would
    // lose the shape this walk is meant to keep.
    FbxArray<float> right;
    FbxArray<float> nextLeft;
    if (mKeyCount > 0 && (!right.Resize(mKeyCount) || !nextLeft.Resize(mKeyCount))) return false;
    for (int i = 0; i < mKeyCount; ++i) {
        right[i] = KeyGetRightDerivative(i);
        // The last key has no next key, so its entry is just a filler that is not written back.
        nextLeft[i] = i + 1 < mKeyCount ? KeyGetLeftDerivative(i + 1) : 0.0f;
    }
    KeyModifyBegin();
    // From the last key down, so that a key's next neighbour already has its
    // final shape when the next-left slope is written back.
    for (int i = mKeyCount - 1; i >= 0; --i) {
        if (selectedOnly && !KeyIsSelected(i)) continue;
        KFCurveKeyShape shape = ShapeOfKey(i);
        if (!edit(shape)) continue;
        KFCurveKeyAttr* own = UniqueAttr(i);
        if (!own) continue;  // no memory for a record of its own: the key stays as it was
        // Words 0 and 1 still hold numbers in the old mode's meaning. They are cleared with the
        // tags, and the two setters below refill them in the meaning of the new mode.
        shape.mData[0] = 0;
        shape.mData[1] = 0;
        shape.mFlags &= ~kKFCurveKeyTagsMask;
        static_cast<KFCurveKeyShape&>(*own) = shape;
        NotifyChange(kKFCurveChangeAttributes, i);
        const bool hasNext = i + 1 < mKeyCount;
        if (hasNext && (Flags(i + 1) & kKFCurveKeyTagsMask)) KeySetTags(i + 1, 0);
        KeySetRightDerivative(i, right[i]);
        if (hasNext) KeySetLeftDerivative(i + 1, nextLeft[i]);
    }
    KeyModifyEnd();
    return true;
}

bool KFCurve::KeySetInterpolationAll(bool selectedOnly, uint32_t interpolation) {
    const uint32_t bits = interpolation & kKFCurveInterpolationMask;
    return ReshapeKeepingSlopes(selectedOnly, [bits](KFCurveKeyShape& shape) {
        // Keys that already have the interpolation are skipped, so their words are not cleared and
        // written anew.
        if (Interpolation(shape.mFlags) == bits) return false;
        shape.SetInterpolation(bits);
        return true;
    });
}

bool KFCurve::KeySetTangentModeAll(bool selectedOnly, uint32_t mode) {
    return ReshapeKeepingSlopes(selectedOnly, [mode](KFCurveKeyShape& shape) {
        if (Mode(shape.mFlags) == mode) return false;
        uint32_t bits = mode & kKFCurveTangentWithModifiersMask;
        if (IsCubic(shape.mFlags) && (bits & kKFCurveTangentAuto)) bits |= kKFCurveGenericTimeIndependent;
        shape.mFlags = (shape.mFlags & ~kKFCurveTangentWithModifiersMask) | bits;
        return true;
    });
}

// ---- tangents, weights and velocities ---------------------------------------------------

void KFCurve::KeySetRightDerivative(int index, float derivative) {
    // Word 0 means different things by mode: an Auto key stores a bias, so the slope is converted,
    // and a User key stores the slope itself. The last key has no segment to its right and is left
    // alone, as are keys of other kinds.
    if (!Valid(index) || index == mKeyCount - 1) return;
    const uint32_t flags = Flags(index);
    if (!IsCubic(flags)) return;
    if (IsAutoMode(flags)) {
        KeySetDataFloat(index, 0, AutoBiasRight(index, derivative));
    } else if (IsUserMode(flags)) {
        KeySetDataFloat(index, 0, derivative);
    }
}

// The counterpart of KeySetRightDerivative: an Auto key stores the bias directly and a User key
// the slope that corresponds to it. The last key takes a bias only in Auto mode, as there is no
// segment from which to work out a slope.
void KFCurve::KeySetRightAutoBias(int index, float bias) {
    if (!Valid(index)) return;
    const uint32_t flags = Flags(index);
    KeyModifyBegin();
    if (index < mKeyCount - 1) {
        if (IsCubic(flags) && IsAutoMode(flags)) {
            KeySetDataFloat(index, 0, bias);
        } else if (IsCubic(flags) && IsUserMode(flags)) {
            KeySetDataFloat(index, 0, AutoSlopeRight(index, bias));
        }
    } else if (IsCubic(flags) && IsAutoMode(flags)) {
        KeySetDataFloat(index, 0, bias);
    }
    KeyModifyEnd();
}

// Stores the slope on the key before, since that is where a left side lives. An index equal to the
// key count is allowed and sets the left side for a key still to be appended.
void KFCurve::KeySetLeftDerivative(int index, float derivative) {
    if (index <= 0 || index > mKeyCount) return;
    const int p = index - 1;
    const uint32_t pf = Flags(p);
    const bool exists = index < mKeyCount;
    const uint32_t kf = exists ? Flags(index) : 0u;
    KeyModifyBegin();
    const uint32_t interpolation = Interpolation(pf);
    if (interpolation == kKFCurveInterpolationConstant || interpolation == kKFCurveInterpolationLinear) {
        KeySetDataFloat(p, 1, derivative);
    } else if (IsCubic(pf) && IsAutoMode(pf)) {
        // The key itself decides how the word is read, not only the key before that holds it.
        // After an Auto key, a Cubic User key gets a slope and an Auto key a bias; with no key
        // there yet, the slope is stored.
        const bool asBias = exists && (!IsCubic(kf) || !HasUserBit(kf));
        KeySetDataFloat(p, 1, asBias ? AutoBiasLeft(index, derivative) : derivative);
    } else if (IsCubic(pf) && IsUserMode(pf)) {
        const bool asSlope = !exists || !IsCubic(kf) || HasUserBit(kf);
        KeySetDataFloat(p, 1, asSlope ? derivative : AutoBiasLeft(index, derivative));
    }
    // A plain User key has one slope for both sides, so the right side follows. The Break variant
    // fails this comparison and keeps its own right slope.
    if (exists && IsCubic(kf) && Mode(kf) == kKFCurveTangentUser) KeySetRightDerivative(index, derivative);
    KeyModifyEnd();
}

// The same storage rule as KeySetLeftDerivative, starting from a bias: it is stored as it is where
// the word is read as a bias, and converted by AutoSlopeLeft where a slope is wanted.
void KFCurve::KeySetLeftAutoBias(int index, float bias) {
    if (index < 1 || index > mKeyCount) return;
    const int p = index - 1;
    const uint32_t pf = Flags(p);
    const bool exists = index < mKeyCount;
    const uint32_t kf = exists ? Flags(index) : 0u;
    KeyModifyBegin();
    const uint32_t interpolation = Interpolation(pf);
    if (interpolation == kKFCurveInterpolationConstant || interpolation == kKFCurveInterpolationLinear) {
        KeySetDataFloat(p, 1, bias);
    } else if (IsCubic(pf) && IsAutoMode(pf)) {
        const bool asBias = !exists || !IsCubic(kf) || HasAutoBit(kf);
        KeySetDataFloat(p, 1, asBias ? bias : AutoSlopeLeft(index, bias));
    } else if (IsCubic(pf) && IsUserMode(pf)) {
        const bool asSlope = exists && (!IsCubic(kf) || !HasAutoBit(kf));
        KeySetDataFloat(p, 1, asSlope ? AutoSlopeLeft(index, bias) : bias);
    }
    if (exists && IsCubic(kf) && Mode(kf) == kKFCurveTangentUser) KeySetRightAutoBias(index, bias);
    KeyModifyEnd();
}

// Writes a saved description back to the right side. Tcb keys are left out, because their words 0
// to 2 are tension, continuity and bias and would be overwritten.
void KFCurve::KeySetRightTangentInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative) {
    if (!Valid(index) || HasTcbBit(Flags(index))) return;
    KeyModifyBegin();
    if (index < mKeyCount - 1) {
        // Storing a weight or a velocity switches its flag on, so each flag is set after its
        // value; the other order would lose a saved off state.
        KeySetRightWeight(index, info.mWeight, false);
        KeySetRightWeighted(index, info.mWeighted);
        KeySetRightVelocity(index, info.mVelocity);
        KeySetRightVelocityMode(index, info.mHasVelocity);
        const uint32_t flags = Flags(index);
        // An Auto key takes the bias from the description unless the caller forces the slope,
        // which is then converted to a bias for the present neighbours.
        if (!forceDerivative && IsCubic(flags) && HasAutoBit(flags)) {
            KeySetRightAutoBias(index, info.mAutoBias);
        } else {
            KeySetRightDerivative(index, info.mDerivative);
        }
    } else {
        const uint32_t flags = Flags(index);
        if (IsCubic(flags) && HasAutoBit(flags)) KeySetDataFloat(index, 0, info.mAutoBias);
    }
    KeyModifyEnd();
}

void KFCurve::KeySetLeftTangentInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative) {
    if (index < 1 || index >= mKeyCount || HasTcbBit(Flags(index))) return;
    KeyModifyBegin();
    KeySetLeftWeight(index, info.mWeight, false);
    KeySetLeftWeighted(index, info.mWeighted);
    KeySetLeftVelocity(index, info.mVelocity);
    KeySetLeftVelocityMode(index, info.mHasVelocity);
    const uint32_t kf = Flags(index);
    const uint32_t pf = Flags(index - 1);
    // The key's own mode chooses between bias and slope. A key that is not Cubic has no tangent
    // mode to go by, so the key before it decides.
    const bool byBias = (IsCubic(kf) && HasAutoBit(kf)) || (!IsCubic(kf) && IsCubic(pf) && HasAutoBit(pf));
    if (!forceDerivative && byBias) {
        KeySetLeftAutoBias(index, info.mAutoBias);
    } else {
        KeySetLeftDerivative(index, info.mDerivative);
    }
    KeyModifyEnd();
}

void KFCurve::KeyMultBothDerivatives(int index, float factor) {
    if (!Valid(index)) return;
    const uint32_t flags = Flags(index);
    if (!(flags & (kKFCurveTangentUser | kKFCurveTangentBreak))) return;
    // Both slopes are read before either is written: setting the left slope of a plain User key
    // also overwrites its right one.
    const float right = KeyGetRightDerivative(index);
    const float left = KeyGetLeftDerivative(index);
    KeyModifyBegin();
    KeySetRightDerivative(index, right * factor);
    KeySetLeftDerivative(index, left * factor);
    KeyModifyEnd();
}

void KFCurve::KeyIncRightDerivative(int index, float delta) {
    // Restricted to User keys because the sum is done on the stored word, which is a slope only in
    // that mode.
    if (!Valid(index) || !IsCubic(Flags(index)) || !IsUserMode(Flags(index))) return;
    KeySetDataFloat(index, 0, Word(index, 0) + delta);
}

void KFCurve::KeyIncLeftDerivative(int index, float delta) {
    if (index < 1 || index >= mKeyCount) return;
    // The mode tested is that of the key before, whose word 1 holds this left slope.
    const uint32_t pf = Flags(index - 1);
    if (!IsCubic(pf) || !IsUserMode(pf)) return;
    KeySetDataFloat(index - 1, 1, Word(index - 1, 1) + delta);
}

// The value is that of the Bezier handle after the key. A cubic Bezier leaves its first point with
// slope 3 * (handle - key) / span: key value 2, handle 3 and a span of 1.5 seconds give 3 * 1 /
// 1.5 = 2.
void KFCurve::KeySetRightBezierTangent(int index, float value) {
    if (!Valid(index) || index == mKeyCount - 1) return;
    const double span = Seconds(index, index + 1);
    KeySetRightDerivative(index, static_cast<float>(3.0 * (value - Entry(index).mValue) / span));
}

// Mirror of the right handle: the slope on arrival is 3 * (key - handle) / span, taken over the
// segment before the key.
void KFCurve::KeySetLeftBezierTangent(int index, float value) {
    if (index < 1 || index >= mKeyCount) return;
    const double span = Seconds(index - 1, index);
    KeySetLeftDerivative(index, static_cast<float>(3.0 * (Entry(index).mValue - value) / span));
}

void KFCurve::KeySetRightWeighted(int index, bool on) {
    if (!Valid(index) || index == mKeyCount - 1 || !IsCubic(Flags(index))) return;
    KeySetWeightedMode(index, on ? kKFCurveWeightedRight : 0u, kKFCurveWeightedRight);
}

// The flag for the left side sits on the key before, so that key must be the Cubic one; this key's
// own interpolation does not matter.
void KFCurve::KeySetLeftWeighted(int index, bool on) {
    if (index < 1 || index >= mKeyCount || !IsCubic(Flags(index - 1))) return;
    KeySetWeightedMode(index - 1, on ? kKFCurveWeightedNextLeft : 0u, kKFCurveWeightedNextLeft);
}

void KFCurve::KeySetRightWeight(int index, float weight, bool adjustTangent) {
    if (!Valid(index) || index == mKeyCount - 1 || !IsCubic(Flags(index))) return;
    KeyModifyBegin();
    // A stored weight comes with its flag on; to keep a weight that is switched off, call the flag
    // setter afterwards.
    KeySetRightWeighted(index, true);
    StoreWeight(index, 2, weight, adjustTangent);
    KeyModifyEnd();
}

void KFCurve::KeySetLeftWeight(int index, float weight, bool adjustTangent) {
    if (index < 1 || index >= mKeyCount) return;
    const int p = index - 1;
    const uint32_t pf = Flags(p);
    if (!IsCubic(pf) || HasTcbBit(pf)) return;
    KeyModifyBegin();
    KeySetLeftWeighted(index, true);
    StoreWeight(p, 3, weight, adjustTangent);
    KeyModifyEnd();
}

// Without adjustTangent only the weight word changes. Otherwise the record changes weight and
// tangent together, which needs a record not shared with other keys; if none can be had, the key
// stays as it was and no notice is sent.
void KFCurve::StoreWeight(int index, int word, float weight, bool adjustTangent) {
    if (!adjustTangent) {
        KeySetDataValue(index, word, weight);
        return;
    }
    if (KFCurveKeyAttr* own = UniqueAttr(index)) {
        own->SetWeightKeepingTangent(word, weight);
        NotifyChange(kKFCurveChangeAttributes, index);
    }
}

void KFCurve::KeySetRightVelocityMode(int index, bool on) {
    if (!Valid(index) || index == mKeyCount - 1 || !IsCubic(Flags(index))) return;
    KeySetVelocityMode(index, on ? kKFCurveVelocityRight : 0u, kKFCurveVelocityRight);
}

void KFCurve::KeySetLeftVelocityMode(int index, bool on) {
    if (index < 1 || index >= mKeyCount || !IsCubic(Flags(index - 1))) return;
    KeySetVelocityMode(index - 1, on ? kKFCurveVelocityNextLeft : 0u, kKFCurveVelocityNextLeft);
}

void KFCurve::KeySetRightVelocity(int index, float velocity) {
    if (!Valid(index) || index == mKeyCount - 1 || !IsCubic(Flags(index))) return;
    KeyModifyBegin();
    // As with weights, storing a velocity switches its flag on, so a caller that wants it off
    // clears the flag after this.
    KeySetRightVelocityMode(index, true);
    KeySetDataValue(index, 4, velocity);
    KeyModifyEnd();
}

void KFCurve::KeySetLeftVelocity(int index, float velocity) {
    if (index < 1 || index >= mKeyCount) return;
    const uint32_t pf = Flags(index - 1);
    if (!IsCubic(pf) || HasTcbBit(pf)) return;
    KeyModifyBegin();
    KeySetLeftVelocityMode(index, true);
    // Word 5 of the key before is the left velocity of this key, next to word 4, that key's own
    // right velocity.
    KeySetDataValue(index - 1, 5, velocity);
    KeyModifyEnd();
}

}  // namespace orvan
