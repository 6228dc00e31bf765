// The save check over the OBJ and DXF writers: the scene comes out of a good
// save and of saves whose allocations fail one at a time as it went in, and
// a failed save leaves the previous file. (Their failing writes are swept by
// text_writers_test, through the writers' own output.)
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "io/io_settings.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/save_check.h"
#include "testing/scratch_folder.h"
#include "writers/text/text_writers.h"

namespace orvan {
namespace {

// The registry's indices of the two formats.
constexpr int kDxfFormat = 6;
constexpr int kObjFormat = 7;

using Layout = std::tuple<int, testing::SaveSweep>;

class TextSaveCheck : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        FbxBindTextWriters();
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
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(testing::BuildSaveCheckScene(*mScene), "");
    // The exporter records the path of the last save; the writers themselves
    // change nothing for good: names are put back, and deformation and
    // triangles are made on copies.
    const std::vector<testing::KeptChange> kept = {
        {"the document's URL", "the scene records the path of its last save", {"DocumentUrl "}, true}};
    EXPECT_EQ(testing::CheckSaveLeavesScene(*mScene, {format, nullptr, true}, sweep, kept, folder.Path()), "");
}

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
    const auto [format, sweep] = info.param;
    return std::string(format == kObjFormat ? "Obj" : "Dxf") +
           (sweep == testing::SaveSweep::eNone ? "Good" : "Allocations");
}

INSTANTIATE_TEST_SUITE_P(BothFormats, TextSaveCheck,
                         ::testing::Combine(::testing::Values(kDxfFormat, kObjFormat),
                                            ::testing::Values(testing::SaveSweep::eNone,
                                                              testing::SaveSweep::eAllocations)),
                         LayoutName);

}  // namespace
}  // namespace orvan
