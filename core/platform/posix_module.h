#pragma once

namespace orvan {
namespace platform {

/// Loads a shared module by path with every symbol resolved at once and kept
/// local to it; null on failure (ModuleError tells why). '\' in the path
/// becomes '/'; a path without any '/' is refused rather than searched for.
/// On Windows either separator names a folder, and the module's own
/// dependencies are looked for in its folder and the system folder only.
void* ModuleLoad(const char* path);
/// The address of an exported symbol, or null.
void* ModuleSymbol(void* module, const char* name);
/// Releases a module; true on success.
bool ModuleUnload(void* module);
/// The text of the last loading failure of this thread, or null.
const char* ModuleError();

}  // namespace platform
}  // namespace orvan
