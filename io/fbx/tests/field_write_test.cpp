#include "io/fbx/field_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/fbx_time.h"
#include "io/fbx/array_compressor.h"
#include "io/fbx/array_source.h"
#include "io/fbx/array_workspace.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/status.h"
#include "testing/comma_locale.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "testing/thread_count.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;
using testing::Frame;
using testing::WriteOnStream;

// The records of a bare binary body, each completed by its successor or by
// the top-level null record that the section registration adds.
std::vector<FbxBinaryRecord> BinaryBody(const testing::FieldBody& body) {
    const testing::WrittenFile written = WriteOnStream(true, Frame::kFile, body);
    EXPECT_FALSE(written.status.Error()) << written.status.GetErrorString();
    const testing::FbxBinaryFile file = testing::ReadBinary(written.bytes);
    if (file.sections.empty()) return {};
    // Skip the header extension and the three identity fields.
    return std::vector<FbxBinaryRecord>(file.sections[0].records.begin() + 4, file.sections[0].records.end());
}

std::string Bytes(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    return std::string(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

TEST(FbxFieldWrite, BinaryRecordBytes) {
    testing::ScopedFixedClock clock;
    const testing::WrittenFile written = WriteOnStream(true, Frame::kFile, [](FbxFieldFile& f) {
        f.FieldWriteNamedInt("Version", 1000);
        f.FieldWriteNamedString("Name", "Model::Cube");
        f.FieldWriteNamedString("Deep", "a::b::c");
    });
    const testing::FbxBinaryFile file = testing::ReadBinary(written.bytes);
    ASSERT_EQ(file.sections.size(), 1u);
    const FbxBinaryRecord* version = file.sections[0].Find("Version");
    ASSERT_NE(version, nullptr);
    const uint32_t s = version->start;
    EXPECT_EQ(version->end, s + 25);
    const std::string expected = std::string{static_cast<char>(s + 25), static_cast<char>((s + 25) >> 8), 0, 0} +
                                 std::string("\x01\0\0\0\x05\0\0\0\x07", 9) + "VersionI" +
                                 std::string("\xe8\x03\0\0", 4);
    EXPECT_EQ(Bytes(written.bytes, s, 25), expected);

    // "Class::name" is stored as name, 00 01, Class; only the first "::" splits.
    const FbxBinaryRecord* name = file.sections[0].Find("Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Bytes(written.bytes, name->start + 17, 16), std::string("S\x0b\0\0\0Cube\0\x01Model", 16));
    const FbxBinaryRecord* deep = file.sections[0].Find("Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(std::string(deep->values[0].bytes.begin(), deep->values[0].bytes.end()), std::string("b::c\0\x01" "a", 7));
    EXPECT_EQ(deep->values[0].Text(), "a::b::c");

    // Strings on both sides of the size written in one go are stored alike.
    for (const size_t length : {size_t{251}, size_t{252}}) {
        SCOPED_TRACE(length);
        const std::string text = "Class::" + std::string(length - 7, 'n');
        const testing::WrittenFile one =
            WriteOnStream(true, Frame::kFile, [&text](FbxFieldFile& f) { f.FieldWriteNamedString("Long", text.c_str()); });
        const testing::FbxBinaryFile read = testing::ReadBinary(one.bytes);
        ASSERT_EQ(read.sections.size(), 1u);
        const FbxBinaryRecord* record = read.sections[0].Find("Long");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->end, record->start + 13 + 4 + 5 + length);
        const std::string head{'S', static_cast<char>(length), 0, 0, 0};
        EXPECT_EQ(Bytes(one.bytes, record->start + 17, 5), head);
        EXPECT_EQ(Bytes(one.bytes, record->start + 22, length),
                  std::string(length - 7, 'n') + std::string("\0\x01", 2) + "Class");
    }
}

TEST(FbxFieldWrite, TheThreeNamedStringEntriesWriteTheSameBytes) {
    testing::ScopedFixedClock clock;
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        const auto with = [binary](void (FbxFieldFile::*entry)(const char*, const char*)) {
            return WriteOnStream(binary, Frame::kFile, [entry](FbxFieldFile& f) { (f.*entry)("Name", "Model::Cube"); })
                .bytes;
        };
        const std::vector<uint8_t> plain = with(&FbxFieldFile::FieldWriteNamedString);
        EXPECT_EQ(with(&FbxFieldFile::FieldWriteNamedStringTwin), plain);
        EXPECT_EQ(with(&FbxFieldFile::FieldWriteNamedStringTriplet), plain);
    }
}

TEST(FbxFieldWrite, BinaryBlocksAndQuotedNames) {
    testing::ScopedFixedClock clock;
    const std::vector<FbxBinaryRecord> body = BinaryBody([](FbxFieldFile& f) {
        f.FieldWriteBegin("Owner");
        f.FieldWriteBlockBegin();
        f.FieldWriteNamedInt("A", 1);
        f.FieldWriteNamedInt("B", 2);
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
        f.FieldWriteBegin("Empty");
        f.FieldWriteBlockBegin();
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
        f.FieldWriteNamedInt("\"Abcd\"", 3);
        f.FieldWriteNamedInt("\"", 4);
        f.FieldWriteNamedInt("\"abc", 5);
        f.FieldWriteNamedInt("abc\"", 6);
    });
    ASSERT_EQ(body.size(), 6u);
    const FbxBinaryRecord& owner = body[0];
    ASSERT_EQ(owner.children.size(), 2u);
    EXPECT_EQ(owner.children[0].end, owner.children[1].start);
    // The owner ends just past the 13-byte null record after its last child.
    EXPECT_EQ(owner.end, owner.children[1].end + 13);
    EXPECT_TRUE(body[1].hasBlock);
    EXPECT_TRUE(body[1].children.empty());
    EXPECT_EQ(body[1].end, body[1].start + 13 + 5 + 13);
    EXPECT_EQ(body[2].name, "Abcd");
    EXPECT_EQ(body[3].name, "");
    EXPECT_EQ(body[4].name, "abc");
    EXPECT_EQ(body[5].name, "abc\"");
}

TEST(FbxFieldWrite, AsciiTexts) {
    const struct {
        const char* what;
        testing::FieldBody body;
        const char* text;
    } kCases[] = {
        {"numbers", [](FbxFieldFile& f) {
             f.FieldWriteBegin("N");
             f.FieldWriteByte(-5);
             f.FieldWriteUByte(250);
             f.FieldWriteShort(-300);
             f.FieldWriteUShort(65000);
             f.FieldWriteInt(-7);
             f.FieldWriteUInt(4000000000u);
             f.FieldWriteLongLong(-9000000000LL);
             f.FieldWriteULongLong(18000000000000000000ULL);
             f.FieldWriteBool(true);
             f.FieldWriteEnd();
         }, "N: -5,250,-300,65000,-7,4000000000,-9000000000,18000000000000000000,1\n"},
        {"floats and doubles", [](FbxFieldFile& f) {
             f.FieldWriteBegin("F");
             f.FieldWriteFloat(2.0f);
             f.FieldWriteFloat(0.5f);
             f.FieldWriteFloat(-0.0f);
             f.FieldWriteDouble(0.1);
             f.FieldWriteDouble(1e300);
             f.FieldWriteEnd();
         }, "F: 2,0.5,-0,0.1,1e+300\n"},
        {"strings", [](FbxFieldFile& f) {
             f.FieldWriteBegin("S");
             f.FieldWriteString("a\"b\nc\rd%s");
             f.FieldWriteString("Model::x");
             f.FieldWriteInt(1);
             f.FieldWriteEnd();
         }, "S: \"a&quot;b&lf;c&cr;d%s\", \"Model::x\",1\n"},
        {"number before string", [](FbxFieldFile& f) {
             f.FieldWriteBegin("P");
             f.FieldWriteInt(1);
             f.FieldWriteString("x");
             f.FieldWriteEnd();
         }, "P: 1, \"x\"\n"},
        {"characters", [](FbxFieldFile& f) {
             f.FieldWriteBegin("C");
             f.FieldWriteChar('a');
             f.FieldWriteChar('"');
             f.FieldWriteEnd();
         }, "C: a,&quot;\n"},
        {"names", [](FbxFieldFile& f) {
             f.FieldWriteNamedInt("a b", 1);
             f.FieldWriteNamedInt("x:y", 2);
             f.FieldWriteNamedInt("\"open", 3);
             f.FieldWriteNamedInt("close\"", 4);
             f.FieldWriteNamedInt("\"both\"", 5);
             f.FieldWriteNamedInt("100%", 6);
         }, "\"a b\": 1\n\"x:y\": 2\n\"open\": 3\n\"close\": 4\n\"both\": 5\n100%: 6\n"},
        {"blocks and comments", [](FbxFieldFile& f) {
             f.WriteComment("");
             f.FieldWriteObjectBegin("Owner", "Model::Box", "Mesh");
             f.WriteComment(" inside");
             f.FieldWriteBegin("Inner");
             f.FieldWriteBlockBegin();
             f.FieldWriteNamedDouble("Deep", 1.5);
             f.FieldWriteBlockEnd();
             f.FieldWriteEnd();
             f.FieldWriteObjectEnd();
             f.FieldWriteBegin("Bare");
             f.FieldWriteBlockBegin();
             f.FieldWriteBlockEnd();
             f.FieldWriteEnd();
         }, "\nOwner: \"Model::Box\" {\n\tType: \"Mesh\"\n\t; inside\n\tInner:  {\n\t\tDeep: 1.5\n\t}\n}\nBare:  {\n}\n"},
        {"a comment stays on its line", [](FbxFieldFile& f) {
             f.WriteComment("Model::two\nlines, \"quoted\"\r");
         }, ";Model::two&lf;lines, &quot;quoted&quot;&cr;\n"},
        {"times outside a section are seconds", [](FbxFieldFile& f) {
             f.FieldWriteNamedTimeSpan("T", FbxTime(FbxTime::kTicksPerSecond), FbxTime(FbxTime::kTicksPerSecond / 2));
         }, "T: 1,0.5\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const testing::WrittenFile written = WriteOnStream(false, Frame::kBare, c.body);
        EXPECT_FALSE(written.status.Error()) << written.status.GetErrorString();
        EXPECT_EQ(written.Text(), c.text);
    }
}

TEST(FbxFieldWrite, AsciiLinesWrapPastTheLineWidth) {
    const testing::FieldBody twelveValues = [](FbxFieldFile& f) {
        f.FieldWriteBegin("W");
        for (int i = 0; i < 12; ++i) f.FieldWriteInt(1234567890);
        f.FieldWriteEnd();
    };
    // The column starts at depth² + 4 = 4; each value adds its text and
    // comma, and the 11th passes column 120.
    std::string wrapped = "W: 1234567890";
    for (int i = 1; i < 11; ++i) wrapped += ",1234567890";
    wrapped += "\n    ,1234567890\n";
    EXPECT_EQ(WriteOnStream(false, Frame::kBare, twelveValues).Text(), wrapped);

    std::string wide = "W: 1234567890";
    for (int i = 1; i < 12; ++i) wide += ",1234567890";
    EXPECT_EQ(WriteOnStream(false, Frame::kBare, twelveValues, true).Text(), wide + "\n");

    // Inside three blocks the column starts at 3² + 4 = 13 (a square, not a
    // multiple), and the line breaks after the 10th value.
    const std::string nested = WriteOnStream(false, Frame::kBare, [](FbxFieldFile& f) {
                                   for (int depth = 0; depth < 3; ++depth) {
                                       f.FieldWriteBegin("B");
                                       f.FieldWriteBlockBegin();
                                   }
                                   f.FieldWriteBegin("W");
                                   for (int i = 0; i < 12; ++i) f.FieldWriteInt(1234567890);
                                   f.FieldWriteEnd();
                                   for (int depth = 0; depth < 3; ++depth) {
                                       f.FieldWriteBlockEnd();
                                       f.FieldWriteEnd();
                                   }
                               }).Text();
    std::string deep = "\t\t\tW: 1234567890";
    for (int i = 1; i < 10; ++i) deep += ",1234567890";
    deep += "\n" + std::string(13, ' ') + ",1234567890,1234567890\n";
    EXPECT_NE(nested.find(deep), std::string::npos) << nested;
}

// Four-component vectors whose x, y, z are written as strided runs, and ints
// of both signs: `count` of each, of many lengths of text.
struct Vector {
    double x, y, z, w;
};
void MakeValueRuns(int count, std::vector<Vector>& vectors, std::vector<int32_t>& ints) {
    for (int i = 0; i < count; ++i) {
        vectors.push_back(Vector{i * 0.1, -1.0 / (i + 1), i * 1e20, 99.0});
        ints.push_back(i % 7 == 0 ? -i : i * 131);
    }
}

// The value runs of the older files: the bytes of the single writes, value
// for value, in both forms, across line breaks and from strided elements
// (x, y, z of four-component vectors), and the same refusal outside a field.
TEST(FbxFieldWrite, ValueRunsWriteWhatSingleValuesWrite) {
    std::vector<Vector> vectors;
    std::vector<int32_t> ints;
    MakeValueRuns(4000, vectors, ints);
    const int count = static_cast<int>(vectors.size());
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        const testing::WrittenFile single = WriteOnStream(binary, Frame::kBare, [&](FbxFieldFile& f) {
            f.FieldWriteBegin("Vertices");
            for (const Vector& v : vectors) f.FieldWriteDoubleN(&v.x, 3);
            f.FieldWriteEnd();
            f.FieldWriteBegin("PolygonVertexIndex");
            for (int32_t i : ints) f.FieldWriteInt(i);
            f.FieldWriteEnd();
        });
        const testing::WrittenFile runs = WriteOnStream(binary, Frame::kBare, [&](FbxFieldFile& f) {
            f.FieldWriteBegin("Vertices");
            f.FieldWriteDoubleValues(count, &vectors[0].x, 3, static_cast<int>(sizeof(Vector)));
            f.FieldWriteEnd();
            f.FieldWriteBegin("PolygonVertexIndex");
            f.FieldWriteIntValues(count / 2, ints.data());
            f.FieldWriteIntValues(count - count / 2, ints.data() + count / 2);
            f.FieldWriteEnd();
        });
        EXPECT_FALSE(single.status.Error());
        EXPECT_FALSE(runs.status.Error());
        EXPECT_GT(single.bytes.size(), 100000u);
        EXPECT_EQ(testing::HexDiff(single.bytes, runs.bytes), "");
        // Made on demand from sources: here, and on workers in pieces.
        for (const int workers : {0, 3}) {
            SCOPED_TRACE(workers);
            FbxSetArrayCompressWorkers(workers);
            const testing::WrittenFile sourced = WriteOnStream(binary, Frame::kBare, [&](FbxFieldFile& f) {
                const FbxStridedArraySource xyz(&vectors[0].x, 3, sizeof(Vector), sizeof(double));
                f.FieldWriteBegin("Vertices");
                f.FieldWriteDoubleValues(int64_t{count} * 3, xyz);
                f.FieldWriteEnd();
                const FbxStridedArraySource indices(ints.data(), 1, 0, sizeof(int32_t));
                f.FieldWriteBegin("PolygonVertexIndex");
                f.FieldWriteIntValues(int64_t{count}, indices);
                f.FieldWriteEnd();
            });
            FbxSetArrayCompressWorkers(0);
            EXPECT_FALSE(sourced.status.Error());
            EXPECT_EQ(testing::HexDiff(single.bytes, sourced.bytes), "");
        }
    }
    const testing::WrittenFile outside = WriteOnStream(false, Frame::kBare, [&](FbxFieldFile& f) {
        f.FieldWriteDoubleValues(2, &vectors[0].x);
    });
    EXPECT_STREQ(outside.status.GetErrorString(), "Write field error : Field not opened");
}

// A body written through the ordered stream (which the file puts in front of
// its stream when the main section opens, in both forms) on a stream that
// refuses its `failAt`-th write (0: none); `writes` takes the stream's count.
testing::WrittenFile WriteOrdered(bool binary, bool fbx7Features, long failAt, const testing::FieldBody& body,
                                  long* writes = nullptr) {
    testing::WrittenFile out;
    testing::FailingStream stream(failAt);
    {
        FbxFieldFile file(&out.status);
        file.SetFbx7Features(fbx7Features);
        file.SetCompressArrays(false);
        out.created = file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, binary, false);
        // The ASCII header's comments are left out: they are written before
        // the ordered stream is there.
        if (out.created && (!binary || file.WriteHeader()) && file.BeginEncryptedContent()) body(file);
        file.ProjectCloseSection();
        (void)file.ProjectClose();  // its failures land in the status
    }
    out.bytes = stream.Bytes();
    if (writes) *writes = stream.Writes();
    return out;
}

// Long value runs go to the workers as jobs of the ordered stream, queued
// behind each other and behind arrays, while the writer goes on: their bytes
// are those of the single writes on one worker, value for value, on every
// worker count. The lists are cut into pieces of thousands of values, so
// ASCII lines run across the pieces; a list goes on from the column the one
// before it in its field ends at, and what follows a list (a short run, a
// single value, raw data, a string) starts where the list ends.
TEST(FbxFieldWrite, QueuedValueRunsWriteTheSingleWorkerBytes) {
    testing::ScopedFixedClock clock;
    std::vector<Vector> vectors;
    std::vector<int32_t> ints;
    MakeValueRuns(60000, vectors, ints);
    const FbxStridedArraySource xyz(&vectors[0].x, 3, sizeof(Vector), sizeof(double));
    const FbxStridedArraySource ys(&vectors[0].y, 1, sizeof(Vector), sizeof(double));
    // Values one by one (`runs` false) or as runs.
    const auto doubles = [&](FbxFieldFile& f, bool runs, const FbxArraySource& source, int64_t count) {
        if (runs) return f.FieldWriteDoubleValues(count, source);
        for (int64_t i = 0; i < count; ++i) {
            double value;
            source.Fill(i, 1, &value);
            f.FieldWriteDouble(value);
        }
    };
    const auto integers = [&](FbxFieldFile& f, bool runs, int from, int count) {
        if (runs) return f.FieldWriteIntValues(count, ints.data() + from);
        for (int i = from; i < from + count; ++i) f.FieldWriteInt(ints[i]);
    };
    const auto body = [&](bool runs, bool fbx7Features) {
        return [&, runs, fbx7Features](FbxFieldFile& f) {
            // Three blocks deep: the continuation lines start 13 spaces in.
            for (int depth = 0; depth < 3; ++depth) {
                f.FieldWriteBegin("B");
                f.FieldWriteBlockBegin();
            }
            f.FieldWriteBegin("P");
            doubles(f, runs, xyz, 3 * 20000);
            integers(f, runs, 0, 60000);
            integers(f, runs, 0, 100);
            f.FieldWriteInt(7);
            f.FieldWriteEnd();
            for (int depth = 0; depth < 3; ++depth) {
                f.FieldWriteBlockEnd();
                f.FieldWriteEnd();
            }
            if (fbx7Features) {
                f.FieldWriteBegin("A");
                f.FieldWriteArrayDouble(20000, xyz, 3);
                f.FieldWriteEnd();
            }
            f.FieldWriteBegin("Q");
            f.FieldWriteInt(1);
            doubles(f, runs, ys, 30000);
            f.FieldWriteEnd();
            f.FieldWriteBegin("R");
            integers(f, runs, 1000, 5000);
            f.FieldWriteRaw("raw bytes", 9);
            for (int i = 0; i < 30; ++i) f.FieldWriteInt(1234567890);
            integers(f, runs, 0, 30000);
            f.FieldWriteString("end");
            f.FieldWriteEnd();
        };
    };
    const int threads = testing::KitThreadCount();
    for (const bool fbx7Features : {false, true}) {
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(std::string(binary ? "binary" : "ascii") + (fbx7Features ? " with arrays" : ""));
            FbxSetArrayCompressWorkers(1);
            const testing::WrittenFile single = WriteOrdered(binary, fbx7Features, 0, body(false, fbx7Features));
            ASSERT_FALSE(single.status.Error()) << single.status.GetErrorString();
            ASSERT_GT(single.bytes.size(), 1000000u);
            for (const int workers : {2, 3, 8}) {
                SCOPED_TRACE(workers);
                FbxSetArrayCompressWorkers(workers);
                const testing::WrittenFile runs = WriteOrdered(binary, fbx7Features, 0, body(true, fbx7Features));
                EXPECT_FALSE(runs.status.Error()) << runs.status.GetErrorString();
                EXPECT_EQ(testing::HexDiff(single.bytes, runs.bytes), "");
            }
            if (fbx7Features) continue;
            // Every write refused in turn, on eight workers: the save fails,
            // no worker outlives it, and the ASCII bytes (never patched)
            // are the good file's up to where the output stopped.
            FbxSetArrayCompressWorkers(8);
            long writes = 0;
            const testing::WrittenFile good = WriteOrdered(binary, false, 0, body(true, false), &writes);
            EXPECT_GE(writes, 3);
            for (long k = 1; k <= writes; ++k) {
                SCOPED_TRACE(k);
                const testing::WrittenFile failed = WriteOrdered(binary, false, k, body(true, false));
                EXPECT_TRUE(failed.status.Error());
                EXPECT_EQ(failed.status.GetCode(), FbxStatus::UnknownError);
                EXPECT_EQ(testing::KitThreadCount(), threads);
                ASSERT_LT(failed.bytes.size(), good.bytes.size());
                if (!binary) {
                    EXPECT_TRUE(std::equal(failed.bytes.begin(), failed.bytes.end(), good.bytes.begin()));
                }
            }
        }
    }
    FbxSetArrayCompressWorkers(0);
}

// A binary list's values with their type codes (9 bytes for a double) do
// not divide a piece, yet the workers' pieces still reach the stream four
// to a write, as an array's do: a list of eight pieces takes one write more
// than a list of four, not four. (A list of a piece or two goes out with the
// bytes around it.) Its bytes are the single writer's.
TEST(FbxFieldWrite, BinaryListPiecesGoOutFourToAWrite) {
    testing::ScopedFixedClock clock;
    const int64_t perPiece = FbxArrayWorkspace::kPieceBytes / 9;
    std::vector<double> values(static_cast<size_t>(8 * perPiece));
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i) * 0.5;
    const auto body = [&](int64_t count) {
        return [&values, count](FbxFieldFile& f) {
            f.FieldWriteBegin("L");
            f.FieldWriteDoubleValues(count, FbxStridedArraySource(values.data(), 1, 0, sizeof(double)));
            f.FieldWriteEnd();
        };
    };
    FbxSetArrayCompressWorkers(1);
    const testing::WrittenFile single = WriteOrdered(true, false, 0, body(8 * perPiece));
    FbxSetArrayCompressWorkers(8);
    long fourPieces = 0, eightPieces = 0;
    (void)WriteOrdered(true, false, 0, body(4 * perPiece), &fourPieces);
    const testing::WrittenFile queued = WriteOrdered(true, false, 0, body(8 * perPiece), &eightPieces);
    FbxSetArrayCompressWorkers(0);
    EXPECT_FALSE(queued.status.Error()) << queued.status.GetErrorString();
    EXPECT_EQ(testing::HexDiff(single.bytes, queued.bytes), "");
    EXPECT_EQ(eightPieces - fourPieces, 1);
}

// Short binary lists (here of 20,000 values, 180 KB) go to the stream with
// the bytes around them in a few large writes, on eight workers, and their
// bytes are those of the single writer.
TEST(FbxFieldWrite, ShortBinaryListsReachTheStreamInFewWrites) {
    testing::ScopedFixedClock clock;
    constexpr int kRecords = 12;
    constexpr int64_t kValues = 20000;
    std::vector<double> values(static_cast<size_t>(kValues));
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i) * 0.25;
    const auto body = [&](int records) {
        return [&values, records](FbxFieldFile& f) {
            for (int r = 0; r < records; ++r) {
                f.FieldWriteBegin("L");
                f.FieldWriteDoubleValues(kValues, FbxStridedArraySource(values.data(), 1, 0, sizeof(double)));
                f.FieldWriteEnd();
            }
        };
    };
    FbxSetArrayCompressWorkers(1);
    const testing::WrittenFile single = WriteOrdered(true, false, 0, body(kRecords));
    FbxSetArrayCompressWorkers(8);
    long bare = 0, lists = 0;
    (void)WriteOrdered(true, false, 0, body(0), &bare);
    const testing::WrittenFile queued = WriteOrdered(true, false, 0, body(kRecords), &lists);
    FbxSetArrayCompressWorkers(0);
    EXPECT_FALSE(queued.status.Error()) << queued.status.GetErrorString();
    EXPECT_EQ(testing::HexDiff(single.bytes, queued.bytes), "");
    // A write of its own for each list would be 12 at least.
    EXPECT_LE(lists - bare, 6);
}

TEST(FbxFieldWrite, AsciiNumbersIgnoreTheLocale) {
    testing::ScopedCommaLocale comma;
    const testing::WrittenFile written = WriteOnStream(false, Frame::kBare, [](FbxFieldFile& f) {
        f.FieldWriteBegin("N");
        f.FieldWriteFloat(0.25f);
        f.FieldWriteDouble(2.5);
        f.FieldWriteEnd();
    });
    EXPECT_EQ(written.Text(), "N: 0.25,2.5\n");
}

TEST(FbxFieldWrite, TimesAreTicksInsideASection) {
    testing::ScopedFixedClock clock;
    const FbxTime oneSecond(FbxTime::kTicksPerSecond);
    const std::vector<FbxBinaryRecord> body = BinaryBody([&](FbxFieldFile& f) { f.FieldWriteNamedTime("T", oneSecond); });
    ASSERT_EQ(body.size(), 1u);
    ASSERT_EQ(body[0].values.size(), 1u);
    EXPECT_EQ(body[0].values[0].type, 'L');
    EXPECT_EQ(body[0].values[0].integer, FbxTime::kTicksPerSecond);

    const testing::WrittenFile bare = WriteOnStream(true, Frame::kBare, [&](FbxFieldFile& f) {
        f.FieldWriteNamedTime("T", oneSecond);
        f.FieldWriteNamedInt("End", 0);
    });
    // Before any section: 'D' seconds, right after the 13-byte header and the name.
    ASSERT_GT(bare.bytes.size(), 27u + 14u + 9u);
    EXPECT_EQ(bare.bytes[27 + 14], 'D');
    EXPECT_EQ(Bytes(bare.bytes, 27 + 15, 8), std::string("\0\0\0\0\0\0\xf0\x3f", 8));
}

TEST(FbxFieldWrite, MisuseIsReportedAndStopsTheOutput) {
    const struct {
        const char* what;
        testing::FieldBody body;
        int code;
        const char* message;
        const char* text;
    } kCases[] = {
        {"two begins", [](FbxFieldFile& f) {
             f.FieldWriteBegin("A");
             f.FieldWriteInt(1);
             f.FieldWriteBegin("B");
             f.FieldWriteInt(2);
             f.FieldWriteEnd();
         }, FbxStatus::UnknownError, "Begin Field error: last field not closed", "A: 1B: "},
        {"value outside a field", [](FbxFieldFile& f) {
             f.FieldWriteInt(5);
             f.FieldWriteNamedInt("Later", 6);
         }, FbxStatus::InvalidParameter, "Write field error : Field not opened", "5"},
        {"block outside a field", [](FbxFieldFile& f) { f.FieldWriteBlockBegin(); },
         FbxStatus::InvalidParameter, "Write field error : Field not opened", " {\n"},
        {"null string", [](FbxFieldFile& f) {
             f.FieldWriteBegin("S");
             f.FieldWriteString(nullptr);
             f.FieldWriteEnd();
         }, FbxStatus::InvalidParameter, "Write field error : NULL value", "S: "},
        {"null doubles", [](FbxFieldFile& f) { f.FieldWriteNamedDoubleN("D", nullptr, 3); },
         FbxStatus::InvalidParameter, "Write field error : NULL value", "D: "},
        {"block end without a block", [](FbxFieldFile& f) {
             f.FieldWriteBlockEnd();
             f.FieldWriteNamedInt("Later", 1);
         }, FbxStatus::InvalidParameter, "Write field error : no block opened", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const testing::WrittenFile written = WriteOnStream(false, Frame::kBare, c.body);
        EXPECT_EQ(written.status.GetCode(), c.code);
        EXPECT_STREQ(written.status.GetErrorString(), c.message);
        EXPECT_EQ(written.Text(), c.text);
    }

    // A status that already holds a code writes nothing at all.
    testing::FailingStream stream;
    FbxStatus status;
    FbxFieldFile file(&status);
    ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, false, false));
    status.SetCode(FbxStatus::InvalidFile, "earlier");
    file.FieldWriteNamedInt("A", 1);
    file.WriteComment("c");
    (void)file.ProjectClose();  // its failures land in the status
    EXPECT_TRUE(stream.Bytes().empty());
    EXPECT_STREQ(status.GetErrorString(), "earlier");

    // A comment on a file that is not open.
    FbxStatus closedStatus;
    FbxFieldFile closed(&closedStatus);
    closed.WriteComment("c");
    EXPECT_STREQ(closedStatus.GetErrorString(), "File not opened");
}

#if defined(__linux__)
// A string of 2^31 bytes (one more than a length field holds) without 2 GiB
// of memory: one mebibyte of letters mapped over and over, then a page of
// zeros that ends it.
class HugeString {
public:
    static constexpr size_t kLength = size_t{1} << 31;
    HugeString() {
        const size_t chunk = size_t{1} << 20;
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const int letters = memfd_create("letters", 0);
        if (letters < 0 || ftruncate(letters, static_cast<off_t>(chunk)) != 0) return;
        void* fill = mmap(nullptr, chunk, PROT_READ | PROT_WRITE, MAP_SHARED, letters, 0);
        if (fill != MAP_FAILED) {
            std::memset(fill, 'a', chunk);
            munmap(fill, chunk);
            mSize = kLength + page;
            void* base = mmap(nullptr, mSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            mBase = base == MAP_FAILED ? nullptr : static_cast<char*>(base);
            bool mapped = mBase != nullptr;
            for (size_t at = 0; mapped && at < kLength; at += chunk)
                mapped = mmap(mBase + at, chunk, PROT_READ, MAP_SHARED | MAP_FIXED, letters, 0) != MAP_FAILED;
            mapped = mapped && mmap(mBase + kLength, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
                                   MAP_FAILED;
            mText = mapped ? mBase : nullptr;
        }
        close(letters);
    }
    ~HugeString() {
        if (mBase) munmap(mBase, mSize);
    }
    HugeString(const HugeString&) = delete;
    HugeString& operator=(const HugeString&) = delete;
    const char* Text() const { return mText; }

private:
    char* mBase = nullptr;
    size_t mSize = 0;
    const char* mText = nullptr;
};

// Keeps the first bytes only and takes the rest unseen, so a writer that
// sends gigabytes costs no memory.
class CappedStream : public testing::FailingStream {
public:
    int Write(const void* data, int size) override {
        if (Bytes().size() + static_cast<size_t>(size) > (size_t{1} << 16)) return size;
        return FailingStream::Write(data, size);
    }
};

// A string longer than the 32-bit length of the binary form is refused in
// both forms, as arrays and raw data are, before any of it is written.
TEST(FbxFieldWrite, AStringPastTheLengthLimitIsRefused) {
    const HugeString huge;
    ASSERT_NE(huge.Text(), nullptr) << "no mapping for the long string";
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary);
        CappedStream stream;
        FbxStatus status;
        FbxFieldFile file(&status);
        ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, binary, false));
        if (binary) (void)file.WriteHeader();  // its failures land in the status
        file.FieldWriteBegin("Long");
        const size_t before = stream.Bytes().size();
        file.FieldWriteString(huge.Text());
        EXPECT_EQ(status.GetCode(), FbxStatus::InvalidParameter);
        EXPECT_STREQ(status.GetErrorString(), "Write field error : String too large for the file");
        EXPECT_LE(stream.Bytes().size(), before + (binary ? 0 : 2));  // at most the text form's ": "
        (void)file.ProjectClose();  // its failures land in the status
    }
}
#endif

TEST(FbxFieldWrite, NestingAndNameLengthLimits) {
    testing::ScopedFixedClock clock;
    // 199 nested blocks fill the record table; the 200th is refused.
    const auto nest = [](int depth) {
        return [depth](FbxFieldFile& f) {
            for (int i = 0; i < depth; ++i) {
                f.FieldWriteBegin("N");
                f.FieldWriteBlockBegin();
            }
            for (int i = 0; i < depth; ++i) {
                f.FieldWriteBlockEnd();
                f.FieldWriteEnd();
            }
        };
    };
    const testing::WrittenFile deepest = WriteOnStream(true, Frame::kFile, nest(199));
    EXPECT_FALSE(deepest.status.Error()) << deepest.status.GetErrorString();
    const testing::FbxBinaryFile file = testing::ReadBinary(deepest.bytes);
    ASSERT_EQ(file.sections.size(), 1u);
    int depth = 0;
    for (const FbxBinaryRecord* r = file.sections[0].Find("N"); r; r = r->Find("N")) ++depth;
    EXPECT_EQ(depth, 199);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary);
        const testing::WrittenFile tooDeep = WriteOnStream(binary, Frame::kBare, nest(200));
        EXPECT_EQ(tooDeep.status.GetCode(), FbxStatus::InvalidParameter);
        EXPECT_STREQ(tooDeep.status.GetErrorString(), "Write field error : blocks nested too deep");
    }

    const std::string longest(255, 'n');
    const testing::WrittenFile fits =
        WriteOnStream(true, Frame::kFile, [&](FbxFieldFile& f) { f.FieldWriteNamedInt(longest.c_str(), 1); });
    EXPECT_FALSE(fits.status.Error());
    ASSERT_EQ(testing::ReadBinary(fits.bytes).sections.size(), 1u);
    EXPECT_NE(testing::ReadBinary(fits.bytes).sections[0].Find(longest), nullptr);
    const std::string tooLong(256, 'n');
    const testing::WrittenFile refused = WriteOnStream(true, Frame::kBare, [&](FbxFieldFile& f) {
        f.FieldWriteNamedInt(tooLong.c_str(), 1);
    });
    EXPECT_EQ(refused.status.GetCode(), FbxStatus::InvalidParameter);
    EXPECT_STREQ(refused.status.GetErrorString(), "Write field error : field name longer than 255 bytes");
    EXPECT_EQ(refused.bytes.size(), 27u);
    // With its quotes stripped a quoted 255-byte name still fits.
    const std::string quoted = "\"" + longest + "\"";
    EXPECT_FALSE(WriteOnStream(true, Frame::kBare, [&](FbxFieldFile& f) {
                     f.FieldWriteNamedInt(quoted.c_str(), 1);
                 }).status.Error());
}

}  // namespace
}  // namespace orvan
