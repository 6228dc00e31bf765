#include "components/iff/FLIB/flib_support.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "components/iff/FLIB/flib_chunk.h"
#include "components/iff/FLIB/flib_stream.h"
#include "core/alloc.h"
#include "core/platform/posix_file.h"
#include "core/platform/posix_fs.h"
#include "core/platform/posix_path.h"
#include "core/platform/posix_process.h"
#include "testing/iff_reader.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {
// Its own names: the test files of this folder compile in one batch.
namespace support_test {

using testing::IffBigEndian;
using testing::IffTag;

void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

std::string ReadAll(FlibStream* stream) {
    std::string out;
    char piece[4096];
    for (int32_t got; (got = FlibRead(stream, piece, sizeof(piece))) > 0;) out.append(piece, static_cast<size_t>(got));
    return out;
}

// The suite's child program, built beside this test program.
std::string ChildProgram() {
    FbxString self;
    if (!platform::ExecutablePath(self)) return std::string();
    std::string path(self.Buffer());
    path.erase(path.find_last_of('/') + 1);
#if defined(_WIN32)
    return path + "flib_test_child.exe";
#else
    return path + "flib_test_child";
#endif
}

// A group as a sequential stream writes it: deferred size, then "GEND".
std::string PipedGroup(const std::string& data) {
    return "FOR4" + IffBigEndian(0x80000002u, 4) + "TEST" + "DATA" + IffBigEndian(data.size(), 4) + data +
           "GEND" + IffBigEndian(0, 4);
}

std::string Megabyte() {
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
    return data;
}

// With PATH two folders that both hold the name, the first lookup of a
// program finds it in the first: exits 0 when it does. The scratch folder
// goes before the exit.
void LookUpThroughPathAndExit() {
    bool found = false;
    {
        testing::ScratchFolder folder;
        const bool made = folder.Ok() && platform::FolderCreate(folder.At("a").c_str()) &&
                          platform::FolderCreate(folder.At("b").c_str()) && WriteFile(folder.At("a/data.iff"), "in a") &&
                          WriteFile(folder.At("b/data.iff"), "in b");
        const char separator[2] = {platform::PathListSeparator(), '\0'};
        SetEnvironment("PATH", (folder.At("a") + separator + folder.At("b")).c_str());
        const char* program = made ? FlibFindProgram("data.iff --flag") : nullptr;
        found = program && std::string(program) == folder.At("a") + "/";
    }
    std::exit(found ? 0 : 1);
}

// Entries are tried in order; with most-recent-first the folder of a hit
// moves to the front. Absolute names and drive names skip the list.
TEST(FlibSupport, SearchListsFindFilesInOrder) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    ASSERT_TRUE(platform::FolderCreate(folder.At("a").c_str()));
    ASSERT_TRUE(platform::FolderCreate(folder.At("b").c_str()));
    ASSERT_TRUE(platform::FolderCreate(folder.At("a/folder.iff").c_str()));
    ASSERT_TRUE(platform::FolderCreate(folder.At("b/folder.iff").c_str()));
    ASSERT_TRUE(WriteFile(folder.At("b/data.iff"), "in b"));
    const std::string a = folder.At("a") + "/", b = folder.At("b") + "/";
    FlibSetSearchPath((folder.At("a") + ";" + folder.At("b") + "///").c_str());

    const char* found = FlibFindForReading("data.iff", "r");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), b);
    FlibStream* s = FlibOpen("data.iff", "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->mFoundDirectory), b);
    EXPECT_EQ(ReadAll(s), "in b");
    EXPECT_EQ(FlibClose(s), 0);
    ASSERT_TRUE(WriteFile(folder.At("a/data.iff"), "in a"));
    EXPECT_EQ(std::string(FlibFindForReading("data.iff", "r")), a);

    FlibSetMostRecentFirst(1);
    ASSERT_TRUE(platform::FileRemove(folder.At("a/data.iff").c_str()));
    EXPECT_EQ(std::string(FlibFindForReading("data.iff", "r")), b);
    ASSERT_TRUE(WriteFile(folder.At("a/data.iff"), "in a"));
    EXPECT_EQ(std::string(FlibFindForReading("data.iff", "r")), b);
    FlibSetMostRecentFirst(0);

    // The whole name is used as given: no list entry is put before it.
    EXPECT_EQ(std::string(FlibFindForReading(folder.At("b/data.iff").c_str(), "r")), "");
    EXPECT_EQ(FlibFindForReading("C:data.iff", "r"), nullptr);
    EXPECT_EQ(FlibGetError(), 40);
    EXPECT_EQ(FlibFindForReading("missing.iff", "r"), nullptr);
    EXPECT_EQ(FlibGetSystemError(), ENOENT);
    EXPECT_EQ(FlibFindForReading("folder.iff", "r"), nullptr);
    EXPECT_EQ(FlibGetSystemError(), EISDIR);
    EXPECT_EQ(FlibFindForReading(nullptr, "r"), nullptr);
    EXPECT_EQ(FlibGetError(), 21);
    EXPECT_EQ(FlibFindForReading("data.iff", "w"), nullptr);
    EXPECT_EQ(FlibGetError(), 24);

    // An entry longer than the limit is skipped; the others stay.
    FlibSetSearchPath((std::string(300, 'x') + ";" + folder.At("b")).c_str());
    EXPECT_EQ(FlibGetSystemError(), ENAMETOOLONG);
    EXPECT_EQ(std::string(FlibFindForReading("data.iff", "r")), b);

    // A list of the caller's own survives being swapped out.
    FlibSearchList* own = FlibNewSearchList(folder.At("a").c_str());
    ASSERT_NE(own, nullptr);
    FlibUseSearchList(own);
    EXPECT_EQ(std::string(FlibFindForReading("data.iff", "r")), a);
    const auto named = [](FlibNode* node, void* data) {
        return static_cast<int>(std::string(node->mName) == *static_cast<std::string*>(data));
    };
    std::string wanted = a;
    EXPECT_EQ(FlibListWalk(&own->mList, named, &wanted, true, false), own->mList.mFirst);
    EXPECT_EQ(FlibListFindValue(&own->mList, 7, false), nullptr);
    EXPECT_EQ(FlibSwapSearchList(nullptr), own);
    FlibReleaseSearchList(own);
    EXPECT_EQ(std::string(FlibFindForReading(folder.At("a/data.iff").c_str(), "r")), "");
}

// PATH is read once, on the first program lookup of a process: the lookup
// runs in a fresh process of its own, so that no test looked up a program
// before it, and none after it finds this PATH.
TEST(FlibSupport, TheFirstProgramLookUpTakesThePath) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LookUpThroughPathAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST(FlibSupport, SplitsFileNames) {
    const struct {
        const char* path;
        const char* base;
        const char* frame;
        const char* extension;
    } kCases[] = {
        {"shot.0012.iff", "shot", "0012", "iff"},
        {"file.12", "file", "12", ""},
        {"/dir.7/a.b.mc", "a.b", "", "mc"},
        {"C:\\take\\walk.-3.iff", "walk", "-3", "iff"},
        {"plain", "plain", "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        char base[32], frame[32], extension[32];
        ASSERT_EQ(FlibSplitFileName(c.path, base, sizeof(base), extension, sizeof(extension), frame, sizeof(frame)),
                  0);
        EXPECT_STREQ(base, c.base);
        EXPECT_STREQ(frame, c.frame);
        EXPECT_STREQ(extension, c.extension);
    }
    char small[4];
    EXPECT_EQ(FlibSplitFileName("shot.0012.iff", small, sizeof(small), nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(FlibGetError(), 40);
    EXPECT_EQ(FlibGetSystemError(), ENAMETOOLONG);
}

// The folder list starts with the current folder, then the user's and the
// settings' folders; GRAPH and PROJ are the library's own and never reach
// the environment.
TEST(FlibSupport, LibraryFoldersAndSettings) {
    // The variables come back at the end, and the folders as they were found.
    std::vector<std::pair<std::string, FbxString>> saved;
    for (const char* name : {"HOME", "FLIB", "KVELT", "GRAPH", "PROJ"}) {
        FbxString value;
        if (platform::EnvironmentValue(name, value)) saved.emplace_back(name, value);
        SetEnvironment(name, nullptr);
    }
    const char* proj = nullptr;
    EXPECT_STREQ(FlibGetDirectories(&proj), ".");
    EXPECT_STREQ(proj, ".");
    char text[512];
    const int length = FlibLibraryDirectories(text, sizeof(text), "drivers");
    const std::string expected =
        ".;/.flib/drivers;/.kvelt/drivers;./flib/drivers;./kvelt/drivers;/drivers;/drivers;/usr/lib/flib/drivers;"
        "/usr/lib/kvelt/drivers;/usr/local/kvelt/lib/drivers;/usr/local/zud/lib/drivers";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(length, static_cast<int>(expected.size()));
    EXPECT_EQ(FlibLibraryDirectories(text, expected.size(), "drivers"), -1);
    EXPECT_EQ(FlibGetSystemError(), ENAMETOOLONG);

    FlibSetDirectories("/graph", nullptr);
    EXPECT_STREQ(FlibGetDirectories(&proj), "/graph");
    EXPECT_STREQ(proj, ".");
    EXPECT_EQ(std::getenv("GRAPH"), nullptr);
    EXPECT_GT(FlibLibraryDirectories(text, sizeof(text), "x"), 0);
    EXPECT_NE(std::strstr(text, ";/graph/flib/x;/graph/kvelt/x;"), nullptr);
    FlibSetDirectories(".", nullptr);
    for (const auto& variable : saved) SetEnvironment(variable.first.c_str(), variable.second.Buffer());
}

// Temporary names are random, each file made anew for its owner alone; the
// temporary copy a stream makes has no name at all. The folder is chosen at
// its first use in a process and kept: the checks run in a fresh process of
// their own, so that they choose it whatever ran before, and no test after
// them finds the library's folder gone with the scratch folder.
void CheckTemporaryFiles() {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    SetEnvironment("FLTMPDIR", folder.Path().c_str());
    ASSERT_EQ(std::string(FlibTempDirectory().Buffer()), folder.Path() + "/");
    char first[512], second[512];
    ASSERT_EQ(FlibTempName(first, sizeof(first), "floc"), 0);
    ASSERT_EQ(FlibTempName(second, sizeof(second), "floc"), 0);
    EXPECT_STRNE(first, second);
    for (const char* name : {first, second}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::string(name).rfind(folder.Path() + "/floc", 0), 0u);
        FbxFileStatus status;
        ASSERT_TRUE(platform::FileQuery(name, &status));
        EXPECT_EQ(status.size, 0);
        EXPECT_EQ(status.permissions & 0077, 0u);
    }
    const std::vector<std::string> names = folder.Names();
    EXPECT_EQ(names.size(), 2u);
    char small[8];
    EXPECT_EQ(FlibTempName(small, sizeof(small), "floc"), -1);
    EXPECT_EQ(FlibGetSystemError(), ENAMETOOLONG);
    EXPECT_EQ(folder.Names(), names);

    // "w+" on a pipe writes into a temporary copy that is nowhere to be seen
    // (on Windows its name, only the process user's, goes with the close).
    int ends[2];
    ASSERT_TRUE(platform::PipeCreate(ends));
    const std::string pipeName = "fd:" + std::to_string(ends[1]);
    FlibStream* s = FlibOpen(pipeName.c_str(), "w+");
    ASSERT_NE(s, nullptr);
#if !defined(_WIN32)
    EXPECT_EQ(folder.Names(), names);
#endif
    EXPECT_EQ(FlibClose(s), 0);
    EXPECT_EQ(folder.Names(), names);
    platform::DescriptorClose(ends[0]);
}

TEST(FlibTempFolder, TemporaryFilesAreTheProcesssOwn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CheckTemporaryFiles();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A group goes through the child and back, both ways: from a file the child
// reads itself, from memory a worker feeds it; into a file the child writes
// itself, into memory a worker drains it into. Every byte is there as soon
// as the close returns.
TEST(FlibSupport, GroupsRoundTripThroughAChild) {
    const std::string child = ChildProgram();
    const char* const copy[] = {child.c_str(), "copy", nullptr};
    const std::string data = Megabyte();
    const std::string group = PipedGroup(data);
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("group.iff");

    for (bool toMemory : {false, true}) {
        SCOPED_TRACE(toMemory ? "into memory" : "into a file");
        std::string region(group.size() + 16, 'Z');
        FlibStream* s = toMemory ? FlibOpenMemory(&region[0], 0, static_cast<int32_t>(region.size()), "w")
                                 : FlibOpen(path.c_str(), "w");
        ASSERT_NE(s, nullptr);
        s = FlibOpenPipeArgs(copy, "w", s, 1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::string(s->mName), child + " copy");
        ASSERT_EQ(FlibBeginGroup(s, IffTag("FOR4"), IffTag("TEST")), 0);
        ASSERT_EQ(FlibWriteChunk(s, IffTag("DATA"), static_cast<int32_t>(data.size()), data.data()), 0);
        ASSERT_EQ(FlibEndGroup(s), 0);
        ASSERT_EQ(FlibClose(s), 0);
        const std::string written = toMemory ? region.substr(0, group.size()) : testing::ReadWholeFile(path);
        EXPECT_TRUE(written == group) << "written " << written.size() << " bytes";
        if (toMemory) {
            EXPECT_EQ(region.substr(group.size()), std::string(16, 'Z'));
        }
    }

    std::string source = group;
    for (bool fromMemory : {false, true}) {
        SCOPED_TRACE(fromMemory ? "from memory" : "from a file");
        FlibStream* s = fromMemory ? FlibOpenMemory(&source[0], static_cast<int32_t>(source.size()),
                                                    static_cast<int32_t>(source.size()), "r")
                                   : FlibOpen(path.c_str(), "r");
        ASSERT_NE(s, nullptr);
        s = FlibOpenPipeArgs(copy, "r", s, 1);
        ASSERT_NE(s, nullptr);
        uint32_t tag = 0, type = 0;
        int32_t size = 0;
        ASSERT_EQ(FlibEnterGroup(s, &tag, &type), 0);
        EXPECT_EQ(type, IffTag("TEST"));
        void* read = FlibReadChunkAlloc(s, &tag, &size);
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(std::string(static_cast<char*>(read), static_cast<size_t>(size)) == data);
        FbxFree(read);
        EXPECT_EQ(FlibClose(s), 0);
    }
}

// Arguments reach the child as they were given; the text form splits at
// blanks and tabs only.
TEST(FlibSupport, ArgumentsArriveWhole) {
    const std::string child = ChildProgram();
    const char* const arguments[] = {child.c_str(), "two words", "", "x", nullptr};
    FlibStream* s = FlibOpenPipeArgs(arguments, "r", nullptr, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadAll(s), "two words\n\nx\n");
    EXPECT_EQ(FlibClose(s), 0);
    s = FlibOpenCommandStream((child + "  a\tb  ").c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadAll(s), "a\nb\n");
    EXPECT_EQ(FlibClose(s), 0);

    EXPECT_EQ(FlibSystem(child.c_str()), 0);
    platform::FbxProcess* process = FlibRunCommand(child.c_str(), -1, -1);
    ASSERT_NE(process, nullptr);
    int code = -1;
    EXPECT_TRUE(platform::ProcessWait(process, &code));
    EXPECT_EQ(code, 0);
}

// Nothing that needs a shell, names a program by a relative path, or is
// missing starts anything; a stream handed in is closed.
TEST(FlibSupport, RefusesCommandsThatCannotRunAsGiven) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    FbxString previous;
    ASSERT_TRUE(platform::CurrentFolder(previous));
    ASSERT_TRUE(platform::SetCurrentFolder(folder.Path().c_str()));
    ASSERT_TRUE(platform::FolderCreate("drivers"));
    ASSERT_TRUE(WriteFile("drivers/prog", "#!/bin/sh\n"));
    const std::string child = ChildProgram();
    const struct {
        std::string command;
        int code;
    } kCases[] = {
        {"dir > out.txt", 24}, {"a | b", 24},           {"x; y", 24},          {"$(x)", 24},
        {"echo `x`", 24},      {"./drivers/prog", 24},  {"drivers/prog", 24},  {"", 21},
        {" \t", 21},           {"/no/such/program", 40}, {child + " 'q'", 24},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.command);
        FlibSetError(0);
        EXPECT_EQ(FlibOpenCommandStream(c.command.c_str(), "r"), nullptr);
        EXPECT_EQ(FlibGetError(), c.code);
        EXPECT_EQ(FlibRunCommand(c.command.c_str(), -1, -1), nullptr);
        EXPECT_EQ(FlibGetError(), c.code);
        EXPECT_EQ(FlibSystem(c.command.c_str()), -1);
    }
    EXPECT_EQ(FlibGetSystemError(), ENOENT);
    EXPECT_FALSE(platform::FileProbeAccess("out.txt").exists);
    EXPECT_EQ(FlibOpenCommandStream(nullptr, "r"), nullptr);
    EXPECT_EQ(FlibGetError(), 21);
    EXPECT_EQ(FlibOpenCommandStream(child.c_str(), "a"), nullptr);
    EXPECT_EQ(FlibGetError(), 24);

    // Names never run programs, and drivers are never taken from here.
    EXPECT_EQ(FlibOpen("prog:data.iff", "r"), nullptr);
    EXPECT_EQ(FlibGetError(), 24);
    EXPECT_EQ(FlibFindDriver("prog"), nullptr);
    EXPECT_EQ(FlibFindDriver("../drivers/prog"), nullptr);

    // A failing pipe open closes the stream it was given.
    FlibStream* s = FlibOpen("given.iff", "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FlibOpenFilter("/no/such/program", "w", s), nullptr);
    EXPECT_EQ(FlibGetError(), 40);
    int32_t overhead = 0;
    EXPECT_EQ(FlibMemoryUsage(nullptr, &overhead), 0);
    EXPECT_EQ(overhead, 0);
    EXPECT_TRUE(platform::SetCurrentFolder(previous));
}

// A .Z file in the LZW form: only literal 9-bit codes, which stays valid for
// the first 256 codes.
std::string LzwLiterals(const std::string& text) {
    std::string out = "\x1F\x9D\x90";
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        bits |= static_cast<uint32_t>(c) << count;
        count += 9;
        while (count >= 8) {
            out += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) out += static_cast<char>(bits & 0xFF);
    return out;
}

// With option 4 on, compressed input reads through the system's zcat; with
// it off (the default) the bytes are the file's. Option 3 needs "compress".
TEST(FlibSupport, CompressedInputReadsThroughZcat) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("text.Z");
    const std::string text = "FOR4 and friends, through a filter\n";
    ASSERT_TRUE(WriteFile(path, LzwLiterals(text)));
    FlibStream* s = FlibOpen(path.c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadAll(s), LzwLiterals(text));
    EXPECT_EQ(FlibClose(s), 0);

    const bool zcat = platform::FileProbeAccess("/usr/bin/zcat").exists || platform::FileProbeAccess("/bin/zcat").exists;
    const bool compress =
        platform::FileProbeAccess("/usr/bin/compress").exists || platform::FileProbeAccess("/bin/compress").exists;
    const bool filters = platform::SystemProgramFolders()[0] != nullptr;
    FlibSetOption(4, 1);
    s = FlibOpen(path.c_str(), "r");
    FlibSetOption(4, 0);
    if (!filters || !zcat) {
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(FlibGetError(), 40);
    } else {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::string(s->mName), "zcat");
        EXPECT_EQ(ReadAll(s), text);
        EXPECT_EQ(FlibClose(s), 0);
    }
    if (!compress) {
        FlibSetOption(3, 1);
        EXPECT_EQ(FlibOpen(folder.At("out.Z").c_str(), "w"), nullptr);
        EXPECT_EQ(FlibGetError(), 40);
        FlibSetOption(3, 0);
    }
    if (filters && !zcat) GTEST_SKIP() << "no zcat (Debian's gzip) on this machine";
}

}  // namespace support_test
}  // namespace
}  // namespace orvan
