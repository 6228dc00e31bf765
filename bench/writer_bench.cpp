// The saves of the standard scene (bench/standard_scene.h) by every writer
// the module lists, each beside the floor of the bytes it writes.
//
//   writer_bench [repeats] [--triangles N] [--writers fbx7,fbx7raw,fbx7ascii,
//                fbx6,fbx6ascii,dae,obj,dxf] [--keep FOLDER] [--only CASE]
//                [--no-sizes]
//
// Each writer is saved through the kit's exporter on its worker counts (1
// and 8, or 8 where one worker tells nothing). A text writer's floor is
// std::to_chars of the very numbers the save formats (read back from the
// file it wrote: "%lf" and "%d" for OBJ and DXF, the shortest form for the
// others, whose numbers are read from every token of the file that is one)
// into one buffer, then one fwrite of every byte the save wrote, on 1 thread
// and on 8 (the numbers shared among them; the write is one call either
// way). A binary writer's floor is the fwrite alone; beside it, one write of
// the bytes through the kit's own file layer, which reserves a large new
// file's blocks ahead of its writes as a save's file does (no target: it
// shows how much of a save is not its writing). The kit formatter floor of
// OBJ and DXF writes through that layer too. The floors reuse their buffer
// and must run faster than the saves they bound. The cases run
// interleaved after one untimed round that checks the files; the tables give
// median times. Where the files hold neither their path nor the time of the
// save (OBJ, DXF), every timed save must write the files that round checked,
// and the 1- and 8-worker saves the same bytes. Each case's files are
// removed once it has run (unless --keep): together they would take
// gigabytes.
//
// Memory: the kit's allocation handlers are counted, and a save's peak of
// live bytes above the live bytes before it (the built scene) is its memory.
// Unless --no-sizes, the scene is also built at 250,000 and 4,000,000
// triangles and each save's memory taken once there. The budget of a save is
// 16 MB + 10 % of the scene's array bytes.
//
// A writer is one entry of kWriters: its registry description, the files a
// save writes, the reader of the numbers a file holds, its worker counts and
// the compression switch of its save.

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_common.h"
#include "bench/counted_memory.h"
#include "bench/standard_scene.h"
#include "core/alloc.h"
#include "core/file.h"
#include "core/path.h"
#include "core/platform/posix_file.h"
#include "io/exporter.h"
#include "io/fbx/array_compressor.h"
#include "io/io_plugin_registry.h"
#include "io/io_settings.h"
#include "scene/kit_setup.h"
#include "scene/manager.h"
#include "scene/scene.h"
#include "writers/builtin_writers.h"
#include "writers/common/text_pieces.h"

namespace {

using orvan_bench::gLive;
using orvan_bench::gPeak;
using orvan_bench::InstallCountingHandlers;

// ---------------------------------------------------------------------------
// The numbers a file holds, in the forms its writer formats them.

struct Numbers {
    std::vector<double> fixed;      // "%lf": fixed, six decimals
    std::vector<double> shortest;   // the shortest text that reads back the same
    std::vector<int64_t> integers;  // "%d"
    size_t Count() const { return fixed.size() + shortest.size() + integers.size(); }
};

// The lines of `bytes`, each without its line feed.
template <typename Visit>
void ForEachLine(const std::vector<uint8_t>& bytes, const Visit& visit) {
    const char* text = reinterpret_cast<const char*>(bytes.data());
    size_t at = 0;
    while (at < bytes.size()) {
        const void* found = std::memchr(text + at, '\n', bytes.size() - at);
        const size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : bytes.size();
        visit(text + at, end - at);
        at = end + 1;
    }
}

// The numbers of a run of text separated by blanks and slashes.
void TakeNumbers(const char* text, size_t size, Numbers& out) {
    const char* end = text + size;
    while (text < end) {
        while (text < end && (*text == ' ' || *text == '/')) ++text;
        const char* start = text;
        while (text < end && *text != ' ' && *text != '/') ++text;
        if (start == text) continue;
        if (std::memchr(start, '.', static_cast<size_t>(text - start)) ||
            std::memchr(start, 'n', static_cast<size_t>(text - start))) {
            double value = 0;
            std::from_chars(start, text, value);
            out.fixed.push_back(value);
        } else {
            int64_t value = 0;
            std::from_chars(start, text, value);
            out.integers.push_back(value);
        }
    }
}

bool StartsWith(const char* line, size_t size, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return size >= n && std::memcmp(line, prefix, n) == 0;
}

// OBJ: the numbers of "v", "vt", "vn" and "f" lines; MTL: of its colours and
// factors.
void ObjNumbers(const std::vector<uint8_t>& bytes, Numbers& out) {
    static const char* const kPrefixes[] = {"v ", "vt ", "vn ", "f ", "Ka ", "Kd ", "Ks ", "Ns ", "d ", "Tr "};
    ForEachLine(bytes, [&out](const char* line, size_t size) {
        for (const char* prefix : kPrefixes)
            if (StartsWith(line, size, prefix)) {
                const size_t n = std::strlen(prefix);
                TakeNumbers(line + n, size - n, out);
                return;
            }
    });
}

// DXF: a group code, then its value, a line each. The coordinates after 10,
// 20 and 30 that the writer formats (six decimals; "0.0" is written as it
// is), and the colours and vertex numbers after 62 and 71 to 74 of the
// entities (before them, the layers' colours).
void DxfNumbers(const std::vector<uint8_t>& bytes, Numbers& out) {
    int code = -1;
    bool entities = false;
    ForEachLine(bytes, [&](const char* line, size_t size) {
        if (code < 0) {
            int value = 0;
            const char* start = line;
            while (start < line + size && *start == ' ') ++start;
            std::from_chars(start, line + size, value);
            code = value;
            return;
        }
        const std::string value(line, size);
        if (value == "ENTITIES") entities = true;
        const bool coordinate = (code == 10 || code == 20 || code == 30) && value.size() > 7 &&
                                value[value.size() - 7] == '.';
        const bool integer = code == 62 || (entities && code >= 71 && code <= 74);
        if (coordinate || integer) TakeNumbers(line, size, out);
        code = -1;
    });
}

bool NumberStart(const char* text, const char* end) {
    const char c = *text;
    if (c >= '0' && c <= '9') return true;
    return (c == '-' || c == '.') && text + 1 < end && text[1] >= '0' && text[1] <= '9';
}
bool NumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'; }
bool WordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Any other text format: every token that is a number and stands apart from
// a word (a name's digits are not), integers as "%d", the others shortest.
void TokenNumbers(const std::vector<uint8_t>& bytes, Numbers& out) {
    const char* text = reinterpret_cast<const char*>(bytes.data());
    const char* const end = text + bytes.size();
    const char* at = text;
    while (at < end) {
        if (!NumberStart(at, end) || (at > text && WordChar(at[-1]))) {
            ++at;
            continue;
        }
        const char* stop = at;
        while (stop < end && NumberChar(*stop)) ++stop;
        if (stop < end && WordChar(*stop)) {
            at = stop;
            continue;
        }
        bool real = false;
        for (const char* c = at; c < stop; ++c) real = real || *c == '.' || *c == 'e' || *c == 'E';
        if (real) {
            double value = 0;
            const auto read = std::from_chars(at, stop, value);
            if (read.ec == std::errc() && read.ptr == stop) out.shortest.push_back(value);
        } else {
            int64_t value = 0;
            const auto read = std::from_chars(at, stop, value);
            if (read.ec == std::errc() && read.ptr == stop) out.integers.push_back(value);
        }
        at = stop;
    }
}

// ---------------------------------------------------------------------------
// The writers.

struct Writer {
    const char* name;
    const char* key;          // its name in --writers
    const char* description;  // the registry's
    const char* extension;
    std::vector<std::string> files;  // what a save of "scene.<extension>" writes
    // The numbers of a text file; null for a binary format, whose floor is
    // the fwrite alone.
    void (*numbers)(const std::vector<uint8_t>& bytes, Numbers& out);
    std::vector<int> workers;
    int compress;     // "Compress_Arrays" for the save: 1, 0, or -1 as it is
    bool kitFloor;    // also floored by the kit's own formatters
    // Its files hold neither their path nor the time of the save, so every
    // save of the scene writes the same bytes.
    bool sameBytes;
};

const Writer kWriters[] = {
    {"FBX 7 binary", "fbx7", "FBX binary (*.fbx)", "fbx", {"scene.fbx"}, nullptr, {1, 8}, 1, false, false},
    {"FBX 7 binary raw", "fbx7raw", "FBX binary (*.fbx)", "fbx", {"scene.fbx"}, nullptr, {8}, 0, false, false},
    {"FBX 7 ASCII", "fbx7ascii", "FBX ascii (*.fbx)", "fbx", {"scene.fbx"}, &TokenNumbers, {1, 8}, -1, false, false},
    {"FBX 6 binary", "fbx6", "FBX 6.0 binary (*.fbx)", "fbx", {"scene.fbx"}, nullptr, {8}, 0, false, false},
    {"FBX 6 ASCII", "fbx6ascii", "FBX 6.0 ascii (*.fbx)", "fbx", {"scene.fbx"}, &TokenNumbers, {8}, -1, false, false},
    {"Collada", "dae", "Collada DAE (*.dae)", "dae", {"scene.dae"}, &TokenNumbers, {8}, -1, false, false},
    {"OBJ", "obj", "Vexor OBJ (*.obj)", "obj", {"scene.obj", "scene.mtl"}, &ObjNumbers, {1, 8}, -1, true, true},
    {"DXF", "dxf", "Corvale DXF (*.dxf)", "dxf", {"scene.dxf"}, &DxfNumbers, {1, 8}, -1, true, true},
};

std::string KitFileFloorName(const Writer& w) { return std::string(w.name) + " kit file floor"; }

std::string FloorName(const Writer& w, int threads) {
    return std::string(w.name) + (w.numbers ? " to_chars floor " + std::to_string(threads) +
                                                  (threads == 1 ? " thread" : " threads")
                                            : std::string(" fwrite floor"));
}

// ---------------------------------------------------------------------------
// The scene and the saves.

struct Built {
    orvan::FbxManager* manager = nullptr;
    orvan::FbxScene* scene = nullptr;
    orvan_bench::StandardSceneSize size{};
    double buildTime = 0;
    int64_t kitBytes = 0;
};

bool Build(int64_t triangles, const std::string& texture, Built& built) {
    const int64_t before = gLive.load();
    const double start = orvan_bench::Now();
    built.manager = orvan::FbxManager::Create();
    orvan::FbxIOSettings* settings = built.manager ? orvan::FbxIOSettings::Create(built.manager, "IOSRoot") : nullptr;
    built.scene = settings ? orvan::FbxScene::Create(built.manager, "Standard") : nullptr;
    if (!built.scene) {
        std::fprintf(stderr, "writer_bench: no manager or scene\n");
        return false;
    }
    built.manager->SetIOSettings(settings);
    built.size = orvan_bench::StandardSceneSizeFor(triangles);
    const std::string failed = orvan_bench::BuildStandardScene(*built.scene, built.size, texture);
    if (!failed.empty()) {
        std::fprintf(stderr, "writer_bench: the standard scene: %s failed\n", failed.c_str());
        return false;
    }
    built.buildTime = orvan_bench::Now() - start;
    built.kitBytes = gLive.load() - before;
    return true;
}

void Destroy(Built& built) {
    if (built.manager) built.manager->Destroy();
    built = Built{};
}

bool Save(const Built& built, const Writer& writer, int workers, const std::string& folder) {
    const int format = built.manager->GetIOPluginRegistry()->FindWriterByDescription(writer.description);
    orvan::FbxExporter* exporter = orvan::FbxExporter::Create(built.manager, "");
    if (format < 0 || !exporter) return false;
    orvan::FbxIOSettings* settings = built.manager->GetIOSettings();
    const char* const compressOption = "Export|AdvOptGrp|Fbx|Compress_Arrays";
    const bool compressBefore = settings->GetBoolProp(compressOption, true);
    if (writer.compress >= 0) (void)settings->SetBoolProp(compressOption, writer.compress == 1);
    orvan::FbxSetArrayCompressWorkers(workers);
    const std::string path = folder + "/scene." + writer.extension;
    const bool ok = exporter->Initialize(path.c_str(), format, settings) && exporter->Export(built.scene);
    orvan::FbxSetArrayCompressWorkers(0);
    (void)settings->SetBoolProp(compressOption, compressBefore);
    exporter->Destroy();
    return ok;
}

// ---------------------------------------------------------------------------
// The floor: the numbers through std::to_chars into one buffer (1 MiB, used
// again from its start when full), on `threads` threads sharing them out,
// then one fwrite of the save's bytes.

std::atomic<uint64_t> gFloorTotal{0};  // keeps the formatting from being optimised away

// How a floor formats: std::to_chars, or the formatters the kit's text
// writers use.
enum class Formatter { kToChars, kKit };

uint64_t FormatNumbers(const Numbers& numbers, Formatter formatter, size_t part, size_t parts, char* buffer,
                       size_t room) {
    constexpr size_t kNumberRoom = 330;  // the longest "%lf" of a double
    char* at = buffer;
    char* const end = buffer + room - kNumberRoom;
    uint64_t total = 0;
    auto range = [part, parts](size_t n, size_t& first, size_t& last) {
        first = n * part / parts;
        last = n * (part + 1) / parts;
    };
    size_t first, last;
    range(numbers.fixed.size(), first, last);
    for (size_t i = first; i < last; ++i) {
        if (at > end) {
            total += static_cast<uint64_t>(at - buffer);
            at = buffer;
        }
        if (formatter == Formatter::kKit)
            at += orvan::FbxTextFixed(at, numbers.fixed[i]);
        else
            at = std::to_chars(at, at + kNumberRoom, numbers.fixed[i], std::chars_format::fixed, 6).ptr;
    }
    range(numbers.shortest.size(), first, last);
    for (size_t i = first; i < last; ++i) {
        if (at > end) {
            total += static_cast<uint64_t>(at - buffer);
            at = buffer;
        }
        at = std::to_chars(at, at + kNumberRoom, numbers.shortest[i]).ptr;
    }
    range(numbers.integers.size(), first, last);
    for (size_t i = first; i < last; ++i) {
        if (at > end) {
            total += static_cast<uint64_t>(at - buffer);
            at = buffer;
        }
        if (formatter == Formatter::kKit)
            at += orvan::FbxTextDecimal(at, numbers.integers[i]);
        else
            at = std::to_chars(at, at + kNumberRoom, numbers.integers[i]).ptr;
    }
    return total + static_cast<uint64_t>(at - buffer);
}

class TextFloor {
public:
    static constexpr size_t kBufferBytes = 1 << 20;

    TextFloor(const Numbers& numbers, const std::vector<uint8_t>& bytes) : mNumbers(numbers), mBytes(bytes) {}

    // `kitFile`: the bytes go through the kit's file layer, into a new file
    // made as a save makes its own, not through the C library alone.
    bool Run(Formatter formatter, int threads, const std::string& path, bool kitFile) {
        if (mBuffers.size() < static_cast<size_t>(threads)) mBuffers.resize(static_cast<size_t>(threads));
        for (auto& b : mBuffers)
            if (b.empty()) b.assign(kBufferBytes, 1);  // touched once, outside the timing of later runs
        uint64_t total = 0;
        if (threads <= 1) {
            total = FormatNumbers(mNumbers, formatter, 0, 1, mBuffers[0].data(), kBufferBytes);
        } else {
            std::vector<uint64_t> totals(static_cast<size_t>(threads));
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t)
                workers.emplace_back([&, t] {
                    totals[static_cast<size_t>(t)] = FormatNumbers(mNumbers, formatter, static_cast<size_t>(t),
                                                                   static_cast<size_t>(threads),
                                                                   mBuffers[static_cast<size_t>(t)].data(), kBufferBytes);
                });
            for (std::thread& w : workers) w.join();
            for (uint64_t t : totals) total += t;
        }
        gFloorTotal += total;
        if (kitFile) {
            orvan::FbxFile file;
            if (!file.OpenCreated(orvan::platform::FileCreateExclusive(path.c_str(), nullptr,
                                                                       orvan::platform::NewFileAccess::eDefault),
                                  path.c_str()))
                return false;
            const bool ok = file.Write(mBytes.data(), mBytes.size()) == mBytes.size();
            return file.Close() && ok;
        }
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(mBytes.data(), 1, mBytes.size(), f) == mBytes.size();
        return std::fclose(f) == 0 && ok;
    }

private:
    const Numbers& mNumbers;
    const std::vector<uint8_t>& mBytes;
    std::vector<std::vector<char>> mBuffers;
};

// ---------------------------------------------------------------------------
// The cases.

struct Case {
    std::string name;
    const Writer* writer;
    int workers;        // a save's workers, or a floor's threads
    bool save;
    Formatter formatter = Formatter::kToChars;  // a floor's
    bool kitFile = false;                       // a floor's: written through the kit's file layer
    std::string floor;  // a save's floor
    std::string folder; // where its files go
    std::vector<double> times, writerCpu, allCpu;
    int64_t bytes = 0;  // of every file it wrote
    int64_t kitPeak = 0;
    std::vector<uint32_t> crcs;  // of its files in the checked round
    bool repeatsSame = true;
    bool ok = true;
};

uint32_t Crc(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

void RemoveFiles(const Writer& writer, const std::string& folder) {
    for (const std::string& file : writer.files) std::remove((folder + "/" + file).c_str());
    std::remove((folder + "/floor.bin").c_str());
    std::remove((folder + "/standard.png").c_str());
}
void RemoveFiles(const Case& c) { RemoveFiles(*c.writer, c.folder); }

std::string Threads(int n) { return std::to_string(n) + (n == 1 ? " thread" : " threads"); }
std::string Workers(int n) { return std::to_string(n) + (n == 1 ? " worker" : " workers"); }

}  // namespace

int main(int argc, char** argv) {
    int repeats = 5;
    int64_t triangles = 1000000;
    bool sizes = true;
    std::string keep, only, writers = "fbx7,fbx7raw,fbx7ascii,fbx6,fbx6ascii,dae,obj,dxf";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--triangles") == 0 && i + 1 < argc)
            triangles = std::max<int64_t>(4, std::atoll(argv[++i]));
        else if (std::strcmp(argv[i], "--writers") == 0 && i + 1 < argc)
            writers = argv[++i];
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--no-sizes") == 0)
            sizes = false;
        else
            repeats = std::max(1, std::atoi(argv[i]));
    }

    orvan::FbxKitLoad();
    InstallCountingHandlers();
    orvan::FbxBindBuiltInWriters();

    char pattern[] = "/tmp/orvan_writer_bench_XXXXXX";
    const std::string folder = keep.empty() ? std::string(mkdtemp(pattern) ? pattern : "/tmp") : keep;
    const std::string loadBefore = orvan_bench::LoadAverage();
    // The texture the OBJ save copies beside its file.
    const std::string texture = folder + "/texture/standard.png";
    orvan::FbxPathCreateFolderTree((folder + "/texture").c_str());
    if (std::FILE* f = std::fopen(texture.c_str(), "wb")) {
        std::fputs("texels", f);
        std::fclose(f);
    }

    Built built;
    if (!Build(triangles, texture, built)) return 1;

    std::vector<Case> cases;
    for (const Writer& w : kWriters) {
        if (("," + writers + ",").find(std::string(",") + w.key + ",") == std::string::npos) continue;
        for (int n : w.workers) {
            Case save;
            save.name = std::string(w.name) + " " + Workers(n);
            save.writer = &w;
            save.workers = n;
            save.save = true;
            save.floor = FloorName(w, n);
            save.folder = folder + "/" + w.key + "_" + std::to_string(n);
            cases.push_back(save);
        }
        for (int n : w.workers) {
            if (!w.numbers && n != w.workers.front()) continue;
            Case floor;
            floor.name = FloorName(w, n);
            floor.writer = &w;
            floor.workers = w.numbers ? n : 1;
            floor.save = false;
            floor.folder = folder + "/" + w.key + "_floor_" + std::to_string(n);
            cases.push_back(floor);
        }
        if (!w.numbers) {
            Case file;
            file.name = KitFileFloorName(w);
            file.writer = &w;
            file.workers = 1;
            file.save = false;
            file.kitFile = true;
            file.folder = folder + "/" + w.key + "_kit_file_floor";
            cases.push_back(file);
        }
        if (!w.kitFloor) continue;
        Case kit;
        kit.name = std::string(w.name) + " kit formatter floor 1 thread";
        kit.writer = &w;
        kit.workers = 1;
        kit.save = false;
        kit.formatter = Formatter::kKit;
        kit.kitFile = true;
        kit.folder = folder + "/" + w.key + "_kit_floor";
        cases.push_back(kit);
    }
    for (Case& c : cases) orvan::FbxPathCreateFolderTree(c.folder.c_str());
    auto find = [&cases](const std::string& name) -> Case* {
        for (Case& c : cases)
            if (c.name == name) return &c;
        return nullptr;
    };

    // The floors' numbers and bytes, from each writer's 1-worker save.
    struct FloorSource {
        const Writer* writer;
        Numbers numbers;
        std::vector<uint8_t> bytes;
        std::unique_ptr<TextFloor> floor;
    };
    std::vector<std::unique_ptr<FloorSource>> sources;
    auto sourceOf = [&sources](const Writer* w) -> FloorSource* {
        for (auto& s : sources)
            if (s->writer == w) return s.get();
        return nullptr;
    };

    auto run = [&](Case& c, bool measure, bool timed) {
        RemoveFiles(c);
        const int64_t before = gLive.load();
        if (measure) gPeak.store(before);
        const double start = orvan_bench::Now();
        const double startWriter = orvan_bench::ThreadCpu(), startAll = orvan_bench::ProcessCpu();
        bool ok;
        if (c.save) {
            ok = Save(built, *c.writer, c.workers, c.folder);
        } else {
            FloorSource* source = sourceOf(c.writer);
            ok = source && source->floor->Run(c.formatter, c.workers, c.folder + "/floor.bin", c.kitFile);
        }
        const double time = orvan_bench::Now() - start;
        if (timed) {
            c.times.push_back(time);
            c.writerCpu.push_back(orvan_bench::ThreadCpu() - startWriter);
            c.allCpu.push_back(orvan_bench::ProcessCpu() - startAll);
        }
        if (measure) c.kitPeak = std::max(c.kitPeak, gPeak.load() - before);
        c.ok = c.ok && ok;
    };
    // The bytes of every file of a save, and their CRCs.
    auto filesOf = [](const Case& c, std::vector<uint32_t>& crcs) {
        std::vector<uint8_t> all;
        crcs.clear();
        for (const std::string& file : c.writer->files) {
            const std::vector<uint8_t> bytes = ReadAll(c.folder + "/" + file);
            crcs.push_back(Crc(bytes));
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        return all;
    };

    // The bench's folders, once every case's files are removed.
    auto removeFolders = [&]() {
        if (!keep.empty()) return;
        for (const Case& c : cases) std::remove(c.folder.c_str());
        std::remove(texture.c_str());
        std::remove((folder + "/texture").c_str());
        std::remove(folder.c_str());
    };

    // --only: that case alone (a floor after its writer's 1-worker save).
    Case* alone = only.empty() ? nullptr : find(only);
    if (!only.empty() && !alone) {
        std::fprintf(stderr, "writer_bench: no case \"%s\"\n", only.c_str());
        removeFolders();
        Destroy(built);
        return 1;
    }

    // The checked round: untimed, memory counted; the floors' sources.
    for (Case& c : cases) {
        if (!c.save) continue;
        if (alone && (alone->writer != c.writer ||
                      (alone->save ? &c != alone : c.workers != c.writer->workers.front())))
            continue;
        run(c, true, false);
        std::vector<uint8_t> all = filesOf(c, c.crcs);
        c.bytes = static_cast<int64_t>(all.size());
        if (c.workers == c.writer->workers.front() && c.ok && (!alone || !alone->save)) {
            auto source = std::make_unique<FloorSource>();
            source->writer = c.writer;
            if (c.writer->numbers)
                for (const std::string& file : c.writer->files)
                    c.writer->numbers(ReadAll(c.folder + "/" + file), source->numbers);
            source->bytes = std::move(all);
            source->floor = std::make_unique<TextFloor>(source->numbers, source->bytes);
            sources.push_back(std::move(source));
        }
        // One case's files on the disk at a time: at 1M triangles they are
        // gigabytes together.
        if (keep.empty()) RemoveFiles(c);
    }
    for (Case& c : cases)
        if (!c.save && (!alone || alone == &c)) {
            run(c, false, false);
            FloorSource* source = sourceOf(c.writer);
            c.bytes = source ? static_cast<int64_t>(source->bytes.size()) : 0;
            if (keep.empty()) RemoveFiles(c);
        }
    // The bytes never depend on the worker count.
    std::vector<std::string> differing;
    for (const Writer& w : kWriters) {
        Case* one = find(std::string(w.name) + " 1 worker");
        Case* eight = find(std::string(w.name) + " 8 workers");
        if (w.sameBytes && one && eight && one->crcs != eight->crcs) differing.push_back(w.name);
    }

    if (alone) {
        Case* c = alone;
        for (int r = 0; r < repeats; ++r) {
            run(*c, false, true);
            if (keep.empty()) RemoveFiles(*c);
        }
        removeFolders();
        std::printf("%s: %.1f ms median of %d (CPU %.1f ms on the calling thread, %.1f ms in all), %s\n",
                    c->name.c_str(), orvan_bench::Median(c->times) * 1e3, repeats,
                    orvan_bench::Median(c->writerCpu) * 1e3, orvan_bench::Median(c->allCpu) * 1e3,
                    c->ok ? "ok" : "FAILED");
        Destroy(built);
        return c->ok ? 0 : 1;
    }

    for (int r = 0; r < repeats; ++r)
        for (Case& c : cases) {
            run(c, false, true);
            if (c.save && c.writer->sameBytes) {
                std::vector<uint32_t> crcs;
                (void)filesOf(c, crcs);
                if (crcs != c.crcs) c.repeatsSame = false;
            }
            if (keep.empty()) RemoveFiles(c);
        }
    const std::string loadAfter = orvan_bench::LoadAverage();
    const int64_t arrayBytes = orvan_bench::StandardSceneArrayBytes(built.size);

    const unsigned hardware = std::thread::hardware_concurrency();
    std::printf("scene: standard, %" PRId64 " triangles, %d control points, %d joints x %d weights a point, built in "
                "%.0f ms (%.1f MB of kit memory, %.1f MB of arrays)\n",
                built.size.Triangles(), built.size.Points(), orvan_bench::kStandardJoints,
                orvan_bench::kStandardWeightsPerPoint, built.buildTime * 1e3,
                static_cast<double>(built.kitBytes) / 1e6, static_cast<double>(arrayBytes) / 1e6);
    std::printf("%d interleaved repeats, median times; %u hardware threads; load average before: %s, after: %s\n\n",
                repeats, hardware, loadBefore.c_str(), loadAfter.c_str());

    auto median = [&find](const std::string& name) {
        Case* c = find(name);
        return c ? orvan_bench::Median(c->times) : 0.0;
    };
    std::printf("%-34s %9s %8s %11s %9s %9s %11s %8s %9s %9s\n", "case", "ms", "MB/s", "file bytes", "floor",
                "kit fmt", "numbers", "kit MB", "cpu ms", "all cpu");
    std::string markdown =
        "| case | ms | MB/s of the file | file bytes | time over its floor | time over the kit formatter "
        "floor | kit MB | CPU ms of the calling thread | CPU ms of all threads |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    // The floor that must bound a save: the kit's own formatters on one
    // thread, under the 1-worker save.
    bool floorsHold = true;
    auto kitFloorOf = [](const Case& c) { return std::string(c.writer->name) + " kit formatter floor 1 thread"; };
    for (Case& c : cases) {
        const double t = orvan_bench::Median(c.times);
        char over[16] = "", overKit[16] = "", kit[16] = "", count[24] = "";
        if (c.save) {
            std::snprintf(over, sizeof over, "%.2fx", t / median(c.floor));
            if (c.workers == 1 && c.writer->kitFloor) {
                const double f = median(kitFloorOf(c));
                std::snprintf(overKit, sizeof overKit, "%.2fx", t / f);
                if (t < f) floorsHold = false;
            }
            std::snprintf(kit, sizeof kit, "%.1f", static_cast<double>(c.kitPeak) / 1e6);
        } else if (FloorSource* s = sourceOf(c.writer)) {
            std::snprintf(count, sizeof count, "%zu", s->numbers.Count());
        }
        const double writer = orvan_bench::Median(c.writerCpu), all = orvan_bench::Median(c.allCpu);
        const double mbs = static_cast<double>(c.bytes) / 1e6 / t;
        std::printf("%-34s %9.1f %8.1f %11" PRId64 " %9s %9s %11s %8s %9.1f %9.1f%s\n", c.name.c_str(), t * 1e3,
                    mbs, c.bytes, over, overKit, count, kit, writer * 1e3, all * 1e3, c.ok ? "" : "  FAILED");
        char row[320];
        std::snprintf(row, sizeof row, "| %s | %.1f | %.0f | %" PRId64 " | %s | %s | %s | %.0f | %.0f |\n",
                      c.name.c_str(), t * 1e3, mbs, c.bytes, over, overKit, kit, writer * 1e3, all * 1e3);
        markdown += row;
    }
    for (Case& c : cases) {
        if (!c.save) continue;
        if (median(c.floor) > orvan_bench::Median(c.times))
            std::printf("NOTE: the floor \"%s\" ran slower than \"%s\": it does not bound it in this run\n",
                        c.floor.c_str(), c.name.c_str());
        if (c.writer->sameBytes && !c.repeatsSame)
            std::printf("NOTE: \"%s\" wrote other files in some timed repeat than in the checked round\n",
                        c.name.c_str());
        if (c.workers == 1 && c.writer->kitFloor && median(kitFloorOf(c)) > orvan_bench::Median(c.times))
            std::printf("NOTE: the floor \"%s\" ran slower than \"%s\": it does not bound it in this run\n",
                        kitFloorOf(c).c_str(), c.name.c_str());
    }

    std::printf("\ntargets:\n");
    bool allMet = true;
    std::string targets;
    auto target = [&](const std::string& what, double value, double limit, bool atLeast = false) {
        const bool met = atLeast ? value >= limit : value <= limit;
        allMet = allMet && met;
        std::printf("  %-78s %6.2f  %s %5.2f  %s\n", what.c_str(), value, atLeast ? ">=" : "<=", limit,
                    met ? "MET" : "MISSED");
        char row[320];
        std::snprintf(row, sizeof row, "| %s | %.2f | %s %.2f | %s |\n", what.c_str(), value,
                      atLeast ? "&ge;" : "&le;", limit, met ? "met" : "MISSED");
        targets += row;
    };
    // Ratios of two cases, both run.
    auto ratio = [&](const std::string& what, const std::string& a, const std::string& b, double limit,
                     bool atLeast = false) {
        if (find(a) && find(b)) target(what, median(a) / median(b), limit, atLeast);
    };
    auto check = [&](const std::string& what, bool met) {
        allMet = allMet && met;
        std::printf("  %-78s %6s  %8s  %s\n", what.c_str(), met ? "yes" : "no", "", met ? "MET" : "MISSED");
        targets += "| " + what + " | " + (met ? "yes" : "no") + " | | " + (met ? "met" : "MISSED") + " |\n";
    };
    check("the kit formatter floor faster than the 1-worker save it bounds", floorsHold);
    ratio("1. FBX 7 binary: 1 worker over 8 workers", "FBX 7 binary 1 worker", "FBX 7 binary 8 workers", 4.0, true);
    ratio("1. FBX 7 binary raw, 8 workers, over one fwrite of its bytes", "FBX 7 binary raw 8 workers",
          "FBX 7 binary raw fwrite floor", 1.2);
    // No target: what of the raw save is not its writing.
    if (find("FBX 7 binary raw 8 workers") && find("FBX 7 binary raw kit file floor"))
        std::printf("  %-78s %6.2f  (no target)\n",
                    "   FBX 7 binary raw, 8 workers, over one write of its bytes through the kit's file layer",
                    median("FBX 7 binary raw 8 workers") / median("FBX 7 binary raw kit file floor"));
    ratio("2. FBX 7 ASCII, 1 worker, over its to_chars floor on 1 thread", "FBX 7 ASCII 1 worker",
          "FBX 7 ASCII to_chars floor 1 thread", 1.2);
    ratio("3. FBX 6 binary over the FBX 7 raw save, 8 workers", "FBX 6 binary 8 workers",
          "FBX 7 binary raw 8 workers", 1.2);
    ratio("3. FBX 6 ASCII over the FBX 7 ASCII save, 8 workers", "FBX 6 ASCII 8 workers", "FBX 7 ASCII 8 workers",
          1.2);
    for (const Writer& w : kWriters) {
        const std::string name = w.name;
        if (name != "Collada" && name != "OBJ" && name != "DXF") continue;
        for (int n : w.workers)
            ratio("4. " + name + ", " + Workers(n) + " over its to_chars floor on " + Threads(n),
                  name + " " + Workers(n), FloorName(w, n), 1.2);
        Case* one = find(name + " 1 worker");
        Case* eight = find(name + " 8 workers");
        if (!w.sameBytes || !one || !eight) continue;
        check("4. " + name + ": the same bytes with 1 and 8 workers, in every timed repeat",
              one->repeatsSame && eight->repeatsSame &&
                  std::find(differing.begin(), differing.end(), name) == differing.end());
    }

    // Memory: this size from the checked round, the others built in turn.
    struct MemoryRow {
        const Writer* writer;
        int64_t triangles;
        int64_t arrayBytes;
        int64_t peak;
        std::string worst;
    };
    std::vector<MemoryRow> memory;
    for (const Writer& w : kWriters) {
        MemoryRow row{&w, built.size.Triangles(), arrayBytes, -1, ""};
        for (Case& c : cases)
            if (c.save && c.writer == &w && c.kitPeak > row.peak) {
                row.peak = c.kitPeak;
                row.worst = c.name;
            }
        if (row.peak >= 0) memory.push_back(row);
    }
    if (keep.empty())
        for (Case& c : cases) RemoveFiles(c);
    sources.clear();  // the files' bytes and numbers, gigabytes at this size
    Destroy(built);
    // The saves at the other sizes go to a folder of their own.
    const std::string sizesFolder = folder + "/sizes";
    orvan::FbxPathCreateFolderTree(sizesFolder.c_str());
    if (sizes) {
        for (int64_t other : {int64_t{250000}, int64_t{4000000}}) {
            if (orvan_bench::StandardSceneSizeFor(other).Triangles() == orvan_bench::StandardSceneSizeFor(triangles).Triangles())
                continue;
            if (!Build(other, texture, built)) return 1;
            for (const Writer& w : kWriters) {
                MemoryRow row{&w, built.size.Triangles(), orvan_bench::StandardSceneArrayBytes(built.size), -1, ""};
                for (Case& c : cases) {
                    if (!c.save || c.writer != &w) continue;
                    const int64_t before = gLive.load();
                    gPeak.store(before);
                    c.ok = Save(built, w, c.workers, sizesFolder) && c.ok;
                    const int64_t peak = gPeak.load() - before;
                    if (peak > row.peak) {
                        row.peak = peak;
                        row.worst = c.name;
                    }
                    RemoveFiles(w, sizesFolder);
                }
                if (row.peak >= 0) memory.push_back(row);
            }
            Destroy(built);
        }
    }
    std::sort(memory.begin(), memory.end(), [](const MemoryRow& a, const MemoryRow& b) {
        return a.writer != b.writer ? a.writer < b.writer : a.triangles < b.triangles;
    });
    for (const MemoryRow& row : memory) {
        const double budget = 16e6 + 0.1 * static_cast<double>(row.arrayBytes);
        char what[256];
        std::snprintf(what, sizeof what, "5. %s memory over 16 MB + 10 %% of %.0f MB of arrays, %" PRId64
                      " triangles (%.1f MB, %s)",
                      row.writer->name, static_cast<double>(row.arrayBytes) / 1e6, row.triangles,
                      static_cast<double>(row.peak) / 1e6, row.worst.c_str());
        target(what, static_cast<double>(row.peak) / budget, 1.0);
    }

    std::printf("\nREADME table (%u hardware threads, load average %s before and %s after):\n\n%s\n", hardware,
                loadBefore.c_str(), loadAfter.c_str(), markdown.c_str());
    std::printf("| target | value | limit | |\n|---|---:|---|---|\n%s", targets.c_str());

    bool failed = false;
    for (const Case& c : cases) failed = failed || !c.ok;
    std::remove(sizesFolder.c_str());
    removeFolders();
    return failed ? 1 : 0;
}
