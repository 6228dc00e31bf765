/*
 * Exercises FbxString through tables of inputs with expected results and through chains of edits
 * in which each step works on the text left by the one before. CheckAll walks the tables and names
 * the row in any failure. The allocation tests put a counting allocator in place before the
 * strings are made and read its totals after they are gone. Where a check compares a buffer with
 * FbxEmptyText(), the address itself is the rule under test: an empty string without a block of
 * its own points to that shared text.
 */
#include "core/fbx_string.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "testing/comma_locale.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

struct IntCase {
    const char* what;
    int got, want;
    void Check() const { EXPECT_EQ(got, want); }
};

// The row owns its FbxString, so a temporary built in the table lives until Check runs. The
// comparison stops at the first zero byte, so bytes behind an embedded zero are not looked at.
struct TextCase {
    const char* what;
    FbxString got;
    const char* want;
    void Check() const { EXPECT_STREQ(got.Buffer(), want); }
};

template <typename Case, size_t N>
void CheckAll(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.Check();
    }
}

TEST(FbxString, EmptyFormsAndSameLengthAssignmentsAllocateNothing) {
    testing::CountingAllocator alloc;
    {
        // Six ways to be empty, including a null source with a nonzero count, must share one
        // address and request no memory. The inner scope ends before the counts are read, so that
        // Live() sees the work of the destructors.
        const FbxString a, b(nullptr), c(""), d("xyz", 0), e(nullptr, 3), f('x', 0);
        for (const FbxString* s : {&a, &b, &c, &d, &e, &f}) EXPECT_EQ(s->Buffer(), FbxEmptyText());
        FbxString s("abc");  // the one request
        const char* block = s.Buffer();
        const FbxString& self = s;
        // From here to the next pointer check the length stays 3, so the block is reused, even
        // when the source is the string's own buffer.
        s = self;
        s = "xyz";
        s.AssignBuffer(3, s.Buffer());
        EXPECT_EQ(s.Buffer(), block);
        EXPECT_STREQ(s.Buffer(), "xyz");
        s = static_cast<const char*>(nullptr);
        EXPECT_EQ(s.Buffer(), FbxEmptyText());
        s.Clear();  // emptying twice is harmless
    }
    EXPECT_EQ(alloc.Requests(), 1);
    EXPECT_EQ(alloc.Live(), 0);
    EXPECT_EQ(FbxEmptyText()[0], '\0');
}

TEST(FbxString, ConstructionAndAssignment) {
    char big[400];
    // The text has a sign, 309 digits, a point and six decimals, 317 characters in all, so 400
    // bytes hold it with its terminator.
    std::snprintf(big, sizeof big, "%f", -DBL_MAX);
    FbxString zeroChar;
    zeroChar = '\0';
    const TextCase kCases[] = {
        {"buffer keeps count bytes", FbxString("ab\0cd", 5), "ab"},
        {"filled", FbxString('x', 3), "xxx"},
        {"int", FbxString(-2147483647 - 1), "-2147483648"},
        {"float widened", FbxString(0.1f), "0.100000"},
        {"double", FbxString(1.5), "1.500000"},
        {"huge double is not cut", FbxString(-DBL_MAX), big},
        {"text max", FbxString().AssignTextMax("abcdef", 3), "abc"},
        {"text max null", FbxString("x").AssignTextMax(nullptr, 3), ""},
        {"zero char", zeroChar, ""},
    };
    CheckAll(kCases);
    // AssignChar of zero owns a 2-byte block though its length is 0.
    EXPECT_NE(zeroChar.Buffer(), FbxEmptyText());
    EXPECT_TRUE(zeroChar.IsEmpty());
}

TEST(FbxString, HandOverAndReserve) {
    FbxString a("abc"), b;
    a.Swap(b);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_STREQ(b.Buffer(), "abc");
    // The first pointer starts out non-null so that the null which Detach writes for an empty
    // string can be seen.
    char *none = a.Buffer(), *out = nullptr;
    a.Detach(&none);
    b.Detach(&out);
    EXPECT_EQ(none, nullptr);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(b.Buffer(), FbxEmptyText());
    // Detach passed ownership of the block to the caller, so it has to be released here.
    FbxFree(out);
    EXPECT_FALSE(a.ReserveBuffer(-1));
    EXPECT_TRUE(a.ReserveBuffer(0) && a.Buffer() == FbxEmptyText());
    ASSERT_TRUE(a.ReserveBuffer(3));
    EXPECT_EQ(a.Buffer()[3], '\0');
    // ReserveBuffer has already put a terminator at index 3, so copying three bytes without a zero
    // still gives a valid text.
    std::memcpy(a.Buffer(), "xyz", 3);
    EXPECT_STREQ(a.Buffer(), "xyz");
}

TEST(FbxString, AppendAndConcat) {
    FbxString s;
    s.AppendTextMax("abc", 2).AppendTextMax(nullptr, 5).AppendTextMax("zz", 0);
    s.AppendChar('-').AppendInt(7).AppendText(nullptr).AppendFloat(0.5f);
    const FbxString empty;
    const TextCase kCases[] = {
        {"appends", s, "ab-70.500000"},
        {"string+string", FbxString("a") + FbxString("b"), "ab"},
        {"string+null", FbxString("a") + static_cast<const char*>(nullptr), "a"},
        {"text+string", "x" + FbxString("a"), "xa"},
        {"char before/after", 'x' + FbxString("a") + 'y', "xay"},
        {"int before/after", 1 + FbxString("a") + -2, "1a-2"},
        {"float and double", 0.25f + FbxString("|") + 2.0, "0.250000|2.000000"},
    };
    CheckAll(kCases);
    EXPECT_EQ((empty + empty).Buffer(), FbxEmptyText());
    EXPECT_EQ((empty + "").Buffer(), FbxEmptyText());
}

TEST(FbxString, CharAtOutOfRangeIsAFreshZeroByte) {
    FbxString s("ab");
    // Index 2 is the terminator of "ab", so even that position counts as out of range.
    for (int index : {-1, 2, 100}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(s.CharAt(index), '\0');
        s.CharAt(index) = 'Z';  // belongs to no string
        EXPECT_EQ(s.CharAt(index), '\0');
        EXPECT_EQ(s.GetCharAt(index), '\0');
    }
    FbxString empty;
    // For an empty string index 0 is out of range too. A write that reached the shared empty text
    // would show up in other empty strings.
    empty.CharAt(0) = 'Q';
    EXPECT_STREQ(s.Buffer(), "ab");
    EXPECT_EQ(FbxEmptyText()[0], '\0');
    s.CharAt(1) = 'c';
    EXPECT_STREQ(s.Buffer(), "ac");
}

TEST(FbxString, SearchAndCompare) {
    const FbxString s("abcabc"), e;
    // Searches give an index or -1, with exceptions pinned down here: looking for '\0' gives the
    // length, 6, even with start 99, and a null text is found at 0. Comparison treats bytes as
    // unsigned, so 0xE9 (233) sorts after 'z' (122). A run of delimiters counts as one gap, so ",
    // a,, b ," has two tokens.
    const IntCase kCases[] = {
        {"FindChar", s.FindChar('c'), 2},
        {"FindChar start past end", s.FindChar('a', 99), -1},
        {"FindChar negative start", s.FindChar('a', -1), -1},
        {"FindChar zero past end", s.FindChar('\0', 99), 6},
        {"ReverseFindChar", s.ReverseFindChar('b'), 4},
        {"FindOneOf", s.FindOneOf("xc", 3), 5},
        {"FindOneOf null", s.FindOneOf(nullptr), -1},
        {"FindText", s.FindText("ca"), 2},
        {"FindText null", s.FindText(nullptr, 4), 0},
        {"FindText empty at 3", FbxString("abcdef").FindText("", 3), 3},
        {"IsCharInSet", FbxString::IsCharInSet('b', "ab"), 1},
        {"IsCharInSet null", FbxString::IsCharInSet('b', nullptr), 0},
        {"Compare null", FbxString("a").Compare(nullptr), 1},
        {"Compare empties", e.Compare(""), 0},
        {"Compare less", FbxString("ab").Compare("abc"), -1},
        {"Compare unsigned", FbxString("\xe9").Compare("z"), 1},
        {"NoCase equal", FbxString("AbC").CompareNoCase("aBc"), 0},
        {"NoCase ASCII only", FbxString("\xc9").CompareNoCase("\xe9") != 0, 1},
        {"==", s == "abcabc", 1},
        {"text < string", "abc" < s, 1},
        {"string >= string", s >= FbxString("abd"), 0},
        {"null == empty", static_cast<const char*>(nullptr) == e, 1},
        {"CountTokens", FbxString(", a,, b ,").CountTokens(" ,"), 2},
        {"no tokens", e.CountTokens(" ,"), 0},
        {"only delimiters", FbxString(" ,,").CountTokens(" ,"), 0},
        {"null set", s.CountTokens(nullptr), 1},
    };
    CheckAll(kCases);
}

TEST(FbxString, DerivedStringsAndTokens) {
    const FbxString s("abcdef"), t(", a,, b ,");
    // For Strip and Pad, mode 0 works on the end, 1 on the start and 2 on both. Padding "abc" to 6
    // on both sides splits three fill characters into one before and two after. The "\xa0" literal
    // is kept apart from "ab" because the hex escape would otherwise swallow those letters as
    // digits.
    const TextCase kCases[] = {
        {"token 0", t.GetToken(0, " ,"), "a"},
        {"token 1", t.GetToken(1, " ,"), "b"},
        {"token 2", t.GetToken(2, " ,"), ""},
        {"token -1", t.GetToken(-1, " ,"), ""},
        {"Mid cut", s.Mid(2, 10), "cdef"},
        {"Mid at end", s.Mid(6, 1), ""},
        {"Mid past end", s.Mid(7, 1), ""},
        {"Mid negative", s.Mid(-1, 2), ""},
        {"MidToEnd", s.MidToEnd(4), "ef"},
        {"MidToEnd negative", s.MidToEnd(-1), ""},
        {"Left", s.Left(2), "ab"},
        {"Right", s.Right(2), "ef"},
        {"Right all", s.Right(10), "abcdef"},
        {"Upper", FbxString("aZ1\xe9").Upper(), "AZ1\xe9"},
        {"Lower", FbxString("Az1\xc9").Lower(), "az1\xc9"},
        {"Strip both white", FbxString("  ab \t").Strip(2, 0), "ab"},
        {"Strip keeps high bytes",
         FbxString("\xa0"
                   "ab\n")
             .Strip(2, 0),
         "\xa0"
         "ab"},
        {"Strip trailing x", FbxString("xxabxx").Strip(0, 'x'), "xxab"},
        {"Strip leading x", FbxString("xxabxx").Strip(1, 'x'), "abxx"},
        {"Strip all", FbxString("xxxx").Strip(1, 'x'), ""},
        {"Pad both odd", FbxString("abc").Pad(2, 7, '*'), "**abc**"},
        {"Pad both even", FbxString("abc").Pad(2, 6, '*'), "*abc**"},
        {"Pad cut", FbxString("abc").Pad(0, 2, '*'), "ab"},
        {"Pad right", FbxString("abc").Pad(0, 5, '*'), "abc**"},
        {"Pad left", FbxString("abc").Pad(1, 5, '*'), "**abc"},
        {"Pad other mode", FbxString("abc").Pad(3, 5, '*'), "abc"},
    };
    CheckAll(kCases);
}

TEST(FbxString, Replace) {
    // The result is true when something was replaced and the string did not end up empty, so
    // removing "a" from "a" gives false just as a missing match does. Inserted text is not
    // searched again: "aaa" with "a" turned into "aa" stops at six letters.
    const struct {
        const char *text, *find, *replace, *want;
        bool result;
    } kCases[] = {
        {"aXa", "a", "bb", "bbXbb", true},  {"a", "a", "", "", false},
        {"aaa", "a", "aa", "aaaaaa", true}, {"abc", "x", "y", "abc", false},
        {"abc", "", "y", "abc", false},     {"abc", nullptr, "y", "abc", false},
        {"abab", "ab", nullptr, "", false}, {"xab", "ab", "", "x", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " / " + (c.find ? c.find : "null"));
        FbxString s(c.text);
        EXPECT_EQ(s.ReplaceAll(c.find, c.replace), c.result);
        EXPECT_STREQ(s.Buffer(), c.want);
    }
    FbxString s("abab");
    EXPECT_TRUE(s.FindAndReplace("ab", "X", 1));
    EXPECT_STREQ(s.Buffer(), "abX");
    EXPECT_FALSE(s.FindAndReplace("ab", "X", -1));  // start clamps to the end
    EXPECT_TRUE(s.ReplaceChar('b', 'c'));
    EXPECT_FALSE(s.ReplaceChar('q', 'c'));
    EXPECT_STREQ(s.Buffer(), "acX");
}

// Sources here overlap the string being changed, so an edit that freed or overwrote the old block
// before reading from it would give wrong text.
TEST(FbxString, SourceInsideTheStringItself) {
    FbxString s("abcdefghijklmnop");
    s.AppendString(s);
    EXPECT_STREQ(s.Buffer(), "abcdefghijklmnopabcdefghijklmnop");
    // Offset 26 of the 32 characters is the 'k' of the second copy, which leaves six characters.
    s = s.Buffer() + 26;
    EXPECT_STREQ(s.Buffer(), "klmnop");
    s = s.Mid(1, 4);
    EXPECT_STREQ(s.Buffer(), "lmno");
    s.AppendText(s.Buffer() + 1).AppendTextMax(s.Buffer(), 2);
    EXPECT_STREQ(s.Buffer(), "lmnomnolm");
    s.AssignTextMax(s.Buffer() + 3, 4);
    EXPECT_STREQ(s.Buffer(), "omno");
    s.FindAndReplace("n", s.Buffer());
    EXPECT_STREQ(s.Buffer(), "omomnoo");
    s = s + s;
    EXPECT_STREQ(s.Buffer(), "omomnooomomnoo");
}

TEST(FbxString, DoubleTextIgnoresTheProcessLocale) {
    FbxString a, b, c;
    {
        // The guard's scope covers just the making of the three texts. A formatter that followed
        // the locale would write "1,500000" on one of these routes.
        testing::ScopedCommaLocale comma;
        if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had";
        a = FbxString(1.5);
        b = FbxString("x") + 1.5f;
        c.AppendDouble(1.5);
    }
    EXPECT_STREQ(a.Buffer(), "1.500000");
    EXPECT_STREQ(b.Buffer(), "x1.500000");
    EXPECT_STREQ(c.Buffer(), "1.500000");
}

// A round of operations, each one step on the string alone, so that a failed
// allocation inside a step must leave the string empty.
void (*const kStringEdits[])(FbxString&) = {
    [](FbxString& t) { t = 'c'; },
    [](FbxString& t) {
        // The copy depends on the reserve having worked: after a failure the string points to the
        // shared empty text, which must not be written.
        if (t.ReserveBuffer(4)) std::memcpy(t.Buffer(), "wxyz", 4);
    },
    [](FbxString& t) { t = "alpha, beta, gamma"; },
    [](FbxString& t) { t.AppendString(t); },
    [](FbxString& t) { t = t.GetToken(1, ", "); },
    [](FbxString& t) { t.AppendChar('!'); },
    [](FbxString& t) { t.AppendDouble(2.5); },
    [](FbxString& t) { t.ReplaceAll("a", "<>"); },
    [](FbxString& t) { t = t.Upper(); },
    [](FbxString& t) { t = t.Pad(2, 30, '.'); },
    [](FbxString& t) { t = t.Strip(2, '.'); },
    [](FbxString& t) { t = t.Mid(2, 8); },
    [](FbxString& t) { t = t + 3; },
};

// Repeats the whole edit list and moves the failing request one further on in each round, so the
// requests take turns to fail. The first round that makes fewer requests than n sees no failure
// and ends the loop.
TEST(FbxString, FailedAllocationLeavesTheStringEmptyAndNothingLeaks) {
    for (long n = 1;; ++n) {  // fail the n-th request until none is injected
        SCOPED_TRACE(n);
        testing::CountingAllocator alloc;
        alloc.FailAt(n);
        {
            FbxString s;
            for (auto step : kStringEdits) {
                // Reading the flag before and after the step singles out the one step hit by the
                // failure. Later steps go on with the emptied string and may fill it again.
                const bool before = alloc.Injected();
                step(s);
                if (alloc.Injected() && !before) {
                    EXPECT_EQ(s.Buffer(), FbxEmptyText());
                }
            }
            if (!alloc.Injected()) {
                // Without a failure, "beta!2.500000" becomes "BET<>!2.500000", gains and loses its
                // outer dots, and Mid(2, 8) cuts out "T<>!2.50" before the 3 is added.
                EXPECT_STREQ(s.Buffer(), "T<>!2.503");
            }
        }
        EXPECT_EQ(alloc.Live(), 0);
        if (!alloc.Injected()) break;
    }
}

}  // namespace
}  // namespace orvan
