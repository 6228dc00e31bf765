/*
 * Rejects a null stream or an origin outside 0 to 2 before SystemFileSeek is called, and turns
 * every nonzero result into -1.
 */
#include "core/platform/posix_file.h"

#include "core/platform/system_calls.h"

namespace orvan {
namespace platform {

int FileSeek(std::FILE* file, int64_t offset, int origin) {
    if (!file) return -1;
    int whence;
    switch (origin) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default: return -1;
    }
    return SystemFileSeek(file, offset, whence) == 0 ? 0 : -1;
}

}  // namespace platform
}  // namespace orvan
