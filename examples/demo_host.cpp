// The demo host: loads the export module with dlopen, as a host program does,
// and resolves every function the interface header declares. It grows into
// "build a sample scene and save it in every format" as the interface lands.
#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

const char* const kInterfaceNames[] = {
#include "interface_names.inc"
};

}  // namespace

int main(int argc, char** argv) {
    const std::string modulePath = argc > 1 ? argv[1] : ORVAN_DEFAULT_MODULE;
    void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "demo: cannot load %s: %s\n", modulePath.c_str(), dlerror());
        return 1;
    }
    std::printf("demo: loaded %s\n", modulePath.c_str());

    int declared = 0;
    int missing = 0;
    for (const char* const* name = kInterfaceNames; *name; ++name) {
        ++declared;
        if (!dlsym(module, *name)) {
            std::fprintf(stderr, "demo: %s is declared but not exported\n", *name);
            ++missing;
        }
    }
    if (declared == 0)
        std::printf("demo: the interface header declares no functions yet; nothing to call\n");
    else
        std::printf("demo: resolved %d of %d interface functions\n", declared - missing, declared);

    dlclose(module);
    return missing == 0 ? 0 : 1;
}
