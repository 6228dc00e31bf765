/*
 * Tests how a character links nodes to its node ids and keeps that link in step in three places:
 * the character's own record, the connection on the link property, and an entry stored on the
 * node. The tests change a link from each side, through the setter, by connecting a property and
 * by destroying an object, and then check the other places. Copy, clone, reset and failed
 * allocations are covered too, along with the control set that the character owns. The roll tests
 * run in an animated scene and check the conversion of values and keys between versions.
 */
#include "geometry/character.h"

#include <gtest/gtest.h>

#include <string>

#include "geometry/control_set.h"
#include "geometry/control_set_plug.h"
#include "geometry/tests/allocation_sweep.h"
#include "geometry/tests/character_entries.h"
#include "nodes/node.h"
#include "nodes/tests/property_dump.h"
#include "object/clone_manager.h"
#include "scene/data_type_registry.h"
#include "scene/manager.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"
#include "geometry/character_pose.h"
#include "geometry/generic_node.h"
#include "testing/bare_allocation.h"

namespace orvan {
namespace {

// Holds one manager and one character that most tests work on. Tests that need a second character
// or a scene make their own.
class CharacterTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mCharacter = FbxCharacter::Create(mManager, "character");
        ASSERT_NE(mCharacter, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }
    // Makes a node in the manager and in no scene. The manager frees it if the test doesn't.
    FbxNode* Node(const char* name) { return FbxNode::CreateInManager(mManager, name); }

    // Reads the node's side of the links. An entry that names another character turns the whole
    // text into "foreign", so tests with two characters notice a mix-up.
    std::string Entries(const FbxNode* node) const { return testing::CharacterEntries(node, mCharacter); }

    FbxManager* mManager = nullptr;
    FbxCharacter* mCharacter = nullptr;
};

// Builds a link with default offsets. With a null node and no name it is the empty link, which
// clears an id when it is set.
FbxCharacterLink LinkTo(FbxNode* node, const char* name = "") {
    FbxCharacterLink link;
    link.mNode = node;
    link.mName = name;
    return link;
}

TEST_F(CharacterTest, ANewCharacterHasOneTaggedLinkPropertyPerNodeId) {
    // 239 settings and 201 links.
    EXPECT_EQ(mCharacter->GetPropertyCount(), 440);
    EXPECT_EQ(mCharacter->GetVersion(), 460);
    EXPECT_FALSE(mCharacter->IsLegacyVersion());
    EXPECT_EQ(testing::TypeFlags(*mCharacter), "Character");
    // After the 239 settings come the links, in node-id order.
    FbxProperty property = mCharacter->GetFirstProperty();
    // Skips the settings by count, so the property reached is the link for id 0. Stopping on an
    // invalid property lets the assertion below report a list that is too short.
    for (int i = 0; i < 239 && property.IsValid(); ++i) property = mCharacter->GetNextProperty(property);
    for (int id = 0; id < kFbxCharacterNodeIdCount; ++id) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(property.IsValid());
        const char* nodeName = nullptr;
        ASSERT_TRUE(FbxCharacter::GetCharacterNodeNameFromNodeId(id, nodeName));
        EXPECT_EQ(std::string(property.GetNameAsText()), std::string(nodeName) + "Link");
        // The tag is how a property leads back to its node id: 1000 for id 0, 1067 for the
        // reference. Code that changes the tags breaks linking by connection.
        EXPECT_EQ(property.GetUserTag(), 1000 + id);
        EXPECT_STREQ(property.GetPropertyDataType().GetName(), "object");
        // The record keeps a handle to its own link property, so setting a link needs no search by
        // name.
        EXPECT_EQ(mCharacter->GetCharacterLinkRecord(static_cast<unsigned int>(id))->mPropertyLink, property);
        property = mCharacter->GetNextProperty(property);
    }
    EXPECT_FALSE(property.IsValid());
    EXPECT_EQ(mCharacter->FindProperty("HipsLink").GetUserTag(), 1000);
    EXPECT_EQ(mCharacter->FindProperty("ReferenceLink").GetUserTag(), 1067);
    EXPECT_EQ(mCharacter->FindProperty("RightShoulderExtraLink").GetUserTag(), 1200);

    // The record for id 0 exists, but an empty one reads as no link.
    EXPECT_FALSE(mCharacter->GetCharacterLink(0));
    EXPECT_EQ(mCharacter->GetLinkedObject(), nullptr);
    EXPECT_EQ(mCharacter->GetInputType(), FbxCharacterInputType::eNone);
    EXPECT_EQ(mCharacter->GetControlSet().GetOwner(), mCharacter);
}

TEST_F(CharacterTest, SettingALinkMovesTheNodesEntry) {
    FbxNode* first = Node("first");
    FbxNode* second = Node("second");
    ASSERT_TRUE(first && second);
    // The handle is taken once and used across all the changes below, since changing a link
    // replaces the connection and not the property.
    FbxProperty hand = mCharacter->FindProperty("LeftHandLink");

    ASSERT_TRUE(mCharacter->SetCharacterLink(14, LinkTo(first)));
    // Reads as type 0 for a character link, node id 14, index 0.
    EXPECT_EQ(Entries(first), "0:14:0");
    EXPECT_EQ(hand.GetSrcObjectCount(), 1);
    EXPECT_EQ(hand.GetSrcObject(0), first);
    EXPECT_EQ(mCharacter->GetLinkedObject(), first);

    // Replacing a node takes four steps that must all happen: remove the old entry and the old
    // connection, then add the new ones. The checks on both nodes would show one left out.
    ASSERT_TRUE(mCharacter->SetCharacterLink(14, LinkTo(second)));
    EXPECT_EQ(Entries(first), "");
    EXPECT_EQ(Entries(second), "0:14:0");
    EXPECT_EQ(hand.GetSrcObjectCount(), 1);
    EXPECT_EQ(hand.GetSrcObject(0), second);
    FbxCharacterLink out;
    ASSERT_TRUE(mCharacter->GetCharacterLink(14, &out));
    EXPECT_EQ(out.mNode, second);

    // Setting the empty link clears the id, and the getter then reports that nothing is there.
    ASSERT_TRUE(mCharacter->SetCharacterLink(14, LinkTo(nullptr)));
    EXPECT_EQ(Entries(second), "");
    EXPECT_EQ(hand.GetSrcObjectCount(), 0);
    EXPECT_FALSE(mCharacter->GetCharacterLink(14, &out));
    // A name alone is a link.
    ASSERT_TRUE(mCharacter->SetCharacterLink(14, LinkTo(nullptr, "template")));
    // The output may be null when the caller just wants to know whether a link is set.
    EXPECT_TRUE(mCharacter->GetCharacterLink(14, nullptr));
}

TEST_F(CharacterTest, IdsOutsideTheTableChangeNothing) {
    FbxNode* node = Node("node");
    ASSERT_NE(node, nullptr);
    FbxCharacterLink out = LinkTo(nullptr, "kept");
    // 201 is the first id past the table, -1 turns into the largest unsigned value, and 1000 is
    // the tag of id 0, which must not be taken for an id.
    for (unsigned int id : {201u, static_cast<unsigned int>(-1), 1000u}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(mCharacter->SetCharacterLink(id, LinkTo(node)));
        EXPECT_FALSE(mCharacter->GetCharacterLink(id, &out));
        EXPECT_EQ(mCharacter->GetCharacterLinkRecord(id), nullptr);
    }
    // A refused link must not leave an entry on the node that was passed in.
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    EXPECT_EQ(out.mName, FbxString("kept"));
}

TEST_F(CharacterTest, ConnectingANodeToALinkPropertyLinksItAndDisconnectingKeepsTheRest) {
    FbxNode* foot = Node("foot");
    ASSERT_NE(foot, nullptr);
    FbxCharacterLink named = LinkTo(nullptr, "LeftFoot template");
    // These extra fields are set before the node arrives, so the test can see that connecting and
    // disconnecting touch the node alone.
    named.mOffsetT = FbxVector4(1, 2, 3, 1);
    named.mHasRotationSpace = true;
    ASSERT_TRUE(mCharacter->SetCharacterLink(3, named));

    FbxProperty link = mCharacter->FindProperty("LeftFootLink");
    // Goes through the property and not the setter. The character turns the property's tag, 1003,
    // into node id 3 and fills the record and the node's entry itself.
    ASSERT_TRUE(link.ConnectSrcObject(foot));
    FbxCharacterLink out;
    ASSERT_TRUE(mCharacter->GetCharacterLink(3, &out));
    EXPECT_EQ(out.mNode, foot);
    EXPECT_EQ(out.mName, FbxString("LeftFoot template"));
    EXPECT_EQ(Entries(foot), "0:3:0");

    // Takes away the node and its entry. The name, the offset and the rotation flag stay, so the
    // link still counts as set.
    ASSERT_TRUE(link.DisconnectSrcObject(foot));
    ASSERT_TRUE(mCharacter->GetCharacterLink(3, &out));
    EXPECT_EQ(out.mNode, nullptr);
    EXPECT_EQ(out.mName, FbxString("LeftFoot template"));
    EXPECT_EQ(out.mOffsetT[1], 2.0);
    EXPECT_TRUE(out.mHasRotationSpace);
    EXPECT_EQ(Entries(foot), "");

    // A property without a node-id tag links nothing.
    ASSERT_TRUE(mCharacter->Actor.ConnectSrcObject(foot));
    EXPECT_EQ(Entries(foot), "");
}

TEST_F(CharacterTest, ASecondConnectionOfOneSourceIsRefused) {
    FbxObject* source = FbxObject::Create(mManager, "source");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(mCharacter->GetRootProperty().ConnectSrcObject(source));
    // The refusal keeps the count at 1, so a single disconnect is enough to remove the source.
    EXPECT_FALSE(mCharacter->GetRootProperty().ConnectSrcObject(source));
    EXPECT_EQ(mCharacter->GetRootProperty().GetSrcObjectCount(), 1);
}

TEST_F(CharacterTest, InputComesFromACharacterOrAPlugOnly) {
    FbxCharacter* other = FbxCharacter::Create(mManager, "other");
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(mManager, "plug");
    FbxNode* node = Node("node");
    ASSERT_TRUE(other && plug && node);
    // Type 1 wants a character and type 2 a plug. The cases cover a null object, the wrong kind of
    // object for the type, and types that take no input at all.
    const struct {
        int type;
        FbxObject* object;
    } kIgnored[] = {{1, nullptr}, {2, nullptr}, {0, other}, {3, plug},
                    {4, other},   {1, plug},    {2, other}, {1, node}};
    for (const auto& c : kIgnored) {
        SCOPED_TRACE(c.type);
        mCharacter->SetInput(c.type, c.object);
        EXPECT_EQ(mCharacter->GetInputType(), FbxCharacterInputType::eNone);
        // The type and the object must agree: an ignored call leaves both of them empty.
        EXPECT_EQ(mCharacter->GetSourceObject(), nullptr);
    }
    mCharacter->SetInput(1, other);
    EXPECT_EQ(mCharacter->GetInputType(), FbxCharacterInputType::eCharacter);
    EXPECT_EQ(mCharacter->Character.GetSrcObject(0), other);
    // Replaces the character by the plug without clearing the input first.
    mCharacter->SetInput(2, plug);
    EXPECT_EQ(mCharacter->GetInputType(), FbxCharacterInputType::eControlSetPlug);
    EXPECT_EQ(mCharacter->GetSourceObject(), plug);
    EXPECT_EQ(mCharacter->ControlSet.GetSrcObject(0), plug);
    // One source shows that the earlier character was removed when the plug came in, and not kept
    // beside it.
    EXPECT_EQ(mCharacter->SourceObject.GetSrcObjectCount(), 1);

    // Connected to the root, another character becomes the input too.
    ASSERT_TRUE(mCharacter->GetRootProperty().ConnectSrcObject(other));
    // The plug was the input until now, so the changed type shows that the connection alone is
    // enough to replace it.
    EXPECT_EQ(mCharacter->GetInputType(), FbxCharacterInputType::eCharacter);
}

TEST_F(CharacterTest, DestroyingANodeClearsEverySlotThatNamesIt) {
    FbxNode* node = Node("node");
    FbxNode* kept = Node("kept");
    ASSERT_TRUE(node && kept);
    FbxControlSet& controlSet = mCharacter->GetControlSet();
    ASSERT_TRUE(mCharacter->SetCharacterLink(0, LinkTo(node, "hips")));
    ASSERT_TRUE(mCharacter->SetCharacterLink(1, LinkTo(kept)));
    FbxControlSetLink link;
    link.mNode = node;
    link.mName = "rig";
    ASSERT_TRUE(controlSet.SetControlSetLink(5, link));
    FbxEffector effector;
    effector.mNode = node;
    ASSERT_TRUE(controlSet.SetEffector(2, effector));
    ASSERT_TRUE(controlSet.SetEffectorAux(7, node, 14));
    // One entry for each way to refer to a node: type 0 is a character link, 1 a control set link,
    // 2 an effector and 3 an auxiliary effector. The auxiliary was set with number 14 and is
    // stored with index 13, so that argument counts from 1 and the entry from 0.
    EXPECT_EQ(Entries(node), "0:0:0,1:5:0,2:2:0,3:7:13");

    // The node's entries tell the character which slots to clear. From here on the node pointer is
    // dead, and a slot that still held it would be read after the object is gone.
    node->Destroy();
    FbxCharacterLink out;
    ASSERT_TRUE(mCharacter->GetCharacterLink(0, &out));
    EXPECT_EQ(out.mNode, nullptr);
    EXPECT_EQ(out.mName, FbxString("hips"));
    FbxControlSetLink outLink;
    ASSERT_TRUE(controlSet.GetControlSetLink(5, &outLink));
    EXPECT_EQ(outLink.mNode, nullptr);
    // The effector held just a node, so without it the slot reads as unset, while the two links
    // above survive through their names.
    EXPECT_FALSE(controlSet.GetEffector(2, nullptr));
    EXPECT_FALSE(controlSet.GetEffectorAux(7, nullptr, 14));
    EXPECT_EQ(mCharacter->FindProperty("HipsLink").GetSrcObjectCount(), 0);
    ASSERT_TRUE(mCharacter->GetCharacterLink(1, &out));
    // The other node's link must not be touched by the clearing.
    EXPECT_EQ(out.mNode, kept);

    // The character going first takes its entries off the nodes it links.
    mCharacter->Destroy();
    EXPECT_EQ(kept->GetCharacterLinkCount(), 0);
    // The node outlives the character and is destroyed afterwards. Its entries are gone by then,
    // so it has no reason to reach back to the dead character.
    kept->Destroy();
}

TEST_F(CharacterTest, ALinkKeepsNoNodeWhoseEntryCannotBeStored) {
    FbxNode* node = Node("node");
    ASSERT_NE(node, nullptr);
    // Built outside the counted block, so that making the link can't use up the allocation that is
    // meant to fail.
    const FbxCharacterLink link = LinkTo(node);
    {
        testing::CountingAllocator counter;
        counter.FailAt(1);  // the node's first entry
        EXPECT_FALSE(mCharacter->SetCharacterLink(2, link));
        // Confirms that the failure did take place; otherwise the call could have returned false
        // for some other reason.
        EXPECT_TRUE(counter.Injected());
    }
    EXPECT_FALSE(mCharacter->GetCharacterLink(2));
    // Reads the record directly, because the getter's false alone would not show a node pointer
    // left behind. Together with the next two checks it covers the record, the connection and the
    // node's entry, which must all be rolled back.
    EXPECT_EQ(mCharacter->GetCharacterLinkRecord(2)->mNode, nullptr);
    EXPECT_EQ(mCharacter->FindProperty("LeftLegLink").GetSrcObjectCount(), 0);
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
}

TEST_F(CharacterTest, ResetEmptiesTheNameAndEveryLink) {
    FbxNode* node = Node("node");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(mCharacter->SetCharacterLink(20, LinkTo(node, "head")));
    ASSERT_TRUE(mCharacter->GetControlSet().SetEffectorAux(0, node, 1));
    // Empties the links of the character and of its control set, and takes the entries off the
    // node, which itself stays alive.
    mCharacter->Reset();
    EXPECT_STREQ(mCharacter->GetName(), "");
    EXPECT_STREQ(mCharacter->GetInitialName(), "");
    EXPECT_FALSE(mCharacter->GetCharacterLink(20));
    EXPECT_FALSE(mCharacter->GetControlSet().GetEffectorAux(0, nullptr, 1));
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    // Reset clears what the link properties hold but keeps the properties, so handles and tags
    // remain usable.
    EXPECT_TRUE(mCharacter->FindProperty("HeadLink").IsValid());
}

TEST_F(CharacterTest, ACopyKeepsNamesWithoutNodes) {
    FbxCharacter* source = FbxCharacter::Create(mManager, "source");
    FbxNode* node = Node("node");
    ASSERT_TRUE(source && node);
    FbxCharacterLink link = LinkTo(node, "spine");
    link.mOffsetR = FbxVector4(0, 90, 0, 1);
    // The source gets a link of each kind to the same node, so the copy has to drop the node in
    // four places.
    ASSERT_TRUE(source->SetCharacterLink(9, link));
    source->LeftLegRoll.Set(12.0);
    FbxControlSet& from = source->GetControlSet();
    from.SetType(FbxControlSet::eIkOnly);
    from.SetLockPick(true);
    FbxControlSetLink named;
    named.mNode = node;
    named.mName = "rig spine";
    ASSERT_TRUE(from.SetControlSetLink(9, named));
    FbxEffector effector;
    effector.mNode = node;
    effector.mShow = false;
    ASSERT_TRUE(from.SetEffector(10, effector));
    ASSERT_TRUE(from.SetEffectorAux(10, node, 1));
    // An effector already set in the copy is reset when the source has one.
    ASSERT_TRUE(mCharacter->GetControlSet().SetEffector(10, effector));

    mCharacter->Copy(*source);
    FbxCharacterLink out;
    ASSERT_TRUE(mCharacter->GetCharacterLink(9, &out));
    // Names and offsets are copied, the node is not: it stays linked to the source alone.
    EXPECT_EQ(out.mNode, nullptr);
    EXPECT_EQ(out.mName, FbxString("spine"));
    EXPECT_EQ(out.mOffsetR[1], 90.0);
    // The record and the connection must agree, so a copied link without a node has no source on
    // its property either.
    EXPECT_EQ(mCharacter->FindProperty("SpineLink").GetSrcObjectCount(), 0);
    EXPECT_EQ(mCharacter->LeftLegRoll.Get(), 12.0);
    const FbxControlSet& to = mCharacter->GetControlSet();
    EXPECT_EQ(to.GetType(), FbxControlSet::eIkOnly);
    EXPECT_TRUE(to.GetLockPick());
    FbxControlSetLink outLink;
    ASSERT_TRUE(to.GetControlSetLink(9, &outLink));
    EXPECT_EQ(outLink.mNode, nullptr);
    EXPECT_EQ(outLink.mName, FbxString("rig spine"));
    // The copy's own effector, set before the call, is gone as well, and its entry with it.
    EXPECT_FALSE(to.GetEffector(10, nullptr));
    EXPECT_FALSE(to.GetEffectorAux(10, nullptr, 1));
    // Only the source's entries remain on the node.
    EXPECT_EQ(node->GetCharacterLinkCount(), 4);

    // From another class nothing changes.
    FbxNode* stranger = Node("stranger");
    // A node is no character, so the call is ignored. The name checked below came from the earlier
    // copy and must still be there.
    mCharacter->Copy(*stranger);
    EXPECT_STREQ(mCharacter->GetName(), "source");
}

TEST_F(CharacterTest, ACloneResolvesControlSetNodesThroughTheCloneSetOrByCloning) {
    // The three source nodes stand for the three cases of a clone set: one with a finished clone,
    // one with an entry still waiting for its clone, and one that the set doesn't know.
    FbxNode* mapped = Node("mapped");
    FbxNode* pending = Node("pending");
    FbxNode* unmapped = Node("unmapped");
    FbxNode* mappedClone = Node("mapped clone");
    ASSERT_TRUE(mapped && pending && unmapped && mappedClone);
    FbxControlSet& controlSet = mCharacter->GetControlSet();
    FbxControlSetLink link;
    link.mNode = mapped;
    link.mName = "rig";
    ASSERT_TRUE(controlSet.SetControlSetLink(0, link));
    FbxEffector effector;
    effector.mNode = pending;
    effector.mRActive = true;
    ASSERT_TRUE(controlSet.SetEffector(5, effector));
    ASSERT_TRUE(controlSet.SetEffectorAux(5, unmapped, 2));
    ASSERT_TRUE(mCharacter->SetCharacterLink(0, LinkTo(mapped, "hips")));

    {
        SCOPED_TRACE("with a clone set");
        FbxObjectMap set;
        // Insert returns a pair whose first member is the record, so the finished clone can be
        // filled in at once. The next two records start without a clone.
        set.Insert(mapped, FbxCloneEntry()).first->GetValue().mClone = mappedClone;
        set.Insert(pending, FbxCloneEntry());
        set.Insert(mCharacter, FbxCloneEntry());
        FbxCharacter* clone = FbxCast<FbxCharacter>(mCharacter->Clone(0, nullptr, &set));
        ASSERT_NE(clone, nullptr);
        // The clone writes itself into the set. That is why the second call below returns the same
        // object and makes no second copy.
        EXPECT_EQ(set.Find(mCharacter)->GetValue().mClone, clone);
        EXPECT_EQ(mCharacter->Clone(0, nullptr, &set), clone);
        const FbxControlSet& cloned = clone->GetControlSet();
        FbxControlSetLink outLink;
        ASSERT_TRUE(cloned.GetControlSetLink(0, &outLink));
        // Taken from the set as it stands; the node is not cloned again.
        EXPECT_EQ(outLink.mNode, mappedClone);
        EXPECT_EQ(outLink.mName, FbxString("rig"));
        FbxEffector outEffector;
        ASSERT_TRUE(cloned.GetEffector(5, &outEffector));
        // The set held no clone for this node, so cloning the character made one and stored it,
        // where later clones can find it.
        FbxObject* pendingClone = set.Find(pending)->GetValue().mClone;
        ASSERT_NE(pendingClone, nullptr);
        EXPECT_EQ(outEffector.mNode, pendingClone);
        EXPECT_TRUE(outEffector.mRActive);
        EXPECT_STREQ(pendingClone->GetName(), "pending");
        // A node that the set doesn't know is dropped: the clone gets neither the original node
        // nor a new copy of it.
        EXPECT_FALSE(cloned.GetEffectorAux(5, nullptr, 2));
        FbxCharacterLink out;
        ASSERT_TRUE(clone->GetCharacterLink(0, &out));
        // Character links are not resolved here, not even for a node whose clone is in the set.
        // The clone keeps the name alone, unlike the control set link above.
        EXPECT_EQ(out.mNode, nullptr);
        EXPECT_EQ(out.mName, FbxString("hips"));
    }
    {
        SCOPED_TRACE("without a clone set");
        // With no set to ask, each control set node is cloned on the spot, including the one that
        // was dropped in the block above. Same name but different pointer is the proof.
        FbxCharacter* clone = FbxCast<FbxCharacter>(mCharacter->Clone(0, nullptr, nullptr));
        ASSERT_NE(clone, nullptr);
        const FbxControlSet& cloned = clone->GetControlSet();
        FbxControlSetLink outLink;
        ASSERT_TRUE(cloned.GetControlSetLink(0, &outLink));
        ASSERT_NE(outLink.mNode, nullptr);
        EXPECT_NE(outLink.mNode, mapped);
        EXPECT_STREQ(outLink.mNode->GetName(), "mapped");
        FbxNode* aux = nullptr;
        ASSERT_TRUE(cloned.GetEffectorAux(5, &aux, 2));
        EXPECT_NE(aux, unmapped);
        EXPECT_STREQ(aux->GetName(), "unmapped");
    }
}

TEST_F(CharacterTest, TheCloneManagerGathersTheLinkedNodeWithItsCharacter) {
    FbxNode* hips = Node("hips");
    FbxNode* foot = Node("foot");
    ASSERT_TRUE(hips && foot);
    // The foot is linked first and the hips second, under the lower id.
    ASSERT_TRUE(mCharacter->SetCharacterLink(3, LinkTo(foot)));
    ASSERT_TRUE(mCharacter->SetCharacterLink(0, LinkTo(hips)));
    FbxCloneManager cloneManager;
    FbxObjectMap set;
    FbxArray<FbxObject*> list;
    ASSERT_TRUE(cloneManager.LookForIndirectDependencies(foot, set, list));
    // The search starts at the foot, which is not listed itself. It reaches the character through
    // the foot's entry, and the hips come before the character in the list.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0], hips);
    EXPECT_EQ(list[1], mCharacter);
}

// Every one of the first 48 allocations of a character's creation, then
// every 53rd of the nearly 4,000, fails in turn: a whole character or none.
TEST(CharacterAllocationTest, ACharacterIsWholeOrNotMade) {
    testing::SweepAllocations(
        48, 53, [](FbxManager* manager) { return FbxCharacter::Create(manager, "character"); },
        [](FbxManager* manager, FbxCharacter* character) {
            // A creation that reports success must have its full set of properties; a shorter list
            // would mean that a failed allocation went unnoticed.
            EXPECT_EQ(character->GetPropertyCount(), 440);
            // If the node can't be made, the link check is skipped and the character has still
            // been checked above.
            if (FbxNode* node = FbxNode::CreateInManager(manager, "node")) {
                EXPECT_TRUE(character->SetCharacterLink(0, LinkTo(node)));
            }
        });
}

// Adds the scene and the animation layer that the roll tests need to put curves on properties.
class CharacterRollTest : public testing::AnimSceneTest {};

TEST_F(CharacterRollTest, OlderVersionsHoldTheRollsInvertedWithTheirKeys) {
    FbxCharacter* character = FbxCharacter::Create(mScene, "character");
    ASSERT_NE(character, nullptr);
    FbxAnimCurve* curve =
        testing::AnimateChannel(mLayer, character->LeftLegRoll, 0, {{0.0, 25.0}, {1.0, 60.0}});
    ASSERT_NE(curve, nullptr);
    FbxAnimCurveNode* curveNode = character->LeftLegRoll.GetCurveNode(mLayer, false);
    ASSERT_NE(curveNode, nullptr);
    // The curve node's channel has a value of its own beside the keys and the property, so it is
    // set to the same 60 and followed through the conversion.
    ASSERT_TRUE(curveNode->SetChannelValue(0, 60.0));
    character->RightForeArmRoll.Set(10.0);

    // Turns each roll value v into 100 - v: the left leg goes from 60 to 40, the right forearm
    // from 10 to 90, and an untouched left forearm from 0 to 100.
    character->SetVersion(0);
    EXPECT_TRUE(character->IsLegacyVersion());
    EXPECT_EQ(character->LeftLegRoll.Get(), 40.0);
    EXPECT_EQ(character->RightLegRoll.Get(), 40.0);
    EXPECT_EQ(character->RightForeArmRoll.Get(), 90.0);
    EXPECT_EQ(character->LeftForeArmRoll.Get(), 100.0);
    EXPECT_EQ(character->LeftUpLegRoll.Get(), 0.0);
    // The keys follow the same rule, 25 to 75 and 60 to 40. If they stayed behind, the animation
    // would no longer fit the converted value.
    EXPECT_EQ(curve->KeyGetValue(0), 75.0f);
    EXPECT_EQ(curve->KeyGetValue(1), 40.0f);
    EXPECT_EQ(curveNode->GetChannel(0).Get<double>(), 40.0);

    // Applies the same inversion once more, since 100 - (100 - v) gives v, and sets the version
    // back to 460.
    character->RestoreCurrentVersion();
    EXPECT_EQ(character->GetVersion(), 460);
    EXPECT_EQ(character->LeftLegRoll.Get(), 60.0);
    EXPECT_EQ(character->RightForeArmRoll.Get(), 10.0);
    EXPECT_EQ(curve->KeyGetValue(0), 25.0f);
    EXPECT_EQ(curveNode->GetChannel(0).Get<double>(), 60.0);

    // Twice SetVersion(0) is the identity; a version above 460 is restored
    // without converting.
    character->SetVersion(0);
    character->SetVersion(0);
    EXPECT_EQ(character->LeftLegRoll.Get(), 60.0);
    EXPECT_EQ(curve->KeyGetValue(0), 25.0f);
    character->SetVersion(500);
    // SetVersion inverts here as well, 60 to 40, although 500 is no older version. Restoring then
    // changes just the number, so the 40 stays.
    EXPECT_EQ(character->LeftLegRoll.Get(), 40.0);
    character->RestoreCurrentVersion();
    EXPECT_EQ(character->GetVersion(), 460);
    EXPECT_EQ(character->LeftLegRoll.Get(), 40.0);
}

// A roll whose turned value could not be stored stays as it is and is not
// turned back either: older-file saves under a failing allocation leave
// every roll as the host set it.
TEST_F(CharacterRollTest, ARollThatCouldNotBeTurnedIsNotTurnedBack) {
    // Fails the first allocation, then the second, and so on. There is no upper limit: the loop
    // ends with the first round in which the chosen allocation is never reached.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        FbxCharacter* character = FbxCharacter::Create(mScene, "character");
        ASSERT_NE(character, nullptr);
        // One roll has a value of its own and the other two checked below keep their defaults, 60
        // and 0, so a wrong turn shows in each of them.
        ASSERT_TRUE(character->LeftLegRoll.Set(25.0));
        bool injected = false;
        {
            // Lives for the one call, so that creating the character and restoring it run without
            // a failure.
            testing::CountingAllocator counter;
            counter.FailAt(n);
            character->SetVersion(0);
            injected = counter.Injected();
        }
        // Some rolls may have been turned and others not. One that was turned goes 25, 75, 25; one
        // that was not must be left at 25, because turning it now would give 75. The character
        // therefore has to remember which rolls it changed.
        character->RestoreCurrentVersion();
        EXPECT_EQ(character->LeftLegRoll.Get(), 25.0);
        EXPECT_EQ(character->RightLegRoll.Get(), 60.0);
        EXPECT_EQ(character->LeftForeArmRoll.Get(), 0.0);
        // Destroyed in each round, so the scene doesn't fill up with characters from earlier
        // rounds.
        character->Destroy();
        if (!injected) break;
    }
}

TEST_F(CharacterRollTest, ABoolRollSwitchIsInvertedAndAnInvalidPropertyRefused) {
    FbxCharacter* character = FbxCharacter::Create(mScene, "character");
    ASSERT_NE(character, nullptr);
    // For a bool, the conversion is a plain negation and not 100 - v.
    EXPECT_TRUE(character->ConvertRollProperty(character->LeftLegRollMode));
    EXPECT_FALSE(character->LeftLegRollMode.Get());
    // An animated switch has its keys inverted as 0 and 1.
    FbxProperty animated =
        FbxProperty::CreateOnObject(character, FbxDataTypeBool, "Switch", "", true, nullptr);
    ASSERT_TRUE(animated.IsValid());
    // The property is made by hand, so the flag is set here, before a curve is put on it.
    animated.ModifyFlag(kFbxPropertyAnimatable, true);
    ASSERT_TRUE(animated.Set(true));
    FbxAnimCurve* curve = testing::AnimateChannel(mLayer, animated, 0, {{0.0, 0.0}, {1.0, 1.0}});
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(character->ConvertRollProperty(animated));
    EXPECT_FALSE(animated.Get<bool>());
    // Keys of a switch turn as 1 - v, so 0 becomes 1 and 1 becomes 0. The rule for rolls would
    // have given 100 and 99.
    EXPECT_EQ(curve->KeyGetValue(0), 1.0f);
    EXPECT_EQ(curve->KeyGetValue(1), 0.0f);
    FbxProperty invalid;
    // False stands for an invalid property, not for a value that stayed the same.
    EXPECT_FALSE(character->ConvertRollProperty(invalid));
    // Other types keep their value.
    EXPECT_TRUE(character->ConvertRollProperty(character->PullIterationCount));
    // The call above returned true although nothing was turned: the 10 did not become 90. True
    // therefore doesn't tell the caller that the value has changed.
    EXPECT_EQ(character->PullIterationCount.Get(), 10);
}

TEST(CharacterBareAllocation, CharacterPoseAndGenericNode) {
    // Comes before the manager, so the final count includes the manager and the objects it owns.
    testing::CountingAllocator counter;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    // Runs the same shared check for the three classes, each with its own AllocateBare function.
    testing::ExpectBareAllocation<FbxCharacter>(counter, *manager, &FbxCharacter::AllocateBare);
    testing::ExpectBareAllocation<FbxCharacterPose>(counter, *manager, &FbxCharacterPose::AllocateBare);
    testing::ExpectBareAllocation<FbxGenericNode>(counter, *manager, &FbxGenericNode::AllocateBare);

    // A bare character has its control set; a bare pose has no scene yet.
    FbxCharacter* character = FbxCharacter::AllocateBare(*manager, "character");
    ASSERT_NE(character, nullptr);
    FbxCharacter* created = FbxCharacter::Create(manager, "created");
    ASSERT_NE(created, nullptr);
    // Compares with a fully created character, so the test doesn't depend on which type is the
    // default.
    EXPECT_EQ(character->GetControlSet().GetType(), created->GetControlSet().GetType());
    created->Destroy();
    FbxCharacterLink link;
    // The queries must cope with a character that was never fully constructed and report no link
    // and no linked object.
    EXPECT_FALSE(character->GetCharacterLink(0, &link));
    EXPECT_EQ(character->GetLinkedObject(), nullptr);
    // A bare object is destroyed with the ordinary Destroy, like a created one.
    character->Destroy();
    FbxCharacterPose* pose = FbxCharacterPose::AllocateBare(*manager, "pose");
    ASSERT_NE(pose, nullptr);
    // The scene and its character come with Create, not with the allocation, so both accessors
    // must return null here.
    EXPECT_EQ(pose->GetPoseScene(), nullptr);
    EXPECT_EQ(pose->GetCharacter(), nullptr);
    pose->Destroy();
    manager->Destroy();
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace
}  // namespace orvan
