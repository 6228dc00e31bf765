#pragma once

// The IFF stream and chunk layers, written once for both widths of the
// format: FlibWidth32 (8-byte headers, 32-bit sizes and positions) and
// FlibWidth64 (16-byte headers, 64-bit sizes and positions). flib_stream.h,
// flib_chunk.h and their FLIB8 twins give the two instantiations the
// library's names; this header holds what they share.

#include <cstdint>
#include <cstdio>

#include "components/iff/FLIB/flib_list.h"

namespace orvan {

class FlibCommandLine;
struct FlibWorker;

/// Library codes: the last-error value, and the results of the chunk layer.
/// 1, 31 and 32 are results and never stored as errors.
enum : int {
    kFlibEnd = 1,
    kFlibNegativeType = 3,
    kFlibGroupTooShort = 5,
    kFlibShortSequentialRead = 7,
    kFlibNothingRead = 8,
    kFlibShortRead = 9,
    kFlibNotSupported = 10,
    kFlibNotAFile = 11,
    kFlibNotAtTopLevel = 12,
    kFlibPastChunkEnd = 13,
    kFlibPropertyOutsideList = 14,
    kFlibNoTerminator = 15,
    kFlibBadSize = 16,
    kFlibGroupSizeMismatch = 19,
    kFlibBackwardSeek = 20,
    kFlibBadName = 21,
    kFlibBadMode = 24,
    kFlibNoGroup = 25,
    kFlibUnpatchedSize = 27,
    kFlibUnknownEnd = 28,
    kFlibChunkOpen = 29,
    kFlibIsGroup = 31,
    kFlibNotGroup = 32,
    kFlibNoMemory = 33,
    kFlibBadAlignment = 34,
    kFlibNoNote = 35,
    kFlibSystemError = 40,
};

/// Stream flags, kept in the root level's flags.
enum : uint32_t {
    kFlibReadFlag = 0x1,
    kFlibWriteFlag = 0x2,
    kFlibSequentialFlag = 0x10,
    kFlibMemoryFlag = 0x80,
    kFlibMappedFlag = 0x100,
    kFlibRawFlag = 0x400,
    kFlibStandardFlag = 0x800,
    kFlibUnlinkOnCloseFlag = 0x1000,
    kFlibDriverFlag = 0x2000,
    kFlibLastWriteFlag = 0x4000000,
    kFlibLastReadFlag = 0x8000000,
    /// The bits above: what a stream is, as opposed to its current chunk.
    kFlibStreamFlags = kFlibReadFlag | kFlibWriteFlag | kFlibSequentialFlag | kFlibMemoryFlag |
                       kFlibMappedFlag | kFlibRawFlag | kFlibStandardFlag | kFlibUnlinkOnCloseFlag |
                       kFlibDriverFlag | kFlibLastWriteFlag | kFlibLastReadFlag,
};

/// Flags of a level's current chunk: the group-table row's, and whether the
/// chunk is being written or its header was read.
enum : uint32_t {
    kFlibGroupRow = 0x10000,
    kFlibStructuralRow = 0x20000,
    kFlibTopLevelRow = 0x40000,
    kFlibHoldsPropertiesRow = 0x80000,
    kFlibInListOnlyRow = 0x100000,
    kFlibRowFlags = 0x1F0000,
    kFlibChunkWriting = 0x200000,
    kFlibChunkHeaderRead = 0x400000,
};

/// The deepest nesting a reader enters: a crafted file of deeper groups
/// fails with 16 instead of exhausting memory or the stack.
constexpr int kFlibMaxReadDepth = 1024;
/// Capacity of the write buffer of a stream opened for writing.
constexpr uint32_t kFlibWriteBufferSize = 0x500000;

/// The 32-bit form (FLIB).
struct FlibWidth32 {
    using Int = int32_t;
    using UInt = uint32_t;
    static constexpr Int kHeaderSize = 8;
    /// The terminator's size, the back-patched and the sequential sentinels,
    /// and the last negative size a reader accepts.
    static constexpr Int kSizeTerminator = INT32_MIN;
    static constexpr Int kSizeBackPatch = INT32_MIN + 1;
    static constexpr Int kSizeSequential = INT32_MIN + 2;
    static constexpr Int kSizeLastSentinel = INT32_MIN + 3;
    /// A chunk of sequential size is padded to a multiple of this, so that a
    /// reader finds its terminator in 4-byte steps.
    static constexpr Int kDeferredRound = 4;
    /// Room at the top level of a file.
    static constexpr Int kTopRoom = 0x7FFFFFF0;
    /// Whether a close forces the data of a written stream to disk.
    static constexpr bool kCommitOnClose = true;
};

/// The 64-bit form (FLIB8): 16-byte headers (tag, 4 zero bytes, 64-bit size).
struct FlibWidth64 {
    using Int = int64_t;
    using UInt = uint64_t;
    static constexpr Int kHeaderSize = 16;
    static constexpr Int kSizeTerminator = INT64_MIN;
    static constexpr Int kSizeBackPatch = INT64_MIN + 1;
    static constexpr Int kSizeSequential = INT64_MIN + 2;
    static constexpr Int kSizeLastSentinel = INT64_MIN + 3;
    static constexpr Int kDeferredRound = 8;
    static constexpr Int kTopRoom = 0x7FFFFFFFFFFFFFF0;
    static constexpr bool kCommitOnClose = false;
};

/// One open nesting level. The root level lives in the stream; each group
/// begun or entered pushes one, released when the group ends or is left.
template <class W>
struct FlibLevelT {
    using Int = typename W::Int;
    FlibLevelT* mNext;
    /// The enclosing level; null for the root.
    FlibLevelT* mPrevious;
    /// Row and chunk flags of the current chunk; the root's also hold the
    /// stream flags.
    uint32_t mFlags;
    /// Tag of the current chunk; 0 when none is open.
    uint32_t mTag;
    /// Declared size of the current chunk, or a sentinel.
    Int mSize;
    /// Type of the current group chunk (read side).
    uint32_t mType;
    /// Data bytes read or written in the current chunk so far.
    Int mCount;
    /// The stream position as this level sees it.
    Int mOffset;
    /// Alignment mask of the current chunk (1, 3 or 7).
    Int mMask;
    Int mDepth;
    /// Where the contents of the current group chunk end.
    Int mEnd;
    char* mBuffer;
};

/// An open IFF stream: a file, a standard stream, an inherited descriptor,
/// a region of memory or a file read whole into memory. The record belongs
/// to the library from the open to the close.
template <class W>
struct FlibStreamT {
    using Int = typename W::Int;
    FlibStreamT* mNext;
    FlibStreamT* mPrevious;
    /// The mode (1 read, 2 write) until the file is examined, then the low
    /// 32 bits of the file's identity number.
    uint32_t mIdentity;
    /// The name as opened (heap text).
    char* mName;
    /// The C library stream; null for memory regions and mapped files.
    std::FILE* mFile;
    /// End of the data: the initial size of the file or region, raised by
    /// writes; -16 for sequential streams.
    Int mEnd;
    /// Largest position reached; -16 for sequential streams.
    Int mSize;
    FlibLevelT<W>* mLevel;
    FlibLevelT<W> mRoot;
    /// Directory prefix where a file opened for reading was found ("" when
    /// the name was used as given); heap text or null.
    char* mFoundDirectory;
    /// The name after its form prefix (into mName).
    const char* mPath;
    char* mScratch;
    Int mScratchLength;
    FlibList mBlocks;
    FlibList mNotes;
    /// The file a temporary replacement is copied into at the close.
    std::FILE* mDestination;
    /// The child process whose pipe this stream serves (a
    /// platform::FbxProcess), waited for at the close; null when none.
    void* mChildProcess;
    /// The worker feeding the child from the stream's former source, or
    /// draining it into its former destination; joined at the close.
    FlibWorker* mWorker;
    char* mPushBack;
    int32_t mPushBackCount;
    uint32_t mExtraSize;
    char* mWriteBuffer;
    uint32_t mFill;
    uint32_t mBufferPosition;
    uint32_t mBufferCapacity;
    /// A memory region's (or mapped file's) bytes and how many of them may
    /// be written.
    char* mMemory;
    Int mCapacity;
    /// Bytes promised by the last reservation.
    Int mReserved;
    /// Opened through the plain-file entry: a reopen takes its name as a
    /// path too.
    bool mPlainName;
};

/// The library-wide settings and results FLIB and FLIB8 share.
struct FlibLibraryState {
    int mLastError;
    int mSystemError;
    /// Counts the system errors recorded, so that a call that recorded none
    /// can give the caller's errno back.
    uint32_t mSystemErrorSerial;
    /// Option 1: how sequential input opened "r+" is copied (0 never, 2
    /// reopened, else mapped).
    int mCopySequentialInput;
    /// Option 2: every file opened for reading is mapped.
    bool mMapForReading;
    /// Options 3 and 4: names ending ".Z" and input beginning 1F 9D pass
    /// through a filter program. Off: content never starts a program.
    bool mCompressFilter;
    bool mDecompressFilter;
    int mReadRetries;
};
extern FlibLibraryState gFlibState;

/// The last-error value (0 none); FlibSetError stores one.
int FlibGetError();
void FlibSetError(int code);
/// Stores the system error number and sets the last error to 40 (0 when the
/// number is 0).
void FlibSetSystemError(int number);
/// The system error number the library recorded last.
int FlibGetSystemError();
/// Sets option 1 to 4 of the library; other numbers are ignored.
void FlibSetOption(int option, int value);
/// How many times a read at the end of the data waits 1 ms for more;
/// negative counts become 0.
void FlibSetReadRetries(int count);
/// 1 for a mode beginning 'r', 2 for one beginning 'w', else 0 (null too).
int FlibModeOf(const char* mode);
/// Notes cannot be attached: always 10.
int FlibAddNote();
/// Whether an "fd:" descriptor, "stdin", "stdout", "stderr" or a plain file
/// name is a terminal; other forms answer 0.
int FlibIsTerminal(const char* name);

/// The stream and chunk layers of one width. Every function takes the
/// stream first; statuses are 0 or a library code, also kept as the last
/// error; pointers are null on failure.
template <class W>
class FlibCore {
public:
    using Int = typename W::Int;
    using UInt = typename W::UInt;
    using Stream = FlibStreamT<W>;
    using Level = FlibLevelT<W>;

    // ---- Opening and closing ----
    /// Opens `name` ("stdin", "stdout", "stderr", "fd:N", "mmap:path" or a
    /// file) with a mode beginning 'r' or 'w'. Other text before a ':' is
    /// part of the file name, except a bare word ("pipe", a driver name,
    /// "mem"), which gives 24 and starts nothing; so does a name beginning
    /// '|'. Null with the last error on failure; nothing is left behind.
    static Stream* Open(const char* name, const char* mode);
    /// As Open, with recordSize - sizeof(Stream) bytes reserved after the
    /// record for the caller.
    static Stream* OpenSized(const char* name, const char* mode, uint32_t recordSize);
    /// Takes the whole name as a file path: no form, command or address.
    static Stream* OpenFile(const char* name, const char* mode);
    /// A stream over `size` bytes at `address`, of which `capacity` may be
    /// written (negative size: -16, none known). Writes past the capacity
    /// fail with 13.
    static Stream* OpenMemory(void* address, Int size, Int capacity, const char* mode);
    /// Reopens `stream` on `name` (null: its own) and `mode`; null stream:
    /// Open. A failure closes and releases the stream.
    static Stream* Reopen(const char* name, const char* mode, Stream* stream);
    /// Ends open chunks of a written stream, flushes, closes and releases it:
    /// 0, or -1 when closing recorded an error (the code stays).
    static int Close(Stream* stream);
    /// Closes without ending open chunks and without forcing data to disk.
    static int CloseUnfinished(Stream* stream);

    // ---- Bytes ----
    /// Positioned reads and writes of raw bytes: the count done.
    static Int Read(Stream* stream, void* buffer, Int length);
    static Int Write(Stream* stream, const void* data, Int length);
    /// The same bounded by the current chunk, counting what was moved.
    static Int ReadChunkBytes(Stream* stream, void* buffer, Int length);
    static Int WriteChunkBytes(Stream* stream, const void* data, Int length);
    /// Chunk-aware seek (whence 0 start, 1 current, 2 end: size - offset).
    static int Seek(Stream* stream, Int offset, int whence);
    /// Positioning only, without chunk bookkeeping.
    static int SeekRaw(Stream* stream, Int offset, int whence);
    static Int Tell(Stream* stream);
    /// Bytes read again by the next reads: the length, or 0.
    static Int PushBack(Stream* stream, const void* data, Int length);
    /// The same within the current chunk (13 past what it has read).
    static Int PushBackChunkBytes(Stream* stream, const void* data, Int length);
    /// The next `length` bytes: in place for memory, else in the scratch
    /// buffer; null with 16 when fewer remain.
    static void* ReadPointer(Stream* stream, int32_t length);
    /// A scratch area of length + 8 bytes (memory: the current position).
    static void* Reserve(Stream* stream, int32_t length);
    /// Writes `length` bytes of the reservation (0: all reserved).
    static int Commit(Stream* stream, int32_t length);
    /// Memory only: inserts (delta > 0) or removes bytes at the position and
    /// mends the sizes of the open chunks; the address of the position.
    static void* Shift(Stream* stream, Int delta);
    static int FlushBuffer(Stream* stream);
    static int Flush(Stream* stream);
    static void SetUnlinkOnClose(Stream* stream, int flag);
    static int IsRaw(Stream* stream);
    /// Replaces the write buffer (0 removes it).
    static int SetWriteBuffer(Stream* stream, uint32_t capacity);
    /// Bytes in tracked blocks of the stream (null: of all open streams of
    /// this width); the overhead counts 16 bytes a block and the records.
    static Int MemoryUsage(Stream* stream, Int* overhead);
    /// 1 when the name can be opened for writing (it is created or emptied).
    static int CanCreate(const char* name);
    static int RemoveNote(Stream* stream, uint32_t value);
    static int FindNote(Stream* stream, uint32_t value);

    // ---- Chunks ----
    static int BeginChunk(Stream* stream, uint32_t tag, Int size);
    static int EndChunk(Stream* stream);
    static int WriteChunk(Stream* stream, uint32_t tag, Int size, const void* data);
    static int WriteChunkWithWord(Stream* stream, uint32_t tag, Int size, const void* data, uint32_t word);
    static int BeginGroup(Stream* stream, uint32_t groupTag, uint32_t type);
    static int EndGroup(Stream* stream);
    /// 0 plain chunk, 31 group (its type read), 1 no further chunk, or a code.
    static int ReadChunkHeader(Stream* stream, uint32_t* tag, Int* size);
    static int EndReadChunk(Stream* stream);
    static void* ReadChunk(Stream* stream, uint32_t* tag, Int* size);
    /// A copy from the allocation hooks, which the caller releases.
    static void* ReadChunkAlloc(Stream* stream, uint32_t* tag, Int* size);
    static void* ReadChunkData(Stream* stream, int32_t size);
    /// 0 entered, 32 not a group, 1 at the end, or a code.
    static int EnterGroup(Stream* stream, uint32_t* groupTag, uint32_t* type);
    static int LeaveGroup(Stream* stream);
    static int SkipGroup(Stream* stream);
    static void* BeginScratchChunk(Stream* stream, uint32_t tag, int32_t size);
    static int EndScratchChunk(Stream* stream, int32_t actualSize);
    static char* ReadLine(Stream* stream, char* buffer, int capacity);
    static int WriteString(Stream* stream, const char* text);

    /// Classifies `tag` and makes it the current chunk of the current level.
    static int SetChunk(Stream* stream, uint32_t tag, Int size);
    static int PushLevel(Stream* stream);
    static void PopLevel(Stream* stream);

    /// Runs `command` (split at blanks and tabs; see flib_support.h) through
    /// a pipe and reopens `stream` on it (null: a new stream), named by the
    /// command. Reading, the stream reads the child's output; writing, it
    /// writes the child's input. With `filter`, the child's other side is the
    /// stream's former data: its file itself, or a worker that feeds the
    /// child from memory or a sequential source, or drains it into memory or
    /// a destination file. Without, it is the process's own. The close waits
    /// for the child and the worker, so that the output is whole. Null on
    /// failure (21, 24, 40), with the given stream closed.
    static Stream* OpenPipe(const char* command, const char* mode, Stream* stream, bool filter);
    /// The same with the program and its arguments given one by one.
    static Stream* OpenPipeArgs(const char* const* arguments, const char* mode, Stream* stream, bool filter);

private:
    static Stream* sOpenStreams;

    static Int AddWrap(Int a, Int b);
    static Int AlignUp(Int value, Int mask);
    static uint32_t Flags(const Stream* stream);
    static bool InMemory(const Stream* stream);
    static bool Sequential(const Stream* stream);
    static int Fail(int code);
    static void PutSize(char* at, Int size);
    static Int GetSize(const char* at);
    static void PutHeader(char* at, uint32_t tag, Int size);
    static void ClearChunk(Level* level);
    static void RestoreLevel(Level* level, const Level& saved);
    static bool EnsureScratch(Stream* stream, Int size);

    static Stream* NewRecord(const char* mode, uint32_t extra);
    static void ReleaseRecord(Stream* stream);
    static int SetWriteBufferRaw(Stream* stream, uint32_t capacity);
    static void PopAllLevels(Stream* stream);
    static bool AttachMemory(Stream* stream, char* address, Int size, Int capacity, const char* mode);
    static bool OpenOnRecord(Stream* stream, const char* name, const char* mode, bool plainFile);
    static bool ReopenOnRecord(Stream* stream, const char* name, const char* mode, bool keepRegion);
    /// The pipe open; `own` tells that a failure closes the stream (the open
    /// steps release the record themselves).
    static Stream* StartPipe(FlibCommandLine& line, const char* mode, Stream* stream, bool filter, bool own);
    static bool PrepareFilter(Stream* stream, bool reading, int* childIn, int* childOut, FlibWorker** worker);
    static bool ProbeDescriptor(Stream* stream);
    static bool OpenPath(Stream* stream, const char* systemMode, const char* mode, bool mapped);
    static bool ReadWholeFile(Stream* stream, std::FILE* file);
    static bool ExamineFile(Stream* stream, const char* mode);
    static bool CopySequentialInput(Stream* stream);
    static int EndOpenChunks(Stream* stream);
    static int CloseFile(Stream* stream);
    static int CloseWith(Stream* stream, bool finish);

    static void Advance(Stream* stream, Int length, bool wrote);
    static int Reposition(Stream* stream);
    static Int ReadRaw(Stream* stream, void* buffer, Int length, bool* failed);
    static bool WriteDirect(Stream* stream, const char* data, uint64_t length);
    static int Target(Stream* stream, Int offset, int whence, Int* target);

    static int WriteHeader(Stream* stream, uint32_t tag, Int size);
    static int WriteZeros(Stream* stream, Int count);
    static int SkipTerminator(Stream* stream);
    static int FinishReadChunk(Stream* stream);
    static int FinishGroupChunk(Stream* stream, bool scanned);
};

}  // namespace orvan
