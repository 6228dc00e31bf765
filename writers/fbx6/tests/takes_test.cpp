#include "writers/fbx6/tests/fit_fixture.h"

#include "animation/curves/kfcurve_engine.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "nodes/light.h"
#include "scene/take_info.h"
#include "testing/counting_alloc.h"
#include "testing/time_warp_scene.h"
#include "writers/fbx7/writer_fbx7.h"

namespace orvan {
namespace {

class Fbx6Takes : public testing::Fbx6SaveTest {
protected:
    std::string Takes(const std::string& text) { return testing::BlockOf(text, "Takes:  {"); }
};

TEST_F(Fbx6Takes, TheTimeWarpSceneWritesItsWarpsAndChannels) {
    testing::TimeWarpScene parts;
    ASSERT_EQ(testing::BuildTimeWarpScene(*mScene, parts), "");
    const std::string takes = Takes(SaveText());
    const std::string take = testing::BlockOf(takes, "Take: \"Run fast\"");
    ASSERT_FALSE(take.empty()) << takes;
    EXPECT_NE(take.find("FileName: \"Run_fast.tak\""), std::string::npos);
    // A "TW" per warp, numbered by the set; its channel is written without
    // its user name, so both are unnamed, told apart by their keys.
    const std::string warps = testing::BlockOf(take, "TimeWarps:  {");
    EXPECT_EQ(testing::CountOf(warps, "TW: "), 2) << warps;
    EXPECT_NE(warps.find("TW: 1"), std::string::npos);
    EXPECT_NE(warps.find("TW: 2"), std::string::npos);
    EXPECT_EQ(testing::CountOf(warps, "Channel: \"\""), 2) << warps;
    EXPECT_NE(testing::BlockOf(warps, "TW: 1").find(",0.5,L"), std::string::npos) << warps;
    // The mover's translation under "Transform", its speed channel pointing
    // at warp 1; the lamp's block holds only its light's animation.
    const std::string mover = testing::BlockOf(take, "Model: \"Model::Mover\"");
    EXPECT_NE(mover.find("Channel: \"Transform\""), std::string::npos) << mover;
    EXPECT_NE(mover.find("TimeWarpID: 1"), std::string::npos) << mover;
    const std::string lamp = testing::BlockOf(take, "Model: \"Model::Lamp\"");
    ASSERT_FALSE(lamp.empty()) << take;
    EXPECT_EQ(lamp.find("Transform"), std::string::npos);
    EXPECT_NE(lamp.find("Channel: \"Intensity\""), std::string::npos) << lamp;
    // The process-wide map is no writer's once the section is written.
    EXPECT_EQ(KFCurveNodeSetTimeWarpRegistry(nullptr), nullptr);
}

TEST_F(Fbx6Takes, TakesFollowTheirInformation) {
    FbxAnimStack* defaultStack = FbxAnimStack::Create(mScene, "Default");
    FbxAnimStack* plain = FbxAnimStack::Create(mScene, "Walk\tslow");
    FbxAnimStack* bare = FbxAnimStack::Create(mScene, "Bare");  // no layer
    FbxAnimStack* last = FbxAnimStack::Create(mScene, "Last");
    FbxAnimStack* skipped = FbxAnimStack::Create(mScene, "Skipped");
    ASSERT_TRUE(defaultStack && plain && bare && last && skipped);
    for (FbxAnimStack* stack : {defaultStack, plain, last, skipped})
        ASSERT_NE(FbxAnimLayer::Create(stack, "Base"), nullptr);
    FbxTakeInfo off;
    off.mName = "Skipped";
    off.mSelect = false;
    ASSERT_TRUE(mScene->SetTakeInfo(off));
    const std::string takes = Takes(SaveText());
    EXPECT_EQ(takes.find("Take: \"Default\""), std::string::npos);
    EXPECT_EQ(takes.find("Take: \"Skipped\""), std::string::npos);
    // Zero spans and no animation: 0 to one second, kept by the take.
    const std::string walk = testing::BlockOf(takes, "Take: \"Walk\tslow\"");
    EXPECT_NE(walk.find("FileName: \"Walk_slow.tak\""), std::string::npos) << walk;
    EXPECT_NE(walk.find("LocalTime: 0,46186158000"), std::string::npos) << walk;
    EXPECT_NE(walk.find("ReferenceTime: 0,46186158000"), std::string::npos) << walk;
    const FbxTakeInfo* info = mScene->GetTakeInfo("Walk\tslow");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mLocalTimeStop.Get(), FbxTime::kTicksPerSecond);
    EXPECT_EQ(info->mReferenceTimeStop.Get(), FbxTime::kTicksPerSecond);
    // A stack without a layer: its take ends after the file name and the
    // next one is whole.
    const std::string bareTake = testing::BlockOf(takes, "Take: \"Bare\"");
    EXPECT_NE(bareTake.find("FileName: \"Bare.tak\""), std::string::npos) << bareTake;
    EXPECT_EQ(bareTake.find("LocalTime"), std::string::npos) << bareTake;
    const std::string lastTake = testing::BlockOf(takes, "Take: \"Last\"");
    EXPECT_NE(lastTake.find("ReferenceTime"), std::string::npos) << takes;
    EXPECT_NE(lastTake.find("Models animation"), std::string::npos);
}

TEST_F(Fbx6Takes, OnlyAScenesTakesAreWritten) {
    FbxDocument* library = FbxDocument::Create(mManager, "Library");
    ASSERT_NE(library, nullptr);
    FbxWriterFbx6 writer(mManager, mExporter, 0, &Status());
    ASSERT_NE(writer.GetImpl(), nullptr);
    FbxWriterFbx6Impl& impl = *writer.GetImpl();
    EXPECT_FALSE(impl.WriteTakes(library));
    EXPECT_FALSE(impl.WriteTakes(nullptr));
    EXPECT_FALSE(impl.WriteTimeWarps(mScene, nullptr));
    EXPECT_FALSE(impl.HasAnimation(nullptr, nullptr));
    impl.WriteObjectChannels(nullptr, nullptr);
    EXPECT_FALSE(Status().Error());
}

// After an FBX 6 save of the time-warp scene, an FBX 7 save of it must not
// look into the FBX 6 writer's (gone) map.
TEST_F(Fbx6Takes, AnFbx7SaveAfterAnFbx6SaveFindsNoStaleMap) {
    testing::TimeWarpScene parts;
    ASSERT_EQ(testing::BuildTimeWarpScene(*mScene, parts), "");
    (void)SaveText();
    testing::FailingStream stream;
    FbxWriter7 writer(mManager, mExporter, 0, &Status());
    writer.SetFileExportVersion(FbxString("FBX201100"));
    ASSERT_TRUE(writer.FileCreateStream(&stream, nullptr));
    EXPECT_TRUE(writer.Write(mScene)) << Status().GetErrorString();
    EXPECT_TRUE(writer.FileClose());
}

// A collection or channel cut short by a refused allocation never passes for
// a whole save: each failing save says so, and a save that succeeds wrote the
// same bytes as a good one.
TEST_F(Fbx6Takes, FailedAllocationsOverTheTimeWarpSceneNeverPassForWhole) {
    testing::ScopedFixedClock clock;
    testing::TimeWarpScene parts;
    ASSERT_EQ(testing::BuildTimeWarpScene(*mScene, parts), "");
    (void)SaveText();  // the take information made once
    testing::FailingStream goodStream;
    ASSERT_TRUE(SaveTo(goodStream, eFbx6Binary));
    const std::vector<uint8_t> good = goodStream.Bytes();
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        testing::FailingStream stream;
        bool saved = false;
        bool injected = false;
        {
            testing::CountingAllocator counting;
            counting.FailAt(n);
            saved = SaveTo(stream, eFbx6Binary);
            injected = counting.Injected();
        }
        if (!injected) {
            EXPECT_TRUE(saved);
            break;
        }
        if (saved) {
            EXPECT_TRUE(stream.Bytes() == good);
        } else {
            EXPECT_TRUE(Status().Error());
        }
        EXPECT_EQ(KFCurveNodeSetTimeWarpRegistry(nullptr), nullptr);
        ASSERT_LT(n, 100000);
    }
}

}  // namespace
}  // namespace orvan
