#pragma once

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/matrix.h"
#include "core/vector.h"

namespace orvan {

/// Gives the kit's process-wide variables their starting values: the
/// allocation hooks become the C library's routines and the computed
/// constants are put in place. The module's load hook calls it, before any
/// manager exists; it allocates nothing.
void FbxKitLoad();
/// Frees what process-wide statics still hold once no manager is left (the
/// string pool, the criteria cache, the content peripherals) and gives
/// libxml2 back its own memory routines. The module's unload hook calls it,
/// after the last manager is gone; afterwards nothing of the kit is allocated.
void FbxKitUnload();

/// Tolerances of the geometry kernel. The angle tolerance is 1e-5 degrees.
struct FbxGeometryTolerances {
    double mDistance;
    double mDistanceSquared;
    float mFloat;
    float mFloatSquared;
    double mCoarse;
    double mSinAngle;
    double mSinAngleSquared;
    double mCosAngle;
    double mCosAngleSquared;
};
/// Computed on first use (FbxKitLoad makes that first use).
const FbxGeometryTolerances& FbxGetGeometryTolerances();

/// The property names of the material channels, in the order material
/// conversion walks them.
constexpr int kFbxMaterialChannelCount = 17;
extern const char* const kFbxMaterialChannelNames[kFbxMaterialChannelCount];

/// (1, 1, 1, 1), (0, 0, 0, 1) and (0, 0, 0, 0), shared by property, node,
/// scene and camera code, and the identity matrix of pose code.
const FbxVector4& FbxGetVectorOne();
const FbxVector4& FbxGetVectorOrigin();
const FbxVector4& FbxGetVectorZero();
const FbxMatrix& FbxGetMatrixIdentity();

/// A 32-bit IFF chunk tag packed from four characters, the first in the most
/// significant byte.
struct qvIffTag {
    constexpr qvIffTag(char a, char b, char c, char d)
        : mValue(static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24 |
                 static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8 |
                 static_cast<uint32_t>(static_cast<unsigned char>(d))) {}
    constexpr operator uint32_t() const { return mValue; }  // NOLINT: tags travel as their value
    uint32_t mValue;
};

/// The chunk tags of cache files.
constexpr qvIffTag kQvTagMYCH{'M', 'Y', 'C', 'H'};
constexpr qvIffTag kQvTagSIZE{'S', 'I', 'Z', 'E'};
constexpr qvIffTag kQvTagBOOL{'B', 'O', 'O', 'L'};
constexpr qvIffTag kQvTagINT3{'I', 'N', 'T', '3'};
constexpr qvIffTag kQvTagINTA{'I', 'N', 'T', 'A'};
constexpr qvIffTag kQvTagFVCA{'F', 'V', 'C', 'A'};
constexpr qvIffTag kQvTagFBCA{'F', 'B', 'C', 'A'};
constexpr qvIffTag kQvTagCACH{'C', 'A', 'C', 'H'};
constexpr qvIffTag kQvTagSTIM{'S', 'T', 'I', 'M'};
constexpr qvIffTag kQvTagETIM{'E', 'T', 'I', 'M'};
constexpr qvIffTag kQvTagVRSN{'V', 'R', 'S', 'N'};
constexpr qvIffTag kQvTagDVCA{'D', 'V', 'C', 'A'};
constexpr qvIffTag kQvTagDBLA{'D', 'B', 'L', 'A'};
constexpr qvIffTag kQvTagTIME{'T', 'I', 'M', 'E'};
constexpr qvIffTag kQvTagCHNM{'C', 'H', 'N', 'M'};

}  // namespace orvan
