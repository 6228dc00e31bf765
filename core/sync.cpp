/*
 * Wraps the platform layer's mutexes, semaphores, events, clock and sleep, and builds a spin lock
 * and a stack of memory blocks on atomic words. The wrapper classes get a platform handle in the
 * constructor and destroy it in the destructor. The FbxPlain classes repeat the same bodies and
 * are the ones that the create functions at the end hand out.
 */
#include "core/sync.h"

#include "core/alloc.h"
#include "core/platform/posix_sync.h"
#include "core/platform/posix_time.h"

namespace orvan {
namespace {

// Zero until first asked for; a race between two first calls stores the
// same value twice.
int64_t gPerformanceFrequency = 0;

}  // namespace

void FbxYield(uint32_t milliseconds) { platform::Sleep(milliseconds); }

int64_t FbxGetPerformanceCounter() { return platform::PerformanceCounter(); }

int64_t FbxInitPerformanceFrequency() {
    int64_t frequency = __atomic_load_n(&gPerformanceFrequency, __ATOMIC_ACQUIRE);
    if (frequency == 0) {
        frequency = platform::PerformanceFrequency();
        // Zero marks a frequency not yet asked for, so a query without a positive result is stored
        // as 1, which callers can also divide by.
        if (frequency <= 0) frequency = 1;
        __atomic_store_n(&gPerformanceFrequency, frequency, __ATOMIC_RELEASE);
    }
    return frequency;
}

// The exchange gives back the old word, and whoever gets 0 has the lock. No owner is recorded: a
// thread that acquires it again before releasing it spins for ever.
void FbxSpinLock::Acquire() {
    while (FbxAtomicExchange(&mWord, 1) != 0) FbxYield(0);
}

void FbxSpinLock::Release() { __atomic_store_n(&mWord, 0, __ATOMIC_SEQ_CST); }

// Forgets the blocks without freeing them and forces the lock open, so no other thread may be
// using the stack.
void FbxLockedStack::Init() {
    mLock.SetWord(0);
    mTop = nullptr;
}

// The stack needs no memory of its own: the first bytes of `block` are overwritten with the
// address of the block below. The block must therefore be non-null, aligned and large enough for a
// pointer.
void* FbxLockedStack::Push(void* block) {
    mLock.Acquire();
    *static_cast<void**>(block) = mTop;
    __atomic_store_n(&mTop, block, __ATOMIC_RELEASE);
    mLock.Release();
    return block;
}

void* FbxLockedStack::Pop() {
    if (!__atomic_load_n(&mTop, __ATOMIC_ACQUIRE)) return nullptr;
    mLock.Acquire();
    // Another thread may have emptied the stack since the unlocked look.
    void* block = mTop;
    // The link is read under the lock, because once a block is popped its new owner may overwrite
    // those bytes.
    if (block) __atomic_store_n(&mTop, *static_cast<void**>(block), __ATOMIC_RELEASE);
    mLock.Release();
    return block;
}

FbxMutex::FbxMutex(bool initiallyLocked) : mCriticalSection(platform::MutexCreate()) {
    if (initiallyLocked) Enter();
}

FbxMutex::~FbxMutex() { platform::MutexDestroy(mCriticalSection); }

void FbxMutex::Enter() { platform::MutexLock(mCriticalSection); }

void FbxMutex::Leave() { platform::MutexUnlock(mCriticalSection); }

// Waits until the lock is taken, yielding between attempts. False means that there is no platform
// mutex, not that another thread holds it.
bool FbxMutex::TryEnter() {
    if (!mCriticalSection) return false;
    while (!platform::MutexTryLock(mCriticalSection)) FbxYield(0);
    return true;
}

FbxSemaphore::FbxSemaphore() : mHandle(platform::SemaphoreCreate(0, 0x7FFFFFFF)) {}

FbxSemaphore::~FbxSemaphore() { platform::SemaphoreDestroy(mHandle); }

// Takes the units one by one, not as a group. With two units free, two threads in Wait(2) can take
// one each and both block. Units taken before a failed wait are not given back.
bool FbxSemaphore::Wait(int count) {
    if (!mHandle) return false;
    for (int i = 0; i < count; ++i)
        if (!platform::SemaphoreWait(mHandle)) return false;
    return true;
}

bool FbxSemaphore::Signal(int count) { return platform::SemaphoreRelease(mHandle, count); }

FbxSyncEvent::FbxSyncEvent() : mHandle(platform::EventCreate(false)) {}

FbxSyncEvent::~FbxSyncEvent() { platform::EventDestroy(mHandle); }

bool FbxSyncEvent::Signal() {
    if (!mHandle) return false;
    platform::EventSet(mHandle);
    return true;
}

bool FbxSyncEvent::Reset() {
    if (!mHandle) return false;
    platform::EventReset(mHandle);
    return true;
}

bool FbxSyncEvent::TryWait() { return platform::EventWait(mHandle, 0); }

bool FbxSyncEvent::Wait() { return platform::EventWait(mHandle, -1); }

// ---- Plain values

FbxPlainMutex::FbxPlainMutex(bool initiallyLocked) : mCriticalSection(platform::MutexCreate()) {
    if (initiallyLocked) Enter();
}

FbxPlainMutex::~FbxPlainMutex() { platform::MutexDestroy(mCriticalSection); }

void FbxPlainMutex::Enter() { platform::MutexLock(mCriticalSection); }

void FbxPlainMutex::Leave() { platform::MutexUnlock(mCriticalSection); }

bool FbxPlainMutex::TryEnter() {
    if (!mCriticalSection) return false;
    while (!platform::MutexTryLock(mCriticalSection)) FbxYield(0);
    return true;
}

FbxPlainSemaphore::FbxPlainSemaphore() : mHandle(platform::SemaphoreCreate(0, 0x7FFFFFFF)) {}

FbxPlainSemaphore::~FbxPlainSemaphore() { platform::SemaphoreDestroy(mHandle); }

bool FbxPlainSemaphore::Wait(int count) {
    if (!mHandle) return false;
    for (int i = 0; i < count; ++i)
        if (!platform::SemaphoreWait(mHandle)) return false;
    return true;
}

bool FbxPlainSemaphore::Signal(int count) { return platform::SemaphoreRelease(mHandle, count); }

FbxPlainSyncEvent::FbxPlainSyncEvent() : mHandle(platform::EventCreate(false)) {}

FbxPlainSyncEvent::~FbxPlainSyncEvent() { platform::EventDestroy(mHandle); }

bool FbxPlainSyncEvent::Signal() {
    if (!mHandle) return false;
    platform::EventSet(mHandle);
    return true;
}

bool FbxPlainSyncEvent::Reset() {
    if (!mHandle) return false;
    platform::EventReset(mHandle);
    return true;
}

bool FbxPlainSyncEvent::TryWait() { return platform::EventWait(mHandle, 0); }

bool FbxPlainSyncEvent::Wait() { return platform::EventWait(mHandle, -1); }

// ---- Allocated primitives

namespace {

/// A new T from the allocation hooks, or null when it or its system
/// primitive cannot be made.
template <typename T, typename... Args>
T* CreateWhole(Args... args) {
    T* made = FbxConstructNew<T>(args...);
    // The object can exist without its platform primitive, so it is checked here and callers get a
    // valid one or null.
    if (made && !made->IsValid()) {
        FbxDestroyAndFree(made);
        return nullptr;
    }
    return made;
}

}  // namespace

FbxPlainMutex* FbxMutexCreate(const bool* initiallyLocked) {
    // A null pointer means not locked; the test before && keeps it from being read.
    return CreateWhole<FbxPlainMutex>(initiallyLocked && *initiallyLocked);
}

// Takes back what FbxMutexCreate made, as FbxDestroyAndFree is the counterpart of the
// FbxConstructNew used there.
void FbxMutexFree(FbxPlainMutex* mutex) { FbxDestroyAndFree(mutex); }

FbxPlainSemaphore* FbxSemaphoreCreate() { return CreateWhole<FbxPlainSemaphore>(); }

void FbxSemaphoreFree(FbxPlainSemaphore* semaphore) { FbxDestroyAndFree(semaphore); }

FbxPlainSyncEvent* FbxSyncEventCreate() { return CreateWhole<FbxPlainSyncEvent>(); }

void FbxSyncEventFree(FbxPlainSyncEvent* event) { FbxDestroyAndFree(event); }

}  // namespace orvan
