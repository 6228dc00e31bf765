// Deformer, sub-deformer and weighted-map objects.
#include "writers/common/geometry_fields.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "core/affine_matrix.h"
#include "core/alloc.h"
#include "core/sparse_matrix.h"
#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/geometry_weighted_map.h"
#include "geometry/skin.h"
#include "geometry/vertex_cache_deformer.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "nodes/node.h"
#include "object/criteria.h"
#include "object/property.h"
#include "writers/common/cluster_matrices.h"
#include "writers/fbx7/collectors.h"

namespace orvan {

namespace {

constexpr int kSkinVersion = 101;
constexpr int kSubDeformerVersion = 100;
// Skinning type, blend weights and skin indices came with this file version.
constexpr int kLastVersionWithoutSkinData = 201100;

/// A matrix as one field holding its 16 doubles, row by row as it is stored.
void WriteMatrixField(FbxFieldFile& file, const char* name, const FbxAffineMatrix& matrix) {
    double values[16];
    FbxGetMatrixValues(matrix, values);
    file.FieldWriteBegin(name);
    file.FieldWriteArrayDouble(16, values);
    file.FieldWriteEnd();
}

// The values are the deformer's own arrays, which stay put until the body's
// objects are written: the file layer reads them in place.
void WriteIntArrayField(FbxFieldFile& file, const char* name, int count, const int* values) {
    if (count < 1 || !values) return;
    file.FieldWriteBegin(name);
    file.FieldWriteKeptArrayInt(count, values);
    file.FieldWriteEnd();
}

void WriteDoubleArrayField(FbxFieldFile& file, const char* name, int count, const double* values) {
    if (count < 1 || !values) return;
    file.FieldWriteBegin(name);
    file.FieldWriteKeptArrayDouble(count, values);
    file.FieldWriteEnd();
}

}  // namespace

bool FbxWriter7Impl::WriteSkin(FbxSkin* skin) {
    if (!skin || !WriteObjectHeader(skin, "Deformer", skin->GetTypeName())) return false;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", kSkinVersion);
    WritePropertiesWithProgress(skin);
    file.FieldWriteNamedDouble("Link_DeformAcuracy", skin->GetDeformAccuracy());
    const int targetVersion = mWriter ? FbxFileVersionFromName(mWriter->GetFileExportVersion().Buffer()) : -1;
    if (targetVersion > kLastVersionWithoutSkinData) {
        const char* type = nullptr;
        switch (skin->GetSkinningType()) {
            case FbxSkin::eLinear: type = "Linear"; break;
            case FbxSkin::eDualQuaternion: type = "DualQuaternion"; break;
            case FbxSkin::eBlend: type = "Blend"; break;
            default: break;
        }
        if (type) file.FieldWriteNamedString("SkinningType", type);
        const int count = skin->GetControlPointIndicesCount();
        WriteIntArrayField(file, "Indexes", count, skin->GetControlPointIndices());
        // The indices and the blend weights are resized together, so one
        // count holds for both.
        if (skin->GetSkinningType() == FbxSkin::eBlend)
            WriteDoubleArrayField(file, "BlendWeights", count, skin->GetControlPointBlendWeights());
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteCluster(FbxCluster* cluster) {
    if (!cluster || !WriteObjectHeader(cluster, "Deformer", cluster->GetTypeName())) return false;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", kSubDeformerVersion);
    WritePropertiesWithProgress(cluster);
    FbxWriteClusterModeAndUserData(file, *cluster);
    const int count = cluster->GetControlPointIndicesCount();
    WriteIntArrayField(file, "Indexes", count, cluster->GetControlPointIndices());
    WriteDoubleArrayField(file, "Weights", count, cluster->GetControlPointWeights());

    FbxWriteClusterMatrixFields(file, FbxGetClusterFileMatrices(*cluster), WriteMatrixField);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteVertexCacheDeformer(FbxVertexCacheDeformer* deformer) {
    if (!deformer || !WriteObjectHeader(deformer, "Deformer", deformer->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", kSubDeformerVersion);
    WritePropertiesWithProgress(deformer);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteBlendShape(FbxBlendShape* blendShape) {
    if (!blendShape || !WriteObjectHeader(blendShape, "Deformer", blendShape->GetTypeName())) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", kSubDeformerVersion);
    WritePropertiesWithProgress(blendShape);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

bool FbxWriter7Impl::WriteBlendShapeChannel(FbxBlendShapeChannel* channel) {
    if (!channel || !WriteObjectHeader(channel, "Deformer", channel->GetTypeName())) return false;
    FbxFieldFile& file = *mFieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", kSubDeformerVersion);
    WritePropertiesWithProgress(channel);
    // Older targets lose the property in the scene preparation: 0 then.
    double percent = 0.0;
    const FbxProperty deformPercent = channel->FindProperty("DeformPercent");
    if (deformPercent.IsValid() && !deformPercent.Get(&percent, kFbxTypeNumber)) percent = 0.0;
    file.FieldWriteNamedDouble("DeformPercent", percent);
    // The weights can be resized apart from the targets; never read past them.
    int count = channel->GetTargetShapeCount();
    if (count > channel->GetTargetShapeFullWeightCount()) count = channel->GetTargetShapeFullWeightCount();
    WriteDoubleArrayField(file, "FullWeights", count, channel->GetTargetShapeFullWeights());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

void FbxWriter7Impl::WriteGeometryWeightedMapContent(FbxGeometryWeightedMap* map) {
    FbxWriteWeightedMapContent(*mFieldFile, map);
}

void FbxWriter7Impl::WriteGeometryWeightedMaps(FbxDocument* document) {
    if (!document) return;
    const uint64_t failures = FbxAllocationFailureCount();
    FbxObjectDepthList maps;
    // The maps gathered are still written when the list could not hold them
    // all, but the save must not pass for whole.
    if (!FbxCollectObjectsByDepth<FbxGeometryWeightedMap>(document, maps) && !mStatus->Error())
        mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
    // Weighted maps are written whatever their save flag, and without
    // progress steps.
    for (int i = 0; i < maps.GetCount() && !mCancelled; ++i) {
        FbxGeometryWeightedMap* map = FbxCast<FbxGeometryWeightedMap>(maps[i].mObject);
        if (!map || !WriteObjectHeader(map, "GeometryWeightedMap", map->GetTypeName())) continue;
        mFieldFile->FieldWriteBlockBegin();
        WriteGeometryWeightedMapContent(map);
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    }
    ReportRefusedAllocations(failures);
}

}  // namespace orvan
