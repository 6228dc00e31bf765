// Shapes as offsets from their base geometry, and the deformer loops.
#include "writers/fbx7/writer_fbx7.h"

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "io/fbx/array_source.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "scene/document.h"
#include "writers/fbx7/array_sources.h"
#include "writers/fbx7/shape_offsets.h"

namespace orvan {

namespace {

constexpr int kInlineShapeVersion = 201100;

/// A field of `points` offsets of three doubles each, written as one run of
/// single values: ASCII files break their lines between any two of them.
void WriteDoubles(FbxFieldFile& file, const char* name, int points, const FbxArraySource& offsets) {
    // A count past the file's limit is refused there, never cut short here.
    const int values = points <= INT32_MAX / 3 ? points * 3 : INT32_MAX;
    file.FieldWriteBegin(name);
    file.FieldWriteArrayDouble(values, offsets, 1);
    file.FieldWriteEnd();
}

}  // namespace

bool FbxWriter7Impl::CollectChangedControlPoints(const FbxVector4* base, const FbxVector4* shape, int count,
                                                 FbxArray<int>& indices) {
    if (!base || !shape) return true;
    for (int i = 0; i < count; ++i) {
        // Written as "not equal" so that a NaN in either point counts as a change.
        const bool same = base[i][0] == shape[i][0] && base[i][1] == shape[i][1] && base[i][2] == shape[i][2];
        if (!same && indices.Add(i) < 0) return false;
    }
    return true;
}

bool FbxListShapeChanges(const FbxShape& shape, const FbxGeometry& base, FbxArray<int>& indices, bool& changes) {
    const int baseCount = base.GetControlPointsCount();
    bool memory = true;
    changes = false;
    if (shape.GetControlPointsCount() == baseCount) {
        memory = FbxWriter7Impl::CollectChangedControlPoints(base.GetControlPoints(), shape.GetControlPoints(),
                                                             baseCount, indices);
        changes = memory && indices.GetCount() > 0;
    }
    if (!changes) {
        // No real change (or counts that cannot be compared): one index 0
        // with zero offsets, which readers need to see a shape at all.
        indices.Clear();
        if (indices.Add(0) < 0) memory = false;
    }
    return memory;
}

FbxShapeOffsets::FbxShapeOffsets(const FbxShape& shape, const FbxGeometry& base)
    : mReady(FbxListShapeChanges(shape, base, mIndices, mChanges)),
      mPivot(PivotOf(base)),
      mVertices(mIndices.GetArray(), mChanges ? base.GetControlPoints() : nullptr,
                mChanges ? shape.GetControlPoints() : nullptr, mPivot),
      mNormals(mIndices.GetArray(), mPivot) {
    const FbxMesh* mesh = base.GetAttributeType() == eFbxAttributeMesh ? FbxCast<FbxMesh>(&base) : nullptr;
    mMeshBase = mesh && FbxFirstLayerNormals(*mesh);
    if (mReady && mMeshBase && !mNormals.Prepare(*mesh, shape)) mReady = false;
}

bool FbxWriter7Impl::WriteShape(FbxShape* shape) {
    FbxGeometry* base = shape ? shape->GetBaseGeometry() : nullptr;
    if (!base) return false;
    // The offsets are made as the file layer asks for them, from the points,
    // the normals and the pivot: no array of them is built.
    const FbxShapeOffsets offsets(*shape, *base);
    if (!offsets.Ready()) {
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }
    const int listed = offsets.Count();

    const bool inlineForm = GetTargetVersionNumber() == kInlineShapeVersion;
    if (inlineForm) {
        mFieldFile->FieldWriteBegin("Shape");
        mFieldFile->FieldWriteString(shape->GetName());
        mFieldFile->FieldWriteBlockBegin();
    } else {
        mFieldFile->FieldWriteNamedInt("Version", 100);
    }
    mFieldFile->FieldWriteBegin("Indexes");
    mFieldFile->FieldWriteArrayInt(listed, offsets.Indices());
    mFieldFile->FieldWriteEnd();
    WriteDoubles(*mFieldFile, "Vertices", listed, offsets.Vertices());
    if (offsets.Normals()) WriteDoubles(*mFieldFile, "Normals", listed, *offsets.Normals());
    if (inlineForm) {
        mFieldFile->FieldWriteBlockEnd();
        mFieldFile->FieldWriteEnd();
    } else {
        // The object form repeats its "Properties70" block after the offsets.
        WritePropertiesWithProgress(shape);
    }
    return true;
}

bool FbxWriter7Impl::WriteDeformers(FbxDocument* document) {
    if (!document) return false;
    // Skins before their clusters, blend shapes before their channels, as
    // readers build them. A loop that fails has set the status already.
    (void)WriteSkins(document);
    (void)WriteClusters(document);
    (void)WriteVertexCacheDeformers(document);
    (void)WriteBlendShapes(document);
    (void)WriteBlendShapeChannels(document);
    return true;
}

}  // namespace orvan
