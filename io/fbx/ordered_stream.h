#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fbx_array.h"
#include "io/field_stream.h"
#include "io/fbx/array_workspace.h"

namespace orvan {

class FbxArraySource;

/// The column past which an ASCII array's values continue on a new line,
/// after the element that crosses it.
constexpr int64_t kFbxAsciiWrapColumn = 2048;

/// The most spaces a value list's continuation lines start with.
constexpr int32_t kFbxMaxListIndent = 64;

/// The form of a list of single values, the older files' long runs: each
/// value with its own type code in front (binary) or its own comma (text).
enum FbxValueList { kFbxNoValueList, kFbxBinaryValueList, kFbxTextValueList };

/// One 32-bit value of a patch: `mConstant` plus the distance in the file
/// between two positions of the stream. {0, 0, n} is the number n, {0, p, 0}
/// the file position of stream position p.
struct FbxStreamSpan {
    int64_t mFrom;
    int64_t mTo;
    uint32_t mConstant;
};

/// What an array job is made of: `values` values of `width` bytes from a
/// source (read in place when `packed` is set), deflated at `level`,
/// formatted as text, or (`copy`) written as they are.
struct FbxArrayJobSpec {
    const FbxArraySource* mSource;
    const uint8_t* mPacked;
    int64_t mWidth;
    int64_t mValues;
    int mLevel;
    bool mCopy;
    // Deflated packed values that stay where they are, unchanged, until the
    // stream has drained: the workers read them in place, and Queue returns
    // without waiting for them.
    bool mKept;
    // Text: the formatter, the values of an element, the column the values
    // start at and the block depth of the closing brace.
    FbxArrayTextFormat mFormat;
    size_t mTextRoom;  // the most bytes of one value's text
    int32_t mValuesPerElement;
    int64_t mColumn;
    int32_t mDepth;
    // A value list: binary, copied values of `mWidth` bytes that are each a
    // value with its type code, which a failed write does not cut but ends
    // the output with; text, formatted values of one an element, each with
    // its comma in front. Its line breaks after the value that takes the
    // column past mLineWidth, and the next line starts mIndent spaces in
    // (at most kFbxMaxListIndent), at that column; its first value has no
    // comma when `mBareFirst`, and it starts at the column the text list
    // before it ended at when `mCarryColumn`, else at mColumn.
    FbxValueList mList;
    int32_t mLineWidth;
    int32_t mIndent;
    bool mBareFirst;
    bool mCarryColumn;
};

/// The stream the body of a field file goes through. It gathers small writes
/// into large ones, and it lets an array value be queued to the workers:
/// the call returns once the array's values are copied, and the bytes that
/// follow wait in memory until the array's own bytes have been written in
/// front of them, so the file always comes out in order.
///
/// Positions of this stream (Position) count a queued array at its raw
/// length until its real length is known; a record header that counts such
/// an array is written by Patch, which puts the real numbers in place once
/// they are known. Tell, Seek and every other operation first write out all
/// that is queued, so that a caller who knows nothing of this sees a plain
/// stream. The stream belongs to the writer's thread; the workers only fill
/// the slots of the workspace.
class FbxOrderedStream : public FbxFieldStream {
public:
    /// Bytes gathered before they go to the inner stream.
    static constexpr size_t kGatherBytes = 1 << 20;
    /// Bytes that may wait behind queued arrays before they are all written.
    static constexpr size_t kMaxWaitingBytes = 4 << 20;
    /// A deflated array's pieces are joined into writes of up to this many
    /// bytes: the kernel takes a file's pages much faster in large writes.
    static constexpr size_t kArrayRunBytes = 512 * 1024;
    /// Writes of this size and more go to the inner stream directly, past
    /// the gather buffer.
    static constexpr size_t kDirectWriteBytes = 64 * 1024;
    /// Arrays of at most this many bytes go out with the bytes around them,
    /// through the gather buffer (GatherRoom).
    static constexpr size_t kGatheredArrayBytes = kGatherBytes / 2;

    /// Takes `inner`, which it owns from then on.
    explicit FbxOrderedStream(FbxFieldStream* inner);
    ~FbxOrderedStream() override;

    enum StartResult { kStarted, kOutOfMemory, kNoPosition };
    /// The gather buffer and the inner position.
    [[nodiscard]] StartResult Start();
    /// Writes out everything and gives the inner stream back, which this
    /// stream then neither uses nor owns.
    FbxFieldStream* Detach();

    bool Close() override;
    int Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    size_t Read(void* buffer, size_t size) override;
    char* ReadString(char* buffer, size_t size, bool stopAtWhiteSpace) override;
    size_t Write(const void* bytes, size_t size) override;
    bool Truncate(int64_t size) override;
    bool EndOfFile() override;
    int64_t GetSize() override;
    void NotifyClose(void** block, size_t size) override;

    /// Where the next byte goes, queued arrays counted at their raw length.
    int64_t Position() const { return mLiteralCount + mRawTotal; }
    /// The file position of `position`, writing out what is queued first
    /// when its place is not known yet.
    int64_t FilePosition(int64_t position);
    /// Writes `count` (at most 3) values at `at` once they are all known:
    /// at once when they are, else when the arrays they count are written.
    void Patch(int64_t at, const FbxStreamSpan* values, int count);
    /// Writes out everything queued; false once a write has failed.
    bool Drain();
    /// The column the last text value list written out ended at.
    int64_t ListColumn() const { return mListColumn; }

    enum QueueResult { kQueued, kNotQueued, kFailed };
    /// Queues an array (its header already written) to `workspace`'s
    /// workers, whose slots this stream alone uses. kNotQueued (nothing
    /// done) when the workers or the memory for the job are not there: the
    /// caller writes the array itself. A deflated array's bytes are the
    /// zlib stream of its values, a copied one's the values; its place in
    /// the stream runs from Position() before the call to that plus the raw
    /// length.
    QueueResult Queue(FbxArrayWorkspace& workspace, const FbxArrayJobSpec& spec);

    /// Room for the `size` bytes of an array (at most kGatheredArrayBytes)
    /// in the gather buffer, where they join the bytes before and after them
    /// in one write: the kernel takes a file in a few large writes much
    /// faster than in a pair of small ones for every array, and the record
    /// header in front of them is then patched in memory. Behind queued
    /// arrays, the bytes wait until those are written, or (fewer than
    /// kDirectWriteBytes) are not taken: Write stages them behind the queue.
    /// Null then, and when the output has failed.
    /// The caller puts the bytes there and calls Gathered; a failed write of
    /// them then ends the output, as one of literal bytes does.
    uint8_t* GatherRoom(size_t size);
    void Gathered(size_t size);

    /// While on, writes are array bytes: they go to the inner stream at
    /// once, after everything before them, and return what it took. A write
    /// the inner stream takes only in part then loses just those bytes.
    void SetWriteThrough(bool on) { mWriteThrough = on; }

    /// A write failed; and whether the first failure came while writing a
    /// deflated array's bytes. A failure outside array bytes ends the output
    /// (all later writes take nothing); one inside cuts that array short
    /// and the output goes on, so that the records stay well-formed.
    bool Failed() const { return mFailed || mLost; }
    bool FailedInArray() const { return mFailedInArray; }

private:
    struct Job {
        FbxArrayJobSpec mSpec;
        int64_t mLiteral;       // literal bytes before it
        int64_t mVirtualStart;  // its position
        int64_t mRaw;           // raw length, its size in positions
        int64_t mFirst;         // first piece
        int64_t mPieces;
        int64_t mQueued;
        int64_t mEmitted;
        uint32_t mAdler;
        int64_t mProduced;      // bytes written for it so far
        int64_t mColumn;
        bool mCut;              // a write of its bytes failed: the rest are dropped
    };
    struct Resolved {
        int64_t mVirtualEnd;
        int64_t mRawTotal;      // raw lengths up to and with this job
        int64_t mProducedTotal; // and the bytes written for them
    };
    struct PendingPatch {
        int64_t mAt;
        int64_t mNeed;  // the position up to which everything must be known
        FbxStreamSpan mValues[3];
        int mCount;
    };

    /// Writes out pieces in order: all that are done, or (`wait`) until the
    /// slot of piece `until` is free, or everything when `until` is -1.
    void Pump(bool wait, int64_t until);
    /// Writes a piece's bytes; a copied piece's are `copied` bytes from its
    /// input on, which may run on through the pieces after it.
    void EmitPiece(Job& job, FbxArrayPiece& piece, size_t copied);
    /// A text value list's piece, with its line breaks.
    void EmitListPiece(Job& job, const FbxArrayPiece& piece);
    /// Writes the joined bytes of `job` held in the run buffer.
    void WriteRun(Job& job);
    void FinishJob(Job& job);
    /// The bytes' way to the file: gathered, or written directly when large.
    void Emit(const void* bytes, size_t size);
    void FlushGather();
    void InnerWrite(const void* bytes, size_t size);
    void Fail();
    /// Literal bytes staged behind queued jobs, up to literal index `literal`.
    void EmitStaged(int64_t literal);
    bool Stage(const void* bytes, size_t size);
    bool Knows(int64_t position) const;
    /// The last array that ends at or before `position`, or null.
    const Resolved* LastResolvedBefore(int64_t position) const;
    int64_t Absolute(int64_t position) const;
    int64_t LiteralIndex(int64_t position) const;
    void ApplyPatch(const PendingPatch& patch);
    void ApplyKnownPatches();
    /// Drains, writes out the gather buffer and leaves the inner stream at the end.
    bool Settle();

    FbxArrayWorkspace* mWorkspace;
    uint8_t* mGather;
    size_t mGathered;
    int64_t mInnerEnd;  // file position of mGather[0]
    uint8_t* mRun;      // a deflated array's bytes on their way to one write
    size_t mRunUsed;
    uint8_t* mStage;
    size_t mStageCapacity;
    size_t mStageHead;      // offset of literal mStageLiteral
    size_t mStageUsed;      // bytes from the head
    int64_t mStageLiteral;
    int64_t mLiteralCount;
    int64_t mRawTotal;
    int64_t mNextSequence;
    Job* mJobs;  // a ring
    int64_t mJobCapacity;
    int64_t mJobHead;
    int64_t mJobCount;
    FbxArray<Resolved> mResolved;
    FbxArray<PendingPatch> mPatches;
    int mPatchHead;
    int64_t mListColumn;
    bool mFailed;
    bool mLost;
    bool mFailedInArray;
    bool mWriteThrough;
};

}  // namespace orvan
