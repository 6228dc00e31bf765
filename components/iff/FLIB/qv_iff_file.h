#pragma once

// The object interface of IFF chunk files: qvIffFile, implemented over a
// FLIB stream by qvIffFile4 (32-bit sizes) and over a FLIB8 stream by
// qvIffFile8 (64-bit sizes). Every operation forwards to the stream or chunk
// layer and answers its result unchanged; the classes add a process-wide
// buffered mode that writes a whole group with exact sizes, and a walk that
// reports a file's structure.

#include <cstdint>

#include "core/qv_iff_tag.h"

namespace orvan {

class qvIffFile;

/// Called by the walk for form and property groups, or for catalogue and
/// list groups; a nonzero answer stops the walk with it.
using qvIffGroupCallback = int (*)(qvIffFile* file, uint32_t groupTag, uint32_t type);
/// Called by the walk for plain chunks and, with "GEND" and size 0, at the
/// end of every level; the 64-bit size comes as two words.
using qvIffChunkCallback = int (*)(qvIffFile* file, uint32_t tag, uint32_t sizeLow, uint32_t sizeHigh);

/// A receiver of the walk's reports in place of the callbacks. Its kind (1 to
/// 4) picks which of the four triples of operations is called; outside that
/// range none is, and the walk goes on as if each answered 0.
class qvIffFileHandler {
public:
    qvIffFileHandler() = default;
    virtual ~qvIffFileHandler() = default;

    virtual int OnListGroup1(qvIffFile*, uint32_t, uint32_t) { return 0; }
    virtual int OnFormGroup1(qvIffFile*, uint32_t, uint32_t) { return 0; }
    virtual int OnChunk1(qvIffFile*, uint32_t, uint32_t, uint32_t) { return 0; }
    virtual int OnListGroup2(qvIffFile*, uint32_t, uint32_t) { return 0; }
    virtual int OnFormGroup2(qvIffFile*, uint32_t, uint32_t) { return 0; }
    virtual int OnChunk2(qvIffFile*, uint32_t, uint32_t, uint32_t) { return 0; }
    virtual int OnListGroup3(qvIffFile*, uint32_t, uint32_t) { return 0; }
    virtual int OnFormGroup3(qvIffFile*, uint32_t, uint32_t) { return 0; }
    virtual int OnChunk3(qvIffFile*, uint32_t, uint32_t, uint32_t) { return 0; }
    virtual int OnListGroup4(qvIffFile*, uint32_t, uint32_t) { return 0; }
    virtual int OnFormGroup4(qvIffFile*, uint32_t, uint32_t) { return 0; }
    virtual int OnChunk4(qvIffFile*, uint32_t, uint32_t, uint32_t) { return 0; }

    int GetKind() const { return mKind; }
    /// A kind outside 1 to 4 is refused and the kind stays as it was.
    void SetKind(int kind) {
        if (kind >= 1 && kind <= 4) mKind = kind;
    }

    /// The operations of the current kind; 0 when the kind is outside 1 to 4.
    int ListGroup(qvIffFile* file, uint32_t groupTag, uint32_t type);
    int FormGroup(qvIffFile* file, uint32_t groupTag, uint32_t type);
    int Chunk(qvIffFile* file, uint32_t tag, uint32_t sizeLow, uint32_t sizeHigh);

private:
    int mKind = 0;
};

/// One chunk held back in buffered mode: its tag and the bytes written to
/// it. The records and the index of the innermost one are shared by every
/// file object of the process.
struct qvIffBuffer {
    static constexpr int32_t kInitialCapacity = 1024;
    /// Above this many buffered bytes a group is written with deferred sizes.
    static constexpr int32_t kLimit = 65536;

    qvIffTag mTag;
    char* mData = nullptr;
    int32_t mLength = 0;
    int32_t mCapacity = 0;

    /// Index of the innermost buffered chunk; -1 when none.
    static int fsIndex;
};

/// An IFF chunk file. A status is 0 or a library code (also kept as the
/// library's last error), a count a number of bytes, pointers null on
/// failure. Operations on a closed object answer the stream layer's refusal
/// (24) unless a closed value is given below. Lengths and sizes are 32-bit;
/// the 64-bit class widens them and reports the low 32 bits of its sizes.
class qvIffFile {
public:
    virtual ~qvIffFile() = default;

    /// Opens `name` as a plain file path (never a form, command or address);
    /// the hints are not used. A stream still open is closed first.
    virtual bool Open(const char* name, const char* mode, int hint1, int hint2) = 0;
    /// Opens again on `name` (null: the same name) with `mode`; a failure
    /// leaves the object closed.
    virtual bool Reopen(const char* name, const char* mode) = 0;
    virtual bool IsOpen() const = 0;
    /// The error indicator of the stream's file; false when closed or for a
    /// memory region or mapped file.
    virtual bool HasError() const = 0;
    /// -1 when already closed; else the close's result, and the object is
    /// closed in any case.
    virtual int Close() = 0;
    /// Closes without ending open chunks; -1 when already closed.
    virtual int CloseUnfinished() = 0;
    /// Flushes the write buffer and answers the last system error number.
    virtual int FlushBuffer() = 0;
    virtual int Seek(int32_t offset, int whence) = 0;
    virtual int64_t Tell() = 0;
    /// The end of the data (low 32 bits); 0 when closed.
    virtual int32_t GetEnd() const = 0;
    /// Ignored for sequential, memory and raw streams.
    virtual void SetUnlinkOnClose(int flag) = 0;
    virtual bool IsRaw() = 0;
    virtual int32_t Read(void* buffer, int32_t length) = 0;
    virtual int32_t ReadChunkBytes(void* buffer, int32_t length) = 0;
    virtual void* ReadPointer(int32_t length) = 0;
    virtual int32_t PushBack(const void* data, int32_t length) = 0;
    virtual int32_t PushBackChunkBytes(const void* data, int32_t length) = 0;
    virtual int32_t Write(const void* data, int32_t length) = 0;
    /// In buffered mode the bytes go to the innermost buffered chunk.
    virtual int32_t WriteChunkBytes(const void* data, int32_t length) = 0;
    virtual void* Reserve(int32_t length) = 0;
    virtual int Commit(int32_t length) = 0;
    virtual void* Shift(int32_t delta) = 0;
    /// 0 plain chunk, 31 group, 1 no further chunk at this level, or a code.
    virtual int ReadChunkHeader(uint32_t* tagOut, int32_t* sizeOut) = 0;
    virtual int EndReadChunk() = 0;
    virtual void* ReadChunkData(int32_t size) = 0;
    /// A chunk whose size is filled in when it ends.
    virtual int BeginChunk(uint32_t tag) = 0;
    virtual int BeginChunk(uint32_t tag, int32_t size) = 0;
    virtual int EndChunk() = 0;
    virtual void* ReadChunk(uint32_t* tagOut, int32_t* sizeOut) = 0;
    /// A copy from the allocation hooks, released by the caller (FbxFree).
    virtual void* ReadChunkAlloc(uint32_t* tagOut, int32_t* sizeOut) = 0;
    virtual int WriteChunk(uint32_t tag, int32_t size, const void* data) = 0;
    /// ReadChunk, with the chunk's first 4 bytes as they lie in `wordOut`:
    /// the address after them and the size less 4; null for a chunk shorter
    /// than 4 bytes.
    virtual void* ReadChunkWithWord(uint32_t* tagOut, int32_t* sizeOut, uint32_t* wordOut) = 0;
    /// The same over ReadChunkAlloc: the block begins 4 bytes before the
    /// answer, and the caller releases it from there.
    virtual void* ReadChunkWithWordAlloc(uint32_t* tagOut, int32_t* sizeOut, uint32_t* wordOut) = 0;
    /// One chunk of size + 4 bytes: `word` as it lies in memory, then `size`
    /// bytes of `data`.
    virtual int WriteChunkWithWord(uint32_t tag, int32_t size, const void* data, uint32_t word) = 0;
    virtual void* BeginScratchChunk(uint32_t tag, int32_t size) = 0;
    virtual int EndScratchChunk(int32_t size) = 0;
    /// 0 entered, 32 not a group, 1 at the end, or a code.
    virtual int EnterGroup(uint32_t* groupTagOut, uint32_t* typeOut) = 0;
    virtual int LeaveGroup() = 0;
    /// In buffered mode the group is kept in memory until EndGroup.
    virtual int BeginGroup(uint32_t groupTag, uint32_t type) = 0;
    virtual int EndGroup() = 0;
    virtual int SkipGroup() = 0;
    virtual char* ReadLine(char* buffer, int capacity) = 0;
    /// `length` + 1 bytes of `text` (its terminator included) in buffered
    /// mode, else the text with its terminator.
    virtual int WriteText(const char* text, int32_t length) = 0;
    virtual int WriteString(const char* text) = 0;
    virtual int64_t MemoryUsage(int64_t* overheadOut) = 0;
    /// 1 the catalogue tag, 2 the list tag, any other kind the form tag.
    virtual uint32_t GroupTag(int kind) const = 0;
    /// A value for the object's user; the library never reads it.
    virtual void SetUserValue(int32_t value) = 0;
    virtual int32_t GetUserValue() const = 0;
    /// Reports the chunks and groups from the current position down, to the
    /// handler when one is set, else to the callbacks. 1 when the level was
    /// walked to its end; else what stopped the walk, stored as the last
    /// error unless it is 47 (a quiet stop).
    virtual int Walk() = 0;
    /// Buffered mode only (-1 otherwise, or without a buffered chunk).
    virtual int32_t BufferWrite(const void* data, int32_t length) = 0;
    virtual int FlushBufferedChunk(int index, bool open) = 0;
    virtual int FlushBufferedGroup(bool overflow) = 0;

    /// Switches the process-wide buffered mode; one file object at a time, on
    /// one thread, may use it.
    static void SetBuffered(bool on);
    static bool IsBuffered();

    qvIffGroupCallback mFormCallback = nullptr;
    qvIffGroupCallback mListCallback = nullptr;
    qvIffChunkCallback mChunkCallback = nullptr;
    /// Used instead of the three callbacks when set; not owned.
    qvIffFileHandler* mHandler = nullptr;

protected:
    qvIffFile() = default;
    qvIffFile(const qvIffFile&) = delete;
    qvIffFile& operator=(const qvIffFile&) = delete;
};

/// The walk's quiet stop: a callback answering it ends the walk without an
/// error being recorded.
constexpr int kQvIffWalkStop = 47;

}  // namespace orvan
