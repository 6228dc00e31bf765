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

namespace orvan {

namespace {

constexpr int kInlineShapeVersion = 201100;

/// The normal element of the first layer that holds normals; null when none.
FbxLayerElementNormal* FirstNormals(const FbxGeometryBase& geometry) {
    const FbxLayer* layer = geometry.GetLayerOfType(0, eFbxLayerElementNormal);
    return layer ? layer->GetElementType1() : nullptr;
}

bool HasIndexArray(const FbxLayerElement& element) {
    return element.GetReferenceMode() != FbxLayerElement::eDirect;
}

/// The vertex offsets of the listed control points, three values a point:
/// the shape's point minus the base's, both moved through the base's pivot.
/// Without points (a shape with no real change) every offset is zero.
class VertexOffsets : public FbxArraySource {
public:
    VertexOffsets(const int* listed, const FbxVector4* base, const FbxVector4* shape,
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
class NormalOffsets : public FbxArraySource {
public:
    NormalOffsets(const int* listed, const FbxAffineMatrix& pivot) : mListed(listed), mPivot(pivot) {}

    /// False only when memory runs out.
    bool Prepare(const FbxMesh& base, const FbxShape& shape) {
        FbxLayerElementNormal* ours = FirstNormals(base);
        FbxLayerElementNormal* theirs = FirstNormals(shape);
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
        mIndexed = HasIndexArray(*ours);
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

bool FbxWriter7Impl::WriteShape(FbxShape* shape) {
    FbxGeometry* base = shape ? shape->GetBaseGeometry() : nullptr;
    if (!base) return false;
    FbxAffineMatrix pivot;
    base->GetPivot(pivot);

    // Work storage only: the scene's shape and base are read, never changed.
    FbxArray<int> indices;
    const int baseCount = base->GetControlPointsCount();
    const FbxVector4* basePoints = base->GetControlPoints();
    const FbxVector4* shapePoints = shape->GetControlPoints();
    bool changes = false;
    bool memory = true;
    if (shape->GetControlPointsCount() == baseCount) {
        memory = CollectChangedControlPoints(basePoints, shapePoints, baseCount, indices);
        changes = memory && indices.GetCount() > 0;
    }
    if (!changes) {
        // No real change (or counts that cannot be compared): one index 0
        // with zero offsets, which readers need to see a shape at all.
        indices.Clear();
        if (indices.Add(0) < 0) memory = false;
    }
    const int listed = indices.GetCount();
    // The offsets are made as the file layer asks for them, from the points,
    // the normals and the pivot: no array of them is built.
    const VertexOffsets vertices(indices.GetArray(), changes ? basePoints : nullptr,
                                 changes ? shapePoints : nullptr, pivot);
    NormalOffsets normals(indices.GetArray(), pivot);
    FbxMesh* mesh = base->GetAttributeType() == eFbxAttributeMesh ? FbxCast<FbxMesh>(base) : nullptr;
    const bool meshBase = mesh && FirstNormals(*mesh);
    if (memory && meshBase && !normals.Prepare(*mesh, *shape)) memory = false;
    if (!memory) {
        // A shape without its offsets would deform to the wrong place.
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }

    const bool inlineForm = GetTargetVersionNumber() == kInlineShapeVersion;
    if (inlineForm) {
        mFieldFile->FieldWriteBegin("Shape");
        mFieldFile->FieldWriteString(shape->GetName());
        mFieldFile->FieldWriteBlockBegin();
    } else {
        mFieldFile->FieldWriteNamedInt("Version", 100);
    }
    mFieldFile->FieldWriteBegin("Indexes");
    mFieldFile->FieldWriteArrayInt(listed, indices.GetArray());
    mFieldFile->FieldWriteEnd();
    WriteDoubles(*mFieldFile, "Vertices", listed, vertices);
    if (meshBase) WriteDoubles(*mFieldFile, "Normals", listed, normals);
    normals.Unlock();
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
