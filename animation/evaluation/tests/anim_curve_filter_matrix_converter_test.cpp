/*
 * Tests the filter that turns translation, rotation and scaling curves with pivots and extra
 * rotations into plain curves giving the same local matrices. The fixture makes nine curves in the
 * order T, R, S by X, Y, Z, and the tests run the converter on them or on curve nodes and compare
 * matrices, key counts and error texts. Further tests cover refused input, sets where the matrices
 * are all identity, the identity tracking of the matrix set, and failing allocations.
 */
#include "animation/evaluation/anim_curve_filter_matrix_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_layer.h"
#include "io/status.h"
#include "nodes/node.h"
#include "nodes/rotation_order.h"
#include "testing/anim_scene.h"
#include "animation/evaluation/tests/filter_allocation_sweep.h"

namespace orvan {
namespace {

FbxTime SecondsTime(double seconds) {
    FbxTime t;
    t.SetSecondDouble(seconds);
    return t;
}

FbxAffineMatrix Translation(double x, double y, double z) {
    FbxAffineMatrix m;
    m.SetT(FbxVector4(x, y, z, 0));
    return m;
}

FbxAffineMatrix Rotation(double x, double y, double z) {
    FbxAffineMatrix m;
    m.SetR(FbxVector4(x, y, z, 0));
    return m;
}

FbxAffineMatrix Scaling(double x, double y, double z) {
    FbxAffineMatrix m;
    m.SetS(FbxVector4(x, y, z, 0));
    return m;
}

class MatrixConverterTest : public testing::AnimSceneTest {
protected:
    /// Nine curves (T, R, S by X, Y, Z), keyed linearly at 0, 0.5 and 1 s
    /// (scaling at 0 and 1 s only), with a distinct motion per channel.
    void MakeNine() {
        // Makes new curves on each call, so a test can call it again and start from unconverted
        // keys.
        for (int c = 0; c < 9; ++c) {
            mCurves[c] = FbxAnimCurve::Create(mScene, "c");
            // Translation starts at 2, 4 and 6, rotation at 15, 30 and 45 degrees, and scaling at
            // 1, 1.25 and 1.5. Distinct values make swapped channels show up as a wrong matrix.
            const double base = c < 3 ? 2.0 * (c + 1) : c < 6 ? 15.0 * (c - 2) : 1.0 + 0.25 * (c - 6);
            const double swing = c < 3 ? 3.0 : c < 6 ? 40.0 : 0.5;
            const std::vector<double> times = c < 6 ? std::vector<double>{0, 0.5, 1} : std::vector<double>{0, 1};
            for (double s : times) {
                const FbxTime t = SecondsTime(s);
                // Odd channels rise and even ones fall. Curve 3 goes from 15 to 55 and curve 6
                // from 1 to 0.5, so the scaling stays positive over the whole second.
                mCurves[c]->KeySet(mCurves[c]->KeyAdd(t), t, static_cast<float>(base + swing * s * (c % 2 ? 1 : -1)),
                                   kKFCurveInterpolationLinear);
            }
        }
    }
    // Group 0 is translation, 1 rotation and 2 scaling, matching the order of the nine curves.
    FbxVector4 Sample(int group, FbxTime t) {
        return FbxVector4(mCurves[3 * group]->Evaluate(t), mCurves[3 * group + 1]->Evaluate(t),
                          mCurves[3 * group + 2]->Evaluate(t), 0);
    }
    static void ExpectSameMatrix(const FbxAffineMatrix& a, const FbxAffineMatrix& b) {
        // The tolerance leaves room for key values, which are stored as floats.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.Get(r, c), b.Get(r, c), 1e-4) << r << "," << c;
    }

    FbxAnimCurve* mCurves[9] = {};
};

TEST_F(MatrixConverterTest, ConvertedCurvesGiveTheSameLocalMatrices) {
    MakeNine();
    const FbxAffineMatrix pivot = Translation(1, -2, 0.5);
    const FbxAffineMatrix scalingPivot = Translation(-0.5, 1, 2);
    const FbxAffineMatrix pre = Rotation(10, 20, -30);
    const FbxAffineMatrix post = Rotation(-5, 15, 25);

    // The local matrix of every sample before the conversion, built step by step.
    const int kSamples = 31;
    // Has to be filled before the conversion, because the filter rewrites the same curves in
    // place.
    FbxAffineMatrix before[kSamples];
    const FbxRotationOrder sourceOrder(eEulerXZY);
    for (int i = 0; i < kSamples; ++i) {
        const FbxTime t = SecondsTime(i / 30.0);
        FbxAffineMatrix r;
        sourceOrder.EulerToMatrix(&r, Sample(1, t));
        FbxAffineMatrix m = Translation(Sample(0, t).mData[0], Sample(0, t).mData[1], Sample(0, t).mData[2]);
        // The order of the factors is the point of the test: translation, pivot, pre-rotation,
        // rotation, post-rotation and inverse pivot, then the scaling between its own pivot and
        // that pivot's inverse.
        m = m.Multiply(pivot).Multiply(pre).Multiply(r).Multiply(post).Multiply(pivot.Inverse());
        m = m.Multiply(scalingPivot).Multiply(Scaling(Sample(2, t).mData[0], Sample(2, t).mData[1], Sample(2, t).mData[2]));
        before[i] = m.Multiply(scalingPivot.Inverse());
    }

    FbxAnimCurveFilterMatrixConverter converter;
    // Slots 11, 12, 3 and 4 take the same four matrices that the expected product above uses for
    // pivot, scaling pivot, pre-rotation and post-rotation.
    converter.SetSourceMatrix(11, pivot);
    converter.SetSourceMatrix(12, scalingPivot);
    converter.SetSourceMatrix(3, pre);
    converter.SetSourceMatrix(4, post);
    converter.SetSourceRotationOrder(eEulerXZY);
    // The destination order differs from the source order, so the Euler angles must be worked out
    // again and cannot be copied.
    converter.SetDestinationRotationOrder(eEulerZYX);
    converter.SetPeriod(SecondsTime(1.0 / 30.0));
    // Turned off here so that the check after the call can tell that the converter turned it on
    // itself.
    converter.SetTranslationRewritten(false);
    FbxStatus status;
    ASSERT_TRUE(converter.ApplyToCurves(mCurves, 9, &status));
    EXPECT_TRUE(converter.GetTranslationRewritten());  // the pivots move the translation

    const FbxRotationOrder destinationOrder(eEulerZYX);
    for (int c = 0; c < 9; ++c) {
        // Scaling curves had only two keys before, so an equal count on all nine shows that each
        // was resampled.
        ASSERT_EQ(mCurves[c]->KeyGetCount(), kSamples) << c;
        EXPECT_EQ(mCurves[c]->KeyGetTime(kSamples - 1), SecondsTime(1));
    }
    for (int i = 0; i < kSamples; ++i) {
        SCOPED_TRACE(i);
        const FbxTime t = mCurves[0]->KeyGetTime(i);
        EXPECT_NEAR(t.GetSecondDouble(), i / 30.0, 1e-9);
        FbxAffineMatrix r;
        destinationOrder.EulerToMatrix(&r, Sample(1, t));
        const FbxVector4 s = Sample(2, t);
        const FbxVector4 tr = Sample(0, t);
        // The converted curves need no pivots or extra rotations: translation, rotation and
        // scaling alone must reproduce the earlier matrix.
        const FbxAffineMatrix after = Translation(tr.mData[0], tr.mData[1], tr.mData[2]).Multiply(r).Multiply(
            Scaling(s.mData[0], s.mData[1], s.mData[2]));
        ExpectSameMatrix(after, before[i]);
    }
}

TEST_F(MatrixConverterTest, TranslationIsRewrittenOnlyWhenPivotsMoveIt) {
    for (bool withPivot : {false, true}) {
        SCOPED_TRACE(withPivot);
        MakeNine();
        FbxAnimCurveFilterMatrixConverter converter;
        // A pre-rotation alone changes the rotation but leaves the translation as it was.
        converter.SetSourceMatrix(3, Rotation(0, 0, 30));
        if (withPivot) converter.SetSourceMatrix(11, Translation(0, 1, 0));
        converter.SetPeriod(SecondsTime(0.1));
        converter.SetTranslationRewritten(false);
        ASSERT_TRUE(converter.ApplyToCurves(mCurves, 9));
        EXPECT_EQ(converter.GetTranslationRewritten(), withPivot);
        // Steps of 0.1 s over one second give 11 keys, while a translation that is not rewritten
        // keeps its original 3.
        EXPECT_EQ(mCurves[0]->KeyGetCount(), withPivot ? 11 : 3);
        // Rotation is resampled in both cases, with or without the pivot.
        EXPECT_EQ(mCurves[3]->KeyGetCount(), 11);
    }
}

TEST_F(MatrixConverterTest, BadInputIsRefusedWithEveryCurveUnchanged) {
    MakeNine();
    FbxAnimCurveFilterMatrixConverter converter;
    FbxStatus status;
    // The count must be exactly 9, and one curve too few is refused with its own message.
    EXPECT_FALSE(converter.ApplyToCurves(mCurves, 8, &status));
    EXPECT_STREQ(status.GetErrorString(), "9 curves required");
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_FALSE(converter.ApplyToCurves(nullptr, 9, &status));

    converter.SetSourceMatrix(11, Translation(1, 0, 0));
    EXPECT_FALSE(converter.ApplyToCurves(mCurves, 9, &status));  // the period is 0 by default
    EXPECT_STREQ(status.GetErrorString(), "Bad period");
    converter.SetPeriod(FbxTime(1));
    EXPECT_FALSE(converter.ApplyToCurves(mCurves, 9, &status));  // far more samples than keys can hold
    EXPECT_STREQ(status.GetErrorString(), "Bad period");

    converter.SetPeriod(SecondsTime(0.1));
    FbxAnimCurve* loose[9];
    // These curves are made in the manager and not in the scene. The refusal must leave the one
    // key of curve 4 and the scene's member count as they were.
    for (auto& curve : loose) curve = FbxAnimCurve::CreateInManager(mManager, "loose");
    loose[4]->KeyAdd(SecondsTime(0));
    const int members = mScene->GetMemberCount();
    EXPECT_FALSE(converter.ApplyToCurves(loose, 9, &status));
    EXPECT_EQ(loose[4]->KeyGetCount(), 1);
    EXPECT_EQ(mScene->GetMemberCount(), members);
    for (auto* curve : loose) curve->Destroy();
    // After all the refusals the original counts remain: 3 keys for translation and rotation, 2
    // for scaling.
    for (int c = 0; c < 9; ++c) EXPECT_EQ(mCurves[c]->KeyGetCount(), c < 6 ? 3 : 2);

    FbxAnimCurveNode* nodes[3] = {nullptr, nullptr, nullptr};
    // Three null nodes mean there is nothing to do: the answer is false, but the status holds no
    // error.
    EXPECT_FALSE(converter.NeedsApplyToCurveNodes(nodes));
    EXPECT_FALSE(converter.ApplyToCurveNodes(nodes, &status));
    EXPECT_FALSE(status.Error());
    FbxNode* node = FbxNode::Create(mScene, "n");
    // The first two nodes belong to properties but have no curves yet, and the third is made
    // without a property. The checks below make sure the refused call leaves no helper curves
    // behind in the scene or on the first node.
    FbxAnimCurveNode* channelless[3] = {mLayer->CreateCurveNode(node->LclTranslation),
                                        mLayer->CreateCurveNode(node->LclRotation),
                                        FbxAnimCurveNode::Create(mScene, "none")};
    const int before = mScene->GetMemberCount();
    EXPECT_FALSE(converter.ApplyToCurveNodes(channelless, &status));
    EXPECT_STREQ(status.GetErrorString(), "Not enough curves provided");
    EXPECT_EQ(mScene->GetMemberCount(), before);
    EXPECT_EQ(channelless[0]->GetCurveCount(0), 0);
    // A single curve and a whole stack are not usable input for this filter, which needs the full
    // set of nine.
    EXPECT_FALSE(converter.ApplyToCurve(mCurves[0]));
    EXPECT_FALSE(converter.NeedsApplyToStack(mStack));
    EXPECT_STREQ(converter.GetName(), "FCurve Matrix Converter");
}

TEST_F(MatrixConverterTest, IdentitySetsStillUnrollResampleAndReduce) {
    FbxNode* node = FbxNode::Create(mScene, "n");
    // A flat curve, 1 at both ends, which the filter is expected to remove.
    ASSERT_NE(testing::AnimateChannel(mLayer, node->LclTranslation, 0, {{0, 1}, {1, 1}}), nullptr);
    // Going from 170 to -170 crosses the half turn. The short way is 20 degrees, so unrolling
    // turns the end into -170 + 360 = 190.
    ASSERT_NE(testing::AnimateChannel(mLayer, node->LclRotation, 0, {{0, 170}, {1, -170}}), nullptr);
    FbxAnimCurveNode* nodes[3] = {FbxAnimEvalFindCurveNode(node->LclTranslation, mLayer),
                                  FbxAnimEvalFindCurveNode(node->LclRotation, mLayer),
                                  mLayer->CreateCurveNode(node->LclScaling)};
    ASSERT_TRUE(nodes[0] && nodes[1] && nodes[2]);
    const int members = mScene->GetMemberCount();

    FbxAnimCurveFilterMatrixConverter converter;
    converter.SetPeriod(SecondsTime(1.0 / 30.0));
    EXPECT_TRUE(converter.NeedsApplyToCurveNodes(nodes));
    FbxStatus status;
    // False here does not mean that the curves are untouched: the checks below find them unrolled,
    // resampled and reduced.
    EXPECT_FALSE(converter.ApplyToCurveNodes(nodes, &status));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetErrorString(), "No key were changed by filter");

    // Unrolled and resampled: 31 keys from 170 to 190.
    FbxAnimCurve* rotationX = nodes[1]->GetCurve(0);
    ASSERT_NE(rotationX, nullptr);
    ASSERT_EQ(rotationX->KeyGetCount(), 31);
    EXPECT_NEAR(rotationX->KeyGetValue(30), 190.0, 1e-3);
    // Halfway between 170 and 190 is 180. Without unrolling the middle would be 0.
    EXPECT_NEAR(rotationX->Evaluate(SecondsTime(0.5)), 180.0, 1e-2);
    // Flat or keyless channels lost their curves, the ones made here included.
    EXPECT_EQ(nodes[0]->GetCurve(0), nullptr);
    EXPECT_EQ(nodes[1]->GetCurve(1), nullptr);
    EXPECT_EQ(nodes[2]->GetCurveCount(0), 0);
    // Curves the filter adds for empty channels must be gone again, so the count differs only by
    // the removed translation curve.
    EXPECT_EQ(mScene->GetMemberCount(), members - 1);  // the flat translation curve is gone

    converter.Reset();
    EXPECT_TRUE(converter.GetAlignOnPeriod());
    EXPECT_EQ(converter.GetPeriod(), SecondsTime(1.0 / 30.0));  // the period survives a reset
}

TEST_F(MatrixConverterTest, PivotSetsTrackIdentitySlots) {
    FbxPivotMatrixSet set;
    EXPECT_TRUE(set.IsAllIdentity());
    set.SetMatrix(5, FbxAffineMatrix());
    // Storing an identity into a fresh set leaves the overall flag standing.
    EXPECT_TRUE(set.IsAllIdentity());
    set.SetMatrix(5, Translation(0, 0, 1e-7));  // within 1e-6 of the identity
    EXPECT_TRUE(set.IsIdentity(5));
    set.SetMatrix(2, Translation(0, 0, 1));
    EXPECT_FALSE(set.IsAllIdentity());
    set.SetMatrix(2, FbxAffineMatrix());
    EXPECT_FALSE(set.IsAllIdentity());  // assigning identities never gives the flag back
    // Equality goes by the matrices, so a set holding only identities equals a fresh one even
    // though its overall flag is lost.
    EXPECT_TRUE(set.Equals(FbxPivotMatrixSet()));
    set.SetMatrix(13, Translation(1, 1, 1));  // no such slot
    set.SetMatrix(7, Translation(1, 1, 1));
    // The difference comes from slot 7, since the store to slot 13 has no effect.
    EXPECT_FALSE(set.Equals(FbxPivotMatrixSet()));
    set.ResetToIdentity();
    // Unlike storing identities one at a time, a full reset does bring the overall flag back.
    EXPECT_TRUE(set.IsAllIdentity());
    EXPECT_TRUE(set.Equals(FbxPivotMatrixSet()));
}

TEST(MatrixConverterMemory, FailedAllocationsConvertAllCurvesOrNone) {
    std::vector<std::vector<float>> keys;
    // Two keys for each curve, rising by 1 from c to c + 1, so that no two curves hold the same
    // values.
    for (int c = 0; c < 9; ++c) keys.push_back({static_cast<float>(c), static_cast<float>(c + 1)});
    testing::SweepFilterAllocations(
        keys,
        [](FbxAnimCurve** curves, FbxStatus& status) {
            FbxAnimCurveFilterMatrixConverter converter;
            // The pivot offset makes the translation curves take part as well, so all nine are
            // rewritten.
            converter.SetSourceMatrix(11, Translation(1, 2, 3));
            converter.SetPeriod(SecondsTime(0.25));
            return converter.ApplyToCurves(curves, 9, &status);
        },
        [](FbxAnimCurve** curves) {
            // Steps of 0.25 s over one second give 5 keys, so a curve still holding its original 2
            // would reveal a partial conversion.
            for (int c = 0; c < 9; ++c) EXPECT_EQ(curves[c]->KeyGetCount(), 5) << "curve " << c;
        });
}

}  // namespace
}  // namespace orvan
