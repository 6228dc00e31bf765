#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geometry/convert/triangulation/topo_mesh.h"
#include "testing/topo_mesh_check.h"

namespace orvan {
namespace {

using testing::BuildTopoGrid;
using testing::CheckTopoMesh;
using testing::DescribeTopoMesh;
using testing::TopoFaceCorners;
using Square = testing::TopoSquare;
using Corners = std::vector<FbxTopoVertex*>;

TEST(TopoMeshEditTest, SplitEdgeAndDissolveVertexUndoEachOther) {
    Square s;
    const std::string before = DescribeTopoMesh(s.mesh);
    FbxTopoHalfEdge* diagonal = s.Diagonal();
    FbxTopoHalfEdge* twin = diagonal->twin;
    FbxTopoVertex* m = s.mesh.SplitEdge(diagonal, {0.5, 0.5, 0});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(TopoFaceCorners(s.acd), (Corners{s.a, m, s.c, s.d}));
    EXPECT_EQ(TopoFaceCorners(s.abc), (Corners{s.a, s.b, s.c, m}));
    EXPECT_EQ(diagonal->End(), m);
    EXPECT_EQ(diagonal->twin, twin->next);  // A → M with M → A
    EXPECT_EQ(twin->twin, diagonal->next);  // C → M with M → C
    EXPECT_EQ(m->edge, diagonal->next);
    EXPECT_EQ(FbxTopoVertexDegree(m), 2);
    EXPECT_EQ(CheckTopoMesh(s.mesh), "");

    ASSERT_TRUE(s.mesh.DissolveVertex(m));
    EXPECT_EQ(s.mesh.GetVertexCount(), 4);
    EXPECT_EQ(s.mesh.GetHalfEdgeCount(), 6);
    EXPECT_TRUE(s.mesh.IsAllTriangles());
    EXPECT_EQ(DescribeTopoMesh(s.mesh), before);

    // On a boundary edge the new corner has one spoke without twin; it
    // dissolves while the face keeps more than three corners.
    FbxTopoVertex* edge = s.mesh.SplitEdge(s.abc->edge, {0.5, 0, 0});
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->edge->twin, nullptr);
    EXPECT_EQ(TopoFaceCorners(s.abc), (Corners{s.a, edge, s.b, s.c}));
    ASSERT_TRUE(s.mesh.DissolveVertex(edge));
    EXPECT_EQ(TopoFaceCorners(s.abc), (Corners{s.a, s.b, s.c}));
    EXPECT_FALSE(s.mesh.DissolveVertex(s.b));  // its face is a triangle
    EXPECT_EQ(CheckTopoMesh(s.mesh), "");
}

TEST(TopoMeshEditTest, SplitFaceAtHalfEdgesGivesTheNewFacePsSide) {
    FbxTopoMesh mesh;
    FbxTopoVertex* v[5];
    for (int i = 0; i < 5; ++i) v[i] = mesh.AddVertex({double(i), double(i % 2), 0});
    FbxTopoFace* f = mesh.AddPolygon(v, 5);
    ASSERT_NE(f, nullptr);
    FbxTopoHalfEdge* p = f->edge->next;  // v1 → v2
    FbxTopoHalfEdge* q = p->next->next->next;  // v4 → v0
    FbxTopoFace* n = mesh.SplitFaceAtHalfEdges(p, q);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(TopoFaceCorners(n), (Corners{v[4], v[1], v[2], v[3]}));
    EXPECT_EQ(n->edge->origin, v[4]);  // r, from q's origin
    EXPECT_EQ(n->edge->next, p);
    EXPECT_EQ(TopoFaceCorners(f), (Corners{v[1], v[4], v[0]}));
    EXPECT_EQ(f->edge->next, q);
    EXPECT_EQ(f->edge->twin, n->edge);
    EXPECT_EQ(CheckTopoMesh(mesh), "");
}

TEST(TopoMeshEditTest, RemoveVertexOfThreeTrianglesOrOneSpoke) {
    // The middle triangle of a row of three, with a vertex inserted in it.
    FbxTopoMesh mesh;
    FbxTopoVertex* v[5];
    for (int i = 0; i < 5; ++i) v[i] = mesh.AddVertex({double(i), double(i % 2), 0});
    ASSERT_TRUE(mesh.AddTriangle(v[0], v[1], v[2]) && mesh.AddTriangle(v[2], v[1], v[3]));
    FbxTopoFace* last = mesh.AddTriangle(v[2], v[3], v[4]);
    ASSERT_NE(last, nullptr);
    FbxTopoFace* middle = mesh.GetFirstFace()->next;
    std::vector<FbxTopoHalfEdge*> outside;
    for (FbxTopoHalfEdge* h = middle->edge;; h = h->next) {
        outside.push_back(h->twin);
        if (h->next == middle->edge) break;
    }
    FbxTopoVertex* centre = mesh.InsertVertexInFace(middle, {2, 0.6, 0});
    ASSERT_NE(centre, nullptr);
    const std::string withCentre = DescribeTopoMesh(mesh);
    FbxTopoFace* merged = mesh.RemoveVertex(centre);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(mesh.GetVertexCount(), 5);
    EXPECT_EQ(mesh.GetFaceCount(), 3);
    EXPECT_EQ(mesh.GetHalfEdgeCount(), 9);
    Corners corners = TopoFaceCorners(merged);
    std::rotate(corners.begin(), std::find(corners.begin(), corners.end(), v[2]), corners.end());
    EXPECT_EQ(corners, (Corners{v[2], v[1], v[3]}));  // the winding of the faces it replaces
    int twinned = 0;
    for (FbxTopoHalfEdge* h = merged->edge;; h = h->next) {
        for (FbxTopoHalfEdge* o : outside) twinned += o && h->twin == o;
        if (h->next == merged->edge) break;
    }
    EXPECT_EQ(twinned, 2);  // the inner sides meet their neighbours again
    EXPECT_EQ(CheckTopoMesh(mesh), "");
    EXPECT_NE(withCentre, DescribeTopoMesh(mesh));

    // v[0] and v[4] are corners with one spoke: each goes with its face.
    EXPECT_EQ(mesh.RemoveVertex(v[4]), nullptr);
    EXPECT_FALSE(mesh.ContainsVertex(v[4]));
    EXPECT_EQ(mesh.GetFaceCount(), 2);
    EXPECT_EQ(CheckTopoMesh(mesh), "");
    // A corner of two faces and a boundary vertex of three faces are refused.
    const std::string kept = DescribeTopoMesh(mesh);
    EXPECT_EQ(mesh.RemoveVertex(v[1]), nullptr);
    EXPECT_EQ(DescribeTopoMesh(mesh), kept);
    FbxTopoMesh grid;
    const std::vector<FbxTopoVertex*> g = BuildTopoGrid(grid, 2);
    const std::string gridBefore = DescribeTopoMesh(grid);
    EXPECT_EQ(grid.RemoveVertex(g[1]), nullptr);  // on the boundary, three faces
    EXPECT_EQ(grid.RemoveVertex(g[4]), nullptr);  // inside, six faces
    EXPECT_EQ(DescribeTopoMesh(grid), gridBefore);
}

TEST(TopoMeshEditTest, RemovingAVertexWithASecondFanIsRefused) {
    // Two triangles that touch only at v: its ring walk sees one of them.
    FbxTopoMesh mesh;
    FbxTopoVertex* v = mesh.AddVertex({0, 0, 0});
    FbxTopoVertex* p[4];
    for (int i = 0; i < 4; ++i) p[i] = mesh.AddVertex({double(i), 1, 0});
    ASSERT_NE(mesh.AddTriangle(v, p[0], p[1]), nullptr);
    ASSERT_NE(mesh.AddTriangle(v, p[2], p[3]), nullptr);
    EXPECT_EQ(FbxTopoVertexDegree(v), 1);
    const std::string before = DescribeTopoMesh(mesh);
    EXPECT_EQ(mesh.RemoveVertex(v), nullptr);
    EXPECT_TRUE(mesh.ContainsVertex(v));
    EXPECT_EQ(DescribeTopoMesh(mesh), before);
}

TEST(TopoMeshEditTest, AttachTriangleOnEdgeAndInsertPolyline) {
    Square s;
    FbxTopoHalfEdge* ab = s.abc->edge;
    FbxTopoHalfEdge* bc = ab->next;
    FbxTopoVertex* m = s.mesh.AttachTriangleOnEdge(s.abc, ab, {0.5, 0.2, 0});
    ASSERT_NE(m, nullptr);
    FbxTopoFace* triangle = ab->face;
    EXPECT_NE(triangle, s.abc);
    EXPECT_EQ(TopoFaceCorners(s.abc), (Corners{s.b, s.c, s.a, m}));
    EXPECT_EQ(s.abc->edge, bc);
    EXPECT_EQ(TopoFaceCorners(triangle), (Corners{s.a, s.b, m}));
    EXPECT_EQ(s.a->edge, ab);
    EXPECT_EQ(s.b->edge, bc);
    EXPECT_EQ(m->edge->End(), s.b);
    EXPECT_EQ(m->edge->face, s.abc);
    EXPECT_EQ(CheckTopoMesh(s.mesh), "");

    const FbxGeomPoint3d points[3] = {{0.25, 0.1, 0}, {0.5, 0.1, 0}, {0.75, 0.1, 0}};
    const struct {
        const char* name;
        bool reversed;  // from B to A along the face's A → B
    } kSides[] = {{"along A to B", false}, {"against it", true}};
    for (const auto& side : kSides) {
        SCOPED_TRACE(side.name);
        Square t;
        FbxTopoVertex* from = side.reversed ? t.b : t.a;
        FbxTopoVertex* to = side.reversed ? t.a : t.b;
        FbxTopoFace* far = t.mesh.InsertPolyline(t.abc, from, to, points, 3);
        ASSERT_NE(far, nullptr);
        // The chain runs from `from` to `to` through the points in order.
        Corners chain = {from};
        for (FbxTopoHalfEdge* h = FbxTopoFace::FindHalfEdgeFrom(t.abc, from);;) {
            h = side.reversed ? h->previous : h->next;
            FbxTopoVertex* at = h->origin;
            chain.push_back(at);
            if (at == to) break;
        }
        ASSERT_EQ(chain.size(), 5u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(chain[i + 1]->Position(), points[i]);
        EXPECT_EQ(FbxTopoFace::EdgeCount(t.abc), 6);
        EXPECT_EQ(FbxTopoFace::EdgeCount(far), 5);
        EXPECT_NE(FbxTopoFace::FindHalfEdgeFrom(far, t.a), nullptr);
        EXPECT_EQ(CheckTopoMesh(t.mesh), "");
    }

    // Between corners that share no edge: a diagonal split three ways.
    FbxTopoMesh mesh;
    FbxTopoVertex* v[4];
    for (int i = 0; i < 4; ++i) v[i] = mesh.AddVertex({double(i == 1 || i == 2), double(i >= 2), 0});
    FbxTopoFace* quad = mesh.AddQuad(v[0], v[1], v[2], v[3]);
    const FbxGeomPoint3d inside[2] = {{0.3, 0.3, 0}, {0.6, 0.6, 0}};
    FbxTopoFace* n = mesh.InsertPolyline(quad, v[0], v[2], inside, 2);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(TopoFaceCorners(quad).size(), 5u);
    EXPECT_EQ(TopoFaceCorners(quad)[0], v[0]);
    EXPECT_EQ(TopoFaceCorners(quad)[1]->Position(), inside[0]);
    EXPECT_EQ(TopoFaceCorners(quad)[2]->Position(), inside[1]);
    EXPECT_EQ(TopoFaceCorners(quad)[3], v[2]);
    EXPECT_EQ(FbxTopoFace::EdgeCount(n), 5);
    EXPECT_NE(FbxTopoFace::FindHalfEdgeFrom(n, v[1]), nullptr);
    EXPECT_EQ(CheckTopoMesh(mesh), "");
}

TEST(TopoMeshEditTest, CollapseFaceFoldsItsVertexAway) {
    // F = (w, c, u) with h = w → c and k = c → u; beside it (u, c, d) on
    // k's twin and (c, w, x) on h's twin.
    FbxTopoMesh mesh;
    FbxTopoVertex* w = mesh.AddVertex({0, 0, 0});
    FbxTopoVertex* c = mesh.AddVertex({2, 0, 0});
    FbxTopoVertex* u = mesh.AddVertex({0.1, 0.5, 0});
    FbxTopoVertex* d = mesh.AddVertex({1, 2, 0});
    FbxTopoVertex* x = mesh.AddVertex({1, -2, 0});
    FbxTopoFace* f = mesh.AddTriangle(w, c, u);
    FbxTopoFace* beside = mesh.AddTriangle(u, c, d);
    FbxTopoFace* below = mesh.AddTriangle(c, w, x);
    ASSERT_TRUE(f && beside && below);
    FbxTopoHalfEdge* h = f->edge;
    FbxTopoHalfEdge* k = h->next;
    FbxTopoHalfEdge* kTwin = k->twin;
    FbxTopoHalfEdge* hTwin = h->twin;
    ASSERT_TRUE(kTwin && hTwin);
    EXPECT_EQ(mesh.CollapseFace({u, h, k, f}), w);
    EXPECT_FALSE(mesh.ContainsVertex(u));
    EXPECT_EQ(mesh.GetFaceCount(), 2);
    EXPECT_EQ(TopoFaceCorners(beside), (Corners{w, c, d}));
    EXPECT_EQ(kTwin->twin, hTwin);
    EXPECT_EQ(w->edge, kTwin);
    EXPECT_EQ(CheckTopoMesh(mesh), "");

    // Without k's twin, a vertex with half-edges beyond the face is refused.
    FbxTopoMesh open;
    FbxTopoVertex* q[4];
    for (int i = 0; i < 4; ++i) q[i] = open.AddVertex({double(i), double(i * i), 0});
    FbxTopoFace* g = open.AddTriangle(q[0], q[1], q[2]);
    ASSERT_NE(open.AddTriangle(q[2], q[3], q[0]), nullptr);  // q[2] → q[0] makes no twin for k
    const std::string before = DescribeTopoMesh(open);
    EXPECT_EQ(open.CollapseFace({q[2], g->edge, g->edge->next, g}), nullptr);
    EXPECT_EQ(DescribeTopoMesh(open), before);
}

TEST(TopoMeshEditTest, CutsAndSewing) {
    // Cutting the diagonal of the square: both ends are on the boundary,
    // so both are duplicated and the triangles come apart.
    Square s;
    FbxTopoHalfEdge* diagonal = s.Diagonal();
    FbxTopoHalfEdge* twin = diagonal->twin;
    ASSERT_TRUE(s.mesh.CutEdge(diagonal));
    EXPECT_EQ(s.mesh.GetVertexCount(), 6);
    EXPECT_EQ(diagonal->twin, nullptr);
    EXPECT_NE(twin->origin, s.c);
    EXPECT_NE(twin->End(), s.a);
    EXPECT_EQ(twin->origin->Position(), s.c->Position());
    EXPECT_EQ(CheckTopoMesh(s.mesh), "");
    ASSERT_TRUE(s.mesh.SewEdges(diagonal, twin));
    EXPECT_EQ(s.mesh.GetVertexCount(), 4);
    EXPECT_EQ(diagonal->twin, twin);
    EXPECT_EQ(twin->origin, s.c);
    EXPECT_EQ(TopoFaceCorners(s.abc), (Corners{s.a, s.b, s.c}));
    EXPECT_EQ(CheckTopoMesh(s.mesh), "");

    // Inside a grid the cut is a slit: no vertex is duplicated.
    FbxTopoMesh grid;
    const std::vector<FbxTopoVertex*> g = BuildTopoGrid(grid, 3);
    FbxTopoHalfEdge* inner = grid.FindEdge(g[5], g[10]);  // (1,1) to (2,2)
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(grid.CutEdge(inner));
    EXPECT_EQ(grid.GetVertexCount(), 16);
    EXPECT_EQ(inner->twin, nullptr);
    EXPECT_EQ(CheckTopoMesh(grid), "");
    // A second cut at (1,1) splits its fan: the part after the twin of the
    // incoming half-edge gets a vertex of its own.
    FbxTopoHalfEdge* incoming = grid.FindEdge(g[4], g[5]);  // (0,1) to (1,1)
    ASSERT_NE(incoming, nullptr);
    const int degree = FbxTopoVertexDegree(g[5]);  // still all six: the slit leaves one open fan
    FbxTopoVertex* copy = grid.CutVertex(incoming, inner);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Position(), g[5]->Position());
    EXPECT_EQ(g[5]->edge, inner);
    EXPECT_GT(FbxTopoVertexDegree(copy), 0);
    EXPECT_GT(FbxTopoVertexDegree(g[5]), 0);
    EXPECT_EQ(FbxTopoVertexDegree(copy) + FbxTopoVertexDegree(g[5]), degree);
    EXPECT_EQ(CheckTopoMesh(grid), "");

    // CutAtHalfEdge on a full fan has nothing to cut; on an open one it splits.
    FbxTopoMesh fan;
    const std::vector<FbxTopoVertex*> f = BuildTopoGrid(fan, 2);
    const std::string whole = DescribeTopoMesh(fan);
    EXPECT_EQ(fan.CutAtHalfEdge(f[4], f[4]->edge), nullptr);
    EXPECT_EQ(DescribeTopoMesh(fan), whole);
    FbxTopoHalfEdge* first = fan.FindEdge(f[4], f[5]);
    FbxTopoHalfEdge* second = fan.FindEdge(f[4], f[3]);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(fan.CutEdge(first));  // a slit: (1,1) keeps one open fan
    FbxTopoVertex* apart = fan.CutAtHalfEdge(f[4], second);
    ASSERT_NE(apart, nullptr);
    EXPECT_EQ(f[4]->edge, second);
    EXPECT_EQ(FbxTopoVertexDegree(apart) + FbxTopoVertexDegree(f[4]), 6);
    EXPECT_EQ(CheckTopoMesh(fan), "");
}

}  // namespace
}  // namespace orvan
