#pragma once

#include "core/event_base.h"

namespace orvan {

class FbxEventHandler;

/// One link of a handler ring. The head's payload is null; a handler's own
/// link points back at the handler.
struct FbxOwnedListLink {
    FbxOwnedListLink* mNext;
    FbxOwnedListLink* mPrev;
    FbxEventHandler* mPayload;

    /// Makes this link a ring of its own: next and prev point to itself.
    void Initialize();
    bool IsEmpty() const { return mNext == this && mPrev == this; }
    /// Takes this link out of its ring; next and prev become null.
    void Unlink();
    /// Unlinks every other link of this head's ring without destroying the
    /// handlers, then unlinks the head itself.
    void Clear();
};

/// A handler of one event type. It carries its own ring link and leaves its
/// ring when destroyed; rings destroy their handlers with FbxDestroyAndFree,
/// so handlers are made with FbxConstructNew.
class FbxEventHandler {
public:
    FbxEventHandler();
    virtual ~FbxEventHandler();
    FbxEventHandler(const FbxEventHandler&) = delete;
    FbxEventHandler& operator=(const FbxEventHandler&) = delete;

    /// Type id of the events this handler takes.
    virtual int GetHandlerEventType() const = 0;
    virtual void FunctionCall(const FbxEventBase& event) = 0;

    bool IsLinked() const { return mLink.mNext != nullptr; }

private:
    friend class FbxOwnedList;
    FbxOwnedListLink mLink;
};

/// The emitter word of an object: null until the first handler arrives, then
/// the head of an intrusive ring of the handlers it owns. The ring never
/// allocates per handler and never copies one.
class FbxOwnedList {
public:
    FbxOwnedList() : mHead(nullptr) {}
    ~FbxOwnedList() { DeleteAll(); }
    FbxOwnedList(const FbxOwnedList&) = delete;
    FbxOwnedList& operator=(const FbxOwnedList&) = delete;

    /// Appends `handler`, which the ring then owns. False, with nothing
    /// changed, for a null handler, one already in a ring, or when the head
    /// cannot be allocated.
    [[nodiscard]] bool AddHandler(FbxEventHandler* handler);
    /// Destroys and frees `handler` when it is in this ring; otherwise nothing.
    void RemoveHandler(FbxEventHandler* handler);
    /// Destroys and frees every handler and the head; the word becomes null.
    void DeleteAll();
    /// Calls, in the order they were added, the handlers of the event's type.
    void Emit(const FbxEventBase& event) const;

    const FbxOwnedListLink* GetHead() const { return mHead; }

private:
    FbxOwnedListLink* mHead;
};

}  // namespace orvan
