// Handles the host passes back to the interface. A handle is an opaque token
// the interface gave out, never an address: it is looked up among the objects
// of the open context before anything touches them, and no token is given out
// twice in the process, so a stale handle can never name a newer object.
#pragma once

#include <cstddef>

#include "core/fbx_array.h"
#include "object/object.h"

namespace orvan {

class FbxScene;

/// What a handle that belongs to no context stands for.
enum class ProcessHandleKind { kNodeList, kStatus };

/// A node list as the host holds it: the handles of the nodes the bind-pose
/// check listed, in list order. Handles rather than nodes, so that an entry
/// whose node went with its context is refused, never misread.
using FbxHostNodeList = FbxArray<void*>;

/// Records `object` as given to the host, under a token of its own; an
/// object recorded before keeps its token. An object the kit destroys later
/// leaves the table by itself. False when memory runs out (or the tokens are
/// used up); the creator then undoes its work and answers its failure value.
[[nodiscard]] bool RememberHandle(FbxObject* object);
/// `object`, just made, once it is recorded as given out; null, with the
/// object destroyed again, when it was not made or cannot be recorded.
template <class T>
T* RememberCreated(T* object) {
    if (object && RememberHandle(object)) return object;
    if (object) object->Destroy();
    return nullptr;
}
/// Records a node list or status object: they belong to no context and stay
/// valid until the process ends (the module's unload empties this table).
/// Their handles are their addresses, which are never freed, so never reused.
[[nodiscard]] bool RememberProcessHandle(const void* handle, ProcessHandleKind kind);

/// The token the host knows `object` by; null for null or an object of the
/// open context that was never recorded.
void* HandleOf(const FbxObject* object);
template <class H>
H* ToHandle(FbxObject* object) {
    return static_cast<H*>(HandleOf(object));
}

/// The live object of the open context behind `handle`; null, after one line
/// "OrvanFbxExporter_<function>: <reason>" on standard error, for anything
/// else. Never dereferences a handle.
FbxObject* CheckObjectHandle(const void* handle, const char* function);
/// The same without a refusal line: for optional arguments whose null has a
/// meaning of its own, and for names read back from node lists.
FbxObject* FindHandleObject(const void* handle);
/// The open context's scene; null, after a refusal line, when no context is
/// open.
FbxScene* CheckContextScene(const char* function);
/// One refusal line on standard error.
void RefuseCall(const char* function, const char* reason);

/// The same, and of class T or derived from it.
template <class T>
T* CheckHandle(const void* handle, const char* function) {
    FbxObject* object = CheckObjectHandle(handle, function);
    if (!object) return nullptr;
    if (T* typed = FbxCast<T>(object)) return typed;
    RefuseCall(function, "the handle is not of the expected kind");
    return nullptr;
}

/// Whether `handle` is a node list / status object (as `kind` says) the
/// interface gave out; false after a refusal line otherwise.
bool CheckProcessHandle(const void* handle, ProcessHandleKind kind, const char* function);

/// False, after a refusal line, when any of the `count` values is NaN or
/// infinite.
bool CheckFinite(const double* values, size_t count, const char* function);
/// False, after a refusal line, for a null name.
bool CheckName(const char* name, const char* function);
/// False, after a refusal line, for a null array that should hold `count`
/// elements (count > 0).
bool CheckArray(const void* array, int count, const char* function);

}  // namespace orvan
