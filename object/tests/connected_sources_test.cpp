/*
 * Tests FbxCollectConnectedSources, which gathers into a set the objects that feed a given object,
 * and the filtered source and destination lookups of a root property. The fixture joins four
 * objects by two root links and one property link, and its tests vary the depth, the criteria, the
 * starting contents of the set and the shape of the graph. The two memory tests build graphs of
 * their own and fail one allocation request per round, until a round ends with no request failed;
 * they then destroy the manager and check that nothing is still held.
 */
#include "object/connected_sources.h"

#include <climits>

#include <gtest/gtest.h>

#include "nodes/light.h"
#include "object/criteria.h"
#include "object/data_type.h"
#include "object/object.h"
#include "object/property.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

class ConnectedSources : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        // b, c and d all match this criteria, so the counts in the tests that use it depend on
        // links and depth alone.
        mAny = FbxCriteria::ObjectType(FbxObject::ClassId);
        // a <- b <- c through the roots; d's property "P" feeds a's "Q".
        mA = FbxObject::Create(mManager, "a");
        mB = FbxObject::Create(mManager, "b");
        mC = FbxObject::Create(mManager, "c");
        mD = FbxObject::Create(mManager, "d");
        ASSERT_TRUE(mA && mB && mC && mD);
        ASSERT_TRUE(mA->GetRootProperty().ConnectSrcObject(mB));
        ASSERT_TRUE(mB->GetRootProperty().ConnectSrcObject(mC));
        FbxProperty q = FbxProperty::CreateOnObject(mA, FbxDataTypeNumber, "Q", "", true, nullptr);
        FbxProperty p = FbxProperty::CreateOnObject(mD, FbxDataTypeNumber, "P", "", true, nullptr);
        ASSERT_TRUE(q.IsValid() && p.IsValid());
        // This link joins two properties and not the roots, so d can be found only as the owner of
        // P.
        ASSERT_TRUE(q.ConnectSrcProperty(p));
    }
    void TearDown() override {
        // The criteria is released while the manager still lives. The manager itself may be null
        // if SetUp stopped early.
        mAny.Release();
        if (mManager) mManager->Destroy();
    }

    FbxManager* mManager = nullptr;
    FbxCriteria mAny;
    FbxObject* mA = nullptr;
    FbxObject* mB = nullptr;
    FbxObject* mC = nullptr;
    FbxObject* mD = nullptr;
};

// Depth 1 reaches b and d, which feed a directly, and depth 2 adds c behind b. Depths below 1 and
// the depth 256 add nothing, while 255 is still accepted and finds the same three objects as 2.
TEST_F(ConnectedSources, DepthBoundsTheWalk) {
    const struct {
        int depth;
        // The expected return value, which is also the size of the set because each case starts
        // with an empty one.
        int added;
    } kCases[] = {{INT_MIN, 0}, {-1, 0}, {0, 0}, {256, 0}, {1, 2}, {2, 3}, {255, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.depth);
        FbxObjectSet set;
        EXPECT_EQ(FbxCollectConnectedSources(set, mA, mAny, c.depth), c.added);
        EXPECT_EQ(set.GetSize(), c.added);
        EXPECT_EQ(set.Find(mB) != nullptr, c.added >= 2);
        EXPECT_EQ(set.Find(mD) != nullptr, c.added >= 2);  // the owner of a source property
        EXPECT_EQ(set.Find(mC) != nullptr, c.added == 3);
        EXPECT_EQ(set.Find(mA), nullptr);
    }
}

TEST_F(ConnectedSources, BadInputAddsNothing) {
    FbxObjectSet set;
    EXPECT_EQ(FbxCollectConnectedSources(set, nullptr, mAny, 10), 0);
    // A default-constructed criteria is treated like a null start object: the result is 0 and the
    // set stays empty.
    EXPECT_EQ(FbxCollectConnectedSources(set, mA, FbxCriteria(), 10), 0);
    EXPECT_EQ(set.GetSize(), 0);
}

TEST_F(ConnectedSources, KnownObjectsAreNeitherCountedNorVisited) {
    FbxObjectSet set;
    ASSERT_TRUE(set.Insert(mB).first);
    // d feeds a directly, but being in the set already it does not count either, which leaves 0.
    ASSERT_TRUE(set.Insert(mD).first);
    // b is known, so c behind it is never reached.
    EXPECT_EQ(FbxCollectConnectedSources(set, mA, mAny, 255), 0);
    EXPECT_FALSE(set.Find(mC));
}

// The walk now runs a, b, c and back to a. The start object is not put in the set beforehand, so
// it counts when it is reached: b, c, d and a make 4. Known objects are not visited again, which
// ends the cycle.
TEST_F(ConnectedSources, ACycleEndsAndTheObjectComesBackAsASource) {
    ASSERT_TRUE(mC->GetRootProperty().ConnectSrcObject(mA));
    FbxObjectSet set;
    EXPECT_EQ(FbxCollectConnectedSources(set, mA, mAny, 255), 4);
    EXPECT_TRUE(set.Find(mA));
}

TEST_F(ConnectedSources, TheCriteriaFiltersSourcesAndOwners) {
    FbxLight* light = FbxLight::Create(mManager, "lamp");
    ASSERT_NE(light, nullptr);
    ASSERT_TRUE(mA->GetRootProperty().ConnectSrcObject(light));
    FbxObjectSet set;
    // Only the lamp counts. b and c fail the criteria as sources, and d fails it as the owner of
    // P.
    EXPECT_EQ(FbxCollectConnectedSources(set, mA, FbxCriteria::ObjectType(FbxLight::ClassId), 255), 1);
    EXPECT_TRUE(set.Find(light));
}

TEST(ConnectedSourcesMemory, AFailedInsertIsReportedAndNothingLeaks) {
    testing::CountingAllocator counting;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    FbxObject* a = FbxObject::Create(manager, "a");
    FbxObject* b = FbxObject::Create(manager, "b");
    FbxObject* c = FbxObject::Create(manager, "c");
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(a->GetRootProperty().ConnectSrcObject(b));
    ASSERT_TRUE(b->GetRootProperty().ConnectSrcObject(c));
    {
        // The inner block ends the life of the criteria before the manager is destroyed.
        const FbxCriteria any = FbxCriteria::ObjectType(FbxObject::ClassId);
        for (long n = 1;; ++n) {
            FbxObjectSet set;
            counting.FailAt(n);
            const int added = FbxCollectConnectedSources(set, a, any, 255);
            const bool injected = counting.Injected();
            counting.FailAt(0);
            if (!injected) {
                EXPECT_EQ(added, 2);
                break;
            }
            // A failed request either ends the walk with -1 or is one the walk can do without, and
            // then the full count of b and c is due. A partial count such as 1 is not accepted.
            EXPECT_TRUE(added == -1 || added == 2) << "request " << n;
        }
    }
    manager->Destroy();
    EXPECT_EQ(counting.Live(), 0);
}

TEST(FilteredLookupMemory, WithoutRoomForItsCacheALookupStillAnswersInFull) {
    testing::CountingAllocator counting;
    FbxManager* manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
    {
        const FbxCriteria lights = FbxCriteria::ObjectType(FbxLight::ClassId);
        const FbxCriteria any = FbxCriteria::ObjectType(FbxObject::ClassId);
        // The criteria the queries combine are kept by the kit once made.
        FbxObject* warm = FbxObject::Create(manager, "warm");
        ASSERT_NE(warm, nullptr);
        (void)warm->GetRootProperty().GetSrcObjectCountByCriteria(lights);
        (void)warm->GetRootProperty().GetDstObjectCountByCriteria(any);
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            // New objects each round, so that no cache of an earlier round answers.
            FbxObject* holder = FbxObject::Create(manager, "holder");
            FbxObject* plain = FbxObject::Create(manager, "plain");
            FbxLight* first = FbxLight::Create(manager, "first");
            FbxLight* second = FbxLight::Create(manager, "second");
            ASSERT_TRUE(holder && plain && first && second);
            for (FbxObject* source : {static_cast<FbxObject*>(first), plain, static_cast<FbxObject*>(second)})
                ASSERT_TRUE(holder->GetRootProperty().ConnectSrcObject(source));
            // Request n may fall in whichever of the four lookups below gets that far. The sources
            // of holder are first, plain and second, so the lights number 2 and the one at index 1
            // is second.
            counting.FailAt(n);
            const int count = holder->GetRootProperty().GetSrcObjectCountByCriteria(lights);
            FbxObject* at1 = holder->GetRootProperty().GetSrcObjectByCriteria(lights, 1);
            const int destinations = first->GetRootProperty().GetDstObjectCountByCriteria(any);
            FbxObject* destination = first->GetRootProperty().GetDstObjectByCriteria(any, 0);
            const bool injected = counting.Injected();
            counting.FailAt(0);
            EXPECT_EQ(count, 2);
            EXPECT_EQ(at1, second);
            EXPECT_EQ(destinations, 1);
            EXPECT_EQ(destination, holder);
            if (!injected) break;
        }
    }
    // The objects of all the rounds are still alive here and go with the manager.
    manager->Destroy();
    EXPECT_EQ(counting.Live(), 0);
}

}  // namespace
}  // namespace orvan
