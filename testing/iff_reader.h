#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvan::testing {

/// One chunk of an IFF file as a test reads it back.
struct IffChunk {
    std::string tag;
    uint64_t size = 0;
    /// Groups: the type tag, then the chunks they hold.
    std::string type;
    std::vector<IffChunk> children;
    /// Plain chunks: their data, without padding.
    std::vector<uint8_t> data;
};

/// Reads IFF bytes from the format's own table, apart from the library: a
/// tag whose first three characters are FOR, CAT, LIS or PRO and whose
/// fourth is '4', '8' or the 2-byte form's (FORM, "CAT ", LIST, PROP) is a
/// group of that alignment; every chunk takes its group's alignment, raised
/// by its own when it is such a group; padding bytes must be zero and the
/// bytes must end with the last top-level chunk. `headerBytes` is 8 (32-bit
/// sizes) or 16 (tag, 4 reserved bytes that must be zero, 64-bit size). Only
/// known sizes are taken. False with a message on the first fault.
bool ParseIff(const std::vector<uint8_t>& bytes, int headerBytes, std::vector<IffChunk>& chunks,
              std::string& error);

/// A one-line picture of a chunk tree for comparisons:
/// FOR4(TEST:ABCD[5] FOR4(SUBT:EFGH[0])).
std::string DescribeIff(const std::vector<IffChunk>& chunks);
/// DescribeIff of the chunks in `bytes`, or the parser's message.
std::string IffTree(const std::string& bytes, int headerBytes);

/// Bytes for building and checking IFF files in tests: the value of a tag
/// of four characters, `value` in `bytes` big-endian bytes, "abc..." of a
/// length, and a file's bytes ("<missing>" when it cannot be read).
uint32_t IffTag(const char* text);
std::string IffBigEndian(uint64_t value, int bytes);
std::string IffLetters(size_t count);
std::string IffFileBytes(const std::string& path);

}  // namespace orvan::testing
