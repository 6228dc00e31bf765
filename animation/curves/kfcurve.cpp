/*
 * Stores the keys of one animation curve in equal-sized blocks behind a table of block pointers;
 * an entry holds a time, a value and a pointer to a reference-counted shape record that several
 * keys may share. Most shape edits change a copy, and StoreShape gives the key a record of its own
 * before writing it back. Key edits report to NotifyChange, which empties the evaluation cache and
 * gathers a pending record for the callbacks. That record goes out at once, or in one delivery
 * when the outermost KeyModifyBegin and KeyModifyEnd pair closes, where equal neighbouring records
 * may also be merged.
 */
#include "animation/curves/kfcurve.h"

#include <climits>
#include <cstring>

#include "animation/curves/kfcurve_engine.h"
#include "core/alloc.h"

namespace orvan {

namespace {

bool IsCubicKey(uint32_t flags) { return (flags & kKFCurveInterpolationCubic) != 0; }
uint32_t TangentModeOf(uint32_t flags) { return flags & kKFCurveTangentModeMask; }
bool IsUserTangentMode(uint32_t flags) {
    return TangentModeOf(flags) == kKFCurveTangentUser || TangentModeOf(flags) == kKFCurveTangentUserBreak;
}

size_t TableBytes(int capacity) {
    return sizeof(KFCurveKeyEntry*) * static_cast<size_t>(capacity / kKFCurveKeyBlockCount);
}

}  // namespace

// No buffer exists yet: a null table goes with mLastBlock -1 and capacity 0, and GrowBuffer builds
// it on demand. Notices start out immediate, so each change is delivered by itself.
KFCurve::KFCurve()
    : mColor{1.0f, 1.0f, 1.0f},
      mValue(0.0f),
      mChangeCounter(0),
      mFlags(kKFCurveNotifyImmediately | kKFCurveMergeAttributes),
      mMergeThreshold(16),
      mModifyDepth(0),
      mBlocks(nullptr),
      mKeyCount(0),
      mCapacity(0),
      mLastBlock(-1),
      mPreExtrapolation(kKFCurveExtrapolationConstant),
      mPreCount(0),
      mPostExtrapolation(kKFCurveExtrapolationConstant),
      mPostCount(0),
      mUserWord(0),
      mSearchHint(0),
      mCacheTime(kKFCurveNoTime),
      mCacheValue(0.0f) {}

KFCurve::~KFCurve() {
    KeyClear();
    // The flag is forced on so that the destroy notice goes out even if the curve dies inside an
    // open KeyModifyBegin or with callbacks switched off. The callback lists are cleared only
    // after it, and listeners find the curve already empty.
    mFlags |= kKFCurveNotifyImmediately;
    NotifyChange(kKFCurveChangeDestroy, -1);
    mCallbacks.Clear();
    mCallbackData.Clear();
}

KFCurve* KFCurveCreate() { return FbxConstructNew<KFCurve>(); }

void KFCurveDestroy(KFCurve* curve) { FbxDestroyAndFree(curve); }

// ---- curve members ------------------------------------------------------------

void KFCurve::SetValue(float value) {
    mValue = value;
    NotifyChange(kKFCurveChangeValue, -1);
}

void KFCurve::SetColor(const float* rgb) {
    if (!rgb) return;
    for (int i = 0; i < 3; ++i) mColor[i] = rgb[i];
}

void KFCurve::SetPreExtrapolation(int mode) {
    mPreExtrapolation = mode;
    NotifyChange(kKFCurveChangeAttributes, -1);
}

void KFCurve::SetPostExtrapolation(int mode) {
    mPostExtrapolation = mode;
    NotifyChange(kKFCurveChangeAttributes, -1);
}

void KFCurve::SetPreExtrapolationCount(int count) {
    mPreCount = count;
    NotifyChange(kKFCurveChangeAttributes, -1);
}

void KFCurve::SetPostExtrapolationCount(int count) {
    mPostCount = count;
    NotifyChange(kKFCurveChangeAttributes, -1);
}

// ---- key accessors --------------------------------------------------------------

FbxTime KFCurve::KeyGetTime(int index) const { return Valid(index) ? Entry(index).mTime : FbxTime(0); }

float KFCurve::KeyGetValue(int index) const { return Valid(index) ? Entry(index).mValue : 0.0f; }

uint32_t KFCurve::KeyGetFlags(int index) const { return Valid(index) ? Flags(index) : 0u; }

uint32_t KFCurve::KeyGetInterpolation(int index) const { return KeyGetFlags(index) & kKFCurveInterpolationMask; }

uint32_t KFCurve::KeyGetTangentMode(int index, bool withModifiers) const {
    return KeyGetFlags(index) & (withModifiers ? kKFCurveTangentWithModifiersMask : kKFCurveTangentModeMask);
}

uint32_t KFCurve::KeyGetWeightedMode(int index) const { return KeyGetFlags(index) & kKFCurveWeightedAll; }

uint32_t KFCurve::KeyGetVelocityMode(int index) const { return KeyGetFlags(index) & kKFCurveVelocityAll; }

float KFCurve::KeyGetDataValue(int index, int column) const {
    return Valid(index) && Entry(index).mAttr ? Entry(index).mAttr->GetDataValue(column) : 0.0f;
}

float KFCurve::KeyGetDataFloat(int index, int word) const { return Valid(index) ? Word(index, word) : 0.0f; }

bool KFCurve::KeyIsSelected(int index) const { return (KeyGetFlags(index) & kKFCurveKeySelected) != 0; }

int KFCurve::KeyGetSelectionCount() const {
    int selected = 0;
    for (int i = 0; i < mKeyCount; ++i)
        if (Flags(i) & kKFCurveKeySelected) ++selected;
    return selected;
}

KFCurveKey KFCurve::KeyGet(int index) const {
    KFCurveKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    if (!Valid(index)) return key;
    const KFCurveKeyEntry& entry = Entry(index);
    key.mTime = entry.mTime;
    key.mValue = entry.mValue;
    if (entry.mAttr) key.SetShapeFrom(*entry.mAttr);
    return key;
}

const KFCurveKeyAttr* KFCurve::KeyGetAttr(int index) const { return Valid(index) ? Entry(index).mAttr : nullptr; }

int KFCurve::KeyGetCountAll() const {
    if (mKeyCount <= 0) return 0;
    // A repetition shares an end key with its neighbour, so it adds one key less than the curve
    // has. With 4 keys, 2 repetitions before and 1 after, that is 3 * 3 + 4 = 13. The counts are
    // read as unsigned, so a negative one acts as a huge one.
    const int64_t repeats = int64_t{static_cast<uint32_t>(mPreCount)} + static_cast<uint32_t>(mPostCount);
    const int64_t all = repeats * (mKeyCount - 1) + mKeyCount;
    return all > INT_MAX ? INT_MAX : static_cast<int>(all);
}

bool KFCurve::KeyIsRightWeighted(int index) const {
    if (index < 0 || index >= mKeyCount - 1) return false;
    const uint32_t flags = Flags(index);
    return IsCubicKey(flags) && (flags & 0xD00u) && (flags & kKFCurveWeightedRight);
}

bool KFCurve::KeyIsLeftWeighted(int index) const {
    // The left side of a key is described by the segment before it, so flag and weight sit in the
    // previous key's record: the left weight of key 5 is column 3 of key 4. Key 0 has no such
    // segment.
    return index > 0 && index < mKeyCount && (Flags(index - 1) & kKFCurveWeightedNextLeft);
}

float KFCurve::KeyGetRightWeight(int index) const {
    return KeyIsRightWeighted(index) ? Entry(index).mAttr->GetDataValue(2) : kKFCurveDefaultWeight;
}

float KFCurve::KeyGetLeftWeight(int index) const {
    return KeyIsLeftWeighted(index) ? Entry(index - 1).mAttr->GetDataValue(3) : kKFCurveDefaultWeight;
}

bool KFCurve::KeyHasRightVelocity(int index) const {
    // Velocities follow the same split as weights: column 4 of the key itself for its right side,
    // column 5 of the key before for its left side.
    if (index < 0 || index >= mKeyCount - 1) return false;
    const uint32_t flags = Flags(index);
    return IsCubicKey(flags) && (flags & 0xD00u) && (flags & kKFCurveVelocityRight);
}

bool KFCurve::KeyHasLeftVelocity(int index) const {
    return index > 0 && index < mKeyCount && (Flags(index - 1) & kKFCurveVelocityNextLeft);
}

float KFCurve::KeyGetRightVelocity(int index) const {
    return KeyHasRightVelocity(index) ? Entry(index).mAttr->GetDataValue(4) : 0.0f;
}

float KFCurve::KeyGetLeftVelocity(int index) const {
    return KeyHasLeftVelocity(index) ? Entry(index - 1).mAttr->GetDataValue(5) : 0.0f;
}

// ---- key-level edits ----------------------------------------------------------

KFCurveKeyAttr* KFCurve::UniqueAttr(int index) {
    // A record held by this key alone is handed back as it is. A shared one, and the default
    // record whatever its count, is copied first, because writing to it would change other keys
    // too. A null result means no memory, and the key then keeps its old record.
    KFCurveKeyEntry& entry = Entry(index);
    KFCurveKeyAttr* current = entry.mAttr;
    if (current && current->mRefCount == 1 && current != KFCurveGetDefaultKeyAttr()) return current;
    KFCurveKeyAttr* copy = KFCurveKeyAttrAllocate();
    if (!copy) return nullptr;
    if (current) {
        static_cast<KFCurveKeyShape&>(*copy) = *current;
        KFCurveKeyAttrRelease(current);
    }
    copy->mRefCount = 1;
    entry.mAttr = copy;
    return copy;
}

bool KFCurve::StoreShape(int index, const KFCurveKeyShape& shape, uint32_t change) {
    const KFCurveKeyAttr* current = Entry(index).mAttr;
    // An unchanged shape stops here, so setting the same mode again costs no record and wakes no
    // callback. False also stands for a failed allocation below.
    if (current && current->mFlags == shape.mFlags && std::memcmp(current->mData, shape.mData, sizeof(shape.mData)) == 0)
        return false;
    KFCurveKeyAttr* own = UniqueAttr(index);
    if (!own) return false;
    static_cast<KFCurveKeyShape&>(*own) = shape;
    NotifyChange(change, index);
    return true;
}

KFCurveKeyShape KFCurve::ShapeOfKey(int index) const {
    KFCurveKeyShape shape;
    // A key without a record is treated as a shape of all zeros, which lets the setters below
    // change one field and store the whole shape.
    std::memset(static_cast<void*>(&shape), 0, sizeof(shape));
    if (Entry(index).mAttr) shape = *Entry(index).mAttr;
    return shape;
}

void KFCurve::KeySetTangentMode(int index, uint32_t mode, bool exactMode) {
    if (!Valid(index)) return;
    KFCurveKeyShape shape = ShapeOfKey(index);
    uint32_t bits = mode & kKFCurveTangentWithModifiersMask;
    // A caller that needs the flags exactly as passed sets `exactMode`. The old mode and its
    // modifiers are both cleared below, so modifiers that are not repeated in `mode` are lost.
    if (!exactMode && IsCubicKey(shape.mFlags) && (bits & kKFCurveTangentAuto))
        bits |= kKFCurveGenericTimeIndependent;
    shape.mFlags = (shape.mFlags & ~kKFCurveTangentWithModifiersMask) | bits;
    StoreShape(index, shape, kKFCurveChangeAttributes);
}

void KFCurve::KeySetInterpolation(int index, uint32_t interpolation) {
    if (!Valid(index)) return;
    KFCurveKeyShape shape = ShapeOfKey(index);
    const uint32_t bits = interpolation & kKFCurveInterpolationMask;
    if ((shape.mFlags & kKFCurveInterpolationMask) == bits) return;
    shape.SetInterpolation(bits);
    StoreShape(index, shape, kKFCurveChangeAttributes);
}

void KFCurve::KeySetConstantMode(int index, uint32_t mode) {
    if (!Valid(index)) return;
    KFCurveKeyShape shape = ShapeOfKey(index);
    shape.mFlags = (shape.mFlags & ~kKFCurveConstantNext) | (mode & kKFCurveConstantNext);
    StoreShape(index, shape, kKFCurveChangeAttributes);
}

void KFCurve::KeySetBreak(int index, bool on) {
    if (!Valid(index)) return;
    KFCurveKeyShape shape = ShapeOfKey(index);
    shape.mFlags = on ? (shape.mFlags | kKFCurveTangentBreak) : (shape.mFlags & ~kKFCurveTangentBreak);
    StoreShape(index, shape, kKFCurveChangeAttributes);
}

void KFCurve::KeySetWeightedMode(int index, uint32_t bits, uint32_t mask) {
    if (!Valid(index)) return;
    mask &= kKFCurveWeightedAll;
    KFCurveKeyShape shape = ShapeOfKey(index);
    shape.mFlags = (shape.mFlags & ~mask) | (bits & mask);
    StoreShape(index, shape, kKFCurveChangeAttributes);
}

void KFCurve::KeySetVelocityMode(int index, uint32_t bits, uint32_t mask) {
    if (!Valid(index)) return;
    mask &= kKFCurveVelocityAll;
    KFCurveKeyShape shape = ShapeOfKey(index);
    shape.mFlags = (shape.mFlags & ~mask) | (bits & mask);
    StoreShape(index, shape, kKFCurveChangeAttributes);
}

void KFCurve::KeySetDataValue(int index, int column, float value) {
    if (!Valid(index)) return;
    KFCurveKeyShape shape = ShapeOfKey(index);
    shape.SetDataValue(column, value);
    StoreShape(index, shape, kKFCurveChangeAttributes);
}

void KFCurve::KeySetDataFloat(int index, int word, float value) {
    if (!Valid(index)) return;
    KFCurveKeyShape shape = ShapeOfKey(index);
    shape.SetDataFloat(word, value);
    StoreShape(index, shape, kKFCurveChangeAttributes);
}

void KFCurve::KeySetSelected(int index, bool on) {
    if (!Valid(index)) return;
    KFCurveKeyShape shape = ShapeOfKey(index);
    shape.SetSelected(on);
    StoreShape(index, shape, kKFCurveChangeSelection);
}

void KFCurve::KeySetTags(int index, uint32_t tags) {
    if (!Valid(index)) return;
    KFCurveKeyShape shape = ShapeOfKey(index);
    shape.mFlags = (shape.mFlags & ~kKFCurveKeyTagsMask) | (tags & kKFCurveKeyTagsMask);
    StoreShape(index, shape, kKFCurveChangeSelection);
}

void KFCurve::KeySetValue(int index, float value) {
    if (!Valid(index)) return;
    Entry(index).mValue = value;
    NotifyChange(kKFCurveChangeValues, index);
}

void KFCurve::KeyIncValue(int index, float delta) {
    if (!Valid(index)) return;
    Entry(index).mValue += delta;
    NotifyChange(kKFCurveChangeValues, index);
}

void KFCurve::KeyMultValue(int index, float factor) {
    if (!Valid(index)) return;
    Entry(index).mValue *= factor;
    NotifyChange(kKFCurveChangeValues, index);
}

void KFCurve::KeySetTime(int index, FbxTime time) {
    if (!Valid(index)) return;
    // The key stays at its index, so a caller that moves it past a neighbour has to restore the
    // order itself; GetKeySpacing and IsRegular take their gaps from neighbouring indices.
    Entry(index).mTime = time;
    NotifyChange(kKFCurveChangeTimes, index);
}

void KFCurve::KeyIncTime(int index, FbxTime delta) {
    if (!Valid(index)) return;
    Entry(index).mTime = Entry(index).mTime.Add(delta);
    NotifyChange(kKFCurveChangeTimes, index);
}

void KFCurve::KeyMultDerivative(int index, float factor) {
    if (!Valid(index) || factor == 1.0f) return;
    const uint32_t flags = Flags(index);
    const uint32_t mode = TangentModeOf(flags);
    if (!IsCubicKey(flags)) return;
    if (mode != kKFCurveTangentAuto && mode != kKFCurveTangentAutoBreak && !IsUserTangentMode(flags)) return;
    // Word 0 is scaled only for a user key, word 1 also when just the next key is one. With factor
    // 2 and words 3 and 4, a user key ends with 6 and 8, while an auto key before a user key ends
    // with 3 and 8.
    const bool user = IsUserTangentMode(flags);
    const bool nextUser = index + 1 < mKeyCount && IsUserTangentMode(Flags(index + 1));
    if (!user && !nextUser) return;
    KFCurveKeyAttr* own = UniqueAttr(index);
    if (!own) return;
    if (user) own->SetDataFloat(0, own->GetDataFloat(0) * factor);
    own->SetDataFloat(1, own->GetDataFloat(1) * factor);
    NotifyChange(kKFCurveChangeAttributes, index);
}

bool KFCurve::KeyAttributeSet(int index, const KFCurveKeyShape* attr) {
    if (!attr || index < 0) return false;
    if (index < mKeyCount) {
        KFCurveKeyEntry& entry = Entry(index);
        KFCurveKeyAttr* current = entry.mAttr;
        // Passing the key's own record, or an equal shape, counts as success without a notice.
        // This also keeps the release below from freeing the record that `attr` points to.
        if (current && (static_cast<const KFCurveKeyShape*>(current) == attr || current->ShapeEquals(*attr)))
            return true;
        KFCurveKeyAttr* own = current;
        if (!current || current->mRefCount > 1 || current == KFCurveGetDefaultKeyAttr()) {
            own = KFCurveKeyAttrAllocate();
            if (!own) return false;
            KFCurveKeyAttrRelease(current);
            entry.mAttr = own;
        }
        const KFCurveKeyShape shape = *attr;
        static_cast<KFCurveKeyShape&>(*own) = shape;
        own->mRefCount = 1;
        NotifyChange(kKFCurveChangeReplace, index);
        return true;
    }
    // Past the count: the buffer must hold the new keys before they are written.
    if (index == INT_MAX || !GrowBuffer(index + 1)) return false;
    KFCurveKeyAttr* own = KFCurveKeyAttrAllocate();
    if (!own) return false;
    static_cast<KFCurveKeyShape&>(*own) = *attr;
    own->mRefCount = 1;
    // The keys between the old end and `index` get the default record: with 3 keys and index 5,
    // keys 3 and 4 get it, key 5 gets `attr`, and the count becomes 6. Their times and values are
    // not set here.
    const int oldCount = mKeyCount;
    KFCurveKeyAttr* defaultAttr = KFCurveGetDefaultKeyAttr();
    for (int i = oldCount; i < index; ++i) {
        Entry(i).mAttr = defaultAttr;
        ++defaultAttr->mRefCount;
    }
    KFCurveKeyAttrRelease(Entry(index).mAttr);
    Entry(index).mAttr = own;
    mKeyCount = index + 1;
    NotifyChange(kKFCurveChangeAdd, oldCount);
    NotifyChange(kKFCurveChangeAdd, index);
    return true;
}

bool KFCurve::KeyAttributeMakeUnique(int index) { return Valid(index) && UniqueAttr(index) != nullptr; }

void KFCurve::KeyAttributeMerge(int first, int last) {
    // Key k is compared with key k - 1, so with 10 keys, first 4 and last 7 visit keys 5 to 8.
    // Going upwards lets a run of equal shapes collapse onto the record of its first key. No
    // notice is sent for the swap.
    const int from = (first > 0 ? first : 0) + 1;
    const int to = (last < mKeyCount - 2 ? last : mKeyCount - 2) + 1;
    KFCurveKeyAttr* defaultAttr = KFCurveGetDefaultKeyAttr();
    for (int k = from; k <= to; ++k) {
        KFCurveKeyEntry& entry = Entry(k);
        KFCurveKeyAttr* own = entry.mAttr;
        KFCurveKeyAttr* previous = Entry(k - 1).mAttr;
        if (!own) continue;
        if (previous && previous != own && own->ShapeEquals(*previous)) {
            ++previous->mRefCount;
            entry.mAttr = previous;
            KFCurveKeyAttrRelease(own);
        } else if (own != defaultAttr && own->ShapeEquals(*defaultAttr)) {
            ++defaultAttr->mRefCount;
            entry.mAttr = defaultAttr;
            KFCurveKeyAttrRelease(own);
        }
    }
}

// ---- change notification --------------------------------------------------------

void KFCurve::NotifyChange(uint32_t flags, int index) {
    // Every change may alter values, so the cached evaluation goes.
    mCacheTime = kKFCurveNoTime;
    mCacheValue = 0.0f;
    // The pending record keeps the lowest and highest index touched. A first index of -1, meaning
    // the whole curve, sticks until delivery: changes at 5, 2 and -1 give first -1 and last 5.
    if (mPending.mCount == 0) {
        mPending.mFirst = index;
        mPending.mLast = index;
    } else {
        if (index == -1 || (mPending.mFirst != -1 && index < mPending.mFirst)) mPending.mFirst = index;
        if (index > mPending.mLast) mPending.mLast = index;
    }
    mPending.mFlags |= flags;
    ++mPending.mCount;
    mChangeCounter += (flags & kKFCurveChangeSelection) ? 0x10000u : 1u;
    if (mFlags & kKFCurveNotifyImmediately) DeliverPending();
}

void KFCurve::DeliverPending() {
    // Callbacks get a copy so that a change they make starts a new record.
    KFCurveChangeRecord delivered = mPending;
    mPending = KFCurveChangeRecord();
    // Each callback gets its own copy, so what one writes into the record does not reach the next.
    // The counts are read again on every turn because a callback may itself add or remove
    // callbacks.
    for (int i = 0; i < mCallbacks.GetCount() && i < mCallbackData.GetCount(); ++i) {
        KFCurveChangeRecord copy = delivered;
        mCallbacks[i](this, &copy, mCallbackData[i]);
    }
}

bool KFCurve::KeyModifyBegin() {
    // Calls nest: only the end that brings the depth back to 0 merges and delivers. A begin
    // without its end leaves later notices pending.
    ++mModifyDepth;
    mFlags &= ~kKFCurveNotifyImmediately;
    return true;
}

bool KFCurve::KeyModifyEnd() {
    if (mModifyDepth <= 0) return false;
    if (--mModifyDepth > 0) return true;
    // Merging is worth a pass only on a curve with more than mMergeThreshold keys. It starts one
    // before the first changed key because KeyAttributeMerge compares pairs: changes to keys 5 to
    // 7 compare 5 with 4, and so on up to 8 with 7.
    if (!IsLocked() && (mFlags & kKFCurveMergeAttributes) && mPending.mCount > 0 && mKeyCount > mMergeThreshold &&
        (mPending.mFlags & (kKFCurveChangeKeyAttr | kKFCurveChangeKeyAdd))) {
        KeyAttributeMerge(mPending.mFirst - 1, mPending.mLast);
    }
    CacheReset();
    if (mFlags & kKFCurveNotifyImmediately) return true;
    if (mPending.mCount > 0) DeliverPending();
    mFlags |= kKFCurveNotifyImmediately;
    return true;
}

bool KFCurve::CallbackEnable(bool on) {
    const bool previous = (mFlags & kKFCurveNotifyImmediately) != 0;
    if (on && !previous && mPending.mCount > 0) DeliverPending();
    SetFlag(kKFCurveNotifyImmediately, on);
    return previous;
}

bool KFCurve::CallbackAdd(KFCurveCallback function, void* userData) {
    if (!function || mCallbacks.Add(function) < 0) return false;
    if (mCallbackData.Add(userData) < 0) {
        mCallbacks.RemoveLast();
        return false;
    }
    return true;
}

bool KFCurve::CallbackRemove(KFCurveCallback function, void* userData) {
    for (int i = mCallbacks.GetCount() - 1; i >= 0; --i) {
        if (mCallbacks[i] == function && mCallbackData[i] == userData) {
            mCallbacks.RemoveAt(i);
            mCallbackData.RemoveAt(i);
            return true;
        }
    }
    return false;
}

// ---- evaluation cache -------------------------------------------------------------

void KFCurve::CacheReset() const {
    mCacheTime = kKFCurveNoTime;
    mCacheValue = 0.0f;
}

void KFCurve::CacheSet(FbxTime time, float value) const {
    mCacheTime = time;
    mCacheValue = value;
}

// ---- selection ------------------------------------------------------------------

void KFCurve::KeySelectAll() {
    // The loop writes to records directly and sends nothing itself; one notice for the whole curve
    // follows. A record shared by several keys of this curve can be changed in place, since all of
    // them are to be selected.
    KeyModifyBegin();
    KFCurveKeyAttr* defaultAttr = KFCurveGetDefaultKeyAttr();
    KFCurveKeyAttr* selectedDefault = nullptr;
    for (int i = 0; i < mKeyCount; ++i) {
        KFCurveKeyEntry& entry = Entry(i);
        if (!entry.mAttr) continue;
        if (entry.mAttr == defaultAttr) {
            // The default record is every curve's: this curve's default keys
            // share one selected copy instead of selecting it in place.
            if (selectedDefault) {
                KFCurveKeyAttrRelease(entry.mAttr);
                entry.mAttr = selectedDefault;
                ++selectedDefault->mRefCount;
            } else {
                selectedDefault = UniqueAttr(i);
                if (!selectedDefault) continue;
                selectedDefault->SetSelected(true);
            }
            continue;
        }
        entry.mAttr->SetSelected(true);
    }
    NotifyChange(kKFCurveChangeSelection, -1);
    KeyModifyEnd();
}

void KFCurve::KeyUnselectAll() {
    // Each key gets its own record before the bit is cleared, and each sends its own notice, so a
    // caller that wants one delivery opens a batch around the call. If three keys share a record,
    // keys 2 and 1 get copies and key 0 changes the original.
    for (int i = mKeyCount - 1; i >= 0; --i) {
        if (!(Flags(i) & kKFCurveKeySelected)) continue;
        KFCurveKeyAttr* own = UniqueAttr(i);
        if (!own) continue;
        own->SetSelected(false);
        NotifyChange(kKFCurveChangeSelection, i);
    }
}

void KFCurve::KeyClearTags() {
    for (int i = 0; i < mKeyCount; ++i) {
        KFCurveKeyAttr* attr = Entry(i).mAttr;
        // The default record never carries tags; it is left untouched.
        if (attr && attr != KFCurveGetDefaultKeyAttr()) attr->mFlags &= ~kKFCurveKeyTagsMask;
    }
    NotifyChange(kKFCurveChangeSelection, -1);
}

// ---- memory ---------------------------------------------------------------------

void KFCurve::ReleaseKeyAttrs(int first, int end) {
    for (int i = first; i < end; ++i) {
        KFCurveKeyAttrRelease(Entry(i).mAttr);
        Entry(i).mAttr = nullptr;
    }
}

void KFCurve::FreeBuffer() {
    // Only memory is freed here. The shape records have to be released beforehand and the key
    // count reset by the caller, as KeyClear does, because the entries are gone afterwards.
    if (mBlocks) {
        for (int b = 0; b <= mLastBlock; ++b) KFCurveKeyBlockFree(mBlocks[b], kKFCurveKeyBlockBytes);
        KFCurveKeyBlockFree(mBlocks, TableBytes(mCapacity));
    }
    mBlocks = nullptr;
    mCapacity = 0;
    mLastBlock = -1;
}

bool KFCurve::GrowBuffer(int count) {
    if (count <= 0) return true;
    if (count > mCapacity) {
        // The table grows in whole steps of kKFCurveTableStepKeys keys: any count from 1 up to one
        // step gives one step, and one key more gives two. The sum is done in 64 bits so that
        // rounding up near INT_MAX is caught instead of overflowing.
        const int64_t steps = (int64_t{count} + kKFCurveTableStepKeys - 1) / kKFCurveTableStepKeys;
        const int64_t capacity = steps * kKFCurveTableStepKeys;
        if (capacity > INT_MAX) return false;
        KFCurveKeyEntry** table =
            static_cast<KFCurveKeyEntry**>(KFCurveKeyBlockAllocate(TableBytes(static_cast<int>(capacity))));
        if (!table) return false;
        if (mBlocks) {
            std::memcpy(static_cast<void*>(table), mBlocks, TableBytes(mCapacity));
            KFCurveKeyBlockFree(mBlocks, TableBytes(mCapacity));
        }
        mBlocks = table;
        mCapacity = static_cast<int>(capacity);
    }
    const int lastNeeded = (count - 1) / kKFCurveKeyBlockCount;
    while (mLastBlock < lastNeeded) {
        void* block = KFCurveKeyBlockAllocate(kKFCurveKeyBlockBytes);
        if (!block) {
            // A table without any block is no valid buffer: drop it again.
            if (mLastBlock < 0) FreeBuffer();
            return false;
        }
        mBlocks[++mLastBlock] = static_cast<KFCurveKeyEntry*>(block);
    }
    return true;
}

bool KFCurve::ResizeKeyBuffer(int count, bool clearKeys) {
    // A locked curve is left alone and the call still answers true, so true does not prove that
    // there is room for `count` keys.
    if (IsLocked()) return true;
    // Clearing here keeps the blocks for reuse and sends no notice, unlike KeyClear. The entries
    // are zeroed because new keys will use the same memory.
    if (clearKeys && mKeyCount > 0) {
        ReleaseKeyAttrs(0, mKeyCount);
        for (int i = 0; i < mKeyCount; ++i) std::memset(static_cast<void*>(&Entry(i)), 0, sizeof(KFCurveKeyEntry));
        mKeyCount = 0;
    }
    CacheReset();
    return GrowBuffer(count);
}

void KFCurve::KeyShrink() {
    if (mKeyCount == 0) {
        FreeBuffer();
        return;
    }
    const int lastKeyBlock = (mKeyCount - 1) / kKFCurveKeyBlockCount;
    while (mLastBlock > lastKeyBlock) {
        KFCurveKeyBlockFree(mBlocks[mLastBlock], kKFCurveKeyBlockBytes);
        mBlocks[mLastBlock--] = nullptr;
    }
    const int neededSteps = (mKeyCount + kKFCurveTableStepKeys - 1) / kKFCurveTableStepKeys;
    const int needed = neededSteps * kKFCurveTableStepKeys;
    // The table shrinks only when more than one step is spare, so a curve near a step boundary
    // does not keep reallocating it: needing 1 step, a table of 2 stays and one of 3 is cut to 1.
    if (mCapacity - needed > kKFCurveTableStepKeys) {
        KFCurveKeyEntry** table = static_cast<KFCurveKeyEntry**>(KFCurveKeyBlockAllocate(TableBytes(needed)));
        // Without memory for the smaller table the larger one simply stays.
        if (table) {
            std::memcpy(static_cast<void*>(table), mBlocks, TableBytes(needed));
            KFCurveKeyBlockFree(mBlocks, TableBytes(mCapacity));
            mBlocks = table;
            mCapacity = needed;
        }
    }
    if (mKeyCount >= 2) KeyAttributeMerge(0, mKeyCount - 2);
}

void KFCurve::KeyClear() {
    CacheReset();
    const int oldCount = mKeyCount;
    // The records are released while the blocks still hold the pointers to them. The batch then
    // holds both notices back until buffer and count are reset, so callbacks see an empty curve.
    ReleaseKeyAttrs(0, mKeyCount);
    KeyModifyBegin();
    FreeBuffer();
    mKeyCount = 0;
    NotifyChange(kKFCurveChangeRemove, 0);
    NotifyChange(kKFCurveChangeRemove, oldCount);
    KeyModifyEnd();
}

bool KFCurve::IsKeyBufferConsistent() const {
    // No table means no keys and no blocks, and a table has at least one block. Slots up to the
    // last used block must be filled and later ones null, which is why KeyShrink nulls the slots
    // it frees.
    if (!mBlocks) return mKeyCount == 0 && mLastBlock == -1;
    if (mLastBlock == -1) return false;
    const int lastKeyBlock = mKeyCount > 0 ? (mKeyCount - 1) / kKFCurveKeyBlockCount : -1;
    const int lastUsed = lastKeyBlock > mLastBlock ? lastKeyBlock : mLastBlock;
    for (int b = 0; b < mCapacity / kKFCurveKeyBlockCount; ++b)
        if ((mBlocks[b] != nullptr) != (b <= lastUsed)) return false;
    return true;
}

// ---- queries --------------------------------------------------------------------

bool KFCurve::HasFlatAutoKey() const {
    for (int i = 1; i < mKeyCount; ++i) {
        const uint32_t flags = Flags(i);
        if (IsCubicKey(flags) && TangentModeOf(flags) == kKFCurveTangentAuto && Word(i, 0) == 0.0f &&
            Word(i, 1) == 0.0f)
            return true;
    }
    return false;
}

FbxTime KFCurve::GetKeySpacing(FbxTime& minimum, FbxTime& maximum) const {
    if (mKeyCount < 2) {
        minimum = kKFCurveNoTime;
        maximum = FbxTime(0);
        return kKFCurveNoTime;
    }
    int64_t low = INT64_MAX;
    int64_t high = 0;
    uint64_t sum = 0;
    for (int i = 1; i < mKeyCount; ++i) {
        // Times 0, 10 and 40 give steps of 10 and 30, so the minimum is 10, the maximum 30 and the
        // mean 20. The division drops any remainder.
        const int64_t step = Entry(i).mTime.Subtract(Entry(i - 1).mTime).Get();
        if (step < low) low = step;
        if (step > high) high = step;
        sum += static_cast<uint64_t>(step);
    }
    minimum = FbxTime(low);
    maximum = FbxTime(high);
    return FbxTime(static_cast<int64_t>(sum / static_cast<uint64_t>(mKeyCount - 1)));
}

int KFCurve::IsRegular(FbxTime& firstTime, FbxTime& step) const {
    firstTime = mKeyCount > 0 ? Entry(0).mTime : FbxTime(0);
    step = mKeyCount > 1 ? Entry(1).mTime.Subtract(Entry(0).mTime) : FbxTime(0);
    // The answer is 2 for even spacing, 1 for uneven spacing or fewer than two keys, and 0 when
    // interpolations differ or a cubic key after the first is in no auto mode. A gap may be 1 off
    // the first one: times 0, 10, 21 count as even, 0, 10, 22 do not.
    bool even = mKeyCount >= 2;
    for (int i = 1; i < mKeyCount; ++i) {
        const uint32_t flags = Flags(i);
        const uint32_t previous = Flags(i - 1);
        if ((flags & kKFCurveInterpolationMask) != (previous & kKFCurveInterpolationMask)) return 0;
        if (IsCubicKey(flags) && TangentModeOf(flags) != kKFCurveTangentAuto &&
            TangentModeOf(flags) != kKFCurveTangentAutoBreak)
            return 0;
        const int64_t gap = Entry(i).mTime.Subtract(Entry(i - 1).mTime).Get();
        const int64_t difference = gap - step.Get();
        if (difference > 1 || difference < -1) even = false;
    }
    return even ? 2 : 1;
}

void KFCurve::KeyFindInValueRange(FbxArray<int>& indices, int first, int last, float minimum,
                                  float maximum) const {
    // Both value limits count as inside. Matches are added after what `indices` already holds, and
    // the search stops early when the array cannot grow.
    if (first < 0) first = 0;
    if (last > mKeyCount - 1) last = mKeyCount - 1;
    for (int i = first; i <= last; ++i) {
        const float value = Entry(i).mValue;
        if (value >= minimum && value <= maximum && indices.Add(i) < 0) return;
    }
}

int KFCurve::KeyMapExtendedIndex(int extended, int& region) const {
    region = kKFCurveRegionBefore;
    if (extended < 0 || mKeyCount <= 0) return 0;
    // With 4 keys, 2 repetitions before and 1 after, extended indices 0 to 5 lie before the curve,
    // 6 to 9 on it and 10 to 12 after it; 13 and up are past the end. A single key makes the
    // period 0, but then no index reaches the divisions.
    const int64_t period = mKeyCount - 1;
    const int64_t preKeys = int64_t{static_cast<uint32_t>(mPreCount)} * period;
    const int64_t e = extended;
    if (e < preKeys) {
        region = kKFCurveRegionPre;
        const int64_t position = e % period;
        if (mPreExtrapolation == kKFCurveExtrapolationRepetition) return static_cast<int>(position);
        if (mPreExtrapolation == kKFCurveExtrapolationMirrorRepetition) {
            // The repetition next to the curve is mirrored, then every other one.
            const int64_t fromCurve = (preKeys - 1 - e) / period;
            // With 4 keys and two mirrored repetitions before the curve, indices 0 to 5 map to
            // keys 0, 1, 2, 3, 2, 1, and index 6 is key 0, so the pieces meet without a doubled
            // key.
            return static_cast<int>(fromCurve % 2 == 0 ? period - position : position);
        }
        return 0;
    }
    if (e < preKeys + mKeyCount) {
        region = kKFCurveRegionCurve;
        return static_cast<int>(e - preKeys);
    }
    const int64_t postKeys = int64_t{static_cast<uint32_t>(mPostCount)} * period;
    const int64_t offset = e - preKeys - mKeyCount;
    if (offset >= postKeys) {
        region = kKFCurveRegionAfter;
        return mKeyCount - 1;
    }
    region = kKFCurveRegionPost;
    const int64_t repetition = offset / period;
    const int64_t position = offset % period;
    // The first key of a repetition coincides with the last key before it, so a plain repetition
    // starts at key 1. Mirrored, with 4 keys, the first repetition gives 2, 1, 0 and the second 1,
    // 2, 3. Other modes stay on the last key.
    if (mPostExtrapolation == kKFCurveExtrapolationRepetition) return static_cast<int>(1 + position);
    if (mPostExtrapolation == kKFCurveExtrapolationMirrorRepetition)
        return static_cast<int>(repetition % 2 == 0 ? period - 1 - position : 1 + position);
    return mKeyCount - 1;
}

}  // namespace orvan
