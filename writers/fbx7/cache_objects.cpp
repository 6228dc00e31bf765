// The "Cache" blocks of vertex caches: the cache's file names and kind as
// properties; the cache files themselves are not part of the FBX file.
#include "writers/common/allocation_watch.h"
#include "writers/fbx7/writer_fbx7_impl.h"

#include "caches/cache.h"
#include "io/fbx/field_file.h"

namespace orvan {

bool FbxWriter7Impl::WriteCache(FbxCache* cache) {
    if (!cache) return false;
    const FbxWriterAllocationWatch watch(mStatus);
    if (!WriteObjectHeaderDefault(cache, "Cache")) return false;
    mFieldFile->FieldWriteBlockBegin();
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WritePropertiesWithProgress(cache);
    mFieldFile->FieldWriteBlockEnd();
    mFieldFile->FieldWriteEnd();
    return true;
}

}  // namespace orvan
