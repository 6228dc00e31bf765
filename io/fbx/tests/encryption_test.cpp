#include "io/fbx/encryption.h"

#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/fbx/field_file.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/status.h"
#include "testing/fbx_binary_reader.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

const uint8_t kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                  0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void WriteTree(FbxFieldFile& f) {
    std::vector<double> vertices(3000);
    for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<double>(i % 17) * 0.25;
    const int32_t indices[6] = {0, 1, -3, 2, 1, -4};
    const uint8_t blob[37] = {1, 2, 3, 0, 0, 0, 255};
    f.FieldWriteNamedInt("Version", 1000);
    f.FieldWriteBegin("Objects");
    f.FieldWriteBlockBegin();
    f.FieldWriteBegin("Geometry");
    f.FieldWriteString("Geometry::Cube");
    f.FieldWriteBlockBegin();
    f.FieldWriteBegin("Vertices");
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
    EXPECT_FALSE(f.WritePasswordField("secret"));
}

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
        EXPECT_TRUE(file.ProjectClose());
    }
    EXPECT_FALSE(status.Error()) << status.GetErrorString();
    return testing::ReadFileBytes(path);
}

// The same records, values and children, offsets aside.
void ExpectSameRecords(const std::vector<FbxBinaryRecord>& a, const std::vector<FbxBinaryRecord>& b) {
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
        ExpectSameRecords(a[i].children, b[i].children);
    }
}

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
    std::vector<uint8_t> encrypted = WriteTreeFile(folder.At("secret.fbx"), true);
    ASSERT_GT(encrypted.size(), 27u);

    // Plain: the header, the header extension, the null record that ends
    // the header section, then the 160-byte block with the key at 38.
    const uint32_t extensionEnd = U32(encrypted, 27);
    const size_t block = extensionEnd + 13;
    const size_t base = block + kFbxEncryptionBlockSize;
    ASSERT_LT(base, encrypted.size());
    for (size_t i = extensionEnd; i < block; ++i) ASSERT_EQ(encrypted[i], 0) << i;
    ASSERT_EQ((encrypted.size() - base) % 16, 0u);

    twofish_ctx context;
    twofish128_set_key(&context, encrypted.data() + block + kFbxEncryptionKeyOffset);
    std::vector<uint8_t> logical(encrypted.begin(), encrypted.begin() + static_cast<long>(base));
    logical.resize(encrypted.size());
    twofish_decrypt(&context, encrypted.size() - base, logical.data() + base, encrypted.data() + base);

    // The last block is completed with zero bytes after the footer magic.
    size_t end = logical.size();
    while (end > base && logical[end - 1] == 0) --end;
    ASSERT_GE(end, base + 16);
    ASSERT_EQ(std::memcmp(logical.data() + end - 16, kFooterMagic, 16), 0);
    EXPECT_LT(logical.size() - end, 16u);
    logical.resize(end);

    // Stand a record of exactly the null record's and the block's size in
    // their place, so the container reader walks the file as one section.
    const uint32_t filler[3] = {static_cast<uint32_t>(base), 0, 0};
    std::memcpy(logical.data() + extensionEnd, filler, sizeof filler);
    logical[extensionEnd + 12] = static_cast<uint8_t>(kFbxEncryptionBlockSize);
    std::memset(logical.data() + block, 'x', kFbxEncryptionBlockSize);

    const testing::FbxBinaryFile plainFile = testing::ReadBinary(plain);
    testing::FbxBinaryFile cipherFile = testing::ReadBinary(logical);
    ASSERT_EQ(plainFile.sections.size(), 1u);
    ASSERT_EQ(cipherFile.sections.size(), 1u);
    std::vector<FbxBinaryRecord>& records = cipherFile.sections[0].records;
    ASSERT_GE(records.size(), 3u);
    ASSERT_EQ(records[1].name, std::string(kFbxEncryptionBlockSize, 'x'));
    records.erase(records.begin() + 1);

    // Only the header extension's "EncryptionType" tells the two apart.
    FbxBinaryRecord* type = nullptr;
    for (FbxBinaryRecord& child : records[0].children)
        if (child.name == "EncryptionType") type = &child;
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->values.at(0).integer, 1);
    EXPECT_EQ(plainFile.sections[0].records[0].Find("EncryptionType")->values.at(0).integer, 0);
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

TEST(FbxFieldFileEncryption, EveryFileDrawsItsOwnKeyBlock) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<uint8_t> a = WriteTreeFile(folder.At("a.fbx"), true);
    const std::vector<uint8_t> b = WriteTreeFile(folder.At("b.fbx"), true);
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
