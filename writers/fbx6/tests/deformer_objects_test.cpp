// The FBX 6 per-kind loops together: a scene with one object of each kind
// written whole, and written with each of its allocations refused in turn,
// which must never pass for a whole write nor leave the scene changed.
#include <string>
#include <vector>

#include "caches/cache.h"
#include "geometry/character.h"
#include "geometry/cluster.h"
#include "geometry/constraint_parent.h"
#include "geometry/pose.h"
#include "geometry/skin.h"
#include "nodes/node.h"
#include "scene/collection.h"
#include "scene/container.h"
#include "scene/selection_set.h"
#include "shading/binding_operator.h"
#include "shading/binding_table.h"
#include "shading/file_texture.h"
#include "shading/implementation.h"
#include "shading/layered_texture.h"
#include "shading/surface_phong.h"
#include "shading/video.h"
#include "testing/counting_alloc.h"
#include "writers/fbx6/tests/blocks_test_fixture.h"

namespace orvan {
namespace {

// Runs the writer's per-kind loops over a scene filled by SetUp() with the objects they handle.
// AllLoops() calls the loops in a fixed order, and both tests go through it, so they cover the
// same work. One test checks the resulting block names in order. The other takes a full write as
// its reference, then repeats the write with one allocation refused at a time and compares
// whatever is reported as a success.
class Fbx6Loops : public testing::Fbx6BlocksTest {
protected:
    // The base SetUp must run first, since everything here is created in the inherited mScene. A
    // failed ASSERT in SetUp makes gtest skip the test body, so the tests can use the objects
    // without checking them again.
    void SetUp() override {
        testing::Fbx6BlocksTest::SetUp();
        mPhong = FbxSurfacePhong::Create(mScene, "Shiny");
        FbxFileTexture* wood = FbxFileTexture::Create(mScene, "wood");
        FbxLayeredTexture* layers = FbxLayeredTexture::Create(mScene, "layers");
        FbxVideo* video = FbxVideo::Create(mScene, "clip");
        FbxNode* bone = FbxNode::Create(mScene, "Bone");
        FbxSkin* skin = FbxSkin::Create(mScene, "Skin");
        FbxCluster* cluster = FbxCluster::Create(mScene, "Cluster");
        FbxPose* pose = FbxPose::Create(mScene, "Bind");
        FbxSelectionNode* selection = FbxSelectionNode::Create(mScene, "Picked");
        FbxSelectionSet* set = FbxSelectionSet::Create(mScene, "Set");
        FbxConstraintParent* parent = FbxConstraintParent::Create(mScene, "Follow");
        ASSERT_TRUE(mPhong && wood && layers && video && bone && skin && cluster && pose && selection && set &&
                    parent);
        ASSERT_TRUE(FbxCollection::Create(mScene, "Group") && FbxBindingTable::Create(mScene, "Table") &&
                    FbxBindingOperator::Create(mScene, "Op") && FbxImplementation::Create(mScene, "Impl") &&
                    FbxContainer::Create(mScene, "Box") && FbxCharacter::Create(mScene, "Hero"));
        FbxBindCacheClasses();
        FbxCache* disk = FbxCache::Create(mScene, "Disk");
        FbxCache* unsaved = FbxCache::Create(mScene, "OnlyEffects");
        ASSERT_TRUE(disk && unsaved);
        ASSERT_TRUE(disk->SetCacheFileName("disk.xml", "/caches/disk.xml"));
        unsaved->SetObjectFlags(FbxObject::kSavable, false);  // as the pre-processing leaves it
        mPhong->Diffuse.Set(FbxDouble3{0.5, 0.5, 0.5});
        ASSERT_TRUE(layers->GetRootProperty().ConnectSrcObject(wood));
        ASSERT_TRUE(video->SetFileName("/maps/wood.png"));
        cluster->AddControlPointIndex(3, 0.5);
        // Add() gives back the index of the new entry, so 0 is a success and a negative value a
        // failure.
        ASSERT_GE(pose->Add(bone, FbxMatrix()), 0);
        ASSERT_TRUE(selection->SetSelectionObject(bone));
        ASSERT_TRUE(set->AddMember(selection));
        parent->AddConstraintSource(bone);
    }

    /// Every loop of the objects section that this scene reaches.
    static void AllLoops(FbxWriterFbx6Impl& w, FbxScene* scene) {
        // The order of these calls sets the order of the records, and the name list in
        // EveryKindHasItsBlock follows it. A call added or moved here changes that list and the
        // position at which the cache record is looked up.
        w.WriteGenericNodes(scene);
        w.WriteContainers(scene);
        w.WritePoses(scene);
        w.WriteSelectionNodes(scene);
        w.WriteSelectionSets(scene);
        w.WriteMaterials(scene);
        w.WriteDeformers(scene);
        w.WriteVideos(scene);
        w.WriteTextures(scene);
        w.WriteCaches(scene);
        w.WriteImplementations(scene);
        w.WriteBindingTables(scene);
        w.WriteBindingOperators(scene);
        w.WriteCollections(scene);
        w.WriteConstraints(scene);
    }

    // Kept as a member because the allocation test looks at this material again after each write.
    FbxSurfacePhong* mPhong = nullptr;
};

TEST_F(Fbx6Loops, EveryKindHasItsBlock) {
    const Records records = Write([&](FbxWriterFbx6Impl& w) { AllLoops(w, mScene); });
    // Some names occur twice. The first "Collection" is the selection set and the second the plain
    // collection, the two "Deformer" blocks are the skin and the cluster, and the two "Constraint"
    // blocks are the parent constraint and the character, which is a constraint class too.
    EXPECT_EQ(Names(records),
              (std::vector<std::string>{"Container", "Pose", "SelectionNode", "Collection", "Material", "Deformer",
                                        "Deformer", "Video", "Texture", "LayeredTexture", "Cache", "Implementation",
                                        "BindingTable", "BindingOperator", "Collection", "Constraint",
                                        "Constraint"}));
    // Only the cache left savable, as a "Version" 100 block with its list.
    const testing::FbxBinaryRecord& cache = records.at(10);
    EXPECT_EQ(cache.values.at(0).Text(), "Cache::Disk");
    EXPECT_EQ(Line(cache, "Version"), "Version: I100");
    EXPECT_EQ(Property(cache, "CacheFileName"), "Property: S\"CacheFileName\" S\"KString\" S\"\" S\"disk.xml\"");
}

TEST_F(Fbx6Loops, RefusedAllocationsNeverPassForAWholeWrite) {
    long requests = 0;
    const Records whole = Write([&](FbxWriterFbx6Impl& w) {
        // Created inside the callback so that it counts the requests of the loops and not those of
        // setting up the writer. The count has to be read before the allocator goes out of scope.
        testing::CountingAllocator counting;
        AllLoops(w, mScene);
        requests = counting.Requests();
    });
    ASSERT_GT(requests, 0);
    // The first requests one by one, then a spread over the rest.
    std::vector<long> ranks;
    // Ranks 1 to 24 are all taken, then the step is requests / 40 + 1. With 400 requests that is
    // 11, giving 24, 35, 46 and so on up to 398. The added 1 keeps the step above zero when there
    // are fewer than 40 requests.
    for (long n = 1; n <= requests; n += n < 24 ? 1 : (requests / 40 + 1)) ranks.push_back(n);
    // The spread can step over the last request, so it is added by hand; at worst one rank is run
    // twice.
    ranks.push_back(requests);
    for (long n : ranks) {
        SCOPED_TRACE(n);
        bool injected = false;
        FbxStatus status;
        const Records records = Write(
            [&](FbxWriterFbx6Impl& w) {
                testing::CountingAllocator counting;
                counting.FailAt(n);
                AllLoops(w, mScene);
                injected = counting.Injected();
            },
            &status);
        // A refusal may end in an error, and then the records are not compared. When no error is
        // reported although a request was refused, the output must match the full write exactly.
        if (injected && !status.Error()) {
            EXPECT_EQ(testing::DumpRecords(records), testing::DumpRecords(whole));
        }
        // Checked for each rank, whether or not the write failed: a property of this name still on
        // the material would mean that the write had changed the scene.
        EXPECT_FALSE(mPhong->FindProperty("Diffuse").IsValid());
    }
}

}  // namespace
}  // namespace orvan
