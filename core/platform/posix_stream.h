#pragma once

// C library streams as the IFF stream layer needs them beside plain files: a
// stream over an inherited descriptor, what an open stream is, forcing its
// data to disk, anonymous temporary files, and terminals.

#include <cstdint>
#include <cstdio>

#include "core/platform/posix_file.h"

namespace orvan {
namespace platform {

/// What the system tells about an open stream. `identity` tells files apart
/// on one device (the inode number; on Windows the file index); `size` is 0
/// for anything but a regular file.
struct FbxStreamStatus {
    uint64_t identity;
    int64_t size;
    FbxFileKind kind;
};

/// The status of the file behind `file`; false (errno set) when the system
/// cannot tell.
bool StreamQuery(std::FILE* file, FbxStreamStatus* status);

/// A C library stream over the descriptor `descriptor` (on Windows a C
/// run-time descriptor, always in binary mode), taking it over: closing the
/// stream closes the descriptor. Null (errno set) for a descriptor that is
/// not open or a mode the descriptor does not allow.
std::FILE* StreamFromDescriptor(int descriptor, const char* mode);

/// The descriptor behind `file`, -1 for null.
int StreamDescriptor(std::FILE* file);

/// Writes out the C library's buffer, then asks the system to put the data
/// on the disk. Pipes and devices, which have no disk, only flush.
bool StreamCommit(std::FILE* file);

/// A new file for reading and writing in `folder` that no other process can
/// open and that leaves nothing behind once closed: O_TMPFILE where the file
/// system has it, else a random name beginning with `prefix`, created
/// exclusively with mode 0600 and unlinked at once (on Windows the name
/// stays until the close, with FILE_FLAG_DELETE_ON_CLOSE and an access list
/// for the process user alone). Null (errno set) when none can be made.
std::FILE* TempFileAnonymous(const char* folder, const char* prefix);

/// Whether the descriptor, or the file `path` names, is a terminal. Opening
/// the path never blocks and never makes it the process's terminal.
bool DescriptorIsTerminal(int descriptor);
bool PathIsTerminal(const char* path);

}  // namespace platform
}  // namespace orvan
