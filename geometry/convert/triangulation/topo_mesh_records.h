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

}  // namespace orvan
