// The write-behind thread of a field file's ordered stream.

#include "io/fbx/write_behind.h"

#include <cstring>

#include "core/alloc.h"
#include "core/platform/posix_sync.h"
#include "io/field_stream.h"

namespace orvan {
namespace {

void WaitOn(platform::Semaphore* semaphore) {
    if (!platform::SemaphoreWait(semaphore)) platform::Sleep(0);
}

// One side sleeps on `semaphore` unless `ready()` holds once it has said so
// in `sleeps`; the other side changes what `ready` reads, then calls Wake,
// which takes the flag before it releases. Each release is then waited for
// exactly once, and no change is missed: either the sleeper sees it, or the
// waker sees the flag.
template <typename Ready>
void SleepUnless(std::atomic<bool>& sleeps, platform::Semaphore* semaphore, Ready ready) {
    sleeps.store(true);
    if (!ready()) {
        WaitOn(semaphore);
        return;
    }
    // A waker took the flag meanwhile: its count is this thread's.
    if (!sleeps.exchange(false)) WaitOn(semaphore);
}

void Wake(std::atomic<bool>& sleeps, platform::Semaphore* semaphore) {
    if (sleeps.exchange(false)) (void)platform::SemaphoreRelease(semaphore, 1);
}

}  // namespace

void FbxWriteBehindMain(void* argument) { static_cast<FbxWriteBehind*>(argument)->Run(); }

FbxWriteBehind::FbxWriteBehind()
    : mInner(nullptr),
      mRing(nullptr),
      mThread(nullptr),
      mData(nullptr),
      mRoom(nullptr),
      mPut(0),
      mDone(0),
      mThreadSleeps(false),
      mWriterSleeps(false),
      mFailed(false),
      mStop(false) {}

FbxWriteBehind::~FbxWriteBehind() { (void)Finish(); }

bool FbxWriteBehind::Start(FbxFieldStream* inner) {
    if (mThread || !inner) return false;
    mInner = inner;
    mRing = static_cast<uint8_t*>(FbxMalloc(kRingBytes));
    mData = platform::SemaphoreCreate(0, INT32_MAX);
    mRoom = platform::SemaphoreCreate(0, INT32_MAX);
    mPut.store(0);
    mDone.store(0);
    mFailed.store(false);
    mStop.store(false);
    if (mRing && mData && mRoom) mThread = platform::ThreadStart(FbxWriteBehindMain, this);
    if (mThread) return true;
    (void)Finish();
    return false;
}

void FbxWriteBehind::Run() {
    for (;;) {
        const uint64_t done = mDone.load(std::memory_order_relaxed);  // this thread's own
        const uint64_t put = mPut.load();
        if (put == done) {
            if (mStop.load()) return;
            SleepUnless(mThreadSleeps, mData, [this, done] { return mPut.load() != done || mStop.load(); });
            continue;
        }
        const size_t at = static_cast<size_t>(done % kRingBytes);
        size_t size = static_cast<size_t>(put - done);
        if (size > kRingBytes - at) size = kRingBytes - at;
        if (size > kWriteBytes) size = kWriteBytes;
        // Behind a failed write the bytes are dropped, so that the writer
        // never waits for room that would not come.
        if (!mFailed.load(std::memory_order_relaxed) && mInner->Write(mRing + at, size) != size) mFailed.store(true);
        mDone.store(done + size);
        Wake(mWriterSleeps, mRoom);
    }
}

bool FbxWriteBehind::Put(const void* bytes, size_t size) {
    if (!mThread || mFailed.load()) return false;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const uint64_t put = mPut.load(std::memory_order_relaxed);  // the writer's own
        const uint64_t done = mDone.load();
        const size_t used = static_cast<size_t>(put - done);
        if (used == kRingBytes) {
            SleepUnless(mWriterSleeps, mRoom, [this, done] { return mDone.load() != done; });
            continue;
        }
        const size_t at = static_cast<size_t>(put % kRingBytes);
        size_t n = kRingBytes - used;
        if (n > kRingBytes - at) n = kRingBytes - at;
        if (n > size) n = size;
        std::memcpy(mRing + at, from, n);
        mPut.store(put + n);
        Wake(mThreadSleeps, mData);
        from += n;
        size -= n;
    }
    return !mFailed.load();
}

bool FbxWriteBehind::Sync() {
    if (!mThread) return !mFailed.load();
    const uint64_t put = mPut.load(std::memory_order_relaxed);
    while (mDone.load() != put) SleepUnless(mWriterSleeps, mRoom, [this, put] { return mDone.load() == put; });
    return !mFailed.load();
}

bool FbxWriteBehind::Finish() {
    const bool written = Sync();
    if (mThread) {
        mStop.store(true);
        Wake(mThreadSleeps, mData);
        (void)platform::ThreadJoin(mThread);
        mThread = nullptr;
    }
    if (mData) platform::SemaphoreDestroy(mData);
    if (mRoom) platform::SemaphoreDestroy(mRoom);
    mData = nullptr;
    mRoom = nullptr;
    FbxFree(mRing);
    mRing = nullptr;
    mInner = nullptr;
    return written;
}

}  // namespace orvan
