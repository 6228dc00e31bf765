#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/number_format.h"
#include "io/fbx/array_workspace.h"

namespace orvan {

class FbxWriterOutput;

/// The most bytes FbxTextFixed stores: a sign, the 309 digits of the
/// largest double, the point and six decimals.
constexpr size_t kFbxTextFixedRoom = 320;

/// "%lf" of `value` as the kit's printf (and the C library's in the "C"
/// locale) gives it: six decimals, correctly rounded (an exact tie to even),
/// "-0.000000", "nan", "-inf". Stores no terminating zero; the length.
size_t FbxTextFixed(char* out, double value);

/// "%d" of `value`; `out` needs kFbxDecimalTextRoom bytes. The length.
size_t FbxTextDecimal(char* out, int64_t value);

/// The text of one file of a save, written in order: literal text as it
/// comes, and large runs of like records (the lines of a mesh's points, its
/// faces) made on the worker threads the FBX file layer formats its arrays
/// with, as many as FbxGetArrayCompressWorkers() allows. A run is cut into
/// pieces of whole records, and each record's text depends on its record
/// alone, so the bytes are the same however the run is cut and on any
/// number of workers. The text that follows a queued
/// run waits in memory until the run is written in front of it. Every
/// worker is joined by Finish (and by the destructor), and the workers call
/// no allocation handler.
class FbxTextPieces {
public:
    /// Bytes gathered before they go to the output.
    static constexpr size_t kGatherBytes = 1 << 20;
    /// Runs of fewer records are made on the writer's thread.
    static constexpr int64_t kQueuedRecords = 1024;

    /// Writes to `output`, which it borrows.
    explicit FbxTextPieces(FbxWriterOutput& output);
    /// Waits for every piece still with the workers and joins them; what
    /// was not written yet is written.
    ~FbxTextPieces();
    FbxTextPieces(const FbxTextPieces&) = delete;
    FbxTextPieces& operator=(const FbxTextPieces&) = delete;

    /// Text after everything before it.
    void Write(const char* text, size_t size);
    void Write(const char* text) { Write(text, std::strlen(text)); }
    /// The kit's locale-free printf.
    void Print(const char* format, ...) ORVAN_PRINTF_FORMAT(2, 3);

    /// Records 0 to `count` - 1 of a run: their text made by `text` from
    /// `context`, which must stay as it is until the next Flush. Large runs
    /// go to the workers when there are several; `typicalBytes` is the text
    /// of a record as it mostly is, which sizes the pieces (a piece whose
    /// records come out longer ends early, and this thread makes the rest).
    /// False, with the run left out, when memory runs out.
    bool Records(FbxArrayRecordText text, const void* context, int64_t count, size_t typicalBytes);

    /// Writes the pieces done so far and hands out more, without waiting:
    /// a long stretch of work on this thread between runs calls it now and
    /// then, so that the workers keep going meanwhile.
    void Poll();

    /// Writes out everything queued: the contexts of the runs so far may go.
    /// False once a write failed or memory ran out.
    bool Flush();
    /// Flush, then the workers joined.
    bool Finish();
    /// A write failed or memory ran out.
    bool Failed() const;

private:
    struct Run {
        FbxArrayRecordText mText;
        const void* mContext;
        int64_t mCount;
        int64_t mPerPiece;  // the records of the next piece handed out
        int64_t mFirst;     // its first piece's sequence number, once queued
        int64_t mHanded;    // the records in the pieces queued so far
        int64_t mQueued;
        int64_t mEmitted;
        size_t mLongest;    // the most bytes a record took in a written piece, on average
        size_t mStaged;     // the staged text in front of it ends here
    };
    /// Sizes the run's next pieces by what its written pieces held.
    static void Resize(Run& run, const FbxArrayPiece& piece);

    /// Makes records `first` on, `count` of them, here and writes them.
    void MakeHere(FbxArrayRecordText text, const void* context, int64_t first, int64_t count);
    /// Writes out done pieces in order: all of them (`wait`), or those done
    /// already; the slots they free take the queued runs' next pieces.
    void Pump(bool wait);
    /// The queued runs' next pieces into the free slots, in order, handed
    /// to the workers.
    void QueueMore();
    void Emit(const void* bytes, size_t size);
    void FlushGather();
    /// Staged text up to `end` (an offset in the staged text).
    void EmitStaged(size_t end);
    bool Stage(const char* bytes, size_t size);
    /// The workers for a run of `count` records; null when it is made here.
    FbxArrayWorkspace* WorkersFor(int64_t count);

    FbxWriterOutput& mOutput;
    char* mGather = nullptr;
    size_t mGathered = 0;
    void* mScratch = nullptr;
    char* mStage = nullptr;
    size_t mStageCapacity = 0;
    size_t mStageUsed = 0;     // bytes staged
    size_t mStageEmitted = 0;  // of them written
    FbxArrayWorkspace* mWorkspace = nullptr;
    bool mNoWorkers = false;
    Run* mRuns = nullptr;  // a ring
    int64_t mRunCapacity = 0;
    int64_t mRunHead = 0;
    int64_t mRunCount = 0;
    bool mOutOfMemory = false;
};

}  // namespace orvan
