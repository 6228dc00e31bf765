/*
 * Drives an FbxAnimCurve made through a manager and checks two layers at once: what the object
 * answers, and what the KFCurve behind GetKFCurve() holds. Tests go below the object because
 * settings, default value and shared attribute records can differ between the layers. Stored
 * output is compared as a text dump of a binary stream, notifications are gathered in a vector by
 * a callback, and a counting writer shows when a store wrote nothing. The later tests take the
 * engine curve away, or never give the object one, and pin the answers callers then get.
 */
#include "animation/curves/anim_curve.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "animation/curves/kfcurve_engine.h"
#include "animation/evaluation/anim_curve_key.h"
#include "io/fbx/curve_field_writer.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "object/data_type.h"
#include "scene/manager.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "animation/curves/tests/kfcurve_node_test_util.h"

namespace orvan {
namespace {

using testing::kSecond;

class FbxAnimCurveTest : public ::testing::Test {
protected:
    // Uses fatal assertions, so a failed creation ends the set-up and googletest skips the test
    // body. The bodies can therefore use mManager and mCurve without checking them.
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mCurve = FbxAnimCurve::CreateInManager(mManager, "curve");
        ASSERT_NE(mCurve, nullptr);
    }
    // Runs even after a failed SetUp, hence the null test. Destroying the manager is the whole
    // clean-up here: mCurve is not destroyed on its own.
    void TearDown() override {
        if (mManager) mManager->Destroy();
    }
    // The records a curve stores in a binary file, the section's identity
    // fields left out.
    std::string StoredRecords(bool legacy) {
        // The status and the stream are declared outside the block below because the file gets
        // their addresses and both are read after the file is gone.
        FbxStatus status;
        testing::FailingStream stream;
        {
            FbxFieldFile file(&status);
            file.SetFbx7Features(true);
            // The steps must stay in this order: create the stream project, write the header, open
            // a section, store, close. The checks are EXPECT and not ASSERT because a fatal
            // assertion cannot be used in a function that returns a value.
            EXPECT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, false));
            EXPECT_TRUE(file.WriteHeader());
            EXPECT_TRUE(file.ProjectCreateSection());
            FbxCurveFieldWriter writer(file);
            EXPECT_TRUE(mCurve->Store(writer, legacy));
            EXPECT_TRUE(file.ProjectClose());
        }
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        // Reads the bytes back through a separate reader, so the dump shows what really reached
        // the stream and not what the writer was asked to do.
        testing::FbxBinaryFile read;
        std::string error;
        EXPECT_TRUE(testing::ReadFbxBinary(stream.Bytes(), read, error)) << error;
        std::vector<testing::FbxBinaryRecord> records;
        for (const auto& r : read.sections.at(0).records)
            if (r.name != "FileId" && r.name != "CreationTime" && r.name != "Creator") records.push_back(r);
        return testing::DumpRecords(records);
    }
    FbxManager* mManager = nullptr;
    FbxAnimCurve* mCurve = nullptr;
};

// Covers both ways to create a curve. With a manager the curve stands alone; with a container
// object it is also connected as a source of that object's root property; with a null container
// the result is null.
TEST_F(FbxAnimCurveTest, ManagerBuildsTheEngineCurve) {
    EXPECT_EQ(mCurve->GetClassId(), FbxAnimCurve::ClassId);
    EXPECT_STREQ(mCurve->GetClassPrefixedName().Buffer(), "AnimCurve::curve");
    ASSERT_NE(mCurve->GetKFCurve(), nullptr);
    FbxObject* container = FbxObject::Create(mManager, "holder");
    FbxAnimCurve* joined = FbxAnimCurve::Create(container, "joined");
    ASSERT_NE(joined, nullptr);
    EXPECT_TRUE(container->GetRootProperty().IsConnectedSrcObject(joined));
    EXPECT_EQ(FbxAnimCurve::Create(static_cast<FbxObject*>(nullptr), "x"), nullptr);
}

// A key added with just a time gets value 0, Cubic interpolation, Auto tangents and a weight of
// one third on both sides.
TEST_F(FbxAnimCurveTest, KeyAddWithATimeOnlyAddsCubicAuto) {
    EXPECT_EQ(mCurve->KeyAdd(FbxTime(kSecond)), 0);
    EXPECT_EQ(mCurve->KeyGetValue(0), 0.0f);
    EXPECT_EQ(mCurve->KeyGetInterpolation(0), kKFCurveInterpolationCubic);
    EXPECT_EQ(mCurve->KeyGetTangentMode(0), kKFCurveTangentAuto);
    EXPECT_EQ(mCurve->KeyGetLeftWeight(0), 0.33333334f);
    EXPECT_EQ(mCurve->KeyGetRightWeight(0), 0.33333334f);

    FbxTimeSpan span;
    // A single key makes no interval, so the call returns false. With the second key the span runs
    // from the first key to the last, 1 s to 3 s.
    EXPECT_FALSE(mCurve->GetTimeInterval(span));
    EXPECT_EQ(mCurve->KeyAdd(FbxTime(3 * kSecond)), 1);
    EXPECT_TRUE(mCurve->GetTimeInterval(span));
    EXPECT_EQ(span.GetStart().Get(), kSecond);
    EXPECT_EQ(span.GetStop().Get(), 3 * kSecond);
}

// A handle carries a key in and out of the curve. KeyAdd takes value and interpolation from the
// handle's implementation, and an edit made on a handle got from KeyGet is put into the curve with
// KeySet.
TEST_F(FbxAnimCurveTest, KeysTravelThroughHandles) {
    FbxAnimCurveKey handle(FbxTime(kSecond), 4.0f);
    ASSERT_NE(handle.GetImplementation(), nullptr);
    handle.GetImplementation()->SetInterpolation(kKFCurveInterpolationLinear);
    EXPECT_EQ(mCurve->KeyAdd(FbxTime(kSecond), handle), 0);
    FbxAnimCurveKey back = mCurve->KeyGet(0);
    FbxTime time;
    back.GetTime(time);
    EXPECT_EQ(time.Get(), kSecond);
    ASSERT_NE(back.GetImplementation(), nullptr);
    EXPECT_EQ(back.GetImplementation()->GetValue(), 4.0f);
    EXPECT_EQ(back.GetImplementation()->GetInterpolation(), kKFCurveInterpolationLinear);

    back.GetImplementation()->SetValue(6.0f);
    EXPECT_TRUE(mCurve->KeySet(0, back));
    EXPECT_EQ(mCurve->KeyGetValue(0), 6.0f);

    // A handle without an implementation is refused.
    FbxAnimKeySetCreateHook(nullptr);
    FbxAnimCurveKey bare;
    // The default hooks go back as soon as the bare handle exists. The hook is set through a free
    // function and is not tied to this fixture, so leaving it null would also strip handles built
    // afterwards.
    FbxAnimKeyInstallDefaultHooks();
    // A refused add gives -1, which cannot be mistaken for an index.
    EXPECT_EQ(mCurve->KeyAdd(FbxTime(2 * kSecond), bare), -1);
    EXPECT_FALSE(mCurve->KeySet(0, bare));
}

// The object and its engine curve each hold an extrapolation. The engine is given KeepSlope first,
// then the object Repetition with count 3; the stored block must show the object's pair.
TEST_F(FbxAnimCurveTest, StoreWritesTheObjectsExtrapolation) {
    mCurve->KeyAdd(FbxTime(0));
    mCurve->KeySetValue(0, 2.0f);
    mCurve->GetKFCurve()->SetPostExtrapolation(kKFCurveExtrapolationKeepSlope);  // older engine value
    mCurve->SetPostExtrapolation(kKFCurveExtrapolationRepetition);
    mCurve->SetPostExtrapolationCount(3);
    const std::string stored = StoredRecords(false);
    // In the dump of an array the first number is the element count and the last the size in
    // bytes: one 64-bit time gives 1 and 8, the four floats of one attribute record give 4 and 16.
    // Type C82 is the character code of 'R'. There is no block for the other side because its
    // extrapolation is still the default.
    EXPECT_EQ(stored,
              "Default: D0\nKeyVer: I4008\nKeyTime: l[1,0,8]\nKeyValueFloat: f[1,0,4]\nKeyAttrFlags: i[1,0,4]\n"
              "KeyAttrDataFloat: f[4,0,16]\nKeyAttrRefCount: i[1,0,4]\n"
              "Post-Extrapolation: {\n\tType: C82\n\tRepetition: I3\n}\n");
    // The legacy flag lowers the key version by one step to 4007, which still belongs to the array
    // layout.
    EXPECT_NE(StoredRecords(true).find("KeyVer: I4007\n"), std::string::npos);
}

// A setter for one key must give that key a record of its own before writing; writing in place
// would change the other keys that point to the same record.
TEST_F(FbxAnimCurveTest, EditsOfASharedRecordChangeOneKey) {
    // Appended default keys all share the engine's default record.
    KFCurve* engine = mCurve->GetKFCurve();
    for (int i = 0; i < 3; ++i) engine->KeyAppendFast(FbxTime(i * kSecond), 0.0f);
    // Comparing the pointers first makes sure the record really is shared. Without this the checks
    // below would pass even if the setters wrote in place.
    ASSERT_EQ(engine->KeyGetAttr(0), engine->KeyGetAttr(2));
    mCurve->KeySetInterpolation(1, kKFCurveInterpolationConstant);
    mCurve->KeySetBreak(2, true);
    // Bit 0x100 is Auto on a Cubic key and constant-next on a Constant key.
    mCurve->KeySetConstantMode(1, 0);
    EXPECT_EQ(mCurve->KeyGetInterpolation(0), kKFCurveInterpolationCubic);
    EXPECT_EQ(mCurve->KeyGetInterpolation(1), kKFCurveInterpolationConstant);
    EXPECT_EQ(mCurve->KeyGetInterpolation(2), kKFCurveInterpolationCubic);
    EXPECT_FALSE(mCurve->KeyGetBreak(0));
    EXPECT_TRUE(mCurve->KeyGetBreak(2));
    // Key 0 is Cubic Auto, so its set bit 0x100 reads back here as constant-next. Key 1 had the
    // bit cleared and gives 0.
    EXPECT_EQ(mCurve->KeyGetConstantMode(0), kKFCurveConstantNext);
    EXPECT_EQ(mCurve->KeyGetConstantMode(1), 0u);
    // Compares addresses, not contents: key 0 must still use the default record itself, not an
    // equal copy.
    EXPECT_EQ(engine->KeyGetAttr(0), KFCurveGetDefaultKeyAttr());

    // Turns the Constant key into a TCB key. The time given is the one the key already has, so the
    // order of the keys stays as it was.
    mCurve->KeySetTCB(1, FbxTime(kSecond), 3.0f, 0.5f, 0.0f, -0.5f);
    EXPECT_EQ(mCurve->KeyGetTangentMode(1), kKFCurveTangentTcb);
    EXPECT_EQ(mCurve->KeyGetValue(1), 3.0f);
}

// Change callback. The last argument is the pointer handed to CallbackAdd, here a vector; the
// record is copied into it so that it can be checked after the callback has returned.
void RecordCurveChange(KFCurve*, KFCurveChangeRecord* change, void* changes) {
    static_cast<std::vector<KFCurveChangeRecord>*>(changes)->push_back(*change);
}

// An edit that changes something notifies once, for its own key; an edit that leaves the flags as
// they were notifies nothing.
TEST_F(FbxAnimCurveTest, PerKeySettersNotifyOnlyTheKeyTheyChange) {
    KFCurve* engine = mCurve->GetKFCurve();
    for (int i = 0; i < 3; ++i) engine->KeyAppendFast(FbxTime(i * kSecond), 0.0f);
    std::vector<KFCurveChangeRecord> changes;
    engine->CallbackAdd(RecordCurveChange, &changes);
    FbxAnimCurve* curve = mCurve;
    constexpr uint32_t kTI = kKFCurveGenericTimeIndependent;
    // The rows run in order on one curve and each starts from the flags the row before left. "same
    // interpolation" is silent because the first row already made key 1 Linear, and "break again"
    // because key 2 is already broken. Reordering the rows changes the expected results. The
    // "tangent" row also shows that a new tangent mode replaces the old one together with its
    // break and modifier bits.
    const struct {
        const char* what;
        std::function<void()> edit;
        int key;         // the key edited
        bool notified;   // one 0x8010 change for that key, else none at all
        uint32_t flags;  // the key's flags afterwards
    } kCases[] = {
        {"interpolation", [&] { curve->KeySetInterpolation(1, kKFCurveInterpolationLinear); }, 1, true,
         kKFCurveInterpolationLinear | kKFCurveTangentAuto | kTI},
        {"same interpolation", [&] { curve->KeySetInterpolation(1, kKFCurveInterpolationLinear); }, 1, false,
         kKFCurveInterpolationLinear | kKFCurveTangentAuto | kTI},
        {"bit 0x100 kept", [&] { curve->KeySetConstantMode(1, kKFCurveConstantNext); }, 1, false,
         kKFCurveInterpolationLinear | kKFCurveTangentAuto | kTI},
        {"bit 0x100 cleared", [&] { curve->KeySetConstantMode(1, 0); }, 1, true, kKFCurveInterpolationLinear | kTI},
        {"break", [&] { curve->KeySetBreak(2, true); }, 2, true,
         kKFCurveInterpolationCubic | kKFCurveTangentAutoBreak | kTI},
        {"break again", [&] { curve->KeySetBreak(2, true); }, 2, false,
         kKFCurveInterpolationCubic | kKFCurveTangentAutoBreak | kTI},
        {"tangent", [&] { curve->KeySetTangentMode(2, kKFCurveTangentUser); }, 2, true,
         kKFCurveInterpolationCubic | kKFCurveTangentUser},
        // A Cubic key given Auto gets the time-independent modifier.
        {"tangent auto", [&] { curve->KeySetTangentMode(2, kKFCurveTangentAuto); }, 2, true,
         kKFCurveInterpolationCubic | kKFCurveTangentAuto | kTI},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Emptied before the edit so that a count of one belongs to this row alone.
        changes.clear();
        c.edit();
        if (c.notified) {
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(changes[0].mFlags, uint32_t(kKFCurveChangeAttributes));
            EXPECT_EQ(changes[0].mFirst, c.key);
            EXPECT_EQ(changes[0].mLast, c.key);
        } else {
            EXPECT_TRUE(changes.empty());
        }
        EXPECT_EQ(engine->KeyGetFlags(c.key), c.flags);
    }
    // With true the modifier bits are returned along with the mode; without it they are masked
    // off.
    EXPECT_EQ(curve->KeyGetTangentMode(2, true), kKFCurveTangentAuto | kTI);
    EXPECT_EQ(curve->KeyGetTangentMode(2), kKFCurveTangentAuto);
    EXPECT_EQ(engine->KeyGetAttr(0), KFCurveGetDefaultKeyAttr());

    // A time is written as it is: the keys are not put back in order.
    changes.clear();
    // Key 0 moves to 1.5 s, past key 1 at 1 s, so the times now read 1.5, 1 and 2 s. A caller that
    // needs sorted keys must see to the order itself.
    curve->KeySetTime(0, FbxTime(kSecond + kSecond / 2));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].mFlags, uint32_t(kKFCurveChangeTimes));
    EXPECT_EQ(curve->KeyGetTime(0).Get(), kSecond + kSecond / 2);
    EXPECT_EQ(curve->KeyGetTime(1).Get(), kSecond);
    // The callback must go before this function returns: the vector is a local, while the curve
    // lives until TearDown and its destruction can still notify.
    engine->CallbackRemove(RecordCurveChange, &changes);
}

// KeySet rewrites the shape but keeps the selection, whereas KeySetTCB replaces the whole flag
// word.
TEST_F(FbxAnimCurveTest, KeySetKeepsTheKeysOtherFlagsAndKeySetTcbStartsAfresh) {
    mCurve->KeyAdd(FbxTime(0));
    mCurve->KeyAdd(FbxTime(kSecond));
    KFCurve* engine = mCurve->GetKFCurve();
    // Both keys start selected and tagged, so whatever is missing afterwards was dropped by the
    // setter.
    for (int i = 0; i < 2; ++i) {
        engine->KeySetSelected(i, true);
        engine->KeySetTags(i, kKFCurveTangeantShowLeft);
    }
    mCurve->KeySet(0, FbxTime(kSecond / 2), 3.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 1.5f, -0.5f,
                   kKFCurveWeightedRight, 0.25f);
    EXPECT_EQ(mCurve->KeyGetTime(0).Get(), kSecond / 2);
    EXPECT_EQ(mCurve->KeyGetValue(0), 3.0f);
    // The selection stays, the tags go, the shape is the one given.
    EXPECT_EQ(engine->KeyGetFlags(0),
              kKFCurveKeySelected | kKFCurveInterpolationCubic | kKFCurveTangentUser | kKFCurveWeightedRight);
    EXPECT_EQ(mCurve->KeyGetRightDerivative(0), 1.5f);
    // Word 1 holds the second slope argument, the left slope of the next key; word 0 holds this
    // key's right slope.
    EXPECT_EQ(engine->KeyGetDataFloat(0, 1), -0.5f);
    // Weights are kept as whole steps of 1/9999 and cut down, not rounded: 0.25 x 9999 = 2499.75
    // is stored as 2499.
    EXPECT_EQ(mCurve->KeyGetRightWeight(0), 2499.0f / 9999.0f);

    mCurve->KeySetTCB(1, FbxTime(2 * kSecond), 4.0f, 0.5f, -0.25f, 0.75f);
    // Neither the selection nor the tags survive here.
    EXPECT_EQ(engine->KeyGetFlags(1), kKFCurveInterpolationCubic | kKFCurveTangentTcb);
    EXPECT_EQ(mCurve->KeyGetTime(1).Get(), 2 * kSecond);
    EXPECT_EQ(mCurve->KeyGetValue(1), 4.0f);
    const float kTcb[3] = {0.5f, -0.25f, 0.75f};
    for (int w = 0; w < 3; ++w) EXPECT_EQ(engine->KeyGetDataFloat(1, w), kTcb[w]) << w;
    // The three TCB numbers fill words 0 to 2, and the fourth word is left at zero.
    EXPECT_EQ(engine->KeyGet(1).mData[3], 0u);

    // Indices outside the keys change nothing.
    mCurve->KeySet(2, FbxTime(0), 9.0f);
    mCurve->KeySetTCB(-1, FbxTime(0), 9.0f);
    EXPECT_EQ(mCurve->KeyGetCount(), 2);
}

// Scaling by value also scales the curve's default value, even when there are keys: 1 becomes 3
// and then 6.
TEST_F(FbxAnimCurveTest, ScalingMultipliesValuesAndOptionallyTangents) {
    mCurve->SetValue(1.0f);
    mCurve->KeyAdd(FbxTime(0));
    mCurve->KeyAdd(FbxTime(kSecond));
    mCurve->KeySet(0, FbxTime(0), 2.0f, kKFCurveInterpolationCubic, kKFCurveTangentUser, 1.0f, 0.5f);
    mCurve->KeySet(1, FbxTime(kSecond), -1.0f, kKFCurveInterpolationLinear, 0);
    EXPECT_TRUE(mCurve->KeyScaleValue(3.0f));
    EXPECT_EQ(mCurve->GetKFCurve()->GetValue(), 3.0f);
    EXPECT_EQ(mCurve->KeyGetValue(0), 6.0f);
    EXPECT_EQ(mCurve->KeyGetValue(1), -3.0f);
    // KeyScaleValue leaves the slopes alone, so the right slope is still the 1 it was given.
    EXPECT_EQ(mCurve->KeyGetRightDerivative(0), 1.0f);
    EXPECT_TRUE(mCurve->KeyScaleValueAndTangent(2.0f));
    EXPECT_EQ(mCurve->GetKFCurve()->GetValue(), 6.0f);
    EXPECT_EQ(mCurve->KeyGetValue(0), 12.0f);
    EXPECT_EQ(mCurve->KeyGetRightDerivative(0), 2.0f);
    // The next key's left slope, kept in word 1 of this key, is scaled along: 0.5 x 2 = 1.
    EXPECT_EQ(mCurve->GetKFCurve()->KeyGetDataFloat(0, 1), 1.0f);
}

// The default starts at 7 and the key has value 1. Once the key is gone the curve must still
// evaluate to 1, so the key's value takes the place of the 7.
TEST_F(FbxAnimCurveTest, RemovingTheOnlyKeyMakesItsValueTheDefault) {
    mCurve->SetValue(7.0f);
    mCurve->KeyAdd(FbxTime(0));
    mCurve->KeySetValue(0, 1.0f);
    EXPECT_TRUE(mCurve->KeyRemove(0));
    EXPECT_EQ(mCurve->KeyGetCount(), 0);
    EXPECT_EQ(mCurve->GetValue(), 1.0f);
    EXPECT_EQ(mCurve->Evaluate(FbxTime(kSecond)), 1.0f);
}

TEST_F(FbxAnimCurveTest, RightDerivativeOnAndBetweenKeys) {
    mCurve->KeyAdd(FbxTime(0));
    mCurve->KeyAdd(FbxTime(kSecond));
    mCurve->KeyAdd(FbxTime(2 * kSecond));
    mCurve->KeySetValue(1, 1.0f);
    // User with break lets the key keep a right slope of its own, so exactly the 5 written next
    // must come back.
    mCurve->KeySetTangentMode(1, kKFCurveTangentUserBreak);
    mCurve->KeySetRightDerivative(1, 5.0f);
    EXPECT_EQ(mCurve->EvaluateRightDerivative(FbxTime(kSecond)), 5.0f);
    // One tick before the first key and one second after the last the curve is flat, so the slope
    // is 0 on both sides.
    EXPECT_EQ(mCurve->EvaluateRightDerivative(FbxTime(-1)), 0.0f);
    EXPECT_EQ(mCurve->EvaluateRightDerivative(FbxTime(3 * kSecond)), 0.0f);
    // Inside a segment the curve is smooth, so both one-sided slopes agree; they may differ at a
    // key.
    EXPECT_EQ(mCurve->EvaluateRightDerivative(FbxTime(kSecond / 2)),
              mCurve->EvaluateLeftDerivative(FbxTime(kSecond / 2)));
}

// Pins the fallback answers of an object whose engine curve was taken away. Callers may rely on
// them, so they must stay as they are.
TEST_F(FbxAnimCurveTest, WithoutAnEngineCurveEverySlotAnswersItsDefault) {
    auto* curve = static_cast<FbxAnimCurveKFCurve*>(mCurve);
    curve->SetKFCurve(nullptr);
    FbxAnimCurveKey handle(FbxTime(kSecond), 1.0f);
    FbxTimeSpan span;
    EXPECT_EQ(curve->KeyGetCount(), 0);
    // Without an engine curve the add returns 0, not -1. Here 0 does not mean that a key was
    // added, as the count stays 0.
    EXPECT_EQ(curve->KeyAdd(FbxTime(0), handle), 0);
    EXPECT_FALSE(curve->KeySet(0, handle));
    EXPECT_FALSE(curve->KeyRemove(0));
    EXPECT_FALSE(curve->KeyRemove(0, 1));
    // The largest 64-bit time stands for "no key" here.
    EXPECT_EQ(curve->KeyGetTime(0).Get(), INT64_MAX);
    EXPECT_EQ(curve->Evaluate(FbxTime(0)), 0.0f);
    EXPECT_FALSE(curve->GetTimeInterval(span));
    EXPECT_EQ(curve->KeyAdd(FbxTime(0)), 0);
    EXPECT_EQ(curve->KeyFind(FbxTime(0)), -1.0);
    EXPECT_FALSE(curve->KeyScaleValue(2.0f));
    EXPECT_EQ(curve->KeyGetInterpolation(0), kKFCurveInterpolationCubic);
    EXPECT_EQ(curve->KeyGetTangentMode(0), kKFCurveTangentAuto);
    EXPECT_EQ(curve->KeyGetLeftTangentInfo(0).mWeight, 0.33333334f);
    // Starts at 5 so that the 0 below proves GetTime wrote to it.
    FbxTime time(5);
    curve->KeyGet(0).GetTime(time);
    EXPECT_EQ(time.Get(), 0);
    EXPECT_EQ(curve->GetValue(), 0.0f);
    EXPECT_EQ(curve->GetKFCurve(), nullptr);
    curve->KeySetTCB(0, FbxTime(0), 1.0f);  // nothing to do, nothing breaks
    curve->KeySetBreak(0, true);
}

// Counts what a store writes.
class CountingWriter final : public KFCurveFieldWriter {
public:
    // Not counted, because asking for the format writes nothing.
    bool IsBinary() const override { return true; }
    void FieldWriteBegin(const char*) override { ++mCalls; }
    void FieldWriteEnd() override { ++mCalls; }
    void FieldWriteBlockBegin() override { ++mCalls; }
    void FieldWriteBlockEnd() override { ++mCalls; }
    void WriteComment(const char*) override { ++mCalls; }
    void FieldWriteChar(char) override { ++mCalls; }
    void FieldWriteDouble(double) override { ++mCalls; }
    void FieldWriteString(const char*) override { ++mCalls; }
    void FieldWriteTime(const FbxTime&) override { ++mCalls; }
    void FieldWriteNamedInt(const char*, int32_t) override { ++mCalls; }
    void FieldWriteNamedDouble(const char*, double) override { ++mCalls; }
    void FieldWriteNamedChar(const char*, char) override { ++mCalls; }
    void FieldWriteNamedString(const char*, const char*) override { ++mCalls; }
    void FieldWriteArrayLongLong(int, const int64_t*, int, int) override { ++mCalls; }
    void FieldWriteArrayFloat(int, const float*, int, int) override { ++mCalls; }
    void FieldWriteArrayInt(int, const int32_t*, int, int) override { ++mCalls; }
    void FieldWriteArrayUInt(int, const uint32_t*, int, int) override { ++mCalls; }
    // Zero after a store means that not even the first field was begun.
    int mCalls = 0;
};

// Copies in both directions between a curve with an engine curve and one without. The settings
// live in the object and are copied either way; keys need an engine curve on both sides.
TEST_F(FbxAnimCurveTest, WithoutAnEngineCurveCopiesTakeTheSettingsAndStoresWriteNothing) {
    mCurve->KeyAdd(FbxTime(0));
    mCurve->SetPostExtrapolation(kKFCurveExtrapolationKeepSlope);
    mCurve->SetPostExtrapolationCount(4);
    auto* bare = static_cast<FbxAnimCurveKFCurve*>(FbxAnimCurve::CreateInManager(mManager, "bare"));
    ASSERT_NE(bare, nullptr);
    bare->SetKFCurve(nullptr);
    bare->CopyFrom(*mCurve, true);
    EXPECT_EQ(bare->GetPostExtrapolation(), kKFCurveExtrapolationKeepSlope);
    EXPECT_EQ(bare->GetPostExtrapolationCount(), 4);
    EXPECT_EQ(bare->KeyGetCount(), 0);
    CountingWriter writer;
    // The store fails before its first write, so the writer is left with no half-written curve.
    EXPECT_FALSE(bare->Store(writer, false));
    EXPECT_EQ(writer.mCalls, 0);

    // Copying from a curve without an engine curve keeps this one's keys.
    bare->SetPreExtrapolation(kKFCurveExtrapolationRepetition);
    mCurve->CopyFrom(*bare, true);
    EXPECT_EQ(mCurve->KeyGetCount(), 1);
    EXPECT_EQ(mCurve->GetPreExtrapolation(), kKFCurveExtrapolationRepetition);
    // The copied setting must reach the engine curve as well as the object.
    EXPECT_EQ(mCurve->GetKFCurve()->GetPreExtrapolation(), kKFCurveExtrapolationRepetition);
}

// Allocation alone gives a named object that is not initialised, has no valid root property and no
// engine curve. Calls on it give the same fallback answers as above.
TEST_F(FbxAnimCurveTest, AllocationWithoutConstructionHasNoEngineCurve) {
    EXPECT_EQ(FbxAnimCurveKFCurve::AllocateAndConstruct(nullptr, "x"), nullptr);
    FbxAnimCurveKFCurve* bare = FbxAnimCurveKFCurve::AllocateAndConstruct(mManager, "bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->GetName(), "bare");
    EXPECT_FALSE(bare->GetObjectFlags(FbxObject::kInitialized));
    EXPECT_FALSE(bare->GetRootProperty().IsValid());
    EXPECT_EQ(bare->GetKFCurve(), nullptr);
    EXPECT_EQ(bare->KeyGetTime(0).Get(), INT64_MAX);
    EXPECT_EQ(bare->KeyAdd(FbxTime(0)), 0);
    EXPECT_EQ(bare->KeyGetCount(), 0);
    // This object was made by the bare allocation, so the test destroys it itself.
    FbxObject::DestroyObject(bare);
}

// Copy must bring the extrapolation over to both the object and its engine curve, along with the
// keys.
TEST_F(FbxAnimCurveTest, CopyTakesKeysAndSettings) {
    mCurve->KeyAdd(FbxTime(0));
    mCurve->KeyAdd(FbxTime(kSecond));
    mCurve->SetPreExtrapolation(kKFCurveExtrapolationMirrorRepetition);
    FbxAnimCurve* other = FbxAnimCurve::CreateInManager(mManager, "other");
    ASSERT_NE(other, nullptr);
    other->Copy(*mCurve);
    EXPECT_EQ(other->KeyGetCount(), 2);
    EXPECT_EQ(other->GetPreExtrapolation(), kKFCurveExtrapolationMirrorRepetition);
    EXPECT_EQ(other->GetKFCurve()->GetPreExtrapolation(), kKFCurveExtrapolationMirrorRepetition);
}

// Once the curve is a source of a property, SetValue writes to that property and GetValue reads
// from it. The 2 set before the connection stays in the engine curve, which tells the two stores
// apart.
TEST_F(FbxAnimCurveTest, ValueGoesToTheDrivenProperty) {
    mCurve->SetValue(2.0f);
    FbxObject* holder = FbxObject::Create(mManager, "holder");
    FbxProperty channel = FbxProperty::CreateOnObject(holder, FbxGetDataTypeForTypeCode(kFbxTypeNumber), "X", "",
                                                      false, nullptr);
    ASSERT_TRUE(channel.IsValid());
    ASSERT_TRUE(channel.ConnectSrcObject(mCurve));
    mCurve->SetValue(5.0f);
    double stored = 0.0;
    ASSERT_TRUE(channel.Get(&stored, kFbxTypeNumber));
    EXPECT_EQ(stored, 5.0);
    EXPECT_EQ(mCurve->GetValue(), 5.0f);
    EXPECT_EQ(mCurve->GetKFCurve()->GetValue(), 2.0f);  // the engine default is left alone

    // A driven property that gives no float gives 0, not the engine default.
    FbxAnimCurve* blobCurve = FbxAnimCurve::CreateInManager(mManager, "blob curve");
    ASSERT_NE(blobCurve, nullptr);
    blobCurve->SetValue(2.0f);
    FbxProperty blob = FbxProperty::CreateOnObject(holder, FbxGetDataTypeForTypeCode(kFbxTypeBlob), "B", "", false,
                                                   nullptr);
    ASSERT_TRUE(blob.IsValid());
    ASSERT_TRUE(blob.ConnectSrcObject(blobCurve));
    // The engine default was set to 2 before the connection, so the 0 comes from the property that
    // cannot be read as a float.
    EXPECT_EQ(blobCurve->GetValue(), 0.0f);
    EXPECT_EQ(blobCurve->GetValue(1), 2.0f);  // no second driven property
}

}  // namespace
}  // namespace orvan
