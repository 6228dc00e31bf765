/*
 * Saves FBX fields holding arrays, reads the bytes back and compares them with the source values'
 * own memory, or with exact text in the two ASCII tests. Most tests write one field through
 * WriteField, pick its value with ArrayOf and undo the deflating with Inflate; the tests on
 * failing streams use SaveSection and repeat a save with a different write refused each time.
 * Another test does the same with allocations, and the last one drives the compressor directly on
 * a sink of limited room. The worker count is shared state outside the file object, so the tests
 * that change it set it to 0 at their end.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "io/fbx/array_compressor.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/status.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "testing/thread_count.h"

namespace orvan {
namespace {

using testing::FbxBinaryFile;
using testing::FbxBinaryValue;
using testing::Frame;
using testing::WriteOnStream;

// Gives back an empty vector when zlib refuses the stream, so a comparison with non-empty expected
// bytes then fails without a check at the caller.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, size_t expectedSize) {
    // The spare byte lets a stream that is one byte too long come back at its true length and fail
    // the comparison. A longer one no longer fits, makes uncompress fail and gives the empty
    // vector.
    std::vector<uint8_t> out(expectedSize + 1);
    // Goes in as the room in `out` and comes back as the number of bytes inflated, which the
    // resize below then uses. A stream that is too short therefore also shows as a different size.
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) return {};
    out.resize(size);
    return out;
}

// The values' memory as it stands, in the host's byte order, for comparing with the bytes of an
// array record.
template <typename T>
std::vector<uint8_t> BytesOf(const std::vector<T>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The single value of field "A" of a binary file written with the whole frame.
FbxBinaryValue ArrayOf(const testing::WrittenFile& out) {
    // With no section to look in, the default value is returned and no failure is recorded at this
    // point; the caller's own checks on type, count or bytes have to notice it.
    const FbxBinaryFile file = testing::ReadBinary(out.bytes);
    if (file.sections.empty()) return {};
    const testing::FbxBinaryRecord* field = file.sections[0].Find("A");
    if (!field || field->values.size() != 1) {
        // ADD_FAILURE instead of an ASSERT macro, because those return without a value and so only
        // compile in functions returning void.
        ADD_FAILURE() << "field A with one value missing";
        return {};
    }
    return field->values[0];
}

// Writes a whole binary file whose field "A" holds what `values` writes. The callback must neither
// open nor close the field, and has to write exactly one value if the result goes to ArrayOf.
// Arrays are raw unless `compress` is set.
testing::WrittenFile WriteField(const std::function<void(FbxFieldFile&)>& values, bool compress = false,
                                int minSize = 1024, int level = 3) {
    return WriteOnStream(
        true, Frame::kFile,
        [&](FbxFieldFile& f) {
            // The three settings are made before the field is opened, so they hold for everything
            // the callback writes.
            f.SetCompressArrays(compress);
            f.SetCompressMinSize(minSize);
            f.SetCompressLevel(level);
            f.FieldWriteBegin("A");
            values(f);
            f.FieldWriteEnd();
        },
        true);
}

// Writes the same small numbers as type T, raw and then deflated, and checks type code, count,
// encoding and bytes. A pointer to member carries no default arguments, so the call has to pass
// the last two, 1 and 0, itself.
template <typename T>
void CheckType(void (FbxFieldFile::*write)(int, const T*, int, int), char code) {
    // At one byte a value this is 2048 bytes, above WriteField's default threshold of 1024, so
    // even the narrowest types are deflated when `compress` is set.
    constexpr int kCount = 2048;
    // A plain array, since std::vector<bool> packs its values and has no data pointer to hand to
    // the writer.
    T values[kCount];
    // Stays within 0 to 88, which fits signed char. For example, i = 97 gives 0 and i = 100 gives
    // 100 % 89 = 11; for bool, anything but 0 becomes true.
    for (int i = 0; i < kCount; ++i) values[i] = static_cast<T>(i % 97 == 0 ? 0 : i % 89);
    const std::vector<uint8_t> packed(reinterpret_cast<const uint8_t*>(values),
                                      reinterpret_cast<const uint8_t*>(values + kCount));
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "raw");
        const auto out = WriteField([&](FbxFieldFile& f) { (f.*write)(kCount, values, 1, 0); }, compress);
        ASSERT_FALSE(out.status.Error()) << out.status.GetErrorString();
        const FbxBinaryValue value = ArrayOf(out);
        EXPECT_EQ(value.type, code);
        EXPECT_EQ(value.arrayCount, static_cast<uint32_t>(kCount));
        EXPECT_EQ(value.arrayEncoding, compress ? 1u : 0u);
        // Inflate is told the exact raw size, so deflated data of another length fails here too.
        EXPECT_EQ(compress ? Inflate(value.bytes, packed.size()) : value.bytes, packed);
    }
}

// Signed and unsigned types of one width share a type code ('c', 'h', 'i', 'l'), so the file
// doesn't tell them apart; bool has a code of its own although it is checked beside the byte
// types.
TEST(FbxFieldFileArrays, EveryTypeReadsBackRawAndDeflated) {
    {
        SCOPED_TRACE("byte");
        CheckType<signed char>(&FbxFieldFile::FieldWriteArrayByte, 'c');
    }
    {
        SCOPED_TRACE("ubyte");
        CheckType<unsigned char>(&FbxFieldFile::FieldWriteArrayUByte, 'c');
    }
    {
        SCOPED_TRACE("bool");
        CheckType<bool>(&FbxFieldFile::FieldWriteArrayBool, 'b');
    }
    {
        SCOPED_TRACE("short");
        CheckType<int16_t>(&FbxFieldFile::FieldWriteArrayShort, 'h');
    }
    {
        SCOPED_TRACE("ushort");
        CheckType<uint16_t>(&FbxFieldFile::FieldWriteArrayUShort, 'h');
    }
    {
        SCOPED_TRACE("int");
        CheckType<int32_t>(&FbxFieldFile::FieldWriteArrayInt, 'i');
    }
    {
        SCOPED_TRACE("uint");
        CheckType<uint32_t>(&FbxFieldFile::FieldWriteArrayUInt, 'i');
    }
    {
        SCOPED_TRACE("float");
        CheckType<float>(&FbxFieldFile::FieldWriteArrayFloat, 'f');
    }
    {
        SCOPED_TRACE("longlong");
        CheckType<int64_t>(&FbxFieldFile::FieldWriteArrayLongLong, 'l');
    }
    {
        SCOPED_TRACE("ulonglong");
        CheckType<uint64_t>(&FbxFieldFile::FieldWriteArrayULongLong, 'l');
    }
    {
        SCOPED_TRACE("double");
        // FieldWriteArrayDouble takes a pointer or an array source; naming T fixes the parameter
        // type and with it the overload whose address is taken.
        CheckType<double>(&FbxFieldFile::FieldWriteArrayDouble, 'd');
    }
}

TEST(FbxFieldFileArrays, ThresholdAndLevelDecideTheDeflating) {
    // zlib's header keeps the level class in the two top bits of its second
    // byte: 0 for levels 0-1, 1 for 2-5, 3 for 7-9.
    const struct {
        // The threshold is in bytes and is itself deflated: 127 doubles are 1016 bytes and stay
        // raw under 1024, 128 are exactly 1024 and are deflated. The 4096 rows show the same edge
        // at 511 and 512. A threshold of 0 turns deflating off: 100 doubles stay raw.
        int minSize;
        // 12 and -1 lie outside 0 to 9 and are expected to give class 1, as level 3 does. Passed
        // on to zlib, -1 would mean its level 6, whose class is 2.
        int level;
        int doubles;
        uint32_t encoding;
        // -1 marks the raw rows, which have no zlib header; the loop moves on before comparing it.
        int levelClass;
    } kCases[] = {
        {1024, 3, 127, 0, -1}, {1024, 3, 128, 1, 1}, {0, 3, 100, 0, -1},   {4096, 3, 511, 0, -1},
        {4096, 3, 512, 1, 1},  {1024, 9, 128, 1, 3}, {1024, 1, 128, 1, 0}, {1024, 12, 128, 1, 1},
        {1024, -1, 128, 1, 1},
    };
    // Holds as many doubles as the largest row writes. A row with a larger count needs a longer
    // vector, or the writer and `packed` would read past its end.
    std::vector<double> values(512);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 10) * 0.5;
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "min " << c.minSize << " level " << c.level << " n " << c.doubles);
        const auto out = WriteField([&](FbxFieldFile& f) { f.FieldWriteArrayDouble(c.doubles, values.data()); },
                                    true, c.minSize, c.level);
        const FbxBinaryValue value = ArrayOf(out);
        const std::vector<uint8_t> packed(reinterpret_cast<const uint8_t*>(values.data()),
                                          reinterpret_cast<const uint8_t*>(values.data() + c.doubles));
        EXPECT_EQ(value.arrayEncoding, c.encoding);
        if (c.encoding == 0) {
            EXPECT_EQ(value.bytes, packed);
            continue;
        }
        // Stops the test before the header's second byte is read from a value too short to have
        // one.
        ASSERT_GE(value.bytes.size(), 2u);
        EXPECT_EQ(value.bytes[1] >> 6, c.levelClass);
        EXPECT_EQ(Inflate(value.bytes, packed.size()), packed);
    }
}

// Level 0 stores the data without shrinking it, and zlib's header, block header and checksum come
// on top. The 200 doubles are 1600 raw bytes, above the threshold of 1024, so the result must be
// longer than 1600; the writer keeps it and doesn't go back to raw.
TEST(FbxFieldFileArrays, LevelZeroOutputLargerThanRawKeepsEncodingOne) {
    std::vector<double> values(200, 1.0);
    const auto out = WriteField([&](FbxFieldFile& f) { f.FieldWriteArrayDouble(200, values.data()); }, true, 1024, 0);
    const FbxBinaryValue value = ArrayOf(out);
    EXPECT_EQ(value.arrayEncoding, 1u);
    EXPECT_GT(value.bytes.size(), 1600u);
    EXPECT_EQ(Inflate(value.bytes, 1600), BytesOf(values));
}

TEST(FbxFieldFileArrays, StridedElementsAreWrittenWithoutTheirGaps) {
    // Three of four doubles per element (e = 24, gathered), and 200 of 201
    // doubles per element (e = 1600, deflated element by element).
    const struct {
        // Both rows store more than the default threshold of 1024 bytes: 500 × 3 doubles are 12000
        // bytes and 7 × 200 are 11200, so the compressed pass really deflates.
        int count;
        int perElement;
        int stored;
    } kCases[] = {{500, 4, 3}, {7, 201, 200}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        std::vector<double> memory(static_cast<size_t>(c.count * c.perElement));
        std::vector<double> packed;
        for (int i = 0; i < c.count; ++i)
            for (int k = 0; k < c.perElement; ++k) {
                // k stays below 1000, so no two doubles in memory are equal. The gaps are filled
                // as well, so a gap value written by mistake, or an element read from the wrong
                // place, changes the bytes.
                const double v = i * 1000.0 + k;
                memory[static_cast<size_t>(i * c.perElement + k)] = v;
                if (k < c.stored) packed.push_back(v);
            }
        // The stride is in bytes, from the start of one element to the start of the next, gap
        // included: 4 × 8 = 32 in the first row and 201 × 8 = 1608 in the second.
        const int stride = c.perElement * static_cast<int>(sizeof(double));
        for (bool compress : {false, true}) {
            SCOPED_TRACE(compress);
            const auto out = WriteField(
                [&](FbxFieldFile& f) { f.FieldWriteArrayDouble(c.count, memory.data(), c.stored, stride); },
                compress);
            const FbxBinaryValue value = ArrayOf(out);
            // The record counts single values, not elements: 500 elements of 3 are 1500.
            EXPECT_EQ(value.arrayCount, packed.size());
            EXPECT_EQ(compress ? Inflate(value.bytes, packed.size() * 8) : value.bytes, BytesOf(packed));
        }
    }
}

TEST(FbxFieldFileArrays, BadArraysAreRefusedWithNothingWritten) {
    // Only four doubles exist, while some rows claim up to 2^30 elements or more. The refusal
    // therefore has to come before any value is read.
    const double some[4] = {1, 2, 3, 4};
    const struct {
        const char* name;
        bool features;
        // When false, the field is opened and closed again before the array is written. The record
        // "A" then still exists, and the checks below can find it empty.
        bool openField;
        int count;
        const double* data;
        int perElement;
        const char* message;
    } kCases[] = {
        {"no field", true, false, 1, some, 1, "Write field error : Field not opened"},
        {"negative", true, true, -1, some, 1, "Write Array Count : negative count"},
        {"null", true, true, 2, nullptr, 1, "Write Field Error : NULL pointer received"},
        {"features off", false, true, 1, some, 1,
         "Write field error : Arrays are not supported in FBX files versions prior to 7.0"},
        {"no values", true, true, 1, some, 0, "Write Array Error : Size must be at least one"},
        {"too many", true, true, 0x40000001, some, 1,
         "Write Array Error : Attempt to write too many entries in the array"},
        // 2^30 × 4 is 0 in 32 bits.
        {"wrapping product", true, true, 0x40000000, some, 4,
         "Write Array Error : Attempt to write too many entries in the array"},
        // 2^28 doubles are 2 GiB, past the 32-bit lengths.
        {"too many bytes", true, true, 0x10000000, some, 1, "Write Array Error : Array data too large for the file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto out = WriteOnStream(
            true, Frame::kFile,
            [&](FbxFieldFile& f) {
                f.SetFbx7Features(c.features);
                f.FieldWriteBegin("A");
                if (!c.openField) f.FieldWriteEnd();
                f.FieldWriteArrayDouble(c.count, c.data, c.perElement);
                if (c.openField) f.FieldWriteEnd();
            },
            true);
        // Every row shares this code, so the message is what tells which check refused the array.
        // The row of 2^28 doubles, for instance, must get past the check on the number of entries
        // and fail on the byte length.
        EXPECT_EQ(out.status.GetCode(), FbxStatus::InvalidParameter);
        EXPECT_STREQ(out.status.GetErrorString(), c.message);
        const FbxBinaryFile file = testing::ReadBinary(out.bytes);
        ASSERT_EQ(file.sections.size(), 1u);
        const testing::FbxBinaryRecord* field = file.sections[0].Find("A");
        ASSERT_NE(field, nullptr);
        // The refused array leaves no partial value behind: the record can still be read and holds
        // nothing.
        EXPECT_TRUE(field->values.empty());
    }

    // An empty array needs no data.
    const auto out = WriteField([](FbxFieldFile& f) { f.FieldWriteArrayDouble(0, nullptr); }, true, 0);
    EXPECT_FALSE(out.status.Error());
    const FbxBinaryValue value = ArrayOf(out);
    EXPECT_EQ(value.type, 'd');
    EXPECT_EQ(value.arrayCount, 0u);
    // Deflating is on here with a threshold of 0, yet an empty array is written raw.
    EXPECT_EQ(value.arrayEncoding, 0u);
    EXPECT_TRUE(value.bytes.empty());
}

// Two arrays in one field are joined by a comma after the first one's closing brace, and their
// inner lines sit one tab deeper than the field. Floats print with fewer digits than doubles, so
// 0.1f shows as 0.1 without its rounding error.
TEST(FbxFieldFileArrays, AsciiValueLists) {
    const int32_t ints[3] = {1, 2, 3};
    const float floats[2] = {0.1f, -2.5f};
    const double doubles[2] = {0.1, 1e20};
    const auto out = WriteOnStream(
        false, Frame::kBare,
        [&](FbxFieldFile& f) {
            f.FieldWriteBegin("Geo");
            f.FieldWriteBlockBegin();
            f.FieldWriteBegin("V");
            f.FieldWriteArrayInt(3, ints);
            f.FieldWriteArrayFloat(2, floats);
            f.FieldWriteEnd();
            f.FieldWriteBegin("E");
            // With no values, the header, the "a: " line and the closing brace are still written.
            f.FieldWriteArrayDouble(0, nullptr);
            // One element of two values: the header counts values, so it reads *2.
            f.FieldWriteArrayDouble(1, doubles, 2);
            f.FieldWriteEnd();
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        },
        true);
    ASSERT_FALSE(out.status.Error()) << out.status.GetErrorString();
    EXPECT_EQ(out.Text(),
              "Geo:  {\n"
              "\tV: *3 {\n\t\ta: 1,2,3\n\t} ,*2 {\n\t\ta: 0.1,-2.5\n\t} \n"
              "\tE: *0 {\n\t\ta: \n\t} ,*2 {\n\t\ta: 0.1,1e+20\n\t} \n"
              "}\n");
}

TEST(FbxFieldFileArrays, AsciiListsBreakAfterColumn2048) {
    std::vector<int32_t> values(1000, 1000000);  // 8 counted characters each
    const auto out = WriteOnStream(
        false, Frame::kBare,
        [&](FbxFieldFile& f) {
            f.FieldWriteBegin("A");
            f.FieldWriteArrayInt(1000, values.data());
            f.FieldWriteEnd();
        },
        true);
    const std::string text = out.Text();
    // Line 1: "A: *1000 {"; line 2 starts with the tab and "a: ".
    std::vector<std::string> lines;
    // Splits at line feeds. `next` is set at the top of the body before the loop step uses it, and
    // a line feed at the very end adds no empty last line.
    for (size_t at = 0, next; at < text.size(); at = next + 1) {
        next = text.find('\n', at);
        if (next == std::string::npos) next = text.size();
        lines.push_back(text.substr(at, next - at));
    }
    // The column starts at 4 ("A: " at depth 0) and counts the header with its
    // line feed (8) and "a: " (3): the first line breaks after element 255
    // (column 15 + 255 × 8 = 2055), the next ones after 257 elements each.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "A: *1000 {");
    EXPECT_EQ(lines[1].compare(0, 4, "\ta: "), 0);
    // The comma stays at the end of the line before the break, so all 255 elements count 8
    // characters; the 4 are the tab and "a: ".
    EXPECT_EQ(lines[1].size(), 4 + 255 * 8u);
    // The column restarts at 0 after a break. 256 elements reach exactly 2048, which is not past
    // the limit, so a 257th goes on the line.
    EXPECT_EQ(lines[2].size(), 257 * 8u);
    EXPECT_EQ(lines[3].size(), 257 * 8u);
    // 1000 - 255 - 2 × 257 leaves 231 elements, and the very last one has no comma.
    EXPECT_EQ(lines[4].size(), 231 * 8 - 1u);
    EXPECT_EQ(lines.back(), "} ");
}

// A binary FBX 7 file on `stream` whose one section holds the records
// `records` writes; every failure lands in `status`.
void SaveSection(testing::FailingStream& stream, FbxStatus& status, bool compress,
                 const std::function<void(FbxFieldFile&)>& records) {
    FbxFieldFile file(&status);
    file.SetFbx7Features(true);
    file.SetCompressArrays(compress);
    // Has to succeed even on a stream that refuses its first write. A failed assertion leaves only
    // this function, not the test that called it.
    ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, false));
    (void)file.WriteHeader();
    (void)file.WriteWholeHeaderExtension(nullptr);
    (void)file.ProjectCreateSection();
    // Runs even when an earlier step failed, as the results above are dropped. The writer must
    // therefore take these calls in a failed state too.
    records(file);
    (void)file.ProjectClose();
}

// Every write of a save refused in turn, on one worker and on eight: a
// refused write inside an array's bytes cuts the array there, and the
// record stays well-formed, its length what reached the stream (a prefix of
// the array's whole bytes); a deflated array's failure carries its own
// message. A refusal elsewhere fails the save. No worker outlives a save.
TEST(FbxFieldFileArrays, RefusedWritesInsideAnArrayLeaveWellFormedRecords) {
    // Counted before the first save, so that a worker still running after a later save shows as a
    // difference.
    const int threads = testing::KitThreadCount();
    std::mt19937_64 random(7);
    // x, y and z of 4-double elements, hardly compressible: many writes of
    // deflated bytes, and raw values the writer or the workers gather, more
    // than the workers' copied pieces one write takes (eight of 256 KiB on
    // eight workers).
    std::vector<double> padded(4 * 90000);
    for (double& v : padded) v = static_cast<double>(random()) / 3.0;
    // 90000 elements of three stored doubles are 2,160,000 bytes, just over the 2,097,152 of eight
    // 256 KiB pieces, so one write can't take them all. A smaller array would lose that case.
    const int elements = static_cast<int>(padded.size() / 4);
    for (int workers : {1, 8}) {
        for (bool compress : {true, false}) {
            SCOPED_TRACE(std::string(compress ? "deflated" : "raw") + " on " + std::to_string(workers) + " workers");
            FbxSetArrayCompressWorkers(workers);
            auto save = [&](testing::FailingStream& stream, FbxStatus& status) {
                SaveSection(stream, status, compress, [&](FbxFieldFile& file) {
                    file.FieldWriteBegin("A");
                    file.FieldWriteArrayDouble(elements, padded.data(), 3, 32);
                    file.FieldWriteEnd();
                });
            };
            // The undisturbed save gives both the number of writes to refuse in turn and the full
            // array bytes to compare with. It is made anew for each worker count and mode, because
            // both can change with them.
            testing::FailingStream clean;
            FbxStatus cleanStatus;
            save(clean, cleanStatus);
            ASSERT_FALSE(cleanStatus.Error());
            const testing::FbxBinaryFile whole = testing::ReadBinary(clean.Bytes());
            ASSERT_FALSE(whole.sections.empty());
            ASSERT_NE(whole.sections[0].Find("A"), nullptr);
            const std::vector<uint8_t> all = whole.sections[0].Find("A")->values.at(0).bytes;
            int cuts = 0;
            for (long k = 1; k <= clean.Writes(); ++k) {
                SCOPED_TRACE(k);
                testing::FailingStream stream(k);
                FbxStatus status;
                save(stream, status);
                // Shows that the save got as far as its write number k; otherwise the checks below
                // would judge an undisturbed file.
                ASSERT_TRUE(stream.Injected());
                EXPECT_TRUE(status.Error());
                EXPECT_EQ(testing::KitThreadCount(), threads);
                FbxBinaryFile read;
                std::string error;
                if (!testing::ReadFbxBinary(stream.Bytes(), read, error)) continue;  // bytes lost outside the array
                const testing::FbxBinaryRecord* field = read.sections[0].Find("A");
                ASSERT_NE(field, nullptr);
                ASSERT_EQ(field->values.size(), 1u);
                const std::vector<uint8_t>& bytes = field->values[0].bytes;
                EXPECT_EQ(field->values[0].arrayEncoding, compress ? 1u : 0u);
                // Must come before the comparison, which walks `all` for the length of `bytes` and
                // would run past its end if that were longer.
                ASSERT_LE(bytes.size(), all.size());
                EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), all.begin()));
                // The array is whole, so the refused write lay elsewhere and the error already
                // checked is all that is expected.
                if (bytes.size() == all.size()) continue;
                ++cuts;
                EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
                EXPECT_STREQ(status.GetErrorString(),
                             compress ? "Error writing compressed array data" : "Unknown error");
            }
            // Refusals outside the array skip the checks on a cut one. Without this count, the
            // loop could pass without ever having seen an array cut short.
            EXPECT_GE(cuts, 2);
        }
    }
    FbxSetArrayCompressWorkers(0);
}

// Small raw arrays, packed and gathered from strided values, go to the
// stream with the record bytes around them in a few large writes rather than
// a write of their own each, on one worker and on eight; their records read
// back whole. A refused write among them fails the save.
TEST(FbxFieldFileArrays, SmallRawArraysReachTheStreamInFewWrites) {
    const int threads = testing::KitThreadCount();
    constexpr int kRecords = 24;
    constexpr int kElements = 4096;  // 32 KiB packed and 96 KiB strided a record: about 3 MiB in all
    std::vector<double> packed(kElements), padded(4 * kElements);
    for (int i = 0; i < kElements; ++i) packed[i] = i * 0.5;
    for (size_t i = 0; i < padded.size(); ++i) padded[i] = static_cast<double>(i) / 7.0;
    // The expected bytes of the strided array: the first three doubles of each group of four, the
    // fourth left out.
    std::vector<uint8_t> strided;
    for (int e = 0; e < kElements; ++e)
        strided.insert(strided.end(), reinterpret_cast<const uint8_t*>(&padded[4 * e]),
                       reinterpret_cast<const uint8_t*>(&padded[4 * e + 3]));
    for (int workers : {1, 8}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        FbxSetArrayCompressWorkers(workers);
        auto save = [&](testing::FailingStream& stream, FbxStatus& status, int records) {
            SaveSection(stream, status, false, [&](FbxFieldFile& file) {
                for (int r = 0; r < records; ++r) {
                    file.FieldWriteBegin("R");
                    file.FieldWriteArrayDouble(kElements, packed.data());
                    file.FieldWriteArrayDouble(kElements, padded.data(), 3, 32);
                    file.FieldWriteEnd();
                }
            });
        };
        // The save without records measures the writes that the header, the section and the
        // closing cost. Taking them off leaves those the records add.
        testing::FailingStream bare, clean;
        FbxStatus bareStatus, cleanStatus;
        save(bare, bareStatus, 0);
        save(clean, cleanStatus, kRecords);
        ASSERT_FALSE(cleanStatus.Error()) << cleanStatus.GetErrorString();
        // The records add a write for each megabyte and one for the length
        // of the record it ends in; a write or two for each array would be
        // 48 at least.
        EXPECT_LE(clean.Writes() - bare.Writes(), 8);
        FbxBinaryFile read;
        std::string error;
        ASSERT_TRUE(testing::ReadFbxBinary(clean.Bytes(), read, error)) << error;
        ASSERT_FALSE(read.sections.empty());
        int records = 0;
        for (const testing::FbxBinaryRecord& record : read.sections[0].records) {
            // The section may hold records other than the ones written here; the count after the
            // loop makes sure that none of the 24 was passed over.
            if (record.name != "R") continue;
            ++records;
            ASSERT_EQ(record.values.size(), 2u);
            EXPECT_EQ(record.values[0].arrayEncoding, 0u);
            EXPECT_EQ(record.values[0].bytes, BytesOf(packed));
            EXPECT_EQ(record.values[1].bytes, strided);
        }
        EXPECT_EQ(records, kRecords);
        // Goes through all the writes of the save, those outside the records included, so each of
        // them has to report its refusal.
        for (long k = 1; k <= clean.Writes(); ++k) {
            SCOPED_TRACE(k);
            testing::FailingStream stream(k);
            FbxStatus status;
            save(stream, status, kRecords);
            EXPECT_TRUE(stream.Injected());
            EXPECT_TRUE(status.Error());
            EXPECT_EQ(testing::KitThreadCount(), threads);
        }
    }
    FbxSetArrayCompressWorkers(0);
}

// Fails the first allocation of a save, then the second, and so on, with one worker and with
// eight. Each save must end with an error or with a complete file, and leave no memory or thread
// behind.
TEST(FbxFieldFileArrays, FailedAllocationsEndCleanly) {
    const int threads = testing::KitThreadCount();
    std::vector<double> values(4096);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 13);
    for (int workers : {1, 8}) {
        FbxSetArrayCompressWorkers(workers);
        // Has no upper bound: it ends at the first n that the save finishes without reaching,
        // where the result must be free of errors and intact.
        for (long n = 1;; ++n) {
            SCOPED_TRACE("workers " + std::to_string(workers) + " allocation " + std::to_string(n));
            // Kept outside the inner block because `out` has to be destroyed before the live
            // allocations are counted; its own bytes would otherwise show as a leak.
            bool injected = false, failed = false, intact = false;
            int code = FbxStatus::Success;
            testing::CountingAllocator allocator;
            allocator.FailAt(n);
            {
                const testing::WrittenFile out =
                    WriteField([&](FbxFieldFile& f) { f.FieldWriteArrayDouble(4096, values.data()); }, true);
                // Read before the file is parsed and inflated below, which needs memory of its
                // own, so that it speaks for the save alone.
                injected = allocator.Injected();
                failed = out.status.Error();
                code = out.status.GetCode();
                // Stays false after a failed save, whose file need not hold a readable array.
                if (!failed) intact = Inflate(ArrayOf(out).bytes, values.size() * 8) == BytesOf(values);
            }
            EXPECT_EQ(allocator.Live(), 0);
            EXPECT_EQ(testing::KitThreadCount(), threads);
            if (!injected) {
                EXPECT_FALSE(failed);
                EXPECT_TRUE(intact);
                break;
            }
            if (failed) {
                // Memory that ran out, deflating included, is reported as such.
                EXPECT_EQ(code, FbxStatus::InsufficientMemory);
            } else {
                // Only the workers' memory may be missing: the writer then
                // does the work alone.
                EXPECT_GT(workers, 1);
                EXPECT_TRUE(intact);
            }
        }
    }
    FbxSetArrayCompressWorkers(0);
}

// The compressor alone, on a sink that takes only part of its output.
class ShortSink : public FbxCompressSink {
public:
    // The capacity is for all writes together, not for each one.
    explicit ShortSink(int64_t capacity) : mCapacity(capacity) {}
    int64_t Write(const void* bytes, int64_t length) override {
        // Takes the smaller of `length` and the room left. With 90000 of 100000 bytes held, a
        // write of 20000 stores 10000 and returns 10000; once full, the sink returns 0. The short
        // count is how the compressor learns of the failure.
        const int64_t n = length < mCapacity - static_cast<int64_t>(mBytes.size())
                              ? length
                              : mCapacity - static_cast<int64_t>(mBytes.size());
        mBytes.insert(mBytes.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
        return n;
    }
    std::vector<uint8_t> mBytes;

private:
    int64_t mCapacity;
};

TEST(FbxArrayCompressor, NegatedTotalTellsWhatReachedTheSink) {
    std::mt19937 random(3);
    std::vector<uint8_t> data(300000);
    // Random bytes hardly shrink, so the 300000 deflate to far more than the first sink's 100000
    // and the sink is sure to run out.
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    ShortSink sink(100000);
    FbxArrayCompressor compressor;
    ASSERT_TRUE(compressor.SetLevel(1));
    const int64_t result = compressor.CompressArray(sink, data.data(), static_cast<int32_t>(data.size()), 1, 0, 1);
    EXPECT_EQ(result, -static_cast<int64_t>(sink.mBytes.size()));
    // Zero has no negative, so a sink that took nothing would make the negated total look like an
    // empty success; this makes sure that the sign really was tested.
    EXPECT_GT(sink.mBytes.size(), 0u);

    // Far more room than the data needs, so the total comes back positive and the stream inflates
    // to the full input.
    ShortSink whole(1 << 30);
    FbxArrayCompressor second;
    const int64_t total = second.CompressArray(whole, data.data(), static_cast<int32_t>(data.size()), 1, 0, 1);
    EXPECT_EQ(total, static_cast<int64_t>(whole.mBytes.size()));
    EXPECT_EQ(Inflate(whole.mBytes, data.size()), data);
    // No level was set on this compressor, so the default must still be in place after a run.
    EXPECT_EQ(second.GetLevel(), FbxArrayCompressor::kDefaultLevel);
}

}  // namespace
}  // namespace orvan
