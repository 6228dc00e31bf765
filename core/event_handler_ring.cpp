/*
 * Keeps an object's event handlers in a circular doubly linked list threaded through the handlers
 * themselves, and passes an event to those whose type id matches. The first add allocates the
 * head, and DeleteAll frees it; an empty ring is a head linked to itself. Destroying a handler
 * also unlinks it, and the removal code relies on that.
 */
#include "core/event_handler_ring.h"

#include "core/alloc.h"

namespace orvan {
namespace {

// Frees the block the handler was made in, which is where its most-derived
// object starts, not necessarily where the handler part does.
void DestroyHandler(FbxEventHandler* handler) {
    // The cast needs a live object, so it comes before the destructor.
    void* block = dynamic_cast<void*>(handler);
    handler->~FbxEventHandler();
    FbxFree(block);
}

}  // namespace

void FbxOwnedListLink::Initialize() {
    mNext = this;
    mPrev = this;
    mPayload = nullptr;
}

// The null checks let a link already out of its ring be unlinked again without effect, as when its
// handler is destroyed later.
void FbxOwnedListLink::Unlink() {
    if (mPrev) mPrev->mNext = mNext;
    if (mNext) mNext->mPrev = mPrev;
    mNext = nullptr;
    mPrev = nullptr;
}

void FbxOwnedListLink::Clear() {
    while (mNext && !IsEmpty()) mNext->Unlink();
    Unlink();
}

FbxEventHandler::FbxEventHandler() : mLink{nullptr, nullptr, this} {}

FbxEventHandler::~FbxEventHandler() { mLink.Unlink(); }

bool FbxOwnedList::AddHandler(FbxEventHandler* handler) {
    if (!handler || handler->IsLinked()) return false;
    if (!mHead) {
        FbxOwnedListLink* head = static_cast<FbxOwnedListLink*>(FbxMalloc(sizeof(FbxOwnedListLink)));
        if (!head) return false;
        head->Initialize();
        mHead = head;
    }
    FbxOwnedListLink& link = handler->mLink;
    link.mNext = mHead;
    link.mPrev = mHead->mPrev;
    link.mPayload = handler;
    // The old last link is reached through mHead->mPrev, so it must be updated before that pointer
    // is replaced.
    mHead->mPrev->mNext = &link;
    mHead->mPrev = &link;
    return true;
}

void FbxOwnedList::RemoveHandler(FbxEventHandler* handler) {
    if (!mHead || !handler) return;
    for (FbxOwnedListLink* link = mHead->mNext; link != mHead; link = link->mNext) {
        if (link->mPayload == handler) {
            DestroyHandler(handler);
            // The current link lay inside the freed handler, so the walk cannot continue from it.
            return;
        }
    }
}

void FbxOwnedList::DeleteAll() {
    if (!mHead) return;
    while (!mHead->IsEmpty()) {
        FbxEventHandler* handler = mHead->mNext->mPayload;
        // Destruction unlinks the handler, so the head's next link moves on and the loop ends.
        DestroyHandler(handler);
    }
    mHead->Clear();
    FbxFree(mHead);
    mHead = nullptr;
}

void FbxOwnedList::Emit(const FbxEventBase& event) const {
    if (!mHead) return;
    const int type = event.TypeId();
    // The next link is taken before the call, so a handler may remove itself.
    for (FbxOwnedListLink* link = mHead->mNext; link != mHead;) {
        // The following handler must stay in the ring during the call, because its link is already
        // held.
        FbxOwnedListLink* next = link->mNext;
        FbxEventHandler* handler = link->mPayload;
        if (handler->GetHandlerEventType() == type) handler->FunctionCall(event);
        link = next;
    }
}

}  // namespace orvan
