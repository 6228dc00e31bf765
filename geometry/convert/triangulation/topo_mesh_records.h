#pragma once

#include "geometry/convert/triangulation/topo_mesh.h"

namespace orvan {

/// The blocks one edit needs, taken from the pools before the edit changes
/// anything and handed out in the order they were taken. Blocks not handed
/// out go back to their pools when the object goes, so a refused edit leaves
/// the record lists as they were.
class FbxTopoMesh::Records {
public:
    explicit Records(FbxTopoMeshData* data) : mData(data) {}
    ~Records();
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    /// Adds that many blocks of each kind; false when a pool cannot give them
    /// or a count would pass the 32-bit range.
    [[nodiscard]] bool Take(int vertices, int halfEdges, int faces);

    /// Taken blocks made records and appended to their lists.
    FbxTopoVertex* NewVertex(const FbxGeomPoint3d& p);
    FbxTopoHalfEdge* NewHalfEdge();
    FbxTopoFace* NewFace();

private:
    template <typename Record>
    struct Queue {
        Record* head = nullptr;
        Record* tail = nullptr;
        int count = 0;
    };

    FbxTopoMeshData* mData;
    Queue<FbxTopoVertex> mVertices;
    Queue<FbxTopoHalfEdge> mHalfEdges;
    Queue<FbxTopoFace> mFaces;
};

/// `from` followed by `to` in their face ring.
inline void FbxTopoChain(FbxTopoHalfEdge* from, FbxTopoHalfEdge* to) {
    from->next = to;
    to->previous = from;
}

/// A closed ring a → b → c of `face`, which it names from a.
inline void FbxTopoCloseTriangle(FbxTopoHalfEdge* a, FbxTopoHalfEdge* b, FbxTopoHalfEdge* c, FbxTopoFace* face) {
    FbxTopoChain(a, b);
    FbxTopoChain(b, c);
    FbxTopoChain(c, a);
    a->face = b->face = c->face = face;
    face->edge = a;
}

/// a and b twins of each other (a without twin when b is null). Twins stay
/// mutual: a former partner that named a or b is left without twin.
inline void FbxTopoPairTwins(FbxTopoHalfEdge* a, FbxTopoHalfEdge* b) {
    if (a->twin && a->twin != b && a->twin->twin == a) a->twin->twin = nullptr;
    a->twin = b;
    if (!b) return;
    if (b->twin && b->twin != a && b->twin->twin == b) b->twin->twin = nullptr;
    b->twin = a;
}

}  // namespace orvan
