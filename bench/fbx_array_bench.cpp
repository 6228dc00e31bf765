// Writing 10 million doubles as one array of a binary field file, raw and
// deflated, each beside its floor: fwrite of the same buffer, and zlib's
// deflate at the same level writing its output in 64 KiB chunks.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "io/fbx/field_file.h"
#include "io/status.h"

namespace {

constexpr int kCount = 10000000;

const std::vector<double>& Values() {
    static const std::vector<double> values = [] {
        std::vector<double> v(kCount);
        // Vertex-like data: smooth coordinates with a little regular detail.
        for (int i = 0; i < kCount; ++i) v[i] = std::sin(i * 0.001) * 100.0 + (i % 7) * 0.125;
        return v;
    }();
    return values;
}

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/orvan_bench_XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return folder;
}

// Every run starts without the file of the run before, so that neither side
// pays for freeing the old file's blocks.
void RemoveUntimed(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
}

void WriteFieldFile(benchmark::State& state, bool compress, int level) {
    const std::vector<double>& values = Values();
    const std::string path = Folder() + (compress ? "/deflated.fbx" : "/raw.fbx");
    for (auto _ : state) {
        RemoveUntimed(state, path);
        orvan::FbxStatus status;
        orvan::FbxFieldFile file(&status);
        file.SetFbx7Features(true);
        file.SetCompressArrays(compress);
        file.SetCompressLevel(level);
        // Every failure lands in the status, checked once after the close.
        (void)file.ProjectCreate(path.c_str(), nullptr, 7400, true, false);
        (void)file.WriteHeader();
        (void)file.WriteWholeHeaderExtension(nullptr);
        (void)file.ProjectCreateSection();
        file.FieldWriteBegin("Vertices");
        file.FieldWriteArrayDouble(kCount, values.data());
        file.FieldWriteEnd();
        file.ProjectCloseSection();
        (void)file.ProjectClose();
        if (status.Error()) state.SkipWithError(status.GetErrorString());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kCount} * 8);
    std::remove(path.c_str());
}

void BM_FieldFileRaw(benchmark::State& state) { WriteFieldFile(state, false, 0); }

void BM_FloorFwrite(benchmark::State& state) {
    const std::vector<double>& values = Values();
    const std::string path = Folder() + "/fwrite.bin";
    for (auto _ : state) {
        RemoveUntimed(state, path);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(values.data(), sizeof(double), values.size(), out) != values.size())
            state.SkipWithError("fwrite failed");
        if (out) std::fclose(out);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kCount} * 8);
    std::remove(path.c_str());
}

void BM_FieldFileDeflated(benchmark::State& state) { WriteFieldFile(state, true, static_cast<int>(state.range(0))); }

void BM_FloorDeflate(benchmark::State& state) {
    const std::vector<double>& values = Values();
    const std::string path = Folder() + "/deflate.bin";
    std::vector<unsigned char> chunk(0x10000);
    int64_t compressedSize = 0;
    for (auto _ : state) {
        RemoveUntimed(state, path);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        z_stream stream{};
        if (!out || deflateInit(&stream, static_cast<int>(state.range(0))) != Z_OK) {
            state.SkipWithError("deflate set-up failed");
            if (out) std::fclose(out);
            break;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<double*>(values.data()));
        stream.avail_in = static_cast<uInt>(values.size() * sizeof(double));
        compressedSize = 0;
        int result;
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            result = deflate(&stream, Z_FINISH);
            const size_t produced = chunk.size() - stream.avail_out;
            std::fwrite(chunk.data(), 1, produced, out);
            compressedSize += static_cast<int64_t>(produced);
        } while (result == Z_OK);
        deflateEnd(&stream);
        std::fclose(out);
    }
    state.counters["ratio"] = static_cast<double>(compressedSize) / (double(kCount) * 8);
    state.SetBytesProcessed(state.iterations() * int64_t{kCount} * 8);
    std::remove(path.c_str());
}

BENCHMARK(BM_FieldFileRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_FloorFwrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_FieldFileDeflated)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FloorDeflate)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
