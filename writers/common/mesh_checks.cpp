/*
 * Checks mesh polygons against their control points before a write, and limits material indices
 * while they are copied out. The mesh check first scans a mesh's whole vertex array for its
 * largest value, and walks the polygons one by one only when that scan cannot clear the mesh.
 * FbxGeometryMaterialCount gives -1 without a node, which FbxMaterialIndexSource takes as no
 * limit.
 */
#include "writers/common/mesh_checks.h"

#include "geometry/geometry.h"
#include "geometry/mesh.h"
#include "io/fbx/parallel_parts.h"
#include "io/status.h"
#include "nodes/node.h"
#include "scene/scene.h"

namespace orvan {

bool FbxMeshPointsChecked(const FbxScene& scene, FbxStatus* status) {
    for (int g = 0; g < scene.GetGeometryCount(); ++g) {
        const FbxMesh* mesh = FbxCast<FbxMesh>(scene.GetGeometry(g));
        if (!mesh) continue;
        const int points = mesh->GetControlPointsCount();
        const int vertexCount = mesh->GetPolygonVertexCount();
        const int* vertices = mesh->GetPolygonVertices();
        // Every polygon's vertices lie in the array: when all of its values
        // name points, so do the polygons' (one quick pass over the array).
        // (A negative value reads as a large unsigned one.)
        // A large mesh's array is shared among the workers, each with its own largest.
        const int parts = FbxPassParts(static_cast<int64_t>(vertexCount) * static_cast<int64_t>(sizeof(int)));
        unsigned largestOf[kFbxMaxParts] = {};
        FbxRunParts(parts, [&](int part) {
            unsigned largest = 0;
            const int64_t end = FbxPartStart(vertexCount, part + 1, parts);
            for (int64_t v = FbxPartStart(vertexCount, part, parts); v < end; ++v) {
                const unsigned value = static_cast<unsigned>(vertices[v]);
                largest = value > largest ? value : largest;
            }
            // Written once per part after its loop, so the workers share no running maximum.
            largestOf[part] = largest;
        });
        unsigned largest = 0;
        for (int part = 0; part < parts; ++part) largest = largestOf[part] > largest ? largestOf[part] : largest;
        // With 8 points a largest value of 7 passes at once, while a stray -1 reads as 4294967295
        // and sends the mesh to the slow walk. That walk decides, since the bad value may belong
        // to no polygon.
        if (vertexCount <= 0 || largest < static_cast<unsigned>(points)) continue;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const int start = mesh->GetPolygonVertexIndex(p);
            const int size = mesh->GetPolygonSize(p);
            for (int k = 0; k < size && start >= 0 && start + k < vertexCount; ++k) {
                const int point = vertices[start + k];
                if (point >= 0 && point < points) continue;
                // An error already held stays; the result is false either way.
                if (status && !status->Error())
                    status->SetCode(FbxStatus::IndexOutOfRange, "Mesh \"%s\": polygon %d names point %d of %d",
                                    mesh->GetName(), p, point, points);
                return false;
            }
        }
    }
    return true;
}

int FbxGeometryMaterialCount(const FbxGeometry& geometry) {
    const FbxNode* node = geometry.GetNode(0);
    return node ? node->GetMaterialCount() : -1;
}

void FbxMaterialIndexSource::Fill(int64_t first, int64_t count, void* out) const {
    int32_t* values = static_cast<int32_t*>(out);
    for (int64_t i = 0; i < count; ++i) {
        const int32_t v = mValues[first + i];
        // With a limit of 3, the values 2, 3 and -5 become 2, -1 and -1; a limit of 0 turns every
        // index into -1.
        values[i] = mLimit < 0 || (v >= 0 && v < mLimit) ? v : -1;
    }
}

}  // namespace orvan
