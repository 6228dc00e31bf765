// Checks of the handles the host passes back.
#include "interface/handles.h"

#include <cmath>
#include <cstdio>

#include "core/alloc.h"
#include "core/event_handler_ring.h"
#include "core/fbx_map.h"
#include "interface/export_context.h"

namespace orvan {
namespace {

class HandleWatcher;

// Address of every object of the open context handed to the host, with the
// watcher that takes it out again when the kit destroys the object. Built on
// first use, so that loading the module runs no constructor.
using ContextTable = FbxMap<const void*, HandleWatcher*>;
ContextTable* gContextHandles = nullptr;

// Node lists and status objects: they outlive every context.
using ProcessTable = FbxMap<const void*, ProcessHandleKind>;
ProcessTable* gProcessHandles = nullptr;

// Rides in the object's own handler ring, which the object destroys with
// itself: the one moment the kit tells about an object going away, whatever
// destroyed it. It never fires on an event.
class HandleWatcher : public FbxEventHandler {
public:
    explicit HandleWatcher(const void* address) : mAddress(address) {}
    ~HandleWatcher() override {
        if (!gContextHandles) return;
        // An entry of a later context may never be this watcher's: its object
        // would share the address of one that is still alive.
        ContextTable::RecordType* entry = gContextHandles->Find(mAddress);
        if (entry && entry->GetValue() == this) gContextHandles->RemoveNode(entry);
    }
    HandleWatcher(const HandleWatcher&) = delete;
    HandleWatcher& operator=(const HandleWatcher&) = delete;

    // No event type is negative, so the ring never calls this watcher.
    int GetHandlerEventType() const override { return -1; }
    void FunctionCall(const FbxEventBase&) override {}

private:
    const void* mAddress;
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
    ContextTable* table = TableOrNew(gContextHandles);
    if (!table) return false;
    const void* address = object;
    if (table->Find(address)) return true;
    HandleWatcher* watcher = FbxConstructNew<HandleWatcher>(address);
    if (!watcher) return false;
    if (!table->Insert(address, watcher).first) {
        FbxDestroyAndFree(watcher);
        return false;
    }
    if (!object->GetEventEmitter().AddHandler(watcher)) {
        // Unattached, the watcher takes its own entry out as it goes.
        FbxDestroyAndFree(watcher);
        return false;
    }
    return true;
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

bool IsKnownObjectHandle(const void* handle) {
    return handle && gContextHandles && gContextHandles->Find(handle) && ExportContextManager();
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
    if (!gContextHandles || !gContextHandles->Find(handle)) {
        RefuseCall(function, IsProcessHandle(handle)
                                 ? "a node list or status object is not a scene object"
                                 : "unknown handle (destroyed, or never given out by this "
                                   "context)");
        return nullptr;
    }
    // Known, hence alive: only now may the address be read as an object.
    return static_cast<FbxObject*>(const_cast<void*>(handle));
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
