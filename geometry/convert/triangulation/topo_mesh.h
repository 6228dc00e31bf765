#pragma once

#include <cstdint>

#include "core/typed_array.h"
#include "geometry/convert/kernel/geom_vector.h"

namespace orvan {

class FbxBlockPool;
struct FbxTopoFace;
struct FbxTopoHalfEdge;

/// A vertex of the half-edge mesh: its position, one outgoing half-edge (the
/// reference spoke, null for an isolated vertex) and its neighbours in the
/// mesh's vertex list. Records live in the mesh's pools; never copy one out.
struct FbxTopoVertex {
    double x, y, z;
    FbxTopoHalfEdge* edge;
    FbxTopoVertex* next;
    FbxTopoVertex* previous;

    FbxGeomPoint3d Position() const { return {x, y, z}; }

    /// Whether a spoke of `v` has no twin.
    static bool HasBoundarySpoke(const FbxTopoVertex* v);
    /// The face of the first spoke of `v` whose ring has a half-edge starting
    /// at `w`, or null.
    static FbxTopoFace* FindFaceWithVertex(const FbxTopoVertex* v, const FbxTopoVertex* w);
    /// The last outgoing spoke without twin and the last incoming half-edge
    /// without twin met on the ring walk of `v`; null where there is none.
    static void FindBoundarySpokes(const FbxTopoVertex* v, FbxTopoHalfEdge*& outgoing, FbxTopoHalfEdge*& incoming);
    /// Makes `v` the origin of every spoke of its ring.
    static void RepointSpokes(FbxTopoVertex* v);
    /// When `h` is its origin's reference spoke, the origin takes the next
    /// spoke of its ring other than `h` (null when there is none).
    static void RefreshEdge(FbxTopoHalfEdge* h);
};

/// A directed edge: it starts at `origin` and ends at the origin of `next`.
/// `next` and `previous` go around its face; `twin` runs the other way along
/// the same edge (null on a boundary); `listNext`, `listPrevious` are its
/// neighbours in the mesh's half-edge list.
struct FbxTopoHalfEdge {
    FbxTopoVertex* origin;
    FbxTopoHalfEdge* next;
    FbxTopoHalfEdge* previous;
    FbxTopoHalfEdge* twin;
    FbxTopoFace* face;
    FbxTopoHalfEdge* listNext;
    FbxTopoHalfEdge* listPrevious;

    FbxTopoVertex* End() const { return next ? next->origin : nullptr; }

    /// Null when `k` is `h` or its twin; else `h`'s origin when it is an
    /// endpoint of `k`, else `h`'s end when it is one, else null.
    static FbxTopoVertex* SharedVertex(const FbxTopoHalfEdge* h, const FbxTopoHalfEdge* k);
    /// Whether `v` is `h`'s origin or end.
    static bool HasEndpoint(const FbxTopoHalfEdge* h, const FbxTopoVertex* v);
};

/// A face: its reference half-edge (where walks of the face start) and its
/// neighbours in the mesh's face list. Faces keep the winding they were made with.
struct FbxTopoFace {
    FbxTopoHalfEdge* edge;
    FbxTopoFace* next;
    FbxTopoFace* previous;

    /// The first half-edge of the ring, from the reference one, starting at `v`; or null.
    static FbxTopoHalfEdge* FindHalfEdgeFrom(const FbxTopoFace* f, const FbxTopoVertex* v);
    /// Half-edges in the ring; 0 for null.
    static int EdgeCount(const FbxTopoFace* f);
    /// The half-edge of `f` whose twin lies in `g`, or null.
    static FbxTopoHalfEdge* FindEdgeToFace(const FbxTopoFace* f, const FbxTopoFace* g);
    /// The mean of the corners in ring order from the reference half-edge.
    static FbxGeomPoint3d Centroid(const FbxTopoFace* f);
};

/// Walk over the outgoing half-edges (spokes) of a vertex. Forward it turns
/// from the reference spoke to the previous half-edge's twin, counter-clockwise
/// for counter-clockwise faces; meeting a boundary, it goes back to the
/// reference spoke and turns the other way. Every spoke of the vertex's fan is
/// visited once.
class FbxTopoVertexRing {
public:
    explicit FbxTopoVertexRing(const FbxTopoVertex* v);
    /// A walk that starts on the first spoke without twin of `v`, from which
    /// the forward turn alone covers the fan; a plain walk when there is none.
    static FbxTopoVertexRing StartAtBoundary(const FbxTopoVertex* v);

    /// The spoke the walk is on; null once the walk is over.
    FbxTopoHalfEdge* Current() const { return mCurrent; }
    bool IsForward() const { return mForward; }
    void Next();

private:
    friend class FbxTopoMesh;
    FbxTopoVertexRing(const FbxTopoVertex* v, FbxTopoHalfEdge* start);

    const FbxTopoVertex* mVertex;
    FbxTopoHalfEdge* mCurrent;
    FbxTopoHalfEdge* mStart;
    bool mForward;
};

/// Number of spokes the ring walk of `v` visits.
int FbxTopoVertexDegree(const FbxTopoVertex* v);
/// Element type of pointer arrays (no callbacks, pointer-sized elements).
extern const FbxTypedArrayType kFbxTopoPointerArrayType;
/// Clears `list` (an array of kFbxTopoPointerArrayType) and appends the
/// spokes of `v` in ring order; false when the array cannot grow.
[[nodiscard]] bool FbxTopoCollectSpokes(const FbxTopoVertex* v, FbxTypedArray& list);

/// The mesh's storage: three block pools and the three creation-ordered
/// record lists with their counts. Made and freed through Create, CreateCopy
/// and Destroy only.
class FbxTopoMeshData {
public:
    /// An empty mesh, or null when its memory cannot be had.
    [[nodiscard]] static FbxTopoMeshData* Create();
    /// A deep copy with the same list orders and links, or null.
    [[nodiscard]] static FbxTopoMeshData* CreateCopy(const FbxTopoMeshData& source);
    /// Gives every record back at once with the pools; null is ignored.
    static void Destroy(FbxTopoMeshData* data);

    int GetVertexCount() const { return mVertexCount; }
    int GetFaceCount() const { return mFaceCount; }
    int GetHalfEdgeCount() const { return mHalfEdgeCount; }
    FbxTopoVertex* GetFirstVertex() const { return mFirstVertex; }
    FbxTopoFace* GetFirstFace() const { return mFirstFace; }
    FbxTopoHalfEdge* GetFirstHalfEdge() const { return mFirstHalfEdge; }
    FbxTopoVertex* GetLastVertex() const { return mLastVertex; }
    FbxTopoFace* GetLastFace() const { return mLastFace; }
    FbxTopoHalfEdge* GetLastHalfEdge() const { return mLastHalfEdge; }
    FbxBlockPool* GetVertexPool() const { return mVertexPool; }
    FbxBlockPool* GetHalfEdgePool() const { return mHalfEdgePool; }
    FbxBlockPool* GetFacePool() const { return mFacePool; }

private:
    friend class FbxTopoMesh;

    FbxTopoMeshData() = default;
    ~FbxTopoMeshData();

    void LinkVertex(FbxTopoVertex* v, const FbxGeomPoint3d& p);
    void LinkHalfEdge(FbxTopoHalfEdge* h);
    void LinkFace(FbxTopoFace* f);
    void RemoveVertexRecord(FbxTopoVertex* v);
    void RemoveHalfEdgeRecord(FbxTopoHalfEdge* h);
    void RemoveFaceRecord(FbxTopoFace* f);

    FbxBlockPool* mVertexPool = nullptr;
    FbxBlockPool* mHalfEdgePool = nullptr;
    FbxBlockPool* mFacePool = nullptr;
    FbxTopoVertex* mFirstVertex = nullptr;
    FbxTopoVertex* mLastVertex = nullptr;
    FbxTopoFace* mFirstFace = nullptr;
    FbxTopoFace* mLastFace = nullptr;
    FbxTopoHalfEdge* mFirstHalfEdge = nullptr;
    FbxTopoHalfEdge* mLastHalfEdge = nullptr;
    int32_t mVertexCount = 0;
    int32_t mFaceCount = 0;
    int32_t mHalfEdgeCount = 0;
};

/// What FbxTopoMesh::CollapseFace folds away: face `face` with its half-edges
/// `h` (from w) and `k` = h's next, which ends at `vertex`.
struct FbxTopoFaceCollapse {
    FbxTopoVertex* vertex;
    FbxTopoHalfEdge* h;
    FbxTopoHalfEdge* k;
    FbxTopoFace* face;
};

/// The half-edge mesh the polygon triangulator works in. The handle owns its
/// data; a handle whose data could not be allocated (IsValid false) refuses
/// every edit. Every edit takes all the records it needs before it changes a
/// link, so an edit that answers null or false (records missing, null or
/// foreign-shaped arguments, preconditions unmet) has left the mesh as it was.
/// Vertices, half-edges and faces passed in must belong to this mesh.
class FbxTopoMesh {
public:
    FbxTopoMesh();
    /// A deep copy; invalid when the copy could not be made whole.
    FbxTopoMesh(const FbxTopoMesh& other);
    /// Deep copy first, then the old data goes; unchanged when the copy fails
    /// (Assign says so).
    FbxTopoMesh& operator=(const FbxTopoMesh& other);
    ~FbxTopoMesh();

    [[nodiscard]] bool Assign(const FbxTopoMesh& other);
    bool IsValid() const { return mData != nullptr; }
    FbxTopoMeshData* GetData() const { return mData; }

    int GetVertexCount() const { return mData ? mData->GetVertexCount() : 0; }
    int GetFaceCount() const { return mData ? mData->GetFaceCount() : 0; }
    int GetHalfEdgeCount() const { return mData ? mData->GetHalfEdgeCount() : 0; }
    FbxTopoVertex* GetFirstVertex() const { return mData ? mData->GetFirstVertex() : nullptr; }
    FbxTopoFace* GetFirstFace() const { return mData ? mData->GetFirstFace() : nullptr; }
    FbxTopoHalfEdge* GetFirstHalfEdge() const { return mData ? mData->GetFirstHalfEdge() : nullptr; }

    /// A new isolated vertex at `p`.
    [[nodiscard]] FbxTopoVertex* AddVertex(const FbxGeomPoint3d& p);
    /// A new face V0 → V1 → V2 with three new half-edges; each takes as twin
    /// the spoke of its end vertex that comes back to its origin (a spoke
    /// already twinned elsewhere leaves its former partner without twin).
    /// Null for null or repeated vertices.
    [[nodiscard]] FbxTopoFace* AddTriangle(FbxTopoVertex* v0, FbxTopoVertex* v1, FbxTopoVertex* v2);
    [[nodiscard]] FbxTopoFace* AddQuad(FbxTopoVertex* v0, FbxTopoVertex* v1, FbxTopoVertex* v2, FbxTopoVertex* v3);
    /// A face of `count` (at least 3) corners in array order; consecutive
    /// corners must differ. The face's reference half-edge leaves corner 0.
    [[nodiscard]] FbxTopoFace* AddPolygon(FbxTopoVertex* const* vertices, int count);
    /// Splits `f` into a fan of triangles around a new vertex at `p`; `f`
    /// keeps the triangle on its former reference half-edge.
    [[nodiscard]] FbxTopoVertex* InsertVertexInFace(FbxTopoFace* f, const FbxGeomPoint3d& p);
    /// Joins corners `a` and `b` of `f` (not neighbours in its ring) by a new
    /// edge. `f` keeps the part from b around to a with the new half-edge
    /// a → b, which is returned; a new face takes the other part.
    [[nodiscard]] FbxTopoHalfEdge* SplitFace(FbxTopoFace* f, FbxTopoVertex* a, FbxTopoVertex* b);
    /// Turns the diagonal `e` of the two triangles beside it; false when `e`
    /// has no twin, a side is not a triangle or the other diagonal exists.
    [[nodiscard]] bool FlipEdge(FbxTopoHalfEdge* e);
    /// Merges the face of `e`'s twin into `e`'s face; false on a boundary or
    /// when both sides are the same face.
    [[nodiscard]] bool DeleteEdge(FbxTopoHalfEdge* e);
    /// Removes `f` and its half-edges; the vertices stay, perhaps isolated.
    [[nodiscard]] bool DeleteFace(FbxTopoFace* f);
    /// The first spoke of `a` that ends at `b`, or null.
    FbxTopoHalfEdge* FindEdge(const FbxTopoVertex* a, const FbxTopoVertex* b) const;

    /// A new vertex at `p` inside the edge of `h` (and of its twin); the faces
    /// gain a corner.
    [[nodiscard]] FbxTopoVertex* SplitEdge(FbxTopoHalfEdge* h, const FbxGeomPoint3d& p);
    /// Splits the face of `p` and `q` by a new edge from q's origin to p's
    /// origin; `q`'s face keeps q's side, the new face returned takes p's.
    [[nodiscard]] FbxTopoFace* SplitFaceAtHalfEdges(FbxTopoHalfEdge* p, FbxTopoHalfEdge* q);
    /// Removes a vertex with one spoke (with its face; answers null) or an
    /// inner vertex of three triangles (which become one, returned). Other
    /// vertices, and vertices with spokes in a second fan, are refused (null,
    /// nothing removed). The vertex-removing edits scan the half-edge list.
    [[nodiscard]] FbxTopoFace* RemoveVertex(FbxTopoVertex* v);
    /// Removes a vertex that sits inside an edge (two spokes, or one spoke
    /// without twin) when neither face beside it is a triangle.
    [[nodiscard]] bool DissolveVertex(FbxTopoVertex* v);
    /// Deletes the face and folds its vertex into h's origin, which is
    /// returned: every half-edge from the vertex then starts at h's origin,
    /// and k's former twin is sewn to h's. Without k's twin the vertex must
    /// have no half-edge outside the face.
    [[nodiscard]] FbxTopoVertex* CollapseFace(const FbxTopoFaceCollapse& collapse);
    /// A new vertex M at `p` on the far side of `h` = A → B in `f`: `f` runs
    /// A → M → B, and `h` moves to a new triangle A → B → M.
    [[nodiscard]] FbxTopoVertex* AttachTriangleOnEdge(FbxTopoFace* f, FbxTopoHalfEdge* h, const FbxGeomPoint3d& p);
    /// Puts `count` (at least 1) new vertices as a chain from `a` to `b` inside
    /// `f` and answers the face on the far side of the chain's last half-edge.
    [[nodiscard]] FbxTopoFace* InsertPolyline(FbxTopoFace* f, FbxTopoVertex* a, FbxTopoVertex* b,
                                              const FbxGeomPoint3d* points, int count);
    /// Cuts the fan of k's origin at `h` (which ends there) and `k`: a new
    /// vertex takes the fan from h's twin on; the old one keeps `k`.
    [[nodiscard]] FbxTopoVertex* CutVertex(FbxTopoHalfEdge* h, FbxTopoHalfEdge* k);
    /// Detaches `h` (a spoke of `v`) from its twin; a new vertex takes the
    /// part of the fan from the twin's next on. Refused when that part would
    /// come round to `h`.
    [[nodiscard]] FbxTopoVertex* CutAtHalfEdge(FbxTopoVertex* v, FbxTopoHalfEdge* h);
    /// Detaches `h` from its twin; an endpoint whose fan falls apart there is
    /// duplicated for the twin's side.
    [[nodiscard]] bool CutEdge(FbxTopoHalfEdge* h);
    /// Makes the boundary half-edges `p` and `q` (running the other way)
    /// twins; q's endpoints that differ from p's are merged into p's.
    [[nodiscard]] bool SewEdges(FbxTopoHalfEdge* p, FbxTopoHalfEdge* q);

    /// True for no faces; false as soon as a face has other than three half-edges.
    bool IsAllTriangles() const;
    bool ContainsVertex(const FbxTopoVertex* v) const;

private:
    class Records;
    friend class FbxTopoMeshData;

    FbxTopoVertex* InsertVertexInFace(Records& records, FbxTopoFace* f, const FbxGeomPoint3d& p);
    FbxTopoFace* AddPolygon(Records& records, FbxTopoVertex* const* vertices, int count);
    FbxTopoHalfEdge* SplitRing(Records& records, FbxTopoHalfEdge* s, FbxTopoHalfEdge* t, bool keepFirst);
    FbxTopoVertex* SplitEdge(Records& records, FbxTopoHalfEdge* h, const FbxGeomPoint3d& p);
    FbxTopoVertex* AttachTriangleOnEdge(Records& records, FbxTopoFace* f, FbxTopoHalfEdge* h,
                                        const FbxGeomPoint3d& p);
    void RemoveFace(FbxTopoFace* f);
    void SetFanOrigin(FbxTopoHalfEdge* start, FbxTopoVertex* origin);
    /// Half-edges of the whole mesh that start at `v`: a ring walk sees one
    /// fan only, so the edits that remove a vertex count them all first.
    int CountOrigins(const FbxTopoVertex* v) const;
    void Repoint(const FbxTopoVertex* from, FbxTopoVertex* to);

    FbxTopoMeshData* mData;
};

}  // namespace orvan
