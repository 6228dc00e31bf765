#include "writers/common/text_pieces.h"

#include <charconv>
#include <cmath>
#include <cstdarg>

#include "io/fbx/array_compressor.h"
#include "writers/common/writer_output.h"

namespace orvan {

namespace {

// Two digits at a time, from a table of this file's own: the integer
// std::to_chars keeps its tables in process-unique symbols, which would keep
// a module using the kit from ever unloading.
constexpr char kTextDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 TextWide;
#endif

// The digits of `value`, 1 for 0.
unsigned TextDigitCount(uint64_t value) {
    unsigned count = 1;
    for (; value >= 10000; value /= 10000) count += 4;
    return count + (value >= 1000 ? 3 : value >= 100 ? 2 : value >= 10 ? 1 : 0);
}

// `value` in `digits` digits (with leading zeros) ending just before `end`.
void PutTextDigits(char* end, uint64_t value, unsigned digits) {
    for (; digits >= 2; digits -= 2) {
        const unsigned pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        end -= 2;
        end[0] = kTextDigitPairs[pair];
        end[1] = kTextDigitPairs[pair + 1];
    }
    if (digits == 1) end[-1] = static_cast<char>('0' + value % 10);
}

// Writes from this size go to the output directly, past the gather buffer.
constexpr size_t kTextDirectBytes = 64 * 1024;
// Text that may wait behind queued runs before they are all written out.
constexpr size_t kTextMaxStagedBytes = 4 << 20;
constexpr size_t kTextFirstStageBytes = 64 * 1024;

}  // namespace

size_t FbxTextDecimal(char* out, int64_t value) {
    char* at = out;
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        *at++ = '-';
        magnitude = 0 - magnitude;
    }
    const unsigned digits = TextDigitCount(magnitude);
    PutTextDigits(at + digits, magnitude, digits);
    return static_cast<size_t>(at + digits - out);
}

size_t FbxTextFixed(char* out, double value) {
    char* at = out;
    if (std::signbit(value)) *at++ = '-';
    if (!std::isfinite(value)) {
        std::memcpy(at, std::isnan(value) ? "nan" : "inf", 3);
        return static_cast<size_t>(at + 3 - out);
    }
    const double magnitude = std::fabs(value);
#if defined(__SIZEOF_INT128__)
    // Below 9e12 the millionths fit 63 bits: they are the exact product of
    // the value and 10^6 = 15625 * 2^6, rounded to nearest, a tie to even,
    // which is what the C library's "%f" prints.
    if (magnitude < 9.0e12) {
        uint64_t bits;
        std::memcpy(&bits, &magnitude, sizeof bits);
        const int biased = static_cast<int>(bits >> 52);
        uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
        int exponent = -1074;
        if (biased != 0) {
            mantissa |= uint64_t{1} << 52;
            exponent = biased - 1075;
        }
        // magnitude * 10^6 = mantissa * 15625 * 2^(exponent + 6), and the
        // bound above makes the shift at least 4.
        const TextWide product = static_cast<TextWide>(mantissa) * 15625u;
        const int shift = -(exponent + 6);
        uint64_t millionths = 0;
        if (shift < 68) {
            TextWide whole = product >> shift;
            const TextWide rest = product - (whole << shift);
            const TextWide half = static_cast<TextWide>(1) << (shift - 1);
            if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
            millionths = static_cast<uint64_t>(whole);
        }
        const uint64_t units = millionths / 1000000;
        const unsigned digits = TextDigitCount(units);
        PutTextDigits(at + digits, units, digits);
        at += digits;
        *at++ = '.';
        PutTextDigits(at + 6, millionths % 1000000, 6);
        return static_cast<size_t>(at + 6 - out);
    }
#endif
    return static_cast<size_t>(
        std::to_chars(at, out + kFbxTextFixedRoom, magnitude, std::chars_format::fixed, 6).ptr - out);
}

FbxTextPieces::FbxTextPieces(FbxWriterOutput& output) : mOutput(output) {}

FbxTextPieces::~FbxTextPieces() {
    (void)Finish();
    FbxFree(mGather);
    FbxFree(mScratch);
    FbxFree(mStage);
}

bool FbxTextPieces::Failed() const {
    return mOutOfMemory || mOutput.Failed();
}

// ---- The way to the output

void FbxTextPieces::FlushGather() {
    if (mGathered == 0) return;
    (void)mOutput.Write(mGather, mGathered);  // a failure stays in the output
    mGathered = 0;
}

void FbxTextPieces::Emit(const void* bytes, size_t size) {
    if (size == 0) return;
    if (!mGather && !mOutOfMemory) {
        mGather = static_cast<char*>(FbxMalloc(kGatherBytes));
        if (!mGather) mOutOfMemory = true;
    }
    if (!mGather || size >= kTextDirectBytes) {
        FlushGather();
        (void)mOutput.Write(bytes, size);
        return;
    }
    if (kGatherBytes - mGathered < size) FlushGather();
    std::memcpy(mGather + mGathered, bytes, size);
    mGathered += size;
}

void FbxTextPieces::EmitStaged(size_t end) {
    if (end <= mStageEmitted) return;
    Emit(mStage + mStageEmitted, end - mStageEmitted);
    mStageEmitted = end;
}

bool FbxTextPieces::Stage(const char* bytes, size_t size) {
    if (mStageUsed + size > kTextMaxStagedBytes) return false;
    if (mStageUsed + size > mStageCapacity) {
        size_t capacity = mStageCapacity ? mStageCapacity : kTextFirstStageBytes;
        while (capacity < mStageUsed + size) capacity *= 2;
        void* grown = FbxRealloc(mStage, capacity);
        if (!grown) return false;
        mStage = static_cast<char*>(grown);
        mStageCapacity = capacity;
    }
    std::memcpy(mStage + mStageUsed, bytes, size);
    mStageUsed += size;
    return true;
}

void FbxTextPieces::Write(const char* text, size_t size) {
    if (!text || size == 0) return;
    if (mRunCount > 0) {
        if (Stage(text, size)) return;
        // No room behind the queue: it is written out, and the text follows.
        Pump(true);
    }
    Emit(text, size);
}

void FbxTextPieces::Print(const char* format, ...) {
    char local[1024];
    va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    const int length = FbxFormatV(local, sizeof local, format, arguments);
    if (length >= 0 && static_cast<size_t>(length) < sizeof local) {
        Write(local, static_cast<size_t>(length));
    } else if (length >= 0) {
        // Long names are written whole, never cut at a buffer's end.
        char* block = static_cast<char*>(FbxMalloc(static_cast<size_t>(length) + 1));
        if (block) {
            FbxFormatV(block, static_cast<size_t>(length) + 1, format, again);
            Write(block, static_cast<size_t>(length));
            FbxFree(block);
        } else {
            mOutOfMemory = true;
        }
    }
    va_end(again);
    va_end(arguments);
}

// ---- Runs of records

void FbxTextPieces::MakeHere(FbxArrayRecordText text, const void* context, int64_t first, int64_t count) {
    if (!mScratch) mScratch = FbxMalloc(static_cast<size_t>(FbxArrayWorkspace::kPieceBytes));
    if (!mGather && !mOutOfMemory) mGather = static_cast<char*>(FbxMalloc(kGatherBytes));
    if (!mScratch || !mGather) {
        mOutOfMemory = true;
        return;
    }
    while (count > 0) {
        int64_t done = 0;
        const size_t bytes =
            text(context, first, count, mGather + mGathered, kGatherBytes - mGathered, mScratch, &done);
        mGathered += bytes;
        first += done;
        count -= done;
        if (done > 0) continue;
        if (mGathered > 0) {
            FlushGather();
            continue;
        }
        // A record longer than the gather buffer gets a buffer of its own.
        for (size_t room = 2 * kGatherBytes; done == 0; room *= 2) {
            char* block = room > kGatherBytes ? static_cast<char*>(FbxMalloc(room)) : nullptr;
            if (!block) {
                mOutOfMemory = true;
                return;
            }
            const size_t size = text(context, first, 1, block, room, mScratch, &done);
            if (done > 0) (void)mOutput.Write(block, size);
            FbxFree(block);
        }
        first += done;
        count -= done;
    }
}

FbxArrayWorkspace* FbxTextPieces::WorkersFor(int64_t count) {
    if (count < kQueuedRecords || mNoWorkers) return nullptr;
    if (mWorkspace) return mWorkspace;
    const int workers = FbxGetArrayCompressWorkers();
    if (workers < 2) {
        mNoWorkers = true;
        return nullptr;
    }
    // All or nothing: without the workspace, its threads or the ring of
    // runs the text is made here.
    mWorkspace = FbxConstructNew<FbxArrayWorkspace>();
    const int64_t capacity = static_cast<int64_t>(workers) * FbxArrayWorkspace::kSlotsPerWorker + 1;
    mRuns = mWorkspace ? static_cast<Run*>(FbxMalloc(sizeof(Run) * static_cast<size_t>(capacity))) : nullptr;
    if (!mRuns || mWorkspace->StartWorkers(workers) == 0) {
        FbxFree(mRuns);
        mRuns = nullptr;
        FbxDestroyAndFree(mWorkspace);
        mWorkspace = nullptr;
        mNoWorkers = true;
        return nullptr;
    }
    mRunCapacity = capacity;
    return mWorkspace;
}

bool FbxTextPieces::Records(FbxArrayRecordText text, const void* context, int64_t count, size_t typicalBytes) {
    if (!text || count <= 0) return !mOutOfMemory;
    FbxArrayWorkspace* workspace = WorkersFor(count);
    if (!workspace) {
        if (mRunCount > 0) Pump(true);
        EmitStaged(mStageUsed);
        MakeHere(text, context, 0, count);
        return !mOutOfMemory;
    }
    if (mRunCount == mRunCapacity) Pump(true);
    int64_t perPiece = static_cast<int64_t>(FbxArrayWorkspace::RecordTextBytes() / (typicalBytes ? typicalBytes : 1));
    if (perPiece < 1) perPiece = 1;
    Run& run = mRuns[(mRunHead + mRunCount) % mRunCapacity];
    run.mText = text;
    run.mContext = context;
    run.mCount = count;
    run.mPerPiece = perPiece;
    run.mFirst = -1;
    run.mHanded = 0;
    run.mQueued = 0;
    run.mEmitted = 0;
    run.mLongest = 0;
    run.mStaged = mStageUsed;
    ++mRunCount;
    // As many of its pieces as there are free slots go to the workers now,
    // the others as the slots free up: this thread goes on meanwhile.
    Pump(false);
    return !mOutOfMemory;
}

void FbxTextPieces::Resize(Run& run, const FbxArrayPiece& piece) {
    // The usual size a writer gives is as long as a record's numbers may
    // make it; the records mostly come out much shorter, and a piece a third
    // full goes to the file in a write of its own (the kernel takes a file
    // in 100 KiB writes half again as slowly as in 256 KiB ones). So the
    // pieces handed out later are sized by the longest records of the pieces
    // written so far, to fill three quarters of a piece's room: a piece
    // whose records still come out longer ends early, as before.
    if (piece.mEndCount < 1) return;
    const size_t perRecord = (piece.mSize + static_cast<size_t>(piece.mEndCount) - 1) / static_cast<size_t>(piece.mEndCount);
    if (perRecord <= run.mLongest) return;
    run.mLongest = perRecord;
    const int64_t fit = static_cast<int64_t>(FbxArrayWorkspace::RecordTextBytes() / 4 * 3 / perRecord);
    run.mPerPiece = fit > 0 ? fit : 1;
}

void FbxTextPieces::QueueMore() {
    FbxArrayWorkspace& workspace = *mWorkspace;
    for (int64_t r = 0; r < mRunCount; ++r) {
        Run& run = mRuns[(mRunHead + r) % mRunCapacity];
        while (run.mHanded < run.mCount) {
            const int64_t sequence = workspace.Queued();
            if (!workspace.SlotFree(sequence)) {
                workspace.Publish();
                return;
            }
            // The runs' pieces take their sequence numbers in order.
            if (run.mQueued == 0) run.mFirst = sequence;
            FbxArrayPiece& piece = workspace.Piece(sequence);
            piece.mSource = nullptr;
            piece.mPacked = nullptr;
            piece.mWidth = 1;
            piece.mFirst = run.mHanded;
            piece.mCount = run.mCount - run.mHanded < run.mPerPiece ? run.mCount - run.mHanded : run.mPerPiece;
            run.mHanded += piece.mCount;
            piece.mLast = run.mHanded == run.mCount;
            piece.mFormat = nullptr;
            piece.mCopy = false;
            piece.mValuesPerElement = 1;
            piece.mRecords = run.mText;
            piece.mContext = run.mContext;
            workspace.Queue(sequence);
            ++run.mQueued;
        }
    }
    // Every piece queued goes to the workers together: one wake a batch.
    workspace.Publish();
}

void FbxTextPieces::Poll() {
    if (mRunCount > 0) Pump(false);
}

void FbxTextPieces::Pump(bool wait) {
    if (mRunCount > 0) QueueMore();
    while (mRunCount > 0) {
        Run& run = mRuns[mRunHead];
        EmitStaged(run.mStaged);
        while (run.mHanded < run.mCount || run.mEmitted < run.mQueued) {
            // Every piece queued before is written: the slots are free.
            if (run.mEmitted == run.mQueued) QueueMore();
            const int64_t sequence = run.mFirst + run.mEmitted;
            if (!mWorkspace->Done(sequence)) {
                if (!wait) return;
                mWorkspace->WaitDone(sequence);
            }
            const FbxArrayPiece& piece = mWorkspace->Piece(sequence);
            Emit(piece.mOutput, piece.mSize);
            Resize(run, piece);
            // A piece whose records came out longer than its room ends early:
            // its other records are made here.
            if (piece.mEndCount < piece.mCount)
                MakeHere(run.mText, run.mContext, piece.mFirst + piece.mEndCount, piece.mCount - piece.mEndCount);
            mWorkspace->Release(sequence);
            ++run.mEmitted;
            // The freed slot takes the next piece at once.
            QueueMore();
        }
        mRunHead = (mRunHead + 1) % mRunCapacity;
        --mRunCount;
    }
    EmitStaged(mStageUsed);
    mStageUsed = mStageEmitted = 0;
}

bool FbxTextPieces::Flush() {
    Pump(true);
    EmitStaged(mStageUsed);
    mStageUsed = mStageEmitted = 0;
    FlushGather();
    return !Failed();
}

bool FbxTextPieces::Finish() {
    const bool written = Flush();
    // Every worker is joined here.
    if (mWorkspace) FbxDestroyAndFree(mWorkspace);
    mWorkspace = nullptr;
    FbxFree(mRuns);
    mRuns = nullptr;
    mRunCapacity = mRunHead = mRunCount = 0;
    mNoWorkers = false;
    return written;
}

}  // namespace orvan
