/*
 * Drives FbxFieldFile through whole file lifetimes, on disk and on caller streams, and checks the
 * bytes, the names and the status that result. Most tests go through the same order: create,
 * header, header extension, section, body, close. Golden trees pin the exact output, and the
 * reader in testing/ parses binary files back to check section footers. The failure tests repeat
 * one save with the n-th write or allocation failing, raising n until a run meets no failure.
 * Errors collect in the FbxStatus given to the constructor, so each test keeps that status alive
 * longer than the file object.
 */
#include "io/fbx/field_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/path.h"
#include "io/fbx/tests/field_file_fixture.h"
#include "io/status.h"
#include "testing/counting_alloc.h"
#include "testing/failing_stream.h"
#include "testing/fbx_binary_reader.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace {

using testing::Frame;
using testing::WriteOnStream;

// The comparing test asserts that the result is not empty, since an empty golden would otherwise
// match an output that wrote nothing.
std::vector<uint8_t> Golden(const char* name) {
    return testing::ReadFileBytes(std::string(ORVAN_TEST_GOLDEN_DIR) + "/" + name);
}

// The golden tree written to a disk file through the default write cache.
std::vector<uint8_t> WriteGoldenToDisk(const std::string& path, bool binary, FbxStatus& status) {
    {
        // The inner scope ends the file object before the bytes are read back. ProjectClose has to
        // come first in any case, because only then does the new file take its name.
        FbxFieldFile file(&status);
        // This is EXPECT_TRUE because gtest's ASSERT_ macros return without a value and do not
        // compile in a function that returns a vector.
        EXPECT_TRUE(file.ProjectCreate(path.c_str(), nullptr, 7400, binary, false));
        testing::WriteFrame(file, Frame::kFile, testing::WriteGoldenTree);
        (void)file.ProjectClose();  // its failures land in the status
    }
    return testing::ReadFileBytes(path);
}

// The clock is fixed because a new file records its creation time, and the comparison is byte for
// byte.
TEST(FbxFieldFileGolden, BinaryAndAsciiTreesMatchTheirGoldenBytes) {
    testing::ScopedFixedClock clock;
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const struct {
        bool binary;
        const char* golden;
    } kCases[] = {{true, "tree_binary.fbx"}, {false, "tree_ascii.fbx"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.golden);
        const std::vector<uint8_t> expected = Golden(c.golden);
        ASSERT_FALSE(expected.empty());
        FbxStatus diskStatus;
        // Each form is written twice, through the disk file's cache and straight to a caller
        // stream. Both are held to the same golden, so buffering cannot change the output and a
        // difference shows which path caused it.
        const std::vector<uint8_t> disk = WriteGoldenToDisk(scratch.At(c.golden), c.binary, diskStatus);
        EXPECT_FALSE(diskStatus.Error()) << diskStatus.GetErrorString();
        EXPECT_EQ(testing::HexDiff(expected, disk), "");
        const testing::WrittenFile streamed = WriteOnStream(c.binary, Frame::kFile, testing::WriteGoldenTree);
        EXPECT_FALSE(streamed.status.Error()) << streamed.status.GetErrorString();
        EXPECT_EQ(testing::HexDiff(expected, streamed.bytes), "");
    }
}

TEST(FbxFieldFileGolden, BinaryTreeReadsBack) {
    testing::ScopedFixedClock clock;
    const testing::FbxBinaryFile file = testing::ReadBinary(Golden("tree_binary.fbx"));
    EXPECT_EQ(file.headerVersion, 7400u);
    ASSERT_EQ(file.sections.size(), 1u);
    const testing::FbxBinarySection& section = file.sections[0];
    // The first four records are the header extension and the three identity fields of the
    // section. What remains is what WriteGoldenTree wrote. The dump keeps the sign of -0.0 and
    // prints 0.1 with 17 significant digits, so a value that lost precision would show.
    const std::vector<testing::FbxBinaryRecord> body(section.records.begin() + 4, section.records.end());
    EXPECT_EQ(testing::DumpRecords(body),
              "Version: I1000\n"
              "Model: S\"Model::Cube\" S\"Mesh\" {\n"
              "\tVisible: I1\n"
              "\tScale: D0.5 D2 D-0\n"
              "}\n"
              "Title: S\"Say \"hi\"\n\"\n"
              "Weight: D0.10000000000000001\n");
    // The footer code lands on a 16-byte boundary here, so the padding is a whole 16 bytes.
    EXPECT_EQ(section.padding, 16u);
    // A first section stores distance 0. A later one stores the span from its start to its footer
    // block, as SecondSectionFooterCarriesItsDistance checks.
    EXPECT_EQ(section.distance, 0u);
    EXPECT_EQ(section.version, 7400u);
    EXPECT_EQ(section.footerBlock % 16, 0u);
}

// The requested, stored and header versions can all differ. 5800 is stored as 5800 but writes 3000
// in the header; 7000 and 7099 are raised to 7100; 6000, 7500, 0 and -1 fall back to 7400.
TEST(FbxFieldFile, VersionTable) {
    const struct {
        int requested;
        int stored;
        uint32_t headerField;
    } kCases[] = {{5800, 5800, 3000}, {6100, 6100, 6100}, {7100, 7100, 7100}, {7200, 7200, 7200},
                  {7300, 7300, 7300}, {7400, 7400, 7400}, {7000, 7100, 7100}, {7099, 7100, 7100},
                  {6000, 7400, 7400}, {7500, 7400, 7400}, {0, 7400, 7400},    {-1, 7400, 7400}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(FbxNormalizeFileVersion(c.requested), c.stored);
        // The stream and the status are declared before the file, so they are destroyed after it.
        // The file is still open at the end of each round, and its destructor does the closing.
        testing::FailingStream stream;
        FbxStatus status;
        FbxFieldFile file(&status);
        ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, c.requested, true, false));
        EXPECT_EQ(file.GetFileVersion(), c.stored);
        (void)file.WriteHeader();  // its failures land in the status
        // The bytes are checked while the file is open, so the header must already have reached
        // the stream. Its 27 bytes are 20 of text, 3 fixed bytes and a 4-byte version.
        const std::vector<uint8_t>& bytes = stream.Bytes();
        ASSERT_EQ(bytes.size(), 27u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 20), "Morwend FBX Binary  ");
        EXPECT_EQ(bytes[20], 0x00);
        EXPECT_EQ(bytes[21], 0x1A);
        EXPECT_EQ(bytes[22], 0x00);
        // The version is little-endian: 7400 is 0x1CE8, stored as E8 1C 00 00. The top byte is
        // widened to uint32_t before the shift, as a promoted int shifted by 24 could reach the
        // sign bit.
        EXPECT_EQ(bytes[23] | bytes[24] << 8 | bytes[25] << 16 | static_cast<uint32_t>(bytes[26]) << 24, c.headerField);
    }

    // A null or empty name gives -1, and an unknown one gives 0. The match is exact, so lower case
    // or a trailing space makes a name unknown. The number is not always made of the name's
    // digits: "FBX60_KL60" gives 6000 and "FBX200508_KL70" gives 2005.
    const struct {
        const char* name;
        int version;
    } kNames[] = {{"", -1},
                  {nullptr, -1},
                  {"FBX201400", 201400},
                  {"FBX201300", 201300},
                  {"FBX201200", 201200},
                  {"FBX201100", 201100},
                  {"FBX201000", 201000},
                  {"FBX200900", 200900},
                  {"FBX200611", 200611},
                  {"FBX200608", 200608},
                  {"FBX200602_KL75", 200602},
                  {"FBX60_KL60", 6000},
                  {"FBX200508_KL70", 2005},
                  {"fbx201400", 0},
                  {"FBX201400 ", 0}};
    for (const auto& c : kNames) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(FbxFileVersionFromName(c.name), c.version);
    }

    // 7450 splits as 7 * 1000 + 4 * 100 + 50. The return value is the version without its
    // revision, here 7400.
    int major = 0, minor = 0, revision = 0;
    EXPECT_EQ(FbxSplitFileVersion(7450, major, minor, revision), 7400);
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(revision, 50);
}

// The extension is compared without regard to case and is never replaced: "dotted.b" becomes
// "dotted.b.fbx", while "upper.FBX" keeps its name.
TEST(FbxFieldFile, NameRulesAddFbxUnlessTheExtensionIsFbxOrTmp) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const struct {
        const char* given;
        const char* created;
    } kCases[] = {{"plain", "plain.fbx"}, {"upper.FBX", "upper.FBX"}, {"temp.tmp", "temp.tmp"},
                  {"shout.TMP", "shout.TMP"}, {"dotted.b", "dotted.b.fbx"}, {"done.fbx", "done.fbx"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.given);
        FbxStatus status;
        FbxFieldFile file(&status);
        ASSERT_TRUE(file.ProjectCreate(scratch.At(c.given).c_str(), nullptr, 7400, false, false));
        // GetFileName returns the name as the caller gave it, even when the file on disk gets
        // ".fbx" added. GetFullPath joins its argument to the folder of the open file.
        EXPECT_STREQ(file.GetFileName(), c.given);
        EXPECT_STREQ(file.GetFullPath("tex.png"), FbxPathJoin(scratch.Path().c_str(), "tex.png").Buffer());
        (void)file.ProjectClose();  // its failures land in the status
        // The disk is checked after ProjectClose, which gives the file its final name. Where an
        // extension was added, the bare name must not exist as well.
        EXPECT_TRUE(FbxPathFileExists(scratch.At(c.created).c_str()));
        if (std::string(c.given) != c.created) {
            EXPECT_FALSE(FbxPathFileExists(scratch.At(c.given).c_str()));
        }
    }
}

// The return value and `found` answer different questions. The call returns true for a missing
// file too and false just for the empty name, so `found` alone tells whether a file is there.
TEST(FbxFieldFile, MediaFilesAreFoundBesideTheFileOnly) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    { std::ofstream(scratch.At("tex.png")) << "png"; }
    ASSERT_TRUE(FbxPathCreateFolderTree(scratch.At("folder").c_str()));
    FbxStatus status;
    FbxFieldFile file(&status);
    FbxString name("tex.png");
    // It starts as true so that the call has to clear it; a result left unwritten would fail the
    // check below.
    bool found = true;
    // Without a file there is no folder to look in, and the current one is never used.
    EXPECT_TRUE(file.ResolveMediaFilePath(name, nullptr, nullptr, &found));
    EXPECT_FALSE(found);
    EXPECT_STREQ(name.Buffer(), "tex.png");

    ASSERT_TRUE(file.ProjectCreate(scratch.At("scene.fbx").c_str(), nullptr, 7400, false, false));
    const std::string beside = FbxPathJoin(scratch.Path().c_str(), "tex.png").Buffer();
    // "maps/old/tex.png" is found by its last component beside the scene file. A folder of the
    // right name does not count as a media file.
    const struct {
        const char* name;
        bool found;
    } kCases[] = {{"tex.png", true}, {"maps/old/tex.png", true}, {"", false}, {"missing.png", false},
                  {"folder", false}, {"/no/such/folder/missing.png", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        name = c.name;
        FbxString relative("untouched");
        // Presetting the opposite of the expected answer catches a call that does not set it.
        // Likewise, "untouched" shows that the relative name is written only when a file is found.
        found = !c.found;
        EXPECT_EQ(file.ResolveMediaFilePath(name, &relative, nullptr, &found), *c.name != 0);
        EXPECT_EQ(found, c.found);
        EXPECT_STREQ(name.Buffer(), c.found ? beside.c_str() : c.name);
        EXPECT_STREQ(relative.Buffer(), c.found ? "tex.png" : "untouched");
    }
    name = beside.c_str();  // an absolute name is taken as it is
    EXPECT_TRUE(file.ResolveMediaFilePath(name, nullptr, nullptr, &found));
    EXPECT_TRUE(found);
    EXPECT_STREQ(name.Buffer(), beside.c_str());
    (void)file.ProjectClose();
}

// The old file stays until the new file is whole and takes the name; a
// folder named like the file's media folder is the host's and stays, with
// what is in it, whatever the save's outcome.
TEST(FbxFieldFile, TheOldFileGoesOnlyWhenTheNewFileIsWholeAndTheMediaFolderStays) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ASSERT_TRUE(FbxPathCreateFolderTree(scratch.At("scene.fbd/inner").c_str()));
    // Each unnamed ofstream closes at the end of its statement, so the contents are on disk before
    // the first create.
    std::ofstream(scratch.At("scene.fbd/inner/media.png")) << "png";
    std::ofstream(scratch.At("scene.fbx")) << "old";
    ASSERT_TRUE(FbxPathCreateFolderTree(scratch.At("notes.fbd").c_str()));
    ASSERT_TRUE(FbxPathCreateFolderTree(scratch.At("folder.fbx").c_str()));
    std::ofstream(scratch.At("folder.fbx/keep.txt")) << "keep";

    FbxStatus status;
    FbxFieldFile file(&status);
    ASSERT_TRUE(file.ProjectCreate(scratch.At("scene.fbx").c_str(), nullptr, 7400, true, false));
    EXPECT_TRUE(file.WriteHeader());
    // Three bytes are the "old" written above. The new header is 27 bytes, so this size shows that
    // the save in progress does not write into the existing file.
    EXPECT_EQ(testing::ReadFileBytes(scratch.At("scene.fbx")).size(), 3u);
    EXPECT_TRUE(FbxPathFileExists(scratch.At("scene.fbd/inner/media.png").c_str()));
    // A file that failed keeps neither its bytes nor the old file's place.
    status.SetCode(FbxStatus::UnknownError, "failed");
    // Closing returns true although the save is thrown away. The status, not this return value,
    // tells whether a save succeeded.
    EXPECT_TRUE(file.ProjectClose());
    EXPECT_EQ(testing::ReadFileBytes(scratch.At("scene.fbx")).size(), 3u);
    EXPECT_TRUE(FbxPathFileExists(scratch.At("scene.fbd/inner/media.png").c_str()));
    // The error is sticky and would stop all later writes, so it is cleared before the same object
    // is used for a second save.
    status.Clear();
    ASSERT_TRUE(file.ProjectCreate(scratch.At("scene.fbx").c_str(), nullptr, 7400, true, false));
    EXPECT_TRUE(file.WriteHeader());
    EXPECT_TRUE(file.ProjectClose());
    // Now the new file has replaced the old one. It holds just the 27-byte header, because no
    // section was opened and so no footer was due.
    EXPECT_EQ(testing::ReadFileBytes(scratch.At("scene.fbx")).size(), 27u);
    EXPECT_EQ(testing::ReadWholeFile(scratch.At("scene.fbd/inner/media.png")), "png");
    // "notes.fbd" stays beside a ".tmp" name as well.
    ASSERT_TRUE(file.ProjectCreate(scratch.At("notes.tmp").c_str(), nullptr, 7400, true, false));
    EXPECT_TRUE(file.ProjectClose());
    EXPECT_TRUE(FbxPathIsDirectory(scratch.At("notes.fbd").c_str()));
    // An output name that is a folder is never removed; the create fails.
    EXPECT_FALSE(file.ProjectCreate(scratch.At("folder.fbx").c_str(), nullptr, 7400, true, false));
    EXPECT_TRUE(FbxPathFileExists(scratch.At("folder.fbx/keep.txt").c_str()));
    (void)file.ProjectClose();  // its failures land in the status
    // The exact listing also proves that the failed, the committed and the refused saves left no
    // working file in the folder.
    EXPECT_EQ(scratch.Names(),
              (std::vector<std::string>{"folder.fbx", "notes.fbd", "notes.tmp", "scene.fbd", "scene.fbx"}));
}

// Only ProjectClose commits a file of the object's own: one left open by a
// reset or by the object's end never takes its name, and leaves nothing
// behind. A caller's stream keeps the bytes, footer included.
TEST(FbxFieldFile, AFileLeftOpenIsThrownAwayUnlessTheStreamIsTheCallers) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "end of the object");
        FbxStatus status;
        {
            // The inner scope runs the destructor before the folder is listed. In the reset round
            // the file is already discarded by then, and the destructor has to cope with that.
            FbxFieldFile file(&status);
            ASSERT_TRUE(file.ProjectCreate(scratch.At("open.fbx").c_str(), nullptr, 7400, true, false));
            EXPECT_TRUE(file.WriteHeader());
            if (reset) {
                EXPECT_TRUE(file.ProjectReset());
            }
        }
        // Throwing an open file away is not an error, so the status stays clear in both rounds.
        EXPECT_FALSE(status.Error());
        EXPECT_EQ(scratch.Names(), std::vector<std::string>{});
    }
    testing::FailingStream stream;
    {
        FbxStatus status;
        FbxFieldFile file(&status);
        ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, false));
        EXPECT_TRUE(file.WriteHeader());
        EXPECT_TRUE(file.ProjectCreateSection());
    }
    // The copy is taken after the destructor has closed the open section. The size check below
    // keeps `end() - 16` within the vector, and the last 16 bytes show that the footer was written
    // to its end.
    const std::vector<uint8_t> bytes = stream.Bytes();
    ASSERT_GE(bytes.size(), 16u);
    const uint8_t kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                      0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
    EXPECT_TRUE(std::equal(kFooterMagic, kFooterMagic + 16, bytes.end() - 16));
}

TEST(FbxFieldFile, CreateFailuresReportTheOpenName) {
    testing::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // A regular file standing where a folder is needed makes the create fail whatever the user's
    // permissions are, so the test holds for an administrator too.
    std::ofstream(scratch.At("regular")) << "x";
    FbxStatus status;
    FbxFieldFile file(&status);
    // Under a regular file the system answers ENOTDIR.
    EXPECT_FALSE(file.ProjectCreate(scratch.At("regular/out").c_str(), nullptr, 7400, true, false));
    EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
    // The message names the file that was to be opened, with ".fbx" added, and not the name as
    // given.
    EXPECT_EQ(std::string(status.GetErrorString()), "Unable to create file " + scratch.At("regular/out.fbx"));
    // A failed create leaves no name behind, which is why the message of the WriteHeader call
    // below ends right after "file ".
    EXPECT_STREQ(file.GetFileName(), "");
    status.Clear();
    EXPECT_FALSE(file.WriteHeader());
    EXPECT_STREQ(status.GetErrorString(), "Unable to create file ");
    (void)file.ProjectClose();  // its failures land in the status

    status.Clear();
    EXPECT_FALSE(file.ProjectCreateStream(nullptr, nullptr, nullptr, 7400, true, false));
    EXPECT_STREQ(status.GetErrorString(), "Unable to create file ");
    // A null status is accepted, and closing an object that never opened a file succeeds.
    FbxFieldFile never(nullptr);
    EXPECT_TRUE(never.ProjectClose());
}

// Each extra character moves the footer by one byte, so the lengths 0 to 15 meet every position
// relative to a 16-byte boundary.
TEST(FbxFieldFile, FooterPaddingCoversEveryResidue) {
    testing::ScopedFixedClock clock;
    std::set<uint32_t> paddings;
    for (int length = 0; length < 16; ++length) {
        SCOPED_TRACE(length);
        const std::string text(static_cast<size_t>(length), 'p');
        const testing::WrittenFile written =
            WriteOnStream(true, Frame::kFile, [&](FbxFieldFile& f) { f.FieldWriteNamedString("Pad", text.c_str()); });
        const testing::FbxBinaryFile file = testing::ReadBinary(written.bytes);
        ASSERT_EQ(file.sections.size(), 1u);
        EXPECT_EQ(file.sections[0].footerBlock % 16, 0u);
        // With the footer block starting on a multiple of 16 and the file ending on one, the
        // block's own length is a multiple of 16 as well.
        EXPECT_EQ(written.bytes.size() % 16, 0u);
        paddings.insert(file.sections[0].padding);
    }
    // Sixteen different values between 1 and 16 are exactly 1 to 16. Padding is therefore never 0:
    // an already aligned footer gets 16 bytes.
    EXPECT_EQ(paddings.size(), 16u);
    EXPECT_EQ(*paddings.begin(), 1u);
    EXPECT_EQ(*paddings.rbegin(), 16u);
}

TEST(FbxFieldFile, SecondSectionFooterCarriesItsDistance) {
    testing::ScopedFixedClock clock;
    testing::FailingStream stream;
    FbxStatus status;
    {
        FbxFieldFile file(&status);
        ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7300, true, false));
        (void)file.WriteHeader();  // its failures land in the status
        EXPECT_EQ(file.GetCurrentSection(), -1);
        (void)file.ProjectCreateSection();  // its failures land in the status
        // A section cannot be opened inside another. The refusal shows only in the return value;
        // the status must still be clear at the end of the test.
        EXPECT_FALSE(file.ProjectCreateSection());
        EXPECT_EQ(file.GetCurrentSection(), 0);
        EXPECT_EQ(file.GetSectionVersion(0), 7300);
        // An index outside the sections made so far gives version 0 instead of an error.
        EXPECT_EQ(file.GetSectionVersion(-1), 0);
        EXPECT_EQ(file.GetSectionVersion(1), 0);
        file.FieldWriteNamedInt("First", 1);
        file.ProjectCloseSection();
        // Closing leaves no current section but keeps the count, so the next section gets index 1
        // and not 0 again.
        EXPECT_EQ(file.GetCurrentSection(), -1);
        (void)file.ProjectCreateSection();  // its failures land in the status
        EXPECT_EQ(file.GetCurrentSection(), 1);
        file.FieldWriteNamedInt("Second", 2);
        // The destructor closes the open section with its footer.
    }
    EXPECT_FALSE(status.Error()) << status.GetErrorString();
    const testing::FbxBinaryFile file = testing::ReadBinary(stream.Bytes());
    ASSERT_EQ(file.sections.size(), 2u);
    EXPECT_EQ(file.sections[0].distance, 0u);
    EXPECT_EQ(file.sections[1].distance, file.sections[1].footerBlock - file.sections[1].start);
    EXPECT_EQ(file.sections[1].version, 7300u);
    ASSERT_NE(file.sections[1].Find("Second"), nullptr);
    // The identity fields are repeated in each section, so the second one has its own FileId.
    EXPECT_NE(file.sections[1].Find("FileId"), nullptr);
}

// For the text form ProjectCreateSection returns false, and the closing calls in the helper add
// nothing. The bare frame writes no text header either, which leaves the one field as the whole
// output.
TEST(FbxFieldFile, AsciiFilesHaveNoSectionsAndNoFooter) {
    const testing::WrittenFile written = WriteOnStream(false, Frame::kBare, [](FbxFieldFile& f) {
        EXPECT_FALSE(f.ProjectCreateSection());
        f.FieldWriteNamedInt("Last", 9);
    });
    EXPECT_EQ(written.Text(), "Last: 9\n");
}

TEST(FbxFieldFile, FailingStreamMakesTheStatusSticky) {
    testing::ScopedFixedClock clock;
    const std::vector<uint8_t> golden = Golden("tree_binary.fbx");
    // Each round fails a later write of the same save. The loop has no fixed bound: once n passes
    // the number of writes nothing is injected, and that round must reproduce the golden file.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        testing::FailingStream stream(n);
        FbxStatus status;
        long writesBeforeClose = 0;
        {
            FbxFieldFile file(&status);
            ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, false));
            (void)file.WriteHeader();  // its failures land in the status
            (void)file.WriteWholeHeaderExtension(nullptr);  // its failures land in the status
            (void)file.ProjectCreateSection();  // its failures land in the status
            testing::WriteGoldenTree(file);
            // The count is taken before ProjectClose so that it covers the fields alone. The
            // section is still open here, and the close has to write its footer for the last round
            // to match the golden.
            writesBeforeClose = stream.WritesAfterInjection();
            (void)file.ProjectClose();  // its failures land in the status
        }
        if (!stream.Injected()) {
            EXPECT_FALSE(status.Error()) << status.GetErrorString();
            EXPECT_EQ(testing::HexDiff(golden, stream.Bytes()), "");
            break;
        }
        EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
        const std::string message = status.GetErrorString();
        EXPECT_TRUE(message == "Write error" || message == "Unknown error") << message;
        // Only the rest of the operation that failed may still write; every
        // later field, value and block writes nothing.
        EXPECT_LE(writesBeforeClose, 4);
    }
}

TEST(FbxFieldFile, ABinaryFileRefusesAStreamThatCannotSeekBack) {
    testing::ScopedFixedClock clock;
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        testing::FailingStream stream;
        stream.MakeForwardOnly();
        FbxStatus status;
        FbxFieldFile file(&status);
        const bool created = file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, binary, false);
        if (binary) {
            // Its record end offsets could never be patched.
            EXPECT_FALSE(created);
            EXPECT_EQ(status.GetCode(), FbxStatus::InvalidParameter);
            EXPECT_STREQ(status.GetErrorString(), "A binary file needs a stream that can seek back");
            // The refusal comes before any output, so the caller's stream is left as it was.
            EXPECT_TRUE(stream.Bytes().empty());
            continue;
        }
        // Text is written front to back and needs no seek.
        ASSERT_TRUE(created);
        testing::WriteFrame(file, Frame::kBare, testing::WriteGoldenTree);
        (void)file.ProjectClose();  // its failures land in the status
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        EXPECT_FALSE(stream.Bytes().empty());
    }
}

// Unlike the test before, the stream does not recover after the first failure, so the footer and
// the close meet failing writes too.
TEST(FbxFieldFile, WritesFailingForGoodFromTheNthOnEndInAnError) {
    testing::ScopedFixedClock clock;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        testing::FailingStream stream(n);
        stream.FailEveryWriteFromThen();
        FbxStatus status;
        {
            FbxFieldFile file(&status);
            ASSERT_TRUE(file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, false));
            testing::WriteFrame(file, Frame::kFile, testing::WriteGoldenTree);
            (void)file.ProjectClose();
        }
        if (!stream.Injected()) {
            EXPECT_FALSE(status.Error()) << status.GetErrorString();
            break;
        }
        EXPECT_EQ(status.GetCode(), FbxStatus::UnknownError);
        // The size may not grow after the first refused write, which shows that nothing more was
        // stored.
        EXPECT_EQ(stream.Bytes().size(), stream.SizeAtInjection());
    }
}

// Each round fails one later allocation until a round needs fewer than n. A failed allocation may
// end the save at any step, but it must show in the status and leak nothing.
TEST(FbxFieldFile, FailedAllocationsEndCleanly) {
    testing::ScopedFixedClock clock;
    const std::vector<uint8_t> golden = Golden("tree_binary.fbx");
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        testing::FailingStream stream;
        testing::CountingAllocator counting;
        counting.FailAt(n);
        bool failed = false;
        {
            FbxStatus status;
            {
                FbxFieldFile file(&status);
                // Creating may itself be the step that runs out of memory, so a false return is a
                // valid outcome here and not a test failure.
                if (file.ProjectCreateStream(&stream, nullptr, nullptr, 7400, true, false)) {
                    testing::WriteFrame(file, Frame::kFile, testing::WriteGoldenTree);
                    (void)file.ProjectClose();  // its failures land in the status
                }
            }
            // The error is copied out because the status must be destroyed before the live
            // allocations are counted; any memory it still held would look like a leak.
            failed = status.Error();
        }
        EXPECT_EQ(counting.Live(), 0);
        if (!counting.Injected()) {
            EXPECT_FALSE(failed);
            EXPECT_EQ(testing::HexDiff(golden, stream.Bytes()), "");
            break;
        }
        EXPECT_TRUE(failed) << "an allocation failure left a file reported as good";
    }
}

}  // namespace
}  // namespace orvan
