#include "core/platform/posix_file.h"
#include "core/platform/posix_fs.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <string.h>

#include "core/platform/random.h"
#include "core/platform/system_calls.h"
#include "core/platform/win32_support.h"

namespace orvan {
namespace platform {
namespace {

// 100-nanosecond intervals between 1601 (the system's epoch) and 1970.
constexpr int64_t kEpochDifference = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

FILETIME FileTimeOf(int64_t seconds) {
    const uint64_t ticks = static_cast<uint64_t>(seconds * kTicksPerSecond + kEpochDifference);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file or folder for its attributes only, following links.
HANDLE OpenForQuery(const wchar_t* path, DWORD access) {
    return CreateFileW(path, access, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Wraps a system handle in a C library stream; the handle is closed on failure.
std::FILE* StreamOf(HANDLE handle, int flags, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (!file) _close(fd);
    return file;
}

}  // namespace

std::FILE* FileOpen(const char* path, const char* mode) {
    WidePath widePath(path);
    if (!widePath.Get() || !mode) return nullptr;
    // Files never get the C library's text translation here: 't' is dropped
    // and 'b' always added, so bytes go to disk as the kit wrote them.
    wchar_t wideMode[8];
    size_t n = 0;
    for (const char* m = mode; *m && n + 2 < sizeof(wideMode) / sizeof(wideMode[0]); ++m)
        if (*m != 't' && *m != 'b') wideMode[n++] = static_cast<wchar_t>(*m);
    wideMode[n++] = L'b';
    wideMode[n] = L'\0';
    return _wfsopen(widePath.Get(), wideMode, _SH_DENYNO);
}

std::FILE* FileCreateExclusive(const char* path, bool* alreadyExists, NewFileAccess access) {
    if (alreadyExists) *alreadyExists = false;
    WidePath widePath(path);
    if (!widePath.Get()) return nullptr;
    const bool ownerOnly = access == NewFileAccess::eOwnerOnly;
    PrivateSecurity security;
    if (ownerOnly && !security.Get()) {
        errno = EACCES;
        return nullptr;
    }
    // CREATE_NEW fails on any name already taken, a link included, so the
    // file is always a new one; without an access list of its own it gets
    // what the folder hands down.
    HANDLE handle = CreateFileW(widePath.Get(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                ownerOnly ? security.Get() : nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (alreadyExists) *alreadyExists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        SetErrnoFromSystem(error);
        return nullptr;
    }
    std::FILE* file = StreamOf(handle, _O_RDWR | _O_BINARY, "w+b");
    if (!file) {
        const int error = errno;
        DeleteFileW(widePath.Get());
        errno = error;
    }
    return file;
}

int SystemFileSeek(std::FILE* file, int64_t offset, int whence) { return _fseeki64(file, offset, whence); }

int64_t FileTell(std::FILE* file) {
    if (!file) return -1;
    return static_cast<int64_t>(_ftelli64(file));
}

bool FileTruncate(std::FILE* file, int64_t size) {
    if (!file || size < 0) return false;
    if (fflush(file) != 0) return false;
    return _chsize_s(_fileno(file), size) == 0;
}

// The C library's block writes are left as they are here: not measured.
size_t FileWriteWhole(std::FILE* file, const void* data, size_t size) {
    return file && data ? std::fwrite(data, 1, size, file) : 0;
}

// The files of this system grow as the writes reach them.
bool FileReserve(std::FILE* /*file*/, int64_t /*offset*/, int64_t /*bytes*/) { return false; }
bool FileReleaseReserve(std::FILE* /*file*/) { return true; }

void FileLock(std::FILE* file) { _lock_file(file); }
void FileUnlock(std::FILE* file) { _unlock_file(file); }
int FileGetByteUnlocked(std::FILE* file) { return _getc_nolock(file); }

bool FileQuery(const char* path, FbxFileStatus* status) {
    WidePath widePath(path);
    if (!widePath.Get()) return false;
    HANDLE handle = OpenForQuery(widePath.Get(), FILE_READ_ATTRIBUTES | READ_CONTROL);
    if (handle == INVALID_HANDLE_VALUE) handle = OpenForQuery(widePath.Get(), FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    if (ok && status) {
        const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        status->size = folder ? 0 : static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                                         info.nFileSizeLow);
        status->accessTime = UnixSecondsOf(info.ftLastAccessTime);
        status->modificationTime = UnixSecondsOf(info.ftLastWriteTime);
        // The owner's bits follow the read-only attribute; the group and
        // others bits say whether the discretionary list lets another user
        // read or write the file, which is what callers test them for.
        uint32_t permissions = 0400 | (folder ? 0100 : 0);
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) permissions |= 0200;
        HandleAccess access;
        if (QueryHandleAccess(handle, &access)) {
            if (access.othersMayAccess) permissions |= 0044;
            if (access.othersMayWrite) permissions |= 0022;
        } else {
            // Nothing known about other users: assume the worst.
            permissions |= 0066;
        }
        status->permissions = permissions;
        status->isFolder = folder;
        status->isRegular = !folder && GetFileType(handle) == FILE_TYPE_DISK;
        status->kind = folder ? FbxFileKind::kFolder : status->isRegular ? FbxFileKind::kRegular : FbxFileKind::kOther;
        status->creationTime = UnixSecondsOf(info.ftCreationTime);
    }
    CloseHandle(handle);
    return ok;
}

bool FileSetTimes(const char* path, int64_t accessTime, int64_t modificationTime) {
    WidePath widePath(path);
    if (!widePath.Get()) return false;
    HANDLE handle = OpenForQuery(widePath.Get(), FILE_WRITE_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem(GetLastError());
        return false;
    }
    const FILETIME access = FileTimeOf(accessTime);
    const FILETIME modification = FileTimeOf(modificationTime);
    const bool ok = SetFileTime(handle, nullptr, &access, &modification) != 0;
    CloseHandle(handle);
    return ok;
}

bool FileRemove(const char* path) {
    WidePath widePath(path);
    if (!widePath.Get()) return false;
    if (DeleteFileW(widePath.Get())) return true;
    SetErrnoFromSystem(GetLastError());
    return false;
}

bool FileRename(const char* oldPath, const char* newPath) {
    WidePath from(oldPath);
    WidePath to(newPath);
    if (!from.Get() || !to.Get()) return false;
    // As rename() does elsewhere, an existing target is replaced.
    if (MoveFileExW(from.Get(), to.Get(), MOVEFILE_REPLACE_EXISTING)) return true;
    SetErrnoFromSystem(GetLastError());
    return false;
}

bool FileAdoptAccess(std::FILE* file, const char*) {
    // The access list the folder hands down is the new file's; a read-only
    // target refuses the save before this.
    return file != nullptr;
}

bool FileLink(const char* existing, const char* newPath) {
    WidePath from(existing);
    WidePath to(newPath);
    if (!from.Get() || !to.Get()) return false;
    if (CreateHardLinkW(to.Get(), from.Get(), nullptr)) return true;
    SetErrnoFromSystem(GetLastError());
    return false;
}

std::FILE* FileOpenRegularForReading(const char* path, FbxFileStatus* status, FbxFileKind* kind) {
    if (kind) *kind = FbxFileKind::kRegular;
    WidePath widePath(path);
    if (!widePath.Get()) return nullptr;
    // Without backup semantics a folder does not open; its kind is told all
    // the same.
    const DWORD attributes = GetFileAttributesW(widePath.Get());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (kind) *kind = FbxFileKind::kFolder;
        return nullptr;
    }
    HANDLE handle = CreateFileW(widePath.Get(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem(GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        if (kind) *kind = FbxFileKind::kDevice;
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = StreamOf(handle, _O_RDONLY, "rb");
    if (file && status) {
        status->size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
        status->accessTime = UnixSecondsOf(info.ftLastAccessTime);
        status->modificationTime = UnixSecondsOf(info.ftLastWriteTime);
        status->permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0400 : 0600;
        status->isFolder = false;
        status->isRegular = true;
        status->kind = FbxFileKind::kRegular;
        status->creationTime = UnixSecondsOf(info.ftCreationTime);
    }
    return file;
}

int LastError() { return errno; }

void ErrorText(int code, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    const char* text = strerror(code);
    strncpy(buffer, text ? text : "", size - 1);
    buffer[size - 1] = '\0';
}

}  // namespace platform
}  // namespace orvan
