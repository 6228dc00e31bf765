/*
 * Queries, creates and removes files and folders through the wide-character Win32 calls. Apart
 * from FileOpenEntry, which hands its path to FileOpen, the public functions first convert the
 * path with WidePath and give up when that yields null. Where a system error is reported,
 * SetErrnoFromSystem stores it, and the functions returning an FbxFsOutcome sort it into one
 * through Failed. Text results are built in locals and reach the caller's string only once
 * complete.
 */
#include "core/platform/posix_fs.h"

#include <aclapi.h>
#include <errno.h>

#include <cstring>

#include "core/alloc.h"
#include "core/platform/win32_support.h"

namespace orvan {
namespace platform {
namespace {

constexpr DWORD kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FbxFsOutcome OutcomeOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return FbxFsOutcome::kMissing;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return FbxFsOutcome::kExists;
        case ERROR_DIR_NOT_EMPTY: return FbxFsOutcome::kNotEmpty;
        default: return FbxFsOutcome::kFailed;
    }
}

// Has to run straight after the failing call, because later system calls may overwrite the
// thread's last error. The code is read once, so errno and the outcome describe the same failure.
FbxFsOutcome Failed() {
    const DWORD error = GetLastError();
    SetErrnoFromSystem(error);
    return OutcomeOf(error);
}

// UTF-8 of a wide text, as it is (names keep their backslashes).
bool Utf8Of(const wchar_t* text, FbxString& out) {
    // A length of -1 makes the count include the terminator: "abc" gives 4 bytes and a string of
    // 3. An empty text gives 1 and skips the second conversion.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    FbxString result(' ', static_cast<size_t>(bytes - 1));
    if (result.GetLen() != bytes - 1) return false;
    if (bytes > 1 && WideCharToMultiByte(CP_UTF8, 0, text, -1, result.Buffer(), bytes, nullptr, nullptr) != bytes)
        return false;
    out = result;
    return true;
}

// "domain\name" of an account; false when the system has no name for it.
bool AccountName(PSID sid, FbxString& out) {
    DWORD nameUnits = 0;
    DWORD domainUnits = 0;
    SID_NAME_USE use;
    // Called without buffers only to learn the sizes, so its failure is expected and the result
    // ignored; a name size still at 0 means that the account could not be looked up.
    LookupAccountSidW(nullptr, sid, nullptr, &nameUnits, nullptr, &domainUnits, &use);
    if (nameUnits == 0) return false;
    // One block holds both texts, so a single FbxFree releases them. With 6 name units and 8
    // domain units it has 16, and the domain starts at unit 7. That offset is taken before the
    // second lookup, which overwrites both counts.
    wchar_t* name = static_cast<wchar_t*>(FbxMalloc((nameUnits + domainUnits + 2) * sizeof(wchar_t)));
    if (!name) return false;
    wchar_t* domain = name + nameUnits + 1;
    bool ok = LookupAccountSidW(nullptr, sid, name, &nameUnits, domain, &domainUnits, &use) != 0;
    FbxString domainText;
    FbxString nameText;
    ok = ok && Utf8Of(domain, domainText) && Utf8Of(name, nameText);
    FbxFree(name);
    if (!ok) return false;
    domainText += '\\';
    domainText += nameText;
    out = domainText;
    return true;
}

// Whether the process's token is granted `desired` on the object whose
// security descriptor `path` has; false when the descriptor cannot be read.
bool Granted(const wchar_t* path, DWORD desired, bool* granted) {
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                      DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityW(path, what, nullptr, 0, &size);
    if (size == 0) return false;
    PSECURITY_DESCRIPTOR descriptor = FbxMalloc(size);
    if (!descriptor) return false;
    bool answered = false;
    HANDLE token = nullptr;
    HANDLE impersonation = nullptr;
    // AccessCheck accepts only an impersonation token, hence the duplicate of the process token.
    // Both handles start as null, so the cleanup below closes just those obtained, wherever this
    // chain stops.
    if (GetFileSecurityW(path, what, descriptor, size, &size) &&
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token) &&
        DuplicateToken(token, SecurityImpersonation, &impersonation)) {
        GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
        DWORD access = desired;
        // AccessCheck does not take generic rights, so GENERIC_READ or GENERIC_WRITE is first
        // turned into the matching file rights.
        MapGenericMask(&access, &mapping);
        PRIVILEGE_SET privileges;
        DWORD privilegesSize = sizeof(privileges);
        DWORD grantedAccess = 0;
        BOOL status = FALSE;
        // The return value says whether the check ran, and `status` holds its verdict. A refusal
        // is therefore still an answer: true is returned with *granted false.
        if (AccessCheck(descriptor, impersonation, access, &mapping, &privileges, &privilegesSize, &grantedAccess,
                        &status)) {
            *granted = status != FALSE;
            answered = true;
        }
    }
    if (impersonation) CloseHandle(impersonation);
    if (token) CloseHandle(token);
    FbxFree(descriptor);
    return answered;
}

}  // namespace

bool FileQueryNoFollow(const char* path, FbxFileStatus* status) {
    WidePath widePath(path);
    if (!widePath.Get()) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The attributes of the entry itself: a reparse point is not followed.
    if (!GetFileAttributesExW(widePath.Get(), GetFileExInfoStandard, &data)) {
        SetErrnoFromSystem(GetLastError());
        return false;
    }
    // Ordinary entries get their full status from FileQuery. Reparse points are answered below
    // from the entry's own attributes, with a fixed size of 0 and permissions 0600.
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return FileQuery(path, status);
    if (status) {
        status->size = 0;
        status->accessTime = UnixSecondsOf(data.ftLastAccessTime);
        status->modificationTime = UnixSecondsOf(data.ftLastWriteTime);
        status->creationTime = UnixSecondsOf(data.ftCreationTime);
        status->permissions = 0600;
        status->isFolder = false;
        status->isRegular = false;
        status->kind = FbxFileKind::kLink;
    }
    return true;
}

FbxFileAccess FileProbeAccess(const char* path) {
    FbxFileAccess access{false, false, false};
    WidePath widePath(path);
    if (!widePath.Get()) return access;
    // Existence from the entry's attributes, access from its security
    // descriptor checked against the process token: nothing is opened.
    const DWORD attributes = GetFileAttributesW(widePath.Get());
    if (attributes == INVALID_FILE_ATTRIBUTES) return access;
    access.exists = true;
    bool granted = true;
    // Only a definite refusal makes this false: when Granted cannot answer, the entry counts as
    // readable. The write test below follows the same rule.
    access.readable = !Granted(widePath.Get(), GENERIC_READ, &granted) || granted;
    granted = true;
    // On a folder the read-only attribute does not stop entries from being created inside, so it
    // counts for files only.
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    access.writable = !readOnly && (!Granted(widePath.Get(), GENERIC_WRITE, &granted) || granted);
    return access;
}

std::FILE* FileOpenEntry(const char* path, const char* mode, FbxFsOutcome* why) {
    // The run-time refuses to open a folder here.
    std::FILE* file = FileOpen(path, mode);
    if (why) {
        const int error = errno;
        *why = file                ? FbxFsOutcome::kDone
               : error == ENOENT ? FbxFsOutcome::kMissing
               : error == EEXIST ? FbxFsOutcome::kExists
                                 : FbxFsOutcome::kFailed;
    }
    return file;
}

// Without security attributes the new folder inherits its access list from its parent. A name
// already taken, by a file or a folder, gives kExists.
FbxFsOutcome FolderMake(const char* path) {
    WidePath widePath(path);
    if (!widePath.Get()) return FbxFsOutcome::kFailed;
    return CreateDirectoryW(widePath.Get(), nullptr) ? FbxFsOutcome::kDone : Failed();
}

FbxFsOutcome FolderRemove(const char* path) {
    WidePath widePath(path);
    if (!widePath.Get()) return FbxFsOutcome::kFailed;
    // RemoveDirectoryW takes a link or junction away itself, never its target.
    return RemoveDirectoryW(widePath.Get()) ? FbxFsOutcome::kDone : Failed();
}

FbxFsOutcome EntryRemove(const char* path) {
    WidePath widePath(path);
    if (!widePath.Get()) return FbxFsOutcome::kFailed;
    const DWORD attributes = GetFileAttributesW(widePath.Get());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a folder is a folder entry here; a real folder is refused.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            errno = EISDIR;
            return FbxFsOutcome::kFailed;
        }
        // DeleteFileW does not remove folder entries, so a link to a folder has to go through
        // RemoveDirectoryW.
        return RemoveDirectoryW(widePath.Get()) ? FbxFsOutcome::kDone : Failed();
    }
    return DeleteFileW(widePath.Get()) ? FbxFsOutcome::kDone : Failed();
}

bool FileOwnerNames(const char* path, FbxString& owner, FbxString& group) {
    WidePath widePath(path);
    if (!widePath.Get()) return false;
    // READ_CONTROL is enough to read the owner and group, and the backup flag is what lets a
    // folder be opened. Links are followed, so the names are those of the target.
    HANDLE handle = CreateFileW(widePath.Get(), READ_CONTROL, kShareEverything, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem(GetLastError());
        return false;
    }
    PSID ownerSid = nullptr;
    PSID groupSid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The error comes back as the return value, so `result` is used rather than GetLastError. Both
    // identifiers point into `descriptor`, which must stay allocated until the names have been
    // looked up.
    const DWORD result = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                                         &ownerSid, &groupSid, nullptr, nullptr, &descriptor);
    CloseHandle(handle);
    if (result != ERROR_SUCCESS) {
        SetErrnoFromSystem(result);
        return false;
    }
    FbxString name;
    // An account without a name leaves the caller's string as it was, and the function still
    // returns true.
    if (ownerSid && AccountName(ownerSid, name)) owner = name;
    if (groupSid && AccountName(groupSid, name)) group = name;
    LocalFree(descriptor);
    return true;
}

bool FullPath(const char* path, FbxString& out) {
    WidePath widePath(path);
    if (!widePath.Get()) return false;
    // Without a buffer the call returns the units needed including the terminator, while the
    // filling call returns the length without it: 5, then 4 for "C:\a". A length of `units` or
    // more means the path outgrew the buffer in between, for instance after a change of the
    // current folder, and is refused.
    const DWORD units = GetFullPathNameW(widePath.Get(), 0, nullptr, nullptr);
    if (units == 0) {
        SetErrnoFromSystem(GetLastError());
        return false;
    }
    wchar_t* buffer = static_cast<wchar_t*>(FbxMalloc(units * sizeof(wchar_t)));
    if (!buffer) return false;
    const DWORD length = GetFullPathNameW(widePath.Get(), units, buffer, nullptr);
    FbxString full;
    const bool ok = length > 0 && length < units && WideToKitPath(buffer, static_cast<int>(length), full);
    if (length == 0) SetErrnoFromSystem(GetLastError());
    FbxFree(buffer);
    if (ok) out = full;
    return ok;
}

}  // namespace platform
}  // namespace orvan
