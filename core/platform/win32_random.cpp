#include <windows.h>
#include <bcrypt.h>

#include "core/platform/system_calls.h"

namespace orvan {
namespace platform {

int64_t SystemRandomBytes(unsigned char* out, size_t size) {
    // The system's preferred generator takes at most a ULONG per call.
    const ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    return BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0 ? static_cast<int64_t>(chunk)
                                                                                      : -1;
}

}  // namespace platform
}  // namespace orvan
