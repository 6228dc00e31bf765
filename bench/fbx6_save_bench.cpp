// The FBX 6 saves of a large textured mesh beside the FBX 7 saves of the
// same scene, as ratios from one run.
//
//   fbx6_save_bench [repeats] [--triangles N]
//
// The scene: a grid of 2k x k quads (N triangles, default 1,000,000) over
// 100 x 50 units, z = sin(2 pi x / 25) cos(2 pi y / 20); normals (the
// surface's analytic normal) and UVs by polygon vertex, direct; two Phong
// materials by row, the first with a file texture on its diffuse colour.
// The saves, interleaved, median times: FBX 7 binary with raw arrays, FBX 7
// ASCII, FBX 6 binary, FBX 6 ASCII (dialect "FBX201000", which converts the
// materials' textures into layer elements). Memory is the peak of the kit's
// live bytes during a save above the live bytes before it, beside the budget
// of 16 MB + 10 % of the mesh's array bytes.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/counted_memory.h"
#include "core/alloc.h"
#include "geometry/layer.h"
#include "geometry/layer_element.h"
#include "geometry/mesh.h"
#include "io/exporter.h"
#include "io/io_settings.h"
#include "io/io_plugin_registry.h"
#include "nodes/node.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "shading/file_texture.h"
#include "shading/surface_phong.h"
#include "writers/builtin_writers.h"

namespace {

using orvan_bench::gLive;
using orvan_bench::gPeak;
using orvan_bench::InstallCountingHandlers;

using namespace orvan;

/// The mesh's array bytes: points, polygon vertices, normals, UVs, materials.
int64_t BuildScene(FbxScene* scene, int64_t triangles) {
    // Each quad gives two triangles and there are twice as many columns as rows, so the mesh has 4
    // * rows^2 triangles. 1,000,000 gives sqrt(250,000) = 500 rows, 1000 columns and exactly
    // 1,000,000 triangles. Other counts land on the nearest such grid: 10 gives 2 rows, 4 columns
    // and 16 triangles.
    const int rows = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 4))));
    const int cols = 2 * rows;
    const double pi = 3.14159265358979323846;
    FbxNode* node = FbxNode::Create(scene, "Grid");
    FbxMesh* mesh = FbxMesh::Create(scene, "GridMesh");
    (void)scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(mesh);
    const int points = (cols + 1) * (rows + 1);
    if (!mesh->InitControlPoints(points)) return -1;
    auto z = [&](double x, double y) { return std::sin(2 * pi * x / 25) * std::cos(2 * pi * y / 20); };
    // For a height field the normal is (-dz/dx, -dz/dy, 1) scaled to unit length; dx and dy are
    // the partial derivatives of z above, so a change to z must be carried over here.
    auto normal = [&](double x, double y) {
        const double dx = 2 * pi / 25 * std::cos(2 * pi * x / 25) * std::cos(2 * pi * y / 20);
        const double dy = -2 * pi / 20 * std::sin(2 * pi * x / 25) * std::sin(2 * pi * y / 20);
        const double l = std::sqrt(dx * dx + dy * dy + 1);
        return FbxVector4(-dx / l, -dy / l, 1 / l, 0);
    };
    // Points are stored row by row with cols + 1 points per row. The triangle loop below relies on
    // this layout when it turns a point index back into its row and column.
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            const double x = 100.0 * i / cols, y = 50.0 * j / rows;
            mesh->SetControlPointAt(FbxVector4(x, y, z(x, y), 1), j * (cols + 1) + i);
        }
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    auto* normals = static_cast<FbxLayerElementNormal*>(layer->CreateLayerElementOfType(eFbxLayerElementNormal));
    auto* uvs = static_cast<FbxLayerElementUV*>(layer->CreateLayerElementOfType(eFbxLayerElementUV));
    auto* materials =
        static_cast<FbxLayerElementMaterial*>(layer->CreateLayerElementOfType(eFbxLayerElementMaterial));
    if (!normals || !uvs || !materials) return -1;
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uvs->SetName("map1");
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    // The index array holds, per polygon, the slot of a material on the node, so it can be filled
    // before the materials themselves exist.
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Two triangles of three corners per quad: 500 x 1000 quads make 3,000,000 corners. The cast
    // widens the product before it is multiplied out.
    const int64_t corners = 3 * static_cast<int64_t>(2) * rows * cols;
    normals->GetDirectArray().SetCount(static_cast<int>(corners));
    uvs->GetDirectArray().SetCount(static_cast<int>(corners));
    materials->GetIndexArray().SetCount(2 * rows * cols);
    // The arrays get their full size before they are locked, because the loop writes through bare
    // pointers that cannot grow them.
    FbxVector4* n = normals->GetDirectArray().GetLocked(eFbxLayerArrayWriteLock);
    FbxVector2* t = uvs->GetDirectArray().GetLocked(eFbxLayerArrayWriteLock);
    int* m = materials->GetIndexArray().GetLocked(eFbxLayerArrayWriteLock);
    if (!n || !t || !m) return -1;
    // Both counters advance in the order in which polygons and their vertices are added to the
    // mesh; that order alone ties a normal, a UV or a material index to its corner or polygon.
    int64_t corner = 0, polygon = 0;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            // With cols = 2 the first quad has v00 = 0, v10 = 1, v01 = 3 and v11 = 4, hence the
            // triangles 0 1 4 and 0 4 3. Both run counterclockwise seen from +z, the side the
            // normals point to.
            const int v00 = j * (cols + 1) + i, v10 = v00 + 1, v01 = v00 + cols + 1, v11 = v01 + 1;
            const int triangle[2][3] = {{v00, v10, v11}, {v00, v11, v01}};
            for (const auto& tri : triangle) {
                mesh->BeginPolygon();
                for (int v : tri) {
                    mesh->AddPolygon(v);
                    // Undoes the row-by-row numbering: with cols = 2, point 4 is column 4 % 3 = 1
                    // of row 4 / 3 = 1.
                    const int pi0 = v % (cols + 1), pj = v / (cols + 1);
                    n[corner] = normal(100.0 * pi0 / cols, 50.0 * pj / rows);
                    t[corner] = FbxVector2(static_cast<double>(pi0) / cols, static_cast<double>(pj) / rows);
                    ++corner;
                }
                mesh->EndPolygon();
                // Even rows take index 0 and odd rows index 1, which are Wood and Clay by the
                // order of the AddMaterial calls below; swapping those calls would move the
                // texture to the other rows.
                m[polygon++] = j % 2;
            }
        }
    normals->GetDirectArray().Release(&n);
    uvs->GetDirectArray().Release(&t);
    materials->GetIndexArray().Release(&m);
    FbxSurfacePhong* wood = FbxSurfacePhong::Create(scene, "Wood");
    FbxSurfacePhong* clay = FbxSurfacePhong::Create(scene, "Clay");
    FbxFileTexture* grain = FbxFileTexture::Create(scene, "Grain");
    if (!wood || !clay || !grain || !grain->SetFileName("wood.png") ||
        !wood->FindProperty("DiffuseColor").ConnectSrcObject(grain) || node->AddMaterial(wood) < 0 ||
        node->AddMaterial(clay) < 0)
        return -1;
    // A point is four doubles (32 bytes); a corner is an int index, a four-double normal and a
    // two-double UV (52); a polygon is one int. The default mesh gives 501,501 * 32 + 3,000,000 *
    // 52 + 1,000,000 * 4 = 176,048,032 bytes.
    return static_cast<int64_t>(points) * 32 + corners * (4 + 32 + 16) + polygon * 4;
}

// One row of the table, gathered over the rounds: the peak is the highest seen and ok stays false
// after a single failure, while the size is that of the latest file. The strings are borrowed
// pointers, here to literals.
struct SaveCase {
    SaveCase(const char* n, const char* f, const char* v, bool c) : name(n), format(f), version(v), compress(c) {}
    const char* name;
    const char* format;   // the writer's description
    const char* version;  // "" for the writer's default
    bool compress;
    std::vector<double> times;
    int64_t peak = 0;
    int64_t size = 0;
    bool ok = true;
};

// The description must match exactly. A result of -1 makes Save fail before the exporter is
// initialized.
int FindFormat(FbxManager* manager, const char* description) {
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    for (int i = 0; i < registry->GetWriterFormatCount(); ++i) {
        const char* text = registry->GetWriterFormatDescription(i);
        if (text && std::strcmp(text, description) == 0) return i;
    }
    return -1;
}

// The settings object is shared by all saves, so compression is set anew on each call rather than
// left over from the case before. Each step runs only if the earlier ones succeeded, and the
// exporter is destroyed on either outcome, so its whole life falls within the caller's time and
// memory measurement.
bool Save(FbxManager* manager, FbxScene* scene, SaveCase& c, const std::string& path) {
    FbxIOSettings* settings = manager->GetIOSettings();
    (void)settings->SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", c.compress);
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    const int format = FindFormat(manager, c.format);
    bool ok = exporter && format >= 0 && exporter->Initialize(path.c_str(), format, settings);
    if (ok && *c.version) exporter->SetFileExportVersion(FbxString(c.version));
    ok = ok && exporter->Export(scene);
    if (exporter) exporter->Destroy();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Installed before the manager exists, so that the blocks of the manager, the scene and the
    // saves are counted from the start.
    InstallCountingHandlers();
    int repeats = 3;
    int64_t triangles = 1000000;
    // Any argument other than --triangles followed by a value is read as the repeat count, and
    // text that is no number becomes 0 and is raised to 1.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--triangles") == 0 && i + 1 < argc)
            triangles = std::atoll(argv[++i]);
        else
            repeats = std::max(1, std::atoi(argv[i]));
    }
    FbxBindBuiltInWriters();
    FbxManager* manager = FbxManager::Create();
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    FbxScene* scene = FbxScene::Create(manager, "Bench");
    const int64_t arrayBytes = BuildScene(scene, triangles);
    if (arrayBytes < 0) {
        std::fprintf(stderr, "fbx6_save_bench: the scene could not be built\n");
        return 1;
    }
    // The ratios at the end pick the cases by position: 2 is compared with 0 and 3 with 1, so a
    // new case belongs at the end.
    SaveCase cases[] = {
        SaveCase("FBX 7 binary raw", "FBX binary (*.fbx)", "", false),
        SaveCase("FBX 7 ASCII", "FBX ascii (*.fbx)", "", false),
        SaveCase("FBX 6 binary", "FBX 6.0 binary (*.fbx)", "FBX201000", false),
        SaveCase("FBX 6 ASCII", "FBX 6.0 ascii (*.fbx)", "FBX201000", false),
    };
    const char* folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    // Runs repeats + 1 rounds: with 3 repeats there are four saves of each case and three times.
    // The first round still counts towards the peak and the success flag.
    for (int round = 0; round <= repeats; ++round) {
        for (SaveCase& c : cases) {
            const std::string path = std::string(folder) + "/fbx6_save_bench_" + std::to_string(&c - cases) + ".fbx";
            // An existing file is removed beforehand, so that the time does not include replacing
            // it.
            std::remove(path.c_str());
            const int64_t before = gLive.load();
            // CountBytes only ever raises the peak, so it is brought down to the present live
            // bytes here; otherwise the peak of an earlier save or of building the scene would be
            // charged to this one.
            gPeak.store(before);
            const double start = orvan_bench::Now();
            const bool ok = Save(manager, scene, c, path);
            const double time = orvan_bench::Now() - start;
            c.ok = c.ok && ok;
            c.peak = std::max(c.peak, gPeak.load() - before);
            c.size = orvan_bench::FileSize(path);
            if (round > 0) c.times.push_back(time);  // the first round is untimed
            std::remove(path.c_str());
        }
    }
    // For the default mesh this is 16 MB + 16.8 MB, about 32.8 MB.
    const double budget = 16.0 * 1024 * 1024 + 0.1 * static_cast<double>(arrayBytes);
    std::printf("%lld triangles, %.1f MB of mesh arrays; %d interleaved repeats, median times; load %s\n",
                static_cast<long long>(triangles), arrayBytes / 1048576.0, repeats, orvan_bench::LoadAverage().c_str());
    std::printf("%-18s %9s %10s %10s  %s\n", "save", "time s", "file MB", "memory MB", "");
    for (const SaveCase& c : cases)
        std::printf("%-18s %9.3f %10.1f %10.1f  %s%s\n", c.name, orvan_bench::Median(c.times), c.size / 1048576.0,
                    c.peak / 1048576.0, c.peak <= budget ? "within budget" : "OVER budget", c.ok ? "" : " FAILED");
    const double raw = orvan_bench::Median(cases[0].times), ascii = orvan_bench::Median(cases[1].times);
    const double binary6 = orvan_bench::Median(cases[2].times), ascii6 = orvan_bench::Median(cases[3].times);
    // A missed target is only printed; it does not change the exit code.
    std::printf("FBX 6 binary / FBX 7 raw: %.2f (target 1.2) %s\n", binary6 / raw, binary6 <= 1.2 * raw ? "met" : "MISSED");
    std::printf("FBX 6 ASCII / FBX 7 ASCII: %.2f (target 1.2) %s\n", ascii6 / ascii,
                ascii6 <= 1.2 * ascii ? "met" : "MISSED");
    std::printf("memory budget: %.1f MB\n", budget / 1048576.0);
    manager->Destroy();
    bool ok = true;
    // The exit code reports failed saves alone, the untimed round included. The cases own their
    // results, so they can still be read after the manager is destroyed.
    for (const SaveCase& c : cases) ok = ok && c.ok;
    return ok ? 0 : 1;
}
