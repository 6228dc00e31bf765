/*
 * Checks the static tables behind FbxCharacter that give a node id its name, its version and its
 * place in a group. One test walks the groups and looks each entry up again by id and by name, so
 * the forward and reverse lookups must agree. The others pin a few known rows, the group limit of
 * the name search, and how the lookups behave on input outside the tables. The functions are
 * static and no manager is created, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "geometry/character.h"

namespace orvan {
namespace {

TEST(CharacterNodeIdTest, GroupsHoldEveryIdButTheReferenceExactlyOnce) {
    // Expected size of each group, by group number. The sizes add up to 200, one less than the 201
    // node ids, because the reference belongs to no group.
    const int kCounts[] = {15, 9, 9, 16, 1, 30, 30, 5, 12, 9, 30, 30, 4};
    int seen[kFbxCharacterNodeIdCount] = {};
    for (int group = 0; group < eFbxCharacterGroupCount; ++group) {
        SCOPED_TRACE(group);
        ASSERT_EQ(FbxCharacter::GetCharacterGroupCount(group), kCounts[group]);
        for (int index = 0; index < kCounts[group]; ++index) {
            const int id = FbxCharacter::GetCharacterGroupElementByIndex(group, index);
            // A hard assertion, because the id is used as an index into seen on the next line.
            ASSERT_TRUE(id >= 0 && id < kFbxCharacterNodeIdCount) << index;
            ++seen[id];
            // Each entry is found again, at its own place, by id and by name.
            const char* name = FbxCharacter::GetCharacterGroupNameByIndex(group, index);
            ASSERT_NE(name, nullptr);
            int foundGroup = -1, foundIndex = -1, foundId = -1;
            EXPECT_TRUE(FbxCharacter::FindCharacterGroupIndexByElement(id, foundGroup, foundIndex));
            // Packs both numbers into one comparison: group 8, index 11 gives 811. No group has
            // more than 30 entries, so two different places can't give the same number.
            EXPECT_EQ(foundGroup * 100 + foundIndex, group * 100 + index) << name;
            EXPECT_TRUE(FbxCharacter::GetCharacterNodeIdFromNodeName(name, foundId));
            EXPECT_EQ(foundId, id) << name;
            const int version = FbxCharacter::GetCharacterGroupVersionByIndex(group, index);
            EXPECT_TRUE(version == 4000 || version == 4500 || version == 4600) << name;
        }
    }
    // Id 67 is the reference and must stay at 0. A count of 2 would mean an id listed twice, a 0
    // elsewhere an id that no group holds.
    for (int id = 0; id < kFbxCharacterNodeIdCount; ++id) EXPECT_EQ(seen[id], id == 67 ? 0 : 1) << id;
}

TEST(CharacterNodeIdTest, NamesOrderAndVersionsOfTheTable) {
    // Entries 12 and 13 hold 93 and then 92, so the order inside a group is not id order and can't
    // be worked out from the ids.
    EXPECT_EQ(FbxCharacter::GetCharacterGroupElementByIndex(eFbxCharacterGroupRoll, 12), 93);
    EXPECT_EQ(FbxCharacter::GetCharacterGroupElementByIndex(eFbxCharacterGroupRoll, 13), 92);
    EXPECT_STREQ(FbxCharacter::GetCharacterGroupNameByIndex(eFbxCharacterGroupRoll, 14),
                 "RightForeArmRollEx");
    EXPECT_STREQ(FbxCharacter::GetCharacterGroupNameByIndex(eFbxCharacterGroupAuxiliary, 8),
                 "RightShoulderExtra");

    const struct {
        int id;
        const char* name;
        int version;
    } kCases[] = {{0, "Hips", 4000},
                  {67, "Reference", 4000},
                  {95, "RightForeArmRollEx", 4600},
                  {98, "LeftFingerBase", 4500},
                  {70, "HipsTranslation", 4000},
                  {200, "RightShoulderExtra", 4500},
                  {97, "RightHandFloorContact", 4000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const char* name = nullptr;
        int version = 0, id = -1;
        ASSERT_TRUE(FbxCharacter::GetCharacterNodeNameFromNodeId(c.id, name));
        EXPECT_STREQ(name, c.name);
        ASSERT_TRUE(FbxCharacter::GetCharacterNodeVersionFromNodeId(c.id, version));
        EXPECT_EQ(version, c.version);
        ASSERT_TRUE(FbxCharacter::GetCharacterNodeIdFromNodeName(c.name, id));
        EXPECT_EQ(id, c.id);
    }
}

TEST(CharacterNodeIdTest, LimitedNameSearchStopsAtTheGivenGroup) {
    // "Neck1" stands in group 9 at index 0. A limit of 9 still finds it, so the limit includes the
    // group it names; a limit of 2 stops too early and -1 searches nothing. A limit of 13, one
    // past the last group, still works, and without the flag the 2 is ignored.
    const struct {
        bool limit;
        int group;
        bool found;
    } kCases[] = {{true, 2, false}, {true, 9, true}, {false, 2, true}, {true, 13, true}, {true, -1, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.group);
        // The group goes in as the limit and comes out as the result, so it has to be set again
        // for each case. An index of -5 is no real place and shows whether the call wrote to it.
        int group = c.group, index = -5;
        EXPECT_EQ(FbxCharacter::FindCharacterGroupIndexByName("Neck1", c.limit, group, index), c.found);
        EXPECT_EQ(group, c.found ? 9 : c.group);
        EXPECT_EQ(index, c.found ? 0 : -5);
    }
    // The reference stands in no group.
    int group = 12, index = 3;
    EXPECT_FALSE(FbxCharacter::FindCharacterGroupIndexByName("Reference", false, group, index));
    EXPECT_FALSE(FbxCharacter::FindCharacterGroupIndexByElement(67, group, index));
    EXPECT_EQ(group * 100 + index, 1203);
}

TEST(CharacterNodeIdTest, OutsideTheTablesNothingIsFoundAndOutputsStay) {
    // Groups run from 0 to 12, so these are the nearest values outside on either side.
    for (int group : {-1, 13}) {
        SCOPED_TRACE(group);
        EXPECT_EQ(FbxCharacter::GetCharacterGroupCount(group), -1);
        EXPECT_EQ(FbxCharacter::GetCharacterGroupElementByIndex(group, 0), -1);
        EXPECT_EQ(FbxCharacter::GetCharacterGroupNameByIndex(group, 0), nullptr);
        EXPECT_EQ(FbxCharacter::GetCharacterGroupVersionByIndex(group, 0), -1);
    }
    // Index 1 is already outside the special group, which makes it a tight test of the upper
    // bound.
    for (int index : {-1, 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(FbxCharacter::GetCharacterGroupElementByIndex(eFbxCharacterGroupSpecial, index), -1);
        EXPECT_EQ(FbxCharacter::GetCharacterGroupNameByIndex(eFbxCharacterGroupSpecial, index), nullptr);
        EXPECT_EQ(FbxCharacter::GetCharacterGroupVersionByIndex(eFbxCharacterGroupSpecial, index), -1);
    }
    const char* name = "kept";
    int version = 1, id = 2, group = 3, index = 4;
    // 201 is the first id past the table; the very large one would reach far outside it if the
    // range were not checked before the access.
    for (int bad : {201, -1, 1 << 30}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FbxCharacter::GetCharacterNodeNameFromNodeId(bad, name));
        EXPECT_FALSE(FbxCharacter::GetCharacterNodeVersionFromNodeId(bad, version));
        EXPECT_FALSE(FbxCharacter::FindCharacterGroupIndexByElement(bad, group, index));
    }
    // Names must match exactly: a lower-case first letter or a trailing space is enough to miss,
    // and an empty or null name is simply not found.
    for (const char* bad : {"hips", "", "Hips ", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(bad ? bad : "null");
        EXPECT_FALSE(FbxCharacter::GetCharacterNodeIdFromNodeName(bad, id));
        EXPECT_FALSE(FbxCharacter::FindCharacterGroupIndexByName(bad, false, group, index));
    }
    EXPECT_STREQ(name, "kept");
    // The four starting values 1, 2, 3 and 4 read as 1234 when none of the failed calls has
    // written to its output.
    EXPECT_EQ(version * 1000 + id * 100 + group * 10 + index, 1234);
}

}  // namespace
}  // namespace orvan
