#include "testing/module_symbols.h"

#include <cstdio>
#include <sstream>

namespace orvan::testing {

bool DefinedDynamicSymbols(const std::string& path, std::set<std::string>& out) {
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
        const std::string& name = c.empty() ? b : c;
        if (!name.empty()) out.insert(name);
    }
    return pclose(pipe) == 0;
}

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
