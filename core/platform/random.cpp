#include "core/platform/random.h"

#include "core/platform/system_calls.h"

namespace orvan {

bool FbxPlatformRandomBytes(void* buffer, size_t size) {
    if (size == 0) return true;
    if (!buffer) return false;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    // A source may give fewer bytes than asked (a large request, a signal,
    // a cap per call), so it is asked again for the rest.
    while (size > 0) {
        const int64_t got = platform::SystemRandomBytes(out, size);
        if (got <= 0) return false;
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace orvan
