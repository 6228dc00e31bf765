/*
 * Holds the one instantiation of the 64-bit core, for which it needs the implementation header,
 * and the allocator adaptors, which call the kit's Fbx allocation functions.
 */
#include "components/iff/FLIB8/flib8_stream.h"

#include "components/iff/FLIB/flib_core_impl.h"

namespace orvan {

template class FlibCore<FlibWidth64>;

void Flib8Free(void* block) {
    FbxFree(block);
}
void* Flib8Malloc(void* /*first*/, void* /*second*/, size_t size) {
    return FbxMalloc(size);
}
void* Flib8Calloc(void* /*first*/, void* /*second*/, size_t count, size_t size) {
    return FbxCalloc(count, size);
}
void* Flib8Realloc(void* /*first*/, void* /*second*/, void* block, size_t size) {
    return FbxRealloc(block, size);
}

}  // namespace orvan
