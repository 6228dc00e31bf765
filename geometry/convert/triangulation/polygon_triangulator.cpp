/*
 * Turns indexed rings of 2-D or 3-D points into index triples by way of a half-edge mesh that is
 * rebuilt by each run that gets past validation. Control passes from an enclosing triangle through
 * point insertion, forced ring edges and removal of outer faces to the final collection, and the
 * order matters because each stage looks up what the one before it stored. Vertices are known both
 * by index, in a table, and by address, in a map, so rings can find vertices and finished faces
 * can be turned back into indices. The scratch list and the two work stacks are members refilled
 * by each user, so their contents last only until the next helper that fills them.
 */
#include "geometry/convert/triangulation/polygon_triangulator.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "core/alloc.h"
#include "geometry/convert/kernel/geom_line.h"
#include "geometry/convert/triangulation/address_map.h"

namespace orvan {

// The last field of these descriptors is the element size in bytes, which is what the checks in
// this code compare.
const FbxTypedArrayType kFbxTriangulatorIntArrayType = {nullptr, nullptr, nullptr, nullptr, nullptr, 4};
const FbxTypedArrayType kFbxTriangulatorPoint2dArrayType = {
    nullptr, nullptr, nullptr, nullptr, nullptr, static_cast<int32_t>(sizeof(FbxGeomPoint2d))};
const FbxTypedArrayType kFbxTriangulatorPoint3dArrayType = {
    nullptr, nullptr, nullptr, nullptr, nullptr, static_cast<int32_t>(sizeof(FbxGeomPoint3d))};

namespace {

// Initialiser handed to Resize, so that a table slot reads as null until its point has been
// inserted. The count test keeps a negative value from turning into a huge size_t.
void* TriangulatorZeroPointers(void* first, int count) {
    if (count > 0) std::memset(first, 0, static_cast<size_t>(count) * sizeof(void*));
    return first;
}

// Compares the size and not the identity of the type, so another descriptor with 4-byte elements
// passes as an integer list. An array without a type is refused.
bool HasElementSize(const FbxTypedArray& array, size_t size) {
    return array.GetType() && array.GetType()->size == static_cast<int32_t>(size);
}

const FbxGeomPoint2d* PointsOf(const FbxTypedArray& points) {
    return static_cast<const FbxGeomPoint2d*>(points.GetData());
}
const int32_t* IntsOf(const FbxTypedArray& values) {
    return static_cast<const int32_t*>(values.GetData());
}

FbxGeomPoint2d PositionOf(const FbxTopoVertex* v) {
    return {v->x, v->y};
}

// A strict order: two equal points are not less than each other in either direction.
bool LexicographicLess(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

/// The lexicographically larger of two points, from which both faces of an
/// edge measure their side values.
const FbxGeomPoint2d& SideBase(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b) {
    return LexicographicLess(a, b) ? b : a;
}

// Positive when p lies left of a → b. Swapping a and b negates b - a but keeps the same base
// point, so the two faces of an edge get exactly opposite values even after rounding. For a =
// (0,0), b = (2,0), p = (1,1) the base is b and the cross product of (2,0) and (-1,1) is 2.
double SideValue(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b, const FbxGeomPoint2d& p) {
    return FbxGeomCross(b - a, p - SideBase(a, b));
}

// The step through uint32_t keeps a negative value from being sign-extended into the upper half of
// a 64-bit word. A null from PushWord is taken as failure to grow.
bool PushInt(FbxTypedArray& array, int32_t value) {
    return array.PushWord(static_cast<uintptr_t>(static_cast<uint32_t>(value))) != nullptr;
}

/// Indices inside the points, rings inside the index list, element sizes
/// that match: the triangulator reads nothing else.
bool TriangulatorInputIsValid(const FbxTypedArray& points, int s, const FbxTypedArray& indices,
                              const FbxTypedArray& ringSizes, const FbxTypedArray& output) {
    if (!HasElementSize(points, sizeof(FbxGeomPoint2d)) || !HasElementSize(indices, 4) ||
        !HasElementSize(ringSizes, 4) || !HasElementSize(output, 4))
        return false;
    const int n = points.GetCount();
    // The vertex table takes three more slots than there are points, for the enclosing corners, so
    // n + 3 has to fit an int. s equal to n is allowed and means that no point comes before the
    // others by position.
    if (n > INT_MAX - 3 || s < 0 || s > n) return false;
    const int32_t* entries = IntsOf(indices);
    for (int i = 0; i < indices.GetCount(); ++i)
        if (entries[i] < 0 || entries[i] >= n) return false;
    const int32_t* sizes = IntsOf(ringSizes);
    // Summed in 64 bits so that large ring sizes cannot wrap. Once the total is known to fit the
    // index list, the later loops can keep their running offset in a plain int.
    int64_t total = 0;
    for (int r = 0; r < ringSizes.GetCount(); ++r) {
        if (sizes[r] < 0) return false;
        total += sizes[r];
    }
    // A shorter total is accepted; index entries past the last ring are then not used as
    // constraints.
    return total <= indices.GetCount();
}

}  // namespace

// --- Free helpers --------------------------------------------------------------

int FbxTriangulationOrder::Next() {
    // Each phase either returns an index or sets up the cursor for the next phase and loops. With
    // s = 7 and n = 9 the calls give 7, 8, then 0, 5, then 1, 2, 3, 4, 6, then -1, so each index
    // appears exactly once.
    for (;;) {
        switch (phase) {
            case 0:
                // Widened before adding, because the sum could pass the int range when the count
                // is near its maximum.
                if (static_cast<int64_t>(cursor) + 1 < count) return start + ++cursor;
                phase = 1;
                // Five below zero, so that the first addition in the next phase gives index 0.
                cursor = -5;
                break;
            case 1:
                if (static_cast<int64_t>(cursor) + 5 < start) return cursor += 5;
                phase = 2;
                cursor = -1;
                break;
            case 2: {
                // Multiples of five were handed out by the phase before and would otherwise be
                // inserted twice.
                int next = cursor + 1;
                while (next < start && next % 5 == 0) ++next;
                if (next < start) return cursor = next;
                phase = 3;
                break;
            }
            default:
                return -1;
        }
    }
}

int FbxClassifyPointInTriangle(const FbxGeomPoint2d& p, const FbxGeomPoint2d& t0, const FbxGeomPoint2d& t1,
                               const FbxGeomPoint2d& t2, bool counterClockwise) {
    // Folds both windings into one test: after the multiplication a positive value means the inner
    // side of the edge.
    const double sign = counterClockwise ? 1.0 : -1.0;
    const double s0 = sign * SideValue(t0, t1, p);
    // A zero is not outside, so a point on an edge stays in this triangle. The edges are tested in
    // order and the first one that has p outside decides the way to walk.
    if (s0 < 0.0) return 2;
    const double s1 = sign * SideValue(t1, t2, p);
    if (s1 < 0.0) return 3;
    const double s2 = sign * SideValue(t2, t0, p);
    if (s2 > 0.0) return 1;
    if (s2 < 0.0) return 4;
    // Here the third value is zero. One positive value among the others puts p on the third edge:
    // for (0,0), (4,0), (0,4) counter-clockwise and p = (0,2) the values are 8, 8, 0 and the
    // result is 1. Three zeros mean there is no area to be inside of.
    return s0 > 0.0 || s1 > 0.0 ? 1 : -1;
}

int FbxPointSide(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b, const FbxGeomPoint2d& p) {
    const double side = SideValue(a, b, p);
    return side > 0.0 ? 1 : (side < 0.0 ? 2 : 0);
}

// The dot products carry the signs of the cosines at C and D, which settles the case when both
// agree: two angles of at most 90 degrees cannot pass 180, two obtuse ones must. For a = (0,0), b
// = (2,0), c = (1,0.5), d = (1,-1) they are -0.75 and 0, and the sine test gives 2 * -0.75 + 1 * 0
// = -1.5, so the edge flips. The comparison is strict, so four points on one circle are left alone
// and cannot flip back and forth.
bool FbxNeedsFlip4(const FbxGeomPoint2d& a, const FbxGeomPoint2d& b, const FbxGeomPoint2d& c,
                   const FbxGeomPoint2d& d) {
    const double cosC = FbxGeomDot(b - c, a - c);
    const double cosD = FbxGeomDot(b - d, a - d);
    if (cosC >= 0.0 && cosD >= 0.0) return false;
    if (cosC < 0.0 && cosD < 0.0) return true;
    // sin(C)cos(D) + cos(C)sin(D) < 0: the angles at C and D pass 180 degrees.
    return FbxGeomCross(b - d, a - d) * cosC + FbxGeomCross(a - c, b - c) * cosD < 0.0;
}

bool FbxFlipWouldBeConvex(const FbxTopoHalfEdge* h) {
    if (!h || !h->twin || FbxTopoFace::EdgeCount(h->face) != 3 || FbxTopoFace::EdgeCount(h->twin->face) != 3)
        return false;
    const FbxGeomPoint2d a = PositionOf(h->origin);
    const FbxGeomPoint2d b = PositionOf(h->next->origin);
    const FbxGeomPoint2d c = PositionOf(h->next->next->origin);
    const FbxGeomPoint2d d = PositionOf(h->twin->next->next->origin);
    // Side 0 matches neither pairing, so a corner lying exactly on the other diagonal's line
    // counts as not convex.
    auto opposite = [](int s, int t) { return (s == 1 && t == 2) || (s == 2 && t == 1); };
    return opposite(FbxPointSide(a, b, c), FbxPointSide(a, b, d)) &&
           opposite(FbxPointSide(c, d, a), FbxPointSide(c, d, b));
}

bool FbxTopoTriangleCorners(const FbxTopoFace* face, FbxGeomPoint2d corners[3]) {
    if (FbxTopoFace::EdgeCount(face) != 3) return false;
    const FbxTopoHalfEdge* h = face->edge;
    // Follows next from the face's reference half-edge, so the corners come out in the face's own
    // winding.
    for (int i = 0; i < 3; ++i, h = h->next) corners[i] = PositionOf(h->origin);
    return true;
}

FbxGeomBox2d FbxBoundingBox2dOfPoints(const FbxTypedArray& points) {
    if (!HasElementSize(points, sizeof(FbxGeomPoint2d)) || points.GetCount() <= 0)
        return FbxGeomBox2d::Empty();
    const FbxGeomPoint2d* p = PointsOf(points);
    // Seeded with the first point, so the origin does not slip into the box.
    FbxGeomBox2d box = FbxGeomBox2d::FromPoint(p[0]);
    for (int i = 1; i < points.GetCount(); ++i) box.Grow(p[i]);
    return box;
}

int64_t FbxSumInts(const FbxTypedArray& values) {
    if (!HasElementSize(values, 4)) return 0;
    int64_t sum = 0;
    for (int i = 0; i < values.GetCount(); ++i) sum += IntsOf(values)[i];
    return sum;
}

// count is an absolute end position and not a length from start, which lets a caller search one
// ring as [offset, end). A negative start is treated as 0.
int FbxFindInt(const int* values, int count, int key, int start) {
    if (!values) return -1;
    for (int i = start < 0 ? 0 : start; i < count; ++i)
        if (values[i] == key) return i;
    return -1;
}

// Entries 7, 8, 9, 6 give 7 8 9 and 7 9 6. The output must be a different array from the entries,
// since it is cleared before they are read. If it cannot grow midway, the triples written so far
// remain.
bool FbxFanTriangulate(const FbxTypedArray& entries, FbxTypedArray& output) {
    if (!HasElementSize(entries, 4) || !HasElementSize(output, 4) || entries.GetCount() < 3) return false;
    output.Clear();
    const int32_t* e = IntsOf(entries);
    for (int i = 2; i < entries.GetCount(); ++i)
        if (!PushInt(output, e[0]) || !PushInt(output, e[i - 1]) || !PushInt(output, e[i])) return false;
    return true;
}

// --- The triangulator ------------------------------------------------------------

FbxPolygonTriangulator::FbxPolygonTriangulator()
    : mPointCount(0),
      mCounterClockwise(false),
      mSkipped(0),
      mMesh(nullptr),
      mVertexMap(&kFbxAddressMap),
      mVertexTable(0, &kFbxTopoPointerArrayType),
      mScratch(0, &kFbxTopoPointerArrayType),
      mFaceSet(&kFbxAddressMap) {}

// The mesh belongs to this object, so a pointer got from GetMesh, and the vertices and faces under
// it, end here.
FbxPolygonTriangulator::~FbxPolygonTriangulator() {
    FbxDestroyAndFree(mMesh);
}

bool FbxPolygonTriangulator::Triangulate(const FbxTypedArray& points, int s, const FbxTypedArray& indices,
                                         const FbxTypedArray& ringSizes, bool counterClockwise,
                                         FbxTypedArray& output) {
    // Both members are set before validation because the later steps read them instead of taking
    // parameters. ComputeSuperTriangle, the point location and the flip test all depend on the
    // winding stored here.
    mPointCount = points.GetCount();
    mCounterClockwise = counterClockwise;
    // Cleared ahead of the checks, so a false result leaves no triples from an earlier call.
    output.Clear();
    if (!TriangulatorInputIsValid(points, s, indices, ringSizes, output)) return false;
    // Three points need no enclosing triangle, so the table has just three slots and the one face
    // is built directly from them. The rings and the collinearity test are not consulted on this
    // path.
    if (mPointCount == 3) {
        if (!Reset() || !mVertexTable.Resize(3, &TriangulatorZeroPointers)) return false;
        FbxTopoVertex* corners[3];
        for (int i = 0; i < 3; ++i) {
            corners[i] = mMesh->AddVertex(FbxGeomLift(PointsOf(points)[i]));
            if (!corners[i] || !AddMappedVertex(i, corners[i])) return false;
        }
        if (!mMesh->AddTriangle(corners[0], corners[1], corners[2])) return false;
        return CollectTriangles(output);
    }
    // Has to come before the enclosing triangle is built: if the points coincide, their box has no
    // extent and that triangle would collapse to one spot.
    if (IsDegenerate(points)) return true;
    // Short-circuiting keeps the order strict. Constraints look up vertices that InsertPoints has
    // put in the table, and the removal of outer faces finds its way by ring edges that must
    // already be in the mesh.
    if (!BuildSuperTriangle(points) || !InsertPoints(points, s) || !InsertConstraints(indices, ringSizes) ||
        !RemoveOuterFaces(indices, ringSizes))
        return false;
    return CollectTriangles(output);
}

bool FbxPolygonTriangulator::IsDegenerate(const FbxTypedArray& points) const {
    const int n = points.GetCount();
    if (n <= 2 || !HasElementSize(points, sizeof(FbxGeomPoint2d))) return true;
    const FbxGeomPoint2d* p = PointsOf(points);
    // The two smallest distinct points in (x, y) order span the line; the
    // others are tested against it, so no ordered set has to be built.
    int first = 0;
    // One pass finds the smallest point; the next finds the smallest that differs from it, so
    // duplicates of the first cannot become the second end of the line.
    for (int i = 1; i < n; ++i)
        if (LexicographicLess(p[i], p[first])) first = i;
    int second = -1;
    for (int i = 0; i < n; ++i)
        if (p[i] != p[first] && (second < 0 || LexicographicLess(p[i], p[second]))) second = i;
    // No point differs from the first, so there is no line to measure against.
    if (second < 0) return true;
    const FbxGeomUnitLine3d line =
        FbxGeomMakeUnitLine(FbxGeomLineThrough(FbxGeomLift(p[first]), FbxGeomLift(p[second])));
    for (int i = 0; i < n; ++i) {
        // Copies of the two defining points lie on the line already and need no distance test.
        if (p[i] == p[first] || p[i] == p[second]) continue;
        if (FbxGeomDistanceToLine(line, FbxGeomLift(p[i])) > FbxGeomTolerances::kDistance) return false;
    }
    return true;
}

// The map, the table and the face set hold addresses inside the old mesh, so they are emptied
// together with it. Keeping one of them would leave pointers to freed vertices or faces.
bool FbxPolygonTriangulator::Reset() {
    FbxDestroyAndFree(mMesh);
    mMesh = FbxConstructNew<FbxTopoMesh>();
    mVertexMap.Clear();
    mVertexTable.Clear();
    mFaceSet.Clear();
    mSkipped = 0;
    if (mMesh && mMesh->IsValid()) return true;
    // A mesh that was allocated but reports itself invalid is given back too. The null pointer
    // then makes the steps that test mMesh refuse to run.
    FbxDestroyAndFree(mMesh);
    mMesh = nullptr;
    return false;
}

// Let r be half the box diagonal and d = 2r. The triangle is equilateral about the box centre with
// its corners 2d away and its sides d away, so the circle of radius r around the points keeps a
// margin of r. A box from (0,0) to (6,8) has centre (3,4), r = 5 and d = 10, giving (3,24) and
// roughly (-14.32,-6) and (20.32,-6).
void FbxPolygonTriangulator::ComputeSuperTriangle(const FbxTypedArray& points,
                                                  FbxGeomPoint2d corners[3]) const {
    const FbxGeomBox2d box = FbxBoundingBox2dOfPoints(points);
    const FbxGeomPoint2d c = box.Center();
    const double d = 2.0 * FbxGeomDistance(c, box.Maximum());
    // Twelve decimals, as the enclosing triangle has always been built.
    const double k = 1.732050807568;
    corners[0] = {c.x, c.y + 2.0 * d};
    corners[1] = {c.x - k * d, c.y - d};
    corners[2] = {c.x + k * d, c.y - d};
    // The corners above run counter-clockwise. Swapping two of them gives the first face the
    // winding that the side tests expect, and later faces inherit it.
    if (!mCounterClockwise) {
        const FbxGeomPoint2d swap = corners[1];
        corners[1] = corners[2];
        corners[2] = swap;
    }
}

bool FbxPolygonTriangulator::BuildSuperTriangle(const FbxTypedArray& points) {
    // The three extra slots belong to the enclosing corners, which get the indices n, n + 1 and n
    // + 2. CollectTriangles recognises them later by being at or past mPointCount.
    if (!Reset() || !mVertexTable.Resize(mPointCount + 3, &TriangulatorZeroPointers)) return false;
    FbxGeomPoint2d corners[3];
    ComputeSuperTriangle(points, corners);
    FbxTopoVertex* v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = mMesh->AddVertex(FbxGeomLift(corners[i]));
        if (!v[i] || !AddMappedVertex(mPointCount + i, v[i])) return false;
    }
    return mMesh->AddTriangle(v[0], v[1], v[2]) != nullptr;
}

// Records the vertex in both directions, index to vertex in the table and address to index in the
// map. The table must have been resized first, or the index is refused.
bool FbxPolygonTriangulator::AddMappedVertex(int index, FbxTopoVertex* v) {
    if (index < 0 || index >= mVertexTable.GetCount()) return false;
    *static_cast<FbxTopoVertex**>(mVertexTable.At(index)) = v;
    return FbxAddressMapInsert(mVertexMap, v, static_cast<uintptr_t>(index));
}

// A vertex that was never mapped gives -1, as does one made by InsertPointOnEdge. The cast is
// there because the lookup takes a non-const tree.
int FbxPolygonTriangulator::IndexOf(const FbxTopoVertex* v) const {
    const uintptr_t* value = FbxAddressMapFind(const_cast<FbxRBTree&>(mVertexMap), v);
    return value ? static_cast<int>(*value) : -1;
}

// Null stands both for an index out of range and for a slot whose point has not been inserted, so
// callers need a single test.
FbxTopoVertex* FbxPolygonTriangulator::TableAt(int index) const {
    return index >= 0 && index < mVertexTable.GetCount()
               ? *static_cast<FbxTopoVertex**>(mVertexTable.At(index))
               : nullptr;
}

// Does no range check: the index must be below the current scratch count, and the list must not
// have been refilled since.
FbxTopoHalfEdge* FbxPolygonTriangulator::ScratchAt(int index) const {
    return *static_cast<FbxTopoHalfEdge**>(mScratch.At(index));
}

bool FbxPolygonTriangulator::InsertPoints(const FbxTypedArray& points, int s) {
    // Expects the mesh just as BuildSuperTriangle leaves it, with its single face. A mesh that
    // already holds points is refused.
    if (!mMesh || mMesh->GetFaceCount() != 1 || mPointCount <= 0) return false;
    const FbxGeomPoint2d* p = PointsOf(points);
    FbxTriangulationOrder order = FbxTriangulationOrder::Make(s, mPointCount);
    FbxTopoFace* current = mMesh->GetFirstFace();
    for (int k = 0; k < mPointCount; ++k) {
        const int index = order.Next();
        if (index < 0 || index >= mPointCount) return false;
        // The first point goes straight into the single face; later ones are located by walking
        // from the face beside the vertex inserted last, which is short when neighbouring indices
        // are close in space.
        FbxTopoFace* face = k == 0 ? current : LocateFace(p[index], current);
        if (!face) return false;
        FbxTopoVertex* v = mMesh->InsertVertexInFace(face, FbxGeomLift(p[index]));
        if (!v || !AddMappedVertex(index, v)) return false;
        current = v->edge->face;
        // The edges opposite the first vertex are the sides of the enclosing triangle, with no
        // triangle behind them to flip with.
        if (k == 0) continue;
        if (!FbxTopoCollectSpokes(v, mScratch)) return false;
        // Each spoke's opposite edge is legalised; only the last outcome
        // decides the step, as a refusal on one spoke may be mended by the next.
        bool outcome = true;
        // The edge after a spoke is the one opposite v in that triangle. Spokes that v gains
        // through flips are not in this list; Legalize follows the edges behind them itself.
        for (int i = 0; i < mScratch.GetCount(); ++i) outcome = Legalize(ScratchAt(i)->next, v);
        if (!outcome) return false;
    }
    return true;
}

// Walks from triangle to triangle, crossing the edge that has p on its outer side. A border, a
// face without area, a face that is not a triangle or a walk that goes on too long falls through
// to the exhaustive search, so null comes only from there.
FbxTopoFace* FbxPolygonTriangulator::LocateFace(const FbxGeomPoint2d& p, FbxTopoFace* start) const {
    if (!mMesh) return nullptr;
    FbxTopoFace* face = start;
    int steps = 0;
    while (face && FbxTopoFace::EdgeCount(face) == 3) {
        FbxTopoHalfEdge* h0 = face->edge;
        FbxTopoHalfEdge* h1 = h0->next;
        FbxTopoHalfEdge* h2 = h1->next;
        const int where = FbxClassifyPointInTriangle(p, PositionOf(h0->origin), PositionOf(h1->origin),
                                                     PositionOf(h2->origin), mCounterClockwise);
        if (where == 1) return face;
        if (where == -1) break;
        // Classification codes 2, 3 and 4 name the edges in the order the corners were passed,
        // starting at h0.
        FbxTopoHalfEdge* crossed = where == 2 ? h0 : (where == 3 ? h1 : h2);
        if (!crossed->twin) break;
        face = crossed->twin->face;
        // More steps than there are faces means the walk has revisited one and may be going in
        // circles.
        if (++steps > mMesh->GetFaceCount()) break;
    }
    return LocateFaceExhaustive(p);
}

// Returns the first match in the mesh's face list. A point on a shared edge fits both neighbours,
// and list order decides between them.
FbxTopoFace* FbxPolygonTriangulator::LocateFaceExhaustive(const FbxGeomPoint2d& p) const {
    if (!mMesh) return nullptr;
    for (FbxTopoFace* face = mMesh->GetFirstFace(); face; face = face->next) {
        FbxGeomPoint2d corners[3];
        if (FbxTopoTriangleCorners(face, corners) &&
            FbxClassifyPointInTriangle(p, corners[0], corners[1], corners[2], mCounterClockwise) == 1)
            return face;
    }
    return nullptr;
}

bool FbxPolygonTriangulator::NeedsFlip(const FbxTopoHalfEdge* e) const {
    // A border edge or a neighbour that is not a triangle is never flipped, which is also what
    // ends the chain in Legalize.
    if (!e || !e->twin || FbxTopoFace::EdgeCount(e->face) != 3 || FbxTopoFace::EdgeCount(e->twin->face) != 3)
        return false;
    const FbxGeomPoint2d a = PositionOf(e->origin);
    const FbxGeomPoint2d b = PositionOf(e->next->origin);
    const FbxGeomPoint2d own = PositionOf(e->next->next->origin);
    const FbxGeomPoint2d other = PositionOf(e->twin->next->next->origin);
    // C is the corner whose triangle (A, B, C) is wound counter-clockwise.
    return mCounterClockwise ? FbxNeedsFlip4(a, b, own, other) : FbxNeedsFlip4(a, b, other, own);
}

bool FbxPolygonTriangulator::Legalize(FbxTopoHalfEdge* e, FbxTopoVertex* v) {
    if (!mMesh || !e || !v) return false;
    // An explicit stack in place of recursion: a frame flips its edge, then
    // legalises the edge behind it on e's side (outcome ignored) and passes
    // its own outcome on to the edge behind it on the twin's side.
    mLegalizeStack.RemoveRange(0, mLegalizeStack.GetCount());
    if (mLegalizeStack.Add({e, false}) < 0) return false;
    // A bound on the flips of one call, so that rounding which keeps asking for flips ends in
    // failure instead of an endless loop.
    const int limit = mMesh->GetHalfEdgeCount() + 3;
    int flips = 0;
    bool outcome = true;
    while (mLegalizeStack.GetCount() > 0) {
        // Taken by value, since the stack grows or shrinks while the frame is still in use.
        const LegalizeFrame frame = mLegalizeStack.GetLast();
        if (!frame.secondHalf) {
            if (!NeedsFlip(frame.edge)) {
                outcome = true;
                mLegalizeStack.RemoveLast();
                continue;
            }
            if (++flips > limit || !mMesh->FlipEdge(frame.edge)) {
                outcome = false;
                mLegalizeStack.RemoveLast();
                continue;
            }
            // Marked before the push below, because afterwards GetLast would name the new frame.
            mLegalizeStack.GetLast().secondHalf = true;
            // After the flip both faces beside the edge have v as a corner. The half-edge leaving
            // v is looked up afresh, and the one after it lies opposite v and is the next to test.
            FbxTopoHalfEdge* own = FbxTopoFace::FindHalfEdgeFrom(frame.edge->face, v);
            if (own && mLegalizeStack.Add({own->next, false}) < 0) return false;
            continue;
        }
        // The first side is finished and its outcome gets overwritten from here on. The frame
        // leaves before its successor is pushed, so that the successor's outcome stands in its
        // place.
        mLegalizeStack.RemoveLast();
        FbxTopoHalfEdge* twin = frame.edge->twin;
        FbxTopoHalfEdge* other = twin ? FbxTopoFace::FindHalfEdgeFrom(twin->face, v) : nullptr;
        // Without v in the twin's face there is nothing more to follow on this side. The step is
        // marked as failed, but frames still waiting are worked off.
        if (!other) {
            outcome = false;
            continue;
        }
        if (mLegalizeStack.Add({other->next, false}) < 0) return false;
    }
    return outcome;
}

bool FbxPolygonTriangulator::InsertConstraints(const FbxTypedArray& indices, const FbxTypedArray& ringSizes) {
    const int32_t* entries = IntsOf(indices);
    const int32_t* sizes = IntsOf(ringSizes);
    int offset = 0;
    for (int r = 0; r < ringSizes.GetCount(); ++r) {
        const int size = sizes[r];
        // Pairs stay inside the ring and do not wrap from its last entry to its first, so a closed
        // ring repeats its first index: 0, 1, 2, 3, 0 yields the edges 0-1, 1-2, 2-3 and 3-0.
        for (int j = offset; j + 1 < offset + size; ++j) {
            // A repeated entry makes a segment of no length, which has no edge to force.
            if (entries[j] == entries[j + 1]) continue;
            FbxTopoVertex* a = TableAt(entries[j]);
            FbxTopoVertex* b = TableAt(entries[j + 1]);
            if (!a || !b) return false;
            if (mMesh->FindEdge(a, b)) continue;
            // A lone segment is a hint; a ring's edge must be there.
            if (!InsertSegment(a, b) && size != 2) return false;
        }
        offset += size;
    }
    return true;
}

bool FbxPolygonTriangulator::CollectVertexFan(const FbxTopoVertex* a) {
    mScratch.Clear();
    if (!mMesh || !a || !a->edge) return true;
    const int limit = mMesh->GetHalfEdgeCount();
    FbxTopoHalfEdge* h = a->edge;
    do {
        // The previous half-edge ends at a, so its twin starts there and is the next spoke round
        // the vertex.
        FbxTopoHalfEdge* turned = h->previous ? h->previous->twin : nullptr;
        // A partial fan would be misleading to search, so the list is emptied. True is still
        // returned, because false is kept for a list that cannot grow.
        if (FbxTopoFace::EdgeCount(h->face) != 3 || !turned || mScratch.GetCount() >= limit) {
            mScratch.Clear();
            return true;
        }
        if (!mScratch.PushWord(reinterpret_cast<uintptr_t>(h))) return false;
        h = turned;
    } while (h != a->edge);
    return true;
}

bool FbxPolygonTriangulator::InsertSegment(FbxTopoVertex* a, FbxTopoVertex* b) {
    if (!mMesh || !a || !b) return false;
    if (!CollectVertexFan(a)) return false;
    const int spokes = mScratch.GetCount();
    if (spokes == 0) {
        ++mSkipped;
        return true;
    }
    const FbxGeomPoint2d pa = PositionOf(a);
    const FbxGeomPoint2d pb = PositionOf(b);
    // In faces wound counter-clockwise the spokes turn counter-clockwise too, so the segment lies
    // between the last spoke with b on its left and the next with b on its right. With a = (0,0),
    // b = (4,4) and spoke ends (3,0) and (0,3) the sides are 1 and 2, and the edge between those
    // ends is the first to be crossed.
    const int before = mCounterClockwise ? 1 : 2;
    const int after = mCounterClockwise ? 2 : 1;
    int previousSide = FbxPointSide(pa, PositionOf(ScratchAt(0)->End()), pb);
    FbxTopoHalfEdge* first = nullptr;
    // Runs one past the last spoke and wraps with the modulo, so the wedge between the last and
    // the first spoke is tested as well.
    for (int k = 1; k <= spokes && !first; ++k) {
        const int side = FbxPointSide(pa, PositionOf(ScratchAt(k % spokes)->End()), pb);
        if (previousSide == before && side == after) first = ScratchAt(k - 1)->next;
        previousSide = side;
    }
    // Happens when b lies exactly along a spoke, for instance: side 0 matches neither half of the
    // test. The segment is counted and left out without failing the run.
    if (!first) {
        ++mSkipped;
        return true;
    }
    FbxTopoFace* start = first->face;
    // The walk must leave from a triangle that has a as a corner. If b were in it too, the two
    // would already be neighbours and nothing would have to be crossed.
    if (!FbxTopoFace::FindHalfEdgeFrom(start, a) || FbxTopoFace::FindHalfEdgeFrom(start, b)) return false;

    // The crossed edges, from A's triangle to the one that holds B.
    mScratch.Clear();
    FbxTopoHalfEdge* current = first;
    for (;;) {
        if (!mScratch.PushWord(reinterpret_cast<uintptr_t>(current))) return false;
        // More crossings than the mesh has half-edges means the walk is repeating itself.
        if (mScratch.GetCount() > mMesh->GetHalfEdgeCount()) return false;
        FbxTopoHalfEdge* twin = current->twin;
        if (!twin || !twin->face) return false;
        if (FbxTopoFace::FindHalfEdgeFrom(twin->face, b)) break;
        // The triangle was entered through twin, so the segment has to leave by one of its other
        // two edges; if neither is crossed, the path is lost.
        if (SegmentCrossesEdge(twin->next, a, b))
            current = twin->next;
        else if (SegmentCrossesEdge(twin->previous, a, b))
            current = twin->previous;
        else
            return false;
    }
    const int crossed = mScratch.GetCount();
    // A single crossed edge is the diagonal of a quadrilateral whose other diagonal is a–b, so one
    // flip is enough.
    if (crossed == 1) {
        // A refused flip shows in the final test.
        (void)mMesh->FlipEdge(ScratchAt(0));
    } else {
        // Read before the edges are deleted, since the half-edge goes with them. Deleting the
        // crossed edges merges their triangles into this one face, which must survive for the
        // split that follows.
        FbxTopoFace* cavity = ScratchAt(0)->face;
        for (int i = 0; i < crossed; ++i)
            if (!mMesh->DeleteEdge(ScratchAt(i))) return false;
        FbxTopoHalfEdge* ab = mMesh->SplitFace(cavity, a, b);
        // a–b now divides the cavity in two, and each half is filled with triangles using its own
        // half-edge of a–b as the base.
        if (!ab || !RetriangulateCavity(ab->face, ab)) return false;
        if (ab->twin && !RetriangulateCavity(ab->twin->face, ab->twin)) return false;
    }
    return mMesh->FindEdge(a, b) != nullptr;
}

bool FbxPolygonTriangulator::SegmentCrossesEdge(const FbxTopoHalfEdge* e, const FbxTopoVertex* a,
                                                const FbxTopoVertex* b) {
    if (!e || !e->next || !a || !b) return false;
    const FbxGeomPoint2d p = PositionOf(e->origin);
    const FbxGeomPoint2d q = PositionOf(e->next->origin);
    const FbxGeomPoint2d pa = PositionOf(a);
    const FbxGeomPoint2d pb = PositionOf(b);
    FbxGeomBox2d box = FbxGeomBox2d::FromPoint(p);
    box.Grow(q);
    // A bit set in both codes means both ends lie beyond the same side of the edge's box, so they
    // cannot cross and the costlier intersection is spared.
    if (FbxClipCodes2d(pa, box) & FbxClipCodes2d(pb, box)) return false;
    double parameter = 0.0;
    FbxGeomPoint2d point;
    bool single = false;
    // A looser tolerance than the kernel's: the walk must not miss a crossing
    // that runs through a corner.
    return FbxSegmentIntersect2d(p, q, pa, pb, 1e-6, parameter, point, single) && single;
}

bool FbxPolygonTriangulator::RetriangulatePiece(FbxTopoFace* f, FbxTopoHalfEdge* e, CavityPiece pieces[2],
                                                int& count) {
    count = 0;
    // The base must belong to the face and have two further half-edges, because the third corner
    // is taken from them below.
    if (!f || !e || e->face != f || !e->next || !e->next->next) return false;
    if (FbxTopoFace::EdgeCount(f) == 3) return true;
    FbxTopoVertex* p0 = e->origin;
    FbxTopoVertex* p1 = e->next->origin;
    FbxTopoVertex* c = e->next->next->origin;
    const double sign = mCounterClockwise ? 1.0 : -1.0;
    // Looks for the corner whose circle with the base holds no other corner of the piece. For a
    // base from (0,0) to (2,0), c = (1,3) and d = (1,1) the determinant is 16, so d lies inside
    // the circle and replaces c. A zero determinant also replaces it, so among corners on one
    // circle the last one met is kept.
    for (FbxTopoHalfEdge* h = e->next->next->next; h && h != e; h = h->next) {
        const FbxGeomPoint2d d = PositionOf(h->origin);
        const FbxGeomPoint2d u = PositionOf(p0) - d;
        const FbxGeomPoint2d w = PositionOf(p1) - d;
        const FbxGeomPoint2d x = PositionOf(c) - d;
        const double det = FbxGeomLengthSquared(u) * FbxGeomCross(w, x) +
                           FbxGeomLengthSquared(w) * FbxGeomCross(x, u) +
                           FbxGeomLengthSquared(x) * FbxGeomCross(u, w);
        if (sign * det >= 0.0) c = h->origin;
    }
    // If p1–c is already an edge there is nothing to cut off on this side. Otherwise f keeps the
    // base, and the part beyond goes back to the caller with the new edge's twin as its base.
    if (!mMesh->FindEdge(p1, c)) {
        FbxTopoHalfEdge* split = mMesh->SplitFace(f, p1, c);
        if (!split) return false;
        pieces[count++] = {split->twin->face, split->twin};
    }
    if (!mMesh->FindEdge(c, p0)) {
        FbxTopoHalfEdge* split = mMesh->SplitFace(f, c, p0);
        if (!split) return false;
        pieces[count++] = {split->twin->face, split->twin};
    }
    // Catches an edge that was found elsewhere in the mesh and does not border f: the split was
    // then left out and the face has more than three edges.
    return FbxTopoFace::EdgeCount(f) == 3;
}

bool FbxPolygonTriangulator::RetriangulateCavity(FbxTopoFace* f, FbxTopoHalfEdge* e) {
    if (!mMesh) return false;
    // Depth first with an explicit stack: the piece beside P1 and all that
    // it splits into come before the piece beside P0; the first failure ends it.
    mCavityStack.RemoveRange(0, mCavityStack.GetCount());
    if (mCavityStack.Add({f, e}) < 0) return false;
    int rounds = 0;
    while (mCavityStack.GetCount() > 0) {
        const CavityPiece piece = mCavityStack.RemoveLast();
        CavityPiece pieces[2];
        int count = 0;
        // Bounds the pieces handled in one call, so a face that does not shrink ends in failure.
        if (++rounds > mMesh->GetHalfEdgeCount() ||
            !RetriangulatePiece(piece.face, piece.base, pieces, count))
            return false;
        // Pushed in reverse, so that pieces[0] is popped first.
        for (int i = count - 1; i >= 0; --i)
            if (mCavityStack.Add(pieces[i]) < 0) return false;
    }
    return true;
}

bool FbxPolygonTriangulator::SweepFacesAroundCorner(FbxTopoHalfEdge* eIn, const FbxTopoHalfEdge* eOut) {
    if (!mMesh || !eIn) return true;
    const int limit = mMesh->GetHalfEdgeCount();
    int steps = 0;
    // Starts on the far side of the incoming edge and turns about the corner until it meets the
    // outgoing one, whose own face is not marked. On a ring wound like the faces this passes over
    // the outside; on one wound the other way the same turn passes over the hole.
    for (FbxTopoHalfEdge* h = eIn->twin; h && h != eOut && steps <= limit; ++steps) {
        if (h->face) {
            uintptr_t* flag = FbxAddressMapFindOrInsert(mFaceSet, h->face);
            // A missing flag means the set could not grow. The value 1 marks the face for
            // deletion, and marking it again from another corner changes nothing.
            if (!flag) return false;
            *flag = 1;
        }
        h = h->previous ? h->previous->twin : nullptr;
    }
    return true;
}

bool FbxPolygonTriangulator::RemoveOuterFaces(const FbxTypedArray& indices, const FbxTypedArray& ringSizes) {
    if (!mMesh) return false;
    mFaceSet.Clear();
    const int32_t* entries = IntsOf(indices);
    const int32_t* sizes = IntsOf(ringSizes);
    int offset = 0;
    for (int r = 0; r < ringSizes.GetCount(); ++r) {
        const int size = sizes[r];
        // A closed ring needs at least four entries, three corners and the repeated first one, as
        // in 0, 1, 2, 0. Shorter or open rings mark no faces.
        if (size > 3 && entries[offset] == entries[offset + size - 1]) {
            const int corners = size - 1;
            for (int i = 0; i < corners; ++i) {
                // Adding corners before the modulo keeps the index from going below zero: for
                // three corners, corner 0 has (0 + 3 - 1) % 3 = 2 as its predecessor.
                FbxTopoVertex* previous = TableAt(entries[offset + (i + corners - 1) % corners]);
                FbxTopoVertex* corner = TableAt(entries[offset + i]);
                FbxTopoVertex* next = TableAt(entries[offset + (i + 1) % corners]);
                FbxTopoHalfEdge* in = mMesh->FindEdge(previous, corner);
                FbxTopoHalfEdge* out = mMesh->FindEdge(corner, next);
                // A corner whose edge is not in the mesh, such as one left by a skipped segment,
                // is passed over, since the turn would have no start or no end.
                if (in && out && !SweepFacesAroundCorner(in, out)) return false;
            }
        }
        offset += size;
    }
    // Deletion waits until the corners of all rings have been swept, because the sweeps turn
    // through neighbouring faces that would otherwise be gone.
    for (FbxRBTreeNode* node = mFaceSet.Begin(); node != mFaceSet.End(); node = FbxRBTree::Successor(node)) {
        const FbxAddressMapNode* entry = reinterpret_cast<const FbxAddressMapNode*>(node);
        if (entry->value != 0)
            (void)mMesh->DeleteFace(reinterpret_cast<FbxTopoFace*>(entry->key));  // live face
    }
    // The keys are addresses of faces that may just have been deleted.
    mFaceSet.Clear();
    return true;
}

bool FbxPolygonTriangulator::CollectTriangles(FbxTypedArray& output) const {
    output.Clear();
    if (!mMesh) return false;
    bool written = false;
    for (FbxTopoFace* face = mMesh->GetFirstFace(); face; face = face->next) {
        if (FbxTopoFace::EdgeCount(face) != 3) continue;
        const FbxTopoHalfEdge* h = face->edge;
        const int corners[3] = {IndexOf(h->origin), IndexOf(h->next->origin), IndexOf(h->next->next->origin)};
        bool inside = true;
        // Drops triangles that touch a corner of the enclosing triangle, with index n or above, or
        // an unmapped vertex, with index -1.
        for (int corner : corners) inside = inside && corner >= 0 && corner < mPointCount;
        if (!inside) continue;
        for (int corner : corners) {
            if (!PushInt(output, corner)) {
                // Leaves no half-written triple behind when the output cannot grow.
                output.Clear();
                return false;
            }
        }
        written = true;
    }
    return written;
}

FbxTopoVertex* FbxPolygonTriangulator::InsertPointOnEdge(FbxTopoHalfEdge* h, const FbxGeomPoint2d& p) {
    if (!mMesh || !h) return nullptr;
    FbxTopoFace* own = h->face;
    FbxTopoFace* other = h->twin ? h->twin->face : nullptr;
    // The opposite corners have to be noted before the split, because afterwards the faces have
    // four edges and the same steps along next would end elsewhere.
    FbxTopoVertex* ownCorner = FbxTopoFace::EdgeCount(own) == 3 ? h->next->next->origin : nullptr;
    FbxTopoVertex* otherCorner = FbxTopoFace::EdgeCount(other) == 3 ? h->twin->next->next->origin : nullptr;
    FbxTopoVertex* v = mMesh->SplitEdge(h, FbxGeomLift(p));
    if (!v) return nullptr;
    // If joining fails here, the edge has already been split and the new vertex stays in the mesh.
    if (ownCorner && !mMesh->SplitFace(own, v, ownCorner)) return nullptr;
    if (otherCorner && !mMesh->SplitFace(other, v, otherCorner)) return nullptr;
    return v;
}

bool FbxPolygonTriangulator::IsConstraintEdge(const FbxTopoHalfEdge* h, const FbxTypedArray& indices,
                                              const FbxTypedArray& ringSizes) const {
    if (!h || !h->next || !HasElementSize(indices, 4) || !HasElementSize(ringSizes, 4)) return false;
    const int a = IndexOf(h->origin);
    const int b = IndexOf(h->next->origin);
    // Takes in the three enclosing corners, which are mapped just above the points.
    const int limit = mPointCount + 3;
    if (a < 0 || a >= limit || b < 0 || b >= limit || a == b) return false;
    int offset = 0;
    for (int r = 0; r < ringSizes.GetCount(); ++r) {
        const int end = offset + IntsOf(ringSizes)[r];
        if (end > indices.GetCount()) return false;
        const int at = FbxFindInt(IntsOf(indices), end, a, offset);
        const int bt = FbxFindInt(IntsOf(indices), end, b, offset);
        // The first ring that holds both ends gives the answer, and later rings are not searched.
        if (at >= 0 && bt >= 0) return at - bt == 1 || bt - at == 1;
        offset = end;
    }
    return false;
}

void FbxPolygonTriangulator::ClearFacesAroundVertices(const FbxTypedArray& vertices) {
    if (!HasElementSize(vertices, sizeof(void*))) return;
    for (int i = 0; i < vertices.GetCount(); ++i) {
        const FbxTopoVertex* v = *static_cast<FbxTopoVertex* const*>(vertices.At(i));
        // Changes only faces that are already in the set. A zero makes RemoveOuterFaces' deletion
        // loop pass over an entry, as it deletes only where the value is not zero.
        for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next())
            if (uintptr_t* flag = FbxAddressMapFind(mFaceSet, ring.Current()->face)) *flag = 0;
    }
}

// --- Rings of 3-D points ---------------------------------------------------------

bool FbxTriangulatePolygon3D(const FbxTypedArray& points, const FbxTypedArray& indices,
                             const FbxTypedArray& ringSizes, FbxTypedArray& output) {
    const int n = points.GetCount();
    if (n <= 2 || ringSizes.GetCount() == 0 || !HasElementSize(points, sizeof(FbxGeomPoint3d)) ||
        !HasElementSize(indices, 4) || !HasElementSize(ringSizes, 4))
        return false;
    const FbxGeomPoint3d* p = static_cast<const FbxGeomPoint3d*>(points.GetData());
    const int32_t* ring = IntsOf(indices);
    // Only the first ring is checked here, since it alone sets the plane and the winding;
    // Triangulate checks the rest.
    const int size = IntsOf(ringSizes)[0];
    if (size <= 0 || size > indices.GetCount()) return false;
    for (int i = 0; i < size; ++i)
        if (ring[i] < 0 || ring[i] >= n) return false;

    // The Newell normal of the first ring, reversed.
    FbxGeomPoint3d m = {0.0, 0.0, 0.0};
    // A square (0,0), (1,0), (1,1), (0,1) in the xy plane gives (0, 0, -2): twice the area,
    // pointing away from the side on which the ring runs counter-clockwise. When the ring repeats
    // its first point, the wrapped pair coincides and adds nothing.
    for (int i = 0; i < size; ++i) {
        const FbxGeomPoint3d& a = p[ring[i]];
        const FbxGeomPoint3d& b = p[ring[(i + 1) % size]];
        m.x += (a.z + b.z) * (b.y - a.y);
        m.y += (b.z - a.z) * (b.x + a.x);
        m.z += (a.y + b.y) * (b.x - a.x);
    }
    // A ring with almost no area has no dependable direction, so it is refused before the vector
    // is normalised.
    if (FbxGeomLengthSquared(m) <= FbxGeomTolerances::kDistanceSquared) return false;
    const FbxGeomUnitVector3d normal = FbxGeomMakeUnit(m);
    if (!normal.valid) return false;
    // A permutation of the normal's components is never parallel to it once
    // the all-equal-signs case has one component negated.
    const double z = normal.x * normal.y > 0.0 && normal.z * normal.y > 0.0 ? -normal.z : normal.z;
    const FbxGeomPoint3d t = {z, normal.x, normal.y};
    const FbxGeomPoint3d u = FbxGeomCross(t, FbxGeomToPoint(normal));
    const FbxGeomPoint3d v = FbxGeomCross(FbxGeomToPoint(normal), u);
    const FbxGeomPlaneFrame frame = FbxGeomMakeFrame({0.0, 0.0, 0.0}, u, v, false);

    FbxTypedArray flat(n, &kFbxTriangulatorPoint2dArrayType);
    // The constructor has no result to report, so a failed allocation shows as a short count.
    if (flat.GetCount() != n) return false;
    FbxGeomPoint2d* q = static_cast<FbxGeomPoint2d*>(flat.GetData());
    // Points outside the first ring are projected as well, because the indices of the other rings
    // refer to the same array and the output keeps that numbering.
    for (int i = 0; i < n; ++i) FbxGeomFrameCoordinates(frame, p[i], q[i].x, q[i].y);
    // The sign of the projected ring's area gives the winding, so the triangles run the same way
    // round as the first ring whichever way the frame's axes point.
    double area = 0.0;
    for (int i = 0; i < size; ++i) area += FbxGeomCross(q[ring[i]], q[ring[(i + 1) % size]]);

    FbxPolygonTriangulator triangulator;
    return triangulator.Triangulate(flat, 0, indices, ringSizes, 0.5 * area > 0.0, output);
}

}  // namespace orvan
