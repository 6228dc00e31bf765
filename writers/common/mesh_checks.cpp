#include "writers/common/mesh_checks.h"

#include "geometry/geometry.h"
#include "geometry/mesh.h"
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
        // Every polygon vertex naming a point of the mesh passes each of its
        // polygons: one quick look at them all, and the polygons are gone
        // through only to name the one at fault.
        bool allValid = true;
        const unsigned limit = points > 0 ? static_cast<unsigned>(points) : 0u;
        for (int v = 0; v < vertexCount; ++v) allValid &= static_cast<unsigned>(vertices[v]) < limit;
        if (allValid) continue;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const int start = mesh->GetPolygonVertexIndex(p);
            const int size = mesh->GetPolygonSize(p);
            for (int k = 0; k < size && start >= 0 && start + k < vertexCount; ++k) {
                const int point = vertices[start + k];
                if (point >= 0 && point < points) continue;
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
        values[i] = mLimit < 0 || (v >= 0 && v < mLimit) ? v : -1;
    }
}

}  // namespace orvan
