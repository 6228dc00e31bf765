/*
 * Exercises the kit's file layer: plain, buffered, memory and stream-backed file objects, and the
 * free functions that work on paths. Disk tests share a fixture that owns a scratch folder, and
 * most paths are built under it. Many tests write through one route and read back through another,
 * the standard streams against the file objects, so that a mistake common to the kit's own reading
 * and writing can't cancel out. Longer sequences keep a std::string model in step with the file
 * and compare the two after Close, because until then bytes may still wait in a buffer.
 */
#include "core/file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/file_stream.h"
#include "core/platform/posix_file.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/scratch_folder.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace orvan {
namespace {

// A path that can't be opened gives an empty string, the same answer as for an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes are on disk before the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // i * 7 alone would repeat every 256 bytes; i / 251 shifts the later rounds, so a block that
    // lands in the wrong place shows. Byte 0 is 0, byte 256 is (1792 + 1) & 0xFF = 1 and byte 4096
    // is 16.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class FileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
    // folder that was not made.
    void SetUp() override { ASSERT_TRUE(mScratch.Ok()); }
    std::string At(const std::string& relative) const { return mScratch.At(relative); }

    testing::ScratchFolder mScratch;
};

TEST_F(FileTest, OpenRefusals) {
    WriteAll(At("plain"), "abc");
    FbxFile file;
    EXPECT_FALSE(file.Open(At("missing").c_str(), FbxFile::eReadOnly));
    EXPECT_FALSE(FbxPathFileExists(At("missing").c_str()));
    EXPECT_FALSE(file.Open(mScratch.Path().c_str(), FbxFile::eCreateWriteOnly));
    // The folder exists and can be written to, so the refusal has to come from the mode.
    EXPECT_FALSE(file.Open(At("new").c_str(), 6));
    // The system answers ENOTDIR under a regular file, whoever runs the test.
    EXPECT_FALSE(file.Open(At("plain/sub").c_str(), FbxFile::eCreateWriteOnly));
    EXPECT_FALSE(file.IsOpen());

    // With nothing open, Close still reports success, while the transfers and queries answer 0 and
    // Print answers false.
    EXPECT_TRUE(file.Close());
    char byte;
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_FALSE(file.Print("%d", 1));

    ASSERT_TRUE(file.Open(At("plain").c_str(), FbxFile::eReadWrite));
    // A second Open is refused while a file is open, and it must leave the first one's path in
    // place. Only Close clears the path.
    EXPECT_FALSE(file.Open(At("plain").c_str(), FbxFile::eReadOnly));
    EXPECT_STREQ(file.GetFilePath().Buffer(), At("plain").c_str());
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.GetFilePath().IsEmpty());
}

// Only a regular file opens for a plain read: a FIFO with no writer, a
// device and a folder are told apart without waiting, and a missing file is
// no other kind.
TEST_F(FileTest, OpenRegularTellsWhatItFoundInstead) {
    WriteAll(At("plain"), "abc");
    FbxFile file;
    FbxFileStatus status{};
    FbxFileKind kind = FbxFileKind::kOther;
    ASSERT_TRUE(file.OpenRegular(At("plain").c_str(), &status, &kind));
    EXPECT_EQ(status.size, 3);
    EXPECT_EQ(file.GetFileMode(), FbxFile::eReadOnly);
    // The array is one byte longer than the file and zeroed: the read comes up short at 3, and the
    // fourth byte stays as the terminator for the string comparison.
    char bytes[4] = {};
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 3u);
    EXPECT_STREQ(bytes, "abc");
    EXPECT_FALSE(file.OpenRegular(At("plain").c_str(), nullptr, &kind));  // open already
    EXPECT_TRUE(file.Close());

    struct Case {
        std::string path;
        FbxFileKind kind;
    };
    std::vector<Case> cases = {{At("missing"), FbxFileKind::kRegular}, {mScratch.Path(), FbxFileKind::kFolder}};
#if defined(_WIN32)
    cases.push_back({"NUL", FbxFileKind::kDevice});
#else
    // A blocking open of a FIFO for reading waits until a writer turns up. None does here, so an
    // OpenRegular that opened it that way would hang the test and not merely fail it.
    ASSERT_EQ(mkfifo(At("pipe").c_str(), 0600), 0);
    cases.push_back({At("pipe"), FbxFileKind::kFifo});
    cases.push_back({"/dev/zero", FbxFileKind::kDevice});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(file.OpenRegular(c.path.c_str(), &status, &kind));
        EXPECT_EQ(kind, c.kind);
        // One object serves all the cases, so a refused open has to leave it closed and ready for
        // the next path.
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(FileTest, PlainFileRoundTrip) {
    FbxFile file;
    // '\\' is a separator on the way to the system.
    ASSERT_TRUE(file.Open((mScratch.Path() + "\\plain").c_str(), FbxFile::eCreateReadWrite, true));
    EXPECT_EQ(file.Write("hello ", 6), 6u);
    const std::string longText(20000, 'z');
    EXPECT_TRUE(file.Print("%d|%s", 42, longText.c_str()));
    // Seek answers 0 for success, not the new position; Tell gives that.
    EXPECT_EQ(file.Seek(2, FbxFile::eBegin), 0);
    // 6 bytes of "hello ", 3 of "42|" and the 20000 of the long text. The Tell that follows shows
    // that asking for the size leaves the position at 2.
    EXPECT_EQ(file.GetSize(), 6 + 3 + 20000);
    EXPECT_EQ(file.Tell(), 2);
    // Room for three characters and the terminator. From position 2 the word is "llo", so it fills
    // the array exactly before the blank is reached.
    char word[4];
    EXPECT_STREQ(file.ReadString(word, sizeof(word), true), "llo");
    EXPECT_TRUE(file.Truncate(5));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadAll(At("plain")), "hello");
}

// Large blocks go to the file past the C library's buffer, small writes
// through it: the bytes come out in their order, the position is the one
// the writes made, and a patch behind the end lands where it was aimed.
TEST_F(FileTest, LargeWritesBetweenSmallOnesKeepTheirOrderAndThePosition) {
    const std::string bytes = Pattern(1 << 20);
    FbxFile file;
    ASSERT_TRUE(file.Open(At("mixed").c_str(), FbxFile::eCreateReadWrite, true));
    std::string model;
    // Sizes of a few bytes alternate with big blocks, so buffered bytes are often pending when a
    // block arrives. They add up to 631092, which stays inside the 1048576 bytes of the pattern.
    const size_t sizes[] = {10, 200000, 7, 65536, 65535, 300001, 3};
    for (const size_t size : sizes) {
        // The model's length doubles as the offset into the pattern, so the file grows as a plain
        // prefix of it.
        ASSERT_EQ(file.Write(bytes.data() + model.size(), size), size);
        model.append(bytes, model.size(), size);
        EXPECT_EQ(file.Tell(), static_cast<int64_t>(model.size()));
    }
    ASSERT_EQ(file.Seek(5, FbxFile::eBegin), 0);
    ASSERT_EQ(file.Write("patch", 5), 5u);
    // The patch replaces bytes 5 to 9 and leaves the length alone, so the position after it is 10
    // while the end stays where it was.
    model.replace(5, 5, "patch");
    EXPECT_EQ(file.Tell(), 10);
    // Without this seek the next block would overwrite the file from byte 10 on. It starts again
    // at the pattern's first byte, so the tail differs from a straight continuation.
    ASSERT_EQ(file.Seek(0, FbxFile::eEnd), 0);
    ASSERT_EQ(file.Write(bytes.data(), 100000), 100000u);
    model.append(bytes, 0, 100000);
    EXPECT_EQ(file.Tell(), static_cast<int64_t>(model.size()));
    EXPECT_EQ(file.GetError(), 0);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadAll(At("mixed")), model);
}

// A word ends at the kit's blanks only, whatever the host's character
// classes say: in a locale built on code page 256 the C library counts the
// byte 0xE1 as a blank.
TEST_F(FileTest, WordsEndAtTheKitsBlanksWhateverTheHostsLocale) {
#if defined(_WIN32)
    GTEST_SKIP() << "the locale is compiled with localedef";
#else
    const std::string folder = mScratch.Path();
    const std::string command = "localedef -i en_US -f IBM256 " + folder + "/en_US.IBM256 >/dev/null 2>&1";
    (void)std::system(command.c_str());  // it warns (and answers 1) even when the locale serves
    const char* path = std::getenv("LOCPATH");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string oldPath = path ? path : "";
    setenv("LOCPATH", folder.c_str(), 1);
    // Also a copy: the string setlocale returns may be overwritten by the next call.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    // setlocale answers null when the locale can't be loaded, and then isspace is not asked.
    // LOCPATH has to be set before this call and can be put back right after it.
    const bool hostBlank = std::setlocale(LC_CTYPE, "en_US.IBM256") && std::isspace(0xE1);
    if (path) setenv("LOCPATH", oldPath.c_str(), 1);
    else unsetenv("LOCPATH");
    if (!hostBlank) {
        // The locale belongs to the whole process, so it is put back here before the skip as well
        // as at the end of the test.
        std::setlocale(LC_CTYPE, saved.c_str());
        GTEST_SKIP() << "no locale that counts 0xE1 as a blank (localedef with the IBM256 character map)";
    }
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // c and d would become part of \xE1.
    WriteAll(At("words"), "  ab\xE1"
                          "cd\tnext");
    FbxFile file;
    ASSERT_TRUE(file.Open(At("words").c_str(), FbxFile::eReadOnly, true));
    char word[16];
    EXPECT_STREQ(file.ReadString(word, sizeof(word), true), "ab\xE1"
                                                             "cd");
    // At most size - 1 bytes; the rest of the word is the next one.
    EXPECT_STREQ(file.ReadString(word, 3, true), "ne");
    EXPECT_STREQ(file.ReadString(word, sizeof(word), true), "xt");
    // Only the end of the file is left, and that gives null, not an empty word.
    EXPECT_EQ(file.ReadString(word, sizeof(word), true), nullptr);
    EXPECT_TRUE(file.Close());
    std::setlocale(LC_CTYPE, saved.c_str());
#endif
}

TEST_F(FileTest, ReadLineKeepsLineEnds) {
    WriteAll(At("lines"), "a\rb\r\nc\nlong-line\r\n");
    // Binary mode, since a text mode read on Windows would turn "\r\n" into "\n" before the
    // function saw it.
    std::FILE* in = FbxFileOpenPath(At("lines").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    struct {
        int size;
        // A lone '\r' ends a line, and "\r\n" stays together when it fits. Size 5 holds four
        // characters and cuts "long-line"; size 7 holds six and is full at the '\r', so the '\n'
        // comes back as a line of its own.
        const char* line;
    } kCases[] = {{64, "a\r"}, {64, "b\r\n"}, {64, "c\n"}, {5, "long"}, {7, "-line\r"}, {64, "\n"}};
    char buffer[64];
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(FbxFileReadLine(buffer, c.size, in), buffer);
        EXPECT_STREQ(buffer, c.line);
    }
    EXPECT_EQ(FbxFileReadLine(buffer, 64, in), nullptr);
    EXPECT_EQ(FbxFileReadLine(buffer, 0, in), nullptr);
    std::fclose(in);
}

TEST_F(FileTest, BufferedWritesReachTheFileInBlocks) {
    const std::string bytes = Pattern(10000);
    {
        FbxBufferedFile file;
        ASSERT_TRUE(file.Open(At("big").c_str(), FbxFile::eCreateWriteOnly));
        EXPECT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
        // Asked before Close: a single write larger than the buffer leaves nothing behind in it.
        EXPECT_EQ(FbxFileGetSize(At("big").c_str()), 10000);
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadAll(At("big")), bytes);

    FbxBufferedFile file;
    ASSERT_TRUE(file.Open(At("small").c_str(), FbxFile::eCreateWriteOnly));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(file.Write(bytes.data() + i * 100, 100), 100u);
    EXPECT_EQ(file.Tell(), 10000);
    // The 82nd write of 100 bytes crosses 8192, and one full block goes out. The other 1808 bytes
    // wait in the buffer until Close, though Tell counts them already.
    EXPECT_EQ(FbxFileGetSize(At("small").c_str()), 8192);
    EXPECT_EQ(ReadAll(At("small")), bytes.substr(0, 8192));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(FbxFileGetSize(At("small").c_str()), 10000);
    EXPECT_EQ(ReadAll(At("small")), bytes.substr(0, 10000));
}

TEST_F(FileTest, BufferedSeeksMatchAPlainModel) {
    std::string model(3000, '.');
    FbxBufferedFile file;
    // The buffer is smaller than the file, so the steps below include writes bigger than it (3000
    // and 1500 bytes), a rewrite inside the range just written (2550 within 2500 to 2599) and
    // jumps far back.
    file.SetBufferSize(1024);
    ASSERT_TRUE(file.Open(At("model").c_str(), FbxFile::eCreateReadWrite));
    const struct {
        int64_t at;
        size_t size;
        char fill;
    } kSteps[] = {{0, 3000, '.'}, {10, 5, 'a'}, {2990, 10, 'b'}, {2500, 100, 'c'}, {2550, 10, 'd'},
                  {0, 1500, 'e'}, {1400, 20, 'f'}, {100, 1, 'g'}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.at);
        ASSERT_EQ(file.Seek(step.at, FbxFile::eBegin), 0);
        const std::string chunk(step.size, step.fill);
        ASSERT_EQ(file.Write(chunk.data(), chunk.size()), chunk.size());
        EXPECT_EQ(file.Tell(), step.at + static_cast<int64_t>(step.size));
        // No step ends beyond 3000, so the replacement keeps the model's length and the seek from
        // the end below lands on 3000 - 10 = 2990.
        model.replace(static_cast<size_t>(step.at), step.size, chunk);
    }
    ASSERT_EQ(file.Seek(-10, FbxFile::eEnd), 0);
    EXPECT_EQ(file.Tell(), 2990);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadAll(At("model")), model);

    FbxBufferedFile reader;
    ASSERT_TRUE(reader.Open(At("model").c_str(), FbxFile::eReadOnly));
    char buffer[8] = {};
    ASSERT_EQ(reader.Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), model.substr(0, 5));
    ASSERT_EQ(reader.Seek(1450, FbxFile::eBegin), 0);
    ASSERT_EQ(reader.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), model.substr(1450, 3));
    // A relative seek counts from what the caller has consumed, not from how far the buffer has
    // read ahead: 1450 + 3 - 6 = 1447.
    ASSERT_EQ(reader.Seek(-6, FbxFile::eCurrent), 0);
    EXPECT_EQ(reader.Tell(), 1447);
    std::string rest(4000, '\0');
    // More is asked for than is left, so the read answers the 1553 bytes up to the end and the end
    // of the file is then reported.
    EXPECT_EQ(reader.Read(&rest[0], rest.size()), 3000u - 1447u);
    EXPECT_EQ(rest.substr(0, 3000 - 1447), model.substr(1447));
    EXPECT_TRUE(reader.EndOfFile());
    EXPECT_EQ(reader.Write("x", 1), 0u);
    EXPECT_TRUE(reader.Close());
}

TEST_F(FileTest, WritesToAFullDeviceFail) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no device on which every write fails; the failing streams of the "
                    "file-layer tests cover refused writes there";
#endif
    FbxFile plain;
    ASSERT_TRUE(plain.Open("/dev/full", FbxFile::eCreateWriteOnly));
    // The three bytes fit in the C library's buffer, so the device's refusal can surface as late
    // as Close; that is where it is checked.
    plain.Write("abc", 3);
    EXPECT_FALSE(plain.Close());

    // A block large enough to pass the C library's buffer fails at once,
    // with the file's error set as a buffered write's would be.
    const std::string block = Pattern(200000);
    FbxFile plainLarge;
    ASSERT_TRUE(plainLarge.Open("/dev/full", FbxFile::eCreateWriteOnly));
    EXPECT_LT(plainLarge.Write(block.data(), block.size()), block.size());
    EXPECT_NE(plainLarge.GetError(), 0);
    plainLarge.Close();

    FbxBufferedFile small;
    ASSERT_TRUE(small.Open("/dev/full", FbxFile::eCreateWriteOnly));
    // The object's own buffer takes the bytes and the write counts as done. The failure is
    // reported by Close, so a caller that ignores its result loses data unnoticed.
    EXPECT_EQ(small.Write("abc", 3), 3u);
    EXPECT_FALSE(small.Close());

    const std::string bytes = Pattern(20000);
    FbxBufferedFile large;
    ASSERT_TRUE(large.Open("/dev/full", FbxFile::eCreateWriteOnly));
    EXPECT_LT(large.Write(bytes.data(), bytes.size()), bytes.size());
    // Three bytes would fit in the buffer, but once a write has failed, later ones are refused
    // too.
    EXPECT_EQ(large.Write("abc", 3), 0u);
    EXPECT_FALSE(large.Close());

    FbxBufferedFile filled;
    ASSERT_TRUE(filled.Open("/dev/full", FbxFile::eCreateWriteOnly));
    size_t answered = 0;
    for (int i = 0; i < 100; ++i) answered += filled.Write(bytes.data(), 100);
    // The first small writes are accepted into the buffer; once it has to be emptied into the
    // device, writes stop being counted in full, so the sum stays below 100 × 100.
    EXPECT_LT(answered, 10000u);
    EXPECT_FALSE(filled.Close());
}

#if !defined(_WIN32)
// Bytes the file system holds for a file, its reserved blocks included.
int64_t AllocatedBytes(const std::string& path) {
    // On Linux st_blocks counts units of 512 bytes, whatever block size the file system uses.
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_blocks) * 512 : -1;
}
#endif

// A new file written past a megabyte gets its blocks ahead of its writes, and
// the close gives back what lies beyond its end; the bytes are the ones
// written, through the plain file and the buffered one alike, and a file
// that stays small never reserves.
TEST_F(FileTest, NewFilesReserveBlocksAheadAndGiveBackTheRest) {
#if defined(_WIN32)
    GTEST_SKIP() << "files here grow as the writes reach them: there is nothing to reserve";
#else
    {
        // Reservation depends on the file system, so it is tried on a throwaway file first. The
        // probe is closed before the skip can leave the test.
        std::FILE* probe = platform::FileCreateExclusive(At("probe").c_str(), nullptr);
        ASSERT_NE(probe, nullptr);
        const bool reserves = platform::FileReserve(probe, 0, 1 << 20);
        std::fclose(probe);
        if (!reserves) GTEST_SKIP() << "the scratch folder's file system reserves no blocks";
    }
    const std::string bytes = Pattern(3 << 20);
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "plain");
        const std::string path = At(buffered ? "buffered" : "plain"), small = path + ".small";
        // Held through the base class, so the same steps drive both kinds of file.
        std::unique_ptr<FbxFile> file(buffered ? new FbxBufferedFile : new FbxFile);
        ASSERT_TRUE(file->OpenCreated(platform::FileCreateExclusive(path.c_str(), nullptr), path.c_str()));
        std::string model = bytes.substr(0, 600 << 10);
        ASSERT_EQ(file->Write(model.data(), model.size()), model.size());
        // Starts at 614400 and takes 1483 steps of 1000, ending at 2097400, a little past two
        // megabytes. The rest, 1048328 bytes, goes out in one write further down.
        for (size_t at = model.size(); at < (2 << 20); at += 1000) {
            ASSERT_EQ(file->Write(bytes.data() + at, 1000), 1000u);
            model.append(bytes, at, 1000);
        }
        // A patch behind the end, as a writer fills in a header.
        ASSERT_EQ(file->Seek(100, FbxFile::eBegin), 0);
        ASSERT_EQ(file->Write("patched", 7), 7u);
        model.replace(100, 7, "patched");
        ASSERT_EQ(file->Seek(0, FbxFile::eEnd), 0);
        const size_t rest = bytes.size() - model.size();
        ASSERT_EQ(file->Write(bytes.data() + model.size(), rest), rest);
        model.append(bytes, model.size(), rest);
        // Checked before Close, while the reservation still stands: 3 MB written and at least 4 MB
        // more held beyond the end.
        EXPECT_GE(AllocatedBytes(path), static_cast<int64_t>(model.size()) + (4 << 20));
        EXPECT_TRUE(file->Close());
        EXPECT_EQ(ReadAll(path), model);
        // The 64 KB of slack leaves room for the file system's own rounding to whole blocks.
        EXPECT_LT(AllocatedBytes(path), static_cast<int64_t>(model.size()) + (64 << 10));

        std::unique_ptr<FbxFile> smallFile(buffered ? new FbxBufferedFile : new FbxFile);
        ASSERT_TRUE(smallFile->OpenCreated(platform::FileCreateExclusive(small.c_str(), nullptr), small.c_str()));
        // 921600 bytes, just short of the megabyte. The blocks are counted while the file is open,
        // since Close would hide a reservation by giving it back.
        ASSERT_EQ(smallFile->Write(bytes.data(), 900 << 10), size_t(900 << 10));
        EXPECT_LT(AllocatedBytes(small), int64_t(1) << 20);
        EXPECT_TRUE(smallFile->Close());
    }
#endif
}

// The caller's stream answers nothing to a seek: the file object reports a
// seek that did not arrive (a stream that only goes forward) as a failure.
TEST(StreamFile, SeekReportsWhetherTheStreamMoved) {
    for (const bool forwardOnly : {false, true}) {
        SCOPED_TRACE(forwardOnly ? "forward-only" : "seekable");
        testing::FailingStream stream;
        if (forwardOnly) stream.MakeForwardOnly();
        FbxFile file;
        ASSERT_TRUE(file.OpenStream(&stream, nullptr));
        ASSERT_EQ(file.Write("abcdef", 6), 6u);
        const int expected = forwardOnly ? -1 : 0;
        EXPECT_EQ(file.Seek(2, FbxFile::eBegin), expected);
        EXPECT_EQ(file.Tell(), forwardOnly ? 6 : 2);
        // Clears what a refused seek left behind, so that the next one is judged by its own
        // outcome.
        file.ClearError();
        EXPECT_EQ(file.Seek(1, FbxFile::eCurrent), expected);
        EXPECT_EQ(file.Tell(), forwardOnly ? 6 : 3);
        file.ClearError();
        // A forward-only stream already stands at the end, at 6, yet the seek is still expected to
        // report failure.
        EXPECT_EQ(file.Seek(0, FbxFile::eEnd), expected);
        EXPECT_EQ(file.Tell(), 6);
        EXPECT_TRUE(file.Close());
    }
}

TEST(MemoryFile, GrowsAndClampsItsPosition) {
    ::orvan::testing::CountingAllocator counting;
    // Taken from the kit's allocator after counting has begun, so the block is part of the final
    // balance. The file may have to grow it, and FbxFree releases it at the end.
    void* block = FbxMalloc(4);
    std::memcpy(block, "abcd", 4);
    {
        FbxMemoryFile file;
        EXPECT_FALSE(file.AttachMemory(nullptr, 4));
        ASSERT_TRUE(file.AttachMemory(block, 4));
        EXPECT_EQ(file.GetFileMode(), FbxFile::eCreateReadWrite);
        EXPECT_EQ(file.Seek(2, FbxFile::eBegin), 0);
        // Writing 6 bytes from position 2 overwrites "cd" and grows the block from 4 bytes to 8.
        EXPECT_EQ(file.Write("012345", 6), 6u);
        EXPECT_EQ(file.GetSize(), 8);
        // A seek past the end succeeds but stops at the size, so no gap can arise in the block.
        EXPECT_EQ(file.Seek(100, FbxFile::eBegin), 0);
        EXPECT_EQ(file.Tell(), 8);
        EXPECT_TRUE(file.EndOfFile());
        EXPECT_TRUE(file.Print("|%d\nz w", 7));
        ASSERT_EQ(file.Seek(0, FbxFile::eBegin), 0);
        char line[32];
        EXPECT_STREQ(file.ReadString(line, sizeof(line)), "ab012345|7\n");
        // With the third argument true a read stops at a blank; without it, as in the line above,
        // it runs to the line end and keeps it.
        EXPECT_STREQ(file.ReadString(line, sizeof(line), true), "z");

        // Makes the growth for the next write fail. The write must then answer 0 and leave the 14
        // bytes and the size as they were.
        counting.FailAt(1);
        EXPECT_EQ(file.Seek(0, FbxFile::eEnd), 0);
        EXPECT_EQ(file.Write("more", 4), 0u);
        EXPECT_EQ(file.GetSize(), 14);

        // Growth may have moved the memory, so the pointer is fetched again before Close. The
        // block stays the caller's: it is freed below, after the file object is gone.
        file.GetMemoryBlock(&block, nullptr);
        EXPECT_EQ(std::memcmp(block, "ab012345|7\nz w", 14), 0);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(file.Write("x", 1), 0u);
    }
    FbxFree(block);
    EXPECT_EQ(counting.Live(), 0);
}

TEST_F(FileTest, FreeFunctions) {
    WriteAll(At("source"), Pattern(3000));
    // The target comes first and the source second. A missing source must not leave an empty
    // target behind.
    EXPECT_FALSE(FbxFileCopy(At("never").c_str(), At("missing").c_str()));
    EXPECT_FALSE(FbxPathFileExists(At("never").c_str()));
    ASSERT_TRUE(FbxFileCopy(At("copy").c_str(), At("source").c_str()));
    EXPECT_EQ(ReadAll(At("copy")), Pattern(3000));
#if defined(_WIN32)
    // No always-full device here: a target that cannot be created fails too.
    EXPECT_FALSE(FbxFileCopy(At("source/under-a-file").c_str(), At("source").c_str()));
#else
    // The target opens without trouble here, so the copy has to notice that the bytes were not
    // accepted.
    EXPECT_FALSE(FbxFileCopy("/dev/full", At("source").c_str()));
#endif

    EXPECT_TRUE(FbxFileSetModificationTime(At("copy").c_str(), 1000000000u));
    EXPECT_EQ(FbxFileGetModificationTime(At("copy").c_str()), 1000000000u);
    // Two different values, so that access and modification time can't be swapped unnoticed.
    EXPECT_TRUE(FbxFileSetTimes(At("copy").c_str(), FbxFileTimes{5, 7}));
    FbxFileStatus status;
    ASSERT_TRUE(FbxFileGetStatus(&status, At("copy").c_str()));
    EXPECT_EQ(status.accessTime, 5);
    EXPECT_EQ(status.modificationTime, 7);
    EXPECT_EQ(status.size, 3000);

    EXPECT_TRUE(FbxFileRename(At("copy").c_str(), At("moved").c_str()));
    EXPECT_FALSE(FbxFileIsReadOnly(At("moved").c_str()));
    EXPECT_TRUE(FbxFileRemove(At("moved").c_str()));
    EXPECT_FALSE(FbxFileRemove(At("moved").c_str()));
    // A missing file has size 0, so this function alone can't tell it from an empty one.
    EXPECT_EQ(FbxFileGetSize(At("moved").c_str()), 0);
}

}  // namespace
}  // namespace orvan
