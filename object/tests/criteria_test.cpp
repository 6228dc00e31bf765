#include "object/criteria.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "object/object.h"
#include "object/tests/fake_object.h"
#include "testing/counting_alloc.h"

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

// A criteria's answers rest on what an object is made with, so its caches
// are not searched for the objects they refuse when those go (a save's
// lookups leave such caches on the scene, and the scene's teardown searched
// one per object); an object that takes another class while connected says
// so, and still leaves the caches that took it in.
TEST_F(CriteriaTest, CachesAreSearchedOnlyAfterAClassChange) {
    const uint32_t unchanged = FbxConnectionPointFilter::GetChangedAnswersCount();
    FakeObject hub("hub", mWorld.mCamera, FbxPropertyHandle(), nullptr);
    FbxProperty root = hub.GetRootProperty();
    std::vector<std::unique_ptr<FakeObject>> cameras;
    std::vector<std::unique_ptr<FakeObject>> meshes;
    for (int i = 0; i < 12; ++i) {
        auto& list = i % 3 == 0 ? meshes : cameras;
        list.push_back(std::make_unique<FakeObject>(("o" + std::to_string(i)).c_str(),
                                                    i % 3 == 0 ? mWorld.mMesh : mWorld.mCamera,
                                                    FbxPropertyHandle(), nullptr));
        ASSERT_TRUE(root.ConnectSrcObject(list.back().get()));
    }
    // Objects set themselves on pages that have no connection yet.
    EXPECT_EQ(FbxConnectionPointFilter::GetChangedAnswersCount(), unchanged);
    const FbxCriteria meshCriteria = FbxCriteria::ObjectType(mWorld.mMesh);
    const FbxCriteria strict = FbxCriteria::ObjectTypeStrict(mWorld.mMesh);
    EXPECT_EQ(root.GetSrcObjectCountByCriteria(meshCriteria), 4);
    EXPECT_EQ(root.GetSrcObjectCountByCriteria(strict), 4);
    EXPECT_EQ(root.GetSrcObjectCount(), 12);

    const uint32_t before = FbxConnectionPoint::GetMirrorSearchCount();
    cameras.erase(cameras.begin(), cameras.begin() + 4);  // from the front
    EXPECT_EQ(FbxConnectionPoint::GetMirrorSearchCount(), before);
    EXPECT_EQ(root.GetSrcObjectCount(), 8);
    EXPECT_EQ(root.GetSrcObjectCountByCriteria(meshCriteria), 4);

    // A mesh turned skinned while connected: the strict cache still lists it
    // (the caches follow connections, not classes), and it leaves that
    // cache when it goes, though the strict test refuses it by then.
    meshes[1]->SetRuntimeClassId(mWorld.mSkinned);
    EXPECT_EQ(root.GetSrcObjectCountByCriteria(strict), 4);
    meshes.erase(meshes.begin() + 1);
    EXPECT_EQ(root.GetSrcObjectCountByCriteria(strict), 3);
    EXPECT_EQ(root.GetSrcObjectCountByCriteria(meshCriteria), 3);
    for (int i = 0; i < root.GetSrcObjectCountByCriteria(strict); ++i)
        EXPECT_EQ(root.GetSrcObjectByCriteria(strict, i), meshes[static_cast<size_t>(i)].get()) << i;
    // Setting the class an object already has changes no answer.
    const uint32_t changes = FbxConnectionPointFilter::GetChangedAnswersCount();
    meshes[0]->SetRuntimeClassId(mWorld.mMesh);
    EXPECT_EQ(FbxConnectionPointFilter::GetChangedAnswersCount(), changes);
    // A connected page handed to another object tells it too.
    FbxPropertyHandle meshRoot = meshes[0]->GetRootProperty().GetHandle();
    const uint32_t handed = FbxConnectionPointFilter::GetChangedAnswersCount();
    meshRoot.SetOwnerObject(&hub);
    EXPECT_NE(FbxConnectionPointFilter::GetChangedAnswersCount(), handed);
    meshRoot.SetOwnerObject(meshes[0].get());
    cameras.clear();
    meshes.clear();
    EXPECT_EQ(root.GetSrcObjectCount(), 0);
}

// A filtered lookup of an object's sources (or destinations) when it has
// none answers without making the object a cache (a save looks up the
// children and attributes of every node, and most have none); a cache is
// made once there is something to filter, and its answers are those of the
// object's connections.
TEST_F(CriteriaTest, AnObjectWithoutSourcesGetsNoCacheForThem) {
    const FbxCriteria meshes = FbxCriteria::ObjectType(mWorld.mMesh);
    FakeObject warm("warm", mWorld.mCamera, FbxPropertyHandle(), nullptr);
    FakeObject parent("parent", mWorld.mCamera, FbxPropertyHandle(), nullptr);
    FakeObject child("child", mWorld.mCamera, FbxPropertyHandle(), nullptr);
    FakeObject mesh("mesh", mWorld.mMesh, FbxPropertyHandle(), nullptr);
    FbxProperty root = child.GetRootProperty();
    FbxProperty top = parent.GetRootProperty();
    ASSERT_TRUE(top.ConnectSrcObject(&child));
    // The first lookup with these criteria makes their shared records.
    ASSERT_TRUE(warm.GetRootProperty().ConnectSrcObject(&mesh));
    EXPECT_EQ(warm.GetRootProperty().GetSrcObjectCountByCriteria(meshes), 1);
    EXPECT_EQ(mesh.GetRootProperty().GetDstObjectCountByCriteria(meshes), 0);
    {
        testing::CountingAllocator counter;
        EXPECT_EQ(root.GetSrcObjectCountByCriteria(meshes), 0);
        EXPECT_EQ(root.GetSrcObjectByCriteria(meshes, 0), nullptr);
        EXPECT_EQ(top.GetDstObjectCountByCriteria(meshes), 0);
        EXPECT_EQ(top.GetDstObjectByCriteria(meshes, 0), nullptr);
        EXPECT_EQ(counter.Requests(), 0);
    }
    ASSERT_TRUE(root.ConnectSrcObject(&mesh));
    EXPECT_EQ(root.GetSrcObjectCountByCriteria(meshes), 1);
    EXPECT_EQ(root.GetSrcObjectByCriteria(meshes, 0), &mesh);
    ASSERT_TRUE(root.DisconnectSrcObject(&mesh));
    EXPECT_EQ(root.GetSrcObjectCountByCriteria(meshes), 0);
    EXPECT_EQ(root.GetSrcObjectByCriteria(meshes, 0), nullptr);
}

// Most objects have a few ends on a side (a parent, a document, an
// attribute): a filtered lookup tests them in place, with no cache made per
// object and filter, and answers in the ends' order as the cache does once
// the side holds more.
TEST_F(CriteriaTest, AFewEndsAreReadInPlaceAndManyThroughACache) {
    const FbxCriteria meshes = FbxCriteria::ObjectType(mWorld.mMesh);
    const FbxCriteria cameras = FbxCriteria::ObjectType(mWorld.mCamera);
    FakeObject hub("hub", mWorld.mCamera, FbxPropertyHandle(), nullptr);
    FbxProperty root = hub.GetRootProperty();
    std::vector<std::unique_ptr<FakeObject>> sources;
    std::vector<FakeObject*> meshList;
    const auto add = [&](int i) {
        const bool mesh = i % 3 == 0;
        sources.push_back(std::make_unique<FakeObject>(("s" + std::to_string(i)).c_str(),
                                                       mesh ? mWorld.mMesh : mWorld.mCamera, FbxPropertyHandle(),
                                                       nullptr));
        if (mesh) meshList.push_back(sources.back().get());
        return root.ConnectSrcObject(sources.back().get());
    };
    const auto expectMeshes = [&] {
        ASSERT_EQ(root.GetSrcObjectCountByCriteria(meshes), static_cast<int>(meshList.size()));
        for (size_t i = 0; i < meshList.size(); ++i)
            EXPECT_EQ(root.GetSrcObjectByCriteria(meshes, static_cast<int>(i)), meshList[i]) << i;
        EXPECT_EQ(root.GetSrcObjectByCriteria(meshes, static_cast<int>(meshList.size())), nullptr);
        EXPECT_EQ(meshList[0]->GetRootProperty().GetDstObjectCountByCriteria(cameras), 1);
        EXPECT_EQ(meshList[0]->GetRootProperty().GetDstObjectByCriteria(cameras, 0), &hub);
    };
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(add(i));
    expectMeshes();  // the criteria's shared records are made here
    {
        testing::CountingAllocator counter;
        expectMeshes();
        EXPECT_EQ(counter.Requests(), 0);
    }
    ASSERT_TRUE(add(9));
    {
        testing::CountingAllocator counter;
        expectMeshes();
        EXPECT_GT(counter.Requests(), 0);  // the cache of nine sources
    }
    // The cache follows later connections and removals in order.
    ASSERT_TRUE(add(12));
    ASSERT_TRUE(root.DisconnectSrcObject(meshList[1]));
    meshList.erase(meshList.begin() + 1);
    expectMeshes();
}

}  // namespace
}  // namespace orvan
