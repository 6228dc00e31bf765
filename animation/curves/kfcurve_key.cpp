/*
 * Packs and unpacks the shape of an animation key: a flags word plus four 32-bit words that hold
 * floats or pairs of 16-bit fixed-point numbers. Small memcpy helpers move bits between these
 * forms, and the shape setters build on them. KFCurveKey does no shape work itself: it copies its
 * words into a KFCurveKeyShape, changes that and copies them back, so keys and attribute records
 * follow one set of rules. The setters keep flag bits they do not own, so a shape must be
 * initialised before it is first set.
 */
#include "animation/curves/kfcurve_key.h"

#include <cmath>
#include <cstring>

namespace orvan {

namespace {

// Copying the bytes keeps the exact bits without reading one type through a pointer to another.
float WordToFloat(uint32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

uint32_t FloatToWord(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// Half 0 is the one at the lower address, the low 16 bits on a little-endian machine.
int16_t WordHalf(uint32_t word, int half) {
    int16_t halves[2];
    std::memcpy(halves, &word, sizeof(halves));
    return halves[half];
}

uint32_t WithWordHalf(uint32_t word, int half, int16_t value) {
    int16_t halves[2];
    std::memcpy(halves, &word, sizeof(halves));
    halves[half] = value;
    std::memcpy(&word, halves, sizeof(word));
    return word;
}

// value x 9999 truncated; saturated at the 16-bit range (a velocity above
// 3.2767 would not fit), NaN stored as 0.
int16_t Pack(float value) {
    // Truncation keeps the default weight exact: 0.33333334 x 9999 gives 3333, the number the
    // Cubic reset writes.
    const float scaled = value * kKFCurveWeightDivider;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<int16_t>(scaled);
}

float ClampWeight(float weight) {
    if (weight > kKFCurveMaxWeight) return kKFCurveMaxWeight;
    // The negated test also catches NaN, which fails the comparison and so becomes the minimum.
    if (!(weight >= kKFCurveMinWeight)) return kKFCurveMinWeight;
    return weight;
}

constexpr uint32_t kWeightVelocityBits = kKFCurveWeightedAll | kKFCurveVelocityAll;

}  // namespace

float KFCurveKeyShape::GetDataFloat(int word) const {
    return word >= 0 && word < 4 ? WordToFloat(mData[word]) : 0.0f;
}

void KFCurveKeyShape::SetDataFloat(int word, float value) {
    if (word >= 0 && word < 4) mData[word] = FloatToWord(value);
}

float KFCurveKeyShape::GetDataValue(int column) const {
    if (column == 0 || column == 1) return WordToFloat(mData[column]);
    if (column < 2 || column > 5) return 0.0f;
    // Columns 2 and 3 are the halves of word 2, columns 4 and 5 those of word 3. Column 5 gives
    // word 2 + 3 / 2 = 3 and half 3 % 2 = 1.
    const int16_t packed = WordHalf(mData[2 + (column - 2) / 2], (column - 2) % 2);
    return static_cast<float>(packed) / kKFCurveWeightDivider;
}

void KFCurveKeyShape::SetDataValue(int column, float value) {
    if (column == 0 || column == 1) {
        mData[column] = FloatToWord(value);
        return;
    }
    if (column < 2 || column > 5) return;
    if (column <= 3) value = ClampWeight(value);
    const int word = 2 + (column - 2) / 2;
    mData[word] = WithWordHalf(mData[word], (column - 2) % 2, Pack(value));
}

void KFCurveKeyShape::SetWeightKeepingTangent(int column, float weight) {
    if (column != 2 && column != 3) return;
    if (weight > kKFCurveMaxWeight) weight = kKFCurveMaxWeight;
    int16_t packed = Pack(weight);
    if (packed <= 0) packed = 1;
    // Small weights lose much to truncation, so the slope takes up the difference: 0.00025 x 9999
    // is 2.49975, stored as 2, and the slope is multiplied by 2.49975 / 2, which keeps slope times
    // weight unchanged.
    if (weight < 0.010001f) {
        const int slopeWord = column - 2;
        const float slope = WordToFloat(mData[slopeWord]);
        mData[slopeWord] = FloatToWord(slope * (weight * kKFCurveWeightDivider / static_cast<float>(packed)));
    }
    mData[2] = WithWordHalf(mData[2], column - 2, packed);
}

void KFCurveKeyShape::SetShape(uint32_t interpolation, uint32_t tangentMode, float data0, float data1,
                               uint32_t weightedMode, float rightWeight, float nextLeftWeight,
                               float rightVelocity, float nextLeftVelocity) {
    const bool becomesCubic = (interpolation & kKFCurveInterpolationCubic) != 0;
    // The SetDataValue calls below overwrite both words, so what lasts from this reset is that the
    // velocity bits are off.
    if (!(mFlags & kKFCurveInterpolationCubic) && becomesCubic) {
        mFlags &= ~kWeightVelocityBits;
        mData[2] = WithWordHalf(WithWordHalf(0, 0, 3333), 1, 3333);
        mData[3] = 0;
    }
    mFlags = (mFlags & ~kKFCurveInterpolationMask) | (interpolation & kKFCurveInterpolationMask);
    uint32_t mode = tangentMode & kKFCurveTangentWithModifiersMask;
    // An Auto mode of 0x100 is thus stored as 0x2100.
    if (becomesCubic && (mode & kKFCurveTangentAuto)) mode |= kKFCurveGenericTimeIndependent;
    mFlags = (mFlags & ~kKFCurveTangentWithModifiersMask) | mode;
    mData[0] = FloatToWord(data0);
    mData[1] = FloatToWord(data1);
    mFlags = (mFlags & ~kKFCurveWeightedAll) | (weightedMode & kKFCurveWeightedAll);
    SetDataValue(2, rightWeight);
    SetDataValue(3, nextLeftWeight);
    SetDataValue(4, rightVelocity);
    SetDataValue(5, nextLeftVelocity);
    mFlags &= ~kKFCurveKeyTagsMask;
}

void KFCurveKeyShape::SetInterpolation(uint32_t interpolation) {
    if (!(mFlags & kKFCurveInterpolationCubic) && (interpolation & kKFCurveInterpolationCubic)) {
        mFlags &= ~kWeightVelocityBits;
        mData[2] = WithWordHalf(WithWordHalf(0, 0, 3333), 1, 3333);
        mData[3] = 0;
    }
    mFlags = (mFlags & ~kKFCurveInterpolationMask) | (interpolation & kKFCurveInterpolationMask);
}

void KFCurveKeyShape::SetTcbShape(float tension, float continuity, float bias) {
    if (!(mFlags & kKFCurveInterpolationCubic)) {
        mFlags &= ~kWeightVelocityBits;
        mData[2] = WithWordHalf(WithWordHalf(0, 0, 3333), 1, 3333);
        mData[3] = 0;
    }
    // Clears Constant, Linear and the tangent field except its Tcb bit, so exactly Cubic and Tcb
    // remain after the next line.
    mFlags &= ~0x7D06u;
    mFlags |= kKFCurveTangentTcb | kKFCurveInterpolationCubic;
    mData[0] = FloatToWord(tension);
    mData[1] = FloatToWord(continuity);
    mData[2] = FloatToWord(bias);
    mFlags &= ~kKFCurveKeyTagsMask;
}

void KFCurveKeyShape::SetSelected(bool on) {
    mFlags &= ~kKFCurveSelectionMask;
    if (on) mFlags |= kKFCurveKeySelected;
}

bool KFCurveKeyShape::ShapeEquals(const KFCurveKeyShape& other) const {
    if (mFlags != other.mFlags) return false;
    // Comparing as floats makes 0 and -0 equal, while a word whose bits form a NaN differs even
    // from itself.
    for (int i = 0; i < 4; ++i)
        if (!(WordToFloat(mData[i]) == WordToFloat(other.mData[i]))) return false;
    return true;
}

void KFCurveKey::Set(FbxTime time, float value, uint32_t interpolation, uint32_t tangentMode, float data0,
                     float data1, uint32_t weightedMode, float rightWeight, float nextLeftWeight,
                     float rightVelocity, float nextLeftVelocity) {
    mTime = time;
    mValue = value;
    // Starting from the present shape keeps bits such as the selection, which SetShape does not
    // touch.
    KFCurveKeyShape shape = GetShape();
    shape.SetShape(interpolation, tangentMode, data0, data1, weightedMode, rightWeight, nextLeftWeight,
                   rightVelocity, nextLeftVelocity);
    SetShapeFrom(shape);
}

void KFCurveKey::SetTcb(FbxTime time, float value, float tension, float continuity, float bias) {
    mTime = time;
    mValue = value;
    KFCurveKeyShape shape = GetShape();
    shape.SetTcbShape(tension, continuity, bias);
    SetShapeFrom(shape);
}

KFCurveKeyShape KFCurveKey::GetShape() const {
    KFCurveKeyShape shape;
    shape.mFlags = mFlags;
    std::memcpy(shape.mData, mData, sizeof(mData));
    return shape;
}

void KFCurveKey::SetShapeFrom(const KFCurveKeyShape& shape) {
    mFlags = shape.mFlags;
    std::memcpy(mData, shape.mData, sizeof(mData));
}

}  // namespace orvan
