/*
 * Checks the reading and writing of cache data files made of nested IFF groups, in the FOR4 form
 * of "mcc" and the FOR8 form of "mcx". Files written through qvCacheFileIffIO are compared with
 * exact bytes, golden files and an independent reader, then read back. Group, Chunk and Header
 * build FOR4 files by hand, so that counts the writer would not produce can be given to the
 * reader. Reading follows one order throughout: open, seek a time, find a channel, read its size
 * and data, leave the group.
 */
#include "components/qv/qvCache/qv_cache_file_io.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/counting_alloc.h"
#include "testing/golden_files.h"
#include "testing/iff_reader.h"
#include "testing/scratch_folder.h"

namespace orvan {
namespace qv_cache_file_io_tests {

using testing::IffBigEndian;

qvString Utf8(const std::string& text) {
    return qvString(text.c_str(), qvEncodingUtf8);
}
// Most significant byte first: Be32(40) is 00 00 00 28.
std::string Be32(uint32_t value) {
    return IffBigEndian(value, 4);
}

// Two times of one "Points" channel of two x, y, z elements.
void WriteTwoTimes(qvCacheFileIffIO& io) {
    // The 0 and 1 go into STIM and ETIM and are not derived from the groups, whose times are 0 and
    // 250. A failed ASSERT here returns from this helper only, and the calling test goes on.
    ASSERT_TRUE(io.WriteHeader(u"0.1", 0, 1));
    // Two elements of three doubles take 2 * 3 * 8 = 48 bytes, the DVCA[48] of the trees below.
    // 1e300 does not fit a float, so a loss of precision on the way would show.
    const double points[2][6] = {{1, 2, 3, -4, 0.5, 6}, {1.5, 2, 3, -4, 0.25, 1e300}};
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(io.BeginChannelGroup());
        ASSERT_TRUE(io.WriteTime(k * 250));
        ASSERT_TRUE(io.WriteChannelName(u"Points"));
        // One call gives two chunks: SIZE with the element count, 2, and then DVCA with the data.
        ASSERT_TRUE(io.WriteDoubleVectorArray(points[k], 2));
        ASSERT_TRUE(io.EndGroup());
    }
}

// The header of a one-file "mcc" file is 48 bytes; a two-time cache and its
// "mcx" twin are golden files, and an independent reader takes both.
TEST(QvCacheFileIffIO, GoldenDataFiles) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string header = folder.At("header.mc");
    {
        qvCacheFileIffIO io(qvCacheFileWrite, u"mcc");
        ASSERT_TRUE(io.Open(Utf8(header)));
        ASSERT_TRUE(io.WriteHeader(u"0.1", 0, 1));
        ASSERT_TRUE(io.Close());
    }
    // Each of the three chunks takes 4 bytes of tag, 4 of size and 4 of data. With the 4 of "CACH"
    // that makes 4 + 3 * 12 = 40, the group's size, and "FOR4" with the size field brings the file
    // to 48. The version's 4 bytes include its final zero.
    EXPECT_EQ(testing::ReadWholeFile(header), "FOR4" + Be32(40) + "CACH" + "VRSN" + Be32(4) + std::string("0.1\0", 4) +
                                                  "STIM" + Be32(4) + Be32(0) + "ETIM" + Be32(4) + Be32(1));
    // A chunk starts with 8 bytes in FOR4, a tag and a 4-byte size, but with 16 in FOR8: tag, 4
    // zero bytes and an 8-byte size. CHNM is 7 because "Points" is stored with its final zero. The
    // tree shows sizes without padding.
    const struct {
        const char* format;
        const char* golden;
        int headerBytes;
        std::string tree;
    } kCases[] = {
        {"mcc", "two_times.mc", 8,
         "FOR4(CACH:VRSN[4] STIM[4] ETIM[4]) FOR4(MYCH:TIME[4] CHNM[7] SIZE[4] DVCA[48]) "
         "FOR4(MYCH:TIME[4] CHNM[7] SIZE[4] DVCA[48])"},
        {"mcx", "two_times.mcx", 16,
         "FOR8(CACH:VRSN[4] STIM[4] ETIM[4]) FOR8(MYCH:TIME[4] CHNM[7] SIZE[4] DVCA[48]) "
         "FOR8(MYCH:TIME[4] CHNM[7] SIZE[4] DVCA[48])"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        const std::string path = folder.At(c.golden);
        {
            qvCacheFileIffIO io(qvCacheFileWrite, Utf8(c.format));
            ASSERT_TRUE(io.Open(Utf8(path)));
            WriteTwoTimes(io);
        }  // closed, and named, by the destructor
        const std::string bytes = testing::ReadWholeFile(path);
        testing::MaybeRegenerateGolden(c.golden, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        const std::vector<uint8_t> golden = testing::ReadGolden(c.golden);
        EXPECT_EQ(bytes, std::string(golden.begin(), golden.end()));
        EXPECT_EQ(testing::IffTree(bytes, c.headerBytes), c.tree);
        // The doubles are big-endian: 1.0 is 3F F0 00 ...
        EXPECT_NE(bytes.find(std::string("\x3F\xF0\0\0\0\0\0\0", 8)), std::string::npos);

        qvCacheFileIffIO in(qvCacheFileRead, u"");
        ASSERT_TRUE(in.Open(Utf8(path)));
        // Open alone makes the version and the end time available; no ReadHeader call comes first.
        EXPECT_TRUE(in.GetVersion() == qvString(u"0.1"));
        EXPECT_EQ(in.GetEndTime(), 1);
        int32_t t = -1;
        // SeekTime enters the group of that time, and FindChannel then moves to the channel inside
        // it. ReadSize has to come before the array, since it gives the count the array is checked
        // against.
        ASSERT_TRUE(in.SeekTime(250, &t));
        ASSERT_TRUE(in.FindChannel(u"Points"));
        ASSERT_EQ(in.ReadSize(), 2u);
        double read[6] = {};
        ASSERT_TRUE(in.ReadDoubleVectorArray(read, 2));
        // The first group starts with 1, so 1.5 shows that the seek landed in the group of 250.
        EXPECT_EQ(read[0], 1.5);
        EXPECT_EQ(read[4], 0.25);
        EXPECT_EQ(read[5], 1e300);
        EXPECT_TRUE(in.LeaveGroup());
    }
}

// "CHNM" of 5 characters holds 6 bytes and pads to the group's alignment.
TEST(QvCacheFileIffIO, NameChunksPadToTheAlignment) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The size field holds 6, the five letters and the zero, while the data is padded to 8 bytes.
    // For mcx the chunk is 16 + 8 = 24 bytes; with the 4 of the group type that is 28, hence 4
    // more to reach 32.
    const struct {
        const char* format;
        std::string chunk;
    } kCases[] = {{"mcc", "CHNM" + Be32(6) + std::string("abcde\0\0\0", 8)},
                  // Then the group's own 4 bytes of padding to 8.
                  {"mcx", "CHNM" + Be32(0) + IffBigEndian(6, 8) + std::string("abcde\0\0\0", 8) + Be32(0)}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        const std::string path = folder.At(std::string("name.") + c.format);
        {
            qvCacheFileIffIO io(qvCacheFileWrite, Utf8(c.format));
            ASSERT_TRUE(io.Open(Utf8(path)));
            ASSERT_TRUE(io.BeginChannelGroup());
            ASSERT_TRUE(io.WriteChannelName(u"abcde"));
            ASSERT_TRUE(io.EndGroup());
        }
        const std::string bytes = testing::ReadWholeFile(path);
        // The chunk is the last thing in the file, so comparing the tail is enough and the length
        // of what precedes it does not matter.
        EXPECT_EQ(bytes.substr(bytes.size() - c.chunk.size()), c.chunk);
    }
}

// The size covers the 4 bytes of the type and the padded chunks, but not "FOR4" or the size field
// itself.
std::string Group(const std::string& type, const std::string& chunks) {
    return "FOR4" + Be32(static_cast<uint32_t>(4 + chunks.size())) + type + chunks;
}
// The size field keeps the unpadded length. Two bytes of data get (4 - 2) % 4 = 2 zeros; for four
// bytes the outer % 4 turns 4 - 0 into 0, so no padding is added.
std::string Chunk(const char* tag, const std::string& data) {
    std::string padded = data + std::string((4 - data.size() % 4) % 4, '\0');
    return tag + Be32(static_cast<uint32_t>(data.size())) + padded;
}
// The same 48 bytes that WriteHeader(u"0.1", 0, 1) gives for mcc.
std::string Header() {
    return Group("CACH", Chunk("VRSN", std::string("0.1\0", 4)) + Chunk("STIM", Be32(0)) + Chunk("ETIM", Be32(1)));
}

// Counts from the file are checked in 64 bits against the chunk: a count
// whose product wraps around 32 bits fails before anything is allocated,
// and a chunk one element short fails.
TEST(QvCacheFileIffIO, CountsMustMatchTheChunk) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("crafted.mc");
    {
        std::ofstream out(path, std::ios::binary);
        // 0x0AAAAAAB is 178956971, and times 24 bytes an element that is 4294967304, or 2^32 + 8.
        // In 32 bits it wraps to 8, exactly the length of the first DVCA chunk. The second group
        // claims 10 elements, 240 bytes, but holds 216, enough for 9.
        out << Header()
            << Group("MYCH", Chunk("TIME", Be32(0)) + Chunk("CHNM", std::string("P\0", 2)) +
                                 Chunk("SIZE", Be32(0x0AAAAAABu)) + Chunk("DVCA", std::string(8, '\x11')))
            << Group("MYCH", Chunk("TIME", Be32(250)) + Chunk("CHNM", std::string("P\0", 2)) +
                                 Chunk("SIZE", Be32(10)) + Chunk("DVCA", std::string(216, '\x22')));
    }
    qvCacheFileIffIO io(qvCacheFileRead, u"mcc");
    ASSERT_TRUE(io.Open(Utf8(path)));
    int32_t t = 0;
    ASSERT_TRUE(io.SeekTime(0, &t));
    ASSERT_TRUE(io.FindChannel(u"P"));
    const uint32_t huge = io.ReadSize();
    EXPECT_EQ(huge, 0x0AAAAAABu);
    // One double is all that a wrapped size of 8 would need, so the refusal has to come from the
    // 64-bit check.
    double small[1] = {};
    {
        testing::CountingAllocator counting;
        // The count is taken inside the scope of the counter, just before the call, so an
        // allocation made by the read itself would show as a difference.
        const long before = counting.Requests();
        EXPECT_FALSE(io.ReadDoubleVectorArray(small, huge));
        EXPECT_EQ(counting.Requests(), before);
    }
    // A refused read leaves the file usable: the group can still be left and another time sought.
    ASSERT_TRUE(io.LeaveGroup());
    ASSERT_TRUE(io.SeekTime(250, &t));
    ASSERT_TRUE(io.FindChannel(u"P"));
    ASSERT_EQ(io.ReadSize(), 10u);
    // There is room for all 10 elements, so it is the short chunk that fails the read.
    std::vector<double> ten(30);
    EXPECT_FALSE(io.ReadDoubleVectorArray(ten.data(), 10));
    EXPECT_TRUE(io.LeaveGroup());
}

// A time past every stored one fails after one pass and at most one
// rewind; the file is still usable after.
TEST(QvCacheFileIffIO, SeekTime) {
    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.At("seek.mc");
    {
        qvCacheFileIffIO io(qvCacheFileWrite, u"mcc");
        ASSERT_TRUE(io.Open(Utf8(path)));
        WriteTwoTimes(io);
    }
    qvCacheFileIffIO io(qvCacheFileRead, u"mcc");
    ASSERT_TRUE(io.Open(Utf8(path)));
    // The order matters: 0 after 250 needs a rewind, and the final 250 must be found after three
    // misses in a row. The misses lie past the end, between two stored times and before the first.
    const struct {
        int32_t t;
        bool found;
    } kCases[] = {{250, true}, {0, true}, {1000, false}, {100, false}, {-5, false}, {250, true}};
    int32_t out = -1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(io.SeekTime(c.t, &out), c.found);
        // Only a hit leaves the reader inside a group, so only then is there one to leave.
        if (c.found) {
            EXPECT_EQ(out, c.t);
            EXPECT_TRUE(io.LeaveGroup());
        }
    }
}

// Covers the small rules around a file: extensions, tags, refused opens, and the way a new file
// replaces an old one.
TEST(QvCacheFileIffIO, FilesAndFormats) {
    EXPECT_TRUE(qvCacheFileIffIO(qvCacheFileRead, u"mcc").GetExtension() == qvString(u"mc"));
    EXPECT_TRUE(qvCacheFileIffIO(qvCacheFileRead, u"mcx").GetExtension() == qvString(u"mcx"));
    // A format that is neither mcc nor mcx still gets the extension mc.
    EXPECT_TRUE(qvCacheFileIffIO(qvCacheFileRead, u"pc2").GetExtension() == qvString(u"mc"));
    EXPECT_EQ(qvIffTagFromText("FOR8"), kQvTagFOR8);
    // Text that is not a known group tag gives the empty tag, and for that tag qvCreateIffFile
    // makes no object.
    EXPECT_EQ(qvIffTagFromText("FORM"), qvIffTag());
    EXPECT_EQ(qvIffTagForFormat(u"mcx"), kQvTagFOR8);
    EXPECT_EQ(qvCreateIffFile(qvIffTag(), false), nullptr);

    testing::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string text = folder.At("text.mc");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tag is sniffed.
    std::ofstream(text, std::ios::binary) << "not an IFF file at all";
    EXPECT_EQ(qvSniffIffTag(Utf8(text)), qvIffTag());
    // A missing file gives the same empty tag as a file that is not IFF; the caller cannot tell
    // them apart by it.
    EXPECT_EQ(qvSniffIffTag(Utf8(folder.At("missing"))), qvIffTag());
    qvCacheFileIffIO reader(qvCacheFileRead, u"");
    EXPECT_FALSE(reader.Open(Utf8(text)));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.Open(u""));
    // The refused opens left the reader closed, so there is no header to read.
    EXPECT_FALSE(reader.ReadHeader());

    // A file being written keeps the old one under its name until it closes
    // whole; one that cannot be made leaves nothing.
    const std::string target = folder.At("kept.mc");
    std::ofstream(target, std::ios::binary) << "old";
    qvCacheFileIffIO writer(qvCacheFileWrite, u"mcc");
    ASSERT_TRUE(writer.Open(Utf8(target)));
    ASSERT_TRUE(writer.WriteHeader(u"0.1", 0, 1));
    ASSERT_TRUE(writer.BeginGroup(kQvTagMYCH));
    // The reader below asks for these chunks in the order they are written here.
    ASSERT_TRUE(writer.WriteBool(true));
    ASSERT_TRUE(writer.WriteInt3(-7));
    ASSERT_TRUE(writer.WriteTextChunk(qvIffTag("NOTE"), Utf8("line\nbreak")));
    ASSERT_TRUE(writer.EndGroup());
    // All groups are complete at this point, yet the old content is still there: Close makes the
    // exchange.
    EXPECT_EQ(testing::ReadWholeFile(target), "old");
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"kept.mc", "text.mc"}));
    qvCacheFileIffIO again(qvCacheFileRead, u"mcc");
    ASSERT_TRUE(again.Open(Utf8(target)));
    ASSERT_TRUE(again.FindGroup(kQvTagMYCH));
    bool flag = false;
    int32_t value = 0;
    qvString note;
    EXPECT_TRUE(again.ReadBool(&flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(again.ReadInt3(&value));
    EXPECT_EQ(value, -7);
    EXPECT_TRUE(again.ReadTextChunk(qvIffTag("NOTE"), note));
    EXPECT_TRUE(note == Utf8("line\nbreak"));
    // The group's one NOTE has been read already, and a second call fails instead of giving it
    // again.
    EXPECT_FALSE(again.ReadTextChunk(qvIffTag("NOTE"), note));

    qvCacheFileIffIO under(qvCacheFileWrite, u"mcc");
    // "text.mc" is a regular file, so nothing can be created beneath it.
    EXPECT_FALSE(under.Open(Utf8(folder.At("text.mc/under.mc"))));
    EXPECT_FALSE(under.IsOpen());
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"kept.mc", "text.mc"}));
}

}  // namespace qv_cache_file_io_tests
}  // namespace orvan
