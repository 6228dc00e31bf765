#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace orvan {

/// The kind of a file-system entry. A link is only ever reported by a query
/// that does not follow links (on Windows every reparse point counts as one).
enum class FbxFileKind : uint8_t { kRegular, kFolder, kLink, kFifo, kDevice, kSocket, kOther };

/// What a file-status query tells about a path. Times are seconds since
/// 1970 (UTC); `creationTime` is the birth time where the file system keeps
/// one, else the time of the last status change. `permissions` holds the
/// POSIX permission bits (mask 07777).
/// On Windows the owner's write bit follows the read-only attribute, and the
/// group and others bits (044 read, 022 write) are set when the file's access
/// list lets some other user read or write it.
struct FbxFileStatus {
    int64_t size;
    int64_t accessTime;
    int64_t modificationTime;
    uint32_t permissions;
    bool isFolder;
    bool isRegular;
    FbxFileKind kind;
    int64_t creationTime;
};

namespace platform {

/// Permission bit the kit tests for "read-only": write permission of the owner.
constexpr uint32_t kOwnerWritePermission = 0200;

/// Opens `path` with a C library mode text ("r", "wb+", "rt", ...). Every '\'
/// of the path becomes '/' ('/' becomes '\' on Windows), and 't' is dropped
/// from the mode (files have no text mode: Windows opens them binary). Null
/// on failure, with the system error left for LastError.
std::FILE* FileOpen(const char* path, const char* mode);

/// Who may open a file that FileCreateExclusive makes.
enum class NewFileAccess {
    /// Mode 0600; on Windows an access list for the process user alone.
    eOwnerOnly,
    /// What any newly created file gets: mode 0666 less the umask; on
    /// Windows the access the folder hands down.
    eDefault,
};

/// Opens `path` ("w+b") for reading and writing only when it did not exist,
/// without following a symbolic link in its last component, with the access
/// asked for. Null on failure; `alreadyExists` (when given) tells whether the
/// name was taken, so that a caller picking random names can try another one.
std::FILE* FileCreateExclusive(const char* path, bool* alreadyExists,
                               NewFileAccess access = NewFileAccess::eOwnerOnly);

/// 64-bit seek (origin 0 start, 1 current, 2 end); 0 on success, -1 on failure.
int FileSeek(std::FILE* file, int64_t offset, int origin);
/// 64-bit position; -1 on failure.
int64_t FileTell(std::FILE* file);
/// Writes out the C library's buffer, then sets the file length.
bool FileTruncate(std::FILE* file, int64_t size);
/// Writes `size` bytes after the ones the C library holds for `file`, as
/// few system calls as the system takes (the C library writes a large block
/// as the rest of its buffer first, a write of a few kilobytes, then the
/// block but for a tail it keeps, so that every large block cost a small
/// write besides). The bytes written; a failure leaves the file's error set,
/// as fwrite does.
size_t FileWriteWhole(std::FILE* file, const void* data, size_t size);
/// Has the file system give `file` its blocks for `bytes` from `offset`
/// before the writes that fill them, the file's size left as it is. A hint:
/// false where the system has no such call or refuses it (a full disk, a
/// file system without it); no byte of the file changes either way.
bool FileReserve(std::FILE* file, int64_t offset, int64_t bytes);
/// Gives back the blocks FileReserve took beyond the file's end: writes out
/// the C library's buffer and sets the length to the one the file has.
bool FileReleaseReserve(std::FILE* file);

/// The C library's per-file lock, held around a run of FileGetByteUnlocked.
void FileLock(std::FILE* file);
void FileUnlock(std::FILE* file);
/// One byte as unsigned char, or EOF; the caller holds the file's lock.
int FileGetByteUnlocked(std::FILE* file);

/// File status of `path`, following symbolic links; false when it fails.
/// (posix_fs.cpp holds the POSIX form, beside the form that does not follow.)
bool FileQuery(const char* path, FbxFileStatus* status);
/// Sets access and modification times (seconds since 1970) of `path`.
bool FileSetTimes(const char* path, int64_t accessTime, int64_t modificationTime);
/// Deletes a file (never a folder).
bool FileRemove(const char* path);
/// Gives the file at `oldPath` the name `newPath` in one step: a file (or a
/// link) already at `newPath` is replaced, never followed and never removed
/// first, so the name holds the old file or the new one at every moment.
/// Both paths must be in the same folder tree of one volume.
bool FileRename(const char* oldPath, const char* newPath);

/// The calling thread's last system error code (0 none).
int LastError();
/// The system's text for an error code, always terminated within `size` bytes.
void ErrorText(int code, char* buffer, size_t size);

}  // namespace platform
}  // namespace orvan
