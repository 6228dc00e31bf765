/*
 * Checks how raw bytes and embedded files come out of FbxFieldFile, as binary records and as ASCII
 * base64 text. Each test hands WriteOnStream a lambda that writes fields, then compares the
 * returned status and output with what it expects: binary output is parsed back by ReadBinary,
 * ASCII output is matched as a string. The embedding tests first put a media file into a scratch
 * folder. Payloads are seeded or literal, so a failure repeats with the same data.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/base64.h"
#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/status.h"
#include "testing/fbx_binary_reader.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

using testing::Frame;
using testing::WriteOnStream;

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Uses the library's own encoder, so tests built on it check limits, chunking and layout; the
// literals in ValueForms check the encoding.
std::string Base64(const uint8_t* bytes, size_t n) {
    FbxString text;
    FbxBase64Encoder().EncodeToString(bytes, static_cast<int32_t>(n), text);
    return text.Buffer();
}

TEST(FbxFieldFileRaw, SizeLimitsByFileMode) {
    // Both ASCII limits are tried at the last size accepted and one byte past it. The binary row
    // stays far below its limit and shows that a size beyond both ASCII limits passes.
    const struct {
        bool binary;
        bool features;
        size_t size;
        bool accepted;
    } kCases[] = {{false, false, 762, true},  {false, false, 763, false}, {false, true, 2688, true},
                  {false, true, 2689, false}, {true, false, 1 << 20, true}};
    const std::vector<uint8_t> bytes = RandomBytes(1 << 20, 1);
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.binary << " " << c.features << " " << c.size);
        bool result = false;
        const auto out = WriteOnStream(
            c.binary, Frame::kFile,
            [&](FbxFieldFile& f) {
                EXPECT_EQ(f.GetMaxRawDataSize(), c.binary ? 2147483647 : c.features ? 2688 : 762);
                f.FieldWriteBegin("Blob");
                result = f.FieldWriteRaw(bytes.data(), c.size);
                f.FieldWriteEnd();
            },
            c.features);
        EXPECT_EQ(result, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(out.status.GetCode(), FbxStatus::UnknownError);
            EXPECT_STREQ(out.status.GetErrorString(), "Raw data size too large for current file mode");
            // Nothing of the value, and the sticky status stops the field's end.
            const std::string text = out.Text();
            EXPECT_EQ(text.substr(text.size() - 6), "Blob: ");
        } else if (c.binary) {
            const auto file = testing::ReadBinary(out.bytes);
            const testing::FbxBinaryRecord* blob = file.sections[0].Find("Blob");
            ASSERT_NE(blob, nullptr);
            ASSERT_EQ(blob->values.size(), 1u);
            EXPECT_EQ(blob->values[0].type, 'R');
            EXPECT_EQ(blob->values[0].bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.size));
        } else {
            // 762 and 2688 are multiples of three, so this base64 has no padding; the closing
            // quote and newline in the pattern rule out a longer value.
            EXPECT_NE(out.Text().find("Blob: \"" + Base64(bytes.data(), c.size) + "\"\n"), std::string::npos);
        }
    }
}

TEST(FbxFieldFileRaw, ValueForms) {
    const uint8_t foo[3] = {'f', 'o', 'o'};
    const auto ascii = WriteOnStream(false, Frame::kBare, [&](FbxFieldFile& f) {
        f.FieldWriteBegin("A");
        f.FieldWriteRaw(foo, 3);
        f.FieldWriteRaw(foo, 1);
        f.FieldWriteRaw(foo, 0);
        f.FieldWriteEnd();
    });
    // Three bytes fill one base64 group, one byte needs two padding signs, and zero bytes still
    // give a quoted empty value.
    EXPECT_EQ(ascii.Text(), "A: \"Zm9v\",\n \"Zg==\",\n \"\"\n");

    const auto binary = WriteOnStream(true, Frame::kFile, [&](FbxFieldFile& f) {
        f.FieldWriteNamedRaw("Empty", foo, 0);
        // Comes last because its error stays in the status, which would stop later writes. Size 0
        // with a valid pointer, as above, is no error.
        f.FieldWriteNamedRaw("Null", nullptr, 4);
    });
    EXPECT_EQ(binary.status.GetCode(), FbxStatus::InvalidParameter);
    EXPECT_STREQ(binary.status.GetErrorString(), "Write field error : NULL value");
    const auto file = testing::ReadBinary(binary.bytes);
    ASSERT_EQ(file.sections.size(), 1u);
    const testing::FbxBinaryRecord* empty = file.sections[0].Find("Empty");
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->values.size(), 1u);
    EXPECT_EQ(empty->values[0].type, 'R');
    EXPECT_TRUE(empty->values[0].bytes.empty());
    const testing::FbxBinaryRecord* null = file.sections[0].Find("Null");
    ASSERT_NE(null, nullptr);
    // The record itself is still in the file, which still parses; it just holds no value.
    EXPECT_TRUE(null->values.empty());
}

TEST(FbxFieldFileEmbedded, BinaryContentIsEmbeddedOncePerFile) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // More than the 524288 bytes at which ASCII output splits, yet binary must hold them in one
    // value.
    const std::vector<uint8_t> media = RandomBytes(600000, 2);
    WriteFile(folder.At("wood.png"), media);
    const std::string missing = folder.At("missing.png");
    bool results[5] = {};
    const auto out = WriteOnStream(true, Frame::kFile, [&](FbxFieldFile& f) {
        f.FieldWriteBegin("Content");
        results[0] = f.FieldWriteEmbeddedFile(folder.At("wood.png").c_str(), nullptr);
        f.FieldWriteEnd();
        f.FieldWriteBegin("Content");
        // Reports success although no second copy is written, so the result alone does not tell
        // whether the field got a value.
        results[1] = f.FieldWriteEmbeddedFile(folder.At("wood.png").c_str(), nullptr);
        f.FieldWriteEnd();
        // Not there, and a folder: no value, no status.
        f.FieldWriteBegin("Missing");
        results[2] = f.FieldWriteEmbeddedFile(missing.c_str(), folder.At("also-missing.png").c_str());
        f.FieldWriteEnd();
        f.FieldWriteBegin("Folder");
        results[3] = f.FieldWriteEmbeddedFile(folder.Path().c_str(), nullptr);
        f.FieldWriteEnd();
        // The alternate path serves when the first does not open.
        f.FieldWriteBegin("Alternate");
        results[4] = f.FieldWriteEmbeddedFile(missing.c_str(), folder.At("wood.png").c_str());
        f.FieldWriteEnd();
    });
    ASSERT_FALSE(out.status.Error()) << out.status.GetErrorString();
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
    EXPECT_FALSE(results[2]);
    EXPECT_FALSE(results[3]);
    EXPECT_TRUE(results[4]);

    const auto file = testing::ReadBinary(out.bytes);
    ASSERT_EQ(file.sections.size(), 1u);
    // Two records share this name, so the section is walked to gather both in file order. The
    // pointers reach into `file`, which must outlive them.
    std::vector<const testing::FbxBinaryRecord*> contents;
    for (const auto& record : file.sections[0].records)
        if (record.name == "Content") contents.push_back(&record);
    ASSERT_EQ(contents.size(), 2u);
    ASSERT_EQ(contents[0]->values.size(), 1u);
    EXPECT_EQ(contents[0]->values[0].type, 'R');
    EXPECT_EQ(contents[0]->values[0].bytes, media);
    EXPECT_TRUE(contents[1]->values.empty());
    EXPECT_TRUE(file.sections[0].Find("Missing")->values.empty());
    EXPECT_TRUE(file.sections[0].Find("Folder")->values.empty());
    ASSERT_EQ(file.sections[0].Find("Alternate")->values.size(), 1u);
    // The media is written in full again here: reaching it through the alternate path does not
    // count as a repeat.
    EXPECT_EQ(file.sections[0].Find("Alternate")->values[0].bytes, media);
}

TEST(FbxFieldFileEmbedded, AsciiChunksArePaddedOnTheirOwn) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<uint8_t> media = RandomBytes(524289, 3);
    WriteFile(folder.At("clip.avi"), media);
    const auto out = WriteOnStream(false, Frame::kBare, [&](FbxFieldFile& f) {
        f.FieldWriteBegin("Content");
        EXPECT_TRUE(f.FieldWriteEmbeddedFile(folder.At("clip.avi").c_str(), nullptr));
        f.FieldWriteEnd();
    });
    ASSERT_FALSE(out.status.Error());
    // 524288 leaves a remainder of 2 when divided by three, so the first chunk ends in one padding
    // sign, and the single byte left over gets two. Encoding all 524289 bytes in one go would give
    // no padding at all. Unlike with FieldWriteRaw, a comma and a line break come before the first
    // value.
    EXPECT_EQ(out.Text(), "Content: ,\n \"" + Base64(media.data(), 524288) + "\",\n \"" +
                              Base64(media.data() + 524288, 1) + "\"\n");
}

}  // namespace
}  // namespace orvan
