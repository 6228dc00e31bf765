#pragma once

#include <cstdint>

namespace orvan {
namespace platform {

/// A mutex the owning thread may enter again (each enter needs a leave).
/// Created through the allocation hooks; null when that or the system fails.
struct RecursiveMutex;
RecursiveMutex* MutexCreate();
void MutexDestroy(RecursiveMutex* mutex);
void MutexLock(RecursiveMutex* mutex);
/// True when the mutex was taken without waiting.
bool MutexTryLock(RecursiveMutex* mutex);
void MutexUnlock(RecursiveMutex* mutex);

/// A counting semaphore with an initial and a maximum count.
struct Semaphore;
Semaphore* SemaphoreCreate(int32_t initialCount, int32_t maximumCount);
void SemaphoreDestroy(Semaphore* semaphore);
/// Takes one count, waiting as long as it takes.
bool SemaphoreWait(Semaphore* semaphore);
/// Takes one count when there is one, without waiting; false otherwise.
bool SemaphoreTryWait(Semaphore* semaphore);
/// Adds `count` counts at once; false (nothing added) when that would pass
/// the maximum or `count` is below 1.
bool SemaphoreRelease(Semaphore* semaphore, int32_t count);

/// An event that stays signalled until it is reset (manual reset).
struct Event;
Event* EventCreate(bool initiallySignalled);
void EventDestroy(Event* event);
void EventSet(Event* event);
void EventReset(Event* event);
/// Waits for the event: `milliseconds` < 0 waits as long as it takes, 0 only
/// looks. True when the event is signalled.
bool EventWait(Event* event, int64_t milliseconds);

/// A thread running `entry(argument)`; ThreadJoin waits for its end and
/// releases it.
struct Thread;
using ThreadEntry = void (*)(void* argument);
Thread* ThreadStart(ThreadEntry entry, void* argument);
bool ThreadJoin(Thread* thread);
/// The threads ThreadStart started and no ThreadJoin has yet joined: counted
/// up before a thread starts and down once its join has returned, so that a
/// caller who has joined every thread reads the count before, whatever the
/// system still lists of threads that are ending. A thread whose join failed
/// stays counted.
int LiveThreadCount();

/// The processors the system runs threads on (at least 1).
int HardwareThreadCount();
/// The processors this process may run its threads on: those of its
/// affinity where the system tells them, else HardwareThreadCount().
int AvailableThreadCount();

/// Gives up the processor: 0 lets another ready thread run, more sleeps that
/// many milliseconds.
void Sleep(uint32_t milliseconds);

}  // namespace platform
}  // namespace orvan
