/*
 * Tests the settings of a character and the static table of parameter rows that points at them.
 * Settings are compared line by line with a golden text dump, first for a character that fills the
 * class-level defaults and then for one that reads them. The table tests go through the rows by
 * number and by key and check that the properties a row names exist on a real character. Failed
 * lookups must leave their output arguments as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/character.h"
#include "nodes/tests/property_dump.h"
#include "scene/manager.h"

namespace orvan {
namespace {

// Each test gets a new manager, so the first character it creates is also the first in that
// manager.
class CharacterPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { mManager = FbxManager::Create(); }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
};

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    // std::getline gives no extra empty line after a final newline, so that newline does not
    // change the number of lines compared.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(CharacterPropertiesTest, SettingsAreCreatedInOrderWithTheirDefaultsFlagsAndLabels) {
    const std::string golden = testing::ReadGolden("character_properties.txt");
    // Stops here when the golden text can't be read, instead of reporting a mismatch for each
    // property.
    ASSERT_FALSE(golden.empty());
    // The first character fills the class-level page, the second reads its
    // defaults from there: both must show the same list, labels added once.
    FbxCharacter* first = FbxCharacter::Create(mManager, "first");
    FbxCharacter* second = FbxCharacter::Create(mManager, "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (FbxCharacter* character : {first, second}) {
        SCOPED_TRACE(character->GetName());
        const std::vector<std::string> dump = Lines(testing::DumpProperties(*character));
        const std::vector<std::string> expected = Lines(golden);
        // 239 settings plus 201 links make the 440 properties of a character.
        ASSERT_EQ(expected.size(), 239u);
        // The 201 link properties follow the settings.
        ASSERT_EQ(dump.size(), expected.size() + kFbxCharacterNodeIdCount);
        // Compares the settings alone; the link properties behind them have no lines in the golden
        // text.
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(dump[i], expected[i]) << "property " << i;
        EXPECT_EQ(character->GetConstraintType(), FbxConstraint::eCharacter);
    }
    EXPECT_EQ(first->ScaleCompensationMode.Get(), FbxCharacterOffAutoUserMode::eAuto);
    EXPECT_EQ(first->AnkleStabilizationDampingMode.Get(), FbxCharacterOffAutoUserMode::eOff);
    EXPECT_EQ(first->AnkleStabilizationTimeMode.Get(), FbxCharacterAutoUserMode::eAuto);
    // The default is shared through the class-level page, so a value set on one character must be
    // stored on that character. The first one still reads eSpread below.
    EXPECT_TRUE(second->HandFingerContactMode.Set(FbxCharacterFingerContactMode::eStickyAndSpread));
    EXPECT_EQ(second->HandFingerContactMode.Get(), FbxCharacterFingerContactMode::eStickyAndSpread);
    EXPECT_EQ(first->HandFingerContactMode.Get(), FbxCharacterFingerContactMode::eSpread);
}

TEST_F(CharacterPropertiesTest, EveryParameterRowNamesSettingsTheCharacterHas) {
    FbxCharacter* character = FbxCharacter::Create(mManager, "c");
    ASSERT_NE(character, nullptr);
    // Rows run from 0 to 198. The loop asks for the count again, so this line pins the size of the
    // table.
    ASSERT_EQ(FbxCharacter::GetCharacterPropertyCount(), 199);
    for (int row = 0; row < FbxCharacter::GetCharacterPropertyCount(); ++row) {
        SCOPED_TRACE(row);
        const char *value = nullptr, *mode = nullptr, *key = nullptr, *keyMode = nullptr;
        FbxCharacterPropertyUnit unit = FbxCharacterPropertyUnit::eNone;
        int component = -1;
        // The outputs come first and the row number last. Names that don't apply come back as
        // empty strings, not null, which is why the checks below can look at the first character
        // directly.
        ASSERT_TRUE(FbxCharacter::GetCharacterPropertyInfo(value, mode, unit, component, key, keyMode, row));
        EXPECT_STREQ(mode, keyMode);
        // A row may lack the value property or the mode property, but not both, or its key would
        // lead nowhere.
        EXPECT_TRUE(*value || *mode) << key;
        if (*mode) {
            EXPECT_TRUE(character->FindProperty(mode).IsValid()) << mode;
        }
        if (*value) {
            const FbxProperty property = character->FindProperty(value);
            ASSERT_TRUE(property.IsValid()) << value;
            // Only the two offsets are vectors, read one component at a time.
            EXPECT_EQ(property.GetType() == kFbxTypeVector, std::strstr(value, "TOffset") != nullptr)
                << value;
            // A component other than 0 makes sense for a vector alone, where 1 means y.
            EXPECT_TRUE(component == 0 || property.GetType() == kFbxTypeVector) << value;
        }
    }
}

TEST_F(CharacterPropertiesTest, ParameterLookupsByKeyAndByRow) {
    const char* value = "unset";
    const char* mode = "unset";
    FbxCharacterPropertyUnit unit = FbxCharacterPropertyUnit::eAngle;
    int component = -1;
    // The key ends in Y, the property does not: the row splits "HipsTOffsetY" into the vector
    // "HipsTOffset" and component 1. Its mode is empty, since no switch goes with it.
    ASSERT_TRUE(FbxCharacter::GetCharacterPropertyInfoByName(value, mode, unit, component, "HipsTOffsetY"));
    EXPECT_STREQ(value, "HipsTOffset");
    EXPECT_STREQ(mode, "");
    EXPECT_EQ(unit, FbxCharacterPropertyUnit::eLength);
    EXPECT_EQ(component, 1);

    // The key with the word twice is row 35; the plain word is no key at all.
    const FbxCharacterPropertyInfo* info =
        FbxCharacter::FindCharacterPropertyInfo("ReachActorLeftAnkleRotationRotation");
    // Checked before the pointer is used, because an unknown key gives null.
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mValueProperty, "ReachActorLeftAnkleRotation");
    const char* key = nullptr;
    const char* keyMode = nullptr;
    ASSERT_TRUE(FbxCharacter::GetCharacterPropertyInfo(value, mode, unit, component, key, keyMode, 35));
    EXPECT_STREQ(key, "ReachActorLeftAnkleRotationRotation");
    EXPECT_EQ(FbxCharacter::FindCharacterPropertyInfo("ReachActorLeftAnkleRotation"), nullptr);

    // "ShoulderCorrection" keys two rows; the key finds the first, row 176
    // is reachable by number only.
    ASSERT_TRUE(
        FbxCharacter::GetCharacterPropertyInfoByName(value, mode, unit, component, "ShoulderCorrection"));
    EXPECT_STREQ(value, "ShoulderCorrection");
    EXPECT_EQ(unit, FbxCharacterPropertyUnit::ePercent);
    // Row 176 has the same key but another property and another unit, so code that walks the rows
    // must not go back through the key to identify one.
    ASSERT_TRUE(FbxCharacter::GetCharacterPropertyInfo(value, mode, unit, component, key, keyMode, 176));
    EXPECT_STREQ(key, "ShoulderCorrection");
    EXPECT_STREQ(value, "RealisticShoulder");
    EXPECT_EQ(unit, FbxCharacterPropertyUnit::eReal);

    // A switch names its "Bool" as mode only; four name it as both.
    ASSERT_TRUE(FbxCharacter::GetCharacterPropertyInfoByName(value, mode, unit, component, "FloorContact"));
    EXPECT_STREQ(value, "FootFloorContact");
    EXPECT_STREQ(mode, "FootFloorContact");
    ASSERT_TRUE(FbxCharacter::GetCharacterPropertyInfoByName(value, mode, unit, component, "Mirror"));
    // A pure switch has no value property, so a caller must test for the empty string before
    // looking the property up.
    EXPECT_STREQ(value, "");
    EXPECT_STREQ(mode, "MirrorMode");
}

TEST_F(CharacterPropertiesTest, UnknownKeysAndRowsLeaveTheOutputsAlone) {
    // Each output starts with a value that no row would give, so a single write by a failed call
    // shows up in the checks at the end.
    const char* value = "v";
    const char* mode = "m";
    const char* key = "k";
    const char* keyMode = "km";
    FbxCharacterPropertyUnit unit = FbxCharacterPropertyUnit::eAngle;
    int component = 7;
    // 199 is the first row past the end.
    for (int row : {-1, 199, 1 << 30}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(FbxCharacter::GetCharacterPropertyInfo(value, mode, unit, component, key, keyMode, row));
    }
    // The first key differs from the real "HipsTOffsetY" just in the case of its first letter, so
    // keys are matched with case.
    for (const char* unknown : {"hipsTOffsetY", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(unknown ? unknown : "null");
        EXPECT_FALSE(FbxCharacter::GetCharacterPropertyInfoByName(value, mode, unit, component, unknown));
        EXPECT_EQ(FbxCharacter::FindCharacterPropertyInfo(unknown), nullptr);
    }
    EXPECT_STREQ(value, "v");
    EXPECT_STREQ(mode, "m");
    EXPECT_STREQ(key, "k");
    EXPECT_STREQ(keyMode, "km");
    EXPECT_EQ(unit, FbxCharacterPropertyUnit::eAngle);
    EXPECT_EQ(component, 7);
}

}  // namespace
}  // namespace orvan
