/*
 * Checks the 64-bit stream and chunk layer against bytes built by hand, in memory, on pipes, on
 * disk and through a child process. Most tests write a group, compare it with the expected
 * headers, data and padding, and several read it back with the same layer. Expected sizes are
 * traced from the 16-byte header, the 4-byte type and the alignment set by the group tag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "components/iff/FLIB/flib_stream.h"
#include "components/iff/FLIB8/flib8_chunk.h"
#include "core/platform/posix_file.h"
#include "core/platform/posix_path.h"
#include "core/qv_iff_tag.h"
#include "testing/iff_reader.h"
#include "testing/scratch_folder.h"
#include "testing/test_pipe.h"

namespace orvan {
namespace {

uint32_t Tag(const char* text) {
    return testing::IffTag(text);
}
// A 16-byte header: tag, 4 zero bytes, 64-bit size.
std::string Header(const char* tag, uint64_t size) {
    // The size is unsigned so that the markers with the top bit set, which stand for deferred
    // sizes and terminators, can be passed as they are.
    return std::string(tag, 4) + testing::IffBigEndian(0, 4) + testing::IffBigEndian(size, 8);
}
std::string Zeros(size_t count) {
    return std::string(count, '\0');
}
std::string Tree(const std::string& bytes) {
    // 16 is the header length the tree reader has to step over.
    return testing::IffTree(bytes, 16);
}
using testing::IffLetters;

// Returns what the body wrote to a memory stream. The region is filled with a nonzero byte, so
// padding passes only if the stream really writes its zeros.
std::string WrittenInMemory(const std::function<void(Flib8Stream*)>& body) {
    std::string region(4096, '\x5A');
    Flib8Stream* stream = Flib8OpenMemory(&region[0], 0, static_cast<int64_t>(region.size()), "w");
    if (!stream) return "<no stream>";
    body(stream);
    // Read before the close, after which the stream may no longer be used.
    const int64_t size = stream->mSize;
    EXPECT_EQ(Flib8Close(stream), 0);
    return region.substr(0, static_cast<size_t>(size));
}

// The alignments are FLIB's ("FOR4" 4 bytes, "FOR8" 8); headers are 16 bytes
// whose 4 bytes after the tag are zero.
TEST(Flib8, PadsChunksWithSixteenByteHeaders) {
    // For "FOR8" with 5 bytes the data pad by 3 to 8, and the group holds 4 + 16 + 8 = 28, which
    // pads by 4 to 32. For "FOR4" with 12 bytes the chunk needs no padding and the group's 32
    // bytes need none either.
    const struct {
        const char* group;
        int size;
        int pad;
        int groupPad;
    } kCases[] = {
        {"FOR8", 5, 3, 4}, {"FOR4", 5, 3, 0}, {"FOR8", 13, 3, 4}, {"FOR4", 12, 0, 0}, {"FOR8", 12, 4, 4}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.size));
        const std::string bytes = WrittenInMemory([&](Flib8Stream* s) {
            ASSERT_EQ(Flib8BeginGroup(s, Tag(c.group), Tag("TEST")), 0);
            ASSERT_EQ(Flib8WriteChunk(s, Tag("DATA"), c.size, IffLetters(static_cast<size_t>(c.size)).data()),
                      0);
            ASSERT_EQ(Flib8EndGroup(s), 0);
        });
        const std::string chunk = Header("DATA", static_cast<uint64_t>(c.size)) +
                                  IffLetters(static_cast<size_t>(c.size)) + Zeros(static_cast<size_t>(c.pad));
        // The group's header counts its chunk with padding but not the group's own padding.
        EXPECT_EQ(bytes, Header(c.group, 4 + chunk.size()) + "TEST" + chunk +
                             Zeros(static_cast<size_t>(c.groupPad)));
        EXPECT_EQ(Tree(bytes), std::string(c.group) + "(TEST:DATA[" + std::to_string(c.size) + "])");
    }
}

// On a pipe a chunk of deferred size is padded to a multiple of 8 and ends
// with the 16-byte "EOVC" terminator; a group ends with a 16-byte "GEND".
TEST(Flib8, EndsDeferredChunksOnAPipeWithTerminators) {
    testing::TestPipe out;
    ASSERT_TRUE(out.Ok());
    Flib8Stream* s = Flib8Open(out.TakeWrite().c_str(), "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mEnd, -16);
    ASSERT_EQ(Flib8BeginGroup(s, Tag("FOR8"), Tag("TEST")), 0);
    ASSERT_EQ(Flib8BeginChunk(s, Tag("DATA"), -1), 0);
    EXPECT_EQ(Flib8WriteChunkBytes(s, "hello", 5), 5);
    ASSERT_EQ(Flib8EndChunk(s), 0);
    ASSERT_EQ(Flib8WriteChunk(s, Tag("KNWN"), 8, "12345678"), 0);
    ASSERT_EQ(Flib8EndGroup(s), 0);
    ASSERT_EQ(Flib8Close(s), 0);
    // 4 + 16 + 8 + 16 + 24 + 16 = 84 bytes of group data, padded to 88.
    const std::string group = Header("FOR8", 0x8000000000000002ull) + "TEST" +
                              Header("DATA", 0x8000000000000002ull) + "hello" + Zeros(3) +
                              Header("EOVC", 0x8000000000000000ull) + Header("KNWN", 8) + "12345678" +
                              Header("GEND", 0) + Zeros(4);
    // The whole group is 16 + 88 = 104 bytes, few enough for the pipe to hold, so it can be
    // written completely before it is read.
    ASSERT_EQ(out.ReadAll(), group);

    testing::TestPipe in;
    ASSERT_TRUE(in.Ok());
    // A second group follows because a pipe cannot seek back: leaving the first group must consume
    // its padding and not one byte more.
    ASSERT_TRUE(in.WriteAll(group + Header("FOR8", 4) + "NEXT"));
    // Without this the reader would wait for more input instead of meeting the end of the pipe.
    in.CloseWrite();
    Flib8Stream* r = Flib8Open(in.TakeRead().c_str(), "r");
    ASSERT_NE(r, nullptr);
    uint32_t tag = 0, type = 0;
    int64_t size = 0;
    ASSERT_EQ(Flib8EnterGroup(r, &tag, &type), 0);
    ASSERT_EQ(Flib8ReadChunkHeader(r, &tag, &size), 0);
    // The reader gets the marker itself as the size, a negative number, so it must not be used as
    // a length.
    EXPECT_EQ(static_cast<uint64_t>(size), 0x8000000000000002ull);
    // None of the data has been read; the skip has to find the "EOVC" terminator by itself.
    ASSERT_EQ(Flib8EndReadChunk(r), 0);
    void* data = Flib8ReadChunk(r, &tag, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(data), 8), "12345678");
    // The "GEND" header is reported as the end of the group, not as a chunk.
    EXPECT_EQ(Flib8ReadChunkHeader(r, &tag, &size), 1);
    // Also passes the 4 zeros after "GEND", which the next call would otherwise take for a group
    // tag.
    ASSERT_EQ(Flib8LeaveGroup(r), 0);
    ASSERT_EQ(Flib8EnterGroup(r, &tag, &type), 0);
    EXPECT_EQ(type, Tag("NEXT"));
    EXPECT_EQ(Flib8Close(r), 0);
}

// A chunk larger than 4 GiB (sparse on disk) gets its whole size in the
// header and is skipped exactly.
TEST(Flib8, SkipsAChunkLargerThanFourGigabytes) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("big.iff");
    // This is 2^32 + 4096. Cut to 32 bits it would still look like a sound size, 4096, so the
    // checks below would catch the loss.
    const int64_t kBig = 0x100001000LL;
    Flib8Stream* s = Flib8Open(path.c_str(), "w");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(Flib8BeginGroup(s, Tag("FOR8"), Tag("TEST")), 0);
    ASSERT_EQ(Flib8BeginChunk(s, Tag("BIGC"), kBig), 0);
    // Jumps to 8 bytes before the chunk's end. Together with the write below this fills the
    // declared size exactly, while the gap need not take up disk space.
    ASSERT_EQ(Flib8Seek(s, kBig - 8, 1), 0);
    ASSERT_EQ(Flib8WriteChunkBytes(s, "lastbyte", 8), 8);
    ASSERT_EQ(Flib8EndChunk(s), 0);
    ASSERT_EQ(Flib8WriteChunk(s, Tag("NEXT"), 4, "next"), 0);
    ASSERT_EQ(Flib8EndGroup(s), 0);
    ASSERT_EQ(Flib8Close(s), 0);
    FbxFileStatus status;
    ASSERT_TRUE(platform::FileQuery(path.c_str(), &status));
    // Type, big chunk, then "NEXT" with its 4 bytes padded to 8. The sum is kBig + 44, and 44
    // leaves 4 over a multiple of 8, hence the 4 zeros added below.
    const int64_t groupSize = 4 + 16 + kBig + 16 + 8;
    // The group pads to 8 bytes after the 4-byte type.
    EXPECT_EQ(status.size, 16 + groupSize + 4);

    Flib8Stream* r = Flib8Open(path.c_str(), "r");
    ASSERT_NE(r, nullptr);
    // 36 bytes are the group header, the type and the first chunk header: 16 + 4 + 16.
    char head[36];
    ASSERT_EQ(Flib8Read(r, head, 36), 36);
    EXPECT_EQ(std::string(head, 36), Header("FOR8", static_cast<uint64_t>(groupSize)) + "TEST" +
                                         Header("BIGC", static_cast<uint64_t>(kBig)));
    ASSERT_EQ(Flib8Seek(r, 0, 0), 0);
    uint32_t tag = 0;
    int64_t size = 0;
    ASSERT_EQ(Flib8EnterGroup(r, &tag, nullptr), 0);
    ASSERT_EQ(Flib8ReadChunkHeader(r, &tag, &size), 0);
    EXPECT_EQ(size, kBig);
    ASSERT_EQ(Flib8EndReadChunk(r), 0);
    EXPECT_EQ(Flib8Tell(r), 16 + 4 + 16 + kBig);
    void* next = Flib8ReadChunk(r, &tag, &size);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(next), 4), "next");
    EXPECT_EQ(Flib8Close(r), 0);
}

// Sizes near 2^63 fail the room check instead of wrapping past it; FLIB and
// FLIB8 share the last error.
TEST(Flib8, RefusesSizesThatWouldWrap) {
    // Adding even one header to the first size would pass 2^63. The second has the top bit set but
    // is no known marker. The third is a consistent group of 12 bytes, whose 8 bytes after the
    // type cannot hold a chunk header.
    const struct {
        const char* what;
        std::string bytes;
        int code;
    } kCases[] = {
        {"size 2^63 - 4 at the top", Header("FOR8", 0x7FFFFFFFFFFFFFFCull) + "TEST", 16},
        {"negative size not a sentinel at the top", Header("FOR8", 0x8000000000000010ull) + "TEST", 12},
        {"fewer than 16 bytes left", Header("FOR8", 12) + "TEST" + "12345678", 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The stream wants a writable address, and the case itself is const.
        std::string bytes = c.bytes;
        Flib8Stream* r = Flib8OpenMemory(&bytes[0], static_cast<int64_t>(bytes.size()), 0, "r");
        ASSERT_NE(r, nullptr);
        uint32_t tag, type;
        int64_t size;
        // The third case enters its group and fails at the chunk header, so both calls are tried
        // and the first failure counts.
        int result = Flib8EnterGroup(r, &tag, &type);
        if (result == 0) result = Flib8ReadChunkHeader(r, &tag, &size);
        EXPECT_EQ(result, c.code);
        EXPECT_EQ(FlibGetError(), c.code);
        EXPECT_EQ(Flib8Close(r), 0);
    }
    Flib8SetError(24);
    EXPECT_EQ(FlibGetError(), 24);
    FlibSetError(0);
    EXPECT_EQ(Flib8GetError(), 0);
}

// FLIB8 streams run through a child as FLIB's do: into memory through a
// worker that drains the child, and back from memory through one that feeds
// it. The child is the one the FLIB tests build.
TEST(Flib8, GroupsRoundTripThroughAChild) {
    FbxString self;
    ASSERT_TRUE(platform::ExecutablePath(self));
    std::string child(self.Buffer());
    // Keeps the slash. If there is none, npos + 1 wraps to 0 and the whole name goes, which leaves
    // a path relative to the working directory.
    child.erase(child.find_last_of('/') + 1);
#if defined(_WIN32)
    child += "../FLIB/flib_test_child.exe";
#else
    child += "../FLIB/flib_test_child";
#endif
    const char* const copy[] = {child.c_str(), "copy", nullptr};
    // The group's size is a marker because the writer faces a pipe, but the chunk's size 5 is
    // known and written as it is. The group data are 4 + 16 + 8 + 16 = 44 bytes, padded to 48.
    const std::string group = Header("FOR8", 0x8000000000000002ull) + "TEST" + Header("DATA", 5) + "hello" +
                              Zeros(3) + Header("GEND", 0) + Zeros(4);
    // The 8 spare bytes must still be 'Z' at the end, which shows that nothing was written past
    // the group.
    std::string region(group.size() + 8, 'Z');
    Flib8Stream* w = Flib8OpenMemory(&region[0], 0, static_cast<int64_t>(region.size()), "w");
    ASSERT_NE(w, nullptr);
    // The returned stream takes the place of the memory stream, and closing it is the one close
    // needed.
    w = Flib8OpenFilter((child + " copy").c_str(), "w", w);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Flib8BeginGroup(w, Tag("FOR8"), Tag("TEST")), 0);
    ASSERT_EQ(Flib8WriteChunk(w, Tag("DATA"), 5, "hello"), 0);
    ASSERT_EQ(Flib8EndGroup(w), 0);
    // The region is compared right after this, so the close must not return before the child's
    // last output has arrived in memory.
    ASSERT_EQ(Flib8Close(w), 0);
    EXPECT_EQ(region, group + std::string(8, 'Z'));

    Flib8Stream* r = Flib8OpenMemory(&region[0], static_cast<int64_t>(group.size()), 0, "r");
    ASSERT_NE(r, nullptr);
    // The same child, now started from an argument list and feeding the reader.
    r = Flib8OpenPipeArgs(copy, "r", r, 1);
    ASSERT_NE(r, nullptr);
    uint32_t tag = 0, type = 0;
    int64_t size = 0;
    ASSERT_EQ(Flib8EnterGroup(r, &tag, &type), 0);
    void* data = Flib8ReadChunk(r, &tag, &size);
    ASSERT_NE(data, nullptr);
    // The size is the 5 recorded bytes, without the padding.
    EXPECT_EQ(std::string(static_cast<char*>(data), static_cast<size_t>(size)), "hello");
    EXPECT_EQ(Flib8Close(r), 0);
}

}  // namespace
}  // namespace orvan
