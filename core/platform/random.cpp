#include "core/platform/random.h"

#include <errno.h>
#include <sys/random.h>

namespace orvan {

bool FbxPlatformRandomBytes(void* buffer, size_t size) {
    if (size == 0) return true;
    if (!buffer) return false;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    // getrandom may return fewer bytes than asked (large requests, signals);
    // it blocks only until the kernel's pool has been seeded once.
    while (size > 0) {
        const ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace orvan
