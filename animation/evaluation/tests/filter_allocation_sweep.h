#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "animation/curves/anim_curve.h"
#include "io/status.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "testing/counting_alloc.h"

namespace orvan::testing {

/// Runs `apply` (curves, status) -> bool on fresh curves of a fresh scene,
/// curve i keyed linearly with keys[i] at 0, 1, 2 ... seconds, with the n-th
/// allocation failed for n = 1, 2, ... until nothing is injected. A run that
/// answers true is handed to `succeeded` (curves); one that answers false
/// must report an error and leave every curve as it was. No working curve
/// stays in the scene and nothing leaks.
template <typename Apply, typename Succeeded>
void SweepFilterAllocations(const std::vector<std::vector<float>>& keys, Apply apply, Succeeded succeeded) {
    CountingAllocator counter;
    for (long n = 1;; ++n) {
        FbxManager* manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        FbxScene* scene = FbxScene::Create(manager, "S");
        ASSERT_NE(scene, nullptr);
        std::vector<FbxAnimCurve*> curves;
        for (const std::vector<float>& values : keys) {
            FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "c");
            ASSERT_NE(curve, nullptr);
            for (size_t k = 0; k < values.size(); ++k) {
                const FbxTime t(static_cast<int64_t>(k) * FbxTime::kTicksPerSecond);
                curve->KeySet(curve->KeyAdd(t), t, values[k], kKFCurveInterpolationLinear);
            }
            curves.push_back(curve);
        }
        const int members = scene->GetMemberCount();
        FbxStatus status;
        counter.FailAt(n);
        const bool ok = apply(curves.data(), status);
        const bool injected = counter.Injected();
        counter.FailAt(0);
        SCOPED_TRACE(::testing::Message() << "request " << n);
        EXPECT_EQ(scene->GetMemberCount(), members);
        if (ok) {
            succeeded(curves.data());
        } else {
            EXPECT_TRUE(status.Error());
            for (size_t c = 0; c < keys.size(); ++c) {
                ASSERT_EQ(curves[c]->KeyGetCount(), static_cast<int>(keys[c].size())) << "curve " << c;
                for (size_t k = 0; k < keys[c].size(); ++k)
                    EXPECT_EQ(curves[c]->KeyGetValue(static_cast<int>(k)), keys[c][k]) << "curve " << c;
            }
        }
        manager->Destroy();
        if (!injected) {
            EXPECT_TRUE(ok);
            break;
        }
        ASSERT_LT(n, 20000);
    }
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace orvan::testing
