/*
 * Reads the system clock as local or UTC calendar fields, and the high-resolution counter with its
 * ticks per second. The counter calls answer 0 on failure, so a caller must test the frequency
 * before dividing by it.
 */
#include "core/platform/posix_time.h"
#include "core/platform/system_calls.h"

#include <windows.h>

#include <time.h>

namespace orvan {
namespace platform {

bool SystemLocalTime(struct tm& local, int32_t& millisecond) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100-nanosecond intervals since 1601; the C library counts from 1970.
    const int64_t sinceUnixEpoch = ticks - 116444736000000000LL;
    if (sinceUnixEpoch < 0) return false;
    const __time64_t seconds = static_cast<__time64_t>(sinceUnixEpoch / 10000000LL);
    if (_localtime64_s(&local, &seconds) != 0) return false;
    // 10,000 ticks make a millisecond: 12,345,678 ticks past the epoch are 1,234 ms, so the second
    // is 1 and this part 234.
    millisecond = static_cast<int32_t>((sinceUnixEpoch / 10000LL) % 1000);
    return true;
}

int64_t PerformanceCounter() {
    LARGE_INTEGER now;
    return QueryPerformanceCounter(&now) ? static_cast<int64_t>(now.QuadPart) : 0;
}

int64_t PerformanceFrequency() {
    LARGE_INTEGER frequency;
    return QueryPerformanceFrequency(&frequency) ? static_cast<int64_t>(frequency.QuadPart) : 0;
}

bool SystemDateTime(DateTime* out) {
    if (!out) return false;
    SYSTEMTIME now;
    // Gives UTC, unlike SystemLocalTime, which applies the time zone.
    GetSystemTime(&now);
    out->year = now.wYear;
    out->month = now.wMonth;
    out->day = now.wDay;
    out->dayOfWeek = now.wDayOfWeek;
    out->hour = now.wHour;
    out->minute = now.wMinute;
    out->second = now.wSecond;
    out->millisecond = now.wMilliseconds;
    return true;
}

}  // namespace platform
}  // namespace orvan
