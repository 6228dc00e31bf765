#pragma once

#include <gtest/gtest.h>

#include "scene/manager.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace testing {

/// Fails the n-th allocation of `create` (called with a fresh manager) for
/// n = 1 to `dense`, then for every `stride`-th n, until a run injects no
/// failure. `check` sees each object made; every run must leave nothing
/// behind once its manager is gone, and the run without failure must make
/// the object.
template <typename Create, typename Check>
void SweepAllocations(long dense, long stride, Create create, Check check) {
    for (long n = 1;; n += (n < dense ? 1 : stride)) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        CountingAllocator counter;
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        counter.FailAt(n);
        auto* object = create(manager);
        const bool injected = counter.Injected();
        counter.FailAt(0);
        if (object) check(manager, object);
        manager->Destroy();
        EXPECT_EQ(counter.Live(), 0);
        if (!injected) {
            EXPECT_NE(object, nullptr);
            return;
        }
    }
}

}  // namespace testing
}  // namespace orvan
