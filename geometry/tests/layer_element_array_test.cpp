/*
 * Checks how the layer element array behaves under its locks, in its conversions and when memory
 * runs out. A refused operation leaves its reason in the array's status, so the tests make a call
 * and then read GetStatus. Direct access runs in pairs: GetLocked lends a pointer, either to the
 * block itself or to a converted copy, and Release takes it back and ends the lock. The allocation
 * tests use a counting allocator to fail a chosen request and to see what stays allocated.
 */
#include "geometry/layer_element_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// Counts with RawCount because GetCount returns -1 under a write lock, which would make the result
// look empty.
std::vector<int> Values(FbxLayerElementArrayTemplate<int>& array) {
    std::vector<int> values;
    for (int i = 0; i < array.RawCount(); ++i) values.push_back(array.GetAt(i));
    return values;
}

// The assertion returns from Fill alone, so after a failed Add the calling test goes on with fewer
// values.
void Fill(FbxLayerElementArrayTemplate<int>& array, std::initializer_list<int> values) {
    for (int value : values) ASSERT_GE(array.Add(value), 0);
}

TEST(FbxLayerElementArrayTest, ReadLocksRefuseEveryWriteWithStatus5) {
    FbxLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2, 3});
    ASSERT_EQ(array.ReadLock(), 1);
    const int value = 9;
    const struct {
        const char* what;
        void (*write)(FbxLayerElementArrayTemplate<int>&, const int&);
    } kWrites[] = {
        {"Clear", [](FbxLayerElementArrayTemplate<int>& a, const int&) { a.Clear(); }},
        {"SetAt", [](FbxLayerElementArrayTemplate<int>& a, const int& v) { a.SetAt(1, v); }},
        {"Add", [](FbxLayerElementArrayTemplate<int>& a, const int& v) { EXPECT_EQ(a.Add(v), -1); }},
        {"SetCount", [](FbxLayerElementArrayTemplate<int>& a, const int&) { a.SetCount(7); }},
        {"RemoveAt", [](FbxLayerElementArrayTemplate<int>& a, const int&) {
             int out = 0;
             a.RemoveAt(0, &out, kFbxTypeInteger);
         }},
    };
    for (const auto& write : kWrites) {
        SCOPED_TRACE(write.what);
        write.write(array, value);
        EXPECT_EQ(array.GetStatus(), eFbxLayerArrayNoWriteLock);
        EXPECT_EQ(Values(array), (std::vector<int>{1, 2, 3}));
    }
    // ReadUnlock returns the number of read locks still held: one was taken, so 0 remain, and a
    // further call gets -1.
    EXPECT_EQ(array.ReadUnlock(), 0);
    EXPECT_EQ(array.ReadUnlock(), -1);  // nothing left to unlock
}

TEST(FbxLayerElementArrayTest, WriteLocksAndDirectLocksAnswerTheirStatus) {
    FbxLayerElementArrayTemplate<int> array;
    Fill(array, {4, 5});
    ASSERT_TRUE(array.WriteLock());
    EXPECT_EQ(array.GetCount(), -1);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayNoReadLock);
    EXPECT_EQ(array.ReadLock(), 0);
    EXPECT_EQ(array.GetLocked(eFbxLayerArrayReadLock), nullptr);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayLockMismatch);
    EXPECT_TRUE(array.WriteLock());  // nested write locks succeed
    // Two WriteLock calls succeeded, yet this single unlock makes GetCount work again. Write locks
    // are therefore not counted, and an inner holder that unlocks also ends the outer lock.
    array.WriteUnlock();
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArraySuccess);

    // Write only: the caller gets count zeros, the content is gone.
    int* zeros = array.GetLocked(eFbxLayerArrayWriteLock);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(zeros[0], 0);
    EXPECT_EQ(zeros[1], 0);
    // A size change would move the block under the lent pointer.
    array.SetCount(100);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayDirectLockExists);
    EXPECT_EQ(array.RawCount(), 2);
    EXPECT_EQ(array.Add(1), -1);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayDirectLockExists);
    // The lent pointer leads to the array's own block, so this 7 is there after Release without a
    // copy step: {4, 5} became {0, 0} and then {0, 7}.
    zeros[1] = 7;
    array.Release(&zeros);
    EXPECT_EQ(zeros, nullptr);
    EXPECT_FALSE(array.IsInUse());
    EXPECT_EQ(Values(array), (std::vector<int>{0, 7}));

    // Read and write lends the values as they are.
    int* values = array.GetLocked(eFbxLayerArrayReadWriteLock);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values[1], 7);
    int foreign = 0;
    int* notLent = &foreign;
    array.Release(&notLent);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayNotOwner);
    EXPECT_EQ(notLent, &foreign);
    EXPECT_FALSE(array.IsWriteLocked());  // the lock is released before the pointer is looked at
    // The right pointer is still accepted after the write lock has gone, and afterwards the array
    // is no longer in use.
    array.Release(&values);
    EXPECT_FALSE(array.IsInUse());
}

TEST(FbxLayerElementArrayTest, ConvertedCopiesGoBackOnlyFromWriteLocks) {
    FbxLayerElementArrayTemplate<int> array;
    Fill(array, {1, -3});
    // Asking for another type lends a converted copy. While it is out, GetStride answers for the
    // copy, the size of a double, and goes back to the size of an int on Release.
    double* copy = static_cast<double*>(array.GetLocked(eFbxLayerArrayReadLock, kFbxTypeNumber));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(array.GetStride(), sizeof(double));
    EXPECT_EQ(copy[1], -3.0);
    // This edit reaches the copy only. Release from a read lock writes nothing back, so element 0
    // is still 1.
    copy[0] = 8.0;
    array.Release(reinterpret_cast<void**>(&copy), kFbxTypeNumber);
    EXPECT_EQ(array.GetStride(), sizeof(int));
    EXPECT_EQ(Values(array), (std::vector<int>{1, -3}));

    copy = static_cast<double*>(array.GetLocked(eFbxLayerArrayReadWriteLock, kFbxTypeNumber));
    ASSERT_NE(copy, nullptr);
    // Under a write lock Release converts the copy back into the array: 2.5 is cut to 2 and the
    // untouched -3.0 becomes -3 again.
    copy[0] = 2.5;
    array.Release(reinterpret_cast<void**>(&copy), kFbxTypeNumber);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArraySuccess);
    EXPECT_EQ(Values(array), (std::vector<int>{2, -3}));

    // Integers go to vectors but not back: the rest stays zero, status 2.
    void* vectors = array.GetLocked(eFbxLayerArrayReadWriteLock, kFbxTypeVector);
    ASSERT_NE(vectors, nullptr);
    // Even an unchanged copy costs the values: after this Release {2, -3} reads {0, 0}.
    array.Release(&vectors, kFbxTypeVector);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayCopyBackFailed);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 0}));

    // No copy in a type that holds constructed values, nor to references.
    EXPECT_EQ(array.GetLocked(eFbxLayerArrayReadLock, kFbxTypeKString), nullptr);
    EXPECT_EQ(array.GetLocked(eFbxLayerArrayReadLock, kFbxTypeReference), nullptr);
    EXPECT_FALSE(array.IsInUse());
}

TEST(FbxLayerElementArrayTest, ReadsOutsideTheValuesGiveZerosAndStatus3) {
    FbxLayerElementArrayTemplate<FbxVector4> vectors;
    EXPECT_EQ(vectors.GetCount(), 0);
    EXPECT_EQ(vectors.GetLocked(eFbxLayerArrayReadLock), nullptr);  // no block yet
    EXPECT_FALSE(vectors.IsInUse());
    ASSERT_EQ(vectors.Add(FbxVector4(0.25, 0.5, 0.75, 0.5)), 0);
    // The nines make it visible that a failed GetAt writes zeros to the output and does not just
    // leave it alone.
    double out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(vectors.GetAt(1, out, kFbxTypeVector4));
    EXPECT_EQ(vectors.GetStatus(), eFbxLayerArrayBadValue);
    for (double component : out) EXPECT_EQ(component, 0.0);
    EXPECT_EQ(vectors[5][0], 0.0);  // the fallback
    FbxColor color;
    vectors.GetColorAt(color, 0);
    EXPECT_EQ(color.mAlpha, 0.5);
    vectors.GetColorAt(color, 1);
    EXPECT_EQ(color.mRed, 0.0);
    EXPECT_EQ(color.mAlpha, 0.0);

    FbxLayerElementArrayTemplate<int> ints;
    Fill(ints, {1, 2, 1});
    const bool flag = true;
    ints.SetAt(0, &flag, kFbxTypeBool);
    EXPECT_EQ(ints.GetStatus(), eFbxLayerArrayUnsupportedType);
    const int one = 1;
    // Both searches leave out the start index itself. In {1, 2, 1}, FindAfter from 0 passes over
    // the 1 at index 0 and finds index 2; FindBefore from 2 finds index 0; FindAfter from the last
    // index has nothing left.
    EXPECT_EQ(ints.FindAfter(0, &one, 0), 2);
    EXPECT_EQ(ints.FindBefore(2, &one, 0), 0);
    EXPECT_EQ(ints.FindAfter(2, &one, 0), -1);
    EXPECT_EQ(ints.FindAfter(-2, &one, 0), -1);
    EXPECT_EQ(ints.InsertAt(4, 5), -1);
    EXPECT_EQ(ints.GetStatus(), eFbxLayerArrayBadValue);
    int removed = 0;
    ints.RemoveAt(-1, &removed, 0);
    EXPECT_EQ(ints.GetStatus(), eFbxLayerArrayBadValue);
    int two = 2;
    EXPECT_TRUE(ints.RemoveIt(&two, 0));
    EXPECT_EQ(Values(ints), (std::vector<int>{1, 1}));
    int absent = 7;
    EXPECT_FALSE(ints.RemoveIt(&absent, 0));
}

TEST(FbxLayerElementArrayTest, CountsAndRoomFollowEachOperation) {
    // Declared outside the inner block so that it outlives the array; Live can then be checked
    // after the array's destructor has run.
    testing::CountingAllocator counter;
    {
        FbxLayerElementArrayTemplate<int> array;
        // Taken after construction, so what the array allocates for itself is not counted as
        // growth.
        const long base = counter.Requests();
        // The room grows by doubling units of four values: 1, 2, 4 units.
        const long kRequestsAfter[] = {1, 1, 1, 1, 2, 2, 2, 2, 3};
        // Room for 4 values comes with the first Add. The value at index 4 no longer fits and
        // brings the second request, for 8; the value at index 8 brings the third, for 16.
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(array.Add(i), i);
            EXPECT_EQ(counter.Requests() - base, kRequestsAfter[i]);
        }
        array.SetCount(2);
        array.SetCount(5);
        EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 0, 0, 0}));
        array.Resize(1);
        array.Resize(3);  // AddMultiple: zeros, never the values cut off before
        EXPECT_EQ(Values(array), (std::vector<int>{0, 0, 0}));
        array.SetCount(-3);
        EXPECT_EQ(array.GetCount(), 0);
        array.AddMultiple(0);
        EXPECT_EQ(array.GetCount(), 0);

        // A failed growth leaves the array as it was.
        Fill(array, {1, 2, 3, 4});
        // Orders the next request to fail. Injected then proves that the insert really asked for
        // memory and did not fit into spare room.
        counter.FailAt(1);
        EXPECT_EQ(array.InsertAt(0, 9), -1);
        EXPECT_TRUE(counter.Injected());
        EXPECT_EQ(Values(array), (std::vector<int>{1, 2, 3, 4}));
        counter.FailAt(1);
        array.AddMultiple(1000);
        EXPECT_EQ(array.RawCount(), 4);
        // With no failure ordered, the refusal must come from the size check: 4 + 2147483647
        // values do not fit a 32-bit count.
        counter.FailAt(0);
        array.AddMultiple(INT32_MAX);  // the block size would overflow
        EXPECT_EQ(array.RawCount(), 4);
        EXPECT_EQ(array.GetStatus(), eFbxLayerArrayBadValue);
    }
    EXPECT_EQ(counter.Live(), 0);
}

TEST(FbxLayerElementArrayTest, WithoutStorageEveryOperationAnswersStatus3) {
    testing::CountingAllocator counter;
    // The failed request is one the constructor makes for its storage. The object still exists
    // without it, and its operations have to cope with a null storage.
    counter.FailAt(1);
    FbxLayerElementArrayTemplate<double> array;
    ASSERT_TRUE(counter.Injected());
    ASSERT_EQ(array.GetStorage(), nullptr);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayBadValue);
    array.ClearStatus();
    EXPECT_EQ(array.Add(1.0), -1);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayBadValue);
    array.ClearStatus();
    array.SetCount(3);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayBadValue);
    EXPECT_EQ(array.GetAt(0), 0.0);
    EXPECT_EQ(array[0], 0.0);
    EXPECT_EQ(array.GetLocked(eFbxLayerArrayReadWriteLock), nullptr);
    EXPECT_FALSE(array.IsInUse());
}

TEST(FbxLayerElementArrayTest, PointersAreStoredWhole) {
    std::vector<int> heap(3);
    int* const pointer = heap.data() + 2;
    FbxLayerElementArrayTemplate<int*> array;
    EXPECT_EQ(array.GetDataType(), kFbxTypeReference);
    ASSERT_EQ(array.Add(pointer), 0);
    ASSERT_EQ(array.Add(nullptr), 1);
    EXPECT_EQ(array.GetAt(0), pointer);
    EXPECT_EQ(array[0], pointer);
    // Type 0 lends the elements in the array's own type, here whole pointers.
    int** lent = static_cast<int**>(array.GetLocked(eFbxLayerArrayReadLock, 0));
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent[0], pointer);
    EXPECT_EQ(lent[1], nullptr);
    array.Release(reinterpret_cast<void**>(&lent), 0);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArraySuccess);
}

TEST(FbxLayerElementArrayTest, AssignCopiesTheOthersValues) {
    FbxLayerElementArrayTemplate<int> source, target;
    Fill(source, {3, 1, 4, 1, 5});
    Fill(target, {9});
    target.Assign(source);
    EXPECT_EQ(target.GetStatus(), eFbxLayerArraySuccess);
    EXPECT_EQ(Values(target), (std::vector<int>{3, 1, 4, 1, 5}));
    EXPECT_TRUE(target.IsEqual(source));
    ASSERT_EQ(target.ReadLock(), 1);
    target.Assign(FbxLayerElementArrayTemplate<int>());
    EXPECT_EQ(target.GetStatus(), eFbxLayerArrayNoWriteLock);
    EXPECT_EQ(target.RawCount(), 5);
    target.ReadUnlock();

    testing::CountingAllocator counter;
    FbxLayerElementArrayTemplate<int> empty;
    // Set after both arrays exist, so the failed request belongs to Assign and not to a
    // constructor.
    counter.FailAt(1);
    empty.Assign(source);
    EXPECT_TRUE(counter.Injected());
    EXPECT_EQ(empty.RawCount(), 0);
}

TEST(FbxLayerElementArrayTest, RawAccessNeedsItsLock) {
    FbxLayerElementArrayTemplate<int> array;
    Fill(array, {5, 6});
    // Starts out non-null, so the null below can only have been written by GetReferenceTo.
    void* reference = &array;
    array.GetReferenceTo(0, &reference, kFbxTypeInteger);
    EXPECT_EQ(reference, nullptr);  // only under the write lock
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayNoWriteLock);
    ASSERT_TRUE(array.WriteLock());
    array.GetReferenceTo(1, &reference, kFbxTypeInteger);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(*static_cast<int*>(reference), 6);
    array.GetReferenceTo(2, &reference, kFbxTypeInteger);
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayBadValue);
    EXPECT_EQ(array.ReadUnlock(), -1);
    array.WriteUnlock();

    ASSERT_EQ(array.ReadLock(), 1);
    EXPECT_EQ(array.GetElementPointer(0, kFbxTypeInteger), nullptr);  // read locks keep raw pointers back
    array.ReadUnlock();
    EXPECT_EQ(array.GetElementPointer(0, kFbxTypeBool), nullptr);
    EXPECT_EQ(array.GetStatus(), eFbxLayerArrayUnsupportedType);
    // GetElementPointer hands out a raw pointer without a lasting lock, as IsInUse shows
    // afterwards; GetDataPtr leaves the array in use.
    EXPECT_NE(array.GetElementPointer(1, 0), nullptr);
    EXPECT_EQ(array.GetElementPointer(2, 0), nullptr);
    EXPECT_FALSE(array.IsInUse());
    EXPECT_NE(array.GetDataPtr(), nullptr);
    EXPECT_TRUE(array.IsInUse());  // direct access is never given back
    int last = 0;
    EXPECT_TRUE(array.GetLast(&last, 0));
    EXPECT_EQ(last, 6);
}

}  // namespace
}  // namespace orvan
