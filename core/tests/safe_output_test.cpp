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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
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

// Every file of a save, in folders the save made too, appears only at the
// commit, all at once; an abandoned save leaves the folder as it was, the
// folders it made gone with it and the host's own folder kept.
TEST_F(SafeOutputTest, TheFilesOfASaveAreCommittedOrAbandonedTogether) {
    std::filesystem::create_directory(At("host"));
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        FbxSafeOutput output;
        FbxFile target, side, deep;
        ASSERT_TRUE(output.CreateFolders(At("host/made/deeper").c_str()));
        ASSERT_TRUE(output.Open(target, At("scene.fbx").c_str()));
        ASSERT_TRUE(output.Open(side, At("scene.mtl").c_str()));
        ASSERT_TRUE(output.Open(deep, At("host/made/deeper/wood.png").c_str()));
        EXPECT_TRUE(output.IsPendingTarget(At("scene.mtl").c_str()));
        EXPECT_FALSE(output.IsPendingTarget(At("other.mtl").c_str()));
        EXPECT_STREQ(output.GetTarget().Buffer(), At("scene.fbx").c_str());
        for (FbxFile* file : {&target, &side, &deep}) {
            EXPECT_EQ(file->Write("new", 3), 3u);
            ASSERT_TRUE(file->Close());
        }
        EXPECT_EQ(testing::ReadWholeFile(At("scene.fbx")), "old bytes");
        EXPECT_FALSE(std::filesystem::exists(At("scene.mtl")));
        if (!commit) {
            output.Abandon();
            EXPECT_EQ(mScratch.Names(), (std::vector<std::string>{"host", "scene.fbx"}));
            EXPECT_TRUE(std::filesystem::is_empty(At("host")));
            EXPECT_EQ(testing::ReadWholeFile(At("scene.fbx")), "old bytes");
            continue;
        }
        ASSERT_TRUE(output.Commit());
        EXPECT_EQ(mScratch.Names(), (std::vector<std::string>{"host", "scene.fbx", "scene.mtl"}));
        EXPECT_EQ(testing::ReadWholeFile(At("scene.fbx")), "new");
        EXPECT_EQ(testing::ReadWholeFile(At("scene.mtl")), "new");
        EXPECT_EQ(testing::ReadWholeFile(At("host/made/deeper/wood.png")), "new");
        EXPECT_EQ(testing::FolderNames(At("host/made/deeper")), std::vector<std::string>{"wood.png"});
    }
}

// One file of a save leaves it alone; a folder the save made that another
// hand has put a file in meanwhile stays with that file.
TEST_F(SafeOutputTest, OneFileLeavesTheSaveAndAFolderInUseStays) {
    FbxSafeOutput output;
    FbxFile target, copy;
    ASSERT_TRUE(output.CreateFolders(At("made").c_str()));
    ASSERT_TRUE(output.Open(target, At("scene.fbx").c_str()));
    ASSERT_TRUE(output.Open(copy, At("made/cut-short.png").c_str()));
    ASSERT_TRUE(copy.Close());
    output.Abandon(At("made/cut-short.png").c_str());
    EXPECT_FALSE(output.IsPendingTarget(At("made/cut-short.png").c_str()));
    std::ofstream(At("made/host.txt"), std::ios::binary) << "host";
    ASSERT_TRUE(target.Close());
    output.Abandon();
    EXPECT_EQ(mScratch.Names(), (std::vector<std::string>{"made", "scene.fbx"}));
    EXPECT_EQ(testing::FolderNames(At("made")), std::vector<std::string>{"host.txt"});
}

// A rename that fails half-way through a commit (the last target became a
// folder) takes back the renames done before it: a replaced file gets its
// old bytes again, a new one goes, and no temporary is left.
TEST_F(SafeOutputTest, AFailedCommitTakesBackTheFilesItHadReplaced) {
    FbxSafeOutput output;
    FbxFile replaced, added, last;
    ASSERT_TRUE(output.Open(replaced, At("scene.fbx").c_str()));
    ASSERT_TRUE(output.Open(added, At("added.mtl").c_str()));
    ASSERT_TRUE(output.Open(last, At("late.png").c_str()));
    for (FbxFile* file : {&replaced, &added, &last}) {
        EXPECT_EQ(file->Write("new", 3), 3u);
        ASSERT_TRUE(file->Close());
    }
    std::filesystem::create_directory(At("late.png"));
    std::ofstream(At("late.png/kept"), std::ios::binary) << "kept";
    EXPECT_FALSE(output.Commit());
    EXPECT_FALSE(output.IsPending());
    EXPECT_EQ(mScratch.Names(), (std::vector<std::string>{"late.png", "scene.fbx"}));
    EXPECT_EQ(testing::ReadWholeFile(At("scene.fbx")), "old bytes");
    EXPECT_EQ(testing::ReadWholeFile(At("late.png/kept")), "kept");
}

#if !defined(_WIN32)
// The new file takes the mode of the file it replaces (and, as root, its
// owner and group); another name of a hard-linked target keeps the old bytes.
TEST_F(SafeOutputTest, TheNewFileKeepsTheModeAndOwnerOfTheFileItReplaces) {
    for (const mode_t mode : {0600, 0640, 0755, 02750}) {
        SCOPED_TRACE(mode);
        // The owner first: a change of owner clears the set-id bits.
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(At("scene.fbx").c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(chmod(At("scene.fbx").c_str(), mode), 0);
        ASSERT_EQ(link(At("scene.fbx").c_str(), At("other-name").c_str()), 0);
        FbxFile file;
        FbxSafeOutput output;
        ASSERT_TRUE(output.Open(file, At("scene.fbx").c_str()));
        EXPECT_EQ(file.Write("new", 3), 3u);
        ASSERT_TRUE(file.Close());
        ASSERT_TRUE(output.Commit());
        struct stat info {};
        ASSERT_EQ(stat(At("scene.fbx").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(info.st_uid, 65534u);
            EXPECT_EQ(info.st_gid, 65534u);
        }
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_EQ(testing::ReadWholeFile(At("scene.fbx")), "new");
        EXPECT_EQ(testing::ReadWholeFile(At("other-name")), "old bytes");
        ASSERT_EQ(unlink(At("other-name").c_str()), 0);
        std::ofstream(At("scene.fbx"), std::ios::binary) << "old bytes";
    }
}

// What is not the save's to replace is refused before anything is made: a
// folder, a FIFO, a socket, a device, and a file the process may not write
// (as root in a child that drops to another user, for whom the file is
// read-only). The entry stays what it was, and nothing is added.
TEST_F(SafeOutputTest, TargetsThatAreNotTheSavesToReplaceAreRefused) {
    ASSERT_EQ(mkfifo(At("pipe.fbx").c_str(), 0644), 0);
    std::filesystem::create_directory(At("folder.fbx"));
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = At("socket.fbx");
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    std::vector<std::string> refused = {At("pipe.fbx"), At("folder.fbx"), socketPath};
    // A copy of the null device, where the process may make one.
    if (mknod(At("null.fbx").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) refused.push_back(At("null.fbx"));
    const std::vector<std::string> before = mScratch.Names();
    for (const std::string& target : refused) {
        SCOPED_TRACE(target);
        FbxFile file;
        FbxSafeOutput output;
        EXPECT_FALSE(output.Open(file, target.c_str()));
        EXPECT_TRUE(output.TargetRefused());
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(mScratch.Names(), before);
    struct stat info {};
    ASSERT_EQ(lstat(At("pipe.fbx").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    close(listener);

    ASSERT_EQ(chmod(At("scene.fbx").c_str(), 0444), 0);
    const auto tryReadOnly = [this] {
        FbxFile file;
        FbxSafeOutput output;
        const bool opened = output.Open(file, At("scene.fbx").c_str());
        return !opened && output.TargetRefused() && testing::ReadWholeFile(At("scene.fbx")) == "old bytes";
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(tryReadOnly());
    } else {
        // The other user may make files in the folder, so only the file's
        // own mode refuses him.
        ASSERT_EQ(chmod(mScratch.Path().c_str(), 0777), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 && tryReadOnly() ? 0 : 1);
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(chmod(mScratch.Path().c_str(), 0700), 0);
    }
    EXPECT_EQ(mScratch.Names(), before);
}
#endif

// Every allocation of a save of two files, one in a folder it makes, fails in
// turn: each run either commits both or leaves the folder as it was.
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
            FbxBufferedFile side;
            if (output.CreateFolders(At("made").c_str()) && output.Open(file, At("scene.fbx").c_str()) &&
                output.Open(side, At("made/side.mtl").c_str())) {
                const bool written = file.Write("new bytes", 9) == 9 && side.Write("side", 4) == 4;
                committed = file.Close() && side.Close() && written && output.Commit();
            }
            (void)file.Close();
            (void)side.Close();
            injected = counting.Injected();
        }
        const std::vector<std::string> made = {"made", "scene.fbx"};
        EXPECT_EQ(mScratch.Names(), committed ? made : before);
        EXPECT_EQ(testing::ReadWholeFile(At("scene.fbx")), committed ? "new bytes" : "old bytes");
        if (committed) {
            EXPECT_EQ(testing::ReadWholeFile(At("made/side.mtl")), "side");
        }
        if (!injected) {
            EXPECT_TRUE(committed);
            break;
        }
        std::filesystem::remove_all(At("made"));
        std::ofstream(At("scene.fbx"), std::ios::binary) << "old bytes";
    }
}

}  // namespace
}  // namespace orvan
