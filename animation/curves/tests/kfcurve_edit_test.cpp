/*
 * Edits KFCurve objects directly and checks what must survive an edit: keys in strictly increasing
 * time, the shape of the curve, one notification per change, and exact reference counts on the
 * attribute records that keys share. ExpectSound recounts the pointers from keys to records and
 * compares them with the records' own counts and the engine's total, so it needs each living curve
 * that has keys. Two long tests, one with random edits and one with failing allocations, release
 * the engine to work under a counting allocator and start it again for the fixture.
 */
#include "animation/curves/kfcurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "animation/curves/kfcurve_engine.h"
#include "testing/counting_alloc.h"
#include "animation/curves/tests/kfcurve_node_test_util.h"

namespace orvan {
namespace {

using testing::kSecond;

using testing::S;

// Builds a key without adding it. `right` is this key's right slope, while `nextLeft` is the left
// slope of the key after it: a key stores both slopes of the segment it starts.
KFCurveKey MakeKey(FbxTime time, float value, uint32_t interpolation, uint32_t mode = 0, float right = 0.0f,
                   float nextLeft = 0.0f, uint32_t weighted = 0, float rightWeight = kKFCurveDefaultWeight,
                   float nextLeftWeight = kKFCurveDefaultWeight) {
    KFCurveKey key;
    // Zeroed first, so that parts of the key which Set does not write hold no leftover stack
    // contents. The cast to void* keeps the compiler from warning about memset on a class type.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.Set(time, value, interpolation, mode, right, nextLeft, weighted, rightWeight, nextLeftWeight);
    return key;
}

// Adds a key with default weights and returns its index, or a negative number when the add failed.
int Add(KFCurve& curve, double seconds, float value, uint32_t interpolation, uint32_t mode = 0, float right = 0.0f,
        float nextLeft = 0.0f) {
    const KFCurveKey key = MakeKey(S(seconds), value, interpolation, mode, right, nextLeft);
    return curve.KeyAdd(key.mTime, key);
}

// Change callback; `data` is the vector given to CallbackAdd. The vector must live until the
// callback is removed or the curve is destroyed.
void Record(KFCurve*, KFCurveChangeRecord* change, void* data) {
    static_cast<std::vector<KFCurveChangeRecord>*>(data)->push_back(*change);
}

// Keys strictly increasing, every key with a record, and every record's
// count equal to the keys pointing to it (the default's plus the engine's).
void ExpectSound(const std::vector<const KFCurve*>& curves, int defaultBase) {
    std::map<const KFCurveKeyAttr*, int> references;
    for (const KFCurve* curve : curves) {
        // The assertions here end just this helper. A caller that must stop at the first failure
        // has to ask for it, as the random test does with HasFatalFailure.
        ASSERT_TRUE(curve->IsKeyBufferConsistent());
        for (int i = 0; i < curve->KeyGetCount(); ++i) {
            ASSERT_NE(curve->KeyGetAttr(i), nullptr) << "key " << i;
            ++references[curve->KeyGetAttr(i)];
            if (i > 0) {
                ASSERT_LT(curve->KeyGetTime(i - 1), curve->KeyGetTime(i)) << "key " << i;
            }
        }
    }
    const KFCurveKeyAttr* defaultAttr = KFCurveGetDefaultKeyAttr();
    int records = 0;
    for (const auto& entry : references) {
        if (entry.first == defaultAttr) {
            // The default record also carries references that no key accounts for. The caller
            // reads that number while no keys exist and passes it in as `defaultBase`.
            ASSERT_EQ(entry.first->mRefCount, defaultBase + entry.second);
        } else {
            // Another record must be counted exactly once per key. A curve missing from `curves`
            // that shares records would make this fail although nothing is wrong.
            ASSERT_EQ(entry.first->mRefCount, entry.second);
            ++records;
        }
    }
    // With no key on the default record it is absent from the map, so its count is checked
    // separately.
    if (!references.count(defaultAttr)) {
        ASSERT_EQ(defaultAttr->mRefCount, defaultBase);
    }
    // A leaked record has no key pointing to it and so does not show up in the map, but it does in
    // the engine's total. The default record is not part of that total.
    ASSERT_EQ(KFCurveGetKeyAttrCount(), records);
}

class KFCurveEditTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFCurveEngineInit()); }
    void TearDown() override { KFCurveEngineRelease(); }
};

TEST_F(KFCurveEditTest, AddingAtAnExistingTimeReplacesTheKey) {
    KFCurve curve;
    Add(curve, 0.0, 1.0f, kKFCurveInterpolationLinear);
    Add(curve, 1.0, 2.0f, kKFCurveInterpolationLinear);
    // The time is already taken, so the key at index 1 is replaced and the count stays at 2.
    EXPECT_EQ(Add(curve, 1.0, 5.0f, kKFCurveInterpolationConstant), 1);
    EXPECT_EQ(curve.KeyGetCount(), 2);
    EXPECT_EQ(curve.KeyGetValue(1), 5.0f);
    EXPECT_EQ(curve.KeyGetInterpolation(1), kKFCurveInterpolationConstant);
    // A key in front of the others gets index 0 and moves them up by one, which is why value 1 is
    // found at index 1 next.
    EXPECT_EQ(Add(curve, -1.0, 0.0f, kKFCurveInterpolationLinear), 0);
    EXPECT_EQ(curve.KeyGetValue(1), 1.0f);
}

TEST_F(KFCurveEditTest, AppendsAndSetsRefuseTimesThatBreakTheOrder) {
    KFCurve curve;
    ASSERT_EQ(curve.KeyAppendFast(S(0.0), 1.0f), 0);
    ASSERT_EQ(curve.KeyAppendFast(S(1.0), 2.0f), 1);
    ASSERT_EQ(curve.KeyAppendFast(S(2.0), 3.0f), 2);
    // A time equal to the last key's is refused too: the order is strict.
    EXPECT_EQ(curve.KeyAppendFast(S(2.0), 9.0f), -1);
    EXPECT_EQ(curve.KeyAppendFromCurve(S(1.5), &curve, 0), -1);
    EXPECT_EQ(curve.KeyGetCount(), 3);
    // A new time must lie strictly between the neighbours' times, and an index equal to the count
    // appends. The rows build on each other: index 1 first fails at its neighbours' times 2 s and
    // 0 s, then moves to 1.5 s; index 3 fails at 2 s and appends at 2.5 s. After that there are
    // four keys, so index 5 would leave a gap and is refused.
    const struct {
        int index;
        double time;
        bool ok;
    } kCases[] = {{1, 2.0, false}, {1, 0.0, false}, {1, 1.5, true}, {3, 2.0, false},
                  {3, 2.5, true},  {5, 9.0, false}, {-1, -1.0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(curve.KeySet(c.index, MakeKey(S(c.time), 7.0f, kKFCurveInterpolationLinear)), c.ok);
    }
    EXPECT_EQ(curve.KeyGetCount(), 4);
    EXPECT_EQ(curve.KeyGetTime(1), S(1.5));
    EXPECT_EQ(curve.KeyGetValue(3), 7.0f);
}

TEST_F(KFCurveEditTest, RemovingARangeInsideABlockNotifiesOnce) {
    std::vector<KFCurveChangeRecord> changes;  // outlives the curve, whose destruction notifies
    KFCurve curve;
    for (int i = 0; i < 10; ++i) Add(curve, i, static_cast<float>(i), kKFCurveInterpolationConstant);
    curve.CallbackAdd(Record, &changes);
    // Changes made between KeyModifyBegin and KeyModifyEnd are held back and reported together, so
    // the removal of three keys arrives as one record covering 2 to 4.
    curve.KeyModifyBegin();
    ASSERT_TRUE(curve.KeyRemove(2, 4));
    curve.KeyModifyEnd();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].mFlags, 0x1010u);
    EXPECT_EQ(changes[0].mFirst, 2);
    EXPECT_EQ(changes[0].mLast, 4);
    ASSERT_EQ(curve.KeyGetCount(), 7);
    EXPECT_EQ(curve.KeyGetValue(2), 5.0f);
    EXPECT_TRUE(curve.KeyRemove(4, 3));  // start after end removes nothing
    // The end index is inclusive. With seven keys the last valid one is 6, so 7 is refused and
    // nothing is removed.
    EXPECT_FALSE(curve.KeyRemove(0, 7));
    EXPECT_EQ(curve.KeyGetCount(), 7);
}

// Ranges over five blocks of keys (0-63, ..., 256-299): inside one block,
// across one boundary, and over whole blocks, which go back to the pool.
TEST_F(KFCurveEditTest, RemovingLongRangesGivesWholeBlocksBack) {
    constexpr int kKeys = 300;
    // Read before a curve is filled, so it holds the default record's references that do not come
    // from keys.
    const int defaultBase = KFCurveGetDefaultKeyAttr()->mRefCount;
    const struct {
        int start, end;
    } kCases[] = {{2, 4}, {60, 70}, {64, 127}, {63, 128}, {10, 200}, {0, 250}, {100, 299}, {1, 298}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.start << ".." << c.end);
        KFCurve curve;
        std::vector<int> model;
        for (int i = 0; i < kKeys; ++i) {
            ASSERT_EQ(Add(curve, i, static_cast<float>(i), kKFCurveInterpolationLinear), i);
            model.push_back(i);
        }
        // Taken with all 300 keys in place; the drop after the removal shows how many blocks were
        // freed.
        const int64_t bytes = KFCurveGetKeyBlockBytes();
        ASSERT_TRUE(curve.KeyRemove(c.start, c.end));
        // The model repeats the edit on plain integers. `end` is inclusive while erase wants one
        // past the last, hence the + 1.
        model.erase(model.begin() + c.start, model.begin() + c.end + 1);
        // Counts the blocks strictly between the one holding `start` and the one holding `end`.
        // For 10..200 the blocks are 0 and 3, so 2 are given back. For 60..70 they are neighbours,
        // so none. For 64..127 both ends lie in block 1 and the result is -1, raised to 0: that
        // block is not given back even though its whole contents were removed.
        int inner = c.end / kKFCurveKeyBlockCount - c.start / kKFCurveKeyBlockCount - 1;
        if (inner < 0) inner = 0;
        EXPECT_EQ(bytes - KFCurveGetKeyBlockBytes(), inner * static_cast<int64_t>(kKFCurveKeyBlockBytes));
        ASSERT_EQ(curve.KeyGetCount(), static_cast<int>(model.size()));
        for (int i = 0; i < curve.KeyGetCount(); ++i) {
            ASSERT_EQ(curve.KeyGetTime(i), S(model[static_cast<size_t>(i)])) << "key " << i;
            ASSERT_EQ(curve.KeyGetValue(i), static_cast<float>(model[static_cast<size_t>(i)])) << "key " << i;
        }
        ExpectSound({&curve}, defaultBase);
        // A key put in front moves every later one up across the blocks.
        ASSERT_EQ(Add(curve, -1.0, -1.0f, kKFCurveInterpolationLinear), 0);
        // The new key has time and value -1, so the model stays equal to the values in the curve.
        model.insert(model.begin(), -1);
        for (int i = 0; i < curve.KeyGetCount(); ++i)
            ASSERT_EQ(curve.KeyGetValue(i), static_cast<float>(model[static_cast<size_t>(i)])) << "key " << i;
        ExpectSound({&curve}, defaultBase);
    }
}

// A key's left slope is stored in the key before it. Removing keys 2 to 4 takes away the key that
// held the left slope of key 5, so the slope must be carried over to key 1, which now comes before
// it.
TEST_F(KFCurveEditTest, RemovingKeysKeepsTheLeftTangentOfTheKeyAfter) {
    KFCurve curve;
    for (int i = 0; i < 10; ++i)
        Add(curve, i, static_cast<float>(i % 3), kKFCurveInterpolationCubic, kKFCurveTangentUser, 0.5f * i, -0.25f * i);
    const float left = curve.KeyGetLeftDerivative(5);
    ASSERT_TRUE(curve.KeyRemove(2, 4));
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(2), left);
    const float next = curve.KeyGetLeftDerivative(3);
    // The same rule for the removal of a single key, which has its own call.
    ASSERT_TRUE(curve.KeyRemove(2));
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(2), next);
}

// Covers both calls that can empty a curve. The value kept is that of the first key: 4, not the 6
// of the second.
TEST_F(KFCurveEditTest, RemovingEveryKeyKeepsTheFirstValueAsDefault) {
    for (bool one : {false, true}) {
        SCOPED_TRACE(one);
        KFCurve curve;
        Add(curve, 0.0, 4.0f, kKFCurveInterpolationLinear);
        if (!one) Add(curve, 1.0, 6.0f, kKFCurveInterpolationLinear);
        ASSERT_TRUE(one ? curve.KeyRemove(0) : curve.KeyRemove(0, 1));
        EXPECT_EQ(curve.KeyGetCount(), 0);
        EXPECT_EQ(curve.GetValue(), 4.0f);
        EXPECT_EQ(curve.Evaluate(S(0.5)), 4.0f);
        EXPECT_TRUE(curve.IsKeyBufferConsistent());
    }
    KFCurve curve;
    // On a curve without keys both removals report false, because there is nothing to remove.
    EXPECT_FALSE(curve.KeyRemove(0, 0));
    EXPECT_FALSE(curve.KeyRemoveTimeRange(S(0), S(1)));
}

TEST_F(KFCurveEditTest, RemovingATimeRangeHonoursInclusion) {
    for (bool inclusive : {true, false}) {
        SCOPED_TRACE(inclusive);
        KFCurve curve;
        for (int i = 0; i < 6; ++i) Add(curve, i, 0.0f, kKFCurveInterpolationLinear);
        ASSERT_TRUE(curve.KeyRemoveTimeRange(S(1.0), S(4.0), inclusive));
        // Six keys lie at 0 to 5 s. With the ends included 1, 2, 3 and 4 go and two are left;
        // without them just 2 and 3 go and four are left.
        EXPECT_EQ(curve.KeyGetCount(), inclusive ? 2 : 4);
    }
}

TEST_F(KFCurveEditTest, MovingOntoANeighbourKeepsTheMinimumSpacing) {
    KFCurve curve;
    for (int i = 0; i < 4; ++i) Add(curve, i, static_cast<float>(i), kKFCurveInterpolationLinear);
    EXPECT_EQ(curve.KeyMove(1, S(1.5)), 1);  // free room: the time alone changes
    EXPECT_EQ(curve.KeyGetTime(1), S(1.5));
    // A key is already at 2 s, so the moved key lands a fixed 461861 ticks after it. The index
    // changes too, which is why the returned one is used from here on.
    const int moved = curve.KeyMove(0, S(2.0));
    EXPECT_EQ(curve.KeyGetTime(moved).Get(), S(2.0).Get() + 461861);
    EXPECT_EQ(curve.KeyGetValue(moved), 0.0f);
    // A key already at the first step moves it one step further.
    const KFCurveKey near = MakeKey(FbxTime(S(3.0).Get() + 461861), 9.0f, kKFCurveInterpolationLinear);
    // Occupies the first free step after 3 s beforehand, so the next move has to try the step
    // after that.
    ASSERT_GE(curve.KeyAdd(near.mTime, near), 0);
    const int again = curve.KeyMove(0, S(3.0));
    EXPECT_EQ(curve.KeyGetTime(again).Get(), S(3.0).Get() + 2 * 461861);
    // An index outside the keys gives -1 and moves nothing.
    EXPECT_EQ(curve.KeyMove(9, S(1.0)), -1);
    for (int i = 1; i < curve.KeyGetCount(); ++i) EXPECT_LT(curve.KeyGetTime(i - 1), curve.KeyGetTime(i));
}

TEST_F(KFCurveEditTest, InsertingIntoALinearSegmentKeepsEveryValue) {
    KFCurve curve;
    Add(curve, 0.0, 1.0f, kKFCurveInterpolationLinear);
    Add(curve, 2.0, 5.0f, kKFCurveInterpolationLinear);
    Add(curve, 3.0, -1.0f, kKFCurveInterpolationLinear);
    std::vector<float> before;
    // Samples the whole range from 0 to 3 s before the edit, to compare with the same samples
    // afterwards.
    for (int i = 0; i <= 100; ++i) before.push_back(curve.Evaluate(S(0.03 * i)));
    // The new key has to take the value the line has there: 1 + (5 - 1) x 0.7 / 2 = 2.4.
    EXPECT_EQ(curve.KeyInsert(S(0.7)), 1);
    EXPECT_EQ(curve.KeyInsert(S(2.0)), 2);  // a key is already there
    ASSERT_EQ(curve.KeyGetCount(), 4);
    EXPECT_EQ(curve.KeyGetInterpolation(1), kKFCurveInterpolationLinear);
    for (int i = 0; i <= 100; ++i) EXPECT_NEAR(curve.Evaluate(S(0.03 * i)), before[i], 1e-5f) << i;
}

TEST_F(KFCurveEditTest, SplittingAWeightedSegmentKeepsItsShape) {
    KFCurve curve;
    // The segment from 0 to 1 s gets unequal weights, 0.6 at its start and 0.2 at its end, so a
    // split that ignored the weights would visibly change the shape.
    const KFCurveKey a = MakeKey(S(0.0), 0.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 4.0f, -2.0f,
                                 kKFCurveWeightedAll, 0.6f, 0.2f);
    const KFCurveKey b = MakeKey(S(1.0), 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 1.0f, 1.0f);
    curve.KeyAdd(a.mTime, a);
    curve.KeyAdd(b.mTime, b);
    std::vector<float> before;
    for (int i = 0; i <= 50; ++i) before.push_back(curve.Evaluate(S(0.02 * i)));
    const int index = curve.KeyInsertAt(nullptr, kKFCurveInterpolationCubic, kKFCurveTangentUser, 0x400000, true,
                                        S(0.35));
    ASSERT_EQ(index, 1);
    // Both halves must still be weighted at their outer ends. The old second key now has index 2.
    EXPECT_TRUE(curve.KeyIsRightWeighted(0));
    EXPECT_TRUE(curve.KeyIsLeftWeighted(2));
    // The tolerance is wider than for a Linear split, so a small difference in a weighted segment
    // is accepted.
    for (int i = 0; i <= 50; ++i) EXPECT_NEAR(curve.Evaluate(S(0.02 * i)), before[i], 2e-3f) << i;
}

// A TCB key has no slopes of its own; they follow from its numbers and the neighbouring keys. A
// new neighbour would change them, so the insertion must fit the numbers anew to keep the old
// slopes.
TEST_F(KFCurveEditTest, TcbNeighboursAreRefittedToTheirSlopes) {
    KFCurve curve;
    const float values[] = {0.0f, 1.0f, 3.0f, 2.0f, 2.5f};
    for (int i = 0; i < 5; ++i) {
        KFCurveKey key;
        std::memset(static_cast<void*>(&key), 0, sizeof(key));
        key.SetTcb(S(i), values[i], 0.2f, 0.1f * i, -0.1f);
        curve.KeyAdd(key.mTime, key);
    }
    for (double t : {0.5, 2.4, 3.7}) {
        SCOPED_TRACE(t);
        // KeyFind gives a fractional index for a time between two keys. Rounded up it is the index
        // of the key after, which is also the index the new key will get.
        const int after = static_cast<int>(std::ceil(curve.KeyFind(S(t))));
        const float leftBefore = curve.KeyGetLeftDerivative(after - 1);
        const float rightBefore = curve.KeyGetRightDerivative(after - 1);
        const float leftAfter = curve.KeyGetLeftDerivative(after);
        const float rightAfter = curve.KeyGetRightDerivative(after);
        // The slope of the old curve at the spot, taken before the insertion; the new key must
        // show it on both sides.
        const float slope = curve.EvaluateLeftDerivative(S(t));
        ASSERT_EQ(curve.KeyInsert(S(t)), after);
        EXPECT_NEAR(curve.KeyGetLeftDerivative(after - 1), leftBefore, 1e-4f);
        EXPECT_NEAR(curve.KeyGetRightDerivative(after - 1), rightBefore, 1e-4f);
        // The key that had index `after` has moved up by one.
        EXPECT_NEAR(curve.KeyGetLeftDerivative(after + 1), leftAfter, 1e-4f);
        EXPECT_NEAR(curve.KeyGetRightDerivative(after + 1), rightAfter, 1e-4f);
        EXPECT_NEAR(curve.KeyGetLeftDerivative(after), slope, 1e-4f);
        EXPECT_NEAR(curve.KeyGetRightDerivative(after), slope, 1e-4f);
    }
}

TEST_F(KFCurveEditTest, TcbRefitBetweenEqualChordsKeepsUnequalSlopes) {
    KFCurve curve;
    for (int i = 0; i < 3; ++i) {
        KFCurveKey key;
        std::memset(static_cast<void*>(&key), 0, sizeof(key));
        key.SetTcb(S(i), static_cast<float>(i), 0.0f, i == 1 ? 0.5f : 0.0f, i == 1 ? 0.5f : 0.0f);
        curve.KeyAdd(key.mTime, key);
    }
    // With chords of slope 1 and both numbers at 0.5, the left slope is 0.5 x 1.5 / 2 + 1.5 x 0.5
    // / 2 = 0.75 and the right slope is 1.5 x 1.5 / 2 + 0.5 x 0.5 / 2 = 1.25.
    ASSERT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 0.75f);
    ASSERT_FLOAT_EQ(curve.KeyGetRightDerivative(1), 1.25f);
    // Updating the existing key refits it with both chords at slope 1.
    ASSERT_EQ(curve.KeyInsertAt(nullptr, kKFCurveInterpolationCubic, kKFCurveTangentTcb, 0, false, S(1.0)), 1);
    EXPECT_NEAR(curve.KeyGetLeftDerivative(1), 0.75f, 1e-5f);
    EXPECT_NEAR(curve.KeyGetRightDerivative(1), 1.25f, 1e-5f);
}

TEST_F(KFCurveEditTest, ScalingValuesOfAnEmptyCurveScalesTheDefault) {
    KFCurve curve;
    curve.SetValue(3.0f);
    // The first argument limits the edit to selected keys. With false the default value is scaled
    // too, 3 to 6; with true an empty curve has nothing selected and the default stays 6.
    curve.KeyScaleValue(false, 2.0f);
    EXPECT_EQ(curve.GetValue(), 6.0f);
    curve.KeyScaleValue(true, 2.0f);
    EXPECT_EQ(curve.GetValue(), 6.0f);
    Add(curve, 0.0, 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 2.0f, 3.0f);
    Add(curve, 1.0, 2.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 2.0f, 3.0f);
    curve.KeySetSelected(1, true);
    // Key 1 alone is selected, so its value goes from 2 to 4 and its right slope from 2 to 4,
    // while key 0 keeps its value.
    curve.KeyScaleValueAndTangent(true, 2.0f);
    EXPECT_EQ(curve.KeyGetValue(0), 1.0f);
    EXPECT_EQ(curve.KeyGetValue(1), 4.0f);
    EXPECT_EQ(curve.KeyGetDataFloat(1, 0), 4.0f);
    curve.KeySetValueAll(false, 0.5f);
    EXPECT_EQ(curve.KeyGetValue(0), 0.5f);
}

TEST_F(KFCurveEditTest, AdjustedWeightOnASharedRecordLeavesTheOtherKey) {
    KFCurve curve;
    Add(curve, 0.0, 0.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 1.0f, 1.0f);
    // Adding a key from a curve shares the source key's record and does not copy it.
    ASSERT_EQ(curve.KeyAddFromCurve(S(1.0), &curve, 0), 1);
    Add(curve, 2.0, 0.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser);
    ASSERT_EQ(curve.KeyGetAttr(0), curve.KeyGetAttr(1));
    curve.KeySetRightWeight(1, 0.005f, true);
    EXPECT_NE(curve.KeyGetAttr(0), curve.KeyGetAttr(1));
    // Key 0 must keep its slope and its unweighted state; a write into the shared record would
    // have changed both.
    EXPECT_FALSE(curve.KeyIsRightWeighted(0));
    EXPECT_EQ(curve.KeyGetDataFloat(0, 0), 1.0f);
    EXPECT_TRUE(curve.KeyIsRightWeighted(1));
    // 0.005 x 9999 = 49.995 is cut to 49, so the stored weight is slightly smaller than the one
    // asked for.
    EXPECT_FLOAT_EQ(curve.KeyGetRightWeight(1), 49.0f / 9999.0f);
    // The adjustment makes up for the cut weight by raising the slope: slope times weight stays 1
    // x 0.005, so the slope becomes 0.005 x 9999 / 49, about 1.02.
    EXPECT_FLOAT_EQ(curve.KeyGetDataFloat(1, 0), 0.005f * 9999.0f / 49.0f);
}

TEST_F(KFCurveEditTest, CopiesShareRecordsAndSelfCopyCountsNothingTwice) {
    const int defaultBase = KFCurveGetDefaultKeyAttr()->mRefCount;
    KFCurve source;
    // Distinct slopes: equal neighbours would be merged at the end of the copy.
    for (int i = 0; i < 100; ++i)
        Add(source, i, static_cast<float>(i), kKFCurveInterpolationCubic, kKFCurveTangentUser, 0.01f * i, 2.0f);
    source.SetPostExtrapolation(kKFCurveExtrapolationRepetition);
    const KFCurveKeyAttr* shared = source.KeyGetAttr(50);
    const int sharedCount = shared->mRefCount;
    KFCurve copy;
    ASSERT_TRUE(copy.CopyFrom(&source, true));
    EXPECT_EQ(copy.KeyGetCount(), 100);
    EXPECT_EQ(copy.KeyGetAttr(50), shared);
    // Each key of the copy adds one reference to the record of its source key, so the count
    // doubles.
    EXPECT_EQ(shared->mRefCount, 2 * sharedCount);
    EXPECT_EQ(copy.GetPostExtrapolation(), kKFCurveExtrapolationRepetition);
    // Copying a curve onto itself must neither drop the keys first nor count their records again.
    ASSERT_TRUE(copy.CopyFrom(&copy, true));
    EXPECT_EQ(copy.KeyGetCount(), 100);
    EXPECT_EQ(shared->mRefCount, 2 * sharedCount);
    KFCurve* clone = source.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->KeyGetCount(), 100);
    KFCurveDestroy(clone);
    clone = source.Clone(S(1.0), S(2.0));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->KeyGetCount(), 0);
    KFCurveDestroy(clone);
    // Both clones are destroyed, so their references must be given back and just the source and
    // the first copy remain.
    EXPECT_EQ(shared->mRefCount, 2 * sharedCount);
    ExpectSound({&source, &copy}, defaultBase);
}

TEST_F(KFCurveEditTest, KeyBlockSetRestoresSharing) {
    KFCurve source;
    for (int i = 0; i < 70; ++i)
        Add(source, i, 1.0f, kKFCurveInterpolationCubic, i < 40 ? kKFCurveTangentUser : kKFCurveTangentAuto);
    // Two full blocks of 64 entries, although just 70 are used; the rest stays zeroed.
    std::vector<KFCurveKeyEntry> entries(128);
    std::memset(static_cast<void*>(entries.data()), 0, entries.size() * sizeof(KFCurveKeyEntry));
    // Gives each key a separate record, even where the contents are equal, so sharing seen later
    // was made by KeyBlockSet.
    KFCurveKeyAttr distinct[70];
    for (int i = 0; i < 70; ++i) {
        // Assigning through the shape base copies the contents without the reference count, which
        // is set by hand next.
        static_cast<KFCurveKeyShape&>(distinct[i]) = *source.KeyGetAttr(i);
        distinct[i].mRefCount = 1;
        entries[i].mTime = source.KeyGetTime(i);
        entries[i].mValue = 1.0f;
        entries[i].mAttr = &distinct[i];
    }
    // KeyBlockSet takes one pointer per block, so the second points 64 entries in and holds keys
    // 64 to 69.
    const KFCurveKeyEntry* blocks[2] = {entries.data(), entries.data() + 64};
    KFCurve curve;
    ASSERT_EQ(curve.KeyBlockSet(blocks, 70), 70);
    // Equal neighbours end up on one record: keys 0 to 39 share one with a count of 40. The Auto
    // keys from 40 on have the contents of the default record and use that one.
    EXPECT_EQ(curve.KeyGetAttr(0), curve.KeyGetAttr(39));
    EXPECT_NE(curve.KeyGetAttr(39), curve.KeyGetAttr(40));
    EXPECT_EQ(curve.KeyGetAttr(40), KFCurveGetDefaultKeyAttr());
    EXPECT_EQ(curve.KeyGetAttr(0)->mRefCount, 40);
    EXPECT_EQ(curve.KeyGetTime(65), source.KeyGetTime(65));
}

TEST_F(KFCurveEditTest, ReplaceSwapsTheSpanForTheSourceKeys) {
    KFCurve curve, source;
    for (int i = 0; i < 6; ++i) Add(curve, i, 10.0f, kKFCurveInterpolationLinear);
    for (int i = 0; i < 3; ++i) Add(source, 0.5 * i, static_cast<float>(i), kKFCurveInterpolationLinear);
    // The unbounded ends take in the whole source. Its keys at 0, 0.5 and 1 s are moved by 2 s, so
    // two old keys go and three come: 6 - 2 + 3 = 7.
    ASSERT_TRUE(curve.Replace(&source, kKFCurveUnboundedStart, kKFCurveUnboundedStop, false, false, S(2.0)));
    // Keys at 2, 2.5 and 3 s replace those at 2 and 3 s.
    ASSERT_EQ(curve.KeyGetCount(), 7);
    EXPECT_EQ(curve.KeyGetTime(3), S(2.5));
    EXPECT_EQ(curve.KeyGetValue(2), 0.0f);
    EXPECT_EQ(curve.KeyGetValue(4), 2.0f);
    // A curve cannot be the source of its own replacement.
    EXPECT_FALSE(curve.Replace(&curve, S(0), S(1)));

    KFCurve offset;
    for (int i = 0; i < 6; ++i) Add(offset, i, 10.0f, kKFCurveInterpolationLinear);
    ASSERT_TRUE(offset.ReplaceWithOffset(&source, kKFCurveUnboundedStart, kKFCurveUnboundedStop, 5.0f, true, 1.0f,
                                         false, false, false, S(2.0)));
    // The source values 0, 1 and 2 become 5 - 0, 5 - 1 and 5 - 2.
    EXPECT_EQ(offset.KeyGetValue(2), 5.0f);  // mirrored about the offset
    EXPECT_EQ(offset.KeyGetValue(4), 3.0f);
    EXPECT_EQ(offset.KeyGetValue(6), 11.0f);  // after the span: plus the second offset
    EXPECT_EQ(offset.KeyGetValue(0), 10.0f);

    KFCurve scaled;
    KFCurve single;
    Add(single, 1.0, 4.0f, kKFCurveInterpolationLinear);
    // The factor runs linearly from 1 at the start of the span to 3 at its end, so it is 2
    // halfway.
    ASSERT_TRUE(scaled.ReplaceScaled(&source, kKFCurveUnboundedStart, kKFCurveUnboundedStop, 1.0f, 3.0f));
    EXPECT_EQ(scaled.KeyGetValue(1), 2.0f);   // 1 x (1 + 3) / 2
    EXPECT_EQ(scaled.KeyGetValue(2), 6.0f);   // 2 x 3
    ASSERT_TRUE(scaled.ReplaceScaled(&single, S(1.0), S(1.0), 2.0f, 3.0f, true));  // a one-instant span
    // A span of one instant has no length to spread the factors over; the start factor is used, 4
    // x 2 = 8.
    EXPECT_EQ(scaled.Evaluate(S(1.0)), 8.0f);
}

TEST_F(KFCurveEditTest, ReplaceByAnEmptySourceCanKeepTheEnds) {
    KFCurve curve, empty;
    empty.SetValue(-2.0f);
    for (int i = 0; i < 6; ++i) Add(curve, i, 10.0f, kKFCurveInterpolationLinear);
    // An empty source stands for its default value, here -2, over the span from 1.5 s to 3.5 s.
    ASSERT_TRUE(curve.Replace(&empty, S(1.5), S(3.5), true, true));
    EXPECT_EQ(curve.Evaluate(S(2.5)), -2.0f);
    EXPECT_EQ(curve.Evaluate(S(0.5)), 10.0f);
    EXPECT_EQ(curve.Evaluate(S(4.5)), 10.0f);
    // One tick before the span the old value still holds. Without a key kept at the edge, the
    // Linear segment from the key at 1 s would already slope down towards -2.
    EXPECT_NEAR(curve.Evaluate(S(1.5).Subtract(FbxTime(1))), 10.0f, 1e-3f);
}

TEST_F(KFCurveEditTest, MergeAppendsOrInterleavesTheSource) {
    KFCurve curve, source;
    for (int i = 0; i < 3; ++i) Add(curve, i, 1.0f, kKFCurveInterpolationLinear);
    for (int i = 0; i < 3; ++i) Add(source, i, 2.0f, kKFCurveInterpolationLinear);
    // The second argument is the time at which the source's first key lands. 5 s is after the last
    // key, so the source is appended.
    ASSERT_TRUE(curve.KeyMergeCurve(&source, S(5.0)));
    EXPECT_EQ(curve.KeyGetCount(), 6);
    EXPECT_EQ(curve.KeyGetTime(3), S(5.0));
    // The source lands at 0.5, 1.5 and 2.5 s, between existing keys. No times coincide, so all
    // three are added.
    ASSERT_TRUE(curve.KeyMergeCurve(&source, S(0.5)));
    EXPECT_EQ(curve.KeyGetCount(), 9);
    EXPECT_EQ(curve.KeyGetValue(1), 2.0f);
    EXPECT_FALSE(curve.KeyMergeCurve(&curve, S(9.0)));
}

TEST_F(KFCurveEditTest, OffsettingMovesEveryKey) {
    KFCurve curve;
    for (int i = 0; i < 5; ++i) Add(curve, i, static_cast<float>(i), kKFCurveInterpolationLinear);
    ASSERT_TRUE(curve.KeyOffset(false, S(0.5), 1.0f));
    for (int i = 0; i < 5; ++i) {
        // Each key moves onto the half second in between, and no key may be pushed aside by a
        // neighbour that is still to be moved.
        EXPECT_EQ(curve.KeyGetTime(i), S(i + 0.5));
        EXPECT_EQ(curve.KeyGetValue(i), i + 1.0f);
    }
    curve.KeySetSelected(2, true);
    // The selected key goes from 2.5 s to 1.5 s, where key 1 already is.
    ASSERT_TRUE(curve.KeyOffset(true, S(-1.0), 0.0f));  // onto key 1's time: lands just after it
    EXPECT_EQ(curve.KeyGetTime(2).Get(), S(1.5).Get() + 461861);
}

// Runs 3000 mixed edits on two curves that share records, and recounts everything after each one.
// The calls' results are ignored, because refused edits must leave the curves sound too.
TEST_F(KFCurveEditTest, RandomEditsKeepKeysSortedAndRecordsCounted) {
    testing::CountingAllocator alloc;
    KFCurveEngineRelease();  // the fixture's start: this test wants its own
    // Makes sure no other start keeps the engine alive; otherwise the live count at the end could
    // not come back to zero.
    ASSERT_EQ(KFCurveEngineGetStartCount(), 0);
    ASSERT_TRUE(KFCurveEngineInit());
    const int defaultBase = KFCurveGetDefaultKeyAttr()->mRefCount;
    KFCurve* a = KFCurveCreate();
    KFCurve* b = KFCurveCreate();
    ASSERT_TRUE(a && b);
    // The fixed seed makes each run do the same edits, so the step number in a failure message can
    // be found again.
    std::mt19937 random(99);
    // Gives 0 for an empty range, so index 0 is also tried on a curve without keys.
    auto pick = [&](int n) { return n > 0 ? static_cast<int>(random() % static_cast<unsigned>(n)) : 0; };
    auto someTime = [&]() {
        // A coarse grid so that times collide, with a few ticks off now and then.
        FbxTime t = FbxTime(static_cast<int64_t>(pick(200)) * (kSecond / 20));
        // One time in four up to 499999 ticks are added, a little more than the 461861 ticks that
        // a moved key keeps from its neighbour.
        return pick(4) == 0 ? FbxTime(t.Get() + pick(500000)) : t;
    };
    const uint32_t kModes[] = {kKFCurveTangentAuto, kKFCurveTangentUser, kKFCurveTangentTcb,
                               kKFCurveTangentAutoBreak | kKFCurveGenericClamp};
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        KFCurve& curve = pick(3) == 0 ? *b : *a;
        const bool block = pick(5) == 0;
        if (block) curve.KeyModifyBegin();
        const int count = curve.KeyGetCount();
        switch (pick(12)) {
            case 0: {
                // Shifting 2 by 0, 1 or 2 gives 2, 4 or 8: Constant, Linear or Cubic.
                const uint32_t interpolation = 2u << pick(3);
                const KFCurveKey key = MakeKey(someTime(), static_cast<float>(pick(9)), interpolation,
                                               kModes[pick(4)], 0.5f, -0.5f,
                                               pick(2) ? kKFCurveWeightedAll : 0u, 0.4f, 0.3f);
                curve.KeyAdd(key.mTime, key);
                break;
            }
            case 1: curve.KeyAdd(someTime()); break;
            case 2: curve.KeyInsert(someTime()); break;
            // The index runs from -1 to the last key, so an invalid one is tried as well.
            case 3: curve.KeyRemove(pick(count + 1) - 1); break;
            case 4: {
                const int first = pick(count);
                // The end may lie past the last key, which must be refused without harm.
                curve.KeyRemove(first, first + pick(5));
                break;
            }
            case 5: curve.KeyMove(pick(count), someTime()); break;
            // Goes from a to b whichever curve was picked, so records come to be shared between
            // the two. That is why the recount below takes both curves.
            case 6: b->KeyAddFromCurve(someTime(), a, pick(a->KeyGetCount())); break;
            case 7: curve.KeySetTangentMode(pick(count), kModes[pick(4)]); break;
            case 8: curve.KeySetRightWeight(pick(count), 0.02f * pick(50), pick(2) == 0); break;
            case 9: pick(2) ? curve.KeySelectAll() : curve.KeyUnselectAll(); break;
            // The shift binds tighter than the mask, so this gives 0 to 4 times 0x100000, all of
            // which pass the mask.
            case 10: curve.KeyInsertAt(nullptr, kKFCurveInterpolationCubic, kModes[pick(4)],
                                       static_cast<uint32_t>(pick(5)) << 20 & 0x700000u, pick(2) == 0, someTime());
                break;
            // The two times are drawn independently, so the range can also be reversed.
            default: curve.KeyRemoveTimeRange(someTime(), someTime(), pick(2) == 0); break;
        }
        if (block) curve.KeyModifyEnd();
        ExpectSound({a, b}, defaultBase);
        // Stops at the first unsound step; later steps would just bury the cause.
        if (::testing::Test::HasFatalFailure()) break;
    }
    // Giving back spare space must not touch keys or references.
    a->KeyShrink();
    b->KeyShrink();
    ExpectSound({a, b}, defaultBase);
    // The curves go before the engine, and the engine before the live count is read: pooled memory
    // would otherwise still be counted.
    KFCurveDestroy(a);
    KFCurveDestroy(b);
    EXPECT_EQ(KFCurveGetKeyAttrCount(), 0);
    EXPECT_EQ(KFCurveGetDefaultKeyAttr()->mRefCount, defaultBase);
    KFCurveEngineRelease();
    EXPECT_EQ(alloc.Live(), 0);
    ASSERT_TRUE(KFCurveEngineInit());  // for the fixture's release
}

TEST_F(KFCurveEditTest, FailedAllocationsLeaveTheCurveSound) {
    // Without the engine's pools every block and record goes straight back,
    // so the live count shows any leak at once.
    KFCurveEngineRelease();
    // Read after the release, with no curve alive: the default record is also there without the
    // engine.
    const int defaultBase = KFCurveGetDefaultKeyAttr()->mRefCount;
    testing::CountingAllocator alloc;
    // Fails the n-th allocation, with n growing by one each round, so one allocation after another
    // gets its turn to fail.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        KFCurve source;
        for (int i = 0; i < 80; ++i) Add(source, i, static_cast<float>(i), kKFCurveInterpolationCubic,
                                         kKFCurveTangentUser, 0.1f * i, 0.0f);
        // Taken after the source is built, so its memory belongs to the base and just what the
        // edits leave behind can differ.
        const long live = alloc.Live();
        alloc.FailAt(n);
        {
            KFCurve curve;
            // 70 keys need a second block, so the failures also hit the growth from one block to
            // the next.
            for (int i = 0; i < 70; ++i) {
                const int count = curve.KeyGetCount();
                const int index = Add(curve, 0.5 * i, 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser,
                                      0.1f * i, 0.0f);
                // A failed add must leave the count as it was, with no half-added key.
                EXPECT_EQ(curve.KeyGetCount(), index < 0 ? count : count + 1);
            }
            curve.KeyInsert(S(3.25));
            curve.KeySetTangentMode(3, kKFCurveTangentAuto);
            curve.KeySetTangentModeAll(false, kKFCurveTangentAuto);
            curve.KeySetInterpolationAll(false, kKFCurveInterpolationLinear);
            curve.CopyFrom(&source, true);
            // Both curves are passed because the copy may share the source's records, even when it
            // stopped partway.
            ExpectSound({&curve, &source}, defaultBase);
        }
        // Asked before the allocator is disarmed by FailAt(0).
        const bool injected = alloc.Injected();
        alloc.FailAt(0);
        ExpectSound({&source}, defaultBase);
        // The edited curve is gone at this point, so a higher count is a leak and a lower one a
        // block released twice.
        EXPECT_EQ(alloc.Live(), live);
        // A round in which no failure was injected has got through all its allocations, so larger
        // numbers would test nothing new.
        if (!injected || ::testing::Test::HasFailure()) break;
    }
    ASSERT_TRUE(KFCurveEngineInit());  // for the fixture's release
}

TEST_F(KFCurveEditTest, InterpolationForAllKeysKeepsTheirSlopes) {
    std::vector<KFCurveChangeRecord> changes;
    KFCurve curve;
    // Linear chords of slope 1 and 2; the keys carry User+Break so that a
    // Cubic key keeps both slopes it is given.
    Add(curve, 0.0, 0.0f, kKFCurveInterpolationLinear, kKFCurveTangentUserBreak, 7.0f, 9.0f);
    Add(curve, 1.0, 1.0f, kKFCurveInterpolationLinear, kKFCurveTangentUserBreak, 7.0f, 9.0f);
    Add(curve, 2.0, 3.0f, kKFCurveInterpolationLinear, kKFCurveTangentUserBreak, 7.0f, 9.0f);
    curve.KeySetTags(0, kKFCurveTangeantShowRight);
    curve.KeySetTags(2, kKFCurveTangeantShowLeft);
    curve.CallbackAdd(Record, &changes);
    ASSERT_TRUE(curve.KeySetInterpolationAll(false, kKFCurveInterpolationCubic));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].mFlags, 0x8010u);
    // Word 0 is the key's right slope and word 1 the next key's left slope, so both take the slope
    // of the chord that follows: (1 - 0) / 1 = 1 and (3 - 1) / 1 = 2. No chord follows the last
    // key, which gets 0.
    const struct {
        int key;
        float word0, word1;
    } kWords[] = {{0, 1.0f, 1.0f}, {1, 2.0f, 2.0f}, {2, 0.0f, 0.0f}};
    for (const auto& c : kWords) {
        SCOPED_TRACE(c.key);
        // An exact comparison, so the tags set on keys 0 and 2 must be gone.
        EXPECT_EQ(curve.KeyGetFlags(c.key), kKFCurveInterpolationCubic | kKFCurveTangentUserBreak);
        EXPECT_EQ(curve.KeyGetDataFloat(c.key, 0), c.word0);
        EXPECT_EQ(curve.KeyGetDataFloat(c.key, 1), c.word1);
        EXPECT_EQ(curve.KeyGetDataValue(c.key, 2), 3333.0f / 9999.0f);
        EXPECT_EQ(curve.KeyGetDataValue(c.key, 5), 0.0f);
    }
    // A Cubic segment whose end slopes equal its chord is that chord, so halfway points stay 0.5
    // and 2.
    EXPECT_FLOAT_EQ(curve.Evaluate(S(0.5)), 0.5f);
    EXPECT_FLOAT_EQ(curve.Evaluate(S(1.5)), 2.0f);
    // A second call finds nothing to change and notifies nothing.
    EXPECT_TRUE(curve.KeySetInterpolationAll(false, kKFCurveInterpolationCubic));
    EXPECT_EQ(changes.size(), 1u);
    curve.CallbackRemove(Record, &changes);
}

// With the first argument true just the selected key changes, and it must leave the record it
// shared with its neighbours.
TEST_F(KFCurveEditTest, InterpolationForSelectedKeysGivesThemTheirOwnRecord) {
    const int defaultBase = KFCurveGetDefaultKeyAttr()->mRefCount;
    KFCurve curve;
    Add(curve, 0.0, 0.0f, kKFCurveInterpolationLinear);
    ASSERT_EQ(curve.KeyAddFromCurve(S(1.0), &curve, 0), 1);
    ASSERT_EQ(curve.KeyAddFromCurve(S(2.0), &curve, 0), 2);
    ASSERT_EQ(curve.KeyGetAttr(0), curve.KeyGetAttr(2));
    curve.KeySetSelected(1, true);
    curve.KeySetTags(2, kKFCurveTangeantShowLeft);
    const KFCurveKeyAttr* shared = curve.KeyGetAttr(0);
    std::vector<KFCurveChangeRecord> changes;
    // Added after the set-up, so the record checked below comes from the interpolation call alone.
    curve.CallbackAdd(Record, &changes);
    ASSERT_TRUE(curve.KeySetInterpolationAll(true, kKFCurveInterpolationConstant));
    curve.CallbackRemove(Record, &changes);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].mFlags, 0x8110u);  // the next key's tangent tags go too
    EXPECT_EQ(curve.KeyGetFlags(2) & kKFCurveKeyTagsMask, 0u);
    EXPECT_EQ(curve.KeyGetInterpolation(1), kKFCurveInterpolationConstant);
    EXPECT_EQ(curve.KeyGetInterpolation(0), kKFCurveInterpolationLinear);
    EXPECT_EQ(curve.KeyGetInterpolation(2), kKFCurveInterpolationLinear);
    // Key 0 must still point to the same record, not to an equal copy.
    EXPECT_EQ(curve.KeyGetAttr(0), shared);
    EXPECT_NE(curve.KeyGetAttr(1), shared);
    ExpectSound({&curve}, defaultBase);
}

// Going from Auto to User with break must write the computed slopes into the keys; otherwise the
// curve would change shape with the mode.
TEST_F(KFCurveEditTest, TangentModeForAllKeysKeepsTheCurveShape) {
    KFCurve curve;
    Add(curve, 0.0, 0.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    Add(curve, 1.0, 2.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    Add(curve, 2.0, 1.0f, kKFCurveInterpolationCubic, kKFCurveTangentAuto);
    Add(curve, 3.0, 4.0f, kKFCurveInterpolationLinear, kKFCurveTangentAuto);
    std::vector<float> before;
    // 13 samples at steps of 0.25 s cover the curve from the first key to the last at 3 s.
    for (int i = 0; i < 13; ++i) before.push_back(curve.Evaluate(S(0.25 * i)));
    ASSERT_TRUE(curve.KeySetTangentModeAll(false, kKFCurveTangentUserBreak));
    // The Linear key takes the mode too; it has no tangent of its own to keep.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(curve.KeyGetFlags(i), kKFCurveInterpolationCubic | kKFCurveTangentUserBreak);
    }
    EXPECT_EQ(curve.KeyGetFlags(3), kKFCurveInterpolationLinear | kKFCurveTangentUserBreak);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(curve.Evaluate(S(0.25 * i)), before[i], 1e-5f);
    }
    // Back to Auto: a Cubic key gets the time-independent modifier too.
    ASSERT_TRUE(curve.KeySetTangentModeAll(false, kKFCurveTangentAuto));
    EXPECT_EQ(curve.KeyGetFlags(1),
              kKFCurveInterpolationCubic | kKFCurveTangentAuto | kKFCurveGenericTimeIndependent);
    // The Linear key gets Auto without the modifier.
    EXPECT_EQ(curve.KeyGetFlags(3), kKFCurveInterpolationLinear | kKFCurveTangentAuto);
    // Values and times did not change in between, so Auto computes the same slopes as at the start
    // and the samples match again.
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(curve.Evaluate(S(0.25 * i)), before[i], 1e-5f);
    }
}

}  // namespace
}  // namespace orvan
