/*
 * Exercises the caching evaluator on a small node tree and pins down when a kept result may be
 * reused and when it must be computed again. Queries go through the evaluator, which fills node
 * and property entries in its state for one time at once. Setting a property or changing the tree
 * clears the evaluated flags of the node and its dependants, while a key edited directly in a
 * curve shows only after a forced query, a query at another time or a reset. Most checks therefore
 * stay at one time, since asking for another would clear the flags by itself. The later tests
 * drive a state alone and check entry identity, counts and freed memory.
 */
#include "animation/evaluation/anim_evaluator.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_eval_classic.h"
#include "animation/evaluation/anim_eval_state.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/anim_scene.h"
#include "testing/counting_alloc.h"
#include "testing/small_stack.h"

namespace orvan {
namespace {

// Two different finite times: alternating between them makes the evaluator drop its flags, while
// repeating one of them lets it answer from the cache.
const FbxTime kOneSecond(FbxTime::kTicksPerSecond);
const FbxTime kTwoSeconds(2 * FbxTime::kTicksPerSecond);

FbxDouble3 D3(double x, double y, double z) {
    FbxDouble3 v;
    v.Set(x, y, z);
    return v;
}

/// Gives every channel of the property's curve node in the layer a curve
/// with one key of `value` (a constant curve); answers the first curve.
FbxAnimCurve* AnimateOneConstant(FbxAnimLayer* layer, FbxProperty& property, double value) {
    // Channel 0 goes first because the curve node is looked up only afterwards, and the loop takes
    // its channel count from that node. With three channels the loop then adds curves to channels
    // 1 and 2.
    FbxAnimCurve* first = testing::AnimateChannel(layer, property, 0, {{0.0, value}});
    FbxAnimCurveNode* curveNode = first ? FbxAnimEvalFindCurveNode(property, layer) : nullptr;
    if (!curveNode) return nullptr;
    for (unsigned int c = 1; c < curveNode->GetChannelsCount(); ++c) {
        if (!testing::AnimateChannel(layer, property, static_cast<int>(c), {{0.0, value}})) return nullptr;
    }
    return first;
}

// Rewrites the key at index 0 in place, so the curve must already have one, as those from
// AnimateOneConstant do. The edit goes to the curve and not through a property setter, which is
// why a result already cached at the same time does not change.
void SetConstant(FbxAnimCurve* curve, double value) {
    curve->KeyModifyBegin();
    curve->KeySet(0, FbxTime(0), static_cast<float>(value), kKFCurveInterpolationLinear);
    curve->KeyModifyEnd();
}

// Gives each test the chain root, mParent, mChild and the scene's own evaluator. The nodes are
// created in the scene, so the fixture holds plain pointers and deletes nothing; a test that
// destroys one must not use its pointer afterwards.
class AnimEvaluatorTest : public testing::AnimSceneTest {
protected:
    void SetUp() override {
        // A fatal assertion in the base SetUp returns only from that function. The wrapper makes
        // this one stop too, before mScene is used.
        ASSERT_NO_FATAL_FAILURE(AnimSceneTest::SetUp());
        mEvaluator = mScene->GetAnimEvaluator();
        ASSERT_NE(mEvaluator, nullptr);
        mParent = FbxNode::Create(mScene, "parent");
        mChild = FbxNode::Create(mScene, "child");
        ASSERT_TRUE(mParent && mChild);
        ASSERT_TRUE(mScene->GetRootNode()->AddChild(mParent));
        ASSERT_TRUE(mParent->AddChild(mChild));
    }

    FbxAnimEvaluator* mEvaluator = nullptr;
    FbxNode* mParent = nullptr;
    FbxNode* mChild = nullptr;
};

TEST_F(AnimEvaluatorTest, SceneEvaluatorIsClassicAndDestructionClearsTheScenePointer) {
    EXPECT_TRUE(mEvaluator->IsRuntime(FbxAnimEvalClassic::ClassId));
    EXPECT_TRUE(mEvaluator->IsRuntime(FbxAnimEvaluator::ClassId));
    // Creation answers null for the abstract class and for a null container. The casts on the next
    // two lines pick the object or the manager overload, which a bare nullptr could not.
    EXPECT_EQ(FbxAnimEvaluator::Create(mManager, "abstract"), nullptr);
    EXPECT_EQ(FbxAnimEvalClassic::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
    EXPECT_EQ(FbxAnimEvalClassic::Create(static_cast<FbxManager*>(nullptr), "x"), nullptr);

    FbxAnimEvalClassic* loose = FbxAnimEvalClassic::Create(mManager, "loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(loose->GetObjectFlags(FbxObject::kSavable));
    loose->Destroy();
    // Destroying an evaluator clears the scene's pointer only if it is the one the scene holds, so
    // the loose one leaves it unchanged.
    EXPECT_EQ(mScene->GetAnimEvaluator(), mEvaluator);  // not this scene's evaluator

    // From here mEvaluator points at a destroyed object, so the test asks only the scene.
    mEvaluator->Destroy();
    EXPECT_EQ(mScene->GetAnimEvaluator(), nullptr);
}

TEST_F(AnimEvaluatorTest, CachedAnswerStaysUntilForcedOrTheTimeMoves) {
    FbxAnimCurve* x = AnimateOneConstant(mLayer, mChild->LclTranslation, 4.0);
    ASSERT_NE(x, nullptr);
    EXPECT_DOUBLE_EQ(mEvaluator->GetNodeLocalTranslation(mChild, kOneSecond)[0], 4.0);

    // Curves edited directly are not seen at the same time until forced.
    SetConstant(x, 7.0);
    EXPECT_DOUBLE_EQ(mEvaluator->GetNodeLocalTranslation(mChild, kOneSecond)[0], 4.0);
    // The last argument forces evaluation. Time and node are the same as in the query above, so
    // the step from 4 to 7 comes from that flag alone.
    EXPECT_DOUBLE_EQ(mEvaluator->GetNodeLocalTranslation(mChild, kOneSecond, 0, false, true)[0], 7.0);

    // A query at another time clears every flag, so the first time is recomputed.
    SetConstant(x, 9.0);
    // The query is for mParent, not mChild: a move to another time makes the entries of all nodes
    // stale, not just that of the node asked for. Going back to one second then computes mChild
    // again and finds 9.
    mEvaluator->GetNodeLocalTranslation(mParent, kTwoSeconds);
    EXPECT_DOUBLE_EQ(mEvaluator->GetNodeLocalTranslation(mChild, kOneSecond)[0], 9.0);

    // Reset frees the entries.
    FbxAnimEvalState* state = mEvaluator->GetEvalState(kOneSecond);
    ASSERT_NE(state, nullptr);
    EXPECT_GT(state->GetNodeEntryCount(), 0);
    // The state object outlives the reset and is only emptied, so the pointer taken before can
    // still be read. Its time goes back to infinite.
    mEvaluator->Reset();
    EXPECT_EQ(state->GetNodeEntryCount(), 0);
    EXPECT_EQ(state->GetTime(), FbxTimeInfinite);
}

TEST_F(AnimEvaluatorTest, ResetAlsoResetsTheManagersDefaultEvaluator) {
    FbxAnimEvaluator* fallback = mManager->GetDefaultEvaluator();
    ASSERT_NE(fallback, nullptr);
    // The two evaluators must differ, or the reset below would clear the fallback directly and
    // prove nothing about passing the reset on.
    ASSERT_NE(fallback, mEvaluator);
    FbxNode* loose = FbxNode::CreateInManager(mManager, "loose");
    ASSERT_NE(loose, nullptr);
    fallback->GetNodeGlobalTransform(loose, kOneSecond);
    ASSERT_EQ(fallback->GetEvalState(kOneSecond)->GetNodeEntryCount(), 1);

    mEvaluator->Reset();
    // Moving a state to another time clears flags but keeps entries, so a count of zero can only
    // come from the reset having reached this evaluator.
    FbxAnimEvalState* state = fallback->GetEvalState(FbxTimeInfinite);
    EXPECT_EQ(state->GetNodeEntryCount(), 0);
    fallback->Reset();  // resetting the default evaluator itself must not recurse
    EXPECT_EQ(state->GetNodeEntryCount(), 0);
    loose->Destroy();
}

TEST_F(AnimEvaluatorTest, SettingANodePropertyInvalidatesItAndWhatDependsOnIt) {
    // The infinite time is the one every query of an export uses, so a
    // change must show at the time already cached.
    const FbxTime t = FbxTimeInfinite;
    FbxNode* grandchild = FbxNode::Create(mScene, "grandchild");
    FbxNode* sibling = FbxNode::Create(mScene, "sibling");
    FbxNode* aimer = FbxNode::Create(mScene, "aimer");
    FbxNode* upAimer = FbxNode::Create(mScene, "upAimer");
    ASSERT_TRUE(grandchild && sibling && aimer && upAimer);
    ASSERT_TRUE(mChild->AddChild(grandchild));
    for (FbxNode* n : {sibling, aimer, upAimer}) ASSERT_TRUE(mScene->GetRootNode()->AddChild(n));
    mParent->LclTranslation.Set(D3(1, 0, 0));
    mChild->LclTranslation.Set(D3(0, 2, 0));
    grandchild->LclTranslation.Set(D3(0, 0, 3));
    sibling->LclTranslation.Set(D3(7, 0, 0));
    // The two aimers depend on mParent in different ways: aimer through its look-at target,
    // upAimer only through its up vector, as it looks at sibling. Both links must carry a change.
    aimer->SetLookAtTarget(mParent);
    upAimer->SetLookAtTarget(sibling);
    upAimer->SetUpVectorTarget(mParent);
    EXPECT_DOUBLE_EQ(mEvaluator->GetNodeGlobalTransform(grandchild, t).GetT()[0], 1.0);
    EXPECT_DOUBLE_EQ(mEvaluator->GetPropertyValue(mParent->Visibility, t).Get<double>(), 1.0);
    // The last argument applies the look-at target. These queries give both aimers evaluated
    // entries, which the change below then has to clear.
    mEvaluator->GetNodeGlobalTransform(aimer, t, 0, true);
    mEvaluator->GetNodeGlobalTransform(upAimer, t, 0, true);

    mParent->LclTranslation.Set(D3(0, 0, 5));
    mParent->Visibility.Set(0.0);
    // The state is asked for at the same t, because another time would clear every flag, and the
    // flags are read before the next query, which would set them again.
    FbxAnimEvalState* state = mEvaluator->GetEvalState(t);
    // The change must reach mParent, its descendants and both aimers. The sibling stays evaluated:
    // it is a target of upAimer but takes nothing from mParent. It was never queried by name; its
    // entry was filled while upAimer was evaluated.
    const struct {
        FbxNode* node;
        bool evaluated;
    } kAfter[] = {{mParent, false}, {mChild, false},   {grandchild, false},
                  {aimer, false},   {upAimer, false},  {sibling, true}};
    for (const auto& c : kAfter) {
        SCOPED_TRACE(c.node->GetName());
        ASSERT_NE(state->FindNodeEntry(c.node), nullptr);
        EXPECT_EQ(state->FindNodeEntry(c.node)->mEvaluated, c.evaluated);
    }
    const FbxVector4 moved = mEvaluator->GetNodeGlobalTransform(grandchild, t).GetT();
    EXPECT_DOUBLE_EQ(moved[0], 0.0);
    // The parent's z of 5 plus the grandchild's own 3 gives 8, and x falls to 0 because the parent
    // no longer stands at x = 1.
    EXPECT_DOUBLE_EQ(moved[2], 8.0);
    EXPECT_DOUBLE_EQ(mEvaluator->GetNodeLocalTranslation(mParent, t)[2], 5.0);
    EXPECT_DOUBLE_EQ(mEvaluator->GetPropertyValue(mParent->Visibility, t).Get<double>(), 0.0);
    // The aimer now looks along +z at the parent: its x axis turned from +x to +z.
    const FbxAffineMatrix aimed = mEvaluator->GetNodeGlobalTransform(aimer, t, 0, true);
    EXPECT_NEAR(aimed.Get(0, 2), 1.0, 1e-12);

    // Nodes aiming at each other end the walk.
    sibling->SetLookAtTarget(upAimer);
    // Both nodes are evaluated again so that their flags are set before the change. Clearing
    // sibling leads to upAimer, which looks at it, and from there back to sibling, so the walk has
    // to stop at a node it has already cleared.
    mEvaluator->GetNodeGlobalTransform(sibling, t, 0, true);
    mEvaluator->GetNodeGlobalTransform(upAimer, t, 0, true);
    sibling->LclTranslation.Set(D3(8, 0, 0));
    EXPECT_FALSE(state->FindNodeEntry(sibling)->mEvaluated);
    EXPECT_FALSE(state->FindNodeEntry(upAimer)->mEvaluated);
    // Clearing runs from a changed node to those that depend on it, not to its targets. upAimer
    // takes its up vector from mParent, yet mParent keeps its result.
    EXPECT_TRUE(state->FindNodeEntry(mParent)->mEvaluated);  // aimed at by neither
}

// A node's global transform reads its parent's, and a change clears what
// was computed below: neither may take a stack frame per level, so the end of
// a long chain is evaluated, and a change at its top cleared and evaluated
// again, on a small stack (4,500 levels of even 16 bytes overflow 64 KiB).
TEST_F(AnimEvaluatorTest, ALongChainIsEvaluatedAndClearedOnASmallStack) {
    const FbxTime t = FbxTimeInfinite;
    const int kDepth = 4500;
    FbxNode* last = mChild;
    for (int i = 0; i < kDepth; ++i) {
        FbxNode* node = FbxNode::Create(mScene, "n");
        ASSERT_TRUE(node && last->AddChild(node));
        // Each link adds 1 along x, so the x of the last node counts the links above it and a
        // skipped level would show in the sum.
        node->LclTranslation.Set(D3(1, 0, 0));
        last = node;
    }
    mParent->LclTranslation.Set(D3(0, 2, 0));
    double before = 0, after = 0;
    int stale = -1;
    // The work runs inside the lambda and its results leave through locals captured by reference,
    // to be checked afterwards. The -1 in stale tells a count that was never started from a count
    // of zero.
    ASSERT_TRUE(testing::RunOnSmallStack(
        [&] {
            before = mEvaluator->GetNodeGlobalTransform(last, t).GetT()[0];
            mParent->LclTranslation.Set(D3(0.5, 2, 0));
            stale = 0;
            // Counts the cleared entries by stepping down the only child of each node, without
            // recursion. It must run before the second query, which evaluates the chain again.
            // Each node has an entry to read because the first query evaluated all the ancestors
            // of the last node.
            for (FbxNode* node = mChild; node; node = node->GetChildCount() ? node->GetChild(0) : nullptr)
                if (!mEvaluator->GetEvalState(t)->FindNodeEntry(node)->mEvaluated) ++stale;
            after = mEvaluator->GetNodeGlobalTransform(last, t).GetT()[0];
        },
        64 * 1024));
    EXPECT_DOUBLE_EQ(before, kDepth);
    // The 4,500 added nodes and mChild itself, so 4,501 entries were cleared by the one change at
    // mParent.
    EXPECT_EQ(stale, kDepth + 1);
    EXPECT_DOUBLE_EQ(after, kDepth + 0.5);
}

TEST_F(AnimEvaluatorTest, ChangesBesideTheNodesPropertiesShowAtTheCachedTime) {
    // Re-parenting, pivot setters and dropped targets move a node without
    // setting one of its properties; each must show at the time cached.
    const FbxTime t = FbxTimeInfinite;
    FbxNode* other = FbxNode::Create(mScene, "other");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(mScene->GetRootNode()->AddChild(other));
    other->LclTranslation.Set(D3(0, 0, 4));
    mParent->LclTranslation.Set(D3(1, 0, 0));
    mChild->LclTranslation.Set(D3(0, 2, 0));
    // Pre-rotation and rotation limits count only while a node's rotation is active, so this comes
    // before the pivot steps below.
    mParent->SetRotationActive(true);
    // Asks at the same time and without forcing, so a different answer can only mean that the
    // change before it cleared the cached transform.
    auto childT = [&] { return mEvaluator->GetNodeGlobalTransform(mChild, t).GetT(); };
    EXPECT_DOUBLE_EQ(childT()[0], 1.0);

    // Adding the child to another node takes it from mParent. Its global position goes from (1, 2,
    // 0) to (0, 2, 4), and after RemoveChild it is just its local (0, 2, 0).
    ASSERT_TRUE(other->AddChild(mChild));
    EXPECT_DOUBLE_EQ(childT()[0], 0.0);
    EXPECT_DOUBLE_EQ(childT()[2], 4.0);
    other->RemoveChild(mChild);
    EXPECT_DOUBLE_EQ(childT()[2], 0.0);
    ASSERT_TRUE(mParent->AddChild(mChild));
    EXPECT_DOUBLE_EQ(childT()[0], 1.0);

    // A parent turned by a pre-rotation carries the child's offset round.
    mParent->SetPreRotation(eFbxSourcePivot, FbxVector4(0, 0, 90, 0));
    // A turn of 90 degrees about z takes the child's offset (0, 2, 0) to (-2, 0, 0); the parent's
    // (1, 0, 0) added gives (-1, 0, 0).
    EXPECT_NEAR(childT()[0], -1.0, 1e-12);
    EXPECT_NEAR(childT()[1], 0.0, 1e-12);
    mParent->SetRotationPivot(eFbxSourcePivot, FbxVector4(0, 1, 0, 0));
    // With the pivot at (0, 1, 0) only the part beyond it turns: (0, 2, 0) less the pivot is (0,
    // 1, 0), which becomes (-1, 0, 0). Adding back the pivot and the parent's (1, 0, 0) gives (0,
    // 1, 0).
    EXPECT_NEAR(childT()[0], 0.0, 1e-12);
    EXPECT_NEAR(childT()[1], 1.0, 1e-12);

    // Limits taken from the properties clamp the transform already cached.
    mChild->LclRotation.Set(D3(0, 0, 90));
    mChild->RotationActive.Set(true);
    mChild->RotationMaxZ.Set(true);
    mChild->RotationMax.Set(D3(0, 0, 45));
    // Setting the limit properties alone does not clamp: the angle is still 90. Only the update
    // call below brings the limits into the transform, and it must also clear the entry this query
    // has just filled, or 90 would be returned again.
    EXPECT_NEAR(mEvaluator->GetNodeLocalTransform(mChild, t).GetR()[2], 90.0, 1e-9);
    mChild->UpdatePivotsAndLimitsFromProperties();
    EXPECT_NEAR(mEvaluator->GetNodeLocalTransform(mChild, t).GetR()[2], 45.0, 1e-9);

    // Dropping a look-at target turns the node back.
    other->SetLookAtTarget(mParent);
    const FbxAffineMatrix aimed = mEvaluator->GetNodeGlobalTransform(other, t, 0, true);
    // The node stands at (0, 0, 4) and the target at (1, 0, 0), so its x axis points along (1, 0,
    // -4), whose z part is about -0.97 once normalised.
    EXPECT_GT(std::abs(aimed.Get(0, 2)), 0.5);
    other->SetLookAtTarget(nullptr);
    EXPECT_TRUE(mEvaluator->GetNodeGlobalTransform(other, t, 0, true).GetR().Length() < 1e-12);
}

TEST_F(AnimEvaluatorTest, SettingAPropertyOfAnyObjectShowsAtTheCachedTime) {
    // A layer's weight is read through the evaluator like a node's values.
    EXPECT_DOUBLE_EQ(mEvaluator->GetPropertyValue(mLayer->Weight, kOneSecond).Get<double>(), 100.0);
    mLayer->Weight.Set(25.0);
    EXPECT_DOUBLE_EQ(mEvaluator->GetPropertyValue(mLayer->Weight, kOneSecond).Get<double>(), 25.0);

    // An object in no scene is answered by the manager's default evaluator.
    FbxAnimEvaluator* fallback = mManager->GetDefaultEvaluator();
    FbxNode* loose = FbxNode::CreateInManager(mManager, "loose");
    ASSERT_TRUE(fallback && loose);
    EXPECT_DOUBLE_EQ(fallback->GetPropertyValue(loose->Visibility, kOneSecond).Get<double>(), 1.0);
    loose->Visibility.Set(0.5);
    EXPECT_DOUBLE_EQ(fallback->GetPropertyValue(loose->Visibility, kOneSecond).Get<double>(), 0.5);
    loose->Destroy();
}

TEST_F(AnimEvaluatorTest, DestroyedNodeLeavesNoEvaluatedEntryBehind) {
    mEvaluator->GetNodeGlobalTransform(mChild, kOneSecond);
    // The entry belongs to the state, not to the node, so it can still be read after the node is
    // destroyed. Destruction clears its flag but does not free it.
    FbxAnimEvalNodeEntry* entry = mEvaluator->GetEvalState(kOneSecond)->GetNodeEntry(mChild);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->mEvaluated);
    mChild->Destroy();
    mChild = nullptr;
    // A node made later at the same address is evaluated afresh.
    EXPECT_FALSE(entry->mEvaluated);
}

TEST_F(AnimEvaluatorTest, PropertyValuesAndCurveNodeLookups) {
    FbxProperty& translation = mChild->LclTranslation;
    mChild->LclTranslation.Set(D3(1, 2, 3));
    EXPECT_EQ(mEvaluator->GetPropertyCurveNode(translation, mLayer), nullptr);
    FbxAnimEvalState* state = mEvaluator->GetEvalState(kOneSecond);
    EXPECT_EQ(state->GetCurveNodeCacheCount(), 0);  // a miss is not recorded

    // Static values: the entry holds the property's type.
    FbxAnimEvalPropertyEntry& entry = mEvaluator->GetPropertyValue(translation, kOneSecond);
    EXPECT_TRUE(entry.mEvaluated);
    EXPECT_EQ(entry.GetType(), kFbxTypeVector);
    EXPECT_DOUBLE_EQ(entry.Get<FbxDouble3>()[2], 3.0);

    FbxAnimCurveNode* curveNode = mLayer->CreateCurveNode(translation);
    ASSERT_NE(curveNode, nullptr);
    // A lookup that finds a curve node is recorded in the state, unlike the miss above, so the
    // count goes from 0 to 1.
    EXPECT_EQ(mEvaluator->GetPropertyCurveNode(translation, mLayer), curveNode);
    EXPECT_EQ(state->GetCurveNodeCacheCount(), 1);
    // The connection also made the property's entry stale: an animated
    // property starts from zero, and channels without curves give their values.
    const FbxDouble3 animated = mEvaluator->GetPropertyValue(translation, kOneSecond).Get<FbxDouble3>();
    // The new curve node's channels start with the property's static values, so the animated
    // result is still (1, 2, 3) though no curve exists.
    EXPECT_DOUBLE_EQ(animated[0], 1.0);
    EXPECT_DOUBLE_EQ(animated[2], 3.0);

    // The no-time value reads the static value even when animated.
    curveNode->SetChannelValue(0, 8.0);
    mEvaluator->Reset();
    EXPECT_DOUBLE_EQ(mEvaluator->GetPropertyValue(translation, FbxTimeInfinite).Get<FbxDouble3>()[0], 1.0);
    EXPECT_DOUBLE_EQ(mEvaluator->GetPropertyValue(translation, kOneSecond).Get<FbxDouble3>()[0], 8.0);

    // An invalid property has an entry without value.
    FbxProperty invalid;
    // Even an invalid property gets a usable reference, so callers have to look at mValue or at
    // the result of Get before relying on a value.
    FbxAnimEvalPropertyEntry& none = mEvaluator->GetPropertyValue(invalid, kOneSecond);
    EXPECT_EQ(none.mValue, nullptr);
    double out = -1.0;
    EXPECT_FALSE(none.Get(&out, kFbxTypeNumber));
    EXPECT_EQ(mEvaluator->GetPropertyValueHolder(invalid, kOneSecond), nullptr);
}

TEST_F(AnimEvaluatorTest, NullNodesGiveIdentityAndValidateTimeClamps) {
    EXPECT_TRUE(mEvaluator->GetNodeGlobalTransform(nullptr, kOneSecond).IsIdentity(0.0));
    EXPECT_EQ(mEvaluator->GetNodeInfo(nullptr, kOneSecond), nullptr);
    // The vectors start at 9 so that the zeros checked below must have been written by the call
    // for the null node.
    FbxVector4 t(9, 9, 9, 9), r(9, 9, 9, 9), s(9, 9, 9, 9);
    mEvaluator->ComputeLocalTRSFromGlobal(t, r, s, nullptr, FbxAffineMatrix(), kOneSecond);
    EXPECT_TRUE(t.IsZero() && r.IsZero() && s.IsZero());

    mStack->SetLocalTimeSpan(FbxTimeSpan(kOneSecond, kTwoSeconds));
    // The time span is read from the scene's current stack, so the stack is made current before
    // times are clamped. With a span of 1 to 2 seconds, 0 becomes 1 second, 3 seconds becomes 2,
    // and a time 5 ticks inside the start is returned unchanged.
    mScene->SetCurrentAnimStack(mStack);
    EXPECT_EQ(mEvaluator->ValidateTime(FbxTime(0)), kOneSecond);
    EXPECT_EQ(mEvaluator->ValidateTime(FbxTime(3 * FbxTime::kTicksPerSecond)), kTwoSeconds);
    EXPECT_EQ(mEvaluator->ValidateTime(FbxTime(FbxTime::kTicksPerSecond + 5)), FbxTime(FbxTime::kTicksPerSecond + 5));
    FbxAnimEvalClassic* loose = FbxAnimEvalClassic::Create(mManager, "loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->ValidateTime(kOneSecond), FbxTime(0));  // no scene
}

TEST_F(AnimEvaluatorTest, LocalValuesFromAGlobalTransformRoundTrip) {
    mParent->LclTranslation.Set(D3(1, 2, 3));
    mParent->LclRotation.Set(D3(0, 0, 30));
    // The parent's turn, the pivot and the pre-rotation are all in the global matrix but not in
    // the child's local values, so the inverse calculation must remove each of them to get the
    // values back.
    mChild->SetRotationPivot(eFbxSourcePivot, FbxVector4(0.5, 1, 0, 0));
    mChild->SetRotationActive(true);
    mChild->SetPreRotation(eFbxSourcePivot, FbxVector4(10, 0, 0, 0));
    mChild->LclTranslation.Set(D3(4, -1, 2));
    // The middle angle, 40, lies within 90 degrees of zero. Beyond that, another set of angles
    // could describe the same rotation and the comparison by component would fail.
    mChild->LclRotation.Set(D3(15, 40, -25));
    mChild->LclScaling.Set(D3(2, 2, 2));
    const FbxAffineMatrix global = mEvaluator->GetNodeGlobalTransform(mChild, kOneSecond);
    FbxVector4 t, r, s;
    mEvaluator->ComputeLocalTRSFromGlobal(t, r, s, mChild, global, kOneSecond);
    const FbxDouble3 lt = mChild->LclTranslation.Get(), lr = mChild->LclRotation.Get();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t[i], lt[i], 1e-9) << i;
        EXPECT_NEAR(r[i], lr[i], 1e-9) << i;
        EXPECT_NEAR(s[i], 2.0, 1e-9) << i;
    }
}

// ---- The state alone

class AnimEvalStateTest : public AnimEvaluatorTest {};

TEST_F(AnimEvalStateTest, ResetFlushAndInvalidate) {
    // Made first: the manager owns it past the counted part.
    FbxAnimCurveNode* curveNode = mLayer->CreateCurveNode(mChild->LclRotation);
    ASSERT_NE(curveNode, nullptr);
    {
        // The connection lookups keep caches of their own in the objects.
        FbxAnimEvalState warmUp;
        warmUp.GetCurveNode(mChild->LclRotation, mLayer);
        warmUp.GetPropertyEntry(mChild->Visibility);
    }
    // Counting starts after the warm-up above, so allocations that outlive the state are not taken
    // for leaks. The state itself lives in an inner scope that closes before the final count.
    testing::CountingAllocator counting;
    const long liveBefore = counting.Live();
    {
        FbxAnimEvalState state;
        EXPECT_EQ(state.GetTime(), FbxTimeInfinite);
        EXPECT_EQ(state.GetNodeEntry(nullptr), nullptr);
        FbxAnimEvalNodeEntry* entry = state.GetNodeEntry(mChild);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->mEvaluated);
        EXPECT_TRUE(entry->mGX.IsIdentity(0.0));
        EXPECT_TRUE(entry->mLT.IsZero());
        // The entry points at the node's own transform cache and holds no copy of it.
        EXPECT_EQ(entry->mTransformCache, &mChild->GetTransformCache());
        EXPECT_EQ(state.GetNodeEntry(mChild), entry);
        // No evaluator is at work here, so the test sets the flags by hand to be able to see them
        // cleared.
        entry->mEvaluated = true;

        FbxAnimEvalPropertyEntry* property = state.GetPropertyEntry(mChild->Visibility);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->GetType(), kFbxTypeNumber);
        property->mEvaluated = true;

        // Reset moves the time and clears the flags; the entries stay.
        state.Reset(kOneSecond);
        EXPECT_EQ(state.GetTime(), kOneSecond);
        EXPECT_FALSE(entry->mEvaluated);
        EXPECT_FALSE(property->mEvaluated);
        EXPECT_EQ(state.GetNodeEntry(mChild), entry);
        EXPECT_EQ(state.GetNodeEntryCount(), 1);

        entry->mEvaluated = true;
        state.InvalidateNode(mChild);
        EXPECT_FALSE(entry->mEvaluated);
        state.InvalidateNode(mParent);  // no entry: nothing happens
        EXPECT_EQ(state.GetNodeEntryCount(), 1);

        // A property is reported held only once a curve node was recorded.
        property->mEvaluated = true;
        // The result tells whether a curve node was recorded, not whether an entry existed.
        // Visibility has an entry but no recorded curve node, so the answer is false although the
        // flag is cleared all the same.
        EXPECT_FALSE(state.InvalidateProperty(mChild->Visibility));
        EXPECT_FALSE(property->mEvaluated);
        EXPECT_EQ(state.GetCurveNode(mChild->LclRotation, mLayer), curveNode);
        EXPECT_EQ(state.GetCurveNodeCacheCount(), 1);
        // Invalidation also drops the curve node record, which is why the same call answers false
        // the second time. The lookup after that records it again.
        EXPECT_TRUE(state.InvalidateProperty(mChild->LclRotation));
        EXPECT_EQ(state.GetCurveNodeCacheCount(), 0);
        EXPECT_FALSE(state.InvalidateProperty(mChild->LclRotation));
        EXPECT_EQ(state.GetCurveNode(mChild->LclRotation, mLayer), curveNode);

        // Frees all three caches. The pointers entry and property are dead from here on and are
        // not used again.
        state.Flush();
        EXPECT_EQ(state.GetTime(), FbxTimeInfinite);
        EXPECT_EQ(state.GetNodeEntryCount(), 0);
        EXPECT_EQ(state.GetPropertyEntryCount(), 0);
        EXPECT_EQ(state.GetCurveNodeCacheCount(), 0);
        state.GetNodeEntry(mParent);
        state.GetCurveNode(mChild->LclRotation, mLayer);
    }  // destruction flushes what is left
    EXPECT_EQ(counting.Live(), liveBefore);
}

TEST_F(AnimEvalStateTest, EveryNodeKeepsItsOwnEntryAsTheCacheGrows) {
    std::vector<FbxNode*> nodes;
    for (int i = 0; i < 300; ++i) {
        nodes.push_back(FbxNode::Create(mScene, "n"));
        ASSERT_NE(nodes.back(), nullptr);
    }
    // A state of its own, so the counts hold only the entries this test makes.
    FbxAnimEvalState state;
    std::vector<FbxAnimEvalNodeEntry*> entries;
    for (FbxNode* node : nodes) {
        entries.push_back(state.GetNodeEntry(node));
        ASSERT_NE(entries.back(), nullptr);
        entries.back()->mEvaluated = true;
    }
    EXPECT_EQ(state.GetNodeEntryCount(), 300);
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Entries must not move while others are added: a pointer handed out for the first node
        // has to be the one found after 300 insertions. FindNodeEntry only looks, while
        // GetNodeEntry creates an entry when there is none, so the unchanged count below shows
        // that no duplicates were made.
        EXPECT_EQ(state.FindNodeEntry(nodes[i]), entries[i]) << i;
        EXPECT_EQ(state.GetNodeEntry(nodes[i]), entries[i]) << i;
        EXPECT_EQ(entries[i]->mTransformCache, &nodes[i]->GetTransformCache()) << i;
    }
    EXPECT_EQ(state.GetNodeEntryCount(), 300);
    EXPECT_EQ(state.FindNodeEntry(mChild), nullptr);
    // The 300 nodes are not linked to each other, so invalidating one must leave the entries on
    // either side of it evaluated.
    state.InvalidateNode(nodes[150]);
    EXPECT_FALSE(entries[150]->mEvaluated);
    EXPECT_TRUE(entries[149]->mEvaluated && entries[151]->mEvaluated);
    state.Reset(kOneSecond);
    int stillEvaluated = 0;
    for (FbxAnimEvalNodeEntry* entry : entries) stillEvaluated += entry->mEvaluated ? 1 : 0;
    EXPECT_EQ(stillEvaluated, 0);
    state.Flush();
    EXPECT_EQ(state.GetNodeEntryCount(), 0);
    EXPECT_EQ(state.FindNodeEntry(nodes[0]), nullptr);
}

TEST_F(AnimEvalStateTest, FailedAllocationsGiveNullAndLeakNothing) {
    long n = 1;
    // Each round makes a later allocation fail, on a fresh state. The loop has no upper bound and
    // ends at the first round in which n goes past the allocations made: with four of them, rounds
    // 1 to 4 fail one each and round 5 succeeds and stops.
    for (;; ++n) {
        testing::CountingAllocator counting;
        const long liveBefore = counting.Live();
        bool injected = false;
        {
            FbxAnimEvalState state;
            // Armed once the state is built, so the failure falls on the two requests below.
            counting.FailAt(n);
            FbxAnimEvalNodeEntry* node = state.GetNodeEntry(mChild);
            FbxAnimEvalPropertyEntry* property = state.GetPropertyEntry(mChild->Visibility);
            injected = counting.Injected();
            if (!injected) {
                EXPECT_NE(node, nullptr);
                EXPECT_NE(property, nullptr);
            } else {
                // A failed allocation must come out as a null from the request it struck, never as
                // an entry that is only partly built.
                EXPECT_TRUE(node == nullptr || property == nullptr) << n;
            }
        }
        // Checked after the state has gone out of scope, so whatever a failed request had already
        // allocated must have been released by then.
        EXPECT_EQ(counting.Live(), liveBefore) << n;
        if (!injected) break;
    }
    EXPECT_GE(n, 4);  // the node entry, its map node, the property entry, its holder
}

}  // namespace
}  // namespace orvan
