#include "core/platform/clock.h"
#include "core/platform/posix_time.h"

#include <windows.h>

#include <time.h>

namespace orvan {

bool FbxPlatformGetLocalClock(FbxPlatformLocalClock& out) {
    out = FbxPlatformLocalClock{0, 0, 0, 0, 0, 0, 0};
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100-nanosecond intervals since 1601; the C library counts from 1970.
    const int64_t sinceUnixEpoch = ticks - 116444736000000000LL;
    if (sinceUnixEpoch < 0) return false;
    const __time64_t seconds = static_cast<__time64_t>(sinceUnixEpoch / 10000000LL);
    struct tm local;
    if (_localtime64_s(&local, &seconds) != 0) return false;
    out.mYear = local.tm_year + 1900;
    out.mMonth = local.tm_mon + 1;
    out.mDay = local.tm_mday;
    out.mHour = local.tm_hour;
    out.mMinute = local.tm_min;
    out.mSecond = local.tm_sec;
    out.mMillisecond = static_cast<int32_t>((sinceUnixEpoch / 10000LL) % 1000);
    return true;
}

namespace platform {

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
