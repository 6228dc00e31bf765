/*
 * Builds small graphs of skins, clusters, nodes and meshes in a manager and reads them back
 * through their public calls. The fixture makes a new manager for each of its tests, and the
 * objects made in it are left for the manager to clean up. Clusters, linked nodes, geometry and
 * caches are held as connections between objects, so many checks count connections or look at a
 * link from both ends. Later tests copy and clone a filled skin, and the sweep test runs its own
 * managers without the fixture.
 */
#include "geometry/skin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/string_list.h"
#include "geometry/cluster.h"
#include "geometry/mesh.h"
#include "geometry/sub_deformer.h"
#include "geometry/tests/allocation_sweep.h"
#include "geometry/vertex_cache_deformer.h"
#include "nodes/node.h"
#include "object/clone_manager.h"
#include "scene/class_registry.h"
#include "scene/manager.h"

namespace orvan {
namespace {

class SkinTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use mManager without
    // checking it.
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
    }
    void TearDown() override { mManager->Destroy(); }

    // Uses EXPECT and not ASSERT because a function that returns a value cannot hold a fatal
    // assertion; on failure the caller gets null. Pass nullptr for a cluster that needs no linked
    // node.
    FbxCluster* Cluster(FbxNode* link) {
        FbxCluster* cluster = FbxCluster::Create(mManager, "");
        EXPECT_NE(cluster, nullptr);
        if (cluster) cluster->SetLink(link);
        return cluster;
    }
    // Returns the list by value, so a string taken from it lives only to the end of the calling
    // expression. The checks compare it within that same expression.
    static FbxStringList Flags(const FbxObject& object) {
        FbxStringList flags;
        object.GetTypeFlags(flags);
        return flags;
    }

    FbxManager* mManager = nullptr;
};

TEST_F(SkinTest, NewDeformersAndPartsStartEmpty) {
    FbxSkin* skin = FbxSkin::Create(mManager, "skin");
    FbxCluster* cluster = FbxCluster::Create(mManager, "cluster");
    FbxSubDeformer* part = FbxSubDeformer::Create(mManager, "part");
    FbxDeformer* base = FbxDeformer::Create(mManager, "base");
    ASSERT_TRUE(skin && cluster && part && base);
    // These defaults are what a caller sees before setting anything, so a change to one of them
    // changes how untouched skins read.
    EXPECT_EQ(skin->GetDeformAccuracy(), 50.0);
    EXPECT_EQ(skin->GetSkinningType(), FbxSkin::eRigid);
    EXPECT_EQ(skin->GetDeformerType(), FbxDeformer::eSkin);
    EXPECT_EQ(base->GetDeformerType(), FbxDeformer::eUnknown);
    EXPECT_FALSE(skin->GetMultiLayer());
    EXPECT_EQ(skin->GetControlPointIndices(), nullptr);
    EXPECT_EQ(Flags(*skin).GetCount(), 1);
    EXPECT_STREQ(Flags(*skin).GetStringAt(0), "Deformer");
    // The plain deformer adds no type flag, while a skin adds exactly one.
    EXPECT_EQ(Flags(*base).GetCount(), 0);

    EXPECT_EQ(cluster->GetLinkMode(), FbxCluster::eAdditive);
    EXPECT_EQ(cluster->GetSubDeformerType(), FbxSubDeformer::eCluster);
    EXPECT_STREQ(Flags(*cluster).GetStringAt(0), "SubDeformer");
    EXPECT_EQ(part->GetSubDeformerType(), FbxSubDeformer::eUnknown);
    EXPECT_FALSE(part->GetMultiLayer());
    // The matrix starts with a translation of 9 on each axis, so reading identity proves that the
    // getter overwrote its argument and did not just leave it alone.
    FbxAffineMatrix link;
    link.SetT(FbxVector4(9, 9, 9, 0));
    EXPECT_TRUE(cluster->GetTransformLinkMatrix(link).IsIdentity());
    EXPECT_FALSE(cluster->IsTransformParentSet());
    EXPECT_EQ(cluster->GetLink(), nullptr);
    EXPECT_EQ(cluster->GetSrcModelReference(), nullptr);
    // The property exists from the start even though nothing is connected to it yet.
    EXPECT_TRUE(cluster->SrcModelReference.IsValid());

    // A cast to the wrong class and a cast of null both give null, so callers can cast first and
    // test the result once.
    EXPECT_EQ(FbxCastToSkin(cluster), nullptr);
    EXPECT_EQ(FbxCastToSkin(nullptr), nullptr);
    EXPECT_EQ(FbxCastToCluster(cluster), cluster);
    EXPECT_EQ(FbxCastToDeformer(skin), skin);
}

TEST_F(SkinTest, SkinLimitsBlendWeightsAndClusterKeepsWeightsAsGiven) {
    FbxSkin* skin = FbxSkin::Create(mManager, "skin");
    FbxCluster* cluster = Cluster(nullptr);
    ASSERT_TRUE(skin && cluster);
    // The skin limits weights to the range 0 to 1: 1.7 is stored as 1, -0.2 as 0, and 0.25 stays.
    // NaN becomes 0. The cluster gets the same input and keeps it unchanged.
    const struct {
        int index;
        double weight;
        double skinStores;
    } kCases[] = {{3, 1.7, 1.0}, {4, -0.2, 0.0}, {5, 0.25, 0.25}, {6, std::nan(""), 0.0}};
    for (const auto& c : kCases) {
        skin->AddControlPointIndex(c.index, c.weight);
        cluster->AddControlPointIndex(c.index, c.weight);
    }
    // A negative index is dropped by both classes, so each still holds the four entries from the
    // table.
    skin->AddControlPointIndex(-1, 0.5);
    cluster->AddControlPointIndex(-1, 0.5);
    ASSERT_EQ(skin->GetControlPointIndicesCount(), 4);
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(skin->GetControlPointIndices()[i], kCases[i].index);
        EXPECT_EQ(skin->GetControlPointBlendWeights()[i], kCases[i].skinStores);
        EXPECT_EQ(cluster->GetControlPointIndices()[i], kCases[i].index);
    }
    EXPECT_EQ(cluster->GetControlPointWeights()[0], 1.7);
    EXPECT_EQ(cluster->GetControlPointWeights()[1], -0.2);
    // NaN never compares equal to itself, so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(cluster->GetControlPointWeights()[3]));

    // A negative count changes nothing; a new size zero-fills; 0 frees.
    EXPECT_FALSE(cluster->SetControlPointIWCount(-1));
    EXPECT_EQ(cluster->GetControlPointIndicesCount(), 4);
    // Growing from 4 entries to 6 keeps what was there: entry 0 still has weight 1.0, while the
    // new entry 5 has index 0 and weight 0.
    EXPECT_TRUE(skin->SetControlPointIWCount(6));
    EXPECT_EQ(skin->GetControlPointIndices()[5], 0);
    EXPECT_EQ(skin->GetControlPointBlendWeights()[5], 0.0);
    EXPECT_EQ(skin->GetControlPointBlendWeights()[0], 1.0);
    EXPECT_TRUE(skin->SetControlPointIWCount(0));
    EXPECT_EQ(skin->GetControlPointIndices(), nullptr);
    EXPECT_EQ(skin->GetControlPointBlendWeights(), nullptr);
}

TEST_F(SkinTest, ClusterMatricesReadBackThroughTranslationRotationAndScaling) {
    FbxCluster* cluster = Cluster(nullptr);
    ASSERT_NE(cluster, nullptr);
    // A translation of (1, 2, 3), a quarter turn about Z and unit scale: each part can be
    // recovered from the matrix, so it survives being taken apart and rebuilt.
    const FbxAffineMatrix bound(FbxVector4(1, 2, 3, 0), FbxVector4(0, 0, 90, 0), FbxVector4(1, 1, 1, 0));
    cluster->SetTransformMatrix(bound);
    FbxAffineMatrix out;
    cluster->GetTransformMatrix(out);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out.GetT()[i], FbxVector4(1, 2, 3, 0)[i], 1e-12);
        // Angles are in degrees and come back through trigonometry, hence a looser tolerance than
        // for the translation.
        EXPECT_NEAR(out.GetR()[i], FbxVector4(0, 0, 90, 0)[i], 1e-9);
    }
    // CompareWithTolerance returns 0 when the matrices match.
    EXPECT_EQ(out.CompareWithTolerance(bound, 1e-12), 0);

    // A shear does not survive the rebuild.
    FbxAffineMatrix sheared;
    // Row 1 becomes (0.5, 1, 0), whose dot product with row 0, (1, 0, 0), is 0.5. The axes are no
    // longer perpendicular, and translation, rotation and scaling alone cannot express that.
    sheared[1] = FbxVector4(0.5, 1, 0, 0);
    cluster->SetTransformAssociateModelMatrix(sheared);
    EXPECT_NE(cluster->GetTransformAssociateModelMatrix(out).CompareWithTolerance(sheared, 1e-6), 0);

    cluster->SetTransformParentMatrix(bound);
    // The flag follows the setter, so a parent matrix that was set can be told from one that
    // merely reads as identity.
    EXPECT_TRUE(cluster->IsTransformParentSet());
    EXPECT_EQ(cluster->GetTransformParentMatrix(out).CompareWithTolerance(bound, 1e-12), 0);
    // Reset has to clear the flag as well as the matrices; both are checked, since either could be
    // left behind.
    cluster->Reset();
    EXPECT_FALSE(cluster->IsTransformParentSet());
    EXPECT_TRUE(cluster->GetTransformMatrix(out).IsIdentity());
    EXPECT_TRUE(cluster->GetTransformParentMatrix(out).IsIdentity());
}

TEST_F(SkinTest, LinksUserDataAndAssociateModel) {
    FbxNode* first = FbxNode::CreateInManager(mManager, "first");
    FbxNode* second = FbxNode::CreateInManager(mManager, "second");
    FbxCluster* cluster = Cluster(first);
    ASSERT_TRUE(first && second && cluster);
    // SetLink adds a connection and does not replace the earlier one. Both nodes stay connected,
    // GetLink reports the first, and a null link is ignored.
    cluster->SetLink(second);
    cluster->SetLink(nullptr);
    EXPECT_EQ(cluster->GetLink(), first);
    EXPECT_TRUE(cluster->GetRootProperty().IsConnectedSrcObject(second));

    cluster->SetUserData("Tag", "value");
    // The id is matched without regard to case. An unknown or null id still gives a string and not
    // a null pointer.
    EXPECT_STREQ(cluster->GetUserDataById("tAG"), "value");
    EXPECT_STREQ(cluster->GetUserDataById("other"), "");
    EXPECT_STREQ(cluster->GetUserDataById(nullptr), "");

    // Unlike SetLink, this setter replaces: after two calls only the second node is connected.
    cluster->SetSrcModelReference(first);
    cluster->SetSrcModelReference(second);
    EXPECT_EQ(cluster->GetSrcModelReference(), second);
    EXPECT_EQ(cluster->SrcModelReference.GetSrcObjectCount(), 1);

    // Reset lets go of the first link only, and of the associate model.
    cluster->Reset();
    // With the first link gone, the second moves up to be the one GetLink returns.
    EXPECT_EQ(cluster->GetLink(), second);
    EXPECT_FALSE(cluster->GetRootProperty().IsConnectedSrcObject(first));
    EXPECT_EQ(cluster->GetSrcModelReference(), nullptr);
    EXPECT_STREQ(cluster->GetUserDataId(), "");
    EXPECT_EQ(cluster->GetLinkMode(), FbxCluster::eAdditive);
}

TEST_F(SkinTest, ClustersAndGeometryAreJoinedByConnections) {
    FbxSkin* skin = FbxSkin::Create(mManager, "skin");
    FbxMesh* mesh = FbxMesh::CreateInManager(mManager, "mesh");
    FbxMesh* other = FbxMesh::CreateInManager(mManager, "other");
    FbxCluster* cluster = Cluster(nullptr);
    FbxCluster* stranger = Cluster(nullptr);
    ASSERT_TRUE(skin && mesh && other && cluster && stranger);
    // Null is refused with a false result, and positions outside the list give null from
    // GetCluster.
    EXPECT_FALSE(skin->AddCluster(nullptr));
    EXPECT_TRUE(skin->AddCluster(cluster));
    EXPECT_EQ(skin->GetClusterCount(), 1);
    EXPECT_EQ(skin->GetCluster(0), cluster);
    EXPECT_EQ(skin->GetCluster(1), nullptr);
    EXPECT_EQ(skin->GetCluster(-1), nullptr);
    // Removal returns the cluster on success and null when the cluster was not in this skin, so
    // the result tells whether anything changed.
    EXPECT_EQ(skin->RemoveCluster(stranger), nullptr);
    EXPECT_EQ(skin->RemoveCluster(nullptr), nullptr);
    EXPECT_EQ(skin->RemoveCluster(cluster), cluster);
    EXPECT_EQ(skin->GetClusterCount(), 0);

    // AddDeformer returns the position of the new deformer, here 0.
    EXPECT_EQ(mesh->AddDeformer(skin), 0);
    // The skin is already connected to this mesh, so setting it again must leave one connection
    // and not two.
    EXPECT_TRUE(skin->SetGeometry(mesh));
    EXPECT_EQ(skin->GetRootProperty().GetDstObjectCount(), 1);
    // Moving to another mesh also detaches the skin from the old one: a skin deforms one geometry
    // at a time. A null geometry only detaches and still counts as success.
    EXPECT_TRUE(skin->SetGeometry(other));
    EXPECT_EQ(skin->GetGeometry(), other);
    EXPECT_EQ(mesh->GetDeformerCount(), 0);
    EXPECT_TRUE(skin->SetGeometry(nullptr));
    EXPECT_EQ(skin->GetGeometry(), nullptr);
    EXPECT_EQ(other->GetDeformerCount(), 0);

    // Creating a skin with a mesh as its container connects the two at once, without a call to
    // SetGeometry.
    FbxSkin* made = FbxSkin::Create(static_cast<FbxObject*>(mesh), "made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetGeometry(), mesh);
    // The cast picks the overload that takes a container; a bare nullptr would fit the one that
    // takes a manager as well.
    EXPECT_EQ(FbxSkin::Create(static_cast<FbxObject*>(nullptr), "none"), nullptr);
}

TEST_F(SkinTest, CopyAppendsCopiesOfTheOtherSkinsClusters) {
    FbxNode* bone = FbxNode::CreateInManager(mManager, "bone");
    FbxSkin* source = FbxSkin::Create(mManager, "source");
    FbxSkin* target = FbxSkin::Create(mManager, "target");
    FbxCluster* kept = Cluster(nullptr);
    ASSERT_TRUE(bone && source && target && kept);
    source->SetDeformAccuracy(12.5);
    source->SetSkinningType(FbxSkin::eDualQuaternion);
    source->AddControlPointIndex(1, 0.5);
    // Each cluster gets its own control point index and X translation, 0 and 1, so the copies can
    // be matched to their sources by position.
    for (int i = 0; i < 2; ++i) {
        FbxCluster* cluster = Cluster(bone);
        cluster->AddControlPointIndex(i, 0.75);
        cluster->SetLinkMode(FbxCluster::eTotalOne);
        cluster->SetTransformLinkMatrix(FbxAffineMatrix(FbxVector4(i, 0, 0, 0), FbxVector4(), FbxVector4(1, 1, 1, 0)));
        ASSERT_TRUE(source->AddCluster(cluster));
    }
    // The target already holds a cluster, which shows that Copy appends: 1 kept plus 2 copied
    // makes 3, with the kept one still at position 0.
    ASSERT_TRUE(target->AddCluster(kept));
    target->Copy(*source);
    ASSERT_EQ(target->GetClusterCount(), 3);
    EXPECT_EQ(target->GetCluster(0), kept);
    EXPECT_EQ(target->GetDeformAccuracy(), 12.5);
    EXPECT_EQ(target->GetSkinningType(), FbxSkin::eDualQuaternion);
    // The skin's own control point entries are not copied: the source has one and the target still
    // has none.
    EXPECT_EQ(target->GetControlPointIndicesCount(), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Copies start after the kept cluster, so source cluster 0 is found at 1 and source
        // cluster 1 at 2.
        FbxCluster* copy = target->GetCluster(1 + i);
        EXPECT_NE(copy, source->GetCluster(i));
        // The cluster is new but the bone is shared: links are connected again and not cloned.
        EXPECT_EQ(copy->GetLink(), bone);
        EXPECT_EQ(copy->GetLinkMode(), FbxCluster::eTotalOne);
        ASSERT_EQ(copy->GetControlPointIndicesCount(), 1);
        EXPECT_EQ(copy->GetControlPointIndices()[0], i);
        EXPECT_EQ(copy->GetControlPointWeights()[0], 0.75);
        FbxAffineMatrix link;
        EXPECT_EQ(copy->GetTransformLinkMatrix(link).GetT()[0], i);
    }
    EXPECT_EQ(source->GetClusterCount(), 2);
    // Copying a skin onto itself must do nothing, or its three clusters would be appended to
    // themselves.
    target->Copy(*target);
    EXPECT_EQ(target->GetClusterCount(), 3);
}

TEST_F(SkinTest, CloneRecordsAnEntryPerCluster) {
    FbxNode* bone = FbxNode::CreateInManager(mManager, "bone");
    FbxSkin* skin = FbxSkin::Create(mManager, "skin");
    ASSERT_TRUE(bone && skin);
    FbxCluster* clusters[2] = {Cluster(bone), Cluster(bone)};
    for (FbxCluster* cluster : clusters) ASSERT_TRUE(skin->AddCluster(cluster));
    FbxObjectMap cloneSet;
    FbxSkin* clone = FbxCast<FbxSkin>(skin->Clone(0, nullptr, &cloneSet));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "skin");
    ASSERT_EQ(clone->GetClusterCount(), 2);
    // Both entries belong to clusters, as the loop below finds each one, so the skin itself is not
    // recorded in the map.
    EXPECT_EQ(cloneSet.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto* record = cloneSet.Find(clusters[i]);
        ASSERT_NE(record, nullptr);
        // The map leads from an original cluster to its clone, in the same order as in the cloned
        // skin.
        EXPECT_EQ(record->GetValue().mClone, clone->GetCluster(i));
        EXPECT_NE(clone->GetCluster(i), clusters[i]);
        EXPECT_EQ(clone->GetCluster(i)->GetLink(), bone);
    }
    EXPECT_EQ(skin->GetClusterCount(), 2);
}

TEST(SkinAllocationTest, ACloneIsWholeOrNotMade) {
    testing::SweepAllocations(
        200, 7,
        [](FbxManager* manager) -> FbxObject* {
            FbxSkin* skin = FbxSkin::Create(manager, "skin");
            FbxNode* bone = FbxNode::CreateInManager(manager, "bone");
            // Creation can fail while allocations are being refused, so each object is tested
            // before use and null ends the attempt.
            if (!skin || !bone) return nullptr;
            for (int i = 0; i < 2; ++i) {
                FbxCluster* cluster = FbxCluster::Create(manager, "");
                if (!cluster) return nullptr;
                cluster->SetLink(bone);
                cluster->AddControlPointIndex(i, 0.5);
                if (!skin->AddCluster(cluster)) return nullptr;
            }
            return skin->Clone(0, nullptr, nullptr);
        },
        [](FbxManager*, FbxObject* object) {
            auto* clone = FbxCast<FbxSkin>(object);
            ASSERT_NE(clone, nullptr);
            EXPECT_LE(clone->GetClusterCount(), 2);
        });
}

/// An object of a run-time class derived from the cache class.
class TestCache : public FbxObject {
public:
    TestCache(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

TEST_F(SkinTest, VertexCacheDeformerHoldsOneCache) {
    // The run-time class names the cache class as its parent, so its objects pass wherever the
    // deformer looks for a cache.
    const FbxClassId cacheClass = mManager->RegisterClassAtRuntime(
        "TestCache", FbxGetKitClassId(kFbxClassCache), &FbxAllocateObject<TestCache>, nullptr, nullptr);
    ASSERT_TRUE(cacheClass.IsValid());
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(mManager, "cache deformer");
    ASSERT_NE(deformer, nullptr);
    EXPECT_EQ(deformer->GetDeformerType(), FbxDeformer::eVertexCache);
    EXPECT_TRUE(deformer->Active.Get());
    EXPECT_EQ(deformer->ChannelName.Get(), FbxString(""));
    EXPECT_EQ(deformer->CacheSet.Get(), FbxString("FbxCacheExport"));
    EXPECT_EQ(deformer->ChannelType.Get(), 0);
    // Held as a plain property, through which the four enum names can be read by position.
    FbxProperty channelType = deformer->ChannelType;
    ASSERT_EQ(channelType.GetEnumCount(), 4);
    EXPECT_STREQ(channelType.GetEnumValue(0), "Positions");
    EXPECT_STREQ(channelType.GetEnumValue(3), "UserDefined");
    // Created in this order, whatever the order of the members.
    FbxProperty property = deformer->FindProperty("ChannelName");
    for (const char* next : {"Active", "CacheSet", "ChannelType"}) {
        property = deformer->GetNextProperty(property);
        EXPECT_EQ(property.GetName(), FbxString(next));
    }
    EXPECT_EQ(deformer->GetCache(), nullptr);

    // These objects are TestCache and not FbxCache, so the test only passes the pointers on and
    // compares them; it calls nothing on them.
    auto* first = reinterpret_cast<FbxCache*>(mManager->CreateObjectOfClass(cacheClass, "first"));
    auto* second = reinterpret_cast<FbxCache*>(mManager->CreateObjectOfClass(cacheClass, "second"));
    ASSERT_TRUE(first && second);
    deformer->SetCache(first);
    // The second cache replaces the first, and null leaves the current one in place, so one source
    // connection remains.
    deformer->SetCache(second);
    deformer->SetCache(nullptr);
    EXPECT_EQ(deformer->GetCache(), second);
    EXPECT_EQ(deformer->GetRootProperty().GetSrcObjectCount(), 1);

    FbxVertexCacheDeformer* copy = FbxVertexCacheDeformer::Create(mManager, "copy");
    FbxVertexCacheDeformer* empty = FbxVertexCacheDeformer::Create(mManager, "empty");
    ASSERT_TRUE(copy && empty);
    deformer->ChannelName.Set(FbxString("points"));
    copy->SetCache(first);
    // Copy swaps the cache that the target already had for the source's cache, and takes over the
    // property values.
    copy->Copy(*deformer);
    EXPECT_EQ(copy->GetCache(), second);
    EXPECT_EQ(copy->ChannelName.Get(), FbxString("points"));
    // A source without a cache does not clear the target's: the copy still points to the second
    // one.
    copy->Copy(*empty);
    EXPECT_EQ(copy->GetCache(), second);
    mManager->UnregisterClass(cacheClass);
}

}  // namespace
}  // namespace orvan
