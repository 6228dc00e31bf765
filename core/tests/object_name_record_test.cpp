/*
 * Tests how a name record keeps its initial name, current name and name space, and how it splits
 * the name space into parts, last part first. GetNameSpaceParts hands out an array that the caller
 * owns, so the tests free the strings and then the array, and a counting allocator checks that
 * nothing stays behind, also when single allocations are made to fail.
 */
#include "core/object_name_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Copies the parts into standard strings for comparison and releases the array it was given. A
// null answer becomes the text "<null>", which matches no expected list.
std::vector<std::string> Parts(const FbxObjectNameRecord& record, char separator) {
    std::vector<std::string> result;
    FbxArray<FbxString*>* parts = record.GetNameSpaceParts(separator);
    if (!parts) return {"<null>"};
    for (int i = 0; i < parts->GetCount(); ++i) result.push_back((*parts)[i]->Buffer());
    FbxArrayDelete(*parts);
    FbxDestroyAndFree(parts);
    return result;
}

TEST(FbxObjectNameRecord, NameSpacePartsComeLastFirst) {
    const struct {
        const char* nameSpace;
        char separator;
        std::vector<std::string> parts;
    } kCases[] = {
        {"", ':', {}},
        {"abc", ':', {"abc"}},
        {"a:b:c", ':', {"c", "b", "a"}},
        {"a::b", ':', {"b", "", "a"}},
        {"a:", ':', {"", "a"}},
        {":a", ':', {"a", ""}},
        {"a|b", '|', {"b", "a"}},
        {"a:b", '\0', {"a:b"}},
    };
    testing::CountingAllocator counter;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.nameSpace);
        FbxObjectNameRecord record("name");
        record.SetNameSpace(c.nameSpace);
        EXPECT_EQ(Parts(record, c.separator), c.parts);
    }
    EXPECT_EQ(counter.Live(), 0);
}

TEST(FbxObjectNameRecord, NamesAndCopies) {
    FbxObjectNameRecord record("first");
    EXPECT_STREQ(record.GetInitialName(), "first");
    EXPECT_STREQ(record.GetName(), "first");
    EXPECT_TRUE(record.IsNameUnchanged());
    record.SetName("second");
    EXPECT_STREQ(record.GetInitialName(), "first");
    EXPECT_FALSE(record.IsNameUnchanged());
    record.SetBothNames("third");
    EXPECT_TRUE(record.IsNameUnchanged());
    EXPECT_STREQ(FbxObjectNameRecord(nullptr).GetName(), "");

    record.SetNameSpace("ns");
    // Copy construction leaves out the name space, while CopyNames below replaces both names and
    // leaves the target's own name space alone.
    const FbxObjectNameRecord copy(record);
    EXPECT_STREQ(copy.GetName(), "third");
    EXPECT_STREQ(copy.GetNameSpace(), "");
    FbxObjectNameRecord target("other");
    target.SetNameSpace("keep");
    target.SetName("changed");
    target.CopyNames(record);
    EXPECT_STREQ(target.GetInitialName(), "third");
    EXPECT_STREQ(target.GetName(), "third");
    EXPECT_STREQ(target.GetNameSpace(), "keep");
}

// The count lets name-space walks be skipped: it must move whenever a record
// ends up with a name space, by a set or by a swap, and only then.
TEST(FbxObjectNameRecord, TakingANameSpaceIsCounted) {
    FbxObjectNameRecord record("joint");
    // The counter is shared by all records, so the test compares against its value here, not
    // against zero.
    const uint64_t before = FbxObjectNameRecord::GetNameSpaceSetCount();
    record.SetNameSpace("");
    record.SetNameSpace(nullptr);
    FbxString empty;
    record.SwapNameSpace(empty);
    EXPECT_EQ(FbxObjectNameRecord::GetNameSpaceSetCount(), before);
    record.SetNameSpace("rig");
    EXPECT_EQ(FbxObjectNameRecord::GetNameSpaceSetCount(), before + 1);
    FbxString other("arm:rig");
    record.SwapNameSpace(other);
    EXPECT_STREQ(record.GetNameSpace(), "arm:rig");
    EXPECT_EQ(FbxObjectNameRecord::GetNameSpaceSetCount(), before + 2);
    record.SwapNameSpace(empty);  // back to none: nothing new to look for
    EXPECT_EQ(FbxObjectNameRecord::GetNameSpaceSetCount(), before + 2);
}

TEST(FbxObjectNameRecord, NameSpacePartsUnderFailingAllocation) {
    FbxObjectNameRecord record("n");
    record.SetNameSpace("a:b:c");
    testing::CountingAllocator counter;
    // Fails the first allocation, then the second, and so on, until a round completes with no
    // failure injected; that round must return an array. An array that comes back in any round is
    // freed, so the balance at the end holds.
    for (long n = 1;; ++n) {
        counter.FailAt(n);
        FbxArray<FbxString*>* parts = record.GetNameSpaceParts(':');
        const bool injected = counter.Injected();
        if (parts) {
            FbxArrayDelete(*parts);
            FbxDestroyAndFree(parts);
        }
        if (!injected) {
            EXPECT_NE(parts, nullptr);
            break;
        }
    }
    counter.FailAt(0);
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace
}  // namespace orvan
