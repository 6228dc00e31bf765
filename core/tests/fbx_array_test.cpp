/*
 * Checks the growable array: how its capacity grows, how many element copies an insertion costs,
 * what bad indexes do, and what is left after a refused allocation. Adding doubles the capacity,
 * while an insertion can also ask for growth by just one element. The array gives back its own
 * storage but runs no element destructors, so pointers stored in it need a separate call to free
 * what they point to. Elements may be inserted from the array itself, even when that insertion
 * moves the storage.
 */
#include "core/fbx_array.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/fbx_string.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Counts every copy and destruction so that a test can hold the array to
// the copies its algorithm allows.
struct TrackedItem {
    static int sCopies;
    static int sDestructions;
    static void Reset() { sCopies = sDestructions = 0; }

    // Construction from a value is not counted, so a temporary made by a test adds no copy to the
    // totals.
    explicit TrackedItem(int value = 0) : mValue(value) {}
    // Declaring the copy operations leaves the type without implicit moves, so a return by value
    // that has to transfer an object is counted as a copy too.
    TrackedItem(const TrackedItem& other) : mValue(other.mValue) { ++sCopies; }
    TrackedItem& operator=(const TrackedItem& other) {
        mValue = other.mValue;
        ++sCopies;
        return *this;
    }
    ~TrackedItem() { ++sDestructions; }
    bool operator==(const TrackedItem& other) const { return mValue == other.mValue; }

    int mValue;
};
int TrackedItem::sCopies = 0;
int TrackedItem::sDestructions = 0;

// Reads only the counted elements, not the spare capacity. An empty array with null storage gives
// an empty vector.
std::vector<int> Contents(const FbxArray<int>& array) {
    return std::vector<int>(array.GetArray(), array.GetArray() + array.GetCount());
}

TEST(FbxArray, GrowthSequencesAndEveryByteGivenBack) {
    testing::CountingAllocator counter;
    {
        FbxArray<int> doubling;
        FbxArray<int> compact;
        const int kDoubling[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
        long requests = counter.Requests();
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            // Before the append the array holds i elements, so it is full exactly when its
            // capacity equals i.
            const int oldCapacity = doubling.GetCapacity();
            EXPECT_EQ(doubling.Add(i), i);
            EXPECT_EQ(doubling.GetCapacity(), kDoubling[i]);
            // One reallocation exactly when the array was full.
            const long expected = requests + (oldCapacity == i ? 1 : 0);
            EXPECT_EQ(counter.Requests(), expected);
            requests = expected;
        }
        for (int i = 0; i < 5; ++i) {
            // With the last argument true, a full array grows by one element: the capacity follows
            // the count 1, 2, 3, 4, 5.
            EXPECT_EQ(compact.InsertAt(compact.GetCount(), i, true), i);
            EXPECT_EQ(compact.GetCapacity(), i + 1);
        }
        EXPECT_EQ(Contents(compact), (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(counter.Live(), 2);
        // Removal keeps the storage.
        doubling.RemoveRange(0, 9);
        EXPECT_EQ(doubling.GetCount(), 0);
        EXPECT_EQ(doubling.GetCapacity(), 16);
    }
    EXPECT_EQ(counter.Live(), 0);
}

TEST(FbxArray, CopiesNoMoreThanInsertionNeeds) {
    // Built before the reset and outliving the array, so its own construction and destruction stay
    // out of the totals.
    const TrackedItem value(7);
    TrackedItem::Reset();
    {
        FbxArray<TrackedItem> array;
        // Five appends: the four that meet a full array (capacities 0, 1, 2
        // and 4) copy the element aside first, then store it.
        for (int i = 0; i < 5; ++i) EXPECT_GE(array.Add(value), 0);
        // The fourth append finds 3 elements in a capacity of 4 and costs the single copy. The
        // four others cost two each, 9 in all, and each copy set aside is destroyed again.
        EXPECT_EQ(TrackedItem::sCopies, 4 * 2 + 1);
        EXPECT_EQ(TrackedItem::sDestructions, 4);
        TrackedItem::Reset();
        // With 5 elements in a capacity of 8 nothing is reallocated, and a source outside the
        // array needs no copy set aside.
        EXPECT_GE(array.InsertAt(1, TrackedItem(9)), 0);  // a temporary outside the array
        EXPECT_EQ(TrackedItem::sCopies, 1);
        TrackedItem::Reset();
        EXPECT_EQ(array.RemoveAt(1).mValue, 9);
        EXPECT_EQ(TrackedItem::sCopies, 1);
        EXPECT_EQ(TrackedItem::sDestructions, 1);  // the returned copy
        // Resets the totals last, so that only what the array's destructor does is counted after
        // the scope.
        TrackedItem::Reset();
    }
    // The array never runs an element's destructor.
    EXPECT_EQ(TrackedItem::sDestructions, 0);
}

TEST(FbxArray, InsertingAnElementOfTheArrayItself) {
    FbxArray<int> array;
    for (int v : {10, 20, 30}) EXPECT_GE(array.Add(v), 0);
    ASSERT_EQ(array.GetCapacity(), 4);
    // Not full: element 1 lies in the part that moves.
    EXPECT_EQ(array.InsertAt(0, array[1]), 0);
    // Shifting first would leave 10 at index 1, and the reference would then read 10 where 20 was
    // meant.
    EXPECT_EQ(Contents(array), (std::vector<int>{20, 10, 20, 30}));
    // Full: the storage moves under the reference.
    ASSERT_EQ(array.GetCount(), array.GetCapacity());
    EXPECT_EQ(array.InsertAt(1, array[3]), 1);
    EXPECT_EQ(Contents(array), (std::vector<int>{20, 30, 10, 20, 30}));
    EXPECT_EQ(array.Add(array[0]), 5);
    EXPECT_EQ(Contents(array), (std::vector<int>{20, 30, 10, 20, 30, 20}));
}

TEST(FbxArray, EdgeCases) {
    FbxArray<int> array;
    EXPECT_EQ(array.InsertAt(-1, 5), -1);
    EXPECT_EQ(array.GetCount(), 0);
    for (int v : {1, 2, 3}) EXPECT_GE(array.Add(v), 0);
    // An index beyond the count appends: 100 becomes 3, the index returned.
    EXPECT_EQ(array.InsertAt(100, 4), 3);
    EXPECT_EQ(array.Find(4), 3);
    // A negative start finds nothing, and a start at 1 passes over the only match at index 0.
    EXPECT_EQ(array.Find(1, -1), -1);
    EXPECT_EQ(array.Find(1, 1), -1);

    // SetAt beyond the capacity does nothing; between count and capacity it
    // raises the count.
    FbxArray<int> reserved;
    EXPECT_FALSE(reserved.Reserve(0));
    EXPECT_TRUE(reserved.Reserve(4));
    // A request below the present capacity succeeds and shrinks nothing.
    EXPECT_TRUE(reserved.Reserve(2));
    EXPECT_EQ(reserved.GetCapacity(), 4);
    // The index comes back whether or not anything was stored, so the result does not tell a
    // caller that the write took place.
    EXPECT_EQ(reserved.SetAt(4, 9), 4);
    EXPECT_EQ(reserved.GetCount(), 0);
    // The count becomes 3, and the skipped elements 0 and 1 read as zero.
    EXPECT_EQ(reserved.SetAt(2, 9), 2);
    EXPECT_EQ(Contents(reserved), (std::vector<int>{0, 0, 9}));

    // Resize leaves capacity equal to count and zeroes what it adds.
    EXPECT_FALSE(array.Resize(-1));
    EXPECT_TRUE(array.Resize(6));
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(array.GetCapacity(), 6);
    EXPECT_TRUE(array.Resize(2));
    EXPECT_EQ(array.GetCapacity(), 2);

    // Removal: only the first equal element; bad ranges change nothing.
    FbxArray<int> values;
    for (int v : {5, 6, 5, 7}) EXPECT_GE(values.Add(v), 0);
    EXPECT_TRUE(values.RemoveValue(5));
    EXPECT_EQ(Contents(values), (std::vector<int>{6, 5, 7}));
    // Two elements from index 2 would run past the count of 3, so the call removes nothing, not
    // even the last element.
    values.RemoveRange(2, 2);
    values.RemoveRange(-1, 1);
    EXPECT_EQ(Contents(values), (std::vector<int>{6, 5, 7}));
    // An index out of range yields a zero value, which cannot be told apart from a stored 0.
    EXPECT_EQ(values.RemoveAt(3), 0);
    EXPECT_EQ(values.RemoveLast(), 7);
    EXPECT_EQ(values.RemoveFirst(), 6);
    EXPECT_EQ(Contents(values), (std::vector<int>{5}));
    FbxArray<int> empty;
    EXPECT_FALSE(empty.RemoveValue(5));
    EXPECT_EQ(empty.RemoveLast(), 0);
    empty.SetFirst(1);
    empty.SetLast(1);
    EXPECT_EQ(empty.GetCount(), 0);

    FbxArray<int> others;
    for (int v : {1, 2, 2, 3}) EXPECT_GE(others.Add(v), 0);
    FbxArray<int> remove;
    for (int v : {2, 3, 9}) EXPECT_GE(remove.Add(v), 0);
    // Each listed value removes one equal element at most: of the two 2s one stays, and 9 matches
    // nothing.
    others.RemoveValues(remove);
    EXPECT_EQ(Contents(others), (std::vector<int>{1, 2}));
    // The list of values is the array that shrinks during the call, yet each element must still be
    // removed.
    others.RemoveValues(others);
    EXPECT_EQ(others.GetCount(), 0);
}

TEST(FbxArray, AssignmentEqualityAndSort) {
    FbxArray<int> source;
    for (int v : {3, 1, 2}) EXPECT_GE(source.Add(v), 0);
    FbxArray<int> copy;
    copy = source;
    EXPECT_EQ(copy.GetCount(), 3);
    // The copy takes a capacity equal to the count, 3, although the source grew to 4 by doubling.
    EXPECT_EQ(copy.GetCapacity(), 3);
    EXPECT_TRUE(copy == source);
    const FbxArray<int>& alias = copy;
    // Self-assignment must not free the storage before reading from it.
    copy = alias;
    EXPECT_EQ(Contents(copy), (std::vector<int>{3, 1, 2}));
    FbxArray<int> prefix(source);
    prefix.RemoveLast();
    EXPECT_FALSE(prefix == source);
    EXPECT_TRUE(FbxArray<int>() == FbxArray<int>());

    // The comparison returns -1, 0 or 1 rather than a difference, which could overflow for ints
    // far apart.
    copy.Sort([](const void* a, const void* b) {
        const int x = *static_cast<const int*>(a);
        const int y = *static_cast<const int*>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    });
    EXPECT_EQ(Contents(copy), (std::vector<int>{1, 2, 3}));
    // The size given to the constructor is capacity and not count; the storage is zeroed.
    FbxArray<int> zeroed(3);
    EXPECT_EQ(zeroed.GetCount(), 0);
    EXPECT_EQ(zeroed.GetCapacity(), 3);
    EXPECT_EQ(zeroed.GetArray()[2], 0);
}

TEST(FbxArray, AllocationFailureLeavesTheArrayAsItWas) {
    testing::CountingAllocator counter;
    {
        FbxArray<int> array;
        counter.FailAt(1);
        EXPECT_EQ(array.Add(1), -1);
        EXPECT_EQ(array.GetCapacity(), 0);
        EXPECT_EQ(array.GetArray(), nullptr);
        for (int v : {1, 2}) EXPECT_GE(array.Add(v), 0);
        counter.FailAt(1);
        // The array is full at 2 of 2, so the insertion must grow and fails. No element may have
        // moved by then.
        EXPECT_EQ(array.InsertAt(0, array[1]), -1);
        EXPECT_EQ(Contents(array), (std::vector<int>{1, 2}));
        counter.FailAt(1);
        EXPECT_FALSE(array.Resize(10));
        counter.FailAt(1);
        EXPECT_FALSE(array.Reserve(10));
        EXPECT_EQ(array.GetCapacity(), 2);
        counter.FailAt(1);
        // A constructor returns no result, so a refused allocation shows only in the capacity of
        // 0.
        FbxArray<int> sized(8);
        EXPECT_EQ(sized.GetCapacity(), 0);
        // Disarms the refusal; the next lines then check that resizing an empty array to 0 makes
        // no request at all.
        counter.FailAt(0);
        const long before = counter.Requests();
        EXPECT_TRUE(FbxArray<int>().Resize(0));
        EXPECT_EQ(counter.Requests(), before);
    }
    EXPECT_EQ(counter.Live(), 0);
}

TEST(FbxArray, DeleteAndClearFreesEveryPointee) {
    testing::CountingAllocator counter;
    {
        FbxArray<FbxString*> strings;
        // DeleteAndClear destroys and frees each pointee, so the strings must come from
        // FbxConstructNew. The null entry must be passed over.
        EXPECT_GE(strings.Add(FbxConstructNew<FbxString>("one")), 0);
        EXPECT_GE(strings.Add(nullptr), 0);
        EXPECT_GE(strings.Add(FbxConstructNew<FbxString>("two")), 0);
        FbxArray<FbxString*> others(strings);
        strings.DeleteAndClear();
        EXPECT_EQ(strings.GetCount(), 0);
        EXPECT_EQ(strings.GetArray(), nullptr);
        // This array copied the pointers and not the strings, which are gone by now.
        // ReleaseStorage drops the storage without touching the pointees, where a second
        // DeleteAndClear would free them twice.
        others.ReleaseStorage();
        EXPECT_EQ(others.GetCapacity(), 0);

        FbxArray<FbxString*> more;
        EXPECT_GE(more.Add(FbxConstructNew<FbxString>("three")), 0);
        FbxArrayDelete(more);
        EXPECT_EQ(more.GetCount(), 0);
    }
    EXPECT_EQ(counter.Live(), 0);
}

}  // namespace
}  // namespace orvan
