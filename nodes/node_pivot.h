#pragma once

#include <cstdint>

#include "core/vector.h"

namespace orvan {

enum FbxQuaternionInterpolation : int32_t {
    eFbxQuatInterpOff = 0,
    eFbxQuatInterpClassic = 1,
    eFbxQuatInterpAuto = 2,
    eFbxQuatInterpSlerp = 3,
    eFbxQuatInterpSquad = 4
};

/// One pivot set's values. The nine vectors are allocated on first store
/// and owned by the record; an absent one reads as zero (one for geometric
/// scaling).
struct FbxNodePivot {
    enum Vector : int32_t {
        eRotationOffset,
        eRotationPivot,
        ePreRotation,
        ePostRotation,
        eScalingOffset,
        eScalingPivot,
        eGeometricTranslation,
        eGeometricRotation,
        eGeometricScaling,
        eVectorCount
    };

    /// Frees the vectors and restores the other fields.
    void Reset();
    /// The stored vector, or the shared zero (one) vector.
    const FbxVector4& GetVector(int which) const;

    FbxVector4* mVectors[eVectorCount];
    int32_t mRotationOrder;
    bool mRotationSpaceForLimitOnly;
    int32_t mQuaternionInterpolation;
    int32_t mPivotState;
};

}  // namespace orvan
