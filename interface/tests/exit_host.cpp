// A host that ends its own process while the module still holds a context,
// as hosts do on their error paths or when they forget Destroy:
//
//   orvan_exit_host MODULE STEPS END [FOLDER]
//
// It loads the module (dlopen, or LoadLibrary on Windows) and runs STEPS, a
// word of letters in order: c opens a context, b builds the demo's scene, s
// saves it in every format into FOLDER, d destroys the context, u unloads the
// module. END is "exit" (exit(7)) or "return" (main returns 7). Status 7 is
// the proof that the module let the process end as its host asked; 2 means
// bad arguments, 3 a module that does not load, 4 a missing function and 5 a
// scene that could not be built.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OrvanFbxExporter.h"
#include "examples/demo_scene.h"

namespace {

constexpr int kHostStatus = 7;

using Symbol = void (*)();
#if defined(_WIN32)
void* LoadModule(const char* path) { return LoadLibraryA(path); }
Symbol FindSymbol(void* module, const char* name) {
    return reinterpret_cast<Symbol>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void UnloadModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
#else
void* LoadModule(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
Symbol FindSymbol(void* module, const char* name) { return reinterpret_cast<Symbol>(dlsym(module, name)); }
void UnloadModule(void* module) { dlclose(module); }
#endif

bool Resolve(void* module, orvan_demo::Api& api) {
    bool all = true;
#define ORVAN_SLOT(name)                                                                             \
    api.name = reinterpret_cast<decltype(api.name)>(FindSymbol(module, "OrvanFbxExporter_" #name)); \
    all = all && api.name != nullptr;
    ORVAN_DEMO_FUNCTIONS(ORVAN_SLOT)
#undef ORVAN_SLOT
    return all;
}

// Runs the steps; 0 when all ran, else the status to end with.
int RunSteps(const char* module, const char* steps, const std::string& folder) {
    void* loaded = LoadModule(module);
    if (!loaded) return 3;
    orvan_demo::Api api;
    if (!Resolve(loaded, api)) return 4;
    for (const char* step = steps; *step; ++step) {
        switch (*step) {
            case 'c': api.Create(); break;
            case 'b':
                if (orvan_demo::BuildScene(api)) return 5;
                break;
            case 's':
                for (int i = 0; i < api.FormatsCount(); ++i) {
                    // A refused save is fine here: only the process's end is tested.
                    const std::string path = folder + "/scene-" + std::to_string(i) + ".out";
                    (void)api.Save(path.c_str(), i);
                }
                break;
            case 'd': api.Destroy(); break;
            case 'u': UnloadModule(loaded); break;
            default: return 2;
        }
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const int failed = RunSteps(argv[1], argv[2], argc > 4 ? argv[4] : ".");
    if (failed != 0) return failed;
    if (std::strcmp(argv[3], "exit") == 0) std::exit(kHostStatus);
    return std::strcmp(argv[3], "return") == 0 ? kHostStatus : 2;
}
