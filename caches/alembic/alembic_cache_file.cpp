/*
 * Implements the Alembic open call, which ignores its path and fails.
 */
#include "caches/alembic/alembic_cache_file.h"

namespace orvan {

bool FbxAlembicCacheFile::Open(const char* path) {
    (void)path;
    return false;
}

}  // namespace orvan
