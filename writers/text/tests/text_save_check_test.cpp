// The save check over the OBJ and DXF writers: the scene comes out of a good
// save, of saves whose allocations fail one at a time and of saves whose
// file writes fail from each byte on as it went in, and a failed save leaves
// the folder as it was: the OBJ file with its library and its texture copy.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "io/exporter.h"
#include "object/criteria.h"
#include "shading/file_texture.h"
#include "io/io_settings.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/fbx_binary_reader.h"
#include "testing/save_check.h"
#include "testing/scratch_folder.h"
#include "testing/surface_scene.h"
#include "writers/builtin_writers.h"

namespace orvan {
namespace {

// The registry's indices of the two formats.
constexpr int kDxfFormat = 6;
constexpr int kObjFormat = 7;

using Layout = std::tuple<int, testing::SaveSweep>;

class TextSaveCheck : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        FbxBindBuiltInWriters();
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        ASSERT_NE(FbxIOSettings::Create(mManager, "IOSRoot"), nullptr);
        mScene = FbxScene::Create(mManager, "My Scene");
        ASSERT_NE(mScene, nullptr);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;
};

TEST_P(TextSaveCheck, TheSceneComesOutAsItWentIn) {
    const auto [format, sweep] = GetParam();
#if defined(_WIN32)
    if (sweep == testing::SaveSweep::eFileWrites) GTEST_SKIP() << "no limit on the file size on Windows";
#endif
    testing::ScratchFolder folder, maps;
    ASSERT_TRUE(folder.Ok() && maps.Ok());
    ASSERT_EQ(testing::BuildSaveCheckScene(*mScene), "");
    // A texture file the OBJ save copies beside its file and library.
    std::ofstream(maps.At("skin.png"), std::ios::binary) << "texels";
    auto* map = static_cast<FbxFileTexture*>(
        mScene->GetRootProperty().FindSrcObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId), "SkinMap"));
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->SetFileName(maps.At("skin.png").c_str()));
    // The exporter records the path of the last save; the writers themselves
    // change nothing for good: names are put back, and deformation and
    // triangles are made on copies.
    const std::vector<testing::KeptChange> kept = {
        {"the document's URL", "the scene records the path of its last save", {"DocumentUrl "}, true}};
    EXPECT_EQ(testing::CheckSaveLeavesScene(*mScene, {format, nullptr, true}, sweep, kept, folder.Path()), "");
}

// A skinned patch with a blend shape is written as its triangles, through a
// sampled copy whose skin copy links the host's joints while it is written:
// it all goes again, whatever the save's outcome.
TEST_P(TextSaveCheck, SurfacesComeOutAsTheyWentIn) {
    const auto [format, sweep] = GetParam();
    // A failed write takes the same road whatever the scene: the check's
    // scene, with the side files, sweeps it.
    if (sweep == testing::SaveSweep::eFileWrites) GTEST_SKIP() << "the file writes are swept with the check's scene";
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    testing::SurfaceScene surfaces;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, surfaces));
    const std::vector<testing::KeptChange> kept = {
        {"the document's URL", "the scene records the path of its last save", {"DocumentUrl "}, true}};
    EXPECT_EQ(testing::CheckSaveLeavesScene(*surfaces.scene, {format, nullptr, true}, sweep, kept, folder.Path()),
              "");
}

// The patch's samples (13 x 13: 4 steps between control points) as one
// group of 288 triangles in OBJ and one polyface in DXF; the NURBS surface is left out of
// both (DXF reports it).
TEST_F(TextSaveCheck, APatchIsWrittenAsItsTriangles) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    testing::SurfaceScene surfaces;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, surfaces));
    for (int format : {kObjFormat, kDxfFormat}) {
        SCOPED_TRACE(format);
        const std::string path = folder.Path() + (format == kObjFormat ? "/s.obj" : "/s.dxf");
        FbxExporter* exporter = FbxExporter::Create(mManager, "");
        ASSERT_NE(exporter, nullptr);
        ASSERT_TRUE(exporter->Initialize(path.c_str(), format, nullptr));
        EXPECT_TRUE(exporter->Export(surfaces.scene));
        exporter->Destroy();
        const std::vector<uint8_t> bytes = testing::ReadFileBytes(path);
        const std::string text(bytes.begin(), bytes.end());
        const auto count = [&text](const std::string& what) {
            size_t n = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
            return n;
        };
        if (format == kObjFormat) {
            EXPECT_EQ(count("\ng Patch\n"), 1u);
            EXPECT_EQ(count("\ng Nurbs\n"), 0u);
            EXPECT_EQ(count("\nv "), 169u);
            EXPECT_EQ(count("\nf "), 288u);
        } else {
            EXPECT_EQ(count("\nPOLYLINE\n  8\nPatch\n"), 1u);
            EXPECT_EQ(count("\nNurbs\n"), 0u);
        }
    }
}

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
    const auto [format, sweep] = info.param;
    const char* const sweeps[] = {"Good", "Writes", "Allocations", "FileWrites"};
    return std::string(format == kObjFormat ? "Obj" : "Dxf") + sweeps[static_cast<int>(sweep)];
}

INSTANTIATE_TEST_SUITE_P(BothFormats, TextSaveCheck,
                         ::testing::Combine(::testing::Values(kDxfFormat, kObjFormat),
                                            ::testing::Values(testing::SaveSweep::eNone,
                                                              testing::SaveSweep::eAllocations,
                                                              testing::SaveSweep::eFileWrites)),
                         LayoutName);

}  // namespace
}  // namespace orvan
