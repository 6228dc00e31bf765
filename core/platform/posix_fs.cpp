/*
 * Queries, opens, creates and removes single file-system entries and reports why a request failed.
 * FileQuery and FileQueryNoFollow share Query and differ only in whether a last symbolic link is
 * followed. Folder and entry changes make one system call each and pass its errno through
 * OutcomeOf, which has to happen before another call can overwrite it. The opening functions
 * examine the descriptor they already hold rather than the path, so their answer is about the file
 * that was really opened.
 */
#include "core/platform/posix_fs.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/alloc.h"
#include "core/platform/os_path.h"
#include "core/platform/posix_path.h"
#include "core/platform/posix_support.h"

namespace orvan {
namespace platform {

// Expects the whole st_mode, since the type bits lie outside the 07777 permission mask.
FbxFileKind FileKindOf(mode_t mode) {
    if (S_ISREG(mode)) return FbxFileKind::kRegular;
    if (S_ISDIR(mode)) return FbxFileKind::kFolder;
    if (S_ISLNK(mode)) return FbxFileKind::kLink;
    if (S_ISFIFO(mode)) return FbxFileKind::kFifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FbxFileKind::kDevice;
    if (S_ISSOCK(mode)) return FbxFileKind::kSocket;
    return FbxFileKind::kOther;
}

namespace {

// One query for both forms: fstatat with or without following the last link,
// then the birth time where the system keeps one.
bool Query(const char* path, bool follow, FbxFileStatus* status) {
    OsPath osPath(path);
    if (!osPath.Get()) return false;
    const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    struct stat info;
    if (fstatat(AT_FDCWD, osPath.Get(), &info, flags) != 0) return false;
    // Without a record to fill, the call is a plain existence test.
    if (!status) return true;
    status->size = static_cast<int64_t>(info.st_size);
    status->accessTime = static_cast<int64_t>(info.st_atime);
    status->modificationTime = static_cast<int64_t>(info.st_mtime);
    status->permissions = static_cast<uint32_t>(info.st_mode & 07777);
    status->isFolder = S_ISDIR(info.st_mode);
    status->isRegular = S_ISREG(info.st_mode);
    status->kind = FileKindOf(info.st_mode);
    // The status change time stands unless statx below succeeds and its mask says that the file
    // system supplied a birth time. The same flags keep both calls on the same entry, link or
    // target.
    status->creationTime = static_cast<int64_t>(info.st_ctime);
#if defined(STATX_BTIME)
    struct statx extended;
    if (statx(AT_FDCWD, osPath.Get(), flags, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME))
        status->creationTime = static_cast<int64_t>(extended.stx_btime.tv_sec);
#endif
    return true;
}

// Errors not named here, such as EACCES, become kFailed; errno itself still holds the detail.
FbxFsOutcome OutcomeOf(int error) {
    switch (error) {
        case ENOENT: return FbxFsOutcome::kMissing;
        case EEXIST: return FbxFsOutcome::kExists;
        case ENOTEMPTY: return FbxFsOutcome::kNotEmpty;
        default: return FbxFsOutcome::kFailed;
    }
}

// A reentrant lookup in the user or group database, with a buffer that grows
// while it is too small; `name` picks the name from the record found. `out`
// stays as it was when there is no record.
template <typename Id, typename Record, typename Name>
void LookUpName(Id id, int (*lookup)(Id, Record*, char*, size_t, Record**), Name name, FbxString& out) {
    // ERANGE means the buffer was too small, so sizes double from 1 KiB up to 1 MiB, eleven tries
    // at most. Success, a missing record or another error ends the search at once.
    for (size_t size = 1024; size <= (1u << 20); size *= 2) {
        char* buffer = static_cast<char*>(FbxMalloc(size));
        if (!buffer) return;
        Record record;
        Record* found = nullptr;
        const int error = lookup(id, &record, buffer, size, &found);
        // The record's texts lie in `buffer`, so the name has to be taken before the block is
        // freed.
        if (error == 0 && found) out = name(record);
        FbxFree(buffer);
        if (error != ERANGE) return;
    }
}

}  // namespace

bool FileQuery(const char* path, FbxFileStatus* status) { return Query(path, true, status); }

bool FileQueryNoFollow(const char* path, FbxFileStatus* status) { return Query(path, false, status); }

FbxFileAccess FileProbeAccess(const char* path) {
    FbxFileAccess access{false, false, false};
    OsPath osPath(path);
    if (!osPath.Get()) return access;
    // The effective ids decide, as they do for open(); nothing is opened.
    access.exists = faccessat(AT_FDCWD, osPath.Get(), F_OK, AT_EACCESS) == 0;
    // A name inside a folder the process may not search also fails the F_OK test, so it is
    // reported as not existing and all three answers stay false.
    if (access.exists) {
        access.writable = faccessat(AT_FDCWD, osPath.Get(), W_OK, AT_EACCESS) == 0;
        access.readable = faccessat(AT_FDCWD, osPath.Get(), R_OK, AT_EACCESS) == 0;
    }
    return access;
}

std::FILE* FileOpenEntry(const char* path, const char* mode, FbxFsOutcome* why) {
    std::FILE* file = FileOpen(path, mode);
    // errno is kept at once because the calls below may change it; it is set again before a null
    // return.
    int error = file ? 0 : errno;
    struct stat info;
    // fopen with a read mode succeeds on a folder, so the open stream is checked and closed, and
    // the caller sees EISDIR, which maps to kFailed.
    if (file && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        file = nullptr;
        error = EISDIR;
    }
    if (why) *why = file ? FbxFsOutcome::kDone : OutcomeOf(error);
    if (!file) errno = error;
    return file;
}

bool FileAdoptAccess(std::FILE* file, const char* from) {
    OsPath osPath(from);
    struct stat info;
    if (!file || !osPath.Get() || stat(osPath.Get(), &info) != 0) return false;
    const int fd = fileno(file);
    // The owner first: a change of owner clears the set-id bits, which the
    // mode then gives back.
    if (fchown(fd, info.st_uid, info.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    return fchmod(fd, info.st_mode & 07777) == 0;
}

bool FileLink(const char* existing, const char* newPath) {
    OsPath from(existing);
    OsPath to(newPath);
    return from.Get() && to.Get() && link(from.Get(), to.Get()) == 0;
}

std::FILE* FileOpenRegularForReading(const char* path, FbxFileStatus* status, FbxFileKind* kind) {
    // Set before anything can fail: null together with kRegular tells the caller that opening
    // failed, not that the entry was of another kind.
    if (kind) *kind = FbxFileKind::kRegular;
    OsPath osPath(path);
    if (!osPath.Get()) return nullptr;
    int fd;
    do {
        // O_NONBLOCK keeps a FIFO without a writer from holding up the open, and O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        fd = open(osPath.Get(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        if (kind) *kind = FileKindOf(info.st_mode);
        close(fd);
        return nullptr;
    }
    // Reads of a regular file never wait: the flag is cleared so that the
    // stream behaves as any other.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    // Until fdopen succeeds the descriptor belongs to this function, so each earlier exit closes
    // it; afterwards fclose on the stream does.
    if (!file) {
        close(fd);
        return nullptr;
    }
    if (status) {
        status->size = static_cast<int64_t>(info.st_size);
        status->accessTime = static_cast<int64_t>(info.st_atime);
        status->modificationTime = static_cast<int64_t>(info.st_mtime);
        status->permissions = static_cast<uint32_t>(info.st_mode & 07777);
        status->isFolder = false;
        status->isRegular = true;
        status->kind = FbxFileKind::kRegular;
        status->creationTime = static_cast<int64_t>(info.st_ctime);
    }
    return file;
}

FbxFsOutcome FolderMake(const char* path) {
    OsPath osPath(path);
    if (!osPath.Get()) return FbxFsOutcome::kFailed;
    return mkdir(osPath.Get(), 0777) == 0 ? FbxFsOutcome::kDone : OutcomeOf(errno);
}

FbxFsOutcome FolderRemove(const char* path) {
    OsPath osPath(path);
    if (!osPath.Get()) return FbxFsOutcome::kFailed;
    if (rmdir(osPath.Get()) == 0) return FbxFsOutcome::kDone;
    // POSIX lets rmdir answer EEXIST for a folder that is not empty.
    return errno == EEXIST ? FbxFsOutcome::kNotEmpty : OutcomeOf(errno);
}

FbxFsOutcome EntryRemove(const char* path) {
    OsPath osPath(path);
    if (!osPath.Get()) return FbxFsOutcome::kFailed;
    return unlink(osPath.Get()) == 0 ? FbxFsOutcome::kDone : OutcomeOf(errno);
}

bool FileOwnerNames(const char* path, FbxString& owner, FbxString& group) {
    OsPath osPath(path);
    struct stat info;
    if (!osPath.Get() || stat(osPath.Get(), &info) != 0) return false;
    // A uid or gid without a record is no failure: the caller's text stays and the result is still
    // true.
    LookUpName(info.st_uid, getpwuid_r, [](const struct passwd& record) { return record.pw_name; }, owner);
    LookUpName(info.st_gid, getgrgid_r, [](const struct group& record) { return record.gr_name; }, group);
    return true;
}

bool FullPath(const char* path, FbxString& out) {
    if (!path) return false;
    OsPath osPath(path);
    if (!osPath.Get()) return false;
    if (osPath.Get()[0] == '/') {
        out = osPath.Get();
        return true;
    }
    FbxString folder;
    if (!CurrentFolder(folder)) return false;
    // The empty test comes first because the index would otherwise be -1. "/work" and "a\b" give
    // "/work/a/b", while the root folder "/" gets no second separator.
    if (folder.IsEmpty() || folder[folder.GetLen() - 1] != '/') folder += '/';
    folder += osPath.Get();
    // `out` is assigned only once the whole path is built, so a failure leaves it untouched.
    out = folder;
    return true;
}

}  // namespace platform
}  // namespace orvan
