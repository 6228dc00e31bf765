// The editing operations of the half-edge mesh beyond what the triangulator uses.
#include "geometry/convert/triangulation/topo_mesh.h"

#include <cstdint>

#include "geometry/convert/triangulation/topo_mesh_records.h"

namespace orvan {
namespace {

// Both ends must match in that direction, so a → b and b → a are told apart. The walk goes once
// round the ring and needs it closed.
FbxTopoHalfEdge* FindHalfEdge(const FbxTopoFace* f, const FbxTopoVertex* from, const FbxTopoVertex* to) {
    if (!f || !f->edge) return nullptr;
    FbxTopoHalfEdge* h = f->edge;
    do {
        if (h->origin == from && h->End() == to) return h;
        h = h->next;
    } while (h != f->edge);
    return nullptr;
}

}  // namespace

// Changes the origins of the fan reached from `start` and nothing else; the caller must set the
// new origin's reference spoke itself.
void FbxTopoMesh::SetFanOrigin(FbxTopoHalfEdge* start, FbxTopoVertex* origin) {
    for (FbxTopoVertexRing ring(origin, start); ring.Current(); ring.Next()) ring.Current()->origin = origin;
}

int FbxTopoMesh::CountOrigins(const FbxTopoVertex* v) const {
    int count = 0;
    for (const FbxTopoHalfEdge* h = mData->GetFirstHalfEdge(); h; h = h->listNext) count += h->origin == v;
    return count;
}

// Scans the whole half-edge list, so spokes in a second fan are caught too. Neither vertex's
// reference spoke is touched.
void FbxTopoMesh::Repoint(const FbxTopoVertex* from, FbxTopoVertex* to) {
    for (FbxTopoHalfEdge* h = mData->GetFirstHalfEdge(); h; h = h->listNext)
        if (h->origin == from) h->origin = to;
}

FbxTopoVertex* FbxTopoMesh::SplitEdge(FbxTopoHalfEdge* h, const FbxGeomPoint3d& p) {
    if (!mData || !h || !h->next || !h->face) return nullptr;
    Records records(mData);
    // Each side of the edge gains one half-edge, so a boundary edge needs one and an inner edge
    // two.
    if (!records.Take(1, h->twin ? 2 : 1, 0)) return nullptr;
    return SplitEdge(records, h, p);
}

// With h = A → B and t = B → A, h shrinks to A → v and t to B → v, while the new halves run v → B
// and v → A. The caller must have taken the blocks already.
FbxTopoVertex* FbxTopoMesh::SplitEdge(Records& records, FbxTopoHalfEdge* h, const FbxGeomPoint3d& p) {
    FbxTopoHalfEdge* t = h->twin;
    FbxTopoVertex* v = records.NewVertex(p);
    auto insertAfter = [&](FbxTopoHalfEdge* e) {
        FbxTopoHalfEdge* n = records.NewHalfEdge();
        n->origin = v;
        // The link to the old successor comes first; after chaining e to n, e->next would be n
        // itself.
        FbxTopoChain(n, e->next);
        FbxTopoChain(e, n);
        n->face = e->face;
        return n;
    };
    FbxTopoHalfEdge* afterH = insertAfter(h);
    if (t) {
        FbxTopoHalfEdge* afterT = insertAfter(t);
        // The pairs cross over: A → v belongs with v → A, and B → v with v → B.
        FbxTopoPairTwins(h, afterT);
        FbxTopoPairTwins(t, afterH);
    }
    // InsertPolyline relies on this being the piece v → B: it reads the reference spoke to find
    // the part to split next.
    v->edge = afterH;
    return v;
}

FbxTopoFace* FbxTopoMesh::SplitFaceAtHalfEdges(FbxTopoHalfEdge* p, FbxTopoHalfEdge* q) {
    // Neighbouring half-edges are refused because the new edge would run beside an existing side
    // and close a ring of two.
    if (!mData || !p || !q || p == q || !p->face || p->face != q->face || p->next == q || q->next == p)
        return nullptr;
    Records records(mData);
    if (!records.Take(0, 2, 1)) return nullptr;
    return SplitRing(records, p, q, false)->twin->face;
}

FbxTopoFace* FbxTopoMesh::RemoveVertex(FbxTopoVertex* v) {
    if (!mData || !v || !v->edge) return nullptr;
    FbxTopoHalfEdge* spokes[3] = {};
    int count = 0;
    bool fullTurn = true;
    // Stops at the fourth spoke. A backward step means the walk met a boundary, so the fan is open
    // and v is not an inner vertex.
    for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next()) {
        if (!ring.IsForward()) fullTurn = false;
        if (count < 3) spokes[count] = ring.Current();
        if (++count > 3) return nullptr;
    }
    // Spokes outside the walked fan would go on naming v after its record is gone.
    if ((count == 1 || count == 3) && CountOrigins(v) != count) return nullptr;  // a second fan
    if (count == 1) {
        if (!spokes[0]->face) return nullptr;
        RemoveFace(spokes[0]->face);
        mData->RemoveVertexRecord(v);
        return nullptr;
    }
    if (count != 3 || !fullTurn) return nullptr;
    FbxTopoVertex* ends[3];
    FbxTopoFace* faces[3];
    FbxTopoHalfEdge* outside[3];
    // In forward order the far side of triangle i runs from ends[i] to ends[i + 1], the last one
    // back to ends[0]. Its outer twin is read here because the half-edges go with their faces.
    for (int i = 0; i < 3; ++i) {
        if (!spokes[i]->twin || !spokes[i]->face || FbxTopoFace::EdgeCount(spokes[i]->face) != 3) return nullptr;
        ends[i] = spokes[i]->End();
        faces[i] = spokes[i]->face;
        outside[i] = spokes[i]->next->twin;  // across the side facing v
    }
    if (faces[0] == faces[1] || faces[1] == faces[2] || faces[0] == faces[2] || ends[0] == ends[1] ||
        ends[1] == ends[2] || ends[0] == ends[2] || ends[0] == v || ends[1] == v || ends[2] == v)
        return nullptr;
    Records records(mData);
    if (!records.Take(0, 3, 1)) return nullptr;
    for (FbxTopoFace* f : faces) RemoveFace(f);
    FbxTopoFace* merged = AddPolygon(records, ends, 3);
    FbxTopoHalfEdge* h = merged->edge;
    // The merged face starts at ends[0], so its i-th half-edge lies along outside[i]. This pairs
    // the sides that AddPolygon left without a twin, and leaves alone those that already have one.
    for (int i = 0; i < 3; ++i, h = h->next)
        if (!h->twin && outside[i] && !outside[i]->twin) FbxTopoPairTwins(h, outside[i]);
    mData->RemoveVertexRecord(v);
    return merged;
}

// Straightens W → v → X into W → X by letting s run on to q's successor. Both removed half-edges
// start at v, so no other vertex loses its reference spoke.
bool FbxTopoMesh::DissolveVertex(FbxTopoVertex* v) {
    if (!mData || !v || !v->edge) return false;
    FbxTopoHalfEdge* q = v->edge;  // v → X
    FbxTopoHalfEdge* s = q->previous;  // W → v
    const int degree = FbxTopoVertexDegree(v);
    // A face loses one corner here: four sides become three, but three would become two.
    if (!q->face || FbxTopoFace::EdgeCount(q->face) <= 3 || CountOrigins(v) != degree) return false;
    // With one spoke s has no twin either, since that twin would be a second spoke of v.
    if (degree == 1 && !q->twin) {
        FbxTopoChain(s, q->next);
        if (q->face->edge == q) q->face->edge = s;
        mData->RemoveHalfEdgeRecord(q);
        mData->RemoveVertexRecord(v);
        return true;
    }
    if (degree != 2 || !q->twin) return false;
    FbxTopoHalfEdge* qt = q->twin;  // X → v
    FbxTopoHalfEdge* u = qt->next;  // v → W
    if (u->origin != v || s->twin != u || !qt->face || qt->face == q->face ||
        FbxTopoFace::EdgeCount(qt->face) <= 3)
        return false;
    FbxTopoChain(s, q->next);
    FbxTopoChain(qt, u->next);
    // s now runs W → X and qt X → W. Pairing them also clears the links that q and u held, before
    // those two are removed.
    FbxTopoPairTwins(s, qt);
    if (q->face->edge == q) q->face->edge = s;
    if (qt->face->edge == u) qt->face->edge = qt;
    mData->RemoveHalfEdgeRecord(q);
    mData->RemoveHalfEdgeRecord(u);
    mData->RemoveVertexRecord(v);
    return true;
}

// With h = w → m and k = m → u, folding u into w lays edge u–m onto w–m. The two outer half-edges,
// m → w and what was u → m, then become twins.
FbxTopoVertex* FbxTopoMesh::CollapseFace(const FbxTopoFaceCollapse& collapse) {
    FbxTopoVertex* u = collapse.vertex;
    FbxTopoHalfEdge* h = collapse.h;
    FbxTopoHalfEdge* k = collapse.k;
    FbxTopoFace* f = collapse.face;
    if (!mData || !u || !h || !k || !f || h->face != f || k->face != f || h->next != k || k->End() != u) return nullptr;
    FbxTopoVertex* w = h->origin;
    if (w == u) return nullptr;
    // Both twins are read before RemoveFace, which takes h and k away.
    FbxTopoHalfEdge* kTwin = k->twin;
    FbxTopoHalfEdge* hTwin = h->twin;
    if (!kTwin) {
        // Without k's twin nothing re-points u's other spokes: u must have none.
        int inFace = 0;
        for (FbxTopoHalfEdge* e = f->edge;; e = e->next) {
            inFace += e->origin == u;
            if (e->next == f->edge) break;
        }
        if (CountOrigins(u) != inFace) return nullptr;
    }
    RemoveFace(f);
    if (kTwin) {
        Repoint(u, w);
        // Repoint has just made kTwin start at w, so it can serve as the reference spoke. If h had
        // no twin, the pairing below leaves kTwin on the boundary.
        w->edge = kTwin;
        FbxTopoPairTwins(kTwin, hTwin);
    }
    mData->RemoveVertexRecord(u);
    return w;
}

FbxTopoVertex* FbxTopoMesh::AttachTriangleOnEdge(FbxTopoFace* f, FbxTopoHalfEdge* h, const FbxGeomPoint3d& p) {
    if (!mData || !f || !h || h->face != f || !h->next) return nullptr;
    Records records(mData);
    if (!records.Take(1, 4, 1)) return nullptr;
    return AttachTriangleOnEdge(records, f, h, p);
}

// h keeps its twin and only changes face, so the neighbour across it now borders the new triangle
// instead of f.
FbxTopoVertex* FbxTopoMesh::AttachTriangleOnEdge(Records& records, FbxTopoFace* f, FbxTopoHalfEdge* h,
                                                 const FbxGeomPoint3d& p) {
    FbxTopoVertex* a = h->origin;
    FbxTopoVertex* b = h->End();
    FbxTopoHalfEdge* before = h->previous;
    FbxTopoHalfEdge* after = h->next;
    FbxTopoVertex* m = records.NewVertex(p);
    FbxTopoHalfEdge* am = records.NewHalfEdge();
    FbxTopoHalfEdge* mb = records.NewHalfEdge();
    FbxTopoFace* triangle = records.NewFace();
    FbxTopoHalfEdge* bm = records.NewHalfEdge();
    FbxTopoHalfEdge* ma = records.NewHalfEdge();
    am->origin = a;
    mb->origin = m;
    bm->origin = b;
    ma->origin = m;
    FbxTopoChain(before, am);
    FbxTopoChain(am, mb);
    FbxTopoChain(mb, after);
    am->face = mb->face = f;
    FbxTopoCloseTriangle(h, bm, ma, triangle);
    FbxTopoPairTwins(am, ma);
    FbxTopoPairTwins(mb, bm);
    a->edge = h;
    b->edge = after;
    // h may have been f's reference half-edge and has left f; `after` is still in its ring.
    f->edge = after;
    m->edge = mb;
    return m;
}

FbxTopoFace* FbxTopoMesh::InsertPolyline(FbxTopoFace* f, FbxTopoVertex* a, FbxTopoVertex* b,
                                         const FbxGeomPoint3d* points, int count) {
    // The bound keeps 2 * count + 2 within int: the largest count, 1073741821, gives 2147483644.
    if (!mData || !f || !a || !b || a == b || !points || count < 1 || count > (INT32_MAX - 4) / 2) return nullptr;
    FbxTopoHalfEdge* forward = FindHalfEdge(f, a, b);
    FbxTopoHalfEdge* backward = forward ? nullptr : FindHalfEdge(f, b, a);
    FbxTopoHalfEdge* s = nullptr;
    FbxTopoHalfEdge* t = nullptr;
    if (!forward && !backward) {
        s = FbxTopoFace::FindHalfEdgeFrom(f, a);
        t = FbxTopoFace::FindHalfEdgeFrom(f, b);
        if (!s || !t || s->next == t || t->next == s) return nullptr;
    }
    Records records(mData);
    // Two half-edges per point and two for the first side or the diagonal.
    if (!records.Take(count, 2 * count + 2, 1)) return nullptr;
    FbxTopoHalfEdge* last;
    if (forward) {
        last = AttachTriangleOnEdge(records, f, forward, points[0])->edge;
        for (int i = 1; i < count; ++i) last = SplitEdge(records, last, points[i])->edge;
    } else if (backward) {
        // The side runs b → a, so the points go in from last to first; the chain still reads in
        // array order from a to b.
        last = AttachTriangleOnEdge(records, f, backward, points[count - 1])->edge;
        for (int i = count - 2; i >= 0; --i) last = SplitEdge(records, last, points[i])->edge;
    } else {
        last = SplitRing(records, s, t, true);
        for (int i = 0; i < count; ++i) last = SplitEdge(records, last, points[i])->edge;
    }
    return last->twin ? last->twin->face : nullptr;
}

FbxTopoVertex* FbxTopoMesh::CutVertex(FbxTopoHalfEdge* h, FbxTopoHalfEdge* k) {
    // If h's twin were k, the new vertex's fan would begin with the very half-edge the old vertex
    // keeps.
    if (!mData || !h || !k || h == k || !h->twin || h->twin == k || h->End() != k->origin) return nullptr;
    Records records(mData);
    if (!records.Take(1, 0, 0)) return nullptr;
    FbxTopoVertex* v = k->origin;
    FbxTopoHalfEdge* fanStart = h->twin;
    h->twin = fanStart->twin = nullptr;
    if (k->twin) k->twin->twin = nullptr;
    k->twin = nullptr;
    FbxTopoVertex* copy = records.NewVertex(v->Position());
    // The cuts end the forward turn from h's former twin before it comes round to k.
    for (FbxTopoHalfEdge* spoke = fanStart; spoke;) {
        spoke->origin = copy;
        FbxTopoHalfEdge* turned = spoke->previous ? spoke->previous->twin : nullptr;
        spoke = turned == fanStart ? nullptr : turned;
    }
    copy->edge = fanStart;
    // The old reference spoke may have gone over to the copy.
    v->edge = k;
    return copy;
}

// Cuts first and then tests: an inner vertex with four spokes still has one connected fan after a
// single cut, so it is refused, while a fan with another gap falls in two.
FbxTopoVertex* FbxTopoMesh::CutAtHalfEdge(FbxTopoVertex* v, FbxTopoHalfEdge* h) {
    if (!mData || !v || !h || h->origin != v || !h->twin || !h->twin->next) return nullptr;
    Records records(mData);
    if (!records.Take(1, 0, 0)) return nullptr;
    FbxTopoHalfEdge* t = h->twin;
    FbxTopoHalfEdge* start = t->next;
    h->twin = t->twin = nullptr;
    bool reachesH = false;
    for (FbxTopoVertexRing ring(v, start); ring.Current(); ring.Next()) reachesH = reachesH || ring.Current() == h;
    if (reachesH) {
        // The fan does not fall apart at h: there is nothing to cut.
        FbxTopoPairTwins(h, t);
        return nullptr;
    }
    FbxTopoVertex* copy = records.NewVertex(v->Position());
    SetFanOrigin(start, copy);
    copy->edge = start;
    v->edge = h;
    return copy;
}

// Two triangles sharing just this edge come apart completely: both endpoints are duplicated and
// four vertices become six.
bool FbxTopoMesh::CutEdge(FbxTopoHalfEdge* h) {
    if (!mData || !h || !h->twin || !h->next || !h->twin->next || h->origin == h->End()) return false;
    Records records(mData);
    if (!records.Take(2, 0, 0)) return false;
    FbxTopoHalfEdge* t = h->twin;
    FbxTopoVertex* a = h->origin;
    FbxTopoVertex* b = t->origin;
    h->twin = t->twin = nullptr;
    // An endpoint is duplicated only where its fan now falls apart; an inner
    // endpoint keeps one fan around the slit.
    auto reaches = [](FbxTopoHalfEdge* start, const FbxTopoHalfEdge* target) {
        for (FbxTopoVertexRing ring(start->origin, start); ring.Current(); ring.Next())
            if (ring.Current() == target) return true;
        return false;
    };
    // t->next leaves a and t leaves b, both on the twin's side. Reaching h's side from there means
    // the fan still holds together.
    const bool splitA = !reaches(t->next, h);
    const bool splitB = !reaches(t, h->next);
    if (splitA) {
        FbxTopoVertex* copy = records.NewVertex(a->Position());
        SetFanOrigin(t->next, copy);
        copy->edge = t->next;
        a->edge = h;
    }
    if (splitB) {
        FbxTopoVertex* copy = records.NewVertex(b->Position());
        SetFanOrigin(t, copy);
        copy->edge = t;
        b->edge = h->next;
    }
    return true;
}

// p's endpoints survive with their positions. Sewing two loose triangles along one side brings six
// vertices down to four.
bool FbxTopoMesh::SewEdges(FbxTopoHalfEdge* p, FbxTopoHalfEdge* q) {
    if (!mData || !p || !q || p == q || p->twin || q->twin || !p->next || !q->next) return false;
    FbxTopoVertex* a = p->origin;
    FbxTopoVertex* b = p->End();
    FbxTopoVertex* qa = q->End();  // meets a
    FbxTopoVertex* qb = q->origin;  // meets b
    // A vertex of q merged away must not be one of p's.
    if (qa == qb || qa == b || qb == a) return false;
    // Origins move before the records go, so no half-edge is left naming a removed vertex.
    if (qa != a) Repoint(qa, a);
    if (qb != b) Repoint(qb, b);
    FbxTopoPairTwins(p, q);
    if (qa != a) mData->RemoveVertexRecord(qa);
    if (qb != b) mData->RemoveVertexRecord(qb);
    return true;
}

}  // namespace orvan
