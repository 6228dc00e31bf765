#pragma once

#include <cstdint>

#include "core/fbx_time.h"

namespace orvan {

/// Interpolation bits of a key's flags (mask kKFCurveInterpolationMask).
enum KFCurveInterpolation : uint32_t {
    kKFCurveInterpolationConstant = 0x00000002u,
    kKFCurveInterpolationLinear = 0x00000004u,
    kKFCurveInterpolationCubic = 0x00000008u,
    kKFCurveInterpolationMask = 0x0000000Eu,
};

/// With Constant interpolation: the key holds the next key's value.
constexpr uint32_t kKFCurveConstantNext = 0x00000100u;

/// Tangent mode bits of a Cubic key with their modifiers. The mode proper is
/// the 0xF00 part; the modifiers make up the rest of 0x7F00.
enum KFCurveTangentMode : uint32_t {
    kKFCurveTangentAuto = 0x00000100u,
    kKFCurveTangentTcb = 0x00000200u,
    kKFCurveTangentUser = 0x00000400u,
    kKFCurveTangentBreak = 0x00000800u,
    kKFCurveTangentAutoBreak = 0x00000900u,
    kKFCurveTangentUserBreak = 0x00000C00u,
    kKFCurveTangentModeMask = 0x00000F00u,
    kKFCurveGenericClamp = 0x00001000u,
    kKFCurveGenericTimeIndependent = 0x00002000u,
    kKFCurveGenericClampProgressive = 0x00006000u,
    kKFCurveTangentWithModifiersMask = 0x00007F00u,
};

/// Selection, manipulation and tag bits of a key's flags.
enum KFCurveKeySelection : uint32_t {
    kKFCurveKeySelected = 0x00010000u,
    kKFCurveSelectLeft = 0x00020000u,
    kKFCurveSelectRight = 0x00040000u,
    kKFCurveSelectionMask = 0x00070000u,
    kKFCurveMarked4Manipulation = 0x00080000u,
    kKFCurveTangeantShowLeft = 0x00100000u,
    kKFCurveTangeantShowRight = 0x00200000u,
    kKFCurveKeyTagsMask = 0x00300000u,
};

/// Which sides of a key carry a weight (`KFCurveWeightedMode`).
enum KFCurveWeightedMode : uint32_t {
    kKFCurveWeightedNone = 0,
    kKFCurveWeightedRight = 0x01000000u,
    kKFCurveWeightedNextLeft = 0x02000000u,
    kKFCurveWeightedAll = 0x03000000u,
};

/// Which sides of a key carry a velocity (`KFCurveVelocityMode`).
enum KFCurveVelocityMode : uint32_t {
    kKFCurveVelocityNone = 0,
    kKFCurveVelocityRight = 0x10000000u,
    kKFCurveVelocityNextLeft = 0x20000000u,
    kKFCurveVelocityAll = 0x30000000u,
};

/// The weight of a side without its own weight: the float nearest 1/3.
constexpr float kKFCurveDefaultWeight = 0.33333334f;
/// Stored weights are clamped into this range before packing.
constexpr float kKFCurveMinWeight = 0.00010001f;
constexpr float kKFCurveMaxWeight = 0.99f;
/// Weights and velocities are packed as value x 9999 in 16 bits.
constexpr float kKFCurveWeightDivider = 9999.0f;

/// The shape words of a key, with no time or value: the flags and the four
/// data words (two floats, the weight pair, the velocity pair; word 2 is a
/// float, the bias, for Tcb keys). Shared by the public key record and the
/// attribute record.
struct KFCurveKeyShape {
    uint32_t mFlags;
    uint32_t mData[4];

    /// Data word 0-3 read as a float; 0 for another word number.
    float GetDataFloat(int word) const;
    void SetDataFloat(int word, float value);
    /// Column 0-5: the two floats, then the right weight, next-left weight,
    /// right velocity and next-left velocity unpacked (/ 9999); 0 otherwise.
    float GetDataValue(int column) const;
    /// Stores one column; weights are clamped to [0.00010001, 0.99] and
    /// velocities saturate at the 16-bit range.
    void SetDataValue(int column, float value);
    /// Stores a weight (column 2 or 3) and, for weights below 0.010001,
    /// scales the slope of that side so that the handle keeps its height.
    void SetWeightKeepingTangent(int column, float weight);
    /// The shape steps shared by KFCurveKey::Set and KFCurveKeyAttr::Set.
    void SetShape(uint32_t interpolation, uint32_t tangentMode, float data0, float data1,
                  uint32_t weightedMode, float rightWeight, float nextLeftWeight, float rightVelocity,
                  float nextLeftVelocity);
    /// Bits 1-3 take `interpolation`; a shape that becomes Cubic first loses
    /// its weighted and velocity sides, both weights going back to 1/3
    /// (3333) and both velocities to 0.
    void SetInterpolation(uint32_t interpolation);
    /// Makes the shape Cubic Tcb with the given tension, continuity and bias.
    void SetTcbShape(float tension, float continuity, float bias);
    /// Selects (0x70000 cleared, 0x10000 set) or unselects (0x70000 cleared).
    void SetSelected(bool on);
    /// Equal flags, and the four data words equal when read as floats.
    bool ShapeEquals(const KFCurveKeyShape& other) const;
};

/// A shared, reference-counted record of a key's shape. Several keys of one
/// or several curves may point to one record; it is changed in place only
/// while its count is 1 and goes back to the pool when the count drops to 0.
struct KFCurveKeyAttr : KFCurveKeyShape {
    int32_t mRefCount;

    /// Sets the shape: interpolation, tangent mode, slopes or biases, the
    /// weighted sides, weights and velocities; clears the key tags.
    void Set(uint32_t interpolation, uint32_t tangentMode, float data0 = 0.0f, float data1 = 0.0f,
             uint32_t weightedMode = kKFCurveWeightedNone, float rightWeight = kKFCurveDefaultWeight,
             float nextLeftWeight = kKFCurveDefaultWeight, float rightVelocity = 0.0f,
             float nextLeftVelocity = 0.0f) {
        SetShape(interpolation, tangentMode, data0, data1, weightedMode, rightWeight, nextLeftWeight,
                 rightVelocity, nextLeftVelocity);
    }
};

/// The public key record that callers fill for KFCurve::KeyAdd and
/// KFCurve::KeySet: time, value, flags and data words (32 bytes). A new key
/// starts zero: Set keeps the shape bits it does not change.
struct KFCurveKey {
    FbxTime mTime;
    float mValue = 0.0f;
    uint32_t mFlags = 0;
    uint32_t mData[4] = {};

    /// Time, value and shape; the shape steps are those of KFCurveKeyAttr::Set.
    void Set(FbxTime time, float value, uint32_t interpolation = kKFCurveInterpolationCubic,
             uint32_t tangentMode = kKFCurveTangentAuto, float data0 = 0.0f, float data1 = 0.0f,
             uint32_t weightedMode = kKFCurveWeightedNone, float rightWeight = kKFCurveDefaultWeight,
             float nextLeftWeight = kKFCurveDefaultWeight, float rightVelocity = 0.0f,
             float nextLeftVelocity = 0.0f);
    /// Time, value and a Cubic Tcb shape.
    void SetTcb(FbxTime time, float value, float tension = 0.0f, float continuity = 0.0f, float bias = 0.0f);

    KFCurveKeyShape GetShape() const;
    void SetShapeFrom(const KFCurveKeyShape& shape);
};

/// One slot of a curve's key buffer. Entries past the key count are zero.
struct KFCurveKeyEntry {
    FbxTime mTime;
    KFCurveKeyAttr* mAttr;
    float mValue;
};

/// Keys per key block, and key slots per step of the block table.
constexpr int kKFCurveKeyBlockCount = 64;
constexpr int kKFCurveTableStepKeys = 4096;
/// Bytes of one key block (1024 with 32-bit pointers).
constexpr size_t kKFCurveKeyBlockBytes = sizeof(KFCurveKeyEntry) * kKFCurveKeyBlockCount;

}  // namespace orvan
