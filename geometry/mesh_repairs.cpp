// Topology repairs that keep the layers, the edge list, the first skin's
// clusters and the target shapes consistent: polygon removal, bad polygons,
// duplicate points, point splitting.

#include <climits>

#include "geometry/blend_shape.h"
#include "geometry/blend_shape_channel.h"
#include "geometry/cluster.h"
#include "geometry/layer.h"
#include "geometry/layer_element_user_data.h"
#include "geometry/mesh.h"
#include "geometry/mesh_array_edit.h"
#include "geometry/shape.h"
#include "geometry/skin.h"

namespace orvan {

namespace {

// What one polygon's removal takes out of the layer elements, by mapping.
struct Removal {
    FbxArray<int> mPolygon;   // the polygon's entry
    FbxArray<int> mVertices;  // its polygon vertices
    FbxArray<int> mEdges;     // the edges only it held
    // Gives null for mappings that a removal does not touch, so callers check Handles before they
    // dereference the result.
    const FbxArray<int>* For(FbxLayerElement::MappingInformationType mapping) const {
        switch (mapping) {
            case FbxLayerElement::eByPolygon:
                return &mPolygon;
            case FbxLayerElement::eByPolygonVertex:
                return &mVertices;
            case FbxLayerElement::eByEdge:
                return &mEdges;
            default:
                return nullptr;
        }
    }
};

// Bits that tell the removal helpers which mappings a call may act on; an element with another
// mapping is left alone.
enum : unsigned { kPolygon = 1u, kVertex = 2u, kEdge = 4u };

bool Handles(FbxLayerElement::MappingInformationType mapping, unsigned mask) {
    return (mapping == FbxLayerElement::eByPolygon && (mask & kPolygon)) ||
           (mapping == FbxLayerElement::eByPolygonVertex && (mask & kVertex)) ||
           (mapping == FbxLayerElement::eByEdge && (mask & kEdge));
}

// Removes the polygon's entries from the array that runs parallel to the mapped items: the direct
// array of a direct element, otherwise the index array. Values reached through indices stay in the
// direct array, because other entries may share them. `indicesOnly` forces the index array
// whatever the reference mode.
template <typename T>
void RemoveFrom(FbxLayerElementTemplate<T>* element, const Removal& removal, unsigned mask,
                bool indicesOnly = false) {
    if (!element || !Handles(element->GetMappingMode(), mask)) return;
    // Handles has passed, so For returns one of the three lists and not null.
    const FbxArray<int>& positions = *removal.For(element->GetMappingMode());
    if (!indicesOnly && element->GetReferenceMode() == FbxLayerElement::eDirect)
        FbxRemoveLayerArrayEntries(&element->GetDirectArray(), positions);
    else
        FbxRemoveLayerArrayEntries(&element->GetIndexArray(), positions);
}

void RemoveFromUserData(FbxLayerElementUserData* element, const Removal& removal) {
    if (!element || !Handles(element->GetMappingMode(), kPolygon | kVertex | kEdge)) return;
    const FbxArray<int>& positions = *removal.For(element->GetMappingMode());
    if (element->GetReferenceMode() != FbxLayerElement::eDirect) {
        FbxRemoveLayerArrayEntries(&element->GetIndexArray(), positions);
        return;
    }
    // User data can hold several direct arrays side by side, and each must lose the same positions
    // to stay aligned.
    for (int d = 0; d < element->GetDirectArrayCount(); ++d)
        FbxRemoveLayerArrayEntries(static_cast<FbxLayerElementArray*>(element->GetDirectArrayVoid(d)),
                                   positions);
}

// Calls `visit` with every target shape of every blend shape of the mesh.
template <typename Visit>
void ForEachTargetShape(const FbxGeometry& geometry, Visit visit) {
    for (int b = 0; b < geometry.GetDeformerCount(FbxDeformer::eBlendShape); ++b) {
        auto* blendShape = static_cast<FbxBlendShape*>(geometry.GetDeformer(b, FbxDeformer::eBlendShape));
        if (!blendShape) continue;
        for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
            FbxBlendShapeChannel* channel = blendShape->GetChannel(c);
            if (!channel) continue;
            for (int s = 0; s < channel->GetTargetShapeCount(); ++s)
                if (FbxShape* shape = channel->GetTargetShape(s)) visit(*shape);
        }
    }
}

// The clusters of the mesh's first skin, or none without a skin.
FbxArray<FbxCluster*> FirstSkinClusters(const FbxGeometry& geometry, bool& ok) {
    FbxArray<FbxCluster*> clusters;
    // Separates the two empty results: no skin leaves `ok` true, a failed reservation sets it
    // false.
    ok = true;
    auto* skin = static_cast<FbxSkin*>(geometry.GetDeformer(0, FbxDeformer::eSkin));
    if (!skin) return clusters;
    const int count = skin->GetClusterCount();
    if (count > 0 && !clusters.Reserve(count)) {
        ok = false;
        return clusters;
    }
    for (int c = 0; c < count; ++c)
        if (FbxCluster* cluster = skin->GetCluster(c)) (void)clusters.Add(cluster);  // room reserved above
    return clusters;
}

}  // namespace

// ---- Polygon removal

int FbxMesh::RemovePolygon(int polygon) {
    // Returns the removed index, or -1 for a bad index or lack of memory. The steps that report
    // failure come before the first change, so -1 leaves the mesh as it was.
    if (polygon < 0 || polygon >= mPolygons.GetCount()) return -1;
    const int start = mPolygons[polygon].mIndex;
    const int size = mPolygons[polygon].mSize;
    Removal removal;
    if (removal.mPolygon.Add(polygon) < 0 || (size > 0 && !removal.mVertices.Reserve(size))) return -1;
    for (int k = 0; k < size; ++k) (void)removal.mVertices.Add(start + k);  // void interface: short when memory runs out
    // Edges stored in this polygon move to another polygon with the same
    // side; the others go.
    FbxArray<int> rehomed;  // edge, new vertex pairs, applied once all is known
    // An edge is stored as one polygon vertex and runs from there to the next vertex of the same
    // polygon. Only edges stored inside the removed range lose their place.
    for (int e = 0; e < mEdges.GetCount(); ++e) {
        const int v = mEdges[e];
        if (v < start || v >= start + size) continue;
        const int a = ControlPointOf(v);
        const int b = ControlPointOf(NextVertexOf(polygon, v));
        int found = -1;
        for (int q = 0; q < mPolygons.GetCount() && found < 0; ++q) {
            if (q == polygon) continue;
            for (int u = mPolygons[q].mIndex; u < mPolygons[q].mIndex + mPolygons[q].mSize; ++u) {
                const int c = ControlPointOf(u);
                const int d = ControlPointOf(NextVertexOf(q, u));
                // Compared in both directions, since a neighbour usually runs along the shared
                // side the other way round.
                if ((c == a && d == b) || (c == b && d == a)) {
                    found = u;
                    break;
                }
            }
        }
        // Each edge goes to exactly one list. Both lists are filled in ascending edge order, which
        // the backward removal below relies on.
        if (found >= 0 ? (rehomed.Add(e) < 0 || rehomed.Add(found) < 0) : removal.mEdges.Add(e) < 0)
            return -1;
    }
    // The lookups describe polygons and edges that are about to change.
    ReleaseEdgeLookups();

    // Materials are first brought to an indexed form, because the removal loop below edits only
    // their index arrays.
    for (int i = 0; i < GetLayerCount(); ++i)
        if (GetLayer(i)->GetElementType4() &&
            GetLayer(i)->GetElementType4()->GetReferenceMode() == FbxLayerElement::eDirect)
            (void)ConvertMaterialDirectToIndexToDirect(i);
    // Done before edges are removed, while the recorded edge numbers still fit the list.
    for (int i = 0; i + 1 < rehomed.GetCount(); i += 2) mEdges[rehomed[i]] = rehomed[i + 1];
    // Goes from the highest down so that pending numbers stay valid: for edges 1 and 4, removing 4
    // first leaves 1 where it was.
    for (int i = removal.mEdges.GetCount() - 1; i >= 0; --i) mEdges.RemoveAt(removal.mEdges[i]);

    for (int i = 0; i < GetLayerCount(); ++i) {
        FbxLayer* layer = GetLayer(i);
        RemoveFrom(layer->GetElementType1(), removal, kPolygon | kVertex);
        RemoveFrom(layer->GetElementType2(), removal, kPolygon | kVertex);
        RemoveFrom(layer->GetElementType3(), removal, kPolygon | kVertex);
        RemoveFrom(layer->GetElementType7(), removal, kPolygon | kVertex);
        RemoveFrom(layer->GetElementType5(), removal, kPolygon | kVertex);
        for (int channel = kFbxTextureChannelFirst; channel <= kFbxTextureChannelLast; ++channel) {
            RemoveFrom(layer->GetUVs(channel), removal, kPolygon | kVertex);
            RemoveFrom(layer->GetTextures(channel), removal, kPolygon | kVertex);
        }
        RemoveFrom(layer->GetElementType4(), removal, kPolygon | kVertex, true);
        RemoveFrom(layer->GetElementType8(), removal, kPolygon | kEdge);
        RemoveFromUserData(layer->GetElementType12(), removal);
        RemoveFrom(layer->GetElementType13(), removal, kPolygon | kVertex | kEdge);
        RemoveFrom(layer->GetElementType10(), removal, kEdge);
        // Later holes would otherwise slide onto the wrong polygons.
        RemoveFrom(layer->GetElementType11(), removal, kPolygon);
    }

    // The layer elements were trimmed first, using positions from before the removal; the mesh
    // arrays follow now.
    mPolygonVertices.RemoveRange(start, size);
    mPolygons.RemoveAt(polygon);
    // Later polygons move down by the removed size. With starts 0, 3, 7 and sizes 3, 4, 3,
    // removing polygon 1 leaves the last one starting at 3.
    for (int q = polygon; q < mPolygons.GetCount(); ++q) mPolygons[q].mIndex -= size;
    // No edge points into the removed range any more, so a value at or above `start` lies behind
    // it. In the example above, an edge stored at 8 becomes 4. Rehomed edges are shifted here too,
    // as they were found in the old numbering.
    for (int e = 0; e < mEdges.GetCount(); ++e)
        if (mEdges[e] >= start) mEdges[e] -= size;
    return polygon;
}

// ---- Bad polygons

bool FbxMesh::FindBadPolygons(FbxArray<int>& badPolygons, bool stopAtFirst) const {
    // A polygon is bad when two of its corners name the same control point, adjacent or not: 4, 7,
    // 4, 9 is bad. With `stopAtFirst` the answer comes back without anything being added to the
    // list.
    bool found = false;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const FbxMeshPolygon& record = mPolygons[p];
        bool bad = false;
        for (int i = 0; i < record.mSize && !bad; ++i)
            for (int j = i + 1; j < record.mSize && !bad; ++j)
                bad = ControlPointOf(record.mIndex + i) == ControlPointOf(record.mIndex + j);
        if (!bad) continue;
        if (stopAtFirst) return true;
        if (badPolygons.Add(p) >= 0) found = true;
    }
    return found;
}

bool FbxMesh::HasBadPolygons() const {
    FbxArray<int> unused;
    return FindBadPolygons(unused, true);
}

int FbxMesh::RemoveBadPolygons() {
    FbxArray<int> bad;
    if (!FindBadPolygons(bad, false)) return 0;
    // Removes the highest index first, because each removal renumbers the polygons behind it.
    for (int i = bad.GetCount() - 1; i >= 0; --i) (void)RemovePolygon(bad[i]);
    return bad.GetCount();
}

// ---- Duplicate control points

bool FbxMesh::FindDuplicateControlPoints(FbxArray<int>& mapping) const {
    // Fills `mapping` with the point each control point merges into, or its own index if it is
    // kept. False means either that no duplicates exist or that memory ran out.
    const int points = GetControlPointsCount();
    if (!mapping.Resize(points)) return false;
    for (int i = 0; i < points; ++i) mapping[i] = -1;
    bool found = false;
    for (int i = 0; i < points; ++i) {
        // Still unclaimed by an earlier point, so it is kept. Only later entries change from here
        // on, so a kept point goes on mapping to itself, as the merge requires.
        if (mapping[i] == -1) mapping[i] = i;
        for (int j = i + 1; j < points; ++j) {
            // Passing on mapping[i] instead of i makes chains share one target. For points at x =
            // 0, 0.00008 and 0.00016, the third is too far from the first but close to the second,
            // which already maps to 0, so all three map to 0.
            if (mControlPoints[i].Distance(mControlPoints[j]) < 0.0001) {
                mapping[j] = mapping[i];
                found = true;
            }
        }
    }
    return found;
}

void FbxMesh::MergeDuplicateControlPoints(const FbxArray<int>& mapping) {
    const int points = GetControlPointsCount();
    // Only a mapping onto kept points can be applied without leaving polygon
    // vertices on removed ones.
    if (mapping.GetCount() != points) return;
    // Rejects targets that are themselves merged away: {0, 0, 1} fails because point 2 maps to 1,
    // which maps to 0.
    for (int i = 0; i < points; ++i)
        if (mapping[i] < 0 || mapping[i] >= points || mapping[mapping[i]] != mapping[i]) return;
    FbxArray<int> newIndex;
    FbxArray<bool> keepEdge;
    if ((points > 0 && !newIndex.Resize(points)) ||
        (mEdges.GetCount() > 0 && !keepEdge.Resize(mEdges.GetCount())))
        return;
    int removed = 0;
    // Works out each kept point's index after the removed ones are gone. For the mapping {0, 1, 0,
    // 3}, point 3 becomes 2. A removed point's entry has no meaning of its own, so `newIndex` is
    // read only through a mapped index.
    for (int i = 0; i < points; ++i) {
        newIndex[i] = i - removed;
        if (mapping[i] != i) ++removed;
    }
    // Each cluster keeps, per merged point, the first of its pairs that lands
    // there (a second one would count the point twice) and drops indices that
    // name no point. Its new pairs are worked out before anything changes.
    bool clustersOk = false;
    const FbxArray<FbxCluster*> clusters = FirstSkinClusters(*this, clustersOk);
    if (!clustersOk) return;
    FbxArray<int> clusterKept;  // by cluster: how many pairs it keeps
    FbxArray<int> keptIndex;    // the kept pairs of every cluster, in turn
    FbxArray<double> keptWeight;
    FbxArray<int> claimedBy;    // by merged point: the last cluster that took it
    int pairs = 0;
    // An upper bound for the reservations, since merging can only drop pairs.
    for (int c = 0; c < clusters.GetCount(); ++c) pairs += clusters[c]->GetControlPointIndicesCount();
    if ((clusters.GetCount() > 0 && (!clusterKept.Resize(clusters.GetCount()) || !claimedBy.Resize(points))) ||
        (pairs > 0 && (!keptIndex.Reserve(pairs) || !keptWeight.Reserve(pairs))))
        return;
    // Cluster numbers start at 0, so -1 means that no cluster has claimed the point. Storing the
    // number instead of a flag saves a reset between clusters.
    for (int i = 0; i < claimedBy.GetCount(); ++i) claimedBy[i] = -1;
    for (int c = 0; c < clusters.GetCount(); ++c) {
        const int* indices = clusters[c]->GetControlPointIndices();
        const double* weights = clusters[c]->GetControlPointWeights();
        clusterKept[c] = 0;
        for (int k = 0; k < clusters[c]->GetControlPointIndicesCount(); ++k) {
            const int t = indices[k];
            if (t < 0 || t >= points) continue;
            const int to = newIndex[mapping[t]];
            // If points 0 and 2 merge, a cluster holding 0 at 0.6 and 2 at 0.4 keeps only the 0.6.
            if (claimedBy[to] == c) continue;
            claimedBy[to] = c;
            (void)keptIndex.Add(to);  // room reserved above
            (void)keptWeight.Add(weights[k]);  // room reserved above
            ++clusterKept[c];
        }
    }
    ReleaseEdgeLookups();

    // First pass: polygon vertices move onto kept points, still in the old numbering. This makes
    // the ends of duplicate edges equal for the comparison that follows.
    for (int v = 0; v < mPolygonVertices.GetCount(); ++v) {
        const int c = mPolygonVertices[v];
        if (c >= 0 && c < points) mPolygonVertices[v] = mapping[c];
    }
    // Drop the edges that now repeat an earlier one.
    for (int e = 0; e < mEdges.GetCount(); ++e) {
        int a = -1;
        int b = -1;
        GetMeshEdgeVertices(e, a, b);
        bool reversed = false;
        // An edge survives if searching for its two points finds that edge itself rather than an
        // earlier one. Only flags are set here, so the searches see the complete list.
        keepEdge[e] = e == 0 || FindMeshEdge(a, b, reversed, -1) == e;
    }
    // Compacts in place: `kept` never runs ahead of `e`, so no edge is overwritten before it has
    // been read.
    int kept = 0;
    for (int e = 0; e < mEdges.GetCount(); ++e)
        if (keepEdge[e]) mEdges[kept++] = mEdges[e];
    while (mEdges.GetCount() > kept) mEdges.RemoveLast();

    // Only shrinking here: a cluster keeps at most the pairs it had.
    for (int c = 0, at = 0; c < clusters.GetCount(); at += clusterKept[c], ++c) {
        // The running offset advances in the loop header, so a skipped cluster does not shift the
        // pairs of the next ones.
        if (!clusters[c]->SetControlPointIWCount(clusterKept[c])) continue;
        for (int k = 0; k < clusterKept[c]; ++k) {
            clusters[c]->GetControlPointIndices()[k] = keptIndex[at + k];
            clusters[c]->GetControlPointWeights()[k] = keptWeight[at + k];
        }
    }

    // Second pass: the kept points' old indices become their final ones.
    for (int v = 0; v < mPolygonVertices.GetCount(); ++v) {
        const int c = mPolygonVertices[v];
        if (c >= 0 && c < points) mPolygonVertices[v] = newIndex[c];
    }
    // Kept points move down in their original order, which is the order `newIndex` was counted in.
    int next = 0;
    for (int i = 0; i < points; ++i)
        if (mapping[i] == i) mControlPoints[next++] = mControlPoints[i];
    while (mControlPoints.GetCount() > next) mControlPoints.RemoveLast();

    const int count = next;
    ForEachTargetShape(*this, [count](FbxShape& shape) {
        if (shape.GetControlPointsCount() > count) (void)shape.SetControlPointCount(count);
        FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
        if (shape.GetNormals(&normals) && normals->RawCount() > count) normals->Resize(count);
    });
    if (removed > 0) {
        FbxLayerElementNormal* normals = GetLayer(0) ? GetLayer(0)->GetElementType1() : nullptr;
        if (normals) normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    }
}

// ---- Point splitting

bool FbxMesh::SplitPoints(int uvChannel) {
    // Gives each polygon vertex a control point of its own: the first corner to use a point keeps
    // it, later corners get copies appended at the end. Triangles 0, 1, 2 and 2, 1, 3 on four
    // points become 0, 1, 2 and 4, 5, 3 on six. Normals, UVs, edges, cluster weights and target
    // shapes follow. False comes back when layer 0 or control points are missing, or when memory
    // runs out.
    FbxLayer* layer0 = GetLayer(0);
    if (!layer0) return false;
    const int points = GetControlPointsCount();
    if (points == 0) return false;
    const int vertexCount = mPolygonVertices.GetCount();
    FbxLayerElementNormal* normals = layer0->GetElementType1();
    FbxLayerElementUV* uvs = FbxIsTextureChannel(uvChannel) ? layer0->GetUVs(uvChannel) : nullptr;
    // Normals mapped by polygon do not depend on points, so the split leaves them as they are.
    const bool normalsByPolygon = normals && normals->GetMappingMode() == FbxLayerElement::eByPolygon;

    // Working records, one per polygon vertex.
    FbxArray<int> newPoint;       // by polygon vertex
    FbxArray<FbxVector4> normal;  // by polygon vertex
    FbxArray<FbxVector2> uv;      // by polygon vertex
    FbxArray<int> edgeOf;         // by polygon vertex: the edge of its side
    FbxArray<int> storedEdge;     // by polygon vertex: the edge stored there
    FbxArray<bool> seen;          // by control point
    if (vertexCount > 0 &&
        (!newPoint.Resize(vertexCount) || !normal.Resize(vertexCount) || !uv.Resize(vertexCount) ||
         !edgeOf.Resize(vertexCount) || !storedEdge.Resize(vertexCount)))
        return false;
    if (!seen.Resize(points)) return false;
    // Marks polygon vertices at which no edge is stored.
    for (int v = 0; v < vertexCount; ++v) storedEdge[v] = -1;
    for (int e = 0; e < mEdges.GetCount(); ++e)
        if (mEdges[e] >= 0 && mEdges[e] < vertexCount) storedEdge[mEdges[e]] = e;
    const bool hadEdges = mEdges.GetCount() > 0;
    if (hadEdges) BeginMeshEdgeIndexQueries();
    int counter = points;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int k = 0; k < mPolygons[p].mSize; ++k) {
            const int v = mPolygons[p].mIndex + k;
            if (v < 0 || v >= vertexCount) continue;
            const int u = mPolygonVertices[v];
            // Normals and UVs are read into working copies now, because the elements' arrays and
            // mappings are rewritten further down.
            normal[v] = FbxVector4(0.0, 0.0, 0.0, 1.0);
            int index = -1;
            if (normals && GetPolygonVertexElementIndex(normals, p, k, index) && index >= 0 &&
                index < normals->GetDirectArray().RawCount())
                normal[v] = normals->GetDirectArray().GetAt(index);
            uv[v] = FbxVector2();
            if (uvs && GetPolygonVertexElementIndex(uvs, p, k, index) && index >= 0 &&
                index < uvs->GetDirectArray().RawCount())
                uv[v] = uvs->GetDirectArray().GetAt(index);
            edgeOf[v] =
                storedEdge[v] >= 0 ? storedEdge[v] : (hadEdges ? GetMeshEdgeIndexForPolygon(p, k) : -1);
            if (u < 0 || u >= points) {
                newPoint[v] = u;  // not a control point: left as it is
            } else if (!seen[u]) {
                seen[u] = true;
                newPoint[v] = u;
            } else {
                // Later users of a point get the next free index; in the example the second uses
                // of points 2 and 1 get 4 and 5.
                newPoint[v] = counter++;
            }
        }
    }
    // Closed before the early returns that follow.
    if (hadEdges) EndMeshEdgeIndexQueries();
    FbxArray<int> origin;  // by new control point: the point it was split from
    if (!origin.Resize(counter)) return false;
    // Old points are their own origin, so code that copies through `origin` handles old and new
    // points alike.
    for (int c = 0; c < points; ++c) origin[c] = c;
    for (int v = 0; v < vertexCount; ++v) {
        const int u = mPolygonVertices[v];
        if (u >= 0 && u < points && newPoint[v] != u) origin[newPoint[v]] = u;
    }
    FbxArray<int> newEdges = mEdges;
    // A copy that came up short for lack of memory shows in its count.
    if (newEdges.GetCount() != mEdges.GetCount()) return false;
    // Polygon vertices without a stored edge get one, since sides no longer share points. In a
    // mesh that has edges, two triangles sharing a side go from 5 to 6; a mesh without edges stays
    // without.
    for (int v = 0; v < vertexCount; ++v)
        if (hadEdges && storedEdge[v] < 0 && newEdges.Add(v) < 0) return false;

    // The new points of each old point t, in the order they were made: those
    // of t run up to splitEnd[t], from splitEnd[t - 1] (0 for the first).
    FbxArray<int> splitEnd;
    FbxArray<int> splitList;
    if (!splitEnd.Resize(points) || (counter > points && !splitList.Resize(counter - points))) return false;
    for (int t = 0; t < points; ++t) splitEnd[t] = 0;
    // Counts the new points of each old point; the next loop turns the counts into start offsets.
    for (int n = points; n < counter; ++n) ++splitEnd[origin[n]];
    for (int t = 0, start = 0; t < points; ++t) {
        const int count = splitEnd[t];
        splitEnd[t] = start;
        start += count;
    }
    // Filling moves each start forward to its end, which is also the start of the next point. In
    // the example `splitList` becomes {5, 4} and `splitEnd` {0, 1, 2, 2}: point 1 owns slot 0,
    // point 2 owns slot 1, and points 0 and 3 own nothing.
    for (int n = points; n < counter; ++n) splitList[splitEnd[origin[n]]++] = n;
    auto splitBegin = [&splitEnd](int t) { return t == 0 ? 0 : splitEnd[t - 1]; };

    // Each cluster weight of a split point goes to its new points too. The
    // clusters grow before anything else changes; indices that name no point
    // of the mesh get nothing.
    bool clustersOk = false;
    const FbxArray<FbxCluster*> clusters = FirstSkinClusters(*this, clustersOk);
    FbxArray<int> clusterCount;  // by cluster: its pair count before the split
    if (!clustersOk || (clusters.GetCount() > 0 && !clusterCount.Resize(clusters.GetCount()))) return false;
    // Undoes the growth of the first `grown` clusters. Their original pairs still sit at the
    // front, so restoring the count is enough.
    auto shrinkClusters = [&](int grown) {
        for (int c = 0; c < grown; ++c) (void)clusters[c]->SetControlPointIWCount(clusterCount[c]);  // shrinking
    };
    for (int c = 0; c < clusters.GetCount(); ++c) {
        const int* indices = clusters[c]->GetControlPointIndices();
        clusterCount[c] = clusters[c]->GetControlPointIndicesCount();
        // Summed in a wider type, so the total can be compared with INT_MAX before it is narrowed.
        long long added = 0;
        for (int k = 0; k < clusterCount[c]; ++k)
            if (indices[k] >= 0 && indices[k] < points) added += splitEnd[indices[k]] - splitBegin(indices[k]);
        if (clusterCount[c] + added > INT_MAX ||
            !clusters[c]->SetControlPointIWCount(clusterCount[c] + static_cast<int>(added))) {
            // Cluster `c` did not grow, so only the ones before it are cut back.
            shrinkClusters(c);
            return false;
        }
    }
    // The last step that can make the split fail; after it the function always returns true.
    if (!mControlPoints.Resize(counter)) {
        shrinkClusters(clusters.GetCount());
        return false;
    }
    ReleaseEdgeLookups();
    for (int c = 0; c < clusters.GetCount(); ++c) {
        int* indices = clusters[c]->GetControlPointIndices();
        double* weights = clusters[c]->GetControlPointWeights();
        // New pairs are written behind the old ones, and the loop stops at the old count, so it
        // does not read its own additions. A pair of point 1 and weight 0.5 adds point 5 with
        // weight 0.5.
        int at = clusterCount[c];
        for (int k = 0; k < clusterCount[c]; ++k) {
            const int t = indices[k];
            if (t < 0 || t >= points) continue;
            for (int s = splitBegin(t); s < splitEnd[t]; ++s, ++at) {
                indices[at] = splitList[s];
                weights[at] = weights[k];
            }
        }
    }

    // The old UVs are already in `uv`, so the array can be emptied and sized to one entry per
    // control point.
    if (uvs) {
        uvs->GetDirectArray().Clear();
        uvs->GetDirectArray().Resize(counter);
    }
    if (normals && !normalsByPolygon && normals->GetReferenceMode() == FbxLayerElement::eDirect &&
        normals->GetDirectArray().RawCount() < counter)
        normals->GetDirectArray().Resize(counter);
    for (int v = 0; v < vertexCount; ++v) {
        // Still the old index, because each polygon vertex is rewritten only in its own turn.
        const int u = mPolygonVertices[v];
        const int target = newPoint[v];
        if (u < 0 || u >= points) continue;
        if (target == u) {
            if (!normalsByPolygon) SetControlPointNormalAt(normal[v], u);
        } else {
            // The copy takes the original's position, and its corner's normal as well unless
            // normals belong to polygons.
            if (normalsByPolygon)
                SetControlPointAt(mControlPoints[u], target);
            else
                SetControlPointAt(mControlPoints[u], normal[v], target);
            mPolygonVertices[v] = target;
        }
        if (uvs) uvs->GetDirectArray().SetAt(target, uv[v]);
    }

    if (hadEdges) {
        // The new list begins with the old edges in order, so existing edge numbers still hold.
        mEdges = newEdges;
        for (int i = 0; i < GetLayerCount(); ++i) {
            FbxLayer* layer = GetLayer(i);
            if (FbxLayerElementSmoothing* smoothing = layer->GetElementType8()) {
                // Detached before it is destroyed, so the layer does not keep a pointer to a dead
                // element.
                layer->SetElementType8(nullptr);
                smoothing->Destroy();
                break;
            }
        }
    }

    ForEachTargetShape(*this, [&](FbxShape& shape) {
        const int shapePoints = shape.GetControlPointsCount();
        // The shape's points are copied out before it grows, then written back through `origin`,
        // so each split point gets its source's shape position.
        FbxArray<FbxVector4> oldPoints;
        for (int c = 0; c < shapePoints; ++c) (void)oldPoints.Add(shape.GetControlPointAt(c));  // void interface: short when memory runs out
        // Leaves only this shape; the remaining ones are still visited.
        if (!shape.SetControlPointCount(counter)) return;
        for (int c = 0; c < counter; ++c) {
            const int from = origin[c];
            // A shape may have fewer points than the mesh, and an origin beyond its old points has
            // nothing to copy.
            if (from >= 0 && from < oldPoints.GetCount()) (void)shape.SetControlPointAt(oldPoints[from], c);
        }
        FbxLayerElementArrayTemplate<FbxVector4>* shapeNormals = nullptr;
        if (shape.GetNormals(&shapeNormals)) {
            FbxArray<FbxVector4> old;
            for (int c = 0; c < shapeNormals->RawCount(); ++c) (void)old.Add(shapeNormals->GetAt(c));  // void interface: short when memory runs out
            shapeNormals->Resize(counter);
            for (int c = 0; c < counter; ++c)
                if (origin[c] >= 0 && origin[c] < old.GetCount()) shapeNormals->SetAt(c, old[origin[c]]);
        }
        FbxLayer* shapeLayer = shape.GetLayer(0);
        FbxLayerElementUV* shapeUVs =
            shapeLayer ? shapeLayer->GetUVs(eFbxLayerElementTextureDiffuse) : nullptr;
        if (shapeUVs) {
            // The UVs go into a new element while the old one is still being read. If it cannot be
            // created, the shape keeps its old UVs.
            FbxLayerElementUV* fresh = CreateLayerElementType6(&shape, "");
            if (!fresh) return;
            fresh->GetDirectArray().Resize(counter);
            FbxLayerElementArrayTemplate<FbxVector2>& old = shapeUVs->GetDirectArray();
            for (int c = 0; c < counter; ++c)
                if (origin[c] >= 0 && origin[c] < old.RawCount())
                    fresh->GetDirectArray().SetAt(c, old.GetAt(origin[c]));
            // The layer takes the new element before the old one is destroyed.
            shapeLayer->SetUVs(fresh, eFbxLayerElementTextureDiffuse);
            shapeUVs->Destroy();
        }
    });

    // Mapping modes change only at the end, since the lookups earlier in the function depend on
    // the old ones.
    if (normals && !normalsByPolygon) normals->SetMappingMode(FbxLayerElement::eByControlPoint);
    if (uvs) {
        uvs->SetMappingMode(FbxLayerElement::eByControlPoint);
        // UV values now sit directly at their control point's index, so the old indices no longer
        // apply.
        if (uvs->GetReferenceMode() != FbxLayerElement::eDirect) uvs->GetIndexArray().Clear();
        uvs->SetReferenceMode(FbxLayerElement::eDirect);
    }
    return true;
}

}  // namespace orvan
