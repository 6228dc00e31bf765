#pragma once

#include <cstddef>

namespace orvan {

/// Fills `buffer` with `size` bytes from the operating system's random
/// source, suitable for keys and salts. False (buffer contents unspecified)
/// when the source fails; callers must then not use the bytes. Never touches
/// the C library's rand() sequence.
[[nodiscard]] bool FbxPlatformRandomBytes(void* buffer, size_t size);

}  // namespace orvan
