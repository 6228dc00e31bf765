#pragma once

// The services around the file system that the FLIB and FLIB8 stream layers
// use. Only what opening a file needs is here yet: search lists, program
// lookup, temporary names and child processes come with their own support
// code; until then a name is used as given and no filter or command runs.

#include "core/fbx_string.h"

namespace orvan {

/// The directory prefix under which `name` can be opened with `mode` (which
/// must begin 'r'; '+' also asks for writing): "" when the name itself is
/// used. With no search list in use, that is the only candidate. Null on
/// failure: 21 for a null or empty name, 24 for a mode not for reading,
/// else 40 with the system error (a folder is refused with EISDIR).
const char* FlibFindForReading(const char* name, const char* mode);

/// 1 when "." + `extension` occurs in `name` followed by its end, ',' or
/// '.'; names beginning '|' or "pipe:" have none.
int FlibHasExtension(const char* name, const char* extension);

/// The folder for the library's temporary files, ending with '/'.
FbxString FlibTempDirectory();

}  // namespace orvan
