/*
 * Checks that a cached effect holds at most one cache, that a copy shares that cache, and that its
 * type name and flags follow the savable flag. The fixture registers a cache class at run time and
 * creates the caches through its class id, so registration must come before the first cache and be
 * undone while the manager still exists.
 */
#include "nodes/cached_effect.h"

#include <gtest/gtest.h>

#include "core/string_list.h"
#include "scene/class_registry.h"
#include "scene/manager.h"

namespace orvan {
namespace {

/// An object of a run-time class derived from the cache class.
class TestCache : public FbxObject {
public:
    TestCache(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
};

class CachedEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        mManager = FbxManager::Create();
        mCacheClass = mManager->RegisterClassAtRuntime("TestCache", FbxGetKitClassId(kFbxClassCache),
                                                       &FbxAllocateObject<TestCache>, nullptr, nullptr);
    }
    void TearDown() override {
        // The registration lives in the manager, so it is undone before the manager goes.
        mManager->UnregisterClass(mCacheClass);
        mManager->Destroy();
    }
    FbxCache* NewCache(const char* name) {
        return reinterpret_cast<FbxCache*>(mManager->CreateObjectOfClass(mCacheClass, name));
    }
    FbxManager* mManager = nullptr;
    FbxClassId mCacheClass;
};

TEST_F(CachedEffectTest, SetCacheKeepsExactlyOneCache) {
    FbxCachedEffect* effect = FbxCachedEffect::Create(mManager, "effect");
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(mCacheClass.IsValid());
    EXPECT_EQ(effect->GetCategory(), 3);
    EXPECT_EQ(effect->GetCache(), nullptr);
    // A null cache still updates the category and leaves the effect with no cache.
    effect->SetCache(nullptr, 5);
    EXPECT_EQ(effect->GetCategory(), 5);
    EXPECT_EQ(effect->GetCacheCount(), 0);
    FbxCache* first = NewCache("first");
    FbxCache* second = NewCache("second");
    ASSERT_TRUE(first && second);
    effect->SetCache(first, 1);
    // Setting replaces rather than appends: the count stays 1 and index 1, now past the end,
    // answers null.
    effect->SetCache(second, 2);
    EXPECT_EQ(effect->GetCacheCount(), 1);
    EXPECT_EQ(effect->GetCache(), second);
    EXPECT_EQ(effect->GetCacheAt(1), nullptr);
    EXPECT_EQ(effect->GetCategory(), 2);

    FbxCachedEffect* copy = FbxCachedEffect::Create(mManager, "copy");
    ASSERT_NE(copy, nullptr);
    copy->Copy(*effect);
    // The copy refers to the same cache object, not to a duplicate of it.
    EXPECT_EQ(copy->GetCache(), second);
    EXPECT_EQ(copy->GetCategory(), 2);
}

TEST_F(CachedEffectTest, TypeNameAndFlagsFollowObjectFlag4) {
    FbxCachedEffect* effect = FbxCachedEffect::Create(mManager, "effect");
    ASSERT_NE(effect, nullptr);
    const struct {
        bool flag;
        const char* name;
        const char* flags;
    } kCases[] = {{true, "CachedEffect", "Cached_Effect"}, {false, "Null", "Null"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        effect->SetObjectFlags(FbxObject::kSavable, c.flag);
        EXPECT_STREQ(effect->GetTypeName(), c.name);
        // A new list for each case keeps the count at 1 even if the call appends.
        FbxStringList flags;
        effect->GetTypeFlags(flags);
        ASSERT_EQ(flags.GetCount(), 1);
        EXPECT_STREQ(flags.GetStringAt(0), c.flags);
    }
}

}  // namespace
}  // namespace orvan
