#pragma once

#include <cstdint>
#include <type_traits>

#include "animation/curves/kfcurve_key.h"
#include "core/fbx_array.h"
#include "core/fbx_time.h"

namespace orvan {

class KFCurve;

/// Bits of KFCurve's flags member (`KFCurveFlags`).
enum KFCurveFlags : uint32_t {
    kKFCurveNotifyImmediately = 0x1u,
    kKFCurveMergeAttributes = 0x2u,
    kKFCurveBufferLock1 = 0x4u,
    kKFCurveBufferLock2 = 0x8u,
};

/// `KFCurveExtrapolation`: how a curve continues before its first and after its last key.
enum KFCurveExtrapolation : int {
    kKFCurveExtrapolationConstant = 1,
    kKFCurveExtrapolationRepetition = 2,
    kKFCurveExtrapolationMirrorRepetition = 3,
    kKFCurveExtrapolationKeepSlope = 4,
};

/// `KFCurveChange` flags delivered to the change callbacks.
enum KFCurveChange : uint32_t {
    kKFCurveChangeValue = 0x1u,
    kKFCurveChangeKeys = 0x10u,
    kKFCurveChangeSelection = 0x100u,
    kKFCurveChangeDestroy = 0x200u,
    kKFCurveChangeKeyAdd = 0x800u,
    kKFCurveChangeKeyRemove = 0x1000u,
    kKFCurveChangeKeyValue = 0x2000u,
    kKFCurveChangeKeyTime = 0x4000u,
    kKFCurveChangeKeyAttr = 0x8000u,
    kKFCurveChangeAdd = 0x810u,
    kKFCurveChangeRemove = 0x1010u,
    kKFCurveChangeValues = 0x2010u,
    kKFCurveChangeTimes = 0x4010u,
    kKFCurveChangeAttributes = 0x8010u,
    kKFCurveChangeReplace = 0xE010u,
};

/// Changes gathered since the last delivery: the ORed flags, the key range
/// (first -1 means from the first key) and the number of changes.
struct KFCurveChangeRecord {
    uint32_t mFlags = 0;
    int mFirst = -1;
    int mLast = -1;
    int mCount = 0;
};

/// A change callback: the curve, the delivered changes, the registered user data.
using KFCurveCallback = void (*)(KFCurve* curve, KFCurveChangeRecord* change, void* userData);

/// One side of a key: slope (value units per second), weight, velocity,
/// auto bias in percent, and whether the weight and velocity are the key's own.
struct KFCurveTangentInfo {
    float mDerivative = 0.0f;
    float mWeight = kKFCurveDefaultWeight;
    float mVelocity = 0.0f;
    float mAutoBias = 0.0f;
    bool mWeighted = false;
    bool mHasVelocity = false;
};
// Tangent infos are copied as plain values (four words and the two flags).
static_assert(std::is_trivially_copyable<KFCurveTangentInfo>::value, "KFCurveTangentInfo copies bytewise");

/// Regions answered by KFCurve::KeyMapExtendedIndex.
enum KFCurveExtendedRegion : int {
    kKFCurveRegionBefore = 0,
    kKFCurveRegionPre = 1,
    kKFCurveRegionCurve = 2,
    kKFCurveRegionPost = 3,
    kKFCurveRegionAfter = 4,
};

/// Times that stand for an unbounded start and stop of a span.
constexpr FbxTime kKFCurveUnboundedStart(static_cast<int64_t>(0x8000000000000001ull));
constexpr FbxTime kKFCurveUnboundedStop(INT64_MAX);
/// The time of an empty evaluation cache, and the "no time" argument.
constexpr FbxTime kKFCurveNoTime(INT64_MAX);

/// The curve of the animation engine: a default value, keys strictly
/// increasing in time with shared attribute records, and extrapolation before
/// the first and after the last key. Keys live in 64-key blocks from the
/// engine's block pool. Index arguments outside the keys get the neutral
/// answer (0, false, -1) and change nothing. Curves are used by one thread at
/// a time.
class KFCurve {
public:
    KFCurve();
    /// Clears the keys (callbacks see the removal) and then notifies 0x200.
    virtual ~KFCurve();
    KFCurve(const KFCurve&) = delete;
    KFCurve& operator=(const KFCurve&) = delete;

    // ---- curve members ------------------------------------------------------

    float GetValue() const { return mValue; }
    /// Sets the default value; notifies 0x1 for all keys.
    void SetValue(float value);
    const float* GetColor() const { return mColor; }
    /// Copies red, green and blue; a null colour is ignored.
    void SetColor(const float* rgb);
    uint32_t GetFlags() const { return mFlags; }
    bool GetMergeAttributes() const { return (mFlags & kKFCurveMergeAttributes) != 0; }
    void SetMergeAttributes(bool on) { SetFlag(kKFCurveMergeAttributes, on); }
    bool GetBufferLock1() const { return (mFlags & kKFCurveBufferLock1) != 0; }
    void SetBufferLock1(bool on) { SetFlag(kKFCurveBufferLock1, on); }
    bool GetBufferLock2() const { return (mFlags & kKFCurveBufferLock2) != 0; }
    void SetBufferLock2(bool on) { SetFlag(kKFCurveBufferLock2, on); }
    /// True while either buffer lock is set: the buffer is never resized.
    bool IsLocked() const { return (mFlags & (kKFCurveBufferLock1 | kKFCurveBufferLock2)) != 0; }
    int GetMergeThreshold() const { return mMergeThreshold; }
    /// Stores the threshold, at least 2.
    void SetMergeThreshold(int threshold) { mMergeThreshold = threshold < 2 ? 2 : threshold; }
    int GetUserWord() const { return mUserWord; }
    void SetUserWord(int word) { mUserWord = word; }

    /// Low 16 bits: ordinary changes; high 16 bits: selection changes.
    int GetChangeCounter() const { return static_cast<int>(mChangeCounter); }
    int GetChangeCount() const { return static_cast<int>(mChangeCounter & 0xFFFFu); }
    void AddToChangeCounter(int n) { mChangeCounter += static_cast<uint32_t>(n); }

    int GetPreExtrapolation() const { return mPreExtrapolation; }
    int GetPostExtrapolation() const { return mPostExtrapolation; }
    /// Repetition counts, read as unsigned; -1 repeats without end.
    int GetPreExtrapolationCount() const { return mPreCount; }
    int GetPostExtrapolationCount() const { return mPostCount; }
    /// The four setters store the member and notify 0x8010 for all keys.
    void SetPreExtrapolation(int mode);
    void SetPostExtrapolation(int mode);
    void SetPreExtrapolationCount(int count);
    void SetPostExtrapolationCount(int count);

    // ---- key accessors ------------------------------------------------------

    int KeyGetCount() const { return mKeyCount; }
    FbxTime KeyGetTime(int index) const;
    float KeyGetValue(int index) const;
    uint32_t KeyGetFlags(int index) const;
    uint32_t KeyGetInterpolation(int index) const;
    /// Flags & 0x7F00 with the modifiers, else flags & 0xF00.
    uint32_t KeyGetTangentMode(int index, bool withModifiers = false) const;
    uint32_t KeyGetWeightedMode(int index) const;
    uint32_t KeyGetVelocityMode(int index) const;
    float KeyGetDataValue(int index, int column) const;
    float KeyGetDataFloat(int index, int word) const;
    bool KeyIsSelected(int index) const;
    int KeyGetSelectionCount() const;
    /// The public record of key `index`; a zero record outside the keys.
    KFCurveKey KeyGet(int index) const;
    /// The record key `index` points to (shared; do not change it); null outside.
    const KFCurveKeyAttr* KeyGetAttr(int index) const;
    /// Keys including the repetitions of both extrapolations.
    int KeyGetCountAll() const;
    bool KeyIsRightWeighted(int index) const;
    bool KeyIsLeftWeighted(int index) const;
    float KeyGetRightWeight(int index) const;
    float KeyGetLeftWeight(int index) const;
    bool KeyHasRightVelocity(int index) const;
    bool KeyHasLeftVelocity(int index) const;
    float KeyGetRightVelocity(int index) const;
    float KeyGetLeftVelocity(int index) const;

    // ---- key-level edits (copy on write, one notification each) ------------

    /// Bits 8-14 become `mode`; unless `exactMode`, a Cubic key given Auto
    /// also gets GenericTimeIndependent.
    void KeySetTangentMode(int index, uint32_t mode, bool exactMode = false);
    /// Bits 1-3 become `interpolation` (a key turned Cubic starts with weights
    /// 1/3 and no velocity); nothing, and no notification, when they already are.
    void KeySetInterpolation(int index, uint32_t interpolation);
    /// Bit 0x100 takes `mode`'s bit 0x100; nothing when it already has it.
    void KeySetConstantMode(int index, uint32_t mode);
    /// Sets or clears the Break bit 0x800; nothing when it already is so.
    void KeySetBreak(int index, bool on);
    void KeySetWeightedMode(int index, uint32_t bits, uint32_t mask = kKFCurveWeightedAll);
    void KeySetVelocityMode(int index, uint32_t bits, uint32_t mask = kKFCurveVelocityAll);
    void KeySetDataValue(int index, int column, float value);
    void KeySetDataFloat(int index, int word, float value);
    void KeySetSelected(int index, bool on);
    /// Replaces the tag bits 0x300000.
    void KeySetTags(int index, uint32_t tags);
    void KeySetValue(int index, float value);
    void KeyIncValue(int index, float delta);
    void KeyMultValue(int index, float factor);
    /// Writes the time without reordering: keeping the order is the caller's
    /// duty (KeyMove is the safe form).
    void KeySetTime(int index, FbxTime time);
    void KeyIncTime(int index, FbxTime delta);
    /// Multiplies the stored slopes of a Cubic User key, or only the
    /// next-left slope of a Cubic Auto key followed by a User key; a factor
    /// of 1 and other keys are left alone.
    void KeyMultDerivative(int index, float factor);

    /// Gives key `index` a copy of `attr`'s shape. At or beyond the count the
    /// curve grows to index + 1, the keys in between taking the default
    /// attribute. False when `attr` is null, the index negative or memory
    /// runs out (nothing changed then).
    bool KeyAttributeSet(int index, const KFCurveKeyShape* attr);
    /// Gives the key a record of its own; false when no memory can be had.
    bool KeyAttributeMakeUnique(int index);
    /// Lets equal neighbours in first+1 .. last+1 share one record.
    void KeyAttributeMerge(int first, int last);

    // ---- change notification ------------------------------------------------

    void NotifyChange(uint32_t flags, int index);
    /// Starts a modification block: callbacks wait for the outermost end.
    bool KeyModifyBegin();
    /// Ends a block; the outermost end merges equal neighbours, clears the
    /// cache and delivers the pending changes.
    bool KeyModifyEnd();
    /// Returns the previous state; turning delivery on delivers pending changes.
    bool CallbackEnable(bool on);
    bool CallbackAdd(KFCurveCallback function, void* userData);
    /// Removes the last registration of this pair; false when there is none.
    bool CallbackRemove(KFCurveCallback function, void* userData);
    const KFCurveChangeRecord& GetPendingChange() const { return mPending; }

    // ---- evaluation cache ---------------------------------------------------

    void CacheReset() const;
    void CacheSet(FbxTime time, float value) const;
    bool CacheIsValid() const { return mCacheTime != kKFCurveNoTime; }
    float CacheGetValue() const { return mCacheValue; }
    FbxTime CacheGetTime() const { return mCacheTime; }

    // ---- selection ------------------------------------------------------------

    void KeySelectAll();
    void KeyUnselectAll();
    void KeyClearTags();

    // ---- memory -------------------------------------------------------------

    /// Makes room for `count` keys (nothing while locked); with `clearKeys`
    /// the keys are released first. False when memory runs out.
    bool ResizeKeyBuffer(int count, bool clearKeys = false);
    /// Returns blocks past the last key and an oversized table; merges.
    void KeyShrink();
    /// Removes every key and frees the buffer.
    void KeyClear();
    bool IsKeyBufferConsistent() const;
    int GetKeyCapacity() const { return mCapacity; }
    int GetLastBlock() const { return mLastBlock; }

    // ---- queries --------------------------------------------------------------

    /// True when a key after the first is Cubic, exactly Auto, with both biases 0.
    bool HasFlatAutoKey() const;
    /// Mean step between keys; with fewer than two keys the mean and minimum
    /// are the no-time value and the maximum is 0.
    FbxTime GetKeySpacing(FbxTime& minimum, FbxTime& maximum) const;
    /// 0: mixed interpolations; 1: one kind with uneven steps (or < 2 keys); 2: regular.
    int IsRegular(FbxTime& firstTime, FbxTime& step) const;
    /// Appends the index of every key in first .. last whose value is in [minimum, maximum].
    void KeyFindInValueRange(FbxArray<int>& indices, int first, int last, float minimum, float maximum) const;
    /// Maps an index over the keys with their repetitions to a key index and a region.
    int KeyMapExtendedIndex(int extended, int& region) const;

    // ---- evaluation -----------------------------------------------------------

    /// Fractional key index of `time`: -1 without keys, -0.5 before the first
    /// key, count - 0.5 after the last. `hint` (or the curve's own hint when
    /// null) starts the search and receives the key found.
    double KeyFind(FbxTime time, int* hint = nullptr) const;
    double KeyFindWithExtrapolation(FbxTime time, int* hint = nullptr) const;
    /// The value at a time, extrapolation included.
    float Evaluate(FbxTime time, int* hint = nullptr) const;
    float EvaluateCached(FbxTime time, int* hint = nullptr) const;
    /// The value at a fractional key index (clamped to the keys).
    float EvaluateIndex(double index) const;
    float KeyGetRightDerivative(int index) const;
    float KeyGetLeftDerivative(int index) const;
    float EvaluateLeftDerivative(FbxTime time, int* hint = nullptr) const;
    float EvaluateRightDerivative(FbxTime time, int* hint = nullptr) const;
    float KeyGetRightBezierTangent(int index) const;
    float KeyGetLeftBezierTangent(int index) const;
    float KeyGetRightAutoBias(int index, bool applyClamp = false) const;
    float KeyGetLeftAutoBias(int index, bool applyClamp = false) const;
    KFCurveTangentInfo KeyGetRightTangentInfo(int index) const;
    KFCurveTangentInfo KeyGetLeftTangentInfo(int index) const;
    bool KeyIsAutoFlat(int index) const;
    /// Slope of an Auto side with a bias in percent, and the inverse.
    float AutoSlopeRight(int index, float bias) const;
    float AutoSlopeLeft(int index, float bias) const;
    float AutoBiasRight(int index, float slope) const;
    float AutoBiasLeft(int index, float slope) const;
    /// Local extrema strictly inside segment index..index+1: their number
    /// (0-2), times in increasing order and values. Either output may be null.
    int SegmentExtrema(int index, FbxTime* times, float* values) const;
    int SegmentExtremaTimes(int index, FbxTime* times) const { return SegmentExtrema(index, times, nullptr); }
    int SegmentExtremaValues(int index, float* values) const { return SegmentExtrema(index, nullptr, values); }

    // ---- adding and setting keys ------------------------------------------

    /// Adds `key` at `time` (replacing a key already there); the index, or -1
    /// when memory runs out.
    int KeyAdd(FbxTime time, const KFCurveKey& key, int* hint = nullptr);
    /// Adds a Cubic Auto key with the curve's value at that time.
    int KeyAdd(FbxTime time, int* hint = nullptr);
    /// Adds a key sharing `source`'s key record and taking its value.
    int KeyAddFromCurve(FbxTime time, KFCurve* source, int sourceIndex, int* hint = nullptr);
    /// Appends a copy of a source key after the last key; -1 when a key sits at or after `time`.
    int KeyAppendFromCurve(FbxTime time, KFCurve* source, int sourceIndex);
    /// Appends a default key without notification; -1 when a key sits at or after `time`.
    int KeyAppendFast(FbxTime time, float value);
    /// Rewrites key `index` (or appends at index == count); false when the
    /// time would break the order or the index lies beyond the count.
    bool KeySet(int index, const KFCurveKey& key);
    bool KeySetFromCurve(int index, KFCurve* source, int sourceIndex);
    /// Inserts a key keeping the curve's shape; the index of the key at `time`.
    int KeyInsert(FbxTime time, int* hint = nullptr);
    /// Inserts or updates a key at `time` (kKFCurveNoTime: the cached time)
    /// keeping the curve's shape. `behaviour` is 0, 0x100000, 0x200000 or
    /// 0x400000. Returns the key's index, or -1.
    int KeyInsertAt(int* hint, uint32_t interpolation, uint32_t tangentMode, uint32_t behaviour,
                    bool resetExisting, FbxTime time = kKFCurveNoTime);

    // ---- removing and moving keys -----------------------------------------

    bool KeyRemove(int index);
    /// Removes keys start .. end (start > end removes nothing).
    bool KeyRemove(int start, int end);
    bool KeyRemoveTimeRange(FbxTime start, FbxTime stop, bool inclusive = true);
    /// Moves a key, keeping the minimum spacing from its neighbours; the new index.
    int KeyMove(int index, FbxTime time);
    bool KeyOffset(bool selectedOnly, FbxTime timeOffset, float valueOffset);

    // ---- copying between curves ---------------------------------------------

    /// Copies the default value, optionally the keys (sharing records),
    /// colour, user word, cache and extrapolation. False when memory runs out.
    bool CopyFrom(const KFCurve* source, bool withKeys = true);
    /// A new curve (KFCurveDestroy frees it); null when memory runs out.
    KFCurve* Clone(FbxTime start = kKFCurveUnboundedStart, FbxTime stop = kKFCurveUnboundedStop) const;
    /// Replaces the keys by `count` entries from the caller's table of 64-key
    /// blocks, restoring shared records. Returns the number of keys set.
    int KeyBlockSet(const KFCurveKeyEntry* const* blocks, int count);
    /// Merges the source's keys shifted by `timeOffset`.
    bool KeyMergeCurve(KFCurve* source, FbxTime timeOffset, const KFCurveTangentInfo* junctionInfo = nullptr);
    /// Replaces the keys of a span by the source's keys of that span; false
    /// when a key could not be added (memory ran out: the span is incomplete).
    bool Replace(KFCurve* source, FbxTime start, FbxTime stop, bool useExactSpan = false,
                 bool keepEndsWhenEmpty = false, FbxTime timeOffset = FbxTime(0));
    /// Replace, with the added keys offset (or mirrored about the offset) and
    /// the keys after the span offset by a second amount.
    bool ReplaceWithOffset(KFCurve* source, FbxTime start, FbxTime stop, float valueOffset, bool mirror,
                           float secondOffset, bool secondMirror, bool useExactSpan = false,
                           bool keepEndsWhenEmpty = false, FbxTime timeOffset = FbxTime(0));
    /// Replace, with the added values scaled from f0 at the start to f1 at the stop.
    bool ReplaceScaled(KFCurve* source, FbxTime start, FbxTime stop, float f0, float f1,
                       bool useExactSpan = false, bool keepEndsWhenEmpty = false,
                       FbxTime timeOffset = FbxTime(0));

    // ---- all or selected keys -------------------------------------------------

    bool KeySetValueAll(bool selectedOnly, float value);
    bool KeyScaleValue(bool selectedOnly, float factor);
    bool KeyScaleValueAndTangent(bool selectedOnly, float factor);
    bool KeyScaleTangent(bool selectedOnly, float factor);
    /// Gives every key (or every selected key) whose interpolation differs
    /// the new interpolation on a record of its own with both slope words
    /// cleared, keeping its right slope and its next key's left slope as the
    /// new shape can hold them. False, with nothing changed, when memory runs out.
    bool KeySetInterpolationAll(bool selectedOnly, uint32_t interpolation);
    /// The same walk for the tangent mode (bits 8-14; an Auto mode given to
    /// a Cubic key also gets GenericTimeIndependent), for every key whose
    /// 0xF00 bits differ from `mode`.
    bool KeySetTangentModeAll(bool selectedOnly, uint32_t mode);

    // ---- tangents, weights and velocities ---------------------------------

    void KeySetRightDerivative(int index, float derivative);
    void KeySetLeftDerivative(int index, float derivative);
    void KeySetRightAutoBias(int index, float bias);
    void KeySetLeftAutoBias(int index, float bias);
    void KeySetRightTangentInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative = false);
    void KeySetLeftTangentInfo(int index, const KFCurveTangentInfo& info, bool forceDerivative = false);
    void KeyMultBothDerivatives(int index, float factor);
    void KeyIncRightDerivative(int index, float delta);
    void KeyIncLeftDerivative(int index, float delta);
    void KeySetRightBezierTangent(int index, float value);
    void KeySetLeftBezierTangent(int index, float value);
    void KeySetRightWeighted(int index, bool on);
    void KeySetLeftWeighted(int index, bool on);
    void KeySetRightWeight(int index, float weight, bool adjustTangent = false);
    void KeySetLeftWeight(int index, float weight, bool adjustTangent = false);
    void KeySetRightVelocityMode(int index, bool on);
    void KeySetLeftVelocityMode(int index, bool on);
    void KeySetRightVelocity(int index, float velocity);
    void KeySetLeftVelocity(int index, float velocity);

private:
    struct ClampSides {
        bool mLeft = false;
        bool mRight = false;
    };

    void SetFlag(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    bool Valid(int index) const { return index >= 0 && index < mKeyCount; }
    KFCurveKeyEntry& Entry(int index) const {
        return mBlocks[index / kKFCurveKeyBlockCount][index % kKFCurveKeyBlockCount];
    }
    uint32_t Flags(int index) const { return Entry(index).mAttr ? Entry(index).mAttr->mFlags : 0u; }
    float Word(int index, int word) const {
        return Entry(index).mAttr ? Entry(index).mAttr->GetDataFloat(word) : 0.0f;
    }
    /// A copy of key `index`'s shape (zero when it has no record).
    KFCurveKeyShape ShapeOfKey(int index) const;
    void DeliverPending();
    /// The key's record made unique (copy on write); null when no memory.
    KFCurveKeyAttr* UniqueAttr(int index);
    /// Stores a weight in data word `word` (2 right, 3 left) of key `index`,
    /// through the key's own record when the tangent is to be kept.
    void StoreWeight(int index, int word, float weight, bool adjustTangent);
    /// Stores a new shape for key `index` when it differs; notifies `change`.
    bool StoreShape(int index, const KFCurveKeyShape& shape, uint32_t change);
    void ReleaseKeyAttrs(int first, int end);
    void FreeBuffer();
    bool GrowBuffer(int count);
    /// Puts a key at `index`, moving the later keys up; `attr` carries the
    /// key's reference. The buffer must already hold one more key.
    void PlaceEntry(int index, FbxTime time, float value, KFCurveKeyAttr* attr);
    /// Closes the gap of `count` released keys at `index`.
    void CloseGap(int index, int count);
    /// Gives the blocks lying wholly inside the released keys `start` to
    /// `end` back to the pool and closes the block table over them; answers
    /// how many keys went with them (the keys after them now sit that much
    /// lower, and the count is that much smaller).
    int DropInnerBlocks(int start, int end);
    /// The walk of KeySetInterpolationAll and KeySetTangentModeAll: `edit`
    /// reshapes the record of each key it accepts (false: the key is left).
    /// False, with nothing changed, when the slopes cannot be saved.
    template <typename Edit>
    bool ReshapeKeepingSlopes(bool selectedOnly, Edit edit);

    // evaluation helpers
    double Seconds(int from, int to) const;
    float Lp(int k) const;
    float Rn(int k) const;
    float Ch(int k) const;
    ClampSides Clamp(int k) const;
    float ProgressiveSlope(int k) const;
    float TcbLeft(int k, float tension, float continuity, float bias) const;
    float AutoBias(int k, float slope, bool right) const;
    void SegmentControl(int f, double& p0, double& p1, double& p2, double& p3) const;

    // editing helpers
    struct ReplaceOptions;
    int InsertAtValue(int* hint, uint32_t interpolation, uint32_t tangentMode, uint32_t behaviour,
                      bool resetExisting, FbxTime time, float value);
    void TcbRefit(int k, float left, float right);
    bool ReplaceImpl(KFCurve* source, FbxTime start, FbxTime stop, bool useExactSpan, bool keepEndsWhenEmpty,
                     FbxTime timeOffset, const ReplaceOptions& options);

    float mColor[3];
    float mValue;
    uint32_t mChangeCounter;
    uint32_t mFlags;
    int mMergeThreshold;
    int mModifyDepth;
    KFCurveKeyEntry** mBlocks;
    int mKeyCount;
    int mCapacity;
    int mLastBlock;
    int mPreExtrapolation;
    int mPreCount;
    int mPostExtrapolation;
    int mPostCount;
    int mUserWord;
    mutable int mSearchHint;
    mutable FbxTime mCacheTime;
    mutable float mCacheValue;
    KFCurveChangeRecord mPending;
    FbxArray<KFCurveCallback> mCallbacks;
    FbxArray<void*> mCallbackData;
};

/// A new empty curve from the allocation handlers; null when no memory.
KFCurve* KFCurveCreate();
/// Destroys and frees a curve from KFCurveCreate; null is ignored.
void KFCurveDestroy(KFCurve* curve);

/// Solves the time profile of a weighted cubic segment (control values 0,
/// rightWeight, 1 - leftWeight, 1) for the Bezier parameter whose time is
/// `target` (0-1), by a bounded secant search in single precision.
float KFCurveSolveWeightedTime(float target, float rightWeight, float leftWeight);

}  // namespace orvan
