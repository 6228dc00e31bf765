/*
 * Keeps a running amount against a total and passes it on as a percentage, to a callback or to a
 * polling thread. Update and Complete change the fields between Lock and Unlock and call back only
 * after that pair. PercentLocked takes no lock itself, so GetPercent calls it while holding one.
 */
#include "io/progress.h"

namespace orvan {

FbxProgress::FbxProgress()
    : mCurrent(0.0f),
      mLastReported(0.0f),
      mTotal(100.0f),
      mThreshold(0.01f),
      mCallback(nullptr),
      mCallbackData(nullptr),
      mCancelled(false) {}

void FbxProgress::Lock() const {
    // Lock and Unlock each test mCallback, so it must not change between the two: the lock would
    // stay held or be released untaken.
    if (!mCallback) mLock.Acquire();
}

void FbxProgress::Unlock() const {
    if (!mCallback) mLock.Release();
}

void FbxProgress::Reset() {
    Lock();
    mCurrent = 0.0f;
    mLastReported = 0.0f;
    mStatusText = "";
    mCancelled = false;
    Unlock();
}

void FbxProgress::SetTotal(float total) {
    Lock();
    mTotal = total < 0.0f ? 0.0f : total;
    Unlock();
}

void FbxProgress::SetThreshold(float percent) {
    Lock();
    if (!(percent > 0.0f)) percent = 0.0f;  // NaN counts as 0 too
    if (percent > 100.0f) percent = 100.0f;
    mThreshold = percent / 100.0f;
    Unlock();
}

float FbxProgress::PercentLocked() const {
    if (mTotal == 0.0f) return 100.0f;
    const double percent = static_cast<double>(mCurrent) / static_cast<double>(mTotal) * 100.0;
    if (!(percent > 0.0)) return 0.0f;
    return percent > 100.0 ? 100.0f : static_cast<float>(percent);
}

void FbxProgress::Update(float step, const char* status) {
    if (mCancelled) return;
    Lock();
    mCurrent += step;
    if (mCurrent > mTotal) mCurrent = mTotal;
    // A NaN amount slips past the clamp above and becomes 0 here.
    if (!(mCurrent > 0.0f)) mCurrent = 0.0f;
    mStatusText = status;
    Unlock();
    if (!mCallback) return;
    // With a total of 200 and a threshold of 0.01, an advance of 1 stays silent and one of 3
    // reports.
    if (mCurrent - mLastReported > mThreshold * mTotal) {
        mLastReported = mCurrent;
        if (!mCallback(mCallbackData, PercentLocked(), mStatusText)) mCancelled = true;
    }
}

void FbxProgress::Complete(const char* status) {
    Lock();
    mCurrent = mTotal;
    mLastReported = mTotal;
    mStatusText = status;
    Unlock();
    if (mCallback) mCallback(mCallbackData, 100.0f, mStatusText);
}

float FbxProgress::GetPercent(FbxString* status) const {
    Lock();
    const float percent = PercentLocked();
    if (status) *status = mStatusText;
    Unlock();
    return percent;
}

void FbxProgress::SetCallback(FbxProgressCallback callback, void* data) {
    mCallback = callback;
    mCallbackData = data;
}

}  // namespace orvan
