/*
 * Exercises curve key handles, the implementation object each one allocates, and the packed
 * tangent data and flags inside it. A handle carries its own time next to a pointer to the
 * implementation, so the tests go through GetImplementation to read value, flags and data columns.
 * Raw mData words are compared where a typed getter could hide the packing. The fixture installs
 * the default key hooks before each test creates a key.
 */
#include "animation/evaluation/anim_curve_key.h"

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

constexpr int64_t kKeyTicksPerSecond = 46186158000LL;

class FbxAnimCurveKeyTest : public ::testing::Test {
protected:
    void SetUp() override { FbxAnimKeyInstallDefaultHooks(); }
};

TEST_F(FbxAnimCurveKeyTest, HandleFromTimeAndValueIsCubicAuto) {
    FbxAnimCurveKey handle(FbxTime(2 * kKeyTicksPerSecond), 5.0f);
    FbxTime time;
    handle.GetTime(time);
    EXPECT_EQ(time.Get(), 2 * kKeyTicksPerSecond);
    FbxAnimKeyImplementation* key = handle.GetImplementation();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetTime().Get(), 2 * kKeyTicksPerSecond);
    EXPECT_EQ(key->GetValue(), 5.0f);
    EXPECT_EQ(key->GetInterpolation(), kKFCurveInterpolationCubic);
    EXPECT_EQ(key->GetTangentMode(), kKFCurveTangentAuto);
    EXPECT_EQ(key->GetWeightedMode(), 0u);
    EXPECT_FLOAT_EQ(key->GetDataValue(2), 3333.0f / 9999.0f);
    EXPECT_FLOAT_EQ(key->GetDataValue(3), 3333.0f / 9999.0f);
    // The handle's time is its own.
    handle.SetTime(FbxTime(7));
    EXPECT_EQ(key->GetTime().Get(), 2 * kKeyTicksPerSecond);
}

TEST_F(FbxAnimCurveKeyTest, DataColumns) {
    FbxAnimKeyImplementation key;
    key.SetDataValue(2, 1.5f);  // clamped to 0.99
    // Weights are packed as 16-bit counts of 1/9999, with column 2 in the low half of the word.
    // The clamped 0.99 gives 0.99 * 9999 = 9899.01, stored as 9899, so it reads back as 9899/9999
    // and not as exactly 0.99.
    EXPECT_EQ(key.GetKey().mData[2] & 0xFFFFu, 9899u);
    EXPECT_FLOAT_EQ(key.GetDataValue(2), 9899.0f / 9999.0f);
    key.SetDataValue(0, -2.25f);
    EXPECT_EQ(key.GetDataValue(0), -2.25f);
    EXPECT_EQ(key.GetDataValue(6), 0.0f);

    FbxAnimKeyImplementation tcb;
    // A TCB key keeps plain floats in the same columns, so 0.3 reads back exactly and -0.75 is
    // neither clamped nor rounded to a weight step.
    tcb.SetTcb(FbxTime(0), 1.0f, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(tcb.GetDataValue(2), 0.3f);
    tcb.SetDataValue(2, -0.75f);
    EXPECT_EQ(tcb.GetDataValue(2), -0.75f);
}

TEST_F(FbxAnimCurveKeyTest, FlagEdits) {
    FbxAnimKeyImplementation key;
    key.SetInterpolation(kKFCurveInterpolationLinear);
    key.SetWeightedMode(kKFCurveWeightedAll);
    key.SetVelocityMode(kKFCurveVelocityRight);
    key.SetDataValue(2, 0.5f);
    key.SetDataValue(4, 0.25f);
    // Back to Cubic: weights 3333 and no velocity.
    key.SetInterpolation(kKFCurveInterpolationCubic);
    EXPECT_EQ(key.GetKey().mData[2], 3333u | (3333u << 16));
    EXPECT_EQ(key.GetKey().mData[3], 0u);
    EXPECT_EQ(key.GetWeightedMode(), 0u);
    EXPECT_EQ(key.GetVelocityMode(), 0u);

    EXPECT_EQ(key.GetBreak(), 0u);
    key.SetBreak(true);
    EXPECT_EQ(key.GetBreak(), 0x801u);
    key.SetWeightedMode(kKFCurveWeightedAll, 0xFFFFFFFFu);  // the mask is limited to the weighted bits
    EXPECT_EQ(key.GetBreak(), 0x801u);
    key.SetTags(0xFFFFFFFFu);
    EXPECT_EQ(key.GetTags(), kKFCurveKeyTagsMask);
    key.SetConstantNext(kKFCurveConstantNext);
    EXPECT_EQ(key.GetConstantNext(), kKFCurveConstantNext);
}

TEST_F(FbxAnimCurveKeyTest, CopiesOwnTheirImplementationAndNothingLeaks) {
    testing::CountingAllocator counting;
    const long before = counting.Live();
    {
        FbxAnimCurveKey first(FbxTime(kKeyTicksPerSecond), 1.0f);
        FbxAnimCurveKey second(first);
        ASSERT_NE(second.GetImplementation(), first.GetImplementation());
        second.GetImplementation()->SetValue(9.0f);
        EXPECT_EQ(first.GetImplementation()->GetValue(), 1.0f);
        FbxAnimCurveKey third;
        third = second;
        EXPECT_EQ(third.GetImplementation()->GetValue(), 9.0f);
        // Assigning a handle to itself must not free the implementation before its value has been
        // copied.
        third = third;
        EXPECT_EQ(third.GetImplementation()->GetValue(), 9.0f);
    }
    EXPECT_EQ(counting.Live(), before);

    // Without memory a handle has no implementation, and that is all.
    counting.FailAt(1);
    // The request for the implementation fails here, so the constructor has to finish with a null
    // pointer, which callers must be ready for.
    FbxAnimCurveKey bare(FbxTime(0), 1.0f);
    EXPECT_EQ(bare.GetImplementation(), nullptr);
}

}  // namespace
}  // namespace orvan
