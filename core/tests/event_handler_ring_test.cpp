/*
 * Checks a ring of event handlers that owns what is linked into it. The list makes its head when
 * the first handler is added, sends an event to the handlers whose type matches, and destroys and
 * frees a handler on removal. Handlers write their names into logs shared with the test, so both
 * the order of calls and the order of destruction can be compared. The counting allocator confirms
 * that handlers and head are given back.
 */
#include "core/event_handler_ring.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

class TestEvent : public FbxEventBase {
public:
    explicit TestEvent(int type) : mType(type) {}
    int TypeId() const override { return mType; }
    const char* TypeName() const override { return "TestEvent"; }

private:
    int mType;
};

// Records its calls and its destruction in shared logs.
class RecordingHandler : public FbxEventHandler {
public:
    // The handler keeps bare pointers to the logs and writes to one in its destructor, so both
    // logs must outlive it.
    RecordingHandler(int name, int type, std::vector<int>* calls, std::vector<int>* destroyed)
        : mName(name), mType(type), mCalls(calls), mDestroyed(destroyed) {}
    ~RecordingHandler() override { mDestroyed->push_back(mName); }
    int GetHandlerEventType() const override { return mType; }
    void FunctionCall(const FbxEventBase&) override { mCalls->push_back(mName); }

private:
    int mName;
    int mType;
    std::vector<int>* mCalls;
    std::vector<int>* mDestroyed;
};

// The handlers in ring order, read back through the links.
std::vector<const FbxEventHandler*> Ring(const FbxOwnedList& list) {
    // The head is a sentinel: the walk starts behind it and ends on coming back to it. The list
    // must already have a head, since a null one would be dereferenced.
    std::vector<const FbxEventHandler*> names;
    const FbxOwnedListLink* head = list.GetHead();
    for (const FbxOwnedListLink* link = head->mNext; link != head; link = link->mNext) {
        // Checks the back link along with the forward one, so a half-finished unlink shows up
        // here.
        EXPECT_EQ(link->mNext->mPrev, link);
        names.push_back(link->mPayload);
    }
    return names;
}

TEST(FbxOwnedList, EmitsToMatchingHandlersInOrderAdded) {
    testing::CountingAllocator counter;
    std::vector<int> calls, destroyed;
    {
        FbxOwnedList list;
        EXPECT_EQ(list.GetHead(), nullptr);
        // The handlers come from FbxConstructNew because the list destroys them and frees their
        // blocks itself.
        auto* first = FbxConstructNew<RecordingHandler>(1, 7, &calls, &destroyed);
        auto* second = FbxConstructNew<RecordingHandler>(2, 8, &calls, &destroyed);
        auto* third = FbxConstructNew<RecordingHandler>(3, 7, &calls, &destroyed);
        for (FbxEventHandler* h : {static_cast<FbxEventHandler*>(first), static_cast<FbxEventHandler*>(second),
                                   static_cast<FbxEventHandler*>(third)})
            EXPECT_TRUE(list.AddHandler(h));
        EXPECT_FALSE(list.AddHandler(first)) << "a handler is in one ring at a time";
        EXPECT_FALSE(list.AddHandler(nullptr));
        list.Emit(TestEvent(7));
        EXPECT_EQ(calls, (std::vector<int>{1, 3}));

        // A handler destroyed while linked leaves the others in order.
        FbxDestroyAndFree(second);
        const std::vector<const FbxEventHandler*> kLeft = {first, third};
        EXPECT_EQ(Ring(list), kLeft);
        // This handler lies on the stack and is in no ring. Removing it must do nothing, as
        // destroying or freeing it here would be an error. It logs its own 9 only at the end of
        // the scope, after the log is compared.
        RecordingHandler outsider(9, 7, &calls, &destroyed);
        list.RemoveHandler(&outsider);
        EXPECT_EQ(Ring(list), kLeft);
        list.RemoveHandler(first);
        list.RemoveHandler(third);
        EXPECT_TRUE(list.GetHead()->IsEmpty());
        // 2 was destroyed directly, 1 and 3 by RemoveHandler.
        EXPECT_EQ(destroyed, (std::vector<int>{2, 1, 3}));
        EXPECT_EQ(counter.Live(), 1);  // the head alone
    }
    EXPECT_EQ(counter.Live(), 0);
}

TEST(FbxOwnedList, DeleteAllDestroysAndFreesEverything) {
    testing::CountingAllocator counter;
    std::vector<int> calls, destroyed;
    FbxOwnedList list;
    list.DeleteAll();
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(counter.Requests(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.AddHandler(FbxConstructNew<RecordingHandler>(i, 1, &calls, &destroyed)));
    // Three handlers and the head make four blocks.
    EXPECT_EQ(counter.Live(), 4);
    list.DeleteAll();
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(counter.Live(), 0);

    counter.FailAt(1);
    // A handler on the stack makes no request of its own, so the refused one is the request for
    // the head. The handler stays unlinked and with its caller.
    RecordingHandler handler(5, 1, &calls, &destroyed);
    EXPECT_FALSE(list.AddHandler(&handler)) << "no head could be made";
    EXPECT_FALSE(handler.IsLinked());
}

}  // namespace
}  // namespace orvan
