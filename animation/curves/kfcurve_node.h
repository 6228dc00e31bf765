#pragma once

#include <cstdint>

#include "animation/curves/kfcurve.h"
#include "core/fbx_array.h"
#include "core/fbx_string.h"
#include "core/fbx_time.h"
#include "core/quaternion.h"

namespace orvan {

class FbxAffineMatrix;
class KFCurveNode;
class KFCurveNodeDataType;
struct KFCurveNodeCacheSnapshot;

/// How a Rotation node interpolates its orientation between keys.
enum KFCurveNodeQuaternionMode : uint16_t {
    kKFCurveNodeQuaternionOff = 0,
    kKFCurveNodeQuaternionKeyTangents = 1,
    kKFCurveNodeQuaternionSlerp = 2,
    kKFCurveNodeQuaternionCubic = 3,
    kKFCurveNodeQuaternionTangentDependent = 4,
};

/// Bits of a curve node's flags. 0x01, 0x10 and 0x20 mean nothing to the
/// engine: they are kept for the node's users.
enum KFCurveNodeFlag : uint32_t {
    kKFCurveNodeFlag01 = 0x01u,
    kKFCurveNodeTagged = 0x02u,
    kKFCurveNodeChildrenNotOwned = 0x08u,
    kKFCurveNodeFlag10 = 0x10u,
    kKFCurveNodeFlag20 = 0x20u,
    kKFCurveNodeLayersEnabled = 0x40u,
    kKFCurveNodeCacheAnyTime = 0x80u,
};

/// How a node's values combine with those of its later layers ("LayerType").
enum KFCurveNodeLayerType : int {
    kKFCurveNodeLayerNone = 0,
    kKFCurveNodeLayerAdditive = 1,
    kKFCurveNodeLayerRotation = 2,
    kKFCurveNodeLayerScaling = 3,
    kKFCurveNodeLayerQuaternion = 4,
};

enum KFCurveNodeCandidateState : int {
    kKFCurveNodeCandidateNone = 1,
    kKFCurveNodeCandidateSet = 2,
    kKFCurveNodeCandidateDistributed = 3,
};

enum KFCurveNodeCacheState : int {
    kKFCurveNodeCacheInvalid = 1,
    kKFCurveNodeCacheValid = 2,
};

/// Change bits delivered to a node's callbacks.
enum KFCurveNodeChange : uint32_t {
    kKFCurveNodeChangeTag = 1u,
    kKFCurveNodeChangeDestroy = 2u,
    kKFCurveNodeChangeCurve = 4u,
    kKFCurveNodeChangeTimeWarp = 8u,
    kKFCurveNodeChangeLayer = 16u,
};

/// Name, user name and data type shared by a node and its instance copies;
/// destroyed when the last node lets it go.
struct KFCurveNodeIdentity {
    FbxString mName;
    FbxString mUserName;
    const KFCurveNodeDataType* mDataType;
    int32_t mRefCount;
};

struct KFCurveNodeChangeRecord;

/// A change callback: the node, its change record, the registered user data.
using KFCurveNodeCallback = void (*)(KFCurveNode* node, KFCurveNodeChangeRecord* record, void* userData);

/// Pending changes and the callbacks of one node, created on first use.
struct KFCurveNodeChangeRecord {
    uint32_t mPendingFlags = 0;
    int mPendingCount = 0;
    FbxArray<KFCurveNodeCallback> mCallbacks;
    FbxArray<void*> mUserData;
    bool mImmediate = true;
};

/// A tree of engine curves that mirrors the value it animates (a "Lcl
/// Rotation" node with channels X, Y, Z, each owning a curve), with a chain
/// of per-layer copies, an optional time warp, a value cache and change
/// callbacks. A node owns its children (unless ChildrenNotOwned), its curve
/// and its next layer node; a time-warp node is shared and reference
/// counted. Nodes come from KFCurveNodeCreate... and go with
/// KFCurveNodeDestroy; they are used by one thread at a time.
class KFCurveNode {
public:
    /// A node with a new identity. When the identity cannot be allocated the
    /// node has none (KFCurveNodeCreate then gives null).
    KFCurveNode(const char* name, const char* userName, const KFCurveNodeDataType* dataType,
                int layerType = kKFCurveNodeLayerNone, int layerId = 0);
    /// An instance copy: shares the source's identity and refers to the
    /// source; has no children, curve, time warp or layers of its own.
    explicit KFCurveNode(const KFCurveNode& source);
    KFCurveNode& operator=(const KFCurveNode&) = delete;
    /// Notifies change 2, then destroys the children it owns, its curve and
    /// its next layer, lets go of its time warp and leaves its parent.
    virtual ~KFCurveNode();

    // ---- children ------------------------------------------------------------

    /// Destroys (or, with ChildrenNotOwned, only removes) every child, the
    /// curve and the next layer, and lets go of the time warp.
    virtual void Clear();
    /// Appends `child`; -1 for null or when the array cannot grow.
    [[nodiscard]] virtual int Add(KFCurveNode* child);
    /// Detaches child `index` without destroying it; a bad index changes nothing.
    virtual void Remove(int index);
    /// Detaches and destroys child `index`.
    virtual void Delete(int index);
    virtual int GetCount() const;
    virtual KFCurveNode* Get(int index) const;
    virtual bool IsChild(const KFCurveNode* node, bool recursive = false) const;
    /// The first child of exactly this data type, or null.
    virtual KFCurveNode* FindByDataType(const KFCurveNodeDataType* dataType) const;
    virtual int IndexOf(const KFCurveNode* node) const;
    /// Index of the first child whose name equals `name` ignoring ASCII case; -1.
    virtual int IndexOfName(const char* name) const;
    virtual void SetParent(KFCurveNode* parent);
    virtual KFCurveNode* GetParent() const;
    /// Inserts before the first child whose name is not below the child's
    /// (ignoring case); the parent is not set. -1 for null or no memory.
    virtual int AddSorted(KFCurveNode* child);

    /// Detaches the first entry equal to `node` and destroys the node.
    void DeleteChild(KFCurveNode* node);
    /// The child named `name`, created (no data type, layer 0) when absent;
    /// with `withCurve` a child without a curve receives one. Null when
    /// memory runs out.
    KFCurveNode* FindOrCreateChild(const char* name, bool withCurve = true);

    // ---- identity ------------------------------------------------------------

    const char* GetName() const;
    const char* GetUserName() const;
    void SetUserName(const char* name);
    const KFCurveNodeDataType* GetDataType() const;
    /// The data type's name; "" without one.
    const char* GetDataTypeName() const;
    KFCurveNodeIdentity* GetIdentity() const { return mIdentity; }
    /// Shares `identity` (null lets the current one go).
    void SetIdentity(KFCurveNodeIdentity* identity);
    /// Takes `node`'s identity and refers to it; child i refers to node's child i.
    void SetReference(KFCurveNode* node);
    KFCurveNode* GetReference() const { return mReference; }
    /// Links to `node` (this node itself stores no link); with `recursive`
    /// child i links to node's child i.
    void SetLink(KFCurveNode* node, bool recursive = false);
    KFCurveNode* GetLink() const { return mLink; }
    /// The node at the end of the link chain (this node without a link).
    KFCurveNode* GetLinkEnd();

    // ---- search --------------------------------------------------------------

    /// Depth-first search by name ignoring case; "T", "R" and "S" also match
    /// the "Lcl Translation", "Lcl Rotation" and "Lcl Scaling" data types.
    KFCurveNode* FindRecursive(const char* name) const;
    KFCurveNode* FindByDataTypeRecursive(const KFCurveNodeDataType* dataType) const;
    /// The curves of the translation, rotation and scaling channels X, Y and
    /// Z; true only when all nine exist. Each output is an array of three.
    bool GetTRSCurves(KFCurve** translation, KFCurve** rotation, KFCurve** scaling) const;
    bool AllLeavesHaveCurves() const;

    // ---- curve, time warp and links --------------------------------------

    KFCurve* GetCurve() const { return mCurve; }
    /// Stores `curve` (owned) and notifies change 4. The old curve is
    /// destroyed with `destroyOld` (null returned), else handed back. The
    /// same curve changes nothing and gives null.
    KFCurve* SetCurve(KFCurve* curve, bool destroyOld = true);
    void ReplaceCurve(KFCurve* curve) { SetCurve(curve, true); }
    KFCurveNode* GetTimeWarp() const { return mTimeWarp; }
    /// Shares `node` as the time warp and lets go of the old one. False, with
    /// nothing changed, when evaluating `node` would come back to this node.
    bool SetTimeWarp(KFCurveNode* node);
    /// Drops the link to the time warp without giving up this node's hold on
    /// it, so a warp that others keep uncounted is never destroyed here; the
    /// holder that attached it stays responsible for it.
    void DetachTimeWarp();
    KFCurveNode* GetNextLayer() const { return mNextLayer; }
    /// Replaces the next layer (destroying the old one with `destroyOld`) and
    /// notifies change 16 on the base layer.
    void SetNextLayer(KFCurveNode* node, bool destroyOld = false);
    KFCurveNode* GetBaseLayer() const { return mBaseLayer; }
    void SetBaseLayer(KFCurveNode* node) { mBaseLayer = node; }
    /// The own curve's colour (three floats); null without a curve.
    const float* GetColor() const;
    void SetColor(const float* rgb);

    // ---- settings spread over the layer chain ----------------------------

    /// Stores the layer type; a three-child node turned Quaternion gets a
    /// child "W" with a curve (given `baseNode` as its base when one is
    /// passed), a four-child one turned Rotation loses child 3.
    void SetLayerType(int layerType, KFCurveNode* baseNode = nullptr);
    int GetLayerType() const { return mLayerType; }
    int GetLayerId() const { return mLayerId; }
    void SetRotationOrder(int order);
    int GetRotationOrder() const { return mRotationOrder; }
    void SetQuaternionMode(int mode);
    int GetQuaternionMode() const { return mQuaternionMode; }
    /// Sets or clears LayersEnabled here and in every descendant.
    void SetLayersEnabled(bool on);
    bool GetLayersEnabled() const { return (mFlags & kKFCurveNodeLayersEnabled) != 0; }
    /// `layerId` while layers are enabled, else 0.
    int ResolveLayerId(int layerId) const;

    // ---- flags, tags and locking -------------------------------------------

    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    bool GetFlag(uint32_t bit) const { return (mFlags & bit) != 0; }
    void SetFlag(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    bool GetChildrenNotOwned() const { return GetFlag(kKFCurveNodeChildrenNotOwned); }
    void SetChildrenNotOwned(bool on) { SetFlag(kKFCurveNodeChildrenNotOwned, on); }
    bool GetCacheAnyTime() const { return GetFlag(kKFCurveNodeCacheAnyTime); }
    void SetCacheAnyTime(bool on) { SetFlag(kKFCurveNodeCacheAnyTime, on); }
    /// Sets or clears Tagged on this node (index -1) or on child `index`,
    /// with `recursive` on the children too, with `withLayers` on the later
    /// layers first; notifies change 1.
    void SetTagged(bool on, bool recursive = false, bool withLayers = false, int index = -1);
    bool IsTagged() const { return GetFlag(kKFCurveNodeTagged); }
    bool IsTaggedWithCurve() const { return IsTagged() && mCurve; }
    /// Lock and Unlock count on this node, its later layers and all their children.
    void Lock();
    void Unlock();
    bool IsLocked() const { return mLockCounter != 0; }

    /// Extrapolation of the own curve: false without a curve, or when
    /// `respectLock` is set and the node is locked.
    bool SetPreExtrapolation(int mode, bool respectLock = false);
    bool SetPreExtrapolationCount(int count, bool respectLock = false);
    bool SetPostExtrapolation(int mode, bool respectLock = false);
    bool SetPostExtrapolationCount(int count, bool respectLock = false);

    // ---- notification --------------------------------------------------------

    /// Records `bits`; with immediate notification the callbacks run, last
    /// registered first. Nothing without a callback record.
    void NotifyChange(uint32_t bits);
    void SetImmediateNotification(bool on);
    bool IsImmediateNotification() const;
    void ClearPendingChanges();
    /// False when memory runs out (nothing registered then).
    bool AddCallback(KFCurveNodeCallback function, void* userData);
    /// Removes the last registration of the pair; a record without any
    /// callback is freed instead.
    void RemoveCallback(KFCurveNodeCallback function, void* userData);
    int GetChangeCount() const { return static_cast<int>(mChangeCounter); }
    const KFCurveNodeChangeRecord* GetChangeRecord() const { return mChangeRecord; }

    // ---- statistics ----------------------------------------------------------

    int SumCurveChangeCounters() const;
    int SumCurveValueChangeCounters() const;
    /// True when some curve of the tree has evenly spaced keys, no farther
    /// apart than `period`, and a flat auto key.
    bool HasRegularFlatAutoKeys(FbxTime period) const;

    // ---- evaluation (values are written depth-first: own curve, children) --

    /// The values at `time` through the time warp and the layer chain; the
    /// position after the last value written. `hint` may be null.
    double* Evaluate(double* values, FbxTime time, int* hint = nullptr, bool useCaches = false);
    double* EvaluateCached(double* values, FbxTime time, int* hint = nullptr) {
        return Evaluate(values, time, hint, true);
    }
    /// Every curve of the tree on its own: no warp, layers or quaternions.
    double* EvaluateCurves(double* values, FbxTime time, int* hint = nullptr) const;
    /// The values of the one layer `layerId`; nothing when no node has it.
    double* EvaluateLayer(double* values, FbxTime time, int layerId, int* hint = nullptr);
    double* EvaluateLayerCached(double* values, FbxTime time, int layerId, int* hint = nullptr);
    /// The values that leave a value unchanged when combined by the layer type.
    double* GetIdentityValues(double* values) const;
    /// Invalidates the caches of layer `layerId` (with `followingLayers`
    /// also of every later layer), children included. Always true.
    bool ResetCaches(int layerId = 0, bool followingLayers = true);
    /// The cached values when the cache is valid; nothing otherwise.
    double* GetCachedValues(double* values) const;

    bool IsCacheValid() const { return mCacheState == kKFCurveNodeCacheValid; }
    /// The cached time and the first four cached values.
    void GetCache(FbxTime& time, double* values) const;
    FbxTime GetCacheTime() const { return mCacheTime; }
    void SetCacheTime(FbxTime time) { mCacheTime = time; }
    /// Address of the cached values: at least GetCacheCapacity() doubles.
    double* GetCacheValues() { return CacheData(); }
    /// Copies four doubles into the cache.
    void SetCacheValues(const double* values);
    int GetCacheCapacity() const { return mCacheCapacity; }
    int GetCacheState() const { return mCacheState; }
    void SetCacheState(int state) { mCacheState = state; }
    int GetCandidateState() const { return mCandidateState; }
    void SetCandidateState(int state) { mCandidateState = state; }

    // ---- layer chain -----------------------------------------------------------

    KFCurveNode* FindLayer(int layerId);
    KFCurveNode* FindLayerFrom(int layerId);
    /// The node after which a layer `layerId` belongs; null for 0.
    KFCurveNode* FindLayerInsertPoint(int layerId);
    KFCurveNode* GetLayer(int layerId, bool create = false);
    /// A new next layer: a clone with empty curves holding the identity
    /// values of the layer type. Null without LayersEnabled or memory.
    [[nodiscard]] KFCurveNode* CreateLayer(int layerId, bool destroyOld = false);
    /// Creates layer `layerId` in its place in the chain when it is missing.
    void EnsureLayer(int layerId);
    /// The layer `layerId` (created when missing) holding a copy of
    /// `source`; null when it cannot be had or the copy ran out of memory.
    KFCurveNode* CopyToLayer(int layerId, KFCurveNode* source);
    /// Unlinks layer `layerId` (never 0); destroyed with `destroy` (null
    /// returned), else handed back.
    KFCurveNode* RemoveLayer(int layerId, bool destroy = true);
    /// Makes this node's later layers match `source`'s, layer by layer.
    /// False when memory ran out on the way (the chain may then be short).
    bool CopyLayers(KFCurveNode* source, bool steal = false);

    // ---- keys across the tree ----------------------------------------------

    int KeyGetCount(bool withLayers = false) const;
    int KeyGetCountOfChild(int index) const;
    void GetKeyStats(int& curves, int& keys, int& minimum, int& maximum) const;
    /// 2 when every curve selected by `mask` has a key at `time` (within
    /// `tolerance` key indices) with a value in [lowest, highest], 1 when
    /// some have, 0 when none has.
    int CountKeysAt(FbxTime time, int* hint = nullptr, const uint8_t* mask = nullptr, double tolerance = 0.0,
                    double lowest = -1.7976931348623157e308, double highest = 1.7976931348623157e308) const;
    /// Minus infinite when no selected curve has a key.
    FbxTime GetFirstKeyTime(const uint8_t* mask = nullptr, bool withLayers = false) const;
    /// Infinite when no selected curve has a key.
    FbxTime GetLastKeyTime(const uint8_t* mask = nullptr, bool withLayers = false) const;
    /// Widens [start, stop] by the keys of every curve, layers included;
    /// false when there is no key.
    bool GetKeyInterval(FbxTime& start, FbxTime& stop) const;
    bool UnionKeyInterval(FbxTime& start, FbxTime& stop) const;
    void GetKeyIntervalOrNone(FbxTime& start, FbxTime& stop) const;
    /// The latest key time strictly before `time`; `time` when none.
    FbxTime GetPreviousKeyTime(FbxTime time, const uint8_t* mask = nullptr) const;
    /// The earliest key time strictly after `time`; `time` when none.
    FbxTime GetNextKeyTime(FbxTime time, const uint8_t* mask = nullptr, bool withLayers = false) const;

    /// Every curve gets a Cubic Auto key at `time` with the next value.
    const double* KeyAdd(FbxTime time, const double* values);
    /// Every curve appends a key with the next value when `time` is after
    /// its last key; with `continuity` a three-channel node keeps its angles
    /// next to those of its previous key.
    const double* KeyAppendFast(FbxTime time, const double* values, bool continuity = false);
    /// Removes the keys strictly between the two times.
    void KeyRemoveBetween(FbxTime start, FbxTime stop);
    bool DeleteKeysAt(FbxTime time, const uint8_t* mask = nullptr, double tolerance = 0.0);
    double* GetDefaultValues(double* values) const;
    const double* SetDefaultValues(const double* values);
    void CreateMissingCurves();
    /// Replaces the span of every curve by the matching curve of `source`;
    /// rotation channels keep their angles continuous, quaternion channels
    /// their lengths. False when `source` is null.
    bool Replace(KFCurveNode* source, FbxTime start, FbxTime stop, bool useExactSpan = false,
                 bool keepEndsWhenEmpty = false, FbxTime timeOffset = FbxTime(0));

    // ---- copying -------------------------------------------------------------

    /// Copies (or with `steal` takes) the source's curves, cache and layer
    /// type into this tree, child by child. False when memory ran out and
    /// some curve could not be copied.
    bool CopyFrom(KFCurveNode* source, bool steal = false);
    bool CopyFromWithLayers(KFCurveNode* source, bool steal = false);
    /// A new tree (instance copies with `instance`), with copies of the
    /// curves or new empty ones; `layerId` -1 keeps this node's. Layer
    /// chains are not cloned. Null when memory runs out.
    KFCurveNode* Clone(bool instance, bool copyCurves, bool emptyCurves, int layerId = -1);
    KFCurveNode* Copy(bool instance = false) { return Clone(instance, true, false, -1); }
    KFCurveNode* CopySpan(FbxTime start, FbxTime stop);
    KFCurveNode* CopySpanWithLayers(FbxTime start, FbxTime stop);

    // ---- quaternion interpolation of rotation nodes -------------------------

    /// Writes the X, Y and Z angles of the orientation interpolated in the
    /// quaternion mode, or each child on its own where it does not apply.
    /// Returns the position after the values (three past `values` when
    /// interpolated, even for a mode above 4, which writes nothing).
    double* EvaluateQuaternion(double* values, FbxTime time, int* hint = nullptr, bool useCaches = false);
    /// The orientations at tPrev, t0, t1 and tNext relative to the one at t0
    /// (which goes to `reference`), made sign-continuous.
    void GetKeyQuaternions(int i0, int i1, FbxTime tPrev, FbxTime t0, FbxTime t1, FbxTime tNext,
                           FbxQuaternion* quaternions, FbxAffineMatrix& reference) const;
    /// The absolute control quaternions of the segment holding `time`;
    /// false when the node is no interpolated rotation at that time.
    bool GetQuaternionControlPoints(FbxTime time, FbxQuaternion* quaternions) const;

    // ---- candidates (values wanted before they are keyed) ---------------------

    /// The values layer `layerId` must hold so that the whole chain combines
    /// to `global` at `time`, the other layers keeping theirs; called on the
    /// base node. Returns the position after the values written.
    double* LocalValueFromGlobal(double* values, const double* global, FbxTime time, int layerId,
                                 int* hint = nullptr);
    /// Stores `global` as the node's wanted result at `time`; channels without
    /// a key in any layer take their local value as default at once. Base
    /// nodes only (others read nothing). Returns the position after the values read.
    const double* CandidateSet(FbxTime time, const double* global, int layerId = 0);
    /// Writes per-curve candidates into layer `layerId`, inserting the layer
    /// in its place in the chain when it is missing. Returns the position
    /// after the values read.
    const double* CandidateSetLayer(FbxTime time, const double* values, int layerId = 0);
    /// Turns a stored global candidate into the local candidates of the layer.
    void DistributeCandidate(int layerId = 0);
    /// The candidate values of layer `layerId` and their time; the identity
    /// values and null when no node has the layer.
    double* CandidateGet(double* values, FbxTime& time, int layerId = 0);
    /// Each curve's cache value (own curve first, then the children depth
    /// first); `time` takes the first curve's cache time.
    double* GetCurveCaches(double* values, FbxTime& time) const;
    /// Keys the candidate of layer `layerId` at `time` (kKFCurveNoTime: the
    /// cached time) on the curves `mask` selects (null: all); keys nothing
    /// when there is no time at all. `index` receives the last key index
    /// written (-1 for none). `keySetting`, the caller's 64-bit setting of
    /// the request, is handed on to CandidateKeyCurves as it is. Always true.
    bool CandidateKey(int* index, int layerId, const uint8_t* mask, bool identityKey, uint32_t interpolation,
                      uint32_t tangentMode, uint32_t behaviour, bool resetExisting, FbxTime time = kKFCurveNoTime,
                      int64_t keySetting = 0);
    /// The curve-keying step of CandidateKey on the node of layer `layerId`.
    /// The curves' key insertion takes no 64-bit setting, so `keySetting`
    /// changes nothing here.
    void CandidateKeyCurves(int* index, int layerId, const uint8_t* mask, uint32_t interpolation,
                            uint32_t tangentMode, uint32_t behaviour, bool resetExisting,
                            FbxTime time = kKFCurveNoTime, int64_t keySetting = 0);
    /// Saves the caches of this node, its children and its later layers;
    /// false when memory ran out (the snapshot then holds what was saved).
    bool SaveCaches(KFCurveNodeCacheSnapshot* snapshot);
    /// Restores them; with `pruneLayers` a base node drops the later layers
    /// the snapshot does not hold.
    void RestoreCaches(const KFCurveNodeCacheSnapshot* snapshot, bool pruneLayers = false);

private:
    struct Segment;

    KFCurveNode* Base() { return mBaseLayer ? mBaseLayer : this; }
    double* CacheData() { return mCacheHeap ? mCacheHeap : mCacheInline; }
    const double* CacheData() const { return mCacheHeap ? mCacheHeap : mCacheInline; }
    void ReleaseIdentity();
    /// Makes room for `count` cached values; false when memory runs out.
    bool ReserveCache(int count);
    /// Values a cache hit writes: own curve, then three for Quaternion or one per child.
    int CachedValueCount() const;
    /// Copies the cached time, states and values of `source`.
    void CopyCacheFrom(const KFCurveNode& source);
    void StoreCache(FbxTime time, const double* values, int count);
    /// Most values one evaluation of this tree may write.
    int ValueCount() const;
    /// Number of curves in the tree (the values EvaluateCurves writes).
    int CurveCount() const;
    void ResetOwnCaches(int layerId, bool followingLayers);
    void LockTree(int delta);
    /// True when evaluating this node could evaluate `target`.
    bool Reaches(const KFCurveNode* target, int depth) const;
    /// Values one layer of this tree holds (four for a quaternion node).
    int LayerValueCount() const;
    /// The global time `time` seen through the time warp.
    FbxTime WarpedTime(FbxTime time, bool useCaches);
    /// CandidateSetLayer at an already warped time and resolved layer id.
    const double* CandidateSetLayerAt(FbxTime time, const double* values, int layer);
    /// Writes candidates into this layer node and its children.
    const double* SetLayerCurveCandidates(FbxTime time, const double* values);
    /// Keys the candidates of this layer node's curves.
    void KeyCurveCandidates(int* index, const uint8_t* mask, uint32_t interpolation, uint32_t tangentMode,
                            uint32_t behaviour, bool resetExisting, FbxTime time);
    bool SaveOwnCaches(KFCurveNodeCacheSnapshot* snapshot) const;
    void RestoreOwnCaches(const KFCurveNodeCacheSnapshot* snapshot);
    double* EvaluateLayerImpl(double* values, FbxTime time, int layerId, int* hint, bool cached);
    void CombineLater(double* values, int written, const double* later, int laterWritten) const;
    bool FindSegment(FbxTime time, int* hint, Segment& segment) const;
    bool KeyTangentControls(const Segment& segment, FbxQuaternion* points) const;
    FbxQuaternion RelativeQuaternion(const FbxVector4& euler, const FbxAffineMatrix& inverseReference) const;

    uint16_t mQuaternionMode;
    KFCurveNodeIdentity* mIdentity;
    uint32_t mFlags;
    int32_t mReferenceCount;
    FbxArray<KFCurveNode*> mChildren;
    KFCurve* mCurve;
    KFCurveNode* mTimeWarp;
    KFCurveNode* mNextLayer;
    KFCurveNode* mBaseLayer;
    KFCurveNode* mReference;
    KFCurveNode* mLink;
    KFCurveNode* mParent;
    int32_t mLayerType;
    int32_t mLayerId;
    uint32_t mChangeCounter;
    int32_t mRotationOrder;
    int32_t mCandidateState;
    int32_t mCacheState;
    // Four cached values live in the node; a node with more channels (a
    // matrix node has 16) moves them to a block sized to it.
    double mCacheInline[4];
    double* mCacheHeap;
    int32_t mCacheCapacity;
    FbxTime mCacheTime;
    KFCurveNodeChangeRecord* mChangeRecord;
    int32_t mLockCounter;
};

/// The saved caches of one node: its states, cached values and time, its
/// curve's cache and default value, one snapshot per child (any number, so
/// that nodes of many channels are saved whole) and the next layer's.
struct KFCurveNodeCacheSnapshot {
    int32_t mCandidateState = kKFCurveNodeCandidateNone;
    int32_t mCacheState = kKFCurveNodeCacheInvalid;
    FbxArray<double> mValues;
    FbxTime mCacheTime = kKFCurveNoTime;
    bool mHasCurve = false;
    double mCurveCacheValue = 0.0;
    float mCurveDefault = 0.0f;
    FbxTime mCurveCacheTime = kKFCurveNoTime;
    FbxArray<KFCurveNodeCacheSnapshot*> mChildren;
    KFCurveNodeCacheSnapshot* mNextLayer = nullptr;
    int32_t mLayerId = 0;

    KFCurveNodeCacheSnapshot() = default;
    ~KFCurveNodeCacheSnapshot();
    KFCurveNodeCacheSnapshot(const KFCurveNodeCacheSnapshot&) = delete;
    KFCurveNodeCacheSnapshot& operator=(const KFCurveNodeCacheSnapshot&) = delete;
    /// Frees the child and next-layer snapshots.
    void Clear();
};

/// An empty snapshot; null when memory runs out.
KFCurveNodeCacheSnapshot* KFCurveNodeCacheSnapshotCreate();
/// Frees a snapshot with its child and next-layer snapshots; null is ignored.
void KFCurveNodeCacheSnapshotDestroy(KFCurveNodeCacheSnapshot* snapshot);

/// A new node whose user name is `name` (empty for the "TimeWarp" data
/// type); null when memory runs out.
KFCurveNode* KFCurveNodeCreate(const char* name, const KFCurveNodeDataType* dataType,
                               int layerType = kKFCurveNodeLayerNone, int layerId = 0);
/// The data type is looked up by name (null when unknown).
KFCurveNode* KFCurveNodeCreateFromTypeName(const char* name, const char* userName, const char* dataTypeName,
                                           int layerType = kKFCurveNodeLayerNone, int layerId = 0);
/// A node for `dataType` with one child per channel ("X", "Y", "Z", then
/// " ") when it has more than one, and the layer type that suits it.
KFCurveNode* KFCurveNodeCreateFromDataType(const KFCurveNodeDataType* dataType, const char* name);
/// An instance copy of `source`; null for a null source or no memory.
KFCurveNode* KFCurveNodeCreateCopy(const KFCurveNode* source);
/// Destroys and frees a node; null is ignored.
void KFCurveNodeDestroy(KFCurveNode* node);

/// Spherical linear interpolation from `a` (t = 0) to `b` (t = 1) along the
/// shorter arc.
void KFCurveNodeSlerp(FbxQuaternion& out, double t, const FbxQuaternion& a, const FbxQuaternion& b);
/// 2 (a · b) b - a: `a` reflected through `b`.
void KFCurveNodeQuaternionDouble(FbxQuaternion& out, const FbxQuaternion& a, const FbxQuaternion& b);
/// The inner control point next to `key` of a spherical cubic through
/// `previous`, `key` and `neighbour`.
void KFCurveNodeQuaternionControlPoint(FbxQuaternion& out, const FbxQuaternion& neighbour,
                                       const FbxQuaternion& previous, const FbxQuaternion& key, bool first);
/// The spherical Bezier of q0, c1, c2, q1 at t by repeated slerps.
void KFCurveNodeSphericalBezier(FbxQuaternion& out, const FbxQuaternion& q0, const FbxQuaternion& c1, double t,
                                const FbxQuaternion& c2, const FbxQuaternion& q1);

}  // namespace orvan
