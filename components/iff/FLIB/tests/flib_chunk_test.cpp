/*
 * Checks the Flib stream calls by writing nested IFF groups and chunks, comparing the bytes with
 * images built by hand, and reading them back. The small helpers build big-endian sizes and
 * padding, and run a writer over a memory region or a reader over a string. Writing goes begin
 * group, chunks, end group, close; reading goes enter group, chunk header or data, leave group,
 * close. The same structures go through memory, files and pipes, because a deferred size of -1 is
 * patched where the stream can seek and ended by terminator chunks where it can't. The later tests
 * pin error codes, the nesting limit, scratch chunks and a failing device.
 */
#include "components/iff/FLIB/flib_chunk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/qv_iff_tag.h"
#include "testing/iff_reader.h"
#include "testing/run_command.h"
#include "testing/scratch_folder.h"
#include "testing/test_pipe.h"

namespace orvan {
namespace {

uint32_t Tag(const char* text) {
    return testing::IffTag(text);
}
// Gives the size field as it stands in the file, high byte first: 20 becomes 00 00 00 14.
std::string Be32(uint32_t value) {
    return testing::IffBigEndian(value, 4);
}
// Padding can't be spelled as a plain "\0" literal, since a std::string built from one stops at
// the first zero byte.
std::string Zeros(size_t count) {
    return std::string(count, '\0');
}
std::string Tree(const std::string& bytes) {
    return testing::IffTree(bytes, 8);
}
using testing::IffFileBytes;
using testing::IffLetters;

// What `body` writes through a memory region (the stream is closed after).
std::string WrittenInMemory(const std::function<void(FlibStream*)>& body) {
    // The fill is nonzero on purpose: padding that the writer skipped over without writing would
    // show up as 5A instead of 00 and fail the byte comparisons.
    std::string region(4096, '\x5A');
    FlibStream* stream = FlibOpenMemory(&region[0], 0, static_cast<int32_t>(region.size()), "w");
    if (!stream) return "<no stream>";
    body(stream);
    // The written length has to be taken before the close, which ends the life of the stream.
    const int32_t size = stream->mSize;
    EXPECT_EQ(FlibClose(stream), 0);
    return region.substr(0, static_cast<size_t>(size));
}

// A stream reading `bytes` in place; the text must outlive it.
FlibStream* Reading(std::string& bytes) {
    // Memory streams take the bytes already present and then the room: a reader passes its length
    // and 0, the writer above passes 0 and its capacity.
    return FlibOpenMemory(&bytes[0], static_cast<int32_t>(bytes.size()), 0, "r");
}

// A chunk of `size` bytes pads to its group's alignment; the group itself,
// begun with a deferred size, gets its size back-patched and pads to its own.
TEST(FlibChunk, PadsChunksToTheirGroupsAlignment) {
    // Worked case FOR8 with 5 bytes: the data pads by 3 to 8, so the chunk takes 8 + 8 = 16 and
    // the group records 4 + 16 = 20. That 20 pads by 4 to 24. In FORM the alignment is 2, so the
    // same 5 bytes need a single zero.
    const struct {
        const char* group;
        int size;
        int pad;
        int groupPad;
    } kCases[] = {{"FOR4", 5, 3, 0},  {"FOR8", 5, 3, 4},  {"FORM", 5, 1, 0}, {"FOR4", 13, 3, 0},
                  {"FOR8", 13, 3, 4}, {"FOR4", 12, 0, 0}, {"FOR8", 12, 4, 4}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.size));
        // A failed ASSERT leaves just this lambda, so the helper still closes the stream and the
        // comparisons below still run.
        const std::string bytes = WrittenInMemory([&](FlibStream* s) {
            ASSERT_EQ(FlibBeginGroup(s, Tag(c.group), Tag("TEST")), 0);
            ASSERT_EQ(FlibWriteChunk(s, Tag("DATA"), c.size, IffLetters(static_cast<size_t>(c.size)).data()),
                      0);
            ASSERT_EQ(FlibEndGroup(s), 0);
        });
        // The chunk's size field holds the bare data length, without the padding that follows.
        const std::string chunk =
            "DATA" + Be32(c.size) + IffLetters(static_cast<size_t>(c.size)) + Zeros(c.pad);
        // The group's size counts its type and the padded chunks, but neither its own 8-byte
        // header nor its trailing pad.
        EXPECT_EQ(bytes, c.group + Be32(static_cast<uint32_t>(4 + chunk.size())) + "TEST" + chunk +
                             Zeros(c.groupPad));
        EXPECT_EQ(Tree(bytes), std::string(c.group) + "(TEST:DATA[" + std::to_string(c.size) + "])");
    }
    // The first case byte for byte.
    const std::string golden(
        "FOR4\0\0\0\x14TESTDATA\0\0\0\x05"
        "abcde\0\0\0",
        28);
    EXPECT_EQ(WrittenInMemory([](FlibStream* s) {
                  FlibBeginGroup(s, Tag("FOR4"), Tag("TEST"));
                  FlibWriteChunk(s, Tag("DATA"), 5, "abcde");
              }),
              golden);
}

// On a file a deferred size is back-patched with the data length, and the
// data padded to the group's alignment only: a reader taking the recorded
// size lands on the next header, in 2-byte groups too.
TEST(FlibChunk, BackPatchesDeferredSizesOnAFile) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("deferred.iff");
    FlibStream* s = FlibOpen(path.c_str(), "w");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(FlibBeginGroup(s, Tag("FOR4"), Tag("TEST")), 0);
    // A size of -1 defers the length: it becomes known at FlibEndChunk, which here has to record 5
    // rather than the padded 8.
    ASSERT_EQ(FlibBeginChunk(s, Tag("DATA"), -1), 0);
    EXPECT_EQ(FlibWriteChunkBytes(s, "hello", 5), 5);
    ASSERT_EQ(FlibEndChunk(s), 0);
    ASSERT_EQ(FlibEndGroup(s), 0);
    ASSERT_EQ(FlibBeginGroup(s, Tag("FORM"), Tag("SUBT")), 0);
    ASSERT_EQ(FlibBeginChunk(s, Tag("ODD1"), -1), 0);
    EXPECT_EQ(FlibWriteChunkBytes(s, "xyz", 3), 3);
    ASSERT_EQ(FlibEndChunk(s), 0);
    ASSERT_EQ(FlibWriteChunk(s, Tag("NEXT"), 2, "ok"), 0);
    // The FORM group is still open at this point, and the close ends it too. Its size comes to 4
    // for the type, 8 + 3 + 1 for ODD1 and 8 + 2 for NEXT, so 26.
    ASSERT_EQ(FlibClose(s), 0);
    const std::string bytes = IffFileBytes(path);
    EXPECT_EQ(bytes, "FOR4" + Be32(20) + "TEST" + "DATA" + Be32(5) + "hello" + Zeros(3) + "FORM" + Be32(26) +
                         "SUBT" + "ODD1" + Be32(3) + "xyz" + Zeros(1) + "NEXT" + Be32(2) + "ok");
    EXPECT_EQ(Tree(bytes), "FOR4(TEST:DATA[5]) FORM(SUBT:ODD1[3] NEXT[2])");

    FlibStream* r = FlibOpen(path.c_str(), "r");
    ASSERT_NE(r, nullptr);
    // Jumps over the FOR4 group by its patched size; a wrong value would make the next enter read
    // something other than the FORM header.
    EXPECT_EQ(FlibSkipGroup(r), 0);
    uint32_t tag = 0, type = 0;
    int32_t size = 0;
    ASSERT_EQ(FlibEnterGroup(r, &tag, &type), 0);
    EXPECT_EQ(tag, Tag("FORM"));
    // Only the position after ODD1 matters here: its 3 bytes and one pad byte must be passed for
    // the next read to find NEXT.
    ASSERT_NE(FlibReadChunk(r, &tag, &size), nullptr);
    void* next = FlibReadChunk(r, &tag, &size);
    ASSERT_NE(next, nullptr);
    // Chunk data comes without a terminating zero, so the string is built from the pointer and the
    // known size.
    EXPECT_EQ(std::string(static_cast<char*>(next), 2), "ok");
    EXPECT_EQ(FlibClose(r), 0);
}

// Python's own chunk module (2-byte alignment) walks a FORM file we write.
TEST(FlibChunk, PythonsChunkModuleReadsFormFiles) {
#if defined(_WIN32)
    GTEST_SKIP() << "no Python on the Windows run";
#else
    int status = -1;
    // Not every Python 3 carries the chunk module, so the import is tried first and the test is
    // skipped when it fails.
    testing::RunCommand("python3 -W ignore -c 'import chunk' 2>/dev/null", status);
    if (status != 0) GTEST_SKIP() << "python3 with its chunk module (Debian's python3) is not installed";
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("walk.iff");
    FlibStream* s = FlibOpen(path.c_str(), "w");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(FlibBeginGroup(s, Tag("FORM"), Tag("TEST")), 0);
    ASSERT_EQ(FlibWriteChunk(s, Tag("ONE "), 3, "abc"), 0);
    ASSERT_EQ(FlibBeginGroup(s, Tag("FORM"), Tag("SUBT")), 0);
    ASSERT_EQ(FlibBeginChunk(s, Tag("TWO "), -1), 0);
    FlibWriteChunkBytes(s, "hello", 5);
    ASSERT_EQ(FlibEndChunk(s), 0);
    ASSERT_EQ(FlibEndGroup(s), 0);
    ASSERT_EQ(FlibWriteChunk(s, Tag("END "), 1, "z"), 0);
    ASSERT_EQ(FlibEndGroup(s), 0);
    ASSERT_EQ(FlibClose(s), 0);
    // The walker reads a FORM's type straight from the file, behind the Chunk object's back, so it
    // seeks to the end itself and adds the odd-size pad byte instead of calling skip. Nested
    // groups recurse up to start + size; here the inner FORM records 4 + 8 + 5 + 1 = 18 bytes.
    // Names are stripped, so "ONE " prints as ONE.
    const std::string script =
        "import chunk,sys\n"
        "def walk(f, end):\n"
        "    out = []\n"
        "    while f.tell() < end:\n"
        "        c = chunk.Chunk(f, align=True, bigendian=True)\n"
        "        start = f.tell()\n"
        "        name = c.getname().decode()\n"
        "        if name == 'FORM':\n"
        "            kind = f.read(4).decode()\n"
        "            out.append(name + '(' + kind + ':' + ' '.join(walk(f, start + c.getsize())) + ')')\n"
        "            f.seek(start + c.getsize() + (c.getsize() & 1))\n"
        "        else:\n"
        "            out.append(name.strip() + '[' + str(c.getsize()) + ']')\n"
        "            c.skip()\n"
        "    return out\n"
        "f = open(sys.argv[1], 'rb')\n"
        "f.seek(0, 2); size = f.tell(); f.seek(0)\n"
        "print(' '.join(walk(f, size)))\n";
    const std::string scriptPath = folder.At("walk.py");
    std::FILE* file = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(script.c_str(), file);
    // The script has to be closed, and so flushed, before Python opens it.
    std::fclose(file);
    // Standard error is merged in so that a traceback shows in the failure message; -W ignore
    // keeps deprecation warnings from spoiling the exact match.
    const std::string out =
        testing::RunCommand("python3 -W ignore '" + scriptPath + "' '" + path + "' 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "FORM(TEST:ONE[3] FORM(SUBT:TWO[5]) END[1])\n");
#endif
}

// On a pipe nothing can be patched: a plain chunk of deferred size is padded
// to a multiple of 4 and followed by "EOVC" 80 00 00 00, a group ends with a
// "GEND" of size 0. A reader skips both and lands on what follows.
TEST(FlibChunk, EndsDeferredChunksOnAPipeWithTerminators) {
    testing::TestPipe out;
    ASSERT_TRUE(out.Ok());
    FlibStream* s = FlibOpen(out.TakeWrite().c_str(), "w");
    ASSERT_NE(s, nullptr);
    // -16 in mSize marks a stream whose end is unknown, as opposed to a byte count.
    EXPECT_EQ(s->mSize, -16);
    ASSERT_EQ(FlibBeginGroup(s, Tag("FOR4"), Tag("TEST")), 0);
    ASSERT_EQ(FlibBeginChunk(s, Tag("DATA"), -1), 0);
    EXPECT_EQ(FlibWriteChunkBytes(s, "hello", 5), 5);
    ASSERT_EQ(FlibEndChunk(s), 0);
    ASSERT_EQ(FlibWriteChunk(s, Tag("KNWN"), 4, "data"), 0);
    ASSERT_EQ(FlibEndGroup(s), 0);
    ASSERT_EQ(FlibClose(s), 0);
    // Both deferred headers carry 0x80000002 from the start, as they can't be revisited. KNWN has
    // a known size, so it records 4 and gets no EOVC after it.
    const std::string group = std::string("FOR4") + Be32(0x80000002u) + "TEST" + "DATA" + Be32(0x80000002u) +
                              "hello" + Zeros(3) + "EOVC" + Be32(0x80000000u) + "KNWN" + Be32(4) + "data" +
                              "GEND" + Be32(0);
    ASSERT_EQ(out.ReadAll(), group);

    testing::TestPipe in;
    ASSERT_TRUE(in.Ok());
    ASSERT_TRUE(in.WriteAll(group + "FOR4" + Be32(4) + "NEXT"));
    // With the write end closed, the reader meets end of file after the last group instead of
    // waiting for more.
    in.CloseWrite();
    FlibStream* r = FlibOpen(in.TakeRead().c_str(), "r");
    ASSERT_NE(r, nullptr);
    uint32_t tag = 0, type = 0;
    int32_t size = 0;
    ASSERT_EQ(FlibEnterGroup(r, &tag, &type), 0);
    EXPECT_EQ(type, Tag("TEST"));
    ASSERT_EQ(FlibReadChunkHeader(r, &tag, &size), 0);
    EXPECT_EQ(tag, Tag("DATA"));
    // The marker is handed to the caller as it is, so the header doesn't tell how long the data
    // will be.
    EXPECT_EQ(static_cast<uint32_t>(size), 0x80000002u);
    char word[2];
    // Reads 2 of the 5 bytes on purpose: ending the chunk then has to pass over "llo", the three
    // pad bytes and the EOVC chunk to reach KNWN.
    EXPECT_EQ(FlibReadChunkBytes(r, word, 2), 2);
    ASSERT_EQ(FlibEndReadChunk(r), 0);
    void* data = FlibReadChunk(r, &tag, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(data), 4), "data");
    // A result of 1 is the normal end of the group, here on meeting GEND, and not an error code.
    EXPECT_EQ(FlibReadChunkHeader(r, &tag, &size), 1);
    ASSERT_EQ(FlibLeaveGroup(r), 0);
    ASSERT_EQ(FlibEnterGroup(r, &tag, &type), 0);
    EXPECT_EQ(type, Tag("NEXT"));
    EXPECT_EQ(FlibClose(r), 0);
}

// Groups are read with enter, header, data and leave; a group skipped whole
// (known size or not) leaves the reader on the next chunk.
TEST(FlibChunk, ReadsBackWhatItWrote) {
    // The calls in this writer go unchecked; the tree comparison below stands in for them.
    const std::string bytes = WrittenInMemory([](FlibStream* s) {
        FlibBeginGroup(s, Tag("FOR4"), Tag("ROOT"));
        FlibWriteChunk(s, Tag("ONE "), 3, "abc");
        FlibBeginGroup(s, Tag("FOR8"), Tag("SKIP"));
        FlibWriteChunk(s, Tag("HIDE"), 9, "123456789");
        FlibEndGroup(s);
        FlibBeginGroup(s, Tag("LIS4"), Tag("LIST"));
        FlibBeginGroup(s, Tag("PRO4"), Tag("PROP"));
        uint32_t word;
        std::memcpy(&word, "WXYZ", 4);
        // The word goes in front of the data and counts towards the size: 4 + 2 = 6, read back as
        // "WXYZxy". Copying the letters into it with memcpy makes the expected bytes the same on
        // either byte order.
        FlibWriteChunkWithWord(s, Tag("WORD"), 6, "xy", word);
        FlibEndGroup(s);
        FlibEndGroup(s);
        FlibBeginChunk(s, Tag("TEXT"), -1);
        // The tree shows 6 bytes for these 5 characters, as the string's terminating zero is
        // written too.
        FlibWriteString(s, "line\n");
        FlibEndChunk(s);
        FlibEndGroup(s);
    });
    ASSERT_EQ(Tree(bytes), "FOR4(ROOT:ONE [3] FOR8(SKIP:HIDE[9]) LIS4(LIST:PRO4(PROP:WORD[6])) TEXT[6])");
    // The reader works on the buffer in place and needs a mutable one, while bytes stays untouched
    // for the size check at the end.
    std::string copy = bytes;
    FlibStream* r = Reading(copy);
    ASSERT_NE(r, nullptr);
    uint32_t tag = 0, type = 0;
    int32_t size = 0;
    ASSERT_EQ(FlibEnterGroup(r, &tag, &type), 0);
    void* data = FlibReadChunk(r, &tag, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(data), 3), "abc");
    // The skip has to cover the FOR8 group's own padding as well. HIDE pads from 9 to 16, the
    // group records 4 + 8 + 16 = 28, and 4 more bytes bring it to 32.
    EXPECT_EQ(FlibSkipGroup(r), 0);
    ASSERT_EQ(FlibEnterGroup(r, &tag, &type), 0);
    EXPECT_EQ(tag, Tag("LIS4"));
    ASSERT_EQ(FlibEnterGroup(r, &tag, &type), 0);
    EXPECT_EQ(tag, Tag("PRO4"));
    void* word = FlibReadChunkAlloc(r, &tag, &size);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(word), 6), "WXYZxy");
    // FlibReadChunkAlloc hands over a block the caller must free; the pointer from FlibReadChunk
    // above isn't freed.
    FbxFree(word);
    EXPECT_EQ(FlibReadChunkHeader(r, &tag, &size), 1);
    // Two leaves are needed, first out of PROP and then out of LIST, before ROOT's next chunk can
    // be read.
    ASSERT_EQ(FlibLeaveGroup(r), 0);
    ASSERT_EQ(FlibLeaveGroup(r), 0);
    ASSERT_EQ(FlibReadChunkHeader(r, &tag, &size), 0);
    char line[16];
    // The line keeps its newline. The zero after it and the padding stay unread until
    // FlibEndReadChunk drops them.
    ASSERT_NE(FlibReadLine(r, line, sizeof(line)), nullptr);
    EXPECT_STREQ(line, "line\n");
    ASSERT_EQ(FlibEndReadChunk(r), 0);
    EXPECT_EQ(FlibReadChunkHeader(r, &tag, &size), 1);
    ASSERT_EQ(FlibLeaveGroup(r), 0);
    // The same 1 is given at the top level once the stream has no more chunks.
    EXPECT_EQ(FlibReadChunkHeader(r, &tag, &size), 1);
    EXPECT_EQ(FlibTell(r), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(FlibClose(r), 0);
}

// Bad structures give their codes; a refused begin leaves the level as it was.
TEST(FlibChunk, RefusesBadStructuresWithTheirCodes) {
    // The steps stop halfway with groups or chunks open, so the stream is dropped with
    // FlibCloseUnfinished instead of a normal close. The result is taken first.
    auto writing = [](const std::function<int(FlibStream*)>& step) {
        std::string region(256, '\0');
        FlibStream* s = FlibOpenMemory(&region[0], 0, 256, "w");
        const int result = step(s);
        FlibCloseUnfinished(s);
        return result;
    };
    // The bytes come by value so that the stream has a mutable string of its own that lives until
    // the close.
    auto reading = [](std::string bytes, const std::function<int(FlibStream*)>& step) {
        FlibStream* s = Reading(bytes);
        const int result = step(s);
        FlibClose(s);
        return result;
    };
    auto header = [](FlibStream* s) {
        uint32_t tag;
        int32_t size;
        uint32_t type;
        const int entered = FlibEnterGroup(s, &tag, &type);
        // A failed enter passes its own code on, which is how a plain chunk at the top gives 12
        // without reaching the header read.
        return entered ? entered : FlibReadChunkHeader(s, &tag, &size);
    };
    // The 16 bytes are the type, one 8-byte chunk header and 4 bytes of data, so a chunk added
    // here that claims 100 bytes overruns the group.
    const std::string group = "FOR4" + Be32(16) + "TEST";
    const struct {
        const char* what;
        int code;
        std::function<int()> run;
    } kCases[] = {
        {"plain chunk at the top", 12,
         [&] { return writing([](FlibStream* s) { return FlibBeginChunk(s, Tag("DATA"), 4); }); }},
        {"PRO4 in FOR4", 14,
         [&] {
             return writing([](FlibStream* s) {
                 FlibBeginGroup(s, Tag("FOR4"), Tag("TEST"));
                 return FlibBeginGroup(s, Tag("PRO4"), Tag("PROP"));
             });
         }},
        {"FOR5", 34,
         [&] { return writing([](FlibStream* s) { return FlibBeginGroup(s, Tag("FOR5"), Tag("TEST")); }); }},
        {"negative type", 3,
         [&] { return writing([](FlibStream* s) { return FlibBeginGroup(s, Tag("FOR4"), 0x80000000u); }); }},
        {"short known-size chunk", 16,
         [&] {
             return writing([](FlibStream* s) {
                 FlibBeginGroup(s, Tag("FOR4"), Tag("TEST"));
                 FlibBeginChunk(s, Tag("DATA"), 8);
                 FlibWriteChunkBytes(s, "abcd", 4);
                 return FlibEndChunk(s);
             });
         }},
        {"past its chunk", 13,
         [&] {
             return writing([](FlibStream* s) {
                 FlibBeginGroup(s, Tag("FOR4"), Tag("TEST"));
                 FlibBeginChunk(s, Tag("DATA"), 2);
                 FlibWriteChunkBytes(s, "abcd", 4);
                 // The code is fetched separately here because FlibWriteChunkBytes returns a byte
                 // count on success. Calls that return a pointer are handled alike: null leads to
                 // FlibGetError.
                 return FlibGetError();
             });
         }},
        {"negative size", 16,
         [&] {
             return writing([](FlibStream* s) {
                 FlibBeginGroup(s, Tag("FOR4"), Tag("TEST"));
                 return FlibWriteChunk(s, Tag("DATA"), -1, "x");
             });
         }},
        {"scratch chunk inside a chunk", 29,
         [&] {
             return writing([](FlibStream* s) {
                 FlibBeginGroup(s, Tag("FOR4"), Tag("TEST"));
                 FlibBeginChunk(s, Tag("DATA"), 4);
                 return FlibBeginScratchChunk(s, Tag("SCRT"), 4) ? 0 : FlibGetError();
             });
         }},
        {"header beyond its group", 16, [&] { return reading(group + "DATA" + Be32(100) + "abcd", header); }},
        {"under 8 bytes left", 5, [&] { return reading("FOR4" + Be32(8) + "TEST" + "abcd", header); }},
        {"size 0x7FFFFFFC at the top", 16,
         [&] { return reading("FOR4" + Be32(0x7FFFFFFCu) + "TEST", header); }},
        {"negative size not a sentinel", 16,
         [&] { return reading(group + "DATA" + Be32(0x80000010u) + "abcd", header); }},
        {"plain chunk at the top when read", 12, [&] { return reading("DATA" + Be32(0) + "TEST", header); }},
        {"GEND of another size", 19,
         [&] {
             // The group records 24 bytes while its GEND says 0, and this disagreement is what
             // gives 19. DATA must be ended before the next header can be read.
             return reading("FOR4" + Be32(24) + "TEST" + "DATA" + Be32(0) + "GEND" + Be32(0),
                            [&](FlibStream* s) {
                                header(s);
                                FlibEndReadChunk(s);
                                return FlibReadChunkHeader(s, nullptr, nullptr);
                            });
         }},
        {"PATH", 10, [&] { return reading(group + "PATH" + Be32(0) + "abcd", header); }},
        {"chunk read outside a group", 25,
         [&] {
             return reading(group + "DATA" + Be32(0) + "abcd", [](FlibStream* s) {
                 return FlibReadChunk(s, nullptr, nullptr) ? 0 : FlibGetError();
             });
         }},
        {"negative data size", 16,
         [&] {
             return reading(group,
                            [](FlibStream* s) { return FlibReadChunkData(s, -1) ? 0 : FlibGetError(); });
         }},
        {"unpatched size on a seekable stream", 27,
         [&] {
             return reading(group + "DATA" + Be32(0x80000001u), [&](FlibStream* s) {
                 header(s);
                 return FlibEndReadChunk(s);
             });
         }},
        {"end seek where no end is known", 28,
         [&] {
             char region[16];
             // A starting size of -1 makes the end unknown, so even a memory stream reports -16 as
             // a pipe does, and a seek from the end (origin 2) has nothing to count from.
             FlibStream* s = FlibOpenMemory(region, -1, sizeof(region), "w");
             EXPECT_EQ(s->mSize, -16);
             const int result = FlibSeek(s, 0, 2);
             FlibClose(s);
             return result;
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.code);
    }

    // The refused begin changed nothing: the next group writes as if it had
    // never been tried.
    const std::string bytes = WrittenInMemory([](FlibStream* s) {
        EXPECT_EQ(FlibBeginChunk(s, Tag("DATA"), 4), 12);
        // Tag and size of 0 show that the top level holds no trace of the refused chunk.
        EXPECT_EQ(s->mLevel->mTag, 0u);
        EXPECT_EQ(s->mLevel->mSize, 0);
        EXPECT_EQ(FlibBeginGroup(s, Tag("FOR4"), Tag("TEST")), 0);
        // A group tag goes through the nesting rules even when written as a chunk, so PRO4 inside
        // FOR4 gives 14 again. The final size of 4 proves that no header bytes were left behind.
        EXPECT_EQ(FlibWriteChunk(s, Tag("PRO4"), 0, nullptr), 14);
        EXPECT_EQ(FlibEndGroup(s), 0);
    });
    EXPECT_EQ(bytes, "FOR4" + Be32(4) + "TEST");
}

// Deep nesting from a file ends in 16 at 1,024 levels, whether the groups
// are entered one by one or skipped as a whole of unrecorded sizes.
TEST(FlibChunk, StopsReadingPastTheNestingLimit) {
    constexpr int kDepth = 10000;
    std::string deep;
    // Without recorded sizes there's nothing to jump by, so a skip has to go down through the
    // nested headers to find the matching GEND.
    for (int i = 0; i < kDepth; ++i) deep += "FOR4" + Be32(0x80000002u) + "DEEP";
    for (int i = 0; i < kDepth; ++i) deep += "GEND" + Be32(0);
    std::string bytes = deep;
    FlibStream* s = Reading(bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FlibSkipGroup(s), 16);
    // The close still succeeds after the refused skip.
    EXPECT_EQ(FlibClose(s), 0);

    // Starts again from a fresh copy, since the earlier stream worked directly on this buffer.
    bytes = deep;
    s = Reading(bytes);
    int entered = 0;
    int result = 0;
    while ((result = FlibEnterGroup(s, nullptr, nullptr)) == 0) ++entered;
    EXPECT_EQ(result, 16);
    // Counts the successful enters only, so the level at the limit is still allowed and the one
    // after it is refused.
    EXPECT_EQ(entered, kFlibMaxReadDepth);
    EXPECT_EQ(FlibClose(s), 0);

    // Within the limit the same shape is skipped whole.
    std::string shallow;
    // 100 levels give 100 * 12 + 100 * 8 = 2000 bytes, which one skip must cross exactly for LAST
    // to be the next group.
    for (int i = 0; i < 100; ++i) shallow += "FOR4" + Be32(0x80000002u) + "DEEP";
    for (int i = 0; i < 100; ++i) shallow += "GEND" + Be32(0);
    shallow += "FOR4" + Be32(4) + "LAST";
    s = Reading(shallow);
    EXPECT_EQ(FlibSkipGroup(s), 0);
    uint32_t type = 0;
    EXPECT_EQ(FlibEnterGroup(s, nullptr, &type), 0);
    EXPECT_EQ(type, Tag("LAST"));
    EXPECT_EQ(FlibClose(s), 0);
}

// Scratch chunks are composed in place and committed padded.
TEST(FlibChunk, WritesScratchChunks) {
    const std::string bytes = WrittenInMemory([](FlibStream* s) {
        ASSERT_EQ(FlibBeginGroup(s, Tag("FOR4"), Tag("TEST")), 0);
        char* area = static_cast<char*>(FlibBeginScratchChunk(s, Tag("SCRT"), 8));
        ASSERT_NE(area, nullptr);
        std::memcpy(area, "abcde", 5);
        // Of the 8 bytes reserved, 5 are committed: the header records 5, and the other 3 must
        // come out as zeros although the region was filled with 5A. The group then holds 4 + 8 + 8
        // = 20.
        ASSERT_EQ(FlibEndScratchChunk(s, 5), 0);
        ASSERT_EQ(FlibEndGroup(s), 0);
    });
    EXPECT_EQ(bytes, "FOR4" + Be32(20) + "TEST" + "SCRT" + Be32(5) + "abcde" + Zeros(3));
}

// A writer that cannot write: the failure reaches the close.
TEST(FlibChunk, AFullDeviceFailsTheClose) {
#if defined(_WIN32)
    GTEST_SKIP() << "no device that is always full on Windows";
#else
    FlibStream* s = FlibOpen("/dev/full", "w");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(FlibBeginGroup(s, Tag("FOR4"), Tag("TEST")), 0);
    // Succeeds although the device takes no data, as these few bytes are still buffered; the
    // failure comes when the close has to flush them.
    ASSERT_EQ(FlibWriteChunk(s, Tag("DATA"), 4, "abcd"), 0);
    EXPECT_EQ(FlibClose(s), -1);
    // The error codes outlive the stream, so they can still be asked for after the failed close.
    EXPECT_EQ(FlibGetError(), 40);
    EXPECT_EQ(FlibGetSystemError(), ENOSPC);
#endif
}

}  // namespace
}  // namespace orvan
