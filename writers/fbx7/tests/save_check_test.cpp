// The save check over every FBX 7 form and layout: the scene comes out of a
// good save, of a save whose writes fail from each one on, and of a save
// whose allocations fail one at a time as it went in, and a failed save
// leaves the previous file.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "io/fbx/tests/field_file_fixture.h"
#include "testing/save_check.h"
#include "testing/scratch_folder.h"
#include "writers/fbx7/tests/save_fixture.h"

namespace orvan {
namespace {

// What an FBX 7 save changes in the scene for good, by design: each writer
// keeps these and says why.
const std::vector<testing::KeptChange> kFbx7KeptChanges = {
    {"ConnectMaterialsToNodes, ConnectTexturesToNodes",
     "direct material and texture elements become index-to-direct with the same values, and their "
     "materials and textures sources of the nodes, which the scene already implies",
     {" content "}},
    {"CreateVideosForTextures", "each file texture gets the video of its file", {"FbxVideo::"}},
    {"the document's URL", "the scene records the path of its last save (none for a stream)",
     {"DocumentUrl "}, true},
};

using Layout = std::tuple<int, const char*, testing::SaveSweep>;

class Fbx7SaveCheck : public testing::Fbx7SaveTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(Fbx7SaveCheck, TheSceneComesOutAsItWentIn) {
    const auto [format, version, sweep] = GetParam();
    testing::ScopedFixedClock clock;
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(testing::BuildSaveCheckScene(*mScene), "");
    // An encrypted file takes a new random key each time.
    const testing::SaveCheckFormat layout{format, version, format != 2};
    EXPECT_EQ(testing::CheckSaveLeavesScene(*mScene, layout, sweep, kFbx7KeptChanges, folder.Path()), "");
}

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
    const auto [format, version, sweep] = info.param;
    const char* const forms[] = {"Binary", "Ascii", "Encrypted"};
    const char* const sweeps[] = {"Good", "Writes", "Allocations"};
    return std::string(forms[format]) + (version + 3) + sweeps[static_cast<int>(sweep)];
}

INSTANTIATE_TEST_SUITE_P(EveryFormAndLayout, Fbx7SaveCheck,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values("FBX201100", "FBX201200", "FBX201300", "FBX201400"),
                                            ::testing::Values(testing::SaveSweep::eWrites,
                                                              testing::SaveSweep::eAllocations)),
                         LayoutName);

}  // namespace
}  // namespace orvan
