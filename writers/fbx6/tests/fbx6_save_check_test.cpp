// The save check over every FBX 6 form: the scene comes out of a good save,
// of a save whose writes fail from each one on, and of a save whose
// allocations fail one at a time as it went in, and a failed save leaves the
// folder as it was.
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

// The registry's indices of the three FBX 6 forms.
constexpr int kFbx6Binary = 3;
constexpr int kFbx6Encrypted = 5;

// What an FBX 6 save changes in the scene for good, by design, each with why.
const std::vector<testing::KeptChange> kFbx6KeptChanges = {
    {"ConnectMaterialsToNodes, ConnectTexturesToNodes",
     "direct material and texture elements become index-to-direct with the same values, and their "
     "materials and textures sources of the nodes, which the scene already implies",
     {" content "}},
    {"CreateVideosForTextures", "each file texture gets the video of its file", {"FbxVideo::"}},
    {"WriteTakes",
     "a stack without take information gets a record of its name, and a record's empty spans take the "
     "span the save computed: the document keeps both",
     {" takes ", " take \""}},
    {"the document's URL", "the scene records the path of its last save (none for a stream)",
     {"DocumentUrl "}, true},
};

using Layout = std::tuple<int, testing::SaveSweep>;

class Fbx6SaveCheck : public testing::Fbx7SaveTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(Fbx6SaveCheck, TheSceneComesOutAsItWentIn) {
    const auto [format, sweep] = GetParam();
    testing::ScopedFixedClock clock;
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(testing::BuildSaveCheckScene(*mScene), "");
    // An encrypted file takes a new random key each time.
    const testing::SaveCheckFormat layout{format, nullptr, format != kFbx6Encrypted};
    EXPECT_EQ(testing::CheckSaveLeavesScene(*mScene, layout, sweep, kFbx6KeptChanges, folder.Path()), "");
}

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
    const auto [format, sweep] = info.param;
    const char* const forms[] = {"Binary", "Ascii", "Encrypted"};
    const char* const sweeps[] = {"Good", "Writes", "Allocations"};
    return std::string(forms[format - kFbx6Binary]) + sweeps[static_cast<int>(sweep)];
}

INSTANTIATE_TEST_SUITE_P(EveryForm, Fbx6SaveCheck,
                         ::testing::Combine(::testing::Values(3, 4, 5),
                                            ::testing::Values(testing::SaveSweep::eWrites,
                                                              testing::SaveSweep::eAllocations)),
                         LayoutName);

}  // namespace
}  // namespace orvan
