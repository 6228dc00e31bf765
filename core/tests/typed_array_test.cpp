/*
 * Checks an array whose element type is known only at run time, through a table of callbacks and
 * an element size. Most tests use an element that records its own construction and destruction;
 * the fixture zeroes the two totals first and afterwards requires them to be equal and the
 * allocator to hold no live block. Along the way the tests fix how capacity grows, how inserts and
 * removals shift elements, and what survives a failed allocation. Tables without callbacks cover
 * plain words and pointers.
 */
#include "core/typed_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// An element whose constructions and destructions are counted, so a test
// can show that every element made is destroyed exactly once.
struct Counted {
    int32_t value;
    int32_t alive;  // 1 between construction and destruction
};

// Global because the callbacks are plain function pointers with no room for context. SetUp zeroes
// both.
int gMade = 0;
int gDestroyed = 0;

// Copies the value only and sets the alive mark itself, so a source with alive 0 still yields a
// live element. A null destination makes nothing and is not counted.
void* CopyOne(void* destination, const void* source) {
    if (!destination) return nullptr;
    Counted* out = static_cast<Counted*>(destination);
    out->value = static_cast<const Counted*>(source)->value;
    out->alive = 1;
    ++gMade;
    return out;
}
void* CopyRange(void* destination, const void* source, int count) {
    for (int i = 0; i < count; ++i)
        CopyOne(static_cast<Counted*>(destination) + i, static_cast<const Counted*>(source) + i);
    return destination;
}
// Clearing the mark lets a second destruction of the same element show up at the check above it.
void* DestroyOne(void* element) {
    Counted* c = static_cast<Counted*>(element);
    EXPECT_EQ(c->alive, 1) << "destroyed twice or never made";
    c->alive = 0;
    ++gDestroyed;
    return element;
}
void* DestroyRange(void* first, int count) {
    for (int i = 0; i < count; ++i) DestroyOne(static_cast<Counted*>(first) + i);
    return first;
}
// Counts elements, not bytes, and takes the end first.
int Distance(const void* end, const void* begin) {
    return static_cast<int>(static_cast<const Counted*>(end) - static_cast<const Counted*>(begin));
}
// Builds through CopyOne, so elements made by a resize enter the same total as copied ones.
void* MakeRange(void* first, int count) {
    for (int i = 0; i < count; ++i) {
        const Counted zero{0, 0};
        CopyOne(static_cast<Counted*>(first) + i, &zero);
    }
    return first;
}

// The copy and destroy callbacks come first, then the distance, then the element size in bytes.
// The tables below leave the callbacks null and give just a size.
const FbxTypedArrayType kCounted = {&CopyOne,      &CopyRange, &DestroyOne,
                                    &DestroyRange, &Distance,  static_cast<int32_t>(sizeof(Counted))};
const FbxTypedArrayType kWords = {nullptr, nullptr, nullptr, nullptr, nullptr, 4};
const FbxTypedArrayType kPointers = {nullptr, nullptr, nullptr,
                                     nullptr, nullptr, static_cast<int32_t>(sizeof(void*))};

// Reads the elements as Counted, so it fits only arrays made with kCounted.
std::vector<int> Values(const FbxTypedArray& a) {
    std::vector<int> out;
    for (int i = 0; i < a.GetCount(); ++i) out.push_back(static_cast<const Counted*>(a.At(i))->value);
    return out;
}

class TypedArrayTest : public ::testing::Test {
protected:
    void SetUp() override { gMade = gDestroyed = 0; }
    // Arrays local to a test body are already destroyed when this runs, so any difference is an
    // element or block the array lost track of.
    void TearDown() override {
        EXPECT_EQ(gMade, gDestroyed);
        EXPECT_EQ(mAlloc.Live(), 0);
    }
    testing::CountingAllocator mAlloc;
};

TEST_F(TypedArrayTest, PushGrowsByEightBelowThirtyTwoThenDoubles) {
    FbxTypedArray a(0, &kCounted);
    EXPECT_EQ(a.GetData(), nullptr);
    std::vector<int> capacities;
    for (int i = 0; i < 40; ++i) {
        const Counted c{i, 0};
        ASSERT_NE(a.PushCopy(&c), nullptr);
        // Notes a capacity only when it changes. Growth happens at pushes 1, 9, 17 and 25 by eight
        // each, and push 33 doubles 32 to 64.
        if (capacities.empty() || capacities.back() != a.GetCapacity()) capacities.push_back(a.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{8, 16, 24, 32, 64}));
    EXPECT_EQ(a.GetCount(), 40);
    EXPECT_EQ(Values(a)[39], 39);
    // Forty pushes make forty elements, so moving to a larger block does not go through the copy
    // callback.
    EXPECT_EQ(gMade, 40);
}

TEST_F(TypedArrayTest, WordsTakeTheElementWidth) {
    FbxTypedArray words(0, &kWords);
    // The word is passed at pointer width and stored at the element's width: four bytes here, a
    // whole pointer in the array below.
    ASSERT_NE(words.PushWord(7), nullptr);
    EXPECT_EQ(words.GetCapacity(), 8);
    EXPECT_EQ(*static_cast<uint32_t*>(words.At(0)), 7u);

    int target = 0;
    FbxTypedArray pointers(0, &kPointers);
    pointers.PushWord(reinterpret_cast<uintptr_t>(&target));
    EXPECT_EQ(*static_cast<int**>(pointers.At(0)), &target);
}

TEST_F(TypedArrayTest, ResizeIsExactAndConstructsOrDestroys) {
    FbxTypedArray a(3, &kCounted, &MakeRange);
    EXPECT_EQ(gMade, 3);
    ASSERT_TRUE(a.Resize(13, &MakeRange));
    EXPECT_EQ(a.GetCapacity(), 13);  // not by the growth rule
    EXPECT_EQ(gMade, 13);
    ASSERT_TRUE(a.Resize(13, &MakeRange));
    EXPECT_EQ(gMade, 13);  // same count: no callback
    // Shrinking from 13 to 5 destroys eight elements and keeps the block. No constructor is needed
    // for it.
    ASSERT_TRUE(a.Resize(5));
    EXPECT_EQ(gDestroyed, 8);
    EXPECT_EQ(a.GetCapacity(), 13);
    EXPECT_FALSE(a.Resize(-1));
}

TEST_F(TypedArrayTest, InsertAndRemoveMoveTheTail) {
    FbxTypedArray a(0, &kCounted);
    for (int i = 1; i <= 3; ++i) {
        const Counted c{i, 0};
        a.PushCopy(&c);
    }
    const Counted first{0, 0}, last{9, 0};
    a.InsertCopy(a.Begin(), &first);
    a.InsertCopy(a.End(), &last);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 9}));
    // A value taken from the array itself is read before the tail moves.
    a.InsertCopy(a.At(1), a.At(3));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 3, 1, 2, 3, 9}));
    // Six elements and two copies fill the capacity of eight exactly, so no growth takes place.
    a.InsertCopies(a.At(2), 2, &last);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 3, 9, 9, 1, 2, 3, 9}));
    EXPECT_EQ(a.GetCapacity(), 8);

    EXPECT_EQ(a.RemoveAt(a.At(0)), a.At(0));
    // The end position is not removed: of 3, 9, 9, 1, 2, 3, 9 only indexes 1 and 2 go. The answer
    // is the position where the elements behind them now begin.
    EXPECT_EQ(a.RemoveRange(a.At(1), a.At(3)), a.At(1));
    EXPECT_EQ(Values(a), (std::vector<int>{3, 1, 2, 3, 9}));
    a.PopBack();
    EXPECT_EQ(Values(a), (std::vector<int>{3, 1, 2, 3}));

    // Positions outside the array are refused, not followed.
    EXPECT_EQ(a.InsertGap(a.At(5)), nullptr);
    // The end is a valid place to insert but holds no element to remove.
    EXPECT_EQ(a.RemoveAt(a.End()), nullptr);
    EXPECT_EQ(a.RemoveRange(a.At(2), a.At(6)), nullptr);
    EXPECT_EQ(a.GetCount(), 4);

    FbxTypedArray other(0, &kCounted);
    other.InsertRange(other.End(), a.At(1), a.At(3));
    EXPECT_EQ(Values(other), (std::vector<int>{1, 2}));
    // Replaces the two old elements and leaves a capacity of just the four copied.
    other.AssignRange(a.Begin(), a.End());
    EXPECT_EQ(Values(other), (std::vector<int>{3, 1, 2, 3}));
    EXPECT_EQ(other.GetCapacity(), 4);
}

TEST_F(TypedArrayTest, ClearCopyAndAssign) {
    FbxTypedArray a(4, &kCounted, &MakeRange);
    FbxTypedArray copy(a);
    EXPECT_EQ(copy.GetCount(), 4);
    EXPECT_EQ(copy.GetCapacity(), 4);
    a = a;  // nothing happens
    EXPECT_EQ(a.GetCount(), 4);
    // Four made by the constructor and four by the copy. Assigning the array to itself added none.
    EXPECT_EQ(gMade, 8);

    // Clear destroys the elements but keeps the block. Its answer is non-null here and null for a
    // type without a destroy callback, so null does not mean that clearing failed.
    EXPECT_NE(a.Clear(), nullptr);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 4);
    a = copy;
    EXPECT_EQ(a.GetCount(), 4);

    FbxTypedArray words(3, &kWords);
    EXPECT_EQ(words.Clear(), nullptr);  // no destroy callback
    EXPECT_EQ(words.GetCount(), 0);
    EXPECT_EQ(words.GetCapacity(), 3);

    a.Swap(copy);
    EXPECT_EQ(a.GetCount(), 4);
}

TEST_F(TypedArrayTest, FailedGrowthKeepsTheElements) {
    FbxTypedArray a(0, &kCounted);
    for (int i = 0; i < 8; ++i) {
        const Counted c{i, 0};
        a.PushCopy(&c);
    }
    void* before = a.GetData();
    // Eight elements fill the first block, so the next push has to allocate, and that request is
    // made to fail. The old block must stay in place with its elements.
    mAlloc.FailAt(1);
    const Counted c{8, 0};
    EXPECT_EQ(a.PushCopy(&c), nullptr);
    EXPECT_TRUE(mAlloc.Injected());
    EXPECT_EQ(a.GetData(), before);
    EXPECT_EQ(a.GetCount(), 8);
    EXPECT_EQ(a.GetCapacity(), 8);
    EXPECT_EQ(Values(a)[7], 7);
}

}  // namespace
}  // namespace orvan
