/*
 * Splits the polygons of a mesh into triangles on a new mesh, carrying materials, layer elements
 * and edges over. Both routes share a frame: BeginTriangulation checks and copies the source, and
 * EndTriangulation restores it and returns or discards the result. Between the two,
 * TriangulateMesh flattens larger polygons for a triangulator and falls back to a zigzag, while
 * TriangulateMeshLegacy uses the zigzag throughout and can map the old edges. The source is
 * altered meanwhile, since one direct material element may become indexed; mConvertedMaterial
 * remembers which, so a successful begin must be followed by the end.
 */
#include <cstdint>

#include "core/alloc.h"
#include "core/fbx_array.h"
#include "core/typed_array.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/convert/mesh_readable.h"
#include "geometry/convert/polygon_projection.h"
#include "geometry/convert/triangulation/polygon_triangulator.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"

namespace orvan {
namespace {

/// Up to this many zigzag entries the legacy split needs no allocation.
constexpr int kZigzagBufferSize = 512;

/// The material of a source polygon: from layer 0's by-polygon material
/// indices, else -1.
int TriangulationPolygonMaterial(const FbxMesh& source, int polygon) {
    // A direct by-polygon element can be read here because PrepareMaterialIndices has given it
    // indices for the duration; polygon 5 then has index 5.
    const FbxLayer* layer = source.GetLayer(0);
    const FbxLayerElementMaterial* materials = layer ? layer->GetElementType4() : nullptr;
    FbxLayerElementArrayTemplate<int>* indices = nullptr;
    if (!materials || materials->GetMappingMode() != FbxLayerElement::eByPolygon ||
        !source.GetMaterialIndices(&indices))
        return -1;
    return indices->GetAt(polygon);
}

/// Adds one triangle of control points to the mesh under construction.
void AddMeshTriangle(FbxMesh& mesh, int material, int a, int b, int c) {
    mesh.BeginPolygon(material, -1, -1, false);
    mesh.AddPolygon(a);
    mesh.AddPolygon(b);
    mesh.AddPolygon(c);
    mesh.EndPolygon();
}

// Views the untyped storage as integers. The pointer is fetched anew at each use, as a Resize may
// move the storage.
int32_t* TriangulationIntSlots(FbxTypedArray& array) {
    return static_cast<int32_t*>(array.GetData());
}

}  // namespace

// Checks the polygon ranges and vertex indices once, up front; the split loops then index the
// source's arrays without further tests.
bool FbxMeshPolygonsAreReadable(const FbxMesh& mesh) {
    const int vertexCount = mesh.GetPolygonVertexCount();
    const int points = mesh.GetControlPointsCount();
    const int* vertices = mesh.GetPolygonVertices();
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const int first = mesh.GetPolygonVertexIndex(p);
        const int size = mesh.GetPolygonSize(p);
        // The sum is taken in 64 bits, so a large first plus size cannot wrap round and slip under
        // vertexCount.
        if (first < 0 || size < 0 || static_cast<int64_t>(first) + size > vertexCount) return false;
    }
    if (vertexCount > 0 && !vertices) return false;
    for (int v = 0; v < vertexCount; ++v)
        if (vertices[v] < 0 || vertices[v] >= points) return false;
    // A mesh without polygon vertices passes even when it has no control points, since nothing
    // would be looked up.
    return vertexCount == 0 || mesh.GetControlPoints() != nullptr;
}

// Writes n - 2 triangles of local corner numbers, so indices needs room for 3 * (n - 2) entries;
// the return value is that number, or 0 for null or n below 3. Positions play no part. For n = 6
// the result is (0, 1, 2), (2, 3, 0), (0, 3, 5), (3, 4, 5).
int FbxTriangulateZigzag(int* indices, int n) {
    if (!indices || n < 3) return 0;
    const int total = n - 2;
    int* out = indices;
    auto emit = [&out](int a, int b, int c) {
        *out++ = a;
        *out++ = b;
        *out++ = c;
    };
    emit(0, 1, 2);
    int written = 1;
    int a = 0, b = 3, c = n - 1, p = 2;
    while (written < total) {
        // The two triangles of a round advance from opposite ends: b climbs from 3 and c falls
        // from n - 1. The count is tested after each one because the total may be reached halfway
        // through a round.
        emit(p, b, a);
        if (++written == total) break;
        emit(a, b, c);
        if (++written == total) break;
        p = b;
        a = c;
        ++b;
        --c;
    }
    return 3 * total;
}

// Gives the first direct material element an index array and notes it for RestoreMaterialIndices.
// False means nothing needs restoring, whether no element was direct or there was no room.
bool FbxGeometryConverter::PrepareMaterialIndices(FbxMesh* mesh) {
    if (!mesh) return false;
    // Cleared first, so that an element noted by an earlier call cannot be restored by mistake.
    mConvertedMaterial = nullptr;
    const int layers = mesh->GetLayerCountOfType(eFbxLayerElementMaterial);
    for (int n = 0; n < layers; ++n) {
        FbxLayer* layer = mesh->GetLayerOfType(n, eFbxLayerElementMaterial);
        FbxLayerElementMaterial* element = layer ? layer->GetElementType4() : nullptr;
        if (!element || element->GetReferenceMode() != FbxLayerElement::eDirect) continue;
        int count = 0;
        // One index is needed per mapped item: six polygons mapped by polygon need 6, by polygon
        // vertex as quads 24. Other mappings get an empty index array.
        switch (element->GetMappingMode()) {
            case FbxLayerElement::eByControlPoint:
                count = mesh->GetControlPointsCount();
                break;
            case FbxLayerElement::eByPolygonVertex:
                count = mesh->GetPolygonVertexCount();
                break;
            case FbxLayerElement::eByPolygon:
                count = mesh->GetPolygonCount();
                break;
            case FbxLayerElement::eByEdge:
                count = mesh->GetMeshEdgeCount();
                break;
            case FbxLayerElement::eAllSame:
                count = 1;
                break;
            default:
                break;
        }
        FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
        indices.SetCount(count);
        if (indices.RawCount() != count) return false;  // no room: the element stays direct
        // Index i refers to value i, so the element still means the same once it is marked
        // index-to-direct.
        for (int i = 0; i < count; ++i) indices.SetAt(i, i);
        element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        mConvertedMaterial = element;
        return true;
    }
    return false;
}

// Undoes the conversion on the noted element; mesh itself is merely tested for null. Clearing the
// pointer makes a second call harmless.
void FbxGeometryConverter::RestoreMaterialIndices(FbxMesh* mesh) {
    if (!mesh || !mConvertedMaterial) return;
    mConvertedMaterial->GetIndexArray().Clear();
    mConvertedMaterial->SetReferenceMode(FbxLayerElement::eDirect);
    mConvertedMaterial = nullptr;
}

// On success, converted tells the caller to have EndTriangulation restore the source. On null the
// source is already restored, whatever converted says.
FbxMesh* FbxGeometryConverter::BeginTriangulation(FbxMesh* source, bool& converted) {
    converted = false;
    if (!source || !mManager || !FbxMeshPolygonsAreReadable(*source)) return nullptr;
    // Done before the copy, so that the new mesh starts from the indexed form too.
    converted = PrepareMaterialIndices(source);
    FbxMesh* mesh = FbxMesh::CreateInManager(mManager, "");
    if (!mesh) {
        if (converted) RestoreMaterialIndices(source);
        return nullptr;
    }
    // A copy cut short by a failed allocation can hold edges without their
    // polygons: nothing more is read from it.
    const uint64_t failures = FbxAllocationFailureCount();
    mesh->Copy(*source);
    if (FbxAllocationFailureCount() != failures) {
        DiscardGeometry(mesh);
        if (converted) RestoreMaterialIndices(source);
        return nullptr;
    }
    // Edges do not survive the split: their smoothing becomes groups first.
    for (int i = 0; i < mesh->GetLayerCountOfType(eFbxLayerElementSmoothing); ++i)
        (void)ComputeSmoothingGroupsFromEdges(mesh, i);  // elements not by edge stay as they are
    return mesh;
}

// The source is restored and the saved arrays are emptied on success and failure alike; whole
// decides only whether the mesh is returned or discarded.
FbxMesh* FbxGeometryConverter::EndTriangulation(FbxMesh* source, FbxMesh* mesh, bool converted, bool whole) {
    if (converted) RestoreMaterialIndices(source);
    mSavedRanges.Clear();
    mSavedValues.Clear();
    if (whole) return mesh;
    DiscardGeometry(mesh);
    return nullptr;
}

// Works in two passes: first the corners of the new triangles are collected from the source, then
// the copy is cleared and refilled. Layer elements are remapped in the second pass, when the
// triangle counts are known.
FbxMesh* FbxGeometryConverter::TriangulateMesh(FbxMesh* source) {
    const uint64_t failures = FbxAllocationFailureCount();
    // Counts allocation failures inside the triangulator, which the zigzag makes good. If the
    // count was 7 at the start, is 9 at the end and excused is 2, the mesh still passes.
    uint64_t excused = 0;
    bool converted = false;
    FbxMesh* mesh = BeginTriangulation(source, converted);
    if (!mesh) return nullptr;

    const int polygons = source->GetPolygonCount();
    const int* vertices = source->GetPolygonVertices();
    const FbxVector4* points = source->GetControlPoints();
    // A polygon of n corners gives n - 2 triangles, hence 3n - 6 corners: 6 for a quad, 9 for a
    // pentagon. The sum is kept in 64 bits and checked against INT32_MAX before use.
    int64_t reserve = 0;
    int largest = 0;
    for (int p = 0; p < polygons; ++p) {
        const int n = source->GetPolygonSize(p);
        if (n >= 3) reserve += 3 * static_cast<int64_t>(n) - 6;
        if (n > largest) largest = n;
    }
    // counts[p] is the number of triangles made from polygon p, and corners holds their control
    // points in polygon order; the second pass walks both together.
    FbxArray<int> counts;
    FbxArray<int> corners;
    FbxTypedArray flat(0, &kFbxTriangulatorPoint2dArrayType);
    FbxTypedArray ring(0, &kFbxTriangulatorIntArrayType);
    FbxTypedArray ringSize(0, &kFbxTriangulatorIntArrayType);
    FbxTypedArray triples(0, &kFbxTriangulatorIntArrayType);
    bool ok = reserve <= INT32_MAX && (polygons == 0 || counts.Resize(polygons)) &&
              (reserve == 0 || corners.Reserve(static_cast<int>(reserve))) &&
              (largest < 4 || (flat.Resize(largest) && ring.Resize(largest + 1) && ringSize.Resize(1)));
    FbxPolygonTriangulator triangulator;
    int zigzag[kZigzagBufferSize];
    for (int p = 0; ok && p < polygons; ++p) {
        const int n = source->GetPolygonSize(p);
        const int* polygon = vertices + source->GetPolygonVertexIndex(p);
        counts[p] = 0;
        if (n < 3) continue;  // nothing to split: such a polygon is dropped
        if (n == 3) {
            ok = corners.Add(polygon[0]) >= 0 && corners.Add(polygon[1]) >= 0 && corners.Add(polygon[2]) >= 0;
            counts[p] = 1;
            continue;
        }
        // One projection is chosen from the polygon's normal and used for all its corners, so that
        // they land in the same plane.
        const int projection = FbxPolygonProjectionCase(FbxPolygonNewellNormal(points, polygon, n));
        ok = flat.Resize(n) && ring.Resize(n + 1);
        if (!ok) break;
        auto* flatPoints = static_cast<FbxGeomPoint2d*>(flat.GetData());
        for (int i = 0; i < n; ++i) {
            flatPoints[i] = FbxPolygonProject(projection, points[polygon[i]]);
            TriangulationIntSlots(ring)[i] = i;
        }
        // The ring repeats its start to close itself: a pentagon becomes 0, 1, 2, 3, 4, 0 with a
        // ring size of 6.
        TriangulationIntSlots(ring)[n] = 0;
        TriangulationIntSlots(ringSize)[0] = n + 1;
        // A polygon the triangulator cannot split, for want of memory too,
        // falls back to the zigzag: the mesh is whole either way.
        const uint64_t before = FbxAllocationFailureCount();
        const bool split = triangulator.Triangulate(flat, n, ring, ringSize, true, triples);
        excused += FbxAllocationFailureCount() - before;
        const int* local = split ? TriangulationIntSlots(triples) : nullptr;
        int entries = split ? triples.GetCount() : 0;
        int* buffer = nullptr;
        if (!split) {
            entries = 3 * (n - 2);
            // The stack buffer serves up to 172 corners, which need 510 entries; 173 corners need
            // 513 and take an allocation.
            buffer =
                entries <= kZigzagBufferSize ? zigzag : static_cast<int*>(FbxMalloc(sizeof(int) * entries));
            if (!buffer) {
                ok = false;
                break;
            }
            FbxTriangulateZigzag(buffer, n);
            local = buffer;
        }
        // The split speaks in corner numbers of this polygon, and polygon[] turns them into
        // control points: in a quad 10, 11, 12, 13, local 2 becomes 12.
        for (int i = 0; ok && i < entries; ++i) ok = corners.Add(polygon[local[i]]) >= 0;
        // Reached even when an Add failed, because the loop above stops without leaving the
        // function.
        if (buffer && buffer != zigzag) FbxFree(buffer);
        counts[p] = entries / 3;
    }

    if (ok) {
        mesh->ClearPolygons();
        const int total = corners.GetCount();
        PrepareLayerElements(mesh, total, total / 3, true);
        int vertexCounter = 0;
        int polygonCounter = 0;
        // The counters give the first new vertex and triangle of polygon p. After a triangle and a
        // quad they stand at 9 and 3; a following pentagon split into three takes them to 18 and
        // 6. A dropped polygon has count 0 and adds nothing.
        for (int p = 0; p < polygons; ++p) {
            const int material = TriangulationPolygonMaterial(*source, p);
            const int* triangle = corners.GetArray() + vertexCounter;
            for (int t = 0; t < counts[p]; ++t)
                AddMeshTriangle(*mesh, material, triangle[3 * t], triangle[3 * t + 1], triangle[3 * t + 2]);
            RemapPolygonLayerElements(mesh, source, p, triangle, vertexCounter, polygonCounter, counts[p]);
            vertexCounter += 3 * counts[p];
            polygonCounter += counts[p];
        }
        if (source->GetMeshEdgeCount() > 0) ok = mesh->BuildMeshEdgeArray();
    }
    return EndTriangulation(source, mesh, converted, ok && FbxAllocationFailureCount() - failures == excused);
}

// Unlike TriangulateMesh, this fills the new mesh while splitting, so a failure midway leaves a
// partial mesh for EndTriangulation to discard.
FbxMesh* FbxGeometryConverter::TriangulateMeshLegacy(FbxMesh* source) {
    const uint64_t failures = FbxAllocationFailureCount();
    bool converted = false;
    FbxMesh* mesh = BeginTriangulation(source, converted);
    if (!mesh) return nullptr;

    const int polygons = source->GetPolygonCount();
    const int* vertices = source->GetPolygonVertices();
    const int vertexCount = source->GetPolygonVertexCount();
    int64_t newVertices = 0;
    int64_t newPolygons = 0;
    bool dropped = false;
    for (int p = 0; p < polygons; ++p) {
        const int n = source->GetPolygonSize(p);
        if (n < 3) {
            dropped = true;
            continue;
        }
        newVertices += 3 * static_cast<int64_t>(n) - 6;
        newPolygons += n - 2;
    }
    bool ok = newVertices <= INT32_MAX;
    // The source's edges are carried through a map from its polygon vertices;
    // when polygons are dropped some edges have no triangle, and the edges
    // are rebuilt instead.
    const int edgeCount = source->GetMeshEdgeCount();
    const bool mapEdges = edgeCount > 0 && !dropped;
    // Indexed by a polygon vertex of the source; the value is the polygon vertex of the new mesh
    // where the same side begins.
    FbxArray<int> edgeMap;
    FbxArray<int32_t> diagonals;
    if (ok && mapEdges) ok = vertexCount == 0 || edgeMap.Resize(vertexCount);
    if (ok) {
        mesh->ClearPolygons();
        PrepareLayerElements(mesh, static_cast<int>(newVertices), static_cast<int>(newPolygons), true);
    }
    int zigzag[kZigzagBufferSize];
    int vertexCounter = 0;
    int polygonCounter = 0;
    for (int p = 0; ok && p < polygons; ++p) {
        const int n = source->GetPolygonSize(p);
        if (n < 3) continue;
        const int first = source->GetPolygonVertexIndex(p);
        // Read before the triangles are added, so that start + i is the new position of local[i].
        const int start = mesh->GetPolygonVertexCount();
        const int entries = 3 * (n - 2);
        int* local =
            entries <= kZigzagBufferSize ? zigzag : static_cast<int*>(FbxMalloc(sizeof(int) * entries));
        if (!local) {
            ok = false;
            break;
        }
        FbxTriangulateZigzag(local, n);
        const int material = TriangulationPolygonMaterial(*source, p);
        for (int t = 0; t < n - 2; ++t)
            AddMeshTriangle(*mesh, material, vertices[first + local[3 * t]],
                            vertices[first + local[3 * t + 1]], vertices[first + local[3 * t + 2]]);
        if (mapEdges) {
            // Each polygon side k → k + 1 begins at the corner of the triangle
            // in which k is followed by its successor.
            for (int i = 0; i < entries; ++i) {
                // b follows a within its triangle, the third corner wrapping to the first. A quad
                // splits into 0, 1, 2, 2, 3, 0: entries 0, 1, 3 and 4 begin the sides, while 2 and
                // 5 lie on the diagonal and are skipped.
                const int a = local[i];
                const int b = local[i % 3 == 2 ? i - 2 : i + 1];
                if (b == (a + 1) % n) edgeMap[first + a] = start + i;
            }
            // The diagonals (0, 2), (0, 3), (3, n − 1), ... begin at A + 2,
            // then at the second corner of every later triangle but the last.
            if (n >= 4) ok = diagonals.Add(start + 2) >= 0;
            // A polygon of n corners has n - 3 diagonals; a hexagon records start + 2, start + 4
            // and start + 7.
            for (int u = 1; ok && u <= n - 4; ++u) ok = diagonals.Add(start + 3 * u + 1) >= 0;
        }
        RemapPolygonLayerElementsLegacy(mesh, source, p, local, vertexCounter, polygonCounter);
        // Released after the remap, which still reads the local corners.
        if (local != zigzag) FbxFree(local);
    }
    if (ok && edgeCount > 0) {
        const int32_t* edges = source->GetMeshEdgeArray();
        bool mapped = mapEdges;
        // The edge entries are used as indices into edgeMap, so a single one outside the polygon
        // vertices abandons the mapping and has the edges rebuilt.
        for (int e = 0; mapped && e < edgeCount; ++e) mapped = edges[e] >= 0 && edges[e] < vertexCount;
        if (mapped) {
            // Source edges come first and keep their numbers, with the diagonals after them: a
            // lone quad with 4 edges ends up with 5.
            FbxArray<int32_t> carried;
            ok = carried.Resize(edgeCount + diagonals.GetCount());
            for (int e = 0; ok && e < edgeCount; ++e) carried[e] = edgeMap[edges[e]];
            for (int d = 0; ok && d < diagonals.GetCount(); ++d) carried[edgeCount + d] = diagonals[d];
            ok = ok && mesh->SetMeshEdges(carried);
        } else {
            ok = mesh->BuildMeshEdgeArray();
        }
    }
    // There is no fallback on this route, so a single failed allocation is enough to discard the
    // mesh.
    return EndTriangulation(source, mesh, converted, ok && FbxAllocationFailureCount() == failures);
}

}  // namespace orvan
