// Handles the host passes back to the interface: each is looked up among the
// objects the open context gave out before anything touches it.
#pragma once

namespace orvan {

class FbxObject;

/// Records `object` as given to the host by `function`. False when memory
/// runs out; the creator then undoes its work and answers its failure value.
[[nodiscard]] bool RememberHandle(FbxObject* object);
/// Records a node list or status object: they belong to no context and stay
/// valid until the process ends.
[[nodiscard]] bool RememberProcessHandle(const void* handle);
/// Forgets every handle of the context (Destroy, a second Create).
void ForgetContextHandles();

/// The live object of the open context behind `handle`; null, after one line
/// "OrvanFbxExporter_<function>: <reason>" on standard error, for anything
/// else. Never dereferences a handle it does not know.
FbxObject* CheckObjectHandle(const void* handle, const char* function);
/// The same, and of class T or derived from it.
template <class T>
T* CheckHandle(const void* handle, const char* function);
/// Whether `handle` is a node list / status object the interface gave out.
bool CheckProcessHandle(const void* handle, const char* function);

/// One refusal line on standard error.
void RefuseCall(const char* function, const char* reason);
/// False, after a refusal line, when any of the `count` values is NaN or
/// infinite.
bool CheckFinite(const double* values, int count, const char* function);

}  // namespace orvan
