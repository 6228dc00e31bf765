#include "core/safe_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/file_stream.h"
#include "core/path.h"
#include "testing/counting_alloc.h"
#include "testing/scratch_folder.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvan {
namespace {

class SafeOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mScratch.Ok());
        std::ofstream(mScratch.At("scene.fbx"), std::ios::binary) << "old bytes";
    }
    std::string At(const char* name) const { return mScratch.At(name); }
    testing::ScratchFolder mScratch;
};

// Until the commit the target keeps its old bytes; the commit puts the new
// ones in its place and leaves no other name behind. A plain and a buffered
// file go the same way.
TEST_F(SafeOutputTest, CommitReplacesTheTargetOnlyAtTheEnd) {
    FbxFile plain;
    FbxBufferedFile buffered;
    for (FbxFile* file : {static_cast<FbxFile*>(&plain), static_cast<FbxFile*>(&buffered)}) {
        SCOPED_TRACE(file == &plain ? "plain" : "buffered");
        FbxSafeOutput output;
        ASSERT_TRUE(output.Open(*file, At("scene.fbx").c_str()));
        EXPECT_TRUE(output.IsPending());
        EXPECT_STREQ(output.GetTarget().Buffer(), At("scene.fbx").c_str());
        EXPECT_EQ(file->Write("new bytes", 9), 9u);
        EXPECT_EQ(mScratch.Names().size(), 2u);
        ASSERT_TRUE(file->Close());
        EXPECT_EQ(testing::ReadWholeFile(At("scene.fbx")), "old bytes");
        ASSERT_TRUE(output.Commit());
        EXPECT_FALSE(output.IsPending());
        EXPECT_EQ(testing::ReadWholeFile(At("scene.fbx")), "new bytes");
        EXPECT_EQ(mScratch.Names(), std::vector<std::string>{"scene.fbx"});
        EXPECT_FALSE(output.Commit());  // nothing pending any more
        std::ofstream(At("scene.fbx"), std::ios::binary) << "old bytes";
    }
}

// An output never committed, abandoned or destroyed, leaves the folder as it
// was, the old file byte for byte.
TEST_F(SafeOutputTest, AbandonedOutputsLeaveTheFolderAsItWas) {
    const std::vector<std::string> before = mScratch.Names();
    {
        FbxFile file;
        FbxSafeOutput output;
        ASSERT_TRUE(output.Open(file, At("scene.fbx").c_str()));
        EXPECT_EQ(file.Write("partial", 7), 7u);
        output.Abandon();  // the file still open: it goes all the same
        EXPECT_FALSE(output.IsPending());
    }
    {
        FbxFile file;
        FbxSafeOutput output;
        ASSERT_TRUE(output.Open(file, At("scene.fbx").c_str()));
        EXPECT_TRUE(file.Close());
        // A second Open abandons the first temporary.
        FbxFile again;
        ASSERT_TRUE(output.Open(again, At("scene.fbx").c_str()));
        EXPECT_TRUE(again.Close());
    }
    EXPECT_EQ(mScratch.Names(), before);
    EXPECT_EQ(testing::ReadWholeFile(At("scene.fbx")), "old bytes");
}

TEST_F(SafeOutputTest, TargetsThatCannotBeMadeCreateNothing) {
    std::filesystem::create_directory(At("folder.fbx"));
    const std::vector<std::string> before = mScratch.Names();
    for (const std::string& target : {At("scene.fbx") + "/under-a-file.fbx", At("missing/scene.fbx"),
                                      At("folder.fbx"), std::string()}) {
        SCOPED_TRACE(target);
        FbxFile file;
        FbxSafeOutput output;
        EXPECT_FALSE(output.Open(file, target.c_str()));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(output.IsPending());
    }
    // An open file is not taken over.
    FbxFile open;
    ASSERT_TRUE(open.Open(At("scene.fbx").c_str(), FbxFile::eReadOnly));
    FbxSafeOutput output;
    EXPECT_FALSE(output.Open(open, At("scene.fbx").c_str()));
    EXPECT_TRUE(open.Close());
    EXPECT_EQ(mScratch.Names(), before);
    EXPECT_TRUE(std::filesystem::is_empty(At("folder.fbx")));
}

// A commit that cannot rename (the target became a folder) removes the
// temporary and answers false.
TEST_F(SafeOutputTest, AFailedCommitRemovesTheTemporary) {
    FbxFile file;
    FbxSafeOutput output;
    ASSERT_TRUE(output.Open(file, At("late.fbx").c_str()));
    ASSERT_TRUE(file.Close());
    std::filesystem::create_directory(At("late.fbx"));
    std::ofstream(At("late.fbx/kept"), std::ios::binary) << "kept";
    EXPECT_FALSE(output.Commit());
    EXPECT_EQ(mScratch.Names(), (std::vector<std::string>{"late.fbx", "scene.fbx"}));
    EXPECT_EQ(testing::ReadWholeFile(At("late.fbx/kept")), "kept");
}

#if !defined(_WIN32)
// The file gets what any new file gets, not a private mode; a link at the
// target is replaced by the file, and what it pointed at stays as it was.
TEST_F(SafeOutputTest, TheFileIsAnOrdinaryNewFileAndALinkIsReplaced) {
    std::ofstream(At("elsewhere"), std::ios::binary) << "elsewhere";
    ASSERT_EQ(symlink(At("elsewhere").c_str(), At("linked.fbx").c_str()), 0);
    const mode_t previous = umask(027);
    FbxFile file;
    FbxSafeOutput output;
    const bool opened = output.Open(file, At("linked.fbx").c_str());
    umask(previous);
    ASSERT_TRUE(opened);
    EXPECT_EQ(file.Write("new", 3), 3u);
    ASSERT_TRUE(file.Close());
    ASSERT_TRUE(output.Commit());
    struct stat info {};
    ASSERT_EQ(lstat(At("linked.fbx").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(testing::ReadWholeFile(At("linked.fbx")), "new");
    EXPECT_EQ(testing::ReadWholeFile(At("elsewhere")), "elsewhere");
}
#endif

// Every allocation of an open and commit fails in turn: each run either
// commits the new bytes or leaves the old file alone, and nothing else.
TEST_F(SafeOutputTest, EveryFailedAllocationLeavesTheOldFileOrCommits) {
    const std::vector<std::string> before = mScratch.Names();
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool committed = false;
        bool injected = false;
        {
            testing::CountingAllocator counting;
            counting.FailAt(n);
            FbxBufferedFile file;
            FbxSafeOutput output;
            if (output.Open(file, At("scene.fbx").c_str())) {
                const bool written = file.Write("new bytes", 9) == 9;
                committed = file.Close() && written && output.Commit();
            }
            injected = counting.Injected();
        }
        EXPECT_EQ(mScratch.Names(), before);
        EXPECT_EQ(testing::ReadWholeFile(At("scene.fbx")), committed ? "new bytes" : "old bytes");
        if (!injected) {
            EXPECT_TRUE(committed);
            break;
        }
        std::ofstream(At("scene.fbx"), std::ios::binary) << "old bytes";
    }
}

}  // namespace
}  // namespace orvan
