// The pivot conversion under an undo: the walk's order, what it tells the
// undo before changing, a refusal stopping it, and the pivot sets' copy for
// undo, states included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/anim_scene.h"

namespace orvan {
namespace {

/// Notes the names of the nodes it is told about; refuses the node named
/// `refused`.
class NotingUndo : public FbxPivotConversionUndo {
public:
    explicit NotingUndo(std::string refused = "") : mRefused(std::move(refused)) {}
    bool KeepNode(FbxNode& node) override {
        if (mRefused == node.GetName()) return false;
        mNodes.push_back(node.GetName());
        return true;
    }
    bool KeepCurveNode(FbxAnimCurveNode&) override { return true; }
    bool ReserveMade(const FbxProperty&) override { return true; }
    void Made(FbxAnimCurveNode*) override {}
    bool KeepGeometry(FbxGeometry&) override { return true; }

    std::string mRefused;
    std::vector<std::string> mNodes;
};

class NodePivotConversion : public testing::SceneTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
        // root - a - (a1, a2), b; every node offset, so that each converted
        // one moves.
        for (const auto& [name, parent] : std::vector<std::pair<const char*, const char*>>{
                 {"a", ""}, {"a1", "a"}, {"a2", "a"}, {"b", ""}}) {
            FbxNode* node = FbxNode::Create(mScene, name);
            FbxNode* above = *parent ? mScene->FindNodeByName(parent) : mScene->GetRootNode();
            ASSERT_TRUE(node && above && above->AddChild(node));
            node->SetRotationOffset(eFbxSourcePivot, FbxVector4(0, 1, 0, 0));
        }
        FbxNode::SetPivotStateRecursive(mScene->GetRootNode(), eFbxSourcePivot, eFbxPivotActive);
    }
    double Y(const char* name) { return mScene->FindNodeByName(name)->LclTranslation.Get()[1]; }
};

TEST_F(NodePivotConversion, TheWalkTellsEachNodeFirstParentsBeforeChildren) {
    NotingUndo undo;
    EXPECT_TRUE(mScene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, 1, 30.0, true, &undo));
    EXPECT_EQ(undo.mNodes, (std::vector<std::string>{"RootNode", "a", "a1", "a2", "b"}));
    for (const char* name : {"a", "a1", "a2", "b"}) EXPECT_EQ(Y(name), 1.0) << name;
}

TEST_F(NodePivotConversion, ARefusedNodeStopsTheWalkBeforeItChanges) {
    NotingUndo undo("a2");
    EXPECT_FALSE(mScene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, 1, 30.0, true, &undo));
    EXPECT_EQ(undo.mNodes, (std::vector<std::string>{"RootNode", "a", "a1"}));
    EXPECT_EQ(Y("a1"), 1.0);
    EXPECT_EQ(Y("a2"), 0.0);
    EXPECT_EQ(Y("b"), 0.0);
}

// State 1 cannot be set back through SetPivotState; the copy puts it back,
// with the record the set did not have before.
TEST_F(NodePivotConversion, ThePivotSetsComeBackWithTheirStates) {
    FbxNode* node = FbxNode::Create(mScene, "c");
    ASSERT_NE(node, nullptr);
    FbxNodePivots copy;
    ASSERT_TRUE(node->CopyPivotSets(copy));
    node->SetPivotState(eFbxDestinationPivot, eFbxPivotActive);
    node->SetRotationPivot(eFbxDestinationPivot, FbxVector4(4, 5, 6, 0));
    ASSERT_TRUE(node->HasPivotRecord(eFbxDestinationPivot));
    node->RestorePivotSets(copy);
    int state = 0;
    node->GetPivotState(eFbxDestinationPivot, &state);
    EXPECT_EQ(state, eFbxPivotReference);
    EXPECT_FALSE(node->HasPivotRecord(eFbxDestinationPivot));
    EXPECT_EQ(node->GetRotationPivot(eFbxDestinationPivot)[0], 0.0);
}

}  // namespace
}  // namespace orvan
