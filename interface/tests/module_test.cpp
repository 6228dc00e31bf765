#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::string TestedModulePath() {
    const char* p = std::getenv("ORVAN_MODULE");
    return p ? p : "";
}

// The host loads and unloads the module as it likes, with or without ever
// opening a context: each unload must give back everything the kit's load
// hook and its statics took, and must really unmap the module (a module the
// loader keeps mapped would never run its tear-down).
#if defined(_WIN32)
TEST(Module, LoadingAndUnloadingWithoutAContextLeavesNothingBehind) {
    const std::string path = TestedModulePath();
    ASSERT_FALSE(path.empty());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        HMODULE module = LoadLibraryA(path.c_str());
        ASSERT_NE(module, nullptr) << GetLastError();
        EXPECT_NE(FreeLibrary(module), 0);
        HMODULE still = nullptr;
        EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &still))
            << "the module stayed mapped after its last FreeLibrary";
    }
}
#else
TEST(Module, LoadingAndUnloadingWithoutAContextLeavesNothingBehind) {
    const std::string path = TestedModulePath();
    ASSERT_FALSE(path.empty());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        EXPECT_EQ(dlclose(module), 0);
        void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        EXPECT_EQ(still, nullptr) << "the module stayed mapped after its last dlclose";
        if (still) dlclose(still);
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}
#endif

}  // namespace
