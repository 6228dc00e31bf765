// The mesh's edge list, its queries and the lookups that keep edge loops
// linear.

#include <cstdint>

#include "core/alloc.h"
#include "geometry/layer.h"
#include "geometry/layer_element_user_data.h"
#include "geometry/mesh.h"
#include "geometry/mesh_array_edit.h"

namespace orvan {

namespace {

// Keeps the mesh's edges as one polygon vertex index each: an edge runs from the control point at
// that polygon vertex to the one at the next vertex around the same polygon. EnumerateMeshEdges
// walks the polygon sides and hands a callback those whose two control points no earlier side
// joined; building the list and numbering edges for queries share that walk. An editing session
// adds adjacency records and sets of end points, so that lookups can start from one control point
// instead of scanning. These lookups are snapshots of the polygons and must be released or rebuilt
// after the polygons change.
bool AppendEdgeCallback(void* context, int vertex, int& counter) {
    FbxArray<int32_t>& edges = *static_cast<FbxArray<int32_t>*>(context);
    if (edges.Add(vertex) < 0) return false;
    counter = edges.GetCount();
    return true;
}

// Stores the running edge number at the polygon vertex where the edge starts; vertices passed over
// hold -1, meaning that no edge starts there. The room comes from BeginMeshEdgeIndexQueries. A
// vertex beyond it is not recorded but still uses up a number, so the edges after it keep the
// numbers they would have had.
bool NumberEdgeCallback(void* context, int vertex, int& counter) {
    FbxArray<int32_t>& numbers = *static_cast<FbxArray<int32_t>*>(context);
    if (vertex >= 0 && vertex < numbers.GetCapacity()) {
        while (numbers.GetCount() <= vertex) (void)numbers.Add(-1);  // within the room: never allocates
        numbers[vertex] = counter;
    }
    ++counter;
    return true;
}

}  // namespace

// ---- Polygon sides

void FbxRemoveLayerArrayEntries(FbxLayerElementArray* array, const FbxArray<int>& positions) {
    // The scratch buffer handed to RemoveAt holds 256 bytes, so an array with larger values is
    // left as it is.
    if (!array || !array->GetStorage() || array->GetStorage()->GetValueSize() > 256) return;
    alignas(16) unsigned char scratch[256];
    for (int i = positions.GetCount() - 1; i >= 0; --i)
        if (positions[i] >= 0 && positions[i] < array->RawCount()) array->RemoveAt(positions[i], scratch, 0);
}

// Wraps around inside the polygon: for a record with mIndex 3 and mSize 3, the vertex after 4 is 5
// and the vertex after 5 is 3. The polygon index is not checked here, so callers must pass a valid
// one.
int FbxMesh::NextVertexOf(int polygon, int vertex) const {
    const FbxMeshPolygon& record = mPolygons[polygon];
    return vertex + 1 < record.mIndex + record.mSize ? vertex + 1 : record.mIndex;
}

int FbxMesh::PreviousVertexOf(int polygon, int vertex) const {
    const FbxMeshPolygon& record = mPolygons[polygon];
    return vertex > record.mIndex ? vertex - 1 : record.mIndex + record.mSize - 1;
}

// Gives the control points at both ends of one polygon side. A false return covers a bad polygon,
// a bad position and a negative control point; in the last case start and end have already been
// overwritten.
bool FbxMesh::SideVertices(int polygon, int position, int& start, int& end) const {
    if (polygon < 0 || polygon >= mPolygons.GetCount()) return false;
    const FbxMeshPolygon& record = mPolygons[polygon];
    if (position < 0 || position >= record.mSize) return false;
    const int vertex = record.mIndex + position;
    start = ControlPointOf(vertex);
    end = ControlPointOf(NextVertexOf(polygon, vertex));
    return start >= 0 && end >= 0;
}

// ---- The edge list

bool FbxMesh::SetMeshEdgeCount(int count) {
    if (count < 0) return false;
    return mEdges.Resize(count);
}

// Visits polygons in order and reports a side at its first appearance, in either direction. With
// triangles 0,1,2 and 2,1,3 stored as six polygon vertices, the callback gets vertices 0, 1, 2, 4
// and 5: vertex 3 starts the side 2-1, which vertex 1 has already given as 1-2. A false from the
// callback or a failed allocation stops the walk part way, so callers must discard what they
// gathered.
bool FbxMesh::EnumerateMeshEdges(EdgeCallback callback, void* context, int& counter) const {
    // Edges by start control point: the map holds each key's newest edge,
    // `chain` the one found before it under the same key.
    FbxMap<int, int> heads;
    FbxArray<int> chain;
    // Holds the polygon vertex at which an edge ends, not its control point, hence the
    // ControlPointOf call when comparing.
    FbxArray<int> ends;
    const int vertexCount = mPolygonVertices.GetCount();
    // Walks the edges that start at one control point, newest first, until -1 ends the chain. The
    // cost depends on the edges at that point and not on the size of the mesh.
    auto joins = [&](int key, int other) {
        const auto* node = heads.Find(key);
        for (int e = node ? node->GetValue() : -1; e >= 0; e = chain[e])
            if (ControlPointOf(ends[e]) == other) return true;
        return false;
    };
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const FbxMeshPolygon& record = mPolygons[p];
        // Comparing with vertexCount - mSize instead of adding mIndex and mSize avoids an integer
        // overflow on a damaged record, which is then skipped whole.
        if (record.mIndex < 0 || record.mSize <= 0 || record.mIndex > vertexCount - record.mSize) continue;
        for (int v = record.mIndex; v < record.mIndex + record.mSize; ++v) {
            const int w = NextVertexOf(p, v);
            const int a = mPolygonVertices[v];
            const int b = mPolygonVertices[w];
            // Two polygons that share a side often run along it in opposite directions, so both
            // orders have to be looked up.
            if (joins(a, b) || joins(b, a)) continue;
            if (!callback(context, v, counter)) return false;
            const int number = chain.GetCount();
            auto inserted = heads.Insert(a, number);
            if (!inserted.first) return false;
            int previous = -1;
            // The key was already there and still holds the older edge: that edge becomes the next
            // link of the chain, and the new one takes its place at the head.
            if (!inserted.second) {
                previous = inserted.first->GetValue();
                inserted.first->GetValue() = number;
            }
            // chain and ends grow together, because an edge number indexes both.
            if (chain.Add(previous) < 0 || ends.Add(w) < 0) return false;
        }
    }
    return true;
}

// Replaces the whole list. On failure the list is left empty rather than half filled.
bool FbxMesh::BuildMeshEdgeArray() {
    mEdges.Clear();
    int counter = 0;
    if (EnumerateMeshEdges(&AppendEdgeCallback, &mEdges, counter)) return true;
    mEdges.Clear();
    return false;
}

// Returns control points, not polygon vertices, and leaves both at -1 when the edge cannot be
// resolved.
void FbxMesh::GetMeshEdgeVertices(int edge, int& start, int& end) const {
    start = -1;
    end = -1;
    if (edge < 0 || edge >= mEdges.GetCount()) return;
    const int v = mEdges[edge];
    const int vertexCount = mPolygonVertices.GetCount();
    if (v < 0 || v >= vertexCount) return;
    // With the lookup built, the closing side of a polygon is found in one step: an entry other
    // than -1 marks v as a polygon's last vertex and holds the control point the side returns to.
    // Without it the polygons are scanned for one that ends at v, which makes a loop over many
    // edges quadratic.
    if (mPolygonEndLookupBuilt && v < mPolygonEndLookup.GetCount()) {
        if (mPolygonEndLookup[v] != -1) {
            start = mPolygonVertices[v];
            end = mPolygonEndLookup[v];
            return;
        }
    } else {
        for (int p = 0; p < mPolygons.GetCount(); ++p) {
            const FbxMeshPolygon& record = mPolygons[p];
            if (record.mSize > 0 && record.mIndex + record.mSize - 1 == v) {
                start = mPolygonVertices[v];
                end = ControlPointOf(record.mIndex);
                return;
            }
        }
    }
    // A stale edge stored at the very last vertex has no next vertex.
    if (v + 1 >= vertexCount) return;
    // v closes no polygon, so the next polygon vertex belongs to the same one.
    start = mPolygonVertices[v];
    end = mPolygonVertices[v + 1];
}

// Binary search, which needs the polygon records in ascending order of mIndex. With records
// starting at 0, 3 and 7, vertex 5 tries the middle record, then rejects the last one, and settles
// on polygon 1.
int FbxMesh::GetPolygonFromEdge(int edge) const {
    if (edge < 0 || edge >= mEdges.GetCount()) return -1;
    const int v = mEdges[edge];
    // The last record starting at or before v.
    int low = 0;
    int high = mPolygons.GetCount() - 1;
    int found = -1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        if (mPolygons[middle].mIndex <= v) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    if (found < 0) return -1;
    const FbxMeshPolygon& record = mPolygons[found];
    // The record that starts nearest before v may still end before it, as with a stale edge, so
    // the range is checked as well.
    return v >= record.mIndex && v < record.mIndex + record.mSize ? found : -1;
}

// Looks for an edge joining two control points in either direction; reversed is written when one
// is found and left alone otherwise. A limit of -1 searches the whole list, and another value
// searches that many edges from the front.
int FbxMesh::FindMeshEdge(int start, int end, bool& reversed, int limit) const {
    const int points = GetControlPointsCount();
    if (start < 0 || start >= points || end < 0 || end >= points) return -1;
    if (limit < -1 || limit > mEdges.GetCount()) return -1;
    const int count = limit == -1 ? mEdges.GetCount() : limit;
    for (int e = 0; e < count; ++e) {
        const int v = mEdges[e];
        const int a = ControlPointOf(v);
        // A cheap test on the start point spares most edges the search for their polygon.
        if (a != start && a != end) continue;
        const int polygon = GetPolygonFromEdge(e);
        if (polygon < 0) continue;
        const int b = ControlPointOf(NextVertexOf(polygon, v));
        if (a == start && b == end) {
            reversed = false;
            return e;
        }
        if (a == end && b == start) {
            reversed = true;
            return e;
        }
    }
    return -1;
}

// Answers from the numbers made by BeginMeshEdgeIndexQueries when they exist, and from a scan of
// the list otherwise. The numbers follow the order of EnumerateMeshEdges, so they match a list
// filled by BuildMeshEdgeArray.
int FbxMesh::GetMeshEdgeIndexForPolygon(int polygon, int position) const {
    int a = -1;
    int b = -1;
    if (!SideVertices(polygon, position, a, b)) return -1;
    if (mEdgeEditing && mEdgeNumbers.GetCount() > 0 && a < mAdjacencyCounts.GetCount()) {
        auto number = [this](int vertex) {
            return vertex >= 0 && vertex < mEdgeNumbers.GetCount() ? mEdgeNumbers[vertex] : -1;
        };
        const int first = mAdjacencyStarts[a];
        for (int r = first; r < first + mAdjacencyCounts[a]; ++r) {
            const EdgeAdjacencyRecord& entry = mAdjacencyRecords[r];
            // The lookups do not follow later edits: skip what no longer exists.
            if (entry.mPolygon >= mPolygons.GetCount() || entry.mPosition >= mPolygons[entry.mPolygon].mSize)
                continue;
            const int u = mPolygons[entry.mPolygon].mIndex + entry.mPosition;
            const int previous = PreviousVertexOf(entry.mPolygon, u);
            const int next = NextVertexOf(entry.mPolygon, u);
            int answer = -1;
            // A shared side carries its number at just one polygon vertex, the one that was
            // enumerated first. The side towards b may therefore be numbered at the previous
            // vertex, at u, or in another polygon around the same point; -1 means keep looking.
            if (ControlPointOf(previous) == b) answer = number(previous);
            if (answer == -1 && ControlPointOf(next) == b) answer = number(u);
            if (answer != -1) return answer;
        }
    }
    bool reversed = false;
    return FindMeshEdge(a, b, reversed, -1);
}

// ---- Editing single edges

bool FbxMesh::SetMeshEdge(int edge, int polygon, int position) {
    if (edge < 0 || edge >= mEdges.GetCount()) return false;
    int a = -1;
    int b = -1;
    if (!SideVertices(polygon, position, a, b)) return false;
    bool reversed = false;
    // The pair must not be in the list yet, and that includes the entry about to be replaced.
    if (FindMeshEdge(a, b, reversed, -1) >= 0) return false;
    mEdges[edge] = mPolygons[polygon].mIndex + position;
    return true;
}

// Points an existing entry at a polygon side that joins the two control points. Returns the edge
// index, -1 when an argument is out of range or no polygon has such a side, and -2 when check is
// set and the pair is already present.
int FbxMesh::SetMeshEdgeByVertices(int edge, int start, int end, bool check, int limit) {
    const int points = GetControlPointsCount();
    if (start < 0 || start >= points || end < 0 || end >= points || edge < 0 || edge >= mEdges.GetCount())
        return -1;
    // Control points beyond the range the session was built for have no set, so they take the
    // scanning path.
    const bool editing = mEdgeEditing && start < mEdgeSets.GetCount() && end < mEdgeSets.GetCount();
    if (check) {
        if (editing) {
            // A set holds the end points of edges that start at its own control point, so a pair
            // stored the other way round is found in the other set.
            if (mEdgeSets[start]->Find(end) || mEdgeSets[end]->Find(start)) return -2;
        } else {
            bool reversed = false;
            if (FindMeshEdge(start, end, reversed, limit == -1 ? mEdges.GetCount() : limit) >= 0) return -2;
        }
    }
    if (editing) {
        const int first = mAdjacencyStarts[start];
        for (int r = first; r < first + mAdjacencyCounts[start]; ++r) {
            const EdgeAdjacencyRecord& entry = mAdjacencyRecords[r];
            if (entry.mPolygon >= mPolygons.GetCount() || entry.mPosition >= mPolygons[entry.mPolygon].mSize)
                continue;
            const int u = mPolygons[entry.mPolygon].mIndex + entry.mPosition;
            const int previous = PreviousVertexOf(entry.mPolygon, u);
            bool added = true;
            // The side arrives from end, so it starts at the previous vertex and is entered in the
            // set of end, following the direction in which it is stored.
            if (ControlPointOf(previous) == end) {
                mEdges[edge] = previous;
                added = mEdgeSets[end]->Insert(start).first != nullptr;
            } else if (ControlPointOf(NextVertexOf(entry.mPolygon, u)) == end) {
                mEdges[edge] = u;
                added = mEdgeSets[start]->Insert(end).first != nullptr;
            } else {
                continue;
            }
            // A set that missed the edge would let a duplicate through: from
            // here on the checks scan.
            if (!added) EndMeshEdgeEditing();
            return edge;
        }
        return -1;
    }
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const FbxMeshPolygon& record = mPolygons[p];
        for (int v = record.mIndex; v < record.mIndex + record.mSize; ++v) {
            const int a = ControlPointOf(v);
            const int b = ControlPointOf(NextVertexOf(p, v));
            if ((a == start && b == end) || (a == end && b == start)) {
                mEdges[edge] = v;
                return edge;
            }
        }
    }
    return -1;
}

// Appends one entry and lets SetMeshEdgeByVertices fill it. The duplicate check comes before the
// list grows, because the unfilled entry would otherwise be searched as if it were an edge.
int FbxMesh::AddMeshEdge(int start, int end, bool check) {
    bool reversed = false;
    if (check && FindMeshEdge(start, end, reversed, -1) >= 0) return -1;
    const int count = mEdges.GetCount();
    if (!mEdges.Resize(count + 1)) return -1;
    const int result = SetMeshEdgeByVertices(count, start, end, false, -1);
    if (result < 0) {
        // No polygon has this side: the entry is taken off again, so the count is as before.
        mEdges.RemoveLast();
        return -1;
    }
    return result;
}

int FbxMesh::AddMeshEdgeOfPolygon(int polygon, int position) {
    int a = -1;
    int b = -1;
    if (!SideVertices(polygon, position, a, b)) return -1;
    return AddMeshEdge(a, b, true);
}

// Keeps per-edge layer data in step with the edge list. The positions must be ascending, as
// FbxRemoveLayerArrayEntries expects.
void FbxMesh::RemoveEdgeEntries(const FbxArray<int>& edges, bool layer0Only) {
    const int layers = layer0Only ? (GetLayerCount() > 0 ? 1 : 0) : GetLayerCount();
    for (int i = 0; i < layers; ++i) {
        FbxLayer* layer = GetLayer(i);
        auto byEdge = [](const FbxLayerElement* element) {
            return element && element->GetMappingMode() == FbxLayerElement::eByEdge;
        };
        // With direct reference the values themselves run parallel to the edges; otherwise the
        // indices do, and the values they point to stay.
        auto remove = [&edges](auto* element) {
            FbxRemoveLayerArrayEntries(element->GetReferenceMode() == FbxLayerElement::eDirect
                                           ? static_cast<FbxLayerElementArray*>(&element->GetDirectArray())
                                           : &element->GetIndexArray(),
                                       edges);
        };
        if (byEdge(layer->GetElementType8())) remove(layer->GetElementType8());
        if (byEdge(layer->GetElementType13())) remove(layer->GetElementType13());
        if (byEdge(layer->GetElementType10())) remove(layer->GetElementType10());
        FbxLayerElementUserData* userData = layer->GetElementType12();
        if (byEdge(userData)) {
            if (userData->GetReferenceMode() == FbxLayerElement::eDirect) {
                // User data keeps several direct arrays side by side, and the same positions have
                // to go from each of them.
                for (int d = 0; d < userData->GetDirectArrayCount(); ++d)
                    FbxRemoveLayerArrayEntries(
                        static_cast<FbxLayerElementArray*>(userData->GetDirectArrayVoid(d)), edges);
            } else {
                FbxRemoveLayerArrayEntries(&userData->GetIndexArray(), edges);
            }
        }
    }
}

// Returns the number of edges removed, 0 for an empty request and -1 when nothing was changed
// because of a missing first layer or a bad index list. The list is checked in full before the
// first removal.
int FbxMesh::DeleteMeshEdges(const FbxArray<int>& edges) {
    const int count = edges.GetCount();
    if (count == 0) return 0;
    if (!GetLayer(0)) return -1;
    // Every index must name an edge, once, in ascending order: anything else
    // would remove entries the caller did not mean.
    for (int i = 0; i < count; ++i)
        if (edges[i] < 0 || edges[i] >= mEdges.GetCount() || (i > 0 && edges[i] <= edges[i - 1])) return -1;
    // Going from the back keeps the remaining indices valid: for 1 and 3, removing 3 first leaves
    // entry 1 where it was.
    for (int i = count - 1; i >= 0; --i) mEdges.RemoveAt(edges[i]);
    RemoveEdgeEntries(edges, true);
    return count;
}

// ---- Lookups

void FbxMesh::BuildPolygonEndLookup() {
    if (mPolygonEndLookupBuilt) return;
    if (!mPolygonEndLookup.Resize(mPolygonVertices.GetCount())) return;
    // -1 stands for a vertex that does not close a polygon. For triangles 0,1,2 and 2,1,3 the
    // finished lookup reads -1, -1, 0, -1, -1, 2.
    for (int i = 0; i < mPolygonEndLookup.GetCount(); ++i) mPolygonEndLookup[i] = -1;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const FbxMeshPolygon& record = mPolygons[p];
        const int last = record.mIndex + record.mSize - 1;
        if (record.mSize > 0 && record.mIndex >= 0 && last < mPolygonEndLookup.GetCount())
            mPolygonEndLookup[last] = mPolygonVertices[record.mIndex];
    }
    mPolygonEndLookupBuilt = true;
}

void FbxMesh::ReleasePolygonEndLookup() {
    mPolygonEndLookup.Clear();
    mPolygonEndLookupBuilt = false;
}

// Builds the adjacency records and the sets of existing edges. Returns at once when a session is
// open, without refreshing it. A failed allocation releases everything and leaves mEdgeEditing
// false, which is how callers find out.
void FbxMesh::BeginMeshEdgeEditing() {
    if (mEdgeEditing) return;
    EndMeshEdgeEditing();
    const int points = GetControlPointsCount();
    const int vertexCount = mPolygonVertices.GetCount();
    auto fail = [this]() {
        EndMeshEdgeEditing();
        ReleasePolygonEndLookup();
    };
    if (!mAdjacencyStarts.Resize(points + 1) || (points > 0 && !mAdjacencyCounts.Resize(points)) ||
        (vertexCount > 0 && !mAdjacencyRecords.Resize(vertexCount)))
        return fail();
    // First pass: count the polygon vertices at each control point, to know how long its run of
    // records will be.
    for (int v = 0; v < vertexCount; ++v) {
        const int c = mPolygonVertices[v];
        if (c >= 0 && c < points) ++mAdjacencyCounts[c];
    }
    mAdjacencyStarts[0] = 0;
    // Running sums turn counts into starts: triangles 0,1,2 and 2,1,3 give counts 1, 2, 2, 1 and
    // starts 0, 1, 3, 5, 6.
    for (int c = 0; c < points; ++c) mAdjacencyStarts[c + 1] = mAdjacencyStarts[c] + mAdjacencyCounts[c];
    FbxArray<int32_t> filled;
    if (points > 0 && !filled.Resize(points)) return fail();
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const FbxMeshPolygon& record = mPolygons[p];
        for (int j = 0; j < record.mSize; ++j) {
            const int c = ControlPointOf(record.mIndex + j);
            if (c < 0 || c >= points) continue;
            // Second pass: filled counts the records already placed in the run, so control point 1
            // of that example gets polygon 0, position 1 and then polygon 1, position 1.
            mAdjacencyRecords[mAdjacencyStarts[c] + filled[c]++] = {p, j};
        }
    }
    if (points > 0 && !mEdgeSets.Resize(points)) return fail();
    for (int c = 0; c < points; ++c)
        if (!(mEdgeSets[c] = FbxConstructNew<FbxSet<int>>())) return fail();
    // Needed just for the loop below, which would otherwise scan the polygons for each edge; it is
    // released again right after.
    BuildPolygonEndLookup();
    for (int e = 0; e < mEdges.GetCount(); ++e) {
        int a = -1;
        int b = -1;
        GetMeshEdgeVertices(e, a, b);
        if (a < 0 || a >= points || b < 0) continue;
        if (!mEdgeSets[a]->Insert(b).first) return fail();
    }
    ReleasePolygonEndLookup();
    if (vertexCount > 0 && !mEdgeNumbers.Reserve(vertexCount)) return fail();
    mEdgeEditing = true;
}

void FbxMesh::EndMeshEdgeEditing() {
    mAdjacencyRecords.Clear();
    mAdjacencyStarts.Clear();
    mAdjacencyCounts.Clear();
    // A session that failed while being set up can leave empty slots here.
    for (int c = 0; c < mEdgeSets.GetCount(); ++c)
        if (mEdgeSets[c]) FbxDestroyAndFree(mEdgeSets[c]);
    mEdgeSets.Clear();
    mEdgeNumbers.Clear();
    mEdgeEditing = false;
}

// Opens an editing session and numbers the edges on top of it. When the numbering fails, the
// numbers stay empty and GetMeshEdgeIndexForPolygon falls back to scanning.
void FbxMesh::BeginMeshEdgeIndexQueries() {
    BeginMeshEdgeEditing();
    if (!mEdgeEditing) return;
    int counter = 0;
    (void)mEdgeNumbers.Resize(0);
    if (mPolygonVertices.GetCount() == 0 || !mEdgeNumbers.Reserve(mPolygonVertices.GetCount())) return;
    if (!EnumerateMeshEdges(&NumberEdgeCallback, &mEdgeNumbers, counter)) mEdgeNumbers.Clear();
}

void FbxMesh::EndMeshEdgeIndexQueries() {
    mEdgeNumbers.Clear();
    EndMeshEdgeEditing();
}

void FbxMesh::ReleaseEdgeLookups() {
    EndMeshEdgeEditing();
    ReleasePolygonEndLookup();
}

// Fills two lists of runs, the polygons of an edge and the edges of a polygon; the run of item i
// lies between mOffsets[i] and mOffsets[i + 1]. Both outputs are emptied first and are empty again
// after a failure.
bool FbxMesh::BuildEdgePolygonAdjacency(FbxMeshAdjacencyLists& edgePolygons,
                                        FbxMeshAdjacencyLists& polygonEdges) {
    edgePolygons.mEntries.Clear();
    edgePolygons.mOffsets.Clear();
    polygonEdges.mEntries.Clear();
    polygonEdges.mOffsets.Clear();
    // The order matters: setting up a session ends by releasing the polygon end lookup, so that
    // lookup has to be built afterwards.
    BeginMeshEdgeEditing();
    // The end of each edge's polygon, found without scanning the polygons.
    BuildPolygonEndLookup();
    bool ok = mEdgeEditing && mPolygonEndLookupBuilt;
    const int points = GetControlPointsCount();
    const int polygons = GetPolygonCount();
    const int edgeCount = mEdges.GetCount();
    FbxArray<int32_t> used;  // entries written per polygon
    FbxSet<int64_t> seen;
    if (ok) {
        // Room for three polygons per edge to start with; the loop doubles it when it runs short.
        ok =
            (mPolygonVertices.GetCount() == 0 || polygonEdges.mEntries.Resize(mPolygonVertices.GetCount())) &&
            polygonEdges.mOffsets.Resize(polygons + 1) && (polygons == 0 || used.Resize(polygons)) &&
            edgePolygons.mOffsets.Resize(edgeCount + 1) &&
            (edgeCount == 0 || edgePolygons.mEntries.Resize(3 * edgeCount));
    }
    if (ok) {
        // A polygon starts with one slot per side: sizes 3 and 4 give offsets 0, 3 and 7.
        for (int p = 0; p < polygons; ++p)
            polygonEdges.mOffsets[p + 1] = polygonEdges.mOffsets[p] + mPolygons[p].mSize;
        edgePolygons.mOffsets[0] = 0;
    }
    int written = 0;
    for (int k = 0; ok && k < edgeCount; ++k) {
        int a = -1;
        int b = -1;
        GetMeshEdgeVertices(k, a, b);
        if (a >= 0 && a < points && b >= 0) {
            // Packs the directed pair into one number: with 4 control points, 1 to 2 becomes (1 +
            // 4) * 4 + 2 = 22. The arithmetic is 64-bit because the product can exceed an int. An
            // edge that repeats an earlier pair gets an empty run.
            const int64_t key = (static_cast<int64_t>(a) + points) * points + b;
            auto inserted = seen.Insert(key);
            if (!inserted.first) ok = false;
            for (int r = mAdjacencyStarts[a];
                 ok && inserted.second && r < mAdjacencyStarts[a] + mAdjacencyCounts[a]; ++r) {
                const EdgeAdjacencyRecord& entry = mAdjacencyRecords[r];
                const int q = entry.mPolygon;
                const int u = mPolygons[q].mIndex + entry.mPosition;
                // The polygon touches a, but counts only if b is its neighbour there, on either
                // side.
                if (ControlPointOf(NextVertexOf(q, u)) != b && ControlPointOf(PreviousVertexOf(q, u)) != b)
                    continue;
                if (written >= edgePolygons.mEntries.GetCount() - 1 &&
                    !edgePolygons.mEntries.Resize(2 * edgePolygons.mEntries.GetCount())) {
                    ok = false;
                    break;
                }
                edgePolygons.mEntries[written++] = q;
                // A polygon that repeats a control point meets more edges
                // than it has sides: its run grows, moving the later runs up.
                const int slot = polygonEdges.mOffsets[q] + used[q];
                if (slot >= polygonEdges.mOffsets[q + 1]) {
                    if (polygonEdges.mEntries.InsertAt(slot, k) < 0) {
                        ok = false;
                        break;
                    }
                    for (int later = q + 1; later <= polygons; ++later) ++polygonEdges.mOffsets[later];
                } else {
                    polygonEdges.mEntries[slot] = k;
                }
                ++used[q];
            }
        }
        // Closes the run of edge k. Entries beyond the last offset are spare room and not part of
        // a run.
        if (ok) edgePolygons.mOffsets[k + 1] = written;
    }
    // Also drops a session or a lookup that was open before the call, so a caller that still needs
    // one must begin it again.
    ReleasePolygonEndLookup();
    EndMeshEdgeEditing();
    if (ok) return true;
    edgePolygons.mEntries.Clear();
    edgePolygons.mOffsets.Clear();
    polygonEdges.mEntries.Clear();
    polygonEdges.mOffsets.Clear();
    return false;
}

}  // namespace orvan
