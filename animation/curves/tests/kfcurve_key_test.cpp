/*
 * Checks how keys store their data and how a curve shares, edits and reports it. Keys point to
 * reference-counted attribute records: appended keys use one common default record, an edit to a
 * shared record makes a copy first, and equal neighbours can be merged when a modify block ends.
 * The tests watch this through record addresses, reference counts and the global record count.
 * Change callbacks write into a Recorded object, which shows how many notifications came, what
 * they covered and in which order. The remaining tests cover packing limits, end-of-curve queries,
 * extended indices and key spacing.
 */
#include "animation/curves/kfcurve_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "animation/curves/kfcurve.h"
#include "animation/curves/kfcurve_engine.h"
#include "animation/curves/tests/kfcurve_node_test_util.h"

namespace orvan {
namespace {

using testing::kSecond;

// Reads one signed 16-bit half of a data word in memory order, with half 0 first. Copying with
// memcpy avoids reading the word through a pointer of another type.
int16_t Half(const KFCurveKeyShape& shape, int word, int half) {
    int16_t halves[2];
    std::memcpy(halves, &shape.mData[word], sizeof(halves));
    return halves[half];
}

// Starts from all zero bytes so that each test sees just the bits its own calls set.
KFCurveKeyShape ZeroShape() {
    KFCurveKeyShape shape;
    std::memset(static_cast<void*>(&shape), 0, sizeof(shape));
    return shape;
}

// One object can serve several callbacks: changes keeps copies of the records, and order keeps a
// number for each call that tells which callback ran.
struct Recorded {
    std::vector<KFCurveChangeRecord> changes;
    std::vector<int> order;
};

// The change is copied because the callback is handed just a pointer to it.
void RecordFirst(KFCurve*, KFCurveChangeRecord* change, void* data) {
    static_cast<Recorded*>(data)->changes.push_back(*change);
    static_cast<Recorded*>(data)->order.push_back(1);
}

void RecordSecond(KFCurve*, KFCurveChangeRecord*, void* data) { static_cast<Recorded*>(data)->order.push_back(2); }

// The engine has to be running before a test creates a curve. Curves local to a test body are gone
// by the time TearDown() releases it.
class KFCurveKeyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFCurveEngineInit()); }
    void TearDown() override { KFCurveEngineRelease(); }
};

TEST_F(KFCurveKeyTest, NewCurveHoldsTheInitialMembers) {
    KFCurve curve;
    EXPECT_EQ(curve.KeyGetCount(), 0);
    EXPECT_EQ(curve.GetValue(), 0.0f);
    EXPECT_EQ(curve.GetColor()[0], 1.0f);
    EXPECT_EQ(curve.GetColor()[1], 1.0f);
    EXPECT_EQ(curve.GetColor()[2], 1.0f);
    EXPECT_EQ(curve.GetPreExtrapolation(), kKFCurveExtrapolationConstant);
    EXPECT_EQ(curve.GetPostExtrapolation(), kKFCurveExtrapolationConstant);
    EXPECT_EQ(curve.GetPreExtrapolationCount(), 0);
    EXPECT_EQ(curve.GetPostExtrapolationCount(), 0);
    EXPECT_EQ(curve.GetFlags(), 0x3u);
    EXPECT_EQ(curve.GetMergeThreshold(), 16);
    EXPECT_FALSE(curve.CacheIsValid());
    EXPECT_TRUE(curve.IsKeyBufferConsistent());
    // A threshold below 2 is raised to 2.
    curve.SetMergeThreshold(0);
    EXPECT_EQ(curve.GetMergeThreshold(), 2);
    // A null colour is ignored and the old one stays.
    curve.SetColor(nullptr);
    EXPECT_EQ(curve.GetColor()[0], 1.0f);
}

TEST_F(KFCurveKeyTest, DefaultAttributeIsCubicAutoWithThirdWeights) {
    const KFCurveKeyAttr* attr = KFCurveGetDefaultKeyAttr();
    EXPECT_EQ(attr->mFlags, 0x2108u);
    // A third is stored exactly as 3333 of 9999. Both weights share data word 2, and column 2
    // below reads its first half.
    EXPECT_EQ(Half(*attr, 2, 0), 3333);
    EXPECT_EQ(Half(*attr, 2, 1), 3333);
    EXPECT_EQ(attr->mData[3], 0u);
    EXPECT_EQ(attr->GetDataFloat(0), 0.0f);
    EXPECT_EQ(attr->GetDataValue(2), 3333.0f / 9999.0f);
}

// Columns 2 and 3 hold weights, columns 4 and 5 velocities, each as the value times 9999 with the
// fraction cut off toward zero: 0.5 gives 4999 and -0.25 gives -2499. Weights are kept from 1 to
// 9899, velocities within the 16-bit range. NaN becomes 1 for a weight and 0 for a velocity.
TEST_F(KFCurveKeyTest, WeightsAndVelocitiesArePackedTruncatedAndBounded) {
    const struct {
        int column;
        float value;
        int16_t packed;
    } kCases[] = {
        {2, 1.5f, 9899}, {2, 0.0f, 1},     {3, 0.5f, 4999},       {3, NAN, 1},          {2, 0.99f, 9899},
        {4, 1.0f, 9999}, {4, 10.0f, 32767}, {5, -10.0f, -32768}, {5, -0.25f, -2499}, {4, NAN, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.column);
        SCOPED_TRACE(c.value);
        KFCurveKeyShape shape = ZeroShape();
        shape.SetDataValue(c.column, c.value);
        // Two columns share one word: columns 2 and 3 are the halves of word 2, columns 4 and 5
        // those of word 3.
        EXPECT_EQ(Half(shape, 2 + (c.column - 2) / 2, (c.column - 2) % 2), c.packed);
        EXPECT_EQ(shape.GetDataValue(c.column), static_cast<float>(c.packed) / 9999.0f);
    }
}

TEST_F(KFCurveKeyTest, SmallWeightKeepingTangentScalesTheSlope) {
    KFCurveKeyShape shape = ZeroShape();
    shape.SetDataFloat(0, 2.0f);
    shape.SetWeightKeepingTangent(2, 0.00005f);  // 0.49995 packs to 0, raised to 1
    EXPECT_EQ(Half(shape, 2, 0), 1);
    // The slope shrinks as the weight grows, so that their product stays the same. The weight
    // rises from 0.49995 to 1 unit, so the slope becomes 2 * 0.49995 = 0.9999.
    EXPECT_FLOAT_EQ(shape.GetDataFloat(0), 2.0f * 0.00005f * 9999.0f);
    shape.SetWeightKeepingTangent(3, 2.0f);
    EXPECT_EQ(Half(shape, 2, 1), 9899);
}

TEST_F(KFCurveKeyTest, SetAndSetTcbFollowTheShapeSteps) {
    KFCurveKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    // The weights are passed without any weighted bit, so the flags hold the interpolation alone.
    key.Set(FbxTime(5), 2.0f, kKFCurveInterpolationLinear, 0, 0.0f, 0.0f, 0, 0.5f, 0.5f);
    EXPECT_EQ(key.mFlags, 0x4u);
    // Plants old bits by hand, to see which of them the next Set() removes.
    key.mFlags |= kKFCurveTangeantShowLeft | kKFCurveWeightedRight;
    key.Set(FbxTime(5), 2.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto | kKFCurveGenericClamp);
    // Becoming Cubic clears the weighted bits; Auto gains time independence; tags go.
    EXPECT_EQ(key.mFlags, 0x3108u);
    // Going from Auto to Tcb must also drop the clamp and time independence bits. The last of the
    // three parameters lands in data column 2.
    key.SetTcb(FbxTime(5), 2.0f, 0.5f, -0.5f, 0.25f);
    EXPECT_EQ(key.mFlags, 0x208u);
    EXPECT_EQ(key.GetShape().GetDataFloat(2), 0.25f);
}

TEST_F(KFCurveKeyTest, SettingAPastIndexFillsTheGapWithTheDefaultAttribute) {
    KFCurve curve;
    for (int i = 0; i < 3; ++i) curve.KeyAppendFast(FbxTime(i * kSecond), 1.0f);
    // Read after the three appends, so the difference below counts the gap keys 3 and 4 alone. Key
    // 5 gets its own record and adds no reference to the default.
    const int before = KFCurveGetDefaultKeyAttr()->mRefCount;
    KFCurveKeyShape shape = ZeroShape();
    shape.mFlags = kKFCurveInterpolationLinear;
    ASSERT_TRUE(curve.KeyAttributeSet(5, &shape));
    EXPECT_EQ(curve.KeyGetCount(), 6);
    EXPECT_EQ(curve.KeyGetAttr(3), KFCurveGetDefaultKeyAttr());
    EXPECT_EQ(curve.KeyGetAttr(4), KFCurveGetDefaultKeyAttr());
    EXPECT_EQ(KFCurveGetDefaultKeyAttr()->mRefCount, before + 2);
    EXPECT_EQ(curve.KeyGetInterpolation(5), kKFCurveInterpolationLinear);
    EXPECT_TRUE(curve.IsKeyBufferConsistent());
    // Far past the buffer: it grows first.
    ASSERT_TRUE(curve.KeyAttributeSet(300, &shape));
    EXPECT_EQ(curve.KeyGetCount(), 301);
    EXPECT_TRUE(curve.IsKeyBufferConsistent());
    // A negative index or a null shape is refused with false.
    EXPECT_FALSE(curve.KeyAttributeSet(-1, &shape));
    EXPECT_FALSE(curve.KeyAttributeSet(0, nullptr));
}

TEST_F(KFCurveKeyTest, EqualRecordChangesNothingAndNotifiesNothing) {
    Recorded recorded;  // outlives the curve, whose destruction notifies
    KFCurve curve;
    curve.KeyAppendFast(FbxTime(0), 1.0f);
    curve.CallbackAdd(RecordFirst, &recorded);
    // The copy has equal contents at another address. The key must keep pointing at the default
    // record, which shows that records are compared by content before anything is replaced.
    KFCurveKeyShape same = *KFCurveGetDefaultKeyAttr();
    ASSERT_TRUE(curve.KeyAttributeSet(0, &same));
    EXPECT_EQ(curve.KeyGetAttr(0), KFCurveGetDefaultKeyAttr());
    EXPECT_TRUE(recorded.changes.empty());
    // Without the third argument Auto gains the time independence bit, which gives the mode the
    // key already has, so no change is reported.
    curve.KeySetTangentMode(0, kKFCurveTangentAuto);  // already Auto with time independence
    EXPECT_TRUE(recorded.changes.empty());
}

// Both appended keys start on one record. Editing key 1 must leave key 0 as it was, so exactly one
// new record appears and key 1 is its sole user.
TEST_F(KFCurveKeyTest, ChangingASharedRecordCopiesItFirst) {
    KFCurve curve;
    curve.KeyAppendFast(FbxTime(0), 1.0f);
    curve.KeyAppendFast(FbxTime(kSecond), 2.0f);
    ASSERT_EQ(curve.KeyGetAttr(0), curve.KeyGetAttr(1));
    const int records = KFCurveGetKeyAttrCount();
    curve.KeySetTangentMode(1, kKFCurveTangentUser);
    EXPECT_NE(curve.KeyGetAttr(0), curve.KeyGetAttr(1));
    EXPECT_EQ(curve.KeyGetTangentMode(0), kKFCurveTangentAuto);
    EXPECT_EQ(curve.KeyGetTangentMode(1), kKFCurveTangentUser);
    EXPECT_EQ(KFCurveGetKeyAttrCount(), records + 1);
    EXPECT_EQ(curve.KeyGetAttr(1)->mRefCount, 1);
}

// The counts lie on both sides of a new curve's merge threshold of 16. With 16 keys nothing is
// merged and 16 records remain; with 20 they collapse into one record with 20 references.
TEST_F(KFCurveKeyTest, EqualNeighboursMergeAtTheBlockEndAboveTheThreshold) {
    for (int count : {16, 20}) {
        SCOPED_TRACE(count);
        KFCurve curve;
        KFCurveKey key;
        std::memset(static_cast<void*>(&key), 0, sizeof(key));
        curve.KeyModifyBegin();
        for (int i = 0; i < count; ++i) {
            key.Set(FbxTime(i * kSecond), 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 0.5f, 0.5f);
            curve.KeyAdd(key.mTime, key);
        }
        // Inside the block every key still has a record of its own.
        EXPECT_NE(curve.KeyGetAttr(0), curve.KeyGetAttr(1));
        curve.KeyModifyEnd();
        // Counts runs of keys that share a record by comparing neighbours, which is enough because
        // merging joins neighbours.
        int distinct = 1;
        for (int i = 1; i < count; ++i)
            if (curve.KeyGetAttr(i) != curve.KeyGetAttr(i - 1)) ++distinct;
        EXPECT_EQ(distinct, count > 16 ? 1 : count);
        if (count > 16) {
            EXPECT_EQ(curve.KeyGetAttr(0)->mRefCount, count);
        }
    }
}

// All edits inside the outer block are gathered into one record whose key range spans both edited
// keys, 0 to 1, although key 1 was changed first. Ending the inner block delivers nothing; just
// the outermost end does.
TEST_F(KFCurveKeyTest, CallbacksSeeOneRecordPerBlockInRegistrationOrder) {
    Recorded recorded;  // outlives the curve, whose destruction notifies
    KFCurve curve;
    curve.CallbackAdd(RecordFirst, &recorded);
    curve.CallbackAdd(RecordSecond, &recorded);
    curve.KeyModifyBegin();
    curve.KeyAppendFast(FbxTime(0), 1.0f);
    curve.KeyAppendFast(FbxTime(kSecond), 1.0f);
    curve.KeySetValue(1, 3.0f);
    curve.KeySetValue(0, 2.0f);
    curve.KeyModifyBegin();
    curve.KeySetSelected(1, true);
    curve.KeyModifyEnd();
    EXPECT_TRUE(recorded.changes.empty());
    curve.KeyModifyEnd();
    ASSERT_EQ(recorded.changes.size(), 1u);
    EXPECT_EQ(recorded.changes[0].mFlags, 0x2110u);
    EXPECT_EQ(recorded.changes[0].mFirst, 0);
    EXPECT_EQ(recorded.changes[0].mLast, 1);
    EXPECT_EQ(recorded.changes[0].mCount, 3);
    EXPECT_EQ(recorded.order, (std::vector<int>{1, 2}));
    // Two value changes and the appends' counts in the low half, one selection in the high half.
    EXPECT_EQ(curve.GetChangeCounter(), 0x10000 + 4);
    // The change count is the low half of the counter, so the selection in the high half does not
    // show in it.
    EXPECT_EQ(curve.GetChangeCount(), 4);
    EXPECT_EQ(curve.KeyGetSelectionCount(), 1);
}

// Removal matches the function together with its data pointer and takes one registration per call.
// Separate Recorded objects show which of the two callbacks still runs.
TEST_F(KFCurveKeyTest, PairRegisteredTwiceIsRemovedOncePerCallLaterFirst) {
    Recorded recorded;
    Recorded other;
    KFCurve curve;
    curve.CallbackAdd(RecordFirst, &recorded);
    curve.CallbackAdd(RecordSecond, &other);
    curve.CallbackAdd(RecordFirst, &recorded);
    ASSERT_TRUE(curve.CallbackRemove(RecordFirst, &recorded));
    curve.SetValue(1.0f);
    EXPECT_EQ(recorded.order, (std::vector<int>{1}));  // the first registration stays, before the other
    EXPECT_EQ(other.order, (std::vector<int>{2}));
    ASSERT_TRUE(curve.CallbackRemove(RecordFirst, &recorded));
    // The pair is gone by now, so another removal reports false. A null function is refused as
    // well.
    EXPECT_FALSE(curve.CallbackRemove(RecordFirst, &recorded));
    EXPECT_FALSE(curve.CallbackAdd(nullptr, &recorded));
    curve.SetValue(2.0f);
    EXPECT_EQ(recorded.order.size(), 1u);
}

// CallbackEnable() returns the previous state, hence true and then false. The change made while
// callbacks were off is kept and arrives as one record on turning them on. Its first index is -1
// because the curve's own value changed and no key did.
TEST_F(KFCurveKeyTest, CallbackEnableDeliversPendingChangesWhenTurnedOn) {
    Recorded recorded;  // outlives the curve, whose destruction notifies
    KFCurve curve;
    curve.CallbackAdd(RecordFirst, &recorded);
    EXPECT_TRUE(curve.CallbackEnable(false));
    curve.SetValue(3.0f);
    EXPECT_TRUE(recorded.changes.empty());
    EXPECT_FALSE(curve.CallbackEnable(true));
    ASSERT_EQ(recorded.changes.size(), 1u);
    EXPECT_EQ(recorded.changes[0].mFlags, 0x1u);
    EXPECT_EQ(recorded.changes[0].mFirst, -1);
}

// Selection is a flag in the attribute record, and all five keys use the default one. Selecting
// must therefore go through a copy, or the key of the other curve would become selected too.
TEST_F(KFCurveKeyTest, SelectAllLeavesTheSharedDefaultAttributeUnselected) {
    KFCurve curve;
    KFCurve other;
    for (int i = 0; i < 4; ++i) curve.KeyAppendFast(FbxTime(i * kSecond), 1.0f);
    other.KeyAppendFast(FbxTime(0), 1.0f);
    curve.KeySelectAll();
    EXPECT_EQ(curve.KeyGetSelectionCount(), 4);
    EXPECT_EQ(curve.KeyGetAttr(0), curve.KeyGetAttr(3));  // one selected copy shared by the four
    EXPECT_EQ(KFCurveGetDefaultKeyAttr()->mFlags, 0x2108u);
    EXPECT_FALSE(other.KeyIsSelected(0));
    curve.KeyUnselectAll();
    EXPECT_EQ(curve.KeyGetSelectionCount(), 0);
}

// Left data of a key is stored in the key before it, so key 1 takes its left weight from key 0.
// Key 0 has no incoming segment and key 1 no outgoing one, so those sides report a third and
// unweighted, whatever is stored. Indices outside the curve give zeros.
TEST_F(KFCurveKeyTest, SideQueriesGiveNeutralValuesAtTheEnds) {
    KFCurve curve;
    KFCurveKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.Set(FbxTime(0), 0.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 0.0f, 0.0f, kKFCurveWeightedAll, 0.5f,
            0.25f);
    curve.KeyAdd(key.mTime, key);
    key.mTime = FbxTime(kSecond);
    curve.KeyAdd(key.mTime, key);
    EXPECT_FLOAT_EQ(curve.KeyGetRightWeight(0), 4999.0f / 9999.0f);
    EXPECT_FLOAT_EQ(curve.KeyGetLeftWeight(1), 2499.0f / 9999.0f);
    EXPECT_EQ(curve.KeyGetLeftWeight(0), 0.33333334f);
    EXPECT_EQ(curve.KeyGetRightWeight(1), 0.33333334f);
    EXPECT_FALSE(curve.KeyIsRightWeighted(1));
    EXPECT_FALSE(curve.KeyIsLeftWeighted(0));
    EXPECT_EQ(curve.KeyGetRightVelocity(1), 0.0f);
    EXPECT_EQ(curve.KeyGetValue(7), 0.0f);
    EXPECT_EQ(curve.KeyGetTime(-1).Get(), 0);
    EXPECT_EQ(curve.KeyGetFlags(2), 0u);
}

// Neighbouring periods share their boundary key, so each repetition of the three keys adds two: 3
// + 2 * 2 + 1 * 2 = 9.
TEST_F(KFCurveKeyTest, ExtendedIndicesMapThroughTheRepetitions) {
    KFCurve curve;
    for (int i = 0; i < 3; ++i) curve.KeyAppendFast(FbxTime(i * kSecond), 1.0f);
    curve.SetPreExtrapolation(kKFCurveExtrapolationRepetition);
    curve.SetPreExtrapolationCount(2);
    curve.SetPostExtrapolation(kKFCurveExtrapolationMirrorRepetition);
    curve.SetPostExtrapolationCount(1);
    EXPECT_EQ(curve.KeyGetCountAll(), 9);
    // Region 1 is before the real keys, 2 is the keys themselves and 3 is after them; 0 and 4 mark
    // indices outside all of these. Extended indices 4 to 6 are the real keys. After them the
    // mirrored period walks back, so 7 gives key 1 and 8 gives key 0.
    const struct {
        int extended, index, region;
    } kCases[] = {{-1, 0, 0}, {0, 0, 1}, {1, 1, 1}, {3, 1, 1}, {4, 0, 2},
                  {6, 2, 2},  {7, 1, 3}, {8, 0, 3}, {9, 2, 4}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.extended);
        // Set to a value that no row expects, so a call that fails to write the region is noticed.
        int region = -1;
        EXPECT_EQ(curve.KeyMapExtendedIndex(c.extended, region), c.index);
        EXPECT_EQ(region, c.region);
    }
}

TEST_F(KFCurveKeyTest, SpacingAndRegularity) {
    KFCurve curve;
    FbxTime minimum, maximum, first, step;
    EXPECT_EQ(curve.GetKeySpacing(minimum, maximum), kKFCurveNoTime);
    EXPECT_EQ(maximum.Get(), 0);
    for (int i = 0; i < 4; ++i) curve.KeyAppendFast(FbxTime(i * 100), 1.0f);
    // The result is 2 for even spacing with equal attributes, 1 when just the spacing is uneven
    // and 0 once an attribute differs, as the later calls show.
    EXPECT_EQ(curve.IsRegular(first, step), 2);
    EXPECT_EQ(step.Get(), 100);
    curve.KeyAppendFast(FbxTime(450), 1.0f);
    // The mean is 450 / 4 = 112.5, cut to whole ticks.
    EXPECT_EQ(curve.GetKeySpacing(minimum, maximum).Get(), 112);
    EXPECT_EQ(minimum.Get(), 100);
    EXPECT_EQ(maximum.Get(), 150);
    EXPECT_EQ(curve.IsRegular(first, step), 1);
    curve.KeySetTangentMode(2, kKFCurveTangentUser);
    EXPECT_EQ(curve.IsRegular(first, step), 0);
    FbxArray<int> found;
    curve.KeySetValue(3, 5.0f);
    // Index limits outside the curve are accepted, so the whole curve is searched. Key 3 is the
    // sole match with 5, as the other keys still hold 1.
    curve.KeyFindInValueRange(found, -3, 99, 4.0f, 6.0f);
    ASSERT_EQ(found.GetCount(), 1);
    EXPECT_EQ(found[0], 3);
}

}  // namespace
}  // namespace orvan
