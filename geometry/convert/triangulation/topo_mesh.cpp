/*
 * Keeps a polygon mesh as vertices, half-edges and faces, each in its own doubly linked list and
 * block pool. Edits that add elements first reserve the records through Records, so a failed
 * allocation stops them before a link changes; they then move records into the lists and rewire
 * them. Most queries walk the spokes of a vertex with FbxTopoVertexRing, which starts at the
 * vertex's edge, so edits must leave that edge pointing at a surviving half-edge or null. Copying
 * clones the records first and then translates their pointers through address maps.
 */
#include "geometry/convert/triangulation/topo_mesh.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

#include "core/alloc.h"
#include "core/assert.h"
#include "core/rbtree.h"
#include "geometry/convert/kernel/block_pool.h"
#include "geometry/convert/triangulation/address_map.h"
#include "geometry/convert/triangulation/topo_mesh_records.h"

namespace orvan {
namespace {

// Record address to record address, for the deep copy.
bool MapAddress(FbxRBTree& map, const void* from, void* to) {
    return FbxAddressMapInsert(map, from, reinterpret_cast<uintptr_t>(to));
}

// Null stays null, and an address absent from the map also becomes null, so a copied record does
// not point back into the source.
template <typename Record>
Record* Translate(FbxRBTree& map, const Record* from) {
    if (!from) return nullptr;
    const uintptr_t* to = FbxAddressMapFind(map, from);
    return to ? reinterpret_cast<Record*>(*to) : nullptr;
}

// Gives Push, Pop and GiveBack one name for the link that strings waiting records together.
// Half-edges use listNext because their next is the loop around a face.
FbxTopoVertex*& Chain(FbxTopoVertex* v) { return v->next; }
FbxTopoHalfEdge*& Chain(FbxTopoHalfEdge* h) { return h->listNext; }
FbxTopoFace*& Chain(FbxTopoFace* f) { return f->next; }

// Appends one blank record to a reserve queue; false means the pool had no block and the queue is
// unchanged.
template <typename Record, typename Queue>
bool Push(FbxBlockPool* pool, Queue& queue) {
    void* block = pool->Allocate();
    if (!block) return false;
    Record* record = static_cast<Record*>(block);
    // The zeroed link marks the end of the queue, which Pop and GiveBack rely on to stop.
    std::memset(static_cast<void*>(record), 0, sizeof(Record));
    if (queue.tail)
        Chain(queue.tail) = record;
    else
        queue.head = record;
    queue.tail = record;
    ++queue.count;
    return true;
}

// Takes records in the order they were pushed. The returned record still holds its queue link,
// which the Link methods overwrite.
template <typename Record, typename Queue>
Record* Pop(Queue& queue) {
    Record* record = queue.head;
    ORVAN_ASSERT(record != nullptr);  // every edit takes what it uses up front
    queue.head = Chain(record);
    // Without this, the next Push would chain onto a record that has already been handed out.
    if (!queue.head) queue.tail = nullptr;
    --queue.count;
    return record;
}

template <typename Record, typename Queue>
void GiveBack(FbxBlockPool* pool, Queue& queue) {
    while (queue.head) {
        Record* record = queue.head;
        // The link has to be read before Release, after which the block belongs to the pool again.
        queue.head = Chain(record);
        pool->Release(record);
    }
    queue.tail = nullptr;
    queue.count = 0;
}

}  // namespace

const FbxTypedArrayType kFbxTopoPointerArrayType = {nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, static_cast<int32_t>(sizeof(void*))};

// --- Records ---------------------------------------------------------------

FbxTopoMesh::Records::~Records() {
    // Whatever was reserved but not used returns to the pools, so callers can simply return early,
    // even after a Take that got only some of its records.
    GiveBack<FbxTopoVertex>(mData->mVertexPool, mVertices);
    GiveBack<FbxTopoHalfEdge>(mData->mHalfEdgePool, mHalfEdges);
    GiveBack<FbxTopoFace>(mData->mFacePool, mFaces);
}

// Reserves records without adding them to the mesh: lists and counts stay as they were. On failure
// the records obtained so far remain queued until the destructor gives them back.
bool FbxTopoMesh::Records::Take(int vertices, int halfEdges, int faces) {
    if (vertices < 0 || halfEdges < 0 || faces < 0) return false;
    // Mesh records, queued records and the new request must together fit a 32-bit count. The sum
    // is done in 64 bits so that it cannot wrap: 2147483000 faces plus a request for 1000 gives
    // 2147484000, above 2147483647, and is refused.
    if (static_cast<int64_t>(mData->mVertexCount) + mVertices.count + vertices > INT32_MAX ||
        static_cast<int64_t>(mData->mHalfEdgeCount) + mHalfEdges.count + halfEdges > INT32_MAX ||
        static_cast<int64_t>(mData->mFaceCount) + mFaces.count + faces > INT32_MAX)
        return false;
    for (int i = 0; i < vertices; ++i)
        if (!Push<FbxTopoVertex>(mData->mVertexPool, mVertices)) return false;
    for (int i = 0; i < halfEdges; ++i)
        if (!Push<FbxTopoHalfEdge>(mData->mHalfEdgePool, mHalfEdges)) return false;
    for (int i = 0; i < faces; ++i)
        if (!Push<FbxTopoFace>(mData->mFacePool, mFaces)) return false;
    return true;
}

// Moves a reserved vertex into the mesh's list and count, so the destructor no longer gives it
// back. A matching Take must have succeeded before.
FbxTopoVertex* FbxTopoMesh::Records::NewVertex(const FbxGeomPoint3d& p) {
    FbxTopoVertex* v = Pop<FbxTopoVertex>(mVertices);
    mData->LinkVertex(v, p);
    return v;
}

FbxTopoHalfEdge* FbxTopoMesh::Records::NewHalfEdge() {
    FbxTopoHalfEdge* h = Pop<FbxTopoHalfEdge>(mHalfEdges);
    mData->LinkHalfEdge(h);
    return h;
}

FbxTopoFace* FbxTopoMesh::Records::NewFace() {
    FbxTopoFace* f = Pop<FbxTopoFace>(mFaces);
    mData->LinkFace(f);
    return f;
}

// --- Record queries ----------------------------------------------------------

bool FbxTopoVertex::HasBoundarySpoke(const FbxTopoVertex* v) {
    for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next())
        if (!ring.Current()->twin) return true;
    return false;
}

// Looks at every corner of each face around v, so w need not be joined to v by an edge. The first
// match in ring order wins; null means no common face was found.
FbxTopoFace* FbxTopoVertex::FindFaceWithVertex(const FbxTopoVertex* v, const FbxTopoVertex* w) {
    for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next()) {
        FbxTopoFace* face = ring.Current()->face;
        if (face && FbxTopoFace::FindHalfEdgeFrom(face, w)) return face;
    }
    return nullptr;
}

// Finds the twinless half-edges that leave and enter v. The entering one is not a spoke itself, so
// it is reached as the previous of a spoke. A closed fan leaves both null; if several qualify, the
// last one met is kept.
void FbxTopoVertex::FindBoundarySpokes(const FbxTopoVertex* v, FbxTopoHalfEdge*& outgoing,
                                       FbxTopoHalfEdge*& incoming) {
    outgoing = incoming = nullptr;
    for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next()) {
        FbxTopoHalfEdge* spoke = ring.Current();
        if (!spoke->twin) outgoing = spoke;
        if (spoke->previous && !spoke->previous->twin) incoming = spoke->previous;
    }
}

// Makes v the origin of the whole fan that v->edge leads into, so that edge must be set first. The
// walk follows previous, twin and next, never origin, so writing origins on the way does not
// disturb it.
void FbxTopoVertex::RepointSpokes(FbxTopoVertex* v) {
    for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next()) ring.Current()->origin = v;
}

// Call this before h is unlinked: it moves the vertex off h by walking the ring, which still needs
// h's own links. Nothing happens if the vertex already uses another spoke.
void FbxTopoVertex::RefreshEdge(FbxTopoHalfEdge* h) {
    if (!h || !h->origin || h->origin->edge != h) return;
    FbxTopoVertex* v = h->origin;
    FbxTopoHalfEdge* replacement = nullptr;
    for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next()) {
        if (ring.Current() != h) {
            replacement = ring.Current();
            break;
        }
    }
    // Null when h was the only spoke, which leaves the vertex isolated.
    v->edge = replacement;
}

FbxTopoVertex* FbxTopoHalfEdge::SharedVertex(const FbxTopoHalfEdge* h, const FbxTopoHalfEdge* k) {
    // A half-edge and its twin have both ends in common, so no single vertex can be the answer.
    if (!h || !k || k == h || k == h->twin) return nullptr;
    if (HasEndpoint(k, h->origin)) return h->origin;
    if (HasEndpoint(k, h->End())) return h->End();
    return nullptr;
}

bool FbxTopoHalfEdge::HasEndpoint(const FbxTopoHalfEdge* h, const FbxTopoVertex* v) {
    return h && v && (h->origin == v || h->End() == v);
}

// Returns the half-edge of this face that leaves v. The loop ends on coming back to the start or
// on a null next, so an unclosed chain is handled too.
FbxTopoHalfEdge* FbxTopoFace::FindHalfEdgeFrom(const FbxTopoFace* f, const FbxTopoVertex* v) {
    if (!f || !f->edge) return nullptr;
    FbxTopoHalfEdge* h = f->edge;
    do {
        if (h->origin == v) return h;
        h = h->next;
    } while (h && h != f->edge);
    return nullptr;
}

int FbxTopoFace::EdgeCount(const FbxTopoFace* f) {
    if (!f || !f->edge) return 0;
    int count = 0;
    const FbxTopoHalfEdge* h = f->edge;
    do {
        ++count;
        h = h->next;
    } while (h && h != f->edge);
    return count;
}

// The result lies on f's side of the shared edge. A null g matches a twin that has no face, not a
// missing twin.
FbxTopoHalfEdge* FbxTopoFace::FindEdgeToFace(const FbxTopoFace* f, const FbxTopoFace* g) {
    if (!f || !f->edge) return nullptr;
    FbxTopoHalfEdge* h = f->edge;
    do {
        if (h->twin && h->twin->face == g) return h;
        h = h->next;
    } while (h && h != f->edge);
    return nullptr;
}

// Plain average of the corner positions, not weighted by area: (0,0,0), (3,0,0) and (0,3,0) give
// (1,1,0). A face without edges gives a default point; otherwise the loop must be closed.
FbxGeomPoint3d FbxTopoFace::Centroid(const FbxTopoFace* f) {
    const int count = EdgeCount(f);
    if (count == 0) return {};
    FbxGeomPoint3d sum = f->edge->origin->Position();
    for (const FbxTopoHalfEdge* h = f->edge->next; h != f->edge; h = h->next) sum = sum + h->origin->Position();
    return sum * (1.0 / count);
}

// --- Ring walk ---------------------------------------------------------------

FbxTopoVertexRing::FbxTopoVertexRing(const FbxTopoVertex* v) : FbxTopoVertexRing(v, v ? v->edge : nullptr) {}

FbxTopoVertexRing::FbxTopoVertexRing(const FbxTopoVertex* v, FbxTopoHalfEdge* start)
    : mVertex(v), mCurrent(start), mStart(start), mForward(true) {}

// Starting from the spoke without a twin lets the forward walk cover an open fan in one sweep, in
// order around v. A fan with no such spoke starts at v->edge as usual.
FbxTopoVertexRing FbxTopoVertexRing::StartAtBoundary(const FbxTopoVertex* v) {
    for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next())
        if (!ring.Current()->twin) return FbxTopoVertexRing(v, ring.Current());
    return FbxTopoVertexRing(v);
}

// Turns around the vertex by previous->twin. A closed fan ends on reaching the start again; an
// open one is finished by going back to the start and turning by twin->next. With spokes s0 to s3
// and start s1, the order is s1, s2, s3, s0. The current spoke's links are read here, so they must
// still be intact.
void FbxTopoVertexRing::Next() {
    if (!mCurrent) return;
    if (!mForward) {
        mCurrent = mCurrent->twin ? mCurrent->twin->next : nullptr;
        return;
    }
    FbxTopoHalfEdge* turned = mCurrent->previous ? mCurrent->previous->twin : nullptr;
    if (!turned) {
        // A boundary: the rest of the fan lies the other way from the start.
        mForward = false;
        mCurrent = mStart->twin ? mStart->twin->next : nullptr;
    } else {
        mCurrent = turned == mStart ? nullptr : turned;
    }
}

// Counts outgoing half-edges, not edges: a corner of a lone triangle gives 1 although two edges
// meet there.
int FbxTopoVertexDegree(const FbxTopoVertex* v) {
    int count = 0;
    for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next()) ++count;
    return count;
}

// The list must hold pointer-sized elements and loses its old contents. A failed push returns
// false and may leave only part of the ring in it.
bool FbxTopoCollectSpokes(const FbxTopoVertex* v, FbxTypedArray& list) {
    if (!list.GetType() || list.GetType()->size != static_cast<int32_t>(sizeof(void*))) return false;
    list.Clear();
    for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next())
        if (!list.PushWord(reinterpret_cast<uintptr_t>(ring.Current()))) return false;
    return true;
}

// --- Mesh data ---------------------------------------------------------------

FbxTopoMeshData* FbxTopoMeshData::Create() {
    // Raw memory plus placement new, which is why Destroy calls the destructor itself and then
    // frees the block.
    void* block = FbxMalloc(sizeof(FbxTopoMeshData));
    if (!block) return nullptr;
    FbxTopoMeshData* data = new (block) FbxTopoMeshData();
    data->mVertexPool = FbxBlockPool::Create(static_cast<uint32_t>(sizeof(FbxTopoVertex)));
    data->mHalfEdgePool = FbxBlockPool::Create(static_cast<uint32_t>(sizeof(FbxTopoHalfEdge)));
    data->mFacePool = FbxBlockPool::Create(static_cast<uint32_t>(sizeof(FbxTopoFace)));
    if (!data->mVertexPool || !data->mHalfEdgePool || !data->mFacePool) {
        Destroy(data);
        return nullptr;
    }
    data->mVertexPool->SetFlag();
    data->mHalfEdgePool->SetFlag();
    data->mFacePool->SetFlag();
    return data;
}

FbxTopoMeshData::~FbxTopoMeshData() {
    // The pools give every record back at once.
    FbxBlockPool::DestroyAndFree(mVertexPool);
    FbxBlockPool::DestroyAndFree(mHalfEdgePool);
    FbxBlockPool::DestroyAndFree(mFacePool);
}

void FbxTopoMeshData::Destroy(FbxTopoMeshData* data) {
    if (!data) return;
    data->~FbxTopoMeshData();
    FbxFree(data);
}

// Builds the copy in two passes. Half-edges are created first because vertices and faces point to
// them; their own pointers need all three maps and are filled in last.
FbxTopoMeshData* FbxTopoMeshData::CreateCopy(const FbxTopoMeshData& source) {
    FbxTopoMeshData* data = Create();
    if (!data) return nullptr;
    bool whole;
    {
        // The inner scope matters: the Records destructor returns spare records to data's pools,
        // so it must run before a failed copy destroys data.
        FbxTopoMesh::Records records(data);
        FbxRBTree halfEdges(&kFbxAddressMap), vertices(&kFbxAddressMap), faces(&kFbxAddressMap);
        whole = records.Take(source.mVertexCount, source.mHalfEdgeCount, source.mFaceCount);
        for (FbxTopoHalfEdge* h = source.mFirstHalfEdge; whole && h; h = h->listNext)
            whole = MapAddress(halfEdges, h, records.NewHalfEdge());
        for (FbxTopoVertex* v = source.mFirstVertex; whole && v; v = v->next) {
            FbxTopoVertex* copy = records.NewVertex(v->Position());
            // Set after NewVertex, which clears the edge while linking.
            copy->edge = Translate(halfEdges, v->edge);
            whole = MapAddress(vertices, v, copy);
        }
        for (FbxTopoFace* f = source.mFirstFace; whole && f; f = f->next) {
            FbxTopoFace* copy = records.NewFace();
            copy->edge = Translate(halfEdges, f->edge);
            whole = MapAddress(faces, f, copy);
        }
        if (whole) {
            // The copies were appended in the source's list order.
            FbxTopoHalfEdge* copy = data->mFirstHalfEdge;
            // Both lists are walked in step, so each copy is found without a lookup.
            for (FbxTopoHalfEdge* h = source.mFirstHalfEdge; h; h = h->listNext, copy = copy->listNext) {
                copy->origin = Translate(vertices, h->origin);
                copy->next = Translate(halfEdges, h->next);
                copy->previous = Translate(halfEdges, h->previous);
                copy->twin = Translate(halfEdges, h->twin);
                copy->face = Translate(faces, h->face);
            }
        }
    }
    if (!whole) {
        Destroy(data);
        return nullptr;
    }
    return data;
}

// Appends at the tail, which keeps creation order; CreateCopy depends on that order to match
// half-edges with their copies.
void FbxTopoMeshData::LinkVertex(FbxTopoVertex* v, const FbxGeomPoint3d& p) {
    v->x = p.x;
    v->y = p.y;
    v->z = p.z;
    v->edge = nullptr;
    v->next = nullptr;
    v->previous = mLastVertex;
    if (mLastVertex)
        mLastVertex->next = v;
    else
        mFirstVertex = v;
    mLastVertex = v;
    ++mVertexCount;
}

// Two separate pairs of links are reset here: next and previous run around a face, listNext and
// listPrevious through the mesh's list.
void FbxTopoMeshData::LinkHalfEdge(FbxTopoHalfEdge* h) {
    h->origin = nullptr;
    h->next = h->previous = h->twin = nullptr;
    h->face = nullptr;
    h->listNext = nullptr;
    h->listPrevious = mLastHalfEdge;
    if (mLastHalfEdge)
        mLastHalfEdge->listNext = h;
    else
        mFirstHalfEdge = h;
    mLastHalfEdge = h;
    ++mHalfEdgeCount;
}

void FbxTopoMeshData::LinkFace(FbxTopoFace* f) {
    f->edge = nullptr;
    f->next = nullptr;
    f->previous = mLastFace;
    if (mLastFace)
        mLastFace->next = f;
    else
        mFirstFace = f;
    mLastFace = f;
    ++mFaceCount;
}

// Drops only the list entry and the record. Half-edges that still have v as origin are not
// changed, so the caller must have dealt with them.
void FbxTopoMeshData::RemoveVertexRecord(FbxTopoVertex* v) {
    (v->previous ? v->previous->next : mFirstVertex) = v->next;
    (v->next ? v->next->previous : mLastVertex) = v->previous;
    mVertexPool->Release(v);
    --mVertexCount;
}

// Either the neighbour's link or the list's end pointer is updated. Twins, loop neighbours, faces
// and vertices that refer to h are the caller's task and must be settled first.
void FbxTopoMeshData::RemoveHalfEdgeRecord(FbxTopoHalfEdge* h) {
    (h->listPrevious ? h->listPrevious->listNext : mFirstHalfEdge) = h->listNext;
    (h->listNext ? h->listNext->listPrevious : mLastHalfEdge) = h->listPrevious;
    mHalfEdgePool->Release(h);
    --mHalfEdgeCount;
}

void FbxTopoMeshData::RemoveFaceRecord(FbxTopoFace* f) {
    (f->previous ? f->previous->next : mFirstFace) = f->next;
    (f->next ? f->next->previous : mLastFace) = f->previous;
    mFacePool->Release(f);
    --mFaceCount;
}

// --- Mesh --------------------------------------------------------------------

FbxTopoMesh::FbxTopoMesh() : mData(FbxTopoMeshData::Create()) {}

// A failed copy leaves mData null, as does a source without data; the editing methods test for
// that before they touch records.
FbxTopoMesh::FbxTopoMesh(const FbxTopoMesh& other)
    : mData(other.mData ? FbxTopoMeshData::CreateCopy(*other.mData) : nullptr) {}

// The result is dropped, so a failed copy silently keeps the old contents. Assign reports it.
FbxTopoMesh& FbxTopoMesh::operator=(const FbxTopoMesh& other) {
    (void)Assign(other);
    return *this;
}

FbxTopoMesh::~FbxTopoMesh() { FbxTopoMeshData::Destroy(mData); }

bool FbxTopoMesh::Assign(const FbxTopoMesh& other) {
    if (&other == this) return true;
    // The copy is complete before the old data goes, so on failure this mesh is unchanged. A
    // source without data makes this one hold none either.
    FbxTopoMeshData* copy = other.mData ? FbxTopoMeshData::CreateCopy(*other.mData) : nullptr;
    if (other.mData && !copy) return false;
    FbxTopoMeshData::Destroy(mData);
    mData = copy;
    return true;
}

// The vertex starts isolated: its edge is null until a polygon uses it.
FbxTopoVertex* FbxTopoMesh::AddVertex(const FbxGeomPoint3d& p) {
    if (!mData) return nullptr;
    Records records(mData);
    if (!records.Take(1, 0, 0)) return nullptr;
    return records.NewVertex(p);
}

FbxTopoFace* FbxTopoMesh::AddTriangle(FbxTopoVertex* v0, FbxTopoVertex* v1, FbxTopoVertex* v2) {
    FbxTopoVertex* const corners[3] = {v0, v1, v2};
    return AddPolygon(corners, 3);
}

FbxTopoFace* FbxTopoMesh::AddQuad(FbxTopoVertex* v0, FbxTopoVertex* v1, FbxTopoVertex* v2, FbxTopoVertex* v3) {
    FbxTopoVertex* const corners[4] = {v0, v1, v2, v3};
    return AddPolygon(corners, 4);
}

// Needs at least three corners, none null and no two neighbours equal. The modulo also compares
// the last with the first: with four corners, index 3 is checked against index 0.
FbxTopoFace* FbxTopoMesh::AddPolygon(FbxTopoVertex* const* vertices, int count) {
    if (!mData || !vertices || count < 3) return nullptr;
    for (int i = 0; i < count; ++i)
        if (!vertices[i] || vertices[i] == vertices[(i + 1) % count]) return nullptr;
    Records records(mData);
    if (!records.Take(0, count, 1)) return nullptr;
    return AddPolygon(records, vertices, count);
}

// The caller must have checked the corners and reserved count half-edges and one face.
FbxTopoFace* FbxTopoMesh::AddPolygon(Records& records, FbxTopoVertex* const* vertices, int count) {
    FbxTopoFace* face = records.NewFace();
    FbxTopoHalfEdge* first = nullptr;
    FbxTopoHalfEdge* last = nullptr;
    for (int i = 0; i < count; ++i) {
        FbxTopoHalfEdge* h = records.NewHalfEdge();
        h->origin = vertices[i];
        h->face = face;
        if (last)
            FbxTopoChain(last, h);
        else
            first = h;
        last = h;
        // A vertex already in use keeps its edge, since its existing ring is walked from there.
        if (!vertices[i]->edge) vertices[i]->edge = h;
    }
    FbxTopoChain(last, first);
    face->edge = first;
    // Each new half-edge looks for the spoke of its end that comes back to its origin.
    FbxTopoHalfEdge* h = first;
    // This is a second pass because the ring walk uses previous links, which are complete only
    // once the loop is closed. After triangle 0,1,2, adding 2,1,3 creates 2→1; among the spokes of
    // 1 it finds 1→2 and pairs with it. Without a match the twin stays null and the edge is a
    // border.
    do {
        for (FbxTopoVertexRing ring(h->End()); ring.Current(); ring.Next()) {
            if (ring.Current()->End() == h->origin) {
                FbxTopoPairTwins(h, ring.Current());
                break;
            }
        }
        h = h->next;
    } while (h != first);
    return face;
}

FbxTopoVertex* FbxTopoMesh::InsertVertexInFace(FbxTopoFace* f, const FbxGeomPoint3d& p) {
    if (!mData || !f || !f->edge) return nullptr;
    const int count = FbxTopoFace::EdgeCount(f);
    Records records(mData);
    // A face with n corners becomes n triangles, needing 2n half-edges and n - 1 faces because f
    // itself is reused. A quad takes 1 vertex, 8 half-edges and 3 faces.
    if (!records.Take(1, 2 * count, count - 1)) return nullptr;
    return InsertVertexInFace(records, f, p);
}

FbxTopoVertex* FbxTopoMesh::InsertVertexInFace(Records& records, FbxTopoFace* f, const FbxGeomPoint3d& p) {
    const int count = FbxTopoFace::EdgeCount(f);
    FbxTopoVertex* v = records.NewVertex(p);
    FbxTopoHalfEdge* q = f->edge;
    FbxTopoHalfEdge* firstIn = nullptr;  // b of the first triangle: v → its corner
    FbxTopoHalfEdge* lastOut = nullptr;  // a of the triangle before: corner → v
    for (int i = 0; i < count; ++i) {
        // Saved before the triangle is closed, which redirects q->next. In the last round this is
        // the first edge, already rewired, but only its origin is still read.
        FbxTopoHalfEdge* following = q->next;
        FbxTopoFace* face = i == 0 ? f : records.NewFace();
        FbxTopoHalfEdge* a = records.NewHalfEdge();
        FbxTopoHalfEdge* b = records.NewHalfEdge();
        a->origin = following->origin;
        b->origin = v;
        FbxTopoCloseTriangle(q, a, b, face);
        // The previous a runs from q's origin to v and this b runs back, so they are the two sides
        // of one inner edge.
        if (lastOut)
            FbxTopoPairTwins(b, lastOut);
        else
            firstIn = b;
        lastOut = a;
        q = following;
    }
    // The last triangle's a ends the circle at the first corner. The old corners need no new edge,
    // as the outer half-edges keep their origins.
    FbxTopoPairTwins(firstIn, lastOut);
    v->edge = firstIn;
    return v;
}

FbxTopoHalfEdge* FbxTopoMesh::SplitFace(FbxTopoFace* f, FbxTopoVertex* a, FbxTopoVertex* b) {
    if (!mData || !f || !a || !b || a == b) return nullptr;
    FbxTopoHalfEdge* s = FbxTopoFace::FindHalfEdgeFrom(f, a);
    FbxTopoHalfEdge* t = FbxTopoFace::FindHalfEdgeFrom(f, b);
    // Neighbouring corners are already joined by an edge of this face, so a cut would leave a
    // two-sided piece.
    if (!s || !t || s->next == t || t->next == s) return nullptr;
    Records records(mData);
    if (!records.Take(0, 2, 1)) return nullptr;
    return SplitRing(records, s, t, true);
}

FbxTopoHalfEdge* FbxTopoMesh::SplitRing(Records& records, FbxTopoHalfEdge* s, FbxTopoHalfEdge* t, bool keptFirst) {
    // The kept half-edge runs from s's origin to t's and stays in s's face;
    // the new one runs back and goes to the new face with s's side.
    FbxTopoFace* f = s->face;
    // Both predecessors are read now because the chaining below overwrites them. Cutting quad
    // A,B,C,D from A to C leaves A→C→D in the old face and gives C→A→B to the new one.
    FbxTopoHalfEdge* beforeS = s->previous;
    FbxTopoHalfEdge* beforeT = t->previous;
    // keptFirst decides only which of the two half-edges comes first in the mesh's list, not how
    // they are connected.
    FbxTopoHalfEdge* kept = keptFirst ? records.NewHalfEdge() : nullptr;
    FbxTopoHalfEdge* back = records.NewHalfEdge();
    if (!kept) kept = records.NewHalfEdge();
    FbxTopoFace* n = records.NewFace();
    kept->origin = s->origin;
    FbxTopoChain(beforeS, kept);
    FbxTopoChain(kept, t);
    back->origin = t->origin;
    FbxTopoChain(beforeT, back);
    FbxTopoChain(back, s);
    FbxTopoPairTwins(kept, back);
    kept->face = f;
    // The old face edge may be on the side that moves to the new face, so it is reset to one that
    // certainly stays.
    f->edge = kept;
    n->edge = back;
    FbxTopoHalfEdge* h = back;
    do {
        h->face = n;
        h = h->next;
    } while (h != back);
    return kept;
}

// Turns the shared edge A–B of two triangles into C–D. No record is made or freed, so pointers to
// the half-edges and faces stay valid, though their ends change.
bool FbxTopoMesh::FlipEdge(FbxTopoHalfEdge* e) {
    if (!mData || !e || !e->twin || !e->face || !e->twin->face || e->face == e->twin->face) return false;
    FbxTopoHalfEdge* t = e->twin;
    FbxTopoHalfEdge* e1 = e->next;  // B → C
    FbxTopoHalfEdge* e2 = e1->next;  // C → A
    FbxTopoHalfEdge* t1 = t->next;  // A → D
    FbxTopoHalfEdge* t2 = t1->next;  // D → B
    // Both loops must close after three steps; other polygons are refused before anything changes.
    if (e2->next != e || t2->next != t) return false;
    FbxTopoVertex* a = e->origin;
    FbxTopoVertex* b = t->origin;
    FbxTopoVertex* c = e2->origin;
    FbxTopoVertex* d = t2->origin;
    // C and D may already be joined elsewhere, and a flip would double that edge. Both directions
    // are tried because a border edge has a half-edge in only one of them.
    if (c == d || FindEdge(c, d) || FindEdge(d, c)) return false;
    FbxTopoFace* f = e->face;
    FbxTopoFace* g = t->face;
    e->origin = c;
    t->origin = d;
    // Face f becomes C→D→B and face g becomes D→C→A.
    FbxTopoCloseTriangle(e, t2, e1, f);
    FbxTopoCloseTriangle(t, e2, t1, g);
    // e and t no longer leave A and B, so those vertices need another spoke; C and D get the
    // flipped pair.
    a->edge = t1;
    b->edge = e1;
    c->edge = e;
    d->edge = t;
    return true;
}

// Merges the twin's face into e's face. Border edges are refused, as are edges with the same face
// on both sides, where there is nothing to merge.
bool FbxTopoMesh::DeleteEdge(FbxTopoHalfEdge* e) {
    if (!mData || !e || !e->twin) return false;
    FbxTopoHalfEdge* t = e->twin;
    FbxTopoFace* f = e->face;
    FbxTopoFace* g = t->face;
    if (!f || !g || f == g) return false;
    FbxTopoHalfEdge* h = t;
    do {
        h->face = f;
        h = h->next;
    } while (h != t);
    // The face must not keep pointing at a half-edge about to be released.
    if (f->edge == e) f->edge = e->next;
    // Both refreshes come before the chaining, while the rings around the two ends can still be
    // walked through e and t.
    FbxTopoVertex::RefreshEdge(e);
    FbxTopoVertex::RefreshEdge(t);
    // Each join bridges the gap at one end. Removing A→B between triangles A,B,C and B,A,D gives
    // the loop A→D→B→C.
    FbxTopoChain(e->previous, t->next);
    FbxTopoChain(t->previous, e->next);
    mData->RemoveHalfEdgeRecord(e);
    mData->RemoveHalfEdgeRecord(t);
    mData->RemoveFaceRecord(g);
    return true;
}

bool FbxTopoMesh::DeleteFace(FbxTopoFace* f) {
    if (!mData || !f || !f->edge) return false;
    RemoveFace(f);
    return true;
}

// Works in two passes: vertices are moved to surviving spokes while all links are intact, and only
// then are records released. The vertices themselves stay in the mesh.
void FbxTopoMesh::RemoveFace(FbxTopoFace* f) {
    const int count = FbxTopoFace::EdgeCount(f);
    FbxTopoHalfEdge* h = f->edge;
    for (int i = 0; i < count; ++i, h = h->next) {
        FbxTopoVertex* v = h->origin;
        if (!v || v->edge != h) continue;
        // The next spoke that survives the face: one of its own would dangle.
        FbxTopoHalfEdge* replacement = nullptr;
        for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next()) {
            if (ring.Current() != h && ring.Current()->face != f) {
                replacement = ring.Current();
                break;
            }
        }
        // Null if no spoke outside this face was found, so the vertex becomes isolated.
        v->edge = replacement;
    }
    h = f->edge;
    // The count was taken before anything was freed, so the loop ends without reading a released
    // record.
    for (int i = 0; i < count; ++i) {
        FbxTopoHalfEdge* following = h->next;
        // The neighbour's side becomes a border. Its link is cleared only if it still points back
        // here, so a pairing with another half-edge is left alone.
        if (h->twin && h->twin->twin == h) h->twin->twin = nullptr;
        mData->RemoveHalfEdgeRecord(h);
        h = following;
    }
    mData->RemoveFaceRecord(f);
}

// The search is directed: an edge that exists only as b→a is not found, so a caller that does not
// care about direction must ask both ways.
FbxTopoHalfEdge* FbxTopoMesh::FindEdge(const FbxTopoVertex* a, const FbxTopoVertex* b) const {
    if (!a || !b) return nullptr;
    for (FbxTopoVertexRing ring(a); ring.Current(); ring.Next())
        if (ring.Current()->End() == b) return ring.Current();
    return nullptr;
}

// A mesh without faces counts as all triangles.
bool FbxTopoMesh::IsAllTriangles() const {
    for (FbxTopoFace* f = GetFirstFace(); f; f = f->next)
        if (FbxTopoFace::EdgeCount(f) != 3) return false;
    return true;
}

// Walks the whole list comparing addresses and never reads through v. Null gives false.
bool FbxTopoMesh::ContainsVertex(const FbxTopoVertex* v) const {
    for (FbxTopoVertex* w = GetFirstVertex(); w; w = w->next)
        if (w == v) return true;
    return false;
}

}  // namespace orvan
