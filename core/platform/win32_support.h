#pragma once

// Helpers the Win32 files of the platform layer share: UTF-8 paths turned
// into the system's UTF-16 form and back, system errors as errno codes, and
// the security checks on files and folders. Included only by win32_*.cpp.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "core/fbx_string.h"

namespace orvan {
namespace platform {

/// A kit path as the wide-character functions take it: UTF-8 decoded into
/// UTF-16 with every '/' turned into '\'. Short paths stay in the object,
/// longer ones go to a block from the allocation hooks. Get() is null for a
/// null input, text that is not UTF-8, or a failed allocation.
class WidePath {
public:
    explicit WidePath(const char* path);
    ~WidePath();
    WidePath(const WidePath&) = delete;
    WidePath& operator=(const WidePath&) = delete;

    const wchar_t* Get() const { return mText; }
    size_t Length() const { return mLength; }

private:
    static constexpr size_t kInline = 260;
    wchar_t mInline[kInline];
    wchar_t* mText;
    size_t mLength;
};

/// The UTF-8 form of `count` UTF-16 units (or up to the terminator when
/// `count` is negative), with '\' turned into '/': the one separator the
/// kit's own paths of this system carry. False when the text cannot be
/// converted or stored.
bool WideToKitPath(const wchar_t* text, int count, FbxString& out);

/// The full path of a loaded module (null: the process's executable) in the
/// kit's form; false when the system cannot tell or the text cannot be stored.
bool ModuleFileName(HMODULE module, FbxString& out);

/// Seconds since 1970 of a file time (100-nanosecond ticks since 1601).
int64_t UnixSecondsOf(const FILETIME& time);

/// Records a Win32 error code as the errno value that LastError reports and
/// ErrorText describes, so that every failure of the layer reads the same way.
void SetErrnoFromSystem(DWORD code);

/// The system handle behind a C run-time descriptor; INVALID_HANDLE_VALUE
/// for one the run-time does not know.
HANDLE HandleOfDescriptor(int descriptor);

/// The security identifier of the user the process runs as (its token's
/// user), in storage of the process's lifetime; null when it cannot be read.
PSID ProcessUserSid();

/// Security attributes whose descriptor grants full access to the process
/// user alone, protected from inheriting the parent folder's entries, so that
/// nothing created with it can be read or written by other users.
class PrivateSecurity {
public:
    PrivateSecurity();
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;

    /// Null when the descriptor could not be built; callers then fail.
    SECURITY_ATTRIBUTES* Get() { return mReady ? &mAttributes : nullptr; }

private:
    SECURITY_ATTRIBUTES mAttributes;
    SECURITY_DESCRIPTOR mDescriptor;
    alignas(DWORD) unsigned char mAcl[256];
    bool mReady;
};

/// What the owner and discretionary list of an open file or folder allow.
struct HandleAccess {
    bool ownedByProcessUser;
    /// Some user other than the owner and the system's own accounts may
    /// change the contents (or the permissions) of the object.
    bool othersMayWrite;
    /// Some user other than the owner and the system's own accounts has any
    /// access at all.
    bool othersMayAccess;
};

/// Reads the owner and the discretionary list of `handle` (opened with
/// READ_CONTROL); false when the system will not tell. A missing list
/// grants everyone everything and is reported so.
bool QueryHandleAccess(HANDLE handle, HandleAccess* access);

/// For its lifetime, the calling thread's error mode also fails critical
/// errors and missing files silently, so that a module that cannot be
/// loaded or a drive without its medium never puts a system dialog in front
/// of the host; the thread's previous mode (with the host's own bits) comes
/// back when it ends. The thread's mode, not the process's, so that the
/// host's other threads are never affected.
class QuietErrorMode {
public:
    QuietErrorMode() {
        const DWORD previous = GetThreadErrorMode();
        mSet = SetThreadErrorMode(previous | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &mPrevious) != 0;
    }
    ~QuietErrorMode() {
        if (mSet) SetThreadErrorMode(mPrevious, nullptr);
    }
    QuietErrorMode(const QuietErrorMode&) = delete;
    QuietErrorMode& operator=(const QuietErrorMode&) = delete;

private:
    DWORD mPrevious = 0;
    bool mSet = false;
};

}  // namespace platform
}  // namespace orvan
