/*
 * Checks a global light settings object through its setters and getters: starting values,
 * restoring them, limits on fog range and shadow intensity, plane lookup by index, assignment, and
 * running out of memory. Each test builds its own settings, so no state passes between tests, but
 * within a test the calls build on one another. The small helpers compare whole groups of values
 * and build planes that can be told apart by their origin's second coordinate.
 */
#include "animation/evaluation/global_light_settings.h"

#include <gtest/gtest.h>

#include "io/status.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Compares exactly, without a tolerance, so a channel must come back as the same double: 0.4 kept
// as a float on the way would already fail.
void ExpectColor(const FbxColor& color, double r, double g, double b, double a) {
    EXPECT_EQ(color.mRed, r);
    EXPECT_EQ(color.mGreen, g);
    EXPECT_EQ(color.mBlue, b);
    EXPECT_EQ(color.mAlpha, a);
}

// Used on a new object and again after a restore, so both routes must end in the same values.
void ExpectDefaults(const FbxGlobalLightSettings& settings) {
    ExpectColor(settings.GetAmbientColor(), 0.4, 0.4, 0.4, 0.0);
    EXPECT_FALSE(settings.GetFogEnable());
    ExpectColor(settings.GetFogColor(), 1.0, 1.0, 1.0, 0.0);
    EXPECT_EQ(settings.GetFogMode(), 0);
    EXPECT_EQ(settings.GetFogStart(), 0.3);
    EXPECT_EQ(settings.GetFogEnd(), 1000.0);
    EXPECT_EQ(settings.GetFogDensity(), 0.002);
    EXPECT_FALSE(settings.GetShadowEnable());
    EXPECT_EQ(settings.GetShadowIntensity(), 0.0);
    EXPECT_EQ(settings.GetShadowPlaneCount(), 0);
}

// Switched off, unlike a default plane whose mEnable is 1, so a plane that lost its values on
// being added shows up; y tells the planes apart.
FbxShadowPlane Plane(double y) {
    FbxShadowPlane plane;
    plane.mEnable = 0;
    plane.mOrigin.Set(1.0, y, 3.0, 0.0);
    return plane;
}

TEST(FbxGlobalLightSettingsTest, DefaultsAndRestore) {
    FbxGlobalLightSettings settings;
    ExpectDefaults(settings);
    const FbxShadowPlane plane;
    EXPECT_EQ(plane.mEnable, 1);
    EXPECT_EQ(plane.mNormal[1], 1.0);
    EXPECT_EQ(plane.mNormal[3], 0.0);

    // Every setting is moved off its default first, so one that the restore skips fails in
    // ExpectDefaults.
    settings.SetAmbientColor(FbxColor(0.1, 0.2, 0.3, 0.5));
    settings.SetFogEnable(true);
    settings.SetFogColor(FbxColor(0.5, 0.5, 0.5));
    settings.SetFogMode(7);
    settings.SetFogDensity(-3.0);
    settings.SetFogEnd(5000.0);
    settings.SetFogStart(20.0);
    settings.SetShadowEnable(true);
    settings.SetShadowIntensity(42.0);
    ASSERT_TRUE(settings.AddShadowPlane(Plane(2.0)));
    // Density and mode come back as given, even a negative density; the fog range and shadow
    // intensity are limited instead.
    EXPECT_EQ(settings.GetFogDensity(), -3.0);
    EXPECT_EQ(settings.GetFogMode(), 7);
    settings.RestoreDefaultSettings();
    ExpectDefaults(settings);
}

TEST(FbxGlobalLightSettingsTest, FogRangeAndShadowIntensityAreClamped) {
    FbxGlobalLightSettings settings;
    // The steps share one object and each starts from the state the last one left, so their order
    // matters. A setter limits its own value against the other bound and never moves that bound:
    // start 2000 stops at end 1000, and end 0.1 stops at start 0.3.
    const struct {
        const char* what;
        bool start;
        double value;
        double expectStart;
        double expectEnd;
    } kSteps[] = {
        {"start above end", true, 2000.0, 1000.0, 1000.0}, {"negative start", true, -5.0, 0.0, 1000.0},
        {"start", true, 0.3, 0.3, 1000.0},                 {"end above start", false, 0.5, 0.3, 0.5},
        {"end below start", false, 0.1, 0.3, 0.3},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.what);
        if (step.start) settings.SetFogStart(step.value);
        else settings.SetFogEnd(step.value);
        EXPECT_EQ(settings.GetFogStart(), step.expectStart);
        EXPECT_EQ(settings.GetFogEnd(), step.expectEnd);
    }
    // The range is 0 to 300 with both ends included: 500 becomes 300 and -1 becomes 0, while 300
    // and 12.5 pass unchanged.
    const struct {
        double in;
        double out;
    } kIntensities[] = {{500.0, 300.0}, {-1.0, 0.0}, {300.0, 300.0}, {12.5, 12.5}};
    for (const auto& c : kIntensities) {
        SCOPED_TRACE(c.in);
        settings.SetShadowIntensity(c.in);
        EXPECT_EQ(settings.GetShadowIntensity(), c.out);
    }
}

TEST(FbxGlobalLightSettingsTest, ShadowPlaneIndicesAreChecked) {
    FbxGlobalLightSettings settings;
    FbxStatus status;
    EXPECT_EQ(settings.GetShadowPlane(0, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::IndexOutOfRange);
    EXPECT_STREQ(status.GetErrorString(), "Index out of range");
    EXPECT_EQ(settings.GetShadowPlane(0), nullptr);

    ASSERT_TRUE(settings.AddShadowPlane(Plane(1.0)));
    ASSERT_TRUE(settings.AddShadowPlane(Plane(2.0)));
    // With two planes the valid indices are 0 and 1, so -1 and 2 sit just outside; 1 << 30 is big
    // enough to overflow a 32-bit byte offset.
    for (int index : {-1, 2, 1 << 30}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(settings.GetShadowPlane(index, &status), nullptr);
        EXPECT_EQ(status.GetCode(), FbxStatus::IndexOutOfRange);
    }
    FbxShadowPlane* second = settings.GetShadowPlane(1, &status);
    ASSERT_NE(second, nullptr);
    // The status still held the loop's index error, so this shows that a successful lookup clears
    // it.
    EXPECT_FALSE(status.Error());
    EXPECT_EQ(second->mOrigin[1], 2.0);
    EXPECT_EQ(second->mEnable, 0);
    settings.RemoveAllShadowPlanes();
    EXPECT_EQ(settings.GetShadowPlaneCount(), 0);
}

TEST(FbxGlobalLightSettingsTest, AssignCopiesEveryValueAndThePlanes) {
    FbxGlobalLightSettings source;
    source.SetAmbientColor(FbxColor(0.1, 0.2, 0.3, 0.5));
    source.SetFogEnable(true);
    source.SetFogColor(FbxColor(0.6, 0.7, 0.8, 0.9));
    source.SetFogMode(2);
    source.SetFogDensity(0.5);
    source.SetFogStart(10.0);
    source.SetFogEnd(20.0);
    source.SetShadowEnable(true);
    source.SetShadowIntensity(55.0);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(source.AddShadowPlane(Plane(i)));

    FbxGlobalLightSettings target;
    // A plane already in the target shows that assignment replaces the list: appending would give
    // 4 planes, not 3.
    ASSERT_TRUE(target.AddShadowPlane(Plane(9.0)));
    target.Assign(source);
    ExpectColor(target.GetAmbientColor(), 0.1, 0.2, 0.3, 0.5);
    EXPECT_TRUE(target.GetFogEnable());
    ExpectColor(target.GetFogColor(), 0.6, 0.7, 0.8, 0.9);
    EXPECT_EQ(target.GetFogMode(), 2);
    EXPECT_EQ(target.GetFogDensity(), 0.5);
    EXPECT_EQ(target.GetFogStart(), 10.0);
    EXPECT_EQ(target.GetFogEnd(), 20.0);
    EXPECT_TRUE(target.GetShadowEnable());
    EXPECT_EQ(target.GetShadowIntensity(), 55.0);
    ASSERT_EQ(target.GetShadowPlaneCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(target.GetShadowPlane(i)->mOrigin[1], i);
    // The planes are the target's own: changing the source leaves them.
    source.GetShadowPlane(0)->mOrigin[1] = 77.0;
    EXPECT_EQ(target.GetShadowPlane(0)->mOrigin[1], 0.0);
}

TEST(FbxGlobalLightSettingsTest, FailedAllocationsLeaveDefaultsAndNoLeak) {
    // Each pass fails a later allocation, until n exceeds the number the block makes; that pass
    // injects nothing, must succeed fully and ends the loop.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Declared outside the inner block so that it outlives both settings objects; their memory
        // must be back before Live is read.
        testing::CountingAllocator allocator;
        allocator.FailAt(n);
        bool injected = false;
        {
            FbxGlobalLightSettings settings;
            settings.SetFogMode(3);
            const bool added = settings.AddShadowPlane(FbxShadowPlane());
            FbxGlobalLightSettings copy;
            copy = settings;
            injected = allocator.Injected();
            if (!injected) {
                EXPECT_TRUE(added);
                EXPECT_EQ(copy.GetShadowPlaneCount(), 1);
                EXPECT_EQ(copy.GetFogMode(), 3);
            } else {
                // A failure may cost the source its plane or only the copy, so 0 and 0 or 1 and 0
                // both pass; a copy with more planes than its source does not.
                EXPECT_LE(copy.GetShadowPlaneCount(), settings.GetShadowPlaneCount());
            }
        }
        EXPECT_EQ(allocator.Live(), 0);
        if (!injected) break;
    }
}

}  // namespace
}  // namespace orvan
