/*
 * Converts a mesh's smoothing between per-edge flags and per-polygon 32-bit group masks, and
 * derives per-edge flags from normals. Both conversions look up a directly referenced element,
 * build the edge/polygon adjacency, work out the new values in a local array and let
 * StoreSmoothing rewrite that same element. Going to groups floods regions of polygons over smooth
 * edges and gives each region that has a smooth edge a bit its hard neighbours lack; going back
 * calls an edge smooth when its polygons share a bit. The normals path compares corners along each
 * edge and installs a new element instead.
 */
#include <cstdint>

#include "core/fbx_array.h"
#include "core/fbx_map.h"
#include "geometry/convert/geometry_converter.h"
#include "geometry/layer.h"
#include "geometry/mesh.h"

namespace orvan {
namespace {

/// The smoothing element of the n-th layer holding one, when it is mapped
/// as asked and references its values directly.
FbxLayerElementSmoothing* SmoothingElementOfLayer(FbxMesh& mesh, int n,
                                                  FbxLayerElement::MappingInformationType mapping) {
    FbxLayer* layer = mesh.GetLayerOfType(n, eFbxLayerElementSmoothing);
    FbxLayerElementSmoothing* element = layer ? layer->GetElementType8() : nullptr;
    if (!element || element->GetMappingMode() != mapping ||
        element->GetReferenceMode() != FbxLayerElement::eDirect)
        return nullptr;
    return element;
}

/// The mesh's edges, built when it has none, and both sides of its
/// edge/polygon adjacency.
bool BuildSmoothingAdjacency(FbxMesh& mesh, FbxMeshAdjacencyLists& edgePolygons,
                             FbxMeshAdjacencyLists& polygonEdges) {
    // An existing edge array is kept as it is, because values mapped by edge are indexed by its
    // order.
    if (mesh.GetMeshEdgeCount() == 0 && !mesh.BuildMeshEdgeArray()) return false;
    return mesh.BuildEdgePolygonAdjacency(edgePolygons, polygonEdges);
}

/// Replaces the element's values and mapping in one step: the values are
/// only taken when the array could be given their count.
bool StoreSmoothing(FbxLayerElementSmoothing& element, const FbxArray<int>& values,
                    FbxLayerElement::MappingInformationType mapping) {
    FbxLayerElementArrayTemplate<int>& direct = element.GetDirectArray();
    direct.SetCount(values.GetCount());
    if (direct.RawCount() != values.GetCount() || direct.GetStatus() != eFbxLayerArraySuccess) return false;
    for (int i = 0; i < values.GetCount(); ++i) direct.SetAt(i, values[i]);
    // The mapping changes last, once the array holds values that fit it; a false return leaves the
    // old mapping in place.
    element.SetMappingMode(mapping);
    return true;
}

/// The entries of item `i` of one side of the adjacency.
struct SmoothingAdjacencyRun {
    // Half-open range into the lists' own storage, so it holds only while those lists are
    // unchanged; begin == end means no entries.
    const int* begin;
    const int* end;
};

// Run i ends where run i + 1 starts, so mOffsets needs one entry more than there are items.
SmoothingAdjacencyRun SmoothingRunOf(const FbxMeshAdjacencyLists& lists, int i) {
    const int* entries = lists.mEntries.GetArray();
    return {entries + lists.mOffsets[i], entries + lists.mOffsets[i + 1]};
}

/// The lowest bit not in `forbidden`; 0 when all 32 are.
uint32_t SmoothingLowestFreeBit(uint32_t forbidden) {
    // With forbidden = 0b1011, bits 0 and 1 are taken and the result is 4 (bit 2).
    for (int k = 0; k < 32; ++k)
        if (!(forbidden & (1u << k))) return 1u << k;
    return 0;
}

// Packs a directed edge with start in the high half and end in the low half, so (3, 7) and (7, 3)
// give different keys. Going through uint32_t keeps a negative end from sign-extending over the
// start.
int64_t SmoothingEdgeKey(int start, int end) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(start)) << 32 |
                                static_cast<uint32_t>(end));
}

}  // namespace

// Turns edge flags into group masks, one region per unvisited seed. Take polygons 0, 1, 2 with 0-1
// and 1-2 smooth and 0-2 hard. Seed 0 takes 1, drops 2 because of the hard edge, and both get mask
// 1. Seed 2 then has bit 1 forbidden and gets 2; its smooth edge to polygon 1 raises that one to
// 3. Masks 1, 3, 2 share a bit across the smooth edges and none across the hard one.
bool FbxGeometryConverter::ComputeSmoothingGroupsFromEdges(FbxMesh* mesh, int index) {
    FbxLayerElementSmoothing* element =
        mesh ? SmoothingElementOfLayer(*mesh, index, FbxLayerElement::eByEdge) : nullptr;
    if (!element) return false;
    FbxMeshAdjacencyLists edgePolygons, polygonEdges;
    if (!BuildSmoothingAdjacency(*mesh, edgePolygons, polygonEdges)) return false;
    const int polygons = mesh->GetPolygonCount();
    const int edges = mesh->GetMeshEdgeCount();

    // Working state, all of it allocated here once. A polygon's region is
    // stamped, so the conflict test needs no search of the region's list.
    FbxArray<int> smooth, groups, region, queue, regionList, smoothEdges, pairs;
    FbxArray<uint8_t> visited, queued;
    if (polygons == 0) return StoreSmoothing(*element, groups, FbxLayerElement::eByPolygon);
    // groups, visited and queued are read before anything is written to them, so this relies on
    // Resize handing out zeroed entries.
    if ((edges > 0 && !smooth.Resize(edges)) || !groups.Resize(polygons) || !region.Resize(polygons) ||
        !queue.Resize(polygons) || !regionList.Resize(polygons) || !visited.Resize(polygons) ||
        !queued.Resize(polygons))
        return false;
    for (int e = 0; e < edges; ++e) smooth[e] = element->GetDirectArray().GetAt(e);
    // Zero would not do as the empty stamp, since it is the stamp of the region seeded at polygon
    // 0.
    for (int p = 0; p < polygons; ++p) region[p] = -1;

    for (int seed = 0; seed < polygons; ++seed) {
        if (visited[seed]) continue;
        int members = 0;
        int head = 0;
        int tail = 0;
        bool anySmooth = false;
        uint32_t forbidden = 0;
        pairs.RemoveRange(0, pairs.GetCount());
        queue[tail++] = seed;
        queued[seed] = 1;
        while (head < tail) {
            const int q = queue[head++];
            regionList[members++] = q;
            visited[q] = 1;
            // The stamp is the seed's index, which is unique because a polygon seeds at most one
            // region.
            region[q] = seed;
            uint32_t neighbours = 0;
            bool conflict = false;
            smoothEdges.RemoveRange(0, smoothEdges.GetCount());
            for (SmoothingAdjacencyRun run = SmoothingRunOf(polygonEdges, q); run.begin != run.end;
                 ++run.begin) {
                const int e = *run.begin;
                if (smooth[e] != 0) {
                    // Smooth edges are only collected here and followed after the conflict test,
                    // so that a polygon that gets dropped does not spread the region.
                    if (smoothEdges.Add(e) < 0) return false;
                    anySmooth = true;
                    continue;
                }
                for (SmoothingAdjacencyRun across = SmoothingRunOf(edgePolygons, e);
                     across.begin != across.end; ++across.begin) {
                    const int r = *across.begin;
                    // Unvisited neighbours have no group yet; they will look back at q across this
                    // same edge when their turn comes.
                    if (r == q || !visited[r]) continue;
                    neighbours |= static_cast<uint32_t>(groups[r]);
                    // Members of the current region still have mask 0 during the flood, so a hard
                    // edge inside it shows up only through the stamp.
                    if (region[r] == seed) conflict = true;
                }
            }
            if (conflict) {
                // Taken out again; a later region may take it.
                --members;
                // queued stays set, so the polygon cannot re-enter this region and the queue never
                // exceeds the polygon count. Every index below the seed is already visited, so the
                // dropped one lies ahead of the outer loop and is still reached.
                visited[q] = 0;
                region[q] = -1;
                continue;
            }
            // Merged only after the conflict test; a dropped polygon's hard neighbours must not
            // restrict this region's bit.
            forbidden |= neighbours;
            for (int i = 0; i < smoothEdges.GetCount(); ++i) {
                for (SmoothingAdjacencyRun across = SmoothingRunOf(edgePolygons, smoothEdges[i]);
                     across.begin != across.end; ++across.begin) {
                    const int r = *across.begin;
                    if (queued[r]) continue;
                    if (visited[r]) {
                        // Visited but not queued means r belongs to an earlier region, whose bit
                        // is already fixed; the pair is settled once this region has its own bit.
                        if (pairs.Add(r) < 0 || pairs.Add(q) < 0) return false;
                    } else {
                        queued[r] = 1;
                        queue[tail++] = r;
                    }
                }
            }
        }
        // Clears just the entries this region touched, dropped polygons included, so they can be
        // queued again later.
        for (int i = 0; i < tail; ++i) queued[queue[i]] = 0;
        // A polygon with hard edges only keeps mask 0, which shares no bit with any other mask.
        if (!anySmooth) continue;

        const uint32_t bit = SmoothingLowestFreeBit(forbidden);
        if (bit == 0) return false;  // more than 32 groups: the element keeps its edges
        for (int i = 0; i < members; ++i) groups[regionList[i]] = static_cast<int>(bit);
        // A polygon of an earlier region met across a smooth edge shares a
        // group with the region: one it has, or one none of its hard
        // neighbours has.
        for (int i = 0; i < pairs.GetCount(); i += 2) {
            // Bits are tried from the lowest, so the region's own bit comes first. r may gain a
            // bit only if no polygon across its hard edges holds it at this moment; q then
            // receives the same bit.
            const int r = pairs[i];
            const int q = pairs[i + 1];
            uint32_t accepted = 0;
            for (int k = 0; k < 32 && !accepted; ++k) {
                const uint32_t b = 1u << k;
                if (forbidden & b) continue;
                bool usable = (static_cast<uint32_t>(groups[r]) & b) != 0;
                if (!usable) {
                    usable = true;
                    for (SmoothingAdjacencyRun run = SmoothingRunOf(polygonEdges, r);
                         usable && run.begin != run.end; ++run.begin) {
                        if (smooth[*run.begin] != 0) continue;
                        for (SmoothingAdjacencyRun across = SmoothingRunOf(edgePolygons, *run.begin);
                             across.begin != across.end; ++across.begin)
                            if (*across.begin != r && (static_cast<uint32_t>(groups[*across.begin]) & b))
                                usable = false;
                    }
                    if (usable) groups[r] = static_cast<int>(static_cast<uint32_t>(groups[r]) | b);
                }
                if (usable) accepted = b;
            }
            // Leaving before StoreSmoothing keeps the element's edge values and mapping untouched.
            if (!accepted) return false;
            groups[q] = static_cast<int>(static_cast<uint32_t>(groups[q]) | accepted);
        }
    }
    return StoreSmoothing(*element, groups, FbxLayerElement::eByPolygon);
}

// Ands the masks of all polygons on an edge: 5 and 4 leave 4, so the edge is smooth; 1 and 2 leave
// 0, so it is hard. With three or more polygons, one bit must be common to all of them.
bool FbxGeometryConverter::ComputeEdgeSmoothingFromSmoothingGroups(FbxMesh* mesh, int index) {
    FbxLayerElementSmoothing* element =
        mesh ? SmoothingElementOfLayer(*mesh, index, FbxLayerElement::eByPolygon) : nullptr;
    if (!element) return false;
    FbxMeshAdjacencyLists edgePolygons, polygonEdges;
    if (!BuildSmoothingAdjacency(*mesh, edgePolygons, polygonEdges)) return false;
    const int edges = mesh->GetMeshEdgeCount();
    FbxArray<int> values;
    if (edges > 0 && !values.Resize(edges)) return false;
    for (int e = 0; e < edges; ++e) {
        SmoothingAdjacencyRun run = SmoothingRunOf(edgePolygons, e);
        if (run.begin == run.end) {
            // Without polygons the and would stay at ~0, so the result is smooth here too.
            values[e] = 1;
            continue;
        }
        // All bits set is the neutral start; a border edge therefore ends with its single
        // polygon's mask and is hard only when that mask is 0.
        int shared = ~0;
        for (; run.begin != run.end; ++run.begin) shared &= element->GetDirectArray().GetAt(*run.begin);
        values[e] = shared != 0 ? 1 : 0;
    }
    return StoreSmoothing(*element, values, FbxLayerElement::eByEdge);
}

// Marks an edge smooth when the normals on its two sides agree at both ends, then puts the result
// in a new by-edge element that replaces the layer's former one.
bool FbxGeometryConverter::DeriveEdgeSmoothingFromNormals(FbxMesh* mesh) {
    if (!mesh) return false;
    FbxLayer* normalLayer = mesh->GetLayerOfType(0, eFbxLayerElementNormal);
    FbxLayerElementNormal* normals = normalLayer ? normalLayer->GetElementType1() : nullptr;
    if (!normals) return false;
    const FbxLayerElement::MappingInformationType mapping = normals->GetMappingMode();
    if ((mapping != FbxLayerElement::eByControlPoint && mapping != FbxLayerElement::eByPolygonVertex) ||
        normals->GetReferenceMode() == FbxLayerElement::eIndex)
        return false;
    if (mesh->GetMeshEdgeCount() == 0 && !mesh->BuildMeshEdgeArray()) return false;
    const int edges = mesh->GetMeshEdgeCount();
    FbxArray<int> values;
    if (edges > 0 && !values.Resize(edges)) return false;

    if (mapping == FbxLayerElement::eByControlPoint) {
        // With one normal per control point, polygons meeting at an edge use the same normals at
        // its ends, so no comparison is needed.
        for (int e = 0; e < edges; ++e) values[e] = 1;
    } else {
        // The polygon-vertex pairs of the first two polygons along each
        // edge, in the edge's own direction; a third use marks it shared wider.
        struct Uses {
            int count;
            int start[2];
            int end[2];
        };
        FbxArray<Uses> uses;
        FbxMap<int64_t, int> byEnds;
        if (edges > 0 && !uses.Resize(edges)) return false;
        for (int e = 0; e < edges; ++e) {
            // Stay negative if the call yields no vertices; such an edge gets no key and ends up
            // hard.
            int a = -1, b = -1;
            mesh->GetMeshEdgeVertices(e, a, b);
            if (a >= 0 && b >= 0 && !byEnds.Insert(SmoothingEdgeKey(a, b), e).first) return false;
        }
        const bool indexed = normals->GetReferenceMode() == FbxLayerElement::eIndexToDirect;
        const int* vertices = mesh->GetPolygonVertices();
        const int vertexCount = mesh->GetPolygonVertexCount();
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const int first = mesh->GetPolygonVertexIndex(p);
            const int n = mesh->GetPolygonSize(p);
            for (int k = 0; k < n; ++k) {
                int v = first + k;
                // The modulo closes the polygon: a triangle starting at 6 gives the sides (6, 7),
                // (7, 8) and (8, 6).
                int w = first + (k + 1) % n;
                if (v < 0 || w < 0 || v >= vertexCount || w >= vertexCount) continue;
                auto* found = byEnds.Find(SmoothingEdgeKey(vertices[v], vertices[w]));
                if (!found) {
                    found = byEnds.Find(SmoothingEdgeKey(vertices[w], vertices[v]));
                    if (!found) continue;
                    // The side runs against the edge, so its corners are swapped; start[0] and
                    // start[1] then lie at the same control point and can be compared.
                    const int swap = v;
                    v = w;
                    w = swap;
                }
                // Done after the edge lookup, which needs v and w as corner positions; from here
                // on they index the direct array.
                if (indexed) {
                    v = normals->GetIndexArray().GetAt(v);
                    w = normals->GetIndexArray().GetAt(w);
                }
                Uses& use = uses[found->GetValue()];
                if (use.count < 2) {
                    use.start[use.count] = v;
                    use.end[use.count] = w;
                }
                // Counts past the two stored slots, so an edge with three uses fails the test for
                // exactly 2 below.
                ++use.count;
            }
        }
        FbxLayerElementArrayTemplate<FbxVector4>& direct = normals->GetDirectArray();
        for (int e = 0; e < edges; ++e) {
            const Uses& use = uses[e];
            // The count is tested first, so unfilled slots are not read; border edges, with one
            // use, come out hard.
            values[e] = use.count == 2 && direct.GetAt(use.start[0]).Equals(direct.GetAt(use.start[1])) &&
                                direct.GetAt(use.end[0]).Equals(direct.GetAt(use.end[1]))
                            ? 1
                            : 0;
        }
    }

    FbxLayerElementSmoothing* created = CreateLayerElementType8(mesh, "");
    if (!created) return false;
    created->SetMappingMode(FbxLayerElement::eByEdge);
    created->SetReferenceMode(FbxLayerElement::eDirect);
    const int existing = mesh->GetLayerIndexOfType(0, eFbxLayerElementSmoothing);
    // Prefers the first layer already holding smoothing, so its element is replaced, and falls
    // back to layer 0.
    FbxLayer* layer = mesh->GetLayer(existing >= 0 ? existing : 0);
    // The values are stored before the layer is touched; on failure only the new element is
    // destroyed and the former one stays in use.
    if (!layer || !StoreSmoothing(*created, values, FbxLayerElement::eByEdge)) {
        created->Destroy();
        return false;
    }
    // Fetched before the swap and destroyed after it, so the layer does not point at a destroyed
    // element.
    FbxLayerElementSmoothing* former = layer->GetElementType8();
    layer->SetElementType8(created);
    if (former) former->Destroy();
    return true;
}

}  // namespace orvan
