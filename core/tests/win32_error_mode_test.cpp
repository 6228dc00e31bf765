// Windows: loading a module and listing or removing a folder run with the
// thread's error mode set to fail critical errors and missing files
// silently, so that a damaged module or a drive without its medium raises
// no system dialog in the host; the host's own mode is given back after
// each call, and its own bits are kept meanwhile.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include <fstream>
#include <string>

#include "core/folder.h"
#include "core/path.h"
#include "core/platform/posix_module.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

constexpr DWORD kQuiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
// Modes a host may have set: none, and one bit of its own.
constexpr DWORD kHostModes[] = {0, SEM_NOGPFAULTERRORBOX};

// Sets the calling thread's mode for the test and puts the old one back.
class ThreadMode {
public:
    explicit ThreadMode(DWORD mode) { SetThreadErrorMode(mode, &mOld); }
    ~ThreadMode() { SetThreadErrorMode(mOld, nullptr); }

private:
    DWORD mOld = 0;
};

TEST(PlatformErrorMode, ModuleLoadsRunQuietly) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string damaged = scratch.At("damaged.dll");
    std::ofstream(damaged, std::ios::binary) << "MZ, and then nothing a loader could map";
    for (const DWORD host : kHostModes) {
        SCOPED_TRACE(host);
        const ThreadMode mode(host);
        // The fixture keeps the mode its load ran with.
        void* module = platform::ModuleLoad(ORVAN_ERROR_MODE_FIXTURE);
        ASSERT_NE(module, nullptr) << platform::ModuleError();
        const auto* seen = static_cast<const DWORD*>(platform::ModuleSymbol(module, "orvan_load_error_mode"));
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(*seen, host | kQuiet);
        EXPECT_EQ(GetThreadErrorMode(), host);
        EXPECT_TRUE(platform::ModuleUnload(module));

        EXPECT_EQ(platform::ModuleLoad(damaged.c_str()), nullptr);
        EXPECT_EQ(GetThreadErrorMode(), host);
    }
}

TEST(PlatformErrorMode, FolderCallsGiveTheModeBack) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    std::ofstream(scratch.At("entry.txt")) << "x";
    const std::string tree = scratch.At("tree");
    ASSERT_TRUE(FbxPathCreateFolderTree((tree + "/a/b").c_str()));
    for (const DWORD host : kHostModes) {
        SCOPED_TRACE(host);
        const ThreadMode mode(host);
        // A folder with entries, a missing one, and one on a drive letter
        // nothing is mapped to.
        for (const std::string& path : {scratch.Path(), scratch.At("missing"), std::string("Q:/orvan-missing")}) {
            SCOPED_TRACE(path);
            FbxFolder folder;
            const bool opened = folder.Open(path.c_str());
            EXPECT_EQ(opened, path == scratch.Path());
            EXPECT_EQ(GetThreadErrorMode(), host);
            while (opened && folder.Next()) EXPECT_EQ(GetThreadErrorMode(), host);
            folder.Close();
            EXPECT_EQ(GetThreadErrorMode(), host);
        }
    }
    const ThreadMode mode(SEM_NOGPFAULTERRORBOX);
    EXPECT_TRUE(FbxPathRemoveFolderTree(tree.c_str()));
    EXPECT_EQ(GetThreadErrorMode(), static_cast<DWORD>(SEM_NOGPFAULTERRORBOX));
}

}  // namespace
}  // namespace orvan

#endif  // _WIN32
