#pragma once

#include "core/affine_matrix.h"
#include "io/fbx/field_file.h"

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

/// The cluster's "Mode" field (none for normalize, what a reader assumes
/// without it) and its "UserData" pair.
void FbxWriteClusterModeAndUserData(FbxFieldFile& file, const FbxCluster& cluster);

/// The 16 values of a matrix, row by row as it is stored.
void FbxGetMatrixValues(const FbxAffineMatrix& matrix, double out[16]);

/// Writes the cluster's matrix fields in file order ("Transform",
/// "TransformLink", the "AssociateModel" block, "TransformParent"), each
/// matrix through `write(file, name, matrix)`, which gives its values in the
/// writer's own form.
template <class WriteMatrix>
void FbxWriteClusterMatrixFields(FbxFieldFile& file, const FbxClusterFileMatrices& matrices, const WriteMatrix& write) {
    write(file, "Transform", matrices.mTransform);
    write(file, "TransformLink", matrices.mTransformLink);
    if (matrices.mHasAssociateModel) {
        file.FieldWriteBegin("AssociateModel");
        file.FieldWriteBlockBegin();
        write(file, "Transform", matrices.mAssociateModel);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    if (matrices.mHasTransformParent) write(file, "TransformParent", matrices.mTransformParent);
}

}  // namespace orvan
