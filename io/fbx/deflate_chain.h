#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan {

/// Turns a complete raw DEFLATE stream (RFC 1951) into a piece that another
/// piece may follow: the final bit of its last block is cleared and an empty
/// stored block brings it to a byte boundary, as a sync flush would. The
/// block structure is walked to find that last block (the symbols are
/// skipped, not decoded into data). `data` holds `*size` bytes of the stream
/// in a buffer of `capacity` bytes, which needs 5 bytes beyond the stream;
/// on success `*size` grows to the chained length. False, with the bytes as
/// they were, when the stream is not well formed, does not end in a final
/// block exactly at its last byte, or has no room left.
[[nodiscard]] bool FbxDeflateMakeNonFinal(uint8_t* data, size_t* size, size_t capacity);

}  // namespace orvan
