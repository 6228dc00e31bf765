#include "writers/common/shape_offsets.h"

#include <cstring>

#include "io/fbx/parallel_parts.h"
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
    // A large shape's points are shared among the workers: each part stores
    // its changed points from its own first point's place on, where it can
    // store no more than it has points, and the parts then close up in order.
    const int parts = FbxPassParts(static_cast<int64_t>(count) * 2 * static_cast<int64_t>(sizeof(FbxVector4)));
    int changesOf[kFbxMaxParts] = {};
    FbxRunParts(parts, [&](int part) {
        const int first = static_cast<int>(FbxPartStart(count, part, parts));
        const int end = static_cast<int>(FbxPartStart(count, part + 1, parts));
        int* partOut = out + first;
        int changes = 0;
        for (int i = first; i < end; ++i) {
            partOut[changes] = i;
            changes += changed(i) ? 1 : 0;
        }
        changesOf[part] = changes;
    });
    int changes = changesOf[0];
    for (int part = 1; part < parts; ++part) {
        const int first = static_cast<int>(FbxPartStart(count, part, parts));
        if (changesOf[part] > 0 && first != changes)
            std::memmove(out + changes, out + first, static_cast<size_t>(changesOf[part]) * sizeof(int));
        changes += changesOf[part];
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
