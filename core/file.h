#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/fbx_string.h"
#include "core/number_format.h"
#include "core/path.h"
#include "core/platform/posix_file.h"

namespace orvan {

/// A byte stream supplied by the caller, which FbxFile can read and write in
/// place of a disk file. Sizes and positions are 32-bit.
class FbxStream {
public:
    enum EState { eClosed = 0, eOpen = 1, eEmpty = 2 };

    virtual ~FbxStream();

    virtual EState GetState() const = 0;
    /// Opens with the caller's stream data; true on success.
    [[nodiscard]] virtual bool Open(void* streamData) = 0;
    virtual bool Close() = 0;
    virtual bool Flush() = 0;
    /// Bytes written; fewer than `size` is a failure.
    virtual int Write(const void* data, int size) = 0;
    /// Bytes read; fewer than `size` means end of data or a failure.
    virtual int Read(void* buffer, int size) = 0;
    /// Reads one byte at a time through Read, at most `maxSize` - 1 bytes.
    /// With `stopAtFirstWhiteSpace` it stops at the first white-space byte,
    /// which is consumed but not stored; otherwise after storing a line feed
    /// or a carriage return. Null when the first read fails.
    virtual char* ReadString(char* buffer, int maxSize, bool stopAtFirstWhiteSpace = false);
    /// Preferred file-format ids; -1 when the stream has none.
    virtual int GetReaderID() const = 0;
    virtual int GetWriterID() const = 0;
    /// Origin 0 start, 1 current position, 2 end.
    virtual void Seek(const int64_t& offset, const int& origin) = 0;
    virtual int GetPosition() const = 0;
    /// Moves to `position` bytes from the start.
    virtual void SetPosition(int position) = 0;
    /// 0 when there is no error.
    virtual int GetError() const = 0;
    virtual void ClearError() = 0;
};

/// The kit's file object: a C library file opened by a UTF-8 path, or a
/// caller's FbxStream (not owned). Every operation on a closed object answers
/// 0, false or null without touching anything. Destroying an open file
/// closes it.
class FbxFile {
public:
    enum EMode {
        eNone = 0,
        eReadOnly = 1,
        eReadWrite = 2,
        eCreateWriteOnly = 3,
        eCreateReadWrite = 4,
        eCreateAppend = 5
    };
    enum ESeekPos { eBegin = 0, eCurrent = 1, eEnd = 2 };

    FbxFile();
    virtual ~FbxFile();
    FbxFile(const FbxFile&) = delete;
    FbxFile& operator=(const FbxFile&) = delete;

    /// Switches to `stream` and answers its open result for `streamData`;
    /// false for a null stream or an object that is already open.
    [[nodiscard]] virtual bool OpenStream(FbxStream* stream, void* streamData);
    /// Opens "r", "r+", "w", "w+" or "a" (modes 1 to 5), binary or text.
    /// Fails for another mode, a missing file in mode 1, a folder, and an
    /// object that is already open (which stays as it was).
    [[nodiscard]] virtual bool Open(const char* path, int mode, bool binary = true);
    /// Opens `path` for reading (mode 1, binary) only when it is a regular
    /// file: the open never waits on a FIFO or a device, and the kind is read
    /// from the open file. `status` (when given) gets the open file's status,
    /// its size then included; on failure `kind` (when given) tells what was
    /// found instead, kRegular when nothing could be opened at all.
    [[nodiscard]] bool OpenRegular(const char* path, FbxFileStatus* status, FbxFileKind* kind);
    /// Takes over `file`, a new file the caller made and opened for reading
    /// and writing ("w+b"), as if `path` had been opened in mode 4. False for
    /// a null file or an object that is already open; `file` is closed then.
    [[nodiscard]] virtual bool OpenCreated(std::FILE* file, const char* path);
    /// True when already closed; otherwise whether everything written reached
    /// the file (in stream mode the stream's close result).
    virtual bool Close();
    /// 64-bit seek; 0 on success (also for a closed object), -1 on failure.
    /// In stream mode -1 also when the stream flagged a new error or did not
    /// arrive at the asked position (a stream that can only go forward).
    virtual int Seek(int64_t offset, int origin = eBegin);
    virtual int64_t Tell() const;
    virtual size_t Read(void* buffer, size_t size);
    /// A line (line-end bytes kept), or with `stopAtFirstWhiteSpace` one word
    /// of at most `size` - 1 bytes; null when nothing could be read.
    virtual char* ReadString(char* buffer, size_t size, bool stopAtFirstWhiteSpace = false);
    virtual size_t Write(const void* data, size_t size);
    /// Writes formatted text; true when all of it was written. The format
    /// must be the caller's own text, never outside input. Stream mode: false.
    virtual bool Print(const char* format, ...) ORVAN_PRINTF_FORMAT(2, 3);
    /// Sets the file length; false in stream mode.
    virtual bool Truncate(int64_t size);
    virtual bool EndOfFile() const;
    /// The size through Tell and Seek, leaving the position where it was.
    virtual int64_t GetSize();
    /// The memory file's block; does nothing here.
    virtual void GetMemoryBlock(void** block, size_t* unused);

    bool IsOpen() const { return mOpened; }
    bool IsStreamMode() const { return mStreamMode; }
    /// The path while open; the empty text otherwise.
    const FbxString& GetFilePath() const { return mPath; }
    int GetFileMode() const { return mMode; }
    /// 0 when closed; the stream's error or the C library error indicator.
    int GetError() const;
    void ClearError();

protected:
    /// Formats into a 16,384-byte buffer (a larger block from the allocation
    /// hooks when the text is longer) and hands it to Write; true when all
    /// of it was written.
    bool FormatAndWrite(const char* format, va_list arguments);
    /// Makes `file`, open in `mode`, this object's file.
    void Attach(std::FILE* file, int mode, const char* path);
    /// Called before `size` bytes go to the C library file: a file made new
    /// for this object that has grown past a megabyte gets its blocks from
    /// the file system ahead of its writes.
    void ReserveAhead(size_t size) {
        if (!mReserving) return;
        mUnreserved += size;
        if (mUnreserved >= kReserveCheckBytes) Reserve(size);
    }

    std::FILE* mFile;
    FbxStream* mStream;
    bool mOpened;
    bool mStreamMode;
    int mMode;
    FbxString mPath;

private:
    static constexpr size_t kReserveCheckBytes = size_t(1) << 20;
    void Reserve(size_t size);

    bool mReserving;
    bool mReleaseAtClose;   // blocks may lie beyond the end
    size_t mUnreserved;     // bytes written since the last look at the reserve
    int64_t mReservedEnd;   // where the blocks reserved so far end
};

/// Access and modification times, seconds since 1970.
struct FbxFileTimes {
    int64_t accessTime;
    int64_t modificationTime;
};

/// Opens a UTF-8 path with a C library mode text; null on failure.
std::FILE* FbxFileOpenPath(const char* path, const char* mode);
/// Reads a line under the file's lock, keeping its line-end bytes ("\n",
/// "\r\n", or a lone "\r"), at most `size` - 1 bytes, always terminated.
/// Null for a size below 1 or at end of file before any byte.
char* FbxFileReadLine(char* buffer, int size, std::FILE* file);
/// True on success; `status` may be null.
bool FbxFileGetStatus(FbxFileStatus* status, const char* path);
/// The file's size in bytes; 0 when it cannot be examined.
int64_t FbxFileGetSize(const char* path);
/// True when the owner may not write the file; false when it cannot be examined.
bool FbxFileIsReadOnly(const char* path);
/// The low 32 bits of the modification time in seconds since 1970; 0 when
/// the file cannot be examined.
uint32_t FbxFileGetModificationTime(const char* path);
/// Sets both the access and the modification time of the absolute form of `path`.
bool FbxFileSetModificationTime(const char* path, uint32_t time);
bool FbxFileSetTimes(const char* path, const FbxFileTimes& times);
/// Deletes a file; true on success.
bool FbxFileRemove(const char* path);
bool FbxFileRename(const char* oldPath, const char* newPath);
/// Copies `source` to `destination` through a 1 MiB block; true when every
/// byte was read and reached the destination. Nothing is created when the
/// source cannot be opened or the block cannot be had.
bool FbxFileCopy(const char* destination, const char* source);
/// The same, except that the bytes go to a fresh file made beside the
/// destination, which then replaces it (FbxSafeOutput): a symbolic link at
/// the destination is replaced rather than followed. On failure the
/// destination is left as it was.
bool FbxFileCopyNoFollow(const char* destination, const char* source);
/// Gives `destination` the `size` bytes of `data` in the same way.
bool FbxFileWriteNoFollow(const char* destination, const void* data, size_t size);
/// Bounded formatting: at most `size` bytes, always terminated; answers
/// what the C library answers (the full length the text would have).
int FbxFormatText(char* buffer, size_t size, const char* format, va_list arguments);

}  // namespace orvan
