#pragma once

#include <cstddef>

#include "core/fbx_string.h"

namespace orvan {
namespace platform {

/// Creates one folder (mode 0777, less the process umask); true when it was
/// made or already is a folder.
bool FolderCreate(const char* path);

/// Creates a new folder, readable and writable by its owner only, named
/// `prefix` followed by six characters the system picks so that the name was
/// free; `prefix` holds the parent folder. `out` gets the folder's path;
/// false (and `out` untouched) when no folder was made.
bool FolderCreateUnique(const char* prefix, FbxString& out);

/// The current working folder ("/..." form); false (and `out` untouched)
/// when the system cannot tell.
bool CurrentFolder(FbxString& out);
bool SetCurrentFolder(const char* path);

/// The folder for temporary files: $TMPDIR when it is set and not empty,
/// else "/tmp" (on Windows the user's folder GetTempPathW names); always
/// ending with '/'.
FbxString TempFolder();

/// The absolute path of the running executable, from /proc/self/exe (on
/// Windows from GetModuleFileNameW, drive letter first, '/' separators, as
/// CurrentFolder also gives it).
bool ExecutablePath(FbxString& out);

/// Removes a folder and everything in it without ever following a symbolic
/// link: a link is removed as an entry, its target is never entered, and a
/// `path` that is itself a link is refused (on Windows the same holds for
/// every reparse point: symbolic links and junctions). A sub-folder whose path would be
/// longer than `maxPathLength` bytes is left in place (so the removal fails).
/// True when the folder itself was removed.
bool RemoveFolderTree(const char* path, size_t maxPathLength);

/// One folder listing in progress; opaque to the kit.
struct FolderScan;

/// Starts listing `folder` ("" means the current folder), keeping only the
/// names that match `pattern` ('*' and '?' wildcards; "*" and "*.*" match
/// every name, as on the systems this kit's callers come from). Null when the
/// folder cannot be read.
FolderScan* FolderScanOpen(const char* folder, const char* pattern);
/// Moves to the next matching entry, "." and ".." included; false at the end.
/// `name` stays valid until the next call; `isFolder` follows symbolic links.
bool FolderScanNext(FolderScan* scan, const char** name, bool* isFolder);
void FolderScanClose(FolderScan* scan);

}  // namespace platform
}  // namespace orvan
