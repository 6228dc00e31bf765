#include <gtest/gtest.h>

#include <cmath>

#include "nodes/camera.h"
#include "nodes/node.h"
#include "testing/anim_scene.h"

namespace orvan {
namespace {

void ExpectVector(const FbxVector4& actual, double x, double y, double z, double tolerance = 1e-9) {
    EXPECT_NEAR(actual[0], x, tolerance);
    EXPECT_NEAR(actual[1], y, tolerance);
    EXPECT_NEAR(actual[2], z, tolerance);
}

class CameraViewTest : public testing::SceneTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
        mCamera = FbxCamera::Create(mScene, "camera");
        ASSERT_NE(mCamera, nullptr);
    }
    // The camera on a node under the root, at `position`.
    FbxNode* PutOnNode(const FbxDouble3& position) {
        FbxNode* node = FbxNode::Create(mScene, "cameraNode");
        EXPECT_TRUE(mScene->GetRootNode()->AddChild(node));
        node->SetNodeAttribute(mCamera);
        node->LclTranslation.Set(position);
        return node;
    }
    FbxNode* Marker(const char* name, const FbxDouble3& position) {
        FbxNode* node = FbxNode::Create(mScene, name);
        EXPECT_TRUE(mScene->GetRootNode()->AddChild(node));
        node->LclTranslation.Set(position);
        return node;
    }
    FbxCamera* mCamera = nullptr;
};

TEST_F(CameraViewTest, DefaultPerspectiveProjectionOfA640By480Viewport) {
    const FbxMatrix m = mCamera->ComputeProjectionMatrix(640, 480, false);
    const double n = mCamera->NearPlane.Get(), f = mCamera->FarPlane.Get();
    // The horizontal view spans the film width: its half-angle cotangent is
    // the focal length over half the film width (both in centimetres).
    const double cotHalfWidth = mCamera->FocalLength.Get() * 0.1 / (0.816 * 2.54 / 2.0);
    EXPECT_NEAR(m.Get(1, 1), cotHalfWidth, 1e-12);
    EXPECT_NEAR(m.Get(0, 0), cotHalfWidth / (640.0 / 480.0), 1e-12);
    EXPECT_DOUBLE_EQ(m.Get(2, 2), (f + n) / (n - f));
    EXPECT_DOUBLE_EQ(m.Get(3, 2), 2.0 * f * n / (n - f));
    EXPECT_EQ(m.Get(2, 3), -1.0);
    EXPECT_EQ(m.Get(3, 3), 1.0);
    EXPECT_EQ(m.Get(0, 1), 0.0);
    EXPECT_EQ(m.Get(3, 0), 0.0);

    // With the height as the spanned side the angle is measured over 480.
    const FbxMatrix byHeight = mCamera->ComputeProjectionMatrix(640, 480, true);
    EXPECT_NEAR(byHeight.Get(1, 1), cotHalfWidth * 640.0 / 480.0, 1e-12);

    // Orthogonal: the zoom scales both axes.
    mCamera->CameraProjectionType.Set(FbxCamera::eOrthogonal);
    mCamera->OrthoZoom.Set(2.0);
    const FbxMatrix ortho = mCamera->ComputeProjectionMatrix(640, 480, false);
    EXPECT_DOUBLE_EQ(ortho.Get(0, 0), 2.0 / (2.0 * 640.0));
    EXPECT_DOUBLE_EQ(ortho.Get(1, 1), 2.0 / (2.0 * 480.0));
    EXPECT_DOUBLE_EQ(ortho.Get(2, 2), 1.0 / (n - f));
    EXPECT_DOUBLE_EQ(ortho.Get(3, 2), n / (n - f));
    EXPECT_EQ(ortho.Get(2, 3), 0.0);
}

TEST_F(CameraViewTest, UnusableInputsGiveTheIdentity) {
    const FbxMatrix identity;
    struct Case {
        const char* what;
        int width, height;
        const char* property;
        double value;
        int type;
    };
    const Case kCases[] = {
        {"width 0", 0, 480, nullptr, 0, 0},
        {"height 0", 640, 0, nullptr, 0, 0},
        {"negative width", -640, 480, nullptr, 0, 0},
        {"film width 0", 640, 480, "FilmWidth", 0.0, 0},
        {"film height NaN", 640, 480, "FilmHeight", std::nan(""), 0},
        {"focal length 0", 640, 480, "FocalLength", 0.0, 0},
        {"far plane before near plane", 640, 480, "FarPlane", 0.5, 0},
        {"far plane at near plane", 640, 480, "FarPlane", 10.0, 0},
        {"ortho zoom 0", 640, 480, "OrthoZoom", 0.0, 1},
        {"unknown projection type", 640, 480, nullptr, 0, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FbxCamera* camera = FbxCamera::Create(mScene, c.what);
        ASSERT_NE(camera, nullptr);
        camera->NearPlane.Set(10.0);  // unclamped, so that the far plane can lie before it
        camera->CameraProjectionType.Set(c.type);
        if (c.property) camera->FindProperty(c.property).Set(c.value);
        EXPECT_TRUE(camera->ComputeProjectionMatrix(c.width, c.height, false).Equals(identity));
        EXPECT_TRUE(camera->ComputeProjectionAndView(c.width, c.height, FbxMatrix()).Equals(identity));
    }
}

TEST_F(CameraViewTest, FilmOffsetShiftsOnlyWhenBothComponentsAreSet) {
    const FbxMatrix plain = mCamera->ComputeProjectionMatrix(640, 480, false);
    mCamera->FilmOffsetX.Set(0.1);
    EXPECT_TRUE(mCamera->ComputeProjectionMatrix(640, 480, false).Equals(plain));

    mCamera->FilmOffsetY.Set(0.1);
    const FbxMatrix shifted = mCamera->ComputeProjectionMatrix(640, 480, false);
    EXPECT_TRUE(shifted.Differs(plain));
    // After the perspective division the image moves by twice the offset
    // over the film size, against the offset.
    const FbxVector4 p(0.3, -0.2, -50.0, 1.0);
    const FbxVector4 a = plain.ProjectPoint(p), b = shifted.ProjectPoint(p);
    EXPECT_NEAR(b[0] - a[0], -0.2 / 0.816, 1e-12);
    EXPECT_NEAR(b[1] - a[1], -0.2 / 0.612, 1e-12);
    EXPECT_NEAR(b[2], a[2], 1e-12);
}

TEST_F(CameraViewTest, UpDirectionDoesNotFlipAndFollowsRoll) {
    mCamera->Position.Set(FbxDouble3{{0, 0, 10}});
    mCamera->InterestPosition.Set(FbxDouble3{{0, 0, 0}});
    mCamera->UpVector.Set(FbxDouble3{{0, 1, 0}});
    const FbxVector4 p = mCamera->EvaluatePosition();
    const FbxVector4 l = mCamera->EvaluateLookAtPosition();
    ExpectVector(p, 0, 0, 10);
    EXPECT_EQ(p[3], 1.0);
    ExpectVector(l, 0, 0, 0);

    ExpectVector(mCamera->EvaluateUpDirection(p, l), 0, 1, 0);
    ExpectVector(mCamera->GetLastUpDirection(), 0, 1, 0);
    // The raw answer (0, -1, 0) opposes the stored one and is turned back.
    mCamera->UpVector.Set(FbxDouble3{{0, -1, 0}});
    ExpectVector(mCamera->EvaluateUpDirection(p, l), 0, 1, 0);

    // A quarter roll turns the up direction about the line of sight.
    mCamera->UpVector.Set(FbxDouble3{{0, 1, 0}});
    mCamera->Roll.Set(90.0);
    const FbxVector4 rolled = mCamera->EvaluateUpDirection(p, l);
    EXPECT_NEAR(std::fabs(rolled[0]), 1.0, 1e-9);
    EXPECT_NEAR(rolled[1], 0.0, 1e-9);
    EXPECT_NEAR(rolled[2], 0.0, 1e-9);

    // Looking along the up vector leaves nothing to build an up from.
    mCamera->Roll.Set(0.0);
    mCamera->Position.Set(FbxDouble3{{0, 10, 0}});
    ExpectVector(mCamera->EvaluateUpDirection(mCamera->EvaluatePosition(), l), 0, 0, 0);
}

TEST_F(CameraViewTest, NodeTargetsGiveTheAimAndTheUpDirection) {
    FbxNode* node = PutOnNode(FbxDouble3{{0, 0, 10}});
    mCamera->Position.Set(FbxDouble3{{5, 5, 5}});  // ignored while the camera is on a node
    FbxNode* aim = Marker("aim", FbxDouble3{{0, 2, 0}});
    FbxNode* up = Marker("up", FbxDouble3{{3, 7, 10}});
    node->SetLookAtTarget(aim);
    node->SetUpVectorTarget(up);

    const FbxVector4 p = mCamera->EvaluatePosition();
    const FbxVector4 l = mCamera->EvaluateLookAtPosition();
    ExpectVector(p, 0, 0, 10);
    ExpectVector(l, 0, 2, 0);
    // The up target's direction with its part along the line of sight removed.
    const FbxVector4 u = mCamera->EvaluateUpDirection(p, l);
    FbxVector4 sight = p.Subtract(l);
    sight.Normalize();
    EXPECT_NEAR(u.DotProduct(sight), 0.0, 1e-12);
    EXPECT_NEAR(u.Length(), 1.0, 1e-12);
    EXPECT_GT(u[0], 0.0);
    EXPECT_GT(u[1], 0.0);

    // Without targets the node's own interest property is used.
    node->SetLookAtTarget(nullptr);
    mCamera->InterestPosition.Set(FbxDouble3{{1, 2, 3}});
    ExpectVector(mCamera->EvaluateLookAtPosition(), 1, 2, 3);
}

TEST_F(CameraViewTest, ScreenToWorldLooksThroughTheViewportCentre) {
    mCamera->Position.Set(FbxDouble3{{0, 0, 10}});
    mCamera->InterestPosition.Set(FbxDouble3{{0, 0, 0}});
    const FbxVector4 centre = mCamera->ComputeScreenToWorld(320.0f, 240.0f, 640.0f, 480.0f);
    ExpectVector(centre, 0, 0, 1, 1e-6);
    const FbxVector4 corner = mCamera->ComputeScreenToWorld(0.0f, 0.0f, 640.0f, 480.0f);
    EXPECT_NEAR(corner.Length(), 1.0, 1e-9);
    EXPECT_GT(std::fabs(corner[0]), 1e-3);

    // A viewport without size has no point under the cursor.
    ExpectVector(mCamera->ComputeScreenToWorld(0.0f, 0.0f, 0.0f, 480.0f), 0, 0, 0, 0.0);
    ExpectVector(mCamera->ComputeScreenToWorld(0.0f, 0.0f, 640.0f, 0.0f), 0, 0, 0, 0.0);
}

TEST_F(CameraViewTest, PointAndBoxVisibility) {
    mCamera->SetNearPlane(1.0);
    mCamera->SetFarPlane(100.0);
    const FbxMatrix identity;
    struct Case {
        FbxVector4 point;
        bool inView;
    };
    const Case kCases[] = {
        {FbxVector4(1.0, -1.0, 0.0, 7.0), true},  // on the near plane, at the corner (1, -1)
        {FbxVector4(0.5, 0.0, 0.0, 1.0), false},  // before the near plane
        {FbxVector4(1.0, 1.5, 0.0, 1.0), false},  // beside the square
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.point[0] + c.point[1]);
        EXPECT_EQ(mCamera->IsPointInView(identity, identity, c.point), c.inView);
    }

    FbxVector4 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = FbxVector4((i & 1) ? 0.5 : 3.0, (i & 2) ? -0.5 : 0.5, (i & 4) ? -0.5 : 0.5, 1.0);
    EXPECT_TRUE(mCamera->IsBoundingBoxInView(identity, identity, corners));
    for (FbxVector4& c : corners) c[1] += 5.0;  // wholly above the square
    EXPECT_FALSE(mCamera->IsBoundingBoxInView(identity, identity, corners));
    for (FbxVector4& c : corners) c = FbxVector4(0.2, 0.0, 0.0, 1.0);  // wholly before the near plane
    EXPECT_FALSE(mCamera->IsBoundingBoxInView(identity, identity, corners));
    EXPECT_FALSE(mCamera->IsBoundingBoxInView(identity, identity, nullptr));
}

}  // namespace
}  // namespace orvan
