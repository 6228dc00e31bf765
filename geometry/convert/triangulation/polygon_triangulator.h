#pragma once

#include <cstdint>

#include "core/fbx_array.h"
#include "core/rbtree.h"
#include "core/typed_array.h"
#include "geometry/convert/kernel/geom_box.h"
#include "geometry/convert/triangulation/topo_mesh.h"

namespace orvan {

/// Element types of the triangulator's arrays: 32-bit integers (index lists,
/// ring sizes, output triples), 2-D and 3-D points. Plain values, no callbacks.
extern const FbxTypedArrayType kFbxTriangulatorIntArrayType;
extern const FbxTypedArrayType kFbxTriangulatorPoint2dArrayType;
extern const FbxTypedArrayType kFbxTriangulatorPoint3dArrayType;

/// The order in which the triangulator inserts points: start, start + 1, ...
/// up to start + count − 1, then 0, 5, 10, ... below start, then the other
/// indices below start in ascending order, then −1 for ever. Built as
/// {s, n − s, −1, 0}, so s = 0 is the natural order and s = n puts every
/// fifth point first.
struct FbxTriangulationOrder {
    int32_t start;
    int32_t count;
    int32_t cursor;
    int32_t phase;

    static FbxTriangulationOrder Make(int s, int n) { return {s, n - s, -1, 0}; }
    int Next();
};

/// Where `p` lies against triangle t0, t1, t2 whose inside is the left of
/// each edge when `counterClockwise`, else the right: 1 inside or on the
/// boundary; 2, 3 or 4 strictly outside edge (t0, t1), (t1, t2) or (t2, t0),
/// the edge to cross; −1 for a degenerate triangle. Each side value is taken
/// from the lexicographically larger end of its edge, so the two faces of an
/// edge always disagree exactly.
int FbxClassifyPointInTriangle(const FbxGeomPoint2d& p, const FbxGeomPoint2d& t0, const FbxGeomPoint2d& t1,
                               const FbxGeomPoint2d& t2, bool counterClockwise);
/// 1 when `p` lies left of the line from `a` to `b`, 2 right, 0 on it.
int FbxPointSide(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b, const FbxGeomPoint2d& p);
/// Whether the diagonal A–B between triangles (A, B, C) and (B, A, D) must
/// flip: the angles at C and D add up to more than 180 degrees.
bool FbxNeedsFlip4(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b, const FbxGeomPoint2d& c,
                   const FbxGeomPoint2d& d);
/// Whether flipping `h` (A → B, third corners C in its face and D in its
/// twin's) would give a convex quadrilateral's other diagonal: C and D on
/// opposite sides of A–B, and A and B on opposite sides of C–D. False
/// without twin or triangles.
bool FbxFlipWouldBeConvex(const FbxTopoHalfEdge* h);
/// The (x, y) of the corners of a triangular face from its reference
/// half-edge; false for a face that is not a triangle.
bool FbxTopoTriangleCorners(const FbxTopoFace* face, FbxGeomPoint2d corners[3]);
/// The box of an array of 2-D points; empty for no points.
FbxGeomBox2d FbxBoundingBox2dOfPoints(const FbxTypedArray& points);
/// Sum of an array of 32-bit integers.
int64_t FbxSumInts(const FbxTypedArray& values);
/// The first position from `start` below `count` where `values` holds
/// `key`, or −1 (also for a null array).
int FbxFindInt(const int* values, int count, int key, int start = 0);
/// Triangles (entry 0, entry i − 1, entry i) for i = 2 ... count − 1 of an
/// integer array, into the cleared `output`; false for fewer than three
/// entries or when the output cannot grow.
[[nodiscard]] bool FbxFanTriangulate(const FbxTypedArray& entries, FbxTypedArray& output);

/// A constrained Delaunay triangulator of planar polygons. Points are
/// inserted one by one into an enclosing triangle, kept Delaunay by edge
/// flips; the rings' edges are then forced in, every triangle on the outer
/// side of a closed ring goes, and the triangles whose three corners are
/// input points are written out as index triples. Rings wound like the faces
/// are outer boundaries, rings wound the other way holes; rings that do not
/// close are constraints only. Reports by its result alone; a failed
/// allocation is a false result.
class FbxPolygonTriangulator {
public:
    FbxPolygonTriangulator();
    ~FbxPolygonTriangulator();
    FbxPolygonTriangulator(const FbxPolygonTriangulator&) = delete;
    FbxPolygonTriangulator& operator=(const FbxPolygonTriangulator&) = delete;

    /// Triangulates `points` (FbxGeomPoint2d) whose rings are the stretches
    /// of `indices` given by `ringSizes` (both 32-bit integers), with faces
    /// counter-clockwise when `counterClockwise`, inserting in the order
    /// FbxTriangulationOrder {s, n − s}. `output` is cleared and receives
    /// index triples wound like the faces. True with no triples for fewer
    /// than three distinct points or collinear ones; three points always give
    /// 0, 1, 2. False for an index outside the points, rings that run past
    /// the index list, s outside [0, n], a point that cannot be located, a
    /// constraint that cannot be forced, no triangle left, or no memory.
    [[nodiscard]] bool Triangulate(const FbxTypedArray& points, int s, const FbxTypedArray& indices,
                                   const FbxTypedArray& ringSizes, bool counterClockwise,
                                   FbxTypedArray& output);

    /// Constraint segments that could not be started in the last call.
    int GetSkippedSegmentCount() const { return mSkipped; }
    /// The working mesh of the last call (null before the first).
    const FbxTopoMesh* GetMesh() const { return mMesh; }

    // ---- Steps of Triangulate, usable on the working mesh between calls

    /// Fewer than three points, fewer than three distinct ones, or all
    /// within the distance tolerance of one line.
    bool IsDegenerate(const FbxTypedArray& points) const;
    /// Destroys the working mesh and starts an empty one; false when it
    /// cannot be had.
    [[nodiscard]] bool Reset();
    /// The enclosing triangle's corners for the current points.
    void ComputeSuperTriangle(const FbxTypedArray& points, FbxGeomPoint2d corners[3]) const;
    [[nodiscard]] bool BuildSuperTriangle(const FbxTypedArray& points);
    [[nodiscard]] bool InsertPoints(const FbxTypedArray& points, int s);
    /// The triangle holding `p`, walking from `start`; null when none does.
    FbxTopoFace* LocateFace(const FbxGeomPoint2d& p, FbxTopoFace* start) const;
    FbxTopoFace* LocateFaceExhaustive(const FbxGeomPoint2d& p) const;
    /// Flips `e` (opposite the new vertex `v`) and the edges behind it until
    /// the triangles around `v` are Delaunay; false when a flip is refused.
    [[nodiscard]] bool Legalize(FbxTopoHalfEdge* e, FbxTopoVertex* v);
    bool NeedsFlip(const FbxTopoHalfEdge* e) const;
    [[nodiscard]] bool InsertConstraints(const FbxTypedArray& indices, const FbxTypedArray& ringSizes);
    /// Forces the edge a → b; true also when it cannot be started (counted
    /// as skipped).
    [[nodiscard]] bool InsertSegment(FbxTopoVertex* a, FbxTopoVertex* b);
    static bool SegmentCrossesEdge(const FbxTopoHalfEdge* e, const FbxTopoVertex* a, const FbxTopoVertex* b);
    /// Splits face `f` on base half-edge `e` into triangles that are
    /// Delaunay towards the base; false when a piece does not close.
    [[nodiscard]] bool RetriangulateCavity(FbxTopoFace* f, FbxTopoHalfEdge* e);
    [[nodiscard]] bool RemoveOuterFaces(const FbxTypedArray& indices, const FbxTypedArray& ringSizes);
    /// Triples of the triangles whose corners are all input points; false
    /// when none was written (or the output cannot grow).
    [[nodiscard]] bool CollectTriangles(FbxTypedArray& output) const;
    /// The outgoing half-edges of `a` in ring order into the scratch list;
    /// empty when a face around `a` is not a triangle or `a` is on the
    /// boundary. False when the list cannot grow.
    [[nodiscard]] bool CollectVertexFan(const FbxTopoVertex* a);
    /// Puts into the face set the faces met turning around `e_in`'s end from
    /// its twin to `e_out`.
    [[nodiscard]] bool SweepFacesAroundCorner(FbxTopoHalfEdge* eIn, const FbxTopoHalfEdge* eOut);
    /// Splits the edge of `h` at `p` and joins the new vertex to the opposite
    /// corner of each face beside it; the new vertex, or null.
    FbxTopoVertex* InsertPointOnEdge(FbxTopoHalfEdge* h, const FbxGeomPoint2d& p);
    /// Whether `h` joins two entries that follow each other in the first
    /// ring holding both of its ends.
    bool IsConstraintEdge(const FbxTopoHalfEdge* h, const FbxTypedArray& indices,
                          const FbxTypedArray& ringSizes) const;
    /// Zeroes the face-set entries of every face around the listed vertices
    /// (an array of vertex pointers).
    void ClearFacesAroundVertices(const FbxTypedArray& vertices);

private:
    struct LegalizeFrame {
        FbxTopoHalfEdge* edge;
        bool secondHalf;
    };
    struct CavityPiece {
        FbxTopoFace* face;
        FbxTopoHalfEdge* base;
    };

    [[nodiscard]] bool AddMappedVertex(int index, FbxTopoVertex* v);
    /// The point index of a vertex, or −1.
    int IndexOf(const FbxTopoVertex* v) const;
    FbxTopoVertex* TableAt(int index) const;
    FbxTopoHalfEdge* ScratchAt(int index) const;
    [[nodiscard]] bool RetriangulatePiece(FbxTopoFace* f, FbxTopoHalfEdge* e, CavityPiece pieces[2],
                                          int& count);

    int32_t mPointCount;
    bool mCounterClockwise;
    int32_t mSkipped;
    FbxTopoMesh* mMesh;
    FbxRBTree mVertexMap;
    FbxTypedArray mVertexTable;
    FbxTypedArray mScratch;
    FbxRBTree mFaceSet;
    FbxArray<LegalizeFrame> mLegalizeStack;
    FbxArray<CavityPiece> mCavityStack;
};

/// Triangulates rings of 3-D points (FbxGeomPoint3d): projects them onto the
/// plane of the first ring, takes the faces' winding from that ring and runs
/// a triangulator of its own. False for fewer than three points, no rings or
/// bad indices in the first ring, a first ring without a usable normal, and
/// whatever Triangulate refuses.
[[nodiscard]] bool FbxTriangulatePolygon3D(const FbxTypedArray& points, const FbxTypedArray& indices,
                                           const FbxTypedArray& ringSizes, FbxTypedArray& output);

}  // namespace orvan
