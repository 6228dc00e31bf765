#include "core/qv_iff_tag.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

// Every tag holds its characters from the most significant byte down, each
// as an unsigned byte, so a character of 0x80 or more spills into nothing.
TEST(QvIffTag, CharactersFromTheMostSignificantByte) {
    const struct {
        uint32_t tag;
        const char* text;
        uint32_t value;
    } kCases[] = {
        {kQvTagMYCH, "MYCH", 0x4D594348}, {kQvTagSIZE, "SIZE", 0x53495A45},
        {kQvTagBOOL, "BOOL", 0x424F4F4C}, {kQvTagINT3, "INT3", 0x494E5433},
        {kQvTagINTA, "INTA", 0x494E5441}, {kQvTagFVCA, "FVCA", 0x46564341},
        {kQvTagFBCA, "FBCA", 0x46424341}, {kQvTagCACH, "CACH", 0x43414348},
        {kQvTagSTIM, "STIM", 0x5354494D}, {kQvTagETIM, "ETIM", 0x4554494D},
        {kQvTagVRSN, "VRSN", 0x5652534E}, {kQvTagDVCA, "DVCA", 0x44564341},
        {kQvTagDBLA, "DBLA", 0x44424C41}, {kQvTagTIME, "TIME", 0x54494D45},
        {kQvTagCHNM, "CHNM", 0x43484E4D}, {kQvTagFOR4, "FOR4", 0x464F5234},
        {kQvTagEOVC, "EOVC", 0x454F5643}, {kQvTagCOPYRIGHT, "(c) ", 0x28632920},
        {kQvTagSHAP, "SHAP", 0x53484150}, {kQvTagFORPrefix, "FOR", 0x464F5200},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.tag, c.value);
        EXPECT_EQ(static_cast<uint32_t>(qvIffTag(c.text[0], c.text[1], c.text[2], c.text[3])), c.value);
    }
    EXPECT_EQ(static_cast<uint32_t>(qvIffTag('\xff', 0, 0, '\x80')), 0xFF000080u);
    EXPECT_EQ(kQvTagFOR8 & kQvTagPrefixMask, kQvTagFORPrefix);
    EXPECT_EQ(kQvTagPRO4 & kQvTagPrefixMask, kQvTagPROPrefix);
}

// From a text: the first four bytes as unsigned bytes, nothing spilling
// into the bytes before; a shorter text leaves the rest zero.
TEST(QvIffTag, FromTextSwapAndCursors) {
    EXPECT_EQ(qvIffTag("AB\xff" "D").GetValue(), 0x4142FF44u);
    EXPECT_EQ(qvIffTag("FOR4extra"), kQvTagFOR4);
    EXPECT_EQ(qvIffTag("AB").GetValue(), 0x41420000u);
    EXPECT_EQ(qvIffTag(static_cast<const char*>(nullptr)).GetValue(), 0u);
    qvIffTag tag(0x11223344u);
    tag.SwapBytes();
    EXPECT_EQ(tag.GetValue(), 0x44332211u);
    tag = 5u;
    EXPECT_NE(tag, kQvTagFOR4);

    const unsigned char bytes[] = {0x80, 0x00, 0x00, 0x01, 0x01, 0x02};
    int32_t remaining = 6;
    uint32_t value = 0;
    bool flag = false;
    unsigned char byte = 0;
    const unsigned char* at = qvIffTakeInt32(&value, &remaining, bytes);
    EXPECT_EQ(value, 0x80000001u);
    at = qvIffTakeFlag(&flag, &remaining, at);
    EXPECT_TRUE(flag);
    at = qvIffTakeByte(&byte, &remaining, at);
    EXPECT_EQ(byte, 2);
    EXPECT_EQ(at, bytes + 6);
    EXPECT_EQ(remaining, 0);
    // Nothing is read past the end.
    EXPECT_EQ(qvIffTakeByte(&byte, &remaining, at), nullptr);
    remaining = 3;
    EXPECT_EQ(qvIffTakeInt32(&value, &remaining, bytes), nullptr);
    EXPECT_EQ(remaining, 3);
}

}  // namespace
}  // namespace orvan
