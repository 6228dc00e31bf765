/*
 * Checks the loaded library's symbol table against the list of functions the interface declares,
 * then loads the library and resolves those names one by one. The tests take the library's path
 * from ORVAN_MODULE and compare whole sets, so a symbol too many fails just as a missing one does.
 * Two fixture libraries with known contents show that the symbol readers and the comparison do
 * report what they are meant to find.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "testing/module_symbols.h"

namespace {

using orvan::testing::CompareExports;
using orvan::testing::DefinedDynamicSymbols;
using orvan::testing::InterfaceNames;

std::string ModulePath() {
    const char* p = std::getenv("ORVAN_MODULE");
    return p ? p : "";
}

TEST(ModuleExports, ExactlyTheDeclaredFunctions) {
    std::set<std::string> exported;
    ASSERT_TRUE(DefinedDynamicSymbols(ModulePath(), exported)) << ModulePath();
    EXPECT_EQ(CompareExports(exported, InterfaceNames()), "");
}

TEST(ModuleExports, CheckCatchesALeakedSymbol) {
    std::set<std::string> exported;
    ASSERT_TRUE(DefinedDynamicSymbols(ORVAN_LEAKY_FIXTURE, exported));
    // The one exported name absent from the list comes back as a line of its own; below, a list
    // with one name too many gives the opposite line, so both directions of the comparison are
    // tried.
    EXPECT_EQ(CompareExports(exported, {"OrvanFbxExporter_FixtureOnly"}),
              "exported but not declared: orvan_internal_helper\n");
    EXPECT_EQ(CompareExports(exported, {"OrvanFbxExporter_FixtureOnly", "orvan_internal_helper",
                                        "OrvanFbxExporter_Missing"}),
              "declared but not exported: OrvanFbxExporter_Missing\n");
}

// A GNU-unique symbol (a static inside an inline function or a template,
// as integer to_chars keeps) would pin the module in the host's memory:
// unloading it would do nothing.
TEST(ModuleExports, NoGnuUniqueSymbols) {
    std::set<std::string> unique;
    ASSERT_TRUE(orvan::testing::GnuUniqueSymbols(ModulePath(), unique)) << ModulePath();
    std::string names;
    for (const std::string& name : unique) names += name + "\n";
    EXPECT_EQ(names, "");
#if !defined(_WIN32)
    // If the check above passed, the set is empty here, and the fixture's counter is the one name
    // expected.
    ASSERT_TRUE(orvan::testing::GnuUniqueSymbols(ORVAN_UNIQUE_FIXTURE, unique));
    EXPECT_EQ(unique, std::set<std::string>{"_ZZ7CountervE5count"});
#endif
}

#if defined(_WIN32)
TEST(ModuleExports, LoadsAndResolvesEveryDeclaredFunction) {
    HMODULE module = LoadLibraryA(ModulePath().c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    for (const auto& name : InterfaceNames()) {
        SCOPED_TRACE(name);
        EXPECT_NE(GetProcAddress(module, name.c_str()), nullptr);
    }
    FreeLibrary(module);
}
#else
TEST(ModuleExports, LoadsAndResolvesEveryDeclaredFunction) {
    void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const auto& name : InterfaceNames()) {
        SCOPED_TRACE(name);
        EXPECT_NE(dlsym(module, name.c_str()), nullptr);
    }
    dlclose(module);
}
#endif

}  // namespace
