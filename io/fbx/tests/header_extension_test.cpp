/*
 * Writes small FBX documents to an in-memory stream under a fixed clock, then reads them back and
 * checks the header extension and the identity records that follow it. The binary tests get their
 * parsed file from WriteExtension, while the ASCII test searches the raw text. Expected identity
 * bytes are computed here from a 16-character time text, so a test's clock and the text it passes
 * must describe the same moment. Each test that writes holds its ScopedFixedClock in scope until
 * the writing is done.
 */
#include "io/fbx/header_extension.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/fbx/field_file.h"
#include "io/fbx/field_file_impl.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/io_file_header_info.h"
#include "io/status.h"
#include "testing/test_writer.h"
#include "testing/fbx_binary_reader.h"

namespace orvan {
namespace {

using testing::FbxBinaryRecord;

// The identity codes derived again from their description: a running byte
// from the seed, mixed with the text and the block.
void Scramble(uint8_t block[16], const uint8_t text[16]) {
    // Each output byte feeds the next, so byte k depends on the seed and on text and block bytes 0
    // to k. The block is overwritten in place, which lets passes be chained.
    uint8_t r = kFbxIdSeed;
    for (int k = 0; k < 16; ++k) block[k] = r = static_cast<uint8_t>(r ^ text[k] ^ block[k]);
}

std::vector<uint8_t> ExpectedFileId(const char* compact) {
    std::vector<uint8_t> block(kFbxIdInitialBlock, kFbxIdInitialBlock + 16);
    Scramble(block.data(), reinterpret_cast<const uint8_t*>(compact));
    return block;
}

std::vector<uint8_t> ExpectedFooterCode(const char* compact) {
    std::vector<uint8_t> block(kFbxIdInitialBlock, kFbxIdInitialBlock + 16);
    Scramble(block.data(), reinterpret_cast<const uint8_t*>(compact));
    // The passes build on each other's block, though each restarts its running byte from the seed.
    // The first pass gives the same bytes as ExpectedFileId; the key pass and the second text pass
    // turn them into the footer code.
    Scramble(block.data(), kFbxFooterKey);
    Scramble(block.data(), reinterpret_cast<const uint8_t*>(compact));
    return block;
}

testing::FbxBinaryFile WriteExtension(const FbxIOFileHeaderInfo* info, FbxWriter* owner = nullptr,
                                      int version = 7400) {
    // The stream and status are declared outside the inner scope because the file object is given
    // pointers to both and must be destroyed before them.
    testing::FailingStream stream;
    FbxStatus status;
    {
        FbxFieldFile file(&status);
        // EXPECT is used since gtest's ASSERT macros need a function returning void, so a failure
        // here is recorded and the writing goes on.
        EXPECT_TRUE(file.ProjectCreateStream(&stream, nullptr, owner, version, true, false));
        file.WriteHeader();
        EXPECT_TRUE(file.WriteWholeHeaderExtension(info));
        EXPECT_TRUE(file.ProjectCreateSection());
        file.ProjectClose();
    }
    EXPECT_FALSE(status.Error()) << status.GetErrorString();
    return testing::ReadBinary(stream.Bytes());
}

TEST(FbxHeaderExtension, BinaryFieldsAndIdentityInOrder) {
    testing::ScopedFixedClock clock;
    testing::FbxTestWriter builtIn;
    const testing::FbxBinaryFile file = WriteExtension(nullptr, &builtIn);
    ASSERT_EQ(file.sections.size(), 1u);
    const std::vector<FbxBinaryRecord>& top = file.sections[0].records;
    ASSERT_EQ(top.size(), 4u);
    const std::vector<FbxBinaryRecord> extension(top.begin(), top.begin() + 1);
    EXPECT_EQ(testing::DumpRecords(extension),
              "FBXHeaderExtension: {\n"
              "\tFBXHeaderVersion: I1003\n"
              "\tFBXVersion: I7400\n"
              "\tEncryptionType: I0\n"
              "\tCreationTimeStamp: {\n"
              "\t\tVersion: I1000\n"
              "\t\tYear: I2015\n"
              "\t\tMonth: I3\n"
              "\t\tDay: I9\n"
              "\t\tHour: I14\n"
              "\t\tMinute: I5\n"
              "\t\tSecond: I7\n"
              "\t\tMillisecond: I42\n"
              "\t}\n"
              "\tCreator: S\"DOR EVU/VIZ Ozadori version 2015.1\"\n"
              "}\n");
    EXPECT_EQ(top[1].name, "FileId");
    ASSERT_EQ(top[1].values.size(), 1u);
    EXPECT_EQ(top[1].values[0].type, 'R');
    // The text is the fixed time 2015-03-09 14:05:07:042 rearranged as second 07, month 03, hour
    // 14, day 09, hundredths 04, year 2015 and minute 05.
    EXPECT_EQ(top[1].values[0].bytes, ExpectedFileId("0703140904201505"));
    EXPECT_EQ(testing::DumpRecords({top[2], top[3]}),
              "CreationTime: S\"2015-03-09 14:05:07:042\"\n"
              "Creator: S\"DOR EVU/VIZ Ozadori version 2015.1 build=20140408\"\n");
    const std::vector<uint8_t> footer(file.sections[0].footerCode, file.sections[0].footerCode + 16);
    EXPECT_EQ(footer, ExpectedFooterCode("0703140904201505"));
    EXPECT_EQ(FbxCreatorText(false), "DOR EVU/VIZ Ozadori version 2015.1");
    EXPECT_EQ(FbxCreatorText(true), "DOR EVU/VIZ Ozadori version 2015.1 build=20140408");

    // A requested version of 7099 is stored as 7100, so the field need not equal the number passed
    // in.
    const testing::FbxBinaryFile older = WriteExtension(nullptr, nullptr, 7099);
    ASSERT_EQ(older.sections.size(), 1u);
    EXPECT_EQ(older.sections[0].records[0].Find("FBXVersion")->values[0].integer, 7100);
}

TEST(FbxHeaderExtension, CameraResolutionOnlyWhenPresentWithAMode) {
    testing::ScopedFixedClock clock;
    FbxIOFileHeaderInfo noMode;
    noMode.mCurrentCameraResolution.mPresent = true;
    noMode.mCurrentCameraResolution.mCameraName = "Producer Perspective";
    FbxIOFileHeaderInfo notPresent;
    notPresent.mCurrentCameraResolution.mResolutionMode = "Fixed";
    FbxIOFileHeaderInfo full;
    full.mCurrentCameraResolution.mPresent = true;
    full.mCurrentCameraResolution.mCameraName = "Cam";
    full.mCurrentCameraResolution.mResolutionMode = "Fixed";
    full.mCurrentCameraResolution.mWidth = 640;
    full.mCurrentCameraResolution.mHeight = 480;
    // Presence and a non-empty mode are both needed for the block: the two middle cases each lack
    // one of them, and a null info also yields none.
    const struct {
        const char* what;
        const FbxIOFileHeaderInfo* info;
        bool block;
    } kCases[] = {{"null", nullptr, false}, {"no mode", &noMode, false}, {"not present", &notPresent, false},
                  {"full", &full, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const testing::FbxBinaryFile file = WriteExtension(c.info);
        ASSERT_EQ(file.sections.size(), 1u);
        const FbxBinaryRecord* camera = file.sections[0].records[0].Find("CurrentCameraResolution");
        ASSERT_EQ(camera != nullptr, c.block);
        if (!camera) continue;
        EXPECT_EQ(testing::DumpRecords(camera->children),
                  "CameraName: S\"Cam\"\nCameraResolutionMode: S\"Fixed\"\n"
                  "CameraResolutionW: D640\nCameraResolutionH: D480\n");
    }
    // Reset comes after the loop because kCases points at this object.
    full.Reset();
    EXPECT_FALSE(full.mCurrentCameraResolution.mPresent);
    EXPECT_TRUE(full.mCurrentCameraResolution.mResolutionMode.IsEmpty());
    EXPECT_EQ(full.mFileVersion, 0);
    EXPECT_TRUE(full.IsValid());
}

TEST(FbxHeaderExtension, AsciiHasNoEncryptionTypeAndNoIdentity) {
    testing::ScopedFixedClock clock;
    const testing::WrittenFile written = testing::WriteOnStream(false, testing::Frame::kFile, [](FbxFieldFile&) {});
    const std::string text = written.Text();
    EXPECT_EQ(text.find("EncryptionType"), std::string::npos);
    EXPECT_EQ(text.find("FileId"), std::string::npos);
    // The colon keeps the search from matching the longer name CreationTimeStamp.
    EXPECT_EQ(text.find("CreationTime:"), std::string::npos);
    const std::string tail = "\tCreator: \"DOR EVU/VIZ Ozadori version 2015.1\"\n}\n";
    // Without this check a shorter text would make the unsigned subtraction below wrap, and substr
    // would throw.
    ASSERT_GE(text.size(), tail.size());
    // Comparing the very end also shows that no top-level record follows the extension's closing
    // brace.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(FbxHeaderExtension, IdentityDependsOnTheTimeToTheHundredth) {
    const auto identity = [](int millisecond) {
        testing::ScopedFixedClock clock(millisecond);
        const testing::FbxBinaryFile file = WriteExtension(nullptr);
        // Record 1 is FileId. The at() calls throw on a missing element, which fails the test, as
        // ASSERT cannot be used in a lambda that returns a value.
        std::vector<uint8_t> id = file.sections.at(0).records.at(1).values.at(0).bytes;
        id.insert(id.end(), file.sections[0].footerCode, file.sections[0].footerCode + 16);
        return id;
    };
    // Milliseconds 42 and 49 both shorten to hundredths 04, while 50 gives 05 and so changes the
    // bytes.
    EXPECT_EQ(identity(42), identity(49));
    EXPECT_NE(identity(42), identity(50));

    testing::ScopedFixedClock clock(7);
    testing::FailingStream stream;
    FbxFieldFile file(nullptr);
    ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, false));
    // The readable text keeps all three millisecond digits, whereas the compact one divides by ten
    // and drops the rest: 7 becomes 007 in the first and 00 in the second.
    EXPECT_EQ(file.GetCreationTimeText(), "2015-03-09 14:05:07:007");
    EXPECT_EQ(file.GetCompactTimeStamp(), "0703140900201505");
}

}  // namespace
}  // namespace orvan
