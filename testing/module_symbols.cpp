#include "testing/module_symbols.h"

#include <cstdio>
#include <map>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace orvan::testing {

#if defined(_WIN32)
// Reads the names of the PE export table of the module mapped as an image
// (nothing of it runs), as the loader would resolve them.
bool DefinedDynamicSymbols(const std::string& path, std::set<std::string>& out) {
    out.clear();
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return false;
    // The low bits of a handle of a module loaded as a resource are flags.
    const unsigned char* base =
        reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(module) & ~static_cast<uintptr_t>(3));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress != 0 && directory.Size != 0) {
        const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
        const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
        for (DWORD i = 0; i < exports->NumberOfNames; ++i)
            out.insert(reinterpret_cast<const char*>(base + names[i]));
    }
    FreeLibrary(module);
    return true;
}

bool GnuUniqueSymbols(const std::string&, std::set<std::string>& out) {
    out.clear();
    return true;
}
#else
namespace {

// The defined dynamic symbols of the module, as `nm -D --defined-only`
// lists them: name -> symbol type letter.
bool ListDefinedSymbols(const std::string& path, std::map<std::string, std::string>& out) {
    out.clear();
    const std::string cmd = "nm -D --defined-only '" + path + "' 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return false;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string a, b, c;
        fields >> a >> b >> c;
        // "address type name"; absolute version nodes have no address column.
        if (c.empty()) {
            if (!b.empty()) out[b] = a;
        } else {
            out[c] = b;
        }
    }
    return pclose(pipe) == 0;
}

}  // namespace

bool DefinedDynamicSymbols(const std::string& path, std::set<std::string>& out) {
    out.clear();
    std::map<std::string, std::string> symbols;
    if (!ListDefinedSymbols(path, symbols)) return false;
    for (const auto& symbol : symbols) out.insert(symbol.first);
    return true;
}

bool GnuUniqueSymbols(const std::string& path, std::set<std::string>& out) {
    out.clear();
    std::map<std::string, std::string> symbols;
    if (!ListDefinedSymbols(path, symbols)) return false;
    for (const auto& symbol : symbols)
        if (symbol.second == "u") out.insert(symbol.first);
    return true;
}
#endif

std::set<std::string> InterfaceNames() {
    static const char* const kNames[] = {
#include "interface_names.inc"
    };
    std::set<std::string> names;
    for (const char* const* n = kNames; *n; ++n) names.insert(*n);
    return names;
}

std::string CompareExports(const std::set<std::string>& exported,
                           const std::set<std::string>& declared) {
    std::string diff;
    for (const auto& e : exported)
        if (!declared.count(e)) diff += "exported but not declared: " + e + "\n";
    for (const auto& d : declared)
        if (!exported.count(d)) diff += "declared but not exported: " + d + "\n";
    return diff;
}

}  // namespace orvan::testing
