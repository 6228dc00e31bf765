/*
 * Runs child processes on Windows and supplies the pipes, descriptor calls and environment lookup
 * that go with them. ProcessStart quotes a UTF-8 argument list into one command line, gives the
 * child inheritable copies of its standard handles and returns a record that ProcessWait later
 * consumes. Pipe ends and duplicated descriptors made here are not inheritable themselves, so a
 * child gets them only through such copies.
 */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include <initializer_list>

#include "core/alloc.h"
#include "core/platform/posix_process.h"
#include "core/platform/win32_support.h"

namespace orvan {
namespace platform {

struct FbxProcess {
    HANDLE handle;
};

namespace {

/// A growing UTF-16 text in a block from the allocation hooks.
class WideText {
public:
    ~WideText() { FbxFree(mText); }
    bool Append(const wchar_t* units, size_t count) {
        if (!Reserve(mLength + count + 1)) return false;
        for (size_t i = 0; i < count; ++i) mText[mLength++] = units[i];
        mText[mLength] = L'\0';
        return true;
    }
    bool Append(wchar_t unit, size_t times = 1) {
        for (size_t i = 0; i < times; ++i)
            if (!Append(&unit, 1)) return false;
        return true;
    }
    // Null until something is appended, and stale once a later append moves the block. The text is
    // writable because CreateProcessW may alter the command line it is given.
    wchar_t* Get() { return mText; }

private:
    // Capacity doubles from 256 units until the request fits: a first request for 600 goes 256,
    // 512, 1024. mText changes only once the new block is had, so the destructor still holds the
    // old pointer after a failure.
    bool Reserve(size_t units) {
        if (units <= mCapacity) return true;
        size_t capacity = mCapacity ? mCapacity * 2 : 256;
        while (capacity < units) capacity *= 2;
        void* grown = FbxRealloc(mText, capacity * sizeof(wchar_t));
        if (!grown) return false;
        mText = static_cast<wchar_t*>(grown);
        mCapacity = capacity;
        return true;
    }
    wchar_t* mText = nullptr;
    size_t mLength = 0;
    size_t mCapacity = 0;
};

/// Appends one argument quoted the way the C run-time's start-up code splits
/// a command line, so that every argument arrives as it was given.
bool AppendArgument(WideText& line, const char* argument) {
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument, -1, nullptr, 0);
    if (units <= 0) return false;
    wchar_t* wide = static_cast<wchar_t*>(FbxMalloc(static_cast<size_t>(units) * sizeof(wchar_t)));
    if (!wide) return false;
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument, -1, wide, units);
    bool ok = line.Append(L'"');
    // Backslashes are held back because their meaning depends on what follows. For a\"b the one
    // backslash is counted, the quote then writes 1 * 2 + 1 = 3 backslashes and itself, and the
    // result is "a\\\"b".
    size_t backslashes = 0;
    for (const wchar_t* c = wide; ok && *c; ++c) {
        if (*c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped.
        if (*c == L'"') ok = line.Append(L'\\', backslashes * 2 + 1);
        else ok = line.Append(L'\\', backslashes);
        backslashes = 0;
        if (ok) ok = line.Append(*c);
    }
    if (ok) ok = line.Append(L'\\', backslashes * 2) && line.Append(L'"');
    FbxFree(wide);
    return ok;
}

/// An inheritable copy of `handle` for the child; null when there is none.
HANDLE InheritableCopy(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE copy = nullptr;
    const HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) return nullptr;
    return copy;
}

}  // namespace

bool PipeCreate(int ends[2]) {
    // Without _O_NOINHERIT a child would also receive the parent's ends, and a reader would wait
    // for an end of file that cannot come while a write end stays open.
    return _pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) == 0;
}

int DescriptorDuplicate(int descriptor) {
    const HANDLE handle = HandleOfDescriptor(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    HANDLE copy = nullptr;
    const HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, handle, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        SetErrnoFromSystem(GetLastError());
        return -1;
    }
    const int result = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY | _O_NOINHERIT);
    // A descriptor that was made owns the copy and closes it; otherwise it must be closed here.
    if (result < 0) CloseHandle(copy);
    return result;
}

bool DescriptorClose(int descriptor) {
    return descriptor >= 0 && _close(descriptor) == 0;
}

int64_t DescriptorRead(int descriptor, void* buffer, size_t length) {
    // _read takes an unsigned count and returns an int, so one call is cut to 1 GiB. A caller
    // wanting 3 GiB has to loop on the returned count.
    const unsigned count = length > 0x40000000u ? 0x40000000u : static_cast<unsigned>(length);
    return _read(descriptor, buffer, count);
}

int64_t DescriptorWrite(int descriptor, const void* data, size_t length) {
    const unsigned count = length > 0x40000000u ? 0x40000000u : static_cast<unsigned>(length);
    return _write(descriptor, data, count);
}

bool DescriptorSeek(int descriptor, int64_t offset) {
    return _lseeki64(descriptor, offset, SEEK_SET) == offset;
}

// A negative `input` or `output` gives the child this process's own standard handle. `arguments`
// ends with a null and must hold at least one entry.
FbxProcess* ProcessStart(const char* program, const char* const* arguments, int input, int output) {
    WidePath application(program);
    if (!application.Get() || !arguments || !arguments[0]) {
        errno = EINVAL;
        return nullptr;
    }
    WideText line;
    for (const char* const* argument = arguments; *argument; ++argument) {
        if ((argument != arguments && !line.Append(L' ')) || !AppendArgument(line, *argument)) {
            errno = ENOMEM;
            return nullptr;
        }
    }
    // Allocated before the child starts, so that running out of memory cannot leave a running
    // child without a record.
    FbxProcess* process = static_cast<FbxProcess*>(FbxMalloc(sizeof(FbxProcess)));
    if (!process) {
        errno = ENOMEM;
        return nullptr;
    }
    // The child's standard handles are inheritable copies, closed again once
    // it has them.
    HANDLE in = InheritableCopy(input >= 0 ? HandleOfDescriptor(input) : GetStdHandle(STD_INPUT_HANDLE));
    HANDLE out = InheritableCopy(output >= 0 ? HandleOfDescriptor(output) : GetStdHandle(STD_OUTPUT_HANDLE));
    HANDLE error = InheritableCopy(GetStdHandle(STD_ERROR_HANDLE));
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = error;
    PROCESS_INFORMATION started;
    ZeroMemory(&started, sizeof(started));
    const BOOL ok = CreateProcessW(application.Get(), line.Get(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &startup, &started);
    // Read before the handles are closed, as those calls may replace the last error.
    const DWORD failure = ok ? 0 : GetLastError();
    // A copy of a pipe's write end left open here would keep the reader from seeing the end of
    // file after the child exits.
    for (HANDLE copy : {in, out, error})
        if (copy) CloseHandle(copy);
    if (!ok) {
        FbxFree(process);
        SetErrnoFromSystem(failure);
        return nullptr;
    }
    CloseHandle(started.hThread);
    process->handle = started.hProcess;
    return process;
}

// Frees the record on success and failure alike, so a process can be waited for only once.
// `exitCode` is written only on success.
bool ProcessWait(FbxProcess* process, int* exitCode) {
    if (!process) {
        errno = EINVAL;
        return false;
    }
    bool ok = WaitForSingleObject(process->handle, INFINITE) == WAIT_OBJECT_0;
    DWORD code = 0;
    if (ok) ok = GetExitCodeProcess(process->handle, &code) != 0;
    if (!ok) SetErrnoFromSystem(GetLastError());
    CloseHandle(process->handle);
    FbxFree(process);
    // Codes above INT_MAX turn negative: 0xC0000005 arrives as -1073741819.
    if (ok && exitCode) *exitCode = static_cast<int>(code);
    return ok;
}

int ProcessId() {
    return static_cast<int>(GetCurrentProcessId());
}

// Windows raises no signal for a broken pipe; the write itself fails, so there is nothing to
// refuse.
void ThreadRefuseBrokenPipeSignal() {}

const char* const* SystemProgramFolders() {
    static const char* const kNone[] = {nullptr};
    return kNone;
}

char PathListSeparator() {
    return ';';
}

bool EnvironmentValue(const char* name, FbxString& out) {
    if (!name) return false;
    // Room for 255 units and the terminator; a longer name fails the conversion and counts as not
    // found.
    wchar_t wideName[256];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wideName, 256) <= 0) return false;
    const wchar_t* value = _wgetenv(wideName);
    if (!value) return false;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    char* text = static_cast<char*>(FbxMalloc(static_cast<size_t>(bytes)));
    if (!text) return false;
    WideCharToMultiByte(CP_UTF8, 0, value, -1, text, bytes, nullptr, nullptr);
    out = text;
    FbxFree(text);
    return true;
}

}  // namespace platform
}  // namespace orvan
