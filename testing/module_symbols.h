#pragma once

#include <set>
#include <string>

namespace orvan::testing {

/// The dynamic symbols a shared object defines, as `nm -D --defined-only`
/// lists them (on Windows: the names of the DLL's export table). Returns
/// false when the module cannot be read.
bool DefinedDynamicSymbols(const std::string& path, std::set<std::string>& out);

/// The GNU-unique symbols ("u" in `nm -D`) a shared object defines, which
/// would keep it loaded for good after its first dlopen. Always empty on
/// Windows, whose modules have no such binding. False when the module
/// cannot be read.
bool GnuUniqueSymbols(const std::string& path, std::set<std::string>& out);

/// The function names include/OrvanFbxExporter.h declares.
std::set<std::string> InterfaceNames();

/// Compares what a module exports with what the header declares; empty when
/// they match, otherwise one line per surplus or missing name.
std::string CompareExports(const std::set<std::string>& exported,
                           const std::set<std::string>& declared);

}  // namespace orvan::testing
