#include "core/platform/posix_module.h"

#include <dlfcn.h>
#include <string.h>

#include "core/platform/os_path.h"

namespace orvan {
namespace platform {

void* ModuleLoad(const char* path) {
    OsPath osPath(path);
    // A bare name would make the loader search the system's library folders.
    if (!osPath.Get() || !strchr(osPath.Get(), '/')) return nullptr;
    return dlopen(osPath.Get(), RTLD_NOW | RTLD_LOCAL);
}

void* ModuleSymbol(void* module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

bool ModuleUnload(void* module) { return module && dlclose(module) == 0; }

const char* ModuleError() { return dlerror(); }

}  // namespace platform
}  // namespace orvan
