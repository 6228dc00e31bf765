// The save check over standalone files of the older FBX 5 layout: the scene
// comes out of a good save, of saves whose writes fail one at a time and of
// saves whose allocations fail one at a time as it went in, with geometry,
// media, takes and the fitting of the older version, pivots included.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "geometry/blend_shape_channel.h"
#include "object/criteria.h"
#include "testing/anim_scene.h"
#include "testing/save_check.h"
#include "testing/scratch_folder.h"
#include "testing/surface_scene.h"
#include "writers/fbx5/tests/content_fixture.h"

namespace orvan {
namespace {

using testing::SaveSweep;

// What a save in the older layout changes in the scene for good, by design.
const std::vector<testing::KeptChange> kFbx5KeptChanges = {
    {"WriteTakes",
     "a stack without take information gets a record of its name, and a record's empty spans take the "
     "span the save computed: the document keeps both",
     {" takes ", " take \""}},
};

using Fbx5SaveCase = std::tuple<const char*, SaveSweep>;

class Fbx5SaveCheck : public testing::Fbx5ContentTest, public ::testing::WithParamInterface<Fbx5SaveCase> {
public:
    /// One standalone binary file through the writer itself, to the file or
    /// onto the check's stream.
    bool SaveWith(FbxScene& scene, const std::string& path, FbxStream* stream, const char* version,
                  std::string& error) {
        FbxStatus& status = Status();
        status.Clear();
        bool saved = false;
        {
            FbxWriterFbx5 writer(mManager, mExporter, 0, &status);
            if (*version) (void)writer.SetFileExportVersion(version);
            writer.SetResamplingRate(4.0);  // the fitting converts the pivots at four keys a second
            const bool created = stream ? writer.FileCreateStream(stream, nullptr) : writer.FileCreate(path.c_str());
            const bool written = created && writer.Write(&scene);
            const bool closed = !writer.IsFileOpen() || writer.FileClose();
            saved = created && written && closed && !status.Error();
            if (saved && !stream) saved = writer.FileCommit();
        }
        error = status.GetErrorString() ? status.GetErrorString() : "";
        return saved && !status.Error();
    }
};

TEST_P(Fbx5SaveCheck, TheSceneComesOutAsItWentIn) {
    const auto [version, sweep] = GetParam();
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    testing::SurfaceScene surfaces;
    ASSERT_TRUE(testing::MakeSurfaceScene(mManager, surfaces));
    mScene = surfaces.scene;
    ASSERT_EQ(testing::BuildSaveCheckScene(*mScene), "");
    ASSERT_TRUE(mScene->CreateAnimStack("Walk"));
    FbxObject* stack = mScene->GetRootProperty().FindSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), "Walk");
    ASSERT_NE(stack, nullptr);
    auto* layer = static_cast<FbxAnimLayer*>(stack->GetRootProperty().GetSrcObjectOfClass(FbxAnimLayer::ClassId));
    ASSERT_NE(testing::AnimateChannel(layer, surfaces.patchChannel->DeformPercent, 0, {{0.0, 0.0}, {1.0, 50.0}}),
              nullptr);
    ASSERT_NE(testing::AnimateChannel(layer, surfaces.patchNode->LclTranslation, 1, {{0.0, 0.0}, {2.0, 1.0}}),
              nullptr);
    // Pivots of every kind, which the fitting converts into the animation.
    testing::GiveEveryPivot(*surfaces.patchNode);
    const testing::SaveCheckSave save = [this, version = version](FbxScene& scene, const std::string& path,
                                                                  FbxStream* stream, std::string& error) {
        return SaveWith(scene, path, stream, version, error);
    };
    EXPECT_EQ(testing::CheckSaveLeavesScene(*mScene, {0, nullptr, false}, sweep, kFbx5KeptChanges, folder.Path(), save),
              "");
}

std::string Fbx5SaveCaseName(const ::testing::TestParamInfo<Fbx5SaveCase>& info) {
    const char* version = std::get<0>(info.param);
    const std::string name = *version ? "Fitted" : "Plain";
    switch (std::get<1>(info.param)) {
        case SaveSweep::eWrites: return name + "Writes";
        case SaveSweep::eAllocations: return name + "Allocations";
        default: return name + "Good";
    }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, Fbx5SaveCheck,
                         ::testing::Combine(::testing::Values("", "FBX53_KL55"),
                                            ::testing::Values(SaveSweep::eNone, SaveSweep::eWrites,
                                                              SaveSweep::eAllocations)),
                         Fbx5SaveCaseName);

}  // namespace
}  // namespace orvan
