#include "nodes/axis_system.h"

#include "core/affine_matrix.h"

namespace orvan {
namespace {

constexpr int32_t kX = 0;
constexpr int32_t kY = 1;
constexpr int32_t kZ = 2;

// The product a x s of the handedness rule for d = up axis - front axis.
float HandednessFactor(int32_t upAxis, int32_t frontAxis) {
    // Axis values read from a file may be anything: the difference is taken
    // wide so that extreme values cannot overflow it.
    const int64_t d = static_cast<int64_t>(upAxis) - frontAxis;
    const float a = (d == 1 || d == -1) ? -1.0f : 1.0f;
    const float s = d < 0 ? -1.0f : 1.0f;
    return a * s;
}

// Up axis, up sign, front axis, front sign, coordinate axis, coordinate sign
// of presets 0 to 6. A plain table, so that constructing a preset never
// depends on the order in which static objects are initialised.
constexpr int32_t kPresets[7][6] = {
    {kZ, 1, kY, -1, kX, 1}, {kY, 1, kZ, 1, kX, 1}, {kZ, 1, kY, -1, kX, 1}, {kY, 1, kZ, 1, kX, 1},
    {kY, 1, kZ, 1, kX, 1},  {kY, 1, kZ, 1, kX, -1}, {kY, 1, kZ, 1, kX, -1},
};

bool IsAxis(int32_t axis) { return axis >= kX && axis <= kZ; }
bool IsSign(int32_t sign) { return sign == 1 || sign == -1; }

// The basis of one axis system: coordinate axis on row 0, up on row 1,
// front on row 2, each entry its sign; the caller has checked the axes.
FbxAffineMatrix Basis(int32_t upAxis, int32_t upSign, int32_t frontAxis, int32_t frontSign, int32_t coordAxis,
                      int32_t coordSign) {
    FbxAffineMatrix basis;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) basis[row][column] = 0.0;
    basis[0][coordAxis] = coordSign;
    basis[1][upAxis] = upSign;
    basis[2][frontAxis] = frontSign;
    return basis;
}

}  // namespace

FbxAxisSystem FbxAxisSystem::PresetTable::operator[](int preset) const {
    return FbxAxisSystem(preset);
}

FbxAxisSystem::FbxAxisSystem(int32_t upAxis, int32_t upSign, int32_t frontAxis, int32_t frontSign,
                             int32_t coordAxis, int32_t coordSign, bool)
    : mUpAxis(upAxis),
      mUpSign(upSign),
      mFrontAxis(frontAxis),
      mFrontSign(frontSign),
      mCoordAxis(coordAxis),
      mCoordSign(coordSign) {}

FbxAxisSystem::FbxAxisSystem() : FbxAxisSystem(kY, 1, kZ, 1, kX, 1, true) {}

FbxAxisSystem::FbxAxisSystem(int preset) : FbxAxisSystem() {
    if (preset < 0 || preset >= 7) return;
    const int32_t* row = kPresets[preset];
    mUpAxis = row[0];
    mUpSign = row[1];
    mFrontAxis = row[2];
    mFrontSign = row[3];
    mCoordAxis = row[4];
    mCoordSign = row[5];
}

FbxAxisSystem::FbxAxisSystem(int upVector, int frontVector, int coordSystem) : FbxAxisSystem() {
    // Magnitudes are taken wide: negating the smallest int would overflow.
    const int64_t upMagnitude = upVector < 0 ? -static_cast<int64_t>(upVector) : upVector;
    const int64_t frontMagnitude = frontVector < 0 ? -static_cast<int64_t>(frontVector) : frontVector;
    // Other magnitudes name no axis: they would index past the two remaining
    // axes or give an up axis of -1, so the default system stands.
    if (upMagnitude < 1 || upMagnitude > 3 || frontMagnitude < 1 || frontMagnitude > 2) return;
    mUpAxis = static_cast<int32_t>(upMagnitude - 1);
    mUpSign = upVector < 0 ? -1 : 1;
    int32_t remaining[2];
    int count = 0;
    for (int32_t axis = kX; axis <= kZ; ++axis)
        if (axis != mUpAxis) remaining[count++] = axis;
    mFrontAxis = remaining[frontMagnitude - 1];
    mFrontSign = frontVector < 0 ? -1 : 1;
    mCoordAxis = remaining[2 - frontMagnitude];
    const float c = coordSystem == 0 ? 1.0f : -1.0f;
    mCoordSign = static_cast<int32_t>(static_cast<float>(mUpSign) * static_cast<float>(mFrontSign) *
                                      HandednessFactor(mUpAxis, mFrontAxis) * c);
}

bool FbxAxisSystem::IsEqual(const FbxAxisSystem& other) const {
    return mUpAxis == other.mUpAxis && mUpSign == other.mUpSign && mFrontAxis == other.mFrontAxis &&
           mFrontSign == other.mFrontSign && mCoordAxis == other.mCoordAxis && mCoordSign == other.mCoordSign;
}

int FbxAxisSystem::GetUpVector(int& sign) const {
    sign = mUpSign;
    if (mUpAxis == kX) return 1;
    if (mUpAxis == kZ) return 3;
    return 2;
}

int FbxAxisSystem::GetFrontVector(int& sign) const {
    sign = mFrontSign;
    return (mFrontAxis == kX || (mFrontAxis == kY && mUpAxis == kX)) ? 1 : 2;
}

int FbxAxisSystem::GetCoordSystem() const {
    const float product = static_cast<float>(mUpSign) * static_cast<float>(mFrontSign) *
                          static_cast<float>(mCoordSign) * HandednessFactor(mUpAxis, mFrontAxis);
    return product == 1.0f ? 0 : 1;
}

bool FbxAxisSystem::IsWellFormed() const {
    return IsAxis(mUpAxis) && IsAxis(mFrontAxis) && IsAxis(mCoordAxis) && mUpAxis != mFrontAxis &&
           mUpAxis != mCoordAxis && mFrontAxis != mCoordAxis && IsSign(mUpSign) && IsSign(mFrontSign) &&
           IsSign(mCoordSign);
}

void FbxAxisSystem::ComputeConversionMatrix(const FbxAxisSystem& from, FbxMatrix& matrix) const {
    // Axis values read from a file may be anything; they index the basis, so
    // a malformed system converts nothing.
    if (!IsWellFormed() || !from.IsWellFormed()) {
        matrix = FbxMatrix();
        return;
    }
    const FbxAffineMatrix target =
        Basis(mUpAxis, mUpSign, mFrontAxis, mFrontSign, mCoordAxis, mCoordSign);
    const FbxAffineMatrix source = Basis(from.mUpAxis, from.mUpSign, from.mFrontAxis, from.mFrontSign,
                                         from.mCoordAxis, from.mCoordSign);
    matrix = FbxMatrix(target.Multiply(source.Inverse()));
}

}  // namespace orvan
