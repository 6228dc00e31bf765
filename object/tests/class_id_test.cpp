/*
 * Checks class ids through a small family: a base, a pose derived from it, and two classes derived
 * from the pose. Questions about kinship, file type name and prefix are answered by climbing from
 * an id to its parents, while the allocator and the file subtype name belong to one id alone. An
 * empty id has to answer each question with a failure value.
 */
#include "object/class_id.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

// No object lives at this address. It is only compared, so Create must pass the allocator's result
// through without reading from it.
FbxObject* gMade = reinterpret_cast<FbxObject*>(0x40);

FbxObject* FakeAllocator(FbxManager&, const char*, const FbxObject*) { return gMade; }

class ClassIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        mBase = FbxClassId("FbxObject", FbxClassId(), nullptr);
        mPose = FbxClassId("FbxPose", mBase, FakeAllocator, "Pose", nullptr);
        mCharacterPose = FbxClassId("FbxCharacterPose", mPose, FakeAllocator, "Pose", "CharacterPose");
        // This id gets neither an allocator nor file names, which lets the tests tell an inherited
        // answer from an id's own.
        mBindPose = FbxClassId("FbxBindPose", mPose, nullptr);
        ASSERT_TRUE(mBase.IsValid() && mPose.IsValid() && mCharacterPose.IsValid() && mBindPose.IsValid());
    }
    void TearDown() override {
        // Derived ids go first, since their parent links lead to the ids destroyed after them.
        for (FbxClassId* id : {&mBindPose, &mCharacterPose, &mPose, &mBase}) id->Destroy();
    }

    FbxClassId mBase, mPose, mCharacterPose, mBindPose;
};

TEST_F(ClassIdTest, IsWalksTheParents) {
    const struct {
        const FbxClassId* id;
        const FbxClassId* other;
        bool is;
    } kCases[] = {
        {&mPose, &mPose, true},       {&mCharacterPose, &mPose, true}, {&mCharacterPose, &mBase, true},
        {&mPose, &mCharacterPose, false}, {&mBindPose, &mCharacterPose, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id->GetName() + FbxString(" is ") + c.other->GetName());
        EXPECT_EQ(c.id->Is(*c.other), c.is);
    }
    const FbxClassId empty;
    EXPECT_FALSE(mPose.Is(empty));
    EXPECT_FALSE(empty.Is(mPose));
    // An empty id is not even itself, unlike a valid one, for which Is answers true on its own id.
    EXPECT_FALSE(empty.Is(empty));
    EXPECT_TRUE(mCharacterPose.GetParent() == mPose);
    EXPECT_FALSE(mBase.GetParent().IsValid());
}

TEST_F(ClassIdTest, FileNamesAndPrefixes) {
    EXPECT_STREQ(mCharacterPose.GetFileTypeName(true), "Pose");
    EXPECT_STREQ(mCharacterPose.GetFileSubTypeName(), "CharacterPose");
    EXPECT_STREQ(mBindPose.GetFileTypeName(false), "");
    EXPECT_STREQ(mBindPose.GetFileTypeName(true), "Pose");
    EXPECT_STREQ(mBindPose.GetFileSubTypeName(), "");  // never inherited
    EXPECT_STREQ(mBase.GetFileTypeName(true), "");
    // The prefix is set after the derived ids were built, yet they see it: the lookup climbs at
    // the time of the call. It does not travel up to the base.
    mPose.SetObjectTypePrefix("Pose::");
    EXPECT_STREQ(mCharacterPose.GetObjectTypePrefix(), "Pose::");
    EXPECT_STREQ(mBase.GetObjectTypePrefix(), "");
    EXPECT_TRUE(mBindPose.SetFileSubTypeName("BindPose"));
    EXPECT_STREQ(mBindPose.GetFileSubTypeName(), "BindPose");
}

TEST_F(ClassIdTest, CreateAndInstanceCount) {
    FbxManager* manager = reinterpret_cast<FbxManager*>(0x80);
    EXPECT_EQ(mPose.Create(*manager, "p", nullptr), gMade);
    EXPECT_EQ(mBindPose.Create(*manager, "p", nullptr), nullptr);
    EXPECT_TRUE(mPose.SetAllocator(nullptr));
    EXPECT_EQ(mPose.Create(*manager, "p", nullptr), nullptr);
    // Both counting calls return the count after the change, here 1, 2 and then 1.
    EXPECT_EQ(mPose.ClassInstanceIncRef(), 1);
    EXPECT_EQ(mPose.ClassInstanceIncRef(), 2);
    EXPECT_EQ(mPose.ClassInstanceDecRef(), 1);
    EXPECT_EQ(mPose.GetInstanceCount(), 1);
    // The pointer exists although the handle it leads to is not valid yet, so callers have to
    // check both.
    ASSERT_NE(mPose.GetClassRootPropertyHandle(), nullptr);
    EXPECT_FALSE(mPose.GetClassRootPropertyHandle()->IsValid());
}

TEST(ClassIdEmpty, AnswersFailureValues) {
    FbxClassId empty;
    FbxManager* manager = reinterpret_cast<FbxManager*>(0x80);
    EXPECT_STREQ(empty.GetName(), "");
    EXPECT_EQ(empty.Create(*manager, "x", nullptr), nullptr);
    EXPECT_FALSE(empty.SetAllocator(FakeAllocator));
    EXPECT_FALSE(empty.SetFileTypeName("x"));
    EXPECT_STREQ(empty.GetFileTypeName(true), "");
    EXPECT_STREQ(empty.GetObjectTypePrefix(), "");
    EXPECT_EQ(empty.GetClassRootPropertyHandle(), nullptr);
    EXPECT_EQ(empty.ClassInstanceIncRef(), 0);
    EXPECT_EQ(empty.GetInstanceCount(), 0);
    empty.Destroy();
    EXPECT_FALSE(empty.IsValid());
}

}  // namespace
}  // namespace orvan
