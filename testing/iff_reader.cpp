/*
 * Turns IFF bytes into a tree of chunks and prints such a tree as one line of text, with small
 * helpers that build tags, big-endian numbers and filler for test input. ParseIff wraps the
 * caller's bytes in a Parser and runs Chunks over the whole range; Chunks calls itself for the
 * inside of a group and hands its alignment down. The first fault ends the walk at every depth,
 * and its message travels through the parser to the caller, while top-level chunks finished before
 * it stay in the output. IffTree joins both halves, so a comparison sees either the tree or the
 * fault.
 */
#include "testing/iff_reader.h"

#include <cstdio>

#include "testing/fbx_binary_reader.h"

namespace orvan::testing {
namespace {

// Alignment of a group tag, 0 when the tag is no group.
uint64_t GroupAlignment(const std::string& tag) {
    const std::string kind = tag.substr(0, 3);
    if (kind != "FOR" && kind != "CAT" && kind != "LIS" && kind != "PRO") return 0;
    // The digit is tested before the 2-byte names: "LIS8" gives 8, while "FORX" falls through to 0
    // and is read as a plain chunk.
    if (tag[3] == '4') return 4;
    if (tag[3] == '8') return 8;
    if (tag == "FORM" || tag == "CAT " || tag == "LIST" || tag == "PROP") return 2;
    return 0;
}

struct Parser {
    const std::vector<uint8_t>& bytes;
    uint64_t header;
    std::string error;

    // Big-endian and without a bounds check: the caller must know that `width` bytes lie at `at`.
    // 00 00 01 02 gives 258.
    uint64_t Number(uint64_t at, int width) const {
        uint64_t value = 0;
        for (int i = 0; i < width; ++i) value = value << 8 | bytes[at + i];
        return value;
    }

    bool Fail(uint64_t at, const std::string& what) {
        char where[32];
        std::snprintf(where, sizeof(where), " at byte %llu", static_cast<unsigned long long>(at));
        error = what + where;
        return false;
    }

    // The chunks of [begin, end), each aligned to `alignment` at least.
    bool Chunks(uint64_t begin, uint64_t end, uint64_t alignment, std::vector<IffChunk>& out) {
        uint64_t at = begin;
        while (at < end) {
            if (end - at < header) return Fail(at, "a header cut short");
            IffChunk chunk;
            chunk.tag.assign(reinterpret_cast<const char*>(&bytes[at]), 4);
            if (header == 16 && Number(at + 4, 4) != 0) return Fail(at + 4, "reserved bytes not zero");
            chunk.size = Number(at + header - (header == 16 ? 8 : 4), header == 16 ? 8 : 4);
            const uint64_t sign = header == 16 ? 1ull << 63 : 1ull << 31;
            if (chunk.size & sign) return Fail(at, "an unrecorded size");
            const uint64_t data = at + header;
            // Compared with the bytes left rather than added to `data`, because a huge 64-bit size
            // could wrap the sum.
            if (chunk.size > end - data) return Fail(at, "a size past its group");
            const uint64_t own = GroupAlignment(chunk.tag);
            const uint64_t align = own > alignment ? own : alignment;
            if (own) {
                if (chunk.size < 4) return Fail(at, "a group without its type");
                chunk.type.assign(reinterpret_cast<const char*>(&bytes[data]), 4);
                if (!Chunks(data + 4, data + chunk.size, align, chunk.children)) return false;
            } else {
                chunk.data.assign(bytes.begin() + static_cast<long>(data),
                                  bytes.begin() + static_cast<long>(data + chunk.size));
            }
            // Rounding starts at the chunk's data, not at the file's start: size 5 with alignment
            // 4 moves on by 8, leaving three padding bytes to check.
            uint64_t next = data + (chunk.size + align - 1) / align * align;
            // A group's size therefore has to include the padding of its last child.
            if (next > end) return Fail(at, "padding past the group");
            for (uint64_t p = data + chunk.size; p < next; ++p)
                if (bytes[p] != 0) return Fail(p, "a padding byte not zero");
            out.push_back(chunk);
            at = next;
        }
        return true;
    }
};

void Describe(const std::vector<IffChunk>& chunks, std::string& out) {
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (i) out += ' ';
        const IffChunk& c = chunks[i];
        if (!c.type.empty()) {
            out += c.tag + "(" + c.type + ":";
            Describe(c.children, out);
            out += ")";
        } else {
            out += c.tag + "[" + std::to_string(c.size) + "]";
        }
    }
}

}  // namespace

bool ParseIff(const std::vector<uint8_t>& bytes, int headerBytes, std::vector<IffChunk>& chunks,
              std::string& error) {
    // Top-level chunks start with alignment 2, so a plain one of odd size needs a padding byte.
    Parser parser{bytes, static_cast<uint64_t>(headerBytes), {}};
    chunks.clear();
    const bool ok = parser.Chunks(0, bytes.size(), 2, chunks);
    error = parser.error;
    return ok;
}

std::string DescribeIff(const std::vector<IffChunk>& chunks) {
    std::string out;
    Describe(chunks, out);
    return out;
}

std::string IffTree(const std::string& bytes, int headerBytes) {
    std::vector<IffChunk> chunks;
    std::string error;
    if (!ParseIff(std::vector<uint8_t>(bytes.begin(), bytes.end()), headerBytes, chunks, error)) return error;
    return DescribeIff(chunks);
}

uint32_t IffTag(const char* text) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(text[i]);
    return value;
}

// Bytes above the requested width are dropped; `bytes` may be 8 at most, since a shift by 64 is
// undefined.
std::string IffBigEndian(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
    return out;
}

std::string IffLetters(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += static_cast<char>('a' + i % 26);
    return out;
}

std::string IffFileBytes(const std::string& path) {
    // The probe tells a missing file from an empty one, which ReadFileBytes answers alike.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) return "<missing>";
    std::fclose(probe);
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace orvan::testing
