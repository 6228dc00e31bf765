/*
 * Converts text between UTF-8, the local encoding and UTF-16, and checks the result, the reported
 * size and the size of the block requested. Table-driven cases put valid and malformed input
 * through each direction; malformed input gives an empty text, while null input or a failed
 * allocation gives a null pointer. The converters hand out blocks that the caller releases with
 * FbxFree, and a counting allocator confirms that none is left. The last test covers bounded
 * formatting, character searches and filling.
 */
#include "core/text_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Inputs live in blocks of exactly their size, so a read past the terminator
// is caught by the address sanitizer.
std::unique_ptr<char[]> ExactText(const std::string& bytes) {
    // One extra byte takes the terminator, which c_str() supplies for the copy.
    std::unique_ptr<char[]> text(new char[bytes.size() + 1]);
    std::memcpy(text.get(), bytes.c_str(), bytes.size() + 1);
    return text;
}

std::unique_ptr<char16_t[]> ExactWide(const std::u16string& units) {
    std::unique_ptr<char16_t[]> text(new char16_t[units.size() + 1]);
    // The length is in bytes, so the unit count with its terminator is doubled.
    std::memcpy(text.get(), units.c_str(), (units.size() + 1) * sizeof(char16_t));
    return text;
}

TEST(TextConversion, Utf8ToWideTable) {
    // One bad sequence empties the whole result: "ab" followed by a cut-off lead byte does not
    // even keep "ab".
    const struct {
        const char* name;
        std::string in;
        std::u16string out;
    } kCases[] = {
        {"empty", "", u""},
        {"ascii", "Az09~", u"Az09~"},
        {"2-byte", "\xC3\xA9", u"\u00E9"},
        {"3-byte", "a\xE2\x82\xAC", u"a\u20AC"},
        {"4-byte", "\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"},
        {"highest", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"truncated 2", "ab\xC3", u""},
        {"truncated 3", "\xE2\x82", u""},
        {"truncated 4", "x\xF0\x9F\x98", u""},
        {"lone continuation", "a\x80", u""},
        {"bad continuation", "\xC3(", u""},
        {"overlong", "\xC0\xAF", u""},
        {"overlong 3", "\xE0\x80\xAF", u""},
        {"encoded surrogate", "\xED\xA0\x80", u""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u""},
        {"invalid lead", "\xFF", u""},
    };
    testing::CountingAllocator counter;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto in = ExactText(c.in);
        // Both converters get the same bytes and must agree, so the local encoding is expected to
        // behave as UTF-8 here.
        for (int local = 0; local < 2; ++local) {
            char16_t* out = nullptr;
            size_t count = 99;
            if (local) FbxLocalToWide(in.get(), out, &count);
            else FbxUTF8ToWide(in.get(), out, &count);
            ASSERT_NE(out, nullptr);
            // The count is the block's size in units, not the text length. UTF-8 never needs more
            // UTF-16 units than it has bytes, so input length plus one is enough: the five-byte
            // "4-byte" row gets six units, of which three hold text.
            EXPECT_EQ(count, c.in.size() + 1);
            EXPECT_EQ(counter.LastAllocateSize(), 2 * (c.in.size() + 1));
            // The whole block: the converted units, then zeros.
            std::u16string block(out, count);
            std::u16string expected = c.out;
            // Padding the expectation with zeros checks the unused tail too. A rejected input must
            // therefore leave a block of zeros only.
            expected.resize(count, u'\0');
            EXPECT_EQ(block, expected);
            FbxFree(out);
        }
    }
    EXPECT_EQ(counter.Live(), 0);
}

TEST(TextConversion, WideToUtf8Table) {
    // Surrogates count only as a high one followed by a low one. Any other arrangement empties the
    // result, while U+FFFF passes as an ordinary three-byte character.
    const struct {
        const char* name;
        std::u16string in;
        std::string out;
    } kCases[] = {
        {"empty", u"", ""},
        {"ascii", u"Hi", "Hi"},
        {"2-byte", u"\u00E9", "\xC3\xA9"},
        {"3-byte", u"\u20AC\uFFFF", "\xE2\x82\xAC\xEF\xBF\xBF"},
        {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"lone high at end", u"a\xD83D", ""},
        {"lone high", u"\xD83D" u"a", ""},
        {"lone low", u"\xDE00", ""},
        {"reversed pair", u"\xDE00\xD83D", ""},
    };
    testing::CountingAllocator counter;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto in = ExactWide(c.in);
        char* out = nullptr;
        size_t size = 0;
        FbxWideToUTF8(in.get(), out, &size);
        ASSERT_NE(out, nullptr);
        // Again the size of the block, not of the text: "Hi" reports (2 + 1) * 8 = 24 bytes.
        EXPECT_EQ(size, (c.in.size() + 1) * 8);
        EXPECT_EQ(counter.LastAllocateSize(), size);
        EXPECT_EQ(std::string(out), c.out);
        FbxFree(out);

        FbxWideToLocal(in.get(), out, &size);
        ASSERT_NE(out, nullptr);
        // Three bytes a unit are enough, since a single unit takes at most three and a surrogate
        // pair takes four for its two. "Hi" reports 9.
        EXPECT_EQ(size, (c.in.size() + 1) * 3);
        EXPECT_EQ(std::string(out), c.out);
        FbxFree(out);
    }
    // The longest local form of every unit fits.
    const auto wide = ExactWide(u"\u4E00\u4E00\u4E00");
    char* out = nullptr;
    FbxWideToLocal(wide.get(), out);
    EXPECT_EQ(std::string(out), "\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80");
    FbxFree(out);
    EXPECT_EQ(counter.Live(), 0);
}

TEST(TextConversion, LocalAndUtf8BetweenThemselves) {
    const struct {
        std::string in;
        std::string out;
    } kCases[] = {{"", ""}, {"plain", "plain"}, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, {"bad\xC3", ""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        const auto in = ExactText(c.in);
        char* out = nullptr;
        size_t size = 0;
        FbxLocalToUTF8(in.get(), out, &size);
        EXPECT_EQ(std::string(out), c.out);
        // This direction reports the size of the output, so the rejected "bad" row gives 1. The
        // opposite direction below reports the input's size, 5 for the same row.
        EXPECT_EQ(size, c.out.size() + 1);
        FbxFree(out);
        FbxUTF8ToLocal(in.get(), out, &size);
        EXPECT_EQ(std::string(out), c.out);
        EXPECT_EQ(size, c.in.size() + 1);
        FbxFree(out);
    }
}

TEST(TextConversion, NullInputAndFailedAllocationGiveNull) {
    testing::CountingAllocator counter;
    // The pointers start out non-null and the size at 5, so the nulls and zeros below can only
    // have been written by the calls.
    char16_t* wide = reinterpret_cast<char16_t*>(&counter);
    char* text = reinterpret_cast<char*>(&counter);
    size_t size = 5;
    FbxUTF8ToWide(nullptr, wide, &size);
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(size, 0u);
    FbxWideToUTF8(nullptr, text);
    EXPECT_EQ(text, nullptr);
    FbxLocalToUTF8(nullptr, text);
    EXPECT_EQ(text, nullptr);
    FbxUTF8ToLocal(nullptr, text);
    EXPECT_EQ(text, nullptr);
    // Null input is answered before any memory is requested.
    EXPECT_EQ(counter.Requests(), 0);

    counter.FailAt(1);
    FbxUTF8ToWide("abc", wide, &size);
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(size, 0u);
    // Armed again, because the failure above was used up by the first conversion.
    counter.FailAt(1);
    FbxWideToUTF8(u"abc", text);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(counter.Live(), 0);
}

TEST(TextConversion, FormatStringAndSearches) {
    char buffer[20];
    EXPECT_EQ(FormatString(buffer, sizeof buffer, "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
    EXPECT_EQ(FormatString(buffer, sizeof buffer, "%.2f", 1.5), 4);
    EXPECT_STREQ(buffer, "1.50");
    // A cut text is still terminated and reports what was written.
    EXPECT_EQ(FormatString(buffer, 4, "%s", "abcdef"), 3);
    EXPECT_STREQ(buffer, "abc");
    // With no room or no buffer nothing can be written, not even a terminator, and the answer is
    // 0.
    EXPECT_EQ(FormatString(buffer, 0, "%d", 1), 0);
    EXPECT_EQ(FormatString(nullptr, 10, "%d", 1), 0);

    const char* text = "a/b/c";
    EXPECT_EQ(FbxStrChr(text, '/'), text + 1);
    EXPECT_EQ(FbxStrRChr(text, '/'), text + 3);
    // The earliest match in the text wins, not the order of the set: b at index 2 comes before c
    // at 4.
    EXPECT_EQ(FbxStrPBrk(text, "cb"), text + 2);
    EXPECT_EQ(FbxStrStr(text, "b/"), text + 2);
    EXPECT_EQ(FbxStrChr(static_cast<const char*>(nullptr), 'a'), nullptr);
    const char16_t* wide = u"x.y.z";
    EXPECT_EQ(FbxWcsChr(wide, u'.'), wide + 1);
    EXPECT_EQ(FbxWcsRChr(wide, u'.'), wide + 3);
    EXPECT_EQ(FbxWcsChr(wide, u'q'), nullptr);
    // The terminator itself can be searched for, which gives the end of the text.
    EXPECT_EQ(FbxWcsChr(wide, u'\0'), wide + 5);

    char16_t units[6] = {1, 1, 1, 1, 1, 1};
    // Five of six units are filled. The last keeps its 1, so no terminator is added.
    EXPECT_EQ(FbxFillWide(units, u'w', 5), units);
    EXPECT_EQ(std::u16string(units, 6), std::u16string(u"wwwww\x01"));
}

}  // namespace
}  // namespace orvan
