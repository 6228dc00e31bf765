// The Collada save of a large grid: its time on 1 and 8 workers, the file's
// size, the kit's allocation peak above the built scene, and the save's
// formatting floor measured in the same run.
//
// The scene, built through the C interface (linked in) and the kit: a grid
// of `columns` x `rows` points, two triangles a cell, normals and UVs by
// polygon vertex (direct), two materials by row (the lower half of the rows
// the first), and a skin of 64 joints on a chain with 4 weights a point.
// Sizes: 250,000, 1,000,000 and 4,000,000 triangles (or --triangles N).
// With --texture-morph the second material gets an image texture and the
// mesh one blend target moving every point by (0, 0, 0.1); the floor then
// leaves out the target's arrays, so that only the memory is compared.
//
// The floor: std::to_chars of the very numbers the file holds ("%f" of the
// reals, the integers of the index lists), a separator after each, into one
// buffer allocated and faulted in before the timing, then one fwrite of it.
//
// Memory: the kit's allocation handlers count every block; the peak of live
// bytes during the save minus the live bytes before it, against 16 MB + 10 %
// of the scene's array bytes (control points, polygon vertices, the normals,
// UVs and material indices, the clusters' indices and weights).
//
//   collada_bench [repeats] [--triangles N] [--keep FOLDER] [--texture-morph]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OrvanFbxExporter.h"
#include "bench/bench_common.h"
#include "bench/counted_memory.h"
#include "core/alloc.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "interface/export_context.h"
#include "interface/handles.h"
#include "io/fbx/array_compressor.h"
#include "scene/kit_setup.h"
#include "testing/fbx_binary_reader.h"
#include "writers/builtin_writers.h"

namespace {

using orvan_bench::gLive;
using orvan_bench::gPeak;
using orvan_bench::InstallCountingHandlers;
using orvan_bench::QuietOutput;

// ---- The scene

constexpr int kJoints = 64;
constexpr int kWeightsPerPoint = 4;

struct Grid {
    int columns;
    int rows;
    int Points() const { return columns * rows; }
    int Triangles() const { return 2 * (columns - 1) * (rows - 1); }
};

// Twice as wide as tall: 1,000,000 triangles gives 1001 x 501 points.
Grid GridOf(int64_t triangles) {
    const int k = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 4.0))));
    return Grid{2 * k + 1, k + 1};
}

struct Point {
    double xyz[3];
    double normal[3];
    double uv[2];
};

Point At(const Grid& grid, int r, int c) {
    const double u = static_cast<double>(c) / (grid.columns - 1);
    const double v = static_cast<double>(r) / (grid.rows - 1);
    Point p{};
    p.xyz[0] = u * 100.0;
    p.xyz[1] = v * 50.0;
    p.xyz[2] = std::sin(2 * M_PI * p.xyz[0] / 25.0) * std::cos(2 * M_PI * p.xyz[1] / 20.0);
    const double dx = 2 * M_PI / 25.0 * std::cos(2 * M_PI * p.xyz[0] / 25.0) * std::cos(2 * M_PI * p.xyz[1] / 20.0);
    const double dy = -2 * M_PI / 20.0 * std::sin(2 * M_PI * p.xyz[0] / 25.0) * std::sin(2 * M_PI * p.xyz[1] / 20.0);
    const double length = std::sqrt(dx * dx + dy * dy + 1.0);
    p.normal[0] = -dx / length;
    p.normal[1] = -dy / length;
    p.normal[2] = 1.0 / length;
    p.uv[0] = u;
    p.uv[1] = v;
    return p;
}

// The numbers the file holds in its large arrays, in the forms it writes
// them: reals as "%f", integers as "%d".
struct Numbers {
    std::vector<double> reals;
    std::vector<int> ints;
};

bool Build(const Grid& grid, bool textureMorph, Numbers& numbers, int64_t& arrayBytes) {
    auto fail = [](const char* what) {
        std::fprintf(stderr, "collada_bench: %s failed\n", what);
        return false;
    };
    OrvanFbxNode* root = OrvanFbxExporter_SkeletonCreateRoot("Rig");
    if (!root) return fail("the skeleton root");
    std::vector<OrvanFbxNode*> joints;
    OrvanFbxNode* parent = root;
    for (int j = 0; j < kJoints; ++j) {
        OrvanFbxNode* joint = OrvanFbxExporter_SkeletonCreateLimb(parent, ("Joint" + std::to_string(j)).c_str());
        if (!joint) return fail("a joint");
        if (j > 0) OrvanFbxExporter_NodeSetLocal(joint, 0, 0, 0, 100.0 / 63.0, 0, 0, 1, 1, 1);
        joints.push_back(joint);
        parent = joint;
    }
    OrvanFbxNode* node = OrvanFbxExporter_CreateNode(nullptr, "Grid");
    OrvanFbxMesh* mesh = node ? OrvanFbxExporter_MeshCreate("GridMesh", node) : nullptr;
    if (!mesh) return fail("the mesh");
    const int points = grid.Points();
    std::vector<double> xyz(static_cast<size_t>(points) * 3);
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c) {
            const Point p = At(grid, r, c);
            std::copy(p.xyz, p.xyz + 3, &xyz[3 * (static_cast<size_t>(r) * grid.columns + c)]);
        }
    OrvanFbxExporter_MeshSetVertices(reinterpret_cast<OrvanFbxGeometry*>(mesh), xyz.data(), points);
    OrvanFbxSurfaceMaterial* painted = OrvanFbxExporter_CreatePhongMaterial("Painted", 0.8, 0.2, 0.2);
    OrvanFbxSurfaceMaterial* wood = OrvanFbxExporter_CreatePhongMaterial("Wood", 0.6, 0.4, 0.2);
    const int first = painted ? OrvanFbxExporter_MeshAddMaterial(mesh, painted) : -1;
    const int second = wood ? OrvanFbxExporter_MeshAddMaterial(mesh, wood) : -1;
    if (first < 0 || second < 0) return fail("the materials");
    if (textureMorph) {
        OrvanFbxTexture* grain = OrvanFbxExporter_CreateTexture("wood.png", "WoodGrain", 0, 0);
        if (!grain) return fail("the texture");
        OrvanFbxExporter_MaterialSetTexture(wood, grain, 0);
    }
    std::vector<int> triangles;
    for (int r = 0; r + 1 < grid.rows; ++r) {
        triangles.clear();
        for (int c = 0; c + 1 < grid.columns; ++c) {
            const int a = r * grid.columns + c, b = a + 1, d = a + grid.columns, e = d + 1;
            triangles.insert(triangles.end(), {a, b, e, a, e, d});
        }
        OrvanFbxExporter_MeshAddTriangles(mesh, r % 2 == 0 ? first : second, triangles.data(),
                                          2 * (grid.columns - 1));
    }

    // Normals and UVs by polygon vertex, through the kit.
    orvan::FbxMesh* kitMesh = orvan::CheckHandle<orvan::FbxMesh>(mesh, "bench");
    if (!kitMesh) return fail("the mesh handle");
    const int* vertices = kitMesh->GetPolygonVertices();
    const int vertexCount = kitMesh->GetPolygonVertexCount();
    orvan::FbxLayerElementNormal* normals = kitMesh->CreateElementNormal();
    orvan::FbxLayerElementUV* uvs = kitMesh->CreateElementUV("UVMap", orvan::eFbxLayerElementTextureDiffuse);
    if (!normals || !uvs) return fail("the layers");
    normals->SetMappingMode(orvan::FbxLayerElement::eByPolygonVertex);
    normals->SetReferenceMode(orvan::FbxLayerElement::eDirect);
    uvs->SetMappingMode(orvan::FbxLayerElement::eByPolygonVertex);
    uvs->SetReferenceMode(orvan::FbxLayerElement::eDirect);
    normals->GetDirectArray().SetCount(vertexCount);
    uvs->GetDirectArray().SetCount(vertexCount);
    orvan::FbxVector4* n = normals->GetDirectArray().GetLocked(orvan::eFbxLayerArrayReadWriteLock);
    orvan::FbxVector2* t = uvs->GetDirectArray().GetLocked(orvan::eFbxLayerArrayReadWriteLock);
    if (!n || !t) return fail("the layers' values");
    for (int i = 0; i < vertexCount; ++i) {
        const Point p = At(grid, vertices[i] / grid.columns, vertices[i] % grid.columns);
        n[i] = orvan::FbxVector4(p.normal[0], p.normal[1], p.normal[2], 1.0);
        t[i] = orvan::FbxVector2(p.uv[0], p.uv[1]);
    }
    normals->GetDirectArray().Release(&n);
    uvs->GetDirectArray().Release(&t);

    // Each point weighted to the 4 joints nearest it along X.
    OrvanFbxSkin* skin = OrvanFbxExporter_MeshCreateSkin(mesh);
    if (!skin) return fail("the skin");
    std::vector<OrvanFbxCluster*> clusters;
    for (int j = 0; j < kJoints; ++j) {
        OrvanFbxCluster* cluster = OrvanFbxExporter_ClusterCreate(joints[j]);
        if (!cluster) return fail("a cluster");
        clusters.push_back(cluster);
    }
    const double spacing = 100.0 / (kJoints - 1);
    std::vector<std::vector<std::pair<int, double>>> perJoint(kJoints);  // (point, weight)
    std::vector<int> pointJoints(static_cast<size_t>(points) * kWeightsPerPoint);
    std::vector<double> pointWeights(pointJoints.size());
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c) {
            const int i = r * grid.columns + c;
            const double x = xyz[3 * static_cast<size_t>(i)];
            int firstJoint = static_cast<int>(std::floor(x / spacing)) - 1;
            firstJoint = std::max(0, std::min(kJoints - kWeightsPerPoint, firstJoint));
            double w[kWeightsPerPoint], sum = 0;
            for (int k = 0; k < kWeightsPerPoint; ++k) {
                w[k] = 1.0 / (1.0 + std::fabs(x - (firstJoint + k) * spacing) / spacing);
                sum += w[k];
            }
            for (int k = 0; k < kWeightsPerPoint; ++k) {
                perJoint[firstJoint + k].push_back({i, w[k] / sum});
                pointJoints[static_cast<size_t>(i) * kWeightsPerPoint + k] = firstJoint + k;
                pointWeights[static_cast<size_t>(i) * kWeightsPerPoint + k] = w[k] / sum;
            }
        }
    for (int j = 0; j < kJoints; ++j)
        for (const auto& [point, weight] : perJoint[j]) OrvanFbxExporter_ClusterAddWeight(clusters[j], point, weight);
    for (OrvanFbxCluster* cluster : clusters)
        if (!OrvanFbxExporter_SkinAddCluster(skin, cluster, node)) return fail("adding a cluster");
    OrvanFbxExporter_MeshStoreBindPose(mesh);
    if (textureMorph) {
        OrvanFbxBlendShape* blend = OrvanFbxExporter_AddBlendShape(mesh);
        OrvanFbxBlendShapeChannel* channel = blend ? OrvanFbxExporter_AddBlendChannel("Bulge", blend) : nullptr;
        OrvanFbxShape* target = channel ? OrvanFbxExporter_AddBlendFrame("Bulged", channel, 100.0) : nullptr;
        if (!target) return fail("the blend shape");
        std::vector<double> moved(xyz);
        for (size_t i = 2; i < moved.size(); i += 3) moved[i] += 0.1;
        OrvanFbxExporter_MeshSetVertices(reinterpret_cast<OrvanFbxGeometry*>(target), moved.data(), points);
    }

    // The numbers of the file's large arrays, in its order: positions,
    // normals, UVs, each material's triangles (control point, normal, UV),
    // the skin's weights, counts and pairs.
    numbers.reals.clear();
    numbers.ints.clear();
    numbers.reals.insert(numbers.reals.end(), xyz.begin(), xyz.end());
    for (int i = 0; i < vertexCount; ++i) {
        const Point p = At(grid, vertices[i] / grid.columns, vertices[i] % grid.columns);
        numbers.reals.insert(numbers.reals.end(), p.normal, p.normal + 3);
    }
    for (int i = 0; i < vertexCount; ++i) {
        const Point p = At(grid, vertices[i] / grid.columns, vertices[i] % grid.columns);
        numbers.reals.insert(numbers.reals.end(), p.uv, p.uv + 2);
    }
    for (int material = 0; material < 2; ++material)
        for (int r = 0; r + 1 < grid.rows; ++r) {
            if (r % 2 != material) continue;
            const int from = r * (grid.columns - 1) * 6;
            for (int pv = from; pv < from + (grid.columns - 1) * 6; ++pv) {
                numbers.ints.push_back(vertices[pv]);
                numbers.ints.push_back(pv);
                numbers.ints.push_back(pv);
            }
        }
    numbers.reals.push_back(1.0);
    for (double w : pointWeights) numbers.reals.push_back(static_cast<double>(static_cast<float>(w)));
    for (int i = 0; i < points; ++i) numbers.ints.push_back(kWeightsPerPoint);
    for (size_t i = 0; i < pointJoints.size(); ++i) {
        numbers.ints.push_back(pointJoints[i]);
        numbers.ints.push_back(static_cast<int>(i) + 1);
    }
    const int64_t influences = static_cast<int64_t>(points) * kWeightsPerPoint;
    arrayBytes = static_cast<int64_t>(points) * 32 + vertexCount * int64_t{4} + vertexCount * int64_t{32 + 16} +
                 grid.Triangles() * int64_t{4} + influences * 12 + (textureMorph ? points * int64_t{32} : 0);
    return true;
}

// ---- Saves and the floor

int gFormat = -1;
std::string gFormatText;
void TakeFormatText(const char* text) { gFormatText = text ? text : ""; }


bool Save(const std::string& path, int workers) {
    orvan::FbxSetArrayCompressWorkers(workers);
    bool ok;
    {
        QuietOutput quiet;
        ok = OrvanFbxExporter_Save(path.c_str(), gFormat);
    }
    orvan::FbxSetArrayCompressWorkers(0);
    return ok;
}

// to_chars of every number with a blank after it into `buffer`, then one
// fwrite; the bytes written.
size_t Floor(const Numbers& numbers, std::vector<char>& buffer, const std::string& path) {
    char* at = buffer.data();
    char* const end = buffer.data() + buffer.size();
    for (double value : numbers.reals) {
        if (std::signbit(value)) *at++ = '-';
        at = std::to_chars(at, end, std::fabs(value), std::chars_format::fixed, 6).ptr;
        *at++ = ' ';
    }
    for (int value : numbers.ints) {
        at = std::to_chars(at, end, value).ptr;
        *at++ = ' ';
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const size_t size = static_cast<size_t>(at - buffer.data());
    const bool ok = std::fwrite(buffer.data(), 1, size, f) == size;
    return std::fclose(f) == 0 && ok ? size : 0;
}

// The file without its creation and modification times.
std::vector<uint8_t> Timeless(const std::string& path) {
    std::vector<uint8_t> bytes = orvan::testing::ReadFileBytes(path);
    for (const char* tag : {"<created>", "<modified>"}) {
        const auto at = std::search(bytes.begin(), bytes.end(), tag, tag + std::strlen(tag));
        if (at != bytes.end()) bytes.erase(at, std::find(at + 1, bytes.end(), '<'));
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 3;
    std::vector<int64_t> sizes = {250000, 1000000, 4000000};
    std::string keep;
    bool textureMorph = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--triangles") == 0 && i + 1 < argc) {
            sizes = {std::atoll(argv[++i])};
        } else if (std::strcmp(argv[i], "--texture-morph") == 0) {
            textureMorph = true;
        } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            keep = argv[++i];
        } else {
            repeats = std::max(1, std::atoi(argv[i]));
        }
    }
    // The kit's start-up sets the handlers to the C library's; the counting
    // ones replace them before any manager exists.
    orvan::FbxKitLoad();
    InstallCountingHandlers();
    orvan::FbxBindBuiltInWriters();
    char folderTemplate[] = "/tmp/collada_bench.XXXXXX";
    const std::string folder = keep.empty() ? std::string(mkdtemp(folderTemplate)) : keep;
    std::printf("| triangles | workers | save s | floor s | save / floor | file MB | kit peak MB | budget MB | memory |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    bool allOk = true;
    for (const int64_t triangles : sizes) {
        const Grid grid = GridOf(triangles);
        {
            QuietOutput quiet;
            OrvanFbxExporter_Create();
        }
        for (int i = 0; i < OrvanFbxExporter_FormatsCount() && gFormat < 0; ++i) {
            OrvanFbxExporter_GetFormat(i, &TakeFormatText);
            if (gFormatText.rfind("Collada", 0) == 0) gFormat = i;
        }
        Numbers numbers;
        int64_t arrayBytes = 0;
        if (gFormat < 0 || !Build(grid, textureMorph, numbers, arrayBytes)) return 1;
        const std::string one = folder + "/grid_1.dae", eight = folder + "/grid_8.dae", floor = folder + "/floor.txt";
        std::vector<char> buffer(numbers.reals.size() * 24 + numbers.ints.size() * 12 + 1024);
        std::memset(buffer.data(), 0, buffer.size());  // faulted in before the timing
        std::vector<double> saveOne, saveEight, floors;
        int64_t peak = 0;
        bool ok = true;
        for (int r = 0; r < repeats; ++r) {
            for (int workers : {1, 8}) {
                const std::string& path = workers == 1 ? one : eight;
                std::remove(path.c_str());
                const int64_t before = gLive.load();
                gPeak.store(before);
                const double start = orvan_bench::Now();
                ok = Save(path, workers) && ok;
                (workers == 1 ? saveOne : saveEight).push_back(orvan_bench::Now() - start);
                peak = std::max(peak, gPeak.load() - before);
            }
            const double start = orvan_bench::Now();
            ok = Floor(numbers, buffer, floor) > 0 && ok;
            floors.push_back(orvan_bench::Now() - start);
        }
        const bool same = Timeless(one) == Timeless(eight);
        const double budget = 16e6 + 0.1 * static_cast<double>(arrayBytes);
        const double floorTime = orvan_bench::Median(floors);
        for (int workers : {1, 8}) {
            const double save = orvan_bench::Median(workers == 1 ? saveOne : saveEight);
            std::printf("| %d | %d | %.3f | %.3f | %.2f%s | %.1f | %.1f | %.1f | %s |\n", grid.Triangles(), workers,
                        save, floorTime, save / floorTime, textureMorph ? " (floor without the target)" : "",
                        static_cast<double>(orvan_bench::FileSize(workers == 1 ? one : eight)) / 1e6,
                        static_cast<double>(peak) / 1e6, budget / 1e6, peak <= budget ? "within" : "MISSED");
        }
        std::printf("|   | saves %s, 1 and 8 workers %s; scene arrays %.1f MB |\n", ok ? "ok" : "FAILED",
                    same ? "the same bytes" : "DIFFER", static_cast<double>(arrayBytes) / 1e6);
        std::fflush(stdout);
        allOk = allOk && ok && same;
        {
            QuietOutput quiet;
            OrvanFbxExporter_Destroy();
        }
        gFormat = -1;
        if (keep.empty()) {
            std::remove(one.c_str());
            std::remove(eight.c_str());
            std::remove(floor.c_str());
        }
    }
    if (keep.empty()) rmdir(folder.c_str());
    return allOk ? 0 : 1;
}
