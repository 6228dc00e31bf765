/*
 * Two file objects with the FbxFile interface: one puts its own large buffer between the caller
 * and a disk file, the other reads and writes a growing block of memory. In the buffered one,
 * small reads and writes are served from the buffer, while requests that would fill it go straight
 * to the C library file. Its one buffer works in one direction at a time, so mFilePosition means
 * different things: in a write mode the file offset of the buffer's first byte, in read mode the
 * offset just past its last. Code that uses mFile directly must first write out or drop the
 * buffer.
 */
#include "core/file_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"

namespace orvan {
namespace {

constexpr uint32_t kLargestPlainBufferSize = 32768;
constexpr uint32_t kLargeBufferSize = 33554432;

}  // namespace

// mBufferSize is the size to ask for at the next open; mActiveSize is that of the buffer now held,
// 0 while closed.
FbxBufferedFile::FbxBufferedFile()
    : mBufferSize(kDefaultBufferSize),
      mActiveSize(0),
      mBuffer(nullptr),
      mWriteFailed(false),
      mBufferPosition(0),
      mCount(0),
      mFilePosition(0) {}

// Closes here because the base destructor reaches only FbxFile::Close, which would lose the
// unwritten bytes and leak the buffer.
FbxBufferedFile::~FbxBufferedFile() { FbxBufferedFile::Close(); }

// Refusing streams keeps mStreamMode false, so the other methods can use mFile without asking.
bool FbxBufferedFile::OpenStream(FbxStream* /*stream*/, void* /*streamData*/) { return false; }

char* FbxBufferedFile::AllocateBuffer(uint32_t& size) const {
    // A request of 32768 is taken as it is, while 32769 already gets the full 33554432 bytes. The
    // caller owns the buffer and learns its real size through `size`.
    size = mBufferSize == 0                         ? kDefaultBufferSize
           : mBufferSize > kLargestPlainBufferSize ? kLargeBufferSize
                                                   : mBufferSize;
    char* buffer = static_cast<char*>(FbxMalloc(size));
    if (buffer) std::memset(buffer, 0, size);
    return buffer;
}

bool FbxBufferedFile::Open(const char* path, int mode, bool /*binary*/) {
    if (mOpened || mode < eReadOnly || mode > eCreateReadWrite) return false;
    // Mode eReadWrite is opened, and recorded in mMode, as eReadOnly. Append mode was refused
    // above: the position count starts at 0.
    const int fileMode = mode == eReadWrite ? eReadOnly : mode;
    // The buffer comes first, so that a file is never created or emptied for
    // an Open that then fails for want of memory.
    uint32_t size = 0;
    char* buffer = AllocateBuffer(size);
    if (!buffer) return false;
    if (!FbxFile::Open(path, fileMode, true)) {
        FbxFree(buffer);
        return false;
    }
    TakeBuffer(buffer, size);
    return true;
}

bool FbxBufferedFile::OpenCreated(std::FILE* file, const char* path) {
    if (!file) return false;
    uint32_t size = 0;
    // An object already open gets no buffer and so takes the failure path, which closes `file` and
    // leaves the current file alone.
    char* buffer = mOpened ? nullptr : AllocateBuffer(size);
    if (!buffer) {
        std::fclose(file);
        return false;
    }
    // On failure the base has already closed `file`; closing it here again would be a double
    // close.
    if (!FbxFile::OpenCreated(file, path)) {
        FbxFree(buffer);
        return false;
    }
    TakeBuffer(buffer, size);
    return true;
}

// Must run right after the open, before any other use of mFile: setvbuf is valid only then, and
// the zeroed positions assume a file standing at its start.
void FbxBufferedFile::TakeBuffer(char* buffer, uint32_t size) {
    // The C library's own buffer would hold back what this one wrote out.
    std::setvbuf(mFile, nullptr, _IONBF, 0);
    mBuffer = buffer;
    mActiveSize = size;
    mWriteFailed = false;
    mBufferPosition = 0;
    mCount = 0;
    mFilePosition = 0;
}

bool FbxBufferedFile::Close() {
    if (!mOpened) return true;
    // Needs mFile still open, so it comes before the base close. After an earlier failed write it
    // answers false again, so the loss shows in the result of Close.
    const bool written = !IsWriting() || WriteOutBuffer();
    FbxFree(mBuffer);
    mBuffer = nullptr;
    mActiveSize = 0;
    mBufferPosition = 0;
    mCount = 0;
    mFilePosition = 0;
    mWriteFailed = false;
    const bool closed = FbxFile::Close();
    return written && closed;
}

// Empties the buffer into the file and leaves the file at the logical position. A failure sticks
// until the close, and the buffered bytes are dropped rather than tried again.
bool FbxBufferedFile::WriteOutBuffer() {
    if (mWriteFailed) return false;
    if (mCount == 0) return true;
    ReserveAhead(mCount);
    const size_t written = std::fwrite(mBuffer, 1, mCount, mFile);
    const int64_t logical = mFilePosition + static_cast<int64_t>(mBufferPosition);
    bool ok = written == mCount;
    // After a seek back inside the buffer all mCount bytes are still written, then the file steps
    // back. With mFilePosition 1000, mCount 300 and mBufferPosition 100, the write ends at 1300
    // and the seek goes to 1100.
    if (ok && mBufferPosition != mCount) ok = platform::FileSeek(mFile, logical, eBegin) == 0;
    if (ok) mFilePosition = logical;
    else mWriteFailed = true;
    mBufferPosition = 0;
    mCount = 0;
    return ok;
}

// Leaves mFilePosition at the buffer's end, where the file really stands. With unread bytes still
// buffered, the caller must therefore seek as well, or they are skipped.
void FbxBufferedFile::DropReadBuffer() {
    mBufferPosition = 0;
    mCount = 0;
}

// Expects an empty buffer; otherwise these bytes would overtake the ones waiting in it.
size_t FbxBufferedFile::WriteThrough(const void* data, size_t size) {
    ReserveAhead(size);
    const size_t written = std::fwrite(data, 1, size, mFile);
    mFilePosition += static_cast<int64_t>(written);
    if (written != size) mWriteFailed = true;
    return written;
}

size_t FbxBufferedFile::Write(const void* data, size_t size) {
    if (!mOpened || !data || !IsWriting() || mWriteFailed) return 0;
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    // Bytes of this call known to have reached the file: the count answered
    // when a write-out fails.
    size_t confirmed = 0;
    while (done < size) {
        const size_t remaining = size - done;
        // Waiting bytes must go first, so even a large block starts by filling the buffer. With a
        // 100-byte buffer holding 60, a write of 250 copies 40, writes out 100 and sends the other
        // 210 directly.
        if (remaining < mActiveSize || mCount > 0) {
            const size_t room = mActiveSize - mBufferPosition;
            const size_t n = remaining < room ? remaining : room;
            std::memcpy(mBuffer + mBufferPosition, bytes + done, n);
            mBufferPosition += n;
            if (mBufferPosition > mCount) mCount = mBufferPosition;
            done += n;
            if (done == size) return size;
            if (!WriteOutBuffer()) return confirmed;
            confirmed = done;
        } else {
            return done + WriteThrough(bytes + done, remaining);
        }
    }
    return size;
}

size_t FbxBufferedFile::Read(void* buffer, size_t size) {
    if (!mOpened || !buffer) return 0;
    char* out = static_cast<char*>(buffer);
    if (IsWriting()) {
        // Reading back in a write mode: the file must hold everything first.
        if (!WriteOutBuffer()) return 0;
        const size_t got = std::fread(out, 1, size, mFile);
        mFilePosition += static_cast<int64_t>(got);
        return got;
    }
    size_t served = 0;
    for (;;) {
        if (mCount > mBufferPosition) {
            const size_t available = mCount - mBufferPosition;
            const size_t n = size - served < available ? size - served : available;
            std::memcpy(out + served, mBuffer + mBufferPosition, n);
            mBufferPosition += n;
            served += n;
            if (served == size) return served;
        }
        DropReadBuffer();
        // A short refill sets this flag while its bytes are still being served, so it is tested
        // only once the buffer is used up.
        if (std::feof(mFile)) return served;
        const size_t remaining = size - served;
        // The rest would fill the buffer anyway, so it is read directly into the caller's memory.
        // The buffer stays empty and mFilePosition is then the logical position itself.
        if (remaining >= mActiveSize) {
            const size_t got = std::fread(out + served, 1, remaining, mFile);
            mFilePosition += static_cast<int64_t>(got);
            return served + got;
        }
        const size_t refill = std::fread(mBuffer, 1, mActiveSize, mFile);
        if (refill == 0) return served;
        mFilePosition += static_cast<int64_t>(refill);
        mCount = refill;
        mBufferPosition = 0;
    }
}

int FbxBufferedFile::Seek(int64_t offset, int origin) {
    if (!mOpened) return 0;
    // Made absolute through Tell, because the file itself stands elsewhere than the caller's
    // position while bytes are buffered.
    if (origin == eCurrent) {
        offset += Tell();
        origin = eBegin;
    }
    if (origin == eEnd) {
        if (IsWriting()) {
            // Buffered bytes may lengthen the file, so they are written before its end is looked
            // up.
            if (!WriteOutBuffer()) return -1;
        } else {
            DropReadBuffer();
        }
        if (platform::FileSeek(mFile, offset, eEnd) != 0) return -1;
        mFilePosition = platform::FileTell(mFile);
        return 0;
    }
    if (origin != eBegin) return -1;
    if (IsWriting()) {
        // The upper bound is included, as writing may go on right behind the last buffered byte.
        // With mFilePosition 1000 and mCount 300, offsets 1000 to 1300 only move mBufferPosition.
        if (offset >= mFilePosition && offset <= mFilePosition + static_cast<int64_t>(mCount)) {
            mBufferPosition = static_cast<size_t>(offset - mFilePosition);
            return 0;
        }
        if (!WriteOutBuffer()) return -1;
    } else {
        const int64_t start = mFilePosition - static_cast<int64_t>(mCount);
        // Here the upper bound is excluded, since no byte is buffered there. With mFilePosition
        // 500 and mCount 200, offsets 300 to 499 stay in the buffer.
        if (mCount > 0 && offset >= start && offset < mFilePosition) {
            mBufferPosition = static_cast<size_t>(offset - start);
            return 0;
        }
        DropReadBuffer();
    }
    if (platform::FileSeek(mFile, offset, eBegin) != 0) return -1;
    mFilePosition = offset;
    return 0;
}

int64_t FbxBufferedFile::Tell() const {
    if (!mOpened) return 0;
    if (IsWriting()) return mFilePosition + static_cast<int64_t>(mBufferPosition);
    if (mCount > 0) return mFilePosition - static_cast<int64_t>(mCount) + static_cast<int64_t>(mBufferPosition);
    return mFilePosition;
}

// The base version reads from mFile itself, so the file is first brought to the logical position
// and mFilePosition is taken from it afterwards. The seek comes before the drop, so that a failed
// one leaves the buffer usable.
char* FbxBufferedFile::ReadString(char* buffer, size_t size, bool stopAtFirstWhiteSpace) {
    if (!mOpened || !buffer) return nullptr;
    if (IsWriting()) {
        if (!WriteOutBuffer()) return nullptr;
    } else {
        const int64_t logical = Tell();
        if (platform::FileSeek(mFile, logical, eBegin) != 0) return nullptr;
        DropReadBuffer();
        mFilePosition = logical;
    }
    char* result = FbxFile::ReadString(buffer, size, stopAtFirstWhiteSpace);
    const int64_t position = platform::FileTell(mFile);
    if (position >= 0) mFilePosition = position;
    return result;
}

bool FbxBufferedFile::Truncate(int64_t /*size*/) { return false; }

bool FbxBufferedFile::EndOfFile() const {
    if (!mOpened) return false;
    const bool atEnd = std::feof(mFile) != 0;
    // A 250-byte file read through a larger buffer raises the end flag at the first refill; the
    // end is reported only when all 250 bytes are consumed.
    if (mCount > 0) return mBufferPosition >= mCount && atEnd;
    return atEnd;
}

int64_t FbxBufferedFile::GetSize() { return 0; }

void FbxBufferedFile::GetMemoryBlock(void** /*block*/, size_t* /*unused*/) {}

FbxMemoryFile::FbxMemoryFile() : mMemory(nullptr), mSize(0), mPosition(0) {}

FbxMemoryFile::~FbxMemoryFile() { FbxMemoryFile::Close(); }

// Write may pass `block` to FbxRealloc, so it must come from the matching allocator. A block
// attached earlier is forgotten, not freed.
bool FbxMemoryFile::AttachMemory(void* block, size_t size) {
    if (!block) return false;
    mMemory = block;
    mSize = size;
    mPosition = 0;
    mOpened = true;
    mStreamMode = false;
    mMode = eCreateReadWrite;
    return true;
}

bool FbxMemoryFile::OpenStream(FbxStream* /*stream*/, void* /*streamData*/) { return false; }

bool FbxMemoryFile::Open(const char* /*path*/, int /*mode*/, bool /*binary*/) { return false; }

bool FbxMemoryFile::OpenCreated(std::FILE* file, const char* /*path*/) {
    if (file) std::fclose(file);
    return false;
}

// The block is not freed: whoever wants it must fetch it with GetMemoryBlock before closing, as
// growth may have moved it. Clearing mOpened also keeps the base destructor from closing a null
// mFile.
bool FbxMemoryFile::Close() {
    mMemory = nullptr;
    mSize = 0;
    mPosition = 0;
    mOpened = false;
    mMode = eNone;
    return true;
}

size_t FbxMemoryFile::Write(const void* data, size_t size) {
    if (!mOpened || !data) return 0;
    // mPosition never exceeds mSize, so the subtraction cannot wrap. Writing 30 bytes at 90 of 100
    // grows the block to exactly 120; if that fails, the old block and position stay as they were.
    if (size > mSize - mPosition) {
        if (size > SIZE_MAX - mPosition) return 0;
        const size_t grownSize = mPosition + size;
        void* grown = FbxRealloc(mMemory, grownSize);
        if (!grown) return 0;
        mMemory = grown;
        mSize = grownSize;
    }
    std::memcpy(static_cast<char*>(mMemory) + mPosition, data, size);
    mPosition += size;
    return size;
}

size_t FbxMemoryFile::Read(void* buffer, size_t size) {
    if (!mOpened || !buffer) return 0;
    const size_t available = mSize - mPosition;
    const size_t n = size < available ? size : available;
    std::memcpy(buffer, static_cast<const char*>(mMemory) + mPosition, n);
    mPosition += n;
    return n;
}

char* FbxMemoryFile::ReadString(char* buffer, size_t size, bool stopAtBlank) {
    if (!mOpened || !buffer || size < 2 || mPosition >= mSize) return nullptr;
    const char* memory = static_cast<const char*>(mMemory);
    size_t copied = 0;
    while (copied < size - 1 && mPosition + copied < mSize) {
        const char c = memory[mPosition + copied];
        // The blank is neither stored nor consumed, so a call that starts on one gives an empty
        // text and does not move. A line feed is both stored and consumed.
        if (stopAtBlank && c == ' ') break;
        buffer[copied++] = c;
        if (c == '\n') break;
    }
    buffer[copied] = '\0';
    mPosition += copied;
    return buffer;
}

int FbxMemoryFile::Seek(int64_t offset, int origin) {
    if (!mOpened) return 0;
    int64_t base;
    switch (origin) {
        case eBegin: base = 0; break;
        case eCurrent: base = static_cast<int64_t>(mPosition); break;
        case eEnd: base = static_cast<int64_t>(mSize); break;
        default: return -1;
    }
    const int64_t target = base + offset;
    // Targets outside the block are clamped, not refused, which keeps mPosition within mSize. In a
    // block of 100, offset 150 lands on 100 and still answers 0.
    if (target <= 0) mPosition = 0;
    else if (static_cast<uint64_t>(target) > mSize) mPosition = mSize;
    else mPosition = static_cast<size_t>(target);
    return 0;
}

int64_t FbxMemoryFile::Tell() const { return mOpened ? static_cast<int64_t>(mPosition) : 0; }

bool FbxMemoryFile::Truncate(int64_t /*size*/) { return false; }

// True as soon as the position reaches the end, without a read having to fail first as with a C
// library file.
bool FbxMemoryFile::EndOfFile() const { return mOpened && mPosition >= mSize; }

int64_t FbxMemoryFile::GetSize() { return mOpened ? static_cast<int64_t>(mSize) : 0; }

// The pointer holds only until a Write grows the block; its length comes from GetSize.
void FbxMemoryFile::GetMemoryBlock(void** block, size_t* /*unused*/) {
    if (block) *block = mMemory;
}

}  // namespace orvan
