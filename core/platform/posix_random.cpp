#include <errno.h>
#include <sys/random.h>

#include "core/platform/system_calls.h"

namespace orvan {
namespace platform {

int64_t SystemRandomBytes(unsigned char* out, size_t size) {
    // getrandom blocks only until the kernel's pool has been seeded once.
    for (;;) {
        const ssize_t got = getrandom(out, size, 0);
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace platform
}  // namespace orvan
