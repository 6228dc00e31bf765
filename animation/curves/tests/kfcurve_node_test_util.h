#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "animation/curves/kfcurve_engine.h"
#include "animation/curves/kfcurve_node.h"
#include "object/kfcurve_node_data_type.h"

namespace orvan::testing {

constexpr int64_t kSecond = FbxTime::kTicksPerSecond;

inline FbxTime S(double seconds) { return FbxTime(std::llround(seconds * kSecond)); }

/// Adds a key of the given interpolation (Cubic keys get Auto tangents).
inline void AddKey(KFCurve* curve, double seconds, float value, uint32_t interpolation = kKFCurveInterpolationLinear) {
    KFCurveKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.Set(S(seconds), value, interpolation,
            interpolation == kKFCurveInterpolationCubic ? kKFCurveTangentAuto : 0u);
    ASSERT_GE(curve->KeyAdd(key.mTime, key), 0);
}

/// Gives `node` a new curve holding the (seconds, value) keys; a lone
/// value without keys sets the curve's default.
inline KFCurve* GiveCurve(KFCurveNode* node, std::initializer_list<std::pair<double, float>> keys,
                          float value = 0.0f, uint32_t interpolation = kKFCurveInterpolationLinear) {
    KFCurve* curve = KFCurveCreate();
    curve->SetValue(value);
    for (const auto& key : keys) AddKey(curve, key.first, key.second, interpolation);
    node->SetCurve(curve);
    return curve;
}

/// A node of the named data type with one curve per channel.
inline KFCurveNode* MakeChannels(const char* type, const char* name) {
    KFCurveNode* node = KFCurveNodeCreateFromDataType(FbxGetDataTypeFromName(type), name);
    node->CreateMissingCurves();
    return node;
}

/// Starts and stops the curve engine around each test.
class KFCurveNodeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KFCurveEngineInit()); }
    void TearDown() override { KFCurveEngineRelease(); }
};

}  // namespace orvan::testing
