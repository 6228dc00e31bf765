#include "core/platform/posix_path.h"

#include <cstring>
#include <cwchar>

#include "core/alloc.h"
#include "core/platform/posix_file.h"
#include "core/platform/random.h"
#include "core/platform/win32_support.h"

namespace orvan {
namespace platform {
namespace {

// A wide text in a block from the allocation hooks: `head`, then '\' and
// `tail` when a tail is given. Null when the block could not be had.
wchar_t* JoinWide(const wchar_t* head, size_t headUnits, const wchar_t* tail) {
    const size_t tailUnits = tail ? wcslen(tail) : 0;
    wchar_t* text = static_cast<wchar_t*>(FbxMalloc((headUnits + tailUnits + 2) * sizeof(wchar_t)));
    if (!text) return nullptr;
    std::memcpy(text, head, headUnits * sizeof(wchar_t));
    size_t n = headUnits;
    if (tail) {
        if (n == 0 || text[n - 1] != L'\\') text[n++] = L'\\';
        std::memcpy(text + n, tail, tailUnits * sizeof(wchar_t));
        n += tailUnits;
    }
    text[n] = L'\0';
    return text;
}

size_t Utf8Length(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? static_cast<size_t>(bytes - 1) : wcslen(text);
}

// Removes `folder` with everything in it. Each level is held open, without
// letting anyone rename or delete it, while it is listed, and a level is
// only entered after its open handle shows a real folder: a link or
// junction is removed as an entry and never followed, and no level can be
// swapped for one between the check and the use.
bool RemoveTreeAt(const wchar_t* folder, size_t units, size_t pathLength, size_t maxPathLength) {
    HANDLE handle = CreateFileW(folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(handle);
        return false;
    }
    if (wchar_t* pattern = JoinWide(folder, units, L"*")) {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileExW(pattern, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
        FbxFree(pattern);
        for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &entry) != 0) {
            const wchar_t* name = entry.cFileName;
            if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
            wchar_t* child = JoinWide(folder, units, name);
            if (!child) continue;
            const DWORD attributes = entry.dwFileAttributes;
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryW(child);
                else
                    DeleteFileW(child);
            } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                const size_t childLength = pathLength + 1 + Utf8Length(name);
                if (childLength <= maxPathLength) RemoveTreeAt(child, wcslen(child), childLength, maxPathLength);
            } else {
                // As unlink does elsewhere, a read-only file in the tree goes too.
                if (attributes & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesW(child, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
                DeleteFileW(child);
            }
            FbxFree(child);
        }
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
    }
    CloseHandle(handle);
    return RemoveDirectoryW(folder) != 0;
}

// '*' any run of characters, '?' one; letters match in either case, as the
// file system compares names.
bool Matches(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        const char p = *pattern >= 'A' && *pattern <= 'Z' ? static_cast<char>(*pattern - 'A' + 'a') : *pattern;
        const char n = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name - 'A' + 'a') : *name;
        if (p == '*') {
            star = ++pattern;
            resume = name;
        } else if (p && (p == '?' || p == n)) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

// Whether `path` is a folder once links are followed.
bool ResolvesToFolder(const wchar_t* path) {
    HANDLE handle = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool folder = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(handle);
    return folder;
}

}  // namespace

bool FolderCreate(const char* path) {
    WidePath widePath(path);
    if (!widePath.Get()) return false;
    if (CreateDirectoryW(widePath.Get(), nullptr)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(widePath.Get());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    }
    SetErrnoFromSystem(error);
    return false;
}

bool FolderCreateUnique(const char* prefix, FbxString& out) {
    if (!prefix) return false;
    PrivateSecurity security;
    if (!security.Get()) return false;
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Six random characters as mkdtemp gives; a name that is taken (by a
    // folder, a file or a link) is never reused, only another one tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (!FbxPlatformRandomBytes(random, sizeof(random))) return false;
        FbxString name(prefix);
        for (unsigned char r : random) name += kAlphabet[r % (sizeof(kAlphabet) - 1)];
        WidePath widePath(name);
        if (!widePath.Get()) return false;
        if (CreateDirectoryW(widePath.Get(), security.Get())) {
            out = name;
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            SetErrnoFromSystem(error);
            return false;
        }
    }
    return false;
}

bool CurrentFolder(FbxString& out) {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return false;
    wchar_t* buffer = static_cast<wchar_t*>(FbxMalloc(size * sizeof(wchar_t)));
    if (!buffer) return false;
    const DWORD length = GetCurrentDirectoryW(size, buffer);
    FbxString folder;
    const bool ok = length > 0 && length < size && WideToKitPath(buffer, static_cast<int>(length), folder);
    FbxFree(buffer);
    if (ok) out = folder;
    return ok;
}

bool SetCurrentFolder(const char* path) {
    WidePath widePath(path);
    return widePath.Get() && SetCurrentDirectoryW(widePath.Get()) != 0;
}

FbxString TempFolder() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD length = GetTempPathW(sizeof(buffer) / sizeof(buffer[0]), buffer);
    FbxString result;
    if (length == 0 || length >= sizeof(buffer) / sizeof(buffer[0]) ||
        !WideToKitPath(buffer, static_cast<int>(length), result) || result.IsEmpty())
        result = "C:/Windows/Temp/";
    if (result[result.GetLen() - 1] != '/') result += '/';
    return result;
}

bool ExecutablePath(FbxString& out) { return ModuleFileName(nullptr, out); }

bool RemoveFolderTree(const char* path, size_t maxPathLength) {
    // A folder on a drive without its medium fails without a dialog.
    const QuietErrorMode quiet;
    WidePath widePath(path);
    if (!widePath.Get()) return false;
    // The folder is named without a trailing separator, which the checks of
    // an open handle do not need and the removal would refuse.
    size_t units = widePath.Length();
    while (units > 1 && widePath.Get()[units - 1] == L'\\') --units;
    wchar_t* folder = JoinWide(widePath.Get(), units, nullptr);
    if (!folder) return false;
    const bool removed = RemoveTreeAt(folder, units, std::strlen(path), maxPathLength);
    FbxFree(folder);
    return removed;
}

struct FolderScan {
    HANDLE find;
    wchar_t* folder;
    size_t folderUnits;
    WIN32_FIND_DATAW entry;
    bool pending;
    FbxString pattern;
    FbxString name;
    bool matchAll;
};

// Each of the three runs with the error mode that keeps a drive without its
// medium from raising a dialog.
FolderScan* FolderScanOpen(const char* folder, const char* pattern) {
    const QuietErrorMode quiet;
    WidePath widePath(folder && *folder ? folder : ".");
    if (!widePath.Get()) return nullptr;
    FolderScan* scan = FbxConstructNew<FolderScan>();
    if (!scan) return nullptr;
    scan->folder = JoinWide(widePath.Get(), widePath.Length(), nullptr);
    wchar_t* all = scan->folder ? JoinWide(widePath.Get(), widePath.Length(), L"*") : nullptr;
    scan->find = all ? FindFirstFileExW(all, FindExInfoBasic, &scan->entry, FindExSearchNameMatch, nullptr, 0)
                     : INVALID_HANDLE_VALUE;
    if (all) FbxFree(all);
    if (scan->find == INVALID_HANDLE_VALUE) {
        if (scan->folder) FbxFree(scan->folder);
        FbxDestroyAndFree(scan);
        return nullptr;
    }
    scan->folderUnits = widePath.Length();
    scan->pending = true;
    scan->pattern = pattern ? pattern : "*";
    scan->matchAll = scan->pattern == "*" || scan->pattern == "*.*";
    return scan;
}

bool FolderScanNext(FolderScan* scan, const char** name, bool* isFolder) {
    if (!scan) return false;
    const QuietErrorMode quiet;
    for (;;) {
        if (!scan->pending && !FindNextFileW(scan->find, &scan->entry)) return false;
        scan->pending = false;
        if (!WideToKitPath(scan->entry.cFileName, -1, scan->name)) continue;
        if (!scan->matchAll && !Matches(scan->pattern.Buffer(), scan->name.Buffer())) continue;
        bool folder = (scan->entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (scan->entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            wchar_t* path = JoinWide(scan->folder, scan->folderUnits, scan->entry.cFileName);
            folder = path && ResolvesToFolder(path);
            if (path) FbxFree(path);
        }
        if (name) *name = scan->name.Buffer();
        if (isFolder) *isFolder = folder;
        return true;
    }
}

void FolderScanClose(FolderScan* scan) {
    if (!scan) return;
    {
        const QuietErrorMode quiet;
        FindClose(scan->find);
    }
    FbxFree(scan->folder);
    FbxDestroyAndFree(scan);
}

}  // namespace platform
}  // namespace orvan
