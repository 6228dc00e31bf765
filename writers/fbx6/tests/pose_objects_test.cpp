// FBX 6 blocks of poses, selection nodes and sets, plain collections and
// control-set plugs.
#include <string>
#include <vector>

#include "core/matrix.h"
#include "geometry/control_set_plug.h"
#include "geometry/mesh.h"
#include "geometry/pose.h"
#include "nodes/node.h"
#include "scene/collection.h"
#include "scene/display_layer.h"
#include "scene/selection_set.h"
#include "writers/fbx6/tests/blocks_test_fixture.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

// Each test builds objects in the fixture's scene, runs the chosen block writers inside the
// callback given to Write, and checks the records read back. Names lists record names in file
// order. Line gives one child as text, with a letter for the kind of value before it, as in
// "NbPoseNodes: I2".
class Fbx6Poses : public testing::Fbx6BlocksTest {};

TEST_F(Fbx6Poses, BindPosesLeaveLocalOutAndNamesLoseTheirNameSpace) {
    FbxNode* arm = FbxNode::Create(mScene, "rig::Arm");
    FbxNode* hand = FbxNode::Create(mScene, "Hand");
    FbxPose* bind = FbxPose::Create(mScene, "Bind");
    FbxPose* rest = FbxPose::Create(mScene, "Rest");
    ASSERT_TRUE(arm && hand && bind && rest);
    bind->SetIsBindPose(true);
    rest->SetIsBindPose(false);
    FbxMatrix matrix;
    // Row 3 is the last row, so 1, 2 and 3 come out as values 13 to 15 of the sixteen. This pins
    // the matrix to being written row by row.
    matrix.SetRow(3, FbxVector4(1.0, 2.0, 3.0, 1.0));
    // Both poses get the same two entries, so any difference between their blocks can only come
    // from the bind flag.
    for (FbxPose* pose : {bind, rest}) {
        ASSERT_GE(pose->Add(arm, matrix, true), 0);
        ASSERT_GE(pose->Add(hand, FbxMatrix(), false), 0);
    }

    const Records records = Write([&](FbxWriterFbx6Impl& w) { w.WritePoses(mScene); });
    ASSERT_EQ(Names(records), (std::vector<std::string>{"Pose", "Pose"}));
    EXPECT_EQ(Names(records[0]), (std::vector<std::string>{"Type", "Version", "Properties60", "NbPoseNodes",
                                                           "PoseNode", "PoseNode"}));
    EXPECT_EQ(Line(records[0], "Type"), "Type: S\"BindPose\"");
    EXPECT_EQ(Line(records[0], "NbPoseNodes"), "NbPoseNodes: I2");
    // Child 4 is the first PoseNode, after Type, Version, Properties60 and NbPoseNodes. The arm
    // was added with a true local flag, yet a bind pose writes only Node and Matrix.
    const FbxBinaryRecord& first = records[0].children[4];
    EXPECT_EQ(testing::DumpRecords(first.children),
              "Node: S\"Model::Arm\"\n"
              "Matrix: D1 D0 D0 D0 D0 D1 D0 D0 D0 D0 D1 D0 D1 D2 D3 D1\n");
    EXPECT_EQ(Line(records[1], "Type"), "Type: S\"RestPose\"");
    EXPECT_EQ(Names(records[1].children[4]), (std::vector<std::string>{"Node", "Matrix", "Local"}));
    // Local repeats the flag given to Add: true for the arm gives 1 here, and false for the hand
    // gives 0 in the next PoseNode.
    EXPECT_EQ(Line(records[1].children[4], "Local"), "Local: I1");
    EXPECT_EQ(Line(records[1].children[5], "Local"), "Local: I0");
}

TEST_F(Fbx6Poses, SetsListTheirSelectionNodesFirst) {
    FbxMesh* mesh = FbxMesh::Create(mScene, "Body");
    FbxNode* node = FbxNode::Create(mScene, "Cube");
    FbxSelectionNode* faces = FbxSelectionNode::Create(mScene, "Faces");
    FbxSelectionNode* bare = FbxSelectionNode::Create(mScene, "Bare");
    FbxSelectionSet* set = FbxSelectionSet::Create(mScene, "Set");
    ASSERT_TRUE(mesh && node && faces && bare && set);
    ASSERT_TRUE(faces->SetSelectionObject(mesh));
    faces->mIsTheNodeInSet = true;
    // The indices go in unsorted, 4 before 2, so the expected "I4 I2" shows that the array's own
    // order is kept.
    ASSERT_GE(faces->mPolygonIndexArray.Add(4), 0);
    ASSERT_GE(faces->mPolygonIndexArray.Add(2), 0);
    // The node joins first; the selection nodes are still listed first.
    ASSERT_TRUE(set->AddMember(node));
    ASSERT_TRUE(set->AddMember(faces));
    ASSERT_TRUE(set->AddMember(bare));

    const Records records = Write([&](FbxWriterFbx6Impl& w) {
        w.WriteSelectionNodes(mScene);
        w.WriteSelectionSets(mScene);
    });
    ASSERT_EQ(Names(records), (std::vector<std::string>{"SelectionNode", "SelectionNode", "Collection"}));
    // The first two children, the version and Properties60, are skipped so that the dump holds
    // just the selection itself.
    EXPECT_EQ(testing::DumpRecords(std::vector<FbxBinaryRecord>(records[0].children.begin() + 2,
                                                                records[0].children.end())),
              "Node: S\"Model::Body\"\nIsTheNodeInSet: I1\nPolygonIndexArray: I4 I2\n");
    // The block and its first child share the name "SelectionNode"; the child carries the version
    // number.
    EXPECT_EQ(Line(records[0], "SelectionNode"), "SelectionNode: I100");
    EXPECT_EQ(Names(records[1]), (std::vector<std::string>{"SelectionNode", "Properties60", "Node", "IsTheNodeInSet"}));
    // With no selection object set, the selection node's own name goes under the "Model::" prefix.
    // Its empty polygon array is left out, while IsTheNodeInSet is still written.
    EXPECT_EQ(Line(records[1], "Node"), "Node: S\"Model::Bare\"");
    // Cube joined the set first but is listed last, while Faces and Bare keep their joining order.
    // The count of 3 covers both kinds of member.
    EXPECT_EQ(testing::DumpRecords(std::vector<FbxBinaryRecord>(records[2].children.begin() + 2,
                                                                records[2].children.end())),
              "NbMembers: I3\nMember: S\"SelectionNode::Faces\"\nMember: S\"SelectionNode::Bare\"\n"
              "Member: S\"Model::Cube\"\n");
}

TEST_F(Fbx6Poses, CollectionsOfTheirOwnClassAndPlugsWithoutVersion) {
    // A selection set is also written under the block name "Collection", as the test above shows,
    // so only the value "Collection::Group" tells that WriteCollections took the plain collection
    // and passed over the layer and the set.
    ASSERT_TRUE(FbxCollection::Create(mScene, "Group"));
    ASSERT_TRUE(FbxDisplayLayer::Create(mScene, "Layer"));
    ASSERT_TRUE(FbxSelectionSet::Create(mScene, "Set"));
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(mScene, "Plug");
    ASSERT_NE(plug, nullptr);
    const Records records = Write([&](FbxWriterFbx6Impl& w) {
        w.WriteCollections(mScene);
        w.WriteControlSetPlugs(mScene);
    });
    ASSERT_EQ(Names(records), (std::vector<std::string>{"Collection", "ControlSetPlug"}));
    EXPECT_EQ(records[0].values.at(0).Text(), "Collection::Group");
    EXPECT_EQ(Names(records[1]), (std::vector<std::string>{"Type", "MultiLayer", "Properties60"}));
}

}  // namespace
}  // namespace orvan
