// The producer cameras of the older FBX 5 layout's "Settings" block when the
// scene lacks one: the kit leaves a producer camera out only when it could
// not be made with the scene, which is how this test reaches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/camera.h"
#include "nodes/global_camera_settings.h"
#include "testing/counting_alloc.h"
#include "writers/fbx5/tests/content_fixture.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

class Fbx5ProducerCameras : public testing::Fbx5ContentTest {};

/// Whether only the bottom producer camera is missing.
bool LacksOnlyTheBottomCamera(FbxScene& scene) {
    const FbxGlobalCameraSettings& cameras = scene.GetGlobalCameraSettings();
    return !cameras.GetCameraProducerBottom() && cameras.GetCameraProducerPerspective() &&
           cameras.GetCameraProducerTop() && cameras.GetCameraProducerFront() && cameras.GetCameraProducerRight() &&
           cameras.GetCameraProducerLeft() && cameras.GetCameraProducerBack();
}

TEST_F(Fbx5ProducerCameras, ASceneWithoutTheBottomCameraWritesSix) {
    // The bottom camera is made last of the seven: allocations of a new
    // scene are failed, from the last one back, in steps shorter than the
    // making of one producer camera, until a scene comes out with only that
    // camera missing.
    long total = 0, camera = 0;
    {
        testing::CountingAllocator counter;
        FbxCamera* made = FbxCamera::Create(mManager, "");
        FbxNode* node = FbxNode::CreateInManager(mManager, "Producer Bottom");
        camera = counter.Requests();
        ASSERT_TRUE(made && node);
        node->Destroy();
        made->Destroy();
    }
    {
        testing::CountingAllocator counter;
        FbxScene* probe = FbxScene::Create(mManager, "Probe");
        total = counter.Requests();
        ASSERT_NE(probe, nullptr);
        probe->Destroy();
    }
    FbxScene* scene = nullptr;
    for (long n = total; n > 0 && !scene; n -= camera / 2 > 0 ? camera / 2 : 1) {
        FbxScene* made = nullptr;
        {
            testing::CountingAllocator counter;
            counter.FailAt(n);
            made = FbxScene::Create(mManager, "Short");
        }
        if (made && LacksOnlyTheBottomCamera(*made)) scene = made;
        else if (made) made->Destroy();
    }
    ASSERT_NE(scene, nullptr);
    const std::vector<FbxBinaryRecord> records =
        testing::RunFbx5Writer(mManager, mExporter, scene, [&](FbxWriterFbx5& w) { w.WriteRendererSettings(scene); });
    const FbxBinaryRecord* settings = nullptr;
    for (const FbxBinaryRecord& r : records)
        if (r.name == "Settings") settings = &r;
    ASSERT_NE(settings, nullptr);
    std::vector<std::string> names;
    for (const FbxBinaryRecord& child : settings->children)
        if (child.name == "Camera") names.push_back(child.values.at(0).Text());
    EXPECT_EQ(names, (std::vector<std::string>{"Producer Perspective", "Producer Top", "Producer Front",
                                               "Producer Right", "Producer Left", "Producer Back"}));
}

}  // namespace
}  // namespace orvan
