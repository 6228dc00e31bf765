#include "io/thread.h"

#include <atomic>

#include "core/alloc.h"
#include "core/platform/posix_sync.h"
#include "core/sync.h"

namespace orvan {

/// What the thread and its owner share: the routine, the gate, and the state
/// the owner reads without waiting.
struct FbxThreadRecord {
    FbxThreadProc mRoutine = nullptr;
    void* mArgument = nullptr;
    platform::Thread* mThread = nullptr;
    FbxSyncEvent mGate;
    std::atomic<bool> mOpened{false};
    std::atomic<bool> mCancelled{false};
    std::atomic<bool> mStarted{false};
    std::atomic<bool> mEnded{false};
    int mPriority = eFbxThreadPriorityNormal;
};

namespace {

// The record of the thread running now, so that a thread can tell that it
// is asked to wait for itself.
thread_local FbxThreadRecord* tCurrentRecord = nullptr;

void RunRecord(void* argument) {
    FbxThreadRecord* record = static_cast<FbxThreadRecord*>(argument);
    tCurrentRecord = record;
    // A gate that could not be made answers at once; the flag still holds.
    if (!record->mGate.Wait())
        while (!record->mOpened.load()) FbxYield(1);
    if (!record->mCancelled.load()) {
        record->mStarted.store(true);
        record->mRoutine(record->mArgument);
    }
    record->mEnded.store(true);
    tCurrentRecord = nullptr;
}

}  // namespace

FbxThread::FbxThread(FbxThreadProc routine, void* argument, bool startSuspended) : mRecord(nullptr) {
    Start(routine, argument, eFbxThreadPriorityNormal, startSuspended);
}

FbxThread::FbxThread(FbxThreadProc routine, void* argument, int priority, bool startSuspended)
    : mRecord(nullptr) {
    Start(routine, argument, priority, true);
    SetPriority(priority);
    if (!startSuspended) Resume();
}

void FbxThread::Start(FbxThreadProc routine, void* argument, int, bool startSuspended) {
    if (!routine) return;
    FbxThreadRecord* record = FbxConstructNew<FbxThreadRecord>();
    if (!record) return;
    record->mRoutine = routine;
    record->mArgument = argument;
    if (!startSuspended) {
        record->mOpened.store(true);
        record->mGate.Signal();
    }
    record->mThread = platform::ThreadStart(&RunRecord, record);
    if (!record->mThread) {
        FbxDestroyAndFree(record);
        return;
    }
    mRecord = record;
}

FbxThread::~FbxThread() { Release(true); }

bool FbxThread::Release(bool cancelHeld) {
    if (!mRecord) return false;
    if (cancelHeld && !mRecord->mOpened.load()) {
        mRecord->mCancelled.store(true);
        mRecord->mOpened.store(true);
        mRecord->mGate.Signal();
    }
    const bool joined = platform::ThreadJoin(mRecord->mThread);
    FbxDestroyAndFree(mRecord);
    mRecord = nullptr;
    return joined;
}

bool FbxThread::Suspend() { return mRecord && !mRecord->mOpened.load(); }

bool FbxThread::Resume() {
    if (!mRecord) return false;
    if (!mRecord->mOpened.exchange(true)) mRecord->mGate.Signal();
    return true;
}

bool FbxThread::SetPriority(int priority) {
    if (!mRecord || priority < eFbxThreadPriorityIdle || priority > eFbxThreadPriorityTimeCritical) return false;
    mRecord->mPriority = priority;
    return true;
}

int FbxThread::GetPriority() const { return mRecord ? mRecord->mPriority : eFbxThreadPriorityNone; }

int FbxThread::GetState() const {
    if (!mRecord) return 2;
    return mRecord->mEnded.load() ? 0 : 1;
}

bool FbxThread::Join() {
    if (!mRecord || tCurrentRecord == mRecord) return false;
    // A routine held at the gate would never end on its own: joining it
    // lets it run first, as a system thread resumed before the wait would.
    Resume();
    return Release(false);
}

bool FbxThread::Kill() {
    if (!mRecord || tCurrentRecord == mRecord) return false;
    if (mRecord->mStarted.load() && !mRecord->mEnded.load()) return false;
    return Release(true);
}

}  // namespace orvan
