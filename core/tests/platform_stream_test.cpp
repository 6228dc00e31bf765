#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/platform/posix_path.h"
#include "core/platform/posix_stream.h"
#include "testing/scratch_folder.h"
#include "testing/test_pipe.h"

namespace orvan {
namespace {

// Counts the entries of a folder other than "." and "..".
int EntriesIn(const std::string& folder) {
    platform::FolderScan* scan = platform::FolderScanOpen(folder.c_str(), "*");
    if (!scan) return -1;
    int count = 0;
    const char* name;
    bool isFolder;
    while (platform::FolderScanNext(scan, &name, &isFolder))
        if (std::string(name) != "." && std::string(name) != "..") ++count;
    platform::FolderScanClose(scan);
    return count;
}

// An anonymous temporary file reads back what was written and leaves no
// name in its folder once closed (on POSIX none even while it is open).
TEST(PlatformStreams, AnonymousTemporaryFilesLeaveNothing) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::FILE* file = platform::TempFileAnonymous(folder.Path().c_str(), "floc");
    ASSERT_NE(file, nullptr);
#if !defined(_WIN32)
    EXPECT_EQ(EntriesIn(folder.Path()), 0);
#endif
    ASSERT_EQ(std::fwrite("abc", 1, 3, file), 3u);
    ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    char back[4] = {};
    EXPECT_EQ(std::fread(back, 1, 3, file), 3u);
    EXPECT_STREQ(back, "abc");
    platform::FbxStreamStatus status;
    ASSERT_TRUE(platform::StreamQuery(file, &status));
    EXPECT_EQ(status.kind, FbxFileKind::kRegular);
    EXPECT_EQ(status.size, 3);
    EXPECT_TRUE(platform::StreamCommit(file));
    std::fclose(file);
    EXPECT_EQ(EntriesIn(folder.Path()), 0);
    EXPECT_EQ(platform::TempFileAnonymous(folder.At("missing").c_str(), "floc"), nullptr);
}

// A descriptor becomes a stream that owns it; the kind of what it reaches
// is told without reading from it.
TEST(PlatformStreams, StreamsOverDescriptors) {
    testing::TestPipe pipe;
    ASSERT_TRUE(pipe.Ok());
    const std::string end = pipe.TakeWrite();
    std::FILE* file = platform::StreamFromDescriptor(std::stoi(end.substr(3)), "w");
    ASSERT_NE(file, nullptr);
    platform::FbxStreamStatus status;
    ASSERT_TRUE(platform::StreamQuery(file, &status));
    EXPECT_EQ(status.kind, FbxFileKind::kFifo);
    EXPECT_EQ(status.size, 0);
    EXPECT_TRUE(platform::StreamCommit(file));
    EXPECT_FALSE(platform::DescriptorIsTerminal(platform::StreamDescriptor(file)));
    std::fclose(file);
    EXPECT_EQ(pipe.ReadAll(), "");
    EXPECT_EQ(platform::StreamFromDescriptor(-1, "r"), nullptr);
    EXPECT_EQ(platform::StreamFromDescriptor(4000, "r"), nullptr);
    EXPECT_FALSE(platform::PathIsTerminal("no such file"));
}

}  // namespace
}  // namespace orvan
