/*
 * Drives the FOR4 and FOR8 file classes, mostly through their common qvIffFile interface, and
 * compares what they write byte for byte with strings put together by hand. Files go into a
 * scratch folder made by the test that needs them. The walk callbacks find their log through a
 * file-level pointer, so it must point to a live log while Walk runs. Buffered mode is static
 * state shared by all file objects, and the test that turns it on holds a guard that turns it off.
 */
#include "components/iff/FLIB/qv_iff_file4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/iff/FLIB8/qv_iff_file8.h"
#include "testing/iff_reader.h"
#include "testing/scratch_folder.h"

namespace orvan {
// Named, so that its helpers do not meet those of the folder's other tests
// in one unity batch.
namespace qv_iff_file_tests {

using testing::IffBigEndian;
using testing::IffFileBytes;
using testing::IffLetters;
using testing::IffTag;

// The size field of an 8-byte header, most significant byte first: 36 gives 00 00 00 24.
std::string Be32(uint32_t value) {
    return IffBigEndian(value, 4);
}
// Built from a count because a literal converted from a C string would stop at its first zero
// byte.
std::string Zeros(size_t count) {
    return std::string(count, '\0');
}

// Buffered mode is process-wide: every test leaves it off.
struct BufferedOff {
    // A destructor also runs when a failed ASSERT returns early from the test, so the mode cannot
    // leak into the next one.
    ~BufferedOff() { qvIffFile::SetBuffered(false); }
};

TEST(QvIffFile, ClosedObjectsAndGroupTags) {
    qvIffFile4 four;
    qvIffFile8 eight;
    const struct {
        qvIffFile* file;
        const char* form;
        const char* catalogue;
        const char* list;
    } kCases[] = {{&four, "FOR4", "CAT4", "LIS4"}, {&eight, "FOR8", "CAT8", "LIS8"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(c.file->GroupTag(0), IffTag(c.form));
        // Kind 3 gives the same tag as kind 0, the form.
        EXPECT_EQ(c.file->GroupTag(3), IffTag(c.form));
        EXPECT_EQ(c.file->GroupTag(1), IffTag(c.catalogue));
        EXPECT_EQ(c.file->GroupTag(2), IffTag(c.list));
        EXPECT_FALSE(c.file->IsOpen());
        EXPECT_FALSE(c.file->HasError());
        EXPECT_EQ(c.file->GetEnd(), 0);
        EXPECT_EQ(c.file->Close(), -1);
        EXPECT_EQ(c.file->CloseUnfinished(), -1);
        // Misuse of a closed object is refused, never a crash.
        EXPECT_NE(c.file->BeginChunk(IffTag("ABCD")), 0);
        // Both result pointers are null, so the refusal must come without storing through them.
        EXPECT_EQ(c.file->ReadChunk(nullptr, nullptr), nullptr);
        // The user value belongs to the object and not to its stream, so it can be set while no
        // file is open.
        c.file->SetUserValue(7);
        EXPECT_EQ(c.file->GetUserValue(), 7);
    }
}

// A name is a path, whatever it looks like: no form, command or address.
TEST(QvIffFile, NamesAreAlwaysPaths) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The prefix lands in the last part of a real path, and the bytes are read back below from a
    // file of exactly that name.
    const std::string odd = folder.At("pipe:echo hi");
    qvIffFile4 file(odd.c_str(), "w", 0, 0);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.BeginGroup(IffTag("FOR4"), IffTag("TEST")), 0);
    EXPECT_EQ(file.EndGroup(), 0);
    EXPECT_EQ(file.Close(), 0);
    // A group that holds nothing but its type has size 4: the type counts, the 8-byte header does
    // not.
    EXPECT_EQ(IffFileBytes(odd), "FOR4" + Be32(4) + "TEST");
    qvIffFile8 memory;
    // No such files are expected to exist, so opening for reading fails; success would mean that
    // the text was taken for a memory size or a command.
    EXPECT_FALSE(memory.Open("mem:4096", "r", 0, 0));
    EXPECT_FALSE(memory.Open("|cat", "r", 0, 0));
}

// BeginChunk without a size writes a deferred size, back-patched at the end
// of the chunk; the data pad to the group's alignment (4 or 8).
TEST(QvIffFile, DeferredSizesAreBackPatched) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path4 = folder.At("a.iff");
    const std::string path8 = folder.At("b.iff");
    qvIffFile4 four;
    qvIffFile8 eight;
    ASSERT_TRUE(four.Open(path4.c_str(), "w", 0, 0));
    ASSERT_TRUE(eight.Open(path8.c_str(), "w", 0, 0));
    for (qvIffFile* file : {static_cast<qvIffFile*>(&four), static_cast<qvIffFile*>(&eight)}) {
        ASSERT_EQ(file->BeginGroup(file->GroupTag(0), IffTag("TEST")), 0);
        ASSERT_EQ(file->BeginChunk(IffTag("CHNM")), 0);
        // WriteString also writes the terminating zero, so the five letters make a chunk of size
        // 6.
        EXPECT_EQ(file->WriteString("abcde"), 0);
        ASSERT_EQ(file->EndChunk(), 0);
        // The size 2 counts "xy" alone and the word adds 4, so the header records 6. On a
        // little-endian machine 0x64636261 lies in memory as the letters "abcd".
        ASSERT_EQ(file->WriteChunkWithWord(IffTag("WORD"), 2, "xy", 0x64636261u), 0);
        ASSERT_EQ(file->EndGroup(), 0);
        EXPECT_EQ(file->Close(), 0);
    }
    // The group size is 36: 4 for the type, then twice an 8-byte header with 8 bytes of padded
    // data. Of the three zeros after "abcde" the first is the string's terminator and two are
    // padding.
    EXPECT_EQ(IffFileBytes(path4), "FOR4" + Be32(4 + 16 + 16) + "TEST" + "CHNM" + Be32(6) + "abcde" + Zeros(3) +
                                       "WORD" + Be32(6) + "abcdxy" + Zeros(2));
    // FLIB8 puts no padding after the type; the group pads to 8 at its end.
    EXPECT_EQ(IffFileBytes(path8), "FOR8" + Zeros(4) + IffBigEndian(4 + 24 + 24, 8) + "TEST" + "CHNM" + Zeros(4) +
                                       IffBigEndian(6, 8) + "abcde" + Zeros(3) + "WORD" + Zeros(4) +
                                       IffBigEndian(6, 8) + "abcdxy" + Zeros(2) + Zeros(4));

    qvIffFile4 reader(path4.c_str(), "r", 0, 0);
    ASSERT_EQ(reader.EnterGroup(nullptr, nullptr), 0);
    uint32_t tag = 0, word = 0;
    int32_t size = -1;
    const char* name = static_cast<const char*>(reader.ReadChunk(&tag, &size));
    ASSERT_NE(name, nullptr);
    // The text can be read without a length because its terminator is part of the chunk.
    EXPECT_EQ(std::string(name), "abcde");
    const char* rest = static_cast<const char*>(reader.ReadChunkWithWord(&tag, &size, &word));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(tag, IffTag("WORD"));
    // The word is taken off the reported size: 6 - 4 = 2. The rest has no terminator, hence the
    // explicit length below.
    EXPECT_EQ(size, 2);
    EXPECT_EQ(word, 0x64636261u);
    EXPECT_EQ(std::string(rest, 2), "xy");
}

// What a walk reported, in order, and the answer that OnChunk gives back to it.
struct WalkLog {
    std::vector<std::string> events;
    int chunkAnswer = 0;
};
// The callbacks use this without a null check, so it is set before the first Walk of a file and
// cleared after the last.
WalkLog* gLog = nullptr;

// Turns a tag back into its four letters, the highest byte first: 0x464F5234 gives "FOR4".
std::string TagText(uint32_t tag) {
    return std::string{static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                       static_cast<char>(tag)};
}
int OnForm(qvIffFile*, uint32_t group, uint32_t type) {
    gLog->events.push_back("form " + TagText(group) + " " + TagText(type));
    return 0;
}
// The size arrives as two 32-bit halves, so a chunk of 4 bytes is logged as "4 0".
int OnChunk(qvIffFile*, uint32_t tag, uint32_t low, uint32_t high) {
    gLog->events.push_back(TagText(tag) + " " + std::to_string(low) + " " + std::to_string(high));
    return gLog->chunkAnswer;
}

// Counts the operations of kind 2. The chunk operation of kind 1 is overridden just to show up a
// call that went to the wrong kind.
class KindTwo : public qvIffFileHandler {
public:
    int OnChunk1(qvIffFile*, uint32_t, uint32_t, uint32_t) override { return ++mWrong; }
    int OnFormGroup2(qvIffFile*, uint32_t, uint32_t) override {
        ++mForms;
        return 5;  // a handler's group answer does not stop the walk
    }
    int OnChunk2(qvIffFile*, uint32_t, uint32_t, uint32_t) override {
        ++mChunks;
        return 0;
    }
    int mWrong = 0, mForms = 0, mChunks = 0;
};

// Both chunks hold 4 bytes; for "0.1" that includes the terminator. A failed ASSERT returns from
// this helper but not from the calling test, which then goes on with an incomplete file.
template <class File>
void WriteTwoChunks(const std::string& path) {
    File file(path.c_str(), "w", 0, 0);
    ASSERT_EQ(file.BeginGroup(file.GroupTag(0), IffTag("CACH")), 0);
    ASSERT_EQ(file.WriteChunk(IffTag("VRSN"), 4, "0.1"), 0);
    ASSERT_EQ(file.WriteChunk(IffTag("STIM"), 4, "\0\0\0\0"), 0);
    ASSERT_EQ(file.EndGroup(), 0);
    ASSERT_EQ(file.Close(), 0);
}

// One group of two chunks: the form callback once, the chunk callback for
// both chunks, then "GEND" at the end of the group and of the file.
TEST(QvIffFile, WalkReportsEveryLevel) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path4 = folder.At("walk4.iff");
    const std::string path8 = folder.At("walk8.iff");
    WriteTwoChunks<qvIffFile4>(path4);
    WriteTwoChunks<qvIffFile8>(path8);
    qvIffFile4 four(path4.c_str(), "r", 0, 0);
    qvIffFile8 eight(path8.c_str(), "r", 0, 0);
    for (qvIffFile* file : {static_cast<qvIffFile*>(&four), static_cast<qvIffFile*>(&eight)}) {
        SCOPED_TRACE(TagText(file->GroupTag(0)));
        WalkLog log;
        gLog = &log;
        file->mFormCallback = &OnForm;
        file->mChunkCallback = &OnChunk;
        // 1 is the answer of a walk that ran to the end of the file without being stopped.
        EXPECT_EQ(file->Walk(), 1);
        EXPECT_EQ(log.events, (std::vector<std::string>{"form " + TagText(file->GroupTag(0)) + " CACH",
                                                       "VRSN 4 0", "STIM 4 0", "GEND 0 0", "GEND 0 0"}));

        // 47 stops quietly; any other answer is recorded as the last error.
        const struct {
            int answer;
            int error;
        } kStops[] = {{47, 0}, {5, 5}};
        for (const auto& stop : kStops) {
            SCOPED_TRACE(stop.answer);
            // The null name reopens the same file, so that the walk starts again at the first
            // group.
            ASSERT_TRUE(file->Reopen(nullptr, "r"));
            log.events.clear();
            log.chunkAnswer = stop.answer;
            // The last error outlives a walk, so it is cleared to tell a quiet stop from a
            // recorded one.
            FlibSetError(0);
            EXPECT_EQ(file->Walk(), stop.answer);
            EXPECT_EQ(FlibGetError(), stop.error);
            // The form and "VRSN" are logged; the answer to "VRSN" ends the walk before "STIM".
            EXPECT_EQ(log.events.size(), 2u);
        }
        log.chunkAnswer = 0;
        log.events.clear();

        // A handler replaces the callbacks; its kind picks the operations.
        KindTwo handler;
        file->mHandler = &handler;
        ASSERT_TRUE(file->Reopen(nullptr, "r"));
        EXPECT_EQ(file->Walk(), 1);
        EXPECT_EQ(handler.mWrong, 0);
        // A new handler has neither kind 1 nor kind 2, so the walk completes without reaching the
        // chunk operation of either.
        EXPECT_EQ(handler.mChunks, 0);
        handler.SetKind(2);
        // A kind out of range is ignored and the handler keeps kind 2.
        handler.SetKind(9);
        EXPECT_EQ(handler.GetKind(), 2);
        ASSERT_TRUE(file->Reopen(nullptr, "r"));
        EXPECT_EQ(file->Walk(), 1);
        EXPECT_EQ(handler.mForms, 1);
        // Two chunks and two "GEND" reports, the same four that the chunk callback got.
        EXPECT_EQ(handler.mChunks, 4);
        EXPECT_TRUE(log.events.empty());
        // The file outlives the handler and the log, which end with this pass of the loop, so both
        // pointers are dropped here.
        file->mHandler = nullptr;
        gLog = nullptr;
    }
}

// A buffered group inside an unbuffered one is written with exact sizes; one
// past 65,536 bytes falls back to deferred sizes, and the mode goes off.
TEST(QvIffFile, BufferedGroups) {
    BufferedOff off;
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // 5 + 3 bytes stay within the buffer; 40000 + 30000 = 70000 go past 65,536 and force the
    // fallback during the second chunk.
    const struct {
        size_t first;
        size_t second;
    } kCases[] = {{5, 3}, {40000, 30000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.first + c.second);
        const std::string path = folder.At("buffered" + std::to_string(c.first) + ".iff");
        qvIffFile4 file(path.c_str(), "w", 0, 0);
        ASSERT_EQ(file.BeginGroup(IffTag("FOR4"), IffTag("OUTR")), 0);
        // Switched on after the outer group has begun, so just the inner group is buffered.
        qvIffFile::SetBuffered(true);
        ASSERT_EQ(file.BeginGroup(IffTag("FOR4"), IffTag("TEST")), 0);
        // A buffered group takes no group inside it. The refusal leaves it open, and the chunks
        // below still go into "TEST".
        EXPECT_EQ(file.BeginGroup(IffTag("FOR4"), IffTag("NEST")), -1);
        // The size 999 is wrong on purpose: the header must get the count of bytes written.
        ASSERT_EQ(file.BeginChunk(IffTag("ABCD"), 999), 0);
        const std::string a = IffLetters(c.first), b = IffLetters(c.second);
        EXPECT_EQ(file.WriteChunkBytes(a.data(), static_cast<int32_t>(a.size())), static_cast<int32_t>(a.size()));
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.BeginChunk(IffTag("EFGH")), 0);
        EXPECT_EQ(file.WriteChunkBytes(b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.EndGroup(), 0);
        EXPECT_FALSE(qvIffFile::IsBuffered());
        ASSERT_EQ(file.EndGroup(), 0);
        ASSERT_EQ(file.Close(), 0);
        const std::string bytes = IffFileBytes(path);
        // The outer remainder turns a pad of 4 into 0: 5 bytes get 3 zeros, 40000 get none.
        const auto pad = [](size_t n) { return Zeros((4 - n % 4) % 4); };
        const std::string inner = "TEST" + std::string("ABCD") + Be32(static_cast<uint32_t>(a.size())) + a +
                                  pad(a.size()) + "EFGH" + Be32(static_cast<uint32_t>(b.size())) + b + pad(b.size());
        // The 12 extra bytes are the type "OUTR" and the inner group's 8-byte header. In the first
        // case the inner size is 4 + 16 + 12 = 32 and the outer one 44.
        EXPECT_EQ(bytes, "FOR4" + Be32(static_cast<uint32_t>(inner.size() + 12)) + "OUTR" + "FOR4" +
                             Be32(static_cast<uint32_t>(inner.size())) + inner);
    }

    // Misuse is refused without changing the state.
    qvIffFile8 file;
    qvIffFile::SetBuffered(true);
    EXPECT_EQ(file.EndGroup(), -1);
    EXPECT_EQ(file.EndChunk(), -1);
    EXPECT_EQ(file.BufferWrite("x", 1), -1);
    EXPECT_TRUE(qvIffFile::IsBuffered());
}

}  // namespace qv_iff_file_tests
}  // namespace orvan
