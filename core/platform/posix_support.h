#pragma once

// Helpers the POSIX files of the platform layer share. Included only by
// posix_*.cpp.

#include <sys/types.h>

#include "core/platform/posix_file.h"

namespace orvan {
namespace platform {

/// The kind of entry a stat mode describes.
FbxFileKind FileKindOf(mode_t mode);

}  // namespace platform
}  // namespace orvan
