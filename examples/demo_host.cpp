// The demo host: loads the export module as a host program does (dlopen, or
// LoadLibrary on Windows) and resolves every function the interface header
// declares. It grows into "build a sample scene and save it in every
// format" as the interface lands.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <string>

namespace {

const char* const kInterfaceNames[] = {
#include "interface_names.inc"
};

#if defined(_WIN32)
void* LoadModule(const std::string& path) { return LoadLibraryA(path.c_str()); }
bool HasSymbol(void* module, const char* name) { return GetProcAddress(static_cast<HMODULE>(module), name) != nullptr; }
void UnloadModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
std::string LoadError() { return "system error " + std::to_string(GetLastError()); }
#else
void* LoadModule(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
bool HasSymbol(void* module, const char* name) { return dlsym(module, name) != nullptr; }
void UnloadModule(void* module) { dlclose(module); }
std::string LoadError() { return dlerror(); }
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::string modulePath = argc > 1 ? argv[1] : ORVAN_DEFAULT_MODULE;
    void* module = LoadModule(modulePath);
    if (!module) {
        std::fprintf(stderr, "demo: cannot load %s: %s\n", modulePath.c_str(), LoadError().c_str());
        return 1;
    }
    std::printf("demo: loaded %s\n", modulePath.c_str());

    int declared = 0;
    int missing = 0;
    for (const char* const* name = kInterfaceNames; *name; ++name) {
        ++declared;
        if (!HasSymbol(module, *name)) {
            std::fprintf(stderr, "demo: %s is declared but not exported\n", *name);
            ++missing;
        }
    }
    if (declared == 0)
        std::printf("demo: the interface header declares no functions yet; nothing to call\n");
    else
        std::printf("demo: resolved %d of %d interface functions\n", declared - missing, declared);

    UnloadModule(module);
    return missing == 0 ? 0 : 1;
}
