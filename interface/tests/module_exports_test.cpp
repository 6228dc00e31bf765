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
    EXPECT_EQ(CompareExports(exported, {"OrvanFbxExporter_FixtureOnly"}),
              "exported but not declared: orvan_internal_helper\n");
    EXPECT_EQ(CompareExports(exported, {"OrvanFbxExporter_FixtureOnly", "orvan_internal_helper",
                                        "OrvanFbxExporter_Missing"}),
              "declared but not exported: OrvanFbxExporter_Missing\n");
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
