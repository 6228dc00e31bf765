// A large skinned scene saved end to end, beside the floors of its bytes.
//
//   fbx_scene_bench [repeats] [--triangles N] [--keep FOLDER] [--only CASE]
//
// --keep leaves the files in FOLDER; --only runs the one case named (as the
// table names it) `repeats` times and prints its median, for a profiler.
//
// The scene is built through the C interface (its functions are linked in):
// a grid mesh of about N triangles (default 1,000,000) over N / 2 control
// points with a normal and a UV per point, two Phong materials (one with a
// texture), skinned to a chain of 64 joints with 4 weights per point, a bind
// pose and one blend-shape target moving every point. It is then saved as
// FBX 7 binary with compressed arrays (levels 1 and 3: the zlib one-thread
// baseline, libdeflate on one worker and on 8), with raw arrays, and as
// ASCII; the save options are set on the context's IO settings, which the C
// interface does not reach.
//
// Floors, in the same run and on the arrays the raw file holds: fwrite of
// their bytes, libdeflate's whole-buffer compressor on each (one thread),
// and their numbers formatted with std::to_chars in the ASCII writer's forms
// (%.15g doubles, %.7g floats, decimal integers) into a buffer that is
// written out. The cases run interleaved; the table gives median times.
//
// Peak memory of a save: the kit's allocation handlers are counted here
// (every block of the kit, zlib and libdeflate), and the peak of live bytes
// during the save minus the live bytes before it is reported beside the
// growth of VmHWM after /proc/self/clear_refs was reset to the current RSS.

#include <fcntl.h>
#include <libdeflate.h>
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
#include <vector>

#include "OrvanFbxExporter.h"
#include "bench/bench_common.h"
#include "core/alloc.h"
#include "interface/export_context.h"
#include "io/fbx/array_compressor.h"
#include "io/io_settings.h"
#include "scene/kit_setup.h"
#include "scene/manager.h"
#include "testing/fbx_binary_reader.h"
#include "writers/fbx7/writer_fbx7.h"
#include "writers/motion/motion_writers.h"

namespace {

// ---------------------------------------------------------------------------
// Byte-counting allocation handlers: a 16-byte header in front of every block
// holds its size and a mark, so that a block the C library handed out before
// the handlers were installed is freed without being counted.

constexpr size_t kHeader = 16;
constexpr uint64_t kMark = 0x6f7276616e626e63ull;
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void Count(int64_t delta) {
    const int64_t now = gLive.fetch_add(delta) + delta;
    int64_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

void* Allocate(size_t size) {
    if (size > SIZE_MAX - kHeader) return nullptr;
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    const uint64_t header[2] = {static_cast<uint64_t>(size), kMark};
    std::memcpy(block, header, kHeader);
    Count(static_cast<int64_t>(size));
    return block + kHeader;
}

void* ZeroAllocate(size_t count, size_t size) {
    if (size != 0 && count > (SIZE_MAX - kHeader) / size) return nullptr;
    void* block = Allocate(count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}

// The counted size of a block of ours; false for a foreign one.
bool Counted(void* block, unsigned char*& start, uint64_t& size) {
    start = static_cast<unsigned char*>(block) - kHeader;
    uint64_t header[2];
    std::memcpy(header, start, kHeader);
    size = header[0];
    return header[1] == kMark;
}

void Free(void* block) {
    if (!block) return;
    unsigned char* start;
    uint64_t size;
    if (!Counted(block, start, size)) {
        std::free(block);
        return;
    }
    std::memset(start, 0, kHeader);
    Count(-static_cast<int64_t>(size));
    std::free(start);
}

void* Reallocate(void* block, size_t size) {
    if (!block) return Allocate(size);
    unsigned char* start;
    uint64_t old;
    if (!Counted(block, start, old)) return std::realloc(block, size);
    if (size > SIZE_MAX - kHeader) return nullptr;
    unsigned char* moved = static_cast<unsigned char*>(std::realloc(start, size + kHeader));
    if (!moved) return nullptr;
    const uint64_t header[2] = {static_cast<uint64_t>(size), kMark};
    std::memcpy(moved, header, kHeader);
    Count(static_cast<int64_t>(size) - static_cast<int64_t>(old));
    return moved + kHeader;
}

void InstallCountingHandlers() {
    orvan::FbxSetAllocateHook(&Allocate);
    orvan::FbxSetZeroAllocateHook(&ZeroAllocate);
    orvan::FbxSetReallocateHook(&Reallocate);
    orvan::FbxSetFreeHook(&Free);
}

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

// The save prints its version lines on standard output; they are kept out
// of the table.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        mSaved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (mSaved >= 0) {
            dup2(mSaved, 1);
            close(mSaved);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int mSaved;
};

// ---------------------------------------------------------------------------
// The scene.

struct SceneSize {
    int columns;
    int rows;
    int Points() const { return columns * rows; }
    int Triangles() const { return 2 * (columns - 1) * (rows - 1); }
};

// A grid with about `triangles` triangles over twice fewer points.
SceneSize SizeFor(int64_t triangles) {
    const int side = std::max(2, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(triangles) / 2.0))) + 1);
    return SceneSize{side, side};
}

constexpr int kJoints = 64;
constexpr int kWeightsPerPoint = 4;

// Builds the scene into the open context; false (with the step) when a call
// did not give what it should.
bool BuildScene(const SceneSize& size) {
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
            const double u = static_cast<double>(c) / (size.columns - 1);
            const double v = static_cast<double>(r) / (size.rows - 1);
            // A gently waved sheet, 64 units tall like the joint chain.
            const double x = (u - 0.5) * 64.0, y = v * 64.0, z = std::sin(u * 12.0) * std::cos(v * 9.0) * 2.0;
            xyz[3 * i] = x;
            xyz[3 * i + 1] = y;
            xyz[3 * i + 2] = z;
            const double dx = std::cos(u * 12.0) * std::cos(v * 9.0) * 24.0 / 64.0;
            const double dy = -std::sin(u * 12.0) * std::sin(v * 9.0) * 18.0 / 64.0;
            const double length = std::sqrt(dx * dx + dy * dy + 1.0);
            normals[3 * i] = -dx / length;
            normals[3 * i + 1] = -dy / length;
            normals[3 * i + 2] = 1.0 / length;
            uvs[2 * i] = u;
            uvs[2 * i + 1] = v;
        }
    }
    OrvanFbxExporter_MeshSetVertices(reinterpret_cast<OrvanFbxGeometry*>(mesh), xyz.data(), points);
    OrvanFbxExporter_MeshSetNormals(mesh, normals.data(), points);
    OrvanFbxExporter_MeshSetUV(mesh, uvs.data(), points, "UVMap");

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
    int workers;     // 0: the kit's own choice
    bool zlibOnly;   // the baseline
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
        QuietStdout quiet;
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

template <typename T>
T Load(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The numbers as the ASCII writer's forms print them, comma-separated,
// through one buffer written out whenever it fills.
bool ToCharsFloor(const std::vector<Array>& arrays, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    constexpr size_t kBuffer = 1 << 20;
    std::vector<char> buffer(kBuffer + 64);
    size_t used = 0;
    bool ok = true;
    for (const Array& a : arrays) {
        const size_t width = a.type == 'd' || a.type == 'l' ? 8 : a.type == 'f' || a.type == 'i' ? 4 : 1;
        const size_t n = a.bytes.size() / width;
        for (size_t i = 0; i < n && ok; ++i) {
            char* at = buffer.data() + used;
            char* end = buffer.data() + buffer.size();
            const uint8_t* v = a.bytes.data() + i * width;
            std::to_chars_result r{};
            switch (a.type) {
                case 'd': r = std::to_chars(at, end, Load<double>(v), std::chars_format::general, 15); break;
                case 'f':
                    r = std::to_chars(at, end, static_cast<double>(Load<float>(v)), std::chars_format::general, 7);
                    break;
                case 'i': r = std::to_chars(at, end, Load<int32_t>(v)); break;
                case 'l': r = std::to_chars(at, end, Load<int64_t>(v)); break;
                default: r = std::to_chars(at, end, static_cast<int>(*v)); break;
            }
            *r.ptr = ',';
            used = static_cast<size_t>(r.ptr + 1 - buffer.data());
            if (used >= kBuffer) {
                ok = std::fwrite(buffer.data(), 1, used, out) == used;
                used = 0;
            }
        }
    }
    if (used > 0 && ok) ok = std::fwrite(buffer.data(), 1, used, out) == used;
    return std::fclose(out) == 0 && ok;
}

// ---------------------------------------------------------------------------
// The table.

struct Case {
    std::string name;
    std::function<bool(const std::string&)> run;
    bool save;        // a save of the scene (memory counted, file checked)
    bool compressed;  // checked to inflate to the raw file's arrays
    std::vector<double> times;
    int64_t size = 0;
    int64_t kitPeak = 0;  // bytes above the live bytes before the save
    int64_t hwmGrowth = -1;
    bool ok = true;
};

const Case* Find(const std::vector<Case>& cases, const std::string& name) {
    for (const Case& c : cases)
        if (c.name == name) return &c;
    return nullptr;
}

void RunOnce(Case& c, const std::string& path, bool measureMemory) {
    int64_t rss = -1;
    int64_t before = 0;
    if (measureMemory) {
        before = gLive.load();
        gPeak.store(before);
        if (ResetHighWaterMark()) rss = StatusBytes("VmRSS");
    }
    const double start = orvan_bench::Now();
    const bool ok = c.run(path);
    c.times.push_back(orvan_bench::Now() - start);
    c.ok = c.ok && ok;
    if (measureMemory) {
        c.kitPeak = std::max(c.kitPeak, gPeak.load() - before);
        if (rss >= 0) c.hwmGrowth = std::max(c.hwmGrowth, StatusBytes("VmHWM") - rss);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 5;
    int64_t triangleTarget = 1000000;
    std::string keep, only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--triangles") == 0 && i + 1 < argc)
            triangleTarget = std::max<int64_t>(2, std::atoll(argv[++i]));
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else
            repeats = std::max(1, std::atoi(argv[i]));
    }

    // The kit's start-up sets the handlers to the C library's; the counting
    // ones replace them before any manager exists.
    orvan::FbxKitLoad();
    InstallCountingHandlers();
    orvan::FbxBindFbx7Writer();
    orvan::FbxBindMotionWriters();

    char pattern[] = "/tmp/orvan_scene_bench_XXXXXX";
    const std::string folder = keep.empty() ? std::string(mkdtemp(pattern) ? pattern : "/tmp") : keep;

    const SceneSize size = SizeFor(triangleTarget);
    {
        QuietStdout quiet;
        OrvanFbxExporter_Create();
    }
    gBinaryFormat = FindFormat("FBX binary (*.fbx)");
    gAsciiFormat = FindFormat("FBX ascii (*.fbx)");
    if (gBinaryFormat < 0 || gAsciiFormat < 0) {
        std::fprintf(stderr, "fbx_scene_bench: the FBX 7 writers are not registered\n");
        return 1;
    }
    const int64_t liveBefore = gLive.load();
    const double buildStart = orvan_bench::Now();
    if (!BuildScene(size)) return 1;
    const double buildTime = orvan_bench::Now() - buildStart;
    const int64_t sceneBytes = gLive.load() - liveBefore;

    // The raw file gives the arrays every floor is made from.
    const std::string rawPath = folder + "/raw.fbx";
    std::vector<Array> arrays;
    if (!Save(SaveOptions{false, false, 1, 0, false}, rawPath) || !ReadArrays(rawPath, arrays)) {
        std::fprintf(stderr, "fbx_scene_bench: the raw save failed\n");
        return 1;
    }
    int64_t arrayBytes = 0;
    for (const Array& a : arrays) arrayBytes += static_cast<int64_t>(a.bytes.size());

    std::vector<Case> cases;
    auto addSave = [&cases](std::string name, SaveOptions options) {
        Case c;
        c.name = std::move(name);
        c.run = [options](const std::string& p) { return Save(options, p); };
        c.save = true;
        c.compressed = options.compress && !options.ascii;
        cases.push_back(std::move(c));
    };
    auto addFloor = [&cases](std::string name, std::function<bool(const std::string&)> run) {
        Case c;
        c.name = std::move(name);
        c.run = std::move(run);
        c.save = false;
        c.compressed = false;
        cases.push_back(std::move(c));
    };
    addSave("binary raw", SaveOptions{false, false, 1, 0, false});
    addFloor("fwrite floor", [&arrays](const std::string& p) { return orvan_bench::FwriteFloor(BlocksOf(arrays), p); });
    for (int level : {1, 3}) {
        const std::string l = " L" + std::to_string(level);
        addSave("binary zlib 1 thread (baseline)" + l, SaveOptions{false, true, level, 1, true});
        addSave("binary 1 worker" + l, SaveOptions{false, true, level, 1, false});
        addSave("binary 8 workers" + l, SaveOptions{false, true, level, 8, false});
        addFloor("libdeflate floor" + l,
                 [&arrays, level](const std::string& p) {
                     return orvan_bench::LibdeflateFloor(BlocksOf(arrays), p, level);
                 });
    }
    addSave("ascii", SaveOptions{true, false, 1, 0, false});
    addFloor("to_chars floor", [&arrays](const std::string& p) { return ToCharsFloor(arrays, p); });

    if (!only.empty()) {
        Case* c = nullptr;
        for (Case& k : cases)
            if (k.name == only) c = &k;
        if (!c) {
            std::fprintf(stderr, "fbx_scene_bench: no case \"%s\"\n", only.c_str());
            return 1;
        }
        const std::string path = folder + "/only.fbx";
        // Each run writes a new file, as in the table: replacing an old one
        // would time the removal of its blocks too.
        for (int r = 0; r < repeats; ++r) {
            std::remove(path.c_str());
            RunOnce(*c, path, c->save);
        }
        std::printf("%s: %.1f ms median of %d, %s\n", c->name.c_str(), orvan_bench::Median(c->times) * 1e3, repeats,
                    c->ok ? "ok" : "FAILED");
        if (keep.empty()) std::remove(path.c_str());
        return c->ok ? 0 : 1;
    }

    // Warm-up: one untimed round (page cache, first touch, thread start),
    // with the file checks and the sizes.
    for (size_t i = 0; i < cases.size(); ++i) {
        Case& c = cases[i];
        const std::string path = folder + "/" + std::to_string(i) + ".fbx";
        c.ok = c.run(path);
        c.size = orvan_bench::FileSize(path);
        if (c.ok && c.compressed && !InflatesToRaw(path, arrays)) {
            std::fprintf(stderr, "%s: the file does not inflate to the raw file's arrays\n", c.name.c_str());
            c.ok = false;
        }
        if (keep.empty()) std::remove(path.c_str());
    }
    for (Case& c : cases) c.times.clear();
    for (int r = 0; r < repeats; ++r) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string path = folder + "/" + std::to_string(i) + ".fbx";
            RunOnce(cases[i], path, cases[i].save);
            std::remove(path.c_str());
        }
    }

    const double mb = static_cast<double>(arrayBytes) / 1e6;
    std::printf("scene: %d triangles, %d control points, %d joints x %d weights per point, built in %.0f ms "
                "(%.1f MB of kit memory)\n",
                size.Triangles(), size.Points(), kJoints, kWeightsPerPoint, buildTime * 1e3,
                static_cast<double>(sceneBytes) / 1e6);
    std::printf("arrays: %zu, %.1f MB raw; %d interleaved repeats, median times; array compress workers by "
                "default: %d\n\n",
                arrays.size(), mb, repeats, orvan::FbxGetArrayCompressWorkers());
    std::printf("%-34s %9s %8s %11s %8s %7s %9s %9s\n", "case", "ms", "MB/s", "bytes", "ratio", "size",
                "kit MB", "HWM MB");
    auto median = [&cases](const std::string& name) {
        const Case* c = Find(cases, name);
        return c ? orvan_bench::Median(c->times) : 0.0;
    };
    for (const Case& c : cases) {
        const double t = orvan_bench::Median(c.times);
        // Raw saves against fwrite, deflated ones against the baseline of
        // their level, ASCII against to_chars.
        std::string reference = "fwrite floor";
        int64_t referenceSize = c.size;
        if (c.name.find(" L") != std::string::npos) {
            const std::string l = c.name.substr(c.name.size() - 3);
            reference = "binary zlib 1 thread (baseline)" + l;
            if (const Case* b = Find(cases, reference)) referenceSize = b->size;
        } else if (c.name == "ascii" || c.name == "to_chars floor") {
            reference = "to_chars floor";
        }
        const double ratio = t / median(reference);
        char kit[16] = "", hwm[16] = "";
        if (c.save) {
            std::snprintf(kit, sizeof kit, "%.1f", static_cast<double>(c.kitPeak) / 1e6);
            std::snprintf(hwm, sizeof hwm, "%.1f", static_cast<double>(c.hwmGrowth) / 1e6);
        }
        std::printf("%-34s %9.1f %8.1f %11" PRId64 " %7.2fx %6.3fx %9s %9s%s\n", c.name.c_str(), t * 1e3, mb / t,
                    c.size, ratio, static_cast<double>(c.size) / static_cast<double>(referenceSize), kit, hwm,
                    c.ok ? "" : "  FAILED");
    }

    // The targets, as ratios of this run.
    std::printf("\ntargets:\n");
    bool allMet = true;
    auto target = [&allMet](const char* what, double value, double limit, bool atLeast) {
        const bool met = atLeast ? value >= limit : value <= limit;
        allMet = allMet && met;
        std::printf("  %-58s %7.2f  %s %5.2f  %s\n", what, value, atLeast ? ">=" : "<=", limit, met ? "met" : "MISSED");
    };
    const double baseline = median("binary zlib 1 thread (baseline) L1");
    const Case* base = Find(cases, "binary zlib 1 thread (baseline) L1");
    target("compressed L1, 8 workers: speed-up over the baseline", baseline / median("binary 8 workers L1"), 5.0,
           true);
    target("compressed L1, 1 worker: speed-up over the baseline", baseline / median("binary 1 worker L1"), 2.0, true);
    for (const char* name : {"binary 1 worker L1", "binary 8 workers L1"}) {
        const std::string what = std::string(name) + ": size over the baseline's";
        target(what.c_str(), static_cast<double>(Find(cases, name)->size) / static_cast<double>(base->size), 1.01,
               false);
    }
    target("raw binary save over the fwrite floor", median("binary raw") / median("fwrite floor"), 1.2, false);
    target("ascii save over the to_chars floor", median("ascii") / median("to_chars floor"), 1.5, false);
    const double budget = 0.1 * static_cast<double>(arrayBytes) + 16e6;
    int64_t worst = 0;
    for (const Case& c : cases)
        if (c.save) worst = std::max(worst, c.kitPeak);
    target("peak kit memory of a save over 10 % of the arrays + 16 MB", static_cast<double>(worst) / budget, 1.0,
           false);
    std::printf("  worker threads of this machine: %d\n", orvan::FbxGetArrayCompressWorkers());

    {
        QuietStdout quiet;
        OrvanFbxExporter_Destroy();
    }
    if (keep.empty()) {
        std::remove(rawPath.c_str());
        std::remove(folder.c_str());
    }
    bool failed = false;
    for (const Case& c : cases) failed = failed || !c.ok;
    return failed ? 1 : 0;
}
