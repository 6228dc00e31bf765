/*
 * Exercises the process-wide state behind animation curves: a counted engine start, the key
 * attribute and key block pools that exist while the count is above zero, a time warp registry and
 * a few settings. The tests share this state, so each one pairs its starts with releases and puts
 * back what it changed. Where memory matters, a counting allocator confirms that no allocation is
 * left once both curve and engine are gone.
 */
#include "animation/curves/kfcurve_engine.h"

#include <gtest/gtest.h>

#include "animation/curves/kfcurve.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

TEST(KFCurveEngine, StartsAreCountedAndTheLastReleaseStops) {
    ASSERT_EQ(KFCurveEngineGetStartCount(), 0);
    EXPECT_EQ(KFCurveGetKeyAttrPool(), nullptr);
    KFCurveEngineRelease();  // without a start: ignored
    EXPECT_EQ(KFCurveEngineGetStartCount(), 0);

    ASSERT_TRUE(KFCurveEngineInit());
    KFCurveKeyAttrPool* attrPool = KFCurveGetKeyAttrPool();
    KFCurveKeyBlockPool* blockPool = KFCurveGetKeyBlockPool();
    ASSERT_NE(attrPool, nullptr);
    ASSERT_NE(blockPool, nullptr);
    EXPECT_EQ(blockPool->GetBlockSize(), kKFCurveKeyBlockBytes);
    // A fresh start already holds one free block, before any curve asks for one.
    EXPECT_EQ(blockPool->GetFreeCount(), 1);
    ASSERT_TRUE(KFCurveEngineInit());
    EXPECT_EQ(KFCurveGetKeyAttrPool(), attrPool);
    EXPECT_EQ(KFCurveGetKeyBlockPool(), blockPool);
    EXPECT_EQ(KFCurveEngineGetStartCount(), 2);

    // The count drops from 2 to 1, so the same pools must stay in place; the next release reaches
    // 0 and removes them.
    KFCurveEngineRelease();
    EXPECT_EQ(KFCurveGetKeyAttrPool(), attrPool);
    KFCurveEngineRelease();
    EXPECT_EQ(KFCurveGetKeyAttrPool(), nullptr);
    EXPECT_EQ(KFCurveGetKeyBlockPool(), nullptr);

    ASSERT_TRUE(KFCurveEngineInit());
    EXPECT_NE(KFCurveGetKeyAttrPool(), nullptr);
    KFCurveEngineRelease();
}

TEST(KFCurveEngine, CurvesOfOneStartSurviveTheReleaseOfAnother) {
    testing::CountingAllocator alloc;
    ASSERT_TRUE(KFCurveEngineInit());  // first manager
    ASSERT_TRUE(KFCurveEngineInit());  // second manager
    KFCurve* curve = KFCurveCreate();
    ASSERT_NE(curve, nullptr);
    for (int i = 0; i < 200; ++i) curve->KeyAdd(FbxTime(i * 1000LL));
    KFCurveEngineRelease();  // the first manager goes
    // Edits after the first release prove that the pools still serve a curve created earlier.
    for (int i = 0; i < 100; ++i) curve->KeySetTangentMode(i, kKFCurveTangentUser);
    // Both ends of the range are removed: indices 10 to 150 are 141 keys, and 200 - 141 leaves 59.
    // The key at time 5000 has index 5, so it survives for the evaluation below.
    curve->KeyRemove(10, 150);
    EXPECT_EQ(curve->KeyGetCount(), 59);
    EXPECT_FLOAT_EQ(curve->Evaluate(FbxTime(5000)), 0.0f);
    KFCurveDestroy(curve);
    KFCurveEngineRelease();
    EXPECT_EQ(alloc.Live(), 0);
    EXPECT_EQ(KFCurveGetKeyAttrCount(), 0);
}

TEST(KFCurveEngine, CurveOutlivingTheEngineFreesItsStorageDirectly) {
    testing::CountingAllocator alloc;
    ASSERT_TRUE(KFCurveEngineInit());
    KFCurve* curve = KFCurveCreate();
    ASSERT_NE(curve, nullptr);
    for (int i = 0; i < 70; ++i) curve->KeyAdd(FbxTime(i * 1000LL));
    curve->KeySetTangentMode(3, kKFCurveTangentUser);
    // This is the only start, so the pools go while the curve still holds 70 keys. Destroying it
    // afterwards must work without them.
    KFCurveEngineRelease();
    KFCurveDestroy(curve);
    EXPECT_EQ(alloc.Live(), 0);
    EXPECT_EQ(KFCurveGetKeyBlockBytes(), 0);
}

TEST(KFCurveEngine, EngineStartFailsCleanlyWithoutMemory) {
    testing::CountingAllocator alloc;
    // Fails a later request on each pass until a start completes with no failure injected. If a
    // start made three requests, passes 1 to 3 would inject and pass 4 would end the loop.
    for (long n = 1;; ++n) {
        alloc.FailAt(n);
        const bool started = KFCurveEngineInit();
        const bool injected = alloc.Injected();
        alloc.FailAt(0);
        if (started) {
            EXPECT_EQ(KFCurveEngineGetStartCount(), 1);
            KFCurveEngineRelease();
        } else {
            EXPECT_EQ(KFCurveEngineGetStartCount(), 0);
        }
        EXPECT_EQ(alloc.Live(), 0) << "request " << n;
        if (!injected) break;
    }
}

TEST(KFCurveEngine, TimeWarpRegistryWalksEntriesInIndexOrder) {
    // Only two distinct, aligned addresses are needed; no node is ever constructed here.
    alignas(8) char storageA[8], storageB[8];
    auto* nodeA = reinterpret_cast<KFCurveNode*>(storageA);
    auto* nodeB = reinterpret_cast<KFCurveNode*>(storageB);
    int id = 99;
    EXPECT_EQ(KFCurveNodeFindTimeWarp(3), nullptr);
    EXPECT_FALSE(KFCurveNodeFindTimeWarpId(nodeA, id));

    FbxPointerMap registry;
    EXPECT_TRUE(registry.Add(7, reinterpret_cast<uintptr_t>(nodeA)));
    EXPECT_TRUE(registry.Add(3, reinterpret_cast<uintptr_t>(nodeA)));
    // Widening through a signed type keeps the negative id's upper bits set, so a lookup with -2
    // finds the same key.
    EXPECT_TRUE(registry.Add(static_cast<uintptr_t>(static_cast<intptr_t>(-2)), reinterpret_cast<uintptr_t>(nodeB)));
    EXPECT_EQ(KFCurveNodeSetTimeWarpRegistry(&registry), nullptr);
    EXPECT_EQ(KFCurveNodeFindTimeWarp(7), nodeA);
    EXPECT_EQ(KFCurveNodeFindTimeWarp(-2), nodeB);
    EXPECT_EQ(KFCurveNodeFindTimeWarp(5), nullptr);
    // Key 7 was added before key 3, yet 3 is reported: the walk follows key order, not insertion
    // order.
    ASSERT_TRUE(KFCurveNodeFindTimeWarpId(nodeA, id));
    EXPECT_EQ(id, 3);  // the first of the two entries holding the node
    ASSERT_TRUE(KFCurveNodeFindTimeWarpId(nodeB, id));
    EXPECT_EQ(id, -2);
    EXPECT_FALSE(KFCurveNodeFindTimeWarpId(nullptr, id));
    // The setter hands back the previous registry. Unsetting it here matters because the map is
    // local and would otherwise leave a dangling pointer.
    EXPECT_EQ(KFCurveNodeSetTimeWarpRegistry(nullptr), &registry);
    EXPECT_EQ(KFCurveNodeFindTimeWarp(7), nullptr);
}

TEST(KFCurveEngine, SettingsStartAtTheirDefaultsAndKeepWhatIsSet) {
    EXPECT_EQ(KFCurveGetUnrollQualityTolerance(), 0.25);
    EXPECT_FALSE(KFCurveGetUnrollTestQuality());
    EXPECT_FALSE(KFCurveGetTcbLeftFromRight());
    KFCurveSetUnrollQualityTolerance(0.5);
    KFCurveSetUnrollTestQuality(true);
    KFCurveSetTcbLeftFromRight(true);
    EXPECT_EQ(KFCurveGetUnrollQualityTolerance(), 0.5);
    EXPECT_TRUE(KFCurveGetUnrollTestQuality());
    EXPECT_TRUE(KFCurveGetTcbLeftFromRight());
    // Restores the defaults, which the opening checks rely on if the tests are repeated in one
    // process.
    KFCurveSetUnrollQualityTolerance(0.25);
    KFCurveSetUnrollTestQuality(false);
    KFCurveSetTcbLeftFromRight(false);
}

// At 46,186,158,000 ticks per second, ten microseconds are 461,861.58 ticks; the expected value
// drops the fraction instead of rounding up.
TEST(KFCurveEngine, MinimumKeySpacingIsTenMicroseconds) { EXPECT_EQ(KFCurveGetMinKeySpacing().Get(), 461861); }

}  // namespace
}  // namespace orvan
