// The content of FBX 6 deformer blocks (skins, clusters and the deformers
// with nothing of their own) and the "Shape" targets inside a geometry.
#include "writers/common/allocation_watch.h"
#include "writers/common/shape_offsets.h"
#include "writers/fbx6/writer_fbx6_impl.h"

#include "core/alloc.h"
#include "geometry/cluster.h"
#include "geometry/skin.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "writers/common/cluster_matrices.h"

namespace orvan {

namespace {

/// A matrix as one field of 16 single values, row by row.
void WriteMatrixValues(FbxFieldFile& file, const char* name, const FbxAffineMatrix& matrix) {
    double values[16];
    FbxGetMatrixValues(matrix, values);
    file.FieldWriteBegin(name);
    file.FieldWriteDoubleN(values, 16);
    file.FieldWriteEnd();
}

/// One field of three values per listed control point, each value on its
/// own as FBX 6 files hold them.
void WriteOffsets(FbxFieldFile& file, const char* name, int listed, const FbxArraySource& offsets) {
    file.FieldWriteBegin(name);
    // The count is widened to 64 bits before multiplying, since three times a large int count
    // could overflow; 4 listed points give 12 values.
    file.FieldWriteDoubleValues(int64_t{3} * listed, offsets);
    file.FieldWriteEnd();
}

}  // namespace

// Needs the object's header written and its block already open; closing both stays with the
// caller, which may add fields of its own after the properties.
void FbxWriterFbx6Impl::WriteVersionedProperties(FbxObject* object) {
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WriteObjectPropertiesWithProgress(object);
}

void FbxWriterFbx6Impl::WriteSkinContent(FbxSkin* skin) {
    if (!skin) return;
    WriteVersionedProperties(skin);
    mFieldFile->FieldWriteNamedDouble("Link_DeformAcuracy", skin->GetDeformAccuracy());
}

void FbxWriterFbx6Impl::WriteClusterContent(FbxCluster* cluster) {
    if (!cluster) return;
    FbxFieldFile& file = *mFieldFile;
    WriteVersionedProperties(cluster);
    FbxWriteClusterModeAndUserData(file, *cluster);
    const int count = cluster->GetControlPointIndicesCount();
    const int* indices = cluster->GetControlPointIndices();
    const double* weights = cluster->GetControlPointWeights();
    file.FieldWriteBegin("Indexes");
    // Only the values depend on the pointer: a cluster without indices still gets its "Indexes"
    // field, left empty, and "Weights" below is treated the same way.
    if (indices) file.FieldWriteIntValues(count, indices);
    file.FieldWriteEnd();
    file.FieldWriteBegin("Weights");
    if (weights) file.FieldWriteDoubleValues(count, weights);
    file.FieldWriteEnd();

    // The shared helper gets WriteMatrixValues as its callback, so each matrix it writes takes the
    // form of 16 doubles in one field.
    FbxWriteClusterMatrixFields(file, FbxGetClusterFileMatrices(*cluster), WriteMatrixValues);
}

bool FbxWriterFbx6Impl::WriteShape(FbxShape* shape, FbxString name, FbxGeometry* base) {
    const FbxWriterAllocationWatch watch(mStatus);
    if (!shape || !base) return false;
    const FbxShapeOffsets offsets(*shape, *base);
    // Checked before any field is begun, so a failure returns false without leaving a half-written
    // "Shape" in the geometry. An error already in the status is kept.
    if (!offsets.Ready()) {
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    // One count serves all the lists, which keeps them parallel: the point at position 2 of
    // "Indexes" owns values 6, 7 and 8 of "Vertices" and of "Normals".
    const int listed = offsets.Count();
    mFieldFile->FieldWriteBegin("Shape");
    mFieldFile->FieldWriteFbxString(name);
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteBegin("Indexes");
    mFieldFile->FieldWriteIntValues(listed, offsets.Indices());
    mFieldFile->FieldWriteEnd();
    WriteOffsets(*mFieldFile, "Vertices", listed, offsets.Vertices());
    // Without normal offsets the pointer is null and the whole field is left out, not written
    // empty.
    if (offsets.Normals()) WriteOffsets(*mFieldFile, "Normals", listed, *offsets.Normals());
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

}  // namespace orvan
