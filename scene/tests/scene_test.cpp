/*
 * Tests a scene's life from creation through Clear, Copy, Clone and destruction, along with its
 * choice of the current animation stack and its conversion passes over nodes and attributes. Most
 * tests run on the FbxSceneTest fixture, which adds child nodes, death flags and member name lists
 * to a ready manager and scene. The FbxSceneMemory tests instead build their own manager under a
 * counting allocator, so that they can check the live count after the manager is gone. Failure
 * tests make one allocation or one object's Clone fail, then compare the original scene with what
 * was recorded before. A test that destroys the fixture's scene also nulls mScene, so that no
 * dangling pointer is left for tear-down.
 */
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "animation/evaluation/anim_evaluator.h"
#include "animation/evaluation/anim_stack.h"
#include "animation/evaluation/global_light_settings.h"
#include "nodes/global_camera_settings.h"
#include "nodes/global_settings.h"
#include "nodes/node.h"
#include "nodes/node_attribute.h"
#include "nodes/null.h"
#include "nodes/skeleton.h"
#include "object/clone_manager.h"
#include "scene/class_registry.h"
#include "scene/document_info.h"
#include "scene/manager.h"
#include "scene/take_info.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

/// Sets a flag when its object goes (the object's emitter owns it).
class DeathFlag : public FbxEventHandler {
public:
    explicit DeathFlag(bool* flag) : mFlag(flag) {}
    ~DeathFlag() override { *mFlag = true; }
    // The handler is wanted for its destructor alone, which is why the callback below is empty.
    int GetHandlerEventType() const override { return -1; }
    void FunctionCall(const FbxEventBase&) override {}

private:
    bool* mFlag;
};

/// A test-only attribute that reports a chosen attribute type.
class TypedAttribute : public FbxNodeAttribute {
public:
    static FbxClassId ClassId;
    // Objects are made through a class allocator that passes just a manager and a name, so the
    // wanted type travels in this static. The constructor copies it into mType; setting sType
    // again therefore leaves earlier attributes as they were.
    static FbxNodeAttributeType sType;

    TypedAttribute(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name), mType(sType) {}
    FbxClassId GetClassId() const override { return ClassId; }
    FbxNodeAttributeType GetAttributeType() const override { return mType; }

private:
    FbxNodeAttributeType mType;
};

FbxClassId TypedAttribute::ClassId;
FbxNodeAttributeType TypedAttribute::sType = eFbxAttributeUnknown;

/// A test-only class whose objects cannot be cloned.
class RefusingObject : public FbxObject {
public:
    // Stays unset until the test registers the class with its manager, and is reset at the end of
    // that test.
    static FbxClassId ClassId;

    RefusingObject(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    FbxClassId GetClassId() const override { return ClassId; }
    // A null answer here is how the test makes a scene clone fail partway, without any allocation
    // failing.
    FbxObject* Clone(int, FbxObject*, FbxObjectMap*) const override { return nullptr; }
};

FbxClassId RefusingObject::ClassId;

// The scene's name matters: the copy test expects "My Scene" to arrive in the copy.
class FbxSceneTest : public testing::SceneTest {
protected:
    FbxSceneTest() : SceneTest("My Scene") {}

    /// A child node of the root node, carrying a new null attribute when
    /// `attribute` is null, else `attribute`.
    FbxNode* AddNode(const char* name, FbxNodeAttribute* attribute = nullptr) {
        FbxNode* node = FbxNode::Create(mScene, name);
        if (!node) return nullptr;
        EXPECT_TRUE(mScene->GetRootNode()->AddChild(node));
        // The joined name is a temporary string that lives to the end of this full expression, so
        // its buffer is valid during Create.
        if (!attribute) attribute = FbxNull::Create(mScene, (FbxString(name) + "Attr").Buffer());
        node->SetNodeAttribute(attribute);
        return node;
    }

    /// A flag that turns true when `object` goes. The fixture owns the flags:
    /// objects that survive the test die with the manager at tear-down, after
    /// the test body's stack is gone.
    bool& WatchDeath(FbxObject* object) {
        // The handler keeps the address of this element, so the element must not move when later
        // flags are added. The returned reference has the same need.
        mDeathFlags.push_back(false);
        EXPECT_TRUE(object->GetEventEmitter().AddHandler(FbxConstructNew<DeathFlag>(&mDeathFlags.back())));
        return mDeathFlags.back();
    }

    // Keeps the member order, so that comparisons also show when a member was added again at the
    // end.
    std::vector<std::string> MemberNames(const FbxScene* scene) const {
        std::vector<std::string> names;
        for (int i = 0; i < scene->GetMemberCount(); ++i) names.push_back(scene->GetMember(i)->GetName());
        return names;
    }

    // A deque leaves references to its elements valid on push_back. A std::vector<bool> would not
    // do: it stores packed bits that a bool pointer can't address, and it may move its storage as
    // it grows.
    std::deque<bool> mDeathFlags;
};

TEST_F(FbxSceneTest, ANewSceneHoldsExactlyItsThreeFixedMembers) {
    EXPECT_EQ(MemberNames(mScene),
              (std::vector<std::string>{"RootNode", "GlobalSettings", "FbxKitSceneEvaluator"}));
    ASSERT_NE(mScene->GetRootNode(), nullptr);
    EXPECT_EQ(mScene->GetMember(0), mScene->GetRootNode());
    EXPECT_EQ(mScene->GetMember(1), mScene->GetGlobalSettings());
    EXPECT_EQ(mScene->GetMember(2), mScene->GetAnimEvaluator());
    EXPECT_EQ(mScene->GetGlobalSettings(1), nullptr);
    EXPECT_NE(mScene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(mScene->GetCurrentAnimStack(), nullptr);
    EXPECT_EQ(mScene->GetNodeCount(), 1);
    EXPECT_EQ(mScene->FindNodeByName("RootNode"), mScene->GetRootNode());
    EXPECT_EQ(mScene->GetClassId(), FbxGetKitClassId(kFbxClassScene));
    EXPECT_STREQ(mScene->GetGlobalCameraSettings().GetDefaultCamera(), "Producer Perspective");

    // The cast picks the overload that takes an object as container, so the inner scene becomes a
    // member of mScene. The two calls below cast nullptr for the same reason, to name the overload
    // under test.
    FbxScene* inner = FbxScene::Create(static_cast<FbxObject*>(mScene), "Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(mScene->IsMember(inner));
    EXPECT_EQ(FbxScene::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxScene::Create(static_cast<FbxManager*>(nullptr), "x"), nullptr);
}

TEST_F(FbxSceneTest, ClearKeepsTheRootNodeAndEvaluatorAndMakesNewGlobalSettings) {
    FbxNode* root = mScene->GetRootNode();
    FbxAnimEvaluator* evaluator = mScene->GetAnimEvaluator();
    // The id is recorded rather than the pointer, because new settings could be allocated at the
    // address the old ones freed. Ids that differ prove a new object.
    const uint64_t oldSettings = mScene->GetGlobalSettings()->GetUniqueID();
    const bool& oldSettingsGone = WatchDeath(mScene->GetGlobalSettings());
    ASSERT_NE(AddNode("A"), nullptr);
    ASSERT_NE(AddNode("B"), nullptr);
    ASSERT_TRUE(mScene->CreateAnimStack("Take 001"));
    mScene->mActiveAnimStackName.Set(FbxString("Take 001"));
    // Asking for the stack also makes the scene cache it, so the null expected after Clear shows
    // that the cached pointer was dropped too.
    ASSERT_NE(mScene->GetCurrentAnimStack(), nullptr);
    mScene->GetGlobalCameraSettings().SetDefaultCamera("Producer Top");
    FbxTakeInfo take;
    take.mName = "Take 001";
    ASSERT_TRUE(mScene->SetTakeInfo(take));
    ASSERT_EQ(mScene->GetTakeInfoCount(), 1);

    mScene->Clear();

    // In a new scene the global settings stand second. Here they come last, because the root node
    // and evaluator kept their places while the settings were destroyed and made again.
    EXPECT_EQ(MemberNames(mScene),
              (std::vector<std::string>{"RootNode", "FbxKitSceneEvaluator", "GlobalSettings"}));
    EXPECT_EQ(mScene->GetRootNode(), root);
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(mScene->GetAnimEvaluator(), evaluator);
    ASSERT_NE(mScene->GetGlobalSettings(), nullptr);
    EXPECT_NE(mScene->GetGlobalSettings()->GetUniqueID(), oldSettings);
    EXPECT_TRUE(oldSettingsGone);
    // Unlike a new scene, a cleared one has no document info.
    EXPECT_EQ(mScene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(mScene->GetCurrentAnimStack(), nullptr);
    EXPECT_STREQ(mScene->mActiveAnimStackName.Get().Buffer(), "");
    EXPECT_STREQ(mScene->GetGlobalCameraSettings().GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(mScene->FindNodeByName("A"), nullptr);
    EXPECT_EQ(mScene->GetTakeInfoCount(), 0);
}

TEST_F(FbxSceneTest, ClearKeepsTheRootNodeAndEvaluatorThatAMemberUsed) {
    // A member destroyed recursively takes its sources along: without care
    // the root node and the evaluator would go with it.
    FbxNode* root = mScene->GetRootNode();
    FbxAnimEvaluator* evaluator = mScene->GetAnimEvaluator();
    FbxObject* user = FbxObject::Create(mScene, "User");
    ASSERT_NE(user, nullptr);
    // Makes the root node and the evaluator sources of a member that Clear destroys, which is the
    // case described above. The scene is then no longer the root node's sole destination.
    ASSERT_TRUE(user->GetRootProperty().ConnectSrcObject(root));
    ASSERT_TRUE(user->GetRootProperty().ConnectSrcObject(evaluator));
    const bool& rootGone = WatchDeath(root);
    const bool& evaluatorGone = WatchDeath(evaluator);
    const bool& userGone = WatchDeath(user);

    mScene->Clear();

    EXPECT_TRUE(userGone);
    EXPECT_FALSE(rootGone);
    EXPECT_FALSE(evaluatorGone);
    EXPECT_EQ(mScene->GetRootNode(), root);
    EXPECT_EQ(mScene->GetAnimEvaluator(), evaluator);
    EXPECT_EQ(MemberNames(mScene),
              (std::vector<std::string>{"RootNode", "FbxKitSceneEvaluator", "GlobalSettings"}));
    // Before Clear the root node had two destinations, the scene and the user. A count of 1 shows
    // that the link to the destroyed user was cut.
    EXPECT_EQ(root->GetRootProperty().GetDstObjectCount(), 1);  // the scene only
}

// The rule has three steps: no stack gives null, a single stack is taken whatever the name says,
// and among several the name decides, with the first stack as fallback. So {A} with name B gives
// A, while {A, B} gives B for name B and A for name C.
TEST_F(FbxSceneTest, TheCurrentStackIsChosenByNameOnlyAmongSeveral) {
    struct Case {
        const char* label;
        std::vector<const char*> stacks;
        const char* active;
        int expected;  // index into stacks, -1 for none
    };
    const Case kCases[] = {
        {"none", {}, "B", -1},
        {"one A, name B", {"A"}, "B", 0},
        {"A and B, name B", {"A", "B"}, "B", 1},
        {"A and B, name C", {"A", "B"}, "C", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // Each case needs a scene of its own, as a scene caches the stack it has chosen and would
        // carry it into the next case.
        FbxScene* scene = FbxScene::Create(mManager, c.label);
        ASSERT_NE(scene, nullptr);
        std::vector<FbxAnimStack*> stacks;
        for (const char* name : c.stacks) stacks.push_back(FbxAnimStack::Create(scene, name));
        scene->mActiveAnimStackName.Set(FbxString(c.active));
        EXPECT_EQ(scene->GetCurrentAnimStack(), c.expected < 0 ? nullptr : stacks[c.expected]);
        // Nothing was cached for "none": a stack added now is found.
        if (c.expected < 0) {
            FbxAnimStack* late = FbxAnimStack::Create(scene, "Late");
            EXPECT_EQ(scene->GetCurrentAnimStack(), late);
        }
    }
}

TEST_F(FbxSceneTest, TheCachedStackHoldsUntilItIsSetAgainOrDestroyed) {
    FbxAnimStack* a = FbxAnimStack::Create(mScene, "A");
    FbxAnimStack* b = FbxAnimStack::Create(mScene, "B");
    ASSERT_NE(b, nullptr);
    mScene->mActiveAnimStackName.Set(FbxString("A"));
    EXPECT_EQ(mScene->GetCurrentAnimStack(), a);
    mScene->mActiveAnimStackName.Set(FbxString("B"));
    EXPECT_EQ(mScene->GetCurrentAnimStack(), a);  // cached
    // Setting null empties the cache, so the next query goes by the name again, which by now is B.
    mScene->SetCurrentAnimStack(nullptr);
    EXPECT_EQ(mScene->GetCurrentAnimStack(), b);  // chosen again
    b->Destroy();
    // Destroying B also emptied the cache. The name still says B, but A is now the single stack
    // and is taken regardless of it.
    EXPECT_EQ(mScene->GetCurrentAnimStack(), a);
}

// Follows the use count of one shared record: 1 after it is added, 2 after the copy, still 2 after
// a second copy, and 1 once the original scene is destroyed. The record must stay readable until
// its last user goes.
TEST_F(FbxSceneTest, CopySharesTimeWarpSetsThatSurviveEitherScene) {
    EXPECT_EQ(mScene->GetTakeTimeWarpSet("T"), nullptr);
    FbxTimeWarpSet* set = mScene->AddTakeTimeWarpSet("T");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->mUseCount, 1);
    EXPECT_EQ(mScene->GetTakeTimeWarpSet("T"), set);
    EXPECT_EQ(mScene->AddTakeTimeWarpSet(nullptr), nullptr);
    // A known entry, looked up again after the original scene is gone to show that the contents
    // survived and not just the pointer.
    ASSERT_TRUE(set->mTimeWarps.Add(7, 42));

    FbxScene* copy = FbxScene::Create(mManager, "Copy");
    ASSERT_NE(copy, nullptr);
    // Gives the copy a set of its own first, to show that Copy replaces the table instead of
    // merging into it.
    ASSERT_NE(copy->AddTakeTimeWarpSet("Old"), nullptr);
    copy->Copy(*mScene);
    EXPECT_EQ(copy->GetTakeTimeWarpSet("Old"), nullptr);
    EXPECT_EQ(copy->GetTakeTimeWarpSet("T"), set);
    EXPECT_EQ(set->mUseCount, 2);

    // Copying again releases the earlier share first: still two users.
    copy->Copy(*mScene);
    // The earlier share is released and a new one taken, so the count goes from 2 to 1 and back to
    // 2. Taking without releasing would give 3, and the record would then never reach zero.
    EXPECT_EQ(set->mUseCount, 2);

    mScene->Destroy();
    mScene = nullptr;
    ASSERT_EQ(copy->GetTakeTimeWarpSet("T"), set);
    EXPECT_EQ(set->mUseCount, 1);
    EXPECT_EQ(set->mTimeWarps.Find(7), 42u);
    copy->Destroy();  // frees the record (the sanitizers check it goes once)
}

TEST_F(FbxSceneTest, CopyTakesTheSettingsOfAnotherSceneOnly) {
    mScene->GetGlobalCameraSettings().SetDefaultCamera("Producer Top");
    // The default camera is stored in two places, the camera settings and the global settings
    // object. Both are set and both checked below, since copying one says nothing about the other.
    mScene->GetGlobalSettings()->SetDefaultCamera("Producer Top");
    FbxScene* copy = FbxScene::Create(mManager, "Copy");
    ASSERT_NE(copy, nullptr);
    copy->Copy(*mScene);
    EXPECT_STREQ(copy->GetName(), "My Scene");
    EXPECT_STREQ(copy->GetGlobalCameraSettings().GetDefaultCamera(), "Producer Top");
    EXPECT_STREQ(copy->GetGlobalSettings()->GetDefaultCamera().Buffer(), "Producer Top");

    FbxDocument* document = FbxDocument::Create(mManager, "Doc");
    ASSERT_NE(document, nullptr);
    FbxScene* untouched = FbxScene::Create(mManager, "Untouched");
    // A plain document is not a scene and has no scene settings to give. Copy then leaves the
    // target as it was, down to its name.
    untouched->Copy(*document);
    EXPECT_STREQ(untouched->GetName(), "Untouched");
}

TEST_F(FbxSceneTest, CloneMirrorsTheGraphAndLeavesTheOriginalAlone) {
    // Two nodes under a parent, their attributes sharing one extra source.
    FbxNode* parent = AddNode("Parent");
    FbxNode* left = FbxNode::Create(mScene, "Left");
    FbxNode* right = FbxNode::Create(mScene, "Right");
    ASSERT_TRUE(left && right && parent);
    EXPECT_TRUE(parent->AddChild(left));
    EXPECT_TRUE(parent->AddChild(right));
    FbxNull* leftAttr = FbxNull::Create(mScene, "LeftAttr");
    FbxNull* rightAttr = FbxNull::Create(mScene, "RightAttr");
    left->SetNodeAttribute(leftAttr);
    right->SetNodeAttribute(rightAttr);
    FbxObject* shared = FbxObject::Create(mScene, "Shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(leftAttr->GetRootProperty().ConnectSrcObject(shared));
    EXPECT_TRUE(rightAttr->GetRootProperty().ConnectSrcObject(shared));
    // Taken once the graph is complete, this count serves twice: the original must still have it
    // after cloning, and the clone must reach exactly the same number.
    const int originalMembers = mScene->GetMemberCount();
    FbxNode* originalRoot = mScene->GetRootNode();

    FbxScene* clone = static_cast<FbxScene*>(mScene->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, mScene);

    // The original is unchanged.
    EXPECT_EQ(mScene->GetMemberCount(), originalMembers);
    EXPECT_EQ(mScene->GetRootNode(), originalRoot);
    EXPECT_EQ(originalRoot->GetChildCount(), 1);
    EXPECT_EQ(leftAttr->GetRootProperty().GetSrcObject(0), shared);
    EXPECT_EQ(shared->GetRootProperty().GetDstObjectCount(), 3);  // two attributes and the scene

    // The clone has the same members, one evaluator and one global settings.
    EXPECT_EQ(clone->GetMemberCount(), originalMembers);
    FbxNode* root = clone->GetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, originalRoot);
    EXPECT_STREQ(root->GetName(), "RootNode");
    EXPECT_FALSE(clone->IsMember(originalRoot));
    EXPECT_TRUE(clone->IsMember(root));
    EXPECT_EQ(clone->GetGlobalSettings(1), nullptr);
    ASSERT_EQ(root->GetChildCount(), 1);
    FbxNode* parentClone = root->GetChild(0);
    EXPECT_STREQ(parentClone->GetName(), "Parent");
    EXPECT_NE(parentClone, parent);
    ASSERT_EQ(parentClone->GetChildCount(), 2);
    // Children keep their order in the clone, so child 0 is the copy of "Left" and its attribute
    // must be the copy of "LeftAttr".
    FbxNodeAttribute* a = parentClone->GetChild(0)->GetNodeAttribute();
    FbxNodeAttribute* b = parentClone->GetChild(1)->GetNodeAttribute();
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->GetName(), "LeftAttr");
    EXPECT_NE(a, leftAttr);
    EXPECT_TRUE(clone->IsMember(a));
    FbxObject* sharedClone = a->GetRootProperty().GetSrcObject(0);
    ASSERT_NE(sharedClone, nullptr);
    EXPECT_NE(sharedClone, shared);
    EXPECT_STREQ(sharedClone->GetName(), "Shared");
    // Both attributes reach the shared object, so a clone that did not remember what it had
    // already copied would make two of it.
    EXPECT_EQ(b->GetRootProperty().GetSrcObject(0), sharedClone);  // cloned once
    EXPECT_TRUE(clone->IsMember(sharedClone));

    // Into a container, the clone becomes its member.
    FbxDocument* holder = FbxDocument::Create(mManager, "Holder");
    FbxObject* held = mScene->Clone(0, holder);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(holder->IsMember(held));
}

TEST_F(FbxSceneTest, AFailedCloneAnswersNullAndLeavesNoPartialScene) {
    RefusingObject::ClassId =
        mManager->RegisterClassAtRuntime("RefusingObject", FbxObject::ClassId, &FbxAllocateObject<RefusingObject>);
    ASSERT_TRUE(RefusingObject::ClassId.IsValid());
    FbxNode* node = AddNode("A");
    ASSERT_NE(node, nullptr);
    FbxObject* refusing = mManager->CreateObjectOfClass(RefusingObject::ClassId, "No", mScene);
    ASSERT_NE(refusing, nullptr);
    // Places the refusing object below a node's attribute, so that the failure strikes inside the
    // graph and not at the scene itself.
    ASSERT_TRUE(node->GetNodeAttribute()->GetRootProperty().ConnectSrcObject(refusing));
    // These values are recorded after the setup and before the clone. Documents and node instances
    // are counted across the manager, so a forgotten partial scene or a stray node clone would
    // raise them.
    const int documents = mManager->GetDocumentCount();
    const int nodes = FbxNode::ClassId.GetInstanceCount();
    const std::vector<std::string> members = MemberNames(mScene);

    FbxObjectMap set;
    EXPECT_EQ(mScene->Clone(0, nullptr, &set), nullptr);
    // The new scene went with every clone made into it; the original and
    // the caller's set point at nothing that was destroyed.
    EXPECT_EQ(mManager->GetDocumentCount(), documents);
    EXPECT_EQ(FbxNode::ClassId.GetInstanceCount(), nodes);
    EXPECT_EQ(MemberNames(mScene), members);
    EXPECT_EQ(node->GetParent(), mScene->GetRootNode());
    EXPECT_EQ(node->GetNodeAttribute()->GetRootProperty().GetSrcObject(0), refusing);
    // The refusing object does get a record, but with a null clone. Its presence shows that the
    // clone got as far as this object, so the test did not pass on some earlier failure.
    ASSERT_TRUE(set.Find(refusing));
    for (auto& record : set) EXPECT_EQ(record.GetValue().mClone, nullptr) << record.GetKey()->GetName();

    // The object goes before its class is unregistered; left alone, it would live on in the scene
    // until tear-down.
    refusing->Destroy();
    mManager->UnregisterClass(RefusingObject::ClassId);
    // The id is static and outlives the manager it was registered with, so it is reset to an
    // invalid one.
    RefusingObject::ClassId = FbxClassId();
}

TEST_F(FbxSceneTest, ASceneMadeFromAnotherTakesItsSettings) {
    mScene->GetGlobalLightSettings().SetFogDensity(0.5);
    mScene->GetGlobalCameraSettings().SetDefaultCamera("Producer Top");
    mScene->GetGlobalSettings()->SetSystemUnit(FbxSystemUnit(100.0));
    // The third argument, the container, is null and the fourth is the scene to take settings
    // from. The result has fixed members of its own, in the order of any new scene, and receives
    // just the values.
    FbxScene* made =
        static_cast<FbxScene*>(mManager->CreateObjectOfClass(FbxScene::ClassId, "Made", nullptr, mScene));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(MemberNames(made), (std::vector<std::string>{"RootNode", "GlobalSettings", "FbxKitSceneEvaluator"}));
    EXPECT_NE(made->GetRootNode(), mScene->GetRootNode());
    EXPECT_EQ(made->GetGlobalLightSettings().GetFogDensity(), 0.5);
    EXPECT_STREQ(made->GetGlobalCameraSettings().GetDefaultCamera(), "Producer Top");
    // The pointers must differ while the values agree: sharing the object would let a change in
    // one scene show up in the other.
    EXPECT_NE(made->GetGlobalSettings(), mScene->GetGlobalSettings());
    EXPECT_EQ(made->GetGlobalSettings()->GetSystemUnit().GetScaleFactor(), 100.0);

    // A copy takes the light settings as well.
    FbxScene* copy = FbxScene::Create(mManager, "Copy");
    ASSERT_NE(copy, nullptr);
    copy->Copy(*mScene);
    EXPECT_EQ(copy->GetGlobalLightSettings().GetFogDensity(), 0.5);
    EXPECT_EQ(copy->GetGlobalSettings()->GetSystemUnit().GetScaleFactor(), 100.0);
}

// Types with no class of their own in the table fall back to the plain node attribute class, as 0,
// 22 and the negative -1 do here. Two types may share a row: 2 and 12 both give the marker class.
TEST_F(FbxSceneTest, GetNodeAttributeClassIdFollowsTheTypeTable) {
    const struct {
        int type;
        FbxKitClass row;
    } kCases[] = {{0, kFbxClassNodeAttribute}, {1, kFbxClassNull},           {2, kFbxClassMarker},
                  {3, kFbxClassSkeleton},      {4, kFbxClassMesh},           {7, kFbxClassCamera},
                  {10, kFbxClassLight},        {12, kFbxClassMarker},        {16, kFbxClassNurbsSurface},
                  {21, kFbxClassLine},         {22, kFbxClassNodeAttribute}, {-1, kFbxClassNodeAttribute}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(FbxScene::GetNodeAttributeClassId(c.type), FbxGetKitClassId(c.row));
    }
}

TEST_F(FbxSceneTest, OneHiddenInstanceHidesEveryNodeOfTheAttribute) {
    FbxNull* shared = FbxNull::Create(mScene, "Shared");
    FbxNode* a = AddNode("A", shared);
    FbxNode* b = AddNode("B", shared);
    FbxNode* alone = AddNode("Alone");
    ASSERT_TRUE(a && b && alone);
    // B alone is hidden of the two nodes that share an attribute, and the pass spreads this to A.
    // "Alone" has an attribute of its own, so its hidden state affects no other node.
    b->Show.Set(false);
    alone->Show.Set(false);
    mScene->SyncShowPropertyForInstances();
    EXPECT_FALSE(a->Show.Get());
    EXPECT_FALSE(b->Show.Get());
    EXPECT_FALSE(alone->Show.Get());
    a->Show.Set(true);
    b->Show.Set(true);
    // With both instances shown again the pass changes nothing. It works from the current values
    // and keeps no memory of the earlier hiding.
    mScene->SyncShowPropertyForInstances();
    EXPECT_TRUE(a->Show.Get());
    EXPECT_TRUE(b->Show.Get());
}

TEST_F(FbxSceneTest, OnlyNurbsCurveAttributesAreTakenOffTheirNodes) {
    TypedAttribute::ClassId = mManager->RegisterClassAtRuntime("TypedAttribute", FbxNodeAttribute::ClassId,
                                                               &FbxAllocateObject<TypedAttribute>);
    ASSERT_TRUE(TypedAttribute::ClassId.IsValid());
    const FbxNodeAttributeType kTypes[] = {eFbxAttributeNurbsCurve, eFbxAttributeNurbsSurface,
                                           eFbxAttributeMesh};
    std::vector<FbxNode*> nodes;
    for (FbxNodeAttributeType type : kTypes) {
        // Must be set before the object is created, because the constructor reads it. The nodes
        // are collected in the order of kTypes, so nodes[0] carries the curve, nodes[1] the
        // surface and nodes[2] the mesh type.
        TypedAttribute::sType = type;
        auto* attribute = static_cast<FbxNodeAttribute*>(
            mManager->CreateObjectOfClass(TypedAttribute::ClassId, "Typed", mScene));
        ASSERT_NE(attribute, nullptr);
        nodes.push_back(AddNode("Node", attribute));
    }
    mScene->ConvertNurbsSurfacesToNurbs();        // nothing to convert the stand-in surface to
    mScene->ConvertMeshNormalsToControlPoints();  // not a mesh: left alone
    mScene->RemoveNurbsCurveAttributes();
    EXPECT_EQ(nodes[0]->GetNodeAttribute(), nullptr);
    ASSERT_NE(nodes[1]->GetNodeAttribute(), nullptr);
    EXPECT_EQ(nodes[1]->GetNodeAttribute()->GetAttributeType(), eFbxAttributeNurbsSurface);
    ASSERT_NE(nodes[2]->GetNodeAttribute(), nullptr);
    EXPECT_EQ(nodes[2]->GetNodeAttribute()->GetAttributeType(), eFbxAttributeMesh);
    mManager->UnregisterClass(TypedAttribute::ClassId);
    TypedAttribute::ClassId = FbxClassId();
}

TEST_F(FbxSceneTest, BoundingBoxWithoutQualifyingNodesLeavesTheVectorsAlone) {
    FbxNode* node = AddNode("A");
    ASSERT_NE(node, nullptr);
    // Four different values, so that a partial write or a swap of components would show in the
    // comparison.
    const FbxVector4 marker(1, 2, 3, 4);
    FbxVector4 min = marker, max = marker, center = marker;
    // With the last argument true node A does not qualify, and the call answers false without
    // writing to its outputs.
    EXPECT_FALSE(mScene->ComputeBoundingBox(min, max, center, true));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(min[c], marker[c]);
        EXPECT_EQ(max[c], marker[c]);
        EXPECT_EQ(center[c], marker[c]);
    }
    // Visible nodes without a box: false, with the extremes in place.
    EXPECT_FALSE(mScene->ComputeBoundingBox(min, max, center, false));
    // These are the starting values of a min/max search: the minimum begins at the largest double
    // and the maximum at the lowest, so that the first real point would replace both. No point
    // came, so they remain, inverted.
    EXPECT_EQ(min[0], DBL_MAX);
    EXPECT_EQ(max[0], -DBL_MAX);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(center[c], 0.0);
}

TEST_F(FbxSceneTest, TypedQueriesAndMemberLists) {
    FbxNode* a = AddNode("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mScene->GetNodeCount(), 2);
    // Index 0 is the root node, so the first added node is 1 and the valid range is 0 to 1. The
    // indices on either side, 2 and -1, answer null.
    EXPECT_EQ(mScene->GetNode(1), a);
    EXPECT_EQ(mScene->GetNode(2), nullptr);
    EXPECT_EQ(mScene->GetNode(-1), nullptr);
    EXPECT_EQ(mScene->GetNodeAttributeCount(), 1);
    EXPECT_EQ(mScene->GetNodeAttribute(0), a->GetNodeAttribute());
    // The search by name distinguishes case: "a" does not find "A".
    EXPECT_EQ(mScene->FindNodeByName("a"), nullptr);
    EXPECT_EQ(mScene->GetAnimStackCount(), 0);
    EXPECT_EQ(mScene->GetMaterialCount(), 0);
    EXPECT_EQ(mScene->FindMaterialByName("M"), nullptr);
    EXPECT_EQ(mScene->RemovePose(0), false);
    EXPECT_TRUE(mScene->RemoveNode(a));
    EXPECT_EQ(mScene->GetNodeCount(), 1);
    // RemoveNode takes the node out of the scene without destroying it, so the same pointer can be
    // added again and returns to index 1.
    EXPECT_TRUE(mScene->AddNode(a));
    EXPECT_EQ(mScene->GetNode(1), a);
    // Without the character class, nothing is made and -1 answers.
    if (!FbxGetKitClassId(kFbxClassCharacter).GetClassIdInfo()->mAllocator) {
        EXPECT_EQ(mScene->CreateCharacter("C"), -1);
    }
    FbxArray<FbxPose*> poses;
    // Starts the array with an entry so that the final count of 0 shows it is emptied before being
    // filled; the scene has no poses to put in.
    EXPECT_GE(poses.Add(nullptr), 0);
    mScene->FillPoseArray(poses);
    EXPECT_EQ(poses.GetCount(), 0);
}

TEST_F(FbxSceneTest, CreateCharacterAnswersTheNewIndexOrMinusOneNeverAnOldOne) {
    // Plain objects stand in for characters for the length of the test.
    struct StandIn {
        StandIn() { FbxBindKitClass(kFbxClassCharacter, nullptr, &FbxAllocateObject<FbxObject>); }
        // The class binding is global, so it is undone in a destructor, which also runs when a
        // failing ASSERT leaves the test early. Other tests then see the usual binding again.
        ~StandIn() {
            FbxBindKitClass(kFbxClassCharacter, nullptr, nullptr);
            FbxBindSubsystemClasses();
        }
    } standIn;
    // One character must exist before the failures begin. If a failed creation answered the index
    // of the last character, it would give 0 here, which the check for -1 catches.
    ASSERT_EQ(mScene->CreateCharacter("First"), 0);
    testing::CountingAllocator counting;
    // Round n makes the n-th allocation request fail, so each request of a creation is hit in
    // turn. The sweep ends with the first round in which no failure was injected, meaning that n
    // has passed the number of requests made.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        const int before = mScene->GetCharacterCount();
        counting.FailAt(n);
        const int index = mScene->CreateCharacter("Next");
        const bool injected = counting.Injected();
        // Switches the injection off before the checks, so that they can allocate freely.
        counting.FailAt(0);
        // Success is also accepted in a round with a failure, since some failed requests may not
        // prevent the creation. What counts is that answer and character count agree: -1 with no
        // change, or the old count with one more.
        if (index < 0) {
            EXPECT_EQ(index, -1);
            EXPECT_EQ(mScene->GetCharacterCount(), before);
        } else {
            EXPECT_EQ(index, before);
            EXPECT_EQ(mScene->GetCharacterCount(), before + 1);
        }
        if (!injected) {
            EXPECT_GE(index, 0);
            break;
        }
    }
}

TEST_F(FbxSceneTest, DestroyFastTakesWhatOnlyTheSceneUsesAndCutsTheRest) {
    FbxDocument* other = FbxDocument::Create(mManager, "Other");
    FbxObject* outside = FbxObject::Create(other, "Outside");
    FbxNode* node = AddNode("N");
    FbxNode* second = AddNode("M");
    ASSERT_TRUE(outside && node && second);
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    // Made directly on the manager, so neither object starts as a member of the scene or of the
    // other document. What happens to them depends on the connections made below.
    FbxObject* only = FbxObject::Create(mManager, "OnlyUsedHere");
    FbxObject* shared = FbxObject::Create(mManager, "SharedWithOther");
    ASSERT_TRUE(only && shared);
    // Connected to the other document's object first, the shared object
    // joins that document and not the scene.
    EXPECT_TRUE(outside->GetRootProperty().ConnectSrcObject(shared));
    EXPECT_TRUE(attribute->GetRootProperty().ConnectSrcObject(shared));
    // Its sole user is an attribute of the scene, so it has to go along with the scene although it
    // was not created in it.
    EXPECT_TRUE(attribute->GetRootProperty().ConnectSrcObject(only));
    ASSERT_FALSE(mScene->IsMember(shared));
    // A property-to-property link inside the set and one leaving it.
    ASSERT_TRUE(attribute->Color.ConnectSrcProperty(second->GetNodeAttribute()->Color));
    FbxNull* outsideNull = FbxNull::Create(other, "OutsideNull");
    // Here the scene's property is the source and the outside one the destination. Destroying the
    // scene has to cut this link from the surviving end, or outsideNull would keep a pointer to a
    // destroyed property.
    ASSERT_TRUE(outsideNull->Color.ConnectSrcProperty(attribute->Color));
    ASSERT_NE(mScene->AddTakeTimeWarpSet("T"), nullptr);
    ASSERT_TRUE(mScene->CreateAnimStack("Take"));

    const bool& nodeGone = WatchDeath(node);
    const bool& onlyGone = WatchDeath(only);
    const bool& sharedGone = WatchDeath(shared);
    const bool& outsideGone = WatchDeath(outside);
    // Counted with both documents alive, so the expected result is one less: the scene goes and
    // "Other" stays.
    const int documents = mManager->GetDocumentCount();

    mScene->DestroyFast();
    mScene = nullptr;

    EXPECT_TRUE(nodeGone);
    EXPECT_TRUE(onlyGone);
    EXPECT_FALSE(sharedGone);
    EXPECT_FALSE(outsideGone);
    // Left with the other document and its object only.
    EXPECT_EQ(shared->GetRootProperty().GetDstObjectCount(), 2);
    EXPECT_TRUE(shared->GetRootProperty().IsConnectedDstObject(outside));
    EXPECT_TRUE(other->IsMember(shared));
    EXPECT_EQ(outsideNull->Color.GetSrcPropertyCount(), 0);
    EXPECT_TRUE(other->IsMember(outside));
    EXPECT_EQ(mManager->GetDocumentCount(), documents - 1);
}

TEST(FbxSceneMemory, DestroyingTheManagerFreesEverything) {
    // Declared ahead of the manager, so that it sees the manager's allocations from the first one
    // to the last release.
    testing::CountingAllocator counting;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxScene* scene = FbxScene::Create(manager, "Scene");
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->AddTakeTimeWarpSet("T"), nullptr);
    FbxNode* node = FbxNode::Create(scene, "Node");
    EXPECT_TRUE(scene->GetRootNode()->AddChild(node));
    node->SetNodeAttribute(FbxNull::Create(scene, "Attr"));
    ASSERT_TRUE(scene->CreateAnimStack("Take"));
    FbxScene* copy = FbxScene::Create(manager, "Copy");
    copy->Copy(*scene);
    // The clone, like the scene and the copy, is not destroyed by hand: the manager has to free
    // them, together with the time warp set that two or more scenes may share.
    ASSERT_NE(scene->Clone(), nullptr);
    manager->Destroy();
    EXPECT_EQ(counting.Live(), 0);
}

TEST(FbxSceneMemory, AFailedCreationOrCloneAnswersNullAndLeaksNothing) {
    testing::CountingAllocator counting;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    // Every 53rd request is enough to meet each fixed part's creation; a
    // full sweep takes minutes under the sanitizers.
    int failedCreations = 0;
    // The rounds fail request 1, 54, 107 and so on, and stop at the first n beyond the number of
    // requests that one creation makes.
    for (long n = 1;; n += 53) {
        counting.FailAt(n);
        FbxScene* scene = FbxScene::Create(manager, "Scene");
        const bool injected = counting.Injected();
        counting.FailAt(0);
        // A scene that is returned in spite of a failed request must be complete, with its root
        // node, global settings and evaluator. A half-built one must be reported as null instead.
        if (scene) {
            EXPECT_NE(scene->GetRootNode(), nullptr) << n;
            EXPECT_NE(scene->GetGlobalSettings(), nullptr) << n;
            EXPECT_NE(scene->GetAnimEvaluator(), nullptr) << n;
            scene->Destroy();
        } else {
            ++failedCreations;
        }
        if (!injected) {
            EXPECT_NE(scene, nullptr);
            break;
        }
    }
    // Guards the test itself: without one failed creation the loop would have proved nothing about
    // the failure path.
    EXPECT_GT(failedCreations, 0);

    FbxScene* scene = FbxScene::Create(manager, "Scene");
    ASSERT_NE(scene, nullptr);
    FbxNode* node = FbxNode::Create(scene, "Node");
    EXPECT_TRUE(scene->GetRootNode()->AddChild(node));
    node->SetNodeAttribute(FbxNull::Create(scene, "Attr"));
    const int members = scene->GetMemberCount();
    int failedClones = 0;
    for (long n = 1;; n += 89) {
        counting.FailAt(n);
        // A new set for each round, so that records from an earlier clone can't influence this
        // one.
        FbxObjectMap set;
        FbxObject* clone = scene->Clone(0, nullptr, &set);
        const bool injected = counting.Injected();
        counting.FailAt(0);
        if (!clone) {
            ++failedClones;
            // The caller's set keeps no pointer to the destroyed partial clone.
            for (auto& record : set) EXPECT_EQ(record.GetValue().mClone, nullptr) << n;
        } else {
            clone->Destroy();
        }
        // Checked after success and failure alike: cloning must neither add members to the
        // original scene nor move its nodes.
        EXPECT_EQ(scene->GetMemberCount(), members) << n;
        EXPECT_EQ(node->GetParent(), scene->GetRootNode()) << n;
        if (!injected) {
            EXPECT_NE(clone, nullptr);
            break;
        }
    }
    EXPECT_GT(failedClones, 0);
    manager->Destroy();
    // Counts what the failed rounds left behind as well, so a leak in any one of them shows up
    // here even though the loop did not notice it.
    EXPECT_EQ(counting.Live(), 0);
}

// The type changes from 2 to 1 when three things hold: the node is of the old version, it carries
// a skeleton, and its parent does not. "top bone" and "bone in group" qualify. "child bone" has a
// skeleton parent, "group" has no skeleton, "new bone" is not old, and "other type" starts at 0
// rather than 2, so these four keep their values.
TEST_F(FbxSceneTest, OldVersionSkeletonsUnderOtherNodesTakeTheRSrsInheritType) {
    // (name, parent, skeleton, old version, inherit type before, after)
    const struct {
        const char* name;
        int parent;  // index in this table, -1 for the root node
        bool skeleton, old;
        int before, after;
    } kNodes[] = {
        {"top bone", -1, true, true, 2, 1},  {"child bone", 0, true, true, 2, 2},
        {"group", -1, false, true, 2, 2},    {"bone in group", 2, true, true, 2, 1},
        {"new bone", -1, true, false, 2, 2}, {"other type", -1, true, true, 0, 0},
    };
    std::vector<FbxNode*> nodes;
    for (const auto& n : kNodes) {
        FbxNode* node = FbxNode::Create(mScene, n.name);
        ASSERT_NE(node, nullptr);
        // Parents are looked up among the nodes made so far, so a row in the table must come after
        // the row of its parent: "bone in group" is row 3 and points to row 2.
        FbxNode* parent = n.parent < 0 ? mScene->GetRootNode() : nodes[static_cast<size_t>(n.parent)];
        ASSERT_TRUE(parent->AddChild(node));
        if (n.skeleton) {
            FbxSkeleton* skeleton = FbxSkeleton::Create(mScene, n.name);
            ASSERT_NE(skeleton, nullptr);
            node->SetNodeAttribute(skeleton);
        }
        node->SetOldVersion(n.old);
        node->SetInheritType(n.before);
        nodes.push_back(node);
    }
    EXPECT_TRUE(mScene->ConvertOldVersionInheritTypes());
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(kNodes[i].name);
        // Starts at a value that no row expects, so a call that did not write its output would
        // fail the comparison.
        int type = -1;
        nodes[i]->GetInheritType(&type);
        EXPECT_EQ(type, kNodes[i].after);
    }
}

}  // namespace
}  // namespace orvan
