// FBX 6 constraint blocks: characters with their flags and link blocks,
// parent-child offsets, and the options that choose what is written.
#include <string>
#include <vector>

#include "core/vector.h"
#include "geometry/character.h"
#include "geometry/constraint_parent.h"
#include "geometry/constraint_position.h"
#include "nodes/node.h"
#include "testing/character_pose_scene.h"
#include "writers/fbx6/tests/blocks_test_fixture.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

class Fbx6Constraints : public testing::Fbx6BlocksTest {};

const std::vector<std::string> kCharacterBlock = {
    "Type",        "MultiLayer",     "Properties60",    "CHARACTERIZE", "LOCK_XFORM", "LOCK_PICK",
    "REFERENCE",   "LEFT_FLOOR",     "RIGHT_FLOOR",     "LEFT_HANDFLOOR", "RIGHT_HANDFLOOR", "BASE",
    "AUXILIARY",   "SPINE",          "NECK",            "ROLL",         "SPECIAL",    "LEFTHAND",
    "RIGHTHAND",   "LEFTFOOT",       "RIGHTFOOT",       "PROPS"};

TEST_F(Fbx6Constraints, ACharacterWritesItsFlagsAndSixteenBlocks) {
    FbxCharacter* character = FbxCharacter::Create(mScene, "Hero");
    ASSERT_NE(character, nullptr);
    character->LockXForm.Set(true);
    const Records records = Write([&](FbxWriterFbx6Impl& w) { w.WriteConstraints(mScene); });
    ASSERT_EQ(records.size(), 1u);
    const FbxBinaryRecord& block = records[0];
    EXPECT_EQ(block.name, "Constraint");
    EXPECT_EQ(Names(block), kCharacterBlock);
    // Not savable, so the flag is in the file only here.
    EXPECT_EQ(Property(block, "LockXForm"), "");
    EXPECT_EQ(Line(block, "LOCK_XFORM"), "LOCK_XFORM: I1");
    EXPECT_EQ(Line(block, "LOCK_PICK"), "LOCK_PICK: I0");
    for (size_t i = 6; i < block.children.size(); ++i) {
        EXPECT_TRUE(block.children[i].hasBlock) << block.children[i].name;
        EXPECT_TRUE(block.children[i].children.empty()) << block.children[i].name;
    }
}

TEST_F(Fbx6Constraints, AParentConstraintWritesItsFirstSourcesOffsets) {
    FbxConstraintParent* parent = FbxConstraintParent::Create(mScene, "Follow");
    FbxConstraintParent* alone = FbxConstraintParent::Create(mScene, "Alone");
    FbxNode* source = FbxNode::Create(mScene, "Target");
    ASSERT_TRUE(parent && alone && source);
    parent->AddConstraintSource(source);
    parent->SetTranslationOffset(source, FbxVector4(1.0, 2.0, 3.0, 1.0));
    const Records records = Write([&](FbxWriterFbx6Impl& w) { w.WriteConstraints(mScene); });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Names(records[0]), (std::vector<std::string>{"Type", "MultiLayer", "Properties60", "Version", "Offset"}));
    EXPECT_EQ(Line(records[0], "Version"), "Version: I101");
    EXPECT_EQ(Line(records[0], "Offset"), "Offset: D0 D0 D0 D1 D2 D3 D0 D0 D0");
    EXPECT_EQ(Names(records[1]), (std::vector<std::string>{"Type", "MultiLayer", "Properties60"}));
}

TEST_F(Fbx6Constraints, TheOptionsChooseCharactersAndOtherConstraints) {
    ASSERT_TRUE(FbxCharacter::Create(mScene, "Hero"));
    ASSERT_TRUE(FbxConstraintPosition::Create(mScene, "Pin"));
    const struct {
        bool constraints, characters;
        std::vector<std::string> written;
    } cases[] = {{false, true, {"Constraint::Hero"}},
                 {true, false, {"Constraint::Pin"}},
                 {true, true, {"Constraint::Hero", "Constraint::Pin"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.constraints) + std::to_string(c.characters));
        SetOption("Export|AdvOptGrp|Fbx|Constraint", c.constraints);
        SetOption("Export|AdvOptGrp|Fbx|Character", c.characters);
        std::vector<std::string> written;
        for (const FbxBinaryRecord& record :
             Write([&](FbxWriterFbx6Impl& w) { w.WriteConstraints(mScene); }))
            written.push_back(record.values.at(0).Text());
        EXPECT_EQ(written, c.written);
    }
}

TEST_F(Fbx6Constraints, TheFixtureCharacterFillsOnlyTheBlocksOfItsLinks) {
    testing::CharacterPoseScene s;
    ASSERT_TRUE(testing::MakeCharacterPoseScene(mManager, s));
    const Records records = Write([&](FbxWriterFbx6Impl& w) { w.WriteConstraints(s.scene); });
    // The pose scene's own character is not the scene's to write.
    ASSERT_EQ(records.size(), 1u);
    const FbxBinaryRecord& block = records[0];
    EXPECT_EQ(block.values.at(0).Text(), "Constraint::Hero");
    EXPECT_EQ(Names(block), kCharacterBlock);
    std::string dump;
    for (size_t i = 6; i < block.children.size(); ++i)
        for (const FbxBinaryRecord& link : block.children[i].children)
            dump += block.children[i].name + " " + link.name + " " + link.values.at(0).Text() + " " +
                    Line(link, "NAME") + " " + Line(link, "TOFFSETZ") + "\n";
    // Its three links are all of group 0; only a link's own name is written.
    EXPECT_EQ(dump,
              "BASE LINK Hips NAME: S\"HipsTemplate\" TOFFSETZ: D3\n"
              "BASE LINK Spine  TOFFSETZ: D0\n"
              "BASE LINK Head  TOFFSETZ: D0\n");
}

}  // namespace
}  // namespace orvan
