/*
 * Checks the replaceable allocation hooks and the helpers built on them: string copies, single
 * objects and arrays. The first two tests work on the hook slots directly: a set hook is called,
 * an empty slot goes to the C library. The later tests put a CountingAllocator in scope, which
 * sees the requests, can refuse one, and shows by its live count whether each block came back. The
 * hooks are shared by the whole program, so a test that changes them must restore them before it
 * ends.
 */
#include "core/alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "testing/counting_alloc.h"

namespace orvan {
namespace {

TEST(AllocHooks, DefaultsAreTheCLibrary) {
    EXPECT_EQ(FbxGetAllocateHook(), FbxGetDefaultAllocateHook());
    EXPECT_EQ(FbxGetZeroAllocateHook(), FbxGetDefaultZeroAllocateHook());
    EXPECT_EQ(FbxGetReallocateHook(), FbxGetDefaultReallocateHook());
    EXPECT_EQ(FbxGetFreeHook(), FbxGetDefaultFreeHook());
    EXPECT_EQ(FbxGetDefaultAllocateHook(), &::malloc);
    EXPECT_EQ(FbxGetDefaultFreeHook(), &::free);
}

void* gLastBlock = nullptr;
void* NullAllocate(size_t) { return nullptr; }
void* NullZeroAllocate(size_t, size_t) { return nullptr; }
void* NullReallocate(void*, size_t) { return nullptr; }
// Only notes the address and releases nothing, so it can be handed the address of a local
// variable.
void RecordFree(void* block) { gLastBlock = block; }

TEST(AllocHooks, SetHookIsUsedAndEmptySlotFallsBack) {
    FbxSetAllocateHook(&NullAllocate);
    FbxSetZeroAllocateHook(&NullZeroAllocate);
    FbxSetReallocateHook(&NullReallocate);
    // A set hook's null is returned as it stands: no fall-back for that call.
    EXPECT_EQ(FbxMalloc(16), nullptr);
    EXPECT_EQ(FbxCalloc(2, 8), nullptr);
    EXPECT_EQ(FbxRealloc(nullptr, 8), nullptr);
    EXPECT_EQ(FbxStrDup("abc"), nullptr);

    FbxSetAllocateHook(nullptr);
    FbxSetZeroAllocateHook(nullptr);
    FbxSetReallocateHook(nullptr);
    EXPECT_EQ(FbxGetAllocateHook(), nullptr);
    EXPECT_EQ(FbxGetDefaultAllocateHook(), &::malloc);
    void* block = FbxMalloc(16);  // empty slots call the C library
    ASSERT_NE(block, nullptr);
    // The block came from the C library through the empty slot, so it may be resized by the C
    // library's realloc here.
    block = FbxRealloc(block, 32);
    ASSERT_NE(block, nullptr);
    // Size 0 behaves as the C library's realloc(block, 0): freed, or a new minimal block.
    if (void* rest = FbxRealloc(block, 0)) FbxFree(rest);

    FbxSetFreeHook(&RecordFree);
    char marker;
    // The marker lives on the stack: were the set hook bypassed, the C library would be asked to
    // free an address it never gave out.
    FbxFree(&marker);
    EXPECT_EQ(gLastBlock, &marker);
    FbxSetFreeHook(nullptr);
    FbxFree(nullptr);

    // The slots are null by now. DefaultsAreTheCLibrary compares them with the defaults, so it
    // would fail after this test if they stayed empty.
    FbxSetAllocateHook(FbxGetDefaultAllocateHook());
    FbxSetZeroAllocateHook(FbxGetDefaultZeroAllocateHook());
    FbxSetReallocateHook(FbxGetDefaultReallocateHook());
    FbxSetFreeHook(FbxGetDefaultFreeHook());
}

TEST(AllocHooks, StrDupCopiesIntoAFreshBlock) {
    testing::CountingAllocator counter;
    EXPECT_EQ(FbxStrDup(nullptr), nullptr);
    EXPECT_EQ(counter.Requests(), 0);

    const char* empty = "";
    char* copy = FbxStrDup(empty);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, empty);
    // An empty text still needs one byte for its terminator, so the copy is a block of its own and
    // must be freed.
    EXPECT_EQ(counter.LastAllocateSize(), 1u);
    EXPECT_EQ(copy[0], '\0');
    FbxFree(copy);

    const char16_t wide[] = u"h\u00e9llo";
    char16_t* wcopy = FbxStrDupWide(wide);
    ASSERT_NE(wcopy, nullptr);
    // Five UTF-16 units and the terminator make 6 units of 2 bytes, 12 bytes in all.
    EXPECT_EQ(counter.LastAllocateSize(), 2u * 6);
    EXPECT_EQ(std::memcmp(wcopy, wide, sizeof wide), 0);
    FbxFree(wcopy);
    EXPECT_EQ(FbxStrDupWide(nullptr), nullptr);

    counter.FailAt(1);
    EXPECT_EQ(FbxStrDup("abc"), nullptr);
    EXPECT_TRUE(counter.Injected());
    EXPECT_EQ(counter.Live(), 0);
}

struct Tracked {
    static int sLive;
    // Numbers the objects in the order of their construction, which shows that an array is built
    // from its first element to its last.
    static int sOrder;
    int mOrder;
    double mValue = 1.5;
    Tracked() : mOrder(sOrder++) { ++sLive; }
    ~Tracked() { --sLive; }
};
int Tracked::sLive = 0;
int Tracked::sOrder = 0;

TEST(AllocHooks, ConstructNewArrayKeepsCountAndAlignment) {
    testing::CountingAllocator counter;
    // Other tests construct Tracked objects too, so the numbering restarts here for items[i] to
    // carry i.
    Tracked::sOrder = 0;
    Tracked* items = FbxConstructNewArray<Tracked>(5);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(Tracked::sLive, 5);
    EXPECT_EQ(FbxArrayCount(items), 5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(items) % alignof(std::max_align_t), 0u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(items[i].mOrder, i);
    // The count is kept in a header in front of the elements, within the same block. The header's
    // size must therefore keep the first element aligned.
    EXPECT_EQ(counter.LastAllocateSize(), kFbxArrayHeaderSize + 5 * sizeof(Tracked));
    FbxDestroyAndFreeArray(items);
    EXPECT_EQ(Tracked::sLive, 0);

    Tracked* none = FbxConstructNewArray<Tracked>(0);
    // An array of no elements is still a real block with a header. It differs from the null of a
    // failure and has to be freed.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(FbxArrayCount(none), 0);
    FbxDestroyAndFreeArray(none);
    FbxDestroyAndFreeArray<Tracked>(nullptr);

    counter.FailAt(1);
    EXPECT_EQ(FbxConstructNewArray<Tracked>(3), nullptr);
    EXPECT_EQ(Tracked::sLive, 0);
    EXPECT_EQ(FbxConstructNewArray<Tracked>(-1), nullptr);
    EXPECT_EQ(counter.Live(), 0);
}

TEST(AllocHooks, ConstructNewAndDestroyAndFree) {
    testing::CountingAllocator counter;
    Tracked* one = FbxConstructNew<Tracked>();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(Tracked::sLive, 1);
    EXPECT_EQ(counter.Live(), 1);
    FbxDestroyAndFree(one);
    EXPECT_EQ(Tracked::sLive, 0);
    EXPECT_EQ(counter.Live(), 0);
    FbxDestroyAndFree<Tracked>(nullptr);

    counter.FailAt(1);
    EXPECT_EQ(FbxConstructNew<Tracked>(), nullptr);
    EXPECT_EQ(Tracked::sLive, 0);
}

}  // namespace
}  // namespace orvan
