#include "core/file.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/number_format.h"
#include "core/platform/posix_fs.h"
#include "core/safe_output.h"

namespace orvan {
namespace {

constexpr size_t kPrintBufferSize = 16384;
constexpr size_t kCopyBlockSize = 1048576;
// Writes from this size on skip the C library's buffer.
constexpr size_t kWholeWriteBytes = 65536;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

FbxStream::~FbxStream() {}

char* FbxStream::ReadString(char* buffer, int maxSize, bool stopAtFirstWhiteSpace) {
    if (!buffer || maxSize < 1) return nullptr;
    int stored = 0;
    while (stored < maxSize - 1) {
        char c;
        if (Read(&c, 1) != 1) {
            if (stored == 0) return nullptr;
            break;
        }
        if (stopAtFirstWhiteSpace) {
            if (IsWhiteSpace(c)) break;
            buffer[stored++] = c;
        } else {
            buffer[stored++] = c;
            if (c == '\n' || c == '\r') break;
        }
    }
    buffer[stored] = '\0';
    return buffer;
}

FbxFile::FbxFile()
    : mFile(nullptr),
      mStream(nullptr),
      mOpened(false),
      mStreamMode(false),
      mMode(eNone),
      mReserving(false),
      mReleaseAtClose(false),
      mUnreserved(0),
      mReservedEnd(0) {}

FbxFile::~FbxFile() { FbxFile::Close(); }

bool FbxFile::OpenStream(FbxStream* stream, void* streamData) {
    if (!stream || mOpened) return false;
    mStream = stream;
    mStreamMode = true;
    mOpened = stream->Open(streamData);
    return mOpened;
}

bool FbxFile::Open(const char* path, int mode, bool binary) {
    if (mOpened || !path) return false;
    if (mode == eReadOnly && !FbxPathFileExists(path)) return false;
    if (FbxPathIsDirectory(path)) return false;
    static const char* const kModes[] = {"r", "r+", "w", "w+", "a"};
    if (mode < eReadOnly || mode > eCreateAppend) return false;
    char modeText[4];
    FbxFormat(modeText, sizeof(modeText), "%s%s", kModes[mode - 1], binary ? "b" : "t");
    std::FILE* file = FbxFileOpenPath(path, modeText);
    if (!file) return false;
    Attach(file, mode, path);
    return true;
}

bool FbxFile::OpenRegular(const char* path, FbxFileStatus* status, FbxFileKind* kind) {
    if (kind) *kind = FbxFileKind::kRegular;
    if (mOpened || !path) return false;
    std::FILE* file = platform::FileOpenRegularForReading(path, status, kind);
    if (!file) return false;
    Attach(file, eReadOnly, path);
    return true;
}

bool FbxFile::OpenCreated(std::FILE* file, const char* path) {
    if (!file) return false;
    if (mOpened || !path) {
        std::fclose(file);
        return false;
    }
    Attach(file, eCreateReadWrite, path);
    mReserving = true;
    return true;
}

void FbxFile::Attach(std::FILE* file, int mode, const char* path) {
    // A stream left from an earlier stream-mode use must not take the reads
    // and writes of this file.
    mStream = nullptr;
    mStreamMode = false;
    mFile = file;
    mOpened = true;
    mMode = mode;
    mPath = path;
    mReserving = false;
    mReleaseAtClose = false;
    mUnreserved = 0;
    mReservedEnd = 0;
}

// A file system that allocates a file's blocks only as it writes them back
// books every page on its way in: about a quarter of the time of writing a
// large file. Blocks reserved ahead, a few megabytes at a time, spare that;
// what lies beyond the end at the close is given back. Small files never
// reserve.
void FbxFile::Reserve(size_t size) {
    constexpr int64_t kStep = int64_t(8) << 20, kLargestStep = int64_t(64) << 20;
    mUnreserved = 0;
    const int64_t at = platform::FileTell(mFile);
    if (at < 0) return;
    const int64_t need = at + static_cast<int64_t>(size) + static_cast<int64_t>(kReserveCheckBytes);
    if (need <= mReservedEnd) return;
    const int64_t from = at > mReservedEnd ? at : mReservedEnd;
    const int64_t step = at / 8 < kStep ? kStep : at / 8 > kLargestStep ? kLargestStep : at / 8;
    // A refused reservation may still have taken some of the blocks: the
    // close gives those back too. Refused once (a full disk, a file system
    // without it), it is never asked again.
    mReleaseAtClose = true;
    if (!platform::FileReserve(mFile, from, need + step - from)) {
        mReserving = false;
        return;
    }
    mReservedEnd = need + step;
}

bool FbxFile::Close() {
    if (!mOpened) return true;
    mOpened = false;
    if (mStreamMode) return mStream->Close();
    // Only blocks beyond the end go: a failure leaves them, and the bytes.
    if (mReleaseAtClose) platform::FileReleaseReserve(mFile);
    const bool closed = std::fclose(mFile) == 0;
    mFile = nullptr;
    mMode = eNone;
    mPath.Clear();
    return closed;
}

int FbxFile::Seek(int64_t offset, int origin) {
    if (!mOpened) return 0;
    if (mStreamMode) {
        // The caller's stream answers nothing: where it ends up, and whether
        // it flagged an error, tell whether it moved. A stream that cannot
        // go back must not let a writer believe it patched earlier bytes.
        const bool hadError = mStream->GetError() != 0;
        int64_t target = offset;
        if (origin == eCurrent) target += static_cast<int64_t>(mStream->GetPosition());
        mStream->Seek(offset, origin);
        if (!hadError && mStream->GetError() != 0) return -1;
        // The stream tells its position in 32 bits: compared in those.
        if (origin != eEnd && static_cast<uint32_t>(mStream->GetPosition()) != static_cast<uint32_t>(target))
            return -1;
        return 0;
    }
    return platform::FileSeek(mFile, offset, origin);
}

int64_t FbxFile::Tell() const {
    if (!mOpened) return 0;
    if (mStreamMode) return static_cast<int64_t>(mStream->GetPosition());
    return platform::FileTell(mFile);
}

size_t FbxFile::Read(void* buffer, size_t size) {
    if (!mOpened || !buffer) return 0;
    if (!mStreamMode) return std::fread(buffer, 1, size, mFile);
    // The stream takes 32-bit sizes: larger requests go in pieces.
    size_t done = 0;
    while (done < size) {
        const int piece = static_cast<int>(size - done > INT_MAX ? INT_MAX : size - done);
        const int got = mStream->Read(static_cast<char*>(buffer) + done, piece);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
        if (got < piece) break;
    }
    return done;
}

char* FbxFile::ReadString(char* buffer, size_t size, bool stopAtFirstWhiteSpace) {
    if (!mOpened || !buffer || size < 1) return nullptr;
    const int limit = static_cast<int>(size > INT_MAX ? INT_MAX : size);
    if (mStreamMode) return mStream->ReadString(buffer, limit, stopAtFirstWhiteSpace);
    if (!stopAtFirstWhiteSpace) return FbxFileReadLine(buffer, limit, mFile);
    if (limit < 2) return nullptr;
    // A word as a formatted scan reads it, but by the kit's own white-space
    // test: the C library's follows the host's character classes, which may
    // count bytes above 127 as blanks.
    int c = std::fgetc(mFile);
    while (c != EOF && IsWhiteSpace(static_cast<char>(c))) c = std::fgetc(mFile);
    int stored = 0;
    while (c != EOF && !IsWhiteSpace(static_cast<char>(c))) {
        buffer[stored++] = static_cast<char>(c);
        if (stored == limit - 1) break;
        c = std::fgetc(mFile);
    }
    // The blank that ended the word stays unread.
    if (c != EOF && stored < limit - 1) std::ungetc(c, mFile);
    if (stored == 0) return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

size_t FbxFile::Write(const void* data, size_t size) {
    if (!mOpened || !data) return 0;
    if (!mStreamMode) {
        ReserveAhead(size);
        // Large blocks go out whole, past the C library's buffer.
        if (size >= kWholeWriteBytes) return platform::FileWriteWhole(mFile, data, size);
        return std::fwrite(data, 1, size, mFile);
    }
    size_t done = 0;
    while (done < size) {
        const int piece = static_cast<int>(size - done > INT_MAX ? INT_MAX : size - done);
        const int put = mStream->Write(static_cast<const char*>(data) + done, piece);
        if (put <= 0) break;
        done += static_cast<size_t>(put);
        if (put < piece) break;
    }
    return done;
}

bool FbxFile::FormatAndWrite(const char* format, va_list arguments) {
    if (!format) return false;
    char local[kPrintBufferSize];
    va_list again;
    va_copy(again, arguments);
    const int length = FbxFormatText(local, sizeof(local), format, arguments);
    bool ok = false;
    if (length < 0) {
        ok = false;
    } else if (static_cast<size_t>(length) < sizeof(local)) {
        ok = Write(local, static_cast<size_t>(length)) == static_cast<size_t>(length);
    } else {
        // Longer texts are written whole rather than cut at the buffer's end.
        char* block = static_cast<char*>(FbxMalloc(static_cast<size_t>(length) + 1));
        if (block) {
            FbxFormatText(block, static_cast<size_t>(length) + 1, format, again);
            ok = Write(block, static_cast<size_t>(length)) == static_cast<size_t>(length);
            FbxFree(block);
        }
    }
    va_end(again);
    return ok;
}

bool FbxFile::Print(const char* format, ...) {
    if (!mOpened || mStreamMode) return false;
    va_list arguments;
    va_start(arguments, format);
    const bool ok = FormatAndWrite(format, arguments);
    va_end(arguments);
    return ok;
}

bool FbxFile::Truncate(int64_t size) {
    if (!mOpened || mStreamMode) return false;
    if (!platform::FileTruncate(mFile, size)) return false;
    // Blocks beyond a shorter end went with it.
    if (mReservedEnd > size) mReservedEnd = size;
    return true;
}

bool FbxFile::EndOfFile() const {
    if (!mOpened || mStreamMode) return false;
    return std::feof(mFile) != 0;
}

int64_t FbxFile::GetSize() {
    if (!mOpened) return 0;
    const int64_t position = Tell();
    Seek(0, eEnd);
    const int64_t size = Tell();
    Seek(position, eBegin);
    return size;
}

void FbxFile::GetMemoryBlock(void** /*block*/, size_t* /*unused*/) {}

int FbxFile::GetError() const {
    if (!mOpened) return 0;
    if (mStreamMode) return mStream->GetError();
    return std::ferror(mFile);
}

void FbxFile::ClearError() {
    if (!mOpened) return;
    if (mStreamMode) mStream->ClearError();
    else std::clearerr(mFile);
}

std::FILE* FbxFileOpenPath(const char* path, const char* mode) { return platform::FileOpen(path, mode); }

char* FbxFileReadLine(char* buffer, int size, std::FILE* file) {
    if (!buffer || !file || size <= 0) return nullptr;
    const int room = size - 1;
    int stored = 0;
    bool readAny = false;
    platform::FileLock(file);
    while (stored < room) {
        const int c = platform::FileGetByteUnlocked(file);
        if (c == EOF) break;
        readAny = true;
        if (c == '\r') {
            const int next = platform::FileGetByteUnlocked(file);
            if (next == '\n' && stored + 2 <= room) {
                buffer[stored++] = '\r';
                buffer[stored++] = '\n';
            } else {
                if (next != EOF) std::ungetc(next, file);
                buffer[stored++] = '\r';
            }
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    platform::FileUnlock(file);
    buffer[stored] = '\0';
    return readAny || room == 0 ? buffer : nullptr;
}

bool FbxFileGetStatus(FbxFileStatus* status, const char* path) { return path && platform::FileQuery(path, status); }

int64_t FbxFileGetSize(const char* path) {
    FbxFileStatus status;
    return FbxFileGetStatus(&status, path) ? status.size : 0;
}

bool FbxFileIsReadOnly(const char* path) {
    FbxFileStatus status;
    return FbxFileGetStatus(&status, path) && (status.permissions & platform::kOwnerWritePermission) == 0;
}

uint32_t FbxFileGetModificationTime(const char* path) {
    FbxFileStatus status;
    return FbxFileGetStatus(&status, path) ? static_cast<uint32_t>(status.modificationTime) : 0;
}

bool FbxFileSetModificationTime(const char* path, uint32_t time) {
    if (!path) return false;
    const FbxString full = FbxPathGetFullPath(path);
    if (full.IsEmpty()) return false;
    return platform::FileSetTimes(full, time, time);
}

bool FbxFileSetTimes(const char* path, const FbxFileTimes& times) {
    return path && platform::FileSetTimes(path, times.accessTime, times.modificationTime);
}

bool FbxFileRemove(const char* path) { return path && platform::FileRemove(path); }

bool FbxFileRename(const char* oldPath, const char* newPath) {
    return oldPath && newPath && platform::FileRename(oldPath, newPath);
}

namespace {

// Copies the rest of `in` to `out` through `block`; false on a read error or
// a short write. Neither file is closed.
bool CopyOpenFile(FbxFile& out, std::FILE* in, char* block) {
    size_t got;
    size_t put;
    do {
        got = std::fread(block, 1, kCopyBlockSize, in);
        put = out.Write(block, got);
    } while (got > 0 && put == got);
    // A read error is a failed copy, not a shorter one.
    return put == got && !std::ferror(in);
}

}  // namespace

bool FbxFileCopy(const char* destination, const char* source) {
    if (!destination || !source || !FbxPathFileExists(source)) return false;
    std::FILE* in = FbxFileOpenPath(source, "rb");
    if (!in) return false;
    char* block = static_cast<char*>(FbxMalloc(kCopyBlockSize));
    if (!block) {
        std::fclose(in);
        return false;
    }
    FbxFile out;
    bool ok = false;
    if (out.Open(destination, FbxFile::eCreateWriteOnly, true)) {
        ok = CopyOpenFile(out, in, block);
        // A failed final write-out is a failed copy too.
        if (!out.Close()) ok = false;
    }
    FbxFree(block);
    std::fclose(in);
    return ok;
}

namespace {

// Gives `destination` the bytes `fill` writes, through a safe output: a link
// at the destination is replaced, never written through, and on failure the
// destination is as it was.
template <typename Fill>
bool ReplaceThroughNewFile(const char* destination, Fill fill) {
    FbxSafeOutput output;
    FbxFile out;
    if (!output.Open(out, destination)) return false;
    bool ok = fill(out);
    if (!out.Close()) ok = false;
    // Not committed, the output is abandoned with the object.
    return ok && output.Commit();
}

}  // namespace

bool FbxFileCopyNoFollow(const char* destination, const char* source) {
    if (!destination || !*destination || !source || !FbxPathFileExists(source)) return false;
    std::FILE* in = FbxFileOpenPath(source, "rb");
    if (!in) return false;
    char* block = static_cast<char*>(FbxMalloc(kCopyBlockSize));
    const bool ok =
        block && ReplaceThroughNewFile(destination, [in, block](FbxFile& out) { return CopyOpenFile(out, in, block); });
    FbxFree(block);
    std::fclose(in);
    return ok;
}

bool FbxFileWriteNoFollow(const char* destination, const void* data, size_t size) {
    if (!destination || !*destination || (!data && size > 0)) return false;
    return ReplaceThroughNewFile(destination, [data, size](FbxFile& out) {
        return size == 0 || out.Write(data, size) == size;
    });
}

int FbxFormatText(char* buffer, size_t size, const char* format, va_list arguments) {
    if (!format) return -1;
    return FbxFormatV(buffer, size, format, arguments);
}

}  // namespace orvan
