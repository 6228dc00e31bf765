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
// or "not saved" with the reason the module printed, when it gave one.
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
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
int DuplicateDescriptor(int descriptor) { return _dup(descriptor); }
int ReplaceDescriptor(int from, int to) { return _dup2(from, to); }
void CloseDescriptor(int descriptor) { _close(descriptor); }
#else
void* LoadModule(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
Symbol FindSymbol(void* module, const char* name) { return reinterpret_cast<Symbol>(dlsym(module, name)); }
void UnloadModule(void* module) { dlclose(module); }
std::string LoadError() { return dlerror(); }
int DuplicateDescriptor(int descriptor) { return dup(descriptor); }
int ReplaceDescriptor(int from, int to) { return dup2(from, to); }
void CloseDescriptor(int descriptor) { close(descriptor); }
#endif

// What the module prints while one save runs, caught from the standard
// output the host shares with it, so that a refusal's reason joins the
// format's line instead of standing apart from it.
class CaughtOutput {
public:
    explicit CaughtOutput(const std::string& path) : mPath(path) {
        std::fflush(stdout);
        mFile = std::fopen(path.c_str(), "w+b");
        mSaved = mFile ? DuplicateDescriptor(fileno(stdout)) : -1;
        if (mSaved >= 0 && ReplaceDescriptor(fileno(mFile), fileno(stdout)) < 0) {
            CloseDescriptor(mSaved);
            mSaved = -1;
        }
    }
    CaughtOutput(const CaughtOutput&) = delete;
    CaughtOutput& operator=(const CaughtOutput&) = delete;
    ~CaughtOutput() { (void)Finish(); }

    /// Gives standard output back and answers what was printed meanwhile.
    std::string Finish() {
        std::fflush(stdout);
        std::string text;
        if (mSaved >= 0) {
            (void)ReplaceDescriptor(mSaved, fileno(stdout));
            CloseDescriptor(mSaved);
            mSaved = -1;
        }
        if (mFile) {
            std::rewind(mFile);
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, mFile)) > 0;) text.append(buffer, n);
            std::fclose(mFile);
            mFile = nullptr;
            std::remove(mPath.c_str());
        }
        return text;
    }

private:
    std::string mPath;
    std::FILE* mFile = nullptr;
    int mSaved = -1;
};

// Takes the module's report of a refused initialisation out of `printed`
// and answers its reason ("" when there is none).
std::string TakeReason(std::string& printed) {
    static const char kCall[] = "Call to FbxExporter::Initialize() failed.\n";
    static const char kError[] = "Error returned: ";
    const size_t call = printed.find(kCall);
    const size_t error = printed.find(kError, call == std::string::npos ? 0 : call);
    if (error == std::string::npos) return "";
    const size_t start = error + sizeof kError - 1;
    size_t end = printed.find('\n', start);
    const std::string reason = printed.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The report ends with an empty line.
    if (end != std::string::npos && printed.compare(end, 2, "\n\n") == 0) ++end;
    const size_t from = call == std::string::npos ? error : call;
    printed.erase(from, end == std::string::npos ? std::string::npos : end + 1 - from);
    return reason;
}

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
            CaughtOutput caught(folder + "/demo-save-output.txt");
            const bool saved = api.Save(path.c_str(), i);
            std::string printed = caught.Finish();
            const std::string reason = TakeReason(printed);
            std::fputs(printed.c_str(), stdout);
            const auto size = std::filesystem::file_size(path, error);
            if (saved && !error)
                std::printf("%2d %s: %s, %llu bytes\n", i, description.c_str(), path.c_str(),
                            static_cast<unsigned long long>(size));
            else if (!reason.empty())
                std::printf("%2d %s: not saved: %s\n", i, description.c_str(), reason.c_str());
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
