/*
 * Checks two settings classes through their public calls: FbxGlobalSettings, which keeps its
 * values in properties, and FbxGlobalCameraSettings, which owns the producer cameras, their nodes
 * and an optional camera switcher. For the first, values go in through setters or straight into a
 * property, then come back through getters that may resolve, limit or parse them. Time markers get
 * the closest look: each one is a text in a numbered child of the TimeMarker property, and the
 * tests read that text as well as the parsed marker. For the second, the tests compare the cameras
 * with a table of views and count live nodes to prove ownership. Each test gets a new manager from
 * its fixture, but the global time format is process-wide and has to be put back by the test that
 * changes it.
 */
#include "nodes/global_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "io/status.h"
#include "nodes/camera.h"
#include "nodes/camera_switcher.h"
#include "nodes/global_camera_settings.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Expected stop of the default time span, in ticks; the span starts at 0.
constexpr int64_t kOneSecond = 46186158000LL;

// Gives each test one manager and one FbxGlobalSettings object that still has its default values.
class FbxGlobalSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        mSettings = FbxGlobalSettings::Create(mManager, "GlobalSettings");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // mSettings without checking it for null.
        ASSERT_NE(mSettings, nullptr);
    }
    // Objects made through the manager are released here with it, so a test destroys one itself
    // only when that is part of what it checks.
    void TearDown() override { mManager->Destroy(); }

    // Takes raw ticks rather than seconds or frames, so a test can compare the number digit for
    // digit with the stored text.
    FbxTimeMarker Marker(const char* name, int64_t ticks, bool loop) {
        FbxTimeMarker marker;
        marker.mName = name;
        marker.mTime = FbxTime(ticks);
        marker.mLoop = loop;
        return marker;
    }
    FbxString ChildText(const FbxGlobalSettings& settings, const char* child) {
        FbxProperty property = settings.TimeMarker.FindChild(child, true);
        return property.IsValid() ? property.Get<FbxString>() : FbxString("<none>");
    }

    FbxManager* mManager = nullptr;
    FbxGlobalSettings* mSettings = nullptr;
};

TEST_F(FbxGlobalSettingsTest, PropertiesInOrderWithTheirDefaults) {
    // The order matters: the loop below compares the n-th direct child of the root property with
    // the n-th name here. A property added, removed or moved in the class needs the same change in
    // this list and in both counts of 20.
    const char* const kNames[] = {"UpAxis",         "UpAxisSign",      "FrontAxis",
                                  "FrontAxisSign",  "CoordAxis",       "CoordAxisSign",
                                  "OriginalUpAxis", "OriginalUpAxisSign", "UnitScaleFactor",
                                  "OriginalUnitScaleFactor", "AmbientColor", "DefaultCamera",
                                  "TimeMode",       "TimeProtocol",    "SnapOnFrameMode",
                                  "TimeSpanStart",  "TimeSpanStop",    "CustomFrameRate",
                                  "TimeMarker",     "CurrentTimeMarker"};
    int index = 0;
    for (FbxProperty p = mSettings->GetFirstProperty(); p.IsValid(); p = mSettings->GetNextProperty(p)) {
        // Nested properties are passed over without advancing index, so that they cannot shift the
        // comparison with kNames.
        if (p.GetParent() != mSettings->GetRootProperty()) continue;
        // Must come before the lookup: a 21st property would otherwise read past the end of
        // kNames.
        ASSERT_LT(index, 20);
        EXPECT_STREQ(p.GetNameAsText(), kNames[index]) << index;
        ++index;
    }
    // Catches a list that is too short, which the loop alone would accept because it simply ends
    // early.
    EXPECT_EQ(index, 20);
    EXPECT_FALSE(mSettings->TimeMarker.GetFlag(0xFFFFFFFFu));
    EXPECT_TRUE(mSettings->UpAxis.GetFlag(1));
    EXPECT_EQ(mSettings->TimeMode.GetEnumCount(), 19);
    // The 19 entries have indexes 0 to 18. Index 14 is the mode that makes a custom frame rate
    // count, and the last index, 18, names the count itself.
    EXPECT_STREQ(mSettings->TimeMode.GetEnumValue(14), "Custom");
    EXPECT_STREQ(mSettings->TimeMode.GetEnumValue(18), "TimeModeCount");
    EXPECT_STREQ(mSettings->TimeProtocol.GetEnumValue(2), "DefaultProtocol");
    EXPECT_STREQ(mSettings->SnapOnFrameMode.GetEnumValue(3), "SnapAndPlayOnFrame");

    EXPECT_TRUE(mSettings->GetAxisSystem() == FbxAxisSystem());
    EXPECT_EQ(mSettings->GetOriginalUpAxis(), -1);
    EXPECT_EQ(mSettings->GetSystemUnit().GetScaleFactor(), 1.0);
    EXPECT_EQ(mSettings->GetOriginalSystemUnit().GetScaleFactor(), 1.0);
    EXPECT_EQ(mSettings->AmbientColor.Get()[0], 0.0);
    EXPECT_EQ(mSettings->GetAmbientColor().mAlpha, 1.0);
    EXPECT_STREQ(mSettings->GetDefaultCamera().Buffer(), "Producer Perspective");
    // The property holds the raw 0, while GetTimeMode resolves it to the global time mode. The
    // protocol works alike: 2 is stored and the getter gives 1. Code that needs the stored choice
    // has to read the property, not call the getter.
    EXPECT_EQ(mSettings->TimeMode.Get(), 0);
    EXPECT_EQ(mSettings->GetTimeMode(), FbxGetGlobalTimeMode());
    EXPECT_EQ(mSettings->TimeProtocol.Get(), 2);
    EXPECT_EQ(mSettings->GetTimeProtocol(), 1);
    EXPECT_EQ(mSettings->GetSnapOnFrameMode(), 0);
    EXPECT_EQ(mSettings->GetTimeSpan().GetStart().Get(), 0);
    EXPECT_EQ(mSettings->GetTimeSpan().GetStop().Get(), kOneSecond);
    EXPECT_EQ(mSettings->GetCustomFrameRate(), -1.0);
    EXPECT_EQ(mSettings->GetTimeMarkerCount(), 0);
    EXPECT_EQ(mSettings->GetCurrentTimeMarker(), -1);
}

TEST_F(FbxGlobalSettingsTest, TimeModeProtocolAndCustomRateResolve) {
    EXPECT_EQ(mSettings->GetTimeMode(), 6);
    // The format is global state shared with the other tests in the process. The checks up to the
    // restoring call are EXPECTs, which do not leave the function, so the old value comes back
    // even when one of them fails.
    const int savedFormat = FbxGetGlobalTimeFormat();
    // The stored protocol is still the default 2, so the getter follows the global format: format
    // 0 gives protocol 0 and format 2 gives protocol 1.
    FbxSetGlobalTimeFormat(0);
    EXPECT_EQ(mSettings->GetTimeProtocol(), 0);
    FbxSetGlobalTimeFormat(2);
    EXPECT_EQ(mSettings->GetTimeProtocol(), 1);
    FbxSetGlobalTimeFormat(savedFormat);
    // Once a protocol other than the default is stored, the getter returns it as it is.
    mSettings->SetTimeProtocol(0);
    EXPECT_EQ(mSettings->GetTimeProtocol(), 0);

    // The rate is set while the mode is not 14. It is kept but hidden: the getter answers -1 for
    // each mode in the loop, and 12.5 appears once mode 14 is set, so changing the mode does not
    // erase it.
    mSettings->SetCustomFrameRate(12.5);
    for (int mode : {0, 6, 11, 15}) {
        SCOPED_TRACE(mode);
        mSettings->SetTimeMode(mode);
        EXPECT_EQ(mSettings->GetCustomFrameRate(), -1.0);
    }
    mSettings->SetTimeMode(14);
    EXPECT_EQ(mSettings->GetTimeMode(), 14);
    EXPECT_EQ(mSettings->GetCustomFrameRate(), 12.5);
}

TEST_F(FbxGlobalSettingsTest, UnitsAxesColourAndCamera) {
    // Only the scale factor survives the round trip. The multiplier 2.0 passed here reads back as
    // 1.0, and the original unit below behaves the same way with 3.0.
    mSettings->SetSystemUnit(FbxSystemUnit(100.0, 2.0));
    EXPECT_EQ(mSettings->GetSystemUnit().GetScaleFactor(), 100.0);
    EXPECT_EQ(mSettings->GetSystemUnit().GetMultiplier(), 1.0);
    mSettings->SetOriginalSystemUnit(FbxSystemUnit(2.54, 3.0));
    EXPECT_EQ(mSettings->GetOriginalSystemUnit().GetScaleFactor(), 2.54);
    EXPECT_EQ(mSettings->GetOriginalSystemUnit().GetMultiplier(), 1.0);

    mSettings->SetAxisSystem(FbxAxisSystem(0));
    // Setting an axis system writes the separate axis and sign properties, which can then be read
    // one by one.
    EXPECT_EQ(mSettings->UpAxis.Get(), 2);
    EXPECT_EQ(mSettings->FrontAxisSign.Get(), -1);
    EXPECT_TRUE(mSettings->GetAxisSystem() == FbxAxisSystem(0));
    // The reverse direction: a direct write to one sign property has to show in the next
    // GetAxisSystem call, so the getter may not answer from an outdated copy.
    mSettings->CoordAxisSign.Set(-1);
    EXPECT_EQ(mSettings->GetAxisSystem().GetCoordSystem(), 1);

    // The signed, one-based axis is split into a zero-based axis and a sign: -3 becomes axis 3 - 1
    // = 2 with sign -1.
    mSettings->SetOriginalUpAxis(FbxAxisSystem(-3, 1, 0));
    EXPECT_EQ(mSettings->GetOriginalUpAxis(), 2);
    EXPECT_EQ(mSettings->OriginalUpAxisSign.Get(), -1);
    // The property accepts any integer, so the getter does the range check. Values that name no
    // axis read as -1, the same answer as for an untouched object.
    for (int stored : {3, -2, 100}) {
        SCOPED_TRACE(stored);
        mSettings->OriginalUpAxis.Set(stored);
        EXPECT_EQ(mSettings->GetOriginalUpAxis(), -1);
    }

    // Alpha is not kept: 0.1 goes in and 1.0 comes out, while the other three components return
    // unchanged.
    mSettings->SetAmbientColor(FbxColor(0.25, 0.5, 0.75, 0.1));
    const FbxColor color = mSettings->GetAmbientColor();
    EXPECT_EQ(color.mRed, 0.25);
    EXPECT_EQ(color.mGreen, 0.5);
    EXPECT_EQ(color.mBlue, 0.75);
    EXPECT_EQ(color.mAlpha, 1.0);

    // Only null is refused here. The name is not looked up, so "anything" is accepted, unlike in
    // FbxGlobalCameraSettings::SetDefaultCamera, which needs a camera it can find.
    EXPECT_FALSE(mSettings->SetDefaultCamera(nullptr));
    EXPECT_TRUE(mSettings->SetDefaultCamera("anything"));
    EXPECT_STREQ(mSettings->GetDefaultCamera().Buffer(), "anything");
}

TEST_F(FbxGlobalSettingsTest, TimeMarkersRoundTripThroughTheirTexts) {
    FbxStatus status;
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("In", 10, true), &status));
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("Out", 20, false), &status));
    // A marker is stored as name, ticks and loop digit joined by bars, in a child named after its
    // index.
    EXPECT_STREQ(ChildText(*mSettings, "0").Buffer(), "In|10|1");
    EXPECT_STREQ(ChildText(*mSettings, "1").Buffer(), "Out|20|0");
    EXPECT_EQ(mSettings->GetTimeMarkerCount(), 2);

    FbxTimeMarker out = mSettings->GetTimeMarker(1, &status);
    EXPECT_FALSE(status.Error());
    EXPECT_STREQ(out.mName.Buffer(), "Out");
    EXPECT_EQ(out.mTime.Get(), 20);
    EXPECT_FALSE(out.mLoop);

    // Names may hold bars; times beyond 2^53 ticks keep every digit.
    const int64_t kFar = (int64_t{1} << 60) + 1;
    // The stored text is "a|b|c|1152921504606846977|1", so the last two bars have to be the
    // separators and whatever stands before them is the name. A detour through a double would lose
    // the final 1 of the ticks.
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("a|b|c", kFar, true)));
    // Stored as "|-5|0": an empty name and a negative time are both valid.
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("", -5, false)));
    FbxTimeMarker far = mSettings->GetTimeMarker(2, &status);
    EXPECT_FALSE(status.Error());
    EXPECT_STREQ(far.mName.Buffer(), "a|b|c");
    EXPECT_EQ(far.mTime.Get(), kFar);
    EXPECT_TRUE(far.mLoop);
    FbxTimeMarker negative = mSettings->GetTimeMarker(3);
    EXPECT_STREQ(negative.mName.Buffer(), "");
    EXPECT_EQ(negative.mTime.Get(), -5);

    // Replacing rewrites the child in place, so the count stays at 4 and the other indexes keep
    // their markers.
    ASSERT_TRUE(mSettings->ReplaceTimeMarker(0, Marker("Start", 7, false), &status));
    EXPECT_STREQ(ChildText(*mSettings, "0").Buffer(), "Start|7|0");
    EXPECT_EQ(mSettings->GetTimeMarkerCount(), 4);
}

TEST_F(FbxGlobalSettingsTest, TimeMarkerFailures) {
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("In", 10, true)));
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("Out", 20, false)));
    FbxStatus status;
    // With two markers the valid indexes are 0 and 1, so 2 tests the first index past the end. A
    // failed read returns an empty marker, and the caller has to look at the status to tell it
    // from a real one.
    for (int index : {2, -1, 1000}) {
        SCOPED_TRACE(index);
        FbxTimeMarker marker = mSettings->GetTimeMarker(index, &status);
        EXPECT_EQ(status.GetCode(), FbxStatus::IndexOutOfRange);
        EXPECT_STREQ(status.GetErrorString(), "Index out of range");
        EXPECT_STREQ(marker.mName.Buffer(), "");
        EXPECT_EQ(marker.mTime.Get(), 0);
        EXPECT_FALSE(marker.mLoop);
        EXPECT_FALSE(mSettings->ReplaceTimeMarker(index, Marker("x", 1, true), &status));
        EXPECT_EQ(status.GetCode(), FbxStatus::IndexOutOfRange);
    }
    EXPECT_STREQ(ChildText(*mSettings, "1").Buffer(), "Out|20|0");
    // Replacing at index 2, which equals the count, must fail rather than append a marker.
    EXPECT_STREQ(ChildText(*mSettings, "2").Buffer(), "<none>");

    // Malformed texts (as a file could carry them) read as a default marker.
    for (const char* text : {"a|b", "abc", "a|", "||", "nobars"}) {
        SCOPED_TRACE(text);
        // Writes the text straight into the child, because AddTimeMarker builds well-formed texts
        // only. "||" has both bars but still fails, so counting bars is not enough.
        mSettings->TimeMarker.FindChild("1", true).Set(FbxString(text));
        FbxTimeMarker marker = mSettings->GetTimeMarker(1, &status);
        EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
        EXPECT_STREQ(marker.mName.Buffer(), "");
        EXPECT_EQ(marker.mTime.Get(), 0);
    }
    // An empty time field between two bars is accepted when the loop digit is there.
    mSettings->TimeMarker.FindChild("1", true).Set(FbxString("x||1"));
    FbxTimeMarker empty = mSettings->GetTimeMarker(1, &status);
    // The status still held the error of the last malformed text, so this also proves that a
    // successful read clears it.
    EXPECT_FALSE(status.Error());
    EXPECT_STREQ(empty.mName.Buffer(), "x");
    EXPECT_TRUE(empty.mLoop);
}

TEST_F(FbxGlobalSettingsTest, FailedAllocationsLeaveTheMarkersUnchanged) {
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("In", 10, true)));
    // Moves the failure one allocation further on each pass, so that every allocation made while
    // adding the marker gets its turn to fail. The loop has no upper limit and ends at the first
    // pass in which no failure was reached.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        FbxStatus status;
        bool added = false;
        bool injected = false;
        {
            // The allocator lives only in this inner block, so the checks below run without
            // injected failures. That is why both results are copied to variables outside it.
            testing::CountingAllocator allocator;
            allocator.FailAt(n);
            // The marker argument is built after FailAt, so its own allocations are part of the
            // count. The long name is meant to force a heap allocation instead of fitting into a
            // small string buffer.
            added = mSettings->AddTimeMarker(Marker("A rather long marker name past any small buffer", 20, false),
                                             &status);
            injected = allocator.Injected();
        }
        // Here n lies beyond the last allocation, so the call ran undisturbed and has to succeed
        // in full.
        if (!injected) {
            EXPECT_TRUE(added);
            EXPECT_EQ(mSettings->GetTimeMarkerCount(), 2);
            EXPECT_STREQ(mSettings->GetTimeMarker(1).mName.Buffer(),
                         "A rather long marker name past any small buffer");
            break;
        }
        if (added) {
            // The failure hit something the marker did not need.
            mSettings->RemoveAllTimeMarkers();
            // Returns to the single "In" marker, so that the next pass starts from the same state
            // as the others.
            ASSERT_TRUE(mSettings->AddTimeMarker(Marker("In", 10, true)));
            continue;
        }
        // A failed add has to undo everything: no half-made child "1" may remain and marker 0 must
        // still parse. This also leaves the object ready for the next pass without a reset.
        EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
        EXPECT_EQ(mSettings->GetTimeMarkerCount(), 1);
        EXPECT_STREQ(ChildText(*mSettings, "1").Buffer(), "<none>");
        EXPECT_STREQ(mSettings->GetTimeMarker(0).mName.Buffer(), "In");
    }
}

TEST_F(FbxGlobalSettingsTest, CurrentTimeMarker) {
    FbxStatus status;
    // -1 stands for no current marker and is accepted even when the list is empty, whereas index 0
    // needs a marker to exist.
    EXPECT_TRUE(mSettings->SetCurrentTimeMarker(-1, &status));
    EXPECT_FALSE(status.Error());
    EXPECT_FALSE(mSettings->SetCurrentTimeMarker(0, &status));
    EXPECT_EQ(status.GetCode(), FbxStatus::IndexOutOfRange);
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("In", 10, true)));
    EXPECT_TRUE(mSettings->SetCurrentTimeMarker(0, &status));
    EXPECT_FALSE(status.Error());
    EXPECT_EQ(mSettings->GetCurrentTimeMarker(), 0);
    // With one marker only -1 and 0 are valid. A refused index leaves the earlier choice, 0, in
    // place.
    for (int index : {1, -2}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(mSettings->SetCurrentTimeMarker(index, &status));
        EXPECT_EQ(status.GetCode(), FbxStatus::IndexOutOfRange);
        EXPECT_EQ(mSettings->GetCurrentTimeMarker(), 0);
    }
    // Has to reset the current marker too, since index 0 would otherwise refer to a marker that is
    // gone.
    mSettings->RemoveAllTimeMarkers();
    EXPECT_EQ(mSettings->GetTimeMarkerCount(), 0);
    EXPECT_EQ(mSettings->GetCurrentTimeMarker(), -1);
    EXPECT_STREQ(ChildText(*mSettings, "0").Buffer(), "<none>");
}

TEST_F(FbxGlobalSettingsTest, RestoreDefaultsKeepsTheCachedAxisSystemOnly) {
    mSettings->SetAxisSystem(FbxAxisSystem(0));
    mSettings->SetSystemUnit(FbxSystemUnit(100.0));
    mSettings->SetDefaultCamera("Producer Top");
    mSettings->SetTimeMode(11);
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("In", 10, true)));
    ASSERT_TRUE(mSettings->SetCurrentTimeMarker(0));
    // Clears the markers and the current index along with the plain values. The axis system is the
    // exception: GetAxisSystem still returns the one set above.
    mSettings->RestoreDefaultSettings();
    EXPECT_TRUE(mSettings->GetAxisSystem() == FbxAxisSystem(0));
    EXPECT_EQ(mSettings->GetSystemUnit().GetScaleFactor(), 1.0);
    EXPECT_STREQ(mSettings->GetDefaultCamera().Buffer(), "Producer Perspective");
    EXPECT_EQ(mSettings->TimeMode.Get(), 0);
    EXPECT_EQ(mSettings->GetTimeMarkerCount(), 0);
    EXPECT_EQ(mSettings->GetCurrentTimeMarker(), -1);
}

TEST_F(FbxGlobalSettingsTest, MarkersBelongToOneObject) {
    FbxGlobalSettings* other = FbxGlobalSettings::Create(mManager, "other");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("In", 10, true)));
    EXPECT_EQ(other->GetTimeMarkerCount(), 0);
    // Created after the marker was added, so it would show a marker that had leaked into state
    // shared by the class; the object named "other" covers those that existed before.
    FbxGlobalSettings* third = FbxGlobalSettings::Create(mManager, "third");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetTimeMarkerCount(), 0);
    EXPECT_STREQ(ChildText(*third, "0").Buffer(), "<none>");
}

TEST_F(FbxGlobalSettingsTest, CopyGivesEqualValuesAndResolvesTheTimeMode) {
    FbxGlobalSettings* target = FbxGlobalSettings::Create(mManager, "target");
    ASSERT_NE(target, nullptr);
    mSettings->SetAxisSystem(FbxAxisSystem(0));
    mSettings->SetSystemUnit(FbxSystemUnit(2.54));
    mSettings->SetAmbientColor(FbxColor(0.1, 0.2, 0.3));
    mSettings->SetDefaultCamera("Producer Left");
    mSettings->SetTimeProtocol(0);
    mSettings->SetSnapOnFrameMode(3);
    mSettings->SetTimeSpan(FbxTimeSpan(FbxTime(5), FbxTime(500)));
    mSettings->SetCustomFrameRate(12.5);
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("In", 10, true)));
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("Out", 20, false)));
    ASSERT_TRUE(mSettings->SetCurrentTimeMarker(1));
    // The target starts with three markers and the source has two, so a copy that merged instead
    // of replacing would leave an "Old" marker at index 2.
    ASSERT_TRUE(target->AddTimeMarker(Marker("Old", 1, false)));
    ASSERT_TRUE(target->AddTimeMarker(Marker("Old", 2, false)));
    ASSERT_TRUE(target->AddTimeMarker(Marker("Old", 3, false)));

    target->Copy(*mSettings);
    // Copy takes over the source's name as well as its values.
    EXPECT_STREQ(target->GetName(), "GlobalSettings");
    EXPECT_TRUE(target->GetAxisSystem() == FbxAxisSystem(0));
    EXPECT_EQ(target->GetSystemUnit().GetScaleFactor(), 2.54);
    EXPECT_EQ(target->GetAmbientColor(), mSettings->GetAmbientColor());
    EXPECT_STREQ(target->GetDefaultCamera().Buffer(), "Producer Left");
    EXPECT_EQ(target->TimeMode.Get(), 6);  // "Default" is copied as what it resolves to
    EXPECT_EQ(target->GetTimeProtocol(), 0);
    EXPECT_EQ(target->GetSnapOnFrameMode(), 3);
    EXPECT_TRUE(target->GetTimeSpan().Equals(mSettings->GetTimeSpan()));
    // Reads the raw property, because GetCustomFrameRate would answer -1 in mode 6 whatever was
    // stored. The 12.5 set on the source is therefore not carried over by this copy.
    EXPECT_EQ(target->CustomFrameRate.Get(), -1.0);  // the source's mode is not custom
    ASSERT_EQ(target->GetTimeMarkerCount(), 2);
    EXPECT_STREQ(ChildText(*target, "0").Buffer(), "In|10|1");
    EXPECT_STREQ(ChildText(*target, "1").Buffer(), "Out|20|0");
    EXPECT_STREQ(ChildText(*target, "2").Buffer(), "<none>");
    EXPECT_EQ(target->GetCurrentTimeMarker(), 1);

    // In mode 14 the source's getter gives its 12.5, so the second copy carries the rate.
    mSettings->SetTimeMode(14);
    target->Copy(*mSettings);
    EXPECT_EQ(target->TimeMode.Get(), 14);
    EXPECT_EQ(target->GetCustomFrameRate(), 12.5);

    // Copying from itself or from another class changes nothing.
    target->SetDefaultCamera("kept");
    target->Copy(*target);
    FbxObject* plain = FbxObject::Create(mManager, "plain");
    target->Copy(*plain);
    EXPECT_STREQ(target->GetDefaultCamera().Buffer(), "kept");
}

TEST_F(FbxGlobalSettingsTest, ConstructionFromASourceTakesItsMarkers) {
    mSettings->SetAxisSystem(FbxAxisSystem(0));
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("In", 10, true)));
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("Out", 20, false)));
    ASSERT_TRUE(mSettings->SetCurrentTimeMarker(1));
    // Passes mSettings as the source to construct from; no Copy call follows, so the markers,
    // current index and axis system checked below come from construction alone.
    FbxObject* object = mManager->CreateObjectOfClass(FbxGlobalSettings::ClassId, "clone", nullptr, mSettings);
    FbxGlobalSettings* clone = FbxGlobalSettings::Cast(object);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetTimeMarkerCount(), 2);
    EXPECT_STREQ(clone->GetTimeMarker(0).mName.Buffer(), "In");
    EXPECT_STREQ(clone->GetTimeMarker(1).mName.Buffer(), "Out");
    EXPECT_EQ(clone->GetCurrentTimeMarker(), 1);
    EXPECT_TRUE(clone->GetAxisSystem() == FbxAxisSystem(0));

    // The clone's markers are its own: changing them leaves the source's.
    ASSERT_TRUE(clone->ReplaceTimeMarker(0, Marker("Mine", 1, false)));
    EXPECT_STREQ(mSettings->GetTimeMarker(0).mName.Buffer(), "In");
    ASSERT_TRUE(clone->AddTimeMarker(Marker("Third", 30, false)));
    EXPECT_EQ(clone->GetTimeMarkerCount(), 3);
    EXPECT_EQ(mSettings->GetTimeMarkerCount(), 2);
    EXPECT_STREQ(ChildText(*mSettings, "2").Buffer(), "<none>");
}

TEST_F(FbxGlobalSettingsTest, ClearingAReferenceKeepsTheSourcesMarkers) {
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("In", 10, true)));
    ASSERT_TRUE(mSettings->AddTimeMarker(Marker("Out", 20, false)));
    ASSERT_TRUE(mSettings->SetCurrentTimeMarker(1));
    // A reference clone copies the source after constructing from it.
    FbxGlobalSettings* clone = FbxGlobalSettings::Cast(mSettings->Clone(1, nullptr, nullptr));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetTimeMarkerCount(), 2);
    EXPECT_STREQ(clone->GetTimeMarker(1).mName.Buffer(), "Out");
    EXPECT_EQ(clone->GetCurrentTimeMarker(), 1);

    // Tries several ways of emptying or changing the clone, and later destroys it. None may reach
    // the source, and "Mine" lands at index 0, where the source holds "In".
    clone->RemoveAllTimeMarkers();
    clone->RestoreDefaultSettings();
    ASSERT_TRUE(clone->AddTimeMarker(Marker("Mine", 5, false)));
    EXPECT_STREQ(ChildText(*mSettings, "0").Buffer(), "In|10|1");
    EXPECT_STREQ(ChildText(*mSettings, "1").Buffer(), "Out|20|0");
    EXPECT_EQ(mSettings->GetCurrentTimeMarker(), 1);
    clone->Destroy();
    ASSERT_EQ(mSettings->GetTimeMarkerCount(), 2);
    EXPECT_STREQ(mSettings->GetTimeMarker(1).mName.Buffer(), "Out");
}

TEST_F(FbxGlobalSettingsTest, CreationAndCasts) {
    // The casts choose between the manager and the object overload; a plain nullptr would be
    // ambiguous.
    EXPECT_EQ(FbxGlobalSettings::Create(static_cast<FbxManager*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxGlobalSettings::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    FbxObject* container = FbxObject::Create(mManager, "container");
    FbxGlobalSettings* contained = FbxGlobalSettings::Create(container, "inside");
    ASSERT_NE(contained, nullptr);
    // Creating the settings inside an object connects them as a source of that object's root
    // property.
    EXPECT_TRUE(container->GetRootProperty().IsConnectedSrcObject(contained));
    EXPECT_STREQ(contained->GetClassId().GetFileTypeName(), "GlobalSettings");
    EXPECT_TRUE(FbxGlobalSettings::IsGlobalSettings(contained));
    EXPECT_FALSE(FbxGlobalSettings::IsGlobalSettings(container));
    EXPECT_FALSE(FbxGlobalSettings::IsGlobalSettings(nullptr));
    EXPECT_EQ(FbxGlobalSettings::Cast(container), nullptr);
    EXPECT_EQ(FbxGlobalSettings::Cast(nullptr), nullptr);
    EXPECT_EQ(FbxGlobalSettings::Cast(contained), contained);

    // A bare object has neither properties nor the initialized flag.
    FbxGlobalSettings* bare = FbxGlobalSettings::New(mManager, "bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->GetName(), "bare");
    EXPECT_FALSE(bare->GetRootProperty().IsValid());
    EXPECT_FALSE(bare->UpAxis.IsValid());
    EXPECT_FALSE(bare->GetObjectFlags(FbxObject::kInitialized));
    FbxObject::DestroyObject(bare);
}

// ---- Producer cameras

class FbxGlobalCameraSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    // Camera settings declared as locals in a test body are destroyed before TearDown runs, so the
    // manager outlives them.
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
};

// Indexed together with kViews in the test below, so the order here must match its rows.
FbxCamera* (FbxGlobalCameraSettings::*const kGetters[7])() const = {
    &FbxGlobalCameraSettings::GetCameraProducerPerspective, &FbxGlobalCameraSettings::GetCameraProducerFront,
    &FbxGlobalCameraSettings::GetCameraProducerBack,        &FbxGlobalCameraSettings::GetCameraProducerLeft,
    &FbxGlobalCameraSettings::GetCameraProducerRight,       &FbxGlobalCameraSettings::GetCameraProducerTop,
    &FbxGlobalCameraSettings::GetCameraProducerBottom,
};

TEST_F(FbxGlobalCameraSettingsTest, ProducerCamerasAndTheirViews) {
    // Only the perspective camera has projection 0. Top and Bottom sit on the Y axis, so their up
    // vector is -Z: one along the line from the camera to the origin would leave the roll
    // undefined.
    const struct {
        const char* name;
        int projection;
        double position[3];
        double up[3];
    } kViews[] = {
        {"Producer Perspective", 0, {0, 75, 300}, {0, 1, 0}}, {"Producer Front", 1, {0, 0, 10000}, {0, 1, 0}},
        {"Producer Back", 1, {0, 0, -10000}, {0, 1, 0}},      {"Producer Left", 1, {-10000, 0, 0}, {0, 1, 0}},
        {"Producer Right", 1, {10000, 0, 0}, {0, 1, 0}},      {"Producer Top", 1, {0, 10000, 0}, {0, 0, -1}},
        {"Producer Bottom", 1, {0, -10000, 0}, {0, 0, -1}},
    };
    // Node counts are compared with this starting value, so the test does not depend on nodes that
    // already exist.
    const int nodesBefore = FbxNode::ClassId.GetInstanceCount();
    {
        FbxGlobalCameraSettings settings(mManager, nullptr);
        // The constructor makes one node for each of the seven cameras.
        EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), nodesBefore + 7);
        EXPECT_STREQ(settings.GetDefaultCamera(), "Producer Perspective");
        EXPECT_EQ(settings.GetDefaultViewingMode(), 0);
        EXPECT_EQ(settings.GetCameraSwitcher(), nullptr);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(kViews[i].name);
            FbxCamera* camera = (settings.*kGetters[i])();
            ASSERT_NE(camera, nullptr);
            EXPECT_TRUE(settings.IsProducerCamera(camera));
            // The camera itself has no name; the producer name is on its node, so a lookup by name
            // has to go through the node.
            EXPECT_STREQ(camera->GetName(), "");
            EXPECT_EQ(camera->CameraProjectionType.Get(), kViews[i].projection);
            EXPECT_EQ(camera->FieldOfView.Get(), 40.0);
            // The focal length has to agree with the field of view, so the expected value comes
            // from the camera's own conversion of 40 degrees.
            EXPECT_EQ(camera->FocalLength.Get(), camera->ComputeFocalLength(40.0));
            EXPECT_EQ(camera->NearPlane.Get(), 0.1);
            EXPECT_EQ(camera->FarPlane.Get(), 10000.0);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(camera->Position.Get()[k], kViews[i].position[k]);
                EXPECT_EQ(camera->UpVector.Get()[k], kViews[i].up[k]);
            }
            FbxNode* node = camera->GetNode();
            ASSERT_NE(node, nullptr);
            EXPECT_STREQ(node->GetName(), kViews[i].name);
            EXPECT_EQ(node->GetNodeAttribute(), camera);
            EXPECT_FALSE(node->Show.Get());
            // The node's translation repeats the camera's Position, so a change to a default view
            // has to update both.
            for (int k = 0; k < 3; ++k) EXPECT_EQ(node->LclTranslation.Get()[k], kViews[i].position[k]);
        }
        EXPECT_FALSE(settings.IsProducerCamera(nullptr));
        // A camera from the same manager is not enough: it has to be one of the record's own.
        FbxCamera* stranger = FbxCamera::Create(mManager, "stranger");
        EXPECT_FALSE(settings.IsProducerCamera(stranger));

        // Restoring sets the views back.
        settings.GetCameraProducerTop()->Position.Set(FbxDouble3{{1, 2, 3}});
        settings.SetDefaultViewingMode(3);
        ASSERT_TRUE(settings.SetDefaultCamera("Producer Top"));
        // Undoes three changes: the Top camera's Y goes from 2 back to 10000, the viewing mode
        // from 3 to 0, and the default camera to the perspective one.
        settings.RestoreDefaultSettings();
        EXPECT_EQ(settings.GetCameraProducerTop()->Position.Get()[1], 10000.0);
        EXPECT_EQ(settings.GetDefaultViewingMode(), 0);
        EXPECT_STREQ(settings.GetDefaultCamera(), "Producer Perspective");
    }
    // Leaving the block destroyed the record, and its seven nodes have to go with it.
    EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), nodesBefore);
}

TEST_F(FbxGlobalCameraSettingsTest, DefaultCameraNames) {
    FbxGlobalCameraSettings settings(mManager, nullptr);
    // Code 0 means accepted, 1 an unknown name and 3 an empty or null one. Names are
    // case-sensitive, so "producer top" is unknown. "Camera Switcher" is accepted although this
    // record has no switcher set.
    const struct {
        const char* name;
        int code;
    } kCases[] = {
        {"Camera Switcher", 0}, {"Producer Top", 0}, {"Producer Bottom", 0}, {"producer top", 1},
        {"nope", 1},            {"", 3},             {nullptr, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // Sets a known default on each pass, so a refused name can be seen to leave it untouched.
        ASSERT_TRUE(settings.SetDefaultCamera("Producer Front"));
        // Starts with code 7, which no case expects, so success as well as failure must overwrite
        // the status.
        FbxStatus status(7);
        EXPECT_EQ(settings.SetDefaultCamera(c.name, &status), c.code == 0);
        EXPECT_EQ(status.GetCode(), c.code);
        const char* message = c.code == 1 ? "Unable to find specified camera" : c.code == 3 ? "Invalid parameter" : "";
        EXPECT_STREQ(status.GetErrorString(), message);
        EXPECT_STREQ(settings.GetDefaultCamera(), c.code == 0 ? c.name : "Producer Front");
    }
}

TEST_F(FbxGlobalCameraSettingsTest, NodesOfTheSceneNameCameras) {
    FbxScene* scene = FbxScene::Create(mManager, "scene");
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(FbxNode::Create(scene, "Stage Camera"), nullptr);
    // Exists in the manager but not in the scene, so the lookup below must not find it.
    ASSERT_NE(FbxNode::CreateInManager(mManager, "Loose"), nullptr);
    FbxGlobalCameraSettings& settings = scene->GetGlobalCameraSettings();
    FbxStatus status;
    EXPECT_TRUE(settings.SetDefaultCamera("Stage Camera", &status));
    EXPECT_STREQ(settings.GetDefaultCamera(), "Stage Camera");
    EXPECT_FALSE(settings.SetDefaultCamera("Loose", &status));
    EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
    EXPECT_STREQ(settings.GetDefaultCamera(), "Stage Camera");
    // The producer nodes belong to the record, not to the scene's hierarchy.
    FbxNode* perspective = settings.GetCameraProducerPerspective()->GetNode();
    EXPECT_EQ(perspective->GetParent(), nullptr);
    EXPECT_FALSE(scene->GetRootProperty().IsConnectedSrcObject(perspective));
}

TEST_F(FbxGlobalCameraSettingsTest, AssignAndCopyProducerCamera) {
    FbxGlobalCameraSettings source(mManager, nullptr);
    FbxGlobalCameraSettings target(mManager, nullptr);
    source.SetDefaultViewingMode(2);
    ASSERT_TRUE(source.SetDefaultCamera("Producer Back"));
    // Differs from the default 0.1, so finding 5.0 in the target proves that the camera's values
    // were copied.
    source.GetCameraProducerLeft()->NearPlane.Set(5.0);
    target = source;
    EXPECT_STREQ(target.GetDefaultCamera(), "Producer Back");
    EXPECT_EQ(target.GetDefaultViewingMode(), 2);
    EXPECT_EQ(target.GetCameraProducerLeft()->NearPlane.Get(), 5.0);
    // Assignment copies values between cameras and leaves each record with its own objects; shared
    // pointers would give one camera two owners.
    EXPECT_NE(target.GetCameraProducerLeft(), source.GetCameraProducerLeft());

    FbxCamera* model = FbxCamera::Create(mManager, "model");
    model->FarPlane.Set(77.0);
    EXPECT_FALSE(target.CopyProducerCamera(nullptr, model));
    EXPECT_FALSE(target.CopyProducerCamera("", model));
    EXPECT_FALSE(target.CopyProducerCamera("Producer Top", nullptr));
    // The switcher's name is valid as a default camera but is no target for a copy.
    EXPECT_FALSE(target.CopyProducerCamera("Camera Switcher", model));
    EXPECT_TRUE(target.CopyProducerCamera("Producer Top", model));
    EXPECT_EQ(target.GetCameraProducerTop()->FarPlane.Get(), 77.0);
    // Only the named camera changes: Top takes 77 while Bottom keeps its default far plane.
    EXPECT_EQ(target.GetCameraProducerBottom()->FarPlane.Get(), 10000.0);
}

TEST_F(FbxGlobalCameraSettingsTest, SwitcherNodesAreOwnedByTheRecord) {
    const int nodesBefore = FbxNode::ClassId.GetInstanceCount();
    {
        FbxGlobalCameraSettings settings(mManager, nullptr);
        // Each call adds one node that carries the new switcher. Nothing in the lambda releases
        // it; the record takes over the node when the switcher is set.
        auto makeSwitcher = [this]() {
            FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(mManager, "");
            FbxNode* node = FbxNode::CreateInManager(mManager, "Camera Switcher");
            node->SetNodeAttribute(switcher);
            return switcher;
        };
        FbxCameraSwitcher* first = makeSwitcher();
        settings.SetCameraSwitcher(first);
        // Seven camera nodes plus the switcher's node make eight.
        EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), nodesBefore + 8);
        settings.SetCameraSwitcher(first);  // the same switcher again keeps it alive
        EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), nodesBefore + 8);
        EXPECT_EQ(settings.GetCameraSwitcher(), first);
        FbxCameraSwitcher* second = makeSwitcher();
        settings.SetCameraSwitcher(second);
        // Making the second switcher raised the count to nine, so eight here shows that setting it
        // destroyed the first one's node. The pointer named first must not be used from here on.
        EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), nodesBefore + 8);
        EXPECT_EQ(settings.GetCameraSwitcher(), second);
        // Restoring defaults resets the camera views but keeps the switcher.
        settings.RestoreDefaultSettings();
        EXPECT_EQ(settings.GetCameraSwitcher(), second);
    }
    EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), nodesBefore);
}

}  // namespace
}  // namespace orvan
