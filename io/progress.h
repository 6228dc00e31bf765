#pragma once

#include "core/fbx_string.h"
#include "core/sync.h"

namespace orvan {

/// Reporting function of a progress record: the caller's data, the
/// percentage done (0 to 100) and the text of the step in progress. Answering
/// false cancels the export.
typedef bool (*FbxProgressCallback)(void* data, float percentage, const char* status);

/// The progress of one export. Writers add steps as they go, the exporter
/// resets and completes it. With a callback everything runs on the exporting
/// thread; without one another thread may poll GetPercent, and the fields are
/// then shared under the record's spin lock.
class FbxProgress {
public:
    FbxProgress();
    FbxProgress(const FbxProgress&) = delete;
    FbxProgress& operator=(const FbxProgress&) = delete;

    /// Nothing done, no text, cancellation cleared.
    void Reset();
    /// The amount that means done; a negative amount counts as 0.
    void SetTotal(float total);
    /// The least advance between two callbacks, in per cent of the total
    /// (clamped to 0..100).
    void SetThreshold(float percent);
    /// Adds `step` (the amount stays within 0..total) and keeps `status`; with
    /// a callback, reports once the advance since the last report exceeds the
    /// threshold. Does nothing once cancelled.
    void Update(float step, const char* status);
    /// Everything done with `status`; a callback is called once, whatever the
    /// threshold, and its answer ignored.
    void Complete(const char* status);
    /// The percentage done (100 for a total of 0), and a copy of the status
    /// text when `status` is given.
    float GetPercent(FbxString* status = nullptr) const;
    void SetCallback(FbxProgressCallback callback, void* data);
    void Cancel() { mCancelled = true; }
    bool IsCanceled() const { return mCancelled; }

private:
    /// The lock is only needed while nobody is called back: a poller then
    /// reads what the exporting thread writes.
    void Lock() const;
    void Unlock() const;
    float PercentLocked() const;

    mutable FbxSpinLock mLock;
    float mCurrent;
    float mLastReported;
    float mTotal;
    float mThreshold;
    FbxString mStatusText;
    FbxProgressCallback mCallback;
    void* mCallbackData;
    volatile bool mCancelled;
};

}  // namespace orvan
