/*
 * Prints a broken invariant's place and text to stderr, then aborts the process.
 */
#include "core/assert.h"

#include <cstdio>
#include <cstdlib>

namespace orvan {

void FbxAssertFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

}  // namespace orvan
