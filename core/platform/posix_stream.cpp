/*
 * Extends C library streams with status queries, wrapping of descriptors, flushing to disk,
 * nameless temporary files and terminal checks. StreamQuery and StreamCommit reach the system
 * through the descriptor behind the stream. TempFileAnonymous tries a file that never has a name,
 * then falls back to creating a named one and unlinking it.
 */
#include "core/platform/posix_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fbx_string.h"
#include "core/path.h"
#include "core/platform/os_path.h"
#include "core/platform/posix_support.h"

namespace orvan {
namespace platform {
namespace {

// Bounds the search for a free name, so that repeated clashes end in EEXIST instead of an endless
// loop.
constexpr int kTempNameAttempts = 16;

}  // namespace

bool StreamQuery(std::FILE* file, FbxStreamStatus* status) {
    if (!file) {
        errno = EBADF;
        return false;
    }
    struct stat info;
    if (fstat(fileno(file), &info) != 0) return false;
    if (status) {
        status->identity = static_cast<uint64_t>(info.st_ino);
        status->kind = FileKindOf(info.st_mode);
        status->size = S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
    }
    return true;
}

std::FILE* StreamFromDescriptor(int descriptor, const char* mode) {
    if (descriptor < 0 || !mode) {
        errno = EBADF;
        return nullptr;
    }
    // Ownership moves only on success; after a null result the caller still has to close the
    // descriptor.
    return fdopen(descriptor, mode);
}

int StreamDescriptor(std::FILE* file) {
    return file ? fileno(file) : -1;
}

bool StreamCommit(std::FILE* file) {
    // The library's buffer goes first, because fsync covers only data that has reached the kernel.
    if (!file || fflush(file) != 0) return false;
    int result;
    do {
        result = fsync(fileno(file));
    } while (result != 0 && errno == EINTR);
    // Pipes, terminals and sockets answer EINVAL: there is no disk to reach.
    return result == 0 || errno == EINVAL || errno == EROFS;
}

std::FILE* TempFileAnonymous(const char* folder, const char* prefix) {
    OsPath osFolder(folder);
    if (!osFolder.Get()) {
        errno = EINVAL;
        return nullptr;
    }
#if defined(O_TMPFILE)
    int fd;
    do {
        // Combined with O_TMPFILE, O_EXCL prevents the file from being given a name later with
        // linkat.
        fd = open(osFolder.Get(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        std::FILE* file = fdopen(fd, "w+b");
        if (!file) {
            // close may change errno, so the reason fdopen failed is carried across it.
            const int error = errno;
            close(fd);
            errno = error;
        }
        return file;
    }
    // Kernels and file systems without anonymous files answer one of these.
    if (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL) return nullptr;
#endif
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const FbxString name = FbxPathGetTempFileName(osFolder.Get(), prefix);
        if (name.IsEmpty()) {
            errno = EIO;
            return nullptr;
        }
        bool taken = false;
        std::FILE* file = FileCreateExclusive(name, &taken);
        if (file) {
            // The open stream keeps the data alive without a name; the space is released when it
            // closes.
            unlink(name.Buffer());
            return file;
        }
        // Another name is tried only when this one was taken; any other failure ends the search at
        // once.
        if (!taken) return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

bool DescriptorIsTerminal(int descriptor) {
    return descriptor >= 0 && isatty(descriptor) == 1;
}

bool PathIsTerminal(const char* path) {
    OsPath osPath(path);
    if (!osPath.Get()) return false;
    const int fd = open(osPath.Get(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool terminal = isatty(fd) == 1;
    close(fd);
    return terminal;
}

}  // namespace platform
}  // namespace orvan
