#include "writers/common/shape_offsets.h"

#include "nodes/node_attribute.h"

namespace orvan {

bool FbxCollectChangedControlPoints(const FbxVector4* base, const FbxVector4* shape, int count,
                                    FbxArray<int>& indices) {
    if (!base || !shape) return true;
    // Written as "not equal" so that a NaN in either point counts as a change.
    const auto changed = [&](int i) {
        return !(base[i][0] == shape[i][0] && base[i][1] == shape[i][1] && base[i][2] == shape[i][2]);
    };
    // Room for every point is made first, so that the indices are stored in
    // one pass over the points, not grown one by one; the rest is dropped.
    if (count <= 0) return true;
    const int start = indices.GetCount();
    if (count > INT32_MAX - start || !indices.Resize(start + count)) return false;
    int* out = indices.GetArray() + start;
    int changes = 0;
    for (int i = 0; i < count; ++i) {
        out[changes] = i;
        changes += changed(i) ? 1 : 0;
    }
    indices.RemoveRange(start + changes, count - changes);
    // The room given back (kept when memory will not move).
    (void)indices.Resize(start + changes);
    return true;
}

bool FbxListShapeChanges(const FbxShape& shape, const FbxGeometry& base, FbxArray<int>& indices, bool& changes) {
    const int baseCount = base.GetControlPointsCount();
    bool memory = true;
    changes = false;
    if (shape.GetControlPointsCount() == baseCount) {
        memory = FbxCollectChangedControlPoints(base.GetControlPoints(), shape.GetControlPoints(), baseCount, indices);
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

}  // namespace orvan
