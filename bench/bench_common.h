// What the benchmarks share: the clock, medians, file sizes, the floors that
// write or deflate blocks of bytes directly, and the check that a stored
// array value holds its bytes.
#pragma once

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/fbx/array_compressor.h"
#include "testing/fbx_binary_reader.h"

namespace orvan_bench {

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

using Blocks = std::vector<const std::vector<uint8_t>*>;

/// fwrite of every block into one file.
inline bool FwriteFloor(const Blocks& blocks, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    for (const std::vector<uint8_t>* b : blocks) ok = ok && std::fwrite(b->data(), 1, b->size(), out) == b->size();
    return std::fclose(out) == 0 && ok;
}

/// libdeflate's whole-buffer zlib compressor, at the buffer level the file
/// layer uses for `level`, on every block the writer would compress (1024
/// bytes and more; smaller ones are written as they are), on one thread.
inline bool LibdeflateFloor(const Blocks& blocks, const std::string& path, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(orvan::FbxArrayCompressor::BufferLevel(level));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool ok = c && out;
    std::vector<uint8_t> buffer;
    for (const std::vector<uint8_t>* b : blocks) {
        if (!ok) break;
        if (b->size() < static_cast<size_t>(orvan::FbxArrayCompressor::kMinimumBytes)) {
            ok = std::fwrite(b->data(), 1, b->size(), out) == b->size();
            continue;
        }
        buffer.resize(libdeflate_zlib_compress_bound(c, b->size()));
        const size_t n = libdeflate_zlib_compress(c, b->data(), b->size(), buffer.data(), buffer.size());
        ok = n > 0 && std::fwrite(buffer.data(), 1, n, out) == n;
    }
    if (out) ok = std::fclose(out) == 0 && ok;
    if (c) libdeflate_free_compressor(c);
    return ok;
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

}  // namespace orvan_bench
