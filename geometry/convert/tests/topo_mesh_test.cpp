/*
 * Tests the half-edge mesh's edits, queries and copying against links and corner cycles worked out
 * by hand, then with random edit sequences and with allocations made to fail one after another.
 * CheckTopoMesh returns an empty string for a whole mesh, and a refused edit must leave the text
 * of DescribeTopoMesh, or the raw Snapshot, as it was. The helpers at the top flatten face rings,
 * vertex spokes and record lists into vectors, so that orders can be compared directly. Several
 * tests share the Square fixture: corners A, B, C, D, cut along A–C into the faces abc and acd.
 */
#include "geometry/convert/triangulation/topo_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "testing/counting_alloc.h"
#include "testing/topo_mesh_check.h"

namespace orvan {
namespace {

using testing::BuildTopoGrid;
using testing::CheckTopoMesh;
using testing::DescribeTopoMesh;
using testing::TopoFaceCorners;
using Square = testing::TopoSquare;

// Follows next from the face's reference half-edge, so the first element is f->edge. The ring must
// be closed and f->edge set, or the walk would not end properly.
std::vector<FbxTopoHalfEdge*> Ring(const FbxTopoFace* f) {
    std::vector<FbxTopoHalfEdge*> ring;
    FbxTopoHalfEdge* h = f->edge;
    // The test comes after the step because the walk starts on the very half-edge that ends it.
    do {
        ring.push_back(h);
        h = h->next;
    } while (h != f->edge);
    return ring;
}

// Spokes in the order of the ring walk, starting at the vertex's reference spoke. The walk ends
// when Current() is null, so a ring with no current spoke gives an empty vector.
std::vector<FbxTopoHalfEdge*> Spokes(const FbxTopoVertex* v) {
    std::vector<FbxTopoHalfEdge*> spokes;
    for (FbxTopoVertexRing ring(v); ring.Current(); ring.Next()) spokes.push_back(ring.Current());
    return spokes;
}

// Every face as its corner cycle rotated to start at its lowest address: the
// shape of the mesh without list orders or reference half-edges.
std::set<std::vector<FbxTopoVertex*>> Shape(const FbxTopoMesh& mesh) {
    std::set<std::vector<FbxTopoVertex*>> shape;
    for (FbxTopoFace* f = mesh.GetFirstFace(); f; f = f->next) {
        std::vector<FbxTopoVertex*> c = TopoFaceCorners(f);
        // Rotation keeps the direction: (C, A, B) with A lowest becomes (A, B, C), while the
        // reversed face (C, B, A) becomes (A, C, B) and stays distinct. The addresses make shapes
        // comparable only within one mesh.
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        shape.insert(c);
    }
    return shape;
}

// Serves vertices and faces, whose list link is next. Copying the pointers out first lets the
// caller edit the mesh without walking a list that is changing.
template <typename Record>
std::vector<Record*> All(Record* first) {
    std::vector<Record*> all;
    for (Record* r = first; r; r = r->next) all.push_back(r);
    return all;
}

// Half-edges need their own walk: their next runs round the face, and listNext links the mesh's
// list.
std::vector<FbxTopoHalfEdge*> AllHalfEdges(const FbxTopoMesh& mesh) {
    std::vector<FbxTopoHalfEdge*> all;
    for (FbxTopoHalfEdge* h = mesh.GetFirstHalfEdge(); h; h = h->listNext) all.push_back(h);
    return all;
}

// A new side is paired with the half-edge that runs the other way between the same two vertices.
// The second face therefore starts with v2 → v1, against v1 → v2 in the first.
TEST(TopoMeshTest, AddTriangleTwinsTheSpokesThatComeBack) {
    FbxTopoMesh mesh;
    ASSERT_TRUE(mesh.IsValid());
    FbxTopoVertex* v[5];
    for (int i = 0; i < 5; ++i) v[i] = mesh.AddVertex({double(i), double(i * i), 0});
    FbxTopoFace* first = mesh.AddTriangle(v[0], v[1], v[2]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mesh.GetHalfEdgeCount(), 3);
    EXPECT_EQ(TopoFaceCorners(first), (std::vector<FbxTopoVertex*>{v[0], v[1], v[2]}));
    for (FbxTopoHalfEdge* h : Ring(first)) {
        EXPECT_EQ(h->twin, nullptr);
        EXPECT_EQ(h->origin->edge, h);  // fresh vertices take their new half-edge
    }
    // first->edge is v0 → v1, so its next is v1 → v2, the side the later faces are hung on.
    FbxTopoHalfEdge* v1v2 = first->edge->next;
    FbxTopoFace* second = mesh.AddTriangle(v[2], v[1], v[3]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->edge->twin, v1v2);
    EXPECT_EQ(v1v2->twin, second->edge);
    EXPECT_EQ(v[1]->edge, first->edge->next);  // a vertex keeps its reference spoke
    EXPECT_EQ(CheckTopoMesh(mesh), "");

    // A third face on the same edge takes the spoke; the former partner is left without twin.
    FbxTopoFace* third = mesh.AddTriangle(v[2], v[1], v[4]);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(v1v2->twin, third->edge);
    EXPECT_EQ(second->edge->twin, nullptr);
    EXPECT_EQ(CheckTopoMesh(mesh), "");
    EXPECT_TRUE(mesh.IsAllTriangles());
}

// A face of n corners becomes n triangles, with n outer half-edges and 2n at the new centre. For 5
// corners that is 5 faces and 15 half-edges. The old face record stays in use for the triangle on
// its reference side.
TEST(TopoMeshTest, InsertVertexInFaceMakesAFanAndKeepsTheFaceOnItsReference) {
    for (int corners = 3; corners <= 5; ++corners) {
        SCOPED_TRACE(corners);
        FbxTopoMesh mesh;
        std::vector<FbxTopoVertex*> ring;
        for (int i = 0; i < corners; ++i) ring.push_back(mesh.AddVertex({std::cos(i * 1.0), std::sin(i * 1.0), 0}));
        FbxTopoFace* f = mesh.AddPolygon(ring.data(), corners);
        ASSERT_NE(f, nullptr);
        FbxTopoHalfEdge* reference = f->edge;
        FbxTopoVertex* centre = mesh.InsertVertexInFace(f, {0, 0, 0});
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(mesh.GetFaceCount(), corners);
        EXPECT_EQ(mesh.GetHalfEdgeCount(), 3 * corners);
        EXPECT_TRUE(mesh.IsAllTriangles());
        EXPECT_EQ(f->edge, reference);
        EXPECT_EQ(TopoFaceCorners(f), (std::vector<FbxTopoVertex*>{ring[0], ring[1], centre}));
        const std::vector<FbxTopoHalfEdge*> spokes = Spokes(centre);
        EXPECT_EQ(int(spokes.size()), corners);
        // Each spoke separates two neighbouring triangles of the fan, so one without twin would
        // mean the fan is not closed round the centre.
        for (FbxTopoHalfEdge* s : spokes) EXPECT_NE(s->twin, nullptr);
        EXPECT_EQ(centre->edge->face, f);
        EXPECT_EQ(centre->edge->End(), ring[0]);
        EXPECT_EQ(CheckTopoMesh(mesh), "");
    }
}


TEST(TopoMeshTest, FlipEdgeTurnsTheDiagonalAndBack) {
    Square s;
    FbxTopoHalfEdge* e = s.Diagonal();
    FbxTopoHalfEdge* twin = e->twin;
    ASSERT_NE(twin, nullptr);
    // Taken as a shape because a double flip brings back the same triangles but not the same
    // records in the same places.
    const auto before = Shape(s.mesh);
    // e = A → C in (A, C, D), its twin C → A in (C, A, B): e becomes D → B.
    ASSERT_TRUE(s.mesh.FlipEdge(e));
    EXPECT_EQ(e->origin, s.d);
    EXPECT_EQ(e->End(), s.b);
    EXPECT_EQ(twin->origin, s.b);
    EXPECT_EQ(TopoFaceCorners(s.acd), (std::vector<FbxTopoVertex*>{s.d, s.b, s.c}));
    EXPECT_EQ(TopoFaceCorners(s.abc), (std::vector<FbxTopoVertex*>{s.b, s.d, s.a}));
    EXPECT_EQ(s.acd->edge, e);
    EXPECT_EQ(s.abc->edge, twin);
    // The diagonal no longer leaves A or C, so their reference spokes have to be outer sides. D
    // and B each gain a spoke and take it as their reference.
    EXPECT_EQ(s.a->edge->End(), s.b);  // A: A → B
    EXPECT_EQ(s.c->edge->End(), s.d);  // C: C → D
    EXPECT_EQ(s.d->edge, e);
    EXPECT_EQ(s.b->edge, twin);
    EXPECT_EQ(s.mesh.FindEdge(s.a, s.c), nullptr);
    EXPECT_EQ(CheckTopoMesh(s.mesh), "");
    // The same turn applied to e = D → B in (D, B, C), with A on the far side, makes it C → A. The
    // diagonal is back but runs the other way, and the two face records have changed places; Shape
    // ignores both.
    ASSERT_TRUE(s.mesh.FlipEdge(e));
    EXPECT_EQ(Shape(s.mesh), before);
    EXPECT_NE(s.mesh.FindEdge(s.a, s.c), nullptr);
    EXPECT_EQ(CheckTopoMesh(s.mesh), "");

    // With B and D already joined (by a face on both triangles' far sides)
    // the flip is refused and nothing moves.
    Square j;
    // The sides D → C and C → B pair with C → D in acd and B → C in abc, and B → D is new.
    // Flipping the diagonal would join B and D a second time.
    ASSERT_NE(j.mesh.AddTriangle(j.b, j.d, j.c), nullptr);
    const std::string joined = DescribeTopoMesh(j.mesh);
    EXPECT_FALSE(j.mesh.FlipEdge(j.Diagonal()));
    EXPECT_EQ(DescribeTopoMesh(j.mesh), joined);
    // A boundary half-edge and a side that is not a triangle are refused too.
    EXPECT_FALSE(j.mesh.FlipEdge(j.abc->edge));
    Square quad;
    // A point on A → B gives abc a fourth corner, so the diagonal no longer lies between two
    // triangles.
    ASSERT_NE(quad.mesh.SplitEdge(quad.abc->edge, {0.5, 0, 0}), nullptr);
    const std::string split = DescribeTopoMesh(quad.mesh);
    EXPECT_FALSE(quad.mesh.FlipEdge(quad.Diagonal()));
    EXPECT_EQ(DescribeTopoMesh(quad.mesh), split);
}

TEST(TopoMeshTest, SplitFaceKeepsTheFarSideInTheOldFace) {
    FbxTopoMesh mesh;
    FbxTopoVertex* v[4];
    for (int i = 0; i < 4; ++i) v[i] = mesh.AddVertex({double(i % 2), double(i / 2), 0});
    // The vertices are numbered by rows, (0,0), (1,0), (0,1), (1,1), so going round the square
    // means taking v3 before v2.
    FbxTopoFace* f = mesh.AddQuad(v[0], v[1], v[3], v[2]);
    ASSERT_NE(f, nullptr);
    const std::string before = DescribeTopoMesh(mesh);
    EXPECT_EQ(mesh.SplitFace(f, v[0], v[1]), nullptr);  // neighbours in the ring
    EXPECT_EQ(mesh.SplitFace(f, v[2], v[0]), nullptr);
    FbxTopoVertex* outside = mesh.AddVertex({5, 5, 0});
    const std::string withOutside = DescribeTopoMesh(mesh);
    EXPECT_EQ(mesh.SplitFace(f, v[0], outside), nullptr);  // not a corner
    EXPECT_EQ(mesh.SplitFace(f, v[0], v[0]), nullptr);
    EXPECT_EQ(DescribeTopoMesh(mesh), withOutside);
    // The description has to react to the added vertex, otherwise the equal comparisons above
    // would prove nothing.
    EXPECT_NE(before, withOutside);

    // The new half-edge v0 → v3 closes the part of the ring that runs from v3 over v2 back to v0,
    // and that part stays in f. The part from v0 over v1 to v3 goes to a new face, closed by the
    // twin v3 → v0.
    FbxTopoHalfEdge* h = mesh.SplitFace(f, v[0], v[3]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->origin, v[0]);
    EXPECT_EQ(h->End(), v[3]);
    EXPECT_EQ(f->edge, h);
    EXPECT_EQ(TopoFaceCorners(f), (std::vector<FbxTopoVertex*>{v[0], v[3], v[2]}));
    FbxTopoFace* n = h->twin->face;
    EXPECT_EQ(n->edge, h->twin);
    EXPECT_EQ(TopoFaceCorners(n), (std::vector<FbxTopoVertex*>{v[3], v[0], v[1]}));
    EXPECT_EQ(n, mesh.GetData()->GetLastFace());
    EXPECT_EQ(CheckTopoMesh(mesh), "");
}

TEST(TopoMeshTest, DeleteEdgeMergesAndDeleteFaceLeavesVertices) {
    Square s;
    EXPECT_FALSE(s.mesh.DeleteEdge(s.abc->edge));  // a boundary
    FbxTopoHalfEdge* diagonal = s.Diagonal();
    // The face of the half-edge passed in is the one that survives. The twin C → A lies in abc, so
    // abc takes in D and acd goes; of six half-edges the two on the diagonal disappear.
    ASSERT_TRUE(s.mesh.DeleteEdge(diagonal->twin));
    EXPECT_EQ(s.mesh.GetFaceCount(), 1);
    EXPECT_EQ(s.mesh.GetHalfEdgeCount(), 4);
    EXPECT_EQ(s.mesh.GetFirstFace(), s.abc);
    EXPECT_EQ(TopoFaceCorners(s.abc), (std::vector<FbxTopoVertex*>{s.a, s.b, s.c, s.d}));
    EXPECT_EQ(CheckTopoMesh(s.mesh), "");

    Square t;
    // A → B, B → C and C → A go with the face. A and C still have spokes in acd and must refer to
    // those, while B stays in the mesh with none.
    ASSERT_TRUE(t.mesh.DeleteFace(t.abc));
    EXPECT_EQ(t.mesh.GetVertexCount(), 4);
    EXPECT_EQ(t.mesh.GetFaceCount(), 1);
    EXPECT_EQ(t.b->edge, nullptr);  // its only spoke was in the face
    EXPECT_EQ(t.Diagonal()->twin, nullptr);
    EXPECT_NE(t.a->edge, nullptr);
    EXPECT_EQ(t.a->edge->face, t.acd);
    EXPECT_EQ(t.c->edge->face, t.acd);
    EXPECT_EQ(CheckTopoMesh(t.mesh), "");
}

TEST(TopoMeshTest, RingWalkVisitsEverySpokeOnceOnTheBoundaryAndInside) {
    FbxTopoMesh mesh;
    FbxTopoVertex* centre = mesh.AddVertex({0, 0, 0});
    FbxTopoVertex* p[4];
    for (int i = 0; i < 4; ++i) p[i] = mesh.AddVertex({std::cos(i * 1.0), std::sin(i * 1.0), 0});
    FbxTopoFace* faces[3];
    // The last side of each triangle, p[i + 1] → centre, pairs with the first side of the next
    // one. The result is an open fan whose boundaries lie at p[0] and p[3].
    for (int i = 0; i < 3; ++i) faces[i] = mesh.AddTriangle(centre, p[i], p[i + 1]);
    FbxTopoHalfEdge* out[3];
    for (int i = 0; i < 3; ++i) out[i] = faces[i]->edge;  // centre → p[i]
    // From the middle spoke the walk turns forward to the boundary, then back.
    centre->edge = out[1];
    EXPECT_EQ(Spokes(centre), (std::vector<FbxTopoHalfEdge*>{out[1], out[2], out[0]}));
    EXPECT_EQ(FbxTopoVertexDegree(centre), 3);
    std::vector<FbxTopoHalfEdge*> fromBoundary;
    // Starting at the boundary covers the fan in a single direction, so the walk has no need to
    // turn back and IsForward() holds throughout.
    for (FbxTopoVertexRing ring = FbxTopoVertexRing::StartAtBoundary(centre); ring.Current(); ring.Next()) {
        EXPECT_TRUE(ring.IsForward());
        fromBoundary.push_back(ring.Current());
    }
    EXPECT_EQ(fromBoundary, (std::vector<FbxTopoHalfEdge*>{out[0], out[1], out[2]}));
    FbxTopoHalfEdge *outgoing, *incoming;
    // At an open fan one half-edge without twin leaves the centre and one arrives: here centre →
    // p[0] and p[3] → centre.
    FbxTopoVertex::FindBoundarySpokes(centre, outgoing, incoming);
    EXPECT_EQ(outgoing, out[0]);
    EXPECT_EQ(incoming, faces[2]->edge->previous);  // p[3] → centre
    EXPECT_TRUE(FbxTopoVertex::HasBoundarySpoke(centre));
    EXPECT_EQ(FbxTopoVertex::FindFaceWithVertex(centre, p[3]), faces[2]);
    // The centre is a corner of each face around it, so the answer is the face of its reference
    // spoke, where the search begins.
    EXPECT_EQ(FbxTopoVertex::FindFaceWithVertex(centre, centre), faces[1]);

    FbxTypedArray list(0, &kFbxTopoPointerArrayType);
    ASSERT_TRUE(FbxTopoCollectSpokes(centre, list));
    ASSERT_EQ(list.GetCount(), 3);
    // The list has the order of the ring walk, out[1], out[2], out[0], so index 1 holds out[2].
    EXPECT_EQ(static_cast<FbxTopoHalfEdge**>(list.GetData())[1], out[2]);
    FbxTypedArrayType words = {nullptr, nullptr, nullptr, nullptr, nullptr, 3};
    // An array described by a different element type must be refused, not filled with pointers.
    FbxTypedArray wrong(0, &words);
    EXPECT_FALSE(FbxTopoCollectSpokes(centre, wrong));

    // Inside the mesh one full turn, counter-clockwise.
    FbxTopoMesh grid;
    // Two cells a side make nine vertices in rows of three, with v[4] in the middle. The cells are
    // cut by diagonals, two of which meet at v[4], so it has six spokes and not four.
    const std::vector<FbxTopoVertex*> v = BuildTopoGrid(grid, 2);
    const std::vector<FbxTopoHalfEdge*> around = Spokes(v[4]);
    ASSERT_EQ(around.size(), 6u);
    std::vector<FbxTopoVertex*> ends;
    for (FbxTopoHalfEdge* s : around) ends.push_back(s->End());
    const std::vector<FbxTopoVertex*> ccw = {v[0], v[1], v[5], v[8], v[7], v[3]};  // from its first spoke, to (0,0)
    EXPECT_EQ(ends, ccw);
    EXPECT_FALSE(FbxTopoVertex::HasBoundarySpoke(v[4]));
    // With no boundary to start from, the walk falls back to the vertex's reference spoke.
    EXPECT_EQ(FbxTopoVertexRing::StartAtBoundary(v[4]).Current(), v[4]->edge);
    EXPECT_EQ(FbxTopoVertexDegree(nullptr), 0);
}

TEST(TopoMeshTest, QueriesOfRecords) {
    Square s;
    FbxTopoHalfEdge* ab = s.abc->edge;
    FbxTopoHalfEdge* bc = ab->next;
    FbxTopoHalfEdge* ca = bc->next;
    EXPECT_EQ(FbxTopoHalfEdge::SharedVertex(ab, bc), s.b);
    EXPECT_EQ(FbxTopoHalfEdge::SharedVertex(ab, ca), s.a);
    // Null covers two situations: a half-edge with its twin or with itself has both endpoints in
    // common, and A → B has none in common with C → D.
    EXPECT_EQ(FbxTopoHalfEdge::SharedVertex(ca, ca->twin), nullptr);
    EXPECT_EQ(FbxTopoHalfEdge::SharedVertex(ab, ab), nullptr);
    EXPECT_EQ(FbxTopoHalfEdge::SharedVertex(ab, s.acd->edge->next), nullptr);  // C → D
    EXPECT_TRUE(FbxTopoHalfEdge::HasEndpoint(ab, s.b));
    EXPECT_FALSE(FbxTopoHalfEdge::HasEndpoint(ab, s.c));
    EXPECT_EQ(FbxTopoFace::FindEdgeToFace(s.abc, s.acd), ca);
    EXPECT_EQ(FbxTopoFace::FindEdgeToFace(s.abc, s.abc), nullptr);
    EXPECT_EQ(FbxTopoFace::FindHalfEdgeFrom(s.abc, s.c), ca);
    EXPECT_EQ(FbxTopoFace::FindHalfEdgeFrom(s.abc, s.d), nullptr);
    const FbxGeomPoint3d centroid = FbxTopoFace::Centroid(s.acd);
    EXPECT_DOUBLE_EQ(centroid.x, 1.0 / 3);
    EXPECT_DOUBLE_EQ(centroid.y, 2.0 / 3);
    // The direction counts: from C to A the answer is the half-edge in abc, not its twin A → C in
    // acd.
    EXPECT_EQ(s.mesh.FindEdge(s.c, s.a), ca);
    EXPECT_EQ(s.mesh.FindEdge(s.b, s.d), nullptr);
    EXPECT_TRUE(s.mesh.ContainsVertex(s.d));
    Square other;
    EXPECT_FALSE(s.mesh.ContainsVertex(other.d));
    EXPECT_TRUE(s.mesh.IsAllTriangles());
    FbxTopoMesh empty;
    // With no faces there is none that breaks the condition, so an empty mesh counts as all
    // triangles.
    EXPECT_TRUE(empty.IsAllTriangles());

    FbxTopoVertex::RefreshEdge(ab);  // A → B is A's spoke: A takes its other one
    EXPECT_EQ(s.a->edge, s.Diagonal());
    FbxTopoVertex::RefreshEdge(ab);  // no longer A's spoke: nothing happens
    EXPECT_EQ(s.a->edge, s.Diagonal());
}

TEST(TopoMeshTest, DeepCopyHasTheSameListsAndLinks) {
    FbxTopoMesh mesh;
    std::vector<FbxTopoVertex*> v = BuildTopoGrid(mesh, 3);
    ASSERT_FALSE(v.empty());
    // Holes and reused blocks, so that list order is not address order.
    ASSERT_TRUE(mesh.DeleteFace(mesh.GetFirstFace()->next->next));
    ASSERT_NE(mesh.InsertVertexInFace(mesh.GetFirstFace(), {0.6, 0.3, 0}), nullptr);
    // Tries half-edges from the end of the list until one can be flipped. A refused flip changes
    // nothing, so the failed attempts leave no trace.
    FbxTopoHalfEdge* flip = mesh.GetData()->GetLastHalfEdge();
    while (flip && !mesh.FlipEdge(flip)) flip = flip->listPrevious;
    ASSERT_NE(flip, nullptr);
    const std::string original = DescribeTopoMesh(mesh);

    FbxTopoMesh copy(mesh);
    ASSERT_TRUE(copy.IsValid());
    // The records of the two meshes lie at different addresses, so equal descriptions mean equal
    // order, links and contents, whatever the addresses.
    EXPECT_EQ(DescribeTopoMesh(copy), original);
    EXPECT_EQ(CheckTopoMesh(copy), "");
    EXPECT_NE(copy.GetFirstVertex(), mesh.GetFirstVertex());
    EXPECT_FALSE(copy.ContainsVertex(mesh.GetFirstVertex()));

    FbxTopoMesh assigned;
    // Gives the target contents of its own: Assign has to replace them, or this vertex would show
    // up in the description.
    ASSERT_NE(assigned.AddVertex({1, 2, 3}), nullptr);
    ASSERT_TRUE(assigned.Assign(mesh));
    EXPECT_EQ(DescribeTopoMesh(assigned), original);
    // If a link in the copy still led into the source, deleting a face here would damage the
    // source and change its description.
    ASSERT_TRUE(copy.DeleteFace(copy.GetFirstFace()));
    EXPECT_EQ(DescribeTopoMesh(mesh), original);
    // Self-assignment must not empty the mesh before reading from it.
    ASSERT_TRUE(assigned.Assign(assigned));
    EXPECT_EQ(DescribeTopoMesh(assigned), original);
}

// The raw fields of every record in list order: equal snapshots mean no
// record was added, removed or relinked. Cheaper than a description.
std::vector<uint64_t> Snapshot(const FbxTopoMesh& mesh) {
    std::vector<uint64_t> raw;
    // Five words for a vertex (address, edge, three coordinates), six for a half-edge and two for
    // a face, so the vector does not have to grow.
    raw.reserve(5 * mesh.GetVertexCount() + 6 * mesh.GetHalfEdgeCount() + 2 * mesh.GetFaceCount());
    auto put = [&](const void* p) { raw.push_back(reinterpret_cast<uintptr_t>(p)); };
    for (const FbxTopoVertex* v = mesh.GetFirstVertex(); v; v = v->next) {
        put(v);
        put(v->edge);
        uint64_t bits[3];
        // Reads 24 bytes starting at x, which relies on the three coordinates lying side by side.
        // Comparing bits instead of doubles tells 0 from -0 and lets a NaN match itself.
        std::memcpy(bits, &v->x, sizeof(bits));
        raw.insert(raw.end(), bits, bits + 3);
    }
    for (const FbxTopoHalfEdge* h = mesh.GetFirstHalfEdge(); h; h = h->listNext) {
        for (const void* p : {static_cast<const void*>(h), static_cast<const void*>(h->origin),
                              static_cast<const void*>(h->next), static_cast<const void*>(h->previous),
                              static_cast<const void*>(h->twin), static_cast<const void*>(h->face)})
            put(p);
    }
    for (const FbxTopoFace* f = mesh.GetFirstFace(); f; f = f->next) {
        put(f);
        put(f->edge);
    }
    return raw;
}

// A random edit on a random record: the mesh must stay whole whether the
// edit is done or refused, and a refused edit must change nothing.
class RandomEditor {
public:
    // Holds a reference, so the mesh must outlive the editor. The seed fixes the random engine's
    // sequence, which makes a failing run repeatable.
    RandomEditor(FbxTopoMesh& mesh, unsigned seed) : mMesh(mesh), mRandom(seed) {}

    // Picks a vertex, a face, a half-edge and a point before the kind of edit is known, takes a
    // snapshot, performs one of thirteen actions and checks the result. The record lists are
    // rebuilt at each step, since the previous edit may have removed records or added some.
    void Step(int step) {
        const std::vector<FbxTopoVertex*> vertices = All(mMesh.GetFirstVertex());
        const std::vector<FbxTopoFace*> faces = All(mMesh.GetFirstFace());
        const std::vector<FbxTopoHalfEdge*> halfEdges = AllHalfEdges(mMesh);
        // Pick takes a remainder by the size of the list, so an empty one must not get that far.
        if (vertices.empty() || faces.empty() || halfEdges.empty()) return;
        FbxTopoVertex* v = Pick(vertices);
        FbxTopoFace* f = Pick(faces);
        FbxTopoHalfEdge* h = Pick(halfEdges);
        const FbxGeomPoint3d p = {Uniform(), Uniform(), 0};
        const std::vector<uint64_t> before = Snapshot(mMesh);
        const int kind = static_cast<int>(mRandom() % 13);
        bool done = false;
        switch (kind) {
            case 0: done = mMesh.InsertVertexInFace(f, p) != nullptr; break;
            case 1: {
                const std::vector<FbxTopoVertex*> corners = TopoFaceCorners(f);
                // Both corners come from the same ring but may be equal or adjacent, so this case
                // produces refusals as well as splits.
                done = mMesh.SplitFace(f, Pick(corners), Pick(corners)) != nullptr;
                break;
            }
            case 2: done = mMesh.FlipEdge(h); break;
            case 3: done = mMesh.DeleteEdge(h); break;
            // Deletes in about one turn out of four, which slows the loss of faces. A turn without
            // deletion counts as refused, and the snapshot must then match.
            case 4: done = mRandom() % 4 == 0 && mMesh.DeleteFace(f); break;
            case 5: done = mMesh.SplitEdge(h, p) != nullptr; break;
            case 6: done = mMesh.AttachTriangleOnEdge(h->face, h, p) != nullptr; break;
            case 7: {
                // For a vertex with a single spoke a null result does not settle whether it was
                // removed, so the mesh is asked if it still contains v. The degree is read first
                // because v may no longer exist after the call.
                const int spokes = FbxTopoVertexDegree(v);
                done = mMesh.RemoveVertex(v) != nullptr || (spokes == 1 && !mMesh.ContainsVertex(v));
                break;
            }
            case 8: done = mMesh.DissolveVertex(v); break;
            // The second half-edge is taken from the ring of h, so both lie in one face; picking h
            // itself or a neighbour gives a refusal.
            case 9: done = mMesh.SplitFaceAtHalfEdges(h, Pick(Ring(h->face))) != nullptr; break;
            case 10: {
                // Grow at a boundary, or tie three random vertices together.
                FbxTopoVertex* third = mMesh.AddVertex(p);
                // At a boundary the triangle starts with End → origin, the reverse of h, and so
                // becomes its neighbour. Otherwise two picks may coincide and the triangle is
                // refused; third is not in the list, which was made before it was added.
                if (h->twin)
                    done = mMesh.AddTriangle(Pick(vertices), Pick(vertices), third) != nullptr;
                else
                    done = mMesh.AddTriangle(h->End(), h->origin, third) != nullptr;
                if (!done) done = true;  // the vertex was added all the same
                break;
            }
            case 11: {
                const FbxGeomPoint3d chain[2] = {p, {p.y, p.x, 0}};
                const std::vector<FbxTopoVertex*> corners = TopoFaceCorners(f);
                // Passes one or two points of the chain. Equal or adjacent corners are possible
                // here too, and whatever the outcome, the checks below apply.
                done = mMesh.InsertPolyline(f, Pick(corners), Pick(corners), chain, 1 + mRandom() % 2) != nullptr;
                break;
            }
            case 12: {
                // Copying does not edit the mesh, so this case compares the descriptions and
                // returns without the checks below.
                FbxTopoMesh copy(mMesh);
                EXPECT_EQ(DescribeTopoMesh(copy), DescribeTopoMesh(mMesh)) << "step " << step;
                return;
            }
        }
        // Runs after refused edits too: the links have to be whole in either case.
        const std::string problem = CheckTopoMesh(mMesh);
        ASSERT_EQ(problem, "") << "edit " << kind << " at step " << step;
        if (!done) {
            // Compared inside ASSERT_TRUE, so a failure prints the short message and not two long
            // vectors of raw words.
            ASSERT_TRUE(Snapshot(mMesh) == before) << "refused edit " << kind << " at step " << step;
        }
    }

private:
    template <typename T>
    T Pick(const std::vector<T>& from) {
        return from[mRandom() % from.size()];
    }
    // The point can lie anywhere from 0 to 4 in x and y, inside the chosen face or not; these
    // sequences check links, not geometry.
    double Uniform() { return std::uniform_real_distribution<double>(0, 4)(mRandom); }

    FbxTopoMesh& mMesh;
    std::mt19937 mRandom;
};

TEST(TopoMeshTest, RandomEditSequencesKeepEveryLink) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        FbxTopoMesh mesh;
        ASSERT_FALSE(BuildTopoGrid(mesh, 3).empty());
        RandomEditor editor(mesh, seed);
        // A failed ASSERT leaves only Step, not the test, so the loop has to look for fatal
        // failures itself.
        for (int step = 0; step < 120 && !HasFatalFailure(); ++step) editor.Step(step);
        if (HasFatalFailure()) return;
    }
}

TEST(TopoMeshTest, AFailedAllocationLeavesTheMeshAsItWas) {
    testing::CountingAllocator counting;
    // Each round repeats the whole scenario with the failure one allocation later. If the scenario
    // needs ten allocations, rounds 1 to 10 each hit one, and round 11 runs through and ends the
    // loop.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        counting.FailAt(n);
        bool refused = false;
        {
            // The mesh lives in an inner block so that it is destroyed before the live allocations
            // are counted.
            FbxTopoMesh mesh;
            if (!mesh.IsValid()) {
                refused = true;
            } else {
                // Each edit either happens or leaves the mesh exactly as it was.
                auto edit = [&](const std::function<bool()>& step) {
                    // Described afresh before each edit, because the edits that succeeded earlier
                    // have changed the mesh.
                    const std::string before = DescribeTopoMesh(mesh);
                    if (step()) return;
                    refused = true;
                    EXPECT_EQ(DescribeTopoMesh(mesh), before);
                };
                std::vector<FbxTopoVertex*> v;
                for (int i = 0; i < 4; ++i)
                    edit([&] {
                        FbxTopoVertex* added = mesh.AddVertex({double(i & 1), double(i >> 1), 0});
                        if (added) v.push_back(added);
                        return added != nullptr;
                    });
                // A refused vertex leaves v shorter, and the triangles index all four. The edits
                // further on cope with a mesh that has no faces or half-edges by returning false.
                if (v.size() == 4) {
                    edit([&] { return mesh.AddTriangle(v[0], v[1], v[3]) != nullptr; });
                    edit([&] { return mesh.AddTriangle(v[0], v[3], v[2]) != nullptr; });
                }
                edit([&] { return mesh.GetFirstFace() && mesh.InsertVertexInFace(mesh.GetFirstFace(), {0.6, 0.3, 0}); });
                edit([&] { return mesh.GetFirstHalfEdge() && mesh.SplitEdge(mesh.GetFirstHalfEdge(), {0.5, 0, 0}); });
                edit([&] {
                    FbxTopoMesh copy(mesh);
                    // A constructor has no result to return, so a copy that ran out of memory
                    // shows it through IsValid().
                    if (!copy.IsValid()) return false;
                    EXPECT_EQ(DescribeTopoMesh(copy), DescribeTopoMesh(mesh));
                    return true;
                });
                edit([&] {
                    FbxTopoMesh target;
                    return target.IsValid() && target.Assign(mesh);
                });
                EXPECT_EQ(CheckTopoMesh(mesh), "");
            }
        }
        // Whatever was refused on the way, the meshes and their copies must have given back all
        // their memory.
        EXPECT_EQ(counting.Live(), 0);
        // Without an injected failure nothing may have been refused, and with one something must
        // have been; a failure passed over in silence would be caught here.
        if (!counting.Injected()) {
            EXPECT_FALSE(refused);
            break;
        }
        EXPECT_TRUE(refused);
    }
}

TEST(TopoMeshTest, NullAndMisshapenArgumentsChangeNothing) {
    Square s;
    FbxTopoVertex* lone = s.mesh.AddVertex({9, 9, 0});
    FbxTopoHalfEdge* boundary = s.abc->edge;
    // With a count of 2 this has too few corners. With 3 the first and last are both A, so the
    // closing side would join A to itself.
    FbxTopoVertex* twice[3] = {s.a, s.b, s.a};
    // Taken after the lone vertex was added, so that it belongs to the state each case must
    // preserve.
    const std::string before = DescribeTopoMesh(s.mesh);
    // Each function returns true when its call is refused, and none runs until the loop below.
    // RemoveVertex on A also checks that A is still there, since a null result alone would not
    // show it.
    const struct {
        const char* name;
        std::function<bool()> refused;
    } kCases[] = {
        {"AddTriangle null", [&] { return !s.mesh.AddTriangle(s.a, nullptr, s.c); }},
        {"AddTriangle repeated", [&] { return !s.mesh.AddTriangle(s.a, s.a, s.c); }},
        {"AddPolygon two", [&] { return !s.mesh.AddPolygon(twice, 2); }},
        {"AddPolygon closing repeat", [&] { return !s.mesh.AddPolygon(twice, 3); }},
        {"AddPolygon null", [&] { return !s.mesh.AddPolygon(nullptr, 3); }},
        {"InsertVertexInFace null", [&] { return !s.mesh.InsertVertexInFace(nullptr, {0, 0, 0}); }},
        {"SplitFace null", [&] { return !s.mesh.SplitFace(nullptr, s.a, s.c); }},
        {"FlipEdge null", [&] { return !s.mesh.FlipEdge(nullptr); }},
        {"FlipEdge boundary", [&] { return !s.mesh.FlipEdge(boundary); }},
        {"DeleteEdge null", [&] { return !s.mesh.DeleteEdge(nullptr); }},
        {"DeleteEdge boundary", [&] { return !s.mesh.DeleteEdge(boundary); }},
        {"DeleteFace null", [&] { return !s.mesh.DeleteFace(nullptr); }},
        {"FindEdge null", [&] { return !s.mesh.FindEdge(nullptr, s.a); }},
        {"SplitEdge null", [&] { return !s.mesh.SplitEdge(nullptr, {0, 0, 0}); }},
        {"SplitFaceAtHalfEdges same", [&] { return !s.mesh.SplitFaceAtHalfEdges(boundary, boundary); }},
        {"SplitFaceAtHalfEdges neighbours", [&] { return !s.mesh.SplitFaceAtHalfEdges(boundary, boundary->next); }},
        {"SplitFaceAtHalfEdges two faces", [&] { return !s.mesh.SplitFaceAtHalfEdges(boundary, s.acd->edge); }},
        {"RemoveVertex isolated", [&] { return !s.mesh.RemoveVertex(lone); }},
        {"RemoveVertex two spokes", [&] { return !s.mesh.RemoveVertex(s.a) && s.mesh.ContainsVertex(s.a); }},
        {"DissolveVertex triangle corner", [&] { return !s.mesh.DissolveVertex(s.b); }},
        {"CollapseFace null", [&] { return !s.mesh.CollapseFace({nullptr, nullptr, nullptr, nullptr}); }},
        {"CollapseFace k not after h", [&] { return !s.mesh.CollapseFace({s.c, boundary, boundary, s.abc}); }},
        {"AttachTriangleOnEdge wrong face", [&] { return !s.mesh.AttachTriangleOnEdge(s.acd, boundary, {}); }},
        {"InsertPolyline no points", [&] { return !s.mesh.InsertPolyline(s.abc, s.a, s.c, nullptr, 1); }},
        {"InsertPolyline not a corner", [&] {
             // The point itself is valid, so the refusal has to come from lone, which is no corner
             // of abc.
             const FbxGeomPoint3d p = {0, 0, 0};
             return !s.mesh.InsertPolyline(s.abc, s.a, lone, &p, 1);
         }},
        {"CutVertex without twin", [&] { return !s.mesh.CutVertex(boundary, boundary->next); }},
        {"CutAtHalfEdge not its spoke", [&] { return !s.mesh.CutAtHalfEdge(s.b, s.Diagonal()); }},
        {"CutEdge boundary", [&] { return !s.mesh.CutEdge(boundary); }},
        {"SewEdges twinned", [&] { return !s.mesh.SewEdges(boundary, s.Diagonal()); }},
        {"SewEdges one half-edge", [&] { return !s.mesh.SewEdges(boundary, boundary); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.refused());
        // Compared after each case, so the cases stay independent and a change is reported under
        // the name that caused it.
        EXPECT_EQ(DescribeTopoMesh(s.mesh), before);
    }
}

}  // namespace
}  // namespace orvan
