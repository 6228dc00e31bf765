// Checks of the handles the host passes back.
#include "interface/handles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/alloc.h"
#include "core/event_handler_ring.h"
#include "core/fbx_map.h"
#include "interface/context_state.h"

namespace orvan {
namespace {

class HandleWatcher;

// The tokens of the open context in both directions: token to the watcher
// of its object, object to its token. Built on first use, so that loading
// the module runs no constructor.
using TokenTable = FbxMap<const void*, HandleWatcher*>;
using ObjectTable = FbxMap<const void*, const void*>;
struct ContextTables {
    TokenTable mByToken;
    ObjectTable mByObject;
};
ContextTables* gContextHandles = nullptr;

// Node lists and status objects: they outlive every context.
using ProcessTable = FbxMap<const void*, ProcessHandleKind>;
ProcessTable* gProcessHandles = nullptr;

// Tokens are odd numbers, counted up once per process: never an address the
// heap could give a node list or status object, and never given out twice.
uintptr_t gTokensGiven = 0;

const void* NewToken() {
    if (gTokensGiven >= (UINTPTR_MAX >> 1)) return nullptr;  // used up on a 32-bit host
    ++gTokensGiven;
    return reinterpret_cast<const void*>((gTokensGiven << 1) | 1u);
}

// Rides in the object's own handler ring, which the object destroys with
// itself: the one moment the kit tells about an object going away, whatever
// destroyed it. It never fires on an event.
class HandleWatcher : public FbxEventHandler {
public:
    HandleWatcher(FbxObject* object, const void* token) : mObject(object), mToken(token) {}
    ~HandleWatcher() override {
        if (!gContextHandles) return;
        // A later context's table never holds this token, and holds this
        // object's address only once the object is gone.
        TokenTable::RecordType* byToken = gContextHandles->mByToken.Find(mToken);
        if (!byToken || byToken->GetValue() != this) return;
        gContextHandles->mByToken.RemoveNode(byToken);
        ObjectTable::RecordType* byObject = gContextHandles->mByObject.Find(mObject);
        if (byObject && byObject->GetValue() == mToken) gContextHandles->mByObject.RemoveNode(byObject);
    }
    HandleWatcher(const HandleWatcher&) = delete;
    HandleWatcher& operator=(const HandleWatcher&) = delete;

    // No event type is negative, so the ring never calls this watcher.
    int GetHandlerEventType() const override { return -1; }
    void FunctionCall(const FbxEventBase&) override {}

    FbxObject* GetObject() const { return mObject; }

private:
    FbxObject* mObject;
    const void* mToken;
};

template <class Table>
Table* TableOrNew(Table*& table) {
    if (!table) table = FbxConstructNew<Table>();
    return table;
}

template <class Table>
void DropTable(Table*& table) {
    Table* going = table;
    // Watchers that die while the table goes must find it gone already.
    table = nullptr;
    FbxDestroyAndFree(going);
}

bool IsProcessHandle(const void* handle) {
    return gProcessHandles && gProcessHandles->Find(handle);
}

}  // namespace

bool RememberHandle(FbxObject* object) {
    if (!object) return false;
    ContextTables* tables = TableOrNew(gContextHandles);
    if (!tables) return false;
    if (tables->mByObject.Find(object)) return true;
    const void* token = NewToken();
    HandleWatcher* watcher = token ? FbxConstructNew<HandleWatcher>(object, token) : nullptr;
    if (!watcher) return false;
    if (!tables->mByToken.Insert(token, watcher).second) {
        FbxDestroyAndFree(watcher);
        return false;
    }
    const auto inserted = tables->mByObject.Insert(object, token);
    if (!inserted.second || !object->GetEventEmitter().AddHandler(watcher)) {
        if (inserted.second) tables->mByObject.RemoveNode(inserted.first);
        // Unattached, the watcher takes its token's entry out as it goes.
        FbxDestroyAndFree(watcher);
        return false;
    }
    return true;
}

void* HandleOf(const FbxObject* object) {
    const ObjectTable::RecordType* entry =
        object && gContextHandles ? gContextHandles->mByObject.Find(object) : nullptr;
    return entry ? const_cast<void*>(entry->GetValue()) : nullptr;
}

FbxObject* FindHandleObject(const void* handle) {
    if (!handle || !gContextHandles || !ExportContextManager()) return nullptr;
    const TokenTable::RecordType* entry = gContextHandles->mByToken.Find(handle);
    return entry ? entry->GetValue()->GetObject() : nullptr;
}

bool RememberProcessHandle(const void* handle, ProcessHandleKind kind) {
    ProcessTable* table = handle ? TableOrNew(gProcessHandles) : nullptr;
    return table && table->Insert(handle, kind).first;
}

void ForgetContextHandles() {
    // The watchers stay with their objects (an earlier context's objects live
    // on until Destroy) and find no entry of theirs when they go.
    DropTable(gContextHandles);
}

void ForgetProcessHandles() {
    ForgetContextHandles();
    DropTable(gProcessHandles);
}

void RefuseCall(const char* function, const char* reason) {
    std::fprintf(stderr, "OrvanFbxExporter_%s: %s\n", function, reason);
}

FbxScene* CheckContextScene(const char* function) {
    FbxScene* scene = ExportContextScene();
    if (!scene) RefuseCall(function, "no export context is open");
    return scene;
}

FbxObject* CheckObjectHandle(const void* handle, const char* function) {
    if (!handle) {
        RefuseCall(function, "null handle");
        return nullptr;
    }
    if (!ExportContextManager()) {
        RefuseCall(function, "no export context is open");
        return nullptr;
    }
    FbxObject* object = FindHandleObject(handle);
    if (!object)
        RefuseCall(function, IsProcessHandle(handle)
                                 ? "a node list or status object is not a scene object"
                                 : "unknown handle (destroyed, or never given out by this "
                                   "context)");
    return object;
}

bool CheckProcessHandle(const void* handle, ProcessHandleKind kind, const char* function) {
    const char* what = kind == ProcessHandleKind::kNodeList ? "node list" : "status object";
    if (!handle) {
        std::fprintf(stderr, "OrvanFbxExporter_%s: null %s\n", function, what);
        return false;
    }
    const ProcessTable::RecordType* entry = gProcessHandles ? gProcessHandles->Find(handle) : nullptr;
    if (!entry || entry->GetValue() != kind) {
        std::fprintf(stderr, "OrvanFbxExporter_%s: not a %s the module made\n", function, what);
        return false;
    }
    return true;
}

bool CheckFinite(const double* values, size_t count, const char* function) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            RefuseCall(function, "NaN or infinite value");
            return false;
        }
    }
    return true;
}

bool CheckName(const char* name, const char* function) {
    if (name) return true;
    RefuseCall(function, "null name");
    return false;
}

bool CheckArray(const void* array, int count, const char* function) {
    if (array || count <= 0) return true;
    RefuseCall(function, "null array with a positive count");
    return false;
}

}  // namespace orvan
