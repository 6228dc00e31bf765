/*
 * Tests blend shapes, their channels and the target shapes as one chain: a shape feeds a channel,
 * the channel feeds a blend shape, and the blend shape deforms a mesh. The recurring rule is that
 * a channel keeps one full weight per target, in target order, through adding, removing, copying,
 * moving and failed allocations. The tests also check that copies and clones get new objects of
 * their own and leave the source as it was.
 */
#include "geometry/blend_shape.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/string_list.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "object/clone_manager.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Gives each test a fresh manager and one empty channel. The tests leave their objects to the
// manager, which is destroyed in TearDown.
class BlendShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mChannel = FbxBlendShapeChannel::Create(mManager, "channel");
        ASSERT_NE(mChannel, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    FbxShape* Shape(const char* name) {
        FbxShape* shape = FbxShape::Create(mManager, name);
        EXPECT_NE(shape, nullptr);
        return shape;
    }
    /// The channel holds exactly `shapes` as targets (null: any new shape)
    /// with `weights`, one weight per target.
    static void ExpectTargets(const FbxBlendShapeChannel* channel, const std::vector<FbxShape*>& shapes,
                              const std::vector<double>& weights) {
        // A failed ASSERT returns from this helper only, so the calling test goes on. Comparing
        // the sizes first keeps the indexing of the weights below in range.
        ASSERT_EQ(shapes.size(), weights.size());
        ASSERT_EQ(channel->GetTargetShapeCount(), static_cast<int>(shapes.size()));
        const double* full = channel->GetTargetShapeFullWeights();
        for (size_t i = 0; i < shapes.size(); ++i) {
            SCOPED_TRACE(i);
            if (shapes[i]) {
                EXPECT_EQ(channel->GetTargetShape(static_cast<int>(i)), shapes[i]);
            }
            // Checked inside the loop because a channel without targets may have no weight array
            // at all.
            ASSERT_NE(full, nullptr);
            EXPECT_EQ(full[i], weights[i]);
        }
    }

    FbxManager* mManager = nullptr;
    FbxBlendShapeChannel* mChannel = nullptr;
};

TEST_F(BlendShapeTest, NewObjectsStartEmpty) {
    FbxBlendShape* blendShape = FbxBlendShape::Create(mManager, "blend");
    FbxShape* shape = Shape("shape");
    ASSERT_TRUE(blendShape && shape);
    EXPECT_EQ(mChannel->DeformPercent.Get(), 0.0);
    EXPECT_EQ(mChannel->GetTargetShapeCount(), 0);
    EXPECT_EQ(mChannel->GetTargetShapeFullWeights(), nullptr);
    EXPECT_EQ(mChannel->GetSubDeformerType(), FbxSubDeformer::eBlendShapeChannel);
    EXPECT_TRUE(mChannel->DeformPercent.GetFlag(kFbxPropertyAnimatable));
    EXPECT_EQ(blendShape->GetDeformerType(), FbxDeformer::eBlendShape);
    EXPECT_EQ(shape->GetAttributeType(), eFbxAttributeShape);
    FbxStringList flags;
    shape->GetTypeFlags(flags);
    EXPECT_STREQ(flags.GetStringAt(0), "Shape");
    EXPECT_EQ(shape->GetBaseGeometry(), nullptr);
    EXPECT_EQ(shape->GetControlPointIndices(), nullptr);
}

TEST_F(BlendShapeTest, EveryTargetOwnsItsFullWeight) {
    FbxShape* shapes[3] = {Shape("a"), Shape("b"), Shape("c")};
    // The first and last weights are equal on purpose of the check below: after the middle target
    // goes, the list must read 50, 50, so the weight is removed by position together with its
    // shape.
    const double weights[3] = {50.0, 100.0, 50.0};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(mChannel->AddTargetShape(shapes[i], weights[i]));
    ExpectTargets(mChannel, {shapes[0], shapes[1], shapes[2]}, {50.0, 100.0, 50.0});
    EXPECT_EQ(mChannel->GetTargetShapeIndex(shapes[2]), 2);

    // A null shape must be refused before its weight is stored; a stray 75 would leave four
    // weights for three targets.
    EXPECT_FALSE(mChannel->AddTargetShape(nullptr, 75.0));
    ExpectTargets(mChannel, {shapes[0], shapes[1], shapes[2]}, {50.0, 100.0, 50.0});

    EXPECT_EQ(mChannel->RemoveTargetShape(shapes[1]), shapes[1]);
    ExpectTargets(mChannel, {shapes[0], shapes[2]}, {50.0, 50.0});
    // The shape is no longer a target, so a second removal gives null and its index is -1.
    EXPECT_EQ(mChannel->RemoveTargetShape(shapes[1]), nullptr);
    EXPECT_EQ(mChannel->GetTargetShapeIndex(shapes[1]), -1);
    EXPECT_EQ(mChannel->GetTargetShape(2), nullptr);
    // A negative count is refused and leaves the existing weights alone.
    EXPECT_FALSE(mChannel->SetFullWeightCount(-1));
    ExpectTargets(mChannel, {shapes[0], shapes[2]}, {50.0, 50.0});

    mChannel->DeformPercent.Set(30.0);
    // Reset clears the percentage, the weights and the target connections together.
    mChannel->Reset();
    EXPECT_EQ(mChannel->DeformPercent.Get(), 0.0);
    EXPECT_EQ(mChannel->GetTargetShapeFullWeights(), nullptr);
    EXPECT_EQ(mChannel->GetTargetShapeCount(), 0);
}

TEST_F(BlendShapeTest, AFailedAddLeavesNoWeightBehind) {
    FbxShape* first = Shape("first");
    ASSERT_TRUE(mChannel->AddTargetShape(first, 10.0));
    // Round n makes the n-th allocation inside AddTargetShape fail. The loop ends with the first
    // round in which nothing was injected, meaning that the call needed fewer than n allocations.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        FbxShape* shape = Shape("next");
        ASSERT_NE(shape, nullptr);
        testing::CountingAllocator counter;
        // Armed only after the new shape exists, so that the failure falls in AddTargetShape and
        // not in creating the shape.
        counter.FailAt(n);
        const bool added = mChannel->AddTargetShape(shape, 20.0);
        const bool injected = counter.Injected();
        // Disarmed before the checks, which may allocate themselves.
        counter.FailAt(0);
        if (!injected) {
            EXPECT_TRUE(added);
            ExpectTargets(mChannel, {first, shape}, {10.0, 20.0});
            break;
        }
        EXPECT_FALSE(added);
        // Neither the shape nor its weight of 20 may remain after a failed add, whichever
        // allocation failed.
        ExpectTargets(mChannel, {first}, {10.0});
        // Destroying the rejected shape lets each round start again from the single first target.
        shape->Destroy();
    }
}

TEST_F(BlendShapeTest, ACopiedShapeJoinsTheChannelWithItsWeight) {
    FbxShape* a = Shape("a");
    FbxShape* b = Shape("b");
    ASSERT_TRUE(mChannel->AddTargetShape(a, 10.0) && mChannel->AddTargetShape(b, 20.0));
    b->AddControlPointIndex(4);
    // The negative index is ignored, which is why the copy below has one index, not two.
    b->AddControlPointIndex(-1);
    FbxShape* copy = Shape("copy");
    copy->Copy(*b);
    // Copying a target makes the copy a target of the same channel, appended at the end with b's
    // weight of 20.
    ExpectTargets(mChannel, {a, b, copy}, {10.0, 20.0, 20.0});
    ASSERT_EQ(copy->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(copy->GetControlPointIndices()[0], 4);

    // Moving a shape to another channel takes its weight out of the first.
    FbxBlendShapeChannel* other = FbxBlendShapeChannel::Create(mManager, "other");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(a->SetBlendShapeChannel(other));
    ExpectTargets(mChannel, {b, copy}, {20.0, 20.0});
    // The weight does not travel with the shape: a had 10 in the first channel and starts at 100
    // in the new one.
    ExpectTargets(other, {a}, {100.0});
    // Setting the channel it already has succeeds without adding a second target or weight.
    EXPECT_TRUE(a->SetBlendShapeChannel(other));
    ExpectTargets(other, {a}, {100.0});
    EXPECT_TRUE(a->SetBlendShapeChannel(nullptr));
    EXPECT_EQ(other->GetTargetShapeCount(), 0);
    EXPECT_EQ(a->GetBlendShapeChannel(), nullptr);

    // Reset keeps the shape a target.
    b->Reset();
    EXPECT_EQ(b->GetControlPointIndicesCount(), 0);
    EXPECT_EQ(b->GetBlendShapeChannel(), mChannel);
}

TEST_F(BlendShapeTest, ChannelCopyAndCloneOwnNewTargets) {
    FbxShape* a = Shape("a");
    FbxShape* b = Shape("b");
    ASSERT_TRUE(a->InitControlPoints(2));
    // The third coordinate, 3, is the marker read back through the copied channel below, which
    // shows that the control points were copied too.
    a->SetControlPointAt(FbxVector4(1, 2, 3, 0), 1);
    ASSERT_TRUE(mChannel->AddTargetShape(a, 40.0) && mChannel->AddTargetShape(b, 80.0));
    mChannel->DeformPercent.Set(25.0);

    FbxBlendShapeChannel* copy = FbxBlendShapeChannel::Create(mManager, "copy");
    ASSERT_NE(copy, nullptr);
    copy->Copy(*mChannel);
    // Null stands for any shape here; the next check then makes sure that the first target is not
    // the source's own.
    ExpectTargets(copy, {nullptr, nullptr}, {40.0, 80.0});
    EXPECT_NE(copy->GetTargetShape(0), a);
    EXPECT_EQ(copy->GetTargetShape(0)->GetControlPointAt(1)[2], 3.0);
    EXPECT_EQ(copy->DeformPercent.Get(), 25.0);
    // The source channel must not gain the new shapes as targets, although copying a shape on its
    // own joins it to its source's channel.
    ExpectTargets(mChannel, {a, b}, {40.0, 80.0});

    FbxObjectMap cloneSet;
    auto* clone = FbxCast<FbxBlendShapeChannel>(mChannel->Clone(0, nullptr, &cloneSet));
    ASSERT_NE(clone, nullptr);
    ExpectTargets(clone, {nullptr, nullptr}, {40.0, 80.0});
    EXPECT_EQ(clone->DeformPercent.Get(), 25.0);
    ASSERT_NE(cloneSet.Find(b), nullptr);
    // The clone set maps each source shape to its clone, so the entry for b must be the second
    // target of the cloned channel.
    EXPECT_EQ(cloneSet.Find(b)->GetValue().mClone, clone->GetTargetShape(1));
    ExpectTargets(mChannel, {a, b}, {40.0, 80.0});

    // A cloned shape joins no channel.
    auto* shapeClone = FbxCast<FbxShape>(a->Clone(0, nullptr, nullptr));
    ASSERT_NE(shapeClone, nullptr);
    EXPECT_EQ(shapeClone->GetBlendShapeChannel(), nullptr);
    ExpectTargets(mChannel, {a, b}, {40.0, 80.0});
}

TEST_F(BlendShapeTest, BlendShapeChannelsGeometryAndCopies) {
    FbxBlendShape* blendShape = FbxBlendShape::Create(mManager, "blend");
    FbxMesh* mesh = FbxMesh::CreateInManager(mManager, "mesh");
    FbxShape* shape = Shape("shape");
    ASSERT_TRUE(blendShape && mesh && shape && mChannel->AddTargetShape(shape, 60.0));
    EXPECT_FALSE(blendShape->AddChannel(nullptr));
    EXPECT_TRUE(blendShape->AddChannel(mChannel));
    EXPECT_EQ(blendShape->GetChannel(0), mChannel);
    EXPECT_EQ(blendShape->GetChannel(1), nullptr);
    EXPECT_EQ(mChannel->GetBlendShapeDeformer(), blendShape);
    EXPECT_EQ(mesh->AddDeformer(blendShape), 0);
    // The mesh already holds the blend shape through AddDeformer, so setting it again must not add
    // a second connection; the destination count stays 1.
    EXPECT_TRUE(blendShape->SetGeometry(mesh));
    EXPECT_EQ(blendShape->GetRootProperty().GetDstObjectCount(), 1);
    // The base geometry is reached from the shape through its channel and the blend shape to the
    // mesh.
    EXPECT_EQ(shape->GetBaseGeometry(), mesh);

    FbxBlendShape* copy = FbxBlendShape::Create(mManager, "copy");
    FbxBlendShapeChannel* stale = FbxBlendShapeChannel::Create(mManager, "stale");
    // The copy starts with a channel of its own, to show that Copy replaces the channels: one
    // remains afterwards, and the stale one is detached but still exists.
    ASSERT_TRUE(copy && stale && copy->AddChannel(stale));
    copy->Copy(*blendShape);
    ASSERT_EQ(copy->GetChannelCount(), 1);
    EXPECT_NE(copy->GetChannel(0), mChannel);
    ExpectTargets(copy->GetChannel(0), {nullptr}, {60.0});
    EXPECT_EQ(stale->GetBlendShapeDeformer(), nullptr);

    FbxObjectMap cloneSet;
    auto* clone = FbxCast<FbxBlendShape>(blendShape->Clone(0, nullptr, &cloneSet));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetChannelCount(), 1);
    ASSERT_NE(cloneSet.Find(mChannel), nullptr);
    EXPECT_EQ(cloneSet.Find(mChannel)->GetValue().mClone, clone->GetChannel(0));
    ExpectTargets(clone->GetChannel(0), {nullptr}, {60.0});
    // A clone gets its own channels and targets but is not attached to the source's mesh.
    EXPECT_EQ(clone->GetGeometry(), nullptr);

    // A channel that does not belong to this blend shape gives null and removes nothing.
    EXPECT_EQ(blendShape->RemoveChannel(stale), nullptr);
    EXPECT_EQ(blendShape->RemoveChannel(mChannel), mChannel);
    // With the channel removed, the path from the shape to the mesh is broken, though the shape is
    // still the channel's target.
    EXPECT_EQ(shape->GetBaseGeometry(), nullptr);
    // A null geometry detaches the blend shape, so the mesh loses its only deformer.
    EXPECT_TRUE(blendShape->SetGeometry(nullptr));
    EXPECT_EQ(mesh->GetDeformerCount(), 0);
    clone->RemoveAllChannels();
    EXPECT_EQ(clone->GetChannelCount(), 0);
}

}  // namespace
}  // namespace orvan
