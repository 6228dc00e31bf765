#include "io/event_ids.h"

#include "core/alloc.h"
#include "core/string_map.h"
#include "core/sync.h"

namespace orvan {
namespace {

// Constant-initialised, so the lock works before any static constructor ran.
FbxSpinLock gEventIdLock;
FbxStringMap* gEventIds = nullptr;
int gNextEventId = 2;

}  // namespace

int FbxEventTypeIdFromName(const char* typeName) {
    if (!typeName) return -1;
    gEventIdLock.Acquire();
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
            id = gNextEventId++;
        }
    }
    gEventIdLock.Release();
    return id;
}

void FbxEventTypeIdsTearDown() {
    gEventIdLock.Acquire();
    FbxDestroyAndFree(gEventIds);
    gEventIds = nullptr;
    gEventIdLock.Release();
}

}  // namespace orvan
