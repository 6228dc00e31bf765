// Normals generated from the polygons, per-polygon-vertex normal queries and
// the winding test of stored normals.

#include "geometry/layer.h"
#include "geometry/mesh.h"

namespace orvan {

namespace {

// Computes normals from polygon geometry, stores them in the normal element of layer 0 and reads
// stored normals back per polygon vertex. CornerNormal supplies the raw cross product for both
// routes: SmoothNormals sums it per control point and averages, while GenerateNormals can also
// keep one normal per corner and mix in smooth ones where smoothing asks for them. New values are
// complete before the old element is cleared, then StoreNormals copies them into the array that
// InitNormals prepared. The winding test runs SmoothNormals again and compares its result with
// what is stored.
struct NormalAccumulator {
    FbxVector4 mSum;
    // Counts corners, not polygons: a polygon that names the point twice adds two.
    int32_t mCount;
};

// The average of a sum, normalised; (0, 0, 0, 1) for nothing summed.
FbxVector4 AverageNormal(const NormalAccumulator& accumulator) {
    // A control point that no polygon uses has nothing summed, and dividing by its count would
    // divide by zero.
    if (accumulator.mCount < 1) return FbxVector4(0.0, 0.0, 0.0, 1.0);
    // The summed products are not normalised, so large corners pull the direction more than small
    // ones; the division only scales the result.
    FbxVector4 normal = accumulator.mSum.DivideScalar(accumulator.mCount);
    normal.Normalize();
    return normal;
}

// `entry` is a polygon or an edge number, depending on the element's mapping. With an index array
// {2, 0}, entry 0 reads direct value 2. An entry or index out of range counts as not smooth.
bool IsSmooth(FbxLayerElementSmoothing* smoothing, int entry) {
    int at = entry;
    if (smoothing->GetReferenceMode() != FbxLayerElement::eDirect) {
        FbxLayerElementArrayTemplate<int>& indices = smoothing->GetIndexArray();
        if (entry < 0 || entry >= indices.RawCount()) return false;
        at = indices.GetAt(entry);
    }
    FbxLayerElementArrayTemplate<int>& values = smoothing->GetDirectArray();
    return at >= 0 && at < values.RawCount() && values.GetAt(at) > 0;
}

// Writes the normals into the direct array; a refused write lock leaves the
// array as it was initialised.
void StoreNormals(FbxLayerElementNormal* element, const FbxArray<FbxVector4>& normals) {
    FbxLayerElementArrayTemplate<FbxVector4>& direct = element->GetDirectArray();
    const int count = direct.RawCount();
    FbxVector4* values = direct.GetLocked(eFbxLayerArrayWriteLock);
    // Without the lock there is nothing to release, so returning here keeps lock and release
    // paired.
    if (!values) return;
    // Bounded by both counts, so a shorter source leaves the tail of the element untouched.
    for (int i = 0; i < count && i < normals.GetCount(); ++i) values[i] = normals[i];
    direct.Release(&values);
}

}  // namespace

// Crosses the two sides that meet at the corner and leaves the result unnormalised, so its length
// grows with the corner's area. For a corner at (0,0,0) with the next point at (1,0,0) and the
// previous at (0,1,0), the result is (0,0,1), or (0,0,-1) when `clockwise` is set. The arguments
// are not range checked; the callers loop over existing polygons and positions.
FbxVector4 FbxMesh::CornerNormal(int polygon, int position, bool clockwise) const {
    const FbxMeshPolygon& record = mPolygons[polygon];
    const int vertex = record.mIndex + position;
    const FbxVector4 p = GetControlPointAt(ControlPointOf(vertex));
    const FbxVector4 a = GetControlPointAt(ControlPointOf(PreviousVertexOf(polygon, vertex)));
    const FbxVector4 b = GetControlPointAt(ControlPointOf(NextVertexOf(polygon, vertex)));
    const FbxVector4 toPrevious = a.Subtract(p);
    const FbxVector4 toNext = b.Subtract(p);
    return clockwise ? toPrevious.CrossProduct(toNext) : toNext.CrossProduct(toPrevious);
}

// Fills `normals` with one averaged normal per control point. With no control points it succeeds
// and leaves `normals` as passed; false means that memory ran out.
bool FbxMesh::SmoothNormals(bool clockwise, FbxArray<FbxVector4>& normals) const {
    const int points = GetControlPointsCount();
    FbxArray<NormalAccumulator> sums;
    if (points > 0 && !sums.Resize(points)) return false;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int k = 0; k < mPolygons[p].mSize; ++k) {
            const int c = ControlPointOf(mPolygons[p].mIndex + k);
            // Such a corner has no slot in `sums`.
            if (c < 0 || c >= points) continue;
            sums[c].mSum.AddInPlace(CornerNormal(p, k, clockwise));
            ++sums[c].mCount;
        }
    }
    if (points > 0 && !normals.Resize(points)) return false;
    for (int c = 0; c < points; ++c) normals[c] = AverageNormal(sums[c]);
    return true;
}

bool FbxMesh::GenerateNormals(bool overwrite, bool byControlPoint, bool clockwise) {
    FbxLayer* layer = GetLayer(0);
    if (!layer) return false;
    // An existing element counts as success when overwriting is not allowed, and its values are
    // not looked at.
    if (layer->GetElementType1() && !overwrite) return true;
    const int points = GetControlPointsCount();
    const int vertexCount = mPolygonVertices.GetCount();
    FbxArray<FbxVector4> normals;

    if (byControlPoint) {
        // Computed before the old element is cleared, so running out of memory here leaves the
        // stored normals in place.
        if (!SmoothNormals(clockwise, normals)) return false;
        if (layer->GetElementType1()) layer->GetElementType1()->Clear();
        InitNormals(0);
        // No element or no room for the values: nothing was generated.
        if (!layer->GetElementType1() || layer->GetElementType1()->GetDirectArray().RawCount() != points) return false;
        StoreNormals(layer->GetElementType1(), normals);
        return true;
    }

    // Each corner's own normal, unless smoothing gives it its point's.
    if (vertexCount > 0 && !normals.Resize(vertexCount)) return false;
    // Placeholder for polygon vertices that no polygon record covers.
    for (int v = 0; v < vertexCount; ++v) normals[v] = FbxVector4(0.0, 0.0, 0.0, 1.0);
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int k = 0; k < mPolygons[p].mSize; ++k) {
            const int v = mPolygons[p].mIndex + k;
            if (v < 0 || v >= vertexCount) continue;
            normals[v] = CornerNormal(p, k, clockwise);
            normals[v].Normalize();
        }
    }
    if (GetElementSmoothingCount() > 0) {
        FbxArray<FbxVector4> smooth;
        if (!SmoothNormals(clockwise, smooth)) return false;
        // Opens the edge queries used in the loop below; the matching release and end calls follow
        // it, and nothing returns in between.
        BeginMeshEdgeIndexQueries();
        BuildPolygonEndLookup();
        // Elements are applied in turn and can only switch a corner to its smooth normal, never
        // back, so a corner is smooth if one of them says so.
        for (int s = 0; s < GetElementSmoothingCount(); ++s) {
            FbxLayerElementSmoothing* smoothing = GetElementSmoothing(s);
            if (!smoothing) continue;
            const FbxLayerElement::MappingInformationType mapping = smoothing->GetMappingMode();
            for (int p = 0; p < mPolygons.GetCount(); ++p) {
                const FbxMeshPolygon& record = mPolygons[p];
                auto takeSmooth = [&](int k) {
                    const int v = record.mIndex + k;
                    const int c = ControlPointOf(v);
                    if (v < vertexCount && c >= 0 && c < smooth.GetCount()) normals[v] = smooth[c];
                };
                if (mapping == FbxLayerElement::eByPolygon) {
                    if (!IsSmooth(smoothing, p)) continue;
                    for (int k = 0; k < record.mSize; ++k) takeSmooth(k);
                } else if (mapping == FbxLayerElement::eByEdge) {
                    // A smooth edge affects only the corners at its two ends. In a quad whose
                    // single smooth edge joins the points at positions 1 and 2, those two corners
                    // take point normals and positions 0 and 3 stay flat.
                    for (int side = 0; side < record.mSize; ++side) {
                        const int edge = GetMeshEdgeIndexForPolygon(p, side);
                        if (edge < 0 || !IsSmooth(smoothing, edge)) continue;
                        int a = -1;
                        int b = -1;
                        GetMeshEdgeVertices(edge, a, b);
                        for (int k = 0; k < record.mSize; ++k) {
                            const int c = ControlPointOf(record.mIndex + k);
                            if (c == a || c == b) takeSmooth(k);
                        }
                    }
                }
            }
        }
        ReleasePolygonEndLookup();
        EndMeshEdgeIndexQueries();
    }
    if (layer->GetElementType1()) layer->GetElementType1()->Clear();
    InitNormals(vertexCount);
    // With no polygon vertices the call above passes 0, the same argument as the control point
    // route, so one entry per point is expected.
    const int expected = vertexCount > 0 ? vertexCount : points;
    if (!layer->GetElementType1() || layer->GetElementType1()->GetDirectArray().RawCount() != expected) return false;
    StoreNormals(layer->GetElementType1(), normals);
    return true;
}

// Turns a polygon corner into a direct array index: the mapping picks an entry, then a non-direct
// element looks it up in `indices`. For a polygon starting at 4, position 2 mapped by polygon
// vertex gives 6, and the result is whatever indices[6] holds. That value is not checked against
// the direct array, so callers must do so.
bool FbxMesh::ResolveVertexIndex(const FbxLayerElement* element, FbxLayerElementArrayTemplate<int>* indices,
                                 int polygon, int position, int& index) const {
    index = -1;
    if (!element || polygon < 0 || polygon >= mPolygons.GetCount()) return false;
    const FbxMeshPolygon& record = mPolygons[polygon];
    if (position < 0 || position >= record.mSize) return false;
    const int vertex = record.mIndex + position;
    int direct = -1;
    switch (element->GetMappingMode()) {
        case FbxLayerElement::eByControlPoint:
            if (vertex < 0 || vertex >= mPolygonVertices.GetCount()) return false;
            direct = mPolygonVertices[vertex];
            break;
        case FbxLayerElement::eByPolygonVertex:
            direct = vertex;
            break;
        case FbxLayerElement::eByPolygon:
            direct = polygon;
            break;
        default:
            return false;
    }
    if (element->GetReferenceMode() != FbxLayerElement::eDirect) {
        if (!indices || direct < 0 || direct >= indices->RawCount()) return false;
        direct = indices->GetAt(direct);
    }
    index = direct;
    return true;
}

bool FbxMesh::GetPolygonVertexNormalAllowUnmapped(const FbxLayerElementNormal* element, int polygon,
                                                  int position, FbxVector4& normal,
                                                  bool allowUnmapped) const {
    int index = -1;
    if (!GetPolygonVertexElementIndex(element, polygon, position, index)) return false;
    // An unmapped corner is accepted here, but `normal` keeps the caller's value.
    if (index == -1 && allowUnmapped) return true;
    FbxLayerElementArrayTemplate<FbxVector4>& direct = element->GetDirectArray();
    if (index < 0 || index >= direct.RawCount()) return false;
    normal = direct.GetAt(index);
    return true;
}

bool FbxMesh::GetPolygonVertexNormal(int polygon, int position, FbxVector4& normal) const {
    return GetPolygonVertexNormalAllowUnmapped(GetElementNormal(0), polygon, position, normal, false);
}

// All or nothing: one corner without a normal empties the array and fails. A mesh without polygon
// vertices succeeds with an empty array.
bool FbxMesh::GetPolygonVertexNormals(FbxArray<FbxVector4>& normals) const {
    normals.Clear();
    const int vertexCount = mPolygonVertices.GetCount();
    if (vertexCount == 0) return true;
    if (!normals.Resize(vertexCount)) return false;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int k = 0; k < mPolygons[p].mSize; ++k) {
            const int v = mPolygons[p].mIndex + k;
            if (v < 0 || v >= vertexCount || !GetPolygonVertexNormal(p, k, normals[v])) {
                normals.Clear();
                return false;
            }
        }
    }
    return true;
}

// Recomputes counter-clockwise point normals and returns true at the first control point whose
// stored normal agrees; one match is enough.
bool FbxMesh::HasCounterClockwiseVertexNormals() const {
    const FbxLayer* layer = GetLayer(0);
    FbxLayerElementNormal* element = layer ? layer->GetElementType1() : nullptr;
    if (!element || element->GetDirectArray().RawCount() == 0) return false;
    const bool direct = element->GetReferenceMode() == FbxLayerElement::eDirect;
    const int points = GetControlPointsCount();
    if (!direct && element->GetIndexArray().RawCount() != points) return false;
    FbxArray<FbxVector4> computed;
    if (!SmoothNormals(false, computed)) return false;
    FbxLayerElementArrayTemplate<FbxVector4>& values = element->GetDirectArray();
    for (int c = 0; c < points; ++c) {
        const int at = direct ? c : element->GetIndexArray().GetAt(c);
        if (at < 0 || at >= values.RawCount()) continue;
        // The length of the difference covers direction and size: two unit normals match within
        // about 0.57 degrees, while a stored normal of length 2 never matches a unit one.
        if (values.GetAt(at).Subtract(computed[c]).Length() < 0.01) return true;
    }
    return false;
}

}  // namespace orvan
