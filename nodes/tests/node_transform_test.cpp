/*
 * Checks how node transforms are composed, by setting them against a slow product built step by
 * step from the same values. Apply writes one set of values to a node, CacheGlobal composes the
 * result through the node's transform cache, and ExpectNear compares it with the hand product. The
 * first fixture works outside a scene and covers the cache and its edge cases. The second puts
 * nodes into a scene with an animation layer, so that curves, time and the scene's evaluator take
 * part. There curves must exist before an interval or a quaternion mode can show on them.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "nodes/node.h"
#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_evaluator.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "nodes/camera_stereo.h"
#include "nodes/rotation_order.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/anim_scene.h"
#include "testing/hand_transform.h"

namespace orvan {
namespace {

// ---- The slow, obviously correct composition (testing/hand_transform.h).

using LocalValues = testing::HandLocalValues;
const auto Translate = testing::HandTranslate;
const auto Scale = testing::HandScale;
const auto Ordered = testing::HandRotation;
const auto SlowRotation = testing::HandLocalRotation;
const auto SlowLocal = testing::HandLocal;

// ---- The composition through the node's cache, as the evaluator runs it.

FbxVector4 Lcl(const FbxPropertyT<FbxDouble3>& p) {
    return FbxVector4(p.Get());
}

// Recurses up to the topmost parent and composes on the way back, so a node's result rests on its
// parent's finished global matrix. Rotation and scaling are worked out first because the pivot
// offset depends on both.
FbxAffineMatrix CacheGlobal(const FbxNode& node) {
    const FbxNodeTransformCache& cache = node.GetTransformCache();
    FbxAffineMatrix rotation;
    // The last argument asks for the rotation as limits see it. False gives the one that turns the
    // node; the two differ once the rotation space is set to serve limits only.
    cache.ComputeRotationMatrix(&rotation, Lcl(node.LclRotation), false);
    const FbxAffineMatrix scaling = Scale(Lcl(node.LclScaling));
    FbxVector4 translation;
    cache.ApplyPivotOffset(&translation, Lcl(node.LclTranslation), rotation, scaling);
    // Without a parent these stay as they are: the global rotation and scaling are then the local
    // ones.
    FbxAffineMatrix globalRotation = rotation;
    FbxAffineMatrix rs = scaling;
    const FbxNode* parent = node.GetParent();
    if (parent) {
        const FbxAffineMatrix parentGlobal = CacheGlobal(*parent);
        // Rebuilt from the angles alone, so it holds neither scaling nor translation. Its inverse
        // times the parent's global matrix leaves what the parent adds beyond its rotation.
        FbxAffineMatrix parentRotation;
        parentRotation.SetR(parentGlobal.GetR());
        globalRotation = parentRotation.Multiply(rotation);
        cache.ComputeGlobalRS(&rs, parentRotation.Inverse().Multiply(parentGlobal), scaling, rotation,
                              Lcl(parent->LclScaling));
        // The offset goes through the parent's whole matrix, scaling included, under each inherit
        // type. The type decides only how rotation and scaling combine.
        translation = parentGlobal.MultT(translation);
    }
    FbxAffineMatrix global;
    cache.ComputeGlobalTransform(&global, translation, globalRotation, rs);
    return global;
}

// Writes the values to the source pivot set, the one the tests read back through the cache. The
// lambda drops the fourth component, since the properties hold three doubles.
void Apply(FbxNode* node, const LocalValues& v, int inheritType) {
    auto d3 = [](const FbxVector4& x) {
        FbxDouble3 r;
        r.Set(x[0], x[1], x[2]);
        return r;
    };
    node->LclTranslation.Set(d3(v.t));
    node->LclRotation.Set(d3(v.r));
    node->LclScaling.Set(d3(v.s));
    node->SetRotationOffset(eFbxSourcePivot, v.ro);
    node->SetRotationPivot(eFbxSourcePivot, v.rp);
    node->SetScalingOffset(eFbxSourcePivot, v.so);
    node->SetScalingPivot(eFbxSourcePivot, v.sp);
    node->SetPreRotation(eFbxSourcePivot, v.pre);
    node->SetPostRotation(eFbxSourcePivot, v.post);
    node->SetRotationOrder(eFbxSourcePivot, v.order);
    // Needed for the order and the pre- and post-rotation above to count; while rotation is
    // inactive the cache uses plain XYZ angles.
    node->SetRotationActive(true);
    node->SetInheritType(inheritType);
}

// Compares all sixteen entries, translation included, with an absolute tolerance. EXPECT rather
// than ASSERT lets one failing matrix report each entry that is off, by row and column.
void ExpectNear(const FbxAffineMatrix& actual, const FbxAffineMatrix& expected) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.Get(r, c), expected.Get(r, c), 1e-9) << r << "," << c;
}

FbxVector4 V(double x, double y, double z) {
    return FbxVector4(x, y, z, 0.0);
}

class NodeTransformTest : public ::testing::Test {
protected:
    // Each test gets a manager of its own. Nodes made in a test are not destroyed one by one; they
    // go with the manager.
    void SetUp() override { mManager = FbxManager::Create(); }
    void TearDown() override { mManager->Destroy(); }
    FbxManager* mManager = nullptr;
};

// Runs each rotation order with each inherit type on a fresh parent and child, so no setting
// carries over from one combination to the next.
TEST_F(NodeTransformTest, ChainMatchesTheHandProductForEveryOrderAndInheritType) {
    // The scaling differs per axis on purpose. A uniform scaling commutes with rotation, and then
    // two of the inherit types would give the same matrix.
    const LocalValues parentValues = {V(1, 2, 3),   V(30, -20, 10), V(2, 0.5, 1.5), V(0.2, 0, 0), V(0, 1, 0),
                                      V(0, 0, 0.3), V(1, 0, 0),     V(0, 0, 15),    V(5, 0, 0),   eEulerXYZ};
    for (int order = eEulerXYZ; order <= eSphericXYZ; ++order) {
        for (int inherit = eFbxInheritRrSs; inherit <= eFbxInheritRrs; ++inherit) {
            SCOPED_TRACE(::testing::Message() << "order " << order << " inherit " << inherit);
            FbxNode* parent = FbxNode::CreateInManager(mManager, "parent");
            FbxNode* child = FbxNode::CreateInManager(mManager, "child");
            ASSERT_TRUE(parent->AddChild(child));
            const LocalValues childValues = {V(4, -1, 2),   V(15, 40, -25), V(1.2, 0.8, 2), V(0.5, 0, 1),
                                             V(1, 2, 0),    V(0, 1, 0.5),   V(0.3, -1, 2),  V(10, 20, 30),
                                             V(-5, 15, 25), order};
            Apply(parent, parentValues, eFbxInheritRrSs);
            Apply(child, childValues, inherit);

            const FbxAffineMatrix parentGlobal = SlowLocal(parentValues);
            ExpectNear(CacheGlobal(*parent), parentGlobal);

            const FbxAffineMatrix childLocal = SlowLocal(childValues);
            // The child's local translation already contains its pivot offsets, so sending it
            // through the parent's matrix gives the position expected for all three inherit types.
            const FbxAffineMatrix translation = Translate(parentGlobal.MultT(childLocal.GetT()));
            const FbxAffineMatrix parentR = SlowRotation(parentValues), parentS = Scale(parentValues.s);
            const FbxAffineMatrix childR = SlowRotation(childValues), childS = Scale(childValues.s);
            FbxAffineMatrix expected;
            // The cases differ in where the parent's scaling stands. In the first it acts after
            // the child's rotation and can shear the child; in the second it is moved to the right
            // of both rotations, next to the child's own scaling; in the last it is left out,
            // though it still moves the child's position.
            if (inherit == eFbxInheritRSrs)  // the parent's whole matrix, then the child's
                expected = parentGlobal.Multiply(childLocal);
            else if (inherit == eFbxInheritRrSs)
                expected = translation.Multiply(parentR).Multiply(childR).Multiply(parentS).Multiply(childS);
            else  // the parent's scaling is not inherited
                expected = translation.Multiply(parentR).Multiply(childR).Multiply(childS);
            ExpectNear(CacheGlobal(*child), expected);
            // The evaluator composes the same (the nodes are in no scene, so
            // the manager's default evaluator answers).
            ExpectNear(parent->EvaluateGlobalTransform(), parentGlobal);
            ExpectNear(child->EvaluateGlobalTransform(), expected);
        }
    }
}

TEST_F(NodeTransformTest, OrderAndPrePostRotationActOnlyWhileRotationIsActive) {
    FbxNode* node = FbxNode::CreateInManager(mManager, "n");
    node->SetRotationOrder(eFbxSourcePivot, eEulerZYX);
    node->SetPreRotation(eFbxSourcePivot, V(90, 0, 0));
    // Taken once by reference: the setters called on the node later must show through it without
    // fetching it again.
    const FbxNodeTransformCache& cache = node->GetTransformCache();
    // Two angles are non-zero because a single one would give the same matrix in XYZ and ZYX order
    // and could not tell them apart.
    const FbxVector4 euler = V(0, 30, 90);
    FbxAffineMatrix m;
    cache.ComputeRotationMatrix(&m, euler, false);
    ExpectNear(m, Ordered(eEulerXYZ, euler));

    node->SetRotationActive(true);
    cache.ComputeRotationMatrix(&m, euler, false);
    // The pre-rotation stands on the left, so it turns the result of the node's own rotation.
    ExpectNear(m, Ordered(eEulerXYZ, V(90, 0, 0)).Multiply(Ordered(eEulerZYX, euler)));
    FbxVector4 back;
    // Must undo the pre-rotation before it reads the angles. The middle angle, Y at 30, is well
    // inside 90 degrees either way, so the same triple comes back.
    cache.ComputeRotationEuler(&back, m, false);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], euler[i], 1e-9);

    // From here order and pre-rotation apply to limits only: the same call with false falls back
    // to plain XYZ, and true still gives the full rotation.
    node->SetUseRotationSpaceForLimitOnly(eFbxSourcePivot, true);
    cache.ComputeRotationMatrix(&m, euler, false);
    ExpectNear(m, Ordered(eEulerXYZ, euler));
    cache.ComputeRotationMatrix(&m, euler, true);
    ExpectNear(m, Ordered(eEulerXYZ, V(90, 0, 0)).Multiply(Ordered(eEulerZYX, euler)));
}

TEST_F(NodeTransformTest, PivotOffsetCases) {
    const FbxAffineMatrix rotation = Ordered(eEulerXYZ, V(10, 50, -30));
    FbxNodeTransformCache cache;
    FbxVector4 out;
    cache.ComputePivotOffset(&out, rotation, Scale(V(3, 2, 1)));
    // With no pivot or offset set the result is exactly zero, so the comparison needs no
    // tolerance.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 0.0);

    cache.SetRotationPivot(V(1, 2, 3));
    cache.ComputePivotOffset(&out, rotation, Scale(V(3, 2, 1)));
    // Turning about a pivot p shifts the node by p minus the turned p. The scaling passed in has
    // no part in this, as only the scaling pivot reacts to it.
    const FbxVector4 turned = rotation.MultT(V(1, 2, 3));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], V(1, 2, 3)[i] - turned[i], 1e-12);
    cache.ComputePivotOffset(&out, FbxAffineMatrix(), Scale(V(3, 2, 1)));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], 0.0, 1e-12);

    FbxNodeTransformCache scaled;
    scaled.SetScalingPivot(V(1, 0, 0));
    scaled.ComputePivotOffset(&out, FbxAffineMatrix(), Scale(V(3, 1, 1)));
    // The scaling pivot at 1 is carried to 3 by the scaling, so the offset is 1 - 3 = -2.
    EXPECT_EQ(out[0], -2.0);
    FbxVector4 removed;
    scaled.RemovePivotOffset(&removed, V(5, 0, 0), FbxAffineMatrix(), Scale(V(3, 1, 1)));
    // Removal is the inverse step: 5 - (-2) = 7.
    EXPECT_EQ(removed[0], 7.0);
    // The flags follow the values: a non-zero scaling pivot alone sets this bit, and setting it
    // back to zero clears it.
    EXPECT_EQ(scaled.GetOffsetFlags(), 0x08);
    scaled.SetScalingPivot(V(0, 0, 0));
    EXPECT_EQ(scaled.GetOffsetFlags(), 0);
}

TEST_F(NodeTransformTest, UnknownInheritTypeLeavesTheOutputAlone) {
    FbxNodeTransformCache cache;
    cache.SetInheritType(7);
    // Filled with a scaling that none of the inputs has, so a write by either call below would
    // show.
    FbxAffineMatrix out = Scale(V(4, 4, 4));
    cache.ComputeGlobalRS(&out, Scale(V(2, 2, 2)), FbxAffineMatrix(), FbxAffineMatrix(), V(1, 1, 1));
    cache.ComputeGlobalTransform(&out, V(1, 1, 1), FbxAffineMatrix(), FbxAffineMatrix());
    ExpectNear(out, Scale(V(4, 4, 4)));
}

// ---- Evaluation through the scene's evaluator

class NodeEvaluationTest : public testing::AnimSceneTest {
protected:
    // A null parent means the scene's root node. A failed AddChild is recorded but the node is
    // still returned, and a failed creation gives null, which callers assert on. ASSERT macros
    // can't be used here because the function returns a value.
    FbxNode* NewNode(const char* name, FbxNode* parent) {
        FbxNode* node = FbxNode::Create(mScene, name);
        if (node) {
            EXPECT_TRUE((parent ? parent : mScene->GetRootNode())->AddChild(node));
        }
        return node;
    }

    /// Linear keys (seconds, value) on one channel of the property's curve
    /// node in the base layer, made on first use.
    FbxAnimCurve* Animate(FbxProperty& property, int channel, std::initializer_list<std::pair<double, double>> keys) {
        return testing::AnimateChannel(mLayer, property, channel, keys);
    }
};

TEST_F(NodeEvaluationTest, AnimatedChildWithPivotsMatchesTheHandProduct) {
    const LocalValues parentValues = {V(1, 2, 3),   V(30, -20, 10), V(2, 0.5, 1.5), V(0.2, 0, 0), V(0, 1, 0),
                                      V(0, 0, 0.3), V(1, 0, 0),     V(0, 0, 15),    V(5, 0, 0),   eEulerXYZ};
    LocalValues childValues = {V(4, -1, 2), V(15, 40, 0),  V(1.2, 0.8, 2), V(0.5, 0, 1),  V(1, 2, 0),
                               V(0, 1, 0.5), V(0.3, -1, 2), V(10, 20, 30),  V(-5, 15, 25), eEulerZXY};
    FbxNode* parent = NewNode("parent", nullptr);
    FbxNode* child = NewNode("child", parent);
    ASSERT_TRUE(parent && child);
    Apply(parent, parentValues, eFbxInheritRrSs);
    // With this inherit type the expected global matrix is simply the parent's times the child's
    // local one.
    Apply(child, childValues, eFbxInheritRSrs);
    // Z turns from 0 to 90 degrees over two seconds; X and Y keep their values.
    ASSERT_NE(Animate(child->LclRotation, 2, {{0.0, 0.0}, {2.0, 90.0}}), nullptr);

    for (double seconds : {0.0, 0.5, 1.0, 2.0}) {
        SCOPED_TRACE(seconds);
        FbxTime time;
        time.SetSecondDouble(seconds);
        // Linear keys from 0 to 90 over two seconds give 45 degrees per second, so at 0.5 seconds
        // Z is 22.5.
        childValues.r = V(15, 40, 45.0 * seconds);
        const FbxAffineMatrix parentGlobal = SlowLocal(parentValues);
        ExpectNear(parent->EvaluateGlobalTransform(time), parentGlobal);
        ExpectNear(child->EvaluateGlobalTransform(time), parentGlobal.Multiply(SlowLocal(childValues)));
        ExpectNear(child->EvaluateLocalTransform(time), SlowLocal(childValues));
        EXPECT_NEAR(child->EvaluateLocalRotation(time)[2], 45.0 * seconds, 1e-9);
    }
    // The infinite time reads the static rotation.
    childValues.r = V(15, 40, 0);
    ExpectNear(child->EvaluateLocalTransform(FbxTimeInfinite), SlowLocal(childValues));
}

// The evaluator follows from where the node lives: created in the manager alone it gets the
// manager's default one, created in a scene it gets that scene's.
TEST_F(NodeEvaluationTest, ANodeOutsideAnySceneUsesTheManagersDefaultEvaluator) {
    FbxNode* loose = FbxNode::CreateInManager(mManager, "loose");
    ASSERT_NE(loose, nullptr);
    loose->LclTranslation.Set(FbxDouble3{{1, 2, 3}});
    EXPECT_EQ(loose->GetEvaluator(), mManager->GetDefaultEvaluator());
    EXPECT_DOUBLE_EQ(loose->EvaluateLocalTranslation()[2], 3.0);
    FbxNode* inScene = NewNode("n", nullptr);
    ASSERT_NE(inScene, nullptr);
    EXPECT_EQ(inScene->GetEvaluator(), mScene->GetAnimEvaluator());
}

TEST_F(NodeEvaluationTest, AnimationIntervalCoversTheNodeAndItsDescendants) {
    FbxNode* parent = NewNode("parent", nullptr);
    FbxNode* child = NewNode("child", parent);
    ASSERT_TRUE(parent && child);
    FbxTimeSpan span;
    EXPECT_FALSE(parent->GetAnimationInterval(&span));
    // A failed query leaves an empty span, recognisable by a start later than its stop.
    EXPECT_GT(span.GetStart(), span.GetStop());
    EXPECT_FALSE(parent->GetAnimationInterval(nullptr));
    EXPECT_FALSE(parent->GetAnimationInterval(&span, mStack, 1));  // no such layer
    EXPECT_FALSE(FbxNode::CreateInManager(mManager, "loose")->GetAnimationInterval(&span));

    ASSERT_NE(Animate(parent->LclTranslation, 0, {{1.0, 0.0}, {2.0, 1.0}}), nullptr);
    ASSERT_NE(Animate(child->LclScaling, 1, {{0.5, 1.0}, {1.5, 2.0}}), nullptr);
    // The parent's keys run from 1 to 2 seconds and the child's from 0.5 to 1.5, so the union is
    // 0.5 to 2.
    ASSERT_TRUE(parent->GetAnimationInterval(&span));
    EXPECT_DOUBLE_EQ(span.GetStart().GetSecondDouble(), 0.5);
    EXPECT_DOUBLE_EQ(span.GetStop().GetSecondDouble(), 2.0);
    // The search goes downwards only: the child's interval ignores the parent's keys, which would
    // have stretched it to 2.
    ASSERT_TRUE(child->GetAnimationInterval(&span, mStack, 0));
    EXPECT_DOUBLE_EQ(span.GetStart().GetSecondDouble(), 0.5);
    EXPECT_DOUBLE_EQ(span.GetStop().GetSecondDouble(), 1.5);
}

TEST_F(NodeEvaluationTest, QuaternionModeReachesTheRotationCurveNodes) {
    FbxNode* node = NewNode("n", nullptr);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(Animate(node->LclRotation, 0, {{0.0, 0.0}, {1.0, 90.0}}), nullptr);
    FbxAnimCurveNode* curveNode = mScene->GetAnimEvaluator()->GetPropertyCurveNode(node->LclRotation, mLayer);
    ASSERT_NE(curveNode, nullptr);
    node->QuaternionInterpolate.Set(eFbxQuatInterpSlerp);
    // Hands the mode from the property to the curve nodes already present, which is why the
    // rotation is animated first.
    node->UpdatePivotsAndLimitsFromProperties();
    EXPECT_EQ(curveNode->GetQuaternionInterpolation(), eFbxQuatInterpSlerp);

    // Every stack of the scene is visited; a stack where the rotation is not
    // animated gets no curve node.
    FbxAnimStack* second = FbxAnimStack::Create(mScene, "second");
    FbxAnimLayer* secondLayer = second ? FbxAnimLayer::Create(second, "base") : nullptr;
    FbxAnimStack* still = FbxAnimStack::Create(mScene, "still");
    FbxAnimLayer* stillLayer = still ? FbxAnimLayer::Create(still, "base") : nullptr;
    ASSERT_TRUE(secondLayer && stillLayer);
    ASSERT_NE(testing::AnimateChannel(secondLayer, node->LclRotation, 1, {{0.0, 0.0}, {1.0, 45.0}}), nullptr);
    FbxAnimCurveNode* secondNode = FbxAnimEvalFindCurveNode(node->LclRotation, secondLayer);
    ASSERT_NE(secondNode, nullptr);
    node->QuaternionInterpolate.Set(eFbxQuatInterpSquad);
    node->UpdatePivotsAndLimitsFromProperties();
    EXPECT_EQ(curveNode->GetQuaternionInterpolation(), eFbxQuatInterpSquad);
    EXPECT_EQ(secondNode->GetQuaternionInterpolation(), eFbxQuatInterpSquad);
    // The update looks curve nodes up without creating them, so the unanimated stack still has
    // none.
    EXPECT_EQ(FbxAnimEvalFindCurveNode(node->LclRotation, stillLayer), nullptr);
    // Mode 0 leaves the curve nodes as they are.
    node->QuaternionInterpolate.Set(eFbxQuatInterpOff);
    node->UpdatePivotsAndLimitsFromProperties();
    EXPECT_EQ(secondNode->GetQuaternionInterpolation(), eFbxQuatInterpSquad);
}

TEST_F(NodeEvaluationTest, StereoEyesFollowTheirNodeAtTimeZero) {
    FbxNode* node = NewNode("rig", nullptr);
    ASSERT_NE(node, nullptr);
    FbxCameraStereo* stereo = FbxCameraStereo::Create(mScene, "stereo");
    ASSERT_NE(stereo, nullptr);
    EXPECT_TRUE(stereo->GetLeftCameraGlobalMatrix().IsIdentity(0.0));  // on no node
    node->SetNodeAttribute(stereo);
    stereo->Stereo.Set(3);  // parallel
    stereo->InteraxialSeparation.Set(6.5);
    node->LclTranslation.Set(FbxDouble3{{10, 0, 0}});
    // The static Y is 0 and the key at time zero is 4, so a match below shows that the eye
    // matrices use the animated value at time zero.
    ASSERT_NE(Animate(node->LclTranslation, 1, {{0.0, 4.0}, {1.0, 8.0}}), nullptr);
    const FbxAffineMatrix rig = node->EvaluateGlobalTransform(FbxTime(0));
    EXPECT_DOUBLE_EQ(rig.GetT()[1], 4.0);
    ExpectNear(stereo->GetLeftCameraGlobalMatrix(), rig.Multiply(stereo->GetLeftCameraLocalMatrix()));
    ExpectNear(stereo->GetRightCameraGlobalMatrix(), rig.Multiply(stereo->GetRightCameraLocalMatrix()));
    // Half the separation, 6.5 / 2 = 3.25, is added to the rig's X of 10 for the right eye.
    EXPECT_DOUBLE_EQ(stereo->GetRightCameraGlobalMatrix().GetT()[0], 10.0 + 3.25);
}

}  // namespace
}  // namespace orvan
