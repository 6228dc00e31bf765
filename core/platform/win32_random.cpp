#include "core/platform/random.h"

#include <windows.h>
#include <bcrypt.h>

namespace orvan {

bool FbxPlatformRandomBytes(void* buffer, size_t size) {
    if (size == 0) return true;
    if (!buffer) return false;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    // The system's preferred generator takes at most a ULONG per call.
    while (size > 0) {
        const ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        if (BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
        out += chunk;
        size -= chunk;
    }
    return true;
}

}  // namespace orvan
