/*
 * Hands out a blob's bytes piece by piece from a running offset: 10 bytes asked for 4 at a time
 * come as 4, 4 and 2, then false.
 */
#include "writers/common/chunk_sources.h"

#include <cstdint>

namespace orvan {

bool FbxBlobChunkSource::ReadChunk(const void*& data, int& length, int maxLength) {
    if (!data) mGiven = 0;
    const int size = mBlob.GetSize();
    length = 0;
    if (mGiven >= size || maxLength <= 0) return false;
    length = size - mGiven < maxLength ? size - mGiven : maxLength;
    data = static_cast<const uint8_t*>(mBlob.Access()) + mGiven;
    mGiven += length;
    return true;
}

}  // namespace orvan
