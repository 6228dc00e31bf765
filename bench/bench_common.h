// What the benchmarks share: the clock, medians, file sizes, the floors that
// write, deflate or format blocks of bytes directly, and the check that a
// stored array value holds its bytes.
//
// A floor does the least work the save it bounds must do, with the same
// compressor and the same number of threads, and writes one file: it is a
// lower bound only when it pays for nothing else. So its output memory is
// allocated once and reused (never zero-filled in the timed part), and the
// file is written as the pieces come out, as the save writes it.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "io/fbx/array_workspace.h"
#include "io/fbx/deflate_piece.h"
#include "testing/fbx_binary_reader.h"

namespace orvan_bench {

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of the calling thread, and of the whole process.
inline double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
inline double ProcessCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline int64_t FileSize(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}

/// The load of the machine, from /proc/loadavg ("" where there is none).
inline std::string LoadAverage() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "";
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return "";
    std::string text(line);
    // The three averages only.
    size_t end = 0;
    for (int fields = 0; fields < 3 && end != std::string::npos; ++fields) end = text.find(' ', end + 1);
    return text.substr(0, end);
}

/// Memory for a floor's output, grown when a run needs more and otherwise
/// kept: never zero-filled, and faulted in by the first (untimed) run.
class FloorBuffer {
public:
    uint8_t* Get(size_t size) {
        if (size > mSize) {
            mBytes.reset(new uint8_t[size]);
            mSize = size;
        }
        return mBytes.get();
    }

private:
    std::unique_ptr<uint8_t[]> mBytes;
    size_t mSize = 0;
};

using Blocks = std::vector<const std::vector<uint8_t>*>;

/// Arrays under this many bytes are written as they are by the saves.
constexpr size_t kCompressFrom = 1024;

/// fwrite of every block into one file, one call a block.
inline bool FwriteFloor(const Blocks& blocks, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    for (const std::vector<uint8_t>* b : blocks) ok = ok && std::fwrite(b->data(), 1, b->size(), out) == b->size();
    return std::fclose(out) == 0 && ok;
}

/// zlib's compress2 at `level` on every block the writer would compress
/// (the smaller ones are written as they are), on one thread, into one
/// buffer written out at the end.
inline bool ZlibFloor(const Blocks& blocks, const std::string& path, int level, FloorBuffer& memory) {
    size_t room = 0;
    for (const std::vector<uint8_t>* b : blocks) room += compressBound(static_cast<uLong>(b->size()));
    uint8_t* out = memory.Get(room);
    size_t at = 0;
    for (const std::vector<uint8_t>* b : blocks) {
        if (b->size() < kCompressFrom) {
            std::memcpy(out + at, b->data(), b->size());
            at += b->size();
            continue;
        }
        uLongf n = static_cast<uLongf>(room - at);
        if (compress2(out + at, &n, b->data(), static_cast<uLong>(b->size()), level) != Z_OK) return false;
        at += n;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out, 1, at, f) == at;
    return std::fclose(f) == 0 && ok;
}

/// The file layer's piece compressor at `level` on every block the writer
/// would compress, cut into the pieces the writer cuts, with the checksum of
/// each piece, on `threads` threads (1: this one); the pieces are written
/// in order as they come out.
inline bool DeflateFloor(const Blocks& blocks, const std::string& path, int level, int threads, FloorBuffer& memory) {
    struct Piece {
        const uint8_t* in;
        size_t length;
        bool last;
        size_t at;
        size_t size;
        std::atomic<bool> done{false};
    };
    size_t room = 0, count = 0;
    for (const std::vector<uint8_t>* b : blocks) {
        if (b->size() < kCompressFrom) continue;
        const size_t piece = static_cast<size_t>(orvan::FbxArrayPieceBytes(static_cast<int64_t>(b->size())));
        count += (b->size() + piece - 1) / piece;
        room += (b->size() / piece + 1) * orvan::FbxDeflatePieceCompressor::Bound(piece);
    }
    std::unique_ptr<Piece[]> pieces(new Piece[count]);
    uint8_t* out = memory.Get(room);
    size_t p = 0, at = 0;
    for (const std::vector<uint8_t>* b : blocks) {
        if (b->size() < kCompressFrom) continue;
        const size_t piece = static_cast<size_t>(orvan::FbxArrayPieceBytes(static_cast<int64_t>(b->size())));
        for (size_t offset = 0; offset < b->size(); offset += piece, ++p) {
            pieces[p].in = b->data() + offset;
            pieces[p].length = std::min(piece, b->size() - offset);
            pieces[p].last = offset + piece >= b->size();
            pieces[p].at = at;
            at += orvan::FbxDeflatePieceCompressor::Bound(pieces[p].length);
        }
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&](std::atomic<uint32_t>* sum) {
        orvan::FbxDeflatePieceCompressor compressor;
        if (!compressor.Prepare(level)) {
            failed = true;
            return;
        }
        uint32_t local = 0;
        for (size_t k; (k = next.fetch_add(1)) < count;) {
            Piece& piece = pieces[k];
            piece.size = compressor.Compress(piece.in, piece.length, piece.last, out + piece.at);
            local += orvan::FbxAdler32(1, piece.in, piece.length);
            piece.done.store(true, std::memory_order_release);
        }
        sum->fetch_add(local);
    };
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    std::atomic<uint32_t> sum{0};
    if (threads <= 1) {
        work(&sum);
        for (size_t k = 0; k < count && ok; ++k) ok = std::fwrite(out + pieces[k].at, 1, pieces[k].size, f) == pieces[k].size;
    } else {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) workers.emplace_back(work, &sum);
        for (size_t k = 0; k < count && ok && !failed; ++k) {
            while (!pieces[k].done.load(std::memory_order_acquire) && !failed) std::this_thread::yield();
            ok = !failed && std::fwrite(out + pieces[k].at, 1, pieces[k].size, f) == pieces[k].size;
        }
        if (!ok) next = count;
        for (std::thread& t : workers) t.join();
    }
    return std::fclose(f) == 0 && ok && !failed;
}

/// True when an array value read back holds exactly `expected`: raw, or a
/// whole zlib stream that inflates to it.
inline bool HoldsBytes(const orvan::testing::FbxBinaryValue& value, const std::vector<uint8_t>& expected) {
    if (value.arrayEncoding == 0) return value.bytes == expected;
    std::vector<uint8_t> out(expected.size() + 1);
    uLongf size = static_cast<uLongf>(out.size());
    uLong used = static_cast<uLong>(value.bytes.size());
    return uncompress2(out.data(), &size, value.bytes.data(), &used) == Z_OK && used == value.bytes.size() &&
           size == expected.size() && std::memcmp(out.data(), expected.data(), size) == 0;
}

// Standard output goes to /dev/null while one lives: the module prints its
// lines at every save, and they would bury the tables.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(stdout);
        mSaved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietOutput() {
        std::fflush(stdout);
        if (mSaved >= 0) {
            dup2(mSaved, 1);
            close(mSaved);
        }
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int mSaved = -1;
};

}  // namespace orvan_bench
