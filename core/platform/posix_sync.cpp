/*
 * Builds recursive mutexes, counting semaphores, events, threads and sleeping on top of pthreads.
 * Objects are heap blocks released by their destroy function, or by ThreadJoin for a thread.
 * Semaphores and events pair a mutex with a condition variable: waiters test the guarded state in
 * a loop, while a release or set changes it under the mutex and wakes them after unlocking. No
 * object may be destroyed while another thread still uses it.
 */
#include "core/platform/posix_sync.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "core/alloc.h"

namespace orvan {
namespace platform {

struct RecursiveMutex {
    pthread_mutex_t mutex;
};

RecursiveMutex* MutexCreate() {
    RecursiveMutex* result = static_cast<RecursiveMutex*>(FbxMalloc(sizeof(RecursiveMutex)));
    if (!result) return nullptr;
    pthread_mutexattr_t attributes;
    bool ok = pthread_mutexattr_init(&attributes) == 0;
    if (ok) {
        // The recursive type lets the owning thread lock again without deadlock; it must then
        // unlock as many times as it locked.
        ok = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
             pthread_mutex_init(&result->mutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    if (!ok) {
        FbxFree(result);
        return nullptr;
    }
    return result;
}

void MutexDestroy(RecursiveMutex* mutex) {
    if (!mutex) return;
    pthread_mutex_destroy(&mutex->mutex);
    FbxFree(mutex);
}

void MutexLock(RecursiveMutex* mutex) {
    if (mutex) pthread_mutex_lock(&mutex->mutex);
}

// The owning thread succeeds here too, and owes one more unlock for it.
bool MutexTryLock(RecursiveMutex* mutex) { return mutex && pthread_mutex_trylock(&mutex->mutex) == 0; }

void MutexUnlock(RecursiveMutex* mutex) {
    if (mutex) pthread_mutex_unlock(&mutex->mutex);
}

namespace {

// A mutex and a condition whose waits measure time on the monotonic clock,
// so that a change of the wall clock neither shortens nor stretches them.
bool InitWaitable(pthread_mutex_t* mutex, pthread_cond_t* condition) {
    if (pthread_mutex_init(mutex, nullptr) != 0) return false;
    pthread_condattr_t attributes;
    bool ok = pthread_condattr_init(&attributes) == 0;
    if (ok) {
        // Timed waits read their deadline on this clock, so EventWait must compute its deadline
        // from CLOCK_MONOTONIC as well.
        ok = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
             pthread_cond_init(condition, &attributes) == 0;
        pthread_condattr_destroy(&attributes);
    }
    // After a failure neither object is left initialised, so callers only have to free the memory.
    if (!ok) pthread_mutex_destroy(mutex);
    return ok;
}

}  // namespace

struct Semaphore {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    // Stays between 0 and maximum and changes only under the mutex. At 64 bits, the sum in
    // SemaphoreRelease cannot overflow for 32-bit inputs.
    int64_t count;
    int64_t maximum;
};

Semaphore* SemaphoreCreate(int32_t initialCount, int32_t maximumCount) {
    if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    Semaphore* result = static_cast<Semaphore*>(FbxMalloc(sizeof(Semaphore)));
    if (!result) return nullptr;
    if (!InitWaitable(&result->mutex, &result->condition)) {
        FbxFree(result);
        return nullptr;
    }
    result->count = initialCount;
    result->maximum = maximumCount;
    return result;
}

void SemaphoreDestroy(Semaphore* semaphore) {
    if (!semaphore) return;
    pthread_cond_destroy(&semaphore->condition);
    pthread_mutex_destroy(&semaphore->mutex);
    FbxFree(semaphore);
}

bool SemaphoreWait(Semaphore* semaphore) {
    if (!semaphore) return false;
    pthread_mutex_lock(&semaphore->mutex);
    while (semaphore->count == 0) pthread_cond_wait(&semaphore->condition, &semaphore->mutex);
    // The loop ended with the mutex held and a count above zero, so this cannot go negative.
    --semaphore->count;
    pthread_mutex_unlock(&semaphore->mutex);
    return true;
}

bool SemaphoreTryWait(Semaphore* semaphore) {
    if (!semaphore) return false;
    pthread_mutex_lock(&semaphore->mutex);
    const bool taken = semaphore->count > 0;
    if (taken) --semaphore->count;
    pthread_mutex_unlock(&semaphore->mutex);
    return taken;
}

bool SemaphoreRelease(Semaphore* semaphore, int32_t count) {
    if (!semaphore || count < 1) return false;
    pthread_mutex_lock(&semaphore->mutex);
    // A release is all or nothing: with a count of 3 and a maximum of 4, releasing 2 would give 5,
    // so the count stays at 3 and the result is false.
    const bool ok = semaphore->count + count <= semaphore->maximum;
    if (ok) semaphore->count += count;
    pthread_mutex_unlock(&semaphore->mutex);
    // One count wakes one waiter: waking them all would send all but one
    // straight back to sleep.
    if (ok && count == 1)
        pthread_cond_signal(&semaphore->condition);
    else if (ok)
        pthread_cond_broadcast(&semaphore->condition);
    return ok;
}

struct Event {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    // Stays true until EventReset. A wait does not consume it, so one EventSet can let many
    // waiters through.
    bool signalled;
};

Event* EventCreate(bool initiallySignalled) {
    Event* result = static_cast<Event*>(FbxMalloc(sizeof(Event)));
    if (!result) return nullptr;
    if (!InitWaitable(&result->mutex, &result->condition)) {
        FbxFree(result);
        return nullptr;
    }
    result->signalled = initiallySignalled;
    return result;
}

void EventDestroy(Event* event) {
    if (!event) return;
    pthread_cond_destroy(&event->condition);
    pthread_mutex_destroy(&event->mutex);
    FbxFree(event);
}

void EventSet(Event* event) {
    if (!event) return;
    pthread_mutex_lock(&event->mutex);
    event->signalled = true;
    pthread_mutex_unlock(&event->mutex);
    pthread_cond_broadcast(&event->condition);
}

void EventReset(Event* event) {
    if (!event) return;
    pthread_mutex_lock(&event->mutex);
    // A woken waiter that gets the mutex only after this finds the flag false and goes on waiting.
    event->signalled = false;
    pthread_mutex_unlock(&event->mutex);
}

bool EventWait(Event* event, int64_t milliseconds) {
    if (!event) return false;
    pthread_mutex_lock(&event->mutex);
    // A negative time waits without limit; zero takes neither branch and just reads the flag.
    if (milliseconds < 0) {
        while (!event->signalled) pthread_cond_wait(&event->condition, &event->mutex);
    } else if (milliseconds > 0) {
        struct timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        // The nanosecond part must stay below one second. From 10.7 s, a wait of 1500 ms gives 11
        // s and 1200000000 ns, which carries to 12 s and 200000000 ns.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        // The deadline is absolute and computed once, so spurious wakeups do not lengthen the
        // wait.
        while (!event->signalled) {
            if (pthread_cond_timedwait(&event->condition, &event->mutex, &deadline) == ETIMEDOUT) break;
        }
    }
    // Read under the mutex even after a timeout, so an event set just as time ran out still counts
    // as signalled.
    const bool signalled = event->signalled;
    pthread_mutex_unlock(&event->mutex);
    return signalled;
}

struct Thread {
    pthread_t thread;
    ThreadEntry entry;
    void* argument;
};

namespace {

// Raised by ThreadStart and lowered by a successful ThreadJoin, so a thread that has finished but
// is not yet joined still counts.
std::atomic<int> gLiveThreads{0};

// Adapts ThreadEntry to the signature pthread_create expects. It reads the Thread block on the new
// thread, so the block must stay allocated until the join.
void* RunThread(void* raw) {
    Thread* thread = static_cast<Thread*>(raw);
    thread->entry(thread->argument);
    return nullptr;
}

}  // namespace

Thread* ThreadStart(ThreadEntry entry, void* argument) {
    if (!entry) return nullptr;
    Thread* thread = static_cast<Thread*>(FbxMalloc(sizeof(Thread)));
    if (!thread) return nullptr;
    // Filled in before pthread_create, because the new thread may read both fields before that
    // call returns.
    thread->entry = entry;
    thread->argument = argument;
    // Counted before it runs, so that the count never misses a running thread.
    gLiveThreads.fetch_add(1);
    if (pthread_create(&thread->thread, nullptr, &RunThread, thread) != 0) {
        gLiveThreads.fetch_sub(1);
        FbxFree(thread);
        return nullptr;
    }
    return thread;
}

bool ThreadJoin(Thread* thread) {
    if (!thread) return false;
    const bool ok = pthread_join(thread->thread, nullptr) == 0;
    if (ok) gLiveThreads.fetch_sub(1);
    // The handle is gone whatever the result, so it must not be joined twice.
    FbxFree(thread);
    return ok;
}

int LiveThreadCount() { return gLiveThreads.load(); }

int HardwareThreadCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it cannot tell, which becomes 1; the result therefore lies between 1
    // and 4096.
    if (count < 1) return 1;
    return count > 4096 ? 4096 : static_cast<int>(count);
}

int AvailableThreadCount() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // The 0 asks for the calling thread's own affinity mask. Restricted to 2 of 8 online
    // processors, it gets 2 here but 8 from HardwareThreadCount, which also serves when this call
    // fails.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count >= 1) return count;
    }
#endif
    return HardwareThreadCount();
}

void Sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    struct timespec remaining;
    remaining.tv_sec = static_cast<time_t>(milliseconds / 1000);
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep writes the time left into remaining, so each retry sleeps only the
    // rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
}  // namespace orvan
