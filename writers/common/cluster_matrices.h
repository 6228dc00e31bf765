#pragma once

#include "core/affine_matrix.h"

namespace orvan {

class FbxCluster;

/// The binding matrices of a cluster as FBX files keep them: the transform
/// and the associate model's transform relative to the link's (readers
/// multiply them back with "TransformLink"), the link's own and the parent's.
struct FbxClusterFileMatrices {
    FbxAffineMatrix mTransform;
    FbxAffineMatrix mTransformLink;
    /// Set when the cluster's "SrcModelReference" has a node source.
    bool mHasAssociateModel = false;
    FbxAffineMatrix mAssociateModel;
    bool mHasTransformParent = false;
    FbxAffineMatrix mTransformParent;
};

FbxClusterFileMatrices FbxGetClusterFileMatrices(const FbxCluster& cluster);

/// The 16 values of a matrix, row by row as it is stored.
void FbxGetMatrixValues(const FbxAffineMatrix& matrix, double out[16]);

}  // namespace orvan
