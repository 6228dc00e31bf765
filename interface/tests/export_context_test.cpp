// The export context as a host sees it: the module is loaded with dlopen in
// a child process whose standard output is captured byte for byte, so the
// test process's own output and state never mix with the module's. The
// interface is also compiled into this program, where the kit's allocation
// hooks can fail any one allocation of its calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "OrvanFbxExporter.h"
#include "interface/export_context.h"
#include "io/io_settings.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/counting_alloc.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"

#if !defined(_WIN32)

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "interface/tests/host_child.h"

namespace {

struct Api {
    void* module = nullptr;
    void (*Create)();
    void (*Destroy)();
    bool (*Save)(const char*, int);
    int (*FormatsCount)();
    void (*GetFormat)(int, TextCallback);
    void (*LogFormats)(TextCallback);
    bool (*IsFormatFbx)(int);
    OrvanFbxStatus* (*FbxStatusCreate)();
};

template <typename F>
void Resolve(void* module, const char* name, F& slot) {
    slot = reinterpret_cast<F>(dlsym(module, name));
    if (!slot) {
        std::fprintf(stderr, "missing %s\n", name);
        _exit(3);
    }
}

void Load(Api& api, void* module) {
    api.module = module;
    Resolve(api.module, "OrvanFbxExporter_Create", api.Create);
    Resolve(api.module, "OrvanFbxExporter_Destroy", api.Destroy);
    Resolve(api.module, "OrvanFbxExporter_Save", api.Save);
    Resolve(api.module, "OrvanFbxExporter_FormatsCount", api.FormatsCount);
    Resolve(api.module, "OrvanFbxExporter_GetFormat", api.GetFormat);
    Resolve(api.module, "OrvanFbxExporter_LogFormats", api.LogFormats);
    Resolve(api.module, "OrvanFbxExporter_IsFormatFbx", api.IsFormatFbx);
    Resolve(api.module, "OrvanFbxExporter_FbxStatusCreate", api.FbxStatusCreate);
}

using orvan::testing::ChildNote;
using orvan::testing::ChildRun;
using orvan::testing::gChildNotes;
using orvan::testing::ReadText;

// ChildNote as the module's text callback.
void NoteText(const char* text) { ChildNote(text); }

// Runs `body` in a child that has loaded the module, with its standard output
// going to a file; the body's notes come back too. When `unload` is set the
// child unloads the module afterwards and, under the leak checker, notes
// whether anything was left behind.
ChildRun RunInChild(const std::string& dir, const std::function<void(Api&)>& body, bool unload = true) {
    return orvan::testing::RunModuleInChild(
        dir,
        [&](void* module) {
            Api api;
            Load(api, module);
            body(api);
        },
        unload);
}

class ExportContext : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.Ok());
        mDir = mFolder.Path();
    }
    orvan::testing::ScratchFolder mFolder;
    std::string mDir;
};

const char kBanner[] = "Tessarin DOR EVU version 2015.1 Release (228957)\n";
const char kVersionLine[] = "FBX file format version 7.4.0\n\n";
const char kSuccess[] = "Program Success!\n";

const char* Bool(bool b) { return b ? "true" : "false"; }

// Each host scenario: what the module prints and what the calls answer.
TEST_F(ExportContext, HostScenariosPrintOnlyTheirLinesAndAnswerTruthfully) {
    // A regular file where a folder is expected: creating the file fails.
    const std::string plain = mDir + "/plain";
    std::ofstream(plain) << "x";
    const std::string underFile = plain + "/scene.fbx";
    const std::string first = mDir + "/first.fbx", second = mDir + "/second.fbx";

    struct Case {
        const char* name;
        std::function<void(Api&)> body;
        std::string out;
        std::string notes;
    };
    const std::vector<Case> cases = {
        {"two saves",
         [&](Api& api) {
             api.Create();
             ChildNote(Bool(api.Save(first.c_str(), 0)));
             ChildNote(Bool(api.Save(second.c_str(), 1)));
             api.Destroy();
         },
         std::string(kBanner) + kVersionLine + kVersionLine + kSuccess, "true\ntrue\n"},
        {"destroy alone", [](Api& api) { api.Destroy(); }, kSuccess, ""},
        {"save under a regular file",
         [&](Api& api) {
             api.Create();
             ChildNote(Bool(api.Save(underFile.c_str(), 4)));
             api.Destroy();
         },
         std::string(kBanner) + kVersionLine + kSuccess, "false\n"},
        {"null and empty names",
         [](Api& api) {
             api.Create();
             ChildNote(Bool(api.Save(nullptr, 0)));
             ChildNote(Bool(api.Save("", 1)));
             api.Destroy();
         },
         std::string(kBanner) + kSuccess, "false\nfalse\n"},
        {"no context, before and after",
         [&](Api& api) {
             for (int round = 0; round < 2; ++round) {
                 ChildNote(std::to_string(api.FormatsCount()));
                 api.GetFormat(0, NoteText);
                 api.GetFormat(0, nullptr);
                 api.LogFormats(NoteText);
                 ChildNote(Bool(api.IsFormatFbx(0)));
                 ChildNote(Bool(api.Save(first.c_str(), 0)));
                 if (round == 0) {
                     api.Create();
                     api.LogFormats(nullptr);
                     api.Destroy();
                 }
             }
         },
         std::string(kBanner) + kSuccess, "0\n\nfalse\nfalse\n0\n\nfalse\nfalse\n"},
        {"two creates", [](Api& api) { api.Create(); api.Create(); api.Destroy(); },
         std::string(kBanner) + kBanner + kSuccess, ""},
        {"unload with a context open", [](Api& api) { api.Create(); api.Create(); },
         std::string(kBanner) + kBanner, ""},
        {"status objects need no context",
         [](Api& api) {
             // The host keeps them for the whole process, as here.
             static OrvanFbxStatus* kept[2];
             kept[0] = api.FbxStatusCreate();
             kept[1] = api.FbxStatusCreate();
             ChildNote(Bool(kept[0] && kept[1] && kept[0] != kept[1]));
         },
         "", "true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun r = RunInChild(mDir, c.body);
        ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.notes, c.notes);
    }
    struct stat st {};
    EXPECT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    EXPECT_EQ(stat(second.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    EXPECT_NE(stat(underFile.c_str(), &st), 0);
}

// The host sees the seventeen writer formats; an index outside them has no
// description and picks the FBX ASCII writer when saving.
TEST_F(ExportContext, FormatTableFromMinusOneToSeventeen) {
    const std::vector<std::string> descriptions = {
        "FBX binary (*.fbx)",          "FBX ascii (*.fbx)",           "FBX encrypted (*.fbx)",
        "FBX 6.0 binary (*.fbx)",      "FBX 6.0 ascii (*.fbx)",       "FBX 6.0 encrypted (*.fbx)",
        "Corvale DXF (*.dxf)",         "Vexor OBJ (*.obj)",           "Collada DAE (*.dae)",
        "Biovision BVH (*.bvh)",       "Motion Analysis HTR (*.htr)", "Motion Analysis TRC (*.trc)",
        "Acclaim ASF (*.asf)",         "Acclaim AMC (*.amc)",         "Vicon C3D (*.c3d)",
        "Adaptive Optics AOA (*.aoa)", "Superfluo MCD (*.mcd)"};
    const std::string dir = mDir;
    const ChildRun r = RunInChild(mDir, [&](Api& api) {
        api.Create();
        ChildNote(std::to_string(api.FormatsCount()));
        for (int i = -1; i <= 17; ++i) {
            gChildNotes += std::to_string(i) + " " + Bool(api.IsFormatFbx(i)) + " [";
            api.GetFormat(i, [](const char* text) { gChildNotes += std::string(text) + ";"; });
            gChildNotes += "]\n";
        }
        gChildNotes += "log:\n";
        api.LogFormats(NoteText);
        for (int i : {-1, 0, 1, 17})
            ChildNote(Bool(api.Save((dir + "/f" + std::to_string(i) + ".fbx").c_str(), i)));
        api.Destroy();
    });
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    std::string expected = "17\n";
    for (int i = -1; i <= 17; ++i) {
        const bool inside = i >= 0 && i < 17;
        expected += std::to_string(i) + " " + Bool(inside && i < 6) + " [" +
                    (inside ? descriptions[i] : std::string()) + ";]\n";
    }
    expected += "log:\n";
    for (int i = 0; i < 6; ++i) expected += descriptions[i] + "\n";
    expected += "true\ntrue\ntrue\ntrue\n";
    EXPECT_EQ(r.notes, expected);
    std::string banner = std::string(kBanner);
    for (int i = 0; i < 4; ++i) banner += kVersionLine;
    EXPECT_EQ(r.out, banner + kSuccess);

    // Out-of-range indices write the ASCII writer's file: the same first line
    // as index 1, which is not the binary file's.
    const auto firstLine = [&](int i) {
        std::string text = ReadText(mDir + "/f" + std::to_string(i) + ".fbx");
        return text.substr(0, text.find('\n'));
    };
    EXPECT_FALSE(firstLine(1).empty());
    EXPECT_EQ(firstLine(-1), firstLine(1));
    EXPECT_EQ(firstLine(17), firstLine(1));
    EXPECT_NE(firstLine(0), firstLine(1));
}

// A file that may not grow past a few bytes: the save must say it failed,
// with nothing printed but the version line, whatever the writer.
TEST_F(ExportContext, SaveBeyondTheFileSizeLimitAnswersFalse) {
    const std::string dir = mDir;
    const ChildRun r = RunInChild(mDir, [&](Api& api) {
        api.Create();
        // Without this the first write past the limit would end the child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        std::fflush(stdout);
        for (int format : {0, 1}) {
            const std::string path = dir + "/limited" + std::to_string(format) + ".fbx";
            rlimit limited = old;
            limited.rlim_cur = 128;  // below any FBX file, above what stdout holds by then
            setrlimit(RLIMIT_FSIZE, &limited);
            const bool saved = api.Save(path.c_str(), format);
            std::fflush(stdout);
            setrlimit(RLIMIT_FSIZE, &old);
            ChildNote(Bool(saved));
        }
        api.Destroy();
    });
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(r.notes, "false\nfalse\n");
    EXPECT_EQ(r.out, std::string(kBanner) + kVersionLine + kVersionLine + kSuccess);
}

}  // namespace

#else

TEST(ExportContext, HostScenariosPrintOnlyTheirLinesAndAnswerTruthfully) {
    GTEST_SKIP() << "the scenarios run the module in fork()ed children, which Windows does not have";
}
TEST(ExportContext, SaveBeyondTheFileSizeLimitAnswersFalse) {
    GTEST_SKIP() << "the file size limit is a POSIX resource limit, which Windows does not have";
}

#endif  // !_WIN32

// ---- The interface compiled into this program, under the counting
// allocator: failing any one allocation of Create, a save or Destroy ends in
// the matching line or a false answer, never in a half-open context, a
// truncated file reported as saved, or a leak.
namespace {

using orvan::testing::CountingAllocator;

const char kLinkedBanner[] = "Tessarin DOR EVU version 2015.1 Release (228957)\n";
const char kLinkedVersionLine[] = "FBX file format version 7.4.0\n\n";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file without the lines that carry the time of the save.
std::string Untimed(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        const size_t key = line.find_first_not_of('\t');
        bool timed = line.find("Time") != std::string::npos || line.find("Date") != std::string::npos;
        for (const char* field : {"Year:", "Month:", "Day:", "Hour:", "Minute:", "Second:", "Millisecond:"})
            timed = timed || (key != std::string::npos && line.compare(key, std::strlen(field), field) == 0);
        if (!timed) out += line + "\n";
    }
    return out;
}

class LinkedExportContext : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        orvan::FbxBindBuiltInWriters();
#if !defined(_WIN32)
        // Every Create loads the plug-in folder, which holds the module: it
        // stays loaded for the suite, so that each load finds it mapped. Under
        // the sanitizers each new mapping of it costs memory that never comes
        // back (some 2.6 MB), and the few hundred loads of a run came to a
        // gigabyte each time the program was run again in one process.
        const char* module = std::getenv("ORVAN_MODULE");
        sModule = module ? dlopen(module, RTLD_NOW | RTLD_LOCAL) : nullptr;
#endif
    }
    static void TearDownTestSuite() {
#if !defined(_WIN32)
        if (sModule) dlclose(sModule);
        sModule = nullptr;
#endif
    }
#if !defined(_WIN32)
    static inline void* sModule = nullptr;
#endif
    // Runs `body` with standard output captured; answers what it printed.
    static std::string Printed(const std::function<void()>& body) {
        ::testing::internal::CaptureStdout();
        body();
        return ::testing::internal::GetCapturedStdout();
    }
    orvan::testing::ScratchFolder mFolder;
};

// Which allocation of a call to fail: every one of the first, then points
// spread evenly over the rest (a whole Create makes thousands, and each
// attempt loads the module's plug-in folder), and one past the last, which
// must fail none.
std::vector<long> FailurePoints(long requests) {
    std::vector<long> points;
    for (long n = 1; n <= requests && n <= 64; ++n) points.push_back(n);
    const long spread = 160;
    for (long k = 1; k <= spread; ++k) {
        const long n = 64 + (requests - 64) * k / spread;
        if (n > (points.empty() ? 0 : points.back()) && n <= requests) points.push_back(n);
    }
    points.push_back(requests + 1);
    return points;
}

TEST_F(LinkedExportContext, CreateWithoutMemoryPrintsItsLineAndStaysClosed) {
    // The reference: how many allocations a clean Create and Destroy make,
    // and what they leave behind (grown process-wide tables).
    long requests = 0, cleanLive = 0;
    {
        (void)Printed([] { OrvanFbxExporter_Create(); OrvanFbxExporter_Destroy(); });
        CountingAllocator counter;
        (void)Printed([] { OrvanFbxExporter_Create(); });
        requests = counter.Requests();
        (void)Printed([] { OrvanFbxExporter_Destroy(); });
        cleanLive = counter.Live();
    }
    ASSERT_GT(requests, 0);
    for (long n : FailurePoints(requests)) {
        SCOPED_TRACE(n);
        std::string out;
        bool open = false, injected = false;
        long live = 0;
        {
            CountingAllocator counter;
            counter.FailAt(n);
            out = Printed([] { OrvanFbxExporter_Create(); });
            injected = counter.Injected();
            open = orvan::ExportContextManager() != nullptr;
            EXPECT_EQ(open, orvan::ExportContextScene() != nullptr);
            counter.FailAt(0);
            out += Printed([] { OrvanFbxExporter_Destroy(); });
            live = counter.Live();
        }
        EXPECT_EQ(injected, n <= requests);
        const std::string closing = "Program Success!\n";
        if (open) {
            EXPECT_EQ(out, std::string(kLinkedBanner) + closing);
        } else {
            EXPECT_TRUE(out == "Error: Unable to create FBX Manager!\n" + closing ||
                        out == std::string(kLinkedBanner) + "Error: Unable to create FBX scene!\n" + closing)
                << out;
        }
        EXPECT_LE(live, cleanLive);
    }
}

TEST_F(LinkedExportContext, SaveWithoutMemoryIsFalseWithThePreviousFileOrTheWholeFile) {
    for (int format : {1, 0}) {
        SCOPED_TRACE(format);
        (void)Printed([] {
            OrvanFbxExporter_Create();
            (void)OrvanFbxExporter_CameraCreate("Eye", nullptr, 1, 100, 40);
            (void)OrvanFbxExporter_LightCreate("Sun", nullptr, 1, 1, 1, 1, 100, true, true);
        });
        // The reference is saved under the same name: the file records its
        // own path in the scene information.
        const std::string path = mFolder.Path() + "/scene.fbx";
        const std::string& reference = path;
        bool saved = false;
        (void)Printed([&] { saved = OrvanFbxExporter_Save(reference.c_str(), format); });
        ASSERT_TRUE(saved);  // settings and caches in place
        long requests = 0;
        {
            CountingAllocator counter;
            (void)Printed([&] { saved = OrvanFbxExporter_Save(reference.c_str(), format); });
            requests = counter.Requests();
        }
        ASSERT_TRUE(saved);
        const std::string whole = ReadWhole(reference);
        ASSERT_FALSE(whole.empty());
        for (long n : FailurePoints(requests)) {
            SCOPED_TRACE(n);
            // Each save goes over the file the last good one left: a failed
            // one must leave it byte for byte, with nothing beside it.
            const std::string previous = ReadWhole(path);
            // (What a save keeps lives on in the scene's document information;
            // the leak checker sees whatever nothing holds.)
            std::string out;
            bool injected = false;
            {
                CountingAllocator counter;
                counter.FailAt(n);
                out = Printed([&] { saved = OrvanFbxExporter_Save(path.c_str(), format); });
                injected = counter.Injected();
            }
            EXPECT_EQ(injected, n <= requests);
            if (saved) {
                EXPECT_EQ(out, kLinkedVersionLine);
                const std::string written = ReadWhole(path);
                if (format == 1) EXPECT_EQ(Untimed(written), Untimed(whole));
                else EXPECT_EQ(written.size(), whole.size());
            } else {
                EXPECT_EQ(ReadWhole(path), previous);
                const std::string initialize = "Call to FbxExporter::Initialize() failed.\nError returned: ";
                EXPECT_TRUE(out.empty() || out == kLinkedVersionLine ||
                            (out.compare(0, initialize.size(), initialize) == 0 && out.size() >= 2 &&
                             out.compare(out.size() - 2, 2, "\n\n") == 0))
                    << out;
            }
            EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"scene.fbx"});
        }
        (void)Printed([] { OrvanFbxExporter_Destroy(); });
    }
}

TEST_F(LinkedExportContext, DestroyWithoutMemoryStillClosesEverything) {
    const auto build = [] {
        OrvanFbxExporter_Create();
        OrvanFbxExporter_Create();  // an earlier context goes at Destroy too
        (void)OrvanFbxExporter_CreatePhongMaterial("Mat", 1, 0, 0);
        (void)OrvanFbxExporter_CameraCreate("Eye", nullptr, 1, 100, 40);
    };
    long requests = 0, cleanLive = 0;
    {
        (void)Printed(build);
        CountingAllocator counter;
        (void)Printed([] { OrvanFbxExporter_Destroy(); });
        requests = counter.Requests();
        cleanLive = counter.Live();
    }
    for (long n : FailurePoints(requests)) {
        SCOPED_TRACE(n);
        (void)Printed(build);
        std::string out;
        bool injected = false;
        long live = 0;
        {
            CountingAllocator counter;
            counter.FailAt(n);
            out = Printed([] { OrvanFbxExporter_Destroy(); });
            injected = counter.Injected();
            live = counter.Live();
        }
        EXPECT_EQ(injected, n <= requests);
        EXPECT_EQ(out, "Program Success!\n");
        EXPECT_EQ(orvan::ExportContextManager(), nullptr);
        EXPECT_LE(live, cleanLive);
    }
}

// The seven switches of a save stay in the context's settings afterwards,
// whatever they held before.
TEST_F(LinkedExportContext, TheSaveSwitchesStaySet) {
    (void)Printed([] { OrvanFbxExporter_Create(); });
    orvan::FbxIOSettings* settings = orvan::ExportContextManager()->GetIOSettings();
    ASSERT_NE(settings, nullptr);
    const std::vector<std::pair<const char*, bool>> switches = {
        {"Export|AdvOptGrp|Fbx|Material", true},  {"Export|AdvOptGrp|Fbx|Texture", true},
        {"Export|AdvOptGrp|Fbx|EMBEDDED", false}, {"Export|AdvOptGrp|Fbx|Shape", true},
        {"Export|AdvOptGrp|Fbx|Gobo", true},      {"Export|AdvOptGrp|Fbx|Animation", true},
        {"Export|AdvOptGrp|Fbx|Global_Settings", true}};
    for (const auto& [path, value] : switches) ASSERT_TRUE(settings->SetBoolProp(path, !value)) << path;
    const std::string file = mFolder.Path() + "/scene.fbx";
    bool saved = false;
    (void)Printed([&] { saved = OrvanFbxExporter_Save(file.c_str(), 1); });
    EXPECT_TRUE(saved);
    for (const auto& [path, value] : switches) EXPECT_EQ(settings->GetBoolProp(path, !value), value) << path;
    (void)Printed([] { OrvanFbxExporter_Destroy(); });
}

}  // namespace

namespace {

// A save that answers false says why on one line of standard error, whatever
// stopped it (the exporter refusing to start, a writer refusing the scene),
// with a file name's line break shown as a blank; a save that succeeds, or a
// call refused before any save starts, prints that line alone or nothing.
TEST_F(LinkedExportContext, AFailedSaveSaysWhyOnOneLineOfStandardError) {
    (void)Printed([] { OrvanFbxExporter_Create(); });
    const std::string blocker = mFolder.Path() + "/file";
    std::ofstream(blocker, std::ios::binary) << "x";

    const struct {
        std::string path;
        int format;
        bool saved;
        std::string err;
    } kCases[] = {
        {mFolder.Path() + "/scene.fbx", 1, true, ""},
        {blocker + "/scene.fbx", 1, false, "OrvanFbxExporter_Save: File not created\n"},
        {mFolder.Path() + "/scene.bvh", 9, false, "OrvanFbxExporter_Save: Can not find root node\n"},
        {"", 1, false, "OrvanFbxExporter_Save: no file name\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        bool saved = !c.saved;
        ::testing::internal::CaptureStderr();
        (void)Printed([&] { saved = OrvanFbxExporter_Save(c.path.c_str(), c.format); });
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(saved, c.saved);
    }
    // A writer's text over several lines (the names it refuses, one a line)
    // is given on one.
    OrvanFbxNode* rig = OrvanFbxExporter_SkeletonCreateRoot("Rig");
    OrvanFbxNode* hips = OrvanFbxExporter_SkeletonCreateLimb(rig, "Hips");
    ASSERT_NE(OrvanFbxExporter_SkeletonCreateLimb(hips, "Left Leg"), nullptr);
    ASSERT_NE(OrvanFbxExporter_SkeletonCreateLimb(hips, "Right Leg"), nullptr);
    // The interface selects no node; the kit marks the skeleton's top as
    // the selection BVH writes from.
    orvan::FbxNode* top = orvan::ExportContextScene()->GetRootNode()->FindChild("Rig", false);
    ASSERT_NE(top, nullptr);
    top->SetFlag08(true);
    const std::string bvh = mFolder.Path() + "/rig.bvh";
    ::testing::internal::CaptureStderr();
    (void)Printed([&] { EXPECT_FALSE(OrvanFbxExporter_Save(bvh.c_str(), 9)); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("OrvanFbxExporter_Save: ", 0), 0u) << err;
    EXPECT_NE(err.find("Left Leg"), std::string::npos) << err;
    EXPECT_NE(err.find("Right Leg"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    (void)Printed([] { OrvanFbxExporter_Destroy(); });
}

}  // namespace
