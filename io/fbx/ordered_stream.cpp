// The ordered stream of a field file: gathered writes, array values queued
// to the workers, and record headers patched once the lengths they count
// are known.

#include "io/fbx/ordered_stream.h"

#include <cstring>

#include "core/alloc.h"

namespace orvan {
namespace {

constexpr size_t kFirstStageBytes = 64 * 1024;
// Copied pieces written in one go at most: a megabyte writes as fast as any
// more, and the workers fill the slots behind it meanwhile. The ring has
// room for a group with two workers and more.
constexpr int64_t kCopyRunPieces = 4;
// An array's copied pieces (not a list's) go out twice as many to a write
// once the ring holds two such groups (eight workers): the kernel does some
// of its work once a write, and a raw save of 222 MB took about 4 % less in
// writes of 2 MiB than in writes of 1 MiB; the workers still fill the other
// half of the ring while one group is written.
constexpr int64_t kWideCopyRunPieces = 8;

int64_t CopyRunPieces(const FbxArrayJobSpec& spec, int64_t slots) {
    return spec.mList == kFbxNoValueList && slots >= 2 * kWideCopyRunPieces ? kWideCopyRunPieces : kCopyRunPieces;
}
// The most pieces of a copied job this thread copies alone.
constexpr int64_t kCopyHerePieces = 2;

}  // namespace

FbxOrderedStream::FbxOrderedStream(FbxFieldStream* inner)
    : FbxFieldStream(0, inner, inner ? inner->GetMode() : eClosed, true),
      mWorkspace(nullptr),
      mGather(nullptr),
      mGathered(0),
      mInnerEnd(0),
      mRun(nullptr),
      mRunUsed(0),
      mStage(nullptr),
      mStageCapacity(0),
      mStageHead(0),
      mStageUsed(0),
      mStageLiteral(0),
      mLiteralCount(0),
      mRawTotal(0),
      mJobs(nullptr),
      mJobCapacity(0),
      mJobHead(0),
      mJobCount(0),
      mPatchHead(0),
      mListColumn(0),
      mFailed(false),
      mLost(false),
      mFailedInArray(false),
      mWriteThrough(false) {}

FbxOrderedStream::~FbxOrderedStream() {
    // Pieces still with the workers are waited for and their slots given
    // back, so that the workspace is whole for whatever uses it next; their
    // bytes are lost, as the bytes of a stream destroyed unclosed are.
    for (int64_t j = 0; j < mJobCount; ++j) {
        Job& job = mJobs[(mJobHead + j) % mJobCapacity];
        for (int64_t p = job.mEmitted; p < job.mQueued; ++p) {
            mWorkspace->WaitDone(job.mFirst + p);
            mWorkspace->Release(job.mFirst + p);
        }
    }
    FbxFree(mGather);
    FbxFree(mRun);
    FbxFree(mStage);
    FbxFree(mJobs);
}

FbxOrderedStream::StartResult FbxOrderedStream::Start() {
    if (!mInner) return kNoPosition;
    const int64_t at = mInner->Tell();
    if (at < 0) return kNoPosition;
    mGather = static_cast<uint8_t*>(FbxMalloc(kGatherBytes));
    if (!mGather) return kOutOfMemory;
    mInnerEnd = at;
    mLiteralCount = at;
    mStageLiteral = at;
    return kStarted;
}

FbxFieldStream* FbxOrderedStream::Detach() {
    Settle();
    FbxFieldStream* inner = mInner;
    mInner = nullptr;
    mOwnsInner = false;
    return inner;
}

// ---------------------------------------------------------------------------
// The way to the file.

void FbxOrderedStream::Fail() { mFailed = true; }

void FbxOrderedStream::InnerWrite(const void* bytes, size_t size) {
    const size_t written = mInner->Write(bytes, size);
    mInnerEnd += static_cast<int64_t>(written);
    if (written != size) Fail();
}

void FbxOrderedStream::FlushGather() {
    if (mGathered == 0 || mFailed) return;
    const size_t size = mGathered;
    mGathered = 0;
    InnerWrite(mGather, size);
}

void FbxOrderedStream::Emit(const void* bytes, size_t size) {
    if (mFailed || size == 0) return;
    if (size >= kDirectWriteBytes) {
        FlushGather();
        if (!mFailed) InnerWrite(bytes, size);
        return;
    }
    if (kGatherBytes - mGathered < size) FlushGather();
    std::memcpy(mGather + mGathered, bytes, size);
    mGathered += size;
}

bool FbxOrderedStream::Stage(const void* bytes, size_t size) {
    if (mStageUsed + size > kMaxWaitingBytes) return false;
    if (mStageHead + mStageUsed + size > mStageCapacity) {
        if (mStageHead > 0) {
            std::memmove(mStage, mStage + mStageHead, mStageUsed);
            mStageHead = 0;
        }
        if (mStageUsed + size > mStageCapacity) {
            size_t capacity = mStageCapacity ? mStageCapacity : kFirstStageBytes;
            while (capacity < mStageUsed + size) capacity *= 2;
            void* grown = FbxRealloc(mStage, capacity);
            if (!grown) return false;
            mStage = static_cast<uint8_t*>(grown);
            mStageCapacity = capacity;
        }
    }
    std::memcpy(mStage + mStageHead + mStageUsed, bytes, size);
    mStageUsed += size;
    return true;
}

void FbxOrderedStream::EmitStaged(int64_t literal) {
    const int64_t n = literal - mStageLiteral;
    if (n <= 0) return;
    Emit(mStage + mStageHead, static_cast<size_t>(n));
    mStageHead += static_cast<size_t>(n);
    mStageUsed -= static_cast<size_t>(n);
    mStageLiteral = literal;
    if (mStageUsed == 0) mStageHead = 0;
}

size_t FbxOrderedStream::Write(const void* bytes, size_t size) {
    if (!bytes || size == 0 || mFailed || !mInner) return 0;
    if (mWriteThrough) {
        // A small array's bytes behind queued arrays wait as literal bytes
        // do, rather than have the workers' pieces all written first: a
        // failed write of them then ends the output, as one of a record
        // header does.
        if (mJobCount > 0 && size < kDirectWriteBytes && Stage(bytes, size)) {
            mLiteralCount += static_cast<int64_t>(size);
            Pump(false, -1);
            return mFailed ? 0 : size;
        }
        // Array bytes: straight to the inner stream, after all before them,
        // so that the caller learns how many got there.
        Drain();
        FlushGather();
        if (mFailed) return 0;
        const size_t written = mInner->Write(bytes, size);
        mInnerEnd += static_cast<int64_t>(written);
        mLiteralCount += static_cast<int64_t>(written);
        mStageLiteral = mLiteralCount;
        if (written != size) mLost = true;
        return written;
    }
    if (mJobCount > 0) {
        if (Stage(bytes, size)) {
            mLiteralCount += static_cast<int64_t>(size);
            Pump(false, -1);
            return mFailed ? 0 : size;
        }
        // Out of room behind the queue: it is written out, and these bytes
        // follow it directly.
        Drain();
    }
    Emit(bytes, size);
    mLiteralCount += static_cast<int64_t>(size);
    // Nothing waits: the staged bytes, none, start here.
    mStageLiteral = mLiteralCount;
    return mFailed ? 0 : size;
}

uint8_t* FbxOrderedStream::GatherRoom(size_t size) {
    if (!mInner || mFailed || size > kGatheredArrayBytes) return nullptr;
    // Behind queued arrays, bytes too few for a write of their own wait as
    // literal bytes do, and this thread never waits for the workers on their
    // account: a deflated save has many such arrays (those below the size
    // that is deflated) among its queued ones. Larger ones wait until the
    // arrays before them are written, as they did for their own write.
    if (mJobCount > 0) {
        if (size < kDirectWriteBytes || !Drain()) return nullptr;
    }
    if (kGatherBytes - mGathered < size) FlushGather();
    return mFailed ? nullptr : mGather + mGathered;
}

void FbxOrderedStream::Gathered(size_t size) {
    mGathered += size;
    mLiteralCount += static_cast<int64_t>(size);
    mStageLiteral = mLiteralCount;
}

// ---------------------------------------------------------------------------
// Positions.

bool FbxOrderedStream::Knows(int64_t position) const {
    return mJobCount == 0 || position <= mJobs[mJobHead].mVirtualStart;
}

const FbxOrderedStream::Resolved* FbxOrderedStream::LastResolvedBefore(int64_t position) const {
    // The last array that ends at or before the position.
    int low = 0, high = mResolved.GetCount();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (mResolved[mid].mVirtualEnd <= position)
            low = mid + 1;
        else
            high = mid;
    }
    return low == 0 ? nullptr : &mResolved[low - 1];
}

int64_t FbxOrderedStream::LiteralIndex(int64_t position) const {
    const Resolved* r = LastResolvedBefore(position);
    return r ? position - r->mRawTotal : position;
}

int64_t FbxOrderedStream::Absolute(int64_t position) const {
    const Resolved* r = LastResolvedBefore(position);
    return r ? position - r->mRawTotal + r->mProducedTotal : position;
}

int64_t FbxOrderedStream::FilePosition(int64_t position) {
    if (!Knows(position)) Drain();
    return Absolute(position);
}

void FbxOrderedStream::Patch(int64_t at, const FbxStreamSpan* values, int count) {
    if (count < 1 || count > 3) return;
    PendingPatch patch{};
    patch.mAt = at;
    patch.mNeed = at;
    patch.mCount = count;
    for (int i = 0; i < count; ++i) {
        patch.mValues[i] = values[i];
        if (values[i].mTo > patch.mNeed) patch.mNeed = values[i].mTo;
        if (values[i].mFrom > patch.mNeed) patch.mNeed = values[i].mFrom;
    }
    if (Knows(patch.mNeed)) {
        ApplyPatch(patch);
        return;
    }
    if (mPatches.Add(patch) < 0) {
        // Without room to wait, the queue is written out and the values are known.
        Drain();
        ApplyPatch(patch);
    }
}

void FbxOrderedStream::ApplyPatch(const PendingPatch& patch) {
    if (mFailed) return;
    uint8_t bytes[12];
    const size_t n = static_cast<size_t>(patch.mCount) * 4;
    for (int i = 0; i < patch.mCount; ++i) {
        const FbxStreamSpan& v = patch.mValues[i];
        const uint32_t value =
            v.mConstant + static_cast<uint32_t>(static_cast<uint64_t>(Absolute(v.mTo) - Absolute(v.mFrom)));
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    // The bytes are literal bytes in a row: in the file, in the gather
    // buffer, or still waiting behind a queued array, in that order.
    const int64_t literal = LiteralIndex(patch.mAt);
    const int64_t file = Absolute(patch.mAt);
    size_t inFile = 0;
    while (inFile < n && literal + static_cast<int64_t>(inFile) < mStageLiteral &&
           file + static_cast<int64_t>(inFile) < mInnerEnd)
        ++inFile;
    if (inFile > 0) {
        if (mInner->Seek(file, 0) != 0) {
            Fail();
            return;
        }
        const size_t written = mInner->Write(bytes, inFile);
        if (mInner->Seek(mInnerEnd, 0) != 0 || written != inFile) {
            Fail();
            return;
        }
    }
    for (size_t k = inFile; k < n; ++k) {
        const int64_t l = literal + static_cast<int64_t>(k);
        if (l < mStageLiteral)
            mGather[file + static_cast<int64_t>(k) - mInnerEnd] = bytes[k];
        else
            mStage[mStageHead + static_cast<size_t>(l - mStageLiteral)] = bytes[k];
    }
}

void FbxOrderedStream::ApplyKnownPatches() {
    while (mPatchHead < mPatches.GetCount() && Knows(mPatches[mPatchHead].mNeed)) ApplyPatch(mPatches[mPatchHead++]);
    if (mPatchHead == mPatches.GetCount()) {
        mPatches.RemoveRange(0, mPatchHead);
        mPatchHead = 0;
    } else if (mPatchHead > 256) {
        mPatches.RemoveRange(0, mPatchHead);
        mPatchHead = 0;
    }
}

// ---------------------------------------------------------------------------
// Queued arrays.

namespace {

// Arrays whose length in the file is counted in positions: all but the text.
bool Resolves(const FbxArrayJobSpec& spec) { return !spec.mFormat; }

}  // namespace

FbxOrderedStream::QueueResult FbxOrderedStream::Queue(FbxArrayWorkspace& workspace, const FbxArrayJobSpec& spec) {
    if (mFailed || spec.mValues < 1 || spec.mWidth < 1 || workspace.Workers() == 0) return kNotQueued;
    if (mWorkspace && mWorkspace != &workspace) return kNotQueued;
    // The values a piece takes: a deflated piece is cut by the array's
    // length, a text piece holds whole elements that fit its buffers.
    int64_t perPiece;
    int64_t part = 0;
    if (spec.mCopy) {
        perPiece = FbxArrayWorkspace::kPieceBytes / spec.mWidth;
    } else if (spec.mFormat) {
        if (spec.mList == kFbxTextValueList && (spec.mIndent < 0 || spec.mIndent > kFbxMaxListIndent))
            return kNotQueued;
        const int64_t inputBytes = FbxArrayWorkspace::kPieceBytes;
        const int64_t outputBytes =
            static_cast<int64_t>(FbxDeflatePieceCompressor::Bound(static_cast<size_t>(FbxArrayWorkspace::kPieceBytes)));
        const int64_t vpe = spec.mValuesPerElement;
        if (vpe < 1) return kNotQueued;
        // Values, then the aligned element ends, in the input.
        int64_t elements = (inputBytes - 64) / (spec.mWidth * vpe + 4);
        const int64_t byText = outputBytes / (static_cast<int64_t>(spec.mTextRoom + 1) * vpe);
        if (byText < elements) elements = byText;
        if (elements < 1) return kNotQueued;
        perPiece = elements * vpe;
    } else {
        // Pieces of the array's cut, several to a slot when they are small.
        part = FbxArrayPieceBytes(spec.mValues * spec.mWidth) / spec.mWidth;
        perPiece = part * FbxArrayPartsPerSlot(part * spec.mWidth);
    }
    const bool kept = spec.mKept && spec.mPacked && !spec.mCopy && !spec.mFormat;
    // The job's place and its resolved entry are had before anything changes.
    if (!mJobs) {
        const int64_t capacity = workspace.SlotCount() + 1;
        mJobs = static_cast<Job*>(FbxMalloc(sizeof(Job) * static_cast<size_t>(capacity)));
        if (!mJobs) return kNotQueued;
        mJobCapacity = capacity;
    }
    if (!spec.mFormat && !spec.mCopy && !mRun) {
        mRun = static_cast<uint8_t*>(FbxMalloc(kArrayRunBytes));
        if (!mRun) return kNotQueued;
    }
    if (Resolves(spec) && mResolved.GetCount() == mResolved.GetCapacity() &&
        !mResolved.Reserve(mResolved.GetCount() < 32 ? 64 : 2 * mResolved.GetCount()))
        return kNotQueued;
    mWorkspace = &workspace;
    if (mJobCount == mJobCapacity) Drain();
    if (!spec.mFormat && !spec.mCopy && workspace.PreparedLevel() != spec.mLevel) {
        // The workers' compressors change level only with nothing in flight.
        if (!Drain()) return kNotQueued;
        if (!workspace.PrepareLevel(spec.mLevel)) return kNotQueued;
    }

    Job& job = mJobs[(mJobHead + mJobCount) % mJobCapacity];
    job.mSpec = spec;
    job.mLiteral = mLiteralCount;
    job.mVirtualStart = Position();
    job.mRaw = spec.mValues * spec.mWidth;
    job.mFirst = workspace.Queued();
    job.mPieces = (spec.mValues + perPiece - 1) / perPiece;
    job.mQueued = 0;
    job.mEmitted = 0;
    job.mAdler = 1;
    job.mProduced = 0;
    job.mColumn = spec.mColumn;
    job.mCut = false;
    ++mJobCount;
    mRawTotal += job.mRaw;

    for (int64_t k = 0; k < job.mPieces; ++k) {
        const int64_t sequence = job.mFirst + k;
        while (!workspace.SlotFree(sequence)) Pump(true, sequence);
        FbxArrayPiece& piece = workspace.Piece(sequence);
        piece.mSource = kept ? nullptr : spec.mSource;
        piece.mPacked = spec.mPacked;
        piece.mWidth = spec.mWidth;
        piece.mFirst = k * perPiece;
        piece.mCount = spec.mValues - piece.mFirst < perPiece ? spec.mValues - piece.mFirst : perPiece;
        piece.mPart = part;
        piece.mLast = k + 1 == job.mPieces;
        piece.mFormat = spec.mFormat;
        piece.mCopy = spec.mCopy;
        piece.mInPlace = kept;
        piece.mValuesPerElement = spec.mValuesPerElement;
        // The slot may hold a piece of records from before.
        piece.mRecords = nullptr;
        piece.mContext = nullptr;
        // A copied piece starts where the one before it in its group of
        // slots ends, in the room that one left when the values' width does
        // not divide a slot (a list's values with their type codes), so
        // that the group still goes to the file in one write (the kernel
        // takes a file in writes of a slot's size a fifth slower than in
        // writes of a group's). A group's pieces go out in one run and are
        // released together after its write, so no other piece takes that
        // room meanwhile.
        if (spec.mCopy && k > 0 && (sequence % workspace.SlotCount()) % kCopyRunPieces != 0) {
            const FbxArrayPiece& before = workspace.Piece(sequence - 1);
            piece.mInput = before.mInput + before.mCount * spec.mWidth;
        }
        workspace.Queue(sequence);
        ++job.mQueued;
    }
    // Every value is copied before the caller may let its array go; pieces
    // no worker has reached yet are copied here. A copied job of a piece or
    // two is copied here whole when it can be, and no worker is woken for
    // it: a worker would wake about when this thread is done. Kept values
    // are not copied at all.
    if (kept) {
        workspace.Publish();
    } else if (!spec.mCopy || job.mPieces > kCopyHerePieces || job.mQueued != job.mPieces ||
               !workspace.CopyHere(job.mFirst, job.mPieces)) {
        workspace.Publish();
        for (int64_t sequence = job.mFirst > workspace.Released() ? job.mFirst : workspace.Released();
             sequence < workspace.Queued(); ++sequence)
            workspace.EnsureFilled(sequence);
    }
    Pump(false, -1);
    return kQueued;
}

void FbxOrderedStream::Pump(bool wait, int64_t until) {
    while (mJobCount > 0) {
        Job& job = mJobs[mJobHead];
        EmitStaged(job.mLiteral);
        while (job.mEmitted < job.mQueued) {
            if (until >= 0 && mWorkspace->SlotFree(until)) return;
            const int64_t sequence = job.mFirst + job.mEmitted;
            // Copied values go out a group of pieces at a time, in one write
            // (the kernel takes large writes much faster): up to
            // CopyRunPieces, cut at the job's end and where the ring of slots
            // wraps, so that the writes too are the same from run to run.
            int64_t run = 1;
            if (job.mSpec.mCopy) {
                const int64_t toWrap = mWorkspace->SlotCount() - sequence % mWorkspace->SlotCount();
                run = job.mPieces - job.mEmitted;
                const int64_t most = CopyRunPieces(job.mSpec, mWorkspace->SlotCount());
                if (run > most) run = most;
                if (run > toWrap) run = toWrap;
                // The group's last pieces are queued yet: the ring holds at
                // least a group, so they are whenever a slot is waited for.
                if (job.mEmitted + run > job.mQueued) return;
            }
            size_t runBytes = 0;
            for (int64_t k = 0; k < run; ++k) {
                if (!mWorkspace->Done(sequence + k)) {
                    if (!wait) return;
                    mWorkspace->WaitDone(sequence + k);
                }
                const FbxArrayPiece& piece = mWorkspace->Piece(sequence + k);
                // Neighbouring slots' inputs lie back to back (the layout is fixed).
                if (k > 0 && piece.mInput != mWorkspace->Piece(sequence).mInput + runBytes) {
                    run = k;
                    break;
                }
                runBytes += piece.mSize;
            }
            // The pieces queued meanwhile go to the workers before the write.
            mWorkspace->Publish();
            EmitPiece(job, mWorkspace->Piece(sequence), runBytes);
            for (int64_t k = 0; k < run; ++k) mWorkspace->Release(sequence + k);
            job.mEmitted += run;
        }
        // A job still being queued goes on when its next piece is.
        if (job.mEmitted < job.mPieces) return;
        FinishJob(job);
    }
    EmitStaged(mLiteralCount);
}

void FbxOrderedStream::EmitPiece(Job& job, FbxArrayPiece& piece, size_t copied) {
    if (job.mSpec.mList == kFbxTextValueList) {
        EmitListPiece(job, piece);
        return;
    }
    if (!job.mSpec.mFormat) {
        // A copied array's bytes go to the inner stream in its group's own
        // write, a deflated array's joined into writes of up to a run (the
        // zlib header in front of the first piece, the checksum behind the
        // last), so that a write that fails cuts the array where it failed:
        // its length is then what got there, and what follows is written on.
        if (job.mCut || mFailed) return;
        if (job.mSpec.mCopy) {
            FlushGather();
            if (mFailed) return;
            const size_t written = mInner->Write(piece.mInput, copied);
            mInnerEnd += static_cast<int64_t>(written);
            job.mProduced += static_cast<int64_t>(written);
            if (written != copied) {
                // A list's bytes are counted in its record's lengths before
                // they are written: a failed write ends the output, as one of
                // literal bytes does.
                if (job.mSpec.mList != kFbxNoValueList) {
                    Fail();
                    return;
                }
                if (!mLost && !mFailed) mFailedInArray = false;
                mLost = true;
                job.mCut = true;
            }
            return;
        }
        // The literal bytes before the array go first, so that nothing is
        // gathered while a run waits.
        if (job.mEmitted == 0) {
            mRunUsed = 0;
            FlushGather();
            if (mFailed) return;
        }
        job.mAdler = FbxAdler32Combine(job.mAdler, piece.mAdler, piece.mCount * piece.mWidth);
        uint8_t* start = piece.mOutput;
        size_t size = piece.mSize;
        if (job.mEmitted == 0) {
            // The slot has room in front and behind.
            start -= 2;
            size += 2;
            FbxZlibHeader(job.mSpec.mLevel, start);
        }
        if (piece.mLast) {
            uint8_t* trailer = start + size;
            trailer[0] = static_cast<uint8_t>(job.mAdler >> 24);
            trailer[1] = static_cast<uint8_t>(job.mAdler >> 16);
            trailer[2] = static_cast<uint8_t>(job.mAdler >> 8);
            trailer[3] = static_cast<uint8_t>(job.mAdler);
            size += 4;
        }
        if (mRunUsed + size > kArrayRunBytes) WriteRun(job);
        if (job.mCut || mFailed) return;
        std::memcpy(mRun + mRunUsed, start, size);
        mRunUsed += size;
        if (piece.mLast) WriteRun(job);
        return;
    }
    // The text gets its line breaks here, where the column it starts at is
    // known: after the first element that takes the line past the wrap column.
    const char* text = reinterpret_cast<const char*>(piece.mOutput);
    size_t start = 0;
    int64_t column = job.mColumn;
    for (int64_t e = 0; e < piece.mEndCount; ++e) {
        const size_t end = piece.mEnds[e];
        if (column + static_cast<int64_t>(end - start) > kFbxAsciiWrapColumn) {
            Emit(text + start, end - start);
            Emit("\n", 1);
            column = 0;
            start = end;
        }
    }
    Emit(text + start, piece.mSize - start);
    job.mColumn = column + static_cast<int64_t>(piece.mSize - start);
}

void FbxOrderedStream::EmitListPiece(Job& job, const FbxArrayPiece& piece) {
    // A failed write ends the output (Emit), as one of literal bytes does.
    if (mFailed) return;
    const char* text = reinterpret_cast<const char*>(piece.mOutput);
    size_t start = 0;
    if (job.mEmitted == 0) {
        if (job.mSpec.mCarryColumn) job.mColumn = mListColumn;
        // Every value's text has its comma in front.
        if (job.mSpec.mBareFirst) start = 1;
    }
    // The line breaks after the value that takes the column past the line
    // width, where the column the piece starts at is known; the text goes
    // into the gather buffer a line at a time.
    const int64_t width = job.mSpec.mLineWidth;
    const int64_t indent = job.mSpec.mIndent;
    char lineBreak[1 + kFbxMaxListIndent];
    lineBreak[0] = '\n';
    std::memset(lineBreak + 1, ' ', static_cast<size_t>(indent));
    const size_t breakBytes = 1 + static_cast<size_t>(indent);
    int64_t column = job.mColumn;
    size_t previous = start;
    for (int64_t e = 0; e < piece.mEndCount; ++e) {
        const size_t end = piece.mEnds[e];
        column += static_cast<int64_t>(end - previous);
        previous = end;
        if (column <= width) continue;
        const size_t line = end - start;
        if (kGatherBytes - mGathered < line + breakBytes) {
            FlushGather();
            if (mFailed) return;
        }
        std::memcpy(mGather + mGathered, text + start, line);
        std::memcpy(mGather + mGathered + line, lineBreak, breakBytes);
        mGathered += line + breakBytes;
        column = indent;
        start = end;
    }
    Emit(text + start, piece.mSize - start);
    job.mColumn = column;
}

void FbxOrderedStream::WriteRun(Job& job) {
    const size_t size = mRunUsed;
    mRunUsed = 0;
    if (size == 0 || job.mCut || mFailed) return;
    const size_t written = mInner->Write(mRun, size);
    mInnerEnd += static_cast<int64_t>(written);
    job.mProduced += static_cast<int64_t>(written);
    if (written != size) {
        if (!mLost && !mFailed) mFailedInArray = true;
        mLost = true;
        job.mCut = true;
    }
}

void FbxOrderedStream::FinishJob(Job& job) {
    if (Resolves(job.mSpec)) {
        const Resolved* last = mResolved.GetCount() > 0 ? &mResolved.GetLast() : nullptr;
        const Resolved resolved{job.mVirtualStart + job.mRaw, (last ? last->mRawTotal : 0) + job.mRaw,
                                (last ? last->mProducedTotal : 0) + job.mProduced};
        (void)mResolved.Add(resolved);  // room was reserved when the job was queued
    } else if (job.mSpec.mList == kFbxTextValueList) {
        mListColumn = job.mColumn;
    } else {
        if (job.mColumn > 0) Emit("\n", 1);
        for (int32_t i = 0; i < job.mSpec.mDepth; ++i) Emit("\t", 1);
        Emit("} ", 2);
    }
    mJobHead = (mJobHead + 1) % mJobCapacity;
    --mJobCount;
    ApplyKnownPatches();
}

bool FbxOrderedStream::Drain() {
    if (mJobCount > 0) Pump(true, -1);
    ApplyKnownPatches();
    return !mFailed;
}

bool FbxOrderedStream::Settle() {
    Drain();
    FlushGather();
    return !mFailed;
}

// ---------------------------------------------------------------------------
// What a plain stream does, after everything queued is written.

bool FbxOrderedStream::Close() {
    const bool written = mInner ? Settle() : true;
    const bool closed = mInner ? mInner->Close() : true;
    mMode = eClosed;
    return written && closed;
}

int FbxOrderedStream::Seek(int64_t offset, int origin) {
    if (!mInner || !Settle()) return -1;
    const int result = mInner->Seek(offset, origin);
    const int64_t at = mInner->Tell();
    if (at >= 0) mInnerEnd = at;
    return result;
}

int64_t FbxOrderedStream::Tell() {
    if (!mInner) return 0;
    if (!Settle()) return -1;
    return mInner->Tell();
}

size_t FbxOrderedStream::Read(void* buffer, size_t size) {
    if (!mInner || !Settle()) return 0;
    return mInner->Read(buffer, size);
}

char* FbxOrderedStream::ReadString(char* buffer, size_t size, bool stopAtWhiteSpace) {
    if (!mInner || !Settle()) return nullptr;
    return mInner->ReadString(buffer, size, stopAtWhiteSpace);
}

bool FbxOrderedStream::Truncate(int64_t size) { return mInner && Settle() && mInner->Truncate(size); }

bool FbxOrderedStream::EndOfFile() { return mInner && Settle() && mInner->EndOfFile(); }

int64_t FbxOrderedStream::GetSize() {
    if (!mInner || !Settle()) return 0;
    return mInner->GetSize();
}

void FbxOrderedStream::NotifyClose(void** block, size_t size) {
    // The file object the notice was meant for is the inner stream's.
    if (mInner) mInner->NotifyClose(block, size);
}

}  // namespace orvan
