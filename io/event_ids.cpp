/*
 * Hands out numbers for event type names from one map that the first lookup creates and a spin
 * lock guards. A lookup finds or adds its name while it holds that lock, and the tear-down drops
 * the map under the same lock.
 */
#include "io/event_ids.h"

#include "core/alloc.h"
#include "core/string_map.h"
#include "core/sync.h"

namespace orvan {
namespace {

// A plain word rather than a lock object, so that nothing here needs a
// static constructor: 0 free, 1 taken.
int32_t gEventIdLock = 0;
FbxStringMap* gEventIds = nullptr;
int gNextEventId = 2;

void Lock() {
    while (!FbxAtomicCompareAndSwap(&gEventIdLock, 0, 1)) FbxYield(0);
}

void Unlock() { FbxAtomicExchange(&gEventIdLock, 0); }

}  // namespace

int FbxEventTypeIdFromName(const char* typeName) {
    if (!typeName) return -1;
    Lock();
    int id = -1;
    if (!gEventIds) {
        gEventIds = FbxConstructNew<FbxStringMap>();
        if (gEventIds) gEventIds->SetCaseSensitive(true);
    }
    if (gEventIds) {
        int index = -1;
        const uintptr_t known = gEventIds->Find(typeName, &index);
        if (index >= 0) {
            id = static_cast<int>(known);
        } else if (gEventIds->Add(typeName, static_cast<uintptr_t>(gNextEventId)) != 0) {
            // The counter moves on only after Add succeeded, so a failed add leaves no gap: the
            // next new name still gets this id.
            id = gNextEventId++;
        }
    }
    Unlock();
    return id;
}

void FbxEventTypeIdsTearDown() {
    Lock();
    FbxDestroyAndFree(gEventIds);
    gEventIds = nullptr;
    Unlock();
}

}  // namespace orvan
