/*
 * Tests a list of strings that each carry a number, filled from one text split at "~", by index,
 * or by adding at the end. The tests follow the indices that calls return, since -1 marks failure,
 * and check that copies are independent. Sorted lookup is tried only after Sort, on whose order it
 * relies.
 */
#include "core/string_list.h"

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

TEST(StringList, TextSplitAndJoin) {
    const struct {
        const char* in;
        int count;
        const char* out;
    } kCases[] = {{"a~~b~", 3, "a~~b"}, {"", 0, ""}, {"one", 1, "one"}, {"~", 1, ""}, {"x~y", 2, "x~y"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        FbxStringList list;
        // This entry must vanish, as SetText replaces the content and does not append.
        EXPECT_GE(list.Add("old"), 0);
        list.SetText(c.in);
        EXPECT_EQ(list.GetCount(), c.count);
        FbxString joined;
        list.GetText(joined);
        EXPECT_STREQ(joined.Buffer(), c.out);
    }
    FbxStringList list;
    EXPECT_EQ(list.SetText("a~~b~"), 2);  // the last insertion's index
    EXPECT_STREQ(list.GetStringAt(1), "");
}

TEST(StringList, InsertSetRemoveAndCopy) {
    testing::CountingAllocator alloc;
    {
        FbxStringList list;
        EXPECT_EQ(list.InsertAt(0, "b", 2), 0);
        EXPECT_EQ(list.InsertAt(100, "c", 3), 1);  // past the end appends
        EXPECT_EQ(list.InsertAt(0, "a", 1), 0);
        EXPECT_EQ(list.InsertAt(-1, "z"), -1);
        EXPECT_EQ(list.Find("c"), 2);
        EXPECT_EQ(list.Find("C"), -1);
        EXPECT_EQ(list.GetReferenceAt(2), 3u);
        EXPECT_TRUE(list.SetStringAt(2, "d"));
        EXPECT_FALSE(list.SetStringAt(3, "e"));
        EXPECT_EQ(list.GetStringAt(3), nullptr);

        FbxStringList copy(list);
        list.RemoveAt(0);
        list.RemoveAt(7);  // ignored
        EXPECT_EQ(list.GetCount(), 2);
        EXPECT_STREQ(list.GetStringAt(0), "b");
        EXPECT_EQ(copy.GetCount(), 3);
        EXPECT_STREQ(copy.GetStringAt(2), "d");
        EXPECT_EQ(copy.GetReferenceAt(0), 1u);
        copy = list;
        EXPECT_EQ(copy.GetCount(), 2);
        // Assigning a list to itself must not clear it before reading from it.
        copy = copy;
        EXPECT_EQ(copy.GetCount(), 2);

        alloc.FailAt(1);
        EXPECT_EQ(list.Add("x"), -1);
        EXPECT_EQ(list.GetCount(), 2);
    }
    EXPECT_EQ(alloc.Live(), 0);
}

TEST(StringList, SortAndSortedFind) {
    FbxStringList list;
    for (const char* text : {"delta", "Alpha", "charlie", "alpha", "Bravo"}) EXPECT_GE(list.Add(text), 0);
    list.Sort();
    // Letter case only breaks ties: "Alpha" and "alpha" stay together ahead of "Bravo", with the
    // capital first.
    const char* expected[] = {"Alpha", "alpha", "Bravo", "charlie", "delta"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(list.GetStringAt(i), expected[i]);
    // Both spellings match without case, and the first of them is returned. The case-sensitive
    // search must go on to index 1.
    EXPECT_EQ(list.FindSorted("ALPHA", false), 0);
    EXPECT_EQ(list.FindSorted("alpha", true), 1);
    EXPECT_EQ(list.FindSorted("ALPHA", true), -1);
    EXPECT_EQ(list.FindSorted("bravo", false), 2);
    EXPECT_EQ(list.FindSorted("echo", false), -1);
}

}  // namespace
}  // namespace orvan
