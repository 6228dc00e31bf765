#pragma once

#include <cstdint>

#include "core/fbx_string.h"

namespace orvan {

/// Base64 with the standard alphabet and "=" padding, no line breaks.
/// Stateless; the results count characters or bytes, -1 for a refused call.
class FbxBase64Encoder {
public:
    /// Writes the characters of `data` (no terminator) into `out`; -1 when
    /// `data` is null with a non-zero length, or when `capacity` is below 4
    /// or below (4 × length + 8) ÷ 3. 0 for an empty input.
    int32_t Encode(const void* data, int32_t length, char* out, int32_t capacity) const;
    /// The same into `out`, which is emptied when nothing was encoded.
    int32_t EncodeToString(const void* data, int32_t length, FbxString& out) const;
};

/// Decodes base64 text; stops at the first "=".
class FbxBase64Decoder {
public:
    /// Writes the bytes of `text` into `out`; -1 when the length is not a
    /// multiple of 4, `capacity` is below length × 3 ÷ 4, or a character is
    /// outside the alphabet. 0 for an empty text.
    int32_t Decode(const char* text, int32_t length, void* out, int32_t capacity) const;
    /// Decode over a whole null-terminated text.
    int32_t DecodeString(const char* text, void* out, int32_t capacity) const;
};

}  // namespace orvan
