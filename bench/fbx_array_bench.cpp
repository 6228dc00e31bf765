// Array values of a binary field file written raw and deflated, beside their
// floors, with the cases interleaved so that a loaded machine spreads its
// noise over all of them alike.
//
//   fbx_array_bench [repeats]     (default 5)
//
// Data sets: 3 million vertex-like doubles, 6 million polygon-vertex
// indices (int32) and 4000 small arrays of 300 doubles. Per set: the raw
// write and fwrite of the same bytes; then at levels 1, 3 and 6 the
// baseline (zlib on the calling thread), the field file on one worker and
// on 8, and the file layer's piece compressor called directly on the same
// pieces on one thread and on 8. Every deflated file is read back once and
// each array inflated with zlib against its input. The table gives the
// median time of each case, its size, and the ratios against the baseline.

#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/deflate_piece.h"
#include "io/fbx/field_file.h"
#include "io/status.h"
#include "scene/kit_setup.h"
#include "testing/fbx_binary_reader.h"

namespace {

struct DataSet {
    std::string name;
    char type;  // 'd' or 'i'
    std::vector<std::vector<uint8_t>> arrays;
    int64_t Bytes() const {
        int64_t total = 0;
        for (const auto& a : arrays) total += static_cast<int64_t>(a.size());
        return total;
    }
};

DataSet Doubles(const char* name, int arrays, int count) {
    DataSet set{name, 'd', {}};
    for (int a = 0; a < arrays; ++a) {
        std::vector<uint8_t> bytes(static_cast<size_t>(count) * 8);
        for (int i = 0; i < count; ++i) {
            // Smooth coordinates with a little regular detail.
            const double v = std::sin((i + a * 17) * 0.001) * 100.0 + (i % 7) * 0.125;
            std::memcpy(bytes.data() + static_cast<size_t>(i) * 8, &v, 8);
        }
        set.arrays.push_back(std::move(bytes));
    }
    return set;
}

DataSet Indices(const char* name, int count) {
    DataSet set{name, 'i', {}};
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        // Triangles over a grid, the last corner complemented.
        const int triangle = i / 3, corner = i % 3;
        int32_t v = triangle / 2 + (corner == 1 ? 1 : 0) + (corner == 2 ? 1001 : 0) + (triangle % 2) * 1000;
        if (corner == 2) v = ~v;
        std::memcpy(bytes.data() + static_cast<size_t>(i) * 4, &v, 4);
    }
    set.arrays.push_back(std::move(bytes));
    return set;
}

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/orvan_bench_XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return folder;
}

// Writes every array of the set as field "A" of one file; false on a failure.
bool WriteFieldFile(const DataSet& set, const std::string& path, bool compress, int level) {
    orvan::FbxStatus status;
    {
        orvan::FbxFieldFile file(&status);
        file.SetFbx7Features(true);
        file.SetCompressArrays(compress);
        file.SetCompressLevel(level);
        // Every failure lands in the status, checked once after the close.
        (void)file.ProjectCreate(path.c_str(), nullptr, 7400, true, false);
        (void)file.WriteHeader();
        (void)file.WriteWholeHeaderExtension(nullptr);
        (void)file.ProjectCreateSection();
        for (const auto& a : set.arrays) {
            file.FieldWriteBegin("A");
            if (set.type == 'd')
                file.FieldWriteArrayDouble(static_cast<int>(a.size() / 8),
                                           reinterpret_cast<const double*>(a.data()));
            else
                file.FieldWriteArrayInt(static_cast<int>(a.size() / 4),
                                        reinterpret_cast<const int32_t*>(a.data()));
            file.FieldWriteEnd();
        }
        file.ProjectCloseSection();
        (void)file.ProjectClose();
    }
    if (status.Error()) std::fprintf(stderr, "%s: %s\n", path.c_str(), status.GetErrorString());
    return !status.Error();
}

// Every array of the file inflated by zlib against the set.
bool CheckFile(const DataSet& set, const std::string& path) {
    orvan::testing::FbxBinaryFile file;
    std::string error;
    if (!orvan::testing::ReadFbxBinary(orvan::testing::ReadFileBytes(path), file, error) ||
        file.sections.empty()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    size_t next = 0;
    for (const auto& record : file.sections[0].records) {
        if (record.name != "A") continue;
        if (next >= set.arrays.size() || record.values.size() != 1) return false;
        if (!orvan_bench::HoldsBytes(record.values[0], set.arrays[next++])) return false;
    }
    return next == set.arrays.size();
}

struct Case {
    std::string name;
    std::function<bool(const std::string& path)> run;  // writes the file at path
    bool check;                                        // inflate the file once
    std::vector<double> times;
    int64_t size = 0;
    bool ok = true;
};

// The set's arrays as the floors take them.
orvan_bench::Blocks BlocksOf(const DataSet& set) {
    orvan_bench::Blocks blocks;
    for (const auto& a : set.arrays) blocks.push_back(&a);
    return blocks;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    orvan::FbxKitLoad();
    const DataSet sets[] = {Doubles("double 3M", 1, 3000000), Indices("int32 6M", 6000000),
                            Doubles("small 4000x300 double", 4000, 300)};

    std::printf("array pieces are compressed with %s\n", orvan::FbxDeflatePieceCompressor::Name());
    orvan_bench::FloorBuffer memory;
    for (const DataSet& set : sets) {
        std::vector<Case> cases;
        auto add = [&cases](std::string name, std::function<bool(const std::string&)> run, bool check) {
            Case c;
            c.name = std::move(name);
            c.run = std::move(run);
            c.check = check;
            cases.push_back(std::move(c));
        };
        const std::string base = Folder() + "/";
        add(
            "raw field file", [&](const std::string& p) { return WriteFieldFile(set, p, false, 0); }, true);
        add(
            "fwrite floor", [&](const std::string& p) { return orvan_bench::FwriteFloor(BlocksOf(set), p); }, false);
        for (int level : {1, 3, 6}) {
            const std::string l = " L" + std::to_string(level);
            add(
                "zlib 1 thread (baseline)" + l,
                [&set, level](const std::string& p) {
                    orvan::FbxSetArrayCompressZlibOnly(true);
                    orvan::FbxSetArrayCompressWorkers(1);
                    const bool ok = WriteFieldFile(set, p, true, level);
                    orvan::FbxSetArrayCompressZlibOnly(false);
                    return ok;
                },
                true);
            for (int workers : {1, 8}) {
                add(
                    "field file " + std::to_string(workers) + " worker(s)" + l,
                    [&set, level, workers](const std::string& p) {
                        orvan::FbxSetArrayCompressWorkers(workers);
                        return WriteFieldFile(set, p, true, level);
                    },
                    true);
                add(
                    "pieces direct, " + std::to_string(workers) + " thread(s)" + l,
                    [&set, &memory, level, workers](const std::string& p) {
                        return orvan_bench::DeflateFloor(BlocksOf(set), p, level, workers, memory);
                    },
                    false);
            }
        }

        // Warm-up: one untimed round of every case (page cache, first-touch
        // of buffers, thread creation), and the inflate checks.
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string path = base + std::to_string(i) + ".fbx";
            cases[i].ok = cases[i].run(path);
            cases[i].size = orvan_bench::FileSize(path);
            if (cases[i].ok && cases[i].check && !CheckFile(set, path)) {
                std::fprintf(stderr, "%s / %s: the file does not inflate to its input\n", set.name.c_str(),
                             cases[i].name.c_str());
                cases[i].ok = false;
            }
            std::remove(path.c_str());
        }
        // Interleaved repeats: every case once per round.
        for (int r = 0; r < repeats; ++r) {
            for (size_t i = 0; i < cases.size(); ++i) {
                const std::string path = base + std::to_string(i) + ".fbx";
                const double start = orvan_bench::Now();
                const bool ok = cases[i].run(path);
                cases[i].times.push_back(orvan_bench::Now() - start);
                cases[i].ok = cases[i].ok && ok;
                std::remove(path.c_str());
            }
        }

        const double mb = static_cast<double>(set.Bytes()) / 1e6;
        std::printf("\n%s: %.1f MB in %zu array(s), %d interleaved repeats, median times\n", set.name.c_str(),
                    mb, set.arrays.size(), repeats);
        std::printf("%-36s %9s %9s %12s %9s %9s\n", "case", "ms", "MB/s", "bytes", "speed", "size");
        const double fwriteTime = orvan_bench::Median(cases[1].times);
        double baselineTime = 0;
        int64_t baselineSize = 0;
        for (const Case& c : cases) {
            const double t = orvan_bench::Median(c.times);
            if (c.name.rfind("zlib", 0) == 0) {
                baselineTime = t;
                baselineSize = c.size;
            }
            // Raw cases against fwrite, deflated ones against the baseline
            // of their level (printed just before them).
            const bool raw = c.name == "raw field file" || c.name == "fwrite floor";
            const double speed = raw ? fwriteTime / t : baselineTime / t;
            const double size = raw ? 1.0 : static_cast<double>(c.size) / static_cast<double>(baselineSize);
            std::printf("%-36s %9.1f %9.1f %12" PRId64 " %8.2fx %8.3fx%s\n", c.name.c_str(), t * 1e3, mb / t,
                        c.size, speed, size, c.ok ? "" : "  FAILED");
        }
    }
    orvan::FbxSetArrayCompressWorkers(0);
    std::remove(Folder().c_str());
    return 0;
}
