/*
 * Exercises a field stream over its three kinds of target: a file opened by path with a cache
 * size, a caller's stream opened with a mode string, and another field stream that it wraps. The
 * tests write, seek and force failures, then compare the return values, mode and error state with
 * the bytes that arrived. File contents are read back from disk after the stream is closed, while
 * a FailingStream keeps what it received in memory.
 */
#include "io/field_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/alloc.h"
#include "core/file.h"
#include "testing/comma_locale.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

std::string FileText(const std::string& path) {
    const std::vector<uint8_t> bytes = testing::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(FbxFieldStream, SeekBackPatchesThroughEveryFileKind) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // Cache sizes: none (plain file), the default, and one smaller than the
    // data so that the buffer is written out before the seek.
    for (int cacheKb : {0, 8, 1}) {
        SCOPED_TRACE(cacheKb);
        const std::string path = scratch.At("patch" + std::to_string(cacheKb));
        const std::string body(1500, 'x');
        FbxFieldStream* stream = FbxCreateFieldStream();
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(stream->Open(path.c_str(), FbxFile::eCreateReadWrite, true, cacheKb));
        EXPECT_EQ(stream->GetMode(), FbxFieldStream::eWriting);
        EXPECT_EQ(stream->Write("hello", 5), 5u);
        EXPECT_EQ(stream->Write(body.data(), body.size()), body.size());
        EXPECT_EQ(stream->Tell(), 1505);
        // Seek answers 0 on success and here counts from the start: offset 1 plus the two bytes of
        // "EY" gives the Tell of 3, and "hello" becomes "hEYlo".
        EXPECT_EQ(stream->Seek(1, 0), 0);
        EXPECT_EQ(stream->Write("EY", 2), 2u);
        EXPECT_EQ(stream->Tell(), 3);
        // The position stays behind the patch, so without this seek to 5 + 1500 = 1505 the "!"
        // would overwrite the "l" at offset 3 instead of extending the file.
        EXPECT_EQ(stream->Seek(1505, 0), 0);
        EXPECT_EQ(stream->Write("!", 1), 1u);
        EXPECT_FALSE(stream->HasError());
        EXPECT_TRUE(stream->Close());
        EXPECT_EQ(stream->GetMode(), FbxFieldStream::eClosed);
        EXPECT_FALSE(stream->IsOpen());
        FbxDestroyFieldStream(stream);
        EXPECT_EQ(FileText(path), "hEYlo" + body + "!");
    }
}

TEST(FbxFieldStream, OpenFailureLeavesTheStreamClosed) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // A plain file stands where the path below needs a folder, so creating out.fbx fails whatever
    // rights the user has. The temporary ofstream closes at the end of this statement.
    std::ofstream(scratch.At("regular")) << "x";
    FbxFieldStream* stream = FbxCreateFieldStream();
    for (int cacheKb : {0, 8}) {
        SCOPED_TRACE(cacheKb);
        EXPECT_FALSE(stream->Open(scratch.At("regular/out.fbx").c_str(), FbxFile::eCreateReadWrite, true, cacheKb));
        EXPECT_EQ(stream->GetMode(), FbxFieldStream::eClosed);
        EXPECT_FALSE(stream->IsOpen());
        EXPECT_EQ(stream->Write("x", 1), 0u);
        EXPECT_EQ(stream->Tell(), 0);
        EXPECT_FALSE(stream->Print("%d", 1));
    }
    EXPECT_FALSE(stream->OpenWithModeString(nullptr, nullptr, "w+b"));
    EXPECT_EQ(stream->GetMode(), FbxFieldStream::eClosed);
    FbxDestroyFieldStream(stream);
    FbxDestroyFieldStream(nullptr);
}

TEST(FbxFieldStream, CallerStreamModesDataAndErrorState) {
    int data = 0;
    // The argument picks the write that fails: with 2, "abc" passes and "def" is refused. The
    // error then stays set until ClearError.
    testing::FailingStream caller(2);
    FbxFieldStream* stream = FbxCreateFieldStream();
    ASSERT_TRUE(stream->OpenWithModeString(&caller, &data, "w+b"));
    EXPECT_EQ(stream->GetMode(), FbxFieldStream::eWritingStream);
    EXPECT_EQ(caller.OpenedWith(), &data);
    EXPECT_EQ(stream->Write("abc", 3), 3u);
    EXPECT_FALSE(stream->HasError());
    EXPECT_EQ(stream->Write("def", 3), 0u);
    EXPECT_TRUE(stream->HasError());
    stream->ClearError();
    EXPECT_FALSE(stream->HasError());
    stream->Close();

    testing::FailingStream reader;
    ASSERT_TRUE(stream->OpenWithModeString(&reader, nullptr, "rb"));
    EXPECT_EQ(stream->GetMode(), FbxFieldStream::eReading);
    FbxDestroyFieldStream(stream);

    testing::FailingStream refusing;
    refusing.FailOpen();
    stream = FbxCreateFieldStream();
    EXPECT_FALSE(stream->OpenWithModeString(&refusing, nullptr, "w+b"));
    EXPECT_EQ(stream->GetMode(), FbxFieldStream::eClosed);
    FbxDestroyFieldStream(stream);
}

TEST(FbxFieldStream, PrintWritesLongTextsWholeAndIgnoresTheLocale) {
    testing::FailingStream caller;
    FbxFieldStream* stream = FbxCreateFieldStream();
    ASSERT_TRUE(stream->OpenWithModeString(&caller, nullptr, "w+t"));
    // Long enough to show truncation by any formatting buffer under 20001 characters.
    const std::string longText(20000, 'a');
    EXPECT_TRUE(stream->Print("%s|", longText.c_str()));
    {
        // With a decimal comma in force, plain printf formatting would give "2,5".
        testing::ScopedCommaLocale comma;
        EXPECT_TRUE(stream->Print("%.1f", 2.5));
    }
    FbxDestroyFieldStream(stream);
    EXPECT_EQ(std::string(caller.Bytes().begin(), caller.Bytes().end()), longText + "|2.5");
}

TEST(FbxFieldStream, ChainForwardsAndOwnsItsInnerStream) {
    testing::CountingAllocator counting;
    const long before = counting.Live();
    testing::FailingStream caller(3);
    FbxFieldStream* inner = FbxCreateFieldStream();
    ASSERT_TRUE(inner->OpenWithModeString(&caller, nullptr, "w+b"));
    // The outer stream takes over inner, so inner must not be destroyed separately. Destroying
    // outer alone has to bring the live allocation count back to its value before both were made.
    FbxFieldStream* outer = FbxConstructNew<FbxFieldStream>(0, inner, FbxFieldStream::eWriting, true);
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->IsOpen());
    EXPECT_EQ(outer->Write("ab", 2), 2u);
    EXPECT_EQ(outer->Write("cd", 2), 2u);
    EXPECT_EQ(outer->Tell(), 4);
    // This is the third write to reach the caller's stream, the one set to fail. The outer stream
    // has to report the inner stream's refusal, yet its Close still succeeds.
    EXPECT_EQ(outer->Write("ef", 2), 0u);
    EXPECT_TRUE(outer->HasError());
    EXPECT_TRUE(outer->Close());
    EXPECT_FALSE(outer->IsOpen());
    FbxDestroyFieldStream(outer);
    EXPECT_EQ(counting.Live(), before);
}

}  // namespace
}  // namespace orvan
