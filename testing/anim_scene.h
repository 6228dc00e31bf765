#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "animation/curves/anim_curve.h"
#include "animation/evaluation/anim_curve_key.h"
#include "animation/evaluation/anim_curve_node.h"
#include "animation/evaluation/anim_eval_state.h"
#include "animation/evaluation/anim_layer.h"
#include "animation/evaluation/anim_stack.h"
#include "core/fbx_time.h"
#include "object/property.h"
#include "scene/manager.h"
#include "scene/scene.h"

namespace orvan {
namespace testing {

/// The time `seconds` after zero, cut (not rounded) to whole ticks.
inline FbxTime Seconds(double seconds) {
    return FbxTime(static_cast<int64_t>(seconds * static_cast<double>(FbxTime::kTicksPerSecond)));
}

/// A key as (seconds, value).
using TimedValue = std::pair<double, double>;

/// A new curve on `channel` of the property's curve node in `layer` (the node
/// is made when the layer has none), keyed linearly at each (seconds, value).
/// The uncached search is used so that asking never fills an evaluator's
/// cache behind the test's back. Null when any step fails.
inline FbxAnimCurve* AnimateChannel(FbxAnimLayer* layer, FbxProperty& property, int channel,
                                    std::initializer_list<TimedValue> keys) {
    if (!layer) return nullptr;
    FbxAnimCurveNode* curveNode = FbxAnimEvalFindCurveNode(property, layer);
    if (!curveNode) curveNode = layer->CreateCurveNode(property);
    if (!curveNode) return nullptr;
    FbxAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), channel);
    if (!curve) return nullptr;
    curve->KeyModifyBegin();
    for (const TimedValue& key : keys) {
        FbxTime time;
        time.SetSecondDouble(key.first);
        const int index = curve->KeyAdd(time);
        curve->KeySet(index, time, static_cast<float>(key.second), kKFCurveInterpolationLinear);
    }
    curve->KeyModifyEnd();
    return curve;
}

/// A manager holding one scene; the manager, and with it everything the test
/// made in it, goes at tear-down.
class SceneTest : public ::testing::Test {
protected:
    explicit SceneTest(const char* sceneName = "scene") : mSceneName(sceneName) {}

    void SetUp() override {
        mManager = FbxManager::Create();
        ASSERT_NE(mManager, nullptr);
        mScene = FbxScene::Create(mManager, mSceneName);
        ASSERT_NE(mScene, nullptr);
    }
    void TearDown() override {
        if (mManager) mManager->Destroy();
        mManager = nullptr;
    }

    FbxManager* mManager = nullptr;
    FbxScene* mScene = nullptr;

private:
    const char* mSceneName;
};

/// A scene with one animation stack and the stack's base layer (not made the
/// scene's current stack: tests that need it say so).
class AnimSceneTest : public SceneTest {
protected:
    /// Where the base layer is made: inside the stack, or in the scene and
    /// then appended to the stack.
    enum LayerPlace { kLayerInStack, kLayerInScene };

    explicit AnimSceneTest(const char* sceneName = "scene", const char* stackName = "stack",
                           const char* layerName = "base", LayerPlace place = kLayerInStack)
        : SceneTest(sceneName), mStackName(stackName), mLayerName(layerName), mPlace(place) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
        mStack = FbxAnimStack::Create(mScene, mStackName);
        ASSERT_NE(mStack, nullptr);
        mLayer = mPlace == kLayerInStack ? FbxAnimLayer::Create(mStack, mLayerName) : AddLayer(mLayerName);
        ASSERT_NE(mLayer, nullptr);
    }

    /// A layer of the scene, appended to the stack; null when it cannot be made.
    FbxAnimLayer* AddLayer(const char* name) {
        FbxAnimLayer* layer = FbxAnimLayer::Create(mScene, name);
        if (layer) mStack->AddMember(layer);
        return layer;
    }

    FbxAnimStack* mStack = nullptr;
    FbxAnimLayer* mLayer = nullptr;

private:
    const char* mStackName;
    const char* mLayerName;
    LayerPlace mPlace;
};

}  // namespace testing
}  // namespace orvan
