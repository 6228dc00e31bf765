/*
 * Verifies and prints half-edge meshes, and builds small ones for tests. IndexAll walks the mesh's
 * three linked lists and gives each record its position; CheckTopoMesh and DescribeTopoMesh both
 * start from it and go no further when a list is broken. The later steps look a link up by address
 * before they follow it, so a pointer to a record outside the mesh is reported rather than read.
 * BuildTopoGrid and TopoSquare make meshes with known vertex order, and TopoFaceCorners reads a
 * face back from its ring.
 */
#include "testing/topo_mesh_check.h"

#include <sstream>
#include <unordered_map>

#include "geometry/convert/triangulation/topo_mesh.h"

namespace orvan::testing {
namespace {

// Keyed by address, so two records with equal contents stay apart; the value is the record's
// position in its list, from 0.
template <typename Record>
using Index = std::unordered_map<const Record*, int>;

// Filled by IndexAll. CheckTopoMesh and DescribeTopoMesh rely on all three maps being complete
// before they look at links between kinds.
struct Indices {
    Index<FbxTopoVertex> vertices;
    Index<FbxTopoHalfEdge> halfEdges;
    Index<FbxTopoFace> faces;
};

// Answers the position, -1 for null, or -2 for a record that is not in the list. A test for `< 0`
// thus refuses both cases. The record itself is not read, so a dangling pointer may be passed.
template <typename Record>
int Find(const Index<Record>& index, const Record* record) {
    if (!record) return -1;
    const auto it = index.find(record);
    return it == index.end() ? -2 : it->second;
}

// Walks one list forwards, checking the back links and the count.
template <typename Record, typename NextOf, typename PreviousOf>
std::string IndexList(const Record* first, int count, NextOf next, PreviousOf previous, const char* kind,
                      Index<Record>& index) {
    const Record* before = nullptr;
    int n = 0;
    for (const Record* r = first; r; r = next(r)) {
        // The first record must have no predecessor and each later one must name the record just
        // visited. This also stops a loop: in A, B, A the second visit to A comes after B, but A's
        // back link is null.
        if (previous(r) != before) return std::string(kind) + " list: back link broken at " + std::to_string(n);
        if (!index.emplace(r, n).second) return std::string(kind) + " list: cycle at " + std::to_string(n);
        before = r;
        ++n;
    }
    if (n != count) return std::string(kind) + " count " + std::to_string(count) + " but list " + std::to_string(n);
    return "";
}

// A mesh without data gives "" and empty maps, so a caller has to test GetData() again before it
// reads the lists. A later list is walked only when the earlier ones held.
std::string IndexAll(const FbxTopoMesh& mesh, Indices& ix) {
    const FbxTopoMeshData* data = mesh.GetData();
    if (!data) return "";
    std::string problem = IndexList(
        data->GetFirstVertex(), data->GetVertexCount(), [](const FbxTopoVertex* v) { return v->next; },
        [](const FbxTopoVertex* v) { return v->previous; }, "vertex", ix.vertices);
    if (problem.empty())
        problem = IndexList(
            data->GetFirstHalfEdge(), data->GetHalfEdgeCount(), [](const FbxTopoHalfEdge* h) { return h->listNext; },
            [](const FbxTopoHalfEdge* h) { return h->listPrevious; }, "half-edge", ix.halfEdges);
    if (problem.empty())
        problem = IndexList(
            data->GetFirstFace(), data->GetFaceCount(), [](const FbxTopoFace* f) { return f->next; },
            [](const FbxTopoFace* f) { return f->previous; }, "face", ix.faces);
    // The last records are the ends of the walks (null for an empty list).
    if (problem.empty() && Find(ix.vertices, data->GetLastVertex()) != data->GetVertexCount() - 1)
        problem = "last vertex is not the end of the list";
    // An empty list needs no case of its own: Find answers -1 for the null last record, which
    // equals 0 - 1.
    if (problem.empty() && Find(ix.halfEdges, data->GetLastHalfEdge()) != data->GetHalfEdgeCount() - 1)
        problem = "last half-edge is not the end of the list";
    if (problem.empty() && Find(ix.faces, data->GetLastFace()) != data->GetFaceCount() - 1)
        problem = "last face is not the end of the list";
    return problem;
}

}  // namespace

// The order matters: the lists are proved first, so the loops below end and their map lookups hit;
// then the face rings, then each half-edge's links, and last the vertices' spokes. The first
// failure is answered.
std::string CheckTopoMesh(const FbxTopoMesh& mesh) {
    Indices ix;
    std::string problem = IndexAll(mesh, ix);
    if (!problem.empty()) return problem;
    const FbxTopoMeshData* data = mesh.GetData();
    if (!data) return "";
    // Messages are made only for a failure: the check runs after every step of long edit sequences.
    auto fail = [](const char* kind, int index, const char* what) {
        return std::string(kind) + " " + std::to_string(index) + ": " + what;
    };
    int ringTotal = 0;
    for (const FbxTopoFace* f = data->GetFirstFace(); f; f = f->next) {
        const int index = ix.faces[f];
        if (Find(ix.halfEdges, f->edge) < 0) return fail("face", index, "reference half-edge not in the mesh");
        int n = 0;
        const FbxTopoHalfEdge* h = f->edge;
        do {
            if (h->face != f) return fail("face", index, "ring half-edge names another face");
            // The lookup has to come first, because `h->next->previous` reads the next record.
            if (Find(ix.halfEdges, h->next) < 0 || h->next->previous != h) return fail("face", index, "ring not closed");
            h = h->next;
            // Bounds the walk: no ring can hold more half-edges than the whole mesh.
            if (++n > data->GetHalfEdgeCount()) return fail("face", index, "ring does not come back");
        } while (h != f->edge);
        if (n < 3) return fail("face", index, "fewer than three half-edges");
        ringTotal += n;
    }
    // A half-edge names one face and so counts in one ring at most. The sum reaches the total only
    // when every half-edge lies in a ring: two triangles must give 3 + 3 = 6.
    if (ringTotal != data->GetHalfEdgeCount()) return "half-edges outside every face ring";
    for (const FbxTopoHalfEdge* h = data->GetFirstHalfEdge(); h; h = h->listNext) {
        const int index = ix.halfEdges[h];
        if (Find(ix.vertices, h->origin) < 0) return fail("half-edge", index, "origin not in the mesh");
        if (Find(ix.halfEdges, h->previous) < 0 || h->previous->next != h)
            return fail("half-edge", index, "previous broken");
        if (Find(ix.faces, h->face) < 0) return fail("half-edge", index, "face not in the mesh");
        // A missing twin is allowed: it marks an edge with a face on one side only.
        if (!h->twin) continue;
        if (Find(ix.halfEdges, h->twin) < 0) return fail("half-edge", index, "twin not in the mesh");
        if (h->twin->twin != h) return fail("half-edge", index, "twin not mutual");
        // Twins run between the same two vertices in opposite directions, as A → C and C → A do on
        // a shared diagonal.
        if (h->twin->origin != h->End() || h->twin->End() != h->origin)
            return fail("half-edge", index, "twin not the other way");
    }
    for (const FbxTopoVertex* v = data->GetFirstVertex(); v; v = v->next) {
        // A vertex without a spoke is accepted, such as one added before any triangle uses it.
        if (!v->edge) continue;
        if (Find(ix.halfEdges, v->edge) < 0) return fail("vertex", ix.vertices[v], "reference spoke not in the mesh");
        if (v->edge->origin != v) return fail("vertex", ix.vertices[v], "reference spoke starts elsewhere");
    }
    return "";
}

// Positions stand in for addresses, so descriptions can be compared between meshes and between
// runs. A link to a record outside the lists prints as -2.
std::string DescribeTopoMesh(const FbxTopoMesh& mesh) {
    Indices ix;
    const std::string problem = IndexAll(mesh, ix);
    if (!problem.empty()) return "broken: " + problem;
    const FbxTopoMeshData* data = mesh.GetData();
    if (!data) return "no data";
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // coordinates.
    out.precision(17);
    for (const FbxTopoVertex* v = data->GetFirstVertex(); v; v = v->next)
        out << "v " << v->x << ' ' << v->y << ' ' << v->z << " e" << Find(ix.halfEdges, v->edge) << '\n';
    for (const FbxTopoHalfEdge* h = data->GetFirstHalfEdge(); h; h = h->listNext)
        out << "h o" << Find(ix.vertices, h->origin) << " n" << Find(ix.halfEdges, h->next) << " p"
            << Find(ix.halfEdges, h->previous) << " t" << Find(ix.halfEdges, h->twin) << " f"
            << Find(ix.faces, h->face) << '\n';
    for (const FbxTopoFace* f = data->GetFirstFace(); f; f = f->next) out << "f e" << Find(ix.halfEdges, f->edge) << '\n';
    return out.str();
}

// With 2 cells a row has 3 vertices, and cell (1, 0) takes a = 1, b = 2, c = 5 and d = 4. Zero
// cells give one vertex and no triangle. After a refusal the mesh keeps what was added before it.
std::vector<FbxTopoVertex*> BuildTopoGrid(FbxTopoMesh& mesh, int cells) {
    std::vector<FbxTopoVertex*> v;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            v.push_back(mesh.AddVertex({double(i), double(j), 0.0}));
            if (!v.back()) return {};
        }
    const int row = cells + 1;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            FbxTopoVertex* a = v[j * row + i];
            FbxTopoVertex* b = v[j * row + i + 1];
            FbxTopoVertex* c = v[(j + 1) * row + i + 1];
            FbxTopoVertex* d = v[(j + 1) * row + i];
            if (!mesh.AddTriangle(a, b, c) || !mesh.AddTriangle(a, c, d)) return {};
        }
    return v;
}

// The face must not be null and its ring must be closed, or the loop does not end; CheckTopoMesh
// proves the latter.
std::vector<FbxTopoVertex*> TopoFaceCorners(const FbxTopoFace* face) {
    std::vector<FbxTopoVertex*> corners;
    const FbxTopoHalfEdge* h = face->edge;
    do {
        corners.push_back(h->origin);
        h = h->next;
    } while (h != face->edge);
    return corners;
}

// The first triangle runs C → A and the second A → C, so the two meet as twins along the diagonal.
// Naming `a` first in the second triangle is what makes A → C the edge that Diagonal() answers.
TopoSquare::TopoSquare() {
    a = mesh.AddVertex({0, 0, 0});
    b = mesh.AddVertex({1, 0, 0});
    c = mesh.AddVertex({1, 1, 0});
    d = mesh.AddVertex({0, 1, 0});
    abc = mesh.AddTriangle(a, b, c);
    acd = mesh.AddTriangle(a, c, d);
}

}  // namespace orvan::testing
