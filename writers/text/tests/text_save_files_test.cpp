// What an OBJ or DXF save does to the files around its target and to the
// names it writes: a failed save leaves every file beside the target as it
// was (the old library, no texture copy, no folder it made), a texture file
// that is not a regular file is never read, and no name starts a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "io/status.h"
#include "testing/counting_alloc.h"
#include "testing/file_limit.h"
#include "testing/scratch_folder.h"
#include "writers/text/obj_writer.h"
#include "writers/text/tests/text_test_scene.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvan {
namespace {

using testing::D3;

// The files directly in a folder with their bytes.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : testing::FolderNames(folder)) files[name] = testing::ReadWholeFile(folder + "/" + name);
    return files;
}

class TextSaveFiles : public testing::TextWriterTest {
protected:
    // A triangle with a textured Phong, the texture in maps/; the folder out/
    // holds what an earlier save left (the OBJ file and its library), but no
    // copy of the texture.
    void BuildTexturedTriangle(const std::string& textureFile) {
        FbxNode* node = nullptr;
        ASSERT_NE(AddMesh("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, nullptr, &node), nullptr);
        FbxSurfacePhong* wood = AddPhong(node, "wood", D3(0.5, 0.25, 0.0));
        ASSERT_NE(wood, nullptr);
        ASSERT_NE(AddTexture(wood, textureFile), nullptr);
    }
    void LeaveAnEarlierSave() {
        ASSERT_TRUE(mFolder.Write("out/scene.obj", "old obj"));
        ASSERT_TRUE(mFolder.Write("out/scene.mtl", "old mtl"));
    }
};

// Every failed OBJ save, on a full disk at any point of its files or on a
// refused allocation, leaves the earlier file, its library and the folder as
// they were: no new library, no texture copy, no temporary; a save into
// folders it had to make removes them again.
TEST_F(TextSaveFiles, AFailedObjSaveLeavesEveryFileBesideItAsItWas) {
    ASSERT_TRUE(mFolder.Write("maps/wood.png", "wood texels"));
    ASSERT_NO_FATAL_FAILURE(BuildTexturedTriangle(mFolder.At("maps/wood.png")));
    // A grid of points makes the OBJ file the largest of the three.
    std::vector<testing::Xyz> grid;
    for (int i = 0; i < 40; ++i) grid.push_back({double(i), double(i % 3), 0.0});
    ASSERT_NE(AddMesh("grid", grid, {{0, 1, 2}, {3, 4, 5}}), nullptr);
    ASSERT_NO_FATAL_FAILURE(LeaveAnEarlierSave());
    const std::string target = mFolder.At("out/scene.obj");
    const std::string deep = mFolder.At("missing/deeper/scene.obj");
    const auto before = FilesIn(mFolder.At("out"));
    // A good save into another folder tells the sizes of the three files.
    ASSERT_TRUE(Export(mScene, mFolder.At("probe/scene.obj"), mObjFormat)) << mError;
    const long objSize = static_cast<long>(mFolder.Read("probe/scene.obj").size());
    const long mtlSize = static_cast<long>(mFolder.Read("probe/scene.mtl").size());
    ASSERT_EQ(mFolder.Read("probe/wood.png"), "wood texels");
    ASSERT_LT(mtlSize, objSize);

    const auto failedSave = [&](const std::string& path) {
        std::string faults;
        if (Export(mScene, path, mObjFormat)) faults += "answered true; ";
        if (FilesIn(mFolder.At("out")) != before) faults += "out/ changed; ";
        if (std::filesystem::exists(mFolder.At("missing"))) faults += "missing/ was left; ";
        return faults;
    };
#if !defined(_WIN32)
    // Each file cut short in turn: the OBJ file at its start and at its end
    // (the library and the copy whole by then), and the library. (A copy
    // that fails fails no save: it is only noted.)
    for (const long limit : {0L, objSize / 2, objSize - 1, mtlSize - 1}) {
        SCOPED_TRACE(limit);
        int status = -1;
        const std::string faults = testing::InChildWithFileLimit(
            limit, [&] { return failedSave(target) + failedSave(deep); }, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(faults, "");
    }
#endif
    long failed = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool injected = false;
        std::string faults;
        {
            testing::CountingAllocator counting;
            counting.FailAt(n);
            faults = failedSave(n % 2 ? target : deep);
            injected = counting.Injected();
        }
        if (!injected) break;
        // A refused allocation the save worked around may still give a
        // whole save: then the three files are the new ones.
        if (faults.find("answered true") != std::string::npos) {
            EXPECT_EQ(mFolder.Read(n % 2 ? "out/wood.png" : "missing/deeper/wood.png"), "wood texels");
            ASSERT_NO_FATAL_FAILURE(LeaveAnEarlierSave());
            std::filesystem::remove(mFolder.At("out/wood.png"));
            std::filesystem::remove_all(mFolder.At("missing"));
            continue;
        }
        ++failed;
        EXPECT_EQ(faults, "");
    }
    EXPECT_GT(failed, 100);
}

#if !defined(_WIN32)
// A texture whose file is a FIFO, a device or a folder is not read: the save
// neither waits on it nor grows past what the scene needs, writes the
// reference as it is, and the notification says why. The save runs in a
// child with a time limit and a limit on the size of its files.
TEST_F(TextSaveFiles, ATextureThatIsNotARegularFileIsNotCopied) {
    ASSERT_NO_FATAL_FAILURE(StartNotes());
    ASSERT_EQ(mkfifo(mFolder.At("pipe.png").c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(mFolder.At("folder.png")));
    const std::vector<std::string> sources = {mFolder.At("pipe.png"), "/dev/zero", mFolder.At("folder.png")};
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string& source = sources[i];
        FbxNode* node = nullptr;
        ASSERT_NE(AddMesh(("m" + std::to_string(i)).c_str(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, nullptr,
                          &node),
                  nullptr);
        FbxSurfacePhong* phong = AddPhong(node, ("p" + std::to_string(i)).c_str(), D3(1, 1, 1));
        ASSERT_NE(phong, nullptr);
        ASSERT_NE(AddTexture(phong, source), nullptr);
    }
    int status = -1;
    const std::string result = testing::InChildWithFileLimit(
        1 << 20,
        [&] {
            alarm(60);  // a save that waits is ended, and the test fails
            if (!Export(mScene, mFolder.At("out/scene.obj"), mObjFormat)) return "the save failed: " + mError;
            return Notes() + "|" + mFolder.Read("out/scene.mtl");
        },
        status);
    ASSERT_EQ(status, 0);
    std::string notes;
    for (const std::string& source : sources) notes += "Texture file is not a regular file \"" + source + "\".\n";
    EXPECT_EQ(result.substr(0, result.find('|')), notes);
    const std::string mtl = result.substr(result.find('|') + 1);
    for (const char* reference : {"map_Kd pipe.png\n", "map_Kd zero\n", "map_Kd folder.png\n"})
        EXPECT_NE(mtl.find(reference), std::string::npos) << reference;
    EXPECT_EQ(testing::FolderNames(mFolder.At("out")), (std::vector<std::string>{"scene.mtl", "scene.obj"}));
}
#endif

// A line feed, a carriage return or another control character in a node,
// material or texture file name, or in the target's own name, never ends a
// line of OBJ, MTL or DXF: each is written as "_", and the texture copy and
// the library take the names their lines give.
TEST_F(TextSaveFiles, NoNameStartsALine) {
#if defined(_WIN32)
    GTEST_SKIP() << "no file name holds a line feed there";
#endif
    ASSERT_TRUE(mFolder.Write("maps/evil\nmtllib evil.png", "texels"));
    FbxNode* node = nullptr;
    ASSERT_NE(AddMesh("tri\nv 9 9 9\r\x01", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, nullptr, &node),
              nullptr);
    FbxSurfacePhong* phong = AddPhong(node, "mat\r\nnewmtl x", D3(1, 1, 1));
    ASSERT_NE(phong, nullptr);
    ASSERT_NE(AddTexture(phong, mFolder.At("maps/evil\nmtllib evil.png")), nullptr);

    ASSERT_TRUE(Export(mScene, mFolder.At("out/s\nv 8 8 8.obj"), mObjFormat)) << mError;
    const std::string obj = mFolder.Read("out/s\nv 8 8 8.obj");
    const std::string mtl = mFolder.Read("out/s_v 8 8 8.mtl");
    const std::vector<std::string> directives = {"#", "v ", "vt ", "vn ", "g ", "usemtl ", "mtllib ", "f ",
                                                 "newmtl ", "map_Kd ", "Ka ", "Kd ", "Ks ", "illum ", "Ns ", "d "};
    for (const std::string* text : {&obj, &mtl}) {
        size_t lines = 0;
        for (size_t at = 0; at < text->size(); ++lines) {
            size_t end = text->find('\n', at);
            if (end == std::string::npos) end = text->size();
            const std::string line = text->substr(at, end - at);
            at = end + 1;
            SCOPED_TRACE(line);
            bool known = line.empty();
            for (const std::string& directive : directives) known = known || line.rfind(directive, 0) == 0;
            EXPECT_TRUE(known);
            for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
        }
        EXPECT_GT(lines, 5u);
    }
    EXPECT_NE(obj.find("\nmtllib s_v 8 8 8.mtl\n"), std::string::npos);
    EXPECT_EQ(obj.find("\nv 9 9 9"), std::string::npos);
    EXPECT_EQ(obj.find("\nv 8 8 8"), std::string::npos);
    EXPECT_NE(mtl.find("\nmap_Kd evil_mtllib evil.png\n"), std::string::npos);
    EXPECT_EQ(mFolder.Read("out/evil_mtllib evil.png"), "texels");

    ASSERT_TRUE(Export(mScene, mFolder.At("out/s.dxf"), mDxfFormat)) << mError;
    const std::string dxf = mFolder.Read("out/s.dxf");
    // Values of group code 8 and 2 are the node's layer name, one line each.
    EXPECT_EQ(dxf.find("\nv 9 9 9"), std::string::npos);
    for (size_t at = dxf.find("\n  8\n"); at != std::string::npos; at = dxf.find("\n  8\n", at + 1))
        EXPECT_EQ(dxf.compare(at + 5, 14, "tri_v_9_9_9__\n"), 0) << dxf.substr(at + 5, 20);
}

}  // namespace
}  // namespace orvan
