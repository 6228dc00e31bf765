/*
 * Pins the stereo rig's property table, the placement of its two eyes, and the lens and film
 * values it gives them. The placement tests set mode, separation, zero parallax and toe-in on a
 * rig, then read its local matrices, or its global ones once the rig sits on a node. The
 * connection test assigns cameras as eyes first, because the property links and film offsets
 * depend on them. The tests leave the release of their objects to the manager's Destroy.
 */
#include "nodes/camera_stereo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "nodes/node.h"
#include "nodes/tests/property_dump.h"
#include "scene/manager.h"

namespace orvan {
namespace {

class CameraStereoTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
};

TEST_F(CameraStereoTest, PropertyTableIsTheCameraTableThenTheRig) {
    const std::string golden = testing::ReadGolden("camera_stereo_properties.txt");
    ASSERT_FALSE(golden.empty());
    FbxCameraStereo* first = FbxCameraStereo::Create(mManager, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(testing::DumpProperties(*first), golden);
    FbxCameraStereo* second = FbxCameraStereo::Create(mManager, "second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(testing::DumpProperties(*second), golden);
    EXPECT_EQ(second->GetAttributeType(), eFbxAttributeCameraStereo);
    EXPECT_STREQ(second->GetTypeName(), "CameraStereo");
}

TEST_F(CameraStereoTest, EyeLocalMatricesFollowTheStereoMode) {
    // Each eye sits half the separation from the centre, so its angle to the zero parallax point
    // is atan(3.25 / 100), written here as 6.5 / 200, about 1.86 degrees.
    const double converged = std::atan(6.5 / 200.0) * 57.29577951308232;
    const struct {
        const char* what;
        int mode;
        double parallax;
        double toeIn;
        double leftX, leftRotY, rightX, rightRotY;
    } kCases[] = {
        {"none", eFbxStereoNone, 100.0, 2.0, 0.0, 0.0, 0.0, 0.0},
        {"parallel", eFbxStereoParallel, 100.0, 2.0, -3.25, 0.0, 3.25, 0.0},
        {"converged", eFbxStereoConverged, 100.0, 0.0, -3.25, -converged, 3.25, converged},
        {"converged toe-in", eFbxStereoConverged, 100.0, 1.0, -3.25, -converged - 1.0, 3.25, converged + 1.0},
        {"off-axis", eFbxStereoOffAxis, 100.0, 1.5, -3.25, -1.5, 3.25, 1.5},
        // A zero parallax converges at infinity instead of dividing by zero.
        {"converged zero parallax", eFbxStereoConverged, 0.0, 0.0, -3.25, 0.0, 3.25, 0.0},
    };
    FbxCameraStereo* rig = FbxCameraStereo::Create(mManager, "rig");
    ASSERT_NE(rig, nullptr);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // One rig serves all cases, so the four inputs are written again each time. The none and
        // parallel rows carry a toe-in of 2 that must have no effect, while converged adds it: 1
        // degree turns 1.86 into 2.86, negative on the left and positive on the right.
        rig->Stereo.Set(c.mode);
        rig->InteraxialSeparation.Set(6.5);
        rig->ZeroParallax.Set(c.parallax);
        rig->ToeInAdjust.Set(c.toeIn);
        const FbxAffineMatrix left = rig->GetLeftCameraLocalMatrix();
        const FbxAffineMatrix right = rig->GetRightCameraLocalMatrix();
        EXPECT_NEAR(left.GetT()[0], c.leftX, 1e-12);
        EXPECT_NEAR(right.GetT()[0], c.rightX, 1e-12);
        EXPECT_NEAR(left.GetR()[1], c.leftRotY, 1e-9);
        EXPECT_NEAR(right.GetR()[1], c.rightRotY, 1e-9);
        EXPECT_NEAR(left.GetR()[0], 0.0, 1e-12);
        EXPECT_TRUE(std::isfinite(left.Get(0, 0)) && std::isfinite(right.Get(2, 2)));
    }
}

TEST_F(CameraStereoTest, EyesAreConnectedCamerasAndDriveTheirLensAndFilm) {
    FbxCameraStereo* rig = FbxCameraStereo::Create(mManager, "rig");
    FbxCamera* left = FbxCamera::Create(mManager, "left");
    FbxCamera* right = FbxCamera::Create(mManager, "right");
    FbxObject* plain = FbxObject::Create(mManager, "plain");
    ASSERT_TRUE(rig && left && right && plain);
    EXPECT_EQ(rig->ReevaluateLeftCameraFilmOffsetX(), 0.0);
    EXPECT_FALSE(rig->SetLeftCamera(nullptr));
    EXPECT_TRUE(rig->SetLeftCamera(left));
    EXPECT_EQ(rig->GetLeftCamera(), left);
    // Without a right eye nothing is connected.
    EXPECT_FALSE(rig->ConnectProperties());
    EXPECT_EQ(left->FindProperty("FilmWidth").GetSrcPropertyCount(), 0);
    // The reference property accepts a plain object, but the getter then answers null because the
    // object is no camera.
    ASSERT_TRUE(rig->RightCamera.SetReferencedObject(plain));
    EXPECT_EQ(rig->GetRightCamera(), nullptr);
    EXPECT_TRUE(rig->SetRightCamera(right));
    ASSERT_TRUE(rig->ConnectProperties());
    for (const char* name :
         {"FocalLength", "FarPlane", "NearPlane", "FilmWidth", "FilmHeight", "FilmSqueezeRatio"}) {
        SCOPED_TRACE(name);
        // The rig's property is the source and the eye's the destination, so values flow from the
        // rig to both eyes.
        EXPECT_TRUE(right->FindProperty(name).IsConnectedSrcProperty(rig->FindProperty(name)));
        EXPECT_TRUE(left->FindProperty(name).IsConnectedSrcProperty(rig->FindProperty(name)));
    }

    // The off-axis shift is focal length times half the separation over the parallax, with 25.4
    // turning millimetres into inches: 50 * 6.5 / (100 * 50.8) is about 0.064. Added on the left
    // it gives 0.314, subtracted on the right 0.436. A parallax of 0 drops the shift and leaves
    // the rig's own offsets.
    const struct {
        int mode;
        double parallax, leftOffset, rightOffset;
    } kCases[] = {
        {eFbxStereoNone, 100.0, 0.0, 0.0},
        {eFbxStereoParallel, 100.0, 0.0, 0.0},
        {eFbxStereoConverged, 100.0, 0.25, 0.5},
        {eFbxStereoOffAxis, 100.0, 50.0 * 6.5 / (100.0 * 50.8) + 0.25, 0.5 - 50.0 * 6.5 / (100.0 * 50.8)},
        {eFbxStereoOffAxis, 0.0, 0.25, 0.5},
        {7, 100.0, 0.125, 0.0},
    };
    rig->FocalLength.Set(50.0);
    rig->InteraxialSeparation.Set(6.5);
    rig->FilmOffsetLeftCam.Set(0.25);
    rig->FilmOffsetRightCam.Set(0.5);
    // Only the unknown mode 7 falls back to the eye's own film offset, hence 0.125 in its row;
    // none and parallel give 0 in spite of it.
    left->FilmOffsetX.Set(0.125);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        rig->Stereo.Set(c.mode);
        rig->ZeroParallax.Set(c.parallax);
        EXPECT_EQ(rig->ReevaluateLeftCameraFilmOffsetX(), c.leftOffset);
        EXPECT_EQ(rig->ReevaluateRightCameraFilmOffsetX(), c.rightOffset);
    }
}

TEST_F(CameraStereoTest, EyeGlobalMatricesPlaceTheEyeOffsetInTheRigsFrame) {
    FbxCameraStereo* rig = FbxCameraStereo::Create(mManager, "rig");
    FbxNode* node = FbxNode::CreateInManager(mManager, "rig node");
    ASSERT_TRUE(rig && node);
    EXPECT_TRUE(rig->GetRightCameraGlobalMatrix().IsIdentity(0.0));  // on no node
    node->SetNodeAttribute(rig);
    FbxDouble3 t, r;
    t.Set(10.0, 4.0, 0.0);
    r.Set(0.0, 30.0, 0.0);
    node->LclTranslation.Set(t);
    node->LclRotation.Set(r);
    rig->Stereo.Set(eFbxStereoConverged);
    rig->InteraxialSeparation.Set(6.5);
    rig->ZeroParallax.Set(100.0);
    const double turn = std::atan(6.5 / 200.0) * 57.29577951308232;
    const double c = std::cos(30.0 * 0.017453292519943295), s = std::sin(30.0 * 0.017453292519943295);
    // The matrices are computed while this table is built, so node and rig must be fully set
    // before it. Both turns are about Y and simply add: 30 - 1.86 for the left eye, 30 + 1.86 for
    // the right.
    const struct {
        const char* eye;
        FbxAffineMatrix matrix;
        double side, yaw;
    } kEyes[] = {{"left", rig->GetLeftCameraGlobalMatrix(), -1.0, 30.0 - turn},
                 {"right", rig->GetRightCameraGlobalMatrix(), 1.0, 30.0 + turn}};
    for (const auto& e : kEyes) {
        SCOPED_TRACE(e.eye);
        // The eye's offset along the rig's own X axis, which the 30 degree
        // turn about Y carries to (cos 30, 0, -sin 30).
        const FbxVector4 at = e.matrix.GetT();
        // With cos 30 = 0.866 and sin 30 = 0.5 the left eye lands at x = 7.19, z = 1.625 and the
        // right one at x = 12.81, z = -1.625.
        EXPECT_NEAR(at[0], 10.0 + e.side * 3.25 * c, 1e-12);
        EXPECT_NEAR(at[1], 4.0, 1e-12);
        EXPECT_NEAR(at[2], -e.side * 3.25 * s, 1e-12);
        EXPECT_NEAR(e.matrix.GetR()[1], e.yaw, 1e-9);
    }
}

}  // namespace
}  // namespace orvan
