#pragma once

#include <gtest/gtest.h>

#include "object/object.h"
#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan::testing {

/// Checks `bare(manager, name)`, a bare allocator of class T: the object it
/// gives has its class and name, no root property and no initialized flag;
/// destroyed at once it leaves nothing behind; a failed request anywhere on
/// the way gives null and leaves nothing behind; and once constructed it
/// holds as many properties as an object of the class the manager makes.
/// `counter` must have been installed before the manager was made.
template <typename T, typename Bare>
void ExpectBareAllocation(CountingAllocator& counter, FbxManager& manager, Bare bare) {
    const long live = counter.Live();
    T* object = bare(manager, "bare");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->GetClassId() == T::ClassId);
    EXPECT_STREQ(object->GetName(), "bare");
    EXPECT_FALSE(object->GetRootProperty().IsValid());
    EXPECT_FALSE(object->GetObjectFlags(FbxObject::kInitialized));
    object->Destroy();
    EXPECT_EQ(counter.Live(), live);

    for (long n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "request " << n);
        counter.FailAt(n);
        T* made = bare(manager, "bare");
        const bool injected = counter.Injected();
        counter.FailAt(0);
        if (!injected) {
            ASSERT_NE(made, nullptr);
            made->Destroy();
            break;
        }
        EXPECT_EQ(made, nullptr);
        if (made) made->Destroy();
        EXPECT_EQ(counter.Live(), live);
    }

    // The caller's construction step completes it as the class allocator does.
    T* completed = bare(manager, "bare");
    ASSERT_NE(completed, nullptr);
    completed->Construct(nullptr);
    completed->SetObjectFlags(FbxObject::kInitialized, true);
    FbxObject* created = manager.CreateObjectOfClass(T::ClassId, "created");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(completed->GetRootProperty().IsValid());
    EXPECT_EQ(completed->GetPropertyCount(), created->GetPropertyCount());
    completed->Destroy();
    created->Destroy();
}

}  // namespace orvan::testing
