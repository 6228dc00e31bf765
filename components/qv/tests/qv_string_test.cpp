// The string classes: the narrow cache, searching and editing at the edges,
// formatting passes, replacing, and what a failed allocation leaves.
#include "components/qv/qv_string.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/alloc.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

constexpr uint32_t npos = qvStringBase::npos;

// Built from pointer and length, so a zero character inside the text would not cut the comparison
// short.
std::u16string Text(const qvString& s) { return std::u16string(s.GetWide(), s.Length()); }

TEST(QvString, NarrowCacheFollowsEveryChange) {
    qvString s("\xEF\xBB\xBF" "caf\xC3\xA9", qvEncodingUtf8);
    // The three leading bytes are the UTF-8 byte order mark, which is dropped in decoding and does
    // not come back in GetUtf8.
    EXPECT_EQ(Text(s), u"caf\u00E9");
    EXPECT_STREQ(s.GetUtf8(), "caf\xC3\xA9");
    // Three letters, two bytes for U+00E9 and the terminating zero make 6, so this is a buffer
    // size and not a text length.
    EXPECT_EQ(s.GetUtf8ByteSize(), 6u);
    {
        // An unchanged string converts once per encoding.
        testing::CountingAllocator counter;
        const char* first = s.GetUtf8();
        const long requests = counter.Requests();
        EXPECT_EQ(s.GetUtf8(), first);
        EXPECT_EQ(counter.Requests(), requests);
    }
    qvString other(u"xyz");
    s.Swap(other);
    // Both strings had their texts swapped after one was already converted. The narrow form has to
    // follow its text, or s would still answer the old one.
    EXPECT_STREQ(s.GetUtf8(), "xyz");
    EXPECT_STREQ(other.GetUtf8(), "caf\xC3\xA9");
    s.Append(u'!');
    EXPECT_STREQ(s.GetUtf8(), "xyz!");
    *s.CharPointerAt(0) = u'X';
    // A write through the raw pointer is not noticed by the string, so the caller must drop the
    // narrow form. Without this call GetUtf8 could still return "xyz!".
    s.InvalidateNarrow();
    EXPECT_STREQ(s.GetUtf8(), "Xyz!");
    s.ToUpper();
    EXPECT_STREQ(s.GetUtf8(), "XYZ!");
    EXPECT_EQ(s.ToNarrowString(), "XYZ!");
}

TEST(QvString, LocalFormHasOneByteForEachCharacter) {
    // The local form depends on the locale of the process, so it is fixed to "C", where U+3005 has
    // no byte and turns into one '?'.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    qvString s(u"a\u3005b");
    EXPECT_STREQ(s.GetLocal(), "a?b");
    EXPECT_STREQ(s.GetUtf8(), "a\xE3\x80\x85" "b");  // asked in another encoding: converted again
    EXPECT_STREQ(s.GetLocal(), "a?b");
#if !defined(_WIN32)
    qvString accented(u"\u00E9");
    EXPECT_STREQ(accented.GetLocal(), "?");
#endif
    // Narrow text that decodes to nothing leaves the value; an assignment of
    // it makes the string empty.
    s.SetNarrow("\xEF\xBB\xBF", qvEncodingUtf8);
    EXPECT_EQ(Text(s), u"a\u3005b");
    s.Assign("\xEF\xBB\xBF", qvEncodingUtf8);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(QvString, SearchesAtTheEdges) {
    const qvString s(u"abcabc");
    const qvString empty;
    // An empty search text is never found, not even at position 0.
    EXPECT_EQ(s.Find(empty), npos);
    EXPECT_EQ(empty.Find(u"a"), npos);
    EXPECT_EQ(s.Find(u"bc"), 1u);
    EXPECT_EQ(s.Find(u"bc", 2), 4u);
    EXPECT_EQ(s.Find(u"bc", 99), npos);
    EXPECT_EQ(s.Find(u"abcabcx"), npos);
    EXPECT_EQ(s.ReverseFind(u"bc", npos), 4u);
    // The position is the highest index at which a match may begin. With 3 the match at 4 is out
    // of reach and the one at 1 is found; npos means from the end.
    EXPECT_EQ(s.ReverseFind(u"bc", 3), 1u);
    EXPECT_EQ(s.ReverseFind(u'a', 0), 0u);
    EXPECT_EQ(s.ReverseFind(u"x"), npos);
    EXPECT_EQ(s.FindFirstMatching([](uint32_t c) { return c == u'c'; }, 3), 5u);
    EXPECT_EQ(s.FindLastMatching([](uint32_t c) { return c == u'a'; }), 3u);
    EXPECT_EQ(s.FindLastMatching([](uint32_t c) { return c == u'a'; }, 2), 0u);
    // An empty string has no last index; length minus one would wrap around, so this case must be
    // answered without a look at the text.
    EXPECT_EQ(empty.FindLastMatching([](uint32_t) { return true; }), npos);
    // Ranges must end inside the text.
    const qvString five(u"12345");
    // A count of npos means up to the end, but the start must still be a character: 5 equals the
    // length and is refused. In the last check 4 + 2 goes past 5.
    EXPECT_FALSE(five.IsValidRange(5, npos));
    EXPECT_TRUE(five.IsValidRange(0, npos));
    EXPECT_TRUE(five.IsValidRange(4, 1));
    EXPECT_FALSE(five.IsValidRange(4, 2));
}

TEST(QvString, EditsClampPositionsPastTheEnd) {
    qvNarrowString s("abc");
    s.Insert(99, "X");
    EXPECT_STREQ(s.GetText(), "abcX");
    s.Erase(99, 1);
    EXPECT_STREQ(s.GetText(), "abcX");
    // The count is cut to what is left: from index 2 of "abcX" the two characters "cX" are
    // replaced by one 'Z'.
    s.Replace(2, 99, 'Z');
    EXPECT_STREQ(s.GetText(), "abZ");
    s.Prepend(s);  // reads itself while it changes
    EXPECT_STREQ(s.GetText(), "abZabZ");
    EXPECT_STREQ(s.Substring(4).GetText(), "bZ");
    EXPECT_TRUE(s.Substring(6).IsEmpty());
    EXPECT_EQ(s.CharAt(6), '\0');
    // At the length itself CharAt answers a zero character, but there is no character to point at,
    // so the pointer is null.
    EXPECT_EQ(s.CharPointerAt(6), nullptr);
    qvNarrowString slashes("\\\\\\");
    // Every character matches, so the backward scan has to stop at the start of the text.
    slashes.TrimTrailing('\\');
    EXPECT_TRUE(slashes.IsEmpty());
    qvNarrowString spaced(" \t x \n");
    spaced.TrimLeadingSpace().TrimTrailingSpace();
    EXPECT_STREQ(spaced.GetText(), "x");
    // Null texts read as empty.
    qvString none(static_cast<const char16_t*>(nullptr));
    none.Append(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.Compare(static_cast<const char16_t*>(nullptr)), 0);
    EXPECT_TRUE(qvString(static_cast<const char*>(nullptr), qvEncodingLocal).IsEmpty());
    // Reserve grows, never below the length.
    EXPECT_EQ(s.Reserve(2), s.Capacity());
    EXPECT_EQ(s.Reserve(100), 100u);
    EXPECT_STREQ(s.GetText(), "abZabZ");
}

TEST(QvString, ComparesAsUnsignedValues) {
    EXPECT_LT(qvNarrowString("ab").Compare("abc"), 0);
    // As a signed char E9 would be negative and sort before 'a'. Taken as unsigned it is 233
    // against 97.
    EXPECT_GT(qvNarrowString("\xE9").Compare("a"), 0);
    EXPECT_GT(qvString(u"\u00E9").Compare(u"z"), 0);
    EXPECT_EQ(qvString(u"ABC").CompareNoCase(qvString(u"abc")), 0);
    EXPECT_TRUE(qvString(u"a") < qvString(u"b"));
    EXPECT_TRUE(qvString(u"a") == u'a');
    qvStringBase& base = *qvString::Create(u"x");
    Append(base, qvString(u"y"));
    // The operands are of different string classes, so this append does nothing and the text stays
    // "xy".
    Append(base, qvNarrowString("not the same class"));
    EXPECT_EQ(Text(static_cast<qvString&>(base)), u"xy");
    qvString::Release(&static_cast<qvString&>(base));
}

TEST(QvString, FormatDoublesItsBufferOnlyWhenTheOutputDoesNotFit) {
    // 253 characters fit the first 256-character buffer, 254 need a second
    // pass with 512: one buffer request more.
    const struct {
        int length;
        long buffers;
    } kCases[] = {{253, 1}, {254, 2}, {300, 2}, {5000, 2}};
    // The row with 5000 characters expects no more buffers than the one with 254, so a second pass
    // must be enough for any of these lengths.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.length);
        const std::string text(static_cast<size_t>(c.length), 'x');
        qvNarrowString narrow;
        long requests = 0;
        {
            testing::CountingAllocator counter;
            // The source text exists before the counter does and the target is empty, so the
            // requests counted belong to Format alone.
            EXPECT_EQ(narrow.Format("%s", text.c_str()), static_cast<uint32_t>(c.length));
            requests = counter.Requests();
        }
        EXPECT_EQ(requests, c.buffers + 1);  // the buffers, then the value
        EXPECT_EQ(narrow, text.c_str());
        qvString wide;
        // The format is wide, yet %s takes a narrow string here.
        EXPECT_EQ(wide.Format(u"%s", text.c_str()), static_cast<uint32_t>(c.length));
        EXPECT_EQ(wide.ToNarrowString(), text.c_str());
    }
    qvString s(u"kept");
    // Empty output is reported as npos and leaves the old value, so Format cannot be used to clear
    // a string.
    EXPECT_EQ(s.Format(u""), npos);
    EXPECT_EQ(s.Format("%s", ""), npos);
    EXPECT_EQ(s.Format(static_cast<const char16_t*>(nullptr)), npos);
    EXPECT_EQ(Text(s), u"kept");
    EXPECT_EQ(s.Format(1, "%s=%d", "k", 5), 3u);
    EXPECT_EQ(Text(s), u"k=5");
    qvNarrowString n;
    // 0.125 is exact in binary and lies midway between 0.12 and 0.13; the tie goes to the even
    // digit. Four characters, the bar and "x" make 6.
    EXPECT_EQ(n.Format("%.2f|%s", 0.125, "x"), 6u);
    EXPECT_STREQ(n.GetText(), "0.12|x");
}

TEST(QvString, ReplaceAllResumesAfterTheReplacement) {
    qvString s(u"aaa");
    // The search goes on behind the inserted text. If it looked at the new "aa" again, it would
    // find "a" forever.
    s.ReplaceAll(u"a", u"aa");
    EXPECT_EQ(Text(s), u"aaaaaa");
    s.ReplaceAll(u"aa", u"");
    EXPECT_TRUE(s.IsEmpty());
    qvString path(u"C:\\a\\b");
    // An empty search text changes nothing, as the check after the next call shows.
    path.ReplaceAll(u"", u"x");
    path.ReplaceAll(qvString(u"\\"), qvString(u"/"));
    EXPECT_EQ(Text(path), u"C:/a/b");
    // The search text is the string being changed, so it must not be read again once the
    // replacement has begun.
    path.ReplaceAll(path, qvString(u"whole"));
    EXPECT_EQ(Text(path), u"whole");
}

TEST(QvString, FailedAllocationsLeaveTheValueWhole) {
    // Fail each request in turn: every step either did all of its change or
    // none of it, and nothing leaks.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        testing::CountingAllocator counter;
        counter.FailAt(n);
        {
            qvString s(u"base");
            // Read back and not assumed to be "base", because the constructor's own request may be
            // the one that fails.
            const std::u16string before = Text(s);
            s.Append(std::u16string(40, u'z').c_str());
            EXPECT_TRUE(Text(s) == before || Text(s) == before + std::u16string(40, u'z'));
            const std::u16string appended = Text(s);
            if (s.Format(u"%s-%d", "fmt", 42) == npos) EXPECT_EQ(Text(s), appended);
            else EXPECT_EQ(Text(s), u"fmt-42");
            const std::string utf8 = s.GetUtf8();
            // A failed conversion answers an empty string and not null. Otherwise the text is
            // plain ASCII, so bytes and characters are equal in number.
            EXPECT_TRUE(utf8.empty() || utf8.size() == s.Length());
            FbxTypedArray array(0, qvStringArrayType());
            if (qvStringArrayPush(array, s)) EXPECT_EQ(Text(qvStringArrayAt(array, 0)), Text(s));
            else EXPECT_EQ(array.GetCount(), 0);
        }
        // The block above has ended, so its strings and array are destroyed before the live
        // allocations are counted.
        EXPECT_EQ(counter.Live(), 0);
        // No failure was injected, so n exceeds the number of requests made: each of them has
        // failed once, and this last pass ran through undisturbed.
        if (!counter.Injected()) break;
    }
}

}  // namespace
}  // namespace orvan
