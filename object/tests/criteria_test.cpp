#include "object/criteria.h"

#include <gtest/gtest.h>

#include "object/object.h"
#include "object/tests/fake_object.h"

namespace orvan {
namespace {

using testing::FakeObject;

class CriteriaTest : public ::testing::Test {
protected:
    testing::ObjectWorld mWorld;
};

TEST_F(CriteriaTest, EqualRequestsShareOneCachedNode) {
    FbxCriteria first = FbxCriteria::ObjectType(mWorld.mMesh);
    FbxCriteria second = FbxCriteria::ObjectType(mWorld.mMesh);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first.GetQuery(), second.GetQuery());
    EXPECT_EQ(first.GetQuery()->GetRefCount(), 3);  // two handles and the cache
    // Copies share the node; assigning a handle to itself changes nothing.
    FbxCriteria copy = first;
    const FbxCriteria& same = copy;
    copy = same;
    EXPECT_EQ(first.GetQuery()->GetRefCount(), 4);
    copy.Release();
    EXPECT_EQ(first.GetQuery()->GetRefCount(), 3);
    EXPECT_NE(FbxCriteria::ObjectTypeStrict(mWorld.mMesh).GetQuery(), first.GetQuery());
    EXPECT_EQ(FbxCriteria::IsProperty().GetQuery(), FbxCriteria::IsProperty().GetQuery());

    const FbxCriteria a = FbxCriteria::ObjectType(mWorld.mMesh), b = FbxCriteria::ObjectType(mWorld.mCamera);
    EXPECT_EQ(FbxCriteria::And(a, b).GetQuery(), FbxCriteria::And(a, b).GetQuery());
    EXPECT_NE(FbxCriteria::And(a, b).GetQuery(), FbxCriteria::And(b, a).GetQuery());
    EXPECT_NE(FbxCriteria::And(a, b).GetQuery(), a.Or(b).GetQuery());
    EXPECT_EQ(a.Not().GetQuery(), a.Not().GetQuery());
    EXPECT_EQ(a.Not().GetQuery()->GetKind(), 0x14000002u);
    EXPECT_EQ(a.Or(b).GetFilter()->GetUniqueId(), 0x14000001u);
    EXPECT_FALSE(FbxCriteria::And(a, FbxCriteria()).IsValid());

}

TEST_F(CriteriaTest, LeafTestsOnRootsAndProperties) {
    FakeObject mesh("mesh", mWorld.mMesh, FbxPropertyHandle(), nullptr);
    FakeObject skinned("skinned", mWorld.mSkinned, FbxPropertyHandle(), nullptr);
    const FbxPropertyHandle meshRoot = mesh.GetRootProperty().GetHandle();
    const FbxPropertyHandle skinnedRoot = skinned.GetRootProperty().GetHandle();
    FbxPropertyHandle classPage = FbxPropertyHandle::CreateRootPage();  // a root without owner
    const FbxPropertyHandle child(meshRoot.GetPage(), 5);

    const FbxCriteriaNode* objectType = FbxCriteria::ObjectType(mWorld.mMesh).GetQuery();
    const FbxCriteriaNode* strict = FbxCriteria::ObjectTypeStrict(mWorld.mMesh).GetQuery();
    const FbxCriteriaNode* isProperty = FbxCriteria::IsProperty().GetQuery();
    const FbxCriteriaNode* notProperty = FbxCriteria::IsProperty().Not().GetQuery();
    const struct {
        const char* what;
        FbxPropertyHandle handle;
        bool objectType, strict, isProperty;
    } kCases[] = {
        {"mesh root", meshRoot, true, true, false},
        {"derived root", skinnedRoot, true, false, false},
        {"non-root property", child, false, false, true},
        {"root without owner", classPage, false, false, false},
        {"invalid handle", FbxPropertyHandle(), false, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(objectType->IsValid(c.handle), c.objectType);
        EXPECT_EQ(strict->IsValid(c.handle), c.strict);
        EXPECT_EQ(isProperty->IsValid(c.handle), c.isProperty);
        EXPECT_EQ(notProperty->IsValid(c.handle), !c.isProperty);
    }
    const FbxCriteria both = FbxCriteria::And(FbxCriteria::ObjectType(mWorld.mMesh), FbxCriteria::IsProperty());
    EXPECT_FALSE(both.GetQuery()->IsValid(meshRoot));
    EXPECT_TRUE(FbxCriteria::ObjectType(mWorld.mCamera).Or(FbxCriteria::ObjectType(mWorld.mMesh)).GetQuery()->IsValid(meshRoot));
    classPage.DestroyProperty();
}

TEST_F(CriteriaTest, FiltersCompareAcrossRegistries) {
    FbxCriteria before = FbxCriteria::And(FbxCriteria::ObjectType(mWorld.mMesh), FbxCriteria::IsProperty());
    FbxCriteriaRegistry::Destroy();
    // The handle keeps its node alive; a new registry makes a new, equal node.
    FbxCriteria after = FbxCriteria::And(FbxCriteria::ObjectType(mWorld.mMesh), FbxCriteria::IsProperty());
    ASSERT_TRUE(after.IsValid());
    EXPECT_NE(before.GetQuery(), after.GetQuery());
    EXPECT_TRUE(before.GetFilter()->IsEqual(after.GetFilter()));
    EXPECT_FALSE(before.GetFilter()->IsEqual(FbxCriteria::IsProperty().GetFilter()));
    EXPECT_EQ(before.GetQuery()->GetRefCount(), 1);
}

}  // namespace
}  // namespace orvan
