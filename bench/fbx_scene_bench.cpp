// A large skinned scene saved end to end, beside the floors of its bytes.
//
//   fbx_scene_bench [repeats] [--scene standard|interface] [--triangles N]
//                   [--keep FOLDER] [--only CASE] [--no-sizes]
//
// The standard scene (the default) has N triangles (default 1,000,000) over
// a grid of N / 2 points, normals and UVs by polygon vertex (direct), two
// Phong materials (one with a texture) by polygon, a skin of 64 joints with
// 4 weights per point, a bind pose and one blend-shape target moving every
// point; the skeleton, skin, materials and blend shape are made through the
// C interface (whose functions are linked in), the polygon-vertex layers
// through the kit. The interface scene is the same with a normal and a UV
// per point, all of it through the C interface.
//
// Saves, as FBX 7 binary at level 1: the zlib one-thread baseline, one
// worker and eight workers; with raw arrays; and as ASCII on one worker and
// on eight. Each save has a floor made from the arrays (and file) of the
// raw save: one fwrite of the raw file's bytes; zlib's compress2 at level 1
// on each array; the file layer's piece compressor on each array's pieces
// on one thread and on eight; the numbers formatted by the ASCII writer's
// own formatter (std::to_chars) on one thread and on eight. A floor reuses its
// memory and writes as it goes, and must run faster than its save; the
// bench says so when it does not. The cases run interleaved, after one
// untimed round that checks every file; the table gives median times. Each
// timed save must write the file that round checked (its CRC), and the
// files of the last timed 1- and 8-worker saves are compared byte for byte.
//
// Peak memory of a save: the kit's allocation handlers are counted here
// (every block of the kit, zlib and the compressors), and the peak of live
// bytes during the save minus the live bytes before it is reported beside
// the growth of VmHWM after /proc/self/clear_refs was reset to the current
// RSS. Unless --no-sizes, the standard scene is also built at 250,000 and
// 4,000,000 triangles and each save's memory measured once there.
//
// --keep leaves every file in FOLDER; --only runs the one case named (as the
// table names it) once untimed and then `repeats` times, and prints its
// median, for a profiler; a save named there needs no raw save first.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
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
#include "io/fbx/array_element.h"
#include "io/fbx/deflate_piece.h"
#include "io/fbx/field_file.h"
#include "io/io_settings.h"
#include "scene/kit_setup.h"
#include "scene/manager.h"
#include "testing/fbx_binary_reader.h"
#include "writers/builtin_writers.h"

namespace {

using orvan_bench::gLive;
using orvan_bench::gPeak;
using orvan_bench::InstallCountingHandlers;
using orvan_bench::QuietOutput;

// VmHWM or VmRSS of this process in bytes, from /proc/self/status.
int64_t StatusBytes(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    int64_t value = -1;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            value = std::strtoll(line + keyLength + 1, nullptr, 10) * 1024;
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Resets VmHWM to the current RSS; false where the kernel does not allow it.
bool ResetHighWaterMark() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}


// ---------------------------------------------------------------------------
// The scene.

struct SceneSize {
    int columns;
    int rows;
    int Points() const { return columns * rows; }
    int64_t Triangles() const { return 2 * static_cast<int64_t>(columns - 1) * (rows - 1); }
};

// The standard grid: twice as wide as tall, exactly `triangles` triangles
// when that is 2 * 2k * k (1,000,000 gives 1001 x 501 points).
SceneSize StandardSize(int64_t triangles) {
    const int k = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 4.0))));
    return SceneSize{2 * k + 1, k + 1};
}

// The interface scene's square grid with about `triangles` triangles.
SceneSize SquareSize(int64_t triangles) {
    const int side = std::max(2, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(triangles) / 2.0))) + 1);
    return SceneSize{side, side};
}

constexpr int kJoints = 64;
constexpr int kWeightsPerPoint = 4;

struct SheetPoint {
    double xyz[3];
    double normal[3];
    double uv[2];
};

// A gently waved sheet, 64 units tall like the joint chain.
SheetPoint Sheet(const SceneSize& size, int r, int c) {
    const double u = static_cast<double>(c) / (size.columns - 1);
    const double v = static_cast<double>(r) / (size.rows - 1);
    SheetPoint p{};
    p.xyz[0] = (u - 0.5) * 64.0;
    p.xyz[1] = v * 64.0;
    p.xyz[2] = std::sin(u * 12.0) * std::cos(v * 9.0) * 2.0;
    const double dx = std::cos(u * 12.0) * std::cos(v * 9.0) * 24.0 / 64.0;
    const double dy = -std::sin(u * 12.0) * std::sin(v * 9.0) * 18.0 / 64.0;
    const double length = std::sqrt(dx * dx + dy * dy + 1.0);
    p.normal[0] = -dx / length;
    p.normal[1] = -dy / length;
    p.normal[2] = 1.0 / length;
    p.uv[0] = u;
    p.uv[1] = v;
    return p;
}

// The normals and UVs of every polygon vertex, through the kit: the C
// interface sets them by control point only.
bool SetPolygonVertexLayers(OrvanFbxMesh* handle, const SceneSize& size) {
    orvan::FbxMesh* mesh = orvan::CheckHandle<orvan::FbxMesh>(handle, "bench");
    if (!mesh) return false;
    const int* vertices = mesh->GetPolygonVertices();
    const int count = mesh->GetPolygonVertexCount();
    orvan::FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    orvan::FbxLayerElementUV* uvs = mesh->CreateElementUV("UVMap", orvan::eFbxLayerElementTextureDiffuse);
    if (!vertices || !normals || !uvs) return false;
    normals->SetMappingMode(orvan::FbxLayerElement::eByPolygonVertex);
    normals->SetReferenceMode(orvan::FbxLayerElement::eDirect);
    uvs->SetMappingMode(orvan::FbxLayerElement::eByPolygonVertex);
    uvs->SetReferenceMode(orvan::FbxLayerElement::eDirect);
    normals->GetDirectArray().SetCount(count);
    uvs->GetDirectArray().SetCount(count);
    const bool counted = normals->GetDirectArray().GetCount() == count && uvs->GetDirectArray().GetCount() == count;
    orvan::FbxVector4* n = normals->GetDirectArray().GetLocked(orvan::eFbxLayerArrayReadWriteLock);
    orvan::FbxVector2* t = uvs->GetDirectArray().GetLocked(orvan::eFbxLayerArrayReadWriteLock);
    const bool ok = counted && n && t;
    for (int i = 0; ok && i < count; ++i) {
        const SheetPoint p = Sheet(size, vertices[i] / size.columns, vertices[i] % size.columns);
        n[i] = orvan::FbxVector4(p.normal[0], p.normal[1], p.normal[2], 1.0);
        t[i] = orvan::FbxVector2(p.uv[0], p.uv[1]);
    }
    if (n) normals->GetDirectArray().Release(&n);
    if (t) uvs->GetDirectArray().Release(&t);
    return ok;
}

// Builds the scene into the open context; false (with the step) when a call
// did not give what it should.
bool BuildScene(const SceneSize& size, bool standard) {
    const int points = size.Points();
    auto fail = [](const char* what) {
        std::fprintf(stderr, "fbx_scene_bench: %s failed\n", what);
        return false;
    };

    // A chain of joints up the grid's rows.
    OrvanFbxNode* root = OrvanFbxExporter_SkeletonCreateRoot("Rig");
    if (!root) return fail("the skeleton root");
    std::vector<OrvanFbxNode*> joints;
    OrvanFbxNode* parent = root;
    for (int j = 0; j < kJoints; ++j) {
        const std::string name = "Joint" + std::to_string(j);
        OrvanFbxNode* joint = OrvanFbxExporter_SkeletonCreateLimb(parent, name.c_str());
        if (!joint) return fail("a joint");
        if (j > 0) OrvanFbxExporter_NodeSetLocal(joint, 0, 0, 0, 0, 1.0, 0, 1, 1, 1);
        joints.push_back(joint);
        parent = joint;
    }

    OrvanFbxNode* node = OrvanFbxExporter_CreateNode(nullptr, "Grid");
    OrvanFbxMesh* mesh = node ? OrvanFbxExporter_MeshCreate("GridMesh", node) : nullptr;
    if (!mesh) return fail("the mesh");

    std::vector<double> xyz(static_cast<size_t>(points) * 3), normals(xyz.size()), uvs(static_cast<size_t>(points) * 2);
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c < size.columns; ++c) {
            const size_t i = static_cast<size_t>(r) * size.columns + c;
            const SheetPoint p = Sheet(size, r, c);
            std::copy(p.xyz, p.xyz + 3, &xyz[3 * i]);
            std::copy(p.normal, p.normal + 3, &normals[3 * i]);
            std::copy(p.uv, p.uv + 2, &uvs[2 * i]);
        }
    }
    OrvanFbxExporter_MeshSetVertices(reinterpret_cast<OrvanFbxGeometry*>(mesh), xyz.data(), points);
    if (!standard) {
        OrvanFbxExporter_MeshSetNormals(mesh, normals.data(), points);
        OrvanFbxExporter_MeshSetUV(mesh, uvs.data(), points, "UVMap");
    }

    OrvanFbxSurfaceMaterial* painted = OrvanFbxExporter_CreatePhongMaterial("Painted", 0.8, 0.2, 0.2);
    OrvanFbxSurfaceMaterial* wood = OrvanFbxExporter_CreatePhongMaterial("Wood", 0.6, 0.4, 0.2);
    OrvanFbxTexture* grain = OrvanFbxExporter_CreateTexture("wood.png", "WoodGrain", 0, 0);
    if (!painted || !wood || !grain) return fail("the materials");
    OrvanFbxExporter_MaterialSetTexture(wood, grain, 0);
    const int paintedIndex = OrvanFbxExporter_MeshAddMaterial(mesh, painted);
    const int woodIndex = OrvanFbxExporter_MeshAddMaterial(mesh, wood);
    if (paintedIndex < 0 || woodIndex < 0) return fail("adding the materials");

    // Two triangles per cell; the lower half of the rows painted, the upper wood.
    std::vector<int> triangles;
    triangles.reserve(static_cast<size_t>(size.columns - 1) * 6);
    for (int r = 0; r + 1 < size.rows; ++r) {
        triangles.clear();
        for (int c = 0; c + 1 < size.columns; ++c) {
            const int a = r * size.columns + c, b = a + 1, d = a + size.columns, e = d + 1;
            triangles.insert(triangles.end(), {a, b, e, a, e, d});
        }
        OrvanFbxExporter_MeshAddTriangles(mesh, r < size.rows / 2 ? paintedIndex : woodIndex, triangles.data(),
                                          2 * (size.columns - 1));
    }
    if (standard && !SetPolygonVertexLayers(mesh, size)) return fail("the polygon-vertex layers");

    // Every point weighted to the 4 joints nearest its row.
    OrvanFbxSkin* skin = OrvanFbxExporter_MeshCreateSkin(mesh);
    if (!skin) return fail("the skin");
    std::vector<OrvanFbxCluster*> clusters;
    for (int j = 0; j < kJoints; ++j) {
        OrvanFbxCluster* cluster = OrvanFbxExporter_ClusterCreate(joints[j]);
        if (!cluster) return fail("a cluster");
        clusters.push_back(cluster);
    }
    for (int r = 0; r < size.rows; ++r) {
        const double at = static_cast<double>(r) / (size.rows - 1) * (kJoints - kWeightsPerPoint);
        const int first = static_cast<int>(at);
        const double t = at - first;
        const double w[kWeightsPerPoint] = {0.4 * (1 - t), 0.4 * (1 - t) + 0.1, 0.1 + 0.4 * t, 0.4 * t};
        for (int k = 0; k < kWeightsPerPoint; ++k)
            for (int c = 0; c < size.columns; ++c)
                OrvanFbxExporter_ClusterAddWeight(clusters[first + k], r * size.columns + c, w[k]);
    }
    for (OrvanFbxCluster* cluster : clusters)
        if (!OrvanFbxExporter_SkinAddCluster(skin, cluster, node)) return fail("adding a cluster");
    OrvanFbxExporter_MeshStoreBindPose(mesh);

    // One target moving every point outwards a little.
    OrvanFbxBlendShape* blend = OrvanFbxExporter_AddBlendShape(mesh);
    OrvanFbxBlendShapeChannel* channel = blend ? OrvanFbxExporter_AddBlendChannel("Bulge", blend) : nullptr;
    OrvanFbxShape* target = channel ? OrvanFbxExporter_AddBlendFrame("Bulged", channel, 100.0) : nullptr;
    if (!target) return fail("the blend shape");
    for (size_t i = 0; i < static_cast<size_t>(points); ++i)
        for (int k = 0; k < 3; ++k) xyz[3 * i + k] += normals[3 * i + k] * 0.5;
    OrvanFbxExporter_MeshSetVertices(reinterpret_cast<OrvanFbxGeometry*>(target), xyz.data(), points);
    return true;
}

// ---------------------------------------------------------------------------
// Saves.

struct SaveOptions {
    bool ascii;
    bool compress;
    int level;
    int workers;    // 0: the kit's own choice
    bool zlibOnly;  // the baseline
};

std::string gFormatText;
void TakeFormatText(const char* text) { gFormatText = text ? text : ""; }

// The writer format whose description is exactly `description`; -1 if none.
int FindFormat(const char* description) {
    const int count = OrvanFbxExporter_FormatsCount();
    for (int i = 0; i < count; ++i) {
        OrvanFbxExporter_GetFormat(i, &TakeFormatText);
        if (gFormatText == description) return i;
    }
    return -1;
}

int gBinaryFormat = -1;
int gAsciiFormat = -1;

bool Save(const SaveOptions& options, const std::string& path) {
    orvan::FbxIOSettings* settings = orvan::ExportContextManager()->GetIOSettings();
    (void)settings->SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", options.compress);
    orvan::FbxProperty level = settings->GetProperty("Export|AdvOptGrp|Fbx|Compress_Level");
    (void)orvan::FbxPropertySetInt(level, options.level);
    orvan::FbxSetArrayCompressWorkers(options.workers);
    orvan::FbxSetArrayCompressZlibOnly(options.zlibOnly);
    bool ok;
    {
        QuietOutput quiet;
        ok = OrvanFbxExporter_Save(path.c_str(), options.ascii ? gAsciiFormat : gBinaryFormat);
    }
    orvan::FbxSetArrayCompressZlibOnly(false);
    orvan::FbxSetArrayCompressWorkers(0);
    return ok;
}

// ---------------------------------------------------------------------------
// The arrays of a binary file, and the floors made from them.

struct Array {
    char type;
    uint32_t count;
    std::vector<uint8_t> bytes;  // raw values
};

void CollectArrays(const std::vector<orvan::testing::FbxBinaryRecord>& records, std::vector<Array>& out,
                   std::vector<const orvan::testing::FbxBinaryValue*>* values) {
    for (const auto& record : records) {
        for (const auto& value : record.values) {
            if (!std::strchr("dfilbc", value.type) || value.type == 0) continue;
            if (value.arrayEncoding == 0) out.push_back(Array{value.type, value.arrayCount, value.bytes});
            if (values) values->push_back(&value);
        }
        CollectArrays(record.children, out, values);
    }
}

bool ReadArrays(const std::string& path, std::vector<Array>& out) {
    orvan::testing::FbxBinaryFile file;
    std::string error;
    if (!orvan::testing::ReadFbxBinary(orvan::testing::ReadFileBytes(path), file, error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    for (const auto& section : file.sections) CollectArrays(section.records, out, nullptr);
    return true;
}

// Every array of a compressed file inflates to the raw file's array.
bool InflatesToRaw(const std::string& path, const std::vector<Array>& raw) {
    orvan::testing::FbxBinaryFile file;
    std::string error;
    if (!orvan::testing::ReadFbxBinary(orvan::testing::ReadFileBytes(path), file, error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::vector<Array> ignored;
    std::vector<const orvan::testing::FbxBinaryValue*> values;
    for (const auto& section : file.sections) CollectArrays(section.records, ignored, &values);
    if (values.size() != raw.size()) return false;
    for (size_t i = 0; i < values.size(); ++i) {
        const Array& expected = raw[i];
        if (values[i]->type != expected.type || values[i]->arrayCount != expected.count) return false;
        if (!orvan_bench::HoldsBytes(*values[i], expected.bytes)) return false;
    }
    return true;
}

// The arrays as the floors take them.
orvan_bench::Blocks BlocksOf(const std::vector<Array>& arrays) {
    orvan_bench::Blocks blocks;
    for (const Array& a : arrays) blocks.push_back(&a.bytes);
    return blocks;
}

// Values [first, first + count) of a packed array in the ASCII writer's
// forms (std::to_chars, general, at its precisions), each followed by a
// comma: the formatting the save cannot do without, with no wrapper around it.
template <typename T>
char* FormatValues(const uint8_t* values, size_t first, size_t count, char* at) {
    using Element = orvan::FbxArrayElement<T>;
    typename Element::Stored value;
    for (size_t i = first; i < first + count; ++i) {
        std::memcpy(&value, values + i * sizeof value, sizeof value);
        std::to_chars_result r;
        if constexpr (std::is_floating_point<T>::value)
            r = std::to_chars(at, at + Element::kTextRoom, static_cast<double>(value), std::chars_format::general,
                              Element::kPrecision);
        else
            r = std::to_chars(at, at + Element::kTextRoom, value);
        *r.ptr = ',';
        at = r.ptr + 1;
    }
    return at;
}

size_t WidthOf(char type) { return type == 'd' || type == 'l' ? 8 : type == 'f' || type == 'i' ? 4 : 1; }

// The numbers as the ASCII writer formats them, comma-separated, in chunks
// formatted on `threads` threads (1: this one) into a ring of buffers and
// written in order as they come. It does only what the save must: no line
// breaks, no indent, the values read from one packed copy.
bool ToCharsFloor(const std::vector<Array>& arrays, const std::string& path, int threads,
                  orvan_bench::FloorBuffer& memory) {
    constexpr size_t kChunkValues = 16384;
    // The longest text of a value, and its comma.
    constexpr size_t kRoom =
        std::max(orvan::FbxArrayElement<double>::kTextRoom, orvan::FbxArrayElement<int64_t>::kTextRoom) + 1;
    struct Chunk {
        const Array* array;
        size_t first;
        size_t count;
    };
    std::vector<Chunk> chunks;
    for (const Array& a : arrays) {
        const size_t n = a.bytes.size() / WidthOf(a.type);
        for (size_t first = 0; first < n; first += kChunkValues)
            chunks.push_back(Chunk{&a, first, std::min(kChunkValues, n - first)});
    }
    const size_t ring = threads <= 1 ? 1 : static_cast<size_t>(4 * threads);
    const size_t slotBytes = kChunkValues * kRoom;
    // One thread formats chunk after chunk into one buffer and writes it
    // once it holds a megabyte, the size of the save's writes.
    constexpr size_t kWriteBytes = 1 << 20;
    uint8_t* slots = memory.Get(threads <= 1 ? kWriteBytes + slotBytes : ring * slotBytes);
    std::vector<std::atomic<size_t>> done(ring);
    for (auto& d : done) d.store(0);
    std::atomic<size_t> next{0}, written{0};
    std::vector<size_t> sizes(ring);

    auto format = [&](const Chunk& chunk, char* out) {
        const uint8_t* v = chunk.array->bytes.data();
        char* end = out;
        switch (chunk.array->type) {
            case 'd': end = FormatValues<double>(v, chunk.first, chunk.count, out); break;
            case 'f': end = FormatValues<float>(v, chunk.first, chunk.count, out); break;
            case 'i': end = FormatValues<int32_t>(v, chunk.first, chunk.count, out); break;
            case 'l': end = FormatValues<int64_t>(v, chunk.first, chunk.count, out); break;
            case 'b': end = FormatValues<bool>(v, chunk.first, chunk.count, out); break;
            default: end = FormatValues<unsigned char>(v, chunk.first, chunk.count, out); break;
        }
        return static_cast<size_t>(end - out);
    };
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    if (threads <= 1) {
        size_t used = 0;
        for (const Chunk& c : chunks) {
            used += format(c, reinterpret_cast<char*>(slots + used));
            if (used < kWriteBytes) continue;
            ok = ok && std::fwrite(slots, 1, used, out) == used;
            used = 0;
        }
        ok = ok && std::fwrite(slots, 1, used, out) == used;
    } else {
        auto work = [&] {
            for (size_t k; (k = next.fetch_add(1)) < chunks.size();) {
                while (k >= written.load(std::memory_order_acquire) + ring) std::this_thread::yield();
                sizes[k % ring] = format(chunks[k], reinterpret_cast<char*>(slots + (k % ring) * slotBytes));
                done[k % ring].store(k + 1, std::memory_order_release);
            }
        };
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) workers.emplace_back(work);
        for (size_t k = 0; k < chunks.size(); ++k) {
            while (done[k % ring].load(std::memory_order_acquire) != k + 1) std::this_thread::yield();
            ok = ok && std::fwrite(slots + (k % ring) * slotBytes, 1, sizes[k % ring], out) == sizes[k % ring];
            written.store(k + 1, std::memory_order_release);
        }
        for (std::thread& t : workers) t.join();
    }
    return std::fclose(out) == 0 && ok;
}

// ---------------------------------------------------------------------------
// The table.

struct Case {
    std::string name;
    std::function<bool(const std::string&)> run;
    bool save;          // a save of the scene (memory counted, file checked)
    bool compressed;    // checked to inflate to the raw file's arrays
    std::string floor;  // the floor that bounds a save
    std::string file;   // its file in the folder
    std::vector<double> times;
    std::vector<double> writerCpu;  // CPU time of the thread that saves
    std::vector<double> allCpu;     // of the whole process
    int64_t size = 0;
    int64_t kitPeak = 0;  // bytes above the live bytes before the save
    int64_t hwmGrowth = -1;
    bool ok = true;
    uint32_t crc = 0;          // of the file checked in the untimed round
    bool repeatsSame = true;   // every timed repeat wrote that same file
};

// The CRC-32 of a file, read a megabyte at a time; 0 when it cannot be read.
uint32_t FileCrc(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::vector<uint8_t> chunk(1 << 20);
    uLong crc = crc32(0, nullptr, 0);
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0;)
        crc = crc32(crc, chunk.data(), static_cast<uInt>(n));
    std::fclose(f);
    return static_cast<uint32_t>(crc);
}

// Two files of one save written under two paths of the same length, which
// each names: the same bytes once the first's path reads as the second's.
bool SameSave(const std::string& first, const std::string& second) {
    std::vector<uint8_t> a = orvan::testing::ReadFileBytes(first);
    const std::vector<uint8_t> b = orvan::testing::ReadFileBytes(second);
    if (a.empty() || first.size() != second.size()) return false;
    for (auto at = a.begin(); (at = std::search(at, a.end(), first.begin(), first.end())) != a.end();)
        at = std::copy(second.begin(), second.end(), at);
    return a == b;
}

Case* Find(std::vector<Case>& cases, const std::string& name) {
    for (Case& c : cases)
        if (c.name == name) return &c;
    return nullptr;
}

void RunOnce(Case& c, const std::string& path, bool measureMemory, bool timed) {
    // Each run writes a new file: replacing an old one would time the
    // removal of its blocks too.
    std::remove(path.c_str());
    int64_t rss = -1;
    int64_t before = 0;
    if (measureMemory) {
        before = gLive.load();
        gPeak.store(before);
        if (ResetHighWaterMark()) rss = StatusBytes("VmRSS");
    }
    const double start = orvan_bench::Now();
    const double startWriter = orvan_bench::ThreadCpu(), startAll = orvan_bench::ProcessCpu();
    const bool ok = c.run(path);
    const double time = orvan_bench::Now() - start;
    if (timed) {
        c.times.push_back(time);
        c.writerCpu.push_back(orvan_bench::ThreadCpu() - startWriter);
        c.allCpu.push_back(orvan_bench::ProcessCpu() - startAll);
    }
    c.ok = c.ok && ok;
    if (measureMemory) {
        c.kitPeak = std::max(c.kitPeak, gPeak.load() - before);
        if (rss >= 0) c.hwmGrowth = std::max(c.hwmGrowth, StatusBytes("VmHWM") - rss);
    }
}

const char* kRaw = "binary raw";
const char* kBaseline = "binary zlib 1 thread (baseline) L1";
const char* kOneWorker = "binary 1 worker L1";
const char* kEightWorkers = "binary 8 workers L1";
const char* kAsciiOne = "ascii 1 worker";
const char* kAsciiEight = "ascii 8 workers";

// The saves of the table, each with the floor that bounds it.
void AddSaves(std::vector<Case>& cases) {
    auto add = [&cases](const char* name, SaveOptions options, const char* floor, const char* file) {
        Case c;
        c.name = name;
        c.run = [options](const std::string& p) { return Save(options, p); };
        c.save = true;
        c.compressed = options.compress && !options.ascii;
        c.floor = floor;
        c.file = file;
        cases.push_back(std::move(c));
    };
    add(kRaw, SaveOptions{false, false, 1, 8, false}, "fwrite floor (the raw file, one call)", "raw.fbx");
    add(kBaseline, SaveOptions{false, true, 1, 1, true}, "zlib compress2 floor L1", "zlib.fbx");
    add(kOneWorker, SaveOptions{false, true, 1, 1, false}, "deflate floor 1 thread L1", "binary_1.fbx");
    add(kEightWorkers, SaveOptions{false, true, 1, 8, false}, "deflate floor 8 threads L1", "binary_8.fbx");
    add(kAsciiOne, SaveOptions{true, false, 1, 1, false}, "to_chars floor 1 thread", "ascii_1.fbx");
    add(kAsciiEight, SaveOptions{true, false, 1, 8, false}, "to_chars floor 8 threads", "ascii_8.fbx");
}

// Every save gets the same creation time, so that two saves of the scene
// can be compared byte for byte.
void FixedClock(orvan::FbxLocalTime& out) {
    out = orvan::FbxLocalTime{};
    out.mYear = 2024;
    out.mMonth = 1;
    out.mDay = 1;
}

struct Built {
    SceneSize size;
    double buildTime;
    int64_t sceneBytes;
};

bool OpenAndBuild(const SceneSize& size, bool standard, Built& built) {
    {
        QuietOutput quiet;
        OrvanFbxExporter_Create();
    }
    const int64_t liveBefore = gLive.load();
    const double start = orvan_bench::Now();
    if (!BuildScene(size, standard)) return false;
    built = Built{size, orvan_bench::Now() - start, gLive.load() - liveBefore};
    return true;
}

void Close() {
    QuietOutput quiet;
    OrvanFbxExporter_Destroy();
}

// The bytes of the arrays a raw save of the open scene holds; -1 on failure.
int64_t ArrayBytesOf(const std::string& path, std::vector<Array>* keep) {
    std::vector<Array> arrays;
    if (!Save(SaveOptions{false, false, 1, 8, false}, path) || !ReadArrays(path, arrays)) return -1;
    int64_t bytes = 0;
    for (const Array& a : arrays) bytes += static_cast<int64_t>(a.bytes.size());
    if (keep) *keep = std::move(arrays);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 5;
    int64_t triangleTarget = 1000000;
    bool standard = true, sizes = true;
    std::string keep, only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--triangles") == 0 && i + 1 < argc)
            triangleTarget = std::max<int64_t>(4, std::atoll(argv[++i]));
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc)
            standard = std::strcmp(argv[++i], "interface") != 0;
        else if (std::strcmp(argv[i], "--no-sizes") == 0)
            sizes = false;
        else
            repeats = std::max(1, std::atoi(argv[i]));
    }

    // The kit's start-up sets the handlers to the C library's; the counting
    // ones replace them before any manager exists.
    orvan::FbxKitLoad();
    InstallCountingHandlers();
    orvan::FbxBindBuiltInWriters();
    orvan::FbxFieldFileSetClock(&FixedClock);

    char pattern[] = "/tmp/orvan_scene_bench_XXXXXX";
    const std::string folder = keep.empty() ? std::string(mkdtemp(pattern) ? pattern : "/tmp") : keep;
    const std::string loadBefore = orvan_bench::LoadAverage();

    const SceneSize size = standard ? StandardSize(triangleTarget) : SquareSize(triangleTarget);
    Built built{};
    if (!OpenAndBuild(size, standard, built)) return 1;
    gBinaryFormat = FindFormat("FBX binary (*.fbx)");
    gAsciiFormat = FindFormat("FBX ascii (*.fbx)");
    if (gBinaryFormat < 0 || gAsciiFormat < 0) {
        std::fprintf(stderr, "fbx_scene_bench: the FBX 7 writers are not registered\n");
        return 1;
    }

    std::vector<Case> cases;
    AddSaves(cases);
    Case* onlyCase = only.empty() ? nullptr : Find(cases, only);

    // The raw file gives the floors their bytes; a lone save does without.
    std::vector<Array> arrays;
    std::vector<uint8_t> rawFile;
    int64_t arrayBytes = 0;
    if (!onlyCase) {
        const std::string rawPath = folder + "/floor_source.fbx";
        arrayBytes = ArrayBytesOf(rawPath, &arrays);
        if (arrayBytes < 0) {
            std::fprintf(stderr, "fbx_scene_bench: the raw save failed\n");
            return 1;
        }
        rawFile = orvan::testing::ReadFileBytes(rawPath);
        if (keep.empty()) std::remove(rawPath.c_str());
    }
    orvan_bench::FloorBuffer zlibMemory, deflateMemory, textMemory;
    auto addFloor = [&cases](std::string name, std::string file, std::function<bool(const std::string&)> run) {
        Case c;
        c.name = std::move(name);
        c.run = std::move(run);
        c.save = false;
        c.compressed = false;
        c.file = std::move(file);
        cases.push_back(std::move(c));
    };
    addFloor("fwrite floor (the raw file, one call)", "floor_fwrite.bin", [&rawFile](const std::string& p) {
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(rawFile.data(), 1, rawFile.size(), f) == rawFile.size();
        return std::fclose(f) == 0 && ok;
    });
    addFloor("zlib compress2 floor L1", "floor_zlib.bin", [&](const std::string& p) {
        return orvan_bench::ZlibFloor(BlocksOf(arrays), p, 1, zlibMemory);
    });
    for (int threads : {1, 8}) {
        const std::string t = std::to_string(threads) + (threads == 1 ? " thread" : " threads");
        addFloor("deflate floor " + t + " L1", "floor_deflate_" + std::to_string(threads) + ".bin",
                 [&, threads](const std::string& p) {
                     return orvan_bench::DeflateFloor(BlocksOf(arrays), p, 1, threads, deflateMemory);
                 });
        addFloor("to_chars floor " + t, "floor_text_" + std::to_string(threads) + ".txt",
                 [&, threads](const std::string& p) { return ToCharsFloor(arrays, p, threads, textMemory); });
    }

    if (!only.empty()) {
        Case* c = Find(cases, only);
        if (!c) {
            std::fprintf(stderr, "fbx_scene_bench: no case \"%s\"\n", only.c_str());
            return 1;
        }
        const std::string path = folder + "/" + c->file;
        RunOnce(*c, path, false, false);  // warm-up: page cache, first touch, threads
        for (int r = 0; r < repeats; ++r) RunOnce(*c, path, c->save, true);
        std::printf("%s: %.1f ms median of %d (CPU %.1f ms on the calling thread, %.1f ms in all), %s\n",
                    c->name.c_str(), orvan_bench::Median(c->times) * 1e3, repeats,
                    orvan_bench::Median(c->writerCpu) * 1e3, orvan_bench::Median(c->allCpu) * 1e3,
                    c->ok ? "ok" : "FAILED");
        if (keep.empty()) {
            std::remove(path.c_str());
            std::remove(folder.c_str());
        }
        Close();
        return c->ok ? 0 : 1;
    }

    // Warm-up: one untimed round (page cache, first touch of the floors'
    // memory, thread start), with the file checks and the sizes.
    for (Case& c : cases) {
        const std::string path = folder + "/" + c.file;
        RunOnce(c, path, c.save, false);
        c.size = orvan_bench::FileSize(path);
        if (c.save) c.crc = FileCrc(path);
        if (c.ok && c.compressed && !InflatesToRaw(path, arrays)) {
            std::fprintf(stderr, "%s: the file does not inflate to the raw file's arrays\n", c.name.c_str());
            c.ok = false;
        }
    }
    for (Case& c : cases) c.times.clear();
    for (int r = 0; r < repeats; ++r)
        for (Case& c : cases) {
            const std::string path = folder + "/" + c.file;
            RunOnce(c, path, c.save, true);
            // Outside the timing: the timed file is the one checked above.
            if (c.save && (orvan_bench::FileSize(path) != c.size || FileCrc(path) != c.crc)) c.repeatsSame = false;
        }
    // The bytes never depend on the worker count: the files of the last
    // timed repeat of 1 and 8 workers, whose paths differ in one character.
    auto sameBytes = [&](const char* one, const char* eight) {
        const Case* a = Find(cases, one);
        const Case* b = Find(cases, eight);
        return a->repeatsSame && b->repeatsSame && SameSave(folder + "/" + a->file, folder + "/" + b->file);
    };
    const bool sameBinary = sameBytes(kOneWorker, kEightWorkers);
    const bool sameAscii = sameBytes(kAsciiOne, kAsciiEight);
    const std::string loadAfter = orvan_bench::LoadAverage();

    auto median = [&cases](const std::string& name) {
        Case* c = Find(cases, name);
        return c ? orvan_bench::Median(c->times) : 0.0;
    };
    const unsigned hardware = std::thread::hardware_concurrency();
    const double mb = static_cast<double>(arrayBytes) / 1e6;
    std::printf("scene: %s, %" PRId64 " triangles, %d control points, %d joints x %d weights per point, built in "
                "%.0f ms (%.1f MB of kit memory)\n",
                standard ? "standard (normals and UVs by polygon vertex)" : "interface (by control point)",
                size.Triangles(), size.Points(), kJoints, kWeightsPerPoint, built.buildTime * 1e3,
                static_cast<double>(built.sceneBytes) / 1e6);
    std::printf("arrays: %zu, %.1f MB raw; %d interleaved repeats, median times; %u hardware threads; array "
                "pieces compressed with %s%s\n",
                arrays.size(), mb, repeats, hardware, orvan::FbxDeflatePieceCompressor::Name(),
                orvan::FbxDeflatePieceCompressor::JoinsWithoutWalk() ? " (pieces end in a full flush)"
                                                                      : " (each piece's final block reopened)");
    std::printf("load average before: %s, after: %s\n\n", loadBefore.c_str(), loadAfter.c_str());

    // The table, and the same as markdown for the README.
    std::printf("%-38s %9s %8s %11s %9s %9s %8s %8s %9s %9s\n", "case", "ms", "MB/s", "bytes", "floor", "baseline",
                "kit MB", "HWM MB", "cpu ms", "all cpu");
    const double baseline = median(kBaseline);
    Case* base = Find(cases, kBaseline);
    std::string markdown =
        "| case | ms | MB/s of arrays | file bytes | time over its floor | speed-up over the baseline | kit MB | "
        "CPU ms of the calling thread | CPU ms of all threads |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    bool floorsHold = true;
    for (Case& c : cases) {
        const double t = orvan_bench::Median(c.times);
        char floorText[16] = "", baseText[16] = "", kit[16] = "", hwm[16] = "";
        if (c.save) {
            const double f = median(c.floor);
            std::snprintf(floorText, sizeof floorText, "%.2fx", t / f);
            if (t < f) floorsHold = false;
            if (c.name.find("binary") == 0 && c.name != kRaw)
                std::snprintf(baseText, sizeof baseText, "%.2fx", baseline / t);
            std::snprintf(kit, sizeof kit, "%.1f", static_cast<double>(c.kitPeak) / 1e6);
            std::snprintf(hwm, sizeof hwm, "%.1f", static_cast<double>(c.hwmGrowth) / 1e6);
        }
        const double writer = orvan_bench::Median(c.writerCpu), all = orvan_bench::Median(c.allCpu);
        std::printf("%-38s %9.1f %8.1f %11" PRId64 " %9s %9s %8s %8s %9.1f %9.1f%s\n", c.name.c_str(), t * 1e3,
                    mb / t, c.size, floorText, baseText, kit, hwm, writer * 1e3, all * 1e3, c.ok ? "" : "  FAILED");
        char row[320];
        std::snprintf(row, sizeof row, "| %s | %.1f | %.0f | %" PRId64 " | %s | %s | %s | %.0f | %.0f |\n",
                      c.name.c_str(), t * 1e3, mb / t, c.size, floorText, baseText, kit, writer * 1e3, all * 1e3);
        markdown += row;
    }
    for (Case& c : cases) {
        if (!c.save) continue;
        if (!c.repeatsSame)
            std::printf("NOTE: \"%s\" wrote another file in some timed repeat than in the checked one\n",
                        c.name.c_str());
        if (median(c.floor) > orvan_bench::Median(c.times))
            std::printf("NOTE: the floor \"%s\" ran slower than \"%s\": it does not bound it in this run\n",
                        c.floor.c_str(), c.name.c_str());
    }

    // The targets, as ratios of this run.
    std::printf("\ntargets:\n");
    bool allMet = true;
    std::string targetsMarkdown;
    auto target = [&allMet, &targetsMarkdown](const std::string& what, double value, double limit, bool atLeast) {
        const bool met = atLeast ? value >= limit : value <= limit;
        allMet = allMet && met;
        std::printf("  %-64s %7.2f  %s %5.2f  %s\n", what.c_str(), value, atLeast ? ">=" : "<=", limit,
                    met ? "met" : "MISSED");
        char row[256];
        std::snprintf(row, sizeof row, "| %s | %.2f | %s %.2f | %s |\n", what.c_str(), value,
                      atLeast ? "&ge;" : "&le;", limit, met ? "met" : "missed");
        targetsMarkdown += row;
    };
    auto check = [&allMet, &targetsMarkdown](const std::string& what, bool met) {
        allMet = allMet && met;
        std::printf("  %-64s %s\n", what.c_str(), met ? "yes" : "NO");
        targetsMarkdown += "| " + what + " | " + (met ? "yes" : "no") + " | | " + (met ? "met" : "missed") + " |\n";
    };
    const double sizeOf = [&] {
        const Case* one = Find(cases, kOneWorker);
        return static_cast<double>(one->size) / static_cast<double>(base->size);
    }();
    check("1. every floor faster than the save it bounds", floorsHold);
    target("2. compressed, 1 worker: speed-up over the zlib baseline", baseline / median(kOneWorker), 3.0, true);
    target("2. compressed, 1 worker: file size over the baseline's", sizeOf, 1.08, false);
    target("3. compressed, 8 workers: speed-up over 1 worker", median(kOneWorker) / median(kEightWorkers), 4.0, true);
    target("3. compressed, 8 workers: speed-up over the zlib baseline", baseline / median(kEightWorkers), 10.0, true);
    check("3. the same bytes with 1 and 8 workers (binary and ASCII), in every timed repeat", sameBinary && sameAscii);
    check(std::string("4. no final-block walk (") + orvan::FbxDeflatePieceCompressor::Name() + ")",
          orvan::FbxDeflatePieceCompressor::JoinsWithoutWalk());
    target("5. raw save over one fwrite of the raw file", median(kRaw) / median("fwrite floor (the raw file, one call)"),
           1.2, false);
    target("6. ascii, 8 workers: speed-up over 1 worker", median(kAsciiOne) / median(kAsciiEight), 3.0, true);
    target("6. ascii, 1 worker over the to_chars floor", median(kAsciiOne) / median("to_chars floor 1 thread"), 1.2,
           false);

    // Memory: this size from the table, the others built one after another.
    struct MemoryRow {
        int64_t triangles;
        int64_t arrayBytes;
        int64_t worst;
        std::string worstCase;
    };
    std::vector<MemoryRow> memory;
    auto worstOf = [](std::vector<Case>& list, MemoryRow& row) {
        for (Case& c : list)
            if (c.save && c.kitPeak > row.worst) {
                row.worst = c.kitPeak;
                row.worstCase = c.name;
            }
    };
    MemoryRow here{size.Triangles(), arrayBytes, 0, ""};
    worstOf(cases, here);
    memory.push_back(here);
    Close();
    if (sizes && standard) {
        for (int64_t triangles : {int64_t{250000}, int64_t{4000000}}) {
            if (triangles == size.Triangles()) continue;
            Built other{};
            if (!OpenAndBuild(StandardSize(triangles), true, other)) return 1;
            const std::string path = folder + "/sizes.fbx";
            MemoryRow row{other.size.Triangles(), ArrayBytesOf(path, nullptr), 0, ""};
            std::vector<Case> saves;
            AddSaves(saves);
            for (Case& c : saves) RunOnce(c, path, true, false);
            if (keep.empty()) std::remove(path.c_str());
            worstOf(saves, row);
            memory.push_back(row);
            Close();
        }
        std::sort(memory.begin(), memory.end(),
                  [](const MemoryRow& a, const MemoryRow& b) { return a.triangles < b.triangles; });
    }
    for (const MemoryRow& row : memory) {
        const double budget = 16e6 + 0.1 * static_cast<double>(row.arrayBytes);
        target("7. peak kit memory over 16 MB + 10 % of " + std::to_string(row.arrayBytes / 1000000) +
                   " MB of arrays, " + std::to_string(row.triangles) + " triangles (" +
                   std::to_string(row.worst / 1000000) + " MB, " + row.worstCase + ")",
               static_cast<double>(row.worst) / budget, 1.0, false);
    }
    std::printf("  worker threads of this machine: %d of %u hardware threads\n", orvan::FbxGetArrayCompressWorkers(),
                hardware);

    std::printf("\nREADME table (%u hardware threads, %s, load average %s before and %s after):\n\n%s\n", hardware,
                orvan::FbxDeflatePieceCompressor::Name(), loadBefore.c_str(), loadAfter.c_str(), markdown.c_str());
    std::printf("| target | value | limit | |\n|---|---:|---|---|\n%s", targetsMarkdown.c_str());

    if (keep.empty()) {
        for (const Case& c : cases) std::remove((folder + "/" + c.file).c_str());
        std::remove(folder.c_str());
    }
    bool failed = false;
    for (const Case& c : cases) failed = failed || !c.ok;
    return failed ? 1 : 0;
}
