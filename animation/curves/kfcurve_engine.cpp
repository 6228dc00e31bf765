/*
 * Supplies pooled storage for curve key attribute records and key blocks, and holds the settings
 * and time warp registry that curve code shares. The allocate and release functions go through the
 * pools while the engine is started and use the Fbx allocation handlers directly otherwise, so
 * curves may outlive it. Starts are counted: the first KFCurveEngineInit creates both pools and
 * the matching last KFCurveEngineRelease destroys them. None of this state is locked.
 */
#include "animation/curves/kfcurve_engine.h"

#include <cstring>
#include <new>

#include "core/alloc.h"

namespace orvan {

namespace {

// Process-wide engine state; the engine runs on one thread at a time.
KFCurveKeyAttrPool* gAttrPool = nullptr;
KFCurveKeyBlockPool* gBlockPool = nullptr;
int gStartCount = 0;
// Records handed out and not yet released. Idle records in the pool and the static default are not
// included.
int gAttrCount = 0;
// Sum of the sizes of blocks in use; blocks idling in the pool's reserve do not count.
int64_t gBlockBytes = 0;
FbxPointerMap* gTimeWarpRegistry = nullptr;
double gUnrollQualityTolerance = 0.25;
bool gUnrollTestQuality = false;
bool gTcbLeftFromRight = false;

KFCurveKeyAttr MakeDefaultAttr() {
    KFCurveKeyAttr attr;
    std::memset(static_cast<void*>(&attr), 0, sizeof(attr));
    attr.Set(kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    // The engine's own reference: the default record is never given back.
    attr.mRefCount = 1;
    return attr;
}

}  // namespace

KFCurveKeyAttrPool::~KFCurveKeyAttrPool() {
    // Only idle records are freed here; those in use stay with their holders.
    for (int i = 0; i < mFree.GetCount(); ++i) FbxFree(mFree[i]);
    mFree.Clear();
}

KFCurveKeyAttr* KFCurveKeyAttrPool::Allocate() {
    void* record = mFree.GetCount() > 0 ? mFree.RemoveLast() : FbxMalloc(sizeof(KFCurveKeyAttr));
    // A recycled record still has its old contents, so it is cleared to match a new one. The
    // reference count therefore starts at 0 and the caller has to take the first reference.
    if (record) std::memset(record, 0, sizeof(KFCurveKeyAttr));
    return static_cast<KFCurveKeyAttr*>(record);
}

void KFCurveKeyAttrPool::Release(KFCurveKeyAttr* record) {
    if (!record) return;
    if (mFree.Add(record) < 0) FbxFree(record);
}

KFCurveKeyBlockPool::KFCurveKeyBlockPool(size_t blockSize, int reserve) : mBlockSize(blockSize), mReserve(0) {
    SetReserve(reserve);
}

KFCurveKeyBlockPool::~KFCurveKeyBlockPool() { Clear(); }

void* KFCurveKeyBlockPool::Allocate(size_t size) {
    void* block = nullptr;
    // Only blocks of exactly mBlockSize are recycled; any other size goes to FbxCalloc. Both paths
    // return zeroed memory, because idle blocks are cleared before they are stored.
    if (size == mBlockSize && mFree.GetCount() > 0) {
        block = mFree.RemoveLast();
    } else {
        block = FbxCalloc(1, size);
    }
    if (block) gBlockBytes += static_cast<int64_t>(size);
    return block;
}

void KFCurveKeyBlockPool::Release(void* block, size_t size) {
    if (!block) return;
    // The size must be the one passed at allocation, since both the byte total and the choice to
    // keep the block depend on it.
    gBlockBytes -= static_cast<int64_t>(size);
    if (size == mBlockSize && mFree.GetCount() < mReserve) {
        std::memset(block, 0, size);
        if (mFree.Add(block) >= 0) return;
    }
    FbxFree(block);
}

// Trims or fills the free list until it holds exactly the requested number of idle blocks,
// treating a negative count as 0. On false, the blocks already added stay and the new limit
// remains in force, so later releases can still fill it.
bool KFCurveKeyBlockPool::SetReserve(int count) {
    mReserve = count < 0 ? 0 : count;
    while (mFree.GetCount() > mReserve) FbxFree(mFree.RemoveLast());
    while (mFree.GetCount() < mReserve) {
        void* block = FbxCalloc(1, mBlockSize);
        if (!block) return false;
        if (mFree.Add(block) < 0) {
            FbxFree(block);
            return false;
        }
    }
    return true;
}

void KFCurveKeyBlockPool::Clear() {
    for (int i = 0; i < mFree.GetCount(); ++i) FbxFree(mFree[i]);
    mFree.Clear();
}

KFCurveKeyAttrPool* KFCurveGetKeyAttrPool() { return gAttrPool; }
KFCurveKeyBlockPool* KFCurveGetKeyBlockPool() { return gBlockPool; }

KFCurveKeyAttr* KFCurveKeyAttrAllocate() {
    KFCurveKeyAttr* record = nullptr;
    if (gAttrPool) {
        record = gAttrPool->Allocate();
    } else {
        record = static_cast<KFCurveKeyAttr*>(FbxCalloc(1, sizeof(KFCurveKeyAttr)));
    }
    if (record) ++gAttrCount;
    return record;
}

void KFCurveKeyAttrRelease(KFCurveKeyAttr* record) {
    if (!record) return;
    // The count drops first, even for the default record, which the address test then keeps from
    // being freed whatever its count. With two holders, the first release goes from 2 to 1 and
    // returns here; the second reaches 0 and continues.
    if (--record->mRefCount > 0 || record == KFCurveGetDefaultKeyAttr()) return;
    --gAttrCount;
    // Records outlive a stopped engine: without a pool they go straight back.
    if (gAttrPool) {
        gAttrPool->Release(record);
    } else {
        FbxFree(record);
    }
}

KFCurveKeyAttr* KFCurveGetDefaultKeyAttr() {
    // Static storage, so that keys pointing to it stay valid whatever the
    // order in which curves and the engine's pools go away.
    static KFCurveKeyAttr sDefault = MakeDefaultAttr();
    return &sDefault;
}

int KFCurveGetKeyAttrCount() { return gAttrCount; }

void* KFCurveKeyBlockAllocate(size_t size) {
    // A null result for size 0 is not an allocation failure.
    if (size == 0) return nullptr;
    if (gBlockPool) return gBlockPool->Allocate(size);
    void* block = FbxCalloc(1, size);
    if (block) gBlockBytes += static_cast<int64_t>(size);
    return block;
}

void KFCurveKeyBlockFree(void* block, size_t size) {
    if (!block) return;
    if (gBlockPool) {
        gBlockPool->Release(block, size);
        return;
    }
    gBlockBytes -= static_cast<int64_t>(size);
    FbxFree(block);
}

int64_t KFCurveGetKeyBlockBytes() { return gBlockBytes; }

bool KFCurveEngineInit() {
    if (gStartCount > 0) {
        ++gStartCount;
        return true;
    }
    KFCurveGetDefaultKeyAttr();
    KFCurveKeyAttrPool* attrPool = gAttrPool ? gAttrPool : FbxConstructNew<KFCurveKeyAttrPool>();
    if (!attrPool) return false;
    KFCurveKeyBlockPool* blockPool = gBlockPool;
    if (!blockPool) {
        // Reserves one block in advance. If that allocation fails, the pool still works, because
        // Allocate falls back to FbxCalloc.
        blockPool = FbxConstructNew<KFCurveKeyBlockPool>(kKFCurveKeyBlockBytes, 1);
        if (!blockPool) {
            FbxDestroyAndFree(attrPool);
            return false;
        }
    }
    // The globals are set only once both pools exist, so a failed start leaves the count at 0 and
    // can be retried.
    gAttrPool = attrPool;
    gBlockPool = blockPool;
    gStartCount = 1;
    return true;
}

void KFCurveEngineRelease() {
    // Surplus calls are ignored, so the count never goes negative.
    if (gStartCount <= 0) return;
    if (--gStartCount > 0) return;
    // Blocks and records still held by curves are not the pools' to free;
    // they go straight back to the allocation handlers when released.
    FbxDestroyAndFree(gAttrPool);
    FbxDestroyAndFree(gBlockPool);
    gAttrPool = nullptr;
    gBlockPool = nullptr;
}

int KFCurveEngineGetStartCount() { return gStartCount; }

FbxTime KFCurveGetMinKeySpacing() {
    // Computed on the first call and reused: 1e-5 seconds, or 10 microseconds.
    static const FbxTime sSpacing = [] {
        FbxTime spacing;
        spacing.SetSecondDouble(1e-5);
        return spacing;
    }();
    return sSpacing;
}

// Returns the previous registry so that a caller can restore it. The map is not freed here, and
// null makes both lookups fail.
FbxPointerMap* KFCurveNodeSetTimeWarpRegistry(FbxPointerMap* registry) {
    FbxPointerMap* previous = gTimeWarpRegistry;
    gTimeWarpRegistry = registry;
    return previous;
}

KFCurveNode* KFCurveNodeFindTimeWarp(int id) {
    if (!gTimeWarpRegistry) return nullptr;
    // Widening through intptr_t extends the sign, so an id of -1 becomes a key with all bits set.
    // Keys must be stored the same way to match.
    const uintptr_t wanted = static_cast<uintptr_t>(static_cast<intptr_t>(id));
    for (int i = 0; i < gTimeWarpRegistry->GetCount(); ++i) {
        uintptr_t key = 0;
        const uintptr_t value = gTimeWarpRegistry->GetAt(i, &key);
        if (key == wanted) return reinterpret_cast<KFCurveNode*>(value);
    }
    return nullptr;
}

// Reverse lookup by node address: the first matching entry wins, and id is left untouched when the
// result is false.
bool KFCurveNodeFindTimeWarpId(const KFCurveNode* node, int& id) {
    if (!gTimeWarpRegistry || !node) return false;
    const uintptr_t wanted = reinterpret_cast<uintptr_t>(node);
    for (int i = 0; i < gTimeWarpRegistry->GetCount(); ++i) {
        uintptr_t key = 0;
        if (gTimeWarpRegistry->GetAt(i, &key) == wanted) {
            id = static_cast<int>(static_cast<intptr_t>(key));
            return true;
        }
    }
    return false;
}

double KFCurveGetUnrollQualityTolerance() { return gUnrollQualityTolerance; }
void KFCurveSetUnrollQualityTolerance(double tolerance) { gUnrollQualityTolerance = tolerance; }
bool KFCurveGetUnrollTestQuality() { return gUnrollTestQuality; }
void KFCurveSetUnrollTestQuality(bool on) { gUnrollTestQuality = on; }
bool KFCurveGetTcbLeftFromRight() { return gTcbLeftFromRight; }
void KFCurveSetTcbLeftFromRight(bool on) { gTcbLeftFromRight = on; }

}  // namespace orvan
