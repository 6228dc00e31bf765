#pragma once

#include <cstdint>

namespace orvan {

namespace platform {
struct RecursiveMutex;
struct Semaphore;
struct Event;
}  // namespace platform

/// Gives up the processor for `milliseconds`; 0 only lets another ready
/// thread run.
void FbxYield(uint32_t milliseconds);

/// The high-resolution counter, in ticks of FbxInitPerformanceFrequency.
int64_t FbxGetPerformanceCounter();
/// Asks the system for the counter's ticks per second the first time and
/// caches it (1 when the system cannot tell); answers the cached value.
int64_t FbxInitPerformanceFrequency();

// Atomic operations on a 32-bit word, all sequentially consistent. "Fetch"
// forms answer the value before the change, the others the value after it.

inline int32_t FbxAtomicExchange(int32_t* word, int32_t value) {
    return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}
inline int32_t FbxAtomicTestAndSet(int32_t* word) { return FbxAtomicExchange(word, 1); }
inline int32_t FbxAtomicFetchAdd(int32_t* word, int32_t n) {
    return __atomic_fetch_add(word, n, __ATOMIC_SEQ_CST);
}
inline int32_t FbxAtomicFetchSub(int32_t* word, int32_t n) {
    return __atomic_fetch_sub(word, n, __ATOMIC_SEQ_CST);
}
inline int32_t FbxAtomicFetchIncrement(int32_t* word) { return FbxAtomicFetchAdd(word, 1); }
inline int32_t FbxAtomicFetchDecrement(int32_t* word) { return FbxAtomicFetchSub(word, 1); }
inline int32_t FbxAtomicFetchOr(int32_t* word, int32_t operand) {
    return __atomic_fetch_or(word, operand, __ATOMIC_SEQ_CST);
}
inline int32_t FbxAtomicFetchAnd(int32_t* word, int32_t operand) {
    return __atomic_fetch_and(word, operand, __ATOMIC_SEQ_CST);
}
inline int32_t FbxAtomicFetchXor(int32_t* word, int32_t operand) {
    return __atomic_fetch_xor(word, operand, __ATOMIC_SEQ_CST);
}
/// Stores ~(value & operand).
inline int32_t FbxAtomicFetchNand(int32_t* word, int32_t operand) {
    return __atomic_fetch_nand(word, operand, __ATOMIC_SEQ_CST);
}
inline int32_t FbxAtomicAdd(int32_t* word, int32_t n) { return __atomic_add_fetch(word, n, __ATOMIC_SEQ_CST); }
inline int32_t FbxAtomicSub(int32_t* word, int32_t n) { return __atomic_sub_fetch(word, n, __ATOMIC_SEQ_CST); }
inline int32_t FbxAtomicIncrement(int32_t* word) { return FbxAtomicAdd(word, 1); }
inline int32_t FbxAtomicDecrement(int32_t* word) { return FbxAtomicSub(word, 1); }
inline int32_t FbxAtomicOr(int32_t* word, int32_t operand) {
    return __atomic_or_fetch(word, operand, __ATOMIC_SEQ_CST);
}
inline int32_t FbxAtomicAnd(int32_t* word, int32_t operand) {
    return __atomic_and_fetch(word, operand, __ATOMIC_SEQ_CST);
}
inline int32_t FbxAtomicXor(int32_t* word, int32_t operand) {
    return __atomic_xor_fetch(word, operand, __ATOMIC_SEQ_CST);
}
inline int32_t FbxAtomicNand(int32_t* word, int32_t operand) {
    return __atomic_nand_fetch(word, operand, __ATOMIC_SEQ_CST);
}
/// Stores `desired` only when the word holds `expected`; true when it did.
inline bool FbxAtomicCompareAndSwap(int32_t* word, int32_t expected, int32_t desired) {
    return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// The same changes without a result, for callers that only count: each
// answers true. The pointer-sized increment and decrement answer their word.

inline bool FbxAtomicIncrementNoResult(int32_t* word) {
    (void)__atomic_add_fetch(word, 1, __ATOMIC_SEQ_CST);
    return true;
}
inline bool FbxAtomicDecrementNoResult(int32_t* word) {
    (void)__atomic_sub_fetch(word, 1, __ATOMIC_SEQ_CST);
    return true;
}
inline bool FbxAtomicAddNoResult(int32_t* word, int32_t n) {
    (void)__atomic_add_fetch(word, n, __ATOMIC_SEQ_CST);
    return true;
}
inline bool FbxAtomicSubNoResult(int32_t* word, int32_t n) {
    (void)__atomic_sub_fetch(word, n, __ATOMIC_SEQ_CST);
    return true;
}
inline bool FbxAtomicOrNoResult(int32_t* word, int32_t operand) {
    (void)__atomic_or_fetch(word, operand, __ATOMIC_SEQ_CST);
    return true;
}
inline bool FbxAtomicAndNoResult(int32_t* word, int32_t operand) {
    (void)__atomic_and_fetch(word, operand, __ATOMIC_SEQ_CST);
    return true;
}
inline bool FbxAtomicXorNoResult(int32_t* word, int32_t operand) {
    (void)__atomic_xor_fetch(word, operand, __ATOMIC_SEQ_CST);
    return true;
}
/// Stores ~(value & operand).
inline bool FbxAtomicNandNoResult(int32_t* word, int32_t operand) {
    (void)__atomic_nand_fetch(word, operand, __ATOMIC_SEQ_CST);
    return true;
}
inline intptr_t* FbxAtomicIncrementPointerSized(intptr_t* word) {
    (void)__atomic_add_fetch(word, 1, __ATOMIC_SEQ_CST);
    return word;
}
inline intptr_t* FbxAtomicDecrementPointerSized(intptr_t* word) {
    (void)__atomic_sub_fetch(word, 1, __ATOMIC_SEQ_CST);
    return word;
}

/// A lock that never sleeps in the system: a waiting thread yields its time
/// slice and tries again. Word 0 is free, 1 taken; needs no destruction.
class FbxSpinLock {
public:
    FbxSpinLock() : mWord(0) {}

    void Acquire();
    void Release();
    int32_t GetWord() const { return __atomic_load_n(&mWord, __ATOMIC_SEQ_CST); }
    void SetWord(int32_t word) { __atomic_store_n(&mWord, word, __ATOMIC_SEQ_CST); }

private:
    int32_t mWord;
};

/// A spin-locked, intrusive last-in-first-out stack of blocks: a pushed
/// block's first pointer-sized word holds the block below it, so blocks must
/// be at least one pointer in size. The stack owns nothing.
class FbxLockedStack {
public:
    FbxLockedStack() { Init(); }

    void Init();
    /// Returns `block`.
    void* Push(void* block);
    /// The top block, or null when the stack is empty.
    void* Pop();

private:
    FbxSpinLock mLock;
    void* mTop;
};

/// A mutex the owning thread may enter again. The lock lives on the heap;
/// when it could not be made every operation does nothing.
class FbxMutex {
public:
    explicit FbxMutex(bool initiallyLocked = false);
    virtual ~FbxMutex();
    FbxMutex(const FbxMutex&) = delete;
    FbxMutex& operator=(const FbxMutex&) = delete;

    void Enter();
    void Leave();
    /// Tries the non-blocking enter until it succeeds; always true once it
    /// holds the lock (false only for a mutex that could not be made).
    bool TryEnter();

private:
    platform::RecursiveMutex* mCriticalSection;
};

/// A counting semaphore starting at 0 with a maximum count of 0x7FFFFFFF.
class FbxSemaphore {
public:
    FbxSemaphore();
    virtual ~FbxSemaphore();
    FbxSemaphore(const FbxSemaphore&) = delete;
    FbxSemaphore& operator=(const FbxSemaphore&) = delete;

    /// Takes `count` counts one after the other, waiting as long as each
    /// takes; true after all of them (at once for 0).
    bool Wait(int count = 1);
    /// Adds `count` counts; true on success.
    bool Signal(int count = 1);

private:
    platform::Semaphore* mHandle;
};

/// A manual-reset event, not signalled at construction.
class FbxSyncEvent {
public:
    FbxSyncEvent();
    virtual ~FbxSyncEvent();
    FbxSyncEvent(const FbxSyncEvent&) = delete;
    FbxSyncEvent& operator=(const FbxSyncEvent&) = delete;

    bool Signal();
    bool Reset();
    /// True when the event is signalled, without waiting.
    bool TryWait();
    /// Waits until the event is signalled; false when it could not be made.
    bool Wait();

private:
    platform::Event* mHandle;
};

/// FbxMutex as a plain value, without a virtual table: the same operations
/// and rules on the system's lock handle held in place.
class FbxPlainMutex {
public:
    explicit FbxPlainMutex(bool initiallyLocked = false);
    ~FbxPlainMutex();
    FbxPlainMutex(const FbxPlainMutex&) = delete;
    FbxPlainMutex& operator=(const FbxPlainMutex&) = delete;

    void Enter();
    void Leave();
    /// As FbxMutex::TryEnter.
    bool TryEnter();
    /// False when the lock could not be made (every operation then does nothing).
    bool IsValid() const { return mCriticalSection != nullptr; }
    platform::RecursiveMutex* GetHandle() const { return mCriticalSection; }

private:
    platform::RecursiveMutex* mCriticalSection;
};

/// FbxSemaphore as a plain value: the bare system handle.
class FbxPlainSemaphore {
public:
    FbxPlainSemaphore();
    ~FbxPlainSemaphore();
    FbxPlainSemaphore(const FbxPlainSemaphore&) = delete;
    FbxPlainSemaphore& operator=(const FbxPlainSemaphore&) = delete;

    /// As FbxSemaphore::Wait and FbxSemaphore::Signal.
    bool Wait(int count = 1);
    bool Signal(int count = 1);
    bool IsValid() const { return mHandle != nullptr; }

private:
    platform::Semaphore* mHandle;
};

/// FbxSyncEvent as a plain value: the bare system handle.
class FbxPlainSyncEvent {
public:
    FbxPlainSyncEvent();
    ~FbxPlainSyncEvent();
    FbxPlainSyncEvent(const FbxPlainSyncEvent&) = delete;
    FbxPlainSyncEvent& operator=(const FbxPlainSyncEvent&) = delete;

    bool Signal();
    bool Reset();
    bool TryWait();
    bool Wait();
    bool IsValid() const { return mHandle != nullptr; }

private:
    platform::Event* mHandle;
};

/// A new plain mutex from FbxMalloc, locked by the calling thread when the
/// first byte of `initiallyLocked` is set (null: not locked). Null when the
/// memory or the system's lock cannot be had: a primitive is handed out
/// whole or not at all. End it with FbxMutexFree.
FbxPlainMutex* FbxMutexCreate(const bool* initiallyLocked);
/// Destroys and frees a mutex of FbxMutexCreate; null is ignored.
void FbxMutexFree(FbxPlainMutex* mutex);
/// A new plain semaphore (count 0, maximum 0x7FFFFFFF) or event (manual
/// reset, not signalled), null as FbxMutexCreate; ended by their Free.
FbxPlainSemaphore* FbxSemaphoreCreate();
void FbxSemaphoreFree(FbxPlainSemaphore* semaphore);
FbxPlainSyncEvent* FbxSyncEventCreate();
void FbxSyncEventFree(FbxPlainSyncEvent* event);

}  // namespace orvan
