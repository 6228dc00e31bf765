#pragma once

#include <cstdint>
#include <cstdio>

#include "core/fbx_string.h"

namespace orvan {
namespace platform {

/// The effective user id of the process (on Windows the relative id of the
/// process user's security identifier), used to give each user a folder of
/// its own inside the shared folder for temporary files.
uint32_t CurrentUserId();

/// Creates a folder that only its owner may enter (mode 0700), or accepts
/// one already there when it is a real folder (not a symbolic link) owned by
/// the process user that neither group nor others may read or write. False
/// otherwise, so that a folder planted by another user is never used. On
/// Windows the folder gets a protected access list for the process user
/// alone; one already there must be owned by that user, be no link or
/// junction, and let no other user in.
bool FolderCreatePrivate(const char* path);

/// Opens a log file for writing, never through a symbolic link in its last
/// component. A missing file is created with mode 0600; an existing one must
/// be a regular file owned by the process user. It is emptied when
/// `truncate` is set and appended to otherwise. Null on failure. (Windows:
/// created with an access list for the process user alone; a link or
/// junction in its place is opened as itself and refused.)
std::FILE* FileOpenLog(const char* path, bool truncate);

/// The path of the module (executable or shared library) that holds
/// `address`, absolute; false when the system cannot tell.
bool ModulePathOf(const void* address, FbxString& out);

}  // namespace platform
}  // namespace orvan
