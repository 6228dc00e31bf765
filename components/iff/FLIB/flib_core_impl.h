/*
 * Reads and writes nested IFF chunks over a C file, a memory region or a pipe to a child process,
 * with one body of code for two integer widths given by W. A stream keeps a chain of levels from
 * mRoot to mLevel; each level holds the chunk open at its depth, and the innermost mOffset is the
 * stream's position. Writers go through BeginChunk, WriteChunkBytes and EndChunk, readers through
 * ReadChunkHeader, ReadChunkBytes and FinishReadChunk, while groups push a level on entry and pop
 * it on leaving. These calls rest on ReadRaw, Write and the seeks, which hide the write buffer,
 * the push-back bytes and the kind of storage. Failures are recorded in the shared gFlibState as
 * well as shown in the return value.
 */
#pragma once

// The definitions of FlibCore, included only by the two files that
// instantiate it (flib_stream.cpp for FLIB, flib8_stream.cpp for FLIB8).

#include <errno.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "components/iff/FLIB/flib_core.h"
#include "components/iff/FLIB/flib_support.h"
#include "core/alloc.h"
#include "core/fbx_string.h"
#include "core/platform/posix_file.h"
#include "core/platform/posix_process.h"
#include "core/platform/posix_stream.h"
#include "core/platform/posix_sync.h"
#include "core/qv_iff_tag.h"

namespace orvan {
namespace flib_detail {

/// One row of the group table: the tag, its alignment mask and its flags.
struct GroupRow {
    uint32_t mTag;
    // The alignment minus one, as AlignUp takes it: 3 stands for 4-byte alignment.
    uint32_t mMask;
    uint32_t mFlags;
};

// BeginChunk, BeginScratchChunk and ReadChunkHeader accept a chunk outside any group only when its
// row has kFlibTopLevelRow.
constexpr uint32_t kFormFlags = kFlibGroupRow | kFlibStructuralRow | kFlibTopLevelRow;
constexpr uint32_t kListFlags = kFormFlags | kFlibHoldsPropertiesRow;
// Without kFlibTopLevelRow a property is refused at the root; kFlibInListOnlyRow also demands that
// the enclosing group has kFlibHoldsPropertiesRow, which the list rows alone carry.
constexpr uint32_t kPropertyFlags = kFlibGroupRow | kFlibStructuralRow | kFlibInListOnlyRow;

/// Forms, catalogues, lists and properties in rows of three (4-, 2- and
/// 8-byte alignment), then the structural tags.
inline constexpr GroupRow kGroupRows[15] = {
    {kQvTagFOR4, 3, kFormFlags},
    {qvIffTag('F', 'O', 'R', 'M'), 1, kFormFlags},
    {kQvTagFOR8, 7, kFormFlags},
    {kQvTagCAT4, 3, kFormFlags},
    {qvIffTag('C', 'A', 'T', ' '), 1, kFormFlags},
    {kQvTagCAT8, 7, kFormFlags},
    {kQvTagLIS4, 3, kListFlags},
    {qvIffTag('L', 'I', 'S', 'T'), 1, kListFlags},
    {kQvTagLIS8, 7, kListFlags},
    {kQvTagPRO4, 3, kPropertyFlags},
    {qvIffTag('P', 'R', 'O', 'P'), 1, kPropertyFlags},
    {kQvTagPRO8, 7, kPropertyFlags},
    {kQvTagGEND, 3, kFlibStructuralRow},
    {kQvTagPATH, 3, kFlibStructuralRow},
    {kQvTagINCL, 3, 0},
};

// Stores the highest byte first whatever the host's byte order: 0x01020304 becomes the bytes 01 02
// 03 04.
inline void PutWord(char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (24 - 8 * i));
}
// The cast to unsigned char matters where char is signed: a byte of 0x80 would otherwise be
// extended with ones and spoil the bytes already gathered.
inline uint32_t GetWord(const char* at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(at[i]);
    return value;
}

/// Gives the caller its errno back when the call records no system error.
class SystemErrorKeeper {
public:
    // Keepers may nest. An inner one puts back the errno of its own entry, and the outer one
    // decides again from the serial it took itself.
    SystemErrorKeeper() : mSaved(errno), mSerial(gFlibState.mSystemErrorSerial) {}
    ~SystemErrorKeeper() {
        // The serial is compared rather than errno, because library calls that succeed may still
        // change errno.
        if (mSerial == gFlibState.mSystemErrorSerial) errno = mSaved;
    }
    // A copy would restore errno a second time, at the end of some other scope.
    SystemErrorKeeper(const SystemErrorKeeper&) = delete;
    SystemErrorKeeper& operator=(const SystemErrorKeeper&) = delete;

private:
    int mSaved;
    uint32_t mSerial;
};

/// The mode text the C library is given: "r", "r+", "w" or "w+" in binary,
/// whatever else the caller's text holds, so that no system sees a mode it
/// would refuse or misread.
inline void SystemMode(const char* mode, char out[4]) {
    // The mode must not be empty, since the search for '+' starts at its second character. The
    // longest result, such as "r+b" from "rb+", fills all four bytes of out, and its second
    // character is '+' exactly when the caller asked for update, which the descriptor case of
    // OpenOnRecord tests.
    out[0] = mode[0];
    size_t n = 1;
    if (std::strchr(mode + 1, '+')) out[n++] = '+';
    out[n++] = 'b';
    out[n] = '\0';
}

/// A bare word before ':' ("pipe", "mem", a driver's name): letters,
/// digits and "_-+@". Any other text before the ':' is part of a file name.
inline bool IsFormWord(const char* text, size_t length) {
    // An empty word is no form, so a name that begins with ':' stays a file name.
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '-' || c == '+' || c == '@';
        if (!word) return false;
    }
    return true;
}

/// A descriptor number in decimal; -1 when the text is not one.
inline int DescriptorOf(const char* text) {
    // Signs, spaces and empty text are all refused: "3" gives 3, while "+3" and "3 " give -1.
    if (!*text) return -1;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
        if (value > INT_MAX) return -1;
    }
    return static_cast<int>(value);
}

// A short transfer can leave errno at 0, and EIO then stands in so that a real error number is
// recorded. The result is nonzero, which lets callers return it or turn it into false with "== 0".
inline int RecordSystemError() {
    FlibSetSystemError(errno ? errno : EIO);
    return kFlibSystemError;
}

}  // namespace flib_detail

// Head of the list of open streams, linked through mNext and mPrevious. Each width has a list of
// its own. NewRecord adds at the front, ReleaseRecord takes out, and MemoryUsage walks it.
template <class W>
FlibStreamT<W>* FlibCore<W>::sOpenStreams = nullptr;

// ---------------------------------------------------------------------------
// Small helpers.

template <class W>
typename W::Int FlibCore<W>::AddWrap(Int a, Int b) {
    // The sum is formed in the unsigned type, where overflow wraps; in the signed type it would be
    // undefined. Negative marker sizes rely on this in PushLevel and ReadChunkHeader.
    return static_cast<Int>(static_cast<UInt>(a) + static_cast<UInt>(b));
}

// The mask is the alignment minus one: with mask 3, 5 becomes (5 + 3) & ~3 = 8, and 8 stays 8. The
// formula holds only for alignments that are powers of two.
template <class W>
typename W::Int FlibCore<W>::AlignUp(Int value, Int mask) {
    return static_cast<Int>((static_cast<UInt>(value) + static_cast<UInt>(mask)) & ~static_cast<UInt>(mask));
}

// The stream's flags are read from the root, whichever level is current; the copies that PushLevel
// gives inner levels are not consulted here.
template <class W>
uint32_t FlibCore<W>::Flags(const Stream* stream) {
    return stream->mRoot.mFlags;
}

// True both for a region owned by the caller (kFlibMemoryFlag) and for a file held in the stream's
// own block (kFlibMappedFlag). Access is the same for both; CloseFile frees the block of the
// second kind alone.
template <class W>
bool FlibCore<W>::InMemory(const Stream* stream) {
    return (stream->mRoot.mFlags & (kFlibMemoryFlag | kFlibMappedFlag)) != 0;
}

// A sequential stream cannot be repositioned: going back is done with push-back bytes, going
// forward by reading, and its end stays unknown at -16.
template <class W>
bool FlibCore<W>::Sequential(const Stream* stream) {
    return (stream->mRoot.mFlags & kFlibSequentialFlag) != 0;
}

// Returning the code lets a caller record and leave in one statement, as in "return Fail(code),
// nullptr".
template <class W>
int FlibCore<W>::Fail(int code) {
    FlibSetError(code);
    return code;
}

// Highest byte first, over the whole width: a 4-byte size of 258 is stored as 00 00 01 02.
template <class W>
void FlibCore<W>::PutSize(char* at, Int size) {
    const UInt value = static_cast<UInt>(size);
    for (size_t i = 0; i < sizeof(Int); ++i) at[i] = static_cast<char>(value >> (8 * (sizeof(Int) - 1 - i)));
}

// A stored size with its top bit set comes back negative, which is how the marker sizes are
// recognised.
template <class W>
typename W::Int FlibCore<W>::GetSize(const char* at) {
    UInt value = 0;
    for (size_t i = 0; i < sizeof(Int); ++i) value = value << 8 | static_cast<unsigned char>(at[i]);
    return static_cast<Int>(value);
}

// The tag takes the first four bytes and the size the last sizeof(Int). In a 16-byte header with
// an 8-byte size that leaves bytes 4 to 7 between them, which the memset makes zero.
template <class W>
void FlibCore<W>::PutHeader(char* at, uint32_t tag, Int size) {
    std::memset(at, 0, W::kHeaderSize);
    flib_detail::PutWord(at, tag);
    PutSize(at + W::kHeaderSize - sizeof(Int), size);
}

// A tag of 0 means that no chunk is open at the level. The position, the alignment mask, the type
// and the stream flags stay; FinishGroupChunk clears the type itself.
template <class W>
void FlibCore<W>::ClearChunk(Level* level) {
    level->mTag = 0;
    level->mSize = 0;
    level->mCount = 0;
    level->mFlags &= ~(kFlibRowFlags | kFlibChunkWriting | kFlibChunkHeaderRead);
}

template <class W>
void FlibCore<W>::RestoreLevel(Level* level, const Level& saved) {
    // The stream flags may have moved on (last operation); the rest of the
    // level goes back to what it was before the failed step.
    const uint32_t streamFlags = level->mFlags & kFlibStreamFlags;
    *level = saved;
    level->mFlags = (saved.mFlags & ~kFlibStreamFlags) | streamFlags;
}

// Makes mScratch hold at least size bytes. The same block serves ReadPointer, ReadChunkData and
// Reserve, so an address obtained from one of them outside memory streams is good only until the
// next of these calls.
template <class W>
bool FlibCore<W>::EnsureScratch(Stream* stream, Int size) {
    if (size < 0 || static_cast<uint64_t>(size) > 0x7FFFFFF0u) {
        Fail(kFlibBadSize);
        return false;
    }
    // A request for nothing still gets a block of one byte, so that callers have an address to
    // return for an empty chunk.
    const uint32_t want = size > 0 ? static_cast<uint32_t>(size) : 1;
    void* block = FlibBlockEnsure(&stream->mBlocks, stream->mScratch, want);
    if (!block) return false;
    stream->mScratch = static_cast<char*>(block);
    stream->mScratchLength = static_cast<Int>(FlibBlockSize(block));
    return true;
}

// ---------------------------------------------------------------------------
// Records.

template <class W>
FlibStreamT<W>* FlibCore<W>::NewRecord(const char* mode, uint32_t extra) {
    static_assert(std::is_trivial<Stream>::value, "a zeroed record is a valid stream");
    // FlibModeOf gives 0 for a bad mode, 1 for reading and 2 for writing; the rest of the code
    // relies on these values. The extra bytes follow the record in the same zeroed allocation.
    const int kind = FlibModeOf(mode);
    if (!kind) {
        Fail(kFlibBadMode);
        return nullptr;
    }
    Stream* stream = static_cast<Stream*>(FbxCalloc(1, sizeof(Stream) + extra));
    if (!stream) {
        Fail(kFlibNoMemory);
        return nullptr;
    }
    // A placeholder until ExamineFile puts the file's own identity here; memory streams keep the
    // mode's number.
    stream->mIdentity = static_cast<uint32_t>(kind);
    stream->mExtraSize = extra;
    // The level pointer aims into the record itself, so a stream must not be copied or moved to
    // another address.
    stream->mLevel = &stream->mRoot;
    // Chunks are padded to an even length unless their tag or an enclosing group asks for more.
    stream->mRoot.mMask = 1;
    // This comes before the record is linked into the list, so a failure needs no more than a
    // plain free.
    if (kind == 2 && SetWriteBufferRaw(stream, kFlibWriteBufferSize) != 0) {
        FbxFree(stream);
        return nullptr;
    }
    stream->mNext = sOpenStreams;
    if (sOpenStreams) sOpenStreams->mPrevious = stream;
    sOpenStreams = stream;
    return stream;
}

// Releases memory and takes the stream off the list. It closes no file and waits for no child or
// worker: CloseWith runs CloseFile first for those.
template <class W>
void FlibCore<W>::ReleaseRecord(Stream* stream) {
    // The inner levels must go while the record still exists, because their chain ends at mRoot
    // inside it.
    PopAllLevels(stream);
    FbxFree(stream->mWriteBuffer);
    if (stream->mPrevious)
        stream->mPrevious->mNext = stream->mNext;
    else if (sOpenStreams == stream)
        sOpenStreams = stream->mNext;
    if (stream->mNext) stream->mNext->mPrevious = stream->mPrevious;
    FlibListReleaseNodes(&stream->mNotes);
    // The scratch area, the push-back bytes and a file read whole are all blocks of this list, so
    // none of them is freed on its own here.
    FlibBlockFreeAll(&stream->mBlocks);
    FbxFree(stream->mName);
    FbxFree(stream->mFoundDirectory);
    FbxFree(stream);
}

// Throws away whatever the old buffer still holds, so callers that have pending output must run
// FlushBuffer first. A capacity of 0 leaves the stream without a buffer, and Write then goes
// straight to the file.
template <class W>
int FlibCore<W>::SetWriteBufferRaw(Stream* stream, uint32_t capacity) {
    FbxFree(stream->mWriteBuffer);
    stream->mWriteBuffer = nullptr;
    stream->mBufferCapacity = 0;
    stream->mFill = 0;
    stream->mBufferPosition = 0;
    if (capacity == 0) return 0;
    stream->mWriteBuffer = static_cast<char*>(FbxMalloc(static_cast<size_t>(capacity) + 256));
    if (!stream->mWriteBuffer) return Fail(kFlibNoMemory);
    stream->mBufferCapacity = capacity;
    return 0;
}

template <class W>
void FlibCore<W>::PopAllLevels(Stream* stream) {
    while (stream->mLevel != &stream->mRoot) PopLevel(stream);
    // The root cannot be popped, so its chunk is forgotten by hand. Its mOffset is left alone:
    // each PopLevel has carried the inner position outwards, and it is now the stream's position.
    stream->mRoot.mTag = 0;
    stream->mRoot.mSize = 0;
    stream->mRoot.mType = 0;
}

// ---------------------------------------------------------------------------
// Opening.

template <class W>
FlibStreamT<W>* FlibCore<W>::Open(const char* name, const char* mode) {
    // Passing the exact record size means that no extra bytes follow the record.
    return OpenSized(name, mode, static_cast<uint32_t>(sizeof(Stream)));
}

// A recordSize larger than Stream gives the caller zeroed space behind the record for data of its
// own; a smaller one is treated as the size of Stream.
template <class W>
FlibStreamT<W>* FlibCore<W>::OpenSized(const char* name, const char* mode, uint32_t recordSize) {
    flib_detail::SystemErrorKeeper keeper;
    const uint32_t extra =
        recordSize > sizeof(Stream) ? recordSize - static_cast<uint32_t>(sizeof(Stream)) : 0;
    Stream* stream = NewRecord(mode, extra);
    if (!stream) return nullptr;
    // OpenOnRecord may fail after it has stored a name or taken blocks; the release covers these,
    // and the caller gets only the null.
    if (!OpenOnRecord(stream, name, mode, false)) {
        ReleaseRecord(stream);
        return nullptr;
    }
    return stream;
}

// The whole name is a path here, so "fd:3" or "stdin" names a file of that name instead of a
// descriptor or a standard stream.
template <class W>
FlibStreamT<W>* FlibCore<W>::OpenFile(const char* name, const char* mode) {
    flib_detail::SystemErrorKeeper keeper;
    Stream* stream = NewRecord(mode, 0);
    if (!stream) return nullptr;
    if (!OpenOnRecord(stream, name, mode, true)) {
        ReleaseRecord(stream);
        return nullptr;
    }
    return stream;
}

// The region stays the caller's: it must outlive the stream, and closing does not free it. A
// negative size means that the end is not known, while capacity bounds what may be written.
template <class W>
FlibStreamT<W>* FlibCore<W>::OpenMemory(void* address, Int size, Int capacity, const char* mode) {
    if (!address) {
        Fail(kFlibBadName);
        return nullptr;
    }
    Stream* stream = NewRecord(mode, 0);
    if (!stream) return nullptr;
    // Memory takes the bytes where they are: no write buffer.
    SetWriteBufferRaw(stream, 0);
    if (!AttachMemory(stream, static_cast<char*>(address), size, capacity, mode)) {
        ReleaseRecord(stream);
        return nullptr;
    }
    return stream;
}

// Gives the record a readable name made of the address and size, then points it at the region. The
// flags are assigned outright, so anything to be kept across this call must be put back
// afterwards, as ReopenOnRecord does.
template <class W>
bool FlibCore<W>::AttachMemory(Stream* stream, char* address, Int size, Int capacity, const char* mode) {
    char name[64];
    const long long shownSize = size < 0 ? -16 : static_cast<long long>(size);
    std::snprintf(name, sizeof(name), "mem:%llu,%lld",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)), shownSize);
    FbxFree(stream->mName);
    stream->mName = FbxStrDup(name);
    if (!stream->mName) {
        Fail(kFlibNoMemory);
        return false;
    }
    // Steps over "mem:" to the address part.
    stream->mPath = stream->mName + 4;
    stream->mMemory = address;
    // With the end at -16 ReadRaw finds nothing available, until a write through Advance raises
    // mEnd to the position reached.
    stream->mEnd = size < 0 ? -16 : size;
    stream->mSize = stream->mEnd;
    stream->mCapacity = capacity < 0 ? 0 : capacity;
    stream->mIdentity = static_cast<uint32_t>(FlibModeOf(mode));
    stream->mRoot.mFlags = (FlibModeOf(mode) == 1 ? kFlibReadFlag : kFlibWriteFlag) | kFlibMemoryFlag |
                           kFlibLastReadFlag | kFlibLastWriteFlag;
    return true;
}

// Opens on a record that has no file yet. The steps build on each other: the name is sorted into a
// form and stored, the file is opened and examined, and only then can the copying, filtering and
// temporary-file steps ask whether it is sequential. On false the caller still has to release the
// record.
template <class W>
bool FlibCore<W>::OpenOnRecord(Stream* stream, const char* name, const char* mode, bool plainFile) {
    if (!name || !*name) {
        Fail(kFlibBadName);
        return false;
    }
    const bool reading = FlibModeOf(mode) == 1;
    stream->mPlainName = plainFile;
    stream->mRoot.mFlags = reading ? kFlibReadFlag : kFlibWriteFlag;

    enum class Form { kFile, kDescriptor, kMapped, kStandard };
    Form form = Form::kFile;
    size_t prefix = 0;
    if (!plainFile) {
        const char* colon = std::strchr(name, ':');
        // Commands, drivers and addresses are never taken from a name: a
        // scene's file name must not run a program or reach into memory.
        if (name[0] == '|') return Fail(kFlibBadMode), false;
        // A colon in second place is taken for a drive letter, so "c:model" stays a path.
        if (colon && name[1] != ':') {
            const size_t length = static_cast<size_t>(colon - name);
            if (length == 2 && std::strncmp(name, "fd", 2) == 0) {
                form = Form::kDescriptor;
                // Length of "fd:", so that mPath begins at the number.
                prefix = 3;
            } else if (length == 4 && std::strncmp(name, "mmap", 4) == 0) {
                form = Form::kMapped;
                prefix = 5;
            } else if (flib_detail::IsFormWord(name, length)) {
                // "pipe:ls" ends here because "pipe" is a bare word, while "./a:b" goes on as a
                // file name because of its '.' and '/'.
                return Fail(kFlibBadMode), false;
            }
        } else if (!colon && (!std::strcmp(name, "stdin") || !std::strcmp(name, "stdout") ||
                              !std::strcmp(name, "stderr"))) {
            form = Form::kStandard;
        }
    }
    // Only names that turned out to be files are switched by the option; descriptors and standard
    // streams keep their form.
    if (form == Form::kFile && reading && gFlibState.mMapForReading) form = Form::kMapped;
    // The name as opened: a file mapped through option 2 reads "mmap:" first,
    // unless it came through the plain-file entry, whose names are paths.
    const bool rewrite = form == Form::kMapped && prefix == 0 && !plainFile;
    const size_t nameLength = std::strlen(name);
    // The new name is complete before the old one is freed, so running out of memory leaves the
    // record with its former name.
    char* stored = static_cast<char*>(FbxMalloc(nameLength + (rewrite ? 5 : 0) + 1));
    if (!stored) return Fail(kFlibNoMemory), false;
    if (rewrite) std::memcpy(stored, "mmap:", 5);
    std::memcpy(stored + (rewrite ? 5 : 0), name, nameLength + 1);
    FbxFree(stream->mName);
    stream->mName = stored;
    if (rewrite) prefix = 5;
    // mPath points into mName and owns nothing. With "a.iff" rewritten to "mmap:a.iff" the prefix
    // is 5, and mPath is "a.iff" again.
    stream->mPath = stored + prefix;
    // Mapping needs the plain read mode; any other mode opens the path.
    if (form == Form::kMapped && std::strcmp(mode, "r") != 0) form = Form::kFile;

    char systemMode[4];
    flib_detail::SystemMode(mode, systemMode);
    switch (form) {
        case Form::kStandard:
            stream->mFile = !std::strcmp(name, "stdin")    ? stdin
                            : !std::strcmp(name, "stdout") ? stdout
                                                           : stderr;
            // Tells CloseFile and the failure paths that the stream belongs to the process and
            // must not be closed.
            stream->mRoot.mFlags |= kFlibStandardFlag;
            break;
        case Form::kDescriptor: {
            const int descriptor = flib_detail::DescriptorOf(stream->mPath);
            if (descriptor < 0) {
                FlibSetSystemError(EBADF);
                return false;
            }
            stream->mFile = platform::StreamFromDescriptor(descriptor, systemMode);
            if (!stream->mFile && errno == EINVAL && systemMode[1] == '+') {
                // A pipe end goes one way only: its stream cannot be for update.
                const char oneWay[3] = {systemMode[0], 'b', '\0'};
                stream->mFile = platform::StreamFromDescriptor(descriptor, oneWay);
            }
            if (!stream->mFile) {
                flib_detail::RecordSystemError();
                return false;
            }
            if (reading && !ProbeDescriptor(stream)) return false;
            break;
        }
        case Form::kMapped:
        case Form::kFile:
            if (!OpenPath(stream, systemMode, mode, form == Form::kMapped)) return false;
            break;
    }
    // ReadWholeFile has already set the size and flags of a mapped stream, and it has no FILE left
    // to examine.
    if (!(Flags(stream) & kFlibMappedFlag) && !ExamineFile(stream, mode)) return false;
    // With both flags set, the first read and the first write on a seekable file each reposition
    // it to mOffset, so it does not matter where the file stood when it was handed over.
    stream->mRoot.mFlags |= kFlibLastReadFlag | kFlibLastWriteFlag;

    // Sequential input opened for update is copied to a seekable temporary.
    if (Sequential(stream) && mode[0] == 'r' && mode[1] == '+' && gFlibState.mCopySequentialInput != 0 &&
        !CopySequentialInput(stream))
        return false;
    // The first two bytes are looked at and then given back, so the caller's first read still
    // starts at position 0.
    if (reading && gFlibState.mDecompressFilter) {
        char magic[2];
        bool failed = false;
        const Int got = ReadRaw(stream, magic, 2, &failed);
        if (got <= 0) {
            // Closed here: the record alone is released by the caller.
            CloseFile(stream);
            FlibSetSystemError(form == Form::kDescriptor ? 2 : 32);
            return false;
        }
        // The count matters: a file of a single byte gives back just that one.
        PushBack(stream, magic, got);
        if (got == 2 && static_cast<unsigned char>(magic[0]) == 0x1F &&
            static_cast<unsigned char>(magic[1]) == 0x9D) {
            FlibCommandLine line;
            // The last argument leaves the record alone on failure, because the function that
            // called this open releases it. Inside StartPipe the decompress option is switched
            // off, so the reopening does not reach this test again.
            if (line.Parse("zcat") != 0 || !StartPipe(line, mode, stream, true, false)) return false;
        }
    }
    // The reopening inside StartPipe uses the name "fd:N", which has no such extension, so the
    // filter is started once.
    if (!reading && gFlibState.mCompressFilter && !Sequential(stream) && FlibHasExtension(name, "Z")) {
        FlibCommandLine line;
        if (line.Parse("compress") != 0 || !StartPipe(line, mode, stream, true, false)) return false;
    }
    // A sequential output opened for update is written to a temporary file
    // that takes back-patched sizes, and copied to its destination at the close.
    if (Sequential(stream) && mode[0] == 'w' && mode[1] == '+') {
        std::FILE* temporary = platform::TempFileAnonymous(FlibTempDirectory(), "floc");
        if (!temporary) {
            flib_detail::RecordSystemError();
            return false;
        }
        // CloseFile finds the real destination here, and its being set is what makes the copy
        // happen.
        stream->mDestination = stream->mFile;
        stream->mFile = temporary;
        // The temporary file can seek, so sizes are now patched in place and no terminators are
        // written. Its end starts at 0 instead of the unknown -16.
        stream->mRoot.mFlags &= ~kFlibSequentialFlag;
        stream->mEnd = 0;
        stream->mSize = 0;
    }
    return true;
}

template <class W>
bool FlibCore<W>::ProbeDescriptor(Stream* stream) {
    // An inherited descriptor that holds nothing to read is refused now,
    // not at the first chunk.
    int c;
    // Clearing the error before trying again is needed, since the FILE would otherwise keep
    // reporting it. On a pipe this waits until a byte arrives or the other side closes.
    do {
        errno = 0;
        c = std::fgetc(stream->mFile);
        if (c == EOF && errno == EINTR) std::clearerr(stream->mFile);
    } while (c == EOF && errno == EINTR);
    // An empty input and a read error end alike. The file is closed here and mFile cleared, so
    // nobody closes it again.
    if (c == EOF) {
        std::fclose(stream->mFile);
        stream->mFile = nullptr;
        FlibSetSystemError(2);
        return false;
    }
    // The C library guarantees room for one pushed-back character, and that is all this needs.
    std::ungetc(c, stream->mFile);
    return true;
}

// For reading, the path is first looked for in the search directories; for writing it is used as
// it stands. When mapped is set, the content is loaded instead of keeping the file open.
template <class W>
bool FlibCore<W>::OpenPath(Stream* stream, const char* systemMode, const char* mode, bool mapped) {
    const char* path = stream->mPath;
    char* full = nullptr;
    if (mode[0] == 'r') {
        const char* found = FlibFindForReading(path, mode);
        if (!found) return false;
        // Kept in the record because CloseWith needs it to rebuild the full path of a file that is
        // to be removed.
        stream->mFoundDirectory = FbxStrDup(found);
        if (!stream->mFoundDirectory) return Fail(kFlibNoMemory), false;
        // An empty result means the path is used as given. Otherwise the two are joined with
        // nothing between them, so the directory text has to bring its own separator.
        if (*found) {
            const size_t a = std::strlen(found), b = std::strlen(path);
            full = static_cast<char*>(FbxMalloc(a + b + 1));
            if (!full) return Fail(kFlibNoMemory), false;
            std::memcpy(full, found, a);
            std::memcpy(full + a, path, b + 1);
            path = full;
        }
    }
    // A mapped file is only read, so the caller's mode does not matter for it.
    std::FILE* file = platform::FileOpen(path, mapped ? "rb" : systemMode);
    FbxFree(full);
    if (!file) {
        flib_detail::RecordSystemError();
        return false;
    }
    if (!mapped) {
        stream->mFile = file;
        return true;
    }
    // From here the file belongs to ReadWholeFile, which closes it on success and on failure.
    return ReadWholeFile(stream, file);
}

// Loads everything from the file into one block, growing it as needed, and makes the stream a
// mapped one. The size reported for the file is merely the first guess, so inputs without a known
// size and files that grow meanwhile are read completely too.
template <class W>
bool FlibCore<W>::ReadWholeFile(Stream* stream, std::FILE* file) {
    // The file is read whole into a tracked block, which the stream then
    // reads as a memory region; the file itself is closed at once.
    platform::FbxStreamStatus status{0, 0, FbxFileKind::kOther};
    platform::StreamQuery(file, &status);
    // A length must fit both the width's signed Int and a 32-bit block size: the limit is
    // 0x7FFFFFFF for a 4-byte Int and 0xFFFFFF00 for an 8-byte one.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<Int>::max()) < 0xFFFFFF00u
                               ? static_cast<uint64_t>(std::numeric_limits<Int>::max())
                               : 0xFFFFFF00u;
    uint64_t want = status.size > 0 ? static_cast<uint64_t>(status.size) : 0x4000;
    uint64_t length = 0;
    uint32_t have = 0;
    char* block = nullptr;
    bool ok = true;
    while (ok) {
        // True on the first pass, with both at 0, and whenever the block is full. For 20000 bytes
        // of unknown size, 16384 are read first, the block grows to 32768, the next read brings
        // 3616, and being short it ends the loop.
        if (length == have) {
            if (block) {
                // Full: one more byte tells whether there is more to come.
                const int c = std::fgetc(file);
                if (c == EOF) {
                    if (std::ferror(file) && errno == EINTR) {
                        std::clearerr(file);
                        continue;
                    }
                    if (std::ferror(file)) ok = flib_detail::RecordSystemError() == 0;
                    break;
                }
                // The probing byte goes back so that the next fread picks it up in its place.
                std::ungetc(c, file);
                want = static_cast<uint64_t>(have) * 2;
            }
            if (want > limit) want = limit;
            // Reached when the limit stops the block from growing although more data follows.
            if (want <= have) {
                ok = Fail(kFlibBadSize) == 0;
                break;
            }
            // On failure the old block is still in the variable, and it is freed below with the
            // other failures.
            void* grown = FlibBlockResize(&stream->mBlocks, block, static_cast<uint32_t>(want));
            if (!grown) {
                ok = false;
                break;
            }
            block = static_cast<char*>(grown);
            have = static_cast<uint32_t>(want);
        }
        const size_t got = std::fread(block + length, 1, static_cast<size_t>(have - length), file);
        length += got;
        if (length < have) {
            if (std::ferror(file)) {
                if (errno == EINTR) {
                    std::clearerr(file);
                    continue;
                }
                ok = flib_detail::RecordSystemError() == 0;
            }
            break;
        }
    }
    std::fclose(file);
    // The unused tail is given back. If that fails the larger block simply stays, since its
    // content is already right.
    if (ok && length < have) {
        void* fitted = FlibBlockResize(&stream->mBlocks, block, static_cast<uint32_t>(length));
        if (fitted) block = static_cast<char*>(fitted);
    }
    if (!ok) {
        FlibBlockFree(block);
        return false;
    }
    stream->mMemory = block;
    stream->mEnd = static_cast<Int>(length);
    stream->mSize = stream->mEnd;
    // The capacity equals the length, so a write cannot go past the data that was read.
    stream->mCapacity = stream->mEnd;
    stream->mRoot.mFlags &= ~kFlibSequentialFlag;
    // Marks the block as the stream's own, which tells CloseFile to free it.
    stream->mRoot.mFlags |= kFlibMappedFlag;
    return true;
}

// Finds out what kind of file was opened and sets the end and the sequential flag from it. On
// failure it closes the file itself, except for a standard stream, and clears mFile.
template <class W>
bool FlibCore<W>::ExamineFile(Stream* stream, const char* mode) {
    platform::FbxStreamStatus status{0, 0, FbxFileKind::kOther};
    bool ok = platform::StreamQuery(stream->mFile, &status);
    if (!ok) flib_detail::RecordSystemError();
    bool sequential = false;
    if (ok) {
        stream->mIdentity = static_cast<uint32_t>(status.identity);
        switch (status.kind) {
            case FbxFileKind::kRegular:
                if (static_cast<uint64_t>(status.size) >
                    static_cast<uint64_t>(std::numeric_limits<Int>::max())) {
                    // Positions past the width's range would wrap.
                    ok = Fail(kFlibBadSize) == 0;
                    break;
                }
                stream->mEnd = static_cast<Int>(status.size);
                stream->mSize = stream->mEnd;
                // A file opened for writing that already holds data is
                // written at its end, which cannot be taken back.
                if (mode[0] == 'w' && status.size != 0) sequential = true;
                break;
            case FbxFileKind::kFifo:
            case FbxFileKind::kDevice:
            case FbxFileKind::kOther:
                sequential = true;
                break;
            // Any kind not listed above cannot hold a chunk stream.
            default:
                ok = Fail(kFlibNotAFile) == 0;
                break;
        }
    }
    if (!ok) {
        if (!(Flags(stream) & kFlibStandardFlag)) std::fclose(stream->mFile);
        stream->mFile = nullptr;
        return false;
    }
    // With the size at -16, a seek from the end fails with kFlibUnknownEnd instead of using a
    // made-up number.
    if (sequential) {
        stream->mRoot.mFlags |= kFlibSequentialFlag;
        stream->mEnd = -16;
        stream->mSize = -16;
    }
    return true;
}

// Drains the input into a temporary file and lets that take its place, so that the stream can
// seek. Depending on the option, the copy is used as a file or loaded into memory.
template <class W>
bool FlibCore<W>::CopySequentialInput(Stream* stream) {
    std::FILE* temporary = platform::TempFileAnonymous(FlibTempDirectory(), "floc");
    if (!temporary) {
        flib_detail::RecordSystemError();
        return false;
    }
    char piece[0x4000];
    uint64_t total = 0;
    for (;;) {
        bool failed = false;
        // Reading through ReadRaw takes any pushed-back bytes along before those of the file.
        const Int got = ReadRaw(stream, piece, static_cast<Int>(sizeof(piece)), &failed);
        if (failed) {
            std::fclose(temporary);
            return false;
        }
        if (got <= 0) break;
        size_t done = 0;
        // A short write goes on from where it stopped; after an interruption the error flag must
        // be cleared first.
        while (done < static_cast<size_t>(got)) {
            const size_t wrote = std::fwrite(piece + done, 1, static_cast<size_t>(got) - done, temporary);
            done += wrote;
            if (done < static_cast<size_t>(got)) {
                if (errno == EINTR) {
                    std::clearerr(temporary);
                    continue;
                }
                flib_detail::RecordSystemError();
                std::fclose(temporary);
                return false;
            }
        }
        total += static_cast<uint64_t>(got);
    }
    // An input without a single byte is an error here, not an empty stream.
    if (total == 0) {
        std::fclose(temporary);
        Fail(kFlibShortSequentialRead);
        return false;
    }
    if (!(Flags(stream) & kFlibStandardFlag)) std::fclose(stream->mFile);
    stream->mFile = nullptr;
    stream->mRoot.mFlags &= ~(kFlibStandardFlag | kFlibSequentialFlag);
    FlibBlockFree(stream->mPushBack);
    stream->mPushBack = nullptr;
    stream->mPushBackCount = 0;
    // The copy starts at its own beginning, while the reading above has moved the position to the
    // end.
    stream->mRoot.mOffset = 0;
    // Seeking also writes out what the C library still holds for the temporary file, so a failure
    // of that shows here.
    if (platform::FileSeek(temporary, 0, 0) != 0) {
        flib_detail::RecordSystemError();
        std::fclose(temporary);
        return false;
    }
    // With 2 the temporary file stays open and becomes the stream's file; other values load it
    // into memory and close it.
    if (gFlibState.mCopySequentialInput == 2) {
        stream->mFile = temporary;
        stream->mEnd = static_cast<Int>(total);
        stream->mSize = stream->mEnd;
        return true;
    }
    return ReadWholeFile(stream, temporary);
}

// Runs a command with the stream on one end of its pipe. With filter set, the data of the given
// stream passes through the command. A given stream is used up by a failure: it is closed, and the
// caller must not touch it again.
template <class W>
FlibStreamT<W>* FlibCore<W>::OpenPipe(const char* command, const char* mode, Stream* stream, bool filter) {
    FlibCommandLine line;
    if (line.Parse(command) != 0) {
        if (stream) Close(stream);
        return nullptr;
    }
    return StartPipe(line, mode, stream, filter, true);
}

// Works like OpenPipe, but takes the words of the command one by one, so no command text is
// parsed.
template <class W>
FlibStreamT<W>* FlibCore<W>::OpenPipeArgs(const char* const* arguments, const char* mode, Stream* stream,
                                          bool filter) {
    FlibCommandLine line;
    if (line.Take(arguments) != 0) {
        if (stream) Close(stream);
        return nullptr;
    }
    return StartPipe(line, mode, stream, filter, true);
}

// Connects the child's other side to what the stream held so far. A real file is handed over as a
// descriptor; memory, unseekable input and a pending destination cannot be used by the child
// directly, so a worker moves their bytes through a second pipe.
template <class W>
bool FlibCore<W>::PrepareFilter(Stream* stream, bool reading, int* childIn, int* childOut, FlibWorker** worker) {
    const bool worked = reading ? InMemory(stream) || Sequential(stream)
                                : stream->mDestination || (Flags(stream) & kFlibMemoryFlag);
    if (!worked) {
        // A file the child can use itself: it gets its own descriptor of it,
        // at the stream's position, with what was written so far flushed.
        if (!reading) {
            // What was written before must be in the file before the child adds its output.
            FlushBuffer(stream);
            if (stream->mFile) std::fflush(stream->mFile);
        }
        const int descriptor = platform::DescriptorDuplicate(platform::StreamDescriptor(stream->mFile));
        if (descriptor < 0) return flib_detail::RecordSystemError(), false;
        // The C library may have read ahead, so the descriptor's own position can differ from the
        // position the stream's user sees.
        if (reading && !platform::DescriptorSeek(descriptor, Tell(stream))) {
            flib_detail::RecordSystemError();
            platform::DescriptorClose(descriptor);
            return false;
        }
        *(reading ? childIn : childOut) = descriptor;
        return true;
    }
    // A region without a known end gives the worker no length to send.
    if (reading && InMemory(stream) && stream->mEnd < 0) return Fail(kFlibBadMode), false;
    int ends[2];
    if (!platform::PipeCreate(ends)) return flib_detail::RecordSystemError(), false;
    // The stream's former data goes to the worker, which alone uses it from
    // now on; the stream is then reopened on the child's pipe.
    FlibWorkerJob job = {};
    job.mFeeder = reading;
    // When reading, the worker fills the pipe and the child reads it; when writing, the child
    // fills it and the worker empties it. The end not given to the worker goes to the child.
    job.mPipeEnd = reading ? ends[1] : ends[0];
    const Int position = Tell(stream);
    if (reading && InMemory(stream)) {
        job.mMemory = stream->mMemory + position;
        // Only the bytes from the current position on are sent: a region of 100 bytes at position
        // 40 gives 60.
        job.mLength = static_cast<uint64_t>(stream->mEnd - position);
        if (Flags(stream) & kFlibMappedFlag) {
            // The block leaves the stream's list, and the stream forgets it, because the reopening
            // that follows would otherwise free it while the worker still reads from it.
            FlibBlockMove(stream->mMemory, nullptr);
            job.mBlocks[0] = stream->mMemory;
            stream->mMemory = nullptr;
            stream->mRoot.mFlags &= ~kFlibMappedFlag;
        }
    } else if (reading) {
        job.mFile = stream->mFile;
        job.mCloseFile = !(Flags(stream) & kFlibStandardFlag);
        // Cleared so that the reopening does not close a file the worker is using.
        stream->mFile = nullptr;
        FlibBlockMove(stream->mPushBack, nullptr);
        // Bytes already taken from the file and pushed back, such as the two looked at for
        // compression, have to reach the child before the rest.
        job.mPrefix = stream->mPushBack;
        job.mPrefixLength = static_cast<size_t>(stream->mPushBackCount);
        job.mBlocks[0] = stream->mPushBack;
        stream->mPushBack = nullptr;
        stream->mPushBackCount = 0;
    } else if (stream->mDestination) {
        const int descriptor = platform::StreamDescriptor(stream->mDestination);
        job.mFile = stream->mDestination;
        // Descriptors 0 to 2 belong to the process and stay open.
        job.mCloseFile = descriptor < 0 || descriptor > 2;
        stream->mDestination = nullptr;
    } else {
        job.mMemory = stream->mMemory + position;
        // The worker may store no more of the child's output than the region has left; a position
        // at or past the capacity gives 0.
        job.mLength = static_cast<uint64_t>(stream->mCapacity > position ? stream->mCapacity - position : 0);
    }
    *worker = FlibStartWorker(job);
    const int childEnd = reading ? ends[0] : ends[1];
    if (!*worker) {
        platform::DescriptorClose(childEnd);
        return false;
    }
    *(reading ? childIn : childOut) = childEnd;
    return true;
}

// Starts the child and reopens the stream on the pipe under the name "fd:N". The parameter own
// decides what a failure does: with it the stream is closed or released here, without it only its
// file is closed and the calling open step releases the record.
template <class W>
FlibStreamT<W>* FlibCore<W>::StartPipe(FlibCommandLine& line, const char* mode, Stream* stream, bool filter,
                                       bool own) {
    flib_detail::SystemErrorKeeper keeper;
    Stream* target = stream;
    const bool fresh = !stream;
    // Gives up: a stream of the caller is closed, one made here released,
    // and the open steps that called in release theirs.
    auto abandon = [&]() -> Stream* {
        if (own && target) {
            if (fresh)
                ReleaseRecord(target);
            else
                Close(target);
        } else if (target) {
            CloseFile(target);
        }
        return nullptr;
    };
    const int kind = FlibModeOf(mode);
    // A filter needs an existing stream whose data can pass through it.
    if (!kind || (filter && !stream)) return Fail(kFlibBadMode), abandon();
    // The program is looked up before any pipe or record is made, so a missing one costs no
    // clean-up.
    if (line.Resolve() != 0) return abandon();
    char* name = line.Joined();
    if (!name) return abandon();
    if (fresh) {
        target = NewRecord(mode, 0);
        if (!target) return FbxFree(name), nullptr;
    }
    const bool reading = kind == 1;
    int ends[2];
    if (!platform::PipeCreate(ends)) {
        flib_detail::RecordSystemError();
        FbxFree(name);
        return abandon();
    }
    // The child writes when the stream reads, and reads when the stream writes. The side left at
    // -1 is filled in by PrepareFilter when a filter is wanted.
    int childIn = reading ? -1 : ends[0];
    int childOut = reading ? ends[1] : -1;
    const int parentEnd = reading ? ends[0] : ends[1];
    FlibWorker* worker = nullptr;
    const bool prepared = !filter || PrepareFilter(target, reading, &childIn, &childOut, &worker);
    platform::FbxProcess* process =
        prepared ? platform::ProcessStart(line.Program(), line.Arguments(), childIn, childOut) : nullptr;
    // PrepareFilter has already recorded its own error, and this must not replace it.
    if (prepared && !process) flib_detail::RecordSystemError();
    // The child has its ends now (or never will): ours go.
    platform::DescriptorClose(childIn);
    // If this process kept the write end of the pipe it reads from, that pipe would never come to
    // its end.
    platform::DescriptorClose(childOut);
    if (!process) {
        platform::DescriptorClose(parentEnd);
        // The child's ends are closed by now, so a worker waiting on its pipe is released and the
        // join can finish.
        FlibJoinWorker(worker);
        FbxFree(name);
        return abandon();
    }
    // The reopening clears the root and resets mLevel without freeing inner levels, so they have
    // to go first.
    PopAllLevels(target);
    ClearChunk(&target->mRoot);
    char pipeName[32];
    std::snprintf(pipeName, sizeof(pipeName), "fd:%d", parentEnd);
    // The descriptor name is a form, whatever entry opened the stream.
    const bool plain = target->mPlainName;
    target->mPlainName = false;
    // The pipe's output is the filter's: it is not examined for compression.
    const bool decompress = gFlibState.mDecompressFilter;
    // With the option left on, OpenOnRecord would wait for the child's first bytes and could start
    // another filter on them.
    gFlibState.mDecompressFilter = false;
    const bool reopened = ReopenOnRecord(target, pipeName, mode, false);
    gFlibState.mDecompressFilter = decompress;
    if (!reopened) {
        FlibJoinWorker(worker);
        platform::ProcessWait(process, nullptr);
        FbxFree(name);
        // Without own the record is left for the open step that called, which releases it itself.
        if (own) ReleaseRecord(target);
        return nullptr;
    }
    // The entry's kind is put back, because a later Reopen opens a new name in the same manner.
    target->mPlainName = plain;
    FbxFree(target->mName);
    // The command text replaces "fd:N" as the stream's name, and the record now owns it.
    target->mName = name;
    target->mPath = name;
    // Attached only after the reopening, since that runs CloseFile, which joins the worker and
    // waits for the child it finds on the stream.
    target->mChildProcess = process;
    target->mWorker = worker;
    return target;
}

// Reuses the record for another name or mode where it can. In every case the caller has to go on
// with the returned pointer: the old stream may have been closed, and after a null it is gone.
template <class W>
FlibStreamT<W>* FlibCore<W>::Reopen(const char* name, const char* mode, Stream* stream) {
    if (!stream) return Open(name, mode);
    flib_detail::SystemErrorKeeper keeper;
    const bool plain = stream->mPlainName;
    // The copy is needed because the name may be the stream's own, which closing or reopening
    // frees.
    char* own = FbxStrDup(name ? name : stream->mName);
    if (!own) {
        Close(stream);
        Fail(kFlibNoMemory);
        return nullptr;
    }
    // A pending destination has to be filled by a full close, and a bad mode leaves nothing to
    // reopen, so both end the old stream instead of reusing it.
    if (stream->mDestination || !FlibModeOf(mode)) {
        const bool badMode = !FlibModeOf(mode);
        Close(stream);
        Stream* fresh = nullptr;
        if (badMode)
            Fail(kFlibBadMode);
        else
            fresh = plain ? OpenFile(own, mode) : Open(own, mode);
        FbxFree(own);
        return fresh;
    }
    // Open chunks get their sizes and padding while the old file is still there.
    if (Flags(stream) & kFlibWriteFlag) EndOpenChunks(stream);
    PopAllLevels(stream);
    const int kind = FlibModeOf(mode);
    const bool sameMode = (kind == 1) == ((Flags(stream) & kFlibReadFlag) != 0);
    // Going back to the start of the same seekable file in plain read mode needs no new open. A
    // changed mode, another name or a sequential stream takes the full way below.
    if (!Sequential(stream) && sameMode && !std::strcmp(mode, "r") &&
        (!name || !std::strcmp(name, stream->mName))) {
        FbxFree(own);
        ClearChunk(&stream->mRoot);
        stream->mRoot.mType = 0;
        if (SeekRaw(stream, 0, 0) != 0) {
            Close(stream);
            return nullptr;
        }
        return stream;
    }
    // A memory region reopened without a name stays that region.
    const bool keepRegion = !name && (Flags(stream) & kFlibMemoryFlag);
    const bool ok = ReopenOnRecord(stream, own, mode, keepRegion);
    FbxFree(own);
    if (!ok) {
        // The old file was already closed inside the reopening, so only the record is left to
        // release.
        ReleaseRecord(stream);
        return nullptr;
    }
    return stream;
}

// Closes what the stream has, brings the record back to its starting state and opens again. Inner
// levels must have been popped before; both callers do so.
template <class W>
bool FlibCore<W>::ReopenOnRecord(Stream* stream, const char* name, const char* mode, bool keepRegion) {
    const int kind = FlibModeOf(mode);
    const bool plain = stream->mPlainName;
    // Taken before the fields are cleared below, so that AttachMemory can be given the same region
    // again.
    char* region = stream->mMemory;
    const Int regionSize = stream->mEnd, regionCapacity = stream->mCapacity;
    // The buffer must be empty before the file is closed and the buffer itself replaced.
    FlushBuffer(stream);
    if ((Flags(stream) & kFlibWriteFlag) && stream->mFile && !InMemory(stream)) std::fflush(stream->mFile);
    CloseFile(stream);
    FlibBlockFree(stream->mPushBack);
    stream->mPushBack = nullptr;
    stream->mPushBackCount = 0;
    stream->mEnd = 0;
    stream->mSize = 0;
    stream->mMemory = nullptr;
    stream->mCapacity = 0;
    stream->mReserved = 0;
    // The one flag that survives; everything else in the root, the position included, starts at
    // zero.
    const uint32_t raw = Flags(stream) & kFlibRawFlag;
    std::memset(&stream->mRoot, 0, sizeof(stream->mRoot));
    stream->mRoot.mMask = 1;
    stream->mRoot.mFlags = raw;
    stream->mLevel = &stream->mRoot;
    stream->mIdentity = static_cast<uint32_t>(kind);
    // A kept region takes its bytes directly and therefore gets no buffer even when writing.
    bool ok = SetWriteBufferRaw(stream, kind == 2 && !keepRegion ? kFlibWriteBufferSize : 0) == 0;
    if (ok && keepRegion)
        ok = AttachMemory(stream, region, regionSize, regionCapacity, mode);
    else if (ok)
        ok = OpenOnRecord(stream, name, mode, plain);
    // AttachMemory and OpenOnRecord assign the root's flags afresh, so the saved flag is added
    // once more.
    stream->mRoot.mFlags |= raw;
    return ok;
}

// ---------------------------------------------------------------------------
// Closing.

template <class W>
int FlibCore<W>::EndOpenChunks(Stream* stream) {
    // Works outwards from the innermost level. For a data chunk open inside a form, EndChunk ends
    // the data, EndGroup then pops the level and ends the form, and the root has nothing left to
    // do. The first failure stops the walk and leaves the outer chunks open.
    for (;;) {
        Level* level = stream->mLevel;
        if (level->mTag != 0 && (level->mFlags & kFlibChunkWriting)) {
            const int status = EndChunk(stream);
            if (status) return status;
        }
        if (level == &stream->mRoot) return 0;
        const int status = EndGroup(stream);
        if (status) return status;
    }
}

// Detaches everything outside the record: the file, a pending destination, the worker and the
// child. The caller must have run FlushBuffer before, since the stream's own buffer is not looked
// at. The first error is kept, while the later steps still run.
template <class W>
int FlibCore<W>::CloseFile(Stream* stream) {
    int status = 0;
    FlibListReleaseNodes(&stream->mNotes);
    if (stream->mDestination) {
        // The temporary file goes to its real destination in pieces.
        std::FILE* destination = stream->mDestination;
        // Cleared at once so that a second call cannot copy again.
        stream->mDestination = nullptr;
        // Besides going to the start, the seek writes out what the C library still holds for the
        // temporary file.
        if (platform::FileSeek(stream->mFile, 0, 0) != 0) status = flib_detail::RecordSystemError();
        char piece[512];
        while (status == 0) {
            const size_t got = std::fread(piece, 1, sizeof(piece), stream->mFile);
            size_t done = 0;
            // Goes on after a short write until the piece is complete; an interruption is not an
            // error.
            while (done < got) {
                const size_t wrote = std::fwrite(piece + done, 1, got - done, destination);
                done += wrote;
                if (done < got) {
                    if (errno == EINTR) {
                        std::clearerr(destination);
                        continue;
                    }
                    status = flib_detail::RecordSystemError();
                    break;
                }
            }
            // A piece that is not full means the end of the temporary file or an error, and ferror
            // tells which.
            if (got < sizeof(piece)) {
                if (std::ferror(stream->mFile)) status = flib_detail::RecordSystemError();
                break;
            }
        }
        if (std::fflush(destination) != 0 && status == 0) status = flib_detail::RecordSystemError();
        const int descriptor = platform::StreamDescriptor(destination);
        // Descriptors 0 to 2 are the process's standard streams: they were flushed above and stay
        // open.
        if (descriptor < 0 || descriptor > 2) {
            if (std::fclose(destination) != 0 && status == 0) status = flib_detail::RecordSystemError();
        }
    }
    // A block read from a file is freed here, while a region given by the caller meets neither
    // branch and is left alone.
    if (Flags(stream) & kFlibMappedFlag) {
        FlibBlockFree(stream->mMemory);
        stream->mMemory = nullptr;
    } else if (stream->mFile && !(Flags(stream) & (kFlibMemoryFlag | kFlibStandardFlag))) {
        // The commit needs an open file, so it comes before fclose. Only streams still marked for
        // writing are committed, which leaves out those closed unfinished.
        if (W::kCommitOnClose && (Flags(stream) & kFlibWriteFlag) && !platform::StreamCommit(stream->mFile) &&
            status == 0)
            status = flib_detail::RecordSystemError();
        if (std::fclose(stream->mFile) != 0 && status == 0) status = flib_detail::RecordSystemError();
    }
    stream->mFile = nullptr;
    // With its pipe closed the child sees its end: the worker and the child
    // finish, and only then is the output whole.
    if (stream->mWorker) {
        const int error = FlibJoinWorker(stream->mWorker);
        stream->mWorker = nullptr;
        // An error found earlier in this close is not replaced by the worker's.
        if (error && status == 0) {
            FlibSetSystemError(error);
            status = kFlibSystemError;
        }
    }
    if (stream->mChildProcess) {
        // Waiting also lets the system drop the ended child; its exit status is not asked for.
        platform::ProcessWait(static_cast<platform::FbxProcess*>(stream->mChildProcess), nullptr);
        stream->mChildProcess = nullptr;
    }
    FbxFree(stream->mFoundDirectory);
    stream->mFoundDirectory = nullptr;
    return status;
}

// The common close. With finish set, open chunks are completed first; without it the write flag is
// taken away, so they stay as they are. Returns 0 or -1, and the stream is gone either way unless
// it was null.
template <class W>
int FlibCore<W>::CloseWith(Stream* stream, bool finish) {
    if (!stream) return Fail(kFlibBadMode), -1;
    flib_detail::SystemErrorKeeper keeper;
    // The error is zeroed for the duration, so that anything recorded during the close can be told
    // apart from an older error.
    const int saved = gFlibState.mLastError;
    gFlibState.mLastError = 0;
    // Taken before the flag may be cleared, because the bytes of an unfinished stream still have
    // to be flushed.
    const bool wrote = (Flags(stream) & kFlibWriteFlag) != 0;
    if (!finish) stream->mRoot.mFlags &= ~kFlibWriteFlag;
    if (Flags(stream) & kFlibWriteFlag) EndOpenChunks(stream);
    FlushBuffer(stream);
    // Only output is flushed: flushing an input stream such as "stdin" would
    // throw away what the process has not read yet.
    if (wrote && stream->mFile && !InMemory(stream) && std::fflush(stream->mFile) != 0)
        flib_detail::RecordSystemError();
    // Frees the buffer, so it has to follow the flush above.
    SetWriteBufferRaw(stream, 0);
    PopAllLevels(stream);
    const bool removeFile =
        (Flags(stream) & kFlibUnlinkOnCloseFlag) && !InMemory(stream) && !(Flags(stream) & kFlibStandardFlag);
    FbxString removePath;
    if (removeFile) {
        // The path is put together now because CloseFile frees the found directory.
        removePath = stream->mFoundDirectory ? stream->mFoundDirectory : "";
        removePath += stream->mPath;
    }
    CloseFile(stream);
    // The name goes once the file is closed: some systems keep an open
    // file's name until then.
    if (removeFile && !platform::FileRemove(removePath)) flib_detail::RecordSystemError();
    ReleaseRecord(stream);
    // An error from the close stays recorded for the caller; otherwise the one from before comes
    // back.
    if (gFlibState.mLastError != 0) return -1;
    gFlibState.mLastError = saved;
    return 0;
}

template <class W>
int FlibCore<W>::Close(Stream* stream) {
    return CloseWith(stream, true);
}

// For giving up on output: bytes already written are still flushed, but sizes waiting to be
// patched and missing padding are left as they are.
template <class W>
int FlibCore<W>::CloseUnfinished(Stream* stream) {
    return CloseWith(stream, false);
}

// ---------------------------------------------------------------------------
// Reading and writing bytes.

template <class W>
void FlibCore<W>::Advance(Stream* stream, Int length, bool wrote) {
    // Moves only the innermost level; the outer ones catch up in PopLevel. A sequential stream
    // keeps its end at -16.
    Level* level = stream->mLevel;
    level->mOffset = AddWrap(level->mOffset, length);
    if (Sequential(stream)) return;
    // mEnd grows with writes alone, since reading cannot add data; mSize follows the furthest
    // position reached either way.
    if (wrote && stream->mEnd < level->mOffset) stream->mEnd = level->mOffset;
    if (stream->mSize < level->mOffset) stream->mSize = level->mOffset;
}

// Brings the FILE to the stream's own position, needed after a change between reading and writing
// and after a flush from the middle of the buffer.
template <class W>
int FlibCore<W>::Reposition(Stream* stream) {
    if (platform::FileSeek(stream->mFile, static_cast<int64_t>(stream->mLevel->mOffset), 0) != 0)
        return flib_detail::RecordSystemError();
    return 0;
}

// The one place where bytes are read, for whole headers as for chunk data. It does not know about
// chunks: mCount is the caller's to adjust. A short count without failed means the data ended;
// with failed set, the returned bytes are still valid and counted in the position.
template <class W>
typename W::Int FlibCore<W>::ReadRaw(Stream* stream, void* buffer, Int length, bool* failed) {
    *failed = false;
    if (length <= 0 || !buffer) return 0;
    // Output still in the buffer must reach the file before it is read, or old content would be
    // returned.
    if (FlushBuffer(stream) != 0) {
        *failed = true;
        return 0;
    }
    char* out = static_cast<char*>(buffer);
    Level* level = stream->mLevel;
    if (InMemory(stream)) {
        // An unknown end of -16 and a position past the end both give 0 here.
        const Int available = stream->mEnd > level->mOffset ? stream->mEnd - level->mOffset : 0;
        const Int take = length < available ? length : available;
        if (take > 0) std::memcpy(out, stream->mMemory + level->mOffset, static_cast<size_t>(take));
        Advance(stream, take, false);
        return take;
    }
    Int got = 0;
    // Pushed-back bytes come before those of the file. With 2 held and 5 wanted, those 2 are taken
    // and 3 are read from the file; whatever is not taken moves to the front.
    if (Sequential(stream) && stream->mPushBackCount > 0) {
        const Int take = length < stream->mPushBackCount ? length : stream->mPushBackCount;
        std::memcpy(out, stream->mPushBack, static_cast<size_t>(take));
        stream->mPushBackCount -= static_cast<int32_t>(take);
        std::memmove(stream->mPushBack, stream->mPushBack + take,
                     static_cast<size_t>(stream->mPushBackCount));
        got = take;
    }
    if (got < length) {
        // The C library requires a seek between writing and reading the same FILE.
        if (!Sequential(stream) && (Flags(stream) & kFlibLastWriteFlag) && Reposition(stream) != 0) {
            *failed = true;
            Advance(stream, got, false);
            return got;
        }
        stream->mRoot.mFlags = (stream->mRoot.mFlags & ~kFlibLastWriteFlag) | kFlibLastReadFlag;
        int retries = gFlibState.mReadRetries;
        while (got < length) {
            const uint64_t want64 = static_cast<uint64_t>(length - got);
            // At most 1 GiB is asked for at a time, which fits size_t on every platform.
            const size_t want = want64 > 0x40000000u ? 0x40000000u : static_cast<size_t>(want64);
            const size_t read = std::fread(out + got, 1, want, stream->mFile);
            got += static_cast<Int>(read);
            if (read > 0) {
                // Progress gives back the full number of waits, so only a pause in the data uses
                // them up.
                retries = gFlibState.mReadRetries;
                continue;
            }
            if (std::ferror(stream->mFile)) {
                if (errno == EINTR) {
                    std::clearerr(stream->mFile);
                    continue;
                }
                flib_detail::RecordSystemError();
                *failed = true;
                break;
            }
            // At the end of the data: a file another process still writes
            // may grow, so wait for it as many times as the caller asked.
            if (retries <= 0) break;
            --retries;
            // Without this the FILE would remember the end and not look for new data.
            std::clearerr(stream->mFile);
            platform::Sleep(1);
        }
    }
    Advance(stream, got, false);
    return got;
}

// Reads at the position without regard to an open chunk and without counting the bytes in it;
// ReadChunkBytes is the one that does both.
template <class W>
typename W::Int FlibCore<W>::Read(Stream* stream, void* buffer, Int length) {
    if (!stream) return Fail(kFlibBadMode), 0;
    flib_detail::SystemErrorKeeper keeper;
    bool failed = false;
    return ReadRaw(stream, buffer, length, &failed);
}

// Writes past the stream's buffer and leaves the position alone; Write and FlushBuffer keep the
// books.
template <class W>
bool FlibCore<W>::WriteDirect(Stream* stream, const char* data, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        const uint64_t left = length - done;
        const size_t want = left > 0x40000000u ? 0x40000000u : static_cast<size_t>(left);
        const size_t wrote = std::fwrite(data + done, 1, want, stream->mFile);
        done += wrote;
        if (wrote < want) {
            // The bytes written before the interruption are in "done" already, so the next round
            // goes on behind them.
            if (errno == EINTR) {
                std::clearerr(stream->mFile);
                continue;
            }
            flib_detail::RecordSystemError();
            return false;
        }
    }
    return true;
}

// Gives back the full length or 0, so callers need not deal with a part. Small pieces are gathered
// in the buffer; a piece that would fill it is written directly after a flush. The chunk's count
// is not touched.
template <class W>
typename W::Int FlibCore<W>::Write(Stream* stream, const void* data, Int length) {
    if (!stream) return Fail(kFlibBadMode), 0;
    if (length <= 0 || !data) return 0;
    flib_detail::SystemErrorKeeper keeper;
    Level* level = stream->mLevel;
    if (InMemory(stream)) {
        // The region's capacity bounds every write: nothing goes past it.
        if (level->mOffset < 0 || length > stream->mCapacity || level->mOffset > stream->mCapacity - length)
            return Fail(kFlibPastChunkEnd), 0;
        std::memcpy(stream->mMemory + level->mOffset, data, static_cast<size_t>(length));
        Advance(stream, length, true);
        return length;
    }
    // After a read the FILE may stand further on than the stream, so it is brought back before the
    // first byte is written.
    if (!Sequential(stream) && (Flags(stream) & kFlibLastReadFlag)) {
        if (FlushBuffer(stream) != 0) return 0;
        if (std::fflush(stream->mFile) != 0) return flib_detail::RecordSystemError(), 0;
        if (Reposition(stream) != 0) return 0;
    }
    stream->mRoot.mFlags = (stream->mRoot.mFlags & ~kFlibLastReadFlag) | kFlibLastWriteFlag;
    // The sum is formed in 64 bits, so it cannot wrap. A piece that would bring the buffer exactly
    // to its capacity already goes the direct way.
    if (stream->mWriteBuffer &&
        static_cast<uint64_t>(stream->mBufferPosition) + static_cast<uint64_t>(length) <
            stream->mBufferCapacity) {
        std::memcpy(stream->mWriteBuffer + stream->mBufferPosition, data, static_cast<size_t>(length));
        stream->mBufferPosition += static_cast<uint32_t>(length);
        // After a step back inside the buffer the write replaces bytes held there. With 100 bytes
        // held and the position at 20, writing 4 moves the position to 24 and leaves the fill at
        // 100.
        if (stream->mFill < stream->mBufferPosition) stream->mFill = stream->mBufferPosition;
    } else {
        if (FlushBuffer(stream) != 0) return 0;
        if (!WriteDirect(stream, static_cast<const char*>(data), static_cast<uint64_t>(length))) return 0;
    }
    Advance(stream, length, true);
    return length;
}

// Empties the stream's buffer into the FILE, but does not flush the FILE itself; Flush does both.
template <class W>
int FlibCore<W>::FlushBuffer(Stream* stream) {
    if (!stream) return Fail(kFlibBadMode);
    if (!stream->mWriteBuffer || stream->mFill == 0) {
        stream->mFill = 0;
        stream->mBufferPosition = 0;
        return 0;
    }
    // The stream may stand in the middle of its buffer, while all of it gets written. With 100
    // bytes held and the position at 24, the file ends up 76 bytes too far and has to be brought
    // back.
    const bool moved = stream->mBufferPosition != stream->mFill;
    const bool ok = WriteDirect(stream, stream->mWriteBuffer, stream->mFill);
    // The buffer counts as empty even after a failed write, so the same bytes are not sent a
    // second time.
    stream->mFill = 0;
    stream->mBufferPosition = 0;
    if (!ok) return kFlibSystemError;
    // The stream moved back inside the buffer: the file must follow.
    if (moved) return Reposition(stream);
    return 0;
}

// For memory streams there is nothing to do, as their bytes are in place already.
template <class W>
int FlibCore<W>::Flush(Stream* stream) {
    if (!stream) return Fail(kFlibBadMode);
    flib_detail::SystemErrorKeeper keeper;
    const int status = FlushBuffer(stream);
    if (status) return status;
    if (stream->mFile && !InMemory(stream) && std::fflush(stream->mFile) != 0)
        return flib_detail::RecordSystemError();
    return 0;
}

// Reads within the open chunk and counts what was read. A request for too much is cut to what is
// left and the error recorded, yet the bytes are delivered: with size 10, count 8 and a request
// for 5, the caller gets 2.
template <class W>
typename W::Int FlibCore<W>::ReadChunkBytes(Stream* stream, void* buffer, Int length) {
    if (!stream) return Fail(kFlibBadMode), 0;
    if (length <= 0) return 0;
    Level* level = stream->mLevel;
    // Unsigned on purpose: a negative marker size becomes a very large number, so a chunk of
    // unknown size does not limit the read here.
    const UInt room = static_cast<UInt>(level->mSize) - static_cast<UInt>(level->mCount);
    Int ask = length;
    bool recorded = false;
    if (static_cast<UInt>(length) > room) {
        ask = static_cast<Int>(room);
        recorded = true;
        FlibSetError(kFlibPastChunkEnd);
    }
    bool failed = false;
    const Int got = ReadRaw(stream, buffer, ask, &failed);
    level->mCount = AddWrap(level->mCount, got);
    // A cut request or a system error has recorded its own code, which must not be replaced by one
    // for a short read.
    if (!recorded && !failed && got < ask)
        FlibSetError(got == 0             ? kFlibNothingRead
                     : Sequential(stream) ? kFlibShortSequentialRead
                                          : kFlibShortRead);
    return got;
}

// In contrast to reading, a write that does not fit the announced size is refused whole, so the
// chunk is not left with a part of it. Marker sizes give a very large room, as in ReadChunkBytes.
template <class W>
typename W::Int FlibCore<W>::WriteChunkBytes(Stream* stream, const void* data, Int length) {
    if (!stream) return Fail(kFlibBadMode), 0;
    if (length <= 0) return 0;
    Level* level = stream->mLevel;
    const UInt room = static_cast<UInt>(level->mSize) - static_cast<UInt>(level->mCount);
    if (static_cast<UInt>(length) > room) return Fail(kFlibPastChunkEnd), 0;
    const Int wrote = Write(stream, data, length);
    level->mCount = AddWrap(level->mCount, wrote);
    return wrote;
}

// ---------------------------------------------------------------------------
// Positioning.

template <class W>
int FlibCore<W>::Target(Stream* stream, Int offset, int whence, Int* target) {
    // Turns the three kinds of seek into one absolute position and moves nothing. From the end the
    // offset counts backwards: size 100 and offset 10 give 90.
    switch (whence) {
        case 0:
            *target = offset;
            break;
        case 1:
            *target = AddWrap(stream->mLevel->mOffset, offset);
            break;
        case 2:
            if (stream->mSize == -16) return Fail(kFlibUnknownEnd);
            *target = static_cast<Int>(static_cast<UInt>(stream->mSize) - static_cast<UInt>(offset));
            break;
        default:
            return Fail(kFlibBadMode);
    }
    // A position before the start, also one made by wrapping, is reported as the C library would
    // report it.
    if (*target < 0) {
        FlibSetSystemError(EINVAL);
        return kFlibSystemError;
    }
    return 0;
}

// Moves the position and nothing else: the chunk's count stays, which EndChunk needs when it goes
// back to patch a size. Seek is the one that keeps the count in step.
template <class W>
int FlibCore<W>::SeekRaw(Stream* stream, Int offset, int whence) {
    if (!stream) return Fail(kFlibBadMode);
    flib_detail::SystemErrorKeeper keeper;
    Int target = 0;
    const int status = Target(stream, offset, whence, &target);
    if (status) return status;
    Level* level = stream->mLevel;
    if (target == level->mOffset) return 0;
    if (!InMemory(stream)) {
        const int64_t delta = static_cast<int64_t>(target) - static_cast<int64_t>(level->mOffset);
        // Where the target would lie in the buffer. With the position at 50 and 80 bytes held, a
        // step of -30 lands at 20, and neither a write nor a file seek is needed.
        const int64_t inBuffer = static_cast<int64_t>(stream->mBufferPosition) + delta;
        if (stream->mWriteBuffer && stream->mFill > 0 && inBuffer >= 0 && inBuffer <= stream->mFill) {
            stream->mBufferPosition = static_cast<uint32_t>(inBuffer);
        } else {
            const int flushed = FlushBuffer(stream);
            if (flushed) return flushed;
            if (platform::FileSeek(stream->mFile, static_cast<int64_t>(target), 0) != 0)
                return flib_detail::RecordSystemError();
        }
    }
    // Set only once the file has followed, so a failed seek leaves the old position.
    level->mOffset = target;
    return 0;
}

// Moves the position and the open chunk's count together, and also works forward on sequential
// streams by reading bytes away.
template <class W>
int FlibCore<W>::Seek(Stream* stream, Int offset, int whence) {
    if (!stream) return Fail(kFlibBadMode);
    flib_detail::SystemErrorKeeper keeper;
    Int target = 0;
    int status = Target(stream, offset, whence, &target);
    if (status) return status;
    Level* level = stream->mLevel;
    const Int start = level->mOffset;
    if (Sequential(stream)) {
        // A sequential stream can step back only through PushBack.
        if (target < start) return Fail(kFlibBackwardSeek);
        char piece[512];
        while (level->mOffset < target) {
            const Int left = target - level->mOffset;
            bool failed = false;
            const Int got = ReadRaw(stream, piece, left < 512 ? left : 512, &failed);
            if (got <= 0) {
                status = failed ? kFlibSystemError : Fail(kFlibPastChunkEnd);
                break;
            }
        }
    } else if (InMemory(stream)) {
        level->mOffset = target;
    } else {
        // As an unsigned number a backward move becomes huge, so the test for at most 256 lets
        // only forward moves through.
        const UInt delta = static_cast<UInt>(target) - static_cast<UInt>(start);
        // Short moves forward read through the C library's buffer rather than
        // reposition; a stream that was last written must reposition anyway.
        const bool discard = delta <= 256 && (Flags(stream) & kFlibReadFlag) &&
                             !(Flags(stream) & kFlibLastWriteFlag) &&
                             !(stream->mWriteBuffer && stream->mFill > 0);
        if (discard) {
            char piece[256];
            bool failed = false;
            const Int got = ReadRaw(stream, piece, static_cast<Int>(delta), &failed);
            if (got != static_cast<Int>(delta)) status = failed ? kFlibSystemError : Fail(kFlibSystemError);
        } else {
            status = SeekRaw(stream, target, 0);
            // The FILE stands at the right place now, so the next read or write may start without
            // repositioning.
            if (!status) stream->mRoot.mFlags &= ~(kFlibLastReadFlag | kFlibLastWriteFlag);
        }
    }
    // Uses the distance really covered, so the count is right even when the move broke off
    // halfway.
    if (level->mTag != 0) level->mCount = AddWrap(level->mCount, level->mOffset - start);
    return status;
}

// Only the innermost level has the current position; outer levels keep the one at which they were
// entered until PopLevel updates them.
template <class W>
typename W::Int FlibCore<W>::Tell(Stream* stream) {
    if (!stream) return Fail(kFlibBadMode), 0;
    return stream->mLevel->mOffset;
}

// Gives bytes back so that they are read again. A seekable stream or memory region simply steps
// back and ignores data; a sequential one stores a copy. Returns length or 0.
template <class W>
typename W::Int FlibCore<W>::PushBack(Stream* stream, const void* data, Int length) {
    if (!stream) return Fail(kFlibBadMode), 0;
    if (length <= 0) return 0;
    if (!Sequential(stream)) {
        const Int count = stream->mLevel->mCount;
        const int status = SeekRaw(stream, AddWrap(stream->mLevel->mOffset, -length), 0);
        stream->mLevel->mCount = count;
        return status ? 0 : length;
    }
    // The count is kept in 32 bits, so the total is held below that limit.
    if (!data || static_cast<uint64_t>(length) + static_cast<uint64_t>(stream->mPushBackCount) > 0x7FFFFFF0u)
        return Fail(kFlibBadSize), 0;
    const uint32_t need = static_cast<uint32_t>(length) + static_cast<uint32_t>(stream->mPushBackCount);
    if (FlibBlockSize(stream->mPushBack) < need) {
        void* grown = FlibBlockResize(&stream->mBlocks, stream->mPushBack, need);
        if (!grown) return 0;
        stream->mPushBack = static_cast<char*>(grown);
    }
    // New bytes go in front of those already waiting: with "CD" held, pushing "AB" makes the next
    // read give "ABCD".
    std::memmove(stream->mPushBack + length, stream->mPushBack, static_cast<size_t>(stream->mPushBackCount));
    std::memcpy(stream->mPushBack, data, static_cast<size_t>(length));
    stream->mPushBackCount += static_cast<int32_t>(length);
    stream->mLevel->mOffset = AddWrap(stream->mLevel->mOffset, -length);
    return length;
}

// Keeps the step back inside the chunk: no more can be returned than the count says was taken from
// its data.
template <class W>
typename W::Int FlibCore<W>::PushBackChunkBytes(Stream* stream, const void* data, Int length) {
    if (!stream) return Fail(kFlibBadMode), 0;
    if (length > stream->mLevel->mCount) return Fail(kFlibPastChunkEnd), 0;
    const Int pushed = PushBack(stream, data, length);
    stream->mLevel->mCount -= pushed;
    return pushed;
}

// Gives an address instead of filling a buffer. In memory it points into the region itself without
// copying; otherwise it is the scratch area, good until that is next used. The chunk's limits and
// count are not considered.
template <class W>
void* FlibCore<W>::ReadPointer(Stream* stream, int32_t length) {
    if (!stream) return Fail(kFlibBadMode), nullptr;
    if (length < 0) return Fail(kFlibBadSize), nullptr;
    Level* level = stream->mLevel;
    if (InMemory(stream)) {
        if (stream->mEnd - level->mOffset < length) return Fail(kFlibBadSize), nullptr;
        char* at = stream->mMemory + level->mOffset;
        Advance(stream, length, false);
        return at;
    }
    if (!EnsureScratch(stream, length)) return nullptr;
    bool failed = false;
    if (ReadRaw(stream, stream->mScratch, length, &failed) != length) return Fail(kFlibBadSize), nullptr;
    return stream->mScratch;
}

// First half of a pair with Commit: the caller fills the returned area and Commit makes it part of
// the stream. The position does not move here, so nothing else may read, write or seek in between.
template <class W>
void* FlibCore<W>::Reserve(Stream* stream, int32_t length) {
    if (!stream) return Fail(kFlibBadMode), nullptr;
    if (length < 0) return Fail(kFlibBadSize), nullptr;
    if (InMemory(stream)) {
        // The caller may compose length + 8 bytes there: all of them must
        // lie inside the region.
        const Int offset = stream->mLevel->mOffset;
        if (offset < 0 || offset > stream->mCapacity ||
            stream->mCapacity - offset < static_cast<Int>(length) + 8)
            return Fail(kFlibPastChunkEnd), nullptr;
        // Remembered as the measure for Commit.
        stream->mReserved = length;
        return stream->mMemory + offset;
    }
    if (!EnsureScratch(stream, static_cast<Int>(length) + 8)) return nullptr;
    stream->mReserved = length;
    return stream->mScratch;
}

// Takes the composed bytes into the stream: in memory they are in place and only the position
// moves, elsewhere the scratch area is written out. A length of 0 stands for the reserved one.
template <class W>
int FlibCore<W>::Commit(Stream* stream, int32_t length) {
    if (!stream) return Fail(kFlibBadMode);
    if (length < 0) return Fail(kFlibBadSize);
    if (length == 0) length = static_cast<int32_t>(stream->mReserved);
    // The eight spare bytes that Reserve set aside may be used too; EndScratchChunk puts its
    // padding there.
    if (static_cast<Int>(length) > stream->mReserved + 8) return Fail(kFlibBadSize);
    // Advance then sets mSize to the end of the committed bytes, even if it was further on before.
    if (!Sequential(stream)) stream->mSize = 0;
    if (InMemory(stream)) {
        const Int offset = stream->mLevel->mOffset;
        if (stream->mCapacity - offset < length) return Fail(kFlibPastChunkEnd);
        Advance(stream, length, true);
        return 0;
    }
    if (Write(stream, stream->mScratch, length) != length)
        return FlibGetError() ? FlibGetError() : kFlibSystemError;
    return 0;
}

// Opens a zeroed gap at the position, or removes bytes there when delta is negative, in a region
// given by the caller. The position stays, what follows moves, and enclosing sizes are corrected.
// Returns the address of the position.
template <class W>
void* FlibCore<W>::Shift(Stream* stream, Int delta) {
    if (!stream) return Fail(kFlibBadMode), nullptr;
    if (!(Flags(stream) & kFlibMemoryFlag) || (Flags(stream) & kFlibMappedFlag))
        return Fail(kFlibBadMode), nullptr;
    Level* level = stream->mLevel;
    // Inside a chunk the amount is rounded away from zero so that what follows stays aligned: with
    // mask 1, 3 becomes 4 and -3 becomes -4.
    if (level->mTag != 0 && delta != 0)
        delta = delta > 0 ? AlignUp(delta, level->mMask) : -AlignUp(-delta, level->mMask);
    const Int position = level->mOffset;
    const Int size = stream->mSize > position ? stream->mSize : position;
    if (delta > 0 && (size > stream->mCapacity || stream->mCapacity - size < delta))
        return Fail(kFlibPastChunkEnd), nullptr;
    // No more can be removed than follows the position.
    if (delta < 0 && size - position < -delta) return Fail(kFlibBadSize), nullptr;
    char* at = stream->mMemory + position;
    if (delta > 0) {
        std::memmove(at + delta, at, static_cast<size_t>(size - position));
        std::memset(at, 0, static_cast<size_t>(delta));
    } else if (delta < 0) {
        // With 20 bytes behind the position and a delta of -4, the 16 that remain move down by 4.
        std::memmove(at, at - delta, static_cast<size_t>(size - position + delta));
    }
    stream->mSize = size + delta;
    // An unknown end stays unknown.
    if (stream->mEnd >= 0) stream->mEnd += delta;
    // Every open chunk of known size around the position grows with it, in
    // its header too.
    for (Level* l = level; l; l = l->mPrevious) {
        if (l->mTag == 0 || l->mSize < 0) continue;
        l->mSize += delta;
        l->mEnd += delta;
        // Position minus count is where the chunk's data starts, and the size field lies just
        // before it. With 4-byte sizes, position 128 and count 20, the data starts at 108 and the
        // field at 104. It works for outer levels too, as both values stopped together when the
        // inner level was pushed.
        const Int field = l->mOffset - l->mCount - static_cast<Int>(sizeof(Int));
        if (field >= 0 && field + static_cast<Int>(sizeof(Int)) <= stream->mCapacity)
            PutSize(stream->mMemory + field, l->mSize);
    }
    return at;
}

// CloseWith acts on this and passes over memory and standard streams, which have no file to
// remove.
template <class W>
void FlibCore<W>::SetUnlinkOnClose(Stream* stream, int flag) {
    if (!stream) return;
    if (flag)
        stream->mRoot.mFlags |= kFlibUnlinkOnCloseFlag;
    else
        stream->mRoot.mFlags &= ~kFlibUnlinkOnCloseFlag;
}

template <class W>
int FlibCore<W>::IsRaw(Stream* stream) {
    return stream && (Flags(stream) & kFlibRawFlag) ? 1 : 0;
}

// The old buffer's bytes are written before it is replaced, and a capacity of 0 turns buffering
// off. On a memory stream the call succeeds without effect.
template <class W>
int FlibCore<W>::SetWriteBuffer(Stream* stream, uint32_t capacity) {
    if (!stream) return Fail(kFlibBadMode);
    const int status = FlushBuffer(stream);
    if (status) return status;
    if (InMemory(stream)) return 0;
    return SetWriteBufferRaw(stream, capacity);
}

// Sums the tracked blocks of one stream, or of all open streams of this width when none is given.
// Write buffers and names are in neither figure.
template <class W>
typename W::Int FlibCore<W>::MemoryUsage(Stream* stream, Int* overhead) {
    uint64_t bytes = 0;
    uint64_t extra = 0;
    // With a stream given, the step sets s to null and the loop runs once; otherwise it follows
    // the list.
    for (Stream* s = stream ? stream : sOpenStreams; s; s = stream ? nullptr : s->mNext) {
        uint32_t blocks = 0;
        bytes += FlibBlockListBytes(&s->mBlocks, &blocks);
        extra += 16u * blocks + sizeof(Stream) + s->mExtraSize;
    }
    if (overhead) *overhead = static_cast<Int>(extra);
    return static_cast<Int>(bytes);
}

// The answer comes from a real open for writing, followed by a close, with whatever that does to
// the file.
template <class W>
int FlibCore<W>::CanCreate(const char* name) {
    Stream* stream = Open(name, "w");
    if (!stream) return 0;
    Close(stream);
    return 1;
}

// Takes out the first note with this value; further ones with the same value stay.
template <class W>
int FlibCore<W>::RemoveNote(Stream* stream, uint32_t value) {
    if (!stream) return Fail(kFlibBadMode);
    for (FlibNode* node = stream->mNotes.mFirst; node; node = node->mNext) {
        if (node->mValue != value) continue;
        FlibListUnlink(&stream->mNotes, node);
        FbxFree(node->mName);
        FbxFree(node);
        return 0;
    }
    return Fail(kFlibNoNote);
}

template <class W>
int FlibCore<W>::FindNote(Stream* stream, uint32_t value) {
    if (!stream) return Fail(kFlibBadMode);
    for (FlibNode* node = stream->mNotes.mFirst; node; node = node->mNext)
        if (node->mValue == value) return Fail(kFlibNotSupported);
    return Fail(kFlibNoNote);
}

// ---------------------------------------------------------------------------
// Levels.

template <class W>
int FlibCore<W>::SetChunk(Stream* stream, uint32_t tag, Int size) {
    // Puts tag, size, alignment and row flags on the level for reading and writing alike. The
    // fields change even when it fails, so callers save the level first and restore it. Whether
    // the chunk may stand at this place is partly left to them.
    if (!stream) return Fail(kFlibBadMode);
    Level* level = stream->mLevel;
    Level* outer = level->mPrevious;
    level->mTag = tag;
    level->mSize = size;
    // Cleared so that an error found afterwards belongs to this chunk.
    gFlibState.mLastError = 0;
    level->mFlags &= ~kFlibRowFlags;
    // A chunk starts from the alignment of its enclosing group and can only raise it: a "FORM"
    // inside an 8-byte form keeps the mask 7.
    level->mMask = outer ? outer->mMask : 1;
    const uint32_t prefix = tag & kQvTagPrefixMask;
    // Index of the first of three rows in kGroupRows, so the order of that table must match these
    // numbers: forms at 0, catalogues at 3, lists at 6, properties at 9 and structural tags from
    // 12.
    int first = -1;
    if (prefix == kQvTagFORPrefix)
        first = 0;
    else if (prefix == kQvTagCATPrefix)
        first = 3;
    else if (prefix == kQvTagLISPrefix)
        first = 6;
    else if (prefix == kQvTagPROPrefix && outer)
        first = 9;
    auto take = [level](const flib_detail::GroupRow& row) {
        if (static_cast<Int>(row.mMask) > level->mMask) level->mMask = static_cast<Int>(row.mMask);
        level->mFlags |= row.mFlags;
    };
    if (first >= 0) {
        for (int i = first; i < first + 3; ++i) {
            if (flib_detail::kGroupRows[i].mTag != tag) continue;
            take(flib_detail::kGroupRows[i]);
            // A size of 0 on a group is read as "not yet known" rather than as an empty group.
            if (size == 0) level->mSize = W::kSizeBackPatch;
            return 0;
        }
        // A digit in fourth place that has no row, as in "FOR5", is an unknown alignment. Other
        // endings go on as ordinary tags.
        const char fourth = static_cast<char>(tag & 0xFF);
        if (fourth >= '0' && fourth <= '9') return Fail(kFlibBadAlignment);
    }
    if (!outer && prefix != kQvTagFORPrefix && prefix != kQvTagCATPrefix && prefix != kQvTagLISPrefix)
        return Fail(kFlibNotAtTopLevel);
    for (int i = 12; i < 15; ++i) {
        if (flib_detail::kGroupRows[i].mTag != tag) continue;
        take(flib_detail::kGroupRows[i]);
        return 0;
    }
    if ((Flags(stream) & kFlibReadFlag) && (tag == kQvTagFRAM || tag == kQvTagGRUP || tag == kQvTagSHAP)) {
        // These chunks carry no trustworthy size: it is the distance to the
        // next chunk of the three, found by looking ahead.
        char ahead[4096];
        bool failed = false;
        // The look ahead goes past the chunk logic, and the bytes are given back at once, so the
        // position is the same afterwards.
        const Int got = ReadRaw(stream, ahead, static_cast<Int>(sizeof(ahead)), &failed);
        if (got > 0) PushBack(stream, ahead, got);
        // Holds when no further tag turns up in the bytes looked at, at most 4096.
        level->mSize = got;
        const Int limit = (got - 1) & ~static_cast<Int>(1);
        // Chunks start at even distances, hence the step of 2; the second test keeps the
        // comparison within the bytes that were read.
        for (Int i = 0; i < limit && i + 4 <= got; i += 2) {
            if (!std::memcmp(ahead + i, "MARF", 4) || !std::memcmp(ahead + i, "PURG", 4) ||
                !std::memcmp(ahead + i, "PAHS", 4)) {
                level->mSize = i;
                break;
            }
        }
    }
    return 0;
}

// Opens a level inside the group just begun or entered. The inner level continues at the same
// position with the group's alignment; the outer one stands still until PopLevel.
template <class W>
int FlibCore<W>::PushLevel(Stream* stream) {
    if (!stream) return Fail(kFlibBadMode);
    Level* level = stream->mLevel;
    Level* inner = static_cast<Level*>(FbxCalloc(1, sizeof(Level)));
    if (!inner) return Fail(kFlibNoMemory);
    inner->mPrevious = level;
    level->mNext = inner;
    inner->mFlags = level->mFlags & kFlibStreamFlags;
    inner->mOffset = level->mOffset;
    inner->mMask = level->mMask;
    // The buffer is shared with the outer level, and PopLevel frees it only if the inner level has
    // got another one.
    inner->mBuffer = level->mBuffer;
    inner->mDepth = level->mDepth + 1;
    // The end of the group's content. The type's 4 bytes are read already but belong to the size:
    // at position 16 with size 100 the end is 112. With a marker size the sum wraps, and
    // ReadChunkHeader, subtracting the position again, gets a very large room.
    level->mEnd = AddWrap(AddWrap(level->mSize, level->mOffset), -4);
    stream->mLevel = inner;
    return 0;
}

// Leaves the inner level and carries its position outwards. On the root, which cannot be popped,
// it just forgets the chunk.
template <class W>
void FlibCore<W>::PopLevel(Stream* stream) {
    if (!stream) return;
    Level* inner = stream->mLevel;
    Level* outer = inner->mPrevious;
    if (!outer) {
        inner->mTag = 0;
        inner->mSize = 0;
        inner->mType = 0;
        return;
    }
    stream->mLevel = outer;
    outer->mNext = nullptr;
    if (inner->mBuffer != outer->mBuffer) FbxFree(inner->mBuffer);
    // Everything passed inside counts as data of the group: entered at 16 with count 4 and left at
    // 112, the count becomes 100.
    outer->mCount = AddWrap(outer->mCount, AddWrap(inner->mOffset, -outer->mOffset));
    outer->mOffset = inner->mOffset;
    FbxFree(inner);
}

// ---------------------------------------------------------------------------
// Writing chunks.

template <class W>
int FlibCore<W>::WriteHeader(Stream* stream, uint32_t tag, Int size) {
    // Written through Write, not WriteChunkBytes, so the header is not counted in the chunk's own
    // data. The enclosing group still gets it, from the position, when its level is popped.
    char header[W::kHeaderSize];
    PutHeader(header, tag, size);
    if (Write(stream, header, W::kHeaderSize) != W::kHeaderSize)
        return FlibGetError() ? FlibGetError() : kFlibSystemError;
    return 0;
}

// Padding, and therefore not counted in the chunk either. A count of 0 or less writes nothing.
template <class W>
int FlibCore<W>::WriteZeros(Stream* stream, Int count) {
    static const char kZeros[16] = {};
    while (count > 0) {
        const Int piece = count < 16 ? count : 16;
        if (Write(stream, kZeros, piece) != piece) return FlibGetError() ? FlibGetError() : kFlibSystemError;
        count -= piece;
    }
    return 0;
}

// Writes a chunk header and opens the chunk for WriteChunkBytes. A negative size says that the
// length is not known yet; EndChunk then settles it. If any step fails, the level gets its former
// state back.
template <class W>
int FlibCore<W>::BeginChunk(Stream* stream, uint32_t tag, Int size) {
    if (!stream) return Fail(kFlibBadMode);
    Level* level = stream->mLevel;
    const Level saved = *level;
    int status = SetChunk(stream, tag, size);
    Level* outer = level->mPrevious;
    if (!status) {
        // The level counts as having no chunk until the header is really written; the tag is put
        // back at the very end.
        level->mTag = 0;
        if (!outer && !(level->mFlags & kFlibTopLevelRow))
            status = Fail(kFlibNotAtTopLevel);
        else if ((level->mFlags & kFlibInListOnlyRow) &&
                 !(outer && (outer->mFlags & kFlibHoldsPropertiesRow)))
            status = Fail(kFlibPropertyOutsideList);
    }
    if (!status) {
        // A stream that can go back gets the marker that EndChunk later replaces with the real
        // size. One that cannot keeps its marker for good, and a terminator or "GEND" shows the
        // end.
        if (size < 0)
            level->mSize = Sequential(stream) ? W::kSizeSequential : W::kSizeBackPatch;
        else if (outer && static_cast<UInt>(size) + W::kHeaderSize >
                              static_cast<UInt>(outer->mSize) - static_cast<UInt>(outer->mCount))
            status = Fail(kFlibPastChunkEnd);
    }
    if (!status) {
        // The direction flag is what EndChunk and EndGroup go by when they choose between
        // finishing and skipping.
        level->mFlags = (level->mFlags & ~kFlibChunkHeaderRead) | kFlibChunkWriting;
        level->mCount = 0;
        status = WriteHeader(stream, tag, level->mSize);
    }
    if (status) {
        RestoreLevel(level, saved);
        return status;
    }
    level->mTag = tag;
    return 0;
}

// Completes the open chunk at this level: padding, then the size or terminator if it was left
// open. A chunk being read is skipped to its end instead, and without a chunk nothing happens.
template <class W>
int FlibCore<W>::EndChunk(Stream* stream) {
    if (!stream) return Fail(kFlibBadMode);
    Level* level = stream->mLevel;
    if (level->mTag == 0) return 0;
    if (!(level->mFlags & kFlibChunkWriting)) return EndReadChunk(stream);
    if (level->mSize >= 0) {
        // The size is already in the file, so a chunk filled short of it cannot be closed; it
        // stays open for the missing bytes.
        if (level->mSize != level->mCount) return Fail(kFlibBadSize);
        // Five bytes with mask 1 get one zero; six get none.
        const int status = WriteZeros(stream, AlignUp(level->mSize, level->mMask) - level->mCount);
        if (status) return status;
    } else {
        // Only a chunk whose size is never recorded is padded beyond its
        // alignment: its reader scans for the terminator in 4-byte steps.
        // A back-patched size tells the reader where the chunk ends, and
        // bytes past the alignment would be taken for the next header.
        const bool sequentialKind = level->mSize == W::kSizeSequential;
        Int padded = AlignUp(level->mCount, level->mMask);
        if (sequentialKind) padded = AlignUp(padded, W::kDeferredRound - 1);
        int status = WriteZeros(stream, padded - level->mCount);
        if (status) return status;
        if (level->mSize == W::kSizeBackPatch) {
            char field[sizeof(Int)];
            // The stored size is the data without its padding, as for chunks of known size.
            PutSize(field, level->mCount);
            // From behind the padding back to the size field, which lies right before the data.
            // Five bytes of data padded to 6, with a 4-byte size, give 10; after the field is
            // written, 6 forward is the end again.
            const Int back = padded + static_cast<Int>(sizeof(Int));
            // In memory the field is set directly and the position need not move.
            if (InMemory(stream)) {
                const Int at = level->mOffset - back;
                if (at < 0) return Fail(kFlibSystemError);
                std::memcpy(stream->mMemory + at, field, sizeof(Int));
            } else if (SeekRaw(stream, -back, 1) != 0 ||
                       Write(stream, field, static_cast<Int>(sizeof(Int))) != static_cast<Int>(sizeof(Int)) ||
                       SeekRaw(stream, padded, 1) != 0) {
                return Fail(kFlibSystemError);
            }
        } else if (sequentialKind && !(level->mFlags & kFlibStructuralRow)) {
            // Groups do not come here, as they have the structural flag and EndGroup has ended
            // them with "GEND".
            status = WriteHeader(stream, kQvTagEOVC, W::kSizeTerminator);
            if (status) return status;
        }
    }
    // Reached only on success, so after a failure the chunk is still open.
    ClearChunk(level);
    return 0;
}

// A whole chunk in one call. The size must be known here, since a negative one would mean an
// open-ended chunk. If writing the data fails, the chunk stays open on its level.
template <class W>
int FlibCore<W>::WriteChunk(Stream* stream, uint32_t tag, Int size, const void* data) {
    if (!stream) return Fail(kFlibBadMode);
    if (size < 0 || (size > 0 && !data)) return Fail(kFlibBadSize);
    int status = BeginChunk(stream, tag, size);
    if (status) return status;
    if (size > 0 && WriteChunkBytes(stream, data, size) != size)
        return FlibGetError() ? FlibGetError() : kFlibSystemError;
    return EndChunk(stream);
}

template <class W>
int FlibCore<W>::WriteChunkWithWord(Stream* stream, uint32_t tag, Int size, const void* data, uint32_t word) {
    if (!stream) return Fail(kFlibBadMode);
    // The chunk holds the word and size - 4 bytes of data.
    if (size < 4 || (size > 4 && !data)) return Fail(kFlibBadSize);
    int status = BeginChunk(stream, tag, size);
    if (status) return status;
    if (WriteChunkBytes(stream, &word, 4) != 4 ||
        (size > 4 && WriteChunkBytes(stream, data, size - 4) != size - 4))
        return FlibGetError() ? FlibGetError() : kFlibSystemError;
    return EndChunk(stream);
}

// Starts a group of unknown size, writes its type and pushes a level for the chunks inside.
// EndGroup is the counterpart.
template <class W>
int FlibCore<W>::BeginGroup(Stream* stream, uint32_t groupTag, uint32_t type) {
    if (!stream) return Fail(kFlibBadMode);
    // The highest bit of a type must be clear, which any tag of plain ASCII letters satisfies.
    if (static_cast<int32_t>(type) < 0) return Fail(kFlibNegativeType);
    int status = BeginChunk(stream, groupTag, -1);
    if (status) return status;
    char bytes[4];
    flib_detail::PutWord(bytes, type);
    // The type goes through the chunk, so its 4 bytes count in the group's size; PushLevel relies
    // on that.
    if (WriteChunkBytes(stream, bytes, 4) != 4) return FlibGetError() ? FlibGetError() : kFlibSystemError;
    return PushLevel(stream);
}

// Leaves the current level and ends the group around it, for writing and reading. A chunk still
// open inside must be ended before, as EndOpenChunks does.
template <class W>
int FlibCore<W>::EndGroup(Stream* stream) {
    if (!stream) return Fail(kFlibBadMode);
    Level* level = stream->mLevel;
    Level* outer = level->mPrevious;
    if (!outer) {
        level->mTag = 0;
        return 0;
    }
    // The level was pushed without a group chunk around it, so there is nothing to complete.
    if (outer->mTag == 0) {
        PopLevel(stream);
        return 0;
    }
    if (!(outer->mFlags & kFlibChunkWriting)) return LeaveGroup(stream);
    // The end mark is written while the inner level is still current, so that popping it adds the
    // mark to the group's count.
    if (outer->mSize < 0 && Sequential(stream)) {
        const int status = WriteHeader(stream, kQvTagGEND, 0);
        if (status) return status;
    }
    // This order matters: the pop brings the full count to the outer level, and EndChunk then
    // patches exactly that number.
    PopLevel(stream);
    return EndChunk(stream);
}

// Inside a chunk the text is written with its closing zero byte; outside one it goes without, and
// an empty text writes nothing.
template <class W>
int FlibCore<W>::WriteString(Stream* stream, const char* text) {
    if (!stream) return Fail(kFlibBadMode);
    if (!text) return Fail(kFlibBadSize);
    const size_t length = std::strlen(text);
    if (length >= 0x7FFFFFF0u) return Fail(kFlibBadSize);
    if (stream->mLevel->mTag != 0) {
        const Int total = static_cast<Int>(length) + 1;
        if (WriteChunkBytes(stream, text, total) != total)
            return FlibGetError() ? FlibGetError() : kFlibSystemError;
    } else if (length > 0 && Write(stream, text, static_cast<Int>(length)) != static_cast<Int>(length)) {
        return FlibGetError() ? FlibGetError() : kFlibSystemError;
    }
    return 0;
}

// Lets the caller compose a chunk of at most size bytes in place and decide its real length in
// EndScratchChunk. Returns the address of the data, with the header already in front of it.
// Nothing is written, and the position does not move.
template <class W>
void* FlibCore<W>::BeginScratchChunk(Stream* stream, uint32_t tag, int32_t size) {
    if (!stream) return Fail(kFlibBadMode), nullptr;
    Level* level = stream->mLevel;
    if (level->mTag != 0) return Fail(kFlibChunkOpen), nullptr;
    // The subtraction leaves enough room for the header to be added without leaving the 32-bit
    // range.
    if (size < 0 || size > INT32_MAX - 2 * W::kHeaderSize) return Fail(kFlibBadSize), nullptr;
    const Level saved = *level;
    int status = SetChunk(stream, tag, size);
    // No chunk is open at the level in the meantime; what EndScratchChunk still needs from
    // SetChunk is the alignment mask.
    level->mTag = 0;
    Level* outer = level->mPrevious;
    if (!status) {
        const Int padded = AlignUp(size, level->mMask);
        if (!outer && !(level->mFlags & kFlibTopLevelRow))
            status = Fail(kFlibNotAtTopLevel);
        else if ((level->mFlags & kFlibInListOnlyRow) &&
                 !(outer && (outer->mFlags & kFlibHoldsPropertiesRow)))
            status = Fail(kFlibPropertyOutsideList);
        else if (outer && static_cast<UInt>(outer->mSize) - static_cast<UInt>(outer->mCount) <
                              static_cast<UInt>(padded) + W::kHeaderSize)
            status = Fail(kFlibPastChunkEnd);
    }
    // Only data and header are reserved by count. The padding, at most 7 bytes, fits in the 8
    // spare bytes that Reserve adds.
    char* area =
        status ? nullptr : static_cast<char*>(Reserve(stream, size + static_cast<int32_t>(W::kHeaderSize)));
    if (!area) {
        RestoreLevel(level, saved);
        return nullptr;
    }
    level->mTag = 0;
    PutHeader(area, tag, size);
    return area + W::kHeaderSize;
}

// Writes the chunk composed since BeginScratchChunk. An actualSize of 0 keeps the announced size,
// and a negative one drops the chunk without writing.
template <class W>
int FlibCore<W>::EndScratchChunk(Stream* stream, int32_t actualSize) {
    if (!stream) return Fail(kFlibBadMode);
    if (actualSize < 0) return 0;
    Level* level = stream->mLevel;
    const Int reserved = stream->mReserved;
    if (static_cast<Int>(actualSize) + W::kHeaderSize > reserved) return Fail(kFlibBadSize);
    Int actual = actualSize == 0 ? reserved - W::kHeaderSize : actualSize;
    // The same place that Reserve returned, provided the position has not changed since.
    char* area = InMemory(stream) ? stream->mMemory + stream->mLevel->mOffset : stream->mScratch;
    // The header was made for the announced size and is corrected only when fewer bytes were used.
    if (actual != reserved - W::kHeaderSize) PutSize(area + W::kHeaderSize - sizeof(Int), actual);
    const Int padded = AlignUp(actual, level->mMask);
    // The padding may hold leftovers of an earlier use of the area, so it is zeroed before it is
    // written.
    std::memset(area + W::kHeaderSize + actual, 0, static_cast<size_t>(padded - actual));
    const int status = Commit(stream, static_cast<int32_t>(padded + W::kHeaderSize));
    if (status) return status;
    level->mCount = AddWrap(level->mCount, padded + W::kHeaderSize);
    level->mFlags &= ~kFlibRowFlags;
    return 0;
}

// ---------------------------------------------------------------------------
// Reading chunks.

template <class W>
int FlibCore<W>::ReadChunkHeader(Stream* stream, uint32_t* tag, Int* size) {
    // Makes the next chunk current and tells its kind: 0 for a data chunk, kFlibIsGroup for a
    // group, kFlibEnd at the end of the enclosing group or of the data. The same header is
    // reported again until the chunk is finished, so a caller may look first and decide later.
    if (!stream) return Fail(kFlibBadMode);
    Level* level = stream->mLevel;
    Level* outer = level->mPrevious;
    if (level->mTag != 0 && (level->mFlags & kFlibChunkHeaderRead)) {
        // "GEND" stays the current chunk, so each further call reports the end again.
        if (level->mTag == kQvTagGEND) return kFlibEnd;
        if (tag) *tag = level->mTag;
        if (size) *size = level->mSize;
        return (level->mFlags & kFlibGroupRow) ? kFlibIsGroup : 0;
    }
    // Inside a group this is what is left up to its end, very large for an unknown size; at the
    // root there is no group to set a limit.
    const Int remaining = outer ? AddWrap(outer->mEnd, -level->mOffset) : W::kTopRoom;
    if (remaining == 0) return kFlibEnd;
    // Something is left in the group, but not enough for one header.
    if (static_cast<UInt>(remaining) < static_cast<UInt>(W::kHeaderSize)) return Fail(kFlibGroupTooShort);
    char header[W::kHeaderSize];
    bool failed = false;
    if (ReadRaw(stream, header, W::kHeaderSize, &failed) != W::kHeaderSize)
        return failed ? kFlibSystemError : kFlibEnd;
    const Level saved = *level;
    const uint32_t readTag = flib_detail::GetWord(header);
    const Int readSize = GetSize(header + W::kHeaderSize - sizeof(Int));
    int status = 0;
    // The markers are the four lowest numbers of the width, 0x80000000 to 0x80000003 for a 4-byte
    // size. Without the sign bit and the lowest two bits nothing may remain.
    if (readSize < 0) {
        // Of the negative sizes only the four sentinels are valid.
        if (static_cast<UInt>(readSize) & static_cast<UInt>(std::numeric_limits<Int>::max()) &
            ~static_cast<UInt>(3))
            status = Fail(outer ? kFlibBadSize : kFlibNotAtTopLevel);
    } else if (remaining < W::kHeaderSize || readSize > remaining - W::kHeaderSize) {
        // Compared without adding to the size, which could overflow.
        status = Fail(kFlibBadSize);
    }
    if (!status) {
        // Set before SetChunk, which replaces the row flags and leaves these.
        level->mFlags = (level->mFlags & ~kFlibChunkWriting) | kFlibChunkHeaderRead;
        level->mCount = 0;
        status = SetChunk(stream, readTag, readSize);
    }
    if (!status) {
        if (!outer && !(level->mFlags & kFlibTopLevelRow))
            status = Fail(kFlibNotAtTopLevel);
        else if ((level->mFlags & kFlibInListOnlyRow) &&
                 !(outer && (outer->mFlags & kFlibHoldsPropertiesRow)))
            status = Fail(kFlibPropertyOutsideList);
    }
    // The type is part of the group's data, so reading it here leaves the count at 4, just as in
    // BeginGroup.
    if (!status && (level->mFlags & kFlibGroupRow)) {
        char type[4];
        if (ReadChunkBytes(stream, type, 4) != 4)
            status = FlibGetError() ? FlibGetError() : kFlibNothingRead;
        else
            level->mType = flib_detail::GetWord(type);
    }
    if (status) {
        RestoreLevel(level, saved);
        return status;
    }
    if ((level->mFlags & kFlibStructuralRow) && !(level->mFlags & kFlibGroupRow)) {
        if (readTag == kQvTagGEND) {
            if (outer) {
                // The size the group should have, its type included: entered at 16, with the
                // "GEND" header ending at 48, it is 48 - 16 + 4 = 36.
                const Int measured = AddWrap(AddWrap(level->mOffset, -outer->mOffset), 4);
                // A group whose size was never patched learns it here, which lets LeaveGroup go to
                // its end by a seek.
                if (outer->mSize == W::kSizeBackPatch)
                    outer->mSize = measured;
                else if (outer->mSize >= 0 && outer->mSize != measured)
                    return Fail(kFlibGroupSizeMismatch);
            }
            return kFlibEnd;
        }
        if (readTag == kQvTagPATH) return Fail(kFlibNotSupported);
    }
    if (tag) *tag = level->mTag;
    if (size) *size = level->mSize;
    return (level->mFlags & kFlibGroupRow) ? kFlibIsGroup : 0;
}

// Finds the end of a chunk without a recorded size, which is marked by a terminator header behind
// the data. It leaves the stream just after that header.
template <class W>
int FlibCore<W>::SkipTerminator(Stream* stream) {
    Level* level = stream->mLevel;
    // The writer padded the data to its alignment and then to a multiple of
    // the rounding; the terminator follows on a 4-byte step from there.
    const Int padded = AlignUp(AlignUp(level->mCount, level->mMask), W::kDeferredRound - 1);
    if (padded > level->mCount && Seek(stream, padded - level->mCount, 1) != 0)
        return Fail(kFlibNoTerminator);
    // The header's length in words: 2 for FLIB and 4 for FLIB8. That many words are compared at
    // once.
    constexpr int kWords = W::kHeaderSize / 4;
    uint32_t window[4] = {};
    int seen = 0;
    for (;;) {
        char word[4];
        bool failed = false;
        if (ReadRaw(stream, word, 4, &failed) != 4)
            return failed ? kFlibSystemError : Fail(kFlibNoTerminator);
        // The window slides by one word, so a terminator is found at any 4-byte step. Until it has
        // been filled once, the leading zeros are not compared.
        for (int i = 0; i + 1 < kWords; ++i) window[i] = window[i + 1];
        window[kWords - 1] = flib_detail::GetWord(word);
        if (++seen < kWords) continue;
        // "EOVC", then (FLIB8) 4 reserved bytes, then the terminator's size:
        // its high word 0x80000000, in FLIB8 followed by a zero word.
        const bool found =
            window[0] == kQvTagEOVC &&
            (kWords == 2 ? window[1] == 0x80000000u : window[2] == 0x80000000u && window[3] == 0);
        if (found) return 0;
    }
}

// Passes over what is left of the current chunk, read or not, and makes the level ready for the
// next header.
template <class W>
int FlibCore<W>::FinishReadChunk(Stream* stream) {
    Level* level = stream->mLevel;
    if (level->mTag == 0) return 0;
    int status = 0;
    if (level->mFlags & kFlibGroupRow) {
        // A group whose header was read but not entered is skipped whole.
        if (level->mDepth + 1 > kFlibMaxReadDepth) return Fail(kFlibBadSize);
        // The level just pushed is the one LeaveGroup pops again, after walking or seeking to the
        // group's end.
        status = PushLevel(stream);
        return status ? status : LeaveGroup(stream);
    }
    if (level->mFlags & kFlibStructuralRow) {
        // "GEND" and "PATH" carry nothing to skip.
    } else if (level->mSize == W::kSizeSequential) {
        status = SkipTerminator(stream);
    } else if (level->mSize < 0) {
        // Any other marker means that the size was to be filled in later and was not, so the end
        // cannot be found.
        status = Fail(Sequential(stream) ? kFlibBadSize : kFlibUnpatchedSize);
    } else {
        // Data of size 5 with mask 1 takes 6 bytes; after 2 have been read, 4 are skipped. The
        // padding is passed over even when all data was read.
        const Int target = AlignUp(level->mSize, level->mMask);
        if (target != level->mCount) status = Seek(stream, target - level->mCount, 1);
    }
    if (status) return status;
    ClearChunk(level);
    return 0;
}

template <class W>
int FlibCore<W>::EndReadChunk(Stream* stream) {
    if (!stream) return Fail(kFlibBadMode);
    return FinishReadChunk(stream);
}

// Gives the next size bytes of the chunk by address and counts them. In memory that is the region
// itself, so changing the bytes changes the region; otherwise it is the scratch area, which later
// calls use again.
template <class W>
void* FlibCore<W>::ReadChunkData(Stream* stream, int32_t size) {
    if (!stream) return Fail(kFlibBadMode), nullptr;
    if (size < 0) return Fail(kFlibBadSize), nullptr;
    Level* level = stream->mLevel;
    if (InMemory(stream)) {
        const UInt room = static_cast<UInt>(level->mSize) - static_cast<UInt>(level->mCount);
        // A request past the chunk is refused whole here, because a caller with an address could
        // not see that fewer bytes came.
        if (static_cast<UInt>(size) > room) return Fail(kFlibPastChunkEnd), nullptr;
        if (stream->mEnd - level->mOffset < size) return Fail(kFlibShortRead), nullptr;
        char* at = stream->mMemory + level->mOffset;
        Advance(stream, size, false);
        level->mCount = AddWrap(level->mCount, size);
        return at;
    }
    // A size past the known end of a file fails before anything is allocated.
    if (!Sequential(stream) && stream->mEnd >= 0 && stream->mEnd - level->mOffset < size)
        return Fail(kFlibBadSize), nullptr;
    if (!EnsureScratch(stream, size)) return nullptr;
    if (ReadChunkBytes(stream, stream->mScratch, size) != size) return nullptr;
    return stream->mScratch;
}

// Reads a complete chunk and finishes it. The returned data follows the rules of ReadChunkData,
// and skipping the padding does not disturb it.
template <class W>
void* FlibCore<W>::ReadChunk(Stream* stream, uint32_t* tag, Int* size) {
    if (!stream) return Fail(kFlibBadMode), nullptr;
    if (!stream->mLevel->mPrevious) return Fail(kFlibNoGroup), nullptr;
    uint32_t readTag = 0;
    Int readSize = 0;
    // Null also comes for a group and at the end. A group's header stays current, so EnterGroup
    // can still take it up.
    if (ReadChunkHeader(stream, &readTag, &readSize) != 0) return nullptr;
    // Chunks without a recorded size have no length that could be read in one go.
    if (readSize < 0 || static_cast<uint64_t>(readSize) > 0x7FFFFFF0u) return Fail(kFlibBadSize), nullptr;
    void* data = ReadChunkData(stream, static_cast<int32_t>(readSize));
    if (!data) return nullptr;
    if (tag) *tag = readTag;
    if (size) *size = readSize;
    return FinishReadChunk(stream) == 0 ? data : nullptr;
}

// Like ReadChunk, but the data is in a block of its own, which the caller must free with FbxFree.
// It is not bound to the stream and outlives it.
template <class W>
void* FlibCore<W>::ReadChunkAlloc(Stream* stream, uint32_t* tag, Int* size) {
    if (!stream) return Fail(kFlibBadMode), nullptr;
    if (!stream->mLevel->mPrevious) return Fail(kFlibNoGroup), nullptr;
    uint32_t readTag = 0;
    Int readSize = 0;
    if (ReadChunkHeader(stream, &readTag, &readSize) != 0) return nullptr;
    if (readSize < 0) return Fail(kFlibBadSize), nullptr;
    const Level* level = stream->mLevel;
    // A size that goes beyond the file fails before memory is asked for.
    if (!Sequential(stream) && stream->mEnd >= 0 && stream->mEnd - level->mOffset < readSize)
        return Fail(kFlibBadSize), nullptr;
    if (static_cast<uint64_t>(readSize) > SIZE_MAX - 1) return Fail(kFlibNoMemory), nullptr;
    // An empty chunk still gets a block, so that null keeps its meaning of "nothing read".
    void* block = FbxMalloc(readSize > 0 ? static_cast<size_t>(readSize) : 1);
    if (!block) return Fail(kFlibNoMemory), nullptr;
    if (ReadChunkBytes(stream, block, readSize) != readSize || FinishReadChunk(stream) != 0) {
        FbxFree(block);
        return nullptr;
    }
    if (tag) *tag = readTag;
    if (size) *size = readSize;
    return block;
}

// Goes into the next group, or into the one whose header was just read, so that the chunks inside
// can be read. LeaveGroup or EndGroup is the way out.
template <class W>
int FlibCore<W>::EnterGroup(Stream* stream, uint32_t* groupTag, uint32_t* type) {
    if (!stream) return Fail(kFlibBadMode);
    Level* level = stream->mLevel;
    const bool current =
        level->mTag != 0 && (level->mFlags & kFlibChunkHeaderRead) && (level->mFlags & kFlibGroupRow);
    if (!current) {
        const int result = ReadChunkHeader(stream, nullptr, nullptr);
        // A data chunk stays current with its header read, and the caller can go on to read or
        // skip it.
        if (result == 0) return kFlibNotGroup;
        if (result == kFlibNothingRead && !level->mPrevious) {
            gFlibState.mLastError = 0;
            return kFlibEnd;
        }
        if (result != kFlibIsGroup) return result;
    }
    // The number of levels is bounded, as each one costs an allocation and the file decides how
    // many there are.
    if (level->mDepth + 1 > kFlibMaxReadDepth) return Fail(kFlibBadSize);
    const int status = PushLevel(stream);
    if (status) return status;
    // The variable still points to the level that holds the group, while mLevel is already the new
    // one inside.
    if (groupTag) *groupTag = level->mTag;
    if (type) *type = level->mType;
    return 0;
}

// Runs after PopLevel, on the level that holds the group, with the count covering everything
// inside. The parameter scanned says that the end was found by reading instead of from the size.
template <class W>
int FlibCore<W>::FinishGroupChunk(Stream* stream, bool scanned) {
    Level* level = stream->mLevel;
    // The group's own padding: to its alignment for a known size, and as its
    // writer padded it when the size was never recorded.
    const Int padded = level->mSize >= 0
                           ? AlignUp(level->mSize, level->mMask)
                           : AlignUp(AlignUp(level->mCount, level->mMask), W::kDeferredRound - 1);
    if (padded > level->mCount) {
        const int status = Seek(stream, padded - level->mCount, 1);
        if (status) return status;
    }
    if (scanned) {
        // Some writers end a group of unrecorded size with a terminator too.
        char header[W::kHeaderSize];
        bool failed = false;
        const Int got = ReadRaw(stream, header, W::kHeaderSize, &failed);
        // Anything but a terminator belongs to what follows the group and is given back, also when
        // fewer bytes than a header were left.
        if (got > 0 && !(got == W::kHeaderSize && flib_detail::GetWord(header) == kQvTagEOVC))
            PushBack(stream, header, got);
    }
    ClearChunk(level);
    // ClearChunk leaves the type, so it is reset here for the next chunk.
    level->mType = 0;
    return 0;
}

// Skips the rest of the current group and makes the level around it current. A known size needs
// one seek; an unknown one means walking chunk by chunk up to the end mark.
template <class W>
int FlibCore<W>::LeaveGroup(Stream* stream) {
    if (!stream) return Fail(kFlibBadMode);
    Level* level = stream->mLevel;
    // Not inside a group: only a chunk at this level can be forgotten.
    if (!level->mPrevious || level->mPrevious->mTag == 0) {
        ClearChunk(level);
        return 0;
    }
    // Nested groups are walked with the levels as the only stack, so a deep
    // file costs no recursion.
    const Int stopDepth = level->mDepth;
    for (;;) {
        level = stream->mLevel;
        Level* outer = level->mPrevious;
        bool scanned = false;
        if (outer->mSize >= 0) {
            // The outer position lies behind the type, hence the 4: entered at 16 with size 100,
            // the target is 112. Unread chunks and an unfinished one are passed over together.
            const int status = Seek(stream, AddWrap(AddWrap(outer->mOffset, outer->mSize), -4), 0);
            if (status) return status;
        } else {
            // A chunk that was begun but not finished is reported again, so the walk starts with
            // skipping its rest.
            const int result = ReadChunkHeader(stream, nullptr, nullptr);
            if (result == 0) {
                const int status = FinishReadChunk(stream);
                if (status) return status;
                continue;
            }
            if (result == kFlibIsGroup) {
                if (level->mDepth + 1 > kFlibMaxReadDepth) return Fail(kFlibBadSize);
                const int status = PushLevel(stream);
                if (status) return status;
                continue;
            }
            if (result != kFlibEnd) return result;
            // The end was found by reading, so a terminator may follow, and FinishGroupChunk looks
            // for it.
            scanned = true;
        }
        PopLevel(stream);
        const int status = FinishGroupChunk(stream, scanned);
        if (status) return status;
        if (stream->mLevel->mDepth < stopDepth) return 0;
    }
}

template <class W>
int FlibCore<W>::SkipGroup(Stream* stream) {
    if (!stream) return Fail(kFlibBadMode);
    if (EnterGroup(stream, nullptr, nullptr) != 0) return FlibGetError();
    return LeaveGroup(stream);
}

// Reads up to and including a line end, or up to a zero byte, which is taken from the stream but
// not stored. The text "a\r\n" therefore gives two lines, "a\r" and "\n". A line longer than the
// buffer comes in several pieces.
template <class W>
char* FlibCore<W>::ReadLine(Stream* stream, char* buffer, int capacity) {
    if (!stream || !buffer || capacity < 2) return nullptr;
    int length = 0;
    bool gotAny = false;
    while (length < capacity - 1) {
        char c = 0;
        bool failed = false;
        // In an open chunk the reading stops at the chunk's end; outside one it goes on to the end
        // of the data.
        const Int got =
            stream->mLevel->mTag != 0 ? ReadChunkBytes(stream, &c, 1) : ReadRaw(stream, &c, 1, &failed);
        if (got != 1) break;
        gotAny = true;
        if (c == '\0') break;
        buffer[length++] = c;
        if (c == '\n' || c == '\r') break;
    }
    // Null means that not one byte was left; a zero byte in first place gives an empty string
    // instead.
    if (!gotAny) return nullptr;
    buffer[length] = '\0';
    return buffer;
}

}  // namespace orvan
