#pragma once

#include <cstdint>

#include "core/affine_matrix.h"
#include "core/fbx_array.h"
#include "geometry/geometry.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "geometry/shape.h"
#include "io/fbx/array_source.h"
#include "writers/common/array_sources.h"

namespace orvan {

// The offsets of a shape from its base geometry, which both FBX writers
// write: the listed control points, their vertex offsets and the offsets of
// the normals they use, all made as the values are asked for.

/// The normal element of the first layer that holds normals; null when none.
inline FbxLayerElementNormal* FbxFirstLayerNormals(const FbxGeometryBase& geometry) {
    const FbxLayer* layer = geometry.GetLayerOfType(0, eFbxLayerElementNormal);
    return layer ? layer->GetElementType1() : nullptr;
}

inline bool FbxHasIndexArray(const FbxLayerElement& element) {
    return element.GetReferenceMode() != FbxLayerElement::eDirect;
}

/// Appends, ascending, every index below `count` whose shape point differs
/// from the base point in x, y or z (exactly; a NaN differs). Nothing for a
/// null side. False when the list cannot grow (it then holds what it held).
[[nodiscard]] bool FbxCollectChangedControlPoints(const FbxVector4* base, const FbxVector4* shape, int count,
                                                  FbxArray<int>& indices);

/// Lists in `indices`, ascending, the control points where the shape
/// differs from its base; `changes` false (the list then the single index 0,
/// with zero offsets) when the counts differ or nothing differs. False when
/// memory runs out.
[[nodiscard]] bool FbxListShapeChanges(const FbxShape& shape, const FbxGeometry& base, FbxArray<int>& indices,
                                       bool& changes);

/// The vertex offsets of the listed control points, three values a point:
/// the shape's point minus the base's, both moved through the base's pivot.
/// Without points (a shape with no real change) every offset is zero.
class FbxShapeVertexOffsets : public FbxArraySource {
public:
    FbxShapeVertexOffsets(const int* listed, const FbxVector4* base, const FbxVector4* shape,
                  const FbxAffineMatrix& pivot)
        : mListed(listed), mBase(base), mShape(shape), mPivot(pivot) {}

    void Fill(int64_t first, int64_t count, void* out) const override {
        FbxFillByElement(first, count, 3, static_cast<double*>(out), [this](int64_t n, double* values) {
            values[0] = values[1] = values[2] = 0.0;
            if (!mBase || !mShape) return;
            const int k = mListed[n];
            const FbxVector4 moved = mPivot.MultT(mShape[k]);
            const FbxVector4 rest = mPivot.MultT(mBase[k]);
            for (int c = 0; c < 3; ++c) values[c] = moved[c] - rest[c];
        });
    }

private:
    const int* mListed;
    const FbxVector4* mBase;
    const FbxVector4* mShape;
    FbxAffineMatrix mPivot;
};

/// The normal offsets of the listed control points, three values a point:
/// the offset of the base normal each point uses, made when the file layer
/// asks for it, or zeros when the shape's normals cannot be compared with
/// the base's. The normals and the base's indices stay read-locked while
/// the object lives, so that their memory stays put for the workers.
class FbxShapeNormalOffsets : public FbxArraySource {
public:
    FbxShapeNormalOffsets(const int* listed, const FbxAffineMatrix& pivot) : mListed(listed), mPivot(pivot) {}

    /// False only when memory runs out.
    bool Prepare(const FbxMesh& base, const FbxShape& shape) {
        FbxLayerElementNormal* ours = FbxFirstLayerNormals(base);
        FbxLayerElementNormal* theirs = FbxFirstLayerNormals(shape);
        if (!ours || !theirs) return true;
        const FbxLayerElement::MappingInformationType mapping = ours->GetMappingMode();
        if (theirs->GetMappingMode() != mapping || theirs->GetReferenceMode() != ours->GetReferenceMode())
            return true;
        if (mapping != FbxLayerElement::eByControlPoint && mapping != FbxLayerElement::eByPolygonVertex)
            return true;
        mBaseNormals.Lock(ours->GetDirectArray());
        mShapeNormals.Lock(theirs->GetDirectArray());
        // A shape with fewer normals than its base has no offsets for the
        // missing ones: zeros are written rather than reading past its array.
        if (mShapeNormals.Count() < mBaseNormals.Count()) {
            mBaseNormals.Unlock();
            mShapeNormals.Unlock();
            return true;
        }
        mUsable = true;
        mIndexed = FbxHasIndexArray(*ours);
        if (mIndexed) mIndices.Lock(ours->GetIndexArray());
        if (mapping == FbxLayerElement::eByPolygonVertex && mIndexed) return FindFirstPositions(base);
        return true;
    }

    void Fill(int64_t first, int64_t count, void* out) const override {
        FbxFillByElement(first, count, 3, static_cast<double*>(out),
                         [this](int64_t n, double* values) { Get(mListed[n], values); });
    }

    /// Gives the locked arrays back once the offsets are written; the
    /// offsets read as zeros afterwards.
    void Unlock() {
        mUsable = false;
        mBaseNormals.Unlock();
        mShapeNormals.Unlock();
        mIndices.Unlock();
    }

private:
    /// The offset of the normal that control point `k` uses; zeros when the
    /// normals are not usable or the index leads outside an array.
    void Get(int k, double out[3]) const {
        out[0] = out[1] = out[2] = 0.0;
        if (!mUsable) return;
        int normal = k;
        if (mIndexed) {
            int position = k;
            if (mByPolygonVertex) position = k >= 0 && k < mFirstPosition.GetCount() ? mFirstPosition[k] : -1;
            if (position < 0 || position >= mIndices.Count()) return;
            normal = mIndices.Data()[position];
        }
        if (normal < 0 || normal >= mBaseNormals.Count()) return;
        const FbxVector4 moved = mPivot.MultT(mShapeNormals.Data()[normal]);
        const FbxVector4 rest = mPivot.MultT(mBaseNormals.Data()[normal]);
        for (int c = 0; c < 3; ++c) out[c] = moved[c] - rest[c];
    }

    /// For each control point the first polygon-vertex position naming it,
    /// -1 for a point no polygon uses.
    bool FindFirstPositions(const FbxMesh& base) {
        mByPolygonVertex = true;
        const int points = base.GetControlPointsCount();
        if (points <= 0) return true;
        if (!mFirstPosition.Resize(points)) return false;
        for (int i = 0; i < points; ++i) mFirstPosition[i] = -1;
        const int* vertices = base.GetPolygonVertices();
        const int count = base.GetPolygonVertexCount();
        for (int p = 0; vertices && p < count; ++p) {
            const int k = vertices[p];
            if (k >= 0 && k < points && mFirstPosition[k] < 0) mFirstPosition[k] = p;
        }
        return true;
    }

    const int* mListed;
    FbxAffineMatrix mPivot;
    FbxLockedLayerValues<FbxVector4> mBaseNormals;
    FbxLockedLayerValues<FbxVector4> mShapeNormals;
    FbxLockedLayerValues<int> mIndices;
    FbxArray<int> mFirstPosition;
    bool mUsable = false;
    bool mIndexed = false;
    bool mByPolygonVertex = false;
};

/// All a shape's offsets from its base, ready for writing: the listed
/// control points (ascending; the single index 0 when nothing changed),
/// their vertex offsets and, for a mesh base with normals, the normal
/// offsets. Work storage only: the shape and its base are read, never
/// changed, and the normals stay read-locked while the object lives.
class FbxShapeOffsets {
public:
    FbxShapeOffsets(const FbxShape& shape, const FbxGeometry& base);

    /// False when memory ran out: a shape without its offsets would deform
    /// to the wrong place, so nothing of it is to be written.
    bool Ready() const { return mReady; }
    int Count() const { return mIndices.GetCount(); }
    const int* Indices() const { return mIndices.GetArray(); }
    const FbxShapeVertexOffsets& Vertices() const { return mVertices; }
    /// Null when the base is no mesh with normals.
    const FbxShapeNormalOffsets* Normals() const { return mMeshBase ? &mNormals : nullptr; }

private:
    static FbxAffineMatrix PivotOf(const FbxGeometry& base) {
        FbxAffineMatrix pivot;
        base.GetPivot(pivot);
        return pivot;
    }

    FbxArray<int> mIndices;
    bool mChanges = false;
    bool mReady;
    FbxAffineMatrix mPivot;
    FbxShapeVertexOffsets mVertices;
    FbxShapeNormalOffsets mNormals;
    bool mMeshBase = false;
};

}  // namespace orvan
