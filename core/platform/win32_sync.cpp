/*
 * Wraps Windows critical sections, semaphores, events and threads in small heap records that
 * callers hold by pointer. A creating call takes its record from FbxMalloc and answers null when
 * the memory or the system object cannot be had; the matching destroy or join call gives up the
 * system object first and the record after it, so the pointer must not be used again. The other
 * calls that take a record accept null and answer false or do nothing. The one state shared
 * between records is the count of threads started and not yet joined.
 */
#include "core/platform/posix_sync.h"

#include <windows.h>
#include <process.h>

#include <atomic>

#include "core/alloc.h"

namespace orvan {
namespace platform {

// A critical section may be entered again by the thread that holds it.
struct RecursiveMutex {
    CRITICAL_SECTION section;
};

RecursiveMutex* MutexCreate() {
    RecursiveMutex* result = static_cast<RecursiveMutex*>(FbxMalloc(sizeof(RecursiveMutex)));
    if (!result) return nullptr;
    // The section is initialised inside its final block because Windows forbids moving or copying
    // one afterwards.
    InitializeCriticalSection(&result->section);
    return result;
}

void MutexDestroy(RecursiveMutex* mutex) {
    if (!mutex) return;
    DeleteCriticalSection(&mutex->section);
    FbxFree(mutex);
}

void MutexLock(RecursiveMutex* mutex) {
    if (mutex) EnterCriticalSection(&mutex->section);
}

// Never waits. The holding thread succeeds again, and each success needs its own MutexUnlock.
bool MutexTryLock(RecursiveMutex* mutex) { return mutex && TryEnterCriticalSection(&mutex->section) != 0; }

void MutexUnlock(RecursiveMutex* mutex) {
    if (mutex) LeaveCriticalSection(&mutex->section);
}

struct Semaphore {
    HANDLE handle;
};

Semaphore* SemaphoreCreate(int32_t initialCount, int32_t maximumCount) {
    if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    Semaphore* result = static_cast<Semaphore*>(FbxMalloc(sizeof(Semaphore)));
    if (!result) return nullptr;
    result->handle = CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr);
    if (!result->handle) {
        FbxFree(result);
        return nullptr;
    }
    return result;
}

void SemaphoreDestroy(Semaphore* semaphore) {
    if (!semaphore) return;
    CloseHandle(semaphore->handle);
    FbxFree(semaphore);
}

bool SemaphoreWait(Semaphore* semaphore) {
    return semaphore && WaitForSingleObject(semaphore->handle, INFINITE) == WAIT_OBJECT_0;
}

bool SemaphoreTryWait(Semaphore* semaphore) {
    return semaphore && WaitForSingleObject(semaphore->handle, 0) == WAIT_OBJECT_0;
}

bool SemaphoreRelease(Semaphore* semaphore, int32_t count) {
    // The system refuses, adding nothing, a release that passes the maximum.
    return semaphore && count >= 1 && ReleaseSemaphore(semaphore->handle, count, nullptr) != 0;
}

struct Event {
    HANDLE handle;
};

Event* EventCreate(bool initiallySignalled) {
    Event* result = static_cast<Event*>(FbxMalloc(sizeof(Event)));
    if (!result) return nullptr;
    // The second argument asks for manual reset: once set, the event lets waiters through until
    // EventReset is called.
    result->handle = CreateEventW(nullptr, TRUE, initiallySignalled ? TRUE : FALSE, nullptr);
    if (!result->handle) {
        FbxFree(result);
        return nullptr;
    }
    return result;
}

void EventDestroy(Event* event) {
    if (!event) return;
    CloseHandle(event->handle);
    FbxFree(event);
}

void EventSet(Event* event) {
    if (event) SetEvent(event->handle);
}

void EventReset(Event* event) {
    if (event) ResetEvent(event->handle);
}

bool EventWait(Event* event, int64_t milliseconds) {
    if (!event) return false;
    // Waits longer than the system's largest finite one are waited in parts.
    constexpr int64_t kLongestWait = 0x7FFFFFFF;
    if (milliseconds < 0) return WaitForSingleObject(event->handle, INFINITE) == WAIT_OBJECT_0;
    do {
        // A wait of 3,000,000,000 ms runs as 2,147,483,647 and then 852,516,353. The cap also
        // keeps a part from equalling INFINITE, which would never time out. Zero still makes one
        // pass, which only polls.
        const int64_t part = milliseconds > kLongestWait ? kLongestWait : milliseconds;
        const DWORD result = WaitForSingleObject(event->handle, static_cast<DWORD>(part));
        if (result == WAIT_OBJECT_0) return true;
        if (result != WAIT_TIMEOUT) return false;
        milliseconds -= part;
    } while (milliseconds > 0);
    return false;
}

struct Thread {
    HANDLE handle;
    ThreadEntry entry;
    void* argument;
};

namespace {

std::atomic<int> gLiveThreads{0};

// Started through the C library so that its per-thread data is set up and
// released with the thread.
unsigned __stdcall RunThread(void* raw) {
    // The new thread may get here before ThreadStart has stored the handle, so only the entry and
    // argument, both written before the start, are read.
    Thread* thread = static_cast<Thread*>(raw);
    thread->entry(thread->argument);
    return 0;
}

}  // namespace

Thread* ThreadStart(ThreadEntry entry, void* argument) {
    if (!entry) return nullptr;
    Thread* thread = static_cast<Thread*>(FbxMalloc(sizeof(Thread)));
    if (!thread) return nullptr;
    thread->entry = entry;
    thread->argument = argument;
    // Counted before it runs, so that the count never misses a running thread.
    gLiveThreads.fetch_add(1);
    const uintptr_t handle = _beginthreadex(nullptr, 0, &RunThread, thread, 0, nullptr);
    if (handle == 0) {
        gLiveThreads.fetch_sub(1);
        FbxFree(thread);
        return nullptr;
    }
    thread->handle = reinterpret_cast<HANDLE>(handle);
    return thread;
}

bool ThreadJoin(Thread* thread) {
    if (!thread) return false;
    const bool ok = WaitForSingleObject(thread->handle, INFINITE) == WAIT_OBJECT_0;
    // The count falls here and not when the entry returns, so a finished thread stays counted
    // until it is joined.
    if (ok) gLiveThreads.fetch_sub(1);
    CloseHandle(thread->handle);
    FbxFree(thread);
    return ok;
}

int LiveThreadCount() { return gLiveThreads.load(); }

int HardwareThreadCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors < 1 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}

int AvailableThreadCount() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        // Each turn clears the lowest set bit, so the turns count the processors: 1011 becomes
        // 1010, 1000, 0, giving 3.
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    return HardwareThreadCount();
}

// Zero offers the processor to another ready thread without a timed wait. The last call names the
// global scope because a plain Sleep would enter this function again.
void Sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        SwitchToThread();
        return;
    }
    ::Sleep(milliseconds);
}

}  // namespace platform
}  // namespace orvan
