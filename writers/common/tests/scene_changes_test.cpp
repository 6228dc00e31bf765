// The record of scene changes: everything recorded comes back, the last
// change first, and a change that cannot be recorded is never made.
#include "writers/common/scene_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/node.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"
#include "testing/scene_dump.h"

namespace orvan {
namespace {

/// A writer's own kind of change, which notes when it is taken back.
class LoggedChange : public FbxSceneChange {
public:
    LoggedChange(std::vector<std::string>& log, const char* name) : mLog(log), mName(name) {}
    void Undo() override { mLog.push_back(mName); }

private:
    std::vector<std::string>& mLog;
    const char* mName;
};

class SceneChanges : public testing::AnimSceneTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        mNode = FbxNode::Create(mScene, "Node");
        ASSERT_NE(mNode, nullptr);
        ASSERT_TRUE(mScene->GetRootNode()->AddChild(mNode));
        ASSERT_NE(testing::AnimateChannel(mLayer, mNode->LclTranslation, 0, {{0.0, 1.0}}), nullptr);
    }

    /// One change of every kind the record offers, as a writer makes them;
    /// false at the first the record refused (that one is not made).
    bool ChangeEverything(FbxWriterSceneChanges& changes) {
        if (!changes.RecordNames(*mScene)) return false;
        mNode->SetName("Renamed");
        changes.DropUnchangedNames();
        if (!changes.RecordName(mNode)) return false;
        mNode->SetName("RenamedTwice");
        if (!changes.RecordPostRotation(mNode)) return false;
        mNode->SetRotationActive(true);
        mNode->SetPostRotation(eFbxSourcePivot, FbxVector4(0, 90, 0, 0));
        if (!changes.HideProperty(mNode->FindProperty("Visibility"))) return false;
        if (!changes.UnsaveObject(mNode)) return false;
        FbxProperty added = FbxProperty::CreateOnObject(mNode, FbxDataTypeNumber, "Added", "", false, nullptr);
        if (!added.IsValid()) return false;
        added.ModifyFlag(kFbxPropertyAnimatable, true);
        if (!changes.RecordAddedProperty(added)) return false;
        if (!testing::AnimateChannel(mLayer, added, 0, {{0.0, 2.0}})) return false;
        if (!changes.ReserveCreated()) return false;
        FbxNode* made = FbxNode::Create(mScene, "Made");
        changes.Created(made);
        return made != nullptr;
    }

    FbxNode* mNode = nullptr;
};

TEST_F(SceneChanges, EveryKindComesBackAndTheSceneIsAsItWas) {
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    {
        FbxWriterSceneChanges changes;
        ASSERT_TRUE(ChangeEverything(changes));
        // The names no one changed were forgotten.
        EXPECT_EQ(changes.GetCount(), 7);
        EXPECT_NE(testing::DumpScene(*mScene), before);
        changes.Restore();
        EXPECT_TRUE(changes.IsEmpty());
        EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
        EXPECT_STREQ(mNode->GetName(), "Node");

        // Left recorded, the changes come back when the record goes.
        ASSERT_TRUE(ChangeEverything(changes));
    }
    EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
}

TEST_F(SceneChanges, TheLastChangeComesBackFirst) {
    std::vector<std::string> log;
    FbxWriterSceneChanges changes;
    for (const char* name : {"first", "second", "third"}) ASSERT_NE(changes.Record<LoggedChange>(log, name), nullptr);
    // A property already hidden and a null object need no record.
    FbxProperty visibility = mNode->FindProperty("Visibility");
    visibility.ModifyFlag(kFbxPropertyNotSavable, true);
    EXPECT_TRUE(changes.HideProperty(visibility));
    EXPECT_TRUE(changes.HideProperty(FbxProperty()));
    EXPECT_TRUE(changes.UnsaveObject(nullptr));
    EXPECT_FALSE(changes.RecordName(nullptr));
    EXPECT_EQ(changes.GetCount(), 3);
    changes.Restore();
    EXPECT_EQ(log, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_TRUE(visibility.GetFlag(kFbxPropertyNotSavable));
}

TEST_F(SceneChanges, AChangeThatCannotBeRecordedIsNotMade) {
    const std::vector<std::string> before = testing::DumpScene(*mScene);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool changed = false, injected = false;
        FbxWriterSceneChanges changes;
        {
            testing::CountingAllocator counter;
            counter.FailAt(n);
            changed = ChangeEverything(changes);
            injected = counter.Injected();
        }
        changes.Restore();
        EXPECT_EQ(testing::DumpDifference(before, testing::DumpScene(*mScene)), std::vector<std::string>{});
        if (!injected) {
            EXPECT_TRUE(changed);
            break;
        }
    }
}

}  // namespace
}  // namespace orvan
