/*
 * Answers questions about C streams and descriptors on Windows, and opens, commits and creates
 * streams. The calls work by reaching the system handle beneath a descriptor, whose file type
 * decides what can be asked of it. Streams made here are binary, so no line ends are translated.
 */
#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include "core/path.h"
#include "core/platform/posix_stream.h"
#include "core/platform/win32_support.h"

namespace orvan {
namespace platform {
namespace {

constexpr int kTempNameAttempts = 16;

}  // namespace

bool StreamQuery(std::FILE* file, FbxStreamStatus* status) {
    const HANDLE handle = file ? HandleOfDescriptor(_fileno(file)) : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    FbxStreamStatus result{0, 0, FbxFileKind::kOther};
    // The remote flag can be combined with the type, so it is cleared before the cases are
    // compared.
    switch (GetFileType(handle) & ~static_cast<DWORD>(FILE_TYPE_REMOTE)) {
        case FILE_TYPE_DISK: {
            BY_HANDLE_FILE_INFORMATION info;
            if (!GetFileInformationByHandle(handle, &info)) {
                SetErrnoFromSystem(GetLastError());
                return false;
            }
            const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // The two halves form one 64-bit number: high 2 and low 5 give 8589934597.
            result.identity = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
            result.kind = folder ? FbxFileKind::kFolder : FbxFileKind::kRegular;
            if (!folder)
                result.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                                   info.nFileSizeLow);
            break;
        }
        case FILE_TYPE_PIPE:
            result.kind = FbxFileKind::kFifo;
            break;
        case FILE_TYPE_CHAR:
            result.kind = FbxFileKind::kDevice;
            break;
        default:
            break;
    }
    if (status) *status = result;
    return true;
}

// On success the stream owns the descriptor, and fclose closes both. After a failure the
// descriptor is still the caller's to close.
std::FILE* StreamFromDescriptor(int descriptor, const char* mode) {
    if (!mode || HandleOfDescriptor(descriptor) == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return nullptr;
    }
    char binaryMode[8];
    size_t n = 0;
    // Stops at six kept characters, which leaves room for the 'b' and the terminator. "w+t"
    // becomes "w+b", and "rb" stays "rb".
    for (const char* m = mode; *m && n + 2 < sizeof(binaryMode); ++m)
        if (*m != 't' && *m != 'b') binaryMode[n++] = *m;
    binaryMode[n++] = 'b';
    binaryMode[n] = '\0';
    _setmode(descriptor, _O_BINARY);
    return _fdopen(descriptor, binaryMode);
}

int StreamDescriptor(std::FILE* file) {
    return file ? _fileno(file) : -1;
}

bool StreamCommit(std::FILE* file) {
    // The stream's own buffer must reach the system first, since _commit writes out only what the
    // system already holds.
    if (!file || fflush(file) != 0) return false;
    const int descriptor = _fileno(file);
    // Only files on a disk can be committed; pipes and devices are done.
    if ((GetFileType(HandleOfDescriptor(descriptor)) & ~static_cast<DWORD>(FILE_TYPE_REMOTE)) != FILE_TYPE_DISK)
        return true;
    return _commit(descriptor) == 0;
}

std::FILE* TempFileAnonymous(const char* folder, const char* prefix) {
    PrivateSecurity security;
    if (!security.Get()) {
        errno = EACCES;
        return nullptr;
    }
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const FbxString name = FbxPathGetTempFileName(folder, prefix);
        WidePath widePath(name.IsEmpty() ? nullptr : name.Buffer());
        if (!widePath.Get()) {
            errno = EINVAL;
            return nullptr;
        }
        // CREATE_NEW fails on a name that exists, so no present file is opened or cut. The system
        // deletes the file when its last handle closes, which also covers a process that ends
        // early.
        const HANDLE handle =
            CreateFileW(widePath.Get(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security.Get(), CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // Only a taken name is worth another attempt; other errors would meet the next name
            // too.
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            SetErrnoFromSystem(error);
            return nullptr;
        }
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(handle);
            return nullptr;
        }
        std::FILE* file = _fdopen(descriptor, "w+b");
        // The descriptor owns the handle by now, so closing it closes the handle and thereby
        // deletes the file.
        if (!file) _close(descriptor);
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

bool DescriptorIsTerminal(int descriptor) {
    return HandleOfDescriptor(descriptor) != INVALID_HANDLE_VALUE && _isatty(descriptor) != 0;
}

bool PathIsTerminal(const char* path) {
    WidePath widePath(path);
    if (!widePath.Get()) return false;
    // OPEN_EXISTING keeps the question from creating a file at `path`.
    const HANDLE handle = CreateFileW(widePath.Get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool terminal = GetFileType(handle) == FILE_TYPE_CHAR;
    CloseHandle(handle);
    return terminal;
}

}  // namespace platform
}  // namespace orvan
