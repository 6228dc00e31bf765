// The whole export cycle, ten times in one process: Create, the demo-like
// scene, a save in every format, Destroy. Nothing may stay behind but the
// node lists and status objects the host got (they are never freed), and
// every round must print the same lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "interface/tests/host_scene.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"
#include "testing/fbx_binary_reader.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using orvan::testing::HostApi;
using orvan::testing::HostKept;

constexpr int kRounds = 10;

// One round; `saves` receives one "format: true/false" line per format (the
// file names differ from round to round, the answers may not).
std::string Round(const HostApi& api, const std::string& dir, int round, bool processObjects, HostKept& kept,
                  std::string& saves) {
    api.Create();
    const std::string failed = orvan::testing::BuildHostScene(api, kept, processObjects);
    saves.clear();
    const int count = api.FormatsCount();
    for (int format = 0; format < count; ++format) {
        const std::string path =
            dir + "/round" + std::to_string(round) + "-" + std::to_string(format) + ".out";
        std::fflush(stdout);
        const bool saved = api.Save(path.c_str(), format);
        std::fflush(stdout);
        saves += std::to_string(format) + ": " + (saved ? "true" : "false") + "\n";
    }
    api.Destroy();
    return failed;
}

#if !defined(_WIN32)

// The module loaded as a host loads it, in a child: the leak checker looks
// after the ten rounds (the kept objects still held) and after the unload.
TEST(ExportCycle, TenRoundsThroughTheModuleLeaveNothingBehind) {
    orvan::testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string outPath = folder.At("stdout"), notesPath = folder.At("notes");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* notes = std::fopen(notesPath.c_str(), "w");
        if (!notes) _exit(4);
        HostApi api;
        void* module = nullptr;
        if (!orvan::testing::LoadHostApi(std::getenv("ORVAN_MODULE"), api, module)) _exit(5);
        HostKept kept;
        for (int round = 0; round < kRounds; ++round) {
            std::fflush(stdout);
            if (!std::freopen((outPath + std::to_string(round)).c_str(), "w", stdout)) _exit(4);
            std::string saves;
            const std::string failed = Round(api, folder.Path(), round, true, kept, saves);
            if (!failed.empty()) std::fprintf(notes, "round %d: %s failed\n", round, failed.c_str());
            std::fputs(saves.c_str(), stdout);
        }
        std::fflush(stdout);
#if defined(__SANITIZE_ADDRESS__)
        if (__lsan_do_recoverable_leak_check() != 0) std::fprintf(notes, "leaked after the rounds\n");
#endif
        if (dlclose(module) != 0) std::fprintf(notes, "dlclose failed\n");
#if defined(__SANITIZE_ADDRESS__)
        if (__lsan_do_recoverable_leak_check() != 0) std::fprintf(notes, "leaked after the unload\n");
#endif
        std::fprintf(notes, "kept %zu lists and %zu statuses\n", kept.lists.size(), kept.statuses.size());
        std::fclose(notes);
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto read = [](const std::string& path) {
        const std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(read(notesPath), "kept 40 lists and 10 statuses\n");
    // Every round printed the same: banner, one version line per save, the
    // closing line, and the same answers.
    const std::string first = read(outPath + "0");
    for (int round = 1; round < kRounds; ++round) EXPECT_EQ(read(outPath + std::to_string(round)), first) << round;
    EXPECT_EQ(first.rfind("Tessarin DOR EVU version 2015.1 Release (228957)\n", 0), 0u) << first;
    EXPECT_NE(first.find("Program Success!\n0: true\n1: true\n"), std::string::npos) << first;
}

#endif  // !_WIN32

// The copy of the interface linked into this program, under the counting
// allocator: a round without the check's node lists and status gives back
// every block it took; one with them leaves the same blocks every time.
TEST(ExportCycle, TenLinkedRoundsGiveBackEveryAllocation) {
    orvan::FbxBindBuiltInWriters();
    orvan::testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const HostApi api = orvan::testing::LinkedHostApi();
    HostKept kept;
    std::string firstSaves, firstOut;
    std::vector<long> withObjects;
    std::vector<long> without;
    {
        std::string saves;
        ::testing::internal::CaptureStdout();
        (void)Round(api, folder.Path(), -1, true, kept, saves);  // caches and tables warm up
        (void)::testing::internal::GetCapturedStdout();
    }
    orvan::testing::CountingAllocator counter;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const bool processObjects = round % 2 == 0;
        std::string saves;
        const long before = counter.Live();
        ::testing::internal::CaptureStdout();
        const std::string failed = Round(api, folder.Path(), round, processObjects, kept, saves);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(failed, "");
        (processObjects ? withObjects : without).push_back(counter.Live() - before);
        if (round == 0) {
            firstSaves = saves;
            firstOut = out;
        }
        EXPECT_EQ(saves, firstSaves);
        EXPECT_EQ(out, firstOut);
    }
    for (long delta : without) EXPECT_EQ(delta, 0);
    for (long delta : withObjects) EXPECT_EQ(delta, withObjects[0]);
    EXPECT_NE(firstSaves.find("0: true\n1: true\n"), std::string::npos) << firstSaves;
}

}  // namespace
