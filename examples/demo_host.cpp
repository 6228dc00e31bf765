// The demo host: loads the export module as a host program does (dlopen, or
// LoadLibrary on Windows), checks that every function the interface header
// declares is there, builds a small scene through the module and saves it
// in every format the module lists.
//
//   orvan_demo_host [module [output folder]]
//
// The scene: a three-joint skeleton, a cube skinned to it with normals, UVs,
// vertex colours and two Phong materials (one with a texture), a blend shape
// with one target, a bind pose, a camera, a light and a few user properties.
// One line per format follows: its description and the file with its size,
// or the failure.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "OrvanFbxExporter.h"
#include "demo_scene.h"

namespace {

using orvan_demo::Api;
using orvan_demo::BuildScene;

const char* const kInterfaceNames[] = {
#include "interface_names.inc"
};

// What a symbol is looked up as; each is cast to its declared type.
using Symbol = void (*)();

#if defined(_WIN32)
void* LoadModule(const std::string& path) { return LoadLibraryA(path.c_str()); }
Symbol FindSymbol(void* module, const char* name) {
    return reinterpret_cast<Symbol>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void UnloadModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
std::string LoadError() { return "system error " + std::to_string(GetLastError()); }
#else
void* LoadModule(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
Symbol FindSymbol(void* module, const char* name) { return reinterpret_cast<Symbol>(dlsym(module, name)); }
void UnloadModule(void* module) { dlclose(module); }
std::string LoadError() { return dlerror(); }
#endif

bool Resolve(void* module, Api& api) {
    bool all = true;
#define ORVAN_SLOT(name)                                                                      \
    api.name = reinterpret_cast<decltype(api.name)>(FindSymbol(module, "OrvanFbxExporter_" #name)); \
    all = all && api.name != nullptr;
    ORVAN_DEMO_FUNCTIONS(ORVAN_SLOT)
#undef ORVAN_SLOT
    return all;
}

// The extension in a description such as "FBX binary (*.fbx)".
std::string Extension(const std::string& description) {
    const size_t open = description.rfind("(*.");
    const size_t close = description.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return "out";
    return description.substr(open + 3, close - open - 3);
}

std::string gText;
void ORVAN_CALL Keep(const char* text) { gText = text; }

}  // namespace

int main(int argc, char** argv) {
    const std::string modulePath = argc > 1 ? argv[1] : ORVAN_DEFAULT_MODULE;
    const std::string folder = argc > 2 ? argv[2] : "build/demo-out";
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
        if (!FindSymbol(module, *name)) {
            std::fprintf(stderr, "demo: %s is declared but not exported\n", *name);
            ++missing;
        }
    }
    std::printf("demo: resolved %d of %d interface functions\n", declared - missing, declared);
    Api api;
    if (missing > 0 || !Resolve(module, api)) {
        UnloadModule(module);
        return 1;
    }

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "demo: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        UnloadModule(module);
        return 1;
    }

    api.Create();
    const char* failed = BuildScene(api);
    if (!failed) {
        const int count = api.FormatsCount();
        for (int i = 0; i < count; ++i) {
            api.GetFormat(i, Keep);
            const std::string description = gText;
            char name[32];
            std::snprintf(name, sizeof name, "scene-%02d.", i);
            const std::string path = folder + "/" + name + Extension(description);
            std::fflush(stdout);  // the module prints through the same stream
            const bool saved = api.Save(path.c_str(), i);
            const auto size = std::filesystem::file_size(path, error);
            if (saved && !error)
                std::printf("%2d %s: %s, %llu bytes\n", i, description.c_str(), path.c_str(),
                            static_cast<unsigned long long>(size));
            else
                std::printf("%2d %s: not saved\n", i, description.c_str());
            std::fflush(stdout);
        }
    }
    api.Destroy();
    std::fflush(stdout);
    UnloadModule(module);
    return failed ? 1 : 0;
}
