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
/// string pool, the criteria cache, the content peripherals, the registries'
/// containers) and gives libxml2 back its own memory routines. The module's unload hook calls it,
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

}  // namespace orvan
