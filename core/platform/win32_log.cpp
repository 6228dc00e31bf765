#include "core/platform/posix_log.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include "core/platform/posix_path.h"
#include "core/platform/win32_support.h"

namespace orvan {
namespace platform {
namespace {

constexpr DWORD kLogShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// True when the open object is what the caller asked for (a folder or a
// plain file, never a link or junction), owned by the process user.
bool IsOwnedPlainObject(HANDLE handle, bool folder) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return false;
    if (!folder && GetFileType(handle) != FILE_TYPE_DISK) return false;
    HandleAccess access;
    return QueryHandleAccess(handle, &access) && access.ownedByProcessUser && (!folder || !access.othersMayAccess);
}

}  // namespace

uint32_t CurrentUserId() {
    // The last sub-authority of the user's identifier (its relative id) is
    // the number that tells the accounts of one machine apart.
    PSID sid = ProcessUserSid();
    if (!sid || !IsValidSid(sid)) return 0;
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    return count == 0 ? 0 : static_cast<uint32_t>(*GetSidSubAuthority(sid, count - 1u));
}

bool FolderCreatePrivate(const char* path) {
    WidePath widePath(path);
    if (!widePath.Get() || !*widePath.Get()) return false;
    PrivateSecurity security;
    if (!security.Get()) return false;
    if (!CreateDirectoryW(widePath.Get(), security.Get()) && GetLastError() != ERROR_ALREADY_EXISTS) {
        SetErrnoFromSystem(GetLastError());
        return false;
    }
    // A folder already there is checked where it stands, never through a
    // link: it must be a real folder of this user that nobody else may enter.
    HANDLE handle = CreateFileW(widePath.Get(), READ_CONTROL | FILE_READ_ATTRIBUTES, kLogShareMode, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = IsOwnedPlainObject(handle, true);
    CloseHandle(handle);
    return ok;
}

std::FILE* FileOpenLog(const char* path, bool truncate) {
    WidePath widePath(path);
    PrivateSecurity security;
    if (!widePath.Get() || !security.Get()) return nullptr;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a planted link itself, which the
    // check then refuses; the file is checked before anything is truncated.
    HANDLE handle = CreateFileW(widePath.Get(), FILE_APPEND_DATA | FILE_WRITE_DATA | READ_CONTROL | SYNCHRONIZE |
                                                    FILE_READ_ATTRIBUTES,
                                kLogShareMode, security.Get(), OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem(GetLastError());
        return nullptr;
    }
    bool usable = IsOwnedPlainObject(handle, false);
    if (usable && truncate) {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        usable = SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
    }
    if (!usable) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "ab");
    if (!file) _close(fd);
    return file;
}

bool ModulePathOf(const void* address, FbxString& out) {
    HMODULE module = nullptr;
    if (!address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        static_cast<LPCWSTR>(address), &module))
        return false;
    return ModuleFileName(module, out);
}

}  // namespace platform
}  // namespace orvan
