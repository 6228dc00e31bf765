/*
 * Checks a character's control set, which holds links, effectors and auxiliary effectors in
 * numbered slots, and its exchange with a plug object that carries the same data as properties.
 * Filling a slot also records an entry on the node, so most slot tests look at both sides: what
 * the set returns and which entries the node has. A plug fills the set when it is connected to the
 * character, or through FromPlug, and ToPlug writes the set back out. Both directions replace what
 * the target held before. Names, ids, limits and failed allocations are covered as well.
 */
#include "geometry/control_set.h"

#include <gtest/gtest.h>

#include <string>

#include "geometry/character.h"
#include "geometry/control_set_plug.h"
#include "geometry/tests/allocation_sweep.h"
#include "geometry/tests/character_entries.h"
#include "nodes/node.h"
#include "nodes/tests/property_dump.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// The control set is reached through the character that owns it, so both nodes and the character
// come from one manager and end with it.
class ControlSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        // A fatal failure in SetUp keeps the test body from running, so the tests use the
        // character and the two nodes without checking them again.
        ASSERT_NE(mManager, nullptr);
        mCharacter = FbxCharacter::Create(mManager, "character");
        ASSERT_NE(mCharacter, nullptr);
        mNode = FbxNode::CreateInManager(mManager, "node");
        mOther = FbxNode::CreateInManager(mManager, "other");
        ASSERT_TRUE(mNode && mOther);
    }
    void TearDown() override { mManager->Destroy(); }

    // Returns a reference, so the tests change the character's own set and not a copy.
    FbxControlSet& Set() { return mCharacter->GetControlSet(); }

    // The node's entries for this character as text, each "kind:id:index". Kind 1 is a link, 2 an
    // effector and 3 an auxiliary effector; an empty string means that no slot refers to the node.
    std::string Entries(const FbxNode* node) const { return testing::CharacterEntries(node, mCharacter); }

    FbxManager* mManager = nullptr;
    FbxCharacter* mCharacter = nullptr;
    FbxNode* mNode = nullptr;
    FbxNode* mOther = nullptr;
};

// Leaves all fields but the node at their defaults, which are shown with no active flags.
FbxEffector EffectorOf(FbxNode* node) {
    FbxEffector effector;
    effector.mNode = node;
    return effector;
}

TEST_F(ControlSetTest, ANewControlSetHasNoNodes) {
    EXPECT_TRUE(Set().GetUseAxis());
    EXPECT_EQ(Set().GetType(), FbxControlSet::eNone);
    EXPECT_FALSE(Set().GetLockXForm());
    EXPECT_FALSE(Set().GetLockPick());
    for (unsigned int id = 0; id < kFbxEffectorCount; ++id) {
        SCOPED_TRACE(id);
        // The output pointer may be null: the call then only tells whether the slot is filled.
        EXPECT_FALSE(Set().GetEffector(id, nullptr));
        EXPECT_FALSE(Set().GetEffectorAux(id, nullptr, 1));
    }
    EXPECT_FALSE(Set().GetControlSetLink(0, nullptr));
}

TEST_F(ControlSetTest, AnEffectorSetWithoutNodeIsReset) {
    FbxEffector effector = EffectorOf(mNode);
    effector.mShow = false;
    effector.mTActive = effector.mCandidateRActive = true;
    ASSERT_TRUE(Set().SetEffector(5, effector));
    // Storing the effector also wrote an entry on the node; the index is 0 for effectors.
    EXPECT_EQ(Entries(mNode), "2:5:0");
    FbxEffector out;
    ASSERT_TRUE(Set().GetEffector(5, &out));
    EXPECT_EQ(out.mNode, mNode);
    EXPECT_FALSE(out.mShow);
    EXPECT_TRUE(out.mTActive && out.mCandidateRActive);

    // An effector without a node empties the slot and still answers true. The node loses its entry
    // in the same call, so no stale reference to the slot remains.
    ASSERT_TRUE(Set().SetEffector(5, FbxEffector()));
    EXPECT_FALSE(Set().GetEffector(5, &out));
    EXPECT_EQ(Entries(mNode), "");
    // The slot went back to the plain defaults, as the next node shows.
    effector.mShow = true;
    ASSERT_TRUE(Set().SetEffector(5, EffectorOf(mOther)));
    ASSERT_TRUE(Set().GetEffector(5, &out));
    // The slot held mShow as false for the first node, so true here shows that nothing of the old
    // contents came through.
    EXPECT_TRUE(out.mShow);
    EXPECT_FALSE(out.mTActive || out.mRActive || out.mCandidateTActive || out.mCandidateRActive);
}

TEST_F(ControlSetTest, AuxiliarySlotsRunFromOneToFourteen) {
    // The values on either side of the valid range 1 to 14. Slot 0 is refused and does not stand
    // for the effector itself.
    for (unsigned int slot : {0u, 15u}) {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(Set().SetEffectorAux(3, mNode, slot));
        EXPECT_FALSE(Set().GetEffectorAux(3, nullptr, slot));
    }
    // Effector ids end at 43, so 44 is the first one refused; the -1 below becomes the largest
    // unsigned value and is refused too.
    EXPECT_FALSE(Set().SetEffectorAux(44, mNode, 1));
    EXPECT_FALSE(Set().SetEffectorAux(static_cast<unsigned int>(-1), mNode, 1));
    EXPECT_EQ(Entries(mNode), "");

    ASSERT_TRUE(Set().SetEffectorAux(3, mNode, 14));
    // Slots count from 1 but the entry's index counts from 0, so slot 14 appears as 13.
    EXPECT_EQ(Entries(mNode), "3:3:13");
    FbxNode* out = nullptr;
    ASSERT_TRUE(Set().GetEffectorAux(3, &out, 14));
    EXPECT_EQ(out, mNode);
    // Replacing a node moves the entry: the old node loses it and the new one gains it.
    ASSERT_TRUE(Set().SetEffectorAux(3, mOther, 14));
    EXPECT_EQ(Entries(mNode), "");
    EXPECT_EQ(Entries(mOther), "3:3:13");
    // Null empties an auxiliary slot and counts as success.
    ASSERT_TRUE(Set().SetEffectorAux(3, nullptr, 14));
    EXPECT_EQ(Entries(mOther), "");
    EXPECT_FALSE(Set().GetEffectorAux(3, &out, 14));
}

TEST_F(ControlSetTest, LinksOutsideTheTableAndEmptyLinks) {
    FbxControlSetLink link;
    link.mNode = mNode;
    link.mName = "rig";
    // Link ids run from 0 to 200, so 201 is the first one outside.
    for (unsigned int id : {201u, static_cast<unsigned int>(-1)}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Set().SetControlSetLink(id, link));
        EXPECT_FALSE(Set().GetControlSetLink(id, &link));
    }
    EXPECT_FALSE(Set().SetEffector(44, EffectorOf(mNode)));
    EXPECT_FALSE(Set().GetEffector(44, nullptr));
    // The refused calls were given a real node, so this shows that the id is checked before
    // anything is recorded on the node.
    EXPECT_EQ(Entries(mNode), "");

    ASSERT_TRUE(Set().SetControlSetLink(200, link));
    EXPECT_EQ(Entries(mNode), "1:200:0");
    // A link with neither node nor name empties the slot and answers true.
    ASSERT_TRUE(Set().SetControlSetLink(200, FbxControlSetLink()));
    EXPECT_FALSE(Set().GetControlSetLink(200, nullptr));
    EXPECT_EQ(Entries(mNode), "");
}

TEST_F(ControlSetTest, ResetKeepsLinksThatHaveOnlyAName) {
    FbxControlSetLink named;
    named.mName = "name only";
    FbxControlSetLink linked;
    linked.mNode = mNode;
    linked.mName = "with node";
    // A name alone makes a link count as held, so a true answer from GetControlSetLink does not
    // promise a node.
    ASSERT_TRUE(Set().SetControlSetLink(1, named));
    ASSERT_TRUE(Set().SetControlSetLink(2, linked));
    ASSERT_TRUE(Set().SetEffector(0, EffectorOf(mNode)));
    ASSERT_TRUE(Set().SetEffectorAux(0, mNode, 1));
    Set().SetType(FbxControlSet::eFkIk);
    Set().SetUseAxis(false);
    Set().SetLockXForm(true);
    Set().SetLockPick(true);

    Set().Reset();
    FbxControlSetLink out;
    ASSERT_TRUE(Set().GetControlSetLink(1, &out));
    EXPECT_EQ(out.mName, FbxString("name only"));
    // A link with a node is cleared as a whole, its name included.
    EXPECT_FALSE(Set().GetControlSetLink(2, &out));
    EXPECT_FALSE(Set().GetEffector(0, nullptr));
    EXPECT_FALSE(Set().GetEffectorAux(0, nullptr, 1));
    EXPECT_EQ(Entries(mNode), "");
    EXPECT_EQ(Set().GetType(), FbxControlSet::eNone);
    // The axis setting does not return to the true of a new set: it was switched off above and
    // still reads false, while the type and both locks read as in a new set.
    EXPECT_FALSE(Set().GetUseAxis());
    EXPECT_FALSE(Set().GetLockXForm() || Set().GetLockPick());
}

TEST_F(ControlSetTest, ASlotKeepsNoNodeWhoseEntryCannotBeStored) {
    const struct {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so one loop can run the
        // same steps for all three kinds of slot.
        bool (*set)(FbxControlSet&, FbxNode*);
        bool (*holds)(const FbxControlSet&);
    } kCases[] = {
        {"link",
         [](FbxControlSet& s, FbxNode* n) {
             FbxControlSetLink link;
             link.mNode = n;
             return s.SetControlSetLink(8, link);
         },
         [](const FbxControlSet& s) { return s.GetControlSetLink(8, nullptr); }},
        {"effector", [](FbxControlSet& s, FbxNode* n) { return s.SetEffector(8, EffectorOf(n)); },
         [](const FbxControlSet& s) { return s.GetEffector(8, nullptr); }},
        {"auxiliary", [](FbxControlSet& s, FbxNode* n) { return s.SetEffectorAux(8, n, 4); },
         [](const FbxControlSet& s) { return s.GetEffectorAux(8, nullptr, 4); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case takes a new node without entries, so that storing its first entry has to
        // allocate.
        FbxNode* node = FbxNode::CreateInManager(mManager, c.what);
        ASSERT_NE(node, nullptr);
        {
            // The block limits the counting allocator to the setter call; the checks after it and
            // the next node's creation run without a planned failure.
            testing::CountingAllocator counter;
            counter.FailAt(1);  // the node's first entry
            EXPECT_FALSE(c.set(Set(), node));
            // Proves that the planned failure really happened. Without this, a setter that refused
            // for some other reason would pass.
            EXPECT_TRUE(counter.Injected());
        }
        // Both sides must agree after the failure: the slot is empty and the node has no entry, so
        // neither refers to the other.
        EXPECT_FALSE(c.holds(Set()));
        EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    }
}

TEST(ControlSetNamesTest, EffectorNamesAndIds) {
    EXPECT_STREQ(FbxControlSet::GetEffectorName(0), "HipsEffector");
    EXPECT_STREQ(FbxControlSet::GetEffectorName(10), "ChestEndEffector");
    EXPECT_STREQ(FbxControlSet::GetEffectorName(43), "RightFootExtraFingerEffector");
    EXPECT_EQ(FbxControlSet::GetEffectorName(44), nullptr);
    // Going from id to name and back for every id also proves that the names are unique, as a
    // shared name could lead back to only one of its ids.
    for (unsigned int id = 0; id < kFbxEffectorCount; ++id)
        EXPECT_EQ(FbxControlSet::GetEffectorIdFromName(FbxControlSet::GetEffectorName(id)),
                  static_cast<int>(id));
    // The name of id 10 in lower case: the match is case-sensitive, and unknown, empty and null
    // names all give -1.
    EXPECT_EQ(FbxControlSet::GetEffectorIdFromName("chestendeffector"), -1);
    EXPECT_EQ(FbxControlSet::GetEffectorIdFromName(""), -1);
    EXPECT_EQ(FbxControlSet::GetEffectorIdFromName(nullptr), -1);
}

TEST_F(ControlSetTest, APlugCarriesLinksAndEffectorsAsTaggedProperties) {
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(mManager, "plug");
    ASSERT_NE(plug, nullptr);
    // Three properties of its own, 181 for links and 44 for effectors make 228. There are fewer
    // link properties than the 201 link ids, and the names checked below are among those left out.
    EXPECT_EQ(plug->GetPropertyCount(), 3 + 181 + 44);
    EXPECT_EQ(plug->GetLinkPropertyCount(), 181);
    EXPECT_EQ(plug->GetEffectorPropertyCount(), 44);
    EXPECT_EQ(testing::TypeFlags(*plug), "ControlSetPlug");
    const std::string dump = testing::DumpProperties(*plug);
    // Cutting the dump at the first "Hips|" leaves just the plug's own three properties, which
    // must therefore be created before the link properties.
    EXPECT_EQ(dump.substr(0, dump.find("Hips|")),
              "UseAxis|Bool|1|1|\nControlSetType|Enum|0|1|Node;FK IK;IK Only\nCharacter|object|-|1|\n");
    for (const char* absent :
         {"HipsTranslation", "Props0", "Props4", "GameModeParentLeftHipRoll", "GameModeParentRightElbowRoll",
          "LeftHandFloorContact", "RightHandFloorContact"}) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(plug->FindProperty(absent).IsValid());
    }
    // The tag is 1000 plus the slot's id: Reference is link 67 and has 1067. Links and effectors
    // use the same base, so Hips and HipsEffector both have 1000 and a tag alone does not tell
    // which kind a property is.
    const struct {
        const char* name;
        int tag;
    } kTags[] = {{"Hips", 1000},
                 {"Reference", 1067},
                 {"LeftFloorContact", 1068},
                 {"RightShoulderExtra", 1200},
                 {"HipsEffector", 1000},
                 {"RightFootExtraFingerEffector", 1043}};
    for (const auto& c : kTags) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plug->FindProperty(c.name).GetUserTag(), c.tag);
    }
    EXPECT_EQ(plug->GetLinkProperty(0).GetUserTag(), 1000);
    EXPECT_STREQ(plug->GetEffectorProperty(43).GetNameAsText(), "RightFootExtraFingerEffector");
    EXPECT_FALSE(plug->GetEffectorProperty(44).IsValid());
    EXPECT_FALSE(plug->GetLinkProperty(-1).IsValid());
}

TEST_F(ControlSetTest, AConnectedPlugFillsTheCharactersControlSet) {
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(mManager, "plug");
    FbxNode* hips = FbxNode::CreateInManager(mManager, "hips");
    ASSERT_TRUE(plug && hips);
    ASSERT_TRUE(plug->FindProperty("Hips").ConnectSrcObject(hips));
    FbxProperty ankle = plug->FindProperty("LeftAnkleEffector");
    // The order of connection decides the roles: the first source becomes the effector's node and
    // the second goes to auxiliary slot 1.
    ASSERT_TRUE(ankle.ConnectSrcObject(mNode));
    ASSERT_TRUE(ankle.ConnectSrcObject(mOther));
    ASSERT_TRUE(plug->ControlSetType.Set(FbxControlSet::eFkIk));
    ASSERT_TRUE(plug->UseAxis.Set(false));
    // Whatever the control set held before is replaced.
    FbxControlSetLink stale;
    stale.mNode = hips;
    ASSERT_TRUE(Set().SetControlSetLink(9, stale));

    // This connection is what fills the control set, as no FromPlug call is made here. The plug's
    // sources, type and axis setting are therefore put in place before it.
    ASSERT_TRUE(mCharacter->GetRootProperty().ConnectSrcObject(plug));
    EXPECT_EQ(mCharacter->GetInputType(), FbxCharacterInputType::eControlSetPlug);
    // The plug was connected to the root property, yet it is found as a source of the ControlSet
    // property.
    EXPECT_EQ(mCharacter->ControlSet.GetSrcObject(0), plug);
    EXPECT_EQ(Set().GetType(), FbxControlSet::eFkIk);
    EXPECT_FALSE(Set().GetUseAxis());
    FbxControlSetLink link;
    ASSERT_TRUE(Set().GetControlSetLink(0, &link));
    EXPECT_EQ(link.mNode, hips);
    EXPECT_FALSE(Set().GetControlSetLink(9, nullptr));
    FbxEffector effector;
    ASSERT_TRUE(Set().GetEffector(1, &effector));
    EXPECT_EQ(effector.mNode, mNode);
    // The plug supplies only the node here, so the effector's other fields read as their defaults.
    EXPECT_TRUE(effector.mShow);
    EXPECT_FALSE(effector.mTActive || effector.mRActive || effector.mCandidateTActive ||
                 effector.mCandidateRActive);
    FbxNode* aux = nullptr;
    ASSERT_TRUE(Set().GetEffectorAux(1, &aux, 1));
    EXPECT_EQ(aux, mOther);
    // The stale link 9 had also used this node. Its entry is gone, and only the one for link 0
    // remains.
    EXPECT_EQ(Entries(hips), "1:0:0");
    EXPECT_EQ(Entries(mOther), "3:1:0");
}

TEST_F(ControlSetTest, ToPlugWritesNodesAsSourcesInSlotOrder) {
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(mManager, "plug");
    FbxNode* third = FbxNode::CreateInManager(mManager, "third");
    ASSERT_TRUE(plug && third);
    ASSERT_TRUE(plug->FindProperty("Head").ConnectSrcObject(third));  // stale, replaced
    FbxControlSetLink link;
    link.mNode = mNode;
    ASSERT_TRUE(Set().SetControlSetLink(67, link));
    ASSERT_TRUE(Set().SetEffector(15, EffectorOf(mNode)));
    // Slot 9 is filled before slot 2 on purpose, so that the order of filling differs from the
    // order of the slots.
    ASSERT_TRUE(Set().SetEffectorAux(15, third, 9));
    ASSERT_TRUE(Set().SetEffectorAux(15, mOther, 2));
    // An effector without node but with an auxiliary node.
    ASSERT_TRUE(Set().SetEffectorAux(16, third, 1));
    Set().SetType(FbxControlSet::eIkOnly);

    Set().ToPlug(plug);
    EXPECT_EQ(plug->ControlSetType.Get(), FbxControlSet::eIkOnly);
    // The set has no Head link, so writing it out removes the source that the plug had there.
    EXPECT_EQ(plug->FindProperty("Head").GetSrcObjectCount(), 0);
    EXPECT_EQ(plug->FindProperty("Reference").GetSrcObject(0), mNode);
    const FbxProperty head = plug->FindProperty("HeadEffector");
    // The effector's node comes first, then the auxiliary nodes by rising slot: mOther from slot
    // 2, then third from slot 9. The empty slots between them leave no gap.
    ASSERT_EQ(head.GetSrcObjectCount(), 3);
    EXPECT_EQ(head.GetSrcObject(0), mNode);
    EXPECT_EQ(head.GetSrcObject(1), mOther);
    EXPECT_EQ(head.GetSrcObject(2), third);

    // Read back, the lone auxiliary node becomes the effector itself.
    FbxCharacter* reader = FbxCharacter::Create(mManager, "reader");
    ASSERT_NE(reader, nullptr);
    reader->GetControlSet().FromPlug(plug);
    FbxEffector effector;
    ASSERT_TRUE(reader->GetControlSet().GetEffector(16, &effector));
    EXPECT_EQ(effector.mNode, third);
    EXPECT_FALSE(reader->GetControlSet().GetEffectorAux(16, nullptr, 1));
    FbxNode* aux = nullptr;
    // Slot numbers do not survive the trip. The sources are packed, so mOther moves from slot 2 to
    // 1 and third from slot 9 to 2.
    ASSERT_TRUE(reader->GetControlSet().GetEffectorAux(15, &aux, 2));
    EXPECT_EQ(aux, third);
    // Null plugs change nothing.
    Set().ToPlug(nullptr);
    Set().FromPlug(nullptr);
    EXPECT_EQ(Set().GetType(), FbxControlSet::eIkOnly);
}

// Every 13th allocation of a plug's creation fails in turn: a whole plug or
// none.
TEST(ControlSetPlugAllocationTest, APlugIsWholeOrNotMade) {
    // The sweep starts at allocation 1 and advances by 13. It supplies the manager itself, so this
    // test needs no fixture.
    testing::SweepAllocations(
        1, 13, [](FbxManager* manager) { return FbxControlSetPlug::Create(manager, "plug"); },
        [](FbxManager*, FbxControlSetPlug* plug) {
            // 181 links and 44 effectors make 225. The plug is used without a null check, so this
            // callback relies on being given one that was made.
            EXPECT_EQ(plug->GetLinkPropertyCount() + plug->GetEffectorPropertyCount(), 225);
        });
}

}  // namespace
}  // namespace orvan
