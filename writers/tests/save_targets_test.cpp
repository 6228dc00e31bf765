// What a save in every format does to the host's file at the target's name
// and beside it: a replaced file keeps its mode, a target the process may not
// write or that is not a regular file refuses the save before anything is
// written, and a folder named like an FBX file's media folder is the host's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "io/exporter.h"
#include "io/io_plugin_registry.h"
#include "io/status.h"
#include "io/writer.h"
#include "testing/anim_scene.h"
#include "testing/scratch_folder.h"
#include "writers/builtin_writers.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orvan {
namespace {

class SaveTargets : public testing::SceneTest {
protected:
    void SetUp() override {
        testing::SceneTest::SetUp();
        FbxBindBuiltInWriters();
        ASSERT_TRUE(mFolder.Ok());
        mRegistry = mManager->GetIOPluginRegistry();
        ASSERT_NE(mRegistry, nullptr);
        mExporter = FbxExporter::Create(mManager, "");
        ASSERT_NE(mExporter, nullptr);
    }
    bool Export(const std::string& path, int format) {
        return mExporter->Initialize(path.c_str(), format, nullptr) && mExporter->Export(mScene);
    }
    /// The status FileCreate of a new writer of `format` leaves for `path`.
    std::string CreateFailure(const std::string& path, int format) {
        FbxWriter* writer = mRegistry->CreateWriter(mManager, mExporter, format);
        if (!writer) return "no writer";
        mExporter->GetStatus().Clear();
        const bool created = writer->FileCreate(path.c_str());
        FbxDestroyAndFree(writer);
        return created ? "created" : mExporter->GetStatus().GetErrorString();
    }
    std::string Name(int format) const { return "target." + std::string(mRegistry->GetWriterFormatExtension(format)); }

    testing::ScratchFolder mFolder;
    const FbxIOPluginRegistry* mRegistry = nullptr;
    FbxExporter* mExporter = nullptr;
};

// A folder "scene.fbd" beside "scene.fbx" is the host's: no FBX save writes
// one, so a save leaves it, and what is in it, alone.
TEST_F(SaveTargets, AFolderUnderTheMediaFolderNameIsLeftAlone) {
    ASSERT_TRUE(std::filesystem::create_directory(mFolder.At("scene.fbd")));
    std::ofstream(mFolder.At("scene.fbd/host.png"), std::ios::binary) << "host";
    for (int format = 0; format < 6; ++format) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(mRegistry->WriterIsFBX(format));
        EXPECT_TRUE(Export(mFolder.At("scene.fbx"), format)) << mExporter->GetStatus().GetErrorString();
        EXPECT_EQ(testing::ReadWholeFile(mFolder.At("scene.fbd/host.png")), "host");
    }
    EXPECT_EQ(mFolder.Names(), (std::vector<std::string>{"scene.fbd", "scene.fbx"}));
}

#if !defined(_WIN32)
// A file replaced by a good save keeps its mode; one that a failed save (a
// motion format without a skeleton) did not replace keeps its bytes too.
TEST_F(SaveTargets, AReplacedFileKeepsItsMode) {
    int saved = 0;
    for (int format = 0; format < mRegistry->GetWriterFormatCount(); ++format) {
        SCOPED_TRACE(format);
        const std::string path = mFolder.At(Name(format));
        std::ofstream(path, std::ios::binary) << "host's";
        ASSERT_EQ(chmod(path.c_str(), 0604), 0);
        const bool ok = Export(path, format);
        saved += ok;
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        if (!ok) {
            EXPECT_EQ(testing::ReadWholeFile(path), "host's");
        }
    }
    // Every FBX, Collada, DXF and OBJ form, and the marker formats that
    // need no skeleton, write an empty scene.
    EXPECT_EQ(saved, 12);
}

// A FIFO, a folder or a file the process may not write at the target's name
// refuses the save before anything is written, with the writer's status
// "Unable to create file <path>" (the exporter then answers "File not
// created"); the entry stays what it was and nothing is added.
TEST_F(SaveTargets, TargetsThatAreNotTheSavesToReplaceRefuseTheSave) {
    const int formats = mRegistry->GetWriterFormatCount();
    for (int format = 0; format < formats; ++format) {
        SCOPED_TRACE(format);
        const std::string fifo = mFolder.At("fifo." + std::string(mRegistry->GetWriterFormatExtension(format)));
        const std::string folder = mFolder.At("folder." + std::string(mRegistry->GetWriterFormatExtension(format)));
        if (!std::filesystem::exists(fifo)) {
            ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        }
        std::filesystem::create_directory(folder);
        const std::vector<std::string> before = mFolder.Names();
        for (const std::string& path : {fifo, folder}) {
            EXPECT_EQ(CreateFailure(path, format), "Unable to create file " + path);
            EXPECT_FALSE(Export(path, format));
            EXPECT_STREQ(mExporter->GetStatus().GetErrorString(), "File not created");
        }
        EXPECT_EQ(mFolder.Names(), before);
        struct stat info {};
        ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }

    // A read-only file: as root, in a child that drops to another user, for
    // whom the file's mode is what refuses the save.
    std::vector<std::string> readOnly;
    for (int format = 0; format < formats; ++format) {
        readOnly.push_back(mFolder.At(Name(format)));
        std::ofstream(readOnly.back(), std::ios::binary) << "host's";
        ASSERT_EQ(chmod(readOnly.back().c_str(), 0444), 0);
    }
    const auto refuseAll = [&] {
        int refused = 0;
        for (int format = 0; format < formats; ++format)
            refused += CreateFailure(readOnly[format], format) == "Unable to create file " + readOnly[format] &&
                       testing::ReadWholeFile(readOnly[format]) == "host's";
        return refused;
    };
    const std::vector<std::string> before = mFolder.Names();
    if (geteuid() != 0) {
        EXPECT_EQ(refuseAll(), formats);
    } else {
        ASSERT_EQ(chmod(mFolder.Path().c_str(), 0777), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 && refuseAll() == formats ? 0 : 1);
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(chmod(mFolder.Path().c_str(), 0700), 0);
    }
    EXPECT_EQ(mFolder.Names(), before);
}
#endif

}  // namespace
}  // namespace orvan
