/*
 * Holds what the Windows sources share: path conversion between UTF-8 and UTF-16, error and time
 * translation, and file access control. Paths go in through WidePath with backslashes and come
 * back through WideToKitPath with forward slashes. The process user's SID is read once and then
 * serves both PrivateSecurity, which builds a descriptor for that user alone, and
 * QueryHandleAccess, which reports whether others are let in.
 */
#include "core/platform/win32_support.h"

#include <aclapi.h>
#include <errno.h>
#include <io.h>

#include <cstring>

#include "core/alloc.h"

namespace orvan {
namespace platform {

// mText stays null for a null path, malformed UTF-8 or a failed allocation, so callers must test
// Get() before use. It is set last, once the text is complete.
WidePath::WidePath(const char* path) : mInline{}, mText(nullptr), mLength(0) {
    if (!path) return;
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (units <= 0) {
        errno = EINVAL;
        return;
    }
    wchar_t* target = mInline;
    // `units` includes the terminator, so a text of exactly kInline units still fits without a
    // block.
    if (static_cast<size_t>(units) > kInline) {
        target = static_cast<wchar_t*>(FbxMalloc(static_cast<size_t>(units) * sizeof(wchar_t)));
        if (!target) {
            errno = ENOMEM;
            return;
        }
    }
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, target, units) != units) {
        if (target != mInline) FbxFree(target);
        errno = EINVAL;
        return;
    }
    for (wchar_t* c = target; *c; ++c)
        if (*c == L'/') *c = L'\\';
    mText = target;
    mLength = static_cast<size_t>(units) - 1;
}

WidePath::~WidePath() {
    if (mText && mText != mInline) FbxFree(mText);
}

// A negative `count` means that `text` is terminated; otherwise no terminator is needed. An
// unpaired surrogate makes the conversion fail, and `out` keeps its value on failure.
bool WideToKitPath(const wchar_t* text, int count, FbxString& out) {
    if (!text) return false;
    if (count < 0) count = static_cast<int>(wcslen(text));
    // WideCharToMultiByte treats a zero count as an error, so empty text is answered here.
    if (count == 0) {
        out = "";
        return true;
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, count, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    FbxString result(' ', static_cast<size_t>(bytes));
    if (result.GetLen() != bytes) return false;
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, count, result.Buffer(), bytes, nullptr, nullptr) !=
        bytes)
        return false;
    // Replacing single bytes is sound in UTF-8, where the bytes of a longer sequence are all 0x80
    // or above.
    for (char* c = result.Buffer(); *c; ++c)
        if (*c == '\\') *c = '/';
    out = result;
    return true;
}

bool ModuleFileName(HMODULE module, FbxString& out) {
    // The system cuts the name to the buffer without saying how long it is:
    // grow until the name fits with room to spare.
    for (DWORD size = 260; size <= 32768; size *= 2) {
        wchar_t* buffer = static_cast<wchar_t*>(FbxMalloc(size * sizeof(wchar_t)));
        if (!buffer) return false;
        const DWORD length = GetModuleFileNameW(module, buffer, size);
        // A cut name reports the full buffer size. A 300-unit name gives 260 at size 260, which is
        // no fit, then 300 at size 520, which is.
        const bool fits = length > 0 && length < size;
        const bool ok = fits && WideToKitPath(buffer, static_cast<int>(length), out);
        FbxFree(buffer);
        if (length == 0 || fits) return ok;
    }
    return false;
}

int64_t UnixSecondsOf(const FILETIME& time) {
    // 100-nanosecond intervals between 1601 (the system's epoch) and 1970.
    constexpr int64_t kEpochDifference = 116444736000000000LL;
    // One second past 1970 is 116444736010000000 ticks; less the difference that leaves 10000000,
    // which is 1.
    const int64_t ticks = (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - kEpochDifference) / 10000000LL;
}

HANDLE HandleOfDescriptor(int descriptor) {
    // The C run-time answers -1 for a descriptor it does not know.
    return descriptor < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// Takes the code as an argument so that callers can save it before clean-up calls replace the last
// error. Codes without a case become EIO.
void SetErrnoFromSystem(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
        case ERROR_MOD_NOT_FOUND: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: errno = EACCES; break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
        case ERROR_DIRECTORY: errno = ENOTDIR; break;
        case ERROR_DIR_NOT_EMPTY: errno = ENOTEMPTY; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK:
        case ERROR_BAD_EXE_FORMAT: errno = EINVAL; break;
        default: errno = EIO; break;
    }
}

namespace {

struct StoredSid {
    alignas(DWORD) unsigned char bytes[SECURITY_MAX_SID_SIZE];
    bool ready;
};

StoredSid ReadProcessUserSid() {
    StoredSid stored{};
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return stored;
    // The system places the SID behind the structure and points into this buffer, so it has to be
    // copied out before the function returns.
    alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) {
        const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer);
        stored.ready = CopySid(sizeof(stored.bytes), stored.bytes, user->User.Sid) != 0;
    }
    CloseHandle(token);
    return stored;
}

// The system's own accounts may reach every file anyway; an entry for them
// gives no other user a way in.
bool IsTrustedSid(PSID sid, PSID owner) {
    PSID self = ProcessUserSid();
    if ((self && EqualSid(sid, self)) || (owner && EqualSid(sid, owner))) return true;
    if (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) return true;
    // The service account that owns the system's installed files,
    // S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464.
    static const StoredSid installer = [] {
        StoredSid made{};
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        static const DWORD kParts[] = {80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u};
        PSID built = static_cast<PSID>(made.bytes);
        // InitializeSid sets the authority and the count of parts but not their values, which the
        // loop fills in.
        made.ready = InitializeSid(built, &nt, 6) != 0;
        for (DWORD i = 0; made.ready && i < 6; ++i) *GetSidSubAuthority(built, i) = kParts[i];
        return made;
    }();
    return installer.ready && EqualSid(sid, const_cast<unsigned char*>(installer.bytes));
}

// WRITE_DAC and WRITE_OWNER count as writing because their holder can grant itself the rest, and
// DELETE because the file can then be replaced.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE |
                               GENERIC_ALL | MAXIMUM_ALLOWED;

}  // namespace

// The pointer stays valid for the whole run and must not be freed. A failed first read is kept
// too, and gives null from then on.
PSID ProcessUserSid() {
    static StoredSid stored = ReadProcessUserSid();
    return stored.ready ? static_cast<PSID>(stored.bytes) : nullptr;
}

// The attributes point at mDescriptor, which points at mAcl, so the object must stay in place and
// outlive the call it is passed to.
PrivateSecurity::PrivateSecurity() : mAttributes{}, mDescriptor{}, mAcl{}, mReady(false) {
    PSID user = ProcessUserSid();
    if (!user) return;
    PACL acl = reinterpret_cast<PACL>(mAcl);
    // Each step needs the one before it, and the first failure leaves mReady false. The protected
    // flag keeps the parent folder's inheritable entries out of the list.
    mReady = InitializeAcl(acl, sizeof(mAcl), ACL_REVISION) &&
             AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                   user) &&
             InitializeSecurityDescriptor(&mDescriptor, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorOwner(&mDescriptor, user, FALSE) &&
             SetSecurityDescriptorDacl(&mDescriptor, TRUE, acl, FALSE) &&
             SetSecurityDescriptorControl(&mDescriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    mAttributes.nLength = sizeof(mAttributes);
    mAttributes.lpSecurityDescriptor = &mDescriptor;
    mAttributes.bInheritHandle = FALSE;
}

bool QueryHandleAccess(HANDLE handle, HandleAccess* access) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    PSID self = ProcessUserSid();
    // A missing list grants everyone full access, so both flags start true. A list with no entries
    // grants nothing, and both stay false.
    HandleAccess result{owner && self && EqualSid(owner, self), !dacl, !dacl};
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(dacl, i, &raw)) continue;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(raw);
        // Inherit-only entries apply to children, not to this object. Deny entries are not
        // weighed, so access that one takes away is still reported.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        PSID sid = static_cast<PSID>(&allowed->SidStart);
        if (IsTrustedSid(sid, owner)) continue;
        if (allowed->Mask != 0) result.othersMayAccess = true;
        if (allowed->Mask & kWriteRights) result.othersMayWrite = true;
    }
    // `owner` and `dacl` point into this block, so it is freed only after the last entry is read.
    LocalFree(descriptor);
    *access = result;
    return true;
}

}  // namespace platform
}  // namespace orvan
