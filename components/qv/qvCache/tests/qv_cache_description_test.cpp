/*
 * Checks how a cache description is saved as XML and read back. One test writes a filled
 * description, compares its bytes with a golden document and reads the same path into a second
 * object; another feeds hand-written documents to the reader. The last two cover an external
 * entity and writes that must be refused. FillPoints supplies the valid content that the golden
 * and failure tests share, and each test works in its own scratch folder, so no files pass between
 * them.
 */
#include "components/qv/qvCache/qv_cache_description.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "components/qv/qvCache/qv_cache_channel.h"
#include "testing/golden_files.h"
#include "testing/run_command.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace qv_cache_description_tests {

qvString Utf8(const std::string& text) {
    return qvString(text.c_str(), qvEncodingUtf8);
}

// Binary mode keeps a newline as the single byte given, and the stream closes on return, so a
// reader opened next finds the text on disk.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The golden document and the read-back checks below spell out these values, so a change here
// needs the same change in both.
void FillPoints(qvCacheDescription& description) {
    description.SetCacheType(qvCacheOneFile);
    description.SetFormat(u"mcc");
    description.SetRange(0, 500);
    description.SetTimePerFrame(250);
    description.SetVersion(u"2.0");
    // The ampersand and angle brackets are XML markup, so this extra comes back equal only if the
    // writer escapes them.
    EXPECT_TRUE(description.AddExtra(Utf8("A & B <c>")));
    // After the interpretation come sampling type, rate, start and end: here 0, 250, 0 and 500.
    EXPECT_TRUE(description.AddChannel(u"Points", qvCacheDoubleVectorArray, u"positions", 0, 250, 0, 500));
    // Sampling type 1 is what the reader makes of the word "irregular"; the start of -10 shows
    // that times may be negative.
    EXPECT_TRUE(description.AddChannel(u"Weights", 5, u"", 1, 0, -10, 20));
}

// The elements and attributes in their order, one element a line, no
// encoding declaration; xmllint takes the file, and it reads back whole.
TEST(QvCacheDescription, WritesTheGoldenDocumentAndReadsItBack) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("points.xml");
    qvCacheDescription written(Utf8(path));
    FillPoints(written);
    ASSERT_TRUE(written.Write());
    const std::string bytes = testing::ReadWholeFile(path);
    // This has to come before ReadGolden, so that a golden file rewritten here is the one
    // compared.
    testing::MaybeRegenerateGolden("points_description.xml", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const std::vector<uint8_t> golden = testing::ReadGolden("points_description.xml");
    EXPECT_EQ(bytes, std::string(golden.begin(), golden.end()));
    // Nothing but the final name may remain, so a temporary file left by Write would fail here.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"points.xml"});
#if !defined(_WIN32)
    if (testing::CommandSucceeds("command -v xmllint")) {
        // Starting at -1 makes the check fail if the command never reports a status.
        int status = -1;
        testing::RunCommand("xmllint --noout '" + path + "' 2>&1", status);
        EXPECT_EQ(status, 0);
    }
#endif

    // A second object is used so that the values checked can only have come from the file.
    qvCacheDescription read(Utf8(path));
    ASSERT_TRUE(read.Read());
    EXPECT_EQ(read.GetCacheType(), qvCacheOneFile);
    EXPECT_TRUE(read.GetFormat() == qvString(u"mcc"));
    EXPECT_TRUE(read.HasRange());
    EXPECT_EQ(read.GetRangeStart(), 0);
    EXPECT_EQ(read.GetRangeEnd(), 500);
    EXPECT_EQ(read.GetTimePerFrame(), 250);
    EXPECT_TRUE(read.GetVersion() == qvString(u"2.0"));
    ASSERT_EQ(read.GetExtraCount(), 1);
    EXPECT_TRUE(read.GetExtra(0) == Utf8("A & B <c>"));
    ASSERT_EQ(read.GetChannelCount(), 2);
    const qvCacheChannelDescription* points = read.GetChannel(0);
    EXPECT_TRUE(points->mName == qvString(u"Points"));
    EXPECT_EQ(points->mDataType, qvCacheDoubleVectorArray);
    EXPECT_TRUE(points->mInterpretation == qvString(u"positions"));
    EXPECT_EQ(points->mSamplingType, 0);
    EXPECT_EQ(points->mSamplingRate, 250);
    EXPECT_EQ(points->mEndTime, 500);
    // Type 5 has no name of its own: it comes back as 0.
    EXPECT_EQ(read.GetChannel(1)->mDataType, 0);
    EXPECT_EQ(read.GetChannelSamplingType(1), 1);
    EXPECT_EQ(read.GetChannelStartTime(1), -10);
    // Index 2 is one past the last channel and -1 lies before the first. Both are answered, not
    // refused: sampling type 1, and -1 for the rate and the end time. The 1 here is therefore the
    // fallback, not a value of channel 1.
    EXPECT_EQ(read.GetChannelSamplingType(2), 1);
    EXPECT_EQ(read.GetChannelSamplingRate(2), -1);
    EXPECT_EQ(read.GetChannelEndTime(-1), -1);
}

TEST(QvCacheDescription, ReadsLeniently) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The rate 'x' does not scan and 'irregular' is in lower case, yet the channel is still taken:
    // the end of this test finds rate 0 and sampling type 1.
    const std::string channel =
        "<Channels><c ChannelName='n' ChannelType='Int32Array' ChannelInterpretation='i' SamplingType='irregular' "
        "SamplingRate='x' StartTime='5' EndTime='9'/></Channels>";
    // An absent element leaves a default, such as 250 for the time per frame, and a number that
    // does not scan gives 0. A missing Type, TimePerFrame or channel attribute fails the read,
    // while a missing Format falls back to mcc. Where ok is false, the fields after it are
    // fillers.
    const struct {
        const char* name;
        std::string text;
        bool ok;
        int32_t type;
        const char* format;
        int32_t timePerFrame;
    } kCases[] = {
        {"other root", "<Vexor_Cache_File><cacheType Type='OneFile' Format='mcx'/></Vexor_Cache_File>", true,
         qvCacheOneFile, "mcx", 250},
        {"no cacheType", "<Tessarin_Cache_File>" + channel + "</Tessarin_Cache_File>", true, qvCacheOneFilePerFrame,
         "mcc", 250},
        {"no Format", "<Tessarin_Cache_File><cacheType Type='OneFile'/><cacheTimePerFrame TimePerFrame='12'/>"
                      "<unknown/></Tessarin_Cache_File>",
         true, qvCacheOneFile, "mcc", 12},
        {"number that does not scan", "<Tessarin_Cache_File><cacheTimePerFrame TimePerFrame='abc'/></Tessarin_Cache_File>",
         true, qvCacheOneFilePerFrame, "mcc", 0},
        {"trailing blank", "<Tessarin_Cache_File><cacheType Type='OneFilePerFrame '/></Tessarin_Cache_File>", false,
         0, "", 0},
        {"Type missing", "<Tessarin_Cache_File><cacheType Format='mcc'/></Tessarin_Cache_File>", false, 0, "", 0},
        {"TimePerFrame missing", "<Tessarin_Cache_File><cacheTimePerFrame/></Tessarin_Cache_File>", false, 0, "", 0},
        {"channel attribute missing",
         "<Tessarin_Cache_File><Channels><c ChannelName='n'/></Channels></Tessarin_Cache_File>", false, 0, "", 0},
        {"wrong root", "<Cache_File/>", false, 0, "", 0},
        {"not XML", "<Tessarin_Cache_File>", false, 0, "", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The same path serves each row; opening it for writing cuts off the text of the row
        // before.
        const std::string path = folder.At("d.xml");
        WriteText(path, c.text);
        qvCacheDescription description(Utf8(path));
        ASSERT_EQ(description.Read(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(description.GetCacheType(), c.type);
        EXPECT_TRUE(description.GetFormat() == Utf8(c.format));
        EXPECT_EQ(description.GetTimePerFrame(), c.timePerFrame);
    }
    const std::string path = folder.At("c.xml");
    WriteText(path, "<Tessarin_Cache_File>" + channel + "</Tessarin_Cache_File>");
    qvCacheDescription description(Utf8(path));
    ASSERT_TRUE(description.Read());
    ASSERT_EQ(description.GetChannelCount(), 1);
    EXPECT_EQ(description.GetChannel(0)->mSamplingType, 1);
    EXPECT_EQ(description.GetChannel(0)->mSamplingRate, 0);
    EXPECT_EQ(description.GetChannel(0)->mDataType, qvCacheInt32Array);
    EXPECT_FALSE(qvCacheDescription(Utf8(folder.At("missing.xml"))).Read());
}

// An external entity is never loaded: its text does not reach the extras.
TEST(QvCacheDescription, LoadsNoExternalEntity) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The entity's target really exists, so a reader that did load it would turn "x&s;y" into
    // "xSECRETy" and be caught below.
    WriteText(folder.At("secret.txt"), "SECRET");
    const std::string path = folder.At("e.xml");
    WriteText(path, "<?xml version='1.0'?>\n<!DOCTYPE Tessarin_Cache_File [<!ENTITY s SYSTEM 'file://" +
                        folder.At("secret.txt") + "'>]>\n<Tessarin_Cache_File><extra>x&s;y</extra></Tessarin_Cache_File>");
    qvCacheDescription description(Utf8(path));
    // Whether the reader takes the document or refuses it, the file stays unread.
    (void)description.Read();
    // If the document was refused there may be no extras, and the loop then has nothing to check.
    for (int i = 0; i < description.GetExtraCount(); ++i) {
        qvString extra = description.GetExtra(i);
        EXPECT_EQ(std::string(extra.GetUtf8()).find("SECRET"), std::string::npos);
    }
}

// A save that cannot be made leaves nothing and answers false; an invalid
// cache type or sampling type writes nothing.
TEST(QvCacheDescription, FailedWrites) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // "file" is a regular file, so no directory can stand above "file/under.xml" and the save
    // cannot succeed.
    WriteText(folder.At("file"), "plain");
    qvCacheDescription under(Utf8(folder.At("file/under.xml")));
    FillPoints(under);
    EXPECT_FALSE(under.Write());
    const std::string kept = folder.At("kept.xml");
    // The old text is the marker: it shows that neither refused write below touched its target.
    WriteText(kept, "old");
    qvCacheDescription badType(Utf8(kept));
    FillPoints(badType);
    // FillPoints has just set a valid type, so this 0 is the only thing wrong with the
    // description.
    badType.SetCacheType(0);
    EXPECT_FALSE(badType.Write());
    qvCacheDescription badSampling(Utf8(kept));
    // AddChannel accepts sampling type 2; the refusal comes only at Write.
    ASSERT_TRUE(badSampling.AddChannel(u"x", 2, u"", 2, 1, 0, 0));
    EXPECT_FALSE(badSampling.Write());
    EXPECT_EQ(testing::ReadWholeFile(kept), "old");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"file", "kept.xml"}));
}

}  // namespace qv_cache_description_tests
}  // namespace orvan
