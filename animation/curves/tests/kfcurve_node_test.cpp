/*
 * Exercises the node tree apart from its interpolation: creation, lookup, adding and removing
 * children, callbacks, time warps, layers and failed allocations. Callbacks write into a Seen log
 * on the test's stack, so what was notified, and in which order, can be compared as a list.
 * Ownership runs through most tests: destroying a root also disposes of the children it owns,
 * while a node detached with Remove is left to the test. A time warp instead goes away with its
 * last holder, and a copy shares its identity with its source.
 */
#include "animation/curves/kfcurve_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/curves/tests/kfcurve_node_test_util.h"
#include "core/affine_matrix.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

using testing::KFCurveNodeTest;

// Registered by address as callback data, so it has to outlive the nodes that notify it, including
// their destruction.
struct Seen {
    std::vector<std::pair<int, uint32_t>> calls;  // (callback id, pending flags)
};

// First and Second differ only in the number they log, which is what makes the calling order
// visible.
void First(KFCurveNode*, KFCurveNodeChangeRecord* record, void* data) {
    static_cast<Seen*>(data)->calls.push_back({1, record->mPendingFlags});
}
void Second(KFCurveNode*, KFCurveNodeChangeRecord* record, void* data) {
    static_cast<Seen*>(data)->calls.push_back({2, record->mPendingFlags});
}

// The brackets keep children apart and make one named with a single space show up as "[ ]".
std::string ChildNames(const KFCurveNode* node) {
    std::string names;
    for (int i = 0; i < node->GetCount(); ++i) names += std::string("[") + node->Get(i)->GetName() + "]";
    return names;
}

// Checks that the data type alone decides the children, their names and the layer type. Channels
// start out with a parent but without a curve.
TEST_F(KFCurveNodeTest, CreateFromDataTypeGivesChannelsAndLayerType) {
    const struct {
        const char* type;
        const char* children;
        int layerType;
    } kCases[] = {
        {"Number", "", kKFCurveNodeLayerAdditive},
        {"Vector", "[X][Y][Z]", kKFCurveNodeLayerAdditive},
        {"Vector4", "[X][Y][Z][ ]", kKFCurveNodeLayerAdditive},
        {"Lcl Rotation", "[X][Y][Z]", kKFCurveNodeLayerRotation},
        {"Lcl Scaling", "[X][Y][Z]", kKFCurveNodeLayerScaling},
        {"Scaling UV", "[X][Y][Z]", kKFCurveNodeLayerScaling},
        {"Matrix", "[X][Y][Z][ ][ ][ ][ ][ ][ ][ ][ ][ ][ ][ ][ ][ ]", kKFCurveNodeLayerAdditive},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        const KFCurveNodeDataType* type = FbxGetDataTypeFromName(c.type);
        // Stops the test here if the name is unknown, before the type is used to create a node.
        ASSERT_NE(type, nullptr);
        KFCurveNode* node = KFCurveNodeCreateFromDataType(type, "N");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(ChildNames(node), c.children);
        EXPECT_EQ(node->GetLayerType(), c.layerType);
        EXPECT_STREQ(node->GetDataTypeName(), c.type);
        EXPECT_STREQ(node->GetUserName(), "N");
        for (int i = 0; i < node->GetCount(); ++i) {
            EXPECT_EQ(node->Get(i)->GetParent(), node);
            EXPECT_EQ(node->Get(i)->GetCurve(), nullptr);
        }
        KFCurveNodeDestroy(node);
    }
    // KFCurveNodeCreate sets the name and leaves the user name empty, whereas
    // KFCurveNodeCreateFromDataType above stored its second argument as the user name.
    KFCurveNode* warp = KFCurveNodeCreate("W", FbxGetDataTypeFromName("TimeWarp"));
    EXPECT_STREQ(warp->GetName(), "W");
    EXPECT_STREQ(warp->GetUserName(), "");
    KFCurveNodeDestroy(warp);
}

TEST_F(KFCurveNodeTest, NewNodeDefaults) {
    KFCurveNode* node = KFCurveNodeCreate("T", nullptr);
    EXPECT_EQ(node->GetFlags(), 0x60u);
    EXPECT_EQ(node->GetBaseLayer(), node);
    EXPECT_EQ(node->GetCacheState(), kKFCurveNodeCacheInvalid);
    EXPECT_EQ(node->GetCandidateState(), kKFCurveNodeCandidateNone);
    EXPECT_EQ(node->GetCacheTime(), FbxTime(INT64_MAX));
    EXPECT_EQ(node->GetCacheCapacity(), 4);
    EXPECT_STREQ(node->GetDataTypeName(), "");
    EXPECT_TRUE(node->IsImmediateNotification());
    // A copy shares the identity object with its source, so a user name set through one is seen
    // through the other. The identity must last until both are destroyed, whichever goes first.
    KFCurveNode* instance = KFCurveNodeCreateCopy(node);
    EXPECT_EQ(instance->GetIdentity(), node->GetIdentity());
    EXPECT_EQ(instance->GetReference(), node);
    instance->SetUserName("shared");
    EXPECT_STREQ(node->GetUserName(), "shared");
    KFCurveNodeDestroy(node);
    EXPECT_STREQ(instance->GetName(), "T");  // the identity outlives the first holder
    KFCurveNodeDestroy(instance);
}

TEST_F(KFCurveNodeTest, FindRecursiveMatchesNamesAndShortTypeNames) {
    KFCurveNode* root = KFCurveNodeCreate("Root", nullptr);
    KFCurveNode* byName = KFCurveNodeCreate("T", nullptr);
    KFCurveNode* group = KFCurveNodeCreate("Group", nullptr);
    KFCurveNode* byType = KFCurveNodeCreateFromDataType(FbxGetDataTypeFromName("Lcl Translation"), "Move");
    // The order of adding matters: `group` comes before `byName`, so a depth-first search meets
    // the translation node inside it first, although `byName` is literally called T.
    root->Add(group);
    group->Add(byType);
    root->Add(byName);
    EXPECT_EQ(root->FindRecursive("t"), byName);     // by name only, ignoring case
    EXPECT_EQ(root->FindRecursive("T"), byType);     // by data type, found first depth-first
    EXPECT_EQ(root->FindRecursive("move"), byType);
    EXPECT_EQ(root->FindRecursive("y"), byType->Get(1));
    // Names have to match as a whole: "R" does not find a node by the first letter of a longer
    // name, and there is no rotation node here.
    EXPECT_EQ(root->FindRecursive("R"), nullptr);
    EXPECT_EQ(root->FindByDataTypeRecursive(FbxGetDataTypeFromName("Lcl Translation")), byType);
    // The second argument decides whether deeper levels count; the channel is a grandchild's child
    // of the root and so only found with it.
    EXPECT_TRUE(root->IsChild(byType->Get(2), true));
    EXPECT_FALSE(root->IsChild(byType->Get(2), false));
    EXPECT_EQ(root->IndexOfName("GROUP"), 0);
    EXPECT_EQ(root->IndexOf(byName), 1);
    // An index past either end gives null and is not an error.
    EXPECT_EQ(root->Get(2), nullptr);
    EXPECT_EQ(root->Get(-1), nullptr);
    KFCurveNodeDestroy(root);
}

TEST_F(KFCurveNodeTest, TrsCurvesNeedAllNine) {
    KFCurveNode* root = KFCurveNodeCreate("Model", nullptr);
    root->Add(testing::MakeChannels("Lcl Translation", "T"));
    root->Add(testing::MakeChannels("Lcl Rotation", "R"));
    // Called Size and not S, so its curves have to be found through the data type.
    KFCurveNode* scaling = testing::MakeChannels("Lcl Scaling", "Size");
    root->Add(scaling);
    KFCurve* t[3] = {};
    KFCurve* r[3] = {};
    KFCurve* s[3] = {};
    EXPECT_TRUE(root->GetTRSCurves(t, r, s));
    EXPECT_EQ(s[2], scaling->Get(2)->GetCurve());
    EXPECT_TRUE(root->AllLeavesHaveCurves());
    // One missing curve out of nine is enough to make both queries fail.
    scaling->Get(1)->SetCurve(nullptr);
    EXPECT_FALSE(root->GetTRSCurves(t, r, s));
    EXPECT_FALSE(root->AllLeavesHaveCurves());
    KFCurveNodeDestroy(root);
}

TEST_F(KFCurveNodeTest, AddSortedAndRemovals) {
    KFCurveNode* root = KFCurveNodeCreate("Root", nullptr);
    // Sorting ignores case: b, D, a, C become a, b, C, D, where a comparison by character code
    // would put C and D first.
    for (const char* name : {"b", "D", "a", "C"}) EXPECT_GE(root->AddSorted(KFCurveNodeCreate(name, nullptr)), 0);
    EXPECT_EQ(ChildNames(root), "[a][b][C][D]");
    EXPECT_EQ(root->Get(0)->GetParent(), nullptr);  // AddSorted does not set the parent
    // Fetched before the removal, because Remove only detaches the node and the test must still
    // destroy it. Indices outside the list, 7 and -1, change nothing.
    KFCurveNode* c = root->Get(2);
    root->Remove(7);
    root->Remove(-1);
    EXPECT_EQ(root->GetCount(), 4);
    root->Remove(2);
    EXPECT_EQ(ChildNames(root), "[a][b][D]");
    KFCurveNodeDestroy(c);
    // Delete and DeleteChild also dispose of the node, so no pointer is kept. Indices shift after
    // each step: with a gone, index 1 is D, and only b is left.
    root->Delete(0);
    root->DeleteChild(root->Get(1));
    EXPECT_EQ(ChildNames(root), "[b]");
    // The second argument asks for a curve on the created child. The later lookup with "z" ignores
    // case and returns the same child instead of making another.
    KFCurveNode* made = root->FindOrCreateChild("Z", true);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->GetCurve(), nullptr);
    EXPECT_EQ(root->FindOrCreateChild("z", false), made);
    KFCurveNodeDestroy(root);
}

TEST_F(KFCurveNodeTest, DestroyedChildLeavesItsParent) {
    KFCurveNode* root = KFCurveNodeCreateFromDataType(FbxGetDataTypeFromName("Vector"), "V");
    // The child has to take itself out of its parent's list, or destroying the root would reach a
    // node that is already gone.
    KFCurveNodeDestroy(root->Get(1));
    EXPECT_EQ(ChildNames(root), "[X][Z]");
    KFCurveNodeDestroy(root);
}

TEST_F(KFCurveNodeTest, LayerTypeAddsAndRemovesW) {
    KFCurveNode* node = KFCurveNodeCreateFromDataType(FbxGetDataTypeFromName("Lcl Rotation"), "R");
    Seen seen;
    node->AddCallback(First, &seen);
    // A quaternion layer needs a fourth channel, so W is added, with a curve of its own even
    // though X, Y and Z have none. Setting the same type again must not add another, and going
    // back to rotation removes it.
    node->SetLayerType(kKFCurveNodeLayerQuaternion);
    ASSERT_EQ(node->GetCount(), 4);
    EXPECT_STREQ(node->Get(3)->GetName(), "W");
    EXPECT_STREQ(node->Get(3)->GetDataTypeName(), "Number");
    EXPECT_NE(node->Get(3)->GetCurve(), nullptr);
    node->SetLayerType(kKFCurveNodeLayerQuaternion);
    EXPECT_EQ(node->GetCount(), 4);
    node->SetLayerType(kKFCurveNodeLayerRotation);
    EXPECT_EQ(ChildNames(node), "[X][Y][Z]");
    node->SetLayerType(kKFCurveNodeLayerRotation);
    EXPECT_EQ(node->GetCount(), 3);
    EXPECT_TRUE(seen.calls.empty());  // layer type changes notify nothing on the node
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeTest, CallbacksRunLastFirstAndRecordLifetime) {
    KFCurveNode* node = KFCurveNodeCreate("N", nullptr);
    Seen seen;
    // The change record only comes into being with the first callback, so a change announced
    // before that is neither counted nor kept for later.
    node->NotifyChange(kKFCurveNodeChangeTag);  // no record yet: nothing counts
    EXPECT_EQ(node->GetChangeCount(), 0);
    ASSERT_TRUE(node->AddCallback(First, &seen));
    ASSERT_TRUE(node->AddCallback(Second, &seen));
    node->SetTagged(true);
    EXPECT_TRUE(node->IsTagged());
    // Immediate notification calls the callback registered last first, once per change.
    EXPECT_EQ(seen.calls, (std::vector<std::pair<int, uint32_t>>{{2, 1u}, {1, 1u}}));
    EXPECT_EQ(node->GetChangeCount(), 1);

    seen.calls.clear();
    // From here on changes only gather in the record. The curve and layer changes are merged into
    // flags of 20 and go out in one call per callback, yet the change count rises by two, from 1
    // to 3.
    node->SetImmediateNotification(false);
    node->SetCurve(KFCurveCreate());
    node->SetTimeWarp(nullptr);  // the same warp: nothing
    node->NotifyChange(kKFCurveNodeChangeLayer);
    EXPECT_TRUE(seen.calls.empty());
    node->SetImmediateNotification(true);  // pending changes go out, first registered first
    EXPECT_EQ(seen.calls, (std::vector<std::pair<int, uint32_t>>{{1, 20u}, {2, 20u}}));
    EXPECT_EQ(node->GetChangeCount(), 3);

    // Function and data must both match the registered pair for a callback to be removed.
    node->RemoveCallback(Second, nullptr);  // no such pair: the record stays
    ASSERT_NE(node->GetChangeRecord(), nullptr);
    EXPECT_EQ(node->GetChangeRecord()->mCallbacks.GetCount(), 2);
    node->RemoveCallback(Second, &seen);
    node->RemoveCallback(First, &seen);
    ASSERT_NE(node->GetChangeRecord(), nullptr);  // emptied, not freed
    // The record is freed by a removal that finds it already empty, not by the one that takes out
    // the last callback.
    node->RemoveCallback(First, &seen);
    EXPECT_EQ(node->GetChangeRecord(), nullptr);
    KFCurveNodeDestroy(node);
}

TEST_F(KFCurveNodeTest, DestructionNotifiesAndChildrenNotOwnedSurviveClear) {
    KFCurveNode* holder = KFCurveNodeCreate("Holder", nullptr);
    KFCurveNode* owner = KFCurveNodeCreateFromDataType(FbxGetDataTypeFromName("Vector"), "V");
    // Set before the children go in, so that both Add and Clear treat them as belonging to someone
    // else.
    holder->SetChildrenNotOwned(true);
    for (int i = 0; i < owner->GetCount(); ++i) holder->Add(owner->Get(i));
    EXPECT_EQ(holder->Get(0)->GetParent(), owner);  // adding to a holder leaves the parent alone
    Seen seen;
    owner->Get(0)->AddCallback(First, &seen);
    holder->Clear();
    EXPECT_EQ(holder->GetCount(), 0);
    EXPECT_TRUE(seen.calls.empty());
    EXPECT_EQ(owner->Get(0)->GetParent(), owner);
    // The holder goes first and leaves the channels alone; destroying their owner then sends the
    // single destroy notification expected below.
    KFCurveNodeDestroy(holder);
    KFCurveNodeDestroy(owner);
    EXPECT_EQ(seen.calls, (std::vector<std::pair<int, uint32_t>>{{1, kKFCurveNodeChangeDestroy}}));
}

TEST_F(KFCurveNodeTest, TimeWarpLivesWhileHeld) {
    testing::CountingAllocator counter;
    const long before = counter.Live();
    // The test never destroys the warp itself. It is handed to two holders, survives the first
    // one's destruction and is destroyed, with one notification, along with the second.
    KFCurveNode* warp = KFCurveNodeCreate("Warp", FbxGetDataTypeFromName("TimeWarp"));
    Seen seen;
    warp->AddCallback(First, &seen);
    KFCurveNode* a = KFCurveNodeCreate("A", nullptr);
    KFCurveNode* b = KFCurveNodeCreate("B", nullptr);
    EXPECT_TRUE(a->SetTimeWarp(warp));
    EXPECT_TRUE(b->SetTimeWarp(warp));
    KFCurveNodeDestroy(a);
    EXPECT_TRUE(seen.calls.empty());
    EXPECT_EQ(b->GetTimeWarp(), warp);
    KFCurveNodeDestroy(b);
    EXPECT_EQ(seen.calls.size(), 1u);
    EXPECT_EQ(counter.Live(), before);
}

TEST_F(KFCurveNodeTest, TimeWarpThatComesBackIsRefused) {
    KFCurveNode* a = KFCurveNodeCreate("A", nullptr);
    KFCurveNode* b = KFCurveNodeCreate("B", nullptr);
    KFCurveNode* parent = KFCurveNodeCreate("P", nullptr);
    KFCurveNode* child = KFCurveNodeCreate("C", nullptr);
    parent->Add(child);
    // A warp is refused if following it would lead back to the node: directly, through another
    // node's warp, or through a parent. A refused call leaves the warp as it was, here null.
    EXPECT_FALSE(a->SetTimeWarp(a));
    EXPECT_TRUE(a->SetTimeWarp(b));
    EXPECT_FALSE(b->SetTimeWarp(a));
    EXPECT_EQ(b->GetTimeWarp(), nullptr);
    EXPECT_FALSE(child->SetTimeWarp(parent));  // the parent evaluates the child
    EXPECT_TRUE(parent->SetTimeWarp(b));
    // b is still held by `parent` at this point, so it must survive the destruction of a.
    KFCurveNodeDestroy(a);
    KFCurveNodeDestroy(parent);  // b loses its last holder here
}

TEST_F(KFCurveNodeTest, SettingsSpreadOverTheChain) {
    KFCurveNode* base = testing::MakeChannels("Lcl Rotation", "R");
    // The layer is chained to the base, and most settings made on the base must show up on it too,
    // down to its channels.
    KFCurveNode* layer = base->CreateLayer(1);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetBaseLayer(), base);
    base->SetRotationOrder(eEulerZYX);
    EXPECT_EQ(layer->GetRotationOrder(), eEulerZYX);
    base->SetQuaternionMode(kKFCurveNodeQuaternionSlerp);
    EXPECT_EQ(layer->GetQuaternionMode(), kKFCurveNodeQuaternionSlerp);
    base->Lock();
    EXPECT_TRUE(layer->Get(2)->IsLocked());
    // The second argument makes the call respect the lock: with true it is refused, with false it
    // goes through to the channel's curve in spite of it.
    EXPECT_FALSE(base->Get(0)->SetPreExtrapolation(kKFCurveExtrapolationRepetition, true));
    EXPECT_TRUE(base->Get(0)->SetPreExtrapolation(kKFCurveExtrapolationRepetition, false));
    EXPECT_EQ(base->Get(0)->GetCurve()->GetPreExtrapolation(), kKFCurveExtrapolationRepetition);
    base->Unlock();
    EXPECT_FALSE(layer->IsLocked());
    EXPECT_FALSE(base->SetPostExtrapolation(kKFCurveExtrapolationConstant));  // no own curve
    base->SetTagged(true, true, true);
    EXPECT_TRUE(layer->Get(1)->IsTagged());
    EXPECT_TRUE(base->Get(1)->IsTaggedWithCurve());
    // Disabling layers reaches the node's own children, where layer 3 now resolves to 0, but
    // unlike the settings above it does not travel to other layers.
    base->SetLayersEnabled(false);
    EXPECT_EQ(base->Get(0)->ResolveLayerId(3), 0);
    EXPECT_TRUE(layer->GetLayersEnabled());  // not spread along the chain
    KFCurveNodeDestroy(base);
}

TEST_F(KFCurveNodeTest, CreationFailsCleanly) {
    testing::CountingAllocator counter;
    // Makes the first request for memory fail, then the second, and so on, until creation gets
    // through without reaching the nth. The sixteen channels of a matrix node give many points at
    // which a half-built tree must be taken down again.
    for (long n = 1;; ++n) {
        const long before = counter.Live();
        counter.FailAt(n);
        KFCurveNode* node = KFCurveNodeCreateFromDataType(FbxGetDataTypeFromName("Matrix"), "M");
        // Read before FailAt(0) switches the injection off, which in turn has to happen before the
        // node is used or destroyed.
        const bool injected = counter.Injected();
        counter.FailAt(0);
        if (!injected) {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->GetCount(), 16);
            KFCurveNodeDestroy(node);
            EXPECT_EQ(counter.Live(), before);
            break;
        }
        EXPECT_EQ(node, nullptr) << "request " << n;
        // A failed creation returns null and must leave as many live allocations as there were
        // before it, whichever request failed.
        EXPECT_EQ(counter.Live(), before) << "request " << n;
    }
}

}  // namespace
}  // namespace orvan
