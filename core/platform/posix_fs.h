#pragma once

// File-system entries as the in-house file layer needs them: queries that do
// not follow links or open files, one-level folder changes that tell why they
// failed, owner names and full paths. Paths are the kit's UTF-8 text; every
// '\' becomes '/' on POSIX ('/' becomes '\' on Windows) before the system
// sees it.

#include <cstdio>

#include "core/fbx_string.h"
#include "core/platform/posix_file.h"

namespace orvan {
namespace platform {

/// Why a request failed, for callers that answer each reason differently.
enum class FbxFsOutcome { kDone, kMissing, kExists, kNotEmpty, kFailed };

/// File status of the entry `path` names itself: a symbolic link (on Windows
/// any reparse point: links and junctions) is described with kind kLink and
/// never followed. False when it fails.
bool FileQueryNoFollow(const char* path, FbxFileStatus* status);

/// What the process may do with `path` (links followed), found without
/// opening it, so that a FIFO or a device cannot block the caller.
struct FbxFileAccess {
    bool exists;
    bool readable;
    bool writable;
};
FbxFileAccess FileProbeAccess(const char* path);

/// Opens as FileOpen does, but never a folder (the C library of POSIX would
/// open one for reading). Null on failure, with `why` (when given) kMissing
/// for a name that does not exist, kExists for one that is taken, else kFailed.
std::FILE* FileOpenEntry(const char* path, const char* mode, FbxFsOutcome* why);

/// Gives `file`, a new file the caller made, the permission bits of the
/// regular file `from` and, where the process may set them, its owner and
/// group (a user who may not give the file away keeps the group when he
/// belongs to it). False when the permission bits could not be set; an owner
/// the process may not set is no failure. Windows has no such bits to carry:
/// true there.
bool FileAdoptAccess(std::FILE* file, const char* from);

/// A second name `newPath` for the file `existing` (a hard link), in the
/// same folder tree of one volume; false where the file system has none.
bool FileLink(const char* existing, const char* newPath);

/// Opens `path` for reading only when it is a regular file: the open never
/// waits (a FIFO without a writer, a device) and the kind is read from the
/// open file itself, so a name swapped between a check and the open cannot
/// slip another kind in. `status` (when given) gets the open file's status,
/// its size included; null with `kind` (when given) the kind of what was
/// found when it is not a regular file, or kRegular when the open failed.
std::FILE* FileOpenRegularForReading(const char* path, FbxFileStatus* status, FbxFileKind* kind);

/// Creates one folder (mode 0777 less the umask; parents are not made):
/// kExists when the name is taken by anything, kMissing without a parent.
FbxFsOutcome FolderMake(const char* path);
/// Removes one empty folder, never through a link: kNotEmpty when something
/// is still in it, kMissing when nothing has the name.
FbxFsOutcome FolderRemove(const char* path);
/// Removes a file, or a link itself (never its target), never a folder.
FbxFsOutcome EntryRemove(const char* path);

/// Names of the owner and the group of `path` (links followed): bare names on
/// POSIX, "domain\name" on Windows. A name the system cannot find is left as
/// the caller set it; false (both untouched) when the file's owner cannot be
/// read at all.
bool FileOwnerNames(const char* path, FbxString& owner, FbxString& group);

/// The absolute form of `path` in the form CurrentFolder gives: a relative
/// path is put after the current folder, without resolving links (on Windows
/// GetFullPathNameW, which also folds "." and ".."). False when the system
/// cannot tell.
bool FullPath(const char* path, FbxString& out);

}  // namespace platform
}  // namespace orvan
