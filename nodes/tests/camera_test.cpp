/*
 * Pins the camera's default properties, the way its setters adjust related properties, its lens
 * arithmetic, and what Copy takes along. Defaults are compared as a text dump against a golden
 * table, which also serves to list what a sequence of setters changed. Setter behaviour runs
 * through a table of small functions, each applied to a new camera whose properties are then read
 * back by name. The last test stands apart from the fixture because it needs a new manager and
 * allocation counter for each round.
 */
#include "nodes/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/string_list.h"
#include "nodes/camera_stereo.h"
#include "nodes/tests/property_dump.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
};

TEST_F(CameraTest, PropertyTableMatchesGoldenForClassDefaultsLaterCamerasAndReset) {
    const std::string golden = testing::ReadGolden("camera_properties.txt");
    ASSERT_FALSE(golden.empty());
    FbxCamera* first = FbxCamera::Create(mManager, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(testing::DumpProperties(*first), golden);
    FbxCamera* second = FbxCamera::Create(mManager, "second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(testing::DumpProperties(*second), golden);

    // These calls move the planes, film, resolution and angle away from their defaults, so the
    // dump after Reset can match only if Reset restores them.
    second->SetNearPlane(50.0);
    second->SetApertureFormat(FbxCamera::eIMAX);
    second->SetFormat(FbxCamera::eHD);
    second->FieldOfView.Set(90.0);
    second->Reset();
    EXPECT_EQ(testing::DumpProperties(*second), golden);
    EXPECT_EQ(second->GetLastUpDirection()[1], 1.0);
    EXPECT_EQ(second->GetLastUpDirection()[3], 1.0);

    EXPECT_EQ(second->GetAttributeType(), eFbxAttributeCamera);
    FbxStringList flags;
    second->GetTypeFlags(flags);
    ASSERT_EQ(flags.GetCount(), 1);
    EXPECT_STREQ(flags.GetStringAt(0), "Camera");
}

// Reads a property by name, so that the expectations can sit in a table. The name "focal(40)" is
// no property: it stands for the focal length computed for a 40 degree view. Indices and modes are
// read as double too, which lets one value type serve all rows.
double Read(const FbxCamera& camera, const char* name) {
    if (std::strcmp(name, "focal(40)") == 0) return camera.ComputeFocalLength(40.0);
    return camera.FindProperty(name).Get<double>();
}

TEST_F(CameraTest, SettersKeepRelatedPropertiesConsistent) {
    // Half of the 40 degree view, as a tangent. The focal length in millimetres is the film side
    // in inches * 25.4 / tan20 * 0.5, so the height 0.612 gives about 21.35 and the width 0.816
    // about 28.47.
    const double tan20 = std::tan(40.0 * 0.017453292519943295 * 0.5);
    struct Expect {
        const char* property;
        double value;
    };
    // The plane rows start from near 10 and far 4000. Each plane is held between its limits and
    // pushes the other along when they would cross: a near plane of 5000 lifts the far plane to
    // 5000, and a far plane of 5 lowers the near plane to 5.
    const struct {
        const char* what;
        void (*apply)(FbxCamera&);
        Expect expected[4];
    } kCases[] = {
        {"near above far",
         [](FbxCamera& c) { c.SetNearPlane(5000.0); },
         {{"NearPlane", 5000}, {"FarPlane", 5000}}},
        {"far below near", [](FbxCamera& c) { c.SetFarPlane(5.0); }, {{"NearPlane", 5}, {"FarPlane", 5}}},
        {"near 0", [](FbxCamera& c) { c.SetNearPlane(0.0); }, {{"NearPlane", 0.001}, {"FarPlane", 4000}}},
        {"near huge",
         [](FbxCamera& c) { c.SetNearPlane(1e7); },
         {{"NearPlane", 600000}, {"FarPlane", 600000}}},
        {"far huge", [](FbxCamera& c) { c.SetFarPlane(1e7); }, {{"NearPlane", 10}, {"FarPlane", 600000}}},
        {"film 7",
         [](FbxCamera& c) { c.SetApertureFormat(7); },
         {{"FilmFormatIndex", 7},
          {"FilmWidth", 0.864},
          {"FilmSqueezeRatio", 2.0},
          {"FilmAspectRatio", 0.864 / 0.732}}},
        {"film 12",
         [](FbxCamera& c) { c.SetApertureFormat(12); },
         {{"FilmFormatIndex", 0},
          {"FilmWidth", 0.816},
          {"FilmHeight", 0.612},
          {"FilmAspectRatio", 0.816 / 0.612}}},
        {"same width",
         [](FbxCamera& c) {
             // Writing the width that format 3 already has changes nothing, so the format index
             // survives.
             c.SetApertureFormat(3);
             c.SetApertureWidth(0.864);
         },
         {{"FilmFormatIndex", 3}, {"FilmWidth", 0.864}}},
        {"new width",
         [](FbxCamera& c) {
             // A width that differs from the format's turns the index to 0 but keeps the height of
             // format 3, so the ratio becomes 1 / 0.63, about 1.587.
             c.SetApertureFormat(3);
             c.SetApertureWidth(1.0);
         },
         {{"FilmFormatIndex", 0}, {"FilmWidth", 1.0}, {"FilmAspectRatio", 1.0 / 0.63}}},
        {"width 0", [](FbxCamera& c) { c.SetApertureWidth(0.0); }, {{"FilmWidth", 0.0001}}},
        {"HD fixed ratio",
         [](FbxCamera& c) {
             // The aspect mode has to be set before the format, because SetFormat keeps the mode
             // and stores the resolution in its terms. In fixed ratio the height is 1 and the
             // width carries the whole ratio, about 1.778 for HD.
             c.SetAspect(FbxCamera::eFixedRatio, 2.0, 1.0);
             c.SetFormat(5);
         },
         {{"AspectWidth", 1920.0 / 1080.0 * 0.99999999995625},
          {"AspectHeight", 1.0},
          {"AspectRatioMode", 1},
          {"CameraFormat", 5}}},
        {"HD window",
         [](FbxCamera& c) { c.SetFormat(5); },
         {{"AspectWidth", 1920},
          {"AspectHeight", 1080},
          {"AspectRatioMode", 2},
          {"PixelAspectRatio", 0.99999999995625}}},
        {"NTSC fixed width",
         [](FbxCamera& c) {
             // In fixed width the width stays in pixels and the height becomes a fraction of it,
             // 480 / 640 = 0.75.
             c.SetAspect(FbxCamera::eFixedWidth, 640, 480);
             c.SetFormat(2);
         },
         {{"AspectWidth", 640}, {"AspectHeight", 0.75}, {"AspectRatioMode", 3}, {"CameraFormat", 2}}},
        {"PAL fixed height",
         [](FbxCamera& c) {
             // Fixed height is the mirror case: the format replaces both 9s, with 486 as the
             // height in pixels and 570 / 486, about 1.173, as the relative width.
             c.SetAspect(FbxCamera::eFixedHeight, 9, 9);
             c.SetFormat(3);
         },
         {{"AspectWidth", 570.0 / 486.0}, {"AspectHeight", 486}, {"AspectRatioMode", 4}}},
        {"format 0",
         [](FbxCamera& c) { c.SetFormat(0); },
         {{"CameraFormat", 0}, {"AspectWidth", 320}, {"AspectHeight", 200}, {"AspectRatioMode", 0}}},
        {"format 11",
         [](FbxCamera& c) {
             // An unknown format sets the index to 0 but leaves the resolution alone, so the 1920
             // of format 5 remains.
             c.SetFormat(5);
             c.SetFormat(11);
         },
         {{"CameraFormat", 0}, {"AspectWidth", 1920}}},
        {"aspect 2 low",
         [](FbxCamera& c) { c.SetAspect(2, 800, 0.5); },
         {{"AspectWidth", 800}, {"AspectHeight", 1.0}, {"AspectRatioMode", 2}}},
        {"aspect 1",
         [](FbxCamera& c) { c.SetAspect(1, 0.0, 7.0); },
         {{"AspectWidth", 0.001}, {"AspectHeight", 1.0}, {"AspectRatioMode", 1}}},
        {"aspect unknown",
         [](FbxCamera& c) { c.SetAspect(9, 5, 5); },
         {{"AspectWidth", 320}, {"AspectHeight", 200}}},
        {"pixel ratio high", [](FbxCamera& c) { c.SetPixelRatio(100.0); }, {{"PixelAspectRatio", 20.0}}},
        {"pixel ratio low", [](FbxCamera& c) { c.SetPixelRatio(0.0); }, {{"PixelAspectRatio", 0.05}}},
        {"vertical aperture", [](FbxCamera&) {}, {{"focal(40)", 0.612 * 25.4 / tan20 * 0.5}}},
        {"horizontal aperture",
         [](FbxCamera& c) { c.SetApertureMode(FbxCamera::eHorizontal); },
         {{"focal(40)", 0.816 * 25.4 / tan20 * 0.5}}},
        {"focal length aperture",
         [](FbxCamera& c) {
             // In this mode the film width is multiplied by the squeeze ratio, so 2.0 doubles the
             // 28.47 of the horizontal case to about 56.95.
             c.SetApertureMode(FbxCamera::eFocalLength);
             c.SetSqueezeRatio(2.0);
         },
         {{"focal(40)", 0.816 * 25.4 * 2.0 / tan20 * 0.5}, {"FilmFormatIndex", 0}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new camera for each row, so that every expectation starts from the defaults and rows
        // can be added or moved freely.
        FbxCamera* camera = FbxCamera::Create(mManager, c.what);
        ASSERT_NE(camera, nullptr);
        c.apply(*camera);
        for (const Expect& e : c.expected) {
            // Rows with fewer than four expectations leave the rest zero-initialized, and the null
            // name ends the list.
            if (!e.property) break;
            SCOPED_TRACE(e.property);
            // Equality is exact, so regrouping an expected expression can change its last bit and
            // fail the row.
            EXPECT_EQ(Read(*camera, e.property), e.value);
        }
        camera->Destroy();
    }
}

// The camera creation of the C interface: the near value goes to the front
// plane (the near plane keeps its 10), the far value to the far plane, the
// focus to the mean of the two as given, then film, lens and plane modes.
void SetUpAsTheInterfaceDoes(FbxCamera& camera, double nearValue, double farValue, double angle,
                             bool orthographic) {
    camera.SetFrontPlaneDistance(nearValue);
    camera.SetFarPlane(farValue);
    camera.ViewCameraToLookAt.Set(false);
    camera.FocusSource.Set(1);
    // Uses the arguments and not the stored planes: for 20 and 1e7 the focus is 5000010 although
    // the far plane stops at 600000.
    camera.FocusDistance.Set((nearValue + farValue) / 2.0);
    // The film format, aperture mode, plane modes and depth of field written here equal the
    // defaults, which is why the lists of changed properties in the test below omit them.
    camera.SetApertureFormat(FbxCamera::eCustomAperture);
    camera.SetApertureMode(FbxCamera::eVertical);
    camera.FieldOfView.Set(angle);
    camera.FrontPlaneDistanceMode.Set(FbxCamera::eAbsoluteFromCamera);
    camera.BackPlaneDistanceMode.Set(FbxCamera::eAbsoluteFromCamera);
    camera.UseDepthOfField.Set(false);
    camera.CameraProjectionType.Set(orthographic ? FbxCamera::eOrthogonal : FbxCamera::ePerspective);
}

TEST_F(CameraTest, InterfaceCreationTouchesOnlyItsProperties) {
    const std::string golden = testing::ReadGolden("camera_properties.txt");
    const struct {
        const char* what;
        double nearValue, farValue, angle;
        bool orthographic;
        const char* changed;
        double nearPlane, farPlane, focus;
    } kCases[] = {
        {"perspective", 1.0, 1000.0, 45.0, false,
         "FieldOfView,FarPlane,ViewCameraToLookAt,FrontPlaneDistance,FocusSource,FocusDistance", 10.0, 1000.0,
         500.5},
        // A far value below the near plane pulls the near plane down with it.
        {"far below near", 0.5, 5.0, 30.0, true,
         "FieldOfView,NearPlane,FarPlane,ViewCameraToLookAt,FrontPlaneDistance,CameraProjectionType,FocusSource,"
         "FocusDistance",
         5.0, 5.0, 2.75},
        {"far beyond the limit", 20.0, 1e7, 60.0, false,
         "FieldOfView,FarPlane,ViewCameraToLookAt,FrontPlaneDistance,FocusSource,FocusDistance", 10.0, 600000.0,
         5000010.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FbxCamera* camera = FbxCamera::Create(mManager, c.what);
        ASSERT_NE(camera, nullptr);
        SetUpAsTheInterfaceDoes(*camera, c.nearValue, c.farValue, c.angle, c.orthographic);
        // The names are compared as one string, so their order counts as well as their presence. A
        // setter that touches one more property fails here.
        EXPECT_EQ(testing::ChangedProperties(testing::DumpProperties(*camera), golden), c.changed);
        EXPECT_EQ(camera->GetNearPlane(), c.nearPlane);
        EXPECT_EQ(camera->GetFarPlane(), c.farPlane);
        EXPECT_EQ(camera->GetFrontPlaneDistance(), c.nearValue);
        EXPECT_EQ(camera->FocusDistance.Get(), c.focus);
        EXPECT_EQ(camera->FieldOfView.Get(), c.angle);
        EXPECT_EQ(camera->GetApertureFormat(), FbxCamera::eCustomAperture);
        EXPECT_EQ(camera->FilmAspectRatio.Get(), 0.816 / 0.612);
    }
}

TEST_F(CameraTest, ComputationsGuardZeroAndDivideInFloatingPoint) {
    FbxCamera* camera = FbxCamera::Create(mManager, "camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->ComputeFocalLength(0.0), 0.0);
    EXPECT_EQ(camera->ComputeFieldOfView(0.0), 0.0);
    // A round trip through both formulas loses a few bits, hence the tolerance.
    EXPECT_NEAR(camera->ComputeFieldOfView(camera->ComputeFocalLength(40.0)), 40.0, 1e-9);
    // 640 / 480 in integers would be 1 and give 2.0; in floating point the result is 1.5. A width
    // of 0 must still give a finite ratio, here the same 2.0 that a width of 1 would.
    EXPECT_EQ(FbxCamera::ComputePixelRatio(640, 480, 2.0), 2.0 / (640.0 / 480.0));
    EXPECT_EQ(FbxCamera::ComputePixelRatio(0, 1, 2.0), 2.0);
}

TEST_F(CameraTest, CopyTakesPropertiesAndBackgroundNamesOnly) {
    FbxCamera* source = FbxCamera::Create(mManager, "source");
    FbxCamera* copy = FbxCamera::Create(mManager, "copy");
    ASSERT_TRUE(source && copy);
    EXPECT_EQ(copy->GetBackgroundMediaName(), nullptr);
    source->SetBackgroundMediaName("clip");
    source->SetBackgroundFileName("clip.avi");
    // Set on the source only to show that the foreground name stays behind when the background
    // names are copied.
    source->SetForegroundMediaName("front");
    source->SetNearPlane(77.0);
    copy->Copy(*source);
    EXPECT_STREQ(copy->GetBackgroundMediaName(), "clip");
    EXPECT_STREQ(copy->GetBackgroundFileName(), "clip.avi");
    EXPECT_EQ(copy->GetForegroundMediaName(), nullptr);
    EXPECT_EQ(copy->GetNearPlane(), 77.0);
    EXPECT_FALSE(copy->SetForegroundTexture(nullptr));
    EXPECT_EQ(copy->GetForegroundTexture(), nullptr);
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

// Fails the n-th allocation of a camera's creation, n = 1, 2, ... until none
// is injected: every run ends with a camera or none, and nothing leaks.
TEST(CameraAllocationTest, FailedAllocationsLeakNothing) {
    // The loop has no upper bound: it ends at the first n that lies beyond the allocations of a
    // creation, where nothing is injected and a camera must result.
    for (long n = 1;; ++n) {
        testing::CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        // Armed after the manager exists, so the failure can strike only the camera's creation.
        counter.FailAt(n);
        FbxCameraStereo* camera = FbxCameraStereo::Create(manager, "camera");
        const bool injected = counter.Injected();
        // Disarmed before the camera is used and the manager destroyed, so that cleanup runs
        // without injected failures. The injected state is read first, while it still describes
        // the creation.
        counter.FailAt(0);
        // A camera that does come back must be usable, even in a round where an allocation failed.
        if (camera) camera->SetFormat(FbxCamera::eHD);
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0) << "allocation " << n;
        if (!injected) {
            EXPECT_NE(camera, nullptr);
            break;
        }
    }
}

}  // namespace
}  // namespace orvan
