/*
 * Parses a binary FBX file into sections of nested records, checking offsets, lengths, padding and
 * footers on the way, and offers helpers to look up, print and compare the result. One position
 * runs through the nested read calls, each moving it past what it consumed, and the first failure
 * writes its message and offset and unwinds the whole read as false. Lookups and template
 * resolution return pointers into the parsed records, so those must outlive the results and stay
 * unchanged.
 */
#include "testing/fbx_binary_reader.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orvan::testing {
namespace {

// Written from the container layout alone, not from the writer's code.
const char kMagic[] = "Morwend FBX Binary  ";
const uint8_t kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                  0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
constexpr size_t kMaxDepth = 200;

// Holds references to the bytes and the error text, so both must outlive it.
class Reader {
public:
    Reader(const std::vector<uint8_t>& bytes, std::string& error) : mBytes(bytes), mError(error) {}

    bool Fail(size_t at, const std::string& what) {
        std::ostringstream text;
        text << what << " at offset " << at;
        mError = text.str();
        return false;
    }
    // Subtracting from the size, rather than adding n to pos, keeps a huge length from wrapping
    // around and passing the check.
    bool Has(size_t pos, size_t n) const { return pos <= mBytes.size() && mBytes.size() - pos >= n; }
    // Assembles a little-endian number from its last byte down: 2C 01 gives 0x012C, or 300. There
    // is no bounds check here, so callers must ask Has first.
    uint64_t Le(size_t pos, int n) const {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | mBytes[pos + static_cast<size_t>(i)];
        return v;
    }
    uint32_t U32(size_t pos) const { return static_cast<uint32_t>(Le(pos, 4)); }

    // Reads the type letter, then a payload whose size comes from the type or from a stored
    // length. On success pos stands just after the value; integers land in `integer`, F and D in
    // `real`, strings and arrays in `bytes`.
    bool ReadValue(size_t& pos, FbxBinaryValue& value) {
        if (!Has(pos, 1)) return Fail(pos, "value type past the end");
        value.type = static_cast<char>(mBytes[pos++]);
        int width = 0;
        switch (value.type) {
            case 'C': case 'Z': width = 1; break;
            case 'Y': width = 2; break;
            case 'I': case 'F': width = 4; break;
            case 'L': case 'D': width = 8; break;
            case 'S': case 'R': {
                if (!Has(pos, 4)) return Fail(pos, "string length past the end");
                const uint32_t n = U32(pos);
                pos += 4;
                if (!Has(pos, n)) return Fail(pos, "string bytes past the end");
                value.bytes.assign(mBytes.begin() + static_cast<long>(pos), mBytes.begin() + static_cast<long>(pos + n));
                pos += n;
                return true;
            }
            case 'b': case 'c': case 'h': case 'i': case 'l': case 'f': case 'd': {
                if (!Has(pos, 12)) return Fail(pos, "array header past the end");
                // The 12-byte header holds the element count, the encoding and the stored byte
                // length. The payload is kept as stored: it is neither decoded nor compared with
                // the count.
                value.arrayCount = U32(pos);
                value.arrayEncoding = U32(pos + 4);
                const uint32_t n = U32(pos + 8);
                pos += 12;
                if (!Has(pos, n)) return Fail(pos, "array data past the end");
                value.bytes.assign(mBytes.begin() + static_cast<long>(pos), mBytes.begin() + static_cast<long>(pos + n));
                pos += n;
                return true;
            }
            default:
                // The position has already moved past the type letter, so step back to report the
                // letter's own offset.
                return Fail(pos - 1, std::string("unknown value type '") + value.type + "'");
        }
        if (!Has(pos, static_cast<size_t>(width))) return Fail(pos, "value past the end");
        const uint64_t raw = Le(pos, width);
        pos += static_cast<size_t>(width);
        if (value.type == 'F') {
            const uint32_t bits = static_cast<uint32_t>(raw);
            float f;
            // Copies the bits, since the stored number is the float's pattern and not its value.
            std::memcpy(&f, &bits, sizeof f);
            value.real = f;
        } else if (value.type == 'D') {
            std::memcpy(&value.real, &raw, sizeof value.real);
        } else {
            // Shifting up and back down extends the sign: for a 'Y' of FF FE in value order the
            // shift is 48, and 0xFFFE comes out as -2 instead of 65534.
            const int shift = 64 - 8 * width;
            value.integer = static_cast<int64_t>(raw << shift) >> shift;
        }
        return true;
    }

    // A record at `pos`, or a null record (then `isNull`).
    bool ReadRecord(size_t& pos, FbxBinaryRecord& record, bool& isNull, size_t depth) {
        // Bounds the recursion, so deeply nested input ends in an error instead of using up the
        // stack.
        if (depth > kMaxDepth) return Fail(pos, "records nested too deep");
        if (!Has(pos, 13)) return Fail(pos, "record header past the end");
        record.start = static_cast<uint32_t>(pos);
        // The end is an absolute file offset, followed by the value count, the byte length of the
        // values and a one-byte name length: 13 bytes in all.
        record.end = U32(pos);
        const uint32_t count = U32(pos + 4);
        const uint32_t length = U32(pos + 8);
        const uint8_t nameLength = mBytes[pos + 12];
        // An all-zero header ends a list of records. It has no name or values, so the position
        // moves past the 13 bytes alone.
        isNull = record.end == 0 && count == 0 && length == 0 && nameLength == 0;
        pos += 13;
        if (isNull) return true;
        if (!Has(pos, nameLength)) return Fail(pos, "name past the end");
        record.name.assign(reinterpret_cast<const char*>(mBytes.data() + pos), nameLength);
        pos += nameLength;
        const size_t valuesStart = pos;
        // The count needs no limit of its own: a value takes at least its type byte, so too large
        // a count runs into a bounds check.
        for (uint32_t i = 0; i < count; ++i) {
            FbxBinaryValue value;
            if (!ReadValue(pos, value)) return false;
            record.values.push_back(std::move(value));
        }
        if (pos - valuesStart != length) return Fail(record.start, "property-list length of " + record.name + " is wrong");
        if (record.end < pos) return Fail(record.start, "end offset of " + record.name + " lies inside it");
        // Bytes left before the end offset mean a nested list closed by a null record. A block
        // holding just that null record still sets hasBlock, which tells an empty block from none.
        if (record.end > pos) {
            record.hasBlock = true;
            for (;;) {
                FbxBinaryRecord child;
                bool childNull = false;
                if (!ReadRecord(pos, child, childNull, depth + 1)) return false;
                if (childNull) break;
                record.children.push_back(std::move(child));
            }
            // The children are read up to their null record, not up to the end offset, so the two
            // must agree exactly.
            if (pos != record.end) return Fail(record.start, "end offset of " + record.name + " misses its null record");
        }
        return true;
    }

    // Reads top-level records up to a null record, then the footer: a 16-byte code, zero padding,
    // a 128-byte block and the 16-byte closing magic. The code, distance and version are stored
    // without being checked here.
    bool ReadSection(size_t& pos, FbxBinarySection& section) {
        section.start = static_cast<uint32_t>(pos);
        for (;;) {
            FbxBinaryRecord record;
            bool isNull = false;
            if (!ReadRecord(pos, record, isNull, 0)) return false;
            if (isNull) break;
            section.records.push_back(std::move(record));
        }
        if (!Has(pos, 16)) return Fail(pos, "footer code past the end");
        std::memcpy(section.footerCode, mBytes.data() + pos, 16);
        pos += 16;
        // Pads to the next multiple of 16, with a full 16 bytes when already aligned: position 100
        // gets 12, position 96 gets 16.
        section.padding = static_cast<uint32_t>(16 - pos % 16);
        // One check covers the padding, the block and the magic, so the reads below need none.
        if (!Has(pos, section.padding + 128 + 16)) return Fail(pos, "footer past the end");
        for (size_t i = 0; i < section.padding; ++i)
            if (mBytes[pos + i] != 0) return Fail(pos + i, "non-zero footer padding");
        pos += section.padding;
        section.footerBlock = static_cast<uint32_t>(pos);
        section.distance = U32(pos);
        section.version = U32(pos + 4);
        // The first 8 bytes are the distance and the version; the other 120 must be zero.
        for (size_t i = 8; i < 128; ++i)
            if (mBytes[pos + i] != 0) return Fail(pos + i, "non-zero byte in the footer block");
        pos += 128;
        if (std::memcmp(mBytes.data() + pos, kFooterMagic, 16) != 0) return Fail(pos, "footer magic missing");
        pos += 16;
        return true;
    }

    bool ReadFile(FbxBinaryFile& out) {
        if (!Has(0, 27)) return Fail(0, "file shorter than its header");
        // Compares the 20 characters without the array's terminating zero; the byte after them is
        // checked with the marks below.
        if (std::memcmp(mBytes.data(), kMagic, 20) != 0) return Fail(0, "magic missing");
        if (mBytes[20] != 0x00 || mBytes[21] != 0x1A || mBytes[22] != 0x00) return Fail(20, "header marks wrong");
        out.headerVersion = U32(23);
        size_t pos = 27;
        // Sections follow one another to the end of the file, so stray bytes after a footer are
        // read as another section and normally fail.
        while (pos < mBytes.size()) {
            FbxBinarySection section;
            if (!ReadSection(pos, section)) return false;
            out.sections.push_back(std::move(section));
        }
        if (out.sections.empty()) return Fail(pos, "no section");
        return true;
    }

private:
    const std::vector<uint8_t>& mBytes;
    std::string& mError;
};

// Returns the first match in file order, or null. The pointer is into the vector and is lost when
// that changes.
const FbxBinaryRecord* FindIn(const std::vector<FbxBinaryRecord>& records, const std::string& name) {
    for (const FbxBinaryRecord& record : records)
        if (record.name == name) return &record;
    return nullptr;
}

}  // namespace

std::string FbxBinaryValue::Text() const {
    const std::string stored(bytes.begin(), bytes.end());
    // The length of 2 is needed: built from the literal alone, the string would stop at its
    // leading zero and be empty.
    const size_t mark = stored.find(std::string("\0\1", 2));
    if (type != 'S' || mark == std::string::npos) return stored;
    // The file stores the name first, so "Cube", the mark and "Model" become "Model::Cube".
    return stored.substr(mark + 2) + "::" + stored.substr(0, mark);
}

const FbxBinaryRecord* FbxBinaryRecord::Find(const std::string& childName) const { return FindIn(children, childName); }

const FbxBinaryRecord* FbxBinarySection::Find(const std::string& name) const { return FindIn(records, name); }

bool ReadFbxBinary(const std::vector<uint8_t>& bytes, FbxBinaryFile& out, std::string& error) {
    out = FbxBinaryFile();
    error.clear();
    Reader reader(bytes, error);
    return reader.ReadFile(out);
}

// Maps property names to their "P" entries, the object's own over those of its class template. A
// missing template sets the error yet still returns the object's entries; on success the error is
// left untouched, so pass it in empty.
std::map<std::string, const FbxBinaryRecord*> ResolveFbxTemplates(const FbxBinaryRecord& definitions,
                                                                  const FbxBinaryRecord& object,
                                                                  const std::string& className,
                                                                  std::string& error) {
    std::map<std::string, const FbxBinaryRecord*> resolved;
    const auto addEntries = [&resolved](const FbxBinaryRecord* block) {
        if (!block) return;
        for (const FbxBinaryRecord& entry : block->children)
            if (entry.name == "P" && !entry.values.empty()) resolved[entry.values[0].Text()] = &entry;
    };
    const FbxBinaryRecord* found = nullptr;
    for (const FbxBinaryRecord& type : definitions.children) {
        if (type.name != "ObjectType" || type.values.empty() || type.values[0].Text() != object.name)
            continue;
        for (const FbxBinaryRecord& candidate : type.children)
            if (candidate.name == "PropertyTemplate" && !candidate.values.empty() &&
                candidate.values[0].Text() == className)
                found = &candidate;
    }
    if (found) {
        addEntries(found->Find("Properties70"));
    } else {
        error = "no template \"" + className + "\" under \"" + object.name + "\"";
    }
    // Must come after the template, because a later entry replaces an earlier one of the same
    // name.
    addEntries(object.Find("Properties70"));
    return resolved;
}

std::string DumpRecords(const std::vector<FbxBinaryRecord>& records, int depth) {
    std::string text;
    for (const FbxBinaryRecord& record : records) {
        text += std::string(static_cast<size_t>(depth), '\t') + record.name + ":";
        for (const FbxBinaryValue& value : record.values) {
            char buffer[64];
            text += ' ';
            text += value.type;
            switch (value.type) {
                case 'F': case 'D':
                    // 17 significant digits are enough to tell any two different doubles apart in
                    // the text.
                    std::snprintf(buffer, sizeof buffer, "%.17g", value.real);
                    text += buffer;
                    break;
                case 'S':
                    text += "\"" + value.Text() + "\"";
                    break;
                case 'R':
                    for (uint8_t b : value.bytes) {
                        std::snprintf(buffer, sizeof buffer, "%02x", b);
                        text += buffer;
                    }
                    break;
                case 'C': case 'Z': case 'Y': case 'I': case 'L':
                    text += std::to_string(value.integer);
                    break;
                default:
                    // Arrays are summed up as count, encoding and stored byte length, such as
                    // "[3,0,24]", so a difference in their contents does not show.
                    text += "[" + std::to_string(value.arrayCount) + "," + std::to_string(value.arrayEncoding) + "," +
                            std::to_string(value.bytes.size()) + "]";
                    break;
            }
        }
        text += record.hasBlock ? " {\n" : "\n";
        if (record.hasBlock) {
            text += DumpRecords(record.children, depth + 1);
            text += std::string(static_cast<size_t>(depth), '\t') + "}\n";
        }
    }
    return text;
}

// Gives an empty string for equal inputs. When one is a prefix of the other, the first difference
// is at the shorter one's size.
std::string HexDiff(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    if (at == expected.size() && at == actual.size()) return std::string();
    std::ostringstream text;
    text << "first difference at offset " << at << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\n";
    // Starts at a row boundary two or three rows before the difference: offset 100 gives (100 -
    // 32) / 16 * 16 = 64, and up to six rows follow.
    const size_t from = at >= 32 ? (at - 32) / 16 * 16 : 0;
    for (const auto* side : {&expected, &actual}) {
        text << (side == &expected ? "expected:\n" : "actual:\n");
        for (size_t row = from; row < from + 96 && row < side->size(); row += 16) {
            char line[128];
            int n = std::snprintf(line, sizeof line, "%08zx ", row);
            for (size_t i = row; i < row + 16 && i < side->size(); ++i)
                n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %02x", (*side)[i]);
            text << line << "\n";
        }
    }
    return text.str();
}

// An unreadable path and an empty file both give an empty vector. Binary mode keeps Windows from
// translating line ends.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orvan::testing
