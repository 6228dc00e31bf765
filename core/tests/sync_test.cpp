/*
 * Checks the atomics, locks, semaphores, events, threads and block pool of the core by their
 * return values and by the state they leave behind. Cases on one thread fix the exact results, and
 * cases with helper threads show what a second thread sees or whether totals stay exact under
 * load. A helper gets its input through one raw pointer to a struct owned by the starting test,
 * which joins the thread before it reads results from that struct. Where a counting allocator is
 * set up, it shows that blocks are given back, and in one case it makes chosen requests fail.
 */
#include "core/sync.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <set>
#include <vector>

#include "core/memory_pool.h"
#include "core/platform/posix_sync.h"
#include "testing/counting_alloc.h"

namespace orvan {
namespace {

// One word runs through the whole test, so a changed step shifts every later expectation. The
// Fetch forms, TestAndSet and Exchange answer the old value, while Sub, Increment, Or and And
// answer the new one: FetchAdd of 3 answers 7 and leaves 10, then Sub of 4 answers 6.
TEST(Atomics, ResultsAndStoredValues) {
    int32_t word = 0b1100;
    EXPECT_EQ(FbxAtomicFetchNand(&word, 0b1010), 0b1100);
    EXPECT_EQ(word, ~0b1000);
    word = 6;
    // The expected value comes before the new one. A mismatch, here 5 against a stored 6, answers
    // false and leaves the word alone.
    EXPECT_FALSE(FbxAtomicCompareAndSwap(&word, 5, 7));
    EXPECT_EQ(word, 6);
    EXPECT_TRUE(FbxAtomicCompareAndSwap(&word, 6, 7));
    EXPECT_EQ(word, 7);
    EXPECT_EQ(FbxAtomicFetchAdd(&word, 3), 7);
    EXPECT_EQ(FbxAtomicSub(&word, 4), 6);
    EXPECT_EQ(FbxAtomicIncrement(&word), 7);
    EXPECT_EQ(FbxAtomicFetchDecrement(&word), 7);
    EXPECT_EQ(FbxAtomicOr(&word, 0x10), 0x16);
    EXPECT_EQ(FbxAtomicFetchXor(&word, 0x6), 0x16);
    EXPECT_EQ(FbxAtomicAnd(&word, 0x30), 0x10);
    // The answer is the old 0x10, and the word becomes 1, which the exchange below hands back.
    EXPECT_EQ(FbxAtomicTestAndSet(&word), 0x10);
    EXPECT_EQ(FbxAtomicExchange(&word, 9), 1);
}

TEST(Sync, SpinLockStackSemaphoreAndEvent) {
    FbxSpinLock lock;
    lock.Acquire();
    EXPECT_EQ(lock.GetWord(), 1);
    lock.Release();
    EXPECT_EQ(lock.GetWord(), 0);

    FbxLockedStack stack;
    // Each block is two pointers of raw storage, passed by address. The blocks must come back last
    // in, first out.
    void* blocks[2][2];
    EXPECT_EQ(stack.Pop(), nullptr);
    stack.Push(blocks[0]);
    stack.Push(blocks[1]);
    EXPECT_EQ(stack.Pop(), blocks[1]);
    EXPECT_EQ(stack.Pop(), blocks[0]);
    EXPECT_EQ(stack.Pop(), nullptr);

    FbxSemaphore semaphore;
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_TRUE(semaphore.Signal(2));
    EXPECT_TRUE(semaphore.Wait(2));
    // The two earlier counts are already taken, so the full positive 32-bit range fits. One count
    // more is refused rather than wrapped.
    EXPECT_TRUE(semaphore.Signal(0x7FFFFFFF));
    EXPECT_FALSE(semaphore.Signal(1));

    FbxSyncEvent event;
    EXPECT_FALSE(event.TryWait());
    EXPECT_TRUE(event.Signal());
    // Neither TryWait nor Wait uses up the signal. It stays set until Reset.
    EXPECT_TRUE(event.TryWait());
    EXPECT_TRUE(event.Wait());
    EXPECT_TRUE(event.TryWait());
    EXPECT_TRUE(event.Reset());
    EXPECT_FALSE(event.TryWait());

    // Constructing with true enters the mutex once. Enter and TryEnter on the same thread add two
    // levels, so three Leave calls are needed.
    FbxMutex mutex(true);
    mutex.Enter();
    EXPECT_TRUE(mutex.TryEnter());
    mutex.Leave();
    mutex.Leave();
    mutex.Leave();

    const int64_t frequency = FbxInitPerformanceFrequency();
    EXPECT_GE(frequency, 1);
    const int64_t before = FbxGetPerformanceCounter();
    FbxYield(2);
    // A thousandth of the frequency is one millisecond in ticks. Below 1000 ticks a second the
    // division gives 0, and the check then asks only that the counter does not run backwards.
    EXPECT_GE(FbxGetPerformanceCounter() - before, frequency / 1000);
}

// These forms tell nothing about the value, so the word is read between steps: 6, 7, 6, 16, 12,
// 13, 5, 6, and at last the complement of 6 & 3, which is ~2.
TEST(Atomics, ResultlessFormsAnswerTrueOrTheirWord) {
    int32_t word = 0b0110;
    EXPECT_TRUE(FbxAtomicIncrementNoResult(&word));
    EXPECT_EQ(word, 0b0111);
    EXPECT_TRUE(FbxAtomicDecrementNoResult(&word));
    EXPECT_TRUE(FbxAtomicAddNoResult(&word, 10));
    EXPECT_EQ(word, 16);
    EXPECT_TRUE(FbxAtomicSubNoResult(&word, 4));
    EXPECT_TRUE(FbxAtomicOrNoResult(&word, 0b0101));
    EXPECT_EQ(word, 0b1101);
    EXPECT_TRUE(FbxAtomicAndNoResult(&word, 0b0111));
    EXPECT_TRUE(FbxAtomicXorNoResult(&word, 0b0011));
    EXPECT_EQ(word, 0b0110);
    EXPECT_TRUE(FbxAtomicNandNoResult(&word, 0b0011));
    EXPECT_EQ(word, ~0b0010);
    intptr_t counter = 41;
    // The pointer-sized forms answer the address they were given, not the count.
    EXPECT_EQ(FbxAtomicIncrementPointerSized(&counter), &counter);
    EXPECT_EQ(counter, 42);
    EXPECT_EQ(FbxAtomicDecrementPointerSized(&counter), &counter);
    EXPECT_EQ(counter, 41);
}

// Carries the lock to the probing thread and the answer back. It lives on the stack of
// TakenElsewhere, so the thread has to be joined before that function returns.
struct LockProbe {
    platform::RecursiveMutex* lock;
    bool taken;
};

// Whether another thread can take the lock at this moment, without waiting.
void ProbeLock(void* raw) {
    LockProbe* probe = static_cast<LockProbe*>(raw);
    probe->taken = platform::MutexTryLock(probe->lock);
    // A recursive lock belongs to the thread that took it, so the probe gives it back itself
    // before it ends.
    if (probe->taken) platform::MutexUnlock(probe->lock);
}

// The question needs a second thread because a recursive mutex lets its owner in again, so a try
// from the holder would succeed. The join makes the probe's write visible before it is read. If no
// thread starts, taken stays false and the answer is true, with the failure already recorded.
bool TakenElsewhere(platform::RecursiveMutex* lock) {
    LockProbe probe{lock, false};
    platform::Thread* thread = platform::ThreadStart(&ProbeLock, &probe);
    EXPECT_NE(thread, nullptr);
    EXPECT_TRUE(thread && platform::ThreadJoin(thread));
    return !probe.taken;
}

TEST(Sync, PlainAndAllocatedPrimitives) {
    {
        FbxPlainMutex mutex(true);
        ASSERT_TRUE(mutex.IsValid());
        EXPECT_TRUE(TakenElsewhere(mutex.GetHandle()));
        EXPECT_TRUE(mutex.TryEnter());  // the owner enters again
        // One Leave pairs with TryEnter, the other with the entry made by the constructor. Only
        // after both can another thread get in.
        mutex.Leave();
        mutex.Leave();
        EXPECT_FALSE(TakenElsewhere(mutex.GetHandle()));
    }
    // The allocated mutex reads its flag from the first byte of the value.
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        FbxPlainMutex* mutex = FbxMutexCreate(&locked);
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(TakenElsewhere(mutex->GetHandle()), locked);
        // With a true flag the creating thread owns the mutex, so it leaves once before the mutex
        // is freed.
        if (locked) mutex->Leave();
        FbxMutexFree(mutex);
    }
    // A null flag pointer means the mutex starts unlocked.
    FbxPlainMutex* unlocked = FbxMutexCreate(nullptr);
    ASSERT_NE(unlocked, nullptr);
    EXPECT_FALSE(TakenElsewhere(unlocked->GetHandle()));
    FbxMutexFree(unlocked);
    FbxMutexFree(nullptr);

    FbxPlainSemaphore semaphore;
    FbxPlainSemaphore* allocated = FbxSemaphoreCreate();
    ASSERT_NE(allocated, nullptr);
    // The constructed and the allocated semaphore go through the same steps, so both must start
    // empty and stop at the same limit.
    for (FbxPlainSemaphore* s : {&semaphore, allocated}) {
        EXPECT_TRUE(s->Wait(0));
        EXPECT_TRUE(s->Signal(2));
        EXPECT_TRUE(s->Wait(2));
        EXPECT_TRUE(s->Signal(0x7FFFFFFF));
        EXPECT_FALSE(s->Signal(1));
    }
    FbxSemaphoreFree(allocated);

    FbxPlainSyncEvent event;
    FbxPlainSyncEvent* allocatedEvent = FbxSyncEventCreate();
    ASSERT_NE(allocatedEvent, nullptr);
    for (FbxPlainSyncEvent* e : {&event, allocatedEvent}) {
        EXPECT_FALSE(e->TryWait());
        EXPECT_TRUE(e->Signal());
        EXPECT_TRUE(e->Wait());
        EXPECT_TRUE(e->TryWait());  // manual reset: still signalled
        EXPECT_TRUE(e->Reset());
        EXPECT_FALSE(e->TryWait());
    }
    FbxSyncEventFree(allocatedEvent);
}

TEST(Sync, AllocatedPrimitivesAreWholeOrNull) {
    testing::CountingAllocator alloc;
    // Round n makes the nth allocation fail, so the failure moves through the three creations one
    // request at a time. The first round in which nothing was injected has passed the last
    // request; all three objects must then exist, and the loop ends.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        alloc.FailAt(n);
        FbxPlainMutex* mutex = FbxMutexCreate(nullptr);
        FbxPlainSemaphore* semaphore = FbxSemaphoreCreate();
        FbxPlainSyncEvent* event = FbxSyncEventCreate();
        const bool injected = alloc.Injected();
        alloc.FailAt(0);
        // A creation may answer null, but an object it does hand out must be valid, never half
        // built.
        for (bool whole : {!mutex || mutex->IsValid(), !semaphore || semaphore->IsValid(),
                           !event || event->IsValid()})
            EXPECT_TRUE(whole);
        FbxMutexFree(mutex);
        FbxSemaphoreFree(semaphore);
        FbxSyncEventFree(event);
        if (!injected) {
            EXPECT_TRUE(mutex && semaphore && event);
            break;
        }
        // An injected failure must have cost at least one of the three objects.
        EXPECT_FALSE(mutex && semaphore && event);
    }
    EXPECT_EQ(alloc.Live(), 0);
}

/// Shared by the threads of one stress run.
struct Stress {
    FbxLockedStack stack;
    FbxMemoryPool* pool = nullptr;
    // The signal stays set after a wait, so one Signal lets every worker through, including one
    // that reaches the wait late.
    FbxSyncEvent start;
    int32_t counter = 0;
    int32_t stop = 0;
    // In performance counter ticks. It is set before the threads start and only read by them.
    int64_t deadline = 0;
};

// The blocks are those the worker holds between rounds. The round count needs no atomic, since its
// own thread alone writes it and the test reads it after the join.
struct Worker {
    Stress* shared;
    void* blocks[16];
    long operations = 0;
};

// Each worker owns sixteen blocks and keeps pushing them and popping any
// sixteen back, counting one increment per round, until the deadline; one
// round at least, however late a loaded machine runs it.
void Hammer(void* raw) {
    Worker* worker = static_cast<Worker*>(raw);
    Stress* shared = worker->shared;
    shared->start.Wait();
    // One round at least, however late the thread starts on a loaded machine.
    do {
        for (void*& block : worker->blocks) shared->stack.Push(block);
        for (void*& block : worker->blocks) {
            // The spin ends because a worker pushes sixteen before it pops sixteen. With six
            // workers there are 96 blocks, and while one is still popping at most 95 are held, so
            // one is left on the stack.
            while (!(block = shared->stack.Pop())) {
            }
        }
        // The block goes straight back, so a thread has at most one pooled block out at a time.
        // The upper bound on the final free count rests on this.
        void* pooled = shared->pool->Allocate();
        shared->pool->Release(pooled);
        FbxAtomicIncrement(&shared->counter);
        ++worker->operations;
    } while (FbxGetPerformanceCounter() < shared->deadline);
}

// The counting allocator is not made for threads, so the pool here is judged
// by its free count alone.
// The processors a process may run on follow its affinity, where the save
// decides how long its workers look for work.
TEST(Sync, AvailableProcessorsFollowTheAffinity) {
    const int all = platform::AvailableThreadCount();
    EXPECT_GE(all, 1);
    EXPECT_LE(all, platform::HardwareThreadCount());
#if defined(__linux__)
    // The mask is kept so that it can be put back. Otherwise the rest of the test thread's run,
    // and threads it starts later, would stay on one processor.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // Processor 0 may be outside the allowed set, so the first permitted one is looked up.
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(platform::AvailableThreadCount(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(platform::AvailableThreadCount(), all);
#endif
}

TEST(Sync, ThreadsEndWithExactTotals) {
    constexpr int kThreads = 6;
    Stress shared;
    FbxMemoryPool pool(24, 4, false, true);
    shared.pool = &pool;
    shared.deadline = FbxGetPerformanceCounter() + FbxInitPerformanceFrequency() / 5;
    // Sized once and never grown, so the worker addresses given to the threads stay valid.
    std::vector<Worker> workers(kThreads);
    // Each worker's 32 pointers are cut into sixteen blocks of two, so block 3 starts at slot 6.
    std::vector<std::vector<void*>> storage(kThreads, std::vector<void*>(16 * 2));
    std::set<void*> all;
    std::vector<platform::Thread*> threads;
    // The live count goes up as each thread starts and down as its join returns.
    const int live = platform::LiveThreadCount();
    // A null entry function is refused and must not disturb the live count.
    EXPECT_EQ(platform::ThreadStart(nullptr, nullptr), nullptr);
    EXPECT_EQ(platform::LiveThreadCount(), live);
    for (int t = 0; t < kThreads; ++t) {
        workers[t].shared = &shared;
        for (int b = 0; b < 16; ++b) {
            workers[t].blocks[b] = &storage[t][b * 2];
            all.insert(workers[t].blocks[b]);
        }
        threads.push_back(platform::ThreadStart(&Hammer, &workers[t]));
        ASSERT_NE(threads.back(), nullptr);
        EXPECT_EQ(platform::LiveThreadCount(), live + t + 1);
    }
    shared.start.Signal();
    long total = 0;
    for (int t = 0; t < kThreads; ++t) {
        // The join comes before the worker's total is read. The live count drops as the join
        // returns, so it is exact even when later threads have already finished: after the first
        // of six joins it is live + 5.
        EXPECT_TRUE(platform::ThreadJoin(threads[t]));
        EXPECT_EQ(platform::LiveThreadCount(), live + kThreads - t - 1);
        total += workers[t].operations;
    }
    EXPECT_GT(total, 0);
    EXPECT_EQ(shared.counter, total);
    // Every block is held by exactly one worker at the end: none lost, none doubled.
    std::set<void*> held;
    for (const Worker& w : workers)
        for (void* block : w.blocks) held.insert(block);
    // A block held twice would leave the set smaller than 96, and a lost one would be missing from
    // it.
    EXPECT_EQ(held, all);
    EXPECT_EQ(shared.stack.Pop(), nullptr);
    // Every pooled block went back: the free count is what it was, at most
    // one block per thread more.
    EXPECT_GE(pool.GetFreeCount(), 4);
    EXPECT_LE(pool.GetFreeCount(), 4 + kThreads);
    pool.FreeAll();
    EXPECT_EQ(pool.GetFreeCount(), 0);
    EXPECT_EQ(pool.PopFree(), nullptr);
}

struct Taker {
    platform::Semaphore* semaphore;
    int takes;
};

void TakeCounts(void* raw) {
    Taker* taker = static_cast<Taker*>(raw);
    for (int i = 0; i < taker->takes; ++i) EXPECT_TRUE(platform::SemaphoreWait(taker->semaphore));
}

// Counts released one at a time each wake one waiter, and every count is
// taken exactly once, by a waiter or by a look that does not wait.
TEST(Sync, SemaphoreCountsReachOneTakerEach) {
    platform::Semaphore* semaphore = platform::SemaphoreCreate(0, 1000);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_FALSE(platform::SemaphoreTryWait(semaphore));
    ASSERT_TRUE(platform::SemaphoreRelease(semaphore, 2));
    EXPECT_TRUE(platform::SemaphoreTryWait(semaphore));
    EXPECT_TRUE(platform::SemaphoreTryWait(semaphore));
    EXPECT_FALSE(platform::SemaphoreTryWait(semaphore));
    EXPECT_FALSE(platform::SemaphoreTryWait(nullptr));

    constexpr int kThreads = 4, kTakes = 50;
    std::vector<Taker> takers(kThreads, Taker{semaphore, kTakes});
    std::vector<platform::Thread*> threads;
    for (Taker& taker : takers) {
        threads.push_back(platform::ThreadStart(&TakeCounts, &taker));
        ASSERT_NE(threads.back(), nullptr);
    }
    // The 200 releases match four threads taking 50 each. One fewer would leave a taker waiting
    // and its join would not return.
    for (int i = 0; i < kThreads * kTakes; ++i) ASSERT_TRUE(platform::SemaphoreRelease(semaphore, 1));
    for (platform::Thread* thread : threads) EXPECT_TRUE(platform::ThreadJoin(thread));
    EXPECT_FALSE(platform::SemaphoreTryWait(semaphore));
    platform::SemaphoreDestroy(semaphore);
}

TEST(MemoryPool, ReuseAndLimits) {
    ::orvan::testing::CountingAllocator counting;
    {
        // With no blocks up front and the third argument true, blocks are still handed out. The
        // pool at the end of this test has the same zero but false there, and gets null.
        FbxMemoryPool unlimited(24, 0, true, false);
        void* a = unlimited.Allocate();
        void* b = unlimited.Allocate();
        ASSERT_NE(a, nullptr);
        EXPECT_NE(a, b);
        unlimited.Release(a);
        EXPECT_EQ(unlimited.GetFreeCount(), 1);
        // The block released last is the first handed out again.
        EXPECT_EQ(unlimited.Allocate(), a);
        unlimited.Release(a);
        unlimited.Release(b);
    }
    EXPECT_EQ(counting.Live(), 0);

    FbxMemoryPool three(16, 3, false, false);
    EXPECT_EQ(three.GetFreeCount(), 3);
    void* blocks[4];
    // The fourth request goes past the three blocks made up front and still gets a block.
    for (void*& block : blocks) block = three.Allocate();
    EXPECT_EQ(three.GetFreeCount(), 0);
    EXPECT_NE(blocks[3], nullptr);
    for (void* block : blocks) three.Release(block);
    EXPECT_EQ(three.Allocate(), blocks[3]);
    three.Release(blocks[3]);
    const long live = counting.Live();
    three.FreeAll();
    EXPECT_EQ(three.GetFreeCount(), 0);
    // Four blocks leave the allocator, so the extra one had joined the free list on release.
    EXPECT_EQ(counting.Live(), live - 4);

    FbxMemoryPool none(8, 0, false, true);
    EXPECT_EQ(none.Allocate(), nullptr);
    EXPECT_GE(none.GetBlockSize(), sizeof(void*));
}

}  // namespace
}  // namespace orvan
