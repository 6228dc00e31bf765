// The calls each system's files give the portable files of this folder
// (clock.cpp, random.cpp, file_seek.cpp), which hold the logic both systems
// share; the POSIX and Win32 files keep only what differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace orvan {
namespace platform {

/// The local time now, broken down, with its millisecond; false when the
/// clock or the time-zone conversion fails (posix_time.cpp, win32_time.cpp).
bool SystemLocalTime(struct tm& local, int32_t& millisecond);

/// Up to `size` (above 0) random bytes into `out`: how many it gave, at
/// least 1, or -1 when the source failed (posix_random.cpp, win32_random.cpp).
int64_t SystemRandomBytes(unsigned char* out, size_t size);

/// The C library's 64-bit seek with a SEEK_* origin; 0 on success
/// (posix_file.cpp, win32_file.cpp).
int SystemFileSeek(std::FILE* file, int64_t offset, int whence);

}  // namespace platform
}  // namespace orvan
