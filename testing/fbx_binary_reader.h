#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvan::testing {

/// One typed value of a binary record. Integers ('C', 'Z', 'Y', 'I', 'L')
/// are sign-extended into `integer`, 'F' and 'D' go to `real`; 'S' and 'R'
/// keep their stored bytes, and arrays their data bytes with count and
/// encoding.
struct FbxBinaryValue {
    char type = 0;
    int64_t integer = 0;
    double real = 0.0;
    std::vector<uint8_t> bytes;
    uint32_t arrayCount = 0;
    uint32_t arrayEncoding = 0;

    /// A string value as the writer was given it: stored "name\0\1Class"
    /// reads back as "Class::name".
    std::string Text() const;
};

/// One record as found in the file, with the offsets it was found at.
struct FbxBinaryRecord {
    uint32_t start = 0;
    uint32_t end = 0;
    std::string name;
    std::vector<FbxBinaryValue> values;
    /// True when the record owns a block (ended by a null record), even an
    /// empty one.
    bool hasBlock = false;
    std::vector<FbxBinaryRecord> children;

    /// The first child of that name; null when there is none.
    const FbxBinaryRecord* Find(const std::string& childName) const;
};

/// A run of top-level records closed by a null record and a footer.
struct FbxBinarySection {
    uint32_t start = 0;
    std::vector<FbxBinaryRecord> records;
    uint8_t footerCode[16] = {};
    /// Zero bytes between the footer code and the 128-byte block (1 to 16).
    uint32_t padding = 0;
    /// Offset of the 128-byte block, which holds the distance and the version.
    uint32_t footerBlock = 0;
    uint32_t distance = 0;
    uint32_t version = 0;

    const FbxBinaryRecord* Find(const std::string& name) const;
};

struct FbxBinaryFile {
    uint32_t headerVersion = 0;
    std::vector<FbxBinarySection> sections;
};

/// Walks a binary FBX file written by our file layer: the header, every
/// record (end offsets, property counts, property-list lengths, null
/// records) and every section footer (padding, block, magic) to the last
/// byte. False with the first fault and its offset in `error`.
bool ReadFbxBinary(const std::vector<uint8_t>& bytes, FbxBinaryFile& out, std::string& error);

/// The properties an object of "Objects" has for a reader that resolves
/// property templates: every "P" entry of the template named `className`
/// under the "ObjectType" of the object's field name in `definitions`, each
/// replaced by the object's own entry of that name, and the object's entries
/// that the template lacks; keyed by property name. Without that template
/// only the object's own entries, with `error` naming what is missing (a
/// reader would take its own defaults for the rest).
std::map<std::string, const FbxBinaryRecord*> ResolveFbxTemplates(const FbxBinaryRecord& definitions,
                                                                  const FbxBinaryRecord& object,
                                                                  const std::string& className,
                                                                  std::string& error);

/// The records as indented text, one per line: name, then the values as
/// type letter and value ("I1000", "S\"text\"", "D0.1"), then the children.
std::string DumpRecords(const std::vector<FbxBinaryRecord>& records, int depth = 0);

/// Empty when equal; otherwise the first differing offset, the sizes and a
/// hex dump of both around it.
std::string HexDiff(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual);

/// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace orvan::testing
