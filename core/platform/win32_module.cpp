#include "core/platform/posix_module.h"

#include <cstdio>
#include <cstring>

#include "core/platform/win32_support.h"

namespace orvan {
namespace platform {
namespace {

// The text of this thread's last failure, as ModuleError hands it out.
thread_local char tLastError[320];

void RecordFailure(const char* path, DWORD code) {
    char reason[256];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        0, reason, sizeof(reason), nullptr);
    if (length == 0) std::snprintf(reason, sizeof(reason), "system error %lu", static_cast<unsigned long>(code));
    // The system's texts end with a line break the kit's messages never carry.
    for (DWORD n = length; n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r'); --n) reason[n - 1] = '\0';
    std::snprintf(tLastError, sizeof(tLastError), "%s: %s", path ? path : "(null)", reason);
}

}  // namespace

void* ModuleLoad(const char* path) {
    // A bare name would make the loader search the system's folders and the
    // current one.
    if (!path || (!std::strchr(path, '/') && !std::strchr(path, '\\'))) {
        RecordFailure(path, ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    WidePath widePath(path);
    if (!widePath.Get()) {
        RecordFailure(path, ERROR_INVALID_NAME);
        return nullptr;
    }
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(widePath.Get(), sizeof(full) / sizeof(full[0]), full, nullptr);
    if (length == 0 || length >= sizeof(full) / sizeof(full[0])) {
        RecordFailure(path, length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    // The module's own dependencies come from its folder and the system
    // folder only, never from the current folder or PATH.
    HMODULE module;
    DWORD error;
    {
        const QuietErrorMode quiet;
        module = LoadLibraryExW(full, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        error = module ? 0 : GetLastError();
    }
    if (!module) RecordFailure(path, error);
    return module;
}

void* ModuleSymbol(void* module, const char* name) {
    if (!module || !name) return nullptr;
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(module), name);
    void* address = nullptr;
    static_assert(sizeof(symbol) == sizeof(address), "function and data pointers differ in size");
    std::memcpy(&address, &symbol, sizeof(address));
    return address;
}

bool ModuleUnload(void* module) { return module && FreeLibrary(static_cast<HMODULE>(module)) != 0; }

const char* ModuleError() {
    if (!tLastError[0]) return nullptr;
    return tLastError;
}

}  // namespace platform
}  // namespace orvan
