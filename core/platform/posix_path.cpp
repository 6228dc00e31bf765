/*
 * Creates, lists, enters and removes folders, and finds the current, temporary and executable
 * paths. Folder paths from callers go through OsPath first, and a null result from it fails the
 * call. A listing runs as FolderScanOpen, repeated FolderScanNext, then FolderScanClose; the three
 * share one heap-allocated FolderScan that owns the directory stream. Tree removal recurses on
 * open descriptors instead of rebuilt path strings.
 */
#include "core/platform/posix_path.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>


#include "core/alloc.h"
#include "core/platform/os_path.h"

namespace orvan {
namespace platform {
namespace {

// Removes the folder `name` under `parent`, opening every level relative to
// the one above it so that no component can be swapped for a link between
// the check and the use.
bool RemoveTreeAt(int parent, const char* name, size_t pathLength, size_t maxPathLength) {
    // The open doubles as the check: an entry that turned into a link or a file since it was
    // listed fails here, and nothing beneath it is touched.
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // On success the stream owns fd and closedir closes it; only the failure branch closes fd
    // directly.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    while (struct dirent* entry = readdir(dir)) {
        const char* child = entry->d_name;
        if (strcmp(child, ".") == 0 || strcmp(child, "..") == 0) continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems do not fill in d_type, so the entry itself is examined. A link is not
        // followed and counts as a non-folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            isFolder = fstatat(fd, child, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (isFolder) {
            // The 1 is the '/' separator: a path of 10 bytes and a child "abc" give 14, so a limit
            // of 13 skips that child.
            const size_t childLength = pathLength + 1 + strlen(child);
            if (childLength <= maxPathLength) RemoveTreeAt(fd, child, childLength, maxPathLength);
        } else {
            unlinkat(fd, child, 0);
        }
    }
    closedir(dir);
    // Failures on children are not checked above, because anything left behind makes this call
    // fail on a non-empty folder, and so on up to the top.
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

bool FolderCreate(const char* path) {
    OsPath osPath(path);
    if (!osPath.Get()) return false;
    if (mkdir(osPath.Get(), 0777) == 0) return true;
    struct stat info;
    // EEXIST alone is not enough, since a plain file may hold the name. stat follows links, so a
    // link to a folder is accepted.
    return errno == EEXIST && stat(osPath.Get(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FolderCreateUnique(const char* prefix, FbxString& out) {
    OsPath osPrefix(prefix);
    if (!osPrefix.Get()) return false;
    FbxString name(osPrefix.Get());
    name += "XXXXXX";
    // mkdtemp fills the template in place, makes the folder 0700 and fails
    // rather than reuse a name someone else (or a planted link) holds.
    if (name.Size() != strlen(osPrefix.Get()) + 6 || !mkdtemp(name.Buffer())) return false;
    out = name;
    return true;
}

bool CurrentFolder(FbxString& out) {
    // Doubles from 256 bytes; 1 MiB is not above the limit, so 2 MiB is the last size tried.
    size_t size = 256;
    for (;;) {
        char* buffer = static_cast<char*>(FbxMalloc(size));
        if (!buffer) return false;
        if (getcwd(buffer, size)) {
            out = buffer;
            FbxFree(buffer);
            return true;
        }
        FbxFree(buffer);
        if (errno != ERANGE || size > (1u << 20)) return false;
        size *= 2;
    }
}

bool SetCurrentFolder(const char* path) {
    OsPath osPath(path);
    return osPath.Get() && chdir(osPath.Get()) == 0;
}

FbxString TempFolder() {
    const char* folder = getenv("TMPDIR");
    FbxString result(folder && *folder ? folder : "/tmp");
    if (result[result.GetLen() - 1] != '/') result += '/';
    return result;
}

bool ExecutablePath(FbxString& out) {
    size_t size = 256;
    for (;;) {
        char* buffer = static_cast<char*>(FbxMalloc(size));
        if (!buffer) return false;
        const ssize_t length = readlink("/proc/self/exe", buffer, size);
        if (length < 0) {
            FbxFree(buffer);
            return false;
        }
        // readlink cuts a long target without an error and adds no terminator. Only a length below
        // the buffer size proves the path complete, and it is copied by that length.
        if (static_cast<size_t>(length) < size) {
            out = FbxString(buffer, static_cast<size_t>(length));
            FbxFree(buffer);
            return true;
        }
        FbxFree(buffer);
        if (size > (1u << 20)) return false;
        size *= 2;
    }
}

bool RemoveFolderTree(const char* path, size_t maxPathLength) {
    OsPath osPath(path);
    if (!osPath.Get()) return false;
    return RemoveTreeAt(AT_FDCWD, osPath.Get(), strlen(osPath.Get()), maxPathLength);
}

struct FolderScan {
    DIR* dir;
    FbxString pattern;
    bool matchAll;
};

FolderScan* FolderScanOpen(const char* folder, const char* pattern) {
    OsPath osPath(folder && *folder ? folder : ".");
    if (!osPath.Get()) return nullptr;
    DIR* dir = opendir(osPath.Get());
    if (!dir) return nullptr;
    FolderScan* scan = FbxConstructNew<FolderScan>();
    if (!scan) {
        closedir(dir);
        return nullptr;
    }
    scan->dir = dir;
    scan->pattern = pattern ? pattern : "*";
    // fnmatch would reject names without a dot for "*.*", so both patterns bypass it.
    scan->matchAll = scan->pattern == "*" || scan->pattern == "*.*";
    return scan;
}

bool FolderScanNext(FolderScan* scan, const char** name, bool* isFolder) {
    if (!scan) return false;
    while (struct dirent* entry = readdir(scan->dir)) {
        if (!scan->matchAll && fnmatch(scan->pattern.Buffer(), entry->d_name, 0) != 0) continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            // Flags of 0 follow links, so a link to a folder counts as a folder and a dangling one
            // does not.
            folder = fstatat(dirfd(scan->dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        // Points into the directory stream's storage, so closing the scan ends its life too.
        if (name) *name = entry->d_name;
        if (isFolder) *isFolder = folder;
        return true;
    }
    return false;
}

void FolderScanClose(FolderScan* scan) {
    if (!scan) return;
    closedir(scan->dir);
    FbxDestroyAndFree(scan);
}

}  // namespace platform
}  // namespace orvan
