#include "core/platform/posix_log.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/platform/os_path.h"
#include "core/platform/posix_path.h"

namespace orvan {
namespace platform {

uint32_t CurrentUserId() { return static_cast<uint32_t>(geteuid()); }

bool FolderCreatePrivate(const char* path) {
    OsPath osPath(path);
    if (!osPath.Get() || !*osPath.Get()) return false;
    if (mkdir(osPath.Get(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info;
    if (lstat(osPath.Get(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::FILE* FileOpenLog(const char* path, bool truncate) {
    OsPath osPath(path);
    if (!osPath.Get()) return nullptr;
    // O_NONBLOCK keeps a planted FIFO from blocking the open; the file is
    // checked before anything is truncated or written.
    int fd;
    do {
        fd = open(osPath.Get(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat info;
    const bool usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                        fcntl(fd, F_SETFL, O_APPEND) == 0 && (!truncate || ftruncate(fd, 0) == 0);
    std::FILE* file = usable ? fdopen(fd, "a") : nullptr;
    if (!file) close(fd);
    return file;
}

bool ModulePathOf(const void* address, FbxString& out) {
    Dl_info info;
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return false;
    // The main program may be named as it was started, relative to a folder
    // the process may have left since; the system's own link is exact.
    if (info.dli_fname[0] != '/') return ExecutablePath(out);
    out = info.dli_fname;
    return !out.IsEmpty();
}

}  // namespace platform
}  // namespace orvan
