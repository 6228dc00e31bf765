#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "testing/scratch_folder.h"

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

// Runs the exit host on the tested module; its exit status, or -1 when it
// did not exit (a signal). What it printed on standard error goes to `err`.
#if defined(_WIN32)
int RunExitHost(const char* steps, const char* end, const std::string& folder, const std::string& err) {
    const std::string module = TestedModulePath();
    const char* argv[] = {ORVAN_EXIT_HOST, module.c_str(), steps, end, folder.c_str(), nullptr};
    // The child inherits the descriptors 1 and 2, pointed at the file for the call.
    std::fflush(nullptr);
    const int out = _open(err.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (out < 0) return -2;
    const int savedOut = _dup(1), savedErr = _dup(2);
    _dup2(out, 1);
    _dup2(out, 2);
    const intptr_t status = _spawnv(_P_WAIT, ORVAN_EXIT_HOST, argv);
    _dup2(savedOut, 1);
    _dup2(savedErr, 2);
    _close(savedOut);
    _close(savedErr);
    _close(out);
    return static_cast<int>(status);
}
#else
int RunExitHost(const char* steps, const char* end, const std::string& folder, const std::string& err) {
    const std::string module = TestedModulePath();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(120);
        execl(ORVAN_EXIT_HOST, ORVAN_EXIT_HOST, module.c_str(), steps, end, folder.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A host may end its process at any point: with exit or a return from main,
// with the context open after any call, after a second Create left the first
// context's manager behind, after Destroy, or with the module unloaded while a
// context was open. The module's unload hook then runs after the exit
// handlers, and nothing it reaches may have been destroyed by them: each run
// ends with the host's own status (7), which under the sanitizers also means
// no finding and, once Destroy or the unload freed everything, no leak.
TEST(ModuleProcessEnd, TheHostEndsItsProcessWithItsOwnStatusWithAContextOpen) {
    ASSERT_FALSE(TestedModulePath().empty());
    orvan::testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const struct {
        const char* steps;  // see exit_host.cpp
        const char* end;
    } kCases[] = {
        {"c", "exit"},    {"c", "return"},    {"cbs", "exit"}, {"cbs", "return"},
        {"cbcb", "exit"}, {"cbsd", "return"}, {"cbsd", "exit"}, {"cbu", "return"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.steps) + " then " + c.end);
        const std::string err = folder.Path() + "/host-output.txt";
        EXPECT_EQ(RunExitHost(c.steps, c.end, folder.Path(), err), 7) << FileText(err);
    }
}

}  // namespace
