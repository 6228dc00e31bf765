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
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "scene/document.h"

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

/// The normal offsets of one shape, one per normal of the base, or nothing
/// when the shape's normals cannot be compared with the base's.
class NormalOffsets {
public:
    /// False only when memory runs out.
    bool Compute(const FbxMesh& base, const FbxShape& shape, const FbxAffineMatrix& pivot) {
        mBase = FirstNormals(base);
        FbxLayerElementNormal* theirs = FirstNormals(shape);
        if (!mBase || !theirs) return true;
        const FbxLayerElement::MappingInformationType mapping = mBase->GetMappingMode();
        if (theirs->GetMappingMode() != mapping || theirs->GetReferenceMode() != mBase->GetReferenceMode()) return true;
        if (mapping != FbxLayerElement::eByControlPoint && mapping != FbxLayerElement::eByPolygonVertex) return true;
        FbxLayerElementArrayTemplate<FbxVector4>& baseNormals = mBase->GetDirectArray();
        FbxLayerElementArrayTemplate<FbxVector4>& shapeNormals = theirs->GetDirectArray();
        const int count = baseNormals.GetCount();
        // A shape with fewer normals than its base has no offsets for the
        // missing ones: zeros are written rather than reading past its array.
        if (shapeNormals.GetCount() < count) return true;
        if (!mOffsets.Resize(count)) return false;
        for (int i = 0; i < count; ++i) {
            const FbxVector4 moved = pivot.MultT(shapeNormals.GetAt(i));
            const FbxVector4 rest = pivot.MultT(baseNormals.GetAt(i));
            mOffsets[i] = FbxVector4(moved[0] - rest[0], moved[1] - rest[1], moved[2] - rest[2], 0.0);
        }
        mUsable = true;
        if (mapping == FbxLayerElement::eByPolygonVertex && HasIndexArray(*mBase)) return FindFirstPositions(base);
        return true;
    }

    /// The offset of the normal that control point `k` uses; zeros when the
    /// normals are not usable or the index leads outside an array.
    void Get(int k, double out[3]) {
        out[0] = out[1] = out[2] = 0.0;
        if (!mUsable) return;
        int normal = k;
        if (HasIndexArray(*mBase)) {
            int position = k;
            if (mBase->GetMappingMode() == FbxLayerElement::eByPolygonVertex)
                position = k >= 0 && k < mFirstPosition.GetCount() ? mFirstPosition[k] : -1;
            FbxLayerElementArrayTemplate<int>& indices = mBase->GetIndexArray();
            if (position < 0 || position >= indices.GetCount()) return;
            normal = indices.GetAt(position);
        }
        if (normal < 0 || normal >= mOffsets.GetCount()) return;
        for (int c = 0; c < 3; ++c) out[c] = mOffsets[normal][c];
    }

private:
    /// For each control point the first polygon-vertex position naming it,
    /// -1 for a point no polygon uses.
    bool FindFirstPositions(const FbxMesh& base) {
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

    FbxLayerElementNormal* mBase = nullptr;
    FbxArray<FbxVector4> mOffsets;
    FbxArray<int> mFirstPosition;
    bool mUsable = false;
};

void WriteDoubles(FbxFieldFile& file, const char* name, const FbxArray<double>& values) {
    file.FieldWriteBegin(name);
    file.FieldWriteArrayDouble(values.GetCount(), values.GetArray());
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
    FbxArray<double> vertices;
    if (memory && !vertices.Resize(listed * 3)) memory = false;
    NormalOffsets normals;
    FbxMesh* mesh = base->GetAttributeType() == eFbxAttributeMesh ? FbxCast<FbxMesh>(base) : nullptr;
    const bool meshBase = mesh && FirstNormals(*mesh);
    if (memory && meshBase && !normals.Compute(*mesh, *shape, pivot)) memory = false;
    FbxArray<double> normalValues;
    if (memory && meshBase && !normalValues.Resize(listed * 3)) memory = false;
    if (!memory) {
        // A shape without its offsets would deform to the wrong place.
        if (!mStatus->Error()) mStatus->SetCode(FbxStatus::InsufficientMemory, "Out of memory");
        return false;
    }

    for (int n = 0; n < listed; ++n) {
        const int k = indices[n];
        for (int c = 0; c < 3; ++c) vertices[n * 3 + c] = 0.0;
        if (changes) {
            const FbxVector4 moved = pivot.MultT(shapePoints[k]);
            const FbxVector4 rest = pivot.MultT(basePoints[k]);
            for (int c = 0; c < 3; ++c) vertices[n * 3 + c] = moved[c] - rest[c];
        }
        if (meshBase) normals.Get(k, &normalValues[n * 3]);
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
    WriteDoubles(*mFieldFile, "Vertices", vertices);
    if (meshBase) WriteDoubles(*mFieldFile, "Normals", normalValues);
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
