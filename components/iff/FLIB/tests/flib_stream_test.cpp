#include "components/iff/FLIB/flib_stream.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "components/iff/FLIB/flib_chunk.h"
#include "core/fbx_string.h"
#include "core/platform/posix_path.h"
#include "core/qv_iff_tag.h"
#include "testing/iff_reader.h"
#include "testing/scratch_folder.h"
#include "testing/test_pipe.h"

namespace orvan {
namespace {

using testing::IffFileBytes;
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
bool Exists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file) std::fclose(file);
    return file != nullptr;
}
std::string ReadSome(FlibStream* stream, int32_t length) {
    std::string out(static_cast<size_t>(length), '\0');
    out.resize(static_cast<size_t>(FlibRead(stream, &out[0], length)));
    return out;
}

// Runs the test's body with the scratch folder as the current folder.
class InFolder {
public:
    explicit InFolder(const std::string& folder) {
        platform::CurrentFolder(mPrevious);
        mEntered = platform::SetCurrentFolder(folder.c_str());
    }
    ~InFolder() { platform::SetCurrentFolder(mPrevious); }
    bool Ok() const { return mEntered; }

private:
    FbxString mPrevious;
    bool mEntered;
};

// A name is a file unless it is "stdin", "stdout", "stderr", "fd:N" or
// "mmap:...". No name runs a program or reaches an address: those forms are
// refused, and ':' elsewhere (a drive letter, a folder name) is the file's.
TEST(FlibStream, NamesAreFilesUnlessAForm) {
    const struct {
        const char* name;
        const char* mode;
        int code;
    } kRefused[] = {
        {nullptr, "r", 21}, {"", "w", 21},         {"x.iff", "a", 24},      {"x.iff", nullptr, 24},
        {"|cat", "r", 24},  {"pipe:cat", "r", 24}, {"gz:x.iff", "r", 24},   {"mem:4096,16", "w", 24},
        {"fd:x", "r", 40},  {"fd:", "w", 40},      {"missing.iff", "r", 40}};
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.name ? c.name : "null");
        FlibSetError(0);
        EXPECT_EQ(FlibOpen(c.name, c.mode), nullptr);
        EXPECT_EQ(FlibGetError(), c.code);
    }

    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    InFolder inside(folder.Path());
    ASSERT_TRUE(inside.Ok());
#if defined(_WIN32)
    // A drive letter: the whole name is the path.
    const std::string drive = folder.At("C-x");
#else
    const std::string drive = "C:x";
    // Through the plain-file entry even a form is only a name.
    FlibStream* plain = FlibOpenFile("pipe:x", "w");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(FlibClose(plain), 0);
    EXPECT_TRUE(Exists(folder.At("pipe:x")));
    ASSERT_TRUE(platform::FolderCreate(folder.At("shot:1").c_str()));
    const std::string colonInFolder = folder.At("shot:1/a.mc");
    FlibStream* inner = FlibOpen(colonInFolder.c_str(), "w");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(FlibClose(inner), 0);
    EXPECT_TRUE(Exists(colonInFolder));
#endif
    FlibStream* s = FlibOpen(drive.c_str(), "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FlibWrite(s, "abc", 3), 3);
    EXPECT_EQ(FlibClose(s), 0);
    EXPECT_EQ(IffFileBytes(folder.At(drive.substr(drive.find_last_of("/\\") + 1))), "abc");
}

// "stdout" is the process's own stream: closing the IFF stream leaves it open.
TEST(FlibStream, StandardStreamsStayOpen) {
    FlibStream* s = FlibOpen("stdout", "w");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->mRoot.mFlags & kFlibStandardFlag);
    EXPECT_EQ(FlibClose(s), 0);
#if defined(_WIN32)
    const int copy = _dup(1);
    EXPECT_GE(copy, 0);
    if (copy >= 0) _close(copy);
#else
    const int copy = dup(1);
    EXPECT_GE(copy, 0);
    if (copy >= 0) close(copy);
#endif
    EXPECT_EQ(std::fflush(stdout), 0);
}

// A pipe reads forward only: pushed-back bytes come first, a backward seek
// fails with 20 and a forward one consumes.
TEST(FlibStream, PipesReadForwardOnly) {
    testing::TestPipe pipe;
    ASSERT_TRUE(pipe.Ok());
    ASSERT_TRUE(pipe.WriteAll("abcdefgh"));
    pipe.CloseWrite();
    FlibStream* s = FlibOpen(pipe.TakeRead().c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->mRoot.mFlags & kFlibSequentialFlag);
    EXPECT_EQ(ReadSome(s, 2), "ab");
    EXPECT_EQ(FlibPushBack(s, "XYZ", 3), 3);
    EXPECT_EQ(FlibTell(s), -1);
    EXPECT_EQ(ReadSome(s, 5), "XYZcd");
    EXPECT_EQ(FlibSeek(s, 0, 0), 20);
    EXPECT_EQ(FlibSeek(s, 2, 1), 0);
    EXPECT_EQ(ReadSome(s, 8), "gh");
    EXPECT_EQ(FlibClose(s), 0);

    // An empty input is refused at the open, with system error 2.
    testing::TestPipe empty;
    ASSERT_TRUE(empty.Ok());
    empty.CloseWrite();
    EXPECT_EQ(FlibOpen(empty.TakeRead().c_str(), "r"), nullptr);
    EXPECT_EQ(FlibGetError(), 40);
    EXPECT_EQ(FlibGetSystemError(), 2);
}

// A memory region takes writes up to its capacity and never past it.
TEST(FlibStream, MemoryRegionsKeepToTheirCapacity) {
    char region[16];
    std::memset(region, '#', sizeof(region));
    FlibStream* s = FlibOpenMemory(region, 0, 8, "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FlibWrite(s, "abcdef", 6), 6);
    EXPECT_EQ(FlibWrite(s, "ghij", 4), 0);
    EXPECT_EQ(FlibGetError(), 13);
    EXPECT_EQ(FlibReserve(s, 4), nullptr);
    EXPECT_EQ(FlibSeekRaw(s, 4, 0), 0);
    EXPECT_EQ(FlibBeginChunk(s, testing::IffTag("FOR4"), 4), 13);
    EXPECT_EQ(s->mLevel->mTag, 0u);
    EXPECT_EQ(FlibClose(s), 0);
    EXPECT_EQ(std::string(region, sizeof(region)), "abcdef##########");

    // Reading stops at the region's size.
    FlibStream* r = FlibOpenMemory(region, 4, 0, "r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadSome(r, 8), "abcd");
    EXPECT_EQ(FlibSeek(r, 1, 2), 0);
    EXPECT_EQ(ReadSome(r, 8), "d");
    EXPECT_EQ(FlibClose(r), 0);
    EXPECT_EQ(FlibOpenMemory(nullptr, 4, 4, "r"), nullptr);
    EXPECT_EQ(FlibGetError(), 21);
}

// Update modes on a pipe go through a seekable temporary file: "w+" output
// gets back-patched sizes and reaches the pipe at the close; "r+" input is
// copied first and can then be read again.
TEST(FlibStream, UpdateModesOnPipesUseATemporaryFile) {
    testing::TestPipe out;
    ASSERT_TRUE(out.Ok());
    FlibStream* w = FlibOpen(out.TakeWrite().c_str(), "w+");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->mRoot.mFlags & kFlibSequentialFlag);
    ASSERT_EQ(FlibBeginGroup(w, testing::IffTag("FOR4"), testing::IffTag("TEST")), 0);
    ASSERT_EQ(FlibWriteChunk(w, testing::IffTag("DATA"), 4, "abcd"), 0);
    ASSERT_EQ(FlibClose(w), 0);
    const std::string group = "FOR4" + testing::IffBigEndian(16, 4) + "TEST" + "DATA" + testing::IffBigEndian(4, 4) + "abcd";
    EXPECT_EQ(out.ReadAll(), group);

    for (int option : {1, 2}) {
        SCOPED_TRACE(option);
        FlibSetOption(1, option);
        testing::TestPipe in;
        ASSERT_TRUE(in.Ok());
        ASSERT_TRUE(in.WriteAll(group));
        in.CloseWrite();
        FlibStream* r = FlibOpen(in.TakeRead().c_str(), "r+");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(static_cast<bool>(r->mRoot.mFlags & kFlibMappedFlag), option == 1);
        EXPECT_EQ(r->mEnd, static_cast<int32_t>(group.size()));
        EXPECT_EQ(ReadSome(r, 4), "FOR4");
        EXPECT_EQ(FlibSeek(r, 20, 0), 0);
        EXPECT_EQ(ReadSome(r, 8), "abcd");
        EXPECT_EQ(FlibSeek(r, 0, 0), 0);
        EXPECT_EQ(ReadSome(r, 4), "FOR4");
        EXPECT_EQ(FlibClose(r), 0);
    }
    FlibSetOption(1, 1);
}

// Options 3 and 4 are off: a ".Z" name and compressed-looking content are
// plain bytes (flib_support_test.cpp runs the filters). With option 4 on, an
// empty input cannot be examined.
TEST(FlibStream, FilterOptionsStartNothing) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string compressed = folder.At("data.Z");
    ASSERT_TRUE(WriteFile(compressed,
                          "\x1F\x9D"
                          "abc"));
    FlibStream* r = FlibOpen(compressed.c_str(), "r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadSome(r, 8),
              "\x1F\x9D"
              "abc");
    EXPECT_EQ(FlibClose(r), 0);
    FlibStream* w = FlibOpen(folder.At("out.Z").c_str(), "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(FlibClose(w), 0);

    FlibSetOption(4, 1);
    ASSERT_TRUE(WriteFile(folder.At("empty"), ""));
    EXPECT_EQ(FlibOpen(folder.At("empty").c_str(), "r"), nullptr);
    EXPECT_EQ(FlibGetSystemError(), 32);
    FlibSetOption(4, 0);
}

// "mmap:" (and every read with option 2) reads the file whole into memory.
TEST(FlibStream, MappedFilesAreReadAsMemory) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("mapped.iff");
    ASSERT_TRUE(WriteFile(path, "FOR4" + testing::IffBigEndian(4, 4) + "TEST"));
    const std::string mapped = "mmap:" + path;
    FlibStream* r = FlibOpen(mapped.c_str(), "r");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->mRoot.mFlags & kFlibMappedFlag);
    EXPECT_EQ(r->mEnd, 12);
    EXPECT_EQ(std::string(static_cast<char*>(FlibReadPointer(r, 12)), 12), "FOR4" + testing::IffBigEndian(4, 4) + "TEST");
    EXPECT_EQ(FlibReadPointer(r, 1), nullptr);
    EXPECT_EQ(FlibGetError(), 16);
    int32_t overhead = 0;
    EXPECT_EQ(FlibMemoryUsage(r, &overhead), 12);
    EXPECT_EQ(overhead, static_cast<int32_t>(16 + sizeof(FlibStream)));
    EXPECT_EQ(FlibClose(r), 0);

    FlibSetOption(2, 1);
    r = FlibOpen(path.c_str(), "r");
    FlibSetOption(2, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->mName), mapped);
    EXPECT_EQ(ReadSome(r, 4), "FOR4");
    EXPECT_EQ(FlibClose(r), 0);
}

// A reopen in the same read mode rewinds; another mode or name opens anew on
// the same record; a bad mode closes the stream.
TEST(FlibStream, ReopensOnTheSameRecord) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("again.iff");
    FlibStream* s = FlibOpen(path.c_str(), "w");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(FlibBeginGroup(s, testing::IffTag("FOR4"), testing::IffTag("TEST")), 0);
    FlibStream* r = FlibReopen(nullptr, "r", s);
    ASSERT_EQ(r, s);
    EXPECT_EQ(ReadSome(r, 12), "FOR4" + testing::IffBigEndian(4, 4) + "TEST");
    EXPECT_EQ(FlibReopen(nullptr, "r", r), r);
    EXPECT_EQ(FlibTell(r), 0);
    EXPECT_EQ(ReadSome(r, 4), "FOR4");
    EXPECT_EQ(FlibReopen(nullptr, "a", r), nullptr);
    EXPECT_EQ(FlibGetError(), 24);
}

// Unlink-on-close removes the file; CanCreate makes (or empties) one.
TEST(FlibStream, RemovesAndCreatesFiles) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("gone.iff");
    FlibStream* s = FlibOpen(path.c_str(), "w");
    ASSERT_NE(s, nullptr);
    FlibSetUnlinkOnClose(s, 1);
    EXPECT_EQ(FlibClose(s), 0);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(FlibCanCreate(path.c_str()), 1);
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(FlibCanCreate(folder.At("no/such/folder").c_str()), 0);
}

// Shifting a memory region opens room inside the current chunk, rounded to
// its alignment, and mends the size in the chunk's header.
TEST(FlibStream, ShiftMakesRoomInsideAChunk) {
    std::string region(64, '\0');
    FlibStream* s = FlibOpenMemory(&region[0], 0, 64, "w");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(FlibBeginGroup(s, testing::IffTag("FOR4"), testing::IffTag("TEST")), 0);
    ASSERT_EQ(FlibBeginChunk(s, testing::IffTag("DATA"), 8), 0);
    ASSERT_EQ(FlibWriteChunkBytes(s, "abcdefgh", 8), 8);
    ASSERT_EQ(FlibSeek(s, 24, 0), 0);
    char* at = static_cast<char*>(FlibShift(s, 3));
    ASSERT_EQ(at, &region[24]);
    ASSERT_EQ(FlibWriteChunkBytes(s, "WXYZ", 4), 4);
    ASSERT_EQ(FlibSeek(s, 0, 2), 0);
    ASSERT_EQ(FlibEndChunk(s), 0);
    ASSERT_EQ(FlibClose(s), 0);
    EXPECT_EQ(region.substr(0, 32), "FOR4" + testing::IffBigEndian(24, 4) + "TEST" + "DATA" + testing::IffBigEndian(12, 4) + "abcdWXYZefgh");
    FlibStream* file = FlibOpen("stdout", "w");
    EXPECT_EQ(FlibShift(file, 4), nullptr);
    EXPECT_EQ(FlibGetError(), 24);
    FlibClose(file);
}

}  // namespace
}  // namespace orvan
