// Handles the host passes back to the interface: each is looked up among the
// objects the open context gave out before anything touches it.
#pragma once

#include <cstddef>

#include "object/object.h"

namespace orvan {

class FbxScene;

/// What a handle that belongs to no context stands for.
enum class ProcessHandleKind { kNodeList, kStatus };

/// Records `object` as given to the host. An object the kit destroys later
/// leaves the table by itself. False when memory runs out; the creator then
/// undoes its work and answers its failure value.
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
[[nodiscard]] bool RememberProcessHandle(const void* handle, ProcessHandleKind kind);
/// Forgets every handle of the context (Destroy, a second Create).
void ForgetContextHandles();
/// Forgets the node lists and status objects too; only when the module is
/// unloaded, since the host keeps them across contexts.
void ForgetProcessHandles();

/// The handle as the host sees it: always the address of the FbxObject
/// part, the one the table keys on.
template <class H>
H* ToHandle(FbxObject* object) {
    return reinterpret_cast<H*>(object);
}

/// The live object of the open context behind `handle`; null, after one line
/// "OrvanFbxExporter_<function>: <reason>" on standard error, for anything
/// else. Never dereferences a handle it does not know.
FbxObject* CheckObjectHandle(const void* handle, const char* function);
/// Whether the table holds `handle`, without a refusal line: for optional
/// arguments whose null has a meaning of its own.
bool IsKnownObjectHandle(const void* handle);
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
