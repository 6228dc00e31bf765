#pragma once

#include <cstdint>

namespace orvan {

/// Thread priorities; 0 stands for none or not known.
enum FbxThreadPriority {
    eFbxThreadPriorityNone = 0,
    eFbxThreadPriorityIdle = 1,
    eFbxThreadPriorityLowest = 2,
    eFbxThreadPriorityBelowNormal = 3,
    eFbxThreadPriorityNormal = 4,
    eFbxThreadPriorityAboveNormal = 5,
    eFbxThreadPriorityHighest = 6,
    eFbxThreadPriorityTimeCritical = 7,
};

/// The routine a thread runs, with its one argument.
typedef void (*FbxThreadProc)(void* argument);

struct FbxThreadRecord;

/// A worker thread running one routine. A thread asked to start suspended
/// waits at a gate until Resume; a routine that has begun is never cut
/// short: Kill refuses a running thread and the destructor waits for it, so a
/// writer is never stopped in the middle of its file. When the record or the
/// system thread cannot be made, every operation answers as without a thread.
class FbxThread {
public:
    FbxThread(FbxThreadProc routine, void* argument, bool startSuspended);
    /// Starts suspended with `priority`, then resumes unless `startSuspended`.
    FbxThread(FbxThreadProc routine, void* argument, int priority, bool startSuspended);
    /// Waits for a running routine to end; a routine still held at the gate
    /// never runs. The owner destroys it from another thread than its own.
    virtual ~FbxThread();
    FbxThread(const FbxThread&) = delete;
    FbxThread& operator=(const FbxThread&) = delete;

    /// True while the routine is still held at the gate; a routine that runs
    /// cannot be suspended here (false), nor can a missing thread.
    bool Suspend();
    /// Opens the gate; false without a thread.
    bool Resume();
    /// Priorities 1 to 7; false for other values or without a thread. The
    /// value is kept as a hint: the system scheduler is left alone.
    bool SetPriority(int priority);
    /// The priority set last (4 by default), 0 without a thread.
    int GetPriority() const;
    /// 1 while the thread has not ended (held at the gate or running), 0
    /// once the routine returned, 2 without a thread.
    int GetState() const;
    /// Waits for the routine to end and releases the thread; false without a
    /// thread or when called from the thread itself, which would wait forever.
    bool Join();
    /// Releases a thread that has ended, or one whose routine never started
    /// (which then never runs): true. False without a thread, and for a
    /// running routine, which is left running and joined by the destructor.
    bool Kill();

private:
    void Start(FbxThreadProc routine, void* argument, int priority, bool startSuspended);
    bool Release(bool cancelHeld);

    FbxThreadRecord* mRecord;
};

}  // namespace orvan
