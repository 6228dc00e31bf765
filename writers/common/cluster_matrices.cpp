// The binding matrices of a cluster in the form both FBX writers store, and
// the cluster fields both write alike.
#include "writers/common/cluster_matrices.h"

#include "geometry/cluster.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "object/property.h"

namespace orvan {

void FbxWriteClusterModeAndUserData(FbxFieldFile& file, const FbxCluster& cluster) {
    switch (cluster.GetLinkMode()) {
        case FbxCluster::eAdditive: file.FieldWriteNamedString("Mode", "Additive"); break;
        case FbxCluster::eTotalOne: file.FieldWriteNamedString("Mode", "Total1"); break;
        default: break;
    }
    // Written in every link mode and even when both strings are empty, always with the id first
    // and the data second.
    file.FieldWriteBegin("UserData");
    file.FieldWriteString(cluster.GetUserDataId());
    file.FieldWriteString(cluster.GetUserData());
    file.FieldWriteEnd();
}

FbxClusterFileMatrices FbxGetClusterFileMatrices(const FbxCluster& cluster) {
    FbxClusterFileMatrices matrices;
    FbxAffineMatrix transform;
    cluster.GetTransformMatrix(transform);
    cluster.GetTransformLinkMatrix(matrices.mTransformLink);
    // Both relative matrices use this inverse. With pure translations, a link at x = 2 and a
    // transform at x = 5 store x = 3, and multiplying by the link gives 5 again.
    const FbxAffineMatrix linkInverse = matrices.mTransformLink.Inverse();
    matrices.mTransform = linkInverse.Multiply(transform);
    const FbxProperty reference = cluster.FindProperty("SrcModelReference");
    // The property alone is not enough: without a node connected to it the flag stays false and no
    // "AssociateModel" block is written.
    if (reference.IsValid() && reference.GetSrcObjectByCriteria(FbxCriteria::ObjectType(FbxNode::ClassId), 0)) {
        FbxAffineMatrix associate;
        cluster.GetTransformAssociateModelMatrix(associate);
        matrices.mHasAssociateModel = true;
        matrices.mAssociateModel = linkInverse.Multiply(associate);
    }
    if (cluster.IsTransformParentSet()) {
        matrices.mHasTransformParent = true;
        // Unlike the two matrices above, the parent's is kept as the cluster gives it, not made
        // relative to the link.
        cluster.GetTransformParentMatrix(matrices.mTransformParent);
    }
    return matrices;
}

void FbxGetMatrixValues(const FbxAffineMatrix& matrix, double out[16]) {
    // Row r and column c land at r * 4 + c, so row 3, column 0 is out[12].
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) out[row * 4 + column] = matrix.Get(row, column);
}

}  // namespace orvan
