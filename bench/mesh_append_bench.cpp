// Appending triangles to a mesh, as the C interface's MeshAddTriangles does:
// each polygon adds one material index to a by-polygon element.
//
//   mesh_append_bench [repeats]
//
// Builds meshes of 2x10^4 and 8x10^4 triangles (`repeats` times each,
// default 5, interleaved) and prints the median time per triangle of each
// and their ratio: about 1 when appending is linear, about 4 when every
// polygon copies the arrays it grows. Worth running in the sanitizer build
// too, whose realloc always copies.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_common.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "scene/manager.h"

namespace {

// Seconds to build one mesh of `triangles` triangles over three points.
double BuildSeconds(orvan::FbxManager* manager, int triangles) {
    orvan::FbxMesh* mesh = orvan::FbxMesh::CreateInManager(manager, "bench");
    orvan::FbxLayerElementMaterial* materials = mesh ? mesh->CreateElementMaterial() : nullptr;
    if (!materials || !mesh->InitControlPoints(3)) {
        std::fprintf(stderr, "mesh_append_bench: no mesh\n");
        std::exit(1);
    }
    materials->SetMappingMode(orvan::FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(orvan::FbxLayerElement::eIndexToDirect);
    const double start = orvan_bench::Now();
    for (int t = 0; t < triangles; ++t) {
        mesh->BeginPolygon(t % 4, -1, -1, true);
        mesh->AddPolygon(0, -1);
        mesh->AddPolygon(1, -1);
        mesh->AddPolygon(2, -1);
        mesh->EndPolygon();
    }
    const double seconds = orvan_bench::Now() - start;
    if (mesh->GetPolygonCount() != triangles || materials->GetIndexArray().RawCount() != triangles) {
        std::fprintf(stderr, "mesh_append_bench: %d triangles made %d polygons\n", triangles,
                     mesh->GetPolygonCount());
        std::exit(1);
    }
    mesh->Destroy();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    orvan::FbxManager* manager = orvan::FbxManager::Create();
    if (!manager || repeats <= 0) return 1;
    const int kSizes[2] = {20000, 80000};
    std::vector<double> times[2];
    for (int r = 0; r < repeats; ++r)
        for (int k = 0; k < 2; ++k) times[k].push_back(BuildSeconds(manager, kSizes[k]));
    double perTriangle[2];
    for (int k = 0; k < 2; ++k) {
        perTriangle[k] = orvan_bench::Median(times[k]) / kSizes[k];
        std::printf("%6d triangles: %8.3f ms, %7.1f ns per triangle\n", kSizes[k],
                    orvan_bench::Median(times[k]) * 1e3, perTriangle[k] * 1e9);
    }
    std::printf("time per triangle, 80000 / 20000: %.2f (about 1 when appending is linear)\n",
                perTriangle[1] / perTriangle[0]);
    manager->Destroy();
    return 0;
}
