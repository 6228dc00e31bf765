// Format rewriting, the counted formatters, the UTF-8 and locale conversions
// and the wide character classes.
#include "components/qv/qv_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/alloc.h"

namespace orvan {
namespace {

std::u16string Swapped(const char16_t* format) {
    char16_t* copy = qvSwapFormatWidth(format);
    std::u16string result = copy ? copy : u"<null>";
    FbxFree(copy);
    return result;
}

// Runs a test body under LC_CTYPE `name` and puts the old one back; false
// when the system has no such locale.
class CtypeLocale {
public:
    explicit CtypeLocale(const char* name) {
        const char* old = std::setlocale(LC_CTYPE, nullptr);
        mOld = old ? old : "C";
        mOk = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CtypeLocale() { std::setlocale(LC_CTYPE, mOld.c_str()); }
    bool Ok() const { return mOk; }

private:
    std::string mOld;
    bool mOk;
};

TEST(QvText, SwapFormatWidthExchangesOnlyPlainConversions) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } kCases[] = {
        {u"%s=%d", u"%S=%d"},
        {u"%-10.3S", u"%-10.3s"},
        {u"100%% %c", u"100%% %C"},
        {u"%ls", u"%ls"},
        {u"%hs %*s %+s %5C", u"%hs %*s %+s %5c"},
        {u"%", u"%"},
        {u"", u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.in, c.in + std::char_traits<char16_t>::length(c.in)));
        EXPECT_EQ(Swapped(c.in), c.out);
    }
    EXPECT_EQ(qvSwapFormatWidth(nullptr), nullptr);
}

TEST(QvText, CountedFormattersLeaveRoomForTheTerminator) {
    char narrow[16];
    EXPECT_EQ(qvSnprintf(narrow, 10, "%s", "12345678"), 8);
    EXPECT_STREQ(narrow, "12345678");
    EXPECT_EQ(qvSnprintf(narrow, 10, "%s", "123456789"), -1);
    EXPECT_EQ(qvSnprintf(narrow, 10, "%d", 1234567890), -1);
    EXPECT_EQ(qvSnprintf(narrow, 0, "x"), -1);
    EXPECT_EQ(qvSnprintf(nullptr, 10, "x"), -1);
    char16_t wide[16];
    EXPECT_EQ(qvSnwprintf(wide, 10, u"%S", u"12345678"), 8);
    EXPECT_EQ(std::u16string(wide), u"12345678");
    EXPECT_EQ(qvSnwprintf(wide, 10, u"%S", u"123456789"), -1);
    EXPECT_EQ(qvSnwprintf(wide, 10, nullptr), -1);
}

TEST(QvText, WideFormatsTakeArgumentsAsNarrowFormatsDo) {
    // In the caller's format %s and %c are narrow (UTF-8), %S and %C wide,
    // %ls wide and %hs narrow, on every platform; numbers print as "C" does.
    char16_t out[96];
    const int n = qvSnwprintf(out, 96, u"%s|%S|%c|%C|%ls|%hs|%-4.2S|%5.2f|%03d", "n\xC3\xA9", u"w\u3005", 'c',
                              u'\u3005', u"l", "h", u"abc", 3.14159, 7);
    const std::u16string expected = u"n\u00E9|w\u3005|c|\u3005|l|h|ab  | 3.14|007";
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    EXPECT_EQ(std::u16string(out), expected);
    // A narrow argument that is not UTF-8 shows U+FFFD, and precision counts units.
    ASSERT_GT(qvSnwprintf(out, 96, u"[%s][%.1s]", "a\xFFz", "\xF0\x9F\x98\x80"), 0);
    EXPECT_EQ(std::u16string(out), u"[a\uFFFDz][]");
}

TEST(QvText, Utf8ConversionsReplaceWhatIsIllFormed) {
    char16_t wide[8];
    EXPECT_EQ(qvUtf8ToWide("\xEF\xBB\xBF" "A", -1, wide, 8), 1);
    EXPECT_EQ(std::u16string(wide), u"A");
    EXPECT_EQ(qvUtf8ToWide("\xEF\xBB\xBF" "A", 4, wide, 8, true), 2);
    EXPECT_EQ(std::u16string(wide), u"\uFEFFA");
    // One U+FFFD per ill-formed sequence: a bad lead byte, a sequence cut
    // short by the next lead, an encoded surrogate.
    EXPECT_EQ(qvUtf8ToWide("\x80" "a\xE2\x82" "b\xED\xA0\x80", -1, wide, 8), 7);
    EXPECT_EQ(std::u16string(wide), u"\uFFFDa\uFFFDb\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(qvUtf8ToWide("\xF0\x9F\x98\x80", -1, nullptr, 0), 2);
    EXPECT_EQ(qvUtf8ToWide("abc", -1, wide, 2), 0);  // too small: nothing
    EXPECT_EQ(qvUtf8ToWide(nullptr, -1, wide, 8), 0);
    char narrow[8];
    EXPECT_EQ(qvWideToUtf8(u"\u00E9\xD800", -1, narrow, 8), 5);
    EXPECT_EQ(std::string(narrow), "\xC3\xA9\xEF\xBF\xBD");
    EXPECT_EQ(qvWideToUtf8(u"abc", -1, narrow, 3), 3);  // exactly fits: no terminator written
    EXPECT_EQ(qvUtf8SignatureLength("\xEF\xBB", 2), 0);
    EXPECT_EQ(qvUtf8SignatureLength("\xEF\xBB\xBF", -1), 3);
}

TEST(QvText, LocalFormsReplaceWhatTheLocaleCannotExpress) {
    // U+3005 has no form in the "C" locale of any platform; é has none in
    // the POSIX one (the Windows run-time maps 0-255 there).
    CtypeLocale c("C");
    ASSERT_TRUE(c.Ok());
    char narrow[8];
    bool exact = true;
    EXPECT_EQ(qvWideToLocal(u"a\u3005b", -1, narrow, 8, &exact), 3);
    EXPECT_EQ(std::string(narrow), "a?b");
    EXPECT_FALSE(exact);
    EXPECT_EQ(qvWideToLocal(u"abc", -1, narrow, 3, &exact), 0);  // no room for the terminator
    EXPECT_EQ(qvWideToLocal(u"abc", -1, nullptr, 0, &exact), 3);
    EXPECT_TRUE(exact);
#if !defined(_WIN32)
    EXPECT_EQ(qvWideToLocal(u"\u00E9", -1, narrow, 8, &exact), 1);
    EXPECT_EQ(std::string(narrow), "?");
    char16_t wide[8];
    EXPECT_EQ(qvLocalToWide("\xE9x", 2, wide, 8), 2);
    EXPECT_EQ(std::u16string(wide), u"?x");
    CtypeLocale utf8("C.UTF-8");
    if (utf8.Ok()) {
        EXPECT_EQ(qvWideToLocal(u"\u00E9\U0001F600", -1, narrow, 8, &exact), 6);
        EXPECT_EQ(std::string(narrow), "\xC3\xA9\xF0\x9F\x98\x80");
        EXPECT_TRUE(exact);
        EXPECT_EQ(qvLocalToWide("\xF0\x9F\x98\x80", 4, wide, 8), 2);
        EXPECT_EQ(qvMbsToWcs(wide, "\xC3\xA9", 8), 1u);
        EXPECT_EQ(qvMbsToWcs(wide, "\xC3", 8), static_cast<size_t>(-1));
    }
#endif
}

TEST(QvText, WideClassesCountLetterLikeUnitsAsLetters) {
    CtypeLocale c("C");
    EXPECT_TRUE(qvIsAlnum(u'\u3005'));
    EXPECT_TRUE(qvIsAlpha(u'\u3005'));
    EXPECT_TRUE(qvIsGraph(u'\u30FE'));
    EXPECT_FALSE(qvIsPunct(u'\u30FC'));
    EXPECT_FALSE(qvIsPrint(u'\t'));
    EXPECT_FALSE(qvIsLetterLike('a'));
    EXPECT_FALSE(qvIsAlpha('7'));
    EXPECT_TRUE(qvIsAlpha('x'));
    EXPECT_FALSE(qvIsAscii(static_cast<char>(0xE9)));
    EXPECT_TRUE(qvIsNewline(u'\r'));
    EXPECT_EQ(qvToUpper(u'a'), u'A');
    EXPECT_EQ(qvToUpper(static_cast<char16_t>(0xD800)), 0xD800);
}

}  // namespace
}  // namespace orvan
