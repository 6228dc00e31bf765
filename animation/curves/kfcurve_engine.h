#pragma once

#include <cstddef>
#include <cstdint>

#include "animation/curves/kfcurve_key.h"
#include "core/fbx_array.h"
#include "core/pointer_map.h"

namespace orvan {

class KFCurveNode;

/// Fixed-size allocator of key attribute records: keeps the records given
/// back for reuse and frees them when it is destroyed. Records still in use
/// when the pool goes stay valid; they are freed directly when released later.
class KFCurveKeyAttrPool {
public:
    KFCurveKeyAttrPool() = default;
    ~KFCurveKeyAttrPool();
    KFCurveKeyAttrPool(const KFCurveKeyAttrPool&) = delete;
    KFCurveKeyAttrPool& operator=(const KFCurveKeyAttrPool&) = delete;

    /// A zeroed record; null when no memory can be had.
    KFCurveKeyAttr* Allocate();
    /// Takes a record back for reuse (frees it when the free list cannot grow).
    void Release(KFCurveKeyAttr* record);
    int GetFreeCount() const { return mFree.GetCount(); }

private:
    FbxArray<KFCurveKeyAttr*> mFree;
};

/// Pool of zeroed key blocks of one size that keeps a reserve of free blocks;
/// a request of another size is served and freed directly. Every byte handed
/// out is counted in the engine's block byte count.
class KFCurveKeyBlockPool {
public:
    KFCurveKeyBlockPool(size_t blockSize, int reserve);
    ~KFCurveKeyBlockPool();
    KFCurveKeyBlockPool(const KFCurveKeyBlockPool&) = delete;
    KFCurveKeyBlockPool& operator=(const KFCurveKeyBlockPool&) = delete;

    /// Zeroed storage of `size` bytes; null when no memory can be had.
    void* Allocate(size_t size);
    /// Gives back storage of `size` bytes from Allocate; a block of the pool's
    /// size is zeroed and kept while fewer than the reserve are free.
    void Release(void* block, size_t size);
    /// Allocates or frees free blocks until `count` are kept; false when the
    /// reserve could not be filled (the blocks obtained are kept).
    bool SetReserve(int count);
    /// Frees every free block.
    void Clear();
    int GetFreeCount() const { return mFree.GetCount(); }
    size_t GetBlockSize() const { return mBlockSize; }

private:
    FbxArray<void*> mFree;
    size_t mBlockSize;
    int mReserve;
};

/// The engine's pools; null before the first KFCurveEngineInit and after the
/// last KFCurveEngineRelease.
KFCurveKeyAttrPool* KFCurveGetKeyAttrPool();
KFCurveKeyBlockPool* KFCurveGetKeyBlockPool();

/// A zeroed attribute record with a reference count of 0, from the pool when
/// the engine runs, else straight from the allocation handlers; null when no
/// memory can be had.
KFCurveKeyAttr* KFCurveKeyAttrAllocate();
/// Drops one reference of `record` and gives it back at count 0. The shared
/// default attribute is never given back. Null is ignored.
void KFCurveKeyAttrRelease(KFCurveKeyAttr* record);
/// The default attribute shared by all curves: Cubic Auto (flags 0x2108),
/// slopes 0, weights 1/3, velocities 0. The engine holds one reference.
KFCurveKeyAttr* KFCurveGetDefaultKeyAttr();
/// Attribute records handed out and not yet given back (the default excluded).
int KFCurveGetKeyAttrCount();

/// Zeroed key storage (a block or a block table) of `size` bytes; null when
/// no memory can be had. Freed with KFCurveKeyBlockFree and the same size.
void* KFCurveKeyBlockAllocate(size_t size);
void KFCurveKeyBlockFree(void* block, size_t size);
/// Bytes of key storage handed out and not yet given back.
int64_t KFCurveGetKeyBlockBytes();

/// Starts the engine's pools: the first call creates them, later calls only
/// count. False when the pools cannot be created (nothing is counted then).
bool KFCurveEngineInit();
/// Ends one start; the last one destroys the pools. A release without a
/// matching start is ignored.
void KFCurveEngineRelease();
/// Number of starts not yet released.
int KFCurveEngineGetStartCount();

/// The minimum spacing the key-moving operations keep between keys: 1e-5 s.
FbxTime KFCurveGetMinKeySpacing();

/// Installs the time-warp registry (null removes it) and returns the previous
/// one. The caller keeps ownership. Its entries pair an identifier (the key,
/// stored as `static_cast<uintptr_t>(static_cast<intptr_t>(id))`) with a
/// `KFCurveNode*` (the value).
FbxPointerMap* KFCurveNodeSetTimeWarpRegistry(FbxPointerMap* registry);
/// The node of the first entry, in index order, whose identifier is `id`;
/// null without a registry or a match.
KFCurveNode* KFCurveNodeFindTimeWarp(int id);
/// The identifier of the first entry, in index order, holding `node`; false
/// for a null node, without a registry or without a match.
bool KFCurveNodeFindTimeWarpId(const KFCurveNode* node, int& id);

/// Quality tolerance the unroll filter takes when constructed or reset (0.25).
double KFCurveGetUnrollQualityTolerance();
void KFCurveSetUnrollQualityTolerance(double tolerance);
/// Test-quality flag the unroll filter takes when constructed or reset (false).
bool KFCurveGetUnrollTestQuality();
void KFCurveSetUnrollTestQuality(bool on);
/// When set, the left derivative of a Tcb key equals its right derivative (false).
bool KFCurveGetTcbLeftFromRight();
void KFCurveSetTcbLeftFromRight(bool on);

}  // namespace orvan
