/*
 * Carries out stream and path operations with the C library and POSIX calls, moving between a
 * stream and its descriptor where the C library has no call of its own. Paths pass through OsPath
 * first, and an operation fails when that yields no text. Truncating and whole-block writing flush
 * the stream before they touch the descriptor, so that buffered bytes keep their place in the
 * file. The loops around open, ftruncate, write and fallocate repeat a call that a signal
 * interrupted.
 */
#include "core/platform/posix_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include "core/platform/os_path.h"
#include "core/platform/system_calls.h"

namespace orvan {
namespace platform {

std::FILE* FileOpen(const char* path, const char* mode) {
    OsPath osPath(path);
    if (!osPath.Get() || !mode) return nullptr;
    char osMode[8];
    size_t n = 0;
    // At most seven characters are kept, which leaves the eighth byte for the terminator; "rt"
    // becomes "r".
    for (const char* m = mode; *m && n + 1 < sizeof(osMode); ++m)
        if (*m != 't') osMode[n++] = *m;
    osMode[n] = '\0';
    return fopen(osPath.Get(), osMode);
}

std::FILE* FileCreateExclusive(const char* path, bool* alreadyExists, NewFileAccess access) {
    if (alreadyExists) *alreadyExists = false;
    OsPath osPath(path);
    if (!osPath.Get()) return nullptr;
    // The kernel takes the umask off 0666, as it does for any new file.
    const mode_t mode = access == NewFileAccess::eOwnerOnly ? 0600 : 0666;
    int fd;
    do {
        // O_EXCL makes the existence check and the creation one step, so two processes cannot both
        // get the name. A symbolic link at the name counts as taken, even when its target is
        // missing.
        fd = open(osPath.Get(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (alreadyExists) *alreadyExists = errno == EEXIST;
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "w+b");
    if (!file) {
        // The stream never took over the descriptor, so it is closed here, and the new empty file
        // is removed. Both calls may change errno, so the cause is put back for LastError.
        const int error = errno;
        close(fd);
        unlink(osPath.Get());
        errno = error;
    }
    return file;
}

// FileSeek has already checked the stream and mapped the origin.
int SystemFileSeek(std::FILE* file, int64_t offset, int whence) {
    return fseeko(file, static_cast<off_t>(offset), whence);
}

int64_t FileTell(std::FILE* file) {
    if (!file) return -1;
    return static_cast<int64_t>(ftello(file));
}

bool FileTruncate(std::FILE* file, int64_t size) {
    if (!file || size < 0) return false;
    // Bytes still buffered would otherwise be written after the cut and could lengthen the file
    // again.
    if (fflush(file) != 0) return false;
    int result;
    do {
        result = ftruncate(fileno(file), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

size_t FileWriteWhole(std::FILE* file, const void* data, size_t size) {
    if (!file || !data || fflush(file) != 0) return 0;
    const int descriptor = fileno(file);
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        // One call is asked for at most 1 GiB: 2.5 GiB goes out as 1, 1 and 0.5 GiB when each call
        // writes its whole piece. After a short write the loop goes on from the first byte not yet
        // written.
        const size_t piece = size - done > (size_t{1} << 30) ? (size_t{1} << 30) : size - done;
        const ssize_t written = write(descriptor, bytes + done, piece);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    // The C library's position follows the descriptor's again.
    if (fseeko(file, 0, SEEK_CUR) != 0) return done;
    // What the call refused goes through the C library, which then fails
    // the same way and keeps the file's error.
    if (done < size) done += std::fwrite(bytes + done, 1, size - done, file);
    return done;
}

bool FileReserve(std::FILE* file, int64_t offset, int64_t bytes) {
#if defined(__linux__)
    if (!file || offset < 0 || bytes <= 0) return false;
    int result;
    do {
        // KEEP_SIZE lets blocks lie beyond the end of the file without changing the size that
        // fstat reports.
        result = fallocate(fileno(file), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(bytes));
    } while (result != 0 && errno == EINTR);
    return result == 0;
#else
    (void)file;
    (void)offset;
    (void)bytes;
    return false;
#endif
}

bool FileReleaseReserve(std::FILE* file) {
    // The flush must come before fstat: a size read earlier would miss the buffered bytes, and the
    // truncation would then cut them off.
    if (!file || fflush(file) != 0) return false;
    struct stat status;
    if (fstat(fileno(file), &status) != 0) return false;
    return FileTruncate(file, static_cast<int64_t>(status.st_size));
}

void FileLock(std::FILE* file) { flockfile(file); }
void FileUnlock(std::FILE* file) { funlockfile(file); }
int FileGetByteUnlocked(std::FILE* file) { return getc_unlocked(file); }

bool FileSetTimes(const char* path, int64_t accessTime, int64_t modificationTime) {
    OsPath osPath(path);
    if (!osPath.Get()) return false;
    struct timespec times[2];
    // utimensat expects the access time first and the modification time second.
    times[0].tv_sec = static_cast<time_t>(accessTime);
    times[0].tv_nsec = 0;
    times[1].tv_sec = static_cast<time_t>(modificationTime);
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, osPath.Get(), times, 0) == 0;
}

bool FileRemove(const char* path) {
    OsPath osPath(path);
    return osPath.Get() && unlink(osPath.Get()) == 0;
}

bool FileRename(const char* oldPath, const char* newPath) {
    OsPath from(oldPath);
    OsPath to(newPath);
    return from.Get() && to.Get() && rename(from.Get(), to.Get()) == 0;
}

int LastError() { return errno; }

void ErrorText(int code, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    // The GNU form may return a static text instead of filling the buffer.
    const char* text = strerror_r(code, buffer, size);
    if (text != buffer) {
        // strncpy writes no terminator when the text fills its limit. With size 8 a longer text
        // keeps 7 characters and the terminator goes to index 7.
        strncpy(buffer, text ? text : "", size - 1);
        buffer[size - 1] = '\0';
    }
}

}  // namespace platform
}  // namespace orvan
