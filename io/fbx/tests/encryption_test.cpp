/*
 * Saves one small record tree as a plain and as an encrypted binary file, deciphers the second and
 * requires the parsed records to match, apart from the key block and the header's encryption flag.
 * WriteTree supplies the content, WriteTreeFile saves it and hands back the file's bytes, and
 * ExpectSameRecords walks both results in step. Further cases make the stream fail while a section
 * is being opened, compare the key blocks of two encrypted saves, and turn a written password
 * field back into text with Unscramble.
 */
#include "io/fbx/encryption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/status.h"
#include "testing/fbx_binary_reader.h"
#include "testing/fbx_decipher.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

// Least significant byte first: 10 27 00 00 reads as 0x2710, or 10000. Each byte is widened before
// its shift, since a promoted int shifted by 24 could reach the sign bit. The caller must see to
// it that at + 3 lies inside the vector.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void WriteTree(FbxFieldFile& f) {
    std::vector<double> vertices(3000);
    for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<double>(i % 17) * 0.25;
    const int32_t indices[6] = {0, 1, -3, 2, 1, -4};
    // Seven bytes are listed and the language zeroes the other 30, so the whole blob is defined
    // and equal in both files.
    const uint8_t blob[37] = {1, 2, 3, 0, 0, 0, 255};
    f.FieldWriteNamedInt("Version", 1000);
    f.FieldWriteBegin("Objects");
    f.FieldWriteBlockBegin();
    f.FieldWriteBegin("Geometry");
    f.FieldWriteString("Geometry::Cube");
    f.FieldWriteBlockBegin();
    f.FieldWriteBegin("Vertices");
    // 1000 times 3 accounts for the 3000 doubles allocated above; change the numbers together.
    f.FieldWriteArrayDouble(1000, vertices.data(), 3);
    f.FieldWriteEnd();
    f.FieldWriteBegin("PolygonVertexIndex");
    f.FieldWriteArrayInt(6, indices);
    f.FieldWriteEnd();
    f.FieldWriteNamedRaw("Blob", blob, sizeof blob);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
    EXPECT_TRUE(f.WritePasswordField("secret"));
    // A second password is refused even when it equals the first.
    EXPECT_FALSE(f.WritePasswordField("secret"));
}

// The fixed clock keeps the time of saving from making two files differ, which ExpectSameRecords
// would report. The status is declared outside the inner scope because the file holds a pointer to
// it; the scope destroys the file before the status is checked and the bytes are read back.
std::vector<uint8_t> WriteTreeFile(const std::string& path, bool encrypted) {
    testing::ScopedFixedClock clock;
    FbxStatus status;
    {
        FbxFieldFile file(&status);
        file.SetFbx7Features(true);
        file.SetCompressArrays(true);
        EXPECT_TRUE(file.ProjectCreateWithHeader(path.c_str(), nullptr, true, encrypted, nullptr));
        WriteTree(file);
        file.ProjectCloseSection();
        (void)file.ProjectClose();  // its failures land in the status
    }
    EXPECT_FALSE(status.Error()) << status.GetErrorString();
    return testing::ReadFileBytes(path);
}

// The same records, values and children, offsets aside.
void ExpectSameRecords(const std::vector<FbxBinaryRecord>& a, const std::vector<FbxBinaryRecord>& b) {
    // Sizes are asserted before the loop because it indexes b by a's length. A failed ASSERT
    // returns from this call alone, so the parent level still goes on to its next record.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].name);
        EXPECT_EQ(a[i].name, b[i].name);
        ASSERT_EQ(a[i].values.size(), b[i].values.size());
        for (size_t v = 0; v < a[i].values.size(); ++v) {
            EXPECT_EQ(a[i].values[v].type, b[i].values[v].type);
            EXPECT_EQ(a[i].values[v].integer, b[i].values[v].integer);
            EXPECT_EQ(a[i].values[v].real, b[i].values[v].real);
            EXPECT_EQ(a[i].values[v].bytes, b[i].values[v].bytes);
            EXPECT_EQ(a[i].values[v].arrayCount, b[i].values[v].arrayCount);
            EXPECT_EQ(a[i].values[v].arrayEncoding, b[i].values[v].arrayEncoding);
        }
        EXPECT_EQ(a[i].hasBlock, b[i].hasBlock);
        // The traces of the enclosing calls are still active here, so a failure deep in the tree
        // shows the names of the records around it.
        ExpectSameRecords(a[i].children, b[i].children);
    }
}

// Each scrambled byte depends on the scrambled byte before it, not on the plain one, so the chain
// can be undone front to back from the input alone. Byte 0 has no predecessor and uses the fixed
// start byte; byte 1 takes text[1], and byte 5 wraps round to text[0].
std::string Unscramble(const std::vector<uint8_t>& scrambled) {
    std::string password(scrambled.size(), '\0');
    for (size_t i = 0; i < scrambled.size(); ++i) {
        const uint8_t previous = i == 0 ? kFbxPasswordScrambleByte
                                        : static_cast<uint8_t>(scrambled[i - 1] ^ kFbxPasswordScrambleText[i % 5]);
        password[i] = static_cast<char>(scrambled[i] ^ previous);
    }
    return password;
}

TEST(FbxFieldFileEncryption, DecipheredContentIsThePlainRecordStream) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<uint8_t> plain = WriteTreeFile(folder.At("plain.fbx"), false);
    const std::vector<uint8_t> encrypted = WriteTreeFile(folder.At("secret.fbx"), true);

    std::vector<uint8_t> logical;
    std::string error;
    ASSERT_TRUE(testing::DecipherFbxBinary(encrypted, logical, error)) << error;

    const testing::FbxBinaryFile plainFile = testing::ReadBinary(plain);
    testing::FbxBinaryFile cipherFile = testing::ReadBinary(logical);
    ASSERT_EQ(plainFile.sections.size(), 1u);
    ASSERT_EQ(cipherFile.sections.size(), 1u);
    std::vector<FbxBinaryRecord>& records = cipherFile.sections[0].records;
    ASSERT_GE(records.size(), 3u);
    ASSERT_EQ(records[1].name, testing::DecipheredKeyBlockName());
    // The key block has no counterpart in the plain file; with it gone, index 1 is "FileId" on
    // both sides and the records pair up by position.
    records.erase(records.begin() + 1);

    // Only the header extension's "EncryptionType" tells the two apart.
    FbxBinaryRecord* type = nullptr;
    for (FbxBinaryRecord& child : records[0].children)
        if (child.name == "EncryptionType") type = &child;
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->values.at(0).integer, 1);
    EXPECT_EQ(plainFile.sections[0].records[0].Find("EncryptionType")->values.at(0).integer, 0);
    // Set to the plain file's value once the real one has been checked, so that the full
    // comparison below needs no exception.
    type->values[0].integer = 0;
    EXPECT_EQ(plainFile.sections[0].records[1].name, "FileId");
    ExpectSameRecords(records, plainFile.sections[0].records);
    EXPECT_EQ(std::memcmp(cipherFile.sections[0].footerCode, plainFile.sections[0].footerCode, 16), 0);

    const FbxBinaryRecord* nodeId = plainFile.sections[0].Find("NodeId");
    ASSERT_NE(nodeId, nullptr);
    ASSERT_EQ(nodeId->values.size(), 1u);
    EXPECT_EQ(nodeId->values[0].type, 'S');
    EXPECT_EQ(Unscramble(nodeId->values[0].bytes), "secret");
}

// Plain and encrypted files open their section through the same code: a
// section whose identity fields fail to write is not left registered, and
// the failure is the answer.
TEST(FbxFieldFileEncryption, ASectionWhoseIdentityFailsIsNotLeftOpen) {
    for (const bool encrypted : {false, true}) {
        // Each round starts afresh with a larger n, and the loop ends at the first round in which
        // the stream reports no injected failure. That round must succeed, which keeps the test
        // from passing on failures alone.
        for (long n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << (encrypted ? "encrypted " : "plain ") << n);
            testing::FailingStream stream(n);
            FbxStatus status;
            FbxFieldFile file(&status);
            ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, encrypted));
            (void)file.WriteHeader();
            (void)file.WriteWholeHeaderExtension(nullptr);  // its failures land in the status
            const bool ok = file.BeginEncryptedContent();
            const bool injected = stream.Injected();
            EXPECT_EQ(ok, !status.Error());
            EXPECT_EQ(file.GetCurrentSection(), ok ? 0 : -1);
            if (ok) {
                EXPECT_EQ(file.IsSectionOpen(), 1);
            }
            if (!injected) {
                EXPECT_TRUE(ok);
                break;
            }
        }
    }
}

TEST(FbxFieldFileEncryption, EveryFileDrawsItsOwnKeyBlock) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<uint8_t> a = WriteTreeFile(folder.At("a.fbx"), true);
    const std::vector<uint8_t> b = WriteTreeFile(folder.At("b.fbx"), true);
    // Both files must give the same position, or the two ranges compared below would not cover the
    // same part of each file.
    const size_t block = U32(a, 27) + 13;
    ASSERT_EQ(block, U32(b, 27) + 13u);
    ASSERT_GE(a.size(), block + kFbxEncryptionBlockSize);
    EXPECT_NE(std::vector<uint8_t>(a.begin() + static_cast<long>(block),
                                   a.begin() + static_cast<long>(block + kFbxEncryptionBlockSize)),
              std::vector<uint8_t>(b.begin() + static_cast<long>(block),
                                   b.begin() + static_cast<long>(block + kFbxEncryptionBlockSize)));
}

TEST(FbxFieldFileEncryption, PasswordFieldKeepsEveryScrambledByte) {
    // "\xa7" scrambles to 0, and "::" may come out of the chain: the value
    // keeps its full length and no namespace split.
    const struct {
        // The second literal below is split because a hex escape takes in every hex digit that
        // follows: unsplit, b and c would become part of the escape.
        const char* password;
    } kCases[] = {{"k"}, {"\xa7" "bc"}, {"a long pass phrase with blanks"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.password);
        const auto out = testing::WriteOnStream(true, testing::Frame::kFile,
                                                [&](FbxFieldFile& f) { EXPECT_TRUE(f.WritePasswordField(c.password)); });
        ASSERT_FALSE(out.status.Error());
        const auto file = testing::ReadBinary(out.bytes);
        const FbxBinaryRecord* nodeId = file.sections.at(0).Find("NodeId");
        ASSERT_NE(nodeId, nullptr);
        ASSERT_EQ(nodeId->values.size(), 1u);
        EXPECT_EQ(nodeId->values[0].bytes.size(), std::strlen(c.password));
        EXPECT_EQ(Unscramble(nodeId->values[0].bytes), c.password);
    }

    // Both start out true, so the checks below fail unless the lambda has run and each call has
    // returned false.
    bool results[2] = {true, true};
    const auto ascii = testing::WriteOnStream(false, testing::Frame::kFile, [&](FbxFieldFile& f) {
        results[0] = f.WritePasswordField("secret");
        results[1] = f.WritePasswordField(nullptr);
    });
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_EQ(ascii.Text().find("NodeId"), std::string::npos);
}

}  // namespace
}  // namespace orvan
