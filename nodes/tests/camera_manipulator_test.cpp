/*
 * Drives a camera manipulator through connection, user actions and updates, and checks where the
 * camera ends up. Actions change a target position, interest, orientation and zoom; Update then
 * carries the camera to that target, at once or smoothly, and Reset takes the target back to the
 * camera. Connecting a camera aims it at its interest, and it is refused if its view is animated.
 * The fixture keeps simple numbers, a distance of 10 and a viewport of 100 x 100, so that expected
 * values can be worked out by hand.
 */
#include "nodes/camera_manipulator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/mesh.h"
#include "nodes/camera.h"
#include "nodes/node.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

using Action = FbxCameraManipulatorAction;

// Compares x, y and z and ignores w, so points and directions can be mixed in the expected values.
// A tolerance of 0 asks for exact equality.
void ExpectVector(const FbxVector4& actual, const FbxVector4& expected, double tolerance = 1e-9) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// A factor of 0 gives a and 1 gives b; the smoothing test uses it to find where a partial update
// should stop.
FbxVector4 Lerp(const FbxVector4& a, const FbxVector4& b, double f) { return a.Add(b.Subtract(a).MultiplyScalar(f)); }

// A camera on a node at (0, 0, 10) aimed at the origin, and a manipulator
// in the same scene; the camera is connected by the test.
class CameraManipulatorTest : public testing::AnimSceneTest {
protected:
    void SetUp() override {
        // Wrapping the base call makes a fatal failure there end this SetUp too, before the scene
        // is used.
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        mCamera = FbxCamera::Create(mScene, "camera");
        mNode = FbxNode::Create(mScene, "cameraNode");
        mManipulator = FbxCameraManipulator::Create(mScene, "manipulator");
        ASSERT_TRUE(mCamera && mNode && mManipulator);
        ASSERT_TRUE(mScene->GetRootNode()->AddChild(mNode));
        mNode->SetNodeAttribute(mCamera);
        mNode->LclTranslation.Set(FbxDouble3{{0, 0, 10}});
        mCamera->InterestPosition.Set(FbxDouble3{{0, 0, 0}});
        mManipulator->ViewportWidth.Set(100.0f);
        mManipulator->ViewportHeight.Set(100.0f);
    }
    // Returns false when the manipulator refuses the object, which the test of animated cameras
    // relies on.
    bool Connect(FbxObject* object) { return mManipulator->Camera.SetReferencedObject(object); }
    FbxVector4 CameraPosition() const { return FbxVector4(mNode->LclTranslation.Get()); }

    FbxCamera* mCamera = nullptr;
    FbxNode* mNode = nullptr;
    FbxCameraManipulator* mManipulator = nullptr;
};

TEST_F(CameraManipulatorTest, PropertiesInCreationOrderAndNotSavable) {
    const struct {
        const char* name;
        const char* type;
    } kExpected[] = {{"Camera", "object"},        {"ViewportWidth", "Float"}, {"ViewportHeight", "Float"},
                     {"Smooth", "Bool"},          {"SmoothSpeed", "Number"},  {"InvertX", "Bool"},
                     {"InvertY", "Bool"},         {"Restore", "Bool"}};
    // A new object is used because SetUp has already changed the viewport size of mManipulator,
    // which would hide its default of 0.
    FbxCameraManipulator* fresh = FbxCameraManipulator::Create(mManager, "fresh");
    ASSERT_NE(fresh, nullptr);
    FbxProperty p = fresh->GetFirstProperty();
    for (const auto& e : kExpected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(p.IsValid());
        EXPECT_STREQ(p.GetNameAsText(), e.name);
        EXPECT_STREQ(p.GetPropertyDataType().GetName(), e.type);
        p = fresh->GetNextProperty(p);
    }
    // The walk must end after the eighth name, so an added property fails here even if the first
    // eight still match.
    EXPECT_FALSE(p.IsValid());
    EXPECT_TRUE(fresh->Smooth.Get());
    EXPECT_EQ(fresh->SmoothSpeed.Get(), 10.0);
    EXPECT_EQ(fresh->ViewportWidth.Get(), 0.0f);
    EXPECT_FALSE(fresh->Restore.Get());
    EXPECT_FALSE(fresh->GetObjectFlags(FbxObject::kSavable));
    EXPECT_TRUE(fresh->GetClassId().Is(FbxObject::ClassId));
}

TEST_F(CameraManipulatorTest, WithoutACameraEveryActionAndUpdateIsIgnored) {
    FbxNode* notACamera = FbxNode::Create(mScene, "plain");
    // The second round puts a plain node on the property. That connection is accepted, yet
    // GetCamera must still answer null since the node is no camera.
    for (FbxObject* onCamera : {static_cast<FbxObject*>(nullptr), static_cast<FbxObject*>(notACamera)}) {
        SCOPED_TRACE(onCamera ? "a node on Camera" : "nothing on Camera");
        if (onCamera) {
            ASSERT_TRUE(Connect(onCamera));
        }
        EXPECT_EQ(mManipulator->GetCamera(), nullptr);
        EXPECT_EQ(mManipulator->GetCameraNode(), nullptr);
        for (Action action : {Action::RotateAroundInterest, Action::MoveTowardInterest, Action::Slide,
                              Action::SlideAndMove}) {
            mManipulator->BeginAction(action, 0.0f, 0.0f);
            EXPECT_EQ(mManipulator->GetCurrentAction(), Action::Idle);
            // Large inputs make sure that an action which was not ignored would move the target
            // visibly.
            mManipulator->NotifyMove(500.0f, 500.0f, 500.0f);
            mManipulator->DoAction(action, 500.0f, 500.0f, 500.0f);
        }
        mManipulator->Update(testing::Seconds(1.0));
        mManipulator->PanToPickedPoint(50.0f, 50.0f);
        EXPECT_FALSE(mManipulator->FrameAll());
        ExpectVector(mManipulator->GetTargetPosition(), FbxVector4(0, 0, 0, 0), 0.0);
        ExpectVector(CameraPosition(), FbxVector4(0, 0, 10, 1), 0.0);
        // The value 7 marks the output: with no camera the call returns 0 and must leave it
        // untouched.
        FbxVector4 back(7, 7, 7, 7), up, right;
        EXPECT_EQ(mManipulator->ComputeViewAxes(back, up, right, FbxVector4(0, 0, 10, 1), FbxVector4(), up), 0.0);
        EXPECT_EQ(back[0], 7.0);
    }
}

TEST_F(CameraManipulatorTest, ConnectingAimsTheCameraAtItsInterest) {
    ASSERT_TRUE(Connect(mCamera));
    EXPECT_EQ(mManipulator->GetCamera(), mCamera);
    EXPECT_EQ(mManipulator->GetCameraNode(), mNode);
    // Row 0 of the orientation points from the interest back to the camera.
    const FbxAffineMatrix orientation = mManipulator->GetCameraOrientation();
    // The camera is at z = 10 and its interest at the origin, so the direction back is (0, 0, 10)
    // / 10 = (0, 0, 1).
    ExpectVector(orientation.GetRow(0), FbxVector4(0, 0, 1, 0), 1e-12);
    ExpectVector(orientation.GetRow(1), FbxVector4(0, 1, 0, 0), 1e-12);
    ExpectVector(mManipulator->GetTargetPosition(), FbxVector4(0, 0, 10, 1));
    ExpectVector(mManipulator->GetTargetInterest(), FbxVector4(0, 0, 0, 1));
}

TEST_F(CameraManipulatorTest, UpdateSnapsOrSmoothsTowardTheTarget) {
    ASSERT_TRUE(Connect(mCamera));
    const FbxVector4 startPosition = CameraPosition();
    const FbxVector4 startInterest = mManipulator->GetCameraInterest();
    struct Case {
        const char* what;
        bool smooth;
        double seconds;
        double fraction;
    };
    // The fraction covered is SmoothSpeed times the elapsed seconds, capped at 1. With the default
    // speed of 10, 0.05 s gives 0.5, and 0.2 s gives 2, which counts as 1. Zero elapsed time snaps
    // to the target instead of staying put.
    const Case kCases[] = {
        {"no smoothing", false, 0.05, 1.0},
        {"10 x 0.05 s: half way", true, 0.05, 0.5},
        {"10 x 0.2 s: all the way", true, 0.2, 1.0},
        {"no time elapsed: snaps", true, 0.0, 1.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The previous case moved the camera, so its position and interest are put back first.
        // Reset comes after them because it takes the target from the camera's current state.
        mManipulator->SetCameraPosition(startPosition);
        mManipulator->SetCameraInterest(startInterest);
        mManipulator->Reset();
        mManipulator->Smooth.Set(c.smooth);
        mManipulator->DoAction(Action::Slide, 30.0f, 20.0f);
        const FbxVector4 targetPosition = mManipulator->GetTargetPosition();
        const FbxVector4 targetInterest = mManipulator->GetTargetInterest();
        // The slide moves position and interest alike, across the view.
        ExpectVector(targetPosition.Subtract(startPosition), targetInterest.Subtract(startInterest));
        // In this viewport 30 and 20 units of input move the camera 3 and 2 units across the view,
        // at right angles to each other.
        EXPECT_NEAR(targetPosition.Subtract(startPosition).Length(), std::sqrt(3.0 * 3.0 + 2.0 * 2.0), 1e-9);
        EXPECT_NEAR(targetPosition[2], 10.0, 1e-9);

        mManipulator->Update(testing::Seconds(c.seconds));
        ExpectVector(CameraPosition(), Lerp(startPosition, targetPosition, c.fraction), 1e-6);
        ExpectVector(mManipulator->GetCameraInterest(), Lerp(startInterest, targetInterest, c.fraction), 1e-6);
    }
}

TEST_F(CameraManipulatorTest, InvertXReversesTheHorizontalDirection) {
    ASSERT_TRUE(Connect(mCamera));
    mManipulator->DoAction(Action::Slide, 30.0f, 0.0f);
    // Update is not called in this test, so the camera stays in place and the difference is the
    // slide alone.
    const FbxVector4 plain = mManipulator->GetTargetPosition().Subtract(CameraPosition());
    mManipulator->Reset();
    mManipulator->InvertX.Set(true);
    mManipulator->DoAction(Action::Slide, 30.0f, 0.0f);
    const FbxVector4 inverted = mManipulator->GetTargetPosition().Subtract(CameraPosition());
    // Guards the comparison below, which two zero vectors would also pass.
    EXPECT_GT(plain.Length(), 1.0);
    ExpectVector(inverted, plain.Negate());

    // A viewport without width leaves the axes unscaled rather than infinite.
    mManipulator->Reset();
    mManipulator->InvertX.Set(false);
    mManipulator->ViewportWidth.Set(0.0f);
    mManipulator->DoAction(Action::Slide, 30.0f, 0.0f);
    // The plain slide turned 30 into 3 units. Unscaled, the same input gives 30, ten times as
    // much.
    ExpectVector(mManipulator->GetTargetPosition().Subtract(CameraPosition()), plain.MultiplyScalar(10.0));
}

TEST_F(CameraManipulatorTest, FramingBacksOffAlongTheViewUntilTheBoxFits) {
    ASSERT_TRUE(Connect(mCamera));
    const FbxVector4 boxMin(-1, -1, -1, 1), boxMax(1, 1, 1, 1), center(0, 0, 0, 1);
    FbxVector4 framed;
    mManipulator->ComputeFramingPosition(framed, boxMin, boxMax, center, mManipulator->GetTargetPosition(),
                                         mManipulator->GetTargetOrientation(), FbxTimeInfinite);
    EXPECT_NEAR(framed[0], 0.0, 1e-9);
    EXPECT_NEAR(framed[1], 0.0, 1e-9);
    // The near face of the box is at z = 1, so the camera has to stay more than the near plane
    // distance in front of it. The upper bound just rules out a runaway result.
    EXPECT_GT(framed[2], 1.0 + mCamera->NearPlane.Get());
    EXPECT_LT(framed[2], 1000.0);

    // A lens without angle cannot frame: the camera keeps its place.
    mCamera->FocalLength.Set(0.0);
    // The variable still holds the earlier framing, so the check passes only if the call writes
    // the position it was given.
    mManipulator->ComputeFramingPosition(framed, boxMin, boxMax, center, FbxVector4(0, 0, 10, 1),
                                         mManipulator->GetTargetOrientation(), FbxTimeInfinite);
    ExpectVector(framed, FbxVector4(0, 0, 10, 1), 0.0);
}

TEST_F(CameraManipulatorTest, DollyStopsOneUnitBeforeTheInterest) {
    ASSERT_TRUE(Connect(mCamera));
    // The view axis is scaled by max(distance / 1000, 0.01): 100 units of
    // input move the camera by one.
    const struct {
        float dx;
        double z;
    } kCases[] = {{100.0f, 9.0}, {850.0f, 1.5}, {950.0f, 1.0}, {5000.0f, 1.0}, {-200.0f, 12.0}};
    // From z = 10 the factor is 0.01: 850 moves 8.5 units to 1.5, while 950 would reach 0.5 and is
    // held at 1. Negative input backs away without such a stop, so -200 gives 12. The interest
    // stays at the origin throughout.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dx);
        mManipulator->Reset();
        mManipulator->DoAction(Action::MoveTowardInterest, c.dx, 0.0f);
        ExpectVector(mManipulator->GetTargetPosition(), FbxVector4(0, 0, c.z, 1), 1e-9);
        ExpectVector(mManipulator->GetTargetInterest(), FbxVector4(0, 0, 0, 1));
    }
}

TEST_F(CameraManipulatorTest, RotationKeepsTheDistanceToTheInterest) {
    ASSERT_TRUE(Connect(mCamera));
    mManipulator->Smooth.Set(false);
    mManipulator->DoAction(Action::RotateAroundInterest, 90.0f, 0.0f);  // 30 degrees about the up axis
    const FbxVector4 p = mManipulator->GetTargetPosition();
    EXPECT_NEAR(p.Length(), 10.0, 1e-9);
    EXPECT_NEAR(p[1], 0.0, 1e-9);
    // A 30 degree turn at distance 10 moves the camera sideways by 10 * sin 30 = 5. The absolute
    // value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(p[0]), 5.0, 1e-9);
    // The orientation turned with the position: row 0 still points back at it.
    mManipulator->Update(testing::Seconds(0.05));
    // Dividing by the distance of 10 gives the unit vector from the interest at the origin to the
    // camera.
    ExpectVector(mManipulator->GetCameraOrientation().GetRow(0), p.DivideScalar(10.0), 1e-9);
    ExpectVector(CameraPosition(), p, 1e-9);
}

TEST_F(CameraManipulatorTest, OrthogonalRotationSlidesAndZoomStaysAboveTheFloor) {
    // Projection and zoom are set before connecting, because the target zoom starts from the
    // camera's value at that moment.
    mCamera->CameraProjectionType.Set(FbxCamera::eOrthogonal);
    mCamera->OrthoZoom.Set(2.0);
    ASSERT_TRUE(Connect(mCamera));
    EXPECT_EQ(mManipulator->GetTargetOrthoZoom(), 2.0);
    mManipulator->BeginAction(Action::RotateAroundInterest, 0.0f, 0.0f);
    // Turning is replaced by sliding for an orthogonal camera, so the current action differs from
    // the one requested.
    EXPECT_EQ(mManipulator->GetCurrentAction(), Action::SlideAndMove);

    mManipulator->DoAction(Action::MoveTowardInterest, 0.0f, 100.0f);
    EXPECT_DOUBLE_EQ(mManipulator->GetTargetOrthoZoom(), 2.0 + 100.0 * 0.002);
    // The step would be -5000 * 0.002 = -10, far below zero, so the zoom stops at 0.001. The third
    // input of SlideAndMove meets the same floor.
    mManipulator->DoAction(Action::MoveTowardInterest, 0.0f, -5000.0f);
    EXPECT_EQ(mManipulator->GetTargetOrthoZoom(), 0.001);
    mManipulator->DoAction(Action::SlideAndMove, 0.0f, 0.0f, 5000.0f);
    EXPECT_EQ(mManipulator->GetTargetOrthoZoom(), 0.001);
    // The orthogonal camera's depth is its zoom: the position does not move.
    ExpectVector(mManipulator->GetTargetPosition(), FbxVector4(0, 0, 10, 1));

    mManipulator->Smooth.Set(false);
    // The actions above changed the target zoom; the camera's own property gets it here.
    mManipulator->Update(testing::Seconds(0.05));
    EXPECT_EQ(mCamera->OrthoZoom.Get(), 0.001);
}

TEST_F(CameraManipulatorTest, AnimatedCamerasAreRefused) {
    enum Animated { kRoll, kNodeRotation, kAncestorScaling, kNothing };
    const struct {
        const char* what;
        Animated animated;
    } kCases[] = {{"its roll", kRoll},
                  {"its node's rotation", kNodeRotation},
                  {"an ancestor's scaling", kAncestorScaling},
                  {"nothing", kNothing}};
    // Each round builds its own camera, node and parent, so curves from an earlier round cannot
    // cause a refusal. The last case animates nothing and shows that the same setup is otherwise
    // accepted.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FbxCamera* camera = FbxCamera::Create(mScene, c.what);
        FbxNode* node = FbxNode::Create(mScene, c.what);
        FbxNode* parent = FbxNode::Create(mScene, c.what);
        ASSERT_TRUE(camera && node && parent);
        ASSERT_TRUE(mScene->GetRootNode()->AddChild(parent));
        ASSERT_TRUE(parent->AddChild(node));
        node->SetNodeAttribute(camera);
        // The properties have different types, so each is turned into a plain FbxProperty to give
        // the expression one type. The invalid one stands for no animation.
        FbxProperty property = c.animated == kRoll              ? FbxProperty(camera->Roll)
                               : c.animated == kNodeRotation    ? FbxProperty(node->LclRotation)
                               : c.animated == kAncestorScaling ? FbxProperty(parent->LclScaling)
                                                                : FbxProperty();
        if (property.IsValid()) {
            // The curve has to exist before Connect, since the refusal is decided when the camera
            // is connected.
            ASSERT_NE(testing::AnimateChannel(mLayer, property, 0, {{0.0, 1.0}, {1.0, 3.0}}), nullptr);
        }
        const bool refused = c.animated != kNothing;
        EXPECT_EQ(Connect(camera), !refused);
        // A refused camera must not stay behind on the property, so GetCamera answers null.
        EXPECT_EQ(mManipulator->GetCamera(), refused ? nullptr : camera);
    }
}

TEST_F(CameraManipulatorTest, RestorePutsTheCameraBackWhenReplacedOrDestroyed) {
    // Restore is on before the connection, and the rotation to bring back is the one from before
    // the camera was aimed, (5, 6, 7).
    mManipulator->Restore.Set(true);
    mNode->LclRotation.Set(FbxDouble3{{5, 6, 7}});
    ASSERT_TRUE(Connect(mCamera));
    EXPECT_NE(FbxVector4(mNode->LclRotation.Get())[0], 5.0);  // aimed at the interest on connection
    mManipulator->Smooth.Set(false);
    mManipulator->DoAction(Action::Slide, 30.0f, 20.0f);
    mManipulator->Update(testing::Seconds(0.05));
    // Proves that the camera really moved, by about 3.6 units; otherwise the restore checks would
    // pass without any restoring.
    ASSERT_GT(CameraPosition().Subtract(FbxVector4(0, 0, 10, 1)).Length(), 1.0);

    FbxCamera* second = FbxCamera::Create(mScene, "second");
    FbxNode* secondNode = FbxNode::Create(mScene, "secondNode");
    ASSERT_TRUE(second && secondNode);
    ASSERT_TRUE(mScene->GetRootNode()->AddChild(secondNode));
    secondNode->SetNodeAttribute(second);
    secondNode->LclTranslation.Set(FbxDouble3{{0, 20, 0}});
    second->InterestPosition.Set(FbxDouble3{{0, 0, 0}});
    // Connecting another camera lets go of the first, which must get back its exact position,
    // rotation and interest.
    ASSERT_TRUE(Connect(second));
    ExpectVector(CameraPosition(), FbxVector4(0, 0, 10, 1), 0.0);
    ExpectVector(FbxVector4(mNode->LclRotation.Get()), FbxVector4(5, 6, 7, 0), 0.0);
    ExpectVector(FbxVector4(mCamera->InterestPosition.Get()), FbxVector4(0, 0, 0, 0), 0.0);

    mManipulator->DoAction(Action::MoveTowardInterest, 500.0f, 0.0f);
    mManipulator->Update(testing::Seconds(0.05));
    // At distance 20 the dolly factor is 20 / 1000 = 0.02, so 500 moves the camera 10 units, to
    // about y = 10.
    ASSERT_LT(FbxVector4(secondNode->LclTranslation.Get())[1], 19.0);
    // Destroying the manipulator also restores, and the node outlives it, so its values can still
    // be read.
    mManipulator->Destroy();
    ExpectVector(FbxVector4(secondNode->LclTranslation.Get()), FbxVector4(0, 20, 0, 0), 0.0);
    ExpectVector(FbxVector4(secondNode->LclRotation.Get()), FbxVector4(0, 0, 0, 0), 0.0);
}

TEST(CameraManipulatorAllocationTest, FailedAllocationsLeakNothing) {
    // Fails the first allocation, then the second, and so on, with a new manager each round. If
    // creating and connecting took 5 allocations, round 6 would inject nothing and end the loop.
    for (long n = 1;; ++n) {
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxCamera* camera = FbxCamera::Create(manager, "camera");
        ASSERT_NE(camera, nullptr);
        // Armed after the manager and camera exist, so the failures fall on creating and
        // connecting the manipulator.
        counter.FailAt(n);
        FbxCameraManipulator* manipulator = FbxCameraManipulator::Create(manager, "manipulator");
        const bool connected = manipulator && manipulator->Camera.SetReferencedObject(camera);
        // Read before the counter is disarmed, so the answer belongs to this round.
        const bool injected = counter.Injected();
        counter.FailAt(0);
        // A connection may survive a failed allocation; if it reports success, the camera must
        // really be there.
        if (connected) {
            EXPECT_EQ(manipulator->GetCamera(), camera);
        }
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0) << "allocation " << n;
        if (!injected) {
            // Without an injected failure the connection has to succeed, or the loop would have
            // tested nothing useful.
            EXPECT_TRUE(connected);
            break;
        }
    }
}

// A triangle three units along the camera's own ray through the viewport's
// centre: picking lands on it and framing centres its box.
TEST_F(CameraManipulatorTest, FramesAndPicksTheSceneMeshes) {
    ASSERT_TRUE(Connect(mCamera));
    const FbxVector4 d = mCamera->ComputeScreenToWorld(50.0f, 50.0f, 100.0f, 100.0f, FbxTimeInfinite);
    const FbxVector4 start = mManipulator->GetTargetPosition();
    ASSERT_NEAR(std::fabs(d[2]), 1.0, 1e-9);  // the view runs along z
    // The sign comes from the computed ray instead of being assumed, so the triangle lies at z = 7
    // or z = 13.
    const double z = start[2] + 3.0 * d[2];
    FbxMesh* mesh = FbxMesh::Create(mScene, "mesh");
    FbxNode* meshNode = FbxNode::Create(mScene, "meshNode");
    ASSERT_TRUE(mesh && meshNode && mScene->GetRootNode()->AddChild(meshNode));
    meshNode->SetNodeAttribute(mesh);
    ASSERT_TRUE(mesh->InitControlPoints(3));
    // The ray passes x = y = 0, which lies inside this triangle, while the centre of its box is at
    // ((-1 + 2) / 2, (-1 + 2) / 2) = (0.5, 0.5). The two differ so that picking and framing cannot
    // be mistaken for each other.
    mesh->SetControlPointAt(FbxVector4(-1, -1, z, 1), 0);
    mesh->SetControlPointAt(FbxVector4(2, -1, z, 1), 1);
    mesh->SetControlPointAt(FbxVector4(-1, 2, z, 1), 2);
    mesh->BeginPolygon();
    for (int c : {0, 1, 2}) mesh->AddPolygon(c);
    mesh->EndPolygon();

    mManipulator->PanToPickedPoint(50.0f, 50.0f, false);
    ExpectVector(mManipulator->GetTargetInterest(), FbxVector4(0, 0, z, 1), 1e-6);
    ASSERT_TRUE(mManipulator->FrameAll());
    // Framing moves the interest from the picked point to the centre of the box.
    ExpectVector(mManipulator->GetTargetInterest(), FbxVector4(0.5, 0.5, z, 1), 1e-9);
}

}  // namespace
}  // namespace orvan
